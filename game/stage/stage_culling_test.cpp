// Visible cell spans, the player culling result and the masked box test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/test_system.h"
#include "engine/scene/camera.h"
#include "game/stage/stage_culling.h"
#include "tools/testing/failing_allocator.h"

namespace {

StageCullingPlanes CullingPlanes(u32 cascades, u32 secondView) {
  StageCullingPlanes planes{};
  planes.cascadeCount = cascades;
  planes.secondViewPresent = secondView;
  return planes;
}

void AddCullingPlane(StageCullingPlanes* planes, orgl::S_FLOAT_VECTOR4 plane, u32 mask) {
  ASSERT_LT(planes->planeCount, kStageCullingPlaneCapacity);
  planes->plane[planes->planeCount] = plane;
  planes->setMask[planes->planeCount] = mask;
  ++planes->planeCount;
}

// Grid of 8 columns (x 0-4000) and 6 rows, heights 0-100.
std::vector<u32> RunSpans(const StageCullingPlanes& planes, u16 rows = 6, u16 columns = 8) {
  auto input = std::make_unique<StageCellSpanInput>();
  auto work = std::make_unique<StageCellSpanWork>();
  std::vector<u32> out(rows + 1, 0xFFFFFFFFu);
  input->planes = planes;
  input->columnCount = columns;
  input->rowCount = rows;
  input->cellSize = kStageCellSize;
  input->lowerHeight = 0.0f;
  input->upperHeight = 100.0f;
  input->output = out.data();
  RunCellSpanJob(input.get(), work.get());
  EXPECT_EQ(out[rows], 0xFFFFFFFFu) << "wrote past the last row";
  out.pop_back();
  return out;
}

constexpr u32 Span(u32 first, u32 count) { return (first << 16) | count; }

TEST(StageCellSpansTest, PlanesCutRows) {
  struct Case {
    const char* name;
    orgl::S_FLOAT_VECTOR4 plane;
    u32 mask;
    std::vector<u32> expected;
  };
  const u32 full = Span(0, 8);
  const Case cases[] = {
      {"no plane", {0, 0, 0, 0}, 0, {full, full, full, full, full, full}},
      {"x >= 1200", {1, 0, 0, -1200}, kCullSetMain, std::vector<u32>(6, Span(2, 6))},
      {"x <= 1200", {-1, 0, 0, 1200}, kCullSetMain, std::vector<u32>(6, Span(0, 3))},
      // Parallel to x: rows wholly behind z = 1600 are empty, the rest whole.
      {"z >= 1600 (behind the camera)", {0, 0, 1, -1600}, kCullSetMain, {0, 0, 0, full, full, full}},
      {"z <= 1400", {0, 0, -1, 1400}, kCullSetMain, {full, full, full, 0, 0, 0}},
      // x + z >= 2000: row r needs x >= 2000 - (500 r + 500).
      {"x + z >= 2000", {1, 0, 1, -2000}, kCullSetMain,
       {Span(3, 5), Span(2, 6), Span(1, 7), full, full, full}},
      // A plane above the stage's upper height excludes everything.
      {"y >= 150", {0, 1, 0, -150}, kCullSetMain, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageCullingPlanes planes = CullingPlanes(0, 0);
    if (c.mask) AddCullingPlane(&planes, c.plane, c.mask);
    EXPECT_EQ(RunSpans(planes), c.expected);
  }
}

// Cascade sets take part only for the cascades there are; set 5 only with a
// second view.
TEST(StageCellSpansTest, SetsInUseFollowCascadesAndSecondView) {
  struct Case {
    u32 cascades;
    u32 secondView;
    u32 emptySetMask;  // a set with no plane: visible everywhere when in use
    u32 expected;
  };
  const Case cases[] = {
      {0, 0, 0x02, Span(4, 4)}, {1, 0, 0x02, Span(0, 8)}, {1, 0, 0x04, Span(4, 4)},
      {4, 0, 0x10, Span(0, 8)}, {0, 0, 0x20, Span(4, 4)}, {0, 1, 0x20, Span(0, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cascades " << c.cascades << " second " << c.secondView << " set "
                                    << c.emptySetMask);
    StageCullingPlanes planes = CullingPlanes(c.cascades, c.secondView);
    // Every set but the empty one is cut to x >= 2000.
    AddCullingPlane(&planes, {1, 0, 0, -2000}, 0x3F & ~c.emptySetMask);
    EXPECT_EQ(RunSpans(planes), std::vector<u32>(6, c.expected));
  }
}

TEST(StageCellSpansTest, ParallelPlaneEmptiesOnlyItsSets) {
  StageCullingPlanes planes = CullingPlanes(1, 0);
  AddCullingPlane(&planes, {0, 0, 1, -100000}, kCullSetMain);  // excludes every row
  AddCullingPlane(&planes, {-1, 0, 0, 1000}, 0x02);             // cascade 0: x <= 1000
  EXPECT_EQ(RunSpans(planes), std::vector<u32>(6, Span(0, 2)));
  AddCullingPlane(&planes, {0, 0, 1, 100000}, 0x02);  // includes every row: no change
  EXPECT_EQ(RunSpans(planes), std::vector<u32>(6, Span(0, 2)));
}

TEST(StageCellSpansTest, ZeroRowsLeaveTheOutputAlone) {
  StageCullingPlanes planes = CullingPlanes(0, 0);
  EXPECT_TRUE(RunSpans(planes, 0).empty());  // RunSpans checks the guard word
}

TEST(StageCellSpansTest, EventSceneKeepsOneVisibleCell) {
  u32 empty[4] = {0, 0, 0, 0xDEADBEEFu};
  KeepOneVisibleCell(empty, 3);
  EXPECT_EQ(empty[0], 1u);  // one cell at column 0
  EXPECT_EQ(RowSpanFirst(empty[0]), 0u);
  EXPECT_EQ(empty[1], 0u);
  EXPECT_EQ(empty[3], 0xDEADBEEFu);
  u32 seen[3] = {0, (5u << 16) | 2u, 0};
  KeepOneVisibleCell(seen, 3);
  EXPECT_EQ(seen[0], 0u);
  u32 none = 0xDEADBEEFu;
  KeepOneVisibleCell(&none, 0);
  EXPECT_EQ(none, 0xDEADBEEFu);
}

// Every point of the stage volume that lies in a set in use (inside all of
// that set's planes) lies in a cell of its row's span; an empty span is 0.
TEST(StageCellSpansTest, SpansCoverEveryPointOfTheSetsInUse) {
  std::mt19937 rng(89);
  std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
  constexpr u16 kRows = 24;
  constexpr u16 kColumns = 20;
  u32 pointsInside = 0;
  for (u32 round = 0; round < 200; ++round) {
    const u32 cascades = round % 5;
    StageCullingPlanes planes = CullingPlanes(cascades, round & 1);
    const u32 count = 1 + round % 12;
    for (u32 i = 0; i < count; ++i) {
      const f32 a = unit(rng);
      const f32 b = unit(rng);
      const f32 c = unit(rng);
      const f32 d = unit(rng) * 8000.0f;
      const u32 mask = 1u + static_cast<u32>(rng() % 63u);
      AddCullingPlane(&planes, {a, b, c, d}, mask);
    }
    const u32 used = 0x01u | (((1u << cascades) - 1u) << 1) | ((round & 1) ? 0x20u : 0u);
    const std::vector<u32> spans = RunSpans(planes, kRows, kColumns);
    for (u32 r = 0; r < kRows; ++r) {
      const u32 first = RowSpanFirst(spans[r]);
      const u32 n = RowSpanCount(spans[r]);
      ASSERT_LE(first + n, kColumns);
      if (n == 0) {
        ASSERT_EQ(spans[r], 0u);
      }
      for (u32 k = 0; k < kColumns; ++k) {
        for (u32 sample = 0; sample < 27; ++sample) {
          const f32 x = 500.0f * static_cast<f32>(k) + 50.0f + 200.0f * static_cast<f32>(sample % 3);
          const f32 y = 50.0f * static_cast<f32>(sample / 3 % 3);
          const f32 z = 500.0f * static_cast<f32>(r) + 50.0f + 200.0f * static_cast<f32>(sample / 9);
          u32 inside = 0x3F;
          for (u32 i = 0; i < planes.planeCount; ++i) {
            const orgl::S_FLOAT_VECTOR4& p = planes.plane[i];
            if (p.x * x + p.y * y + p.z * z + p.w < 0.0f) inside &= ~planes.setMask[i];
          }
          if ((inside & used) == 0) continue;
          ++pointsInside;
          ASSERT_TRUE(k >= first && k < first + n) << "round " << round << " row " << r << " column " << k;
        }
      }
    }
  }
  EXPECT_GT(pointsInside, 1000u);
}

// ---- culling planes ----------------------------------------------------------------------

// Perspective along +z: x_c = x, y_c = y, w = z, depth 0 at z = 1 and w at
// z = 100.
orgl::S_FLOAT_MATRIX44 LookAlongZ() {
  orgl::S_FLOAT_MATRIX44 m{};
  m.m[0][0] = 1.0f;
  m.m[1][1] = 1.0f;
  m.m[2][2] = 100.0f / 99.0f;
  m.m[3][2] = -100.0f / 99.0f;
  m.m[2][3] = 1.0f;
  return m;
}

StageLightRequest Light(f32 x, f32 y, f32 z, u32 cascades) {
  return StageLightRequest{{x, y, z, 0.0f}, {10.0f, 20.0f, 40.0f, 80.0f}, cascades, 1.0f};
}

u32 CountMask(const StageCullingPlanes& planes, u32 mask) {
  u32 n = 0;
  for (u32 i = 0; i < planes.planeCount; ++i) n += planes.setMask[i] == mask ? 1u : 0u;
  return n;
}

TEST(StageCullingPlanesTest, NoCascadesGiveTheSixViewPlanes) {
  StageCullingPlanes planes;
  BuildCullingPlanes(LookAlongZ(), Light(0.3f, -1.0f, 0.2f, 0), nullptr, &planes);
  ASSERT_EQ(planes.planeCount, 6u);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(planes.setMask[i], kCullSetMain) << i;
  EXPECT_EQ(planes.plane[4].z, 100.0f / 99.0f);  // near: depth >= 0
  // With a second view its planes carry bit 5 only.
  const orgl::S_FLOAT_MATRIX44 second = LookAlongZ();
  BuildCullingPlanes(LookAlongZ(), Light(0.3f, -1.0f, 0.2f, 0), &second, &planes);
  EXPECT_GT(planes.planeCount, 6u);
  EXPECT_EQ(planes.secondViewPresent, 1u);
  for (u32 i = 0; i < planes.planeCount; ++i) {
    EXPECT_EQ(planes.setMask[i] & ~(kCullSetMain | kCullSetSecondView), 0u) << i;
    EXPECT_NE(planes.setMask[i], kCullSetMain | kCullSetSecondView) << i;
  }
}

// Light straight down: the bottom plane faces the light (cascades dropped),
// the rest keep their cascade bits; the far plane only bounds the view.
TEST(StageCullingPlanesTest, MasksFollowTheFacing) {
  StageCullingPlanes planes;
  BuildCullingPlanes(LookAlongZ(), Light(0.0f, 1.0f, 0.0f, 4), nullptr, &planes);
  const u32 expected[7] = {0x1F, 0x1F, 0x01, 0x1F, 0x1F, 0x01, 0x1E};
  ASSERT_GE(planes.planeCount, 7u);
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(planes.setMask[i], expected[i]) << i;
  EXPECT_EQ(planes.plane[6].w, 80.0f);  // shadow distance: w <= last split
  // Per cascade: the kept planes 0, 1, 4 and 5 each with the dropped bottom.
  for (u32 c = 0; c < 4; ++c) EXPECT_EQ(CountMask(planes, 1u << (c + 1)), 4u) << c;
  EXPECT_EQ(planes.planeCount, 7u + 16u);
}

// A light that runs (almost) along both planes of each kept/dropped pair
// adds no silhouette plane.
TEST(StageCullingPlanesTest, LightAlongAPairAddsNoSilhouette) {
  StageCullingPlanes planes;
  BuildCullingPlanes(LookAlongZ(), Light(0.0f, 1e-3f, 0.0f, 4), nullptr, &planes);
  EXPECT_EQ(planes.planeCount, 7u);
}

// Silhouette planes contain the light direction, each cascade adds at most
// six, and the set never holds more than its 44 places.
TEST(StageCullingPlanesTest, SilhouettesRunAlongTheLight) {
  std::mt19937 rng(8911);
  std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
  for (u32 round = 0; round < 100; ++round) {
    orgl::S_FLOAT_MATRIX44 view = LookAlongZ();
    for (auto& row : view.m)
      for (f32& v : row) v += 0.3f * unit(rng);
    orgl::S_FLOAT_MATRIX44 second = LookAlongZ();
    second.m[3][0] = unit(rng);
    const f32 lx = unit(rng);
    const f32 ly = unit(rng);
    const f32 lz = unit(rng);
    const orgl::S_FLOAT_VECTOR4 l{lx, ly, lz, 0.0f};
    StageCullingPlanes planes;
    BuildCullingPlanes(view, StageLightRequest{l, {10, 20, 40, 80}, 4, 1.0f}, &second, &planes);
    ASSERT_LE(planes.planeCount, kStageCullingPlaneCapacity);
    for (u32 c = 0; c < 4; ++c) EXPECT_LE(CountMask(planes, 1u << (c + 1)), 6u);
    for (u32 i = 6; i < planes.planeCount; ++i) {
      const orgl::S_FLOAT_VECTOR4& p = planes.plane[i];
      if (planes.setMask[i] == 0x1E || planes.setMask[i] == kCullSetSecondView) continue;
      EXPECT_NEAR(p.x * l.x + p.y * l.y + p.z * l.z, 0.0f, 1e-4f) << round << " plane " << i;
      EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-4f);
    }
  }
}

// ---- masked box test ------------------------------------------------------------------

orgl::S_FLOAT_MATRIX44 BoxAt(f32 x, f32 y, f32 z) {
  orgl::S_FLOAT_MATRIX44 box = orgl::kIdentityMatrix;
  box.m[3][0] = x;
  box.m[3][1] = y;
  box.m[3][2] = z;
  return box;
}

TEST(StageBoxMaskTest, DropsSetsWithoutCascadesOrSecondView) {
  StageCullingPlanes planes = CullingPlanes(0, 0);
  StageGroupedPlanes grouped;
  GroupPlanes(planes, &grouped);
  // No planes: the mask as the set rules leave it.
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, BoxAt(0, 0, 0), {1, 1, 1, 0}), 0x01u);
  planes.cascadeCount = 2;
  planes.secondViewPresent = 1;
  GroupPlanes(planes, &grouped);
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, BoxAt(0, 0, 0), {1, 1, 1, 0}), 0x3Fu);
}

TEST(StageBoxMaskTest, PlanesTakeAwayTheirSets) {
  StageCullingPlanes planes = CullingPlanes(4, 1);
  // Five dummy planes everything passes, so the cutting ones sit in the
  // second group.
  for (u32 i = 0; i < 5; ++i) AddCullingPlane(&planes, {0, 1, 0, 1000}, 0x3F);
  AddCullingPlane(&planes, {1, 0, 0, -100}, 0x1E);  // x >= 100 for the cascades
  AddCullingPlane(&planes, {0, 0, 1, 0}, 0x20);     // z >= 0 for the second view
  StageGroupedPlanes grouped;
  GroupPlanes(planes, &grouped);
  const orgl::S_FLOAT_VECTOR4 half{10, 10, 10, 0};
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, BoxAt(0, 0, 50), half), 0x21u);
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, BoxAt(95, 0, 50), half), 0x3Fu);  // straddles
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, BoxAt(200, 0, -50), half), 0x1Fu);
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, BoxAt(0, 0, -50), half), 0x01u);
  // A rotated box: its half axes, not the world axes, set its reach.
  orgl::S_FLOAT_MATRIX44 turned = BoxAt(90, 0, 50);
  turned.m[0][0] = 0;
  turned.m[0][1] = 1;
  turned.m[1][0] = -1;
  turned.m[1][1] = 0;
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, turned, {100, 5, 5, 0}), 0x21u);
  EXPECT_EQ(TestBoxAgainstPlanesMasked(grouped, 0x3F, turned, {5, 100, 5, 0}), 0x3Fu);
}

// ---- culling result ----------------------------------------------------------------------

TEST(StageCullingResultTest, RowSpanBufferIsWholeSixteenByteBlocks) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = system.Get()->GetAllocator();
  const u64 before = heap->GetUsedSize();
  const std::pair<u32, u64> cases[] = {{6, 32}, {4, 16}, {8, 32}, {1, 16}, {256, 1024}};
  for (const auto& [rows, bytes] : cases) {
    SCOPED_TRACE(rows);
    EXPECT_EQ(CStageCullingResult::RowSpanBytes(rows), bytes);
    CStageCullingResult* result = CStageCullingResult::Create(nullptr, rows, heap);
    ASSERT_NE(result, nullptr);
    EXPECT_GE(heap->GetBlockSize(result->GetRowSpans()), bytes);
    EXPECT_EQ(result->nearBox.matrix, &result->camera);
    EXPECT_EQ(result->farBox.matrix, &result->camera);
    EXPECT_EQ(result->nearBox.min.w, 1.0f);
    result->Destroy();
  }
  EXPECT_EQ(heap->GetUsedSize(), before);
}

TEST(StageCullingResultTest, FailuresYieldNullAndFreeEverything) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = system.Get()->GetAllocator();
  const u64 before = heap->GetUsedSize();
  for (i64 budget = 0; budget < 2; ++budget) {
    talv::testing::CFailingAllocator failing(heap, budget);
    EXPECT_EQ(CStageCullingResult::Create(nullptr, 6, &failing), nullptr);
  }
  // More rows than the cell-span job holds.
  EXPECT_EQ(CStageCullingResult::Create(nullptr, kStageGridMaxRows + 1, heap), nullptr);
  EXPECT_EQ(heap->GetUsedSize(), before);
}

TEST(StageCullingResultTest, VisitFocusBoxPassesTheBoxAndWord) {
  orgl::test::CTestSystem system;
  CStageCullingResult* result = CStageCullingResult::Create(nullptr, 4, system.Get()->GetAllocator());
  ASSERT_NE(result, nullptr);
  result->focusBox.row[3] = {1, 2, 3, 1};
  struct Visitor : StageBoxVisitor {
    const StageOrientedBox* seen = nullptr;
    u32 word = 0;
  } visitor;
  visitor.visitBox = [](StageBoxVisitor* self, const StageOrientedBox* box, u32 word) -> u32 {
    auto* v = static_cast<Visitor*>(self);
    v->seen = box;
    v->word = word;
    return word + 1;
  };
  EXPECT_EQ(result->VisitFocusBox(&visitor, 41), 42u);
  EXPECT_EQ(visitor.seen, &result->focusBox);
  EXPECT_EQ(visitor.word, 41u);
  result->Destroy();
}

TEST(StageCullingResultTest, OrientedBoxRecordOfALocalBox) {
  // Rows: x to y, y to -x, z kept; origin at (10, 20, 30).
  orgl::S_FLOAT_MATRIX44 m{};
  m.m[0][1] = 1.0f;
  m.m[1][0] = -1.0f;
  m.m[2][2] = 1.0f;
  m.m[3][0] = 10.0f, m.m[3][1] = 20.0f, m.m[3][2] = 30.0f, m.m[3][3] = 1.0f;
  StageOrientedBox out;
  MakeOrientedBoxRecord(&out, StageLocalBox{{-2, 0, 4, 1}, {6, 2, 10, 1}, &m});
  // h = (4, 1, 3), local centre (2, 1, 7).
  const f32 expected[4][4] = {{0, 4, 0, 0}, {-1, 0, 0, 0}, {0, 0, 3, 0}, {9, 22, 37, 1}};
  for (u32 r = 0; r < 4; ++r) {
    EXPECT_FLOAT_EQ(out.row[r].x, expected[r][0]) << r;
    EXPECT_FLOAT_EQ(out.row[r].y, expected[r][1]) << r;
    EXPECT_FLOAT_EQ(out.row[r].z, expected[r][2]) << r;
    EXPECT_FLOAT_EQ(out.row[r].w, expected[r][3]) << r;
  }
  MakeOrientedBoxRecord(&out, StageLocalBox{{-2, 0, 4, 1}, {6, 2, 10, 1}, nullptr});
  EXPECT_EQ(out.row[0].x, 4.0f);
  EXPECT_EQ(out.row[1].y, 1.0f);
  EXPECT_EQ(out.row[2].z, 3.0f);
  EXPECT_EQ(out.row[0].y, 0.0f);
  EXPECT_EQ(out.row[3].x, 2.0f);
  EXPECT_EQ(out.row[3].z, 7.0f);
  EXPECT_EQ(out.row[3].w, 1.0f);
}

TEST(StageCullingResultTest, TakeViewKeepsViewProjectionAndCameraToWorld) {
  orgl::test::CTestSystem system;
  CStageCullingResult* result = CStageCullingResult::Create(nullptr, 4, system.Get()->GetAllocator());
  ASSERT_NE(result, nullptr);
  orgl::CCamera camera;
  camera.SetupAndUpdate({100, 50, 200, 1}, {130, 40, 260, 1}, {0, 1, 0, 0}, 0.2f, 0.8f, 10, 5000, 1.5f, 0);
  result->TakeView(camera);
  EXPECT_EQ(std::memcmp(&result->viewProjection, &camera.viewProjection, sizeof camera.viewProjection), 0);
  EXPECT_NEAR(result->camera.m[3][0], 100.0f, 1e-3f);
  EXPECT_NEAR(result->camera.m[3][1], 50.0f, 1e-3f);
  EXPECT_NEAR(result->camera.m[3][2], 200.0f, 1e-3f);
  // Camera to world and world to camera undo each other.
  orgl::S_FLOAT_MATRIX44 product;
  Mat44Multiply(&product, &result->camera, &camera.view);
  for (u32 r = 0; r < 4; ++r)
    for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(product.m[r][k], r == k ? 1.0f : 0.0f, 1e-4f) << r << k;
  result->Destroy();
}

}  // namespace
