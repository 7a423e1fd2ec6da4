// The notice queue: capacity, release spacing, two item notices at once, one
// goal notice, and the notices' display time.
#include "game/hud/hud_notice_queue.h"

#include <algorithm>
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

// The draws: an item beyond the drawn ids takes its time unseen; a goal's
// level slots follow its level count.
using talv::testing::S_CAPTURED_QUAD;

SHudGoalInfo& FakeGoal() {
  static SHudGoalInfo goal;
  return goal;
}

TEST_F(NoticeQueueTest, AnItemBeyondTheDrawnIdsDrawsNothingButKeepsItsTime) {
  CHudItemNotice* n = queue->itemNotices[0];
  for (const auto& [item, drawn] : {std::pair{5u, true}, {129u, true}, {130u, false}, {200u, false}}) {
    n->itemId = item;
    n->count = 3;
    n->Start();
    int frames = 0;
    while (!n->IsClosing() && frames < 400) {
      NewFrame();
      EXPECT_EQ(Capture([&] { n->Render(kHudLayerMain); }).empty(), !drawn) << item << " frame " << frames;
      n->Step(1.0f);
      ++frames;
    }
    // 9 frames opening, then the whole display time.
    EXPECT_EQ(frames, 9 + 180) << item;
    n->Hide();
  }
}

TEST_F(NoticeQueueTest, GoalSlotsFollowTheLevelCount) {
  test::UseHudFakes().gameData.goalInfo = [](u32, u32, SHudGoalInfo* out) {
    *out = FakeGoal();
    return true;
  };
  CHudGoalNotice* n = queue->goalNotice;
  n->goalRow = 2;
  n->goalIndex = 0;
  n->state = CMenuObject::kOpen;
  n->timer = CMenuObject::kTransition;
  struct SCase {
    u32 levels, level;
    std::vector<std::pair<f32, f32>> slots;  // left and width of each slot drawn
  };
  const SCase cases[] = {
      {1, 0, {{102 + 275, 48}}},
      {1, 1, {{102 + 275, 63}}},
      {2, 1, {{102 + 155, 63}, {102 + 275, 48}}},
      {3, 2, {{102 + 107, 63}, {102 + 191, 63}, {102 + 275, 48}}},
      {4, 4, {{102 + 275, 63}}},
  };
  for (const SCase& c : cases) {
    FakeGoal() = SHudGoalInfo{2, 0, c.levels, c.level, 0.0f};
    NewFrame();
    std::vector<std::pair<f32, f32>> slots;
    for (const S_CAPTURED_QUAD& q : Capture([&] { n->Draw(kHudLayerMain); }))
      if (q.Top() == 288 + 42 && (q.Width() == 48 || q.Width() == 63)) slots.emplace_back(q.Left(), q.Width());
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, c.slots) << c.levels << " levels, " << c.level << " reached";
  }
  // No goal, or a row beyond the table: nothing.
  n->goalRow = 32;
  NewFrame();
  EXPECT_TRUE(Capture([&] { n->Draw(kHudLayerMain); }).empty());
  test::UseHudFakes().gameData.goalInfo = nullptr;
  n->goalRow = 2;
  NewFrame();
  EXPECT_TRUE(Capture([&] { n->Draw(kHudLayerMain); }).empty());
}

}  // namespace
