// Makes the component's class known under its ProgID for the duration of a
// test, as registration does for an installed component: on Windows a
// per-user class key (HKCU\Software\Classes\CLSID\{...}\ProgID) that is
// removed again, on POSIX the module's in-process table.
#pragma once
#include <string>

#include "platform/com_types.h"

namespace test {

class ScopedClassRegistration {
 public:
  ScopedClassRegistration(REFCLSID classId, const std::u16string& progId);
  ScopedClassRegistration(const ScopedClassRegistration&) = delete;
  ScopedClassRegistration& operator=(const ScopedClassRegistration&) = delete;
  ~ScopedClassRegistration();

 private:
  std::u16string keyPath_;  // empty where nothing must be removed
};

}  // namespace test
