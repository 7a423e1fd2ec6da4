// The contact solve reads the stage map's blocks, areas, gates and the
// block permission list: whatever they hold (areas whose home lies outside
// the grid or on a missing block, gates anywhere, any permissions), a solve
// and a move stay inside them and give finite positions for finite inputs.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "game/stage/stage_map_test_support.h"
#include "game/stage/stage_movement.h"
#include "game/stage/stage_sweep.h"
#include "game/stage/stage_sweep_test_support.h"
#include "tools/testing/fuzz.h"

namespace {

class SolveReader {
 public:
  SolveReader(const u8* data, size_t size) : m_data(data), m_size(size) {}
  u8 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  u16 Word() { return static_cast<u16>(Byte() | Byte() << 8); }
  // Finite, from -2000 to about 30000.
  f32 Coord() { return static_cast<f32>(Word() % 32000) - 2000.0f; }

 private:
  const u8* m_data;
  size_t m_size;
  size_t m_at = 0;
};

bool SolveFinite(const orgl::S_FLOAT_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void SolveCheck(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fx = talv::fixtures;
  SolveReader in(data, size);
  const u8 width = static_cast<u8>(1 + in.Byte() % 5), height = static_cast<u8>(1 + in.Byte() % 5);
  fx::RouteData route = fx::OpenRouteGrid(width, height);
  for (fx::RouteDataCell& cell : route.cells) {
    cell.flags = in.Byte() & 0x0A;  // area, block-cell flag
    for (u8& p : cell.passages) p = (in.Byte() & 1) ? 0x03 : p;  // open exits, even off the grid
  }
  // Drop some blocks: homes may name a missing one.
  const u32 drops = in.Byte() % 3;
  for (u32 i = 0; i < drops && route.cells.size() > 1; ++i)
    route.cells.erase(route.cells.begin() + static_cast<std::ptrdiff_t>(in.Byte() % route.cells.size()));
  fx::BattleData battle;
  const u32 gates = in.Byte() % 6;
  for (u32 i = 0; i < gates; ++i) {
    fx::BattleGateRecord g;
    g.cellX = in.Byte() % 7;
    g.cellY = in.Byte() % 7;
    g.kind = in.Byte() % 3;
    g.flags = in.Byte() & 1;
    battle.gates.push_back(g);
  }
  test::StageMapFixture map(route, battle);
  map.SetUp();
  std::vector<StageBlockPermission> permissions(in.Byte() % 6);
  for (StageBlockPermission& p : permissions) {
    p.x = static_cast<u8>(in.Byte() % 7);
    p.z = static_cast<u8>(in.Byte() % 7);
    p.forbidden[0] = in.Byte();
    p.forbidden[1] = in.Byte();
  }
  map->SetBlockPermissions(permissions.data(), static_cast<u32>(permissions.size()));
  test::SweepWorld world(static_cast<u8>(width * 10), static_cast<u8>(height * 10));
  const u32 walls = in.Byte() % 8;
  for (u32 i = 0; i < walls; ++i) world.walls.SetCell(in.Byte() % (width * 10u), in.Byte() % (height * 10u), in.Byte());
  world.map = map.map;
  if (!world.Publish()) return 0;

  const u32 moves = 1 + in.Byte() % 6;
  for (u32 i = 0; i < moves; ++i) {
    SStageMover mover;
    mover.kindFlags = (in.Byte() & 1) | ((in.Byte() & 1) ? 1u << 17 : 0u);
    mover.flagsA = ((in.Byte() & 1) ? u64{1} << 32 : 0) | ((in.Byte() & 1) ? u64{1} << 58 : 0);
    mover.side = in.Byte() % 3;
    orgl::S_FLOAT_VECTOR4 start = {in.Coord(), 0.0f, in.Coord(), 1.0f}, target = start;
    if (in.Byte() & 1) target = {in.Coord(), 0.0f, in.Coord(), 1.0f};
    const f32 radius = static_cast<f32>(in.Byte() % 200);
    CStageSweep sweep;
    sweep.InitForCharacter(&start, &target, radius, 100.0f, &mover);
    sweep.m_side = mover.side;
    sweep.Solve(in.Byte() & 1, 0, 0);
    SolveCheck(SolveFinite(sweep.m_start) && SolveFinite(sweep.m_resolved));

    SStageMoveWorld moveWorld;
    moveWorld.stageCollisionEnable = 1;
    mover.sweepRadius = radius;
    mover.sweepHeight = 100.0f;
    mover.previousPosition[0] = start.x;
    mover.previousPosition[1] = start.z;
    mover.position = target;
    mover.groundPosition = target;
    MoveCharacterAgainstStage(&moveWorld, &mover);
    SolveCheck(SolveFinite(mover.position) && SolveFinite(mover.groundPosition));
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Two blocks, the first with an area whose home is the second; a closed
  // gate between them; a permission; one standing and one walking mover.
  std::vector<u8> seed = {1, 0, 0x02, 1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  seed.insert(seed.end(), {0, 1, 0, 0, 0, 1});                   // no drops; one closed x gate at (0, 0)
  seed.insert(seed.end(), {1, 1, 0, 1, 0});                      // block (1, 0) forbidden for side 0
  seed.insert(seed.end(), {1, 2, 0, 0x10});                      // one wall
  seed.insert(seed.end(), {2, 1, 0, 0, 0, 0, 0xC4, 0x09, 0xD0, 0x07, 0, 100, 0});  // standing at (500, 0)
  seed.insert(seed.end(), {0, 0, 0, 0, 0, 0xC0, 0x12, 0xD0, 0x07, 1, 0x88, 0x13, 0xD0, 0x07, 100, 0});
  return {seed};
}
