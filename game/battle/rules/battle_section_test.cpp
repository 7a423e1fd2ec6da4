// The battle section of the suspend record: the resumable music, the packed
// state with its refusals, the story battle's resume, and a full write and
// read-back of the state, the copies and every table.
#include "game/battle/rules/battle_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "game/ai/ai_spawn_groups.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_load_test_support.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// What the fake services answer, and what the section's reader reports back through them. The
// defaults describe silence: no playing track, no pending track and no special track. A test
// changes a value here before it writes or reads a section.
struct SectionRecord {
  i32 playing = -1;
  i32 pending = 129;
  i32 special = -1;
  u32 sequenceChara = 70;
  bool continueFlag = false;
  u32 sequenceByte = 0;
  u32 chapterByte = 0;
  // 99 marks that no time byte was stored; the story test tells a kept clock from a renewed one by
  // whether this value survives.
  u32 storedByte = 99;
  u32 restoreFlagCleared = 0;
};
// The service lambdas capture nothing, so they reach the running fixture's record through this
// pointer. It is valid only between SetUp and TearDown.
SectionRecord* g_section = nullptr;

// Gives each test real officer, troop and force tables and spawn groups over faked sound, story
// and chapter services, plus one buffer that sections are written to, patched in and read back
// from.
class BattleSection : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_section = &rec;
    SBattleRulesServices& s = g_BattleRulesServices;
    soundFake.playingMusicTrack = [] { return g_section->playing; };
    soundFake.pendingMusicTrack = [] { return g_section->pending; };
    soundFake.specialMusicTrack = [] { return g_section->special; };
    // The spawn-group services go to the real save, load and reset functions, so the last image of
    // a section is a genuine one and pointers into the other tables can be checked after a resume.
    test::EventUnitsFake(s).writeSpawnGroups = [](u8* out, u64 size) { return SaveSpawnGroups(g_pSpawnGroups, out, size); };
    test::EventUnitsFake(s).readSpawnGroups = [](const u8* in, u64 size) { return LoadSpawnGroups(g_pSpawnGroups, in, size); };
    test::EventUnitsFake(s).resetSpawnGroups = [] { ResetSpawnGroups(g_pSpawnGroups); };
    test::StoryFake(s).sequenceChara = [](u32) { return g_section->sequenceChara; };
    // Reading the flag also clears it, so a test can see from the record whether the reader asked
    // for it.
    test::StoryFake(s).takeContinueFlag = [] { return std::exchange(g_section->continueFlag, false); };
    test::StoryFake(s).sequenceTimeByte = [] { return g_section->sequenceByte; };
    chapterFake.chapterTimeByte = [] { return g_section->chapterByte; };
    test::StoryFake(s).storeSequenceTimeByte = [](u32 b) { g_section->storedByte = b; };
    test::StoryFake(s).clearSequenceRestoreFlag = [] { ++g_section->restoreFlagCleared; };
    LoadData();
    ASSERT_TRUE(::test::InstallBattleManagers(&heap));
    SBattleGlobals& g = g_BattleGlobals;
    // Mode 1 keeps the story path, with its character and clock handling, out of the tests that do
    // not ask for it.
    g.gameMode = 1;
    g.playerMode = 0;
    g.scenarioId = 12;
    // One frame is a sixtieth of a second; the story test's frame count rests on this scale.
    g.clockScale = 1.0f / 60.0f;
    // The room after the fixed part is generous, so that Write fails only for reasons other than
    // space. The 0xEE fill keeps untouched bytes from passing for written zeros.
    buffer.assign(kBattleSectionTablesAt + 300000, 0xEE);
  }
  void TearDown() override {
    ::test::RemoveBattleManagers();
    g_section = nullptr;
    RulesTest::TearDown();
  }
  // Returns the end of the written section, or null when the writer refuses.
  u8* Write() { return WriteBattleSection(buffer.data(), buffer.size()); }
  template <class T>
  void Put(u64 offset, T value) {
    // Copied bytewise because the packed layout leaves fields unaligned, such as the float at 314.
    // The offset is not checked, so it must lie within the buffer.
    std::memcpy(buffer.data() + offset, &value, sizeof value);
  }
  template <class T>
  T Get(u64 offset) const {
    T value;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
  }

  CTestHeap heap;
  SectionRecord rec;
  std::vector<u8> buffer;
};

TEST_F(BattleSection, MusicToResumeByGroupAndDigit) {
  struct Case {
    const char* name;
    i32 trackA, playing, pending, special;
    u32 group, digit;
  };
  // A track number splits into tens and last digit: 57 gives group 5 and digit 7, and the special
  // track 83 gives 8 and 3. A pending 9 replaces only the group, so the digit of 57 stays 7. Track
  // 1300 would be group 130, which is above 128 and stores 0 and 0.
  const Case cases[] = {
      {"track 57 playing, none remembered", -1, 57, 129, -1, 5, 7},
      {"nothing playing", -1, -1, 129, -1, 0, 0},
      {"a pending track word names the group", -1, 57, 9, -1, 9, 7},
      {"group 121 takes the special track", -1, 57, 121, 83, 8, 3},
      {"group 121 without a special track", -1, 57, 121, -1, 0, 0},
      {"group above 128", -1, 1300, 129, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SBattleGlobals& g = g_BattleGlobals;
    // No remembered track in either slot, so the writer has to work out the group and digit from
    // the fakes.
    g.bgmTrackA = c.trackA;
    g.bgmTrackB = -1;
    rec.playing = c.playing;
    rec.pending = c.pending;
    rec.special = c.special;
    ASSERT_NE(Write(), nullptr);
    EXPECT_EQ(Get<u32>(600), c.group);
    EXPECT_EQ(Get<u32>(604), c.digit);
  }
  // A remembered track keeps the stored group and digit.
  SBattleGlobals& g = g_BattleGlobals;
  // The remembered track, the stored pair and the playing track all disagree on purpose: 14 would
  // split into 1 and 4, and 57 into 5 and 7, so 3 and 4 can only be the stored words.
  g.bgmTrackA = 14;
  g.bgmGroup = 3;
  g.bgmDigit = 4;
  rec.playing = 57;
  ASSERT_NE(Write(), nullptr);
  EXPECT_EQ(Get<u32>(600), 3u);
  EXPECT_EQ(Get<u32>(604), 4u);
  EXPECT_EQ(Get<i32>(608), 14);
}

// The music words come back from the record bounded: a slot outside the
// tracks names none, a second word past 9 is 0, a group past the tracks or a
// digit past 9 is the record's "nothing"; group and digit 0 are nothing too
// (the writer's none), so no saved track plays.
TEST_F(BattleSection, SavedMusicIsReadBoundedAndZeroIsNothing) {
  // The fields up to variantB are patched into the record; the rest is what must come back.
  struct Case {
    const char* name;
    u32 group, digit;
    i32 trackA, trackB;
    u32 variantB;
    bool saved;
    u32 track, variant;
    i32 wantA, wantB;
    u32 wantVariantB;
  };
  // The rows sit on both sides of each bound: slot 128 is kept and 129 becomes -1, second word 9
  // is kept and 10 becomes 0. Group 129 or digit 10 discards the whole pair. Bad slots leave a
  // good pair alone, as the last row shows.
  const Case cases[] = {
      {"track 57", 5, 7, -1, -1, 0, true, 5, 7, -1, -1, 0},
      {"group 12 digit 0", 12, 0, -1, -1, 0, true, 12, 0, -1, -1, 0},
      {"nothing (0 and 0)", 0, 0, -1, -1, 0, false, 0, 0, -1, -1, 0},
      {"group 129", 129, 1, -1, -1, 0, false, 0, 0, -1, -1, 0},
      {"digit 10", 3, 10, -1, -1, 0, false, 0, 0, -1, -1, 0},
      {"slots in range", 5, 7, 128, 0, 9, true, 5, 7, 128, 0, 9},
      {"slots past the tracks", 5, 7, 129, -7, 10, true, 5, 7, -1, -1, 0},
  };
  SBattleGlobals& g = g_BattleGlobals;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row's read left its tracks in the globals, so they are cleared before the next
    // write.
    g.bgmTrackA = g.bgmTrackB = -1;
    ASSERT_NE(Write(), nullptr);
    Put<u32>(600, c.group);
    Put<u32>(604, c.digit);
    Put<i32>(608, c.trackA);
    Put<i32>(612, c.trackB);
    Put<u32>(616, c.variantB);
    ASSERT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
    u32 track = 99, variant = 99;
    // The group comes back as the track and the digit as the variant, so 5 and 7 are returned
    // separately and not joined to 57.
    EXPECT_EQ(GetSavedBattleTrack(&track, &variant), c.saved);
    if (c.saved) {
      EXPECT_EQ(track, c.track);
      EXPECT_EQ(variant, c.variant);
    }
    EXPECT_EQ(g.bgmTrackA, c.wantA);
    EXPECT_EQ(g.bgmTrackB, c.wantB);
    EXPECT_EQ(g.bgmTrackBVariant, c.wantVariantB);
  }
}

TEST_F(BattleSection, FieldsLieAtTheirOffsets) {
  SBattleGlobals& g = g_BattleGlobals;
  g.result = 3;
  // Uses more than 32 bits, so a flags field cut to four bytes would show.
  g.flags = 0x0123456789ull;
  g.clock = 1234.5f;
  g.itemCursor = 2;
  g.itemQueue[1] = 7;
  g.periodicBonusTimer = 4.5f;
  g.viewCount = 9;
  g.localPlayer = 1;
  g.forceOfPlayer[1] = 3;
  // The last eight bytes of the packed state: offset 684 plus 8 is 692, the state's size.
  g.resetWords[5] = 0xABCDull;
  // The top bit is set and the word is read back as eight bytes, so sign extension into the upper
  // half would show.
  g.onlineWords[1] = 0xFEDCBA98u;
  g.leaderOfficer = g_pOfficerTable->Get(17);
  // The last word of the head. Finding it at 4024 also fixes the total size of the unit records,
  // spares and reward lists before it.
  g.rewardLists[3].values[15] = 0x55AA;
  ASSERT_NE(Write(), nullptr);
  EXPECT_EQ(Get<u32>(0), 3u);
  EXPECT_EQ(Get<u64>(4), 0x0123456789ull);
  EXPECT_EQ(Get<f32>(32), 1234.5f);
  // A pointer cannot outlive the run, so the leader is stored as an index into the officer table;
  // no leader is stored as all bits set, as the end of this test checks.
  EXPECT_EQ(Get<u32>(88), 17u);
  EXPECT_EQ(Get<u64>(100), 0xFEDCBA98ull);
  EXPECT_EQ(Get<u8>(112), 2);
  EXPECT_EQ(Get<u8>(114), 7);
  EXPECT_EQ(Get<f32>(314), 4.5f);
  EXPECT_EQ(Get<u16>(318), 0);
  EXPECT_EQ(Get<u32>(364), 9u);
  EXPECT_EQ(Get<u32>(448), 1u);
  EXPECT_EQ(Get<u32>(624), 3u);
  EXPECT_EQ(Get<u64>(684), 0xABCDull);
  EXPECT_EQ(Get<u32>(kBattleSectionHeadSize - 4), 0x55AAu);
  g.leaderOfficer = nullptr;
  ASSERT_NE(Write(), nullptr);
  EXPECT_EQ(Get<u32>(88), 0xFFFFFFFFu);
}

TEST_F(BattleSection, ViewsFollowThePlayerModeWhateverWasSaved) {
  SBattleGlobals& g = g_BattleGlobals;
  for (u32 mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    g.playerMode = mode;
    // A count of 7 and a second local player are deliberately wrong for both modes. The read must
    // derive the views from the player mode and set the local player to 0, even with the online
    // flag set.
    g.viewCount = 7;
    g.localPlayer = 1;
    g.flags = eBF_ONLINE;
    ASSERT_NE(Write(), nullptr);
    // Cleared so that the count checked below can only come from the read.
    g.viewCount = 0;
    ASSERT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
    EXPECT_EQ(g.viewCount, mode == 0 ? 1u : 2u);
    EXPECT_EQ(g.viewPlayers[1], mode == 0 ? 2u : 1u);
    EXPECT_EQ(g.localPlayer, 0u);
  }
}

TEST_F(BattleSection, UnsoundValuesRefuseTheResume) {
  struct Case {
    const char* name;
    u64 offset;
    u32 value;
    u32 size;
  };
  const u32 nan = std::bit_cast<u32>(std::numeric_limits<f32>::quiet_NaN());
  const u32 inf = std::bit_cast<u32>(std::numeric_limits<f32>::infinity());
  // Mostly the first value past each range: with officer indices 0 to 143, 144 is refused. The
  // float rows cover values that are not finite; setting the sign bit turns infinity into minus
  // infinity.
  const Case cases[] = {
      {"game mode 4", 356, 4, 4},
      {"player mode 3", 360, 3, 4},
      {"player count 0", 424, 0, 4},
      {"player count 3", 424, 3, 4},
      {"scenario 365", 368, 365, 4},
      {"difficulty 4", 332, 4, 4},
      {"force of player 5", 624, 5, 4},
      {"item cursor 5", 112, 5, 1},
      {"item count 5", 117, 5, 1},
      {"item id 57", 115, 57, 1},
      {"leader officer 144", 88, 144, 4},
      {"clock NaN", 32, nan, 4},
      {"clock scale infinite", 36, inf, 4},
      {"bonus timer -infinity", 314, inf | 0x80000000u, 4},
  };
  SBattleGlobals& g = g_BattleGlobals;
  ASSERT_NE(Write(), nullptr);
  const std::vector<u8> good = buffer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buffer = good;
    // Copies the low-order bytes of the value, which relies on little-endian storage. The one-byte
    // item rows must not spill into their neighbours.
    std::memcpy(buffer.data() + c.offset, &c.value, c.size);
    // The section holds another result, so 77 survives only if the refused read changed nothing.
    g.result = 77;
    EXPECT_FALSE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
    EXPECT_EQ(g.result, 77u) << "nothing taken over";
    EXPECT_FALSE(RestoreBattleManagers({}, {})) << "no table images remembered";
  }
  // Three views only where the player mode keeps the saved count.
  buffer = good;
  Put<u32>(364, 3);
  EXPECT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size())) << "player mode 0 sets one view";
  // Offset 360 is the player mode. In mode 2 the saved view count is used, so 3 is refused here
  // although mode 0 accepted the same word, and 2 is accepted and kept.
  Put<u32>(360, 2);
  EXPECT_FALSE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
  Put<u32>(364, 2);
  EXPECT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
  EXPECT_EQ(g.viewCount, 2u);
  buffer = good;
  // One byte short of where the table images begin: the state and the three copies must be
  // readable in full, even though the images are read later.
  EXPECT_FALSE(ReadBattleGlobalsFrom(buffer.data(), kBattleSectionTablesAt - 1));
  EXPECT_FALSE(ReadBattleGlobalsFrom(nullptr, buffer.size()));
  EXPECT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
  // The exact size is the limit: one byte less gives null, and the full size ends precisely at the
  // buffer position it names.
  EXPECT_EQ(WriteBattleSection(buffer.data(), GetBattleSectionSize() - 1), nullptr);
  EXPECT_EQ(WriteBattleSection(buffer.data(), GetBattleSectionSize()), buffer.data() + GetBattleSectionSize());
}

// The restored bonus timer (offset 314) must lie within one bonus period
// (game parameter 45) of 0: a far negative one would have hung the frame.
TEST_F(BattleSection, TheBonusTimerIsReadOnlyWithinAPeriod) {
  std::vector<u8>& params = env.source.Get(kParamFile);
  // Parameters are four-byte words, so number 45 needs 46 of them, 184 bytes. The tables must be
  // loaded again after the patch for the reader to see the period of 30 s.
  if (params.size() < 46 * 4) params.resize(46 * 4);
  ::PutField<u32>(params, 45 * 4, 30);
  LoadData();
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  struct Case {
    f32 timer;
    bool read;
  };
  ASSERT_NE(Write(), nullptr);
  const std::vector<u8> good = buffer;
  // The bound is inclusive: 30 is read and 31 is refused. The timer may be negative within the
  // same distance.
  for (const Case& c : {Case{-1.0f, true}, Case{-1.0e6f, false}, Case{-1.0e9f, false}, Case{nan, false},
                        Case{inf, false}, Case{0.0f, true}, Case{30.0f, true}, Case{31.0f, false}}) {
    SCOPED_TRACE(c.timer);
    buffer = good;
    Put<f32>(314, c.timer);
    EXPECT_EQ(ReadBattleGlobalsFrom(buffer.data(), buffer.size()), c.read);
    if (c.read) {
      EXPECT_EQ(g_BattleGlobals.periodicBonusTimer, c.timer);
    }
  }
}

TEST_F(BattleSection, StoryResumeRederivesTheClockWhenThePeriodChanged) {
  SBattleGlobals& g = g_BattleGlobals;
  g.gameMode = 0;
  // The extra 100 s put the start inside the period and not on its edge; it still counts as period
  // 6, which is what the sequence's byte is compared with.
  g.clockStart = 6.0f * kClockPeriodSeconds + 100.0f;  // period 6
  g.timeLimit = 90.0f;
  g.elapsed = 30.0f;
  rec.sequenceChara = 5;
  ASSERT_NE(Write(), nullptr);

  // The same period: the saved clock stands.
  rec.sequenceByte = 6;
  rec.chapterByte = 9;
  ASSERT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
  EXPECT_EQ(g.playerCharacterIds[0], 5u);
  EXPECT_EQ(g.timeLimit, 90.0f);
  // The test never sets the frame count: 30 s elapsed at a scale of 1/60 s give 1800 frames.
  EXPECT_EQ(g.elapsedFrames, 1800u);
  EXPECT_EQ(rec.storedByte, 99u);

  // Another period: the chapter's clock and the 360 s limit.
  rec.sequenceByte = 2;
  ASSERT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
  EXPECT_EQ(g.timeLimit, 360.0f);
  EXPECT_EQ(g.elapsed, 0.0f);
  EXPECT_EQ(GetBattleTimePeriod(), 9u);
  EXPECT_EQ(g.clockFrozen, 0u);
  EXPECT_EQ(rec.storedByte, 9u);

  // The same period with the continue flag: anew too, and the flag is taken.
  rec.sequenceByte = 6;
  rec.storedByte = 99;
  // The periods match again, so only the flag can cause the renewal. Resetting storedByte to 99
  // keeps the previous step's 9 from passing for a new one.
  rec.continueFlag = true;
  ASSERT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
  EXPECT_EQ(rec.storedByte, 9u);
  EXPECT_FALSE(rec.continueFlag);
}

TEST_F(BattleSection, TheBattleStartResetResumesFromTheSuspendBlock) {
  SBattleGlobals& g = g_BattleGlobals;
  g.sideGauge[1] = 321;
  g.scenarioId = 40;
  ASSERT_NE(Write(), nullptr);
  CBattleSuspendData& block = g_BattleSuspendData;
  block.Reset();
  // An offset other than 0 shows that the reader follows the part table and does not start at the
  // beginning of the block.
  block.m_partOffsets[1] = 64;
  std::memcpy(block.m_parts + 64, buffer.data(), GetBattleSectionSize());
  // With resumeFromSuspend set, ResetBattleState reaches the reader through this service, and its
  // result decides whether the reset succeeds.
  test::StoryFake(g_BattleRulesServices).restoreFromSuspend = [] { return ReadBattleGlobals(); };

  // Both values differ from the saved ones, so 321 and 40 must come from the block.
  g.sideGauge[1] = 1;
  g.scenarioId = 12;
  g.resumeFromSuspend = 1;
  EXPECT_TRUE(ResetBattleState());
  EXPECT_EQ(g.sideGauge[1], 321u);
  EXPECT_EQ(g.scenarioId, 40u);
  EXPECT_TRUE(RestoreBattleManagers({}, {}));

  // A block whose section offset leaves the block refuses the resume.
  block.m_partOffsets[1] = sizeof(block.m_parts);
  EXPECT_FALSE(ResetBattleState());
  block.Reset();
}

// Fills the tables through their own operations.
void FillTables() {
  SBattleGlobals& g = g_BattleGlobals;
  // Four officers, persons 100 to 103, alternating between armies 1 and 2 and standing 10 apart in
  // x. The managers must be installed and their tables reset beforehand. A failed ASSERT ends this
  // function only, not the calling test.
  std::vector<SOfficerPlacement> list(4);
  for (u32 i = 0; i < list.size(); ++i) {
    list[i] = {};
    list[i].person = 100 + i;
    list[i].army = 1 + (i & 1);
    list[i].rank = 3;
    list[i].x = 50 + 10 * i;
    list[i].z = 60;
    list[i].troopCount = 2;
    list[i].troopKind = 6;
    list[i].moveMode = 2;
  }
  FillOfficersFromPlacements(g_pOfficerTable, list);
  // The troops must exist before the spawn group below can point at an officer's first troop.
  ASSERT_TRUE(CreateAllOfficerTroops(g_pTroopTable, g_pOfficerTable));
  ASSERT_TRUE(AttachForceLeader(g_pForceTable->Get(0), 0, g_pOfficerTable->Get(0), true));
  g_pForceTable->Get(0)->flags |= kForceFlagActive;
  // Officer 0 leads the force, officer 1 is the battle's leader and officer 2 belongs to spawn
  // group 3. The different indices make a mixed-up reference visible after a restore.
  g_pForceTable->Get(0)->spawnGroup = &g_pSpawnGroups[3];
  g_pSpawnGroups[3].officer = g_pOfficerTable->Get(2);
  g_pSpawnGroups[3].troop = g_pOfficerTable->Get(2)->firstTroop;
  g.leaderOfficer = g_pOfficerTable->Get(1);
  g.playerForceCount = 1;
  g.sideGauge[1] = 640;
  g.objectiveId[4] = 0x1234;
  g.spareRecords[34] = 0x77;
  g.forceUnitRecords[2].weapon[3] = 9;
  g.rewardLists[1].kinds[2] = 3;
}

TEST_F(BattleSection, WriteAndReadBackEveryTable) {
  // Mode 1 has to come first: the count of cleared restore flags runs on through both rounds, and
  // is expected to be 0 after the first and 1 after the second.
  for (u32 mode : {1u, 0u}) {
    SCOPED_TRACE(mode);
    SBattleGlobals& g = g_BattleGlobals;
    g.gameMode = mode;
    // Period 0 matches the clock start of 0, so the story read keeps the saved clock. A renewed
    // clock would make the second write differ from the first.
    rec.sequenceByte = 0;  // the saved start period
    g.clockStart = 0.0f;
    ResetOfficerTable(g_pOfficerTable);
    ResetTroopTable(g_pTroopTable);
    ResetForceTable(g_pForceTable);
    ResetSpawnGroups(g_pSpawnGroups);
    FillTables();
    g_RosterData.m_money = 4321;  // what the battle-start copy holds
    TakeBattleStartCopies();
    u8* end = Write();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(static_cast<u64>(end - buffer.data()), GetBattleSectionSize());
    // Kept apart because the buffer is overwritten before the comparison.
    const std::vector<u8> first(buffer.data(), end);

    // Scramble what the section holds, then resume.
    g.sideGauge[1] = 1;
    g.objectiveId[4] = 0;
    g.spareRecords[34] = 0;
    g.leaderOfficer = nullptr;
    g_RosterData.m_money = 1;
    // Takes the copies again with the wrong money, so that 4321 can return only from the copies in
    // the section.
    TakeBattleStartCopies();
    ResetOfficerTable(g_pOfficerTable);
    ResetTroopTable(g_pTroopTable);
    ResetForceTable(g_pForceTable);
    ASSERT_TRUE(ReadBattleGlobalsFrom(buffer.data(), buffer.size()));
    ASSERT_TRUE(RestoreBattleManagers({}, {}));
    EXPECT_EQ(g.sideGauge[1], 640u);
    EXPECT_EQ(g.objectiveId[4], 0x1234u);
    EXPECT_EQ(g.leaderOfficer, g_pOfficerTable->Get(1));
    EXPECT_EQ(g_pForceTable->Get(0)->leader, g_pOfficerTable->Get(0));
    EXPECT_EQ(g_pForceTable->playerForces[0], g_pForceTable->Get(0));
    EXPECT_EQ(g_pSpawnGroups[3].officer, g_pOfficerTable->Get(2));
    // The read fills the copies only; this call moves them into the live roster data, where the
    // money can be checked.
    RestoreBattleStartCopies();
    EXPECT_EQ(g_RosterData.m_money, 4321u);
    EXPECT_EQ(rec.restoreFlagCleared, mode == 0 ? 1u : 0u);

    // Written again, the section is the same bytes.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    end = Write();
    ASSERT_NE(end, nullptr);
    // Equal lengths are settled first, so the mismatch below reports the first differing byte and
    // not a size difference.
    ASSERT_EQ(static_cast<u64>(end - buffer.data()), first.size());
    const auto differ = std::mismatch(first.begin(), first.end(), buffer.begin());
    EXPECT_EQ(differ.first, first.end()) << "first difference at byte " << (differ.first - first.begin());
    // A successful restore uses up the remembered place of the images; another one needs a new
    // read of the state first.
    EXPECT_FALSE(RestoreBattleManagers({}, {})) << "the images are read once";
  }
}

// A suspended battle resumes through the load: the battle-start reset reads
// the state from the suspend block and the unit set-up restores the tables
// from the images it located, instead of leaving them reset.
TEST_F(BattleSection, TheResumedLoadRestoresTheTablesFromTheSuspendBlock) {
  SBattleGlobals& g = g_BattleGlobals;
  FillTables();
  ASSERT_NE(Write(), nullptr);
  const std::vector<u8> first(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(GetBattleSectionSize()));
  CBattleSuspendData& block = g_BattleSuspendData;
  block.Reset();
  block.m_partOffsets[1] = 64;
  std::memcpy(block.m_parts + 64, first.data(), first.size());
  test::StoryFake(g_BattleRulesServices).restoreFromSuspend = [] { return ReadBattleGlobals(); };
  test::CRecordingHost host(&heap, &heap);
  // The host lives on this test's stack, so the global pointer is cleared again at the end.
  g_BattleRulesServices.loadHost = &host;

  // Another battle ran in between.
  ResetOfficerTable(g_pOfficerTable);
  ResetTroopTable(g_pTroopTable);
  ResetForceTable(g_pForceTable);
  ResetSpawnGroups(g_pSpawnGroups);
  g.sideGauge[1] = 1;
  g.resumeFromSuspend = 1;
  // The reset has to run before the unit set-up, since it is the read inside it that locates the
  // table images.
  ASSERT_TRUE(ResetBattleState());
  ASSERT_TRUE(SetupBattleUnitsFromEvent(nullptr, nullptr)) << "a resume needs neither layout nor stage map";
  EXPECT_EQ(g.sideGauge[1], 640u);
  EXPECT_TRUE(g_pOfficerTable->Get(0)->IsInUse());
  EXPECT_EQ(g_pForceTable->Get(0)->leader, g_pOfficerTable->Get(0));
  EXPECT_EQ(g_pSpawnGroups[3].officer, g_pOfficerTable->Get(2));

  std::fill(buffer.begin(), buffer.end(), 0xEE);
  ASSERT_NE(Write(), nullptr);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), buffer.begin())) << "the resumed battle writes the same section";

  // A block without the section refuses the resume at the reset.
  block.m_partOffsets[1] = sizeof(block.m_parts);
  EXPECT_FALSE(ResetBattleState());
  g.resumeFromSuspend = 0;
  g_BattleRulesServices.loadHost = nullptr;
  block.Reset();
}

}  // namespace
