// ReadOnlyKeyFile: the base of the layouts that are read once and never
// written (PSID, binary). A changed status, key or passphrase fails with
// Error(E_NOTIMPL, 11) and memory keeps what the file holds; changed texts
// succeed and stay in memory only.
#pragma once
#include <utility>

#include "keyfile/key_file.h"
#include "support/errors.h"

namespace vmzim::keyfile {

class ReadOnlyKeyFile : public KeyFile {
 public:
  using KeyFile::KeyFile;

  void WriteStatus() final { support::ThrowReadOnlyFormat(); }
  void WriteKey(KeyId) final { support::ThrowReadOnlyFormat(); }
  void ChangePassphrase(const support::WideString&) final { support::ThrowReadOnlyFormat(); }
  void WriteKeyPair(KeyId, KeyId) final { support::ThrowReadOnlyFormat(); }
  void WriteContactField(ContactField) final {}
};

}  // namespace vmzim::keyfile
