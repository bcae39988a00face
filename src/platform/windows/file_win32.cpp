// Key files on Windows: CreateFile with share mode 0 holds a file against
// every other opener; replacements and new files are built under a
// temporary name and moved with MoveFileEx, which renames atomically
// (MOVEFILE_REPLACE_EXISTING only where a file is to be replaced).
#include <windows.h>

#include <cstring>

#include "platform/file.h"
#include "platform/temporary_name.h"

namespace vmzim::platform {

namespace {

// A failing call's code; never 0, which would read as success.
Win32Code FailureCode(DWORD code) noexcept { return code != 0 ? code : ERROR_GEN_FAILURE; }
Win32Code LastCode() noexcept { return FailureCode(GetLastError()); }

// Sets the process's error mode for one call and restores the previous one.
class ErrorModeScope {
 public:
  explicit ErrorModeScope(UINT mode) noexcept : previous_(SetErrorMode(mode)) {}
  ~ErrorModeScope() { SetErrorMode(previous_); }
  ErrorModeScope(const ErrorModeScope&) = delete;
  ErrorModeScope& operator=(const ErrorModeScope&) = delete;

 private:
  UINT previous_;
};

// Owns a file handle; closes it with the critical-error dialogs suppressed,
// so that a removed disk does not bring up the request to insert it.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) noexcept : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const noexcept { return h_; }
  bool IsOpen() const noexcept { return h_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) noexcept {
    if (h_ != INVALID_HANDLE_VALUE) {
      const ErrorModeScope suppressed(SEM_FAILCRITICALERRORS);
      CloseHandle(h_);
    }
    h_ = h;
  }
  HANDLE Release() noexcept {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

// Opens or creates path for reading and writing, shared with nobody. The
// error mode is the system default meanwhile, so the system may ask for a
// missing disk.
Win32Code OpenUnshared(const std::string& path, DWORD disposition, Handle& out) noexcept {
  const ErrorModeScope systemDefault(0);
  out.Reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr));
  if (!out.IsOpen()) return LastCode();
  if (GetFileType(out.Get()) != FILE_TYPE_DISK) {  // a device or pipe is no key file
    out.Reset();
    return ERROR_ACCESS_DENIED;
  }
  return 0;
}

OVERLAPPED At(std::uint64_t offset) noexcept {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// The most one ReadFile or WriteFile call is asked for.
constexpr std::size_t kMaxTransfer = 0x40000000u;

Win32Code ReadAtHandle(HANDLE h, std::uint64_t offset, void* out, std::size_t n,
                       std::size_t& done) noexcept {
  auto* p = static_cast<std::uint8_t*>(out);
  done = 0;
  while (done < n) {
    const DWORD ask = static_cast<DWORD>(n - done < kMaxTransfer ? n - done : kMaxTransfer);
    OVERLAPPED position = At(offset + done);
    DWORD got = 0;
    if (!ReadFile(h, p + done, ask, &got, &position)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return FailureCode(code);
    }
    if (got == 0) break;  // end of file
    done += got;
  }
  return 0;
}

Win32Code WriteAtHandle(HANDLE h, std::uint64_t offset, const void* data, std::size_t n,
                        std::size_t& done) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  done = 0;
  while (done < n) {
    const DWORD ask = static_cast<DWORD>(n - done < kMaxTransfer ? n - done : kMaxTransfer);
    OVERLAPPED position = At(offset + done);
    DWORD put = 0;
    ObserveIoStep(IoStep::Write);
    if (!WriteFile(h, p + done, ask, &put, &position)) return LastCode();
    if (put == 0) break;
    done += put;
  }
  return 0;
}

Win32Code FlushHandle(HANDLE h) noexcept {
  ObserveIoStep(IoStep::Flush);
  return FlushFileBuffers(h) ? 0 : LastCode();
}

class WindowsFile final : public RandomAccessFile {
 public:
  explicit WindowsFile(HANDLE h) noexcept : handle_(h) {}

  Win32Code ReadAt(std::uint64_t offset, void* out, std::size_t n, std::size_t& done) override {
    return ReadAtHandle(handle_.Get(), offset, out, n, done);
  }
  Win32Code WriteAt(std::uint64_t offset, const void* data, std::size_t n,
                    std::size_t& done) override {
    return WriteAtHandle(handle_.Get(), offset, data, n, done);
  }
  Win32Code Size(std::uint64_t& size) override {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(handle_.Get(), &value)) return LastCode();
    size = static_cast<std::uint64_t>(value.QuadPart);
    return 0;
  }
  Win32Code Flush() override { return FlushHandle(handle_.Get()); }

 private:
  Handle handle_;
};

// Six characters for a temporary name; CREATE_NEW refuses a name in use,
// and the caller tries the next one.
std::string TemporarySuffix(unsigned attempt) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::uint64_t mix = static_cast<std::uint64_t>(counter.QuadPart) ^
                      (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                      (static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
  std::string suffix(kTemporarySuffixLength, 'x');
  for (char& c : suffix) {
    mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    c = kAlphabet[(mix >> 33) % (sizeof kAlphabet - 1)];
  }
  return suffix;
}

Win32Code CreateTemporary(const std::string& target, std::string& path, Handle& out) {
  Win32Code code = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 64 && code == ERROR_FILE_EXISTS; ++attempt) {
    path = TemporaryPrefixFor(target) + TemporarySuffix(attempt);
    code = OpenUnshared(path, CREATE_NEW, out);
  }
  return code;
}

std::string FolderPrefixOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

class WindowsFileSystem final : public FileSystem {
 public:
  Win32Code OpenExclusive(const std::string& path, OpenFile& out) override {
    Handle h;
    if (const Win32Code code = OpenUnshared(path, OPEN_EXISTING, h); code != 0) return code;
    out = std::make_unique<WindowsFile>(h.Release());
    return 0;
  }

  bool PathExists(const std::string& path) override {
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  }

  Win32Code ReadContent(const std::string& path, std::size_t limit, ContentBuffer& out) override {
    Handle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.IsOpen()) return LastCode();
    if (GetFileType(h.Get()) != FILE_TYPE_DISK) return ERROR_ACCESS_DENIED;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.Get(), &size)) return LastCode();
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) return ERROR_FILE_TOO_LARGE;
    const auto n = static_cast<std::size_t>(size.QuadPart);
    char* buffer = out.Reserve(n);
    if (buffer == nullptr && n != 0) return ERROR_NOT_ENOUGH_MEMORY;
    std::size_t done = 0;
    const Win32Code code = ReadAtHandle(h.Get(), 0, buffer, n, done);
    if (code == 0 && done < n) out.Keep(done);
    return code;
  }

  Win32Code ReplaceContent(const std::string& path, std::string_view content) override {
    // A file held by an exclusive opener stays as it is.
    {
      Handle current(CreateFileA(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!current.IsOpen() && GetLastError() == ERROR_SHARING_VIOLATION) {
        return ERROR_SHARING_VIOLATION;
      }
    }
    std::string temporary;
    Handle h;
    if (const Win32Code code = CreateTemporary(path, temporary, h); code != 0) return code;
    std::size_t done = 0;
    Win32Code code = WriteAtHandle(h.Get(), 0, content.data(), content.size(), done);
    if (code == 0 && done != content.size()) code = ERROR_WRITE_FAULT;
    if (code == 0) code = FlushHandle(h.Get());
    h.Reset();
    if (code == 0) {
      ObserveIoStep(IoStep::Rename);
      if (!MoveFileExA(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = LastCode();
      }
    }
    if (code != 0) {
      DeleteFileA(temporary.c_str());
      return code;
    }
    RemoveStaleTemporaries(path);
    return 0;
  }

  Win32Code CreateTemporaryBeside(const std::string& target, std::string& temporary,
                                  OpenFile& out) override {
    Handle h;
    if (const Win32Code code = CreateTemporary(target, temporary, h); code != 0) return code;
    out = std::make_unique<WindowsFile>(h.Release());
    return 0;
  }

  Win32Code MoveNoReplace(const std::string& from, const std::string& to) override {
    ObserveIoStep(IoStep::Rename);
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastCode();
  }

  void RemoveStaleTemporaries(const std::string& target) override {
    const std::string pattern = TemporaryPrefixFor(target) + "*";
    const std::string folder = FolderPrefixOf(target);
    const std::string name = target.substr(folder.size());
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          IsTemporaryNameFor(name, found.cFileName)) {
        // Opens only when nobody holds the file; closing it then removes it.
        Handle stale(CreateFileA((folder + found.cFileName).c_str(), DELETE | GENERIC_READ, 0,
                                 nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }

  Win32Code RemoveFile(const std::string& path) override {
    return DeleteFileA(path.c_str()) ? 0 : LastCode();
  }
};

}  // namespace

FileSystem& ImplementedFiles() noexcept {
  static WindowsFileSystem files;
  return files;
}

}  // namespace vmzim::platform
