// ReadOnlyKeyFile: the base of the layouts that are read once and never
// written (PSID, binary). Changes stay in memory: a changed status, key or
// passphrase then fails with Error(E_NOTIMPL, 11), changed texts succeed.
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
  void WriteContactStrings() final {}
};

}  // namespace vmzim::keyfile
