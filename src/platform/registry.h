// The Windows registry's class keys, as self-registration writes and deletes
// them: narrow key names and string values in the ANSI code page.
// Every call answers with a Win32 error code, 0 on success. There is no
// registry on POSIX: every call there gives ERROR_CALL_NOT_IMPLEMENTED.
#pragma once
#include <cstdint>
#include <string>

#include "platform/unique_resource.h"

namespace vmzim::platform {

// Where class keys live: HKEY_CLASSES_ROOT, which an administrator's
// registration writes for the whole machine, or the calling user's own
// HKEY_CURRENT_USER\Software\Classes, which COM consults before the
// machine's and which needs no administrator.
enum class ClassesRoot { Machine, User };

// An open key as the system names it (an HKEY; only the .cpp knows).
struct RegistryKeyPolicy {
  using Handle = std::uintptr_t;
  static void Close(std::uintptr_t key) noexcept;
};

// Owns one open registry key and closes it once.
class RegistryKey {
 public:
  RegistryKey() noexcept = default;  // closed

  // Creates (or opens) name under the classes root for writing.
  static std::uint32_t CreateClassesKey(ClassesRoot root, const std::string& name,
                                        RegistryKey& key) noexcept;
  // Opens name under the classes root for reading and writing.
  static std::uint32_t OpenClassesKey(ClassesRoot root, const std::string& name,
                                      RegistryKey& key) noexcept;

  // Creates (or opens) a subkey of this key for writing.
  std::uint32_t CreateSubkey(const std::string& name, RegistryKey& subkey) const noexcept;
  // Sets a string value; an empty name is the key's default value.
  std::uint32_t SetString(const std::string& valueName, const std::string& value) const noexcept;
  // The name of the subkey at index (0, 1, ...); ERROR_NO_MORE_ITEMS past
  // the last one.
  std::uint32_t SubkeyAt(std::uint32_t index, std::string& name) const noexcept;

  // Deletes the subkey name with everything below it: opens it (stopping
  // with that error when it cannot), deletes the tree of its first subkey
  // as long as it has one (stopping at the first failure), then closes it
  // and deletes it from this key.
  std::uint32_t DeleteTree(const std::string& name) const noexcept;
  // The same for a key directly under the classes root.
  static std::uint32_t DeleteClassesTree(ClassesRoot root, const std::string& name) noexcept;

  void Close() noexcept { native_.Reset(); }
  bool IsOpen() const noexcept { return !native_.IsNull(); }

 private:
  UniqueResource<RegistryKeyPolicy> native_;
};

// Whether the system's per-user type-library registration
// (RegisterTypeLibForUser) writes under HKEY_CURRENT_USER. Windows' does;
// Wine's registers for the whole machine, so there the keys are written by
// hand. False on POSIX.
bool SystemRegistersTypeLibrariesPerUser() noexcept;

}  // namespace vmzim::platform
