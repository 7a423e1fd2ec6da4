// Drawing a recorded display-list frame: the opaque pass over the back
// batches (nearest first, depth written, no blending) and the translucent
// pass over the front batches (farthest first, blended, no depth write),
// one effect-shader draw per batch with techniques switched only when they
// change.
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/effect/effect.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_shader.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"

namespace orgl {

namespace {

// Techniques from here on draw instance records over meshes.
constexpr u32 kFirstInstanceTechnique = 58;
// Decides which stream layout a batch needs, so a technique on the wrong side of the limit would
// read the frame's data with the wrong stride.
bool IsInstanceBatch(const S_EFFECT_BATCH& b) { return b.technique >= kFirstInstanceTechnique; }

// What drawing reads of an element record and its parameter block.
constexpr u32 kElementFlags = 8, kElementParticleCount = 12, kElementParams = 20, kElementParticleBuffer = 448,
              kElementDrawBuffer = 456;
// These offsets count from the start of the parameter block, the ones above from the start of the
// element record.
constexpr u32 kParamsDrawMode = 4, kParamsDrawState = 32, kParamsColourAlpha = 51;

// Copies a pointer out of raw record bytes, which avoids any assumption about the alignment or
// type of the record.
template <class T>
T* PointerAt(const u8* p) {
  T* v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// Fills both tables, each with room for kEffectBlendKinds words. They differ only in kinds 0, 1
// and 3; kind 0, for example, is 0x554400 in the first and 0x551100 in the second.
void InitEffectBlendTables(u32 first[kEffectBlendKinds], u32 second[kEffectBlendKinds]) {
  static constexpr u32 kFirst[kEffectBlendKinds] = {0x554400, 0x114400, 0x111100, 0x114422, 0x111122, 0x1100, 0x1100};
  static constexpr u32 kSecond[kEffectBlendKinds] = {0x551100, 0x111100, 0x111100, 0x111122, 0x111122, 0x1100, 0x1100};
  for (u32 i = 0; i < kEffectBlendKinds; ++i) {
    first[i] = kFirst[i];
    second[i] = kSecond[i];
  }
}

// Takes a snapshot of the states that a draw changes, using target 0 for blending. The values are
// listed in the member order of S_SAVED_STATES, so the two must change together.
CEffectDrawContext::S_SAVED_STATES CEffectDrawContext::SaveStates() const {
  const CDX11SynergisticGraphicsContext* c = m_context;
  return {c->GetCullMode(), c->GetDepthWrite(), c->GetAlphaTest(), c->GetBlendEnable(0),
          c->GetAlphaFunc(), c->GetAlphaRef(),  c->GetBlendWord(0)};
}

// Vertex streams are not part of the snapshot; the draw methods clear stream 0 themselves before
// calling this.
void CEffectDrawContext::RestoreStates(const S_SAVED_STATES& saved) {
  CDX11SynergisticGraphicsContext* c = m_context;
  c->SetDepthWrite(saved.depthWrite);
  c->SetBlendEnable(0, saved.blend);
  c->SetAlphaTest(saved.alphaTest);
  c->SetAlphaTestFunc(saved.alphaFunc, saved.alphaRef);
  c->SetBlendFunction(saved.blendWord);
  c->SetCullMode(saved.cull);
}

// The caller's shader wins over the default one. The result is null when neither exists, and both
// draw methods then return before touching any state.
IEffectShader* CEffectDrawContext::ShaderOr(IEffectShader* shader) const {
  if (shader) return shader;
  return m_defaultShader ? m_defaultShader->GetEffectShader() : nullptr;
}

// Instance batches read the frame's stream through slot 1 as 64-byte records, the others through
// slot 0 as effect vertices. m_drawStream must be set first, which DrawFrame does.
void CEffectDrawContext::BindFrameStream(bool instance) {
  if (instance)
    m_context->SetVertexStream(1, m_drawStream, 64, 0, 0);
  else
    m_context->SetVertexStream(0, m_drawStream, sizeof(S_EFFECT_VERTEX), 0);
}

void CEffectDrawContext::SetPassStates(bool opaque) {
  m_context->SetCullMode(kCullNone);
  m_context->SetBlendEnable(0, !opaque);
  m_context->SetDepthWrite(opaque);
}

void CEffectDrawContext::FinishBatches(IEffectShader* shader, bool lastInstance) {
  if (lastInstance) m_context->SetVertexStream(1, nullptr, 0, 0);
  shader->EndTechnique(this);
}

// Draws one element whose vertices live in its own GPU buffer. Every reason to skip it is checked
// before a technique begins or a stream is bound, so a skipped element leaves nothing to undo.
void CEffectDrawContext::DrawGPUElement(IEffectShader* shader, const u8* e, const S_EFFECT_TEXTURE_LIST* textures) {
  if (!(LoadLe32(e + kElementFlags) & kElementOnGPU)) return;
  const CDX11Buffer* drawBuffer = PointerAt<CDX11Buffer>(e + kElementDrawBuffer);
  if (!drawBuffer || !drawBuffer->m_object) return;
  // The offset is relative to the field that holds it: 500 stored at byte 20 puts the block at
  // byte 520 of the element. It is signed, so the block may also lie before the element, and zero
  // means there is none.
  const i32 params = static_cast<i32>(LoadLe32(e + kElementParams));
  if (!params) return;
  const u8* p = e + kElementParams + params;
  const u16 mode = LoadLe16(p + kParamsDrawMode);
  if (mode != 0 && mode != 2) return;
  S_EFFECT_DRAW_ITEM state;
  std::memcpy(&state, p + kParamsDrawState, sizeof state);
  if (state.vertexKind >= kEffectVertexKindCount) return;  // no technique for it
  const u32 technique = EffectTechniqueTable[state.vertexKind];
  // The flag is reported before the technique begins, the same order DrawNextBatch keeps.
  if (state.flags & kItemBatchFlag) shader->OnBatchFlag();
  shader->BeginTechnique(this, technique);
  // Starts zeroed, so the batch fields not set below do not carry stray values into the shader.
  S_EFFECT_BATCH b{};
  // Kind and slot are masked to 3 and 12 bits so that neither can spill into its neighbour. Kind 3
  // with slot 2 adds 0x18 + 0x200 = 0x218 to the primitive bits.
  b.word = kPrimitiveGPUElement | (state.drawKind & 7u) << 3 | (state.textureSlot & 0xFFFu) << 8;
  // The indirect arguments follow the particle records.
  b.firstVertex = LoadLe32(p) * LoadLe32(e + kElementParticleCount);
  b.userValue = reinterpret_cast<uptr>(textures);
  b.resource = reinterpret_cast<uptr>(PointerAt<CDX11Buffer>(e + kElementParticleBuffer));
  b.technique = static_cast<u16>(technique);
  // The reference is the inverse of the alpha byte: 215 gives 40. Without the alpha test flag it
  // stays 0.
  b.alphaRef = (state.flags & kItemAlphaTest) ? static_cast<u8>(255 - p[kParamsColourAlpha]) : 0;
  // Bound for each element, since each brings its own buffer, and before DrawBatch, which draws
  // from it.
  m_context->SetVertexStream(0, static_cast<CDX11VertexStream*>(drawBuffer->m_object), sizeof(S_EFFECT_VERTEX), 0);
  shader->DrawBatch(this, &b);
  shader->EndTechnique(this);
}

// Draws the GPU elements of all particle effects in the container as translucent geometry. False
// means that something needed was missing and no state was touched; true is returned even when the
// shader's Begin refuses.
bool CEffectDrawContext::DrawGPUElements(CEffectContainer* container, const S_EFFECT_TEXTURE_LIST* textures,
                                         const S_EFFECT_FRAME* frame, IEffectShader* shader,
                                         const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, const u32* blendTable,
                                         const S_CAMERA* camera) {
  CDX11SynergisticGraphicsContext* c = m_context;
  if (!c || !container || !frame) return false;
  shader = ShaderOr(shader);
  if (!shader) return false;
  // Saved before Begin, because the shader may already change render states there.
  const S_SAVED_STATES saved = SaveStates();
  // The table is borrowed for this call only, so that the shader can reach it through the context,
  // and is cleared again below.
  m_blendTables = blendTable;
  if (shader->Begin(this, camera ? camera : &frame->camera, frame->lights, lightSet, sampler,
                    frame->hasBeginOptions ? frame->beginOptions : 0)) {
    c->SetVertexDeclaration(m_declaration);
    SetPassStates(false);
    const IParticleEffectLoader* loader = GetParticleEffectLoader();
    // Without a registered loader the loop does not run. The inner loop has no count to go by and
    // ends at the first null element.
    for (u32 i = 0; loader && i < container->GetEffectCount(); ++i) {
      CEffect* effect = container->GetEffect(i);
      // The loader knows only particle effects, so other kinds must not be passed to GetElement.
      if (!effect || effect->GetKind() != kEffectKindParticle) continue;
      u32 kind = 0;
      for (u32 j = 0; S_EFFECT_ELEMENT* element = loader->GetElement(effect, j, &kind); ++j)
        DrawGPUElement(shader, reinterpret_cast<const u8*>(element), textures);
    }
    shader->End(this);
  }
  m_blendTables = nullptr;
  c->SetVertexStream(0, nullptr, 0, 0);
  RestoreStates(saved);
  return true;
}

// Runs the requested passes within one Begin and End of the shader, opaque first so that
// translucent batches blend over finished depth and colour. The return value follows the same rule
// as in DrawGPUElements.
bool CEffectDrawContext::DrawFrame(const S_EFFECT_FRAME* frame, IEffectShader* shader,
                                   const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, const u32* blendTable,
                                   const S_CAMERA* camera, bool opaque, bool translucent, u32 opaqueFilter) {
  CDX11SynergisticGraphicsContext* c = m_context;
  if (!c || !frame || !frame->vertexStream) return false;
  shader = ShaderOr(shader);
  if (!shader) return false;
  const S_SAVED_STATES saved = SaveStates();
  m_blendTables = blendTable;
  m_drawStream = frame->vertexStream;
  if (shader->Begin(this, camera ? camera : &frame->camera, frame->lights, lightSet, sampler,
                    frame->hasBeginOptions ? frame->beginOptions : 0)) {
    if (opaque) {
      c->SetVertexDeclaration(m_declaration);
      BindFrameStream(false);
      DrawOpaqueBatches(shader, frame, opaqueFilter);
    }
    if (translucent) {
      // Set again because the opaque pass may have ended on mesh instances, with another
      // declaration and stream in place.
      c->SetVertexDeclaration(m_declaration);
      BindFrameStream(false);
      DrawTranslucentBatches(shader, frame);
    }
    shader->End(this);
  }
  m_blendTables = nullptr;
  m_drawStream = nullptr;
  c->SetVertexStream(0, nullptr, 0, 0);
  RestoreStates(saved);
  return true;
}

// Draws one batch after the first. The technique and instance arguments carry the state from batch
// to batch, so the caller must keep them matching what is really bound.
void CEffectDrawContext::DrawNextBatch(IEffectShader* shader, const S_EFFECT_BATCH& b, u32* technique,
                                       bool* instance, bool translucent) {
  // The flag forces the technique to begin again even when its number has not changed.
  const bool restart = (b.flags & 1) != 0;
  if (restart) shader->OnBatchFlag();
  if (b.technique != *technique || restart) {
    shader->EndTechnique(this);
    const bool next = IsInstanceBatch(b);
    if (next && !*instance) {
      BindFrameStream(true);
    } else if (!next && *instance) {
      // Back from meshes: the effect vertices and their states.
      BindFrameStream(false);
      m_context->SetVertexDeclaration(m_declaration);
      m_context->SetCullMode(kCullNone);
      if (translucent) m_context->SetDepthWrite(false);
    }
    *instance = next;
    *technique = b.technique;
    // Begun only after the streams are switched, so the technique starts with the layout its
    // batches need.
    shader->BeginTechnique(this, b.technique);
  }
  shader->DrawBatch(this, &b);
}

void CEffectDrawContext::DrawTranslucentBatches(IEffectShader* shader, const S_EFFECT_FRAME* frame) {
  const u32 count = frame->frontCount;
  // Front batches fill the array from its start. A count beyond the capacity drops the whole pass
  // instead of reading past the array.
  if (!count || count > frame->batchCapacity) return;
  SetPassStates(false);
  const S_EFFECT_BATCH* batches = frame->batches;
  bool instance = IsInstanceBatch(batches[0]);
  if (instance) BindFrameStream(true);
  u32 technique = batches[0].technique;
  shader->BeginTechnique(this, technique);
  shader->DrawBatch(this, &batches[0]);
  for (u32 i = 1; i < count; ++i) DrawNextBatch(shader, batches[i], &technique, &instance, true);
  FinishBatches(shader, instance);
}

// Draws all back batches or only the special or ordinary ones, depending on the filter. The order
// within the frame is kept in each case.
void CEffectDrawContext::DrawOpaqueBatches(IEffectShader* shader, const S_EFFECT_FRAME* frame, u32 filter) {
  const u32 back = frame->backCount;
  if (back > frame->batchCapacity) return;
  const u32 special = frame->specialCount < back ? frame->specialCount : back;
  // With 10 back batches of which 3 are special, the special filter expects 3, the ordinary one 7
  // and any other value all 10.
  const u32 count = filter == kOpaqueSpecial ? special : filter == kOpaqueOrdinary ? back - special : back;
  if (!count) return;
  SetPassStates(true);
  auto passes = [filter](const S_EFFECT_BATCH& b) {
    return filter != kOpaqueSpecial && filter != kOpaqueOrdinary ? true
                                                                 : IsSpecialTechnique(b.technique) == (filter == kOpaqueSpecial);
  };
  // Back batches sit at the end of the array: with room for 100 and 10 in use they start at index
  // 90.
  const S_EFFECT_BATCH* batches = frame->batches + (frame->batchCapacity - back);
  // Follows the stream layout that is bound, so it is taken from the first batch even when the
  // filter skips that one.
  bool instance = IsInstanceBatch(batches[0]);
  if (instance) BindFrameStream(true);
  // Lies outside the 16-bit range of batch techniques, so the first batch that passes the filter
  // is sure to begin its technique.
  constexpr u32 kNoTechnique = ~0u;
  u32 technique = kNoTechnique;
  u32 drawn = 0;
  if (passes(batches[0])) {
    technique = batches[0].technique;
    shader->BeginTechnique(this, technique);
    shader->DrawBatch(this, &batches[0]);
    drawn = 1;
  }
  // Stops as soon as the expected number is drawn, which saves scanning the rest of the batches.
  for (u32 i = 1; i < back && drawn < count; ++i) {
    if (!passes(batches[i])) continue;
    DrawNextBatch(shader, batches[i], &technique, &instance, false);
    ++drawn;
  }
  FinishBatches(shader, instance);
}

}  // namespace orgl
