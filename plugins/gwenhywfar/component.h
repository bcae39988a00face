// The component as the plugin loads it: the shared library opened by path,
// its class factory and the COM runtime functions it exports. The rest of
// the plugin sees only this class and the interfaces of vmzimrdh.h.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "vmzimrdh.h"

namespace vmzim::gwen {

class Component {
 public:
  // The component of this process, loaded at the first call and kept until
  // the process ends: from the path in VMZIMRDH_LIBRARY when it is set and
  // not empty, else the installed libvmzimrdh.so.1 (Candidates). Throws TokenFailure
  // (GWEN_ERROR_COULD_NOT_LOAD) when it cannot be loaded or lacks an entry point.
  static Component& Loaded();

  // A new ZIMSecurityRDH object through IZIMSecurity2, owned by the caller;
  // null with the failure's HRESULT when none could be made.
  IZIMSecurity2* CreateMedium(HRESULT& hr) noexcept;

  // A new BSTR of the units, or null when none could be allocated.
  BSTR AllocString(std::u16string_view units) noexcept;
  void FreeString(BSTR text) noexcept;
  std::u16string_view View(BSTR text) noexcept;
  // The description of the thread's error information, taken from it;
  // empty when there is none.
  std::u16string TakeErrorDescription() noexcept;

  const std::string& Path() const noexcept { return path_; }

 private:
  struct Entries {
    HRESULT (*getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
    BSTR (*allocStringLen)(const OLECHAR*, UINT) = nullptr;
    void (*freeString)(BSTR) = nullptr;
    UINT (*stringLen)(BSTR) = nullptr;
    HRESULT (*getErrorInfo)(ULONG, IErrorInfo**) = nullptr;
  };
  Component(std::string path, const Entries& entries) : path_(std::move(path)), entries_(entries) {}
  // Where to look for the library, in order.
  static std::vector<std::string> Candidates();
  // Opens the first of the paths that loads and resolves the entries
  // (component_load.cpp).
  static Component Load(const std::vector<std::string>& paths);
  // The folder of the module that holds this code (component_load.cpp).
  static std::string OwnFolder();

  std::string path_;
  Entries entries_;
};

}  // namespace vmzim::gwen
