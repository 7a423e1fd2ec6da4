/*
 * Gives a stage model its joint matrices from an arena, poses it and builds its cloth set, which
 * is then stepped on request. Init must succeed before there is cloth to step, and releasing
 * clears every pointer into the arena.
 */
#include "game/stage/stage_cloth_model.h"

#include <cassert>

#include "engine/scene/motion_blend.h"

namespace {
constexpr orgl::S_ALLOCATION_INFO kClothArenaInfo = orgl::AllocInfo(orgl::kAllocTagGame);
}  // namespace

bool CStageClothModel::Init(orgl::IMemoryAllocator* allocator, orgl::CModelData* model) {
  assert(allocator && model);
  // The joints are carved before the set is built: building it reads them.
  SetModelData(model, nullptr, nullptr, nullptr);
  m_arenaAllocator = allocator;
  m_arena = static_cast<u8*>(allocator->AllocAligned(kStageClothArenaBytes, 16, &kClothArenaInfo));
  // A failed allocation leaves capacity 0, so the size check below fails as well: it needs room
  // for at least the root matrix.
  m_arenaCapacity = m_arena ? kStageClothArenaBytes : 0;
  m_arenaUsed = 0;
  const u64 bytes = (u64{orgl::GetLocalBoneCount(*this)} + 1) * sizeof(orgl::S_FLOAT_MATRIX44);
  if (bytes > m_arenaCapacity) return false;
  auto* joints = reinterpret_cast<orgl::S_FLOAT_MATRIX44*>(m_arena);
  m_arenaUsed = bytes;
  joints[0] = orgl::kIdentityMatrix;
  // The root sits just before the bones, at boneMatrices[-1].
  boneMatrices = joints + 1;

  orgl::SetRestPoseMatrices(this);
  const orgl::S_FLOAT_VECTOR4 forward{0.0f, 0.0f, 1.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_MATRIX44 world;
  MatrixLookAt(&world, &forward, &up, &origin);
  ApplyPose(&world);
  return CreateClothSet(allocator, 0, 0, 1);
}

void CStageClothModel::ReleaseModelData() {
  if (m_arenaAllocator) {
    m_arenaAllocator->Free(m_arena);
    // Forgetting the allocator keeps a second release, such as the destructor's, from freeing the
    // arena again.
    m_arenaAllocator = nullptr;
  }
  m_arena = nullptr;
  m_arenaUsed = 0;
  m_arenaCapacity = 0;
  boneMatrices = nullptr;
  orgl::CClothModelObject::ReleaseModelData();
}

void CStageClothModel::StepCloth(f32 step) {
  if (orgl::CClothObjectSet* set = GetClothSet()) set->Update(step);
}
