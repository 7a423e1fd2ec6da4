#pragma once
// The velocity (motion-blur) pass of skinned and rigid models: last
// frame's bone matrices and transforms, one source texture in pixel slot
// 0, and its own blending. Callers bracket its single pass with
// ResolvePassCount, which sets the blend state, and EndPass, which
// restores it.
#include "engine/shader/shader.h"

namespace orgl {

class CDX11Texture;

class CMotionBlurShader : public CShader {
 public:
  enum : u32 { eMB_PREV_L2W, eMB_PREV_W2P, eMB_CUR_W2V, eMB_PREV_W2V, eMB_COUNT };
  static constexpr u32 kMaxBones = 128;
  static constexpr u32 kBlendWord = 0x551100;

  ~CMotionBlurShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  u32 ResolvePassCount() override;
  void EndPass() override;
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // The caller's array of `count` bones (three float4 each) becomes the
  // previous bone matrices; it must stay alive until the draw is
  // committed.
  void SetPreviousBones(const S_FLOAT_VECTOR4* matrices, u32 count);
  // The texture sampled in pixel slot 0 (one reference held).
  void SetSourceTexture(CDX11Texture* texture);

  CDX11Texture* m_source = nullptr;
  S_FLOAT_VECTOR4 m_bones[3 * kMaxBones] = {};
  S_FLOAT_MATRIX44 m_prevW2P = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_curW2V = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_prevW2V = kIdentityMatrix;
  i8 m_savedBlend = 0;
  u32 m_savedBlendWord = 0;
};

}  // namespace orgl
