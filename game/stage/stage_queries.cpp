/*
 * Free functions take a possibly null stage, screen the input and forward to virtual methods, so a
 * derived stage's answers replace the flat defaults here; object rectangles go into a fixed table.
 */
#include "game/stage/stage_queries.h"

#include <cassert>
#include <cmath>

f32 CStage::GroundHeightAt(const orgl::S_FLOAT_VECTOR4&) const { return 0.0f; }
void CStage::TerrainNormalAt(orgl::S_FLOAT_VECTOR4* out, f32, f32) const { *out = {0.0f, 1.0f, 0.0f, 0.0f}; }

bool CStage::SegmentBlocked(orgl::S_FLOAT_VECTOR4*, orgl::S_FLOAT_VECTOR4*, const orgl::S_FLOAT_VECTOR4&,
                            const orgl::S_FLOAT_VECTOR4&, f32) const {
  // Hit and normal stay unwritten, so they hold a result only after a true return.
  return false;
}

f32 GetGroundHeight(const CStage* stage, const orgl::S_FLOAT_VECTOR4& position) {
  return stage ? stage->GroundHeightAt(position) : 0.0f;
}

namespace {
// NaN fails every comparison, so one "not at least 0" test covers both.
bool Queryable(const orgl::S_FLOAT_VECTOR4& p) { return p.x >= 0.0f && p.y >= 0.0f && p.z >= 0.0f; }
}  // namespace

i32 QueryStageCollision(const CStage* stage, orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                        const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to, f32 radius) {
  assert(hit && normal);
  // Runs before the virtual call, so overrides get no NaN or negative coordinate through here.
  if (!stage || !Queryable(from) || !Queryable(to)) return 0;
  return stage->SegmentBlocked(hit, normal, from, to, radius) ? 1 : 0;
}

void CStage::AddObjectRect(f32 minX, f32 minZ, f32 maxX, f32 maxZ) {
  for (f32* r : m_objectRects) {
    // One non-zero minimum marks the slot used: (0, 5) is kept, (0, 0) is taken.
    if (r[0] != 0.0f || r[1] != 0.0f) continue;
    r[0] = minX, r[1] = minZ, r[2] = maxX, r[3] = maxZ;
    return;
  }
}
