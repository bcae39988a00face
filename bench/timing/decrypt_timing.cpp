// Whether the private operation's time depends on the secret plaintext:
// Welch's t between the times of decrypting cryptograms of small plaintexts
// (a session key in a 96-byte block) and of full-size ones, interleaved in
// one process, and an A/A control of two sets of full-size plaintexts.
// |t| well above 4.5 shows a dependence; the control shows the noise.
// A benchmark, not a test: its answer depends on the machine.
//
//   decrypt_timing [SAMPLES]   (20000 of each kind by default)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/key_generation.h"
#include "crypto/rsa.h"
#include "platform/random_source.h"

using namespace vmzim;

namespace {

struct Moments {
  double n = 0, mean = 0, m2 = 0;
  void Add(double x) {
    n += 1;
    const double delta = x - mean;
    mean += delta / n;
    m2 += delta * (x - mean);
  }
  double Variance() const { return n > 1 ? m2 / (n - 1) : 0; }
};

double Welch(const Moments& a, const Moments& b) {
  return (a.mean - b.mean) / std::sqrt(a.Variance() / a.n + b.Variance() / b.n);
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 20000;
  platform::RandomSource& random = platform::SystemRandom();
  crypto::RsaBlock n{}, d{};
  if (!crypto::GenerateRsaKeyPair(random, n.size(), n.data(), d.data())) return 1;
  crypto::PrivateKeyState state;

  // Cryptograms of the three sets: small plaintexts (16 random bytes at the
  // end, as a session key) and two sets of full-size ones (below n).
  auto cryptogram = [&](bool small) {
    crypto::RsaBlock m{}, c{};
    if (small) {
      static_cast<void>(platform::ReadSystemRandom(m.data() + m.size() - 2, 2));
    } else {
      static_cast<void>(platform::ReadSystemRandom(m.data(), m.size()));
      m[0] = static_cast<std::uint8_t>(m[0] % (n[0] > 0 ? n[0] : 1));
    }
    crypto::RsaPublicOperation(n, m, c);
    return c;
  };
  Moments small, full, control;
  crypto::RsaBlock out{};
  auto time = [&](const crypto::RsaBlock& c) {
    const auto start = std::chrono::steady_clock::now();
    const crypto::PrivateResult result =
        crypto::RsaPrivateOperation(random, &state, n, d, c, out);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (result != crypto::PrivateResult::Done) std::exit(1);
    return spent.count();
  };
  static_cast<void>(time(cryptogram(false)));  // the factors are kept from here on
  for (int i = 0; i < samples; ++i) {
    const crypto::RsaBlock a = cryptogram(true), b = cryptogram(false), e = cryptogram(false);
    small.Add(time(a));
    full.Add(time(b));
    control.Add(time(e));
  }
  std::printf("private operation, %d samples each: small %.0f ns, full-size %.0f ns\n", samples,
              small.mean, full.mean);
  std::printf("Welch t small vs full-size: %.1f   A/A control (full-size vs full-size): %.1f\n",
              Welch(small, full), Welch(full, control));
  return 0;
}
