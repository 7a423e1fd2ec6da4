/*
 * Filters an image at several sizes and sums the results. Init works out which list entries the
 * four passes read and write, creates the work textures and stores the routing as records. Run
 * then swaps each record's textures into the shared texture list around an ordinary default
 * Render, first for the reductions and then for the filter passes, and Compose draws the results
 * over the final target. Init must succeed before Run has any levels to work on.
 */
#include "engine/posteffect/post_effect_mgf.h"

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_texture_creator.h"

namespace orgl {

namespace {

constexpr u32 kComposeBlend = 0x111100;

// Puts the texture into the entry and returns what it held (with the
// entry's reference); PutBack undoes it.
CDX11Texture* Route(CPostEffectTextureList* list, u32 id, CDX11Texture* texture) {
  return list->Exchange(id, texture);
}
void PutBack(CPostEffectTextureList* list, u32 id, CDX11Texture* held) {
  // Two references end here: the one the entry held on the routed texture, and the one Route
  // received with the held texture, which the entry now holds for itself again.
  if (CDX11Texture* routed = list->Exchange(id, held)) ReleaseResourceRef(routed);
  if (held) ReleaseResourceRef(held);
}

}  // namespace

CPostEffectFunctorMGF::~CPostEffectFunctorMGF() {
  for (S_LEVEL_RECORD& r : m_records) Set(&r, nullptr, nullptr);
}

void CPostEffectFunctorMGF::Set(S_LEVEL_RECORD* record, CDX11Texture* a, CDX11Texture* b) {
  for (auto [slot, texture] : {std::pair{&record->a, a}, {&record->b, b}}) {
    // Added before the old one is released, so setting a record to the texture it already holds
    // cannot destroy it.
    if (texture) AddResourceRef(texture);
    if (*slot) ReleaseResourceRef(*slot);
    *slot = texture;
  }
}

bool CPostEffectFunctorMGF::Init(CPostEffect*, CPostEffectShader* shader, IPostEffectTextureCreator* creator,
                                 CPostEffectContext*) {
  // The passes of the chain: the own one, then those of option bytes 0-2,
  // all in this technique.
  i32 global[4] = {shader->GetGlobalPass(m_technique, m_pass), -1, -1, -1};
  u32 local[4] = {m_pass, 0, 0, 0};
  for (u32 k = 1; k < 4; ++k) {
    local[k] = m_options[k - 1];
    global[k] = shader->GetGlobalPass(m_technique, local[k]);
  }
  for (const i32 g : global)
    if (g < 0) return false;
  u32 idA[4], idB[4];
  for (u32 k = 0; k < 4; ++k) {
    // The entry a pass reads is taken from its first used sampler, so routing a texture into that
    // entry redirects the pass's input without touching the shader.
    idA[k] = shader->GetFirstUsedSampler(static_cast<u32>(global[k]));
    const i32 target = shader->GetPassTargetId(m_technique, local[k]);
    idB[k] = target < 0 ? kPostEffectUnset : static_cast<u32>(target);
  }
  // Level 0 from the post effect's own textures; its result is sized by
  // the target of option byte 1's pass.
  CDX11Texture* filtered = GetListTexture(idB[2]);
  if (!filtered) return false;
  Set(&m_records[0], GetListTexture(idA[0]), GetListTexture(idB[0]));
  Set(&m_records[1], GetListTexture(idA[1]), GetListTexture(idB[1]));
  Set(&m_records[2], GetListTexture(idA[2]), filtered);
  const S_TEXTURE_BINDING& fb = filtered->m_binding;
  CDX11Texture* result = creator->CreateTexture(fb.width, fb.height, fb.FormatCode(), fb.SrgbSelected() ? 1 : 0, 1, 0,
                                                kPostEffectTexturePooled);
  if (!result) return false;
  Set(&m_records[3], GetListTexture(idA[3]), result);
  // The record took its own reference, so the one from creation is dropped.
  ReleaseResourceRef(result);
  m_builtLevels = 1;

  for (u32 level = 1; level < kLevels; ++level) {
    // Each level reads what the own pass wrote one level up, not the filtered result, so the
    // reductions form a chain of their own.
    CDX11Texture* input = m_records[4 * (level - 1)].b;
    if (!input) break;
    const S_TEXTURE_BINDING& ib = input->m_binding;
    // The work textures keep a border of one texel on each side. An input of 130 by 66 gives w =
    // 64 and h = 32: t1 and t2 are 66 by 34, t3 is 64 by 32, and the next level starts from 66 by
    // 34.
    const u32 w = (ib.width - 2u) / 2, h = (ib.height - 2u) / 2;
    // The width and height tests also catch a subtraction above that wrapped round. Stopping here
    // is no failure: a small source simply ends up with fewer levels.
    if (ib.width < 2 || ib.height < 2 || w == 0 || h == 0) break;
    const u32 format = ib.FormatCode(), attribute = ib.SrgbSelected() ? 1 : 0;
    CDX11Texture* t1 = creator->CreateTexture(w + 2, h + 2, format, attribute, 1, 0, kPostEffectTexturePooled);
    CDX11Texture* t2 = creator->CreateTexture(w + 2, h + 2, format, attribute, 1, 0, kPostEffectTexturePooled);
    CDX11Texture* t3 = creator->CreateTexture(w, h, format, attribute, 1, 0, kPostEffectTexturePooled);
    const bool made = t1 && t2 && t3;
    if (made) {
      S_LEVEL_RECORD* r = &m_records[4 * level];
      Set(&r[0], input, t1);
      // The filter passes go from t1 to t2, back to t1 and on to t3, so t1 loses the plain
      // reduction once they have run.
      Set(&r[1], t1, t2);
      Set(&r[2], t2, t1);
      Set(&r[3], t1, t3);
      ++m_builtLevels;
    }
    // Drops the creation references on both paths; after a partial failure this also frees the
    // textures that were made.
    for (CDX11Texture* t : {t1, t2, t3})
      if (t) ReleaseResourceRef(t);
    if (!made) return false;
  }
  for (u32 i = 0; i < 4 * kLevels; ++i) {
    m_records[i].idA = idA[i % 4];
    m_records[i].idB = idB[i % 4];
  }
  // The real target of the last pass is kept for Compose, since the routed passes write to work
  // textures in its place.
  Set(&m_records[kRecords - 1], nullptr, GetListTexture(idB[3]));
  return true;
}

bool CPostEffectFunctorMGF::RunRouted(const S_LEVEL_RECORD& record, u32 pass, CPostEffectParamContainer* container,
                                      CPostEffectContext* context, CPostEffectShader* shader) {
  CDX11Texture* heldA = Route(m_textureList, record.idA, record.a);
  CDX11Texture* heldB = Route(m_textureList, record.idB, record.b);
  const u32 own = m_pass;
  // Render takes its pass from m_pass, so the member is lent to the routed pass and restored
  // whether or not the pass succeeds.
  m_pass = pass;
  const bool ok = CPostEffectFunctorDefault::Render(container, context, shader);
  m_pass = own;
  // Undone in reverse order: if both ids name one entry, B held A's texture, and only B first and
  // then A brings back the original.
  PutBack(m_textureList, record.idB, heldB);
  PutBack(m_textureList, record.idA, heldA);
  return ok;
}

bool CPostEffectFunctorMGF::Run(CPostEffectParamContainer* container, CPostEffectContext* context,
                                CPostEffectShader* shader) {
  if (!m_textureList) return false;
  // All reductions run before any filtering, because the next level reads this level's t1 and the
  // filter passes overwrite it.
  for (u32 level = 0; level < m_builtLevels; ++level)
    if (!RunRouted(m_records[4 * level], m_pass, container, context, shader)) return false;
  for (u32 level = 0; level < m_builtLevels; ++level)
    for (u32 k = 1; k < 4; ++k)
      if (!RunRouted(m_records[4 * level + k], m_options[k - 1], container, context, shader)) return false;
  return Compose(context);
}

bool CPostEffectFunctorMGF::Compose(CPostEffectContext* context) {
  CDX11Texture* target = m_records[kRecords - 1].b;
  CDX11Surface* surface = target ? target->GetSurface(0) : nullptr;
  if (!surface || !BeginPostEffectTargets(context, &surface, 1, 15, 0)) return false;
  if (!context->Begin2D()) {
    context->EndRenderTarget(1);
    return false;
  }
  context->SetBlendEnable(0, true);
  context->SetBlendFunction(kComposeBlend);
  context->SetAlphaTest(false);
  context->Set2DPixelShader(3, nullptr);
  const i32 rect[4] = {0, 0, static_cast<i32>(surface->m_width), static_cast<i32>(surface->m_height)};
  const f32 uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Runs over the full number of levels and skips null results, which levels that were never built
  // leave behind. The whole of each result is stretched over the whole target, whatever its size.
  for (u32 level = 0; level < kLevels; ++level)
    if (CDX11Texture* result = m_records[4 * level + 3].b) {
      context->SetTextureSampler(kStagePixel, 0, &result->m_binding);
      context->DrawRect2DInt(rect, uv, 0xFFFFFFFF, 0.0f);
    }
  context->End2D();
  context->EndRenderTarget(1);
  return true;
}

}  // namespace orgl
