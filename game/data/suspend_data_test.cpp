/*
 * Runs the battle-suspend data, the sequence snapshots, the selection state and the position list
 * against a fake battle host and a fake scene queue. The fixture hands both fakes to
 * g_CampaignServices; a test then sets their fields, calls a writer and reads the result back
 * through the part getters or the globals. Those globals are shared, so within a test the later
 * steps build on what the earlier ones left in them.
 */
#include "game/data/suspend_data.h"

#include <utility>

#include "game/data/campaign_test_support.h"
#include "game/data/progress_data.h"
#include "game/data/save_block.h"

namespace {

// The fakes are members, so each test gets new ones and a setting such as overrun does not carry
// over to the next test.
class Suspend : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Set after the base SetUp, so that nothing it does to g_CampaignServices can displace the
    // fakes.
    g_CampaignServices.battle = &battle;
    g_CampaignServices.sceneQueue = &queue;
  }
  CFakeBattleHost battle;
  CFakeSceneQueue queue;
};

TEST_F(Suspend, PartsStartAligned) {
  LoadAndSetUp();
  ASSERT_TRUE(WriteBattleSuspendData());
  const CBattleSuspendData& data = g_BattleSuspendData;
  EXPECT_EQ(data.m_partOffsets[0], 0u);
  // Part 0 is left out: it starts at byte 52 of the section, and 52 % 32 = 20, so it is not
  // aligned itself.
  for (u32 k = 1; k < kSuspendPartCount; ++k) {
    u8* part = GetSuspendPart(k);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(reinterpret_cast<uptr>(part) % 32, 0u) << k;
  }
  // The section is 32-aligned, so its parts start 20 bytes past an aligned address.
  EXPECT_EQ(data.m_partOffsets[1], 44u) << "40 bytes, then the next aligned address";
  // Offsets count from byte 52, so an aligned part has an offset of 12 modulo 32: 52 + 108 = 160
  // and 52 + 140 = 192 are both multiples of 32.
  EXPECT_EQ(data.m_partOffsets[2], 108u);
  EXPECT_EQ(data.m_partOffsets[3], 108u) << "an empty part takes no room";
  EXPECT_EQ(data.m_partOffsets[4], 140u);
  EXPECT_EQ(GetSuspendPart(1)[32], 2);
  EXPECT_EQ(GetSuspendPart(1)[33], 0);
  EXPECT_EQ(battle.suspendVariants, 1u);
  EXPECT_TRUE(data.IsValid());
  EXPECT_EQ(data.m_flags, eSUSPEND_VALID);
  EXPECT_EQ(data.m_scenario, 12u);
  EXPECT_FLOAT_EQ(data.m_elapsed, 60.5f);
  // The sum skips its own four bytes and covers the rest, flags and offsets included, so it has to
  // be taken after they are filled in.
  EXPECT_EQ(data.m_sum, ByteSum32(reinterpret_cast<const u8*>(&data) + 4, sizeof(data) - 4));

  battle.summary.twoPlayer = 1;
  ASSERT_TRUE(WriteBattleSuspendData());
  EXPECT_EQ(data.m_flags, eSUSPEND_VALID | eSUSPEND_TWO_PLAYERS);
  ResetBattleSuspendData();
  EXPECT_FALSE(data.IsValid());
}

TEST_F(Suspend, ACaptureOutsideItsRoomIsRefused) {
  LoadAndSetUp();
  battle.overrun = true;
  EXPECT_FALSE(WriteBattleSuspendData());
  EXPECT_FALSE(g_BattleSuspendData.IsValid());
  // With no battle host at all the writer has to refuse before it asks for any capture.
  g_CampaignServices.battle = nullptr;
  EXPECT_FALSE(WriteBattleSuspendData());
}

TEST_F(Suspend, StoredOffsetsAreCheckedOnRead) {
  LoadAndSetUp();
  // The parts take 522,036 - 52 = 521,984 bytes. That number as an offset is one past the end and
  // gives null; 521,983 still leaves one byte.
  g_BattleSuspendData.m_partOffsets[2] = sizeof(g_BattleSuspendData.m_parts);
  EXPECT_EQ(GetSuspendPart(2), nullptr);
  g_BattleSuspendData.m_partOffsets[2] = sizeof(g_BattleSuspendData.m_parts) - 1;
  u32 available = 0;
  EXPECT_NE(GetSuspendPart(2, &available), nullptr);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(GetSuspendPart(5), nullptr);
}

TEST_F(Suspend, SnapshotsFollowTheSequenceRecord) {
  LoadAndSetUp();
  EXPECT_FALSE(StoreBattleSnapshot()) << "no current sequence record";
  // The record number picks the array element, so record 3 writes g_SequenceSnapshots[3].
  queue.record = 3;
  ASSERT_TRUE(StoreBattleSnapshot());
  CSequenceSnapshot& snapshot = g_SequenceSnapshots[3];
  EXPECT_TRUE(snapshot.IsValid());
  EXPECT_EQ(snapshot.m_firstChara, 3u);
  EXPECT_EQ(battle.suspendVariants, 0u);
  EXPECT_EQ(GetResumePart(0, 3), GetSnapshotPart(snapshot, 3));
  EXPECT_EQ(GetResumePart(0, 3)[0], 4);
  // A snapshot has four parts, 0-3, one fewer than the suspend data.
  EXPECT_EQ(GetSnapshotPart(snapshot, 4), nullptr);
  ClearBattleSnapshot();
  EXPECT_FALSE(snapshot.IsValid());
}

TEST_F(Suspend, SelectionRoundTripsIn36Bytes) {
  // Both file changes come before LoadAndSetUp, so that the loaded goal table holds them: rows are
  // 20 bytes, set-up records 12.
  File(7490)[2 * 20 + 2] = 6;  // row 2: set-up record 6
  PutField<u16>(File(7490), CGoalTable::kSetupOffset + 12 * 6, 77);
  LoadAndSetUp();
  queue.firstChara = 5;
  queue.secondChara = 9;
  SetCurrentSelection(2);
  EXPECT_EQ(g_ProgressData.m_phase, 3);
  EXPECT_EQ(g_ProgressData.m_selectedRow, 2);
  u8 bytes[36];
  EXPECT_EQ(SerializeSelection(bytes, sizeof(bytes)), 36u);
  // The refused call gets the buffer that is already filled; the round trip below also shows that
  // it left those bytes alone.
  EXPECT_EQ(SerializeSelection(bytes, 35), 0u);
  const S_SELECTION_STATE saved = g_SelectionState;
  ResetSelection();
  EXPECT_EQ(g_SelectionState.selectedRow, -1);
  EXPECT_EQ(DeserializeSelection(bytes, sizeof(bytes)), 36u);
  EXPECT_EQ(std::memcmp(&saved, &g_SelectionState, sizeof(saved)), 0);
  EXPECT_EQ(g_SelectionState.setupRecord, 6);
  EXPECT_THAT(g_SelectionState.pair, ::testing::ElementsAre(5u, 9u, 70u, 70u));

  // Every notice bit is set first, so the clear eNOTICE_SELECTION_A afterwards can only come from
  // applying the selection.
  g_ProgressData.SetAllNoticeBits();
  g_ProgressData.m_settingByte = 4;
  EXPECT_TRUE(ApplyStoredSelection());
  ASSERT_EQ(battle.setups.size(), 1u);
  // 77 is the word put into set-up record 6, and 5 and 9 are the pair taken from the queue, kept
  // through the round trip.
  EXPECT_THAT(battle.setups[0], ::testing::ElementsAre(77u, 1u, 4u, 5u, 9u, 3u, 4u, 12u));
  EXPECT_EQ(g_ProgressData.m_settingByte, 9) << "written back by the set-up";
  EXPECT_FALSE(g_ProgressData.IsBitSet(eNOTICE_SELECTION_A));

  // A battle that cannot be prepared fails the selection and keeps the setting.
  battle.refusesSetup = true;
  // The first set-up left 9 here; going back to 4 makes a write-back by the refused one visible.
  g_ProgressData.m_settingByte = 4;
  EXPECT_FALSE(ApplyStoredSelection());
  EXPECT_EQ(battle.setups.size(), 2u);
  EXPECT_EQ(g_ProgressData.m_settingByte, 4);
}

TEST_F(Suspend, ASelectionOutOfRangeIsRefused) {
  LoadAndSetUp();
  const S_SELECTION_STATE before = g_SelectionState;
  // Bytes 8, 12 and 32 are selectedRow, setupRecord and lastRow. One of them is bad at a time, so
  // each check has to refuse on its own.
  for (u32 offset : {8u, 12u, 32u}) {
    std::vector<u8> bytes(36, 0);
    PutField<i32>(bytes, offset, 4000);
    EXPECT_EQ(DeserializeSelection(bytes.data(), bytes.size()), 0u) << offset;
    EXPECT_EQ(std::memcmp(&before, &g_SelectionState, sizeof(before)), 0);
  }
  EXPECT_EQ(DeserializeSelection(nullptr, 36), 0u);
}

TEST_F(Suspend, TheExplorationAreaIsASelectedRowWithAGrid) {
  // Row 31 is the last with an area of its own; for row 32 the result 32 means none.
  const std::pair<i32, u32> cases[] = {{-1, 32}, {0, 0}, {31, 31}, {32, 32}, {33, 32}, {400, 32}};
  for (const auto& [row, area] : cases) {
    g_SelectionState.selectedRow = row;
    EXPECT_EQ(ExplorationArea(), area) << row;
  }
  ResetSelection();
}

TEST_F(Suspend, PositionListHoldsFour) {
  CPositionList4 list;
  const f32 position[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  // Ids 0-4 are offered; entry 3 keeping id 3 shows that the fifth does not replace the last one.
  for (i32 id = 0; id < 5; ++id) list.Add(position, id);
  EXPECT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(list.Get(3).id, 3) << "a fifth Add is ignored";
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.Get(0).id, -1);
}

}  // namespace
