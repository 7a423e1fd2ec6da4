// The box collision of stages 70-73: what the two files build, stage 70's
// excluded walls, the standing heights, the circle sweep and the segment
// query, and the refusal of malformed files.
#include "game/stage/stage_box_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/data/fake_file_source.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/stage_file.h"

namespace stage_box_collision_test {
namespace {

namespace fx = ::talv::fixtures;
using V4 = orgl::S_FLOAT_VECTOR4;

// Not stage 70, so no walls are excluded unless a test asks for that stage.
constexpr u32 kStage = 72;

// Each test gets its own heap, file source and at most one live collision object. Load replaces
// that object, so one test can try many files in turn.
class StageBoxCollisionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Destroy accepts null, so tests that made no object pass through here too. The heap checks
    // must come after it, or the live object would count as a leak.
    CStageBoxCollision::Destroy(m_collision);
    m_collision = nullptr;
    EXPECT_EQ(m_heap.CountUsedBlocks(), 0u);
    EXPECT_EQ(m_heap.GetForeignFrees(), 0u);
  }

  // Loads the files as given (an empty vector: no such file).
  bool Load(const std::vector<u8>& placements, const std::vector<u8>& boxes, u32 stage = kStage, u8 progress = 0) {
    CStageBoxCollision::Destroy(m_collision);
    m_collision = CStageBoxCollision::Create(&m_heap);
    if (!m_collision) return false;
    // Files from an earlier Load in the same test would otherwise still be found when this call
    // passes an empty vector to mean "no file".
    m_files.Remove(CStageBoxCollision::kPlacementFileBase + stage);
    m_files.Remove(CStageBoxCollision::kBoxFileBase + stage);
    if (!placements.empty()) m_files.Set(CStageBoxCollision::kPlacementFileBase + stage, placements);
    if (!boxes.empty()) m_files.Set(CStageBoxCollision::kBoxFileBase + stage, boxes);
    return m_collision->Load(stage, progress, &m_files);
  }
  // No boxes here means no box file at all, not a file with an empty run; both leave the list
  // empty.
  bool LoadShapes(const std::vector<fx::StageBoxShapeFixture>& shapes,
                  const std::vector<fx::StageBoxPlacementFixture>& placements,
                  const std::vector<fx::StageBoxFixture>& boxes = {}) {
    return Load(fx::BuildStageBoxPlacementFile(shapes, placements),
                boxes.empty() ? std::vector<u8>{} : fx::BuildStageBoxFile(boxes));
  }
  // Needs an earlier Load, as m_collision is null until then.
  u32 Count(EStageBoxList list) const { return m_collision->GetCount(list); }

  // Declared before m_files, which holds its address: members are built in this order and
  // destroyed in reverse.
  CTestHeap m_heap;
  CFakeFileSource m_files{&m_heap};
  CStageBoxCollision* m_collision = nullptr;
};

// The fixture's default corners run from -100 to 100 in x and z and from 0 to 100 in y; the
// numbers expected below rest on them.
fx::StageBoxShapeFixture Shape(i16 kind) {
  fx::StageBoxShapeFixture s;
  s.kind = kind;
  return s;
}

fx::StageBoxPlacementFixture At(f32 x, f32 y, f32 z, i16 shape = 0) {
  fx::StageBoxPlacementFixture p;
  p.position[0] = x, p.position[1] = y, p.position[2] = z;
  p.shape = shape;
  return p;
}

// The half height of 200 about y 0 keeps sweeps at y 0 well inside the wall's height range.
fx::StageBoxFixture Wall(f32 x, f32 z, f32 hx = 100.0f, f32 hz = 100.0f) {
  fx::StageBoxFixture b;
  b.position[0] = x, b.position[2] = z;
  b.halfExtents[0] = hx, b.halfExtents[1] = 200.0f, b.halfExtents[2] = hz;
  return b;
}

// A quarter turn about y (x axis maps to -z).
constexpr f32 kQuarterTurn[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};

// ---- building ---------------------------------------------------------------------------------------

TEST_F(StageBoxCollisionTest, EachKindFillsItsListsAndKindsSixAndUpAddNothing) {
  std::vector<fx::StageBoxShapeFixture> shapes;
  // Kinds 6, 7 and -1 have valid shape records but match no case in Build, so they must add
  // nothing and must not fail the load.
  for (i16 k : {0, 1, 2, 3, 4, 5, 6, 7, -1}) shapes.push_back(Shape(k));
  std::vector<fx::StageBoxPlacementFixture> placements;
  // Placement i stands at z 1000 * i and uses shape i, so a box's z tells which kind it came from.
  for (i16 i = 0; i < 9; ++i) placements.push_back(At(0, 0, 1000.0f * i, i));
  ASSERT_TRUE(LoadShapes(shapes, placements, {Wall(0, 0)}));
  EXPECT_EQ(Count(eSTAGE_BOX_ARCHES), 1u);
  EXPECT_EQ(Count(eSTAGE_BOX_FLAT_TOPS), 1u);
  EXPECT_EQ(Count(eSTAGE_BOX_RAMPS), 1u);
  // 1 from the box file, kinds 0 and 3 one each, kinds 1 and 4 two each.
  EXPECT_EQ(Count(eSTAGE_BOX_WALLS), 7u);
  // The box file's wall leads; then placement order (kind 0 at z 0 first).
  EXPECT_FLOAT_EQ(m_collision->GetBox(eSTAGE_BOX_WALLS, 0)->max.x, 100.0f);
  // Expected wall order: index 0 from the box file, 1 from kind 0, 2 and 3 from kind 1, 4 from
  // kind 3, 5 and 6 from kind 4.
  EXPECT_FLOAT_EQ(m_collision->GetBox(eSTAGE_BOX_WALLS, 1)->world.m[3][2], 0.0f);
  EXPECT_FLOAT_EQ(m_collision->GetBox(eSTAGE_BOX_WALLS, 2)->world.m[3][2], 1000.0f);
  EXPECT_FLOAT_EQ(m_collision->GetBox(eSTAGE_BOX_WALLS, 4)->world.m[3][2], 3000.0f);
  EXPECT_EQ(m_collision->GetExcludedWallCount(), 0u);
}

TEST_F(StageBoxCollisionTest, CornersAddTheOffsetsAndTheScale) {
  fx::StageBoxShapeFixture arch = Shape(1);
  arch.offsetA[0] = 10, arch.offsetA[1] = 20, arch.offsetA[2] = 30;
  arch.offsetB[0] = 1, arch.offsetB[1] = 2, arch.offsetB[2] = 3;
  fx::StageBoxShapeFixture plain = arch;
  plain.kind = 3;
  fx::StageBoxPlacementFixture p = At(0, 0, 0);
  // A different scale on each axis, and different offsets, so that a mixed-up axis or offset shows
  // in the numbers.
  p.scale[0] = 2, p.scale[1] = 3, p.scale[2] = 4;
  fx::StageBoxPlacementFixture q = p;
  // The second placement has the same scale but names the kind 3 shape, which carries the same
  // offsets.
  q.shape = 1;
  ASSERT_TRUE(LoadShapes({arch, plain}, {p, q}));
  const StageBoxCollisionBox* a = m_collision->GetBox(eSTAGE_BOX_ARCHES, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->min.x, (-100 + 10) * 2.0f);
  EXPECT_FLOAT_EQ(a->min.y, (0 + 20) * 3.0f);
  EXPECT_FLOAT_EQ(a->max.z, (100 + 3) * 4.0f);
  EXPECT_FLOAT_EQ(a->min.w, 1.0f);
  const StageBoxCollisionBox* first = m_collision->GetBox(eSTAGE_BOX_WALLS, 0);
  const StageBoxCollisionBox* second = m_collision->GetBox(eSTAGE_BOX_WALLS, 1);
  // The outer thickness is scaled with the rest: (10 - 100 - 250) * 2 = -680, up to (10 + 100) * 2
  // = 220.
  EXPECT_FLOAT_EQ(first->min.x, (10 - 100 - 250) * 2.0f);
  EXPECT_FLOAT_EQ(first->max.x, (10 + 100) * 2.0f);
  // The top comes from offset B plus the extra 50: (2 + 100 + 50) * 3 = 456.
  EXPECT_FLOAT_EQ(first->max.y, (2 + 100 + 50) * 3.0f);
  EXPECT_FLOAT_EQ(second->min.x, (1 - 100) * 2.0f);
  EXPECT_FLOAT_EQ(second->max.x, (1 + 100 + 250) * 2.0f);
  // Even the second wall, placed by offset B in x, takes its low z from offset A: (30 - 100) * 4 =
  // -280.
  EXPECT_FLOAT_EQ(second->min.z, (30 - 100) * 4.0f);
  // Kind 3 ignores the offsets.
  const StageBoxCollisionBox* wall = m_collision->GetBox(eSTAGE_BOX_WALLS, 2);
  EXPECT_FLOAT_EQ(wall->min.x, -200.0f);
  EXPECT_FLOAT_EQ(wall->max.y, 300.0f);
}

TEST_F(StageBoxCollisionTest, StageSeventyExcludesItsTrailingGateWalls) {
  struct Case {
    u32 stage;
    u8 progress;
    u32 walls;
    u32 excluded;
  };
  // Bit 0x20 opens all the gates with or without 0x40; 0x40 alone leaves two closed. The one-wall
  // cases show the clamp to the wall count, and stage 71 shows that other stages exclude nothing.
  const Case cases[] = {
      {70, 0x00, 5, 3}, {70, 0x40, 5, 2}, {70, 0x20, 5, 0}, {70, 0x60, 5, 0},
      {70, 0x00, 1, 1}, {70, 0x40, 1, 1}, {71, 0x00, 5, 0},
  };
  for (const Case& c : cases) {
    std::vector<fx::StageBoxFixture> walls;
    for (u32 i = 0; i < c.walls; ++i) walls.push_back(Wall(1000.0f * i, 0));
    // The placement file has no shapes and no placements, yet must exist, as a load without it
    // fails.
    ASSERT_TRUE(Load(fx::BuildStageBoxPlacementFile({}, {}), fx::BuildStageBoxFile(walls), c.stage, c.progress));
    EXPECT_EQ(m_collision->GetExcludedWallCount(), c.excluded) << c.stage << " " << int(c.progress) << " " << c.walls;
  }
}

TEST_F(StageBoxCollisionTest, ExcludedWallsTakeNoPartInSweeps) {
  // Two walls on the path; stage 70 without progress excludes both.
  ASSERT_TRUE(Load(fx::BuildStageBoxPlacementFile({}, {}), fx::BuildStageBoxFile({Wall(0, 0), Wall(0, 400)}), 70,
                   0x00));
  V4 contact, normal;
  f32 fraction = 1.0f;
  // The exclusion of 3 is clamped to the 2 walls present, so the sweep has nothing to test.
  EXPECT_EQ(m_collision->SweepCircle({0, 0, 1000, 1}, {0, 0, -1000, 1}, 10.0f, 100.0f, &contact, &normal, &fraction), 0);
  ASSERT_TRUE(Load(fx::BuildStageBoxPlacementFile({}, {}), fx::BuildStageBoxFile({Wall(0, 0), Wall(0, 400)}), 70,
                   0x20));
  // fraction is still 1 here, because the sweep before it found no crossing.
  EXPECT_GT(m_collision->SweepCircle({0, 0, 1000, 1}, {0, 0, -1000, 1}, 10.0f, 100.0f, &contact, &normal, &fraction),
            0);
}

// Every case spoils one thing and expects the load to succeed: the damaged run comes out empty, or
// the one bad placement is skipped, while the other file's boxes stay.
TEST_F(StageBoxCollisionTest, MalformedFilesAreRefusedPieceByPiece) {
  const std::vector<u8> good = fx::BuildStageBoxPlacementFile({Shape(2)}, {At(0, 0, 0), At(500, 0, 0)});
  const std::vector<u8> boxes = fx::BuildStageBoxFile({Wall(0, 0), Wall(500, 0)});
  // Takes the bytes by value, so each case patches its own copy of the intact file.
  auto with = [](std::vector<u8> bytes, size_t at, u32 value) {
    fx::PutAt<u32>(&bytes, at, value);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<u8> placements, boxes;
    u32 flatTops, walls;
  };
  // The shape table past the end is one byte beyond this. It empties the flat tops although the
  // placements are readable, because no placement can then find its shape.
  const u32 end = static_cast<u32>(good.size());
  std::vector<u8> badShape = good;
  fx::PutAt<i16>(&badShape, 16 + 48 + 44, 1);  // the second placement names shape 1 of 1
  std::vector<u8> negativeShape = good;
  // Field 44 of the first placement, behind the 16-byte header, is its shape index.
  fx::PutAt<i16>(&negativeShape, 16 + 44, -1);
  const Case cases[] = {
      {"intact", good, boxes, 2, 2},
      {"placement end past the file", with(good, 12, end + 48), boxes, 0, 2},
      {"placement end before start", with(good, 12, 15), boxes, 0, 2},
      {"shape table past the file", with(good, 4, end + 1), boxes, 0, 2},
      {"shape index past the table", badShape, boxes, 1, 2},
      {"negative shape index", negativeShape, boxes, 1, 2},
      {"box start past the file", good, with(boxes, 4, 0xFFFFFFF0u), 2, 0},
      {"box end before start", good, with(boxes, 8, 4), 2, 0},
      {"box file too short", good, std::vector<u8>(8, 0xFF), 2, 0},
      {"placement file too short", std::vector<u8>(12, 0xFF), boxes, 0, 2},
      {"no box file", good, {}, 2, 0},
  };
  for (const Case& c : cases) {
    // The files filled with 0xFF are shorter than their headers, so the size test must turn them
    // away before any offset is read.
    ASSERT_TRUE(Load(c.placements, c.boxes)) << c.what;
    EXPECT_EQ(Count(eSTAGE_BOX_FLAT_TOPS), c.flatTops) << c.what;
    EXPECT_EQ(Count(eSTAGE_BOX_WALLS), c.walls) << c.what;
  }
}

TEST_F(StageBoxCollisionTest, AMissingPlacementFileOrAFailedListFailsTheLoad) {
  // The box file alone is not enough: Load returns before it asks for it.
  EXPECT_FALSE(Load({}, fx::BuildStageBoxFile({Wall(0, 0)})));
  EXPECT_EQ(Count(eSTAGE_BOX_WALLS), 0u);
  CStageBoxCollision::Destroy(m_collision);
  // Built by hand instead of through Load, so that the failure countdown starts after the object's
  // own allocation.
  m_collision = CStageBoxCollision::Create(&m_heap);
  ASSERT_NE(m_collision, nullptr);
  m_files.Set(CStageBoxCollision::kPlacementFileBase + kStage, fx::BuildStageBoxPlacementFile({Shape(2)}, {At(0, 0, 0)}));
  m_files.Set(CStageBoxCollision::kBoxFileBase + kStage, fx::BuildStageBoxFile({Wall(0, 0)}));
  // The arch list has no boxes and makes no allocation, which is why the flat tops are the third
  // and the walls the fourth.
  m_heap.FailAfter(3);  // both files and the flat tops, then no wall list
  EXPECT_FALSE(m_collision->Load(kStage, 0, &m_files));
  // No list is left half made: nothing stands anywhere.
  EXPECT_EQ(Count(eSTAGE_BOX_FLAT_TOPS), 0u);
  // With no lists the height passed in comes straight back.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({0, 0, 0, 1}, -9.0f), -9.0f);
  m_heap.SetFailAllocations(true);
  EXPECT_EQ(CStageBoxCollision::Create(&m_heap), nullptr);
  // Create failed without touching m_collision, so TearDown still destroys the earlier object.
  m_heap.SetFailAllocations(false);
}

// ---- standing heights -------------------------------------------------------------------------------

TEST_F(StageBoxCollisionTest, FlatTopEdgesHoldAndRampEdgesDoNot) {
  fx::StageBoxShapeFixture ramp = Shape(5);
  ramp.min[1] = 0, ramp.max[1] = 200;
  ASSERT_TRUE(LoadShapes({Shape(2), ramp}, {At(0, 50, 0, 0), At(1000, 10, 0, 1)}));
  // Flat top: max.y 100 + translation 50, bounds inclusive.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({100, 0, -100, 1}, -5.0f), 150.0f);
  // Just past the edge the box is ignored, and the height passed in is returned.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({100.01f, 0, 0, 1}, -5.0f), -5.0f);
  // A higher height passed in stays.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({0, 0, 0, 1}, 400.0f), 400.0f);
  // Ramp: t = (z + 100) / 200, height 200 t + 0 + 10; edges t 0 and 1 excluded.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({1000, 0, 0, 1}, -5.0f), 110.0f);
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({1000, 0, -100, 1}, -5.0f), -5.0f);
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({1000, 0, 100, 1}, -5.0f), -5.0f);
}

TEST_F(StageBoxCollisionTest, AnArchIsAParabolaAcrossZ) {
  fx::StageBoxShapeFixture arch = Shape(1);
  arch.min[1] = 20, arch.max[1] = 120;
  arch.min[2] = -200, arch.max[2] = 200;
  ASSERT_TRUE(LoadShapes({arch}, {At(0, 30, 0)}));
  // Expected heights: 150 at the middle, 143.75 at z 50, 125 at z -100 and 93.75 at z 150. The
  // signs differ to show that both sides fall alike.
  for (f32 z : {0.0f, 50.0f, -100.0f, 150.0f}) {
    const f32 u = z / 200.0f;
    EXPECT_FLOAT_EQ(m_collision->GetTopHeight({0, 0, z, 1}, -1e20f), 120.0f + 30.0f - 100.0f * u * u) << z;
  }
  // u squared 1 at the ends: no height.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({0, 0, 200, 1}, -7.0f), -7.0f);
}

TEST_F(StageBoxCollisionTest, TurnedBoxesAreReadInTheirOwnFrame) {
  fx::StageBoxShapeFixture longTop = Shape(2);
  // Long in x and still 100 to each side in z, so a point 400 out is inside along one axis only.
  longTop.min[0] = -500, longTop.max[0] = 500;  // long along local x
  fx::StageBoxPlacementFixture p = At(0, 0, 0);
  for (u32 k = 0; k < 4; ++k) p.rotation[k] = kQuarterTurn[k];
  ASSERT_TRUE(LoadShapes({longTop}, {p}));
  // Local x now runs along world z.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({0, 0, 400, 1}, 0.0f), 100.0f);
  // Would be on the box if it were not turned; across the turn it reaches just 100.
  EXPECT_FLOAT_EQ(m_collision->GetTopHeight({400, 0, 0, 1}, 0.0f), 0.0f);
}

// ---- sweeps -----------------------------------------------------------------------------------------

TEST_F(StageBoxCollisionTest, AStartInsideTheFootprintEndsTheSweepAndLeavesTheSegmentFree) {
  ASSERT_TRUE(LoadShapes({}, {}, {Wall(0, 0)}));
  V4 contact, normal;
  f32 fraction = 1.0f;
  // x 105 is outside the wall, which ends at 100, but inside its footprint widened by the radius,
  // which ends at 110.
  const V4 start{105, 0, 20, 1}, end{500, 0, 20, 1};
  EXPECT_EQ(m_collision->SweepCircle(end, start, 10.0f, 50.0f, &contact, &normal, &fraction), -1);
  EXPECT_FLOAT_EQ(contact.x, 105.0f);
  EXPECT_FLOAT_EQ(fraction, 0.0f);
  EXPECT_NEAR(normal.x, 105.0f / std::hypot(105.0f, 20.0f), 1e-5f);
  EXPECT_FLOAT_EQ(normal.y, 0.0f);
  // Inside the footprint widened by 1, up to x 101, so the sweep answers -1, which the query
  // reports as free. The segment also has no length.
  EXPECT_EQ(m_collision->QuerySegment({100.5f, 0, 0, 1}, {100.5f, 0, 0, 1}, &contact, &normal), 0u);
  // Dead centre still gets a unit normal.
  fraction = 1.0f;
  // The centre gives no direction outward, so the normal falls back to the box's x axis; only its
  // length is checked.
  EXPECT_EQ(m_collision->SweepCircle(end, {0, 0, 0, 1}, 10.0f, 50.0f, &contact, &normal, &fraction), -1);
  EXPECT_FLOAT_EQ(std::hypot(normal.x, normal.z), 1.0f);
}

TEST_F(StageBoxCollisionTest, BothFacesCountAndTheNearerGivesTheContact) {
  ASSERT_TRUE(LoadShapes({}, {}, {Wall(0, 0), Wall(1000, 0)}));
  V4 contact, normal;
  f32 fraction = 1.0f;
  const V4 start{-1000, 0, 0, 1}, end{2000, 0, 0, 1};
  // One hit per wall, for the face entered; leaving through the far face does not count.
  EXPECT_EQ(m_collision->SweepCircle(end, start, 10.0f, 50.0f, &contact, &normal, &fraction), 2);
  // The first wall's -x face widened by 10.1.
  EXPECT_NEAR(contact.x, -110.1f, 1e-3f);
  // The path runs 3000 units from x -1000, and the contact comes 889.9 along it.
  EXPECT_NEAR(fraction, (1000.0f - 110.1f) / 3000.0f, 1e-6f);
  EXPECT_FLOAT_EQ(normal.x, -1.0f);
  EXPECT_FLOAT_EQ(normal.w, 0.0f);
  // The same walls from the other side: the second wall is nearer.
  fraction = 1.0f;
  // fraction must be reset to 1 first, or the earlier result would limit this sweep. The contact
  // is 1000 + 110.1, on the second wall's +x face.
  EXPECT_EQ(m_collision->SweepCircle(start, end, 10.0f, 50.0f, &contact, &normal, &fraction), 2);
  EXPECT_NEAR(contact.x, 1110.1f, 1e-3f);
  EXPECT_FLOAT_EQ(normal.x, 1.0f);
}

TEST_F(StageBoxCollisionTest, TheHeightBandAndTheSidesRejectBoxes) {
  ASSERT_TRUE(LoadShapes({}, {}, {Wall(0, 0)}));  // y from -200 to 200
  V4 contact, normal;
  f32 fraction = 1.0f;
  // Above the top plus the band.
  EXPECT_EQ(m_collision->SweepCircle({500, 260.2f, 0, 1}, {-500, 260.2f, 0, 1}, 10, 60, &contact, &normal, &fraction),
            0);
  // The limit is 200 + 60 + 0.1 = 260.1, so both ends at 260.2 are rejected above, while 250 is
  // still within the band.
  EXPECT_EQ(m_collision->SweepCircle({500, 250, 0, 1}, {-500, 250, 0, 1}, 10, 60, &contact, &normal, &fraction), 1);
  // Passing beside in z.
  fraction = 1.0f;
  // Both ends lie at z 200, beyond the widened side at 110.1, so the box is dropped before its
  // faces are looked at.
  EXPECT_EQ(m_collision->SweepCircle({500, 0, 200, 1}, {-500, 0, 200, 1}, 10, 60, &contact, &normal, &fraction), 0);
}

TEST_F(StageBoxCollisionTest, TurnedWallsGiveWorldContactsAndNormals) {
  // Half extents of 300 and 50 differ so that a mix-up of the axes after the turn would show.
  fx::StageBoxFixture wall = Wall(0, 0, 300, 50);
  for (u32 k = 0; k < 4; ++k) wall.rotation[k] = kQuarterTurn[k];
  ASSERT_TRUE(LoadShapes({}, {}, {wall}));
  // Local x (300 long) lies along world z; a mover along x meets local z's face.
  V4 contact, normal;
  f32 fraction = 1.0f;
  EXPECT_EQ(m_collision->SweepCircle({1000, 0, 100, 1}, {-1000, 0, 100, 1}, 10, 50, &contact, &normal, &fraction), 1);
  // The thin side faces the mover: 50 + 10 for the radius + 0.1 = 60.1. Contact and normal must
  // come back in world axes, not the box's.
  EXPECT_NEAR(contact.x, -60.1f, 1e-3f);
  EXPECT_NEAR(contact.z, 100.0f, 1e-3f);
  EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(normal.z, 0.0f, 1e-6f);
}

TEST_F(StageBoxCollisionTest, ACrossingBesideACornerAsksTheCornerTest) {
  ASSERT_TRUE(LoadShapes({}, {}, {Wall(0, 0)}));
  V4 contact, normal;
  f32 fraction = 1.0f;
  // Crosses the widened -x face at z 105: beside the box, within r of the corner (-100, 100).
  EXPECT_EQ(m_collision->SweepCircle({500, 0, 105, 1}, {-500, 0, 105, 1}, 10, 50, &contact, &normal, &fraction), 1);
  // Far beside: the line keeps more than r off the corner.
  fraction = 1.0f;
  // The end at z 109.9 is just within the widened side at 110.1, so the early side test keeps the
  // box. The path crosses that plane near x 498, far outside the widened rectangle, so no face
  // counts.
  EXPECT_EQ(m_collision->SweepCircle({500, 0, 109.9f, 1}, {-500, 0, 200, 1}, 10, 50, &contact, &normal, &fraction), 0);
}

TEST(StageBoxCornerTest, FirstTouchInsideStartAndMiss) {
  V4 contact, normal;
  // An odd start value on purpose: the corner test writes fraction without comparing it to what
  // was there, unlike SweepCircle.
  f32 fraction = 7.0f;
  // From (-100, 0) toward +x, corner at origin, radius 10: touches at x -10.
  EXPECT_EQ(SweepCircleAgainstCorner({-100, 5, 0, 1}, {200, 0, 0, 0}, 0, 0, 10, &contact, &normal, &fraction), 1);
  EXPECT_FLOAT_EQ(contact.x, -10.0f);
  EXPECT_FLOAT_EQ(contact.y, 5.0f);
  // Measured against the direction's full length of 200, not the unit ray: 90 units to the touch
  // give 0.45.
  EXPECT_FLOAT_EQ(fraction, 90.0f / 200.0f);
  EXPECT_FLOAT_EQ(normal.x, -1.0f);
  // Starting inside: the start, fraction 0, away from the corner.
  EXPECT_EQ(SweepCircleAgainstCorner({0, 0, 5, 1}, {200, 0, 0, 0}, 0, 0, 10, &contact, &normal, &fraction), 1);
  // The start lies 5 from the corner, within the radius of 10, so it is itself the contact.
  EXPECT_FLOAT_EQ(contact.z, 5.0f);
  EXPECT_FLOAT_EQ(fraction, 0.0f);
  EXPECT_FLOAT_EQ(normal.z, 1.0f);
  // On the corner itself: back along the ray.
  EXPECT_EQ(SweepCircleAgainstCorner({0, 0, 0, 1}, {200, 0, 0, 0}, 0, 0, 10, &contact, &normal, &fraction), 1);
  // No direction leads from the corner to itself, so the normal is the ray's reversed.
  EXPECT_FLOAT_EQ(normal.x, -1.0f);
  // Passing by, and no horizontal travel at all.
  EXPECT_EQ(SweepCircleAgainstCorner({-100, 0, 20, 1}, {200, 0, 0, 0}, 0, 0, 10, &contact, &normal, &fraction), 0);
  // Straight up has no horizontal length, so the test returns before dividing by it. In the line
  // above, the ray passes 20 from the corner with radius 10, which makes the discriminant
  // negative.
  EXPECT_EQ(SweepCircleAgainstCorner({-100, 0, 0, 1}, {0, 50, 0, 0}, 0, 0, 10, &contact, &normal, &fraction), 0);
}

TEST_F(StageBoxCollisionTest, TheSegmentQueryPullsTheContactBackOneUnit) {
  ASSERT_TRUE(LoadShapes({}, {}, {Wall(0, 0)}));
  V4 contact, normal;
  EXPECT_EQ(m_collision->QuerySegment({1000, 0, 0, 1}, {-1000, 0, 0, 1}, &contact, &normal), 1u);
  // The radius of 1 and the 0.1 margin put the crossing at -101.1; one unit back toward the start
  // makes it -102.1.
  EXPECT_NEAR(contact.x, -101.1f - 1.0f, 1e-3f);
  // At z 500 the segment runs well past the wall, which ends at 100.
  EXPECT_EQ(m_collision->QuerySegment({1000, 0, 500, 1}, {-1000, 0, 500, 1}, &contact, &normal), 0u);
}

TEST_F(StageBoxCollisionTest, NonFinitePointsHitNothing) {
  ASSERT_TRUE(LoadShapes({Shape(2)}, {At(0, 0, 0)}, {Wall(0, 0)}));
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  V4 contact, normal;
  f32 fraction = 1.0f;
  // Covers NaN, infinity and a mix of both, in different axes.
  for (const V4& bad : {V4{nan, 0, 0, 1}, V4{0, 0, inf, 1}, V4{-inf, nan, 0, 1}}) {
    EXPECT_EQ(m_collision->SweepCircle(bad, {-1000, 0, 0, 1}, 10, 50, &contact, &normal, &fraction), 0);
    EXPECT_EQ(m_collision->QuerySegment(bad, bad, &contact, &normal), 0u);
    // Comparisons with NaN are false, so the bounds tests reject the box and the height passed in
    // is returned.
    EXPECT_FLOAT_EQ(m_collision->GetTopHeight(bad, 3.0f), 3.0f);
  }
}

}  // namespace
}  // namespace stage_box_collision_test
