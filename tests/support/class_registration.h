// Makes a class known under a ProgID for the duration of a test, as
// registration does for an installed component. On POSIX that is the
// module's in-process table (which has no removal: a registration stays for
// the life of the process). On Windows it is a class key with the ProgID,
// written per user (HKCU\Software\Classes), or machine-wide where the
// system's lookup does not read the per-user classes (Wine 8), and removed
// again; tests use a class id of their own there, so that they never touch
// the keys that registering the component writes.
#pragma once
#include <string>

#include "com_runtime/com_types.h"

namespace test {

class ScopedClassRegistration {
 public:
  ScopedClassRegistration(REFCLSID classId, const std::u16string& progId);
  ScopedClassRegistration(const ScopedClassRegistration&) = delete;
  ScopedClassRegistration& operator=(const ScopedClassRegistration&) = delete;
  ~ScopedClassRegistration();

 private:
  void* root_ = nullptr;    // the registry root the key was written under
  std::u16string keyPath_;  // empty where nothing must be removed
};

}  // namespace test
