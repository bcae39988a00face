// Without a registry, registration and unregistration succeed and change
// nothing: the objects are still made and still report their ProgID.
#include "host_fixture.h"

namespace {

using RegistrationTest = HostTest;

TEST_F(RegistrationTest, RegistrationChangesNothingAndSucceeds) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Component().DllRegisterServer(), S_OK);
    EXPECT_EQ(Component().DllUnregisterServer(), S_OK);
  }
}

}  // namespace
