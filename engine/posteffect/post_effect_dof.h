#pragma once
// Depth of field: the merge pass writes, from a one-row lookup texture of
// signed blur amounts by stored depth, the blur amount into the alpha of
// the scene picture; the hexagonal blur adds three directions of two steps
// each. The weight texture and its fill are shared with the game's own
// merge pass.
#include "engine/posteffect/post_effect_functor.h"

namespace orgl {

struct S_POST_EFFECT_TEXTURE_DESC;

// What a row of blur weights is computed from.
struct S_DOF_WEIGHT_PARAMS {
  f32 focus;     // focus distance D
  f32 fov;       // field of view in radians
  f32 aperture;  // A
  f32 nearClip, farClip;
  f32 height;  // of the picture in pixels
  f32 minDepth, maxDepth;
};

// The weight texture's format for a description's: 9, 10 and 24 become
// 0, 1 and 15.
u32 DofWeightFormat(u32 format);
// Bytes of one texel of a weight texture of that format (1 for 15 and 24).
u32 DofWeightTexelBytes(u32 format);
// One byte a column (every byte of a texel alike): 127.5 is sharp, towards
// 255 blurred behind the focus and towards 0 in front of it. A single
// column takes depth 0.
void FillDofWeights(u8* texels, u32 width, u32 texelBytes, const S_DOF_WEIGHT_PARAMS& params);
// A CPU-writable weight texture of the description's size (one reference).
CDX11Texture* CreateDofWeightTexture(CPostEffectContext* context, const S_POST_EFFECT_TEXTURE_DESC& desc);
// Rewrites the texture's first row; false when it cannot be locked.
bool WriteDofWeightTexture(CDX11Texture* texture, const S_DOF_WEIGHT_PARAMS& params);
// The camera values of a weight row from the container ("CAMERA_PARAM_*",
// one float each), the picture height and the viewport's depth range;
// false when one is missing or not a float.
[[nodiscard]] bool ReadDofWeightParams(const CPostEffectParamContainer* container, const CPostEffectShader* shader,
                         CPostEffectContext* context, S_DOF_WEIGHT_PARAMS* out);

class CPostEffectFunctorDOFMerge final : public CPostEffectFunctorDefault {
 public:
  ~CPostEffectFunctorDOFMerge() override;
  [[nodiscard]] bool Init(CPostEffect* postEffect, CPostEffectShader* shader, IPostEffectTextureCreator* creator,
            CPostEffectContext* context) override;
  bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;

  CDX11Texture* GetWeightTexture(u32 i) const { return i < 2 ? m_weights[i] : nullptr; }
  u32 GetCurrentWeight() const { return m_current; }

 private:
  u32 m_current = 0;
  CDX11Texture* m_weights[2] = {};
};

class CPostEffectFunctorRenderHexDOFBase : public CPostEffectFunctorDefault {
 public:
  ~CPostEffectFunctorRenderHexDOFBase() override;
  [[nodiscard]] bool Init(CPostEffect* postEffect, CPostEffectShader* shader, IPostEffectTextureCreator* creator,
            CPostEffectContext* context) override;
  // C (the second output), A and B (the two sources).
  void SetArgs(const f32* args) override;
  bool Render(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;
  bool PreRender(CPostEffectParamContainer*, CPostEffectContext* context, CPostEffectShader*) override;
  bool PostRender(CPostEffectParamContainer*, CPostEffectContext* context, CPostEffectShader*) override;

  virtual bool Finish() { return true; }
  virtual CDX11Texture* GetTargetTexture(u32 technique, const CPostEffectShader* shader) const;
  virtual CDX11Texture* GetOutputTextureC() const { return GetListTexture(m_idC); }
  virtual u32 GetWorkTextureCount() const { return 2; }
  virtual void SetBlendOverride(CPostEffectShader* shader, bool enable, u32 word);

  CDX11Texture* GetWorkTexture(u32 i) const { return i < 2 ? m_work[i] : nullptr; }

 private:
  CDX11Texture* m_work[8] = {};
  f32 m_inclination = 0.0f;
  f32 m_scale = 1.0f;
  u32 m_idA = kPostEffectUnset, m_idB = kPostEffectUnset, m_idC = kPostEffectUnset;
  u8 m_savedMasks[2] = {};
};

// Work targets of a source entry's size, format and view (kind 3, plain),
// shared by the passes that ping-pong through two of them.
[[nodiscard]] bool CreateWorkTextures(IPostEffectTextureCreator* creator, const CDX11Texture* source, CDX11Texture** out,
                        u32 count);
void ReleaseWorkTextures(CDX11Texture** textures, u32 count);

}  // namespace orgl
