/*
 * Answers requests for the interface's type information with the built-in description, whatever
 * the locale.
 */
#include "com/posix/builtin_type_info.h"
#include "com/type_library.h"

namespace vmzim::com {

HRESULT LoadSecurity3TypeInfo(LCID /*lcid*/, ITypeInfo** typeInfo) noexcept {
  return CreateBuiltInTypeInfo(typeInfo);
}

}  // namespace vmzim::com
