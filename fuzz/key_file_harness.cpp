#include "key_file_harness.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace fuzz {
namespace {

struct ScratchPath {
  ScratchPath() {
    const unsigned long long tag =
        std::random_device{}() ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    path = (std::filesystem::temp_directory_path() / ("vmzim-fuzz-" + std::to_string(tag) + ".key"))
               .string();
  }
  ~ScratchPath() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::string path;
};

}  // namespace

const std::string& WriteScratchFile(const std::uint8_t* data, std::size_t size) {
  static const ScratchPath scratch;
  std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::abort();
  return scratch.path;
}

void ReadEverything(KeyFile& keys) {
  constexpr KeyId kKeyIds[] = {kUserSignatureKey, kUserCipherKey,    kNewUserCipherKey,
                               kNewUserSignatureKey, kBankSignatureKey, kBankCipherKey};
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

}  // namespace fuzz
