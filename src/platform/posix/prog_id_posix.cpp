/*
 * Keeps a process-wide table from class ids to program ids, in memory only. Registration and
 * lookup hold the same mutex for their whole scan, and lookup copies the text out before releasing
 * it.
 */
#include "platform/prog_id.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vmzim::platform {

namespace {

struct ClassProgId {
  CLSID classId;
  std::u16string progId;
};

std::mutex& TableLock() {
  // A function-local static is built on first use, so registration works even during static
  // initialization elsewhere.
  static std::mutex lock;
  return lock;
}

std::vector<ClassProgId>& Table() {
  static std::vector<ClassProgId> table;
  return table;
}

}  // namespace

bool ProgIdFromClassId(REFCLSID classId, std::u16string& progId) noexcept {
  std::lock_guard<std::mutex> guard(TableLock());
  for (const ClassProgId& entry : Table()) {
    if (entry.classId != classId) continue;
    // Copying the string may allocate, and an exception must not leave a noexcept function.
    try {
      progId = entry.progId;
      return true;
    } catch (...) {
      return false;
    }
  }
  return false;
}

Win32Code RegisterClassProgId(REFCLSID classId, std::u16string progId) noexcept {
  std::lock_guard<std::mutex> guard(TableLock());
  for (ClassProgId& entry : Table()) {
    if (entry.classId == classId) {
      // Registering a class again replaces its text, so a class has one entry at most.
      entry.progId = std::move(progId);
      return win32::kSuccess;
    }
  }
  try {
    Table().push_back({classId, std::move(progId)});
    return win32::kSuccess;
  } catch (...) {
    return win32::kOutOfMemory;
  }
}

}  // namespace vmzim::platform
