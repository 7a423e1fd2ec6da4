// The character steps of the world's frame, put into the world's step
// slots.
#include "game/battle/character_frame_steps.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/attachment_list.h"
#include "game/battle/character.h"
#include "game/battle/character_tables.h"
#include "game/battle/character_action.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_execution.h"
#include "game/battle/character_movement.h"
#include "game/battle/character_placement.h"
#include "game/battle/model/chara_leg_ik.h"
#include "game/battle/model/mount_ik.h"
#include "game/data/campaign_services.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/pose_step.h"
#include "game/battle/model/skeleton_matrices.h"
#include "game/battle/model/visibility.h"
#include "game/battle/battle_param_tables.h"
#include "game/effect/figure_beam.h"
#include "game/rig/rig_frame.h"
#include "game/rig/rig_param.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_movement.h"

namespace {

// The route grid's cells are 5000 world units square.
constexpr f32 kRouteCellUnits = 5000.0f;

}  // namespace

// The inputs are filled in stages, and each early return leaves the later fields at their
// defaults. The action id and the slot's blend time are read before the model set is tested, so a
// character without a model still reports them.
PoseAdjustInputs MakePoseAdjustInputs(const CCharacter& c) {
  PoseAdjustInputs in;
  const CCharaAction& a = c.m_action;
  const ActionRecord* current = a.CurrentAction();
  // 65535 stands for no running action. Zero could not serve, because 0 is the id of a real
  // action, the one ChooseLegIkMode counts as standing.
  in.currentActionId = current ? current->id : 65535;
  in.slotBlendTime = a.actionSlots[a.currentActionSlot].blendTime;
  const CCharaModelSet* set = c.GetModel();
  if (!set) return in;
  in.blendElapsed = set->channels[0].blendElapsed;
  const SPoseBuffer* record = set->poseView.poseRecord;
  if (!record || !record->working) return in;
  in.pose = record->working;
  in.parents = record->parents;
  // The pose step writes no further than its buffers hold.
  in.jointCount = std::min(set->poseView.jointCount, record->capacity);
  return in;
}

void StepCharacterPoseAdjust(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  // The context is read only by the assert, so the cast keeps a build without asserts from warning
  // about an unused parameter.
  static_cast<void>(context);
  AdjustPose(*c, MakePoseAdjustInputs(*c));
}

// Only x and z are tested, height plays no part. A grid 4 cells wide reaches to 4 * 5000 = 20000,
// so x = 19999 is inside and x = 20000 is already outside.
bool IsOutsideStageGrid(const orgl::S_FLOAT_VECTOR4& p) {
  const CStageMap* map = GetStageSweepGrids().map;
  const CRouteGrid* grid = map ? map->GetRouteGrid() : nullptr;
  // A grid without cells is treated like no grid. Its extent would be 0 and every position would
  // count as outside.
  if (!grid || grid->Width() == 0 || grid->Height() == 0) return false;
  const f32 maxX = static_cast<f32>(grid->Width()) * kRouteCellUnits;
  const f32 maxZ = static_cast<f32>(grid->Height()) * kRouteCellUnits;
  // NaN counts as outside: nothing sound can be swept from it.
  return !(p.x >= 0.0f) || !(p.z >= 0.0f) || !(p.x < maxX) || !(p.z < maxZ);
}

// The mover copies the character's words whole: the stage's names for
// their bits are the character's.
static_assert(kMoverKindPlayer == kCharaKindPlayer && kMoverKindNoGroundStep == kCharaKindNoGroundStep &&
              kMoverKindSpecial == kCharaKindSpecial);
// The stats and state words are handed to the mover without translating a bit, so renumbering a
// flag on one side only has to stop the build here.
static_assert(kMoverStatsFigure == kCharaStatsFigure && kMoverStatsHeld == kCharaStatsHeld);
static_assert(kMoverStateAMoveWhileHeld == kCharaStateAMoveWhileHeld &&
              kMoverStateAMovementGate == kCharaStateAMovementGate && kMoverStateAGone == kCharaStateAGone &&
              kMoverStateAMountBusy == kCharaStateAMountBusy && kMoverStateANoGroundStep == kCharaStateANoGroundStep &&
              kMoverStateADefeated == kCharaStateADefeated && kMoverStateANoGroundStep2 == kCharaStateANoGroundStep2 &&
              kMoverStateATakesMountHits == kCharaStateATakesMountHits);
static_assert(kMoverStateCAirborne == kCharaStateCAirborne && kMoverStateCNoGroundStep == kCharaStateCNoGroundStep);

// The character is copied into a plain mover record, the stage code works on that record alone,
// and the results are copied back. A field the sweep changes reaches the character only if it is
// in the list after the call.
void StepCharacterStageCollision(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  const SStageSweepGrids& grids = GetStageSweepGrids();
  // Either grid is enough to go on. With a stage but no walls the mover still runs, with
  // stageCollisionEnable at 0.
  if (!grids.walls && !grids.stage) return;  // no stage published
  SCharaMovement& mv = c->m_movement;
  SStageMover m;
  m.position = c->m_position;
  m.groundPosition = c->m_groundPosition;
  m.lastWallNormal = mv.lastWallNormal;
  // The previous position is a ground-plane pair: index 0 is x and index 1 is z, not y.
  m.previousPosition[0] = c->m_previousPosition.x;
  m.previousPosition[1] = c->m_previousPosition.z;
  m.sweepRadius = c->m_bodyRadius;
  m.sweepHeight = c->m_height;
  m.side = c->m_stats.forceIndex;
  m.unitClass = static_cast<u8>(c->m_stats.rankClass);
  m.mount = c->m_carrier ? 1 : 0;
  m.actionCode = c->Posture();
  m.typeCode = c->m_action.characterType;
  m.kindFlags = c->m_kindFlags;
  m.statsFlags = c->m_stats.flags;
  m.flagsA = c->m_stateA;
  m.flagsC = c->m_stateC;
  // These four values carry over from frame to frame. They go in here and come back out below, and
  // one missing from either list would lose its history.
  m.blockedTime = mv.blockedTime;
  m.contactState = mv.contactState;
  m.previousContactState = mv.previousContactState;
  m.moveFlags = mv.stageMoveFlags;
  SStageMoveWorld world;
  world.stageCollisionEnable = grids.walls ? 1 : 0;
  // The sweep runs on the frame's scaled step from the context, not on the character's m_ownStep.
  world.stepTime = context.frame->scaledStep;
  MoveCharacterAgainstStage(&world, &m);
  c->m_position = m.position;
  c->m_groundPosition = m.groundPosition;
  mv.lastWallNormal = m.lastWallNormal;
  // The contact normal and the contact value are results only. Unlike the last wall normal they
  // are not loaded into the mover beforehand.
  mv.contactNormal = m.contactNormal;
  mv.contactState = m.contactState;
  mv.previousContactState = m.previousContactState;
  mv.contactValue = m.contactValue;
  mv.blockedTime = m.blockedTime;
  mv.stageMoveFlags = m.moveFlags;
}

// This has to run after the stage collision, since the ground is looked up under the position that
// step leaves behind.
void StepCharacterPostMove(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  static_cast<void>(context);
  // The stage the workers may read is the published one; none, nothing.
  if (const CStage* stage = GetStageSweepGrids().stage) UpdateGroundHeight(c, stage, nullptr);
}

void StepCharacterSkeletonMatrices(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  CCharaModelSet* set = c->GetModel();
  if (!set) return;
  // Rooted at the world matrix the placement wrote into this frame's block.
  set->poseView.block = &set->UpdateBlock(context.frame->frameCounter);
  // The call receives nothing but the set, so this frame's block has to be stored in the pose view
  // before it.
  UpdateCharacterMatrices(set);
}

SPoseStepInputs MakePoseStepInputs(const CCharacter& c, const SWorldFrameContext& frame) {
  SPoseStepInputs in;
  const ModelSetParams* params = c.m_bodyVisual.modelParams;
  // Without model parameters the flag word is 0, and the joint limit and the layer then follow
  // from the kind bits, the class and the model kind alone.
  const u32 paramFlags = params ? params->flags : 0;
  // The model kind is compared as an unsigned 16-bit number.
  const u16 kind = static_cast<u16>(c.m_poseAdjust.modelKind);
  // For a look-setup character of class 0, model kind 64 keeps all joints, while -1 is compared as
  // 65535 and gives the reduced set.
  in.jointLimit = PoseJointLimit((c.m_kindFlags & kCharaKindLookSetup) != 0, c.m_spawnRecord.charaClass, kind, paramFlags);
  in.layered = PoseUsesLayer((c.m_kindFlags & kCharaKindSpecial23) != 0, kind, paramFlags);
  in.shortLayer = PoseLayerIsShort(kind, paramFlags);
  // A swaying character's root is sampled anew; a still one keeps it.
  in.sway = std::fabs(c.m_swayAngle) >= kPoseSwayThreshold;
  in.heightA = (c.m_stateC & kCharaStateCAirborne) != 0;
  in.riding = c.m_carrier != nullptr;
  in.fixedRange = (c.m_stats.flags & kCharaStatsFixedRange) != 0;
  in.worldStepSeconds = frame.scaledStep;
  // The action choice got past its early stop: its channels drive the layer.
  const bool chose = !(c.m_stateA & kCharaStateASkipSteps) && !(c.m_stateB & kCharaStateBHalt);
  // Either state bit is enough to leave both pointers null, and the pose step then gets no action
  // channels. Both otherwise name the character's own model set.
  if (chose) {
    in.actionModelSet = c.GetModel();
    in.actionChannels = c.GetModel();
  }
  return in;
}

void StepCharacterPose(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  CCharaModelSet* set = c->GetModel();
  if (!set) return;
  UpdateCharacterPose(MakePoseStepInputs(*c, *context.frame), set);
}

void StepCharacterVisibility(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  const SWorldFrameContext& frame = *context.frame;
  CCharaModelSet* set = c->GetModel();
  if (!set || !frame.viewRecords || frame.viewCount == 0) return;
  SCharaViewInputs in;
  in.views = frame.viewRecords;
  // Only the first two view records are tested. A frame with 5 views passes 2, and one with a
  // single view passes 1.
  in.viewCount = std::min(frame.viewCount, 2u);
  // The whole frame counter is passed on, it is not reduced to its low bit here.
  in.frameParity = frame.frameCounter;
  UpdateModelSetVisibility(in, set);
}

// ShouldRunCharacterRig passes the model's flag word and the character's kind word to the rig's
// gate as they are, so the two sets of names must mean the same bits.
static_assert(kRigParamOwnRig == ModelSetParams::kFlagSupportRig && kRigParamTalks == ModelSetParams::kFlagTalks);
static_assert(kRigKindSpecial23 == kCharaKindSpecial23);

// This gathers what the gate needs and leaves the decision to ShouldRunSupportJointRig. A set
// lacking the rig or its parameters is refused before anything is gathered.
bool ShouldRunCharacterRig(const CCharacter& c) {
  const CCharaModelSet* set = c.GetModel();
  if (!set || !set->rig || !set->rigParams) return false;
  RigUpdateCharacter r;
  r.active = (c.m_stateA & kCharaStateAActive) != 0;
  const ActionRecord* current = c.m_action.CurrentAction();
  r.hasAction = current != nullptr;
  // An id of 0 is ambiguous by itself, since action 0 exists. hasAction tells a character without
  // an action from one running action 0.
  r.actionId = current ? current->id : 0;
  r.classId = c.m_spawnParams.model.bodyClass;
  r.kindFlags = c.m_kindFlags;
  r.modelId = static_cast<i16>(c.m_spawnParams.model.modelId);
  // The parameters are looked up by the spawned model id, not taken from the body visual. A
  // missing table or entry counts as no flags, and the gate still decides.
  const ModelSetParams* params =
      g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(c.m_spawnParams.model.modelId) : nullptr;
  r.flagWord = params ? params->flags : 0;
  return ShouldRunSupportJointRig(r);
}

// Every check comes before the one call that writes, so a refused character keeps its pose
// untouched. The rig works in place on the working pose.
void RunCharacterSupportRig(CCharacter* c) {
  assert(c);
  if (!ShouldRunCharacterRig(*c)) return;
  CCharaModelSet* set = c->GetModel();
  // The rig parameters are the resource manager's rig set, a copy of its
  // whole file: one short of the evaluators' floats or too long for the
  // private copy is not run.
  const auto* block = dynamic_cast<const CRigParamResource*>(set->rigParams);
  // A resource of another type makes the cast give null, so this one test covers both the wrong
  // type and a rig set of the wrong size.
  if (!block || !block->FitsEvaluators()) return;
  SPoseBuffer* record = set->poseView.poseRecord;
  if (!record || !record->working) return;
  // The rig rewrites joints 62-87 from the ones before them.
  constexpr u32 kRigJointEnd = kRigFirstSecondaryJoint + kRigSecondaryJointCount;
  // The end is 62 + 26 = 88, so a pose of 88 joints passes and one of 87 does not. The smaller of
  // the two counts is taken because the set may name more joints than its buffers hold.
  if (std::min(set->poseView.jointCount, record->capacity) < kRigJointEnd) return;
  // The evaluator gathers every joint of its mask: they must lie inside the
  // pose arrays (a pool's arrays may be shorter than the longest mask).
  if (record->capacity < GetSupportJointRigJointCount(set->rig)) return;
  // The rig sees the same memory through its own joint type, without a copy. Equal sizes keep the
  // two array strides in step, and a field moved in one type has to move in the other as well.
  static_assert(sizeof(PoseJoint) == sizeof(JointPoseRecord));
  RunSupportJointRig(set->rig, *block, reinterpret_cast<JointPoseRecord*>(record->working));
}

namespace {

constexpr u16 kNoActionId = 65535;
constexpr u16 kMimicActionLimit = 1000;  // the owner's own actions; system ones are not mimicked
constexpr u32 kWeaponPlaneCount = 2;

// The running slot of a character, const or not as the character is.
template <class Chara>
auto* RunningSlot(Chara& c) {
  auto& a = c.m_action;
  // There are two slots, 0 and 1. An index beyond them gives null, so callers test the result
  // before using it.
  return a.currentActionSlot < 2 ? &a.actionSlots[a.currentActionSlot] : nullptr;
}

}  // namespace

// The return value only says whether to copy the motion afterwards, not whether a request was
// made. A landed owner in a system action still leaves the figure with a request for action 0, and
// the result is false.
bool RequestOwnerAction(CCharacter* figure) {
  assert(figure);
  CCharacter* owner = figure->m_link.owner;
  if (!owner) return false;
  const ActionRecord* ownerAction = owner->m_action.CurrentAction();
  // The owner's explicit request is looked at before the landing and wins over it. On this path
  // the id is taken as it is, with neither the limit of 1000 nor the figure's own tables
  // consulted.
  if ((figure->m_kindFlags & kCharaKindMimic) && owner->m_status.mimicRequest) {
    figure->m_requestedActionId = ownerAction ? ownerAction->id : kNoActionId;
    figure->m_stateB |= kCharaStateBRequest;
    // Clearing the request makes it count once. If two mimic figures share an owner, the first one
    // stepped takes it.
    owner->m_status.mimicRequest = 0;
    return true;
  }
  if (!(figure->m_kindFlags & (kCharaKindLinked4 | kCharaKindMimic)) || !(owner->m_stateB & kCharaStateBLanding))
    return false;
  bool copy = false;
  // An owner in action 12 gives the figure 12 if its tables have it and 65535 if not, and the
  // motion is copied in both cases. An owner in action 1000, in none, or with the stage-object bit
  // set gives 0 and no copy.
  if (ownerAction && ownerAction->id < kMimicActionLimit && !(owner->m_stateB & kCharaStateBHitStageObject)) {
    const u16 id = ownerAction->id;
    figure->m_requestedActionId = FindAction(*figure, SharedActionTables(), id) ? id : kNoActionId;
    copy = true;
  } else {
    figure->m_requestedActionId = 0;
  }
  figure->m_stateB |= kCharaStateBRequest;
  return copy;
}

// The two halves are independent: the channel needs a model set on both sides, while the slot is
// copied even when there is none.
void CopyOwnerMotion(CCharacter* figure) {
  assert(figure);
  const CCharacter* owner = figure->m_link.owner;
  if (!owner) return;
  const CCharaModelSet* from = owner->GetModel();
  CCharaModelSet* to = figure->GetModel();
  if (from && to) {
    const MotionChannel& src = from->channels[0];
    MotionChannel& dst = to->channels[0];
    // Only the pointers are copied, so both characters play the same motion objects and those must
    // live as long as either channel uses them.
    dst.motionIn = src.motionIn;
    dst.motion = src.motion;
    dst.frame = src.frame;
    dst.blendWeight = src.blendWeight;
    dst.frameAtBlend = src.frameAtBlend;
  }
  const ActionSlot* ownerSlot = RunningSlot(*owner);
  ActionSlot* figureSlot = RunningSlot(*figure);
  if (!ownerSlot || !figureSlot) return;
  figureSlot->blendTime = ownerSlot->blendTime;
  figureSlot->blendFlag = ownerSlot->blendFlag;
  figureSlot->restartFlag = ownerSlot->restartFlag;
  // If the figure has no record of that id it keeps the record it had, though the blend time and
  // flags above are already the owner's.
  if (const ActionRecord* ownerAction = ownerSlot->record) {
    // The figure's own record of the owner's action, when its tables have one.
    if (const ActionRecord* own = FindAction(*figure, SharedActionTables(), ownerAction->id)) figureSlot->record = own;
  }
}

u32 ChooseLegIkMode(const CCharacter& c, bool actionMode) {
  u32 mode = eLEG_IK_MOVE;
  const ActionRecord* current = c.m_action.CurrentAction();
  const u32 action = current ? current->id : 65535;
  // Actions from 2000 up skip the whole choice, so they keep eLEG_IK_MOVE even in the air.
  if (actionMode && current && action < 2000) {
    static constexpr u32 kStandActions[] = {1600, 1612, 1622, 900, 920, 1671, 1670, 942, 910};
    const bool airborne = (c.m_stateC & kCharaStateCAirborne) != 0;
    const bool legsFree = (c.m_stateB & kCharaStateBLegsFree) != 0;
    const bool standing = action == 0 || c.Posture() == 9 || c.Posture() == 4 ||
                          std::find(std::begin(kStandActions), std::end(kStandActions), action) != std::end(kStandActions);
    // A carried character fails this test whatever its action. It then keeps the motion's legs
    // unless it is airborne or asks for free legs.
    if (!airborne && !c.m_carrier && !legsFree && standing) {
      mode = eLEG_IK_STAND;
    } else if (airborne || legsFree) {
      mode = eLEG_IK_AIRBORNE;
    }
  }
  // This comes last because it overrides everything above, the airborne mode included.
  if (GetGameMode() == 3 && (c.m_stateA & kCharaStateAWarped)) mode = eLEG_IK_MOVE;
  return mode;
}

orgl::S_FLOAT_MATRIX44 LegIkGroundFrame(const CCharacter& c) {
  orgl::S_FLOAT_VECTOR4 forward{c.m_facing.x, 0.0f, c.m_facing.z, 0.0f};
  // A facing of (3, 5, 4) drops its height and has a level length of 5, which gives (0.6, 0, 0.8).
  const f32 length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
  // A NaN length fails the comparison and an infinite one fails isfinite, so both fall back to +z
  // instead of spreading through the frame.
  if (length > 1.1920929e-5f && std::isfinite(length)) {
    forward.x /= length;
    forward.z /= length;
  } else {
    forward = {0.0f, 0.0f, 1.0f, 0.0f};
  }
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_MATRIX44 frame;
  MatrixLookAt(&frame, &forward, &up, &c.m_groundPosition);
  return frame;
}

// A body with mount IK never falls through to the leg IK or the full-body rig. Without a player
// riding it, its legs stay as the motion left them.
void UpdateCharacterLegIk(CCharacter* c, bool actionMode, f32 seconds) {
  assert(c);
  CCharaVisual& body = c->m_bodyVisual;
  if (body.modelSet && body.mountIk) {
    const CCharacter* rider = c->m_shot.rider;
    if (rider && (rider->m_kindFlags & kCharaKindPlayer)) {
      // The feet stand half the body's length (its box less the margin) either way.
      const CCharaModelSet& set = *body.modelSet;
      // The clamp matters for a short body: where the margin exceeds half the box's length, the
      // reach becomes 0 instead of turning negative and swapping the two feet.
      const f32 reach = std::max(0.0f, 0.5f * (set.boxMax.z - set.boxMin.z) - CCharaVisual::kBoundsMargin);
      const orgl::S_FLOAT_MATRIX44 frame = LegIkGroundFrame(*c);
      orgl::S_FLOAT_VECTOR4 ground[2];
      MountGroundPoints(GetStageSweepGrids().stage, frame, reach, ground);
      body.UpdateMountIk(seconds, ChooseLegIkMode(*c, actionMode), frame, ground, 1.0f);
    }
  } else if (body.modelSet && body.legIk) {
    body.UpdateLegIk(LegIkGroundFrame(*c), ChooseLegIkMode(*c, actionMode), GetStageSweepGrids().stage);
  }
  // The full-body rig once a frame, over whatever the legs made of the pose.
  if (body.modelSet && body.ikRig && !body.mountIk)
    body.UpdateIkRig(LegIkGroundFrame(*c), c->m_facing, seconds, GetStageSweepGrids().stage);
  // The bit is cleared last because ChooseLegIkMode reads it above, and outside the branches so
  // that a request ends with this call even for a character without a model.
  c->m_stateB &= ~kCharaStateBLegsFree;
}

void UpdateWeaponPlanes(CCharacter* c) {
  assert(c);
  CVisualObject* attachment = c->m_attachments.FindBySlot(0);
  if (!attachment || !attachment->HasFigurePlane(0) || !attachment->HasFigurePlane(1) || !c->m_boneBuffer) return;
  // Joints 19-22 are read from the body's matrices.
  const CCharaModelSet* body = c->m_bodyVisual.modelSet;
  // Joint 22 is the highest one used, so the body needs at least 23 joints.
  if (!body || body->poseView.jointCount <= 22) return;
  // Joint pairs of planes 0 and 1; -1: the plane is left as it is.
  i32 spans[kWeaponPlaneCount][2] = {{-1, -1}, {-1, -1}};
  // The bits are tested in order, so A wins over B and B over C when several are set.
  if (c->m_stateC & kCharaStateCWeaponPlaneA) {
    spans[0][0] = 19, spans[0][1] = 21;
    spans[1][0] = 19, spans[1][1] = 22;
  } else if (c->m_stateC & kCharaStateCWeaponPlaneB) {
    spans[0][0] = 20, spans[0][1] = 22;
    spans[1][0] = 20, spans[1][1] = 21;
  } else if (c->m_stateC & kCharaStateCWeaponPlaneC) {
    // Only plane 0 gets a span here. Plane 1 keeps its -1 and is skipped below, so neither its
    // span nor its visibility changes.
    spans[0][0] = 21, spans[0][1] = 22;
  } else {
    for (u32 n = 0; n < kWeaponPlaneCount; ++n) attachment->GetFigurePlane(n)->m_visible = 0;
    return;
  }
  for (u32 n = 0; n < kWeaponPlaneCount; ++n) {
    if (spans[n][0] < 0) continue;
    orgl::S_FLOAT_VECTOR4 a{0.0f, 0.0f, 0.0f, 1.0f};
    orgl::S_FLOAT_VECTOR4 b = a;
    // Without this frame's matrices the plane keeps its last span.
    if (!c->m_bodyVisual.GetVisualJointPosition(&a, static_cast<u32>(spans[n][0])) ||
        !c->m_bodyVisual.GetVisualJointPosition(&b, static_cast<u32>(spans[n][1])))
      continue;
    CFigureBeam* plane = attachment->GetFigurePlane(n);
    plane->SetBeam(a, b);
    plane->m_visible = 1;
  }
}

// The slot names do not match the functions one for one: the pose function sits in the motion
// slot, the matrices in the pose slot and the visibility test in the matrices slot. The order of
// the lines is not the running order either. Clearing first leaves null in any slot this list does
// not fill.
void InstallCharacterSteps() {
  for (CharaStepFn& step : g_charaSteps) step = nullptr;
  g_charaSteps[kCharaStepActions] = &UpdateActions;
  g_charaSteps[kCharaStepMotion] = &StepCharacterPose;
  g_charaSteps[kCharaStepMovement] = &StepCharacterMovement;
  g_charaSteps[kCharaStepMotionHeight] = &StepCharacterPoseAdjust;
  g_charaSteps[kCharaStepGround] = &StepCharacterStageCollision;
  g_charaSteps[kCharaStepPostMove] = &StepCharacterPostMove;
  g_charaSteps[kCharaStepPose] = &StepCharacterSkeletonMatrices;
  g_charaSteps[kCharaStepMatrices] = &StepCharacterVisibility;
  g_charaSteps[kCharaStepReactions] = &StepCharacterExecution;
  g_charaSteps[kCharaStepBodyCentre] = &StepCharacterBodyCentre;
  g_charaSteps[kCharaStepPlacement] = &StepCharacterPlacement;
}

void RemoveCharacterSteps() {
  for (CharaStepFn& step : g_charaSteps) step = nullptr;
}
