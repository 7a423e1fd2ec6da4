#pragma once
// The actors' model side over the battle's character visuals: a scene visual
// built by one of the character visual's creation paths (model info for a
// visual spec, model id for a person, custom record for a special person),
// with its parts, attachments, rig and cloth, and its own bone matrices;
// posed by CSceneCharaVisual::UpdatePose.
#include "game/event/scene/event_actor_table.h"

namespace orgl {
class IMemoryAllocator;
}  // namespace orgl
struct CCharaLookRecord;
struct SSceneModelInfo;

// Where the part show-sets and hide-sets of a character come from.
class IEventModelSource {
 public:
  virtual ~IEventModelSource() = default;
  // Null when the model has no model info (no part sets).
  virtual const SSceneModelInfo* FindModelInfo(u32 modelId) = 0;
};

// The game's: its model-info records carry no part sets, so none is found.
class CModelCacheSource final : public IEventModelSource {
 public:
  const SSceneModelInfo* FindModelInfo(u32) override { return nullptr; }
};

class CEventActorVisuals final : public IEventActorVisuals {
 public:
  // The visual specs' kinds run below this; the empty spec's kind (6) and
  // anything past it build nothing.
  static constexpr u32 kSpecKinds = 6;

  // Visuals and their bone matrices come from `heap`; the models from the
  // program's model pools and the battle's model resources. A null source
  // is the game's.
  explicit CEventActorVisuals(orgl::IMemoryAllocator* heap, IEventModelSource* source = nullptr)
      : m_heap(heap), m_source(source) {}

  void SetHeap(orgl::IMemoryAllocator* heap) { m_heap = heap; }

  // A visual spec {kind, model-info id, variant, spec byte}: the model-info
  // route (the unit's parts on model 829).
  CSceneCharaVisual* CreateFromSpec(u32 kind, u32 model, u32 variant, u8 specByte) override;
  // A person's resolved model: the model-id route with its rig, parts and
  // attachments; the bone followers of the persons whose model asks for them.
  CSceneCharaVisual* CreateFromChara(u32 modelId) override;
  // The same with the model-creation option: every part gets a private copy
  // of its model data with its own colour records.
  CSceneCharaVisual* CreateFromCharaWithOption(u32 modelId) override;
  // A special person's 116-byte static model record: the custom-record route
  // (its appearance slots name the parts), composed at once.
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord* record) override;
  void Release(CSceneCharaVisual* visual) override;
  bool GetBoneMatrix(CSceneCharaVisual* visual, u32 bone, orgl::S_FLOAT_MATRIX44* out) override;
  void SetShown(CSceneCharaVisual* visual, bool shown) override;
  void Pose(CSceneCharaVisual* visual, const EventActorPose& pose) override;
  // Ready once the model pools and the battle's model resources exist.
  bool IsReady() override;

 private:
  enum class ERoute : u8 { eModelInfo, eModelId, eModelIdOption, eRecord };
  struct SRequest {
    ERoute route;
    u32 kind = 0, model = 0, variant = 0;
    u8 specByte = 0;
    const CCharaLookRecord* record = nullptr;
  };
  CSceneCharaVisual* Make(const SRequest& request);
  IEventModelSource* Source() { return m_source ? m_source : &m_gameSource; }

  orgl::IMemoryAllocator* m_heap;
  IEventModelSource* m_source;
  CModelCacheSource m_gameSource;
};
