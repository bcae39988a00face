// The parameter names of GetParameter and PutParameter, with the width that
// the native layout gives the contact's text fields.
#pragma once
#include <cstddef>
#include <string_view>

namespace vmzim::facts {

struct ParameterFact {
  std::u16string_view name;
  bool contactValue;        // a value of the key file's current contact
  std::size_t nativeWidth;  // characters a native key file keeps (0: not stored as text)
};

// Every parameter, the contact's values first (Status is one byte in the
// native layout, not text); names count case.
inline constexpr ParameterFact kParameters[] = {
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
};

// The entry of a name (case counting), or null.
constexpr const ParameterFact* FindParameterFact(std::u16string_view name) noexcept {
  for (const ParameterFact& fact : kParameters) {
    if (fact.name == name) return &fact;
  }
  return nullptr;
}

// The native width of a contact text field by its parameter name; 0 for a
// name that is none.
constexpr std::size_t NativeFieldWidth(std::u16string_view name) noexcept {
  for (const ParameterFact& fact : kParameters) {
    if (fact.name == name) return fact.nativeWidth;
  }
  return 0;
}

}  // namespace vmzim::facts
