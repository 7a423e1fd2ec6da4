#pragma once
// Base of tests that use the GPU layer: a device with its immediate context;
// afterwards every GPU hook is reset and no GPU object may be left alive.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"

namespace talv::testing {

class GpuTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ReleaseObjects();
    dev.reset();
    fixtures::ResetGpuHooks();
    EXPECT_EQ(plat::test::LiveGpuObjects(), 0u) << "GPU objects left alive";
  }
  // Fixtures that keep objects drop them here.
  virtual void ReleaseObjects() {}

  plat::gpu::Device* D() { return dev->device; }
  plat::gpu::DeviceContext* C() { return dev->context; }

  std::unique_ptr<fixtures::TestDevice> dev = std::make_unique<fixtures::TestDevice>();
};

}  // namespace talv::testing
