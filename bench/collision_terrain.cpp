// Queries per second on one thread of a box against a 2,000-triangle mesh
// (a rolling 40 × 25 grid in a tree of 8-triangle leaves, 4 children per
// node) and against a 64 × 64 height map: each of the four pair operations
// over 1024 boxes placed about the surface, of which about half touch it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/collision/mesh.h"
#include "engine/collision/pair_tests.h"
#include "engine/core/stream.h"
#include "tools/fixtures/collision_blocks.h"
#include "tools/fixtures/mhv_file.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

constexpr size_t kBoxes = 1024;

// Stays within ±0.8 and repeats about every 18 units in x and 23 in z. The mesh, the height map
// and the box placement all use it, so the boxes follow the surface they are tested against.
f32 Ground(f32 x, f32 z) { return 0.8f * std::sin(0.35f * x) * std::cos(0.27f * z); }

// Boxes of random size and turn whose centres lie within ±1 of the ground.
std::vector<orgl::SBoxShape> BoxesOver(f32 extentX, f32 extentZ) {
  std::mt19937 random(9);
  // Centres keep 1 unit away from the borders: over the 40-wide mesh, x runs from 1 to 39.
  std::uniform_real_distribution<f32> u(-1, 1), x(1, extentX - 1), z(1, extentZ - 1), size(0.3f, 0.8f);
  std::vector<orgl::SBoxShape> boxes;
  for (size_t i = 0; i < kBoxes; ++i) {
    const f32 px = x(random), pz = z(random);
    S_FLOAT_VECTOR4 axis{u(random), u(random), u(random), 0};
    // The small addend keeps the division below finite even if all three components come out as 0.
    const f32 length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z) + 1e-3f;
    // Half the turn, up to ±1.5 radians, so a box turns by up to 3 radians either way. Dividing
    // the sine by the length scales the axis in the same step.
    const f32 half = u(random) * 1.5f, s = std::sin(half) / length;
    orgl::SBoxShape box;
    // Since u lies in ±1, the centre ends up between 0.2 below and 1.8 above the ground. Boxes
    // near the top of that range tend to clear the surface, while the lower ones cut it.
    orgl::BoxInitRotation(&box, {px, Ground(px, pz) + 0.8f + u(random), pz, 1}, {axis.x * s, axis.y * s, axis.z * s, std::cos(half)},
                          {size(random), size(random), size(random), 0});
    boxes.push_back(box);
  }
  return boxes;
}

struct MeshScene {
  MeshScene() {
    std::vector<talv::fixtures::Vec3> vertices;
    std::vector<talv::fixtures::Tri> triangles;
    // 40 × 25 cells of two triangles give the 2,000 triangles; the 41 × 26 = 1,066 vertices fit
    // the u16 indices.
    const int nx = 40, nz = 25;
    for (int j = 0; j <= nz; ++j)
      for (int i = 0; i <= nx; ++i)
        vertices.push_back({static_cast<f32>(i), Ground(static_cast<f32>(i), static_cast<f32>(j)), static_cast<f32>(j)});
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i) {
        // Vertices are stored row by row, nx + 1 to a row, so c lies one row after a. For i = 0, j
        // = 1: a = 41, b = 42, c = 82, d = 83.
        const u16 a = static_cast<u16>(j * (nx + 1) + i), b = static_cast<u16>(a + 1),
                  c = static_cast<u16>(a + nx + 1), d = static_cast<u16>(c + 1);
        // Both triangles share the edge from b to c and are wound so that the cross product of
        // their edges points up (+y). Swapping two indices would turn a face over.
        triangles.push_back({a, c, b});
        triangles.push_back({b, c, d});
      }
    block = talv::fixtures::WriteMeshBlock(talv::fixtures::BuildMeshTree(vertices, triangles, 8, 4));
    orgl::InitMeshShape(&mesh, false, block.data(), block.size(), {0, 0, 0, 1}, 1.0f, false);
    // The identity rotation, with the zero position above, leaves the mesh where Ground put it,
    // which is what BoxesOver assumes.
    orgl::MeshSetRotation(&mesh, {0, 0, 0, 1});
    boxes = BoxesOver(nx, nz);
  }
  // Holds the bytes from which the mesh shape was initialised, so it is kept beside the shape for
  // the scene's whole life.
  std::vector<u8> block;
  orgl::SMeshShape mesh;
  std::vector<orgl::SBoxShape> boxes;
};

struct MapScene {
  MapScene() : memory(1u << 20) {
    heap.Initialize(memory.data(), memory.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    talv::fixtures::MhvGrid grid;
    grid.width = grid.height = 64;
    // The declared range of ±1 encloses Ground's ±0.8.
    grid.minHeight = -1;
    grid.maxHeight = 1;
    for (int j = 0; j <= 64; ++j)
      for (int i = 0; i <= 64; ++i) {
        // 65 × 65 corners for 64 × 64 cells, x running fastest, as in the mesh's vertex order.
        grid.heights.push_back(Ground(static_cast<f32>(i), static_cast<f32>(j)));
        // The split bit alternates like a chessboard, so both values occur equally often across
        // the cells.
        grid.splits.push_back(static_cast<u8>((i + j) & 1));
      }
    const std::vector<u8> file = talv::fixtures::WriteMhvFile(grid);
    orgl::CByteArrayInputStream stream;
    stream.Open(file.data(), 0, file.size());
    shape.map = orgl::CreateHeightMapCollision(&stream, &heap);
    // Comes after shape.map is set, as the shape is all that this call is given.
    orgl::HeightMapRefreshShape(&shape);
    boxes = BoxesOver(64, 64);
  }
  std::vector<u8> memory;
  orgl::CMemoryAllocator heap;
  orgl::SHeightMapShape shape{};
  std::vector<orgl::SBoxShape> boxes;
};

// One static scene per type, built on the first call. The four mesh benchmarks share one MeshScene
// and the four map ones one MapScene, and each calls Get before its timed loop.
template <typename Scene>
Scene& Get() {
  static Scene scene;
  return scene;
}

// Like a ring over the 1024 boxes: the query must return something that converts to bool, and the
// true results are counted as it goes. A run of fewer than 1024 iterations sees only the first
// boxes.
template <typename Query>
void Run(benchmark::State& state, const std::vector<orgl::SBoxShape>& boxes, Query query) {
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const bool hit = query(boxes[i]);
    benchmark::DoNotOptimize(hit);
    hits += hit ? 1 : 0;
    i = (i + 1) % kBoxes;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // The share of queries that returned true: 512 hits in 1024 iterations give 0.5. It checks that
  // the boxes are a real mix of both outcomes.
  state.counters["yes"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}

void BM_BoxMeshPenetration(benchmark::State& state) {
  const MeshScene& s = Get<MeshScene>();
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) {
    S_FLOAT_VECTOR4 a, b, n;
    return orgl::ComputePenetrationBoxMesh(&a, &b, box, s.mesh, &n);
  });
}
BENCHMARK(BM_BoxMeshPenetration);

void BM_BoxMeshContacts(benchmark::State& state) {
  const MeshScene& s = Get<MeshScene>();
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) {
    // A fresh set for each query, so contacts do not pile up from box to box; its construction is
    // part of the time.
    orgl::CollisionContactSet set;
    // Reduces the result to zero or non-zero, so that "yes" counts boxes with contacts rather than
    // the contacts themselves.
    return orgl::CollectContactsBoxMesh(&set, box, s.mesh) != 0;
  });
}
BENCHMARK(BM_BoxMeshContacts);

void BM_BoxMeshSeparation(benchmark::State& state) {
  const MeshScene& s = Get<MeshScene>();
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) {
    S_FLOAT_VECTOR4 a, b;
    return orgl::ComputeSeparationBoxMesh(&a, &b, box, s.mesh);
  });
}
BENCHMARK(BM_BoxMeshSeparation);

void BM_BoxMeshOverlap(benchmark::State& state) {
  const MeshScene& s = Get<MeshScene>();
  // Asks for no points or normal, unlike the penetration and separation queries.
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) { return orgl::TestOverlapBoxMesh(box, s.mesh); });
}
BENCHMARK(BM_BoxMeshOverlap);

// The map rows use boxes spread over 64 × 64 instead of 40 × 25. The random sequence is the same
// but scaled to another extent, so the boxes meet other parts of the ground than in the mesh rows.
void BM_BoxHeightMapPenetration(benchmark::State& state) {
  const MapScene& s = Get<MapScene>();
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) {
    S_FLOAT_VECTOR4 a, b, n;
    return orgl::ComputePenetrationBoxHeightMap(&a, &b, box, s.shape, &n);
  });
}
BENCHMARK(BM_BoxHeightMapPenetration);

void BM_BoxHeightMapContacts(benchmark::State& state) {
  const MapScene& s = Get<MapScene>();
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) {
    orgl::CollisionContactSet set;
    // The same reduction as for the mesh, which keeps the two "yes" figures comparable in meaning.
    return orgl::CollectContactsBoxHeightMap(&set, box, s.shape) != 0;
  });
}
BENCHMARK(BM_BoxHeightMapContacts);

void BM_BoxHeightMapSeparation(benchmark::State& state) {
  const MapScene& s = Get<MapScene>();
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) {
    S_FLOAT_VECTOR4 a, b;
    return orgl::ComputeSeparationBoxHeightMap(&a, &b, box, s.shape);
  });
}
BENCHMARK(BM_BoxHeightMapSeparation);

void BM_BoxHeightMapOverlap(benchmark::State& state) {
  const MapScene& s = Get<MapScene>();
  Run(state, s.boxes, [&](const orgl::SBoxShape& box) { return orgl::TestOverlapBoxHeightMap(box, s.shape); });
}
BENCHMARK(BM_BoxHeightMapOverlap);

}  // namespace
