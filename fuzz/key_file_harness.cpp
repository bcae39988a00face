/*
 * Drives a loaded key file through its getters and setters for the fuzz targets. LoadWriteLoad
 * calls ReadEverything outside any try block, so an exception there is a finding, while those of
 * WriteSome are caught.
 */
#include "key_file_harness.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace fuzz {

void ReadEverything(KeyFile& keys) {
  constexpr KeyId kKeyIds[] = {kUserSignatureKey,    kUserCipherKey,    kNewUserCipherKey,
                               kNewUserSignatureKey, kBankSignatureKey, kBankCipherKey};
  // Contacts count from 1; the last one stays selected when the loop ends, so WriteSome then
  // changes that one.
  for (std::int32_t n = 1; n <= keys.ContactCount(); ++n) {
    keys.SelectContact(n);
    for (std::size_t f = 0; f < kContactFieldCount; ++f) {
      const WideString text = keys.GetField(static_cast<ContactField>(f));
      (void)text.CompareView();
    }
    (void)keys.GetStatus();
    for (KeyId id : kKeyIds) {
      const RsaKeyRecord record = keys.GetKey(id);
      (void)record.GetModulusHex();
    }
  }
}

void WriteSome(KeyFile& keys) {
  keys.PutCountryCode(Wide(u"280"), true);
  RsaKeyRecord record = keys.GetKey(kUserSignatureKey);
  record.keyNumber += 1;
  keys.PutKey(record, kUserSignatureKey, true);
  keys.PutStatus(keys.GetStatus() + 1, true);
}

}  // namespace fuzz
