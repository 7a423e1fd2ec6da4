/*
 * Tests the resource cache against a fake file source and a graphics device from the test support.
 * Each test records requests, puts archive files into env.source, polls, and then checks the sets
 * found, the poll's result or the file numbers read. The fixture makes the cache before a test and
 * destroys it afterwards, checking that both heaps are empty.
 */
#include "game/render/custom_chara_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gfx/gfx_test_support.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/texture_file.h"

namespace {

using talv::fixtures::GtFile;
using talv::fixtures::GtPlain;
using talv::fixtures::WriteTextureFile;

// A small but decodable file. Kind files are made with five textures, so that slot 4, where the
// design goes, exists.
std::vector<u8> TextureSetFile(u32 textures) {
  GtFile file;
  for (u32 i = 0; i < textures; ++i) file.textures.push_back(GtPlain(2, 2, 1));
  return WriteTextureFile(file);
}

class CustomCharaCacheTest : public talv::testing::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // A fatal assertion leaves just the function it is in, so a failed base SetUp has to be
    // noticed here before the cache is made.
    if (HasFatalFailure()) return;
    cache = GetCustomCharaResourceCache(nullptr);
    ASSERT_NE(cache, nullptr);
    // Zeroing gives part16Variant 0, which the tests that set part16 alone rely on.
    std::memset(&record, 0, sizeof(record));
  }
  void ReleaseObjects() override {
    // The cache has to go before the counts are taken, as it is allocated from the main heap
    // itself.
    DestroyCustomCharaResourceCache();
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
    EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u) << "file bytes freed after each load";
  }
  void AddDesign(u32 design, u32 variant) { env.source.Set(CustomDesignFile(design, variant), TextureSetFile(2)); }

  CGameDataTestEnvironment env;
  CCustomCharaResourceCache* cache = nullptr;
  SCustomChara record;
};

TEST_F(CustomCharaCacheTest, KeysNormaliseAndOwnersKeepSlotsApart) {
  auto* a = AddTextureRef(cache, -1, 0, nullptr);
  auto* b = AddTextureRef(cache, 113, 0, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b) << "-1 is 113";
  EXPECT_EQ(a->count, 2u);
  EXPECT_EQ(AddTextureRef(cache, 114, 0, nullptr), nullptr);
  EXPECT_EQ(AddTextureRef(cache, -2, 0, nullptr), nullptr);
  EXPECT_EQ(AddTextureRef(cache, 4, 7, nullptr), AddTextureRef(cache, 4, 0, nullptr)) << "variant 7 reads as 0";

  record.part16 = 200;  // read unsigned: refused
  EXPECT_FALSE(AddTextureRefForRecord(cache, &record));
  record.part16 = 5;
  record.part16Variant = 1;
  ASSERT_TRUE(AddTextureRefForRecord(cache, &record));
  // Same design and variant as the record, but the kind slot asks without an owner, so file 5/1 is
  // loaded once for each key.
  ASSERT_TRUE(RequestKindTexture(cache, 0, 5, 1));
  AddDesign(5, 1);
  env.source.Set(CustomKindFile(0), TextureSetFile(5));
  ASSERT_TRUE(IsCustomCharaCacheReady(cache));
  orgl::CDX11TexContext* recordSet = FindTextureSet(cache, 5, 1, &record);
  orgl::CDX11TexContext* kindSlotSet = FindTextureSet(cache, 5, 1, nullptr);
  ASSERT_NE(recordSet, nullptr);
  ASSERT_NE(kindSlotSet, nullptr);
  EXPECT_NE(recordSet, kindSlotSet) << "two owners, two slots";
}

TEST_F(CustomCharaCacheTest, KindRequestsStopAtTwoKeys) {
  EXPECT_FALSE(RequestKindTexture(cache, 12, 0, 0)) << "kinds 0-11";
  EXPECT_FALSE(RequestKindTexture(cache, 0, 114, 0));
  ASSERT_TRUE(RequestKindTexture(cache, 3, 7, 0));
  EXPECT_TRUE(RequestKindTexture(cache, 3, 7, 0));
  // Neither the two refused requests nor the repeated key used up a place.
  EXPECT_EQ(cache->kindRequests, 1u);
  ASSERT_TRUE(RequestKindTexture(cache, 4, 7, 0));
  EXPECT_EQ(cache->kindRequests, 2u);
  EXPECT_FALSE(RequestKindTexture(cache, 5, 1, 0));
  // The limit is tested before the table is searched, so the answer for 3/7/0 changes from true to
  // false once the second key is in.
  EXPECT_FALSE(RequestKindTexture(cache, 3, 7, 0)) << "a requested key too";
  EXPECT_FALSE(RequestKindTexture(cache, 4, 7, 0));
  ReleaseAllCustomResources(cache);
  EXPECT_TRUE(RequestKindTexture(cache, 5, 1, 0));
}

TEST_F(CustomCharaCacheTest, PollReadsKindThenTextureFilesAndWiresTheDesignIntoTheKindSet) {
  record.part16 = 5;
  record.part16Variant = 1;
  ASSERT_TRUE(AddTextureRefForRecord(cache, &record));
  ASSERT_NE(AddTextureRef(cache, -1, 2, nullptr), nullptr);
  ASSERT_TRUE(RequestKindTexture(cache, 3, 7, 0));
  AddDesign(5, 1);
  AddDesign(7, 0);
  AddDesign(113, 2);
  env.source.Set(CustomKindFile(3), TextureSetFile(5));
  (void)env.source.TakeReads();

  ASSERT_TRUE(IsCustomCharaCacheReady(cache));
  // The kind step reads first: design 7 (1835), then the kind file (11792). The texture step
  // follows in slot order with 1830 for the record and 2095 for design 113, variant 2; design 7 is
  // already loaded and is not read again.
  const std::vector<u32> expected = {1814 + 3 * 7, 11789 + 3, 1814 + 3 * 5 + 1, 2093 + 2};
  EXPECT_EQ(env.source.TakeReads(), expected);

  orgl::CDX11TexContext* kind = GetFirstKindTexture(cache);
  orgl::CDX11TexContext* design = FindTextureSet(cache, 7, 0, nullptr);
  ASSERT_NE(kind, nullptr);
  ASSERT_NE(design, nullptr);
  // Equal bindings show that the kind set uses the design's own texture and not a copy.
  EXPECT_EQ(kind->GetSlot(4), design->GetSlot(0));
  EXPECT_NE(FindTextureSet(cache, 113, 2, nullptr), nullptr);

  EXPECT_TRUE(IsCustomCharaCacheReady(cache));
  EXPECT_TRUE(env.source.TakeReads().empty()) << "nothing left to load";
}

TEST_F(CustomCharaCacheTest, ReleaseKeepsTheSetWhileReferencesRemain) {
  record.part16 = 9;
  AddDesign(9, 0);
  ASSERT_TRUE(AddTextureRefForRecord(cache, &record));
  ASSERT_TRUE(AddTextureRefForRecord(cache, &record));
  ASSERT_TRUE(IsCustomCharaCacheReady(cache));
  // The count goes from 2 to 1 here and the set stays; the second release brings it to 0 and
  // empties the slot.
  ReleaseTextureRefForRecord(cache, &record);
  EXPECT_NE(FindTextureSet(cache, 9, 0, &record), nullptr);
  ReleaseTextureRefForRecord(cache, &record);
  EXPECT_EQ(FindTextureSet(cache, 9, 0, &record), nullptr);
}

TEST_F(CustomCharaCacheTest, FailedLoadsSettleInsteadOfStallingThePoll) {
  // Design 100 can never load, design 2's file does not decode, design 3's
  // file is missing (no failure).
  ASSERT_NE(AddTextureRef(cache, 100, 0, nullptr), nullptr);
  ASSERT_NE(AddTextureRef(cache, 2, 0, nullptr), nullptr);
  ASSERT_NE(AddTextureRef(cache, 3, 0, nullptr), nullptr);
  env.source.Set(CustomDesignFile(2, 0), {1, 2, 3, 4});
  AddDesign(4, 0);
  ASSERT_NE(AddTextureRef(cache, 4, 0, nullptr), nullptr);

  // The slots are polled in the order 100, 2, 3, 4. Each of the first two ends one poll with
  // false, and the third poll passes over both, accepts the missing file of design 3 and loads
  // design 4.
  EXPECT_FALSE(IsCustomCharaCacheReady(cache)) << "design 100 fails at once";
  EXPECT_TRUE(env.source.TakeReads().empty());
  EXPECT_FALSE(IsCustomCharaCacheReady(cache)) << "design 2 does not decode";
  EXPECT_TRUE(IsCustomCharaCacheReady(cache));
  EXPECT_EQ(FindTextureSet(cache, 2, 0, nullptr), nullptr);
  EXPECT_EQ(FindTextureSet(cache, 3, 0, nullptr), nullptr);
  EXPECT_NE(FindTextureSet(cache, 4, 0, nullptr), nullptr);
}

TEST_F(CustomCharaCacheTest, KindFileFailuresSettleTheKindSlot) {
  ASSERT_TRUE(RequestKindTexture(cache, 1, 6, 0));
  AddDesign(6, 0);
  EXPECT_FALSE(IsCustomCharaCacheReady(cache)) << "kind file missing";
  // The kind slot is settled by now, so the poll passes over it and reports ready although no kind
  // set exists.
  EXPECT_TRUE(IsCustomCharaCacheReady(cache));
  EXPECT_EQ(GetFirstKindTexture(cache), nullptr);
}

TEST_F(CustomCharaCacheTest, SharedSetsLoadWhileMissing) {
  env.source.Set(2096, TextureSetFile(1));
  ASSERT_TRUE(LoadSharedCustomTextures(cache)) << "an unreadable file is no failure";
  // A non-zero index selects file 2096, the one that was loaded.
  EXPECT_NE(GetSharedCustomTexture(cache, 1), nullptr);
  EXPECT_EQ(GetSharedCustomTexture(cache, 0), nullptr);
  env.source.Set(2097, {9, 9, 9});
  (void)env.source.TakeReads();
  EXPECT_FALSE(LoadSharedCustomTextures(cache));
  // File 2096 is not read again because its set is already held.
  EXPECT_EQ(env.source.TakeReads(), std::vector<u32>{2097});
}

}  // namespace
