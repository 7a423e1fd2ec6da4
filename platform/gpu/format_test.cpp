/*
 * Checks the pixel-format helpers against hand-worked values: colour and depth encodings byte by
 * byte, half-float conversion, row and block sizes, and the answers on what a format can be used
 * for. Where an encoding should succeed, the buffer is first filled with a marker byte, so a byte
 * left alone can be told from one written. Multi-byte results are expected in little-endian order.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gpu/format.h"

namespace {

using namespace plat::gpu;

// Sizes the buffer to exactly one element and fills it with 0xCD, so a byte the encoder skips
// fails the comparison. For B8G8R8X8 this shows that the unused fourth byte is written as 0.
std::vector<u8> Encode(Format f, f32 r, f32 g, f32 b, f32 a) {
  const f32 c[4] = {r, g, b, a};
  std::vector<u8> e(ElementBits(f) / 8, 0xCD);
  EXPECT_TRUE(EncodeColor(f, c, e.data()));
  return e;
}

TEST(GpuFormat, ColourEncodings) {
  struct Case {
    Format format;
    f32 rgba[4];
    std::vector<u8> bytes;
  } cases[] = {
      {Format::R8G8B8A8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, {255, 128, 0, 64}},
      {Format::B8G8R8A8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, {0, 128, 255, 64}},
      {Format::B8G8R8X8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, {0, 128, 255, 0}},
      {Format::R8G8B8A8_UNORM_SRGB, {0.5f, 0.0f, 1.0f, 0.5f}, {188, 0, 255, 128}},
      {Format::R8G8B8A8_SNORM, {-1.0f, 0.5f, 2.0f, 0.0f}, {0x81, 64, 127, 0}},
      {Format::R8G8B8A8_UINT, {300.0f, 7.9f, -3.0f, 1.0f}, {255, 7, 0, 1}},
      {Format::A8_UNORM, {0.0f, 0.0f, 0.0f, 1.0f}, {255}},
      {Format::R16G16B16A16_FLOAT, {1.0f, -2.0f, 0.5f, 0.0f}, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0x00, 0x00}},
      {Format::R16_UNORM, {0.5f, 0, 0, 0}, {0x00, 0x80}},
      {Format::R32_FLOAT, {1.5f, 0, 0, 0}, {0x00, 0x00, 0xC0, 0x3F}},
      {Format::R10G10B10A2_UNORM, {1.0f, 0.0f, 1.0f, 1.0f}, {0xFF, 0x03, 0xF0, 0xFF}},
      {Format::B5G6R5_UNORM, {1.0f, 0.0f, 0.0f, 0.0f}, {0x00, 0xF8}},
      {Format::B5G5R5A1_UNORM, {0.0f, 0.0f, 1.0f, 1.0f}, {0x1F, 0x80}},
      // 1.0 in 11- and 10-bit floats: exponent 15, no mantissa.
      {Format::R11G11B10_FLOAT, {1.0f, 1.0f, 1.0f, 0.0f}, {0xC0, 0x03, 0x1E, 0x78}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Encode(c.format, c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]), c.bytes)
        << "format " << ToNumber(c.format);
  u8 e[16];
  const f32 any[4] = {};
  for (Format f : {Format::R8G8B8A8_TYPELESS, Format::D24_UNORM_S8_UINT, Format::BC1_UNORM, Format::R9G9B9E5_SHAREDEXP})
    EXPECT_FALSE(EncodeColor(f, any, e)) << ToNumber(f);
}

TEST(GpuFormat, DepthEncodingsWriteOnlyTheNamedParts) {
  u8 e[8];
  std::memset(e, 0xAA, sizeof e);
  // The same buffer runs through both D24 calls, so the second must keep what the first wrote:
  // depth takes the low three bytes, stencil the top one.
  ASSERT_TRUE(EncodeDepthStencil(Format::D24_UNORM_S8_UINT, true, 1.0f, false, 0, e));
  EXPECT_EQ(e[0], 0xFF);
  EXPECT_EQ(e[2], 0xFF);
  EXPECT_EQ(e[3], 0xAA);  // stencil untouched
  // Depth is passed as 0.0 with its flag off; e[0] staying 0xFF shows the value is ignored.
  ASSERT_TRUE(EncodeDepthStencil(Format::D24_UNORM_S8_UINT, false, 0.0f, true, 7, e));
  EXPECT_EQ(e[0], 0xFF);
  EXPECT_EQ(e[3], 7);
  // D16 has no stencil part, yet asking for one still succeeds.
  ASSERT_TRUE(EncodeDepthStencil(Format::D16_UNORM, true, 2.0f, true, 1, e));  // clamped to 1
  EXPECT_EQ(e[0], 0xFF);
  EXPECT_EQ(e[1], 0xFF);
  f32 d;
  ASSERT_TRUE(EncodeDepthStencil(Format::D32_FLOAT_S8X24_UINT, true, 0.25f, true, 9, e));
  std::memcpy(&d, e, 4);
  EXPECT_EQ(d, 0.25f);
  EXPECT_EQ(e[4], 9);
  EXPECT_FALSE(EncodeDepthStencil(Format::R32_FLOAT, true, 0.0f, false, 0, e));
}

TEST(GpuFormat, HalfFloats) {
  // Each value is exactly representable as a half, so plain equality holds: 65504 is the largest
  // finite half, 2^-14 the smallest normal and 2^-24 the smallest subnormal.
  for (f32 v : {0.0f, 1.0f, -2.5f, 65504.0f, 6.103515625e-05f, 5.9604645e-08f, 0.333251953125f})
    EXPECT_EQ(HalfToFloat(FloatToHalf(v)), v) << v;
  EXPECT_EQ(FloatToHalf(1e6f), 0x7C00);  // overflow gives infinity
  // Less than half the smallest subnormal (about 3e-8), so it rounds to zero.
  EXPECT_EQ(FloatToHalf(1e-9f), 0);
  EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(NAN))));
  // Halves just above 1 are 1/1024 apart, so this input lies midway between 0x3C00 and 0x3C01.
  EXPECT_EQ(FloatToHalf(1.0f + 1.0f / 2048), 0x3C00);  // ties round to even
}

TEST(GpuFormat, BlockArithmetic) {
  EXPECT_EQ(RowBytes(Format::BC1_UNORM, 16), 32u);
  EXPECT_EQ(RowBytes(Format::BC1_UNORM, 2), 8u);  // a level below 4 pixels still takes a block
  // Five pixels need two blocks of 16 bytes.
  EXPECT_EQ(RowBytes(Format::BC3_UNORM, 5), 32u);
  EXPECT_EQ(RowCount(Format::BC7_UNORM, 1), 1u);
  EXPECT_EQ(RowCount(Format::BC7_UNORM, 9), 3u);
  EXPECT_EQ(RowBytes(Format::R8G8B8A8_UNORM, 3), 12u);
  EXPECT_EQ(RowCount(Format::R8G8B8A8_UNORM, 3), 3u);
  EXPECT_EQ(MipExtent(1000, 3), 125u);
  // 5 >> 4 is 0, which is raised to 1.
  EXPECT_EQ(MipExtent(5, 4), 1u);
}

TEST(GpuFormat, FamiliesAndUses) {
  EXPECT_TRUE(SameFamily(Format::R8G8B8A8_TYPELESS, Format::R8G8B8A8_UNORM_SRGB));
  EXPECT_TRUE(SameFamily(Format::R24G8_TYPELESS, Format::R24_UNORM_X8_TYPELESS));
  EXPECT_FALSE(SameFamily(Format::R8G8B8A8_UNORM, Format::R8G8B8A8_UNORM_SRGB));  // typed resources do not cast
  EXPECT_FALSE(SameFamily(Format::R8G8B8A8_TYPELESS, Format::B8G8R8A8_UNORM));
  EXPECT_TRUE(IsBlockCompressed(Format::BC5_TYPELESS));
  EXPECT_FALSE(IsBlockCompressed(Format::B5G6R5_UNORM));
  // A typeless format answers for its group, here through D32_FLOAT.
  EXPECT_TRUE(CanDepthStencil(Format::R32_TYPELESS));
  EXPECT_FALSE(CanRenderTarget(Format::D32_FLOAT));
  EXPECT_FALSE(CanRenderTarget(Format::BC1_UNORM));
  EXPECT_TRUE(CanIndexBuffer(Format::R16_UINT));
  EXPECT_FALSE(CanIndexBuffer(Format::R16_UNORM));
  EXPECT_TRUE(CanDisplay(Format::B8G8R8A8_UNORM_SRGB));
  // Having an enumerator is not enough to be known to the device.
  EXPECT_FALSE(IsKnownFormat(Format::R1_UNORM));
  EXPECT_FALSE(IsKnownFormat(static_cast<Format>(200)));
}

}  // namespace

namespace {

// Vertex colours packed as D3DCOLOR words read as B8G8R8A8_UNORM.
TEST(GpuFormat, VertexBufferFormats) {
  for (Format f : {Format::R32G32B32A32_FLOAT, Format::R8G8B8A8_UNORM, Format::B8G8R8A8_UNORM, Format::R16G16_SINT,
                   Format::R10G10B10A2_UNORM})
    EXPECT_TRUE(CanVertexBuffer(f)) << ToNumber(f);
  // The sRGB variants are refused although their UNORM counterparts pass above.
  for (Format f : {Format::B8G8R8A8_UNORM_SRGB, Format::R8G8B8A8_UNORM_SRGB, Format::BC1_UNORM, Format::D32_FLOAT})
    EXPECT_FALSE(CanVertexBuffer(f)) << ToNumber(f);
}

}  // namespace
