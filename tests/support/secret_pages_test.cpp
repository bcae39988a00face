// Secret containers hold the pages they lie on; a page shared by several
// stays held until the last of them lets go, and a container across a page
// boundary holds both pages.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/placed_storage.h"
#include "support/secret_array.h"
#include "support/secret_pages_probe.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;

namespace {

using Secret = SecretArray<64>;

TEST(SecretPagesTest, APageStaysHeldUntilItsLastHolderLetsGo) {
  test::PageProbe probe;
  Secret* first = new (probe.At(0)) Secret();
  EXPECT_EQ(probe.HeldDelta(), 1);
  Secret* second = new (probe.At(1024)) Secret();
  EXPECT_EQ(probe.HeldDelta(), 1);  // the same page, counted once
  first->~Secret();
  EXPECT_EQ(probe.HeldDelta(), 1);  // second still lives on it
  probe.ExpectLockedAsHeld();
  second->~Secret();
  EXPECT_EQ(probe.HeldDelta(), 0);
}

TEST(SecretPagesTest, AContainerAcrossAPageBoundaryHoldsBothPages) {
  test::PageProbe probe;
  Secret* across = new (probe.At(test::kProbePage - 32)) Secret();
  EXPECT_EQ(probe.HeldDelta(), 2);
  probe.ExpectLockedAsHeld();
  across->~Secret();
  EXPECT_EQ(probe.HeldDelta(), 0);
}

}  // namespace
