/*
 * Advances a battle's rules by one step: leader switches, player forces, troop commands, strong
 * points, side gauges, the clock with its time limit, prompts, timers and online reports, in that
 * order. UpdateBattleRules drives the frame; the other public functions set up the clock, answer
 * quota questions, or handle the battle's end, relocations and restored units. State lives in
 * g_BattleGlobals and the global tables, while effects go out through the service pointers of
 * g_BattleRulesServices. Those pointers may be null, and the code here then skips the effect or
 * takes a neutral value. A leader switch passes through switchTarget first and a battle flag
 * second, so its steps depend on their order.
 */
#include "game/battle/rules/battle_frame.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>

#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/side_gauges.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "game/data/battle_clock.h"
#include "game/data/game_data_table.h"
#include "game/online/net_shared_state.h"
#include "platform/saturate.h"
#include "game/data/flow_state_ids.h"

namespace {

const SBattleRulesServices& FrameServices() { return g_BattleRulesServices; }
// Each accessor reads the pointer again at the call, so a service that is installed or removed
// later is noticed. The result may be null and has to be tested before use.
IBattleRulesFrame* Frame() { return g_BattleRulesServices.frame; }
IBattleRulesFrameEvents* FrameEvents() { return g_BattleRulesServices.frameEvents; }
IBattleRulesCharacters* Characters() { return g_BattleRulesServices.characters; }
IBattleRulesForces* Forces() { return g_BattleRulesServices.forces; }
IBattleRulesTroops* Troops() { return g_BattleRulesServices.troops; }
IBattleRulesChapter* Chapter() { return g_BattleRulesServices.chapter; }

// Without its service, each of these wrappers answers as if nothing were set, so callers need no
// null test of their own.
u32 EventHudFlags() { return FrameEvents() ? FrameEvents()->EventHudFlags() : 0; }
bool EventHudStateBit() { return FrameEvents() && FrameEvents()->EventHudStateBit(); }
u32 ChapterTimeByte() { return Chapter() ? Chapter()->ChapterTimeByte() : 0; }
bool PadPressed(u32 bits) { return Frame() && Frame()->PadPressed(bits); }

f32 GameParameter(u32 n) { return static_cast<f32>(g_BattleParamTable.GetWord(n)); }

// Codes 5 to 7 make EndBattleStep and WaitAfterBattleEnd skip their music and waiting.
bool ResultIsEnd(u32 code) { return code >= 5 && code <= 7; }

// The time limit reached: a decided battle stays as it is.
void OnTimeLimit(f32 s) {
  SBattleGlobals& g = g_BattleGlobals;
  if (g.flags & eBF_DECIDED) return;
  switch (g.gameMode) {
    case 0:
      // The next step adds time again and lands here again, so the battle goes on undecided with
      // elapsed pinned to the limit.
      g.elapsed = g.timeLimit;  // a chapter battle only holds its clock there
      break;
    case 3:
      DispatchBattleEvent(6, {0, 23, -1, -1, -1});
      g.flags |= eBF_DECIDED;
      g.result = 1;
      break;
    case 1:
    case 2: {
      // Result and flags are written before the event pass runs, so the pass already sees a
      // decided battle. Its outcome only selects whether the extra event goes out.
      g.result = 3;
      g.flags |= eBF_DECIDED | eBF_TIME_UP;
      const u32 outcome = FrameEvents() ? FrameEvents()->RunTimeUpEventPass(s) : 0;
      if (outcome != 0) DispatchBattleEvent(8, {0, 8, -1, -1, -1});
      break;
    }
    default:
      break;
  }
}

// The stamp is in elapsed battle time, not real time, so the interval stands still whenever the
// clock is held. A slot value of 0 turns the reminder off.
void RunReminder() {
  SBattleGlobals& g = g_BattleGlobals;
  SBattleGoalSlot* slot = FrameEvents() ? FrameEvents()->GoalSlot(3) : nullptr;
  if (!slot || slot->value == 0 || g.elapsed - slot->stamp < kReminderInterval) return;
  slot->stamp = g.elapsed;
  DispatchBattleEvent(slot->messageKind,
           {0, 14, 3, static_cast<i32>(slot->officer), static_cast<i32>(slot->argument), -1});
}

}  // namespace

// Unused words stay -1, so {0, 8, -1, -1, -1} arrives as seven words, the last two also -1. More
// than seven words trip the assert, and where asserts are disabled the surplus is dropped.
void DispatchBattleEvent(u32 kind, std::initializer_list<i32> words) {
  if (!FrameEvents()) return;
  assert(words.size() <= 7);
  i32 record[7] = {-1, -1, -1, -1, -1, -1, -1};
  std::copy_n(words.begin(), std::min<size_t>(words.size(), 7), record);
  FrameEvents()->DispatchBattleEvent(kind, record);
}

// Adds one already scaled step to the battle time and derives clock, light and remaining time from
// it. While any of the holds below applies, none of these values moves, and neither the time limit
// nor the reminder is checked.
void UpdateBattleClock(f32 s, u32 modeMask) {
  SBattleGlobals& g = g_BattleGlobals;
  if (!(modeMask & kBattleModeTime) || (g.flags & (eBF_DECIDED | eBF_AI_HOLD | eBF_REQUEST))) return;
  if (g_pBattleWorld && (g_pBattleWorld->m_flags & kWorldFlagEvent)) return;
  if (IsPlayerResourceSetFlagged() || (Frame() && Frame()->ClockHeld())) return;
  // These two HUD flags stop the clock in mode 3 only; other modes ignore them.
  if (g.gameMode == 3 && (EventHudFlags() & (kEventHudClockStopA | kEventHudClockStopB))) return;

  // The slow timer runs down by the full step before the step is halved. With 0.1 left and a step
  // of 0.02, the timer drops to 0.08 while elapsed gains 0.01. Everything below, the HUD timers
  // included, gets the halved step.
  if (g.slowTimer > 0.0f) {
    g.slowTimer = std::max(g.slowTimer - s, 0.0f);
    s *= 0.5f;
  }
  g.elapsed += s;
  g.timerB += s;
  // Recomputed from elapsed instead of counted up, so it cannot drift from it: 2.5 seconds give
  // 150 frames at any step size.
  g.elapsedFrames = SaturateToInt<u32>(g.elapsed * 60.0f);  // restored from a save: any float
  g.timerA += s;
  if (FrameEvents()) FrameEvents()->AdvanceEventHudTimers(s);
  // The clock has to be brought up to date before the light level, whose ramps read g.clock.
  UpdateClockFromElapsed();
  UpdateLightLevel();
  const f32 remaining = g.timeLimit - g.elapsed;

  // In an online battle only the host judges the time limit and sends reminders. Other members
  // still advance their clock and remaining time.
  const u32 status = FrameServices().online ? FrameServices().online->OnlineStatus() : 0;
  if (!(g.flags & eBF_ONLINE) || (status & kNetStatusHost)) {
    if (g.elapsed >= g.timeLimit)
      OnTimeLimit(s);
    else
      RunReminder();
  }
  g.remainingTime = remaining;
}

// Computes the clock from the start time and elapsed instead of adding to it, so repeated calls
// give the same result. With a clockScale of 1/60, one battle second is 60 clock seconds, and 360
// battle seconds move the clock by six hours.
void UpdateClockFromElapsed() {
  SBattleGlobals& g = g_BattleGlobals;
  // Only mode 0 honours the frozen clock; elapsed itself keeps running there.
  if (g.gameMode == 0 && g.clockFrozen) return;
  // A restored scale of 0 or a damaged time must not spin the day wrap.
  if (!(g.clockScale > 0.0f)) return;
  const f64 clock = static_cast<f64>(g.elapsed) / g.clockScale + g.clockStart;
  // A result that is not finite leaves the previous clock and day count in place.
  if (!std::isfinite(clock)) return;
  // Before the first midnight dayCount is not written, so it keeps whatever value it had.
  if (clock < kClockDaySeconds) {
    g.clock = static_cast<f32>(clock);
    return;
  }
  // Whole days since the start, not one more each frame past midnight.
  const f64 days = std::floor(clock / kClockDaySeconds);
  g.clock = static_cast<f32>(clock - days * kClockDaySeconds);
  g.dayCount = SaturateToInt<u32>(days);
}

// Light climbs from parameter 26 to 27 during period 3, falls back during period 9 and rests at 26
// at night; in other periods it is -1. Halfway through period 3, with parameters 1 and 3 and no
// bright light, it is (0.5 * 2 + 1) * 100 = 200.
void UpdateLightLevel() {
  SBattleGlobals& g = g_BattleGlobals;
  const f32 a = GameParameter(26);
  const f32 b = GameParameter(27);
  // The bright light flag lifts the ramps and the night level by the same amount, but does not
  // change the -1.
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

// Moves only the clock, not clockStart. Unless the clock is frozen in mode 0, the next
// UpdateClockFromElapsed replaces this value, so a lasting change has to set clockStart too.
void SetClockToPeriod(u32 period) { g_BattleGlobals.clock = static_cast<f32>(period) * kClockPeriodSeconds; }

// Bytes 4 to 8 all start at period 6 with a running clock, and 9 starts at period 9, also running.
// Any other byte is used as the period itself with the clock frozen: 5 gives period 6, 2 gives a
// frozen period 2.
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
  // Taken after the clock is set. As elapsed is 0, the next derivation then yields this same time.
  g.clockStart = g.clock;
}

void SetClockFromProgress() {
  const u32 timeByte = ChapterTimeByte();
  SetClockFromTimeByte(timeByte);
  if (FrameServices().story) FrameServices().story->StoreSequenceTimeByte(timeByte);
}

// Sets the limit and scale together: 360 battle seconds cover six hours of clock. The chapter's
// time byte is only returned; the clock itself is not touched here.
u32 ResetTimeLimit() {
  g_BattleGlobals.timeLimit = 360.0f;
  g_BattleGlobals.clockScale = 1.0f / 60.0f;
  return ChapterTimeByte();
}

// Turns side 1's gauge into extra troops, capped at side 0's shortfall. With a shortfall of 40, a
// gauge of 1000 gives 0, 600 gives 400 * 40 / 800 = 20, and 200 or less gives the full 40.
void UpdateTroopAllowance() {
  SBattleGlobals& g = g_BattleGlobals;
  if (g.flags & eBF_NO_ALLOWANCE) {
    g.troopAllowance = 0;
    return;
  }
  // Held in 64 bits so that the product with the shortfall below cannot overflow.
  const u64 gauge = std::clamp<u32>(g.sideGauge[1], 1, 1000);
  const u64 shortfall = g.sideZeroTroopShortfall;
  g.troopAllowance = static_cast<u32>(std::min((1000 - gauge) * shortfall / 800, shortfall));
}

bool IsBelowTroopQuota(u32 side) {
  // A side past the two-entry arrays has no quota, in every build.
  if (side >= 2) return false;
  const SBattleGlobals& g = g_BattleGlobals;
  // Signed: an allowance above side 1's start leaves it no quota instead of
  // wrapping into an endless one.
  const i64 count = g.sideTroopCount[side];
  // The allowance raises side 0's quota and lowers side 1's by the same number. With a start of
  // 100 and an allowance of 20, side 0 is below quota up to 119 troops and side 1 up to 79.
  const i64 start = g.sideTroopCountStart[side];
  const i64 allowance = g.troopAllowance;
  return side == 0 ? count < start + allowance : count < start - allowance;
}

// Prepares the wait after the battle: the timer goes back to 0, which WaitAfterBattleEnd takes as
// its first call, and the closing music is chosen. For the end codes it returns without setting
// eBF_END_HANDLED.
void EndBattleStep(bool won) {
  SBattleGlobals& g = g_BattleGlobals;
  g.endWaitTimer = 0.0f;
  if (ResultIsEnd(g.result)) return;
  const bool mode3 = g.gameMode == 3;
  // In mode 3 only scenarios 225 to 252 that are won or have result 1 go on to the music; others
  // are just marked as handled.
  if (mode3 && (g.scenarioId < 225 || g.scenarioId > 252 || (g.result != 1 && !won))) {
    g.flags |= eBF_END_HANDLED;
    return;
  }
  const SBattleRulesServices& s = FrameServices();
  // In mode 3, result 1 takes this branch even when won is true.
  if ((!mode3 && !won) || (mode3 && g.result == 1)) {
    if (s.sound) s.sound->PlayMusic(73, 0, false);
  } else if (EventHudStateBit()) {
    if (s.sound) s.sound->StopMusic(14);
  } else if (s.sound) {
    s.sound->PlayMusic(125, 0, false);
  }
  g.flags |= eBF_END_HANDLED;
}

// Returns true once the flow may move on: at once for an end code or the HUD state bit, on a
// button press, or when the wait has run out.
bool WaitAfterBattleEnd(f32 step) {
  SBattleGlobals& g = g_BattleGlobals;
  if (ResultIsEnd(g.result) || EventHudStateBit()) return true;
  if (PadPressed(0x800)) return true;
  if (g.endWaitTimer > kEndWaitSeconds) return true;
  // A timer of exactly 0 marks the first call, so the sound plays once as long as the step added
  // below is above 0.
  if (g.endWaitTimer == 0.0f && FrameServices().sound) FrameServices().sound->PlaySoundEffect(35, 0);
  g.endWaitTimer += step;
  return false;
}

bool IsPlayerResourceSetFlagged() { return Frame() && Frame()->ResourceSetFlagged(); }

namespace {

constexpr u64 kSwitchHaltFlags = eBF_DECIDED | eBF_LEADER_DOWN | eBF_PAUSED;
constexpr u32 kResourceSwitchHeld = 1u << 27;
constexpr u32 kResourceSwitching = 1u << 28;
constexpr u32 kResourceSwitchBlocked = 0x917F00;
constexpr u64 kSwitchBlockingOfficerBits = 0x8A880;
constexpr u32 kSwitchButton = 0x400;
constexpr u32 kCharaStateNoSwitch = 56;
constexpr u32 kTutorialOn = 0x10, kTutorialGaugeADone = 0x20, kTutorialGaugeBDone = 0x40;

u32 ResourceState() { return Frame() ? Frame()->ResourceStateWord() : 0; }
void SetResourceBits(u32 bits, bool on) {
  if (Frame()) Frame()->SetResourceStateBits(bits, on);
}
bool Ready(const CCharacter* c) { return c && Characters() && Characters()->CharacterReady(c); }
bool StateBit(const CCharacter* c, u32 bit) { return c && Characters() && Characters()->CharacterStateBit(c, bit); }
bool HasPartner(const CCharacter* c) { return Characters() && Characters()->CharacterHasPartner(c); }
// False covers both a missing service and a switch that was not made; the callers here discard it.
bool SwitchForce(u32 player, u32 force, bool retake) {
  return Forces() && Forces()->SwitchPlayerForce(player, force, retake);
}
void RaiseEventHudFlags(u32 bits) {
  if (FrameEvents()) FrameEvents()->SetEventHudFlags(bits);
}

u32 PlayableCharacterCount() {
  u32 n = 0;
  for (u32 id : g_BattleGlobals.playerCharacterIds) n += id < kBattleCharaNone ? 1 : 0;
  return n;
}

// The filter is a plain function pointer, so a lambda passed here cannot capture; target carries
// the one value it may need. Readiness is asked only for troops the filter accepts.
void ReplaceTroops(bool (*wanted)(const CTroop&, u32), u32 target) {
  IBattleRulesTroops* troops = Troops();
  if (!g_pTroopTable || !troops) return;
  for (u32 i = 0; i < kTroopCount; ++i) {
    CTroop* t = g_pTroopTable->Get(i);
    if (!t->IsInUse() || !wanted(*t, target)) continue;
    if (troops->TroopCharacterReady(t)) troops->ReplaceTroopAtLeader(t);
  }
}

}  // namespace

// Both player forces must be free to switch, not just the local one; an empty player slot does not
// count against it. Without a force table the answer is true, so callers check the table
// themselves.
bool CanSwitchLeader() {
  const CForceTable* table = g_pForceTable;
  if (!table) return true;
  const SBattleGlobals& g = g_BattleGlobals;
  for (u32 p = 0; p < 2; ++p) {
    const CForce* f = table->playerForces[p];
    if (!f) continue;
    const COfficer* leader = f->leader;
    if (!leader || !leader->IsInUse() || leader->Has(kSwitchBlockingOfficerBits)) return false;
    if (StateBit(f->character, kCharaStateNoSwitch)) return false;
  }
  if (g_pBattleWorld && (g_pBattleWorld->m_timeScaleTimer > 0.0f || (g_pBattleWorld->m_flags & kWorldFlagEvent)))
    return false;
  if ((ResourceState() & kResourceSwitchBlocked) || IsPlayerResourceSetFlagged()) return false;
  // A local player number past the two entries has no force of its own, and the last check is then
  // skipped.
  const CForce* own = g.localPlayer < 2 ? table->playerForces[g.localPlayer] : nullptr;
  if (!own) return true;
  if (!own->leader) return false;
  const CCharacter* c = own->character;
  return !(c && Characters() && Characters()->CharacterBlocksSwitch(c));
}

// Finds or takes up a switch target and records it as a flag: eBF_SWITCH_DONE when the target's
// character is ready, which lets PerformLeaderSwitch act, otherwise eBF_SWITCH_OFFER. Returns true
// only when one of them was set. Single player battles only.
bool OfferLeaderSwitch() {
  SBattleGlobals& g = g_BattleGlobals;
  CForceTable* table = g_pForceTable;
  if (!table || g.playerCount != 1) return false;
  if (g.flags & (kSwitchHaltFlags | eBF_SWITCH_OFFER | eBF_SWITCH_DONE)) return false;
  if ((ResourceState() & kResourceSwitchHeld) || (Frame() && Frame()->HudLayoutBusy())) return false;
  if (g.gameMode == 3 && Frame() && Frame()->FieldEventHolds()) return false;
  const u32 ui = Frame() ? Frame()->UiState() : 0;
  if (ui >= 1 && ui <= 3) return false;
  // kForceCount means no target is pending. A target already set by RequestLeaderSwitch skips both
  // the button and CanSwitchLeader.
  if (table->switchTarget == kForceCount && CanSwitchLeader() && PadPressed(kSwitchButton)) {
    // The switch toggles between forces 0 and 1: a player on force 0 goes to 1, on any other force
    // to 0.
    table->switchTarget = g.forceOfPlayer[0] == 0 ? 1 : 0;
    SetResourceBits(kResourceSwitching, true);
  }
  if (table->switchTarget == kForceCount) return false;
  const CForce* target = table->Get(table->switchTarget);
  g.flags |= target && Ready(target->character) ? eBF_SWITCH_DONE : eBF_SWITCH_OFFER;
  return true;
}

// Carries out a switch whose target was ready. While a halt flag is up nothing is cleared, so the
// switch stays pending and can run later.
void PerformLeaderSwitch() {
  SBattleGlobals& g = g_BattleGlobals;
  CForceTable* table = g_pForceTable;
  if (!table || g.playerCount != 1 || (g.flags & kSwitchHaltFlags) || !(g.flags & eBF_SWITCH_DONE)) return;
  (void)SwitchForce(0, table->switchTarget, false);
  // Released only after the switch has used it, and even if that switch failed; until then no new
  // target can be chosen.
  table->switchTarget = kForceCount;
  SetResourceBits(kResourceSwitching, false);
  RaiseEventHudFlags(kEventHudLeaderSwitch);
  g.flags &= ~eBF_SWITCH_DONE;
}

// With fewer than two playable characters no switch is offered, but mode 0 still carries out
// pending and forced ones.
void UpdateLeaderSwitch() {
  if (PlayableCharacterCount() >= 2)
    (void)OfferLeaderSwitch();
  else if (g_BattleGlobals.gameMode != 0)
    return;
  PerformLeaderSwitch();
  CForceTable* table = g_pForceTable;
  // Runs after the ordinary switch, so when both fall in one step the forced target is applied
  // last.
  if (table && table->forcedSwitchTarget != kForceCount) {
    (void)SwitchForce(0, table->forcedSwitchTarget, true);
    table->forcedSwitchTarget = kForceCount;
    RaiseEventHudFlags(kEventHudLeaderSwitch);
  }
}

void ReplacePlayerTroops() {
  ReplaceTroops([](const CTroop& t, u32) { return t.Has(eTF_SPAWNED) && t.Has(kTroopPlayerBits); }, kForceCount);
}

// Does nothing if the target force's leader is already present. The target's own troops are spared
// only while switchTarget is still set; after PerformLeaderSwitch has reset it to kForceCount, no
// force is exempt.
void ReplaceTroopsAfterSwitch(bool check) {
  const CForceTable* table = g_pForceTable;
  if (!check || !table) return;
  const u32 target = table->switchTarget;
  const CForce* f = table->Get(target);
  if (f && f->leader && f->leader->IsPresent()) return;
  ReplaceTroops(
      [](const CTroop& t, u32 targetForce) {
        return t.Has(eTF_SPAWNED) && t.Has(eTF_PRIORITY) && (targetForce == kForceCount || t.force != targetForce);
      },
      target);
}

// A strong point falls when none of its linked officers still stands, or, if one of them has
// eOS_STRONGHOLD, as soon as any of them is down. With three officers and one down, it falls with
// the stronghold bit and stands without it.
void UpdateStrongPoints(bool silent) {
  CStageMap* map = GetBattleStageMap();
  if (!map || !g_pOfficerTable) return;
  for (u32 p = 0; p < kStageMapGates; ++p) {
    const StageGate* point = map->GetGate(p);
    if (!point || point->kind == kStageGateUnused || (point->flags & kStageGateStandingPoint) != kStageGateStandingPoint) continue;
    u32 present = 0, standing = 0, tagged = 0;
    bool held = false;
    for (u8 slot : point->links) {
      // Links may hold an empty marker, so a slot past the officer count is read as no officer.
      COfficer* o = slot < g_pOfficerTable->GetCount() ? g_pOfficerTable->Get(slot) : nullptr;
      if (!o || !o->IsInUse()) continue;
      ++present;
      standing += o->Has(eOS_ELIMINATED | eOS_DEFEATED) ? 0 : 1;
      tagged += TestFlagBitOrAny(o, 22) ? 1 : 0;
      held = held || o->Has(eOS_STRONGHOLD);
    }
    if (!((held && standing < present) || standing == 0)) continue;
    if (held) {
      // Officers of a fallen stronghold are sent off and unlinked, including those still standing.
      // The index is needed to clear the matching link.
      for (u32 k = 0; k < 4; ++k) {
        const u8 slot = point->links[k];
        COfficer* o = slot < g_pOfficerTable->GetCount() ? g_pOfficerTable->Get(slot) : nullptr;
        if (!o || !o->IsInUse()) continue;
        RetreatOfficer(o, false);
        map->SetGateLink(p, k, kStageGateSlotEmpty);
      }
    }
    map->SetGateState(p, false, true);
    map->ClearGateFlags(p, kStageGateStanding);
    // A silent update changes the map and officers but sends no event and refreshes no orders.
    if (silent) continue;
    DispatchBattleEvent(tagged == present ? 7 : 1, {0, 15, static_cast<i32>(p), -1, -1, -1});
    if (FrameServices().eventUnits) FrameServices().eventUnits->RefreshForceOrders();
  }
}

// The done bits are read here but not set, so a prompt is requested in each step until its bit
// appears. Prompt 6 also needs the tutorial to be on; prompt 7 does not.
void UpdateTutorialPrompts() {
  const SBattleGlobals& g = g_BattleGlobals;
  IBattleRulesFrame* frame = Frame();
  if ((g.flags & kSwitchHaltFlags) || !frame || frame->FlowStateId() != eSTATE_FIELD) return;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  f32 gaugeA = 0.0f, gaugeB = 0.0f;
  if (!force || !Forces() || !Forces()->LeaderGauges(force, &gaugeA, &gaugeB)) return;
  const u32 tutorial = Chapter() ? Chapter()->TutorialFlags() : 0;
  if ((tutorial & kTutorialOn) && !(tutorial & kTutorialGaugeADone) && gaugeA >= 1000.0f) frame->ShowPrompt(6);
  if (!(tutorial & kTutorialGaugeBDone) && gaugeB >= 200.0f) frame->ShowPrompt(7);
}

namespace {

constexpr u32 kCharaStateBlockedCell = 30;
constexpr u32 kCharaStateLinked = 58;
constexpr u32 kCharaStateHeldByPartner = 59;
constexpr u32 kCharaStateKeepsLife = 50;
constexpr u32 kRelocationNearCells = 4;

// Numbers above 2 are folded into 2, so they cannot match local player 0 or 1.
bool IsLocalPlayer(const CCharacter* c) {
  const u32 player = std::min(Characters() ? Characters()->CharacterPlayerNumber(c) : 0u, 2u);
  return player == g_BattleGlobals.localPlayer;
}

}  // namespace

// Decides how a force gets to its character's position. 0 means no move, 1 a force without a
// leader command joins at out, 2 the leader is warped to out, 3 the leader is near enough to walk.
// Only for 1 and 2 is out snapped to the ground.
u32 FindRelocation(f32 out[4], CForce* force, CCharacter* character) {
  assert(force && character);
  IBattleRulesCharacters* characters = Characters();
  IBattleRulesStageMap* stage = FrameServices().stageMap;
  f32 at[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (characters) characters->RelocationPosition(character, at);
  const CRouteGrid* grid = GetBattleRouteGrid();
  // Only a cell that exists and is blocked refuses the move; a missing grid or cell counts as
  // open.
  const RouteCell* cell = grid ? grid->GetCell(RouteCellOf(at[0]), RouteCellOf(at[2])) : nullptr;
  if (cell && (cell->flags & kCellFlagBlocked)) {
    if (characters) characters->SetCharacterStateBit(character, kCharaStateBlockedCell);
    return 0;
  }
  std::copy_n(at, 4, out);
  if (!force->leaderCommand) {
    if (stage) stage->SnapToGround(out);
    return 1;
  }
  CCharacter* leader = characters ? characters->CommandCharacter(force->leaderCommand) : nullptr;
  // A missing character service also ends here, as leader is then null, so the unguarded call
  // below always has its service.
  if (!leader || (StateBit(leader, kCharaStateLinked) && HasPartner(leader))) return 0;
  f32 from[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  characters->RelocationPosition(leader, from);
  auto cellOf = [](f32 v) { return static_cast<u32>(RouteCellOf(v)); };  // off the grid: far
  // Without a stage service the distance is set to the limit itself, which is not below it, so the
  // leader is warped. Three cells apart gives a new route, four a warp.
  const u32 distance =
      stage ? stage->RouteCellDistance(cellOf(at[0]), cellOf(at[2]), cellOf(from[0]), cellOf(from[2]))
            : kRelocationNearCells;
  if (distance < kRelocationNearCells) return 3;
  if (stage) stage->SnapToGround(out);
  return 2;
}

void RelocatePlayerForce(CCharacter* character) {
  const SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& s = FrameServices();
  if (!character || (g.flags & eBF_DECIDED) || !g_pForceTable || !s.characters) return;
  const u32 player = s.characters->UnitPlayerOf(character);
  CForce* force = player < 2 ? g_pForceTable->playerForces[player] : nullptr;
  if (!force) return;
  if (StateBit(character, kCharaStateHeldByPartner) && HasPartner(character)) return;
  // Sent before the outcome is known, so the other side is told even if FindRelocation then
  // refuses the move.
  if ((g.flags & eBF_ONLINE) && IsLocalPlayer(character) && s.online) s.online->NotifyRelocation();
  f32 out[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  switch (FindRelocation(out, force, character)) {
    case 1:
      if (s.forces) s.forces->JoinSpawnGroup(force, out);
      break;
    case 2:
      if (s.forces) s.forces->WarpLeaderCharacter(force, out);
      break;
    case 3:
      if (s.forces) s.forces->ReplanLeaderRoute(force);
      break;
    default:
      break;
  }
}

void NotifyPlayerAction(CCharacter* character) {
  const SBattleRulesServices& s = FrameServices();
  if (!character || !(g_BattleGlobals.flags & eBF_ONLINE) || !IsLocalPlayer(character)) return;
  if (s.online) s.online->NotifyLocalAction(character);
}

// Life is refilled before the ride order, and a unit with the keeps-life state skips the refill.
// Only the restorer's own machine goes on to report the unit online.
void OnPlayerUnitRestored(CCharacter* restorer, CCharacter* unit) {
  const SBattleRulesServices& s = FrameServices();
  if (!restorer || !unit || !s.characters || !s.characters->BothHaveCommands(restorer, unit)) return;
  if (!StateBit(unit, kCharaStateKeepsLife)) s.characters->RefillRestoredLife(unit);
  if (s.forces) s.forces->RideRestoredUnit(restorer, unit);
  if (!(g_BattleGlobals.flags & eBF_ONLINE) || !IsLocalPlayer(restorer)) return;
  const u32 status = s.online ? s.online->OnlineStatus() : 0;
  // The AI-sent bit suppresses one report: it is cleared below whether or not this one was sent,
  // so the next restore is reported again.
  if (!(status & kNetStatusAiSent) && s.online) s.online->SendRestoredUnit(unit);
  if (s.online) s.online->ClearOnlineStatusBits(kNetStatusAiSent);
}

namespace {

// Online reports: the local player's officer's whole state every 6 frames
// (ten a second), the host's officer lives every 30.
constexpr u32 kFullStateFrames = 6, kOfficerLifeFrames = 30;
u32 g_onlineFrames = 0;
// Only compared with the current character, never dereferenced, so it may outlive the character it
// names.
const CCharacter* g_specialWatch = nullptr;
bool g_wasInSpecial = false;

// The local player's character tells the other member where it is and what
// it does: a special move it starts, its command and position every frame.
void UpdateOnlineReports() {
  const SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& s = FrameServices();
  ++g_onlineFrames;
  const CForce* force = g_pForceTable && g.localPlayer < 2 ? g_pForceTable->playerForces[g.localPlayer] : nullptr;
  CCharacter* c = force ? force->character : nullptr;
  if (c) {
    const bool special = c->IsSpecialActionActive();
    // Reports the start of a special move, not each frame of it. A change of character counts as a
    // new start even if the previous one was also in a special move.
    if (special && !(g_specialWatch == c && g_wasInSpecial)) NotifyPlayerAction(c);
    g_specialWatch = c;
    g_wasInSpecial = special;
    if (s.online) s.online->ReportLocalPlayer(c, g_onlineFrames % kFullStateFrames == 0);
  }
  const u32 status = s.online ? s.online->OnlineStatus() : 0;
  if ((status & kNetStatusHost) && g_onlineFrames % kOfficerLifeFrames == 0 && s.online)
    s.online->ReportOfficerLives();
}

}  // namespace

// Runs one whole rules step. The leader switch comes before the force update, so forces are
// updated with the new leader, and the online reports come last, after the step's other changes.
void UpdateBattleRules(f32 step, f32 timeScale, u32 modeMask) {
  SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& services = FrameServices();
  g.flags &= ~eBF_FORCE_EVENT;
  // The HUD times its result display by the real step from the result on.
  g.resultClock = g.result == kBattleResultUndecided ? 0.0f : g.resultClock + step;
  // Game time follows the time scale: a step of 0.02 at scale 0.5 gives 0.01. The result display
  // above keeps the real step, and the force update receives both.
  const f32 s = step * timeScale;
  if (modeMask & kBattleModeLeaderSwitch) UpdateLeaderSwitch();
  if (g_pForceTable) UpdatePlayerForces(g_pForceTable, s, step, modeMask);
  if (g_pOfficerTable && services.troops) {
    for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
      COfficer* officer = g_pOfficerTable->Get(i);
      if (officer->IsInUse()) services.troops->FlushOfficerDirty(officer);
    }
  }
  if (services.troops) services.troops->UpdateAiCommands(s);
  UpdateStrongPoints(false);
  UpdateSideGauges(s);
  UpdateBattleClock(s, modeMask);
  UpdateTutorialPrompts();
  if (g_pBattleMain && g_pBattleMain->m_battleHud && services.frame) {
    CForce* force0 = g_pForceTable ? g_pForceTable->Get(0) : nullptr;
    // Null is passed while no pickup is in reach, so the view does not keep an earlier character.
    services.frame->SetHudOfficerView((g.flags & eBF_PICKUP_IN_REACH) && force0 ? force0->character : nullptr);
  }
  for (f32& timer : g.itemTimers)
    if (timer > 0.0f) timer = std::max(timer - s, 0.0f);
  if (g.flags & eBF_ONLINE) UpdateOnlineReports();
}

// Asks for a switch without the button or the CanSwitchLeader checks. A pending target is left
// alone, and OfferLeaderSwitch takes up the new one in a later update.
void RequestLeaderSwitch() {
  CForceTable* table = g_pForceTable;
  if (!table || table->switchTarget != kForceCount) return;
  table->switchTarget = g_BattleGlobals.forceOfPlayer[0] == 0 ? 1 : 0;
  SetResourceBits(kResourceSwitching, true);
}

u32 CountPlayableCharacters() { return PlayableCharacterCount(); }
