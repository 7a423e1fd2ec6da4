// The battle frame: clock, light level, time limit, reminder, troop quota,
// battle end.
#include "game/battle/rules/battle_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// Copy of one DispatchBattleEvent call. The seven words are copied out of the pointer the fake
// receives, so a test can compare them after the call has returned.
struct DispatchedEvent {
  u32 kind;
  std::vector<i32> record;
};

// What the fakes saw and what they are to answer. The vectors and timeUpPasses are logs the tests
// read back; pendingOutcome, hudFlags, hudStateBit, held, pad, slot3 and hasSlot are inputs a test
// sets before calling the rules. Assigning {} clears both halves at once.
struct FrameRecord {
  std::vector<DispatchedEvent> events;
  std::vector<u32> music;
  std::vector<u32> stops;
  std::vector<u32> sounds;
  std::vector<COfficer*> flushed;
  std::vector<f32> aiSteps;
  u32 pendingOutcome = 0;
  u32 timeUpPasses = 0;
  u32 hudFlags = 0;
  bool hudStateBit = false;
  bool held = false;
  u32 pad = 0;
  SBattleGoalSlot slot3;
  bool hasSlot = false;
};
// The fakes' lambdas capture nothing and reach the running test's record through this pointer, so
// it must be set before a rule is called. It points at the fixture's member; `frame = {}` resets
// the contents and leaves the pointer good.
FrameRecord* g_frame = nullptr;

// Fixture for rules that need no force or troop tables: game mode 1, a limit of 1000 s and a clock
// that starts at 10:00 and runs 60 clock seconds a second. Tests override single values in
// g_BattleGlobals or in `frame`.
class BattleFrame : public ::test::RulesTest {
 protected:
  // The base set-up comes first and the fakes are laid over it. The light factors are written into
  // the parameter data before LoadData, and the globals are set last, so the values below are the
  // ones each test starts from.
  void SetUp() override {
    RulesTest::SetUp();
    g_frame = &frame;
    frameEventsFake.dispatchBattleEvent = [](u32 kind, const i32 record[7]) {
      g_frame->events.push_back({kind, std::vector<i32>(record, record + 7)});
    };
    // Counts the pass and returns the outcome the test chose, which lets the time limit test tell
    // a pass that found something (1) from one that did not (0).
    frameEventsFake.runTimeUpEventPass = [](f32) {
      ++g_frame->timeUpPasses;
      return g_frame->pendingOutcome;
    };
    // Answers for slot 3 alone; a reminder that asked for another slot would get null and the
    // reminder test would see no event.
    frameEventsFake.goalSlot = [](u32 n) { return n == 3 && g_frame->hasSlot ? &g_frame->slot3 : nullptr; };
    frameEventsFake.eventHudFlags = [] { return g_frame->hudFlags; };
    frameEventsFake.eventHudStateBit = [] { return g_frame->hudStateBit; };
    frameFake.clockHeld = [] { return g_frame->held; };
    soundFake.playMusic = [](u32 t, u32, bool) { g_frame->music.push_back(t); };
    soundFake.stopMusic = [](u32 f) { g_frame->stops.push_back(f); };
    soundFake.playSoundEffect = [](u32 id, i32) { g_frame->sounds.push_back(id); };
    // Tests the asked bits against the pad word, so a rule that asks for the wrong button gets
    // false even while another button is down.
    frameFake.padPressed = [](u32 bits) { return (g_frame->pad & bits) != 0; };
    troopsFake.flushOfficerDirty = [](COfficer* o) { g_frame->flushed.push_back(o); };
    troopsFake.updateAiCommands = [](f32 step) { g_frame->aiSteps.push_back(step); };
    // Light factors a = 1, b = 3, n = 2 (words 26, 27, 88).
    std::vector<u8>& params = env.source.Get(7478);
    // Grows the block and leaves a larger one as it is. The last word written is 88, bytes 352 to
    // 355, well inside the 480 bytes made sure of here.
    if (params.size() < 120 * 4) params.resize(120 * 4);
    ::PutField<u32>(params, 26 * 4, 1);
    ::PutField<u32>(params, 27 * 4, 3);
    ::PutField<u32>(params, 88 * 4, 2);
    LoadData();
    SBattleGlobals& g = g_BattleGlobals;
    g.gameMode = 1;
    g.timeLimit = 1000.0f;
    // Battle seconds are divided by this to give clock seconds: 2 s / (1/60) = 120 clock seconds,
    // two minutes of the day.
    g.clockScale = 1.0f / 60.0f;
    g.clockStart = 36000.0f;  // 10:00
  }
  // The pointer is dropped before the base tears down, so no fake of this fixture may be called
  // from here on.
  void TearDown() override {
    g_frame = nullptr;
    RulesTest::TearDown();
  }
  FrameRecord frame;
};

// One step of 2 s feeds every counter: 2 x 60 = 120 frames, 36,000 + 120 = 36,120 on the clock,
// 1000 - 2 = 998 s remaining. 36,120 / 7200 is a little over 5, hence period 5.
TEST_F(BattleFrame, ClockRunsAtAMinuteASecondAndWrapsTheDay) {
  SBattleGlobals& g = g_BattleGlobals;
  UpdateBattleClock(2.0f, kBattleRulesMaskAll);
  EXPECT_FLOAT_EQ(g.elapsed, 2.0f);
  EXPECT_EQ(g.elapsedFrames, 120u);
  EXPECT_FLOAT_EQ(g.clock, 36120.0f);
  EXPECT_FLOAT_EQ(g.timerA, 2.0f);
  EXPECT_FLOAT_EQ(g.timerB, 2.0f);
  EXPECT_FLOAT_EQ(g.remainingTime, 998.0f);
  EXPECT_EQ(GetBattleTimePeriod(), 5u);

  g.timeLimit = 5000.0f;
  g.elapsed = 839.0f;  // 36,000 + 50,340 = 86,340
  // The step brings elapsed to 841 s, which is 50,460 clock seconds. 36,000 + 50,460 = 86,460, and
  // taking off one day of 86,400 leaves 60 and a day count of 1.
  UpdateBattleClock(2.0f, kBattleRulesMaskAll);
  EXPECT_NEAR(g.clock, 60.0f, 0.01f);
  EXPECT_EQ(g.dayCount, 1u);
  // The day count is the whole days since the start, not one more for every
  // recomputation past midnight.
  UpdateClockFromElapsed();
  UpdateClockFromElapsed();
  EXPECT_EQ(g.dayCount, 1u);
  EXPECT_NEAR(g.clock, 60.0f, 0.01f);
  // 1440 s x 60 = 86,400 clock seconds, exactly one day, so the time of day stays and the day
  // count alone moves on.
  g.elapsed += 1440.0f;  // one more day
  UpdateClockFromElapsed();
  EXPECT_EQ(g.dayCount, 2u);
}

// Each case brings in one reason for the clock to stand, with the other inputs left neutral. Mask
// 242 is binary 11110010: bit 0, the clock's, is clear. The flags and the held seam stop the clock
// in mode 1, the two HUD bits in mode 3.
TEST_F(BattleFrame, ClockStandsStillWhenMaskedFlaggedOrHeld) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    const char* name;
    u32 mask;
    u64 flags;
    bool held;
    u32 mode;
    u32 hudFlags;
  };
  const Case cases[] = {
      {"paused mask", kBattleRulesMaskPaused, 0, false, 1, 0},
      {"decided", kBattleRulesMaskAll, eBF_DECIDED, false, 1, 0},
      {"AI hold", kBattleRulesMaskAll, eBF_AI_HOLD, false, 1, 0},
      {"request", kBattleRulesMaskAll, eBF_REQUEST, false, 1, 0},
      {"held by a seam", kBattleRulesMaskAll, 0, true, 1, 0},
      {"mode 3 HUD bit 6", kBattleRulesMaskAll, 0, false, 3, 1u << 6},
      {"mode 3 HUD bit 8", kBattleRulesMaskAll, 0, false, 3, 1u << 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case and compared exactly: a standing clock adds nothing at all, not a
    // reduced step.
    g.elapsed = 0.0f;
    g.flags = c.flags;
    g.gameMode = c.mode;
    frame.held = c.held;
    frame.hudFlags = c.hudFlags;
    UpdateBattleClock(1.0f, c.mask);
    EXPECT_EQ(g.elapsed, 0.0f);
  }
  // HUD bit 6 holds only game mode 3.
  g.flags = 0;
  g.gameMode = 1;
  // frame.hudFlags is not reset and still carries the last case's bit 8, so the step below also
  // shows that this bit does not stop the clock in mode 1.
  frame.held = false;
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 1.0f);
}

// The slow timer is spent by the full step while elapsed gains half of it. Four steps of 0.125 use
// up the 0.5 and add 4 x 0.0625 = 0.25; the fifth counts in full, 0.375. All these are sums of
// powers of two, exact in f32, so EXPECT_EQ can be used.
TEST_F(BattleFrame, SlowTimerHalvesTheClockUntilSpent) {
  SBattleGlobals& g = g_BattleGlobals;
  g.slowTimer = 0.5f;
  for (int i = 0; i < 4; ++i) UpdateBattleClock(0.125f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 0.25f);
  EXPECT_EQ(g.slowTimer, 0.0f);
  UpdateBattleClock(0.125f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 0.375f);
}

// The clock is a quotient by clockScale, so the scale needs guarding. With 0 the recomputation
// leaves clock and day count alone. With 1e-30, 5 s become 5e30 clock seconds, some 5.8e25 days;
// the test asks just that the time of day still lands within 0 to 86,400.
TEST_F(BattleFrame, ClockWithBadScaleKeepsItsValue) {
  SBattleGlobals& g = g_BattleGlobals;
  g.clock = 100.0f;
  g.elapsed = 5.0f;
  g.clockScale = 0.0f;  // a damaged suspend record
  UpdateClockFromElapsed();
  EXPECT_EQ(g.clock, 100.0f);
  EXPECT_EQ(g.dayCount, 0u);
  g.clockScale = 1e-30f;  // a day count past every u32
  UpdateClockFromElapsed();
  EXPECT_LT(g.clock, kClockDaySeconds);
  EXPECT_GE(g.clock, 0.0f);
}

// clockFrozen takes effect in game mode 0. With the flag still set, mode 1 recomputes the clock
// from the start and the elapsed time: 36,000 + 10 x 60 = 36,600.
TEST_F(BattleFrame, ChapterClockFreezesInGameModeZeroOnly) {
  SBattleGlobals& g = g_BattleGlobals;
  g.clockFrozen = 1;
  g.clock = 3.0f;
  g.gameMode = 0;
  g.elapsed = 10.0f;
  UpdateClockFromElapsed();
  EXPECT_EQ(g.clock, 3.0f);
  g.gameMode = 1;
  UpdateClockFromElapsed();
  EXPECT_FLOAT_EQ(g.clock, 36600.0f);
}

// Factors a = 1 and b = 3 are scaled by 100. From 6:00 to 8:00 the level climbs from a to b and
// from 18:00 to 20:00 it falls back; at 7:00 half the ramp is done, (1 + (3 - 1) x 0.5) x 100 =
// 200. In the day cases the level is -1 in place of a brightness.
TEST_F(BattleFrame, LightLevelFollowsTheNightFrom20To8) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    f32 clock;
    u32 hudFlags;
    f32 light;
  };
  // The times sit on the borders of the ramps. 8:00 itself already belongs to the day and 18:00
  // itself to the dusk, so a changed comparison at either end shows up here. In the last case n
  // adds 2 x 100 to the night's 100.
  const Case cases[] = {
      {0.0f, 0, 100.0f},            // 0:00 night: a x 100
      {7199.0f, 0, 100.0f},         // 1:59
      {21600.0f, 0, 100.0f},        // 6:00 dawn starts at a
      {25200.0f, 0, 200.0f},        // 7:00 half way to b
      {28800.0f, 0, -1.0f},         // 8:00 day
      {43200.0f, 0, -1.0f},         // noon
      {64800.0f, 0, 300.0f},        // 18:00 dusk starts at b
      {68400.0f, 0, 200.0f},        // 19:00
      {72000.0f, 0, 100.0f},        // 20:00 night
      {86399.0f, 0, 100.0f},        // 23:59
      {3600.0f, 1u << 7, 300.0f},   // the HUD's bit 7 adds n
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    g.clock = c.clock;
    frame.hudFlags = c.hudFlags;
    UpdateLightLevel();
    EXPECT_NEAR(g.lightLevel, c.light, 0.01f);
  }
}

// Bytes 4 and 8 are the two ends of the range that maps to period 6, which starts at 6 x 7200 =
// 43,200, noon. Byte 9 maps to its own period but still runs, while 2 and 11 keep their period and
// freeze.
TEST_F(BattleFrame, ClockFromTimeByteAndPeriods) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    u32 timeByte;
    u32 period;
    u32 frozen;
  };
  for (const Case& c : {Case{4, 6, 0}, Case{8, 6, 0}, Case{9, 9, 0}, Case{2, 2, 1}, Case{11, 11, 1}}) {
    SCOPED_TRACE(c.timeByte);
    // A leftover elapsed time must be cleared by the call: the clock is recomputed as start plus
    // elapsed, so 50 s left over would push it 3000 clock seconds past the period's start.
    g.elapsed = 50.0f;
    SetClockFromTimeByte(c.timeByte);
    EXPECT_EQ(g.elapsed, 0.0f);
    EXPECT_EQ(g.clockFrozen, c.frozen);
    EXPECT_EQ(g.clock, c.period * 7200.0f);
    // The start moves along with the clock; otherwise the next recomputation from elapsed would
    // throw the clock back to the old start.
    EXPECT_EQ(g.clockStart, g.clock);
    EXPECT_EQ(GetBattleTimePeriod(), c.period);
  }
  chapterFake.chapterTimeByte = [] { return 7u; };
  EXPECT_EQ(ResetTimeLimit(), 7u);
  // 360 s at 60 clock seconds each make 21,600, six hours of the day. The call hands back the
  // chapter's byte unchanged.
  EXPECT_EQ(g.timeLimit, 360.0f);
  EXPECT_FLOAT_EQ(g.clockScale, 1.0f / 60.0f);
}

// Every case steps from 999.5 to 1000.5 s, half a second over the limit. Mode 0 holds the clock
// and decides nothing, mode 3 sets result 1 with an event, and modes 1 and 2 run the time-up event
// pass and set result 3 with eBF_TIME_UP.
TEST_F(BattleFrame, TimeLimitDecidesByGameMode) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    u32 mode;
    u32 pendingOutcome;
    u32 result;
    u64 flags;
    std::vector<u32> kinds;
  };
  // Columns: mode, outcome the event pass returns, expected result, expected flags, expected event
  // kinds. In mode 1 the pass returns 0 and no event follows; in mode 2 it returns 1 and an event
  // of kind 8 does.
  const Case cases[] = {
      {0, 0, kBattleResultUndecided, 0, {}},
      {3, 0, 1, eBF_DECIDED, {6}},
      {1, 0, 3, eBF_DECIDED | eBF_TIME_UP, {}},
      {2, 1, 3, eBF_DECIDED | eBF_TIME_UP, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Drops the events and the pass count of the case before, so the sizes checked below belong to
    // this case.
    frame = {};
    g.gameMode = c.mode;
    g.flags = 0;
    g.result = kBattleResultUndecided;
    g.elapsed = 999.5f;
    frame.pendingOutcome = c.pendingOutcome;
    UpdateBattleClock(1.0f, kBattleRulesMaskAll);
    EXPECT_EQ(g.result, c.result);
    EXPECT_EQ(g.flags, c.flags);
    ASSERT_EQ(frame.events.size(), c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(frame.events[i].kind, c.kinds[i]);
      // The record's second word goes with the kind: 23 with kind 6, and 8 with kind 8. The words
      // not given arrive as -1.
      const i32 what = c.kinds[i] == 6 ? 23 : 8;
      EXPECT_EQ(frame.events[i].record, (std::vector<i32>{0, what, -1, -1, -1, -1, -1}));
    }
    EXPECT_EQ(frame.timeUpPasses, c.mode == 1 || c.mode == 2 ? 1u : 0u);
    if (c.mode == 0) {
      EXPECT_EQ(g.elapsed, 1000.0f) << "the chapter clock holds at the limit";
    }
    // The remaining time is taken before the limit changed anything.
    EXPECT_FLOAT_EQ(g.remainingTime, -0.5f);
  }
  // Once decided, the limit does nothing more.
  frame = {};
  // The flags of the last case, mode 2, are still set. eBF_DECIDED stops the clock, so elapsed
  // stays at 1000.5.
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 1000.5f);
  // With eBF_DECIDED gone the clock runs again and is still over the limit. The two calls since
  // the reset make one event pass between them.
  g.flags = eBF_TIME_UP;
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_EQ(frame.timeUpPasses, 1u);
}

// Online, mode 3 waits for bit 8 of onlineStatus before it decides. Without it the limit passes
// with no event and no result; the next step, at 1001.5 s, decides as soon as the bit is there.
// Being late does not lose the decision.
TEST_F(BattleFrame, OnlineBattleDecidesOnlyWithTheLocalSideBit) {
  SBattleGlobals& g = g_BattleGlobals;
  g.flags = eBF_ONLINE;
  g.gameMode = 3;
  g.elapsed = 999.5f;
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_TRUE(frame.events.empty());
  EXPECT_EQ(g.result, kBattleResultUndecided);
  record.onlineStatus = 1u << 8;
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_EQ(g.result, 1u);
}

TEST_F(BattleFrame, ReminderOfGoalSlotThreeEvery120Seconds) {
  SBattleGlobals& g = g_BattleGlobals;
  frame.hasSlot = true;
  // messageKind becomes the kind of the event. Officer and argument become words 3 and 4 of the
  // record, after the slot number 3 in word 2. stamp is the battle time of the last reminder.
  frame.slot3 = {.officer = 17, .argument = 5, .stamp = 0.0f, .messageKind = 42, .value = 1};
  g.elapsed = 110.0f;
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 115
  EXPECT_TRUE(frame.events.empty());
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 120
  ASSERT_EQ(frame.events.size(), 1u);
  EXPECT_EQ(frame.events[0].kind, 42u);
  EXPECT_EQ(frame.events[0].record, (std::vector<i32>{0, 14, 3, 17, 5, -1, -1}));
  // The stamp takes the current battle time, so the next interval counts from the reminder just
  // given: nothing at 235 s (115 since), the second one at 240.
  EXPECT_EQ(frame.slot3.stamp, 120.0f);
  for (int i = 0; i < 23; ++i) UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 235
  EXPECT_EQ(frame.events.size(), 1u);
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 240
  EXPECT_EQ(frame.events.size(), 2u);
  // A value of 0 marks the slot as unused. At 905 s the interval is long over, so it is the value
  // alone that keeps the reminder quiet.
  frame.slot3.value = 0;
  g.elapsed = 900.0f;
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);
  EXPECT_EQ(frame.events.size(), 2u) << "an unused slot reminds of nothing";
}

// The allowance grows as side 1's gauge falls. The figures fit shortfall x (1000 - gauge) / 800,
// held between 0 and the shortfall: gauge 600 gives 40 x 400 / 800 = 20, gauge 200 or less gives
// the whole 40, and 1000 or more gives 0.
TEST_F(BattleFrame, TroopAllowanceAndQuota) {
  SBattleGlobals& g = g_BattleGlobals;
  g.sideZeroTroopShortfall = 40;
  struct Case {
    u32 gauge;
    u32 allowance;
  };
  for (const Case& c : {Case{1000, 0}, Case{600, 20}, Case{200, 40}, Case{0, 40}, Case{5000, 0}}) {
    SCOPED_TRACE(c.gauge);
    g.sideGauge[1] = c.gauge;
    UpdateTroopAllowance();
    EXPECT_EQ(g.troopAllowance, c.allowance);
  }
  g.flags = eBF_NO_ALLOWANCE;
  UpdateTroopAllowance();
  EXPECT_EQ(g.troopAllowance, 0u);

  // The allowance works in opposite directions: side 0 may fill up to its start plus the
  // allowance, 30 + 10 = 40, side 1 to its start less the allowance, 50 - 10 = 40. The comparison
  // is strict, so 39 is below quota and 40 is not.
  g.troopAllowance = 10;
  g.sideTroopCountStart[0] = 30;
  g.sideTroopCount[0] = 39;
  EXPECT_TRUE(IsBelowTroopQuota(0));
  g.sideTroopCount[0] = 40;
  EXPECT_FALSE(IsBelowTroopQuota(0));
  g.sideTroopCountStart[1] = 50;
  g.sideTroopCount[1] = 39;
  EXPECT_TRUE(IsBelowTroopQuota(1));
  g.sideTroopCount[1] = 40;
  EXPECT_FALSE(IsBelowTroopQuota(1));
  // An allowance above side 1's start gives it no quota, not an endless one.
  g.sideTroopCountStart[1] = 5;
  g.sideTroopCount[1] = 0;
  EXPECT_FALSE(IsBelowTroopQuota(1));
}

// The step picks the music by mode, scenario and result, and marks the end as handled. In modes 1
// and 2 a loss plays 73 and a win 125, unless the HUD state bit is set, which stops the music with
// 14 instead. Result 6 leaves the step undone and unmarked.
TEST_F(BattleFrame, EndBattleStepMusicByOutcome) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    const char* name;
    u32 mode;
    u32 scenario;
    u32 result;
    bool won;
    bool hudBit;
    std::vector<u32> music;
    std::vector<u32> stops;
    bool handled;
  };
  // Mode 3 is narrower: scenario 100 gets no music, and in scenario 230 a loss is heard with
  // result 1 but silent with result 2. These silent ends still count as handled.
  const Case cases[] = {
      {"lost", 1, 12, 2, false, false, {73}, {}, true},
      {"won", 1, 12, 0, true, false, {125}, {}, true},
      {"won, HUD state stops the music", 2, 12, 0, true, true, {}, {14}, true},
      {"end kind result", 1, 12, 6, true, false, {}, {}, false},
      {"mode 3 outside its scenarios", 3, 100, 1, true, false, {}, {}, true},
      {"mode 3 lost, not timed out", 3, 230, 2, false, false, {}, {}, true},
      {"mode 3 timed out", 3, 230, 1, false, false, {73}, {}, true},
      {"mode 3 won", 3, 230, 0, true, false, {125}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame = {};
    frame.hudStateBit = c.hudBit;
    g.flags = 0;
    g.gameMode = c.mode;
    g.scenarioId = c.scenario;
    g.result = c.result;
    // A leftover wait must be cleared even where nothing is handled, because WaitAfterBattleEnd
    // goes on counting from this timer.
    g.endWaitTimer = 3.0f;
    EndBattleStep(c.won);
    EXPECT_EQ(g.endWaitTimer, 0.0f);
    EXPECT_EQ(frame.music, c.music);
    EXPECT_EQ(frame.stops, c.stops);
    EXPECT_EQ((g.flags & eBF_END_HANDLED) != 0, c.handled);
  }
}

TEST_F(BattleFrame, WaitAfterBattleEndLastsSixSecondsUnlessSkipped) {
  SBattleGlobals& g = g_BattleGlobals;
  g.result = 0;
  // Counts the calls that still wait. Thirteen do and the fourteenth returns true: the steps
  // before it add up to 6.5, the first multiple of 0.5 above 6.0. The bound of 100 ends the test
  // if the wait does not.
  int frames = 0;
  while (!WaitAfterBattleEnd(0.5f)) ASSERT_LT(++frames, 100);
  EXPECT_EQ(frames, 13);  // the timer must exceed 6.0
  EXPECT_EQ(frame.sounds, std::vector<u32>{35}) << "the sound plays on the first call only";

  // The three ways past the wait: result 5, the HUD state bit, and pad bit 0x800. Each must end it
  // on the very first call, and without the sound that a normal wait opens with.
  for (int skip = 0; skip < 3; ++skip) {
    SCOPED_TRACE(skip);
    frame = {};
    // Back to zero, so that a true answer can come from the skip alone and not from the time
    // waited above.
    g.endWaitTimer = 0.0f;
    g.result = skip == 0 ? 5 : 0;
    frame.hudStateBit = skip == 1;
    frame.pad = skip == 2 ? 0x800 : 0;
    EXPECT_TRUE(WaitAfterBattleEnd(0.5f));
    EXPECT_TRUE(frame.sounds.empty());
  }
}

// Drives the whole frame once with the full mask and once paused. Step and time scale are
// multiplied first, 0.5 x 0.5 = 0.25, and that product is what the AI commands, the item timers
// and the clock receive.
TEST_F(BattleFrame, FrameRunsTheAiHooksGaugesClockAndItemTimers) {
  SBattleGlobals& g = g_BattleGlobals;
  CTestHeap heap;
  ASSERT_TRUE(::test::InstallBattleManagers(&heap));
  g.gameMode = 1;
  g.timeLimit = 1000.0f;
  g.clockScale = 1.0f / 60.0f;
  // The officer walk stops at the count and passes over entries not in use: of 0, 2 and 5 just the
  // first two are flushed, in table order.
  g_pOfficerTable->SetCount(3);
  g_pOfficerTable->Get(0)->state = eOS_IN_USE;
  g_pOfficerTable->Get(2)->state = eOS_IN_USE;
  g_pOfficerTable->Get(5)->state = eOS_IN_USE;  // beyond the count
  g.flags |= eBF_FORCE_EVENT;
  g.itemTimers[0] = 1.0f;
  g.itemTimers[1] = 0.1f;
  // The 7 is taken off side 1's gauge during the frame, which leaves 1000 - 7 = 993.
  g.sideEvents[1].words[5] = 7;

  UpdateBattleRules(0.5f, 0.5f, kBattleRulesMaskAll);
  EXPECT_FALSE(g.flags & eBF_FORCE_EVENT);
  EXPECT_EQ(frame.flushed, (std::vector<COfficer*>{g_pOfficerTable->Get(0), g_pOfficerTable->Get(2)}));
  EXPECT_EQ(frame.aiSteps, std::vector<f32>{0.25f});
  EXPECT_FLOAT_EQ(g.itemTimers[0], 0.75f);
  // 0.1 - 0.25 would be negative; the timer stops at exactly 0.
  EXPECT_EQ(g.itemTimers[1], 0.0f);
  EXPECT_EQ(g.sideGauge[1], 993u);
  EXPECT_FLOAT_EQ(g.elapsed, 0.25f);

  // With the paused mask the clock stands while the rest keeps going.
  UpdateBattleRules(0.5f, 1.0f, kBattleRulesMaskPaused);
  EXPECT_FLOAT_EQ(g.elapsed, 0.25f);
  EXPECT_EQ(frame.aiSteps.size(), 2u);
  // The time scale is 1 this time, so the timer loses the full 0.5: 0.75 - 0.5 = 0.25. Item timers
  // go on during a pause although the clock does not.
  EXPECT_FLOAT_EQ(g.itemTimers[0], 0.25f);
  ::test::RemoveBattleManagers();
}

// ---- leader switch, player forces, strong points, prompts

struct SwitchRecord {
  u32 resourceState = 0;
  u32 hudFlagsSet = 0;
  u32 ui = 0;
  bool layoutBusy = false;
  bool flagged = false;
  // True by default, so an offered switch is carried out in the same frame. A test that wants to
  // see the offer itself sets it to false.
  bool ready = true;
  bool blocks = false;
  u32 stateBits = 0;  // bit 0: character state bit 56
  std::vector<std::pair<u32, u32>> switches;  // (force, retake)
  std::vector<CForce*> updated;
  // The flow state in which the tutorial prompts are allowed; the prompt test changes it to 17 to
  // silence them.
  u32 flowState = 46;
  u32 tutorial = 0;
  f32 gaugeA = 0.0f, gaugeB = 0.0f;
  std::vector<u32> prompts;
  // Starts at a value none of the tested time bytes has, so a store that did not happen cannot
  // pass for one.
  u32 storedTimeByte = 99;
  u32 chapterByte = 0;
};
// Same role as g_frame for the second set of fakes: set in SetUp, null again in TearDown.
SwitchRecord* g_switch = nullptr;

// Adds the battle managers and two active forces to the frame fixture. Player 0 holds force 0 and
// force 1 is free, with two playable characters for one player, which is the state where a leader
// switch is possible.
class LeaderSwitch : public BattleFrame {
 protected:
  void SetUp() override {
    BattleFrame::SetUp();
    g_switch = &sw;
    SBattleRulesServices& s = g_BattleRulesServices;
    frameFake.resourceStateWord = [] { return g_switch->resourceState; };
    // Keeps a real state word instead of a log, so a test can see that bit 28 was raised by the
    // offer and is clear again after the switch.
    frameFake.setResourceStateBits = [](u32 bits, bool on) {
      g_switch->resourceState = on ? g_switch->resourceState | bits : g_switch->resourceState & ~bits;
    };
    frameFake.resourceSetFlagged = [] { return g_switch->flagged; };
    frameFake.hudLayoutBusy = [] { return g_switch->layoutBusy; };
    frameFake.uiState = [] { return g_switch->ui; };
    frameEventsFake.setEventHudFlags = [](u32 bits) { g_switch->hudFlagsSet |= bits; };
    charactersFake.characterReady = [](const CCharacter*) { return g_switch->ready; };
    charactersFake.characterStateBit = [](const CCharacter*, u32 bit) { return bit == 56 && (g_switch->stateBits & 1); };
    charactersFake.characterBlocksSwitch = [](const CCharacter*) { return g_switch->blocks; };
    // Logs the request and reports success without moving any force, so player 0 still holds force
    // 0 after a switch in these tests.
    forcesFake.switchPlayerForce = [](u32, u32 force, bool retake) {
      g_switch->switches.emplace_back(force, retake ? 1u : 0u);
      return true;
    };
    forcesFake.updateForce = [](CForce* f, f32, f32, u32) { g_switch->updated.push_back(f); };
    frameFake.flowStateId = [] { return g_switch->flowState; };
    chapterFake.tutorialFlags = [] { return g_switch->tutorial; };
    forcesFake.leaderGauges = [](const CForce*, f32* a, f32* b) {
      *a = g_switch->gaugeA;
      *b = g_switch->gaugeB;
      return true;
    };
    frameFake.showPrompt = [](u32 p) { g_switch->prompts.push_back(p); };
    chapterFake.chapterTimeByte = [] { return g_switch->chapterByte; };
    test::StoryFake(s).storeSequenceTimeByte = [](u32 b) { g_switch->storedTimeByte = b; };
    // Must come before the set-up below, which fills entries of the officer, force and troop
    // tables.
    ASSERT_TRUE(::test::InstallBattleManagers(&heap));
    SBattleGlobals& g = g_BattleGlobals;
    g.playerCount = 1;
    g.playerForceCount = 2;
    g.playerCharacterIds[0] = 3;
    g.playerCharacterIds[1] = 8;
    g.playerCharacterIds[2] = g.playerCharacterIds[3] = kBattleCharaNone;
    for (u32 f = 0; f < 2; ++f) {
      COfficer* leader = g_pOfficerTable->Get(f);
      leader->state = eOS_IN_USE;
      CForce* force = g_pForceTable->Get(f);
      force->flags = kForceFlagActive;
      force->leader = leader;
      force->leaderTroop = g_pTroopTable->Get(f);
      // Force 0 gets x = 1000 and force 1 gets 2000, so a stored position tells whose troop it was
      // copied from.
      force->leaderTroop->liveX = 1000.0f * static_cast<f32>(f + 1);
      force->leaderTroop->liveZ = 7.0f;
      // The addresses of two plain u64 members serve as non-null command and character handles.
      // There is no such object behind them, so any rule that looks into one must go through a
      // fake.
      force->leaderCommand = reinterpret_cast<CAiCommand*>(&fakeCommand);
      force->character = reinterpret_cast<CCharacter*>(&fakeCharacter);
    }
    SetPlayerForce(0, 0);
    // Player 1 holds no force. Both the table's pointer and the player's force number say so, and
    // the two must agree.
    g_pForceTable->playerForces[1] = nullptr;
    g.forceOfPlayer[1] = kBattleForceNone;
  }
  void TearDown() override {
    ::test::RemoveBattleManagers();
    g_switch = nullptr;
    BattleFrame::TearDown();
  }

 public:
  // The managers are installed on this heap. As a member it outlives TearDown, where they are
  // removed.
  CTestHeap heap;
  SwitchRecord sw;
  // Not installed by SetUp; a test that needs a world points g_pBattleWorld here and must clear it
  // again before the fixture goes away.
  CBattleWorld world;
  u64 fakeCommand = 0, fakeCharacter = 0;
};

TEST_F(LeaderSwitch, PausedMaskStopsTheSwitchAndClockWhileForcesOfficersAndCommandsRun) {
  SBattleGlobals& g = g_BattleGlobals;
  g_pOfficerTable->SetCount(1);
  // The switch button stays down through both frames, so the mask alone makes the difference
  // between them.
  frame.pad = 0x400;
  UpdateBattleRules(0.5f, 1.0f, kBattleRulesMaskPaused);
  // kForceCount, one past the last force number, means no target.
  EXPECT_EQ(g_pForceTable->switchTarget, kForceCount);
  EXPECT_FALSE(g.flags & (eBF_SWITCH_OFFER | eBF_SWITCH_DONE));
  EXPECT_EQ(g.elapsed, 0.0f);
  // Both forces are active, but just the one held by a player is updated; the stored leader
  // position below is refreshed for force 1 as well.
  EXPECT_EQ(sw.updated, std::vector<CForce*>{g_pForceTable->Get(0)});
  EXPECT_EQ(frame.flushed.size(), 1u);
  EXPECT_EQ(frame.aiSteps.size(), 1u);
  EXPECT_FLOAT_EQ(g_pForceTable->Get(1)->storedPosition.x, 2000.0f) << "every active force below the count";

  // The full mask offers the switch to the other force, whose leader is
  // ready, and performs it in the same frame.
  UpdateBattleRules(0.5f, 1.0f, kBattleRulesMaskAll);
  EXPECT_FLOAT_EQ(g.elapsed, 0.5f);
  EXPECT_EQ(sw.switches, (std::vector<std::pair<u32, u32>>{{1, 0}}));
  EXPECT_EQ(g_pForceTable->switchTarget, kForceCount);
  EXPECT_FALSE(g.flags & eBF_SWITCH_DONE);
  EXPECT_EQ(sw.resourceState & (1u << 28), 0u) << "set by the offer, cleared by the switch";
  EXPECT_EQ(sw.hudFlagsSet, 4u);
}

// An offer needs one player, two playable characters and pad bit 0x400 together. Each refused case
// takes away a single one of these.
TEST_F(LeaderSwitch, OfferedOnlyToOnePlayerWithTwoPlayableCharactersOnTheButton) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    const char* name;
    u32 players;
    u32 secondChara;
    u32 pad;
    bool offered;
  };
  const Case cases[] = {
      {"one player, two characters, button", 1, 8, 0x400, true},
      {"no button", 1, 8, 0, false},
      {"other button", 1, 8, 0x800, false},
      {"one playable character", 1, kBattleCharaNone, 0x400, false},
      {"two players", 2, 8, 0x400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.playerCount = c.players;
    g.playerCharacterIds[1] = c.secondChara;
    g.flags = 0;
    g_pForceTable->switchTarget = kForceCount;
    sw.switches.clear();
    sw.ready = false;  // the target's leader not ready: the offer stands
    frame.pad = c.pad;
    UpdateLeaderSwitch();
    EXPECT_EQ(g_pForceTable->switchTarget, c.offered ? 1u : kForceCount);
    EXPECT_EQ((g.flags & eBF_SWITCH_OFFER) != 0, c.offered);
    EXPECT_TRUE(sw.switches.empty());
  }
}

TEST_F(LeaderSwitch, TheMenusRequestTakesAFreeTargetAndMarksTheSwitch) {
  SBattleGlobals& g = g_BattleGlobals;
  EXPECT_EQ(CountPlayableCharacters(), 2u);
  // The request looks at the force player 0 holds and takes the other of 0 and 1. It sets the
  // target and raises bit 28; carrying out the switch is left to UpdateLeaderSwitch.
  RequestLeaderSwitch();
  EXPECT_EQ(g_pForceTable->switchTarget, 1u) << "player 0 holds force 0";
  EXPECT_NE(sw.resourceState & (1u << 28), 0u);
  // A target already set is kept.
  sw.resourceState = 0;
  // With a target already chosen the request does nothing at all: the target stays 0 and bit 28 is
  // not raised either.
  g_pForceTable->switchTarget = 0;
  RequestLeaderSwitch();
  EXPECT_EQ(g_pForceTable->switchTarget, 0u);
  EXPECT_EQ(sw.resourceState & (1u << 28), 0u);
  g_pForceTable->switchTarget = kForceCount;
  g.forceOfPlayer[0] = 1;
  RequestLeaderSwitch();
  EXPECT_EQ(g_pForceTable->switchTarget, 0u);
  g.playerCharacterIds[1] = kBattleCharaNone;
  EXPECT_EQ(CountPlayableCharacters(), 1u);
}

// Starts from a state that allows the switch, applies one blocker, and undoes it before the next.
// The check for true at the end of each round shows that the blocker was the sole reason for the
// refusal.
TEST_F(LeaderSwitch, CanSwitchLeaderRefusesEachBlocker) {
  struct Case {
    const char* name;
    void (*apply)(LeaderSwitch&);
  };
  const Case cases[] = {
      {"leader not in use", [](LeaderSwitch&) { g_pOfficerTable->Get(0)->state = 0; }},
      {"leader state bits 0x8a880", [](LeaderSwitch&) { g_pOfficerTable->Get(0)->state |= eOS_ELIMINATED; }},
      {"leader character state bit 56", [](LeaderSwitch& t) { t.sw.stateBits = 1; }},
      {"world slow motion", [](LeaderSwitch& t) { t.world.m_timeScaleTimer = 0.5f; }},
      {"world event flag", [](LeaderSwitch& t) { t.world.m_flags = kWorldFlagEvent; }},
      {"resource state bit", [](LeaderSwitch& t) { t.sw.resourceState = 0x100; }},
      {"bound object flagged", [](LeaderSwitch& t) { t.sw.flagged = true; }},
      {"current leader busy", [](LeaderSwitch& t) { t.sw.blocks = true; }},
      {"current force without leader", [](LeaderSwitch&) { g_pForceTable->Get(0)->leader = nullptr; }},
  };
  g_pBattleWorld = &world;
  EXPECT_TRUE(CanSwitchLeader());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.apply(*this);
    EXPECT_FALSE(CanSwitchLeader());
    g_pOfficerTable->Get(0)->state = eOS_IN_USE;
    g_pForceTable->Get(0)->leader = g_pOfficerTable->Get(0);
    // Below zero means no slow motion is running; the 0.5 of the slow motion case is time still
    // left.
    world.m_timeScaleTimer = -1.0f;
    world.m_flags = 0;
    // Resets resourceState, stateBits, flagged and blocks together. g_switch still points at the
    // same object.
    sw = {};
    EXPECT_TRUE(CanSwitchLeader());
  }
  // Without a force there is no current leader to be busy, so the switch is allowed even though
  // `blocks` is set.
  g_pForceTable->playerForces[0] = nullptr;
  sw.blocks = true;
  EXPECT_TRUE(CanSwitchLeader()) << "the current player has no force";
  // The world is a member of this test object, so the global must not keep pointing at it.
  g_pBattleWorld = nullptr;
}

// A forced target goes through as a retake, the 1 in the second place of the pair, and is cleared
// once used. In game mode 1 with one playable character it is left waiting; in mode 0 it is taken
// with no button pressed.
TEST_F(LeaderSwitch, ForcedTargetIsRetakenAndRaisesTheHudFlag) {
  SBattleGlobals& g = g_BattleGlobals;
  g.playerCharacterIds[1] = kBattleCharaNone;  // no offer; game mode 1 stops there
  g_pForceTable->forcedSwitchTarget = 1;
  UpdateLeaderSwitch();
  EXPECT_TRUE(sw.switches.empty());
  g.gameMode = 0;
  UpdateLeaderSwitch();
  EXPECT_EQ(sw.switches, (std::vector<std::pair<u32, u32>>{{1, 1}}));
  EXPECT_EQ(g_pForceTable->forcedSwitchTarget, kForceCount);
  EXPECT_EQ(sw.hudFlagsSet, 4u);
}

// Prompt 6 belongs to gauge A at 1000 and prompt 7 to gauge B at 200; 999 and 199 are just short.
// Tutorial flag 0x10 alone lets both show, and adding 0x20 and 0x40 silences both.
TEST_F(LeaderSwitch, TutorialPromptsOnFullGaugesInTheFieldState) {
  SBattleGlobals& g = g_BattleGlobals;
  sw.gaugeA = 1000.0f;
  sw.gaugeB = 200.0f;
  sw.tutorial = 0x10;
  UpdateTutorialPrompts();
  EXPECT_EQ(sw.prompts, (std::vector<u32>{6, 7}));
  sw.prompts.clear();
  sw.tutorial = 0x10 | 0x20 | 0x40;
  UpdateTutorialPrompts();
  EXPECT_TRUE(sw.prompts.empty());
  sw.tutorial = 0x10;
  sw.gaugeA = 999.0f;
  sw.gaugeB = 199.0f;
  UpdateTutorialPrompts();
  EXPECT_TRUE(sw.prompts.empty());
  // Gauge A is full again, so prompt 6 would be due; first the flow state 17 and then eBF_PAUSED
  // hold it back.
  sw.gaugeA = 1000.0f;
  sw.flowState = 17;
  UpdateTutorialPrompts();
  g.flags = eBF_PAUSED;
  sw.flowState = 46;
  UpdateTutorialPrompts();
  EXPECT_TRUE(sw.prompts.empty());
}

// Same mapping as SetClockFromTimeByte, with the byte now coming from the chapter. What gets
// stored is the raw byte and not the period: byte 4 runs the clock in period 6 but is stored as 4.
TEST_F(LeaderSwitch, ClockFromProgressByTimeByte) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    u32 byte, period, frozen;
  };
  const Case cases[] = {{4, 6, 0}, {6, 6, 0}, {8, 6, 0}, {9, 9, 0}, {0, 0, 1}, {3, 3, 1}, {10, 10, 1}, {11, 11, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    sw.chapterByte = c.byte;
    g.elapsed = 50.0f;
    SetClockFromProgress();
    EXPECT_EQ(g.elapsed, 0.0f);
    EXPECT_EQ(GetBattleTimePeriod(), c.period);
    EXPECT_EQ(g.clockFrozen, c.frozen);
    EXPECT_EQ(g.clockStart, g.clock);
    EXPECT_EQ(sw.storedTimeByte, c.byte);
  }
}

// A point opens when all its guards are down, or when one is down while its officers hold the
// point. The event kind tells how it fell: 7 where every guard carries the tag, 1 where one does
// not.
TEST_F(LeaderSwitch, BeatenStrongholdsOpenAndTellHowTheyFell) {
  using talv::fixtures::BattleStageStronghold;
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 8;
  for (u8 n = 0; n < 4; ++n) stage.strongholds.push_back(BattleStageStronghold{n, n, false, 1, true});
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
  map.SetUp();
  g_pOfficerTable->SetCount(10);
  struct Guard {
    u32 point, slot, officer;
    u64 state;
    u32 tags;
  };
  const u64 held = eOS_IN_USE | eOS_STRONGHOLD;
  // Columns: point, link slot, officer, state, tag bits. Point 2 uses slots 0 and 2; its untagged
  // officer sits in slot 2, so kind 1 comes out only if the pass reads on beyond slot 1.
  const Guard guards[] = {
      {0, 0, 2, held, 1},                    // point 0: held, one of two down, both tagged: kind 7
      {0, 1, 3, held | eOS_DEFEATED, 1},
      {1, 0, 4, eOS_IN_USE, 0},              // point 1: not held, one standing: stands
      {1, 1, 5, eOS_IN_USE | eOS_ELIMINATED, 0},
      {2, 0, 6, eOS_IN_USE | eOS_DEFEATED, 1},  // point 2: all down, one untagged: kind 1
      {2, 2, 7, eOS_IN_USE | eOS_ELIMINATED, 0},
      {3, 0, 8, held, 0},                    // point 3: held, all standing: stands
  };
  for (const Guard& guard : guards) {
    COfficer* o = g_pOfficerTable->Get(guard.officer);
    o->state = guard.state;
    o->tagBits = guard.tags;
    map->SetGateLink(guard.point, guard.slot, static_cast<u8>(guard.officer));
  }
  // Both low flag bits must be set before the pass; otherwise the zeros checked afterwards would
  // prove nothing.
  for (u32 p = 0; p < 4; ++p) ASSERT_EQ(map->GetGate(p)->flags & 3, 3) << p;

  UpdateStrongPoints(false);
  ASSERT_EQ(frame.events.size(), 2u);
  EXPECT_EQ(frame.events[0].kind, 7u);
  EXPECT_EQ(frame.events[0].record, (std::vector<i32>{0, 15, 0, -1, -1, -1, -1}));
  EXPECT_EQ(frame.events[1].kind, 1u);
  EXPECT_EQ(frame.events[1].record[2], 2);
  EXPECT_EQ(map->GetGate(0)->flags & 3, 0) << "opened, no longer a stronghold";
  // 255 marks an empty slot. The officers who held the point are released from both slots, the one
  // still standing included.
  EXPECT_EQ(map->GetGate(0)->links[0], 255);
  EXPECT_EQ(map->GetGate(0)->links[1], 255);
  EXPECT_EQ(map->GetGate(2)->flags & 3, 0);
  EXPECT_EQ(map->GetGate(2)->links[0], 6) << "guards that did not hold keep their slots";
  EXPECT_EQ(map->GetGate(1)->flags & 3, 3);
  EXPECT_EQ(map->GetGate(3)->flags & 3, 3);

  // The silent pass (a restore) lets point 3 fall without a word.
  g_pOfficerTable->Get(8)->state |= eOS_DEFEATED;
  frame.events.clear();
  UpdateStrongPoints(true);
  EXPECT_TRUE(frame.events.empty());
  EXPECT_EQ(map->GetGate(3)->flags & 3, 0);
}

// Answers and logs for the two tests below, which read some fields differently. distance is the
// route distance in the first and the player number in the second; leaderCharacter also answers
// bothHaveCommands; linked answers state bit 58 in the first and bit 50 in the second.
struct HookRecord {
  f32 position[4] = {};
  f32 leaderPosition[4] = {};
  u32 distance = 10;
  bool leaderCharacter = true;
  bool linked = false;
  std::vector<u32> stateBitsSet;
  std::vector<std::string> calls;
};
HookRecord* g_hooks = nullptr;

// The checks in order of effect: a blocked cell gives 0 and state bit 30, no leader command gives
// 1 (join), no leader character or a leader held by its partner gives 0, and then the route
// distance chooses between a new route (3) and a warp (2).
TEST_F(LeaderSwitch, RelocationDecidesByCellLeaderAndRouteDistance) {
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 8;
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
  // x = z = 27,500 falls into this cell and 7,500 into an open one.
  map->GetRouteGrid()->GetCell(5, 5)->flags |= kCellFlagBlocked;
  HookRecord hooks;
  g_hooks = &hooks;
  charactersFake.unitPlayerOf = [](const CCharacter*) { return 0u; };
  charactersFake.relocationPosition = [](const CCharacter* c, f32 out[4]) {
    // The address of leaderPosition doubles as the leader's character handle, which is how this
    // fake tells the two characters apart.
    const bool leader = c == reinterpret_cast<const CCharacter*>(&g_hooks->leaderPosition);
    std::copy_n(leader ? g_hooks->leaderPosition : g_hooks->position, 4, out);
  };
  charactersFake.setCharacterStateBit = [](CCharacter*, u32 bit) { g_hooks->stateBitsSet.push_back(bit); };
  // Writes a height no test position has. The 55.000000 in the join and warp calls proves that the
  // position was snapped to the ground before it was used.
  stageMapFake.snapToGround = [](f32 p[4]) { p[1] = 55.0f; };
  charactersFake.commandCharacter = [](const CAiCommand*) {
    return g_hooks->leaderCharacter ? reinterpret_cast<CCharacter*>(&g_hooks->leaderPosition) : nullptr;
  };
  charactersFake.characterStateBit = [](const CCharacter*, u32 bit) { return bit == 58 && g_hooks->linked; };
  charactersFake.characterHasPartner = [](const CCharacter*) { return true; };
  // The border is strict: distance 3 still plans a route, distance 4 already warps.
  stageMapFake.routeCellDistance = [](u32, u32, u32, u32) { return g_hooks->distance; };
  forcesFake.joinSpawnGroup = [](CForce*, const f32 p[4]) { g_hooks->calls.push_back("join " + std::to_string(p[1])); };
  forcesFake.warpLeaderCharacter = [](CForce*, const f32 p[4]) { g_hooks->calls.push_back("warp " + std::to_string(p[1])); };
  forcesFake.replanLeaderRoute = [](CForce*) { g_hooks->calls.push_back("route"); };
  onlineFake.notifyRelocation = [] { g_hooks->calls.push_back("online"); };

  struct Case {
    const char* name;
    f32 x;
    bool command, leaderCharacter, linked;
    u32 distance, answer;
    const char* call;
  };
  const Case cases[] = {
      {"blocked cell", 27500.0f, true, true, false, 10, 0, nullptr},
      {"no leader command", 7500.0f, false, true, false, 10, 1, "join 55.000000"},
      {"no leader character", 7500.0f, true, false, false, 10, 0, nullptr},
      {"leader held by its partner", 7500.0f, true, true, true, 10, 0, nullptr},
      {"near by route", 7500.0f, true, true, false, 3, 3, "route"},
      {"far by route", 7500.0f, true, true, false, 4, 2, "warp 55.000000"},
  };
  CForce* force = g_pForceTable->Get(0);
  CCharacter* character = reinterpret_cast<CCharacter*>(&fakeCharacter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooks.position[0] = hooks.position[2] = c.x;
    hooks.leaderCharacter = c.leaderCharacter;
    hooks.linked = c.linked;
    hooks.distance = c.distance;
    hooks.calls.clear();
    hooks.stateBitsSet.clear();
    force->leaderCommand = c.command ? reinterpret_cast<CAiCommand*>(&fakeCommand) : nullptr;
    f32 out[4] = {};
    EXPECT_EQ(FindRelocation(out, force, character), c.answer);
    // Compared before RelocatePlayerForce runs, so the bits come from FindRelocation alone. The
    // other two cases that answer 0 must leave the character without bit 30.
    EXPECT_EQ(hooks.stateBitsSet, c.answer == 0 && c.x > 25000.0f ? std::vector<u32>{30} : std::vector<u32>{});
    RelocatePlayerForce(character);
    EXPECT_EQ(hooks.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  // A decided battle, a unit of no player: nothing.
  hooks.calls.clear();
  // 2 is past the two player numbers and stands for a unit that belongs to no player.
  charactersFake.unitPlayerOf = [](const CCharacter*) { return 2u; };
  RelocatePlayerForce(character);
  g_BattleGlobals.flags = eBF_DECIDED | eBF_ONLINE;
  charactersFake.unitPlayerOf = [](const CCharacter*) { return 0u; };
  RelocatePlayerForce(character);
  EXPECT_TRUE(hooks.calls.empty());
  // Online, the local player's relocation is told first.
  g_BattleGlobals.flags = eBF_ONLINE;
  // The last table case is still in force, distance 4 with a command, so the answer is a warp; the
  // notice to the other side must come before it.
  RelocatePlayerForce(character);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"online", "warp 55.000000"}));
  g_hooks = nullptr;
}

// Restoring a unit refills its life unless bit 50 is set, then handles the ride. The sends follow
// just when the battle is online and the restorer is the local player's. Without commands on both
// characters nothing happens.
TEST_F(LeaderSwitch, RestoredUnitAndActionsReachThePartnerOnlyFromTheLocalPlayer) {
  HookRecord hooks;
  g_hooks = &hooks;
  charactersFake.bothHaveCommands = [](const CCharacter*, const CCharacter*) { return g_hooks->leaderCharacter; };
  charactersFake.characterStateBit = [](const CCharacter*, u32 bit) { return bit == 50 && g_hooks->linked; };
  charactersFake.refillRestoredLife = [](CCharacter*) { g_hooks->calls.push_back("life"); };
  forcesFake.rideRestoredUnit = [](CCharacter*, CCharacter*) { g_hooks->calls.push_back("ride"); };
  onlineFake.sendRestoredUnit = [](CCharacter*) { g_hooks->calls.push_back("send"); };
  onlineFake.clearOnlineStatusBits = [](u32) { g_hooks->calls.push_back("clear"); };
  onlineFake.notifyLocalAction = [](CCharacter*) { g_hooks->calls.push_back("action"); };
  charactersFake.characterPlayerNumber = [](const CCharacter*) { return g_hooks->distance; };
  CCharacter* a = reinterpret_cast<CCharacter*>(&fakeCharacter);
  CCharacter* b = reinterpret_cast<CCharacter*>(&fakeCommand);

  hooks.distance = 0;  // player 0, the local one
  OnPlayerUnitRestored(a, b);
  NotifyPlayerAction(a);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"life", "ride"})) << "offline: nothing is sent";
  hooks.calls.clear();
  g_BattleGlobals.flags = eBF_ONLINE;
  // Sets state bit 50, so "life" drops out of the list. "action" at its end comes from
  // NotifyPlayerAction, the other three from OnPlayerUnitRestored.
  hooks.linked = true;  // the unit keeps its life
  OnPlayerUnitRestored(a, b);
  NotifyPlayerAction(a);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"ride", "send", "clear", "action"}));
  hooks.calls.clear();
  hooks.distance = 7;  // capped at 2: not the local player
  OnPlayerUnitRestored(a, b);
  NotifyPlayerAction(a);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"ride"}));
  hooks.calls.clear();
  hooks.leaderCharacter = false;  // a character without a command
  OnPlayerUnitRestored(a, b);
  EXPECT_TRUE(hooks.calls.empty());
  g_hooks = nullptr;
}

// Online, the frame tells the other member where the local player's
// character is every frame, its officer's whole state ten times a second,
// and on the host the other officers' lives twice a second; the troop
// table tells of a lost troop that asks for it, with its bit 33.
struct OnlineReports {
  // Counters per kind of report; `full` counts the calls among `frames` whose second argument was
  // true.
  u32 frames = 0, full = 0, lives = 0;
  std::vector<std::pair<const CTroop*, bool>> lost;
};
OnlineReports* g_reports = nullptr;

// 60 steps of 1/60 s make one second: a report in each frame, a full one in every sixth on average
// (10), and on the host two reports of officer lives. The guest sends the same player reports but
// no lives.
TEST_F(BattleFrame, OnlineFramesReportTheLocalPlayerAndTheHostsOfficerLives) {
  CTestHeap heap;
  ASSERT_TRUE(::test::InstallBattleManagers(&heap));
  OnlineReports reports;
  g_reports = &reports;
  onlineFake.reportLocalPlayer = [](CCharacter*, bool full) {
    ++g_reports->frames;
    g_reports->full += full ? 1 : 0;
  };
  onlineFake.reportOfficerLives = [] { ++g_reports->lives; };
  onlineFake.reportTroopLost = [](const CTroop* t, const COfficer*, bool bit33) {
    g_reports->lost.emplace_back(t, bit33);
  };
  CCharacter character;
  CForce* force = g_pForceTable->Get(1);
  force->character = &character;
  g_pForceTable->playerForces[1] = force;
  SBattleGlobals& g = g_BattleGlobals;
  // Player 1 and force 1 are used on purpose unlike the defaults, so a report that took player 0
  // for the local one would find no character here.
  g.localPlayer = 1;
  for (bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "guest");
    reports = {};
    record.onlineStatus = host ? u32{kNetStatusHost} : 0u;
    g.flags = eBF_ONLINE;
    for (u32 f = 0; f < 60; ++f) UpdateBattleRules(1.0f / 60.0f, 1.0f, kBattleRulesMaskAll);
    EXPECT_EQ(reports.frames, 60u);
    EXPECT_EQ(reports.full, 10u);
    EXPECT_EQ(reports.lives, host ? 2u : 0u);
    // The counts are kept from the online run, so 60 after one more frame means that the offline
    // frame added nothing.
    g.flags = 0;
    UpdateBattleRules(1.0f / 60.0f, 1.0f, kBattleRulesMaskAll);
    EXPECT_EQ(reports.frames, 60u) << "offline nothing is told";
  }
  CTroop* t = g_pTroopTable->Get(4);
  t->flags = eTF_IN_USE | eTF_LEFT_FIELD;
  TroopLost(g_pTroopTable, t, nullptr);
  EXPECT_TRUE(reports.lost.empty()) << "not asked for";
  g.flags = eBF_ONLINE;
  // The flags are written again so the second call starts from the same troop state as the first.
  // The differences are eBF_ONLINE and the last argument, which asks for the report.
  t->flags = eTF_IN_USE | eTF_LEFT_FIELD;
  TroopLost(g_pTroopTable, t, nullptr, true);
  ASSERT_EQ(reports.lost.size(), 1u);
  EXPECT_EQ(reports.lost[0].first, t);
  EXPECT_TRUE(reports.lost[0].second);
  // The character is a local of this test; the force must let go of it before the managers are
  // removed and it goes out of scope.
  force->character = nullptr;
  g_reports = nullptr;
  ::test::RemoveBattleManagers();
}

}  // namespace
