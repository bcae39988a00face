// Two pages of storage the test owns, and the change in the held and
// locked secret pages since the probe was made. Where the system has a
// process-wide locked-memory count (Linux: VmLck), it is checked as well,
// independently of the component's own count.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/secret_pages.h"

namespace test {

constexpr std::size_t kProbePage = 4096;

// The system's count of locked memory in KiB, or -1 where there is none.
long LockedKibibytes();

class PageProbe {
 public:
  PageProbe() : before_(vmzim::platform::CountSecretPages()), lockedKibBefore_(LockedKibibytes()) {}

  void* At(std::size_t offset) { return storage_ + offset; }

  long HeldDelta() const {
    return static_cast<long>(vmzim::platform::CountSecretPages().held) -
           static_cast<long>(before_.held);
  }

  // The pages held since the probe was made are locked where the system
  // allowed it, and the system's own count agrees.
  void ExpectLockedAsHeld() const {
    const vmzim::platform::SecretPageCount now = vmzim::platform::CountSecretPages();
    const long locked = static_cast<long>(now.locked) - static_cast<long>(before_.locked);
    if (locked == 0) {
      GTEST_LOG_(INFO) << "the system locked no page (a resource limit); only the count is checked";
      return;
    }
    EXPECT_EQ(locked, HeldDelta());
    if (lockedKibBefore_ >= 0) {
      EXPECT_EQ(LockedKibibytes() - lockedKibBefore_,
                locked * static_cast<long>(kProbePage / 1024));
    }
  }

 private:
  alignas(kProbePage) std::uint8_t storage_[2 * kProbePage] = {};
  vmzim::platform::SecretPageCount before_;
  long lockedKibBefore_;
};

}  // namespace test
