// What the boundary tests share: the component's class made known under its
// ProgID, as the module does when it loads, and a thread without error
// information before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "com_runtime/prog_id.h"
#include "support/com_test_util.h"
#include "support/errors.h"

namespace test {

inline constexpr char16_t kComponentProgId[] = u"Velmont.ZIMSecurityRDH.1";

class BoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the module does when it loads on POSIX; Windows reads the
    // registry, where the component may or may not be registered.
    vmzim::com_runtime::RegisterClassProgId(CLSID_ZIMSecurityRDH, kComponentProgId);
    vmzim::support::ClearThreadErrorInfo();
  }
  void TearDown() override { vmzim::support::ClearThreadErrorInfo(); }

  // The source that the component's errors name here.
  static void ExpectComponentSource(const PublishedError& info) {
    std::u16string registered;
    if (vmzim::com_runtime::ProgIdFromClassId(CLSID_ZIMSecurityRDH, registered)) {
      EXPECT_EQ(info.source, registered);
      EXPECT_EQ(registered, kComponentProgId);
    } else {
      EXPECT_FALSE(info.hasSource);
    }
  }
};

}  // namespace test
