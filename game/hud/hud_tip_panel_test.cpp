// The tip panel and the support call notice: one-time tips with their queue
// and the hide option, calls with their queue of four, the end flash and
// the cut-in that holds the notice.
#include "game/hud/hud_tip_panel.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "game/data/game_flags.h"
#include "game/hud/hud_call_notice.h"
#include "game/hud/hud_test_support.h"

namespace {

class TipPanelTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    std::memset(g_GameFlags.m_bits, 0, sizeof g_GameFlags.m_bits);
    g_GameOptions.m_bytes161[0] = 0;
    test::UseHudFakes().gameData.hudText = [](u32, u32) { return "Guard with the shoulder button"; };
    // Tip 9 has no display.
    test::UseHudFakes().gameData.tipRecord = [](u32 tip, u8* display, u8*) {
      if (tip == 9) *display = CTipPanel::kNoDisplay;
    };
    ASSERT_TRUE(tips.Init());
    sound.Take();
  }
  void ReleaseParts() override {
    std::memset(g_GameFlags.m_bits, 0, sizeof g_GameFlags.m_bits);
    HudTest::ReleaseParts();
  }
  static bool Seen(u32 tip) { return IsGameFlagSet(CTipPanel::kSeenFlagBase + tip); }
  u32 Waiting(i32 tip) const { return static_cast<u32>(std::count(std::begin(tips.queue), std::end(tips.queue), tip)); }

  CTipPanel tips;
};

TEST_F(TipPanelTest, ASeenTipDoesNothingAndNoTipQueuesTwice) {
  SetGameFlag(CTipPanel::kSeenFlagBase + 5);
  EXPECT_TRUE(tips.Request(5));
  EXPECT_EQ(tips.shown, 0u);
  EXPECT_TRUE(sound.Take().empty());

  EXPECT_TRUE(tips.Request(6));
  EXPECT_EQ(tips.tipId, 6);
  EXPECT_TRUE(Seen(6));
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CTipPanel::kSeShow}));
  EXPECT_TRUE(tips.Request(6));  // the tip on show: already seen
  EXPECT_TRUE(tips.Request(7));
  EXPECT_FALSE(tips.Request(7));  // already waiting
  EXPECT_EQ(Waiting(6), 0u);
  EXPECT_EQ(Waiting(7), 1u);

  // A tip without display only gets its seen bit; ids past the table are
  // refused before any flag or record is read.
  EXPECT_TRUE(tips.Request(9));
  EXPECT_TRUE(Seen(9));
  EXPECT_EQ(Waiting(9), 0u);
  EXPECT_FALSE(tips.Request(98));
  EXPECT_FALSE(tips.Request(1000));
  EXPECT_FALSE(Seen(98));

  // Sixteen waiting fill the queue.
  for (u32 t = 20; t < 35; ++t) EXPECT_TRUE(tips.Request(t)) << t;
  EXPECT_FALSE(tips.Request(40));
}

TEST_F(TipPanelTest, SplitViewNetworkPlayAndTheOnlineBitShowNone) {
  struct SCase {
    u64 flags;
    u32 online;
  };
  for (const SCase& c : {SCase{1u << 2, 0}, {1u << 3, 0}, {1u << 4, 0}, {0, 1u << 16}}) {
    g_BattleGlobals.flags = c.flags;
    world.onlineStatus = c.online;
    EXPECT_TRUE(tips.Request(11));
    EXPECT_EQ(tips.shown, 0u);
    EXPECT_FALSE(Seen(11));
  }
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(TipPanelTest, TheHideOptionOnlySkipsTheDrawing) {
  for (const u8 hide : {0, 1}) {
    std::memset(g_GameFlags.m_bits, 0, sizeof g_GameFlags.m_bits);
    g_GameOptions.m_bytes161[0] = hide;
    ASSERT_TRUE(tips.Init());
    EXPECT_TRUE(tips.Request(1));
    EXPECT_TRUE(tips.Request(2));
    EXPECT_EQ(sound.Take(), (std::vector<u32>{CTipPanel::kSeShow}));
    NewFrame();
    EXPECT_EQ(Capture([&] { tips.Draw(kHudLayerMain); }).empty(), hide != 0);
    // 1200 frames for the first, then the waiting one takes its turn.
    for (int f = 0; f < 1200; ++f) EXPECT_TRUE(tips.Update(1.0f));
    EXPECT_EQ(tips.tipId, 1);
    tips.Update(1.0f);
    EXPECT_EQ(tips.tipId, 2);
    EXPECT_TRUE(Seen(1) && Seen(2));
    EXPECT_EQ(sound.Take(), (std::vector<u32>{CTipPanel::kSeShow}));
    for (int f = 0; f < 1201; ++f) tips.Update(1.0f);
    EXPECT_EQ(tips.shown, 0u);
  }
}

// ---- the support call notice --------------------------------------------------------------

bool& CutInRuns() {
  static bool runs = false;
  return runs;
}

class CallNoticeTest : public TipPanelTest {
 protected:
  void SetUp() override {
    TipPanelTest::SetUp();
    if (HasFatalFailure()) return;
    CutInRuns() = false;
    test::UseHudFakes().support.battleConstant = [](u32 word) { return word == CSupportCallNotice::kDurationWord ? 10u : 0u; };
    test::UseHudFakes().support.startCallCutIn = [] { talv::testing::HudFake()->Add("CutIn"); };
    test::UseHudFakes().support.isCallCutInRunning = [] { return CutInRuns(); };
    ASSERT_TRUE(calls.Init());
  }

  CSupportCallNotice calls{&tips};
};

TEST_F(CallNoticeTest, RequestsPastTheTableTheFifthWaitingAndDuplicatesAreRefused) {
  EXPECT_FALSE(calls.Request(170));
  EXPECT_EQ(calls.active, 0u);
  EXPECT_TRUE(calls.Request(169));
  EXPECT_EQ(calls.callId, 169);
  EXPECT_FLOAT_EQ(calls.timeLeft, 600.0f);
  EXPECT_TRUE(world.Has("CutIn"));
  EXPECT_EQ(tips.tipId, static_cast<i32>(CSupportCallNotice::kTipOnStart));
  for (u32 id : {1u, 2u, 3u, 4u}) EXPECT_TRUE(calls.Request(id)) << id;
  EXPECT_FALSE(calls.Request(5));  // a fifth waiting
  EXPECT_EQ(calls.queued, 1u);
  calls.Advance();
  EXPECT_EQ(calls.callId, 1);
  EXPECT_FALSE(calls.Request(3));  // already waiting
  EXPECT_TRUE(calls.Request(6));
}

TEST_F(CallNoticeTest, UsingACallMovesOnWithoutTheFlashWhenOthersWait) {
  ASSERT_TRUE(calls.Request(10));
  ASSERT_TRUE(calls.Request(11));
  calls.End();
  EXPECT_EQ(calls.callId, 11);
  EXPECT_EQ(calls.ending, 0u);
  EXPECT_EQ(calls.queued, 0u);
  // The last one ends with the 300-frame flash, then the notice is idle.
  calls.End();
  EXPECT_EQ(calls.ending, 1u);
  EXPECT_FLOAT_EQ(calls.endTime, 300.0f);
  for (int f = 0; f < 300; ++f) EXPECT_TRUE(calls.Update(1.0f));
  EXPECT_FALSE(calls.Update(1.0f));
  EXPECT_EQ(calls.callId, -1);
  // A call waiting behind an ending one takes over at once.
  ASSERT_TRUE(calls.Request(12));
  calls.End();
  ASSERT_TRUE(calls.Request(13));
  EXPECT_EQ(calls.callId, 13);
  EXPECT_EQ(calls.ending, 0u);
}

TEST_F(CallNoticeTest, TheNoticeNeitherCountsNorDrawsDuringTheCutIn) {
  ASSERT_TRUE(calls.Request(20));
  ASSERT_TRUE(calls.Request(21));
  CutInRuns() = true;
  for (int f = 0; f < 1000; ++f) EXPECT_TRUE(calls.Update(1.0f));
  EXPECT_FLOAT_EQ(calls.timeLeft, 600.0f);
  NewFrame();
  EXPECT_TRUE(Capture([&] { calls.Draw(kHudLayerMain); }).empty());
  CutInRuns() = false;
  NewFrame();
  EXPECT_FALSE(Capture([&] { calls.Draw(kHudLayerMain); }).empty());
  // The call runs out after its duration and the next one follows.
  for (int f = 0; f < 600; ++f) calls.Update(1.0f);
  EXPECT_EQ(calls.callId, 20);
  calls.Update(1.0f);
  EXPECT_EQ(calls.callId, 21);
}

TEST_F(CallNoticeTest, TheFieldStepUsesTheCallOnPadBit0x100) {
  ASSERT_TRUE(calls.Request(30));
  FieldHudStep(&tips, &calls, 1.0f, 0x80);
  EXPECT_EQ(calls.ending, 0u);
  EXPECT_FLOAT_EQ(calls.timeLeft, 599.0f);
  EXPECT_FLOAT_EQ(tips.timeLeft, 1199.0f);
  FieldHudStep(&tips, &calls, 1.0f, kPadUseCall);
  EXPECT_EQ(calls.ending, 1u);
  // A second press while it ends changes nothing.
  FieldHudStep(&tips, &calls, 1.0f, kPadUseCall);
  EXPECT_FLOAT_EQ(calls.endTime, 299.0f);
  FieldHudStep(nullptr, nullptr, 1.0f, kPadUseCall);
}

TEST_F(CallNoticeTest, ALongCallNameIsCutOnACharacterBoundary) {
  // 100 three-byte characters: 255 bytes hold 85 of them.
  static std::string name;
  name.clear();
  for (int i = 0; i < 100; ++i) name += "\xE3\x81\x82";
  test::UseHudFakes().gameData.hudText = [](u32 table, u32) { return table == eHT_CALL_NAME ? name.c_str() : ""; };
  char out[CSupportCallNotice::kNameBytes];
  CSupportCallNotice::CopyName(12, out, sizeof out);
  EXPECT_EQ(std::strlen(out), 85u * 3);
  CSupportCallNotice::CopyName(CSupportCallNotice::kCalls, out, sizeof out);
  EXPECT_STREQ(out, "");
  ASSERT_TRUE(calls.Request(12));
  NewFrame();
  EXPECT_FALSE(Capture([&] { calls.Draw(kHudLayerMain); }).empty());
}

}  // namespace
