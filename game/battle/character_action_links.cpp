// The action choice's links after the hit reaction: the grab of the
// character in front, the special action (with its gauge charge) and the
// gauge-2 action.
#include <algorithm>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_neighbours.h"
#include "game/battle/character_riding.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_sweep.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// The two buttons are fixed bits in the input words, unlike the grab button, whose mask depends on
// the player's button codes and is built by GrabButtonMask.
constexpr u32 kSpecialButton = 1u << 3;
constexpr u32 kGauge2Button = 1u << 13;
// The two masks share bits 51 and 52. Bit 53 stops only the start, so the gauge can still charge.
// Bit 54 stops the charge, and the start is then possible only for a character with
// kCharaStatsLevelled.
constexpr u64 kGlobalNoSpecial = (u64{1} << 51) | (u64{1} << 52) | (u64{1} << 53);
constexpr u64 kGlobalNoSpecialCharge = (u64{1} << 51) | (u64{1} << 52) | (u64{1} << 54);
constexpr u64 kGlobalSpecialInGauge2Only = u64{1} << 54;
constexpr f32 kFullGauge = 1000.0f;
// One gauge-2 stock is 200 points, so a value of 399 counts as one stock and 400 as two.
constexpr f32 kStock = 200.0f;
constexpr f32 kGrabSweepRadius = 50.0f;
constexpr f32 kGrabReach = 120.0f;
// Only these bits of the wall query's result block a grab; a hit that sets none of them counts as
// free room.
constexpr u32 kGrabBlockedBits = 0x2077;

bool IsPlayer(const CCharacter& c) { return (c.m_kindFlags & kCharaKindPlayer) != 0; }
u32 Pressed(const CCharacter& c) { return c.m_input.pressedA | c.m_input.pressedB; }
u32 Held(const CCharacter& c) { return c.m_input.heldA | c.m_input.heldB; }
// The result is held to 0-2 because it indexes grabButtonMasks. The cast to u16 comes first, so a
// slot of -1 reads as 65535 and ends up as 2, not as a negative index.
u32 PlayerNumber(const CCharacter& c) { return std::min<u32>(static_cast<u16>(c.m_playerSlot), 2); }
u32 LifeQuarter(const CCharacter& c) { return static_cast<u32>(static_cast<f32>(c.m_stats.maxLife) * 0.25f); }

// 65535 stands for no running action and matches none of the ids the links compare with.
u16 CurrentId(const CCharacter& c) {
  const ActionRecord* r = c.m_action.CurrentAction();
  return r ? r->id : 65535;
}

// The result is 1 whatever StartAction returns: the link has taken the frame and the later links
// must not run.
u32 Start(CCharacter& c, ActionContext& ctx, MotionChannel* channels, u16 id, f32 step) {
  static_cast<void>(StartAction(c, ctx, channels[0], id, step));
  return 1;
}

// The threshold is a percentage of the maximum life, and the life must be strictly below it. With
// a maximum of 1000 and a threshold of 30, life 299 gives 29900 < 30000 and passes, while 300
// fails. The products are formed in 64 bits so large life values cannot overflow.
bool TargetGrabbable(const CCharacter& target, u32 threshold) {
  if (target.m_stateA & kCharaStateAGuardRestore) return true;
  const u16 running = target.m_hits.runningActionId;
  const bool weak = i64{target.m_stats.life} * 100 < i64{target.m_stats.maxLife} * threshold;
  if (running == 1012) return weak;
  if (running != 1010 && running != 1011) return false;
  const CCharaModelSet* set = target.GetModel();
  // Actions 1010 and 1011 also need a model whose first channel has reached frame 0.2; without a
  // model the target cannot be grabbed. Action 1012 has no such wait.
  return weak && set && set->channels[0].frame >= 0.20000002f;
}

// The stun's tail of the grab link.
u32 GrabTail(CCharacter& c, f32 step) {
  // Runs on every path of TryGrab that does not take the frame, so the stun timer goes on counting
  // while no grab happens. The result is 0 in all cases, which lets the next link try.
  if ((c.m_stateA & kCharaStateANoLockOnMark) && (c.m_stateC & kCharaStateCNoLockOnMark)) c.m_stateA &= ~kCharaStateANoLockOnMark;
  f32& stun = c.m_execution.stunTimer;
  if (stun > 0.0f) {
    stun -= step;
    if (stun < 0.0f) c.m_stateA &= ~kCharaStateANoLockOnMark;
  }
  return 0;
}

// Nothing starts here: id 220 is left as a request, which the action chain serves ahead of its
// other links. The hold-timer bit sends later TryGrab calls into their first branch, so a second
// grab cannot begin while it is set.
void StartGrab(CCharacter& c) {
  c.m_stateA |= kCharaStateAHoldTimer;
  c.m_requestedActionId = 220;
  c.m_stateB |= kCharaStateBRequest | kCharaStateBLockOnShot;
}

// Without ability 14 the interval is 12. With it, level 0 also gives 1200 / 100 = 12, and level 40
// gives 1200 / 60 = 20.
f32 Gauge2Interval(const CCharacter& c) {
  const SAbilitySet& a = c.m_hits.abilities;
  if (!a.Has(14)) return 12.0f;
  const u32 level = a.Level(14);
  // A level of 100 or more would divide by nothing: the interval stays.
  return level < 100 ? 1200.0f / static_cast<f32>(100 - level) : 12.0f;
}

}  // namespace

// The unsigned index runs from 7 down to 0, because the test reads k before lowering it. The first
// match is therefore the highest slot: grab codes in slots 0 and 5 give 1 << 5. A result of 0
// means no grab button, and TryGrab's button test can then never pass.
u32 GrabButtonMask(const u32 (&codes)[8]) {
  for (u32 k = 8; k-- > 0;)
    if (codes[k] == kButtonCodeGrab) return 1u << k;
  return 0;
}

// Nonzero means blocked and 0 means free. The direction must have unit length, or the sweep would
// not cover exactly kGrabReach.
u32 CheckGrabSpace(const CCharacter& c, const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& direction) {
  (void)c;  // the wall query takes no characters
  const SStageSweepGrids& grids = GetStageSweepGrids();
  if (!grids.walls && !grids.stage) return 0;  // no stage: nothing blocks
  const S_FLOAT_VECTOR4 end{from.x + direction.x * kGrabReach, from.y + direction.y * kGrabReach,
                            from.z + direction.z * kGrabReach, from.w};
  S_FLOAT_VECTOR4 hit, normal;
  // The query takes the end point before the start point. Only the masked result matters here; the
  // hit point and normal are dropped.
  return QueryStageWalls(&hit, &normal, end, from, kGrabSweepRadius) & kGrabBlockedBits;
}

// Returns 1 when the link has taken the frame and 0 when the next link may try. The room check
// comes in as a function, so a caller can replace the wall sweep, as the tests do.
u32 TryGrab(CCharacter& c, ActionContext& ctx, const SWorldFrameContext& frame, f32 step,
            GrabSpaceFn space) {
  // A grab is already under way. Its bit is dropped once the attack state has ended, and the
  // button is not looked at in this call.
  if (c.m_stateA & kCharaStateAHoldTimer) {
    if (!(c.m_stateC & kCharaStateCAttackState)) c.m_stateA &= ~kCharaStateAHoldTimer;
    return GrabTail(c, step);
  }
  if (!(c.m_kindFlags & kCharaKindControlled) || (c.m_stats.flags & kCharaStatsLevelled)) return GrabTail(c, step);
  const u32 mask = frame.grabButtonMasks[PlayerNumber(c)];
  const CCharacter* target = c.m_movement.frontTarget;
  if (!target || !(Pressed(c) & mask) || (ctx.battleFlags & kChoiceMaskStopOthers)) return GrabTail(c, step);
  // The base threshold is 30 percent of the target's life; the grabber's ability level adds
  // percentage points to it.
  if (!TargetGrabbable(*target, 30 + GrabAbilityLevel(c))) return GrabTail(c, step);
  S_FLOAT_VECTOR4 d{target->m_groundPosition.x - c.m_groundPosition.x,
                    target->m_groundPosition.y - c.m_groundPosition.y,
                    target->m_groundPosition.z - c.m_groundPosition.z, target->m_groundPosition.w};
  const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Two characters on nearly the same spot give no usable direction, and dividing by the length
  // would blow up. The grabber's facing takes its place.
  if (length > 1.1920929e-5f) {
    d.x /= length;
    d.y /= length;
    d.z /= length;
  } else {
    d = c.m_facing;
  }
  // With room from where the grabber stands, the grab needs no warp.
  if (!space(c, c.m_position, d)) {
    StartGrab(c);
    return 1;
  }
  // Otherwise two stand points on the line before the target are tried, the farther one first. For
  // a target at z = 100 and a direction of +z they lie at z = -20 and z = 40. The first free one
  // becomes the warp target.
  for (f32 back : {120.0f, 60.0f}) {
    const S_FLOAT_VECTOR4 stand{target->m_position.x - back * d.x, target->m_position.y - back * d.y,
                               target->m_position.z - back * d.z, target->m_position.w};
    if (space(c, stand, d)) continue;
    StartGrab(c);
    SetWarpTarget(c, stand, d, 1, true);
    return 1;
  }
  return 1;  // no room to grab: the frame is taken all the same
}

// A queued next action hides the running one: once something else is queued, a running special
// action no longer counts. Id 160 counts even without the record's special bit.
bool IsSpecialActionInContext(const CCharacter& c) {
  if (c.m_stats.flags & kCharaStatsSpecial) return true;
  const ActionRecord* r = c.m_action.nextAction ? c.m_action.nextAction : c.m_action.CurrentAction();
  return r && (r->id == 160 || HasFlag(r->flags2, kActionRecord2Special));
}

// Three kinds of character take separate paths: the special kind, which only counts its timer down
// and then starts action 80, the non-player, which needs just the button and a fitting state, and
// the player, with gauge, charge and mount. The gauge is only tested here;
// UpdateSpecialGaugeOnStart takes the points when the started record has the special bit.
u32 TrySpecialAction(CCharacter& c, ActionContext& ctx, MotionChannel* channels, f32 step, u64 globalFlags) {
  SCharaExecution& e = c.m_execution;
  const u16 current = CurrentId(c);
  if (c.m_kindFlags & kCharaKindSpecial) {
    if (!(c.m_stats.flags & kCharaStatsSpecial)) return 0;
    if (e.specialTimer > 0.0f) {
      e.specialTimer -= step;
      return 0;
    }
    if ((c.m_stateC & kCharaStateCAirborne) || current == 80) return 0;
    return Start(c, ctx, channels, 80, step);
  }
  const ActionRecord* record = c.m_action.CurrentAction();
  if ((c.m_stats.flags & kCharaStatsDuel) && !(record && HasFlag(record->flags2, kActionRecord2Special)))
    c.m_stats.flags &= ~kCharaStatsDuel;
  if (!IsPlayer(c)) {
    if ((Pressed(c) & kSpecialButton) && IsNearGroundForSpecial(c) && !IsSpecialActionInContext(c) &&
        !(c.m_kindFlags & kCharaKindNoGroundStep))
      return Start(c, ctx, channels, 240, step);
    return 0;
  }
  e.specialStepWord = 0;
  u32& flags = ctx.battleFlags;
  const bool inContext = IsSpecialActionInContext(c);
  const bool playerOne = PlayerNumber(c) == 1;
  if (c.m_kindFlags & kCharaKindControlled) {
    // The frozen bit has to be cleared before the event below is handled, since that may set it
    // again in the same call.
    if (!inContext) flags &= ~kFrameContextFrozen16;
    const bool specialId = current >= 160 && current <= 162;
    // The event waits while action 160-162 runs and is consumed on the first call with another id.
    // It freezes the frame context only if the character is still in a special action.
    if ((flags & kFrameContextEventB) && !specialId) {
      flags &= ~kFrameContextEventB;
      if (inContext) flags |= kFrameContextFrozen16;
    }
    if (flags & (kFrameContextDuelLockView0 | kFrameContextDuelLockView1)) {
      // Each player releases only the lock of its own view. This is the lock set below when action
      // 240 or 260 starts.
      const u32 bit = playerOne ? kFrameContextDuelLockView1 : kFrameContextDuelLockView0;
      if (specialId) {
        flags &= ~bit;
        if (globalFlags & eBF_ONE_PLAYER) flags |= kFrameContextEventB;
      } else if (!inContext) {
        flags &= ~bit;
      }
    }
  }
  if (c.m_stats.flags & kCharaStatsSpecial) {
    const CCharacter* mount = c.m_shot.mount;
    if (mount && (mount->m_stateC & kCharaStateCAirborne)) {
      // While the mount is in the air the timer is cut to at most 0.5 and does not run down, so
      // the mounted shot cannot be requested before it lands.
      e.specialTimer = std::min(e.specialTimer, 0.5f);
      return 0;
    }
    e.specialTimer -= step;
    if (e.specialTimer < 0.0f) c.m_stateB |= kCharaStateBMountShot;
    return 0;
  }
  const bool chargeAllowed = c.m_stats.gauge1.value < kFullGauge && !(globalFlags & kGlobalNoSpecialCharge);
  bool charging = false;
  if (c.m_stats.flags & kCharaStatsAltReactions) {
    // With this flag the charge runs only in action 210 and only while the button is held.
    // Otherwise the running record's own flag decides and no button is needed.
    charging = current == 210 && chargeAllowed && (Held(c) & kSpecialButton);
  } else if (record && HasFlag(record->flags2, kActionRecord2GaugeCharges) && chargeAllowed) {
    if (!(c.m_stateA & kCharaStateACharging)) {
      const CCharaModelSet* set = c.GetModel();
      // The charge begins once the motion has passed frame 0.5. The charging bit is set from then
      // on, so later calls skip this wait.
      if (!set || !(set->channels[0].frame > 0.5f)) return 0;
    }
    charging = true;
  }
  if (charging) {
    c.m_stateA |= kCharaStateACharging;
    // The charge is 90 points a second, cut to what is missing. A step of 1/60 adds 1.5, but from
    // 999.9 only 0.1 is added.
    const f32 add = std::min(step * 90.0f, kFullGauge - c.m_stats.gauge1.value);
    AddGaugeValue(&c.m_stats, add);
    if (c.m_stats.gauge1.value >= kFullGauge) c.m_stateB |= kCharaStateBPlayerCue;
    return 0;
  }
  c.m_stateA &= ~kCharaStateACharging;
  const bool ready = c.m_stats.gauge1.value >= kFullGauge || (c.m_stats.flags & kCharaStatsSpecialFree);
  bool possible = IsNearGroundForSpecial(c) && ready;
  // The ready state is published before the global bans below are applied, so those bans stop the
  // start but not this bit. A mount receives the same bit.
  c.m_stateA = ready ? (c.m_stateA | kCharaStateANoTransition) : (c.m_stateA & ~kCharaStateANoTransition);
  if ((c.m_stateA & kCharaStateAMounted) && c.m_shot.mount) {
    u64& m = c.m_shot.mount->m_stateA;
    m = ready ? (m | kCharaStateANoTransition) : (m & ~kCharaStateANoTransition);
  }
  if (globalFlags & kGlobalNoSpecial) possible = false;
  if ((globalFlags & kGlobalSpecialInGauge2Only) && !(c.m_stats.flags & kCharaStatsLevelled)) possible = false;
  if ((flags & kFrameContextNoSecondDuelCamera) || !possible || !(Pressed(c) & kSpecialButton)) return 0;
  if (!(c.m_stateA & kCharaStateAMounted)) {
    u16 id = 0;
    if (c.m_stats.flags & kCharaStatsLevelled) {
      if (c.m_stats.flags & kCharaStatsHoldBattleTimer) return 0;
      id = 163;
      e.statTimer1636 = 0.5f;
      c.m_stats.flags |= kCharaStatsHoldBattleTimer | kCharaStatsGauge2Run;
      c.m_stateB |= kCharaStateBViewRequest63;
    } else if (!c.m_movement.specialPartner && !(flags & kFrameContextDuelTwoPlayers)) {
      // Negative life is raised to 0 first, as the cast to unsigned would turn it into a huge
      // value and pick the strong action. With a maximum of 1000, life 250 gives 240 and life 249
      // gives 260.
      const bool strong = static_cast<u32>(std::max(c.m_stats.life, 0)) >= LifeQuarter(c);
      id = strong ? 240 : 260;
      flags |= playerOne ? kFrameContextDuelLockView1 : kFrameContextDuelLockView0;
      c.m_hits.hitDisplayFlags |= strong ? kHitDisplaySpecial240 : kHitDisplaySpecial260;
    } else {
      id = 280;
      c.m_stateB |= kCharaStateBViewRequest44;
    }
    Start(c, ctx, channels, id, step);
    c.m_hits.hitFeedbackKind = 1;
    return 1;
  }
  const CCharacter* mount = c.m_shot.mount;
  // A large mount gets the dismount without action 164 or 165. The frame is taken in both cases.
  if (mount && !(mount->m_kindFlags & kCharaKindLarge)) {
    const bool weak = static_cast<u32>(std::max(c.m_stats.life, 0)) < LifeQuarter(c);
    Start(c, ctx, channels, weak ? 165 : 164, step);
  }
  c.m_stateB |= kCharaStateBDismount;
  c.m_hits.hitFeedbackKind = 1;
  return 1;
}

bool CanUseGauge2(const CCharacter& c) {
  const SCharaHits& h = c.m_hits;
  if (!IsPlayer(c) || !(c.m_stateC & kCharaStateCNearGroundTest) || (h.conditionFlags & kConditionFrozen)) return false;
  // Written as a negated "less than", so a height that is not a number is refused as well.
  if (!(c.m_position.y - (c.m_groundOffset + c.m_groundPosition.y) < 150.0f)) return false;
  const bool mode = (c.m_stats.flags & kCharaStatsLevelled) != 0;
  const SCharaGauge& g2 = c.m_stats.gauge2;
  // Outside the levelled mode a full gauge, the cost-free flag or one whole stock is enough. In
  // that mode the level gauge must hold a stock and the counter must still be below the stock
  // limit.
  if (g2.value != g2.max && !(c.m_stats.flags & kCharaStatsCostFree) && g2.value / kStock < 1.0f && !mode)
    return false;
  if (mode && !(c.m_stats.levelGauge >= kStock && h.gauge2Counter < h.gauge2Stocks)) return false;
  if ((c.m_stateC & (kCharaStateCAirborne | kCharaStateCNoGauge2)) || (c.m_stateB & kCharaStateBEventHidden) ||
      h.gauge2Stocks < 1)
    return false;
  return !(c.m_stats.flags & kCharaStatsNoGauge2);
}

// The level-up flag can force the start without the button and without CanUseGauge2. If the battle
// timer is held, the flag is dropped instead and nothing starts.
u32 TryGauge2Action(CCharacter& c, ActionContext& ctx, MotionChannel* channels, f32 step) {
  SCharaHits& h = c.m_hits;
  const SCharaGauge& g2 = c.m_stats.gauge2;
  u64& stats = c.m_stats.flags;
  u32& flags = ctx.battleFlags;
  if (!(CanUseGauge2(c) && !(flags & kFrameContextNoGauge2Start) && (Pressed(c) & kGauge2Button))) {
    if (!(stats & kCharaStatsLevelUp)) return 0;
    if (stats & kCharaStatsHoldBattleTimer) {
      stats &= ~kCharaStatsLevelUp;
      return 0;
    }
  }
  stats &= ~kCharaStatsLevelUp;
  const bool first = h.gauge2Counter < 1;
  if (first) {
    c.m_execution.statTimer1636 = Gauge2Interval(c);
    // The first use spends all whole stocks at once, up to the limit. With 400 points and a limit
    // of 2 the counter becomes 2 and the gauge 0. Later uses raise the counter by one and take
    // nothing from this gauge.
    const u32 stocks = std::min(static_cast<u32>(std::max(g2.value, 0.0f) / kStock), h.gauge2Stocks);
    h.gauge2Counter = stocks;
    AddSecondGaugeValue(&c.m_stats, -static_cast<f32>(stocks) * kStock);
    c.m_execution.gauge2Used = stocks;
  } else {
    ++h.gauge2Counter;
  }
  c.m_stats.levelGauge = std::clamp(c.m_stats.levelGauge - kStock, 0.0f, kStock);
  flags |= kFrameContextGauge2Runs;
  const bool last = h.gauge2Counter == h.gauge2Stocks;
  // The last stock wins over the first: 400 points with a limit of 2 start 190 directly. With 200
  // points the counter is 1 of 2 and 185 starts. With a higher limit, the uses in between start
  // 187.
  const u16 id = last ? 190 : first ? 185 : 187;
  if (last || first) stats |= kCharaStatsLevelUpCue;
  Start(c, ctx, channels, id, step);
  stats |= kCharaStatsLevelled | kCharaStatsGauge2Run;
  // g2 is a reference, so this test and the one for a full gauge see the value left after the
  // payment.
  if (static_cast<u32>(std::max(g2.value, 0.0f) / kStock) >= h.gauge2Stocks) c.m_stateB |= kCharaStateBViewRequest46;
  flags |= PlayerNumber(c) == 1 ? kFrameContextGauge2Player1 : kFrameContextGauge2Player0;
  if (g2.value != g2.max) {
    c.m_stateB |= kCharaStateBViewSound;
  } else {
    stats |= kCharaStatsLevelAura;
    c.m_stateB &= ~kCharaStateBViewSound;
  }
  return 1;
}
