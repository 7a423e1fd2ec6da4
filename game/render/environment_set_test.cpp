/*
 * Checks the environment set against a fake file source: the preset expansion float by float, what
 * a failed load leaves behind, and texture reference counts. The preset fixture fills the file
 * with markers computed from record and index, so a copied float can be checked against the place
 * it should come from. Both fixtures destroy their sets and then expect the test heap and the file
 * heap to have no used blocks, so a buffer left behind on a failure path fails the test as well.
 */
#include "game/render/environment_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/resource.h"
#include "engine/gfx/gfx_test_support.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/environment_preset.h"
#include "tools/fixtures/texture_file.h"

namespace test::environment_set {

using talv::fixtures::PresetMarker;

// FailuresKeepTheBlock uses the ids after this one: + 1 has no file and + 2 gets a shortened one.
constexpr u32 kPresetId = kEnvironmentPresetFile + 3;

bool InRange(u32 value, u32 first, u32 last) { return value >= first && value <= last; }

class EnvironmentSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.source.Set(kPresetId, talv::fixtures::WriteEnvironmentPresetFile());
    set = CreateEnvironmentSet(&heap);
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    // The set and its block live in heap, so they must go before the blocks are counted. A null
    // set, left when SetUp fails, is accepted.
    DestroyEnvironmentSet(set);
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
  }

  CGameDataTestEnvironment env;
  CTestHeap heap;
  CEnvironmentSet* set = nullptr;
};

TEST_F(EnvironmentSetTest, PresetsExpandKeyTimesIntoTimeSlots) {
  ASSERT_TRUE(set->LoadPresets(kPresetId));
  ASSERT_EQ(set->presetCount, 60u);
  for (u32 slot = 0; slot < kEnvironmentTimeSlots; ++slot) {
    const SKeyTimeExpansion& row = kKeyTimeExpansionTable[slot];
    for (u32 v = 0; v < 4; ++v) {
      const f32* record = set->GetPresetRecord(slot * 4 + v);
      for (u32 i = 0; i < kEnvironmentRecordFloats; ++i) {
        // The ranges are written out again here, apart from the loader's own list, so a change to
        // that list fails the test. The key times come from the shared table, which is why some
        // cases are also named outright below.
        const bool alternate =
            row.takeAlternate && (InRange(i, 4, 6) || InRange(i, 60, 74) || InRange(i, 79, 81));
        const u32 key = alternate ? row.alternate : row.source;
        ASSERT_EQ(record[i], PresetMarker(key * 4 + v, i)) << "slot " << slot << " variant " << v << " value " << i;
      }
    }
  }
  // The cases named outright: slot 5 is key time 0; slot 0 is night with day 2's light.
  EXPECT_EQ(set->GetPresetRecord(5 * 4 + 1)[100], PresetMarker(1, 100));
  // 59 and 82 lie just outside the overlaid ranges and come from record 30, key time 7 variant 2.
  // 60 is the first float inside one and comes from record 10, key time 2 variant 2.
  EXPECT_EQ(set->GetPresetRecord(0 * 4 + 2)[59], PresetMarker(30, 59));
  EXPECT_EQ(set->GetPresetRecord(0 * 4 + 2)[60], PresetMarker(10, 60));
  EXPECT_EQ(set->GetPresetRecord(0 * 4 + 2)[82], PresetMarker(30, 82));
}

TEST_F(EnvironmentSetTest, DirectPresetsCopyTheFileAndClampTheIndex) {
  ASSERT_TRUE(set->LoadPresetsDirect(kPresetId));
  ASSERT_EQ(set->presetCount, 32u);
  // The last float of the last record shows that the copy reaches the end of the file.
  EXPECT_EQ(set->GetPresetRecord(31)[596], PresetMarker(31, 596));
  // Indices past the 32 records read record 0 rather than past the block.
  EXPECT_EQ(set->GetPresetRecord(59), set->GetPresetRecord(0));
  EXPECT_EQ(set->GetPresetRecord(0)[7], PresetMarker(0, 7));
}

TEST_F(EnvironmentSetTest, FailuresKeepTheBlock) {
  ASSERT_TRUE(set->LoadPresets(kPresetId));
  const f32* block = set->presets;
  EXPECT_FALSE(set->LoadPresets(kPresetId + 1)) << "missing file";
  EXPECT_FALSE(set->LoadPresetsDirect(kPresetId + 1));
  std::vector<u8> shorter = talv::fixtures::WriteEnvironmentPresetFile();
  // The loaders ask for the whole 16 + 32 * 2388 = 76,432 bytes, so one byte less is refused.
  shorter.pop_back();
  env.source.Set(kPresetId + 2, shorter);
  EXPECT_FALSE(set->LoadPresets(kPresetId + 2)) << "one byte short";
  EXPECT_FALSE(set->LoadPresetsDirect(kPresetId + 2));
  // Only the set's heap fails. LoadPresets reads the file into the file heap, so it gets as far as
  // the block and must still free the file, which TearDown checks.
  heap.SetFailAllocations(true);
  EXPECT_FALSE(set->LoadPresets(kPresetId)) << "no room for the block";
  heap.SetFailAllocations(false);
  // The same pointer and count mean that none of the five failed loads swapped the block.
  EXPECT_EQ(set->presets, block);
  EXPECT_EQ(set->presetCount, 60u);

  set->Unload();
  EXPECT_EQ(set->presets, nullptr);
  EXPECT_EQ(set->GetPresetRecord(0), nullptr);
  EXPECT_TRUE(set->LoadPresetsDirect(kPresetId)) << "usable after Unload";
}

TEST(EnvironmentSetCreateTest, NoRoomGivesNull) {
  CTestHeap heap;
  heap.SetFailAllocations(true);
  EXPECT_EQ(CreateEnvironmentSet(&heap), nullptr);
}

class EnvironmentSetTextureTest : public talv::testing::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be looked
    // for here before going on.
    if (HasFatalFailure()) return;
    talv::fixtures::GtFile file;
    file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
    for (u32 id : {kEnvironmentTextureAFile, kEnvironmentTextureBFile, kEnvironmentStageTextureFile})
      env.source.Set(id, talv::fixtures::WriteTextureFile(file));
    env.source.Set(kEnvironmentTextureAFile + 1, {1, 2, 3, 4});  // not a texture file
    a = CreateEnvironmentSet(&heap);
    b = CreateEnvironmentSet(&heap);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
  }
  void ReleaseObjects() override {
    DestroyEnvironmentSet(a);
    DestroyEnvironmentSet(b);
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
  }

  CGameDataTestEnvironment env;
  CTestHeap heap;
  CEnvironmentSet* a = nullptr;
  CEnvironmentSet* b = nullptr;
};

TEST_F(EnvironmentSetTextureTest, LoadsReplaceAndSharesCount) {
  ASSERT_TRUE(a->LoadTextureA(kEnvironmentTextureAFile));
  ASSERT_TRUE(a->LoadTextureB(kEnvironmentTextureBFile));
  ASSERT_TRUE(a->LoadStageTexture(kEnvironmentStageTextureFile));
  // A reload releases the texture held before (the GPU-object check at the end sees any leak).
  ASSERT_TRUE(a->LoadTextureA(kEnvironmentTextureAFile));
  // A missing file keeps the slot; an undecodable one empties it.
  EXPECT_TRUE(a->LoadTextureA(kEnvironmentTextureAFile + 5));
  // The same missing file gives the opposite answer from the line above, because the result tells
  // whether the slot holds a texture afterwards and b's slot 0 is still empty.
  EXPECT_FALSE(b->LoadTextureA(kEnvironmentTextureAFile + 5));
  EXPECT_FALSE(b->LoadTextureB(kEnvironmentTextureAFile + 1));
  EXPECT_EQ(b->textures[1], nullptr);

  ASSERT_TRUE(b->LoadTextureB(kEnvironmentTextureBFile));
  orgl::CDX11TexContext* own = b->textures[1];
  // Taken from slot 0 but also compared with slot 1 below: both were loaded the same way and are
  // held by a alone at this point.
  const u32 before = orgl::ReadResourceRefCount(a->textures[0]);
  b->ShareTextures(*a);
  EXPECT_EQ(b->textures[0], a->textures[0]);
  EXPECT_EQ(b->textures[1], own) << "a held slot keeps its texture";
  EXPECT_EQ(orgl::ReadResourceRefCount(a->textures[1]), before) << "and adds no reference to either";
  EXPECT_EQ(orgl::ReadResourceRefCount(a->textures[0]), before + 1);
  // Slot 5 was empty in b, so it takes a's stage texture just as slot 0 did.
  EXPECT_EQ(b->textures[5], a->textures[5]);

  b->ReleaseTextures();
  for (orgl::CDX11TexContext* texture : b->textures) EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(orgl::ReadResourceRefCount(a->textures[0]), before) << "the sharer's release leaves the texture alive";
}

}  // namespace test::environment_set
