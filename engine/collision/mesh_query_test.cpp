/*
 * Exercises the mesh queries at three levels: reductions and support functions called directly on
 * hand-filled records, tree walks over small written mesh blocks, and the pair routines compared
 * with a scan over all triangles. The reduction tests bypass the walk, so they must set the shape
 * and the pose pointer that a walk's setup would fill in. Blocks are written to bytes first and
 * then posed, and the byte vector has to outlive the shape made from it. The random tests use
 * fixed seeds, so a failing index can be run again.
 */
#include "engine/collision/mesh_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/collision/collision_test_support.h"
#include "tools/fixtures/collision_blocks.h"

namespace {

using namespace orgl;
using collision_test::AxisAngle;
using collision_test::Box;
using collision_test::Draw3;
using collision_test::Near3;
using collision_test::Near4;
using collision_test::P;
using collision_test::Posed;
using talv::fixtures::MeshBlock;
using talv::fixtures::MeshNode;
using talv::fixtures::Vec3;
using talv::fixtures::WriteMeshBlock;
using V4 = S_FLOAT_VECTOR4;

// With this pose the mesh frame and world space coincide, so expected contacts can be written with
// the candidates' own coordinates. Queries keep a pointer to it, hence the static lifetime.
const S_FLOAT_MATRIX44 kIdentityPose{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The floor triangle (0,0,0), (0,0,1), (1,0,0): normal +y.
STriangle FloorTriangle() { return collision_test::Tri(P(0, 0, 0), P(0, 0, 1), P(1, 0, 0)); }

// Turns the squared distance into a length, so that tolerances and expected values are in plain
// units.
f32 Distance(const V4& a, const V4& b) { return std::sqrt(DistanceSq3(a, b)); }

// One small triangle per leaf at x = 10·k, laid in a tree: root → inner
// nodes 1 and 3 and leaf 2 (bounds far from everything); node 1 → leaves 4
// and 5; node 3 (bounds at x ≥ 100) → leaf 6. Leaves hold triangles 0 (node
// 2), 1, 2 (nodes 4, 5) and 3 (node 6).
MeshBlock HandTree() {
  MeshBlock m;
  for (int k = 0; k < 4; ++k) {
    const f32 x = 10.0f * static_cast<f32>(k);
    m.vertices.push_back({x, 0, 0});
    m.vertices.push_back({x, 0, 1});
    m.vertices.push_back({x + 1, 0, 0});
    // Triangle k owns vertices 3k to 3k + 2 and shares none; k = 2 uses 6, 7 and 8.
    const u16 b = static_cast<u16>(3 * k);
    m.triangles.push_back({b, static_cast<u16>(b + 1), static_cast<u16>(b + 2)});
  }
  // Triangle 0 lies at the origin while its leaf claims a box at 1000. A walk that tested leaf
  // bounds would skip it, so finding it proves that leaves are scanned untested.
  const Vec3 farMax{1001, 1001, 1001}, farMin{1000, 1000, 1000};
  // After max and min come the child count, the first child, the triangle count and the first
  // triangle. The first child is counted from the node itself: node 1 holds 3, so its children
  // start at 1 + 3 = 4, and node 3 reaches 3 + 3 = 6.
  m.nodes = {
      {{40, 1, 1}, {0, 0, 0}, 3, 1, 0, 0},    // 0 root
      {{40, 1, 1}, {0, 0, 0}, 2, 3, 0, 0},    // 1 inner
      {farMax, farMin, 0, 0, 1, 0},           // 2 leaf, triangle 0
      {{201, 1, 1}, {100, 0, 0}, 1, 3, 0, 0}, // 3 inner, missed
      {{40, 1, 1}, {0, 0, 0}, 0, 0, 1, 1},    // 4 leaf, triangle 1
      {{40, 1, 1}, {0, 0, 0}, 0, 0, 1, 2},    // 5 leaf, triangle 2
      {{40, 1, 1}, {0, 0, 0}, 0, 0, 1, 3},    // 6 leaf, triangle 3
  };
  return m;
}

TEST(MeshCandidates, TheSixtyFifthReplacesTheSixtyFourth) {
  SMeshPenetrationQuery<SSphereShape> penetration;
  SMeshContactQuery<SSphereShape> contacts;
  const STriangle t = FloorTriangle();
  const u16 ids[3] = {7, 8, 9};
  // Two appends go past the capacity: i = 64 and i = 65 both land in slot 63, so 65 is what
  // remains there, while slot 62 keeps 62.
  for (int i = 0; i < 66; ++i) {
    // The points go in with w 1, so the later checks for w 0 show that appending clears it.
    const V4 a = P(static_cast<f32>(i), 0, 0, 1);
    AppendPenetrationCandidate(&penetration, t, a, P(0, 0, 0, 1));
    AppendContactCandidate(&contacts, t, a, P(0, 0, 0, 1), ids, static_cast<u32>(i), 5);
  }
  EXPECT_EQ(penetration.count, 64u);
  EXPECT_EQ(contacts.count, 64u);
  EXPECT_EQ(penetration.candidates[62].onShape.x, 62.0f);
  EXPECT_EQ(penetration.candidates[63].onShape.x, 65.0f);
  EXPECT_EQ(penetration.candidates[0].onShape.w, 0.0f);
  EXPECT_EQ(penetration.candidates[0].onTriangle.w, 0.0f);
  const SMeshContactCandidate& last = contacts.candidates[63];
  EXPECT_EQ(last.triangleIndex, 65u);
  EXPECT_EQ(last.vertexIds[2], 9u);
  EXPECT_EQ(last.shapeKey, 5u);
}

// At the root, nodes 1 and 3 are bounds-tested and leaf 2 is scanned at once, giving triangle 0.
// Node 1 is entered only after that loop, giving triangles 1 and 2.
TEST(MeshWalk, LeavesAreScannedWithoutBoundsAndBeforeGrandchildren) {
  const std::vector<u8> bytes = WriteMeshBlock(HandTree());
  ASSERT_TRUE(ValidateMeshData(bytes.data(), bytes.size()));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  std::vector<f32> tested;     // min x of the bounds tested
  std::vector<u32> scanned;    // first triangle of the leaves scanned
  // No leaf starts at this triangle number, so the first walk runs to its end.
  u32 stopAt = ~0u;
  auto bounds = [&](const SBoundingBox& b) {
    tested.push_back(b.min.x);
    // Lets node 1 through at 0 and turns node 3 away at 100, so leaf 6 and its triangle 3 are
    // never reached.
    return b.min.x < 50.0f;
  };
  auto leaf = [&](const SMeshNode& l) {
    scanned.push_back(l.firstTriangle);
    return l.firstTriangle == stopAt;
  };
  SMeshWalk walk = StartMeshWalk(mesh);
  WalkMeshTree(&walk, walk.view.root, bounds, leaf);
  EXPECT_EQ(tested, (std::vector<f32>{0.0f, 100.0f}));  // inner children only
  EXPECT_EQ(scanned, (std::vector<u32>{0, 1, 2}));      // node 3 missed
  EXPECT_EQ(walk.stop, 0);
  // A leaf answering true ends the whole walk.
  tested.clear();
  scanned.clear();
  stopAt = 1;
  // The walk sets stop but does not clear it, so each run starts from a new state. A stop left at
  // 1 would end a walk after its first inner child.
  walk = StartMeshWalk(mesh);
  WalkMeshTree(&walk, walk.view.root, bounds, leaf);
  // Leaf 4 answers true inside node 1: leaf 5 is not scanned, and the flag carries the stop back
  // up to the root's loop.
  EXPECT_EQ(scanned, (std::vector<u32>{0, 1}));
  EXPECT_EQ(walk.stop, 1);
}

// A sphere kind that records every triangle test.
struct WatchedSphere : kinds::Sphere {
  // The queries call a kind through static functions and have no object to record into, so the
  // answers live in one shared list that a test must clear before use.
  static inline std::vector<bool> answers;
  // Hides the base function of the same name. The templates look it up through Kind, so they find
  // this one, while the shape type, bounds test and frame change still come from the base kind.
  static bool OverlapTriangle(const SSphereShape& s, const STriangle& t) {
    answers.push_back(kinds::Sphere::OverlapTriangle(s, t));
    return answers.back();
  }
};

TEST(MeshWalk, OverlapStopsAtTheFirstHit) {
  // A sphere on a vertex shared by six triangles of a tree of small leaves.
  const std::vector<u8> bytes = WriteMeshBlock(collision_test::FloorMesh(6, 1, 3));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  WatchedSphere::answers.clear();
  // The centre is 0.2 above the floor and the radius 0.3, so the triangles around the vertex all
  // overlap the sphere and more than one could answer true.
  EXPECT_TRUE(OverlapMesh<WatchedSphere>(SSphereShape{P(3, 0.2f, 3, 1), 0.3f}, mesh));
  ASSERT_FALSE(WatchedSphere::answers.empty());
  EXPECT_TRUE(WatchedSphere::answers.back());
  // One true answer, and that the last, means that the scan of the leaf and the walk above it both
  // ended at the first hit.
  EXPECT_EQ(std::count(WatchedSphere::answers.begin(), WatchedSphere::answers.end(), true), 1);
  // A leaf child far from its written bounds is still tested.
  const std::vector<u8> hand = WriteMeshBlock(HandTree());
  EXPECT_TRUE(TestOverlapSphereMesh(SSphereShape{P(0.2f, 0.1f, 0.2f, 1), 0.2f}, Posed(hand, false, P(0, 0, 0))));
}

// The contact recorder builds its extruded triangle with a thickness of twice this extent, and the
// support moves back twice the thickness. For the sphere of 0.7 the back face therefore lies 4 ·
// 0.7 = 2.8 behind the front.
TEST(MeshQuery, ExtentsByKind) {
  const std::vector<u8> hullBytes = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(1, 3, 2));
  const SMeshShape hull = Posed(hullBytes, true, P(5, 0, 0));
  EXPECT_FLOAT_EQ(kinds::Box::Extent(Box(P(0, 0, 0), P(1, 4, 2))), 4.0f);
  EXPECT_FLOAT_EQ(kinds::Sphere::Extent(SSphereShape{P(0, 0, 0), 0.7f}), 0.7f);
  // The larger of the two lengths counts, whichever place it has: 2 here for the capsule, 3 for
  // the cylinder below.
  EXPECT_FLOAT_EQ(kinds::Capsule::Extent(SCapsuleShape{P(0, 0, 0), P(0, 1, 0), 2.0f, 0.5f}), 2.0f);
  EXPECT_FLOAT_EQ(kinds::Cylinder::Extent(SCapsuleShape{P(0, 0, 0), P(0, 1, 0), 0.5f, 3.0f}), 3.0f);
  // The hull is posed at x = 5, yet the result stays near its largest size of 3: the extent
  // measures size, not the distance from the origin.
  EXPECT_NEAR(kinds::Hull::Extent(hull), 3.0f, 0.01f);
  // A triangle uses 1 whatever its size.
  EXPECT_EQ(kinds::Triangle::Extent(collision_test::Tri(P(0, 0, 0), P(0, 0, 50), P(50, 0, 0))), 1.0f);
}

TEST(ExtrudedTriangle, SupportMovesTwiceTheThicknessBehindTheFace) {
  const STriangle t = FloorTriangle();
  const CExtrudedTriangleSupport extruded(t, 0.25f);
  V4 s;
  // The direction has a positive part along the normal, so the vertex (1,0,0) is returned unmoved.
  extruded.GetSupport(&s, P(1, 1, 0), nullptr);
  EXPECT_TRUE(Near3(s, P(1, 0, 0)));
  extruded.GetSupport(&s, P(0, 1, 0), nullptr);
  // All three vertices tie in this direction, so the expected value is asked of the flat
  // triangle's support instead of naming one.
  EXPECT_TRUE(Near3(s, TriangleSupport(t, P(0, 1, 0))));
  extruded.GetSupport(&s, P(0.2f, -1, 1), nullptr);
  // The dot products are 0, 1 and 0.2, so (0,0,1) wins. The direction points behind the face,
  // which moves the vertex down by 2 · 0.25 = 0.5.
  EXPECT_TRUE(Near3(s, P(0, -0.5f, 1)));
  // Sideways: on the face.
  extruded.GetSupport(&s, P(1, 0, 0), nullptr);
  EXPECT_TRUE(Near3(s, P(1, 0, 0)));
  V4 c;
  extruded.GetCenter(&c);
  // The centroid (1/3, 0, 1/3) moves back by the thickness once, to the middle of the 0.5 sweep.
  // The w is the mean of the vertices' w, here 0.
  EXPECT_TRUE(Near4(c, P(1.0f / 3, -0.25f, 1.0f / 3, 0)));
  extruded.GetClosestPoint(&c, P(0.2f, -3, 0.2f));
  // The query point lies below the back face, where the swept solid's nearest point would be at y
  // = -0.5. The answer at y = 0 shows that the flat triangle is used.
  EXPECT_TRUE(Near3(c, P(0.2f, 0, 0.2f)));
}

// ---- Contact reduction ----------------------------------------------------------------------

template <typename Shape>
void AddContact(SMeshContactQuery<Shape>* q, const STriangle& t, const V4& onShape, const V4& onTriangle,
                u32 index = 0, u64 key = 0) {
  // Kept apart from the triangle indices the tests pass, so a key built from a vertex number
  // cannot be mistaken for one built from the triangle number.
  const u16 ids[3] = {10, 11, 12};
  AppendContactCandidate(q, t, onShape, onTriangle, ids, index, key);
}

TEST(MeshContactReduction, EmptyFrontFacingAndCoincidentCandidates) {
  SMeshContactQuery<SSphereShape> q;
  q.shape = {P(0.3f, 0.5f, 0.3f, 1), 1.0f};
  q.pose = &kIdentityPose;
  CollisionContactSet set;
  // Fills the set with a byte pattern so that a write by the empty reduction would show in the
  // comparison below.
  std::memset(&set, 0xAB, sizeof set);
  const CollisionContactSet before = set;
  EXPECT_FALSE(ReduceMeshContacts<kinds::Sphere>(q, &set));
  EXPECT_EQ(std::memcmp(&set, &before, sizeof set), 0);
  const STriangle t = FloorTriangle();
  AddContact(&q, t, P(0.3f, 0.0005f, 0.3f), P(0.3f, 0, 0.3f));  // coincident within ε1
  AddContact(&q, t, P(0.3f, 0.2f, 0.3f), P(0.3f, 0, 0.3f));     // shape point in front
  // Both candidates are dropped, yet the answer is true: false is kept for an empty list, and a
  // list with nothing usable reports a count of 0.
  EXPECT_TRUE(ReduceMeshContacts<kinds::Sphere>(q, &set));
  EXPECT_EQ(set.count, 0u);
}

TEST(MeshContactReduction, TheFarthestPairWinsTheLastOfEquals) {
  SMeshContactQuery<SSphereShape> q;
  q.shape = {P(0.3f, 0.5f, 0.3f, 1), 1.0f};
  q.pose = &kIdentityPose;
  const STriangle t = FloorTriangle();
  AddContact(&q, t, P(0.1f, -0.2f, 0.1f), P(0.1f, 0, 0.1f), 0);
  AddContact(&q, t, P(0.2f, -0.5f, 0.1f), P(0.2f, 0, 0.1f), 1);
  // Its distance of 0.5 equals that of candidate 1. The reduction skips only smaller distances, so
  // this one replaces it, and the later 0.3 and 0.4 are skipped.
  AddContact(&q, t, P(0.3f, -0.5f, 0.1f), P(0.3f, 0, 0.1f), 2);
  AddContact(&q, t, P(0.4f, -0.3f, 0.1f), P(0.4f, 0, 0.1f), 3);
  // On a mesh vertex: the triangle's vertex key, cut to its first index.
  AddContact(&q, t, P(0, -0.4f, 0), P(0, 0, 0), 4);
  CollisionContactSet set{};
  ASSERT_TRUE(ReduceMeshContacts<kinds::Sphere>(q, &set));
  ASSERT_EQ(set.count, 1u);
  const CollisionContact& c = set.contacts[0];
  EXPECT_TRUE(Near4(c.pointA, P(0.3f, -0.5f, 0.1f, 1)));
  EXPECT_TRUE(Near4(c.pointB, P(0.3f, 0, 0.1f, 1)));
  // The normal runs from the triangle's point to the shape's point, so a shape point below the
  // floor gives -y.
  EXPECT_TRUE(Near4(c.normal, P(0, -1, 0, 0)));
  EXPECT_EQ(c.keyA, MakeFeatureKey(eFEATURE_VERTEX, 0));
  // The point (0.3, 0, 0.1) is inside the triangle, away from its edges, so the key is a face key
  // with the winning triangle's index.
  EXPECT_EQ(c.keyB, MakeIndexFeatureKey(eFEATURE_FACE, 2));
  // The reduction reads only below count, so resetting it discards the old candidates. Candidate
  // 4, at 0.4, would otherwise lose to those at 0.5.
  q.count = 0;
  AddContact(&q, t, P(0, -0.4f, 0), P(0, 0, 0), 4);
  ASSERT_TRUE(ReduceMeshContacts<kinds::Sphere>(q, &set));
  // The contact lies on the triangle's first vertex, whose id is 10.
  EXPECT_EQ(set.contacts[0].keyB, MakeFeatureKey(eFEATURE_VERTEX, 10));
}

TEST(MeshContactReduction, WorldNormalIsUnitUnderAScaledPose) {
  SMeshContactQuery<SSphereShape> q;
  q.shape = {P(0.3f, 0.5f, 0.3f, 1), 1.0f};
  S_FLOAT_MATRIX44 pose{};
  const f32 scale[3] = {2, 2, 2};
  const S_FLOAT_QUATERNION rotation = AxisAngle(P(1, 0, 0), 0.5f);
  const V4 position = P(1, 2, 3, 1);
  MatrixFromScaleRotTrans(&pose, scale, &rotation, &position);
  q.pose = &pose;
  AddContact(&q, FloorTriangle(), P(0.3f, -0.5f, 0.3f), P(0.3f, 0, 0.3f));
  CollisionContactSet set{};
  ASSERT_TRUE(ReduceMeshContacts<kinds::Sphere>(q, &set));
  const CollisionContact& c = set.contacts[0];
  // The pose doubles the length of a direction it transforms, so this holds only because the
  // normal is made unit again afterwards.
  EXPECT_NEAR(cvec::Length3(c.normal), 1.0f, 1e-6f);
  // Turning -y by 0.5 radians about x gives (0, -cos 0.5, -sin 0.5); the uniform scale does not
  // tilt it.
  EXPECT_TRUE(Near3(c.normal, P(0, -std::cos(0.5f), -std::sin(0.5f)), 1e-5f));
  EXPECT_TRUE(Near3(c.pointA, cvec::TransformPoint(pose, P(0.3f, -0.5f, 0.3f)), 1e-5f));
  EXPECT_NEAR(Distance(c.pointA, c.pointB), 1.0f, 1e-5f);  // 0.5 scaled by 2
}

TEST(MeshContactReduction, BoxKeysArePaired) {
  // A box corner on a mesh vertex: the triangle key becomes its face.
  SMeshContactQuery<SBoxShape> q;
  // The half size of 0.5 puts a corner at 0.5 - 0.5 = 0 on each of x and z and the top at -0.5 +
  // 0.5 = 0, which is the triangle's first vertex.
  q.shape = Box(P(0.5f, -0.5f, 0.5f), P(0.5f, 0.5f, 0.5f));
  q.pose = &kIdentityPose;
  // The gap of 0.01 gives the pair a direction; with both points at the origin the candidate would
  // be dropped as coincident.
  AddContact(&q, FloorTriangle(), P(0, -0.01f, 0), P(0, 0, 0), 7);
  CollisionContactSet set{};
  ASSERT_TRUE(ReduceMeshContacts<kinds::Box>(q, &set));
  EXPECT_EQ(FeatureKind(set.contacts[0].keyA), eFEATURE_VERTEX);
  EXPECT_EQ(set.contacts[0].keyB, MakeIndexFeatureKey(eFEATURE_FACE, 7));
}

TEST(FeatureKeys, PairingAndMeshHullKeys) {
  // The two numbers differ, so a key with its order swapped, 3 before 9, can be told from the one
  // that went in.
  const u64 vertex = MakeFeatureKey(eFEATURE_VERTEX, 9, 3), edge = MakeFeatureKey(eFEATURE_EDGE, 9, 3);
  const u64 face = MakeIndexFeatureKey(eFEATURE_FACE, 4), off = MakeIndexFeatureKey(eFEATURE_MESH_POINT, 4);
  // Two patterns run through the rows. A vertex key facing an edge becomes that edge with its
  // numbers in the other order. Facing a face or an off-face point, an edge or vertex is cut to
  // its first number, 9. Two vertices keep the shape's vertex and give the mesh side its face.
  const struct {
    u64 s, t, wantS, wantT;
  } cases[] = {
      {vertex, edge, MakeFeatureKey(eFEATURE_EDGE, 3, 9), edge},
      {face, edge, face, MakeFeatureKey(eFEATURE_VERTEX, 9)},
      {edge, vertex, edge, MakeFeatureKey(eFEATURE_EDGE, 3, 9)},
      {vertex, vertex, MakeFeatureKey(eFEATURE_VERTEX, 9), MakeIndexFeatureKey(eFEATURE_FACE, 77)},
      {edge, face, MakeFeatureKey(eFEATURE_VERTEX, 9), face},
      {edge, off, MakeFeatureKey(eFEATURE_VERTEX, 9), off},
      {face, vertex, face, MakeFeatureKey(eFEATURE_VERTEX, 9)},
  };
  for (const auto& c : cases) {
    u64 s = c.s, t = c.t;
    // Rewrites both keys in place, hence the copies. The 77 is the triangle's index, which shows
    // up only in the row with two vertices.
    PairFeatureKeys(&s, &t, 77);
    EXPECT_EQ(s, c.wantS) << std::hex << c.s << " " << c.t;
    EXPECT_EQ(t, c.wantT) << std::hex << c.s << " " << c.t;
  }
  // With three different numbers the middle one leads the face key, and the outer two keep their
  // order: 5, 2, 9 gives (2, 5, 9).
  EXPECT_EQ(MeshHullContactKey(5, 2, 9), MakeHullFaceKey(2, 5, 9));
  EXPECT_EQ(MeshHullContactKey(9, 2, 5), MakeHullFaceKey(2, 9, 5));
  // A middle number that repeats the first, or is absent, names no second face, so the outer two
  // make an edge key.
  EXPECT_EQ(MeshHullContactKey(9, 9, 2), MakeFeatureKey(eFEATURE_EDGE, 9, 2));
  EXPECT_EQ(MeshHullContactKey(9, kNoFeature, 2), MakeFeatureKey(eFEATURE_EDGE, 9, 2));
  // If the last number repeats the first or is absent, no edge is left to name and the key is 0.
  EXPECT_EQ(MeshHullContactKey(4, 2, 4), 0u);
  EXPECT_EQ(MeshHullContactKey(4, 2, kNoFeature), 0u);
}

// ---- Penetration reduction ------------------------------------------------------------------

struct PenetrationCase {
  // Feeds the penetration reduction directly. The unit sphere at the origin matters only when the
  // face and offset sums disagree, since the shape's support and nearest point are asked for only
  // then.
  SMeshPenetrationQuery<SSphereShape> q;
  PenetrationCase() {
    q.shape = {P(0, 0, 0, 1), 1.0f};
    q.pose = &kIdentityPose;
  }
  void Add(const V4& normal, const V4& onShape, const V4& onTriangle) {
    // Only the plane is filled in, because the reduction reads nothing else of the triangle.
    STriangle t{};
    t.plane = normal;
    AppendPenetrationCandidate(&q, t, onShape, onTriangle);
  }
};

TEST(MeshPenetrationReduction, OneCandidateAgreesWithItsFace) {
  PenetrationCase c;
  const V4 a = P(0.1f, -0.3f, 0), b = P(0, 0, 0);
  c.Add(P(0, 1, 0), a, b);
  V4 n;
  ASSERT_TRUE(ReduceMeshPenetration<kinds::Sphere>(&c.q, &n));
  // The face sum is +y and the unit offset about (-0.32, 0.95, 0). Their dot product of 0.95 is
  // above 0.3, so they agree and the direction is their unit sum, about (-0.16, 0.99, 0).
  const V4 d = cvec::Unit3(cvec::Add(P(0, 1, 0), cvec::Unit3(cvec::Sub(b, a))));
  EXPECT_TRUE(Near3(c.q.onMesh, b));
  // With one candidate the depth is d·a - d·b, about -0.31. The shape point is the mesh point
  // moved by that along d, so it is not the candidate's own point a.
  EXPECT_TRUE(Near3(c.q.onShape, cvec::MulAdd(b, d, cvec::Dot3(d, a) - cvec::Dot3(d, b))));
  EXPECT_TRUE(Near4(n, cvec::WithW(cvec::Neg(d), 0)));
  // Sunk into a floor, the normal points down; without a normal the points
  // are still written.
  PenetrationCase floor;
  floor.Add(P(0, 1, 0), P(0.5f, -0.2f, 0.5f), P(0.5f, 0, 0.5f));
  ASSERT_TRUE(ReduceMeshPenetration<kinds::Sphere>(&floor.q, nullptr));
  EXPECT_TRUE(Near3(floor.q.onShape, P(0.5f, -0.2f, 0.5f)));
  EXPECT_TRUE(Near3(floor.q.onMesh, P(0.5f, 0, 0.5f)));
}

TEST(MeshPenetrationReduction, ShallowAndTouchingCandidatesKeepTheirDirection) {
  // Sunk 1e-4 into a floor: the sums are tiny, but they do not cancel.
  PenetrationCase shallow;
  shallow.Add(P(0, 1, 0), P(0.5f, -1e-4f, 0.5f), P(0.5f, 0, 0.5f));
  V4 n;
  // Dividing by the total depth turns both sums back into unit +y. Undivided, they would be 1e-4
  // long and count as small, leaving no direction.
  ASSERT_TRUE(ReduceMeshPenetration<kinds::Sphere>(&shallow.q, &n));
  EXPECT_TRUE(Near4(n, P(0, -1, 0, 0)));
  EXPECT_TRUE(Near3(shallow.q.onShape, P(0.5f, -1e-4f, 0.5f)));
  EXPECT_TRUE(Near3(shallow.q.onMesh, P(0.5f, 0, 0.5f)));
  // Touching without depth: the faces' normals give the direction.
  PenetrationCase touching;
  touching.Add(P(0, 1, 0), P(0.5f, 0, 0.5f), P(0.5f, 0, 0.5f));
  // The total depth is 0, so the plain sum of normals stands in for the weighted one. The offsets
  // sum to zero and cannot agree with it, so +y alone is the direction and the world normal is its
  // opposite.
  ASSERT_TRUE(ReduceMeshPenetration<kinds::Sphere>(&touching.q, &n));
  EXPECT_TRUE(Near4(n, P(0, -1, 0, 0)));
}

TEST(MeshPenetrationReduction, CancellingFacesFallBackToOffsetsAndThenFail) {
  // Opposite faces at equal depth: S1 vanishes, the offsets give +x. The
  // two mesh points tie along it and the first wins; the shape point comes
  // from the sphere's support and nearest point.
  PenetrationCase c;
  // Both offsets are 0.2 along +x. The weighted normals give 0.2 - 0.2 = 0, and the offsets 0.4 /
  // 0.4 = 1 along x.
  c.Add(P(0, 1, 0), P(0, 0, 0), P(0.2f, 0, 0));
  c.Add(P(0, -1, 0), P(0, 0, 1), P(0.2f, 0, 1));
  V4 n;
  ASSERT_TRUE(ReduceMeshPenetration<kinds::Sphere>(&c.q, &n));
  EXPECT_TRUE(Near3(c.q.onMesh, P(0.2f, 0, 0)));
  // The sphere's support along -x is (-1,0,0), 1.2 behind the mesh point. Moving (0.2,0,0) back by
  // 1.2 lands on that same point, which is its own nearest point on the sphere.
  EXPECT_TRUE(Near3(c.q.onShape, P(-1, 0, 0)));
  EXPECT_TRUE(Near4(n, P(-1, 0, 0, 0)));
  // Offsets that cancel too: no direction.
  PenetrationCase none;
  none.Add(P(0, 1, 0), P(0, 0, 0), P(0.2f, 0, 0));
  none.Add(P(0, -1, 0), P(0, 0, 0), P(-0.2f, 0, 0));
  V4 untouched = P(7, 7, 7, 7);
  // A marker value: the reduction returns before it writes results when no direction is left, so
  // both this field and the normal must still hold sevens afterwards.
  none.q.onShape = untouched;
  EXPECT_FALSE(ReduceMeshPenetration<kinds::Sphere>(&none.q, &untouched));
  EXPECT_TRUE(Near4(untouched, P(7, 7, 7, 7)));
  EXPECT_TRUE(Near4(none.q.onShape, P(7, 7, 7, 7)));
  PenetrationCase empty;
  EXPECT_FALSE(ReduceMeshPenetration<kinds::Sphere>(&empty.q, nullptr));
}

// ---- Best-first closest points ----------------------------------------------------------------

// Random small triangles 2 to 6 away from the origin in every direction.
void ScatterTriangles(MeshBlock* m, int count, std::mt19937& random) {
  std::uniform_real_distribution<f32> u(-1, 1), distance(2, 6);
  for (int i = 0; i < count; ++i) {
    V4 d;
    // Draws again until the vector lies between 0.1 and 1 in length. The lower limit keeps the
    // division by the length well defined, and the upper one removes the cube's corners, which
    // would favour diagonal directions.
    do d = Draw3(u, random);
    while (cvec::Length3(d) < 0.1f || cvec::Length3(d) > 1.0f);
    const V4 c = cvec::Scale(cvec::Unit3(d), distance(random));
    // Each triangle gets three vertices of its own. The largest count used here, 60 triangles,
    // needs 180 indices, far inside 16 bits.
    const u16 base = static_cast<u16>(m->vertices.size());
    for (int k = 0; k < 3; ++k) {
      const V4 o = Draw3(u, random, 0.5f);
      m->vertices.push_back({c.x + o.x, c.y + o.y, c.z + o.z});
    }
    m->triangles.push_back({base, static_cast<u16>(base + 1), static_cast<u16>(base + 2)});
  }
}

// The pair of least distance over every triangle, and whether any touches.
template <typename Separate>
bool BruteForceSeparation(const std::vector<u8>& bytes, u32 triangles, V4* onShape, V4* onMesh, Separate separate) {
  // The view is read straight from the bytes and applies no pose, so the points are in the mesh's
  // frame. Callers pose the mesh at the origin to compare them with world results.
  const SMeshView view = GetMeshView(bytes.data(), bytes.size());
  f32 best = 3.4e38f;
  for (u32 i = 0; i < triangles; ++i) {
    STriangle t;
    MeshAssembleTriangle(view, i, false, &t);
    V4 a, b;
    // One touching triangle makes the whole answer false, as it does for the tree search. The
    // output points may already hold an earlier pair by then and must not be read.
    if (!separate(&a, &b, t)) return false;
    if (DistanceSq3(a, b) < best) {
      best = DistanceSq3(a, b);
      *onShape = a;
      *onMesh = b;
    }
  }
  return true;
}

TEST(MeshClosestPoints, EveryChildOverlappingStillFindsTheNearestTriangle) {
  // Root → four inner nodes → two leaves each, every box taking in the query.
  std::mt19937 random(11);
  MeshBlock m;
  ScatterTriangles(&m, 16, random);
  const Vec3 max{100, 100, 100}, min{-100, -100, -100};
  m.nodes.push_back({max, min, 4, 1, 0, 0});
  for (u32 k = 0; k < 4; ++k) m.nodes.push_back({max, min, 2, 4 + k, 0, 0});  // children at 5 + 2k
  // Each leaf holds two consecutive triangles, so the eight leaves cover 0 to 15 once.
  for (u32 leaf = 0; leaf < 8; ++leaf) m.nodes.push_back({max, min, 0, 0, 2, 2 * leaf});
  const std::vector<u8> bytes = WriteMeshBlock(m);
  ASSERT_TRUE(ValidateMeshData(bytes.data(), bytes.size()));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  std::uniform_real_distribution<f32> angle(-3, 3);
  for (int i = 0; i < 20; ++i) {
    // Separate declarators draw in a fixed order. Two draws written as arguments of one call could
    // be evaluated in either order and change the sequence.
    const f32 tilt = angle(random), turn = angle(random);
    // The box turns about the origin, and its corners stay sqrt(0.36 + 0.16 + 0.64), about 1.08,
    // away from it.
    const SBoxShape box = Box(P(0, 0, 0), P(0.6f, 0.4f, 0.8f), AxisAngle(cvec::Unit3(P(1, tilt, 0.5f)), turn));
    V4 a, b, wantA, wantB;
    ASSERT_TRUE(BruteForceSeparation(bytes, 16, &wantA, &wantB, [&](V4* p, V4* q, const STriangle& t) {
      return ComputeSeparationBoxTriangle(p, q, box, t);
    }));
    // All boxes contain the query, so unsearched entries have key 0. A searched entry sorts behind
    // them with its real distance, and the search cannot end before all the children have been
    // expanded.
    ASSERT_TRUE(ComputeSeparationBoxMesh(&a, &b, box, mesh));
    EXPECT_TRUE(Near3(a, wantA)) << i;
    EXPECT_TRUE(Near3(b, wantB)) << i;
    // The mesh frame result is turned into a world point, which sets w to 1.
    EXPECT_EQ(a.w, 1.0f);
  }
}

TEST(MeshClosestPoints, PrunedSearchMatchesEveryTriangle) {
  std::mt19937 random(5);
  MeshBlock soup;
  ScatterTriangles(&soup, 60, random);
  const std::vector<u8> bytes = WriteMeshBlock(talv::fixtures::BuildMeshTree(soup.vertices, soup.triangles, 2, 3));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  std::uniform_real_distribution<f32> u(-3, 3), radius(0.2f, 1.5f);
  int apart = 0, touching = 0;
  for (int i = 0; i < 60; ++i) {
    // Braces evaluate their parts from left to right, so the centre is drawn before the radius.
    const SSphereShape sphere{Draw3(u, random, 1.0f, 1.0f), radius(random)};
    V4 a, b, wantA, wantB;
    const bool want = BruteForceSeparation(bytes, 60, &wantA, &wantB, [&](V4* p, V4* q, const STriangle& t) {
      return ComputeSeparationSphereTriangle(p, q, sphere, t);
    });
    // The touch answer has to match as well. Bounds that overlap the sphere have key 0, which no
    // found distance can undercut, so pruning does not hide a touching triangle.
    ASSERT_EQ(ComputeSeparationSphereMesh(&a, &b, sphere, mesh), want) << i;
    if (!want) {
      ++touching;
      continue;
    }
    ++apart;
    // Compares lengths, not points, because two triangles at nearly the same distance may give
    // different points that are equally right.
    EXPECT_NEAR(Distance(a, b), Distance(wantA, wantB), 1e-5f) << i;
  }
  // Makes sure that the random spheres reached both outcomes; without these counts the loop could
  // pass while testing just one of them.
  EXPECT_GT(apart, 10);
  EXPECT_GT(touching, 5);
}

TEST(MeshClosestPoints, EmptyLeavesGiveNoPair) {
  MeshBlock m;
  m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  m.triangles = {{0, 1, 2}};
  const Vec3 max{1, 0, 1}, min{0, 0, 0};
  // The block does contain a triangle, but both leaves have a triangle count of 0, so the search
  // cannot reach it.
  m.nodes = {{max, min, 2, 1, 0, 0}, {max, min, 0, 0, 0, 0}, {max, min, 0, 0, 0, 0}};
  const std::vector<u8> empty = WriteMeshBlock(m);
  const SSphereShape sphere{P(0.2f, 1, 0.2f, 1), 0.5f};
  // The nines show that the output is left alone when the answer is false. The sphere's lowest
  // point is 0.5 above the floor, so touching cannot be the cause.
  V4 a = P(9, 9, 9), b = P(9, 9, 9);
  EXPECT_FALSE(ComputeSeparationSphereMesh(&a, &b, sphere, Posed(empty, false, P(0, 0, 0))));
  EXPECT_TRUE(Near3(a, P(9, 9, 9)));
  // A root leaf without triangles.
  m.nodes = {{max, min, 0, 0, 0, 0}};
  // A leaf at the root is scanned directly, without the sorted child entries, so the missing pair
  // must be noticed on that path too.
  const std::vector<u8> emptyRoot = WriteMeshBlock(m);
  EXPECT_FALSE(ComputeSeparationSphereMesh(&a, &b, sphere, Posed(emptyRoot, false, P(0, 0, 0))));
  // Beside a leaf that has one, an empty leaf never wins.
  m.nodes = {{max, min, 2, 1, 0, 0}, {max, min, 0, 0, 0, 0}, {max, min, 0, 0, 1, 0}};
  const std::vector<u8> half = WriteMeshBlock(m);
  ASSERT_TRUE(ComputeSeparationSphereMesh(&a, &b, sphere, Posed(half, false, P(0, 0, 0))));
  // The nearest mesh point lies straight below the sphere's centre, inside the triangle, as 0.2 +
  // 0.2 is less than 1.
  EXPECT_TRUE(Near3(b, P(0.2f, 0, 0.2f)));
}

}  // namespace
