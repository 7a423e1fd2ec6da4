/*
 * Builds small element records by hand, runs the chain's registration and drawing on them, and
 * checks the particle fields, items and vertices that come out. In the rig tests a group with one
 * chain child gets a leader and a few particles, raw fields are adjusted, and registerDraw fills
 * the segment fields and hands its items to a recording engine. One of them goes on to build a
 * frame from the recorded item and counts its vertices. The WriteChainSegment tests need no rig:
 * they pass a segment through a global to a callback item, which runs while the frame is built.
 */
#include "engine/effect/effect_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_draw_test_support.h"
#include "engine/effect/effect_group_test_support.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/transform_tracker.h"
#include "tools/testing/failing_allocator.h"

namespace orgl::chain_test {
namespace {

// Particle fields of these kinds are known by byte offset, so the tests read and write floats
// straight through the particle's address.
f32& At(void* p, u32 offset) { return *reinterpret_cast<f32*>(static_cast<u8*>(p) + offset); }

// Keeps the pointers of sorted items in the order they arrive, so the count equals the number of
// segments registered. Unsorted items are dropped, so a segment registered that way would show up
// as missing.
class ItemCounter final : public IEffectEngine {
 public:
  void RegisterDrawItem(void*) override {}
  void RegisterSortedDrawItem(void* item, f32) override { items.push_back(item); }
  std::vector<void*> items;
};

// A kind-8 group with a chain child, one leader particle and chain
// particles at the given positions (the first in the list is the newest).
class ChainRig {
 public:
  // The order matters: the record is written and checked, the element reset, its memory attached
  // and its resources created before a particle is taken. A non-negative allocations value limits
  // how many requests m_failing grants, while -1 lets them all through. The results go into
  // checked and created because a GoogleTest ASSERT cannot be used in a constructor.
  ChainRig(const std::vector<f32>& xs, u32 flags2 = 0, u16 chainFlags = 0, u32 mode = 2, i64 allocations = -1)
      : m_failing(m_heap.Get(), allocations) {
    test::GroupBodyWriter w;
    group = w.Element(kElementGroupVariant, 384);
    chain = w.Element(kElementChain, 232, 16, 0);
    w.Put<u32>(chain + 528, flags2);
    w.Put<u16>(group + 576, chainFlags);
    w.Put<u16>(group + 578, 8);
    w.Children(group, {chain});
    // Storage is in 8-byte words so that the element structures laid over it are aligned. The byte
    // count is rounded up, so 13 bytes would take (13 + 7) / 8 = 2 words, while the check below
    // gets the exact size.
    m_bytes.assign((w.Bytes().size() + 7) / 8, 0);
    std::memcpy(m_bytes.data(), w.Bytes().data(), w.Bytes().size());
    checked = CheckElementRecord(Base(), w.Bytes().size(), Group());
    m_memory = CreateParticleMemory(m_heap.Get(), 64 * 1024);
    ResetElement(Group());
    Group()->memory = m_memory;
    created = OperationsOf(Group()).createResources(Group(), &m_failing);
    leader = AllocateParticle(Group());
    // Clears everything behind the first 32 bytes, which hold the particle's own header: 32 + 352
    // = 384, the size given for the group's element above.
    std::memset(reinterpret_cast<u8*>(leader) + 32, 0, 352);
    At(leader, 52) = 2.0f;                                      // width
    StoreField<u32>(reinterpret_cast<u8*>(leader) + 48, 0xFFFFFFFFu);  // colour
    // Set only while the particles are emitted, so that each one records this leader at
    // kChainLeaderField; it is cleared again after the loop.
    StoreField(reinterpret_cast<u8*>(Chain()) + kChainLeaderAt, static_cast<void*>(leader));
    // Added in reverse so that the live list runs through xs in order.
    for (size_t i = xs.size(); i-- > 0;) {
      S_EFFECT_PARTICLE* p = EmitParticle(Chain(), 0.0f);
      u8* b = reinterpret_cast<u8*>(p);
      // Clears bytes 32 to 199 and stops just short of the leader word at 200, without which the
      // particle would have no draw state to use.
      std::memset(b + 32, 0, kChainLeaderField - 32);  // the leader word stays
      At(p, 128) = xs[i];
      At(p, 140) = 1.0f;
      At(p, 72) = At(p, 76) = 1.0f;
      // The top byte lands at offset 67, kChainAlphaByte, so particles start fully opaque until a
      // test lowers that byte.
      StoreField<u32>(b + 64, 0xFF808080u);
      StoreField<u32>(b + kChainOrientation, mode);
      p->flags |= kParticleDrawn;
    }
    StoreField(reinterpret_cast<u8*>(Chain()) + kChainLeaderAt, static_cast<void*>(nullptr));
    camera.eye = {0, 0, -10, 1};
    camera.view = kIdentityMatrix;
    camera.effectViewProjection = kIdentityMatrix;
  }
  // The resources go back through the same allocator while the record and the particle memory
  // still exist; the members are destroyed only after this body has run.
  ~ChainRig() {
    OperationsOf(Group()).releaseResources(Group(), &m_failing);
    DestroyParticleMemory(m_memory);
  }
  u8* Base() { return reinterpret_cast<u8*>(m_bytes.data()); }
  S_EFFECT_ELEMENT* Group() { return reinterpret_cast<S_EFFECT_ELEMENT*>(Base() + group); }
  S_EFFECT_ELEMENT* Chain() { return reinterpret_cast<S_EFFECT_ELEMENT*>(Base() + chain); }
  // Follows the live list, newest particle first, so index i here matches xs[i].
  std::vector<S_EFFECT_PARTICLE*> Particles() {
    std::vector<S_EFFECT_PARTICLE*> out;
    ForEachLiveParticle(Chain(), [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) { out.push_back(p); });
    return out;
  }

  // Byte offsets into the record, not pointers; Group() and Chain() add them to the base.
  u32 group = 0, chain = 0;
  bool checked = false, created = false;
  S_EFFECT_PARTICLE* leader = nullptr;
  CEffectCamera camera;

 private:
  std::vector<u64> m_bytes;
  // Declared before m_failing, which is constructed on top of it and so must be destroyed first.
  test::CTestHeap m_heap;
  talv::testing::CFailingAllocator m_failing;
  S_PARTICLE_NODE* m_memory = nullptr;
};

TEST(ChainElement, TextureCoordinatesByDistanceOrIndex) {
  struct Case {
    std::vector<f32> xs;
    u16 chainFlags;
    std::vector<f32> expected;
  };
  // By distance, the middle particle lies 0.1 along a total of 0.4, giving 0.25. By index, four
  // particles divide the range into thirds whatever their spacing. The last particle gets its
  // coordinate of 1 too, although it starts no segment, hence one item fewer than particles.
  const Case cases[] = {
      {{0.0f, 0.1f, 0.4f}, kChainByDistance, {0.0f, 0.25f, 1.0f}},
      {{0.0f, 0.1f, 0.2f, 0.3f}, 0, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    ChainRig rig(c.xs, 0, c.chainFlags);
    ASSERT_TRUE(rig.checked && rig.created);
    ItemCounter reg;
    OperationsOf(rig.Chain()).registerDraw(rig.Chain(), &reg, &rig.camera);
    const auto particles = rig.Particles();
    ASSERT_EQ(particles.size(), c.expected.size());
    for (size_t i = 0; i < particles.size(); ++i) EXPECT_NEAR(At(particles[i], kChainCoordStart), c.expected[i], 1e-6f) << i;
    EXPECT_EQ(reg.items.size(), c.expected.size() - 1);
  }
}

TEST(ChainElement, SegmentWithBothAlphasLowIsNotDrawn) {
  // The limit lies between these two values: with both ends at 1 the segment is left out, with
  // both at 2 it is registered.
  for (u8 alpha : {1, 2}) {
    ChainRig rig({0.0f, 0.5f}, kDrawnFollowsAlpha);
    for (S_EFFECT_PARTICLE* p : rig.Particles()) reinterpret_cast<u8*>(p)[kChainAlphaByte] = alpha;
    ItemCounter reg;
    OperationsOf(rig.Chain()).registerDraw(rig.Chain(), &reg, &rig.camera);
    EXPECT_EQ(reg.items.size(), alpha >= 2 ? 1u : 0u) << int{alpha};
  }
}

TEST(ChainElement, WithoutALiveLeaderNothingIsDrawn) {
  ChainRig rig({0.0f, 0.5f});
  ItemCounter reg;
  // The chain's own particles stay alive and still refer to the ended leader, so registration has
  // to notice that it is gone.
  EndParticle(rig.Group(), rig.leader, rig.Group()->firstBlock);
  OperationsOf(rig.Chain()).registerDraw(rig.Chain(), &reg, &rig.camera);
  EXPECT_TRUE(reg.items.empty());
}

TEST(ChainElement, FacingIsZeroSeenEdgeOn) {
  struct Case {
    S_FLOAT_VECTOR4 eye;
    u32 facing;
  };
  // Mode 3 sides point down (-y) along a chain on x: the strip lies in the
  // x-y plane.
  for (const Case& c : {Case{{0, 5, 0, 1}, 0u}, Case{{0, 0, -1000, 1}, 65535u}}) {
    ChainRig rig({0.0f, 0.5f}, 0, 0, 3);
    StoreField<u16>(reinterpret_cast<u8*>(rig.leader) + 34, kItemFacing);
    rig.camera.eye = c.eye;
    ItemCounter reg;
    OperationsOf(rig.Chain()).registerDraw(rig.Chain(), &reg, &rig.camera);
    const u32 word = LoadField<u32>(reinterpret_cast<u8*>(rig.Particles()[0]) + kChainFacing);
    EXPECT_NEAR(static_cast<f64>(word & 0xFFFF), c.facing, 2.0);
    EXPECT_NEAR(static_cast<f64>(word >> 16), c.facing, 2.0);
  }
}

TEST(ChainElement, ShadingByteSubdividesTurningSegments) {
  // At a shading byte of 8 no turn needs one row, a quarter turn five and a half turn the full
  // eight. A byte of 1 keeps a single row even at 3 radians.
  EXPECT_EQ(ChainSubdivisions(8, 0.0f), 1u);
  EXPECT_EQ(ChainSubdivisions(8, 3.14159265f / 2), 5u);
  EXPECT_EQ(ChainSubdivisions(1, 3.0f), 1u);
  EXPECT_EQ(ChainSubdivisions(8, 3.14159265f), 8u);
}

// Chain flags with four subdivisions along the spline: a two-particle
// chain draws one segment of four quads when its group has its spline
// keyed, and one quad when the spline could not be allocated.
TEST(ChainElement, SubdividesAlongTheSplineOnlyWhenThereIsOne) {
  struct Case {
    i64 allocations;  // the group's and the chain's pools, then the spline
    u32 vertices;
  };
  for (const Case& c : {Case{-1, 16u}, Case{2, 4u}}) {
    // The shift binds before the or, so the flags carry 4 from bit 8 upwards. With two allocations
    // granted both pools succeed and the spline request fails, yet creation still counts as
    // successful.
    ChainRig rig({0.0f, 0.5f}, 0, kChainSpline | 4u << 8, 2, c.allocations);
    ASSERT_TRUE(rig.created);
    S_CUBIC_SPLINE* spline = GroupSpline(rig.Group());
    EXPECT_EQ(spline != nullptr, c.allocations < 0);
    StoreField(reinterpret_cast<u8*>(rig.leader) + kGroupSplineAt, spline);
    // The group's step keys the spline from the chain and survives without one.
    UpdateGroupParticles(rig.Group(), 0.0f, false);
    if (spline) {
      EXPECT_EQ(spline->count, 2u);
    }
    ItemCounter reg;
    OperationsOf(rig.Chain()).registerDraw(rig.Chain(), &reg, &rig.camera);
    ASSERT_EQ(reg.items.size(), 1u);
    test::CTestFrame frame(256, 16);
    CEffectDrawContext context;
    frame.Build(&context, {static_cast<S_EFFECT_DRAW_ITEM*>(reg.items[0])});
    // Four quads of four vertices make 16; without the spline the single quad leaves 4.
    EXPECT_EQ(context.GetVerticesUsed(), c.vertices) << c.allocations;
  }
}

// WriteChainSegment inside a frame build, through a callback item.
const S_CHAIN_SEGMENT* g_segment = nullptr;
bool g_written = false;
// The callback signature has no room for test data, so the segment comes in through g_segment and
// the result leaves through g_written. g_segment must point at a live segment whenever a frame is
// built.
void WriteFromCallback(S_EFFECT_DRAW_ITEM*, CEffectDrawContext* context, const S_FLOAT_MATRIX44*) {
  g_written = WriteChainSegment(context, *g_segment);
}

TEST(ChainElement, WritesAQuadOrAGrid) {
  // With a half width of 0.5 the corners start at x = 0.5 and -0.5. A flipped end side swaps them
  // at the far end, so one edge runs (-1, 1, 0) and the other (1, 1, 0), a quarter turn apart.
  // Shading byte 8 then gives five subdivisions, and (5 + 2) * 2 - 2 = 12 vertices, the six pairs
  // a strip of five quads needs.
  struct Case {
    S_FLOAT_VECTOR4 end;  // the end side; the start side is (1, 0, 0), the segment (0, 1, 0)
    u32 vertices;
  };
  // A flipped end side turns the long edges (-1, 1, 0) and (1, 1, 0) by pi/2.
  for (const Case& c : {Case{{1, 0, 0, 0}, 4u}, Case{{-1, 0, 0, 0}, (5 + 2) * 1 * 2 - 2}}) {
    S_EFFECT_DRAW_ITEM state{};
    state.type = kItemCallback;
    state.shading = 8;
    const S_FLOAT_MATRIX44 identity = kIdentityMatrix;
    S_CHAIN_SEGMENT s{};
    s.state = &state;
    s.transform = &identity;
    s.start = {0, 0, 0, 1};
    s.end = {0, 1, 0, 1};
    s.sideStart = {1, 0, 0, 0};
    s.sideEnd = c.end;
    s.halfWidth = 0.5f;
    s.widthStart = s.widthEnd = 1.0f;
    s.colourStart = s.colourEnd = 0xFFFFFFFFu;
    s.alongSpan = s.acrossSpan = 1.0f;
    s.coordEnd = 1.0f;
    g_segment = &s;
    // The item carries its own copy of state, while the segment keeps pointing at the local one.
    S_EFFECT_CALLBACK_ITEM item{state, WriteFromCallback};
    test::CTestFrame frame(256, 8);
    CEffectDrawContext context;
    frame.Build(&context, {&item.state});
    EXPECT_TRUE(g_written);
    EXPECT_EQ(context.GetVerticesUsed(), c.vertices);
  }
}

TEST(ChainElement, FacingScalesEachEndsAlpha) {
  S_EFFECT_DRAW_ITEM state{};
  state.type = kItemCallback;  // vertex kind 0: list vertices keep their colour
  const S_FLOAT_MATRIX44 identity = kIdentityMatrix;
  S_CHAIN_SEGMENT s{};
  s.state = &state;
  s.transform = &identity;
  s.start = {0, 0, 0, 1};
  s.end = {0, 1, 0, 1};
  s.sideStart = s.sideEnd = {1, 0, 0, 0};
  s.halfWidth = 0.5f;
  s.widthStart = s.widthEnd = 1.0f;
  s.colourStart = s.colourEnd = 0xFFFFFFFFu;
  s.facing = true;
  // The low half belongs to the start, so its two vertices, written first, lose all alpha and the
  // end pair keeps 255. The shading byte is zero here, which keeps the segment a plain quad.
  s.facingWord = 0u | 65535u << 16;  // edge-on at the start, facing at the end
  g_segment = &s;
  S_EFFECT_CALLBACK_ITEM item{state, WriteFromCallback};
  test::CTestFrame frame(16, 4);
  CEffectDrawContext context;
  frame.Build(&context, {&item.state});
  ASSERT_EQ(context.GetVerticesUsed(), 4u);
  const u32 alphas[4] = {0, 0, 255, 255};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(frame.vertices[i].colour >> 24, alphas[i]) << i;
}

TEST(ChainElement, OrientationModesGiveTheSides) {
  struct Case {
    u32 mode;
    S_FLOAT_VECTOR4 side;
  };
  // A chain along x seen from (0, 0, -10) under an identity view; mode 1
  // reads the particles' directions, here (0, 0, 2).
  const Case cases[] = {{0, {0, -1, 0, 0}}, {1, {0, 0, 1, 0}}, {2, {1, 0, 0, 0}}, {3, {0, -1, 0, 0}}};
  for (const Case& c : cases) {
    ChainRig rig({0.0f, 0.25f, 0.5f}, 0, 0, c.mode);
    for (S_EFFECT_PARTICLE* p : rig.Particles()) At(p, 104) = 2.0f;
    ItemCounter reg;
    OperationsOf(rig.Chain()).registerDraw(rig.Chain(), &reg, &rig.camera);
    ASSERT_EQ(reg.items.size(), 2u) << c.mode;
    // Only the first two of the three particles start a segment, so only they have sides to
    // compare.
    for (S_EFFECT_PARTICLE* p : {rig.Particles()[0], rig.Particles()[1]}) {
      EXPECT_NEAR(At(p, kChainSideStart), c.side.x, 1e-6f) << c.mode;
      EXPECT_NEAR(At(p, kChainSideStart + 4), c.side.y, 1e-6f) << c.mode;
      EXPECT_NEAR(At(p, kChainSideStart + 8), c.side.z, 1e-6f) << c.mode;
      EXPECT_NEAR(At(p, kChainSideEnd + 4), c.side.y, 1e-6f) << c.mode;
    }
  }
}

}  // namespace
}  // namespace orgl::chain_test
