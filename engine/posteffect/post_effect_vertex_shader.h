#pragma once
// The vertex shaders that place the full-screen quad of every pass and hand
// the pixel shader its texture coordinates, and in the sampling variants N
// pre-computed sample offsets (two a float4).
#include "engine/core/resource.h"
#include "engine/posteffect/post_effect_common.h"

namespace orgl {

class CDX11HLVertexShader;
class CDX11VertexStream;
class CDX11VertexDeclaration;

// The variant a file's vertex-shader record names that is never cached.
constexpr u32 kPostEffectUserVariant = 256;
constexpr u32 kPostEffectSamplingVariants = 9;

class CPostEffectVertexShader : public CResource {
 public:
  // The variant's object made from the bytecode, or null (variants 0-8 and
  // 256).
  [[nodiscard]] static CPostEffectVertexShader* Create(u32 variant, IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                         const void* bytes, u32 size);
  void Destroy() override;

  // The quad the shader draws (each gains a reference).
  void SetQuad(CDX11VertexStream* stream, CDX11VertexDeclaration* declaration);
  // Shader, declaration and quad stream (stride 32) where they differ.
  void Bind(CPostEffectContext* context);
  // Float4 values of offsets; more than the variant holds are cut.
  virtual void SetSamplingOffsets(const f32* offsets, u32 count) {
    (void)offsets;
    (void)count;
  }
  // "g_vPosOffset", "g_vTexParam" and the sampling offsets.
  virtual void Commit(CPostEffectContext* context);

  void SetTexParam(const f32 param[4]);
  const f32* GetTexParam() const { return m_texParam; }
  void SetPositionOffset(f32 x, f32 y) {
    m_positionOffset[0] = x;
    m_positionOffset[1] = y;
  }
  u32 GetVariant() const { return m_variant; }
  CPostEffectVertexShader(IMemoryAllocator* allocator, u32 variant) : m_allocator(allocator), m_variant(variant) {}
  u32 GetVertexCount() const { return m_vertexCount; }
  CDX11HLVertexShader* GetDeviceShader() const { return m_shader; }
  // Float4 offsets the variant holds (0 without).
  virtual u32 GetOffsetCapacity() const { return 0; }
  virtual const f32* GetOffsets() const { return nullptr; }

 protected:
  ~CPostEffectVertexShader() override;
  virtual bool LookupExtraConstants() { return true; }
  [[nodiscard]] bool Initialize(CDX11GraphicsDevice* device, const void* bytes, u32 size);

  IMemoryAllocator* m_allocator;
  CDX11HLVertexShader* m_shader = nullptr;
  CDX11VertexStream* m_stream = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  f32 m_texParam[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  f32 m_positionOffset[2] = {0.0f, 0.0f};
  u32 m_variant;
  u32 m_vertexCount = 4;
  u32 m_posOffsetHandle = 0;
  u32 m_texParamHandle = 0;
};

// N samples whose offsets travel as M float4 values.
template <u32 N, u32 M>
class CPostEffectVertexShaderSampling : public CPostEffectVertexShader {
 public:
  static_assert(M * 2 >= N);
  void SetSamplingOffsets(const f32* offsets, u32 count) override;
  void Commit(CPostEffectContext* context) override;
  u32 GetOffsetCapacity() const override { return M; }
  const f32* GetOffsets() const override { return m_offsets; }
  using CPostEffectVertexShader::CPostEffectVertexShader;

 protected:
  bool LookupExtraConstants() override;

  u32 m_offsetHandle = 0;
  f32 m_offsets[M * 4] = {};
};

class CPostEffectVertexShaderSampling_1 final : public CPostEffectVertexShader {
 public:
  using CPostEffectVertexShader::CPostEffectVertexShader;
};
class CPostEffectVertexShaderUser final : public CPostEffectVertexShader {
 public:
  using CPostEffectVertexShader::CPostEffectVertexShader;
};
#define ORGL_POST_EFFECT_SAMPLING(N, M)                                                   \
  class CPostEffectVertexShaderSampling_##N final : public CPostEffectVertexShaderSampling<N, M> { \
   public:                                                                                \
    using CPostEffectVertexShaderSampling<N, M>::CPostEffectVertexShaderSampling;         \
  };
ORGL_POST_EFFECT_SAMPLING(4, 2)
ORGL_POST_EFFECT_SAMPLING(8, 4)
ORGL_POST_EFFECT_SAMPLING(16, 8)
ORGL_POST_EFFECT_SAMPLING(5, 3)
ORGL_POST_EFFECT_SAMPLING(7, 4)
ORGL_POST_EFFECT_SAMPLING(9, 5)
ORGL_POST_EFFECT_SAMPLING(11, 6)
ORGL_POST_EFFECT_SAMPLING(13, 7)
#undef ORGL_POST_EFFECT_SAMPLING

}  // namespace orgl
