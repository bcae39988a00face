#include "keyfile/native_copy.h"

namespace vmzim::keyfile {

namespace {

// The keys, in the order in which they are copied.
constexpr KeyId kCopiedKeys[] = {kUserCipherKey,    kUserSignatureKey, kBankCipherKey,
                                 kBankSignatureKey, kNewUserCipherKey, kNewUserSignatureKey};

// The file key of the passphrase that opens the source now, the status and the eight
// texts, then the six keys, each stored at once.
void CopyCurrentContact(KeyFile& source, NativeKeyFile& target) {
  target.ProtectWith(source.CopyFileKey());
  target.PutStatus(source.GetStatus(), true);
  for (std::size_t i = 0; i < kContactFieldCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    target.PutField(field, source.GetField(field), true);
  }
  for (const KeyId keyId : kCopiedKeys) {
    const crypto::RsaKeyRecord key = source.GetKey(keyId);
    target.PutKey(key, keyId, true);
  }
}

}  // namespace

std::unique_ptr<NativeKeyFile> CreateNativeCopy(KeyFile& source, const std::string& path,
                                                platform::Environment env) {
  return CreateNativeKeyFile(
      path, [&](NativeKeyFile& target) { CopyCurrentContact(source, target); }, env);
}

}  // namespace vmzim::keyfile
