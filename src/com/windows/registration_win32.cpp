// Self-registration: DllRegisterServer writes the class's ProgIDs and class
// key under HKEY_CLASSES_ROOT and registers the type library carried by the
// module (or the .tlb file beside it); DllUnregisterServer deletes the
// class's keys and leaves the type library registered. All registry texts
// are narrow, in the ANSI code page.
#include <string>

#include "com/com_module.h"
#include "com/method_guard.h"
#include "platform/module_file.h"
#include "platform/registry.h"
#include "support/com_ptr.h"
#include "support/hresult.h"
#include "support/messages.h"
#include "support/wide_string.h"

namespace vmzim::com {

namespace {

using platform::RegistryKey;

// The description is read into a buffer of this many characters.
constexpr std::size_t kDescriptionLength = 256;

// ProgIDs and class-id texts are ASCII.
std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; text != nullptr && *text != 0; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

std::string ClassIdText(REFCLSID classId) {
  OLECHAR text[40] = {};
  if (StringFromGUID2(classId, text, 40) == 0) return std::string();
  return Narrow(reinterpret_cast<const char16_t*>(text));
}

std::string ClassDescription() {
  char text[kDescriptionLength] = {};
  platform::LoadModuleString(static_cast<unsigned>(support::MessageId::ClassDescription), text,
                             kDescriptionLength);
  return text;
}

// A subkey with its default value; failures are not reported.
void SetSubkeyDefault(const platform::RegistryKey& key, const std::string& name,
                      const std::string& value) {
  platform::RegistryKey subkey;
  if (key.CreateSubkey(name, subkey) == 0) subkey.SetString("", value);
}

// A ProgID key with the description and its CLSID subkey. Only creating the
// ProgID key itself can fail the registration.
HRESULT RegisterProgId(const std::string& progId, const std::string& description,
                       const std::string& classIdText) {
  platform::RegistryKey key;
  const std::uint32_t code = platform::RegistryKey::CreateClassesKey(progId, key);
  if (code != 0) return support::HresultFromWin32(code);
  key.SetString("", description);
  SetSubkeyDefault(key, "CLSID", classIdText);
  return S_OK;
}

HRESULT RegisterClass(const com_module::ClassNames& names) {
  const std::string description = ClassDescription();
  const std::string modulePath = platform::ModuleFilePath();
  const std::string classIdText = ClassIdText(*names.classId);
  const std::string progId = Narrow(names.progId);
  const std::string versionIndependentProgId = Narrow(names.versionIndependentProgId);

  HRESULT hr = RegisterProgId(progId, description, classIdText);
  if (SUCCEEDED(hr)) hr = RegisterProgId(versionIndependentProgId, description, classIdText);
  if (FAILED(hr)) return hr;

  platform::RegistryKey classes;
  std::uint32_t code = platform::RegistryKey::OpenClassesKey("CLSID", classes);
  if (code != 0) return support::HresultFromWin32(code);
  platform::RegistryKey classKey;
  code = classes.CreateSubkey(classIdText, classKey);
  if (code != 0) return support::HresultFromWin32(code);
  classKey.SetString("", description);
  SetSubkeyDefault(classKey, "ProgID", progId);
  SetSubkeyDefault(classKey, "VersionIndependentProgID", versionIndependentProgId);
  platform::RegistryKey server;
  if (classKey.CreateSubkey("InprocServer32", server) == 0) {
    server.SetString("", modulePath);
    server.SetString("ThreadingModel", "Apartment");
  }
  return S_OK;
}

// The path with its extension (everything from the last "." of the whole
// path) replaced by ".tlb"; a path without "." gets ".tlb" appended.
std::string TypeLibraryFileBeside(const std::string& modulePath) {
  const std::size_t dot = modulePath.rfind('.');
  return (dot == std::string::npos ? modulePath : modulePath.substr(0, dot)) + ".tlb";
}

// The path cut after its last "\", "/" or ":"; empty when it has none.
std::string HelpDirectory(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Paths and help directories go to the type-library functions as UTF-16.
std::u16string WidenedAnsi(const std::string& text) {
  return std::u16string(support::WidenAnsi(text.c_str()).View());
}

HRESULT LoadTypeLibrary(const std::string& path, ITypeLib** library) {
  const std::u16string widePath = WidenedAnsi(path);
  return LoadTypeLibEx(reinterpret_cast<LPCOLESTR>(widePath.c_str()), REGKIND_NONE, library);
}

HRESULT RegisterTypeLibrary() {
  std::string path = platform::ModuleFilePath();
  support::ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLibrary(path, library.Put());
  if (FAILED(hr)) {
    path = TypeLibraryFileBeside(path);
    hr = LoadTypeLibrary(path, library.Put());
    if (FAILED(hr)) return hr;
  }
  std::u16string widePath = WidenedAnsi(path);
  std::u16string helpDirectory = WidenedAnsi(HelpDirectory(path));
  return RegisterTypeLib(library.Get(), reinterpret_cast<LPOLESTR>(widePath.data()),
                         reinterpret_cast<LPOLESTR>(helpDirectory.data()));
}

HRESULT RegisterServer() {
  for (std::size_t i = 0; i < com_module::ClassCount(); ++i) {
    const HRESULT hr = RegisterClass(com_module::ClassAt(i));
    if (FAILED(hr)) return hr;
  }
  // The class belongs to no component category: nothing to register.
  return RegisterTypeLibrary();
}

// Tree deletions fail quietly: a key that is not there is already gone.
void UnregisterServer() {
  for (std::size_t i = 0; i < com_module::ClassCount(); ++i) {
    const com_module::ClassNames names = com_module::ClassAt(i);
    const std::string progId = Narrow(names.progId);
    const std::string versionIndependentProgId = Narrow(names.versionIndependentProgId);
    if (!progId.empty()) platform::RegistryKey::DeleteClassesTree(progId);
    if (!versionIndependentProgId.empty())
      platform::RegistryKey::DeleteClassesTree(versionIndependentProgId);
    // An empty name would address the CLSID key itself.
    const std::string classIdText = ClassIdText(*names.classId);
    platform::RegistryKey classes;
    if (!classIdText.empty() && platform::RegistryKey::OpenClassesKey("CLSID", classes) == 0) {
      classes.DeleteTree(classIdText);
    }
  }
}

}  // namespace
}  // namespace vmzim::com

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return vmzim::com::HresultOf([] { return vmzim::com::RegisterServer(); });
}

// Unregistration reports success whatever happened.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  vmzim::com::HresultOf([] { vmzim::com::UnregisterServer(); });
  return S_OK;
}
