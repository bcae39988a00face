#include "com/builtin_type_info.h"
#include "com/type_library.h"

HRESULT LoadSecurity3TypeInfo(LCID /*lcid*/, ITypeInfo** typeInfo) noexcept {
  return CreateBuiltInTypeInfo(typeInfo);
}
