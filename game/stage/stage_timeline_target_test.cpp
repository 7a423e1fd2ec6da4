// The stage's own timeline target over its active object set, its stage
// map and the world target, and the stage's world table.
#include "game/stage/stage_timeline_target.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/stage/stage.h"
#include "game/stage/stage_draw_sources.h"
#include "game/stage/stage_map_test_support.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_records.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/fixtures/stage_file.h"

namespace timeline_target_test {

namespace fx = talv::fixtures;

// Remembers what reaches the battle world. It is installed through a global pointer, so a test
// that makes one on its stack has to set the target back to null before it returns.
struct FakeWorld final : IStageWorldTarget {
  std::vector<bool> countdowns;
  u32 ends[3] = {};
  u32 starts = 0;
  std::vector<std::pair<u32, orgl::S_FLOAT_VECTOR4>> firstVectors;
  void SetListCountdown(bool on) override { countdowns.push_back(on); }
  void StartTransition(u32 a, u32 b, u32 c) override {
    ++starts;
    ends[0] = a, ends[1] = b, ends[2] = c;
  }
  void SetTransitionVectors(u32 group, const orgl::S_FLOAT_VECTOR4 (&vectors)[4]) override {
    // Of the four vectors the last is kept: it comes from the final floats of a group's record, so
    // a wrong offset or stride shows here.
    firstVectors.emplace_back(group, vectors[3]);
  }
};

// Objects 0 and 2 of switch group 3, object 1 of group 4; one part each.
struct GroupWorld {
  ::test::StageObjectWorld world;
  CStageObjectSet* set = nullptr;

  // The first argument of a placement picks its type, so placements 0 and 2 share type 0 and with
  // it switch group 3. gtest's fatal assertions cannot be used in a constructor, so failures are
  // EXPECTs here and the tests first assert that `set` is not null.
  GroupWorld() {
    fx::ObjectSectionFixture f;
    f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1000, 0, 1000),
                                              ::test::StagePlacement(1, 2000, 0, 1000),
                                              ::test::StagePlacement(0, 3000, 0, 1000)});
    f.types = {::test::StageType(0, 0), ::test::StageType(0, 0)};
    f.types[0].switchGroup = 3;
    f.types[1].switchGroup = 4;
    const f32 zero[3] = {0, 0, 0};
    f.models = {::test::StageModel(0, 1, zero, zero)};
    fx::PartDefFixture part;
    part.resource = 0;
    f.parts = {part};
    // The shape straddles zero, so an object's world box straddles its placement: object 0 at x
    // 1000 gets minX below 1000 and maxX above it.
    f.intact = {{::test::StageBoxShape(-10.0f, 10.0f)}};
    f.attached = {{}};
    EXPECT_NE(world.Load(fx::WriteObjectSection(f)), nullptr);
    set = world.Build(world.Source(40, 40));
    EXPECT_NE(set, nullptr);
    if (set) set->ResetPlacements();
    world.stage.m_objectSets[0] = set;
  }
  // Runs before the members are destroyed, so the stage no longer refers to the set when it goes
  // down itself.
  ~GroupWorld() { world.stage.m_objectSets[0] = nullptr; }
  GroupWorld(const GroupWorld&) = delete;
  GroupWorld& operator=(const GroupWorld&) = delete;

  // Reads the drawn byte of an instance built from the part record, which checks more than the
  // object's own state flags. The first part is enough, as these objects have one each.
  u8 Drawn(u32 object) const {
    const StagePartRecord& part = set->GetPartRecords()[set->GetRecord(object)->firstPart];
    return MakeStageDrawInstanceRecord(part, 1, 0).drawn;
  }
};

TEST(StageTimelineTarget, AGroupsObjectsAreHiddenAndShownWithTheirInstances) {
  GroupWorld w;
  ASSERT_NE(w.set, nullptr);
  EXPECT_EQ(w.set->GetObject(0)->m_groupId, 3) << "the type's switch group";
  EXPECT_EQ(w.set->GetObject(1)->m_groupId, 4);
  CStageTimelineTarget target(&w.world.stage);
  target.SetGroupDrawn(3, 0);
  // Hiding has to clear the visible and the collision bit together, and to skip object 1, which
  // lies between the group's two objects.
  for (u32 i : {0u, 2u}) {
    EXPECT_EQ(w.set->GetRecord(i)->stateFlags & (kStageStateVisible | kStageStateCollision), 0u) << i;
    EXPECT_EQ(w.Drawn(i), 0) << i;
  }
  EXPECT_EQ(w.set->GetRecord(1)->stateFlags & kStageStateVisible, kStageStateVisible);
  EXPECT_EQ(w.Drawn(1), 1);
  target.SetGroupDrawn(3, 1);
  EXPECT_EQ(w.set->GetRecord(0)->stateFlags & kStageStateVisible, kStageStateVisible);
  EXPECT_EQ(w.Drawn(2), 1);

  target.SetGroupRecordBit1(4, 0);
  EXPECT_EQ(w.set->GetRecord(1)->stateFlags & kStageStateUpdate, 0u);
  target.SetGroupRecordBit1(4, 1);
  EXPECT_EQ(w.set->GetRecord(1)->stateFlags & kStageStateUpdate, kStageStateUpdate);

  const f32 base = w.set->GetObject(2)->m_baseHeight;
  // The new height has to land in the object's record and in its part's record, since both hold a
  // world matrix.
  target.OffsetGroupHeight(3, 250.0f);
  EXPECT_EQ(w.set->GetRecord(2)->world.m[3][1], base + 250.0f);
  EXPECT_EQ(w.set->GetPartRecords()[w.set->GetRecord(2)->firstPart].world.m[3][1], base + 250.0f);
  EXPECT_EQ(w.set->GetRecord(1)->world.m[3][1], w.set->GetObject(1)->m_baseHeight);

  EXPECT_EQ(target.FindGroupObject(4), 1);
  // No object has group 9. The answer 0 is also the list position of object 0, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(target.FindGroupObject(9), 0);
  StageGroupBox boxes[4];
  // Boxes come in list order, so boxes[1] is object 2. With room for one, the count returned is
  // what was written, not the size of the group.
  ASSERT_EQ(target.ListGroupBoxes(3, boxes, 4), 2u);
  EXPECT_EQ(boxes[1].listPosition, 2);
  EXPECT_LT(boxes[0].minX, 1000.0f);
  EXPECT_GT(boxes[0].maxX, 1000.0f);
  EXPECT_EQ(target.ListGroupBoxes(3, boxes, 1), 1u) << "bounded by the room given";
}

// Fired from the timeline file: a state entry hides the group, action 13
// reaches the world, action 9 sets a flag word, action 5 a point's passage.
TEST(StageTimelineTarget, TimelinesActThroughTheStagesTarget) {
  GroupWorld w;
  ASSERT_NE(w.set, nullptr);
  talv::fixtures::BattleData battle;
  talv::fixtures::BattlePointRecord point;
  point.id = 21;
  point.cells = {{1, 1}};
  battle.points = {point};
  ::test::StageMapFixture map(talv::fixtures::OpenRouteGrid(4, 4), battle);
  map.SetUp();
  w.world.stage.m_stageMap = map.map;
  FakeWorld world;
  SetStageWorldTarget(&world);
  CStageTimelineTarget target(&w.world.stage);
  CStageEventTimelines* timelines = CStageEventTimelines::Create(&w.world.heap, &w.world.stage, &target);
  ASSERT_NE(timelines, nullptr);
  // With the reverse flag at 1 an action's value is NOT flag: flag 1 gives 0, which hides group 3.
  fx::StageTimelineEntryFixture hide;
  hide.action = 0, hide.flag = 1, hide.target = 3;
  fx::StageTimelineEntryFixture countdown;
  countdown.action = 13, countdown.flag = 0;
  fx::StageTimelineEntryFixture flag;
  flag.action = 9, flag.flag = 0, flag.value = 5;
  fx::StageTimelineEntryFixture passage;
  // The passage state is the opposite of that value again: flag 1 gives value 0 and so state 1,
  // for the point with id 21.
  passage.action = 5, passage.flag = 1, passage.value = 21;
  const std::vector<u8> file = fx::BuildStageTimelineFile({{hide, countdown, flag, passage}});
  timelines->LoadFile(file.data(), file.size());
  timelines->FireStateEntries(0);  // the reverse flag is 1 before the first update
  EXPECT_EQ(w.Drawn(0), 0);
  EXPECT_EQ(w.Drawn(2), 0);
  EXPECT_EQ(w.Drawn(1), 1);
  EXPECT_EQ(world.countdowns, std::vector<bool>{true}) << "v = NOT e: on, 300";
  EXPECT_EQ(w.world.stage.m_flagWords[5], 1u);
  // flagWord starts at 7 so that the 0 expected below must have been written by GetPointWords.
  u32 passageState = 0, flagWord = 7;
  ASSERT_TRUE(map->GetPointWords(0, &passageState, &flagWord));
  EXPECT_EQ(passageState, 1u) << "w = NOT v";
  EXPECT_EQ(flagWord, 0u);
  // The timelines were allocated from the world's heap, so they have to go while `w` still exists.
  CStageEventTimelines::Destroy(timelines);
  SetStageWorldTarget(nullptr);
  w.world.stage.m_stageMap = nullptr;
}

// The expected phase ends are phase * 60 / 1000 with the fraction dropped: 250 gives 15, 17 gives
// 1 (from 1.02) and 5 gives 0 (from 0.3). Negative phases give 0, and the group count is held
// between 0 and 3.
TEST(StageTimelineTarget, TheWorldTableStartsTheTransitionAndFillsItsGroups) {
  struct Case {
    const char* what;
    u32 stage;
    i8 groups;
    i16 phases[3];
    u32 answer;
    u32 ends[3];
    u32 groupsSet;
  } cases[] = {
      {"no group", 3, 0, {1000, 500, 250}, 1, {60, 30, 15}, 0},
      {"one group", 3, 1, {1000, 0, 17}, 1, {60, 0, 1}, 1},
      {"three groups", 3, 3, {1000, 1000, 1000}, 1, {60, 60, 60}, 3},
      {"more than three groups are three", 3, 9, {1000, 1000, 1000}, 1, {60, 60, 60}, 3},
      {"negative phases are none", 3, -1, {-1000, 5, 2000}, 1, {0, 0, 120}, 0},
      {"stage 60 has no world table", 60, 1, {1000, 1000, 1000}, 0, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    const u32 stages = c.stage + 1;
    std::vector<u8> records(152 * stages, 0);
    // The record as laid out here: group count in byte 1, three i16 phases at 2, 4 and 6, then
    // three groups of twelve floats from byte 8, ending at 8 + 3 * 48 = 152.
    const size_t at = 152 * c.stage;
    records[at + 1] = static_cast<u8>(c.groups);
    for (u32 k = 0; k < 3; ++k) std::memcpy(&records[at + 2 + 2 * k], &c.phases[k], 2);
    for (u32 g = 0; g < 3; ++g)
      for (u32 v = 0; v < 12; ++v) {
        // Values name their place, so a mixed-up group or stride shows: group 2, float 9 is 209.
        const f32 value = static_cast<f32>(100 * g + v);
        std::memcpy(&records[at + 8 + 48 * g + 4 * v], &value, 4);
      }
    CTestHeap heap;
    CFakeFileSource files(&heap);
    files.Set(kStageInfoTablesFileId, fx::BuildStageInfoTables({{}, {}, {}, {}, fx::BuildStageInfoTable5({}, records, {})}));
    CStage stage;
    stage.m_stageNumber = c.stage;
    stage.m_infoTables = LoadStageInfoTables(&heap, &files);
    ASSERT_NE(stage.m_infoTables, nullptr) << c.what;
    FakeWorld world;
    SetStageWorldTarget(&world);
    EXPECT_EQ(stage.ApplyStageWorldTable(), c.answer) << c.what;
    EXPECT_EQ(world.starts, c.answer) << c.what;
    if (c.answer) {
      EXPECT_EQ(world.ends[0], c.ends[0]) << c.what;
      EXPECT_EQ(world.ends[1], c.ends[1]) << c.what;
      EXPECT_EQ(world.ends[2], c.ends[2]) << c.what;
    }
    ASSERT_EQ(world.firstVectors.size(), c.groupsSet) << c.what;
    for (u32 g = 0; g < c.groupsSet; ++g) {
      EXPECT_EQ(world.firstVectors[g].first, g);
      // Twelve floats make four vectors of three, so vector 3 begins at float 9. Its w is not in
      // the record and is expected to be 1.
      EXPECT_EQ(world.firstVectors[g].second.x, static_cast<f32>(100 * g + 9)) << "vector 3 starts at float 9";
      EXPECT_EQ(world.firstVectors[g].second.w, 1.0f);
    }
    SetStageWorldTarget(nullptr);
    // The tables are freed and the pointer cleared before the stage's destructor runs.
    CStageInfoTables::Destroy(stage.m_infoTables);
    stage.m_infoTables = nullptr;
  }
}

}  // namespace timeline_target_test
