/*
 * Computes the blur's separable kernel on the CPU and hands it to a pixel shader together with the
 * width, scale, depth and view terms. InitParameters runs Reset, which sets the defaults and binds
 * m_viewInverse and m_kernel to the parameter table as storage. After that the setters mostly
 * change members, and CommitChanges carries these into the table and the texture slots before the
 * base class commits. The kernel is rebuilt in Reset and SetSampleCount, so a change to falloff or
 * strength elsewhere would not reach it.
 */
#include "game/render/sss_blur_shader.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_inputs.h"
#include "engine/shader/technique_words.h"

namespace {

using Sss = CSubsurfaceScatteringBlurShader;
constexpr u8 kSssPixel = orgl::kShaderPixelOnly;

// The rows must stand in the order of the eSSS_ enumerators, which serve as indices into the
// table. The assertion below compares the counts and would not notice two swapped rows.
const orgl::S_SHADER_PARAM_DESC kSssParams[] = {
    {"mV2W", kSssPixel, orgl::eSPT_MATRIX, 0},
    {"vHalfTexel", kSssPixel, orgl::eSPT_FLOAT2, 0},
    {"vKernel", kSssPixel, orgl::eSPT_FLOAT4, u16(Sss::kMaxSamples)},
    {"nSampleCount", kSssPixel, orgl::eSPT_INT, 0},
    {"fWidth", kSssPixel, orgl::eSPT_FLOAT, 0},
    {"fInvScale", kSssPixel, orgl::eSPT_FLOAT, 0},
    {"vDepthParam", kSssPixel, orgl::eSPT_FLOAT4, 0},
};
static_assert(std::size(kSssParams) == Sss::eSSS_COUNT);
const orgl::S_SHADER_PARAM_LIST kSssList = {nullptr, 0, Sss::eSSS_COUNT, kSssParams};

// The header repeats these numbers as member initialisers. Reset copies the ones from here over
// them, so a change belongs in both places.
constexpr f32 kSssFalloff[3] = {1.0f, 0.37f, 0.3f};
constexpr f32 kSssStrength[3] = {0.47f, 0.41f, 0.28f};
constexpr f32 kSssWidth = 0.012f;
constexpr f32 kSssScale = 100.0f;

// The diffusion profile: five Gaussians (variance, weight) summed.
struct SssGaussian {
  f32 variance, weight;
};
// The weights add up to 0.767 and need not reach 1, because the kernel is normalised per channel
// afterwards.
constexpr SssGaussian kSssProfile[] = {{0.0484f, 0.1f}, {0.187f, 0.118f}, {0.567f, 0.113f}, {1.99f, 0.358f},
                                       {7.41f, 0.078f}};

// The falloff stretches the profile: r = 0.3 with falloff 0.3 gives nearly the same q as r = 1
// with falloff 1. The 0.001 keeps a falloff of 0 from dividing by zero, and as q is squared the
// sign of r does not matter.
f32 SssProfile(f32 r, f32 falloff) {
  const f32 q = r / (falloff + 0.001f);
  f32 sum = 0.0f;
  for (const SssGaussian& g : kSssProfile)
    sum += g.weight * std::exp(-(q * q) / (2.0f * g.variance)) / (6.2831855f * g.variance);
  return sum;
}

}  // namespace

void ComputeSubsurfaceScatteringKernel(i32 samples, const f32 (&falloff)[3], const f32 (&strength)[3],
                                       orgl::S_FLOAT_VECTOR4 (&kernel)[Sss::kMaxSamples]) {
  // One sample has no spacing; more than the kernel holds would overrun it.
  const i32 n = std::clamp(samples, Sss::kMinSamples, Sss::kMaxSamples);
  std::fill(std::begin(kernel), std::end(kernel), orgl::S_FLOAT_VECTOR4{});
  // Offsets spread over [-range, range], denser near the centre.
  const f32 range = n > 20 ? 3.0f : 2.0f;
  // The clamp above makes n - 1 at least 1. For 25 samples the step is 6 / 24 = 0.25.
  const f32 step = 2.0f * range / f32(n - 1);
  for (i32 i = 0; i < n; ++i) {
    // Squaring packs the samples near 0 but loses the sign, which is put back by hand. With 25
    // samples i = 11 gives o = -0.25, x = -1/12 and an offset of -3 / 144, about -0.021.
    const f32 o = f32(i) * step - range;
    const f32 x = o / range;
    kernel[i].w = (o < 0.0f ? -1.0f : 1.0f) * range * x * x;
  }
  // Each sample weighs the profile over the area it stands for.
  for (i32 i = 0; i < n; ++i) {
    const f32 w = kernel[i].w;
    // A sample stands for half the gap to either neighbour. The outermost ones have a neighbour on
    // one side and count that half alone. This needs the offsets in ascending order, so it must
    // come before the rotation.
    const f32 d0 = i > 0 ? std::fabs(w - kernel[i - 1].w) : 0.0f;
    const f32 d1 = i < n - 1 ? std::fabs(w - kernel[i + 1].w) : 0.0f;
    const f32 area = (d0 + d1) * 0.5f;
    kernel[i].x = area * SssProfile(w, falloff[0]);
    kernel[i].y = area * SssProfile(w, falloff[1]);
    kernel[i].z = area * SssProfile(w, falloff[2]);
  }
  // The centre sample first.
  std::rotate(kernel, kernel + n / 2, kernel + n / 2 + 1);

  // Each channel has its own falloff and therefore its own sum. Normalising must precede the
  // strength, which relies on a sum of 1.
  f32 sum[3] = {};
  for (i32 i = 0; i < n; ++i) {
    sum[0] += kernel[i].x;
    sum[1] += kernel[i].y;
    sum[2] += kernel[i].z;
  }
  for (i32 i = 0; i < n; ++i) {
    kernel[i].x /= sum[0];
    kernel[i].y /= sum[1];
    kernel[i].z /= sum[2];
  }
  // The sum stays 1: s * k0 + (1 - s) for the centre plus s * (1 - k0) for the rest. Red with
  // strength 0.47 thus has 0.53 of its weight fixed at the centre.
  kernel[0].x = strength[0] * kernel[0].x + (1.0f - strength[0]);
  kernel[0].y = strength[1] * kernel[0].y + (1.0f - strength[1]);
  kernel[0].z = strength[2] * kernel[0].z + (1.0f - strength[2]);
  for (i32 i = 1; i < n; ++i) {
    kernel[i].x *= strength[0];
    kernel[i].y *= strength[1];
    kernel[i].z *= strength[2];
  }
}

const orgl::S_SHADER_PARAM_LIST* CSubsurfaceScatteringBlurShader::OwnParameters() { return &kSssList; }

CSubsurfaceScatteringBlurShader::~CSubsurfaceScatteringBlurShader() { ReleaseInputs(); }

// Owner and data are dropped together, since a binding left behind could outlive the texture it
// belongs to.
void CSubsurfaceScatteringBlurShader::ReleaseInputs() {
  for (u32 i = 0; i < kInputs; ++i) {
    orgl::HoldResource<orgl::CResource>(&m_owners[i], nullptr);
    m_data[i] = nullptr;
  }
}

// Needs m_ownTable, which InitParameters checks first. The table refers to m_viewInverse and
// m_kernel in place, so both must stay where they are while it is in use.
void CSubsurfaceScatteringBlurShader::Reset() {
  ReleaseInputs();
  m_viewInverse = orgl::kIdentityMatrix;
  m_ownTable->AttachStorage(eSSS_V2W, &m_viewInverse, sizeof m_viewInverse);
  SetTechniqueKey(0);
  m_mode = 0;
  std::copy(std::begin(kSssFalloff), std::end(kSssFalloff), m_falloff);
  std::copy(std::begin(kSssStrength), std::end(kSssStrength), m_strength);
  m_sampleCount = kDefaultSamples;
  // Reads the sample count, falloff and strength, so these have to be set before it.
  ComputeSubsurfaceScatteringKernel(m_sampleCount, m_falloff, m_strength, m_kernel);
  m_ownTable->AttachStorage(eSSS_KERNEL, m_kernel, sizeof m_kernel);
  m_width = kSssWidth;
  m_scale = kSssScale;
}

// ---- setters -----------------------------------------------------------------------------------------

void CSubsurfaceScatteringBlurShader::SetInputs(orgl::CDX11Texture* image, orgl::CDX11Texture* depth,
                                                orgl::CDX11Texture* third) {
  // The last argument is the input's index, counted from id 128, so the image goes to 129 and the
  // depth to 128.
  orgl::SetShaderTextureInput(this, image, 1);
  orgl::SetShaderTextureInput(this, depth, 0);
  orgl::SetShaderTextureInput(this, third, 2);
}

void CSubsurfaceScatteringBlurShader::SetSampleCount(i32 count) {
  // The kernel function clamps too, but this count is also sent to the shader and has to agree
  // with the number of entries filled.
  m_sampleCount = std::clamp(count, kMinSamples, kMaxSamples);
  ComputeSubsurfaceScatteringKernel(m_sampleCount, m_falloff, m_strength, m_kernel);
}

void CSubsurfaceScatteringBlurShader::SetWidth(const f32* width) {
  if (width) m_width = *width;
}

// The key selects the technique and m_mode decides in CommitChanges whether the half texel is
// written, so the two are changed together.
void CSubsurfaceScatteringBlurShader::SetMode(u32 mode) {
  SetTechniqueKey(mode);
  m_mode = mode;
}

// ---- virtual operations ------------------------------------------------------------------------------

bool CSubsurfaceScatteringBlurShader::InitParameters() {
  if (!m_ownTable) return false;
  Reset();
  return true;
}

bool CSubsurfaceScatteringBlurShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // 12 is a size in bytes: three key words of four bytes.
  return orgl::TechniquePrefixEqual(this, candidate, request, 12);
}

bool CSubsurfaceScatteringBlurShader::SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* value,
                                                          orgl::CResource* texture) {
  if (id < kFirstInputId || id >= kFirstInputId + kInputs) return CShader::SetTextureParameter(id, value, texture);
  const u32 i = id - kFirstInputId;
  orgl::HoldResource(&m_owners[i], texture);
  // Data without its object is not kept: nothing would hold it alive.
  m_data[i] = texture ? value : nullptr;
  return true;
}

void CSubsurfaceScatteringBlurShader::CommitChanges() {
  // The technique and pass group are settled before the loop looks up which slot each input is
  // bound to.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  for (u32 i = 0; i < kInputs; ++i) {
    if (!m_owners[i]) continue;
    const u32 slot = orgl::BoundTextureSlot(this, kFirstInputId + i);
    if (slot != kNoSlot) m_textureSlots[slot] = m_data[i];
  }

  if (orgl::CShaderParameterTable* t = m_ownTable) {
    const orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
    const orgl::CDX11Surface* target = device ? device->GetBackBufferSurface() : nullptr;
    // Without a back buffer there is no texel to speak of.
    if (m_mode != kModeKeepHalfTexel && target && target->m_width && target->m_height) {
      // A back buffer of 64 x 32 gives (0.0078125, 0.015625).
      const f32 halfTexel[2] = {0.5f / f32(target->m_width), 0.5f / f32(target->m_height)};
      t->SetShaderConstantVector2(eSSS_HALF_TEXEL, halfTexel);
    }
    t->SetShaderConstantWord(eSSS_SAMPLE_COUNT, u32(m_sampleCount));
    // The kernel is rewritten in place, unseen by the table, so the entries in use are marked for
    // upload at each commit. This applies while the slot still refers to storage.
    if (t->Slot(eSSS_KERNEL).valueState == orgl::eSVS_STORAGE) t->WidenDirtyRange(eSSS_KERNEL, 0, u32(m_sampleCount));
    t->SetShaderConstantFloat(eSSS_WIDTH, m_width);
    t->SetShaderConstantFloat(eSSS_INV_SCALE, 1.0f / m_scale);

    if (const orgl::S_CAMERA* camera = orgl::ShaderCamera(this)) {
      f32 a = camera->nearZ, b = camera->farZ;
      if (camera->flags & orgl::kCameraReversedDepth) std::swap(a, b);
      const f32 tangent = std::tan(camera->fieldOfView * 0.5f);
      // A camera without depth range keeps the last terms.
      if (a != b) {
        // With x and y as the first two terms, y / (-x - d) turns a depth d into a view distance:
        // a for d = 0 and b for d = 1. Swapping the planes is therefore all that reversed depth
        // needs.
        const f32 depth[4] = {b / (a - b), a * b / (b - a), tangent * camera->aspect, tangent};
        t->SetShaderConstantVector(eSSS_DEPTH, depth);
      }
      // A singular view keeps the last inverse.
      orgl::S_FLOAT_MATRIX44 inverse;
      if (MatrixInverseIfRegular(&inverse, &camera->view)) t->SetShaderConstantMatrix(eSSS_V2W, &inverse.m[0][0]);
    }
  }
  // Comes last so that the base class finds the slots and constants of this commit in place.
  CShader::CommitChanges();
}
