// Files in memory, for tests and fuzzers: the FileSystem of the key-file
// store with every file's bytes open to inspection and change, and faults
// planned at the n-th write, flush or rename. A planned failure makes that
// one step fail (a failing write stores the first half of its bytes first);
// a planned stop is the process dying at that step: the step and every
// later call fail with ERROR_NOT_READY and change nothing, and the files
// stay as the step found them. Names compare as the system's do: where it
// ignores the case of letters (Windows), so do the files in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vmzim::platform {

class MemoryFiles final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  MemoryFiles() = default;
  ~MemoryFiles() override;
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // The files by path; a new file is not held and has nothing unflushed.
  void SetBytes(const std::string& path, const Bytes& bytes);
  // Puts a new file with bytes under path, as a copy moved over the file
  // does: an object that holds the old file open holds it no longer under
  // that name.
  void PutNewFile(const std::string& path, const Bytes& bytes);
  Bytes GetBytes(const std::string& path) const;  // empty for a missing file
  void SetByte(const std::string& path, std::size_t offset, std::uint8_t value);
  void Truncate(const std::string& path, std::size_t size);
  bool Exists(const std::string& path) const;
  std::vector<std::string> Paths() const;
  // True when the file was written since its last flush.
  bool Unflushed(const std::string& path) const;
  // True while an open file or a temporary file in the making holds it.
  bool Held(const std::string& path) const;

  // Steps of each kind so far, counting from 1 at the first.
  int Steps(IoStep step) const noexcept { return steps_[Index(step)]; }
  // The n-th step of its kind fails with code.
  void FailAt(IoStep step, int n, Win32Code code = win32::kWriteFault) noexcept;
  void StopAt(IoStep step, int n) noexcept;
  bool Stopped() const noexcept { return stopped_; }

  Win32Code OpenExclusive(const std::string& path, OpenFile& out) override;
  bool PathExists(const std::string& path) override;
  bool StillNames(const std::string& path, const RandomAccessFile& file) override;
  bool IsSymbolicLink(const std::string& path) override;
  Win32Code ReadContent(const std::string& path, std::size_t limit, ContentBuffer& out) override;
  Win32Code ReplaceContent(const std::string& path, std::string_view content) override;
  Win32Code EditContent(const std::string& path, std::size_t limit, bool followLink,
                        ContentEditor& editor) override;
  Win32Code CreateTemporaryBeside(const std::string& target, std::string& temporary,
                                  OpenFile& out) override;
  Win32Code MoveNoReplace(const std::string& from, const std::string& to) override;
  void RemoveStaleTemporaries(const std::string& target) override;
  Win32Code RemoveFile(const std::string& path) override;
  Win32Code CreateNewFile(const std::string& path, OpenFile& out) override;
  Win32Code CopyReplacing(const std::string& source, const std::string& target,
                          CopySide& failedAt) override;

  struct Stored {
    std::uint64_t number = 0;  // its identity, one for each file ever made
    Bytes bytes;
    bool held = false;
    bool unflushed = false;
  };

  // What a step may do: 0 to go on, else the code to fail with. Every step
  // of the files in memory goes through here.
  Win32Code Step(IoStep step) noexcept;
  // ERROR_NOT_READY once stopped, else 0.
  Win32Code Alive() const noexcept;

 private:
  static constexpr std::size_t Index(IoStep step) noexcept {
    return static_cast<std::size_t>(step);
  }
  // Orders paths as the system tells its file names apart.
  struct NameOrder {
    bool operator()(const std::string& a, const std::string& b) const noexcept;
  };

  std::string NewTemporaryName(const std::string& target);
  std::shared_ptr<Stored> NewStored();
  Win32Code Replace(const std::string& path, std::size_t limit, ContentEditor* editor,
                    std::string_view content);

  std::map<std::string, std::shared_ptr<Stored>, NameOrder> files_;
  int steps_[3] = {};
  int failAt_[3] = {};
  Win32Code failWith_[3] = {};
  int stopAt_[3] = {};
  bool stopped_ = false;
  unsigned temporaries_ = 0;
  std::uint64_t made_ = 0;
};

}  // namespace vmzim::platform
