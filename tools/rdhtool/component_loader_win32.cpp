#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "component_loader.h"
#include "failure.h"
#include "platform/library.h"
#include "platform/path.h"

namespace rdhtool {

namespace {

// The platform a Windows binary is built for, from its headers: the "MZ"
// header's offset of the "PE\0\0" signature, then the file header's
// machine field. Null for a file that is not a readable Windows binary; the
// file is read as untrusted input, every offset checked before use.
const char* BinaryPlatform(const std::string& path) {
  constexpr std::size_t kSignatureOffsetField = 0x3C;
  constexpr std::uint32_t kLongestDosHeader = 1 << 20;
  std::vector<std::uint8_t> start;
  if (vmzim::platform::ReadFileStart(path, kSignatureOffsetField + 4, start) != 0 ||
      start.size() < kSignatureOffsetField + 4 || start[0] != 'M' || start[1] != 'Z') {
    return nullptr;
  }
  const std::uint8_t* field = start.data() + kSignatureOffsetField;
  const std::uint32_t signature =
      static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
      static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
  if (signature > kLongestDosHeader) return nullptr;
  const std::size_t headerEnd = std::size_t{signature} + 6;
  std::vector<std::uint8_t> headers;
  if (vmzim::platform::ReadFileStart(path, headerEnd, headers) != 0 || headers.size() < headerEnd) {
    return nullptr;
  }
  const std::uint8_t* header = headers.data() + signature;
  if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return nullptr;
  switch (header[4] | header[5] << 8) {
    case 0x8664:
      return "64-bit (x64)";
    case 0x014C:
      return "32-bit (x86)";
    case 0xAA64:
      return "ARM64";
    default:
      return "another processor's";
  }
}

constexpr const char* kOwnPlatform = sizeof(void*) == 8 ? "64-bit (x64)" : "32-bit (x86)";

// Why the module cannot be loaded, for LoadLibrary's error code.
std::string LoadFailure(const std::string& path, vmzim::platform::Win32Code code) {
  std::string text = "cannot load the component " + path;
  if (code == vmzim::platform::win32::kBadExeFormat) {
    const char* platform = BinaryPlatform(path);
    if (platform == nullptr) {
      text += ": it is not a Windows DLL";
    } else if (std::string(platform) != kOwnPlatform) {
      text += std::string(": it is a ") + platform + " DLL, and this rdhtool.exe is " +
              kOwnPlatform + "; use the " + kOwnPlatform + " vmzimrdh.dll";
    }
  }
  return text + " (error " + std::to_string(code) + ")";
}

}  // namespace

struct Component::Module {
  vmzim::platform::LibraryHandle handle = nullptr;
  bool comInitialized = false;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
};

Component::Component(const std::string& explicitPath) : module_(std::make_unique<Module>()) {
  module_->comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // Without a path the registered class is used, as by any Windows host.
  if (explicitPath.empty()) return;
  // Paths are the narrow text of the command line, as the component takes them.
  std::string reason;
  const vmzim::platform::Win32Code code =
      vmzim::platform::OpenLibrary(explicitPath, module_->handle, reason);
  if (code != 0) throw ToolFailure(ExitCode::Failure, LoadFailure(explicitPath, code));
  modulePath_ = explicitPath;
  module_->getClassObject = reinterpret_cast<decltype(module_->getClassObject)>(
      vmzim::platform::LibraryExport(module_->handle, "DllGetClassObject"));
  if (module_->getClassObject == nullptr) {
    throw ToolFailure(ExitCode::Failure,
                      "the component " + modulePath_ + " does not export DllGetClassObject");
  }
}

// The module stays loaded until the process ends; COM is left as it was found.
Component::~Component() {
  if (module_->comInitialized) CoUninitialize();
}

HRESULT Component::GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept {
  return module_->getClassObject(clsid, iid, object);
}

const char* Component::DefaultSource() noexcept { return "the class\nregistered with regsvr32"; }

HRESULT Component::CreateObject(REFIID iid, void** object, const char*& step) noexcept {
  if (module_->handle != nullptr) return CreateThroughFactory(iid, object, step);
  step = "CoCreateInstance";
  const HRESULT hr =
      CoCreateInstance(CLSID_ZIMSecurityRDH, nullptr, CLSCTX_INPROC_SERVER, iid, object);
  if (hr == REGDB_E_CLASSNOTREG) {
    step =
        "CoCreateInstance (vmzimrdh.dll is not registered: regsvr32 vmzimrdh.dll, or use "
        "--library PATH or RDHTOOL_LIBRARY)";
  }
  return hr;
}

BSTR Component::AllocStringOrNull(std::u16string_view units) noexcept {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                           static_cast<UINT>(units.size()));
}

void Component::FreeString(BSTR text) noexcept { SysFreeString(text); }

std::u16string_view Component::View(BSTR text) noexcept {
  if (text == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

HRESULT Component::GetErrorInfo(IErrorInfo** info) noexcept { return ::GetErrorInfo(0, info); }

}  // namespace rdhtool
