// The battle frame: clock, light level, time limit, reminder, troop quota,
// battle end.
#include "game/battle/rules/battle_frame.h"

#include <gtest/gtest.h>

#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"

namespace {

struct DispatchedEvent {
  u32 kind;
  std::vector<i32> record;
};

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
FrameRecord* g_frame = nullptr;

class BattleFrame : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_frame = &frame;
    SBattleRulesServices& s = g_BattleRulesServices;
    s.dispatchBattleEvent = [](u32 kind, const i32 record[7]) {
      g_frame->events.push_back({kind, std::vector<i32>(record, record + 7)});
    };
    s.runTimeUpEventPass = [](f32) {
      ++g_frame->timeUpPasses;
      return g_frame->pendingOutcome;
    };
    s.goalSlot = [](u32 n) { return n == 3 && g_frame->hasSlot ? &g_frame->slot3 : nullptr; };
    s.eventHudFlags = [] { return g_frame->hudFlags; };
    s.eventHudStateBit = [] { return g_frame->hudStateBit; };
    s.clockHeld = [] { return g_frame->held; };
    s.playMusic = [](u32 t) { g_frame->music.push_back(t); };
    s.stopMusic = [](u32 f) { g_frame->stops.push_back(f); };
    s.playSoundEffect = [](u32 id, i32) { g_frame->sounds.push_back(id); };
    s.padPressed = [](u32 bits) { return (g_frame->pad & bits) != 0; };
    s.flushOfficerDirty = [](COfficer* o) { g_frame->flushed.push_back(o); };
    s.updateAiCommands = [](f32 step) { g_frame->aiSteps.push_back(step); };
    // Light factors a = 1, b = 3, n = 2 (words 26, 27, 88).
    std::vector<u8>& params = env.source.Get(7478);
    if (params.size() < 120 * 4) params.resize(120 * 4);
    ::PutField<u32>(params, 26 * 4, 1);
    ::PutField<u32>(params, 27 * 4, 3);
    ::PutField<u32>(params, 88 * 4, 2);
    LoadData();
    SBattleGlobals& g = g_BattleGlobals;
    g.gameMode = 1;
    g.timeLimit = 1000.0f;
    g.clockScale = 1.0f / 60.0f;
    g.clockStart = 36000.0f;  // 10:00
  }
  void TearDown() override {
    g_frame = nullptr;
    RulesTest::TearDown();
  }
  FrameRecord frame;
};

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
  UpdateBattleClock(2.0f, kBattleRulesMaskAll);
  EXPECT_NEAR(g.clock, 60.0f, 0.01f);
  EXPECT_EQ(g.dayCount, 1u);
  // Past the first midnight every recomputation wraps again.
  UpdateClockFromElapsed();
  EXPECT_EQ(g.dayCount, 2u);
}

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
  frame.held = false;
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 1.0f);
}

TEST_F(BattleFrame, SlowTimerHalvesTheClockUntilSpent) {
  SBattleGlobals& g = g_BattleGlobals;
  g.slowTimer = 0.5f;
  for (int i = 0; i < 4; ++i) UpdateBattleClock(0.125f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 0.25f);
  EXPECT_EQ(g.slowTimer, 0.0f);
  UpdateBattleClock(0.125f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 0.375f);
}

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

TEST_F(BattleFrame, LightLevelFollowsTheNightFrom20To8) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    f32 clock;
    u32 hudFlags;
    f32 light;
  };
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

TEST_F(BattleFrame, ClockFromTimeByteAndPeriods) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    u32 timeByte;
    u32 period;
    u32 frozen;
  };
  for (const Case& c : {Case{4, 6, 0}, Case{8, 6, 0}, Case{9, 9, 0}, Case{2, 2, 1}, Case{11, 11, 1}}) {
    SCOPED_TRACE(c.timeByte);
    g.elapsed = 50.0f;
    SetClockFromTimeByte(c.timeByte);
    EXPECT_EQ(g.elapsed, 0.0f);
    EXPECT_EQ(g.clockFrozen, c.frozen);
    EXPECT_EQ(g.clock, c.period * 7200.0f);
    EXPECT_EQ(g.clockStart, g.clock);
    EXPECT_EQ(GetBattleTimePeriod(), c.period);
  }
  g_BattleRulesServices.chapterTimeByte = [] { return 7u; };
  EXPECT_EQ(ResetTimeLimit(), 7u);
  EXPECT_EQ(g.timeLimit, 360.0f);
  EXPECT_FLOAT_EQ(g.clockScale, 1.0f / 60.0f);
}

TEST_F(BattleFrame, TimeLimitDecidesByGameMode) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    u32 mode;
    u32 pendingOutcome;
    u32 result;
    u64 flags;
    std::vector<u32> kinds;
  };
  const Case cases[] = {
      {0, 0, kBattleResultUndecided, 0, {}},
      {3, 0, 1, eBF_DECIDED, {6}},
      {1, 0, 3, eBF_DECIDED | eBF_TIME_UP, {}},
      {2, 1, 3, eBF_DECIDED | eBF_TIME_UP, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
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
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_EQ(g.elapsed, 1000.5f);
  g.flags = eBF_TIME_UP;
  UpdateBattleClock(1.0f, kBattleRulesMaskAll);
  EXPECT_EQ(frame.timeUpPasses, 1u);
}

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
  frame.slot3 = {.officer = 17, .argument = 5, .stamp = 0.0f, .messageKind = 42, .value = 1};
  g.elapsed = 110.0f;
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 115
  EXPECT_TRUE(frame.events.empty());
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 120
  ASSERT_EQ(frame.events.size(), 1u);
  EXPECT_EQ(frame.events[0].kind, 42u);
  EXPECT_EQ(frame.events[0].record, (std::vector<i32>{0, 14, 3, 17, 5, -1, -1}));
  EXPECT_EQ(frame.slot3.stamp, 120.0f);
  for (int i = 0; i < 23; ++i) UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 235
  EXPECT_EQ(frame.events.size(), 1u);
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);  // 240
  EXPECT_EQ(frame.events.size(), 2u);
  frame.slot3.value = 0;
  g.elapsed = 900.0f;
  UpdateBattleClock(5.0f, kBattleRulesMaskAll);
  EXPECT_EQ(frame.events.size(), 2u) << "an unused slot reminds of nothing";
}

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
  int frames = 0;
  while (!WaitAfterBattleEnd(0.5f)) ASSERT_LT(++frames, 100);
  EXPECT_EQ(frames, 13);  // the timer must exceed 6.0
  EXPECT_EQ(frame.sounds, std::vector<u32>{35}) << "the sound plays on the first call only";

  for (int skip = 0; skip < 3; ++skip) {
    SCOPED_TRACE(skip);
    frame = {};
    g.endWaitTimer = 0.0f;
    g.result = skip == 0 ? 5 : 0;
    frame.hudStateBit = skip == 1;
    frame.pad = skip == 2 ? 0x800 : 0;
    EXPECT_TRUE(WaitAfterBattleEnd(0.5f));
    EXPECT_TRUE(frame.sounds.empty());
  }
}

TEST_F(BattleFrame, FrameRunsTheAiHooksGaugesClockAndItemTimers) {
  SBattleGlobals& g = g_BattleGlobals;
  CTestHeap heap;
  ASSERT_TRUE(CreateBattleManagers(&heap));
  g.gameMode = 1;
  g.timeLimit = 1000.0f;
  g.clockScale = 1.0f / 60.0f;
  g_pOfficerTable->SetCount(3);
  g_pOfficerTable->Get(0)->state = eOS_IN_USE;
  g_pOfficerTable->Get(2)->state = eOS_IN_USE;
  g_pOfficerTable->Get(5)->state = eOS_IN_USE;  // beyond the count
  g.flags |= eBF_FORCE_EVENT;
  g.itemTimers[0] = 1.0f;
  g.itemTimers[1] = 0.1f;
  g.sideEvents[1].words[5] = 7;

  UpdateBattleRules(0.5f, 0.5f, kBattleRulesMaskAll);
  EXPECT_FALSE(g.flags & eBF_FORCE_EVENT);
  EXPECT_EQ(frame.flushed, (std::vector<COfficer*>{g_pOfficerTable->Get(0), g_pOfficerTable->Get(2)}));
  EXPECT_EQ(frame.aiSteps, std::vector<f32>{0.25f});
  EXPECT_FLOAT_EQ(g.itemTimers[0], 0.75f);
  EXPECT_EQ(g.itemTimers[1], 0.0f);
  EXPECT_EQ(g.sideGauge[1], 993u);
  EXPECT_FLOAT_EQ(g.elapsed, 0.25f);

  // With the paused mask the clock stands while the rest keeps going.
  UpdateBattleRules(0.5f, 1.0f, kBattleRulesMaskPaused);
  EXPECT_FLOAT_EQ(g.elapsed, 0.25f);
  EXPECT_EQ(frame.aiSteps.size(), 2u);
  EXPECT_FLOAT_EQ(g.itemTimers[0], 0.25f);
  DestroyBattleManagers();
}

}  // namespace
