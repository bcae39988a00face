#include "platform/prog_id.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct ClassProgId {
  CLSID classId;
  std::u16string progId;
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::vector<ClassProgId>& Table() {
  static std::vector<ClassProgId> table;
  return table;
}

}  // namespace

bool ProgIdFromClassId(REFCLSID classId, std::u16string& progId) {
  std::lock_guard<std::mutex> guard(TableLock());
  for (const ClassProgId& entry : Table()) {
    if (entry.classId == classId) {
      progId = entry.progId;
      return true;
    }
  }
  return false;
}

void RegisterClassProgId(REFCLSID classId, std::u16string progId) {
  std::lock_guard<std::mutex> guard(TableLock());
  for (ClassProgId& entry : Table()) {
    if (entry.classId == classId) {
      entry.progId = std::move(progId);
      return;
    }
  }
  Table().push_back({classId, std::move(progId)});
}

}  // namespace platform
