/*
 * Tests the loader on files that the fixture writer builds in memory, some of them then patched
 * byte by byte. Load runs a file through the device and keeps the context and the final stream
 * position; the tests compare slots, views and texture contents with what the writer put in. The
 * position matters because a miscounted image would shift everything after it. Only the
 * level-dropping table calls its function directly, without a file.
 */
#include "engine/gfx/texture_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "tools/fixtures/texture_file.h"

namespace {

using talv::fixtures::GtFile;
using talv::fixtures::GtImage;
using talv::fixtures::GtPlain;
using talv::fixtures::GtTexture;
using talv::fixtures::WriteTextureFile;
using namespace orgl;

// The default version is the lowest one whose texture extensions are read.
GtFile OneTexture(const GtTexture& t, const char* version = "0600") {
  GtFile f;
  f.version = version;
  f.textures = {t};
  return f;
}

// Holds one context at a time. Each Load drops the one before, so slots and resources fetched
// earlier must not be used after it.
class TextureFileTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override { talv::testing::Drop(context); }

  CDX11TexContext* Load(const std::vector<u8>& bytes, u32 drop = 0, u32 cap = ~0u) {
    talv::testing::Drop(context);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    context = device->LoadTextureFile(&stream, drop, cap);
    // Recorded for refused files too.
    consumed = stream.GetPosition();
    return context;
  }
  CDX11TexContext* Load(const GtFile& file, u32 drop = 0, u32 cap = ~0u) {
    return Load(WriteTextureFile(file), drop, cap);
  }
  // Null after a refused load, so tests assert on Load before they use a slot.
  S_TEXTURE_BINDING* Slot(i32 i) { return context ? context->GetSlot(i) : nullptr; }

  CDX11TexContext* context = nullptr;
  u64 consumed = 0;
};

// The same fixture on a device that does not ask for both views of each texture.
class TextureFileOneViewTest : public TextureFileTest {
 protected:
  S_GRAPHICS_DEVICE_DESC Desc() override {
    S_GRAPHICS_DEVICE_DESC d;
    d.textureViewFlags = 0;
    return d;
  }
};

// "4600" and "0700" are plain numbers outside the accepted list, while "06A0" fails on its letter.
TEST_F(TextureFileTest, AcceptedVersionsOnly) {
  struct Case {
    const char* version;
    bool loads;
  } cases[] = {{"0100", false}, {"0200", true}, {"0300", true}, {"0400", true},  {"0500", true},  {"0600", true},
               {"1600", true},  {"2600", true}, {"3600", true}, {"4600", false}, {"0700", false}, {"06A0", false}};
  for (const Case& c : cases) {
    std::vector<u8> bytes = WriteTextureFile(OneTexture(GtPlain(2, 2, 1), c.version));
    // Forces the exact four characters into the file, whatever the writer made of the version.
    if (std::strlen(c.version) == 4) std::memcpy(bytes.data() + 4, c.version, 4);
    EXPECT_EQ(Load(bytes) != nullptr, c.loads) << c.version;
    if (c.loads) {
      // Reaching the end shows that the 20-byte and the 28-byte header were each taken at their
      // right length.
      EXPECT_EQ(consumed, bytes.size()) << c.version;
    }
  }
  std::vector<u8> bytes = WriteTextureFile(OneTexture(GtPlain(2, 2, 1)));
  bytes[3] = 'X';
  EXPECT_EQ(Load(bytes), nullptr);
}

TEST_F(TextureFileTest, ExtensionsFromVersion0600On) {
  GtTexture t = GtPlain(2, 2, 1);
  t.extension = true;
  t.srgb = true;
  t.lodBias = -1.5f;
  ASSERT_NE(Load(OneTexture(t, "1600")), nullptr);
  EXPECT_TRUE(Slot(0)->SrgbSelected());
  EXPECT_EQ(Slot(0)->SelectedView(), Slot(0)->srgbView.get());
  f32 bias;
  // The upper half of the key carries the bias as the raw bits of a float.
  const u32 high = static_cast<u32>(Slot(0)->samplerKey >> 32);
  std::memcpy(&bias, &high, 4);
  EXPECT_EQ(bias, -1.5f);
  // Before "0600" word 1's flag is not read: the extension's bytes are pixels.
  std::vector<u8> old = WriteTextureFile(OneTexture(t, "0500"));
  ASSERT_NE(Load(old), nullptr);
  EXPECT_FALSE(Slot(0)->SrgbSelected());
  // The 12 extension bytes were taken as the first pixels, so the last 12 bytes of the file stay
  // unread.
  EXPECT_EQ(consumed, old.size() - 12);
}

TEST_F(TextureFileTest, OldHeaderWithoutExtraDataAndPaddedHeaders) {
  GtFile f = OneTexture(GtPlain(2, 2, 1), "0400");
  ASSERT_NE(Load(f), nullptr);
  EXPECT_EQ(Slot(0)->width, 4);
  f = OneTexture(GtPlain(2, 2, 1), "0600");
  // Makes the stated header size 28 + 36 = 64. The pixels match only if the padding is skipped in
  // full.
  f.headerPadding = 36;
  ASSERT_NE(Load(f), nullptr);
  EXPECT_EQ(talv::testing::GfxTest::Bytes(Slot(0)->resource.get(), 0), GtImage(f.textures[0], 0, 0, 0));
}

TEST_F(TextureFileTest, NoTexturesGiveAnEmptyContext) {
  ASSERT_NE(Load(GtFile{}), nullptr);
  EXPECT_EQ(context->GetCount(), 0);
}

// Patches one header word at a time in a good file, at byte 12 for the header size, 16 for the
// texture count, 20 for the platform and 24 for the extra size.
TEST_F(TextureFileTest, HeaderFieldsThatAreRefused) {
  std::vector<u8> good = WriteTextureFile(OneTexture(GtPlain(2, 2, 1)));
  // Returns a patched copy with the value in little-endian order; the good file stays as it was.
  auto with = [&](size_t at, u32 value) {
    std::vector<u8> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(value >> (8 * i));
    return b;
  };
  EXPECT_EQ(Load(with(20, 5)), nullptr);   // platform word
  EXPECT_NE(Load(with(20, 10)), nullptr);  // platform word 10 is fine
  EXPECT_EQ(Load(with(12, 27)), nullptr);  // header size below the fixed header
  EXPECT_EQ(Load(with(12, 0)), nullptr);
  // A count the stream cannot hold is refused before anything is made for it.
  EXPECT_EQ(Load(with(16, 0xFFFFFFFF)), nullptr);
  EXPECT_EQ(Load(with(24, 0xFFFFFFF0)), nullptr);  // extra data beyond the stream
  // Every shorter prefix must fail, which cuts the file once inside each of its parts.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(Load(std::vector<u8>(good.begin(), good.begin() + n)), nullptr) << n;
}

TEST_F(TextureFileTest, TextureHeadersThatAreRefused) {
  struct Case {
    const char* what;
    GtTexture t;
  };
  GtTexture kind5 = GtPlain(2, 2, 1);
  kind5.kind = 5;
  GtTexture kind15 = GtPlain(2, 2, 1);
  kind15.kind = 15;
  GtTexture noMips = GtPlain(2, 2, 0);
  // 4x2 has three levels (4x2, 2x1, 1x1), so four is one too many.
  GtTexture tooManyMips = GtPlain(2, 1, 4);
  GtTexture noTextureFormat = GtPlain(2, 2, 1, 14);
  GtTexture zeroBits = GtPlain(2, 2, 1, 36);
  GtTexture beyondTable = GtPlain(2, 2, 1, 200);
  // Log2 15 is one above the limit of 14. A height of one pixel keeps the file small.
  GtTexture tooWide = GtPlain(15, 0, 1, 15, 8);
  GtTexture tooDeepVolume = GtPlain(0, 0, 1, 15, 8);
  tooDeepVolume.kind = 2;
  // 12 would pass the 2-D limit of 14, so this fails only through the volume limit of 11.
  tooDeepVolume.log2Depth = 12;
  GtTexture emptyArray = GtPlain(2, 2, 1);
  emptyArray.kind = 3;
  GtTexture emptyCubeArray = GtPlain(2, 2, 1);
  emptyCubeArray.kind = 4;
  // Has an extension but leaves the count at 0, unlike the plain array above, which has no
  // extension at all.
  emptyCubeArray.extension = true;
  const Case cases[] = {{"kind 5", kind5},
                        {"kind 15", kind15},
                        {"mip count 0", noMips},
                        {"more mips than the size has", tooManyMips},
                        {"code without a texture format", noTextureFormat},
                        {"code of 0 bits", zeroBits},
                        {"code beyond the table", beyondTable},
                        {"wider than the device takes", tooWide},
                        {"deeper than the device takes", tooDeepVolume},
                        {"array without an extension", emptyArray},
                        {"cube array of no cubes", emptyCubeArray}};
  for (const Case& c : cases) {
    GtFile f;
    // A valid texture comes first, so the refusal must also release a slot that is already loaded.
    f.textures = {GtPlain(1, 1, 1), c.t};
    EXPECT_EQ(Load(f), nullptr) << c.what;
  }
}

TEST_F(TextureFileTest, DroppingLevels) {
  struct Case {
    u32 mips, log2w, log2h, drop, cap;
    u32 dropped, mipsAfter, log2wAfter, log2hAfter;
  } cases[] = {
      {1, 3, 3, 2, 15, 0, 1, 3, 3},   // one level stays
      {11, 10, 9, 0, 8, 2, 9, 8, 7},  // 1024 x 512 capped at 256
      {11, 10, 9, 1, 8, 2, 9, 8, 7},  // one asked, the cap takes one more
      {4, 3, 0, 2, 15, 2, 2, 1, 0},   // heights stop at 1
      {3, 6, 6, 0, 2, 2, 1, 4, 4},    // the cap never drops the last level
  };
  for (const Case& c : cases) {
    GtTexture t = GtPlain(c.log2w, c.log2h, c.mips);
    S_TEXTURE_HEADER h;
    // Only word 0 is needed: DropMipLevels reads and writes nothing else.
    h.word0 = talv::fixtures::GtWord0(t);
    EXPECT_EQ(DropMipLevels(&h, c.drop, c.cap), c.dropped);
    EXPECT_EQ(h.MipCount(), c.mipsAfter);
    EXPECT_EQ(h.Log2Width(), c.log2wAfter);
    EXPECT_EQ(h.Log2Height(), c.log2hAfter);
    // The format bits lie between the mip count and the sizes, and the rewrite must leave them
    // alone.
    EXPECT_EQ(h.Format(), 0u);
  }
}

// The cap of 8 means 256 pixels, so 1024 x 512 loses two levels and 9 of 11 remain.
TEST_F(TextureFileTest, SizeCapSkipsTheLargestLevels) {
  GtTexture t = GtPlain(10, 9, 11, 15, 8);  // 1024 x 512, one byte a pixel
  const std::vector<u8> bytes = WriteTextureFile(OneTexture(t));
  ASSERT_NE(Load(bytes, 0, 8), nullptr);
  const S_TEXTURE_BINDING* s = Slot(0);
  EXPECT_EQ(s->width, 256);
  EXPECT_EQ(s->height, 128);
  EXPECT_EQ(s->MipCount(), 9u);
  EXPECT_EQ(s->droppedLevels, 2);
  EXPECT_EQ(s->resource->GetMipLevels(), 9u);
  // Level 2 of the file has become level 0 of the texture, and below, level 10 has become level 8.
  EXPECT_EQ(talv::testing::GfxTest::Bytes(s->resource.get(), 0), GtImage(t, 0, 2, 0));
  EXPECT_EQ(talv::testing::GfxTest::Bytes(s->resource.get(), 8), GtImage(t, 0, 10, 0));
  // Skipped levels count as consumed.
  EXPECT_EQ(consumed, bytes.size());
}

// Three kinds in one file, so a wrong image count in one would also spoil the next.
TEST_F(TextureFileTest, SubresourcesOfArraysCubesAndVolumes) {
  GtTexture array = GtPlain(2, 2, 2);
  array.kind = 3;
  array.extension = true;
  array.arrayCount = 2;
  GtTexture cube = GtPlain(2, 7, 2);  // the height field of a cube is ignored
  cube.kind = 1;
  GtTexture volume = GtPlain(2, 1, 2);
  volume.kind = 2;
  volume.log2Depth = 2;
  GtFile f;
  f.textures = {array, cube, volume};
  ASSERT_NE(Load(f), nullptr);

  const plat::gpu::Resource* r = Slot(0)->resource.get();
  EXPECT_EQ(r->GetArraySize(), 2u);
  EXPECT_EQ(Slot(0)->Kind(), kTextureKindArray);
  EXPECT_EQ(Slot(0)->depth, 2);
  for (u32 s = 0; s < 2; ++s)
    for (u32 l = 0; l < 2; ++l)
      EXPECT_EQ(talv::testing::GfxTest::Bytes(r, plat::gpu::CalcSubresource(l, s, 2)), GtImage(array, 0, l, s))
          << s << " " << l;

  r = Slot(1)->resource.get();
  EXPECT_EQ(r->GetArraySize(), 6u);
  // Four, from the width's log2 of 2, not the 128 that the height field would give.
  EXPECT_EQ(r->Height(), 4u);
  plat::gpu::ShaderResourceViewDesc vd;
  Slot(1)->view->GetDesc(&vd);
  EXPECT_EQ(vd.ViewDimension, plat::gpu::SrvDimension::TextureCube);
  for (u32 face = 0; face < 6; ++face)
    for (u32 l = 0; l < 2; ++l)
      EXPECT_EQ(talv::testing::GfxTest::Bytes(r, plat::gpu::CalcSubresource(l, face, 2)), GtImage(cube, 1, l, face));

  r = Slot(2)->resource.get();
  EXPECT_EQ(r->Depth(), 4u);
  EXPECT_EQ(Slot(2)->depth, 4);
  // A volume has one subresource per level, so the expected bytes are that level's depth images
  // joined: 4 for level 0 and 2 for level 1.
  for (u32 l = 0; l < 2; ++l) {
    std::vector<u8> level;
    for (u32 z = 0; z < (l == 0 ? 4u : 2u); ++z) {
      std::vector<u8> image = GtImage(volume, 2, l, z);
      level.insert(level.end(), image.begin(), image.end());
    }
    EXPECT_EQ(talv::testing::GfxTest::Bytes(r, l), level) << l;
  }
}

TEST_F(TextureFileTest, CubeArraysHoldSixFacesAnElement) {
  GtTexture t = GtPlain(1, 1, 1);
  t.kind = 4;
  t.extension = true;
  t.arrayCount = 2;
  ASSERT_NE(Load(OneTexture(t)), nullptr);
  // The resource counts faces, 2 x 6 = 12, while the view below counts cubes.
  EXPECT_EQ(Slot(0)->resource->GetArraySize(), 12u);
  plat::gpu::ShaderResourceViewDesc vd;
  Slot(0)->view->GetDesc(&vd);
  EXPECT_EQ(vd.ViewDimension, plat::gpu::SrvDimension::TextureCubeArray);
  EXPECT_EQ(vd.ArraySize, 2u);
  // Slice 11 is the last face of the second cube; with one level its subresource number is the
  // same.
  EXPECT_EQ(talv::testing::GfxTest::Bytes(Slot(0)->resource.get(), 11), GtImage(t, 0, 0, 11));
}

TEST_F(TextureFileTest, SamplerKeyFromWordOneAndTheExtension) {
  GtTexture t = GtPlain(3, 3, 2);
  t.kind = 3;
  t.extension = true;
  t.arrayCount = 1;
  t.lodBias = 0.25f;
  t.mostDetailedMip = 1;
  // U mirror, V border, W wrap, magnification point, minification linear,
  // a 4-bit mip filter field of 0xE (its low bits: linear), anisotropy 5.
  t.sampler = 2 | 3 << 4 | 0 << 8 | 0 << 12 | 1 << 16 | 0xE << 20 | 5 << 24;
  // Same sampler word, but one level and kind 0, so the two keys may differ only in the mip filter
  // and W.
  GtTexture single = t;
  single.mips = 1;
  single.kind = 0;
  GtFile f;
  f.textures = {t, single};
  ASSERT_NE(Load(f), nullptr);
  S_SAMPLER_FIELDS k;
  k.addressU = 2;
  k.addressV = 3;
  k.addressW = 0;
  k.magFilter = 0;
  k.minFilter = 1;
  // 0xE is 1110 in binary, and its low two bits are 10, which is 2.
  k.mipFilter = 2;
  k.anisotropy = 5;
  k.mostDetailedMip = 1;
  k.lodBias = 0.25f;
  EXPECT_EQ(Slot(0)->samplerKey, MakeSamplerKey(k));
  // Fewer than two levels: no mip filter; not a volume or array: W clamps.
  k.mipFilter = 0;
  k.addressW = 1;
  EXPECT_EQ(Slot(1)->samplerKey, MakeSamplerKey(k));
  // The loader sets neither of these fields, so the bits show the defaults that go into the key.
  EXPECT_EQ(Slot(0)->samplerKey & 0x00780000, 0x00300000u);  // comparison off, compare code 3
}

TEST_F(TextureFileTest, FlagsWord) {
  GtTexture t = GtPlain(3, 2, 3, 9);
  t.extension = true;
  t.srgb = true;
  ASSERT_NE(Load(OneTexture(t), 1), nullptr);
  // The flags hold the kept level count: 3 stored, 1 dropped, 2 left. The size goes from 8x4 to
  // 4x2 with it.
  EXPECT_EQ(Slot(0)->flags, S_TEXTURE_BINDING::MakeFlags(9, 0, 2, true));
  EXPECT_EQ(Slot(0)->width, 4);
  EXPECT_EQ(Slot(0)->height, 2);
}

// A missing sRGB view is tolerated while the texture does not select it, and refuses the file once
// it does.
TEST_F(TextureFileTest, BothViewsWithTheDeviceSwitch) {
  GtFile f;
  f.textures = {GtPlain(2, 2, 1, 0), GtPlain(2, 2, 1, 2)};  // 2 has no sRGB form
  ASSERT_NE(Load(f), nullptr);
  EXPECT_TRUE(Slot(0)->view && Slot(0)->srgbView);
  EXPECT_EQ(Slot(0)->SelectedView(), Slot(0)->view.get());
  EXPECT_TRUE(Slot(1)->view);
  EXPECT_FALSE(Slot(1)->srgbView);  // asked for only by the switch: not a failure
  f.textures[1].extension = true;
  f.textures[1].srgb = true;
  EXPECT_EQ(Load(f), nullptr);
}

// Each texture gets just the view its own sRGB bit selects, and the other is made on demand.
TEST_F(TextureFileOneViewTest, OnlyTheSelectedViewWithoutTheSwitch) {
  GtTexture srgb = GtPlain(2, 2, 1);
  srgb.extension = true;
  srgb.srgb = true;
  GtFile f;
  f.textures = {GtPlain(2, 2, 1), srgb};
  ASSERT_NE(Load(f), nullptr);
  EXPECT_TRUE(Slot(0)->view);
  EXPECT_FALSE(Slot(0)->srgbView);
  EXPECT_FALSE(Slot(1)->view);
  EXPECT_TRUE(Slot(1)->srgbView);
  // Switching builds the other view from the current one.
  ASSERT_TRUE(context->SetTexture(0, true));
  EXPECT_TRUE(Slot(0)->SrgbSelected());
  plat::gpu::ShaderResourceViewDesc vd;
  Slot(0)->srgbView->GetDesc(&vd);
  EXPECT_EQ(vd.Format, plat::gpu::Format::R8G8B8A8_UNORM_SRGB);
}

TEST_F(TextureFileTest, BlockCompressedLevelsBelowABlock) {
  GtTexture t = GtPlain(2, 2, 3, 6, 4);  // BC1 4x4, 2x2, 1x1: 8, 2 and 0 bytes stored
  const std::vector<u8> bytes = WriteTextureFile(OneTexture(t));
  ASSERT_NE(Load(bytes), nullptr);
  // The 1x1 level stores nothing, so the file ends after 8 + 2 bytes of pixels.
  EXPECT_EQ(consumed, bytes.size());
  const plat::gpu::Resource* r = Slot(0)->resource.get();
  EXPECT_EQ(talv::testing::GfxTest::Bytes(r, 0), GtImage(t, 0, 0, 0));
  std::vector<u8> level1 = GtImage(t, 0, 1, 0);
  ASSERT_EQ(level1.size(), 2u);
  // The device level is one whole 8-byte block: the 2 stored bytes, then zeros.
  level1.resize(8, 0);
  EXPECT_EQ(talv::testing::GfxTest::Bytes(r, 1), level1);
  EXPECT_EQ(talv::testing::GfxTest::Bytes(r, 2), std::vector<u8>(8, 0));
}

// Two blocks, none and one, in three textures that share a single section.
TEST_F(TextureFileTest, TaggedBlocksBelongToTheirTexture) {
  GtTexture a = GtPlain(1, 1, 1);
  a.blocks = {{7, {0x11111111}}, {9, {0x22222222, 0x33333333}}};
  GtTexture b = GtPlain(1, 1, 1);
  b.blocks = {{12, {}}};
  GtFile f;
  f.textures = {a, GtPlain(1, 1, 1), b};
  ASSERT_NE(Load(f), nullptr);
  const void* data = nullptr;
  u32 size = 0;
  ASSERT_TRUE(FindTaggedBlock(Slot(0), 9, &data, &size));
  // The size is in bytes: two words of 4.
  EXPECT_EQ(size, 8u);
  u32 words[2];
  std::memcpy(words, data, 8);
  EXPECT_EQ(words[1], 0x33333333u);
  EXPECT_NE(FindTaggedBlockData(Slot(0), 7), nullptr);
  // Block 12 directly follows block 9 in the section, so only the end mark set at load time stops
  // the search.
  EXPECT_FALSE(FindTaggedBlock(Slot(0), 12, &data, &size));  // the next texture's
  EXPECT_EQ(FindTaggedBlockData(Slot(1), 7), nullptr);       // no blocks
  ASSERT_TRUE(FindTaggedBlock(Slot(2), 12, &data, &size));
  // A block without words is still found, with size 0.
  EXPECT_EQ(size, 0u);
}

TEST_F(TextureFileTest, TaggedBlocksMustLieInsideTheSection) {
  GtTexture t = GtPlain(1, 1, 1);
  t.blocks = {{1, {5, 6}}};
  std::vector<u8> bytes = WriteTextureFile(OneTexture(t));
  // The block claims more words than the section holds.
  const size_t block = 28 + 4;
  // Byte 2 is the word count. The section holds 4 + 2 x 4 = 12 bytes, and a count of 3 needs 16.
  bytes[block + 2] = 3;
  EXPECT_EQ(Load(bytes), nullptr);
  // More blocks than the section holds.
  t.blocks = {{1, {5}}};
  GtTexture two = t;
  two.blocks.push_back({2, {}});
  bytes = WriteTextureFile(OneTexture(two));
  // The block count is the top four bits of word 0, so this adds one to it.
  const u32 word0 = talv::fixtures::GtWord0(two) + (1u << 28);  // claims three
  // File header, one offset entry and the section: 8 bytes for the first block and 4 for the empty
  // one. The two real blocks use up all 12 bytes, leaving no room for a third.
  const size_t header = 28 + 4 + 12;
  for (int i = 0; i < 4; ++i) bytes[header + i] = static_cast<u8>(word0 >> (8 * i));
  EXPECT_EQ(Load(bytes), nullptr);
}

// 16x16 has exactly five levels, down to 1x1, and all of them must survive.
TEST_F(TextureFileTest, CreateTextureFromStreamKeepsEveryLevel) {
  GtTexture t = GtPlain(4, 4, 5);
  const std::vector<u8> bytes = WriteTextureFile(OneTexture(t));
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  context = device->CreateTextureFromStream(&stream);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(Slot(0)->MipCount(), 5u);
  EXPECT_EQ(Slot(0)->droppedLevels, 0);
  EXPECT_EQ(stream.GetPosition(), bytes.size());
}

// The number picks which creation fails, counted from the load: 1 is the texture itself.
TEST_F(TextureFileTest, FailedTextureCreationFailsTheFile) {
  const std::vector<u8> bytes = WriteTextureFile(OneTexture(GtPlain(2, 2, 1)));
  plat::test::FailGpuCreation(1);
  EXPECT_EQ(Load(bytes), nullptr);
  plat::test::FailGpuCreation(2);  // the plain view
  EXPECT_EQ(Load(bytes), nullptr);
  plat::test::FailGpuCreation(3);  // the sRGB view asked for by the switch only
  // The texture is not marked sRGB, so losing that view must not fail the load.
  EXPECT_NE(Load(bytes), nullptr);
  EXPECT_FALSE(Slot(0)->srgbView);
}

}  // namespace
