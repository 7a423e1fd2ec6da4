/*
 * Checks the batches and vertices that ribbon, line and blade trails turn into when a frame is
 * built. Each test grows a trail by stepping a particle through its element's update callback,
 * then hands the draw item held in that particle to a small test frame and reads the result back.
 * The expected positions, texture coordinates and alphas follow from the width, interval and
 * pattern rectangles of the spec, so a change to the defaults in the test support moves the
 * numbers here. Strip vertices come in pairs, side A at even and side B at odd indexes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_draw_test_support.h"
#include "engine/effect/effect_ribbon.h"
#include "engine/effect/effect_ribbon_test_support.h"

namespace {

using orgl::S_EFFECT_BATCH;
using orgl::S_EFFECT_ELEMENT;
using orgl::S_EFFECT_PARTICLE;
using orgl::S_EFFECT_VERTEX;
using orgl::test::RibbonSpec;

// A ribbon element with one particle that has moved along +x at one unit
// per second for `steps` steps of 0.05 (interval 0.1).
struct Trail {
  // The default 40 steps of 0.05 cover 2 seconds, so the particle ends at x = 2.0 with its ring of
  // 8 samples full. Both e and p are obtained through body, which has to stay alive as long as
  // they are used.
  explicit Trail(const RibbonSpec& spec, int steps = 40) : body({orgl::test::RibbonElement(spec)}) {
    e = body.Element();
    p = orgl::test::NewRibbonParticle(e, 0.5f);
    for (int i = 0; i < steps; ++i) {
      orgl::test::SetRibbonPosition(p, 0.05f * static_cast<f32>(i + 1), 0.0f, 0.0f);
      // A blade is placed by its matrix and not by the position field, so the x of the matrix's
      // fourth row (48 = 3 rows of 16 bytes) has to follow the same path.
      if (spec.kind == orgl::kElementBlade) orgl::test::FieldAt<f32>(p, orgl::kBladeMatrixAt + 48) = 0.05f * (i + 1);
      orgl::OperationsOf(e).updateParticle(e, p, 0.05f);
    }
  }
  // The item is part of the particle itself, so fields a test changes before Draw take effect
  // without registering anything again.
  orgl::S_EFFECT_DRAW_ITEM* Item() { return reinterpret_cast<orgl::S_EFFECT_DRAW_ITEM*>(p->drawState); }
  orgl::test::ElementBody body;
  S_EFFECT_ELEMENT* e;
  S_EFFECT_PARTICLE* p;
};

// The first frame argument is the room for vertices. 512 is ample here: the longest strip, with 16
// samples, needs 2 x (16 + 1) = 34.
struct Drawn {
  orgl::test::CTestFrame frame{512, 16};
  orgl::CEffectDrawContext context;
  void Draw(const std::vector<orgl::S_EFFECT_DRAW_ITEM*>& items) { frame.Build(&context, items); }
  const S_EFFECT_BATCH& Batch(u32 i) const { return frame.batches[i]; }
  const S_EFFECT_VERTEX* Vertices(const S_EFFECT_BATCH& b) const { return frame.vertices.data() + b.firstVertex; }
};

// Dot product of a - b and c - d over x, y and z, with w left out. Its sign tells whether two side
// vectors point the same way.
f32 Dot3(const S_EFFECT_VERTEX& a, const S_EFFECT_VERTEX& b, const S_EFFECT_VERTEX& c, const S_EFFECT_VERTEX& d) {
  return (a.x - b.x) * (c.x - d.x) + (a.y - b.y) * (c.y - d.y) + (a.z - b.z) * (c.z - d.z);
}

TEST(EffectRibbonGeometry, AParticleWithoutTrailDrawsOnlyItsHeadCap) {
  for (const u8 flags : {u8{0}, orgl::kRibbonHeadCap}) {
    RibbonSpec spec;
    spec.flags = flags;
    Trail t(spec, 1);
    // Head and tail on one slot.
    const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(t.e->kind);
    // One slot in use means there is no segment between samples, so a strip is not expected and
    // only the cap can still produce vertices.
    reinterpret_cast<u8*>(t.p)[layout.tail] = reinterpret_cast<u8*>(t.p)[layout.head];
    Drawn d;
    d.Draw({t.Item()});
    if (!flags) {
      EXPECT_EQ(d.frame.frame.batchCount, 0u);
      continue;
    }
    ASSERT_EQ(d.frame.frame.batchCount, 1u);
    EXPECT_EQ(d.Batch(0).Primitive(), orgl::kPrimitiveQuads);
    EXPECT_EQ(d.Batch(0).VertexCount(), 4u);
    // The cap is twice the width across, textured with the head pattern.
    const S_EFFECT_VERTEX* v = d.Vertices(d.Batch(0));
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 1.0f);
    // The first corner of headRect {0, 0.5, 0.5, 1}; values from trailRect here would mean the
    // wrong pattern was used.
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.5f);
  }
}

TEST(EffectRibbonGeometry, AFullRingRunsTheTextureAcrossTheTrail) {
  struct Case {
    u8 flags;
    f32 headU, tailU, headV;
  };
  // Along the trail u runs from 0.25 to 0.75, the two u values of trailRect. Backwards swaps the
  // ends.
  for (const Case& c : {Case{0, 0.25f, 0.75f, 0.0f}, Case{orgl::kRibbonBackwards, 0.75f, 0.25f, 0.0f}}) {
    RibbonSpec spec;
    spec.flags = c.flags;
    Trail t(spec);
    ASSERT_EQ(orgl::test::RingSlots(t.e, t.p).size(), 8u);
    Drawn d;
    d.Draw({t.Item()});
    ASSERT_EQ(d.frame.frame.batchCount, 1u);
    const S_EFFECT_BATCH& b = d.Batch(0);
    EXPECT_EQ(b.Primitive(), orgl::kPrimitiveQuads);
    // Nine pairs: the current position and the 8 samples.
    ASSERT_EQ(b.VertexCount(), 18u);
    const S_EFFECT_VERTEX* v = d.Vertices(b);
    EXPECT_EQ(v[0].u, c.headU);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[1].v, 0.5f);  // side B at vB
    EXPECT_NEAR(v[16].u, c.tailU, 1e-5f);
    EXPECT_NEAR(v[17].u, c.tailU, 1e-5f);
    // The head pair straddles the particle, the tail pair the last sample.
    EXPECT_NEAR((v[0].x + v[1].x) * 0.5f, 2.0f, 1e-5f);
    EXPECT_NEAR((v[0].y + v[1].y) * 0.5f, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[0].y - v[1].y), 1.0f, 1e-5f);
    // The oldest sample is 7 intervals of 0.1 behind the head at speed 1, hence 2.0 - 0.7 = 1.3.
    EXPECT_NEAR((v[16].x + v[17].x) * 0.5f, 2.0f - 0.7f, 1e-4f);
  }
}

TEST(EffectRibbonGeometry, TextureAlongVRunsDownTheRectangle) {
  RibbonSpec spec;
  spec.flags = orgl::kRibbonAlongV;
  Trail t(spec);
  Drawn d;
  d.Draw({t.Item()});
  const S_EFFECT_VERTEX* v = d.Vertices(d.Batch(0));
  // Here u spans the two sides of a pair and v runs from the head (0) to the tail (0.5), the
  // reverse of the default mapping.
  EXPECT_EQ(v[0].u, 0.25f);
  EXPECT_EQ(v[1].u, 0.75f);
  EXPECT_EQ(v[0].v, 0.0f);
  EXPECT_NEAR(v[16].v, 0.5f, 1e-5f);
}

TEST(EffectRibbonGeometry, SamplesOnTheLineOfSightKeepTheCameraRightAxis) {
  RibbonSpec spec;
  // Zero steps leave the ring new, so the path below is the particle's whole history.
  Trail t(spec, 0);
  // The camera looks down z from (0, 0, 10): a trail along z is seen end on.
  for (int i = 0; i < 6; ++i) {
    orgl::test::SetRibbonPosition(t.p, 0.0f, 0.0f, -0.05f * static_cast<f32>(i + 1));
    orgl::OperationsOf(t.e).updateParticle(t.e, t.p, 0.05f);
  }
  Drawn d;
  d.Draw({t.Item()});
  ASSERT_EQ(d.frame.frame.batchCount, 1u);
  const S_EFFECT_VERTEX* v = d.Vertices(d.Batch(0));
  EXPECT_NEAR(v[0].x - v[1].x, 1.0f, 1e-5f);  // 2 x width along the right axis
  EXPECT_NEAR(v[0].y - v[1].y, 0.0f, 1e-5f);
}

TEST(EffectRibbonGeometry, TheSideNeverFlipsBetweenPairs) {
  RibbonSpec spec;
  spec.samples = 16;
  Trail t(spec, 0);
  // A zig-zag in the view plane.
  for (int i = 0; i < 30; ++i) {
    const f32 y = (i / 3) % 2 ? 0.3f : -0.3f;
    orgl::test::SetRibbonPosition(t.p, 0.05f * static_cast<f32>(i + 1), y, 0.0f);
    orgl::OperationsOf(t.e).updateParticle(t.e, t.p, 0.05f);
  }
  Drawn d;
  d.Draw({t.Item()});
  ASSERT_EQ(d.frame.frame.batchCount, 1u);
  const S_EFFECT_BATCH& b = d.Batch(0);
  const S_EFFECT_VERTEX* v = d.Vertices(b);
  // Compares each side vector with that of the pair before it. A negative product would mean sides
  // A and B changed places, which twists the quad between the two pairs.
  for (u32 i = 2; i + 1 < b.VertexCount(); i += 2) EXPECT_GE(Dot3(v[i], v[i + 1], v[i - 2], v[i - 1]), 0.0f) << i;
}

TEST(EffectRibbonGeometry, ALineHasOneVertexMoreThanSamplesAndNoUserValue) {
  RibbonSpec spec;
  spec.kind = orgl::kElementRibbonLine;
  // Nine steps of 0.05 put the particle at x = 0.45.
  Trail t(spec, 9);
  const u32 count = static_cast<u32>(orgl::test::RingSlots(t.e, t.p).size());
  RibbonSpec quad;
  Trail other(quad, 1);
  orgl::test::FieldAt<u8>(other.p, orgl::RibbonLayoutOf(other.e->kind).tail) =
      orgl::test::FieldAt<u8>(other.p, orgl::RibbonLayoutOf(other.e->kind).head);
  // The flag is written into the finished element, which is enough because the cap is decided when
  // the item is drawn. With one sample in its ring this ribbon yields just a cap, as a second
  // batch after the line.
  reinterpret_cast<u8*>(other.e)[orgl::kRibbonFlagsAt] = orgl::kRibbonHeadCap;
  Drawn d;
  d.Draw({t.Item(), other.Item()});
  ASSERT_EQ(d.frame.frame.batchCount, 2u);
  const S_EFFECT_BATCH& line = d.Batch(0);
  EXPECT_EQ(line.Primitive(), orgl::kPrimitiveLineWriter);
  ASSERT_EQ(line.VertexCount(), count + 1);
  EXPECT_EQ(line.userValue, 0u);
  const S_EFFECT_VERTEX* v = d.Vertices(line);
  for (u32 i = 0; i < count + 1; ++i) {
    EXPECT_EQ(v[i].u, 0.0f);
    EXPECT_EQ(v[i].v, 0.0f);
  }
  EXPECT_FLOAT_EQ(v[0].x, 0.45f);  // the current position first
  // The next item's batch takes its node's user value again.
  EXPECT_EQ(d.Batch(1).userValue, 2u);
}

TEST(EffectRibbonGeometry, AlphaTestScalesAlphasByTheParticlesAlpha) {
  RibbonSpec spec;
  spec.itemFlags = orgl::kItemAlphaTest;
  Trail t(spec);
  orgl::test::FieldAt<u32>(t.p, 84) = 0x80123456u;  // alpha 128
  const std::vector<u32> slots = orgl::test::RingSlots(t.e, t.p);
  const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(t.e->kind);
  // The sample's alpha is the fourth byte of its colour. The newest sample feeds the second vertex
  // pair, while the first pair takes the particle's own colour.
  orgl::test::SampleOf(t.e, t.p, slots[0])[layout.sampleColour + 3] = 64;
  Drawn d;
  d.Draw({t.Item()});
  ASSERT_EQ(d.frame.frame.batchCount, 1u);
  EXPECT_EQ(d.Batch(0).alphaRef, 127u);
  const S_EFFECT_VERTEX* v = d.Vertices(d.Batch(0));
  EXPECT_EQ(v[0].colour >> 24, 255u);  // 128 x 255 / 128
  EXPECT_EQ(v[1].colour, v[0].colour);
  EXPECT_EQ(v[2].colour >> 24, 127u);  // 64 x 255 / 128, truncated
  // An alpha of 0 under the alpha test draws nothing.
  orgl::test::FieldAt<u32>(t.p, 84) = 0x00123456u;
  // The same frame is built again, so the count of 0 also shows that the earlier batch does not
  // linger.
  d.Draw({t.Item()});
  EXPECT_EQ(d.frame.frame.batchCount, 0u);
}

TEST(EffectRibbonGeometry, ATransformMovesTheTrailAndFadesIt) {
  RibbonSpec spec;
  Trail t(spec);
  orgl::S_FLOAT_MATRIX44 transform = orgl::kIdentityMatrix;
  // The fourth row holds the translation, so every vertex should shift by 5 along x.
  transform.m[3][0] = 5.0f;
  transform.m[1][3] = 0.5f / 5.1922969e33f;  // opacity 0.5
  orgl::S_EFFECT_TRANSFORMED_ITEM wrapped = {};
  wrapped.type = orgl::kItemTransformed;
  wrapped.inner = t.Item();
  wrapped.transform = &transform;
  Drawn plain, moved;
  plain.Draw({t.Item()});
  moved.Draw({reinterpret_cast<orgl::S_EFFECT_DRAW_ITEM*>(&wrapped)});
  ASSERT_EQ(moved.frame.frame.batchCount, 1u);
  const S_EFFECT_VERTEX* a = plain.Vertices(plain.Batch(0));
  const S_EFFECT_VERTEX* b = moved.Vertices(moved.Batch(0));
  for (u32 i = 0; i < 18; ++i) {
    EXPECT_NEAR(b[i].x, a[i].x + 5.0f, 1e-4f) << i;
    // Integer halving: an alpha of 255 has to come out as 127.
    EXPECT_EQ(b[i].colour >> 24, (a[i].colour >> 24) / 2) << i;
  }
}

TEST(EffectRibbonGeometry, BladeTrailsRunBetweenTheEdges) {
  RibbonSpec spec;
  spec.kind = orgl::kElementBlade;
  spec.flags = orgl::kRibbonHeadCap;
  Trail t(spec);
  // The particle helper does not fill in this field, so the cap's size is set by hand.
  orgl::test::FieldAt<f32>(t.p, orgl::kBladeCapSizeAt) = 0.25f;
  Drawn d;
  d.Draw({t.Item()});
  // The cap is a batch of its own and comes before the strip.
  ASSERT_EQ(d.frame.frame.batchCount, 2u);
  EXPECT_EQ(d.Batch(0).VertexCount(), 4u);  // the cap
  const S_EFFECT_BATCH& strip = d.Batch(1);
  ASSERT_EQ(strip.VertexCount(), 18u);
  const S_EFFECT_VERTEX* v = d.Vertices(strip);
  // Width 0.5 along the edge axis (y) from the position row.
  EXPECT_NEAR(v[0].x, 2.0f, 1e-5f);
  // Side A lies on the matrix's position row and side B one full width further, unlike a ribbon,
  // whose sides lie a width to either side of the centre.
  EXPECT_NEAR(v[1].y - v[0].y, 0.5f, 1e-5f);
  EXPECT_NEAR(v[17].y - v[16].y, 0.5f, 1e-5f);
  EXPECT_EQ(v[2].w, 1.0f);
}

TEST(EffectRibbonGeometry, RefusedStripsCountTheirVerticesAsDropped) {
  RibbonSpec spec;
  Trail t(spec);
  // Room for 10 vertices cannot take the strip of 18. It is refused whole, not cut short, yet all
  // 18 still count as wanted.
  orgl::test::CTestFrame frame(10, 16);
  orgl::CEffectDrawContext context;
  frame.Build(&context, {t.Item()});
  EXPECT_EQ(frame.frame.batchCount, 0u);
  EXPECT_EQ(frame.frame.verticesWanted, 18u);
}

}  // namespace
