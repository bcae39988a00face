/* A host written in C against the public header: it loads the component by
 * path, signs a digest with the user's signature key early bound through
 * IZIMSecurity2's table of function pointers, and reads a parameter through
 * the dual IZIMSecurity3 (whose table begins with IDispatch's slots). The
 * passphrase is the first line of standard input:
 *   c_host LIBRARY KEYFILE DIGEST [READY GO [HELD]] < passphrase-file
 * prints the signature; exit code 0 when every call succeeded. With READY
 * and GO it then makes the file READY and waits for the file GO, while its
 * caller changes the key file, and prints the HRESULTs of two more
 * signatures and, with HELD, of a second object's Authenticate of the file
 * HELD, one a line. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <stdio.h>
#include <string.h>

#include "vmzimrdh.h"

#ifdef _WIN32
typedef HMODULE Library;
static Library OpenLibrary(const char* path) { return LoadLibraryA(path); }
static void* Symbol(Library library, const char* name) {
  return (void*)GetProcAddress(library, name);
}
/* OLE Automation's string functions, as every Windows host uses them. */
static BSTR AllocString(const OLECHAR* units, UINT length) {
  return SysAllocStringLen(units, length);
}
static void FreeString(BSTR text) { SysFreeString(text); }
static int BindRuntime(Library library) { return library != NULL; }
static void Pause(void) { Sleep(10); }
#else
#include <dlfcn.h>
#include <time.h>
static void Pause(void) {
  const struct timespec interval = {0, 10000000L};
  nanosleep(&interval, NULL);
}
typedef void* Library;
static Library OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* Symbol(Library library, const char* name) { return dlsym(library, name); }
/* The library's own string functions. */
static BSTR (*allocString)(const OLECHAR*, UINT);
static void (*freeString)(BSTR);
static BSTR AllocString(const OLECHAR* units, UINT length) { return allocString(units, length); }
static void FreeString(BSTR text) {
  if (freeString != NULL) freeString(text);
}
static int BindRuntime(Library library) {
  *(void**)&allocString = Symbol(library, "SysAllocStringLen");
  *(void**)&freeString = Symbol(library, "SysFreeString");
  return allocString != NULL && freeString != NULL;
}
#endif

/* One unit per byte, as the component reads paths, digests and (ISO
 * 8859-1) passphrases back. */
static BSTR Widened(const char* bytes) {
  OLECHAR units[512];
  UINT length = 0;
  while (bytes[length] != '\0' && length < sizeof(units) / sizeof(units[0])) {
    units[length] = (OLECHAR)(unsigned char)bytes[length];
    ++length;
  }
  return AllocString(units, length);
}

static int Fails(HRESULT hr, const char* call) {
  if (SUCCEEDED(hr)) return 0;
  fprintf(stderr, "%s failed with 0x%08lX\n", call, (unsigned long)hr);
  return 1;
}

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);

static HRESULT Sign(IZIMSecurity2* medium, BSTR digest) {
  BSTR signature = NULL;
  const HRESULT hr =
      medium->lpVtbl->SignMessageDigest(medium, vmzim_kUserSignatureKey, digest, &signature);
  FreeString(signature);
  return hr;
}

/* Authenticate of keyFile by an object of its own, released again. */
static HRESULT AuthenticateOther(GetClassObjectFunction getClassObject, BSTR keyFile,
                                 BSTR passphrase) {
  IClassFactory* factory = NULL;
  IZIMSecurity2* other = NULL;
  HRESULT hr = getClassObject(&CLSID_ZIMSecurityRDH, &IID_IClassFactory, (void**)&factory);
  if (FAILED(hr)) return hr;
  hr = factory->lpVtbl->CreateInstance(factory, NULL, &IID_IZIMSecurity2, (void**)&other);
  factory->lpVtbl->Release(factory);
  if (FAILED(hr)) return hr;
  hr = other->lpVtbl->Authenticate(other, keyFile, passphrase);
  other->lpVtbl->Release(other);
  return hr;
}

static int Exists(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  fclose(file);
  return 1;
}

/* Makes READY, waits for GO (a few minutes at most, so that no host is left
 * waiting for a caller that is gone), then signs twice more and tries HELD. */
static int SignAfterChange(GetClassObjectFunction getClassObject, IZIMSecurity2* medium,
                           BSTR digest, BSTR passphrase, char** steps, int count) {
  FILE* ready = fopen(steps[0], "wb");
  int pauses = 0;
  if (ready == NULL || fclose(ready) != 0) return 1;
  for (; !Exists(steps[1]); ++pauses) {
    if (pauses == 30000) return 1;
    Pause();
  }
  printf("0x%08lX\n", (unsigned long)Sign(medium, digest));
  printf("0x%08lX\n", (unsigned long)Sign(medium, digest));
  if (count == 3) {
    BSTR held = Widened(steps[2]);
    printf("0x%08lX\n", (unsigned long)AuthenticateOther(getClassObject, held, passphrase));
    FreeString(held);
  }
  return 0;
}

int main(int argc, char** argv) {
  Library library = argc == 4 || argc == 6 || argc == 7 ? OpenLibrary(argv[1]) : NULL;
  GetClassObjectFunction getClassObject = NULL;
  IClassFactory* factory = NULL;
  IZIMSecurity2* medium = NULL;
  IZIMSecurity3* dual = NULL;
  BSTR keyFile = NULL, passphrase = NULL, digest = NULL, signature = NULL, name = NULL, mode = NULL;
  char secret[257] = {0};
  int failed = 0;
  UINT i;

  if (library == NULL || !BindRuntime(library) || fgets(secret, sizeof(secret), stdin) == NULL) {
    fprintf(stderr, "usage: c_host LIBRARY KEYFILE DIGEST [READY GO [HELD]] < passphrase-file\n");
    return 2;
  }
  secret[strcspn(secret, "\r\n")] = '\0';
  *(void**)&getClassObject = Symbol(library, "DllGetClassObject");
  if (getClassObject == NULL) return 2;

  failed = Fails(getClassObject(&CLSID_ZIMSecurityRDH, &IID_IClassFactory, (void**)&factory),
                 "DllGetClassObject");
  if (!failed) {
    failed =
        Fails(factory->lpVtbl->CreateInstance(factory, NULL, &IID_IZIMSecurity2, (void**)&medium),
              "CreateInstance");
    factory->lpVtbl->Release(factory);
  }
  keyFile = Widened(argv[2]);
  passphrase = Widened(secret);
  digest = Widened(argv[3]);
  if (!failed)
    failed = Fails(medium->lpVtbl->Authenticate(medium, keyFile, passphrase), "Authenticate");
  if (!failed) {
    failed = Fails(
        medium->lpVtbl->SignMessageDigest(medium, vmzim_kUserSignatureKey, digest, &signature),
        "SignMessageDigest");
  }
  if (!failed) {
    failed = Fails(medium->lpVtbl->QueryInterface(medium, &IID_IZIMSecurity3, (void**)&dual),
                   "QueryInterface(IZIMSecurity3)");
  }
  if (!failed) {
    name = Widened("SignatureMode");
    failed = Fails(dual->lpVtbl->get_Parameter(dual, name, &mode), "IZIMSecurity3::get_Parameter");
    if (!failed &&
        (mode == NULL || mode[0] != 'R' || mode[1] != 'S' || mode[2] != 'A' || mode[3] != 0)) {
      fprintf(stderr, "SignatureMode is not RSA\n");
      failed = 1;
    }
    dual->lpVtbl->Release(dual);
  }
  if (!failed) {
    for (i = 0; signature[i] != 0; ++i) putchar((char)signature[i]);
    putchar('\n');
  }
  if (!failed && argc > 4) {
    failed = SignAfterChange(getClassObject, medium, digest, passphrase, argv + 4, argc - 4);
  }
  FreeString(keyFile);
  FreeString(passphrase);
  FreeString(digest);
  FreeString(signature);
  FreeString(name);
  FreeString(mode);
  if (medium != NULL) medium->lpVtbl->Release(medium);
  return failed;
}
