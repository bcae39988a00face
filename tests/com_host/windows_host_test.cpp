// What only a Windows host sees: the class found through the registry by
// class id and by ProgID, the module loaded and unloaded by COM, and
// dispatch through the registered type library.
#include <vector>

#include "dispatch_host.h"
#include "host_fixture.h"

namespace {

using WindowsHostTest = HostTest;

TEST_F(WindowsHostTest, RegisteredClassIsCreatedByClassIdAndByProgId) {
  Component();  // initializes COM on this thread
  CLSID versioned{}, independent{};
  ASSERT_EQ(CLSIDFromProgID(L"Velmont.ZIMSecurityRDH.1", &versioned), S_OK);
  ASSERT_EQ(CLSIDFromProgID(L"Velmont.ZIMSecurityRDH", &independent), S_OK);
  EXPECT_EQ(versioned, CLSID_ZIMSecurityRDH);
  EXPECT_EQ(independent, CLSID_ZIMSecurityRDH);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_ZIMSecurityRDH, &progId), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(progId)), kProgId);
  CoTaskMemFree(progId);

  for (REFCLSID classId : {CLSID_ZIMSecurityRDH, versioned, independent}) {
    Ref<IZIMSecurity2> medium;
    ASSERT_EQ(
        CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IZIMSecurity2, medium.Put()),
        S_OK);
    HostString value;
    EXPECT_EQ(medium->get_Parameter(HostString(u"SecurityProcedureCode").Get(), value.Put()), S_OK);
    EXPECT_EQ(value.Text(), u"RDH");
    EXPECT_EQ(Component().DllCanUnloadNow(), S_FALSE);
  }
  // COM may now unload the module; it was pinned for the tests.
  CoFreeUnusedLibraries();
  EXPECT_EQ(Component().DllCanUnloadNow(), S_OK);
}

TEST_F(WindowsHostTest, DispatchUsesTheRegisteredTypeLibrary) {
  auto medium = NewObject<IDispatch>(IID_IDispatch);
  ASSERT_TRUE(medium);
  Ref<ITypeInfo> typeInfo;
  ASSERT_EQ(medium->GetTypeInfo(0, 0x0407, reinterpret_cast<ITypeInfo**>(typeInfo.Put())), S_OK);
  Ref<ITypeLib> library;
  UINT index = 0;
  ASSERT_EQ(typeInfo->GetContainingTypeLib(reinterpret_cast<ITypeLib**>(library.Put()), &index),
            S_OK);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, LIBID_vmZIMRDH);
  EXPECT_EQ(attributes->lcid, 0x0409u);
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  library->ReleaseTLibAttr(attributes);

  // The registered library is the one a host loads itself.
  Ref<ITypeLib> registered;
  ASSERT_EQ(
      LoadRegTypeLib(LIBID_vmZIMRDH, 1, 0, 0x0409, reinterpret_cast<ITypeLib**>(registered.Put())),
      S_OK);
  Ref<ITypeInfo> fromRegistered;
  ASSERT_EQ(registered->GetTypeInfoOfGuid(IID_IZIMSecurity3,
                                          reinterpret_cast<ITypeInfo**>(fromRegistered.Put())),
            S_OK);
  EXPECT_EQ(fromRegistered.Get(), typeInfo.Get());
}

// The version resource: the project's version as file and product version,
// and OLESelfRegister, which tells installers that the DLL registers itself.
TEST_F(WindowsHostTest, VersionResourceAnnouncesSelfRegistration) {
  Component();
  wchar_t path[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(GetModuleHandleW(L"vmzimrdh.dll"), path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_NE(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const DWORD kVersion[] = {VMZIM_VERSION_MAJOR, VMZIM_VERSION_MINOR, VMZIM_VERSION_PATCH};
  EXPECT_EQ(fixed->dwFileVersionMS, (kVersion[0] << 16) | kVersion[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, kVersion[2] << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  void* value = nullptr;
  EXPECT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\OLESelfRegister", &value,
                             &length));
}

}  // namespace
