// The module's load and unload on POSIX: the shared library's constructor
// and destructor, run by the dynamic loader when a host opens the library
// and when the last handle is closed (or the process ends).
#include "com/com_module.h"

namespace {

__attribute__((constructor)) void LoadModule() { vmzim::com::com_module::Load(); }

__attribute__((destructor)) void UnloadModule() { vmzim::com::com_module::Unload(); }

}  // namespace
