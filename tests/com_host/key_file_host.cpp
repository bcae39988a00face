/*
 * Builds one key file on first demand and hands out copies of it. The first call of
 * TemplateKeyFile runs MakeTemplate, which drives one component object step by step and stops at
 * the first failing HRESULT. The resulting path and failure text stay in function-local statics,
 * so a failed attempt is not repeated. These functions share KeyFolder, whose static object
 * removes the directory when the process ends normally.
 */
#include "key_file_host.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "component_host.h"

namespace {

using enum vmzim::KeyId;

std::string LowerCaseFolder() {
  std::string folder = std::filesystem::temp_directory_path().string() + "/vmzim-com-host-" +
                       std::to_string(getpid());
  // The system's temporary path is lowered too: /tmp/Run gives /tmp/run/vmzim-com-host-4711, a
  // different directory where case matters, which KeyFolder then creates.
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folder;
}

struct FolderCleanup {
  std::string path;
  ~FolderCleanup() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

std::string MakeTemplate(std::string& failure) {
  const std::string folder = KeyFolder();
  const std::string ini = folder + "/keys.ini";
  const std::string native = folder + "/template.rdh";
  // The temporary stream closes at the end of this statement, so the text is written out before
  // Authenticate opens the file.
  std::ofstream(ini, std::ios::binary) << "[RDH]\r\n";

  Ref<IZIMSecurity2> medium;
  HRESULT hr = CreateObject(nullptr, IID_IZIMSecurity2, medium.Put());
  auto check = [&](const char* step) {
    if (SUCCEEDED(hr)) return true;
    char code[16];
    std::snprintf(code, sizeof(code), "%08X", static_cast<unsigned>(hr));
    failure = std::string(step) + " failed with 0x" + code;
    return false;
  };
  if (!check("CreateInstance")) return {};
  hr = medium->Authenticate(HostString(Widen(ini)).Get(), HostString(u"").Get());
  if (!check("Authenticate of the INI key file")) return {};
  hr = medium->put_Parameter(HostString(u"SecurityMediaID").Get(), HostString(Widen(native)).Get());
  if (!check("writing SecurityMediaID")) return {};
  for (LONG key : {kUserSignatureKey, kUserCipherKey}) {
    hr = medium->GeneratePrivateKey(key);
    if (!check("GeneratePrivateKey")) return {};
    hr = medium->ActivateKey(key);
    if (!check("ActivateKey")) return {};
  }
  hr = medium->ChangePassphrase(HostString(kPassphrase).Get());
  if (!check("ChangePassphrase")) return {};
  TakeThreadError();
  return native;
}

}  // namespace

const std::string& KeyFolder() {
  static FolderCleanup folder{[] {
    const std::string path = LowerCaseFolder();
    std::filesystem::create_directories(path);
    return path;
  }()};
  return folder.path;
}

const std::string& TemplateKeyFile(std::string& failure) {
  static std::string reason;
  // MakeTemplate writes into reason, so reason has to be initialised first.
  static const std::string path = MakeTemplate(reason);
  failure = reason;
  return path;
}

std::string CopyOfTemplate(const std::string& name) {
  std::string ignored;
  const std::string copy = KeyFolder() + "/" + name;
  // An empty template path makes copy_file throw, so callers check TemplateKeyFile beforehand.
  std::filesystem::copy_file(TemplateKeyFile(ignored), copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}
