// Files of the key-file store: exclusive open, creation, positioned I/O.
// Every failure throws vmCOM::Exception(HRESULT_FROM_WIN32(code)) with the
// Win32 error code a Windows host would see (POSIX maps errno to it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Owns one open file and closes it once.
class FileHandle {
 public:
  FileHandle() noexcept = default;  // closed

  // Opens an existing file for reading and writing, shared with nobody
  // (a second opener anywhere gets ERROR_SHARING_VIOLATION), with a hint of
  // random access. Around the open call the process's critical-error mode
  // is the system default, so the system may ask for a missing disk.
  static FileHandle OpenExclusive(const std::string& path);

  // Creates a new file that must not exist yet (ERROR_FILE_EXISTS), for
  // reading and writing, shared with nobody. On POSIX with mode 0600.
  static FileHandle CreateNew(const std::string& path);

  // Reads up to n bytes at an absolute offset; returns the number read,
  // fewer than n only at the end of the file.
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t n);
  // Writes n bytes at an absolute offset; returns the number written.
  std::size_t WriteAt(std::uint64_t offset, const void* data, std::size_t n);
  std::uint64_t Size();
  // Flushes the file's data to its medium before returning.
  void Flush();
  // Closes the file with the system's critical-error dialogs suppressed.
  void Close() noexcept;
  bool IsOpen() const noexcept { return native_ != kClosed; }

  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;  // closes the old file
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit FileHandle(std::intptr_t native) noexcept : native_(native) {}
  std::intptr_t native_ = kClosed;  // HANDLE or fd; only the .cpp knows which
};

// True when a directory search finds exactly this path (FindFirstFileA on
// Windows, stat on POSIX); never throws.
bool PathExists(const std::string& path) noexcept;

// Deletes a file; returns the Win32 error code, 0 on success.
std::uint32_t RemoveFile(const std::string& path) noexcept;

// True when the file system treats names that differ only in the case of
// their letters as the same name (Windows); false where case counts (POSIX).
bool FileNamesIgnoreCase() noexcept;

}  // namespace platform
