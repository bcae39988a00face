#include "parameter_names.h"

#include <array>
#include <cstdlib>

#include "text_codec.h"

namespace rdhtool {
namespace {

// The widths are the native layout's field widths; Status is one byte there.
constexpr std::array<ParameterName, 18> kParameters = {{
    {u"Status", true, 0},
    {u"CountryCode", true, 3},
    {u"BankCode", true, 30},
    {u"UserID", true, 30},
    {u"CustomerID", true, 30},
    {u"BankUserID", true, 30},
    {u"CommunicationsService", true, 2},
    {u"CommunicationsAddress", true, 512},
    {u"CommunicationsAddressSuffix", true, 512},
    {u"SecurityProcedureCode", false, 0},
    {u"SecurityProcedureVersion", false, 0},
    {u"CustomerSystemStatus", false, 0},
    {u"CanChangePassphrase", false, 0},
    {u"SignatureMode", false, 0},
    {u"UserName", false, 0},
    {u"ContactIndex", false, 0},
    {u"ContactCapacity", false, 0},
    {u"SecurityMediaID", false, 0},
}};

}  // namespace

std::span<const ParameterName> AllParameters() noexcept { return kParameters; }

const ParameterName* FindParameter(std::u16string_view name) noexcept {
  for (const ParameterName& parameter : kParameters) {
    if (parameter.name == name) return &parameter;
  }
  return nullptr;
}

const ParameterName* FindParameterIgnoringCase(std::u16string_view name) noexcept {
  for (const ParameterName& parameter : kParameters) {
    if (EqualIgnoringAsciiCase(parameter.name, name)) return &parameter;
  }
  return nullptr;
}

std::string ShownParameter(MediumClient& medium, std::u16string_view name) {
  std::string value = Utf16ToUtf8(medium.GetParameter(name));
  if (name == u"ContactIndex" && !value.empty())
    value = std::to_string(std::strtol(value.c_str(), nullptr, 10) + 1);
  return value;
}

}  // namespace rdhtool
