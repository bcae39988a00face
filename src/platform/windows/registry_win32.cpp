#include "platform/registry.h"

#include <windows.h>

#include <utility>

namespace platform {
namespace {

HKEY AsKey(std::uintptr_t native) noexcept { return reinterpret_cast<HKEY>(native); }

std::uint32_t Create(HKEY parent, const std::string& name, RegistryKey& key,
                     std::uintptr_t& native) noexcept {
  key.Close();
  HKEY created = nullptr;
  const LONG code = RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE, nullptr, &created, nullptr);
  if (code != ERROR_SUCCESS) return static_cast<std::uint32_t>(code);
  native = reinterpret_cast<std::uintptr_t>(created);
  return 0;
}

std::uint32_t Open(HKEY parent, const std::string& name, std::uintptr_t& native) noexcept {
  HKEY opened = nullptr;
  const LONG code = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &opened);
  if (code != ERROR_SUCCESS) return static_cast<std::uint32_t>(code);
  native = reinterpret_cast<std::uintptr_t>(opened);
  return 0;
}

// The enumeration buffer of a subkey name, as registration has always used.
constexpr DWORD kSubkeyNameLength = 256;

std::uint32_t DeleteTreeBelow(HKEY parent, const std::string& name) noexcept {
  HKEY key = nullptr;
  LONG code = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (code != ERROR_SUCCESS) return static_cast<std::uint32_t>(code);
  for (;;) {
    char subkey[kSubkeyNameLength] = {};
    DWORD length = kSubkeyNameLength;
    if (RegEnumKeyExA(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;  // no subkey left
    }
    const std::uint32_t failed = DeleteTreeBelow(key, std::string(subkey, length));
    if (failed != 0) {
      RegCloseKey(key);
      return failed;
    }
  }
  RegCloseKey(key);
  return static_cast<std::uint32_t>(RegDeleteKeyA(parent, name.c_str()));
}

}  // namespace

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : native_(std::exchange(other.native_, 0)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = std::exchange(other.native_, 0);
  }
  return *this;
}

std::uint32_t RegistryKey::CreateClassesKey(const std::string& name, RegistryKey& key) noexcept {
  return Create(HKEY_CLASSES_ROOT, name, key, key.native_);
}

std::uint32_t RegistryKey::OpenClassesKey(const std::string& name, RegistryKey& key) noexcept {
  key.Close();
  return Open(HKEY_CLASSES_ROOT, name, key.native_);
}

std::uint32_t RegistryKey::CreateSubkey(const std::string& name,
                                        RegistryKey& subkey) const noexcept {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  return Create(AsKey(native_), name, subkey, subkey.native_);
}

std::uint32_t RegistryKey::SetString(const std::string& valueName,
                                     const std::string& value) const noexcept {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  return static_cast<std::uint32_t>(RegSetValueExA(
      AsKey(native_), valueName.empty() ? nullptr : valueName.c_str(), 0, REG_SZ,
      reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1)));
}

std::uint32_t RegistryKey::DeleteTree(const std::string& name) const noexcept {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  return DeleteTreeBelow(AsKey(native_), name);
}

std::uint32_t RegistryKey::DeleteClassesTree(const std::string& name) noexcept {
  return DeleteTreeBelow(HKEY_CLASSES_ROOT, name);
}

void RegistryKey::Close() noexcept {
  if (native_ != 0) RegCloseKey(AsKey(std::exchange(native_, 0)));
}

}  // namespace platform
