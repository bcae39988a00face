// The module's load and unload on Windows: DllMain's process attach and
// detach. Thread notifications are switched off; the module keeps no
// per-thread state.
#include "com/com_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      vmzim::com::com_module::Load();
      DisableThreadLibraryCalls(instance);
      break;
    case DLL_PROCESS_DETACH:
      vmzim::com::com_module::Unload();
      break;
    default:
      break;
  }
  return TRUE;
}
