// Particle collision: an element joins a group, registers for a slot, and
// its particles' bodies follow them in the effect collision world until
// they end, ask to lose the body, or the group changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_collision.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/effect_system.h"
#include "engine/gfx/stream_test_support.h"

namespace orgl::collision_test {
namespace {

using talv::fixtures::XfElement;
using test::ElementBody;
using test::FloatAt;

// Stands in for the collision world and logs each call, so a test can check which bodies were
// made, placed and destroyed, and in what order.
class RecordingWorld final : public IEffectCollisionWorld {
 public:
  void DestroyBody(void* body) override { destroyed.push_back(body); }
  void RegisterBody(void* body, void* a, void* b, void* particle) override {
    registered.push_back({body, a, b, particle});
  }
  void SetPosition(void* body, const S_FLOAT_VECTOR4& position) override {
    placed.push_back(body);
    lastPosition = position;
  }
  void SetTransform(void* body, const S_FLOAT_VECTOR4& position, const S_FLOAT_QUATERNION& rotation) override {
    // Both placement calls log to placed and lastPosition, but only this one updates lastRotation.
    // After a plain SetPosition, the rotation still belongs to an earlier call.
    placed.push_back(body);
    lastPosition = position;
    lastRotation = rotation;
  }
  void* CreateBody(u32 shapeKind, const void*, u32 mask) override {
    kinds.push_back(shapeKind);
    masks.push_back(mask);
    // The kind was pushed just above, so size minus one is this call's index: the first call
    // returns &bodies[0], the second &bodies[1]. Addresses are not reused after DestroyBody, so a
    // pointer names one creation. A test may create at most 16 bodies.
    return &bodies[kinds.size() - 1];
  }

  struct Registration {
    void *body, *a, *b, *particle;
  };
  int bodies[16] = {};
  std::vector<u32> kinds, masks;
  std::vector<void*> destroyed, placed;
  std::vector<Registration> registered;
  S_FLOAT_VECTOR4 lastPosition{};
  S_FLOAT_QUATERNION lastRotation{};
};

class RecordingGroup final : public IEffectCollisionGroup {
 public:
  void AddBody(void* body) override { members.push_back(body); }
  // The body must be a current member, because erase needs a valid iterator and find returns end()
  // when nothing matches.
  void RemoveBody(void* body) override { members.erase(std::find(members.begin(), members.end(), body)); }
  std::vector<void*> members;
  bool destroyed = false;

 protected:
  // Only sets a flag, because the group is a fixture member and must stay readable after its last
  // reference goes.
  void Destroy() override { destroyed = true; }
};

// Byte offsets inside a particle: an 8-byte pointer at 112, two 4-byte ids at 120 and 124, a
// 16-byte position at 128 and a 64-byte matrix at 144. The matrix ends at 208, which is the stride
// set in Colliding, so the offsets and the stride must change together.
constexpr u32 kBodyAt = 112, kIdAt = 120, kPositionAt = 128, kMatrixAt = 144;

// An effect system keeps the engine-wide collision registry alive.
class ElementCollisionTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be checked
    // for here before the device is used.
    if (HasFatalFailure()) return;
    const S_EFFECT_SYSTEM_PARAM param = {0, 0};
    system = CEffectSystem::Create(device, &param, nullptr);
    ASSERT_NE(system, nullptr);
    registry = CEffectCollisionRegistry::Get(nullptr);
    ASSERT_NE(registry, nullptr);
    SetEffectCollisionWorld(&world);
  }
  void ReleaseListObjects() override {
    // The installed world is a fixture member, so it is uninstalled before the fixture goes away.
    // The null check below covers a SetUp that stopped before the system was created.
    SetEffectCollisionWorld(nullptr);
    if (system) ReleaseResourceRef(system);
    system = nullptr;
  }

  static XfElement Colliding(bool withMatrix = false) {
    XfElement el;
    el.stride = 208;
    el.flags = kElementGrowFromMemory;
    el.collision = true;
    el.motionKind = 0;
    el.attributes = {{kAttrCollisionBody, kBodyAt}, {kAttrCollisionId, kIdAt}, {kAttrCollisionId + 1, kIdAt + 4},
                     {kAttrPosition, kPositionAt}};
    if (withMatrix) el.attributes.push_back({kAttrMatrix, kMatrixAt});
    return el;
  }
  static void SendCollision(S_EFFECT_ELEMENT* e, u32 subCode, u64 argument) {
    // Sub-code 0 carries the group pointer, with 0 meaning no group. Sub-codes 1 and 2 carry the
    // two values that RegisterBody later receives as a and b. The message lives on the stack, so
    // it is valid only during the call.
    const S_COLLISION_MESSAGE message = {subCode, argument};
    OperationsOf(e).handleMessage(e, kMessageCollision, &message, nullptr);
  }
  static void* Body(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
    void* body;
    std::memcpy(&body, ParticleAttribute(e, p, kAttrCollisionBody), sizeof body);
    return body;
  }
  // Emits a particle and runs the collision-body initialiser on it.
  static S_EFFECT_PARTICLE* EmitColliding(S_EFFECT_ELEMENT* e) {
    S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
    if (p) CreateCollisionBody(e, p);
    return p;
  }

  CEffectSystem* system = nullptr;
  CEffectCollisionRegistry* registry = nullptr;
  RecordingWorld world;
  RecordingGroup group;
};

TEST_F(ElementCollisionTest, BodiesJoinTheGroupAndANullGroupUnregistersAndDropsThem) {
  ElementBody body({Colliding()});
  S_EFFECT_ELEMENT* e = body.Element();
  SendCollision(e, 1, 0xA1);
  SendCollision(e, 2, 0xB2);
  SendCollision(e, 0, reinterpret_cast<uintptr_t>(&group));
  ASSERT_TRUE(OperationsOf(e).hasCollision(e));
  // One reference is the fixture's own and the other is held by the element. The count must be
  // back at 1 once the element lets go.
  EXPECT_EQ(group.RefCount(), 2u);
  const u32 slot = e->collisionSlot;
  ASSERT_NE(slot, kUnregistered);
  EXPECT_EQ(registry->GetElement(slot), e);
  EXPECT_EQ(OperationsOf(e).getCollisionKind(e), 1u);

  S_EFFECT_PARTICLE* p = EmitColliding(e);
  S_EFFECT_PARTICLE* q = EmitColliding(e);
  ASSERT_EQ(world.registered.size(), 2u);
  EXPECT_EQ(world.registered[0].a, reinterpret_cast<void*>(0xA1));
  EXPECT_EQ(world.registered[0].b, reinterpret_cast<void*>(0xB2));
  EXPECT_EQ(world.registered[0].particle, p);
  EXPECT_EQ(world.kinds[0], kColliderSphere);
  EXPECT_EQ(world.masks[0], 255u);
  // The bits from 8 upwards hold the low byte of the slot, so slot 3 would appear as 0x300 above
  // the low flag bits.
  EXPECT_EQ(p->flags >> 8, slot & 0xFF);
  EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(q) + kIdAt), 0x11u);
  EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(q) + kIdAt + 4), 0x22u);
  EXPECT_EQ(group.members.size(), 2u);
  // A body already made is only placed again.
  CreateCollisionBody(e, p);
  EXPECT_EQ(world.registered.size(), 2u);
  EXPECT_EQ(world.placed.back(), Body(e, p));

  SendCollision(e, 0, 0);
  EXPECT_EQ(world.destroyed.size(), 2u);
  EXPECT_TRUE(group.members.empty());
  EXPECT_EQ(Body(e, p), nullptr);
  EXPECT_EQ(Body(e, q), nullptr);
  EXPECT_EQ(e->collisionSlot, kUnregistered);
  // The lookup uses the slot saved earlier, since the element's own field has already been reset.
  EXPECT_EQ(registry->GetElement(slot), nullptr);
  EXPECT_EQ(group.RefCount(), 1u);
  EXPECT_FALSE(group.destroyed);
}

TEST_F(ElementCollisionTest, BodiesFollowTheirParticlesAndGoWhenAskedOrWhenTheParticleEnds) {
  XfElement el = Colliding();
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  SendCollision(e, 0, reinterpret_cast<uintptr_t>(&group));
  S_EFFECT_PARTICLE* p = EmitColliding(e);
  S_EFFECT_PARTICLE* q = EmitColliding(e);
  // A life of 10 outlasts the updates of 0.5 below, so neither particle ends before the test
  // shortens one.
  FloatAt(p, 104) = FloatAt(q, 104) = 10.0f;  // life
  e->flags2 |= kEndAtLife;
  const S_FLOAT_VECTOR4 at = {1, 2, 3, 1};
  std::memcpy(reinterpret_cast<u8*>(p) + kPositionAt, &at, sizeof at);
  std::memcpy(reinterpret_cast<u8*>(q) + kPositionAt, &at, sizeof at);
  OperationsOf(e).updateParticles(e, 0.5f, true);
  EXPECT_EQ(world.lastPosition.z, 3.0f);

  // The pointer is saved first because the update clears it in the particle.
  void* asked = Body(e, p);
  p->flags |= kParticleRemoveBody;
  OperationsOf(e).updateParticles(e, 0.5f, true);
  ASSERT_EQ(world.destroyed.size(), 1u);
  EXPECT_EQ(world.destroyed[0], asked);
  EXPECT_EQ(Body(e, p), nullptr);

  void* ending = Body(e, q);
  // Three updates of 0.5 add up to 1.5, past the shortened life of 0.5, so q ends in this one.
  // After that q is not read again; only the world's log is.
  FloatAt(q, 104) = 0.5f;
  OperationsOf(e).updateParticles(e, 0.5f, true);
  ASSERT_EQ(world.destroyed.size(), 2u);
  EXPECT_EQ(world.destroyed[1], ending);
  EXPECT_TRUE(group.members.empty());
}

TEST_F(ElementCollisionTest, WithAMatrixTheBodyTakesTheShapePlacedByTheParticle) {
  ElementBody body({Colliding(true)});
  S_EFFECT_ELEMENT* e = body.Element();
  // The sphere's centre (1, 0, 0) from the record's primitive.
  u8* shape = CollisionRecordOf(e) + 16;
  const S_FLOAT_VECTOR4 centre = {1, 0, 0, 0};
  // The primitive starts 16 bytes into the record and its centre 16 bytes further, at byte 32. It
  // is written before the body is made, so the placement can use it.
  std::memcpy(shape + 16, &centre, sizeof centre);
  SendCollision(e, 0, reinterpret_cast<uintptr_t>(&group));
  // EmitColliding would create the body at once, before the matrix below is in the particle, so
  // the two steps are done separately.
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  // A quarter turn about z, then a move to (10, 0, 0).
  S_FLOAT_MATRIX44 m = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
  std::memcpy(reinterpret_cast<u8*>(p) + kMatrixAt, &m, sizeof m);
  CreateCollisionBody(e, p);
  // With row vectors, (1, 0, 0) picks the first row, (0, 1, 0), and adding the translation gives
  // (10, 1, 0). A transposed rotation would give y = -1.
  EXPECT_NEAR(world.lastPosition.x, 10.0f, 1e-6f);
  EXPECT_NEAR(world.lastPosition.y, 1.0f, 1e-6f);
  // A quarter turn has a quaternion z of sin 45°, about 0.7071. The sign is dropped because q and
  // -q are the same rotation.
  EXPECT_NEAR(std::fabs(world.lastRotation.z), std::sqrt(0.5f), 1e-6f);
}

TEST_F(ElementCollisionTest, AnElementTheFullRegistryRefusedMarksNoParticleYetLosesItsBodies) {
  std::vector<int> others(CEffectCollisionRegistry::kSlots);
  // Registers the address of each int, so the loop must take references. The vector must not be
  // resized while the registry holds these pointers.
  for (int& other : others) registry->RegisterElement(&other);
  ElementBody body({Colliding()});
  S_EFFECT_ELEMENT* e = body.Element();
  SendCollision(e, 0, reinterpret_cast<uintptr_t>(&group));
  EXPECT_EQ(e->collisionSlot, kUnregistered);
  S_EFFECT_PARTICLE* p = EmitColliding(e);
  // With no slot the upper flag bits stay zero, yet the body is still created. Release therefore
  // has to find bodies through the particles and not depend on a slot.
  EXPECT_EQ(p->flags >> 8, 0);
  EXPECT_NE(Body(e, p), nullptr);
  ReleaseCollision(e, true);
  EXPECT_EQ(world.destroyed.size(), 1u);
  EXPECT_EQ(Body(e, p), nullptr);
  // Frees the slots while the ints still exist, so the registry keeps no pointers into the vector.
  for (int& other : others) registry->UnregisterElement(&other);
}

TEST_F(ElementCollisionTest, AShapeWithoutVolumeMakesNoBody) {
  XfElement el = Colliding();
  // The shape is set before ElementBody builds the element from this description. Colliding
  // returns a copy, so other tests are unaffected.
  el.collisionShape = kColliderNoVolume;
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  SendCollision(e, 0, reinterpret_cast<uintptr_t>(&group));
  S_EFFECT_PARTICLE* p = EmitColliding(e);
  EXPECT_EQ(Body(e, p), nullptr);
  EXPECT_TRUE(world.registered.empty());
  EXPECT_TRUE(group.members.empty());
}

}  // namespace
}  // namespace orgl::collision_test
