/*
 * Runs generated model and texture files through the combiner with atlases switched on and checks
 * where each texture lands. A test creates a combiner, has both output files written and the
 * combiner released, and then looks at the results from up to three sides: the texture coordinates
 * in the written model, the raw level bytes in the written texture file, and the textures the
 * device loads from it. The helpers that read results depend on the files stored by the write
 * step, so that step comes first. Malformed or truncated texture files must give no combiner at
 * all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_combiner.h"
#include "engine/scene/model_combiner_test_support.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/texture_file.h"

namespace {

using orgl::CByteArrayInputStream;
using orgl::CByteArrayOutputStream;
using orgl::CModelCombiner;
using orgl::LoadModelU32;
using orgl::scenegraphutil::CMcModelFile;
using talv::fixtures::GtFile;
using talv::fixtures::GtImage;
using talv::fixtures::GtPlain;
using talv::fixtures::GtTexture;
using talv::fixtures::McBytes;
using talv::fixtures::McMeshModel;
using talv::fixtures::McMeshSpec;
using talv::fixtures::McSet32;
using talv::fixtures::WriteModelFile;
using talv::fixtures::WriteTextureFile;

constexpr u32 kBc1 = 6, kBc2 = 7;  // 4 x 4 blocks of 8 and 16 bytes

// Part A: texture 0 (16 x 16, two levels) and texture 1 (8 x 8) in slots 0
// and 1; part B: texture 0 (8 x 8, two levels) in slot 0.
GtFile PartATextures(u32 format = kBc1, const char* version = "0600") {
  GtFile f;
  f.version = version;
  // `format` changes texture 0 alone. Texture 1 stays at 16-byte blocks, so by default the two
  // slots differ in block size and their atlases must be sized separately.
  f.textures = {GtPlain(4, 4, 2, format, format == kBc1 ? 4 : 8), GtPlain(3, 3, 1, kBc2, 8)};
  return f;
}
GtFile PartBTextures(u32 format = kBc1) {
  GtFile f;
  f.textures = {GtPlain(3, 3, 2, format, format == kBc1 ? 4 : 8)};
  return f;
}

McBytes Model(u32 textureEntries) {
  // The entry count decides how many slots the part uses, so the texture file paired with the
  // model must hold at least that many textures.
  McMeshSpec spec;
  spec.textureEntries = textureEntries;
  return WriteModelFile(McMeshModel(spec));
}

// Blocks of 8 bytes from the fixture's generated level of texture `index`.
std::vector<u8> Block(const GtTexture& t, u32 index, u32 level, u32 block, u32 bytes = 8) {
  // Counts blocks in stored order, which equals y * width + x only for images laid out in rows.
  const std::vector<u8> image = GtImage(t, index, level, 0);
  return std::vector<u8>(image.begin() + block * bytes, image.begin() + (block + 1) * bytes);
}

class ModelCombinerAtlas : public talv::testing::GfxTest {
 protected:
  // Both members can still hold objects when the test body ends; the parsed model was given Heap()
  // as its allocator.
  void ReleaseObjects() override {
    talv::testing::Drop(context);
    parsed.Release();
  }

  CModelCombiner* Create(std::vector<McBytes> textures, std::vector<McBytes> models = {}) {
    if (models.empty()) models = {Model(2), Model(1)};
    // The combiner keeps pointers into its inputs, so the bytes are moved into a member that
    // outlives it. 32 is the palette limit and 1 the atlas flag.
    return CModelCombiner::Create(inputs_.Set(std::move(models), std::move(textures), 32, 1), Heap());
  }

  // Writes both files into buffers of the announced sizes and parses the model.
  void WriteAndRelease(CModelCombiner* combiner) {
    model.assign(combiner->GetModelFileSize(), 0);
    texture.assign(combiner->GetTextureFileSize(), 0);
    CByteArrayOutputStream m, t;
    m.Open(model.data(), 0, model.size());
    t.Open(texture.data(), 0, texture.size());
    EXPECT_TRUE(combiner->Write(&m, &t));
    EXPECT_EQ(m.GetPosition(), model.size());
    EXPECT_EQ(t.GetPosition(), texture.size());
    // The combiner goes before the parse, so what the tests read afterwards comes from the written
    // bytes alone.
    orgl::ReleaseOwnedResource(combiner);
    EXPECT_TRUE(parsed.Parse(model.data(), model.size(), Heap()));
  }

  // Texture coordinates of vertex k of output vertex buffer `buffer`.
  std::pair<f32, f32> Uv(u32 buffer, u32 k = 0) const {
    const u8* vb = parsed.GetVertexBuffer(buffer);
    // No expected coordinate is negative, so a missing buffer fails the comparison instead of
    // being read.
    if (!vb) return {-1, -1};
    f32 uv[2];
    // Vertices start 16 bytes into the buffer record, the word at +4 is their stride, and the
    // coordinates are two floats at byte 12 of a vertex.
    std::memcpy(uv, vb + 16 + u64{LoadModelU32(vb + 4)} * k + 12, sizeof uv);
    return {uv[0], uv[1]};
  }

  // Level `level` of atlas texture `slot` as the file holds it.
  std::vector<u8> FileLevel(u32 slot, u32 level) const {
    const u32 headerSize = LoadModelU32(texture.data() + 12);
    // The offset table begins at the header size, and its entries count from there too, not from
    // the start of the file.
    u64 at = headerSize + LoadModelU32(texture.data() + headerSize + 4 * slot);
    const u32 word0 = LoadModelU32(texture.data() + at);
    const u32 lw = (word0 >> 16) & 0xF, lh = (word0 >> 20) & 0xF;
    const u32 bytes = (word0 >> 8 & 0xFF) == kBc1 ? 8 : 16;
    at += 8 + (LoadModelU32(texture.data() + at + 4) >= 0x10000000u ? 12 : 0);
    u64 size = 0;
    for (u32 l = 0;; ++l) {
      // Levels lie back to back, so the sizes of the earlier ones add up to the start. For 16 x 32
      // pixels in 8-byte blocks, level 0 takes 8 * 4 * 8 = 256 bytes and level 1 starts there with
      // 8 * 2 * 4 = 64.
      size = u64{bytes} * ((1u << (lw - l)) / 4) * ((1u << (lh - l)) / 4);
      if (l == level) break;
      at += size;
    }
    return std::vector<u8>(texture.begin() + at, texture.begin() + at + size);
  }

  orgl::CDX11TexContext* context = nullptr;
  CMcModelFile parsed;
  McBytes model, texture;
  talv::testing::CombinerInputs inputs_;
};

std::vector<u8> Concat(std::initializer_list<std::vector<u8>> parts) {
  std::vector<u8> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(ModelCombinerAtlas, TwoTexturedPartsShareOneAtlasFileTheDeviceLoads) {
  const GtFile a = PartATextures(), b = PartBTextures();
  CModelCombiner* combiner = Create({WriteTextureFile(a), WriteTextureFile(b)});
  ASSERT_NE(combiner, nullptr);
  WriteAndRelease(combiner);

  // Slot 0: A's 4 x 4 blocks at (0, 0), B's 2 x 2 below at (0, 4); the atlas
  // is 16 x 32 pixels (4 x 8 blocks).
  const auto [ua, va] = Uv(0);
  // Expected values are the source coordinate (0.5, 0.25) times the rectangle's scale plus its
  // offset. A's scale is (4/4, 4/8) at offset (0, 0); B's is (2/4, 2/8) at (0, 4/8).
  EXPECT_FLOAT_EQ(ua, 0.5f * 1.0f + 0.0f);
  EXPECT_FLOAT_EQ(va, 0.25f * 0.5f + 0.0f);
  const auto [ub, vb] = Uv(1);
  EXPECT_FLOAT_EQ(ub, 0.5f * 0.5f + 0.0f);
  EXPECT_FLOAT_EQ(vb, 0.25f * 0.25f + 0.5f);

  CByteArrayInputStream stream;
  stream.Open(texture.data(), 0, texture.size());
  context = device->LoadTextureFile(&stream, 0, ~0u);
  ASSERT_NE(context, nullptr) << "the device refuses the atlas file";
  ASSERT_EQ(context->GetCount(), 2);
  EXPECT_EQ(context->GetSlot(0)->width, 16);
  // The pieces need 4 + 2 = 6 rows of blocks, or 24 pixels; the header stores sizes as log2, so
  // the height rounds up to 32 and the last two rows stay empty.
  EXPECT_EQ(context->GetSlot(0)->height, 32);
  EXPECT_EQ(context->GetSlot(1)->width, 8);
  EXPECT_EQ(context->GetSlot(1)->height, 8);

  // Rows of blocks; uncovered blocks are zero.
  const std::vector<u8> zero(8, 0);
  std::vector<u8> level0;
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 4; ++x)
      level0 = Concat({level0, y < 4 ? Block(a.textures[0], 0, 0, y * 4 + x)
                               : y < 6 && x < 2 ? Block(b.textures[0], 0, 0, (y - 4) * 2 + x)
                                                : zero});
  EXPECT_EQ(Bytes(context->GetSlot(0)->resource.get(), 0), level0);
  std::vector<u8> level1;
  // Positions halve with the level: B moves from (0, 4) to (0, 2) and shrinks to a single block.
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 2; ++x)
      level1 = Concat({level1, y < 2 ? Block(a.textures[0], 0, 1, y * 2 + x)
                               : y == 2 && x == 0 ? Block(b.textures[0], 0, 1, 0)
                                                  : zero});
  EXPECT_EQ(Bytes(context->GetSlot(0)->resource.get(), 1), level1);
  EXPECT_EQ(FileLevel(1, 0), GtImage(a.textures[1], 1, 0, 0)) << "a lone piece comes out whole";
}

TEST_F(ModelCombinerAtlas, LaterPiecesFillTheFreeRegions) {
  // A (4 x 4 blocks) on top, B (2 x 2) below it, C (2 x 2) beside B.
  const McBytes b = WriteTextureFile(PartBTextures());
  CModelCombiner* combiner = Create({WriteTextureFile(PartATextures()), b, b}, {Model(2), Model(1), Model(1)});
  ASSERT_NE(combiner, nullptr);
  WriteAndRelease(combiner);
  // B and C share a texture set and join; each keeps its rectangle.
  const auto [ub, vb] = Uv(1, 0);
  const auto [uc, vc] = Uv(1, 4);
  EXPECT_FLOAT_EQ(ub, 0.25f);
  EXPECT_FLOAT_EQ(vb, 0.5625f);
  // Placing B at (0, 4) leaves a free region from x = 2 on the same rows. C takes it at (2, 4), so
  // its u offset is 2/4 and the atlas grows no taller.
  EXPECT_FLOAT_EQ(uc, 0.5f * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(vc, 0.5625f);
  EXPECT_EQ(LoadModelU32(texture.data() + 16), 2u) << "one texture per slot";
}

TEST_F(ModelCombinerAtlas, ZOrderTilesFollowTheFirstFile) {
  GtFile a = PartATextures();
  // Set on the first file alone: its layout word governs how blocks of all parts are read and how
  // the atlas is written.
  a.platform = 6;
  CModelCombiner* combiner = Create({WriteTextureFile(a), WriteTextureFile(PartBTextures())});
  ASSERT_NE(combiner, nullptr);
  WriteAndRelease(combiner);
  EXPECT_EQ(LoadModelU32(texture.data() + 20), 6u);
  // Square tiles of 4 x 4 blocks down the atlas: A fills the first, B the
  // start of the second; in level 1 the tiles are 2 x 2.
  const GtTexture& ta = a.textures[0];
  const GtTexture tb = PartBTextures().textures[0];
  // Reading and writing both follow Z-order, so each piece's blocks come out in their stored
  // order: 16 of A, 4 of B, then 12 empty ones to complete the second tile.
  EXPECT_EQ(FileLevel(0, 0), Concat({GtImage(ta, 0, 0, 0), GtImage(tb, 0, 0, 0), std::vector<u8>(12 * 8, 0)}));
  EXPECT_EQ(FileLevel(0, 1), Concat({GtImage(ta, 0, 1, 0), GtImage(tb, 0, 1, 0), std::vector<u8>(3 * 8, 0)}));
}

TEST_F(ModelCombinerAtlas, OldFilesHaveNoLayoutWord) {
  // Before "0500" the header is 20 bytes; the word at +20 is header padding.
  GtFile a = PartATextures(kBc1, "0400");
  a.headerPadding = 4;
  McBytes bytes = WriteTextureFile(a);
  // Taken as a layout word, 6 would select Z-order tiles; the output must say 5 instead.
  McSet32(bytes, 20, 6);
  CModelCombiner* combiner = Create({bytes, WriteTextureFile(PartBTextures())});
  ASSERT_NE(combiner, nullptr);
  WriteAndRelease(combiner);
  EXPECT_EQ(std::memcmp(texture.data() + 4, "0400", 4), 0);
  EXPECT_EQ(LoadModelU32(texture.data() + 20), 5u) << "rows";
  EXPECT_EQ(FileLevel(0, 0).size(), 4u * 8 * 8);
  CByteArrayInputStream stream;
  stream.Open(texture.data(), 0, texture.size());
  context = device->LoadTextureFile(&stream, 0, ~0u);
  EXPECT_NE(context, nullptr);
}

TEST_F(ModelCombinerAtlas, EightByEightBlockFormatsFlipTheRectangle) {
  constexpr u32 kFormat71 = 71;  // 8 x 8 blocks of 32 bytes
  GtFile a, b;
  a.textures = {GtPlain(5, 5, 1, kFormat71, 4)};
  b.textures = {GtPlain(4, 4, 1, kFormat71, 4)};
  CModelCombiner* combiner = Create({WriteTextureFile(a), WriteTextureFile(b)}, {Model(1), Model(1)});
  ASSERT_NE(combiner, nullptr);
  WriteAndRelease(combiner);
  // 4 x 8 blocks; B at (0, 4) of 2 x 2: v offset 1 - 6 / 8. The two parts'
  // meshes join, each range keeping its own rectangle.
  const auto [ub, vb] = Uv(0, 4);
  EXPECT_FLOAT_EQ(ub, 0.5f * 0.5f);
  EXPECT_FLOAT_EQ(vb, 0.25f * 0.25f + 0.25f);
  const auto [ua, va] = Uv(0);
  // A covers rows 0 to 3 of 8, so its flipped offset is 1 - 4/8 = 0.5 where an unflipped format
  // would give 0.
  EXPECT_FLOAT_EQ(va, 0.25f * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(ua, 0.5f);
}

TEST_F(ModelCombinerAtlas, PartWithoutTexturesDrawsFromNoAtlas) {
  McMeshSpec bare;
  bare.textureEntries = 0;
  CModelCombiner* combiner =
      Create({{}, WriteTextureFile(PartATextures()), WriteTextureFile(PartBTextures())},
             {WriteModelFile(McMeshModel(bare)), Model(2), Model(1)});
  ASSERT_NE(combiner, nullptr);
  WriteAndRelease(combiner);
  // A part with no rectangle gets zero scale as well as zero offset, so its coordinates collapse
  // to exactly (0, 0). Its empty texture file is no error, since no slot refers to it.
  const auto [u, v] = Uv(0);
  EXPECT_EQ(u, 0.0f);
  EXPECT_EQ(v, 0.0f);
}

TEST_F(ModelCombinerAtlas, MalformedTextureFilesAreRefused) {
  const McBytes good = WriteTextureFile(PartBTextures());
  // Changes one word in a copy of an otherwise valid file, so a refusal can be traced to that
  // word.
  auto with = [&](size_t at, u32 value) {
    McBytes b = good;
    McSet32(b, at, value);
    return b;
  };
  const u32 texture0 = 28 + 4;  // header and one offset
  GtFile extension = PartBTextures();
  extension.textures[0].extension = true;
  McBytes shortExtension = WriteTextureFile(extension);
  // The extension starts with its own size, right after the texture's two words; 8 is below the 12
  // bytes it must have.
  McSet32(shortExtension, texture0 + 8, 8);
  // Some values are chosen to wrap in 32-bit arithmetic: a count of 0x40000000 times 4 gives 0,
  // and an offset of 0xFFFFFFF0 plus the header size gives a small number. The reader has to
  // compare by division and in 64 bits to refuse them.
  struct Case {
    const char* what;
    McBytes bytes;
  } cases[] = {
      {"no texture file", {}},
      {"magic", with(0, 0x47315458)},
      {"version 0100", with(4, 0x30303130)},
      {"version 4600", with(4, 0x30303634)},
      {"header size past the end", with(12, 0x10000)},
      {"header size below the fixed header", with(12, 20)},
      {"texture count past the end", with(16, 0x40000000)},
      {"extra data past the end", with(24, 0xFFFFFFF0)},
      {"offset past the end", with(28, 0xFFFFFFF0)},
      {"format of no atlas", with(texture0, orgl::LoadModelU32(good.data() + texture0) & ~0xFF00u)},
      {"format differs from the slot's", WriteTextureFile(PartBTextures(kBc2))},
      {"no mip levels", with(texture0, orgl::LoadModelU32(good.data() + texture0) & ~0xF0u)},
      {"extension shorter than 12 bytes", shortExtension},
      {"levels past the end", McBytes(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    CModelCombiner* combiner = Create({WriteTextureFile(PartATextures()), c.bytes});
    EXPECT_EQ(combiner, nullptr) << c.what;
    if (combiner) orgl::ReleaseOwnedResource(combiner);
  }
  GtFile oneTexture = PartATextures();
  // The model still maps two slots, so the second atlas gets no piece and building stops.
  oneTexture.textures.pop_back();
  EXPECT_EQ(Create({WriteTextureFile(oneTexture), good}), nullptr) << "slot 1 would hold no texture";
  // The last level ends at the end of the file, so any shorter prefix must be refused; steps of 7
  // cut at varying places within words, and n = 0 is the empty file.
  for (size_t n = 0; n < good.size(); n += 7) {
    CModelCombiner* combiner = Create({WriteTextureFile(PartATextures()), McBytes(good.begin(), good.begin() + n)});
    EXPECT_EQ(combiner, nullptr) << n;
    if (combiner) orgl::ReleaseOwnedResource(combiner);
  }
}

}  // namespace
