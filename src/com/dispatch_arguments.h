// Arguments of a late-bound call converted to their parameter types, as
// VariantChangeType converts the variant types that hosts pass: VT_EMPTY,
// VT_BOOL, the integer types and VT_BSTR, held directly or by reference
// (VT_BYREF, also VT_BYREF | VT_VARIANT pointing at one of them). Every
// other type gives DISP_E_TYPEMISMATCH.
#pragma once
#include "platform/com_types.h"
#include "support/wide_string.h"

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
HRESULT ArgumentAsString(const VARIANT& argument, WideString& storage, BSTR& value) noexcept;
