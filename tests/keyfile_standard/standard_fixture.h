// Standard key files for the tests: three that HBCI4Java's writer saved
// (passphrase "ascii-pass"), loaded from bytes as the medium loads a file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "keyfile/standard_key_file.h"
#include "platform/environment.h"
#include "platform/memory_files.h"

namespace standard_test {

using Bytes = std::vector<std::uint8_t>;

// Two accounts of one bank (country 280, bank code 10020030, host
// hbci.example.com): "Schmidt" (customer 4711) and "Meier" (0815), user keys
// number 1 version 1, the bank's keys number 3 version 4 named BANK7, an
// RDH-2 header.
Bytes TwoAccountFile();
// Schmidt's account alone, with an RDH-10 header.
Bytes Rdh10File();
// Schmidt's account with user keys of 2048 bits (number 2), RDH-2 header.
Bytes LargeKeyFile();

inline constexpr char kPassphrase[] = "ascii-pass";

// The message HNHBK:1:3+000000000123+300+0+1, its RIPEMD-160 digest, and
// the ISO 9796-1 signatures that HBCI4Java made over it with the signature
// keys of Schmidt and Meier.
extern const char kDigestHex[];
extern const char kSchmidtSignatureHex[];
extern const char kMeierSignatureHex[];

// The moduli of Schmidt's keys 129 and 134 and of Meier's 129.
extern const char kSchmidtSignatureModulusHex[];
extern const char kSchmidtCipherModulusHex[];
extern const char kMeierSignatureModulusHex[];

// A header of profile with the keys of passphrase, for a new file.
vmzim::keyfile::standard_protection::NewFileKeys NewKeys(
    vmzim::keyfile::StandardProfile profile, const std::string& passphrase = kPassphrase);

// A file of files opened exclusively and loaded; Failure() when Load
// succeeded.
struct Loaded {
  fixture::Failure failure;
  std::unique_ptr<vmzim::keyfile::StandardKeyFile> keys;
};
Loaded Load(vmzim::platform::FileSystem& files, const std::string& path,
            const std::string& passphrase);

// The ISO 9796-1 signature of the key file's current user signature key
// over kDigestHex, as hex.
std::string SignatureHex(vmzim::keyfile::KeyFile& keys);

}  // namespace standard_test
