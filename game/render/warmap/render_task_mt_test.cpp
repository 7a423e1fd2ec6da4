// The slots against a device that records and executes on its own thread.
#include <gtest/gtest.h>

#include "engine/gfx/stream_test_support.h"
#include "game/render/warmap/render_task.h"

namespace {

class RenderTimestampDeviceTest : public talv::testing::StreamTest {};

TEST_F(RenderTimestampDeviceTest, IssueFillsTheSlotAndWaitEmptiesIt) {
  IssueRenderTimestamp(kTimestampSlotReflection);
  const u64 first = GetRenderTimestamp(kTimestampSlotReflection);
  ASSERT_NE(first, 0u);
  // Issuing again replaces the handle without waiting for the old one.
  IssueRenderTimestamp(kTimestampSlotReflection);
  const u64 second = GetRenderTimestamp(kTimestampSlotReflection);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetRenderTimestamp(kTimestampSlotScene), 0u);

  WaitRenderTimestamp(kTimestampSlotReflection);
  EXPECT_EQ(GetRenderTimestamp(kTimestampSlotReflection), 0u);
  EXPECT_TRUE(device->IsGpuFenceDone(second));
  device->Present();
}

}  // namespace
