// The notice queue: capacity, release spacing, two item notices at once, one
// goal notice, and the notices' display time.
#include "game/hud/hud_notice_queue.h"

#include <vector>

#include "game/hud/hud_test_support.h"

namespace {

class NoticeQueueTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    queue = CMenuObject::Create<CHudNoticeQueue>(&mainHeap);
    ASSERT_NE(queue, nullptr);
    queue->Open();
    sound.Take();
  }
  void ReleaseParts() override {
    CMenuObject::Destroy(&mainHeap, queue);
    HudTest::ReleaseParts();
  }
  // Steps whole frames; returns the frame count at which `done` first held.
  template <class F>
  int StepUntil(F done, int limit = 1000) {
    for (int f = 1; f <= limit; ++f) {
      queue->Step(1.0f);
      if (done()) return f;
    }
    return -1;
  }

  CHudNoticeQueue* queue = nullptr;
};

TEST_F(NoticeQueueTest, InitPlacesTheChildrenAndAFullQueueDropsMore) {
  EXPECT_EQ(queue->itemNotices[1]->rect[1], 618.0f);
  EXPECT_EQ(queue->goalNotice->rect[2], 624.0f);
  EXPECT_EQ(queue->itemNotices[0]->itemId, CHudItemNotice::kNone);
  EXPECT_EQ(queue->itemNotices[0]->duration, 180.0f);
  for (u32 i = 0; i < 17; ++i) queue->AddItemNotice(i, 1);
  EXPECT_EQ(queue->queueCount, 16u);
  EXPECT_EQ(queue->queue[15].a, 15u);
}

TEST_F(NoticeQueueTest, ThreeItemsShowTwoAtOnceAndTheThirdWaitsForAFreeNotice) {
  for (u32 i = 0; i < 3; ++i) queue->AddItemNotice(10 + i, i + 1);
  CHudItemNotice* a = queue->itemNotices[0];
  CHudItemNotice* b = queue->itemNotices[1];
  // The queue itself opens first (its own slide), then releases the first item.
  const int first = StepUntil([&] { return !a->IsHidden(); });
  ASSERT_GT(first, 0);
  EXPECT_EQ(a->itemId, 10u);
  EXPECT_EQ(a->count, 1u);
  const int second = StepUntil([&] { return !b->IsHidden(); });
  EXPECT_EQ(second, 15);  // 15 frames apart
  EXPECT_EQ(b->itemId, 11u);
  EXPECT_EQ(queue->queueCount, 1u);

  // The third starts in the frame the first notice has closed.
  bool aWasHiddenBefore = false;
  const int third = StepUntil([&] {
    if (a->IsHidden()) aWasHiddenBefore = true;
    return a->itemId == 12u;
  });
  ASSERT_GT(third, 0);
  EXPECT_FALSE(aWasHiddenBefore);
  EXPECT_EQ(queue->queueCount, 0u);
  // Open, 180 frames shown, and the slide out: the first notice was busy
  // for at least its display time.
  EXPECT_GE(second + third, 180 + 2 * 9);
}

TEST_F(NoticeQueueTest, GoalNoticePlaysItsSoundAndAMovedUpEntryWaitsAFrame) {
  ASSERT_GT(StepUntil([&] { return queue->IsOpen(); }), 0);
  queue->AddGoalNotice(3, 1);
  queue->AddItemNotice(20, 2);
  queue->Step(1.0f);
  EXPECT_FALSE(queue->goalNotice->IsHidden());
  EXPECT_EQ(queue->goalNotice->goalRow, 3u);
  EXPECT_EQ(queue->goalNotice->goalIndex, 1u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CHudNoticeQueue::kSeGoal}));
  EXPECT_TRUE(queue->itemNotices[0]->IsHidden());  // moved into slot 0 after the scan passed it
  queue->Step(1.0f);
  EXPECT_FALSE(queue->itemNotices[0]->IsHidden());

  // A second goal waits for the first to close, and 90 frames at the least.
  queue->AddGoalNotice(4, 0);
  const int next = StepUntil([&] { return queue->goalNotice->goalRow == 4u; });
  EXPECT_GE(next, 180);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CHudNoticeQueue::kSeGoal}));
}

TEST_F(NoticeQueueTest, ANoticeClosesAfterItsDisplayTime) {
  CHudItemNotice* n = queue->itemNotices[0];
  n->Start();
  EXPECT_EQ(n->remaining, 180.0f);
  int frames = 0;
  while (!n->IsOpen() && frames < 100) {
    n->Step(1.0f);
    ++frames;
  }
  ASSERT_TRUE(n->IsOpen());
  for (int f = 0; f < 179; ++f) n->Step(1.0f);
  EXPECT_TRUE(n->IsOpen());
  n->Step(1.0f);
  EXPECT_TRUE(n->IsClosing());
}

}  // namespace
