// Every host test ends with nothing of the component alive: no object, no
// server lock, no error information left on the thread.
#pragma once
#include <gtest/gtest.h>

#include "component_host.h"

class HostTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TakeThreadError();
    EXPECT_EQ(Component().DllCanUnloadNow(), S_OK) << "an object or server lock outlived the test";
  }
};
