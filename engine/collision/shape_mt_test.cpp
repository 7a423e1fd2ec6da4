/*
 * Runs four threads at once against the same collision shapes, then against one shape pool, and
 * checks the outcome on the main thread after every worker has been joined. Both tests stand on a
 * fixture whose destructor releases the system and expects the heap's used size to be zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/collision/collision_test_support.h"
#include "engine/collision/shape.h"
#include "engine/core/memory.h"

namespace {

using namespace orgl;
using namespace collision_test;

constexpr int kThreads = 4;

// A locked heap and a collision system on it; everything must come back.
struct SharedSystem {
  SharedSystem() : memory(1 << 20) {
    EXPECT_TRUE(heap.Initialize(memory.data(), memory.size(), kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
    system = CreateCollisionSystem(&heap, 4);
    EXPECT_NE(system, nullptr);
  }
  ~SharedSystem() {
    ReleaseOwnedResource(system);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
  }
  // Declared before the heap so that the bytes outlive it, since members are destroyed in reverse
  // order.
  std::vector<u8> memory;
  CSafeMemoryAllocator heap;
  CCollisionSystem* system = nullptr;
};

TEST(ShapeSettersMt, EachDirtyShapeIsQueuedOnceAndWritesDoNotTear) {
  SharedSystem shared;
  CCollisionSystem* system = shared.system;
  constexpr int kShapes = 16;
  CCollisionShape* entries[kShapes] = {};
  u64 free[kShapes] = {};
  SDirtyShapeList list;
  list.capacity = kShapes;
  list.shapes = entries;
  list.freeSlots = free;
  // Only a non-null world address is needed; no world object is ever built in these bytes.
  alignas(16) u8 world[16];
  std::vector<CCollisionShape*> shapes;
  for (int i = 0; i < kShapes; ++i) {
    CCollisionShape* s = CreateBoxShape(system, P(0, 0, 0), kIdentity, P(1, 1, 1));
    s->m_world = reinterpret_cast<CCollisionWorld*>(world);
    s->m_dirtyList = &list;
    // A new shape starts dirty, and only a change from clean to dirty queues it.
    SetDirty(s, 0);
    shapes.push_back(s);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round)
        for (CCollisionShape* s : shapes) {
          // Thread 2 in round 5 writes 2005. With 200 rounds the threads' ranges never meet, so a
          // centre mixed from two writes has unequal components.
          const f32 v = static_cast<f32>(t * 1000 + round);
          s->SetCenter(P(v, v, v));
          s->SetSize(P(v, v, v, v));
        }
    });
  for (std::thread& thread : threads) thread.join();
  // 25600 setter calls leave 16 entries, which also fill the list exactly.
  EXPECT_EQ(list.count.load(), static_cast<u64>(kShapes));
  for (CCollisionShape* s : shapes) {
    EXPECT_NE(std::find(entries, entries + kShapes, s), entries + kShapes);
    const S_FLOAT_VECTOR4& c = s->m_geometry.box.centre;
    EXPECT_EQ(c.x, c.y);
    EXPECT_EQ(c.y, c.z);
    s->m_world = nullptr;
    ReleaseResourceRef(s);
  }
}

TEST(ShapePoolMt, ShapesComeAndGoFromManyThreads) {
  SharedSystem shared;
  CCollisionSystem* system = shared.system;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      std::vector<CCollisionShape*> mine;
      for (int round = 0; round < 300; ++round) {
        mine.push_back(CreateSphereShape(system, {P(0, 0, 0), 1.0f}));
        // Rounds 2, 5, 8 and so on release the oldest shape, so each thread makes 300, drops 100
        // here and the other 200 below.
        if (round % 3 == 2) {
          ReleaseResourceRef(mine.front());
          mine.erase(mine.begin());
        }
      }
      for (CCollisionShape* s : mine) {
        EXPECT_NE(s, nullptr);
        ReleaseResourceRef(s);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (SShapePoolBlock* block = system->m_pool.first; block; block = block->next)
    EXPECT_EQ(block->freeCount, block->capacity);
}

}  // namespace
