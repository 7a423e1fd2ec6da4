#include "game/audio/slod_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "tools/fixtures/slod_file.h"

namespace {

namespace fx = talv::fixtures;
using V4 = orgl::S_FLOAT_VECTOR4;

// One layout holding one emitter of the shape, loaded and prepared.
class PreparedFixture {
 public:
  PreparedFixture(i16 kind, std::vector<u8> bytes, bool quaternion = false) : m_memory(1 << 20) {
    m_heap.Initialize(m_memory.data(), m_memory.size(), 4, 4, 16);
    fx::SlodLayout layout;
    layout.emitters.resize(1);
    layout.emitters[0].kind = kind;
    layout.emitters[0].flags = quaternion ? kSlodEmitterQuaternion : 0u;
    layout.emitters[0].shape = std::move(bytes);
    m_file = fx::MakeSlodFile(layout);
    orgl::CByteArrayInputStream stream;
    stream.Open(m_file.data(), 0, m_file.size());
    m_data = LoadSlodData(&stream, &m_heap);
    S_SLOD_SHAPE block;
    prepared = m_data && m_data->GetEmitterShape(0, &block) && PrepareSlodShape(block, &s);
  }
  ~PreparedFixture() {
    if (m_data) orgl::ReleaseOwnedResource(m_data);
  }
  PreparedFixture(const PreparedFixture&) = delete;
  PreparedFixture& operator=(const PreparedFixture&) = delete;

  S_SLOD_PREPARED_SHAPE s;
  bool prepared = false;

 private:
  std::vector<u8> m_memory;
  orgl::CMemoryAllocator m_heap;
  std::vector<u8> m_file;
  CSlodData* m_data = nullptr;
};

std::vector<u8> BoxBytes(fx::SlodVec position, fx::SlodVec rotation, fx::SlodVec size) {
  return fx::SlodBoxShape(position, rotation, size);
}

// A 4 x 4 square prism of height 2 at (10, 0, 10), two triangles over a
// 2 x 1 grid (each cell lists the triangles that reach into it).
std::vector<u8> SquarePrism(fx::SlodVec rotation = {0, 0, 0, 1}, f32 height = 2) {
  return fx::SlodPrismShape({10, 0, 10}, rotation, {4, height, 4}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
                            {{0, 1, 2}, {0, 2, 3}}, 2, 1, {{0, 1}, {0, 1}}, fx::kSlodEmitterShapeStart);
}

f32 PointDistance(const V4& a, const V4& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

TEST(SlodShapes, BoxFacesRotationsAndDistances) {
  PreparedFixture box(eSLOD_SHAPE_BOX, BoxBytes({0, 0, 0}, {0, 0, 0, 1}, {2, 2, 2}), true);
  ASSERT_TRUE(box.prepared);
  EXPECT_TRUE(box.s.translationOnly);
  EXPECT_TRUE(BoxContains(box.s, {1.00001f, 0, 0, 1}));
  EXPECT_FALSE(BoxContains(box.s, {1.00002f, 0, 0, 1}));
  V4 nearest;
  EXPECT_EQ(BoxNearestPoint(box.s, {0.5f, -0.25f, 0.1f, 1}, &nearest), 0.0f);
  EXPECT_EQ(nearest.x, 0.5f);
  EXPECT_EQ(nearest.y, -0.25f);
  EXPECT_EQ(BoxDistance(box.s, {0.5f, 0.5f, 0.5f, 1}), 0.0f);
  EXPECT_FLOAT_EQ(BoxDistance(box.s, {4, 5, 0, 1}), 5.0f);
  EXPECT_FLOAT_EQ(BoxNearestPoint(box.s, {4, 5, 0, 1}, &nearest), 5.0f);
  EXPECT_FLOAT_EQ(nearest.x, 1.0f);
  EXPECT_FLOAT_EQ(nearest.y, 1.0f);

  // Rotations: translation-only by the identity test, else the oriented form.
  struct Case {
    S_SLOD_VEC4 rotation;
    bool quaternion, identity;
  };
  const Case cases[] = {
      {{0, 0, 0, 0.99999f}, true, true},
      {{0, 0, 0.001f, 1}, true, false},
      {{0, 0, 0, 1.00002f}, true, false},
      {{0.00001f, 0, 0, 0}, false, true},
      {{0, 0.001f, 0, 0}, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SlodRotationIsIdentity(c.rotation, c.quaternion), c.identity) << c.rotation.w;

  // A 10 x 2 x 2 box at (5, 0, 0) turned a quarter about y lies along z.
  const f32 h = std::sqrt(0.5f);
  PreparedFixture turned(eSLOD_SHAPE_BOX, BoxBytes({5, 0, 0}, {0, h, 0, h}, {10, 2, 2}), true);
  ASSERT_TRUE(turned.prepared);
  EXPECT_FALSE(turned.s.translationOnly);
  EXPECT_TRUE(BoxContains(turned.s, {5, 0, 4.5f, 1}));
  EXPECT_FALSE(BoxContains(turned.s, {9, 0, 0, 1}));
  EXPECT_NEAR(BoxNearestPoint(turned.s, {5, 0, 8, 1}, &nearest), 3.0f, 1e-4f);
  EXPECT_NEAR(nearest.z, 5.0f, 1e-4f);
  // Euler angles are the same rotation.
  PreparedFixture euler(eSLOD_SHAPE_BOX, BoxBytes({5, 0, 0}, {0, 1.5707964f, 0, 0}, {10, 2, 2}));
  ASSERT_TRUE(euler.prepared);
  EXPECT_TRUE(BoxContains(euler.s, {5, 0, -4.5f, 1}));

  // Ring draws that cannot be met.
  CSlodRandom random{7};
  EXPECT_FALSE(BoxRandomInRing(box.s, {10, 0, 0, 1}, 20, 30, &random, &nearest));  // inner past the far corner
  EXPECT_FALSE(BoxRandomInRing(box.s, {10, 0, 0, 1}, 0, 8, &random, &nearest));    // outer short of the box
}

TEST(SlodShapes, SheetsNeedOnePlane) {
  struct Case {
    std::vector<fx::SlodVec> points;
    bool usable;
  };
  const Case cases[] = {
      {{{0, 0, 0, 1}, {4, 0, 0, 1}, {4, 0, 4, 1}, {0, 0, 4, 1}}, true},
      {{{0, 0, 0, 1}, {4, 0, 0, 1}, {4, 1, 4, 1}, {0, 0, 4, 1}}, false},  // not in one plane
      {{{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}}, false},                // collinear
      {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}}, true},
  };
  for (const Case& c : cases) {
    PreparedFixture sheet(eSLOD_SHAPE_SHEET, fx::SlodSheetShape(c.points, 2));
    EXPECT_EQ(sheet.prepared, c.usable) << c.points[2].y;
  }

  // A 4 x 4 floor sheet 2 thick.
  PreparedFixture floor(eSLOD_SHAPE_SHEET, fx::SlodSheetShape({{0, 0, 0, 1}, {4, 0, 0, 1}, {4, 0, 4, 1}, {0, 0, 4, 1}}, 2));
  ASSERT_TRUE(floor.prepared);
  EXPECT_TRUE(SheetContains(floor.s, {2, 0.9f, 2, 1}));
  EXPECT_TRUE(SheetContains(floor.s, {4, 0, 2, 1}));  // on an edge
  EXPECT_FALSE(SheetContains(floor.s, {2, 1.5f, 2, 1}));
  EXPECT_FALSE(SheetContains(floor.s, {5, 0, 2, 1}));
  V4 nearest;
  EXPECT_NEAR(SheetNearestPoint(floor.s, {2, 3, 2, 1}, &nearest), 2.0f, 1e-4f);
  EXPECT_NEAR(nearest.y, 1.0f, 1e-4f);
  EXPECT_NEAR(SheetDistance(floor.s, {7, 0, 2, 1}), 3.0f, 1e-4f);
  EXPECT_NEAR(SheetDistance(floor.s, {2, 0.5f, 2, 1}), 0.0f, 1e-5f);
  // The spread point keeps the nearest distance.
  const V4 up{0, 1, 0, 0};
  ASSERT_TRUE(SheetSpreadPoint(floor.s, {7, 0, 2, 1}, up, &nearest));
  EXPECT_NEAR(PointDistance(nearest, {7, 0, 2, 1}), 3.0f, 1e-3f);
}

TEST(SlodShapes, LineSetsAndSpread) {
  PreparedFixture line(eSLOD_SHAPE_LINE_SET, fx::SlodLineSetShape({{0, 0, 0, 1}, {10, 0, 0, 1}}, {{0, 1}}));
  ASSERT_TRUE(line.prepared);
  V4 nearest;
  EXPECT_FLOAT_EQ(LineSetNearestPoint(line.s, {13, 4, 0, 1}, &nearest), 5.0f);
  EXPECT_EQ(nearest.x, 10.0f);
  EXPECT_EQ(nearest.y, 0.0f);
  EXPECT_FLOAT_EQ(LineSetDistance(line.s, {5, 0, 2, 1}), 2.0f);
  // One segment: the spread point is its nearest point.
  ASSERT_TRUE(LineSetSpreadPoint(line.s, {5, 0, 2, 1}, {0, 1, 0, 0}, &nearest));
  EXPECT_NEAR(nearest.x, 5.0f, 1e-4f);
  EXPECT_NEAR(nearest.z, 0.0f, 1e-4f);
  // A line set of one point is unusable.
  PreparedFixture lone(eSLOD_SHAPE_LINE_SET, fx::SlodLineSetShape({{0, 0, 0, 1}}, {{0, 0}}));
  EXPECT_FALSE(lone.prepared);

  // A zero sum rises along the top vector by the square root of m2.
  const V4 p{1, 2, 3, 1}, top{0, 0, 1, 0};
  ASSERT_TRUE(SpreadPosition(p, top, {0, 0, 0, 0}, 9.0f, &nearest));
  EXPECT_FLOAT_EQ(nearest.x, 1.0f);
  EXPECT_FLOAT_EQ(nearest.y, 2.0f);
  EXPECT_FLOAT_EQ(nearest.z, 6.0f);
  EXPECT_EQ(nearest.w, 1.0f);
  EXPECT_FALSE(SpreadPosition(p, top, {0, 0, 0, 0}, -1.0f, &nearest));
}

TEST(SlodShapes, PrismsUseTheirGrid) {
  PreparedFixture prism(eSLOD_SHAPE_PRISM, SquarePrism(), true);
  ASSERT_TRUE(prism.prepared);
  EXPECT_TRUE(PrismContains(prism.s, {12, 1, 12, 1}));    // on the shared diagonal
  EXPECT_TRUE(PrismContains(prism.s, {11, 1.5f, 13, 1}));
  EXPECT_FALSE(PrismContains(prism.s, {11, 2.5f, 13, 1}));
  EXPECT_FALSE(PrismContains(prism.s, {15, 1, 12, 1}));
  // Beyond the grid: the border cell's triangles.
  V4 nearest;
  EXPECT_FLOAT_EQ(PrismNearestPoint(prism.s, {20, 1, 12, 1}, &nearest), 6.0f);
  EXPECT_FLOAT_EQ(nearest.x, 14.0f);
  EXPECT_FLOAT_EQ(PrismDistance(prism.s, {12, 5, 12, 1}), 3.0f);
  // Zero width has no cell size.
  PreparedFixture thin(eSLOD_SHAPE_PRISM,
             fx::SlodPrismShape({}, {0, 0, 0, 1}, {0, 1, 1}, {{0, 0}, {0, 0}, {0, 1}}, {{0, 1, 2}}, 1, 1, {{0}},
                                fx::kSlodEmitterShapeStart),
             true);
  EXPECT_FALSE(thin.prepared);

  // The grid answers as a scan of every triangle would, turned or not.
  PreparedFixture turned(eSLOD_SHAPE_PRISM, SquarePrism({0, 0.38268343f, 0, 0.9238795f}), true);
  ASSERT_TRUE(turned.prepared);
  CSlodRandom random{99};
  for (int n = 0; n < 2000; ++n) {
    const f32 x = 6.0f + 12.0f * random.Uniform();
    const f32 y = -0.5f + 3.0f * random.Uniform();
    const f32 z = 6.0f + 12.0f * random.Uniform();
    for (const PreparedFixture* s : {&prism, &turned})
      ASSERT_EQ(PrismContains(s->s, {x, y, z, 1}), PrismContainsScan(s->s, {x, y, z, 1})) << x << " " << z;
  }
}

// Every ring draw lies in its shape and between the radii.
TEST(SlodShapes, RingDrawsStayInTheShapeAndTheRing) {
  PreparedFixture box(eSLOD_SHAPE_BOX, BoxBytes({3, 0, 0}, {0, 0.38268343f, 0, 0.9238795f}, {6, 2, 4}), true);
  PreparedFixture line(eSLOD_SHAPE_LINE_SET,
             fx::SlodLineSetShape({{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 0, 10, 1}}, {{0, 1}, {1, 2}}));
  // Tall: a ring draw needs the prism's height to reach the inner radius.
  PreparedFixture prism(eSLOD_SHAPE_PRISM, SquarePrism({0, 0.38268343f, 0, 0.9238795f}, 20), true);
  ASSERT_TRUE(box.prepared && line.prepared && prism.prepared);
  const V4 listeners[] = {{0, 0, 0, 1}, {12, 1, 12, 1}, {20, 5, 3, 1}, {5, -3, 5, 1}};
  const f32 rings[][2] = {{0, 4}, {2, 6}, {5, 12}, {0, 30}, {8, 9}};
  u32 drawn[3] = {};
  for (u32 seed = 1; seed <= 60; ++seed) {
    for (const V4& p : listeners) {
      for (const auto& ring : rings) {
        CSlodRandom random{seed * 7919u};
        V4 out;
        const f32 tol = 2e-3f * (1.0f + ring[1]);
        if (BoxRandomInRing(box.s, p, ring[0], ring[1], &random, &out)) {
          ++drawn[0];
          ASSERT_LE(BoxDistance(box.s, out), 1e-3f);
          ASSERT_GE(PointDistance(out, p), ring[0] - tol);
          ASSERT_LE(PointDistance(out, p), ring[1] + tol);
        }
        if (LineSetRandomInRing(line.s, p, ring[0], ring[1], &random, &out)) {
          ++drawn[1];
          ASSERT_LE(LineSetDistance(line.s, out), 1e-3f);
          ASSERT_GE(PointDistance(out, p), ring[0] - tol);
          ASSERT_LE(PointDistance(out, p), ring[1] + tol);
        }
        if (PrismRandomInRing(prism.s, p, ring[0], ring[1], &random, &out)) {
          ++drawn[2];
          ASSERT_LE(PrismDistance(prism.s, out), 1e-3f) << seed;
          ASSERT_GE(PointDistance(out, p), ring[0] - tol) << seed;
          ASSERT_LE(PointDistance(out, p), ring[1] + tol) << seed;
        }
      }
    }
  }
  // Most combinations can be met.
  for (u32 n : drawn) EXPECT_GT(n, 300u) << drawn[0] << " " << drawn[1] << " " << drawn[2];
}

}  // namespace
