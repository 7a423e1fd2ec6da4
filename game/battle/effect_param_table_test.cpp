/*
 * Loads tables from files built in memory and checks the file numbers, the presence rule, the
 * packed layout, the action map and the clean-up after failures. The fixture gives the table, the
 * file and the file source heaps of their own, so a block left behind shows which side kept it.
 * Records start from a default and are changed with Put at a byte offset, and a part's number is
 * that offset divided by 16.
 */
#include "game/battle/effect_param_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/battle/action_effects.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/battle_params.h"

namespace {

namespace fx = talv::fixtures;
constexpr u32 kFile = 9605;

// Copies the bytes, so the tests depend on the file layout and not on field names.
EffectParamRecord AsRecord(const fx::ParamRecord& r) {
  EffectParamRecord out;
  std::memcpy(&out, r.bytes.data(), sizeof out);
  return out;
}

struct EffectParamTableTest : ::testing::Test {
  // The heaps are declared before the source that uses one of them, so they are destroyed after
  // it.
  CTestHeap mainHeap;
  CTestHeap fileHeap;
  CTestHeap tableHeap;
  CFakeFileSource source{&fileHeap};
  CEffectParamTable* table = nullptr;

  EffectParamTableTest() {
    SetGameDataFileSource(&source, &mainHeap);
    table = CreateEffectParamTable(&tableHeap);
  }
  ~EffectParamTableTest() override {
    // The table goes first, so that the counts below should find nothing left in either heap.
    DestroyEffectParamTable(table);
    EXPECT_EQ(tableHeap.CountUsedBlocks(), 0u);
    EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
    // The source is a member of this fixture; the global pointer must not outlast it.
    SetGameDataFileSource(nullptr, nullptr);
  }
};

TEST(EffectParamFileIds, FollowTheDataSets) {
  struct Case {
    u32 set, id;
  };
  // The sets lie at both ends of the ranges and in the gaps: 67, 98, 103 and 127 have no file, and
  // 62 comes round to the file of 59.
  for (Case c : {Case{0, 9605}, {1, 9610}, {58, 9895}, {59, 9925}, {60, 9927}, {61, 9929}, {62, 9925}, {64, 9929},
                 {65, 9918}, {66, 9923}, {67, kNoEffectParamFile}, {98, kNoEffectParamFile}, {99, 10042},
                 {100, 10044}, {101, 10035}, {102, 10040}, {103, kNoEffectParamFile}, {113, 10109}, {119, 10121},
                 {120, 10099}, {124, 10107}, {125, 10095}, {126, 10097}, {127, kNoEffectParamFile},
                 {1000, kNoEffectParamFile}})
    EXPECT_EQ(GetEffectParamFileId(c.set), c.id) << c.set;
}

TEST(EffectParamParts, APartIsPresentWhenAnyFieldLeavesItsDefault) {
  const fx::ParamRecord base = fx::DefaultEffectParamRecord(3, 1, 2);
  EXPECT_EQ(CountPresentParts(AsRecord(base)), 1u);
  EXPECT_TRUE(IsPartPresent(AsRecord(base), 0));
  // Part numbers run from 0 to 6, so 7 is absent and not an error.
  EXPECT_FALSE(IsPartPresent(AsRecord(base), 7));

  struct Case {
    u32 at;
    bool isFloat;
    f32 value;
    u32 part;
  };
  // NaN compares unequal to everything, so a field holding it counts as changed.
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // One field changes in each row, and its offset names the part: 76 / 16 is 4 and 110 / 16 is 6.
  // The last field of a part is tried as well as the first.
  const Case cases[] = {{20, true, 0.5f, 1}, {28, false, 4, 1},   {32, true, 0.1f, 2},  {44, true, -1.f, 2},
                        {56, true, 1.f, 3},  {60, true, 0.f, 3},  {64, true, 0.f, 4},   {76, true, nan, 4},
                        {80, true, 2.f, 5},  {92, true, nan, 5},  {96, true, 0.f, 6},   {104, true, 3.f, 6},
                        {108, false, 1, 6},  {110, false, 30, 6}, {16, true, nan, 1}};
  for (const Case& c : cases) {
    fx::ParamRecord r = base;
    if (c.isFloat) r.Put<f32>(c.at, c.value);
    else if (c.at == 28) r.Put<u32>(c.at, static_cast<u32>(c.value));
    else r.Put<u16>(c.at, static_cast<u16>(c.value));
    const EffectParamRecord rec = AsRecord(r);
    for (u32 part = 1; part < 7; ++part) EXPECT_EQ(IsPartPresent(rec, part), part == c.part) << c.at << " " << part;
    // The header and the one changed part.
    EXPECT_EQ(CountPresentParts(rec), 2u) << c.at;
  }
}

TEST_F(EffectParamTableTest, RecordsPackIntoTheirPresentPartsWithTheActionMap) {
  fx::ParamRecord plain = fx::DefaultEffectParamRecord(1, 11, 101);
  // These offsets all lie in the first 16 bytes, which the header carries, so this record still
  // packs into one entry.
  plain.Put<i16>(6, 5).Put<i16>(8, 10).Put<i16>(10, 20).Put<u32>(12, 0x80000001u);
  fx::ParamRecord faded = fx::DefaultEffectParamRecord(1, 12, 102);
  // Offsets 96 and 110 fall in the same part, so three changed fields add only two entries.
  faded.Put<f32>(48, 7.f).Put<f32>(96, 0.25f).Put<u16>(110, 15);  // parts 3 and 6
  fx::ParamRecord scaled = fx::DefaultEffectParamRecord(4, 13, 103);
  scaled.Put<f32>(16, 2.f);  // part 1
  source.Set(kFile, fx::WriteParamRecordFile({plain, faded, scaled}));

  // The odd fill value would show up in any element that the load failed to write.
  std::vector<u32> map(7, 0xABCDEF);
  ASSERT_EQ(LoadEffectParamTable(table, kFile, map.data(), static_cast<u32>(map.size()), nullptr), 1u);
  EXPECT_EQ(GetEffectParamRecordCount(table), 3u);
  // Actions 0-1 start at record 0, 2-4 at record 2, and after the last record's
  // action they have none (the record count).
  EXPECT_EQ(map, (std::vector<u32>{0, 0, 2, 2, 2, 3, 3}));
  // A bare header, then a header with two parts, then a header with one.
  EXPECT_EQ(table->entryCount, 1u + 3u + 2u);

  const EffectParamHeader* h0 = GetEffectParamHeader(table, 0);
  ASSERT_NE(h0, nullptr);
  EXPECT_EQ(h0->presentMask, 0x1);
  EXPECT_EQ(h0->slotKey, 11);
  EXPECT_EQ(h0->effectId, 101);
  EXPECT_EQ(h0->jointId, 5);
  EXPECT_EQ(h0->startFrame, 10);
  EXPECT_EQ(h0->endFrame, 20);
  EXPECT_EQ(h0->flags, 0x80000001u);
  EXPECT_EQ(GetFadePart(h0), nullptr);

  const EffectParamHeader* h1 = GetEffectParamHeader(table, 1);
  EXPECT_EQ(h1->presentMask, 0x1 | 0x8 | 0x40);
  const EffectParamEntry* translation = FindPackedPart(h1, 3);
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(std::memcmp(translation->bytes, faded.bytes.data() + 48, 16), 0);
  EXPECT_EQ(FindPackedPart(h1, 1), nullptr);
  const EffectParamEntry* fade = GetFadePart(h1);
  // Parts 4 and 5 are absent, so part 6 follows part 3 with no gap.
  ASSERT_EQ(fade, translation + 1);
  f32 p4;
  u16 frames;
  std::memcpy(&p4, fade->bytes, 4);
  // The frame count lies at 110 in the record, which is 14 into part 6.
  std::memcpy(&frames, fade->bytes + 14, 2);
  EXPECT_EQ(p4, 0.25f);
  EXPECT_EQ(frames, 15);

  const EffectParamHeader* h2 = GetEffectParamHeader(table, 2);
  EXPECT_EQ(h2->presentMask, 0x3);
  EXPECT_EQ(std::memcmp(FindPackedPart(h2, 1)->bytes, scaled.bytes.data() + 16, 16), 0);
  EXPECT_EQ(GetEffectParamHeader(table, 3), nullptr);
}

// The action effect set reads a loaded table through its own view.
TEST_F(EffectParamTableTest, TheActionEffectViewFindsTheSameParts) {
  fx::ParamRecord faded = fx::DefaultEffectParamRecord(0, 1, 2);
  faded.Put<f32>(48, 7.f).Put<f32>(96, 0.25f).Put<u16>(110, 15);  // parts 3 and 6
  source.Set(kFile, fx::WriteParamRecordFile({fx::DefaultEffectParamRecord(0, 0, 1), faded}));
  u32 map[2];
  ASSERT_EQ(LoadEffectParamTable(table, kFile, map, 2, nullptr), 1u);
  const ActionEffectTable view = ActionEffectTableOf(*table);
  EXPECT_EQ(view.recordCount, 2u);
  EXPECT_EQ(view.entryCount, table->entryCount);
  const EffectParamHeader* h1 = GetEffectParamHeader(table, 1);
  // The addresses are compared, not the contents: the view has to point into the table's own
  // arrays.
  ASSERT_EQ(&view.entries[view.index[1]], h1);
  for (u32 part = 1; part <= 6; ++part) {
    const EffectParamEntry* packed = FindPackedPart(h1, part);
    // Covers absent parts too, where both look-ups must give null.
    EXPECT_EQ(GetEffectParamPart(view, h1, part), packed ? packed->bytes : nullptr) << part;
  }
}

TEST_F(EffectParamTableTest, OutOfOrderAndNegativeActionsNeverMoveTheMapBack) {
  source.Set(kFile, fx::WriteParamRecordFile({fx::DefaultEffectParamRecord(2, 0, 0),
                                              fx::DefaultEffectParamRecord(-1, 0, 0),
                                              fx::DefaultEffectParamRecord(1, 0, 0),
                                              fx::DefaultEffectParamRecord(9, 0, 0)}));
  std::vector<u32> map(5);
  ASSERT_EQ(LoadEffectParamTable(table, kFile, map.data(), 5, nullptr), 1u);
  // Record 0 claims actions 0-2, the records for -1 and 1 come too late to claim any, and record 3
  // takes 3 and 4, where the map ends before its action 9.
  EXPECT_EQ(map, (std::vector<u32>{0, 0, 0, 3, 3}));
}

TEST_F(EffectParamTableTest, AnEmptyFileGivesEveryActionNoRecords) {
  source.Set(kFile, fx::WriteParamRecordFile({}));
  std::vector<u32> map(3, 7);
  ASSERT_EQ(LoadEffectParamTable(table, kFile, map.data(), 3, nullptr), 1u);
  // Here 0 is the record count and means no record, not record 0; a reader has to compare with the
  // count first.
  EXPECT_EQ(map, (std::vector<u32>{0, 0, 0}));
  EXPECT_EQ(GetEffectParamHeader(table, 0), nullptr);
}

TEST_F(EffectParamTableTest, BadFilesAndFailedAllocationsLeaveAnEmptyTable) {
  const fx::ParamRecord r = fx::DefaultEffectParamRecord(0, 0, 0);
  std::vector<u8> cut = fx::WriteParamRecordFile({r, r});
  // One missing byte makes the second record incomplete, and the whole file is refused, not just
  // that record.
  cut.pop_back();
  // 65,536 records of two entries each: more entries than 16-bit numbers reach.
  fx::ParamRecord two = r;
  two.Put<f32>(16, 3.f);
  std::vector<u8> tooMany = fx::WriteParamRecordFile({});
  // The count is little-endian, so a 1 in byte 2 stands for 0x10000.
  tooMany[0] = 0;
  tooMany[2] = 1;  // 65,536
  for (u32 i = 0; i < 65536; ++i) tooMany.insert(tooMany.end(), two.bytes.begin(), two.bytes.end());
  // The first file is one byte short of the 16-byte header.
  const std::vector<std::vector<u8>> files = {std::vector<u8>(15, 0), cut, fx::WriteParamRecordFile({r}, 0x7FFFFFFF),
                                              tooMany};

  std::vector<u32> map(4);
  // A good load first, so each failure also drops what was there.
  source.Set(kFile, fx::WriteParamRecordFile({r}));
  for (const std::vector<u8>& file : files) {
    ASSERT_EQ(LoadEffectParamTable(table, kFile, map.data(), 4, nullptr), 1u);
    source.Set(kFile, file);
    EXPECT_EQ(LoadEffectParamTable(table, kFile, map.data(), 4, nullptr), 0u) << file.size();
    EXPECT_EQ(GetEffectParamRecordCount(table), 0u);
    EXPECT_EQ(table->entries, nullptr);
    EXPECT_EQ(tableHeap.CountUsedBlocks(), 1u);  // the table object alone
    EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
    // Puts the good file back for the load at the top of the next round.
    source.Set(kFile, fx::WriteParamRecordFile({r}));
  }

  source.Remove(kFile);
  EXPECT_EQ(LoadEffectParamTable(table, kFile, map.data(), 4, nullptr), 0u);

  source.Set(kFile, fx::WriteParamRecordFile({r, r}));
  // A load makes two allocations, entries and then index. Allowing none fails the first; allowing
  // one fails the second, and the entries already obtained must be freed.
  for (u32 allowed : {0u, 1u}) {
    tableHeap.FailAfter(allowed);
    EXPECT_EQ(LoadEffectParamTable(table, kFile, map.data(), 4, nullptr), 0u) << allowed;
    tableHeap.SetFailAllocations(false);
    EXPECT_EQ(tableHeap.CountUsedBlocks(), 1u);
    EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
  }
  ASSERT_EQ(LoadEffectParamTable(table, kFile, map.data(), 4, &mainHeap), 1u);
  EXPECT_EQ(mainHeap.CountUsedBlocks(), 0u);  // the file went back to the heap it was read into
  // Frees the arrays but not the table object, which is the one block left.
  FreeEffectParamTable(table);
  EXPECT_EQ(tableHeap.CountUsedBlocks(), 1u);
}

}  // namespace
