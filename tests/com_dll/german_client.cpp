// A late-bound client on a German system: it runs with the user locale
// 0x0407 and passes it to IDispatch, as a script host on a German Windows
// does, in a process of its own so that its call is the one that loads the
// component's type information. The type library is registered for 0x0409
// only; the calls must still resolve names and invoke.
//   german_client.exe      exit code 0 when every check passed
#include <cstdio>

#include "vmzimrdh.h"

namespace {

int failures = 0;

void Check(bool good, const char* what) {
  std::printf("%s %s\n", good ? "ok  " : "FAIL", what);
  if (!good) ++failures;
}

}  // namespace

int main() {
  constexpr LCID kGerman = 0x0407;
  Check(GetUserDefaultLCID() == kGerman, "the process runs on a German system (0x0407)");
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IDispatch* medium = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_ZIMSecurityRDH, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IDispatch, reinterpret_cast<void**>(&medium));
  Check(created == S_OK, "CoCreateInstance of the registered class");
  if (medium != nullptr) {
    wchar_t name[] = L"Parameter";
    LPOLESTR names[] = {name};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT found = medium->GetIDsOfNames(IID_NULL, names, 1, kGerman, &id);
    std::printf("GetIDsOfNames: 0x%08lX, id 0x%08lX\n", static_cast<unsigned long>(found),
                static_cast<unsigned long>(id));
    Check(found == S_OK && id == 0x60020000, "GetIDsOfNames with 0x0407 finds Parameter");

    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(L"SecurityProcedureCode");
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT invoked = medium->Invoke(0x60020000, IID_NULL, kGerman, DISPATCH_PROPERTYGET,
                                           &params, &result, nullptr, nullptr);
    Check(invoked == S_OK && result.vt == VT_BSTR && result.bstrVal != nullptr &&
              lstrcmpW(result.bstrVal, L"RDH") == 0,
          "Invoke with 0x0407 reads the parameter");
    VariantClear(&result);
    VariantClear(&argument);

    ITypeInfo* typeInfo = nullptr;
    Check(medium->GetTypeInfo(0, kGerman, &typeInfo) == S_OK && typeInfo != nullptr,
          "GetTypeInfo with 0x0407");
    if (typeInfo != nullptr) typeInfo->Release();
    medium->Release();
  }
  CoUninitialize();
  return failures == 0 ? 0 : 1;
}
