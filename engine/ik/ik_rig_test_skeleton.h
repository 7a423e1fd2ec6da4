#pragma once
// A 21-joint humanoid for the character IK rig's tests and benchmarks, a
// heap, and a stage whose ground is a plane.
#include <vector>

#include "engine/core/memory.h"
#include "engine/ik/character_ik_rig.h"

namespace orgl::rig_test {

// A 21-joint humanoid: hips at 2, two limbs hanging from it (3-5-7, 4-6-8,
// feet 9, 10), spine 12, chest 13, head 14, two limbs hanging from the chest
// (15-17-19, 16-18-20); 0, 1 and 11 carry no link.
struct RigJoint {
  u32 parent;
  orgl::S_FLOAT_VECTOR4 local;
};
inline const RigJoint kRigSkeleton[21] = {
    {orgl::kNoParentJoint, {0, 0, 0, 0}}, {0, {0, 0, 0, 0}},     {1, {0, 100, 0, 0}},  {2, {10, -5, 0, 0}},
    {2, {-10, -5, 0, 0}},                 {3, {0, -42, 2, 0}},   {4, {0, -42, 2, 0}},  {5, {0, -42, -2, 0}},
    {6, {0, -42, -2, 0}},                 {7, {0, -5, 10, 0}},   {8, {0, -5, 10, 0}},  {2, {0, 0, -5, 0}},
    {2, {0, 12, 0, 0}},                   {12, {0, 25, 0, 0}},   {13, {0, 20, 0, 0}},  {13, {16, 10, 0, 0}},
    {13, {-16, 10, 0, 0}},                {15, {2, -28, 0, 0}},  {16, {-2, -28, 0, 0}}, {17, {0, -25, 2, 0}},
    {18, {0, -25, 2, 0}},
};

class RigModel {
 public:
  explicit RigModel(u32 count = 21) : records(count), parents(count) {
    for (u32 j = 0; j < count; ++j) {
      records[j] = {{1, 1, 1, 0}, {0, 0, 0, 1}, kRigSkeleton[j].local};
      parents[j] = kRigSkeleton[j].parent;
    }
  }
  orgl::S_IK_MODEL_BONES Bones() { return {records, parents}; }
  std::vector<orgl::S_IK_POSE_RECORD> records;
  std::vector<u32> parents;
};

// A stage whose ground is the plane y = height + slope·z.
struct PlaneStage {
  f32 height = 0, slope = 0;
  orgl::S_FLOAT_VECTOR4 normal{0, 1, 0, 0};
  int queries = 0;
  static f32 Height(void* stage, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* n) {
    auto* s = static_cast<PlaneStage*>(stage);
    ++s->queries;
    *n = s->normal;
    return s->height + s->slope * p.z;
  }
  orgl::S_IK_STAGE_GROUND Ground() { return {&PlaneStage::Height, this}; }
};

class RigHeap {
 public:
  RigHeap() { heap.Initialize(memory.data(), memory.size(), 4, 4, 16); }
  std::vector<u8> memory = std::vector<u8>(4 << 20);
  orgl::CMemoryAllocator heap;
};

inline S_FLOAT_VECTOR4 Row(const S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }

}  // namespace orgl::rig_test
