// The per-frame visual upkeep of a character after its behaviour: holds
// that break when the carrier goes (the pre-pass job) and the view pass
// of the world's ordered update.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_record_info.h"
#include "game/battle/character.h"
#include "game/battle/character_tables.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_placement.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/set_pieces.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_services.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage.h"

namespace {

constexpr u16 kUpkeepLetGoAction = 1042;
constexpr f32 kUpkeepZero = 1.1920929e-5f;
constexpr f32 kLowestGround = -500.0f;
constexpr f32 kGroundReach = 20.0f;

bool UpkeepInBattle(const CCharacter* c) { return (c->m_stats.flags & kCharaStatsInBattle) != 0; }

// Whether the carrier still holds the character this frame.
bool CarrierHolds(const CCharacter* c, const CCharacter* carrier) {
  // The carrier's own state comes first: once it is out of battle or shows a release request, even
  // a mounted character is let go. A mounted one needs nothing more, while any other needs the
  // carrier to be grabbing with a current action that keeps the hold.
  if (!UpkeepInBattle(carrier) || carrier->IsReleaseRequestedShown()) return false;
  if (c->m_stateA & kCharaStateAMounted) return true;
  const ActionRecord* r = carrier->m_action.CurrentAction();
  return r && HasFlag(r->flags, kAttackKeepsHold) && (carrier->m_stateA & kCharaStateAGrabbing);
}

// An action started this frame: voices end, the weapon frame is kept and
// the types with a no-step-time display rule set or clear it.
void UpkeepActionStart(CCharacter* c) {
  if (c->m_voiceRecord) c->m_voiceRecord->FlagAllForStop();
  const ActionRecord* r = c->m_action.CurrentAction();
  // 65535 stands for no action and matches none of the ids tested here. For type 57 it therefore
  // counts as "not 197".
  const u32 action = r ? r->id : 65535u;
  if (action == 100 || action == 101) c->m_actionEffects.StopAll();
  SCharaFrameState& f = c->m_frame;
  // A negative weapon bone falls back to bone 0. If the bone has no matrix, weaponFrame keeps its
  // earlier value while the ground position and facing below are still refreshed.
  if (const orgl::S_FLOAT_MATRIX44* weapon = c->GetBoneMatrix(static_cast<u32>(c->m_weaponBone < 0 ? 0 : c->m_weaponBone)))
    f.weaponFrame = *weapon;
  f.weaponGround = c->m_groundPosition;
  f.weaponFacing = c->m_facing;
  CCharaModelSet* model = c->GetModel();
  switch (c->m_spawnRecord.type) {
    case 8:
      // Actions outside both groups leave the bit as it was: 240 sets it, a following 200 keeps
      // it, and 161 or 0 clears it.
      if (action == 240 || action == 260 || action == 280) {
        SetModelStateBit19(model, true);
      } else if (action == 0 || (action >= 160 && action <= 162)) {
        SetModelStateBit19(model, false);
      }
      break;
    case 57:
      // Without the state flag, or in action 197, the bit is cleared, except for a warped
      // character in mode 3, whose bit is left alone.
      if ((c->m_stateD & kCharaStateDNoGaugeGain) && action != 197) {
        SetModelStateBit19(model, true);
      } else if (GetGameMode() != 3 || !(c->m_stateA & kCharaStateAWarped)) {
        SetModelStateBit19(model, false);
      }
      break;
    default:
      break;
  }
}

}  // namespace

constexpr u16 kCarriedHeldAction = 94;
constexpr u16 kCarriedDraggedAction = 209;
constexpr u32 kLargeCarrierBone = 27;
constexpr u32 kLoweredCarrierBone = 1;
constexpr u32 kMaxChainLength = 256;

// Walks from the given joint up through its parents and multiplies the inverse of each local
// matrix into m, until a negative parent ends the chain. A negative start joint therefore succeeds
// with m unchanged. On failure m may be partly changed, so pass a copy. The parents table must
// cover every joint below jointCount, as it has no length check of its own.
bool ApplyBoneChainInverse(orgl::S_FLOAT_MATRIX44* m, const i16* parents, const PoseJoint* joints, u32 jointCount,
                           i32 joint, f32 modelScale, f32 heightRatio, bool heightFlag) {
  assert(m);
  if (!parents || !joints) return false;
  for (u32 steps = 0; joint >= 0; ++steps) {
    // Model data names the parents: a loop or a joint past the pose ends the walk.
    if (steps >= kMaxChainLength || static_cast<u32>(joint) >= jointCount) return false;
    const PoseJoint& j = joints[joint];
    orgl::S_FLOAT_VECTOR4 t{j.position[0] * modelScale, j.position[1] * modelScale, j.position[2] * modelScale, 1.0f};
    // Only the height of joint 1 is divided by the ratio: with a model scale of 1, a y of 80 and a
    // ratio of 0.8 give 100. A ratio near zero is skipped to avoid dividing by it.
    if (joint == 1 && heightFlag && std::fabs(heightRatio) > kUpkeepZero) t.y /= heightRatio;
    const orgl::S_FLOAT_QUATERNION q{j.rotation[0], j.rotation[1], j.rotation[2], j.rotation[3]};
    orgl::S_FLOAT_MATRIX44 local;
    MatrixFromScaleRotTrans(&local, j.scale, &q, &t);
    orgl::S_FLOAT_MATRIX44 inverse;
    // A joint with a zero scale has no inverse, so the walk gives up instead of spreading bad
    // numbers.
    if (!MatrixInverseIfRegular(&inverse, &local)) return false;
    Mat44Multiply(m, &inverse, m);
    joint = parents[joint];
  }
  return true;
}

namespace {

// The carrier's joint matrix `bone`, or null when it has none.
const orgl::S_FLOAT_MATRIX44* CarrierJoint(const CCharacter* carrier, u32 bone) {
  const CCharaModelSet* model = carrier->GetModel();
  if (!model || !model->poseView.jointMatrices || !carrier->m_boneBuffer) return nullptr;
  // With a deferred step the carrier's own bone buffer is read instead of the model's joint
  // matrices. Two limits apply, the fixed bone count and the number of bones the carrier has.
  if (carrier->m_stateB & kCharaStateBDeferredStep) {
    if (bone >= CCharacter::kBoneCount || bone >= carrier->m_boneCount) return nullptr;
    const orgl::S_FLOAT_MATRIX44* kept = &carrier->m_boneBuffer[bone];
    const orgl::S_FLOAT_MATRIX44* previous = model->poseView.previousJointMatrices;
    // The corner element of a plain transform is 1. A kept matrix whose corner is clearly above
    // that, say 2, is passed over for the previous joint matrix, provided there is one for this
    // bone.
    if (previous && bone < model->poseView.jointCount && kept->m[3][3] - 1.0f > kUpkeepZero) return &previous[bone];
    return kept;
  }
  if (bone >= model->poseView.jointCount) return nullptr;
  return &model->poseView.jointMatrices[bone];
}

// The channel-0 motion's progress, 0-1 (0 without a length).
f32 MotionProgress(const CCharaModelSet& model) {
  const MotionChannel& channel = model.channels[0];
  return channel.endFrame > kUpkeepZero ? std::clamp(channel.frame / channel.endFrame, 0.0f, 1.0f) : 0.0f;
}

u32 RunningActionId(const CCharacter* c) {
  const ActionRecord* r = c->m_action.CurrentAction();
  return r ? r->id : 65535u;
}

bool NormalizeAxis(orgl::S_FLOAT_VECTOR4* out, const f32* row) {
  orgl::S_FLOAT_VECTOR4 v{row[0], row[1], row[2], 0.0f};
  const f32 lengthSq = Vec3Dot(&v, &v);
  // Written as a negated "greater than" so that a NaN length is refused too. The output is not
  // touched on failure.
  if (!(lengthSq > kUpkeepZero)) return false;
  const f32 length = std::sqrt(lengthSq);
  *out = {v.x / length, v.y / length, v.z / length, 0.0f};
  return true;
}

}  // namespace

// Finds where the character's root must be for its slot joint to meet the carrier's bone: it
// starts from the bone's matrix and undoes the character's own joint chain. The result goes to the
// ground position, facing and up vector. Every early return comes before the first of these
// writes, so a failed call leaves the old placement whole.
void PlaceOnCarrierBone(CCharacter* c, const CCharacter* carrier, u32 bone, u32 slot, bool onGround) {
  assert(c && carrier);
  const orgl::S_FLOAT_MATRIX44* joint = CarrierJoint(carrier, bone);
  CCharaModelSet* model = c->GetModel();
  if (!joint || !model) return;
  const SPoseBuffer* pose = model->poseView.poseRecord;
  if (!pose || !pose->parents || !pose->working) return;
  // A slot past the table uses the last entry. If the table gives a negative joint, no chain is
  // undone and the root lands on the carrier's bone itself.
  const i16 own = c->m_jointTable[std::min<u32>(slot, CCharacter::kJointSlotCount - 1)];
  // First pass with the height ratio for the height; the second for the rest.
  orgl::S_FLOAT_MATRIX44 withHeight = *joint;
  orgl::S_FLOAT_MATRIX44 frame = *joint;
  if (!ApplyBoneChainInverse(&withHeight, pose->parents, pose->working, pose->capacity, own, c->m_modelScale,
                             c->m_heightRatio, true) ||
      !ApplyBoneChainInverse(&frame, pose->parents, pose->working, pose->capacity, own, c->m_modelScale,
                             c->m_heightRatio, false))
    return;
  f32 height = withHeight.m[3][1];
  orgl::S_FLOAT_VECTOR4 position{frame.m[3][0], frame.m[3][1], frame.m[3][2], 1.0f};
  if (RunningActionId(c) == kCarriedDraggedAction) {
    const f32 t = MotionProgress(*model);
    // The body is shifted along the carrier joint's row 2 and closes in as the motion runs: by
    // -200 units at progress 0, -100 at 0.5 and 0 at the end, for a row of unit length.
    position.x += (t - 1.0f) * 200.0f * joint->m[2][0];
    position.z += (t - 1.0f) * 200.0f * joint->m[2][2];
    position.y = height = carrier->m_groundHeight;
  } else if (c->m_stateC & kCharaStateCLowered) {
    // The offset is given in the carrier joint's axes and turned with it, without the joint's
    // translation. The state bit only chooses the side, +100 or -100.
    const orgl::S_FLOAT_VECTOR4 offset{(c->m_stateA & kCharaStateAClaimFront) ? 100.0f : -100.0f, -170.0f, 13.0f,
                                       0.0f};
    orgl::S_FLOAT_VECTOR4 turned;
    Vec3TransformNormal(&turned, joint, &offset);
    if ((c->m_kindFlags & kCharaKindSpecial23) && c->m_bodyVisual.sourceKind == CCharaVisual::eSOURCE_MODEL_INFO)
      turned.y = LoweredOffsetHeight(carrier->m_groundHeight, c->m_position.y, MotionProgress(*model), 0);
    position.x += turned.x;
    position.y += turned.y;
    position.z += turned.z;
    // The final height is read from this variable unless the character stays on the ground, so the
    // vertical part has to be added here as well.
    height += turned.y;
  }
  const bool keepGround = onGround && !(c->m_stateC & kCharaStateCAirborne);
  if (keepGround) position.y = c->m_groundHeight;
  // The root's axes as the chain left them: row 2 forward, row 1 up.
  orgl::S_FLOAT_VECTOR4 forward;
  orgl::S_FLOAT_VECTOR4 up;
  // Both axes are checked before anything is stored; a collapsed axis would otherwise leave the
  // character without a valid facing.
  if (!NormalizeAxis(&forward, frame.m[2]) || !NormalizeAxis(&up, frame.m[1])) return;
  // The height comes from the chain with the ratio applied, x and z from the one without. With
  // keepGround the character's own ground height has already replaced it.
  if (!keepGround) position.y = height;
  c->m_groundPosition = position;
  c->m_facing = forward;
  c->m_movement.upVector = up;
  // The matrix update follows the three writes above so that it can work from the new placement.
  UpdatePlacementMatrix(*c, model->CurrentHalf());
  c->m_stateA &= ~kCharaStateARaised;
}

// The offset starts at -170 and rises along a quarter sine as progress goes from 0 to 1. With
// ground 0, body height 100 and sizeByte 0, top is 375: progress 0 gives -170, 0.5 gives about
// 24.5 and 1 gives 105. A sizeByte of 10 would put the top at 353, which the max lifts back to
// 375, while -10 gives 397.
f32 LoweredOffsetHeight(f32 carrierGround, f32 bodyHeight, f32 progress, i8 sizeByte) {
  // A small model is lifted less; the top never sinks below 375 over the carrier's ground.
  const f32 top = std::max(carrierGround + 375.0f - 2.2f * static_cast<f32>(sizeByte), carrierGround + 375.0f);
  return (top - bodyHeight) * std::sin(std::clamp(progress, 0.0f, 1.0f) * orgl::trig::kPi * 0.5f) - 170.0f;
}

// Picks one source of placement, in order: an explicit pose source, the owner of a linked figure,
// then a carrier that still holds. Only a carrier that no longer holds leads to letting go. The
// partner check at the end runs in each of these cases, but nothing at all happens while the model
// or its joint matrices are absent.
void FollowCarrier(CCharacter* c) {
  assert(c);
  const CCharaModelSet* model = c->GetModel();
  if (!model || !model->poseView.jointMatrices) return;
  CCharacter* carrier = c->m_carrier;
  const SCharaPoseSource& pose = c->m_poseSource;
  const bool linked = (c->m_kindFlags & kCharaKindNoGroundStep) && (c->m_stateA & kCharaStateALinkedFigure) &&
                      c->m_link.owner && UpkeepInBattle(c->m_link.owner);
  // A pose source is followed without asking whether a carrier still holds, so the hold cannot
  // break here while one is set.
  if (pose.source) {
    PlaceOnCarrierBone(c, pose.source, pose.bone, pose.slot, false);
  } else if (linked) {
    PlaceOnCarrierBone(c, c->m_link.owner, c->m_link.value, c->m_hits.grabSlot, false);
  } else if (carrier && CarrierHolds(c, carrier)) {
    // In action 94 the hold goes on, but the bone does not move the character.
    if (RunningActionId(c) != kCarriedHeldAction) {
      if (carrier->m_kindFlags & kCharaKindLarge) {
        PlaceOnCarrierBone(c, carrier, kLargeCarrierBone, 1, false);
      } else if (c->m_stateC & kCharaStateCLowered) {
        PlaceOnCarrierBone(c, carrier, kLoweredCarrierBone, c->m_hits.grabSlot, false);
      } else {
        // This is the one case that may keep the character at its own ground height; a mounted
        // character takes the bone's height instead.
        PlaceOnCarrierBone(c, carrier, c->m_hits.grabKind, c->m_hits.grabSlot, !(c->m_stateA & kCharaStateAMounted));
      }
    }
  } else if (carrier) {
    // With the keep-height bit the character is set down on its ground height and no let-go action
    // is requested.
    if (c->m_stateC & kCharaStateCKeepHeight) {
      c->m_groundPosition.y = c->m_groundHeight;
    } else {
      c->m_requestedActionId = kUpkeepLetGoAction;
    }
    c->BreakHold();
    // Following a bone can leave the facing tilted, so it is flattened and scaled back to length
    // 1: (0.6, 0.8, 0) has a flat length of 0.6 and becomes (1, 0, 0). A facing straight up or
    // down has no flat part and falls back to +z. The up vector is reset to match.
    orgl::S_FLOAT_VECTOR4 f{c->m_facing.x, 0.0f, c->m_facing.z, 0.0f};
    const f32 length = std::sqrt(f.x * f.x + f.z * f.z);
    if (length > 1.1920929e-5f) {
      f.x /= length;
      f.z /= length;
    } else {
      f = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    c->m_facing = f;
    c->m_movement.upVector = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  if (CCharacter* partner = c->m_partner) {
    const bool gone = ((partner->m_stateA & kCharaStateAActive) && partner->IsReleaseRequestedShown()) ||
                      !UpkeepInBattle(partner) || (partner->m_stateA & kCharaStateANoGroundStep);
    if (gone) {
      c->m_requestedActionId = 0;
      c->m_stateB |= kCharaStateBRequest;
      // Clearing the pointer makes this a single request; the next frame finds no partner to test.
      c->m_partner = nullptr;
    }
  }
}

namespace {

constexpr f32 kNamedDrawDistance = 8000.0f;
constexpr f32 kOfficerDrawDistance = 7000.0f;

// Players, and everyone outside the story mode but the kind-9 characters,
// show their running action; in the story a follower shows 0, the rest
// nothing.
i16 ActionDisplayId(const CCharacter& c) {
  const bool player = (c.m_kindFlags & kCharaKindPlayer) != 0;
  // This comes before the action lookup, so a held player shows nothing even while an action runs.
  if (player && (c.m_stats.flags & kCharaStatsHeld)) return -1;
  if (player || (GetGameMode() != 0 && !(c.m_kindFlags & kCharaKindUnflinching9))) {
    const ActionRecord* record = c.m_action.CurrentAction();
    return record ? static_cast<i16>(record->id) : i16{-1};
  }
  return c.HasGroupMode4() ? 0 : -1;
}

}  // namespace

// Does the visual work only for active characters, but clears the own step for all. The frame is
// committed first; targets, ground height and display id follow, then the corrections for a linked
// owner and the work of a newly started action.
void UpdateView(CCharacter* c, f32 step) {
  assert(c);
  if (c->m_stateA & kCharaStateAActive) {
    // Near the first player's camera the body draws its second mesh.
    if ((c->m_kindFlags & kCharaKindUnitParams) && c->m_bodyVisual.modelSet) {
      // Without a players service or a camera the distance stays 0, which counts as being right at
      // the camera.
      f32 distance = 0.0f;
      orgl::S_FLOAT_MATRIX44 camera;
      IBattleWorldPlayers* players = g_BattleWorldServices.players;
      if (players && players->Camera(0, &camera)) {
        const f32 dx = camera.m[3][0] - c->m_position.x, dy = camera.m[3][1] - c->m_position.y,
                  dz = camera.m[3][2] - c->m_position.z;
        distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      c->m_bodyVisual.UpdateAlternateMesh(distance, g_BattleGlobals.playerCount >= 2);
    }
    if (CCharaModelSet* model = c->GetModel()) {
      // Named characters keep their near mesh farther out; soldiers never.
      const i8 rank = c->m_stats.rankClass;
      const f32 limit = rank <= 1 ? kNamedDrawDistance : rank == 2 ? kOfficerDrawDistance : 0.0f;
      SCharaViewBlock& next = model->UpdateBlock(model->NextHalf());
      next.distanceLimit[0] = next.distanceLimit[1] = limit;
    }
    c->CommitFrame();
    c->UpdateTargets();
    // With no battle running the stage is null, and the ground is then taken as flat. The null
    // position makes the call use, and if need be correct, the character's own m_position.
    UpdateGroundHeight(c, g_pBattleMain ? g_pBattleMain->m_stage : nullptr, nullptr);
    c->m_actionDisplayId = ActionDisplayId(*c);
    if ((c->m_stateA & kCharaStateALink) && c->m_link.owner) {
      CCharaModelSet* model = c->GetModel();
      const CCharaModelSet* ownerModel = c->m_link.owner->GetModel();
      if (model && ownerModel) {
        SCharaViewBlock& next = model->UpdateBlock(model->NextHalf());
        const u32 ownerState = ownerModel->blocks[ownerModel->NextHalf()].state;
        // A figure is shown in each view where its owner is not culled, even if its own test
        // culled it or found it out of range. The bits are only ever cleared here, so a culled
        // owner does not hide its figure.
        if (!(ownerState & ViewCulled(0))) next.state &= ~(ViewCulled(0) | ViewOutOfNearRange(0));
        if (!(ownerState & ViewCulled(1))) next.state &= ~(ViewCulled(1) | ViewOutOfNearRange(1));
      }
    }
    if (c->m_kindFlags & kCharaKindLookAt) UpdateLookAt(c, step);
    if (c->m_stateA & kCharaStateAStarted) UpkeepActionStart(c);
  }
  c->m_ownStep = 0.0f;  // the character's step is set again by its next action step
}

// Compares the wanted direction with the remembered one and switches the first fade only when they
// differ, so fades set elsewhere are not overwritten every frame. A defeated character ignores the
// trigger, but its running fades still advance below.
void UpdateChannelFades(CCharacter* c, f32 step) {
  assert(c);
  CCharaModelSet* set = c->GetModel();
  if (!(c->m_stateA & kCharaStateADefeated)) {
    const bool wantOut = c->m_fadeTrigger >= CCharacter::kFadeTriggerOut;
    const bool out = (c->m_fadeState & CCharacter::kFadeStateOut) != 0;
    if (!wantOut && out) {
      c->m_fadeState &= ~CCharacter::kFadeStateOut;
      // The rate is put back to the default only on the way in; a fade out runs at whatever rate
      // is already set.
      c->m_execution.fadeRate = kChannelFadeRate;
      if (set) {
        set->fadeAOut[0] = set->fadeAOut[1] = 0;
        set->fadeAIn[0] = set->fadeAIn[1] = 1;
        set->flags |= kModelSetFadeARises;
      }
    } else if (wantOut && !out) {
      c->m_fadeState |= CCharacter::kFadeStateOut;
      if (set) {
        set->flags &= ~kModelSetFadeARises;
        set->fadeAOut[0] = set->fadeAOut[1] = 1;
      }
    }
  }
  // The missing model is tested only now, so the remembered direction follows the trigger even
  // without one.
  if (!set) return;
  // Every fade the character's code asked for (placement, AI, the trigger)
  // runs here.
  for (u32 v = 0; v < 2; ++v) {
    set->UpdateFadeA(v, c->m_execution.fadeRate, step);
    set->UpdateFadeB(v, kChannelSecondFadeRate, step);
  }
}

// The order matters: pulses are chosen by UpdateHighlight before UpdatePulse advances them, and
// part colour fades are started before UpdateColourFades steps them. A new pulse or fade thus gets
// its first step in the same frame.
void UpdateLate(CCharacter* c, f32 step, u32 suppress) {
  assert(c);
  UpdateChannelFades(c, step);
  static_cast<void>(UpdateHighlight(c, suppress != 0));
  c->m_bodyVisual.UpdatePulse(step);
  for (CVisualObject* o = c->m_attachments.objects; o; o = o->next) {
    if (o->modelSet) o->UpdatePulse(step);
  }
  static_cast<void>(UpdatePartColours(c, suppress != 0));
  static_cast<void>(c->m_bodyVisual.UpdateColourFades(step));
}

namespace {

constexpr u8 kColourStepHeld = 1u << 5;
constexpr f32 kPartColourFadeSeconds = 0.1f;

orgl::S_FLOAT_VECTOR4 PartColour(u32 index) {
  orgl::S_FLOAT_VECTOR4 colour{1.0f, 1.0f, 1.0f, 1.0f};
  IBattleWorldTables* tables = g_BattleWorldServices.tables;
  // White is restored after a failed lookup, so nothing the call may have written to the colour is
  // passed on.
  if (tables && !tables->PartColour(index, &colour))
    colour = {1.0f, 1.0f, 1.0f, 1.0f};
  return colour;
}

}  // namespace

// Starts or ends part colour fades when the requested colour changes. It returns false when the
// step is held or a fade was told to end in this call, and true otherwise, including when
// suppressed.
bool UpdatePartColours(CCharacter* c, bool suppress) {
  assert(c);
  if (c->m_colourStepFlags & kColourStepHeld) return false;
  // Suppressing only skips new changes: running fades and the applied colours stay as they are,
  // and a pending request is picked up once this ends.
  if (suppress) return true;
  bool result = true;
  CCharaVisual& v = c->m_bodyVisual;
  const CCharaModelSet* model = v.modelSet;
  const u32 parts = model ? std::min<u32>(model->partCount, CCharaVisual::kParts) : 0u;
  for (u32 i = 0; i < parts; ++i) {
    if (!model->parts[i]) continue;
    const u8 requested = c->m_partColourRequested[i];
    const u32 bit = 1u << i;
    if (requested >= CCharacter::kPartColourNone) {
      // A fade already marked in endClearMask is on its way out and must not be ended again each
      // frame.
      if ((v.fadeMask & bit) && !(v.endClearMask & bit)) {
        v.EndPartColourFade(i, false, PartColour(0));
        result = false;
      }
      // Forgetting the applied colour lets the same colour be requested again later and start a
      // new fade.
      c->m_partColourApplied[i] = CCharacter::kPartColourNone;
    } else if (requested != c->m_partColourApplied[i]) {
      // The fade starts from colour 0, not from the colour applied before, so a change from 3 to 5
      // also passes through colour 0. Recording the request afterwards keeps it from restarting
      // every frame.
      v.StartPartColourFade(i, PartColour(0), PartColour(requested), kPartColourFadeSeconds, false);
      c->m_partColourApplied[i] = requested;
    }
  }
  return result;
}

namespace {

constexpr u8 kColourStepNoHighlight = 1u << 4;
constexpr u32 kQuietDisplayFlags = 0x8000300u;
constexpr u32 kQuietDisplayBit20 = 1u << 20;
constexpr i32 kPlayerRecordEvent = 13;  // a player record's state that shows no highlight
// Half periods of the pulse by preset, seconds.
constexpr f32 kHighlightHalf[20] = {0.0f,   0.1f,  0.917f, 0.0f,  0.167f, 0.0f,   0.333f, 0.133f, 0.0f,  0.167f,
                                    0.333f, 0.333f, 0.25f, 0.166f, 0.166f, 0.166f, 0.5f,  0.333f, 0.01f, 0.1167f};
constexpr u8 kLevelPresets[5] = {6, 3, 15, 5, 17};
constexpr u8 kAttachmentShowsActionSlot = 1u << 1;  // attachment entry flag

bool PlayerRecordInEvent(u32 player) {
  IBattleWorldPlayers* players = g_BattleWorldServices.players;
  return players && player < 2 && players->CameraMode(player) == kPlayerRecordEvent;
}

bool PlayerResourceSetFlagged() {
  IBattleWorldHolds* holds = g_BattleWorldServices.holds;
  return holds && holds->PlayerResourceSetFlagged();
}

bool HighlightQuiet(const CCharacter* c) {
  const bool player = (c->m_kindFlags & kCharaKindPlayer) != 0;
  const i16 slot = c->m_playerSlot;
  const bool split = (g_BattleGlobals.flags & eBF_SPLIT_VIEW) != 0;
  // The slot is checked for 0 or 1 before the cast, since a character without a slot may carry a
  // negative number.
  if (player && slot >= 0 && slot < 2 && (!split || static_cast<u32>(slot) == g_BattleGlobals.localPlayer) &&
      PlayerRecordInEvent(static_cast<u32>(slot)))
    return true;
  if (g_BattleGlobals.displayFlags & (kQuietDisplayFlags | kQuietDisplayBit20)) return true;
  if ((c->m_stats.flags & kCharaStatsLevelled) && PlayerResourceSetFlagged()) return true;
  if (c->m_stats.flags & kCharaStatsDuel) return true;
  if (GetGameMode() == 3 && g_BattleWorldServices.setPieces && g_BattleWorldServices.setPieces->IsFieldEventBusy())
    return true;
  return split && player && slot >= 0 && slot < 2 && PlayerRecordInEvent(static_cast<u32>(slot));
}

bool Gauge2Full(const CCharacter* c) {
  // A gauge with a maximum of 0 is never full. The comparison is exact, so 99.9 of 100 does not
  // count.
  const SCharaGauge& g = c->m_stats.gauge2;
  return g.max > 0.0f && g.value == g.max;
}

bool HasBuff(const CCharacter* c, u32 bits) { return (c->m_figureBuff.buffWord & bits) != 0; }

void ClearBodyHighlight(CCharacter* c) {
  c->m_bodyVisual.StopPulseAll();  // parts that do not exist are skipped
  c->m_highlightPreset = CCharacter::kHighlightNone;
}

// Type 92 whose type record's word 2 marks it.
bool IsHighlightedType(const CCharacter* c) {
  return c->m_spawnRecord.type == kHighlightedType && c->m_typeWord2 == kHighlightedTypeWord2;
}

// The body's preset: the last check that holds; kHighlightNone for none.
u8 BodyHighlight(const CCharacter* c, f32* half) {
  const u64 stats = c->m_stats.flags;
  const u32 mode = GetGameMode();
  // Later picks overwrite earlier ones, so the order of the checks is their priority, lowest
  // first. With status 15 and status 0 both present, preset 12 is chosen and then replaced by 13.
  // If nothing holds, the half period is left as the caller set it.
  u8 preset = CCharacter::kHighlightNone;
  auto pick = [&](u8 p, f32 h) {
    preset = p;
    *half = h;
  };
  const i32 level = c->m_stats.gaugeLevel;
  if ((stats & kCharaStatsLevelled) && level > 0 && !PlayerResourceSetFlagged()) {
    // Levels above 5 share the last entry: level 1 gives preset 6, while level 7 uses index 4 and
    // gives 17. The test for a level above 0 keeps the index from going negative.
    const u8 p = kLevelPresets[std::min(level, 5) - 1];
    pick(p, kHighlightHalf[p]);
  }
  if ((c->m_kindFlags & kCharaKindControlled) && Gauge2Full(c) && !(stats & kCharaStatsLevelled) &&
      c->m_hits.gauge2Stocks > 0 && mode != 0)
    pick(6, 0.333f);
  const CCharaStatus& status = c->m_status;
  if (status.Has(15)) pick(12, 0.25f);
  if (status.Has(8)) pick(15, 0.166f);
  if (status.Has(26)) pick(14, 0.166f);
  if (status.Has(0)) pick(13, 0.166f);
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  // Everything in this block needs both a command and the record service, including preset 2,
  // which reads only buffs and status 23. Preset 2 wins over 9 when both apply.
  if (const CAiCommand* command = c->m_stats.aiCommand; command && records) {
    const bool named = HasFlag(records->TroopFlags(command), eTF_EVENT_35) && c->m_stats.rankClass <= 2;
    const bool storyUnit =
        mode == 0 && c->m_stats.tailByte == 0 && (records->GroupUnitFlags(command) & eACF_UNIT_1389);
    if (named || storyUnit) pick(9, 0.167f);
    if (HasBuff(c, kCharaBuffRandomMark | kCharaBuffUnknownBit22) || status.Has(23)) pick(2, 0.917f);
  }
  if (HasBuff(c, kCharaBuffHalfPower | kCharaBuffTwoThirdsPower)) pick(10, 0.333f);
  if (HasBuff(c, kCharaBuffUnknownBit19 | kCharaBuffUnknownBit20)) pick(11, 0.333f);
  if (IsHighlightedType(c)) pick(17, 0.333f);
  if (HasBuff(c, kCharaBuffUnknownBit0)) pick(7, 0.133f);
  if (HasBuff(c, kCharaBuffNoNearGround)) pick(8, 0.0f);
  return preset;
}

// An attachment's preset, or kHighlightNone.
u8 AttachmentHighlight(const CCharacter* c, const CVisualObject& o, f32* half) {
  u8 preset = CCharacter::kHighlightNone;
  auto pick = [&](u8 p, f32 h) {
    preset = p;
    *half = h;
  };
  // As for the body, the last match wins, so the running action's attachment overrides all the
  // others.
  if (Gauge2Full(c) && GetGameMode() != 0) pick(6, 0.333f);
  if (c->m_status.Has(8)) {
    if (c->m_action.characterType == 14) pick(16, 0.5f);
    else pick(15, 0.166f);
  }
  if (c->m_status.Has(26)) pick(14, 0.166f);
  if (c->m_stats.aiCommand && HasBuff(c, kCharaBuffPowerTenth | kCharaBuffPowerFifth | kCharaBuffRandomPower | kCharaBuffExtraPower)) pick(1, 0.1f);
  if (IsHighlightedType(c)) pick(17, kHighlightHalf[17]);
  if ((c->m_stats.flags & kCharaStatsLevelled) && c->m_stats.gaugeLevel >= 2) pick(1, 0.1f);
  // The attachment the running action uses, when its entry asks to show it.
  const ActionRecord* action = c->m_action.CurrentAction();
  // The sign test has to come before the cast: a slot of -1 would turn into 65535 and could match
  // an action's slot value by accident.
  if (o.descriptor && (o.descriptor->flags & kAttachmentShowsActionSlot) && action && o.descriptor->slot >= 0 &&
      static_cast<u16>(o.descriptor->slot) == ActionAttachmentSlot(*action))
    pick(4, 0.167f);
  return preset;
}

}  // namespace

// Chooses a pulse for the body and one for each attachment with a model, and returns whether at
// least one is shown. The two are judged separately, so an attachment can pulse while the body
// does not.
bool UpdateHighlight(CCharacter* c, bool suppress) {
  assert(c);
  // This flag leaves running pulses alone, unlike the quiet case below, which stops them all.
  if (c->m_colourStepFlags & kColourStepNoHighlight) return false;
  if (suppress || HighlightQuiet(c)) {
    ClearBodyHighlight(c);
    for (CVisualObject* o = c->m_attachments.objects; o; o = o->next) {
      if (o->modelSet) o->StopPulseAll();
    }
    return false;
  }
  bool shown = false;
  f32 half = 0.0f;
  const u8 preset = BodyHighlight(c, &half);
  if (preset != CCharacter::kHighlightNone) {
    c->m_bodyVisual.StartPulse(preset, 1.0f, half);
    c->m_highlightPreset = preset;
    shown = true;
  } else {
    ClearBodyHighlight(c);
  }
  for (CVisualObject* o = c->m_attachments.objects; o; o = o->next) {
    if (!o->modelSet) continue;
    f32 attachmentHalf = 0.0f;
    const u8 p = AttachmentHighlight(c, *o, &attachmentHalf);
    if (p != CCharacter::kHighlightNone) {
      o->StartPulse(p, 1.0f, attachmentHalf);
      shown = true;
    } else {
      o->StopPulseAll();
    }
  }
  return shown;
}

void UpdateGroundHeight(CCharacter* c, const CStage* stage, orgl::S_FLOAT_VECTOR4* position) {
  assert(c);
  // With the ground kept, the old height, normal and cell data all stay in force.
  if (c->m_stateA & kCharaStateAGroundKept) return;
  SCharaFrameState& f = c->m_frame;
  f32 offset = 0.0f;
  if (c->m_stats.flags & kCharaStatsHeightOffset) {
    f32 progress = 0.0f;
    const CCharaModelSet* model = c->GetModel();
    if ((c->m_stateA & kCharaStateAActive) && model) {
      const MotionChannel& channel = model->channels[0];
      // A motion without a length counts as progress 0, which also avoids dividing by zero.
      if (channel.endFrame > kUpkeepZero) progress = channel.frame / channel.endFrame;
    }
    offset = GetHeightOffset(c->m_stats.heightOffset, f.heightMode, progress);
  }
  if (!stage) {
    f.groundNormal.x = 0.0f;
    f.groundNormal.y = 1.0f;
    f.groundNormal.w = 0.0f;
    // Without a stage the ground lies at height 0, so the offset alone is the height.
    c->m_groundHeight = c->m_landingHeight = offset;
    f.groundKind = 1;
    return;
  }
  orgl::S_FLOAT_VECTOR4& p = position ? *position : c->m_position;
  // Without a cell map the stage gives no extent: every point is on it.
  if (const StageCellMap* grid = stage->m_grid; grid && grid->cellScale > 0.0f) {
    // The scale is in cells per unit, so 200 cells at a scale of 0.01 span 20000 units.
    const f32 limitX = static_cast<f32>(grid->width) / grid->cellScale;
    const f32 limitZ = static_cast<f32>(grid->height) / grid->cellScale;
    // The negated test also catches NaN coordinates. A point outside goes back to the spawn x and
    // z, and the call ends with the last height and cell data; the ground at the new point is read
    // by the next call.
    if (!(p.x >= 0.0f && p.x < limitX && p.z > 0.0f && p.z < limitZ)) {
      p.x = c->m_spawnRecord.logicalPosition.x;
      p.z = c->m_spawnRecord.logicalPosition.z;
      return;
    }
  }
  u32 kind = 0;
  u32 onTerrain = 0;
  f32 h = GetGroundHeightImpl(stage, p, &kind, &onTerrain, kGroundReach, &f.groundNormal, 1) + offset;
  // The floor applies after the offset: ground at -490 with an offset of -30 gives -520 and is
  // raised to -500.
  if (h < kLowestGround) h = kLowestGround;
  c->m_groundHeight = c->m_landingHeight = h;
  f.groundKind = static_cast<u8>(kind);
  // Both bits are cleared first so that at most one describes the current cell. Where neither kind
  // applies, groundCell keeps its last code and is valid only together with one of these bits.
  f.groundFlags &= ~(SCharaFrameState::kGroundCellFirst | SCharaFrameState::kGroundCellSecond);
  u8 code = 0;
  switch (GetGroundCellKinds(stage->m_grid, p.x, p.z, &code)) {
    case 1:
      f.groundFlags |= SCharaFrameState::kGroundCellFirst;
      f.groundCell = code;
      break;
    case 2:
      f.groundFlags |= SCharaFrameState::kGroundCellSecond;
      f.groundCell = code;
      break;
    default:
      f.groundCellNext = 0;
      break;
  }
}
