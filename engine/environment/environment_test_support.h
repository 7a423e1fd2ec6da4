#pragma once
// The engine system object the water tests create their tiles under.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/system.h"
#include "tools/testing/test_block.h"

namespace test {

class EngineSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = orgl::CDX11System::Create(block_.data(), block_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(system_->GetAllocator()->CountUsedBlocks(), 0u) << "leaked engine objects";
    orgl::ReleaseResourceRef(system_);
  }
  talv::testing::CTestBlock block_{8 << 20};
  orgl::CDX11System* system_ = nullptr;
};

}  // namespace test
