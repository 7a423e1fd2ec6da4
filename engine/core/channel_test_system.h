#pragma once
// Test fixture for the worker channels: an engine system object over a
// device block, checked for leaks at the end.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/system.h"

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = orgl::CDX11System::Create(block_.data(), block_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(system_->GetAllocator()->CountUsedBlocks(), 0u) << "leaked engine memory";
    orgl::ReleaseResourceRef(system_);
  }
  orgl::IMemoryAllocator* Heap() { return system_->GetAllocator(); }

  std::vector<u8> block_ = std::vector<u8>(8 << 20);
  orgl::CDX11System* system_ = nullptr;
};
