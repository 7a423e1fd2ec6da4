/*
 * Turns the transform of a placed object into points in world space that searches can measure
 * against. Both classes compute their points when the transform is set and keep them, so queries
 * read stored values and never the matrix. A later change of the transform shows only after the
 * compute method runs again. Distances ignore height throughout.
 */
#include "game/stage/stage_object_markers.h"

#include <cmath>

#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object_kinds.h"

namespace {

constexpr f32 kMarkerFacingEpsilon = 1.1920929e-5f;
// Indexed by height class: class 1 adds 240 to y.
constexpr f32 kMarkerLift[9] = {150.0f, 240.0f, 75.0f, 175.0f, 200.0f, 175.0f, 200.0f, 175.0f, 175.0f};

orgl::S_FLOAT_VECTOR4 MarkerWorldPoint(const StageObjectRecord& r, f32 x, f32 y, f32 z) {
  const orgl::S_FLOAT_VECTOR4 local{x, y, z, 1.0f};
  orgl::S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &r.world, &local);
  return out;
}

// The z axis flattened to the floor, (0, 0, 1) when it stands upright.
orgl::S_FLOAT_VECTOR4 MarkerFloorFacing(const StageObjectRecord& r) {
  const f32 x = r.world.m[2][0], z = r.world.m[2][2];
  const f32 length = std::sqrt(x * x + z * z);
  // Avoids dividing by a length near zero. Otherwise an axis of (3, 5, 4) has floor length 5 and
  // gives (0.6, 0, 0.8).
  if (length <= kMarkerFacingEpsilon) return {0.0f, 0.0f, 1.0f, 0.0f};
  return {x / length, 0.0f, z / length, 0.0f};
}

f32 MarkerDistanceXZ(const orgl::S_FLOAT_VECTOR4& p, f32 x, f32 z) {
  const f32 dx = p.x - x, dz = p.z - z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// ---- Marker.

void CStageMarker::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  Record()->stateFlags |= kStageStateUpdate;
  ComputeMarkerPoint();
}

void CStageMarker::ComputeMarkerPoint() {
  const StageObjectRecord* r = Record();
  if (!r) return;
  m_facing = MarkerFloorFacing(*r);
  // The class starts as 65535, so until SetMarker runs the point comes from the first anchor or
  // the position.
  if (m_heightClass == 0) {
    m_markerPoint = MarkerWorldPoint(*r, 75.0f, 0.0f, -25.0f);
  } else if (m_anchorCount == 0) {
    m_markerPoint = *GetPosition();
  } else {
    const f32* p = m_anchors[0].position;
    m_markerPoint = MarkerWorldPoint(*r, p[0], p[1], p[2]);
  }
}

void CStageMarker::SetMarker(u16 id, u16 heightClass, f32 radius) {
  m_markerId = id;
  m_heightClass = heightClass;
  m_radius = radius;
  // The height class decides where the point comes from, so it must be computed again.
  ComputeMarkerPoint();
}

bool CStageMarker::GetMarkerPosition(orgl::S_FLOAT_VECTOR4* out) const {
  const StageObjectRecord* r = Record();
  if (!r || !(r->stateFlags & kStageStateVisible) || m_markerId == kStageNoMarker) return false;
  *out = m_markerPoint;
  // The lift goes on the copy, so repeated calls do not add up. Classes from 9 on, the default
  // included, get none.
  if (m_heightClass < 9) out->y += kMarkerLift[m_heightClass];
  return true;
}

bool CStageMarker::IsPointInMarkerRadius(const orgl::S_FLOAT_VECTOR4& point) const {
  return MarkerDistanceXZ(m_markerPoint, point.x, point.z) <= m_radius;
}

f32 CStageMarker::DistanceXZ(f32 x, f32 z) const { return MarkerDistanceXZ(m_markerPoint, x, z); }

void CStageMarker::ApplyDisplayCode(u32 code) {
  StageObjectRecord* r = Record();
  if (!r) return;
  switch (code) {
    case 0:
    case 4:
      r->stateFlags |= kStageStateVisible;
      break;
    case 1:
    case 5:
      r->stateFlags &= ~kStageStateVisible;
      break;
    case 2:
      r->stateFlags |= kStageStateCollision;
      break;
    case 3:
      r->stateFlags &= ~kStageStateCollision;
      break;
    default:
      break;
  }
}

// ---- Approach object.

void CStageApproachObject::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  Record()->stateFlags |= kStageStateUpdate;
  ComputeApproachPoints(0);
  // Parameter 1 and 2 tie it to a scenario flag.
  const u32 p = m_class ? m_class->parameter : 0;
  const u8 flags = StageScenarioFlags();
  // Without a class p is 0, so the object is present.
  SetStageObjectPresent(this, p == 1 ? (flags & kScenarioFlagUnknownBit5) != 0 : p == 2 ? (flags & kScenarioFlagUnknownBit6) != 0 : true);
}

void CStageApproachObject::ComputeApproachPoints(u32 mode) {
  const StageObjectRecord* r = Record();
  if (!r) return;
  m_facing = MarkerFloorFacing(*r);
  // Without anchors only point 0 is written, and mode 3 neither reverses the facing nor moves the
  // point.
  if (m_anchorCount == 0) {
    if (mode == 1)
      m_points[0] = MarkerWorldPoint(*r, 175.0f, 50.0f, -27.24715f);
    else if (mode == 2)
      m_points[0] = MarkerWorldPoint(*r, -0.027433f, 50.0f, -5.0f);
    else
      m_points[0] = *GetPosition();
    return;
  }
  const u32 n = m_anchorCount < 2 ? m_anchorCount : 2;
  for (u32 i = 0; i < n; ++i) {
    const f32* p = m_anchors[i].position;
    orgl::S_FLOAT_VECTOR4& point = m_points[i];
    point = MarkerWorldPoint(*r, p[0], p[1], p[2]);
    f32 ahead = 0.0f;
    if (mode == 1) {
      ahead = 10.0f;
    } else if (mode == 2) {
      ahead = 15.0f;
    } else if (mode == 3) {
      // Taken from the unflattened axis, so only this mode can change y. With an axis of (0, 0,
      // 1), a point at z 100 moves to 85; mode 1 would give 110.
      m_facing = {-r->world.m[2][0], -r->world.m[2][1], -r->world.m[2][2], 0.0f};
      ahead = 15.0f;
    }
    point.x += m_facing.x * ahead;
    point.y += m_facing.y * ahead;
    point.z += m_facing.z * ahead;
  }
}

f32 CStageApproachObject::NearestPointDistance(f32 x, f32 z) {
  m_chosenPoint = 0;
  f32 d = MarkerDistanceXZ(m_points[0], x, z);
  if (m_anchorCount >= 2) {
    const f32 d1 = MarkerDistanceXZ(m_points[1], x, z);
    // On a tie point 0 stays chosen.
    if (d1 < d) {
      m_chosenPoint = 1;
      d = d1;
    }
  }
  return d;
}
