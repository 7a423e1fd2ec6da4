// Anchors and the radius test of the stage objects (the same in every
// class).
#include <cmath>

#include "game/stage/stage_object.h"

namespace {

constexpr u32 kAnchorTypeUsed = 2;
constexpr orgl::S_FLOAT_VECTOR4 kSides[4] = {{-1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 1, 0}};
const orgl::S_FLOAT_VECTOR4 kUp{0.0f, 1.0f, 0.0f, 0.0f};

orgl::S_FLOAT_VECTOR4 AnchorVec(const f32 v[4]) { return {v[0], v[1], v[2], v[3]}; }

orgl::S_FLOAT_VECTOR4 ToWorldPoint(const orgl::S_FLOAT_MATRIX44& world, orgl::S_FLOAT_VECTOR4 p) {
  // The translation row only takes part when w is 1, so whatever fourth value an anchor's table
  // entry holds is replaced here.
  p.w = 1.0f;
  orgl::S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &world, &p);
  return out;
}

f32 DistanceSquaredXZ(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Cosine of the angle between two xz vectors (NaN for a zero one, which
// passes no test).
f32 CosineXZ(f32 ax, f32 az, f32 bx, f32 bz) {
  return (ax * bx + az * bz) / (std::sqrt(ax * ax + az * az) * std::sqrt(bx * bx + bz * bz));
}

}  // namespace

// The height test depends on mode. With mode 0 the object's origin must lie in the window around
// the asker: at y 100 with low -50 and high 200, origins from 50 to 300 pass. Any other mode
// ignores low and wants the asker more than high above the origin. A refusal leaves the distance
// at 0, so callers must read hit or the result first.
bool CStageObject::IsWithinRadius(const StageInteractionQuery& query, f32* distanceSquared, u32* hit,
                                  u32 mode) const {
  *distanceSquared = 0.0f;
  *hit = 0;
  const StageObjectRecord* r = Record();
  if (!r) return false;
  const orgl::S_FLOAT_VECTOR4& p = *query.position;
  const f32 ox = r->world.m[3][0], oy = r->world.m[3][1], oz = r->world.m[3][2];
  if (mode != 0) {
    if (!(p.y > oy + query.high)) return false;
  } else if (!(p.y + query.low <= oy && oy <= p.y + query.high)) {
    return false;
  }
  const f32 dx = ox - p.x, dz = oz - p.z, d2 = dx * dx + dz * dz;
  if (!(d2 <= query.radiusSquared)) return false;
  *distanceSquared = d2;
  *hit = 1;
  return true;
}

// Builds the anchor's frame in local space, then carries it through the object's world matrix. A
// false result leaves out and direction untouched. Unlike TestAnchorApproach, this does not look
// at the anchor's type.
bool CStageObject::GetAnchorMatrix(const orgl::S_FLOAT_VECTOR4& position, u32 anchor, orgl::S_FLOAT_MATRIX44* out,
                                   orgl::S_FLOAT_VECTOR4* direction, bool chooseSide) const {
  const StageObjectRecord* r = Record();
  if (anchor >= m_anchorCount || !r) return false;
  const StageAnchor& a = m_anchors[anchor];
  const orgl::S_FLOAT_VECTOR4 dir = AnchorVec(a.direction), at = AnchorVec(a.position);
  Vec3TransformNormal(direction, &r->world, &dir);
  const orgl::S_FLOAT_VECTOR4 forward{-dir.x, -dir.y, -dir.z, 0.0f};
  orgl::S_FLOAT_MATRIX44 local;
  MatrixLookAt(&local, &forward, &kUp, &at);
  Mat44Multiply(out, &local, &r->world);
  // For interaction kind 4 the nearest box side replaces the table anchor. Its point and direction
  // are already in world space, so the new matrix is not multiplied by the world again.
  if (chooseSide && m_interactionKind == 4) {
    u32 best = 0;
    orgl::S_FLOAT_VECTOR4 bestPoint{};
    f32 bestD = 0.0f;
    for (u32 s = 0; s < 4; ++s) {
      const orgl::S_FLOAT_VECTOR4 p{r->centre.x + r->halfExtent.x * kSides[s].x,
                                    r->centre.y + r->halfExtent.y * kSides[s].y,
                                    r->centre.z + r->halfExtent.z * kSides[s].z, 1.0f};
      const orgl::S_FLOAT_VECTOR4 wp = ToWorldPoint(r->world, p);
      const f32 d = DistanceSquaredXZ(wp, position);
      if (s == 0 || d < bestD) {
        best = s;
        bestD = d;
        bestPoint = wp;
      }
    }
    Vec3TransformNormal(direction, &r->world, &kSides[best]);
    const orgl::S_FLOAT_VECTOR4 f{-direction->x, -direction->y, -direction->z, 0.0f};
    MatrixLookAt(out, &f, &kUp, &bestPoint);
  }
  return true;
}

void CStageObject::TestAnchorApproach(const StageInteractionQuery& query, u32 anchor, f32* distanceSquared,
                                      u32* hit) const {
  *distanceSquared = 0.0f;
  *hit = 0;
  const StageObjectRecord* r = Record();
  if (anchor >= m_anchorCount || !r || m_anchors[anchor].type != kAnchorTypeUsed) return;
  const StageAnchor& a = m_anchors[anchor];
  const orgl::S_FLOAT_VECTOR4& p = *query.position;
  const orgl::S_FLOAT_VECTOR4& f = *query.facing;
  // Half the view angle lies on each side of the facing: 60 degrees gives cos 30, about 0.866.
  const f32 viewCos = std::cos(query.viewAngle * 0.5f);
  const bool closeAnyFacing = m_interactionKind >= 3 && m_interactionKind <= 6;
  const bool sides = m_interactionKind == 4;
  for (u32 s = 0; s < (sides ? 4u : 1u); ++s) {
    orgl::S_FLOAT_VECTOR4 point, dir;
    if (sides) {
      point = ToWorldPoint(r->world, {r->halfExtent.x * kSides[s].x, r->halfExtent.y * kSides[s].y,
                                      r->halfExtent.z * kSides[s].z, 1.0f});
      dir = kSides[s];
    } else {
      point = ToWorldPoint(r->world, AnchorVec(a.position));
      dir = AnchorVec(a.direction);
    }
    if (!(p.y + query.low <= point.y && point.y <= p.y + query.high)) continue;
    const f32 d = DistanceSquaredXZ(point, p);
    if (!(d <= query.radiusSquared)) continue;
    const f32 c = CosineXZ(f.x, f.z, point.x - p.x, point.z - p.z);
    // The upper limit leaves room for rounding just above 1. An asker exactly on the point gets
    // NaN and is not in view.
    const bool inView = c >= viewCos && c <= 1.0000119f;
    // Kinds 3 to 6 also pass with any facing inside half the squared radius: 40000 (radius 200)
    // gives 20000, a distance of about 141.
    if (!inView && !(closeAnyFacing && d < query.radiusSquared * 0.5f)) continue;
    if (m_interactionKind == 2) {
      orgl::S_FLOAT_VECTOR4 wd;
      Vec3TransformNormal(&wd, &r->world, &dir);
      // Kind 2 also needs the asker in front of the anchor, within 60 degrees of its world
      // direction (cosine 0.5).
      if (!(CosineXZ(wd.x, wd.z, p.x - point.x, p.z - point.z) >= std::cos(1.0471976f))) continue;
    }
    *distanceSquared = d;
    *hit = 1;
  }
}

// The anchor only decides whether the move happens; the matrix becomes the object's world matrix
// as given. Returns 3 when refused, 2 when done.
u32 CStageObject::SetWorldMatrixByAnchor(u32 anchor, const orgl::S_FLOAT_MATRIX44& matrix) {
  if (anchor >= m_anchorCount || m_anchors[anchor].type != kAnchorTypeUsed) return 3;
  SetWorldMatrix(matrix);
  return 2;
}
