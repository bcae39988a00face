// Files of the key-file store and of the tools: exclusive open, positioned
// I/O, whole-file reads, atomic replacement and copies, and the creation of
// new files under a temporary name. Every function answers with a Win32 code (0 for success) that a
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

// Which file a name or an open file is: the device and the file's number on
// it (inode; on Windows the volume serial number and the file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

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
  // The identity of the open file, taken when it was opened.
  virtual FileIdentity Identity() const noexcept = 0;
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

// What EditContent changes a file with: the file's bytes come into the
// buffer, then Edit decides on the new content.
class ContentEditor : public ContentBuffer {
 public:
  // Called with the file locked, after its bytes were read into the buffer
  // (nothing when exists is false). Sets replace and, when true,
  // replacement, the new content, which stays valid until EditContent
  // returns. A code other than 0 ends the edit with that code and nothing
  // changed.
  virtual Win32Code Edit(bool exists, std::string_view& replacement, bool& replace) noexcept = 0;

 protected:
  ~ContentEditor() = default;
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

  // True when a file or folder of exactly this name is there.
  virtual bool PathExists(const std::string& path) = 0;

  // The presence check of an open key file: true when path still names the
  // open file itself. False when nothing is there (the file was removed or
  // moved, its medium was taken out) and when another file is there under
  // the name (it was replaced, by a restore or synchronisation tool for
  // instance), so that a write through the open file would reach a file
  // nobody finds again. One lookup of the name, no search.
  virtual bool StillNames(const std::string& path, const RandomAccessFile& file) = 0;

  // Reads the whole regular file into out. A file of more than limit bytes
  // gives ERROR_FILE_TOO_LARGE before anything is read.
  virtual Win32Code ReadContent(const std::string& path, std::size_t limit, ContentBuffer& out) = 0;

  // Replaces the file's content by content, whole or not at all, also when
  // the process dies meanwhile: a temporary file beside it, readable by its
  // owner only, is written, given the file's mode, owner and security
  // (Windows) and flushed; only then is it renamed over the file, and the
  // folder flushed. Whatever fails is reported only when the file still
  // holds its old content. A missing file is created (owner only).
  // Temporary files that an earlier, killed replacement of the same file
  // left behind are removed. A file held by an exclusive opener is not
  // replaced (ERROR_SHARING_VIOLATION); nor is a folder or device
  // (ERROR_ACCESS_DENIED). A symbolic link stays, and the file it points to
  // is replaced. Replacements of one file wait for each other (a bounded
  // time, then ERROR_SHARING_VIOLATION).
  virtual Win32Code ReplaceContent(const std::string& path, std::string_view content) = 0;
  // ReplaceContent with the new content made from the current one under
  // the same lock, so that two writers of one file each change the content
  // the other left: the file (up to limit bytes, else ERROR_FILE_TOO_LARGE)
  // is read into editor, whose Edit gives the replacement. Unless
  // followLink, a path that is a symbolic link is refused
  // (ERROR_ACCESS_DENIED): a file that was no link when its writer found
  // it does not become the way into another file.
  virtual Win32Code EditContent(const std::string& path, std::size_t limit, bool followLink,
                                ContentEditor& editor) = 0;
  // True when path is a symbolic link (on Windows a reparse point).
  virtual bool IsSymbolicLink(const std::string& path) = 0;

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
  // Removes the temporary files beside target (temporary_name.h) that
  // CreateTemporaryBeside, ReplaceContent or a ClaimedTemporaryName made for
  // target and whose claim nobody holds open any more: a claim with its
  // tails, and tails whose claim is gone. A tail that somebody holds open
  // stays too.
  virtual void RemoveStaleTemporaries(const std::string& target) = 0;

  // Creates a new, empty file under path (ERROR_FILE_EXISTS when the name
  // is taken, by a dangling symbolic link too), readable by its owner
  // only, shared with nobody while out holds it.
  virtual Win32Code CreateNewFile(const std::string& path, OpenFile& out) = 0;

  // Replaces target by a copy of the regular file source, whole or not at
  // all, also when the process dies meanwhile: written under a temporary
  // name beside target, readable by its owner only, flushed, given
  // source's mode (on Windows its DACL), renamed over target, and the
  // folder flushed. The copy takes source's rights, not those of the file
  // it replaces: a copy of a private file is private, whatever an older
  // file under target allowed. A symbolic link at target is replaced
  // itself, never followed. The bytes pass through a buffer that is wiped.
  // failedAt tells a failure to read source (CopySide::Source) from one
  // to write target.
  enum class CopySide { Source, Target };
  virtual Win32Code CopyReplacing(const std::string& source, const std::string& target,
                                  CopySide& failedAt) = 0;

  virtual Win32Code RemoveFile(const std::string& path) = 0;
};

// The system's files.
FileSystem& SystemFiles() noexcept;

// A temporary name beside a target for a file that others make, close and
// open again before it is moved to the target (the component makes a key
// file under it), ending in an extension of the caller's choice: the
// claim's name followed by the extension (temporary_name.h). The claim, a
// temporary file of CreateTemporaryBeside, stays open for as long as this
// object lives, so that RemoveStaleTemporaries(target) of any process
// leaves the file alone, also while nobody has it open, and removes it
// once its maker is killed. Destroying the object removes the file under
// the name (unless kept: it was moved) and then the claim.
class ClaimedTemporaryName {
 public:
  ClaimedTemporaryName() = default;
  ~ClaimedTemporaryName() { Release(); }
  ClaimedTemporaryName(const ClaimedTemporaryName&) = delete;
  ClaimedTemporaryName& operator=(const ClaimedTemporaryName&) = delete;

  // Claims a name beside target that ends in extension (".rdh"); nothing
  // is made under the name itself. Releases an earlier claim first.
  Win32Code Claim(FileSystem& files, const std::string& target, std::string_view extension);
  // The claimed name, with its folder; empty before a claim.
  const std::string& Path() const noexcept { return path_; }
  // The file under the name was moved away: only the claim goes.
  void Keep() noexcept { kept_ = true; }
  // Removes the file under the name unless kept, then the claim.
  void Release() noexcept;

 private:
  FileSystem* files_ = nullptr;
  OpenFile claim_;
  std::string claimPath_;
  std::string path_;
  bool kept_ = false;
};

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
