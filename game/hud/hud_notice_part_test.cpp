/*
 * Drives the notice part through its public calls alone and checks arrival order, the timer's edge
 * and what is refused.
 */
#include "game/hud/hud_notice_part.h"

#include <gtest/gtest.h>

namespace {

TEST(HudNoticePart, NoticesComeUpInArrivalOrderAndGoWhenTheirTimeRunsOut) {
  CHudNoticePart part;
  EXPECT_EQ(part.Word(), 0u);
  part.Step(10.0f);  // nothing up: nothing moves
  EXPECT_EQ(part.Timer(), 0.0f);

  ASSERT_TRUE(part.Post(7));
  ASSERT_TRUE(part.Post(12));
  EXPECT_NE(part.Word(), 0u);
  EXPECT_EQ(part.Entry(), 7u);
  EXPECT_EQ(part.Timer(), CHudNoticePart::kShowFrames);
  EXPECT_EQ(part.Waiting(), 1u);

  // One frame short of its time the first notice is still up; the next step brings the timer to
  // exactly 0, which already counts as run out.
  part.Step(CHudNoticePart::kShowFrames - 1.0f);
  EXPECT_EQ(part.Entry(), 7u);
  part.Step(1.0f);
  EXPECT_EQ(part.Entry(), 12u);
  EXPECT_EQ(part.Timer(), CHudNoticePart::kShowFrames);

  part.Reset();  // opened: it comes down, nothing waits
  EXPECT_EQ(part.Word(), 0u);
  EXPECT_EQ(part.Entry(), 0u);
}

TEST(HudNoticePart, EntriesPastThePopupTableAndAFullQueueAreRefused) {
  CHudNoticePart part;
  EXPECT_FALSE(part.Post(CHudNoticePart::kEntryCount));
  EXPECT_EQ(part.Word(), 0u);
  ASSERT_TRUE(part.Post(1));  // up at once
  // The first post went straight up and left the queue empty, so four more fit.
  for (u32 i = 0; i < CHudNoticePart::kQueueSize; ++i) EXPECT_TRUE(part.Post(2 + i));
  EXPECT_FALSE(part.Post(50));
  for (u32 i = 0; i < CHudNoticePart::kQueueSize; ++i) {
    part.Reset();
    EXPECT_EQ(part.Entry(), 2 + i);
  }
  part.Reset();
  EXPECT_EQ(part.Word(), 0u);
}

}  // namespace
