// sign, verify, encrypt and decrypt: the per-message operations, hex in and
// hex out. The tool checks that the arguments are hex; their lengths are the
// component's to check.
#include "commands.h"
#include "hex_text.h"
#include "json_writer.h"
#include "key_ids.h"
#include "text_codec.h"

namespace rdhtool {
namespace {

// Each handler calls this before OpenMedium, so a mistyped argument ends the command before a
// passphrase is asked for. Callers go on with the text NormalizeHex returns, not the text as
// typed. A bad digest gives "sign: DIGEST must be hex digits".
std::string HexArgument(std::string_view command, std::string_view what, const std::string& text) {
  const std::optional<std::string> hex = NormalizeHex(text);
  if (!hex)
    throw UsageError(std::string(command) + ": " + std::string(what) + " must be hex digits");
  return *hex;
}

// The answer as one line, or as a JSON object with the key id and the value.
void PrintAnswer(CommandContext& context, LONG keyId, std::string_view name,
                 const std::string& value, std::string_view mode = {}) {
  // Plain output is the bare value, so a script can take the line as it is; key id, name and mode
  // show only under --json.
  if (!context.Json()) {
    context.Print(value + "\n");
    return;
  }
  JsonWriter json;
  json.BeginObject().Key("keyId").Number(keyId);
  // Encrypt and decrypt pass no mode, so their objects have no "mode" member.
  if (!mode.empty()) json.Key("mode").String(mode);
  json.Key(name).String(value).EndObject();
  context.Print(json.Text());
}

}  // namespace

ExitCode RunSign(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const std::string digest = HexArgument("sign", "DIGEST", context.Args()[1]);
  const std::string mode = context.Line().Value("mode").value_or("RSA");
  // The comparison is case-sensitive: "rsa" is refused.
  if (mode != "RSA" && mode != "ISO9796")
    throw UsageError("--mode is ISO9796 or RSA, not '" + mode + "'");
  auto medium = context.OpenMedium(mediaId);
  // SignMessageDigest takes no mode, so the medium must have it before the call.
  medium->PutParameter(u"SignatureMode", BytesToUnits(mode));
  PrintAnswer(context, kUserSignatureKey, "signature",
              medium->SignMessageDigest(kUserSignatureKey, digest), mode);
  return ExitCode::Success;
}

ExitCode RunVerify(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const std::string digest = HexArgument("verify", "DIGEST", context.Args()[1]);
  const std::string signature = HexArgument("verify", "SIGNATURE", context.Args()[2]);
  auto medium = context.OpenMedium(mediaId);
  // This checks against the bank's key 145, not the user's 129, so output of sign does not verify
  // here unless 145 holds the same key, as TrySignature arranges on its copy.
  const bool good = medium->VerifySignature(kBankSignatureKey, digest, signature);
  if (context.Json()) {
    JsonWriter json;
    json.BeginObject().Key("keyId").Number(kBankSignatureKey).Key("good").Bool(good).EndObject();
    context.Print(json.Text());
  } else {
    context.Print(
        good ? "good: the signature matches the digest and the bank signature key 145\n"
             : "BAD: the signature does not match the digest and the bank signature key 145\n");
  }
  // The exit code carries the verdict in both output forms.
  return good ? ExitCode::Success : ExitCode::BadSignature;
}

ExitCode RunEncrypt(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const std::string sessionKey = HexArgument("encrypt", "SESSIONKEY", context.Args()[1]);
  auto medium = context.OpenMedium(mediaId);
  // Key 150 is the bank's, so RunDecrypt, which uses the user's own cipher keys, does not reverse
  // this.
  PrintAnswer(context, kBankCipherKey, "cryptogram",
              medium->EncryptSessionKey(kBankCipherKey, sessionKey));
  return ExitCode::Success;
}

ExitCode RunDecrypt(CommandContext& context) {
  const std::string& mediaId = context.Args()[0];
  const std::string cryptogram = HexArgument("decrypt", "CRYPTOGRAM", context.Args()[1]);
  // A cryptogram opens only with the key whose modulus encrypted it, so --key can pick the new
  // cipher key; without it the current one is used.
  const LONG keyId = context.Line().Has("key") ? ParseKeyId(*context.Line().Value("key"),
                                                            {kUserCipherKey, kNewUserCipherKey})
                                               : kUserCipherKey;
  auto medium = context.OpenMedium(mediaId);
  PrintAnswer(context, keyId, "sessionKey", medium->DecryptSessionKey(keyId, cryptogram));
  return ExitCode::Success;
}

}  // namespace rdhtool
