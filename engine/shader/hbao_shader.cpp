/*
 * Turns option setters into technique words and constants, then drives a list of screen-space
 * ambient occlusion and blur passes through the base shader class. ResolvePassCount writes pass
 * kinds into m_passes, and BeginPass, CommitChanges and ResetPass look up the current kind there
 * to pick targets, inputs and states. Each pass reads what an earlier one wrote, so SourceOf and
 * BlurInputOf must agree with GetPassTarget. Constants kept per parameter set live in member
 * arrays attached to the parameter table; the code fills them and marks ranges dirty. The camera
 * must be set before the occlusion pass commits, because its radius scale is computed from the
 * stored view constant.
 */
#include "engine/shader/hbao_shader.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

constexpr u8 kAoPixel = 1u << eSPS_PIXEL;
constexpr u8 kAoPixelCompute = 1u << eSPS_PIXEL | 1u << eSPS_COMPUTE;
// Rows stand in the order of the eAO_ enumerators, which serve as slot numbers in the table. The
// rows with 8 as their last value are the ones InitParameters backs with arrays of kParameterSets
// entries.
const S_SHADER_PARAM_DESC kAoParams[] = {
    {"vResolutionParam", 1u << eSPS_VERTEX | kAoPixelCompute, eSPT_FLOAT4, 0},
    {"vDepthParam", kAoPixelCompute, eSPT_FLOAT4, 0},
    {"vViewParam", kAoPixel, eSPT_FLOAT4, 0},
    {"vRadiusParam", kAoPixel, eSPT_FLOAT4, 8},
    {"vRayParam", kAoPixel, eSPT_FLOAT4, 8},
    {"vOccParam", kAoPixel, eSPT_FLOAT4, 8},
    {"vBlurParam", kAoPixelCompute, eSPT_FLOAT4, 0},
    {"nSwitchRef", kAoPixel, eSPT_INT, 8},
    {"vRadiusParam2", kAoPixel, eSPT_FLOAT4, 8},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kAoParams) == CHorizonBasedAmbientOcclusionShader::eAO_COUNT);
const S_SHADER_PARAM_LIST kAoList = {nullptr, 0, CHorizonBasedAmbientOcclusionShader::eAO_COUNT, kAoParams};

// The technique record's bytes compared for a record of `size` bytes.
u32 AoComparedBytes(u32 size) {
  // Picks the largest listed length that fits, so a record of 44 bytes compares 40 and one of 36
  // compares 32.
  for (u32 bytes : {64u, 60u, 56u, 48u, 40u, 32u})
    if (size >= bytes) return bytes;
  // Below 32 bytes the comparison stops at 24: a record of 28 compares 24, one of 20 compares all
  // 20.
  return std::min(size, 24u);
}

const S_TEXTURE_BINDING* BindingOf(const CDX11Texture* texture) { return texture ? &texture->m_binding : nullptr; }

}  // namespace

const S_SHADER_PARAM_LIST* CHorizonBasedAmbientOcclusionShader::OwnParameters() { return &kAoList; }

CHorizonBasedAmbientOcclusionShader::~CHorizonBasedAmbientOcclusionShader() {
  for (CDX11Texture** held : {&m_depth, &m_normal, &m_reference, &m_noiseHolder, &m_linearDepthTarget,
                              &m_secondTarget, &m_occlusionA, &m_occlusionB, &m_blurTarget, &m_computeBlurTarget})
    Hold(held, nullptr);
  // Points into the record of m_noiseHolder, whose reference has just been given up, so it must
  // not be kept.
  m_noise = nullptr;
}

void CHorizonBasedAmbientOcclusionShader::Hold(CDX11Texture** held, CDX11Texture* next) { HoldResource(held, next); }

// ---- technique words ---------------------------------------------------------------------------------

u32 CHorizonBasedAmbientOcclusionShader::GetRequestedWord(u32 i) const { return RequestedTechniqueWord(this, i); }

void CHorizonBasedAmbientOcclusionShader::SetWord(u32 i, u32 value) { SetRequestedTechniqueWord(this, i, value); }

bool CHorizonBasedAmbientOcclusionShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, AoComparedBytes(GetTechniqueSize()));
}

void CHorizonBasedAmbientOcclusionShader::UpdateNormalWord() {
  // Word 1 depends on the texture, the mode and word 3, so the setter of each ends here.
  // m_normalMode keeps the requested mode while the word is 0, and enabling normals later brings
  // it back.
  SetWord(1, m_normal && GetRequestedWord(3) ? m_normalMode : 0);
}

// A dynamic width leaves 0 in the word; the width still reaches the shader as a radius in the blur
// constant set by CommitPass.
void CHorizonBasedAmbientOcclusionShader::UpdateBlurWord() { SetWord(4, m_dynamicBlurWidth ? 0 : m_blurWidth); }

// ---- setters -----------------------------------------------------------------------------------------

void CHorizonBasedAmbientOcclusionShader::SetNormalTexture(CDX11Texture* texture, u32 mode) {
  Hold(&m_normal, texture);
  m_normalMode = mode;
  UpdateNormalWord();
}

void CHorizonBasedAmbientOcclusionShader::SetNoiseTexture(CDX11Texture* holder) {
  Hold(&m_noiseHolder, holder);
  // Not a reference of its own: it stays valid because m_noiseHolder keeps the texture alive.
  m_noise = BindingOf(holder);
}

void CHorizonBasedAmbientOcclusionShader::SetLinearDepthTarget(CDX11Texture* target, bool skip) {
  Hold(&m_linearDepthTarget, target);
  // Skipping drops the pass from the list but not the texture: SourceOf still hands it to later
  // passes, so its contents must then come from elsewhere.
  m_skipLinearDepth = skip;
}

void CHorizonBasedAmbientOcclusionShader::SetSecondTarget(CDX11Texture* target, bool skip) {
  Hold(&m_secondTarget, target);
  m_skipSecond = skip;
}

void CHorizonBasedAmbientOcclusionShader::SetNormalMode(u32 mode) {
  m_normalMode = mode;
  UpdateNormalWord();
}

void CHorizonBasedAmbientOcclusionShader::SetNormalEnable(bool on) {
  // Set before the update, which reads word 3 to decide on word 1.
  SetWord(3, on ? 1 : 0);
  UpdateNormalWord();
}

void CHorizonBasedAmbientOcclusionShader::SetDirections(i32 count, bool dynamic) {
  m_directions = count;
  m_dynamicDirections = dynamic;
  // With a dynamic count the word is 0, and the count still goes into the ray constant through
  // m_directions.
  SetWord(2, dynamic ? 0 : u32(count));
}

namespace {

// Blur widths are odd and at most 33; the filtered mode also wants
// 4n + 1 taps.
u32 AdjustBlurWidth(u32 width, bool filtered) {
  // Rounds up and never returns 0, which CommitPass relies on when it subtracts 1. Unfiltered, 16
  // becomes 17. Filtered, 18 becomes (18 + 2) / 4 * 4 + 1 = 21 and 0 becomes 1. From 34 up the
  // clamp gives 33, which already suits both modes.
  u32 w = std::min(width, CHorizonBasedAmbientOcclusionShader::kMaxBlurWidth);
  if (width < 34) {
    if (!filtered && width % 2 == 0) w = width + 1;
    if (filtered && width % 4 != 1) w = (std::max(w, 1u) + 2) / 4 * 4 + 1;
  }
  return w;
}

}  // namespace

void CHorizonBasedAmbientOcclusionShader::SetBlurWidth(u32 width, bool dynamic) {
  // The rounding follows the blur mode in force now; SetBlurMode rounds again if the filtered mode
  // is turned on later.
  m_blurWidth = AdjustBlurWidth(width, GetRequestedWord(5) != 0);
  m_dynamicBlurWidth = dynamic;
  UpdateBlurWord();
}

void CHorizonBasedAmbientOcclusionShader::SetBlurMode(bool on) {
  SetWord(5, on ? 1 : 0);
  // Turning the mode off needs no new width, since 4n + 1 is odd already.
  if (!on) return;
  m_blurWidth = AdjustBlurWidth(m_blurWidth, true);
  UpdateBlurWord();
}

void CHorizonBasedAmbientOcclusionShader::SetLinearDepth(bool on) {
  SetWord(0, on ? 1 : 0);
  // Keeps word 0 or word 8 set: turning linear depth off turns the filtered source on, and
  // SetFilteredSource(false) does the reverse. The word is written directly here, so the two
  // setters don't call each other in a loop.
  if (!on) SetWord(8, 1);  // only with a record of 36 bytes
}

void CHorizonBasedAmbientOcclusionShader::SetFilteredSource(bool on) {
  // Word 8 occupies bytes 32 to 35. Without it the call must not touch linear depth either.
  if (GetTechniqueSize() < 36) return;
  SetWord(8, on ? 1 : 0);
  if (!on) SetLinearDepth(true);
}

void CHorizonBasedAmbientOcclusionShader::SetSwitchRef(u32 index, i32 value) {
  if (index >= kParameterSets || m_switchRef[index] == value) return;
  m_switchRef[index] = value;
  // Until InitParameters has attached the array, the value just waits in m_switchRef.
  if (m_ownTable && m_ownTable->Slot(eAO_SWITCH_REF).valueState == eSVS_STORAGE)
    m_ownTable->WidenDirtyRange(eAO_SWITCH_REF, index, 1);
}

void CHorizonBasedAmbientOcclusionShader::SetCameraParameters(const S_CAMERA& camera, const S_VIEWPORT& viewport) {
  f32 n = camera.nearZ, f = camera.farZ;
  // Swapping the planes lets the same formula serve reversed depth. The far limit in the third
  // component below takes camera.farZ, so the swap doesn't affect it.
  if (camera.flags & kCameraReversedDepth) std::swap(n, f);
  const f32 z0 = viewport.minDepth, z1 = viewport.maxDepth;
  const f32 d = (z1 - z0) * f * n;
  // The first two components map depth to the reciprocal of view depth: x * depth + y. With near
  // 1, far 100 and a viewport range of 0 to 1 they are -0.99 and 1, so depth 0 gives 1 / 1 and
  // depth 1 gives 1 / 100. Both planes must be nonzero and the viewport's depth range must not be
  // empty.
  const f32 depth[4] = {-(f - n) / d, (z1 * f - z0 * n) / d, 0.9997f * camera.farZ, 0.0f};
  const f32 t = std::tan(camera.fieldOfView * 0.5f), a = camera.aspect;
  // Scale and offset from 0..1 screen coordinates to view-space slopes. A 90 degree field of view
  // with aspect 1.5 gives {3, -2, -1.5, 1}, so (0, 0) maps to (-1.5, 1) and (1, 1) to (1.5, -1).
  // ComputeParameterSets reads the third component back.
  const f32 view[4] = {2.0f * t * a, -2.0f * t, -t * a, t};
  m_ownTable->SetShaderConstantVector(eAO_DEPTH, depth);
  m_ownTable->SetShaderConstantVector(eAO_VIEW, view);
}

CDX11Texture* CHorizonBasedAmbientOcclusionShader::CreateRandomTexture(CDX11GraphicsDevice* device) {
  CDX11Texture* texture = device ? device->CreateRenderTarget(4, 4, 1, 1, 0) : nullptr;
  if (!texture) return nullptr;
  S_LOCKED_TEXTURE locked;
  if (!texture->LockLevel(0, kLockWrite, &locked)) {
    ReleaseOwnedResource(texture);
    return nullptr;
  }
  u32 x = 1;
  auto next = [&x] {
    // Unsigned arithmetic wraps at 32 bits, and the upper 16 bits are scaled to 0..255. The fixed
    // seed makes each texture identical: the first values of x, 69070 and 475628535, yield bytes 0
    // and 28.
    x = x * 69069u + 1u;
    return u8(f32(x >> 16) / 65535.0f * 255.0f);
  };
  for (u32 row = 0; row < 4; ++row) {
    // Rows are stepped by the pitch of the lock, which may exceed the 16 bytes of four texels.
    u8* texel = static_cast<u8*>(locked.data) + u64{row} * locked.rowPitch;
    for (u32 i = 0; i < 4; ++i, texel += 4) {
      texel[0] = 0;
      // Byte 2 is drawn before byte 1; exchanging the two lines would change the pattern.
      texel[2] = next();
      texel[1] = next();
      texel[3] = 0;
    }
  }
  texture->UnlockLevel(0);
  S_TEXTURE_BINDING& b = texture->m_binding;
  // Keeps bits 4 to 9 of the first sampler word and clears the rest, as CommitPass does for the
  // noise texture in use.
  b.samplerKey = WithFirstSamplerWord(b.samplerKey, FirstSamplerWord(b.samplerKey) & 0x3F0);
  return texture;
}

// ---- virtual operations ------------------------------------------------------------------------------

bool CHorizonBasedAmbientOcclusionShader::InitParameters() {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  // The table refers to these member arrays, so later code writes the members and then widens the
  // dirty range instead of setting values through the table.
  t->AttachStorage(eAO_RADIUS, m_radius, sizeof m_radius);
  t->AttachStorage(eAO_RADIUS2, m_radius2, sizeof m_radius2);
  t->AttachStorage(eAO_RAY, m_ray, sizeof m_ray);
  t->AttachStorage(eAO_OCC, m_occ, sizeof m_occ);
  t->AttachStorage(eAO_SWITCH_REF, m_switchRef, sizeof m_switchRef);
  // Looked up once here; the compute passes skip a slot that is kNoSlot.
  m_computeSourceSlot = FindComputeTextureSlot(kSourceId);
  m_computeBlurInputSlot = FindComputeTextureSlot(kBlurInputId);
  return true;
}

bool CHorizonBasedAmbientOcclusionShader::Begin() { return BeginAndDirtyParameters(); }

u32 CHorizonBasedAmbientOcclusionShader::ResolvePassCount() {
  CShader::ResolvePassCount();
  // A pending selection is settled before the words are read to build the list.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  // The occlusion pass and two blurs are unconditional, so the list holds three to five entries
  // and fits kMaxPasses.
  u32 n = 0;
  if (GetRequestedWord(0) && !m_skipLinearDepth) m_passes[n++] = ePASS_LINEAR_DEPTH;
  if (m_interleaved && !m_skipSecond) m_passes[n++] = ePASS_SECOND;
  m_passes[n++] = ePASS_OCCLUSION;
  // Both blurs switch together. Without a compute target the chain falls back to the pixel blurs
  // even if compute was asked for.
  const bool compute = m_computeBlur && m_computeBlurTarget;
  m_passes[n++] = compute ? ePASS_COMPUTE_BLUR1 : ePASS_BLUR1;
  m_passes[n++] = compute ? ePASS_COMPUTE_BLUR2 : ePASS_BLUR2;
  m_passCount = n;
  return n;
}

void CHorizonBasedAmbientOcclusionShader::EndPass() {
  // With an empty list CurrentKind yields ~0u, so CommitChanges does nothing and BeginPass fails
  // until ResolvePassCount runs again.
  m_passCount = 0;
  CShader::EndPass();
}

u32 CHorizonBasedAmbientOcclusionShader::CurrentKind() const {
  return m_currentPass >= 0 && u32(m_currentPass) < m_passCount ? m_passes[m_currentPass] : ~0u;
}

CDX11Texture* CHorizonBasedAmbientOcclusionShader::GetPassTarget(u32 kind) const {
  switch (kind) {
    case ePASS_LINEAR_DEPTH: return m_linearDepthTarget;
    case ePASS_SECOND: return m_secondTarget;
    case ePASS_OCCLUSION:
    // The choice of A or B must match BlurInputOf, or the first blur would read a texture the
    // occlusion pass did not write.
    case ePASS_COMPUTE_BLUR2: return m_interleaved ? m_occlusionB : m_occlusionA;
    case ePASS_BLUR1: return m_blurTarget;
    default: return nullptr;
  }
}

bool CHorizonBasedAmbientOcclusionShader::BeginPass(u32 pass) {
  if (pass >= m_passCount) return false;
  CDX11SynergisticGraphicsContext* c = m_context;
  // Saved before anything changes, because both ResetPass and the failure path below restore from
  // these members.
  m_hasViewport = c->GetViewport(&m_savedViewport);
  m_savedDepthTest = c->GetDepthTest();
  m_savedColourMask = u8(c->GetColorWriteMask(0));
  m_savedBlend = c->GetBlendEnable(0);
  const u32 kind = m_passes[pass];
  CDX11Texture* target = GetPassTarget(kind);
  // The first compute blur writes through an unordered access view, and the second pixel blur
  // draws into whatever target is current, so neither opens one.
  const bool opens = kind <= ePASS_BLUR1 || kind == ePASS_COMPUTE_BLUR2;
  m_closeFlag = kind == ePASS_COMPUTE_BLUR2 ? 0 : 1;
  m_targetOpened = 0;
  if (opens) {
    CDX11Surface* surface = target ? target->GetSurface(0) : nullptr;
    // A missing target ends the pass here, before the depth test, write mask or blending has been
    // touched.
    if (!surface || !c->BeginRenderTarget(&surface, 1, true, 0, 0)) return false;
    m_targetOpened = 1;
  }
  // The last blur draws over the caller's target, so the caller's write mask and blending stay in
  // force. The other passes overwrite their targets with blending off.
  if (kind == ePASS_BLUR2) {
    c->SetDepthTest(false);
  } else {
    c->SetColorWriteMask(0, true, true);
    c->SetBlendEnable(0, false);
  }
  // The base class takes the kind as its pass index, while m_currentPass afterwards holds the
  // position in the list.
  if (CShader::BeginPass(kind)) {
    m_currentPass = i32(pass);
    return true;
  }
  // Nothing this pass changed outlives the failure.
  if (m_targetOpened) c->EndRenderTarget(0);
  m_targetOpened = 0;
  RestorePassStates(kind);
  m_currentPass = -1;
  return false;
}

void CHorizonBasedAmbientOcclusionShader::RestorePassStates(u32 kind) {
  CDX11SynergisticGraphicsContext* c = m_context;
  // Mirrors the branch in BeginPass: each kind restores what it changed there.
  if (kind == ePASS_BLUR2) {
    c->SetDepthTest(m_savedDepthTest);
    return;
  }
  // The saved mask goes back as two flags, bits 0 to 2 for colour and bit 3 for alpha: 15 gives
  // true and true, 8 gives false and true.
  c->SetColorWriteMask(0, (m_savedColourMask & 7) != 0, (m_savedColourMask & 8) != 0);
  c->SetBlendEnable(0, m_savedBlend);
  if (m_hasViewport) c->SetViewport(m_savedViewport);
}

void CHorizonBasedAmbientOcclusionShader::ResetPass() {
  // Read before the base call, so nothing done there to the current pass can lose the kind.
  const u32 kind = CurrentKind();
  CShader::ResetPass();
  if (kind == ~0u) return;
  CDX11SynergisticGraphicsContext* c = m_context;
  // Direct3D 11 doesn't allow a texture to be bound for reading and for unordered writing at once.
  // The first blur's output is the second one's input, so the bindings are cleared between them.
  if (kind == ePASS_COMPUTE_BLUR1 || kind == ePASS_COMPUTE_BLUR2) {
    if (m_computeSourceSlot != kNoSlot) c->SetTextureSampler(kStageCompute, m_computeSourceSlot, nullptr);
    if (m_computeBlurInputSlot != kNoSlot) c->SetTextureSampler(kStageCompute, m_computeBlurInputSlot, nullptr);
    c->SetComputeUav(0, nullptr);
  }
  if (m_targetOpened) c->EndRenderTarget(m_closeFlag);
  m_targetOpened = 0;
  RestorePassStates(kind);
}

bool CHorizonBasedAmbientOcclusionShader::GetDispatchSize(u32* x, u32* y, u32* z) {
  if (!m_stateManager->GetStageBinding(eSPS_COMPUTE)) return false;
  const u32 kind = CurrentKind();
  // Sizes come from the texture the pass writes; any other kind has no dispatch.
  const CDX11Texture* t = kind == ePASS_COMPUTE_BLUR1   ? m_blurTarget
                          : kind == ePASS_COMPUTE_BLUR2 ? m_computeBlurTarget
                                                        : nullptr;
  if (!t) return false;
  // The second blur runs along the columns: its groups span the height.
  const u32 across = kind == ePASS_COMPUTE_BLUR1 ? t->m_binding.width : t->m_binding.height;
  const u32 along = kind == ePASS_COMPUTE_BLUR1 ? t->m_binding.height : t->m_binding.width;
  *x = (across + m_groupWidth - 1) / m_groupWidth;
  *y = along;
  *z = 1;
  return true;
}

// ---- commit ------------------------------------------------------------------------------------------

CDX11Texture* CHorizonBasedAmbientOcclusionShader::SourceOf(u32 kind) const {
  // The linear depth pass must read the raw depth, since the linear target is its own output.
  if (kind == ePASS_LINEAR_DEPTH) return m_depth;
  if (kind == ePASS_OCCLUSION && m_interleaved) return m_secondTarget;
  return GetRequestedWord(0) ? m_linearDepthTarget : m_depth;
}

CDX11Texture* CHorizonBasedAmbientOcclusionShader::BlurInputOf(u32 kind) const {
  switch (kind) {
    case ePASS_BLUR1:
    case ePASS_COMPUTE_BLUR1: return m_interleaved ? m_occlusionB : m_occlusionA;
    case ePASS_BLUR2:
    case ePASS_COMPUTE_BLUR2: return m_blurTarget;
    default: return nullptr;
  }
}

void CHorizonBasedAmbientOcclusionShader::BindSource(u32 id, u32 computeSlot, u32 kind, CDX11Texture* texture,
                                                     bool filtered) {
  if (!texture) return;
  // Changes the sampler in the texture's own record, so it stays changed after the pass.
  SetClampedSampler(&texture->m_binding, filtered);
  // Compute inputs go straight to the context. Pixel inputs are just noted in m_textureSlots,
  // ahead of the base CommitChanges.
  if (kind == ePASS_COMPUTE_BLUR1 || kind == ePASS_COMPUTE_BLUR2) {
    if (computeSlot != kNoSlot) m_context->SetTextureSampler(kStageCompute, computeSlot, &texture->m_binding);
    return;
  }
  const u32 slot = BoundTextureSlot(this, id);
  if (slot != kNoSlot) m_textureSlots[slot] = &texture->m_binding;
}

void CHorizonBasedAmbientOcclusionShader::ComputeParameterSets(f32 width, f32 height) {
  // The sets live in arrays of 8; the count is file data.
  const u32 n = GetTechniqueSize() >= 52 ? std::min(GetRequestedWord(12), kParameterSets) : 2;
  const u32 mask = GetRequestedWord(10);
  // The negative horizontal half-extent left by SetCameraParameters; the minus sign in the radius
  // scale below cancels it.
  const f32 z = m_ownTable->Slot(eAO_VIEW).value.floats[2];
  // Each pair of mask bits tells whether one group of constants varies by set; otherwise set 0
  // alone is filled. Mask 5 with n = 4 gives 4 radii, 4 rays and 1 occlusion entry.
  const u32 radii = mask & 3 ? n : 1, rays = mask & 0xC ? n : 1, occlusions = mask & 0x30 ? n : 1;
  for (u32 s = 0; s < radii; ++s) {
    const S_PARAMETER_SET& p = m_sets[s];
    // The third component is the radius in pixels at view depth 1: radius 50, width 1500 and z =
    // -1.5 give 25000, hence 250 pixels at depth 100. The last caps the radius on screen, 108
    // pixels for a limit of 0.1 at 1920 x 1080. The radius must not be 0.
    m_radius[s] = {p.radius * p.radius, -1.0f / (p.radius * p.radius), -0.5f * p.radius * width / z,
                    std::min(width, height) * p.screenRadiusLimit};
  }
  m_ownTable->WidenDirtyRange(eAO_RADIUS, 0, radii);
  // Word 15 is the last of a 64-byte record, so a shorter one has no fade constants.
  if (GetTechniqueSize() >= 64 && GetRequestedWord(15)) {
    for (u32 s = 0; s < radii; ++s) {
      const S_PARAMETER_SET& p = m_sets[s];
      // The two fade distances must differ, as both terms divide by the range: 100 to 300 gives
      // -0.005 and -0.5.
      const f32 range = p.fadeEnd - p.fadeStart;
      m_radius2[s] = {p.radius, p.secondRadius, -1.0f / range, -p.fadeStart / range};
    }
    m_ownTable->WidenDirtyRange(eAO_RADIUS2, 0, radii);
  }
  for (u32 s = 0; s < rays; ++s) {
    const S_PARAMETER_SET& p = m_sets[s];
    const f32 directions = f32(m_directions);
    // The defaults of 8 directions and 6 steps give {8, 6, 0.125, 0.176}; the direction count must
    // not be 0.
    m_ray[s] = {directions, f32(p.steps), 1.0f / directions, std::tan(p.angleBias)};
  }
  m_ownTable->WidenDirtyRange(eAO_RAY, 0, rays);
  // The ratios below tell how often the noise repeats over the target: 480 times across 1920
  // pixels for a 4-texel texture. Without noise the divisor is 1.
  const f32 noiseWidth = m_noise ? f32(m_noise->width) : 1.0f, noiseHeight = m_noise ? f32(m_noise->height) : 1.0f;
  for (u32 s = 0; s < occlusions; ++s) {
    const S_PARAMETER_SET& p = m_sets[s];
    m_occ[s] = {p.occlusionX, p.occlusionY, width / noiseWidth, height / noiseHeight};
  }
  m_ownTable->WidenDirtyRange(eAO_OCC, 0, occlusions);
}

void CHorizonBasedAmbientOcclusionShader::CommitChanges() {
  const u32 kind = CurrentKind();
  if (kind == ~0u || !m_ownTable) return;
  // The pass index is the list's; the file's pass (its texture list and
  // stages) is the kind's.
  const i32 pass = m_currentPass;
  m_currentPass = i32(kind);
  CommitPass(kind);
  // Put back because CurrentKind, and through it ResetPass, uses m_currentPass as an index into
  // m_passes.
  m_currentPass = pass;
}

void CHorizonBasedAmbientOcclusionShader::CommitPass(u32 kind) {
  // Runs ahead of the slot lookups below, which depend on the selected technique.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  const bool compute = kind == ePASS_COMPUTE_BLUR1 || kind == ePASS_COMPUTE_BLUR2;
  const bool blurWord = GetRequestedWord(5) != 0;

  CDX11Texture* source = SourceOf(kind);
  // Relies on the enum order: the four blur kinds come last, so this comparison covers pixel and
  // compute blurs alike.
  const bool sourceFiltered = kind >= ePASS_BLUR1                                         ? blurWord
                              : kind == ePASS_OCCLUSION && GetTechniqueSize() >= 36 ? GetRequestedWord(8) != 0
                                                                                          : false;
  BindSource(kSourceId, m_computeSourceSlot, kind, source, sourceFiltered);
  if (m_normal) {
    S_TEXTURE_BINDING& b = m_normal->m_binding;
    b.samplerKey = WithFirstSamplerWord(b.samplerKey, (FirstSamplerWord(b.samplerKey) & 0x3F0) | 5);
    const u32 slot = BoundTextureSlot(this, kNormalId);
    if (slot != kNoSlot) m_textureSlots[slot] = &b;
  }
  const u32 referenceSlot = BoundTextureSlot(this, kReferenceId);
  if (referenceSlot != kNoSlot && m_reference) m_textureSlots[referenceSlot] = &m_reference->m_binding;
  const bool referenceView = GetTechniqueSize() >= 48 && GetRequestedWord(11) == 4;
  if (m_noise && m_noiseHolder) {
    S_TEXTURE_BINDING& b = m_noiseHolder->m_binding;
    // m_noise points at this same record, so the new key is seen through it too.
    b.samplerKey = WithFirstSamplerWord(b.samplerKey, FirstSamplerWord(b.samplerKey) & 0x3F0);
    const u32 slot = BoundTextureSlot(this, kNoiseId);
    if (slot != kNoSlot) m_textureSlots[slot] = m_noise;
  }
  BindSource(kBlurInputId, m_computeBlurInputSlot, kind, BlurInputOf(kind), blurWord);

  CDX11Texture* output = kind == ePASS_COMPUTE_BLUR1 ? m_blurTarget : kind == ePASS_COMPUTE_BLUR2 ? m_computeBlurTarget : nullptr;
  f32 width = 0.0f, height = 0.0f;
  if (compute) {
    if (output) {
      // A texture is never read and written at once.
      for (u32 i = 0; i < kTextureSlots; ++i) {
        if (m_textureSlots[i] != &output->m_binding) continue;
        m_context->SetTextureSampler(kStagePixel, i, nullptr);
        // The noted slot must be cleared along with the context's, or the old entry would remain
        // for the base commit below.
        m_textureSlots[i] = UnsetTexture();
      }
      m_context->SetComputeUav(0, output->m_uavs.Size() ? output->m_uavs[0].get() : nullptr);
      // Compute work has no viewport, so the size comes from the texture being written.
      width = output->m_binding.width;
      height = output->m_binding.height;
    }
  } else {
    S_VIEWPORT viewport;
    if (m_context->GetViewport(&viewport)) {
      width = f32(viewport.width);
      height = f32(viewport.height);
    }
  }
  const f32 resolution[4] = {width, height, 1.0f / width, 1.0f / height};
  m_ownTable->SetShaderConstantVector(eAO_RESOLUTION, resolution);

  if (kind >= ePASS_BLUR1) {
    // Width 17 gives radius 8 and sigma 4.5, so the falloff is 1 / 40.5, about 0.0247, or about
    // 0.0356 with word 5 set. AdjustBlurWidth keeps the width at 1 or more, so the subtraction
    // can't wrap.
    const u32 r = (m_blurWidth - 1) / 2;
    const f32 sigma = f32(r + 1) * 0.5f;
    const f32 c = blurWord ? 1.442695f : 1.0f, d = blurWord ? 1.6651093f : 1.0f;
    const f32 blur[4] = {f32(r), c / (2.0f * sigma * sigma), d * m_blurSharpness, 0.0f};
    m_ownTable->SetShaderConstantVector(eAO_BLUR, blur);
  }
  if (kind == ePASS_OCCLUSION) ComputeParameterSets(width, height);

  // Comes after the slots and constants are filled in, and before the special views below.
  CShader::CommitChanges();

  if (compute) return;
  const u32 sourceSlot = BoundTextureSlot(this, kSourceId);
  // Placed after the base commit so that this view replaces the ordinary binding of the slot. It
  // applies when the pass reads the raw depth and a view format other than kNoViewFormat was set.
  if (source && source == m_depth && sourceSlot != kNoSlot && m_depthViewFormat != kNoViewFormat)
    m_context->SetTextureSamplerAsFormat(kStagePixel, sourceSlot, &m_depth->m_binding, m_depthViewFormat);
  if (referenceView && referenceSlot != kNoSlot && m_reference)
    m_context->SetTextureSamplerSubView(kStagePixel, referenceSlot, m_reference, 0);
}

}  // namespace orgl
