#pragma once
// A stage model that carries cloth: an engine cloth model object whose joint
// matrices come from a small arena of its own, stepped by the stage's wind.
// One per node of the stage object data's cloth pool.
#include "engine/cloth/cloth_model_object.h"
#include "engine/core/memory.h"
#include "platform/types.h"

inline constexpr u64 kStageClothArenaBytes = 1280;

class CStageClothModel : public orgl::CClothModelObject {
 public:
  CStageClothModel() = default;
  ~CStageClothModel() override { ReleaseModelData(); }

  // Takes the model, carves its joint matrices (the root and every local
  // bone) from a 1,280-byte arena of `allocator`, puts it at its rest pose
  // facing +z and builds its cloth set. False when the joints do not fit the
  // arena or the model gives no cloth set; ReleaseModelData undoes it.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, orgl::CModelData* model);
  // Frees the arena (once: the allocator is forgotten), then the cloth set
  // and the model references.
  void ReleaseModelData() override;
  // Nothing without a cloth set.
  void StepCloth(f32 step);

  u64 GetArenaUsed() const { return m_arenaUsed; }
  u64 GetArenaCapacity() const { return m_arenaCapacity; }

  // Pool links of the stage object data.
  CStageClothModel* m_poolNext = nullptr;
  u8 m_poolFlag = 0;
  u8 m_param = 0;  // the stage's per-object cloth byte (SetClothParam)

 private:
  orgl::IMemoryAllocator* m_arenaAllocator = nullptr;
  u8* m_arena = nullptr;
  u64 m_arenaUsed = 0;
  u64 m_arenaCapacity = 0;
};
