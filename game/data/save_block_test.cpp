/*
 * Tests that a save block stores, checks and loads as one unit against the live campaign sections.
 * Most tests take a block from the live state, change bytes at known offsets, load it, and compare
 * either single fields or a freshly stored block with what they expect. A changed byte in a summed
 * section first meets the check words, so a test aimed at a later rule has to reseal the block
 * before loading it. The last test builds its block by hand from literal offsets, so it does not
 * lean on the constants or on the code that stores and seals.
 */
#include "game/data/save_block.h"

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

namespace {

using namespace save_block;

class SaveBlock : public SaveBlockTest {
 protected:
  void SetUp() override {
    SaveBlockTest::SetUp();
    LoadAndSetUp();
  }
  // The live state as a block.
  std::vector<u8> Store() {
    std::vector<u8> block(kSize);
    EXPECT_EQ(StoreSaveBlock(block.data(), block.size()), kSize);
    return block;
  }
  // Rewrites the check words after a test changed a section on purpose.
  static void Reseal(std::vector<u8>& block) { SealSaveBlock(block.data()); }
  // Wraps 255 to 0, so the byte always differs and its section's sum moves by +1 or -255.
  static void Bump(std::vector<u8>& block, u32 offset) { block[offset] = static_cast<u8>(block[offset] + 1); }
  // A load that must be refused without touching anything live.
  void ExpectRefused(const std::vector<u8>& block, const char* why) {
    // The comparison goes through Store, so it covers whatever a block carries and nothing beyond
    // that.
    const std::vector<u8> before = Store();
    EXPECT_EQ(LoadSaveBlock(block.data(), block.size()), 0u) << why;
    EXPECT_TRUE(Store() == before) << why << ": live state changed";
  }
};

TEST_F(SaveBlock, ResetSectionsLoadBack) {
  g_GameFlags.m_playTime = 1234;
  g_RosterData.m_money = 777;
  g_WorldStateData.m_persons[3].friendship = 40;
  StoreSequenceRecord(1, 150, 3);  // the story category's sequence record
  stageResult.state[5] = 0x5A;
  // Index 283 is the last byte of the 284-byte scene-request part, so a copy that ends early would
  // show here.
  sceneQueue.state[283] = 0x6B;
  g_SelectionState.lastRow = 4;
  g_ProgressData.SetFieldBoxOpened(7, 31);  // the last field's last box
  g_ProgressData.StoreLastEntry(12, 2, 40, false);
  const std::vector<u8> block = Store();
  EXPECT_EQ(FindSaveCheckMismatch(block.data()), -1);

  ResetCampaignData();
  EXPECT_EQ(g_RosterData.m_money, 0u);
  EXPECT_EQ(stageResult.state[5], 0x11);
  ASSERT_EQ(LoadSaveBlock(block.data(), block.size()), 1u);
  EXPECT_EQ(g_GameFlags.m_playTime, 1234u);
  EXPECT_EQ(g_RosterData.m_money, 777u);
  EXPECT_EQ(g_WorldStateData.m_persons[3].friendship, 40);
  EXPECT_TRUE(RecordHoldsSequence(1, 150));
  EXPECT_EQ(stageResult.state[5], 0x5A);
  EXPECT_EQ(sceneQueue.state[283], 0x6B);
  EXPECT_EQ(g_SelectionState.lastRow, 4);
  EXPECT_TRUE(g_ProgressData.IsFieldBoxOpened(7, 31));
  EXPECT_FALSE(g_ProgressData.IsFieldBoxOpened(7, 30));
  EXPECT_EQ(g_ProgressData.m_lastEntryChapter, 12);
  EXPECT_EQ(g_ProgressData.m_lastEntryMode, 2);
  EXPECT_EQ(g_ProgressData.m_lastEntryWar, 40);
  // Storing again must give the same bytes, which also covers the fields not compared one by one
  // above.
  EXPECT_TRUE(Store() == block);

  // One byte short is enough to be refused, both when storing and when loading.
  EXPECT_EQ(StoreSaveBlock(std::vector<u8>(kSize - 1).data(), kSize - 1), 0u);
  EXPECT_EQ(LoadSaveBlock(block.data(), kSize - 1), 0u);
  EXPECT_EQ(LoadSaveBlock(nullptr, kSize), 0u);
}

TEST_F(SaveBlock, ChecksCoverTheSummedSectionsOnly) {
  // Set before Store so that the block carries the bit and each accepted load brings it back in.
  // The last check of this test therefore depends on the load clearing it.
  g_ProgressData.SetBit(eNOTICE_AFTER_LOAD, true);
  const std::vector<u8> block = Store();
  struct S_CASE {
    u32 offset;
    bool caught;
  };
  // Several offsets sit on a section's edge: kCheckE - 1 is the last byte of snapshot 6, and
  // kWorldState + 20291 the last byte of the world state.
  const S_CASE cases[] = {
      {kOptions + 130, true},           {kFlags + 1000, true},
      {kProgress + 30944, true},        {kWarRecords + 500, true},
      {kRoster + 65212, true},          {kSuspend + 400000, true},
      {kSnapshots + 3, true},           {kCheckE - 1, true},
      {kWorldState + 90, false},        {kWorldState + 20291, false},
      {kStageResult + 7, false},        {kSceneQueue + 100, false},
      {kSelection + 1, false},
  };
  for (const S_CASE& c : cases) {
    // A fresh copy per case, so that one changed byte is judged alone.
    std::vector<u8> changed = block;
    Bump(changed, c.offset);
    EXPECT_EQ(FindSaveCheckMismatch(changed.data()) >= 0, c.caught) << c.offset;
    if (c.caught) {
      ExpectRefused(changed, "a changed section");
    } else {
      EXPECT_EQ(LoadSaveBlock(changed.data(), changed.size()), 1u) << c.offset;
    }
  }
  EXPECT_FALSE(g_ProgressData.IsBitSet(eNOTICE_AFTER_LOAD)) << "cleared after every load";
}

TEST_F(SaveBlock, LinkedGrowthFollowsALoad) {
  g_RosterData.m_growth[19].AddExperience(3000, 0, 0, nullptr);
  g_RosterData.m_growth[46].AddExperience(900, 0, 0, nullptr);
  const std::vector<u8> block = Store();
  ASSERT_EQ(LoadSaveBlock(block.data(), block.size()), 1u);
  // Charas 66 to 68 get no experience in this test; only 19 and 46 do. The levels expected here
  // have to follow from those two.
  EXPECT_EQ(g_RosterData.m_growth[66].m_level, 6u);
  EXPECT_EQ(g_RosterData.m_growth[67].m_level, 4u);
  EXPECT_EQ(g_RosterData.m_growth[68].m_level, 1u);
}

TEST_F(SaveBlock, VersionWords) {
  std::vector<u8> block = Store();
  // No reseal is needed after this, as the version word belongs to no sum.
  PutField<u32>(block, 0, kOldVersion);
  EXPECT_EQ(LoadSaveBlock(block.data(), block.size()), 1u);
  PutField<u32>(block, 0, 7);
  EXPECT_EQ(FindSaveCheckMismatch(block.data()), -1) << "the version word is not summed";
  // Makes the live money differ from the block's, so a refused block that was taken over anyway
  // would show in the comparison.
  g_RosterData.m_money = 5;
  ExpectRefused(block, "version 7");
}

TEST_F(SaveBlock, ChecksCompareInOrder) {
  std::vector<u8> block = Store();
  Bump(block, kCheckC);
  EXPECT_EQ(FindSaveCheckMismatch(block.data()), 2) << "A and B compared equal first";
  ExpectRefused(block, "check C");
  block = Store();
  Bump(block, kCheckF);
  EXPECT_EQ(FindSaveCheckMismatch(block.data()), 5);
  // F is still wrong at this point, so the answer 0 shows that the earliest mismatch is the one
  // reported.
  Bump(block, kCheckA);
  EXPECT_EQ(FindSaveCheckMismatch(block.data()), 0);
}

TEST_F(SaveBlock, ByteSum32SaturatesWithoutReadingFurther) {
  // 0xFFFFFFF0 / 255 is 16,843,008, and that many 0xFF bytes add up to 4,294,967,040, which is 240
  // below the limit. One more byte passes it, so this is the shortest run of 0xFF that saturates.
  const u64 saturating = 0xFFFFFFF0u / 255 + 1;
  std::vector<u8> bytes(saturating, 0xFF);
  EXPECT_EQ(ByteSum32(bytes.data(), saturating), 0xFFFFFFF0u);
  // Stops as soon as the limit is reached: a longer length reads nothing past it.
  EXPECT_EQ(ByteSum32(bytes.data(), saturating + 4096), 0xFFFFFFF0u);
  EXPECT_EQ(ByteSum32(bytes.data(), saturating - 1), static_cast<u32>((saturating - 1) * 255));
  EXPECT_EQ(ByteSum32(bytes.data(), 0), 0u);
}

TEST_F(SaveBlock, IndicesFromTheSaveAreCheckedAfterLoad) {
  const std::vector<u8> block = Store();
  struct S_REFUSED {
    u32 offset;
    u32 value;
    u32 width;
    const char* what;
  };
  // Offsets into arrays are written as start + record size x index, such as weapon record 33 at
  // 32808 + 24 x 33. The value 0xFFFFFFFE is -2 as a signed number; -1 in the same field means
  // none and is accepted.
  const S_REFUSED refused[] = {
      {kProgress + 30944, 190, 4, "chapter"},
      {kProgress + 30948, 50, 1, "log index"},
      {kRoster + 32808 + 24 * 33, 364, 2, "weapon id"},
      {kRoster + 64968 + 12 * 4, 27, 1, "slot kind"},
      {kSelection + 8, 34, 4, "selected row"},
      {kSelection + 12, 0xFFFFFFFE, 4, "set-up record"},
  };
  for (const S_REFUSED& r : refused) {
    std::vector<u8> changed = block;
    // Copies only the low `width` bytes of the value (little-endian), so the neighbouring fields
    // keep theirs.
    std::memcpy(changed.data() + r.offset, &r.value, r.width);
    // Without new check words a summed section would be refused for its sum, and the index check
    // would not be reached.
    Reseal(changed);
    ExpectRefused(changed, r.what);
  }

  // Per-chara bytes are brought back into range.
  std::vector<u8> changed = block;
  // Growth records are 468 bytes each, so this is the record of chara 6.
  const u32 growth = kRoster + 468 * 6;
  changed[growth + 57] = 20;   // equipped weapon slot
  changed[growth + 58] = 46;   // selected slot
  // The equip slots start at byte 60 of the record, so byte 61 is m_equipSlots[1].
  changed[growth + 61] = 50;   // equip slot
  PutField<u32>(changed, growth + 12, 0);  // level
  changed[kRoster + 32292 + 113] = 67;     // custom chara's weapon owner
  PutField<u16>(changed, kWorldState + 72 + 70 * 2, 5000);  // friendship, not summed
  Reseal(changed);
  ASSERT_EQ(LoadSaveBlock(changed.data(), changed.size()), 1u);
  const CCharaGrowth& g = g_RosterData.m_growth[6];
  EXPECT_EQ(g.m_equippedWeapon, 0);
  EXPECT_EQ(g.m_selectedSlot, kEmptySlot);
  EXPECT_EQ(g.m_equipSlots[1], kEmptySlot);
  EXPECT_EQ(g.m_level, 1u);
  EXPECT_EQ(g_RosterData.m_look.bytes[113], 59);
  EXPECT_EQ(g_WorldStateData.m_persons[2].friendship, 1000);
}

TEST_F(SaveBlock, ARefusedTailPartLeavesEveryPartAsItWas) {
  stageResult.state[0] = 0x22;
  sceneQueue.state[0] = 0x33;
  std::vector<u8> block = Store();
  // The tail parts are in no sum, so these edits need no reseal. The stage result now has three
  // distinct values: 0x22 when stored, 0x44 in the block and 0x66 live, which tells a part put
  // back from one left loaded.
  block[kStageResult] = 0x44;
  block[kSceneQueue] = 0x55;
  stageResult.state[0] = 0x66;
  sceneQueue.refuse = true;
  ExpectRefused(block, "the scene queue refuses");
  EXPECT_EQ(stageResult.state[0], 0x66) << "put back";
  sceneQueue.refuse = false;
  ASSERT_EQ(LoadSaveBlock(block.data(), block.size()), 1u);
  EXPECT_EQ(stageResult.state[0], 0x44);
  EXPECT_EQ(sceneQueue.state[0], 0x55);
}

// Sums and checks written from the layout alone.
u32 ReferenceSum(const std::vector<u8>& block, u32 offset, u32 size) {
  u64 sum = 0;
  // The largest section, 522,036 bytes, adds up to at most 133,119,180, so neither the cap nor the
  // mask changes a sum here.
  for (u32 i = 0; i < size; ++i) sum += block[offset + i];
  return static_cast<u32>(std::min<u64>(sum, 0xFFFFFFF0u)) & 0x7FFFFFFF;
}

TEST_F(SaveBlock, AHandWrittenBlockLoads) {
  std::vector<u8> block(2577176, 0);
  PutField<u32>(block, 0, 2118);
  PutField<u32>(block, 8 + 128, 7);               // sound-effect volume
  // Flag n is bit n % 8 of byte n / 8 behind the section's first 4 bytes. 0x5A has bits 1, 3, 4
  // and 6 set, so byte 10 gives 80 + 1 = 81 and so on.
  block[200 + 4 + 10] = 0x5A;                     // flags 81, 83, 84, 86
  PutField<u32>(block, 2104 + 30944, 12);         // chapter
  PutField<u32>(block, 54740 + 65212, 4321);      // money
  block[33212 + 104 + 18 * 5 + 8] = 4;            // war 5 won
  // The parts start at byte 76 of a snapshot, so byte 100 is read back below as m_parts[24].
  block[642636 + 6 * 276300 + 100] = 9;           // snapshot 6
  block[34448 + 5] = 3;                           // world state, unchecked
  PutField<i32>(block, 2577136 + 8, -1);          // no selected row
  PutField<i32>(block, 2577136 + 12, -1);
  PutField<i32>(block, 2577136 + 32, -1);

  const u32 o = ReferenceSum(block, 8, 188);
  const u32 g = ReferenceSum(block, 200, 1904);
  const u32 p = ReferenceSum(block, 2104, 31104);
  const u32 w = ReferenceSum(block, 33212, 1232);
  const u32 r = ReferenceSum(block, 54740, 65860);
  const u32 s = ReferenceSum(block, 120600, 522036);
  u32 n = 0;
  for (u32 k = 0; k < 7; ++k) n = (n + ReferenceSum(block, 642636 + k * 276300, 276300)) & 0x7FFFFFFF;
  const u32 mask = 0x7FFFFFFF;
  // With the bytes above, o = 7, g = 90, p = 12, w = 4, s = 0, n = 9, and r = 241 (4321 is 0x10E1,
  // 16 + 225). That gives a = 248 x 90 = 22,320, b = 331 x 7 = 2,317, c = 350, d = 354, e = 16 and
  // f = 25,357.
  const u32 a = ((r + o) * g) & mask;
  const u32 b = ((s + r + g) * o) & mask;
  const u32 c = (r + p + g + o) & mask;
  const u32 d = (r + w + p + g + o) & mask;
  const u32 e = (n + o) & mask;
  const u32 f = (d + e + c + b + a) & mask;
  PutField<u32>(block, 4, a);
  PutField<u32>(block, 196, b);
  PutField<u32>(block, 33208, c);
  PutField<u32>(block, 34444, d);
  PutField<u32>(block, 2576736, e);
  PutField<u32>(block, 2577172, f);

  ASSERT_EQ(LoadSaveBlock(block.data(), block.size()), 1u);
  EXPECT_EQ(g_GameOptions.m_volumes[0], 7u);
  EXPECT_TRUE(IsGameFlagSet(81));
  EXPECT_FALSE(IsGameFlagSet(82));
  EXPECT_EQ(g_ProgressData.m_chapter, 12u);
  EXPECT_EQ(g_RosterData.m_money, 4321u);
  EXPECT_EQ(g_WarRecordData.GetWarState(5), 4);
  EXPECT_EQ(g_SequenceSnapshots[6].m_parts[100 - 76], 9);
  EXPECT_EQ(g_WorldStateData.m_bytes1[4], 3);
  EXPECT_EQ(stageResult.state[0], 0) << "the tail parts take the block's bytes";
}

}  // namespace
