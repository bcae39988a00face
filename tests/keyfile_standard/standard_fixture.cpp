/*
 * Supplies tests with stored key files and with the results to expect from them. Built-in byte
 * arrays are handed out as fresh vectors, which a test places in a file system; Load then opens
 * the file and records how loading ended. SignatureHex signs a fixed digest with the selected
 * contact's key, so its text can be compared with the stored signatures. NewKeys serves the other
 * direction, deriving keys for a file still to be written.
 */
#include "standard_fixture.h"

#include "crypto/iso9796.h"
#include "fixtures/scratch_file.h"
#include "fixtures/test_keys.h"

namespace standard_test {
namespace {

const std::uint8_t kTwoAccounts[] = {
#include "hbci4java-two-accounts.inc"
};
const std::uint8_t kRdh10[] = {
#include "hbci4java-rdh10.inc"
};
const std::uint8_t k2048[] = {
#include "hbci4java-2048.inc"
};

}  // namespace

// Returns a copy by value, so a test may damage its bytes without affecting other tests.
Bytes TwoAccountFile() { return Bytes(std::begin(kTwoAccounts), std::end(kTwoAccounts)); }
Bytes Rdh10File() { return Bytes(std::begin(kRdh10), std::end(kRdh10)); }
Bytes LargeKeyFile() { return Bytes(std::begin(k2048), std::end(k2048)); }

// A const array at namespace scope has internal linkage by default; the extern declaration in the
// header is what lets the tests link to it.
const char kDigestHex[] = "436DD806D74D30611A6EEF95E131391CED45CB92";
const char kSchmidtSignatureHex[] =
    "265CBDA3E2A3B4C186D6CD860B91C7EE8C40751EFA7EE1FD0F9652E131234BF68E8950C4484EB2AB98B11144100A"
    "36A0FE4A61A1F7510E744CE9671231AEE4246675E557397CA9D18C43D6DD5EA75D329DF48ED4FF64641DDCC6A124"
    "E8CD85F2";
const char kMeierSignatureHex[] =
    "255A80832E9D29F5A3584A4CE0B5081B81602DADE8A1F1FB40778421BA2B9699A13AEF33DDC94B639CD8AFD54F4C"
    "4031412122F7F1B8F971F43C1FA051CE1A0E615CA3177DB375ABE31EF4DC943FB70BE67AAFFE1873996AE87EA448"
    "7E431192";
const char kSchmidtSignatureModulusHex[] =
    "C4AC2A2E56054B2611C17FDEE16C5044EA4D757CFC74E1830E5B1EDDEC857D941880DEEDD8FE7E0A20398B068DE2"
    "F0192BB249271F796F8D192630AD7EDAF678121AAB0A1EA191EEAC12105886F3B3BBC784DDD96DE62CE21BED979D"
    "C9F58957";
const char kSchmidtCipherModulusHex[] =
    "C9FDD3031721FCD8BAF4543DD885E9FFA04DB778B56060F746C6E7F7F57D971043BB298F6428C6108AE563E314D5"
    "A018876BF6290DCABDF6134C9614F7D2A41BCA0FDC8FA8EF42D59A2E49B40C1235CA9991EE1556D5B4DCB3985EA9"
    "4E82CCFB";
const char kMeierSignatureModulusHex[] =
    "A0132408C7B2D03A15ED8B9097DE9A4CA8DDC7C51207DB2BD2D5EF36B750420C08FFAF802F8176078B6E6F2A3BFC"
    "08217103BF3264522BAB36EB0769F10A01ADB5E4B02426C01A74AC7845FA4A39B52C45A1F73CE74D5197FEB94C65"
    "E8045A35";

vmzim::keyfile::standard_protection::NewFileKeys NewKeys(vmzim::keyfile::StandardProfile profile,
                                                         const std::string& passphrase) {
  using namespace vmzim::keyfile;
  // Profiles other than RDH-10 are derived as RDH-2: asking for 5 gives RDH-2 keys under a header
  // that then says 5.
  standard_protection::NewFileKeys keys = standard_protection::DeriveNewFileKeys(
      profile == standard_layout::kProfileRdh10 ? profile : standard_layout::kProfileRdh2, 10000,
      vmzim::support::WidenLatin1(passphrase), vmzim::platform::SystemRandom());
  keys.header.profile = profile;  // another profile too, for the refusal
  return keys;
}

Loaded Load(vmzim::platform::FileSystem& files, const std::string& path,
            const std::string& passphrase) {
  Loaded loaded;
  // Built outside CatchFailure, so keys is set even when loading fails, while an exception from
  // opening the file leaves this function.
  loaded.keys = std::make_unique<vmzim::keyfile::StandardKeyFile>(
      fixture::OpenExclusive(path, files),
      vmzim::platform::Environment{files, vmzim::platform::SystemRandom()});
  loaded.failure = fixture::CatchFailure([&] {
    loaded.keys->Load(vmzim::support::WidenLatin1(path), vmzim::support::WideString(),
                      vmzim::support::WidenLatin1(passphrase));
  });
  return loaded;
}

// ISO 9796-1 padding has no random part, so one key and digest give one signature, whatever the
// random source returns.
std::string SignatureHex(vmzim::keyfile::KeyFile& keys) {
  const vmzim::crypto::RsaKeyRecord key = keys.GetKey(vmzim::kUserSignatureKey);
  const Bytes digest = fixture::HexBytes(kDigestHex);
  std::uint8_t signature[vmzim::crypto::kRsaBytes] = {};
  const bool signed_ =
      vmzim::crypto::SignDigest(vmzim::platform::SystemRandom(), nullptr,
                                vmzim::crypto::DigestView(digest.data(), digest.size()),
                                vmzim::crypto::kRsaBytes, key.modulus.data(), key.exponent.data(),
                                vmzim::crypto::SignatureMode::Iso9796,
                                signature) == vmzim::crypto::PrivateResult::Done;
  // An empty string can't equal a stored signature of 192 digits, so a failed signing shows up in
  // the caller's comparison.
  return signed_ ? fixture::HexText(signature, sizeof signature) : "";
}

}  // namespace standard_test
