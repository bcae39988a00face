// Signs a message digest with the user's signature key of a key file:
//   readme_example LIBRARY KEYFILE PASSPHRASE DIGEST
// LIBRARY is the path of libvmzimrdh.so, DIGEST 40 hexadecimal digits.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "vmzimrdh.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s LIBRARY KEYFILE PASSPHRASE DIGEST\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto getClassObject = reinterpret_cast<decltype(&DllGetClassObject)>(dlsym(library, "DllGetClassObject"));
  auto allocString = reinterpret_cast<decltype(&SysAllocStringLen)>(dlsym(library, "SysAllocStringLen"));
  auto freeString = reinterpret_cast<decltype(&SysFreeString)>(dlsym(library, "SysFreeString"));
  // The component takes paths and passphrases byte for byte: one unit per byte.
  auto text = [&](const std::string& bytes) {
    std::u16string units(bytes.begin(), bytes.end());
    for (char16_t& unit : units) unit &= 0xFF;
    return allocString(units.data(), static_cast<UINT>(units.size()));
  };

  IClassFactory* factory = nullptr;
  IZIMSecurity2* medium = nullptr;
  HRESULT hr = getClassObject(CLSID_ZIMSecurityRDH, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr)) {
    hr = factory->CreateInstance(nullptr, IID_IZIMSecurity2, reinterpret_cast<void**>(&medium));
    factory->Release();
  }
  BSTR keyFile = text(argv[2]), passphrase = text(argv[3]), digest = text(argv[4]), signature = nullptr;
  if (SUCCEEDED(hr)) hr = medium->Authenticate(keyFile, passphrase);
  if (SUCCEEDED(hr)) hr = medium->SignMessageDigest(129, digest, &signature);  // 129: user signature key
  if (SUCCEEDED(hr)) {
    for (const OLECHAR* unit = signature; *unit != 0; ++unit) std::putchar(static_cast<char>(*unit));
    std::putchar('\n');
  } else {
    std::fprintf(stderr, "failed with 0x%08X\n", static_cast<unsigned>(hr));
  }
  for (BSTR s : {keyFile, passphrase, digest, signature}) freeString(s);
  if (medium != nullptr) medium->Release();
  dlclose(library);
  return SUCCEEDED(hr) ? 0 : 1;
}
