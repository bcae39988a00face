// Self-registration. DllRegisterServer writes the class's ProgIDs and class
// key under HKEY_CLASSES_ROOT and registers the type library carried by the
// module (or the .tlb file beside it); DllUnregisterServer deletes the
// class's keys and leaves the type library registered: its keys are shared
// by the x64 and the x86 module and read by hosts built against it.
// DllInstall with the command line "user" does the same for the calling
// user alone, under HKEY_CURRENT_USER\Software\Classes, without an
// administrator and without touching the machine's keys; its uninstall
// removes the type library's and interfaces' keys too, once no registration
// of the other platform uses them. All registry texts are narrow, in the
// ANSI code page.
#include <cstdio>
#include <string>

#include "com/com_module.h"
#include "com/method_guard.h"
#include "platform/module_file.h"
#include "platform/registry.h"
#include "support/com_ptr.h"
#include "support/hresult.h"
#include "support/messages.h"
#include "support/wide_string.h"

// OLE Automation's per-user registration (Windows Vista and later), which
// mingw-w64's oleauto.h does not declare; its import library has both.
extern "C" HRESULT STDAPICALLTYPE RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path,
                                                         OLECHAR* helpDirectory);
extern "C" HRESULT STDAPICALLTYPE UnRegisterTypeLibForUser(REFGUID libraryId, WORD major,
                                                           WORD minor, LCID lcid, SYSKIND syskind);

namespace vmzim::com {
namespace {

using platform::ClassesRoot;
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
void SetSubkeyDefault(const RegistryKey& key, const std::string& name, const std::string& value) {
  RegistryKey subkey;
  if (key.CreateSubkey(name, subkey) == 0) subkey.SetString("", value);
}

// A ProgID key with the description and its CLSID subkey. Only creating the
// ProgID key itself can fail the registration.
HRESULT RegisterProgId(ClassesRoot root, const std::string& progId, const std::string& description,
                       const std::string& classIdText) {
  RegistryKey key;
  const std::uint32_t code = RegistryKey::CreateClassesKey(root, progId, key);
  if (code != 0) return support::HresultFromWin32(code);
  key.SetString("", description);
  SetSubkeyDefault(key, "CLSID", classIdText);
  return S_OK;
}

HRESULT RegisterClass(ClassesRoot root, const com_module::ClassNames& names) {
  const std::string description = ClassDescription();
  const std::string modulePath = platform::ModuleFilePath();
  const std::string classIdText = ClassIdText(*names.classId);
  const std::string progId = Narrow(names.progId);
  const std::string versionIndependentProgId = Narrow(names.versionIndependentProgId);

  HRESULT hr = RegisterProgId(root, progId, description, classIdText);
  if (SUCCEEDED(hr)) hr = RegisterProgId(root, versionIndependentProgId, description, classIdText);
  if (FAILED(hr)) return hr;

  RegistryKey classKey;
  const std::uint32_t code = RegistryKey::CreateClassesKey(root, "CLSID\\" + classIdText, classKey);
  if (code != 0) return support::HresultFromWin32(code);
  classKey.SetString("", description);
  SetSubkeyDefault(classKey, "ProgID", progId);
  SetSubkeyDefault(classKey, "VersionIndependentProgID", versionIndependentProgId);
  RegistryKey server;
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

// The module's type library and the path it was loaded from: the module's
// own resource, else the .tlb file beside it.
struct ModuleTypeLibrary {
  support::ComPtr<ITypeLib> library;
  std::string path;
};

HRESULT LoadModuleTypeLibrary(ModuleTypeLibrary& loaded) {
  loaded.path = platform::ModuleFilePath();
  HRESULT hr = LoadTypeLibrary(loaded.path, loaded.library.Put());
  if (FAILED(hr)) {
    loaded.path = TypeLibraryFileBeside(loaded.path);
    hr = LoadTypeLibrary(loaded.path, loaded.library.Put());
  }
  return hr;
}

// The library's attributes, copied out of the library.
HRESULT LibraryAttributes(ITypeLib* library, TLIBATTR& attributes) {
  TLIBATTR* held = nullptr;
  const HRESULT hr = library->GetLibAttr(&held);
  if (FAILED(hr)) return hr;
  attributes = *held;
  library->ReleaseTLibAttr(held);
  return S_OK;
}

std::string Hex(unsigned long value) {
  char text[12] = {};
  std::snprintf(text, sizeof(text), "%lx", value);
  return text;
}

std::string Decimal(unsigned long value) {
  char text[12] = {};
  std::snprintf(text, sizeof(text), "%lu", value);
  return text;
}

// The keys of a type library, as the system's registration names them:
// TypeLib\{libid}\major.minor with the platform's file under its locale,
// and Interface\{iid} of every interface that the type-library marshaller
// serves.
struct TypeLibraryKeys {
  std::string version;   // TypeLib\{libid}\major.minor
  std::string locale;    // the locale's subkey of version, in hexadecimal ("409")
  std::string platform;  // the platform's subkey of locale ("win64", "win32")
  std::string libraryId;
};

TypeLibraryKeys KeysOf(const TLIBATTR& attributes) {
  TypeLibraryKeys keys;
  keys.libraryId = ClassIdText(attributes.guid);
  keys.version = "TypeLib\\" + keys.libraryId + "\\" + Hex(attributes.wMajorVerNum) + "." +
                 Hex(attributes.wMinorVerNum);
  keys.locale = Hex(attributes.lcid);
  keys.platform = attributes.syskind == SYS_WIN64 ? "win64" : "win32";
  return keys;
}

// Calls visit(interface id, name) for each interface of the library that
// is registered for the type-library marshaller: the dual and the
// oleautomation ones.
template <typename Visit>
HRESULT ForEachAutomationInterface(ITypeLib* library, Visit visit) {
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    support::ComPtr<ITypeInfo> info;
    HRESULT hr = library->GetTypeInfo(i, info.Put());
    if (FAILED(hr)) return hr;
    TYPEATTR* attributes = nullptr;
    hr = info->GetTypeAttr(&attributes);
    if (FAILED(hr)) return hr;
    const bool automation =
        attributes->typekind == TKIND_DISPATCH ||
        (attributes->typekind == TKIND_INTERFACE &&
         (attributes->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)) != 0);
    const GUID interfaceId = attributes->guid;
    info->ReleaseTypeAttr(attributes);
    if (!automation) continue;
    BSTR name = nullptr;
    hr = library->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    const std::string narrowName = Narrow(reinterpret_cast<const char16_t*>(name));
    SysFreeString(name);
    visit(ClassIdText(interfaceId), narrowName);
  }
  return S_OK;
}

// The type-library marshaller, the proxy of every automation interface.
constexpr char kAutomationMarshaller[] = "{00020424-0000-0000-C000-000000000046}";

// The keys the system's registration would write, written by hand under
// the user's classes: for a system whose per-user registration writes the
// machine's keys instead.
HRESULT WriteUserTypeLibraryKeys(const ModuleTypeLibrary& loaded, const TLIBATTR& attributes) {
  const TypeLibraryKeys keys = KeysOf(attributes);
  BSTR documentation = nullptr;
  BSTR name = nullptr;
  HRESULT hr = loaded.library->GetDocumentation(-1, &name, &documentation, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  const std::string title = Narrow(reinterpret_cast<const char16_t*>(
      documentation != nullptr && documentation[0] != 0 ? documentation : name));
  SysFreeString(documentation);
  SysFreeString(name);

  RegistryKey version;
  std::uint32_t code = RegistryKey::CreateClassesKey(ClassesRoot::User, keys.version, version);
  if (code != 0) return support::HresultFromWin32(code);
  version.SetString("", title);
  // The library's own flags; "has a disk image" is the loader's business.
  SetSubkeyDefault(
      version, "FLAGS",
      Decimal(attributes.wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN)));
  SetSubkeyDefault(version, "HELPDIR", HelpDirectory(loaded.path));
  RegistryKey platformKey;
  code = version.CreateSubkey(keys.locale + "\\" + keys.platform, platformKey);
  if (code != 0) return support::HresultFromWin32(code);
  code = platformKey.SetString("", loaded.path);
  if (code != 0) return support::HresultFromWin32(code);

  std::uint32_t failed = 0;
  hr = ForEachAutomationInterface(
      loaded.library.Get(), [&](const std::string& interfaceId, const std::string& interfaceName) {
        RegistryKey key;
        const std::uint32_t created =
            RegistryKey::CreateClassesKey(ClassesRoot::User, "Interface\\" + interfaceId, key);
        if (created != 0) {
          failed = created;
          return;
        }
        key.SetString("", interfaceName);
        SetSubkeyDefault(key, "ProxyStubClsid", kAutomationMarshaller);
        SetSubkeyDefault(key, "ProxyStubClsid32", kAutomationMarshaller);
        RegistryKey typeLibrary;
        if (key.CreateSubkey("TypeLib", typeLibrary) == 0) {
          typeLibrary.SetString("", keys.libraryId);
          typeLibrary.SetString("Version",
                                Hex(attributes.wMajorVerNum) + "." + Hex(attributes.wMinorVerNum));
        }
      });
  if (FAILED(hr)) return hr;
  return support::HresultFromWin32(failed);
}

// Whether key has a subkey other than those named.
bool HasSubkeyBesides(const RegistryKey& key, const char* first, const char* second) {
  std::string name;
  for (std::uint32_t i = 0; key.SubkeyAt(i, name) == 0; ++i) {
    if (name != first && name != second) return true;
  }
  return false;
}

// Undoes WriteUserTypeLibraryKeys: deletes this platform's file; once no
// locale or platform is left, the version's key and the interfaces' keys;
// and the library's key once it has no version left. Deletions fail
// quietly: a key that is not there is already gone.
void RemoveUserTypeLibraryKeys(const ModuleTypeLibrary& loaded, const TLIBATTR& attributes) {
  const TypeLibraryKeys keys = KeysOf(attributes);
  RegistryKey version;
  if (RegistryKey::OpenClassesKey(ClassesRoot::User, keys.version, version) != 0) return;
  RegistryKey locale;
  if (RegistryKey::OpenClassesKey(ClassesRoot::User, keys.version + "\\" + keys.locale, locale) ==
      0) {
    locale.DeleteTree(keys.platform);
    const bool otherPlatform = HasSubkeyBesides(locale, "", "");
    locale.Close();
    if (!otherPlatform) version.DeleteTree(keys.locale);
  }
  if (HasSubkeyBesides(version, "FLAGS", "HELPDIR")) return;  // another registration uses them
  version.Close();
  ForEachAutomationInterface(
      loaded.library.Get(), [](const std::string& interfaceId, const std::string&) {
        RegistryKey::DeleteClassesTree(ClassesRoot::User, "Interface\\" + interfaceId);
      });
  RegistryKey::DeleteClassesTree(ClassesRoot::User, keys.version);
  RegistryKey library;
  const std::string libraryKey = "TypeLib\\" + keys.libraryId;
  if (RegistryKey::OpenClassesKey(ClassesRoot::User, libraryKey, library) == 0 &&
      !HasSubkeyBesides(library, "", "")) {
    library.Close();
    RegistryKey::DeleteClassesTree(ClassesRoot::User, libraryKey);
  }
}

HRESULT RegisterTypeLibrary(ClassesRoot root) {
  ModuleTypeLibrary loaded;
  HRESULT hr = LoadModuleTypeLibrary(loaded);
  if (FAILED(hr)) return hr;
  std::u16string widePath = WidenedAnsi(loaded.path);
  std::u16string helpDirectory = WidenedAnsi(HelpDirectory(loaded.path));
  auto* path = reinterpret_cast<LPOLESTR>(widePath.data());
  auto* help = reinterpret_cast<LPOLESTR>(helpDirectory.data());
  if (root == ClassesRoot::Machine) return RegisterTypeLib(loaded.library.Get(), path, help);
  if (platform::SystemRegistersTypeLibrariesPerUser()) {
    return RegisterTypeLibForUser(loaded.library.Get(), path, help);
  }
  TLIBATTR attributes{};
  hr = LibraryAttributes(loaded.library.Get(), attributes);
  if (FAILED(hr)) return hr;
  return WriteUserTypeLibraryKeys(loaded, attributes);
}

// The user's type-library registration; failures are not reported.
void UnregisterUserTypeLibrary() {
  ModuleTypeLibrary loaded;
  TLIBATTR attributes{};
  if (FAILED(LoadModuleTypeLibrary(loaded)) ||
      FAILED(LibraryAttributes(loaded.library.Get(), attributes))) {
    return;
  }
  if (platform::SystemRegistersTypeLibrariesPerUser()) {
    UnRegisterTypeLibForUser(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum,
                             attributes.lcid, attributes.syskind);
  } else {
    RemoveUserTypeLibraryKeys(loaded, attributes);
  }
}

HRESULT RegisterServer(ClassesRoot root) {
  for (std::size_t i = 0; i < com_module::ClassCount(); ++i) {
    const HRESULT hr = RegisterClass(root, com_module::ClassAt(i));
    if (FAILED(hr)) return hr;
  }
  // The class belongs to no component category: nothing to register.
  return RegisterTypeLibrary(root);
}

// Tree deletions fail quietly: a key that is not there is already gone.
void UnregisterServer(ClassesRoot root) {
  for (std::size_t i = 0; i < com_module::ClassCount(); ++i) {
    const com_module::ClassNames names = com_module::ClassAt(i);
    const std::string progId = Narrow(names.progId);
    const std::string versionIndependentProgId = Narrow(names.versionIndependentProgId);
    if (!progId.empty()) RegistryKey::DeleteClassesTree(root, progId);
    if (!versionIndependentProgId.empty()) {
      RegistryKey::DeleteClassesTree(root, versionIndependentProgId);
    }
    // An empty name would address the CLSID key itself.
    const std::string classIdText = ClassIdText(*names.classId);
    if (!classIdText.empty()) RegistryKey::DeleteClassesTree(root, "CLSID\\" + classIdText);
  }
  if (root == ClassesRoot::User) UnregisterUserTypeLibrary();
}

// DllInstall's command line names the user's registration with "user", in
// any case; anything else, or none, the machine's.
ClassesRoot RootNamed(const wchar_t* commandLine) {
  constexpr char kUser[] = "user";
  if (commandLine == nullptr) return ClassesRoot::Machine;
  std::size_t i = 0;
  for (; kUser[i] != 0; ++i) {
    wchar_t unit = commandLine[i];
    if (unit >= L'A' && unit <= L'Z') unit = static_cast<wchar_t>(unit - L'A' + L'a');
    if (unit != static_cast<wchar_t>(kUser[i])) return ClassesRoot::Machine;
  }
  return commandLine[i] == 0 ? ClassesRoot::User : ClassesRoot::Machine;
}

}  // namespace
}  // namespace vmzim::com

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  using namespace vmzim::com;
  return HresultOf([] { return RegisterServer(ClassesRoot::Machine); });
}

// Unregistration reports success whatever happened.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  using namespace vmzim::com;
  HresultOf([] { UnregisterServer(ClassesRoot::Machine); });
  return S_OK;
}

// regsvr32 /i[:COMMAND-LINE] calls it with install TRUE, regsvr32 /u /i with
// FALSE: "user" registers or unregisters for the calling user alone.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
  using namespace vmzim::com;
  return HresultOf([&] {
    const ClassesRoot root = RootNamed(commandLine);
    if (install) return RegisterServer(root);
    UnregisterServer(root);
    return S_OK;
  });
}
