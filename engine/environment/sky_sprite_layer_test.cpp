/*
 * Tests the sky sprite layer on a graphics device, from sprite files built in memory. They cover
 * the loaded fields and reference counts, the refusal of malformed data without a heap leak, the
 * empty layer, the phase wrap and the orientation matrix. Most tests go through the fixture's Load
 * and must release the layer they get; the phase test uses a bare record instead.
 */
#include "engine/environment/sky_sprite_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/gfx_test_support.h"
#include "tools/fixtures/sky_sprite_file.h"

namespace test {
namespace {

class SkySpriteLayerTest : public talv::testing::GfxTest {
 protected:
  // The stream lives only for this call, which works because creation reads the whole body before
  // it returns. The caller owns the one reference of the result.
  orgl::S_SKY_SPRITE_LAYER* Load(const std::vector<u8>& bytes, orgl::CDX11Texture* texture = nullptr) {
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return orgl::CreateSkySpriteLayer(&stream, texture, device, Heap());
  }
  // Three sprites make a 60-byte body; the malformed cases start from this description and spoil
  // one thing each.
  static talv::fixtures::SkySpriteFileSpec Stars() {
    talv::fixtures::SkySpriteFileSpec spec;
    spec.sprites = {{1, 2, 3, 4, 0xFF00FF00}, {-5, 6, -7, 8, 0x80FFFFFF}, {0, 1, 0, 0.5f, 0}};
    return spec;
  }
};

TEST_F(SkySpriteLayerTest, LoadsTheSpritesWithTheirDeclarationAndDefaults) {
  orgl::CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  orgl::S_SKY_SPRITE_LAYER* layer = Load(talv::fixtures::WriteSkySpriteFile(Stars()), texture);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->count, 3u);
  ASSERT_NE(layer->stream, nullptr);
  // 3 sprites x 20 bytes.
  EXPECT_EQ(layer->stream->GetSize(), 60u);
  ASSERT_NE(layer->declaration, nullptr);
  orgl::S_VERTEX_ELEMENT elements[32];
  ASSERT_EQ(layer->declaration->GetElements(elements), 3u);
  EXPECT_EQ(elements[1].offset, 12);
  EXPECT_EQ(elements[1].usage, 4) << "PSIZE";
  EXPECT_EQ(elements[2].type, 13) << "a 4-byte colour";
  EXPECT_EQ(layer->phase1, 1.0f);
  EXPECT_EQ(layer->phase2, 0.0f);
  EXPECT_EQ(layer->phaseRate, 0.5f);
  EXPECT_EQ(layer->intensity, 1.0f);
  EXPECT_EQ(layer->refCount, 1u);
  // One reference is the test's own from CreateTexture, the other the layer's.
  EXPECT_EQ(texture->GetRefCount(), 2u);

  // With the count raised to 2, the first release must leave the layer and its texture reference
  // alone, and the second must free them.
  orgl::AddSkySpriteLayerRef(layer);
  orgl::ReleaseSkySpriteLayer(layer);
  EXPECT_EQ(texture->GetRefCount(), 2u) << "still referenced";
  orgl::ReleaseSkySpriteLayer(layer);
  EXPECT_EQ(texture->GetRefCount(), 1u);
  orgl::ReleaseResourceRef(texture);
}

TEST_F(SkySpriteLayerTest, MalformedDataIsRefusedWithNothingLeftAllocated) {
  struct Case {
    const char* what;
    std::vector<u8> bytes;
  };
  talv::fixtures::SkySpriteFileSpec version = Stars(), magic = Stars(), lying = Stars(), huge = Stars();
  version.version = "1001";
  magic.magic = "_DVT";
  lying.overrideCount = true;
  // The header asks for 80 bytes where 60 follow, so the read of the body comes up short.
  lying.count = 4;  // one sprite short
  huge.overrideCount = true;
  // Above kMaxSkySprites, so it is refused before any of the body is read.
  huge.count = 0xFFFFFFFF;
  std::vector<u8> cut = talv::fixtures::WriteSkySpriteFile(Stars());
  // One byte less than the header needs.
  cut.resize(15);
  const Case cases[] = {{"version", talv::fixtures::WriteSkySpriteFile(version)},
                        {"magic", talv::fixtures::WriteSkySpriteFile(magic)},
                        {"header under 16 bytes", cut},
                        {"short body", talv::fixtures::WriteSkySpriteFile(lying)},
                        {"count beyond the ceiling", talv::fixtures::WriteSkySpriteFile(huge)}};
  // Taken once for the whole loop, so a leak in one case also fails the cases after it.
  const u64 before = Heap()->GetUsedSize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.bytes), nullptr);
    EXPECT_EQ(Heap()->GetUsedSize(), before);
  }
  orgl::CByteArrayInputStream stream;
  const std::vector<u8> good = talv::fixtures::WriteSkySpriteFile(Stars());
  stream.Open(good.data(), 0, good.size());
  EXPECT_EQ(orgl::CreateSkySpriteLayer(&stream, nullptr, nullptr, Heap()), nullptr) << "no device";
  EXPECT_EQ(orgl::CreateSkySpriteLayer(nullptr, nullptr, device, Heap()), nullptr) << "no stream";
}

TEST_F(SkySpriteLayerTest, AnEmptyLayerLoadsAndHoldsNoStream) {
  // A default description holds no sprites, so creation skips the vertex stream but still makes
  // the declaration.
  orgl::S_SKY_SPRITE_LAYER* layer = Load(talv::fixtures::WriteSkySpriteFile({}));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->count, 0u);
  EXPECT_EQ(layer->stream, nullptr);
  orgl::ReleaseSkySpriteLayer(layer);
}

TEST_F(SkySpriteLayerTest, PhaseWrapsOnceBelowOne) {
  // A zeroed record on the stack will do, because advancing touches only phase2 and phaseRate; it
  // must not be released, as it has no allocator.
  orgl::S_SKY_SPRITE_LAYER layer{};
  layer.phaseRate = 0.5f;
  layer.phase2 = 0.9f;
  // 0.9 + 0.4 x 0.5 = 1.1, which wraps to 0.1.
  orgl::AdvanceSkySpriteLayer(&layer, 0.4f);
  EXPECT_NEAR(layer.phase2, 0.1f, 1e-6f);
  // 0.1 + 0.2 x 0.5 = 0.2, which stays below 1 and does not wrap.
  orgl::AdvanceSkySpriteLayer(&layer, 0.2f);
  EXPECT_NEAR(layer.phase2, 0.2f, 1e-6f);
}

TEST_F(SkySpriteLayerTest, CreationTurnsTheLayerAboutXThenY) {
  orgl::S_SKY_SPRITE_LAYER* layer = Load(talv::fixtures::WriteSkySpriteFile(Stars()));
  ASSERT_NE(layer, nullptr);
  // Row vectors: v (B A) turns by 291 degrees about y, then by -90 about x.
  for (const orgl::S_FLOAT_VECTOR4& v : {orgl::S_FLOAT_VECTOR4{1, 0, 0, 0}, orgl::S_FLOAT_VECTOR4{0, 0.6f, 0.8f, 0}}) {
    orgl::S_FLOAT_VECTOR4 turned, step, expected;
    Vec4Transform(&turned, &layer->world, &v);
    // 291 = 9.7 x 30: creation orients the layer with hour 0, and the hour angle counts from 9.7.
    Vec4RotateY(&step, &v, 291.0f * 0.017453292f);
    Vec4RotateX(&expected, &step, -1.5707964f);
    EXPECT_NEAR(turned.x, expected.x, 1e-4f);
    EXPECT_NEAR(turned.y, expected.y, 1e-4f);
    EXPECT_NEAR(turned.z, expected.z, 1e-4f);
  }
  // The vectors above have w = 0 and so never reach the last row; its corner is checked by itself.
  EXPECT_EQ(layer->world.m[3][3], 1.0f);
  // The fraction of a turn wraps past one half.
  orgl::S_FLOAT_MATRIX44 a, b;
  // 0.75 is above one half and becomes -0.25, while -0.25 passes unchanged, so both calls build
  // the same matrix.
  orgl::OrientSkySpriteLayer(&a, 0.2f, 10.0f, 0.75f);
  orgl::OrientSkySpriteLayer(&b, 0.2f, 10.0f, -0.25f);
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(a.m[r][c], b.m[r][c]);
  orgl::ReleaseSkySpriteLayer(layer);
}

}  // namespace
}  // namespace test
