#include "platform/file.h"

#include <atomic>

#include "platform/temporary_name.h"

namespace vmzim::platform {

// The system's files as posix/ or windows/ implement them. Their only
// exceptions are failed allocations (of names and of the open file object).
FileSystem& ImplementedFiles() noexcept;

namespace {

std::atomic<IoObserver> ioObserver{nullptr};

// Turns a failed allocation into the code a system call would give, so
// that no exception leaves the platform.
template <typename Body>
Win32Code Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return win32::kNotEnoughMemory;
  }
}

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

 private:
  FileSystem& files_;
};

}  // namespace

FileSystem& SystemFiles() noexcept {
  static GuardedFiles files(ImplementedFiles());
  return files;
}

void SetIoObserver(IoObserver observer) noexcept { ioObserver.store(observer); }

void ObserveIoStep(IoStep step) noexcept {
  if (const IoObserver observer = ioObserver.load(); observer != nullptr) observer(step);
}

std::string TemporaryPrefixFor(const std::string& target) {
  return target + std::string(kTemporaryMark);
}

bool IsTemporaryNameFor(std::string_view targetName, std::string_view name) noexcept {
  const std::size_t prefix = targetName.size() + kTemporaryMark.size();
  return name.size() == prefix + kTemporarySuffixLength &&
         name.substr(0, targetName.size()) == targetName &&
         name.substr(targetName.size(), kTemporaryMark.size()) == kTemporaryMark;
}

}  // namespace vmzim::platform
