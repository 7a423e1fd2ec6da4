// The stage's creation and load steps; every stage owns the placement
// thread and, once its files are open, the two inflater threads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/test_system.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage_host_test_support.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_tags.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stage_timeline_test_support.h"
#include "game/stage/stage_records.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/stage_file.h"

namespace {

using FakeHost = ::test::FakeBattleHost;

// Make leaves its stage in m_stage without freeing the one before, so a test that makes a second
// stage destroys the first itself. What is left at the end goes in the destructor, while the
// readers and the host the stage points at still exist.
class StageLoadTest : public ::testing::Test {
 protected:
  // The file source must be registered before any Make, because creation already reads game data
  // files through it. The heap is 48 << 20 = 50331648 bytes.
  StageLoadTest() : m_system(orgl::S_FILE_SYSTEM_CONFIG{}, u64{48} << 20), m_files(Heap()) {
    SetGameDataFileSource(&m_files, Heap());
  }
  // The stage goes before the file source is unset. The forced looks are global state and would
  // otherwise reach the next test.
  ~StageLoadTest() override {
    DestroyStage(m_stage);
    SetGameDataFileSource(nullptr, nullptr);
    ClearForcedLook();
    ClearForcedOverrideLook();
  }
  orgl::IMemoryAllocator* Heap() const { return m_system.Get()->GetAllocator(); }

  // The entry reader is put in after creation and before OpenFiles. The stage's object and terrain
  // files therefore come from m_entries, while the numbered game data files come from m_files.
  CStage* Make(u32 stage, u32 variant = 0) {
    S_STAGE_CREATE record;
    MakeStageCreateInfo(&record, Heap(), Heap(), stage, variant, 0);
    m_stage = CreateStage(Heap(), record, &m_host);
    if (m_stage) m_stage->m_entryReader = &m_entries;
    return m_stage;
  }
  // The stage's object file with a header section; the terrain file holds no sections.
  void AddStageFiles(u32 stage, u32 variant, bool header = true) {
    using talv::fixtures::BuildSectionTable;
    // One four-byte section is enough of a header for Start; with an empty table Start fails.
    const std::vector<u8> objects = header ? BuildSectionTable({{1, 2, 3, 4}}) : BuildSectionTable({});
    m_entries.Set(GetStageFileId(stage, variant), talv::fixtures::WriteStageFile(objects));
    m_entries.Set(GetStageTerrainFileId(stage, variant), talv::fixtures::WriteStageFile(BuildSectionTable({})));
  }

  // Declared first, so it is built before and destroyed after m_files, which takes its heap.
  orgl::test::CTestSystem m_system;
  CFakeFileSource m_files;
  stage_test::CMemoryStageEntryReader m_entries;
  FakeHost m_host;
  CStage* m_stage = nullptr;
};

TEST_F(StageLoadTest, CreationClampsTheVariantAndReadsTheStageBytes) {
  std::vector<u8> a(200, 0), b(200, 0);
  // One byte a stage follows the first 16 bytes: stage 12 is at index 28 in both files, stage 70
  // at index 86 of the second.
  a[16 + 12] = 7;
  b[16 + 12] = 9;
  b[16 + 70] = 4;
  m_files.Set(15862, a);
  m_files.Set(15863, b);
  struct Case {
    u32 stage, variant, wantVariant, want15862, want15863;
  };
  // Variant 5 is out of range and becomes 0, while 3 is kept. Stage 70 gets 1 from the first file
  // although the byte at its index is 0, so that 1 is the value for stages past the file's limit
  // and not a byte read.
  for (const Case c : {Case{12, 5, 0, 7, 9}, Case{12, 3, 3, 7, 9}, Case{70, 2, 2, 1, 4}, Case{120, 0, 0, 1, 0}}) {
    SCOPED_TRACE(c.stage);
    ASSERT_NE(Make(c.stage, c.variant), nullptr);
    EXPECT_EQ(m_stage->m_variant, c.wantVariant);
    EXPECT_EQ(m_stage->m_value15862, c.want15862);
    EXPECT_EQ(m_stage->m_value15863, c.want15863);
    EXPECT_EQ(m_stage->m_slotIds[9], 0xFFFF);
    EXPECT_EQ(m_stage->m_playerBuildBits & 1u, 1u);
    DestroyStage(m_stage);
    m_stage = nullptr;
  }
  // Stages at or past 60 / 120 never read their file.
  m_files.TakeReads();
  // The earlier reads were taken out just above, so the list below holds those of this creation
  // alone.
  ASSERT_NE(Make(120), nullptr);
  EXPECT_EQ(m_files.TakeReads(), (std::vector<u32>{15860, 15861}));  // info tables and timelines only
}

// Creation still succeeds without the files. The first value is then 0, not the 1 that stages from
// 60 on get without a read.
TEST_F(StageLoadTest, AMissingStageByteFileLeavesZero) {
  ASSERT_NE(Make(3), nullptr);
  EXPECT_EQ(m_stage->m_value15862, 0u);
  EXPECT_EQ(m_stage->m_value15863, 0u);
}

// The look is applied while the record is filled, so setting or clearing it later does not change
// a record already made.
TEST_F(StageLoadTest, AForcedLookReplacesTheVariant) {
  SetForcedLook(2, 0, 18);
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, Heap(), Heap(), 5, 1, 0);
  EXPECT_EQ(record.variant, 2u);
  ClearForcedLook();
  MakeStageCreateInfo(&record, Heap(), Heap(), 5, 1, 0);
  EXPECT_EQ(record.variant, 1u);
}

TEST_F(StageLoadTest, StartReservesTagsByStage) {
  struct Case {
    u32 stage, reserved;
  };
  // 59, 60 and 70 stand on the edges of the ranges; 10 is the exception inside the range below 60.
  for (const Case c : {Case{10, 128}, Case{65, 100}, Case{70, 0}, Case{3, 16}, Case{59, 16}, Case{60, 100}}) {
    SCOPED_TRACE(c.stage);
    AddStageFiles(c.stage, 0);
    ASSERT_NE(Make(c.stage), nullptr);
    ASSERT_TRUE(m_stage->OpenFiles());
    EXPECT_TRUE(m_stage->Start(false));
    // The tag list is global. A pass expects its own number and not a sum with the passes before
    // it, such as 128 + 100.
    EXPECT_EQ(g_StageTagList.GetReserved(), c.reserved);
    EXPECT_NE(m_stage->m_headerBlock, nullptr);
    DestroyStage(m_stage);
    m_stage = nullptr;
  }
}

TEST_F(StageLoadTest, StartTagsTheEventEntries) {
  AddStageFiles(4, 0);
  // The fields are f0, x and z in steps of 100, side and kind. The first entry gives index 5 from
  // 405 and position (300, 400) from 3 and 4.
  m_host.entries = {{405, 3, 4, 7, 1}, {420, 1, 1, 2, 0}, {401, 1, 1, 1, 5}, {1, 1, 1, 1, 8}, {1, 1, 1, 1, -1}};
  ASSERT_NE(Make(4), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());
  ASSERT_TRUE(m_stage->Start(true));
  ASSERT_EQ(g_StageTagList.GetCount(), 3u);  // kinds 8 and -1 register nothing
  const StageTag& t = g_StageTagList.Get(0);
  EXPECT_EQ(t.tagClass, 3u);
  EXPECT_EQ(t.index, 5u);
  EXPECT_EQ(t.value, 3u);
  EXPECT_EQ(t.side, 0u);  // side 7 counts as 0
  EXPECT_FLOAT_EQ(t.position.x, 300.0f);
  EXPECT_FLOAT_EQ(t.position.z, 400.0f);
  EXPECT_FLOAT_EQ(t.position.w, 1.0f);
  EXPECT_EQ(g_StageTagList.Get(1).index, 255u);  // f0 past 417
  EXPECT_EQ(g_StageTagList.Get(1).side, 2u);
  EXPECT_EQ(g_StageTagList.Get(2).tagClass, 17u);
  EXPECT_EQ(g_StageTagList.Get(2).index, 255u);  // class 17 has no index
  EXPECT_EQ(g_StageTagList.Get(2).value, 3u);
}

// The two conditions are broken one at a time, with an entry of a kind that registers in the test
// above. Start succeeds both times; a missing condition means no tags, not a failure.
TEST_F(StageLoadTest, EventEntriesNeedAGameModeAndTheEventsFlag) {
  AddStageFiles(4, 0);
  m_host.entries = {{405, 3, 4, 0, 1}};
  ASSERT_NE(Make(4), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());
  ASSERT_TRUE(m_stage->Start(false));
  EXPECT_EQ(g_StageTagList.GetCount(), 0u);
  DestroyStage(m_stage);
  m_host.gameMode = 0;
  ASSERT_NE(Make(4), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());
  ASSERT_TRUE(m_stage->Start(true));
  EXPECT_EQ(g_StageTagList.GetCount(), 0u);
}

TEST_F(StageLoadTest, StartFailsWithoutHeaderOrWhenAborted) {
  AddStageFiles(4, 0, false);
  ASSERT_NE(Make(4), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());
  EXPECT_FALSE(m_stage->Start(false));
  DestroyStage(m_stage);
  // Puts a good header under the same file ids, so the second failure can come from the abort flag
  // alone. OpenFiles does not fail on that flag.
  AddStageFiles(4, 0);
  m_host.aborted = true;
  ASSERT_NE(Make(4), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());
  EXPECT_FALSE(m_stage->Start(false));
}

// A true result from OpenFiles does not prove that the files exist; their absence shows first in
// Start.
TEST_F(StageLoadTest, MissingFilesFailTheStart) {
  ASSERT_NE(Make(4), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());  // the streams open empty
  EXPECT_FALSE(m_stage->Start(false));
}

TEST_F(StageLoadTest, SetStageMapWithoutTerrainFailsAndRecordsNothing) {
  ASSERT_NE(Make(4), nullptr);
  auto* map = reinterpret_cast<CStageMap*>(&m_host);  // never dereferenced
  // A marker: a call that touched the level heights before it found the terrain missing would lose
  // the 5.
  m_stage->m_levelHeights[2] = 5.0f;
  EXPECT_FALSE(m_stage->SetStageMap(map));
  EXPECT_EQ(m_stage->m_stageMap, nullptr);
  EXPECT_EQ(m_stage->m_levelHeights[2], 5.0f);
}

TEST_F(StageLoadTest, TheLoadRoadStopsAtTheFailingStep) {
  AddStageFiles(4, 0);
  ASSERT_NE(Make(4), nullptr);
  // The terrain file has no sections: the terrain step fails after the start.
  EXPECT_FALSE(RunStageLoad(&m_host, m_stage, 1, nullptr));
  // The header block shows that the start ran, and m_loaded that the terrain step did not finish.
  EXPECT_NE(m_stage->m_headerBlock, nullptr);
  EXPECT_EQ(m_stage->m_loaded, 0u);
  DestroyStage(m_stage);
  m_host.reentry = true;  // the start is skipped: no header read
  ASSERT_NE(Make(4), nullptr);
  EXPECT_FALSE(RunStageLoad(&m_host, m_stage, 1, nullptr));
  EXPECT_EQ(m_stage->m_headerBlock, nullptr);
}

TEST_F(StageLoadTest, SuspendPartRoundTrips) {
  ASSERT_NE(Make(4), nullptr);
  CStage& a = *m_stage;
  // Open needs one bit and state two, as in gate 7 with open 1 and state 3. A gate's saved byte
  // must therefore keep its upper five bits clear.
  for (u32 i = 0; i < kStageGates; ++i) a.m_gateOpen[i] = i & 1, a.m_gateState[i] = i % 4;
  a.m_slotCount = 3;
  for (u32 i = 0; i < kStageAreaSlots; ++i) {
    a.m_slotIds[i] = static_cast<u16>(100 + i);
    a.m_slotPairA[i][0] = 1.5f * i, a.m_slotPairA[i][1] = -2.0f * i;
    a.m_slotPairB[i][0] = 3.25f * i, a.m_slotPairB[i][1] = 7.0f;
    a.m_slotFlags[i] = static_cast<u8>(i * 3);
  }
  a.AddSpot({1, 2, 3, 9}, {4, 5, 6, 9});
  // Both 32-bit halves are non-zero, so a save that kept half of a word would show.
  for (u32 i = 0; i < 6; ++i) a.m_keptWords[i] = 0x0123456789ABCDEFull + i;
  a.m_keptWord = 0xCAFEF00Du;
  a.m_riverLevelOffset = -12.5f;
  a.m_riverRaised = 1;
  // The eight extra bytes are a guard: the first of them must still be 0xEE after the save.
  std::vector<u8> block(kStageSuspendBytes + 8, 0xEE);
  ASSERT_EQ(a.SaveState(block.data()), block.data() + kStageSuspendBytes);
  EXPECT_EQ(block[kStageSuspendBytes], 0xEE);
  for (u32 i = 0; i < kStageGates; ++i) EXPECT_EQ(block[i] & 0xF8, 0) << i;

  // A plain stage without files or allocator is enough to take the state back.
  CStage b;
  ASSERT_EQ(b.LoadState(block.data()), block.data() + kStageSuspendBytes);
  for (u32 i = 0; i < kStageGates; ++i) {
    EXPECT_EQ(b.m_gateOpen[i], a.m_gateOpen[i]);
    EXPECT_EQ(b.m_gateState[i], a.m_gateState[i]);
  }
  EXPECT_EQ(b.m_slotCount, 3);
  EXPECT_EQ(std::memcmp(b.m_slotIds, a.m_slotIds, sizeof(a.m_slotIds)), 0);
  EXPECT_EQ(std::memcmp(b.m_slotPairA, a.m_slotPairA, sizeof(a.m_slotPairA)), 0);
  EXPECT_EQ(std::memcmp(b.m_slotPairB, a.m_slotPairB, sizeof(a.m_slotPairB)), 0);
  EXPECT_EQ(std::memcmp(b.m_slotFlags, a.m_slotFlags, sizeof(a.m_slotFlags)), 0);
  EXPECT_EQ(std::memcmp(b.m_spots, a.m_spots, sizeof(a.m_spots)), 0);
  EXPECT_EQ(std::memcmp(b.m_spotVectors, a.m_spotVectors, sizeof(a.m_spotVectors)), 0);
  EXPECT_EQ(std::memcmp(b.m_keptWords, a.m_keptWords, sizeof(a.m_keptWords)), 0);
  EXPECT_EQ(b.m_keptWord, a.m_keptWord);
  EXPECT_EQ(b.m_riverLevelOffset, -12.5f);
  EXPECT_EQ(b.m_riverRaised, 1u);
  // A damaged slot count is clamped to the ten slots.
  block[16] = 200;
  // Byte 16 follows the 16 gate bytes and holds the slot count. Unclamped, 200 would run past the
  // slot arrays.
  b.LoadState(block.data());
  EXPECT_EQ(b.m_slotCount, kStageAreaSlots);
}

TEST_F(StageLoadTest, SpotsFillInOrderAndAnswerZerosOutOfRange) {
  CStage s;
  for (u32 i = 0; i < 9; ++i) s.AddSpot({f32(i), 1, 1, 0}, {0, f32(i), 0, 0});  // the ninth does nothing
  orgl::S_FLOAT_VECTOR4 p, v;
  s.GetSpot(7, &p, &v);
  EXPECT_EQ(p.x, 7.0f);
  EXPECT_EQ(v.y, 7.0f);
  // p and v still hold the values of spot 7, so the zeros below prove that an index out of range
  // writes its outputs.
  s.GetSpot(8, &p, &v);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  // Slot 0 still has x = 0, so the ninth spot, with x = 8, did not wrap round onto it.
  for (u32 i = 0; i < kStageSpots; ++i) EXPECT_EQ(s.m_spots[i][0], f32(i));
}

TEST_F(StageLoadTest, StagesBelow50FireTheirListedTimelinesUnlessResuming) {
  namespace fx = talv::fixtures;
  // Stage 1 lists timelines 0 and 2; stage 50 would list 1.
  std::vector<u8> records(8 * 51, 0xFF);
  // A stage has eight bytes, and 0xFF names no timeline. The ids of stage 1 go to bytes 9 and 11,
  // that of stage 50 to byte 401.
  records[8 * 1 + 1] = 0, records[8 * 1 + 3] = 2;
  records[8 * 50 + 1] = 1;
  const std::vector<u8> table5 = fx::BuildStageInfoTable5({}, {}, records);
  m_files.Set(kStageInfoTablesFileId, fx::BuildStageInfoTables({{}, {}, {}, {}, table5}));
  fx::StageTimelineEntryFixture shown;
  shown.action = 3;
  std::vector<std::vector<fx::StageTimelineEntryFixture>> timelines(3, {shown});
  // Different targets let the recorded calls tell which timeline ran.
  timelines[1][0].target = 1, timelines[2][0].target = 2;
  m_files.Set(15861, fx::BuildStageTimelineFile(timelines));
  ::test::FakeTimelineTarget target;
  // Of the four runs just stage 1 without resuming may fire; stage 50 is the first one past the
  // limit.
  for (u32 stage : {1u, 50u}) {
    for (bool resuming : {false, true}) {
      m_host.resuming = resuming;
      ASSERT_NE(Make(stage), nullptr);
      ASSERT_NE(m_stage->m_timelines, nullptr);
      m_stage->m_timelines->SetTarget(&target);
      m_stage->FireInitialTimelines();
      DestroyStage(m_stage);
      m_stage = nullptr;
    }
  }
  // Before the first update the reverse flag is 1: v = NOT e = 1.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"shown 0 1", "shown 2 1"}));
}

TEST_F(StageLoadTest, AFailedOverrideLoadKeepsItsTerrainUntilTheDrop) {
  ASSERT_NE(Make(4), nullptr);
  // The own terrain object exists from creation on, before any file is opened.
  CStageTerrain* own = m_stage->m_terrain;
  EXPECT_EQ(m_stage->GetActiveTerrain(), own);
  // The forced variant 2 wins over the 1 passed to LoadOverride, and the stage keeps it after the
  // look is cleared.
  SetForcedOverrideLook(2, 0, 0);
  EXPECT_FALSE(m_stage->LoadOverride(7, 1));  // no terrain file
  ClearForcedOverrideLook();
  EXPECT_EQ(m_stage->m_overrideVariant, 2u);
  EXPECT_EQ(m_stage->m_overrideStageNumber, 7u);
  EXPECT_TRUE(m_stage->IsOverrideActive());  // the loading word stays set
  ASSERT_NE(m_stage->m_overrideTerrain, nullptr);
  EXPECT_EQ(m_stage->GetActiveTerrain(), m_stage->m_overrideTerrain);
  m_stage->DropOverride();
  EXPECT_EQ(m_stage->m_overrideTerrain, nullptr);
  EXPECT_EQ(m_stage->GetActiveTerrain(), own);
}

TEST_F(StageLoadTest, NightFactorFollowsTheHourByTheStep) {
  ASSERT_NE(Make(4), nullptr);
  // Set by hand in place of a terrain load, since Update leaves the night factor alone until then.
  m_stage->m_loaded = 1;
  SetForcedLook(0, 0, 1);  // night hour
  m_stage->Update(0.0f);
  EXPECT_EQ(m_stage->m_nightFactor, 0.0f);  // step 0 changes nothing
  // Four steps of 0.25 reach 1, and the fifth must not go past it.
  for (f32 want : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}) {
    m_stage->Update(0.25f);
    EXPECT_FLOAT_EQ(m_stage->m_nightFactor, want);
  }
  SetForcedLook(0, 0, 6);  // day hour
  // 1 - 0.6 = 0.4; the next step would give -0.2 and stops at 0.
  m_stage->Update(0.6f);
  EXPECT_FLOAT_EQ(m_stage->m_nightFactor, 0.4f);
  m_stage->Update(0.6f);
  EXPECT_EQ(m_stage->m_nightFactor, 0.0f);
  // Stage 61's own data is always night.
  DestroyStage(m_stage);
  // The day hour forced above still holds, yet the factor climbs by 0.5 twice to 1.
  ASSERT_NE(Make(61), nullptr);
  m_stage->m_loaded = 1;
  m_stage->Update(0.5f);
  m_stage->Update(0.5f);
  EXPECT_EQ(m_stage->m_nightFactor, 1.0f);
}

TEST_F(StageLoadTest, OverrideDataJumpsTheNightFactor) {
  ASSERT_NE(Make(4), nullptr);
  m_stage->m_loaded = 1;
  // Only the number is set, with no load. The swap comes before the night factor within one
  // Update, so a step of 0.1 under a day hour already ends at 1.
  m_stage->m_overrideStageNumber = 51;
  SetForcedLook(0, 0, 6);
  m_stage->RequestSwap();
  m_stage->Update(0.1f);
  EXPECT_EQ(m_stage->m_nightFactor, 1.0f);
}

TEST_F(StageLoadTest, TwoSwapRequestsSwapOnceAfterAFlush) {
  ASSERT_NE(Make(4), nullptr);
  m_stage->m_loaded = 1;
  m_stage->RequestSwap();
  // A request sets a flag and is not counted; two counted requests would swap there and back.
  m_stage->RequestSwap();
  m_stage->Update(0.0f);
  EXPECT_TRUE(m_stage->IsOverrideActive());
  EXPECT_EQ(m_host.flushes, 1u);
  m_stage->Update(0.0f);
  EXPECT_TRUE(m_stage->IsOverrideActive());
  EXPECT_EQ(m_host.flushes, 1u);
  m_stage->RequestSwap();
  m_stage->Update(0.0f);
  EXPECT_FALSE(m_stage->IsOverrideActive());
}

TEST_F(StageLoadTest, BeforeTheTerrainOnlyTheLastPartRuns) {
  ASSERT_NE(Make(4), nullptr);
  SetForcedLook(0, 0, 1);
  m_stage->RequestSwap();
  // One more would be 0xFFFFFFFF, a value the counter skips, so it goes to 0.
  m_stage->m_frameCounter = 0xFFFFFFFEu;
  m_stage->Update(0.5f);
  EXPECT_EQ(m_stage->m_frameCounter, 0u);  // never 0xFFFFFFFF
  EXPECT_EQ(m_stage->m_nightFactor, 0.0f);
  // The request is kept, not lost, while the terrain is missing.
  EXPECT_EQ(m_stage->m_swapPending, 1u);
  EXPECT_EQ(m_host.flushes, 0u);
  m_stage->Update(0.5f);
  EXPECT_EQ(m_stage->m_frameCounter, 1u);
}

TEST_F(StageLoadTest, GatesSlotsSpotsAndPairsKeepInsideTheirArrays) {
  CStage s;
  s.SetGateOpen(3, 1);
  // Gates run from 0 to 15 and entry points from 0 to 9. Writes past the end are dropped and reads
  // there give 0.
  s.SetGateOpen(16, 1);
  EXPECT_EQ(s.IsGateOpen(3), 1u);
  EXPECT_EQ(s.IsGateOpen(16), 0u);
  const f32 a[2] = {1, 2}, b[2] = {3, 4};
  f32 ra[2], rb[2];
  s.SetEntryPoints(9, a, b);
  s.SetEntryPoints(10, a, b);
  s.GetEntryPoints(9, ra, rb);
  EXPECT_EQ(rb[1], 4.0f);
  s.GetEntryPoints(10, ra, rb);
  EXPECT_EQ(ra[0], 0.0f);
  EXPECT_EQ(s.CountSpots(), 0u);
  s.AddSpot({1, 1, 1, 0}, {-1, -2, -3, 0});
  EXPECT_EQ(s.CountSpots(), 1u);
  orgl::S_FLOAT_VECTOR4 p, v;
  s.GetSpot(0, &p, &v);
  EXPECT_EQ(v.x, 0.0f);  // all negative: no vector
  const f32 zero[2] = {0, 0};
  // A pair goes into the first free place, and a place of zeros counts as free. a takes 0, the
  // zero pair leaves 1 free, and b lands there, so pair 1 begins with 3.
  s.AddPair(a, b);
  s.AddPair(zero, b);  // a zero pair stays free
  s.AddPair(b, a);
  s.GetPair(1, ra, rb);
  EXPECT_EQ(ra[0], 3.0f);
  EXPECT_EQ(s.GetPairCount(), 0);  // the callers count
}

}  // namespace
