// Key files on Windows: CreateFile with share mode 0 holds a file against
// every other opener; replacements and new files are built under a
// temporary name that only its owner may open (a protected DACL with one
// entry, the user's), given the replaced file's DACL and moved over it with
// MoveFileEx, which renames atomically (MOVEFILE_REPLACE_EXISTING only
// where a file is to be replaced). ReplaceFile would carry the rights over
// itself, but Wine's moves the replaced file aside first, and a process
// killed between its two moves leaves no key file at all. Replacements of
// one file hold a named mutex of the file's full path from before they
// read it until after the move, so that two of them, in any process of the
// session, wait for each other; a lock on the file itself cannot serve,
// since no file open anywhere may be renamed over.
#include <windows.h>

#include <aclapi.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/secure_memory.h"
#include "platform/temporary_name.h"
#include "platform/windows/owner_only_security.h"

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

FileIdentity IdentityOf(HANDLE h) noexcept {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens or creates path for reading and writing, shared with nobody. The
// error mode is the system default meanwhile, so the system may ask for a
// missing disk. A new file is readable by its owner only.
Win32Code OpenUnshared(const std::string& path, DWORD disposition, Handle& out) noexcept {
  const ErrorModeScope systemDefault(0);
  OwnerOnlySecurity ownerOnly;
  SECURITY_ATTRIBUTES* security = disposition == CREATE_NEW ? ownerOnly.Attributes() : nullptr;
  if (disposition == CREATE_NEW && security == nullptr) return ERROR_ACCESS_DENIED;
  // A new file's rights are set once more before it replaces a file.
  const DWORD access =
      GENERIC_READ | GENERIC_WRITE | (disposition == CREATE_NEW ? WRITE_DAC | READ_CONTROL : 0);
  out.Reset(CreateFileA(path.c_str(), access, 0, security, disposition,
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
  explicit WindowsFile(HANDLE h) noexcept : handle_(h), identity_(IdentityOf(h)) {}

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
  FileIdentity Identity() const noexcept override { return identity_; }
  HANDLE Native() const noexcept { return handle_.Get(); }

 private:
  Handle handle_;
  FileIdentity identity_;
};

// The identity of the file that path names now: opened for its attributes
// only, which no share mode refuses, and with the critical-error dialogs
// suppressed (a missing disk is an answer here, not a question).
bool NamedIdentity(const std::string& path, FileIdentity& identity) noexcept {
  const ErrorModeScope suppressed(SEM_FAILCRITICALERRORS);
  Handle h(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.IsOpen()) return false;
  identity = IdentityOf(h.Get());
  return true;
}

// NtQueryFullAttributesFile: one lookup of a name, as GetFileAttributesExA
// makes it, which also gives the file's change time (GetFileAttributesExA
// leaves it out). Resolved once; ntdll.dll is in every process.
using QueryFullAttributes = LONG(NTAPI*)(OBJECT_ATTRIBUTES*, FILE_NETWORK_OPEN_INFORMATION*);
using DosPathToNtPath = BOOLEAN(NTAPI*)(PCWSTR, UNICODE_STRING*, PCWSTR*, void*);
using FreeUnicodeString = VOID(NTAPI*)(UNICODE_STRING*);

struct NameQuery {
  QueryFullAttributes query = nullptr;
  DosPathToNtPath toNtPath = nullptr;
  FreeUnicodeString free = nullptr;
};

template <typename Function>
Function NtdllFunction(HMODULE ntdll, const char* name) noexcept {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

const NameQuery& NtdllNameQuery() noexcept {
  static const NameQuery functions = [] {
    NameQuery f;
    if (const HMODULE ntdll = GetModuleHandleA("ntdll.dll"); ntdll != nullptr) {
      f.query = NtdllFunction<QueryFullAttributes>(ntdll, "NtQueryFullAttributesFile");
      f.toNtPath = NtdllFunction<DosPathToNtPath>(ntdll, "RtlDosPathNameToNtPathName_U");
      f.free = NtdllFunction<FreeUnicodeString>(ntdll, "RtlFreeUnicodeString");
    }
    return f;
  }();
  return functions;
}

// The attributes of the file or folder that path names, with its change time.
bool NamedAttributes(const std::string& path, FILE_NETWORK_OPEN_INFORMATION& out) noexcept {
  const NameQuery& f = NtdllNameQuery();
  if (f.query == nullptr || f.toNtPath == nullptr || f.free == nullptr) return false;
  // The code page the A functions take a path in.
  const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  wchar_t wide[MAX_PATH * 4];
  if (MultiByteToWideChar(codePage, 0, path.c_str(), -1, wide, MAX_PATH * 4) <= 0) return false;
  UNICODE_STRING ntPath{};
  if (!f.toNtPath(wide, &ntPath, nullptr, nullptr)) return false;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &ntPath, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  const LONG status = f.query(&attributes, &out);
  f.free(&ntPath);
  return status >= 0;
}

// The longest a replacement waits for another one of the same file.
constexpr DWORD kLockWaitMilliseconds = 10000;

// Held while one file is replaced: a mutex named after the file's full
// path, in capitals since the file system ignores case.
class ReplacementLock {
 public:
  explicit ReplacementLock(const std::string& path) noexcept {
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (DWORD i = 0; i < length; ++i) {
      const char c = full[i] >= 'a' && full[i] <= 'z' ? static_cast<char>(full[i] - 32) : full[i];
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\vmzimrdh-replace-%016llx",
                  static_cast<unsigned long long>(hash));
    mutex_ = CreateMutexA(nullptr, FALSE, name);
  }
  ~ReplacementLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  ReplacementLock(const ReplacementLock&) = delete;
  ReplacementLock& operator=(const ReplacementLock&) = delete;

  // 0 once held; a holder that died leaves it to us (WAIT_ABANDONED).
  Win32Code Acquire() noexcept {
    if (mutex_ == nullptr) return LastCode();
    const DWORD wait = WaitForSingleObject(mutex_, kLockWaitMilliseconds);
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (held_) return 0;
    return wait == WAIT_TIMEOUT ? ERROR_SHARING_VIOLATION : LastCode();
  }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// The file that path names now, opened to be read; h stays closed when
// there is no file yet. A file held by an exclusive opener gives
// ERROR_SHARING_VIOLATION, a folder or device ERROR_ACCESS_DENIED.
Win32Code OpenCurrent(const std::string& path, Handle& h) noexcept {
  h.Reset(CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.IsOpen()) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? 0 : FailureCode(code);
  }
  if (GetFileType(h.Get()) != FILE_TYPE_DISK) return ERROR_ACCESS_DENIED;
  return 0;
}

// Gives to the file the DACL of from, the file it replaces.
Win32Code CopyAccessRights(HANDLE from, HANDLE to) noexcept {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD code = GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return FailureCode(code);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED) != 0
                                              ? PROTECTED_DACL_SECURITY_INFORMATION
                                              : UNPROTECTED_DACL_SECURITY_INFORMATION;
  code = SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr,
                         nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return code == ERROR_SUCCESS ? 0 : FailureCode(code);
}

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

// Opens a file to remove it when nobody holds it: closing the handle
// removes it. Invalid, with the system's code, when somebody does.
HANDLE OpenToRemove(const std::string& path) noexcept {
  return CreateFileA(path.c_str(), DELETE | GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// Copies the rest of the file in to out through a buffer that is wiped
// (the file may be a key file holding private keys in the clear);
// failedAt names the side of a failure.
Win32Code CopyBytes(HANDLE in, HANDLE out, FileSystem::CopySide& failedAt) noexcept {
  char buffer[16384];
  Win32Code code = 0;
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    code = ReadAtHandle(in, offset, buffer, sizeof buffer, got);
    if (code != 0) {
      failedAt = FileSystem::CopySide::Source;
      break;
    }
    if (got == 0) break;
    std::size_t put = 0;
    code = WriteAtHandle(out, offset, buffer, got, put);
    if (code == 0 && put != got) code = ERROR_WRITE_FAULT;
    if (code != 0) break;
    offset += got;
  }
  SecureWipe(buffer, sizeof buffer);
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

  // One lookup of the name (no directory search, so no wildcards either).
  bool PathExists(const std::string& path) override {
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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
    return Replace(path, 0, true, nullptr, content);
  }

  Win32Code EditContent(const std::string& path, std::size_t limit, bool followLink,
                        ContentEditor& editor) override {
    return Replace(path, limit, followLink, &editor, {});
  }

  // One lookup of the name (NtQueryFullAttributesFile) and two queries of
  // the open handle: the open file must still have a name (a file removed,
  // or replaced by another moved over its name, has none left), and the
  // file at the name must have the open one's size, last write time and
  // change time. Size and write time alone are not enough: another machine
  // on a shared folder, or the Unix side under Wine, can rename the held
  // file away and put a copy with its size and times under the name; the
  // copy's change time is its own (copying tools set the times they keep,
  // which sets the change time). Opening the name to compare file ids
  // (NamedIdentity) costs about as much as a signature under Wine; the ids
  // are compared only for a file that is not one of ours.
  bool StillNames(const std::string& path, const RandomAccessFile& file) override {
    if (path.empty()) return false;
    FILE_NETWORK_OPEN_INFORMATION named{};
    if (!NamedAttributes(path, named) || (named.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return false;
    }
    const auto* open = dynamic_cast<const WindowsFile*>(&file);
    if (open == nullptr) {
      FileIdentity identity;
      return NamedIdentity(path, identity) && identity == file.Identity();
    }
    // FILE_STANDARD_INFO and FILE_BASIC_INFO only: GetFileInformationByHandle
    // also asks for the volume, which under Wine costs hundreds of
    // microseconds.
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(open->Native(), FileStandardInfo, &standard,
                                      sizeof standard) ||
        !GetFileInformationByHandleEx(open->Native(), FileBasicInfo, &basic, sizeof basic)) {
      return false;
    }
    return standard.NumberOfLinks > 0 && !standard.DeletePending &&
           standard.EndOfFile.QuadPart == named.EndOfFile.QuadPart &&
           basic.LastWriteTime.QuadPart == named.LastWriteTime.QuadPart &&
           basic.ChangeTime.QuadPart == named.ChangeTime.QuadPart;
  }

  bool IsSymbolicLink(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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

  // A file opens with share mode 0 only when nobody holds it; opened with
  // FILE_FLAG_DELETE_ON_CLOSE, closing it then removes it.
  void RemoveStaleTemporaries(const std::string& target) override {
    const std::string pattern = TemporaryPrefixFor(target) + "*";
    const std::string folder = FolderPrefixOf(target);
    const std::string name = target.substr(folder.size());
    std::map<std::string, std::vector<std::string>> claims;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const std::string_view entry(found.cFileName);
      const std::size_t claim = TemporaryClaimLength(name, entry);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && claim != 0) {
        std::vector<std::string>& tails = claims[std::string(entry.substr(0, claim))];
        if (entry.size() != claim) tails.emplace_back(entry);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const auto& [claim, tails] : claims) {
      // Held here until its tails are gone, so that nobody makes a claim of
      // that name meanwhile; tails whose claim is gone are stale too (a
      // maker removes the claim after them).
      Handle held(OpenToRemove(folder + claim));
      if (!held.IsOpen() && GetLastError() != ERROR_FILE_NOT_FOUND) continue;  // in use
      for (const std::string& tail : tails) Handle stale(OpenToRemove(folder + tail));
    }
  }

  Win32Code CreateNewFile(const std::string& path, OpenFile& out) override {
    Handle h;
    if (const Win32Code code = OpenUnshared(path, CREATE_NEW, h); code != 0) return code;
    out = std::make_unique<WindowsFile>(h.Release());
    return 0;
  }

  Win32Code CopyReplacing(const std::string& source, const std::string& target,
                          CopySide& failedAt) override {
    failedAt = CopySide::Source;
    Handle in;
    if (const Win32Code code = OpenCurrent(source, in); code != 0) return code;
    if (!in.IsOpen()) return ERROR_FILE_NOT_FOUND;
    failedAt = CopySide::Target;
    std::string temporary;
    Handle out;
    if (const Win32Code code = CreateTemporary(target, temporary, out); code != 0) return code;
    Win32Code code = CopyBytes(in.Get(), out.Get(), failedAt);
    if (code == 0) code = FlushHandle(out.Get());
    // The rights last, so that a process killed before has left a file that
    // only its owner opens.
    if (code == 0) ObserveIoStep(IoStep::Rename);
    if (code == 0) code = CopyAccessRights(in.Get(), out.Get());
    out.Reset();
    in.Reset();
    // MoveFileEx replaces a symbolic link itself, not the file it names.
    if (code == 0 && !MoveFileExA(temporary.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      code = LastCode();
    }
    if (code != 0) DeleteFileA(temporary.c_str());
    return code;
  }

  Win32Code RemoveFile(const std::string& path) override {
    return DeleteFileA(path.c_str()) ? 0 : LastCode();
  }

 private:
  // ReplaceContent, and EditContent when editor is not null. Everything
  // that can fail comes before the move, which leaves the old file in place
  // when it fails.
  Win32Code Replace(const std::string& path, std::size_t limit, bool followLink,
                    ContentEditor* editor, std::string_view content) {
    if (!followLink && IsSymbolicLink(path)) return ERROR_ACCESS_DENIED;
    ReplacementLock lock(path);
    if (const Win32Code code = lock.Acquire(); code != 0) return code;
    Handle current;
    if (const Win32Code code = OpenCurrent(path, current); code != 0) return code;
    const bool exists = current.IsOpen();
    if (editor != nullptr) {
      if (exists) {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(current.Get(), &size)) return LastCode();
        if (static_cast<std::uint64_t>(size.QuadPart) > limit) return ERROR_FILE_TOO_LARGE;
        const auto n = static_cast<std::size_t>(size.QuadPart);
        char* buffer = editor->Reserve(n);
        if (buffer == nullptr && n != 0) return ERROR_NOT_ENOUGH_MEMORY;
        std::size_t done = 0;
        if (const Win32Code code = ReadAtHandle(current.Get(), 0, buffer, n, done); code != 0) {
          return code;
        }
        if (done < n) editor->Keep(done);
      }
      bool replace = false;
      if (const Win32Code code = editor->Edit(exists, content, replace); code != 0) {
        return code;
      }
      if (!replace) return 0;
    }
    std::string temporary;
    Handle h;
    if (const Win32Code code = CreateTemporary(path, temporary, h); code != 0) return code;
    std::size_t done = 0;
    Win32Code code = WriteAtHandle(h.Get(), 0, content.data(), content.size(), done);
    if (code == 0 && done != content.size()) code = ERROR_WRITE_FAULT;
    if (code == 0) code = FlushHandle(h.Get());
    // The rights of the replaced file come last, so that a process killed
    // before has left a file that only its owner opens.
    if (code == 0) ObserveIoStep(IoStep::Rename);
    if (code == 0 && exists) code = CopyAccessRights(current.Get(), h.Get());
    h.Reset();
    current.Reset();  // no file open anywhere may be renamed over
    const DWORD move = MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0);
    if (code == 0 && !MoveFileExA(temporary.c_str(), path.c_str(), move)) code = LastCode();
    if (code != 0) {
      DeleteFileA(temporary.c_str());
      return code;
    }
    RemoveStaleTemporaries(path);
    return 0;
  }
};

}  // namespace

FileSystem& ImplementedFiles() noexcept {
  static WindowsFileSystem files;
  return files;
}

}  // namespace vmzim::platform
