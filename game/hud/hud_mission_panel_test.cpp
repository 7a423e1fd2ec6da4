// The mission panel: rotation, title switches, notification missions,
// removal at once and after 10 s, the counter, the time-limit text and what
// it passes to the announcement strip.
#include "game/hud/hud_mission_panel.h"

#include <algorithm>
#include <string>

#include "game/hud/hud_announce_panel.h"
#include "game/hud/hud_banners.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

// Serves missions from public arrays that the tests fill in directly. A mission is null unless it
// is listed, which is how the panel sees "no such mission", and the last SetTargets call is kept
// as text for comparison.
class CFakeMissionSource final : public IHudMissionSource {
 public:
  const SHudMissionRecord* GetMission(u32 index) override { return index < 22 && listed[index] ? &records[index] : nullptr; }
  // The briefing-time value is a fixed -1, so a counter that reads it by mistake cannot match the
  // progress a test has set.
  i32 GetProgress(u32 index, bool briefingTime) override { return briefingTime ? -1 : progress[index]; }
  u32 GetCounterVariant(u32) override { return variant; }
  // A limit of 0 still counts as a limit, one that has run out; only negative values mean none.
  bool HasTimeLimit(u32 index) override { return timeLimit[index] >= 0; }
  f32 GetTimeLimit(u32 index, bool) override { return timeLimit[index]; }
  f32 GetWarningTime(u32) override { return warning; }
  void SetTargets(const u8 officers[3], u8 point, u32 side) override {
    // Officers {255, 12, 255} with point 4 on side 1 become "255,12,255 4/1".
    targets = std::to_string(officers[0]) + "," + std::to_string(officers[1]) + "," + std::to_string(officers[2]) +
              " " + std::to_string(point) + "/" + std::to_string(side);
  }
  void UpdateTargets(f32) override {}
  void DrawTargets(u32) override { ++targetDraws; }
  i64 RealSecondsSince(const Stopwatch&) override { return realSeconds; }
  bool ResolveForceGoal(u32 index, u32 force, f32* x, f32* z) override {
    // Force 2 is the one without a goal. The others get an x that names mission and force: mission
    // 3, force 1 gives 301.
    if (force == 2) return false;
    *x = static_cast<f32>(index * 100 + force);
    *z = 7;
    return true;
  }

  SHudMissionRecord records[22];
  bool listed[22] = {};
  i32 progress[22] = {};
  // All 22 values are spelled out because left-out elements would be 0, and HasTimeLimit takes 0
  // for a running limit.
  f32 timeLimit[22] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  u32 variant = 0;
  f32 warning = -1;
  std::string targets;
  u32 targetDraws = 0;
  // Stands in for the real-time clock, so a ten-second delay is tested without waiting.
  i64 realSeconds = 0;
  bool HasMissionList() override { return false; }
  const char* GetMissionName(u32 /*index*/) override { return ""; }
};

// Joins a real panel, announcement strip and both banners to the fake source. Each test starts
// with all of them initialised and no mission listed.
class MissionPanelTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // here before the panel is touched.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(panel.Init(nullptr));
    ASSERT_TRUE(briefing.Init());
    ASSERT_TRUE(cutIn.Init());
  }
  // Only makes the source report the record. The panel does not know the mission until AddMission
  // or AddMissionQuiet is called, and the record's other fields keep what the test gave them.
  void List(u32 index, u8 flags = 1) {
    source.listed[index] = true;
    source.records[index].flags = flags;
  }
  // Steps until `current` changes (at most `limit` frames); the seconds taken.
  f32 SecondsUntilSwitch(int limit = 2000) {
    const u32 from = panel.current;
    int n = 0;
    // The limit keeps a panel that never switches from hanging the test: 2000 frames return as
    // about 33.3 s, far outside what the callers expect.
    while (panel.current == from && n < limit) {
      panel.Step(1.0f);
      ++n;
    }
    // One Step(1.0f) counts as a sixtieth of a second.
    return n / 60.0f;
  }

  // Declared before the panel, so it is destroyed after it and the panel's pointer stays valid
  // throughout.
  CFakeMissionSource source;
  // The two banners are declared below and not yet constructed here, so the strip's constructor
  // may keep their addresses but must not use the objects.
  CHudAnnouncePanel strip{SHudAnnounceContext{Hud(), Common(), &textList, &briefing, &cutIn}};
  CHudBriefingBanner briefing{Hud(), &strip};
  CHudCutInBanner cutIn{Hud(), &strip};
  CHudMissionPanel panel{SHudMissionContext{Hud(), &source, &strip, &briefing, &cutIn}};
};

TEST_F(MissionPanelTest, ActiveMissionsRotateEveryThreeSecondsInDescendingCyclicOrder) {
  for (const u32 i : {0u, 3u, 7u}) List(i);
  panel.AddMissionQuiet(3, "Three");
  panel.AddMissionQuiet(7, "Seven");
  panel.AddMissionQuiet(0, "Zero");
  // The mission added last is the one on show, whatever its index.
  EXPECT_EQ(panel.current, 0u);
  EXPECT_TRUE(panel.IsVisible());
  EXPECT_EQ(panel.listCount, 3u);
  EXPECT_EQ(panel.listPos, 0);
  std::vector<u32> order;
  for (int i = 0; i < 4; ++i) {
    // The first change is due after 3.0625 s (183.75 frames), later ones after 3.125 s (187.5
    // frames). The tolerance of 2.5 frames allows for stepping in whole frames.
    const f32 s = SecondsUntilSwitch();
    // Three seconds on show, then half the switch; the title's showing time
    // waits while the switch ends.
    EXPECT_NEAR(s, (i == 0 ? 3.0f : 3.0625f) + 0.0625f, 2.5f / 60) << i;
    order.push_back(panel.current);
  }
  EXPECT_EQ(order, (std::vector<u32>{7, 3, 0, 7}));
  EXPECT_STREQ(panel.title, "Seven");
}

TEST_F(MissionPanelTest, ASwitchFadesTheTitleOutAndInWithinAnEighthOfASecond) {
  List(1);
  List(2);
  panel.AddMissionQuiet(1, "One");
  panel.AddMissionQuiet(2, "Two");
  // Runs up to the start of the switch; a negative switchTime means none is running. Three seconds
  // are 180 frames, and one more is allowed.
  for (int i = 0; i < 60 * 3 + 1 && panel.switchTime < 0; ++i) panel.Step(1.0f);
  ASSERT_GE(panel.switchTime, 0.0f);
  int frames = 0;
  while (panel.switchTime >= 0 && frames < 100) {
    panel.Step(1.0f);
    ++frames;
  }
  // 0.125 s are 7.5 frames, so counts from 6 to 9 pass.
  EXPECT_NEAR(frames / 60.0f, 0.125f, 1.5f / 60);
  EXPECT_EQ(panel.current, 1u);
  EXPECT_STREQ(panel.title, "One");
}

TEST_F(MissionPanelTest, ANotificationMissionPreemptsShowsItsEmblemAndLeavesAfterThreeSeconds) {
  List(4);
  // Flags 1 and 4 are kListed and kNotifyA.
  List(9, 1 | 4);
  panel.AddMissionQuiet(4, "Hold");
  panel.AddMissionQuiet(9, "News");
  // Adding mission 9 has already put it on show. Setting `current` back makes the next step find
  // the notification by itself.
  panel.current = 4;  // the ordinary one on show
  panel.Step(1.0f);
  EXPECT_EQ(panel.next, 9u) << "jumped to at once";
  // `next` is set at once, but `current` follows only at the middle of the switch, 0.0625 s or
  // about 4 frames later.
  for (int i = 0; i < 10; ++i) panel.Step(1.0f);
  ASSERT_EQ(panel.current, 9u);
  NewFrame();
  (void)Capture([&] { panel.Render(kHudLayerMain); });
  EXPECT_EQ(sound.played, std::vector<u32>{29});
  // The time is still 0 after the first draw, so the emblem's three seconds are counted from here.
  EXPECT_EQ(panel.notifyTime, 0.0f);
  // 31 frames are just over half a second, by which time the second sound is due.
  for (int i = 0; i < 31; ++i) panel.Step(1.0f);
  NewFrame();
  (void)Capture([&] { panel.Render(kHudLayerMain); });
  EXPECT_EQ(sound.played, (std::vector<u32>{29, 18}));
  const f32 s = SecondsUntilSwitch();
  // The 31 frames already stepped are added back, so about 149 more are expected.
  EXPECT_NEAR(s + 31 / 60.0f, 3.0f, 2.5f / 60);
  EXPECT_EQ(panel.current, 4u);
  EXPECT_EQ(panel.entries[9].showTime, -1.0f);

  // The last mission leaves: the panel closes.
  panel.RemoveMission(4);
  EXPECT_EQ(panel.current, CHudMissionPanel::kNone);
  panel.Step(1.0f);
  EXPECT_TRUE(panel.IsHidden());
}

TEST_F(MissionPanelTest, AScheduledRemovalWaitsTenSecondsOfRealTime) {
  List(2);
  panel.AddMissionQuiet(2, "Gone soon");
  panel.ScheduleRemoval(2);
  EXPECT_TRUE(panel.IsShownAfterDecision());
  // Nine seconds keep the mission and ten remove it, so the delay's end is inclusive. No frame is
  // stepped, which shows that frame time plays no part.
  for (const i64 s : {0, 5, 9}) {
    source.realSeconds = s;
    panel.UpdatePendingRemoval();
    EXPECT_EQ(panel.current, 2u) << s;
  }
  source.realSeconds = 10;
  panel.UpdatePendingRemoval();
  EXPECT_EQ(panel.current, CHudMissionPanel::kNone);
  EXPECT_FALSE(panel.IsShownAfterDecision());
}

// The briefing banner ends the announcement's briefing layout early for the
// mission on show whose record has flag bit 4.
TEST_F(MissionPanelTest, OnlyTheMissionOnShowWithFlagBitFourEndsTheBriefingLayout) {
  EXPECT_FALSE(panel.OnShowEndsBriefingLayout()) << "no mission on show";
  // Mission 3 is listed with the flag before mission 5 goes on show, so the next check also proves
  // that a flagged mission elsewhere in the list does not count.
  List(3, 1 | SHudMissionRecord::kEndsBriefingLayout);
  List(5);
  panel.AddMissionQuiet(5, "Plain");
  EXPECT_FALSE(panel.OnShowEndsBriefingLayout());
  panel.AddMissionQuiet(3, "Ends the layout");
  ASSERT_EQ(panel.current, 3u);
  EXPECT_TRUE(panel.OnShowEndsBriefingLayout());
}

// 65.5 s split into 1 minute, 5 seconds and 50 hundredths, and minutes run on past 59. The
// expected texts are split after the quote mark's bytes because a hex escape would otherwise
// swallow the digits that follow.
TEST_F(MissionPanelTest, TimeLimitsPrintMinutesSecondsAndHundredths) {
  struct {
    f32 seconds;
    const char* text;
  } const cases[] = {{65.5f, "01'05\xE2\x80\x9D" "50"}, {0.0f, "00'00\xE2\x80\x9D" "00"},
                     {599.99f, "09'59\xE2\x80\x9D" "99"}, {3600.0f, "60'00\xE2\x80\x9D" "00"}};
  for (const auto& c : cases) {
    char text[32];
    CHudMissionPanel::FormatTimeLimit(c.seconds, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

TEST_F(MissionPanelTest, TheCounterFollowsTheObjectiveAndItsIconTable) {
  List(5);
  source.records[5].objectiveKind = 3;
  source.records[5].targetCount = 12;
  source.records[5].objectiveSubKind = 1;
  source.progress[5] = 7;
  source.variant = 4;
  panel.AddMissionQuiet(5, "Count");
  panel.Step(1.0f);
  EXPECT_EQ(panel.counterShown, 1);
  EXPECT_EQ(panel.counterValue, 7);
  EXPECT_EQ(panel.counterTarget, 12);
  EXPECT_EQ(panel.counterIcon, 63u);
  for (const auto& [variant, sub, sprite, colour] :
       {std::tuple{0u, 0u, 130u, 24u}, {0u, 1u, 130u, 25u}, {2u, 1u, 58u, 0u}, {6u, 0u, 130u, 25u}, {8u, 0u, 131u, 25u}}) {
    u32 s = 0, c = 0;
    CHudMissionPanel::CounterIcon(variant, sub, &s, &c);
    EXPECT_EQ(s, sprite) << variant;
    EXPECT_EQ(c, colour) << variant;
  }
  // The record changes without the mission being added again, so the next step has to read the
  // objective afresh.
  source.records[5].objectiveKind = SHudMissionRecord::kNoCounter;
  panel.Step(1.0f);
  EXPECT_EQ(panel.counterShown, 0);
  // Indexes of 22 and above are ignored.
  panel.AddMission(22, "None");
  panel.RemoveMission(30);
  EXPECT_EQ(panel.current, 5u);
}

TEST_F(MissionPanelTest, AFinishedMissionsStampGoesToTheStripWithItsAnnouncement) {
  List(6);
  // Set before the mission is added, because the result is fetched when the mission goes on show.
  source.records[6].result = 2;
  panel.AddMission(6, "Won");
  EXPECT_EQ(panel.stampShown, 1u);
  EXPECT_EQ(panel.announce, 1u);
  panel.Step(1.0f);
  // AddMission, unlike the quiet form, leaves an announcement request; the next step hands it to
  // the strip and clears it.
  EXPECT_EQ(panel.announce, 0u);
  EXPECT_EQ(strip.stampShown, 1u);
  EXPECT_EQ(strip.stampKind, 2);

  // A warning slot gives the blink, which the strip shows as its fail seal.
  List(8);
  source.records[8].warningSlot = 3;
  panel.AddMission(8, "Hurry");
  EXPECT_EQ(panel.blinkShown, 1u);
  EXPECT_EQ(panel.blinkSlot, 3u);
  panel.Step(1.0f);
  EXPECT_EQ(strip.failShown, 1u);
  // With no targets in the record, the officers and the point stay 255 and the side is 0.
  EXPECT_EQ(source.targets, "255,255,255 255/0");
  source.records[8].targetOfficers[1] = 12;
  // The index in stagePoints is the side, so point 4 in slot 1 arrives as "4/1".
  source.records[8].stagePoints[1] = 4;
  panel.RefreshTargets();
  EXPECT_EQ(source.targets, "255,12,255 4/1");

  // Decided while on show: the blink gives way to the stamp at once; a
  // mission not on show is left to its next showing.
  source.records[8].result = 3;
  source.records[8].warningSlot = SHudMissionRecord::kNoWarning;
  source.records[6].result = 1;
  // Mission 8 is on show, so the result of mission 6 must not bring up a stamp.
  panel.RecordResult(6);
  EXPECT_EQ(panel.stampShown, 0u);
  panel.RecordResult(8);
  EXPECT_EQ(panel.stampShown, 1u);
  EXPECT_EQ(panel.blinkShown, 0u);
  EXPECT_EQ(panel.result, 3);
  panel.RecordResult(40);  // past the missions: nothing
}

TEST_F(MissionPanelTest, TheDotRowMarksTheMissionOnShow) {
  for (const u32 i : {2u, 5u, 6u}) List(i);
  source.records[6].status = 1;  // not counted
  panel.AddMissionQuiet(2, "A");
  panel.AddMissionQuiet(6, "C");
  panel.AddMissionQuiet(5, "B");
  EXPECT_EQ(panel.listCount, 2u);
  // Positions follow the mission index, not the order of adding: 2 is at 0 and 5 at 1, while 6 is
  // left out by its status.
  EXPECT_EQ(panel.listPos, 1);
  NewFrame();
  const Quads q = Capture([&] { panel.Render(kHudLayerMain); });
  // The dots touch: 1736 plus a width of 36 is 1772.
  for (const f32 left : {1772.0f, 1736.0f})
    EXPECT_TRUE(std::any_of(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
      return c.Left() == left && c.Top() == 744 && c.Width() == 36 && c.Height() == 36;
    })) << left;
}

TEST_F(MissionPanelTest, TheMissionOnShowMarksItsTargetsOnTheMap) {
  List(3);
  SHudMissionRecord& r = source.records[3];
  r.mapOfficers[0] = 5;
  r.mapOfficers[1] = 120;  // not on the field
  r.mapOfficers[2] = SHudMissionRecord::kNone;
  r.mapTroops[0] = 9;
  r.mapTroops[1] = SHudMissionRecord::kNone;
  r.furtherTroops[0] = 11;
  r.furtherTroops[1] = SHudMissionRecord::kNone;
  // Cells turn into map positions at their centres: cell 1,2 becomes 1500 2500, and 0,3 below
  // becomes 500 3500.
  r.cells[0][0] = 1;
  r.cells[0][1] = 2;
  r.cells[1][0] = SHudMissionRecord::kCellEnd;
  r.secondCells[0][0] = 0;
  r.secondCells[0][1] = 3;
  r.secondCells[1][0] = SHudMissionRecord::kCellEnd;
  panel.AddMissionQuiet(3, "Take it");
  world.log.clear();
  panel.Step(1.0f);
  // The large points (map troops) through the second lookup, the small
  // points (further troops) through the first.
  const std::vector<std::string> markers(world.log.begin(), world.log.begin() + 5);
  // Officer 120 leaves no entry here, though the world markers below do list it.
  EXPECT_EQ(markers, (std::vector<std::string>{"Marker 50 100 105 2", "Grow 0 9 2", "Grow 11 0 2",
                                               "Marker 1500 2500 107 2", "Shrink 500 3500 2"}));
  // Each force with a leader and a goal gets its route (force 2 has no goal).
  for (const char* route : {"Route 0 0 0 300 7", "Route 1 10 0 301 7", "Route 3 30 0 303 7"})
    EXPECT_NE(std::find(world.log.begin(), world.log.end(), std::string(route)), world.log.end()) << route;
  world.log.clear();
  panel.SetWorldMarkers(3);
  // The second cell list is not passed on: 0,3 is missing.
  EXPECT_EQ(world.log, (std::vector<std::string>{"World 0 2 5,120", "World 1 2 9", "World 2 0 11", "World 3 0 1,2"}));
  // A newly announced mission's page marks the mission on show, and
  // nothing once no mission is on show.
  world.log.clear();
  panel.OpenObjectivePage();
  EXPECT_EQ(world.log, (std::vector<std::string>{"World 0 2 5,120", "World 1 2 9", "World 2 0 11", "World 3 0 1,2"}));
  panel.RemoveMission(3);
  world.log.clear();
  panel.OpenObjectivePage();
  EXPECT_TRUE(world.log.empty());
  // The mission has to be back on show, or the count of zero below would hold without the cut-in.
  panel.AddMissionQuiet(3, "Take it");
  world.log.clear();
  // None while the cut-in shows.
  cutIn.SetState(CHudBannerBase::kStarted);
  world.log.clear();
  panel.Step(1.0f);
  // Only marker and grow entries are counted, so other entries in the log do not matter.
  EXPECT_EQ(std::count_if(world.log.begin(), world.log.end(),
                          [](const std::string& l) { return l.rfind("Marker", 0) == 0 || l.rfind("Grow", 0) == 0; }),
            0);
}

}  // namespace
