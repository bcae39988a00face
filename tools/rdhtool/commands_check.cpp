// check: whether the user's keys still work and which bank keys the file
// holds. A damaged byte in a private key shows otherwise only when the bank
// refuses a signature, and one in a bank key as "bad signature" later on.
#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "commands.h"
#include "hex_text.h"
#include "ini_letter.h"
#include "json_writer.h"
#include "key_file_tasks.h"
#include "key_ids.h"
#include "text_table.h"

namespace rdhtool {
namespace {

// What the trial signs and encrypts: any digest and session key will do.
constexpr char kTrialDigest[] = "0123456789ABCDEF0123456789ABCDEF01234567";
constexpr char kTrialSessionKey[] = "00112233445566778899AABBCCDDEEFF";

enum class Verdict { Works, Damaged, Empty };

struct UserKeyTrial {
  LONG keyId;
  std::string_view what;  // what was tried
  Verdict verdict = Verdict::Empty;
  std::string reason;  // for a damaged key
};

bool IsDamage(const ComponentFailure& failure) {
  return ClassifyFailure(failure.Hresult(), failure.Description()) == ExitCode::DamagedFile;
}

// Signs with 129 (a pending 143 first takes its place in the copy) and
// verifies with the key's own modulus imported as the bank's 145.
void TrySignature(MediumClient& copy, const KeyInfo& key, UserKeyTrial& trial) {
  if (key.keyId == kNewUserSignatureKey) copy.ActivateKey(kNewUserSignatureKey);
  copy.PutParameter(u"SignatureMode", u"ISO9796");
  const std::string signature = copy.SignMessageDigest(kUserSignatureKey, kTrialDigest);
  copy.ImportPublicKey(kBankSignatureKey, key.number, key.version, key.modulusHex);
  if (!copy.VerifySignature(kBankSignatureKey, kTrialDigest, signature)) {
    trial.verdict = Verdict::Damaged;
    trial.reason = "its signature does not verify with its own modulus";
  }
}

// Encrypts with the key's modulus imported as the bank's 150 and decrypts
// with the key.
void TryCipher(MediumClient& copy, const KeyInfo& key, UserKeyTrial& trial) {
  copy.ImportPublicKey(kBankCipherKey, key.number, key.version, key.modulusHex);
  const std::string cryptogram = copy.EncryptSessionKey(kBankCipherKey, kTrialSessionKey);
  if (copy.DecryptSessionKey(key.keyId, cryptogram) != kTrialSessionKey) {
    trial.verdict = Verdict::Damaged;
    trial.reason = "it does not decrypt what its modulus encrypted";
  }
}

// Each user key tried on the copy, which the trials change: 143 goes before
// 129 would be needed again, so 129 comes first.
std::vector<UserKeyTrial> TryUserKeys(MediumClient& copy, const std::vector<KeyInfo>& keys) {
  std::vector<UserKeyTrial> trials = {{kUserSignatureKey, "signs and verifies"},
                                      {kNewUserSignatureKey, "signs and verifies"},
                                      {kUserCipherKey, "encrypts and decrypts"},
                                      {kNewUserCipherKey, "encrypts and decrypts"}};
  for (UserKeyTrial& trial : trials) {
    const KeyInfo& key = *std::find_if(keys.begin(), keys.end(),
                                       [&](const KeyInfo& k) { return k.keyId == trial.keyId; });
    if (key.status == kStatusEmpty) continue;
    trial.verdict = Verdict::Works;
    try {
      if (trial.keyId == kUserSignatureKey || trial.keyId == kNewUserSignatureKey) {
        TrySignature(copy, key, trial);
      } else {
        TryCipher(copy, key, trial);
      }
    } catch (const ComponentFailure& failure) {
      if (!IsDamage(failure)) throw;
      trial.verdict = Verdict::Damaged;
      trial.reason = "its private operation fails";
    }
  }
  std::sort(trials.begin(), trials.end(),
            [](const UserKeyTrial& a, const UserKeyTrial& b) { return a.keyId < b.keyId; });
  return trials;
}

std::string_view VerdictWord(Verdict verdict) noexcept {
  switch (verdict) {
    case Verdict::Works:
      return "works";
    case Verdict::Damaged:
      return "damaged";
    case Verdict::Empty:
      break;
  }
  return "empty";
}

// The hash value of the bank's INI letter: RIPEMD-160 over exponent and
// modulus, each filled to 128 bytes.
std::string BankKeyHash(const KeyInfo& key) {
  const std::vector<std::uint8_t> modulus = HexBytes(key.modulusHex);
  return HexText(IniLetterHash(kPublicExponent, modulus));
}

std::string CheckText(const std::string& path, const std::vector<UserKeyTrial>& trials,
                      const std::vector<KeyInfo>& bankKeys) {
  std::string text = "Key file  " + path + "\n\nUser keys, tried through the component\n";
  TextTable table({true, false, false, false});
  for (const UserKeyTrial& trial : trials) {
    table.AddRow({std::to_string(trial.keyId), std::string(KeyRoleName(trial.keyId)),
                  trial.verdict == Verdict::Empty ? "-" : std::string(trial.what),
                  std::string(VerdictWord(trial.verdict)) +
                      (trial.reason.empty() ? "" : ": " + trial.reason)});
  }
  text += table.Render(2);
  text += "\nBank keys: compare the hash values with the bank's INI letter\n";
  for (const KeyInfo& key : bankKeys) {
    text += "  " + KeyLabel(key.keyId);
    if (key.status == kStatusEmpty) {
      text += ": empty\n";
      continue;
    }
    text += ", number " + std::to_string(key.number) + ", version " + std::to_string(key.version) +
            "\n";
    const std::vector<std::uint8_t> hash = HexBytes(BankKeyHash(key));
    const std::span<const std::uint8_t> bytes(hash);
    text += "    " + GroupedHex(bytes.first(10), 1, " ") + "\n";
    text += "    " + GroupedHex(bytes.subspan(10), 1, " ") + "\n";
  }
  return text;
}

std::string CheckJson(const std::string& mediaId, const std::vector<UserKeyTrial>& trials,
                      const std::vector<KeyInfo>& bankKeys) {
  JsonWriter json;
  json.BeginObject().Key("mediaId").String(mediaId).Key("userKeys").BeginArray();
  for (const UserKeyTrial& trial : trials) {
    json.BeginObject()
        .Key("keyId")
        .Number(trial.keyId)
        .Key("result")
        .String(VerdictWord(trial.verdict))
        .Key("reason");
    if (trial.reason.empty()) {
      json.Null();
    } else {
      json.String(trial.reason);
    }
    json.EndObject();
  }
  json.EndArray().Key("bankKeys").BeginArray();
  for (const KeyInfo& key : bankKeys) {
    json.BeginObject().Key("keyId").Number(key.keyId).Key("hash");
    if (key.status == kStatusEmpty) {
      json.Null();
    } else {
      json.String(BankKeyHash(key));
    }
    json.EndObject();
  }
  json.EndArray().EndObject();
  return json.Text();
}

}  // namespace

// The trials run on a temporary native copy beside the file (the interface
// verifies and encrypts only with the bank's keys, which the copy gets from
// the user's), so the file itself is not changed.
ExitCode RunCheck(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  auto medium = context.OpenMedium(mediaId);
  std::vector<KeyInfo> keys;
  for (const KeyRole& role : AllKeys()) keys.push_back(medium->ReadKey(role.keyId));
  std::vector<KeyInfo> bankKeys;
  for (const KeyInfo& key : keys) {
    if (key.keyId == kBankSignatureKey || key.keyId == kBankCipherKey) bankKeys.push_back(key);
  }
  std::vector<UserKeyTrial> trials;
  WithTemporaryNativeCopy(std::move(medium), MediaIdPath(mediaId),
                          [&](MediumClient& copy) { trials = TryUserKeys(copy, keys); });
  context.Print(context.Json() ? CheckJson(mediaId, trials, bankKeys)
                               : CheckText(MediaIdPath(mediaId), trials, bankKeys));
  ExitCode code = ExitCode::Success;
  for (const UserKeyTrial& trial : trials) {
    if (trial.verdict != Verdict::Damaged) continue;
    // The answer above is the whole answer, also under --json: the failure
    // is a line on standard error only.
    const std::string line = "rdhtool check: key " + KeyLabel(trial.keyId) + " of " +
                             MediaIdPath(mediaId) + " is damaged: " + trial.reason + "\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    code = ExitCode::DamagedFile;
  }
  return code;
}

}  // namespace rdhtool
