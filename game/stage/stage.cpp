/*
 * Answers ground and collision queries for callers that may hold no stage, and keeps a table of 64
 * object rectangles. The free functions filter out a null stage, and the collision query also
 * unusable coordinates, before calling the stage's virtual methods. The index AddObjectRect
 * returns is the handle for the other two rectangle methods.
 */
#include "game/stage/stage.h"

#include <cassert>
#include <cmath>

// GroundHeightAt and SegmentBlocked: stage_ground.cpp.
void CStage::TerrainNormalAt(orgl::S_FLOAT_VECTOR4* out, f32 x, f32 z) const { GetTerrainNormal(x, z, out); }

f32 GetGroundHeight(const CStage* stage, const orgl::S_FLOAT_VECTOR4& position) {
  return stage ? stage->GroundHeightAt(position) : 0.0f;
}

namespace {
// NaN fails every comparison; infinity is refused as well, so a later
// segment count stays bounded.
bool Queryable(const orgl::S_FLOAT_VECTOR4& p) {
  return p.x >= 0.0f && p.y >= 0.0f && p.z >= 0.0f && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
}  // namespace

i32 QueryStageCollision(const CStage* stage, orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                        const orgl::S_FLOAT_VECTOR4& end, const orgl::S_FLOAT_VECTOR4& start, f32 radius) {
  assert(hit && normal);
  // Returning here leaves hit and normal unwritten.
  if (!stage || !Queryable(end) || !Queryable(start)) return 0;
  return stage->SegmentBlocked(hit, normal, end, start, radius) ? 1 : 0;
}

bool CStage::GetObjectRect(u32 n, f32 min[2], f32 max[2]) const {
  if (n >= 64) return false;
  // A dropped or never used slot still answers true, with four zeros.
  const f32* r = m_objectRects[n];
  min[0] = r[0], min[1] = r[1], max[0] = r[2], max[1] = r[3];
  return true;
}

i32 CStage::AddObjectRect(f32 minX, f32 minZ, f32 maxX, f32 maxZ) {
  for (i32 n = 0; n < 64; ++n) {
    f32* r = m_objectRects[n];
    // The lowest free slot wins: with 0 to 2 taken and 1 dropped, the next call returns 1.
    if (r[0] != 0.0f || r[1] != 0.0f) continue;
    r[0] = minX, r[1] = minZ, r[2] = maxX, r[3] = maxZ;
    return n;
  }
  return -1;
}

void CStage::DropObjectRect(i32 slot) {
  if (slot < 0 || slot >= 64) return;
  f32* r = m_objectRects[slot];
  // The other slots do not move, so indices already handed out stay valid.
  r[0] = r[1] = r[2] = r[3] = 0.0f;
}
