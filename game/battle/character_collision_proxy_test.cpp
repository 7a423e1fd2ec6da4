/*
 * Checks the collision proxy against a real body table and world built on a private heap. The
 * tests drive the update and reset calls through a character's life: shown, moved, hidden, shown
 * again, linked and reused. They read the results from the proxy fields, the table slot and the
 * world's shape count. The table is global, so it exists just while a ProxyBodies object is in
 * scope.
 */
#include "game/battle/character_collision_proxy.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/collision_bodies.h"
#include "engine/collision/collision_world_test_support.h"
#include "game/battle/character.h"

namespace {

// The global collision bodies on a private heap.
struct ProxyBodies {
  ProxyBodies() : heap(8u << 20) {
    orgl::SCollisionBodiesParams params;
    params.allocator = &heap.heap;
    params.world = ::collision_test::SmallWorldParams();
    EXPECT_TRUE(orgl::CreateCollisionBodies(params));
    table = orgl::g_pCollisionBodyTable;
  }
  // The table has to go before the heap is measured; zero bytes in use then shows that the
  // teardown gave all its memory back.
  ~ProxyBodies() {
    orgl::DestroyCollisionBodyTable();
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  }
  ::collision_test::Heap heap;
  orgl::CCollisionBodyTable* table = nullptr;
};

std::unique_ptr<CCharacter> MakeVisibleCharacter(CCharaModelSet* model) {
  auto c = std::make_unique<CCharacter>();
  c->m_bodyVisual.modelSet = model;
  c->m_stateA |= kCharaStateAActive;
  c->m_scale = 1.5f;
  c->m_collisionProxy.radiusWord = 40;
  c->m_collisionProxy.characterNumber = 0x12345;
  c->m_bodyCentre = {100.0f, 50.0f, -20.0f, 1.0f};
  return c;
}

TEST(CollisionProxyTest, FollowsTheCharacterAndItsVisibility) {
  ProxyBodies bodies;
  CCharaModelSet model;
  auto c = MakeVisibleCharacter(&model);
  UpdateCollisionProxy(c.get());
  const u16 first = c->m_collisionProxy.handle;
  ASSERT_NE(first, SCharaCollisionProxy::kNone);
  EXPECT_FLOAT_EQ(c->m_collisionProxy.radius, 60.0f);
  // Scale 1.5 times radius word 40 is 60, and 130 on top makes 190.
  EXPECT_FLOAT_EQ(c->m_collisionProxy.height, 190.0f);
  orgl::CCollisionShape* shape = bodies.table->GetShape(first);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Kind(), orgl::eSHAPE_SPHERE);
  // The slot's owner has 16 bits, so character number 0x12345 is cut to 0x2345.
  EXPECT_EQ(bodies.table->GetSlot(first)->owner, 0x2345);
  EXPECT_TRUE(bodies.table->m_holder->m_world->Contains(shape));
  EXPECT_FLOAT_EQ(shape->GetCenter().x, 100.0f);

  // Moving keeps the body.
  c->m_bodyCentre = {0.0f, 50.0f, 0.0f, 1.0f};
  UpdateCollisionProxy(c.get());
  EXPECT_EQ(c->m_collisionProxy.handle, first);
  EXPECT_FLOAT_EQ(bodies.table->GetShape(first)->GetCenter().x, 0.0f);

  // Hidden in either buffer: gone; visible again: a new body.
  model.blocks[1].state = 1;
  // Block 0 still says visible here, which shows that one block alone hides the character.
  UpdateCollisionProxy(c.get());
  EXPECT_EQ(c->m_collisionProxy.handle, SCharaCollisionProxy::kNone);
  EXPECT_EQ(bodies.table->GetShape(first), nullptr);
  model.blocks[1].state = 0;
  UpdateCollisionProxy(c.get());
  EXPECT_NE(bodies.table->GetShape(c->m_collisionProxy.handle), nullptr);
  bodies.table->RemoveBody(c->m_collisionProxy.handle);
}

TEST(CollisionProxyTest, LeftAloneWithoutAWorldOrForLinkedCharacters) {
  CCharaModelSet model;
  auto c = MakeVisibleCharacter(&model);
  // An arbitrary handle with no body behind it, so a write by the update would show.
  c->m_collisionProxy.handle = 7;
  UpdateCollisionProxy(c.get());  // no collision world
  EXPECT_EQ(c->m_collisionProxy.handle, 7);

  ProxyBodies bodies;
  c->m_kindFlags |= kCharaKindNoGroundStep;
  UpdateCollisionProxy(c.get());
  EXPECT_EQ(c->m_collisionProxy.handle, 7);
  // The sync would have written 60 here; zero shows that the update returned before it.
  EXPECT_EQ(c->m_collisionProxy.radius, 0.0f);

  // A handle past the table counts as no body.
  c->m_kindFlags = 0;
  c->m_collisionProxy.handle = 3000;
  UpdateCollisionProxy(c.get());
  ASSERT_LT(c->m_collisionProxy.handle, orgl::kCollisionBodySlots);
  // The body goes behind the character's back, so the reset meets a stale handle and must still
  // clear the fields.
  bodies.table->RemoveBody(c->m_collisionProxy.handle);
  ResetCollisionProxy(c.get());
  EXPECT_EQ(c->m_collisionProxy.handle, SCharaCollisionProxy::kNone);
  EXPECT_EQ(c->m_collisionProxy.height, 0.0f);
}

// A pooled character set up again (or given back) must not leave its last
// life's body in the world, where nothing would move or remove it.
TEST(CollisionProxyTest, AResetTakesTheBodyOfTheLastLifeOutOfTheWorld) {
  ProxyBodies bodies;
  CCharaModelSet model;
  auto c = MakeVisibleCharacter(&model);
  UpdateCollisionProxy(c.get());
  const u16 first = c->m_collisionProxy.handle;
  ASSERT_NE(bodies.table->GetShape(first), nullptr);
  const orgl::CCollisionWorld* world = bodies.table->m_holder->m_world;
  EXPECT_EQ(world->ShapeCount(), 1u);

  ResetCollisionProxy(c.get());
  EXPECT_EQ(c->m_collisionProxy.handle, SCharaCollisionProxy::kNone);
  EXPECT_EQ(bodies.table->GetShape(first), nullptr) << "the slot is free again";
  EXPECT_EQ(world->ShapeCount(), 0u);

  // Many lives of one record hold one body at a time.
  for (u32 life = 0; life < 3000; ++life) {
    // The first round resets a proxy that is already clear; later rounds free the body of the
    // round before. Bodies left behind would push the count after the loop above 1.
    ResetCollisionProxy(c.get());
    UpdateCollisionProxy(c.get());
    ASSERT_NE(c->m_collisionProxy.handle, SCharaCollisionProxy::kNone) << "life " << life;
  }
  EXPECT_EQ(world->ShapeCount(), 1u);
  ResetCollisionProxy(c.get());
  EXPECT_EQ(world->ShapeCount(), 0u);
}

}  // namespace
