// The action start: the record the choice picked becomes the slot's, and
// everything that depends on the action is prepared for its first frame.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "engine/core/maths.h"
#include "engine/core/not_built.h"
#include "game/battle/chara_status.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_execution.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/model/chara_model_set.h"


namespace {

inline bool StartIsPlayer(const CCharacter& c) { return (c.m_kindFlags & kCharaKindPlayer) != 0; }
// A missing record reads as having no flags, so a start with no action to leave needs no special
// case in the callers.
inline u64 StartFlags2(const ActionRecord* r) { return r ? r->flags2 : 0; }

constexpr f32 kStartNearZero = 1.1920929e-5f;

// A draw of the shared generator in [-0.5, 0.5).
f32 StartRandomHalf() { return static_cast<f32>(RandomBelow(65535)) / 65536.0f - 0.5f; }

// The root displacement of the frame along the facing basis.
void StartApplyRootDisplacement(CCharacter& c, const SActionExecContext& ctx, const orgl::S_FLOAT_MATRIX44& b) {
  orgl::S_FLOAT_VECTOR4* rp = c.m_movement.rootMotion;
  if (!rp) return;
  const ActionRecord* left = ctx.currentAction;
  // The flags come from the action being left, because the displacement of this frame still
  // belongs to its motion.
  const bool skip = (c.m_kindFlags & kCharaKindRootMotionOnly) || c.m_movement.motionModeId == 13 ||
                    (c.m_execution.motionFlags & kMotionFlagNoRootMotion) || HasFlag(c.m_stateB, kCharaStateBHoldAction) ||
                    HasFlag(StartFlags2(left), kActionRecord2NoRootMotion) || (ctx.battleFlags & kFrameContextsLanding);
  if (skip) return;
  const orgl::S_FLOAT_VECTOR4 r = *rp;
  const f32 s = c.m_movement.rootMotionScale;
  f32 d[3];
  // The root vector is multiplied by the basis rows, which already hold the model scale. The root
  // motion scale applies to x and z but not to y.
  for (u32 i = 0; i < 3; ++i) d[i] = r.x * s * b.m[0][i] + r.y * b.m[1][i] + r.z * s * b.m[2][i];
  // One value that is not a number would spoil the ground position for good, so the whole
  // displacement is dropped before anything is written.
  if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z) || std::isnan(d[0]) || std::isnan(d[1]) ||
      std::isnan(d[2])) {
    return;
  }
  orgl::S_FLOAT_VECTOR4& base = c.m_groundPosition;
  // With a level facing only x and z move and the ground height stays. With a tilted facing, the
  // part that comes from the root's own y is taken out again, so height changes only through the
  // slope of the forward and side movement.
  if (std::fabs(c.m_facing.y) < kStartNearZero) {
    base.x += d[0];
    base.z += d[2];
  } else {
    base.x += d[0] - r.y * b.m[1][0];
    base.y += d[1] - r.y * b.m[1][1];
    base.z += d[2] - r.y * b.m[1][2];
  }
}

// The overlay motion of the shouting actions.
void StartShoutOverlay(CCharacter& c, const ActionRecord& next) {
  const SCharaExecution& e = c.m_execution;
  const i16 kind = c.m_poseAdjust.modelKind;
  const bool kind59 = kind >= 59 && kind <= 61;
  const bool special23 = (c.m_kindFlags & kCharaKindSpecial23) != 0;
  // Three signs let a character shout: the kind flag, modelFlag11 or a model kind of 59-61. Only
  // the last also accepts action 163.
  if (!special23 && !e.modelFlag11 && !kind59) return;
  const u16 id = next.id;
  const bool shouts = (id >= 160 && id <= 162) || id == 193 || (id == 163 && kind59);
  if (!shouts) return;
  // The shared motion entry table the overlay's motion comes from holds no
  // known motions: no overlay plays.
  NotBuilt(EStandIn::kShoutOverlayMotion);
}

}  // namespace

// Works out the scale the new action ends on, then the scale the old one left, and finally moves
// the start value towards the end by the part of the blend already done. It reads the current
// slot's blend time, and StartExecutedAction calls it after putting the new record in that slot.
void UpdateVerticalScale(CCharacter& c, const SActionExecContext& ctx) {
  const ActionRecord* next = c.m_action.nextAction;
  assert(next);
  SCharaExecution& e = c.m_execution;
  SCharaPoseAdjust& p = c.m_poseAdjust;
  const f32 A = e.verticalScaleA;
  const f32 B = c.m_movement.minHeightFactor;
  const f32 C = e.verticalScaleC;
  const u64 f = next->flags2;
  // State C provides the old side: it is tested with the masks of the record's second flag word,
  // so the two must keep the same bit positions.
  const u64 g = c.m_stateC;
  bool newA = false, newC = false, oldA = false, oldC = false;
  if (HasFlag(f, kActionRecord2SharedMotion) || HasFlag(c.m_stateA, kCharaStateABorrowedTables)) {
    // The order of the tests decides. Shared motion or borrowed tables give A, the minimum flag
    // gives B even when the A flag is set too, and a record without any of these flags gives B.
    p.verticalScale = p.verticalScaleEnd = A;
    newA = true;
  } else if (HasFlag(f, kActionRecord2HeightScaleMin) || !HasFlag(f, kActionRecord2HeightScaleA)) {
    p.verticalScale = p.verticalScaleEnd = B;
  } else {
    p.verticalScale = p.verticalScaleEnd = A;
    newA = true;
    if (HasFlag(f, kActionRecord2HeightStartsAtA)) {
      p.verticalScaleStart = A;
      // Type variants 628-698 keep A. For the others, a next action of 1639-1651 with model kind
      // 64 ends on 0.91, and otherwise an A below 1 is raised to 1 at both ends.
      if (!(e.typeVariantId >= 628 && e.typeVariantId <= 698)) {
        if (next->nextActionId >= 1639 && next->nextActionId <= 1651 && p.modelKind == 64) {
          p.verticalScale = p.verticalScaleEnd = 0.91f;
        } else if (A < 1.0f) {
          p.verticalScale = p.verticalScaleEnd = p.verticalScaleStart = 1.0f;
        }
      }
    }
  }
  // C overrides the end value chosen above, but newA keeps its value and still counts in the
  // comparison below.
  if (HasFlag(f, kActionRecord2HeightScaleC)) {
    p.verticalScale = p.verticalScaleEnd = C;
    newC = true;
  }
  CCharaModelSet* set = c.GetModel();
  u32* blockState = set ? &set->DrawBlock().state : nullptr;
  const bool resetRequest = blockState && (*blockState & kModelStateBlendRestarted);
  // After a blend restart the stored start value is kept instead of being derived from the old
  // action.
  if (!resetRequest) {
    if (HasFlag(g, kActionRecord2SharedMotion) || HasFlag(c.m_stateA, kCharaStateABorrowedTables)) {
      p.verticalScaleStart = A;
      oldA = true;
    } else if (HasFlag(g, kActionRecord2HeightScaleMin)) {
      p.verticalScaleStart = B;
    } else if (HasFlag(g, kActionRecord2HeightScaleA)) {
      p.verticalScaleStart = A;
      oldA = true;
    } else if (!HasFlag(f, kActionRecord2HeightStartsAtA)) {
      p.verticalScaleStart = B;
    }
    if (HasFlag(g, kActionRecord2HeightScaleC)) {
      p.verticalScaleStart = C;
      oldC = true;
    }
  }
  const f32 t = c.m_action.actionSlots[c.m_action.currentActionSlot].blendTime;
  // With no blend time the start value stays as set and a restart request is not consumed.
  if (t > 0.0f) {
    // Without a model the blend counts as finished.
    f32 r = set ? set->channels[0].blendElapsed / t : 1.0f;
    if (HasFlag(g, kActionRecord2HeightUnblended)) {
      r = 1.0f;
    } else if (resetRequest) {
      r = 0.0f;
      *blockState &= ~kModelStateBlendRestarted;
    } else if (((HasFlag(g, kActionRecord2HeightScaleC) || HasFlag(f, kActionRecord2HeightScaleC)) && newC != oldC) || newA != oldA) {
      // r stays: the two sides blend.
    } else {
      r = 1.0f;
    }
    // With start 0.9, end 1.0 and 0.1 s of a 0.4 s blend done, r is 0.25 and the start becomes
    // 0.925. With r = 1 the start equals the end and no height change is seen.
    p.verticalScaleStart = (1.0f - r) * p.verticalScaleStart + r * p.verticalScaleEnd;
  }
  static_cast<void>(ctx);
}

// The half turn is a property of the new record and ends the function. Taking the facing from the
// root is a property of the action being left, while the new record only chooses the axis.
void TakeFacingFromMotion(CCharacter& c, const SActionExecContext& ctx, const orgl::S_FLOAT_MATRIX44& basis) {
  const ActionRecord* next = c.m_action.nextAction;
  assert(next);
  if (HasFlag(next->flags2, kActionRecord2HalfTurn)) {
    c.m_facing.x = -c.m_facing.x;  // a half turn
    c.m_facing.z = -c.m_facing.z;
    return;
  }
  if (!HasFlag(StartFlags2(ctx.currentAction), kActionRecord2FacingFromRoot)) return;
  if (CCharaModelSet* set = c.GetModel()) {
    MotionChannel& ch = set->channels[0];
    // An incoming motion becomes the main one, and the incoming pointer is cleared so the channel
    // does not hold the same motion twice. This happens even if no root rotation follows.
    if (ch.motionIn) {
      ch.motion = ch.motionIn;
      ch.motionIn = nullptr;
    }
  }
  const orgl::S_FLOAT_QUATERNION* q = c.m_execution.rootRotation;
  if (!q) return;
  orgl::S_FLOAT_VECTOR4 v;
  // The chosen root axis is turned by the root rotation. The state bit records which axis was
  // used.
  if (HasFlag(next->flags2, kActionRecord2TurnByRootX)) {
    const orgl::S_FLOAT_VECTOR4 x{1.0f, 0.0f, 0.0f, 0.0f};
    QuatRotateVector(&v, q, &x);
    c.m_stateA |= kCharaStateATurnByRootX;
  } else {
    const orgl::S_FLOAT_VECTOR4 y{0.0f, 1.0f, 0.0f, 0.0f};
    QuatRotateVector(&v, q, &y);
    c.m_stateA |= kCharaStateATurnByRootY;
  }
  const auto& m = basis.m;
  // The axis is carried into the world by the basis and its height set to 0, so the facing stays
  // level. The basis may be scaled, because the vector is normalised afterwards.
  orgl::S_FLOAT_VECTOR4 f{v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], 0.0f,
                          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2], c.m_facing.w};
  // An axis pointing straight up or down leaves no horizontal direction; -z is used so there is
  // something to normalise.
  if (std::fabs(f.x) < kStartNearZero && std::fabs(f.z) < kStartNearZero) f.z = -1.0f;
  Vec3NormalizeSafe(&f);
  c.m_facing = f;
}

// Works once per start: the bit set here makes further calls return at once, until
// StartExecutedAction clears it right after its own call. A bit set before the start therefore
// keeps the old speed for this start.
void UpdateActionSpeed(CCharacter& c, const SActionExecContext& ctx) {
  if (HasFlag(c.m_stateA, kCharaStateASpeedKept)) return;  // the running speed is kept
  c.m_stateA |= kCharaStateASpeedKept;
  const ActionRecord* next = c.m_action.nextAction;
  assert(next);
  CCharaAction& a = c.m_action;
  SCharaHits& h = c.m_hits;
  const SCharaExecution& e = c.m_execution;
  // A fixed speed ignores every scale and bonus, but the one-time scale is still reset so it
  // cannot reach a later action.
  if (HasFlag(next->flags2, kActionRecord2FixedSpeed)) {
    a.actionSpeed = next->playSpeed;
    h.nextActionSpeedScale = 1.0f;
  } else {
    a.actionSpeed = next->playSpeed * e.actionSpeedScale * h.nextActionSpeedScale;
    h.nextActionSpeedScale = 1.0f;
    if (StartIsPlayer(c)) {
      // The bonus is added to the speed, not multiplied with it. With speedBonusA 20 and
      // speedBonusB 10 it is 0.2 + 0.05 = 0.25, and the speed-up condition makes it 0.35. The sum
      // is capped at 1.1.
      f32 b = 0.0f;
      if (!(ctx.battleFlags & kFrameContextGameMode0) && next->attackClass != 0) {
        b += static_cast<f32>(e.speedBonusA) * 0.01f + static_cast<f32>(e.speedBonusB) * 0.005f;
      }
      if (h.conditionFlags & kConditionSpeedUp) b += 0.1f;
      a.actionSpeed += std::min(b, 1.1f);
    } else if (c.m_swayAngle > 0.0f) {
      // Adds a random value from -0.25 up to, but not including, 0.25.
      a.actionSpeed += StartRandomHalf() * 0.5f;
    }
    // Spreads characters by their ordinal between 0.8 and 1.19: ordinal 50 gives 50 % 40 = 10 and
    // a factor of 0.9. The same character gets the same factor each time.
    if (HasFlag(next->flags2, kActionRecord2SpeedSpread)) a.actionSpeed *= 0.8f + static_cast<f32>(c.m_ordinal % 40) * 0.01f;
  }
  // Comes last so that a freeze with a negative count overrides even a fixed speed.
  if (!HasFlag(c.m_stateA, kCharaStateADefeated) && (h.conditionFlags & kConditionFrozen) && h.conditionFreezeCount < 0)
    a.actionSpeed = 0.0f;
}

// Gathers candidate elements 1-7 with a strength for each in elementRoll, then picks one. A forced
// element always enters; the others enter by level with a filled gauge, by the record's offer or
// by being kept. The picks use ordinals and serials instead of the random generator, so the same
// inputs give the same element.
void ChooseAttackElement(CCharacter& c) {
  const ActionRecord* next = c.m_action.nextAction;
  assert(next);
  SCharaExecution& e = c.m_execution;
  SCharaHits& h = c.m_hits;
  const u32 attackClass = next->attackClass;
  const bool special = attackClass == 9;
  const bool status9 = HasBit(c.m_status.flags, eSTATUS_ATTACK_PROPERTY);
  const bool hit14 = (h.hitDisplayFlags & kHitDisplayKeepElement) != 0;
  // -1 matches no element, so nothing is kept.
  const i32 keep = (HasFlag(next->flags, kAttackKeepsElement) || hit14) ? e.rememberedElement : -1;
  i32 add = 0;
  u32 mask = 0;
  if (StartIsPlayer(c)) {
    if (status9 && !special) {
      add = e.statusElementValue;
      mask = static_cast<u16>(e.statusElementMask);
    }
  } else if (e.elementBonusLevel) {
    // A remembered element outside 1-7 falls back to element 1, whose mask bit is 2.
    mask = (e.rememberedElement == 0 || e.rememberedElement >= 8) ? 2u : 1u << e.rememberedElement;
    add = e.elementBonusLevel * 5;
  }
  e.elementRoll[0] = (status9 || hit14) ? 1 : 0;
  // Characters that are not players need only half the gauge.
  const f32 fullAt = StartIsPlayer(c) ? 1000.0f : 500.0f;
  const bool full = c.m_stats.gauge1.value >= fullAt;
  u8 candidates[8] = {};
  u32 count = 0;
  i32 chosen = -1;
  // Duplicates are refused, and all elements lie in 1-7, so the eight places cannot overflow.
  auto addCandidate = [&](u32 el) {
    for (u32 i = 0; i < count; ++i) {
      if (candidates[i] == el) return;
    }
    candidates[count++] = static_cast<u8>(el);
  };
  for (u32 i = 0; i < 7; ++i) {
    // The order starts at a different element for each ordinal: ordinal 3 visits 4, 5, 6, 7, 1, 2,
    // 3. This matters because the rolls depend on how many candidates came before.
    const u32 el = (c.m_ordinal % 7 + i) % 7 + 1;
    if (special) {
      e.elementRoll[el] = 0;
    } else if (e.forcedElements & (1u << el)) {
      addCandidate(el);
      e.elementRoll[el] = 100;
    } else {
      u32 level = h.elementLevels[el];
      if (level) {
        level = std::min<u32>(static_cast<u8>(level + add), 100);
      } else if (mask & (1u << el)) {
        level = static_cast<u32>(std::min(add, 100));
      }
      e.elementRoll[el] = 0;
      if (level > 0 && full && !HasFlag(next->flags, kAttackGrab)) {
        if (!hit14 && !status9) {
          // Example: with ordinal 37 and no candidate yet the roll is 37. A level of 40 has the
          // threshold 40 / 2 + 25 = 45, so the element enters. The next roll uses serial2, and the
          // one after two candidates uses the ordinal doubled, 74. Thresholds run from 25 at level
          // 1 to 60 at level 100.
          const u32 source = (count % 2 == 0) ? c.m_ordinal : e.serial2;
          const u32 roll = (source << (count / 2)) % 100;
          const u32 threshold = level < 50 ? level / 2 + 25 : (level - 50) / 5 + 50;
          if (roll < threshold) {
            addCandidate(el);
            e.elementRoll[el] = static_cast<u8>(level);
          }
        } else {
          // With the attack status or the keep flag no roll is made, and the strength is capped at
          // 70.
          addCandidate(el);
          e.elementRoll[el] = static_cast<u8>(std::min<u32>(level, 70));
        }
      }
    }
    // An offered or kept element enters even with an empty gauge, with a strength of at least 1.
    // If several qualify, the last one in the rotated order becomes the choice.
    if (HasFlag(next->flags, AttackOffersElement(el)) || static_cast<i32>(el) == keep) {
      if (e.elementRoll[el] == 0) {
        e.elementRoll[el] = 1;
        addCandidate(el);
      }
      chosen = static_cast<i32>(el);
    }
  }
  if (HasFlag(c.m_stats.flags, kCharaStatsLevelled) && !special && e.rememberedElement >= 1 &&
      e.rememberedElement <= 6 && h.gauge2Counter >= 3) {
    // From the third gauge-2 use on, the remembered element gets full strength. It joins the
    // candidates but does not replace a choice already made.
    const u32 el = e.rememberedElement;
    if (e.elementRoll[el] == 0) addCandidate(el);
    e.elementRoll[el] = 100;
  }
  // An offered or kept element goes first. Otherwise the ordinal picks among the candidates:
  // ordinal 50 with three of them takes index 2.
  if (count == 0) {
    e.chosenElement = 0;
  } else if (chosen >= 0) {
    e.chosenElement = static_cast<u8>(chosen);
  } else if (count == 1) {
    e.chosenElement = candidates[0];
  } else {
    e.chosenElement = candidates[c.m_ordinal % count];
  }
  // The keep flag serves one attack only and may be cleared only now, after all its uses above.
  h.hitDisplayFlags &= ~kHitDisplayKeepElement;
  e.elementCandidateCount = static_cast<u8>(count);
}

// Acts only when the special state changes. Going from one special action to another neither pays
// again nor ends the special.
void UpdateSpecialGaugeOnStart(CCharacter& c, const SActionExecContext& ctx) {
  const ActionRecord* next = c.m_action.nextAction;
  assert(next);
  c.m_stateA &= ~kCharaStateASpecialEnded;
  const bool leftSpecial = HasFlag(StartFlags2(ctx.currentAction), kActionRecord2Special);
  const bool newSpecial = HasFlag(next->flags2, kActionRecord2Special);
  if (!leftSpecial && newSpecial) {
    // Action 168 and characters with the free flag enter the special state without paying.
    if (next->id != 168 && !HasFlag(c.m_stats.flags, kCharaStatsSpecialFree)) {
      AddGaugeValue(&c.m_stats, -1000.0f);
    }
    return;
  }
  if (leftSpecial && !newSpecial) {
    c.m_stateA |= kCharaStateASpecialEnded;
    // Clearing this bit lets StartExecutedAction mark the next special as started.
    c.m_hits.hitDisplayFlags &= ~kHitDisplaySpecialStarted;
    CCharaModelSet* set = c.GetModel();
    if (c.m_execution.modelFlag10 && !HasFlag(c.m_stats.flags, kCharaStatsLevelled) && !c.m_carrier && set)
      set->ClearColourPairAll();
  }
}

void PayActionCost(CCharacter& c) {
  const ActionRecord* next = c.m_action.nextAction;
  assert(next);
  SCharaHits& h = c.m_hits;
  // Either flag makes the action free. The ability roll below is fixed by the ordinal: level 30
  // spares ordinal 129, since 30 > 29, but not ordinal 130.
  const bool free = HasFlag(c.m_stats.flags, kCharaStatsCostFree) || HasFlag(c.m_stats.flags, kCharaStatsLevelled);
  // Ability 30 spares the cost when its level beats the roll.
  const bool spared = h.abilities.Has(30) && h.abilities.Level(30) > c.m_ordinal % 100;
  const u16 id = next->id;
  // These four ids pay only if the record also has the cost flag: 80 points for a player and 200
  // for others. The visible bit is set even when nothing is paid, while action 140 costs 100 and
  // leaves that bit alone.
  if ((id == 195 || id == 198 || id == 202 || id == 205) && HasFlag(next->flags, kAttackGauge2Cost)) {
    if (!free && !spared) {
      const f32 cost = StartIsPlayer(c) ? -80.0f : -200.0f;
      AddSecondGaugeValue(&c.m_stats, cost);
    }
    c.m_stateA |= kCharaStateAVisible;
  } else if (id == 140 && !free && !spared) {
    AddSecondGaugeValue(&c.m_stats, -100.0f);
  }
}

// An override of the next action leaves the flags and speeds exactly as they are.
void SetLaunchFlags(CCharacter& c, const SActionExecContext& ctx) {
  if (c.m_action.nextActionOverride != 0) return;
  const ActionRecord* next = c.m_action.nextAction;
  assert(next);
  const ActionRecord* left = ctx.currentAction;
  // All three are cleared first, so old launch flags do not survive and at most one of jump and
  // landing is set below.
  c.m_stateB &= ~(kCharaStateBJump | kCharaStateBFallStart | kCharaStateBLanding);
  // 65535 equals no jump mode, so a start with no action to leave still counts as entering the
  // jump.
  const u16 leftMode = left ? left->motionMode : 65535;
  if ((next->motionMode == 5 && leftMode != 5) || (next->motionMode == 26 && leftMode != 26)) {
    c.m_stateB |= kCharaStateBJump;  // a jump starts
  } else if (HasFlag(StartFlags2(left), kActionRecord2Airborne) && !HasFlag(next->flags2, kActionRecord2Airborne)) {
    c.m_stateB |= kCharaStateBLanding;
  }
  // Modes 0 and 4 begin at rest; speed left from the previous action would carry into them.
  if (next->motionMode == 0 || next->motionMode == 4) {
    SCharaLocomotion& m = c.m_locomotion;
    m.horizontalSpeed = m.fallVelocity = 0.0f;
    m.moveVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

// Runs in a fixed order, as later steps use what earlier ones wrote: the slot before the height
// scale, the basis before displacement and facing, the speed before the forced frame. The choice
// must have set nextAction, and ctx still holds the action being left.
void StartExecutedAction(CCharacter& c, SActionExecContext& ctx) {
  CCharaAction& a = c.m_action;
  const ActionRecord* next = a.nextAction;
  assert(next);
  const ActionRecord* left = ctx.currentAction;
  SCharaExecution& e = c.m_execution;
  SCharaHits& h = c.m_hits;

  e.executedAction = ctx.frameStartAction;
  // The history moves one place before the action being left is stored. With no such action, the
  // last id stays and becomes the previous one too.
  e.previousActionId = e.lastActionId;
  if (left) {
    e.lastActionId = left->id;
    e.lastActionCategory = left->category;
  }
  ActionSlot& slot = a.actionSlots[a.currentActionSlot];
  slot.record = next;
  slot.pendingTransition = nullptr;
  c.m_stateB &= ~(kCharaStateBHitSignal | kCharaStateBHitStageObject);
  c.m_stateA &= ~kCharaStateAHitStopTaken;
  // The root motion scale must be 0 before the displacement is applied below, so the root's x and
  // z add nothing to the ground position just taken from the character.
  if (HasFlag(c.m_stateB, kCharaStateBElementBonus)) {
    c.m_movement.rootMotionScale = 0.0f;
    c.m_groundPosition.x = c.m_position.x;
    c.m_groundPosition.z = c.m_position.z;
    c.m_groundPosition.w = c.m_position.w;
    c.m_stateB &= ~kCharaStateBElementBonus;
  }
  const f32 shake = c.m_locomotion.shakeAmplitude;
  // The amplitude is a divisor, so 0 must be kept out. An amplitude of 2 gives sway values within
  // about 0.785 either way.
  if (shake > 0.0f) {
    for (f32& s : c.m_sway) s = StartRandomHalf() * (orgl::trig::kPi / shake);
  }
  UpdateVerticalScale(c, ctx);
  if (StartIsPlayer(c)) {
    // A base of 20 becomes 70 with either the levelled flag or the condition, and 120 with both.
    e.attackBonus = static_cast<f32>(e.attackBonusBase) +
                    (HasFlag(c.m_stats.flags, kCharaStatsLevelled) ? 50.0f : 0.0f) +
                    ((h.conditionFlags & kConditionAttackBonus) ? 50.0f : 0.0f);
    c.m_shot.attackBonus = e.attackBonus;
  }
  // Set when the action starting has the same id as the one the frame began with, and cleared
  // otherwise.
  SetFlag(&c.m_stats.flags, kCharaStatsSilentVoice, e.executedAction && e.executedAction->id == next->id);

  // The facing basis of the root displacement.
  orgl::S_FLOAT_MATRIX44 basis;
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  MatrixLookDirection(&basis, &c.m_movement.safeFacing, &up);
  // The model scale goes into the basis, so root movement grows with the size of the model.
  for (u32 row = 0; row < 3; ++row) {
    for (u32 col = 0; col < 3; ++col) basis.m[row][col] *= c.m_modelScale;
  }
  StartApplyRootDisplacement(c, ctx, basis);
  // Only now may the hold bit go, because the displacement above still reads it. The root's x and
  // z are then zeroed so the same movement is not applied a second time.
  c.m_stateB &= ~kCharaStateBHoldAction;
  if (orgl::S_FLOAT_VECTOR4* root = c.m_movement.rootMotion) root->x = root->z = 0.0f;
  if (HasFlag(next->flags2, kActionRecord2Airborne) && !HasFlag(next->flags2, kActionRecord2NoRootMotion)) {
    c.m_stateA |= kCharaStateAKeepHeight;
  } else {
    SetFlag(&c.m_stateA, kCharaStateAKeepHeight, HasFlag(next->flags2, kActionRecord2TurnByRootX) && HasFlag(StartFlags2(left), kActionRecord2PassesHeight));
  }
  // The displacement has already used the old root height, so it can be replaced by the raw one
  // here.
  if (orgl::S_FLOAT_VECTOR4* root = c.m_movement.rootMotion) root->y = c.m_poseAdjust.rootHeightRaw;
  TakeFacingFromMotion(c, ctx, basis);

  SCharaLocomotion& m = c.m_locomotion;
  // Comes after the facing taken from the motion, so an active stick wins. The turn is reset to
  // cosine 1 and sine 0, which is no turn at all.
  if (HasFlag(next->flags2, kActionRecord2FacesStick) && !(c.m_kindFlags & kCharaKindRootMotionOnly) && c.m_input.stickActive &&
      !(left && left->motionMode == 3)) {
    c.m_facing = c.m_input.stick;
    m.turnCos = 1.0f;
    m.turnSin = 0.0f;
  }
  UpdateActionSpeed(c, ctx);
  // With dt 1/60 and speed 1 the frame advances by 1/60. At speed 3 it would be 1/20 and is held
  // to 1/30.
  if (HasFlag(c.m_stateB, kCharaStateBFrameForced)) {
    // One step's catch-up, never more than 1/30 s.
    const f32 t = std::max(1.0f / (ctx.dt * a.actionSpeed), 30.0f);
    if (CCharaModelSet* set = c.GetModel()) set->channels[0].frame += 1.0f / t;
    c.m_stateB &= ~kCharaStateBFrameForced;
  }
  // The speed bit may be cleared only after UpdateActionSpeed, which reads it and sets it; the
  // next start then computes its speed anew.
  c.m_stateA &= ~(kCharaStateAHitLanded | kCharaStateASpeedKept | kCharaStateAFirstHitDue | kCharaStateAGaugeHitDone |
                  kCharaStateAHeavyHitDone);
  c.m_sounds.playedEventMask = 0;
  if (HasFlag(next->flags2, kActionRecord2ForcedEnd)) c.m_stateB |= kCharaStateBForcedEnd;
  if (next->id == 0) e.pitchOffset = c.m_poseAdjust.overridePitch = 0.0f;
  if (!HasFlag(next->flags2, kActionRecord2Airborne) && !HasFlag(next->flags2, kActionRecord2KeepsNoBlend)) c.m_stats.flags &= ~kCharaStatsNoModelBlend;
  // Each of these two conditions is turned into a hit display flag once and then removed, so the
  // next start does not report it again.
  if ((h.conditionFlags & kConditionHoldRequested) && next->id >= 1060 && next->id <= 1063) {
    h.hitDisplayFlags |= kHitDisplayHoldTaken;
    h.conditionFlags &= ~kConditionHoldRequested;
  }
  if ((h.conditionFlags & kConditionBound) && next->id == 0) {
    h.hitDisplayFlags |= kHitDisplayBindReleased;
    h.conditionFlags &= ~kConditionBound;
  }
  SetFlag(&c.m_stateA, kCharaStateAUnknownBit23, HasFlag(next->flags2, kActionRecord2UnknownBit46));
  StartShoutOverlay(c, *next);
  h.hitDisplayFlags &= ~kHitDisplayUnknownBit17;
  // Characters above rank class 2 choose no element, so their count must not keep the value of the
  // previous attack.
  e.elementCandidateCount = 0;
  if (c.m_stats.rankClass <= 2) ChooseAttackElement(c);
  if (next->id != 67) h.hitDisplayFlags &= ~kHitDisplayNoLaunchShake;
  // The started bit keeps 161 and 162 from being reported again after 160. It is removed when the
  // special state is left.
  if ((c.m_kindFlags & kCharaKindControlled) && !HasFlag(h.hitDisplayFlags, kHitDisplaySpecialStarted)) {
    if (next->id == 160) h.hitDisplayFlags |= kHitDisplaySpecialStarted | kHitDisplaySpecial160;
    if (next->id == 161 || next->id == 162) h.hitDisplayFlags |= kHitDisplaySpecialStarted | kHitDisplaySpecial161;
  }
  if (CCharaModelSet* set = c.GetModel()) {
    const u16 id = next->id;
    const bool shout = id >= 160 && id <= 162 && c.m_poseAdjust.characterType == 5 &&
                       !(c.m_kindFlags & kCharaKindSpecial23);
    if (id == 242 || id == 262 || id == 282 || shout) set->flags |= kModelSetResetCloth;
  }
  // Must follow the block that sets the started bit, since leaving a special state clears that bit
  // here.
  UpdateSpecialGaugeOnStart(c, ctx);
  if (next->attackClass == 10 || next->attackClass == 11) c.m_stateB |= kCharaStateBSoundReset;
  PayActionCost(c);
  SetLaunchFlags(c, ctx);
}
