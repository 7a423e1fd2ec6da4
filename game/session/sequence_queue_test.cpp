/*
 * Checks the request queue, the reset, the save block and the applying of a sequence. The
 * SequenceQueue tests need only the global state, which their fixture initialises before each one.
 * The SequenceApply tests first write small unlock, person and chara tables, because applying a
 * sequence looks up its category and person there. Two of them check the calls logged by a fake
 * set-up, one uses the world state's own records, and one runs with no set-up.
 */
#include "game/session/sequence_queue.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/session/adapters/game_data.h"
#include "game/session/frame_services.h"
#include "game/data/campaign_test_support.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "game/data/world_state.h"

namespace {

using ::testing::ElementsAre;

class SequenceQueue : public ::testing::Test {
 protected:
  void SetUp() override { InitSequenceState(); }
};

std::vector<u32> Params1() {
  std::vector<u32> out;
  for (u32 i = 0; i < g_SequenceState.pendingCount; ++i) out.push_back(GetSequenceRequests()[i].params[0]);
  return out;
}

TEST_F(SequenceQueue, EqualPrioritiesKeepTheirOrder) {
  EXPECT_TRUE(RequestSequenceType2(50, 5));
  EXPECT_TRUE(RequestSequenceType3(30, 3));
  // Priority 5 again: 51 goes behind 50, the earlier 5, while 30 with priority 3 went ahead of it.
  EXPECT_TRUE(RequestSequenceType6(51, 5));
  EXPECT_TRUE(RequestSequenceType7(10, 1));
  EXPECT_THAT(Params1(), ElementsAre(10u, 30u, 50u, 51u));
  // Priority 0 would go to the front, but the full check comes before the scan, so nothing is
  // displaced.
  EXPECT_FALSE(RequestSequenceType9(99, 0)) << "a fifth request is refused";
  EXPECT_THAT(Params1(), ElementsAre(10u, 30u, 50u, 51u));

  const S_SEQUENCE_REQUEST& first = GetSequenceRequests()[0];
  EXPECT_EQ(first.type, 7u);
  EXPECT_EQ(first.params[1], kSequenceParamNone);
  PopSequenceRequest();
  EXPECT_THAT(Params1(), ElementsAre(30u, 50u, 51u));
  ClearSequenceRequests();
  EXPECT_FALSE(HasSequenceRequest());
  // Popping an empty queue must leave the count at 0; without the early return it would wrap to
  // 4294967295.
  PopSequenceRequest();
  EXPECT_EQ(g_SequenceState.pendingCount, 0u);
  EXPECT_TRUE(RequestSequenceType4(2));
  EXPECT_EQ(GetSequenceRequests()[0].params[0], kSequenceParamNone);
}

TEST_F(SequenceQueue, ResetKeepsOnlyFlagBits40And43) {
  struct Case {
    u64 flags;
    u64 kept;
  };
  const Case cases[] = {{1ull | 1ull << 40 | 1ull << 43, 0x90000000000ull},
                        {1ull << 43, 0x80000000000ull},
                        {1ull << 40, 0x10000000000ull},
                        {1ull, 0}};
  for (const Case& c : cases) {
    g_SequenceState.flags = c.flags;
    g_SequenceState.currentId = 160;
    g_SequenceState.params[2] = 3;
    g_SequenceState.results[1].type = 9;
    RequestSequenceType4(1);
    SetCafeVisitChara(12);
    EXPECT_TRUE(ResetSequenceState());
    EXPECT_EQ(GetCafeVisitChara(), 70u) << "a café visit not taken is dropped";
    EXPECT_EQ(g_SequenceState.flags, c.kept);
    EXPECT_EQ(g_SequenceState.currentId, kDefaultSequenceId);
    EXPECT_EQ(g_SequenceState.params[2], kDefaultSequenceParam);
    EXPECT_EQ(g_SequenceState.results[1].type, kSequenceTypeNone);
    EXPECT_EQ(g_SequenceState.results[1].priority, 0x7FFFFFFF);
    EXPECT_EQ(g_SequenceState.pendingCount, 0u);
  }
}

// Copies the bytes in the machine's own order, so the expected values hold on a little-endian
// machine, as the block is written lowest byte first.
u32 U32At(const std::vector<u8>& b, u32 at) {
  u32 v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST_F(SequenceQueue, SaveBlockRoundTripsAtItsOffsets) {
  S_SEQUENCE_STATE& s = g_SequenceState;
  s.flags = 0x1122334455667788ull;
  s.currentId = 201;
  for (u32 i = 0; i < 4; ++i) s.params[i] = 100 + i;
  s.results[0].type = 3;
  s.results[1].params[7] = 0xABCD;
  RequestSequenceType13(77, -4);
  RequestSequenceType8(9);
  s.previousValue = -7;
  s.value2 = 31;
  s.reserved = 0xDEADBEEF;

  std::vector<u8> block(kSequenceSaveSize);
  ASSERT_EQ(SaveSequenceState(block.data(), block.size()), kSequenceSaveSize);
  EXPECT_EQ(U32At(block, 0), 0x55667788u);
  EXPECT_EQ(U32At(block, 4), 0x11223344u);
  EXPECT_EQ(U32At(block, 8), 201u);
  EXPECT_EQ(U32At(block, 24), 103u);
  EXPECT_EQ(U32At(block, 28), 3u);                 // result 1 type
  // The second result starts at 28 + 40 = 68, and its last parameter lies 8 + 4 * 7 = 36 bytes in.
  EXPECT_EQ(U32At(block, 68 + 36), 0xABCDu);       // result 2, parameter 8
  EXPECT_EQ(U32At(block, 108), 13u);               // pending 1 type
  EXPECT_EQ(U32At(block, 112), static_cast<u32>(-4));
  EXPECT_EQ(U32At(block, 116), 77u);
  EXPECT_EQ(U32At(block, 148), 8u);                // pending 2 type
  EXPECT_EQ(U32At(block, 268), 2u);
  EXPECT_EQ(U32At(block, 272), static_cast<u32>(-7));
  EXPECT_EQ(U32At(block, 276), 31u);
  EXPECT_EQ(U32At(block, 280), 0xDEADBEEFu);

  // The state is initialised again between the copy and the restore, so the comparison passes only
  // if the block brings the values back.
  const S_SEQUENCE_STATE saved = s;
  InitSequenceState();
  ASSERT_EQ(RestoreSequenceState(block.data(), block.size()), kSequenceSaveSize);
  // The members before initWords are laid out without gaps and add up to 284 bytes, so comparing
  // raw memory covers just what the block stores.
  EXPECT_EQ(std::memcmp(&s, &saved, offsetof(S_SEQUENCE_STATE, initWords)), 0);

  EXPECT_EQ(SaveSequenceState(block.data(), kSequenceSaveSize - 1), 0u);
}

TEST_F(SequenceQueue, DamagedOrShortBlocksAreRefused) {
  std::vector<u8> block(kSequenceSaveSize);
  SaveSequenceState(block.data(), block.size());
  block[268] = 5;  // five pending requests cannot exist
  g_SequenceState.currentId = 123;
  EXPECT_EQ(RestoreSequenceState(block.data(), block.size()), 0u);
  EXPECT_EQ(g_SequenceState.currentId, 123u) << "a refused block changes nothing";
  block[268] = 4;
  // The count is valid again here, so only the missing byte can cause the refusal.
  EXPECT_EQ(RestoreSequenceState(block.data(), block.size() - 1), 0u);
  EXPECT_EQ(RestoreSequenceState(nullptr, 0), 0u);
  EXPECT_EQ(RestoreSequenceState(block.data(), block.size()), kSequenceSaveSize);
  EXPECT_EQ(g_SequenceState.pendingCount, 4u);
}

// Records what preparing a sequence asks of the set-up it does not own; the
// battle set-up writes 7 back into the setting byte.
class FakeSequenceSetup : public ISequenceSetup {
 public:
  // Ignores the record number; held starts at 0, so sequence 160 counts as not held until a test
  // sets it.
  bool RecordHoldsSequence(i32, u32 id) override { return id == held; }
  // Logs the setting byte before writing 7 over it, so the log shows the value the caller passed
  // in.
  bool SetupBattleState(u32 id, u32 a1, u8* setting, u32 parameter, u32 a4, u32 a5, u32 a6, u32 a7) override {
    calls.push_back("Setup " + std::to_string(id) + " " + std::to_string(a1) + " " + std::to_string(*setting) + " " +
                    std::to_string(parameter) + " " + std::to_string(a4) + " " + std::to_string(a5) + " " +
                    std::to_string(a6) + " " + std::to_string(a7));
    *setting = 7;
    return prepares;
  }
  void SetProgressGlobals(u8 byte, u32 id, u16 extra) override {
    calls.push_back("Globals " + std::to_string(byte) + " " + std::to_string(id) + " " + std::to_string(extra));
  }
  void StoreSequenceRecord(i32 record, u8 chapter, u32 id) override {
    calls.push_back("Store " + std::to_string(record) + " " + std::to_string(chapter) + " " + std::to_string(id));
  }
  void StoreSequenceRecordId(i32 record, u32 id) override {
    calls.push_back("StoreId " + std::to_string(record) + " " + std::to_string(id));
  }
  u32 held = 0;
  bool prepares = true;
  std::vector<std::string> calls;
};

// Sequence 160 is unlock category 2 from chapter 0; its entry names the
// person-index records 4 (the main person, chara 24) and 7 (chara 27).
class SequenceApply : public CampaignTest {
 protected:
  // The table bytes have to be in place before LoadAndSetUp reads them, and InitSequenceState has
  // to run before currentId is set, or it would put 365 back.
  void SetUp() override {
    CampaignTest::SetUp();
    std::vector<u8>& unlock = File(7484);
    for (u32 n = 0; n < kUnlockEntryCount; ++n) unlock[CUnlockListTable::kEntryOffset + 16 * n] = 9;  // in no list
    const u32 at = CUnlockListTable::kEntryOffset;
    // An entry is 16 bytes: the category at +0, the sequence id at +2 and six person indexes from
    // +4. Index 204 is one past the last person record filled below, so four of the six name
    // nobody.
    unlock[at] = 2;
    PutField<u16>(unlock, at + 2, 160);
    const u16 persons[6] = {4, 7, 204, 204, 204, 204};
    for (u32 i = 0; i < 6; ++i) PutField<u16>(unlock, at + 4 + 2 * i, persons[i]);
    for (u32 c = 0; c < 70; ++c) PutField<u16>(File(kCharaFile), 44 * c, static_cast<u16>(c));
    // Person record n names chara n + 20 for the first 20, so indexes 4 and 7 give charas 24 and
    // 27; the rest get 1934, which matches none of the 70 chara rows filled above.
    for (u32 n = 0; n < 204; ++n) PutField<u16>(File(7487), 48 * n + 2, static_cast<u16>(n < 20 ? n + 20 : 1934));
    LoadAndSetUp();
    InitSequenceState();
    g_ProgressData.m_chapter = 0;
    g_SequenceState.currentId = 160;
    g_FrameServices.sequenceSetup = &setup;
  }
  void TearDown() override {
    // The service points at a member of this fixture, so it must be cleared before the fixture is
    // destroyed.
    g_FrameServices.sequenceSetup = nullptr;
    CampaignTest::TearDown();
  }
  FakeSequenceSetup setup;
};

TEST_F(SequenceApply, PreparesTheProgressDataAndTheBattleForTheSequence) {
  g_SequenceState.params[0] = 0x11E;  // chara 30, not in the chapter's entry: its main person is used
  g_SequenceSnapshots[2].m_flags = 1;
  g_ProgressData.m_phase = 3;
  g_ProgressData.m_settingByte = 6;
  EXPECT_EQ(GetCurrentSequenceRecord(), 2);
  EXPECT_TRUE(ApplyCurrentSequence());
  EXPECT_THAT(setup.calls, ElementsAre("Setup 160 1 6 24 70 0 4 12", "Globals 0 160 65535", "Store 2 0 160"));
  EXPECT_FALSE(g_SequenceSnapshots[2].IsValid()) << "record 2 does not hold the sequence: its snapshot is cleared";
  EXPECT_EQ(g_ProgressData.m_settingByte, 7) << "the battle set-up writes the setting byte back";
  EXPECT_EQ(g_ProgressData.m_phase, 5) << "the current entry is cleared";
  EXPECT_EQ(GetRecordedSequenceParameter(), 0x1Eu);

  setup.calls.clear();
  // Now the record holds 160, and 27 is the chara of person 7 in the entry, so both the snapshot
  // and the parameter are kept. The 7 logged after the 1 is the setting byte left by the first
  // apply.
  setup.held = 160;
  g_SequenceSnapshots[2].m_flags = 1;
  g_SequenceState.params[0] = 27;  // named by the entry: kept
  EXPECT_TRUE(ResetResultRecordsAndApply());
  EXPECT_EQ(setup.calls[0], "Setup 160 1 7 27 70 0 4 12");
  EXPECT_TRUE(g_SequenceSnapshots[2].IsValid()) << "a record that holds the sequence keeps its snapshot";
  // Snapshots are global, so a valid one left here could reach the next test.
  g_SequenceSnapshots[2].Clear();

  setup.calls.clear();
  g_SequenceState.params[0] = 24;
  StoreCurrentSequenceInProgress();
  EXPECT_THAT(setup.calls, ElementsAre("StoreId 2 160"));
  EXPECT_EQ(GetRecordedSequenceParameter(), 24u);
}

// The program's set-up keeps the sequence records in the world state: a
// suspended story battle's snapshot survives its own sequence applied
// again and is cleared for another sequence of its category.
TEST_F(SequenceApply, TheWorldStatesRecordsKeepTheSnapshotOfTheirOwnSequence) {
  std::vector<u8>& unlock = File(7484);
  const u32 second = CUnlockListTable::kEntryOffset + 16;
  unlock[second] = 2;  // sequence 170: the same category
  PutField<u16>(unlock, second + 2, 170);
  // The second entry was added after the fixture loaded the tables, so they are loaded again.
  LoadAndSetUp();
  g_WorldStateData.Reset();
  // Replaces the fake put in by the fixture, so the id and chapter byte really go to the world
  // state's records.
  g_FrameServices.sequenceSetup = adapters::SequenceSetup();
  g_SequenceState.currentId = 160;
  g_SequenceState.params[0] = 24;
  EXPECT_TRUE(ApplyCurrentSequence());
  EXPECT_TRUE(RecordHoldsSequence(2, 160));
  u8 time = 0, chapter = 0;
  ASSERT_TRUE(GetStoredChapterBytes(2, &time, &chapter));
  EXPECT_EQ(chapter, g_ProgressData.GetChapterByte(3)) << "the chapter byte stored with it";

  g_SequenceSnapshots[2].m_flags = 1;  // the battle is suspended
  EXPECT_TRUE(ApplyCurrentSequence());
  EXPECT_TRUE(g_SequenceSnapshots[2].IsValid()) << "the record holds the sequence: the snapshot is its own";
  g_SequenceState.currentId = 170;
  EXPECT_TRUE(ApplyCurrentSequence());
  EXPECT_FALSE(g_SequenceSnapshots[2].IsValid()) << "another sequence: the stale snapshot goes";
  EXPECT_TRUE(RecordHoldsSequence(2, 170));
  // Puts another id in the record first; otherwise the final check would pass on what the apply
  // stored.
  g_WorldStateData.m_records[2].word0 = 160;
  StoreCurrentSequenceInProgress();
  EXPECT_TRUE(RecordHoldsSequence(2, 170));
}

// A battle the set-up cannot prepare fails the apply; the records are kept
// as for a prepared one.
TEST_F(SequenceApply, ABattleTheSetUpRefusesFailsTheApply) {
  setup.prepares = false;
  EXPECT_FALSE(ApplyCurrentSequence());
  ASSERT_EQ(setup.calls.size(), 3u);
  EXPECT_EQ(setup.calls[0].rfind("Setup 160", 0), 0u);
  EXPECT_EQ(setup.calls[2], "Store 2 0 160");
}

TEST_F(SequenceApply, WithoutTheSetUpNothingIsPreparedAndNoSnapshotIsLost) {
  g_FrameServices.sequenceSetup = nullptr;
  g_SequenceSnapshots[2].m_flags = 1;
  g_SequenceState.params[0] = 30;
  // With no set-up, true means only that nothing was refused; the parameter is still noted.
  EXPECT_TRUE(ApplyCurrentSequence());
  EXPECT_TRUE(g_SequenceSnapshots[2].IsValid());
  EXPECT_EQ(GetRecordedSequenceParameter(), 30u);
  g_SequenceSnapshots[2].Clear();
}

}  // namespace
