/*
 * Keeps a process-wide table of class ids and ProgIDs, filled by RegisterClassProgId and searched
 * from the front by ProgIdFromClassId. Both hold one mutex for the whole search and copy, so no
 * lookup sees a half-changed entry.
 */
#include "com_runtime/prog_id.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vmzim::com_runtime {

namespace {

struct ClassProgId {
  CLSID classId;
  std::u16string progId;
};

// Built on first use, so registration also works during static initialization.
std::mutex& TableLock() {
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
    try {
      progId = entry.progId;
      return true;
    } catch (...) {
      return false;
    }
  }
  return false;
}

platform::Win32Code RegisterClassProgId(REFCLSID classId, std::u16string progId) noexcept {
  std::lock_guard<std::mutex> guard(TableLock());
  for (ClassProgId& entry : Table()) {
    // Registering a class again replaces its ProgID, which keeps one entry per class id.
    if (entry.classId == classId) {
      entry.progId = std::move(progId);
      return platform::win32::kSuccess;
    }
  }
  try {
    Table().push_back({classId, std::move(progId)});
    return platform::win32::kSuccess;
  } catch (...) {
    return platform::win32::kOutOfMemory;
  }
}

}  // namespace vmzim::com_runtime
