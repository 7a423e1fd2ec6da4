// The effect system: creation steps and their failures, the live count and
// the engine-wide collision registry, object creation with the system's
// camera, and the frame calls it wraps.
#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/effect_display_list_test_support.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/gpu_particle_manager.h"
#include "engine/gfx/stream_test_support.h"

namespace orgl::system_test {
namespace {

// Holds at most one system and one list per test. The release method nulls both pointers, so a
// test may call it early and a second call finds nothing to release.
class EffectSystemTest : public talv::testing::OneListStreamTest {
 protected:
  void ReleaseListObjects() override {
    if (list) ReleaseResourceRef(list);
    if (system) ReleaseResourceRef(system);
    list = nullptr;
    system = nullptr;
  }
  void Make(const S_EFFECT_SYSTEM_PARAM& param) {
    // A failed assertion here returns from Make only; the calling test carries on.
    system = CEffectSystem::Create(device, &param, nullptr);
    ASSERT_NE(system, nullptr);
  }

  ::orgl::test::CScopedTestEffectLoader loader;
  CEffectSystem* system = nullptr;
  CDX11EffectDisplayList* list = nullptr;
  S_CAMERA camera = ::orgl::test::TestCamera();
};

TEST_F(EffectSystemTest, CreationNeedsDeviceAndParameters) {
  const S_EFFECT_SYSTEM_PARAM param = {0, 0};
  EXPECT_EQ(CEffectSystem::Create(nullptr, &param, nullptr), nullptr);
  EXPECT_EQ(CEffectSystem::Create(device, nullptr, nullptr), nullptr);
  // Still zero, because the argument checks come before the system is counted.
  EXPECT_EQ(CEffectSystem::GetLiveCount(), 0u);
}

TEST_F(EffectSystemTest, ParticleMemoryThatCannotBeHadFailsCreationAndUndoesTheCount) {
  const S_EFFECT_SYSTEM_PARAM param = {0x40000000, 0};  // more than the test heap
  // The draw context is already set up and the system counted when the particle memory fails, so
  // this goes through the release path in Create.
  EXPECT_EQ(CEffectSystem::Create(device, &param, nullptr), nullptr);
  EXPECT_EQ(CEffectSystem::GetLiveCount(), 0u);
}

TEST_F(EffectSystemTest, CreatesItsPartsAndTheLastOneReleasesTheSharedOnes) {
  Make({0x10000, 1});
  EXPECT_EQ(CEffectSystem::GetLiveCount(), 1u);
  EXPECT_NE(system->GetParticleMemory(), nullptr);
  EXPECT_NE(GetEffectNoiseBuffer(kNoiseVectorBuffer), nullptr);
  ASSERT_NE(system->GetGpuParticleManager(), nullptr);
  EXPECT_NE(system->GetGpuParticleManager()->GetBodyShader(), nullptr);
  const CCamera* c = system->GetCamera();
  EXPECT_EQ(c->fieldOfView, 0.7853982f);
  EXPECT_EQ(c->nearZ, 1.0f);
  EXPECT_EQ(c->farZ, 10.0f);
  EXPECT_EQ(c->target.z, 1.0f);

  const S_EFFECT_SYSTEM_PARAM second = {0, 0};
  // Zero size and no GPU particles: this system has neither memory nor manager, yet it counts as
  // live and so keeps the registry.
  CEffectSystem* other = CEffectSystem::Create(device, &second, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetParticleMemory(), nullptr);
  EXPECT_EQ(other->GetGpuParticleManager(), nullptr);
  CEffectCollisionRegistry* registry = CEffectCollisionRegistry::Get(nullptr);
  ASSERT_NE(registry, nullptr);
  // The first system alone acquired the noise buffers, so they go with it although another system
  // lives. The registry follows the live count instead and stays until that reaches zero.
  ReleaseResourceRef(system);
  system = nullptr;
  EXPECT_EQ(CEffectCollisionRegistry::Peek(), registry);  // one system still lives
  EXPECT_EQ(GetEffectNoiseBuffer(kNoiseVectorBuffer), nullptr);
  ReleaseResourceRef(other);
  EXPECT_EQ(CEffectSystem::GetLiveCount(), 0u);
  EXPECT_EQ(CEffectCollisionRegistry::Peek(), nullptr);
}

TEST_F(EffectSystemTest, CollisionRegistryKeepsOneSlotAnElement) {
  Make({0, 0});
  CEffectCollisionRegistry* r = CEffectCollisionRegistry::Get(nullptr);
  ASSERT_NE(r, nullptr);
  // One element more than there are slots, 257 in all. The vector is never resized, so each
  // address stays valid and distinct.
  std::vector<int> elements(CEffectCollisionRegistry::kSlots + 1);
  for (u32 i = 0; i < CEffectCollisionRegistry::kSlots; ++i) EXPECT_EQ(r->RegisterElement(&elements[i]), i);
  // The table is full by now: a known element still finds its own slot, while a new one gets
  // kNoSlot.
  EXPECT_EQ(r->RegisterElement(&elements[7]), 7u);
  EXPECT_EQ(r->RegisterElement(&elements.back()), CEffectCollisionRegistry::kNoSlot);
  r->UnregisterElement(&elements[3]);
  // Slot 3 is the only empty one, so the element refused before now lands there.
  EXPECT_EQ(r->RegisterElement(&elements.back()), 3u);
  r->AddPending();
  r->AddPending();
  r->RemovePending();
  EXPECT_EQ(r->GetPending(), 1u);
}

TEST_F(EffectSystemTest, ObjectsAttachToTheSystemCameraAndKeepTheirDrawResource) {
  Make({0x10000, 0});
  const std::vector<u8> bytes = ::orgl::test::GPUEffectFile(2);
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  // Lives on the stack, so Destroy must not free it. The starting count of 1 is the test's own
  // reference.
  struct CCounted : CResource {
    void Destroy() override {}
  } counted;
  counted.m_refCount = 1;
  CResource* resource = &counted;
  CEffectObject* loaded = system->LoadEffectObject(&stream, resource, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetDrawResource(), resource);
  CEffectObject* copy = system->CreateEffectObject(loaded, nullptr);
  ASSERT_NE(copy, nullptr);
  // Checks both containers of both objects, since the loaded one and the copy are attached through
  // separate calls.
  for (CEffectObject* o : {loaded, copy})
    for (u32 c = 0; c < 2; ++c) EXPECT_EQ(o->GetContainer(c)->GetAttachment(1), system->GetCamera());
  CByteArrayInputStream empty;
  EXPECT_EQ(system->LoadEffectObject(&empty, nullptr, nullptr), nullptr);
  // One reference from the test, one from the loaded object and one from its copy; the failed load
  // added none.
  EXPECT_EQ(counted.GetRefCount(), 3u);
  ReleaseResourceRef(copy);
  ReleaseResourceRef(loaded);
  EXPECT_EQ(counted.GetRefCount(), 1u);
}

TEST_F(EffectSystemTest, BeginCurrentFrameHoldsTheListUntilReplaced) {
  Make({0, 0});
  list = system->CreateDisplayList(128, 8, 2, nullptr, 0, nullptr);
  ASSERT_NE(list, nullptr);
  // A vertex capacity of 0 gives four vertices an entry, so 8 entries make 32.
  EXPECT_EQ(list->GetFrame(0)->vertexBytes, 32u * sizeof(S_EFFECT_VERTEX));
  ASSERT_TRUE(system->BeginCurrentFrame(list, camera, nullptr, nullptr));
  EXPECT_EQ(system->GetCurrentList(), list);
  // The fixture's reference plus the one the system holds for its current list.
  EXPECT_EQ(ReadResourceRefCount(list), 2u);
  EXPECT_EQ(system->BeginFrame(1, list, camera, nullptr, nullptr), nullptr);  // still open
  EXPECT_FALSE(system->BeginCurrentFrame(list, camera, nullptr, nullptr));
  system->FinishEffectDisplayList(list);
  EXPECT_EQ(list->GetFrameState(list->GetCurrentFrameIndex()), 2u);
  // An end count of 2 needs two finishes. The third call below finds the open count at 0 and
  // returns early.
  EXPECT_EQ(system->BeginFrame(2, list, camera, nullptr, nullptr), list);
  system->FinishEffectDisplayList(list);
  system->FinishEffectDisplayList(list);
  system->FinishEffectDisplayList(list);  // no frame open: nothing
  EXPECT_EQ(list->GetOpenCount(), 0u);
}

TEST_F(EffectSystemTest, RuntimeRegistersEffectsAndItemsIntoTheChannelsList) {
  Make({0, 0});
  list = system->CreateDisplayList(128, 8, 2, nullptr, 0, nullptr);
  ASSERT_NE(list, nullptr);
  CEffectObject* object = ::orgl::test::LoadObject(::orgl::test::GPUEffectFile(), nullptr);
  ASSERT_NE(object, nullptr);
  auto* effect = static_cast<::orgl::test::CTestEffect*>(object->GetContainer(0)->GetEffect(0));
  // The list is given pointers into this vector, so it must not grow while the frame is open.
  std::vector<S_EFFECT_DRAW_ITEM> items(2, ::orgl::test::SkippedItem());
  // Runs whenever the effect is registered, so the same item enters the list once through
  // RegisterEffect and once through the timed object.
  effect->onRegister = [&](IEffectEngine* engine, CCamera* cam) {
    EXPECT_EQ(cam, list->GetEffectCamera());
    engine->RegisterSortedDrawItem(&items[0], 0.5f);
  };
  ASSERT_NE(system->BeginFrame(1, list, camera, nullptr, nullptr), nullptr);
  object->GetContainer(0)->SetActive(true);
  object->GetContainer(0)->Advance(0.0f);
  system->RegisterEffect(list, object->GetContainer(0));
  system->AddSortedDrawItem(list, &items[1], 0.25f);
  // The step of 0.5 is positive, so the object is advanced before it is registered.
  system->AddDisplayListTimedObject(list, object, 0, 0.5f);
  EXPECT_EQ(list->GetKeptObjectCount(list->GetCurrentFrameIndex()), 1u);
  EXPECT_EQ(system->GetEffectFlags(object->GetContainer(0)), kEffectFlagRegistration);
  system->FinishEffectDisplayList(list);
  EXPECT_EQ(list->GetBuckets().GetUsed(), 3u);  // the effect twice, the item once
  // The list goes first, while the object and the items it was given still exist.
  ReleaseListObjects();
  ReleaseResourceRef(object);
}

}  // namespace
}  // namespace orgl::system_test
