/*
 * Exercises effect elements on small bodies built in memory, from particle pools through updates
 * and drawing to the check that accepts or refuses a body. The pool and update tests build an
 * ElementBody from an XfElement description, emit particles, step or reset the element, and then
 * read live counts, flags and block lists. The view tests draw through the element's operations
 * row with an identity camera and a register that records what it is given. The check tests write
 * a valid body, change a few bytes or offsets in it, and compare the verdict with the expected
 * one. Most offsets in a body count from the field that holds them, which is why the edits keep
 * subtracting the field's own position.
 */
#include "engine/effect/effect_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/effect_group_test_support.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/fixtures/effect_files.h"

namespace orgl {
namespace {

using talv::fixtures::XfElement;

using test::ElementBody;
using test::FloatAt;
using test::LiveCount;

// Each case has a particle count or a block multiplier of 0, so the pool size, their product, is 0
// and no block exists after creation. The first emission then has to grow a block, which either
// growth flag allows. With neither flag it returns null.
TEST(EffectElementPools, GrowthFlagsDecideWhetherAnEmptyPoolStillEmits) {
  struct Case {
    u32 count, multiplier, flags;
    bool emits;
  } cases[] = {
      {0, 4, 0, false},
      {4, 0, 0, false},
      {0, 4, kElementGrowFromMemory, true},
      {4, 0, kElementGrowStandalone, true},
      {0, 0, kElementGrowStandalone | kElementGrowFromMemory, true},
  };
  for (const Case& c : cases) {
    XfElement el;
    el.particleCount = c.count;
    el.blockMultiplier = c.multiplier;
    el.flags = c.flags;
    ElementBody body({el});
    ASSERT_TRUE(body.Created());
    EXPECT_EQ(body.Element()->firstBlock, nullptr) << "no pool made at creation";
    EXPECT_EQ(EmitParticle(body.Element(), 0.0f) != nullptr, c.emits) << c.count << " " << c.multiplier;
  }
}

// The pool holds 3 * 2 = 6 particles, so the seventh emission returns null and leaves the live
// count at 6. The limit is the same with and without kElementNoCreationPool.
TEST(EffectElementPools, WithoutGrowthThePoolRefusesOneParticleMore) {
  for (u32 flags : {0u, kElementNoCreationPool}) {
    XfElement el;
    el.particleCount = 3;
    el.blockMultiplier = 2;
    el.flags = flags;
    ElementBody body({el});
    for (u32 i = 0; i < 6; ++i) ASSERT_NE(EmitParticle(body.Element(), 0.0f), nullptr) << i;
    EXPECT_EQ(EmitParticle(body.Element(), 0.0f), nullptr);
    EXPECT_EQ(LiveCount(body.Element()), 6u);
    EXPECT_TRUE(IsBusy(body.Element()));
  }
}

// With two slots to a block, 12 particles need 12 / 2 = 6 blocks. After the reset an element grown
// standalone still has its six blocks, while one grown from memory is back to its first.
TEST(EffectElementPools, ResetFreesMemoryBlocksAndKeepsStandaloneBlocksAllFree) {
  for (u32 growth : {kElementGrowFromMemory, kElementGrowStandalone}) {
    XfElement el;
    el.particleCount = 2;
    el.flags = growth;
    ElementBody body({el});
    S_EFFECT_ELEMENT* e = body.Element();
    for (u32 i = 0; i < 12; ++i) ASSERT_NE(EmitParticle(e, 0.0f), nullptr) << i;
    ASSERT_NE(e->firstBlock->next, nullptr);
    ResetElement(e);
    // The particle memory is whole again: no block taken from it outlives the reset.
    EXPECT_EQ(body.Memory()->freeBytes, body.Memory()->size);
    u32 blocks = 0;
    for (S_POOL_BLOCK* b = e->firstBlock; b; b = b->next, ++blocks) {
      // Holds for both growth flags, so the first block is a standalone one even when the later
      // ones come from the particle memory.
      EXPECT_TRUE(b->node.flags & kNodeStandalone);
      EXPECT_EQ(b->liveCount, 0u);
      u32 free = 0;
      // Counts the free list by walking it. A slot lost from the list during the reset would make
      // the count fall short of the capacity.
      for (S_PARTICLE_SLOT* s = b->firstFree; s; s = s->next) ++free;
      EXPECT_EQ(free, b->capacity);
    }
    EXPECT_EQ(blocks, growth == kElementGrowStandalone ? 6u : 1u);
    EXPECT_TRUE(e->flags & kElementWasReset);
    EXPECT_FALSE(IsBusy(e));
    ReleasePools(e);  // standalone blocks stay
    EXPECT_NE(e->firstBlock, nullptr);
  }
}

TEST(EffectElementPools, AGroupFreesItsBlocksWhenItsResourcesGo) {
  test::GroupBodyWriter w;
  const u32 at = w.Element(kElementGroup, 352, 2, kElementGrowStandalone);
  // Stored as u64 words so that the element record is 8-byte aligned, since the check refuses a
  // misaligned one. The size is rounded up to whole words: 353 bytes would take 45 words, or 360
  // bytes.
  std::vector<u64> bytes((w.Bytes().size() + 7) / 8);
  std::memcpy(bytes.data(), w.Bytes().data(), w.Bytes().size());
  auto* e = reinterpret_cast<S_EFFECT_ELEMENT*>(reinterpret_cast<u8*>(bytes.data()) + at);
  ASSERT_TRUE(CheckElementRecord(reinterpret_cast<u8*>(bytes.data()), w.Bytes().size(), e));
  test::CTestHeap heap;
  S_PARTICLE_NODE* memory = CreateParticleMemory(heap.Get(), 64 * 1024);
  ResetElement(e);
  e->memory = memory;
  // Read after the particle memory has been created, so whatever that took from the heap is
  // already part of the base and the later comparison covers the element's own blocks.
  const u64 base = heap.Used();
  ASSERT_TRUE(OperationsOf(e).createResources(e, heap.Get()));
  for (u32 i = 0; i < 40; ++i) ASSERT_NE(EmitParticle(e, 0.0f), nullptr) << i;
  ASSERT_GT(heap.Used(), base) << "grown blocks come from the heap";
  // No allocator is passed, yet the heap must return to its base, so the release has to give grown
  // blocks back without help from the caller. Unlike ReleasePools, it frees the standalone blocks
  // too and leaves firstBlock null.
  OperationsOf(e).releaseResources(e, nullptr);
  EXPECT_EQ(e->firstBlock, nullptr);
  EXPECT_EQ(heap.Used(), base);
  EXPECT_EQ(memory->freeBytes, memory->size);
  DestroyParticleMemory(memory);
}

// Four particles at two to a block fill the first block and one grown from the particle memory.
// ReleasePools drops the grown block although its particles are still live, as no reset comes
// first, and keeps the standalone block at the head.
TEST(EffectElementPools, ReleasePoolsFreesFromTheFirstMemoryBlockOn) {
  XfElement el;
  el.particleCount = 2;
  el.flags = kElementGrowFromMemory;
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  for (u32 i = 0; i < 4; ++i) ASSERT_NE(EmitParticle(e, 0.0f), nullptr);
  ReleasePools(e);
  EXPECT_EQ(e->firstBlock->next, nullptr);
  EXPECT_EQ(body.Memory()->freeBytes, body.Memory()->size);
}

// The hash comes from the slot's index, not from the particle: slot 0 gives NoisePermute(0) and
// slot 1 gives NoisePermute(1). Ending the second particle frees slot 1, the next emission gets
// the same address back, and so it gets the same hash.
TEST(EffectElementPools, SlotHashIsThePermutationOfTheSlotAndRepeatsForAReusedSlot) {
  XfElement el;
  // The hash is four bytes at 112, just behind the age at 108, so the stride has to grow to 120 to
  // hold it.
  el.stride = 120;
  el.attributes = {{kAttrSlotHash, 112}};
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  auto hashOf = [](S_EFFECT_PARTICLE* p) { return *reinterpret_cast<u32*>(reinterpret_cast<u8*>(p) + 112); };
  S_EFFECT_PARTICLE* first = EmitParticle(e, 0.0f);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(hashOf(first), static_cast<u32>(NoisePermute(0)));
  S_EFFECT_PARTICLE* second = EmitParticle(e, 0.0f);
  EXPECT_EQ(hashOf(second), static_cast<u32>(NoisePermute(1)));
  EndParticle(e, second, e->firstBlock);
  S_EFFECT_PARTICLE* again = EmitParticle(e, 0.0f);
  EXPECT_EQ(again, second);
  EXPECT_EQ(hashOf(again), static_cast<u32>(NoisePermute(1)));
}

// Kinds 0 and 1 keep life at +104 and age at +108.
TEST(EffectElementUpdate, LifeOneInHalfStepsEndsInTheStepThatReachesIt) {
  ElementBody body({XfElement{}});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  ASSERT_NE(p, nullptr);
  FloatAt(p, 104) = 1.0f;
  e->flags2 |= kEndAtLife;
  // Steps of 0.5 add up to 1.0 exactly in binary floating point, so the second step lands right on
  // the life value. The test therefore settles that an age equal to the life ends the particle,
  // without waiting for the age to pass it.
  UpdateParticles(e, 0.5f, false);
  EXPECT_EQ(LiveCount(e), 1u);
  EXPECT_EQ(FloatAt(p, 108), 0.5f);
  UpdateParticles(e, 0.5f, false);
  EXPECT_EQ(LiveCount(e), 0u);
}

// Neither module list is filled, so kDrawnFollowsAlpha has no effect: the flag keeps the value it
// had, clear or set, although an alpha of 0 would clear it if modules ran.
TEST(EffectElementUpdate, DrawnFlagFollowsAlphaOnlyWithModules) {
  XfElement el;
  el.flags2 = kDrawnFollowsAlpha;
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  for (u16 drawn : {u16{0}, kParticleDrawn}) {
    // The alive bit has to be written back along with the drawn bit, because a particle without it
    // is freed at the next walk.
    p->flags = static_cast<u16>(kParticleAlive | drawn);
    p->colour = 0;  // alpha 0 fails the test
    UpdateParticles(e, 0.1f, false);
    EXPECT_EQ(p->flags & kParticleDrawn, drawn);
  }
}

// Module kind 0 applies nothing here: the alpha byte is set by the test.
TEST(EffectElementUpdate, WithModulesTheDrawnFlagFollowsAlpha) {
  XfElement el;
  el.flags2 = kDrawnFollowsAlpha;
  el.secondList = {0};
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  // The threshold lies between 1 and 2. The order of the values matters, as the flag carries over
  // from one step to the next: 2 has to set what 1 left clear, and the final 0 has to clear what
  // 255 left set.
  for (auto [alpha, drawn] : {std::pair<u32, u16>{1, 0}, {2, kParticleDrawn}, {255, kParticleDrawn}, {0, 0}}) {
    // Alpha is the top byte of the colour, so an alpha of 2 is stored as 0x02000000.
    p->colour = alpha << 24;
    UpdateParticles(e, 0.1f, false);
    EXPECT_EQ(p->flags & kParticleDrawn, drawn) << alpha;
  }
}

// An alpha of 1 is below the threshold in both runs. With kEndBelowAlpha the particle ends, and
// without it the particle stays live.
TEST(EffectElementUpdate, AlphaBelowTwoAfterTheFirstListEndsTheParticle) {
  for (auto [flags2, ends] : {std::pair<u32, bool>{kEndBelowAlpha, true}, {0, false}}) {
    XfElement el;
    el.firstList = {0};
    ElementBody body({el});
    S_EFFECT_ELEMENT* e = body.Element();
    S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
    e->flags2 = flags2;
    p->colour = 1u << 24;
    UpdateParticles(e, 0.1f, false);
    EXPECT_EQ(LiveCount(e), ends ? 0u : 1u);
  }
}

// Clearing the bit by hand releases nothing yet, so the count stays at 2 until UpdateParticles
// walks the block. That walk returns the slot and zeroes its flags. Reading p afterwards works
// because the slot's memory still belongs to the block.
TEST(EffectElementUpdate, AParticleWhoseAliveBitIsClearedIsFreedAtTheNextWalk) {
  ElementBody body({XfElement{}});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  EmitParticle(e, 0.0f);
  p->flags &= static_cast<u16>(~kParticleAlive);
  EXPECT_EQ(LiveCount(e), 2u);
  UpdateParticles(e, 0.1f, false);
  EXPECT_EQ(LiveCount(e), 1u);
  EXPECT_EQ(p->flags, 0u);
}

// The default description does give a pool, as other tests emit from it, so the null result here
// comes from kElementOnGPU alone.
TEST(EffectElementUpdate, GPUElementsHaveNoCPUParticles) {
  XfElement el;
  el.flags = kElementOnGPU;
  ElementBody body({el});
  EXPECT_EQ(EmitParticle(body.Element(), 0.0f), nullptr);
  EXPECT_EQ(body.Element()->firstBlock, nullptr);
}

// Stands in for the engine during a draw and keeps what elements register. An unsorted item gets
// the key -1, so a test that expects another key also shows that the sorted call was used. Items
// are borrowed pointers into particles, and the list is not emptied between draws, so its size
// adds up over several calls.
class RecordingRegister final : public IEffectEngine {
 public:
  void RegisterDrawItem(void* item) override { items.push_back({item, -1.0f}); }
  void RegisterSortedDrawItem(void* item, f32 depth) override { items.push_back({item, depth}); }
  struct Item {
    void* item;
    f32 key;
  };
  std::vector<Item> items;
};

// Identity effect matrices: a position is its own clip coordinates.
CEffectCamera IdentityCamera() {
  CEffectCamera camera;
  camera.effectProjection = kIdentityMatrix;
  camera.effectViewProjection = kIdentityMatrix;
  return camera;
}

// Writes one row of four floats into the particle's body. The screen and rotated quads have their
// position in row 0, while the axis quad test fills rows 0, 1 and 3.
void SetRow(S_EFFECT_PARTICLE* p, u32 row, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  std::memcpy(p->body[row], v, sizeof v);
}

// A width of 0.2 reaches 0.1 to each side. The first quad's right side is at -1.05 + 0.1 = -0.95,
// inside the left edge at -1, so it registers. The second ends at -1.5 + 0.1 = -1.4, wholly
// outside, and kEndOutsideView makes the draw call itself end the particle.
TEST(EffectElementView, ScreenQuadsStraddlingTheLeftEdgeRegisterAndOnesBeyondAreEnded) {
  XfElement el;
  el.flags2 = kEndOutsideView;
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* straddling = EmitParticle(e, 0.0f);
  S_EFFECT_PARTICLE* beyond = EmitParticle(e, 0.0f);
  for (S_EFFECT_PARTICLE* p : {straddling, beyond}) {
    p->flags |= kParticleDrawn;
    p->width = p->height = 0.2f;
  }
  SetRow(straddling, 0, -1.05f, 0.0f, 0.5f, 1.0f);
  SetRow(beyond, 0, -1.5f, 0.0f, 0.5f, 1.0f);
  const CEffectCamera camera = IdentityCamera();
  RecordingRegister reg;
  OperationsOf(e).registerDraw(e, &reg, &camera);
  ASSERT_EQ(reg.items.size(), 1u);
  // What gets registered is the particle's drawState, not the particle's own address.
  EXPECT_EQ(reg.items[0].item, straddling->drawState);
  EXPECT_EQ(reg.items[0].key, 1.0f);
  EXPECT_EQ(LiveCount(e), 1u);
  EXPECT_EQ(beyond->flags, 0u);

  // Without the end flag the particle outside stays.
  e->flags2 = 0;
  S_EFFECT_PARTICLE* kept = EmitParticle(e, 0.0f);
  SetRow(kept, 0, -1.5f, 0.0f, 0.5f, 1.0f);
  OperationsOf(e).registerDraw(e, &reg, &camera);
  EXPECT_EQ(LiveCount(e), 2u);
}

// Row 3 carries a w of 2, which puts the quad deep enough that its sort key is held at
// kAxisQuadKeyCap.
TEST(EffectElementView, DeepAxisQuadsTakeTheCappedKey) {
  XfElement el;
  el.kind = kElementAxisQuad;
  el.stride = 160;
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  ASSERT_NE(p, nullptr);
  p->flags |= kParticleDrawn;
  p->width = p->height = 1.0f;
  SetRow(p, 0, 1, 0, 0, 0);
  SetRow(p, 1, 0, 1, 0, 0);
  SetRow(p, 3, 0.0f, 0.0f, 0.5f, 2.0f);
  const CEffectCamera camera = IdentityCamera();
  RecordingRegister reg;
  OperationsOf(e).registerDraw(e, &reg, &camera);
  ASSERT_EQ(reg.items.size(), 1u);
  EXPECT_EQ(reg.items[0].key, kAxisQuadKeyCap);
}

TEST(EffectElementView, RotatedQuadsReachByWidthPlusHeight) {
  XfElement el;
  el.kind = kElementRotatedQuad;
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  p->flags |= kParticleDrawn;
  p->width = 0.2f;
  p->height = 0.2f;
  // 0.15 beyond the edge: outside for a screen quad (0.1), inside rotated (0.2).
  SetRow(p, 0, 1.15f, 0.0f, 0.5f, 1.0f);
  const CEffectCamera camera = IdentityCamera();
  RecordingRegister reg;
  OperationsOf(e).registerDraw(e, &reg, &camera);
  EXPECT_EQ(reg.items.size(), 1u);
  // The same particle is drawn again as the other kind, which works because the two kinds share a
  // particle layout. The register is not emptied, so a size still at 1 means the second draw added
  // nothing.
  e->kind = kElementScreenQuad;
  OperationsOf(e).registerDraw(e, &reg, &camera);
  EXPECT_EQ(reg.items.size(), 1u);
}

TEST(EffectModules, BeginOnceAndEndOnce) {
  // A kind-0 module with its time curve behind the head.
  alignas(16) u8 record[talv::fixtures::kXfModuleRecordSize] = {};
  S_PARTICLE_MODULE& m = *reinterpret_cast<S_PARTICLE_MODULE*>(record);
  // Ending a module that has not begun leaves the word at 0. Beginning twice leaves it at 1, so it
  // works as a flag and not a counter, and a single end is enough to clear it.
  EndModule(&m);
  EXPECT_EQ(m.begun, 0u);
  BeginModule(&m);
  BeginModule(&m);
  EXPECT_EQ(m.begun, 1u);
  EndModule(&m);
  EXPECT_EQ(m.begun, 0u);
  // The ends of the 16-bit range map exactly to 1 and 0, so a full value does not fall just short
  // of 1.
  EXPECT_EQ(UnitFromTop(65535), 1.0f);
  EXPECT_EQ(UnitFromTop(0), 0.0f);
}

TEST(EffectElementMisc, TransformTrackerStartsAtIdentity) {
  // Filled with 0xCD so that bytes the function writes can be told from bytes it leaves alone. The
  // u16 at 6 and the byte at 216 must still hold the fill, while 144 to 215 must be zero.
  std::vector<u8> tracker(240, 0xCD);
  InitTransformTracker(tracker.data());
  u32 size, one;
  u16 source, keep;
  std::memcpy(&size, tracker.data(), 4);
  std::memcpy(&source, tracker.data() + 4, 2);
  std::memcpy(&keep, tracker.data() + 6, 2);
  std::memcpy(&one, tracker.data() + 8, 4);
  EXPECT_EQ(size, 224u);
  EXPECT_EQ(source, 1u);
  EXPECT_EQ(keep, 0xCDCDu);
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(std::memcmp(tracker.data() + 16, &kIdentityMatrix, 64), 0);
  EXPECT_EQ(std::memcmp(tracker.data() + 80, &kIdentityMatrix, 64), 0);
  EXPECT_EQ(tracker[216], 0xCD);
  for (u32 i = 144; i < 216; ++i) EXPECT_EQ(tracker[i], 0u) << i;
}

// A motion record's bytes from +16: an integrator with a gravity term and a
// force term over a composite field with one constant child. Offsets are
// from the record's start; `edit` changes a word (record offset, value).
std::vector<u8> IntegratorTail(std::initializer_list<std::pair<u32, i32>> edits = {}) {
  // Starts from zeros, so a word that is not written below reads as 0. Each record inside has its
  // kind 4 bytes from its start: the term at 32 has it at 36, the one at 64 at 68, the composite
  // at 112 at 116 and the child at 176 at 180.
  std::vector<u8> r(240, 0);
  auto put = [&](u32 at, i32 v) { std::memcpy(r.data() + at, &v, 4); };
  put(16, 2);
  // Offsets are relative to the field holding them, so the word at 20 stores 32 - 20 = 12 to reach
  // the term at 32.
  put(20, 32 - 20);
  put(24, 64 - 24);
  put(36, 0);          // gravity
  put(68, 8);          // plain force, inline field force at 80
  put(84, 0);          // field at P
  put(96, 112 - 96);   // -> composite
  put(116, 0);
  // The composite's child count, at 156. The child offsets start right behind it, at 160.
  put(112 + 44, 1);
  put(160, 176 - 160);  // -> constant child
  put(180, 1);
  // Applied last so that an edit replaces the valid value. Pointing the child at 160 back by 48,
  // for example, leads to 112, the composite itself, which makes a cycle.
  for (const auto& [at, v] : edits) put(at, v);
  // The first 16 bytes are cut off because the tail starts at +16 of the motion record. The edits
  // still count from the record's start.
  return {r.begin() + 16, r.end()};
}

// The body check, one broken field at a time.
TEST(EffectElementCheck, RefusesEveryOffsetThatLeavesTheBody) {
  // The starting element is valid and uses many optional parts, so that a single edit can break
  // one of them. Its particle has the slot hash at 112 and the emitter pointer in the last 8 bytes
  // of the 128-byte stride, which the attribute and module target cases run into.
  XfElement el;
  el.motionKind = 3;
  el.regionKind = 1;
  el.collision = true;
  el.firstList = {0, 5};
  el.secondList = {33};
  el.stride = 128;
  el.attributes = {{kAttrSlotHash, 112}, {kAttrOwningEmitter, 120}};
  struct Case {
    const char* what;
    // Called twice for each case: first with an empty byte vector, where changes to the element
    // count, then with the written body, where changes to the bytes count. An edit must therefore
    // cope with an empty vector.
    std::function<void(std::vector<u8>&, talv::fixtures::XfElement&)> edit;
    bool accepted;
  };
  // Byte edits skip the empty probe the element edits run on.
  auto put = [](std::vector<u8>& b, u32 at, u32 v) {
    if (b.size() >= at + 4) std::memcpy(b.data() + at, &v, 4);
  };
  // Byte positions count from the element record at the body's start: 4 is the kind, 8 the blend
  // index, 12 and 16 the pool sizes, 20 the parameter offset, 32 + 4 * n the place of attribute n,
  // and 520 and 524 the first list's count and offset. Several values sit just over a limit: 256 *
  // 256 is 65536 slots, one too many. A list count of 0x40000000 at 4 bytes an entry is 2^32
  // bytes, which would wrap to 0 in 32 bits.
  const Case cases[] = {
      {"as written", [](auto&, auto&) {}, true},
      {"kind 13", [&](auto& b, auto&) { put(b, 4, 13); }, false},
      {"group kind over a quad's record and stride", [&](auto& b, auto&) { put(b, 4, kElementGroup); }, false},
      {"params beyond the body", [&](auto& b, auto&) { put(b, 20, 0x7FFFFFF0); }, false},
      {"params before the body", [&](auto& b, auto&) { put(b, 20, static_cast<u32>(-100)); }, false},
      {"no params", [&](auto& b, auto&) { put(b, 20, 0); }, false},
      {"attribute past the stride", [&](auto& b, auto&) { put(b, 32 + 4 * 6, 120); }, false},
      {"attribute over the slot's links", [&](auto& b, auto&) { put(b, 32 + 4 * 47, 18); }, false},
      {"attribute on the slot's tail", [&](auto& b, auto&) { put(b, 32 + 4 * 47, 24); }, true},
      {"attribute -2", [&](auto& b, auto&) { put(b, 32 + 4 * 3, static_cast<u32>(-2)); }, false},
      {"pool over 65535 slots", [&](auto& b, auto&) { put(b, 12, 256), put(b, 16, 256); }, false},
      {"motion kind 11", [](auto&, auto& e) { e.motionKind = 11; }, false},
      {"integrator over a field tree", [](auto&, auto& e) { e.motionKind = 0, e.motionTail = IntegratorTail(); }, true},
      {"force term past the body", [](auto&, auto& e) {
         e.motionKind = 0, e.motionTail = IntegratorTail({{24, 0x10000000}});
       }, false},
      {"force term kind 17", [](auto&, auto& e) { e.motionKind = 0, e.motionTail = IntegratorTail({{68, 17}}); }, false},
      {"field force kind 21", [](auto&, auto& e) { e.motionKind = 0, e.motionTail = IntegratorTail({{84, 21}}); }, false},
      {"field kind 20", [](auto&, auto& e) { e.motionKind = 0, e.motionTail = IntegratorTail({{180, 20}}); }, false},
      {"field child cycle", [](auto&, auto& e) { e.motionKind = 0, e.motionTail = IntegratorTail({{160, -48}}); }, false},
      {"field child count past the body", [](auto&, auto& e) {
         // The child count sits at 156. With 4-byte offsets, 0x20000000 children would need 2^31
         // bytes, more than a signed 32-bit size can hold.
         e.motionKind = 0, e.motionTail = IntegratorTail({{156, 0x20000000}});
       }, false},
      {"global slot 4", [](auto&, auto& e) {
         // With kind 13 at 84, the word at 96 is a slot number and no longer an offset to a field.
         // Slot 4 is refused and slot 3 accepted.
         e.motionKind = 0, e.motionTail = IntegratorTail({{84, 13}, {96, 4}});
       }, false},
      {"global slot 3", [](auto&, auto& e) {
         e.motionKind = 0, e.motionTail = IntegratorTail({{84, 13}, {96, 3}});
       }, true},
      {"inline motion child of kind 12", [](auto&, auto& e) { e.motionKind = 8, e.motionTail = {0, 0, 0, 0, 12}; }, false},
      {"inline motion children", [](auto&, auto& e) { e.motionKind = 8, e.motionTail = {0, 0, 0, 0, 5, 0, 0, 0}; }, true},
      {"region kind 5", [](auto&, auto& e) { e.regionKind = 5; }, false},
      {"pattern kind 5", [](auto&, auto& e) { e.patternKind = 5; }, false},
      {"no pattern", [](auto&, auto& e) { e.patternKind.reset(); }, false},
      {"pattern with frames", [](auto&, auto& e) { e.patternFrames = {{0, 0, 1, 1}, {0, 0, 1, 1}}; }, true},
      {"pattern frame count past the body", [&](auto& b, auto& e) {
         e.patternFrames = {{0, 0, 1, 1}};
         // The word at 512 needs 516 bytes, so the empty probe stops here. On the written body the
         // pattern record is found through that word, and its frame count is 12 bytes in.
         if (b.size() < 516) return;
         i32 v;
         std::memcpy(&v, b.data() + 512, 4);
         put(b, static_cast<u32>(512 + v + 12), 0x10000000);
       }, false},
      {"module kind 34", [](auto&, auto& e) { e.secondList = {34}; }, false},
      {"list count past the body", [&](auto& b, auto&) { put(b, 520, 0x40000000); }, false},
      {"stride below the tail", [](auto&, auto& e) { e.stride = 104; }, false},
      {"stride not a multiple of 8", [](auto&, auto& e) { e.stride = 116; }, false},
      {"run-time pointer set", [&](auto& b, auto&) { put(b, 360, 1); }, false},
      {"params inside the record", [&](auto& b, auto&) { put(b, 20, static_cast<u32>(-20)); }, false},
      {"a module's begun word on the params' stride", [&](auto& b, auto&) {
         // The first list's first entry moved to 12 bytes before P.
         if (b.empty()) return;
         i32 list, params;
         std::memcpy(&list, b.data() + 524, 4);
         std::memcpy(&params, b.data() + 20, 4);
         const u32 at = 524 + list;
         // The entry sits at 524 + list and P at 20 + params, so the stored value is P - 12 minus
         // the entry's own position. The module's begun word then falls on the first word of the
         // parameter block, its stride, and beginning the module would overwrite it.
         put(b, at, static_cast<u32>(20 + params - 12 - static_cast<i32>(at)));
       }, false},
      {"a module inside the element record", [&](auto& b, auto&) {
         if (b.empty()) return;
         i32 list;
         std::memcpy(&list, b.data() + 524, 4);
         const u32 at = 524 + list;
         // Minus its own position makes the entry lead to byte 0 of the body, the start of the
         // element record.
         put(b, at, static_cast<u32>(-static_cast<i32>(at)));
       }, false},
      {"stretch offset past the stride", [&](auto& b, auto&) { put(b, 276, 126); }, false},
      {"emitter pointer inside the quad's fields", [&](auto& b, auto&) { put(b, 32 + 4 * kAttrOwningEmitter, 104); }, false},
      {"body pointer over the emitter pointer", [&](auto& b, auto&) { put(b, 32 + 4 * kAttrCollisionBody, 116); }, false},
      {"body pointer beside it", [&](auto& b, auto&) { put(b, 32 + 4 * kAttrCollisionBody, 112), put(b, 32 + 4 * kAttrSlotHash, 0xFFFFFFFFu); }, true},
      {"blend index 8", [&](auto& b, auto&) { put(b, 8, 8); }, false},
      {"blend index 7", [&](auto& b, auto&) { put(b, 8, 7); }, true},
      {"collider shape kind 5", [](auto&, auto& e) { e.collisionShape = 5; }, false},
      {"box collider", [](auto&, auto& e) { e.collisionShape = 0; }, true},
      {"matrix attribute short of 64 bytes", [&](auto& b, auto&) { put(b, 32 + 4 * kAttrMatrix, 72); }, false},
      {"module target past the stride", [&](auto& b, auto&) {
         // The first list's first module (kind 0) writes at the stride.
         if (b.empty()) return;
         i32 list, module;
         std::memcpy(&list, b.data() + 524, 4);
         std::memcpy(&module, b.data() + 524 + list, 4);
         // Two hops lead to the module: the list offset at 524, then the first entry's own offset.
         // The target is 8 bytes into the module, and 128 is the first byte past the particle.
         put(b, static_cast<u32>(524 + list + module + 8), 128);
       }, false},
      {"module target on the particle's links", [&](auto& b, auto&) {
         if (b.empty()) return;
         i32 list, module;
         std::memcpy(&list, b.data() + 524, 4);
         std::memcpy(&module, b.data() + 524 + list, 4);
         put(b, static_cast<u32>(524 + list + module + 8), 20);
       }, false},
      {"module target on the emitter pointer", [&](auto& b, auto&) {
         if (b.empty()) return;
         i32 list, module;
         std::memcpy(&list, b.data() + 524, 4);
         std::memcpy(&module, b.data() + 524 + list, 4);
         // The emitter pointer fills bytes 120 to 127, so a write at 124 would replace its upper
         // half.
         put(b, static_cast<u32>(524 + list + module + 8), 124);
       }, false},
      {"module target beside them", [&](auto& b, auto&) {
         if (b.empty()) return;
         i32 list, module;
         std::memcpy(&list, b.data() + 524, 4);
         std::memcpy(&module, b.data() + 524 + list, 4);
         put(b, static_cast<u32>(524 + list + module + 8), 24);
       }, true},
      {"a module following a reference held in the particle", [](auto&, auto& e) { e.firstList = {24}; }, false},
      {"effect pointer already set in the body", [&](auto& b, auto&) { put(b, talv::fixtures::kXfElementRecordSize + 56, 1); }, false},
      {"region shape kind 12", [](auto&, auto& e) { e.regionShapeKind = 12; }, false},
      {"region tracker with attach entries set", [&](auto& b, auto&) {
         if (b.empty()) return;
         i32 region;
         std::memcpy(&region, b.data() + 540, 4);
         // The tracker starts 16 bytes into the region record. Its bytes at 208 are among those
         // InitTransformTracker sets to zero, and a body that arrives with something there is
         // refused.
         put(b, static_cast<u32>(540 + region + 16 + 208), 1);
       }, false},
      {"params at the body's end", [&](auto& b, auto&) {
         // P moved to the last 64 bytes: a screen quad's block fits.
         if (b.empty()) return;
         put(b, 20, static_cast<u32>(static_cast<i32>(b.size()) - 64 - 20));
         // The first word of the block is the stride, which has to match the element's 128 at the
         // new place too.
         put(b, static_cast<u32>(b.size()) - 64, 128);
       }, true},
      {"mesh params at the body's end", [&](auto& b, auto& e) {
         // A mesh's defaults reach P+152.
         e.kind = kElementMesh;
         // Kind and stride are set ahead of the empty test because the run on the empty probe is
         // the one whose element changes reach the written body.
         e.stride = 176;
         if (b.empty()) return;
         put(b, 20, static_cast<u32>(static_cast<i32>(b.size()) - 64 - 20));
         put(b, static_cast<u32>(b.size()) - 64, 176);
       }, false},
  };
  for (const Case& c : cases) {
    // Each case works on a fresh copy, so edits do not pile up. The first call shapes the element
    // before the body is written, and the second changes the finished bytes.
    XfElement edited = el;
    std::vector<u8> probe;
    c.edit(probe, edited);
    talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({edited});
    c.edit(body.bytes, edited);
    const auto* e = reinterpret_cast<const S_EFFECT_ELEMENT*>(body.bytes.data());
    EXPECT_EQ(CheckElementRecord(body.bytes.data(), body.bytes.size(), e), c.accepted) << c.what;
  }
}

TEST(EffectElementCheck, RefusesAnElementThatDoesNotFitOrIsMisaligned) {
  talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({XfElement{}});
  const auto* e = reinterpret_cast<const S_EFFECT_ELEMENT*>(body.bytes.data());
  // Three separate refusals: a body 4 bytes too short for the record, an element that starts 8
  // bytes before the body, and below a record moved to an address that is not a multiple of 8.
  EXPECT_FALSE(CheckElementRecord(body.bytes.data(), kElementStandardSize - 4, e));
  EXPECT_FALSE(CheckElementRecord(body.bytes.data() + 8, body.bytes.size() - 8, e));
  std::vector<u8> shifted(body.bytes.size() + 8);
  std::memcpy(shifted.data() + 4, body.bytes.data(), body.bytes.size());
  EXPECT_FALSE(CheckElementRecord(shifted.data(), shifted.size(),
                                  reinterpret_cast<const S_EFFECT_ELEMENT*>(shifted.data() + 4)));
}

TEST(EffectElementCheck, ElementsOfOneBodyStayOutOfEachOthersRecords) {
  talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({XfElement{}, XfElement{}});
  auto element = [&](u32 i) { return reinterpret_cast<const S_EFFECT_ELEMENT*>(body.bytes.data() + body.elements[i]); };
  const S_EFFECT_ELEMENT* both[] = {element(0), element(1)};
  // The unedited pair passes, so the later refusal comes from the moved block.
  EXPECT_TRUE(CheckElementRecords(body.bytes.data(), body.bytes.size(), both, 2));
  // Element 1's parameter block moved onto element 0's record.
  const u32 field = body.elements[1] + 20;
  // Its stride copied into element 0's unread module data.
  const u32 stride = 112;
  // The moved block begins at byte 288, so its first word has to be a valid stride. Otherwise
  // element 1 would already fail by itself and the test would say nothing about the overlap.
  std::memcpy(body.bytes.data() + 288, &stride, 4);
  const i32 onto = 288 - static_cast<i32>(field);
  std::memcpy(body.bytes.data() + field, &onto, 4);
  // Alone, element 1 still passes. The conflict shows just when both elements are checked
  // together, which is what CheckElementRecords adds.
  EXPECT_TRUE(CheckElementRecord(body.bytes.data(), body.bytes.size(), element(1)));
  EXPECT_FALSE(CheckElementRecords(body.bytes.data(), body.bytes.size(), both, 2));
  // The same element listed twice shares all its records with itself and is refused.
  const S_EFFECT_ELEMENT* twice[] = {element(0), element(0)};
  EXPECT_FALSE(CheckElementRecords(body.bytes.data(), body.bytes.size(), twice, 2));
}

}  // namespace
}  // namespace orgl

namespace orgl {
namespace {

TEST(EffectElementCheck, AModuleKeepingItsElementServesOneElementOnly) {
  // Two elements may share a module of kind 0, but not one of kind 27 or 29, which keep the
  // element they serve.
  for (auto [kind, accepted] : {std::pair<i32, bool>{0, true}, {27, false}, {29, false}}) {
    SCOPED_TRACE(kind);
    talv::fixtures::XfElement el;
    el.stride = 128;
    el.attributes = {{kAttrAlpha, 112}, {kAttrPosition, 96}};
    el.firstList = {kind};
    talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({el, el});
    u8* b = body.bytes.data();
    auto* e0 = reinterpret_cast<S_EFFECT_ELEMENT*>(b + body.elements[0]);
    auto* e1 = reinterpret_cast<S_EFFECT_ELEMENT*>(b + body.elements[1]);
    const S_EFFECT_ELEMENT* both[2] = {e0, e1};
    // Both elements pass with modules of their own, whatever the kind, so the later result depends
    // on the sharing alone.
    ASSERT_TRUE(CheckElementRecords(b, body.bytes.size(), both, 2));
    // Element 1's list entry now names element 0's module.
    i32* entry1 = ResolveOffset<i32>(&e1->firstList);
    // The inner call finds element 0's first list entry and the outer one follows that entry to
    // the module. Element 1's entry then stores the distance from itself to that module.
    const u8* module0 = ResolveOffset(ResolveOffset<i32>(&e0->firstList));
    *entry1 = static_cast<i32>(module0 - reinterpret_cast<u8*>(entry1));
    EXPECT_EQ(CheckElementRecords(b, body.bytes.size(), both, 2), accepted);
  }
}

// Messages rewrite an element's parameter block past its template; another
// element reading there (its template, a force field's tracker word) would
// follow a rewritten offset out of the body.
TEST(EffectElementCheck, NoElementReadsWhereAnotherElementsMessagesWrite) {
  // Element 1's block at A, element 0's `gap` bytes on; each alone fits.
  for (auto [gap, accepted] : {std::pair<u32, bool>{64, true}, {32, false}, {48, false}}) {
    SCOPED_TRACE(gap);
    talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({XfElement{}, XfElement{}});
    // Works out the address on each call, because the resize below may move the body's bytes and
    // leave an older pointer dangling.
    auto element = [&](u32 i) { return reinterpret_cast<S_EFFECT_ELEMENT*>(body.bytes.data() + body.elements[i]); };
    const u32 kind = element(0)->kind;
    const u32 size = ElementParamsSize(kind);
    // Rounds the end of the body up to a multiple of 8, so a size of 1001 gives 1008. The gaps are
    // multiples of 8 too, which keeps both blocks aligned.
    const u32 a = static_cast<u32>((body.bytes.size() + 7) / 8 * 8);
    // The blocks are copied out before the body is resized and the offsets are changed, while
    // ElementParams still finds the originals.
    std::vector<u8> blocks[2];
    for (u32 i = 0; i < 2; ++i) {
      const u8* p = ElementParams(element(i));
      blocks[i].assign(p, p + size);
    }
    body.bytes.resize(a + gap + size + 64, 0);
    auto place = [&](u32 i, u32 at) {
      std::memcpy(body.bytes.data() + at, blocks[i].data(), size);
      S_EFFECT_ELEMENT* e = element(i);
      // The stored offset counts from the params field itself, so the field's position in the body
      // is taken off the target.
      e->params = static_cast<i32>(at) - static_cast<i32>(body.elements[i] + offsetof(S_EFFECT_ELEMENT, params));
    };
    place(1, a);
    // Placed second, so element 0's bytes win where the two blocks overlap.
    place(0, a + gap);
    const S_EFFECT_ELEMENT* both[] = {element(0), element(1)};
    // Each element passes alone at all three gaps, so a refusal below comes from comparing the
    // two.
    EXPECT_TRUE(CheckElementRecord(body.bytes.data(), body.bytes.size(), both[0]));
    EXPECT_TRUE(CheckElementRecord(body.bytes.data(), body.bytes.size(), both[1]));
    EXPECT_EQ(CheckElementRecords(body.bytes.data(), body.bytes.size(), both, 2), accepted);
  }
}

// Guards the other side of the check: bodies with several elements, as the fixtures write them for
// other uses, must not be refused by rules on overlap.
TEST(EffectElementCheck, FixtureBodiesOfSeveralElementsStayAccepted) {
  const std::vector<std::vector<XfElement>> bodies = {
      talv::fixtures::CurvedSparkElements(4),
      talv::fixtures::DriftingMoteElements(8),
      {talv::fixtures::FallingDropElement(980.0f, 16), talv::fixtures::PulledSparkElement({0.0f, 30.0f, 0.0f}, 4.0f, 16)},
  };
  for (const auto& elements : bodies) {
    const talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody(elements);
    // These pointers lead into body.bytes and stay valid because the body is const and outlives
    // the check.
    std::vector<const S_EFFECT_ELEMENT*> all;
    for (u32 at : body.elements) all.push_back(reinterpret_cast<const S_EFFECT_ELEMENT*>(body.bytes.data() + at));
    EXPECT_TRUE(CheckElementRecords(body.bytes.data(), body.bytes.size(), all.data(), static_cast<u32>(all.size())));
  }
}

}  // namespace
}  // namespace orgl
