/*
 * Moves a joint with a point that lags behind it, keeping the motion in the point's last two
 * positions. A frame goes through StepSwingPoint, which starts the point on first use and then
 * runs Update, where the character version first shifts the joint by its offset. Each Update reads
 * the joint's translation from the matrix and overwrites it with the point.
 */
#include "game/battle/model/swing_point.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace {

orgl::S_FLOAT_VECTOR4 SwingTranslation(const orgl::S_FLOAT_MATRIX44& m) {
  return {m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
}

}  // namespace

void CSwingPoint::Destroy() {
  // Read before the destructor ends the member's lifetime; with no allocator the object is
  // destroyed but no memory is freed.
  orgl::IMemoryAllocator* from = allocator;
  this->~CSwingPoint();
  if (from) from->Free(this);
}

u32 CSwingPoint::Reset(const orgl::S_FLOAT_MATRIX44& matrix, u32 /*flag*/) {
  previous = current = SwingTranslation(matrix);
  initialised = 1;
  return 0;
}

void CSwingPoint::Update(orgl::S_FLOAT_MATRIX44* m) {
  assert(m);
  orgl::S_FLOAT_MATRIX44 inverse;
  MatrixInverse(&inverse, nullptr, m);
  // Velocity is the last step's movement after clamping, so a point held at the box doesn't build
  // up speed.
  orgl::S_FLOAT_VECTOR4 v{current.x - previous.x, current.y - previous.y - drop, current.z - previous.z,
                          current.w - previous.w};
  const orgl::S_FLOAT_VECTOR4 old = current;
  previous = current;
  const orgl::S_FLOAT_VECTOR4 joint = SwingTranslation(*m);
  const f32 keep = 1.0f - damping;
  current = {old.x + v.x * keep + (joint.x - old.x) * stiffness, old.y + v.y * keep + (joint.y - old.y) * stiffness,
             old.z + v.z * keep + (joint.z - old.z) * stiffness, old.w + v.w * keep + (joint.w - old.w) * stiffness};
  orgl::S_FLOAT_VECTOR4 local;
  Vec4Transform(&local, &inverse, &current);
  // Clamped in the joint's space, so the box turns with the joint.
  local = {std::min(std::max(local.x, boxMin.x), boxMax.x), std::min(std::max(local.y, boxMin.y), boxMax.y),
           std::min(std::max(local.z, boxMin.z), boxMax.z), std::min(std::max(local.w, boxMin.w), boxMax.w)};
  Vec4Transform(&current, m, &local);
  m->m[3][0] = current.x;
  m->m[3][1] = current.y;
  m->m[3][2] = current.z;
  m->m[3][3] = current.w;
}

u32 CCharaSwingPoint::Init(const orgl::S_FLOAT_MATRIX44& matrix, u32 flag) {
  damping = 0.35f;
  stiffness = 0.1f;
  drop = 0.0f;
  boxMin = {flag ? -2.0f : 0.0f, 0.0f, -2.0f, 1.0f};
  boxMax = {2.0f, 2.0f, 2.0f, 1.0f};
  offset = {0.0f, 0.0f, 0.0f, 0.0f};
  previous = current = SwingTranslation(matrix);
  initialised = 1;
  return 0;
}

void CCharaSwingPoint::Update(orgl::S_FLOAT_MATRIX44* m) {
  assert(m);
  // Rows 0-2 are the joint's axes. Shifting first centres both the pull and the box on the offset
  // position.
  for (u32 c = 0; c < 3; ++c)
    m->m[3][c] += offset.x * m->m[0][c] + offset.y * m->m[1][c] + offset.z * m->m[2][c];
  m->m[3][3] += offset.w;
  CSwingPoint::Update(m);
}

bool CreateCharaSwingPoints(orgl::IMemoryAllocator* heap, CSwingPoint* out[2]) {
  assert(heap && out);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  bool ok = true;
  for (u32 i = 0; i < 2; ++i) {
    out[i] = nullptr;
    void* block = heap->AllocAligned(sizeof(CCharaSwingPoint), 16, &info);
    if (!block) {
      ok = false;
      // Carries on so that both slots are set before the release below reads them.
      continue;
    }
    auto* point = new (block) CCharaSwingPoint();
    point->m_refCount = 1;
    point->allocator = heap;
    out[i] = point;
  }
  if (!ok) {
    ReleaseSwingPoint(&out[0]);
    ReleaseSwingPoint(&out[1]);
  }
  return ok;
}

void ReleaseSwingPoint(CSwingPoint** point) {
  assert(point);
  if (*point) static_cast<void>(orgl::ReleaseOwnedResource(*point));
  *point = nullptr;
}

void StepSwingPoint(CSwingPoint* point, orgl::S_FLOAT_MATRIX44* jointMatrix, u32 flag, u32 subSteps) {
  assert(point && jointMatrix);
  if (!point->initialised) static_cast<void>(point->Reset(*jointMatrix, flag));
  point->Update(jointMatrix);
  // Sub-steps start from the matrix just written: with zero offset, a point at -1 and joint at 0
  // goes to -0.9, then coasts by 0.1 * 0.65 to -0.835.
  for (u32 i = 0; i < subSteps; ++i) point->Update(jointMatrix);
}
