// The stage's operations on the area slots' objects and on grouped objects
// of the current object set.
#include <gtest/gtest.h>

#include <vector>

#include "game/stage/stage.h"
#include "game/stage/stage_object_record_table.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_test_support.h"
#include "tools/fixtures/stage_file.h"

namespace slot_objects_test {

namespace fx = talv::fixtures;

// One logged call: the record index of the object that received it and up to four arguments.
struct Call {
  u32 object;
  u32 a, b, c, d;
};
// The logs are globals because the set builds its objects through a plain function pointer, which
// leaves no way to hand them a log. Each SlotWorld empties them.
std::vector<Call> g_notifies;
std::vector<Call> g_modes;  // SetOpenState: a = mode

// Stands in for every object of the set and records what the stage asks of it, in call order.
class LoggingObject final : public CStagePlacedObject {
 public:
  LoggingObject() : CStagePlacedObject(2) {}
  // Logged without calling the base class, so a notification has no effect beyond its entry.
  void Notify(u32 a, u32 b, u32 c, u32 d) override { g_notifies.push_back({m_recordIndex, a, b, c, d}); }
  void SetOpenState(u32 mode) override {
    g_modes.push_back({m_recordIndex, mode, 0, 0, 0});
    // Forwarded after logging, because the open-state test reads the state back through
    // GetOpenState.
    CStagePlacedObject::SetOpenState(mode);
  }
};

// Construction has two steps: the object is made in the context's memory, then initialised from
// its record. If the second step fails, the object is destroyed through the same allocator and
// null is returned.
CStageObject* CreateLogging(const StageObjectBuildContext& context) {
  auto* object = new (context.allocator->Alloc(sizeof(LoggingObject), nullptr)) LoggingObject();
  if (!InitPlacedObject(object, context)) {
    DestroyStageObject(object, context.allocator);
    return nullptr;
  }
  return object;
}

// Type 0: one part; type 1: no parts. Five objects of type 0 but object 2.
struct SlotWorld {
  ::test::StageObjectWorld world;
  // The same entry is repeated for each kind, so whatever kind a type names, the set builds a
  // LoggingObject.
  std::vector<StageObjectKind> kinds{kStageKindCount, StageObjectKind{CreateLogging, 0, 2}};
  CStageObjectSet* set = nullptr;

  SlotWorld() {
    fx::ObjectSectionFixture f;
    f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1000, 0, 1000), ::test::StagePlacement(0, 2000, 0, 1000),
                                              ::test::StagePlacement(1, 3000, 0, 1000), ::test::StagePlacement(0, 4000, 0, 1000),
                                              ::test::StagePlacement(0, 5000, 0, 1000)},
                                             4);
    f.types = {::test::StageType(0, 1), ::test::StageType(1, 1)};
    const f32 zero[3] = {0, 0, 0};
    f.models = {::test::StageModel(0, 1, zero, zero), ::test::StageModel(1, 0, zero, zero)};
    fx::PartDefFixture part;
    part.resource = 0;
    f.parts = {part};
    f.intact = {{::test::StageBoxShape(-10.0f, 10.0f)}};
    f.attached = {{}};
    EXPECT_NE(world.Load(fx::WriteObjectSection(f)), nullptr);
    // The source is taken after the section has been loaded, and its kind table is replaced before
    // the set is built, since building is what calls CreateLogging.
    StageObjectSetSource s = world.Source(40, 40);
    s.kinds = kinds.data();
    set = world.Build(s);
    EXPECT_NE(set, nullptr);
    if (set) set->ResetPlacements();
    world.stage.m_objectSets[0] = set;
    // Emptied last, so that calls made while the objects were built and placed don't count in a
    // test.
    g_notifies.clear();
    g_modes.clear();
  }
  // Takes the set out of the stage before the world's own members are destroyed.
  ~SlotWorld() { world.stage.m_objectSets[0] = nullptr; }
  // A copy would share the set pointer, and its destructor would act on a different stage from the
  // one that holds the set.
  SlotWorld(const SlotWorld&) = delete;
  SlotWorld& operator=(const SlotWorld&) = delete;
};

// A counter of 2 goes to 1 silently and to 0 with a notification; a further decrement keeps it at
// 0 and notifies again.
TEST(StageSlotObjects, CountersCountDownToZeroAndStartAnimationZeroEachTimeThere) {
  SlotWorld w;
  ASSERT_NE(w.set, nullptr);
  CStage& stage = w.world.stage;
  EXPECT_EQ(w.set->GetObjectCounter(1), 0);  // zero after the build
  // Slots hold object indices: slot 0 leads to object 1, and slot 1 to object 4, whose counter
  // stays 0.
  stage.m_slotIds[0] = 1;
  stage.m_slotIds[1] = 4;
  w.set->SetObjectCounter(1, 2);

  EXPECT_EQ(stage.GetSlotCounter(0), 2);
  EXPECT_TRUE(stage.HasAreaEntries(0));
  EXPECT_FALSE(stage.HasAreaEntries(1));  // counter 0
  stage.DecrementSlotCounter(0);
  EXPECT_EQ(stage.GetSlotCounter(0), 1);
  EXPECT_TRUE(g_notifies.empty());
  stage.DecrementSlotCounter(0);
  EXPECT_EQ(stage.GetSlotCounter(0), 0);
  EXPECT_FALSE(stage.HasAreaEntries(0));
  ASSERT_EQ(g_notifies.size(), 1u);
  EXPECT_EQ(g_notifies[0].object, 1u);
  // The animation start arrives as the four arguments 0, 8, 0, 0.
  EXPECT_EQ(g_notifies[0].a, 0u);
  EXPECT_EQ(g_notifies[0].b, 8u);
  EXPECT_EQ(g_notifies[0].c, 0u);
  EXPECT_EQ(g_notifies[0].d, 0u);
  stage.DecrementSlotCounter(0);  // stays 0, starts the animation again
  EXPECT_EQ(stage.GetSlotCounter(0), 0);
  EXPECT_EQ(g_notifies.size(), 2u);
  EXPECT_EQ(w.set->GetObjectCounter(4), 0);  // the other slot's object untouched
}

TEST(StageSlotObjects, SlotsWithoutAnObjectAnswerZeroAndChangeNothing) {
  SlotWorld w;
  ASSERT_NE(w.set, nullptr);
  CStage& stage = w.world.stage;
  // A value other than 0 makes stray changes visible: a decrement that reached the wrong object
  // would leave 4.
  for (u32 i = 0; i < w.set->GetObjectCount(); ++i) w.set->SetObjectCounter(i, 5);
  stage.m_slotIds[0] = 65535;  // none
  stage.m_slotIds[1] = 5;      // past the set's objects
  // Slots 0 and 1 have ids that lead to no object; 10 and 200 were given no id by this test.
  for (u32 slot : {0u, 1u, 10u, 200u}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(stage.GetSlotCounter(slot), 0);
    EXPECT_FALSE(stage.HasAreaEntries(slot));
    stage.DecrementSlotCounter(slot);
  }
  EXPECT_TRUE(g_notifies.empty());
  for (u32 i = 0; i < w.set->GetObjectCount(); ++i) EXPECT_EQ(w.set->GetObjectCounter(i), 5);
  // No object set at all.
  stage.m_objectSets[0] = nullptr;
  // A valid object index this time, so the missing set is the sole reason for the answer 0.
  stage.m_slotIds[2] = 0;
  EXPECT_EQ(stage.GetSlotCounter(2), 0);
  stage.DecrementSlotCounter(2);
  EXPECT_TRUE(g_notifies.empty());
}

// Hiding must clear the visible and collision bits, showing must set them, and the other state
// bits must survive both. Of the five objects just object 0 meets both conditions, a flagged group
// and at least one part.
TEST(StageSlotObjects, OnlyObjectsWithPartsOfAFlaggedGroupAreHiddenAndShown) {
  SlotWorld w;
  ASSERT_NE(w.set, nullptr);
  // Indexed by group id, so group 3 alone is flagged; with five bytes, group 9 has no entry and
  // counts as unflagged.
  const u8 groupFlags[5] = {0, 0, 0, 1, 0};
  w.world.data->SetGroupFlags(groupFlags, 5);
  // 0: flagged group 3; 1: unflagged group 4; 2: group 3 but no parts;
  // 3: no group; 4: group 9, beyond the flag bytes.
  const u16 groups[5] = {3, 4, 3, kStageNoGroup, 9};
  for (u32 i = 0; i < 5; ++i) w.set->GetObject(i)->m_groupId = groups[i];
  constexpr u32 kShown = kStageStateVisible | kStageStateCollision;
  for (u32 i = 0; i < 5; ++i) w.set->GetRecord(i)->stateFlags = kShown | kStageStateUpdate;

  w.world.stage.SetGroupedObjectsHidden(true);
  EXPECT_EQ(w.set->GetRecord(0)->stateFlags, kStageStateUpdate);
  for (u32 i = 1; i < 5; ++i) EXPECT_EQ(w.set->GetRecord(i)->stateFlags, kShown | kStageStateUpdate) << i;

  // Starts again with the open bit alone, so that showing has both bits to add and one unrelated
  // bit to keep.
  for (u32 i = 0; i < 5; ++i) w.set->GetRecord(i)->stateFlags = kStageStateOpen;
  w.world.stage.SetGroupedObjectsHidden(false);
  EXPECT_EQ(w.set->GetRecord(0)->stateFlags, kShown | kStageStateOpen);
  for (u32 i = 1; i < 5; ++i) EXPECT_EQ(w.set->GetRecord(i)->stateFlags, kStageStateOpen) << i;
}

// A group is down once the last of its bombardments has every part broken.
TEST(StageSlotObjects, AGroupIsDownWhenItsLastBombardmentIsBroken) {
  SlotWorld w;
  ASSERT_NE(w.set, nullptr);
  StageObjectClass bombardment{};
  bombardment.kind = 6;
  StageObjectClass other{};
  other.kind = 8;
  // Group 3: bombardments 0 and 3, object 1 of another kind; group 4: the
  // bombardment without parts (object 2); group 5: object 4, not one.
  const u16 groups[5] = {3, 3, 4, 3, 5};
  const StageObjectClass* classes[5] = {&bombardment, &other, &bombardment, &bombardment, &other};
  for (u32 i = 0; i < 5; ++i) {
    w.set->GetObject(i)->m_groupId = groups[i];
    w.set->GetObject(i)->m_class = classes[i];
  }
  CStage& stage = w.world.stage;
  EXPECT_FALSE(stage.IsObjectGroupDown(3)) << "intact";
  // Object 3 comes after object 0 in the set and is still intact, so the group stays up.
  w.set->GetObject(0)->Parts()[0].broken = 1;
  EXPECT_FALSE(stage.IsObjectGroupDown(3)) << "only the last bombardment counts";
  w.set->GetObject(3)->Parts()[0].broken = 1;
  EXPECT_TRUE(stage.IsObjectGroupDown(3));
  // Object 0 is whole again, yet the group stays down, which proves that earlier bombardments are
  // not consulted.
  w.set->GetObject(0)->Parts()[0].broken = 0;
  EXPECT_TRUE(stage.IsObjectGroupDown(3));
  w.set->GetObject(4)->Parts()[0].broken = 1;
  EXPECT_FALSE(stage.IsObjectGroupDown(5)) << "no bombardment in the group";
  EXPECT_FALSE(stage.IsObjectGroupDown(4)) << "a bombardment without parts";
  // Neither number fits a 16-bit group id; cut to 16 bits, 70000 would become 4464 and could name
  // a real group.
  EXPECT_FALSE(stage.IsObjectGroupDown(-1));
  EXPECT_FALSE(stage.IsObjectGroupDown(70000));
}

TEST(StageSlotObjects, OpenObjectsAreOpenedAgainAndClosedOnesLeft) {
  SlotWorld w;
  ASSERT_NE(w.set, nullptr);
  for (u32 i = 0; i < 5; ++i) w.set->GetObject(i)->SetOpenState(i % 2 == 0 ? 2 : 3);
  // The setup itself logged five calls, which must not mix with those of the reset.
  g_modes.clear();
  w.world.stage.ResetObjectsOfState2();
  ASSERT_EQ(g_modes.size(), 3u);
  for (u32 k = 0; k < 3; ++k) {
    // Objects 0, 2 and 4 were given state 2, so entry k of the log belongs to object 2 * k.
    // Objects 1 and 3, in state 3, must get no call.
    EXPECT_EQ(g_modes[k].object, 2 * k);
    EXPECT_EQ(g_modes[k].a, 2u);
  }
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(w.set->GetObject(i)->GetOpenState(), i % 2 == 0 ? 2u : 3u);
}

TEST(StageObjectRecordTable, RecordsStartUnusedAndAFailedAllocationLeavesNothing) {
  ::test::StageObjectWorld world;
  CStageObjectRecordTable* table = CStageObjectRecordTable::Create(kStageObjectRecordCount, &world.heap);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetCapacity(), 200u);
  const StageTable<StageFreeObjectRecord> view = table->View();
  EXPECT_EQ(view.count, 200u);
  EXPECT_EQ(view.items, table->Get(0));
  EXPECT_EQ(table->Get(200), nullptr);
  for (u32 i = 0; i < 200; ++i) EXPECT_EQ(table->Get(i)->inUse, 0u);
  CStageObjectRecordTable::Destroy(table);

  // Measured after the first table is destroyed, so it is the level each failed creation has to
  // return to.
  const u64 used = world.heap.GetUsedSize();
  // With 0 allocations allowed the first one fails; with 1 allowed the second fails, and the first
  // must then be given back.
  for (u32 allowed = 0; allowed < 2; ++allowed) {
    world.heap.FailAfter(allowed);
    EXPECT_EQ(CStageObjectRecordTable::Create(kStageObjectRecordCount, &world.heap), nullptr);
    // Lifts the limit again before the heap is used further.
    world.heap.FailAfter(~0u);
    EXPECT_EQ(world.heap.GetUsedSize(), used) << allowed;
  }
}

}  // namespace slot_objects_test
