#include "crypto/prime_search.h"

#include <array>

#include "crypto/fermat_test.h"
#include "support/wipe.h"

namespace vmzim::crypto {

namespace {

constexpr unsigned kSmallPrimeLimit = 8191;
constexpr std::size_t kSmallPrimeCount = 1027;  // the odd primes 3 .. 8191

constexpr std::array<std::uint16_t, kSmallPrimeCount> MakeSmallPrimes() {
  std::array<bool, kSmallPrimeLimit + 1> composite{};
  std::array<std::uint16_t, kSmallPrimeCount> primes{};
  std::size_t count = 0;
  for (unsigned i = 3; i <= kSmallPrimeLimit; i += 2) {
    if (composite[i]) continue;
    primes[count++] = static_cast<std::uint16_t>(i);
    for (unsigned j = i * i; j <= kSmallPrimeLimit; j += 2 * i) composite[j] = true;
  }
  return primes;
}

constexpr std::array<std::uint16_t, kSmallPrimeCount> kSmallPrimes = MakeSmallPrimes();
static_assert(kSmallPrimes.front() == 3 && kSmallPrimes.back() == kSmallPrimeLimit &&
              kSmallPrimes[kSmallPrimeCount - 2] == 8179);

// Candidates a + 2k are sieved in windows of this many values of k. Marking
// the multiples of the small primes rejects exactly the candidates that trial
// division by them rejects, so the search finds the prime that dividing each
// candidate in turn would find.
constexpr std::size_t kWindow = 1024;

// The state that reveals the candidates (remainders, sieve), wiped on exit.
struct SieveState {
  std::uint16_t remainder[kSmallPrimeCount];  // a mod prime
  std::uint8_t composite[kWindow];
  ~SieveState() {
    support::Wipe(remainder, sizeof remainder);
    support::Wipe(composite, sizeof composite);
  }
};

#if defined(__SIZEOF_INT128__)
// x mod p for x < 2^32 by multiplication (Lemire, Kaser, Kurz: "Faster
// remainder by direct computation", 2019), with M = floor((2^64 - 1) / p) + 1.
constexpr std::array<std::uint64_t, kSmallPrimeCount> MakeReciprocals() {
  std::array<std::uint64_t, kSmallPrimeCount> reciprocals{};
  for (std::size_t i = 0; i < kSmallPrimeCount; ++i) {
    reciprocals[i] = ~std::uint64_t{0} / kSmallPrimes[i] + 1;
  }
  return reciprocals;
}
constexpr std::array<std::uint64_t, kSmallPrimeCount> kReciprocals = MakeReciprocals();

std::uint32_t SmallPrimeRemainder(std::uint32_t x, std::size_t i) noexcept {
  const std::uint64_t fraction = kReciprocals[i] * x;
  return static_cast<std::uint32_t>((static_cast<unsigned __int128>(fraction) * kSmallPrimes[i]) >>
                                    64);
}
#else
std::uint32_t SmallPrimeRemainder(std::uint32_t x, std::size_t i) noexcept {
  return x % kSmallPrimes[i];
}
#endif

// a mod each small prime, from a's big-endian bytes, 16 bits at a time.
void ComputeRemainders(gcry_mpi_t a, SieveState& state) noexcept {
  const std::size_t length = (gcry_mpi_get_nbits(a) + 15) / 16 * 2;
  std::uint8_t* bytes = AllocateSecret(length == 0 ? 2 : length);
  MpiToBytes(a, bytes, length);
  for (std::size_t i = 0; i < kSmallPrimeCount; ++i) {
    std::uint32_t r = 0;
    for (std::size_t j = 0; j < length; j += 2) {
      r = SmallPrimeRemainder((r << 16) | (std::uint32_t{bytes[j]} << 8) | bytes[j + 1], i);
    }
    state.remainder[i] = static_cast<std::uint16_t>(r);
  }
  FreeSecret(bytes, length == 0 ? 2 : length);
}

// Marks the k in [0, kWindow) for which a small prime divides base + 2k,
// with state.remainder holding base mod each prime.
void SieveWindow(SieveState& state) noexcept {
  for (std::size_t k = 0; k < kWindow; ++k) state.composite[k] = 0;
  for (std::size_t i = 0; i < kSmallPrimeCount; ++i) {
    const std::uint32_t p = kSmallPrimes[i];
    // The first k with remainder + 2k = 0 mod p: -remainder / 2, that is
    // (p - remainder) (p + 1) / 2 mod p.
    std::size_t k = (p - state.remainder[i]) % p * ((p + 1) / 2) % p;
    for (; k < kWindow; k += p) state.composite[k] = 1;
  }
}

// Moves the remainders on from base to base + 2 kWindow.
void AdvanceWindow(SieveState& state) noexcept {
  for (std::size_t i = 0; i < kSmallPrimeCount; ++i) {
    const std::uint32_t p = kSmallPrimes[i];
    state.remainder[i] = static_cast<std::uint16_t>((state.remainder[i] + 2 * kWindow) % p);
  }
}

}  // namespace

std::size_t PrimeSearchRandomBytes(unsigned bits) noexcept {
  return 4 * ((static_cast<std::size_t>(bits) + 31) / 32);
}

bool SearchPrime(unsigned bits, const std::uint8_t* random, gcry_mpi_t prime) noexcept {
  if (bits < 2) return false;
  const Mpi high = NewMpi();
  gcry_mpi_set_bit(high.get(), bits);
  gcry_mpi_sub_ui(high.get(), high.get(), 1);  // 2^bits - 1
  const Mpi low = MpiFromUnsigned(3);
  gcry_mpi_lshift(low.get(), low.get(), bits - 2);  // 3 * 2^(bits - 2)
  const Mpi span = NewMpi();
  gcry_mpi_sub(span.get(), high.get(), low.get());
  gcry_mpi_add_ui(span.get(), span.get(), 1);

  const Mpi a = SecretMpiFromBytes(random, PrimeSearchRandomBytes(bits));
  gcry_mpi_mod(a.get(), a.get(), span.get());
  gcry_mpi_add(a.get(), a.get(), low.get());
  // Odd: a - (a mod 2) + 1, kept inside the interval.
  if (!gcry_mpi_test_bit(a.get(), 0)) gcry_mpi_add_ui(a.get(), a.get(), 1);
  if (gcry_mpi_cmp(a.get(), low.get()) < 0) gcry_mpi_add_ui(a.get(), a.get(), 2);
  if (gcry_mpi_cmp(a.get(), high.get()) > 0) gcry_mpi_sub_ui(a.get(), a.get(), 2);

  SieveState state;
  ComputeRemainders(a.get(), state);
  const Mpi base = NewSecretMpi();
  gcry_mpi_set(base.get(), a.get());
  const Mpi candidate = NewSecretMpi();
  while (gcry_mpi_cmp(base.get(), high.get()) <= 0) {
    SieveWindow(state);
    for (std::size_t k = 0; k < kWindow; ++k) {
      if (state.composite[k] != 0) continue;
      gcry_mpi_add_ui(candidate.get(), base.get(), 2 * k);
      if (gcry_mpi_cmp(candidate.get(), high.get()) > 0) return false;
      if (PassesFermatTestBase2(candidate.get())) {
        gcry_mpi_set(prime, candidate.get());
        return true;
      }
    }
    gcry_mpi_add_ui(base.get(), base.get(), 2 * kWindow);
    AdvanceWindow(state);
  }
  return false;
}

}  // namespace vmzim::crypto
