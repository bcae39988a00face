// Loading the component and creating its objects: the one place that knows
// how the module is found and which COM runtime functions a host uses. The
// rest of the tool sees only this class and the interfaces of vmzimrdh.h.
//
// component_loader.cpp holds what is the same on every platform. POSIX
// (component_loader_posix.cpp): the shared library is loaded through the
// platform seam (platform/library.h, which the plugin uses too);
// the runtime functions (BSTR, error information) are the ones it exports.
// The class factory comes from the module's DllGetClassObject, so no
// registration is needed. Windows (component_loader_win32.cpp): the runtime
// functions are those of OLE Automation; without an explicit path the object
// is made as a Windows host makes it, by CoCreateInstance of the registered
// class, and with one the DLL is loaded from that path.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vmzimrdh.h"

namespace rdhtool {

class Component {
 public:
  // Loads the module from explicitPath when it is not empty. Otherwise, on
  // POSIX, the module next to the executable, then the platform's library
  // search; on Windows nothing is loaded here: COM loads the registered DLL
  // when the first object is made. Throws ToolFailure when no module can be
  // loaded or it lacks an entry point.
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

  // Where the component comes from without --library or RDHTOOL_LIBRARY,
  // for the help text.
  static const char* DefaultSource() noexcept;

  // Where the module was loaded from, for --version.
  const std::string& ModulePath() const noexcept;

 private:
  // The loaded module. Each platform file defines it, the constructor and
  // destructor, FreeString, View and the three runtime calls below.
  struct Module;

  // Where to look for the module, in order: explicitPath alone when it is
  // not empty; otherwise fileName next to the executable, then in the
  // library folder of an installed tool's prefix, then fileName alone for
  // the platform's library search.
  static std::vector<std::string> Candidates(const std::string& explicitPath, const char* fileName);

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept;
  // A new object of the class for iid: the platform's way of making one.
  // step names the call that failed, for the message.
  HRESULT CreateObject(REFIID iid, void** object, const char*& step) noexcept;
  // Through the loaded module's class factory.
  HRESULT CreateThroughFactory(REFIID iid, void** object, const char*& step) noexcept;
  // A new BSTR of the units, or null when none could be allocated (for no
  // units a runtime may also answer null).
  BSTR AllocStringOrNull(std::u16string_view units) noexcept;
  HRESULT GetErrorInfo(IErrorInfo** info) noexcept;

  std::unique_ptr<Module> module_;
  std::string modulePath_;
};

}  // namespace rdhtool
