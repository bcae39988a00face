// Self-registration without a registry: hosts load the library by its path,
// and the error information's source ProgID comes from the module's class
// table, made known when the library loads. Both exports succeed and change
// nothing.
#include "com_runtime/com_types.h"

extern "C" HRESULT DllRegisterServer() { return S_OK; }

extern "C" HRESULT DllUnregisterServer() { return S_OK; }
