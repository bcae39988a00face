// Invoke's arguments for a late-bound call: where each parameter finds its
// argument (placement), and each argument converted to its parameter's type, as
// VariantChangeType converts the variant types that hosts pass: VT_EMPTY,
// VT_BOOL, the integer types and VT_BSTR, held directly or by reference
// (VT_BYREF, also VT_BYREF | VT_VARIANT pointing at one of them). Every
// other type gives DISP_E_TYPEMISMATCH.
#pragma once
#include <array>
#include <limits>

#include "com/security3_methods.h"
#include "com_runtime/com_types.h"
#include "support/wide_string.h"

namespace vmzim::com {

// True for the placeholder of an omitted argument: VT_ERROR holding
// DISP_E_PARAMNOTFOUND.
bool IsOmittedArgument(const VARIANT& argument) noexcept;

// A 32-bit signed integer: an integer within range, VT_EMPTY as 0, VT_BOOL
// as -1 or 0, or decimal text (an optional sign and digits, blanks around
// them allowed). DISP_E_OVERFLOW for a value out of range,
// DISP_E_TYPEMISMATCH for anything else.
HRESULT ArgumentAsLong(const VARIANT& argument, LONG& value) noexcept;

// A string: a BSTR is passed on as it is (borrowed, null included); an
// integer or boolean becomes its decimal text and VT_EMPTY the empty
// string, both held in storage for the call. DISP_E_TYPEMISMATCH for other
// types, E_OUTOFMEMORY when the text cannot be made.
HRESULT ArgumentAsString(const VARIANT& argument, support::WideString& storage,
                         BSTR& value) noexcept;

// Where each parameter of a method finds its argument in rgvarg, by index;
// kNoSource for a parameter the caller did not pass.
inline constexpr UINT kNoSource = std::numeric_limits<UINT>::max();
using ArgumentSources = std::array<UINT, kMaxParameters>;

// The sources of a method's parameters: the positional arguments from the
// end of rgvarg, the named ones at the front; a property put takes its
// value, the last parameter, as the named DISPID_PROPERTYPUT.
// DISP_E_PARAMNOTFOUND for a put without it or for a name that is out of
// range or given twice (*puArgErr: its position among the names),
// DISP_E_BADPARAMCOUNT for more arguments than parameters.
HRESULT PlaceArguments(const DispatchMethod& method, const DISPPARAMS& params,
                       ArgumentSources& source, UINT* puArgErr) noexcept;

// What an omitted optional parameter takes.
struct ArgumentDefaults {
  LONG number = 0;
  BSTR text = nullptr;  // borrowed for the call
};

// Converts each placed argument to its parameter's type; an omitted optional
// one takes its default, a missing required one gives DISP_E_BADPARAMCOUNT,
// a failed conversion its HRESULT with *puArgErr at its place in rgvarg.
// Texts made from numbers are kept in converted for the call.
HRESULT ConvertArguments(const DispatchMethod& method, const DISPPARAMS& params,
                         const ArgumentSources& source, const ArgumentDefaults& defaults,
                         MethodArguments& arguments,
                         std::array<support::WideString, kMaxParameters>& converted,
                         UINT* puArgErr) noexcept;

}  // namespace vmzim::com
