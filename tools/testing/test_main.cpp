// Entry point of every test binary: the platform layer runs headless.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  plat::Config config;
  config.backend = plat::Backend::Headless;
  plat::Init(config);
  int rc = RUN_ALL_TESTS();
  plat::Shutdown();
  return rc;
}
