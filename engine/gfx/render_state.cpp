/*
 * Converts 64-bit render-state keys into Direct3D descriptions and packs engine codes and floats
 * into key fields. Each description function cuts fields out of the key, passes the codes through
 * the small conversion functions and gives up when one has no Direct3D value. It fills a local
 * description and copies it out last, so a failure leaves the caller's structure untouched.
 * Packing and reading share bit positions, so both sides must change together.
 */
#include "engine/gfx/render_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/gfx/command.h"
#include "platform/saturate.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// The mask is built in 32 bits, so the width must stay below 32; whole 32-bit fields use a plain
// shift.
u32 Field(u64 key, u32 shift, u32 bits) { return static_cast<u32>(key >> shift) & ((1u << bits) - 1); }

// One target's functions: source, destination and operation of colour and
// alpha.
struct S_BLEND_FUNCTIONS {
  u32 srcColour, dstColour, colourOp, srcAlpha, dstAlpha, alphaOp;
};

S_BLEND_FUNCTIONS FunctionsOfWord(u32 w) {
  return {(w >> 8) & 15, (w >> 16) & 15, w & 7, (w >> 12) & 15, (w >> 20) & 15, (w >> 4) & 7};
}

S_BLEND_FUNCTIONS FunctionsOfKey(u64 key) {
  return {Field(key, 40, 4), Field(key, 44, 4), Field(key, 48, 3), Field(key, 51, 4), Field(key, 55, 4),
          Field(key, 59, 3)};
}

// The chain stops at the first code without a value and leaves later members unwritten, so callers
// must discard a failed target.
bool DescribeTarget(const S_BLEND_FUNCTIONS& f, RenderTargetBlendDesc* out) {
  return BlendFactorOf(f.srcColour, false, &out->SrcBlend) && BlendFactorOf(f.dstColour, false, &out->DestBlend) &&
         BlendOpOf(f.colourOp, &out->BlendOp) && BlendFactorOf(f.srcAlpha, true, &out->SrcBlendAlpha) &&
         BlendFactorOf(f.dstAlpha, true, &out->DestBlendAlpha) && BlendOpOf(f.alphaOp, &out->BlendOpAlpha);
}

// Four adjacent 3-bit fields from the given shift. Operation codes 6 and 7 fit their field but
// fail the face.
bool DescribeFace(u64 key, u32 shift, DepthStencilOpDesc* out) {
  return StencilOpOf(Field(key, shift, 3), &out->StencilFailOp) &&
         StencilOpOf(Field(key, shift + 3, 3), &out->StencilDepthFailOp) &&
         StencilOpOf(Field(key, shift + 6, 3), &out->StencilPassOp) &&
         CompareFunctionOf(Field(key, shift + 9, 3), &out->StencilFunc);
}

}  // namespace

bool IsValidBlendWord(u32 word) {
  const S_BLEND_FUNCTIONS f = FunctionsOfWord(word);
  return f.srcColour < kBlendFactorCount && f.dstColour < kBlendFactorCount && f.srcAlpha < kBlendFactorCount &&
         f.dstAlpha < kBlendFactorCount && f.colourOp < kBlendOpCount && f.alphaOp < kBlendOpCount;
}

// Inverse of FunctionsOfKey; codes are not checked. The word 0x1100 sets just bits 40 and 51.
u64 BlendFunctionBits(u32 word) {
  const S_BLEND_FUNCTIONS f = FunctionsOfWord(word);
  return u64{f.srcColour} << 40 | u64{f.dstColour} << 44 | u64{f.colourOp} << 48 | u64{f.srcAlpha} << 51 |
         u64{f.dstAlpha} << 55 | u64{f.alphaOp} << 59;
}

u64 StencilFaceBits(u32 fail, u32 depthFail, u32 pass, u32 compare) {
  // Masking keeps an oversized code out of its neighbour. Codes 1, 3, 5, 5 make 1 + 24 + 320 +
  // 2560 = 0xB59.
  const u64 face = (fail & 7) | (depthFail & 7) << 3 | (pass & 7) << 6 | (compare & 7) << 9;
  return face << 32 | face << 48;
}

bool CompareFunctionOf(u32 code, ComparisonFunc* out) {
  if (code > kCompareAlways) return false;
  *out = static_cast<ComparisonFunc>(code + 1);
  return true;
}

bool StencilOpOf(u32 code, StencilOp* out) {
  if (code >= kStencilOpCount) return false;
  *out = static_cast<StencilOp>(code + 1);
  return true;
}

bool BlendFactorOf(u32 code, bool alpha, Blend* out) {
  // Direct3D takes no colour factors in the alpha equation, so the second table uses their alpha
  // counterparts: code 2 gives 3 for colour, 5 for alpha.
  static constexpr u8 kColour[kBlendFactorCount] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};
  static constexpr u8 kAlpha[kBlendFactorCount] = {1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 11};
  if (code >= kBlendFactorCount) return false;
  *out = static_cast<Blend>(alpha ? kAlpha[code] : kColour[code]);
  return true;
}

bool BlendOpOf(u32 code, BlendOp* out) {
  if (code >= kBlendOpCount) return false;
  *out = static_cast<BlendOp>(code + 1);
  return true;
}

// Index 0 fits the 2-bit key field but has no mode, so such a key is rejected.
bool CullModeOf(u32 index, CullMode* out) {
  switch (index) {
    case kCullNone: *out = CullMode::None; return true;
    case kCullBack: *out = CullMode::Back; return true;
    case kCullFront: *out = CullMode::Front; return true;
    default: return false;
  }
}

TextureAddressMode AddressModeOf(u32 code) {
  static constexpr TextureAddressMode kModes[4] = {TextureAddressMode::Wrap, TextureAddressMode::Clamp,
                                                   TextureAddressMode::Mirror, TextureAddressMode::Border};
  return kModes[code & 3];
}

u32 MaxAnisotropyOf(u32 code) {
  static constexpr u8 kSteps[8] = {1, 2, 4, 6, 8, 10, 12, 16};
  return kSteps[code & 7];
}

u32 ConvertSamplerFilter(u32 magnification, u32 minification, u32 mip, bool comparison) {
  u32 filter;
  // Order matters: minification 2 selects anisotropic filtering even beside magnification 3, while
  // in the remaining cases a code 3 falls back to point sampling. Codes 1, 1, 2 give 0x10 + 0x04 +
  // 0x01 = 0x15.
  if (minification == 2 || (magnification == 2 && minification <= 2))
    filter = 0x55;
  else if (magnification > 2 || minification > 2 || mip > 2)
    filter = 0;
  else
    filter = (minification == 1 ? 0x10 : 0) | (magnification == 1 ? 0x04 : 0) | (mip == 2 ? 0x01 : 0);
  return comparison ? filter | 0x80 : filter;
}

bool RasterizerDescFromKey(u64 key, RasterizerDesc* out) {
  RasterizerDesc d;
  if (!CullModeOf(Field(key, 1, 2), &d.CullMode)) return false;
  d.FillMode = (key & kRasterWireframe) ? FillMode::Wireframe : FillMode::Solid;
  d.FrontCounterClockwise = 1;
  // Bits 6-31 hold a signed 26-bit count.
  d.DepthBias = static_cast<i32>(static_cast<u32>(key) & ~0x3Fu) >> 6;
  d.DepthBiasClamp = 0.0f;
  d.SlopeScaledDepthBias = WordFloat(static_cast<u32>(key >> 32));
  d.DepthClipEnable = 1;
  d.ScissorEnable = (key & kRasterScissor) != 0;
  d.MultisampleEnable = (key & kRasterMultisample) != 0;
  d.AntialiasedLineEnable = (key & kRasterAntialiasedLines) != 0;
  *out = d;
  return true;
}

bool BlendDescFromKey(u64 key, const u32* extension, BlendDesc* out) {
  BlendDesc d;
  d.AlphaToCoverageEnable = (key & kBlendAlphaToCoverage) != 0;
  // Without this Direct3D would apply target 0's settings to all targets, but enables and write
  // masks are per target.
  d.IndependentBlendEnable = 1;
  const bool differ = (key & kBlendTargetsDiffer) && extension;
  for (u32 t = 0; t < 8; ++t) {
    RenderTargetBlendDesc& target = d.RenderTarget[t];
    target.BlendEnable = (key >> (32 + t)) & 1;
    target.RenderTargetWriteMask = static_cast<u8>(Field(key, 4 * t, 4));
    // The extension starts at target 1, hence t - 1. A bad code fails the whole description even
    // when that target's blending is off.
    if (!DescribeTarget(t > 0 && differ ? FunctionsOfWord(extension[t - 1]) : FunctionsOfKey(key), &target))
      return false;
  }
  *out = d;
  return true;
}

bool DepthStencilDescFromKey(u64 key, DepthStencilDesc* out) {
  DepthStencilDesc d;
  d.DepthEnable = (key & kDepthTest) != 0;
  d.DepthWriteMask = (key & kDepthWrite) ? DepthWriteMask::All : DepthWriteMask::Zero;
  d.StencilEnable = (key & kStencilEnable) != 0;
  d.StencilReadMask = static_cast<u8>(Field(key, kStencilReadShift, 8));
  d.StencilWriteMask = static_cast<u8>(Field(key, kStencilWriteShift, 8));
  // Both faces are converted even with the stencil test off, so their codes must be valid.
  if (!CompareFunctionOf(Field(key, kDepthFuncShift, 3), &d.DepthFunc) || !DescribeFace(key, 32, &d.FrontFace) ||
      !DescribeFace(key, 48, &d.BackFace))
    return false;
  *out = d;
  return true;
}

bool SamplerDescFromKey(u64 key, SamplerDesc* out) {
  SamplerDesc d;
  d.AddressU = AddressModeOf(Field(key, 0, 2));
  d.AddressV = AddressModeOf(Field(key, 2, 2));
  d.AddressW = AddressModeOf(Field(key, 4, 2));
  const u32 mip = Field(key, 14, 2);
  d.Filter = static_cast<Filter>(ConvertSamplerFilter(Field(key, 10, 2), Field(key, 12, 2), mip, Field(key, 19, 1)));
  d.MaxAnisotropy = MaxAnisotropyOf(Field(key, kSamplerAnisotropyShift, 3));
  if (!CompareFunctionOf(Field(key, 20, 3), &d.ComparisonFunc)) return false;
  d.MipLODBias = WordFloat(static_cast<u32>(key >> 32));
  // Direct3D has no filter without mips, so mip code 0 limits the LOD range instead. Sorting the
  // two ends below keeps MinLOD from exceeding MaxLOD.
  const f32 maxLod = mip == 0 ? 0.0f : FLT_MAX;
  const f32 detail = static_cast<f32>(Field(key, kSamplerMinLodShift, 4));
  d.MinLOD = std::min(maxLod, detail);
  d.MaxLOD = std::max(maxLod, detail);
  for (f32& c : d.BorderColor) c = 0.0f;
  *out = d;
  return true;
}

f32 AlphaTestReference(bool enabled, u32 function, u32 reference) {
  if (!enabled) return -FLT_MAX;
  switch (function) {
    case kCompareNever: return FLT_MAX;
    case kCompareEqual: return reference == 255 ? 1.0f : -FLT_MAX;
    // The extra tenth of a step separates neighbouring 8-bit values: with reference 127, alpha 127
    // stays below 127.1 / 255 and 128 exceeds it.
    case kCompareGreater: return (static_cast<f32>(reference) + 0.1f) * 0.003921569f;
    // A tenth of one 8-bit step rejects alpha 0 alone; other references let every pixel pass.
    case kCompareNotEqual: return reference == 0 ? 0.0003921569f : -FLT_MAX;
    case kCompareGreaterEqual: return static_cast<f32>(reference) * 0.003921569f;
    default: return -FLT_MAX;
  }
}

f64 DepthBiasResolution(u32 formatCode) {
  switch (formatCode) {
    case 5:
    case 19: return 16777215.0;
    case 20:
    case 21: return 65535.0;
    case 78:
    case 79:
    case 108:
    case 109: return 16777216.0;
    default: return 0.0;
  }
}

// Bits 0-5 stay clear, so the result can be ORed into a key whose bias bits are zero.
u64 DepthBiasBits(f32 slopeScaled, f32 constant, u32 formatCode) {
  u64 bits = u64{FloatWord(slopeScaled)} << 32;
  const f64 resolution = DepthBiasResolution(formatCode);
  if (resolution != 0.0) {
    // The field is 26 bits wide: saturate rather than wrap (NaN is none).
    constexpr i32 kLimit = (1 << 25) - 1;
    // The product is brought into i32 range before the clamp to the field. With code 5, 0.5 gives
    // 8388607 and 100.0 stops at 33554431.
    const i32 count = std::clamp(SaturateToInt<i32>(static_cast<f64>(constant) * resolution), -kLimit - 1, kLimit);
    // Without the mask a negative count's sign bits would run into the slope term at bit 32.
    bits |= u64{static_cast<u32>(count) & 0x3FFFFFF} << 6;
  }
  return bits;
}

// ---- sampler key fields ----------------------------------------------------------

u64 WithSamplerAddress(u64 key, u32 u, u32 v, u32 w) {
  return WithKeyField(key, 0, 6, (u & 3) | (v & 3) << 2 | (w & 3) << 4);
}

u64 WithSamplerFilter(u64 key, u32 magnification, u32 minification, u32 mip) {
  return WithKeyField(key, kSamplerFilterShift, 6, (magnification & 3) | (minification & 3) << 2 | (mip & 3) << 4);
}

u64 WithSamplerLodBias(u64 key, f32 bias) { return WithKeyField(key, 32, 32, FloatWord(bias)); }

// Levels wrap at 16 rather than saturate: 17 is stored as 1.
u64 WithSamplerMinLod(u64 key, u32 level) { return WithKeyField(key, kSamplerMinLodShift, 4, level & 15); }

u64 WithSamplerAnisotropy(u64 key, u32 code) { return WithKeyField(key, kSamplerAnisotropyShift, 3, code & 7); }

}  // namespace orgl
