// Drawing a recorded display-list frame: the opaque pass over the back
// batches (nearest first, depth written, no blending) and the translucent
// pass over the front batches (farthest first, blended, no depth write),
// one effect-shader draw per batch with techniques switched only when they
// change.
#include <cassert>

#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_shader.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"

namespace orgl {

namespace {

// Techniques from here on draw instance records over meshes.
constexpr u32 kFirstInstanceTechnique = 58;
bool IsInstanceBatch(const S_EFFECT_BATCH& b) { return b.technique >= kFirstInstanceTechnique; }

}  // namespace

void InitEffectBlendTables(u32 first[kEffectBlendKinds], u32 second[kEffectBlendKinds]) {
  static constexpr u32 kFirst[kEffectBlendKinds] = {0x554400, 0x114400, 0x111100, 0x114422, 0x111122, 0x1100, 0x1100};
  static constexpr u32 kSecond[kEffectBlendKinds] = {0x551100, 0x111100, 0x111100, 0x111122, 0x111122, 0x1100, 0x1100};
  for (u32 i = 0; i < kEffectBlendKinds; ++i) {
    first[i] = kFirst[i];
    second[i] = kSecond[i];
  }
}

CEffectDrawContext::S_SAVED_STATES CEffectDrawContext::SaveStates() const {
  const CDX11SynergisticGraphicsContext* c = m_context;
  return {c->GetCullMode(), c->GetDepthWrite(), c->GetAlphaTest(), c->GetBlendEnable(0),
          c->GetAlphaFunc(), c->GetAlphaRef(),  c->GetBlendWord(0)};
}

void CEffectDrawContext::RestoreStates(const S_SAVED_STATES& saved) {
  CDX11SynergisticGraphicsContext* c = m_context;
  c->SetDepthWrite(saved.depthWrite);
  c->SetBlendEnable(0, saved.blend);
  c->SetAlphaTest(saved.alphaTest);
  c->SetAlphaTestFunc(saved.alphaFunc, saved.alphaRef);
  c->SetBlendFunction(saved.blendWord);
  c->SetCullMode(saved.cull);
}

IEffectShader* CEffectDrawContext::ShaderOr(IEffectShader* shader) const {
  if (shader) return shader;
  return m_defaultShader ? m_defaultShader->GetEffectShader() : nullptr;
}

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

void CEffectDrawContext::DrawTranslucentBatches(IEffectShader* shader, const S_EFFECT_FRAME* frame) {
  const u32 count = frame->frontCount;
  if (!count) return;
  assert(count <= frame->batchCapacity);
  CDX11SynergisticGraphicsContext* c = m_context;
  SetPassStates(false);
  const S_EFFECT_BATCH* batches = frame->batches;
  bool instance = IsInstanceBatch(batches[0]);
  if (instance) BindFrameStream(true);
  u32 technique = batches[0].technique;
  shader->BeginTechnique(this, technique);
  shader->DrawBatch(this, &batches[0]);
  for (u32 i = 1; i < count; ++i) {
    const S_EFFECT_BATCH& b = batches[i];
    const bool restart = (b.flags & 1) != 0;
    if (restart) shader->OnBatchFlag();
    if (b.technique != technique || restart) {
      shader->EndTechnique(this);
      const bool next = IsInstanceBatch(b);
      if (next && !instance) {
        BindFrameStream(true);
      } else if (!next && instance) {
        BindFrameStream(false);
        c->SetVertexDeclaration(m_declaration);
        c->SetCullMode(kCullNone);
        c->SetDepthWrite(false);
      }
      instance = next;
      technique = b.technique;
      shader->BeginTechnique(this, technique);
    }
    shader->DrawBatch(this, &b);
  }
  FinishBatches(shader, instance);
}

void CEffectDrawContext::DrawOpaqueBatches(IEffectShader* shader, const S_EFFECT_FRAME* frame, u32 filter) {
  const u32 back = frame->backCount;
  if (back > frame->batchCapacity) return;
  const u32 special = frame->specialCount < back ? frame->specialCount : back;
  const u32 count = filter == kOpaqueSpecial ? special : filter == kOpaqueOrdinary ? back - special : back;
  if (!count) return;
  CDX11SynergisticGraphicsContext* c = m_context;
  SetPassStates(true);
  auto passes = [filter](const S_EFFECT_BATCH& b) {
    return filter != kOpaqueSpecial && filter != kOpaqueOrdinary ? true
                                                                 : IsSpecialTechnique(b.technique) == (filter == kOpaqueSpecial);
  };
  const S_EFFECT_BATCH* batches = frame->batches + (frame->batchCapacity - back);
  bool instance = IsInstanceBatch(batches[0]);
  if (instance) BindFrameStream(true);
  constexpr u32 kNoTechnique = ~0u;
  u32 technique = kNoTechnique;
  u32 drawn = 0;
  if (passes(batches[0])) {
    technique = batches[0].technique;
    shader->BeginTechnique(this, technique);
    shader->DrawBatch(this, &batches[0]);
    drawn = 1;
  }
  for (u32 i = 1; i < back && drawn < count; ++i) {
    const S_EFFECT_BATCH& b = batches[i];
    if (!passes(b)) continue;
    const bool restart = (b.flags & 1) != 0;
    if (restart) shader->OnBatchFlag();
    if (b.technique != technique || restart) {
      shader->EndTechnique(this);
      const bool next = IsInstanceBatch(b);
      if (next && !instance) {
        BindFrameStream(true);
      } else if (!next && instance) {
        BindFrameStream(false);
        c->SetVertexDeclaration(m_declaration);
        c->SetCullMode(kCullNone);
      }
      instance = next;
      technique = b.technique;
      shader->BeginTechnique(this, technique);
    }
    shader->DrawBatch(this, &b);
    ++drawn;
  }
  FinishBatches(shader, instance);
}

}  // namespace orgl
