// ns per ground query on a 256×256 height map (height alone, and height with
// the smoothed normal) and ns per frustum test of an axis-aligned box.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/collision/frustum.h"
#include "engine/collision/height_map.h"
#include "tools/fixtures/mhv_file.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// The heap runs on the bytes of memory, so that vector must keep its size after Initialize, and
// both must live as long as the map.
struct Terrain {
  Terrain() : memory(4u << 20) {
    heap.Initialize(memory.data(), memory.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                    orgl::kHeapClassCount);
    // A fixed seed gives the same terrain and the same query points on every run with the same
    // standard library.
    std::mt19937 random(3);
    std::uniform_real_distribution<f32> height(0, 40);
    talv::fixtures::MhvGrid grid;
    grid.width = grid.height = 256;
    grid.cellSize = 4;
    grid.maxHeight = 40;
    // Heights belong to cell corners, so 256 cells a side need 257 values: 66,049 heights, each
    // with a random split bit.
    for (int i = 0; i < 257 * 257; ++i) {
      grid.heights.push_back(height(random));
      grid.splits.push_back(static_cast<u8>(random() & 1));
    }
    const std::vector<u8> file = talv::fixtures::WriteMhvFile(grid);
    orgl::CByteArrayInputStream stream;
    stream.Open(file.data(), 0, file.size());
    map = orgl::CreateHeightMapCollision(&stream, &heap);
    // 256 cells of size 4 span 1024, the range from which the query points are drawn.
    std::uniform_real_distribution<f32> coordinate(0, 1024);
    for (int i = 0; i < 4096; ++i) points.push_back({coordinate(random), coordinate(random)});
  }
  std::vector<u8> memory;
  orgl::CMemoryAllocator heap;
  orgl::CHeightMapCollision* map;
  std::vector<std::pair<f32, f32>> points;
};

Terrain& GetTerrain() {
  static Terrain terrain;
  return terrain;
}

void BM_HeightMapGetHeight(benchmark::State& state) {
  Terrain& t = GetTerrain();
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index only because there are exactly 4096 points, a power of two: query
    // 4096 reads point 0 again. Change both together.
    const auto& p = t.points[i++ & 4095];
    benchmark::DoNotOptimize(orgl::HeightMapGetHeight(t.map, p.first, p.second));
  }
}
BENCHMARK(BM_HeightMapGetHeight);

void BM_HeightMapGetHeightAndNormal(benchmark::State& state) {
  Terrain& t = GetTerrain();
  size_t i = 0;
  S_FLOAT_VECTOR4 normal;
  for (auto _ : state) {
    const auto& p = t.points[i++ & 4095];
    benchmark::DoNotOptimize(orgl::HeightMapGetHeightAndNormal(t.map, &normal, p.first, p.second));
    // Keeps the normal alive as well; otherwise the compiler could drop work whose only result is
    // the normal.
    benchmark::DoNotOptimize(normal);
  }
}
BENCHMARK(BM_HeightMapGetHeightAndNormal);

void BM_FrustumContainsBoundingBox(benchmark::State& state) {
  // 90° perspective, near 1, far 500, looking down +z.
  const f32 q = 500.0f / 499.0f;
  // Row-vector layout, with the translation in the last row. Depth is (z * q - q) / z: z = 1 gives
  // 0, and z = 500 gives 499q / 500 = 1.
  const orgl::S_FLOAT_MATRIX44 m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}}};
  orgl::SFrustum frustum;
  orgl::BuildFrustumPlanes(&frustum, m, true, 2);
  std::mt19937 random(5);
  std::uniform_real_distribution<f32> coordinate(-400, 400);
  std::vector<orgl::SBoundingBox> boxes;
  for (int i = 0; i < 4096; ++i) {
    // y is squeezed to ±100 and z shifted to -100..700, so some centres lie behind the near plane
    // and some past the far one, and the test meets both kinds of box.
    const S_FLOAT_VECTOR4 c{coordinate(random), coordinate(random) * 0.25f, coordinate(random) + 300, 0};
    // The larger corner comes first, then the smaller; each box is a cube 4 wide.
    boxes.push_back({{c.x + 2, c.y + 2, c.z + 2, 0}, {c.x - 2, c.y - 2, c.z - 2, 0}});
  }
  size_t i = 0, inside = 0;
  for (auto _ : state) inside += orgl::FrustumContainsBoundingBox(boxes[i++ & 4095], frustum);
  benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_FrustumContainsBoundingBox);

}  // namespace
