// While a key file is open and its keys have been used, the private
// exponent and its factors (p, q, d mod (p - 1), d mod (q - 1), q^-1 mod p) lie only on
// pages that are locked in memory and left out of core dumps: the test
// searches the whole process for them, as little-endian limbs (GMP's and
// libgcrypt's numbers) and as big-endian bytes, after an authentication, a
// signature and a decryption, and after the libgcrypt backend's operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/private_backend.h"
#include "crypto/rsa_key_record.h"
#include "fixtures/process_memory.h"
#include "key_file_fixtures.h"
#include "medium_host.h"
#include "platform/secret_pool.h"
#include "support/secret_buffer.h"

using namespace vmzim;
using namespace vmzim::crypto;
using namespace vmzim::support;
using namespace vmzim::medium;

namespace {

// The private exponent of known_key (as a key record holds it) and the
// factors of its modulus, computed outside this project.
struct Factor {
  const char* name;
  const char* hex;  // big-endian
};
constexpr Factor kFactors[] = {
    {"d", "800C5F0D7A1F5BE949F72636D55849FF47CDFEFAB8F1230FAFB9C6D7904D48D6"
          "853A0C393FCBD63F18295CEE84F5F8B473C4D186E421C9537BB3726D1256C726"
          "3AD0A5BEBD8A6B53C54FE228D2A621643531DE8EA7A5574FA1B190131DDEE181"},
    {"p", "F069E7F479DE58320F07627D3DC99586F0CB7DC77F7FD05E6154903ECD2AB56B"
          "5C97296FAA99A37184A4AAEAEAE3D79D"},
    {"q", "E9316FE34A3D11D7830A5A11E3763B26EA842E2BBD2C7CDB0F3835AC663E8A5F"
          "66338AD8C168BAD358821954D31D42BF"},
    {"d mod (p - 1)", "E5F577609ABD7A010FED1161189BDC82018BB39902B4E03B96BFCB65B6DBB642"
                      "A68314A872379965F8E9856F451480E5"},
    {"d mod (q - 1)", "BB6BA972B35B2BF8DB70397E0124285C99C60CD9C89C75E9166D65EE1EEB0B09"
                      "ABB9A75198F91497029EE5BF2042773F"},
    {"q^-1 mod p", "914902C51886E2503D99CE3863748537A02E32DFF34DDC8A90DF0227CDA2952A"
                   "78F8A93984FBB7AFDADC9F76FE1D7FFD"},
};

int Nibble(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The bytes of a hex text written straight into pool memory, so that the
// test's own copy of a factor lies where the component's copies must.
SecretBuffer SecretBytes(std::u16string_view hex, bool littleEndian) {
  SecretBuffer bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t at = littleEndian ? bytes.size() - 1 - i : i;
    bytes[at] = static_cast<std::uint8_t>(Nibble(static_cast<char>(hex[2 * i])) << 4 |
                                          Nibble(static_cast<char>(hex[2 * i + 1])));
  }
  return bytes;
}

SecretBuffer SecretBytes(const char* hex, bool littleEndian) {
  const std::string text(hex);
  return SecretBytes(std::u16string(text.begin(), text.end()), littleEndian);
}

bool Within(std::uintptr_t address, const SecretBuffer& buffer) {
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  return begin <= address && address < begin + buffer.size();
}

// Every copy of each factor outside the test's own needles lies on a locked,
// dump-excluded page; returns how many such copies there are of the
// little-endian forms (the kept numbers), so a search that finds nothing
// cannot pass unnoticed.
std::size_t ExpectFactorsOnlyInProtectedPages() {
  const platform::SecretPoolPages pool = platform::CountSecretPoolPages();
  const bool lockGranted = pool.locked == pool.mapped;
  if (!lockGranted) GTEST_LOG_(INFO) << "the system locked no pool page; only the dump exclusion is checked";
  std::size_t kept = 0;
  for (const Factor& factor : kFactors) {
    for (const bool littleEndian : {true, false}) {
      const SecretBuffer needle = SecretBytes(factor.hex, littleEndian);
      for (const std::uintptr_t hit : fixture::FindInMemory({needle.data(), needle.size()})) {
        if (Within(hit, needle)) continue;
        if (littleEndian) ++kept;
        const fixture::PageFlags flags = fixture::FlagsOfPage(reinterpret_cast<const void*>(hit));
        EXPECT_TRUE(flags.dumpExcluded && (flags.locked || !lockGranted))
            << factor.name << (littleEndian ? " (little-endian)" : " (big-endian)") << " at 0x"
            << std::hex << hit << " on a page " << (flags.locked ? "" : "not locked ")
            << (flags.dumpExcluded ? "" : "that a core dump holds");
      }
    }
  }
  return kept;
}

TEST(SecretMemoryTest, FactorsLieOnlyInLockedDumpExcludedPages) {
  if (!fixture::CanReadOwnMemory()) GTEST_SKIP() << "this system does not show a process its memory map";
  MemoryKeyFiles files;
  files.Put("known.ini", KnownKeyIniText());
  MediumHost host(files.Env());
  ASSERT_EQ(host.AuthenticateFile("known.ini", u""), S_OK);
  EXPECT_EQ(host.Call(&SecurityMedium::SignMessageDigest, kUserSignatureKey,
                      u"0123456789ABCDEF0123456789ABCDEF01234567")
                .hr,
            S_OK);
  EXPECT_EQ(host.Call(&SecurityMedium::DecryptSessionKey, kUserCipherKey, known_key::kCryptogram).hr,
            S_OK);
  {
    SCOPED_TRACE("after the medium's operations");
    EXPECT_GT(ExpectFactorsOnlyInProtectedPages(), 0u);
  }

  // The libgcrypt backend on the same key.
  const SecretBuffer n = SecretBytes(known_key::kModulus, false);
  const SecretBuffer d = SecretBytes(known_key::kPrivateExponent, false);
  RsaBlock input{};
  input[kRsaBytes - 1] = 2;
  RsaBlock output{};
  for (const PrivateBackend backend : kPrivateBackends) {
    ASSERT_EQ(RsaPrivatePowerWith(backend, platform::SystemRandom(), nullptr, {n.data(), n.size()},
                                  {d.data(), d.size()}, input, output),
              PrivateResult::Done);
  }
  SCOPED_TRACE("after the private operation of every backend");
  EXPECT_GT(ExpectFactorsOnlyInProtectedPages(), 0u);
}

}  // namespace
