// The component's own type information for IZIMSecurity3, for platforms
// without a registered type library. It describes the interface's fourteen
// vtable functions (member ids, invoke kinds, parameter types and flags,
// the defaults 0 and "" of ImportPublicKey's optional parameters) and
// invokes them as Windows' type information does: arguments arrive in
// reverse order, are converted to the parameter types (dispatch_arguments.h),
// omitted optional ones take their defaults, a property put takes its value
// as the named argument DISPID_PROPERTYPUT, the [retval] value is returned
// in the result variant, and a failing method gives DISP_E_EXCEPTION with
// the exception filled from the thread's error information. Base
// interfaces are not described (no implemented types), and there is no
// containing type library.
#pragma once
#include "com_runtime/com_types.h"

namespace vmzim::com {

// A new type information with one reference; E_OUTOFMEMORY when it cannot
// be made.
HRESULT CreateBuiltInTypeInfo(ITypeInfo** typeInfo) noexcept;

}  // namespace vmzim::com
