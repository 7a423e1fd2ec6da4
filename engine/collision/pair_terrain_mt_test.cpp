/*
 * Checks that box queries against one shared triangle mesh and one shared height map give the same
 * results from several threads as from one. The answers are first gathered on the main thread,
 * then four threads repeat all the queries, each starting at a different box, and count the
 * differences. The shapes are finished before the threads start and are only read afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/collision/collision_test_support.h"
#include "engine/collision/pair_tests.h"

namespace {

using namespace orgl;
using namespace collision_test;

// One query of each kind against the shared mesh and map, as a comparable
// record.
struct Answers {
  bool penetration, overlap, separation, mapPenetration, mapOverlap, mapSeparation;
  u32 contacts, mapContacts;
  S_FLOAT_VECTOR4 onMesh, onMap;
  bool operator==(const Answers& o) const {
    // The tolerance of 0 asks for equal coordinates, not merely close ones: the same query on the
    // same input has no reason to round differently on another thread.
    return penetration == o.penetration && overlap == o.overlap && separation == o.separation &&
           mapPenetration == o.mapPenetration && mapOverlap == o.mapOverlap && mapSeparation == o.mapSeparation &&
           contacts == o.contacts && mapContacts == o.mapContacts && Near4(onMesh, o.onMesh, 0) &&
           Near4(onMap, o.onMap, 0);
  }
};

Answers Ask(const SBoxShape& box, const SMeshShape& mesh, const SHeightMapShape& map) {
  // Zeroed so that a point left unwritten on a miss compares as zero instead of stray stack
  // contents. The scratch points and the normal below are not compared and need no start value.
  Answers r{};
  S_FLOAT_VECTOR4 a, b, n;
  CollisionContactSet set{};
  r.penetration = ComputePenetrationBoxMesh(&a, &r.onMesh, box, mesh, &n);
  r.overlap = TestOverlapBoxMesh(box, mesh);
  r.separation = ComputeSeparationBoxMesh(&a, &b, box, mesh);
  r.contacts = CollectContactsBoxMesh(&set, box, mesh);
  r.mapPenetration = ComputePenetrationBoxHeightMap(&a, &r.onMap, box, map, &n);
  r.mapOverlap = TestOverlapBoxHeightMap(box, map);
  r.mapSeparation = ComputeSeparationBoxHeightMap(&a, &b, box, map);
  r.mapContacts = CollectContactsBoxHeightMap(&set, box, map);
  return r;
}

TEST(TerrainPairsMt, QueriesOnSharedTerrainAgreeAcrossThreads) {
  auto ground = [](int x, int z) { return 0.5f * std::sin(0.7f * x) * std::cos(0.5f * z); };
  const std::vector<u8> bytes = talv::fixtures::WriteMeshBlock(FloorMesh(8, 4, 3, ground));
  const SMeshShape mesh = Posed(bytes, false, P(0, 0, 0));
  Map terrain(Grid(8, 8, 1, -1, 1, ground));
  SHeightMapShape map{};
  map.map = terrain.map;
  // Takes the shape by mutable pointer, so it has to run after the map is set and before any
  // thread reads the shape.
  HeightMapRefreshShape(&map);
  std::vector<SBoxShape> boxes;
  for (int i = 0; i < 32; ++i) {
    // The boxes run diagonally over the ground, x from 1 to 6.89 and z from 6.5 to 1.85, while
    // their centres swing between heights of about -0.4 and 0.8 around ground that stays within
    // 0.5 of zero.
    const f32 x = 1.0f + 0.19f * static_cast<f32>(i), z = 6.5f - 0.15f * static_cast<f32>(i);
    boxes.push_back(Box(P(x, 0.2f + 0.6f * std::sin(static_cast<f32>(i)), z, 1), P(0.4f, 0.3f, 0.5f),
                        AxisAngle(P(0.6f, 0, 0.8f), 0.2f * static_cast<f32>(i))));
  }
  std::vector<Answers> expected;
  int touching = 0;
  for (const SBoxShape& box : boxes) {
    expected.push_back(Ask(box, mesh, map));
    touching += expected.back().penetration ? 1 : 0;
  }
  // Of the 32 boxes, 5 to 27 must penetrate the mesh. Otherwise the threads might agree merely
  // because every query took the same path.
  EXPECT_GT(touching, 4);
  EXPECT_LT(touching, 28);
  std::vector<std::thread> threads;
  // One counter for each thread, sized beforehand, so the threads need no lock.
  std::vector<int> mismatches(4, 0);
  // The thread number is captured by value because the loop goes on changing it. The rest is
  // captured by reference, which holds because the threads are joined before the test ends.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < boxes.size(); ++i) {
        // Thread t starts at box 7t and wraps around, so different boxes are queried at the same
        // time: t 3 and i 15 give 36 % 32 = 4.
        const size_t k = (i + 7 * t) % boxes.size();
        if (!(Ask(boxes[k], mesh, map) == expected[k])) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
