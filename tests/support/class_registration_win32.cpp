#include "support/class_registration.h"

#include <windows.h>
#include <objbase.h>

namespace test {

namespace {

const wchar_t* Wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

ScopedClassRegistration::ScopedClassRegistration(REFCLSID classId, const std::u16string& progId) {
  wchar_t text[40] = {};
  if (StringFromGUID2(classId, text, 40) == 0) return;
  const std::u16string classKey =
      u"Software\\Classes\\CLSID\\" + std::u16string(reinterpret_cast<const char16_t*>(text));
  const std::u16string progIdKey = classKey + u"\\ProgID";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(progIdKey), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId.c_str()),
                 static_cast<DWORD>((progId.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  keyPath_ = classKey;
}

ScopedClassRegistration::~ScopedClassRegistration() {
  if (!keyPath_.empty()) RegDeleteTreeW(HKEY_CURRENT_USER, Wide(keyPath_));
}

}  // namespace test
