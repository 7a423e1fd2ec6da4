/*
 * Checks the triangle mesh code from raw bytes up: which blocks the validator refuses, how a
 * leaf's triangles are assembled and scanned, and what the containment, support and plane queries
 * answer. A test describes vertices, triangles and nodes in a MeshBlock, turns it into bytes with
 * WriteMeshBlock, and reads them back through GetMeshView or a posed SMeshShape. The byte vector
 * stays alive for as long as the view or shape is used. Expected values are worked out by hand or
 * come from a brute-force scan.
 */
#include "engine/collision/mesh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/collision/collision_test_support.h"
#include "engine/collision/pair_tests.h"
#include "tools/fixtures/collision_blocks.h"

namespace {

using namespace orgl;
using namespace collision_test;
using talv::fixtures::BuildMeshTree;
using talv::fixtures::MeshBlock;
using talv::fixtures::MeshNode;
using talv::fixtures::Vec3;
using talv::fixtures::WriteMeshBlock;

// A closed box made of triangles (outward), for containment.
MeshBlock BoxMesh(f32 h, u32 leafSize, u32 branching) {
  const talv::fixtures::HullBlock box = talv::fixtures::BoxHull(h, h, h);
  return BuildMeshTree(box.vertices, box.faces, leafSize, branching);
}

TEST(MeshData, ValidationRefusesBrokenBlocks) {
  const MeshBlock good = FloorMesh(4, 2, 4);
  const std::vector<u8> goodBytes = WriteMeshBlock(good);
  ASSERT_TRUE(ValidateMeshData(goodBytes.data(), goodBytes.size()));
  // Each edit starts from a fresh copy of the good block, so a case carries just its own damage.
  auto edited = [&](auto edit) {
    MeshBlock m = good;
    edit(m);
    return WriteMeshBlock(m);
  };
  std::vector<u8> rootPastEnd = goodBytes;
  // The block's size is the first offset past its last byte. Written over the words at bytes 52
  // and 72, it sends the root and the plane table out of the block. The word at 72 ends with byte
  // 75, so the 75-byte header case below cuts into it.
  const u32 far = static_cast<u32>(goodBytes.size());
  std::memcpy(rootPastEnd.data() + 52, &far, 4);
  std::vector<u8> planesPastEnd = goodBytes;
  std::memcpy(planesPastEnd.data() + 72, &far, 4);
  // Nine children under one node.
  MeshBlock wide;
  wide.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  wide.triangles = {{0, 2, 1}};
  wide.nodes.resize(10);
  wide.nodes[0] = {{1, 0, 1}, {0, 0, 0}, 9, 1, 0, 0};
  for (int i = 1; i < 10; ++i) wide.nodes[i] = {{1, 0, 1}, {0, 0, 0}, 0, 0, 1, 0};
  MeshBlock eight = wide;
  eight.nodes.resize(9);
  // The accepted twin of the nine-child block: passing with one child fewer pins the refusal below
  // on the count.
  eight.nodes[0].childCount = 8;
  const std::vector<u8> eightBytes = WriteMeshBlock(eight);
  EXPECT_TRUE(ValidateMeshData(eightBytes.data(), eightBytes.size()));
  // A chain of single children deeper than the walks allow.
  MeshBlock deep = wide;
  deep.nodes.assign(kMeshMaxDepth + 1, MeshNode{{1, 0, 1}, {0, 0, 0}, 1, 1, 0, 0});
  deep.nodes.back() = {{1, 0, 1}, {0, 0, 0}, 0, 0, 1, 0};
  // Nodes that share their children so that a walk would multiply.
  MeshBlock shared = wide;
  // A child index counts from its own node, so node i leads to i + 1 and i + 2, and node 37 needs
  // both 38 and 39 to be leaves. Leaf visits from the root grow like Fibonacci numbers, 1, 1, 2, 3
  // and on to over 100 million for 40 nodes.
  shared.nodes.assign(40, MeshNode{{1, 0, 1}, {0, 0, 0}, 2, 1, 0, 0});
  shared.nodes.back() = shared.nodes[38] = {{1, 0, 1}, {0, 0, 0}, 0, 0, 1, 0};
  const struct {
    const char* name;
    std::vector<u8> block;
  } cases[] = {
      {"short header", std::vector<u8>(goodBytes.begin(), goodBytes.begin() + 75)},
      {"root past the end", rootPastEnd},
      {"plane table past the end", planesPastEnd},
      {"nine children", WriteMeshBlock(wide)},
      {"children do not follow", edited([](MeshBlock& m) { m.nodes[0].firstChild = 0; })},
      {"children past the end", edited([](MeshBlock& m) { m.nodes[0].firstChild = 1000; })},
      {"triangles past the end", edited([](MeshBlock& m) { m.nodes.back().firstTriangle = 1000; })},
      {"vertex past the end", edited([](MeshBlock& m) {
         m.planes = false;
         m.triangles[0][1] = 60000;
       })},
      {"too deep", WriteMeshBlock(deep)},
      {"shared children", WriteMeshBlock(shared)},
  };
  for (const auto& c : cases) EXPECT_FALSE(ValidateMeshData(c.block.data(), c.block.size())) << c.name;
}

TEST(MeshLeafScan, AssemblesMirroredAndPlanelessTriangles) {
  MeshBlock m;
  m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  // Edges (0, 0, 1) and (1, 0, 0) cross to (0, 1, 0), so this winding faces up.
  m.triangles = {{0, 1, 2}};
  m.nodes = {{{1, 0, 1}, {0, 0, 0}, 0, 0, 1, 0}};
  const std::vector<u8> withPlanes = WriteMeshBlock(m);
  m.planes = false;
  const std::vector<u8> withoutPlanes = WriteMeshBlock(m);
  const SMeshView a = GetMeshView(withPlanes.data(), withPlanes.size());
  const SMeshView b = GetMeshView(withoutPlanes.data(), withoutPlanes.size());
  ASSERT_EQ(b.planes, nullptr);
  STriangle ta, tb, flipped;
  u16 ids[3];
  MeshAssembleTriangle(a, 0, false, &ta);
  MeshAssembleTriangle(b, 0, false, &tb);
  // Mirroring swaps the second and third corners: id 2 moves to slot 1, bringing vertex (1, 0, 0)
  // with it, and the plane turns over.
  MeshAssembleTriangle(a, 0, true, &flipped, ids);
  EXPECT_TRUE(Near4(ta.plane, P(0, 1, 0, 0)));
  EXPECT_TRUE(Near4(ta.plane, tb.plane));
  EXPECT_TRUE(Near4(flipped.plane, P(0, -1, 0, 0)));
  EXPECT_EQ(ids[1], 2u);
  EXPECT_TRUE(Near4(flipped.v[1], P(1, 0, 0, 0)));
  // A leaf without triangles calls nothing.
  int calls = 0;
  SMeshNode empty{};
  // The callback returns true and the scan passes that on, so a false result fits a callback that
  // did not run.
  EXPECT_FALSE(MeshLeafScan(a, empty, false, [&](const STriangle&, u32, const u16*) { return ++calls, true; }));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(MeshLeafScan(a, ReadMeshNode(a.root), false, [&](const STriangle&, u32, const u16*) { return ++calls, true; }));
  EXPECT_EQ(calls, 1);
}

TEST(MeshLeafScan, SeparationKeepsTheNearestPairAndKnowsEmptyLeaves) {
  const std::vector<u8> bytes = WriteMeshBlock(FloorMesh(3, 32, 2));
  const SMeshView mesh = GetMeshView(bytes.data(), bytes.size());
  const SMeshNode leaf = ReadMeshNode(mesh.root);
  auto sphereAt = [](const S_FLOAT_VECTOR4& c) {
    return [c](S_FLOAT_VECTOR4* onShape, S_FLOAT_VECTOR4* onMesh, const STriangle& t) {
      return ComputeSeparationSphereTriangle(onShape, onMesh, SSphereShape{c, 0.5f}, t);
    };
  };
  SMeshSeparation best;
  EXPECT_FALSE(MeshLeafSeparation(mesh, leaf, false, &best, sphereAt(P(1.2f, 2, 1.7f))));
  ASSERT_TRUE(best.found);
  // The centre is 2 above the floor and the radius 0.5, leaving a gap of 1.5; the record holds its
  // square, 2.25.
  EXPECT_NEAR(best.bestDistanceSq, 1.5f * 1.5f, 1e-4f);
  EXPECT_TRUE(Near3(best.onMesh, P(1.2f, 0, 1.7f)));
  // A touching triangle stops the scan.
  SMeshSeparation touching;
  // At height 0.2 the sphere of radius 0.5 reaches through the floor, so true means contact, not
  // that a pair was found.
  EXPECT_TRUE(MeshLeafSeparation(mesh, leaf, false, &touching, sphereAt(P(1.2f, 0.2f, 1.7f))));
  // An empty leaf finds nothing and says so.
  SMeshSeparation none;
  EXPECT_FALSE(MeshLeafSeparation(mesh, SMeshNode{}, false, &none, sphereAt(P(1, 1, 1))));
  EXPECT_FALSE(none.found);
}

TEST(MeshContains, TreeLeafAndEmptyRoot) {
  const std::vector<u8> box = WriteMeshBlock(BoxMesh(1, 12, 2));
  // One leaf holding the whole closed box: inside means behind every plane.
  const SMeshShape single = Posed(box, false, P(0, 0, 0));
  EXPECT_TRUE(MeshContainsPoint(single, P(0.5f, 0.5f, -0.5f)));
  EXPECT_FALSE(MeshContainsPoint(single, P(1.5f, 0, 0)));
  // The pose applies: the same point tested against the box moved to x = 10.
  const SMeshShape moved = Posed(box, false, P(10, 0, 0));
  EXPECT_TRUE(MeshContainsPoint(moved, P(10.5f, 0.5f, -0.5f)));
  EXPECT_FALSE(MeshContainsPoint(moved, P(0.5f, 0.5f, -0.5f)));
  // A tree: outside the root box no leaf is looked at.
  const std::vector<u8> tree = WriteMeshBlock(FloorMesh(8, 2, 3));
  EXPECT_FALSE(MeshContainsPoint(Posed(tree, false, P(0, 0, 0)), P(4, 5, 4)));
  // A root that is a leaf without triangles holds every point.
  MeshBlock empty;
  empty.vertices = {{0, 0, 0}};
  empty.nodes = {{{0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0}};
  const std::vector<u8> emptyBytes = WriteMeshBlock(empty);
  ASSERT_TRUE(ValidateMeshData(emptyBytes.data(), emptyBytes.size()));
  // With no triangle there is no plane the point could be in front of, so even a far point counts
  // as inside.
  EXPECT_TRUE(MeshContainsPoint(Posed(emptyBytes, false, P(0, 0, 0)), P(100, -3, 7)));
}

TEST(MeshSupport, FarthestTriangleVertexAlongTheDirection) {
  // Vertex (1, 0, 0) looks closest to +x from the origin, but (10, 5, 0)
  // lies farther along it: the support is the farther one.
  MeshBlock m;
  m.vertices = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {10, 5, 0}, {9, 5, 1}, {9, 6, 0}};
  m.triangles = {{0, 1, 2}, {3, 4, 5}};
  // Leaf size 1 splits the two triangles over separate leaves, 2 keeps them together; the answer
  // must not depend on it.
  for (u32 leaf : {1u, 2u}) {
    const std::vector<u8> bytes = WriteMeshBlock(BuildMeshTree(m.vertices, m.triangles, leaf, 2));
    const SMeshShape mesh = Posed(bytes, false, P(0, 0, 100));
    EXPECT_TRUE(Near3(MeshSupport(mesh, P(1, 0, 0)), P(10, 5, 100))) << "leaf size " << leaf;
    STriangle t;
    // (1, 0, 0) and (0, 0, 1) are equally low, and the first is expected. The point comes back
    // posed, with z = 100, while the triangle keeps its mesh coordinates.
    EXPECT_TRUE(Near3(MeshSupportTriangle(mesh, P(0, -1, 0), &t), P(1, 0, 100))) << "leaf size " << leaf;
    EXPECT_TRUE(Near3(t.v[0], P(1, 0, 0)));
  }
}

TEST(MeshSupport, BestFirstSearchMatchesAScanOfEveryTriangle) {
  const MeshBlock floor = FloorMesh(12, 3, 4);
  const std::vector<u8> bytes = WriteMeshBlock(floor);
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0), AxisAngle(P(1, 0, 0), 0.3f));
  const SMeshView view = GetMeshView(mesh);
  u32 seed = 7;
  for (int i = 0; i < 50; ++i) {
    // A fixed seed and wrapping 32-bit arithmetic, scaled to -1..1, make the directions
    // repeatable.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0f * 2 - 1; };
    const S_FLOAT_VECTOR4 d = P(next(), next(), next());
    f32 best = -1e30f;
    for (u32 t = 0; t < floor.triangles.size(); ++t) {
      STriangle tri;
      MeshAssembleTriangle(view, t, false, &tri);
      for (const S_FLOAT_VECTOR4& v : tri.v) {
        const S_FLOAT_VECTOR4 w = PoseTransformPoint(mesh.pose, v);
        best = std::max(best, w.x * d.x + w.y * d.y + w.z * d.z);
      }
    }
    const S_FLOAT_VECTOR4 s = MeshSupport(mesh, d);
    // The reach along d is compared rather than the point, since two vertices may tie.
    EXPECT_NEAR(s.x * d.x + s.y * d.y + s.z * d.z, best, 1e-4f);
  }
}

TEST(MeshPlaneTests, DeepestPointIsTheLowestVertex) {
  const std::vector<u8> bytes = WriteMeshBlock(BoxMesh(1, 4, 2));
  // The box spans y from -0.5 to 1.5, so the plane y = 0 cuts it half a unit above its lowest
  // corners.
  const SMeshShape mesh = Posed(bytes, false, P(0, 0.5f, 0));
  EXPECT_TRUE(MeshOverlapPlane(mesh, P(0, 1, 0, 0)));
  S_FLOAT_VECTOR4 a, b;
  ASSERT_TRUE(MeshPenetratePlane(&a, &b, mesh, P(0, 1, 0, 0), nullptr));
  EXPECT_FLOAT_EQ(a.y, -0.5f);
  EXPECT_FLOAT_EQ(b.y, 0.0f);
  // With w = 1 the plane is y = -1, half a unit below the box.
  EXPECT_TRUE(MeshSeparatePlane(&a, &b, mesh, P(0, 1, 0, 1)));
}

}  // namespace
