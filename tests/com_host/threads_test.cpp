// One object called from several threads at once, which breaks the
// apartment's one-thread contract (a host bug): the calls are served one
// after the other, every one answers as it would alone, and nothing is
// corrupted (the sanitizer build watches the memory). Writing SignatureMode
// while other threads sign had crashed every run.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "key_file_host.h"
#include "session_host.h"

namespace {

using enum vmzim::KeyId;
using enum vmzim::KeyAttributeId;

constexpr char16_t kDigest[] = u"0123456789ABCDEF0123456789ABCDEF01234567";
constexpr int kCalls = 1000;

class ThreadsOnOneObject : public HostTest {};

TEST_F(ThreadsOnOneObject, CallsFollowEachOtherAndAllAnswer) {
  std::string failure;
  ASSERT_FALSE(TemplateKeyFile(failure).empty()) << failure;
  const std::u16string id = Widen(CopyOfTemplate("threads.rdh"));
  std::unique_ptr<Session> s = Security3Session();
  ASSERT_EQ(s->Call(SLOT(Authenticate), id, kPassphrase), S_OK);
  std::u16string modulus;
  ASSERT_EQ(s->Call(SLOT(get_KeyAttribute), kUserSignatureKey, kModulusAttribute, &modulus), S_OK);

  std::atomic<int> failed{0};
  const auto count = [&](HRESULT hr) {
    if (hr != S_OK) ++failed;
  };
  std::vector<std::thread> threads;
  // Two signers, a writer of the signature mode, a reader of texts.
  for (int signer = 0; signer < 2; ++signer) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        std::u16string signature;
        count(s->Call(SLOT(SignMessageDigest), kUserSignatureKey, kDigest, &signature));
        if (signature.size() != 192) ++failed;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kCalls; ++i) {
      count(s->Call(SLOT(put_Parameter), u"SignatureMode", i % 2 == 0 ? u"ISO9796" : u"RSA"));
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kCalls; ++i) {
      std::u16string text;
      count(s->Call(SLOT(get_KeyAttribute), kUserSignatureKey, kModulusAttribute, &text));
      if (text != modulus) ++failed;
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
}

}  // namespace
