/*
 * Checks how mesh elements choose a part for each particle, cull boxes against the view, count
 * container references and validate their file record. Each drawing test builds an element body
 * from MeshElement, attaches a fake container, places particles by hand and calls the element's
 * registerDraw operation with a recording engine. The outcome is then read from two places: the
 * recorded items with their sort keys, and the part pointer stored in the particle. A test that
 * attaches the container to an element sets it back to 0 before the body goes away, so the fake's
 * own reference is the one that remains.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/effect_mesh.h"

namespace {

using orgl::S_EFFECT_ELEMENT;
using orgl::S_EFFECT_PARTICLE;
using talv::fixtures::XfElement;

// A container of four parts and no meshes, from a heap of its own.
class FakeMeshContainer {
 public:
  // The part array belongs to this fixture, not to the container. The tests hand back the
  // references they add, so the constructor's reference stays and the container is not destroyed
  // through its count.
  FakeMeshContainer() {
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagEffect);
    void* memory = m_heap.Get()->Alloc(sizeof(orgl::CEffectMeshContainer), &info);
    container = new (memory) orgl::CEffectMeshContainer(m_heap.Get());
    container->m_parts = parts;
    container->m_partCount = 4;
  }
  orgl::S_EFFECT_MESH_PART parts[4] = {};
  orgl::CEffectMeshContainer* container;

 private:
  orgl::test::CTestHeap m_heap;
};

class MeshRegister final : public orgl::IEffectEngine {
 public:
  // A key is a sum of absolute values times box sizes, so -1 cannot be mistaken for a sorted
  // item's key in these tests.
  void RegisterDrawItem(void* item) override { items.push_back({item, -1.0f}); }
  void RegisterSortedDrawItem(void* item, f32 depth) override { items.push_back({item, depth}); }
  std::vector<std::pair<void*, f32>> items;
};

template <class T>
std::vector<u8> Bytes(const std::vector<T>& values) {
  std::vector<u8> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// The float takes bytes 176 to 179, inside the 184-byte stride set in MeshElement.
constexpr u32 kTimeAttribute = 176;

XfElement MeshElement(u16 mode, const std::vector<f32>& thresholds, const std::vector<u32>& numbers) {
  XfElement el;
  el.kind = orgl::kElementMesh;
  el.stride = 184;
  el.particleCount = 8;
  // There is no period attribute, so modes 4 and 5 would find no time value on this element.
  el.attributes = {{orgl::kAttrMeshTime, kTimeAttribute}};
  el.kindFields.assign(20, 0);
  const f32 half[3] = {1.0f, 1.0f, 1.0f};
  std::memcpy(el.kindFields.data(), half, sizeof half);
  // Mode at byte 16 and count at byte 18 of the kind fields, after three half extents and four
  // zero bytes. One count serves both lists, so thresholds and numbers must have the same length.
  const u16 counts[2] = {mode, static_cast<u16>(numbers.size())};
  std::memcpy(el.kindFields.data() + 16, counts, sizeof counts);
  el.kindRecords = {{orgl::kMeshThresholdsAt, Bytes(thresholds)}, {orgl::kMeshNumbersAt, Bytes(numbers)}};
  return el;
}

// Identity effect matrices and a far distance of 100: a particle at clip w
// = d / 100 lies at view depth d.
orgl::CEffectCamera DepthCamera() {
  orgl::CEffectCamera camera;
  camera.effectProjection = orgl::kIdentityMatrix;
  // With identity here a particle's world matrix is also its clip matrix, so tests can write clip
  // positions directly.
  camera.effectViewProjection = orgl::kIdentityMatrix;
  camera.nearZ = 1.0f;
  camera.farZ = 100.0f;
  return camera;
}

// Returns null when the pool has no particle left; the element is built for eight.
S_EFFECT_PARTICLE* MeshParticle(S_EFFECT_ELEMENT* e, f32 x, f32 clipW) {
  S_EFFECT_PARTICLE* p = orgl::AllocateParticle(e);
  if (!p) return nullptr;
  // No update runs in these tests, and registration skips particles without this flag.
  p->flags |= orgl::kParticleDrawn;
  // The identity axes have no w part, so this size adds nothing to w and the sort key equals clipW
  // exactly.
  p->width = p->height = p->extra = 0.1f;
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  world.m[3][0] = x;
  world.m[3][2] = 0.0f;
  world.m[3][3] = clipW;
  orgl::StoreField(reinterpret_cast<u8*>(p) + orgl::kMeshParticleMatrixAt, world);
  return p;
}

const orgl::S_EFFECT_MESH_PART* EntryOf(S_EFFECT_PARTICLE* p) {
  return orgl::LoadField<const orgl::S_EFFECT_MESH_PART*>(reinterpret_cast<u8*>(p) + orgl::kMeshParticleEntryAt);
}

TEST(EffectMeshElement, DepthLevelsDoNotDependOnParticleOrder) {
  FakeMeshContainer meshes;
  const orgl::CEffectCamera camera = DepthCamera();
  // One depth for each level of the thresholds 10, 20, 40, and one beyond the last, which stays on
  // level 2.
  const f32 depths[4] = {5, 15, 25, 100};
  const u32 level[4] = {0, 1, 2, 2};
  // Registration carries its level from one particle to the next, so rising, falling and mixed
  // walks start the search from different levels and must still agree.
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}}) {
    orgl::test::ElementBody body({MeshElement(0, {10, 20, 40}, {1, 2, 3})});
    ASSERT_TRUE(body.Created());
    S_EFFECT_ELEMENT* e = body.Element();
    orgl::SetMeshContainer(e, reinterpret_cast<uintptr_t>(meshes.container));
    S_EFFECT_PARTICLE* particles[4];
    // The newest particle is walked first: allocate in reverse walk order.
    for (auto it = order.rbegin(); it != order.rend(); ++it) particles[*it] = MeshParticle(e, 0.0f, depths[*it] / 100.0f);
    MeshRegister reg;
    orgl::OperationsOf(e).registerDraw(e, &reg, &camera);
    EXPECT_EQ(reg.items.size(), 4u);
    // The numbers list is 1, 2, 3, so level 0 means part 1; the added one follows from that.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(EntryOf(particles[i]), &meshes.parts[level[i] + 1]) << i;
    orgl::SetMeshContainer(e, 0);
  }
  EXPECT_EQ(meshes.container->GetRefCount(), 1u);
}

TEST(EffectMeshElement, SelectionModes) {
  FakeMeshContainer meshes;
  const orgl::CEffectCamera camera = DepthCamera();
  struct Case {
    const char* name;
    u16 mode;
    std::vector<f32> thresholds;
    std::vector<u32> numbers;
    f32 time;
    u32 number;  // the particle's word at +156
    const orgl::S_EFFECT_MESH_PART* expected;
  };
  // Single-particle cases, so "keeps the first" means the first number in the list. In the mode 1
  // case past the list, number 2 is not below the count of 2, the pick stays at 3 and part 3 is
  // expected. Number 4 is past the four parts, so the entry is null yet the item still registers.
  const Case cases[] = {
      {"one mesh, mode 0", 0, {10}, {2}, 0.0f, 0, &meshes.parts[2]},
      {"mode 2: 7.5 mod 3 is 1.5, level 1", 2, {1, 2, 3}, {0, 1, 3}, 7.5f, 0, &meshes.parts[1]},
      {"mode 1 reads the list at the number", 1, {1, 2}, {3, 2}, 0.0f, 1, &meshes.parts[2]},
      {"mode 1 past the list keeps the first", 1, {1, 2}, {3, 2}, 0.0f, 2, &meshes.parts[3]},
      {"mesh number 4 of 4 entries: null", 0, {10}, {4}, 0.0f, 0, nullptr},
      {"unknown mode keeps the first", 9, {1, 2}, {1, 2}, 0.0f, 0, &meshes.parts[1]},
  };
  for (const Case& c : cases) {
    orgl::test::ElementBody body({MeshElement(c.mode, c.thresholds, c.numbers)});
    ASSERT_TRUE(body.Created()) << c.name;
    S_EFFECT_ELEMENT* e = body.Element();
    orgl::SetMeshContainer(e, reinterpret_cast<uintptr_t>(meshes.container));
    S_EFFECT_PARTICLE* p = MeshParticle(e, 0.0f, 0.5f);
    orgl::StoreField(reinterpret_cast<u8*>(p) + kTimeAttribute, c.time);
    orgl::StoreField(reinterpret_cast<u8*>(p) + orgl::kMeshParticleNumberAt, c.number);
    MeshRegister reg;
    orgl::OperationsOf(e).registerDraw(e, &reg, &camera);
    // Must stop the test on failure, because the next checks index items[0].
    ASSERT_EQ(reg.items.size(), 1u) << c.name;
    EXPECT_EQ(reg.items[0].first, p->drawState) << c.name;
    EXPECT_EQ(reg.items[0].second, 0.5f) << c.name;
    EXPECT_EQ(EntryOf(p), c.expected) << c.name;
    orgl::SetMeshContainer(e, 0);
  }
}

TEST(EffectMeshElement, ABoxReachingIntoTheViewFromBehindTheCameraPasses) {
  FakeMeshContainer meshes;
  orgl::test::ElementBody body({MeshElement(0, {10}, {0})});
  S_EFFECT_ELEMENT* e = body.Element();
  e->flags2 = orgl::kEndOutsideView;
  orgl::SetMeshContainer(e, reinterpret_cast<uintptr_t>(meshes.container));
  // Origin behind (clip w < 0) and off to the side; its x axis grows w.
  S_EFFECT_PARTICLE* reaching = MeshParticle(e, 2.0f, -0.5f);
  S_EFFECT_PARTICLE* flat = MeshParticle(e, 2.0f, -0.5f);
  // A half width of 10 along an axis of 0.1 reaches 1 in x for both particles.
  reaching->width = flat->width = 10.0f;
  u8* axis = reinterpret_cast<u8*>(reaching) + orgl::kMeshParticleMatrixAt;
  // Replaces only the first matrix row. The 0.1 in w adds a reach of 1, which raises w from 0.5 to
  // 1.5 and lets x = 2 pass; the flat particle lacks it and fails.
  orgl::StoreField(axis, orgl::S_FLOAT_VECTOR4{0.1f, 0.0f, 0.0f, 0.1f});
  orgl::StoreField(reinterpret_cast<u8*>(flat) + orgl::kMeshParticleMatrixAt, orgl::S_FLOAT_VECTOR4{0.1f, 0, 0, 0});
  const orgl::CEffectCamera camera = DepthCamera();
  MeshRegister reg;
  orgl::OperationsOf(e).registerDraw(e, &reg, &camera);
  ASSERT_EQ(reg.items.size(), 1u);
  EXPECT_EQ(reg.items[0].first, reaching->drawState);
  EXPECT_EQ(orgl::test::LiveCount(e), 1u);  // the flat one ended outside
  orgl::SetMeshContainer(e, 0);
}

TEST(EffectMeshElement, ContainerReferencesFollowSettingAndCloning) {
  FakeMeshContainer meshes;
  orgl::test::ElementBody body({MeshElement(0, {10}, {0})});
  S_EFFECT_ELEMENT* e = body.Element();
  orgl::OperationsOf(e).setMeshContainer(e, reinterpret_cast<uintptr_t>(meshes.container));
  EXPECT_EQ(meshes.container->GetRefCount(), 2u);
  EXPECT_EQ(orgl::ElementMeshContainer(e), meshes.container);
  // A clone's copy of the record holds its own reference.
  orgl::OperationsOf(e).clearRuntime(e);
  EXPECT_EQ(meshes.container->GetRefCount(), 3u);
  orgl::OperationsOf(e).setMeshContainer(e, 0);
  EXPECT_EQ(meshes.container->GetRefCount(), 2u);
  orgl::ReleaseResourceRef(meshes.container);
  EXPECT_EQ(meshes.container->GetRefCount(), 1u);
  // Without a container nothing registers.
  MeshRegister reg;
  // A drawable particle exists, so the empty list can only come from the absent container.
  MeshParticle(e, 0.0f, 0.5f);
  const orgl::CEffectCamera camera = DepthCamera();
  orgl::OperationsOf(e).registerDraw(e, &reg, &camera);
  EXPECT_TRUE(reg.items.empty());
}

TEST(EffectMeshElement, BodyCheckCoversTheListsAndTheContainerWord) {
  XfElement good = MeshElement(0, {10, 20}, {0, 1});
  {
    orgl::test::ElementBody body({good}, false);
    EXPECT_TRUE(body.Created());
  }
  XfElement shortLists = good;
  // Low byte of the little-endian count at 18; the high byte is already zero.
  shortLists.kindFields[18] = 200;  // 200 entries in lists of two
  talv::fixtures::XfBody b = talv::fixtures::WriteEffectBody({shortLists});
  auto* e = reinterpret_cast<S_EFFECT_ELEMENT*>(b.bytes.data());
  EXPECT_FALSE(orgl::CheckElementRecord(b.bytes.data(), b.bytes.size(), e));
  b = talv::fixtures::WriteEffectBody({good});
  e = reinterpret_cast<S_EFFECT_ELEMENT*>(b.bytes.data());
  EXPECT_TRUE(orgl::CheckElementRecord(b.bytes.data(), b.bytes.size(), e));
  // The element starts the body, so its field offset indexes the bytes directly. The word becomes
  // a pointer at run time, so a record that arrives with a nonzero value is refused.
  b.bytes[orgl::kMeshContainerAt] = 1;
  EXPECT_FALSE(orgl::CheckElementRecord(b.bytes.data(), b.bytes.size(), e));
}

}  // namespace
