// Parameter: the named values of the medium and of its key file's current
// contact. Names are compared exactly, up to their first zero unit; a name
// that is not listed reads as null and writes nothing.
#include <optional>
#include <string_view>

#include "keyfile/decimal_text.h"
#include "medium/security_medium.h"
#include "support/errors.h"

namespace vmzim::medium {

namespace {

enum class ParameterName {
  SecurityProcedureCode,
  SecurityProcedureVersion,
  CustomerSystemStatus,
  CanChangePassphrase,
  Status,
  ContactField,  // one of the eight text fields, see field
  SignatureMode,
  UserName,
  ContactIndex,
  ContactCapacity,
  SecurityMediaID,
  StandardMediaID,
};

struct ParameterEntry {
  std::u16string_view name;
  ParameterName parameter;
  keyfile::ContactField field =
      keyfile::ContactField::CountryCode;          // for ParameterName::ContactField
  std::string_view constant = {};                  // the answer of a constant
};

constexpr ParameterEntry kParameters[] = {
    {u"SecurityProcedureCode", ParameterName::SecurityProcedureCode, {}, "RDH"},
    {u"SecurityProcedureVersion", ParameterName::SecurityProcedureVersion, {}, "1"},
    {u"CustomerSystemStatus", ParameterName::CustomerSystemStatus, {}, "1"},
    {u"CanChangePassphrase", ParameterName::CanChangePassphrase, {}, "1"},
    {u"Status", ParameterName::Status},
    {u"CountryCode", ParameterName::ContactField, keyfile::ContactField::CountryCode},
    {u"BankCode", ParameterName::ContactField, keyfile::ContactField::BankCode},
    {u"UserID", ParameterName::ContactField, keyfile::ContactField::UserID},
    {u"CustomerID", ParameterName::ContactField, keyfile::ContactField::CustomerID},
    {u"BankUserID", ParameterName::ContactField, keyfile::ContactField::BankUserID},
    {u"CommunicationsService", ParameterName::ContactField,
     keyfile::ContactField::CommunicationsService},
    {u"CommunicationsAddress", ParameterName::ContactField,
     keyfile::ContactField::CommunicationsAddress},
    {u"CommunicationsAddressSuffix", ParameterName::ContactField,
     keyfile::ContactField::CommunicationsAddressSuffix},
    {u"SignatureMode", ParameterName::SignatureMode},
    {u"UserName", ParameterName::UserName},
    {u"ContactIndex", ParameterName::ContactIndex},
    {u"ContactCapacity", ParameterName::ContactCapacity},
    {u"SecurityMediaID", ParameterName::SecurityMediaID},
    {u"StandardMediaID", ParameterName::StandardMediaID},
};

const ParameterEntry* FindParameter(std::u16string_view name) noexcept {
  for (const ParameterEntry& entry : kParameters) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// A value read as the empty string reaches the host as null, whether it
// was just written or comes from the file.
support::WideString NullWhenEmpty(support::WideString value) {
  if (value.IsEmpty()) return support::WideString();
  return value;
}

std::int32_t LeadingNumber(const support::WideString& value) {
  support::WideString digits(value);
  return digits.ParseLeadingNumber(false);
}

}  // namespace

support::WideString SecurityMedium::GetParameter(const support::WideString& name) {
  const ParameterEntry* entry = FindParameter(name.CompareView());
  if (entry == nullptr) return support::WideString();
  switch (entry->parameter) {
    case ParameterName::SecurityProcedureCode:
    case ParameterName::SecurityProcedureVersion:
    case ParameterName::CustomerSystemStatus:
    case ParameterName::CanChangePassphrase:
      return support::WidenLatin1(entry->constant);
    case ParameterName::Status:
      return keyfile::DecimalText(OpenKeyFile().GetStatus());
    case ParameterName::ContactField:
      return NullWhenEmpty(OpenKeyFile().GetField(entry->field));
    case ParameterName::SignatureMode:
      return NullWhenEmpty(signatureMode_);
    case ParameterName::UserName:
      return NullWhenEmpty(userName_);
    case ParameterName::ContactIndex:
      return keyfile::DecimalText(OpenKeyFile().CurrentContactIndex());
    case ParameterName::ContactCapacity:
      return keyfile::DecimalText(OpenKeyFile().ContactCount());
    case ParameterName::SecurityMediaID:
      return NullWhenEmpty(securityMediaId_);
    case ParameterName::StandardMediaID:
      return support::WideString();
  }
  return support::WideString();
}

// Contact values go to the file at once where its layout can store them.
// "ContactIndex" counts from 1 here (reading it counts from 0) and only
// selects: a number outside 1 to ContactCapacity fails with E_INVALIDARG.
void SecurityMedium::PutParameter(const support::WideString& name,
                                  const support::WideString& value) {
  const ParameterEntry* entry = FindParameter(name.CompareView());
  if (entry == nullptr) return;
  switch (entry->parameter) {
    case ParameterName::SecurityProcedureCode:
    case ParameterName::SecurityProcedureVersion:
    case ParameterName::CustomerSystemStatus:
    case ParameterName::CanChangePassphrase:
    case ParameterName::ContactCapacity:
      return;
    case ParameterName::Status:
      OpenKeyFile().PutStatus(LeadingNumber(value), true);
      return;
    case ParameterName::ContactField:
      OpenKeyFile().PutField(entry->field, value, true);
      return;
    case ParameterName::SignatureMode:
      signatureMode_ = value;
      return;
    case ParameterName::UserName:
      userName_ = value;
      return;
    case ParameterName::ContactIndex:
      OpenKeyFile().SelectContact(LeadingNumber(value));
      return;
    case ParameterName::SecurityMediaID:
      SaveAsNativeKeyFile(value);
      return;
    case ParameterName::StandardMediaID:
      SaveAsStandardKeyFile(value);
      return;
  }
}

}  // namespace vmzim::medium
