// A host that uses the component without registration: its embedded
// application manifest depends on the component's assembly, whose manifest
// lies beside the DLL in the program's folder. It finds the class by class
// id and by both ProgIDs, early bound through IZIMSecurity2 and late bound
// through IDispatch (which needs the type library, also found through the
// manifest), and signs a digest both ways, with one result.
//   registration_free_host KEYFILE PASSPHRASE-FILE DIGEST
// prints one line per check; exit code 0 when every check passed.
#include <cstdio>
#include <cstring>
#include <string>

#include "vmzimrdh.h"

namespace {

int failures = 0;

void Check(bool good, const char* what) {
  std::printf("%s %s\n", good ? "ok  " : "FAIL", what);
  if (!good) ++failures;
}

// One unit per byte, as the component reads paths and passphrases back.
BSTR Widened(const char* bytes) {
  std::wstring units;
  for (; *bytes != 0; ++bytes) units += static_cast<wchar_t>(static_cast<unsigned char>(*bytes));
  return SysAllocStringLen(units.c_str(), static_cast<UINT>(units.size()));
}

std::string Narrowed(BSTR text) {
  std::string bytes;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) {
    bytes += static_cast<char>(text[i]);
  }
  return bytes;
}

// Invokes a member of the dual interface by name, the arguments in their
// natural order; the result is VT_EMPTY on failure.
HRESULT Call(IDispatch* object, const wchar_t* member, WORD flags, VARIANT* arguments, UINT count,
             VARIANT* result) {
  std::wstring name = member;
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  VARIANT reversed[4];
  for (UINT i = 0; i < count; ++i) reversed[i] = arguments[count - 1 - i];
  DISPPARAMS parameters = {reversed, nullptr, count, 0};
  VariantInit(result);
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, nullptr,
                        nullptr);
}

VARIANT Text(BSTR text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text;
  return value;
}

VARIANT Number(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  char secret[257] = {};
  FILE* passphraseFile = argc == 4 ? std::fopen(argv[2], "r") : nullptr;
  if (passphraseFile == nullptr || std::fgets(secret, sizeof(secret), passphraseFile) == nullptr) {
    std::fprintf(stderr, "usage: registration_free_host KEYFILE PASSPHRASE-FILE DIGEST\n");
    return 2;
  }
  std::fclose(passphraseFile);
  secret[std::strcspn(secret, "\r\n")] = '\0';
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

  // Under Wine the class id of a ProgID found through an activation context
  // is an alias of the class's, which CoCreateInstance resolves: the check
  // is that it makes the component's object.
  for (const wchar_t* progId : {L"Velmont.ZIMSecurityRDH", L"Velmont.ZIMSecurityRDH.1"}) {
    CLSID classId = {};
    IZIMSecurity3* object = nullptr;
    if (CLSIDFromProgID(progId, &classId) == S_OK) {
      CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IZIMSecurity3,
                       reinterpret_cast<void**>(&object));
    }
    Check(object != nullptr, progId[22] == 0
                                 ? "CLSIDFromProgID of the ProgID makes the object"
                                 : "CLSIDFromProgID of the versioned ProgID makes the object");
    if (object != nullptr) object->Release();
  }
  ITypeLib* library = nullptr;
  Check(LoadRegTypeLib(LIBID_vmZIMRDH, 1, 0, 0x0409, &library) == S_OK, "LoadRegTypeLib");
  if (library != nullptr) library->Release();

  BSTR keyFile = Widened(argv[1]), passphrase = Widened(secret), digest = Widened(argv[3]);
  BSTR mode = SysAllocString(L"SignatureMode");
  std::string earlySignature;

  IZIMSecurity2* medium = nullptr;
  Check(CoCreateInstance(CLSID_ZIMSecurityRDH, nullptr, CLSCTX_INPROC_SERVER, IID_IZIMSecurity2,
                         reinterpret_cast<void**>(&medium)) == S_OK,
        "early bound: CoCreateInstance of the class id");
  if (medium != nullptr) {
    BSTR value = nullptr;
    Check(medium->get_Parameter(mode, &value) == S_OK && Narrowed(value) == "RSA",
          "early bound: Parameter(\"SignatureMode\") is RSA");
    SysFreeString(value);
    BSTR signature = nullptr;
    Check(medium->Authenticate(keyFile, passphrase) == S_OK &&
              medium->SignMessageDigest(vmzim::kUserSignatureKey, digest, &signature) == S_OK &&
              SysStringLen(signature) == 192,
          "early bound: signs");
    earlySignature = Narrowed(signature);
    std::printf("signature %s\n", earlySignature.c_str());
    SysFreeString(signature);
    medium->Release();
  }

  CLSID classId = {};
  IDispatch* late = nullptr;
  if (CLSIDFromProgID(L"Velmont.ZIMSecurityRDH", &classId) == S_OK) {
    CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                     reinterpret_cast<void**>(&late));
  }
  Check(late != nullptr, "late bound: CoCreateInstance through the ProgID");
  if (late != nullptr) {
    VARIANT result;
    VARIANT parameter[] = {Text(mode)};
    Check(Call(late, L"Parameter", DISPATCH_PROPERTYGET, parameter, 1, &result) == S_OK &&
              result.vt == VT_BSTR && Narrowed(result.bstrVal) == "RSA",
          "late bound: Parameter(\"SignatureMode\") is RSA");
    VariantClear(&result);
    VARIANT credentials[] = {Text(keyFile), Text(passphrase)};
    Check(Call(late, L"Authenticate", DISPATCH_METHOD, credentials, 2, &result) == S_OK,
          "late bound: Authenticate");
    VariantClear(&result);
    VARIANT signing[] = {Number(vmzim::kUserSignatureKey), Text(digest)};
    Check(Call(late, L"SignMessageDigest", DISPATCH_METHOD, signing, 2, &result) == S_OK &&
              result.vt == VT_BSTR && !earlySignature.empty() &&
              Narrowed(result.bstrVal) == earlySignature,
          "late bound: signs as the early-bound call did");
    VariantClear(&result);
    late->Release();
  }
  for (BSTR text : {keyFile, passphrase, digest, mode}) SysFreeString(text);
  CoUninitialize();
  return failures == 0 ? 0 : 1;
}
