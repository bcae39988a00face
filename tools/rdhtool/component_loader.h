// Loading the component and creating its objects: the one place that knows
// how the module is found and which COM runtime functions a host uses. The
// rest of the tool sees only this class and the interfaces of vmzimrdh.h.
//
// POSIX (component_loader_posix.cpp): the shared library is opened with
// dlopen; the runtime functions (BSTR, error information) are the ones it
// exports. Windows (component_loader_win32.cpp): the DLL is loaded by path
// and the runtime functions are those of OLE Automation. On both the class
// factory comes from the module's DllGetClassObject, so no registration is
// needed.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "vmzimrdh.h"

namespace rdhtool {

class Component {
 public:
  // Loads the module from explicitPath when it is not empty; otherwise the
  // module next to the executable, then the platform's library search.
  // Throws ToolFailure when no module can be loaded or it lacks an entry point.
  explicit Component(const std::string& explicitPath);
  ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // A new ZIMSecurityRDH object through its IZIMSecurity2 interface; the
  // caller owns the reference. Throws ComponentFailure.
  IZIMSecurity2* CreateMedium();

  // A new BSTR holding the units; throws std::bad_alloc when it cannot be
  // allocated. Free it with FreeString.
  BSTR AllocString(std::u16string_view units);
  void FreeString(BSTR text) noexcept;
  std::u16string_view View(BSTR text) noexcept;

  // The description of the calling thread's error information, taken from
  // it (the thread is left without one); empty when there is none.
  std::u16string TakeErrorDescription() noexcept;

  // Where the module was loaded from, for --version.
  const std::string& ModulePath() const noexcept;

 private:
  struct Module;
  std::unique_ptr<Module> module_;
};

}  // namespace rdhtool
