// A medium keeps the passphrase of its key file for the keys of a standard
// copy, as its bytes: they lie only on pages that are locked in memory and
// left out of core dumps, and nowhere in the process once the medium drops
// them (Authenticate starting again, a new passphrase, the medium's end).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fixtures/process_memory.h"
#include "key_file_fixtures.h"
#include "medium_host.h"
#include "platform/secret_pool.h"
#include "support/secret_buffer.h"

using namespace vmzim;
using namespace vmzim::medium;
using namespace vmzim::support;

namespace {

// The test writes the passphrases as UTF-16 only, so their one-byte form is
// found only where the component made it (and in the needle, which lies in
// pool memory and is left out of the count).
constexpr std::u16string_view kFirst = u"Kept-Zebra-0471";
constexpr std::u16string_view kSecond = u"Kept-Quagga-2938";

SecretBuffer NarrowNeedle(std::u16string_view text) {
  SecretBuffer bytes(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

// The copies of the passphrase's bytes outside the needle; each must lie on
// a locked, dump-excluded page.
std::size_t ProtectedCopies(std::u16string_view passphrase) {
  const platform::SecretPoolPages pool = platform::CountSecretPoolPages();
  const bool lockGranted = pool.locked == pool.mapped;
  const SecretBuffer needle = NarrowNeedle(passphrase);
  const auto begin = reinterpret_cast<std::uintptr_t>(needle.data());
  std::size_t copies = 0;
  for (const std::uintptr_t hit : fixture::FindInMemory({needle.data(), needle.size()})) {
    if (begin <= hit && hit < begin + needle.size()) continue;
    ++copies;
    const fixture::PageFlags flags = fixture::FlagsOfPage(reinterpret_cast<const void*>(hit));
    EXPECT_TRUE(flags.dumpExcluded && (flags.locked || !lockGranted))
        << "a copy at 0x" << std::hex << hit << " on a page " << (flags.locked ? "" : "not locked ")
        << (flags.dumpExcluded ? "" : "that a core dump holds");
  }
  return copies;
}

TEST(KeptPassphraseTest, LiesOnlyOnProtectedPagesAndIsWipedWhenDropped) {
  if (!fixture::CanReadOwnMemory()) GTEST_SKIP() << "this system does not show a process its memory map";
  MemoryKeyFiles files;
  files.Put("known.ini", KnownKeyIniText());
  MediumHost host(files.Env());
  ASSERT_EQ(host.AuthenticateFile("known.ini", kFirst), S_OK);
  EXPECT_EQ(ProtectedCopies(kFirst), 1u) << "after Authenticate";

  // A standard copy derives its keys from the kept bytes and leaves no
  // further copy behind; the medium continues on the copy, whose
  // passphrase is the same.
  ASSERT_EQ(host.Call(&SecurityMedium::PutParameter, u"StandardMediaID",
                      IdentifierOf("copy.key")),
            S_OK);
  EXPECT_EQ(ProtectedCopies(kFirst), 1u) << "after a standard copy";

  ASSERT_EQ(host.Call(&SecurityMedium::ChangePassphrase, kSecond), S_OK);
  EXPECT_EQ(ProtectedCopies(kFirst), 0u) << "after a new passphrase";
  EXPECT_EQ(ProtectedCopies(kSecond), 1u) << "after a new passphrase";

  EXPECT_NE(host.AuthenticateFile("missing.ini", kFirst), S_OK);
  EXPECT_EQ(ProtectedCopies(kSecond), 0u) << "after a failed Authenticate";
  EXPECT_EQ(ProtectedCopies(kFirst), 0u) << "after a failed Authenticate";

  ASSERT_EQ(host.AuthenticateFile("copy.key", kSecond), S_OK);
  EXPECT_EQ(ProtectedCopies(kSecond), 1u) << "after Authenticate on the copy";
  host.Restart();
  EXPECT_EQ(ProtectedCopies(kSecond), 0u) << "after the medium's end";
}

}  // namespace
