// A native key file in memory, with byte access to make damaged files, and
// the key records the tests store in it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/rsa_key_record.h"
#include "fixtures/failure.h"
#include "fixtures/test_keys.h"
#include "keyfile/native_key_file.h"
#include "platform/environment.h"
#include "platform/memory_files.h"

namespace native_test {

using fixture::TestKeyRecord;

class NativeFileTest : public ::testing::Test {
 protected:
  // A new file (CreateNativeKeyFile) whose object has the passphrase set,
  // as a new file is filled.
  std::unique_ptr<vmzim::keyfile::NativeKeyFile> Create(
      const vmzim::support::WideString& passphrase);
  // A new file as CreateNativeKeyFile leaves it: the magic and zero bytes.
  void CreateEmptyFile();
  // Opens the file exclusively and loads it.
  std::unique_ptr<vmzim::keyfile::NativeKeyFile> Open(const vmzim::support::WideString& passphrase);
  // What Open throws, {S_OK, 0} when it succeeds.
  fixture::Failure OpenFailure(const vmzim::support::WideString& passphrase);
  // Opens the file exclusively and loads it, then puts a copy of it in its
  // place, as a restore tool does (cp, then mv over the file): the path Load
  // was given no longer names the open key file, which stays open.
  void OpenThenReplaceByCopy(const vmzim::support::WideString& passphrase, std::unique_ptr<vmzim::keyfile::NativeKeyFile>& file);
  // A file with a contact and the four user keys (test keys 0 and 1 as 134
  // and 129, Active; 2 and 3 as 142 and 143, Inactive) and the bank's two
  // keys (4 and 5, public only), under passphrase, in place of the file.
  void WriteFullFile(const vmzim::support::WideString& passphrase);

  std::vector<std::uint8_t> Bytes() const { return files_.GetBytes(path_); }
  void SetBytes(const std::vector<std::uint8_t>& bytes) { files_.SetBytes(path_, bytes); }
  std::uint8_t Byte(std::size_t offset) const { return Bytes().at(offset); }
  std::vector<std::uint8_t> Range(std::size_t offset, std::size_t count) const;
  void SetByte(std::size_t offset, std::uint8_t value);
  void SetRange(std::size_t offset, const std::vector<std::uint8_t>& bytes);
  void Truncate(std::size_t size);

  const std::string& Path() const noexcept { return path_; }
  vmzim::support::WideString WidePath() const { return vmzim::support::WidenLatin1(path_); }

  vmzim::platform::MemoryFiles files_;
  // The files in memory and the system's random source.
  vmzim::platform::Environment Env() { return {files_, vmzim::platform::SystemRandom()}; }
  std::string path_ = "keys/key.rdh";
};

}  // namespace native_test
