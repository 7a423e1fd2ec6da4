/*
 * Turns what was recorded since the last frame into one new value of side 1's gauge, kept within 1
 * to 1000. The periodic bonus goes first because it only adds to pendingGain, which the same call
 * then takes in. Counters are zeroed as they are applied, so nothing is charged twice; in an
 * online battle without the host status, tallies, pending gain and bonus counter wait for a later
 * call. Decided objectives are marked in their slots and charged by the next update, which clears
 * the marks. The level is compared and announced last, from the clamped gauge.
 */
#include "game/battle/rules/side_gauges.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/troop_record.h"
#include "game/data/battle_clock.h"
#include "game/data/game_data_table.h"
#include "game/online/net_shared_state.h"
#include "platform/saturate.h"

namespace {

// The difficulty factor is data: i32 ends keep the gauge's sums in range.
i64 Trunc(f64 v) { return SaturateToInt<i32>(v); }

constexpr u32 kBonusPeriodWord = 45;


}  // namespace

f32 PeriodicBonusPeriod() { return static_cast<f32>(g_BattleParamTable.GetWord(kBonusPeriodWord)); }

bool IsPeriodicBonusTimerSound(f32 timer) {
  const f32 period = PeriodicBonusPeriod();
  return std::isfinite(timer) && timer >= -period && timer <= period;
}

void RunPeriodicBonus(f32 s) {
  SBattleGlobals& g = g_BattleGlobals;
  g.periodicBonusTimer -= s;
  // The timer has been lowered by now and goes on falling below 0 while there is no leader; the
  // bonus then comes in the first call that finds one.
  if (g.periodicBonusTimer > 0.0f || !g_pForceTable) return;
  const CForce* force = g_pForceTable->playerForces[0];
  if (!force || !force->leaderTroop) return;
  const u32 night = IsNightHour(GetBattleTimePeriod()) ? 3 : 0;
  const u32 leaderClass = std::min<u32>(force->leaderTroop->troopClass, 2);
  // Parameters 46-48 are for the day and 49-51 for the night, by leader class; a class above 2
  // counts as 2. Class 1 at night reads 46 + 3 + 1 = 50.
  g.sideGains[1].pendingGain += g_BattleParamTable.GetWord(46 + night + leaderClass);
  // A period of 0 in the data would never bring the timer back up; it then
  // stays spent at 0 (within what a resume reads back) and the bonus comes
  // every frame.
  const f64 period = PeriodicBonusPeriod();
  if (period <= 0.0) {
    g.periodicBonusTimer = 0.0f;
    return;
  }
  // One bonus a call, the timer raised by whole periods until positive; in
  // f64, since a far negative f32 would swallow the period's additions.
  const f64 timer = g.periodicBonusTimer;
  // With the timer at -65 and a period of 30, floor(65 / 30) + 1 = 3 periods are added, which
  // gives 25. A timer of exactly 0 gets one full period.
  const f64 raised = std::isfinite(timer) ? timer + (std::floor(-timer / period) + 1.0) * period : period;
  g.periodicBonusTimer = raised > 0.0 && raised <= period ? static_cast<f32>(raised) : static_cast<f32>(period);
}

namespace {

// An id that is in no slot changes nothing here, so such an objective is only counted by the
// callers.
void MarkObjective(u32 id, u32 side) {
  SBattleGlobals& g = g_BattleGlobals;
  for (u32 i = 0; i < kBattleObjectiveSlots; ++i) {
    if (g.objectiveId[i] != id) continue;
    g.objectiveDone[i] = 1;
    g.sideEvents[side].words[kSideEventObjective] = 1;
    return;
  }
}

}  // namespace

void ObjectiveWon(u32 id) {
  ++g_BattleGlobals.objectivesWonCount;
  MarkObjective(id, 1);
}

void ObjectiveLost(u32 id) {
  ++g_BattleGlobals.objectivesLostCount;
  MarkObjective(id, 0);
}

void UpdateSideGauges(f32 s) {
  SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& services = g_BattleRulesServices;
  RunPeriodicBonus(s);

  constexpr u32 side = 1;  // side 0's gauge moves only by event actions
  const f64 f = GetDifficultyFactor(side);
  u32* w = g.sideEvents[side].words;
  SBattleSideGains& gains = g.sideGains[side];
  const bool online = (g.flags & eBF_ONLINE) != 0;
  const bool statusOk = ((services.online ? services.online->OnlineStatus() : 0) & kNetStatusHost) != 0;
  i64 gauge = g.sideGauge[side];
  i64 change = 0;

  if (!online || statusOk) {
    const i64 before = gauge;
    gauge -= Trunc(f * 25.0 * w[kSideEventFifties]);
    gauge -= Trunc(f * 100.0 * w[kSideEventThousands]);
    if (g.keyOfficerCount[side] == 0) g.keyOfficerCount[side] = 1;
    gauge -= Trunc(static_cast<f64>(g.sideGaugeBase[side]) / g.keyOfficerCount[side] * f * w[kSideEventCountA]);
    gauge -= Trunc(f * 5.0 * w[kSideEventCountB]);
    gauge += gains.pendingGain;
    // Only this part and the bonus below are sent to the other side; objectives, the carry and the
    // flat amounts stay out of it.
    change = gauge - before;
    w[kSideEventFifties] = w[kSideEventThousands] = w[kSideEventCountA] = w[kSideEventCountB] = 0;
    gains.pendingGain = 0;
  }
  if (w[kSideEventObjective] != 0) {
    // Never 0 once an objective was decided; kept safe for a damaged record.
    const f64 count = std::max<u32>(g.objectiveCount, 1);
    for (u32 i = 0; i < kBattleObjectiveSlots; ++i)
      if (g.objectiveDone[i]) gauge -= Trunc(g.sideGaugeMax[side] / count * f);
    w[kSideEventObjective] = 0;
  }
  if (gains.bonusCounter > 0 && (!online || statusOk)) {
    gains.bonusCounter = 0;
    // Divided by the difficulty factor where the deductions are multiplied: a factor of 1.2 gives
    // 41 instead of 50.
    const i64 bonus = Trunc(50.0 / f);
    gauge += bonus;
    change += bonus;
  }
  if (online) {
    if (statusOk && change != 0 && services.online) services.online->SendGaugeChange(static_cast<i32>(change));
    gauge += static_cast<i32>(g.sideGaugeCarry[side]);
    g.sideGaugeCarry[side] = 0;
  }
  gauge -= w[kSideEventDeduction];
  gauge += gains.pendingFlatGain;
  w[kSideEventDeduction] = 0;
  gains.pendingFlatGain = 0;
  g.sideGauge[side] = static_cast<u32>(std::clamp<i64>(gauge, 1, 1000));

  const u32 level = GetSideGaugeLevel(side);
  IBattleRulesStageMap* stage = services.stageMap;
  const u32 reports = stage ? stage->StageReportFlags() : 0;
  // Bit 1 << side asks for a refresh even at an unchanged level. The announce bit, 16 << side, is
  // looked at only inside this branch, so alone it does nothing.
  if (level != g.gaugeLevel[side] || (reports & (1u << side))) {
    if (services.hudPanels) services.hudPanels->RefreshStageGaugeDisplay();
    if (services.troops) services.troops->TroopsOnSideGauge(side);
    if (reports & (16u << side)) {
      const u32 value = stage ? stage->StageAnnounceValue() : 0;
      DispatchBattleEvent(5, {0, 12, static_cast<i32>(value), -1, -1, -1});
    }
    if (level != g.gaugeLevel[side]) {
      DispatchBattleEvent(5, {0, 11, static_cast<i32>(side), level > g.gaugeLevel[side] ? 1 : 0, static_cast<i32>(level), -1, -1});
      // Stored only after the event, which needs the old level to tell rising from falling.
      g.gaugeLevel[side] = level;
    }
  }
  std::fill(std::begin(g.objectiveDone), std::end(g.objectiveDone), 0u);
  if (stage) stage->ClearStageFrameReports();
}
