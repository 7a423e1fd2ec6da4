// Ribbon geometry: the draw callbacks of the ribbon kinds write a trail into
// the frame's vertex memory as one strip or line batch, after an optional
// head cap drawn as an ordinary quad item.
#include <cmath>
#include <cstring>

#include "engine/effect/effect_ribbon.h"

namespace orgl {
namespace {

// Turns a particle's ring of path samples into one vertex batch that runs from its current
// position back to the tail sample. A draw callback recovers the particle from its item, checks
// the ring, fixes the alpha scale and texture slopes, and may submit a head cap first. Vertices
// are then computed in the trail's own space and pass through the list transform as they are
// written, so that transform must be set before the first write. The vertex count given when the
// batch opens has to match the writes that follow.
constexpr f32 kTrailFactorScale = 5.1922969e33f;  // 2^112
// Relative limit for squared cross products: it is multiplied by the squared width, so wide trails
// need a longer cross product before it counts as a usable direction.
constexpr f32 kSideEpsilon = 1.1920929e-5f;

using ribbon_math::Vec4;
using ribbon_math::Add;
using ribbon_math::Sub;
using ribbon_math::Scale;
using ribbon_math::Dot3;
using ribbon_math::VecAt;

Vec4 Cross3(const Vec4& a, const Vec4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The range test keeps the cast defined: NaN, infinities and values near or past the i64 limits
// give 0.
i64 TruncTrail(f32 f) {
  if (!(f > -9.2e18f && f < 9.2e18f)) return 0;
  return static_cast<i64>(f);
}

// What every callback starts from: the particle, its element and the alpha
// scale.
struct S_TRAIL {
  u8* p;
  S_EFFECT_ELEMENT* e;
  const S_RIBBON_LAYOUT* layout;
  // Slots in the whole ring, not those in use; walks wrap at this value.
  u32 n;
  f32 fade;      // vertex alpha = byte 3 x fade
  u8 capAlpha;   // trunc(a x f) before the alpha test rescales f
  f32 uv[2][2];  // sides A and B at age 0
  // Texture change per unit of sample age; one of the two stays 0, depending on which axis runs
  // along the trail.
  f32 du, dv;

  // Replaces the top byte and keeps the other three. Alpha 128 with a fade of 0.5 gives 64;
  // products above 255 clamp to 255 instead of spilling out of the byte.
  u32 Colour(u32 word) const {
    const i64 a = TruncTrail(static_cast<f32>(word >> 24) * fade);
    const u32 alpha = a < 0 ? 0u : a > 255 ? 255u : static_cast<u32>(a);
    return (word & 0xFFFFFF) | alpha << 24;
  }
  void Coordinates(S_EFFECT_VERTEX* a, S_EFFECT_VERTEX* b, f32 age) const {
    a->u = uv[0][0] + age * du;
    a->v = uv[0][1] + age * dv;
    b->u = uv[1][0] + age * du;
    b->v = uv[1][1] + age * dv;
  }
};

// False when the item cannot be drawn (an unknown vertex kind, or an alpha
// of 0 under the alpha test, whose scale 255 / 0 has no value).
bool CommonStart(S_EFFECT_DRAW_ITEM* item, const S_FLOAT_MATRIX44* transform, S_TRAIL* t) {
  if (item->vertexKind >= kEffectVertexKindCount) return false;
  // The item is embedded in its particle at byte 32, so callbacks must receive that very item; a
  // copy elsewhere would lead to the wrong memory.
  t->p = reinterpret_cast<u8*>(item) - 32;
  t->e = LoadField<S_EFFECT_ELEMENT*>(reinterpret_cast<u8*>(item) + 24);
  t->layout = &RibbonLayoutOf(t->e->kind);
  t->n = RibbonSampleCount(t->e);
  // Also refuses an empty ring, since no slot is below 0. The later n - 1 therefore cannot wrap
  // around.
  if (!RibbonRingValid(*t->layout, t->p, t->n)) return false;
  // The fade travels in a matrix element outside the x, y, z columns, scaled down by 2^112. A 0
  // there makes the trail's alpha 0 unless the alpha test rescales it.
  t->fade = transform ? transform->m[1][3] * kTrailFactorScale : 1.0f;
  const u8 alpha = t->p[t->layout->colour + 3];
  t->capAlpha = static_cast<u8>(TruncTrail(static_cast<f32>(alpha) * t->fade));
  if (item->flags & kItemAlphaTest) {
    if (alpha == 0) return false;
    // Under the alpha test the fade goes into capAlpha, the batch's reference, and vertex alphas
    // are stretched relative to the head. With a head alpha of 128 the scale is 1.9921875: the
    // head reaches 255 and a sample of 64 gets 127.
    t->fade = 255.0f / static_cast<f32>(alpha);
  }
  return true;
}

// Spreads the pattern's rectangle over the longest age the ring spans at its interval. Five slots
// at interval 2 span 8, so a rectangle 0.5 wide gives a slope of 0.0625 per unit of age, and age 8
// lands on its far edge.
void TextureCoordinates(S_TRAIL* t) {
  const S_TEXTURE_PATTERN* trail = RibbonTrailPattern(t->e);
  f32 r[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  if (trail) {
    TexturePatternOperations[static_cast<u32>(trail->kind)].rectangle(
        trail, r, t->p[t->layout->currentFrame], LoadField<f32>(t->p + t->layout->age));
  }
  const f32 longest = static_cast<f32>(t->n - 1) * RibbonInterval(t->e);
  // A trail of no length has nothing to spread the texture over.
  const f32 perAge = longest > 0.0f && std::isfinite(longest) ? 1.0f / longest : 0.0f;
  const u8 flags = RibbonFlags(t->e);
  const bool alongV = (flags & kRibbonAlongV) != 0, backwards = (flags & kRibbonBackwards) != 0;
  t->du = alongV ? 0.0f : (r[2] - r[0]) * perAge;
  t->dv = alongV ? (r[3] - r[1]) * perAge : 0.0f;
  t->uv[0][0] = r[0];
  t->uv[0][1] = r[1];
  // Sides A and B differ only in the coordinate that runs across the trail: u when the texture
  // runs along v, otherwise v.
  t->uv[1][0] = alongV ? r[2] : r[0];
  t->uv[1][1] = alongV ? r[1] : r[3];
  // Running backwards starts at the far edge with the slope negated, so the oldest end arrives at
  // the near edge.
  if (backwards) {
    t->du = -t->du;
    t->dv = -t->dv;
    if (alongV) {
      t->uv[0][1] = t->uv[1][1] = r[3];
    } else {
      t->uv[0][0] = t->uv[1][0] = r[2];
    }
  }
}

// Gives the cap its rectangle from the element's own pattern, not the trail pattern, with the
// frame taken from the truncated pattern position. Without a pattern it is the whole texture.
void HeadRectangle(const S_TRAIL& t, f32* out) {
  const auto* head = ResolveOffset<const S_TEXTURE_PATTERN>(&t.e->texturePattern);
  const S_PATTERN_STATE state = LoadField<S_PATTERN_STATE>(t.p + t.layout->headPattern);
  if (!head) {
    const f32 whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(out, whole, sizeof whole);
    return;
  }
  TexturePatternOperations[static_cast<u32>(head->kind)].rectangle(
      head, out, static_cast<u32>(TruncTrail(state.position)), LoadField<f32>(t.p + t.layout->age));
}

void SetListTransform(CEffectDrawContext* ctx, const S_FLOAT_MATRIX44* transform) {
  // A null transform becomes the identity, so the vertex writer can multiply without a test and no
  // earlier item's matrix remains in use.
  ctx->ListTransform() = transform ? *transform : kIdentityMatrix;
}

// The builder runs once per pair, on A; B takes its words.
void WritePair(CEffectDrawContext* ctx, const S_EFFECT_DRAW_ITEM* item, S_EFFECT_VERTEX** cursor, S_EFFECT_VERTEX a,
               S_EFFECT_VERTEX b, u32 colour) {
  // The builder must run before either write, because it works on A in place and B copies the
  // resulting colour and packed words.
  ctx->View().builderRow->list(&ctx->View(), &a, colour, item);
  b.colour = a.colour;
  b.packed = a.packed;
  WriteListVertex(ctx, cursor, a);
  WriteListVertex(ctx, cursor, b);
}

S_EFFECT_VERTEX VertexAt(const Vec4& position, f32 w) { return {position.x, position.y, position.z, w, 0, 0, 0, 0}; }

}  // namespace

S_EFFECT_VERTEX* BeginStripBatch(CEffectDrawContext* ctx, const S_EFFECT_DRAW_ITEM* item, u32 n, u8 alpha) {
  S_EFFECT_VERTEX* v = ctx->OpenBatch(item, n, kPrimitiveQuads, alpha);
  // Set only when a batch was opened, so a refused strip leaves no sub-mode behind. Callers put it
  // back to 0 after closing.
  if (v) ctx->SetSubMode(ctx->GetFrame()->viewWords[0]);
  return v;
}

S_EFFECT_VERTEX* BeginLineBatch(CEffectDrawContext* ctx, const S_EFFECT_DRAW_ITEM* item, u32 n, u8 alpha) {
  return ctx->OpenBatch(item, n, kPrimitiveLineWriter, alpha);
}

void WriteListVertex(CEffectDrawContext* ctx, S_EFFECT_VERTEX** cursor, const S_EFFECT_VERTEX& v) {
  const S_FLOAT_MATRIX44& m = ctx->ListTransform();
  S_EFFECT_VERTEX out = v;
  // Row vector times matrix, with the translation in row 3. The fourth column is not read, so the
  // fade stored there cannot disturb a position.
  out.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  out.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  out.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  std::memcpy(*cursor, &out, sizeof out);
  ++*cursor;
}

// Builds a strip of vertex pairs, each set off to both sides of the path along a direction kept
// across the line of sight. Positions stay untransformed until they are written.
void DrawRibbonStrip(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* ctx, const S_FLOAT_MATRIX44* transform) {
  S_TRAIL t;
  if (!CommonStart(item, transform, &t)) return;
  TextureCoordinates(&t);
  const S_RIBBON_LAYOUT& layout = *t.layout;
  u8* p = t.p;
  const u32 colour = LoadField<u32>(p + layout.colour);
  const f32 width = LoadField<f32>(p + layout.width);
  const Vec4 position = VecAt(p, kRibbonPositionAt);

  if (RibbonFlags(t.e) & kRibbonHeadCap) {
    S_EFFECT_SPRITE_ITEM cap = {};
    cap.state = *item;
    cap.state.type = kItemScreenQuad;
    StoreField<u32>(cap.state.kept, 64);
    cap.colour = (colour & 0xFFFFFF) | u32{t.capAlpha} << 24;
    // The width is a half width: the strip extends by it to both sides, so a width of 3 makes a
    // strip and a cap 6 across.
    cap.width = cap.height = 2.0f * width;
    HeadRectangle(t, cap.rect);
    Vec4 centre = position;
    // The cap's operation is given no transform, so its centre is transformed here.
    if (transform) Vec4Transform(&centre, transform, &position);
    std::memcpy(cap.centre, &centre, sizeof cap.centre);
    cap.frame = LoadField<S_PATTERN_STATE>(p + layout.headPattern).position;
    if (!EffectDrawItemOperations[kItemScreenQuad](ctx, &cap.state)) return;
  }
  const u32 head = p[layout.head], tail = p[layout.tail];
  // With a single sample only the cap, if any, is drawn.
  if (head == tail) return;

  SetListTransform(ctx, transform);
  const S_EFFECT_VIEW& view = ctx->View();
  Vec4 eye;
  std::memcpy(&eye, view.cameraWorld[3], sizeof eye);
  if (transform) {
    S_FLOAT_MATRIX44 inverse;
    const Vec4 world = eye;
    // Sample positions are untransformed, so the eye is brought into their space for the cross
    // products. If the matrix has no inverse, the world position is used as it is.
    if (InverseAffineMatrix(&inverse, transform)) Vec4Transform(&eye, &inverse, &world);
  }
  auto samplePosition = [&](u32 slot) { return VecAt(RibbonSample(layout, p, slot), 0); };
  auto next = [&](u32 slot) { return slot + 1 == t.n ? 0u : slot + 1; };

  // The first side: across the line from the head to the first sample that
  // lies far enough off the line of sight.
  Vec4 side = {0, 0, 0, 0};
  f32 side2 = 0.0f;
  const Vec4 toEye = Sub(eye, position);
  for (u32 slot = head; slot != tail; slot = next(slot)) {
    side = Cross3(toEye, Sub(samplePosition(slot), position));
    side2 = Dot3(side, side);
    // If no sample passes this limit, the side from the last one tested remains and the smaller
    // limit below decides whether it can be used.
    if (side2 > 0.25f * width * width) break;
  }
  // Written as a negated comparison so that NaN and a zero length at zero width also take the
  // camera's first row, before any division by the length.
  if (!(side2 > width * width * kSideEpsilon)) {
    std::memcpy(&side, view.cameraWorld[0], sizeof side);
  } else {
    side = Scale(side, 1.0f / std::sqrt(side2));
  }

  const u32 count = RibbonSampleCountInUse(layout, p, t.n);
  // One pair for the current position and one per sample: 5 samples need 12 vertices. It is opened
  // after the other early returns, so none of them leaves a batch open.
  S_EFFECT_VERTEX* cursor = BeginStripBatch(ctx, item, 2 * count + 2, t.capAlpha);
  if (!cursor) return;
  S_EFFECT_VERTEX a = VertexAt(Add(position, Scale(side, width)), 1.0f);
  S_EFFECT_VERTEX b = VertexAt(Sub(position, Scale(side, width)), 1.0f);
  t.Coordinates(&a, &b, 0.0f);
  WritePair(ctx, item, &cursor, a, b, t.Colour(colour));

  Vec4 previous = position;
  for (u32 i = 0, slot = head; i < count; ++i, slot = next(slot)) {
    const u8* s = RibbonSample(layout, p, slot);
    const Vec4 at = VecAt(s, 0);
    const f32 h = at.w;
    // The tail has no following sample and keeps the side of the pair before it, as does a sample
    // whose cross product is too short to normalise.
    if (slot != tail) {
      const Vec4 following = samplePosition(next(slot));
      const Vec4 across = Cross3(Sub(eye, following), Sub(following, previous));
      const f32 across2 = Dot3(across, across);
      if (across2 > h * h * kSideEpsilon) {
        Vec4 turned = Scale(across, 1.0f / std::sqrt(across2));
        // Never flipped against the previous pair.
        if (Dot3(turned, side) < 0.0f) turned = Scale(turned, -1.0f);
        side = turned;
      }
      // After the first pass this is the position of the slot visited next, so later directions
      // run from a sample to its successor.
      previous = following;
    }
    a = VertexAt(Add(at, Scale(side, h)), 1.0f);
    b = VertexAt(Sub(at, Scale(side, h)), 1.0f);
    t.Coordinates(&a, &b, LoadField<f32>(s + layout.sampleAge));
    WritePair(ctx, item, &cursor, a, b, t.Colour(LoadField<u32>(s + layout.sampleColour)));
  }
  ctx->CloseBatch();
  ctx->SetSubMode(0);
}

void DrawRibbonLine(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* ctx, const S_FLOAT_MATRIX44* transform) {
  // Set up front because the vertices below are written through the list transform.
  SetListTransform(ctx, transform);
  S_TRAIL t;
  if (!CommonStart(item, transform, &t)) return;
  const S_RIBBON_LAYOUT& layout = *t.layout;
  u8* p = t.p;
  // The line batch carries no node user value.
  ctx->SetUserValueFlag(false);
  ctx->SetBatchUserValue(0);
  // The current position adds one vertex to the samples, so even a ring holding one sample gives a
  // line of two points.
  const u32 count = RibbonSampleCountInUse(layout, p, t.n);
  if (S_EFFECT_VERTEX* cursor = BeginLineBatch(ctx, item, count + 1, t.capAlpha)) {
    const BuildListVertex build = ctx->View().builderRow->list;
    S_EFFECT_VERTEX v = {};
    const Vec4 position = VecAt(p, kRibbonPositionAt);
    v = {position.x, position.y, position.z, position.w, 0, 0, 0.0f, 0.0f};
    build(&ctx->View(), &v, t.Colour(LoadField<u32>(p + layout.colour)), item);
    WriteListVertex(ctx, &cursor, v);
    for (u32 i = 0, slot = p[layout.head]; i < count; ++i, slot = slot + 1 == t.n ? 0 : slot + 1) {
      const u8* s = RibbonSample(layout, p, slot);
      const Vec4 at = VecAt(s, 0);
      // The vertex is refilled completely each time because the builder receives it by pointer and
      // may have changed it.
      v = {at.x, at.y, at.z, 1.0f, 0, 0, 0.0f, 0.0f};
      build(&ctx->View(), &v, t.Colour(LoadField<u32>(s + layout.sampleColour)), item);
      WriteListVertex(ctx, &cursor, v);
    }
    ctx->CloseBatch();
  }
  // Restored outside the branch, so a refused batch also gives later items the node's user value
  // back.
  ctx->SetUserValueFlag(true);
  ctx->SetBatchUserValue(ctx->GetNodeUserValue());
}

// Joins the two stored edge points of each sample into pairs. Unlike the strip, it needs no
// camera, because the blade's own axis gives the width.
void DrawBladeTrail(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* ctx, const S_FLOAT_MATRIX44* transform) {
  S_TRAIL t;
  if (!CommonStart(item, transform, &t)) return;
  TextureCoordinates(&t);
  const S_RIBBON_LAYOUT& layout = *t.layout;
  u8* p = t.p;
  const u32 colour = LoadField<u32>(p + layout.colour);
  const f32 width = LoadField<f32>(p + layout.width);
  S_FLOAT_MATRIX44 basis = LoadField<S_FLOAT_MATRIX44>(p + kBladeMatrixAt);

  if (RibbonFlags(t.e) & kRibbonHeadCap) {
    S_EFFECT_WORLD_ITEM cap = {};
    cap.state = *item;
    cap.state.type = kItemWorldQuad;
    // Assigned outright, so the item's other flags, the alpha test among them, do not reach the
    // cap.
    cap.state.flags = kItemAxisBillboard;
    StoreField<u32>(cap.state.kept, 112);
    cap.colour = (colour & 0xFFFFFF) | u32{t.capAlpha} << 24;
    cap.width = LoadField<f32>(p + kBladeCapSizeAt);
    cap.height = width;
    HeadRectangle(t, cap.rect);
    S_FLOAT_MATRIX44 placed = basis;
    // Only the copy is transformed; the basis stays in the trail's space because its edge points
    // are transformed when written.
    if (transform) Mat44Multiply(&placed, &basis, transform);
    // The cap sits at the middle of the head edge.
    for (int c = 0; c < 3; ++c) placed.m[3][c] += 0.5f * width * placed.m[1][c];
    std::memcpy(cap.basis, placed.m, sizeof cap.basis);
    cap.frame = LoadField<S_PATTERN_STATE>(p + layout.headPattern).position;
    if (!EffectDrawItemOperations[kItemWorldQuad](ctx, &cap.state)) return;
  }

  SetListTransform(ctx, transform);
  const u32 count = RibbonSampleCountInUse(layout, p, t.n);
  S_EFFECT_VERTEX* cursor = BeginStripBatch(ctx, item, 2 * count + 2, t.capAlpha);
  if (!cursor) return;
  const Vec4 edgeA = {basis.m[3][0], basis.m[3][1], basis.m[3][2], basis.m[3][3]};
  // Edge B lies a full width along matrix row 1 from edge A, which is the matrix origin.
  const Vec4 edgeB = {edgeA.x + width * basis.m[1][0], edgeA.y + width * basis.m[1][1],
                      edgeA.z + width * basis.m[1][2], edgeA.w};
  S_EFFECT_VERTEX a = VertexAt(edgeA, edgeA.w), b = VertexAt(edgeB, edgeB.w);
  t.Coordinates(&a, &b, 0.0f);
  WritePair(ctx, item, &cursor, a, b, t.Colour(colour));
  for (u32 i = 0, slot = p[layout.head]; i < count; ++i, slot = slot + 1 == t.n ? 0 : slot + 1) {
    const u8* s = RibbonSample(layout, p, slot);
    a = VertexAt(VecAt(s, 0), 1.0f);
    // A blade sample holds its edge A point at byte 0 and its edge B point at byte 16.
    b = VertexAt(VecAt(s, 16), 1.0f);
    t.Coordinates(&a, &b, LoadField<f32>(s + layout.sampleAge));
    WritePair(ctx, item, &cursor, a, b, t.Colour(LoadField<u32>(s + layout.sampleColour)));
  }
  ctx->CloseBatch();
  ctx->SetSubMode(0);
}

EffectItemCallback RibbonDrawCallbackOf(u32 kind) {
  switch (kind) {
    case kElementRibbon: return DrawRibbonStrip;
    case kElementRibbonLine: return DrawRibbonLine;
    // Kind 6 lands here, and so would a number that is no ribbon kind; callers must pass a ribbon
    // kind.
    default: return DrawBladeTrail;
  }
}

}  // namespace orgl
