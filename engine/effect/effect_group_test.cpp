/*
 * Tests how group elements spawn, own and end the particles of their children, and how light and
 * chain elements update, register and lay out theirs. A GroupBodyWriter builds an element body as
 * bytes, GroupRun copies it to aligned storage, then checks, resets and creates its top elements,
 * and the tests step or message those elements through the engine's own calls. While a GroupRun
 * lives, emissions pass through RecordingSink into the shared g_spawns, unless a test removes the
 * sink. The GroupRun constructor resets that shared state, so a test has to change g_make after
 * building its run.
 */
#include "engine/effect/effect_group.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_chain.h"
#include "engine/effect/effect_group_test_support.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/particle_init_ops.h"
#include "engine/effect/transform_tracker.h"

namespace orgl::group_test {
namespace {

// Holds values and not a pointer to the emission: the entry's spawnScale goes back to 1 once the
// emission is over, so reading it later through the entry would give the wrong number.
struct SpawnRecord {
  S_EFFECT_ELEMENT* element;
  S_FLOAT_MATRIX44 basis;
  S_FLOAT_VECTOR4 position;
  S_FLOAT_VECTOR4 velocity;
  f32 time;
  f32 scale;
};
std::vector<SpawnRecord> g_spawns;
// When false, the sink records the emission and reports success without making a particle. Tests
// that drive a spawner with a bare ParentRecord use this, as their child element is not set up to
// hold particles.
bool g_make = true;

// A new particle with what the attribute initialisers would give it: its
// owner (the spawning tracker head, counted), and for groups a fresh tracker,
// age 0 and empty spawn slots.
S_EFFECT_PARTICLE* MakeParticle(S_EFFECT_ELEMENT* e, void* ownerHead, f32 step) {
  S_EFFECT_PARTICLE* p = AllocateParticle(e);
  if (!p) return nullptr;
  u8* b = reinterpret_cast<u8*>(p);
  // Mirrors the ownership count of a real spawn: the particle keeps the address of its owner's
  // tracker head and raises the live count there. A root made with a null owner leaves the count
  // alone.
  if (HasAttribute(e, kAttrOwningEmitter)) {
    StoreField(ParticleAttribute(e, p, kAttrOwningEmitter), ownerHead);
    if (ownerHead) {
      auto* owner = static_cast<S_PARTICLE_OWNER*>(ownerHead);
      StoreField(&owner->liveCount, LoadField<u32>(&owner->liveCount) + 1);
    }
  }
  if (IsGroupKind(e->kind)) {
    const S_GROUP_PARTICLE_LAYOUT& l = GroupParticleLayout(e->kind);
    // The tracker, matrix, age, life and slots have to be in place before updateParticle runs
    // below, since a slot holds raw bytes until then.
    InitTransformTracker(b + l.tracker);
    std::memset(b + l.matrix, 0, 64);
    // Writes the diagonal of a 4x4 float matrix: a row is 16 bytes and a column 4, so element (d,
    // d) is at 20 * d, for example 40 for row 2, column 2.
    for (u32 d = 0; d < 4; ++d) StoreField(b + l.matrix + 20 * d, 1.0f);
    StoreField(b + l.age, 0.0f);
    // Far beyond the few 0.1 steps the tests take, so a particle ends by age only where a test
    // shortens its life.
    StoreField(b + l.life, 100.0f);
    // A kind-8 group keeps one slot for all its spawners, while a kind-3 group has one per
    // spawner, so the number of bytes to clear depends on the kind.
    const u32 slots = e->kind == kElementGroupVariant ? 1 : GroupPart(e)->spawnerCount;
    std::memset(b + l.slots, 0, kSpawnSlotBytes * slots);
  }
  OperationsOf(e).updateParticle(e, p, step);
  return p;
}

bool RecordingSink(S_EFFECT_ELEMENT* e, const S_EMISSION* em) {
  g_spawns.push_back({e, em->basis, em->position, LoadField<S_FLOAT_VECTOR4>(&em->entry->inheritedVelocity), em->time,
                      LoadField<f32>(&em->entry->spawnScale)});
  if (!g_make) return true;
  // The emission's tracker becomes the owner head, and its time becomes the first update's step,
  // so a particle born partway through a step is advanced by just the rest of it.
  return MakeParticle(e, const_cast<S_TRANSFORM_TRACKER*>(em->tracker), em->time) != nullptr;
}

// A body written by the writer, its top elements checked, reset and created
// over a particle memory as the particle effect does.
class GroupRun {
 public:
  GroupRun(const test::GroupBodyWriter& w, std::vector<u32> top) : m_top(std::move(top)) {
    // Words of u64 give the body 8-byte alignment for the casts in At and Record, and the size is
    // rounded up: 17 bytes take (17 + 7) / 8 = 3 words.
    m_storage.assign((w.Bytes().size() + 7) / 8, 0);
    std::memcpy(m_storage.data(), w.Bytes().data(), w.Bytes().size());
    m_memory = CreateParticleMemory(m_heap.Get(), 256 * 1024);
    for (u32 at : m_top) {
      S_EFFECT_ELEMENT* e = At(at);
      // The call stands left of && so that it still runs for later elements after one has failed;
      // the other way round, the short circuit would skip them. The same goes for createResources.
      m_checked = CheckElementRecord(Base(), w.Bytes().size(), e) && m_checked;
      ResetElement(e);
      // Set after the reset and before createResources, which may need the memory for a creation
      // pool.
      e->memory = m_memory;
      m_created = OperationsOf(e).createResources(e, m_heap.Get()) && m_created;
    }
    g_spawns.clear();
    g_make = true;
    SetEmissionSink(RecordingSink);
  }
  // The order matters: the sink goes first so that the next test does not inherit it, then the
  // elements give up what they hold, and the particle memory goes last. The heap is a member and
  // so outlives this body.
  ~GroupRun() {
    SetEmissionSink(nullptr);
    for (u32 at : m_top) {
      ReleaseCollision(At(at), true);
      OperationsOf(At(at)).releaseResources(At(at), m_heap.Get());
    }
    DestroyParticleMemory(m_memory);
  }
  u8* Base() { return reinterpret_cast<u8*>(m_storage.data()); }
  S_EFFECT_ELEMENT* At(u32 offset) { return reinterpret_cast<S_EFFECT_ELEMENT*>(Base() + offset); }
  template <class T>
  T* Record(u32 offset) {
    return reinterpret_cast<T*>(Base() + offset);
  }
  // False after a refused check as well as after a failed creation, so tests that expect a refusal
  // can look at this alone.
  bool Ready() const { return m_checked && m_created; }
  S_PARTICLE_NODE* Memory() const { return m_memory; }
  u64 HeapUsed() { return m_heap.Used(); }
  IMemoryAllocator* Heap() { return m_heap.Get(); }

 private:
  std::vector<u32> m_top;
  std::vector<u64> m_storage;
  test::CTestHeap m_heap;
  S_PARTICLE_NODE* m_memory = nullptr;
  bool m_checked = true;
  bool m_created = true;
};

// GetParticleCounts fills in two numbers; the second is dropped here.
u32 Live(S_EFFECT_ELEMENT* e) {
  u32 live = 0, size = 0;
  GetParticleCounts(e, &live, &size);
  return live;
}
// Gives a reference, so the same call both reads and writes a float at a byte offset of a
// particle, a parent record or a slot.
f32& F(void* p, u32 at) { return *reinterpret_cast<f32*>(static_cast<u8*>(p) + at); }
u32 OwnerLiveCount(S_EFFECT_ELEMENT* group, void* particle) {
  // In the tracker head the state word is at + 4 and the live count at + 8. The count includes the
  // group particle itself, so it is 1 with no children.
  return LoadField<u32>(static_cast<u8*>(particle) + GroupParticleLayout(group->kind).tracker + 8);
}

// A kind-3 group spawning through one spawner (rate per step) into a quad
// element whose particles know their emitter.
struct SpawningGroup {
  test::GroupBodyWriter w;
  u32 group, child, spawner;
  SpawningGroup(u8 groupFlags, u32 spawnerFlags = 0) {
    group = w.Element(kElementGroup, 352);
    child = w.Element(kElementScreenQuad, 128, 16, 0);
    // The 8-byte owner pointer at 112 fits the child's 128-byte particle. Without this attribute
    // MakeParticle would not raise the group particle's live count.
    w.Attribute(child, kAttrOwningEmitter, 112);
    w.Put<u8>(group + 524, groupFlags);
    spawner = w.Spawner(group, spawnerFlags, {w.Target(child)});
    w.Spawners(group, {spawner});
    // The tests hand just the group to GroupRun, so the child has to be listed here to be set up
    // along with it.
    w.Children(group, {child});
  }
};
// The rate of the first spawner in a kind-3 particle; the slot of the next spawner would start
// kSpawnSlotBytes further on.
constexpr u32 kRate = kGroupParticleLayout.slots + kSpawnSlotRate;

TEST(GroupElement, LiveCountAndFinishedTest) {
  SpawningGroup fx(kGroupEndFinished);
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* g = run.At(fx.group);
  S_EFFECT_ELEMENT* c = run.At(fx.child);
  S_EFFECT_PARTICLE* root = MakeParticle(g, nullptr, 0.0f);
  ASSERT_NE(root, nullptr);
  F(root, kRate) = 2.0f;
  UpdateGroupParticles(g, 0.1f, false);
  EXPECT_EQ(Live(c), 2u);
  // One for the group particle itself and one for each of its two children.
  EXPECT_EQ(OwnerLiveCount(g, root), 3u);
  // Children alive: not finished even without a rate.
  F(root, kRate) = 0.0f;
  UpdateGroupParticles(g, 0.1f, false);
  EXPECT_EQ(Live(g), 1u);
  // Ending a child has to lower its owner's count, which is what brings it from 3 back to 1 here.
  ForEachLiveParticle(c, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK* b) { EndParticle(c, p, b); });
  EXPECT_EQ(OwnerLiveCount(g, root), 1u);
  // A rate above the threshold keeps it; one at the threshold does not.
  F(root, kRate) = 0.002f;
  // A rate of 0.002 is far too small to give a whole spawn in this step, so the count stays at 1
  // and the rate alone decides whether the group is finished.
  UpdateGroupParticles(g, 0.1f, false);
  EXPECT_EQ(Live(g), 1u);
  F(root, kRate) = 0.001f;
  UpdateGroupParticles(g, 0.1f, false);
  EXPECT_EQ(Live(g), 0u);
}

TEST(GroupElement, EndedParticleEndsItsChildrenInTheSameStep) {
  SpawningGroup fx(kGroupEndAtLife);
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* g = run.At(fx.group);
  S_EFFECT_ELEMENT* c = run.At(fx.child);
  S_EFFECT_PARTICLE* root = MakeParticle(g, nullptr, 0.0f);
  F(root, kRate) = 2.0f;
  UpdateGroupParticles(g, 0.1f, false);
  ASSERT_EQ(Live(c), 2u);
  // With the rate at zero the step adds no new children, so a count of 0 below means that the two
  // existing ones ended.
  F(root, kRate) = 0.0f;
  // After one step the age is 0.1, so life becomes 0.15; the next step takes the age to 0.2 and
  // past it.
  F(root, kGroupParticleLayout.life) = F(root, kGroupParticleLayout.age) + 0.05f;
  UpdateGroupParticles(g, 0.1f, false);
  EXPECT_EQ(Live(g), 0u);
  // The children hold the address of this tracker head, so the ending state has to be readable
  // there after the group particle has left the live list.
  EXPECT_EQ(LoadField<u16>(reinterpret_cast<u8*>(root) + kGroupParticleLayout.tracker + 4), kOwnerEnding);
  EXPECT_EQ(Live(c), 0u);
}

TEST(GroupElement, InactiveParticleKeepsItsAgeAndSpawnsNothing) {
  SpawningGroup fx(0);
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* g = run.At(fx.group);
  S_EFFECT_PARTICLE* root = MakeParticle(g, nullptr, 0.0f);
  F(root, kRate) = 2.0f;
  UpdateGroupParticles(g, 0.1f, false);
  const f32 age = F(root, kGroupParticleLayout.age);
  EXPECT_FLOAT_EQ(age, 0.1f);
  // The first step aged the particle without any tagging by the test, so the flag was already set
  // by then. Clearing it must freeze the age exactly, hence EXPECT_EQ and not a tolerance below.
  root->flags &= static_cast<u16>(~kParticleTagged);
  UpdateGroupParticles(g, 0.1f, false);
  EXPECT_EQ(F(root, kGroupParticleLayout.age), age);
  EXPECT_EQ(Live(run.At(fx.child)), 2u);
  // Tagged again, it runs on.
  OperationsOf(g).tagParticle(g, root);
  UpdateGroupParticles(g, 0.1f, false);
  EXPECT_EQ(Live(run.At(fx.child)), 4u);
}

TEST(GroupElement, StepElementFreesAnEmptyBlockOnlyWithEnoughRoomElsewhere) {
  struct Case {
    u32 liveInLast;
    bool freed;
  };
  // The first block is full and the second empty, so the room elsewhere is what the last block has
  // left: 64 - 24 = 40 slots let the empty one go, 64 - 44 = 20 do not.
  for (const Case& c : {Case{24, true}, Case{44, false}}) {
    test::GroupBodyWriter w;
    // With no creation pool the element starts without blocks, so the chain built below is the
    // whole of it.
    const u32 at = w.Element(kElementScreenQuad, 112, 64, kElementNoCreationPool);
    GroupRun run(w, {at});
    S_EFFECT_ELEMENT* e = run.At(at);
    S_POOL_BLOCK* blocks[3];
    for (auto*& b : blocks) {
      // The blocks come from the run's own memory, because StepElement gives a freed block back to
      // the memory of the element.
      b = TakePoolMemory(run.Memory(), 64 * 112);
      ASSERT_NE(b, nullptr);
      LayoutPool(b, ElementParams(e), 64, 112);
    }
    // Both the chain's start and the cursor have to point at a linked block before the element is
    // stepped.
    e->firstBlock = e->cursor = blocks[0];
    AppendBlock(blocks[0], blocks[1]);
    AppendBlock(blocks[0], blocks[2]);
    for (u32 i = 0; i < 64; ++i) ASSERT_NE(TakeSlot(blocks[0], nullptr), nullptr);
    for (u32 i = 0; i < c.liveInLast; ++i) ASSERT_NE(TakeSlot(blocks[2], nullptr), nullptr);
    StepElement(e, 0.1f, false);
    u32 chain = 0;
    bool middle = false;
    // Compares addresses without reading blocks[1], which may already have been given back.
    for (S_POOL_BLOCK* b = e->firstBlock; b; b = b->next) ++chain, middle = middle || b == blocks[1];
    EXPECT_EQ(chain, c.freed ? 2u : 3u) << c.liveInLast;
    EXPECT_EQ(middle, !c.freed);
  }
}

TEST(GroupElement, StepElementFreesTheOnlyEmptyBlock) {
  test::GroupBodyWriter w;
  const u32 at = w.Element(kElementScreenQuad, 112, 8, kElementNoCreationPool);
  GroupRun run(w, {at});
  S_EFFECT_ELEMENT* e = run.At(at);
  S_POOL_BLOCK* b = TakePoolMemory(run.Memory(), 8 * 112);
  LayoutPool(b, ElementParams(e), 8, 112);
  e->firstBlock = e->cursor = b;
  StepElement(e, 0.1f, false);
  EXPECT_EQ(e->firstBlock, nullptr);
  // Shows that the block went back to the particle memory and was not merely unlinked from the
  // element.
  EXPECT_EQ(run.Memory()->freeBytes, run.Memory()->size);
}

TEST(GroupElement, ForwardMessageReachesTheChosenFields) {
  struct Case {
    u32 targetClass, index;
    bool first, second;
  };
  // With two fields, index 255 reaches both, 1 the second, and 2 is one past the end and reaches
  // none. A class of 150 does not match the fields, so even index 255 changes nothing.
  const Case cases[] = {{148, 255, true, true}, {148, 1, false, true}, {148, 2, false, false}, {150, 255, false, false}};
  for (const Case& c : cases) {
    test::GroupBodyWriter w;
    const u32 g = w.Element(kElementGroup, 352);
    const u32 f0 = w.Field(), f1 = w.Field();
    w.Fields(g, {f0, f1});
    GroupRun run(w, {g});
    ASSERT_TRUE(run.Ready());
    const std::array fields{run.Record<S_FORCE_FIELD>(f0), run.Record<S_FORCE_FIELD>(f1)};
    // Starts away from zero so that a restart, which sets the time to 0, can be told from a field
    // left alone.
    fields[0]->time = fields[1]->time = 5.0f;
    // Through message 7: the inner command and its value.
    struct {
      u32 command, unused;
      u64 value;
    } forward{MessageCommand(kFieldEventRestart, c.targetClass, c.index), 0, 0};
    OperationsOf(run.At(g)).handleMessage(run.At(g), 7, &forward, nullptr);
    EXPECT_EQ(fields[0]->time == 0.0f, c.first) << c.targetClass << " " << c.index;
    EXPECT_EQ(fields[1]->time == 0.0f, c.second) << c.targetClass << " " << c.index;
  }
}

TEST(GroupElement, VariantKeysItsSplineFromTheLastChild) {
  test::GroupBodyWriter w;
  const u32 g = w.Element(kElementGroupVariant, 384);
  const u32 c0 = w.Element(kElementScreenQuad, 144, 8, 0);
  const u32 c1 = w.Element(kElementScreenQuad, 144, 8, 0);
  // Particles too short for keys: skipped, though listed last.
  const u32 c2 = w.Element(kElementScreenQuad, 112, 8, 0);
  w.Put<u16>(g + 576, kChainSpline);
  w.Put<u16>(g + 578, 8);
  // The order of this list decides the result: the last child whose particles are long enough
  // supplies the keys.
  w.Children(g, {c0, c1, c2});
  GroupRun run(w, {g});
  ASSERT_TRUE(run.Ready());
  S_CUBIC_SPLINE* spline = GroupSpline(run.At(g));
  ASSERT_NE(spline, nullptr);
  auto place = [&](S_EFFECT_ELEMENT* e, u32 n, f32 base) {
    for (u32 i = 0; i < n; ++i) {
      S_EFFECT_PARTICLE* p = AllocateParticle(e);
      // A key takes x, y and z from 128, 132 and 136 and w from 72. It therefore needs 140 bytes,
      // which a 144-byte particle has and a 112-byte one has not.
      F(p, 128) = base + static_cast<f32>(i), F(p, 132) = 1.0f, F(p, 136) = 2.0f, F(p, 72) = 0.5f;
    }
  };
  // Different particle counts and bases tell the children apart: three keys starting from base 20
  // can come from c1 but not from c0.
  place(run.At(c0), 2, 10.0f);
  place(run.At(c1), 3, 20.0f);
  // c2 gets live particles too, so it is passed over for its short particles and not for being
  // empty.
  for (u32 i = 0; i < 2; ++i) ASSERT_NE(AllocateParticle(run.At(c2)), nullptr);
  UpdateGroupParticles(run.At(g), 0.1f, false);
  ASSERT_EQ(spline->count, 3u);
  // Keys in live-list order (the newest first).
  u32 i = 0;
  ForEachLiveParticle(run.At(c1), [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
    EXPECT_EQ(spline->keys[i].x, F(p, 128));
    EXPECT_EQ(spline->keys[i].w, 0.5f);
    ++i;
  });
}

TEST(GroupElement, VariantReleasesItsSpline) {
  test::GroupBodyWriter w;
  const u32 g = w.Element(kElementGroupVariant, 384);
  w.Put<u16>(g + 576, kChainSpline);
  w.Put<u16>(g + 578, 4);
  GroupRun run(w, {g});
  ASSERT_NE(GroupSpline(run.At(g)), nullptr);
  const u64 with = run.HeapUsed();
  // The GroupRun destructor releases this element a second time, so releaseResources has to cope
  // with a spline that is already gone.
  OperationsOf(run.At(g)).releaseResources(run.At(g), run.Heap());
  EXPECT_EQ(GroupSpline(run.At(g)), nullptr);
  EXPECT_LT(run.HeapUsed(), with);
}

TEST(GroupElement, ClonedVariantMakesItsOwnSpline) {
  test::GroupBodyWriter w;
  const u32 g = w.Element(kElementGroupVariant, 384);
  w.Put<u16>(g + 576, kChainSpline);
  w.Put<u16>(g + 578, 4);
  GroupRun run(w, {g});
  S_EFFECT_ELEMENT* e = run.At(g);
  S_CUBIC_SPLINE* original = GroupSpline(e);
  ASSERT_NE(original, nullptr);
  // A clone is the body's bytes copied, then cleared, reset and created.
  std::vector<u64> copy((w.Bytes().size() + 7) / 8);
  // Copies the live body and not the writer's bytes, so the clone starts with the original's
  // spline pointer in it. clearRuntime has to drop that before createResources, or the two
  // elements would share one spline.
  std::memcpy(copy.data(), run.Base(), w.Bytes().size());
  auto* clone = reinterpret_cast<S_EFFECT_ELEMENT*>(reinterpret_cast<u8*>(copy.data()) + g);
  OperationsOf(clone).clearRuntime(clone);
  ResetElement(clone);
  clone->memory = run.Memory();
  ASSERT_TRUE(OperationsOf(clone).createResources(clone, run.Heap()));
  EXPECT_NE(GroupSpline(clone), nullptr);
  EXPECT_NE(GroupSpline(clone), original);
  // The run knows nothing of the clone, so it is released here, while the run's heap and particle
  // memory still exist.
  OperationsOf(clone).releaseResources(clone, run.Heap());
}

TEST(ElementBodyCheck, NothingRunTimeMayWriteOverTheBodysEffectPointer) {
  // Both bodies are built alike except for one link, so the different answers come from the
  // overlap alone.
  for (bool overlapping : {false, true}) {
    test::GroupBodyWriter w;
    const u32 e = w.Element(kElementScreenQuad, 128);
    // A region action (its tracker rewritten every step), as the fixtures
    // lay one out.
    const u32 region = w.Append(384 + 128);
    w.Put<i32>(region + 4, 1);
    w.Put<i32>(region + 16 + 224, -1);
    w.Put<i32>(region + 16 + 232, -1);
    for (u32 m : {16u + 16u, 16u + 80u, 256u})
      for (u32 d = 0; d < 4; ++d) w.Put<f32>(region + m + 20 * d, 1.0f);
    w.Put<u32>(region + 384, ShapeRecordSize(kShapePoint));
    w.Put<i32>(region + 388, kShapePoint);
    w.Link(e + 540, region);
    // The element's body words: at the body's start, or inside the region's
    // tracker.
    if (overlapping) w.Link(e + 24, region + 104);  // the pointer on the zero velocity
    // Copied into u64 words so that the record can be read through an element pointer with its
    // alignment met.
    std::vector<u64> bytes((w.Bytes().size() + 7) / 8);
    std::memcpy(bytes.data(), w.Bytes().data(), w.Bytes().size());
    const auto* base = reinterpret_cast<const u8*>(bytes.data());
    EXPECT_EQ(CheckElementRecord(base, w.Bytes().size(), reinterpret_cast<const S_EFFECT_ELEMENT*>(base + e)), !overlapping);
  }
}

TEST(GroupElement, CheckRefusesCyclesAndDeepNesting) {
  {
    test::GroupBodyWriter w;
    const u32 g = w.Element(kElementGroup, 352);
    // The shortest cycle: a group that is its own child.
    w.Children(g, {g});
    EXPECT_FALSE(CheckElementRecord(w.Bytes().data(), w.Bytes().size(), reinterpret_cast<const S_EFFECT_ELEMENT*>(w.Bytes().data() + g)));
  }
  {
    test::GroupBodyWriter w;
    const u32 a = w.Element(kElementGroup, 352);
    const u32 b = w.Element(kElementGroup, 352);
    w.Children(a, {b});
    // This cycle closes through a spawner's target and not through a child list, so the check has
    // to follow both kinds of link.
    w.Spawners(b, {w.Spawner(b, 0, {w.Target(a)})});
    EXPECT_FALSE(CheckElementRecord(w.Bytes().data(), w.Bytes().size(), reinterpret_cast<const S_EFFECT_ELEMENT*>(w.Bytes().data() + a)));
  }
  // The expected answer is worked out from kMaxGroupDepth. Both outcomes are covered while that
  // limit is 15 or 16; with any other limit the two depths fall on the same side, and these
  // numbers need to move with it.
  for (u32 depth : {15u, 17u}) {
    test::GroupBodyWriter w;
    std::vector<u32> chain;
    for (u32 i = 0; i < depth; ++i) chain.push_back(w.Element(kElementGroup, 352));
    // Makes group i + 1 the child of group i. Stopping at i + 1 < depth leaves the innermost group
    // without children.
    for (u32 i = 0; i + 1 < depth; ++i) w.Children(chain[i], {chain[i + 1]});
    const auto* top = reinterpret_cast<const S_EFFECT_ELEMENT*>(w.Bytes().data() + chain[0]);
    // The bytes are 16-aligned from a vector of u8: copy to be safe.
    std::vector<u64> copy((w.Bytes().size() + 7) / 8);
    std::memcpy(copy.data(), w.Bytes().data(), w.Bytes().size());
    const auto* base = reinterpret_cast<const u8*>(copy.data());
    top = reinterpret_cast<const S_EFFECT_ELEMENT*>(base + chain[0]);
    EXPECT_EQ(CheckElementRecord(base, w.Bytes().size(), top), depth <= kMaxGroupDepth) << depth;
  }
  {
    // A spawner reading its parent with another group's layout.
    test::GroupBodyWriter w;
    const u32 g = w.Element(kElementGroup, 352);
    const u32 c = w.Element(kElementScreenQuad, 128);
    // The flag itself is legal: VariantParentSharesOneRemainder uses it on a kind-8 group, whose
    // particles have that layout. Here the group is of kind 3.
    w.Spawners(g, {w.Spawner(g, kSpawnerVariantParent, {w.Target(c)})});
    EXPECT_FALSE(CheckElementRecord(w.Bytes().data(), w.Bytes().size(), reinterpret_cast<const S_EFFECT_ELEMENT*>(w.Bytes().data() + g)));
  }
  for (bool overlapping : {false, true}) {
    // A burst entry whose flags (set by its reset) lie on the child list.
    test::GroupBodyWriter w;
    const u32 g = w.Element(kElementGroup, 352);
    const u32 c = w.Element(kElementScreenQuad, 128);
    const u32 entry = w.Target(c);
    // The child list either has 16 bytes of its own or starts on the burst entry, where setting
    // the entry's flags would change the list after it had been checked.
    const u32 list = overlapping ? entry : w.Append(16);
    w.Put<u32>(g + 544, 4);
    w.Link(g + 560, list);
    w.Bursts(g, {entry});
    std::vector<u64> copy((w.Bytes().size() + 7) / 8);
    std::memcpy(copy.data(), w.Bytes().data(), w.Bytes().size());
    const auto* base = reinterpret_cast<const u8*>(copy.data());
    EXPECT_EQ(CheckElementRecord(base, w.Bytes().size(), reinterpret_cast<const S_EFFECT_ELEMENT*>(base + g)),
              !overlapping);
  }
  {
    // A file-held spline pointer.
    test::GroupBodyWriter w;
    const u32 g = w.Element(kElementGroupVariant, 384);
    // At run time GroupSpline takes this word as a real address, so a body that arrives with a
    // value in it must be refused.
    w.Put<u64>(w.Params(g) + kGroupSplineAt, 0x1234);
    EXPECT_FALSE(CheckElementRecord(w.Bytes().data(), w.Bytes().size(), reinterpret_cast<const S_EFFECT_ELEMENT*>(w.Bytes().data() + g)));
  }
}

// Spawners driven directly with a parent record of the group's layout.
struct SpawnerFixture {
  test::GroupBodyWriter w;
  u32 group, child, target;
  std::vector<u32> spawners;
  SpawnerFixture(u32 kind, std::vector<u32> flags, u32 targetFlags = 0, u32 childFlags = 0) {
    group = w.Element(kind, kind == kElementGroup ? 352 : 384);
    child = w.Element(kElementScreenQuad, 128, 16, childFlags);
    target = w.Target(child, targetFlags);
    // One spawner for each flag word, all aimed at the same target and placed at the point (1, 2,
    // 3), which the position and orientation tests count on. The child is not in the group's child
    // list, so these tests turn g_make off.
    for (u32 f : flags) spawners.push_back(w.Spawner(group, f, {target}, 0, {1, 2, 3, 1}));
    w.Spawners(group, spawners);
  }
};

// A zeroed block in place of a live group particle. Its 512 bytes exceed both group strides used
// here, 352 and 384, and just the tracker is initialised, so a test fills in the slot values it
// needs.
struct alignas(16) ParentRecord {
  u8 bytes[512] = {};
  explicit ParentRecord(u32 kind) { InitTransformTracker(bytes + GroupParticleLayout(kind).tracker); }
  u8* Slot(u32 kind) { return bytes + GroupParticleLayout(kind).slots; }
};

TEST(GroupSpawner, RatePerSecondCarriesTheRemainder) {
  SpawnerFixture fx(kElementGroup, {1});
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  g_make = false;
  ParentRecord parent(kElementGroup);
  // A rate of 30 a second over 1/60 s adds 0.5 per step. The slot goes 0.5, 1.0, 0.5, 1.0 and a
  // spawn is taken at each whole one, which gives 0, 1, 0, 1.
  F(parent.Slot(kElementGroup), kSpawnSlotRate) = 30.0f;
  auto* s = run.Record<S_GROUP_SPAWNER>(fx.spawners[0]);
  std::vector<size_t> counts;
  for (u32 step = 0; step < 4; ++step) {
    g_spawns.clear();
    s->parent = parent.bytes;
    SpawnerStep(s, 1.0f / 60.0f);
    counts.push_back(g_spawns.size());
  }
  EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 0, 1}));
}

TEST(GroupSpawner, SubStepPlacementSpreadsSpawnsOverTheStep) {
  SpawnerFixture fx(kElementGroup, {kSpawnerSubStep});
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  g_make = false;
  ParentRecord parent(kElementGroup);
  F(parent.Slot(kElementGroup), kSpawnSlotRate) = 2.6f;
  // 0.7 carried over plus 2.6 for this step makes 3.3: three spawns, with 0.3 left in the slot.
  F(parent.Slot(kElementGroup), kSpawnSlotRemainder) = 0.7f;
  auto* s = run.Record<S_GROUP_SPAWNER>(fx.spawners[0]);
  s->parent = parent.bytes;
  SpawnerStep(s, 0.1f);
  ASSERT_EQ(g_spawns.size(), 3u);
  EXPECT_NEAR(F(parent.Slot(kElementGroup), kSpawnSlotRemainder), 0.3f, 1e-5f);
  // Spawns lie h = 0.1 / 2.6 apart. The recorded time is what remains of the step after a spawn,
  // so the last one is 0.3h from the end, matching the remainder, and the earlier ones are 1.3h
  // and 2.3h from it.
  const f32 h = 0.1f / 2.6f;
  const f32 expected[3] = {2.3f * h, 1.3f * h, 0.3f * h};
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(g_spawns[i].time, expected[i], 1e-5f) << i;
}

TEST(GroupSpawner, TargetsWithBitOneTakeTheRawPointAndNoVelocity) {
  for (bool bitOne : {false, true}) {
    SpawnerFixture fx(kElementGroup, {kSpawnerSubStep}, kEmitInheritVelocity, bitOne ? kElementNoInheritedVelocity : 0);
    GroupRun run(fx.w, {fx.group});
    ASSERT_TRUE(run.Ready());
    g_make = false;
    ParentRecord parent(kElementGroup);
    F(parent.Slot(kElementGroup), kSpawnSlotRate) = 1.0f;
    // Velocity: one unit along x from the translation row.
    F(parent.bytes, kGroupParticleLayout.tracker + offsetof(S_TRANSFORM_TRACKER, velocity) + 48) = 1.0f;
    // 0.5 carried over plus a rate of 1 gives 1.5, so there is one spawn with half a step left
    // after it.
    F(parent.Slot(kElementGroup), kSpawnSlotRemainder) = 0.5f;
    auto* s = run.Record<S_GROUP_SPAWNER>(fx.spawners[0]);
    s->parent = parent.bytes;
    SpawnerStep(s, 0.1f);
    ASSERT_EQ(g_spawns.size(), 1u);
    const SpawnRecord& r = g_spawns[0];
    // The point shape gives its position (1, 2, 3).
    const f32 t = 0.5f * 0.1f;
    // With half of the 0.1 step left, the plain target is moved back along the velocity to 1 -
    // 0.05 = 0.95. The flagged child keeps the point's own x of 1.
    EXPECT_NEAR(r.position.x, bitOne ? 1.0f : 1.0f - t, 1e-6f);
    EXPECT_EQ(r.velocity.x, bitOne ? 0.0f : 1.0f);
  }
}

TEST(GroupSpawner, VariantParentSharesOneRemainder) {
  SpawnerFixture fx(kElementGroupVariant, {kSpawnerVariantParent, kSpawnerVariantParent});
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  g_make = false;
  ParentRecord parent(kElementGroupVariant);
  F(parent.Slot(kElementGroupVariant), kSpawnSlotRate) = 0.5f;
  // Both spawners add 0.5 to the same slot: the first leaves 0.5, the second reaches 1.0, spawns
  // once and leaves 0. With a slot each, neither would have spawned.
  for (u32 at : fx.spawners) {
    auto* s = run.Record<S_GROUP_SPAWNER>(at);
    s->parent = parent.bytes;
    SpawnerStep(s, 0.1f);
  }
  EXPECT_EQ(g_spawns.size(), 1u);
  EXPECT_EQ(F(parent.Slot(kElementGroupVariant), kSpawnSlotRemainder), 0.0f);
}

TEST(GroupSpawner, OrientationModes) {
  SpawnerFixture fx(kElementGroup, {0});
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  g_make = false;
  ParentRecord parent(kElementGroup);
  auto* s = run.Record<S_GROUP_SPAWNER>(fx.spawners[0]);
  s->parent = parent.bytes;
  auto* entry = run.Record<S_EMIT_TARGET>(fx.target);
  S_FLOAT_MATRIX44 basis = kIdentityMatrix;
  // The translation matches the spawner's point shape, so the direction for a spawn is its point
  // minus (1, 2, 3).
  basis.m[3][0] = 1, basis.m[3][1] = 2, basis.m[3][2] = 3;
  auto spawn = [&](u32 mode, S_FLOAT_VECTOR4 point) {
    g_spawns.clear();
    // Replaces the whole flag word of the entry, so no mode carries over from an earlier call.
    entry->flags = mode;
    SpawnIntoEntry(entry, point, point, s, basis, 0.0f);
    EXPECT_EQ(g_spawns.size(), 1u);
    // The failed expectation above does not stop the lambda, so an empty list needs a value to
    // return.
    return g_spawns.empty() ? kIdentityMatrix : g_spawns[0].basis;
  };
  auto row = [](const S_FLOAT_MATRIX44& m, u32 r) { return S_FLOAT_VECTOR4{m.m[r][0], m.m[r][1], m.m[r][2], 0}; };
  // At the shape's position every mode keeps the basis.
  for (u32 mode : {1u, 2u}) {
    const S_FLOAT_MATRIX44 o = spawn(mode, {1, 2, 3, 1});
    EXPECT_EQ(std::memcmp(&o, &basis, sizeof o), 0) << mode;
  }
  // Outward along the basis' second axis: the fallback, still orthogonal.
  const S_FLOAT_MATRIX44 up = spawn(1, {1, 4, 3, 1});
  const S_FLOAT_VECTOR4 y = row(up, 1), z = row(up, 2);
  EXPECT_NEAR(z.y, 1.0f, 1e-6f);
  EXPECT_NEAR(Vec3Dot(&y, &z), 0.0f, 1e-6f);
  EXPECT_NEAR(Vec3Length(&y), 1.0f, 1e-5f);
  // Around the second axis: Y kept, Z the direction without its Y part.
  const S_FLOAT_MATRIX44 around = spawn(2, {3, 5, 3, 1});
  EXPECT_EQ(around.m[1][1], 1.0f);
  EXPECT_NEAR(around.m[2][0], 1.0f, 1e-6f);
  EXPECT_NEAR(around.m[0][2], -1.0f, 1e-6f);
  // The translation stays that of the basis, x = 1, and does not become the point's x of 3.
  EXPECT_EQ(around.m[3][0], 1.0f);
}

TEST(GroupSpawner, SpawnScaleComesFromTheParent) {
  test::GroupBodyWriter w;
  const u32 g = w.Element(kElementGroup, 352);
  w.Attribute(g, kAttrSpawnScale, 344);
  const u32 c = w.Element(kElementScreenQuad, 128);
  const u32 t = w.Target(c);
  const u32 sp = w.Spawner(g, 0, {t});
  w.Spawners(g, {sp});
  GroupRun run(w, {g});
  ASSERT_TRUE(run.Ready());
  g_make = false;
  ParentRecord parent(kElementGroup);
  // The scale is read at the offset that the group's kAttrSpawnScale attribute names, here 344,
  // which lies within its 352-byte particle.
  F(parent.bytes, 344) = 2.5f;
  auto* s = run.Record<S_GROUP_SPAWNER>(sp);
  s->parent = parent.bytes;
  SpawnIntoEntry(run.Record<S_EMIT_TARGET>(t), {0, 0, 0, 1}, {0, 0, 0, 1}, s, kIdentityMatrix, 0.0f);
  ASSERT_EQ(g_spawns.size(), 1u);
  EXPECT_EQ(g_spawns[0].scale, 2.5f);
  EXPECT_EQ(run.Record<S_EMIT_TARGET>(t)->spawnScale, 1.0f);  // reset after the emission
}

// Stands in for the engine and keeps the addresses it is given. They point into particles, so they
// are good for comparing while the element's pool exists.
class LightRegister final : public IEffectEngine {
 public:
  void RegisterDrawItem(void*) override {}
  void RegisterSortedDrawItem(void*, f32) override {}
  void RegisterLight(const void* record) override { lights.push_back(record); }
  std::vector<const void*> lights;
};

TEST(LightElement, ColourFollowsAlphaAndBoxesBehindTheCameraAreNotRegistered) {
  test::GroupBodyWriter w;
  const u32 at = w.Element(kElementLight, 200, 8, 0);
  w.Attribute(at, kAttrAlpha, 192);
  w.Put<u32>(at + 528, kEndOutsideView);
  const u32 params = w.Params(at);
  const f32 base[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  for (u32 i = 0; i < 4; ++i) w.Put<f32>(params + 48 + 4 * i, base[i]);
  GroupRun run(w, {at});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* e = run.At(at);
  auto make = [&](f32 z) {
    S_EFFECT_PARTICLE* p = AllocateParticle(e);
    // Clears the particle from byte 32 to its end at 200. The first 32 bytes are left as
    // AllocateParticle set them.
    std::memset(reinterpret_cast<u8*>(p) + 32, 0, 168);
    F(p, 192) = 0.5f;
    for (u32 k = 0; k < 3; ++k) F(p, 64 + 4 * k) = 1.0f;
    for (u32 d = 0; d < 4; ++d) F(p, 96 + 20 * d) = 1.0f;
    // 96 + 56 is row 3, column 2 of the matrix at 96: its z translation.
    F(p, 96 + 56) = z;
    UpdateParticle(e, p, 0.0f);
    return p;
  };
  S_EFFECT_PARTICLE* front = make(5.0f);
  make(-5.0f);
  // The base colour (1, 0.5, 0, 1) times the alpha of 0.5; the fourth component is scaled as well.
  const f32 expected[4] = {0.5f, 0.25f, 0.0f, 0.5f};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(F(front, 48 + 4 * i), expected[i]);
  // Clip w = view depth.
  CEffectCamera camera;
  // Row 2 has a 1 in its last column, so w equals z: 5 for the light in front and -5 for the
  // other, which puts the second behind the camera.
  camera.effectViewProjection = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -1.01f, 0}}};
  LightRegister reg;
  OperationsOf(e).registerDraw(e, &reg, &camera);
  ASSERT_EQ(reg.lights.size(), 1u);
  // The registered record is the part of the particle that starts at byte 32, not a copy.
  EXPECT_EQ(reg.lights[0], reinterpret_cast<u8*>(front) + 32);
  EXPECT_EQ(Live(e), 1u);  // the one behind was ended
}

TEST(LightElement, LowAlphaEndsOrOnlyStopsRegistering) {
  struct Case {
    u32 flags2;
    u32 live, registered;
  };
  // The same low alpha in three settings: the first flag ends the particle, the second keeps it
  // alive but unregistered, and with no flag it stays alive and is registered.
  for (const Case& c : {Case{kEndBelowAlpha, 0, 0}, Case{kDrawnFollowsAlpha, 1, 0}, Case{0, 1, 1}}) {
    test::GroupBodyWriter w;
    const u32 at = w.Element(kElementLight, 200, 8, 0);
    w.Attribute(at, kAttrAlpha, 192);
    w.Put<u32>(at + 528, c.flags2);
    // One module that keeps its (unused) word: the alpha tests need a list.
    const u32 module = w.Append(128);
    w.Put<u32>(module + 8, 196);
    w.Put<u32>(module + 16, 196);
    w.List(at + 520, at + 524, {module});
    GroupRun run(w, {at});
    ASSERT_TRUE(run.Ready());
    S_EFFECT_ELEMENT* e = run.At(at);
    S_EFFECT_PARTICLE* p = AllocateParticle(e);
    std::memset(reinterpret_cast<u8*>(p) + 32, 0, 168);
    // Marked as drawn from the start, so that an empty register cannot be blamed on a flag that
    // was clear to begin with.
    p->flags |= kParticleDrawn;
    for (u32 k = 0; k < 3; ++k) F(p, 64 + 4 * k) = 1.0f;
    for (u32 d = 0; d < 4; ++d) F(p, 96 + 20 * d) = 1.0f;
    // Lies in front of the camera, as the front light of the test before, so being out of view
    // plays no part in the result.
    F(p, 96 + 56) = 5.0f;
    F(p, 188 - 4) = 100.0f;  // life
    F(p, 192) = 0.005f;      // below 1/128
    UpdateParticle(e, p, 0.01f);
    CEffectCamera camera;
    camera.effectViewProjection = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -1.01f, 0}}};
    LightRegister reg;
    OperationsOf(e).registerDraw(e, &reg, &camera);
    EXPECT_EQ(Live(e), c.live) << c.flags2;
    EXPECT_EQ(reg.lights.size(), c.registered) << c.flags2;
  }
}

// Refreshing a group particle ends with its list's release run: here the
// colour multiplier packs back into the colour word.
TEST(GroupElement, RefreshEndsWithTheListsReleaseRun) {
  test::GroupBodyWriter w;
  const u32 group = w.Element(kElementGroup, 416);
  w.Attribute(group, 1, 352);
  w.Attribute(group, 36, 356);
  const u32 list = w.Append(8);
  w.Put<u32>(list, 1);
  w.Put<i16>(list + 4, 10);
  w.Put<i16>(list + 6, 0);
  w.Link(group + offsetof(S_EFFECT_ELEMENT, initialisers), list);
  GroupRun run(w, {group});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* g = run.At(group);
  S_EFFECT_PARTICLE* p = MakeParticle(g, nullptr, 0.0f);
  ASSERT_NE(p, nullptr);
  u8* b = reinterpret_cast<u8*>(p);
  // Cleared first, so that the 255 found later must have been packed from the multiplier of 1.0
  // during the refresh.
  b[352 + 2] = 0;
  F(p, 356) = 1.0f;
  OperationsOf(g).refreshParticleAttributes(g, p);
  EXPECT_EQ(b[352 + 2], 255);
}

// A kind-8 group whose list holds its record initialiser, emitted through
// an entry as the particle effect's emitters do, with a spawner into a quad.
struct VariantEmission {
  test::GroupBodyWriter w;
  u32 group, child, root;
  explicit VariantEmission(bool spline) {
    group = w.Element(kElementGroupVariant, 384);
    child = w.Element(kElementScreenQuad, 128, 16, 0);
    w.Spawners(group, {w.Spawner(group, kSpawnerVariantParent, {w.Target(child)})});
    w.Children(group, {child});
    // This list entry makes the emission itself lay out the particle, so MakeParticle, which fills
    // a group particle by hand, is not needed.
    w.Ops(group, {{0, 7}});
    // A pattern looping four frames by time.
    const u32 pattern = w.Append(16 + 16 * 4);
    w.Put<i32>(pattern, 1);
    w.Put<f32>(pattern + 8, 1.0f);
    w.Put<u32>(pattern + 12, 4);
    w.Link(group + 580, pattern);
    if (spline) {
      w.Put<u16>(group + 576, kChainSpline);
      w.Put<u16>(group + 578, 4);
    }
    const u32 params = w.Params(group);
    w.Put<u16>(params + 42, 5);
    w.Put<u16>(params + 44, 3);
    // Stores 10, 20, 30 and 40 as b, g, r and a.
    for (u32 i = 0; i < 4; ++i) w.Put<u8>(params + 48 + i, static_cast<u8>(10 * (i + 1)));  // b g r a
    w.Put<f32>(params + kGroupVariantInitialRateAt, 2.0f);
    root = w.Target(group);
    w.Put<u32>(root + offsetof(S_EMIT_TARGET, textureBase), 4);
    w.Put<u32>(root + offsetof(S_EMIT_TARGET, frameBase), 3);
    // The draws are in r g b a order and the stored colour in b g r a. The particle gets b 10 * 2
    // = 20, g 20 * 1 = 20, r 30 * 0.5 = 15 and a 40 * 0.25 = 10.
    const f32 colour[4] = {0.5f, 1.0f, 2.0f, 0.25f};  // r g b a
    for (u32 i = 0; i < 4; ++i) w.Link(root + 92 + 4 * i, w.ConstantCurve(colour[i]));
  }
};

// Keeps the last particle visited and gives null for none; the caller has to see to it that there
// is just one.
u8* OnlyLiveParticle(S_EFFECT_ELEMENT* e) {
  u8* found = nullptr;
  ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) { found = reinterpret_cast<u8*>(p); });
  return found;
}

TEST(GroupElement, VariantParticleIsLaidOutByItsListOnEmission) {
  for (bool spline : {false, true}) {
    VariantEmission fx(spline);
    GroupRun run(fx.w, {fx.group});
    ASSERT_TRUE(run.Ready()) << spline;
    // Comes after the GroupRun constructor, which installs the recording sink. From here on
    // particles are made by the engine and nothing reaches g_spawns.
    SetEmissionSink(nullptr);  // the element's own EmitParticle
    S_EFFECT_ELEMENT* g = run.At(fx.group);
    const S_FLOAT_VECTOR4 at{1, 2, 3, 1}, still{0, 0, 0, 0};
    EmitParticles(run.Record<S_EMIT_TARGET>(fx.root), &kIdentityMatrix, &at, &still, nullptr, nullptr, 0.0f);
    u8* p = OnlyLiveParticle(g);
    ASSERT_NE(p, nullptr);
    const u8* d = ElementParams(g);
    EXPECT_EQ(F(p, 140), 0.0f);
    // 372 and 376 are the rate and remainder in the spawn slot; 368 holds the same initial rate
    // from the description.
    EXPECT_EQ(F(p, 368), 2.0f);
    EXPECT_EQ(F(p, 372), 2.0f);
    EXPECT_EQ(F(p, 376), 0.0f);
    EXPECT_EQ(LoadField<u32>(p + 144), 224u);
    EXPECT_EQ(LoadField<u16>(p + 148), 1u);  // alive
    // Two children have been spawned by now, but their element has no owner attribute in this
    // fixture, so they are not counted.
    EXPECT_EQ(LoadField<u32>(p + 152), 1u);  // itself
    EXPECT_EQ(std::memcmp(p + 32, d + 32, 12), 0);
    EXPECT_EQ(LoadField<u16>(p + 44), 3u + 4u);  // the entry's texture draw added
    EXPECT_EQ(LoadField<u32>(p + 128), 3u);      // the entry's frame draw
    EXPECT_EQ(F(p, 132), 3.0f);
    const u8 colour[4] = {20, 20, 15, 10};
    EXPECT_EQ(std::memcmp(p + 48, colour, 4), 0);
    EXPECT_EQ(LoadField<void*>(p + kGroupSplineAt), spline ? static_cast<void*>(GroupSpline(g)) : nullptr);
    if (spline) {
      EXPECT_NE(GroupSpline(g), nullptr);
    }

    // The rate it took spawns through the real path: two a step, from its
    // first update on.
    EXPECT_EQ(Live(g), 1u);
    // Two children are there right after the emission, since a new particle gets its first update
    // as part of it. The step below adds two more.
    EXPECT_EQ(Live(run.At(fx.child)), 2u);
    UpdateGroupParticles(g, 0.1f, false);
    EXPECT_EQ(Live(run.At(fx.child)), 4u);

    // Refreshing runs the release: rate, remainder, age, frame and the
    // tracker's matrix start again.
    F(p, 372) = 0.5f, F(p, 376) = 0.7f, F(p, 140) = 1.5f, F(p, 132) = 3.6f;
    S_FLOAT_MATRIX44 m = kIdentityMatrix;
    m.m[3][0] = 7.0f, m.m[3][1] = -2.0f;
    StoreField(p + 64, m);
    OperationsOf(g).refreshParticleAttributes(g, reinterpret_cast<S_EFFECT_PARTICLE*>(p));
    EXPECT_EQ(F(p, 372), 2.0f);
    EXPECT_EQ(F(p, 376), 0.0f);
    EXPECT_EQ(F(p, 140), 0.0f);
    EXPECT_EQ(F(p, 132), 3.0f);
    const auto* tracker = reinterpret_cast<const S_TRANSFORM_TRACKER*>(p + 144);
    EXPECT_EQ(LoadField<S_FLOAT_MATRIX44>(tracker->current).m[3][0], 7.0f);
    const S_FLOAT_MATRIX44 inverse = LoadField<S_FLOAT_MATRIX44>(tracker->inverse);
    // The matrix has no rotation or scale, so its inverse just negates the translation: (7, -2)
    // becomes (-7, 2).
    EXPECT_EQ(inverse.m[3][0], -7.0f);
    EXPECT_EQ(inverse.m[3][1], 2.0f);
    EXPECT_EQ(LoadField<u16>(p + 148), 1u);
  }
}

// Without the entry (no draws) the colour is the description's and the slot
// and frame are the base ones.
TEST(GroupElement, VariantRecordWithoutAnEntryKeepsTheDescriptionsValues) {
  VariantEmission fx(false);
  GroupRun run(fx.w, {fx.group});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* g = run.At(fx.group);
  // A plain buffer filled with 0xCD takes the place of a pool slot, so that a byte the list does
  // not write can be recognised afterwards.
  std::vector<u8> p(ElementStride(g), 0xCD);
  // The first member is the entry. With null there are no draws, so the texture slot stays 3 here
  // where the emission above made it 3 + 4.
  const S_SPAWN_CONTEXT c{nullptr, kIdentityMatrix, {0, 0, 0, 1}, nullptr};
  RunParticleInitOps(ResolveOffset<const u8>(&g->initialisers), g, p.data(), &c);
  EXPECT_EQ(LoadField<u16>(p.data() + 44), 3u);
  EXPECT_EQ(LoadField<u32>(p.data() + 128), 0u);
  EXPECT_EQ(std::memcmp(p.data() + 48, ElementParams(g) + 48, 4), 0);
  EXPECT_EQ(p[56], 0xCD);  // no spline flag: the word is not the record's
}

TEST(GroupElement, ListRecordsCheckedAgainstTheirKind) {
  struct Case {
    const char* what;
    u32 kind;
    std::array<i16, 2> op;
    bool ok;
  };
  const Case cases[] = {
      {"group record on kind 8", kElementGroupVariant, {0, 7}, true},
      {"group record on kind 3", kElementGroup, {0, 7}, false},
      {"leader on a chain", kElementChain, {16, 2}, true},
      {"leader on kind 8", kElementGroupVariant, {16, 2}, false},
      {"chain record on a chain", kElementChain, {0, 8}, true},
      {"chain record on kind 8", kElementGroupVariant, {0, 8}, false},
  };
  for (const Case& c : cases) {
    test::GroupBodyWriter w;
    const u32 e = w.Element(c.kind, 384);
    w.Append(256);
    w.Ops(e, {c.op});
    GroupRun run(w, {e});
    EXPECT_EQ(run.Ready(), c.ok) << c.what;
  }
  // Nothing but the record may write kind 8's spline pointer.
  test::GroupBodyWriter w;
  const u32 e = w.Element(kElementGroupVariant, 384);
  // Puts an attribute at byte 56 of the particle, onto the word that holds the spline pointer.
  w.Attribute(e, 36, 56);
  GroupRun run(w, {e});
  EXPECT_FALSE(run.Ready());
}

// Record 8 is the chain's: draw state with the slot raised, the callback and
// group words, the colour at 64 and the orientation mode at 192.
TEST(ChainElement, ListRecordLaysOutTheSegmentParticle) {
  test::GroupBodyWriter w;
  const u32 chain = w.Element(kElementChain, 224);
  w.Append(256);  // the description's tail up to 196 bytes
  w.Ops(chain, {{0, 8}});
  const u32 params = w.Params(chain);
  w.Put<u16>(params + 44, 6);
  for (u32 i = 0; i < 4; ++i) w.Put<u8>(params + 64 + i, static_cast<u8>(10 * (i + 1)));
  w.Put<u32>(params + 192, 2);
  GroupRun run(w, {chain});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* e = run.At(chain);
  // Serves just as an address to recognise: the test looks for this pointer in the particle and
  // not for anything in the buffer.
  u8 group[16] = {};
  // Has to be set before the list runs, which copies the pointer from the element into the
  // particle.
  StoreField<void*>(reinterpret_cast<u8*>(e) + kChainGroupLinkAt, group);
  std::vector<u8> p(ElementStride(e), 0xCD);
  const S_SPAWN_CONTEXT c{nullptr, kIdentityMatrix, {0, 0, 0, 1}, nullptr};
  RunParticleInitOps(ResolveOffset<const u8>(&e->initialisers), e, p.data(), &c);
  EXPECT_EQ(LoadField<u16>(p.data() + 44), 6u);
  EXPECT_EQ(LoadField<EffectItemCallback>(p.data() + 48), &DrawChainSegment);
  EXPECT_EQ(LoadField<void*>(p.data() + 56), static_cast<void*>(group));
  EXPECT_EQ(std::memcmp(p.data() + 64, ElementParams(e) + 64, 4), 0);
  EXPECT_EQ(LoadField<u32>(p.data() + 192), 2u);
  EXPECT_EQ(p[68], 0xCD);  // the end colour is the next particle's
  // Its release has nothing to undo.
  const std::vector<u8> before = p;
  // Compared over the whole buffer, 0xCD filler included, so a stray write anywhere in the
  // particle would show.
  RunParticleReleaseOps(ResolveOffset<const u8>(&e->initialisers), e, p.data());
  EXPECT_EQ(p, before);
}

// The third parameter table's last entry gives a chain particle the group
// particle that is spawning into its element.
TEST(ChainElement, ListGivesTheParticleItsLeader) {
  test::GroupBodyWriter w;
  const u32 chain = w.Element(kElementChain, 224);
  w.Ops(chain, {{16, 2}});
  GroupRun run(w, {chain});
  ASSERT_TRUE(run.Ready());
  S_EFFECT_ELEMENT* e = run.At(chain);
  u8 leader[16] = {};
  // The leader is kept on the element while a group particle spawns into it; the test sets it by
  // hand because no group is spawning here.
  StoreField<void*>(reinterpret_cast<u8*>(e) + kChainLeaderAt, leader);
  std::vector<u8> p(ElementStride(e), 0xCD);
  const S_SPAWN_CONTEXT c{nullptr, kIdentityMatrix, {0, 0, 0, 1}, nullptr};
  RunParticleInitOps(ResolveOffset<const u8>(&e->initialisers), e, p.data(), &c);
  // The pointer takes bytes 200 to 207 of the 224-byte chain particle.
  EXPECT_EQ(LoadField<void*>(p.data() + 200), static_cast<void*>(leader));
}

}  // namespace
}  // namespace orgl::group_test
