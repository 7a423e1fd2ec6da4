#pragma once
// The cloth library as the engine's cloth channel runs it: a worker's
// context is a scratch stack of its own; a job's cloth handle is a cloth set,
// stepped with UpdateBuffered (the job's u16 is the model's variant).
#include "engine/cloth/cloth_object_set.h"
#include "engine/core/cloth_channel.h"

namespace orgl {

class CClothContext : public ScratchStack {
 public:
  explicit CClothContext(IMemoryAllocator* owner) : m_owner(owner) {}
  IMemoryAllocator* GetOwner() const { return m_owner; }

 private:
  IMemoryAllocator* m_owner;
};

class CClothSimulation final : public IClothSimulation {
 public:
  CClothContext* ClothContextInit(IMemoryAllocator* allocator, u32 workSize) override;
  void ClothContextTerm(CClothContext* context) override;
  void ClothBindContext(CClothObjectSet* cloth, CClothContext* context) override;
  void ClothSimulate(CClothObjectSet* cloth, u16 value, f32 step) override;
  void ClothAcquireSharedData(CClothObjectSet* cloth) override;
  void ClothReleaseSharedData(CClothObjectSet* cloth) override;
  void RequestResetAll(CClothObjectSet* set) override;
};

// The process's cloth simulation (stateless).
CClothSimulation* GetClothSimulation();

}  // namespace orgl
