// Sprite rows, record arrays, resource groups and sets loaded at once.
#include "game/ui/draw2d/sprite_group.h"

#include "engine/core/link_data.h"
#include "engine/gfx/tex_context.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

using talv::fixtures::WriteSheetFile;

// Textures a sheet's rows refer to.
u32 SheetTextures(u32 sheetId, u32 sprites) {
  // Starts at 1 so a sheet whose rows all use texture 0 gets one texture. The count is the highest
  // index plus one: sprite 230 of sheet 17217 lies in texture 3, so its 231 sprites need at least
  // four.
  u32 n = 1;
  for (u32 k = 0; k < sprites; ++k) n = std::max<u32>(n, GetSpriteRectRow(sheetId, k).textureIndex + 1u);
  return n;
}

// The row's numbers are texture index, sprite index, x, y, width, height, texture width and
// texture height. {2, 159, 1272, 1020, 540, 48, 2048, 2048} is sprite 159 in texture 2, 540 by 48
// texels at (1272, 1020).
struct S_ROW_CASE {
  u32 sheet, sprite;
  SUiSpriteRect row;
};

TEST(SpriteRects, RowsBySheetIdAndTheDefaultRow) {
  const S_ROW_CASE cases[] = {
      {8650, 0, {0, 0, 0, 0, 180, 216, 256, 256}},
      {8690, 0, {0, 0, 0, 0, 180, 216, 256, 256}},
      {17703, 0, {0, 0, 0, 0, 420, 64, 512, 64}},
      {17693, 0, {0, 0, 0, 0, 256, 64, 256, 64}},
      {17779, 0, {0, 0, 0, 0, 540, 64, 1024, 64}},
      {17421, 0, {0, 0, 0, 0, 828, 120, 1024, 128}},
      {17420, 0, {0, 0, 0, 0, 768, 120, 1024, 128}},
      {18283, 0, {0, 0, 0, 0, 676, 120, 1024, 128}},
      {225000, 0, {0, 0, 0, 0, 432, 240, 512, 256}},
      {85000, 1, {1, 1, 0, 0, 1536, 360, 2048, 512}},
      {100000, 0, kDefaultSpriteRect},
      {17217, 0, {0, 0, 0, 0, 192, 192, 1024, 1024}},
      {17217, 1, {0, 1, 192, 0, 192, 192, 1024, 1024}},
      {17217, 56, {2, 56, 972, 1440, 36, 24, 2048, 2048}},
      {17217, 117, {2, 117, 480, 888, 48, 24, 2048, 2048}},
      {17217, 159, {2, 159, 1272, 1020, 540, 48, 2048, 2048}},
      {17217, 230, {3, 230, 0, 0, 32, 24, 32, 32}},
      // Beyond a table: the default row, never past its end.
      {17217, 231, kDefaultSpriteRect},
      {8650, 1, kDefaultSpriteRect},
  };
  for (const S_ROW_CASE& c : cases) {
    const SUiSpriteRect& r = GetSpriteRectRow(c.sheet, c.sprite);
    EXPECT_EQ(std::memcmp(&r, &c.row, sizeof r), 0) << c.sheet << " " << c.sprite << ": " << r.x << "," << r.y << " "
                                                    << r.w << "x" << r.h << " of " << r.texWidth << "x" << r.texHeight;
  }
  // A record without a sheet or without a row: the whole texture.
  for (const auto& [sheet, sprite] : {std::pair{kNoSheetId, 3u}, {17217u, kNoSpriteIndex}}) {
    // Each pair lacks one half of the key. Sheet 17217 has rows, so in the second pair the missing
    // sprite index alone must select the default row.
    SUiSpriteRecord record{};
    record.sheetId = sheet;
    record.spriteIndex = sprite;
    f32 uv[4];
    GetSpriteRectUV(GetSpriteRect(record), uv);
    EXPECT_EQ(std::vector<f32>(uv, uv + 4), (std::vector<f32>{0, 0, 1, 1}));
  }
  // Every generated range is sorted and every row lies inside its texture.
  for (u32 i = 0; i < kSpriteRectRangeCount; ++i) {
    const SUiSpriteRectRange& range = kSpriteRectRanges[i];
    EXPECT_LE(range.first, range.last);
    // The first range has no predecessor. The others must start strictly above the previous end,
    // so ranges cannot overlap and a sheet id falls in at most one.
    if (i) {
      EXPECT_GT(range.first, kSpriteRectRanges[i - 1].last);
    }
    for (u32 k = 0; k < range.rowCount; ++k) {
      // Rows are numbered from 0 without gaps, so a sprite index is also the row's position in its
      // table.
      EXPECT_EQ(range.rows[k].spriteIndex, k);
      EXPECT_LE(range.rows[k].x + range.rows[k].w, range.rows[k].texWidth);
    }
  }
}

class SpriteGroupTest : public talv::testing::UiTest {
 protected:
  void ReleaseUiObjects() override {
    for (CUiResourceGroup& g : groups) g.Unload();
    set.Release();
  }
  // Sheet `id` with as many textures as its rows need.
  void AddSheet(u32 id, u32 sprites, bool compressed) {
    files.Set(id, WriteSheetFile(SheetTextures(id, sprites), compressed));
  }
  // callerSupplied stays 0, so the group reads file `id` and uses the id as the sheet id too.
  static S_UI_GROUP_FILE File(u32 id, u32 sprites, bool compressed) {
    S_UI_GROUP_FILE f;
    f.fileId = id;
    f.spriteCount = sprites;
    f.compressed = compressed;
    return f;
  }

  CUiResourceGroup groups[2];
  CUiResourceGroupSet set;
};

// Sheet 7406 takes records 0 to 15 and 17217 takes 16 to 246, so sprite 5 of the second is record
// 21 and 247 is the first index outside.
TEST_F(SpriteGroupTest, TwoSheetsGiveBaseIndicesAndRecordsFromTheirRows) {
  AddSheet(7406, 16, true);
  AddSheet(17217, 231, true);
  const S_UI_GROUP_FILE list[2] = {File(7406, 16, true), File(17217, 231, true)};
  CUiResourceGroup& g = groups[0];
  ASSERT_TRUE(g.Load(list, 2, nullptr));
  EXPECT_FALSE(g.IsReady());
  EXPECT_EQ(g.GetRecordCount(), 0u);
  ASSERT_TRUE(g.Poll());
  ASSERT_TRUE(g.IsReady());
  EXPECT_EQ(g.GetRecordCount(), 247u);
  EXPECT_EQ(g.GetBaseIndex(7406), 0u);
  EXPECT_EQ(g.GetBaseIndex(17217), 16u);
  // An unknown sheet gets base 0, the same as 7406, which is why HasSheet is checked as well.
  EXPECT_EQ(g.GetBaseIndex(12345), 0u);
  EXPECT_TRUE(g.HasSheet(17217));
  EXPECT_FALSE(g.HasSheet(12345));
  const SUiSpriteRecord* r = g.GetSprite(17217, 5);
  ASSERT_EQ(r, g.GetRecord(21));
  EXPECT_EQ(r->sheetId, 17217u);
  EXPECT_EQ(r->spriteIndex, 5u);
  EXPECT_EQ(r->width, 192.0f);
  EXPECT_EQ(r->textureSet, g.GetTextureSet(1));
  EXPECT_EQ(r->texture, g.GetTextureSet(1)->GetSlot(0));
  const SUiSpriteRecord* strip = g.GetSprite(17217, 159);
  EXPECT_EQ(strip->textureIndex, 2);
  EXPECT_EQ(strip->width, 540.0f);
  EXPECT_EQ(strip->height, 48.0f);
  EXPECT_EQ(strip->texture, g.GetTextureSet(1)->GetSlot(2));
  EXPECT_EQ(g.GetRecord(247), nullptr);

  // A group is loaded once between unloads.
  EXPECT_FALSE(g.Load(list, 2, nullptr));
  g.Unload();
  EXPECT_TRUE(g.IsEmpty());
  EXPECT_EQ(g.GetRecordCount(), 0u);
  ASSERT_TRUE(g.Load(list, 1, nullptr));
  EXPECT_TRUE(g.Poll());
}

// File ids 1 and 2 just key the stored bytes. Both groups name sheet 17217, so their records come
// from the same rows and the two differ in how the textures were read.
TEST_F(SpriteGroupTest, ACompressedAndAPlainCopyGiveEqualRecordsAndTexels) {
  files.Set(1, WriteSheetFile(4, true));
  files.Set(2, WriteSheetFile(4, false));
  // Caller-supplied data for the same sheet id.
  S_UI_GROUP_FILE a = File(1, 231, true), b = File(2, 231, false);
  for (S_UI_GROUP_FILE* f : {&a, &b}) {
    const std::vector<u8>& bytes = files.Get(f->fileId);
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    // The group frees this copy to the file heap when polled, so it must come from that heap and
    // is not freed here.
    f->data = fileHeap.AllocAligned(bytes.size(), 16, &info);
    std::memcpy(f->data, bytes.data(), bytes.size());
    f->size = static_cast<u32>(bytes.size());
    f->sheetId = 17217;
    f->callerSupplied = 1;
  }
  ASSERT_TRUE(groups[0].Load(&a, 1, nullptr));
  ASSERT_TRUE(groups[1].Load(&b, 1, nullptr));
  ASSERT_TRUE(groups[0].Poll());
  ASSERT_TRUE(groups[1].Poll());
  ASSERT_EQ(groups[0].GetRecordCount(), groups[1].GetRecordCount());
  for (u32 i = 0; i < groups[0].GetRecordCount(); ++i) {
    const SUiSpriteRecord* x = groups[0].GetRecord(i);
    const SUiSpriteRecord* y = groups[1].GetRecord(i);
    EXPECT_EQ(x->sheetId, y->sheetId);
    EXPECT_EQ(x->textureIndex, y->textureIndex);
    EXPECT_EQ(x->width, y->width);
    EXPECT_EQ(x->height, y->height);
    ASSERT_TRUE(x->texture && y->texture);
  }
  for (i32 t = 0; t < 4; ++t) {
    const orgl::S_TEXTURE_BINDING* x = groups[0].GetTextureSet(0)->GetSlot(t);
    const orgl::S_TEXTURE_BINDING* y = groups[1].GetTextureSet(0)->GetSlot(t);
    EXPECT_EQ(Bytes(x->resource.get(), 0), Bytes(y->resource.get(), 0)) << t;
  }
}

TEST_F(SpriteGroupTest, ABadSheetFailsThePollAndLeavesNothingAlive) {
  const u32 baseline = plat::test::LiveGpuObjects();
  AddSheet(7406, 16, true);
  std::vector<u8> corrupt = WriteSheetFile(4, true);
  // The middle byte lies well past the 4-byte prefix, so the damage falls in the block stream and
  // must be reported as a bad block.
  corrupt[corrupt.size() / 2] ^= 0x5A;
  files.Set(17217, corrupt);
  files.Set(7405, std::vector<u8>{1, 0, 0});  // shorter than the prefix
  files.Set(17226, WriteSheetFile(1, false));
  // What was wrong is noted for the failed step's report.
  const std::pair<u32, orgl::E_LINK_DATA_DAMAGE> cases[] = {{17217, orgl::eLINK_DAMAGE_BAD_BLOCK},
                                                            {7405, orgl::eLINK_DAMAGE_ENDS_EARLY}};
  for (const auto& [bad, what] : cases) {
    CUiResourceGroup& g = groups[0];
    // The bad sheet sits between two good ones: when Poll stops there, the first already has a
    // texture set and the third still has file data, and both must be freed.
    const S_UI_GROUP_FILE list[3] = {File(7406, 16, true), File(bad, 8, true), File(17226, 82, false)};
    ASSERT_TRUE(g.Load(list, 3, nullptr));
    orgl::ClearLinkDataDamage();
    EXPECT_FALSE(g.Poll()) << bad;
    orgl::S_LINK_DATA_DAMAGE noted;
    ASSERT_TRUE(orgl::TakeLinkDataDamage(&noted)) << bad;
    EXPECT_EQ(noted.id, bad);
    EXPECT_EQ(noted.what, what) << bad;
    EXPECT_EQ(g.GetRecordCount(), 0u);
    EXPECT_EQ(g.GetTextureSet(0), nullptr);
    g.Unload();
    EXPECT_EQ(plat::test::LiveGpuObjects(), baseline);
  }
  // A missing file fails the load at once.
  const S_UI_GROUP_FILE missing[2] = {File(7406, 16, true), File(4242, 1, true)};
  // File 7406 is read before 4242 is found missing, so the group must give that data back to be
  // empty again.
  EXPECT_FALSE(groups[0].Load(missing, 2, nullptr));
  EXPECT_TRUE(groups[0].IsEmpty());
}

TEST_F(SpriteGroupTest, LooseTexturesGiveOneRecordATextureAtItsSize) {
  talv::fixtures::SheetFileOptions options;
  options.textureCount = 2;
  // Sizes are exponents of two: {4, 5} is 16 by 32, which record 1 must report. Three sprites are
  // asked for below, one more than there are textures.
  options.log2Sizes = {{3, 2}, {4, 5}};
  files.Set(900, talv::fixtures::WriteSheetFile(options));
  S_UI_GROUP_FILE f = File(900, 3, false);
  const std::vector<u8>& bytes = files.Get(900);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  f.data = fileHeap.AllocAligned(bytes.size(), 16, &info);
  std::memcpy(f.data, bytes.data(), bytes.size());
  f.size = static_cast<u32>(bytes.size());
  f.sheetId = kLooseTexturesSheetId;
  f.callerSupplied = 1;
  ASSERT_TRUE(groups[0].Load(&f, 1, nullptr));
  ASSERT_TRUE(groups[0].Poll());
  const SUiSpriteRecord* r = groups[0].GetRecord(1);
  EXPECT_EQ(r->sheetId, kNoSheetId);
  EXPECT_EQ(r->spriteIndex, kNoSpriteIndex);
  EXPECT_EQ(r->width, 16.0f);
  EXPECT_EQ(r->height, 32.0f);
  EXPECT_NE(r->texture, nullptr);
  // More sprites than textures: the extra record has none.
  EXPECT_EQ(groups[0].GetRecord(2)->texture, nullptr);
  EXPECT_EQ(groups[0].GetRecord(2)->width, 0.0f);
}

TEST_F(SpriteGroupTest, RecordArraysRefuseToOverfill) {
  CSpriteRecordArray records;
  ASSERT_TRUE(records.Create(20, &mainHeap));
  EXPECT_EQ(records.Append(17226, 16, nullptr), 16u);
  EXPECT_EQ(records.Append(17226, 5, nullptr), 0u);
  // The refused 5 left the count at 16, so 4 more fit exactly. Sprite numbers restart at 0 with a
  // new batch, hence record 19 is sprite 3.
  EXPECT_EQ(records.Append(17226, 4, nullptr), 20u);
  EXPECT_EQ(records.Get(19)->spriteIndex, 3u);
  EXPECT_EQ(records.Get(19)->texture, nullptr);
  SUiSpriteRecord runtime{};
  orgl::S_TEXTURE_BINDING binding;
  binding.width = 64;
  binding.height = 32;
  CSpriteRecordArray::SetTextureRecord(&runtime, &binding);
  EXPECT_EQ(runtime.sheetId, kRuntimeTextureSheetId);
  EXPECT_EQ(runtime.width, 64.0f);
  // The record keeps the texture's own width of 64, while the rect comes from the row look-up for
  // sheet 49999 and is 256 wide.
  EXPECT_EQ(GetSpriteRect(runtime).w, 256);
  records.Release(&mainHeap);
  EXPECT_EQ(records.GetCapacity(), 0u);
}

TEST_F(SpriteGroupTest, ASetEvictsTheLeastRecentlyFoundAndRenumbersAtItsLimit) {
  for (u32 id = 8627; id < 8633; ++id) AddSheet(id, 1, true);
  ASSERT_TRUE(set.Init(nullptr, 4));
  // The counter starts at 1, so these loads are uses 2 to 5. Finding 8630 first changes nothing,
  // as it is already the newest; the next six finds take 6 to 11.
  for (u32 id = 8627; id < 8631; ++id) ASSERT_TRUE(set.Request(id, false));
  for (u32 id = 8627; id < 8631; ++id) EXPECT_TRUE(set.IsReady(id));
  // Found in the order 8630, 8627, 8629, 8628: 8628 is the oldest.
  for (u32 id : {8630u, 8627u, 8629u, 8628u, 8630u, 8627u, 8629u}) ASSERT_NE(set.Find(id), nullptr);
  // 8628 was last found at use 8, below 9, 10 and 11 for 8630, 8627 and 8629, so its slot goes to
  // 8631, which gets use 12.
  ASSERT_TRUE(set.Request(8631, false));
  EXPECT_FALSE(set.HasId(8628));
  EXPECT_TRUE(set.IsReady(8631));
  const CUiResourceGroup* g = set.Find(8631);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetRecord(0)->width, 180.0f);

  // At the counter's maximum the uses are renumbered and the order kept.
  set.SetUseCounter(0xFFFFFFFF);
  ASSERT_NE(set.Find(8627), nullptr);
  // Renumbering ranks 8630, 8627, 8629 and 8631 as 1 to 4 and sets the counter to 4; the find then
  // makes 8627 use 5.
  EXPECT_LT(set.GetUseCounter(), 16u);
  // 8630 is the least recently found now.
  ASSERT_TRUE(set.Request(8632, false));
  // 8630 has the smallest number, 1, and is evicted; 8629 has 3 and 8627 has 5.
  EXPECT_FALSE(set.HasId(8630));
  EXPECT_TRUE(set.HasId(8629));
  EXPECT_TRUE(set.HasId(8627));

  // A failed load frees its slot.
  EXPECT_TRUE(set.Request(4242, false));
  // The request returns true although file 4242 does not exist, since the load was tried; the
  // absent id is what shows the failure. 8629, the oldest by then, was evicted for it.
  EXPECT_FALSE(set.HasId(4242));
  set.UnloadAll();
  for (u32 i = 0; i < set.GetSlotCount(); ++i) EXPECT_EQ(set.GetSlotId(i), CUiResourceGroupSet::kFreeId);
}

// A screen's own pictures are found in whichever bank group holds them once
// their textures exist; before that, and for a sheet no group holds, the
// look-up falls back to set 1, which answers nothing while it has no slots.
TEST_F(SpriteGroupTest, TheBankFindsAPictureInTheReadyGroupThatHoldsIt) {
  CImageBank bank;
  AddSheet(17408, 1, true);
  AddSheet(18310, 1, true);
  const S_UI_GROUP_FILE banner = File(17408, 1, true), common = File(18310, 1, true);
  ASSERT_TRUE(bank.Group(5).Load(&banner, 1, nullptr));
  ASSERT_TRUE(bank.Group(4).Load(&common, 1, nullptr));
  EXPECT_EQ(bank.FindGroupSprite(17408), nullptr) << "read, no textures yet";
  ASSERT_TRUE(bank.Group(5).Poll());
  ASSERT_TRUE(bank.Group(4).Poll());
  EXPECT_EQ(bank.FindGroupSprite(17408), bank.Group(5).GetRecord(0));
  EXPECT_EQ(bank.GetHeldOrSetSprite(18310), bank.Group(4).GetRecord(0));
  // Neither loaded group holds 17409. The answer must be null and not record 0, which
  // GetBaseIndex's 0 for an unknown sheet would lead to.
  EXPECT_EQ(bank.FindGroupSprite(17409), nullptr);
  EXPECT_EQ(bank.GetHeldOrSetSprite(17409), nullptr);
  bank.Term();
  EXPECT_EQ(bank.FindGroupSprite(17408), nullptr);
}

}  // namespace
