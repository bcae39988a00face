// The current contact of a key file of any layout as a new native key file.
#pragma once
#include <memory>
#include <string>

#include "keyfile/native_key_file.h"

namespace vmzim::keyfile {

// Creates the native key file path (see CreateNativeKeyFile: whole or not
// at all, never over an existing file) holding the current contact of
// source under the passphrase that opens source now: the status, the eight
// texts and the six keys. Returns its object, not loaded. Throws E_FAIL
// when path exists, the system's code when the file cannot be created,
// written or moved (HRESULT_FROM_WIN32(ERROR_DISK_FULL) for a full disk),
// and whatever reading source
// throws (for instance 0x80070015 when its file is gone); then nothing is
// left at path.
std::unique_ptr<NativeKeyFile> CreateNativeCopy(KeyFile& source, const std::string& path,
                                                platform::Environment env);

}  // namespace vmzim::keyfile
