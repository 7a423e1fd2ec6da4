// The stage's data records: info tables, rivers, volume grid, light lists,
// resource list, effect placements and the sway set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage_object_tables.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_test_support.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/stage_file.h"

namespace {

namespace fx = talv::fixtures;

// Keeps what the river set passes on, so tests can tell a forwarded level and step from ones the
// set only tracked itself.
struct FakeRiver final : IStageRiver {
  explicit FakeRiver(u32 points) : pointCount(points) {}
  void SetLevel(f32 l) override { level = l; }
  void Update(f32) override { ++updates; }
  u32 pointCount;
  f32 level = 0.0f;
  int updates = 0;
};

// Sums the steps it receives, so an update that the set skips shows up as a missing part of delta.
struct FakeSway final : IStageSwayObject {
  explicit FakeSway(f32 a) : amplitude(a) {}
  void Advance(f32 strength, const orgl::S_FLOAT_VECTOR4&, f32 d) override {
    lastStrength = strength;
    delta += d;
  }
  f32 amplitude;
  f32 lastStrength = 0.0f;
  f32 delta = 0.0f;
};

class StageRecordsTest : public ::testing::Test {
 protected:
  // The file source keeps to the file heap, so m_fileHeap has to be declared before m_files:
  // members are built in declaration order and destroyed in reverse.
  StageRecordsTest() : m_files(&m_fileHeap) {
    // Reads m_failRiver at the time of the call, so a test can switch creation to failure after
    // the fixture is built.
    m_services.createRiver = [this](const SStageRiverCreate& c) -> IStageRiver* {
      if (m_failRiver) return nullptr;
      return new FakeRiver(c.pointCount);
    };
    m_services.createSwayObject = [](const f32* record) -> IStageSwayObject* { return new FakeSway(record[0]); };
  }
  // Runs after each test body, while the heaps still exist. A test must therefore destroy its
  // objects itself, and loaders must give back their file buffers, also when they fail.
  ~StageRecordsTest() override {
    EXPECT_EQ(m_heap.CountUsedBlocks(), 0u);
    EXPECT_EQ(m_fileHeap.CountUsedBlocks(), 0u);
  }

  CTestHeap m_heap;
  CTestHeap m_fileHeap;
  CFakeFileSource m_files;
  IStageRecordServices m_services;
  bool m_failRiver = false;
};

TEST_F(StageRecordsTest, InfoTablesAndTable5RecordsOfEachStage) {
  std::vector<u8> cells(3 * 48), world(3 * 152, 0), timelines(3 * 8, 0xFF);
  // Each byte holds its own index, so the first byte of a record tells where it starts: stage 2
  // begins at 2 * 48 = 96.
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<u8>(i);
  // Byte 1 of stage 1's eight-byte record is the first number returned, so byte 0 is not one of
  // the six. The other bytes are 0xFF, which reads as -1 in an i8.
  timelines[8 + 1] = 4;
  const std::vector<u8> table5 = fx::BuildStageInfoTable5(cells, world, timelines);
  // The vector counts from 0 and the getters from 1, so tables[4] is table 5. Counts come from the
  // byte size: 32 / 16 gives 2 for table 1, and 24 bytes give 3 entries for table 8.
  std::vector<std::vector<u8>> tables(9);
  tables[0].resize(32);  // two 16-byte entries
  tables[3].resize(12);  // three 4-byte entries
  tables[4] = table5;
  tables[7].resize(24);
  m_files.Set(kStageInfoTablesFileId, fx::BuildStageInfoTables(tables));
  CStageInfoTables* t = LoadStageInfoTables(&m_heap, &m_files);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetCount(1), 2u);
  EXPECT_EQ(t->GetCount(4), 3u);
  EXPECT_EQ(t->GetCount(8), 3u);
  EXPECT_EQ(t->GetTable(5).size, table5.size());
  ASSERT_NE(t->GetStagePointCells(2), nullptr);
  EXPECT_EQ(t->GetStagePointCells(2)[0], 96);
  EXPECT_EQ(t->GetStagePointCells(100), nullptr);
  EXPECT_NE(t->GetStageWorldRecord(2), nullptr);
  i8 numbers[6];
  ASSERT_TRUE(t->GetStageTimelines(1, numbers));
  EXPECT_EQ(numbers[0], 4);
  EXPECT_EQ(numbers[5], -1);
  EXPECT_FALSE(t->GetStageTimelines(100, numbers));
  CStageInfoTables::Destroy(t);

  // Offsets beyond the file or out of order leave those tables absent.
  std::vector<u8> bad = fx::BuildStageInfoTables(tables);
  // A table needs a good offset at both its start and its end, so one bad word can take away two
  // neighbours. Table 1 touches neither changed word and stays readable.
  fx::PutAt<u32>(&bad, 4 * 5, 0x7FFFFFFF);
  fx::PutAt<u32>(&bad, 4 * 3, 0xFFFF);
  m_files.Set(kStageInfoTablesFileId, bad);
  t = LoadStageInfoTables(&m_heap, &m_files);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTable(5).data, nullptr);
  EXPECT_EQ(t->GetTable(4).data, nullptr);
  EXPECT_EQ(t->GetTable(2).data, nullptr);
  // Record lookups go through table 5, so without it even stage 0 has no cells.
  EXPECT_EQ(t->GetStagePointCells(0), nullptr);
  EXPECT_NE(t->GetTable(1).data, nullptr);
  CStageInfoTables::Destroy(t);

  // A missing file gives no object at all, whereas the damaged one above still gave an object with
  // some tables absent.
  m_files.Remove(kStageInfoTablesFileId);
  EXPECT_EQ(LoadStageInfoTables(&m_heap, &m_files), nullptr);
}

// The object tables' data block: table 5's words 2, 5 and 10 hold the gate
// parameters, the part shot records and the bombardments, each up to the
// next block; an offset past the table gives none.
TEST_F(StageRecordsTest, TheDataBlocksRecordsFollowTable5sWords) {
  // Three records of eight bytes: record 1 starts at byte 8, with shot A at +0, shot B at +2 and
  // launch at +6.
  std::vector<u8> shots(3 * 8, 0);
  fx::PutAt<u16>(&shots, 8, 7);    // record 1: shot A 7
  fx::PutAt<u16>(&shots, 10, 9);   // shot B 9
  shots[14] = 1;                   // launch
  const std::vector<u8> table5 = fx::BuildStageInfoTable5(
      {}, {}, {}, {{2, std::vector<u8>(2 * 48, 0)}, {5, shots}, {10, std::vector<u8>(48, 0)}});
  std::vector<std::vector<u8>> tables(9);
  tables[4] = table5;
  m_files.Set(kStageInfoTablesFileId, fx::BuildStageInfoTables(tables));
  CStageInfoTables* t = LoadStageInfoTables(&m_heap, &m_files);
  ASSERT_NE(t, nullptr);
  // The counts are block sizes divided by record sizes: 96 / 48 = 2 gate parameters, 24 / 8 = 3
  // shot records and 48 / 48 = 1 bombardment.
  const CStageObjectTables objects = MakeStageObjectTables(*t);
  EXPECT_EQ(objects.gateParamCount, 2u);
  EXPECT_EQ(objects.shotRecordCount, 3u);
  EXPECT_EQ(objects.bombardmentCount, 1u);
  ASSERT_NE(objects.GetShotRecord(1), nullptr);
  EXPECT_EQ(objects.GetShotRecord(1)->shotA, 7);
  EXPECT_EQ(objects.GetShotRecord(1)->shotB, 9);
  EXPECT_EQ(objects.GetShotRecord(1)->launch, 1);
  // Three records are numbered 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(objects.GetShotRecord(3), nullptr);
  EXPECT_EQ(t->GetTable5Block(0).data, nullptr) << "word 0 is no block";
  EXPECT_EQ(t->GetTable5Block(3).data, nullptr) << "an unset word points into the offsets";
  CStageInfoTables::Destroy(t);

  std::vector<u8> bad = table5;
  // The offset is still positive as a signed number but so near the limit that adding a modest
  // size to it would overflow 32 bits. Only the shot records are lost; the gate parameters keep
  // their count.
  fx::PutAt<u32>(&bad, 4 * 5, 0x7FFFFFF0);
  tables[4] = bad;
  m_files.Set(kStageInfoTablesFileId, fx::BuildStageInfoTables(tables));
  t = LoadStageInfoTables(&m_heap, &m_files);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(MakeStageObjectTables(*t).shotRecordCount, 0u);
  EXPECT_EQ(MakeStageObjectTables(*t).gateParamCount, 2u);
  CStageInfoTables::Destroy(t);
}

TEST_F(StageRecordsTest, StageByteValues) {
  // A 16-byte header is followed by one byte per index. With 60 values, index 59 is the last byte
  // of the file and index 60 the first one beyond it.
  std::vector<u8> file(16 + 60, 0);
  file[16 + 59] = 7;
  m_files.Set(kStageByteFileA, file);
  u32 value = 99;
  ASSERT_TRUE(LoadStageByteValue(kStageByteFileA, 59, &value, &m_files));
  EXPECT_EQ(value, 7u);
  value = 99;
  EXPECT_FALSE(LoadStageByteValue(kStageByteFileA, 60, &value, &m_files));
  // File B was never registered, so this fails for want of a file rather than for its index.
  EXPECT_FALSE(LoadStageByteValue(kStageByteFileB, 0, &value, &m_files));
  // A failed load leaves the output alone, so a caller can preset a default and still find it
  // there.
  EXPECT_EQ(value, 99u);
}

// Returns the set even when reading or building failed, with the outcome in built, so the caller
// has to destroy it either way. If Create gives null, built is not written.
CStageRiverSet* BuildRivers(CTestHeap* heap, const std::vector<u8>& riverData, const IStageRecordServices& services,
                            bool* built) {
  // The source ends with this function while callers go on using the set, so nothing they reach
  // later may depend on it.
  stage_test::CVectorSTBSource source(riverData);
  CStageRiverSet* set = CStageRiverSet::Create(heap, nullptr, heap);
  if (!set) return nullptr;
  *built = set->Read(STBSectionRange{&source, 0, source.GetSize()}) && set->Build(services);
  return set;
}

TEST_F(StageRecordsTest, RiversTakeTheirPointsInWorldSpaceAndMoveTheirLevels) {
  fx::StageRiverFixture turned;
  turned.position[0] = 100.0f;
  // The quarter turn takes the point (10, 0, 0) to (0, 0, -10), and the position then moves it to
  // (100, 0, -10). The second point lies on the turning axis and keeps its height of 5.
  turned.rotation[1] = std::sqrt(0.5f);  // 90 degrees about y
  turned.rotation[3] = std::sqrt(0.5f);
  turned.level = 1.0f;
  turned.points = {10, 0, 0, 7, 0, 5, 0, 8};
  fx::StageRiverFixture empty;
  empty.level = 3.0f;
  bool built = false;
  CStageRiverSet* set = BuildRivers(&m_heap, fx::BuildStageRiverData({turned, empty}, 2), m_services, &built);
  ASSERT_TRUE(built);
  ASSERT_EQ(set->GetRiverCount(), 2u);
  u32 count = 0;
  const orgl::S_FLOAT_VECTOR4* points = set->GetRiverPoints(0, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_NEAR(points[0].x, 100.0f, 1e-4f);
  EXPECT_NEAR(points[0].z, -10.0f, 1e-4f);
  // The fourth float is not a coordinate: it comes through the transform unchanged.
  EXPECT_EQ(points[0].w, 7.0f);
  EXPECT_NEAR(points[1].y, 5.0f, 1e-4f);
  EXPECT_EQ(set->GetRiverPoints(1, &count), nullptr);
  ASSERT_NE(set->GetRiver(1), nullptr);  // made with no points
  EXPECT_EQ(static_cast<FakeRiver*>(set->GetRiver(1))->pointCount, 0u);
  EXPECT_EQ(set->GetBaseLevel(1), 3.0f);
  // Index 2 is past the two rivers and reads as level 0 rather than failing.
  EXPECT_EQ(set->GetBaseLevel(2), 0.0f);

  // Rising by 3 a unit of step to 10 and falling by 4 to 2: never past the target.
  set->SetTargetLevel(0, 10.0f, 3.0f);
  // River 1 starts at 3, so a full step of 4 would reach -1; the level has to stop at 2 in the
  // first update.
  set->SetTargetLevel(1, 2.0f, 4.0f);
  // River 0 starts from its file level of 1. The step from 7 lands exactly on the target, and the
  // repeated 10 shows that the level then holds.
  const f32 rising[] = {4, 7, 10, 10};
  for (f32 expected : rising) {
    set->Update(1.0f);
    EXPECT_EQ(set->GetLevel(0)->current, expected);
  }
  EXPECT_EQ(set->GetLevel(1)->current, 2.0f);
  EXPECT_EQ(static_cast<FakeRiver*>(set->GetRiver(0))->level, 10.0f);
  // The river object is updated once per call, including the fourth, when its level no longer
  // changes.
  EXPECT_EQ(static_cast<FakeRiver*>(set->GetRiver(0))->updates, 4);
  CStageRiverSet::Destroy(set);
}

TEST_F(StageRecordsTest, RiversOverBadDataFailOrStayAbsent) {
  fx::StageRiverFixture greedy;
  greedy.points = {1, 2, 3, 4};
  // At four words a point this claims 1,000 points, though the river's data has one.
  greedy.pointWordsOverride = 4000;  // more points than the file holds
  fx::StageRiverFixture fine;
  fine.points = {1, 2, 3, 4};
  bool built = false;
  CStageRiverSet* set = BuildRivers(&m_heap, fx::BuildStageRiverData({greedy, fine}), m_services, &built);
  // One unusable river does not fail the build. It keeps its index as an empty slot, so the river
  // after it is still number 1.
  ASSERT_TRUE(built);
  EXPECT_EQ(set->GetRiver(0), nullptr);
  EXPECT_EQ(set->GetBaseLevel(0), 0.0f);
  u32 count = 0;
  EXPECT_NE(set->GetRiverPoints(1, &count), nullptr);
  EXPECT_EQ(count, 1u);
  CStageRiverSet::Destroy(set);

  // A header claiming more records than the section holds is a short read.
  std::vector<u8> data = fx::BuildStageRiverData({fine});
  // The header starts 20 bytes into the data, after the section table, which puts its word 1 at
  // byte 24.
  fx::PutAt<u32>(&data, 4 + 4 * 4 + 4, 50);  // header word 1: 50 rivers
  set = BuildRivers(&m_heap, data, m_services, &built);
  EXPECT_FALSE(built);
  CStageRiverSet::Destroy(set);

  // The data is good this time, but the service returns no river, which does fail the build.
  // Destroy then has to cope with a set that was only partly built.
  m_failRiver = true;
  set = BuildRivers(&m_heap, fx::BuildStageRiverData({fine}), m_services, &built);
  EXPECT_FALSE(built);
  CStageRiverSet::Destroy(set);
}

TEST_F(StageRecordsTest, VolumeGridIndexesTheCellsEachBoxCovers) {
  fx::StageVolumeFixture column0;  // x 0-500, z 0-500
  column0.centre[0] = 250;
  column0.centre[2] = 250;
  column0.halfExtents[0] = 250;
  column0.halfExtents[2] = 250;
  // This box spans x -5250 to -4750, wholly off the grid. It still counts as a volume and keeps
  // index 1, but no cell lists it.
  fx::StageVolumeFixture outside = column0;
  outside.centre[0] = -5000;
  fx::StageVolumeFixture wide = column0;  // x 600-1400, z 100-900
  wide.centre[0] = 1000;
  wide.centre[2] = 500;
  wide.halfExtents[0] = 400;
  wide.halfExtents[2] = 400;
  stage_test::CVectorSTBSource source(fx::BuildStageVolumeSection({column0, outside, wide}));
  CSTBSectionTable section4(&source);
  ASSERT_TRUE(section4.ReadInline(CSTBSectionTable::kNestedRoom));
  CStageVolumeGrid* grid = CStageVolumeGrid::Load(section4, 5, 3, &m_heap, &m_heap, nullptr);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetVolumeCount(), 3u);
  // Rows are padded to a power of two so that a row starts at row << shift: 5 columns become 8,
  // and 3 rows of 8 make 24 cells.
  EXPECT_EQ(grid->GetRowShift(), 3);
  EXPECT_EQ(grid->GetCellCount(), 24u);
  struct Probe {
    f32 x, z;
    std::vector<u16> volumes;
  };
  // Cells are 500 units square, so (1200, 700) is column 2 of row 1, cell 8 + 2 = 10. The position
  // at x -600 must find nothing rather than wrap into a neighbouring row.
  const Probe probes[] = {
      {10, 10, {0}}, {510, 10, {2}}, {700, 200, {2}}, {1200, 700, {2}}, {1600, 10, {}}, {10, 600, {}}, {-600, 10, {}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.z);
    u32 count = 0;
    const u16* list = grid->GetVolumesAt(p.x, p.z, &count);
    EXPECT_EQ(std::vector<u16>(list, list + count), p.volumes);
  }
  u32 total = 0;
  for (u32 c = 0; c < grid->GetCellCount(); ++c) {
    u32 n = 0;
    grid->GetCellVolumes(c, &n);
    total += n;
  }
  // The first box ends exactly at 500 and must not spill into the next cell, so it adds one entry.
  // The wide box covers columns 1 and 2 in rows 0 and 1, which adds four.
  EXPECT_EQ(total, 1u + 4u);
  CStageVolumeGrid::Destroy(grid);
}

TEST_F(StageRecordsTest, LightListsCopyWholeRecords) {
  stage_test::CVectorSTBSource source(fx::BuildStageLightSection(3, 2));
  CSTBSectionTable section5(&source);
  ASSERT_TRUE(section5.ReadInline(CSTBSectionTable::kNestedRoom));
  // Starts as true, so the check below proves that a successful Load clears it.
  bool failed = true;
  CStageLightLists* lists = CStageLightLists::Load(section5, &m_heap, &failed);
  ASSERT_NE(lists, nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(lists->GetCountA(), 3u);
  EXPECT_EQ(lists->GetCountB(), 2u);
  // Record 2 begins with its own number, which shows that the copy steps by the full record size.
  EXPECT_EQ(lists->GetLightA(2)[0], 2);
  EXPECT_EQ(lists->GetLightA(3), nullptr);
  EXPECT_EQ(lists->GetLightB(2), nullptr);
  CStageLightLists::Destroy(lists);

  // Sections without lights still give an object with zero counts, so null is not the sign of a
  // stage without lights.
  stage_test::CVectorSTBSource three(fx::BuildSectionTable({{}, {}, {}}));
  CSTBSectionTable other(&three);
  ASSERT_TRUE(other.ReadInline(CSTBSectionTable::kNestedRoom));
  lists = CStageLightLists::Load(other, &m_heap, &failed);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->GetCountA() + lists->GetCountB(), 0u);
  CStageLightLists::Destroy(lists);
}

TEST_F(StageRecordsTest, ResourceListChecks) {
  // The 3 is the entry count a list must have; the list of two below is refused although it is
  // well formed.
  CStageResourceList* list = CStageResourceList::Create(&m_heap, 3);
  ASSERT_NE(list, nullptr);
  std::vector<u8> good = fx::BuildStageResourceList({8, 0, 16});
  EXPECT_TRUE(list->CheckResourceList(good.data(), static_cast<u32>(good.size())));
  const std::vector<u8> two = fx::BuildStageResourceList({8, 8});
  EXPECT_FALSE(list->CheckResourceList(two.data(), static_cast<u32>(two.size())));
  std::vector<u8> beyond = good;
  // Points an entry past the end of the data.
  fx::PutAt<u32>(&beyond, 8, 1000);
  EXPECT_FALSE(list->CheckResourceList(beyond.data(), static_cast<u32>(beyond.size())));
  std::vector<u8> inTable = good;
  // An offset of 2 would make the entry overlap the offset table itself.
  fx::PutAt<u32>(&inTable, 4, 2);
  EXPECT_FALSE(list->CheckResourceList(inTable.data(), static_cast<u32>(inTable.size())));
  // Ten bytes end before a table of three offsets can, so the size has to be tested before the
  // offsets are read.
  EXPECT_FALSE(list->CheckResourceList(good.data(), 10));
  stage_test::CVectorSTBSource source(fx::BuildSectionTable({{}, {}, good}));
  CSTBSectionTable table(&source);
  ASSERT_TRUE(table.ReadInline(CSTBSectionTable::kNestedRoom));
  // The section is read through the file heap, apart from the list's own heap. The fixture's final
  // count shows that the buffer is given back after both a pass and a refusal.
  EXPECT_TRUE(list->CheckSection(table, 2, &m_fileHeap));
  EXPECT_FALSE(list->CheckSection(table, 1, &m_fileHeap));
  CStageResourceList::Destroy(list);
}

TEST(StageEffectRules, NumbersAndConditionsOfPlacements) {
  struct Case {
    u32 stage, variant;
    i32 number;
    i32 expectedNumber;
    u32 expectedCondition;
  };
  // A number of -1 means the placement is dropped, as 100 is in variant 0. Rules can also swap the
  // number by variant: 191 becomes 186 in variant 1 and 207 in variant 2. Number 96 depends on the
  // stage instead, losing the day bit in stage 72 but not in stage 10.
  const Case cases[] = {
      {10, 0, 100, -1, 3},  {10, 1, 100, 100, 2},  {10, 2, 191, 207, 19}, {10, 1, 191, 186, 19},
      {10, 3, 186, -1, 19}, {10, 0, 186, 186, 19}, {72, 0, 96, 96, 2},    {10, 0, 96, 96, 3},
      {10, 0, 97, 97, 2},   {10, 0, 180, 180, 11}, {10, 0, 198, 198, 1},  {10, 0, 5, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " variant " << c.variant);
    i32 number = c.number;
    // 3 is day plus night. Number 5 has no special rule and comes out with this value unchanged.
    u32 condition = 3;
    ApplyStageEffectRules(c.stage, c.variant, &number, &condition);
    EXPECT_EQ(number, c.expectedNumber);
    EXPECT_EQ(condition, c.expectedCondition);
  }
  EXPECT_EQ(GetStageEffectPlacementFileId(53), 7384u);
  EXPECT_EQ(GetStageEffectPlacementFileId(60), 7384u);
  for (u32 stage : {58u, 65u, 70u}) EXPECT_EQ(GetStageEffectPlacementFileId(stage), 7389u);
  EXPECT_EQ(GetStageEffectPlacementFileId(75), 0u);
}

TEST_F(StageRecordsTest, PlacedEffectsStartNearAndStopFar) {
  std::vector<fx::StageEffectPlacementFixture> placed(5);
  // 7,800 lies between the start distance and the 8,000 stop distance. In that band an effect
  // keeps its state, which prevents flicker at the edge, so these two entries differ only in the
  // handle set below.
  placed[0].position[0] = 7800;  // will be running
  placed[1].position[0] = 7800;  // stays stopped
  placed[2].position[0] = 100;
  placed[2].effect = 198;  // day only
  placed[3].position[0] = 100;
  placed[3].effect = 186;  // day, night, not in field events
  placed[4].position[0] = 15000;
  placed[4].effect = 121;  // half distance: 7500
  placed[4].conditionOverride = 5;  // low bits: day, rivers low
  m_files.Set(GetStageEffectPlacementFileId(12), fx::BuildStageEffectPlacements(placed));
  CStageEffectPlacements* p = CStageEffectPlacements::Load(12, 0, &m_heap, &m_files);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->GetCount(), 5u);
  EXPECT_EQ(p->GetEntry(3)->condition, 19u);
  // The file's 5 is kept and the rule for effect 121 adds 8, the half-distance bit, which gives
  // 13.
  EXPECT_EQ(p->GetEntry(4)->condition, 13u);

  std::vector<u32> played, stopped;
  u32 serial = 1;
  bool suppress = false;
  // The record played is the effect number plus 500, so 198 arrives as 698 and 186 as 686.
  m_services.playEffect = [&](u32 record, u32 bank, u32 layer) {
    EXPECT_EQ(bank, 0u);
    EXPECT_EQ(layer, 1u);
    played.push_back(record);
    return SStageEffectHandle{record, serial++};
  };
  // The handle's index is the record it was played with, so the stopped list can be compared with
  // the same numbers as the played one.
  m_services.notifyEffectEmitters = [&](SStageEffectHandle h) { stopped.push_back(h.index); };
  m_services.setEffectTransform = [](SStageEffectHandle, const orgl::S_FLOAT_MATRIX44& m) { EXPECT_NE(m.m[3][0], 0.0f); };
  m_services.fieldEventSuppressed = [&] { return suppress; };
  // Marks entry 0 as already running, without a play call, so it must not appear in the played
  // list.
  p->GetEntry(0)->handle = SStageEffectHandle{500, 77};

  SStageEffectView view{{0, 0, 0, 1}, false, true, false};
  p->Control(view, m_services);
  EXPECT_EQ(played, (std::vector<u32>{698, 686}));  // entries 2 and 3
  EXPECT_TRUE(stopped.empty());
  EXPECT_FALSE(p->GetEntry(0)->handle.IsNone());
  EXPECT_TRUE(p->GetEntry(1)->handle.IsNone());
  // The halved distance of 7,500 is still too far to start.
  EXPECT_TRUE(p->GetEntry(4)->handle.IsNone());

  // Night stops the day-only effect; a field event stops the suppressed one.
  played.clear();
  view.night = true;
  suppress = true;
  p->Control(view, m_services);
  // Effect 198 carries only the day bit, so night ends it. Effect 186 may run at night, but its
  // bit 16 makes it yield to the field event.
  EXPECT_EQ(stopped, (std::vector<u32>{698, 686}));
  EXPECT_TRUE(played.empty());

  // Moving away stops what runs beyond 8,000.
  stopped.clear();
  // Entry 0 is now 7,800 + 300 = 8,100 away and stops. Entries 2 and 3 are near, but night and the
  // field event still hold them back.
  view.position.x = -300;
  p->Control(view, m_services);
  EXPECT_EQ(stopped, (std::vector<u32>{500}));
  EXPECT_TRUE(p->GetEntry(0)->handle.IsNone());
  CStageEffectPlacements::Destroy(p);

  // A file of zeros has no placements, and Load then gives null rather than an empty object.
  m_files.Set(GetStageEffectPlacementFileId(13), std::vector<u8>(16, 0));
  EXPECT_EQ(CStageEffectPlacements::Load(13, 0, &m_heap, &m_files), nullptr);
  EXPECT_EQ(CStageEffectPlacements::Load(80, 0, &m_heap, &m_files), nullptr);
}

TEST_F(StageRecordsTest, SwaySetOfStages70To74) {
  m_files.Set(CStageSwaySet::GetFileId(72), fx::BuildStageSwayFile(2, {3, 300, 0}));
  CStageSwaySet* set = CStageSwaySet::Load(72, &m_heap, m_services, &m_files);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetRecordCount(), 2u);
  u8 indices[5] = {9, 9, 9, 9, 9};
  set->AssignSwayIndices(indices, 5);
  // 300 does not fit a byte and becomes 255 instead of wrapping to 44. The file lists three
  // indices, so the last two entries keep their old 9.
  EXPECT_EQ(std::vector<u8>(indices, indices + 5), (std::vector<u8>{3, 255, 0, 9, 9}));
  auto* sway = static_cast<FakeSway*>(set->GetSwayObject(1, false));
  ASSERT_NE(sway, nullptr);
  EXPECT_EQ(sway->amplitude, 2.0f);
  EXPECT_EQ(set->GetSwayObject(1, true), nullptr);
  EXPECT_EQ(set->GetSwayObject(2, false), nullptr);
  set->Update(0.5f, 3.0f, {1, 0, 0, 0});
  set->Update(0.25f, 4.0f, {1, 0, 0, 0});  // time went back: no advance
  set->Update(1.0f, 5.0f, {1, 0, 0, 0});
  // The steps are 0.5, nothing, then 0.75. The backward update does not advance the object but
  // still resets the clock to 0.25; had the clock stayed at 0.5, the sum would be 1.0.
  EXPECT_EQ(sway->delta, 1.25f);
  EXPECT_EQ(sway->lastStrength, 5.0f);
  CStageSwaySet::Destroy(set);

  std::vector<u8> bad = fx::BuildStageSwayFile(2, {1});
  // Word 3 is the offset of the records, and ten bytes are too few for two of them. The set is
  // still made, but with no records.
  fx::PutAt<u32>(&bad, 12, static_cast<u32>(bad.size()) - 10);  // records run past the block
  set = CStageSwaySet::Create(bad.data(), static_cast<u32>(bad.size()), &m_heap, m_services);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetRecordCount(), 0u);
  CStageSwaySet::Destroy(set);
  // The same data cut to 16 bytes is refused outright, unlike the bad offset above.
  EXPECT_EQ(CStageSwaySet::Create(bad.data(), 16, &m_heap, m_services), nullptr);
  EXPECT_EQ(CStageSwaySet::Load(60, &m_heap, m_services, &m_files), nullptr);
}

TEST(StageLightMap, SetUpValuesOfTheStage) {
  const SStageLightMapSetup near = MakeStageLightMapSetup(72);
  const SStageLightMapSetup far = MakeStageLightMapSetup(10);
  EXPECT_EQ(near.pair[0], 60000.0f);
  EXPECT_EQ(far.pair[1], 64000.0f);
  EXPECT_EQ(far.groupA[3].x, 0.5f);
  EXPECT_EQ(far.groupB[1].x, 0.0f);
  EXPECT_EQ(far.enable[1], 1);
  IStageRecordServices services;
  EXPECT_EQ(SetUpStageLightMap(72, services), nullptr);  // no light-map service: skipped
  f32 pair = 0.0f;
  // The value is copied out during the call, so the test does not depend on how long the setup
  // struct lives.
  services.setUpLightMap = [&pair](const SStageLightMapSetup& s) -> orgl::CLightMapParameter* {
    pair = s.pair[0];
    return nullptr;
  };
  EXPECT_EQ(SetUpStageLightMap(72, services), nullptr);
  // The result is null with or without the service, so this value is the proof that the callback
  // ran and received stage 72's setup.
  EXPECT_EQ(pair, 60000.0f);
}

}  // namespace
