// Effect banks over a fake archive: sets sharing effects, the set options,
// numbers past the slots, by-order loading, loader 2's missing ids, and the
// bounds checks on list, info and record-table files.
#include "game/effect/effect_bank.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/resource.h"
#include "engine/core/system.h"
#include "engine/effect/effect_object.h"
#include "game/data/fake_file_source.h"
#include "game/effect/effect_controller.h"
#include "tools/fixtures/effect_archive.h"

namespace effect_bank_test {
namespace {

using talv::fixtures::EffectListEntry;
using talv::fixtures::SimpleEffectObjectFile;
using talv::fixtures::WriteEffectInfoFile;
using talv::fixtures::WriteEffectListFile;

// Fixture that gives each test a fake archive, a heap and an empty bank. Banks find their files
// through the process-wide source set here, so a test only has to fill `source` by file number
// before it loads.
class EffectBankTest : public ::testing::Test {
 protected:
  EffectBankTest() : source(&heap) {
    // The engine system is made only when none exists yet, and `system` stays null otherwise, so
    // the destructor releases just the one this fixture created.
    if (!orgl::g_pSystem) system = orgl::CDX11System::Create(systemBlock.data(), systemBlock.size(), nullptr);
    SetGameDataFileSource(&source, &heap);
  }
  ~EffectBankTest() override {
    // Runs before the members are destroyed, so the global pointer never outlives `source` and
    // `heap`.
    SetGameDataFileSource(nullptr, nullptr);
    if (system) orgl::ReleaseResourceRef(system);
  }
  // Entries keep the order of `numbers`, which the by-order test depends on; each payload is a
  // readable file with one object.
  static std::vector<EffectListEntry> List(std::initializer_list<u16> numbers) {
    std::vector<EffectListEntry> out;
    for (u16 n : numbers) out.push_back({n, SimpleEffectObjectFile(1), {}});
    return out;
  }

  std::vector<u8> systemBlock = std::vector<u8>(4 << 20);
  orgl::CDX11System* system = nullptr;
  // Declared before `source` and `bank`, which hold its address: members are destroyed in reverse
  // order, so the heap goes after both.
  CTestHeap heap;
  CFakeFileSource source;
  CEffectBank bank{&heap, &heap, nullptr};
};

// Number 40 is in both lists. Its use count goes 1, 2, 1 and then to nothing, and the object
// pointer must stay the same until the last set is gone, while 41 and 42 leave with their own set.
TEST_F(EffectBankTest, SetsSharingAnEffectShareOneObjectUntilBothUnload) {
  source.Set(1, WriteEffectListFile(List({40, 41})));
  source.Set(2, WriteEffectListFile(List({40, 42})));
  source.Set(3, WriteEffectInfoFile(std::vector<u32>(1400, 0)));
  ASSERT_TRUE(bank.CreateSlots(kEffectSetBits));
  ASSERT_TRUE(bank.LoadInfo(3));
  const i32 a = bank.RegisterSet(1, {1, 1});
  const i32 b = bank.RegisterSet(2, {1, 1});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, a);
  ASSERT_TRUE(bank.LoadSet(static_cast<u32>(a), nullptr, nullptr, &heap));
  orgl::CEffectObject* shared = bank.GetEffect(40);
  ASSERT_NE(shared, nullptr);
  ASSERT_TRUE(bank.LoadSet(static_cast<u32>(b), nullptr, nullptr, &heap));
  EXPECT_EQ(bank.GetEffect(40), shared);
  EXPECT_EQ(bank.GetUseCount(40), 2u);
  EXPECT_EQ(bank.GetUseCount(42), 1u);
  bank.UnloadSet(static_cast<u32>(a));
  EXPECT_EQ(bank.GetEffect(40), shared);
  EXPECT_EQ(bank.GetEffect(41), nullptr);
  EXPECT_EQ(bank.GetUseCount(40), 1u);
  bank.UnloadSet(static_cast<u32>(b));
  EXPECT_EQ(bank.GetEffect(40), nullptr);
  EXPECT_EQ(bank.GetEffect(42), nullptr);
  // Unloading a set also removes its registration.
  EXPECT_EQ(bank.GetSetCount(), 0u);
  bank.Unload();
}

TEST_F(EffectBankTest, OptionsAndSlotsDecideWhichNumbersASetTakes) {
  std::vector<u32> info(1400, 0);
  info[5] = kEffectInfoOption1;
  info[6] = kEffectInfoOption2;
  source.Set(1, WriteEffectListFile(List({5, 6, 7, 3})));
  source.Set(3, WriteEffectInfoFile(info));
  ASSERT_TRUE(bank.CreateSlots(5));  // numbers 5, 6 and 7 lie past the slots
  ASSERT_TRUE(bank.LoadInfo(3));
  // The options are in the order option1, option2, so this set refuses effects flagged
  // kEffectInfoOption1 and accepts those flagged kEffectInfoOption2.
  const i32 s = bank.RegisterSet(1, {0, 1});
  ASSERT_GT(s, 0);
  ASSERT_TRUE(bank.LoadSet(static_cast<u32>(s), nullptr, nullptr, &heap));
  // Five slots are numbers 0 to 4, so only 3 of the four listed effects can be held. The load
  // still succeeds.
  EXPECT_NE(bank.GetEffect(3), nullptr);
  EXPECT_EQ(bank.GetEffect(5), nullptr);
  EXPECT_EQ(bank.GetInfoFlag(5, kEffectInfoOption1), 0u);  // past the slots: no flag either
  bank.Unload();

  // With every slot: option 1 off leaves out the info-0x80 effect only.
  ASSERT_TRUE(bank.CreateSlots(kEffectSetBits));
  ASSERT_TRUE(bank.LoadInfo(3));
  const i32 t = bank.RegisterSet(1, {0, 1});
  ASSERT_TRUE(bank.LoadSet(static_cast<u32>(t), nullptr, nullptr, &heap));
  EXPECT_EQ(bank.GetEffect(5), nullptr);
  EXPECT_NE(bank.GetEffect(6), nullptr);
  EXPECT_NE(bank.GetEffect(7), nullptr);
  // The options the other way round: 5 comes in now and 6 is refused, but the object the first set
  // loaded for 6 stays in its slot.
  const i32 u = bank.RegisterSet(1, {1, 0});
  ASSERT_TRUE(bank.LoadSet(static_cast<u32>(u), nullptr, nullptr, &heap));
  EXPECT_NE(bank.GetEffect(5), nullptr);
  EXPECT_EQ(bank.GetUseCount(6), 1u);  // only the first set took it
  bank.Unload();
}

TEST_F(EffectBankTest, ByOrderLoadingNumbersTheEntriesInTurn) {
  source.Set(1, WriteEffectListFile(List({900, 17, 4})));
  ASSERT_TRUE(bank.CreateSlots(kEffectSetBits));
  EffectByteMask all;
  all.all = true;
  ASSERT_TRUE(bank.LoadList(1, all, nullptr, nullptr, &heap, true));
  // Entries 900, 17 and 4 land in slots 0, 1 and 2; their own numbers are ignored.
  for (u32 n = 0; n < 3; ++n) EXPECT_NE(bank.GetEffect(n), nullptr) << n;
  EXPECT_EQ(bank.GetEffect(900), nullptr);
  EXPECT_EQ(bank.GetEffect(17), nullptr);
  bank.Unload();
  ASSERT_TRUE(bank.CreateSlots(kEffectSetBits));
  ASSERT_TRUE(bank.LoadList(1, all, nullptr, nullptr, &heap, false));
  EXPECT_NE(bank.GetEffect(900), nullptr);
  EXPECT_EQ(bank.GetEffect(1), nullptr);
  bank.Unload();
}

TEST_F(EffectBankTest, LoaderTwoWithoutFilesLoadsNothingAndSucceeds) {
  CEffectBank* banks[kEffectBankCount] = {};
  CEffectBank b0{&heap, &heap, nullptr}, b1{&heap, &heap, nullptr}, b2{&heap, &heap, nullptr}, b3{&heap, &heap, nullptr};
  banks[0] = &b0;
  banks[1] = &b1;
  banks[2] = &b2;
  banks[3] = &b3;
  CEffectBankLoader2 loader(banks);
  // 10 and 19 are the gaps in loader 2's range and 28 is the first id past it. Bank 3 stays
  // without slots, yet the id counts as loaded and each further Load replaces it.
  for (u32 id : {10u, 19u, 28u}) {
    EXPECT_TRUE(loader.Load(id, false)) << id;
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_EQ(loader.GetLoadedId(), id);
    EXPECT_EQ(b3.GetSlotCount(), 0u);
  }
  // List files start at 70, so id 9 gives 79.
  EXPECT_EQ(loader.GetListFile(9), 79u);
  loader.Unload();
}

// A payload the engine cannot read is skipped by its size; a payload past
// the file's end ends the operation.
TEST_F(EffectBankTest, ListFilesAreReadInsideTheirBounds) {
  std::vector<EffectListEntry> entries = List({1, 2});
  // Only the payload is damaged; the entry's size still fits, so the reader can step over it and
  // reach entry 2.
  entries[0].payload = std::vector<u8>(24, 0xEE);
  source.Set(1, WriteEffectListFile(entries));
  ASSERT_TRUE(bank.CreateSlots(kEffectSetBits));
  const i32 s = bank.RegisterSet(1, {1, 1});
  ASSERT_GT(s, 0);
  ASSERT_TRUE(bank.LoadSet(static_cast<u32>(s), nullptr, nullptr, &heap));
  EXPECT_EQ(bank.GetEffect(1), nullptr);
  EXPECT_NE(bank.GetEffect(2), nullptr);
  bank.UnloadSet(static_cast<u32>(s));

  std::vector<EffectListEntry> longer = List({3});
  // The entry claims almost 2 GiB while the file holds one small object.
  longer[0].payloadSize = 0x7FFFFFF0u;
  source.Set(2, WriteEffectListFile(longer));
  EXPECT_EQ(bank.RegisterSet(2, {1, 1}), -1);
  EXPECT_EQ(bank.GetSetCount(), 0u);  // no half-made set
  EffectByteMask all;
  all.all = true;
  EXPECT_FALSE(bank.LoadList(2, all, nullptr, nullptr, &heap, false));
  EXPECT_EQ(bank.GetEffect(3), nullptr);
  // Three bytes cannot hold the 20-byte list head.
  source.Set(3, {1, 2, 3});
  EXPECT_EQ(bank.RegisterSet(3, {1, 1}), -1);
  EXPECT_EQ(bank.RegisterSet(99, {1, 1}), -1);  // no such file
  bank.Unload();
}

TEST_F(EffectBankTest, InfoRecordsMustLieInsideTheFile) {
  // Eight slots but only three records, so number 3 has a slot without a record and 100 has
  // neither.
  ASSERT_TRUE(bank.CreateSlots(8));
  std::vector<u8> info = WriteEffectInfoFile({kEffectInfoList8, 0, kEffectInfoScreen});
  source.Set(1, info);
  ASSERT_TRUE(bank.LoadInfo(1));
  EXPECT_EQ(bank.GetInfoFlag(2, kEffectInfoScreen), kEffectInfoScreen);
  EXPECT_EQ(bank.GetInfoFlag(3, 0xFFFFFFFFu), 0u);  // past the records
  EXPECT_EQ(bank.GetInfoFlag(100, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(bank.GetUseCount(100), 0u);
  info.resize(info.size() - 1);  // the last record cut short
  source.Set(2, info);
  EXPECT_FALSE(bank.LoadInfo(2));
  // Number 0 had kEffectInfoList8 from the first file; after the failed load it reads 0, so the
  // old records do not survive.
  EXPECT_EQ(bank.GetInfoFlag(0, 0xFFFFFFFFu), 0u);
  source.Set(3, {1, 0, 0});
  EXPECT_FALSE(bank.LoadInfo(3));
  bank.Unload();
}

TEST_F(EffectBankTest, RecordTablesNeedTheirRecordsAndAPositiveCount) {
  struct Case {
    i32 count;
    u32 size;
    // A table needs 16 + count * 64 bytes: two records take 144, so 143 is refused. A count of 0
    // needs only the head. For 0x7FFFFFFF the product no longer fits in 32 bits, and 80 bytes must
    // still be refused.
    bool ok;
  } cases[] = {{2, 16 + 2 * 64, true}, {2, 16 + 2 * 64 - 1, false}, {-1, 16 + 64, false},
               {0, 16, true},          {0, 15, false},              {0x7FFFFFFF, 16 + 64, false}};
  for (const Case& c : cases) {
    std::vector<u8> bytes(c.size, 0);
    if (c.size >= 4) std::memcpy(bytes.data(), &c.count, 4);
    CEffectRecordTable table;
    table.SetLinkedObject(&heap);
    EXPECT_EQ(table.LoadBytes(bytes.data(), c.size), c.ok) << c.count << " " << c.size;
    if (c.ok) {
      EXPECT_EQ(table.GetCount(), c.count);
      // The count itself is the first id past the table; with no records that is id 0.
      EXPECT_EQ(table.Get(c.count), nullptr);
      EXPECT_EQ(table.Get(-1), nullptr);
    }
  }
}

}  // namespace
}  // namespace effect_bank_test
