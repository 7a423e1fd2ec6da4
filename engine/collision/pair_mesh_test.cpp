/*
 * Checks the convex-against-mesh entries, first on small hand-built meshes with known answers and
 * then on random shapes of every kind. The fixed cases write a MeshBlock to bytes, pose those
 * bytes as a mesh and compare points and normals with values worked out by hand; the byte vector
 * is kept alive while the mesh is in use. The random cases go through a table of function pointers
 * indexed by shape kind, so one loop body serves them all. There the answers are compared with a
 * plain loop over the triangles, or with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/collision/mesh_query.h"
#include "engine/collision/pair_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;
using talv::fixtures::MeshBlock;
using talv::fixtures::Vec3;
using talv::fixtures::WriteMeshBlock;

// Two floor triangles over [0, 1]² at y = 0 and, from x = 3, a wall facing
// −x; all in one leaf whose written box lies far away.
MeshBlock LeafRoot() {
  MeshBlock m;
  m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {3, 0, 0}, {3, 1, 0}, {3, 0, 1}};
  // The winding sets the facing: (0, 0, 0), (0, 0, 1), (1, 0, 0) has the cross product (0, 1, 0),
  // so the floor faces up, while 4, 6, 5 gives -x for the wall.
  m.triangles = {{0, 1, 2}, {2, 1, 3}, {4, 6, 5}};
  // The upper corner of the box comes first, then the lower one. The 3 is the number of triangles
  // in the leaf.
  m.nodes = {{{101, 101, 101}, {100, 100, 100}, 0, 0, 3, 0}};
  return m;
}

TEST(MeshPairs, ALeafRootIsTestedWithoutItsBox) {
  const std::vector<u8> bytes = WriteMeshBlock(LeafRoot());
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  // The lowest point is at y = 0.2 - 0.3 = -0.1, so the sphere is 0.1 deep in the floor. The
  // expected normal points from the sphere into the mesh.
  const SSphereShape sphere{P(0.3f, 0.2f, 0.3f, 1), 0.3f};
  V4 a, b, n;
  EXPECT_TRUE(TestOverlapSphereMesh(sphere, mesh));
  ASSERT_TRUE(ComputePenetrationSphereMesh(&a, &b, sphere, mesh, &n));
  EXPECT_TRUE(Near4(a, P(0.3f, -0.1f, 0.3f, 1)));
  EXPECT_TRUE(Near4(b, P(0.3f, 0, 0.3f, 1)));
  EXPECT_TRUE(Near4(n, P(0, -1, 0, 0)));
  CollisionContactSet set{};
  EXPECT_EQ(CollectContactsSphereMesh(&set, sphere, mesh), 1u);
  EXPECT_EQ(set.count, 1u);
  EXPECT_TRUE(Near4(set.contacts[0].normal, P(0, -1, 0, 0)));
  // Touching one triangle makes separation fail though the wall is far.
  EXPECT_FALSE(ComputeSeparationSphereMesh(&a, &b, sphere, mesh));
}

TEST(MeshPairs, AShapeOutsideTheRootBoxMeetsNothing) {
  MeshBlock m = FloorMesh(4, 2, 2);
  // Moved after FloorMesh has built the tree, so the triangles stay where they were and only the
  // root's box is wrong. Unlike the leaf root above, this root's box is tested and ends the query.
  m.nodes[0].max = {101, 101, 101};
  m.nodes[0].min = {100, 100, 100};
  const std::vector<u8> bytes = WriteMeshBlock(m);
  ASSERT_TRUE(ValidateMeshData(bytes.data(), bytes.size()));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  // The box's underside is at 0.2 - 0.3 = -0.1, which is the a.y expected once the root box
  // encloses the floor.
  const SBoxShape box = Box(P(1.5f, 0.2f, 1.5f), P(0.5f, 0.3f, 0.5f));
  V4 a, b;
  EXPECT_FALSE(TestOverlapBoxMesh(box, mesh));
  EXPECT_FALSE(ComputePenetrationBoxMesh(&a, &b, box, mesh, nullptr));
  CollisionContactSet set;
  // A recognisable fill shows whether a miss writes anything into the caller's set.
  std::memset(&set, 0x5A, sizeof set);
  const CollisionContactSet before = set;
  EXPECT_EQ(CollectContactsBoxMesh(&set, box, mesh), 0u);
  EXPECT_EQ(std::memcmp(&set, &before, sizeof set), 0);
  // With an honest root box the same box sits in the floor.
  const std::vector<u8> honest = WriteMeshBlock(FloorMesh(4, 2, 2));
  const SMeshShape floor = Posed(honest, false, P(0, 0, 0));
  EXPECT_TRUE(TestOverlapBoxMesh(box, floor));
  ASSERT_TRUE(ComputePenetrationBoxMesh(&a, &b, box, floor, nullptr));
  EXPECT_NEAR(a.y, -0.1f, 1e-5f);
  EXPECT_NEAR(b.y, 0.0f, 1e-5f);
  EXPECT_EQ(CollectContactsBoxMesh(&set, box, floor), 1u);
}

TEST(MeshPairs, TheMeshFirstTriangleFormsExchangeTheShapes) {
  const std::vector<u8> bytes = WriteMeshBlock(FloorMesh(4, 2, 2));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  // The first corner is below the floor at y = -0.3 and the other two are above it, so the
  // triangle cuts through the surface.
  const STriangle t = Tri(P(1.2f, -0.3f, 1.1f), P(1.5f, 0.6f, 1.4f), P(2.1f, 0.5f, 0.9f));
  V4 onMesh, onTriangle, n, onTriangle2, onMesh2, n2;
  ASSERT_TRUE(ComputePenetrationTriangleMesh(&onTriangle, &onMesh, t, mesh, &n));
  ASSERT_TRUE(ComputePenetrationMeshTriangle(&onMesh2, &onTriangle2, mesh, t, &n2));
  EXPECT_TRUE(Near4(onMesh2, onMesh));
  EXPECT_TRUE(Near4(onTriangle2, onTriangle));
  EXPECT_TRUE(Near4(n2, P(-n.x, -n.y, -n.z, 0)));
  EXPECT_TRUE(TestOverlapMeshTriangle(mesh, t));
  const STriangle above = Tri(P(1, 2, 1), P(1, 2, 2), P(2, 2, 1));
  ASSERT_TRUE(ComputeSeparationMeshTriangle(&onMesh, &onTriangle, mesh, above));
  EXPECT_NEAR(onMesh.y, 0.0f, 1e-5f);
  EXPECT_NEAR(onTriangle.y, 2.0f, 1e-5f);
}

TEST(MeshPairs, SeparationKeepsTheEarlierOfEqualTriangles) {
  // One triangle 1 below the sphere's surface, one 1 above, in leaf order.
  MeshBlock m;
  m.vertices = {{-1, -1.5f, -1}, {-1, -1.5f, 2}, {2, -1.5f, -1}, {-1, 1.5f, -1}, {2, 1.5f, -1}, {-1, 1.5f, 2}};
  // Both triangles face the sphere: the lower one is wound to face up, the upper one to face down.
  // That leaves leaf order as the difference that decides.
  m.triangles = {{0, 1, 2}, {3, 4, 5}};
  m.nodes = {{{2, 2, 2}, {-1, -2, -1}, 0, 0, 2, 0}};
  const SSphereShape sphere{P(0, 0, 0, 1), 0.5f};
  V4 a, b;
  const std::vector<u8> below = WriteMeshBlock(m);
  ASSERT_TRUE(ComputeSeparationSphereMesh(&a, &b, sphere, Posed(below, false, P(0, 0, 0))));
  EXPECT_TRUE(Near4(b, P(0, -1.5f, 0, 1)));
  // The surface is 0.5 from the centre and both planes are 1.5 away, so each gap is 1. Swapping
  // the triangles must therefore swap the answer from y = -1.5 to y = 1.5.
  std::swap(m.triangles[0], m.triangles[1]);
  const std::vector<u8> above = WriteMeshBlock(m);
  ASSERT_TRUE(ComputeSeparationSphereMesh(&a, &b, sphere, Posed(above, false, P(0, 0, 0))));
  EXPECT_TRUE(Near4(b, P(0, 1.5f, 0, 1)));
  EXPECT_TRUE(Near4(a, P(0, 0.5f, 0, 1)));
}

// One triangle (0, 0, 0), (0, 0, 4), (4, 0, 0) facing +y, as a leaf root.
std::vector<u8> BigTriangle() {
  MeshBlock m;
  m.vertices = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}};
  m.triangles = {{0, 1, 2}};
  m.nodes = {{{4, 0, 4}, {0, 0, 0}, 0, 0, 1, 0}};
  return WriteMeshBlock(m);
}

TEST(MeshPairs, AShapeThatCameThroughTheBackIsPushedOutOfTheFront) {
  const std::vector<u8> bytes = BigTriangle();
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  // The centre lies below the face: the pair test alone would push the
  // sphere further down; the triangle's plane takes over.
  const SSphereShape sphere{P(1.1f, -0.3f, 1.2f, 1), 0.5f};
  V4 a, b, n;
  ASSERT_TRUE(ComputePenetrationSphereMesh(&a, &b, sphere, mesh, &n));
  // The sphere's lowest point is at -0.3 - 0.5 = -0.8, and b is the centre dropped onto the plane
  // y = 0, so the push is 0.8. The shorter way out, downwards, would be 0.2, as the top of the
  // sphere is at y = 0.2.
  EXPECT_TRUE(Near3(a, P(1.1f, -0.8f, 1.2f)));
  EXPECT_TRUE(Near3(b, P(1.1f, 0, 1.2f)));
  EXPECT_TRUE(Near3(n, P(0, -1, 0)));
  // Contacts: the solver against the extruded triangle gives the same push.
  CollisionContactSet set{};
  ASSERT_EQ(CollectContactsSphereMesh(&set, sphere, mesh), 1u);
  EXPECT_TRUE(Near3(set.contacts[0].normal, P(0, -1, 0), 1e-3f));
  EXPECT_NEAR(set.contacts[0].pointB.y, 0.0f, kCollisionEpsilon);
  EXPECT_NEAR(Distance(set.contacts[0].pointA, set.contacts[0].pointB), 0.8f, 1e-3f);
}

TEST(MeshPairs, ContactsOffTheTrianglePlaneAreDropped) {
  // A flat box under the triangle's corner, mostly beside it: the solver
  // leaves the extruded triangle through a side wall, below the face.
  const std::vector<u8> bytes = BigTriangle();
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  // The top is at -0.14 + 0.2 = 0.06, just above the face, and the underside at -0.34. In x the
  // box reaches only about 0.2 past the triangle's edge at x = 0, so sideways is a short way out.
  const SBoxShape box = Box(P(-0.59f, -0.14f, 1.7f), P(0.78f, 0.2f, 0.45f), AxisAngle(P(0, 1, 0), 0.083f));
  V4 a, b;
  // These two checks show that the pair does penetrate and that its points do lie along the face
  // normal. The zero contacts below therefore come from the contact path and not from a plain
  // miss.
  ASSERT_TRUE(ComputePenetrationBoxTriangle(&a, &b, box, Tri(P(0, 0, 0), P(0, 0, 4), P(4, 0, 0)), nullptr));
  ASSERT_TRUE(PointsAlongTriangleNormal(a, b, Tri(P(0, 0, 0), P(0, 0, 4), P(4, 0, 0))));
  CollisionContactSet set{};
  EXPECT_EQ(CollectContactsBoxMesh(&set, box, mesh), 0u);
}

// ---- Every kind against a tree over a bumpy floor ---------------------------------------------

V4 AsWorld(const SMeshShape& mesh, const V4& local) { return cvec::AsPoint(PoseTransformPoint(mesh.pose, local)); }

// Plain function pointers are enough because the lambdas that fill them capture nothing.
struct MeshRoutines {
  bool (*overlap)(const AnyShape&, const SMeshShape&);
  bool (*overlapTriangle)(const AnyShape&, const STriangle&);
  bool (*penetration)(V4*, V4*, const AnyShape&, const SMeshShape&, V4*);
  u32 (*contacts)(CollisionContactSet*, const AnyShape&, const SMeshShape&);
  bool (*separation)(V4*, V4*, const AnyShape&, const SMeshShape&);
};

const MeshRoutines& MeshRoutinesOf(EShapeKind kind) {
#define TALV_MESH_ROUTINES(Name, Member)                                                                         \
  MeshRoutines {                                                                                                 \
    [](const AnyShape& s, const SMeshShape& m) { return TestOverlap##Name##Mesh(s.g.Member, m); },               \
        [](const AnyShape& s, const STriangle& t) { return TestOverlap##Name##Triangle(s.g.Member, t); },        \
        [](V4* a, V4* b, const AnyShape& s, const SMeshShape& m, V4* n) {                                        \
          return ComputePenetration##Name##Mesh(a, b, s.g.Member, m, n);                                         \
        },                                                                                                       \
        [](CollisionContactSet* set, const AnyShape& s, const SMeshShape& m) {                                   \
          return CollectContacts##Name##Mesh(set, s.g.Member, m);                                                \
        },                                                                                                       \
        [](V4* a, V4* b, const AnyShape& s, const SMeshShape& m) { return ComputeSeparation##Name##Mesh(a, b, s.g.Member, m); } \
  }
  // The order must follow the values of EShapeKind, because the kind is used directly as the
  // index. Cylinder and Capsule both read the capsule member. The table is static, so the returned
  // reference stays valid.
  static const MeshRoutines kTable[6] = {
      TALV_MESH_ROUTINES(Box, box),          TALV_MESH_ROUTINES(Sphere, sphere),
      TALV_MESH_ROUTINES(Cylinder, capsule), TALV_MESH_ROUTINES(Capsule, capsule),
      TALV_MESH_ROUTINES(Triangle, triangle), TALV_MESH_ROUTINES(Hull, mesh),
  };
#undef TALV_MESH_ROUTINES
  return kTable[kind];
}

TEST(MeshPairs, EveryKindOverlapsExactlyWhenSomeTriangleDoes) {
  const MeshBlock floor = FloorMesh(8, 3, 3, [](int x, int z) { return 0.6f * std::sin(1.3f * x) * std::cos(0.9f * z); });
  const std::vector<u8> bytes = WriteMeshBlock(floor);
  ASSERT_TRUE(ValidateMeshData(bytes.data(), bytes.size()));
  const SMeshShape mesh = Posed(bytes, false, P(-3, 1, 2), AxisAngle(P(0, 0.6f, 0.8f), 0.7f));
  // The floor's triangles in world space.
  std::vector<STriangle> world(floor.triangles.size());
  const SMeshView view = GetMeshView(mesh);
  for (u32 i = 0; i < world.size(); ++i) {
    // The triangle is assembled in the mesh's own frame and has to be posed before it can be
    // compared with world-space shapes.
    MeshAssembleTriangle(view, i, false, &world[i]);
    TriangleTransform(&world[i], mesh.pose);
  }
  std::mt19937 random(3);
  std::uniform_real_distribution<f32> u(0.5f, 7.5f), height(-1.2f, 1.6f);
  for (u8 k = 0; k <= eSHAPE_CONVEX_HULL; ++k) {
    const EShapeKind kind = static_cast<EShapeKind>(k);
    const MeshRoutines& r = MeshRoutinesOf(kind);
    int hits = 0, misses = 0;
    for (int i = 0; i < 60; ++i) {
      // Drawn one by one: argument order is unspecified.
      const f32 x = u(random), y = height(random), z = u(random);
      const AnyShape shape = MakeShape(kind, AsWorld(mesh, P(x, y, z)), random);
      bool want = false;
      // This loop visits the triangles without the tree, so a subtree wrongly skipped by the mesh
      // query shows up as a mismatch in the assertion below.
      for (const STriangle& t : world) want = want || r.overlapTriangle(shape, t);
      const bool overlap = r.overlap(shape, mesh);
      ASSERT_EQ(overlap, want) << KindName(kind) << " " << i;
      V4 a, b, n;
      CollisionContactSet set{};
      const bool penetration = r.penetration(&a, &b, shape, mesh, &n);
      EXPECT_EQ(penetration, overlap) << KindName(kind) << " " << i;
      if (penetration) {
        EXPECT_TRUE(overlap) << KindName(kind) << " " << i;
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-4f);
        EXPECT_EQ(a.w, 1.0f);
      }
      EXPECT_LE(r.contacts(&set, shape, mesh), 1u);
      // Checked in one direction only: a separation must not be reported for shapes that overlap,
      // but a failed separation on a miss is not counted as an error.
      if (r.separation(&a, &b, shape, mesh)) {
        EXPECT_FALSE(overlap) << KindName(kind) << " " << i;
      }
      (overlap ? hits : misses)++;
    }
    // Without enough of both outcomes the comparison could pass while testing just one side.
    EXPECT_GT(hits, 5) << KindName(kind);
    EXPECT_GT(misses, 5) << KindName(kind);
  }
}

// Every kind sunk a hair into a floor (less than the tolerance that judges
// whether the merged push direction vanished) penetrates it when it
// overlaps it: a shallow contact keeps its direction, out of the floor.
TEST(MeshPairs, ShallowContactsPenetrate) {
  const std::vector<u8> bytes = WriteMeshBlock(FloorMesh(6, 2, 2));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  std::mt19937 random(8);
  std::uniform_real_distribution<f32> u(2.0f, 4.0f), sink(1e-5f, 8e-4f);
  for (u8 k = 0; k <= eSHAPE_CONVEX_HULL; ++k) {
    const EShapeKind kind = static_cast<EShapeKind>(k);
    const MeshRoutines& r = MeshRoutinesOf(kind);
    int overlaps = 0;
    for (int i = 0; i < 20; ++i) {
      const f32 x = u(random), z = u(random);
      AnyShape shape = MakeShape(kind, P(x, 2.0f, z), random);
      V4 lowest;
      u32 feature = 0;
      AdaptorOf(shape)->GetSupport(&lowest, P(0, -1, 0), &feature);
      // Puts the lowest point exactly the drawn depth under the floor: if it was at y = 1.3 and
      // the depth is 0.0005, the shape moves by -1.3005 and ends at -0.0005.
      Translate(&shape, P(0, -lowest.y - sink(random), 0));
      const bool overlap = r.overlap(shape, mesh);
      V4 a, b, n;
      // The two queries must agree even when the overlap test finds nothing at so small a depth;
      // such draws are then skipped.
      ASSERT_EQ(r.penetration(&a, &b, shape, mesh, &n), overlap) << KindName(kind) << " " << i;
      if (!overlap) continue;
      ++overlaps;
      // Points this close give the offsets' direction only roughly.
      EXPECT_LT(n.y, -0.99f) << KindName(kind) << " " << i;
    }
    // At most 5 of the 20 draws may be skipped, so the direction check cannot pass for want of
    // contacts.
    EXPECT_GE(overlaps, 15) << KindName(kind);
  }
}

}  // namespace
