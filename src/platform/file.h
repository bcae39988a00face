// Files of the key-file store: exclusive open, positioned I/O, whole-file
// reads, atomic replacement and the creation of new files under a temporary
// name. Every function answers with a Win32 code (0 for success) that a
// Windows host would see; POSIX maps errno to it. Nothing here throws.
//
// FileSystem is the seam: SystemFiles() are the system's files, and tests
// and fuzzers put MemoryFiles (memory_files.h) in its place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32_code.h"

namespace vmzim::platform {

// One open file. Destroying it closes the file, with the system's
// critical-error dialogs suppressed.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Reads up to n bytes at an absolute offset; done is the number read,
  // fewer than n only at the end of the file.
  virtual Win32Code ReadAt(std::uint64_t offset, void* out, std::size_t n, std::size_t& done) = 0;
  // Writes n bytes at an absolute offset; done is the number written.
  virtual Win32Code WriteAt(std::uint64_t offset, const void* data, std::size_t n,
                            std::size_t& done) = 0;
  virtual Win32Code Size(std::uint64_t& size) = 0;
  // Returns once the file's data is on its medium.
  virtual Win32Code Flush() = 0;
};
using OpenFile = std::unique_ptr<RandomAccessFile>;

// Where ReadContent puts a file's bytes: Reserve(n) gives room for n bytes
// (or null when there is no memory for them); Keep(n) then keeps the first
// n of them, when the file held fewer.
class ContentBuffer {
 public:
  virtual char* Reserve(std::size_t n) = 0;
  virtual void Keep(std::size_t n) noexcept = 0;

 protected:
  ~ContentBuffer() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading and writing, shared with nobody (a
  // second opener anywhere gets ERROR_SHARING_VIOLATION), with a hint of
  // random access. Around the open call the process's critical-error mode
  // is the system default, so the system may ask for a missing disk. Only
  // regular files open (others give ERROR_ACCESS_DENIED).
  virtual Win32Code OpenExclusive(const std::string& path, OpenFile& out) = 0;

  // True when a directory search finds exactly this path.
  virtual bool PathExists(const std::string& path) = 0;

  // Reads the whole regular file into out. A file of more than limit bytes
  // gives ERROR_FILE_TOO_LARGE before anything is read.
  virtual Win32Code ReadContent(const std::string& path, std::size_t limit, ContentBuffer& out) = 0;

  // Replaces the file's content by content, whole or not at all, also when
  // the process dies meanwhile: a temporary file beside it, readable by its
  // owner only, is written, flushed and renamed over the file; the folder
  // is flushed; the file keeps its mode. A missing file is created (owner
  // only). Temporary files that an earlier, killed replacement of the same
  // file left behind are removed. A file held by an exclusive opener is not
  // replaced (ERROR_SHARING_VIOLATION).
  virtual Win32Code ReplaceContent(const std::string& path, std::string_view content) = 0;

  // Creates a new, empty file beside target under a temporary name of its
  // own, readable by its owner only, shared with nobody; temporary is its
  // path. The file is to be filled, flushed, closed and moved to target
  // with MoveNoReplace; RemoveStaleTemporaries(target) removes it when the
  // process dies before.
  virtual Win32Code CreateTemporaryBeside(const std::string& target, std::string& temporary,
                                          OpenFile& out) = 0;
  // Moves a closed file to a name that must not exist yet (ERROR_FILE_EXISTS
  // or ERROR_ALREADY_EXISTS otherwise, and nothing changes); returns once
  // the move is on the medium. When the move cannot be made durable, the
  // moved file is removed and the failure returned.
  virtual Win32Code MoveNoReplace(const std::string& from, const std::string& to) = 0;
  // Removes the temporary files beside target that CreateTemporaryBeside or
  // ReplaceContent made for target and that nobody holds open any more.
  virtual void RemoveStaleTemporaries(const std::string& target) = 0;

  virtual Win32Code RemoveFile(const std::string& path) = 0;
};

// The system's files.
FileSystem& SystemFiles() noexcept;

// True when the file system treats names that differ only in the case of
// their letters as the same name (Windows); false where case counts (POSIX).
bool FileNamesIgnoreCase() noexcept;

// The steps of the system's file functions at which a process that dies
// may leave a file half changed. A test that kills itself at the n-th step
// observes them; nothing else does.
enum class IoStep { Write, Flush, Rename };
using IoObserver = void (*)(IoStep step);
// Installs observer for every later step of SystemFiles() (null for none).
void SetIoObserver(IoObserver observer) noexcept;

// The steps as the implementations report them.
void ObserveIoStep(IoStep step) noexcept;

}  // namespace vmzim::platform
