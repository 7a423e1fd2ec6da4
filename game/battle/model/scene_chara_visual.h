#pragma once
// The character visual of the scenes outside battle characters (event
// scene characters, the menus' character preview): the battle visual with
// a model identity, a shown flag and a few scene words, and a submission
// of its model set to a scene's draw batches.
#include "engine/core/memory.h"
#include "game/battle/model/chara_visual.h"
#include "platform/types.h"

// A scene's draw batches, as the presentation gives them.
class ISceneDrawBatches {
 public:
  virtual ~ISceneDrawBatches() = default;
  virtual void TakeModelSet(CCharaModelSet* set) = 0;
};

class CSceneCharaVisual : public CCharaVisual {
 public:
  // Each component's value for none; a model load with any of them is
  // refused by the scene code.
  static constexpr u32 kNoModelIdentity[3] = {6, 1612, 12};

  CSceneCharaVisual();
  virtual ~CSceneCharaVisual() = default;
  // Hands the model set to the scene's draw batches when it has one and
  // its visible bit (flags bit 0) is set.
  virtual void SubmitForDraw(ISceneDrawBatches* batches);

  // Whether the identity names a model (no component is its none value).
  [[nodiscard]] bool HasModelIdentity() const;

  u32 sceneWord0 = 0;
  u32 sceneWord1 = 1;  // a per-character value of the scene
  u32 shown = 1;       // the scene clears it to hide the character
  u32 sceneWord2 = 1;
  void* scenePointers[4] = {};
  u32 sceneWord3 = 0;
  u32 modelIdentity[3] = {kNoModelIdentity[0], kNoModelIdentity[1], kNoModelIdentity[2]};
  u32 sceneWord4 = 0;
};

// Made on `heap` (tag 45) and freed through it.
[[nodiscard]] CSceneCharaVisual* CreateSceneCharaVisual(orgl::IMemoryAllocator* heap);
void DestroySceneCharaVisual(CSceneCharaVisual* visual, orgl::IMemoryAllocator* heap);
