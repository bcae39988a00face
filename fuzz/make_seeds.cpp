// fuzz_seeds <dir>: writes the seed corpus of every fuzz target into
// <dir>/<target>/, made with the key-file fixtures for the fixed user name
// and passphrase of the targets. The PSID and binary seeds start with the
// targets' switch byte.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/ripemd160.h"
#include "crypto/triple_des.h"
#include "fixtures/binary_fixture.h"
#include "fixtures/psid_fixture.h"
#include "fixtures/test_keys.h"
#include "keyfile/native_key_file.h"
#include "keyfile/standard_key_file.h"
#include "platform/environment.h"
#include "platform/memory_files.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Replaces a seed of the same name. A failed open is noticed too, because writing to a stream that
// never opened leaves it in the failed state; the program then ends with status 1.
void WriteSeed(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
    std::exit(1);
  }
}

Bytes WithSwitch(std::uint8_t control, const Bytes& file) {
  // The braces make one element with the value of control; parentheses would make that many zero
  // bytes. The targets read this byte as data[0] and take the rest as the file.
  Bytes seed{control};
  seed.insert(seed.end(), file.begin(), file.end());
  return seed;
}

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

void PsidSeeds(const fs::path& dir) {
  using namespace fixture;
  const PsidFileBuilder oneBank = PsidFileBuilder::WithUserAndBankKeys();
  WriteSeed(dir, "one-bank", WithSwitch(1, oneBank.Build()));
  // The same file with bit 0 clear: the target leaves the digest as the builder made it instead of
  // computing it again.
  WriteSeed(dir, "one-bank-digest-kept", WithSwitch(0, oneBank.Build()));

  PsidFileBuilder twoBanks;
  twoBanks.keys = {
      PsidUserKey('S', 0, "10020030", "kunde1"), PsidBankKey('V', 3, "10020030", "bankX"),
      PsidUserKey('S', 4, "55566677", "kunde2"), PsidBankKey('S', 5, "55566677", "bankY"),
      PsidUserKey('V', 1, "10020030", "kunde3")};
  WriteSeed(dir, "two-banks", WithSwitch(1, twoBanks.Build()));

  PsidFileBuilder special;
  PsidKey open = PsidBankKey('V', 3, "10020030", "a+b:c'?@");
  // The segment loses its last character and gains a binary element of four bytes. After @4@ come
  // exactly +:'? as data, so the quote there is content and the segment ends without a terminator.
  std::string segment = special.KeySegment(open);
  segment.pop_back();
  open.segment = segment + "+@4@+:'?";
  PsidKey empty = PsidBankKey('S', 2);
  // A second key, with no exponent, goes into the same file as the open segment.
  empty.exponent.clear();
  special.keys = {open, empty};
  WriteSeed(dir, "open-segment", WithSwitch(1, special.Build()));

  PsidFileBuilder chainOnly;
  WriteSeed(dir, "no-keys", WithSwitch(1, chainOnly.Build()));
}

void BinarySeeds(const fs::path& dir) {
  using namespace fixture;
  BinaryFileBuilder plain;
  WriteSeed(dir, "plain", WithSwitch(1, plain.Build().bytes));
  WriteSeed(dir, "plain-frame-kept", WithSwitch(0, plain.Build().bytes));

  BinaryFileBuilder wrapped;
  wrapped.wrappedPassphrase = true;
  wrapped.withTrailer = true;
  wrapped.contact->service = 1;
  // Switch 3 sets bits 0 and 1, so the target takes the length as the file size less 11, not less
  // 3: a file of 100 bytes would get 89. The plain seeds use 1 and get the size less 3.
  WriteSeed(dir, "wrapped-trailer", WithSwitch(3, wrapped.Build().bytes));

  BinaryFileBuilder skipped;
  skipped.contact.reset();
  skipped.bankKeys = {MakeBinaryBankKey(2, 3), MakeBinaryBankKey(0, 2)};
  WriteSeed(dir, "no-contact-kind-2", WithSwitch(1, skipped.Build().bytes));
}

// These seeds have no switch byte, since the segment target parses its whole input.
void SegmentSeeds(const fs::path& dir) {
  using namespace fixture;
  PsidFileBuilder builder;
  WriteSeed(dir, "user-key", Text(builder.KeySegment(PsidUserKey('S', 0))));
  WriteSeed(dir, "bank-key", Text(builder.KeySegment(PsidBankKey('V', 3, "1?2", "a:b"))));
  // The binary element @5@ holds the five bytes a+b:' in which the separators are data. Then come
  // an escaped plus sign and an empty binary element, @0@.
  WriteSeed(dir, "binary", Text("HEAD:1:2+@5@a+b:'+X?+Y:@0@:7'"));
  // Number forms for Integer: leading zeros, a zero, an empty element and the largest signed
  // 32-bit value.
  WriteSeed(dir, "numbers", Text("K+42:007:0::2147483647'"));
}

// The first byte is the output width and the text follows as raw 16-bit units in the machine's
// byte order, as the target copies it back with memcpy.
void HexSeeds(const fs::path& dir) {
  auto seed = [&](const std::string& name, std::uint8_t width, const std::u16string& text) {
    Bytes bytes{width};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(text.data());
    bytes.insert(bytes.end(), raw, raw + text.size() * 2);
    WriteSeed(dir, name, bytes);
  };
  // At width 2 the leading 00 pair is dropped, leaving AB CD. The next seed ignores its unpaired C
  // and gives 00 AB; the one after keeps only its first two pairs, A1 B2.
  seed("short", 2, u"00ABCD");
  seed("odd", 2, u"ABC");
  seed("long", 2, u"A1B2C3");
  // After the 00 pair is dropped, 192 digits make 96 pairs, which fill the width exactly.
  seed("key", 96, std::u16string(u"00") + std::u16string(192, u'F'));
  // Only the low byte of U+0141 counts, 0x41 or 'A', and g reads as 0, so that pair gives A0. The
  // final 1 has no partner, and three pairs at width 4 give 00 AB CD A0.
  seed("mixed", 4, u"aBcD\u0141g1");
}

// A native key file: the magic, the contact block and six key slots; the
// user cipher key's exponent encrypted under RIPEMD-160(passphrase)[2..9,
// 11..18] so that the passphrase check passes.
Bytes NativeSeeds(const fs::path& dir) {
  Bytes file(2358, 0);
  std::memcpy(file.data(), "VMRDH210", 8);
  WriteSeed(dir, "new", file);

  file[8] = 2;
  std::memcpy(file.data() + 9, "280", 3);
  std::memcpy(file.data() + 12, "10020030", 8);
  std::memcpy(file.data() + 42, "kunde1", 6);
  std::memcpy(file.data() + 102, "bank1", 5);
  // Must match the passphrase of the targets and of StandardSeeds, because the file key that
  // encrypts the exponents comes from it.
  const std::string passphrase = "Geheim-123";
  const Ripemd160Digest d = Ripemd160(passphrase.data(), passphrase.size());
  std::uint8_t fileKey[16];
  std::memcpy(fileKey, d.data() + 2, 8);
  std::memcpy(fileKey + 8, d.data() + 11, 8);
  struct Slot {
    std::size_t offset;
    char type;
    std::size_t testKey;
    bool user;
  };
  // Slots are 200 bytes apart from 1158, and the sixth ends at 2358, the file size. Those at 1558
  // and 1758 stay zero.
  const Slot kSlots[] = {
      {1158, 'S', 0, true}, {1358, 'V', 1, true}, {1958, 'S', 2, false}, {2158, 'V', 3, false}};
  for (const Slot& slot : kSlots) {
    std::uint8_t* s = file.data() + slot.offset;
    s[0] = 16;
    s[1] = static_cast<std::uint8_t>(slot.type);
    s[2] = '1';
    s[5] = '2';
    const RsaBlock n = fixture::TestKey(slot.testKey).Modulus();
    // The 96-byte modulus fills bytes 8 to 103 of the slot and the exponent bytes 104 to 199,
    // right up to the next slot.
    std::memcpy(s + 8, n.data(), n.size());
    const RsaBlock e = slot.user ? fixture::TestKey(slot.testKey).PrivateExponent()
                                 : fixture::PublicExponentBlock();
    std::memcpy(s + 104, e.data(), e.size());
    if (slot.user) {
      // Each user slot gets its own cipher, so chaining does not run on from one slot to the next.
      // Twelve blocks of 8 bytes are encrypted in place; bank slots hold the public exponent and
      // stay in plain form.
      TripleDesCbc cipher = TripleDesCbc::InitEncrypt(fileKey);
      for (std::size_t i = 0; i < 96; i += 8) cipher.ProcessBlock(s + 104 + i, s + 104 + i);
    }
  }
  WriteSeed(dir, "keys", file);
  return file;
}

// The native seed with keys copied into standard files of both headers,
// and one of them with a changed MAC.
void StandardSeeds(const fs::path& dir, const Bytes& native) {
  for (const keyfile::StandardProfile profile :
       {keyfile::StandardProfile{2}, keyfile::StandardProfile{10}}) {
    // Declared before source, so it outlives the key file that works on it through env.
    MemoryFiles files;
    files.SetBytes("native.rdh", native);
    OpenFile file;
    if (files.OpenExclusive("native.rdh", file) != 0) std::exit(1);
    const Environment env{files, SystemRandom()};
    keyfile::NativeKeyFile source(std::move(file), env);
    source.Load(WidenLatin1("native.rdh"), WideString(), WidenLatin1("Geheim-123"));
    keyfile::CreateStandardCopy(source, "standard.key",
                                keyfile::standard_protection::DeriveNewFileKeys(
                                    profile, 10000, WidenLatin1("Geheim-123"), SystemRandom()),
                                env);
    Bytes copy = files.GetBytes("standard.key");
    WriteSeed(dir, "rdh" + std::to_string(profile), copy);
    // The intact copy is already written, so flipping one bit here affects only the changed-mac
    // seed, which is kept for profile 2 alone.
    copy.back() ^= 1;
    if (profile == 2) WriteSeed(dir, "changed-mac", copy);
  }
}

void IniSeeds(const fs::path& dir) {
  WriteSeed(dir, "empty", Text("[RDH]\r\n"));
  // Modulus and private exponent come from the same test key, so the user's pair belongs together;
  // the bank's modulus comes from another.
  const std::string n = fixture::HexText(fixture::TestKey(1).Modulus().data(), 96);
  const std::string d = fixture::HexText(fixture::TestKey(1).PrivateExponent().data(), 96);
  const std::string bank = fixture::HexText(fixture::TestKey(3).Modulus().data(), 96);
  WriteSeed(
      dir, "keys",
      Text("[RDH]\r\nStatus=2\r\nCountryCode=280\r\nBankCode=10020030\r\nUserID=kunde1\r\n"
           "CustomerID=k1\r\nCommunicationsService=2\r\nCommunicationsAddress=hbci.example.de\r\n"
           "BankCipheringKeyName=280:10020030:BANK?:X:V:1:1\r\nBankCipheringKeyStatus=16\r\n"
           "BankCipheringKey=" +
           bank +
           "\r\nUserCipheringKeyStatus=16\r\n"
           "UserCipheringKeyName=280:10020030:kunde1:V:1:2\r\nUserCipheringPublicKey=" +
           n + "\r\nUserCipheringPrivateKey=" + d + "\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <dir>\n");
    return 2;
  }
  const fs::path root = argv[1];
  PsidSeeds(root / "psid");
  BinarySeeds(root / "binary");
  SegmentSeeds(root / "hbci_segment");
  HexSeeds(root / "hex");
  // Must run before StandardSeeds, which loads the returned file and copies its keys.
  const Bytes native = NativeSeeds(root / "native");
  StandardSeeds(root / "standard", native);
  IniSeeds(root / "ini");
  return 0;
}
