/*
 * Moves one character for one frame. StepCharacterMovement gathers the frame's inputs and hands
 * them to UpdateMovement, which rebuilds m_position from m_groundPosition plus the turned and
 * scaled root motion, then applies a pending warp and runs the neighbour queries. The order
 * matters: the warp needs the fresh position, and the queries need the warped one for their cells
 * and body centre. m_groundPosition is the lasting base, so a push or warp must move it too, or
 * the next rebuild loses the change.
 */
#include "game/battle/character_movement.h"

#include <algorithm>
#include <cmath>

#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/character_neighbours.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr f32 kMoveEpsilon = 1.1920929e-5f;
constexpr u32 kRootModeStill = 13;
constexpr u64 kStateBSerialOffset = u64{1} << 34;  // one frame's root offset by the serials
constexpr u64 kMoveStatsGauge2 = u64{1} << 56;

}  // namespace

namespace {

void RunNeighbourQueries(CCharacter& c, const MovementInputs& in, NeighbourQuery& query) {
  SCharaMovement& m = c.m_movement;
  CCharacterQuadTree* grid = in.grid;
  u32 nodeA = 0, nodeB = 0;
  if (grid) {
    const f32 r = c.m_bodyRadius;
    nodeA = grid->GetCellIndex(c.m_position.x - r, c.m_position.z - r, c.m_position.x + r, c.m_position.z + r);
    // The aim cell is a square of side aimRadius centred that far ahead: with 200 and a facing
    // along x it spans 100 to 300 in front.
    const f32 half = query.aimRadius * 0.5f;
    const f32 bx = c.m_position.x + query.direction.x * query.aimRadius;
    const f32 bz = c.m_position.z + query.direction.z * query.aimRadius;
    nodeB = grid->GetCellIndex(bx - half, bz - half, bx + half, bz + half);
  }
  UpdateBodyCenter(c);
  const S_FLOAT_VECTOR4 savedPosition = c.m_position;
  const S_FLOAT_VECTOR4 savedBase = c.m_groundPosition;
  query.savedBase = savedBase;
  const bool player = (c.m_kindFlags & kCharaKindPlayer) != 0;
  const bool mountKind = (c.m_kindFlags & kCharaKindSpecial) != 0;
  if (grid && !c.m_shot.mount) ForEachInNode(*grid, nodeA, &SeparateFromNeighbour, query);
  // The slot spreads the aim searches over seven frames: slot 3 looks again on frames 4, 11 and
  // 18, and this step leaves its aimTarget alone in between.
  if (!(c.m_stats.flags & kCharaStatsEngaged) &&
      (static_cast<i64>(c.m_playerSlot) + static_cast<i64>(in.frameCounter)) % 7 == 0) {
    c.m_shot.aimTarget = nullptr;
    if (grid) ForEachInNode(*grid, nodeB, &FindAimTarget, query);
  }
  const bool otherPlayer = (in.globalFlags & eBF_ONLINE) && player &&
                           std::min<u32>(static_cast<u16>(c.m_playerSlot), 2) != in.localPlayer;
  if (grid && !mountKind && !otherPlayer && grid->HasSpecialEntries())
    ForEachInNode(*grid, nodeA, &FindMountCandidate, query);
  constexpr u64 kFrontBlocked = kCharaStateCAirborne | kCharaStateCHoldCombo;
  // A running hold keeps its frontTarget; otherwise it is dropped and must be found again this
  // frame.
  if (!(c.m_stateA & kCharaStateAHoldTimer)) {
    m.frontTarget = nullptr;
    if (grid && player && !(c.m_stateC & kFrontBlocked) && !(c.m_stats.flags & kMoveStatsGauge2))
      ForEachInNode(*grid, nodeA, &FindFrontTarget, query);
  }
  if (c.IsNotInSpecialAction()) {
    m.specialPartner = nullptr;
    if (grid && player && c.m_stats.gauge1.value >= 1000.0f && !(c.m_stateC & kFrontBlocked)) {
      // The mount search shares bestDistanceSq and may have shrunk it, so the partner search
      // restarts at 300 squared.
      query.bestDistanceSq = 90000.0f;
      ForEachInNode(*grid, nodeA, &FindSpecialPartner, query);
    }
  }
  m.separationOffset = {c.m_groundPosition.x - savedBase.x, c.m_groundPosition.y - savedBase.y,
                        c.m_groundPosition.z - savedBase.z, c.m_groundPosition.w - savedBase.w};
  if (c.m_stateB & kCharaStateBUndoSeparation) {
    c.m_position = savedPosition;
    c.m_groundPosition = savedBase;
  }
}

}  // namespace

void UpdateBodyCenter(CCharacter& c) {
  const f32 half = c.m_height * 0.5f;
  const f32 y = c.m_position.y - half > c.m_groundHeight ? c.m_position.y : c.m_groundHeight + half;
  c.m_bodyCentre = {c.m_position.x, y, c.m_position.z, 1.0f};
}

void ApplyWarp(CCharacter& c) {
  if ((c.m_stateA & (kCharaStateAWarp | kCharaStateAWarpSafe)) == 0) return;
  SCharaMovement& m = c.m_movement;
  // A target with x and z both zero means turn on the spot; its y is ignored.
  if (m.warpTarget.x == 0.0f && m.warpTarget.z == 0.0f) {
    m.warpFacing.w = 0.0f;
    c.m_facing = m.warpFacing;
    c.m_stateA &= ~(kCharaStateAWarp | kCharaStateAWarpSafe);
    return;
  }
  S_FLOAT_VECTOR4 p = c.m_groundPosition;
  const f32 mx = m.warpTarget.x - c.m_position.x;
  const f32 mz = m.warpTarget.z - c.m_position.z;
  if (std::sqrt(mx * mx + mz * mz) >= kMoveEpsilon) {
    p.x += mx;
    p.z += mz;
  }
  // Both facings must be unit vectors, since their dot product serves as the cosine by which the
  // base turns about the target.
  const f32 cs = Vec3Dot(&c.m_facing, &m.warpFacing);
  f32 sn = std::fabs(cs) < 1.0f ? std::sqrt(1.0f - cs * cs) : 0.0f;
  if (m.warpFacing.z * c.m_facing.x > c.m_facing.z * m.warpFacing.x) sn = -sn;
  const f32 rx = p.x - m.warpTarget.x;
  const f32 rz = p.z - m.warpTarget.z;
  p.x = rz * sn + rx * cs + m.warpTarget.x;
  p.z = rz * cs - rx * sn + m.warpTarget.z;
  const f32 rootHeight = c.m_poseAdjust.rootHeight;
  // A placement hold takes the target's height as given. Without it a character on the ground gets
  // the ground height plus the root height, say 12 + 40 = 52, and an airborne one keeps its old
  // base height.
  if (c.m_stateB & kCharaStateBPlacementHold) {
    p.y = m.warpTarget.y - rootHeight;
    c.m_stateB &= ~kCharaStateBPlacementHold;
  } else if ((c.m_stateC & kCharaStateCAirborne) == 0) {
    p.y = c.m_groundHeight;
    m.warpTarget.y = c.m_groundHeight + rootHeight;
  }
  p.w = 1.0f;
  m.warpTarget.w = 1.0f;
  m.warpFacing.w = 0.0f;
  c.m_groundPosition = p;
  c.m_position = m.warpTarget;
  c.m_facing = m.warpFacing;
  if (c.m_stateA & kCharaStateAWarpSafe) {
    m.safeBasePosition = p;
    m.safePosition = m.warpTarget;
    m.safeFacing = m.warpFacing;
  }
  c.m_stateA &= ~(kCharaStateAWarp | kCharaStateAWarpSafe);
}

void UpdateMovement(CCharacter& c, const MovementInputs& in) {
  constexpr u64 kLive = kCharaStateAVisible | kCharaStateAActive;
  // A zero step alone does not stop a character that is both visible and active.
  if (std::fabs(in.stepSeconds) < kMoveEpsilon && (c.m_stateA & kLive) != kLive) {
    UpdateBodyCenter(c);
    return;
  }
  SCharaMovement& m = c.m_movement;
  const bool queries = !in.noNeighbourQueries && !(c.m_stateA & kCharaStateASkipSteps);
  NeighbourQuery query;
  if (queries) {
    if (!(c.m_stateA & kCharaStateAClaimer)) c.m_execution.mountCandidate = nullptr;
    query = MakeNeighbourQuery(c, in.battleFlags, in.globalFlags);
  }
  S_FLOAT_MATRIX44 look;
  MatrixLookDirection(&look, &c.m_facing, &m.upVector);
  S_FLOAT_VECTOR4 root{0.0f, 0.0f, 0.0f, 0.0f};
  if (m.rootMotion != nullptr) {
    if ((c.m_kindFlags & kCharaKindRootMotionOnly) || !in.channelBlending) {
      // The scale is written into the buffer rootMotion points at, so the buffer needs fresh
      // values before the next call, or 5 x 3 = 15 would become 45.
      m.rootMotion->x *= m.rootMotionScale;
      m.rootMotion->z *= m.rootMotionScale;
    }
    if (queries && (c.m_stateB & kStateBSerialOffset)) {
      // A serial of 75 shifts by 15 - 30 = -15. The bit is cleared so the shift happens once; with
      // queries off it stays pending.
      m.rootMotion->x += static_cast<f32>(static_cast<i32>(c.m_frameRandom % 60) - 30);
      m.rootMotion->z += static_cast<f32>(static_cast<i32>(c.m_execution.serial2 % 60) - 30);
      c.m_stateB &= ~kStateBSerialOffset;
    }
    if (m.motionModeId == kRootModeStill) *m.rootMotion = {0.0f, 0.0f, 0.0f, m.rootMotion->w};
    root = *m.rootMotion;
  }
  S_FLOAT_VECTOR4 d;
  Vec4Transform(&d, &look, &root);
  const f32 scale = c.m_modelScale;
  c.m_position = {c.m_groundPosition.x + d.x * scale, c.m_groundPosition.y + d.y * scale * c.m_poseAdjust.verticalScale,
                  c.m_groundPosition.z + d.z * scale, c.m_groundPosition.w};
  if (std::fabs(c.m_facing.y) >= kMoveEpsilon) {
    // A tilted facing gets a minimum height. Factor 0.5 over ground 10 with y 40 lifts by 60.5 -
    // 40 + 10 = 30.5, to 70.5.
    const f32 h = m.minHeightFactor * 121.0f - c.m_position.y + c.m_groundHeight;
    if (h > 0.0f) {
      c.m_groundPosition.y += h;
      c.m_position.y += h;
    }
  }
  // Warp bits stay set on this path and wait for a step with queries.
  if (!queries) {
    UpdateBodyCenter(c);
    return;
  }
  ApplyWarp(c);
  RunNeighbourQueries(c, in, query);
}

bool PushOutOfBody(CCharacter& c, const S_FLOAT_VECTOR4& centre, f32 height, f32 radius, f32 weight) {
  // Height is measured from m_bodyCentre, which the push does not move, so the caller must keep it
  // current.
  const f32 overlap = (c.m_height + height) * 0.5f - std::fabs(c.m_bodyCentre.y - centre.y);
  if (!(overlap > 0.0f)) return false;
  S_FLOAT_VECTOR4 push;
  if (!ComputeBodyPush(c, centre, overlap, radius, weight, &push)) return false;
  c.m_groundPosition.x += push.x;
  c.m_groundPosition.z += push.z;
  c.m_position.x += push.x;
  c.m_position.z += push.z;
  return true;
}

void StepCharacterMovement(CCharacter* character, const SCharaStepContext& context) {
  MovementInputs in;
  in.stepSeconds = character->m_ownStep;
  in.noNeighbourQueries = context.movementFlag != 0;
  if (g_pCharacterSpatialIndex) in.grid = g_pCharacterSpatialIndex->GetHalf(context.spatialHalf).quadTree;
  if (context.frame) {
    in.battleFlags = context.frame->flags;
    in.frameCounter = context.frame->frameCounter;
  }
  in.globalFlags = g_BattleGlobals.flags;
  in.localPlayer = g_BattleGlobals.localPlayer;
  const CCharaModelSet* set = character->GetModel();
  // A null model set counts as blending, so the root motion scale is skipped unless the kind is
  // root motion only.
  in.channelBlending = set == nullptr || set->channels[0].motionIn != nullptr;
  UpdateMovement(*character, in);
}

u16 SeparationWeight(u32 kindFlags) {
  if (kindFlags & kCharaKindLarge) return 2;
  if (kindFlags & kCharaKindSpecial) return 1;
  return 0;
}
