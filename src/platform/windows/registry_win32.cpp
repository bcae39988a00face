/*
 * Wraps the registry calls that COM registration needs: creating, opening, listing and deleting
 * keys under the classes root, and setting string values. The public methods turn a ClassesRoot
 * and a name into a real root and path, then pass them to the helpers at the top. Results are
 * Win32 codes with 0 for success, and exceptions from building strings become ERROR_OUTOFMEMORY.
 */
#include "platform/registry.h"

#include <windows.h>

namespace vmzim::platform {
namespace {

HKEY AsKey(std::uintptr_t native) noexcept { return reinterpret_cast<HKEY>(native); }

// The root key and the path below it of a key under the classes root.
struct ClassesPath {
  HKEY root;
  std::string name;
};

ClassesPath Under(ClassesRoot root, const std::string& name) {
  // Per-user classes live below HKEY_CURRENT_USER, so the name "X" becomes "Software\Classes\X";
  // otherwise it is used unchanged below HKEY_CLASSES_ROOT.
  if (root == ClassesRoot::User) return {HKEY_CURRENT_USER, "Software\\Classes\\" + name};
  return {HKEY_CLASSES_ROOT, name};
}

// native: the closed slot of the key's owner.
std::uint32_t Create(HKEY parent, const std::string& name, std::uintptr_t& native) noexcept {
  HKEY created = nullptr;
  const LONG code = RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE, nullptr, &created, nullptr);
  if (code != ERROR_SUCCESS) return static_cast<std::uint32_t>(code);
  // Written only on success, so after a failure the owner's slot stays closed.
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

// Deletes depth first, because RegDeleteKeyA refuses a key that still has subkeys. For A with
// children B and C, the order is B, C, A.
std::uint32_t DeleteTreeBelow(HKEY parent, const std::string& name) noexcept {
  HKEY key = nullptr;
  LONG code = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (code != ERROR_SUCCESS) return static_cast<std::uint32_t>(code);
  for (;;) {
    char subkey[kSubkeyNameLength] = {};
    // In and out: the call takes the buffer size and returns the name's length without its
    // terminator, so it has to be set again on each pass.
    DWORD length = kSubkeyNameLength;
    // The index stays 0 because each pass deletes the subkey it found and the next one moves into
    // its place; a rising index would skip subkeys.
    if (RegEnumKeyExA(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;  // no subkey left
    }
    const std::uint32_t failed = DeleteTreeBelow(key, std::string(subkey, length));
    if (failed != 0) {
      RegCloseKey(key);
      // Stopping here also avoids an endless loop, since the undeletable subkey would be found at
      // index 0 again. Siblings deleted before it stay deleted.
      return failed;
    }
  }
  // Closed before deletion, as Windows removes a deleted key only when its last handle is closed.
  RegCloseKey(key);
  return static_cast<std::uint32_t>(RegDeleteKeyA(parent, name.c_str()));
}

}  // namespace

void RegistryKeyPolicy::Close(std::uintptr_t key) noexcept { RegCloseKey(AsKey(key)); }

std::uint32_t RegistryKey::CreateClassesKey(ClassesRoot root, const std::string& name,
                                            RegistryKey& key) noexcept try {
  const ClassesPath path = Under(root, name);
  return Create(path.root, path.name, *key.native_.Put());
} catch (...) {
  return ERROR_OUTOFMEMORY;
}

std::uint32_t RegistryKey::OpenClassesKey(ClassesRoot root, const std::string& name,
                                          RegistryKey& key) noexcept try {
  const ClassesPath path = Under(root, name);
  return Open(path.root, path.name, *key.native_.Put());
} catch (...) {
  return ERROR_OUTOFMEMORY;
}

std::uint32_t RegistryKey::CreateSubkey(const std::string& name,
                                        RegistryKey& subkey) const noexcept {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  return Create(AsKey(native_.Get()), name, *subkey.native_.Put());
}

std::uint32_t RegistryKey::SetString(const std::string& valueName,
                                     const std::string& value) const noexcept {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  // An empty name selects the key's default value. REG_SZ data includes its terminator, so "abc"
  // is stored as 4 bytes.
  return static_cast<std::uint32_t>(RegSetValueExA(
      AsKey(native_.Get()), valueName.empty() ? nullptr : valueName.c_str(), 0, REG_SZ,
      reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1)));
}

// Callers step index up from 0 until a nonzero code, which is ERROR_NO_MORE_ITEMS past the last
// subkey. name changes only on success.
std::uint32_t RegistryKey::SubkeyAt(std::uint32_t index, std::string& name) const noexcept try {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  char subkey[kSubkeyNameLength] = {};
  DWORD length = kSubkeyNameLength;
  const LONG code = RegEnumKeyExA(AsKey(native_.Get()), index, subkey, &length, nullptr, nullptr,
                                  nullptr, nullptr);
  if (code != ERROR_SUCCESS) return static_cast<std::uint32_t>(code);
  name.assign(subkey, length);
  return 0;
} catch (...) {
  return ERROR_OUTOFMEMORY;
}

std::uint32_t RegistryKey::DeleteTree(const std::string& name) const noexcept {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  return DeleteTreeBelow(AsKey(native_.Get()), name);
}

std::uint32_t RegistryKey::DeleteClassesTree(ClassesRoot root, const std::string& name) noexcept
    try {
  const ClassesPath path = Under(root, name);
  return DeleteTreeBelow(path.root, path.name);
} catch (...) {
  return ERROR_OUTOFMEMORY;
}

// Wine's ntdll exports its version; Windows' does not.
bool SystemRegistersTypeLibrariesPerUser() noexcept {
  // GetModuleHandleA adds no reference to the module, so there is nothing to free.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

}  // namespace vmzim::platform
