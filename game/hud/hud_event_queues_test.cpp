// The help pop-up queue and the caption list: order, limits, refusals.
#include "game/hud/hud_event_queues.h"

#include <gtest/gtest.h>

namespace {

TEST(HudHelpPopupQueue, KeepsOrderRefusesEntriesPastTheTableAndWhenFull) {
  CHudHelpPopupQueue q;
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Pop(), CHudHelpPopupQueue::kEnd);
  // 98 equals kEnd, the first value refused.
  EXPECT_FALSE(q.Push(98));
  EXPECT_FALSE(q.Push(1000));
  // Entries 97 down to 82 fill all 16 slots; descending values show that pops follow arrival, not
  // size.
  for (u32 i = 0; i < CHudHelpPopupQueue::kSize; ++i) EXPECT_TRUE(q.Push(97 - i));
  EXPECT_FALSE(q.Push(3));
  for (u32 i = 0; i < CHudHelpPopupQueue::kSize; ++i) EXPECT_EQ(q.Pop(), 97 - i);
  EXPECT_TRUE(q.IsEmpty());
  // Entry 0 is a real entry, not an empty mark.
  EXPECT_TRUE(q.Push(0));
  q.Clear();
  EXPECT_TRUE(q.IsEmpty());
}

TEST(HudCaptionList, TakesFourDistinctIdsUpTo169) {
  CHudCaptionList list;
  EXPECT_FALSE(list.Push(170));
  EXPECT_TRUE(list.Push(169));
  EXPECT_TRUE(list.Push(0));
  // Two slots are still free here, so only the duplicate check can refuse it.
  EXPECT_FALSE(list.Push(169));  // already queued
  EXPECT_TRUE(list.Push(7));
  EXPECT_TRUE(list.Push(8));
  EXPECT_FALSE(list.Push(9));  // full
  EXPECT_EQ(list.Count(), 4u);
  EXPECT_EQ(list.Pop(), 169u);
  // It takes the slot freed at the back, behind 0, 7 and 8, so it comes out last.
  EXPECT_TRUE(list.Push(169));  // no longer queued
  EXPECT_EQ(list.Pop(), 0u);
  EXPECT_EQ(list.Pop(), 7u);
  EXPECT_EQ(list.Pop(), 8u);
  EXPECT_EQ(list.Pop(), 169u);
  EXPECT_EQ(list.Pop(), CHudCaptionList::kEmpty);
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
