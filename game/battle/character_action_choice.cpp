// The action choice: step time, then the first link of the chain that
// starts an action ends the choice for the frame.
#include "game/battle/character_action_choice.h"

#include <cassert>
#include <algorithm>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"

namespace {

// UpdateActions clears these before the action chain, so a set bit seen later in the same update
// was raised after that clear.
constexpr u64 kChoiceStateBFrameClear = kCharaStateBHit | kCharaStateBParried | kCharaStateBKnockedDown;

constexpr u64 kChoiceRecordDownA = u64{1} << 3;
constexpr u64 kChoiceRecordKeepsFooting = u64{1} << 6;
constexpr u64 kChoiceRecordDownFall = u64{1} << 8;
constexpr u32 kChoiceForcedButtons = 0x10020000u;  // bits 17 and 28
constexpr u32 kPeriodicLifeLossTick = 1u << 6;  // a second of life loss counts in frames
constexpr u16 kChoiceFreezeSound = 173;

// Step times of the slow-motion levels, before the factor 3.
constexpr f32 kSlowStepTable[4] = {0.0025f, 0.0025f, 0.003125f, 0.005f};

// Decides who keeps the full scaled step while the other characters are stopped or slowed. Hit
// stop counts as engaged too.
bool IsEngaged(const CCharacter& c) {
  if ((c.m_kindFlags & kCharaKindControlled) || HasFlag(c.m_kindFlags, kCharaKindLinkedFromPlayer) ||
      c.m_hits.hitStopTimer > 0.0f)
    return true;
  // A mount runs at the pace of a controlled rider.
  const CCharacter* rider = c.m_shot.rider;
  return (c.m_kindFlags & kCharaKindSpecial) && rider && (rider->m_kindFlags & kCharaKindControlled);
}

// A special participant is a key character: players, their linked
// figures, marked characters and officers.
bool IsSpecialParticipant(const CCharacter& c) { return c.IsKeyCharacter(); }

void StopLayerChannel(MotionChannel& channel) {
  channel.blendElapsed = 0.0f;
  channel.motionIn = nullptr;
  channel.motion = nullptr;
}

// Common tail of every served request in TryRequestedAction. A character flagged with
// kCharaStateBRequest also loses its movement and fall speed, once, because the bit is cleared
// here.
u32 FinishRequest(CCharacter& c) {
  if (c.m_stateB & kCharaStateBRequest) {
    c.m_locomotion.moveVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    c.m_locomotion.horizontalSpeed = 0.0f;
    c.m_locomotion.fallVelocity = 0.0f;
    c.m_stateB &= ~kCharaStateBRequest;
  }
  return 1;  // the request took the frame whether or not a record was selected
}

// What the hit reactions start goes through the action tables on channel 0.
struct SChoiceHitStarter {
  // Lives on the stack of TryHitReaction and reaches the callbacks as their user pointer, so it is
  // valid only during ProcessReceivedHits.
  const ActionContext* ctx;
  MotionChannel* channels;
  f32 stepSeconds;
};

void FillHitView(const ActionRecord* record, SHitActionView* view) {
  // A null record leaves the view untouched, so its present field keeps the value it was
  // constructed with.
  if (!record) return;
  view->present = true;
  view->id = record->id;
  view->flags2 = record->flags2;
}

bool StartHitAction(CCharacter* c, u16 id, SHitActionView* started, void* user) {
  const auto* s = static_cast<const SChoiceHitStarter*>(user);
  if (!StartAction(*c, *s->ctx, s->channels[0], id, s->stepSeconds)) return false;
  // The started record is read back from nextAction, so this has to follow the StartAction call.
  if (started) FillHitView(c->m_action.nextAction, started);
  return true;
}

// Looks an action up without starting it. A caller that only needs to know whether the id exists
// can pass a null record.
bool FindHitAction(const CCharacter* c, u16 id, SHitActionView* record, void* user) {
  const auto* s = static_cast<const SChoiceHitStarter*>(user);
  const ActionRecord* found = FindAction(*c, *s->ctx, id);
  if (!found) return false;
  if (record) FillHitView(found, record);
  return true;
}

// A hit's effect joins the character's joint effect queue, which plays it
// at the end of the character's frame: attached ones on joint 1, turned to
// the hit and pushed out by the offset, the others at their world place.
void QueueHitEffectRequest(CCharacter* c, const SHitEffectRequest& request, void*) {
  CharaJointEffect e;
  e.effectId = static_cast<u16>(request.effect);
  e.jointId = static_cast<u16>(request.secondId);
  e.flags = request.flags;
  // Only one placement is filled in: offset and direction for attached effects, position for the
  // others. The remaining fields keep their defaults.
  if (request.attached) {
    e.offset[0] = request.offset.x, e.offset[1] = request.offset.y, e.offset[2] = request.offset.z;
    e.direction[0] = request.direction.x, e.direction[1] = request.direction.y,
    e.direction[2] = request.direction.z;
  } else {
    e.position = request.position;
  }
  static_cast<void>(c->m_effects.QueueJointEffect(e));  // a full queue drops it
}

}  // namespace

// The tests are ordered by priority and the early returns win: halt, scene freeze, player 0
// special, then the prompts. Only after those do the stop and slow masks matter. UpdateActions
// multiplies the result by the character's motion speed.
f32 ComputeStepSeconds(const CCharacter& c, const SWorldFrameContext& frame) {
  const u32 flags = frame.flags;
  const f32 w = frame.scaledStep;
  const f32 r = frame.stepSeconds;
  if (flags & kFrameContextHalted) return 0.0f;
  if (frame.sceneFreeze || frame.sceneFreeze2) {
    // In a scene freeze a release figure can still run on the unscaled step. Otherwise players
    // creep at a tenth of the scaled step and the rest stand still.
    if ((flags & kFrameContextNoSecondDuelCamera) && (c.m_stateB & kCharaStateBReleaseFigure)) return r;
    return (c.m_kindFlags & kCharaKindPlayer) ? w * 0.1f : 0.0f;
  }
  if (flags & kFrameContextPlayer0Special) {
    return ((c.m_kindFlags & kCharaKindControlled) || HasFlag(c.m_kindFlags, kCharaKindLinkedFromPlayer)) ? w : 0.0f;
  }
  if (flags & kFrameContextPromptOpening) return 0.0f;
  if (flags & kFrameContextPromptInput) {
    // A level outside the table reads its nearest end.
    const i32 level = frame.slowLevel < 0 ? 0 : (frame.slowLevel > 3 ? 3 : frame.slowLevel);
    // Fixed times that ignore the frame's own step: level 0 gives 0.0075 s and level 3 gives 0.015
    // s.
    return kSlowStepTable[level] * 3.0f;
  }
  f32 s = 0.0f;
  if (IsEngaged(c)) {
    s += w;
  } else if (flags & kChoiceMaskStopOthers) {
    s = 0.0f;
  } else if (flags & kChoiceMaskSlowOthers) {
    // With a scaled step of 0.02 s, a key character advances 0.02 s and an ordinary one 0.002 s.
    s = IsSpecialParticipant(c) ? s + w : w * 0.1f;
  } else {
    s += w;
  }
  // Applies to engaged characters too: a linked figure or one in hit stop is zeroed unless it is
  // controlled.
  if ((flags & kFrameContextGauge2Runs) && !(c.m_kindFlags & kCharaKindControlled)) s = 0.0f;
  // Tested last, so it overrides the choices above. Characters without the release bit stop, while
  // a release figure zeroed by the previous line still gets stepSeconds.
  if (flags & kFrameContextNoSecondDuelCamera) s = (c.m_stateB & kCharaStateBReleaseFigure) ? s + r : 0.0f;
  return s;
}

ActionContext MakeActionContext(const SWorldFrameContext& frame, f32 stepSeconds) {
  // The context is a copy, so the action code can change its battle flags without touching the
  // frame. UpdateActions writes changed flags back after the chain.
  ActionContext ctx = frame.actionTables ? *frame.actionTables : ActionContext{};
  ctx.stepSeconds = stepSeconds;
  ctx.framesPerSecond = frame.framesPerSecond;
  ctx.battleFlags = frame.flags;
  ctx.sceneFreeze2 = frame.sceneFreeze2 != 0;
  return ctx;
}

// Serves at most one request per step, in the order forced id, idle, idle with layer stop,
// requested id. A request further down the order stays pending while an earlier one is served.
u32 TryRequestedAction(CCharacter& c, const ActionContext& ctx, MotionChannel* channels, f32 stepSeconds) {
  CCharaAction& a = c.m_action;
  if (a.forcedActionId != 65535) {
    static_cast<void>(StartAction(c, ctx, channels[0], a.forcedActionId, stepSeconds));
    // Consumed whether or not the start succeeded, so a refused id is not tried again on the next
    // step.
    a.forcedActionId = 65535;
    return FinishRequest(c);
  }
  if (c.m_stateB & kCharaStateBIdle) {
    static_cast<void>(StartAction(c, ctx, channels[0], 0, stepSeconds));
    c.m_stateB &= ~kCharaStateBIdle;
    return FinishRequest(c);
  }
  if (c.m_stateB & kCharaStateBIdleStopLayer) {
    StopLayerChannel(channels[1]);
    static_cast<void>(StartAction(c, ctx, channels[0], 0, stepSeconds));
    c.m_requestedActionId = 65535;
    c.m_stateB &= ~kCharaStateBIdleStopLayer;
    return FinishRequest(c);
  }
  // An invalid id is not a request: the chain goes on to the hit reactions.
  if (!IsValidActionId(c, ctx, c.m_requestedActionId)) return 0;
  if (c.m_stateA & kCharaStateANoGroundStep) {
    // Without ground steps the request is dropped, not postponed, and the frame stays free for the
    // next link.
    c.m_requestedActionId = 65535;
    return 0;
  }
  StopLayerChannel(channels[1]);
  static_cast<void>(StartAction(c, ctx, channels[0], c.m_requestedActionId, stepSeconds));
  c.m_requestedActionId = 65535;
  return FinishRequest(c);
}

// Hands the hit code views of the running and picked actions plus callbacks, so it can find and
// start actions without handling action records itself. A nonzero result ends the chain.
u32 TryHitReaction(CCharacter& c, const ActionContext& ctx, MotionChannel* channels, f32 stepSeconds) {
  SChoiceHitStarter starter{&ctx, channels, stepSeconds};
  SHitContext hit;
  hit.battleFlags = ctx.battleFlags;
  FillHitView(c.m_action.CurrentAction(), &hit.currentAction);
  FillHitView(c.m_action.nextAction, &hit.nextAction);
  hit.startAction = &StartHitAction;
  hit.findAction = &FindHitAction;
  hit.queueEffect = &QueueHitEffectRequest;
  hit.user = &starter;
  return ProcessReceivedHits(&c, &hit, stepSeconds);
}

namespace {

constexpr u32 kInputForward = 0x100, kInputBack = 0x200, kInputSideA = 0x400, kInputSideB = 0x800;
constexpr u32 kInputDirections = 0xF00;
// The cosine of 45 degrees, which makes forward and back each a quarter circle and leaves the
// other two quarters to the sides.
constexpr f32 kInputCone = 0.70710677f;

// Returns exactly one direction bit for the cosine d. At 60 degrees d is 0.5, inside neither cone,
// so sideB decides.
u32 StickDirectionBit(f32 d, bool sideB) {
  if (d > kInputCone) return kInputForward;
  if (d < -kInputCone) return kInputBack;
  return sideB ? kInputSideB : kInputSideA;
}

}  // namespace

// Turns raw buttons and stick into pressed, held and released words for sets A and B and for the
// merged m_input words. The step order matters: blanking, merging, adding stick directions,
// choosing the set that keeps them, and last the comparison with the previous step.
void PrepareInput(CCharacter& c) {
  CCharacter::SInput& in = c.m_input;
  if (c.m_stateA & kCharaStateADefeated) in = {};
  if ((c.m_stateC & kCharaStateCNoLockOnMark) && HasFlag(c.m_stats.flags, kCharaStatsFaded)) {
    in = {};
    in.pressedA = in.pressedB = in.heldA = in.heldB = kChoiceForcedButtons;
  }
  // Runs after the forced buttons above, so these states blank them as well.
  if (c.m_stateA & (kCharaStateANoGroundStep | kCharaStateANoLockOnMark)) in = {};
  c.m_inputHeld = in.heldA | in.heldB;
  c.m_inputPressed = in.pressedA | in.pressedB;
  if (!(c.m_kindFlags & kCharaKindPlayer)) {
    // For characters other than players, the fixed-direction test below therefore uses this step's
    // stick. Their direction bits are stripped next, so that directions come from the stick alone.
    in.stickPrev = in.stick;
    in.pressedA &= ~kInputDirections;
    in.pressedB &= ~kInputDirections;
    in.heldA &= ~kInputDirections;
    in.heldB &= ~kInputDirections;
    c.m_inputPressed &= ~kInputDirections;
    c.m_inputHeld &= ~kInputDirections;
  }
  if (in.stickActive) {
    const orgl::S_FLOAT_VECTOR4& s = in.stick;
    const orgl::S_FLOAT_VECTOR4& f = c.m_facing;
    // The side is the sign of the horizontal cross product. Facing (0, 0, 1) with the stick at (1,
    // 0, 0) gives d = 0 and 0 > 1 is false, so side A is chosen.
    const u32 bit = StickDirectionBit(s.x * f.x + s.y * f.y + s.z * f.z, s.z * f.x > s.x * f.z);
    in.heldA |= bit;
    in.heldB |= bit;
    // notHeldA and notHeldB still describe the previous step here, so a direction counts as
    // pressed only on the step it begins.
    if (in.notHeldA & bit) in.pressedA |= bit;
    if (in.notHeldB & bit) in.pressedB |= bit;
    // Against the fixed direction (0, 0, -1) from the last frame's stick.
    const u32 prevBit = StickDirectionBit(-in.stickPrev.z, in.stickPrev.x > 0.0f);
    c.m_inputHeld |= prevBit;
    if (!(c.m_inputNotHeld & prevBit)) c.m_inputPressed |= prevBit;
  }
  // Directions survive in one set only: B for a stick pushed past 0.9, A otherwise, with exactly
  // 0.9 going to A. The merged m_input words keep theirs either way.
  if (in.stickMagnitude > 0.9f) {
    in.pressedA &= ~kInputDirections;
    in.heldA &= ~kInputDirections;
  } else {
    in.pressedB &= ~kInputDirections;
    in.heldB &= ~kInputDirections;
  }
  // Must precede the update of notHeldA; with the new value in place the two terms would exclude
  // each other and no release would ever show.
  in.releasedA = ~in.notHeldA & ~in.heldA;  // held before, not now
  in.notHeldA = ~in.heldA;
  in.releasedB = ~in.notHeldB & ~in.heldB;
  in.notHeldB = ~in.heldB;
  c.m_inputNotHeld = ~c.m_inputHeld;
}

void TickConditionCounters(CCharacter& c, f32 stepSeconds) {
  // A stopped character keeps its conditions and timers exactly as they are.
  if (std::fabs(stepSeconds) <= 1.1920929e-5f) return;
  SCharaHits& h = c.m_hits;
  h.conditionFreezeDone = 0;
  if (!(c.m_stateA & kCharaStateANoLockOnMark)) {
    const bool defeated = (c.m_stateA & kCharaStateADefeated) != 0;
    // conditionLevel counts the ticks still due, and one falls whenever the timer drops under it.
    // At level 5 and 4.9 s, 4 + 1 equals 5: damage is dealt and the level becomes 4. Nothing more
    // happens until the timer is below 4.
    if ((h.conditionFlags & kConditionRepeat) && h.conditionLevel >= 1 && !defeated &&
        static_cast<u16>(static_cast<i32>(h.actionTimers[0]) + 1) == h.conditionLevel) {
      if (!HasFlag(c.m_stats.flags, kCharaStatsFigure) && !HasFlag(c.m_stats.flags, kCharaStatsSpecialUnit))
        ReduceLife(&c, h.repeatDamage, false);
      --h.conditionLevel;  // the tick counts even when it dealt nothing
    }
    SCharaLocomotion& m = c.m_locomotion;
    if (m.periodicFlags & kPeriodicLifeLossTick) {
      // Only whole frames are added: a step of 0.034 s counts as 2.
      c.m_execution.periodicFrameCount += static_cast<u32>(stepSeconds * 60.0f);
      if (c.m_execution.periodicFrameCount >= 60) {
        ReduceLife(&c, m.periodicLifeLoss, false);
        // Restarts from zero without carrying a surplus, so reaching 61 also leaves 0.
        c.m_execution.periodicFrameCount = 0;
      }
    }
  }
  if ((h.conditionFlags & kConditionFrozen) && h.conditionFreezeCount >= 0) {
    // Counted wide: a long step must not wrap the byte below the limit.
    const i32 count = h.conditionFreezeCount + static_cast<i32>(stepSeconds * 60.0f);
    if (count >= 10) {
      c.m_action.actionSpeed = 0.0f;
      // A negative count marks the freeze as done, so the stop and its sound happen once. From a
      // count of 8, a step of two frames reaches the limit of 10.
      h.conditionFreezeCount = -1;
      (void)c.m_sounds.QueueOneShot(&c.m_groundPosition, 0, kChoiceFreezeSound);
    } else {
      h.conditionFreezeCount = static_cast<i8>(count);
    }
  }
  // A fresh bind survives one pass, so life lost on the step that applied it does not release it
  // at once. On later steps any life loss does.
  if (h.conditionBindPending) {
    h.conditionBindPending = 0;
  } else if (c.m_stateB & kCharaStateBLifeLost) {
    h.conditionFlags &= ~(kConditionHoldRequested | kConditionBound);
  }
  for (u32 i = 0; i < 4; ++i) {
    if (h.actionTimers[i] <= 0.0f) continue;
    h.actionTimers[i] -= stepSeconds;
    if (h.actionTimers[i] < 0.0f) EndCondition(&c, i);
  }
}

// Leaves its result in m_choiceLanded and m_choiceFallStart. BuildConditionMask and
// StartFallAction read them, so it has to run before both.
void UpdateGroundContact(CCharacter& c, u32 battleFlags) {
  orgl::S_FLOAT_VECTOR4& base = c.m_groundPosition;
  // While this flag is set, a falling character lands at height zero whatever the ground height
  // is. Its position and fall velocity are left alone.
  if ((battleFlags & kFrameContextsLanding) && base.y < 1.1920929e-5f && c.m_locomotion.fallVelocity < 0.0f) {
    c.m_choiceLanded = 1;
    c.m_choiceFallStart = 0;
    return;
  }
  if (c.m_stateB & kCharaStateBReleaseFigure) return;
  if (!(c.m_stateA & kCharaStateANoGroundStep2)) c.m_groundHeight = c.m_landingHeight;
  // An action already picked in this update decides the footing before the one still running.
  const ActionRecord* rec = c.m_action.nextAction ? c.m_action.nextAction : c.m_action.CurrentAction();
  c.m_choiceLanded = 0;
  c.m_choiceFallStart = 0;
  // These characters do not follow the ground. Both marks are already cleared, so they neither
  // land nor fall.
  if ((c.m_figureBuff.figureWord & kFigureWordInert) || HasFlag(c.m_kindFlags, kCharaKindMimic) || c.m_carrier ||
      HasFlag(c.m_stateA, kCharaStateALinkedFigure)) {
    return;
  }
  // With low feet the test point hangs a quarter of the height below m_position: position 200 and
  // height 160 give 160.
  const f32 feet = HasFlag(c.m_stateC, kCharaStateCLowFeet) ? c.m_position.y - c.m_height * 0.25f : base.y;
  const u64 recFlags = rec ? rec->flags2 : 0;
  const f32 ground = c.m_groundHeight;
  if (recFlags & kActionRecord2Airborne) {
    if (ground <= feet) return;
    // Only a descending character lands. One still rising through the ground is just lifted onto
    // it and keeps its velocity.
    if (c.m_locomotion.fallVelocity < 0.0f) {
      base.y = ground;
      c.m_choiceLanded = 1;
      c.m_locomotion.fallVelocity = 0.0f;
      orgl::S_FLOAT_VECTOR4& f = c.m_facing;
      if (f.y != 0.0f) {
        f.y = 0.0f;
        // A vertical facing has no horizontal part, so a fixed direction replaces it and the
        // length below cannot be zero. A facing of (0.6, -0.8, 0) becomes (1, 0, 0).
        if (std::fabs(f.x) <= 1.1920929e-5f && std::fabs(f.z) <= 1.1920929e-5f) f.z = -1.0f;
        const f32 length = std::sqrt(f.x * f.x + f.z * f.z);
        f.x /= length;
        f.z /= length;
      }
    } else if (ground > base.y) {
      base.y = ground;
    }
    return;
  }
  const f32 d = ground - feet;
  // At least 1, so that a character standing still does not cause a division by zero.
  const f32 reach = std::max(c.m_stepDistance, 1.0f);
  if (HasFlag(c.m_kindFlags, kCharaKindSpecial28)) {
    // These follow the ground only while moving and only over gentle changes: after a step of 10,
    // a change of 6 is followed and one of 8 is not.
    if (c.m_stepDistance > 1.0f && std::fabs(d / reach) < 0.700208f) base.y = ground;
    return;
  }
  // A fall needs a drop of at least 45 that is also no smaller than the distance moved. A drop of
  // 60 over a step of 50 starts one; over a step of 80 the character is set down on the ground
  // instead.
  if (!HasFlag(c.m_stats.flags, kCharaStatsKeepsFooting) && !(recFlags & kChoiceRecordKeepsFooting) && d <= -45.0f &&
      -d / reach >= 1.0f) {
    c.m_choiceFallStart = 1;  // the ground dropped at least as far as the character moved
    return;
  }
  base.y = ground;
}

// Runs after the transitions, so an airborne action they picked takes the place of the fall
// action.
void StartFallAction(CCharacter& c, const ActionContext& ctx, MotionChannel* channels, f32 stepSeconds) {
  if (!c.m_choiceFallStart) return;
  const ActionRecord* rec = c.m_action.nextAction;
  if (rec && (rec->flags2 & kActionRecord2Airborne)) return;
  if (!rec) rec = c.m_action.CurrentAction();
  // Cleared for every kind of fall, while moveVelocity survives only on the path to actions 1042
  // and 1043.
  c.m_locomotion.horizontalSpeed = 0.0f;
  c.m_locomotion.fallVelocity = 0.0f;
  const u64 recFlags = rec ? rec->flags2 : 0;
  if (HasFlag(c.m_kindFlags, kCharaKindSpecial)) {
    c.m_locomotion.moveVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    static_cast<void>(StartAction(c, ctx, channels[0], 32, stepSeconds));
    return;
  }
  if (!(recFlags & kChoiceRecordDownFall) && !(c.m_stateA & kCharaStateADefeated)) {
    c.m_locomotion.moveVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    // A release figure is stopped but starts no fall action.
    if (c.m_stateB & kCharaStateBReleaseFigure) return;
    if (ctx.battleFlags & kFrameContextGameMode0) {
      // No falls in this game mode: others are put back on the ground.
      if (!(c.m_kindFlags & kCharaKindPlayer)) c.m_groundPosition.y = c.m_groundHeight;
      return;
    }
    static_cast<void>(StartAction(c, ctx, channels[0], 22, stepSeconds));
    return;
  }
  // Reached by defeated characters and by records with the down-fall bit; the record's bit 3 picks
  // between the two actions.
  static_cast<void>(StartAction(c, ctx, channels[0], (recFlags & kChoiceRecordDownA) ? 1042 : 1043, stepSeconds));
}

void ApplyFacePoint(CCharacter& c) {
  if (!(c.m_stateB & kCharaStateBFacePoint)) return;
  // Cleared before the length test, so the request is used up even when no direction can be
  // formed.
  c.m_stateB &= ~kCharaStateBFacePoint;
  const orgl::S_FLOAT_VECTOR4& anchor = c.m_hits.grabAnchor;
  const f32 dx = anchor.x - c.m_position.x;
  const f32 dz = anchor.z - c.m_position.z;
  const f32 length = std::sqrt(dx * dx + dz * dz);
  // An anchor straight above or below gives no horizontal direction, so the old facing stays.
  // Otherwise offsets of 3 and 4 become (0.6, 0, 0.8).
  if (length == 0.0f) return;
  c.m_facing = {dx / length, 0.0f, dz / length, anchor.w - c.m_position.w};
}

namespace {

constexpr u32 kButton4 = 1u << 4;
constexpr f32 kNearGroundRise = 150.0f;
constexpr f32 kSlowSpeed = 10.0f;
constexpr f32 kChargeKeptSlack = 0.0011920929f;
constexpr f32 kGaugeFull = 1000.0f;
constexpr f32 kGauge2Ready = 80.0f;
constexpr f32 kHitJustLanded = 0.33333334f;

}  // namespace

// Describes the character's state as bits for the transition test. It also consumes one-shot state
// bits, so call it once per update; a second call would miss them.
u32 BuildConditionMask(CCharacter& c) {
  const CCharaAction& a = c.m_action;
  const u64 stats = c.m_stats.flags;
  const bool player = (c.m_kindFlags & kCharaKindPlayer) != 0;
  const bool defeated = (c.m_stateA & kCharaStateADefeated) != 0;
  u32 m = 0;
  if (HasChargeLevel1(a)) m |= kChoiceMaskChargeLevel1;
  if (HasChargeLevel2(a)) m |= kChoiceMaskChargeLevel2;
  const bool playerLike = (player || (c.m_kindFlags & kCharaKindLinkedFromPlayer)) && !(stats & kCharaStatsIgnoresPlayerKind);
  m |= playerLike ? kChoiceMaskPlayerLike : kChoiceMaskNotPlayerLike;
  if (c.m_choiceLanded) m |= kChoiceMaskLanded;
  if (!(c.m_inputHeld & kButton4)) m |= kChoiceMaskButton4Up;
  if (!defeated) m |= kChoiceMaskAlive;
  // A defeated character other than a player also needs the move-while-held bit, while the held
  // stat is enough by itself.
  if ((defeated && (player || (c.m_stateA & kCharaStateAMoveWhileHeld))) || (stats & kCharaStatsHeld)) m |= kChoiceMaskDownForGood;
  if (c.m_stateB & kCharaStateBHitSignal) m |= kChoiceMaskHitSignal;
  if (c.m_stateB & kCharaStateBCarrying) {
    m |= kChoiceMaskCarrying;
    // Consumed on reading, like the was-hit bit below, so each is reported to one query.
    c.m_stateB &= ~kCharaStateBCarrying;
  }
  if (c.m_stateB & kCharaStateBWasHit) {
    m |= kChoiceMaskWasHit;
    c.m_stateB &= ~kCharaStateBWasHit;
  }
  if (!a.actionSlots[a.currentActionSlot].pendingTransition) m |= kChoiceMaskNoPending;
  if (c.m_figureCount == 0) m |= kChoiceMaskNoFigures;
  const ActionRecord* running = a.CurrentAction();
  // Running actions 1010 to 1012 count as bound even without the stat flag.
  const bool boundAction = running && running->id >= 1010 && running->id <= 1012;
  if ((stats & kCharaStatsBound) || boundAction) m |= kChoiceMaskBound;
  if (c.m_position.y - (c.m_groundOffset + c.m_groundPosition.y) < kNearGroundRise) m |= kChoiceMaskNearGround;
  if (stats & kCharaStatsLevelled) m |= kChoiceMaskLevelled;
  if (c.m_locomotion.horizontalSpeed < kSlowSpeed) m |= kChoiceMaskSlow;
  // The slack keeps rounding from looking like a lost charge: with 50 saved, 49.9995 still counts
  // as kept and 49.99 does not.
  if (a.chargeAmount[0] + kChargeKeptSlack >= c.m_execution.chargeAmountSaved[0]) m |= kChoiceMaskChargeKept;
  if (HasNoCharge(a)) m |= kChoiceMaskNoCharge;
  if (c.m_choiceFallStart) m |= kChoiceMaskFallStart;
  const bool airborne = (c.m_stateC & kCharaStateCAirborne) != 0;
  m |= airborne ? kChoiceMaskAirborne : kChoiceMaskGrounded;
  // The whole part of the gauge counts: 999.9 is not full.
  if (std::trunc(c.m_stats.gauge1.value) / kGaugeFull < 1.0f) m |= kChoiceMaskGaugeNotFull;
  if (defeated) m |= kChoiceMaskDefeated;
  // Cost-free and levelled characters pass regardless of the gauge.
  if (c.m_stats.gauge2.value >= kGauge2Ready || (stats & (kCharaStatsCostFree | kCharaStatsLevelled))) m |= kChoiceMaskGauge2Ready;
  if (c.m_stateA & kCharaStateAParried) m |= kChoiceMaskStateAParried;
  if (c.m_stateB & kCharaStateBParried) m |= kChoiceMaskStateBParried;
  if (c.m_execution.timeSinceHitLanded < kHitJustLanded) m |= kChoiceMaskHitJustLanded;
  if ((HasBit(c.m_status.flags, eSTATUS_BLOCK) || (c.m_hits.conditionFlags & kConditionUnknownBit9)) && !(c.m_stateB & kCharaStateBEventHidden))
    m |= kChoiceMaskStatus23;
  // Has to stay last, since it cuts the mask down to the bits a mount keeps. It covers a grounded
  // mount with no rider or with one that is not attacking, so a bit added afterwards would escape
  // the cut.
  if ((c.m_kindFlags & kCharaKindSpecial) && !airborne) {
    const CCharacter* rider = c.m_shot.rider;
    if (!rider || ((rider->m_stateA & kCharaStateAAttackState) == 0 && (rider->m_stateC & kCharaStateCAttackState) == 0))
      m = (m & kChoiceMaskMountKeeps) | kChoiceMaskRiderlessMount;
  }
  return m;
}

// The position of each word is a contract with the transition test, which receives the array
// through STransitionQuery.
void BuildTransitionInputs(const CCharacter& c, u32 (&w)[kTransitionInputWords]) {
  if (c.m_stats.flags & kCharaStatsBound) {
    // The not-held words become zero as well, so a bound character shows no button as up either.
    std::fill(std::begin(w), std::end(w), 0u);
    return;
  }
  const CCharacter::SInput& in = c.m_input;
  w[0] = in.pressedA | in.pressedB;
  w[1] = in.heldA | in.heldB;
  // Joined with AND where the held words use OR: a button is up only if neither set holds it.
  w[2] = in.notHeldA & in.notHeldB;
  w[3] = c.m_inputPressed;
  w[4] = c.m_inputHeld;
  w[5] = c.m_inputNotHeld;
  w[6] = in.pressedA;
  w[7] = in.heldA;
  w[8] = in.notHeldA;
  w[9] = in.pressedB;
  w[10] = in.heldB;
  w[11] = in.notHeldB;
  // A button let go in one set but still held in the other does not count as released.
  w[12] = (in.releasedA | in.releasedB) & in.notHeldA & in.notHeldB;
  w[13] = in.releasedA;
  w[14] = in.releasedB;
}

// The links run in order of priority, and the first nonzero result keeps the later ones from
// running at all. ctx is shared, so a flag changed by one link is seen by the next.
u32 RunActionChain(CCharacter& c, ActionContext& ctx, MotionChannel* channels, const SWorldFrameContext& frame,
                   f32 stepSeconds) {
  return TryRequestedAction(c, ctx, channels, stepSeconds) || TryHitReaction(c, ctx, channels, stepSeconds) ||
         TryGrab(c, ctx, frame, stepSeconds) ||
         TrySpecialAction(c, ctx, channels, stepSeconds, g_BattleGlobals.flags) ||
         TryGauge2Action(c, ctx, channels, stepSeconds);
}

void UpdateActions(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  CCharaAction& a = c->m_action;
  // What the last choice started was taken by its execution step.
  a.nextAction = nullptr;
  a.nextTransition = nullptr;
  // Stored before the early returns, so m_ownStep is current even for a character that skips the
  // update.
  c->m_ownStep = ComputeStepSeconds(*c, *context.frame) * c->m_motionSpeed;
  if ((c->m_stateB & kCharaStateBHalt) || (c->m_stateA & kCharaStateASkipSteps)) return;
  CCharaModelSet* model = c->GetModel();
  if (!model) return;
  const f32 step = c->m_ownStep;
  ActionContext ctx = MakeActionContext(*context.frame, step);
  MotionChannel* channels = model->channels;

  PrepareInput(*c);
  // Has to come before the chain, or bits raised by this step's hit reactions would be lost.
  c->m_stateB &= ~kChoiceStateBFrameClear;
  c->m_hits.actionFrameFlags = 0;
  TickConditionCounters(*c, step);
  ApplyFacePoint(*c);

  const bool taken = RunActionChain(*c, ctx, channels, *context.frame, step) != 0;
  // The links change the battle flags of the running thread: the world's
  // own inline (players), a worker's copy otherwise.
  if (ctx.battleFlags != context.frame->flags) const_cast<SWorldFrameContext*>(context.frame)->flags = ctx.battleFlags;
  // The skip bit was clear at the top, so finding it here means it was set during this update. A
  // taken frame also skips BuildConditionMask, which leaves the one-shot bits for a later step.
  if (taken || (c->m_stateA & kCharaStateASkipSteps)) return;
  UpdateGroundContact(*c, ctx.battleFlags);
  u32 inputs[kTransitionInputWords];
  BuildTransitionInputs(*c, inputs);
  STransitionQuery query;
  // Reads the landed and fall marks, so it follows UpdateGroundContact.
  query.stateBits = BuildConditionMask(*c);
  // Points at the local array, so the query must not be kept beyond this call.
  query.inputs = inputs;
  static_cast<void>(UpdateTransitions(*c, ctx, channels[0], 0, channels[0], query, step));
  StartFallAction(*c, ctx, channels, step);
}
