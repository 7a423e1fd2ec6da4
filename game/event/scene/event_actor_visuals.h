#pragma once
// The actors' model side over the game's character models: a scene visual
// whose model set holds the body model of the character (from the model
// pools, its data from a model source), its own bone matrices and a pooled
// pose buffer; posed by CSceneCharaVisual::UpdatePose.
#include "game/event/scene/event_actor_table.h"

namespace orgl {
class CModelData;
class IMemoryAllocator;
}  // namespace orgl
class CModelPoolSet;
struct SSceneModelInfo;

// Where the body model data of a character comes from.
class IEventModelSource {
 public:
  virtual ~IEventModelSource() = default;
  // Null when the model is not loaded.
  virtual orgl::CModelData* FindModel(u32 modelId) = 0;
  // Null when the model has no model info (no part sets).
  virtual const SSceneModelInfo* FindModelInfo(u32 modelId) = 0;
};

// The game resource manager's model cache: the pack's first model is the body.
class CModelCacheSource final : public IEventModelSource {
 public:
  orgl::CModelData* FindModel(u32 modelId) override;
  const SSceneModelInfo* FindModelInfo(u32) override { return nullptr; }
};

class CEventActorVisuals final : public IEventActorVisuals {
 public:
  // Null pools or source: the game's (g_pModelPoolSet, the model cache) at
  // each creation. Visuals and their matrices come from `heap`.
  CEventActorVisuals(orgl::IMemoryAllocator* heap, CModelPoolSet* pools = nullptr, IEventModelSource* source = nullptr)
      : m_heap(heap), m_pools(pools), m_source(source) {}

  void SetHeap(orgl::IMemoryAllocator* heap) { m_heap = heap; }

  // The spec's model names the model-cache entry.
  CSceneCharaVisual* CreateFromSpec(u32 kind, u32 model, u32 variant, u8 specByte) override;
  CSceneCharaVisual* CreateFromChara(u32 charaId) override;
  void Release(CSceneCharaVisual* visual) override;
  bool GetBoneMatrix(CSceneCharaVisual* visual, u32 bone, orgl::S_FLOAT_MATRIX44* out) override;
  void SetShown(CSceneCharaVisual* visual, bool shown) override;
  void Pose(CSceneCharaVisual* visual, const EventActorPose& pose) override;
  // Ready once the model pools exist.
  bool IsReady() override { return Pools() != nullptr; }

 private:
  CSceneCharaVisual* Make(u32 modelId);
  CModelPoolSet* Pools() const;
  IEventModelSource* Source();

  orgl::IMemoryAllocator* m_heap;
  CModelPoolSet* m_pools;
  IEventModelSource* m_source;
  CModelCacheSource m_cacheSource;
};
