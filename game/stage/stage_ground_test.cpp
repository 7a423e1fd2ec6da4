// The stage's ground and segment queries: terrain against object and box
// tops, the 0.1 tolerance of part boxes and their slopes, ground kinds,
// refused points, line segmentation and attack-shape sweeps.
#include "game/stage/stage_ground.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/scene/terrain.h"
#include "game/stage/stage_box_collision.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stage_test_support.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace stage_ground_test {
namespace {

namespace fx = ::talv::fixtures;
using V4 = orgl::S_FLOAT_VECTOR4;
// NaN compares false with everything, so a range check written as "below 0" lets it through; the
// refusal tests pass it for that reason.
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();

// One object at (1000, 0, 1000) of one part whose collision is one box of
// the given shape code from -50 to 50 on every axis, with part flag 0x40.
struct GroundObjectWorld {
  ::test::StageObjectWorld world;
  // An aligned copy of the section bytes the map is loaded from, owned here and released after the
  // map.
  u8* shapes = nullptr;
  CStageCollisionMap* map = nullptr;
  // Borrowed from world.set. It stays null when any step of the constructor gives up, so a test
  // must check it before use.
  CStageObject* object = nullptr;

  // A constructor cannot use the ASSERT macros, so each failed step returns early and leaves
  // `object` null. `partOr` becomes the second byte of the mask record, which is how a test gives
  // or withholds part flag 0x40.
  explicit GroundObjectWorld(u8 code, u8 partOr = 0x40) {
    fx::ObjectSectionFixture f;
    f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1000.0f, 0.0f, 1000.0f)});
    f.types = {::test::StageType(0, 1)};
    const f32 zero[3] = {0, 0, 0};
    f.models = {::test::StageModel(0, 1, zero, zero)};
    fx::PartDefFixture part;
    part.resource = 0;
    part.maskIndex = 1;
    f.parts = {part};
    f.intact = {{::test::StageBoxShape(-50.0f, 50.0f)}};
    f.attached = {{}};
    world.masks.push_back({255, partOr, 255, 0});
    if (!world.Load(fx::WriteObjectSection(f))) return;
    fx::CollisionBoxFixture box;
    for (u32 k = 0; k < 3; ++k) box.min[k] = -50.0f, box.max[k] = 50.0f;
    box.min[3] = box.max[3] = 1.0f;
    const fx::CollisionResourceFixture resource{{code}, {box}, false};
    const std::vector<u8> section = fx::WriteCollisionShapeSection({resource}, {resource});
    // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded up
    // to 16: 100 bytes become 115 & ~15 = 112.
    shapes = static_cast<u8*>(std::aligned_alloc(16, (section.size() + 15) & ~size_t{15}));
    std::memcpy(shapes, section.data(), section.size());
    map = CStageCollisionMap::Create(&world.heap);
    if (!map || !map->LoadShapeTables(shapes, section.size(), &world.heap)) return;
    StageObjectSetSource s = world.Source(40, 40);
    // The set is built from this source, so the map has to be loaded and handed over before Build;
    // the object is fetched after ResetPlacements.
    s.collision = map;
    if (!world.Build(s)) return;
    world.set->ResetPlacements();
    object = world.set->GetObject(0);
  }
  // Teardown runs against the order of construction: the set built with the map, then the map,
  // then the bytes it was loaded from. world.set is cleared because `world` itself is destroyed
  // after this body and must not find the old pointer.
  ~GroundObjectWorld() {
    CStageObjectSet::Destroy(world.set);
    world.set = nullptr;
    CStageCollisionMap::Destroy(map);
    std::free(shapes);
  }
  // A copy would release the same set, map and bytes a second time.
  GroundObjectWorld(const GroundObjectWorld&) = delete;
  GroundObjectWorld& operator=(const GroundObjectWorld&) = delete;
};

// The top and edge are read back from the placed box, so the test does not depend on how placing
// computes them. The two probes lie 0.05 to either side of the 0.1 widening: edge + 0.05 still
// stands on the top, edge + 0.15 finds nothing.
TEST(StageGroundObjects, AFlatTopHoldsAPointJustBesideItsEdge) {
  GroundObjectWorld w(4);
  ASSERT_NE(w.object, nullptr);
  u32 n = 0;
  const StageCollisionBox* box = w.object->GetPartBoxes(0, &n);
  ASSERT_EQ(n, 1u);
  const f32 top = box->max[1], edge = box->max[0];
  EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, 1000.0f, 1000.0f), top);
  EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, edge + 0.05f, 1000.0f), top);
  EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, edge + 0.15f, 1000.0f), kStageNoObjectHeight);
  // Outside the grid, and for a point no cell holds.
  EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, -900.0f, 1000.0f), kStageNoObjectHeight);
  // Neither value can become a cell index: NaN has no integer value, and 1e30 / 500 is far beyond
  // any 32-bit index. Both must be turned away before the conversion, which C++ leaves undefined
  // for them.
  EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, kNaN, 1000.0f), kStageNoObjectHeight);
  EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, 1e30f, 1000.0f), kStageNoObjectHeight);
}

// The same flat box and the same point as a hit in the test above; the part flag 0x01 in place of
// 0x40 is the one difference, so the missing height comes from the flag alone.
TEST(StageGroundObjects, OnlyPartsAndKindsWithFlag40Offer) {
  GroundObjectWorld w(4, 0x01);
  ASSERT_NE(w.object, nullptr);
  EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, 1000.0f, 1000.0f), kStageNoObjectHeight);
}

// The four cases fit direction = (code + rotation / 2) mod 4 with code 1: rotations 0 and 1 give
// direction 1, rotation 2 gives 2, and rotation 6 gives (1 + 3) mod 4 = 0.
TEST(StageGroundObjects, SlopesTurnWithTheObjectsQuarterTurns) {
  GroundObjectWorld w(1);
  ASSERT_NE(w.object, nullptr);
  u32 n = 0;
  const StageCollisionBox& b = *w.object->GetPartBoxes(0, &n);
  // The point is off centre by different amounts in x and z so that each direction gives its own
  // height. For a box from 950 to 1050 the fractions are 0.6 along z, 0.9 along x and 0.1 against
  // x.
  const f32 x = 1040.0f, z = 1010.0f;
  // A slope climbs 15 past the box's top at its high edge. For a box from -50 to 50 the rise is
  // 115, so a fraction of 0.6 gives 0.6 x 115 - 50 = 19.
  const f32 rise = b.max[1] + 15.0f - b.min[1];
  const f32 alongZ = (z - b.min[2]) / (b.max[2] - b.min[2]) * rise + b.min[1];  // direction 1
  const f32 alongX = (x - b.min[0]) / (b.max[0] - b.min[0]) * rise + b.min[1];  // direction 2
  const f32 againstX = (b.max[0] - x) / (b.max[0] - b.min[0]) * rise + b.min[1];  // direction 0
  struct Case {
    u8 rotation;
    f32 expected;
  };
  for (const Case& c : {Case{0, alongZ}, Case{1, alongZ}, Case{2, alongX}, Case{6, againstX}}) {
    // The rotation is changed after the set was built, and the next query must follow it: the
    // slope's direction is worked out at query time, while the box `b` refers to stays as it is.
    w.object->m_direction[1] = c.rotation;
    EXPECT_FLOAT_EQ(GetStageObjectTopHeight(w.world.set, x, z), c.expected) << int(c.rotation);
  }
}

// ---- kinds -------------------------------------------------------------------------------------------

// A 2 x 2 cell map whose cells all carry ground word `word`.
struct KindMap {
  // The ground word sits at byte 8 of each cell record. The default initialisers of `heap` and
  // `cells` have already run when this body starts, so the cells are zeroed and the heap is ready.
  explicit KindMap(u16 word) {
    for (u32 c = 0; c < 4; ++c) std::memcpy(cells.data() + c * kStageCellBytes + 8, &word, 2);
    map = CreateGroundAttributeGrid(&heap, cells.data(), cells.size(), 2, 2);
  }
  ~KindMap() { DestroyGroundAttributeGrid(map); }
  KindMap(const KindMap&) = delete;
  KindMap& operator=(const KindMap&) = delete;
  // The map is allocated from this heap, so it is destroyed in the destructor's body, while the
  // heap member still exists.
  CTestHeap heap;
  std::vector<u8> cells = std::vector<u8>(4 * kStageCellBytes, 0);
  StageCellMap* map = nullptr;
};

TEST(StageGroundKinds, StageFifteenReadsZeroAndFourAsTen) {
  struct Case {
    u32 stage;
    u16 word;
    u32 kind;
  };
  // Each word repeats one hex digit, so the expected kind is the same whichever digit the point
  // selects. Stage 14 keeps its 4, and stage 15 keeps a 3: the change to 10 needs both the stage
  // and one of the two kinds.
  for (const Case& c : {Case{15, 0x4444, 10}, Case{15, 0x0000, 10}, Case{15, 0x3333, 3}, Case{14, 0x4444, 4}}) {
    KindMap m(c.word);
    CStage stage;
    stage.m_stageNumber = c.stage;
    stage.m_grid = m.map;
    EXPECT_EQ(GetStageGroundKind(&stage, 250.0f, 250.0f, 0.0f), c.kind) << c.stage << " " << c.word;
    // The map belongs to `m`; the stage gives up the pointer before it goes out of scope.
    stage.m_grid = nullptr;
  }
}

TEST(StageGroundKinds, AnEnabledVolumeOfPositiveLevelGivesFifteen) {
  CTestHeap heap;
  fx::StageVolumeFixture on;
  on.centre[0] = 750, on.centre[2] = 250;
  on.halfExtents[0] = 200, on.halfExtents[1] = 100, on.halfExtents[2] = 200;
  fx::StageVolumeFixture off = on, flat = on;
  off.enable = 0;
  flat.level = 0;
  // All three volumes share one box. The second is disabled and the third has level 0, so each of
  // them fails a single condition and the cell map's 2 must show through.
  for (const auto& [volume, inside] : {std::pair{on, true}, std::pair{off, false}, std::pair{flat, false}}) {
    stage_test::CVectorSTBSource source(fx::BuildStageVolumeSection({volume}));
    CSTBSectionTable table(&source);
    table.ReadInline(CSTBSectionTable::kNestedRoom);
    CStageVolumeGrid* grid = CStageVolumeGrid::Load(table, 4, 4, &heap, &heap, nullptr);
    ASSERT_NE(grid, nullptr);
    KindMap m(0x2222);
    CStage stage;
    stage.m_grid = m.map;
    stage.m_stageNumber = 15;
    stage.m_volumeGrids[0] = grid;
    // The box is 0.7 as wide: 140 from the centre in x.
    EXPECT_EQ(GetStageGroundKind(&stage, 880.0f, 250.0f, 50.0f), inside ? 15u : 2u);
    // 900 is 150 from the centre: inside the stored half extent of 200, but outside 0.7 x 200 =
    // 140. The 880 above is 130 away and still inside.
    EXPECT_EQ(GetStageGroundKind(&stage, 900.0f, 250.0f, 50.0f), 2u);
    EXPECT_EQ(GetStageGroundKind(&stage, 750.0f, 250.0f, 150.0f), 2u) << "above the box";
    // Both pointers are borrowed, so the stage lets go of them before the grid is destroyed.
    stage.m_grid = nullptr;
    stage.m_volumeGrids[0] = nullptr;
    CStageVolumeGrid::Destroy(grid);
  }
  // KindMap brings its own heap, so this count covers just what loading the volume grids took.
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

// ---- refused points and segments ----------------------------------------------------------------------

TEST(StageGroundQueries, OutsideAndNonFinitePointsAreRefused) {
  CStage stage;
  V4 hit{}, normal{};
  const V4 good{500, 10, 500, 1};
  // The bad values are spread over x, y and z, so a check that looked at the horizontal
  // coordinates alone would not do. Each bad point is tried as the start and as the end.
  for (const V4& bad : {V4{-1, 10, 500, 1}, V4{kNaN, 10, 500, 1}, V4{500, kInf, 500, 1}, V4{500, 10, -kInf, 1}}) {
    EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, bad, good, 5.0f), 0);
    EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, good, bad, 5.0f), 0);
    EXPECT_EQ(CheckStageLine(&stage, bad, good, 5.0f), 0u);
    EXPECT_EQ(CheckStageLine(&stage, good, bad, 5.0f), 0u);
  }
  // A horizontal step below 0.1 is always walkable.
  EXPECT_EQ(CheckStageLine(&stage, good, {500.05f, 900, 500, 1}, 5.0f), 1u);
  // Far beyond any stage.
  EXPECT_EQ(CheckStageLine(&stage, good, {3.0e7f, 10, 500, 1}, 5.0f), 0u);
}

TEST(StageGroundQueries, GroundWithoutATerrainIsFlatZero) {
  CStage stage;
  // The outputs start at 9 so that the zeros expected below prove they were written, not left
  // alone.
  u32 kind = 9, onTerrain = 9;
  V4 normal{};
  EXPECT_FLOAT_EQ(GetGroundHeightImpl(&stage, {100, 5, 100, 1}, &kind, &onTerrain, 0.0f, &normal, 1), 0.0f);
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(onTerrain, 0u);
  EXPECT_FLOAT_EQ(normal.y, 1.0f);
  EXPECT_FLOAT_EQ(GetGroundHeight(&stage, {100, 5, 100, 1}), 0.0f);
  // A null stage and a null normal are both accepted.
  EXPECT_FLOAT_EQ(GetGroundHeight(nullptr, {100, 5, 100, 1}, 0.0f, nullptr, 1), 0.0f);
}

// The count is 1 + trunc(length x 0.0008): 2500 gives 1 + 2 = 3, 1249 gives 1 + trunc(0.9992) = 1,
// and exactly 1250 already starts a second segment. NaN and infinity give 0 instead of reaching
// the conversion to an integer.
TEST(StageGroundQueries, LinesAreCheckedInSegmentsOf1250) {
  EXPECT_EQ(CountStageLineSegments(2500.0f), 3u);
  EXPECT_EQ(CountStageLineSegments(1249.0f), 1u);
  EXPECT_EQ(CountStageLineSegments(1250.0f), 2u);
  EXPECT_EQ(CountStageLineSegments(0.05f), 0u);
  EXPECT_EQ(CountStageLineSegments(kNaN), 0u);
  EXPECT_EQ(CountStageLineSegments(kInf), 0u);
}

TEST(StageGroundQueries, TheBoxCollisionBlocksSegments) {
  CTestHeap heap;
  CFakeFileSource files(&heap);
  // Files are looked up by a base number plus the stage number, here 71. The placement file is
  // empty, so the wall in the box file is all there is to hit.
  files.Set(CStageBoxCollision::kPlacementFileBase + 71, fx::BuildStageBoxPlacementFile({}, {}));
  fx::StageBoxFixture wall;
  wall.position[0] = 2000, wall.position[2] = 2000;
  files.Set(CStageBoxCollision::kBoxFileBase + 71, fx::BuildStageBoxFile({wall}));
  CStage stage;
  stage.m_boxCollision = CStageBoxCollision::Create(&heap);
  ASSERT_NE(stage.m_boxCollision, nullptr);
  ASSERT_TRUE(stage.m_boxCollision->Load(71, 0, &files));
  V4 hit{}, normal{};
  // The first point is the end and the second the start, so the sweep runs from x = 1000 to 3000.
  // The contact is at 1898.9 - 1.0 = 1897.9, on the side it came from, and the normal points back
  // along -x.
  EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, {3000, 0, 2000, 1}, {1000, 0, 2000, 1}, 0.0f), 1);
  EXPECT_NEAR(hit.x, 1898.9f - 1.0f, 1e-2f);
  EXPECT_FLOAT_EQ(normal.x, -1.0f);
  // The same sweep moved 1000 along z passes beside the wall.
  EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, {3000, 0, 3000, 1}, {1000, 0, 3000, 1}, 0.0f), 0);
  stage.DropBoxCollision();
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

TEST(StageGroundQueries, OnlyStagesSeventyToSeventyThreeMakeABoxCollision) {
  CTestHeap heap;
  CStage stage;
  stage.m_allocator = &heap;
  stage.m_stageNumber = 69;
  // A stage outside the range has nothing to load, and that counts as success; false is kept for a
  // real failure, such as the refused allocation at the end of this test.
  EXPECT_TRUE(stage.LoadBoxCollision());
  EXPECT_EQ(stage.m_boxCollision, nullptr);
  stage.m_stageNumber = 73;
  // No game data source: the object stays, with empty lists.
  EXPECT_TRUE(stage.LoadBoxCollision());
  ASSERT_NE(stage.m_boxCollision, nullptr);
  EXPECT_EQ(stage.m_boxCollision->GetCount(eSTAGE_BOX_WALLS), 0u);
  stage.DropBoxCollision();
  EXPECT_EQ(stage.m_boxCollision, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  heap.SetFailAllocations(true);
  EXPECT_FALSE(stage.LoadBoxCollision());
}

// ---- attack shapes ------------------------------------------------------------------------------------

S_ATTACK_SHAPE Shape(u32 kind) {
  S_ATTACK_SHAPE s{};
  s.kind = kind;
  s.enable = 1;
  s.axes[0] = {1, 0, 0, 0};
  s.axes[1] = {0, 1, 0, 0};
  s.axes[2] = {0, 0, 1, 0};
  s.centre = {1000, 100, 1000, 1};
  return s;
}

TEST(StageAttackShapes, EachKindMakesItsSweep) {
  S_ATTACK_SHAPE sphere = Shape(eATTACK_SHAPE_SPHERE);
  sphere.radius = 5000.0f;
  sphere.sizes[0] = 30.0f;
  SAttackShapeSweep s = MakeAttackShapeSweep(sphere);
  // A sphere's radius is capped at 1200, and its start and end coincide because it does not move.
  EXPECT_FLOAT_EQ(s.radius, 1200.0f);
  EXPECT_FLOAT_EQ(s.heightBand, 30.0f);
  EXPECT_FLOAT_EQ(s.end.x, s.start.x);

  S_ATTACK_SHAPE segment = Shape(eATTACK_SHAPE_SEGMENT);
  segment.previous = {900, 100, 1000, 1};
  segment.radius = 40.0f;
  s = MakeAttackShapeSweep(segment);
  EXPECT_FLOAT_EQ(s.start.x, 900.0f);
  EXPECT_FLOAT_EQ(s.end.x, 1000.0f);
  EXPECT_FLOAT_EQ(s.radius, 40.0f);
  // A segment has no height band of its own, so its radius serves for both.
  EXPECT_FLOAT_EQ(s.heightBand, 40.0f);
  segment.kind = 7;  // past 3: a segment
  EXPECT_FLOAT_EQ(MakeAttackShapeSweep(segment).start.x, 900.0f);

  S_ATTACK_SHAPE box = Shape(eATTACK_SHAPE_BOX);
  // The longest half size becomes the sweep along its axis, the larger of the other two the
  // radius, and the smaller the height band: y ends at 100 + 80 = 180, with radius 50 and band 20.
  box.previous = {20, 80, 50, 0};  // longest along y
  s = MakeAttackShapeSweep(box);
  EXPECT_FLOAT_EQ(s.end.y, 180.0f);
  EXPECT_FLOAT_EQ(s.radius, 50.0f);
  EXPECT_FLOAT_EQ(s.heightBand, 20.0f);

  S_ATTACK_SHAPE sized = Shape(eATTACK_SHAPE_BOX_SIZES);
  sized.sizes[0] = 60, sized.sizes[1] = 30, sized.sizes[2] = 10;  // half sizes 60, 60, 20: x wins the tie
  s = MakeAttackShapeSweep(sized);
  EXPECT_FLOAT_EQ(s.end.x, 1060.0f);
  // An unchanged y shows that the tie went to x: the sweep moved to 1000 + 60 and left the height
  // alone.
  EXPECT_FLOAT_EQ(s.end.y, 100.0f);
  EXPECT_FLOAT_EQ(s.radius, 60.0f);
  EXPECT_FLOAT_EQ(s.heightBand, 20.0f);
}

TEST(StageAttackShapes, TheQueryTakesTheEnableAndTheOwnersBitTwo) {
  S_ATTACK_SHAPE source = Shape(eATTACK_SHAPE_SPHERE);
  source.enable = 7;
  source.ownerFlags = 0x4;
  SAttackShapeQuery q;
  // The query is filled with junk first, so each field the test reads, the five zero words
  // included, must have been written by InitAttackShapeQuery. An enable of 7 is reduced to 1, and
  // owner flag 0x4 is bit 2, which becomes `second`.
  std::memset(&q, 0xAB, sizeof q);
  InitAttackShapeQuery(&q, &source);
  EXPECT_EQ(q.enable, 1u);
  EXPECT_EQ(q.second, 1u);
  EXPECT_EQ(q.result.owner, &source);
  for (u32 w : q.result.words) EXPECT_EQ(w, 0u);
}

TEST(StageAttackShapes, AnOwnedShapeNearTheGroundTouchesIt) {
  CStage stage;  // flat ground at 0 without a terrain
  SAttackShapeQuery q{1, 0, {}};
  // The cases need an owner only as a non-null pointer; its flags are taken from the shape's
  // ownerFlags, so no CCharacter has to be built.
  alignas(16) u8 ownerBytes[16] = {};
  struct Case {
    f32 y;
    u32 ownerFlags;
    bool owned;
    bool touched;
  };
  // With the ground at 0, a centre 5 above it still touches and one 6 above does not, although the
  // radius of 10 would reach the ground from both. The last two cases are low enough at 2 but fail
  // on the no-ground flag and on the missing owner.
  for (const Case& c : {Case{4.0f, 0, true, true}, Case{5.0f, 0, true, true}, Case{6.0f, 0, true, false},
                        Case{2.0f, kAttackOwnerNoGround, true, false}, Case{2.0f, 0, false, false}}) {
    S_ATTACK_SHAPE s = Shape(eATTACK_SHAPE_SPHERE);
    s.centre.y = c.y;
    s.radius = 10.0f;
    s.ownerFlags = c.ownerFlags;
    s.owner = c.owned ? reinterpret_cast<CCharacter*>(ownerBytes) : nullptr;
    CollideAttackShape(&stage, &q, &s);
    EXPECT_EQ((s.resultFlags & kAttackShapeTouched) != 0, c.touched) << c.y;
    if (c.touched) {
      EXPECT_FLOAT_EQ(s.contact.y, 0.0f);
      EXPECT_FLOAT_EQ(s.contactNormal.y, 1.0f);
    }
  }
  // A disabled query or shape does nothing.
  S_ATTACK_SHAPE s = Shape(eATTACK_SHAPE_SPHERE);
  s.owner = reinterpret_cast<CCharacter*>(ownerBytes);
  s.enable = 0;
  CollideAttackShape(&stage, &q, &s);
  EXPECT_EQ(s.resultFlags, 0u);
}

// ---- with a terrain -----------------------------------------------------------------------------------

// A stage whose terrain's height map rises 0.1 a unit along x over 4 x 4
// cells of 1000.
class StageGroundTerrainTest : public ::talv::testing::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    fx::VfrvFile file = fx::VfrvQuadtree(2, 32.0f);
    fx::MhvGrid grid;
    grid.width = grid.height = 4;
    grid.cellSize = 1000.0f;
    grid.minHeight = 0.0f;
    grid.maxHeight = 1000.0f;
    // Four cells need five samples a side, so 25 heights are stored. Each column adds 100 over
    // 1000 units, which makes the height x / 10 at any z: 150 at x = 1500.
    for (u32 r = 0; r <= 4; ++r)
      for (u32 c = 0; c <= 4; ++c) grid.heights.push_back(100.0f * static_cast<f32>(c));
    file.blocks[3] = fx::WriteMhvFile(grid);
    m_source = std::make_unique<stage_test::CVectorSTBSource>(fx::BuildSectionTable({fx::WriteVfrvFile(file), {}, {}, {}}));
    m_terrain = CStageTerrain::Create(nullptr, nullptr);
    ASSERT_NE(m_terrain, nullptr);
    (void)m_terrain->LoadStageTerrainFile(device, m_source.get());  // the shader sections are missing
    // The load's result is ignored above, so this is the check that the terrain itself was made.
    ASSERT_NE(m_terrain->GetTerrain(), nullptr);
    m_stage.m_terrain = m_terrain;
    // Without this flag the ground queries treat the stage as not loaded and answer 0.
    m_stage.m_loaded = 1;
  }
  // The stage drops its borrowed pointers before the terrain is destroyed, also when a test
  // stopped early and left them set. The hook is a global that would otherwise outlive this
  // fixture and reach the next test.
  void ReleaseObjects() override {
    m_stage.m_terrain = nullptr;
    m_stage.m_objectSets[0] = nullptr;
    m_stage.DropBoxCollision();
    CStageTerrain::Destroy(m_terrain);
    m_terrain = nullptr;
    orgl::g_CreateTerrainCollisionHook = nullptr;
  }

  stage_test::CTerrainCollisionReader m_collisionReader;
  std::unique_ptr<stage_test::CVectorSTBSource> m_source;
  CStageTerrain* m_terrain = nullptr;
  CStage m_stage;
};

TEST_F(StageGroundTerrainTest, TheTerrainAnswersUnlessATopIsHigher) {
  ASSERT_NE(GetStageGroundHeightMap(&m_stage), nullptr);
  u32 kind = 0, onTerrain = 0;
  V4 normal{};
  const f32 h = GetGroundHeightImpl(&m_stage, {1500, 0, 1500, 1}, &kind, &onTerrain, 0.0f, &normal, 1);
  EXPECT_NEAR(h, 150.0f, 0.01f);
  EXPECT_EQ(onTerrain, 1u);
  EXPECT_LT(normal.x, 0.0f);  // the ground falls toward -x

  // A flat top of the box collision above the terrain.
  CFakeFileSource files(Heap());
  fx::StageBoxShapeFixture top;
  top.kind = 2;
  top.min[1] = 0, top.max[1] = 350;
  fx::StageBoxPlacementFixture p;
  p.position[0] = 1500, p.position[2] = 1500;
  files.Set(CStageBoxCollision::kPlacementFileBase + 72, fx::BuildStageBoxPlacementFile({top}, {p}));
  m_stage.m_boxCollision = CStageBoxCollision::Create(Heap());
  ASSERT_NE(m_stage.m_boxCollision, nullptr);
  ASSERT_TRUE(m_stage.m_boxCollision->Load(72, 0, &files));
  // useObjects is 0 here and the box top still counts: the switch governs the placed objects, not
  // the stage's box collision. 350 beats the terrain's 150, so the terrain flag clears and the
  // normal turns straight up.
  EXPECT_FLOAT_EQ(GetGroundHeightImpl(&m_stage, {1500, 0, 1500, 1}, &kind, &onTerrain, 0.0f, &normal, 0), 350.0f);
  EXPECT_EQ(onTerrain, 0u);
  EXPECT_FLOAT_EQ(normal.y, 1.0f);
  // Beside the box the terrain answers again.
  EXPECT_NEAR(GetGroundHeight(&m_stage, {3000, 0, 1500, 1}, 0.0f, nullptr, 1), 300.0f, 0.01f);
  // The stage's own answer goes the same way.
  EXPECT_FLOAT_EQ(m_stage.GroundHeightAt({1500, 0, 1500, 1}), 350.0f);
  // A point no cell holds answers as an outside one.
  EXPECT_FLOAT_EQ(GetGroundHeightImpl(&m_stage, {kNaN, 0, 1500, 1}, &kind, &onTerrain, 0.0f, &normal, 1), 0.0f);
  EXPECT_EQ(onTerrain, 0u);
}

TEST_F(StageGroundTerrainTest, ObjectsCountOnlyWhenAsked) {
  GroundObjectWorld w(4);
  ASSERT_NE(w.object, nullptr);
  // Raise the placed box's top above the terrain (101 there).
  u32 n = 0;
  // The box is edited in place inside the set, so the height query sees the new top without a
  // rebuild.
  StageCollisionBox* box = const_cast<StageCollisionBox*>(w.object->GetPartBoxes(0, &n));
  ASSERT_EQ(n, 1u);
  box->max[1] = 400.0f;
  m_stage.m_objectSets[0] = w.world.set;
  u32 kind = 0, onTerrain = 0;
  V4 normal{};
  EXPECT_FLOAT_EQ(GetGroundHeightImpl(&m_stage, {1010, 0, 1010, 1}, &kind, &onTerrain, 0.0f, &normal, 1), 400.0f);
  EXPECT_EQ(onTerrain, 0u);
  // The same point with useObjects 0 passes over the top at 400 and gets the terrain's 1010 / 10 =
  // 101.
  EXPECT_NEAR(GetGroundHeightImpl(&m_stage, {1010, 0, 1010, 1}, &kind, &onTerrain, 0.0f, &normal, 0), 101.0f, 0.01f);
  EXPECT_EQ(onTerrain, 1u);
  // A top below the terrain leaves the terrain.
  box->max[1] = 50.0f;
  EXPECT_NEAR(GetGroundHeightImpl(&m_stage, {1010, 0, 1010, 1}, &kind, &onTerrain, 0.0f, &normal, 1), 101.0f, 0.01f);
  // The set belongs to `w`, which is destroyed when this test's body ends, before the fixture's
  // own cleanup.
  m_stage.m_objectSets[0] = nullptr;
}

}  // namespace
}  // namespace stage_ground_test
