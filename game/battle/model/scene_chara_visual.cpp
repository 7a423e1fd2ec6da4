#include "game/battle/model/scene_chara_visual.h"

#include <cassert>
#include <new>

namespace {

constexpr u32 kSceneVisualSetVisible = 1u << 0;

}  // namespace

CSceneCharaVisual::CSceneCharaVisual() = default;

void CSceneCharaVisual::SubmitForDraw(ISceneDrawBatches* batches) {
  if (!batches || !modelSet || !(modelSet->flags & kSceneVisualSetVisible)) return;
  batches->TakeModelSet(modelSet);
}

bool CSceneCharaVisual::HasModelIdentity() const {
  for (u32 i = 0; i < 3; ++i)
    if (modelIdentity[i] == kNoModelIdentity[i]) return false;
  return true;
}

CSceneCharaVisual* CreateSceneCharaVisual(orgl::IMemoryAllocator* heap) {
  assert(heap);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* block = heap->AllocAligned(sizeof(CSceneCharaVisual), alignof(CSceneCharaVisual), &info);
  return block ? new (block) CSceneCharaVisual() : nullptr;
}

void DestroySceneCharaVisual(CSceneCharaVisual* visual, orgl::IMemoryAllocator* heap) {
  if (!visual) return;
  assert(heap);
  // The models go back to the pools before the visual goes.
  visual->Release();
  visual->~CSceneCharaVisual();
  heap->Free(visual);
}
