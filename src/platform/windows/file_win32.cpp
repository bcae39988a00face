#include "platform/file.h"

#include <windows.h>

#include "support/errors.h"

namespace platform {

namespace {

HANDLE AsHandle(std::intptr_t native) noexcept { return reinterpret_cast<HANDLE>(native); }

// A failing call's code; never 0, which would read as success.
std::uint32_t FailureCode(DWORD code) noexcept { return code != 0 ? code : ERROR_GEN_FAILURE; }

[[noreturn]] void ThrowLastError() { ThrowWin32(FailureCode(GetLastError())); }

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

// Opens or creates path for reading and writing, shared with nobody. The
// error mode is the system default meanwhile, so the system may ask for a
// missing disk. Returns INVALID_HANDLE_VALUE with code set on failure.
HANDLE OpenUnshared(const std::string& path, DWORD disposition, DWORD& code) noexcept {
  const ErrorModeScope systemDefault(0);
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
  code = h == INVALID_HANDLE_VALUE ? FailureCode(GetLastError()) : 0;
  return h;
}

OVERLAPPED At(std::uint64_t offset) noexcept {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// The most one ReadFile or WriteFile call is asked for.
constexpr std::size_t kMaxTransfer = 0x40000000u;

}  // namespace

FileHandle FileHandle::OpenExclusive(const std::string& path) {
  DWORD code = 0;
  const HANDLE h = OpenUnshared(path, OPEN_EXISTING, code);
  if (h == INVALID_HANDLE_VALUE) ThrowWin32(code);
  return FileHandle(reinterpret_cast<std::intptr_t>(h));
}

FileHandle FileHandle::CreateNew(const std::string& path) {
  DWORD code = 0;
  const HANDLE h = OpenUnshared(path, CREATE_NEW, code);
  if (h == INVALID_HANDLE_VALUE) ThrowWin32(code);
  return FileHandle(reinterpret_cast<std::intptr_t>(h));
}

std::size_t FileHandle::ReadAt(std::uint64_t offset, void* out, std::size_t n) {
  if (!IsOpen()) ThrowWin32(ERROR_INVALID_HANDLE);
  auto* p = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < n) {
    const DWORD ask = static_cast<DWORD>(n - done < kMaxTransfer ? n - done : kMaxTransfer);
    OVERLAPPED position = At(offset + done);
    DWORD got = 0;
    if (!ReadFile(AsHandle(native_), p + done, ask, &got, &position)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      ThrowWin32(FailureCode(code));
    }
    if (got == 0) break;  // end of file
    done += got;
  }
  return done;
}

std::size_t FileHandle::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  if (!IsOpen()) ThrowWin32(ERROR_INVALID_HANDLE);
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < n) {
    const DWORD ask = static_cast<DWORD>(n - done < kMaxTransfer ? n - done : kMaxTransfer);
    OVERLAPPED position = At(offset + done);
    DWORD put = 0;
    if (!WriteFile(AsHandle(native_), p + done, ask, &put, &position)) ThrowLastError();
    if (put == 0) break;
    done += put;
  }
  return done;
}

std::uint64_t FileHandle::Size() {
  if (!IsOpen()) ThrowWin32(ERROR_INVALID_HANDLE);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(native_), &size)) ThrowLastError();
  return static_cast<std::uint64_t>(size.QuadPart);
}

void FileHandle::Flush() {
  if (!IsOpen()) ThrowWin32(ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(AsHandle(native_))) ThrowLastError();
}

void FileHandle::Close() noexcept {
  if (!IsOpen()) return;
  {
    // A removed disk must not bring up the request to insert it.
    const ErrorModeScope suppressed(SEM_FAILCRITICALERRORS);
    CloseHandle(AsHandle(native_));
  }
  native_ = kClosed;
}

bool PathExists(const std::string& path) noexcept {
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

std::uint32_t RemoveFile(const std::string& path) noexcept {
  return DeleteFileA(path.c_str()) ? 0 : FailureCode(GetLastError());
}

}  // namespace platform
