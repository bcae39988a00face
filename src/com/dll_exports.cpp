// The class-object exports through which a COM runtime (or a host loading
// the library itself) reaches the module. Neither lets an exception escape.
#include "com/com_module.h"

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return vmzim::com::com_module::GetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return vmzim::com::com_module::CanUnloadNow();
}
