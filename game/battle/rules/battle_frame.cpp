#include "game/battle/rules/battle_frame.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/side_gauges.h"
#include "game/data/battle_clock.h"
#include "game/data/game_data_table.h"
#include "game/online/net_shared_state.h"
#include "platform/saturate.h"

namespace {

const SBattleRulesServices& FrameServices() { return g_BattleRulesServices; }

u32 EventHudFlags() { return FrameServices().eventHudFlags ? FrameServices().eventHudFlags() : 0; }
bool EventHudStateBit() { return FrameServices().eventHudStateBit && FrameServices().eventHudStateBit(); }

f32 GameParameter(u32 n) { return static_cast<f32>(g_BattleParamTable.GetWord(n)); }

bool ResultIsEnd(u32 code) { return code >= 5 && code <= 7; }

// The time limit reached: a decided battle stays as it is.
void OnTimeLimit(f32 s) {
  SBattleGlobals& g = g_BattleGlobals;
  if (g.flags & eBF_DECIDED) return;
  switch (g.gameMode) {
    case 0:
      g.elapsed = g.timeLimit;  // a chapter battle only holds its clock there
      break;
    case 3:
      DispatchBattleEvent(6, {0, 23, -1, -1, -1});
      g.flags |= eBF_DECIDED;
      g.result = 1;
      break;
    case 1:
    case 2: {
      g.result = 3;
      g.flags |= eBF_DECIDED | eBF_TIME_UP;
      const u32 outcome = FrameServices().runTimeUpEventPass ? FrameServices().runTimeUpEventPass(s) : 0;
      if (outcome != 0) DispatchBattleEvent(8, {0, 8, -1, -1, -1});
      break;
    }
    default:
      break;
  }
}

void RunReminder() {
  SBattleGlobals& g = g_BattleGlobals;
  SBattleGoalSlot* slot = FrameServices().goalSlot ? FrameServices().goalSlot(3) : nullptr;
  if (!slot || slot->value == 0 || g.elapsed - slot->stamp < kReminderInterval) return;
  slot->stamp = g.elapsed;
  DispatchBattleEvent(slot->messageKind,
           {0, 14, 3, static_cast<i32>(slot->officer), static_cast<i32>(slot->argument), -1});
}

}  // namespace

void DispatchBattleEvent(u32 kind, std::initializer_list<i32> words) {
  if (!FrameServices().dispatchBattleEvent) return;
  assert(words.size() <= 7);
  i32 record[7] = {-1, -1, -1, -1, -1, -1, -1};
  std::copy_n(words.begin(), std::min<size_t>(words.size(), 7), record);
  FrameServices().dispatchBattleEvent(kind, record);
}

void UpdateBattleClock(f32 s, u32 modeMask) {
  SBattleGlobals& g = g_BattleGlobals;
  if (!(modeMask & 1) || (g.flags & (eBF_DECIDED | eBF_AI_HOLD | eBF_REQUEST))) return;
  if (g_pBattleWorld && (g_pBattleWorld->m_flags & kWorldFlagEvent)) return;
  if (FrameServices().clockHeld && FrameServices().clockHeld()) return;
  if (g.gameMode == 3 && (EventHudFlags() & (kEventHudClockStopA | kEventHudClockStopB))) return;

  if (g.slowTimer > 0.0f) {
    g.slowTimer = std::max(g.slowTimer - s, 0.0f);
    s *= 0.5f;
  }
  g.elapsed += s;
  g.timerB += s;
  g.elapsedFrames = SaturateToInt<u32>(g.elapsed * 60.0f);  // restored from a save: any float
  g.timerA += s;
  if (FrameServices().advanceEventHudTimers) FrameServices().advanceEventHudTimers(s);
  UpdateClockFromElapsed();
  UpdateLightLevel();
  const f32 remaining = g.timeLimit - g.elapsed;

  const u32 status = FrameServices().onlineStatus ? FrameServices().onlineStatus() : 0;
  if (!(g.flags & eBF_ONLINE) || (status & kNetStatusHost)) {
    if (g.elapsed >= g.timeLimit)
      OnTimeLimit(s);
    else
      RunReminder();
  }
  g.remainingTime = remaining;
}

void UpdateClockFromElapsed() {
  SBattleGlobals& g = g_BattleGlobals;
  if (g.gameMode == 0 && g.clockFrozen) return;
  // A restored scale of 0 or a damaged time must not spin the day wrap.
  if (!(g.clockScale > 0.0f)) return;
  const f64 clock = static_cast<f64>(g.elapsed) / g.clockScale + g.clockStart;
  if (!std::isfinite(clock)) return;
  if (clock < kClockDaySeconds) {
    g.clock = static_cast<f32>(clock);
    return;
  }
  const f64 days = std::floor(clock / kClockDaySeconds);
  g.clock = static_cast<f32>(clock - days * kClockDaySeconds);
  g.dayCount += SaturateToInt<u32>(days);
}

void UpdateLightLevel() {
  SBattleGlobals& g = g_BattleGlobals;
  const f32 a = GameParameter(26);
  const f32 b = GameParameter(27);
  const f32 n = (EventHudFlags() & kEventHudBrightLight) ? GameParameter(88) : 0.0f;
  const u32 period = GetBattleTimePeriod();
  if (period == 3)
    g.lightLevel = ((g.clock - 21600.0f) / kClockPeriodSeconds * (b - a) + a + n) * 100.0f;
  else if (period == 9)
    g.lightLevel = ((1.0f - (g.clock - 64800.0f) / kClockPeriodSeconds) * (b - a) + a + n) * 100.0f;
  else if (IsNightHour(period))
    g.lightLevel = (n + a) * 100.0f;
  else
    g.lightLevel = -1.0f;
}

void SetClockToPeriod(u32 period) { g_BattleGlobals.clock = static_cast<f32>(period) * kClockPeriodSeconds; }

void SetClockFromTimeByte(u32 timeByte) {
  SBattleGlobals& g = g_BattleGlobals;
  g.elapsed = 0.0f;
  u32 period = timeByte;
  g.clockFrozen = 1;
  if (timeByte >= 4 && timeByte <= 8) {
    g.clockFrozen = 0;
    period = 6;
  } else if (timeByte == 9) {
    g.clockFrozen = 0;
  }
  SetClockToPeriod(period);
  g.clockStart = g.clock;
}

u32 ResetTimeLimit() {
  g_BattleGlobals.timeLimit = 360.0f;
  g_BattleGlobals.clockScale = 1.0f / 60.0f;
  return FrameServices().chapterTimeByte ? FrameServices().chapterTimeByte() : 0;
}

void UpdateTroopAllowance() {
  SBattleGlobals& g = g_BattleGlobals;
  if (g.flags & eBF_NO_ALLOWANCE) {
    g.troopAllowance = 0;
    return;
  }
  const u64 gauge = std::clamp<u32>(g.sideGauge[1], 1, 1000);
  const u64 shortfall = g.sideZeroTroopShortfall;
  g.troopAllowance = static_cast<u32>(std::min((1000 - gauge) * shortfall / 800, shortfall));
}

bool IsBelowTroopQuota(u32 side) {
  assert(side < 2);
  const SBattleGlobals& g = g_BattleGlobals;
  // Signed: an allowance above side 1's start leaves it no quota instead of
  // wrapping into an endless one.
  const i64 count = g.sideTroopCount[side];
  const i64 start = g.sideTroopCountStart[side];
  const i64 allowance = g.troopAllowance;
  return side == 0 ? count < start + allowance : count < start - allowance;
}

void EndBattleStep(bool won) {
  SBattleGlobals& g = g_BattleGlobals;
  g.endWaitTimer = 0.0f;
  if (ResultIsEnd(g.result)) return;
  const bool mode3 = g.gameMode == 3;
  if (mode3 && (g.scenarioId < 225 || g.scenarioId > 252 || (g.result != 1 && !won))) {
    g.flags |= eBF_END_HANDLED;
    return;
  }
  const SBattleRulesServices& s = FrameServices();
  if ((!mode3 && !won) || (mode3 && g.result == 1)) {
    if (s.playMusic) s.playMusic(73);
  } else if (EventHudStateBit()) {
    if (s.stopMusic) s.stopMusic(14);
  } else if (s.playMusic) {
    s.playMusic(125);
  }
  g.flags |= eBF_END_HANDLED;
}

bool WaitAfterBattleEnd(f32 step) {
  SBattleGlobals& g = g_BattleGlobals;
  if (ResultIsEnd(g.result) || EventHudStateBit()) return true;
  if (FrameServices().padPressed && FrameServices().padPressed(0x800)) return true;
  if (g.endWaitTimer > kEndWaitSeconds) return true;
  if (g.endWaitTimer == 0.0f && FrameServices().playSoundEffect) FrameServices().playSoundEffect(35, 0);
  g.endWaitTimer += step;
  return false;
}

void UpdateBattleRules(f32 step, f32 timeScale, u32 modeMask) {
  SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& services = FrameServices();
  g.flags &= ~eBF_FORCE_EVENT;
  const f32 s = step * timeScale;
  if (g_pOfficerTable && services.flushOfficerDirty) {
    for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
      COfficer* officer = g_pOfficerTable->Get(i);
      if (officer->IsInUse()) services.flushOfficerDirty(officer);
    }
  }
  if (services.updateAiCommands) services.updateAiCommands(s);
  UpdateSideGauges(s);
  UpdateBattleClock(s, modeMask);
  if (g_pBattleMain && g_pBattleMain->m_battleHud && services.setHudOfficerView) {
    CForce* force0 = g_pForceTable ? g_pForceTable->Get(0) : nullptr;
    services.setHudOfficerView((g.flags & eBF_PICKUP_IN_REACH) && force0 ? force0->character : nullptr);
  }
  for (f32& timer : g.itemTimers)
    if (timer > 0.0f) timer = std::max(timer - s, 0.0f);
}
