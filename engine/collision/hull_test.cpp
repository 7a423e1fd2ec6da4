/*
 * Checks the hull code on small blocks whose results can be worked out by hand. The tests fill a
 * HullBlock, turn it into bytes with WriteHullBlock and, where a shape is needed, place those
 * bytes with Posed before calling the hull functions. A shape refers to its block by pointer, so
 * the byte vector has to outlive it. Several cases are ties on purpose: they fix which vertex or
 * face wins, and a change of search order shows up there first.
 */
#include "engine/collision/hull.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "engine/collision/collision_test_support.h"
#include "tools/fixtures/collision_blocks.h"

namespace {

using namespace orgl;
using namespace collision_test;
using talv::fixtures::BoxHull;
using talv::fixtures::HullBlock;
using talv::fixtures::WriteHullBlock;

// A tetrahedron around the origin: vertex 3 on top.
HullBlock Tetrahedron() {
  // The base lies at y = -1 and the slice at y = 0 surrounds the origin, so the origin is inside,
  // as the octant lookups require.
  HullBlock h;
  h.vertices = {{-1, -1, -1}, {1, -1, -1}, {0, -1, 1}, {0, 2, 0}};
  h.faces = talv::fixtures::ConvexHullFaces(h.vertices);
  return h;
}

TEST(HullData, ValidationRefusesBrokenBlocks) {
  const std::vector<u8> good = WriteHullBlock(BoxHull(1, 1, 1));
  ASSERT_TRUE(ValidateHullData(good.data(), good.size()));
  auto with32 = [&](size_t at, u32 v) {
    // Each call starts from a fresh copy of the good block, so a case breaks one field and the
    // refusal has a single cause.
    std::vector<u8> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  HullBlock emptyList = BoxHull(1, 1, 1);
  emptyList.vertexOctants = true;
  emptyList.vertexOctantLists[3] = {};
  std::vector<u8> emptyListBlock = WriteHullBlock(emptyList);
  const u16 zero = 0;
  // Octant 3's entry starts at 64 + 4 × 3 = 76 and its count sits two bytes on, at 78. A zero
  // count in octant 0 would instead mean that the block has no vertex lists.
  std::memcpy(emptyListBlock.data() + 64 + 4 * 3 + 2, &zero, 2);
  HullBlock badFace = BoxHull(1, 1, 1);
  // The box's vertices are numbered 0 to 7, so 8 is the first missing one. Likewise face 12 below
  // is the first past its 12 triangles.
  badFace.faces[5] = {0, 1, 8};
  HullBlock badList = BoxHull(1, 1, 1);
  badList.faceOctants = true;
  badList.faceOctantLists[2] = {0, 12};
  // The vertex octant table ends at 64 + 8 × 4 = 96, so 95 bytes are one too few. Positions count
  // from byte 32, so a face table at good.size() starts 32 bytes past the end; 4096 vertices would
  // need 65536 bytes.
  const struct {
    const char* name;
    std::vector<u8> block;
  } cases[] = {
      {"short header", std::vector<u8>(good.begin(), good.begin() + 95)},
      {"no faces", with32(48, 0)},
      {"no vertices", with32(56, 0)},
      {"too many vertices", with32(56, 65537)},
      {"faces past the end", with32(52, static_cast<u32>(good.size()))},
      {"vertices past the end", with32(56, 4096)},
      {"face names a missing vertex", WriteHullBlock(badFace)},
      {"face list names a missing face", WriteHullBlock(badList)},
      {"empty vertex list", emptyListBlock},
  };
  for (const auto& c : cases) EXPECT_FALSE(ValidateHullData(c.block.data(), c.block.size())) << c.name;
  EXPECT_FALSE(ValidateHullData(nullptr, 0));
}

TEST(HullSupport, FirstOfEqualVerticesWins) {
  // Vertices 1 and 2 lie equally far along +x; 1 comes first.
  HullBlock h;
  h.vertices = {{-1, 0, 0}, {1, 1, 0}, {1, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  h.faces = {{0, 1, 3}};
  const std::vector<u8> block = WriteHullBlock(h);
  const SMeshShape hull = Posed(block, true, P(10, 0, 0));
  u32 vertex = 99;
  EXPECT_TRUE(Near3(HullSupport(hull, P(1, 0, 0), &vertex), P(11, 1, 0)));
  EXPECT_EQ(vertex, 1u);
  // The octant lists decide the candidates: with only vertex 2 listed for
  // +x directions it wins.
  h.vertexOctants = true;
  // The direction (1, 0, 0) falls in octant 1, because a zero y or z does not count as positive.
  // The other lists name all five vertices, since an empty one would fail validation.
  for (int o = 0; o < 8; ++o) h.vertexOctantLists[o] = {0, 1, 2, 3, 4};
  h.vertexOctantLists[1] = {2};
  const std::vector<u8> listed = WriteHullBlock(h);
  ASSERT_TRUE(ValidateHullData(listed.data(), listed.size()));
  EXPECT_TRUE(Near3(HullSupport(Posed(listed, true, P(0, 0, 0)), P(1, 0, 0), &vertex), P(1, -1, 0)));
  EXPECT_EQ(vertex, 2u);
}

TEST(HullSupport, FollowsThePose) {
  const std::vector<u8> block = WriteHullBlock(BoxHull(1, 2, 3));
  // Half a turn about y and doubled: local x and z change sign.
  const SMeshShape hull = Posed(block, true, P(5, 0, 0), AxisAngle(P(0, 1, 0), 3.14159265f), 2.0f);
  // In the hull's frame the direction has signs (-, +, -), which picks vertex (-1, 2, -3). The
  // half turn and the doubling take it to (2, 4, 6), and the position adds 5 to x.
  EXPECT_TRUE(Near3(HullSupport(hull, P(1, 1, 1), nullptr), P(7, 4, 6), 1e-4f));
  SBoundingBox bounds;
  HullGetBounds(&bounds, hull);
  EXPECT_TRUE(Near3(bounds.max, P(5 + 2 * 1.001f, 4 * 1.001f, 6 * 1.001f), 1e-3f));
  EXPECT_TRUE(Near3(HullGetExtents(hull), P(2 * 1.001f, 4 * 1.001f, 6 * 1.001f), 1e-3f));
}

TEST(HullSupportFeature, FaceEdgeOrVertex) {
  SSupportFeature f;
  u32 ids[3];
  // Along a face normal of a tetrahedron: that face.
  const std::vector<u8> tetra = WriteHullBlock(Tetrahedron());
  HullSupportFeature(Posed(tetra, true, P(0, 0, 0)), P(0, -1, 0), &f, ids);
  ASSERT_EQ(f.count, 3u);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(f.points[k].y, -1.0f);
  // The two triangles of a box's top face tie (within 1.19e-5): the edge
  // between the extreme vertices along the direction.
  const std::vector<u8> box = WriteHullBlock(BoxHull(1, 1, 1));
  const SMeshShape hull = Posed(box, true, P(0, 0, 0));
  // The slight tilt scores top vertices at x = 1 as 1.001 and those at x = -1 as 0.999, so the two
  // extremes are different vertices.
  HullSupportFeature(hull, P(0.001f, 1, 0), &f, ids);
  ASSERT_EQ(f.count, 2u);
  EXPECT_EQ(ids[0], 7u);
  EXPECT_EQ(ids[1], 2u);
  // Straight up every top vertex scores alike: the extremes coincide.
  HullSupportFeature(hull, P(0, 1, 0), &f, ids);
  ASSERT_EQ(f.count, 1u);
  EXPECT_EQ(ids[0], 2u);
  EXPECT_TRUE(Near3(f.points[0], P(-1, 1, -1)));
}

TEST(HullContainsAndClosest, CentreGoesToTheNearestFace) {
  const std::vector<u8> block = WriteHullBlock(BoxHull(1, 2, 3));
  const SMeshShape hull = Posed(block, true, P(0, 0, 0));
  u32 face = 99;
  // Both x faces are 1 away from the centre, against 2 for y and 3 for z. The tie between them
  // goes to face 0, on the -x side.
  const S_FLOAT_VECTOR4 c = HullClosestPoint(hull, P(0, 0, 0), &face);
  EXPECT_TRUE(Near3(c, P(-1, 0, 0)));
  EXPECT_EQ(face, 0u);
  EXPECT_TRUE(HullContainsPoint(hull, P(0.9f, 1.9f, 2.9f)));
  EXPECT_FALSE(HullContainsPoint(hull, P(1.1f, 0, 0)));
  EXPECT_TRUE(Near3(HullClosestPoint(hull, P(3, 0.5f, 0), nullptr), P(1, 0.5f, 0)));
}

TEST(HullContains, FaceOctantTableNarrowsTheFaces) {
  HullBlock h = BoxHull(1, 1, 1);
  h.faceOctants = true;
  // Points in octant 7 (all positive) test only the −x faces: a point far
  // out along +x counts as inside.
  h.faceOctantLists[7] = {0, 1};
  const std::vector<u8> block = WriteHullBlock(h);
  ASSERT_TRUE(ValidateHullData(block.data(), block.size()));
  const SMeshShape hull = Posed(block, true, P(0, 0, 0));
  EXPECT_TRUE(HullContainsPoint(hull, P(5, 0.5f, 0.5f)));
  // With y negative the point is in octant 4 + 1 = 5, whose list was not narrowed, so it is found
  // to be outside.
  EXPECT_FALSE(HullContainsPoint(hull, P(5, -0.5f, 0.5f)));
}

TEST(HullDataBounds, WidensByATenthOfAPercent) {
  HullBlock single;
  single.vertices = {{2, 3, 4}};
  // A single vertex gives a box of zero size, and widening in proportion to the size adds nothing
  // to it.
  single.faces = {{0, 0, 0}};
  const std::vector<u8> one = WriteHullBlock(single);
  SBoundingBox b;
  HullDataBounds(one.data(), &b);
  EXPECT_TRUE(Near3(b.max, P(2, 3, 4)));
  EXPECT_TRUE(Near3(b.min, P(2, 3, 4)));
  const std::vector<u8> tetra = WriteHullBlock(Tetrahedron());
  HullDataBounds(tetra.data(), &b);
  // In y the box runs from -1 to 2, so its half size is 1.5 and each side moves out by 0.0015. In
  // x the half size is 1, which gives 0.001.
  EXPECT_TRUE(Near3(b.max, P(1.001f, 2 + 1.5f * 0.001f, 1.001f), 1e-5f));
  EXPECT_TRUE(Near3(b.min, P(-1.001f, -1 - 1.5f * 0.001f, -1.001f), 1e-5f));
}

TEST(HullPlaneTests, UseTheHullSupport) {
  const std::vector<u8> block = WriteHullBlock(Tetrahedron());
  const SMeshShape hull = Posed(block, true, P(0, 3, 0));
  // The plane y = 2.5 facing up: the hull's bottom (y = 2) reaches below it.
  const S_FLOAT_VECTOR4 plane = P(0, 1, 0, -2.5f);
  EXPECT_TRUE(HullOverlapPlane(hull, plane));
  S_FLOAT_VECTOR4 a, b;
  ASSERT_TRUE(HullPenetratePlane(&a, &b, hull, plane, nullptr));
  // The lowest hull point is at -1 + 3 = 2, and its partner b lies at the plane's height.
  EXPECT_FLOAT_EQ(a.y, 2.0f);
  EXPECT_FLOAT_EQ(b.y, 2.5f);
  EXPECT_FALSE(HullSeparatePlane(&a, &b, hull, plane));
  EXPECT_TRUE(HullSeparatePlane(&a, &b, hull, P(0, 1, 0, -1)));
}

}  // namespace
