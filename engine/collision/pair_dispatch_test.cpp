/*
 * Checks the pair lookup and the dispatchers against the routines called directly. A fixture makes
 * pool shapes carrying chosen geometry, and each query is asked in both orders to see that points,
 * normals and contacts come back in the caller's order. Other cases cover pairs without a key, a
 * null normal and the height map's plane entries.
 */
#include "engine/collision/pair_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/collision/pair_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

// Shapes of the system's pool carrying given geometry records.
struct Shapes {
  Shapes() : system(CreateCollisionSystem(&heap.heap, 16)) {}
  // Shapes go first, then the collision data they were made from, then the system that made them.
  // The heap member outlives this body, so the used size can show whether everything was given
  // back.
  ~Shapes() {
    for (CCollisionShape* s : owned) ReleaseResourceRef(s);
    for (CResource* d : data) ReleaseOwnedResource(d);
    ReleaseOwnedResource(system);
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  }
  // Makes an ordinary sphere and overwrites its kind and geometry. The dispatchers and adapters
  // read just these two, so they must always be set together.
  CCollisionShape* Of(const AnyShape& any) {
    CCollisionShape* shape = CreateSphereShape(system, {P(0, 0, 0), 1.0f});
    shape->m_kind = any.kind;
    shape->m_geometry = any.g;
    owned.push_back(shape);
    return shape;
  }
  CCollisionShape* Mesh(const S_FLOAT_VECTOR4& position) {
    CCollisionData* block = CreateCollisionData(&heap.heap, floor.data(), floor.size());
    data.push_back(block);
    owned.push_back(CreateMeshShape(system, block, position, kIdentity, 1.0f, false));
    return owned.back();
  }
  CCollisionShape* HeightMap() {
    // A flat terrain at y = 0, which the plane and terrain cases below rely on.
    CHeightMapCollision* map = LoadHeightMap(
        talv::fixtures::WriteMhvFile(Grid(4, 4, 1.0f, 0.0f, 1.0f, [](int, int) { return 0.0f; })), &heap.heap);
    data.push_back(map);
    owned.push_back(CreateHeightMapShape(system, map));
    return owned.back();
  }
  Heap heap{4u << 20};
  CCollisionSystem* system;
  std::vector<CCollisionShape*> owned;
  std::vector<CResource*> data;
  std::vector<u8> floor = talv::fixtures::WriteMeshBlock(FloorMesh(4, 2, 2));
};

TEST(PairDispatch, KeysFollowTheKindOrderAndTheTableIsFull) {
  // p counts only the pairs that have a key, so it follows the table position while a and b run
  // over the kinds with a <= b.
  u32 p = 0;
  for (u32 a = 0; a < kShapeKindCount; ++a)
    for (u32 b = a; b < kShapeKindCount; ++b) {
      // Of the pairs of equal kinds, only mesh with mesh and height map with height map lack a
      // key.
      if (a == b && a >= eSHAPE_TRIANGLE_MESH) {
        EXPECT_EQ(FindPairKey(a, b), -1) << a;
        continue;
      }
      EXPECT_EQ(kPairKeys[p], b << 16 | a) << p;
      EXPECT_EQ(FindPairKey(a, b), static_cast<i32>(p));
      EXPECT_EQ(FindPairKey(b, a), static_cast<i32>(p));
      ++p;
    }
  EXPECT_EQ(p, kPairKeyCount);
  // A short initialiser list would leave null entries without a compile error, so every block is
  // checked here.
  for (u32 k = 0; k < kShapeKindCount; ++k) {
    EXPECT_NE(kCollisionRoutines[kOverlapPlaneBlock + k].overlapPlane, nullptr);
    EXPECT_NE(kCollisionRoutines[kPenetratePlaneBlock + k].penetratePlane, nullptr);
    EXPECT_NE(kCollisionRoutines[kSeparatePlaneBlock + k].separatePlane, nullptr);
    EXPECT_NE(kCollisionRoutines[kGetContactFeatureBlock + k].getContactFeature, nullptr);
  }
  for (u32 q = 0; q < kPairKeyCount; ++q) {
    EXPECT_NE(kCollisionRoutines[kComputePenetrationBlock + q].computePenetration, nullptr);
    EXPECT_NE(kCollisionRoutines[kCollectContactsBlock + q].collectContacts, nullptr);
    EXPECT_NE(kCollisionRoutines[kComputeSeparationBlock + q].computeSeparation, nullptr);
    EXPECT_NE(kCollisionRoutines[kTestOverlapBlock + q].testOverlap, nullptr);
  }
}

// Both orders of every pair of different convex kinds reach the pair's one
// routine: the same answer, points in the caller's order, the normal and
// the contacts turned around.
TEST(PairDispatch, ReversedKindsReachTheSameRoutine) {
  Shapes shapes;
  std::mt19937 random(7);
  std::uniform_real_distribution<f32> u(-1.2f, 1.2f);
  int hits = 0, contacts = 0, gaps = 0;
  // Six convex kinds give 15 mixed pairs, and 12 draws each make 180 cases. The second shape lies
  // within 1.2 of the first on each axis, which yields both hits and gaps. The fixed seed makes
  // the draws repeatable.
  for (int ka = 0; ka < 6; ++ka)
    for (int kb = ka + 1; kb < 6; ++kb) {
      // The routine called straight on the geometry records, smaller kind first, is the reference
      // for both orders.
      const PairRoutines& direct = Routines(static_cast<EShapeKind>(ka), static_cast<EShapeKind>(kb));
      for (int i = 0; i < 12; ++i) {
        const AnyShape ga = MakeShape(static_cast<EShapeKind>(ka), P(0, 0, 0), random);
        const AnyShape gb = MakeShape(static_cast<EShapeKind>(kb), Draw3(u, random), random);
        CCollisionShape* a = shapes.Of(ga);
        CCollisionShape* b = shapes.Of(gb);
        SCOPED_TRACE(std::string(KindName(ga.kind)) + "-" + KindName(gb.kind));

        const bool overlap = direct.overlap(ga.g, gb.g);
        EXPECT_EQ(DispatchTestOverlap(a, b), overlap);
        EXPECT_EQ(DispatchTestOverlap(b, a), overlap);

        V4 p0, p1, n, d0, d1, dn, r0, r1, rn;
        const bool hit = direct.penetration(&p0, &p1, ga.g, gb.g, &n);
        EXPECT_EQ(DispatchComputePenetration(&d0, &d1, a, b, &dn), hit);
        EXPECT_EQ(DispatchComputePenetration(&r0, &r1, b, a, &rn), hit);
        if (hit) {
          ++hits;
          EXPECT_TRUE(Near4(d0, p0) && Near4(d1, p1) && Near3(dn, n));
          EXPECT_TRUE(Near4(r0, p1) && Near4(r1, p0)) << "the first output is on the caller's first shape";
          EXPECT_TRUE(Near3(rn, P(-n.x, -n.y, -n.z)));
        }

        CollisionContactSet forward{}, reversed{};
        const u32 count = DispatchCollectContacts(&forward, a, b);
        EXPECT_EQ(DispatchCollectContacts(&reversed, b, a), count);
        EXPECT_EQ(forward.hasContacts, count != 0);
        contacts += count != 0;
        for (u32 c = 0; c < count; ++c) {
          // Turning a forward contact by hand must give the reversed one at the same index, since
          // one routine produced both lists in the same order.
          CollisionContact turned = forward.contacts[c];
          SwapContact(&turned);
          EXPECT_TRUE(Near4(reversed.contacts[c].pointA, turned.pointA));
          EXPECT_TRUE(Near3(reversed.contacts[c].normal, turned.normal));
          EXPECT_EQ(reversed.contacts[c].keyA, turned.keyA);
        }

        const bool apart = direct.separation(&p0, &p1, ga.g, gb.g);
        EXPECT_EQ(DispatchComputeSeparation(&r0, &r1, b, a), apart);
        if (apart) {
          ++gaps;
          EXPECT_TRUE(Near4(r0, p1) && Near4(r1, p0));
        }
      }
    }
  // The checks on points and contacts sit behind conditions, so these counts make sure they really
  // ran.
  EXPECT_GT(hits, 20);
  EXPECT_GT(contacts, 20);
  EXPECT_GT(gaps, 20);
}

TEST(PairDispatch, ReversedPenetrationWithoutANormalWritesBothPoints) {
  Shapes shapes;
  std::mt19937 random(1);
  CCollisionShape* box = shapes.Of({eSHAPE_BOX, {.box = Box(P(0, 0, 0), P(1, 1, 1))}, nullptr});
  CCollisionShape* sphere = shapes.Of({eSHAPE_SPHERE, {.sphere = {P(0, 1.5f, 0), 1.0f}}, nullptr});
  // The sphere's lowest point is at 1.5 - 1 = 0.5 and the box's top at 1. The sphere is the larger
  // kind, so this call is reversed, and with a null normal the negation must be skipped. The nines
  // would show a point that was not written.
  V4 onSphere{9, 9, 9, 9}, onBox{9, 9, 9, 9};
  ASSERT_TRUE(DispatchComputePenetration(&onSphere, &onBox, sphere, box, nullptr));
  EXPECT_TRUE(Near4(onSphere, P(0, 0.5f, 0, 1)));
  EXPECT_TRUE(Near4(onBox, P(0, 1, 0, 1)));
}

TEST(PairDispatch, PairsWithoutAKeyAnswerNoAndWriteNothing) {
  Shapes shapes;
  CCollisionShape* meshes[2] = {shapes.Mesh(P(0, 0, 0)), shapes.Mesh(P(1, 0, 1))};
  CCollisionShape* maps[2] = {shapes.HeightMap(), shapes.HeightMap()};
  for (CCollisionShape** pair : {meshes, maps}) {
    const V4 untouched{7, 7, 7, 7};
    // Bytes are compared afterwards, so even a write of an almost equal value would be noticed.
    V4 a = untouched, b = untouched, n = untouched;
    EXPECT_FALSE(DispatchComputePenetration(&a, &b, pair[0], pair[1], &n));
    EXPECT_FALSE(DispatchTestOverlap(pair[0], pair[1]));
    EXPECT_FALSE(DispatchComputeSeparation(&a, &b, pair[0], pair[1]));
    EXPECT_EQ(std::memcmp(&a, &untouched, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&b, &untouched, sizeof b), 0);
    EXPECT_EQ(std::memcmp(&n, &untouched, sizeof n), 0);
  }
  // A mesh makes no terrain contacts, in either order.
  for (bool meshFirst : {true, false}) {
    // This pair does have a key, but its routine returns 0. The stale count and flag must be
    // cleared all the same.
    CollisionContactSet set;
    set.count = 3;
    set.hasContacts = 1;
    EXPECT_EQ(meshFirst ? DispatchCollectContacts(&set, meshes[0], maps[0])
                        : DispatchCollectContacts(&set, maps[0], meshes[0]),
              0u);
    EXPECT_EQ(set.count, 0u);
    EXPECT_EQ(set.hasContacts, 0);
  }
}

TEST(PairDispatch, HeightMapPlaneEntriesAndReversedTerrainQueries) {
  Shapes shapes;
  CCollisionShape* map = shapes.HeightMap();
  // The plane y = 0.5 has the whole flat map on one side, yet both entries answer no.
  const V4 plane = P(0, 1, 0, -0.5f);
  V4 a, b;
  EXPECT_FALSE(kCollisionRoutines[kOverlapPlaneBlock + eSHAPE_HEIGHT_MAP].overlapPlane(map, plane));
  EXPECT_FALSE(kCollisionRoutines[kSeparatePlaneBlock + eSHAPE_HEIGHT_MAP].separatePlane(&a, &b, map, plane));
  // Centred on the plane and reaching down to y = -0.5, the sphere both crosses the plane and
  // sinks into the terrain.
  CCollisionShape* sphere = shapes.Of({eSHAPE_SPHERE, {.sphere = {P(2, 0.5f, 2), 1.0f}}, nullptr});
  EXPECT_TRUE(kCollisionRoutines[kOverlapPlaneBlock + eSHAPE_SPHERE].overlapPlane(sphere, plane));
  V4 s0, s1, sn, m0, m1, mn;
  ASSERT_TRUE(DispatchComputePenetration(&s0, &s1, sphere, map, &sn));
  ASSERT_TRUE(DispatchComputePenetration(&m0, &m1, map, sphere, &mn));
  EXPECT_TRUE(Near4(m0, s1) && Near4(m1, s0));
  EXPECT_TRUE(Near3(mn, P(-sn.x, -sn.y, -sn.z)));
  EXPECT_TRUE(DispatchTestOverlap(map, sphere));
}

}  // namespace
