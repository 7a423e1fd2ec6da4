/*
 * Builds the vertex shader object for a variant number and feeds its constants to the context.
 * Create picks the class, and Initialize makes the device shader and looks up the constant handles
 * that Commit later tests. SetQuad, SetTexParam and SetSamplingOffsets only store state; Bind
 * passes the shader and quad to the context, and Commit uploads the stored values. Commit scales
 * by the size of render target 0, so the target has to be set before it runs.
 */
#include "engine/posteffect/post_effect_vertex_shader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"

namespace orgl {

namespace {

// Bytes of one quad vertex: a float4 position and a float4 coordinate.
constexpr u32 kQuadStride = 32;

// The object remembers its allocator, because Destroy returns the memory to it.
template <class T>
CPostEffectVertexShader* Make(u32 variant, IMemoryAllocator* allocator) {
  void* memory = AllocPostEffectMemory(allocator, sizeof(T));
  if (!memory) return nullptr;
  CPostEffectVertexShader* shader = new (memory) T(allocator, variant);
  shader->m_refCount = 1;
  return shader;
}

}  // namespace

CPostEffectVertexShader* CPostEffectVertexShader::Create(u32 variant, IMemoryAllocator* allocator,
                                                         CDX11GraphicsDevice* device, const void* bytes, u32 size) {
  if (!allocator) allocator = PostEffectDefaultAllocator();
  if (!allocator || !device) return nullptr;
  CPostEffectVertexShader* shader = nullptr;
  switch (variant) {
    // Variant numbers do not follow the sample count: 0-3 stand for 1, 4, 8 and 16 samples, 4-8
    // for 5, 7, 9, 11 and 13.
    case 0: shader = Make<CPostEffectVertexShaderSampling_1>(variant, allocator); break;
    case 1: shader = Make<CPostEffectVertexShaderSampling_4>(variant, allocator); break;
    case 2: shader = Make<CPostEffectVertexShaderSampling_8>(variant, allocator); break;
    case 3: shader = Make<CPostEffectVertexShaderSampling_16>(variant, allocator); break;
    case 4: shader = Make<CPostEffectVertexShaderSampling_5>(variant, allocator); break;
    case 5: shader = Make<CPostEffectVertexShaderSampling_7>(variant, allocator); break;
    case 6: shader = Make<CPostEffectVertexShaderSampling_9>(variant, allocator); break;
    case 7: shader = Make<CPostEffectVertexShaderSampling_11>(variant, allocator); break;
    case 8: shader = Make<CPostEffectVertexShaderSampling_13>(variant, allocator); break;
    case kPostEffectUserVariant:
      shader = Make<CPostEffectVertexShaderUser>(variant, allocator);
      break;
    default: return nullptr;
  }
  // Initialize may stop before any member is set, which the destructor allows for by testing each
  // pointer.
  if (shader && !shader->Initialize(device, bytes, size)) {
    ReleaseOwnedResource(shader);
    return nullptr;
  }
  return shader;
}

bool CPostEffectVertexShader::Initialize(CDX11GraphicsDevice* device, const void* bytes, u32 size) {
  m_shader = bytes ? device->CreateVertexShader(bytes, size) : nullptr;
  // This virtual call has to wait until construction is over, or the sampling classes' override
  // would not be reached. It needs m_shader, hence the order of the test.
  if (!m_shader || !LookupExtraConstants()) return false;
  // A handle of 0 is no failure; Commit skips that constant.
  m_posOffsetHandle = m_shader->FindConstant("g_vPosOffset");
  m_texParamHandle = m_shader->FindConstant("g_vTexParam");
  return true;
}

CPostEffectVertexShader::~CPostEffectVertexShader() {
  if (m_shader) ReleaseResourceRef(m_shader);
  if (m_stream) ReleaseResourceRef(m_stream);
  if (m_declaration) ReleaseResourceRef(m_declaration);
}

void CPostEffectVertexShader::Destroy() {
  // Copied out first, since the member is gone once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CPostEffectVertexShader();
  allocator->Free(this);
}

void CPostEffectVertexShader::SetQuad(CDX11VertexStream* stream, CDX11VertexDeclaration* declaration) {
  // References are added before the old ones are released, so setting the same quad again is
  // harmless.
  if (stream) AddResourceRef(stream);
  if (declaration) AddResourceRef(declaration);
  if (m_stream) ReleaseResourceRef(m_stream);
  if (m_declaration) ReleaseResourceRef(m_declaration);
  m_stream = stream;
  m_declaration = declaration;
}

void CPostEffectVertexShader::Bind(CPostEffectContext* context) {
  context->SetVertexShader(m_shader);
  context->SetVertexDeclaration(m_declaration);
  context->SetVertexStream(0, m_stream, kQuadStride, 0);
}

void CPostEffectVertexShader::SetTexParam(const f32 param[4]) { std::memcpy(m_texParam, param, sizeof m_texParam); }

void CPostEffectVertexShader::Commit(CPostEffectContext* context) {
  const CDX11Surface* surface = context->GetRenderTargetSurface(0);
  // The stored offset is in target pixels and is divided by the target's size: x = 16 on a 64-wide
  // target uploads 0.25. Without a surface, or with a zero dimension, nothing is uploaded and no
  // division by zero occurs.
  if (m_posOffsetHandle && surface && surface->m_width && surface->m_height) {
    const f32 offset[4] = {m_positionOffset[0] / static_cast<f32>(surface->m_width),
                           m_positionOffset[1] / static_cast<f32>(surface->m_height), 0.0f, 0.0f};
    context->SetShaderConstants(kStageVertex, m_posOffsetHandle, offset, sizeof offset);
  }
  if (m_texParamHandle) context->SetShaderConstants(kStageVertex, m_texParamHandle, m_texParam, sizeof m_texParam);
}

template <u32 N, u32 M>
bool CPostEffectVertexShaderSampling<N, M>::LookupExtraConstants() {
  m_offsetHandle = m_shader->FindConstant("g_vUVOffsetSampling");
  return true;
}

template <u32 N, u32 M>
void CPostEffectVertexShaderSampling<N, M>::SetSamplingOffsets(const f32* offsets, u32 count) {
  // The count is in float4 values of 16 bytes. With M = 4, a count of 5 copies 64 bytes; a count
  // of 2 copies 32 and leaves the last two values as they were.
  std::memcpy(m_offsets, offsets, std::min(count, M) * 16);
}

template <u32 N, u32 M>
void CPostEffectVertexShaderSampling<N, M>::Commit(CPostEffectContext* context) {
  CPostEffectVertexShader::Commit(context);
  // All M values go up, including those the last SetSamplingOffsets call did not reach; they start
  // as zero.
  if (m_offsetHandle) context->SetShaderConstants(kStageVertex, m_offsetHandle, m_offsets, sizeof m_offsets);
}

// One instantiation for each pair the header derives a class from, as the template bodies are in
// this file. M is N / 2 rounded up: 13 samples take 7 float4 values, with half of the last one
// spare.
template class CPostEffectVertexShaderSampling<4, 2>;
template class CPostEffectVertexShaderSampling<8, 4>;
template class CPostEffectVertexShaderSampling<16, 8>;
template class CPostEffectVertexShaderSampling<5, 3>;
template class CPostEffectVertexShaderSampling<7, 4>;
template class CPostEffectVertexShaderSampling<9, 5>;
template class CPostEffectVertexShaderSampling<11, 6>;
template class CPostEffectVertexShaderSampling<13, 7>;

}  // namespace orgl
