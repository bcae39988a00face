#include "platform/registry.h"

#include <utility>

namespace platform {
namespace {

constexpr std::uint32_t kNoRegistry = 120;  // ERROR_CALL_NOT_IMPLEMENTED

}  // namespace

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : native_(std::exchange(other.native_, 0)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) native_ = std::exchange(other.native_, 0);
  return *this;
}

std::uint32_t RegistryKey::CreateClassesKey(const std::string&, RegistryKey&) noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::OpenClassesKey(const std::string&, RegistryKey&) noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::CreateSubkey(const std::string&, RegistryKey&) const noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::SetString(const std::string&, const std::string&) const noexcept {
  return kNoRegistry;
}

std::uint32_t RegistryKey::DeleteTree(const std::string&) const noexcept { return kNoRegistry; }

std::uint32_t RegistryKey::DeleteClassesTree(const std::string&) noexcept { return kNoRegistry; }

void RegistryKey::Close() noexcept { native_ = 0; }

}  // namespace platform
