// The rights of the Windows files: new files and temporaries are opened by
// their owner only (a protected DACL with the user's entry alone), and a
// replacement keeps the replaced file's DACL. Under Wine the DACL is the
// Unix mode; windows_rights_test.sh runs the child below and reads the
// modes back on the Unix side.
#include <windows.h>

#include <aclapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/temp_folder.h"
#include "platform/file.h"
#include "platform/folder.h"

using namespace vmzim;

namespace {

using platform::OpenFile;

platform::FileSystem& Files() { return platform::SystemFiles(); }

// The file's DACL: its entries, whether it is protected from the folder's
// inherited ones, and whether the first one is the file owner's.
struct Rights {
  DWORD entries = 0;
  bool isProtected = false;
  bool firstIsOwner = false;
};

Rights RightsOf(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  Rights rights;
  PSID owner = nullptr;
  const DWORD code = GetNamedSecurityInfoA(
      path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner,
      nullptr, &dacl, nullptr, &descriptor);
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_SUCCESS)) << path;
  if (code != ERROR_SUCCESS) return rights;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  rights.isProtected = (control & SE_DACL_PROTECTED) != 0;
  if (dacl != nullptr) {
    rights.entries = dacl->AceCount;
    void* ace = nullptr;
    if (dacl->AceCount > 0 && GetAce(dacl, 0, &ace)) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      rights.firstIsOwner = owner != nullptr && EqualSid(&allowed->SidStart, owner) != FALSE;
    }
  }
  LocalFree(descriptor);
  return rights;
}

void ExpectOwnerOnly(const std::string& path) {
  const Rights rights = RightsOf(path);
  EXPECT_EQ(rights.entries, 1u) << path;
  EXPECT_TRUE(rights.isProtected) << path;
  EXPECT_TRUE(rights.firstIsOwner) << path;
}

// Wine keeps a file's DACL only while the handle that set it is open and
// otherwise makes one from the Unix mode; there windows_rights_test.sh
// checks the modes.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(WindowsRights, NewFilesAndTemporariesAreTheOwnersAlone) {
  if (UnderWine()) GTEST_SKIP() << "Wine's DACLs follow the mode: see windows_rights_test.sh";
  fixture::TempFolder folder;
  std::string temporary;
  OpenFile file;
  ASSERT_EQ(Files().CreateTemporaryBeside(folder.File("new.rdh"), temporary, file), 0u);
  file.reset();
  ExpectOwnerOnly(temporary);
  ASSERT_EQ(Files().MoveNoReplace(temporary, folder.File("new.rdh")), 0u);
  ExpectOwnerOnly(folder.File("new.rdh"));
  ASSERT_EQ(Files().ReplaceContent(folder.File("new.ini"), "[RDH]\r\n"), 0u);
  ExpectOwnerOnly(folder.File("new.ini"));
}

TEST(WindowsRights, AReplacementKeepsTheReplacedFilesRights) {
  if (UnderWine()) GTEST_SKIP() << "Wine's DACLs follow the mode: see windows_rights_test.sh";
  fixture::TempFolder folder;
  // A file of the user alone, and one with the folder's rights.
  const std::string own = folder.File("own.ini");
  ASSERT_EQ(Files().ReplaceContent(own, "[RDH]\r\nA=1\r\n"), 0u);
  const std::string inherited = folder.File("inherited.ini");
  fixture::WriteFileText(inherited, "[RDH]\r\nA=1\r\n");
  for (const std::string& path : {own, inherited}) {
    const Rights before = RightsOf(path);
    ASSERT_EQ(Files().ReplaceContent(path, "[RDH]\r\nA=2\r\n"), 0u);
    const Rights after = RightsOf(path);
    EXPECT_EQ(after.entries, before.entries) << path;
    EXPECT_EQ(after.isProtected, before.isProtected) << path;
    EXPECT_EQ(after.firstIsOwner, before.firstIsOwner) << path;
    EXPECT_EQ(fixture::ReadFileText(path), "[RDH]\r\nA=2\r\n");
  }
}

// Run by windows_rights_test.sh in the folder it names, which holds
// private.ini (0600) and shared.ini (0644).
TEST(WindowsRightsChild, DISABLED_ReplacesAndCreates) {
  const char* folder = std::getenv("VMZIM_RIGHTS_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "runs for windows_rights_test.sh only";
  const std::string base = std::string(folder) + "\\";
  ASSERT_EQ(Files().ReplaceContent(base + "private.ini", "[RDH]\r\nA=2\r\n"), 0u);
  ASSERT_EQ(Files().ReplaceContent(base + "shared.ini", "[RDH]\r\nA=2\r\n"), 0u);
  ASSERT_EQ(Files().ReplaceContent(base + "new.ini", "[RDH]\r\nA=2\r\n"), 0u);
  std::string temporary;
  OpenFile file;
  ASSERT_EQ(Files().CreateTemporaryBeside(base + "new.rdh", temporary, file), 0u);
  file.reset();
  ASSERT_EQ(Files().MoveNoReplace(temporary, base + "new.rdh"), 0u);
  platform::FileSystem::CopySide failedAt = platform::FileSystem::CopySide::Source;
  ASSERT_EQ(Files().CopyReplacing(base + "private.ini", base + "shared.ini.bak", failedAt), 0u);
  ASSERT_EQ(Files().CreateNewFile(base + "seed.ini", file), 0u);
  file.reset();
  ASSERT_EQ(platform::MakeFolder(base + "demo"), 0u);
}

}  // namespace
