// The per-player stage parts: river collection, occluder loading and the
// extended run, draw-parameter slots, the light-space boxes and the stage
// query context.
#include "game/stage/stage_view_parts.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/resource.h"
#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage_records.h"
#include "tools/fixtures/cov_file.h"

namespace stage_view_parts_test {
namespace {

// Its methods do nothing, because the list tests only compare the addresses of rivers.
class FakeRiver final : public IStageRiver {
 public:
  void SetLevel(f32) override {}
  void Update(f32) override {}
};

// Counts Destroy calls and frees nothing, so a test can keep it on the stack and still read both
// counts after the last reference is gone. It starts with no references.
class CountedResource final : public orgl::CResource {
 public:
  void Destroy() override { ++destroyed; }
  int destroyed = 0;
};

// The eye sits at z = -10 and looks at the origin, so points with a larger z lie ahead of it.
orgl::CCamera LookAlongZ() {
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 0, -10, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
  return camera;
}

// ---- rivers ---------------------------------------------------------------------------

TEST(StageRiverDrawListTest, AFullListKeepsOverwritingItsLastEntry) {
  CTestHeap heap;
  CStageRiverDrawList* list = CStageRiverDrawList::Create(32, &heap);
  ASSERT_NE(list, nullptr);
  // One river more than the list holds: rivers[32] replaces rivers[31] at index 31, and index 30
  // is untouched.
  std::vector<FakeRiver> rivers(33);
  std::vector<IStageRiver*> pointers;
  for (FakeRiver& r : rivers) pointers.push_back(&r);
  const orgl::CCamera camera = LookAlongZ();
  list->Collect(pointers.data(), 33, nullptr, 0, camera);
  EXPECT_EQ(list->GetRiverCount(), 32u);
  EXPECT_EQ(list->GetRiver(30), &rivers[30]);
  EXPECT_EQ(list->GetRiver(31), &rivers[32]);
  EXPECT_EQ(list->GetBoxCount(), 0u);

  // Without a set both lists empty again.
  list->Collect(static_cast<const CStageRiverSet*>(nullptr), camera);
  EXPECT_EQ(list->GetRiverCount(), 0u);
  CStageRiverDrawList::Destroy(list);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

TEST(StageRiverDrawListTest, BoxListTakesOnlyBoxesInTheFrustum) {
  CTestHeap heap;
  CStageRiverDrawList* list = CStageRiverDrawList::Create(4, &heap);
  ASSERT_NE(list, nullptr);
  CountedResource kind;
  const StageRiverBoxEntry boxes[] = {
      {{0, 0, 50, 1}, {1, 1, 1, 0}, &kind},     // ahead
      {{0, 0, -60, 1}, {1, 1, 1, 0}, nullptr},  // behind the eye
      {{5000, 0, 50, 1}, {1, 1, 1, 0}, nullptr},  // far off to the side
      {{0, 0, -9, 1}, {1, 1, 1, 0}, nullptr},     // across the near plane
  };
  list->Collect(nullptr, 0, boxes, 4, LookAlongZ());
  ASSERT_EQ(list->GetBoxCount(), 2u);
  // Entries point into the boxes array itself, so addresses are compared. Rejected boxes leave no
  // gap, which puts boxes[3] at index 1.
  EXPECT_EQ(list->GetBoxEntries()[0].entry, &boxes[0]);
  EXPECT_EQ(list->GetBoxEntries()[0].resource, &kind);
  EXPECT_EQ(list->GetBoxEntries()[1].entry, &boxes[3]);
  CStageRiverDrawList::Destroy(list);
}

TEST(StageRiverDrawListTest, ListsThatCannotBeHadStayEmpty) {
  CTestHeap heap;
  heap.FailAfter(1);  // the part itself only
  CStageRiverDrawList* list = CStageRiverDrawList::Create(32, &heap);
  ASSERT_NE(list, nullptr);
  FakeRiver river;
  IStageRiver* pointer = &river;
  // Both list allocations failed and their capacities dropped to 0, so Append returns before it
  // touches the null list.
  list->Collect(&pointer, 1, nullptr, 0, LookAlongZ());
  EXPECT_EQ(list->GetRiverCount(), 0u);
  CStageRiverDrawList::Destroy(list);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

// ---- occluders ------------------------------------------------------------------------

TEST(StageOccluderSetTest, FileIdsByStageBand) {
  // Both ends of each band are listed, because a wrong comparison shows only there: 59 adds 7144
  // and gives 7203, while 60 adds 7137 and gives 7197. Stages 69 and 74 share 7206.
  const std::pair<u32, u32> cases[] = {{0, 7137},  {49, 7186}, {50, 7194}, {59, 7203}, {60, 7197},
                                       {69, 7206}, {70, 7202}, {74, 7206}, {75, 0},    {120, 0}};
  for (const auto& [stage, id] : cases) EXPECT_EQ(GetStageOccluderFileId(stage), id) << stage;
}

TEST(StageOccluderSetTest, LoadAddsQuadsUnlessResetAndRefusesBadBytes) {
  CTestHeap heap;
  CStageOccluderSet* set = CStageOccluderSet::Create(&heap);
  ASSERT_NE(set, nullptr);
  ::talv::fixtures::CovFile file;
  file.quads = {::talv::fixtures::CovRectXY(-5, -5, 5, 5, 0)};
  const std::vector<u8> bytes = ::talv::fixtures::WriteCovFile(file);
  // The file holds one quad, so two loads without reset add up to 2, and the later load with reset
  // brings the count back to 1.
  EXPECT_TRUE(set->Load(bytes.data(), u32(bytes.size()), false));
  EXPECT_TRUE(set->Load(bytes.data(), u32(bytes.size()), false));
  EXPECT_EQ(set->GetOccluder()->GetQuadsInUse(), 2u);
  EXPECT_TRUE(set->Load(bytes.data(), u32(bytes.size()), true));
  EXPECT_EQ(set->GetOccluder()->GetQuadsInUse(), 1u);

  EXPECT_FALSE(set->Load(nullptr, 16, false));
  ::talv::fixtures::CovFile bad = file;
  bad.magic = 0x12345678;
  const std::vector<u8> badBytes = ::talv::fixtures::WriteCovFile(bad);
  EXPECT_FALSE(set->Load(badBytes.data(), u32(badBytes.size()), false));
  EXPECT_FALSE(set->Load(bytes.data(), 8, false));  // cut short
  // The failed loads above ran without reset, so the quad loaded before them must still be there,
  // and none may have been added.
  EXPECT_EQ(set->GetOccluder()->GetQuadsInUse(), 1u);
  CStageOccluderSet::Destroy(set);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

TEST(StageOccluderSetTest, ExtendMovesTheEyeToTheTarget) {
  CTestHeap heap;
  CStageOccluderSet* set = CStageOccluderSet::Create(&heap);
  ASSERT_NE(set, nullptr);
  orgl::CCamera camera = LookAlongZ();
  // With eye and target at one point the step between them is zero, so extending moves nothing: 2
  // x 5 - 5 is 5.
  camera.eye = {3, 4, 5, 1};
  camera.target = {3, 4, 5, 1};
  set->Run(camera, true);
  EXPECT_EQ(set->GetLastView().eye.x, 3.0f);
  EXPECT_EQ(set->GetLastView().target.z, 5.0f);
  EXPECT_EQ(set->GetLastView().eye.z, 5.0f);

  // The step from eye to target is (1, 2, 4), so the eye lands on (2, 4, 7) and the target on (3,
  // 6, 11).
  camera.eye = {1, 2, 3, 1};
  camera.target = {2, 4, 7, 1};
  set->Run(camera, true);
  const StageViewRecord& v = set->GetLastView();
  EXPECT_EQ(v.eye.x, 2.0f);
  EXPECT_EQ(v.eye.y, 4.0f);
  EXPECT_EQ(v.eye.z, 7.0f);
  EXPECT_EQ(v.target.x, 3.0f);
  EXPECT_EQ(v.target.y, 6.0f);
  EXPECT_EQ(v.target.z, 11.0f);

  // The camera still has its own values, since Run shifts only the set's copy; the earlier shift
  // must not carry over into this run.
  set->Run(camera, false);
  EXPECT_EQ(set->GetLastView().eye.z, 3.0f);
  EXPECT_EQ(set->GetLastView().target.z, 7.0f);
  CStageOccluderSet::Destroy(set);
}

TEST(StageOccluderSetTest, FailedOccluderFreesTheSet) {
  CTestHeap heap;
  // The set itself is allocated and its occluder is not, so Create has to free the set before it
  // returns null.
  heap.FailAfter(1);
  EXPECT_EQ(CStageOccluderSet::Create(&heap), nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

// ---- draw parameters ------------------------------------------------------------------

TEST(StageDrawParamsTest, SetSlotWithTheResourceAlreadyThereKeepsItAlive) {
  CTestHeap heap;
  CStageDrawParams* params = CStageDrawParams::Create(&heap);
  ASSERT_NE(params, nullptr);
  CountedResource held;  // the slot's reference is its only one
  CountedResource other;
  // This is the test's own reference: it keeps other alive when the slot lets go, so its count
  // ends at 1.
  orgl::AddResourceRef(&other);
  orgl::S_FLOAT_VECTOR4 block[kStageDrawParamVectors] = {};
  block[5] = {1, 2, 3, 4};
  params->SetSlot(2, &held, block);
  // Here the count goes from 1 to 2 and back to 1. Releasing before referencing would take it to 0
  // and destroy the resource.
  params->SetSlot(2, &held, block);
  EXPECT_EQ(held.destroyed, 0);
  EXPECT_EQ(held.GetRefCount(), 1u);
  EXPECT_EQ(params->block[2][5].w, 4.0f);

  // Replacing held drops its last reference, so it is destroyed once, while other goes from 1
  // reference to 2.
  params->SetSlot(2, &other, block);
  EXPECT_EQ(held.destroyed, 1);
  EXPECT_EQ(other.GetRefCount(), 2u);
  params->SetSlot(6, &held, block);  // no such slot
  EXPECT_EQ(held.GetRefCount(), 0u);

  CStageDrawParams::Destroy(params);
  EXPECT_EQ(other.GetRefCount(), 1u);
  EXPECT_EQ(other.destroyed, 0);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

// ---- light-space boxes ----------------------------------------------------------------

struct BoxCase {
  // The light vector and depth go in; farMin and farMax are the corners expected back.
  orgl::S_FLOAT_VECTOR4 v;
  f32 d;
  orgl::S_FLOAT_VECTOR4 farMin, farMax;
};

TEST(StageViewBoundsTest, CascadeBoundsNearAndFarBoxes) {
  CTestHeap heap;
  CStageCullingResult* result = CStageCullingResult::Create(nullptr, 4, &heap);
  ASSERT_NE(result, nullptr);
  StageViewRecord view{};
  // An identity view leaves v unturned, and the scales 2 and 4 make w = d / 2 and h = d / 4.
  view.view = orgl::kIdentityMatrix;
  view.projection.m[0][0] = 2.0f;
  view.projection.m[1][1] = 4.0f;
  view.nearZ = 1.0f;
  view.farZ = 100.0f;
  // q = v x (f x -0.5) = -50 v.
  const BoxCase cases[] = {
      {{0, 0, 0, 0}, 50, {-25, -12.5f, -50, 1}, {25, 12.5f, -1, 1}},
      {{1, 0, 0, 0}, 50, {-125, -12.5f, -50, 1}, {25, 12.5f, -1, 1}},
      {{0, 0, 1, 0}, 20, {-10, -5, -120, 1}, {10, 5, -1, 1}},
  };
  // In the second case q.x is -50, so min.x is -50 - (25 + 50) = -125 and max.x is -50 + 25 + 50 =
  // 25. In the third q.z is -50, so min.z is -50 - 50 - 20 = -120 while max.z stays -1.
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.d);
    // Marker values that must come through unchanged, because the near box's w components are not
    // written.
    result->nearBox.min.w = 7.0f;
    result->nearBox.max.w = 8.0f;
    ComputeCascadeBounds(result, view, c.v, c.d);
    const f32 w = c.d / 2.0f, h = c.d / 4.0f;
    EXPECT_EQ(result->nearBox.min.x, -w);
    EXPECT_EQ(result->nearBox.max.x, w);
    EXPECT_EQ(result->nearBox.min.y, -h);
    EXPECT_EQ(result->nearBox.max.y, h);
    EXPECT_EQ(result->nearBox.min.z, -c.d);
    EXPECT_EQ(result->nearBox.max.z, -1.0f);
    EXPECT_EQ(result->nearBox.min.w, 7.0f);
    EXPECT_EQ(result->nearBox.max.w, 8.0f);
    const orgl::S_FLOAT_VECTOR4& mn = result->farBox.min;
    const orgl::S_FLOAT_VECTOR4& mx = result->farBox.max;
    EXPECT_FLOAT_EQ(mn.x, c.farMin.x);
    EXPECT_FLOAT_EQ(mn.y, c.farMin.y);
    EXPECT_FLOAT_EQ(mn.z, c.farMin.z);
    EXPECT_FLOAT_EQ(mn.w, 1.0f);
    EXPECT_FLOAT_EQ(mx.x, c.farMax.x);
    EXPECT_FLOAT_EQ(mx.y, c.farMax.y);
    EXPECT_FLOAT_EQ(mx.z, c.farMax.z);
    EXPECT_FLOAT_EQ(mx.w, 1.0f);
  }
  result->Destroy();
}

TEST(StageViewBoundsTest, SecondViewFocusBoxIsTheFarBoxInTheWorld) {
  CTestHeap heap;
  CStageCullingResult* result = CStageCullingResult::Create(nullptr, 4, &heap);
  ASSERT_NE(result, nullptr);
  StageViewRecord view{};
  // Camera at (0, 0, 10) looking down -z: its view matrix moves the world by -10 in z.
  view.view = orgl::kIdentityMatrix;
  view.view.m[3][2] = -10.0f;
  view.projection.m[0][0] = 2.0f;
  view.projection.m[1][1] = 4.0f;
  view.nearZ = 1.0f;
  view.farZ = 100.0f;
  // A zero v adds no stretch and d is farZ, so in view space x runs over -50 to 50, y over -25 to
  // 25 and z over -100 to -1.
  SetSecondViewBounds(result, view, {0, 0, 0, 0});
  const StageOrientedBox& box = result->focusBox;
  // Rows 0 to 2 hold the half extents along the box's axes: z from -100 to -1 gives 49.5. Row 3 is
  // the centre, at z -50.5 in view space and -40.5 in the world.
  EXPECT_FLOAT_EQ(box.row[0].x, 50.0f);
  EXPECT_FLOAT_EQ(box.row[1].y, 25.0f);
  EXPECT_FLOAT_EQ(box.row[2].z, 49.5f);
  EXPECT_FLOAT_EQ(box.row[3].x, 0.0f);
  EXPECT_FLOAT_EQ(box.row[3].z, -50.5f + 10.0f);
  EXPECT_FLOAT_EQ(box.row[3].w, 1.0f);
  result->Destroy();
}

// ---- query context --------------------------------------------------------------------

TEST(StageQueryContextTest, FilledFromTheStageOrClearedWithout) {
  EXPECT_FALSE(FillStageQueryContext(nullptr, nullptr));
  // Five separate variables give five different addresses, so two swapped pointers would fail the
  // checks.
  int map = 0, walls = 0, grid = 0, table = 0, objects = 0;
  const StageQuerySources sources{&map, &walls, &grid, &table, &objects};
  StageQueryContext record{};
  // A non-zero start shows that the fill writes this field itself and does not rely on a cleared
  // record.
  record.zero = 9;
  ASSERT_TRUE(FillStageQueryContext(&sources, &record));
  EXPECT_EQ(record.mapData, &map);
  EXPECT_EQ(record.words[0], 0x10001u);
  EXPECT_EQ(record.words[1], 0x10001u);
  EXPECT_EQ(record.wallGrid, &walls);
  EXPECT_EQ(record.objectGrid, &grid);
  EXPECT_EQ(record.infoTable4, &table);
  EXPECT_EQ(record.stageObjects, &objects);
  EXPECT_EQ(record.zero, 0u);
  EXPECT_EQ(record.pairs[0][1], 352u);
  EXPECT_EQ(record.pairs[2][1], 128u);

  // The record still holds the first fill, so the null pointers and zero words below prove that it
  // was cleared before word became 1.
  EXPECT_FALSE(FillStageQueryContext(nullptr, &record));
  EXPECT_EQ(record.word, 1.0f);
  EXPECT_EQ(record.mapData, nullptr);
  EXPECT_EQ(record.stageObjects, nullptr);
  EXPECT_EQ(record.words[0], 0u);
}

}  // namespace
}  // namespace stage_view_parts_test
