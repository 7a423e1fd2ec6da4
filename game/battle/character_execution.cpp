// The action execution step: timers and gauges of the running action,
// locomotion, the motion phase, and either the turn and move of an action
// that goes on or the start of the action the choice picked.
#include "game/battle/character_execution.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_riding.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/model/chara_model_set.h"

namespace {

inline bool ExecIsPlayer(const CCharacter& c) { return (c.m_kindFlags & kCharaKindPlayer) != 0; }

// Slack for frame compares, so that rounding cannot make a time that sits right on a boundary miss
// it.
constexpr f32 kExecNearZero = 0.0011920929f;
constexpr u16 kExecStruggleAction = 1012;

// The record the sub-steps look at: the one starting, else the running one.
const ActionRecord* ExecRecord(const CCharacter& c, const SActionExecContext& ctx) {
  // Null when nothing starts and nothing runs, so callers must check before they read it.
  return c.m_action.nextAction ? c.m_action.nextAction : ctx.currentAction;
}

}  // namespace

// Puts the channel back to its defaults but carries endFrame and stepSeconds over. Both are saved
// first because assigning a fresh channel overwrites them.
void ClearMotionChannel(MotionChannel& channel) {
  const f32 endFrame = channel.endFrame;
  const f32 step = channel.stepSeconds;
  channel = MotionChannel{};
  channel.pullJoint = 65535;
  channel.lodIndex = 0;
  channel.endFrame = endFrame;
  channel.stepSeconds = step;
}

// Returns 1 when the motion changed and 0 when the channel already holds this entry's motion, in
// which case its running frame is left alone. The test compares addresses and the channel keeps
// the pointer, so the entry must outlive its use here.
u32 SetMotionChannel(MotionChannel& channel, const MotionEntry& entry) {
  if (channel.motion == &entry.motion) return 0;
  ClearMotionChannel(channel);
  channel.motion = &entry.motion;
  channel.motionIn = &entry.motion;
  channel.endFrame = entry.length;
  return 1;
}

void BeginActionExecution(CCharacter& c, const ActionRecord* phaseSource) {
  c.m_stateB &= ~(kCharaStateBForcedEnd | kCharaStateBFrameFrozen);
  c.m_shot.attackTag = 65535;
  if (const CCharaModelSet* set = c.GetModel()) {
    // The bit stays while channel 1 has either pointer set, and it is not touched without a model
    // set.
    if (!set->channels[1].motion && !set->channels[1].motionIn) c.m_stateA &= ~u64{1};
  }
  // Written in both directions: a null phase source, or one without the flag, ends the attack
  // state.
  SetFlag(&c.m_stateA, kCharaStateAAttackState, phaseSource && HasFlag(phaseSource->flags2, kActionRecord2AttackState));
}

void UpdateGuardPoints(CCharacter& c, const SActionExecContext& ctx) {
  if (HasFlag(c.m_stateA, kCharaStateADefeated) || HasFlag(c.m_stateA, kCharaStateAGuardRestore)) return;
  SCharaHits& h = c.m_hits;
  // Counts down only from zero or above, so a finished timer rests just below zero and a negative
  // value means it has run out. The combo, mount and guard restore timers below work the same way.
  if (h.guardRecoverTimer >= 0.0f) h.guardRecoverTimer -= ctx.dt;
  const ActionRecord* r = ExecRecord(c, ctx);
  if (!r) return;
  // Raised again in each step of these two modes, the timer cannot run out, which holds recovery
  // off while they last.
  if (r->motionMode == 7 || r->motionMode == 8) h.guardRecoverTimer = std::max(h.guardRecoverTimer, 0.01f);
  if (h.guardRecoverTimer >= 0.0f) return;
  // The flag refills the whole gap in one step. Otherwise the gain is cut to whole points: a rate
  // of 100 at a step of 1/60 s is 1.67, which adds 1.
  const i32 amount = HasFlag(r->flags2, kActionRecord2TurnByRootX) ? h.guardPointsMax - h.guardPoints
                                            : static_cast<i32>(static_cast<f32>(c.m_execution.guardRegenRate) * ctx.dt);
  const i32 sum = h.guardPoints + static_cast<i16>(amount);
  h.guardPoints = static_cast<i16>(std::min<i32>(sum, h.guardPointsMax));
  // A broken guard stays broken through a partial refill; the mark goes only when the points are
  // back at their maximum.
  if (HasFlag(c.m_stats.flags, kCharaStatsGuardBroken) && h.guardPoints == h.guardPointsMax)
    c.m_stats.flags &= ~kCharaStatsGuardBroken;
}

// Picking the struggle action loads 20 presses, and picking another one clears the count. While
// the action runs, new presses among the low 12 buttons take the count down, and reaching zero
// ends the motion early. The pending guard restore is handled here too, whichever action runs.
void UpdateStruggle(CCharacter& c, const SActionExecContext& ctx) {
  SCharaExecution& e = c.m_execution;
  if (const ActionRecord* next = c.m_action.nextAction) {
    e.struggleCount = next->id == kExecStruggleAction ? 20 : 0;
  } else if (ctx.currentAction && ctx.currentAction->id == kExecStruggleAction &&
             static_cast<i16>(e.struggleCount) > 0) {
    // Several buttons pressed in one frame count as several presses.
    const u32 pressed = (c.m_input.pressedA | c.m_input.pressedB) & 0xFFFu;
    // Read as signed because one frame can carry the count past zero: 1 left and 3 buttons pressed
    // gives -2, which is stored as 65534 and read back as -2, so the test above then fails. A
    // button present in both pressed words counts once.
    const i32 left = static_cast<i16>(e.struggleCount) - std::popcount(pressed);
    e.struggleCount = static_cast<u16>(left);
    CCharaModelSet* set = c.GetModel();
    if (left <= 0 && set) {
      // Puts the motion at its end and raises the completion count, which ExecuteActions compares
      // with motionLoopStart to see that a motion ran out.
      set->channels[0].completionCount += 10;
      set->channels[0].frame = set->channels[0].endFrame;
    }
  }
  // The pending guard restore.
  if (!HasFlag(c.m_stateA, kCharaStateADefeated) && HasFlag(c.m_stateA, kCharaStateAGuardRestore) &&
      c.m_shot.guardRestoreTimer >= 0.0f) {
    c.m_shot.guardRestoreTimer -= ctx.dt;
    // The points arrive once, in the step that takes the timer below zero. Until then the flag
    // keeps UpdateGuardPoints from adding its own.
    if (c.m_shot.guardRestoreTimer < 0.0f) {
      c.m_stateA &= ~kCharaStateAGuardRestore;
      c.m_hits.guardPoints =
          static_cast<i16>(std::min<i32>(c.m_hits.guardPoints + c.m_shot.guardRestoreAmount, c.m_hits.guardPointsMax));
    }
  }
}

void UpdateComboTimers(CCharacter& c, const SActionExecContext& ctx) {
  const ActionRecord* r = ExecRecord(c, ctx);
  if (!r) return;
  SCharaHits& h = c.m_hits;
  SCharaExecution& e = c.m_execution;
  for (u32 k = 0; k < 2; ++k) {
    // The timer is tested before it is counted down, so a count outlives its timer by one step. A
    // defeated character or an airborne record keeps the count whatever the timer says.
    if (!HasFlag(c.m_stateA, kCharaStateADefeated) && !HasFlag(r->flags2, kActionRecord2Airborne) &&
        (h.comboTimers[k] < 0.0f || HasFlag(r->flags2, kActionRecord2EndsCombo))) {
      e.comboCounts[k] = 0;
      // A record that ends the combo clears the counts, but the latch waits until the first timer
      // has run out.
      if (k == 0 && h.comboTimers[0] < 0.0f) e.comboLatch = 0;
    }
    if (h.comboTimers[k] >= 0.0f) h.comboTimers[k] -= ctx.dt;
    // A mount's recovery runs inside this pass: twice a step.
    if (c.m_kindFlags & kCharaKindSpecial) {
      if (h.mountRecoverTimer >= 0.0f) {
        h.mountRecoverTimer -= ctx.dt;
      } else {
        // Adding the full maxLife and clamping fills any life from zero up to the top in one go.
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        c.m_stats.life = std::clamp(c.m_stats.life + c.m_stats.maxLife, 0, std::max(c.m_stats.maxLife, 0));
        c.m_stats.shownLife = c.m_stats.life;
      }
    }
  }
}

void UpdateMiscTimers(CCharacter& c, const SActionExecContext& ctx) {
  SCharaHits& h = c.m_hits;
  const f32 dt = ctx.dt;
  if (dt > 0.0f && h.hitStopTimer > 0.0f) {
    // While action 0 runs, only the part above the bound is counted out. At a step of 1/60 s the
    // bound is about 4.92, so a timer of 5 runs for a few steps before it is cut, and a timer of 1
    // is cut at once. Any other running action lets the timer count down to its end.
    if (h.hitStopTimer > 5.0f - 5.0f * dt || h.runningActionId != 0) {
      h.hitStopTimer -= dt;
    } else {
      h.hitStopTimer = 0.0f;
    }
  }
  // The shown life follows the real one down by at most 8 a step.
  if (c.m_stats.life < c.m_stats.shownLife) c.m_stats.shownLife = std::max(c.m_stats.life, c.m_stats.shownLife - 8);
  // Counts steps, not seconds, and stops at zero.
  if (c.m_execution.stepCountdown) --c.m_execution.stepCountdown;
}

void UpdateDefeatFade(CCharacter& c, const SActionExecContext& ctx) {
  if (HasFlag(c.m_stateA, kCharaStateAGone)) return;
  SCharaHits& h = c.m_hits;
  h.defeatTime += ctx.dt;
  // These characters count defeatFade down and end up gone. The others count it up from the moment
  // of defeat, and for them it is an elapsed time.
  const bool fades =
      !ExecIsPlayer(c) && !HasFlag(c.m_stateA, kCharaStateAMoveWhileHeld) && !HasFlag(c.m_stats.flags, kCharaStatsHeld);
  // The first call only sets up the fade and returns; the gate flag sends later calls past this
  // block.
  if (!HasFlag(c.m_stateA, kCharaStateAMovementGate)) {
    if (HasFlag(c.m_stateC, kCharaStateCNoLockOnMark)) h.defeatFade = fades ? 0.625f : 0.0f;
    c.m_stateA |= kCharaStateAMovementGate;
    return;
  }
  // The freeze stops the fade but not defeatTime, which has already advanced above.
  if (ctx.battleFlags & kFrameContextsGauge2Frozen) return;
  if (fades) {
    if (h.defeatFade <= 0.0f) {
      c.m_stateA |= kCharaStateAGone;  // faded out
      return;
    }
    h.defeatFade = std::max(h.defeatFade - ctx.dt, 0.0f);
    // From a start of 0.625 this is reached after half a second. The marked bit makes the set-up
    // below happen once.
    if (h.defeatFade <= 0.125f && !(h.defeatFlags & kDefeatFadeMarked)) {
      c.m_execution.fadeRate = 8.0f;
      h.defeatFlags |= kDefeatFadeMarked;
      c.m_stateB |= kCharaStateBVanishing;  // the body starts to vanish
    }
  } else {
    h.defeatFade += ctx.dt;
    if (h.defeatFade > 3.0f && HasFlag(c.m_stats.flags, kCharaStatsFadeMarks)) c.m_stats.flags |= kCharaStatsFaded;
  }
}

void UpdateCounterWindow(CCharacter& c, const SActionExecContext& ctx) {
  SCharaHits& h = c.m_hits;
  if (ExecIsPlayer(c)) {
    h.guardHeldTime += ctx.dt;
    if (const ActionRecord* next = c.m_action.nextAction) {
      const u16 id = next->id;
      // m_stateC is replaced by the new record's flags later, in ExecStartAction. Here it still
      // describes the action being left, so action 10 restarts the time only when the character
      // was not guarding already.
      if (id == 40 || id == 42 || id == 44 || id == 46 || (id == 10 && !HasFlag(c.m_stateC, kCharaStateCGuarding))) {
        h.guardHeldTime = 0.0f;
      }
    }
  } else {
    h.guardHeldTime = -1.0f;
  }
  if (h.counterWindow > 0.0f) {
    h.counterWindow -= ctx.dt;
  } else if (HasFlag(c.m_stateC, kCharaStateCGuardStock) && ((c.m_input.pressedA | c.m_input.pressedB) & 4u)) {
    const bool allowed = ExecIsPlayer(c) || ctx.slowLevel >= 1;
    // One stock is 200 points: 199 gives none, 200 gives one. Either flag stands in for the stock,
    // and nothing is taken from the gauge here.
    const bool stock = static_cast<i32>(c.m_stats.gauge2.value / 200.0f) >= 1 || HasFlag(c.m_stats.flags, kCharaStatsCostFree) ||
                       HasFlag(c.m_stats.flags, kCharaStatsLevelled);
    if (allowed && stock) {
      // The speed stat stretches a base of 20 frames: speed 30 gives 75 percent, 15 frames or 0.25
      // s; speed 80 gives 100 percent, 20 frames or 0.33 s.
      const f32 percent = (static_cast<f32>(c.m_execution.speedStat) - 30.0f) * 0.5f + 75.0f;
      h.counterWindow = percent / 100.0f * 20.0f * 0.016666668f;
    }
  }
  c.m_execution.timeSinceHitLanded += ctx.dt;
}

namespace {

void UpdateChargeSlot(CCharacter& c, const SActionExecContext& ctx, u32 k, const ActionRecord& r,
                      const ActionTransition* tr) {
  SCharaExecution& e = c.m_execution;
  CCharaAction& a = c.m_action;
  const u32 held = (c.m_input.heldA | c.m_input.heldB) & a.chargeButtons[k];
  if (held && e.chargeTime[k] > 0.0f) {
    e.chargeTime[k] = std::min(e.chargeTime[k] + ctx.dt, 180.0f);
    // chargeTime measures the hold itself, while the amount grows only once the delay is over:
    // with 30 delay frames it starts after 0.5 s. Both stop at 180.
    if (e.chargeTime[k] >= ctx.chargeDelayFrames / 60.0f) a.chargeAmount[k] = std::min(a.chargeAmount[k] + ctx.dt, 180.0f);
    return;
  }
  const u32 trButtons = tr ? (tr->buttonMask & 0xFFFFu) : 0u;  // the transition's first button word
  if (held && tr && (trButtons & a.chargeButtons[k]) && e.chargeTime[k] <= 0.0f && HasFlag(r.flags2, kActionRecord2ChargeStart)) {
    e.chargeTime[k] += ctx.dt;  // the charge starts
    return;
  }
  // Reached when the button is let go or no charge could start. The hold time is lost either way,
  // but a record that keeps the charge saves the amount gathered so far.
  e.chargeTime[k] = 0.0f;
  if (!HasFlag(r.flags2, kActionRecord2KeepsCharge)) a.chargeAmount[k] = 0.0f;
}

}  // namespace

void UpdateCharge(CCharacter& c, const SActionExecContext& ctx) {
  if (!ExecIsPlayer(c)) return;
  CCharaAction& a = c.m_action;
  const ActionRecord* r = a.nextAction;
  // A transition counts only together with a picked action. UpdateChargeSlot needs one to begin a
  // charge, so a charge can begin only in a step that starts an action.
  const ActionTransition* tr = a.nextAction ? a.nextTransition : nullptr;
  if (!r) r = ctx.currentAction;
  if (!r) return;
  SCharaExecution& e = c.m_execution;
  if (HasFlag(r->flags2, kActionRecord2RestoresCharge)) {
    a.chargeAmount[0] = e.chargeAmountSaved[0];
    a.chargeAmount[1] = e.chargeAmountSaved[1];
  } else if (HasFlag(r->flags2, kActionRecord2Charges) && (c.m_input.heldA | c.m_input.heldB) != 0) {
    UpdateChargeSlot(c, ctx, 0, *r, tr);
    UpdateChargeSlot(c, ctx, 1, *r, tr);
  } else if (!HasFlag(r->flags2, kActionRecord2KeepsCharge)) {
    a.chargeAmount[0] = a.chargeAmount[1] = 0.0f;
    e.chargeTime[0] = e.chargeTime[1] = 0.0f;
  }
}

// Picks the last of the four phases whose time has been reached. Their times must rise, because
// the first one not reached ends the search: with times 0, 10, 20 and 30, frame 20 gives phase 2.
// Before the first time the record's own start values hold.
void UpdateMotionPhase(CCharacter& c, const ActionRecord* phaseSource) {
  if (!phaseSource) return;
  SCharaExecution& e = c.m_execution;
  const f32 t = c.m_shot.motionFrame + kExecNearZero;
  e.phaseIndex = e.phaseValueA = phaseSource->phaseValueA0;
  e.phaseValueB = phaseSource->phaseValueB0;
  for (u16 i = 0; i < 4; ++i) {
    const ActionPhase& p = phaseSource->phases[i];
    if (!(t > p.time)) break;
    e.phaseIndex = i;
    e.phaseValueA = p.valueA;
    e.phaseValueB = p.valueB;
  }
}

namespace {

// (dx, dz) turned by the step's turn.
void ExecRotateOffset(const SCharaLocomotion& m, f32* x, f32* z, f32 cx, f32 cz) {
  // Both offsets are taken before either coordinate is written, because each result needs both.
  // With sine 1 and cosine 0 the offset (0, 1) becomes (1, 0).
  const f32 dx = *x - cx;
  const f32 dz = *z - cz;
  *x = dz * m.turnSin + dx * m.turnCos + cx;
  *z = dz * m.turnCos - dx * m.turnSin + cz;
}

void ExecRequest(CCharacter& c, u16 id) {
  c.m_stateB |= kCharaStateBRequest;
  c.m_requestedActionId = id;
}

}  // namespace

void ApplyTurnAndMove(CCharacter& c) {
  SCharaLocomotion& m = c.m_locomotion;
  constexpr u64 kLive = kCharaStateAVisible | kCharaStateAActive;
  // The distance is dropped rather than kept, so that it does not come out as a jump once the
  // character is live again.
  if ((c.m_stateA & kLive) != kLive) {
    m.moveDistance = 0.0f;
    return;
  }
  const ActionRecord* slot = c.m_action.CurrentAction();
  if (m.turnSin == 0.0f) {
    if (slot && slot->motionMode == 37 && slot->id == 301) ExecRequest(c, 0);  // the turn on the spot ends
  } else {
    // Taking the target itself ends the turn exactly, without the rounding of many small
    // rotations. A facing with a vertical part is rotated instead.
    if (m.turnReached && c.m_facing.y == 0.0f) {
      c.m_facing = m.turnTarget;
    } else {
      if (slot && (slot->motionMode == 36 || slot->motionMode == 37)) {
        // Turning a mount about a pivot behind it.
        const f32 px = c.m_position.x - 150.0f * c.m_facing.x;
        const f32 pz = c.m_position.z - 150.0f * c.m_facing.z;
        if (slot->id == 0) ExecRequest(c, 301);
        ExecRotateOffset(m, &c.m_groundPosition.x, &c.m_groundPosition.z, px, pz);
      }
      ExecRotateOffset(m, &c.m_facing.x, &c.m_facing.z, 0.0f, 0.0f);
    }
    ExecRotateOffset(m, &c.m_groundPosition.x, &c.m_groundPosition.z, c.m_position.x, c.m_position.z);
  }
  // The turn and the distance are used up here, so another call does not apply them a second time.
  m.turnSin = 0.0f;
  if (m.moveDistance != 0.0f) {
    // The move comes after the turn and so follows the new facing.
    c.m_groundPosition.x += m.moveDistance * c.m_facing.x;
    c.m_groundPosition.y += m.moveDistance * c.m_facing.y;
    c.m_groundPosition.z += m.moveDistance * c.m_facing.z;
    c.m_groundPosition.w += m.moveDistance * c.m_facing.w;
    m.moveDistance = 0.0f;
  }
  // The ground position is a point and the facing a direction, hence w of 1 and 0 whatever the
  // sums above left there.
  c.m_groundPosition.w = 1.0f;
  c.m_facing.w = 0.0f;
}

void ApplyLaunch(CCharacter& c) {
  // The jump and fall flags stay set here, so the launch waits until the override is gone.
  if (c.m_action.nextActionOverride != 0) return;
  if (!HasFlag(c.m_stateB, kCharaStateBJump) && !HasFlag(c.m_stateB, kCharaStateBFallStart)) return;
  SCharaLocomotion& m = c.m_locomotion;
  // Only a jump sets the vertical speed; the start of a fall leaves it as it is.
  if (HasFlag(c.m_stateB, kCharaStateBJump)) m.fallVelocity = c.m_execution.jumpVelocity;
  if (c.m_input.stickActive) {
    orgl::S_FLOAT_VECTOR4 v = c.m_input.stick;
    Vec3NormalizeSafe(&v);
    m.moveVelocity = v;
  } else {
    m.moveVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  // With no stick and no speed there is no sideways launch, yet the flags must go or the launch
  // would be tried again.
  if (!c.m_input.stickActive && !(m.horizontalSpeed > 0.0f)) {
    c.m_stateB &= ~(kCharaStateBJump | kCharaStateBFallStart);
    return;
  }
  // A standing start gets the minimum of 12, while a speed of 10 becomes 14.
  m.horizontalSpeed = std::max(m.horizontalSpeed + 4.0f, 12.0f);
  c.m_stateB &= ~(kCharaStateBJump | kCharaStateBFallStart);
}

void ApplyHoldPlacement(CCharacter& c) {
  const SCharaExecution& e = c.m_execution;
  // Runs at the end of the step, so the hold position overrides whatever the turn and move did. A
  // character with a carrier is left out.
  if (!(e.motionFlags & kMotionFlagHeld) || c.m_carrier) return;
  c.m_groundPosition = e.holdPosition;
  const orgl::S_FLOAT_VECTOR4 ahead{0.0f, 0.0f, 1.0f, 0.0f};
  Vec4RotateY(&c.m_facing, &ahead, e.holdYaw);
}

namespace {

// Distance-scaled root motion of an action that closes on its target.
f32 ExecRootMotionScale(const CCharacter& c, const ActionRecord& next) {
  // motionModeId already belongs to the new action, because ExecStartAction sets it before it asks
  // for the scale.
  if ((c.m_kindFlags & kCharaKindRootMotionOnly) || c.m_movement.motionModeId == 13) return 0.0f;
  f32 scale = c.m_movement.rootMotionScale;
  if (HasFlag(next.flags2, kActionRecord2RootToTarget) && c.m_shot.aimTarget) {
    const orgl::S_FLOAT_VECTOR4& t = c.m_action.targetPosition;
    const f32 dx = t.x - c.m_position.x, dy = t.y - c.m_position.y, dz = t.z - c.m_position.z;
    // 500 units of distance stand for scale 1: 1000 gives 2, anything up to 250 gives 0.5 and
    // anything from 1500 gives 3. The halving for mode 12 comes after these limits and can bring
    // the result to 0.25.
    const f32 r = std::sqrt(dx * dx + dy * dy + dz * dz) / 500.0f;
    scale = r >= 3.0f ? 3.0f : r <= 0.5f ? 0.5f : r;
  }
  if (next.motionMode == 12) scale *= 0.5f;
  return scale;
}

LocomotionInputs ExecLocomotionInputs(const CCharacter& c, const SActionExecContext& ctx, const ActionRecord& r) {
  LocomotionInputs in;
  in.motionMode = r.motionMode;
  in.hasNextAction = c.m_action.nextAction != nullptr;
  in.recordFlags = r.flags;
  in.recordFlags2 = r.flags2;
  in.dt = ctx.dt;
  const CCharaModelSet* set = c.GetModel();
  const f32 frame = set ? set->channels[0].frame : 0.0f;
  // The end frame itself still allows turning.
  in.canTurn = r.turnEndFrame >= frame - kExecNearZero;
  in.turnRate = (HasFlag(c.m_stateC, kCharaStateCQuickTurn) && !ExecIsPlayer(c)) ? orgl::trig::kPi : r.turnRate;
  const ActionRecord* slot = c.m_action.CurrentAction();
  in.currentActionId = slot ? slot->id : 65535;
  in.battleFlags = ctx.battleFlags;
  in.slideDeceleration = ctx.slideDeceleration;
  in.airDecelerationA = ctx.airDecelerationA;
  in.airDecelerationB = ctx.airDecelerationB;
  in.aimConeDegrees = ctx.aimConeDegrees;
  return in;
}

void ExecUpdateLocomotion(CCharacter& c, const SActionExecContext& ctx) {
  if (c.m_action.nextActionOverride != 0) {
    // Locomotion is skipped while an override is pending, but the previous velocity is still
    // brought up to date.
    c.m_locomotion.prevMoveVelocity = c.m_locomotion.moveVelocity;
    return;
  }
  const ActionRecord* r = ExecRecord(c, ctx);
  if (!r) return;
  UpdateLocomotion(c, ExecLocomotionInputs(c, ctx, *r));
}

void ExecContinueAction(CCharacter& c, const SActionExecContext& ctx) {
  c.m_stateB &= ~kCharaStateBTargetRange;
  UpdateMotionPhase(c, ctx.phaseSourceAction);
  ApplyTurnAndMove(c);
  c.m_stateA &= ~kCharaStateAStarted;
  if (orgl::S_FLOAT_VECTOR4* root = c.m_movement.rootMotion) root->y = c.m_poseAdjust.rootHeightRaw;
}

void ExecStartAction(CCharacter& c, SActionExecContext& ctx) {
  CCharaAction& a = c.m_action;
  const ActionRecord* next = a.nextAction;
  assert(next);
  c.m_stateB |= kCharaStateBTargetRange;
  // Must come before m_stateC takes the new flags below.
  SetFlag(&c.m_stats.flags, kCharaStatsFixedRange,
          HasFlag(c.m_stateC, kCharaStateCFixedRange) && !(c.m_kindFlags & kCharaKindSpecial23));
  ActionSlot& slot = a.actionSlots[a.currentActionSlot];
  if (slot.restartFlag) slot.nextRecord = next;
  // Starts from 1 again, so the scale of the last action does not carry over into this one.
  c.m_movement.rootMotionScale = 1.0f;
  UpdateMountLink(c);
  UpdateMotionPhase(c, ctx.phaseSourceAction);
  StartExecutedAction(c, ctx);
  ApplyTurnAndMove(c);

  c.m_stateA |= kCharaStateAStarted;
  // The copies from here on follow the calls above, which run before the new flags, id and mode
  // are in place. Moving them up would change what those calls read.
  c.m_stateC = next->flags2;
  SCharaExecution& e = c.m_execution;
  e.runningActionFlags = next->flags;
  c.m_hits.runningActionId = next->id;
  c.m_movement.motionModeId = next->motionMode;
  c.m_shot.motionModeId = next->motionMode;
  e.runningMotionSubMode = next->motionSubMode;
  e.runningAttackClass = next->attackClass;
  c.m_hits.runningActionCategory = next->category;
  c.m_hits.hitDisplayFlags |= kHitDisplayActionStarted;
  c.m_movement.rootMotionScale = ExecRootMotionScale(c, *next);
  // Only modes 7 and 8 carry the linked object over from one action into the next.
  if (next->motionMode != 7 && next->motionMode != 8) {
    c.m_stateA &= ~kCharaStateATetherMark;
    c.m_shot.modeLinkedObject = nullptr;
  }
  ApplyLaunch(c);
}

}  // namespace

// Runs timers and gauges first, then locomotion, and last continues or starts an action. The order
// matters, because the earlier steps read m_stateC and the running action's id and mode, which
// ExecStartAction replaces at the end. The halt flag costs one step and clears itself, while the
// skip flag holds for as long as it is set.
void ExecuteActions(CCharacter& c, SActionExecContext& ctx) {
  if (HasFlag(c.m_stateB, kCharaStateBHalt)) {
    c.m_stateB &= ~kCharaStateBHalt;
    return;
  }
  if (HasFlag(c.m_stateA, kCharaStateASkipSteps)) return;
  CCharaAction& a = c.m_action;
  CCharaModelSet* set = c.GetModel();

  // The overlay channel runs on its own time.
  if (set && set->channels[2].motion) {
    MotionChannel& overlay = set->channels[2];
    // An overlay that is not playing is held at frame 0. One that reaches its end is cleared and
    // stopped in the same step.
    overlay.frame = overlay.playing ? std::min(overlay.frame + ctx.dt, overlay.endFrame) : 0.0f;
    if (overlay.frame >= overlay.endFrame) {
      ClearMotionChannel(overlay);
      overlay.playing = 0;
    }
  }
  if (a.nextAction && ctx.phaseSourceAction != ctx.phaseSourceCheck) ctx.phaseSourceAction = a.nextAction;
  BeginActionExecution(c, ctx.phaseSourceAction);
  UpdateGuardPoints(c, ctx);
  UpdateStruggle(c, ctx);
  UpdateComboTimers(c, ctx);
  UpdateMiscTimers(c, ctx);
  if (set) {
    // Read after UpdateStruggle, which may have put channel 0 at its end, so that the motion phase
    // picked later sees the new frame.
    const f32 frame = (c.m_stateA & kCharaStateAOverlay) ? set->channels[1].frame : set->channels[0].frame;
    c.m_shot.motionFrame = frame;
    c.m_motionTime = frame;
  }
  if (HasFlag(c.m_stateA, kCharaStateADefeated) || HasFlag(c.m_stats.flags, kCharaStatsHeld)) UpdateDefeatFade(c, ctx);
  UpdateGauge2State(c, ctx);
  UpdateCounterWindow(c, ctx);
  UpdateCharge(c, ctx);
  ExecUpdateLocomotion(c, ctx);

  // A motion that ran out without a new choice starts its action again.
  if (!a.nextAction && set && ctx.currentAction && a.motionLoopStart[0] < set->channels[0].completionCount) {
    // Without tables the choice stays empty and the running action simply goes on.
    a.nextAction = ctx.tables ? FindAction(c, *ctx.tables, ctx.currentAction->id) : nullptr;
  }
  if (!a.nextAction) {
    ExecContinueAction(c, ctx);
  } else {
    ExecStartAction(c, ctx);
  }
  c.m_stateB &= ~kCharaStateBFrameForced;
  ApplyHoldPlacement(c);
}

void StepCharacterExecution(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  const ActionContext tables = MakeActionContext(*context.frame, c->m_ownStep);
  SActionExecContext ctx;
  // Points at a local, so the context must not be kept beyond this call.
  ctx.tables = &tables;
  ctx.currentAction = c->m_action.CurrentAction();
  ctx.frameStartAction = ctx.currentAction;
  ctx.phaseSourceAction = ctx.currentAction;
  // The sub-steps work on this copy; it is written back at the end only if they changed it.
  ctx.battleFlags = context.frame->flags;
  ctx.slowLevel = context.frame->slowLevel;
  ctx.chargeDelayFrames = context.frame->chargeDelayFrames;
  ctx.slideDeceleration = context.frame->slideDeceleration;
  ctx.airDecelerationA = context.frame->airDecelerationA;
  ctx.airDecelerationB = context.frame->airDecelerationB;
  ctx.aimConeDegrees = context.frame->aimConeDegrees;
  // Time comes from the character's own step, not from the frame, so characters can run at
  // different speeds.
  ctx.dt = c->m_ownStep;
  ExecuteActions(*c, ctx);
  // The gauge-2 upkeep changes the battle flags of the running thread: the
  // world's own inline (players), a worker's copy otherwise.
  if (ctx.battleFlags != context.frame->flags) const_cast<SWorldFrameContext*>(context.frame)->flags = ctx.battleFlags;
}
