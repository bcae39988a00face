/*
 * Drives a SecurityMedium as a COM host would: texts go in as BSTRs, results come back as optional
 * strings, and errors are taken from the thread's error object. Text and Attribute read through
 * Call and turn a failed result into a test failure. Further helpers provide scratch directories
 * and the error texts and source to expect.
 */
#include "medium_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "com_runtime/prog_id.h"
#include "support/com_ptr.h"
#include "support/messages.h"
#include "support/owned_bstr.h"
#include "support/wide_string.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;
using namespace vmzim::medium;
using namespace vmzim::com;

namespace {

const OLECHAR* Units(std::u16string_view text) {
  return reinterpret_cast<const OLECHAR*>(text.data());
}

}  // namespace

// Takes ownership: the caller's variable becomes null, so it can be reused, and the BSTR is freed
// on return. Null gives nullopt, distinct from an empty string.
HostText Receive(BSTR& received) {
  OwnedBstr owned(std::exchange(received, nullptr));
  if (owned.IsNull()) return std::nullopt;
  return std::u16string(BstrView(owned.Get()));
}

// A null pointer allocates nothing, whereas u"" gives an allocated empty BSTR.
HostString::HostString(const char16_t* text) {
  if (text != nullptr) {
    const std::u16string_view view(text);
    bstr_ = SysAllocStringLen(Units(view), static_cast<UINT>(view.size()));
  }
}

HostString::HostString(std::u16string_view text)
    : bstr_(SysAllocStringLen(Units(text), static_cast<UINT>(text.size()))) {}

HostString::~HostString() { SysFreeString(bstr_); }

// GetErrorInfo clears the thread's error as it hands it over, so a second call in a row finds
// none.
ThreadError TakeThreadError() {
  ThreadError error;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return error;
  error.present = true;
  BSTR text = nullptr;
  if (SUCCEEDED(info->GetDescription(&text))) error.description = Receive(text);
  if (SUCCEEDED(info->GetSource(&text))) error.source = Receive(text);
  return error;
}

std::u16string MessageDescription(MessageId id) {
  return std::u16string(WidenAnsi(MessageText(id)).View());
}

std::u16string DiagnosticDescription(const char* text) {
  return std::u16string(WidenAnsi(text).View());
}

// Widens byte by byte, which is right for ASCII only.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string IdentifierOf(std::string_view path) { return Widen(path); }

HRESULT MediumHost::AuthenticateFile(std::string_view path, const HostString& passphrase) {
  return Call(&SecurityMedium::Authenticate, HostString(IdentifierOf(path)), passphrase);
}

void MediumHost::Restart() {
  // The old medium must go first; assigning alone would construct the new one while the old still
  // held its file.
  medium_.reset();
  medium_ = std::make_unique<SecurityMedium>(env_);
}

// A null text becomes "" here; use Call where the difference matters.
std::u16string MediumHost::Text(std::u16string_view name) {
  const Answer answer = Call(&SecurityMedium::GetParameter, name);
  EXPECT_EQ(answer.hr, S_OK) << "Parameter " << std::string(name.begin(), name.end());
  return answer.text.value_or(u"");
}

std::u16string MediumHost::Attribute(LONG keyId, LONG attributeId) {
  const Answer answer = Call(&SecurityMedium::KeyAttribute, keyId, attributeId);
  EXPECT_EQ(answer.hr, S_OK) << "KeyAttribute " << keyId << ", " << attributeId;
  return answer.text.value_or(u"");
}

ScratchDirectory::ScratchDirectory() {
  std::random_device random;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("vmzim-medium-" + std::to_string(random()) + std::to_string(random()));
    // False means the name is taken, so another is drawn; other errors throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

namespace {
// Error information names its source by the class's ProgID; on POSIX the
// module makes it known when it loads, here the tests do.
const bool kProgIdKnown = [] {
  // Runs while the constant is initialized, before the tests start.
  com_runtime::RegisterClassProgId(CLSID_ZIMSecurityRDH, u"Velmont.ZIMSecurityRDH.1");
  return true;
}();
}  // namespace

HostText ExpectedErrorSource() {
  std::u16string progId;
  if (!com_runtime::ProgIdFromClassId(CLSID_ZIMSecurityRDH, progId)) return std::nullopt;
  return progId;
}
