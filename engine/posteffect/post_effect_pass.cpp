// The pass operations of the post-effect shader: what a functor calls to
// draw one pass through the recording context.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_functor.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_vertex_shader.h"

namespace orgl {

namespace {

// The end flags of a target set of one to four targets.
constexpr u32 kEndFlags[5] = {0, 1, 3, 7, 15};
// A quad drawn as a triangle strip.
constexpr u32 kTriangleStrip = 4;

}  // namespace

bool BeginPostEffectTargets(CPostEffectContext* context, CDX11Surface* const* surfaces, u32 count, u32 clearFlags,
                            u32 clearColour) {
  return context->PushRenderTargets(surfaces, nullptr, count, true, clearFlags, clearColour, 1.0f, 0);
}

// Null entries are skipped because a target set may have holes. Zeroing the count makes a second
// call harmless, and it keeps EndPass from ending a target set that was never begun.
void CPostEffectShader::ReleaseTargets() {
  for (CDX11Texture*& target : m_targets)
    if (target) {
      ReleaseResourceRef(target);
      target = nullptr;
    }
  m_targetCount = 0;
}

// Null covers a negative id, the no-id constant, a missing functor and a functor without a list.
// BeginPass turns that null into a count of 0.
CDX11Texture* CPostEffectShader::TargetFromList(CPostEffectFunctor* functor, u32 technique, u32 pass) const {
  const i32 id = GetPassTargetId(technique, pass);
  const CPostEffectTextureList* list = functor ? functor->GetTextureList() : nullptr;
  return id < 0 || static_cast<u32>(id) == kPostEffectNoId || !list ? nullptr : list->GetTexture(static_cast<u32>(id));
}

// With no target in the list the count is 0, so nothing is pushed and the pass draws into whatever
// target the context already has. That counts as success.
bool CPostEffectShader::BeginPass(CPostEffectFunctor* functor, u32 technique, u32 pass) {
  CDX11Texture* target = TargetFromList(functor, technique, pass);
  return BeginPassWithTargets(functor, technique, pass, &target, target ? 1 : 0, true);
}

bool CPostEffectShader::BeginPassWithTarget(CPostEffectFunctor* functor, u32 technique, u32 pass,
                                            CDX11Texture* target, bool clear) {
  return BeginPassWithTargets(functor, technique, pass, &target, target ? 1 : 0, clear);
}

// The arguments are checked before any state changes, so a refused pass leaves the shader as it
// was. On success the shader holds references to the functor and the targets until EndPass, which
// must run before the next begin.
bool CPostEffectShader::BeginPassWithTargets(CPostEffectFunctor* functor, u32 technique, u32 pass,
                                             CDX11Texture* const* targets, u32 count, bool clear) {
  assert(m_currentPass < 0 && "a pass is open");
  const i32 global = GetGlobalPass(technique, pass);
  // A pass needs the target settings its record links to and a quad shader.
  u8* record = global < 0 ? nullptr : LinkedFunctor(static_cast<u32>(global));
  if (!functor || !record || count > 4 || !m_passes[global].vertexShader) return false;
  const S_POST_EFFECT_PASS& p = m_passes[global];

  // m_targets is overwritten below, so references still held there have to go first.
  ReleaseTargets();
  if (count > 0) {
    CDX11Surface* surfaces[4] = {};
    for (u32 i = 0; i < count; ++i) {
      // The reference keeps the target alive until ReleaseTargets. A null entry keeps its place in
      // the set with a null surface.
      if (targets[i]) AddResourceRef(targets[i]);
      m_targets[i] = targets[i];
      surfaces[i] = targets[i] ? targets[i]->GetSurface(0) : nullptr;
    }
    m_targetCount = count;
    u32 clearFlags = 0, clearColour = 0;
    // Byte 28 asks for a clear, byte 29 limits it to one, and the colour is at 24. With both bytes
    // 1, the first clearing run zeroes byte 28 and later runs push with flags 0. A run with clear
    // false leaves byte 28 alone, so the one clear is still due.
    if (record[28] && clear) {
      clearFlags = 15;
      clearColour = LoadLe32(record + 24);
      // Later runs of this pass leave the target as it is.
      if (record[29]) record[28] = 0;
    }
    // m_currentPass is not set yet, so after a failure no pass is open and the upload, commit and
    // draw steps do nothing for it.
    if (!BeginPostEffectTargets(m_context, surfaces, count, clearFlags, clearColour)) {
      ReleaseTargets();
      return false;
    }
  }

  const u8* state = RenderState(static_cast<u32>(global));
  // The override replaces both the enable and the function word of the pass's render state. It is
  // read only here, so it has to be set before the pass begins.
  const bool blend = m_blendOverride ? m_overrideEnable : state[0] != 0;
  for (u32 t = 0; t < 8; ++t) m_context->SetBlendEnable(t, blend);
  m_context->SetBlendFunction(m_blendOverride ? m_overrideWord : LoadLe32(state + 4));
  m_context->SetAlphaTest(state[1] != 0);
  m_context->SetAlphaTestFunc(LoadLe32(state + 8), state[2]);

  m_context->SetPixelShader(p.pixelShader);
  p.vertexShader->Bind(m_context);

  m_currentPass = global;
  // The new reference is taken before the old one is dropped, so passing the functor already held
  // cannot free it.
  AddResourceRef(functor);
  if (m_functor) ReleaseResourceRef(m_functor);
  m_functor = functor;
  return true;
}

// Copies dirty records into the shader's own values, where CommitPass reads them. A clean or
// absent record leaves the shader's last value standing.
void CPostEffectShader::UploadParams(CPostEffectParamContainer* container) {
  if (!container) return;
  for (u32 i = 0; i < m_counts.params; ++i) {
    S_POST_EFFECT_RECORD* record = container->GetParamRecord(i);
    if (!record || !record->dirty) continue;
    u32 valueSize = 0;
    u8* value = GetParamValue(i, &valueSize);
    // A count of 0 means one element. The copy takes the smallest of the typed size, the shader's
    // room and the record's bytes: a 16-byte type with count 8 asks for 128 bytes, but a 64-byte
    // record gives only 64. The 64-bit product cannot wrap.
    const u64 bytes = u64{PostEffectTypeSize(record->type)} * std::max<u32>(record->count, 1);
    std::memcpy(value, record->Value(), std::min<u64>({bytes, valueSize, record->valueSize}));
    record->dirty = 0;
  }
  for (u32 j = 0; j < m_counts.samplers; ++j) {
    S_POST_EFFECT_RECORD* record = container->GetTextureRecord(j);
    if (!record || !record->dirty) continue;
    // The record's value is a pointer 36 bytes into the record, which need not be aligned for one,
    // hence the memcpy. A null pointer clears the binding, and CommitPass then skips that sampler.
    std::memcpy(&m_bindings[j], record->Value(), sizeof(S_TEXTURE_BINDING*));
    record->dirty = 0;
  }
}

// Samplers the application binds keep their binding; the others take the list entry of the same
// index. An empty entry leaves the earlier binding. The stored pointer points into the texture and
// holds no reference.
bool CPostEffectShader::BindTextureList(const CPostEffectTextureList* list) {
  for (u32 i = 0; list && i < m_counts.samplers; ++i) {
    if (LoadLe32(Sampler(i) + 16) == kPostEffectTextureBound) continue;
    if (CDX11Texture* texture = list->GetTexture(i)) m_bindings[i] = &texture->m_binding;
  }
  return true;
}

// Turns pixel offsets into texture coordinates for the vertex shader. Each 16-byte row holds two
// x, y pairs, so an x of 0.5 at width 64 becomes 0.0078125. The work is done on a copy; scaling
// the stored value would divide it again at the next run.
void CPostEffectShader::SetSamplingOffsets(u32 width, u32 height) {
  if (m_currentPass < 0) return;
  const u8* record = LinkedFunctor(static_cast<u32>(m_currentPass));
  const u32 param = LoadLe32(record + 40);
  if (param >= m_counts.params || width == 0 || height == 0) return;
  u32 valueSize = 0;
  const u8* value = GetParamValue(param, &valueSize);
  constexpr u32 kMaxOffsets = 8;
  f32 offsets[kMaxOffsets * 4];
  // The value's size also bounds the count: 48 bytes give 3 rows even when the parameter declares
  // 8. The limit of 8 is the size of the local array.
  const u32 count = std::min({u32{Param(param)[26]}, valueSize / 16, kMaxOffsets});
  std::memcpy(offsets, value, count * 16);
  for (u32 i = 0; i < count; ++i) {
    offsets[4 * i + 0] /= static_cast<f32>(width);
    offsets[4 * i + 1] /= static_cast<f32>(height);
    offsets[4 * i + 2] /= static_cast<f32>(width);
    offsets[4 * i + 3] /= static_cast<f32>(height);
  }
  m_passes[m_currentPass].vertexShader->SetSamplingOffsets(offsets, count);
}

// Turns source and destination rectangles, given as left, top, right and bottom edges in pixels,
// into the quad's texture span and origin. Null rectangles fall back to the borders in the pass's
// record. Needs an open pass, which also guarantees that m_functor is set.
void CPostEffectShader::SetPassRects(const i32* destination, const i32* source) {
  if (m_currentPass < 0) return;
  const u8* record = LinkedFunctor(static_cast<u32>(m_currentPass));
  const u32 sourceId = LoadLe16(record + 22);
  const CPostEffectTextureList* list = m_functor->GetTextureList();
  const CDX11Texture* sourceTexture = list && sourceId != kPostEffectNoId ? list->GetTexture(sourceId) : nullptr;

  f32 u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  if (sourceTexture) {
    const f32 w = sourceTexture->m_binding.width, h = sourceTexture->m_binding.height;
    i32 rect[4];
    if (source) {
      std::memcpy(rect, source, sizeof rect);
    } else {
      // The borders are signed, and a positive one widens the rectangle. With 2 on a 64-wide
      // source the edges are -2 and 66, so u runs from -0.03125 to 1.03125.
      const i32 bx = static_cast<i16>(LoadLe16(record + 36)), by = static_cast<i16>(LoadLe16(record + 38));
      rect[0] = -bx;
      rect[1] = -by;
      rect[2] = static_cast<i32>(w) + bx;
      rect[3] = static_cast<i32>(h) + by;
    }
    if (w > 0.0f && h > 0.0f) {
      u0 = static_cast<f32>(rect[0]) / w;
      v0 = static_cast<f32>(rect[1]) / h;
      u1 = 1.0f - (w - static_cast<f32>(rect[2])) / w;
      v1 = 1.0f - (h - static_cast<f32>(rect[3])) / h;
    }
  }
  const CDX11Surface* target = m_targetCount > 0 && m_targets[0] ? m_targets[0]->GetSurface(0) : nullptr;
  if (target) {
    const i32 W = static_cast<i32>(target->m_width), H = static_cast<i32>(target->m_height);
    i32 rect[4];
    if (destination) {
      std::memcpy(rect, destination, sizeof rect);
    } else {
      const i32 dx = static_cast<i16>(LoadLe16(record + 32)), dy = static_cast<i16>(LoadLe16(record + 34));
      rect[0] = -dx;
      rect[1] = -dy;
      rect[2] = W + dx;
      rect[3] = H + dy;
    }
    // The scissor is touched only when the rectangle differs from the whole target, and
    // m_scissorUsed tells EndPass to undo it. A border of -8 on a 64-wide target gives edges 8 and
    // 56, a scissor 48 wide, and moves u 0..1 to -0.125..1.125.
    if (rect[0] != 0 || rect[1] != 0 || rect[2] != W || rect[3] != H) {
      m_context->SetScissorEnable(true);
      m_context->SetScissorRect({rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]});
      m_scissorUsed = true;
    }
    if (W > 0 && H > 0) {
      const f32 fw = static_cast<f32>(W), fh = static_cast<f32>(H);
      u0 -= static_cast<f32>(rect[0]) / fw;
      v0 -= static_cast<f32>(rect[1]) / fh;
      u1 += static_cast<f32>(W - rect[2]) / fw;
      v1 += static_cast<f32>(H - rect[3]) / fh;
    }
  }
  const f32 param[4] = {u1 - u0, v1 - v0, u0, v0};
  m_passes[m_currentPass].vertexShader->SetTexParam(param);
}

// Sends what the setters stored, so it belongs after the uploads, bindings and rectangles and
// before DrawPass.
void CPostEffectShader::CommitPass() {
  if (m_currentPass < 0) return;
  const S_POST_EFFECT_PASS& pass = m_passes[m_currentPass];
  pass.vertexShader->Commit(m_context);

  for (u32 i = 0; i < pass.paramCount; ++i) {
    const S_POST_EFFECT_USED_PARAM& used = pass.params[i];
    if (!IsPostEffectValueType(used.type) || (!used.pixelHandle && !used.vertexHandle)) continue;
    const u32 rows = PostEffectTypeRows(used.type), columns = PostEffectTypeColumns(used.type);
    const u32 count = std::max<u32>(used.count, 1);
    // Float matrices of 4 x 4 go whole, other floats by row, integers by
    // component; each element takes a register of its own when smaller.
    u32 elementSize = 4, elements = rows * columns * count;
    if (used.type == 41) {
      elementSize = 64;
      elements = count;
    } else if (IsPostEffectFloatType(used.type)) {
      elementSize = columns * 4;
      elements = rows * count;
    }
    u32 valueSize = 0;
    const u8* value = GetParamValue(used.index, &valueSize);
    // Never more than the parameter's value holds.
    elements = std::min(elements, valueSize / elementSize);
    if (elements == 0) continue;
    for (const auto& [stage, handle] : {std::pair{kStagePixel, used.pixelHandle}, {kStageVertex, used.vertexHandle}}) {
      if (!handle) continue;
      // Elements of 16 bytes or more already fill whole registers, so eight rows of four floats go
      // as one block of 128 bytes. Four single floats would be packed into one register that way,
      // so they take the array call with their own element size.
      if (elements == 1 || elementSize >= 16)
        m_context->SetShaderConstants(stage, handle, value, elements * elementSize);
      else
        m_context->SetShaderConstantArray(stage, handle, 0, elements, elementSize, value);
    }
  }

  for (u32 i = 0; i < pass.textureCount; ++i) {
    const S_POST_EFFECT_USED_TEXTURE& used = pass.textures[i];
    if (!used.found) continue;
    const u8* b = ReferenceB(used.reference);
    const u32 sampler = LoadLe32(b);
    S_TEXTURE_BINDING* binding = m_bindings[sampler];
    if (!binding) continue;
    if (LoadLe32(Sampler(sampler) + 16) != kPostEffectTextureBound) {
      // Four two-bit fields land in bits 0-1, 2-3, 10-11 and 12-13; with all fields at 3 the
      // result is 0x3C0F. Bits 4-9 and everything from bit 16 up survive. The binding is changed
      // in place, so the settings stay with the texture after the pass.
      const u64 settings = (LoadLe32(b + 12) & 3) | (LoadLe32(b + 16) & 3) << 2 | (LoadLe32(b + 8) & 3) << 10 |
                           (LoadLe32(b + 4) & 3) << 12;
      binding->samplerKey = (binding->samplerKey & ~u64{0xFFFF}) | (binding->samplerKey & 0x3F0) | settings;
    }
    m_context->SetTextureSampler(kStagePixel, used.slot, binding);
  }
}

void CPostEffectShader::DrawPass() {
  if (m_currentPass >= 0)
    m_context->Draw(kTriangleStrip, 0, m_passes[m_currentPass].vertexShader->GetVertexCount());
}

// Each part is guarded by its own state, so calling this with no pass open only resets the blend
// override.
bool CPostEffectShader::EndPass() {
  if (m_scissorUsed && m_context->GetScissorEnable()) m_context->SetScissorEnable(false);
  m_scissorUsed = false;
  if (m_targetCount > 0) {
    m_context->EndRenderTarget(kEndFlags[m_targetCount]);
    ReleaseTargets();
  }
  if (m_functor) {
    ReleaseResourceRef(m_functor);
    m_functor = nullptr;
  }
  if (m_currentPass >= 0) {
    // A texture sampled here may be the next pass's target, and Direct3D 11 does not keep a
    // resource bound as input and output at once.
    const S_POST_EFFECT_PASS& pass = m_passes[m_currentPass];
    // The recorder leaves a slot that holds nothing alone.
    for (u32 i = 0; i < pass.textureCount; ++i)
      if (pass.textures[i].found) m_context->SetTextureSampler(kStagePixel, pass.textures[i].slot, nullptr);
    m_currentPass = -1;
  }
  // The override lasts for one pass; a functor that wants it for several must set it before each
  // begin.
  m_blendOverride = false;
  m_overrideEnable = false;
  m_overrideWord = 0x554400;
  return true;
}

void CPostEffectShader::SetBlendOverride(bool on, bool enable, u32 word) {
  m_blendOverride = on;
  m_overrideEnable = enable;
  m_overrideWord = word;
}

// The pointer is stored without a reference and must stay valid while passes use it. It outlives
// EndPass. An index beyond the samplers is ignored.
void CPostEffectShader::SetSamplerBinding(u32 sampler, S_TEXTURE_BINDING* binding) {
  if (sampler < m_counts.samplers) m_bindings[sampler] = binding;
}

CPostEffectVertexShader* CPostEffectShader::GetCurrentVertexShader() const {
  return m_currentPass >= 0 ? m_passes[m_currentPass].vertexShader : nullptr;
}

}  // namespace orgl
