// Where the type information of IZIMSecurity3 comes from: on Windows the
// registered type library vmZIMRDH 1.0; elsewhere the component's built-in
// type information (there is no registry to find a library in).
#pragma once
#include "com_runtime/com_types.h"

namespace vmzim::com {

// The locale the type information is built (and on Windows registered)
// with: English (United States).
constexpr LCID kLibraryLocale = 0x0409;

// A new reference to the type information of IZIMSecurity3 for the
// caller's locale; on failure *typeInfo is null and the loader's HRESULT
// is returned.
HRESULT LoadSecurity3TypeInfo(LCID lcid, ITypeInfo** typeInfo) noexcept;

}  // namespace vmzim::com
