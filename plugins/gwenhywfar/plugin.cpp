// The module's entry point: Gwenhywfar's plugin manager for crypt tokens
// ("ct") loads vmzimrdh.so and calls ct_vmzimrdh_factory, which registers a
// file-device crypt-token plugin that makes the tokens of token.cpp.
#include <cstring>

#include "facts/key_file_layouts.h"
#include "gwen_api.h"
#include "platform/file.h"
#include "token.h"

namespace {

// The layouts the component reads, by the first 64 bytes of a file.
bool IsKeyFile(const char* path) {
  struct Head final : vmzim::platform::ContentBuffer {
    char* Reserve(std::size_t n) override {
      bytes.resize(n);
      return bytes.data();
    }
    void Keep(std::size_t n) noexcept override { bytes.resize(n); }
    std::string bytes;
  } head;
  // Any key file is small; the head decides.
  constexpr std::size_t kLargestKeyFile = 1024 * 1024;
  if (vmzim::platform::SystemFiles().ReadContent(path, kLargestKeyFile, head) != 0) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.bytes.data());
  return vmzim::facts::DetectLayout(vmzim::facts::ProbeOf({bytes, head.bytes.size()})).has_value();
}

GWEN_CRYPT_TOKEN* GWENHYWFAR_CB CreateToken(GWEN_PLUGIN*, const char* name) {
  return vmzim::gwen::NewToken(name);
}

int GWENHYWFAR_CB CheckToken(GWEN_PLUGIN*, GWEN_BUFFER* name) {
  if (GWEN_Buffer_GetUsedBytes(name) == 0) return GWEN_ERROR_BAD_NAME;
  const std::string path = vmzim::gwen::KeyFilePathOf(GWEN_Buffer_GetStart(name));
  return IsKeyFile(path.c_str()) ? 0 : GWEN_ERROR_NOT_SUPPORTED;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) GWEN_PLUGIN* ct_vmzimrdh_factory(
    GWEN_PLUGIN_MANAGER* manager, const char* moduleName, const char* fileName) {
  GWEN_PLUGIN* plugin =
      GWEN_Crypt_Token_Plugin_new(manager, GWEN_Crypt_Token_Device_File, moduleName, fileName);
  GWEN_Crypt_Token_Plugin_SetCreateTokenFn(plugin, CreateToken);
  GWEN_Crypt_Token_Plugin_SetCheckTokenFn(plugin, CheckToken);
  return plugin;
}
