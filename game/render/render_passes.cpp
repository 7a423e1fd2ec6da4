// The passes of the renderer's frame. Each begins its own target set,
// restores the render state it changed and ends the set with its resolve
// flags; a pass whose shader slot is empty draws nothing.
#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/environment/volumetric_fog.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/cluster_culling_shaders.h"
#include "engine/shader/hbao_shader.h"
#include "engine/shader/lpv_shaders.h"
#include "game/render/render_system.h"
#include "game/render/screen_space_march_shader.h"
#include "game/render/shadow_slot_manager.h"
#include "game/render/sss_blur_shader.h"
#include "game/render/renderer_frame_internal.h"

namespace {

constexpr u32 kInput = 128;  // generic inputs of full-screen shaders: 128-135
constexpr u32 kMarchLevels = 5;  // the reflection march's half-size levels
constexpr u32 kMultiplyBlend = 0x111030, kParticleBlend = 4460800, kClearBlack = 0xff000000u;
// In this numbering 7 minus a function is its opposite: 2 (equal) becomes 5 (not equal) and 7
// (always) becomes 0 (never). The second decal draw relies on it.
constexpr u32 kStencilAlways = 7, kStencilEqual = 2, kDepthAlways = 7;

// Reads a settings word as a float by its bits. A missing record reads as 0, so callers need no
// test of their own, but their formulas must cope with zeros.
f32 F(const u32* words, u32 i) { return words ? std::bit_cast<f32>(words[i]) : 0.0f; }
// The group's parameters are addressed in bytes, so the word is copied out instead of read through
// a cast pointer, which could break alignment and aliasing rules.
f32 GroupF(const LightGroup& g, u32 word) {
  u32 w;
  std::memcpy(&w, g.parameters + 4 * word, 4);
  return std::bit_cast<f32>(w);
}
u32 GroupU(const LightGroup& g, u32 word) {
  u32 w;
  std::memcpy(&w, g.parameters + 4 * word, 4);
  return w;
}
// The group block's twelve multipliers start at word 7.
constexpr u32 kGroupScaleWord = 7, kGroupAoWord = 4, kGroupOccAlbedoWord = 19;

// Null puts the unset binding in place. Passes use that at their end to let go of their inputs,
// because Direct3D 11 does not let a texture be read while it is bound as a render target.
void BindInput(orgl::CShader* shader, u32 id, orgl::CDX11Texture* texture) {
  (void)shader->SetTextureParameter(id, texture ? &texture->m_binding : orgl::CShader::UnsetTexture(), texture);
}

orgl::CDX11Surface* SurfaceOf(orgl::CDX11Texture* t) { return t ? t->GetSurface(0) : nullptr; }

}  // namespace

// ---- shared pieces

SAmbientOcclusionParams ComputeAmbientOcclusionParams(const f32 group[8], const f32 settings[8]) {
  // Multiplies the light group's factors with the pass settings word by word: 0-1 are the two
  // radii, 2-3 the two intensities, 4-5 the fade range and 6 the angle in degrees. Radii stay at 1
  // or more and intensities within 0 to 1.
  f32 v[8];
  for (u32 k = 0; k < 8; ++k) v[k] = group[k] * settings[k];
  SAmbientOcclusionParams p{};
  for (u32 k = 0; k < 2; ++k) {
    p.radius[k] = std::max(v[k], 1.0f);
    p.intensity[k] = std::clamp(v[2 + k], 0.0f, 1.0f);
  }
  p.fadeNear = v[4];
  p.fadeFar = v[5];
  p.fadeOn = 1;
  // Written as a negated comparison so that NaN lands here as well as an empty or reversed range.
  // The far end then moves just past the near one, for example 100 to about 100.0012 and 0 to
  // 0.000012, so the range is not zero wide, and the fade is switched off.
  if (!(p.fadeFar > p.fadeNear)) {
    p.fadeFar = p.fadeNear * 1.0000119f + 1.1920929e-5f;
    p.fadeOn = 0;
  }
  p.angle = v[6] * 0.017453292f;
  return p;
}

// Translates a group's feature bits into the key for FindFeatureShader. Each bit is added at most
// once, so the sums act as ORs. Features 0x27 have bit 0 set, kind 3 and bit 0x20: 1 + 16 + 32 =
// 49, or 51 with the second context.
u32 DeferredLightingFeatureMask(u32 features, bool secondContext) {
  u32 mask = secondContext ? 3 : 1;
  // Bit 0 gates the kind in bits 1-3: without it the kind is ignored, and kinds other than 2 and 3
  // add nothing.
  if (features & 1) {
    const u32 kind = (features >> 1) & 7;
    if (kind == 3) mask += 16;
    if (kind == 2) mask += 8;
  }
  if (features & 0x10) mask += 64;
  if (features & 0x20) mask += 32;
  if (features & 0x40) mask += 4;
  return mask;
}

// Gives the two factors that turn a stored depth d into a reciprocal view distance, d * out[0] +
// out[1]. With planes 10 and 40000 they are -0.099975 and 0.1: depth 0 gives 1/10 and depth 1
// gives 1/40000. Reversed depth swaps the planes first, so depth 1 is then the near one. On false,
// out is left untouched.
bool ComputeDepthParam(f32 nearZ, f32 farZ, u32 projectionFlags, f32 out[2]) {
  // Equal planes make the linear depth a constant: refused like non-finite ones.
  if (nearZ == farZ) return false;
  if (projectionFlags & orgl::kCameraReversedDepth) std::swap(nearZ, farZ);
  const f32 x = (nearZ - farZ) / (nearZ * farZ), y = 1.0f / nearZ;
  // Catches a plane at 0 or at infinity, whose quotients come out infinite or NaN.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out[0] = x;
  out[1] = y;
  return true;
}

// Null without a render system as well as for a slot that yields no shader, so one null test in a
// pass covers both.
orgl::CShader* CRenderer::Special(u32 slot) const {
  return m_renderSystem ? m_renderSystem->GetSpecialShader(static_cast<ESpecialSlot>(slot)) : nullptr;
}

// Tells two kinds of bad index apart: 0xFFFFFFFF means no target and gives null, while another
// index past the G-buffer gives the empty entry. The result is a pair of buffers, so callers index
// it with 0 or 1.
orgl::CDX11Texture* const* CRenderer::GetGBufferEntry(u32 index) const {
  if (index == 0xFFFFFFFFu) return nullptr;
  return index < kGBufferTargets ? m_gbuffer[index] : m_gbufferEmpty;
}

// The buffer that passes read. Which one that is changes with FlipPingPong, so a pointer taken
// before a flip names the other buffer after it.
orgl::CDX11Texture* CRenderer::GBufferCurrent(u32 index) const {
  orgl::CDX11Texture* const* e = GetGBufferEntry(index);
  return e ? e[BufferOf(index)] : nullptr;
}

// The buffer an editing pass writes: for a target in m_doubleMask the one that is not current, so
// current 1 gives 0. A target outside the mask gives its buffer 0.
orgl::CDX11Texture* CRenderer::GBufferOther(u32 index) const {
  orgl::CDX11Texture* const* e = GetGBufferEntry(index);
  if (!e) return nullptr;
  const bool doubled = index < kGBufferTargets && ((m_doubleMask >> index) & 1);
  return e[doubled ? BufferOf(index) ^ 1 : 0];
}

// Maps a pool id to the texture behind it. For ids with two buffers, k picks the second one; the
// others ignore it. Unknown ids give null.
orgl::CDX11Texture* CRenderer::GetPoolTarget(u32 poolId, u32 k) const {
  switch (poolId) {
    case 0: return k ? m_mainCopy : m_mainTarget;
    case 9: return m_aoTargets[0];
    case 10: return m_aoTargets[1];
    case 14: return m_aoTargets[2];
    case 11: return m_aoTargets[3];
    case 15: return m_reflectionChain;
    case 16: return m_shadowDepth;
    case 20: case 21: case 22: return m_subsurfaceTargets[poolId - 20];
    case 23: return m_depth;
    case 24: return m_depthAlt;
    case 25: return m_linearDepth;
    case 26: return m_depthCopy;
    case 34: return m_extraTarget;
    case 39: return m_particleTargets[k ? 1 : 0];
    case 40: return m_particleTargets[2];
    default:
      // Ids 1 to 8 are G-buffer targets 0 to 7, so id 3 is m_gbuffer[2]. Shadow maps count from
      // 17, but an id with a case of its own above, such as 20, is answered there first.
      if (poolId >= 1 && poolId <= 8) return m_gbuffer[poolId - 1][k ? 1 : 0];
      if (poolId >= 17 && poolId < 17 + kMaxShadowMaps) return m_shadowMaps[poolId - 17];
      return nullptr;
  }
}

// Takes four words: on or off, function, reference and mask. For example {1, 2, 16, 255} lets
// through the pixels whose stencil value equals 16. With word 0 zero the other three are not
// looked at.
void CRenderer::ApplyGroupStencil(const u32* stencil) {
  if (stencil[0]) {
    m_device->SetStencilEnable(true);
    m_device->SetStencilFunc(stencil[1], stencil[2], stencil[3]);
    m_device->SetStencilOps(0, 0, 0);
  } else {
    m_device->SetStencilEnable(false);
  }
}

// Resets the function too, not just the switch, so that code which merely enables the stencil test
// later starts from one that passes everywhere.
void CRenderer::RestoreStencil() {
  m_device->SetStencilEnable(false);
  m_device->SetStencilFunc(kStencilAlways, 255, 255);
  m_device->SetStencilOps(0, 0, 0);
}

// Opens a target set from textures and picks the device call by what is there: colour, depth or
// both. True means that the set is open and the caller owes one EndRenderTarget; after false it
// must not call it.
bool CRenderer::BeginTargets(orgl::CDX11Texture* const* colour, u32 count, orgl::CDX11Texture* depth, u32 clearFlags,
                             u32 clearColour) {
  orgl::CDX11Surface* surfaces[8] = {};
  u32 n = 0;
  for (u32 i = 0; i < count && n < 8; ++i) {
    // Missing textures are left out and the rest move up: {A, null, B} opens A as slot 0 and B as
    // slot 1. Resolve bits and blend states go by slot, not by list position.
    if (orgl::CDX11Surface* s = SurfaceOf(colour[i])) surfaces[n++] = s;
  }
  if (n == 0 && !depth) return false;
  // The far plane's value: 0 when depth is reversed, otherwise 1.
  const f32 clearDepth = Reversed() ? 0.0f : 1.0f;
  if (!depth) return m_device->BeginRenderTarget(surfaces, n, false, clearFlags, clearColour);
  orgl::CDX11Surface* d = SurfaceOf(depth);
  // A depth texture without a surface refuses the set. Going on without it would draw with no
  // depth or stencil test.
  if (!d) return false;
  if (n == 0) return m_device->BeginDepthTarget(d, false, clearFlags, clearDepth, 0);
  return m_device->BeginRenderTargetWithDepth(surfaces, d, n, false, clearFlags, clearColour, clearDepth, 0);
}

// Copies the open target 0 into m_mainCopy. The composite, the reflections and the light shafts
// sample that copy, so they see the picture as it was at the last call.
void CRenderer::CopyPicture() {
  if (orgl::CDX11Surface* copy = SurfaceOf(m_mainCopy)) m_device->CopyTargetRect(0, nullptr, copy, nullptr);
}

// Stretches the whole source over the rectangle from 0, 0 to width, height of the open target,
// unfiltered by colour (white). Blend, depth and stencil state stay as the caller set them, so
// those must be in place before the call.
void CRenderer::DrawTextureRect(orgl::CDX11Texture* source, u32 width, u32 height) {
  if (!source || !m_device->Begin2D()) return;
  const i32 rect[4] = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
  const f32 whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  m_device->SetTextureSampler(orgl::kStagePixel, 0, &source->m_binding);
  m_device->DrawRect2DInt(rect, whole, 0xFFFFFFFFu, 0.0f);
  m_device->SetTextureSampler(orgl::kStagePixel, 0, nullptr);
  m_device->End2D();
}

namespace {
u32 TargetWidth(orgl::CDX11Texture* t) { return t && t->GetSurface(0) ? t->GetSurface(0)->m_width : 0; }
u32 TargetHeight(orgl::CDX11Texture* t) { return t && t->GetSurface(0) ? t->GetSurface(0)->m_height : 0; }
}  // namespace

// ---- clears and gathers

void CRenderer::ClearTargets(u32 mask, u32 flags) {
  if (!m_device) return;
  if (mask & kClearMaskGBuffer) {
    // Both buffers of the doubled targets are cleared, one buffer index at a time. The targets
    // present are packed from slot 0, so the blend switch is set by slot n, and three targets end
    // with the mask (1 << 3) - 1 = 7.
    for (u32 b = 0; b < 2; ++b) {
      orgl::CDX11Texture* collected[kGBufferTargets] = {};
      u32 n = 0;
      for (u32 i = 0; i < m_gbufferCount; ++i) {
        if (!m_gbuffer[i][b]) continue;
        m_device->SetBlendEnable(n, false);
        collected[n++] = m_gbuffer[i][b];
      }
      if (n && flags && BeginTargets(collected, n, nullptr, flags, Switch(eSWITCH_CLEAR_COLOUR))) {
        m_device->EndRenderTarget((1u << n) - 1);
      }
    }
    // The subsurface targets below are opened without a depth surface; once the G-buffer was asked
    // for, the depth-stencil bits are dropped, and if nothing else was set they are skipped.
    flags &= ~kClearDepthStencil;
  }
  if (mask & kClearMaskSubsurface && flags) {
    for (orgl::CDX11Texture* t : {m_subsurfaceTargets[0], m_subsurfaceTargets[2]}) {
      if (t && BeginTargets(&t, 1, nullptr, flags, Switch(eSWITCH_CLEAR_COLOUR))) m_device->EndRenderTarget(kResolveColour0);
    }
  }
  for (u32 i = 0; i < 8; ++i) m_device->SetBlendEnable(i, false);
}

// The clear happens as the set is opened, so it is closed again without a draw. Only a frame with
// the alternate depth passes clear flags.
void CRenderer::ClearMainDepth() {
  orgl::CDX11Texture* colour[1] = {OutputTarget()};
  const u32 flags = m_frame.alternateDepth ? 48 : 0;
  if (BeginTargets(colour, 1, MainDepth(), flags, 0)) m_device->EndRenderTarget(0);
}

// Lays the textures out in pairs for the decals: for roles 0, 1 and 3 the current buffer sits at
// an even index and the other one right after it, with the main depth at 6. DrawDeferredDecals
// depends on these positions.
CRenderer::SGathered CRenderer::GatherGBufferTargets() const {
  SGathered g{};
  for (u32 role : {0u, 1u, 3u}) {
    g.targets[g.count++] = GBufferCurrent(m_roleIndex[role]);
    g.targets[g.count++] = GBufferOther(m_roleIndex[role]);
  }
  g.targets[g.count++] = MainDepth();
  return g;
}

// The mask passes use these positions: roles 3, 6 and 8 at 0 to 2, the main depth at 3, and at 4
// the role 7 target that they write.
CRenderer::SGathered CRenderer::GatherShadowMaskTargets() const {
  SGathered g{};
  for (u32 role : {3u, 6u, 8u}) g.targets[g.count++] = GBufferCurrent(m_roleIndex[role]);
  g.targets[g.count++] = MainDepth();
  g.targets[g.count++] = GBufferCurrent(m_roleIndex[7]);
  return g;
}

CRenderer::SGathered CRenderer::GatherReflectionTargets(bool useChain) const {
  SGathered g{};
  const STargetList& list = m_reflectionLists[1];
  for (u32 i = 0; i < std::min(list.count, 8u); ++i) g.targets[g.count++] = GBufferCurrent(list.indices[i]);
  // The last three places are fixed at 8 to 10 and not counted, so that they do not move with the
  // length of the list. The composite reads them by index.
  g.targets[8] = m_mainCopy;
  g.targets[9] = MainDepth();
  g.targets[10] = useChain ? m_reflectionChain : dynamic_cast<orgl::CDX11Texture*>(m_shared[1]);
  return g;
}

CRenderer::SGathered CRenderer::GatherSsrTargets(u32 mode) const {
  SGathered g{};
  g.targets[0] = m_mainCopy;
  g.targets[1] = GBufferCurrent(m_roleIndex[3]);
  g.targets[2] = MainDepth();
  // Mode 0 puts the linear depth at 3, other modes at 4, and the place not used stays null. The
  // reflection pass takes whichever of the two is filled.
  g.targets[mode == 0 ? 3 : 4] = m_linearDepth;
  g.targets[5] = m_reflectionChain;
  g.count = 6;
  g.mode = mode;
  return g;
}

// ---- geometry and G-buffer edits

void CRenderer::RenderDrawList(const STargetList& list, u32 geometry) {
  // Function 6 (greater or equal) for reversed depth, 3 (less or equal) otherwise. Equality has to
  // pass so that geometry drawn again at the same depth still shows.
  m_device->SetDepthFunc(Reversed() ? 6 : 3);
  orgl::CDX11Texture* colour[8] = {};
  const u32 count = std::min(list.count, 8u);
  u32 resolve = 0;
  for (u32 i = 0; i < count; ++i) {
    colour[i] = GBufferCurrent(list.indices[i]);
    m_device->SetBlendEnable(i, false);
    m_device->SetColorWriteMask(i, true, true);
    // One resolve bit for each list entry: four targets give 15. The depth bit is added at the
    // end.
    resolve |= 1u << i;
  }
  if (!BeginTargets(colour, count, MainDepth(), 0, 0)) return;
  RunList(eLIST_GEOMETRY0 + geometry);
  m_device->EndRenderTarget(resolve | kResolveDepth);
}

// Culls the decal boxes of one context into clusters. After true the list is still acquired, and
// the caller has to release it once its draws have read it; after false nothing is held.
bool CRenderer::CullClusterBoxes(u32 c) {
  CClusterDecalList* list = m_renderSystem ? m_renderSystem->GetDecalList(c) : nullptr;
  orgl::CShader* culler = Special(eSPECIAL_BOX_CULLING);
  if (!list || !culler || !list->Acquire()) return false;
  if (!BeginScene(nullptr)) {
    list->Release();
    return false;
  }
  list->Build(culler, m_device, m_frame.camera->nearZ, m_frame.camera->farZ, 0);
  m_frame.scene->End();
  return true;
}

void CRenderer::RenderDeferredDecals() {
  for (u32 c = 0; c < 2; ++c) {
    if (!m_frame.decalMasks[c] || !CullClusterBoxes(c)) continue;
    // Gathered anew in each round: the flip at the end of the first context makes its output
    // current, so the second context reads that instead of the picture before it.
    const SGathered targets = GatherGBufferTargets();
    DrawDeferredDecals(c, targets);
    m_renderSystem->GetDecalList(c)->Release();
    // Makes the buffers just written current. The roles are turned into G-buffer indices first,
    // because the flip mask goes by index.
    FlipPingPong((1u << m_roleIndex[0] | 1u << m_roleIndex[1] | 1u << m_roleIndex[3]) & 0xFF);
  }
}

void CRenderer::DrawDeferredDecals(u32 c, const SGathered& t) {
  orgl::CShader* shader = Special(eSPECIAL_DEFERRED_DECALS);
  if (!shader) return;
  // The odd places are the buffers that are not current. The even ones are bound as inputs below,
  // so the pass does not read what it writes.
  orgl::CDX11Texture* written[3] = {t.targets[1], t.targets[3], t.targets[5]};
  if (!BeginTargets(written, 3, t.targets[6], 0, 0)) return;
  for (u32 k = 0; k < 3; ++k) BindInput(shader, kInput + k, t.targets[2 * k]);
  ForEachLightGroup(0, [&](const LightGroup& g, u32 record) {
    BindInput(shader, kInput + 3, dynamic_cast<orgl::CDX11Texture*>(g.textures[c]));
    (void)shader->SetConstantByName("vDecalParam", 1, 4, g.decals[0].words);
    (void)DrawShaderPasses(shader, [](u32) { return true; });
    // Only the first four records can have a second draw; a mask of 5 gives it to records 0 and 2.
    // The first test also keeps the shift small.
    if (record < 4 && ((m_frame.decalMasks[0] >> record) & 1)) {
      // The second draw: the group's second parameter set where the first
      // one's stencil test fails.
      const u32 second[4] = {g.stencil[0][0], kStencilAlways - std::min(g.stencil[0][1], kStencilAlways),
                             g.stencil[0][2], g.stencil[0][3]};
      // The function is limited to 7 before the subtraction, as a larger one would wrap around. If
      // the group has its stencil test off, word 0 is 0 and the second draw is not limited by the
      // stencil either.
      ApplyGroupStencil(second);
      (void)shader->SetConstantByName("vDecalParam", 1, 4, g.decals[1].words);
      (void)DrawShaderPasses(shader, [](u32) { return true; });
    }
  });
  for (u32 k = 0; k < 4; ++k) BindInput(shader, kInput + k, nullptr);
  m_device->EndRenderTarget(7);
}

// Runs a full-screen shader over up to three G-buffer targets: it reads their current buffers,
// writes the other ones and then flips them. Three is the limit because the array holds three and
// input 131 belongs to the group's texture.
void CRenderer::RenderGBufferEdit(u32 slot, const u32* indices, u32 count, u32 record) {
  orgl::CShader* shader = Special(slot);
  if (!shader) return;
  orgl::CDX11Texture* written[3] = {};
  u32 bits = 0;
  for (u32 k = 0; k < count; ++k) {
    written[k] = GBufferOther(indices[k]);
    BindInput(shader, kInput + k, GBufferCurrent(indices[k]));
    bits |= 1u << indices[k];
  }
  if (!BeginTargets(written, count, MainDepth(), 0, 0)) return;
  (void)record;
  ForEachLightGroup(0, [&](const LightGroup& g, u32) {
    BindInput(shader, kInput + 3, dynamic_cast<orgl::CDX11Texture*>(g.textures[0]));
    (void)DrawShaderPasses(shader, [](u32) { return true; });
  });
  for (u32 k = 0; k < 4; ++k) BindInput(shader, kInput + k, nullptr);
  m_device->EndRenderTarget((1u << count) - 1);
  // Reached only when the set was opened. The early returns leave the current buffers current, so
  // later passes still read valid content.
  FlipPingPong(bits);
}

// ---- depth and ambient occlusion

void CRenderer::LinearizeDepth(orgl::CDX11Texture* target, u32 mode) {
  if (!target || !m_frame.camera) return;
  // Mode 1 computes the depth factors, keeps them in m_depthParam and draws with extra pixel
  // shader 1. Other modes use shader 0 without constants. If the camera's planes are refused, the
  // target keeps its old content.
  if (mode == 1) {
    f32 param[2];
    if (!ComputeDepthParam(m_frame.camera->nearZ, m_frame.camera->farZ, m_frame.camera->flags, param)) return;
    m_depthParam[0] = param[0];
    m_depthParam[1] = param[1];
  }
  orgl::CDX11Texture* depth = MainDepth();
  if (!depth || !BeginTargets(&target, 1, nullptr, 0, 0)) return;
  orgl::CDX11HLPixelShader* ps = m_renderSystem ? m_renderSystem->GetExtraPixelShader(mode == 1 ? 1 : 0) : nullptr;
  if (m_device->Begin2D()) {
    m_device->Set2DPixelShader(5, ps);
    if (mode == 1 && ps) {
      // An offset of 0 counts as not found, and the upload is skipped. Eight bytes are the two
      // factors.
      if (const u32 at = ps->FindConstant("vDepthParam")) m_device->SetShaderConstants(orgl::kStagePixel, at, m_depthParam, 8);
    }
    const u32 w = TargetWidth(target), h = TargetHeight(target);
    const i32 rect[4] = {0, 0, static_cast<i32>(w), static_cast<i32>(h)};
    // Moves the texture rectangle back by half a target texel, for example -0.00052 at a width of
    // 960. Both ends move together, so the scale stays 1. A size of 0 gives no shift instead of a
    // division by zero.
    const f32 du = w ? -0.5f / static_cast<f32>(w) : 0.0f, dv = h ? -0.5f / static_cast<f32>(h) : 0.0f;
    const f32 texture[4] = {du, dv, 1.0f + du, 1.0f + dv};
    m_device->SetTextureSampler(orgl::kStagePixel, 0, &depth->m_binding);
    m_device->DrawRect2DInt(rect, texture, 0xFFFFFFFFu, 0.0f);
    m_device->SetTextureSampler(orgl::kStagePixel, 0, nullptr);
    m_device->Set2DPixelShader(0, nullptr);
    m_device->End2D();
  }
  m_device->EndRenderTarget(kResolveColour0);
}

// Combines the default light group's factors with the pass settings and then draws the occlusion
// into AO target 11, either through the horizon-based chain or with a single full-screen shader.
void CRenderer::RenderAmbientOcclusion() {
  orgl::CShader* shader = Special(eSPECIAL_AMBIENT_OCCLUSION);
  if (!shader || !m_frame.defaultGroup) return;
  f32 group[8], settings[8];
  for (u32 k = 0; k < 8; ++k) {
    group[k] = GroupF(*m_frame.defaultGroup, kGroupScaleWord + k);
    // Without a settings record the products are 0, which ends as radius 1, intensity 0 and no
    // fade.
    settings[k] = F(m_frame.records[ePASS_AO], k);
  }
  m_aoParams = ComputeAmbientOcclusionParams(group, settings);
  m_aoPassesDrawn = 0;
  // The type of the shader in the slot decides the path. The chain manages several targets itself;
  // any other shader gets its values as named constants and inputs 128 to 132.
  if (auto* hbao = dynamic_cast<orgl::CHorizonBasedAmbientOcclusionShader*>(shader)) {
    RenderHorizonOcclusion(hbao);
    return;
  }
  const u32 directions = 7;
  (void)shader->SetConstantByName("iDirections", 1, 1, &directions);
  (void)shader->SetConstantByName("vAoRadius", 1, 2, m_aoParams.radius);
  (void)shader->SetConstantByName("vAoIntensity", 1, 2, m_aoParams.intensity);
  (void)shader->SetConstantByName("fAoAngle", 1, 1, &m_aoParams.angle);
  BindInput(shader, kInput, m_aoTargets[0]);
  BindInput(shader, kInput + 1, m_aoTargets[1]);
  BindInput(shader, kInput + 2, m_aoTargets[2]);
  BindInput(shader, kInput + 3, m_linearDepth);
  BindInput(shader, kInput + 4, GBufferCurrent(m_roleIndex[1]));
  if (BeginTargets(&m_aoTargets[3], 1, nullptr, 0, 0)) {
    (void)DrawShaderPasses(shader, [](u32) { return true; });
    m_device->EndRenderTarget(kResolveColour0);
  }
  for (u32 k = 0; k < 5; ++k) BindInput(shader, kInput + k, nullptr);
}

// The occlusion chain chooses its own targets: the renderer hands it the
// depths, the normals, the noise and its three intermediates (AO targets 9,
// 14 and 10) and keeps AO target 11 open for the last blur, which draws into
// whatever target is current.
void CRenderer::RenderHorizonOcclusion(orgl::CHorizonBasedAmbientOcclusionShader* hbao) {
  orgl::CDX11Texture* output = m_aoTargets[3];
  if (!m_frame.camera || !output) return;
  hbao->SetDepthTexture(MainDepth());
  // LinearizeDepth has just filled the linear depth: the chain reads it
  // and skips its own linear-depth pass.
  hbao->SetLinearDepth(true);
  hbao->SetLinearDepthTarget(m_linearDepth, true);
  hbao->SetSecondTarget(m_aoTargets[0], false);
  hbao->SetOcclusionTargetA(m_aoTargets[2]);
  hbao->SetOcclusionTargetB(m_aoTargets[2]);
  hbao->SetBlurTarget(m_aoTargets[1]);
  hbao->SetNormalTexture(GBufferCurrent(m_roleIndex[1]), 1);
  if (m_renderSystem) hbao->SetNoiseTexture(m_renderSystem->GetRandomTexture());
  hbao->SetDirections(7, false);
  // The two parameter sets differ in the radius alone; angle and fade are shared.
  for (u32 k = 0; k < 2; ++k) {
    orgl::CHorizonBasedAmbientOcclusionShader::S_PARAMETER_SET* set = hbao->GetParameterSet(k);
    set->radius = m_aoParams.radius[k];
    set->angleBias = m_aoParams.angle;
    set->fadeStart = m_aoParams.fadeNear;
    set->fadeEnd = m_aoParams.fadeFar;
  }
  hbao->SetFadeEnable(m_aoParams.fadeOn != 0);
  // The viewport is taken from the output's size and not from the frame's, because the chain runs
  // at the occlusion targets' resolution.
  orgl::S_VIEWPORT viewport;
  viewport.width = TargetWidth(output);
  viewport.height = TargetHeight(output);
  hbao->SetCameraParameters(*m_frame.camera, viewport);
  // The chain opens its targets over the current set and so on its depth;
  // the output goes on without one, as the half-size intermediates match
  // no depth surface.
  orgl::CDX11Surface* surface = SurfaceOf(output);
  if (!surface || !m_device->PushRenderTargets(&surface, nullptr, 1, false, 0, 0, 1.0f, 0)) return;
  if (hbao->Begin()) {
    const u32 passes = hbao->ResolvePassCount();
    for (u32 p = 0; p < passes; ++p) {
      // A pass that does not begin is skipped and not counted, so m_aoPassesDrawn can end below
      // the number of passes.
      if (!hbao->BeginPass(p)) continue;
      hbao->CommitChanges();
      (void)m_figure->Draw(m_device);
      hbao->ResetPass();
      ++m_aoPassesDrawn;
    }
    hbao->EndPass();
    hbao->End();
  }
  m_device->EndRenderTarget(kResolveColour0);
}

// Blends the finished occlusion into the current buffer of the role 4 target. It draws on top of
// existing content, so no buffer is flipped here.
void CRenderer::ApplyAmbientOcclusion() {
  orgl::CDX11Texture* target = GBufferCurrent(m_roleIndex[4]);
  if (!BeginTargets(&target, 1, MainDepth(), 0, 0)) return;
  const u32 w = TargetWidth(target), h = TargetHeight(target);
  ForEachLightGroup(0, [&](const LightGroup& g, u32) {
    // Word 4 of a group switches occlusion on for it; a group with 0 keeps its lighting
    // undarkened.
    if (!GroupU(g, kGroupAoWord)) return;
    m_device->SetBlendEnable(0, true);
    m_device->SetBlendFunction(0, kMultiplyBlend);
    DrawTextureRect(m_aoTargets[3], w, h);
  });
  m_device->SetBlendEnable(0, false);
  m_device->EndRenderTarget(kResolveColour0);
}

// ---- clusters and fog

void CRenderer::CullClusterLights() {
  CClusterLightList* list = m_renderSystem ? m_renderSystem->GetLightList() : nullptr;
  if (!list) return;
  // The view's own lights from index 0, then the cluster callbacks' (event
  // scenes, effects) after them; a ring without a free slot skips them.
  if (m_frame.clusterPrepare && m_frame.clusterPrepare->function && list->BeginWrite()) {
    m_frame.clusterPrepare->function(m_frame.clusterLights, m_frame.clusterPrepare->argument);
    RunList(eLIST_CLUSTER);
    list->EndWrite();
  }
  orgl::CShader* culler = Special(eSPECIAL_LIGHT_CULLING);
  // The culled slot stays taken until the frame's lighting has read it.
  if (!culler || !list->Acquire()) return;
  // Noted as soon as the slot is taken, before BeginScene can fail. This function does not release
  // the slot itself, so the flag is the record that one is still held.
  m_lightListTaken = true;
  if (!BeginScene(nullptr)) return;
  list->Build(culler, m_device, m_frame.camera->nearZ, m_frame.camera->farZ, 0);
  m_frame.scene->End();
}

void CRenderer::InjectFogLights() {
  if (!m_fog->BeginLights()) return;
  const orgl::CSceneContext* context = m_frame.defaultContext;
  // Without a context the count is 0, but EndLights still runs, so the light list that BeginLights
  // opened is closed empty.
  const u32 lights = context ? std::min(m_fogLightLimit, context->LightCount(orgl::eLIGHT_DIRECTIONAL)) : 0;
  const u32* fog = m_frame.records[ePASS_FOG];
  for (u32 i = 0; i < lights; ++i) {
    orgl::S_VOLUMETRIC_FOG_LIGHT light{};
    light.kind = orgl::eVFL_PARALLEL;
    // A directional light takes two vectors in the context's array, so light 1 starts at index 2.
    // The pointer goes into that array and needs it to stay alive while the fog uses it.
    light.extra = context->Lights(orgl::eLIGHT_DIRECTIONAL) + 2 * i;  // direction, colour
    // -1 marks a light without shadow. It becomes 0 below when the frame has cascades and the
    // fog's shadow flag is set.
    light.shadowIndex = -1;
    if (m_frame.cascadeMapper && (m_fogFlags & kFogFlagShadows)) {
      const u32 n = std::min<u32>(m_frame.cascadeMapper->m_cascadeCount, 4);
      for (u32 c = 0; c < n; ++c) light.cascadeMatrices[c] = BuildCascadeFogMatrix(c);
      light.cascadeCount = n;
      light.shadowIndex = 0;
      light.cascadeValue = 80.0f;
    }
    // Colour (words 2 to 5) and phase (word 6) come from the fog settings and are the same for the
    // lights added here; only direction and colour vectors differ. The phase is held below 1.
    light.colour = {F(fog, 2), F(fog, 3), F(fog, 4), F(fog, 5)};
    light.phase = std::clamp(F(fog, 6), 0.0f, 0.999f);
    (void)m_fog->AddLight(light);
  }
  m_fog->EndLights();
}

// Without a cascade mapper the identity is returned, so a caller gets a usable matrix in either
// case.
orgl::S_FLOAT_MATRIX44 CRenderer::BuildCascadeFogMatrix(u32 cascade) const {
  return m_frame.cascadeMapper ? m_frame.cascadeMapper->GetCascadeMatrix(cascade) : orgl::kIdentityMatrix;
}

void CRenderer::RenderVolumetricFog() {
  auto* shader = dynamic_cast<orgl::CVolumetricFogShader*>(Special(eSPECIAL_VOLUMETRIC_FOG));
  if (!m_fog || !m_fogData || !shader || !m_frame.camera) return;
  // The fog holds the shader only for the length of this call: it is set before the lights go in
  // and taken out at the end, also when Begin fails.
  m_fog->SetShader(shader);
  InjectFogLights();
  // Cleared once, because new volumes have no defined content. Later frames must keep theirs,
  // since the history weight below mixes in earlier results.
  if (m_fogFirstFrame) {
    m_fog->ClearVolumes(m_fogData);
    m_fogFirstFrame = 0;
  }
  orgl::S_VOLUMETRIC_FOG_SETTINGS settings{};
  const u32* fog = m_frame.records[ePASS_FOG];
  // The fog record goes on from the light words: 7 is the depth fraction, 8 to 10 the noise drift,
  // 11 the scatter setting and 12 the history weight.
  settings.depthFraction = F(fog, 7);
  for (u32 k = 0; k < 3; ++k) settings.noiseDrift[k] = F(fog, 8 + k);
  settings.scatterSetting = F(fog, 11);
  settings.historyWeight = F(fog, 12);
  if (m_fog->Begin(m_fogData, *m_frame.camera, settings)) {
    if (m_fogFlags & kFogFlagShadows) (void)m_fog->SetExtraTextures(m_fogShadow[0], m_fogShadow[1], m_fogShadow[2]);
    (void)m_fog->Render(0);
    m_fog->End(true);
  }
  m_fog->SetShader(nullptr);
}

// ---- masks and lighting

void CRenderer::RenderShadowMask(u32 set, bool useTarget0, bool mapsOnly) {
  orgl::CShader* shader = m_renderSystem ? m_renderSystem->FindFeatureShaderB(mapsOnly ? 3 : 1) : nullptr;
  const SGathered t = GatherShadowMaskTargets();
  if (!shader || !BeginTargets(&t.targets[4], 1, nullptr, 0, 0)) return;
  BindInput(shader, kInput, t.targets[0]);
  BindInput(shader, kInput + 1, t.targets[1]);
  // With useTarget0 set, G-buffer target 0 takes the place of the role 8 target on the same input.
  BindInput(shader, kInput + 2, useTarget0 ? GBufferCurrent(0) : t.targets[2]);
  BindInput(shader, kInput + 3, t.targets[3]);
  ForEachLightGroup(set, [&](const LightGroup& g, u32) {
    // The group's mask word names the shadow-mask channels it writes.
    const u32 mask = g.stencilWord;
    // Narrows the writes to the group's channels, so that several groups can share one mask
    // texture without erasing each other.
    m_device->SetColorWriteBits(0, mask & orgl::kColourBitsRgb, (mask & orgl::kColourBitAlpha) != 0);
    BindInput(shader, kInput + 4, dynamic_cast<orgl::CDX11Texture*>(g.textures[0]));
    BindInput(shader, 26, dynamic_cast<orgl::CDX11Texture*>(g.textures[1]));
    // The fade from word 20 is set only for a shader whose file carries this accessory.
    if (shader->FindAccessory("ShadowMask")) {
      const f32 fade = GroupF(g, 20);
      (void)shader->SetConstantByName("fSdmFade", 1, 1, &fade);
    }
    m_renderSystem->SetOcclusionFaderValues(GroupF(g, 2), GroupF(g, 3));
    (void)DrawShaderPasses(shader, [](u32) { return true; });
  });
  // Undoes the last group's channel limits, which would otherwise stay in force for the next pass
  // that draws into slot 0.
  m_device->SetColorWriteMask(0, true, true);
  for (u32 k = 0; k < 5; ++k) BindInput(shader, kInput + k, nullptr);
  BindInput(shader, 26, nullptr);
  m_device->EndRenderTarget(kResolveColour0);
}

// Writes the same role 7 target as the shadow mask, but for the groups of set 1 and with nothing
// but the group's own texture as input 132.
void CRenderer::RenderGroupMask() {
  orgl::CShader* shader = Special(eSPECIAL_GROUP_MASK);
  const SGathered t = GatherShadowMaskTargets();
  if (!shader || !BeginTargets(&t.targets[4], 1, nullptr, 0, 0)) return;
  ForEachLightGroup(1, [&](const LightGroup& g, u32) {
    BindInput(shader, kInput + 4, dynamic_cast<orgl::CDX11Texture*>(g.textures[0]));
    (void)DrawShaderPasses(shader, [](u32) { return true; });
  });
  BindInput(shader, kInput + 4, nullptr);
  m_device->EndRenderTarget(kResolveColour0);
}

void CRenderer::RenderDeferredLighting(u32 pass) {
  static constexpr u32 kLists[3] = {1, 3, 5};   // B, D, F
  // Resolve masks by pass: none, the first target, the first two. Both tables have three entries,
  // so pass must be 0, 1 or 2.
  static constexpr u32 kResolve[3] = {0, 1, 3};
  const STargetList& list = m_targetLists[kLists[pass]];
  orgl::CDX11Texture* colour[8] = {};
  u32 count = std::min(list.count, 8u);
  // The pass reads the G-buffer's current buffers: it writes the other ones
  // of its doubled targets, which become current afterwards.
  u32 written = 0;
  for (u32 i = 0; i < count; ++i) {
    colour[i] = GBufferOther(list.indices[i]);
    // Remembers which G-buffer targets to flip. The test also keeps an index such as 0xFFFFFFFF
    // out of the shift, which would be undefined.
    if (list.indices[i] < kGBufferTargets) written |= 1u << list.indices[i];
  }
  if (pass == 2) {
    // The subsurface source and mask follow the list.
    count = std::min(count, 6u);
    // With the list held to six, the two extra targets fit into the eight slots. After a list of
    // four they become targets 4 and 5.
    colour[count++] = m_subsurfaceTargets[0];
    colour[count++] = m_subsurfaceTargets[1];
  }
  if (!m_renderSystem || !BeginTargets(colour, count, MainDepth(), 0, 0)) return;
  orgl::CShader* last = nullptr;
  ForEachLightGroup(pass, [&](const LightGroup& g, u32) {
    // The shader is chosen group by group from its features, so neighbouring groups may use
    // different ones. A group whose key has no shader is left out.
    orgl::CShader* shader = m_renderSystem->FindFeatureShader(DeferredLightingFeatureMask(g.features, m_passFlags[1] != 0));
    if (!shader) return;
    last = shader;
    for (u32 k = 0; k < 3; ++k) BindInput(shader, kInput + k, GBufferCurrent(k));
    BindInput(shader, kInput + 3, MainDepth());
    if (pass == 1) {
      // The order is crossed: the group's first texture goes to input 35 and its second to 34.
      BindInput(shader, 35, dynamic_cast<orgl::CDX11Texture*>(g.textures[0]));
      BindInput(shader, 34, dynamic_cast<orgl::CDX11Texture*>(g.textures[1]));
    }
    const f32 occAlbedo = GroupF(g, kGroupOccAlbedoWord);
    (void)shader->SetConstantByName("fOccAlbScl", 1, 1, &occAlbedo);
    m_renderSystem->SetOcclusionFaderValues(GroupF(g, 2), GroupF(g, 3));
    (void)DrawShaderPasses(shader, [](u32) { return true; });
  });
  if (last) {
    for (u32 k = 0; k < 4; ++k) BindInput(last, kInput + k, nullptr);
    BindInput(last, 34, nullptr);
    BindInput(last, 35, nullptr);
  }
  m_device->EndRenderTarget(kResolve[pass]);
  // Flipped once, after the last group. A flip inside the loop would make later groups read the
  // half-written result of earlier ones.
  FlipPingPong(written);
}

// Blurs the subsurface light in two passes: the first goes from subsurface target 0 into target 2,
// the second from target 2 into the output picture. Target 1 and the main depth are inputs of
// both.
void CRenderer::RenderSubsurfaceScattering() {
  orgl::CShader* shader = Special(eSPECIAL_SUBSURFACE);
  if (!shader || !m_frame.camera) return;
  const u32* record = m_frame.records[ePASS_SUBSURFACE];
  const f32 fov = m_frame.camera->fieldOfView;
  (void)shader->SetConstantByName("fFov", 1, 1, &fov);
  auto* blur = dynamic_cast<CSubsurfaceScatteringBlurShader*>(shader);
  // A shader that is not the blur class takes the record's first three words as a plain constant
  // instead of the setters below.
  if (record && !blur) (void)shader->SetConstantByName("vSssParam", 1, 3, record);
  // The settings' width (word 0), sample count (word 4) and scale (word 5).
  const f32 width = F(record, 0);
  ForEachLightGroup(2, [&](const LightGroup&, u32) {
    if (blur && record) {
      blur->SetWidth(&width);
      blur->SetMode(CSubsurfaceScatteringBlurShader::kModeKeepHalfTexel);
      blur->SetScale(F(record, 5));
      blur->SetSampleCount(static_cast<i32>(record[4]));
    }
    (void)DrawShaderPasses(
        shader,
        [&](u32 p) {
          // The two-step chain has no targets for further passes, so they are refused. The closing
          // callback uses the same limit, so that begins and ends match.
          if (p > 1) return false;
          orgl::CDX11Texture* image = p == 0 ? m_subsurfaceTargets[0] : m_subsurfaceTargets[2];
          if (blur) {
            blur->SetInputs(image, MainDepth(), m_subsurfaceTargets[1]);
          } else {
            BindInput(shader, kInput, image);
            BindInput(shader, kInput + 1, MainDepth());
            BindInput(shader, kInput + 2, m_subsurfaceTargets[1]);
          }
          // The callback opens the pass's own targets, and its result says whether the pass may
          // draw. The input was bound just before and differs from the target in both passes.
          if (p == 0) return BeginTargets(&m_subsurfaceTargets[2], 1, MainDepth(), 0, 0);
          orgl::CDX11Texture* out = OutputTarget();
          return BeginTargets(&out, 1, MainDepth(), 0, 0);
        },
        [&](u32 p) {
          if (p <= 1) m_device->EndRenderTarget(kResolveColour0);
        });
  });
  for (u32 k = 0; k < 3; ++k) BindInput(shader, kInput + k, nullptr);
}

// Draws the forward list onto the output picture against the main depth. The list's result is
// ignored, because the set is open by then and has to be ended either way.
void CRenderer::RenderForwardList() {
  orgl::CDX11Texture* out = OutputTarget();
  if (!BeginTargets(&out, 1, MainDepth(), 0, 0)) return;
  (void)RunListInScene(eLIST_FORWARD, nullptr);
  m_device->EndRenderTarget(kResolveColour0);
}

// Draws the main depth as a rectangle into the depth-only set of m_depthCopy. A missing copy
// texture makes BeginTargets refuse, as there is neither colour nor depth to open.
void CRenderer::CopyDepth() {
  orgl::CDX11Texture* depth = MainDepth();
  if (!depth || !BeginTargets(nullptr, 0, m_depthCopy, 0, 0)) return;
  // The test stays on although every pixel should pass: Direct3D 11 writes no depth while the
  // depth test is disabled. The function that passes everything does the rest and is put back
  // afterwards.
  m_device->SetDepthTest(true);
  m_device->SetDepthWrite(true);
  m_device->SetDepthFunc(kDepthAlways);
  DrawTextureRect(depth, TargetWidth(m_depthCopy), TargetHeight(m_depthCopy));
  m_device->SetDepthFunc(Reversed() ? 6 : 3);
  m_device->EndRenderTarget(kResolveDepth);
}

// ---- picture passes

void CRenderer::ExtractLightShaftSource() {
  // Starts from opaque black and copies the picture only where the stencil holds
  // m_effectStencilRef, so that the rest adds no light. The main depth is bound for its stencil.
  if (!BeginTargets(&m_extraTarget, 1, MainDepth(), 1, kClearBlack)) return;
  m_device->SetStencilEnable(true);
  m_device->SetStencilFunc(kStencilEqual, m_effectStencilRef, 255);
  DrawTextureRect(m_mainCopy, TargetWidth(m_extraTarget), TargetHeight(m_extraTarget));
  RestoreStencil();
  m_device->EndRenderTarget(kResolveColour0);
}

void CRenderer::RenderSlot13Composite() {
  orgl::CShader* shader = Special(eSPECIAL_COMPOSITE);
  orgl::CDX11Texture* out = OutputTarget();
  if (!shader || !BeginTargets(&out, 1, MainDepth(), 0, 0)) return;
  BindInput(shader, kInput, m_mainCopy);
  BindInput(shader, kInput + 1, MainDepth());
  BindInput(shader, kInput + 2, out);
  ForEachLightGroup(0, [&](const LightGroup&, u32) { (void)DrawShaderPasses(shader, [](u32) { return true; }); });
  // A second draw under context A, limited to the pixels marked with the effect's stencil value.
  // It takes place only when both extra contexts are set, and the stencil state is restored before
  // the scene ends.
  if (m_frame.extraContextA && m_frame.extraContextB && BeginScene(m_frame.extraContextA)) {
    m_device->SetStencilEnable(true);
    m_device->SetStencilFunc(kStencilEqual, m_effectStencilRef, 255);
    (void)DrawShaderPasses(shader, [](u32) { return true; });
    RestoreStencil();
    m_frame.scene->End();
  }
  for (u32 k = 0; k < 3; ++k) BindInput(shader, kInput + k, nullptr);
  m_device->EndRenderTarget(kResolveColour0);
}

// Fills the reflection chain level by level: pass p draws into surface p and, from the second pass
// on, reads level p - 1. The settings go through setters for the march class, or as a constant for
// another shader.
void CRenderer::RenderScreenSpaceReflections(const SGathered& t) {
  orgl::CShader* shader = Special(eSPECIAL_REFLECTIONS);
  if (!shader || !m_reflectionChain) return;
  const u32* settings = m_frame.records[ePASS_REFLECTION];
  auto* march = dynamic_cast<CScreenSpaceMarchShader*>(shader);
  // The constant starts at word 1, because word 0 concerns the choice of the linear-depth input.
  if (settings && !march) (void)shader->SetConstantByName("vSsrParam", 1, 4, settings + 1);
  if (settings && march) {
    // The settings: word 0 the linear-depth input, 1 the step fade start,
    // 2 the step count, 3-4 the range fade, 5-6 the distance fade, 7 the
    // edge fade.
    march->SetStepParameters(static_cast<i32>(settings[2]), F(settings, 1), 1);
    march->SetRangeFade(F(settings, 3), F(settings, 4));
    march->SetDistanceFade(F(settings, 5), F(settings, 6));
    march->SetEdgeFade(F(settings, 7));
  }
  // Undoes the mode's choice in GatherSsrTargets, where one of the two places is left null.
  orgl::CDX11Texture* fourth = t.targets[3] ? t.targets[3] : t.targets[4];
  if (march) {
    march->SetLevelCount(kMarchLevels);
    march->SetInput128(t.targets[0]);
    march->SetInput129(t.targets[1]);
    march->SetInput130(t.targets[2]);
    march->SetInput131(fourth);
  } else {
    for (u32 k = 0; k < 3; ++k) BindInput(shader, kInput + k, t.targets[k]);
    BindInput(shader, kInput + 3, fourth);
  }
  // Passes past the chain's surfaces or past kReflectionLevels are refused, and the closing
  // callback tests the same bound so that it ends no set that was not opened.
  const u32 levels = std::min(m_reflectionChain->GetSurfaceCount(), kReflectionLevels);
  (void)DrawShaderPasses(
      shader,
      [&](u32 p) {
        orgl::CDX11Surface* level = m_reflectionChain->GetSurface(p);
        if (p >= levels || !level) return false;
        // The march shader gets the previous level on input 131, replacing the linear depth that
        // pass 0 read there. Another shader gets it on 132 and keeps 131 for all its passes.
        if (p > 0) {
          // The march's input 131 reads the level before.
          if (const orgl::S_TEXTURE_BINDING* previous = GetReflectionLevel(p - 1))
            (void)shader->SetTextureParameter(march ? kInput + 3 : kInput + 4, previous, m_reflectionChain);
        }
        // Each level alone: the main depth is not of its size.
        return m_device->PushRenderTargets(&level, nullptr, 1, false, 0, 0, 1.0f, 0);
      },
      [&](u32 p) {
        if (p < levels) m_device->EndRenderTarget(kResolveColour0);
      });
  for (u32 k = 0; k < 5; ++k) BindInput(shader, kInput + k, nullptr);
  // Set only when the pass got this far; a missing shader or chain returns earlier and leaves it
  // as it was.
  m_ssrRan = true;
}

void CRenderer::RenderReflectionComposite(const SGathered& t) {
  orgl::CShader* shader = Special(eSPECIAL_REFLECTION_COMPOSITE);
  orgl::CDX11Texture* out = OutputTarget();
  if (!shader || !BeginTargets(&out, 1, MainDepth(), 0, 0)) return;
  // Up to four list entries become inputs 128 to 131; a shorter list leaves the others unbound.
  // The fixed entries 8 to 10 follow on 132 to 134.
  for (u32 k = 0; k < 4 && k < t.count; ++k) BindInput(shader, kInput + k, t.targets[k]);
  BindInput(shader, kInput + 4, t.targets[8]);
  BindInput(shader, kInput + 5, t.targets[9]);
  BindInput(shader, kInput + 6, t.targets[10]);
  ForEachLightGroup(0, [&](const LightGroup&, u32) { (void)DrawShaderPasses(shader, [](u32) { return true; }); });
  for (u32 k = 0; k < 7; ++k) BindInput(shader, kInput + k, nullptr);
  m_device->EndRenderTarget(kResolveColour0);
}

// Draws the particles into a target of their own and then blends that over the picture. When the
// setting is 0 or a target is missing, it returns before touching the main target, which stays
// open or closed as it was.
void CRenderer::RenderParticles() {
  if (Setting(eSETTING_PARTICLES) == 0) return;
  orgl::CDX11Texture* particle = m_particleTargets[0];
  orgl::CDX11Texture* depth = m_particleTargets[2];
  if (!particle || !depth) return;
  // The open main set has to be ended first, since the next step samples the main depth that may
  // be bound with it.
  if (m_mainTargetOpen) m_device->EndRenderTarget(0);
  m_mainTargetOpen = false;
  // Brings the scene's depth to the particle target's size, so that particles can be tested
  // against a depth surface that matches their colour target.
  if (BeginTargets(nullptr, 0, depth, 0, 0)) {
    DrawTextureRect(MainDepth(), TargetWidth(depth), TargetHeight(depth));
    m_device->EndRenderTarget(kResolveDepth);
  }
  if (BeginTargets(&particle, 1, depth, 15, kClearBlack)) {
    (void)RunListInScene(eLIST_PARTICLES, nullptr);
    m_device->EndRenderTarget(kResolveColour0);
  }
  orgl::CDX11Texture* out = OutputTarget();
  // This set is left open on purpose and m_mainTargetOpen says so; whatever follows draws into it
  // or ends it.
  if (BeginTargets(&out, 1, MainDepth(), 0, 0)) {
    m_mainTargetOpen = true;
    m_device->SetBlendEnable(0, true);
    m_device->SetBlendFunction(0, kParticleBlend);
    DrawTextureRect(particle, TargetWidth(out), TargetHeight(out));
    m_device->SetBlendEnable(0, false);
  }
}

// ---- the transmit accessory

void CRenderer::ApplyTransmitPass() {
  if (!m_renderSystem) return;
  STransmitPassInput in;
  // Pieces the frame lacks are left at the defaults of STransmitPassInput, so the accessory is
  // applied even without shadows, light or settings.
  orgl::CDX11Texture* shadow = m_shadowSlots ? m_shadowSlots->GetTexture() : nullptr;
  in.depthView = shadow ? &shadow->m_binding : nullptr;
  in.depthTexture = shadow;
  if (const orgl::CCascadeShadowMapper* mapper = m_frame.cascadeMapper) {
    for (u32 c = 0; c < 4; ++c) {
      in.cascadeVectors[c] = mapper->m_cascadeFilterVectors[c];
      in.cascadeMatrices[c] = mapper->GetCascadeMatrix(c);
    }
  }
  // Uses the first directional light of context 0, with its direction and colour side by side as
  // in the fog's light injection.
  if (const orgl::CSceneContext* light = m_frame.contexts[0]; light && light->LightCount(orgl::eLIGHT_DIRECTIONAL)) {
    in.lightDirection = light->Lights(orgl::eLIGHT_DIRECTIONAL)[0];
    in.lightColour = light->Lights(orgl::eLIGHT_DIRECTIONAL)[1];
  }
  // The explicit test matters: without a record the defaults stay, whereas F would put zeros in,
  // also into the divisor.
  if (const u32* sss = m_frame.records[ePASS_SUBSURFACE]) {
    in.scaleOffset = F(sss, 1);
    in.scaleDivisor = F(sss, 2);
    in.screenScale = F(sss, 5);
  }
  m_renderSystem->GetShaderTable().ApplyTransmitPass(in);
}

// ---- the light propagation volume

// The volume follows the frame's camera: the box pushed ahead along the
// view, cell size from the record's words 18-20 (so the box is that times
// the grid). Every step is cleared on the volume's first frame; later frames
// keep the accumulation and propagation banks and clear only what injection
// writes again.
void CRenderer::PlaceLightVolume(const u32* record) {
  assert(m_lpvVolume);
  if (m_frame.camera) {
    orgl::S_FLOAT_VECTOR4 extent{0.0f, 0.0f, 0.0f, 0.0f};
    f32* e[3] = {&extent.x, &extent.y, &extent.z};
    // The box edge is the cell size times the number of cells, for example 50 * 32 = 1600.
    for (u32 a = 0; a < 3; ++a) *e[a] = F(record, 18 + a) * f32(m_lpvVolume->GetGridSize(a));
    // A missing record or a size of 0 on one axis leaves the cascades where they were; the clear
    // below still runs.
    if (extent.x > 0.0f && extent.y > 0.0f && extent.z > 0.0f)
      m_lpvVolume->PlaceCascades(m_frame.camera->view, extent, false);
  }
  m_lpvVolume->Clear(m_lpvFirstFrame ? kLightVolumeClearAll : kLightVolumeClearInjected, 0);
}

void CRenderer::UpdateLightPropagationVolume() {
  if (!m_lpv || !m_lpvVolume) return;
  const u32* record = m_frame.records[ePASS_LPV];
  // After the render system's six settings words: three intensities, then
  // the volume scale they are scaled by.
  const f32 intensity = F(record, 6) * F(record, 9);
  PlaceLightVolume(record);
  // The slot-10 and slot-11 shaders are the volume's for the update.
  m_lpv->SetInjectionShader(dynamic_cast<orgl::CLPVInjectionShader*>(Special(eSPECIAL_LPV_A)));
  m_lpv->SetPropagationShader(dynamic_cast<orgl::CLPVPropagationShader*>(Special(eSPECIAL_LPV_B)));
  // Without a shadow map, a light or the injection shader no new light goes in, but the
  // propagation below still runs on what the volume holds.
  if (m_lpvInjection.shadowMap && m_lpvInjection.light && m_lpv->GetInjectionShader()) {
    CLPVInjectionSteps injector(m_lpv, m_lpvVolume);
    injector.SetInjection(m_lpvInjection);
    injector.UpdateAll(m_rsmIndex[0], m_rsmIndex[1], 0);
  }
  // Taken once and kept in a member, so that the propagation settings below work with the same
  // number.
  m_lastLightVolumeSteps = TakeLightVolumeStepCount(intensity);
  if (orgl::CLPVPropagationShader* shader = m_lpv->GetPropagationShader()) {
    SLightVolumeObject object;
    MakeLightVolumeObject(*m_lpvVolume, &object);
    const SLightVolumePropagation p = MakeLightVolumePropagation(record, m_lastLightVolumeSteps);
    CLPVPropagationSteps steps(shader);
    steps.SetFade(p.count, p.companion);
    SLightVolumeController controller;
    controller.shader = &steps;
    PropagateLightVolumes(&controller, &object, p);
  }
  // Both shaders are taken out again, so the volume's object does not hold on to shaders that
  // belong to the render system's slots.
  m_lpv->SetInjectionShader(nullptr);
  m_lpv->SetPropagationShader(nullptr);
}
