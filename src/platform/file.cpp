/*
 * Puts a layer that lets no exception out over the system's file implementation, and manages the
 * names of temporary files made beside a target. Callers get the one guarded FileSystem from
 * SystemFiles, and a failed allocation below it comes back as a code or as false.
 * ClaimedTemporaryName creates a claim file through such a FileSystem and derives a second path
 * from its name; releasing it removes the claim and, unless kept, the file at that path. The name
 * functions at the end decide whether a directory entry belongs to a given target.
 */
#include "platform/file.h"

#include <atomic>

#include "platform/temporary_name.h"

namespace vmzim::platform {

// The system's files as posix/ or windows/ implement them. Their only
// exceptions are failed allocations (of names and of the open file object).
FileSystem& ImplementedFiles() noexcept;

namespace {

// Null means nobody observes. Atomic, because it may be set while another thread is doing file
// work.
std::atomic<IoObserver> ioObserver{nullptr};

// Turns a failed allocation into the code a system call would give, so
// that no exception leaves the platform.
template <typename Body>
Win32Code Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    // Reports every exception as lack of memory, which holds because failed allocations are the
    // only ones the implementation throws.
    return win32::kNotEnoughMemory;
  }
}

// Every override is noexcept, so an exception that got past it would end the process. Methods that
// return a code go through Guarded; the others catch for themselves.
class GuardedFiles final : public FileSystem {
 public:
  explicit GuardedFiles(FileSystem& files) noexcept : files_(files) {}

  Win32Code OpenExclusive(const std::string& path, OpenFile& out) noexcept override {
    return Guarded([&] { return files_.OpenExclusive(path, out); });
  }
  bool PathExists(const std::string& path) noexcept override {
    try {
      return files_.PathExists(path);
    } catch (...) {
      // With no code to return, false covers both "no" and "could not be found out".
      return false;
    }
  }
  bool StillNames(const std::string& path, const RandomAccessFile& file) noexcept override {
    try {
      return files_.StillNames(path, file);
    } catch (...) {
      return false;
    }
  }
  bool IsSymbolicLink(const std::string& path) noexcept override {
    try {
      return files_.IsSymbolicLink(path);
    } catch (...) {
      return false;
    }
  }
  Win32Code ReadContent(const std::string& path, std::size_t limit,
                        ContentBuffer& out) noexcept override {
    return Guarded([&] { return files_.ReadContent(path, limit, out); });
  }
  Win32Code ReplaceContent(const std::string& path, std::string_view content) noexcept override {
    return Guarded([&] { return files_.ReplaceContent(path, content); });
  }
  Win32Code EditContent(const std::string& path, std::size_t limit, bool followLink,
                        ContentEditor& editor) noexcept override {
    return Guarded([&] { return files_.EditContent(path, limit, followLink, editor); });
  }
  Win32Code CreateTemporaryBeside(const std::string& target, std::string& temporary,
                                  OpenFile& out) noexcept override {
    return Guarded([&] { return files_.CreateTemporaryBeside(target, temporary, out); });
  }
  Win32Code MoveNoReplace(const std::string& from, const std::string& to) noexcept override {
    return Guarded([&] { return files_.MoveNoReplace(from, to); });
  }
  void RemoveStaleTemporaries(const std::string& target) noexcept override {
    try {
      files_.RemoveStaleTemporaries(target);
    } catch (...) {
      // The leftovers stay for the next successful write.
    }
  }
  Win32Code RemoveFile(const std::string& path) noexcept override {
    return Guarded([&] { return files_.RemoveFile(path); });
  }
  Win32Code CreateNewFile(const std::string& path, OpenFile& out) noexcept override {
    return Guarded([&] { return files_.CreateNewFile(path, out); });
  }
  Win32Code CopyReplacing(const std::string& source, const std::string& target,
                          CopySide& failedAt) noexcept override {
    // Set beforehand, so that the caller reads a defined side even when an allocation fails before
    // the implementation sets one.
    failedAt = CopySide::Target;
    return Guarded([&] { return files_.CopyReplacing(source, target, failedAt); });
  }

 private:
  FileSystem& files_;
};

}  // namespace

FileSystem& SystemFiles() noexcept {
  // Built on the first call, which C++ makes safe between threads; later calls return the same
  // object.
  static GuardedFiles files(ImplementedFiles());
  return files;
}

void SetIoObserver(IoObserver observer) noexcept { ioObserver.store(observer); }

void ObserveIoStep(IoStep step) noexcept {
  // Loaded once into a local, so an observer cleared between the test and the call cannot lead to
  // a call through null.
  if (const IoObserver observer = ioObserver.load(); observer != nullptr) observer(step);
}

Win32Code ClaimedTemporaryName::Claim(FileSystem& files, const std::string& target,
                                      std::string_view extension) {
  // Must come before kept_ is reset: Release reads the old kept_ to decide whether the previous
  // file is deleted.
  Release();
  kept_ = false;
  try {
    std::string claimPath;
    OpenFile claim;
    if (const Win32Code code = files.CreateTemporaryBeside(target, claimPath, claim); code != 0) {
      return code;
    }
    path_ = claimPath + std::string(extension);
    claimPath_ = std::move(claimPath);
    claim_ = std::move(claim);
    // Set last, since a non-null files_ is what tells Release that there is a claim to undo.
    files_ = &files;
    return 0;
  } catch (...) {
    return win32::kNotEnoughMemory;
  }
}

void ClaimedTemporaryName::Release() noexcept {
  if (files_ == nullptr) return;
  // The file first: a claim without it is an ordinary leftover, a file
  // without its claim would look stale while somebody still used it.
  if (!kept_) static_cast<void>(files_->RemoveFile(path_));
  claim_.reset();  // on Windows no file open without shared deletion can be removed
  static_cast<void>(files_->RemoveFile(claimPath_));
  // Makes a second Release do nothing. The names are cleared only now because the removals above
  // need them.
  files_ = nullptr;
  path_.clear();
  claimPath_.clear();
}

std::string TemporaryPrefixFor(const std::string& target) {
  return target + std::string(kTemporaryMark);
}

std::size_t TemporaryClaimLength(std::string_view targetName, std::string_view name) noexcept {
  const std::size_t claim = targetName.size() + kTemporaryClaimLength;
  // The size test comes first: it keeps the substr positions within the name, where substr would
  // otherwise throw out of a noexcept function.
  if (name.size() < claim || name.substr(0, targetName.size()) != targetName ||
      name.substr(targetName.size(), kTemporaryMark.size()) != kTemporaryMark) {
    return 0;
  }
  for (const char c : name.substr(claim - kTemporarySuffixLength, kTemporarySuffixLength)) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return 0;
  }
  // The claim must end the name or be followed by a dot: a claim plus ".tmp" gives the claim's
  // length, a claim plus "x" gives 0.
  return name.size() == claim || name[claim] == '.' ? claim : 0;
}

bool IsTemporaryNameFor(std::string_view targetName, std::string_view name) noexcept {
  return TemporaryClaimLength(targetName, name) != 0;
}

}  // namespace vmzim::platform
