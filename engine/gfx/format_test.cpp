/*
 * Pins the code tables to literal expected values, so that a shifted or reordered row fails a
 * test. Samples are taken from the ends of ranges, the gaps between codes and the first code past
 * each table, and null output pointers are passed where only the result matters.
 */
#include "engine/gfx/format.h"

#include <gtest/gtest.h>

namespace {

using plat::gpu::Format;

// Codes 9, 19 and 96 are not the first in their lists, which checks that a row is stored for the
// later codes as well. Code 108 checks that uav repeats the view even where the target differs.
TEST(FormatCodes, RowsAsTheTableHasThem) {
  orgl::S_FORMAT_SET f;
  ASSERT_TRUE(orgl::LookupFormatCode(9, &f));
  EXPECT_EQ(f.bits, 32u);
  EXPECT_EQ(f.texture, Format::R8G8B8A8_TYPELESS);
  EXPECT_EQ(f.srgbView, Format::R8G8B8A8_UNORM_SRGB);
  ASSERT_TRUE(orgl::LookupFormatCode(19, &f));
  EXPECT_EQ(f.view, Format::R24_UNORM_X8_TYPELESS);
  EXPECT_EQ(f.target, Format::D24_UNORM_S8_UINT);
  EXPECT_EQ(f.srgbView, Format::UNKNOWN);
  ASSERT_TRUE(orgl::LookupFormatCode(96, &f));
  EXPECT_EQ(f.bits, 4u);
  EXPECT_EQ(f.texture, Format::BC1_TYPELESS);
  ASSERT_TRUE(orgl::LookupFormatCode(108, &f));
  EXPECT_EQ(f.target, Format::D32_FLOAT_S8X24_UINT);
  EXPECT_EQ(f.uav, f.view);
}

TEST(FormatCodes, TenBitCodesViewAndTargetInTheTypedFormat) {
  for (u32 code : {64u, 66u}) {
    orgl::S_FORMAT_SET f;
    ASSERT_TRUE(orgl::LookupFormatCode(code, &f));
    EXPECT_EQ(f.texture, Format::R10G10B10A2_TYPELESS);
    EXPECT_EQ(f.view, Format::R10G10B10A2_UNORM);
    EXPECT_EQ(f.target, Format::R10G10B10A2_UNORM);
  }
}

TEST(FormatCodes, GapsAndCodesBeyondTheTableAreUnusable) {
  // 112 is the last row inside the table and has no formats; 113 is the first code outside it and
  // equals kNoFormatCode.
  for (u32 code : {14u, 27u, 30u, 43u, 63u, 71u, 88u, 109u, 112u, 113u, 255u})
    EXPECT_FALSE(orgl::LookupFormatCode(code, nullptr)) << code;
  orgl::S_FORMAT_SET f;
  ASSERT_TRUE(orgl::LookupFormatCode(36, &f));
  EXPECT_EQ(f.bits, 0u);  // usable for targets, not for texture files
}

TEST(FormatCodes, KindsOfCodes) {
  for (u32 code : {5u, 19u, 20u, 21u, 78u, 79u, 108u}) EXPECT_TRUE(orgl::IsDepthCode(code)) << code;
  // 22 and 23 share texture and view formats with the depth codes 20 and 21, yet are colour codes.
  for (u32 code : {0u, 22u, 23u, 2u}) EXPECT_FALSE(orgl::IsDepthCode(code)) << code;
  for (u32 code : {6u, 8u, 16u, 18u, 89u, 102u}) EXPECT_TRUE(orgl::IsBlockCompressedCode(code)) << code;
  // 88 and 103 lie directly outside the range 89-102.
  for (u32 code : {9u, 15u, 88u, 103u}) EXPECT_FALSE(orgl::IsBlockCompressedCode(code)) << code;
  EXPECT_EQ(orgl::StencilViewFormat(5), Format::X24_TYPELESS_G8_UINT);
  EXPECT_EQ(orgl::StencilViewFormat(108), Format::X32_TYPELESS_G8X24_UINT);
  EXPECT_EQ(orgl::StencilViewFormat(78), Format::UNKNOWN);
}

TEST(BufferElements, ListedCodesAndTheOnesOtherPartsPass) {
  // An entry inserted or lost in the middle of the array would shift the later codes, which the
  // cases from 23 up would show.
  struct Case {
    u32 code;
    Format format;
    u32 bytes;
  } cases[] = {{0, Format::R32G32B32A32_FLOAT, 16}, {5, Format::R32G32B32_SINT, 12}, {13, Format::R32G32_SINT, 8},
               {23, Format::R32_FLOAT, 4},          {24, Format::R32_UINT, 4},       {25, Format::R32_SINT, 4},
               {32, Format::R16_UINT, 2},           {36, Format::R8_UINT, 1}};
  for (const Case& c : cases) {
    orgl::S_BUFFER_ELEMENT e;
    ASSERT_TRUE(orgl::LookupBufferElement(c.code, &e)) << c.code;
    EXPECT_EQ(e.format, c.format) << c.code;
    EXPECT_EQ(e.bytes, c.bytes) << c.code;
  }
  // The array ends at code 38.
  EXPECT_FALSE(orgl::LookupBufferElement(39, nullptr));
}

TEST(VertexSemantics, LookupByColumn) {
  EXPECT_EQ(orgl::FindVertexSemantic("SV_Position", true), 0u);
  // A system-value name must not match in the plain column.
  EXPECT_EQ(orgl::FindVertexSemantic("SV_Position", false), 14u);
  EXPECT_EQ(orgl::FindVertexSemantic("POSITION", false), 0u);
  EXPECT_EQ(orgl::FindVertexSemantic("SV_Depth", true), 12u);
  EXPECT_EQ(orgl::FindVertexSemantic("TEXCOORD", true), 5u);
  EXPECT_EQ(orgl::FindVertexSemantic("NOT_A_NAME", false), 14u);
  EXPECT_EQ(orgl::FindVertexSemantic("NOT_A_NAME", true), 14u);
  EXPECT_STREQ(orgl::VertexSemanticName(10), "COLOR");
  EXPECT_EQ(orgl::VertexSemanticName(14), nullptr);
}

TEST(VertexElementTypes, FormatsAndGaps) {
  EXPECT_EQ(orgl::VertexElementFormat(2), Format::R32G32B32_FLOAT);
  EXPECT_EQ(orgl::VertexElementFormat(13), Format::R8G8B8A8_UNORM);
  EXPECT_EQ(orgl::VertexElementFormat(22), Format::B5G5R5A1_UNORM);
  // 15, 17 and 20 are gaps inside the table, 23 is the first type past it and 255 the largest a u8
  // can hold.
  for (u8 t : {15, 17, 20, 23, 255}) EXPECT_EQ(orgl::VertexElementFormat(t), Format::UNKNOWN) << int{t};
}

}  // namespace
