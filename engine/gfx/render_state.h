#pragma once
// The packed render-state keys (rasterizer, blend, depth-stencil, sampler),
// their defaults, the engine codes inside them with their Direct3D values,
// and the values of the emulated fixed-function features (alpha-test
// reference, depth-bias resolution).
#include "engine/gfx/state_cache.h"
#include "platform/gpu/desc.h"

namespace orgl {

// Compare codes: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater,
// 5 not-equal, 6 greater-equal, 7 always.
constexpr u32 kCompareNever = 0, kCompareLess = 1, kCompareEqual = 2, kCompareLessEqual = 3, kCompareGreater = 4,
              kCompareNotEqual = 5, kCompareGreaterEqual = 6, kCompareAlways = 7;
// Stencil operations 0-5: keep, zero, replace, increment-saturate,
// decrement-saturate, invert.
constexpr u32 kStencilKeep = 0, kStencilReplace = 2, kStencilOpCount = 6;
// Blend factors 0-10 and operations 0-4.
constexpr u32 kBlendFactorCount = 11, kBlendOpCount = 5;
// Cull modes (and key indexes): 1 none, 2 back, 3 front.
constexpr u32 kCullNone = 1, kCullBack = 2, kCullFront = 3;

// ---- rasterizer key: bit 0 wireframe, 1-2 cull index, 3 scissor, 4
// multisample, 5 antialiased lines, 6-31 constant depth bias (signed depth
// units), 32-63 slope-scaled bias (f32 bits).
constexpr u64 kRasterWireframe = 1, kRasterCullShift = 1, kRasterScissor = 8, kRasterMultisample = 16,
              kRasterAntialiasedLines = 32;
constexpr u64 kRasterDepthBiasMask = ~u64{0x3F};
constexpr u64 kDefaultRasterizerKey = u64{kCullBack} << kRasterCullShift;

// ---- blend word of one target: bits 0-2 colour op, 4-6 alpha op, 8-11
// source colour, 12-15 source alpha, 16-19 destination colour, 20-23
// destination alpha. Default: one, zero, add for both.
constexpr u32 kDefaultBlendWord = 0x1100;
// False when a factor or operation has no Direct3D value.
bool IsValidBlendWord(u32 word);

// ---- blend key: bits 0-31 write masks (target n at 4n), 32-39 enables,
// 40-61 the functions of target 0 (or all), 62 targets differ, 63
// alpha-to-coverage.
constexpr u64 kBlendFunctionMask = ((u64{1} << 62) - 1) & ~((u64{1} << 40) - 1);
constexpr u64 kBlendAlphaToCoverage = u64{1} << 63;
// The functions of a blend word in key bits 40-61.
u64 BlendFunctionBits(u32 word);
constexpr u64 kDefaultBlendKey = 0xFFFFFFFFull | u64{1} << 40 | u64{1} << 51;

// ---- depth-stencil key: bit 0 depth test, 1 depth write, 2-4 compare, 5
// stencil, 6-13 read mask, 14-21 write mask, 32-43 front face (fail,
// depth-fail, pass, compare; 3 bits each), 48-59 back face.
constexpr u64 kDepthTest = 1, kDepthWrite = 2, kDepthFuncShift = 2, kStencilEnable = 32, kStencilReadShift = 6,
              kStencilWriteShift = 14;
constexpr u64 kStencilFacesMask = (u64{0xFFF} << 32) | (u64{0xFFF} << 48);
// Both faces' operations and compare code.
u64 StencilFaceBits(u32 fail, u32 depthFail, u32 pass, u32 compare);
constexpr u64 kDefaultDepthStencilKey =
    kDepthTest | kDepthWrite | u64{kCompareLess} << kDepthFuncShift | u64{255} << kStencilReadShift |
    u64{255} << kStencilWriteShift | u64{kCompareAlways} << 41 | u64{kCompareAlways} << 57;

// ---- sampler key fields (see S_SAMPLER_FIELDS in texture.h).
constexpr u64 kSamplerAddressMask = 0x3F, kSamplerMinLodShift = 6, kSamplerFilterShift = 10,
              kSamplerAnisotropyShift = 16;

// The key with `bits` bits at `shift` replaced by the value's low bits.
constexpr u64 WithKeyField(u64 key, u32 shift, u32 bits, u64 value) {
  const u64 mask = ((u64{1} << bits) - 1) << shift;
  return (key & ~mask) | ((value << shift) & mask);
}

// Sampler keys with one field group changed, as commands 91-95 change the
// keys of a stage (address codes and filter codes take their low 2 bits).
u64 WithSamplerAddress(u64 key, u32 u, u32 v, u32 w);
u64 WithSamplerFilter(u64 key, u32 magnification, u32 minification, u32 mip);
u64 WithSamplerLodBias(u64 key, f32 bias);
u64 WithSamplerMinLod(u64 key, u32 level);
u64 WithSamplerAnisotropy(u64 key, u32 code);

// ---- Direct3D values of the engine codes; false for codes without one.
bool CompareFunctionOf(u32 code, plat::gpu::ComparisonFunc* out);
bool StencilOpOf(u32 code, plat::gpu::StencilOp* out);
bool BlendFactorOf(u32 code, bool alpha, plat::gpu::Blend* out);
bool BlendOpOf(u32 code, plat::gpu::BlendOp* out);
bool CullModeOf(u32 index, plat::gpu::CullMode* out);
plat::gpu::TextureAddressMode AddressModeOf(u32 code);
u32 MaxAnisotropyOf(u32 code);
// Filter of magnification, minification and mip codes (+0x80 for a
// comparison sampler).
u32 ConvertSamplerFilter(u32 magnification, u32 minification, u32 mip, bool comparison);

// ---- descriptions of keys; false when a field has no Direct3D value.
bool RasterizerDescFromKey(u64 key, plat::gpu::RasterizerDesc* out);
bool BlendDescFromKey(u64 key, const u32* extension, plat::gpu::BlendDesc* out);
bool DepthStencilDescFromKey(u64 key, plat::gpu::DepthStencilDesc* out);
bool SamplerDescFromKey(u64 key, plat::gpu::SamplerDesc* out);

// ---- emulated features
// The "vATest" value: pixels pass when alpha exceeds it (-FLT_MAX passes all).
f32 AlphaTestReference(bool enabled, u32 function, u32 reference);
// Depth units per 1.0 of constant bias for a depth format code; 0 for codes
// whose depth bias keeps only its slope term.
f64 DepthBiasResolution(u32 formatCode);
// Rasterizer key bits 6-63 for the bias of a depth surface of that code.
u64 DepthBiasBits(f32 slopeScaled, f32 constant, u32 formatCode);

}  // namespace orgl
