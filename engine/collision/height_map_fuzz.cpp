// "_MHV" height maps come from terrain files: any bytes must be refused or
// give a map whose queries (and the pair routines of shapes against it)
// stay inside the grid and whose release returns every byte to the heap.
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/collision/collision_fuzz_support.h"
#include "engine/collision/height_map.h"
#include "engine/collision/pair_tests.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/testing/fuzz.h"

namespace {

// Builds a height map from arbitrary bytes and, if one results, runs the queries and the box and
// capsule pair routines at six points, then releases it. Only cell indices and the heap's used
// size are checked; the other results are discarded. Sampling comes first because its cell and
// type become the input of HeightMapGetCellTriangle. Two well-formed grids serve as seeds.
void Query(const orgl::CHeightMapCollision* map, f32 x, f32 z) {
  const orgl::SHeightMapFileHeader& header = map->Header();
  orgl::SHeightMapSample sample{};
  sample.x = x;
  sample.z = z;
  orgl::HeightMapSample(map, &sample);
  // Widening to i64 matters: two u16 counts of 65535 multiply past the range of int.
  if (sample.cell < 0 || sample.cell >= i64{header.width} * header.height) __builtin_trap();
  orgl::S_FLOAT_VECTOR4 normal;
  orgl::HeightMapGetHeightAndNormal(map, &normal, x, z);
  orgl::HeightMapGetHeight(map, x, z);
  orgl::STriangle triangles[18];
  orgl::HeightMapGetNeighbourTriangles(map, triangles, x, z);
  i32 cx, cz;
  // Takes own-frame coordinates; world x and z serve here because a new map's offsets are 0.
  orgl::HeightMapGetCell(map, &cx, &cz, x, z);
  if (cx < 0 || cx >= header.width || cz < 0 || cz >= header.height) __builtin_trap();
  orgl::HeightMapGetCellTriangles(map, triangles, cx, cz);
  orgl::SHeightMapCellTriangle record{};
  record.cell = static_cast<u64>(sample.cell);
  record.type = static_cast<i32>(sample.type);
  orgl::HeightMapGetCellTriangle(map, &record);
  // A box and a capsule about the point, at the middle of the height range.
  orgl::SHeightMapShape shape{};
  shape.map = const_cast<orgl::CHeightMapCollision*>(map);
  orgl::HeightMapRefreshShape(&shape);
  const orgl::S_FLOAT_VECTOR4 centre{x, (header.minHeight + header.maxHeight) / 2, z, 1};
  orgl::SBoxShape box;
  orgl::BoxInitRotation(&box, centre, {0.1f, 0.2f, 0, 0.97f}, {0.5f, 0.5f, 0.5f, 0});
  const orgl::SCapsuleShape capsule{centre, {0, 0.6f, 0.8f, 0}, 1.0f, 0.4f};
  orgl::S_FLOAT_VECTOR4 a, b, n;
  orgl::CollisionContactSet set{};
  orgl::ComputePenetrationBoxHeightMap(&a, &b, box, shape, &n);
  orgl::ComputeSeparationBoxHeightMap(&a, &b, box, shape);
  orgl::TestOverlapBoxHeightMap(box, shape);
  orgl::CollectContactsBoxHeightMap(&set, box, shape);
  orgl::ComputePenetrationCapsuleHeightMap(&a, &b, capsule, shape, &n);
  orgl::ComputeSeparationCapsuleHeightMap(&a, &b, capsule, shape);
  orgl::TestOverlapCapsuleHeightMap(capsule, shape);
  orgl::CollectContactsCapsuleHeightMap(&set, capsule, shape);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = collision_fuzz::Heap();
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  orgl::CHeightMapCollision* map = orgl::CreateHeightMapCollision(&stream, &heap);
  if (map) {
    const f32 ex = map->m_extentX, ez = map->m_extentZ;
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Below the grid, inside, on and past the far border, and non-finite. With 4 cells of 2.5, ex
    // = 10 gives index 4, clamped to 3; NaN gives index 0.
    const f32 points[][2] = {{-1, -1}, {0, 0}, {ex / 2, ez / 3}, {ex, ez}, {ex + 1, ez + 1}, {nan, 1e30f}};
    for (const auto& p : points) Query(map, p[0], p[1]);
    orgl::ReleaseOwnedResource(map);
  }
  // Outside the branch so refused files count too: a short body is detected only after the block
  // is allocated.
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  talv::fixtures::MhvGrid small;
  small.heights = {0.0f, 0.5f, 0.25f, 1.0f};
  talv::fixtures::MhvGrid bumpy;
  bumpy.width = 4;
  bumpy.height = 3;
  bumpy.cellSize = 2.5f;
  bumpy.minHeight = -4;
  bumpy.maxHeight = 9;
  // (4 + 1)·(3 + 1) = 20 vertices.
  for (int i = 0; i < 20; ++i) {
    // i * 7 % 13 spans 0 to 12, so heights run from -4 to 8, inside the declared range.
    bumpy.heights.push_back(static_cast<f32>(i * 7 % 13) - 4);
    // Split 0 picks triangle types 0 and 1; 1 and 2 both pick types 2 and 3.
    bumpy.splits.push_back(static_cast<u8>(i % 3));
  }
  return {talv::fixtures::WriteMhvFile(small), talv::fixtures::WriteMhvFile(bumpy)};
}
