#include "engine/collision/pair_tests.h"

#include <gtest/gtest.h>

#include "engine/collision/pair_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

TEST(PairRoutines, EveryConvexPairAnswersAllFourOperations) {
  std::mt19937 random(5);
  for (int a = 0; a < 6; ++a)
    for (int b = a; b < 6; ++b) {
      const EShapeKind ka = static_cast<EShapeKind>(a), kb = static_cast<EShapeKind>(b);
      const PairRoutines& r = Routines(ka, kb);
      // Two shapes on one centre overlap (a triangle's centre is its
      // centroid); far apart they do not.
      AnyShape x = MakeShape(ka, P(0, 0, 0), random), y = MakeShape(kb, P(0, 0, 0), random);
      const std::string name = std::string(KindName(ka)) + "-" + KindName(kb);
      V4 p, q, n;
      CollisionContactSet set{};
      EXPECT_TRUE(r.overlap(x.g, y.g)) << name;
      EXPECT_TRUE(r.penetration(&p, &q, x.g, y.g, &n)) << name;
      EXPECT_EQ(p.w, 1.0f) << name;
      EXPECT_EQ(q.w, 1.0f) << name;
      EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-3f) << name;
      EXPECT_FALSE(r.separation(&p, &q, x.g, y.g)) << name;
      EXPECT_EQ(r.contacts(&set, x.g, y.g), 1u) << name;
      Translate(&y, P(6, 1, -2));
      EXPECT_FALSE(r.overlap(x.g, y.g)) << name;
      EXPECT_FALSE(r.penetration(&p, &q, x.g, y.g, &n)) << name;
      ASSERT_TRUE(r.separation(&p, &q, x.g, y.g)) << name;
      EXPECT_LT(Distance(p, q), Distance(P(0, 0, 0), P(6, 1, -2))) << name;
      EXPECT_GT(q.x, p.x) << name;
      EXPECT_EQ(r.contacts(&set, x.g, y.g), 0u) << name;
    }
}

TEST(BoxBox, ParallelEqualBoxesPickTheFirstAxis) {
  const SBoxShape a = Box(P(0, 0, 0), P(1, 1, 1)), b = Box(P(1.5f, 0, 0), P(1, 1, 1));
  SBoxSatState s;
  ASSERT_TRUE(BoxSatTest(&s, a, b));
  for (int k = 6; k < 15; ++k) EXPECT_EQ(s.overlap[k], FLT_MAX) << k;
  EXPECT_EQ(ChooseBoxContactAxis(&s), 0u);
  V4 p, q, n;
  ASSERT_TRUE(ComputePenetrationBoxBox(&p, &q, a, b, &n));
  EXPECT_TRUE(Near4(n, P(1, 0, 0, 0)));
  EXPECT_NEAR(p.x - q.x, 0.5f, 1e-6f);
}

TEST(BoxBox, TouchingCountsAsOverlapping) {
  const SBoxShape a = Box(P(0, 0, 0), P(1, 1, 1)), b = Box(P(2, 0.5f, 0), P(1, 1, 1));
  EXPECT_TRUE(TestOverlapBoxBox(a, b));
  V4 p, q;
  EXPECT_FALSE(ComputeSeparationBoxBox(&p, &q, a, b));
  const SBoxShape c = Box(P(2.5f, 0.5f, 0), P(1, 1, 1));
  ASSERT_TRUE(ComputeSeparationBoxBox(&p, &q, a, c));
  EXPECT_NEAR(q.x - p.x, 0.5f, 1e-6f);
}

TEST(BoxBoxContacts, FaceOnFaceCornerAndEdges) {
  CollisionContactSet set{};
  // A small box resting on a large one: one contact, both keys faces.
  const SBoxShape floor = Box(P(0, 0, 0), P(5, 1, 5)), crate = Box(P(0, 1.9f, 0), P(1, 1, 1));
  ASSERT_EQ(CollectContactsBoxBox(&set, floor, crate), 1u);
  const CollisionContact& c = set.contacts[0];
  EXPECT_EQ(c.keyA, MakeIndexFeatureKey(eFEATURE_FACE, BoxPlusBit(1)));
  EXPECT_EQ(c.keyB, MakeIndexFeatureKey(eFEATURE_FACE, BoxMinusBit(1)));
  EXPECT_NEAR(c.pointA.y, 1.0f, 1e-6f);
  EXPECT_NEAR(c.pointB.y, 0.9f, 1e-6f);
  EXPECT_TRUE(Near4(c.normal, P(0, 1, 0, 0)));
  // Standing on a corner: the face against the corner.
  const V4 diagonal = P(0.7071068f, 0, -0.7071068f);
  const f32 tilt = 0.9553166f;  // turns a corner straight down
  const SBoxShape corner = Box(P(0, 1 + 1.7320508f - 0.05f, 0), P(1, 1, 1), AxisAngle(diagonal, tilt));
  ASSERT_EQ(CollectContactsBoxBox(&set, floor, corner), 1u);
  EXPECT_EQ(FeatureKind(set.contacts[0].keyA), eFEATURE_FACE);
  EXPECT_EQ(FeatureKind(set.contacts[0].keyB), eFEATURE_VERTEX);
  EXPECT_NEAR(set.contacts[0].pointA.y, 1.0f, 1e-4f);
  // Edge across edge at right angles: both keys edges, indices ascending.
  const SBoxShape ridge = Box(P(0, 0, 0), P(1, 1, 1), AxisAngle(P(0, 0, 1), 0.7853982f));
  const SBoxShape beam = Box(P(0, 2 * 1.4142135f - 0.1f, 0), P(1, 1, 1), AxisAngle(P(1, 0, 0), 0.7853982f));
  ASSERT_EQ(CollectContactsBoxBox(&set, ridge, beam), 1u);
  for (u64 key : {set.contacts[0].keyA, set.contacts[0].keyB}) {
    EXPECT_EQ(FeatureKind(key), eFEATURE_EDGE);
    EXPECT_LT(FeatureFirst(key), FeatureSecond(key));
  }
  EXPECT_NEAR(set.contacts[0].normal.y, 1.0f, 1e-4f);
  // Apart: nothing written.
  set.contacts[0].keyA = 12345;
  EXPECT_EQ(CollectContactsBoxBox(&set, floor, Box(P(0, 5, 0), P(1, 1, 1))), 0u);
  EXPECT_EQ(set.contacts[0].keyA, 12345u);
}

TEST(BoxTriangle, CornerDippingIntoAFaceIsTheBoxAxisCase) {
  const SBoxShape box = Box(P(0, 0, 0), P(1, 1, 1));
  const STriangle t = Tri(P(0.2f, 0.9f, 0.1f), P(-0.5f, 3, 0.5f), P(0.5f, 3, 0.8f));
  V4 onBox, onTriangle, n;
  ASSERT_TRUE(ComputePenetrationBoxTriangle(&onBox, &onTriangle, box, t, &n));
  EXPECT_TRUE(Near3(onTriangle, P(0.2f, 0.9f, 0.1f)));
  EXPECT_TRUE(Near3(onBox, P(0.2f, 1, 0.1f)));
  EXPECT_TRUE(Near4(n, P(0, 1, 0, 0)));
  // Lying flat on the top face, sunk a little: straight up as well.
  const STriangle flat = Tri(P(-0.5f, 0.99f, -0.5f), P(-0.5f, 0.99f, 0.5f), P(0.5f, 0.99f, 0));
  ASSERT_TRUE(ComputePenetrationBoxTriangle(&onBox, &onTriangle, box, flat, &n));
  EXPECT_TRUE(Near3(n, P(0, 1, 0)));
  EXPECT_NEAR(onBox.y - onTriangle.y, 0.01f, 1e-5f);
  // Apart: closest points after the projections.
  const STriangle above = Tri(P(-0.5f, 2, -0.5f), P(-0.5f, 2, 0.5f), P(0.5f, 2, 0));
  ASSERT_TRUE(ComputeSeparationBoxTriangle(&onBox, &onTriangle, box, above));
  EXPECT_NEAR(onTriangle.y - onBox.y, 1.0f, 1e-6f);
  EXPECT_FALSE(TestOverlapBoxTriangle(box, above));
}

TEST(TriangleTriangle, OverlapIsExactAndSymmetric) {
  const STriangle a = Tri(P(-1, 0, -1), P(-1, 0, 1), P(1, 0, 0));
  // B meets A's plane along the segment (1, 0, −0.3)–(3, 0, −0.9): on a line
  // through A, but beyond the corner where the line leaves A. The segment's
  // ends lie outside different edges of A; the triangles are still apart.
  const STriangle b = Tri(P(1, 1, -0.3f), P(1, -1, -0.3f), P(5, 1, -1.5f));
  EXPECT_FALSE(TestOverlapTriangleTriangle(a, b));
  EXPECT_FALSE(TestOverlapTriangleTriangle(b, a));
  // Moved back by 1 along x, B's crossing starts inside A.
  STriangle reaching = b;
  TriangleTranslate(&reaching, P(-1, 0, 0));
  EXPECT_TRUE(TestOverlapTriangleTriangle(a, reaching));
  EXPECT_TRUE(TestOverlapTriangleTriangle(reaching, a));
  // In A's plane: overlapping, and beside A's slanted edge.
  EXPECT_TRUE(TestOverlapTriangleTriangle(a, Tri(P(0, 0, 0), P(2, 0, 0), P(2, 0, 1))));
  EXPECT_FALSE(TestOverlapTriangleTriangle(a, Tri(P(0.2f, 0, 0.5f), P(2, 0, 0.5f), P(2, 0, 2))));
  // A small triangle piercing A's interior overlaps either way round.
  const STriangle pierce = Tri(P(0, -0.5f, -0.2f), P(0, 0.5f, -0.2f), P(0, 0, 0.3f));
  EXPECT_TRUE(TestOverlapTriangleTriangle(a, pierce));
  EXPECT_TRUE(TestOverlapTriangleTriangle(pierce, a));
  // Parallel planes: apart.
  EXPECT_FALSE(TestOverlapTriangleTriangle(a, Tri(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 0))));
  V4 p, q, n;
  ASSERT_TRUE(ComputePenetrationTriangleTriangle(&p, &q, a, pierce, &n));
  EXPECT_GE(n.x * 0 + n.y * n.y + n.z * n.z + n.x * n.x, 0.99f);
}

TEST(Spheres, OnABoxFaceAndOnEqualCentres) {
  const SBoxShape box = Box(P(0, 0, 0), P(1, 1, 1));
  const SSphereShape onFace{P(0.3f, 1, 0.2f), 0.5f};
  V4 p, q, n;
  EXPECT_FALSE(ComputeSeparationBoxSphere(&p, &q, box, onFace));
  ASSERT_TRUE(ComputePenetrationBoxSphere(&p, &q, box, onFace, &n));
  // Towards the box centre; the normal from the box centre to the sphere's.
  V4 towards = P(-0.3f, -1, -0.2f);
  Vec3Normalize(&towards, &towards);
  EXPECT_TRUE(Near3(q, P(0.3f + 0.5f * towards.x, 1 + 0.5f * towards.y, 0.2f + 0.5f * towards.z)));
  EXPECT_TRUE(Near3(n, P(-towards.x, -towards.y, -towards.z)));
  // Two spheres on one centre: normal +x, B's point its centre − r along x.
  const SSphereShape a{P(2, 3, 4), 1.0f}, b{P(2, 3, 4), 0.5f};
  ASSERT_TRUE(ComputePenetrationSphereSphere(&p, &q, a, b, &n));
  EXPECT_TRUE(Near4(n, P(1, 0, 0, 0)));
  EXPECT_TRUE(Near4(q, P(1.5f, 3, 4, 1)));
  EXPECT_TRUE(Near4(p, P(3, 3, 4, 1)));
  CollisionContactSet set{};
  ASSERT_EQ(CollectContactsSphereSphere(&set, a, b), 1u);
  EXPECT_EQ(set.contacts[0].keyA, MakeFeatureKey(eFEATURE_VERTEX, 0));
  EXPECT_EQ(set.contacts[0].keyB, MakeFeatureKey(eFEATURE_VERTEX, 0));
  // A sphere resting exactly on a triangle does not penetrate it.
  const STriangle t = Tri(P(-1, 0, -1), P(-1, 0, 1), P(1, 0, 0));
  const SSphereShape resting{P(0, 1, 0), 1.0f};
  EXPECT_FALSE(ComputePenetrationSphereTriangle(&p, &q, resting, t, &n));
  EXPECT_FALSE(TestOverlapSphereTriangle(resting, t));
  // The sphere-first forms swap the points and negate the normal.
  const SCapsuleShape capsule = Round(P(0, 0, 0), P(1, 0, 0), 1, 0.5f);
  const SSphereShape nearCapsule{P(0.5f, 0.8f, 0), 0.5f};
  V4 p2, q2, n2;
  ASSERT_TRUE(ComputePenetrationCapsuleSphere(&p, &q, capsule, nearCapsule, &n));
  ASSERT_TRUE(ComputePenetrationSphereCapsule(&p2, &q2, nearCapsule, capsule, &n2));
  EXPECT_TRUE(Near4(p, q2));
  EXPECT_TRUE(Near4(q, p2));
  EXPECT_TRUE(Near3(n, P(-n2.x, -n2.y, -n2.z)));
}

TEST(Contacts, KeysCutAndSwapsUndo) {
  CollisionContactSet set{};
  // Box corner on a triangle: a corner code on the box, face 0 on the triangle.
  const SBoxShape corner = Box(P(0, 1.7320508f - 0.05f, 0), P(1, 1, 1),
                               AxisAngle(P(0.7071068f, 0, -0.7071068f), 0.9553166f));
  const STriangle ground = Tri(P(-3, 0, -3), P(-3, 0, 3), P(3, 0, 0));
  ASSERT_EQ(CollectContactsBoxTriangle(&set, corner, ground), 1u);
  EXPECT_EQ(FeatureKind(set.contacts[0].keyA), eFEATURE_VERTEX);
  EXPECT_EQ(FeatureSecond(set.contacts[0].keyA), 0u) << "vertex keys keep their first index only";
  EXPECT_EQ(set.contacts[0].keyB, MakeIndexFeatureKey(eFEATURE_FACE, 0));
  // Swapping twice restores a contact; FinishContactSet swaps every contact.
  const CollisionContact before = set.contacts[0];
  SwapContact(&set.contacts[0]);
  EXPECT_TRUE(Near4(set.contacts[0].pointA, before.pointB));
  EXPECT_EQ(set.contacts[0].keyA, before.keyB);
  SwapContact(&set.contacts[0]);
  EXPECT_EQ(std::memcmp(&set.contacts[0], &before, sizeof before), 0);
  EXPECT_EQ(FinishContactSet(&set, 1, true), 1u);
  EXPECT_EQ(set.count, 1u);
  EXPECT_EQ(set.hasContacts, 1);
  EXPECT_TRUE(Near3(set.contacts[0].normal, P(-before.normal.x, -before.normal.y, -before.normal.z)));
  // Box against capsule: a capsule standing on its end gives an end key.
  const SCapsuleShape standing = Round(P(0, 1.9f, 0), P(0, 1, 0), 0.5f, 0.5f);
  ASSERT_EQ(CollectContactsBoxCapsule(&set, Box(P(0, 0, 0), P(2, 1, 2)), standing), 1u);
  EXPECT_EQ(set.contacts[0].keyA, MakeIndexFeatureKey(eFEATURE_FACE, BoxPlusBit(1)));
  EXPECT_EQ(set.contacts[0].keyB, MakeFeatureKey(eFEATURE_VERTEX, 0));
}

TEST(HullPairs, KeysNameHullFeatures) {
  const std::vector<u8> cube = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(1, 1, 1));
  CollisionContactSet set{};
  // A hull corner poking into a box: the hull key is that vertex.
  const SMeshShape tilted =
      Posed(cube, true, P(0, 1 + 1.7320508f - 0.05f, 0), AxisAngle(P(0.7071068f, 0, -0.7071068f), 0.9553166f));
  ASSERT_EQ(CollectContactsBoxHull(&set, Box(P(0, 0, 0), P(3, 1, 3)), tilted), 1u);
  EXPECT_EQ(FeatureKind(set.contacts[0].keyB), eFEATURE_VERTEX);
  EXPECT_NEAR(set.contacts[0].normal.y, 1.0f, 1e-3f);
  // Two hulls apart: closest points in world space, no overlap, no contact.
  const SMeshShape left = Posed(cube, true, P(-3, 0, 0)), right = Posed(cube, true, P(3, 0.5f, 0));
  V4 p, q;
  ASSERT_TRUE(ComputeSeparationHullHull(&p, &q, left, right));
  EXPECT_NEAR(p.x, -2.0f, 1e-4f);
  EXPECT_NEAR(q.x, 2.0f, 1e-4f);
  EXPECT_FALSE(TestOverlapHullHull(left, right));
  EXPECT_EQ(CollectContactsHullHull(&set, left, right), 0u);
  // A face of no area falls back to the edge of its two farthest vertices.
  talv::fixtures::HullBlock sliver;
  sliver.vertices = {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  sliver.faces = {{0, 1, 2}};
  const std::vector<u8> sliverBytes = talv::fixtures::WriteHullBlock(sliver);
  EXPECT_EQ(HullFeatureKey(GetHullView(sliverBytes.data()), 2, 0, 1), MakeFeatureKey(eFEATURE_EDGE, 0, 1));
  EXPECT_EQ(HullFeatureKey(GetHullView(sliverBytes.data()), 3, 1, 0), MakeHullFaceKey(0, 3, 1));
  EXPECT_EQ(HullFeatureKey(GetHullView(sliverBytes.data()), 1, 1, kNoFeature), MakeFeatureKey(eFEATURE_VERTEX, 1));
  EXPECT_EQ(HullFeatureKey(GetHullView(sliverBytes.data()), 3, 3, 1), MakeFeatureKey(eFEATURE_EDGE, 3, 1));
  // Hull-triangle contacts are the triangle-hull ones swapped.
  const STriangle ground = Tri(P(-5, 0, -5), P(-5, 0, 5), P(5, 0, 0));
  const SMeshShape sunk = Posed(cube, true, P(0, 0.9f, 0));
  CollisionContactSet forward{}, reversed{};
  ASSERT_EQ(CollectContactsTriangleHull(&forward, ground, sunk), 1u);
  ASSERT_EQ(CollectContactsHullTriangle(&reversed, sunk, ground), 1u);
  SwapContact(&reversed.contacts[0]);
  EXPECT_EQ(std::memcmp(&forward.contacts[0], &reversed.contacts[0], sizeof(CollisionContact)), 0);
}

}  // namespace
