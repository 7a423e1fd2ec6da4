// The stage sweep of the attack volumes: each volume's shape, as it lies
// this frame, is swept against the stage's walls, objects and ground; a
// contact marks the volume (projectile flag bit 5) and keeps its point and
// normal. Runs in the owner's volume job on a worker: the stage's grids are
// published before the battle runs and the sweep record lives on the
// job's stack, so the query needs no scope of its own.
#include <cassert>
#include <cmath>

#include "game/battle/state/battle_state.h"
#include "game/battle/attack_volume.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/character_state_bits.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_object_damage.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

S_FLOAT_VECTOR4 SweepRow(const orgl::S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }
S_FLOAT_VECTOR4 SweepAlong(const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& d, f32 s) {
  return {p.x + d.x * s, p.y + d.y * s, p.z + d.z * s, 1.0f};
}
f32 SweepLength3(const S_FLOAT_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The volume as a swept segment: a sphere from where it was to where it
// is, a capsule along its length, a box along its longest side with the
// larger of its other half sizes as radius. False without a shape.
bool MakeSweepSegment(const CProjectile& v, S_ATTACK_SHAPE* shape) {
  const S_FLOAT_VECTOR4 p = v.GetPosition();
  switch (v.volumeShapeType) {
    case kVolumeShapeSphere:
      shape->previous = v.volumeShape[0];
      shape->previous.w = 1.0f;
      shape->centre = p;
      shape->radius = v.volumeRadius;
      return true;
    case kVolumeShapeCapsule: {
      const S_FLOAT_VECTOR4 forward = SweepRow(v.transform, 2);
      shape->previous = SweepAlong(p, forward, -v.volumeLength);
      shape->centre = p;
      shape->radius = v.volumeRadius;
      return true;
    }
    case kVolumeShapeBox: {
      const S_FLOAT_VECTOR4& lo = v.volumeBox.minCorner;
      const S_FLOAT_VECTOR4& hi = v.volumeBox.maxCorner;
      const f32 local[3] = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
      S_FLOAT_VECTOR4 centre = p;
      f32 half[3];
      S_FLOAT_VECTOR4 axes[3];
      for (u32 k = 0; k < 3; ++k) {
        const S_FLOAT_VECTOR4 row = SweepRow(v.transform, k);
        centre = SweepAlong(centre, row, local[k]);
        const f32 length = SweepLength3(row);
        half[k] = std::fabs((&hi.x)[k] - (&lo.x)[k]) * 0.5f * length;
        axes[k] = length > 0.0f ? S_FLOAT_VECTOR4{row.x / length, row.y / length, row.z / length, 0.0f} : row;
      }
      u32 k = 0;
      if (half[1] > half[k]) k = 1;
      if (half[2] > half[k]) k = 2;
      shape->previous = SweepAlong(centre, axes[k], -half[k]);
      shape->centre = SweepAlong(centre, axes[k], half[k]);
      shape->radius = std::fmax(half[(k + 1) % 3], half[(k + 2) % 3]);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// The stage marks the attacker's state word B with its own name for the bit.
static_assert(kAttackerHitStageObject == kCharaStateBHitStageObject);

void FillStageAttacker(CCharacter* owner, bool active, StageAttacker* out) {
  assert(owner && out);
  *out = StageAttacker{};
  out->stateFlags = &owner->m_stateB;
  out->attackActive = active;
  out->playerControlled = (owner->m_kindFlags & kCharaKindControlled) != 0;
  out->playerSlot = owner->m_playerSlot;
  // The hit's side byte and character, for the shots of parts it breaks.
  out->side = owner->m_sideBytes[0];
  out->character = owner;
}

void SweepAttackVolumeAgainstStage(CProjectile* volume, bool active) {
  assert(volume);
  S_ATTACK_SHAPE shape{};
  if (!MakeSweepSegment(*volume, &shape)) return;
  shape.kind = eATTACK_SHAPE_SEGMENT;
  shape.enable = 1;
  shape.owner = volume->volumeOwner;
  // A shot that rides the ground does not end on the ground it rides.
  if (volume->shot && volume->shot->Has(shot_bits::kFollowGround)) shape.ownerFlags |= kAttackOwnerNoGround;
  shape.direction = volume->direction;
  SAttackShapeQuery query;
  InitAttackShapeQuery(&query, &shape);
  CollideAttackShape(g_pBattleMain ? g_pBattleMain->m_stage : nullptr, &query, &shape);
  if (!(shape.resultFlags & kAttackShapeTouched)) return;
  volume->flags |= kProjectileGroundContact;
  const S_FLOAT_VECTOR4& c = shape.contact;
  const S_FLOAT_VECTOR4& n = shape.contactNormal;
  const f32 contact[8] = {c.x, c.y, c.z, c.w, n.x, n.y, n.z, n.w};
  for (u32 i = 0; i < 8; ++i) volume->contact[i] = contact[i];
  if (!active || !shape.hitObject || !volume->volumeOwner) return;
  StageAttacker attacker;
  FillStageAttacker(volume->volumeOwner, true, &attacker);
  HitStageObjectPart(shape.hitObject, shape.hitPart, &attacker, c, volume->direction);
}
