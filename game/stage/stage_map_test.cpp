/*
 * Checks the stage map on small synthetic grids: gates, points, map markers, snapshots, object
 * rectangles and the exploration service. A fixture puts a map in the global slot from route and
 * battle data, and SetUp then builds the gate and point records. Gate state lives in two places,
 * the gate's record and the passages of the two cells it joins, and several tests turn on when the
 * two agree. Distances come from a table that has to be rebuilt after a passage changes. Route
 * cells are 5000 units wide, so cell (1, 0) has its centre at (7500, 2500).
 */
#include "game/stage/stage_map.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/data/campaign_services.h"
#include "game/stage/area_map.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/area_map_file.h"

namespace {

using talv::fixtures::BattleData;
using talv::fixtures::BattleGateRecord;
using talv::fixtures::BattlePointRecord;
using talv::fixtures::RouteData;

// Makes the passage of slot 1 (east) between (x, y) and (x + 1, y) a gate.
void MakeEastGate(RouteData* data, u8 x, u8 y, u8 value) {
  ::test::FixtureCell(data, x, y)->passages[0] = value;
  ::test::FixtureCell(data, static_cast<u8>(x + 1), y)->passages[4] = value;
}

// Kind 0 puts the gate on the cell's east edge. Bit 0 of the flags starts it closed.
BattleGateRecord EastGate(i32 x, i32 y, u32 flags = 0) {
  BattleGateRecord g;
  g.id = 10;
  g.cellX = x;
  g.cellY = y;
  g.kind = 0;
  g.flags = flags;
  return g;
}

}  // namespace


TEST(StageMap, SecondCreateReturnsTheFirstMap) {
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(2, 2));
  CTestHeap other;
  // The slot is already filled by the fixture, so the second heap is not asked for a map.
  EXPECT_EQ(CreateSlotStageMap(&other), f.map);
  EXPECT_EQ(CStageMap::Get(), f.map);
}

TEST(StageMap, GateSetUpByStageNumber) {
  // A gate passage between (0,0) and (1,0) stored closed (0x04 only).
  RouteData route = talv::fixtures::OpenRouteGrid(3, 2);
  MakeEastGate(&route, 0, 0, 0x04);
  MakeEastGate(&route, 1, 1, 0x04);
  BattleData battle;
  // Only the passage at (0, 0) gets a record; the one at (1, 1) shows what each stage number does
  // with a gate passage that has none.
  battle.gates.push_back(EastGate(0, 0, 1));
  struct Case {
    u32 stage;
    u32 gateCount;
    u8 passage11;  // the gate passage without a record
  };
  // Stage 0 leaves the recordless passage closed at 0x04, stage 65 opens it to 0x07, and stage 72
  // sets up no gates at all.
  const Case cases[] = {{0, 1, 0x04}, {72, 0, 0x04}, {65, 1, 0x07}};
  for (const Case& c : cases) {
    ::test::StageMapFixture f(route, battle, c.stage);
    f.SetUp();
    EXPECT_EQ(f->GetGateCount(), c.gateCount) << c.stage;
    std::vector<u8> block(kStageMapSnapshotBytes);
    // Saved and restored with no change in between, so a refusal could only come from the checks
    // themselves.
    f->SaveSnapshot(block.data(), false);
    bool applied = false;
    f->RestoreSnapshot(block.data(), &applied);
    EXPECT_TRUE(applied) << c.stage;  // a map's own snapshot always checks out
    const CRouteGrid* grid = f->GetRouteGrid();
    EXPECT_EQ(grid->GetCell(1, 1)->passages[0], c.passage11) << c.stage;
    EXPECT_EQ(grid->GetCell(2, 1)->passages[4], c.passage11) << c.stage;
    EXPECT_TRUE(f->IsGateClosed(0)) << c.stage;  // closed by its record, or never set up
  }
}

TEST(StageMap, InvalidGateRecordsAreSkipped) {
  RouteData route = talv::fixtures::OpenRouteGrid(2, 1);
  MakeEastGate(&route, 0, 0, 0x07);
  BattleData battle;
  battle.linkLimit = 4;
  // In order: a negative column, a row past the grid, a record whose kind is made unused below,
  // and one valid gate.
  battle.gates = {EastGate(-1, 0), EastGate(0, 40), EastGate(1, 0), EastGate(0, 0, 4)};
  battle.gates[2].kind = 0xFFFFFFFFu;
  battle.gates[3].id = 987;
  battle.gates[3].links[0] = 3;
  battle.gates[3].links[1] = 4;  // not below the limit
  ::test::StageMapFixture f(route, battle);
  f.SetUp();
  // Skipped records keep their places, so the single valid gate is still number 3 and not 0.
  EXPECT_EQ(f->GetGateCount(), 1u);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(f->GetGate(k)->kind, kStageGateUnused) << k;
  const StageGate* g = f->GetGate(3);
  EXPECT_EQ(g->links[0], 3);
  // 255 stands for no link. With a limit of 4, link 3 is kept and link 4 is dropped.
  EXPECT_EQ(g->links[1], 255);
  EXPECT_EQ(g->stateWord, 0u);  // flag bit 2
  EXPECT_EQ(f->GetSpecialGate(), 3);
  // Reads as closed although bit 0 of its flags is clear, because its state word is 0.
  EXPECT_TRUE(f->IsGateClosed(3));
  f->SetGateState(0, false, true);  // an unused record changes nothing
  EXPECT_TRUE(f->IsGateClosed(3));
}

// A gate object standing somewhere of its own.
class CPlacedGate final : public CStageObject {
 public:
  CPlacedGate() : CStageObject(0) {}
  const orgl::S_FLOAT_VECTOR4* GetPosition() const override { return &place; }
  orgl::S_FLOAT_VECTOR4 place{7100.0f, 0.0f, 1900.0f, 1.0f};
};

// The object's own position wins; without one the place is worked out from the cell and the kind.
TEST(StageMap, AGateIsMarkedAtItsObjectElseInTheMiddleOfItsBlocksEdge) {
  RouteData route = talv::fixtures::OpenRouteGrid(4, 4);
  BattleData battle;
  BattleGateRecord south = EastGate(3, 0);
  south.kind = 1;
  battle.gates = {EastGate(1, 2), south, EastGate(0, 0)};
  // Shares cell (0, 0) with gate 2, whose object is in the bucket, so the refusal below comes from
  // the unused kind and not from a missing object.
  battle.gates.push_back(EastGate(0, 0));
  battle.gates.back().kind = 0xFFFFFFFFu;
  ::test::StageMapFixture f(route, battle);
  CPlacedGate object;
  f.services.buckets[{10, 5}] = &object;  // gate 2's first bucket: column 10 (x + 1), row 10 y + 5
  f.SetUp();
  struct Case {
    u32 gate;
    bool found;
    f32 x, z;
  };
  // For gate 0, x = (1 + 1) * 5000 and z = 2.5 * 5000. For gate 1, x = 3.5 * 5000 and z = (0 + 1)
  // * 5000.
  const Case cases[] = {
      {0, true, 10000.0f, 12500.0f},  // east edge of block (1, 2)
      {1, true, 17500.0f, 5000.0f},   // +z edge of block (3, 0)
      {2, true, 7100.0f, 1900.0f},    // its object's place
      {3, false, 0, 0},               // no gate in the record
      {64, false, 0, 0},              // past the records
  };
  for (const Case& c : cases) {
    // Neither value is an expected result, so a place that was not written shows up.
    f32 x = -1.0f, z = -1.0f;
    EXPECT_EQ(f->GetGatePlace(c.gate, &x, &z), c.found) << c.gate;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(x, c.x) << c.gate;
    EXPECT_FLOAT_EQ(z, c.z) << c.gate;
  }
}

TEST(StageMap, ClosingAGateRoutesAroundItAfterTheRebuild) {
  RouteData route = talv::fixtures::OpenRouteGrid(3, 2);
  MakeEastGate(&route, 0, 0, 0x07);
  BattleData battle;
  battle.gates.push_back(EastGate(0, 0));
  ::test::StageMapFixture f(route, battle);
  ::test::CCommandRecorder gate;
  f.services.buckets[{10, 2}] = &gate;  // column 10 (x + 1) - 0, row 10 y + 2
  f.SetUp();
  CRouteGrid* grid = f->GetRouteGrid();
  EXPECT_FALSE(f->IsGateClosed(0));
  EXPECT_EQ(grid->GetCellDistance(0, 0, 1, 0, 0), 2);

  // The passages change at once, but the distance table does not: until it is rebuilt the pair
  // counts as unreachable instead of keeping the old 2.
  f->SetGateState(0, true, false);
  EXPECT_TRUE(f->IsGateClosed(0));
  EXPECT_EQ(grid->GetCellDistance(0, 0, 1, 0, 0), kRouteUnreachable);
  grid->FinishTableBuild();
  // One straight step of 2 and one diagonal of 3. Three straight steps would cost 6.
  EXPECT_EQ(grid->GetCellDistance(0, 0, 1, 0, 0), 5);  // through (1,1) or (0,1)
  // Closing is also written to the record, which is what a snapshot later saves.
  EXPECT_EQ(f->GetGate(0)->flags & 1, 1);

  f->SetGateState(0, true, true);
  f->SetGateState(0, false, false);
  f->SetGateState(0, false, true);
  // The command is the closed state in bit 0 plus the last argument in bit 1: closed with false
  // gives 1, closed with true 3, open with false 0, open with true 2.
  EXPECT_EQ(gate.commands, (std::vector<u32>{1, 3, 0, 2}));
  // Buckets are searched column 20 first, rows 5, 3, 6, 2.
  ASSERT_GE(f.services.bucketQueries.size(), 4u);
  // Gate (0, 0) is looked up in column 10. Row 5 is asked first and row 2, where the recorder
  // stands, fourth, so finding it takes at least four queries.
  EXPECT_EQ(f.services.bucketQueries[0], (std::pair<u32, u32>{10, 5}));
  EXPECT_EQ(f.services.bucketQueries[3], (std::pair<u32, u32>{10, 2}));
}

TEST(StageMap, ClosedGateWithoutDetourCostsAPenalty) {
  // Two cells in a row leave no way around the gate.
  RouteData route = talv::fixtures::OpenRouteGrid(2, 1);
  MakeEastGate(&route, 0, 0, 0x07);
  BattleData battle;
  battle.gates.push_back(EastGate(0, 0));
  ::test::StageMapFixture f(route, battle);
  f.SetUp();
  f->SetGateState(0, true, true);  // no object: passages only
  f->GetRouteGrid()->FinishTableBuild();
  // With no detour the closed gate can still be crossed, at the ordinary step of 2 plus the
  // penalty, so the cells do not become unreachable for good.
  EXPECT_EQ(f->GetRouteGrid()->GetCellDistance(0, 0, 1, 0, 0), kRouteGatePenalty + 2);
  // The far side of the passage is closed too; both cells must agree.
  EXPECT_EQ(f->GetRouteGrid()->GetCell(1, 0)->passages[4], 0x04);
}

TEST(StageMap, PointCentreFallsBackToTheNearestCell) {
  BattleData battle;
  BattlePointRecord p;
  // The centres average to x = 7500 and z = 4167. Of the point's own cells (0, 0) is closest to
  // that, about 5270 away against 6009 for (0, 1).
  p.cells = {{0, 0}, {3, 0}, {0, 1}};  // mean in cell (1, 0), not the point's
  BattlePointRecord q;
  q.id = 332;
  q.cells = {{4, 4}, {5, 4}, {6, 4}};
  battle.points = {p, q};
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(8, 8), battle);
  f.SetUp();
  ASSERT_EQ(f->GetPointCount(), 2u);
  EXPECT_FLOAT_EQ(f->GetPoint(0)->centreX, 2500.0f);
  EXPECT_FLOAT_EQ(f->GetPoint(0)->centreZ, 2500.0f);
  EXPECT_FLOAT_EQ(f->GetPoint(1)->centreX, 27500.0f);  // the mean, inside
  EXPECT_EQ(f->GetCellPointId332(5, 4), 1);
  // Points are numbered from 0 to 31, so 32 means that no such point covers the cell.
  EXPECT_EQ(f->GetCellPointId332(0, 0), 32);
}

TEST(StageMap, PointUpdatesCountOfficersAndFall) {
  BattleData battle;
  BattlePointRecord three;  // side 1, level 1
  three.officers[0] = 1, three.officers[1] = 2, three.officers[2] = 3;
  three.cells = {{0, 0}};
  BattlePointRecord alone;  // side 0, level 1
  alone.type = 5;
  alone.officers[0] = 7;
  alone.cells = {{1, 0}};
  battle.points = {three, alone};
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4), battle);
  // Officers 1 and 2 are present and 3 is not: two of three give the factor 0.9.
  for (u32 o : {1u, 2u, 3u}) f.services.SetOfficer(o, 2, o != 3);
  f.services.SetOfficer(7, 0, true);
  f.SetUp();
  f->UpdatePoints(true);
  EXPECT_FLOAT_EQ(f->GetPoint(0)->factor, 0.9f);
  EXPECT_EQ(f->GetPoint(0)->present, 2);
  EXPECT_EQ(f->GetPointEvents(), 1u << 1);  // side 2 counts as 1
  // Cleared so that the next check sees the fall alone. The first point does not change again and
  // must raise no second event.
  f->ClearPointEvents();

  // The point's only officer leaves, and with nobody present the point falls.
  f.services.SetOfficer(7, 0, false);
  f->UpdatePoints(true);
  EXPECT_EQ(f->GetPoint(1)->active, 0);
  EXPECT_EQ(f->GetFallenPoints(), 1u << 1);
  EXPECT_EQ(f->GetPointEvents(), 0x11u);  // bits s and s + 4 for side 0
  EXPECT_FLOAT_EQ(f->GetPointFactor(1, 0), 0.9f);
  EXPECT_FLOAT_EQ(f->GetPointFactor(0, 0), 1.0f);

  // Officer 7 is still away, so the point stands because it was forced and not because of the
  // count.
  f->ForcePoint(1);  // a forced point stands again
  f->UpdatePoints(false);
  EXPECT_EQ(f->GetPoint(1)->active, 1);
  EXPECT_EQ(f->GetFallenPoints(), 0u);
}

// A point's cell is blocked off the grid or without the side passage of the
// point's battle side: side-passage bits 1 or 2 for types 1-2 (battle side
// 0), 3 or 4 for types 3-4 (side 1); types 5-6 belong to no side and have
// none to lack.
TEST(StageMap, APointsCellIsBlockedOffTheGridOrWithoutItsSidesPassage) {
  BattleData battle;
  const struct {
    u32 type;
    u32 x, y;
    u32 bit;  // the side-passage bit set on the cell (8: none)
    bool blocked;
  } cases[] = {{1, 0, 0, 1, false}, {2, 1, 0, 2, false}, {1, 2, 0, 3, true}, {3, 3, 0, 3, false},
               {4, 0, 1, 4, false}, {3, 1, 1, 1, true}, {5, 2, 1, 8, false}, {1, 3, 1, 8, true},
               {1, 9, 9, 8, true}};
  for (const auto& c : cases) {
    BattlePointRecord p;
    p.type = c.type;
    // cellX and cellY name the cell that is tested, while the cells list is the area the point
    // covers. Here both are the same.
    p.cellX = c.x;
    p.cellY = c.y;
    p.cells = {{static_cast<u8>(c.x), static_cast<u8>(c.y)}};
    battle.points.push_back(p);
  }
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4), battle);
  // The side passages are set after the set-up, so the answer has to come from the grid as it is
  // when asked.
  f.SetUp();
  CRouteGrid* grid = f->GetRouteGrid();
  ASSERT_NE(grid, nullptr);
  for (const auto& c : cases)
    if (c.bit < 8) grid->SetSidePassage(c.bit, true, static_cast<u8>(c.x), static_cast<u8>(c.y));
  ASSERT_EQ(f->GetPointCount(), std::size(cases));
  for (u32 i = 0; i < std::size(cases); ++i) EXPECT_EQ(f->IsPointCellBlocked(i), cases[i].blocked) << i;
  // An index past the last point counts as blocked as well, so a caller cannot mistake a missing
  // point for a reachable one.
  EXPECT_TRUE(f->IsPointCellBlocked(static_cast<u32>(std::size(cases)))) << "no such point";
}

TEST(StageMap, MarkersBySideAndClock) {
  BattleData battle;
  BattlePointRecord side1;  // type 2: side 1, level 2
  side1.type = 2;
  side1.officers[0] = 4;
  side1.cells = {{2, 3}};
  BattlePointRecord side2;  // type 3: side 2 (the rebuild fills no side-2 nibble)
  side2.type = 3;
  side2.cells = {{5, 5}};
  battle.points = {side1, side2};
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(8, 8), battle);
  f.SetUp();
  u32 flag = 0;
  // The marker is the point's level and shows only when asked for the point's own side; side 0
  // gets nothing at the same cell.
  EXPECT_EQ(f->GetMapCellMarker(1, 2, 3, &flag), 2u);
  EXPECT_EQ(flag, 4u);
  EXPECT_EQ(f->GetMapCellMarker(0, 2, 3, &flag), 0u);
  EXPECT_EQ(f->GetMapCellMarker(2, 5, 5, &flag), 0u);
  EXPECT_EQ(f->GetMapCellMarker(1, 40, 3, &flag), 0u);
  // The strength is taken in when the markers are rebuilt, so it needs that call to show.
  f.services.strength[1] = 1;  // level 2 drops to 1
  f->RebuildMarkers();
  EXPECT_EQ(f->GetMapCellMarker(1, 2, 3, &flag), 1u);
  // Night is read at the time of the query: the marker vanishes without a rebuild.
  f.services.night = true;
  EXPECT_EQ(f->GetMapCellMarker(1, 2, 3, &flag), 0u);
}

// ---- Snapshot ---------------------------------------------------------------------

namespace {

// One open and one closed gate and a point of side 0 held by one officer, so each part of a
// snapshot has something to lose.
struct SnapshotScene {
  RouteData route = talv::fixtures::OpenRouteGrid(4, 3);
  BattleData battle;
  SnapshotScene() {
    MakeEastGate(&route, 0, 0, 0x07);
    MakeEastGate(&route, 2, 1, 0x04);
    BattleGateRecord a = EastGate(0, 0), b = EastGate(2, 1, 1);
    b.links[0] = 2;
    battle.gates = {a, b};
    BattlePointRecord p;
    p.type = 5;
    p.officers[0] = 9;
    p.cells = {{1, 1}};
    battle.points = {p};
  }
};

}  // namespace

TEST(StageMap, SnapshotRoundTripRestoresGatesStopsAndPoints) {
  SnapshotScene scene;
  ::test::StageMapFixture f(scene.route, scene.battle);
  f.services.SetOfficer(9, 0, true);
  f.SetUp();
  f->SetGateState(0, true, true);
  f->SetGateState(1, false, true);
  f->GetRouteStops()[3] = {2, 1, 1, 0};
  f->SetRouteStopCount(1);
  // With its only officer gone the point falls, and the block is saved in that state.
  f.services.SetOfficer(9, 0, false);
  f->UpdatePoints(true);
  ASSERT_EQ(f->GetFallenPoints(), 1u);
  // Filled with 0xEE while the later copy starts from zeros. The two can be equal at the end only
  // if a save writes every byte of the block.
  std::vector<u8> block(kStageMapSnapshotBytes, 0xEE);
  EXPECT_EQ(f->SaveSnapshot(block.data(), false), block.data() + kStageMapSnapshotBytes);
  std::vector<u8> saved = block;
  EXPECT_EQ(f->SaveSnapshot(block.data(), true), block.data() + kStageMapSnapshotBytes);
  EXPECT_EQ(block, saved);  // skip writes nothing

  // Back to the start, then restore.
  f->SetGateState(0, false, true);
  f->SetGateState(1, true, true);
  f->GetRouteStops()[3] = {255, 255, 0, 0};
  f->SetRouteStopCount(0);
  f.services.SetOfficer(9, 0, true);
  bool applied = false;
  f->RestoreSnapshot(block.data(), &applied);
  ASSERT_TRUE(applied);
  // IsGateClosed goes by the passages, so the restored records have to be applied before it is
  // asked.
  f->ApplyAllGateStates();
  EXPECT_TRUE(f->IsGateClosed(0));
  EXPECT_FALSE(f->IsGateClosed(1));
  EXPECT_EQ(f->GetRouteStops()[3].x, 2);
  EXPECT_EQ(f->GetRouteStopCount(), 1);
  // The fall comes from the block although officer 9 is present again, while the count below
  // follows the officers of the moment.
  EXPECT_EQ(f->GetFallenPoints(), 1u);
  EXPECT_EQ(f->GetPoint(0)->active, 0);
  EXPECT_EQ(f->GetPoint(0)->present, 1);  // recounted from the officers
  EXPECT_EQ(f->GetMapCellMarker(0, 1, 1, nullptr), 0u);  // a fallen point shows no marker
  EXPECT_EQ(f.services.refreshed, std::vector<u32>{1});
  std::vector<u8> again(kStageMapSnapshotBytes);
  f->SaveSnapshot(again.data(), false);
  EXPECT_EQ(again, saved);
}

TEST(StageMap, SnapshotsThatDoNotCheckOutAreIgnored) {
  SnapshotScene scene;
  ::test::StageMapFixture f(scene.route, scene.battle);
  f.SetUp();
  std::vector<u8> good(kStageMapSnapshotBytes);
  f->SaveSnapshot(good.data(), false);
  // Each cell takes 14 bytes, so on the 4 x 3 grid the rest starts at 168. From there come 32
  // point bytes, 64 gate records of 6 bytes up to 416, and the route stops of 4 bytes each up to
  // 740, followed by their count.
  const u32 base = 14 * f->GetRouteGrid()->CellCount();
  struct Case {
    const char* name;
    u32 offset;
    u8 value;
  };
  // Each case spoils a single byte of a good block. The stops have room for 81 entries (324 / 4),
  // so a count of 82 is the first case over that bound, and record 5 lies beyond the scene's two
  // gates.
  const Case cases[] = {
      {"cell area", 12, 200},
      {"state byte", base + 32 + 1, 2},
      {"gate link past the limit", base + 32 + 2, 8},
      {"unused gate record", base + 32 + 6 * 5, 1},
      {"stop outside the grid", base + 416 + 4 * 7, 40},
      {"stop count", base + 740, 82},
  };
  for (const Case& c : cases) {
    std::vector<u8> bad = good;
    bad[c.offset] = c.value;
    // The good block has gate 1 closed, so opening it first makes map and block differ.
    f->SetGateState(1, false, true);
    // Starts as true, so the restore has to write false itself when it refuses a block.
    bool applied = true;
    // A refused block is still stepped over in full, which keeps a reader in line with whatever
    // follows it.
    EXPECT_EQ(f->RestoreSnapshot(bad.data(), &applied), bad.data() + kStageMapSnapshotBytes) << c.name;
    EXPECT_FALSE(applied) << c.name;
    EXPECT_FALSE(f->IsGateClosed(1)) << c.name;
  }
}

TEST(StageMap, LargeGridSnapshotsKeepGatesInTheirFlags) {
  // 16 x 16 cells: 14 x 256 + 1010 bytes do not fit the block.
  RouteData route = talv::fixtures::OpenRouteGrid(16, 16);
  MakeEastGate(&route, 3, 3, 0x07);
  BattleData battle;
  battle.gates.push_back(EastGate(3, 3));
  ::test::StageMapFixture f(route, battle);
  f.SetUp();
  f->SetGateState(0, true, true);
  std::vector<u8> block(kStageMapSnapshotBytes);
  f->SaveSnapshot(block.data(), false);
  EXPECT_EQ(block[32], 1);  // gate 0's flags right after the point bytes
  f->SetGateState(0, false, true);
  bool applied = false;
  f->RestoreSnapshot(block.data(), &applied);
  ASSERT_TRUE(applied);
  EXPECT_FALSE(f->IsGateClosed(0)) << "the restore leaves the passages to its caller";
  f->ApplyAllGateStates();
  EXPECT_TRUE(f->IsGateClosed(0));
}

// The stage's restore of its suspend part re-applies the map's gates from
// their restored records and flags the cells of its object rectangles.
TEST(StageMap, TheStagesRestoreReappliesTheGatesAndFlagsTheObjectRectCells) {
  RouteData route = talv::fixtures::OpenRouteGrid(16, 16);
  MakeEastGate(&route, 3, 3, 0x07);
  BattleData battle;
  battle.gates.push_back(EastGate(3, 3));
  ::test::StageMapFixture f(route, battle);
  f.SetUp();
  CStage stage;
  // Stage and map are linked both ways: the stage saves and restores through its map pointer, and
  // the map reads the object rectangles through its stage.
  stage.m_stageMap = f.map;
  f->SetStage(&stage);
  stage.AddObjectRect(100.0f, 100.0f, 12000.0f, 6000.0f);
  stage.m_objectRectCount = 1;
  f->SetGateState(0, true, true);
  std::vector<u8> part(stage.GetSuspendPartBytes());
  ASSERT_EQ(stage.SaveStageState(part.data()), part.data() + part.size());
  // The gate is opened after the save, so it can be closed again only through the restored record.
  f->SetGateState(0, false, true);
  ASSERT_FALSE(f->IsGateClosed(0));
  // The rectangle was added without flagging its cells, so the bit that appears later comes from
  // the restore.
  ASSERT_FALSE(f->IsObjectRectCell(2, 1));
  ASSERT_TRUE(stage.RestoreStageState(part.data(), part.size()));
  EXPECT_TRUE(f->IsGateClosed(0));
  EXPECT_TRUE(f->IsObjectRectCell(2, 1)) << "the far corner (12000, 6000) lies in cell (2, 1)";
  EXPECT_FALSE(f->IsObjectRectCell(0, 0));
  // The map belongs to the fixture. The stage is declared later and so destroyed first; it lets go
  // of the map before that.
  stage.m_stageMap = nullptr;
}

TEST(StageMap, ObjectRectCellsAndCellMapCells) {
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4));
  CStage stage;
  // Only the far corner decides: 12000 / 5000 and 6000 / 5000 give cell (2, 1), and the near
  // corner's cell (0, 0) stays clear.
  stage.AddObjectRect(100.0f, 100.0f, 12000.0f, 6000.0f);
  stage.AddObjectRect(1.0f, 1.0f, 900000.0f, 5.0f);  // outside: no bit
  stage.m_objectRectCount = 2;  // the strike traps count them
  f->SetStage(&stage);
  f->FlagObjectRectCells();
  EXPECT_TRUE(f->IsObjectRectCell(2, 1));
  EXPECT_FALSE(f->IsObjectRectCell(0, 0));

  std::vector<u8> cells(60 * 60 * kStageCellBytes);
  // Stage cells are 500 units wide, so (1100, 1600) falls in column 2, row 3 of the 60 wide map.
  cells[(3 * 60 + 2) * kStageCellBytes] = 77;
  StageCellMap map{nullptr, kStageCellScale, 60, 60, cells.data(), {}};
  f->SetStageCellMap(&map);
  EXPECT_EQ(f->GetStageCellMapCell(1100.0f, 1600.0f)[0], 77);
  // A position outside gives the first cell and not null, so the result can be read without a
  // check.
  EXPECT_EQ(f->GetStageCellMapCell(-5.0f, 1600.0f), cells.data());
  // The cell map itself reaches to 30000, but the 4 x 4 route grid ends at 20000, and the smaller
  // bound decides.
  EXPECT_EQ(f->GetStageCellMapCell(25000.0f, 100.0f), cells.data());  // outside the route grid
}

TEST(StageMap, ExplorationMapsOfferedWhileBothMapsExist) {
  talv::fixtures::AreaMapFixture fixture;
  fixture.areas = {{0, 0, 0, 1, 0}};
  fixture.placements = {{0, 0, 0, 0, 0}};
  const std::vector<u8> a = talv::fixtures::WriteAreaMapFileA(fixture), b = talv::fixtures::WriteAreaMapFileB(fixture);
  CTestHeap heap;
  // Remembered and compared instead of expecting null, since the slot may already have held
  // another provider.
  IExplorationMaps* const before = g_CampaignServices.exploration;
  CAreaMap* area =
      CAreaMap::CreateFromFiles(&heap, a.data(), static_cast<u32>(a.size()), b.data(), static_cast<u32>(b.size()));
  ASSERT_NE(area, nullptr);
  // The area map alone changes nothing; the stage map has to exist as well.
  EXPECT_EQ(g_CampaignServices.exploration, before);
  {
    ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(2, 2));
    IExplorationMaps* maps = g_CampaignServices.exploration;
    ASSERT_NE(maps, nullptr);
    EXPECT_TRUE(maps->IsStageCellSet(7500.0f, 2500.0f));
    // 12000 lies in column 2, one past the 2 x 2 grid.
    EXPECT_FALSE(maps->IsStageCellSet(12000.0f, 2500.0f));
  }
  // The stage map went away with the inner scope, and that alone withdraws the service while the
  // area map still exists.
  EXPECT_EQ(g_CampaignServices.exploration, before);
  CAreaMap::Destroy(area);
}

namespace {

TEST(StageMap, PointCellListsFollowTheCellsInRowOrder) {
  talv::fixtures::BattleData battle;
  talv::fixtures::BattlePointRecord p;
  // Named out of order on purpose, so a list that merely kept the data's order would fail.
  p.cells = {{3, 0}, {0, 1}, {0, 0}, {2, 1}};
  talv::fixtures::BattlePointRecord q;
  q.cells = {{5, 5}};
  battle.points = {p, q};
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(8, 8), battle);
  // Counted before the set-up, so the difference is the list nodes: four for the first point and
  // one for the second.
  const u32 before = f.heap.CountUsedBlocks();
  f.SetUp();
  ASSERT_EQ(f->GetPointCount(), 2u);
  EXPECT_EQ(f.heap.CountUsedBlocks(), before + 5) << "one node a cell";
  // y outer, x inner, whatever order the data named them in.
  const u8 order[4][2] = {{0, 0}, {3, 0}, {0, 1}, {2, 1}};
  const StagePointCell* node = f->GetPointCellHead(0);
  // The step forward is guarded so that a list that ends early fails the check in the loop instead
  // of reading through null.
  for (u32 n = 0; n < 4; ++n, node = node ? node->next : nullptr) {
    ASSERT_NE(node, nullptr) << n;
    EXPECT_EQ(node->x, order[n][0]);
    EXPECT_EQ(node->y, order[n][1]);
    EXPECT_EQ(f->FindPointCell(0, order[n][0], order[n][1]), node);
    u8 x = 0, y = 0;
    ASSERT_TRUE(f->GetPointCell(0, n, &x, &y));
    EXPECT_EQ(x, order[n][0]);
    EXPECT_EQ(y, order[n][1]);
  }
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(f->FindPointCell(0, 5, 5), nullptr) << "another point's cell";
  EXPECT_EQ(f->FindPointCell(1, 5, 5), f->GetPointCellHead(1));
  // Point numbers end at 31; 32 is refused and not used as an index.
  EXPECT_EQ(f->FindPointCell(32, 0, 0), nullptr);
  u8 x, y;
  // The first point has cells 0 to 3, so 4 is the first number without one.
  EXPECT_FALSE(f->GetPointCell(0, 4, &x, &y));
  // A second set-up frees the first lists; freeing leaves no node.
  f.SetUp();
  EXPECT_EQ(f.heap.CountUsedBlocks(), before + 5);
  f->FreePointCellLists();
  EXPECT_EQ(f.heap.CountUsedBlocks(), before);
  EXPECT_EQ(f->GetPointCellHead(0), nullptr);
}

TEST(StageMap, PointWordsAndTheStagesMapPointOperations) {
  talv::fixtures::BattleData battle;
  talv::fixtures::BattlePointRecord p;
  p.cells = {{1, 1}};
  battle.points = {p, p};
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4), battle);
  f.SetUp();
  CStage stage;
  stage.m_stageMap = f.map;
  // The stage sets the first of a point's two words and the map the second; GetStagePointWords
  // returns them together.
  stage.SetMapPointWords(1, 7);
  f->SetPointFlagWord(1, 9);
  // Starting from 1 makes sure that a 0 read for an untouched point was really written.
  u32 a = 1, b = 1;
  ASSERT_TRUE(stage.GetStagePointWords(1, &a, &b));
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 9u);
  ASSERT_TRUE(stage.GetStagePointWords(0, &a, &b));
  EXPECT_EQ(a, 0u);
  EXPECT_FALSE(stage.GetStagePointWords(2, &a, &b)) << "past the points";
  EXPECT_EQ(a, 0u);
  stage.SetMapPointWords(40, 1);  // out of range: nothing
  // A new set-up must not carry words over from the battle before.
  f.SetUp();
  ASSERT_TRUE(stage.GetStagePointWords(1, &a, &b));
  EXPECT_EQ(a, 0u) << "the set-up clears them";
  stage.m_stageMap = nullptr;
  // Without a map the stage has no points to read and reports failure.
  EXPECT_FALSE(stage.GetStagePointWords(1, &a, &b));
}

TEST(StageMap, ObjectRectsAreReadByCountAndTheSlotsBound) {
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4));
  CStage stage;
  f->SetStage(&stage);
  // Fills all 64 slots with far corners that take the four cells of row 0 in turn: i = 63 gives x
  // = 3 * 5000 + 100 = 15100.
  for (u32 i = 0; i < 64; ++i) stage.AddObjectRect(1.0f, 1.0f, 5000.0f * (i % 4) + 100.0f, 100.0f);
  // The 65th would be the only one in cell (1, 1), so a bit there would show that it had been
  // stored or read.
  stage.AddObjectRect(1.0f, 1.0f, 5100.0f, 5100.0f);  // no slot left
  f32 min[2], max[2];
  EXPECT_TRUE(stage.GetObjectRect(63, min, max));
  EXPECT_EQ(max[0], 15100.0f);
  EXPECT_FALSE(stage.GetObjectRect(64, min, max)) << "the count byte can pass the slots";
  // The count rules what is read: one rectangle, then all, then past them.
  stage.m_objectRectCount = 1;
  f->FlagObjectRectCells();
  // With a count of 1 only the first rectangle is read, although all the slots are filled.
  EXPECT_TRUE(f->IsObjectRectCell(0, 0));
  EXPECT_FALSE(f->IsObjectRectCell(1, 0));
  stage.m_objectRectCount = 200;
  // A count of 200 must stop at the 64th slot; reading on would run past the array.
  f->FlagObjectRectCells();
  for (u32 x = 0; x < 4; ++x) EXPECT_TRUE(f->IsObjectRectCell(x, 0)) << x;
  EXPECT_FALSE(f->IsObjectRectCell(1, 1)) << "the 65th rectangle has no slot";
}

}  // namespace
