/*
 * Fills, opens and damages one native key file that lives in files_ under path_. An object from
 * Create or Open has the file open, so it should go out of scope before the bytes are edited or
 * the file is opened again. The byte editors take a copy of the whole content, change it and store
 * it back, and the next Open then loads the damaged file. WriteFullFile is the usual start: it
 * replaces the file and closes it again before returning.
 */
#include "native_fixture.h"

#include "fixtures/scratch_file.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::crypto;
using namespace vmzim::keyfile;

namespace native_test {

std::unique_ptr<NativeKeyFile> NativeFileTest::Create(const WideString& passphrase) {
  return CreateNativeKeyFile(
      path_, [&](NativeKeyFile& file) { file.ChangePassphrase(passphrase); }, Env());
}

void NativeFileTest::CreateEmptyFile() {
  CreateNativeKeyFile(
      path_, [](NativeKeyFile&) {}, Env());
}

std::unique_ptr<NativeKeyFile> NativeFileTest::Open(const WideString& passphrase) {
  auto file = std::make_unique<NativeKeyFile>(fixture::OpenExclusive(path_, files_), Env());
  file->Load(WidePath(), WideString(), passphrase);
  return file;
}

fixture::Failure NativeFileTest::OpenFailure(const WideString& passphrase) {
  // The object Open returns is dropped at once, so the file is closed again when the caller looks
  // at its bytes, even after a successful load.
  return fixture::CatchFailure([&] { Open(passphrase); });
}

// Hands the object back through a parameter because a fatal ASSERT only compiles in a function
// that returns void.
void NativeFileTest::OpenThenReplaceByCopy(const WideString& passphrase,
                                           std::unique_ptr<NativeKeyFile>& file) {
  file = std::make_unique<NativeKeyFile>(fixture::OpenExclusive(path_, files_), Env());
  file->Load(WidePath(), WideString(), passphrase);
  files_.PutNewFile(path_, Bytes());
  ASSERT_FALSE(files_.Held(path_));
}

void NativeFileTest::WriteFullFile(const WideString& passphrase) {
  // CreateNativeKeyFile refuses a path that exists, so a file from an earlier call has to go
  // first.
  files_.RemoveFile(path_);
  std::unique_ptr<NativeKeyFile> file = Create(passphrase);
  file->PutStatus(2, true);
  file->PutCountryCode(Wide(u"280"), true);
  file->PutBankCode(Wide(u"12030000"), true);
  file->PutUserID(Wide(u"USER1"), true);
  file->PutCustomerID(Wide(u"CUSTOMER1"), true);
  file->PutBankUserID(Wide(u"BANK1"), true);
  file->PutCommunicationsService(Wide(u"2"), true);
  file->PutCommunicationsAddress(Wide(u"hbci.example.com"), true);
  file->PutCommunicationsAddressSuffix(Wide(u"443"), true);
  file->PutKey(TestKeyRecord(0, KeyStatus::Active, 1, 2), kUserCipherKey, true);
  file->PutKey(TestKeyRecord(1, KeyStatus::Active, 3, 4), kUserSignatureKey, true);
  file->PutKey(TestKeyRecord(2, KeyStatus::Inactive, 5, 6), kNewUserCipherKey, true);
  file->PutKey(TestKeyRecord(3, KeyStatus::Inactive, 7, 8), kNewUserSignatureKey, true);
  // The records made from test keys carry private exponents. Both bank records get theirs
  // replaced, one by zeros and one by the public exponent, so no private exponent reaches a bank
  // slot.
  RsaKeyRecord bankSignature = TestKeyRecord(4, KeyStatus::Active, 9, 10);
  bankSignature.exponent = RsaBlock{};
  RsaKeyRecord bankCipher = TestKeyRecord(5, KeyStatus::Inactive, 11, 12);
  bankCipher.exponent = fixture::PublicExponentBlock();
  file->PutKey(bankSignature, kBankSignatureKey, true);
  file->PutKey(bankCipher, kBankCipherKey, true);
}

std::vector<std::uint8_t> NativeFileTest::Range(std::size_t offset, std::size_t count) const {
  const std::vector<std::uint8_t> bytes = Bytes();
  // A range past the end is reported without ending the test and gives an empty vector, so the
  // iterators below never leave the buffer.
  if (offset + count > bytes.size()) {
    ADD_FAILURE() << "the file has " << bytes.size() << " bytes (held by an open object?)";
    return {};
  }
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

void NativeFileTest::SetByte(std::size_t offset, std::uint8_t value) {
  std::vector<std::uint8_t> bytes = Bytes();
  // An offset past the end throws here, before anything is stored, so the file keeps its content.
  bytes.at(offset) = value;
  SetBytes(bytes);
}

void NativeFileTest::SetRange(std::size_t offset, const std::vector<std::uint8_t>& values) {
  std::vector<std::uint8_t> bytes = Bytes();
  for (std::size_t i = 0; i < values.size(); ++i) bytes.at(offset + i) = values[i];
  SetBytes(bytes);
}

void NativeFileTest::Truncate(std::size_t size) {
  std::vector<std::uint8_t> bytes = Bytes();
  // A size above the present one would lengthen the file with zero bytes.
  bytes.resize(size);
  SetBytes(bytes);
}

}  // namespace native_test
