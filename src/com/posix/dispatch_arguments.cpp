/*
 * Turns the DISPPARAMS of a late-bound call into typed arguments in two steps. PlaceArguments
 * records for each parameter an index into rgvarg, and ConvertArguments follows those indices,
 * reading each variant into a Scalar and converting that to a LONG or a BSTR. Placement must
 * succeed first, because conversion uses the recorded indices unchecked. Strings are borrowed from
 * the variants or from storage the caller supplies, so both must outlive the use of the arguments.
 */
#include "com/posix/dispatch_arguments.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "com/method_guard.h"

namespace vmzim::com {

namespace {

// The value an argument holds, before conversion.
struct Scalar {
  // Tells which of the values below is meaningful; the others keep their zero.
  enum class Kind { Empty, Signed, Unsigned, Text } kind = Kind::Empty;
  std::int64_t signedValue = 0;
  // Kept apart from the signed value so that a VT_UI8 above the signed 64-bit range does not turn
  // negative and slip past the range check.
  std::uint64_t unsignedValue = 0;
  // Borrowed from the variant, never freed here, and possibly null.
  BSTR text = nullptr;
};

Scalar Signed(std::int64_t v) { return {Scalar::Kind::Signed, v, 0, nullptr}; }
Scalar Unsigned(std::uint64_t v) { return {Scalar::Kind::Unsigned, 0, v, nullptr}; }

// Reads the value of an argument; false for a type without a conversion
// here or a null reference.
bool ReadScalar(const VARIANT& argument, Scalar& out) {
  const VARIANT* v = &argument;
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    v = v->pvarVal;
    // One level of indirection is followed; a reference to another variant reference is refused,
    // so a variant pointing at itself cannot cause a loop.
    if (v == nullptr || v->vt == (VT_BYREF | VT_VARIANT)) return false;
  }
  const bool byRef = (v->vt & VT_BYREF) != 0;
  // The pointer members share one place in the variant's union, so this one test covers each *v->
  // read below.
  if (byRef && v->byref == nullptr) return false;
  // Only the reference bit is masked off. VT_ARRAY | VT_I4 keeps its array bit, matches no case
  // and is refused.
  switch (v->vt & static_cast<VARTYPE>(~VT_BYREF)) {
    case VT_EMPTY:
      if (byRef) return false;
      out = Scalar{};
      return true;
    case VT_I1:
      // Whether plain char is signed depends on the platform; the cast makes the byte 0xFF read as
      // -1 everywhere.
      out = Signed(static_cast<signed char>(byRef ? *v->pcVal : v->cVal));
      return true;
    case VT_I2:
      out = Signed(byRef ? *v->piVal : v->iVal);
      return true;
    case VT_BOOL:
      out = Signed(byRef ? *v->pboolVal : v->boolVal);
      return true;
    case VT_I4:
      out = Signed(byRef ? *v->plVal : v->lVal);
      return true;
    case VT_INT:
      out = Signed(byRef ? *v->pintVal : v->intVal);
      return true;
    case VT_I8:
      out = Signed(byRef ? *v->pllVal : v->llVal);
      return true;
    case VT_UI1:
      out = Unsigned(byRef ? *v->pbVal : v->bVal);
      return true;
    case VT_UI2:
      out = Unsigned(byRef ? *v->puiVal : v->uiVal);
      return true;
    case VT_UI4:
      out = Unsigned(byRef ? *v->pulVal : v->ulVal);
      return true;
    case VT_UINT:
      out = Unsigned(byRef ? *v->puintVal : v->uintVal);
      return true;
    case VT_UI8:
      out = Unsigned(byRef ? *v->pullVal : v->ullVal);
      return true;
    case VT_BSTR:
      out = Scalar{Scalar::Kind::Text, 0, 0, byRef ? *v->pbstrVal : v->bstrVal};
      return true;
    default:
      return false;
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Decimal text: blanks, an optional sign, at least one digit, blanks.
HRESULT ParseDecimal(std::u16string_view text, LONG& value) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  const std::size_t firstDigit = i;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - u'0');
    // Capping at 2^31, the largest magnitude a LONG can have, keeps the 64-bit sum from wrapping
    // however many digits follow. The loop still consumes those digits so that the text after them
    // is checked.
    if (magnitude > 0x80000000u) {
      overflow = true;
      magnitude = 0x80000000u;
    }
    ++i;
  }
  // The form is checked before the range, so a long number followed by a letter is a type
  // mismatch, not an overflow. Empty or blank text ends here as well.
  if (i == firstDigit) return DISP_E_TYPEMISMATCH;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return DISP_E_TYPEMISMATCH;
  // The negative range reaches one further: "-2147483648" is accepted, while "2147483648" is not
  // capped above but overflows here.
  if (overflow || (!negative && magnitude > 0x7FFFFFFFu)) return DISP_E_OVERFLOW;
  // Negated in 64 bits, because 2147483648 itself does not fit a 32-bit LONG.
  value = negative ? static_cast<LONG>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<LONG>(magnitude);
  return S_OK;
}

}  // namespace

bool IsOmittedArgument(const VARIANT& argument) noexcept {
  return argument.vt == VT_ERROR && argument.scode == DISP_E_PARAMNOTFOUND;
}

HRESULT ArgumentAsLong(const VARIANT& argument, LONG& value) noexcept {
  Scalar scalar;
  if (!ReadScalar(argument, scalar)) return DISP_E_TYPEMISMATCH;
  constexpr std::int64_t kMin = std::numeric_limits<LONG>::min();
  constexpr std::int64_t kMax = std::numeric_limits<LONG>::max();
  switch (scalar.kind) {
    case Scalar::Kind::Empty:
      value = 0;
      return S_OK;
    case Scalar::Kind::Signed:
      if (scalar.signedValue < kMin || scalar.signedValue > kMax) return DISP_E_OVERFLOW;
      value = static_cast<LONG>(scalar.signedValue);
      return S_OK;
    case Scalar::Kind::Unsigned:
      // A VT_UI4 of 4294967295 is therefore an overflow and is not reinterpreted as -1.
      if (scalar.unsignedValue > static_cast<std::uint64_t>(kMax)) return DISP_E_OVERFLOW;
      value = static_cast<LONG>(scalar.unsignedValue);
      return S_OK;
    case Scalar::Kind::Text:
      return ParseDecimal(support::BstrView(scalar.text), value);
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT ArgumentAsString(const VARIANT& argument, support::WideString& storage,
                         BSTR& value) noexcept {
  Scalar scalar;
  if (!ReadScalar(argument, scalar)) return DISP_E_TYPEMISMATCH;
  if (scalar.kind == Scalar::Kind::Text) {
    value = scalar.text;
    return S_OK;
  }
  // Making the text can throw, and this function is noexcept; HresultOf turns a std::bad_alloc
  // into E_OUTOFMEMORY. A VT_BOOL that is true arrives as -1 and becomes the text "-1".
  const HRESULT hr = HresultOf([&] {
    switch (scalar.kind) {
      case Scalar::Kind::Empty:
        storage = support::WideString::Empty();
        break;
      case Scalar::Kind::Signed:
        storage = support::WidenLatin1(std::to_string(scalar.signedValue));
        break;
      case Scalar::Kind::Unsigned:
        storage = support::WidenLatin1(std::to_string(scalar.unsignedValue));
        break;
      case Scalar::Kind::Text:
        break;
    }
  });
  if (FAILED(hr)) return hr;
  // Points into storage, so value is good only while storage is alive and unchanged.
  value = storage.Bstr();
  return S_OK;
}

HRESULT PlaceArguments(const DispatchMethod& method, const DISPPARAMS& params,
                       ArgumentSources& source, UINT* puArgErr) noexcept {
  const bool isPut = method.invokeKind == INVOKE_PROPERTYPUT;
  if (isPut && (params.cNamedArgs == 0 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) {
    return DISP_E_PARAMNOTFOUND;
  }
  const std::size_t count = method.parameterCount;
  // Also keeps the writes to source within the method's parameters.
  if (params.cArgs > count) return DISP_E_BADPARAMCOUNT;
  source.fill(kNoSource);
  const UINT positional = params.cArgs - params.cNamedArgs;
  // Positional arguments lie after the named ones, last parameter first. Three of them give
  // sources 2, 1, 0. A put with one index and its value has cArgs 2 and cNamedArgs 1: the index
  // comes from rgvarg[1] and the value from rgvarg[0].
  for (UINT k = 0; k < positional; ++k) source[k] = params.cArgs - 1 - k;
  for (UINT j = 0; j < params.cNamedArgs; ++j) {
    const DISPID id = params.rgdispidNamedArgs[j];
    const DISPID index = (isPut && id == DISPID_PROPERTYPUT) ? static_cast<DISPID>(count - 1) : id;
    // The range tests must come before source[index] is read. The last test also catches a name
    // for a parameter that a positional argument has already filled.
    if (index < 0 || static_cast<std::size_t>(index) >= count || source[index] != kNoSource) {
      if (puArgErr != nullptr) *puArgErr = j;
      return DISP_E_PARAMNOTFOUND;
    }
    source[index] = j;
  }
  return S_OK;
}

HRESULT ConvertArguments(const DispatchMethod& method, const DISPPARAMS& params,
                         const ArgumentSources& source, const ArgumentDefaults& defaults,
                         MethodArguments& arguments,
                         std::array<support::WideString, kMaxParameters>& converted,
                         UINT* puArgErr) noexcept {
  for (std::size_t i = 0; i < method.parameterCount; ++i) {
    const MethodParameter& parameter = method.parameters[i];
    const bool isNumber = parameter.type == ArgumentType::Long;
    const VARIANT* argument = source[i] == kNoSource ? nullptr : &params.rgvarg[source[i]];
    // The omission marker counts only for an optional parameter. On a required one it goes on to
    // conversion, where VT_ERROR gives DISP_E_TYPEMISMATCH.
    if (argument == nullptr || (parameter.optional && IsOmittedArgument(*argument))) {
      if (!parameter.optional) return DISP_E_BADPARAMCOUNT;
      if (isNumber) {
        arguments.number[i] = defaults.number;
      } else {
        arguments.text[i] = defaults.text;
      }
      continue;
    }
    const HRESULT hr = isNumber ? ArgumentAsLong(*argument, arguments.number[i])
                                : ArgumentAsString(*argument, converted[i], arguments.text[i]);
    if (FAILED(hr)) {
      // The index in rgvarg, not the parameter's position: with three positional arguments a bad
      // first one is reported as 2.
      if (puArgErr != nullptr) *puArgErr = source[i];
      return hr;
    }
  }
  return S_OK;
}

}  // namespace vmzim::com
