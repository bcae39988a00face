// demo: a complete session of a user and a bank, each with a key file,
// through the component's interface alone. Every step checks what it claims
// and the transcript says what that proved and how long it took.
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "commands.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "hex_text.h"
#include "ini_letter.h"
#include "key_file_tasks.h"
#include "key_ids.h"
#include "passphrase_source.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

namespace platform = vmzim::platform;

// The demo's own passphrases; shown only for the files that --keep keeps.
constexpr std::u16string_view kUserPassphrase = u"demo user passphrase 1";
// Protects user.rdh from step 11 on, and so user-copy.rdh, which is made from it later. A
// passphrase given by the user takes its place.
constexpr std::u16string_view kUserNewPassphrase = u"demo user passphrase 2";
constexpr std::u16string_view kBankPassphrase = u"demo bank passphrase";

constexpr std::string_view kOrderText = "Transfer 100.00 EUR to account 1234567890";
constexpr std::string_view kBankMessage = "Account statement 2024-06-28";
// Both session keys are 32 hex digits, that is 16 bytes. They differ, so a mix-up of the two
// directions in SessionKeys would show.
constexpr std::string_view kSessionKey = "3A7F0C2B9E4D1F6A5C8B0D2E4F6A8C1E";
constexpr std::string_view kNewSessionKey = "C0FFEE00112233445566778899AABBCC";

struct ContactValue {
  std::u16string_view name;
  std::u16string_view value;
};
// WriteContact quotes entries 1 and 2 by index as the bank code and the user in its proof, so
// these two must keep their places.
constexpr ContactValue kUserContact[] = {
    {u"CountryCode", u"280"},
    {u"BankCode", u"10020030"},
    {u"UserID", u"DEMO4711"},
    {u"CustomerID", u"DEMO4711"},
    {u"BankUserID", u"DEMOBANK"},
    {u"CommunicationsService", u"2"},
    {u"CommunicationsAddress", u"hbci.demobank.example"},
    {u"CommunicationsAddressSuffix", u"3000"},
};

// The text says what went wrong, not what was expected. The exception passes through
// Transcript::Step, which marks the step as failed, and ends the demo.
void Expect(bool condition, const std::string& what) {
  if (!condition) throw ToolFailure(ExitCode::Failure, "demo: " + what);
}

std::string DigestOf(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return HexText(PublicDigest(std::span<const std::uint8_t>(bytes, text.size())));
}

// Only the modulus comes from the key; the exponent is the shared constant. Number, version and
// status therefore do not affect the value, and two sides holding the same modulus get the same
// hash.
std::string IniHash(const KeyInfo& key) {
  return GroupedHex(IniLetterHash(kPublicExponent, HexBytes(key.modulusHex)), 2, " ");
}

// Keeps the first 16 and the last 8 digits, so a signature of 192 digits shrinks to 27 characters.
// The text must have at least 8 digits, or the subtraction wraps and substr throws.
std::string Abbreviated(const std::string& hex) {
  return hex.substr(0, 16) + "..." + hex.substr(hex.size() - 8);
}

// a - b for big-endian numbers of the same width with a >= b.
std::vector<std::uint8_t> Difference(const std::vector<std::uint8_t>& a,
                                     const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> result(a.size());
  int borrow = 0;
  // Runs from the last byte, the least significant, to the first. The test comes before the
  // decrement, so index 0 is still handled and the unsigned counter is not used after it wraps.
  for (std::size_t i = a.size(); i-- > 0;) {
    // A negative digit borrows 256 from the next byte. For 02 00 minus 00 01, the low byte gives
    // -1, stored as FF with a borrow of 1; the high byte gives 2 - 0 - 1 = 1, so the result is 01
    // FF.
    int digit = a[i] - (i < b.size() ? b[i] : 0) - borrow;
    borrow = digit < 0 ? 1 : 0;
    result[i] = static_cast<std::uint8_t>(digit + 256 * borrow);
  }
  return result;
}

// Runs the steps, numbers and times them, and prints the result to standard output. A step's body
// returns its proof as lines and reports failure by throwing, so the proof appears only after the
// whole body has succeeded.
class Transcript {
 public:
  static constexpr std::size_t kLineWidth = 78;

  using Body = std::function<std::vector<std::string>()>;

  // Runs one step: its title and time, then the lines of what it proved.
  void Step(const std::string& title, const Body& body) {
    // Counted before the body runs, so that Numbered gives a failing step its own number too.
    ++steps_;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> proof;
    try {
      proof = body();
    } catch (...) {
      Line(Numbered(title) + "  FAILED");
      throw;
    }
    // Taken before anything is printed, so the time covers the body alone.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    total_ += elapsed;
    std::string head = Numbered(title);
    const std::string time = Milliseconds(elapsed);
    // Pads the title so that the time ends at column 78. A head of 50 characters with the time
    // "120 ms" grows to 72, and 72 + 6 = 78. A longer title pushes the time to the right but keeps
    // two spaces before it.
    head.resize(std::max<std::size_t>(head.size() + 2, kLineWidth - time.size()), ' ');
    Line(head + time);
    for (const std::string& line : proof) Line("      " + line);
    Line("");
  }

  void Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    // Flushed line by line, so that a finished step shows while the next one, perhaps a slow key
    // generation, is running.
    std::fflush(stdout);
  }
  int Steps() const noexcept { return steps_; }
  std::string Total() const { return Milliseconds(total_); }

 private:
  std::string Numbered(const std::string& title) const {
    char number[8];
    // The width of 3 and two spaces make 5 characters, which the proof lines' indent of 6 just
    // exceeds. The buffer holds numbers of up to five digits.
    std::snprintf(number, sizeof number, "%3d  ", steps_);
    return number + title;
  }
  static std::string Milliseconds(std::chrono::steady_clock::duration elapsed) {
    // Cuts off fractions of a millisecond. The total is summed before this cut, so it can exceed
    // the sum of the printed times: two steps of 1.6 ms print as 1 ms each but total 3 ms.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return std::to_string(ms) + " ms";
  }

  int steps_ = 0;
  std::chrono::steady_clock::duration total_{};
};

// The demo's directory: the one given (kept), or a private temporary one,
// removed at the end unless --keep.
class DemoDirectory {
 public:
  DemoDirectory(const std::vector<std::string>& args, bool keep) {
    if (args.empty()) {
      if (const platform::Win32Code code =
              platform::MakePrivateTemporaryFolder("rdhtool-demo-", path_);
          code != 0) {
        throw ToolFailure(ExitCode::Failure,
                          "cannot create a temporary directory: " + FileErrorText(code));
      }
      // Set once the folder exists, and only on this path: a directory named by the user is not
      // removed, with or without --keep.
      remove_ = !keep;
      return;
    }
    path_ = args[0];
    if (!platform::NameIsTaken(path_)) {
      if (const platform::Win32Code code = platform::MakeFolder(path_); code != 0) {
        throw ToolFailure(ExitCode::Failure,
                          "cannot create the directory " + path_ + ": " + FileErrorText(code));
      }
    } else if (platform::KindOfPath(path_) != platform::PathKind::Directory ||
               !platform::IsEmptyFolder(path_)) {
      // The directory must be empty because the demo creates files under fixed names in it.
      throw UsageError(path_ + " must be a new or empty directory");
    }
  }
  ~DemoDirectory() {
    // Runs on return from RunDemo and also when an exception unwinds it, so a failed demo leaves
    // no temporary files either. The key files must have been released by then.
    if (remove_) platform::RemoveFolderWithFiles(path_);
  }
  DemoDirectory(const DemoDirectory&) = delete;
  DemoDirectory& operator=(const DemoDirectory&) = delete;

  std::string File(const std::string& name) const { return platform::JoinPath(path_, name); }
  const std::string& Path() const noexcept { return path_; }
  bool Removed() const noexcept { return remove_; }

 private:
  std::string path_;
  bool remove_ = false;
};

// Holds the two parties, user_ and bank_, as open media and plays the steps on them. The steps
// build on one another: the keys, the passphrase and the open files that one leaves behind are
// what the next expects, so they can't be reordered or left out singly.
class Demo {
 public:
  // keptPassphrase, when not empty, protects the files that are kept: the
  // user's after the change of step 11, and the bank's.
  Demo(Component& component, const DemoDirectory& directory, const SecretText& keptPassphrase)
      : component_(component),
        userFile_(directory.File("user.rdh")),
        bankFile_(directory.File("bank.rdh")),
        copyFile_(directory.File("user-copy.rdh")) {
    // The user's file starts with the fixed passphrase even when one was given, so that step 11
    // has a change to make. The given one becomes the new passphrase there.
    userPassphrase_.Assign(kUserPassphrase);
    bankPassphrase_.Assign(keptPassphrase.View().empty() ? kBankPassphrase : keptPassphrase.View());
    userNewPassphrase_.Assign(keptPassphrase.View().empty() ? kUserNewPassphrase
                                                            : keptPassphrase.View());
  }

  // WriteContact leaves user_ open for the steps after it, and step 4 opens bank_. Convert comes
  // last because it gives user_ away.
  void Run(Transcript& t) {
    t.Step("Create the user's key file user.rdh",
           [&] { return CreateFile(userFile_, userPassphrase_); });
    t.Step("Write the user's contact data", [&] { return WriteContact(); });
    t.Step("Generate and activate the user's keys 129 and 134",
           [&] { return GenerateUserKeys(user_); });
    t.Step("Create bank.rdh, the bank's medium, with its keys", [&] {
      std::vector<std::string> proof = CreateFile(bankFile_, bankPassphrase_);
      // CreateFile closed its own medium on return, so the file is free to be opened here for the
      // rest of the demo.
      bank_ = Open(bankFile_, bankPassphrase_);
      for (const std::string& line : GenerateUserKeys(bank_)) proof.push_back(line);
      return proof;
    });
    t.Step("Exchange the public keys as 145 and 150 on each side", [&] { return ExchangeKeys(); });
    t.Step("The user signs an order in both modes; the bank verifies",
           [&] { return SignInBothModes(); });
    t.Step("The bank signs a message; the user verifies", [&] { return BankSigns(); });
    t.Step("Encrypt a session key for the bank and one for the user",
           [&] { return SessionKeys(); });
    t.Step("Key change (rdhtool renew 129 and 134): the new keys 143 and 142",
           [&] { return GenerateNewKeys(); });
    t.Step("Key change (rdhtool activate 142 and 143): decrypt with 142, then activate",
           [&] { return ActivateNewKeys(); });
    t.Step("Change the passphrase of user.rdh and authenticate again",
           [&] { return ChangePassphrase(); });
    t.Step("A second opener is refused while the file is held", [&] { return ExclusiveOpen(); });
    t.Step("Convert user.rdh into the new native file user-copy.rdh", [&] { return Convert(); });
    // Both media let go of their key files here, so the files are free by the time RunDemo prints
    // how to open them.
    user_.reset();
    bank_.reset();
  }

 private:
  std::unique_ptr<MediumClient> Open(const std::string& path, const SecretText& passphrase) {
    auto medium = std::make_unique<MediumClient>(component_);
    // When this throws, the unique_ptr destroys the medium, so a failed attempt leaves no object
    // behind.
    medium->Authenticate(path, passphrase);
    return medium;
  }

  // How opening the file fails, as the tool would classify it; Success when
  // it opens.
  ExitCode OpenFailure(const std::string& path, const SecretText& passphrase) {
    try {
      // The returned medium is dropped at once, so an attempt that succeeds does not keep the file
      // held. Exceptions other than ComponentFailure pass through to the step.
      Open(path, passphrase);
    } catch (const ComponentFailure& failure) {
      return ClassifyFailure(failure.Hresult(), failure.Description());
    }
    return ExitCode::Success;
  }

  std::vector<std::string> CreateFile(const std::string& path, const SecretText& passphrase) {
    CreateNativeKeyFile(component_, path, passphrase);
    // Opening the finished file anew tests what was written and the passphrase together. The
    // medium closes at the end of the function, which frees the file for the next opener.
    auto medium = Open(path, passphrase);
    for (const KeyRole& key : AllKeys()) {
      Expect(medium->ReadKey(key.keyId).status == kStatusEmpty, "a new key file holds a key");
    }
    return {"a native key file made through the interface as the copy of an empty INI",
            "file; it opens with its passphrase and its six keys are empty"};
  }

  std::vector<std::string> WriteContact() {
    user_ = Open(userFile_, userPassphrase_);
    for (const ContactValue& value : kUserContact) user_->PutParameter(value.name, value.value);
    // A second medium reads the file as it is on disk. The first releases
    // it meanwhile, since a key file is held exclusively.
    user_.reset();
    auto check = Open(userFile_, userPassphrase_);
    for (const ContactValue& value : kUserContact) {
      Expect(check->GetParameter(value.name) == value.value,
             "the contact data did not reach the file");
    }
    // The checking medium becomes the user's for the following steps. Opening yet another one
    // would fail while this one holds the file.
    user_ = std::move(check);
    return {"every value went to the file at once: a new authentication reads all",
            std::to_string(std::size(kUserContact)) + " of them back (bank code " +
                Utf16ToUtf8(kUserContact[1].value) + ", user " +
                Utf16ToUtf8(kUserContact[2].value) + ")"};
  }

  // Serves both parties. In its own file the bank, like the user, keeps its private keys in slots
  // 129 and 134.
  std::vector<std::string> GenerateUserKeys(std::unique_ptr<MediumClient>& medium) {
    std::vector<std::string> proof;
    for (const LONG keyId : {kUserSignatureKey, kUserCipherKey}) {
      medium->GeneratePrivateKey(keyId);
      // Generating and activating are separate steps: a key goes from empty to inactive to active,
      // and the check between them sees the middle state.
      Expect(medium->ReadKey(keyId).status == kStatusInactive, "a generated key is not inactive");
      medium->ActivateKey(keyId);
      const KeyInfo key = medium->ReadKey(keyId);
      Expect(key.status == kStatusActive && key.number == 1 && key.version == 1,
             "a first key is not active with number 1, version 1");
      proof.push_back(std::to_string(keyId) + "  number 1, version 1, active, fingerprint " +
                      ModulusFingerprint(key.modulusHex));
    }
    return proof;
  }

  std::vector<std::string> ExchangeKeys() {
    const KeyInfo userSign = user_->ReadKey(kUserSignatureKey);
    const KeyInfo userCipher = user_->ReadKey(kUserCipherKey);
    const KeyInfo bankSign = bank_->ReadKey(kUserSignatureKey);
    const KeyInfo bankCipher = bank_->ReadKey(kUserCipherKey);
    // The slots change on the way: one side's own 129 becomes the other's 145, and its 134 becomes
    // the other's 150. Number and version travel with the modulus.
    user_->ImportPublicKey(kBankSignatureKey, bankSign.number, bankSign.version,
                           bankSign.modulusHex);
    user_->ImportPublicKey(kBankCipherKey, bankCipher.number, bankCipher.version,
                           bankCipher.modulusHex);
    bank_->ImportPublicKey(kBankSignatureKey, userSign.number, userSign.version,
                           userSign.modulusHex);
    bank_->ImportPublicKey(kBankCipherKey, userCipher.number, userCipher.version,
                           userCipher.modulusHex);
    const KeyInfo bankView = bank_->ReadKey(kBankSignatureKey);
    Expect(bankView.modulusHex == userSign.modulusHex && bankView.status == kStatusInactive,
           "the imported key differs from the original");
    // This is the comparison an INI letter stands for: both hashes are computed separately, one
    // from the user's key and one from the bank's copy.
    Expect(IniHash(bankView) == IniHash(userSign), "the INI-letter hash values differ");
    return {"each side reads back the other's moduli unchanged (imported keys are",
            "inactive and usable at once); the INI letter hash of the user's key 129,",
            IniHash(userSign) + ",", "is the one the bank computes from its copy"};
  }

  // Both modes compute s = digest block ^ d mod n; RSA answers s itself,
  // ISO9796 the lesser of s and n - s (ISO/IEC 9796-1).
  std::vector<std::string> SignInBothModes() {
    const std::string digest = DigestOf(kOrderText);
    // One more digit at the end makes a different order, whose digest must not match the
    // signature.
    const std::string otherDigest = DigestOf(std::string(kOrderText) + "0");
    std::vector<std::string> signatures;
    // RSA must come first: the code below takes signatures[0] as s itself and compares the ISO9796
    // result with it.
    for (const char* mode : {"RSA", "ISO9796"}) {
      user_->PutParameter(u"SignatureMode", BytesToUnits(mode));
      const std::string signature = user_->SignMessageDigest(kUserSignatureKey, digest);
      // 192 hex digits are 96 bytes, or 768 bits.
      Expect(signature.size() == 192, "the signature is not 96 bytes");
      Expect(bank_->VerifySignature(kBankSignatureKey, digest, signature),
             std::string("the bank rejects the signature of mode ") + mode);
      Expect(!bank_->VerifySignature(kBankSignatureKey, otherDigest, signature),
             "the signature verifies for another digest");
      signatures.push_back(signature);
    }
    // Kept for ActivateNewKeys, which checks that this signature stops verifying once the key is
    // replaced.
    firstSignature_ = signatures[0];
    const std::string modulus = user_->ReadKey(kUserSignatureKey).modulusHex;
    // With small numbers, n = 55 and s = 40 give a complement of 15, and ISO9796 answers 15 as the
    // lesser. With s = 10 the complement is 45, and it answers s itself. Which case occurs depends
    // on the key, so both are accepted.
    const std::string complement =
        HexText(Difference(HexBytes(modulus), HexBytes(signatures[0])));
    const bool same = signatures[1] == signatures[0];
    Expect(same || signatures[1] == complement, "the ISO9796 signature is neither s nor n - s");
    return {"digest " + digest + " (RIPEMD-160)", "RSA      s     = " + Abbreviated(signatures[0]),
            "ISO9796  " + std::string(same ? "s    " : "n - s") + " = " +
                Abbreviated(signatures[1]) +
                (same ? " (s is the lesser)" : " (n - s is the lesser)"),
            "both verify with the bank's copy of key 129; for the digest of a",
            "changed order neither does"};
  }

  std::vector<std::string> BankSigns() {
    const std::string digest = DigestOf(kBankMessage);
    // The loop in SignInBothModes set the mode on the user's medium; the bank's medium needs its
    // own setting before it signs.
    bank_->PutParameter(u"SignatureMode", u"ISO9796");
    // The bank signs with its own key in slot 129, which the user holds as 145.
    const std::string signature = bank_->SignMessageDigest(kUserSignatureKey, digest);
    Expect(user_->VerifySignature(kBankSignatureKey, digest, signature),
           "the user rejects the bank's signature");
    return {"the user's key 145 verifies the bank's ISO 9796-1 signature"};
  }

  std::vector<std::string> SessionKeys() {
    // The sender encrypts with its slot 150, the other side's public key, and the receiver
    // decrypts with its own private key in slot 134.
    const std::string forBank = user_->EncryptSessionKey(kBankCipherKey, kSessionKey);
    Expect(bank_->DecryptSessionKey(kUserCipherKey, forBank) == kSessionKey,
           "the bank decrypts another key");
    const std::string forUser = bank_->EncryptSessionKey(kBankCipherKey, kNewSessionKey);
    Expect(user_->DecryptSessionKey(kUserCipherKey, forUser) == kNewSessionKey,
           "the user decrypts another key");
    return {"session key " + std::string(kSessionKey),
            "-> cryptogram " + Abbreviated(forBank) + " (key 150, the bank's public",
            "cipher key) -> the bank's private key 134 gives it back; likewise from",
            "the bank to the user"};
  }

  std::vector<std::string> GenerateNewKeys() {
    std::vector<std::string> proof;
    for (const LONG keyId : {kNewUserCipherKey, kNewUserSignatureKey}) {
      user_->GeneratePrivateKey(keyId);
      const KeyInfo key = user_->ReadKey(keyId);
      // The new key keeps number 1 and takes version 2, following version 1 in the slot it will
      // replace. It waits as inactive until ActivateNewKeys.
      Expect(key.status == kStatusInactive && key.number == 1 && key.version == 2,
             "a new key does not continue the numbering");
      proof.push_back(std::to_string(keyId) + "  number 1, version 2, inactive, fingerprint " +
                      ModulusFingerprint(key.modulusHex));
      // The bank learns the new public keys (in practice by a key change message).
      bank_->ImportPublicKey(keyId == kNewUserCipherKey ? kBankCipherKey : kBankSignatureKey,
                             key.number, key.version, key.modulusHex);
    }
    // The bank already encrypts for the new key, while the user's slot 134 still holds version 1.
    // ActivateNewKeys starts from this state.
    Expect(user_->ReadKey(kUserCipherKey).version == 1, "the current key changed");
    proof.push_back("the current keys 129 and 134 stay in use meanwhile");
    return proof;
  }

  std::vector<std::string> ActivateNewKeys() {
    // Must happen before the activation, which empties slot 142. It shows that a session key
    // encrypted for the new key can be read even while the old one is still in use.
    const std::string cryptogram = bank_->EncryptSessionKey(kBankCipherKey, kNewSessionKey);
    Expect(user_->DecryptSessionKey(kNewUserCipherKey, cryptogram) == kNewSessionKey,
           "the new cipher key does not decrypt");
    user_->ActivateKey(kNewUserCipherKey);
    user_->ActivateKey(kNewUserSignatureKey);
    for (const LONG keyId : {kUserCipherKey, kUserSignatureKey}) {
      // Activation moves each new key into the slot of the current one: 142 into 134 and 143 into
      // 129. Version 2 there shows that the old key is gone.
      const KeyInfo key = user_->ReadKey(keyId);
      Expect(key.status == kStatusActive && key.version == 2,
             "the new key did not replace the old one");
    }
    for (const LONG keyId : {kNewUserCipherKey, kNewUserSignatureKey}) {
      Expect(user_->ReadKey(keyId).status == kStatusEmpty, "the new key's slot is not empty");
    }
    const std::string digest = DigestOf(kOrderText);
    // The user's medium was left in ISO9796 by the last pass of SignInBothModes. RSA is also the
    // mode of firstSignature_.
    user_->PutParameter(u"SignatureMode", u"RSA");
    const std::string signature = user_->SignMessageDigest(kUserSignatureKey, digest);
    Expect(bank_->VerifySignature(kBankSignatureKey, digest, signature),
           "the new signature key is rejected");
    // Both signatures cover the same order text, so the key is the one thing that can make the old
    // one fail.
    Expect(!bank_->VerifySignature(kBankSignatureKey, digest, firstSignature_),
           "a signature of the old key still verifies");
    return {"a session key for the new key 142 decrypts before activation; then 134",
            "and 129 are version 2 and active, 142 and 143 empty; the bank verifies",
            "signatures of the new key 129 and no longer those of the old one"};
  }

  std::vector<std::string> ChangePassphrase() {
    user_->ChangePassphrase(userNewPassphrase_);
    // The file must be released first. Otherwise the attempt with the old passphrase would fail
    // because the file is held, not because the passphrase is wrong.
    user_.reset();
    Expect(OpenFailure(userFile_, userPassphrase_) == ExitCode::WrongPassphrase,
           "the old passphrase still opens the file");
    // From here on userPassphrase_ is the one that opens the file; ExclusiveOpen and Convert rely
    // on it.
    userPassphrase_.Assign(userNewPassphrase_.View());
    user_ = Open(userFile_, userPassphrase_);
    Expect(user_->ReadKey(kUserCipherKey).status == kStatusActive, "the keys are lost");
    return {"the old passphrase is refused as wrong, the new one opens the file,",
            "and the user's keys are intact"};
  }

  std::vector<std::string> ExclusiveOpen() {
    // user_ holds the file, and the passphrase is the right one, so the refusal can't be put down
    // to a wrong passphrase.
    Expect(OpenFailure(userFile_, userPassphrase_) == ExitCode::FileUnavailable,
           "a second medium could open the held key file");
    return {"while one medium holds user.rdh, another cannot open it"};
  }

  std::vector<std::string> Convert() {
    // Read while user_ is still open, for the comparison at the end of this step.
    const KeyInfo signKey = user_->ReadKey(kUserSignatureKey);
    // The medium is handed over, so user_ must not be used afterwards. No separate passphrase is
    // given, and the copy opens with the user's current one.
    WriteNewNativeKeyFile(std::move(user_), copyFile_, SecretText());
    auto copy = Open(copyFile_, userPassphrase_);
    // Possible only because the medium handed over above no longer holds user.rdh.
    auto original = Open(userFile_, userPassphrase_);
    for (const ContactValue& value : kUserContact) {
      Expect(copy->GetParameter(value.name) == value.value, "the copy lacks contact data");
    }
    // Covers the empty slots as well, so a key that turned up in the copy alone would be noticed.
    for (const KeyRole& key : AllKeys()) {
      const KeyInfo a = original->ReadKey(key.keyId);
      const KeyInfo b = copy->ReadKey(key.keyId);
      Expect(a.status == b.status && a.number == b.number && a.version == b.version &&
                 a.modulusHex == b.modulusHex,
             "the copy's keys differ");
    }
    const std::string digest = DigestOf(kOrderText);
    copy->PutParameter(u"SignatureMode", u"ISO9796");
    original->PutParameter(u"SignatureMode", u"ISO9796");
    // Equal moduli show only that the public halves agree. The same signature for the same digest
    // in the same mode shows that the private key was carried over too.
    Expect(copy->SignMessageDigest(kUserSignatureKey, digest) ==
               original->SignMessageDigest(kUserSignatureKey, digest),
           "the copy signs differently");
    Expect(ModulusFingerprint(signKey.modulusHex) ==
               ModulusFingerprint(copy->ReadKey(kUserSignatureKey).modulusHex),
           "the copy's signature key differs");
    return {"the copy opens with the same passphrase, holds the same contact data and",
            "six keys, and its private signature key makes the same signature"};
  }

  // A reference: the component must outlive the demo and the media made from it.
  Component& component_;
  std::string userFile_, bankFile_, copyFile_;
  SecretText userPassphrase_, bankPassphrase_, userNewPassphrase_;
  std::unique_ptr<MediumClient> user_, bank_;
  std::string firstSignature_;
};

}  // namespace

// Sets up the directory and the passphrase, runs the steps and prints the closing lines. A failed
// step leaves by exception, so the success message and the exit code are reached only when the
// whole session went through.
ExitCode RunDemo(CommandContext& context) {
  // Comes before the directory is made, so a module that can't be loaded leaves no folder behind.
  Component& component = context.LoadedComponent();
  // Declared before demo and so destroyed after it: the media release their key files before the
  // directory is removed.
  const DemoDirectory directory(context.Args(), context.Line().Has("keep"));
  SecretText keptPassphrase;
  const PassphraseSource source = CurrentPassphraseSource(context.Line());
  // Without a passphrase option nothing is asked for, and the demo uses its fixed passphrases.
  if (source.Given()) {
    ReadPassphrase(source, "", keptPassphrase);
    // Demo takes an empty passphrase to mean that none was given and would fall back to its own,
    // so an empty one is refused here.
    if (keptPassphrase.View().empty())
      throw UsageError("the passphrase for the kept files is empty");
  }
  Transcript transcript;
  transcript.Line("rdhtool demo: a user and a bank, each with a key file, exchange keys, sign,");
  transcript.Line("verify and encrypt, change keys and a passphrase, and convert a key file.");
  transcript.Line("Directory: " + directory.Path() +
                  (directory.Removed() ? " (removed at the end; --keep keeps it)" : ""));
  transcript.Line("");
  Demo demo(component, directory, keptPassphrase);
  demo.Run(transcript);
  transcript.Line("All " + std::to_string(transcript.Steps()) + " steps succeeded in " +
                  transcript.Total() +
                  (directory.Removed() ? "." : "; the key files are in " + directory.Path() + "."));
  // Only files that remain need this hint. It names the user's passphrase after the change in step
  // 11, which user-copy.rdh shares.
  if (!directory.Removed()) {
    // These files are the demo's; its passphrases are no secret of anyone.
    transcript.Line(
        keptPassphrase.View().empty()
            ? "user.rdh and user-copy.rdh open with the passphrase \"" +
                  Utf16ToUtf8(kUserNewPassphrase) + "\", bank.rdh with \"" +
                  Utf16ToUtf8(kBankPassphrase) + "\" (give --passphrase-file to choose one)."
            : "user.rdh, user-copy.rdh and bank.rdh open with the passphrase you gave.");
  }
  return ExitCode::Success;
}

}  // namespace rdhtool
