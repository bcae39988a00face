// An RSA-768 private key (n, d) with e = 65537 in the form that keeps the
// CRT values instead of d: the primes p > q, dP = d mod (p - 1),
// dQ = d mod (q - 1), Ap = q^(p-1) mod n and Aq = n + 1 - Ap. Every value
// is a 96-byte big-endian block, right-aligned.
#pragma once
#include "crypto/rsa.h"
#include "crypto/rsa_key_record.h"
#include "support/secret_array.h"

namespace vmzim::crypto {

struct RsaCrtParts {
  support::SecretArray<kRsaBytes> p, q, dP, dQ, ap, aq;
};

// The parts of (n, d), with p and q recovered from them. False, with the
// parts zero, when (n, d) is no RSA key for e = 65537.
[[nodiscard]] bool CrtPartsOfPrivateKey(RsaView n, RsaView d, RsaCrtParts& parts) noexcept;

// d = 65537^-1 mod (p - 1)(q - 1) from the parts of a key with modulus n.
// False, with d zero, unless p q = n, p and q are above 1, and dP and dQ
// are d's remainders, so that every value agrees with the others.
[[nodiscard]] bool PrivateExponentOfCrtParts(RsaView n, const RsaCrtParts& parts,
                                             RsaOut d) noexcept;

}  // namespace vmzim::crypto
