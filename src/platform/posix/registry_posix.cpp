/*
 * Stands in for the registry on a platform that has none. Creating, opening, writing, listing and
 * deleting all return the same nonzero code at once, without looking at their arguments. Output
 * keys and names are therefore left as the caller passed them, and Close has nothing to release.
 */
#include "platform/registry.h"

namespace vmzim::platform {
namespace {

constexpr std::uint32_t kNoRegistry = 120;  // ERROR_CALL_NOT_IMPLEMENTED

}  // namespace

// Nothing is ever opened.
void RegistryKeyPolicy::Close(std::uintptr_t) noexcept {}

std::uint32_t RegistryKey::CreateClassesKey(ClassesRoot, const std::string&,
                                            RegistryKey&) noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::OpenClassesKey(ClassesRoot, const std::string&, RegistryKey&) noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::CreateSubkey(const std::string&, RegistryKey&) const noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::SetString(const std::string&, const std::string&) const noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::SubkeyAt(std::uint32_t, std::string&) const noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::DeleteTree(const std::string&) const noexcept { return kNoRegistry; }

std::uint32_t RegistryKey::DeleteClassesTree(ClassesRoot, const std::string&) noexcept {
  return kNoRegistry;
}

// With no registry there is no per-user registration either, so the answer is constant.
bool SystemRegistersTypeLibrariesPerUser() noexcept { return false; }

}  // namespace vmzim::platform
