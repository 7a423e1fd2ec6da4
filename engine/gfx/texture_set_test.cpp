// Texture sets: the filter rule on default sampler keys, loads from memory,
// and the 2-D level depth.
#include <bit>
#include <cmath>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/level_depth.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/texture_set.h"
#include "tools/fixtures/texture_file.h"

namespace {

using talv::fixtures::GtFile;
using talv::fixtures::GtPlain;
using talv::fixtures::WriteTextureFile;

// anisotropy code, magnification, minification and mip filter
u64 Key(u64 aniso, u64 mag, u64 min, u64 mip) { return aniso << 16 | mag << 10 | min << 12 | mip << 14 | 0x15; }

TEST(TexFilterRule, OneKeyUnderEachSetting) {
  struct Case {
    u32 texFilter;
    u64 out;
  };
  const u64 in = Key(3, 2, 2, 2);
  for (const Case c : {Case{0, Key(7, 2, 2, 2)}, Case{1, Key(2, 2, 2, 2)}, Case{2, Key(0, 1, 1, 1)},
                       Case{3, Key(3, 2, 2, 2)}}) {
    EXPECT_EQ(orgl::ApplyTexFilterToSamplerKey(in, c.texFilter), c.out) << c.texFilter;
  }
  EXPECT_EQ(orgl::ApplyTexFilterToSamplerKey(Key(1, 0, 1, 2), 0), Key(7, 2, 2, 2));  // mip kept
  EXPECT_EQ(orgl::ApplyTexFilterToSamplerKey(Key(1, 0, 1, 0), 2), Key(0, 0, 1, 0));
  EXPECT_EQ(orgl::ApplyTexFilterToSamplerKey(u64{0x40A0000000000000} | Key(3, 1, 1, 1), 2),
            u64{0x40A0000000000000} | Key(0, 1, 1, 1));  // the LOD bias stays
  EXPECT_EQ(orgl::ApplyTexFilterToSamplerKey(orgl::kNoSamplerKey, 0), orgl::kNoSamplerKey);
}

class TextureSetTest : public talv::testing::GfxTest {
 protected:
  void TearDown() override {
    orgl::SetTexFilterQuery(nullptr);
    GfxTest::TearDown();
  }
  std::vector<u8> TwoTextures() {
    GtFile file;
    file.textures = {GtPlain(2, 2, 2), GtPlain(3, 1, 1)};
    // Magnification, minification and mip filter 2, anisotropy code 3.
    for (auto& t : file.textures) t.sampler = 2u << 12 | 2u << 16 | 2u << 20 | 3u << 24;
    return WriteTextureFile(file);
  }
  static u64 KeyOf(orgl::CDX11TexContext* set, i32 i) { return set->GetSlot(i)->samplerKey; }
};

TEST_F(TextureSetTest, BothTexturesOfASetFollowTheSetting) {
  const std::vector<u8> bytes = TwoTextures();
  orgl::CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
  orgl::CDX11TexContext* plain = device->CreateTextureFromStream(&stream);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->GetCount(), 2);

  static u32 setting = 0;
  orgl::SetTexFilterQuery([] { return setting; });
  for (u32 value : {0u, 2u}) {
    setting = value;
    orgl::CDX11TexContext* set = orgl::LoadTextureSetFromMemory(device, bytes.data(), bytes.size(), 0);
    ASSERT_NE(set, nullptr);
    for (i32 i = 0; i < 2; ++i) {
      EXPECT_EQ(KeyOf(set, i), orgl::ApplyTexFilterToSamplerKey(KeyOf(plain, i), value)) << value << " " << i;
      EXPECT_NE(KeyOf(set, i), KeyOf(plain, i)) << value << " " << i;
    }
    orgl::ReleaseResourceRef(set);
  }
  orgl::ReleaseResourceRef(plain);
}

TEST_F(TextureSetTest, OptionsChangeNothing) {
  const std::vector<u8> bytes = TwoTextures();
  std::vector<orgl::CDX11TexContext*> sets;
  for (u32 options : {0u, 1u, 4u}) sets.push_back(orgl::LoadTextureSetFromMemory(device, bytes.data(), bytes.size(), options));
  for (orgl::CDX11TexContext* set : sets) {
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetCount(), 2);
    for (i32 i = 0; i < 2; ++i) {
      const orgl::S_TEXTURE_BINDING* a = sets[0]->GetSlot(i);
      const orgl::S_TEXTURE_BINDING* b = set->GetSlot(i);
      EXPECT_EQ(b->samplerKey, a->samplerKey);
      EXPECT_EQ(b->width, a->width);
      EXPECT_EQ(b->height, a->height);
      EXPECT_EQ(b->flags, a->flags);
      EXPECT_EQ(b->droppedLevels, 0);
    }
  }
  for (orgl::CDX11TexContext* set : sets) orgl::ReleaseResourceRef(set);
}

TEST_F(TextureSetTest, BadFilesGiveNull) {
  std::vector<u8> bytes = TwoTextures();
  EXPECT_EQ(orgl::LoadTextureSetFromMemory(device, bytes.data(), 16, 0), nullptr);
  EXPECT_EQ(orgl::LoadTextureSetFromMemory(device, nullptr, 16, 0), nullptr);
  bytes[0] = 'X';
  EXPECT_EQ(orgl::LoadTextureSetFromMemory(device, bytes.data(), bytes.size(), 0), nullptr);
  orgl::ApplyTexFilterSetting(nullptr);
}

TEST_F(TextureSetTest, ATextureOverASlotsBindingSharesItsViewsAndOutlivesTheSet) {
  const std::vector<u8> bytes = TwoTextures();
  orgl::CDX11TexContext* set = orgl::LoadTextureSetFromMemory(device, bytes.data(), bytes.size(), 0);
  ASSERT_NE(set, nullptr);
  orgl::CDX11Texture* texture = device->CreateTextureOverBinding(set->GetSlot(1));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->m_binding.view.get(), set->GetSlot(1)->view.get());
  EXPECT_EQ(texture->m_binding.samplerKey, set->GetSlot(1)->samplerKey);
  EXPECT_EQ(texture->m_binding.taggedBlocks, nullptr);  // they go with the set
  EXPECT_EQ(texture->GetSurfaceCount(), 0u);
  const u32 width = set->GetSlot(1)->resource->Width();
  orgl::ReleaseResourceRef(set);
  EXPECT_EQ(texture->m_binding.resource->Width(), width);  // still held
  orgl::ReleaseResourceRef(texture);
  EXPECT_EQ(device->CreateTextureOverBinding(nullptr), nullptr);
  const orgl::S_TEXTURE_BINDING empty;
  EXPECT_EQ(device->CreateTextureOverBinding(&empty), nullptr);
}

TEST(LevelDepth, ClampsAndScalesBySingleUnits) {
  EXPECT_EQ(orgl::Get2DLevelDepth(-1.0f), 0.0f);
  EXPECT_EQ(orgl::Get2DLevelDepth(std::nanf("")), 0.0f);
  struct Case {
    f32 level;
    u32 bits;
  };
  for (const Case c : {Case{5, 0x34A00001}, Case{8, 0x35000001}, Case{10, 0x35200001}, Case{12, 0x35200001}})
    EXPECT_EQ(std::bit_cast<u32>(orgl::Get2DLevelDepth(c.level)), c.bits) << c.level;
}

}  // namespace
