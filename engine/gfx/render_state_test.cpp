/*
 * Checks the key conversions against written-out tables: alpha-test limits, depth-bias units,
 * filter values and the Direct3D values of the engine codes. The later tests work on whole keys,
 * turning first the defaults and then keys with changed fields into descriptions. No graphics
 * device is needed, since the functions under test work on plain values.
 */
#include "engine/gfx/render_state.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "engine/gfx/texture.h"

namespace {

using namespace orgl;
using namespace plat::gpu;

TEST(RenderState, AlphaTestReferenceTable) {
  struct Case {
    bool on;
    u32 function, reference;
    f32 expected;
  };
  // Less, less-equal and always share -FLT_MAX with the disabled test, because one lower limit
  // cannot reject high alpha values. Equal and not-equal each have one reference with a limit of
  // its own, 255 and 0.
  const Case cases[] = {
      {false, kCompareGreater, 10, -FLT_MAX},
      {true, kCompareNever, 0, FLT_MAX},
      {true, kCompareEqual, 255, 1.0f},
      {true, kCompareEqual, 128, -FLT_MAX},
      {true, kCompareGreater, 0, 0.1f * 0.003921569f},
      {true, kCompareGreater, 127, 127.1f * 0.003921569f},
      {true, kCompareNotEqual, 0, 0.0003921569f},
      {true, kCompareNotEqual, 3, -FLT_MAX},
      {true, kCompareGreaterEqual, 128, 128 * 0.003921569f},
      {true, kCompareLess, 128, -FLT_MAX},
      {true, kCompareLessEqual, 128, -FLT_MAX},
      {true, kCompareAlways, 128, -FLT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(AlphaTestReference(c.on, c.function, c.reference), c.expected)
        << c.on << " " << c.function << " " << c.reference;
}

TEST(RenderState, DepthBiasScaleFollowsTheDepthCode) {
  const f32 slope = 1.5f;
  u32 slopeBits;
  std::memcpy(&slopeBits, &slope, 4);
  struct Case {
    u32 code;
    f32 constant;
    i32 units;
  };
  // Products are cut toward zero: 0.5 * 16777215 = 8388607.5 becomes 8388607, and -0.25 gives
  // -4194303 rather than -4194304. Codes 0, 1 and 42 have no resolution and so no constant bias.
  const Case cases[] = {
      {5, 0.5f, 8388607},      {19, -0.25f, -4194303}, {20, 1.0f, 65535},   {21, 0.5f, 32767},
      {78, 0.5f, 8388608},     {79, 1.0f, 16777216},   {108, 0.25f, 4194304}, {109, 0.5f, 8388608},
      {1, 1.0f, 0},            {0, 0.5f, 0},           {42, 1.0f, 0},
      {5, 100.0f, 33554431},   {5, -100.0f, -33554432},  // saturated to the 26-bit field
  };
  for (const Case& c : cases) {
    const u64 bits = DepthBiasBits(slope, c.constant, c.code);
    EXPECT_EQ(bits & 0x3F, 0u);
    EXPECT_EQ(static_cast<u32>(bits >> 32), slopeBits) << c.code;
    RasterizerDesc desc;
    // ORing works because the default key has zero bias bits. The assertion guards the reads
    // below, as a failed conversion leaves desc unwritten.
    ASSERT_TRUE(RasterizerDescFromKey(kDefaultRasterizerKey | bits, &desc));
    EXPECT_EQ(desc.DepthBias, c.units) << c.code << " " << c.constant;
    EXPECT_EQ(desc.SlopeScaledDepthBias, slope);
  }
  EXPECT_EQ(DepthBiasResolution(5), 16777215.0);
  EXPECT_EQ(DepthBiasResolution(20), 65535.0);
  EXPECT_EQ(DepthBiasResolution(108), 16777216.0);
}

TEST(RenderState, SamplerFilterConversion) {
  struct Case {
    u32 mag, min, mip;
    bool comparison;
    u32 filter;
  };
  // Mip code 1 adds nothing, so 1, 1, 1 gives 0x14. Minification 2 wins over magnification 3
  // (0x55), but magnification 3 beside minification 1 falls to 0. The comparison bit is added
  // last: 0x55 + 0x80 = 0xD5.
  const Case cases[] = {
      {0, 0, 0, false, 0x00}, {0, 0, 1, false, 0x00}, {0, 0, 2, false, 0x01}, {1, 0, 0, false, 0x04},
      {0, 1, 0, false, 0x10}, {1, 1, 2, false, 0x15}, {1, 1, 1, false, 0x14}, {0, 2, 0, false, 0x55},
      {2, 0, 0, false, 0x55}, {2, 1, 2, false, 0x55}, {3, 2, 0, false, 0x55}, {3, 1, 0, false, 0x00},
      {1, 3, 0, false, 0x00}, {1, 1, 3, false, 0x00}, {1, 1, 2, true, 0x95}, {0, 2, 0, true, 0xD5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertSamplerFilter(c.mag, c.min, c.mip, c.comparison), c.filter) << c.mag << c.min << c.mip;
}

TEST(RenderState, CodesMapToTheirDeviceValues) {
  for (u32 code = 0; code < 8; ++code) {
    ComparisonFunc f;
    ASSERT_TRUE(CompareFunctionOf(code, &f));
    EXPECT_EQ(static_cast<u32>(f), code + 1);
  }
  StencilOp op;
  for (u32 code = 0; code < 6; ++code) {
    ASSERT_TRUE(StencilOpOf(code, &op));
    EXPECT_EQ(static_cast<u32>(op), code + 1);
  }
  EXPECT_FALSE(StencilOpOf(6, &op));
  EXPECT_FALSE(StencilOpOf(7, &op));

  // The lists differ at codes 2, 3, 6 and 7, where the alpha equation needs an alpha factor in
  // place of a colour one.
  const u32 colour[] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11}, alpha[] = {1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 11};
  Blend blend;
  for (u32 code = 0; code < 11; ++code) {
    ASSERT_TRUE(BlendFactorOf(code, false, &blend));
    EXPECT_EQ(static_cast<u32>(blend), colour[code]);
    ASSERT_TRUE(BlendFactorOf(code, true, &blend));
    EXPECT_EQ(static_cast<u32>(blend), alpha[code]);
  }
  // Codes 11-15 fit the 4-bit field, so a key can carry them and the conversion has to refuse
  // them.
  for (u32 code = 11; code < 16; ++code) EXPECT_FALSE(BlendFactorOf(code, false, &blend));
  BlendOp blendOp;
  for (u32 code = 0; code < 5; ++code) ASSERT_TRUE(BlendOpOf(code, &blendOp));
  for (u32 code = 5; code < 8; ++code) EXPECT_FALSE(BlendOpOf(code, &blendOp));
  // Each rejected word spoils one field of the default 0x1100: first the destination colour factor
  // with 11, then the alpha operation with 5.
  EXPECT_FALSE(IsValidBlendWord(0x1100 | 11 << 16));
  EXPECT_FALSE(IsValidBlendWord(0x1100 | 5 << 4));
  // Uses the last valid factor, 10, and the last valid operation, 4.
  EXPECT_TRUE(IsValidBlendWord(0x00A9A934));

  CullMode cull;
  EXPECT_FALSE(CullModeOf(0, &cull));
  ASSERT_TRUE(CullModeOf(1, &cull));
  EXPECT_EQ(cull, CullMode::None);
  ASSERT_TRUE(CullModeOf(2, &cull));
  EXPECT_EQ(cull, CullMode::Back);
  ASSERT_TRUE(CullModeOf(3, &cull));
  EXPECT_EQ(cull, CullMode::Front);

  EXPECT_EQ(AddressModeOf(0), TextureAddressMode::Wrap);
  EXPECT_EQ(AddressModeOf(1), TextureAddressMode::Clamp);
  EXPECT_EQ(AddressModeOf(2), TextureAddressMode::Mirror);
  EXPECT_EQ(AddressModeOf(3), TextureAddressMode::Border);
  const u32 steps[] = {1, 2, 4, 6, 8, 10, 12, 16};
  for (u32 code = 0; code < 8; ++code) EXPECT_EQ(MaxAnisotropyOf(code), steps[code]);
}

TEST(RenderState, DefaultKeysDescribeTheDefaultStates) {
  EXPECT_EQ(kDefaultRasterizerKey, 4u);
  RasterizerDesc raster;
  ASSERT_TRUE(RasterizerDescFromKey(kDefaultRasterizerKey, &raster));
  EXPECT_EQ(raster.FillMode, FillMode::Solid);
  EXPECT_EQ(raster.CullMode, CullMode::Back);
  EXPECT_TRUE(raster.FrontCounterClockwise);
  EXPECT_TRUE(raster.DepthClipEnable);

  BlendDesc blend;
  ASSERT_TRUE(BlendDescFromKey(kDefaultBlendKey, nullptr, &blend));
  EXPECT_TRUE(blend.IndependentBlendEnable);
  for (const RenderTargetBlendDesc& t : blend.RenderTarget) EXPECT_EQ(t, RenderTargetBlendDesc{});
  // The default key and the default blend word state the same functions in two layouts; changing
  // one alone breaks this.
  EXPECT_EQ(kDefaultBlendKey & kBlendFunctionMask, BlendFunctionBits(kDefaultBlendWord));

  DepthStencilDesc depth;
  ASSERT_TRUE(DepthStencilDescFromKey(kDefaultDepthStencilKey, &depth));
  EXPECT_EQ(depth, DepthStencilDesc{});
  // Low half: 7 for test, write and less, 0x3FC0 for the read mask and 0x3FC000 for the write
  // mask. The two 0x0E00 parts are compare code 7 at bits 41 and 57.
  EXPECT_EQ(kDefaultDepthStencilKey, 0x0E000E00003FFFC7ull);
}

TEST(RenderState, KeysDescribeTheirFields) {
  // Targets 1-7 take the extension words only with bit 62.
  const u32 extension[7] = {0x00A9A934, kDefaultBlendWord, kDefaultBlendWord, kDefaultBlendWord,
                            kDefaultBlendWord, kDefaultBlendWord, kDefaultBlendWord};
  // Target 1 loses its write mask (bits 4-7) and gains blending (bit 33), so its fields stand
  // apart from the other targets.
  const u64 key = (kDefaultBlendKey & ~0xF0ull) | u64{1} << 33 | kBlendAlphaToCoverage;
  BlendDesc plain, differ;
  ASSERT_TRUE(BlendDescFromKey(key, extension, &plain));
  ASSERT_TRUE(BlendDescFromKey(key | kBlendTargetsDiffer, extension, &differ));
  EXPECT_TRUE(plain.AlphaToCoverageEnable);
  EXPECT_EQ(plain.RenderTarget[1].RenderTargetWriteMask, 0);
  EXPECT_TRUE(plain.RenderTarget[1].BlendEnable);
  EXPECT_EQ(plain.RenderTarget[1].SrcBlend, Blend::One);
  // 0x00A9A934: colour op 4 (max), alpha op 3, source colour 9 (inverse
  // destination alpha), source alpha 10 (alpha saturate), destination
  // colour 9, destination alpha 10.
  EXPECT_EQ(differ.RenderTarget[1].SrcBlend, Blend::InvDestAlpha);
  EXPECT_EQ(differ.RenderTarget[1].SrcBlendAlpha, Blend::SrcAlphaSat);
  EXPECT_EQ(differ.RenderTarget[1].DestBlend, Blend::InvDestAlpha);
  EXPECT_EQ(differ.RenderTarget[1].BlendOp, BlendOp::Max);
  EXPECT_EQ(differ.RenderTarget[2], plain.RenderTarget[2]);

  // The face bits are cleared first, since the default compare code 7 would otherwise be ORed into
  // the new one.
  const u64 stencil = (kDefaultDepthStencilKey & ~kStencilFacesMask) | kStencilEnable |
                      StencilFaceBits(1, 3, 5, kCompareNotEqual);
  DepthStencilDesc ds;
  ASSERT_TRUE(DepthStencilDescFromKey(stencil, &ds));
  EXPECT_TRUE(ds.StencilEnable);
  EXPECT_EQ(ds.FrontFace, ds.BackFace);
  EXPECT_EQ(ds.FrontFace.StencilFailOp, StencilOp::Zero);
  EXPECT_EQ(ds.FrontFace.StencilDepthFailOp, StencilOp::IncrSat);
  EXPECT_EQ(ds.FrontFace.StencilPassOp, StencilOp::Invert);
  EXPECT_EQ(ds.FrontFace.StencilFunc, ComparisonFunc::NotEqual);
  // Code 6 in the front face's fail field is refused although this key leaves the stencil test
  // off.
  EXPECT_FALSE(DepthStencilDescFromKey(kDefaultDepthStencilKey | u64{6} << 32, &ds));

  // Most detailed mip 3 with no mip filter: the LOD range is 0..3.
  S_SAMPLER_FIELDS fields;
  fields.addressU = 0;
  fields.addressV = 2;
  fields.addressW = 3;
  fields.mostDetailedMip = 3;
  fields.anisotropy = 7;
  fields.comparison = true;
  fields.compare = kCompareLessEqual;
  fields.lodBias = -0.5f;
  SamplerDesc sampler;
  ASSERT_TRUE(SamplerDescFromKey(MakeSamplerKey(fields), &sampler));
  EXPECT_EQ(sampler.AddressU, TextureAddressMode::Wrap);
  EXPECT_EQ(sampler.AddressV, TextureAddressMode::Mirror);
  EXPECT_EQ(sampler.AddressW, TextureAddressMode::Border);
  // 0x94 is 0x80 for comparison plus 0x10 and 0x04 for linear minification and magnification,
  // which keep their initial values above.
  EXPECT_EQ(static_cast<u32>(sampler.Filter), 0x94u);
  EXPECT_EQ(sampler.MaxAnisotropy, 16u);
  EXPECT_EQ(sampler.ComparisonFunc, ComparisonFunc::LessEqual);
  EXPECT_EQ(sampler.MipLODBias, -0.5f);
  EXPECT_EQ(sampler.MinLOD, 0.0f);
  EXPECT_EQ(sampler.MaxLOD, 3.0f);
  EXPECT_EQ(sampler.BorderColor[3], 0.0f);
  // With a mip filter the upper end becomes FLT_MAX, so level 3 turns into the lower end.
  fields.mipFilter = 2;
  ASSERT_TRUE(SamplerDescFromKey(MakeSamplerKey(fields), &sampler));
  EXPECT_EQ(sampler.MinLOD, 3.0f);
  EXPECT_EQ(sampler.MaxLOD, FLT_MAX);
}

}  // namespace
