// Signs a message digest with the user's signature key of a key file; the
// passphrase is the first line of standard input, never an argument:
//   readme_example LIBRARY KEYFILE DIGEST < passphrase-file
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vmzimrdh.h"

int main(int argc, char** argv) {
  char secret[257] = {};
  if (argc != 4 || std::fgets(secret, sizeof(secret), stdin) == nullptr) {
    std::fprintf(stderr, "usage: %s LIBRARY KEYFILE DIGEST < passphrase-file\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load the component: %s\n", dlerror());
    return 2;
  }
  secret[std::strcspn(secret, "\r\n")] = '\0';
  auto getClassObject = reinterpret_cast<decltype(&DllGetClassObject)>(dlsym(library, "DllGetClassObject"));
  auto allocString = reinterpret_cast<decltype(&SysAllocStringLen)>(dlsym(library, "SysAllocStringLen"));
  auto freeString = reinterpret_cast<decltype(&SysFreeString)>(dlsym(library, "SysFreeString"));
  auto getErrorInfo = reinterpret_cast<decltype(&GetErrorInfo)>(dlsym(library, "GetErrorInfo"));
  auto text = [&](const char* bytes) {  // one unit per byte: how the component reads them back
    std::u16string units;
    for (; *bytes != 0; ++bytes) units += static_cast<char16_t>(static_cast<unsigned char>(*bytes));
    return allocString(units.data(), static_cast<UINT>(units.size()));
  };
  // A passphrase is text: UTF-8 decoded to UTF-16, as a Windows host passes it, of which the
  // component keeps each unit's low byte (so its characters are ISO 8859-1: two UTF-8 bytes at most).
  auto utf16 = [&](const char* utf8) {
    std::u16string units;
    for (auto p = reinterpret_cast<const unsigned char*>(utf8); *p != 0; ++p) {
      if (*p >= 0xC0 && *p < 0xE0 && (p[1] & 0xC0) == 0x80) {
        units += static_cast<char16_t>((*p & 0x1F) << 6 | (p[1] & 0x3F));
        ++p;
      } else {
        units += static_cast<char16_t>(*p);
      }
    }
    return allocString(units.data(), static_cast<UINT>(units.size()));
  };

  IClassFactory* factory = nullptr;
  IZIMSecurity2* medium = nullptr;
  HRESULT hr = getClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_IZIMSecurity2, reinterpret_cast<void**>(&medium));
  if (factory != nullptr) factory->Release();
  BSTR keyFile = text(argv[2]), passphrase = utf16(secret), digest = text(argv[3]), signature = nullptr;
  if (SUCCEEDED(hr)) hr = medium->Authenticate(keyFile, passphrase);
  if (SUCCEEDED(hr)) hr = medium->SignMessageDigest(129, digest, &signature);  // 129: user signature key
  if (SUCCEEDED(hr)) {
    for (const OLECHAR* unit = signature; *unit != 0; ++unit) std::putchar(static_cast<char>(*unit));
    std::putchar('\n');
  } else {
    // The failed call left the reason on this thread: the component's German text, as UTF-8.
    std::string reason;
    IErrorInfo* error = nullptr;
    BSTR description = nullptr;
    if (getErrorInfo(0, &error) == S_OK && SUCCEEDED(error->GetDescription(&description))) {
      for (const OLECHAR* unit = description; unit != nullptr && *unit != 0; ++unit) {
        if (*unit < 0x80) {
          reason += static_cast<char>(*unit);
        } else if (*unit < 0x800) {
          reason += static_cast<char>(0xC0 | *unit >> 6);
          reason += static_cast<char>(0x80 | (*unit & 0x3F));
        } else {
          reason += static_cast<char>(0xE0 | *unit >> 12);
          reason += static_cast<char>(0x80 | (*unit >> 6 & 0x3F));
          reason += static_cast<char>(0x80 | (*unit & 0x3F));
        }
      }
    }
    if (error != nullptr) error->Release();
    freeString(description);
    std::fprintf(stderr, "failed with 0x%08X: %s\n", static_cast<unsigned>(hr), reason.c_str());
  }
  for (BSTR s : {keyFile, passphrase, digest, signature}) freeString(s);
  if (medium != nullptr) medium->Release();
  dlclose(library);
  return SUCCEEDED(hr) ? 0 : 1;
}
