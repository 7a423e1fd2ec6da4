#include "game/stage/stage_object_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <memory>
#include <vector>

#include "engine/core/byte_order.h"
#include "game/stage/stage_gather_sources.h"
#include "game/stage/stage_object_searches.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_visibility_test_support.h"
#include "tools/fixtures/stage_file.h"

namespace {

namespace fx = talv::fixtures;

// Models: 0 one part over resource 0 (a box of -10..10); 1 one part over
// resource 0 whose hit-table entry is 0; 2 no parts, a 6000 x 5250 model
// box (12 x 11 fine cells at the placement used below).
fx::ObjectSectionFixture SetSection(const std::vector<fx::PlacementFixture>& placements,
                                    const std::vector<fx::ObjectTypeFixture>& types, u32 version = 4) {
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList(placements, version);
  f.types = types;
  const f32 zero[3] = {0, 0, 0}, lo[3] = {-3000, -5, -2625}, hi[3] = {3000, 5, 2625};
  f.models = {::test::StageModel(0, 1, zero, zero), ::test::StageModel(1, 1, zero, zero),
              ::test::StageModel(2, 0, lo, hi)};
  fx::PartDefFixture part;
  part.resource = 0;
  fx::PartDefFixture withHit = part;
  withHit.hitTable = 0;
  f.parts = {part, withHit};
  f.intact = {{::test::StageBoxShape(-10.0f, 10.0f)}};
  f.attached = {{}};
  return f;
}

fx::PlacementFixture Place(u16 type, f32 x, f32 z, f32 y = 0.0f) { return ::test::StagePlacement(type, x, y, z); }

// Which pass updated an object how often.
struct PassLog {
  u32 worker = 0;
  u32 main = 0;
};
PassLog g_log[32];
bool g_inMainPass = false;

void Count(u32 index) {
  if (index < 32) ++(g_inMainPass ? g_log[index].main : g_log[index].worker);
}

// An object of class A that is always updated and counts its updates.
class CountingObject final : public CStagePlacedObject {
 public:
  explicit CountingObject(u16 bits) : CStagePlacedObject(bits) {}
  void InitTransform(const StageObjectTransform& t) override {
    CStagePlacedObject::InitTransform(t);
    Record()->stateFlags |= kStageStateUpdate;
  }
  void Update(f32) override { Count(m_recordIndex); }
};

// An object without the static bit (its cells are rebuilt every frame).
class MovingObject final : public CStageObject {
 public:
  MovingObject() : CStageObject(kStageTypeList0) {}
  void InitTransform(const StageObjectTransform& t) override {
    CStageObject::InitTransform(t);
    Record()->stateFlags = kStageStateCollision | kStageStateVisible | kStageStateUpdate;
    SetTransform(t);
  }
  void Update(f32) override { Count(m_recordIndex); }
};

template <typename T, bool kExcluded = false>
CStageObject* CreateTest(const StageObjectBuildContext& context) {
  void* memory = context.allocator->Alloc(sizeof(T), nullptr);
  T* object;
  if constexpr (std::is_same_v<T, MovingObject>)
    object = new (memory) T();
  else
    object = new (memory) T(2);
  bool ok;
  if constexpr (std::is_same_v<T, MovingObject>)
    ok = InitStageObject(object, context);
  else
    ok = InitPlacedObject(object, context);
  if (!ok) {
    DestroyStageObject(object, context.allocator);
    return nullptr;
  }
  object->m_excluded = kExcluded;
  return object;
}

// Every kind counts its updates; kind 7 moves (dynamic), kind 12 is excluded.
std::vector<StageObjectKind> TestKinds() {
  std::vector<StageObjectKind> kinds(kStageKindCount, StageObjectKind{CreateTest<CountingObject>, 0, 2});
  kinds[7].create = CreateTest<MovingObject>;
  kinds[12].create = CreateTest<CountingObject, true>;
  return kinds;
}

struct SetWorld {
  ::test::StageObjectWorld world;
  std::vector<StageObjectKind> kinds = TestKinds();
  CStageObjectSet* set = nullptr;
  explicit SetWorld(const fx::ObjectSectionFixture& section) {
    world.hits.push_back({1, 0, 2, 3, {}});
    EXPECT_NE(world.Load(fx::WriteObjectSection(section)), nullptr);
    for (PassLog& l : g_log) l = {};
  }
  CStageObjectSet* Build(bool testKinds = false, StagePlacementTable* placements = nullptr) {
    StageObjectSetSource s = world.Source(40, 40);
    if (testKinds) s.kinds = kinds.data();
    s.placements = placements;
    set = world.Build(s);
    if (set) set->ResetPlacements();
    return set;
  }
};

std::vector<u16> ListOf(const CStageObjectSet& set, u32 k) { return {set.ListBegin(k), set.ListEnd(k)}; }

std::vector<u16> FineCell(const CStageObjectSet& set, u32 x, u32 z) {
  const u16* begin = nullptr;
  const u32 n = set.GetFineCell(x, z, &begin);
  return n ? std::vector<u16>(begin, begin + n) : std::vector<u16>{};
}

std::vector<u16> CoarseCell(const CStageObjectSet& set, u32 x, u32 z) {
  const u16* begin = nullptr;
  const u32 n = set.GetCoarseCell(x, z, &begin);
  return n ? std::vector<u16>(begin, begin + n) : std::vector<u16>{};
}

std::vector<u16> Chain(const StageObjectLinkNode* node) {
  std::vector<u16> out;
  for (; node; node = node->next) out.push_back(node->object);
  return out;
}

TEST(StageObjectSet, MalformedPlacementListsAndIndexesRefuseTheBuild) {
  const std::vector<fx::ObjectTypeFixture> types = {::test::StageType(0, 0)};
  const struct {
    const char* what;
    std::function<void(fx::ObjectSectionFixture*, ::test::StageObjectWorld*)> change;
  } cases[] = {
      {"version 5", [](fx::ObjectSectionFixture* f, auto*) { f->placementList[0] = 5; }},
      {"type index", [](fx::ObjectSectionFixture* f, auto*) { f->placementList[36] = 9; }},
      {"transforms past the end", [](fx::ObjectSectionFixture* f, auto*) { f->placementList.resize(50); }},
      {"class index", [](fx::ObjectSectionFixture* f, auto*) { f->types[0].classIndex = 40; }},
      {"model index", [](fx::ObjectSectionFixture* f, auto*) { f->types[0].model = 7; }},
      {"type mask", [](fx::ObjectSectionFixture* f, auto*) { f->types[0].maskIndex = 3; }},
      {"part mask", [](fx::ObjectSectionFixture* f, auto*) { f->parts[0].maskIndex = 3; }},
      {"hit table", [](fx::ObjectSectionFixture* f, auto*) { f->parts[0].hitTable = 5; }},
      {"kind 19", [](auto*, ::test::StageObjectWorld* w) { w->classes[0].kind = 19; }},
      {"no classes", [](auto*, ::test::StageObjectWorld* w) { w->classes.clear(); }},
  };
  for (const auto& c : cases) {
    fx::ObjectSectionFixture f = SetSection({Place(0, 100, 100)}, types);
    ::test::StageObjectWorld w;
    c.change(&f, &w);
    ASSERT_NE(w.Load(fx::WriteObjectSection(f)), nullptr) << c.what;
    const u64 used = w.heap.GetUsedSize();
    EXPECT_EQ(w.Build(w.Source(40, 40)), nullptr) << c.what;
    EXPECT_EQ(w.heap.GetUsedSize(), used) << c.what;
    EXPECT_EQ(g_pStageObjectSet, nullptr);
  }
}

TEST(StageObjectSet, RefusesWhenMemoryRunsOutAtAnyStep) {
  for (u32 allowed = 0; allowed < 20; ++allowed) {
    SetWorld s(SetSection({Place(0, 100, 100), Place(1, 3000, 3000)}, {::test::StageType(0, 0)}));
    const u64 used = s.world.heap.GetUsedSize();
    s.world.heap.FailAfter(allowed);
    CStageObjectSet* set = s.world.Build(s.world.Source(40, 40));
    s.world.heap.FailAfter(~0u);
    if (set) {
      EXPECT_GE(allowed, 10u);
      break;
    }
    EXPECT_EQ(s.world.heap.GetUsedSize(), used) << allowed;
  }
}

TEST(StageObjectSet, StaticObjectsFillBothGridsClampedAtTheEdge) {
  SetWorld s(SetSection({Place(0, 19900, 19900), Place(1, 10000, 9875), Place(0, -5000, 1000)},
                        {::test::StageType(0, 0), ::test::StageType(2, 0)}));
  ASSERT_NE(s.Build(), nullptr);
  const CStageObjectSet& set = *s.set;
  // Object 0: widened to 36..43, clamped to 36..40 in both directions.
  EXPECT_EQ(FineCell(set, 39, 39), std::vector<u16>{0});
  EXPECT_EQ(FineCell(set, 36, 36), std::vector<u16>{0});
  EXPECT_EQ(FineCell(set, 35, 36), std::vector<u16>{});
  EXPECT_EQ(CoarseCell(set, 3, 3), std::vector<u16>{0});
  // Object 1 (12 x 11 cells and the margin): in both grids.
  EXPECT_EQ(FineCell(set, 15, 15), std::vector<u16>{1});
  EXPECT_EQ(FineCell(set, 25, 24), std::vector<u16>{1});
  EXPECT_EQ(CoarseCell(set, 1, 1), std::vector<u16>{1});
  EXPECT_EQ(CoarseCell(set, 2, 2), std::vector<u16>{1});
  // Object 2 lies off the grid's low side: its widened rectangle starts at 0.
  EXPECT_EQ(FineCell(set, 0, 1), std::vector<u16>{2});
  StageObjectGridInfo info;
  set.GetGridInfo(&info);
  EXPECT_EQ(info.fineShift, 6);
  EXPECT_EQ(info.coarseWidth, 4);
  EXPECT_EQ(info.coarseShift, 2);
  EXPECT_EQ(info.nodeCapacity, 0u);
  EXPECT_EQ(info.finePoolSize, 16u + 14u * 12u + 4u * 2u);
  EXPECT_EQ(set.GetDynamicCount(), 0u);
  EXPECT_EQ(set.GetLowestY(), -4000.0f);
}

TEST(StageObjectSet, LargeDynamicObjectsGoToCoarseCells) {
  SetWorld s(SetSection({Place(0, 10000, 9875), Place(1, 2000, 2000)},
                        {::test::StageType(2, 7), ::test::StageType(0, 7)}));
  ASSERT_NE(s.Build(true), nullptr);
  const CStageObjectSet& set = *s.set;
  EXPECT_EQ(set.GetDynamicCount(), 2u);
  EXPECT_EQ(FineCell(set, 20, 20), std::vector<u16>{});  // not static
  EXPECT_EQ(set.GetFineHead(20, 20), nullptr);            // 132 fine cells: coarse instead
  for (u32 z = 1; z <= 2; ++z)
    for (u32 x = 1; x <= 2; ++x) EXPECT_EQ(Chain(set.GetCoarseHead(x, z)), std::vector<u16>{0}) << x << z;
  EXPECT_EQ(set.GetCoarseHead(3, 1), nullptr);
  // The small one: fine cells only (1990..2010 -> cells 3 and 4).
  EXPECT_EQ(Chain(set.GetFineHead(3, 3)), std::vector<u16>{1});
  EXPECT_EQ(Chain(set.GetFineHead(4, 4)), std::vector<u16>{1});
  EXPECT_EQ(Chain(set.GetCoarseHead(0, 0)), std::vector<u16>{});
  // Moved past the edge: clamped, never outside the heads.
  StageObjectTransform t{{-3000, 0, 19990}, {0, 0, 0}, {1, 1, 1}};
  set.GetObject(1)->SetTransform(t);
  s.set->RebuildDynamicCells();
  EXPECT_EQ(Chain(set.GetFineHead(0, 39)), std::vector<u16>{});
  EXPECT_EQ(set.GetLowestY(), -10.0f);
}

TEST(StageObjectSet, ListsLeaveOutExcludedObjectsThatStayInTheGrids) {
  SetWorld s(SetSection({Place(0, 1000, 1000), Place(1, 1000, 1000), Place(2, 1000, 1000)},
                        {::test::StageType(0, 0), ::test::StageType(0, 12), ::test::StageType(2, 0)}));
  ASSERT_NE(s.Build(true), nullptr);
  // Object 2 has no parts but its kind's constructor sets type bit 1.
  EXPECT_EQ(ListOf(*s.set, 0), (std::vector<u16>{0, 2}));
  EXPECT_EQ(FineCell(*s.set, 2, 2), (std::vector<u16>{0, 1, 2}));
  for (u32 k = 1; k < 4; ++k) EXPECT_EQ(s.set->ListSize(k), 0u);
  EXPECT_EQ(s.set->GetRecord(1)->drawBits, 0);
  EXPECT_EQ(s.set->GetRecord(0)->drawBits, 255);
}

TEST(StageObjectSet, WorkerAndMainPassesTakeDisjointObjects) {
  std::vector<fx::ObjectTypeFixture> types;
  std::vector<fx::PlacementFixture> places;
  const u8 kinds[] = {0, 3, 4, 5, 6, 9, 10, 11, 13, 17, 18};
  for (u32 i = 0; i < std::size(kinds); ++i) {
    types.push_back(::test::StageType(0, kinds[i]));
    places.push_back(Place(static_cast<u16>(i), 1000.0f + 100.0f * i, 1000));
  }
  types.push_back(::test::StageType(1, 0));  // a part with a hit-table entry
  places.push_back(Place(static_cast<u16>(types.size() - 1), 3000, 3000));
  SetWorld s(SetSection(places, types));
  ASSERT_NE(s.Build(true), nullptr);
  s.set->Update(1.0f / 60);
  g_inMainPass = true;
  s.set->UpdateMainThreadObjects(1.0f / 60);
  g_inMainPass = false;
  const bool onMain[] = {false, true, false, true, true, true, true, true, false, true, true, true};
  for (u32 i = 0; i < places.size(); ++i) {
    EXPECT_EQ(g_log[i].worker + g_log[i].main, 1u) << i;
    EXPECT_EQ(g_log[i].main, onMain[i] ? 1u : 0u) << i;
    EXPECT_EQ(s.set->IsMainThreadObject(i), onMain[i]) << i;
  }
}

TEST(StageObjectSet, HalfTurnPlacementsTakeTheCanonicalAngles) {
  f32 angles[3];
  const f32 half[4] = {0, 1, 0, 0};
  StageQuaternionToAngles(half, true, angles);
  EXPECT_EQ(angles[0], 0.0f);
  EXPECT_EQ(angles[1], 3.14159f);
  EXPECT_EQ(angles[2], 0.0f);
  fx::PlacementFixture p = Place(0, 1000, 1000);
  std::memcpy(p.rotation, half, sizeof half);
  SetWorld s(SetSection({p}, {::test::StageType(0, 0)}));
  ASSERT_NE(s.Build(), nullptr);
  const auto* placed = static_cast<const CStagePlacedObject*>(s.set->GetObject(0));
  EXPECT_EQ(placed->m_baseTransform.rotation[1], 3.14159f);
  EXPECT_EQ(placed->m_direction[1], 4);
}

TEST(StageObjectSet, FadeLevelsAndRecords) {
  fx::ObjectTypeFixture never = ::test::StageType(0, 1);
  never.visibility = 2;
  never.hitPoints = 4;
  never.flagsB = 0x94;
  never.distanceClass = 1;
  SetWorld s(SetSection({Place(0, 1000, 1000, 0), Place(1, 1000, 1000)}, {::test::StageType(0, 0), never}));
  ASSERT_NE(s.Build(), nullptr);
  s.set->SetFadeLevel(0.55f);
  EXPECT_EQ(s.set->GetRecord(0)->fadeLevel, 5);
  EXPECT_EQ(s.set->GetPartRecords()[1].fadeLevel, 5);
  const StageObjectRecord& r = *s.set->GetRecord(1);
  EXPECT_EQ(r.distanceClass, 255);
  EXPECT_EQ(r.hitPoints, 4);
  EXPECT_EQ(r.firstPart, 1u);
  EXPECT_EQ(r.nearDistance[0], 200.0f);  // class 1 doubled twice
  EXPECT_EQ(r.farFlag, 0);
  EXPECT_EQ(r.flagsB7, 1);
  EXPECT_EQ(r.flagsB2, 1);
  EXPECT_EQ(r.flagsB4, 1);
  EXPECT_EQ(r.collisionFlags & 0xC000, 0xC000);  // destructible part; type mask byte 0 is 255
  EXPECT_EQ(r.stateFlags, kStageStateCollision | kStageStateVisible);
}

// The gathering reads the set through its sources: the same cells, the
// objects in placed form, and what the view meets is gathered.
TEST(StageObjectSet, TheGatheringSourcesAreTheSetsGridsAndRecords) {
  SetWorld s(SetSection({Place(0, 1000, 1000), Place(0, 9000, 9000), Place(1, 10000, 9875)},
                        {::test::StageType(0, 0), ::test::StageType(2, 0)}));
  ASSERT_NE(s.Build(), nullptr);
  const CStageObjectSet& set = *s.set;
  StageGatherTables tables;
  StageJobSources sources{};
  ASSERT_TRUE(BuildStageGatherSources(set, &s.world.heap, &tables, &sources));
  StageObjectGridInfo info;
  set.GetGridInfo(&info);
  ASSERT_EQ(sources.columnShift, info.fineShift);
  ASSERT_EQ(sources.areaShift, info.coarseShift);
  EXPECT_EQ(sources.areaWidth, info.coarseWidth);
  EXPECT_EQ(sources.areaHeight, info.coarseHeight);
  const auto range = [](const StageTable<u16>& array, const StageTable<u32>& offsets, u64 c) {
    const u32* a = offsets.Get(c);
    const u32* b = offsets.Get(c + 1);
    if (!a || !b) return std::vector<u16>{};
    return std::vector<u16>(array.items + *a, array.items + *b);
  };
  for (u32 z = 0; z < set.GetGridHeight(); ++z)
    for (u32 x = 0; x < set.GetGridWidth(); ++x)
      ASSERT_EQ(range(sources.indexes.cellArray, sources.indexes.cellOffsets, x + (u64{z} << info.fineShift)),
                FineCell(set, x, z))
          << x << ", " << z;
  for (u32 z = 0; z < info.coarseHeight; ++z)
    for (u32 x = 0; x < info.coarseWidth; ++x)
      ASSERT_EQ(range(sources.indexes.areaArray, sources.indexes.areaOffsets, x + (u64{z} << info.coarseShift)),
                CoarseCell(set, x, z));
  ASSERT_EQ(sources.objects.count, 3u);
  for (u32 i = 0; i < 3; ++i) {
    const StageObjectRecord& r = *set.GetRecord(i);
    const StagePlacedObjectRecord& p = sources.objects.items[i];
    EXPECT_EQ(p.drawKind, r.distanceClass);
    EXPECT_EQ(p.firstInstance, r.firstPart);
    EXPECT_EQ(p.instanceCount, r.partCount);
    EXPECT_EQ(p.flags, r.stateFlags);
    EXPECT_EQ(p.fadeEnd, r.nearDistance[1]);
    EXPECT_EQ(p.world.m[3][0], r.world.m[3][0]);
    EXPECT_EQ(p.world.m[3][2], r.world.m[3][2]);
  }

  // The view sees rows 0-9 of columns 0-9: object 0 stands there, 1 and 2
  // do not.
  std::vector<u32> spans(set.GetGridHeight(), 0);
  for (u32 r = 0; r < 10; ++r) spans[r] = 10;
  sources.rowCount = static_cast<u16>(spans.size());
  sources.rowSpans[0] = spans.data();
  std::vector<StageGatheredObject> items(16);
  u32 ownCount = 0;
  auto input = std::make_unique<StageGatherInput>();
  auto work = std::make_unique<StageGatherWork>();
  StageGatherInput& in = *input;
  in.viewProjection = ::test::DepthIsZViewProjection();
  in.eye = {0, 0, 0, 1};
  in.columnShift = sources.columnShift;
  in.areaShift = sources.areaShift;
  in.rowCount = sources.rowCount;
  in.areaWidth = sources.areaWidth;
  in.areaHeight = sources.areaHeight;
  in.objects = sources.objects;
  in.rowSpans = sources.rowSpans[0];
  in.indexes = sources.indexes;
  in.planes = ::test::SimplePlanes(false);
  in.distanceScale = 1.0f;
  in.listA = {static_cast<u32>(items.size()), 0, &ownCount, items.data()};
  RunGatherJob(&in, work.get());
  ASSERT_EQ(ownCount, 1u);
  EXPECT_EQ(items[0].object, 0);

  RefreshStagePlacedObjects(set, &tables);
  EXPECT_EQ(sources.objects.items[1].world.m[3][0], set.GetRecord(1)->world.m[3][0]);
  ReleaseStageGatherTables(&s.world.heap, &tables);
  EXPECT_EQ(tables.objects, nullptr);
}

class GroundStage final : public CStage {
 public:
  f32 GroundHeightAt(const orgl::S_FLOAT_VECTOR4&) const override { return 123.0f; }
};

TEST(StageObjectSet, PlaceholdersAreHiddenAndRunTimePlacementsSettle) {
  std::vector<fx::PlacementFixture> places(4, Place(0, 1000, 1000, 40));
  fx::ObjectSectionFixture f = SetSection(places, {::test::StageType(0, 0)});
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(fx::WriteObjectSection(f)), nullptr);
  GroundStage ground;
  ground.m_objectData[0] = w.data;
  auto table = std::make_unique<StagePlacementTable>();
  table->Clear(3);
  ASSERT_TRUE(table->Add(0, {5000, 9, 6000, 1}, 1, 0, 0));
  StageObjectSetSource source = w.Source(40, 40);
  source.stage = &ground;
  source.placements = table.get();
  CStageObjectSet* set = w.Build(source);
  ASSERT_NE(set, nullptr);
  set->ResetPlacements();
  EXPECT_EQ(table->objectSet, set);
  EXPECT_EQ(set->GetRecord(0)->world.m[3][0], 5000.0f);
  EXPECT_EQ(set->GetRecord(0)->stateFlags, 0xF1u);
  EXPECT_EQ(set->GetRecord(1)->stateFlags, 0u);
  EXPECT_EQ(set->GetRecord(2)->stateFlags, 0u);
  EXPECT_EQ(set->GetRecord(3)->stateFlags, 0xF1u);
  EXPECT_EQ(set->GetRecord(3)->world.m[3][1], 40.0f);
  set->Update(0.0f);
  EXPECT_EQ(table->dirty, 0u);
  EXPECT_EQ(set->GetRecord(0)->world.m[3][1], 123.0f);
  EXPECT_EQ(set->GetObject(0)->m_baseHeight, 9.0f);
  EXPECT_EQ(set->GetRecord(3)->world.m[3][1], 40.0f);
}

TEST(StageObjectSet, StatesRoundTripInWhatSaveWrites) {
  SetWorld s(SetSection({Place(0, 1000, 1000), Place(1, 2000, 2000)}, {::test::StageType(0, 1)}));
  ASSERT_NE(s.Build(), nullptr);
  ASSERT_EQ(s.set->GetStatesSize(), 2u * 13);
  std::vector<u8> saved(s.set->GetStatesSize() + 1, 0xEE);
  s.set->GetPartRecords()[1].broken = 1;
  s.set->GetPartRecords()[1].hitPoints = 33;
  EXPECT_EQ(s.set->SaveStates(saved.data()), saved.data() + 26);
  EXPECT_EQ(saved[26], 0xEE);
  s.set->GetPartRecords()[1].broken = 0;
  s.set->GetPartRecords()[1].hitPoints = 0;
  EXPECT_EQ(s.set->LoadStates(saved.data()), saved.data() + 26);
  EXPECT_EQ(s.set->GetPartRecords()[1].broken, 1);
  EXPECT_EQ(s.set->GetPartRecords()[1].hitPoints, 33);
}

TEST(StageObjectTables, ReadFromTheInfoTables) {
  std::vector<std::vector<u8>> tables(9);
  tables[0].assign(32, 0);  // hit table: two entries
  tables[1].assign(16, 0);  // one class
  tables[1][0] = 13;
  tables[2].assign(48, 0);  // three distance classes
  tables[3] = {1, 2, 3, 4, 5, 6, 7, 8};
  tables[7].assign(24, 0);
  CTestHeap heap, fileHeap;
  CFakeFileSource files(&fileHeap);
  files.Set(15860, fx::BuildStageInfoTables(tables));
  CStageInfoTables* info = CStageInfoTables::Load(&heap, &files);
  ASSERT_NE(info, nullptr);
  const CStageObjectTables t = MakeStageObjectTables(*info);
  EXPECT_EQ(t.hitCount, 2u);
  EXPECT_EQ(t.classCount, 1u);
  EXPECT_EQ(t.GetClass(0)->kind, 13u);
  EXPECT_EQ(t.distanceClassCount, 3u);
  EXPECT_EQ(t.maskCount, 2u);
  EXPECT_EQ(t.GetMask(1)->collisionOr, 8);
  EXPECT_EQ(t.hitPointCount, 3u);
  EXPECT_NE(t.GetHitPoints(1), nullptr);
  EXPECT_EQ(t.GetHitPoints(2), nullptr);  // record 3 of 3
  CStageInfoTables::Destroy(info);
}

// ---- Searches.

TEST(StageObjectSearches, NearestParamObjectKeepsTheEarlierAndHonoursTheLimit) {
  SetWorld s(SetSection({Place(0, 3000, 3000), Place(1, 1000, 1000), Place(0, 1010, 1000), Place(0, 990, 1000)},
                        {::test::StageType(0, 16), ::test::StageType(0, 15)}));
  ASSERT_NE(s.Build(), nullptr);
  f32 d = -1.0f;
  // Objects 2 and 3 lie 10 away either side: the earlier wins.
  EXPECT_EQ(FindNearestParamObject(s.set, 116, {1000, 0, 1000, 1}, 100.0f, &d), s.set->GetObject(2));
  EXPECT_EQ(d, 10.0f);
  EXPECT_EQ(FindNearestParamObject(s.set, 116, {1010, 0, 1000, 1}, 0.0f, &d), s.set->GetObject(2));
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(FindNearestParamObject(s.set, 116, {1011, 0, 1000, 1}, 0.0f, &d), nullptr);
  EXPECT_EQ(d, kStageSearchSlack);
  EXPECT_EQ(FindNearestParamObject(s.set, 115, {1000, 0, 1000, 1}, 10.0f, nullptr), nullptr);  // kind 15
  EXPECT_EQ(FindNearestParamObject(s.set, 117, {1000, 0, 1000, 1}, 10.0f, nullptr), nullptr);
}

struct FakeBreaks final : IStageObjectBreaks {
  std::vector<u32> broken, triggered;
  bool allBroken = false;
  orgl::S_FLOAT_VECTOR4 point{};
  bool IsTriggered(const CStageObject& o) override {
    return std::find(triggered.begin(), triggered.end(), o.m_recordIndex) != triggered.end();
  }
  void Trigger(CStageObject* o) override { triggered.push_back(o->m_recordIndex); }
  bool AreAllPartsBroken(const CStageObject&) override { return allBroken; }
  void BreakAllParts(CStageObject* o, const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4&) override {
    broken.push_back(o->m_recordIndex);
    point = p;
  }
};

TEST(StageObjectSearches, CellBreaksTakeDestructibleObjectsOfTheCell) {
  SetWorld s(SetSection({Place(0, 5000, 100), Place(0, -1, 100), Place(1, 7000, 200), Place(2, 6000, 300),
                         Place(0, 4999, 100)},
                        {::test::StageType(0, 1), ::test::StageType(0, 3), ::test::StageType(0, 0)}));
  ASSERT_NE(s.Build(), nullptr);
  EXPECT_EQ(StageRouteCellOf(5000.0f), 1);
  EXPECT_EQ(StageRouteCellOf(-1.0f), 0);
  FakeBreaks breaks;
  EXPECT_EQ(BreakObjectsInCell(s.set, 1, 0, &breaks), 2u);  // not the plain object 3
  EXPECT_EQ(breaks.broken, std::vector<u32>{0});
  EXPECT_EQ(breaks.triggered, std::vector<u32>{2});
  EXPECT_EQ(breaks.point.x, 7500.0f);
  EXPECT_EQ(breaks.point.z, 2500.0f);
  EXPECT_EQ(s.set->GetRecord(0)->hitPoints, 0);
  EXPECT_EQ(BreakObjectsInCell(s.set, 0, 0, &breaks), 2u);  // x = -1 and x = 4999
  breaks.allBroken = true;
  breaks.broken.clear();
  EXPECT_EQ(BreakObjectsInCell(s.set, 1, 0, &breaks), 0u);  // broken, and triggered already
  EXPECT_TRUE(breaks.broken.empty());
}

// ---- Marker and approach searches.

// Kind 13 markers and kind 14 approach objects of model 0 (no anchors), and
// a kind-0 object; the point of a marker without a height class is its
// position.
fx::ObjectSectionFixture MarkerSection(const std::vector<fx::PlacementFixture>& placements) {
  return SetSection(placements, {::test::StageType(0, 13), ::test::StageType(0, 14), ::test::StageType(0, 0)});
}

StageAnchor AnchorAt(f32 x, f32 y, f32 z) {
  StageAnchor a{};
  a.type = 2;
  a.position[0] = x;
  a.position[1] = y;
  a.position[2] = z;
  a.position[3] = 1.0f;
  return a;
}

TEST(StageObjectSearches, NearestMarkerKeepsTheEarlierAndHonoursTheLimit) {
  // Markers 1 and 3 lie 10 away either side of (1000, 1000); marker 4 is
  // right above the point; object 0 is no marker.
  SetWorld s(MarkerSection({Place(2, 1000, 1000), Place(0, 990, 1000), Place(1, 1000, 1000), Place(0, 1010, 1000),
                            Place(0, 1000, 1040, 5000)}));
  ASSERT_NE(s.Build(), nullptr);
  ASSERT_NE(AsStageMarker(s.set->GetObject(1)), nullptr);
  EXPECT_EQ(AsStageMarker(s.set->GetObject(0)), nullptr);
  EXPECT_EQ(AsStageMarker(s.set->GetObject(2)), nullptr);  // the approach object
  f32 d = -1.0f;
  EXPECT_EQ(FindNearestStagePart(s.set, {1000, 0, 1000, 1}, 100.0f, &d), s.set->GetObject(1));
  EXPECT_EQ(d, 10.0f);
  // Height does not count: marker 4 at y 5000 is 5 away.
  EXPECT_EQ(FindNearestStagePart(s.set, {1000, 0, 1035, 1}, 100.0f, &d), s.set->GetObject(4));
  EXPECT_EQ(d, 5.0f);
  EXPECT_EQ(FindNearestStagePart(s.set, {1010, 77, 1000, 1}, 0.0f, &d), s.set->GetObject(3));
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(FindNearestStagePart(s.set, {1011, 0, 1000, 1}, 0.0f, &d), nullptr);
  EXPECT_EQ(d, kStageSearchSlack);
  EXPECT_EQ(FindNearestStagePart(s.set, {5000, 0, 5000, 1}, 100.0f, &d), nullptr);
  EXPECT_EQ(d, 100.0f + kStageSearchSlack);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  EXPECT_EQ(FindNearestStagePart(s.set, {nan, 0, nan, 1}, 1.0e30f, nullptr), nullptr);
  EXPECT_EQ(FindNearestStagePart(nullptr, {0, 0, 0, 1}, 5.0f, &d), nullptr);
  EXPECT_EQ(d, 5.0f + kStageSearchSlack);
}

TEST(StageObjectSearches, OtherClassesOfTheMarkerKindsAreSkipped) {
  // A kind table handed in makes counting objects for kinds 13 and 14.
  SetWorld s(MarkerSection({Place(0, 0, 0), Place(1, 0, 0)}));
  ASSERT_NE(s.Build(true), nullptr);
  ASSERT_EQ(s.set->GetObject(0)->ClassKind(), 13u);
  EXPECT_EQ(FindNearestStagePart(s.set, {0, 0, 0, 1}, 10.0f, nullptr), nullptr);
  EXPECT_EQ(FindNearestApproachObject(s.set, {0, 0, 0, 1}, 10.0f, nullptr), nullptr);
  EXPECT_EQ(BindNearestMarker(s.set, 1, 1, 0, 0, 10.0f), nullptr);
  EXPECT_EQ(SetMarkerState(s.set, 65535, 0), 0u);
}

TEST(StageObjectSearches, NearestApproachObjectUsesItsNearerPoint) {
  SetWorld s(MarkerSection({Place(0, 0, 0), Place(1, 1000, 1000), Place(1, 3000, 1000), Place(1, 3000, 3000)}));
  ASSERT_NE(s.Build(), nullptr);
  CStageApproachObject* a = AsStageApproachObject(s.set->GetObject(1));
  CStageApproachObject* b = AsStageApproachObject(s.set->GetObject(2));
  CStageApproachObject* c = AsStageApproachObject(s.set->GetObject(3));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->m_points[0].x, 1000.0f);  // no anchors: its position from InitTransform
  // a: points 100 either side in z; b: one anchor, so its point 1 is
  // never used even when set.
  const StageAnchor two[2] = {AnchorAt(0, 0, -100), AnchorAt(0, 0, 100)};
  a->m_anchors = two;
  a->m_anchorCount = 2;
  a->ComputeApproachPoints(0);
  b->m_anchors = two;
  b->m_anchorCount = 1;
  b->ComputeApproachPoints(0);
  b->m_points[1] = {2000, 0, 1100, 1};
  EXPECT_EQ(a->m_points[1].z, 1100.0f);
  f32 d = -1.0f;
  EXPECT_EQ(FindNearestApproachObject(s.set, {2000, 0, 1100, 1}, 1.0e6f, &d), a);
  EXPECT_EQ(d, 1000.0f);
  EXPECT_EQ(a->m_chosenPoint, 1u);
  EXPECT_EQ(b->m_chosenPoint, 0u);
  // a's point 0 and b's point 0 tie from (2000, 1000): a is earlier.
  EXPECT_EQ(FindNearestApproachObject(s.set, {2000, 0, 1000, 1}, 1.0e6f, &d), a);
  EXPECT_EQ(FindNearestApproachObject(s.set, {3000, 0, 2990, 1}, 9.0f, &d), nullptr);
  EXPECT_EQ(d, 9.0f + kStageSearchSlack);
  EXPECT_EQ(FindNearestApproachObject(s.set, {3000, 0, 2990, 1}, 10.0f, &d), c);
}

TEST(StageObjectSearches, MarkerAtPositionNeedsAnIdAndItsRadius) {
  SetWorld s(MarkerSection({Place(0, 1000, 1000), Place(0, 1050, 1000), Place(0, 1000, 1000)}));
  ASSERT_NE(s.Build(), nullptr);
  CStageMarker* m0 = AsStageMarker(s.set->GetObject(0));
  CStageMarker* m1 = AsStageMarker(s.set->GetObject(1));
  CStageMarker* m2 = AsStageMarker(s.set->GetObject(2));
  ASSERT_TRUE(m0 && m1 && m2);
  m0->m_radius = 500.0f;  // no id: never found
  EXPECT_EQ(FindMarkerAtPosition(s.set, {1000, 0, 1000, 1}), nullptr);
  m1->SetMarker(7, 1, 50.0f);
  m2->SetMarker(8, 1, 500.0f);
  EXPECT_EQ(FindMarkerAtPosition(s.set, {1000, 9000, 1000, 1}), m1);  // on the rim, first in the list
  EXPECT_EQ(FindMarkerAtPosition(s.set, {999, 0, 1000, 1}), m2);
  EXPECT_EQ(FindMarkerAtPosition(s.set, {1000, 0, 1501, 1}), nullptr);
  m2->m_markerId = 65535;
  EXPECT_EQ(FindMarkerAtPosition(s.set, {999, 0, 1000, 1}), nullptr);
  EXPECT_EQ(FindMarkerAtPosition(nullptr, {0, 0, 0, 1}), nullptr);
}

TEST(StageObjectSearches, BindNearestMarkerNeverRenames) {
  SetWorld s(MarkerSection({Place(2, 0, 0), Place(0, 1000, 1000), Place(0, 2000, 1000)}));
  ASSERT_NE(s.Build(), nullptr);
  CStageMarker* m1 = AsStageMarker(s.set->GetObject(1));
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(BindNearestMarker(s.set, 5, 0, 1100, 1000, 300.0f), m1);
  EXPECT_EQ(m1->m_markerId, 5);
  EXPECT_EQ(m1->m_radius, 300.0f);
  // Height class 0 puts the point at (75, 0, -25) in object space.
  EXPECT_EQ(m1->m_markerPoint.x, 1075.0f);
  EXPECT_EQ(m1->m_markerPoint.z, 975.0f);
  EXPECT_EQ(BindNearestMarker(s.set, 6, 3, 1100, 1000, 1.0f), nullptr);
  EXPECT_EQ(m1->m_markerId, 5);
  EXPECT_EQ(m1->m_radius, 300.0f);
  EXPECT_EQ(BindNearestMarker(s.set, 6, 3, 1e9f, 1000, 1.0f), s.set->GetObject(2));  // no limit
  SetWorld none(MarkerSection({Place(2, 0, 0)}));
  ASSERT_NE(none.Build(), nullptr);
  EXPECT_EQ(BindNearestMarker(none.set, 5, 0, 0, 0, 1.0f), nullptr);
}

TEST(StageObjectSearches, SetMarkerStateAppliesTheCodeToEveryMarkerOfTheId) {
  SetWorld s(MarkerSection({Place(0, 0, 0), Place(0, 100, 0), Place(0, 200, 0)}));
  ASSERT_NE(s.Build(), nullptr);
  AsStageMarker(s.set->GetObject(0))->SetMarker(4, 1, 1.0f);
  AsStageMarker(s.set->GetObject(2))->SetMarker(4, 1, 1.0f);
  struct Case {
    u32 command;
    u32 before, after;
  };
  const Case cases[] = {
      {0, 0x01, 0xF1}, {4, 0x02, 0xF2}, {1, 0xF3, 0x03}, {5, 0xF0, 0x00},
      {2, 0xF0, 0xF1}, {3, 0xF3, 0xF2}, {6, 0x33, 0x33}, {0xFFFFFFFFu, 0x0F, 0x0F},
  };
  for (const Case& c : cases) {
    for (u32 i = 0; i < 3; ++i) s.set->GetRecord(i)->stateFlags = c.before;
    EXPECT_EQ(SetMarkerState(s.set, 4, c.command), 2u) << c.command;
    EXPECT_EQ(s.set->GetRecord(0)->stateFlags, c.after) << c.command;
    EXPECT_EQ(s.set->GetRecord(2)->stateFlags, c.after) << c.command;
    EXPECT_EQ(s.set->GetRecord(1)->stateFlags, c.before) << c.command;  // another id
  }
  EXPECT_EQ(SetMarkerState(s.set, 9, 0), 0u);
}

struct FakeMarkerTable final : IStageMarkerTable {
  std::vector<StageMarkerEntry> entries;
  std::vector<bool> present = std::vector<bool>(80, true);
  std::vector<bool> complete = std::vector<bool>(80, true);
  bool GetMarkerEntry(u32 id, StageMarkerEntry* out) const override {
    if (id >= entries.size()) return false;
    *out = entries[id];
    return true;
  }
  bool IsOfficerPresent(u32 officer) const override { return officer < present.size() && present[officer]; }
  bool IsSiteComplete(u32 officer) const override { return officer < complete.size() && complete[officer]; }
};

TEST(StageObjectSearches, MarkerForSideTakesTheFirstOfAPresentOfficerInRange) {
  SetWorld s(MarkerSection({Place(0, 1000, 1000), Place(0, 2000, 1000), Place(0, 9000, 1000), Place(0, 3000, 1000)}));
  ASSERT_NE(s.Build(), nullptr);
  for (u32 i = 0; i < 4; ++i) AsStageMarker(s.set->GetObject(i))->SetMarker(static_cast<u16>(i), 1, 1.0f);
  FakeMarkerTable table;
  table.entries = {{0, 3}, {1, 4}, {1, 5}, {1, 6}};  // side, officer
  const orgl::S_FLOAT_VECTOR4 at{1000, 0, 1000, 1};
  orgl::S_FLOAT_VECTOR4 out{};
  EXPECT_EQ(FindMarkerForSide(s.set, nullptr, 1, &out, at), 0u);
  EXPECT_EQ(FindMarkerForSide(s.set, &table, 1, &out, at), 1u);
  EXPECT_EQ(out.x, 2000.0f);
  EXPECT_EQ(FindMarkerForSide(s.set, &table, 0, &out, at), 1u);
  EXPECT_EQ(out.x, 1000.0f);
  // Each failing condition passes the next marker (3 at 3000, officer 6).
  struct Case {
    const char* name;
    std::function<void(FakeMarkerTable&)> change;
    f32 expected;
  };
  const Case cases[] = {
      {"absent", [](FakeMarkerTable& t) { t.present[4] = false; }, 3000.0f},
      {"site", [](FakeMarkerTable& t) { t.complete[4] = false; }, 3000.0f},
      {"officer 72", [](FakeMarkerTable& t) { t.entries[1].officer = 72; }, 3000.0f},
      {"side", [](FakeMarkerTable& t) { t.entries[1].side = 2; }, 3000.0f},
      {"no entry", [](FakeMarkerTable& t) { t.entries.resize(1); }, 0.0f},
      {"all absent", [](FakeMarkerTable& t) { t.present.assign(80, false); }, 0.0f},
  };
  for (const Case& c : cases) {
    FakeMarkerTable t = table;
    c.change(t);
    out = {};
    EXPECT_EQ(FindMarkerForSide(s.set, &t, 1, &out, at), c.expected != 0.0f ? 1u : 0u) << c.name;
    EXPECT_EQ(out.x, c.expected) << c.name;
  }
  // Marker 2 (officer 5) is 8000 away: out of range even when the others fail.
  table.present[4] = table.present[6] = false;
  EXPECT_EQ(FindMarkerForSide(s.set, &table, 1, &out, at), 0u);
  EXPECT_EQ(FindMarkerForSide(s.set, &table, 1, &out, {5000, 0, 1000, 1}), 1u);
  EXPECT_EQ(out.x, 9000.0f);
}

TEST(StageMarkers, PositionNeedsVisibilityAndAnIdAndIsRaisedByClass) {
  SetWorld s(MarkerSection({Place(0, 1000, 1000, 10)}));
  ASSERT_NE(s.Build(), nullptr);
  CStageMarker* m = AsStageMarker(s.set->GetObject(0));
  ASSERT_NE(m, nullptr);
  m->Record()->stateFlags |= kStageStateVisible;
  orgl::S_FLOAT_VECTOR4 p{};
  EXPECT_FALSE(m->GetMarkerPosition(&p));  // never set
  m->SetMarker(1, 12, 1.0f);
  ASSERT_TRUE(m->GetMarkerPosition(&p));
  EXPECT_EQ(p.y, 10.0f);
  m->SetMarker(1, 1, 1.0f);
  ASSERT_TRUE(m->GetMarkerPosition(&p));
  EXPECT_EQ(p.y, 250.0f);
  // With an anchor, classes other than 0 take the first anchor.
  const StageAnchor anchor = AnchorAt(0, 20, 30);
  m->m_anchors = &anchor;
  m->m_anchorCount = 1;
  m->ComputeMarkerPoint();
  EXPECT_EQ(m->m_markerPoint.y, 30.0f);
  EXPECT_EQ(m->m_markerPoint.z, 1030.0f);
  m->ApplyDisplayCode(1);
  EXPECT_FALSE(m->GetMarkerPosition(&p));
  m->m_anchorCount = 0;
}

TEST(StageApproachObjects, PointsFollowTheMode) {
  SetWorld s(MarkerSection({Place(1, 1000, 1000)}));
  ASSERT_NE(s.Build(), nullptr);
  CStageApproachObject* a = AsStageApproachObject(s.set->GetObject(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_facing.z, 1.0f);
  a->ComputeApproachPoints(1);
  EXPECT_EQ(a->m_points[0].x, 1175.0f);
  EXPECT_EQ(a->m_points[0].y, 50.0f);
  a->ComputeApproachPoints(3);  // no anchors: the position, facing kept
  EXPECT_EQ(a->m_points[0].x, 1000.0f);
  EXPECT_EQ(a->m_facing.z, 1.0f);
  const StageAnchor one = AnchorAt(0, 0, 5);
  a->m_anchors = &one;
  a->m_anchorCount = 1;
  const std::pair<u32, f32> modes[] = {{0, 1005.0f}, {1, 1015.0f}, {2, 1020.0f}, {3, 990.0f}, {4, 1005.0f}};
  for (const auto& [mode, z] : modes) {
    a->ComputeApproachPoints(mode);
    EXPECT_EQ(a->m_points[0].z, z) << mode;
    EXPECT_EQ(a->m_points[1].z, 0.0f) << mode;  // one anchor: point 1 untouched
  }
  EXPECT_EQ(a->m_facing.z, 1.0f);  // mode 3 reversed it, mode 4 recomputes it
  a->m_anchorCount = 0;
}

}  // namespace

// The stage's object level, as events and cutscenes set it: level x 10 into
// every object and part record of the active data; nothing without a stage
// or active data.
TEST(StageObjectSet, TheObjectLevelGoesIntoEveryRecordOfTheActiveData) {
  SetWorld s(SetSection({Place(0, 100, 100), Place(1, 3000, 3000)}, {::test::StageType(0, 0)}));
  CStage& stage = s.world.stage;
  SetStageObjectLevel(nullptr, 0.0f);
  SetStageObjectLevel(&stage, 0.0f);  // no active data yet
  ASSERT_NE(s.Build(), nullptr);
  const auto levels = [&] {
    std::vector<u32> out;
    for (u32 i = 0; i < s.set->GetObjectCount(); ++i) out.push_back(s.set->GetRecord(i)->fadeLevel);
    for (u32 p = 0; p < s.set->GetPartCount(); ++p) out.push_back(s.set->GetPartRecords()[p].fadeLevel);
    return out;
  };
  const std::vector<u32> before = levels();
  ASSERT_GE(before.size(), 2u) << "the two objects, then the parts";
  SetStageObjectLevel(&stage, 0.0f);
  EXPECT_EQ(before, levels()) << "the set is not the stage's yet";
  stage.m_objectSets[0] = s.set;
  const struct {
    f32 level;
    u32 tenths;
  } cases[] = {{0.0f, 0}, {1.0f, 10}, {0.55f, 5}, {-1.0f, 0}, {100.0f, 255}};
  for (const auto& c : cases) {
    SetStageObjectLevel(&stage, c.level);
    EXPECT_EQ(levels(), std::vector<u32>(before.size(), c.tenths)) << c.level;
  }
  stage.m_objectSets[0] = nullptr;
}
