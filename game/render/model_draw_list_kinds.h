#pragma once
// The list kinds: each sets the render state its passes need around the
// opaque and translucent ranges of a closed list, draws them through the
// shared loop and restores the stencil (off, mask 255, always/255/255,
// keep) and the cull mode afterwards.
#include "game/render/draw_list_drawing.h"
#include "game/render/model_draw_list.h"

class CModelStateDrawList : public CModelDrawList {
 public:
  static constexpr u32 kSourceOverAlpha = 5587968;  // src x alpha + dst x (1 - alpha), colour and alpha

  void Draw(orgl::CScene* scene) override;
  virtual void DrawOpaque(orgl::CScene* scene);
  virtual void DrawTranslucent(orgl::CScene* scene);
  virtual void DrawOpaqueAlternate(orgl::CScene* scene);

  u32 viewIndex = 0;
  u32 blendWord = kSourceOverAlpha;
  u32 cullMode = 2;
  u32 opaqueAlphaRef = 128;
  u32 translucentAlphaRef = 100;
  u32 depthWrite = 1;
  u32 alphaWrite = 1;
  u32 alphaTest = 0;
  u32 stencilEnable = 0;
  u32 stencilWriteMask = 255;
  u32 stencilFailOp = 0, stencilDepthFailOp = 0, stencilPassOp = 0;
  u32 stencilFunc = 7, stencilRef = 255, stencilReadMask = 255;
  u32 remapMode = 0;

 protected:
  // The list's stencil and cull, depth test on.
  void ApplyStencilAndCull(orgl::CScene* scene) const;
  // Drawn ranges end the scene's shader; stencil reset, cull restored.
  static void Restore(orgl::CScene* scene, u32 savedCull, bool drew);
  // One range with the list's states: opaque unblended, translucent
  // blended with the list's blend word.
  void DrawStatePass(orgl::CScene* scene, const SDrawRange& range, bool translucent);
  // Calls slot 1, as the translucent callback of the translucent kinds.
  void DrawTranslucentAsDraw(orgl::CScene* scene) { Draw(scene); }
  SDrawContext m_context;
};

class CPlayerViewDrawList : public CModelStateDrawList {};

class COpaqueDrawList : public CModelStateDrawList {
 public:
  void Draw(orgl::CScene* scene) override { DrawOpaque(scene); }
  void DrawTranslucent(orgl::CScene*) override {}
};

class CTranslucentDrawList : public CModelStateDrawList {
 public:
  void Draw(orgl::CScene* scene) override;
  void DrawTranslucent(orgl::CScene* scene) override { DrawTranslucentAsDraw(scene); }
};

class CBlendedDrawList : public CModelStateDrawList {
 public:
  void Draw(orgl::CScene* scene) override;
  void DrawTranslucent(orgl::CScene* scene) override { DrawTranslucentAsDraw(scene); }
};

class CCascadeDrawList : public CModelStateDrawList {
 public:
  void Draw(orgl::CScene* scene) override;
};

// Four cascade lists behind one object, opened, closed and sized together.
class CCascadeDrawListSet {
 public:
  static constexpr u32 kLists = 4;
  // False at the first list already open (those before it stay open).
  [[nodiscard]] bool Begin(CDrawWordStack* stack);
  void End(bool translucentByDepthOnly, bool sortWithinBucket, bool singleInstanceTranslucent);
  [[nodiscard]] bool AllocateBuffers(orgl::IMemoryAllocator* allocator, u32 buckets, u32 entries, u32 instances);
  void ReleaseBuffers();
  CCascadeDrawList lists[kLists];
};

// Pass callbacks a scene pass stores with a list (the argument is a
// CModelStateDrawList pointer, see ListArgument).
void CallDrawListDraw(orgl::CScene* scene, u64 list);
void CallDrawListDrawTranslucent(orgl::CScene* scene, u64 list);
void CallDrawListDrawOpaqueAlternate(orgl::CScene* scene, u64 list);
inline u64 ListArgument(CModelStateDrawList* list) { return reinterpret_cast<u64>(list); }
