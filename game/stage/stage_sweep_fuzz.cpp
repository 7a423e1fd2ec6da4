// Wall cells, shape tables, object records and boxes come from stage data:
// whatever they hold, every pass of every sweep, the contact and shape
// solves and the character movement must stay inside them and give finite
// results for finite inputs.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "game/stage/stage_ground.h"
#include "game/stage/stage_movement.h"
#include "game/stage/stage_sweep.h"
#include "game/stage/stage_sweep_test_support.h"
#include "tools/testing/fuzz.h"

namespace {

// Once the data runs out, reads give zeros, so any input, even an empty one, decodes to a complete
// run and no caller has to check how many bytes are left. The bytes are borrowed from the caller,
// not copied.
class Reader {
 public:
  Reader(const u8* data, size_t size) : m_data(data), m_size(size) {}
  u8 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  u16 Word() { return static_cast<u16>(Byte() | Byte() << 8); }
  u32 Long() { return Word() | u32{Word()} << 16; }
  // Finite, within ±8192 in quarter units.
  f32 Coord() { return static_cast<f32>(static_cast<i16>(Word())) * 0.25f; }
  // The signed remainder lies in -8 to 8, so the result lies in -2 to 2: byte 0xFF is -1 and gives
  // -0.25, byte 127 leaves 1 and gives 0.25.
  f32 Quarter() { return static_cast<f32>(static_cast<i8>(Byte()) % 9) * 0.25f; }
  // Each extent is 0 to 255, so a box can be flat on an axis but is not turned inside out.
  StageCollisionBox Box() {
    const f32 x = Coord(), y = Coord(), z = Coord();
    return test::SweepBox(x, y, z, x + Byte(), y + Byte(), z + Byte());
  }

 private:
  const u8* m_data;
  size_t m_size;
  size_t m_at = 0;
};

bool Finite(const orgl::S_FLOAT_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Aborts in every build, where assert would vanish under NDEBUG, so the fuzzer sees a broken rule
// as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Bytes are consumed strictly in the order world, grid registrations, sweeps. Adding or removing a
// read shifts the meaning of all later bytes, so the seed in TalvFuzzSeeds has to change with it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const u8 width = static_cast<u8>(1 + in.Byte() % 8), height = static_cast<u8>(1 + in.Byte() % 8);
  test::SweepWorld world(width, height);
  // Each row has one column more than the width: a 2 x 2 grid reads 3 x 2 = 6 cells of eight
  // bytes.
  for (u32 z = 0; z < height; ++z)
    for (u32 x = 0; x <= width; ++x) {
      u8* cell = world.walls.Cell(x, z);
      for (u32 k = 0; k < 8; ++k) cell[k] = in.Byte();
    }
  for (u32 table = 0; table < 2; ++table) {
    const u32 sets = in.Byte() % 5;
    for (u32 s = 0; s < sets; ++s) {
      const u8 b = in.Byte();
      const u32 count = b == 255 ? 130 : b % 5;  // 130 reads as a negative count
      test::SweepWallGrid::ShapeSet set;
      // Codes run from 0 to 5: those below 4 can reach the slope tests, 4 and 5 stay with the
      // plain box tests.
      for (u32 k = 0; k < count; ++k) set.codes.push_back(in.Byte() % 6), set.boxes.push_back(in.Box());
      world.walls.AddShapeSet(table, std::move(set));
    }
  }
  const u32 objects = in.Byte() % 6;
  for (u32 i = 0; i < objects; ++i) {
    test::SweepObjectFixture& o = world.AddObject(in.Word());
    o.view.enable = in.Byte();
    o.view.movingMask = in.Long();
    o.view.enableMask[0] = in.Long();
    o.view.enableMask[1] = in.Long();
    // The initialiser list is evaluated left to right, so the free kind byte is consumed here even
    // when the selector below picks one of the fixed kinds.
    const u8 kinds[4] = {0, kSweepKindStep, kSweepKindRouteStep, in.Byte()};
    o.view.kind = kinds[in.Byte() % 4];
    o.view.defaultSide = in.Byte() % 4;
    // The range includes 2, the state word that lets an object into the push-out pass without the
    // flag for it.
    o.view.stateWord = in.Byte() % 4;
    o.view.flagByte = in.Byte();
    o.view.rotation = static_cast<i8>(in.Byte());
    const u32 parts = in.Byte() % 6;
    for (u32 p = 0; p < parts; ++p) {
      SStageSweepPart part;
      // Table 2 does not exist; GetSweepPartBoxes has to refuse it before using it as an index.
      part.table = in.Byte() % 3;
      const u8 id = in.Byte();
      // 0xFFFF stands for no shape set. The other ids go up to 5 while a table holds at most four
      // sets, so some name a set beyond the table.
      part.shapeSetId = id == 255 ? 0xFFFF : id % 6;
      part.stateShapeSetId = in.Byte() % 6;
      part.flags = in.Word();
      part.state = in.Byte() % 8;
      part.side = in.Byte() % 4;
      orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
      // An odd byte fills the 3 x 3 part freely, which also yields matrices with no inverse;
      // otherwise the part is just moved, not turned.
      if (in.Byte() & 1)
        for (u32 r = 0; r < 3; ++r)
          for (u32 c = 0; c < 3; ++c) m.m[r][c] = in.Quarter();
      m.m[3][0] = in.Coord(), m.m[3][1] = in.Coord(), m.m[3][2] = in.Coord();
      o.parts.push_back(part);
      o.worlds.push_back(m);
    }
    // The record's part count may disagree with the parts there are.
    o.view.partCount = (in.Byte() & 1) ? parts : in.Byte() % 8;
    for (u32 t = 0; t < 2; ++t) {
      // The number of placed boxes is independent of the shape sets' counts, so a part's run can
      // reach past the end of the placed boxes.
      const u32 boxes = in.Byte() % 9;
      for (u32 k = 0; k < boxes; ++k) o.placed[t].push_back(in.Box());
    }
  }
  const u32 registrations = in.Byte() % 16;
  // Ids go up to 7 with at most five objects, so the cell lists can name objects that do not
  // exist.
  for (u32 r = 0; r < registrations; ++r)
    world.Register(static_cast<u16>(in.Byte() % 8), in.Byte() % width, in.Byte() % height);
  if (!world.Publish()) return 0;

  const u32 sweeps = 1 + in.Byte() % 6;
  for (u32 s = 0; s < sweeps; ++s) {
    orgl::S_FLOAT_VECTOR4 start = {in.Coord(), in.Coord(), in.Coord(), 1.0f};
    orgl::S_FLOAT_VECTOR4 target = {in.Coord(), in.Coord(), in.Coord(), 1.0f};
    // The radius runs from 0 to 297.5 in steps of 2.5; zero takes the path where the step tests
    // refuse to push.
    const f32 radius = static_cast<f32>(in.Byte() % 120) * 2.5f, band = static_cast<f32>(in.Byte());
    SStageMover mover;
    mover.typeCode = in.Byte() & 1 ? kSweepTypeCodeRouteStepper : 3;
    mover.flagsA = u64{in.Byte() & 1u} << 50;
    mover.flagsC = in.Byte() & 1u;
    mover.actionCode = 7;
    mover.unitClass = 4;
    CStageSweep sweep;
    sweep.InitForCharacter(&start, &target, radius, band, (in.Byte() & 1) ? &mover : nullptr);
    sweep.m_options |= in.Byte() & 0x3E;
    sweep.m_solveMode = in.Byte() & 1;
    // The object passes walk the cells gathered here, so this comes first. They then run on one
    // sweep without a reset, each starting from the flags and result the earlier ones left.
    sweep.GatherCells();
    Check(sweep.m_cellCount <= kSweepMaxCells);
    (void)sweep.TestCellWalls(0);
    (void)sweep.TestCellWalls(2);
    (void)sweep.TestObjectsWalls();
    (void)sweep.TestObjectsSteps();
    (void)sweep.TestObjectsPushOut();
    (void)sweep.TestObjectsQuery();
    (void)sweep.TestObjectsLine();
    (void)sweep.TestObjectsShape();
    // Start and target are checked too, because a moving part's test rewrites them on the way into
    // and out of its frame.
    Check(Finite(sweep.m_resolved) && Finite(sweep.m_start) && Finite(sweep.m_target));
    Check(std::isfinite(sweep.m_fraction) && std::isfinite(sweep.m_topHeight));
    Check(std::isfinite(sweep.m_normal.x) && std::isfinite(sweep.m_normal.z));
    // Exact equality is meant: the shape pass swaps in its own radius and band for some objects
    // and has to put back the very same values.
    Check(sweep.m_radius == radius && sweep.m_heightBand == band);
    // The face is 0 to 7, or 8 when nothing blocks. Any direction byte will do, since the callee
    // keeps its low two bits.
    Check(sweep.GetSlopeBlockingFace(in.Box(), in.Byte()) <= 8);
    (void)IsPointInBlockedHalfCell(start);

    // The whole solve from the same points, a shape solve and a move.
    orgl::S_FLOAT_VECTOR4 solveStart = {in.Coord(), in.Coord(), in.Coord(), 1.0f}, solveTarget = target;
    CStageSweep solve;
    solve.InitForCharacter(&solveStart, &solveTarget, radius, band, &mover);
    solve.m_side = in.Byte() % 3;
    solve.Solve(in.Byte() & 1, in.Byte() & 1, in.Byte() & 0x30);
    Check(Finite(solve.m_resolved) && Finite(solve.m_start) && std::isfinite(solve.m_fraction));
    S_ATTACK_SHAPE shape{};
    shape.direction = {in.Quarter(), 0.0f, in.Quarter(), 0.0f};
    orgl::S_FLOAT_VECTOR4 shapeStart = solveStart, shapeEnd = {in.Coord(), in.Coord(), in.Coord(), 1.0f};
    // Reuses the sweep that has just been solved, so the shape solve starts on an object that
    // still carries the earlier solve's state.
    solve.InitForShape(&shapeStart, &shapeEnd, radius, band, &shape);
    solve.SolveShape(in.Byte() & 1);
    Check(Finite(solve.m_resolved) && Finite(solve.m_normal));
    SStageMoveWorld moveWorld;
    moveWorld.stageCollisionEnable = 1;
    moveWorld.flags = (in.Byte() & 1) ? 0x80000000u : 0u;
    moveWorld.stepTime = 1.0f / 60.0f;
    SStageMover moving = mover;
    moving.sweepRadius = radius;
    moving.sweepHeight = band;
    moving.previousPosition[0] = start.x;
    moving.previousPosition[1] = start.z;
    moving.position = target;
    // Shares x and z with the position; just the height is drawn separately.
    moving.groundPosition = {target.x, in.Coord(), target.z, 1.0f};
    MoveCharacterAgainstStage(&moveWorld, &moving);
    Check(Finite(moving.position) && Finite(moving.groundPosition));
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // A 2 x 2 grid, one walled cell holding an object with one box.
  std::vector<u8> seed = {1, 1};
  // Six cells are the two rows of 2 + 1 columns that the fuzz entry reads.
  for (u32 c = 0; c < 6; ++c) {
    const u8 walls = c == 0 ? 0x55 : 0;
    const u8 cell[8] = {0, 8, 0, 0, walls, 0, 0, static_cast<u8>(c == 0)};
    seed.insert(seed.end(), cell, cell + 8);
  }
  seed.insert(seed.end(), {1, 1, 4, 0, 0, 0, 0, 0, 0, 100, 100, 100, 0});  // table 0: one box; table 1: none
  seed.insert(seed.end(), {1, 0x01, 0x80, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  seed.insert(seed.end(), {1, 0, 0, 0, 0x11, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  seed.insert(seed.end(), {1, 0, 0, 0, 0, 0, 0, 100, 100, 100, 0});
  seed.insert(seed.end(), {1, 0, 0, 0});
  seed.insert(seed.end(), {2, 0x00, 0xFE, 0x00, 0x00, 0x20, 0x03, 0x00, 0x06, 0x00, 0x00, 0x20, 0x03, 40, 10, 0, 1});
  return {seed};
}
