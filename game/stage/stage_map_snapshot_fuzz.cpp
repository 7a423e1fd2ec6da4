// The stage map's snapshot block comes from save files and its battle data
// from the battle's event data: a block that does not check out must be
// ignored, and any battle data must set up points and gates without reading
// past it. Input: the 4,096-byte snapshot (zero-padded), then optional
// battle data that replaces the fixture's.
#include <cstring>
#include <vector>

#include "game/stage/route_test_support.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/route_data.h"
#include "tools/fixtures/stage_battle_data.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// A gate passage is stored from both sides: slot 0 of the western cell and slot 4 of the eastern
// one. Cells run row by row, four to a row, so cell 6 is (2, 1).
talv::fixtures::RouteData FixtureRoute() {
  talv::fixtures::RouteData route = talv::fixtures::OpenRouteGrid(4, 3);
  route.cells[0].passages[0] = 0x07;  // gate (0,0)-(1,0)
  route.cells[1].passages[4] = 0x07;
  route.cells[6].passages[0] = 0x04;  // gate (2,1)-(3,1), closed
  route.cells[7].passages[4] = 0x04;
  route.cells[4].flags = 0x02;  // an area
  return route;
}

// One open gate, one closed gate and one point over two cells, enough to fill each kind of record
// in the snapshot.
talv::fixtures::BattleData FixtureBattle() {
  talv::fixtures::BattleData battle;
  battle.linkLimit = 4;
  talv::fixtures::BattleGateRecord a, b;
  a.cellX = 0, a.cellY = 0, a.kind = 0, a.links[0] = 1;
  b.cellX = 2, b.cellY = 1, b.kind = 0, b.flags = 1;
  battle.gates = {a, b};
  talv::fixtures::BattlePointRecord p;
  p.type = 2;
  p.officers[0] = 3;
  p.cells = {{1, 1}, {2, 1}};
  battle.points = {p};
  return battle;
}

// The toggled form swaps both gates and adds a route stop, so restoring it has to change a map
// that was only set up.
std::vector<u8> SnapshotOfFixture(bool toggled) {
  ::test::StageMapFixture f(FixtureRoute(), FixtureBattle());
  f.SetUp();
  if (toggled) {
    f->SetGateState(0, true, true);
    f->SetGateState(1, false, true);
    f->GetRouteStops()[2] = {1, 2, 1, 1};
    f->SetRouteStopCount(1);
  }
  std::vector<u8> block(kStageMapSnapshotBytes);
  f->SaveSnapshot(block.data(), false);
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  std::vector<u8> snapshot(kStageMapSnapshotBytes, 0);
  // The size test keeps memcpy away from a data pointer that may be null on empty input. Longer
  // input is cut at the block size.
  if (size) std::memcpy(snapshot.data(), data, size < snapshot.size() ? size : snapshot.size());
  const std::vector<u8> route = talv::fixtures::WriteRouteData(FixtureRoute());
  ::test::FakeStageMapServices services;
  if (size > kStageMapSnapshotBytes)
    services.battleData.assign(data + kStageMapSnapshotBytes, data + size);
  else
    services.battleData = talv::fixtures::WriteBattleData(FixtureBattle());
  // Spreads the officers over sides 0 to 2 with every second one present: officer 4 is on side 1
  // and present, officer 3 on side 0 and absent.
  for (u32 o = 0; o < kStageMapOfficers; ++o) services.SetOfficer(o, o % 3, o % 2 == 0);
  ::test::CCommandRecorder gate;
  // The first bucket searched for a gate at (0, 0), so closing or opening that gate also reaches
  // an object.
  services.buckets[{10, 5}] = &gate;
  ::test::FakeSliceClock clock(3);
  {
    CStageMap* map = CreateSlotStageMap(&heap);
    if (!map) __builtin_trap();
    map->SetServices(&services);
    map->CreateRouteGrid(route.data(), route.size(), 0);
    map->GetRouteGrid()->SetSliceClock(&clock);
    map->SetUpPoints();
    map->SetUpGates();
    std::vector<u8> before(kStageMapSnapshotBytes);
    // Taken after the set-up and before the restore, as the reference for a block that gets
    // ignored.
    map->SaveSnapshot(before.data(), false);
    bool applied = false;
    // The returned cursor has to pass the whole block whether or not it was applied, since a
    // reader of a save file continues from there.
    if (map->RestoreSnapshot(snapshot.data(), &applied) != snapshot.data() + kStageMapSnapshotBytes) __builtin_trap();
    std::vector<u8> after(kStageMapSnapshotBytes);
    map->SaveSnapshot(after.data(), false);
    if (!applied && after != before) __builtin_trap();  // an ignored block changes nothing
    // The restore brings back the gate records only; this call carries them over to the grid's
    // passages, and the table is then finished on them.
    map->ApplyAllGateStates();
    map->GetRouteGrid()->FinishTableBuild();
    map->UpdatePoints(true);
    // Runs far beyond the 4 x 3 grid on purpose, so cells off the map are asked for as well.
    for (u32 y = 0; y < 33; ++y)
      for (u32 side = 0; side < 3; ++side) (void)map->GetMapCellMarker(side, y, y, nullptr);
    for (u32 g = 0; g < kStageMapGates; ++g) (void)map->IsGateClosed(g);
    (void)map->GetRouteGrid()->GetCellDistance(0, 0, 3, 2, 0);
    DestroySlotStageMap(&heap);
  }
  // Everything the map took from this heap must be back once the slot is emptied; a leak on any
  // path ends the run.
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

// The third seed is longer than one block and so reaches the branch that takes battle data from
// the input.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<u8> withData = SnapshotOfFixture(true);
  const std::vector<u8> battle = talv::fixtures::WriteBattleData(FixtureBattle());
  withData.insert(withData.end(), battle.begin(), battle.end());
  return {SnapshotOfFixture(false), SnapshotOfFixture(true), withData};
}
