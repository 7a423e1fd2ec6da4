/*
 * Checks the HUD state and the notice posting against fake services that record what they are
 * handed. The fixture builds four officers with troops, installs a fresh state and text manager,
 * and leaves each test to raise alerts, step the updates and compare the recorded entries, notices
 * or table slots. Slots are filled from the front, so tests can address alerts by the order in
 * which they were raised.
 */
#include "game/battle/rules/battle_hud_state.h"

#include <string>
#include <vector>

#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// Holds the arguments of one AddMinimapEntry call in their order; the defaulted comparison lets a
// whole recorded list be checked at once.
struct MinimapEntry {
  u32 kind, icon;
  f32 x, z;
  i32 side;
  bool operator==(const MinimapEntry&) const = default;
};

struct HudRecord {
  std::vector<MinimapEntry> entries;
  std::vector<SBattleNotice> notices;
  u32 refreshClears = 0;
  bool held = false;
};
// The fakes are lambdas without captures, so they reach the running test's record through this
// pointer. SetUp must set it before a fake is called.
HudRecord* g_hud = nullptr;

class BattleHudStateTest : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_hud = &hud;
    SBattleRulesServices& s = g_BattleRulesServices;
    test::EventHudFake(s).hasMinimap = [] { return true; };
    test::EventHudFake(s).addMinimapEntry = [](u32 kind, u32 icon, f32 x, f32 z, i32 side) {
      g_hud->entries.push_back({kind, icon, x, z, side});
    };
    test::EventHudFake(s).clearMinimapRefresh = [] { ++g_hud->refreshClears; };
    test::StoryFake(s).sequenceHoldsEvents = [] { return g_hud->held; };
    test::EventStageFake(s).largePointPosition = [](u32 point, f32* x, f32* z) {
      *x = f32(point) * 100.0f;
      *z = 7.0f;
      return true;
    };
    test::EventPostsFake(s).appendNotice = [](const SBattleNotice& n) { g_hud->notices.push_back(n); };

    officers = CreateOfficerTable(&env.mainHeap);
    ASSERT_NE(officers, nullptr);
    g_pOfficerTable = officers;
    for (u32 i = 0; i < 4; ++i) {
      COfficer& o = *officers->Get(i);
      o.state = eOS_IN_USE;
      // Odd officers are on side 1 and even ones on side 0; persons run from 200 to 203, so a
      // person can't be mistaken for an officer index.
      o.side = i & 1;
      o.person = 200 + i;
      o.firstTroop = &troops[i];
      troops[i].storedX = f32(i) * 10.0f;
      troops[i].storedZ = 1.0f;
      // No stored x is negative, so -5 in a result proves that the live position was used.
      troops[i].liveX = -5.0f;
    }
    officers->SetCount(4);
    troops[1].flags |= eTF_SPAWNED;  // shown at its live position
    officers->Get(3)->state |= eOS_DEFEATED;
    // In any mode but 3 the alerts are fed by Update, which is what the tests below step.
    g_BattleGlobals.gameMode = 1;
    ASSERT_TRUE(::test::InstallBattleEventHudState(&env.mainHeap));
    ASSERT_TRUE(::test::InstallBattleTextManager(&env.mainHeap));
    state = g_pBattleEventHudState;
  }
  void TearDown() override {
    ::test::RemoveBattleTextManager();
    ::test::RemoveBattleEventHudState();
    EXPECT_EQ(g_pBattleEventHudState, nullptr);
    // The global is cleared before the table is destroyed, so it never points at a dead table.
    g_pOfficerTable = nullptr;
    DestroyOfficerTable(officers);
    g_hud = nullptr;
    RulesTest::TearDown();
  }

  // Counts with the same rule as AddAlert: a remaining time of exactly 0 is still live.
  u32 LiveAlerts() const {
    u32 n = 0;
    for (const SHudAlert& a : state->Data().alerts) n += a.remaining >= 0.0f;
    return n;
  }

  HudRecord hud;
  COfficerTable* officers = nullptr;
  CTroop troops[4];
  CBattleEventHudState* state = nullptr;
};

TEST_F(BattleHudStateTest, CreationResetsEveryField) {
  const SBattleEventHudData& d = state->Data();
  // The last element of each array is checked, which shows that the defaults reach the end.
  EXPECT_EQ(d.timers[45].value, -1.0f);
  EXPECT_EQ(d.timers[45].limit, -1.0f);
  EXPECT_EQ(d.alerts[47].kind, u32(eHAK_FREE));
  EXPECT_EQ(d.alerts[47].remaining, -1.0f);
  EXPECT_EQ(d.lastDefeated[1], -1);
  EXPECT_EQ(d.countdownA, 60.0f);
  EXPECT_EQ(d.idPairs[7].id, 65535);
  EXPECT_TRUE(state->alertsEnabled);
  EXPECT_EQ(state->fourthValue, 4u);
  // Two fields are dirtied to tell them apart: the counter must go back to 0 while
  // stageObjectsSetOff survives.
  state->Data().stageObjectsSetOff = 9;
  state->Data().counters[2] = 5;
  state->Reset();
  EXPECT_EQ(state->Data().stageObjectsSetOff, 9u);  // not reset
  EXPECT_EQ(GetEventCounter(2), 0);
}

TEST_F(BattleHudStateTest, AlertsAreKeptOnceAndLastByKind) {
  state->AddOfficerAlert(2, 0);
  state->Update(1.0f);
  state->AddOfficerAlert(2, 0);  // already shown: keeps its first time
  EXPECT_EQ(LiveAlerts(), 1u);
  // 5 seconds less the 1 already fed; a restarted alert would read 5 again.
  EXPECT_FLOAT_EQ(state->Data().alerts[0].remaining, 4.0f);
  state->AddOfficerAlert(1, 1);
  EXPECT_FLOAT_EQ(state->Data().alerts[1].remaining, kEnemyOfficerAlertSeconds);
  // The fractions are cut off, so the cell is (3, 4), stored with 4 in the high half. Side flag 1
  // lengthens only officer alerts, so this one gets the usual 5 seconds.
  state->AddCellAlert(3.7f, 4.2f, 1);
  EXPECT_FLOAT_EQ(state->Data().alerts[2].remaining, kAlertSeconds);
  EXPECT_EQ(u64(state->Data().alerts[2].value), (u64{4} << 32) | 3);
  // Four adds give four clears, the duplicate included.
  EXPECT_EQ(hud.refreshClears, 4u);

  state->ExpireSide1OfficerAlerts();
  EXPECT_EQ(state->Data().alerts[1].kind, u32(eHAK_FREE));
  EXPECT_EQ(state->Data().alerts[2].kind, u32(eHAK_CELL));  // cells stay
}

TEST_F(BattleHudStateTest, FullAlertTableDropsTheNext) {
  for (u32 i = 0; i < kHudAlertCount; ++i) state->AddSmallPointAlert(i, 0);
  // The table is full with points 0 to 47, so point 100 must be missing afterwards and all 48
  // slots still live.
  state->AddSmallPointAlert(100, 0);
  EXPECT_EQ(LiveAlerts(), kHudAlertCount);
  for (const SHudAlert& a : state->Data().alerts) EXPECT_NE(u64(a.value), 100u);
}

TEST_F(BattleHudStateTest, FeedingShowsLiveAlertsAndFreesExpiredOnes) {
  state->AddOfficerAlert(1, 0);
  state->AddOfficerAlert(2, 0);
  state->AddLargePointAlert(3, 2);
  state->AddSmallPointAlert(4, 0);  // no stage map: (-1, -1)
  state->AddCellIconAlert(2.0f, 1.0f, true, 0);
  state->Update(0.5f);
  const std::vector<MinimapEntry> expected = {
      {eMEK_OFFICER_STYLE, 105, -5.0f, 0.0f, 0},  // a spawned troop: live position
      {eMEK_OFFICER_STYLE, 104, 20.0f, 1.0f, 0},  // stored position
      {eMEK_POINT, 9, 300.0f, 7.0f, 2},
      {eMEK_POINT, 10, -1.0f, -1.0f, 0},
      {eMEK_OFFICER_STYLE, 105, 2500.0f, 1500.0f, 0},
  };
  EXPECT_EQ(hud.entries, expected);
  // 4.5 seconds were left after the first step, so this one takes each alert to -0.5 and frees it.
  state->Update(5.0f);
  EXPECT_EQ(LiveAlerts(), 0u);
  EXPECT_EQ(state->Data().alerts[0].kind, u32(eHAK_FREE));

  state->AddOfficerAlert(1, 0);
  // With alerts disabled nothing is sent and nothing ages, which is why the full 5 seconds remain
  // below.
  state->alertsEnabled = false;
  hud.entries.clear();
  state->Update(0.5f);
  EXPECT_TRUE(hud.entries.empty());
  EXPECT_FLOAT_EQ(state->Data().alerts[0].remaining, kAlertSeconds);
}

TEST_F(BattleHudStateTest, CountdownAStopsWhileEventsAreHeldCountdownBDoesNot) {
  state->Data().countdownB = 2.0f;
  EXPECT_TRUE(state->IsHeld());
  // The story hold stops only Update: countdown A stays at 60 while UpdateAlways takes B from 2 to
  // 1.
  hud.held = true;
  state->Update(1.0f);
  state->UpdateAlways(1.0f);
  EXPECT_EQ(state->Data().countdownA, 60.0f);
  EXPECT_EQ(state->Data().countdownB, 1.0f);
  hud.held = false;
  // The story hold is off again, so the decided flag alone has to stop countdown A.
  g_BattleGlobals.flags |= eBF_DECIDED;
  state->Update(1.0f);
  EXPECT_EQ(state->Data().countdownA, 60.0f);
  g_BattleGlobals.flags = 0;
  state->Update(1.0f);
  // B has 1 second left and is stepped by 1.5; it must stop at exactly 0.
  state->UpdateAlways(1.5f);
  EXPECT_EQ(state->Data().countdownA, 59.0f);
  EXPECT_EQ(state->Data().countdownB, 0.0f);
  EXPECT_FALSE(state->IsHeld());
}

TEST_F(BattleHudStateTest, ReferencesRaiseAlertsForUsableTargets) {
  SMapRefList refs;
  refs.Add({2, eMRK_OFFICER, 0, 0, 0});
  refs.Add({3, eMRK_OFFICER, 0, 0, 0});  // defeated
  refs.Add({9999, eMRK_LARGE_POINT, 0, 0, 0});
  refs.Add({5, eMRK_SMALL_POINT, 0, 0, 0});
  refs.Add({5, eMRK_GRID_CELL, 0, 1, 1});
  SMapRefList used;
  // Only officer 2 and small point 5 are used: officer 3 is defeated, id 9999 is skipped and a
  // grid cell raises no alert here.
  AddAlertsForRefs(refs, 0, &used);
  ASSERT_EQ(used.count, 2u);
  EXPECT_EQ(used.refs[0].id, 2u);
  EXPECT_EQ(used.refs[1].kind, u32(eMRK_SMALL_POINT));
  EXPECT_EQ(state->Data().alerts[0].sideFlag, 0);
  // The alerts of the first call are still live. Officer 2 now carries flag 2, which makes it a
  // new alert in slot 2, while small point 5 is a duplicate that is listed as used all the same.
  AddAlertsForRefs(refs, 1, &used);
  EXPECT_EQ(used.count, 3u);  // the side choice takes the defeated officer
  EXPECT_EQ(state->Data().alerts[2].sideFlag, 2);
  EXPECT_EQ(u64(state->Data().alerts[2].value), 2u);
}

TEST_F(BattleHudStateTest, NoticesMarkUpTo16References) {
  SMapRefList first, second;
  // The ids start at 1 because a kind 1 reference with id 0 would get icon 104 instead of 105. The
  // last two values are the cell, so entry 1 is cell (1, 2) with its centre at (1500, 2500).
  for (u32 i = 0; i < 10; ++i) first.Add({i + 1, 1, 0, i, 2});
  for (u32 i = 0; i < 10; ++i) second.Add({i, eMRK_LARGE_POINT, 0, 0, 0});
  const std::string longText(250, 'w');
  SNoticeRequest r;
  r.id = 201;
  r.kind = 6;
  r.text = longText.c_str();
  r.blocks[0] = &first;
  r.blocks[1] = &second;
  PostBattleNotice(r);
  ASSERT_EQ(hud.notices.size(), 1u);
  const SBattleNotice& n = hud.notices[0];
  EXPECT_EQ(std::string(n.text), longText.substr(0, 199));
  EXPECT_EQ(n.sideFlag, 1);  // the side of the officer with person 201
  EXPECT_EQ(n.icons[9], 105);
  EXPECT_EQ(n.icons[15], 9);  // no closing 255 with 16 markers
  // Markers 10 to 15 come from the second list, so the last one is its entry 5.
  EXPECT_EQ(n.refIds[15], 5u);
  EXPECT_EQ(n.markers[1][0], 1500.0f);
  EXPECT_EQ(n.markers[1][1], 2500.0f);

  SMapRefList few;
  few.Add({0, 1, 0, 0, 0});
  few.Add({1, eMRK_OFFICER, 0, 0, 0});
  few.Add({2, eMRK_GRID_CELL, 0, 3, 3});
  few.Add({2, 7, 0, 0, 0});  // makes no marker
  // The default kind is 1, so the speaker's side is not looked up and the side flag stays 0.
  r = SNoticeRequest{};
  r.text = "short";
  r.blocks[0] = &few;
  PostBattleNotice(r);
  ASSERT_EQ(hud.notices.size(), 2u);
  const SBattleNotice& m = hud.notices[1];
  EXPECT_EQ(m.sideFlag, 0);
  // Id 0 of kind 1 gives 104, officer 1 on side 1 gives 105 and the grid cell 103. Kind 7 adds
  // nothing, so the closing 255 follows directly.
  const u8 icons[4] = {104, 105, 103, 255};
  EXPECT_EQ(std::vector<u8>(m.icons, m.icons + 4), std::vector<u8>(icons, icons + 4));
  EXPECT_EQ(m.markers[1][0], -5.0f);

  ::test::RemoveBattleTextManager();  // no text manager: nothing is posted
  PostBattleNotice(r);
  EXPECT_EQ(hud.notices.size(), 2u);
}

}  // namespace
