/*
 * Looks parameter names up in the shared fact table and turns a value read from the medium into
 * display text.
 */
#include "parameter_names.h"

#include <cstdlib>

#include "text_codec.h"

namespace rdhtool {

std::span<const ParameterName> AllParameters() noexcept { return vmzim::facts::kParameters; }

const ParameterName* FindParameter(std::u16string_view name) noexcept {
  return vmzim::facts::FindParameterFact(name);
}

const ParameterName* FindParameterIgnoringCase(std::u16string_view name) noexcept {
  for (const ParameterName& parameter : AllParameters()) {
    if (EqualIgnoringAsciiCase(parameter.name, name)) return &parameter;
  }
  return nullptr;
}

std::string ShownParameter(MediumClient& medium, std::u16string_view name) {
  std::string value = Utf16ToUtf8(medium.GetParameter(name));
  // A read index of 0 is shown as 1. An empty answer stays empty, because strtol would make it 0.
  if (name == u"ContactIndex" && !value.empty())
    value = std::to_string(std::strtol(value.c_str(), nullptr, 10) + 1);
  return value;
}

}  // namespace rdhtool
