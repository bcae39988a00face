// What the component needs from the machine: its files and its random
// source. Made once where the COM object is made (SystemEnvironment) and
// handed down by reference to the medium, the key files, the copy to a
// native file, key generation and the private operation; nothing below
// reaches for a global. Tests hand in files in memory and random sources of
// their own. The referenced objects outlive everything that holds the
// environment.
#pragma once
#include "platform/file.h"
#include "platform/random_source.h"

namespace vmzim::platform {

struct Environment {
  FileSystem& files;
  RandomSource& random;
};

// The system's files and random source.
inline Environment SystemEnvironment() noexcept {
  return Environment{SystemFiles(), SystemRandom()};
}

}  // namespace vmzim::platform
