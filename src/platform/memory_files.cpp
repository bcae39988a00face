/*
 * Keeps files as a map from path to shared Stored records and plays through the system's file
 * operations on them, so that tests can make a chosen step fail or stop. An open file is a
 * MemoryFile that shares its record with the map; it therefore outlives a removal or replacement
 * of the name, and the record's number tells the two apart. Writes, flushes and renames ask Step
 * for leave first, while other FileSystem calls ask only whether the files are stopped. The code
 * kNotReady marks a stop: operations then return without cleaning up, as a dead process would. The
 * inspection functions, such as GetBytes and Paths, ignore the stop, so a test can look at what
 * was left behind.
 */
#include "platform/memory_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/temporary_name.h"

namespace vmzim::platform {

namespace {

// A character as the system compares names: ASCII letters in lower case
// where names that differ only in case name one file. A file keeps the case
// it was made with.
char Folded(char c) noexcept {
  return FileNamesIgnoreCase() && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Changes letters one for one and so keeps the length: a position found in a folded name also
// holds in the original, which RemoveStaleTemporaries relies on.
std::string Folded(std::string name) {
  for (char& c : name) c = Folded(c);
  return name;
}

std::string NameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Keeps the separator, so that folder and name joined give the path again: "d/a.rdh" gives "d/"
// here and "a.rdh" from NameOf. A path without a separator gives an empty folder.
std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Holds a plain reference to its MemoryFiles, which must outlive the calls that read, write, size
// or flush. The record itself is shared, so it stays valid after its name is gone.
class MemoryFile final : public RandomAccessFile {
 public:
  MemoryFile(MemoryFiles& files, std::shared_ptr<MemoryFiles::Stored> stored) noexcept
      : files_(files), stored_(std::move(stored)) {
    // The mark sits in the record, not under the name, so it follows the file through a move. The
    // openers refuse a held file beforehand; nothing is checked here.
    stored_->held = true;
  }
  // Asks neither Alive nor Step: the hold ends after a stop too, as a dead process's open files
  // are closed.
  ~MemoryFile() override { stored_->held = false; }

  Win32Code ReadAt(std::uint64_t offset, void* out, std::size_t n, std::size_t& done) override {
    done = 0;
    if (const Win32Code code = files_.Alive(); code != 0) return code;
    const MemoryFiles::Bytes& bytes = stored_->bytes;
    if (offset >= bytes.size()) return 0;
    // Cuts the read at the end of the file: with 10 bytes, offset 8 and n 4, done is 2. The test
    // above keeps the subtraction from wrapping below zero.
    done = std::min<std::uint64_t>(n, bytes.size() - offset);
    if (done != 0) std::memcpy(out, bytes.data() + offset, done);
    return 0;
  }

  Win32Code WriteAt(std::uint64_t offset, const void* data, std::size_t n,
                    std::size_t& done) override {
    done = 0;
    const Win32Code code = files_.Step(IoStep::Write);
    // A stop changes nothing, whereas a planned failure goes on to store its torn half.
    if (code == win32::kNotReady) return code;
    // Rounds down: a failing write of 5 bytes stores 2 and reports done as 2 together with the
    // code.
    const std::size_t count = code == 0 ? n : n / 2;  // a failing write is torn
    MemoryFiles::Bytes& bytes = stored_->bytes;
    // Writing past the end fills the gap with zeros; writing inside the file never shortens it.
    if (bytes.size() < offset + count) bytes.resize(offset + count);
    if (count != 0) std::memcpy(bytes.data() + offset, data, count);
    stored_->unflushed = stored_->unflushed || count != 0;
    done = count;
    return code;
  }

  Win32Code Size(std::uint64_t& size) override {
    if (const Win32Code code = files_.Alive(); code != 0) return code;
    size = stored_->bytes.size();
    return 0;
  }

  Win32Code Flush() override {
    // A failing flush leaves unflushed set, so the written data still counts as not on the medium.
    if (const Win32Code code = files_.Step(IoStep::Flush); code != 0) return code;
    stored_->unflushed = false;
    return 0;
  }

  FileIdentity Identity() const noexcept override { return {0, stored_->number}; }

 private:
  MemoryFiles& files_;
  std::shared_ptr<MemoryFiles::Stored> stored_;
};

}  // namespace

MemoryFiles::~MemoryFiles() = default;

bool MemoryFiles::NameOrder::operator()(const std::string& a, const std::string& b) const noexcept {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compares as unsigned, so that bytes above 127 sort alike whether char is signed or not.
        // Names that differ only in folded case are equal keys to the map.
        return static_cast<unsigned char>(Folded(x)) < static_cast<unsigned char>(Folded(y));
      });
}

std::shared_ptr<MemoryFiles::Stored> MemoryFiles::NewStored() {
  auto stored = std::make_shared<Stored>();
  // Numbers start at 1 and are not reused within one MemoryFiles, so a file made later under an
  // old name has another identity.
  stored->number = ++made_;
  return stored;
}

// An existing file keeps its record: its identity and its held and unflushed marks stay, and an
// object that has it open sees the new bytes. PutNewFile swaps the record instead.
void MemoryFiles::SetBytes(const std::string& path, const Bytes& bytes) {
  auto& stored = files_[path];
  if (!stored) stored = NewStored();
  stored->bytes = bytes;
}

void MemoryFiles::PutNewFile(const std::string& path, const Bytes& bytes) {
  auto stored = NewStored();
  stored->bytes = bytes;
  files_[path] = std::move(stored);
}

MemoryFiles::Bytes MemoryFiles::GetBytes(const std::string& path) const {
  const auto found = files_.find(path);
  return found == files_.end() ? Bytes() : found->second->bytes;
}

// Throws std::out_of_range when the file is missing or offset is not inside it; the file is never
// extended.
void MemoryFiles::SetByte(const std::string& path, std::size_t offset, std::uint8_t value) {
  files_.at(path)->bytes.at(offset) = value;
}

// Only shortens; a size at or above the current one changes nothing. A missing file throws
// std::out_of_range.
void MemoryFiles::Truncate(const std::string& path, std::size_t size) {
  Bytes& bytes = files_.at(path)->bytes;
  if (size < bytes.size()) bytes.resize(size);
}

bool MemoryFiles::Exists(const std::string& path) const { return files_.count(path) != 0; }

std::vector<std::string> MemoryFiles::Paths() const {
  std::vector<std::string> paths;
  for (const auto& file : files_) paths.push_back(file.first);
  return paths;
}

bool MemoryFiles::Unflushed(const std::string& path) const {
  const auto found = files_.find(path);
  return found != files_.end() && found->second->unflushed;
}

bool MemoryFiles::Held(const std::string& path) const {
  const auto found = files_.find(path);
  return found != files_.end() && found->second->held;
}

// n counts from the construction of this object, not from this call, so add Steps(step) to plan
// ahead of the current position. One failure is planned per kind of step; a second call replaces
// the first. Callers read kNotReady as a stop, so a failure planned with that code skips their
// clean-up although the files go on.
void MemoryFiles::FailAt(IoStep step, int n, Win32Code code) noexcept {
  failAt_[Index(step)] = n;
  failWith_[Index(step)] = code;
}

void MemoryFiles::StopAt(IoStep step, int n) noexcept { stopAt_[Index(step)] = n; }

Win32Code MemoryFiles::Alive() const noexcept { return stopped_ ? win32::kNotReady : 0; }

Win32Code MemoryFiles::Step(IoStep step) noexcept {
  if (stopped_) return win32::kNotReady;
  // Counts before comparing, so the first step is 1 and the 0 in an unset plan never matches. With
  // FailAt(Write, 2), write 2 fails and write 3 succeeds again.
  const int n = ++steps_[Index(step)];
  // The stop is tested before the failure and wins when both are planned for the same step. From
  // here on stopped_ stays set and steps are no longer counted.
  if (n == stopAt_[Index(step)]) {
    stopped_ = true;
    return win32::kNotReady;
  }
  return n == failAt_[Index(step)] ? failWith_[Index(step)] : 0;
}

std::string MemoryFiles::NewTemporaryName(const std::string& target) {
  char suffix[16];
  // The counter is raised first, so the first suffix is 000001. The remainder keeps it at six
  // digits, and the numbers repeat after a million names.
  std::snprintf(suffix, sizeof suffix, "%06u", ++temporaries_ % 1000000u);
  return TemporaryPrefixFor(target) + suffix;
}

Win32Code MemoryFiles::OpenExclusive(const std::string& path, OpenFile& out) {
  if (const Win32Code code = Alive(); code != 0) return code;
  const auto found = files_.find(path);
  if (found == files_.end()) return win32::kFileNotFound;
  if (found->second->held) return win32::kSharingViolation;
  out = std::make_unique<MemoryFile>(*this, found->second);
  return 0;
}

bool MemoryFiles::PathExists(const std::string& path) { return !stopped_ && Exists(path); }

bool MemoryFiles::StillNames(const std::string& path, const RandomAccessFile& file) {
  if (stopped_) return false;
  const auto found = files_.find(path);
  // Compares identities, not names: after PutNewFile the name exists but its record has a new
  // number, so the answer is false.
  return found != files_.end() && FileIdentity{0, found->second->number} == file.Identity();
}

bool MemoryFiles::IsSymbolicLink(const std::string& /*path*/) { return false; }

Win32Code MemoryFiles::ReadContent(const std::string& path, std::size_t limit, ContentBuffer& out) {
  if (const Win32Code code = Alive(); code != 0) return code;
  const auto found = files_.find(path);
  if (found == files_.end()) return win32::kFileNotFound;
  const Bytes& bytes = found->second->bytes;
  if (bytes.size() > limit) return win32::kFileTooLarge;
  char* buffer = out.Reserve(bytes.size());
  // Null is a failure only when there are bytes to store; for an empty file Reserve(0) may return
  // null, and the copy below is skipped.
  if (buffer == nullptr && !bytes.empty()) return win32::kNotEnoughMemory;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return 0;
}

// The steps of the system's replacement: the current file is read (for an
// edit), the temporary file is written, flushed and renamed over the file,
// and the folder flushed; a failing folder flush puts the old file back. A
// stop leaves the temporary file.
Win32Code MemoryFiles::Replace(const std::string& path, std::size_t limit, ContentEditor* editor,
                               std::string_view content) {
  if (const Win32Code code = Alive(); code != 0) return code;
  const auto current = files_.find(path);
  // This shared copy keeps the old record alive while the map entry is overwritten, so that a
  // failing folder flush can put it back, identity included.
  const std::shared_ptr<Stored> old = current != files_.end() ? current->second : nullptr;
  if (old != nullptr && old->held) return win32::kSharingViolation;
  if (editor != nullptr) {
    if (old != nullptr) {
      if (old->bytes.size() > limit) return win32::kFileTooLarge;
      char* buffer = editor->Reserve(old->bytes.size());
      if (buffer == nullptr && !old->bytes.empty()) return win32::kNotEnoughMemory;
      if (!old->bytes.empty()) std::memcpy(buffer, old->bytes.data(), old->bytes.size());
    }
    bool replace = false;
    // Edit sets content, which was empty until now for an edit. An error or an unchanged file
    // returns before a temporary file exists and before a step is counted.
    if (const Win32Code code = editor->Edit(old != nullptr, content, replace); code != 0) {
      return code;
    }
    if (!replace) return 0;
  }
  const std::string temporary = NewTemporaryName(path);
  auto stored = NewStored();
  // Entered before the write step, so a stop there leaves an empty temporary file; a stop at the
  // file's flush or at the rename leaves a full one.
  files_[temporary] = stored;
  Win32Code code = Step(IoStep::Write);
  if (code != win32::kNotReady) {
    const std::size_t count = code == 0 ? content.size() : content.size() / 2;
    stored->bytes.assign(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(count));
  }
  if (code == 0) code = Step(IoStep::Flush);
  if (code == 0) code = Step(IoStep::Rename);
  if (code == 0) {
    files_[path] = stored;
    files_.erase(temporary);
    // The second flush of a replacement: on fresh files, FailAt(Flush, 1) hits the temporary file
    // and FailAt(Flush, 2) this one. A stop here leaves the new content in place, since the rename
    // has happened.
    code = Step(IoStep::Flush);  // the folder
    if (code != 0 && code != win32::kNotReady) {
      if (old != nullptr) {
        files_[path] = old;
      } else {
        files_.erase(path);
      }
    }
  } else if (code != win32::kNotReady) {
    files_.erase(temporary);
  }
  // Runs only after success, so a failed or stopped replacement leaves earlier leftovers for the
  // next one.
  if (code == 0) RemoveStaleTemporaries(path);
  return code;
}

Win32Code MemoryFiles::ReplaceContent(const std::string& path, std::string_view content) {
  return Replace(path, 0, nullptr, content);
}

// Since IsSymbolicLink is false for each path here, followLink makes no difference.
Win32Code MemoryFiles::EditContent(const std::string& path, std::size_t limit, bool /*followLink*/,
                                   ContentEditor& editor) {
  return Replace(path, limit, &editor, {});
}

Win32Code MemoryFiles::CreateTemporaryBeside(const std::string& target, std::string& temporary,
                                             OpenFile& out) {
  if (const Win32Code code = Alive(); code != 0) return code;
  temporary = NewTemporaryName(target);
  auto stored = NewStored();
  files_[temporary] = stored;
  // Opening the file marks it held, which protects it from RemoveStaleTemporaries until out is
  // destroyed.
  out = std::make_unique<MemoryFile>(*this, stored);
  return 0;
}

Win32Code MemoryFiles::MoveNoReplace(const std::string& from, const std::string& to) {
  // The step is taken before the names are checked, so a move refused for a missing source or a
  // taken target still counts as a rename.
  if (const Win32Code code = Step(IoStep::Rename); code != 0) return code;
  const auto source = files_.find(from);
  if (source == files_.end()) return win32::kFileNotFound;
  if (files_.count(to) != 0) return win32::kAlreadyExists;  // as MoveFileEx
  // Inserting into a std::map leaves iterators valid, so source can still be erased afterwards.
  files_[to] = source->second;
  files_.erase(source);
  const Win32Code code = Step(IoStep::Flush);  // the folder
  // The old name is already gone, so after a failing folder flush the file is under neither name.
  // A stop leaves it under the new one.
  if (code != 0 && code != win32::kNotReady) files_.erase(to);
  return code;
}

// A claim and its tails go when nobody holds the claim; tails whose claim
// is gone go too. A held file stays in any case.
void MemoryFiles::RemoveStaleTemporaries(const std::string& target) {
  if (stopped_) return;
  const std::string folder = Folded(FolderOf(target));
  const std::string name = Folded(NameOf(target));
  for (auto file = files_.begin(); file != files_.end();) {
    const std::string found = NameOf(file->first);
    // Length of the claim part of the name, with 0 for a file to leave alone: one that is held, in
    // another folder or no temporary of target. A length shorter than the whole name means a tail.
    const std::size_t claim = !file->second->held && Folded(FolderOf(file->first)) == folder
                                  ? TemporaryClaimLength(name, Folded(found))
                                  : 0;
    bool stale = claim != 0;
    if (stale && claim != found.size()) {
      const auto owner =
          files_.find(file->first.substr(0, file->first.size() - found.size() + claim));
      // A claim erased earlier in this loop counts like an unheld one, so the result does not
      // depend on which of the two comes first in the map.
      stale = owner == files_.end() || !owner->second->held;
    }
    file = stale ? files_.erase(file) : std::next(file);
  }
}

Win32Code MemoryFiles::CreateNewFile(const std::string& path, OpenFile& out) {
  if (const Win32Code code = Alive(); code != 0) return code;
  if (files_.count(path) != 0) return win32::kFileExists;
  auto stored = NewStored();
  files_[path] = stored;
  out = std::make_unique<MemoryFile>(*this, stored);
  return 0;
}

// The steps of the system's copy: the temporary file is written, flushed
// and renamed over target, and the folder flushed. A stop leaves the
// temporary file.
Win32Code MemoryFiles::CopyReplacing(const std::string& source, const std::string& target,
                                     CopySide& failedAt) {
  failedAt = CopySide::Source;
  if (const Win32Code code = Alive(); code != 0) return code;
  const auto found = files_.find(source);
  if (found == files_.end()) return win32::kFileNotFound;
  // Set once the source is found, so later failures, and success too, leave Target in failedAt.
  failedAt = CopySide::Target;
  const std::string temporary = NewTemporaryName(target);
  auto stored = NewStored();
  files_[temporary] = stored;
  Win32Code code = Step(IoStep::Write);
  if (code != win32::kNotReady) {
    const Bytes& bytes = found->second->bytes;
    stored->bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                           code == 0 ? bytes.size() : bytes.size() / 2));
  }
  if (code == 0) code = Step(IoStep::Flush);
  if (code == 0) code = Step(IoStep::Rename);
  if (code == 0) {
    files_[target] = stored;
    files_.erase(temporary);
    // Unlike Replace, a failure here does not bring the old target back: the complete copy stays
    // under the name and the code is returned.
    return Step(IoStep::Flush);  // the folder
  }
  if (code != win32::kNotReady) files_.erase(temporary);
  return code;
}

Win32Code MemoryFiles::RemoveFile(const std::string& path) {
  if (const Win32Code code = Alive(); code != 0) return code;
  // Removes a held file's name as well. The object that has it open keeps working on the record,
  // and StillNames answers false for it.
  return files_.erase(path) != 0 ? 0 : win32::kFileNotFound;
}

}  // namespace vmzim::platform
