#pragma once
// The character model manager as the model update system drives it: the
// model pools made with the system and destroyed with it, and once a frame
// every taken model set that the walk takes recorded into the model-object
// channel and handed this frame's buffers. The composition root hands the
// game resource manager this source (GetCharaModelSource), which then makes
// the update system, and so the pools, when it starts.
#include "engine/core/model_update_system.h"
#include "game/battle/model/model_pools.h"

class CCharaModelSource final : public orgl::ICharacterModelSource {
 public:
  // Takes the taken model sets the walk takes (state bit 5 and flags bit 15
  // clear), in take order; the update system then visits them by index.
  u32 GetModelCount() override;
  orgl::S_CHARACTER_MODEL_STATE GetModelState(u32 model) override;
  u32 GetLayerMask() override { return m_layerMask; }
  // Records the set's part models (skinning palettes, cloth) from its joint
  // matrices, then binds the set's buffers of the next frame: both from the
  // update system's current half, which lives through the next frame.
  void RecordModelMotionUpdate(u32 model, orgl::CModelObjectChannel* channel, orgl::S_FRAME_BUFFER* work,
                               f32 step) override;
  // The sets take their matrices from the frame half themselves.
  void SetBoneMatrices(u32, orgl::S_FLOAT_MATRIX44*) override {}
  bool IsInitialized() override { return g_pModelPoolSet != nullptr; }
  // The pools, from the update system's allocator.
  [[nodiscard]] bool Initialize(orgl::IMemoryAllocator* allocator) override;
  void Shutdown() override { DestroyModelPoolSet(); }

  void SetLayerMask(u32 mask) { m_layerMask = mask; }
  void SetPoolSizes(const SModelPoolSizes& sizes) { m_sizes = sizes; }

 private:
  SModelPoolSizes m_sizes;
  u32 m_layerMask = ~0u;
  u32 m_count = 0;
  CCharaModelSet* m_sets[768] = {};
};

// The game's one source; the composition root puts it in the update system's services.
CCharaModelSource* GetCharaModelSource();
// The update system's services over the game's source, the engine's cloth
// simulation and model-object operations; no batched primitive drawer.
const orgl::S_MODEL_UPDATE_SERVICES* GetCharaModelUpdateServices();
