#include "engine/collision/height_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/collision/collision_test_support.h"
#include "engine/core/system.h"
#include "tools/fixtures/mhv_file.h"

namespace {

using namespace orgl;
using collision_test::Grid;
using collision_test::Heap;
using collision_test::LoadHeightMap;
using collision_test::Map;
using collision_test::Near3;
using collision_test::Near4;
using collision_test::P;
using talv::fixtures::MhvGrid;
using talv::fixtures::WriteMhvFile;

// Heights are stored in 2^24 steps of the range: compare with room for that.
constexpr f32 kHeightTolerance = 1e-5f;

u32 TypeAt(const CHeightMapCollision* map, f32 x, f32 z) {
  SHeightMapSample s{};
  s.x = x;
  s.z = z;
  HeightMapSample(map, &s);
  return s.type;
}

S_FLOAT_VECTOR4 NormalAt(const CHeightMapCollision* map, f32 x, f32 z) {
  S_FLOAT_VECTOR4 n;
  HeightMapGetNormal(map, &n, x, z);
  return n;
}

S_FLOAT_VECTOR4 Unit(S_FLOAT_VECTOR4 v) {
  Vec3Normalize(&v, &v);
  v.w = 0;
  return v;
}

S_FLOAT_VECTOR4 FaceNormal(S_FLOAT_VECTOR4 a, S_FLOAT_VECTOR4 b, S_FLOAT_VECTOR4 c) {
  S_FLOAT_VECTOR4 n = PlaneFromPoints(&a, &b, &c);
  n.w = 0;
  return n;
}

TEST(HeightMapLoad, SmallestGrid) {
  Heap heap;
  const std::vector<u8> bytes = WriteMhvFile(Grid(1, 1, 2.0f, -1.0f, 3.0f, [](int c, int r) { return c + r - 1.0f; }));
  ASSERT_EQ(bytes.size(), 48u);
  CHeightMapCollision* map = LoadHeightMap(bytes, &heap.heap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetRefCount(), 1u);
  EXPECT_FALSE(map->IsSafe());
  EXPECT_EQ(map->m_range, 4.0f);
  EXPECT_FLOAT_EQ(map->m_heightScale, 4.0f * kHeightMapStepFactor);
  EXPECT_EQ(map->m_extentX, 2.0f);
  EXPECT_EQ(map->m_extentZ, 2.0f);
  EXPECT_EQ(map->m_offsetX, 0.0f);
  EXPECT_EQ(map->m_allocator, &heap.heap);
  // The image is kept byte for byte.
  EXPECT_EQ(std::memcmp(&map->Header(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(heap.heap.GetUsedSizeByTag(kAllocTagHeightMap), heap.heap.GetUsedSize());
  EXPECT_NEAR(HeightMapGetHeight(map, 2, 2), 1.0f, kHeightTolerance);
  ReleaseOwnedResource(map);
  EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
}

TEST(HeightMapLoad, RefusesMalformedFiles) {
  const std::vector<u8> good = WriteMhvFile(Grid(1, 1, 1, 0, 1, [](int, int) { return 0.0f; }));
  auto with = [&](size_t offset, const void* value, size_t size) {
    std::vector<u8> b = good;
    std::memcpy(b.data() + offset, value, size);
    return b;
  };
  auto grid = [](u16 w, u16 h, f32 cell, f32 min, f32 max) {
    return WriteMhvFile(Grid(w, h, cell, min, max, [](int, int) { return 0.0f; }));
  };
  const u32 size49 = 49;
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  // w = h = 32767: (w + 1)(h + 1)·4 wraps to 0 in 32 bits, so a bare header
  // with total size 32 would pass a 32-bit check.
  std::vector<u8> wrapping = std::vector<u8>(good.begin(), good.begin() + 32);
  const u32 size32 = 32;
  const u16 big = 32767;
  std::memcpy(wrapping.data() + 12, &size32, 4);
  std::memcpy(wrapping.data() + 16, &big, 2);
  std::memcpy(wrapping.data() + 18, &big, 2);

  struct Case {
    const char* name;
    std::vector<u8> bytes;
  } cases[] = {
      {"total size 49", with(12, &size49, 4)},
      {"magic", with(0, "_MHW", 4)},
      {"version", with(4, "0101", 4)},
      {"short body", std::vector<u8>(good.begin(), good.end() - 1)},
      {"short header", std::vector<u8>(good.begin(), good.begin() + 31)},
      {"empty", {}},
      {"size wraps in 32 bits", wrapping},
      {"no columns", grid(0, 3, 1, 0, 1)},
      {"no rows", grid(3, 0, 1, 0, 1)},
      {"zero cell", grid(1, 1, 0, 0, 1)},
      {"negative cell", grid(1, 1, -1, 0, 1)},
      {"NaN cell", grid(1, 1, nan, 0, 1)},
      {"infinite cell", grid(1, 1, inf, 0, 1)},
      {"extent overflows", grid(4, 1, 3e38f, 0, 1)},
      {"NaN min", grid(1, 1, 1, nan, 1)},
      {"infinite max", grid(1, 1, 1, 0, inf)},
      {"min above max", grid(1, 1, 1, 2, 1)},
      {"range overflows", grid(1, 1, 1, -3e38f, 3e38f)},
  };
  for (const Case& c : cases) {
    Heap heap;
    EXPECT_EQ(LoadHeightMap(c.bytes, &heap.heap), nullptr) << c.name;
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u) << c.name;
  }
  // Flat maps (min = max) are fine.
  Heap heap;
  CHeightMapCollision* flat = LoadHeightMap(grid(2, 2, 1, 5, 5), &heap.heap);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(HeightMapGetHeight(flat, 0.5f, 0.5f), 5.0f);
  ReleaseOwnedResource(flat);
}

TEST(HeightMapLoad, AllocationFailureAndMissingHeap) {
  const std::vector<u8> bytes = WriteMhvFile(Grid(40, 40, 1, 0, 1, [](int, int) { return 0.0f; }));
  Heap small(4096);
  EXPECT_EQ(LoadHeightMap(bytes, &small.heap), nullptr);
  // Without an allocator the device heap is used; there is no system object here.
  ASSERT_EQ(g_pSystem, nullptr);
  EXPECT_EQ(LoadHeightMap(bytes, nullptr), nullptr);
}

TEST(HeightMapQuery, DiagonalTakesTheFarTriangle) {
  struct Case {
    u8 split;
    f32 x, z;
    u32 type;
  } cases[] = {
      {0, 0.25f, 0.75f, 1},  // on the split-0 diagonal
      {0, 0.25f, 0.5f, 0},
      {0, 0.75f, 0.5f, 1},
      {7, 0.5f, 0.5f, 2},    // on the nonzero diagonal; the whole byte counts
      {1, 0.5f, 0.75f, 2},
      {1, 0.75f, 0.5f, 3},
  };
  for (const Case& c : cases) {
    Map m(Grid(2, 2, 1, 0, 1, [](int, int) { return 0.0f; }, c.split));
    EXPECT_EQ(TypeAt(m.map, c.x, c.z), c.type) << int(c.split) << " " << c.x << "," << c.z;
  }
}

TEST(HeightMapQuery, HeightsAgreeAcrossQueriesAndLieOnTheTriangle) {
  std::mt19937 random(7);
  std::uniform_real_distribution<f32> height(-3, 5);
  MhvGrid g = Grid(6, 5, 2.0f, -3, 5, [&](int, int) { return height(random); });
  for (size_t i = 0; i < g.splits.size(); ++i) g.splits[i] = random() % 3 == 0 ? 0 : static_cast<u8>(random());
  Map m(g);
  std::uniform_real_distribution<f32> x(-1, 13), z(-1, 11);
  for (int i = 0; i < 500; ++i) {
    const f32 px = x(random), pz = z(random);
    const f32 own = HeightMapGetHeight(m.map, px, pz);
    S_FLOAT_VECTOR4 n;
    EXPECT_NEAR(HeightMapGetHeightAndNormal(m.map, &n, px, pz), own, 1e-4f) << px << "," << pz;
    STriangle t;
    const f32 h = HeightMapGetTriangleAndHeight(m.map, &t, px, pz);
    EXPECT_NEAR(h, own, 1e-4f);
    // The point at that height is on the triangle's plane (inside it within the grid).
    const S_FLOAT_VECTOR4 p = P(px, h, pz);
    EXPECT_NEAR(Vec3Dot(&t.plane, &p) + t.plane.w, 0.0f, 1e-4f);
    if (px >= 0 && px <= 12 && pz >= 0 && pz <= 10) {
      EXPECT_TRUE(TriangleContainsPoint(t, p)) << px << "," << pz;
    }
  }
}

TEST(HeightMapQuery, QuantisedVertexHeights) {
  Map m(Grid(2, 2, 1, -10, 10, [](int c, int r) { return c * 3.3f - r * 1.7f; }));
  for (int r = 0; r <= 2; ++r)
    for (int c = 0; c <= 2; ++c)
      EXPECT_NEAR(HeightMapGetHeight(m.map, c, r), c * 3.3f - r * 1.7f, 1e-4f);
}

TEST(HeightMapQuery, NegativeCoordinatesExtrapolateFromCellZero) {
  // h = x + 2z on a 2×2 grid: the first cell's plane continues outside.
  Map m(Grid(2, 2, 1, 0, 6, [](int c, int r) { return c + 2.0f * r; }));
  EXPECT_NEAR(HeightMapGetHeight(m.map, -0.5f, 0.25f), 0.0f, kHeightTolerance);
  EXPECT_NEAR(HeightMapGetHeight(m.map, 0.25f, -0.75f), -1.25f, kHeightTolerance);
  S_FLOAT_VECTOR4 n;
  EXPECT_NEAR(HeightMapGetHeightAndNormal(m.map, &n, -0.5f, 0.25f), 0.0f, kHeightTolerance);
}

TEST(HeightMapQuery, FarBorderUsesTheLastColumn) {
  // Not a plane, so the last cell's near and far columns differ.
  Map m(Grid(2, 2, 1, 0, 10, [](int c, int r) { return c * c + 0.5f * r; }));
  SHeightMapQuery q;
  HeightMapBuildQuery(m.map, &q, 2.0f, 0.5f);
  EXPECT_EQ(q.cx, 1);
  EXPECT_EQ(q.fx, 0.0f);
  EXPECT_EQ(q.u, 0.0f);  // type 1: u from the far side
  EXPECT_EQ(q.type, 1u);
  EXPECT_NEAR(HeightMapQueryHeight(q), 4.25f, kHeightTolerance);
  EXPECT_NEAR(HeightMapGetHeight(m.map, 2.0f, 0.5f), 4.25f, kHeightTolerance);
  EXPECT_NEAR(HeightMapGetHeight(m.map, 2.0f, 2.0f), 5.0f, kHeightTolerance);
}

// Every point of the far border lines and corners (x = width or z = depth,
// placed away from the origin) gets the triangle of the last cell, the same
// one the height comes from, and the normal it has just inside the border.
TEST(HeightMapQuery, FarBorderTrianglesAreTheLastCells) {
  std::mt19937 random(12);
  std::uniform_real_distribution<f32> height(-2, 4);
  MhvGrid g = Grid(4, 3, 2.0f, -2, 4, [&](int, int) { return height(random); });
  for (size_t i = 0; i < g.splits.size(); ++i) g.splits[i] = i % 3 == 0 ? 0 : 1;
  Map m(g);
  SHeightMapShape shape{};
  shape.map = m.map;
  HeightMapSetCenter(&shape, P(30, 1, -20));
  const f32 ox = m.map->m_offsetX, oz = m.map->m_offsetZ, width = 8.0f, depth = 6.0f;
  std::vector<std::pair<f32, f32>> points;  // local x, z
  for (f32 t = 0; t <= 8.0f; t += 0.5f) {
    if (t <= depth) points.emplace_back(width, t);
    points.emplace_back(t, depth);
  }
  for (const auto& [lx, lz] : points) {
    const f32 x = lx - ox, z = lz - oz;
    i32 cx, cz;
    HeightMapGetCell(m.map, &cx, &cz, lx, lz);
    ASSERT_TRUE(cx == 3 || lx < width) << lx << "," << lz;
    ASSERT_TRUE(cz == 2 || lz < depth) << lx << "," << lz;
    SHeightMapSample sample{};
    sample.x = x;
    sample.z = z;
    HeightMapSample(m.map, &sample);
    STriangle cell[2];
    HeightMapGetCellTriangles(m.map, cell, cx, cz);
    const STriangle& own = cell[sample.type & 1];
    STriangle t;
    const f32 h = HeightMapGetTriangleAndHeight(m.map, &t, x, z);
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(Near3(t.v[k], P(own.v[k].x - ox, own.v[k].y - m.map->m_offsetY, own.v[k].z - oz), 1e-4f))
          << lx << "," << lz << " vertex " << k;
    S_FLOAT_VECTOR4 n;
    EXPECT_NEAR(HeightMapGetHeightAndNormal(m.map, &n, x, z), h, 1e-4f);
    // On the triangle's plane, within its cell (the border is one of its edges).
    const S_FLOAT_VECTOR4 on = P(x, h, z);
    EXPECT_NEAR(Vec3Dot(&t.plane, &on) + t.plane.w, 0.0f, 1e-4f) << lx << "," << lz;
    for (const S_FLOAT_VECTOR4& v : t.v) {
      EXPECT_LE(std::fabs(v.x - x), 2.0f + 1e-4f) << lx << "," << lz;
      EXPECT_LE(std::fabs(v.z - z), 2.0f + 1e-4f) << lx << "," << lz;
    }
    STriangle neighbours[18];
    HeightMapGetNeighbourTriangles(m.map, neighbours, x, z);
    EXPECT_TRUE(Near3(neighbours[8 + (sample.type & 1)].v[0], t.v[0], 1e-4f)) << lx << "," << lz;
    // Just inside the border the normal is the same.
    const f32 ix = lx == width ? x - 1e-3f : x, iz = lz == depth ? z - 1e-3f : z;
    EXPECT_TRUE(Near4(n, NormalAt(m.map, ix, iz), 1e-5f)) << lx << "," << lz;
  }
}

TEST(HeightMapNormal, UniformSlopeGivesThePlaneNormalInEveryBand) {
  for (u8 split : {0, 1}) {
    Map m(Grid(3, 3, 2, -1, 3, [](int c, int r) { return 0.2f * c + 0.1f * r; }, split));
    const S_FLOAT_VECTOR4 expected = Unit(P(-0.1f, 1, -0.05f));
    struct Case {
      const char* band;
      f32 fx, fz;
    } cases[] = {
        {"corner (1,1)", 0.02f, 0.04f}, {"corner (1,2)", 0.05f, 1.97f}, {"corner (2,1)", 1.95f, 0.05f},
        {"corner (2,2)", 1.99f, 1.99f}, {"face", 0.6f, 0.5f},          {"face", 1.5f, 1.3f},
        {"left edge", 0.05f, 0.8f},     {"right edge", 1.96f, 0.8f},   {"near edge", 0.8f, 0.06f},
        {"far edge", 0.8f, 1.95f},      {"diagonal", 0.99f, 0.99f},    {"diagonal", 0.99f, 1.0f},
    };
    for (const Case& c : cases)
      EXPECT_TRUE(Near4(NormalAt(m.map, 2 + c.fx, 2 + c.fz), expected)) << int(split) << " " << c.band;
  }
}

TEST(HeightMapNormal, BandsPickVertexEdgeAndFaceNormals) {
  // A peak at vertex (1, 1) of a 3×3 grid with cell 1, split 0.
  Map m(Grid(3, 3, 1, 0, 1, [](int c, int r) { return c == 1 && r == 1 ? 1.0f : 0.0f; }));
  // Corner band: a peak along both axes adds no tilt.
  EXPECT_TRUE(Near4(NormalAt(m.map, 1.02f, 1.03f), P(0, 1, 0)));
  // Middle of the type-0 triangle (1,1), (1,2), (2,1): its face normal.
  const S_FLOAT_VECTOR4 top = P(1, 1, 1), north = P(1, 0, 2), east = P(2, 0, 1);
  EXPECT_TRUE(Near4(NormalAt(m.map, 1.3f, 1.3f), FaceNormal(top, north, east)));
  // Left edge band: the average of that face and its neighbour across x = 1,
  // which only falls along z (normal (0, 1, 1)); neither leans across the
  // edge the other way.
  const S_FLOAT_VECTOR4 a = Unit(P(1, 1, 1)), b = Unit(P(0, 1, 1));
  EXPECT_TRUE(Near4(NormalAt(m.map, 1.02f, 1.5f), Unit(P(a.x + b.x, a.y + b.y, a.z + b.z))));

  // Convex along x: the faces either side of x = 1 lean the same way, so the edge averages them.
  Map bowl(Grid(3, 3, 1, 0, 1, [](int c, int) { return 0.1f * c * c; }));
  const S_FLOAT_VECTOR4 left = Unit(P(-0.1f, 1, 0)), right = Unit(P(-0.3f, 1, 0));
  EXPECT_TRUE(Near4(NormalAt(bowl.map, 1.02f, 1.5f), Unit(P(left.x + right.x, left.y + right.y, 0))));
  EXPECT_TRUE(Near4(NormalAt(bowl.map, 1.3f, 1.5f), right));
}

TEST(HeightMapNormal, RidgeAlongAnEdgeGivesTheCreaseNormal) {
  // Column 1 is a ridge; the two sides fall by different amounts, so the
  // faces' average would lean towards +x.
  Map m(Grid(3, 3, 1, 0, 1, [](int c, int) { return c == 1 ? 1.0f : (c == 0 ? 0.5f : 0.0f); }));
  EXPECT_TRUE(Near4(NormalAt(m.map, 1.02f, 1.5f), P(0, 1, 0)));
  EXPECT_TRUE(Near4(NormalAt(m.map, 0.97f, 1.5f), P(0, 1, 0)));  // from the other side
  EXPECT_TRUE(Near4(NormalAt(m.map, 1.5f, 1.5f), Unit(P(1, 1, 0))));
}

TEST(HeightMapNormal, RidgeAlongTheDiagonalGivesTheCreaseNormal) {
  // Split 0 cuts cell (1, 1) along (2, 1)–(1, 2); both are high, the other
  // two corners low by different amounts, so the faces' average would tilt.
  Map m(Grid(3, 3, 1, 0, 1, [](int c, int r) {
    if (c + r == 3) return 1.0f;
    return c == 2 && r == 2 ? 0.5f : 0.0f;
  }));
  EXPECT_TRUE(Near4(NormalAt(m.map, 1.48f, 1.49f), P(0, 1, 0)));
  EXPECT_TRUE(Near4(NormalAt(m.map, 1.51f, 1.5f), P(0, 1, 0)));
}

TEST(HeightMapShape, CenterBoundsAndFrames) {
  Map m(Grid(4, 2, 2, 1, 3, [](int c, int) { return 1.0f + 0.25f * c; }));
  SHeightMapShape shape{m.map, 0, 0, 0, 0, 0, 0, 0};
  const S_FLOAT_VECTOR4 p = P(10, 4, -6);
  HeightMapSetCenter(&shape, p);
  EXPECT_TRUE(Near4(HeightMapGetCenter(shape), P(10, 4, -6, 1)));
  EXPECT_EQ(shape.offsetX, m.map->m_offsetX);
  EXPECT_EQ(shape.offsetY, m.map->m_offsetY);
  EXPECT_EQ(shape.extentX, 8.0f);
  EXPECT_EQ(shape.maxHeight, 3.0f);
  SBoundingBox b;
  HeightMapGetBounds(&b, shape);
  EXPECT_TRUE(Near4(b.max, P(14, 5, -4, 0)));
  EXPECT_TRUE(Near4(b.min, P(6, 3, -8, 0)));

  // World (6, ·, −8) is the map's vertex (0, 0) of own height 1; world
  // heights are own heights + 2 (offset y = 2 − 4).
  EXPECT_NEAR(HeightMapGetHeight(m.map, 7, -7), 1.125f, kHeightTolerance);
  S_FLOAT_VECTOR4 n;
  EXPECT_NEAR(HeightMapGetHeightAndNormal(m.map, &n, 7, -7), 3.125f, kHeightTolerance);
  EXPECT_TRUE(HeightMapContainsPoint(shape, P(7, 1.1f, -7)));
  EXPECT_FALSE(HeightMapContainsPoint(shape, P(7, 1.2f, -7)));
}

TEST(HeightMapShape, Scale) {
  Map m(Grid(2, 2, 1, -1, 1, [](int c, int) { return c - 1.0f; }));
  SHeightMapShape shape{m.map, 0, 0, 0, 0, 0, 0, 0};
  HeightMapSetCenter(&shape, P(0, 0, 0));
  HeightMapScale(m.map, P(2, 3, 4));
  HeightMapRefreshShape(&shape);
  EXPECT_EQ(m.map->Header().cellSize, 2.0f);
  EXPECT_EQ(shape.maxHeight, 3.0f);
  EXPECT_EQ(shape.minHeight, -3.0f);
  EXPECT_EQ(m.map->m_range, 6.0f);
  EXPECT_EQ(shape.extentX, 4.0f);
  EXPECT_EQ(shape.offsetX, 2.0f);
  EXPECT_EQ(shape.offsetZ, 4.0f);  // offset z follows s.z
  EXPECT_NEAR(HeightMapGetHeight(m.map, 1, 0), 1.5f, 1e-4f);
}

TEST(HeightMapTriangles, NeighboursRepeatBorderHeights) {
  Map m(Grid(2, 2, 1, 0, 5, [](int c, int r) { return c + 1.5f * r; }, 1));
  STriangle t[18];
  HeightMapGetNeighbourTriangles(m.map, t, 0.5f, 0.25f);
  // Cell (−1, −1): positions advance by whole cells, heights are vertex (0, 0)'s.
  // Split 1: first = (c, r + 1), (c + 1, r + 1), (c, r).
  EXPECT_TRUE(Near4(t[0].v[0], P(-1, 0, 0, 0), kHeightTolerance));
  EXPECT_TRUE(Near4(t[0].v[1], P(0, 0, 0, 0), kHeightTolerance));
  EXPECT_TRUE(Near4(t[0].v[2], P(-1, 0, -1, 0), kHeightTolerance));
  // The query cell is the fifth pair; its second triangle is (c + 1, r), (c, r), (c + 1, r + 1).
  EXPECT_TRUE(Near4(t[9].v[0], P(1, 1, 0, 0), kHeightTolerance));
  EXPECT_TRUE(Near4(t[9].v[2], P(1, 2.5f, 1, 0), kHeightTolerance));
  for (const STriangle& tri : t) {
    EXPECT_TRUE(Near4(tri.plane, PlaneFromPoints(&tri.v[0], &tri.v[1], &tri.v[2]), 0));
    EXPECT_GT(tri.plane.y, 0.0f);  // every triangle faces up
  }
  // From cell (1, 1) the last pair lies past the far corner: the heights of vertex (2, 2).
  HeightMapGetNeighbourTriangles(m.map, t, 1.5f, 1.25f);
  EXPECT_TRUE(Near4(t[16].v[1], P(3, 5, 3, 0), kHeightTolerance));
  EXPECT_TRUE(Near4(t[17].v[0], P(3, 5, 2, 0), kHeightTolerance));
}

TEST(HeightMapTriangles, CellTrianglesAndCellRecord) {
  Map m(Grid(3, 2, 2, 0, 8, [](int c, int r) { return c + 2.0f * r; }, 0));
  STriangle t[2];
  HeightMapGetCellTriangles(m.map, t, 1, 1);
  // Split 0: type 0 then type 1 patterns, own frame, w 1.
  EXPECT_TRUE(Near4(t[0].v[0], P(2, 3, 2, 1), kHeightTolerance));
  EXPECT_TRUE(Near4(t[0].v[1], P(2, 5, 4, 1), kHeightTolerance));
  EXPECT_TRUE(Near4(t[1].v[0], P(4, 6, 4, 1), kHeightTolerance));
  const S_FLOAT_VECTOR4 slope = Unit(P(-0.5f, 1, -1));
  EXPECT_TRUE(Near3(t[0].plane, slope));
  EXPECT_TRUE(Near3(t[1].plane, slope));
  // A stray cell index stays inside the grid.
  HeightMapGetCellTriangles(m.map, t, 99, -4);
  EXPECT_TRUE(Near4(t[0].v[0], P(4, 2, 0, 1), kHeightTolerance));

  SHeightMapShape shape{m.map, 0, 0, 0, 0, 0, 0, 0};
  HeightMapSetCenter(&shape, P(0, 0, 0));  // offsets (3, 4, 2)
  SHeightMapSample s{};
  s.x = -0.5f;  // local (2.5, 1.5): cell (1, 0)
  s.z = -0.5f;
  HeightMapSample(m.map, &s);
  EXPECT_EQ(s.cell, 3 * 0 + 1);  // row stride w
  s.z += 2;
  HeightMapSample(m.map, &s);
  EXPECT_EQ(s.cell, 3 * 1 + 1);
  for (i32 type = 0; type < 4; ++type) {
    SHeightMapCellTriangle record{};
    record.cell = static_cast<u64>(s.cell);
    record.type = type;
    HeightMapGetCellTriangle(m.map, &record);
    EXPECT_TRUE(Near4(record.corners[0], P(2 - 3, 3 - 4, 2 - 2, 1), kHeightTolerance));
    EXPECT_TRUE(Near4(record.corners[2], P(4 - 3, 6 - 4, 4 - 2, 1), kHeightTolerance));
    EXPECT_TRUE(Near4(record.normal, slope)) << type;
  }
}

TEST(HeightMapQuery, RemainderMatchesFmodExactly) {
  std::mt19937 random(11);
  std::uniform_real_distribution<f32> mantissa(1, 2);
  std::uniform_int_distribution<int> exponent(-30, 30), sign(0, 1);
  auto value = [&] {
    const bool negative = sign(random) != 0;
    const f32 m = mantissa(random);
    return (negative ? -1 : 1) * std::ldexp(m, exponent(random));
  };
  const f32 inf = std::numeric_limits<f32>::infinity();
  std::vector<std::pair<f32, f32>> cases = {{0.0f, 1.0f},   {-0.0f, 1.0f}, {3.0f, 1.5f},   {-3.0f, 1.5f},
                                            {1e30f, 0.1f},  {0.3f, 0.1f},  {8388607.0f, 1}, {8388609.0f, 1},
                                            {5.0f, inf},    {inf, 2.0f},   {1.0f, 1e-45f},  {1e-45f, 3.0f}};
  for (int i = 0; i < 50000; ++i) cases.push_back({value(), std::fabs(value())});
  for (auto [x, y] : cases) {
    const f32 expected = std::fmod(x, y), actual = HeightMapRemainder(x, y);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(actual)) << x << " " << y;
    } else {
      ASSERT_EQ(std::memcmp(&expected, &actual, 4), 0) << x << " mod " << y << ": " << actual << " vs " << expected;
    }
  }
}

TEST(HeightMapQuery, WildCoordinatesStayInTheGrid) {
  Map m(Grid(3, 3, 1, 0, 1, [](int c, int r) { return 0.1f * (c + r); }));
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  const f32 values[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f};
  for (f32 x : values) {
    for (f32 z : values) {
      i32 cx = -1, cz = -1;
      HeightMapGetCell(m.map, &cx, &cz, x, z);
      EXPECT_TRUE(cx >= 0 && cx <= 2 && cz >= 0 && cz <= 2) << x << "," << z;
      SHeightMapSample s{};
      s.x = x;
      s.z = z;
      HeightMapSample(m.map, &s);
      EXPECT_TRUE(s.cell >= 0 && s.cell < 9);
      STriangle t[18];
      HeightMapGetNeighbourTriangles(m.map, t, x, z);
      HeightMapGetHeight(m.map, x, z);
    }
  }
}

}  // namespace
