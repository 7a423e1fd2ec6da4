#include "game/event/field/field_event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/event/event_services.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/ui_services.h"
#include "game/data/sequence_flags.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace field_queue_test {

std::vector<std::string> s_log;
// Stays pressed in every frame until a test sets it back to 0, so a single press needs one Frame
// between the two.
u32 s_pressed = 0;
CFieldEventQueue* s_queue = nullptr;

class CFakeInput final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override {
    S_UI_PAD pad{};
    if (player == 0) pad.pressed = s_pressed;
    return pad;
  }
  void SetPadVibration(u32, u32, u32, f32) override {}
};

// The first argument serves as the entry's label, which keeps two entries of the same kind apart
// in the log.
void RunEntry(CFieldEventQueue&, const FieldEventEntry& e) { s_log.push_back("run " + std::to_string(e.args[0])); }

// Pushes two entries (a0 100 and 101) behind the ones queued.
void RunAndPush(CFieldEventQueue& q, const FieldEventEntry& e) {
  RunEntry(q, e);
  for (u32 a : {100u, 101u}) {
    FieldEventEntry more;
    more.kind = 3;
    more.args[0] = a;
    EXPECT_TRUE(q.PushEntry(more));
  }
}

// The box opens inside the handler, so it starts to hold the queue from the next update.
void ShowBox(CFieldEventQueue& q, const FieldEventEntry& e) {
  RunEntry(q, e);
  q.ShowMessage("notice", [](CFieldEventQueue&) { s_log.push_back("closed"); });
}

void AskBox(CFieldEventQueue& q, const FieldEventEntry& e) {
  RunEntry(q, e);
  q.ShowPrompt(
      "question", [](CFieldEventQueue&) { s_log.push_back("yes"); }, [](CFieldEventQueue&) { s_log.push_back("no"); });
}

class FieldEventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_log.clear();
    s_pressed = 0;
    s_eventFakes.Reset();
    s_eventFakes.shell.setPlayerMapping = [](u32 player, u32 mode, u32 own) {
      s_log.push_back("mapping " + std::to_string(player) + " " + std::to_string(mode) + " " + std::to_string(own));
    };
    s_eventFakes.sequence.setSequenceFlag = [](u32 bit, bool on) {
      if (bit == kSequenceBitEventBox) s_log.push_back(on ? "bit22 on" : "bit22 off");
    };
    g_UiServices = {};
    g_UiServices.mainHeap = &heap;
    g_UiServices.input = &input;
    // Mode 1 avoids both special cases in StepQueue: the HUD call of an idle queue in mode 0 and
    // the kind 42 rule in mode 3.
    g_BattleGlobals.gameMode = 1;
    FieldEventInputFlag = 0;
    // Replaces the handlers the constructor installed, so no real event code runs. The four kinds
    // left out keep what the constructor gave them.
    for (u32 k = 0; k < CFieldEventQueue::kKindCount; ++k)
      if (k != 16 && k != 55 && k != 28 && k != 32) queue.SetHandler(k, RunEntry);
    ASSERT_TRUE(queue.Init(nullptr, &heap));
    s_queue = &queue;
    // Init closes the message box, which logs a flag change; this second clear keeps it out of the
    // tests' logs.
    s_log.clear();
  }
  void TearDown() override {
    // Term must come before the block count, as the boxes live on this heap until then.
    queue.Term();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    g_EventServices = {};
    g_UiServices = {};
    g_BattleGlobals.gameMode = 0;
    FieldEventInputFlag = 0;
    s_queue = nullptr;
  }
  static FieldEventEntry Entry(u32 kind, u32 a0) {
    FieldEventEntry e;
    e.kind = kind;
    e.args[0] = a0;
    return e;
  }
  std::vector<std::string> Runs() const {
    std::vector<std::string> r;
    for (const std::string& s : s_log)
      if (s.rfind("run ", 0) == 0 || s == "closed" || s == "yes" || s == "no") r.push_back(s);
    return r;
  }
  void Frame(f32 seconds = 1.0f / 60.0f) { queue.Update(seconds); }

  // Declared before the queue, so it is destroyed after it: the queue's destructor calls Term once
  // more.
  CTestHeap heap;
  CFakeInput input;
  CFieldEventQueue queue;
};

// Follows the count through a whole run: -1 idle, 1 after the push, 0 once the entry has run, and
// -1 again one update later.
TEST_F(FieldEventQueueTest, APushWhileIdleOpensTheRunAndTheEntryRunsInTheNextUpdate) {
  EXPECT_EQ(queue.GetCount(), -1);
  EXPECT_EQ(queue.GetCurrentKind(), 58u);
  ASSERT_TRUE(queue.PushEntry(Entry(3, 7)));
  EXPECT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.GetCurrentKind(), 3u);
  EXPECT_TRUE(Runs().empty());
  Frame();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 7"}));
  EXPECT_EQ(queue.GetCount(), 0);
  EXPECT_EQ(queue.GetCurrentEntry().args[0], 7u);
  EXPECT_EQ(FieldEventInputFlag, 1u);
  // The run ends one frame after the last entry left: player 1's own keys back.
  s_log.clear();
  Frame();
  EXPECT_EQ(queue.GetCount(), -1);
  EXPECT_EQ(queue.GetCurrentKind(), 58u);
  EXPECT_EQ(FieldEventInputFlag, 0u);
  EXPECT_EQ(s_log, (std::vector<std::string>{"mapping 1 0 1"}));
}

TEST_F(FieldEventQueueTest, AFullQueueAndAKindPastTheTableAreRefusedUnchanged) {
  for (u32 i = 0; i < 16; ++i) ASSERT_TRUE(queue.PushEntry(Entry(i, i)));
  EXPECT_FALSE(queue.PushEntry(Entry(5, 99)));
  EXPECT_EQ(queue.GetCount(), 16);
  EXPECT_EQ(queue.GetEntry(15).args[0], 15u);
  // Pushing needs no Init. Kind 58 is both the table size and the default of an unset entry, so an
  // entry whose kind was never set is refused.
  CFieldEventQueue idle;
  EXPECT_FALSE(idle.PushEntry(Entry(58, 1)));
  EXPECT_FALSE(idle.PushEntry(Entry(0xFFFFFFFF, 1)));
  EXPECT_EQ(idle.GetCount(), -1);
}

TEST_F(FieldEventQueueTest, KindsWithoutAHandlerLeaveWithoutEffect) {
  for (u32 kind : {28u, 32u, 16u, 55u, 3u}) ASSERT_TRUE(queue.PushEntry(Entry(kind, kind)));
  // Entries without effect still cost one update each: five frames empty the queue, and a sixth
  // would end the run.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 3"}));
  EXPECT_EQ(queue.GetCount(), 0);
}

// The first frame only starts the 0.2 s wait. The next three take 0.15 s off it, and the last
// frame takes 0.06 s from the 0.05 s left, which passes zero clearly and does not depend on float
// rounding.
TEST_F(FieldEventQueueTest, Kind56RunsAfterAFifthOfASecondAtTheHead) {
  ASSERT_TRUE(queue.PushEntry(Entry(56, 1)));
  EXPECT_EQ(queue.GetCurrentKind(), 56u);
  Frame(0.05f);  // reaches the head: the wait starts
  Frame(0.05f);
  Frame(0.05f);
  Frame(0.05f);
  EXPECT_TRUE(Runs().empty()) << "0.15 s waited";
  EXPECT_EQ(queue.GetCurrentKind(), 56u);
  Frame(0.06f);
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 1"}));
}

TEST_F(FieldEventQueueTest, AfterKinds34To40TheNextFiveUpdatesDoNothing) {
  // Both ends of the delayed range are tried; kind 41 below checks that the range stops at 40.
  for (u32 kind : {34u, 40u}) {
    s_log.clear();
    ASSERT_TRUE(queue.PushEntry(Entry(kind, kind)));
    ASSERT_TRUE(queue.PushEntry(Entry(3, 1)));
    Frame();
    EXPECT_EQ(queue.GetPostEntryDelay(), 5);
    // These five updates count the delay from 5 to 0; the entry behind runs in the sixth.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"run " + std::to_string(kind)}));
    Frame();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"run " + std::to_string(kind), "run 1"}));
    Frame();  // the run ends
    EXPECT_EQ(queue.GetCount(), -1);
  }
  s_log.clear();
  ASSERT_TRUE(queue.PushEntry(Entry(41, 0)));
  Frame();
  EXPECT_EQ(queue.GetPostEntryDelay(), 0);
}

TEST_F(FieldEventQueueTest, HandlerPushesLandBehindTheRemainingEntries) {
  queue.SetHandler(5, RunAndPush);
  ASSERT_TRUE(queue.PushEntry(Entry(5, 1)));
  ASSERT_TRUE(queue.PushEntry(Entry(3, 2)));
  // The handler's two pushes land in slots 2 and 3, since its own entry still fills slot 0. After
  // it leaves, the order is 2, 100, 101, one per frame.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 1", "run 2", "run 100", "run 101"}));
  Frame();
  EXPECT_EQ(queue.GetCount(), -1);
}

TEST_F(FieldEventQueueTest, AMessageBoxHoldsTheQueueAndItsCallbackRunsInTheClosingFrame) {
  queue.SetHandler(7, ShowBox);
  ASSERT_TRUE(queue.PushEntry(Entry(7, 1)));
  ASSERT_TRUE(queue.PushEntry(Entry(3, 2)));
  Frame();
  EXPECT_TRUE(queue.IsBoxOpen());
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 1"})) << "the box holds the queue";
  s_pressed = kUiButtonDecide;
  Frame();
  s_pressed = 0;
  // The limit of 60 frames makes a box that never closes fail the check below instead of hanging
  // the test.
  int frames = 0;
  while (Runs().size() == 1 && frames++ < 60) Frame();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 1", "closed"})) << "the callback alone in its frame";
  EXPECT_FALSE(queue.IsBoxOpen());
  Frame();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 1", "closed", "run 2"}));
  // The flag must go on once per message shown, not once per frame the box is open.
  EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "bit22 on"), 1);
}

TEST_F(FieldEventQueueTest, APromptRunsTheChosenCallbackAndThenLetsTheQueueOn) {
  queue.SetHandler(9, AskBox);
  ASSERT_TRUE(queue.PushEntry(Entry(9, 1)));
  ASSERT_TRUE(queue.PushEntry(Entry(3, 2)));
  Frame();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_TRUE(queue.IsBoxOpen());
  // The choice moves in one frame and is confirmed in the next, so the two presses are never read
  // together.
  s_pressed = kUiButtonLeft;  // the first choice
  Frame();
  s_pressed = kUiButtonDecide;
  Frame();
  s_pressed = 0;
  int frames = 0;
  while (Runs().size() == 1 && frames++ < 60) Frame();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run 1", "yes"}));
  EXPECT_FALSE(queue.IsBoxOpen());
  Frame();
  EXPECT_EQ(Runs().back(), "run 2");
}

// No update runs here, so both entries are still queued when saved: the second is in slot 1.
TEST_F(FieldEventQueueTest, TheSavedQueueKeepsTheCountUntilCleared) {
  ASSERT_TRUE(queue.PushEntry(Entry(3, 1)));
  ASSERT_TRUE(queue.PushEntry(Entry(4, 2)));
  SaveFieldEventQueue(queue);
  EXPECT_EQ(g_SavedFieldEventQueue.count, 2);
  EXPECT_EQ(g_SavedFieldEventQueue.entries[1].kind, 4u);
  ClearSavedFieldEventQueue();
  EXPECT_EQ(g_SavedFieldEventQueue.count, 0);
  EXPECT_EQ(g_SavedFieldEventQueue.head, 0);
}

}  // namespace field_queue_test
