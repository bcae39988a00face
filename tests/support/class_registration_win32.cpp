/*
 * Registers a class id by writing its ProgID key to the registry, per user first and then
 * machine-wide. A key counts only if the component's own lookup then reads the same ProgID back.
 * The constructor remembers the root and path of that key for the destructor, which deletes the
 * tree; an empty path means there is nothing to delete.
 */
#include "support/class_registration.h"

#include <windows.h>
#include <objbase.h>

#include "com_runtime/prog_id.h"

using namespace vmzim;
using namespace vmzim::platform;

namespace test {

namespace {

const wchar_t* Wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

bool WriteProgId(HKEY root, const std::u16string& classKey, const std::u16string& progId) {
  HKEY key = nullptr;
  const std::u16string progIdKey = classKey + u"\\ProgID";
  if (RegCreateKeyExW(root, Wide(progIdKey), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The size is in bytes and includes the terminating zero, as REG_SZ expects.
  const LSTATUS status =
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId.c_str()),
                     static_cast<DWORD>((progId.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool SystemFinds(REFCLSID classId, const std::u16string& progId) {
  std::u16string found;
  return com_runtime::ProgIdFromClassId(classId, found) && found == progId;
}

}  // namespace

ScopedClassRegistration::ScopedClassRegistration(REFCLSID classId, const std::u16string& progId) {
  wchar_t text[40] = {};
  if (StringFromGUID2(classId, text, 40) == 0) return;
  const std::u16string classKey =
      u"Software\\Classes\\CLSID\\" + std::u16string(reinterpret_cast<const char16_t*>(text));
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (!WriteProgId(root, classKey, progId)) continue;
    root_ = root;
    keyPath_ = classKey;
    if (SystemFinds(classId, progId)) return;
    // The lookup does not see this key, so it goes before the next root is tried, and the cleared
    // path keeps the destructor away from it.
    RegDeleteTreeW(root, Wide(classKey));
    keyPath_.clear();
  }
}

ScopedClassRegistration::~ScopedClassRegistration() {
  if (!keyPath_.empty()) RegDeleteTreeW(static_cast<HKEY>(root_), Wide(keyPath_));
}

}  // namespace test
