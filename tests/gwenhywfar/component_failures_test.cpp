// The plugin's calls into the real component: a new key file made as the
// component makes native files, and the failures a token reports, told
// apart by the message id of the component's description.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "failure_codes.h"
#include "fixtures/temp_folder.h"
#include "medium.h"
#include "token.h"
#include "token_failure.h"

namespace vmzim::gwen {
namespace {

Component& TheComponent() {
  setenv("VMZIMRDH_LIBRARY", VMZIM_TEST_COMPONENT, 1);
  return Component::Loaded();
}

SecretUnits Passphrase(std::string_view text) { return PassphraseFromUtf8(text); }

std::u16string Units(const std::string& bytes) {
  return std::u16string(bytes.begin(), bytes.end());
}

// A new key file with the user keys (the passphrase is checked against the
// user cipher key, so a file without one opens with any).
void CreateWithKeys(const std::string& path, std::string_view passphrase) {
  CreateNativeKeyFile(TheComponent(), path, Passphrase(passphrase));
  Medium medium(TheComponent());
  medium.Authenticate(Units(path), Passphrase(passphrase));
  medium.GeneratePrivateKey(kUserCipherKey);
}

// The Gwenhywfar error of what action throws, as the token's boundary
// classifies it; 0 when it throws nothing.
int GwenErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const MediumFailure& failure) {
    return GwenErrorFor(failure.Hresult(), failure.MessageId());
  } catch (const TokenFailure& failure) {
    return failure.GwenError();
  }
  return 0;
}

TEST(NewKeyFileTest, IsANativeFileUnderItsPassphraseAndNothingElseStays) {
  fixture::TempFolder folder;
  const std::string path = folder.File("keys.rdh");
  CreateNativeKeyFile(TheComponent(), path, Passphrase("new \xC3\xA4 secret"));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"keys.rdh"});
  EXPECT_EQ(fixture::ReadFileText(path).substr(0, 8), "VMRDH210");
  {
    Medium medium(TheComponent());
    medium.Authenticate(Units(path), Passphrase("new \xC3\xA4 secret"));
    EXPECT_EQ(medium.Parameter(u"Status"), u"0");
    EXPECT_EQ(medium.KeyAttribute(kUserSignatureKey, kStatusAttribute), u"8");
    medium.GeneratePrivateKey(kUserCipherKey);
  }
  Medium other(TheComponent());
  EXPECT_EQ(GwenErrorOf([&] { other.Authenticate(Units(path), Passphrase("new a secret")); }),
            GWEN_ERROR_BAD_PIN);
}

TEST(NewKeyFileTest, NeverReplacesAFile) {
  fixture::TempFolder folder;
  const std::string path = folder.File("keys.rdh");
  fixture::WriteFileText(path, "mine");
  EXPECT_EQ(GwenErrorOf([&] { CreateNativeKeyFile(TheComponent(), path, Passphrase("x")); }),
            GWEN_ERROR_FOUND);
  EXPECT_EQ(fixture::ReadFileText(path), "mine");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"keys.rdh"});
}

TEST(ComponentFailureTest, EachFailureHasTheGwenhywfarCodeOfItsMessage) {
  fixture::TempFolder folder;
  const std::string good = folder.File("good.rdh");
  CreateWithKeys(good, "right");
  const std::string damaged = folder.File("damaged.rdh");
  std::string bytes = fixture::ReadFileText(good);
  bytes.resize(bytes.size() / 2);
  fixture::WriteFileText(damaged, bytes);
  const std::string foreign = folder.File("foreign.rdh");
  fixture::WriteFileText(foreign, std::string(200, 'x'));

  struct Case {
    const char* what;
    std::function<void(Medium&)> call;
    int gwenError;
  };
  const Case kCases[] = {
      {"wrong passphrase", [&](Medium& m) { m.Authenticate(Units(good), Passphrase("wrong")); },
       GWEN_ERROR_BAD_PIN},
      {"damaged file", [&](Medium& m) { m.Authenticate(Units(damaged), Passphrase("right")); },
       GWEN_ERROR_BAD_DATA},
      {"no key file layout", [&](Medium& m) { m.Authenticate(Units(foreign), Passphrase("")); },
       GWEN_ERROR_NOT_SUPPORTED},
      {"missing file",
       [&](Medium& m) { m.Authenticate(Units(folder.File("none.rdh")), Passphrase("")); },
       GWEN_ERROR_NOT_FOUND},
      {"missing key",
       [&](Medium& m) {
         m.Authenticate(Units(good), Passphrase("right"));
         m.SignMessageDigest(kUserSignatureKey, Bytes(20, 0x11));
       },
       GWEN_ERROR_NO_KEY},
      {"not open", [&](Medium& m) { m.KeyAttribute(kUserSignatureKey, kStatusAttribute); },
       GWEN_ERROR_NOT_OPEN},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.what);
    Medium medium(TheComponent());
    EXPECT_EQ(GwenErrorOf([&] { row.call(medium); }), row.gwenError);
  }
}

}  // namespace
}  // namespace vmzim::gwen
