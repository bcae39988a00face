#include "medium_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/prog_id.h"
#include "support/messages.h"
#include "support/wide_string.h"

namespace {

const OLECHAR* Units(std::u16string_view text) {
  return reinterpret_cast<const OLECHAR*>(text.data());
}

HostText Receive(BSTR& received) {
  if (received == nullptr) return std::nullopt;
  std::u16string text(reinterpret_cast<const char16_t*>(received), SysStringLen(received));
  SysFreeString(received);
  received = nullptr;
  return text;
}

}  // namespace

HostString::HostString(const char16_t* text) {
  if (text != nullptr) {
    const std::u16string_view view(text);
    bstr_ = SysAllocStringLen(Units(view), static_cast<UINT>(view.size()));
  }
}

HostString::HostString(std::u16string_view text)
    : bstr_(SysAllocStringLen(Units(text), static_cast<UINT>(text.size()))) {}

HostString::~HostString() { SysFreeString(bstr_); }

ThreadError TakeThreadError() {
  ThreadError error;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return error;
  error.present = true;
  BSTR text = nullptr;
  if (SUCCEEDED(info->GetDescription(&text))) error.description = Receive(text);
  if (SUCCEEDED(info->GetSource(&text))) error.source = Receive(text);
  info->Release();
  return error;
}

std::u16string MessageDescription(MessageId id) {
  return std::u16string(WidenAnsi(MessageText(id)).View());
}

std::u16string DiagnosticDescription(const char* text) {
  return std::u16string(WidenAnsi(text).View());
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string IdentifierOf(const std::filesystem::path& file) { return Widen(file.string()); }

HRESULT MediumHost::Authenticate(const HostString& identifier, const HostString& passphrase) {
  return medium_->Authenticate(identifier.get(), passphrase.get());
}

HRESULT MediumHost::AuthenticateFile(const std::filesystem::path& file, const HostString& passphrase) {
  return Authenticate(HostString(IdentifierOf(file)), passphrase);
}

Answer MediumHost::Parameter(const HostString& name) {
  BSTR out = nullptr;
  const HRESULT hr = medium_->GetParameter(name.get(), &out);
  return {hr, Receive(out)};
}

HRESULT MediumHost::SetParameter(const HostString& name, const HostString& value) {
  return medium_->PutParameter(name.get(), value.get());
}

Answer MediumHost::EncryptSessionKey(LONG keyId, const HostString& hexSessionKey) {
  BSTR out = nullptr;
  const HRESULT hr = medium_->EncryptSessionKey(keyId, hexSessionKey.get(), &out);
  return {hr, Receive(out)};
}

Answer MediumHost::DecryptSessionKey(LONG keyId, const HostString& hexCryptogram) {
  BSTR out = nullptr;
  const HRESULT hr = medium_->DecryptSessionKey(keyId, hexCryptogram.get(), &out);
  return {hr, Receive(out)};
}

Answer MediumHost::SignMessageDigest(LONG keyId, const HostString& hexDigest) {
  BSTR out = nullptr;
  const HRESULT hr = medium_->SignMessageDigest(keyId, hexDigest.get(), &out);
  return {hr, Receive(out)};
}

BoolAnswer MediumHost::VerifySignature(LONG keyId, const HostString& hexDigest,
                                       const HostString& hexSignature) {
  VARIANT_BOOL good = 1;  // not a value the medium gives: shows that it was set
  const HRESULT hr = medium_->VerifySignature(keyId, hexDigest.get(), hexSignature.get(), &good);
  return {hr, good};
}

HRESULT MediumHost::ImportPublicKey(LONG keyId, LONG keyNumber, LONG keyVersion,
                                    const HostString& hexModulus, LONG certificateType,
                                    const HostString& hexCertificate) {
  return medium_->ImportPublicKey(keyId, keyNumber, keyVersion, hexModulus.get(), certificateType,
                                hexCertificate.get());
}

Answer MediumHost::KeyAttribute(LONG keyId, LONG attributeId) {
  BSTR out = nullptr;
  const HRESULT hr = medium_->KeyAttribute(keyId, attributeId, &out);
  return {hr, Receive(out)};
}

HRESULT MediumHost::GeneratePrivateKey(LONG keyId) { return medium_->GeneratePrivateKey(keyId); }
HRESULT MediumHost::ActivateKey(LONG keyId) { return medium_->ActivateKey(keyId); }
HRESULT MediumHost::ChangePassphrase(const HostString& passphrase) {
  return medium_->ChangePassphrase(passphrase.get());
}
HRESULT MediumHost::EraseKey(LONG keyId) { return medium_->EraseKey(keyId); }
HRESULT MediumHost::DeactivateKey(LONG keyId) { return medium_->DeactivateKey(keyId); }

void MediumHost::Restart() {
  medium_.reset();
  medium_ = std::make_unique<SecurityMedium>();
}

std::u16string MediumHost::Text(std::u16string_view name) {
  const Answer answer = Parameter(HostString(name));
  EXPECT_EQ(answer.hr, S_OK) << "Parameter " << std::string(name.begin(), name.end());
  return answer.text.value_or(u"");
}

std::u16string MediumHost::Attribute(LONG keyId, LONG attributeId) {
  const Answer answer = KeyAttribute(keyId, attributeId);
  EXPECT_EQ(answer.hr, S_OK) << "KeyAttribute " << keyId << ", " << attributeId;
  return answer.text.value_or(u"");
}

ScratchDirectory::ScratchDirectory() {
  std::random_device random;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("vmzim-medium-" + std::to_string(random()) + std::to_string(random()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file.string();
}

void WriteFileText(const std::filesystem::path& file, std::string_view text) {
  WriteFileBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

namespace {
// Error information names its source by the class's ProgID; on POSIX the
// module makes it known when it loads, here the tests do.
const bool kProgIdKnown = [] {
  platform::RegisterClassProgId(CLSID_ZIMSecurityRDH, u"Velmont.ZIMSecurityRDH.1");
  return true;
}();
}  // namespace

HostText ExpectedErrorSource() {
  std::u16string progId;
  if (!platform::ProgIdFromClassId(CLSID_ZIMSecurityRDH, progId)) return std::nullopt;
  return progId;
}
