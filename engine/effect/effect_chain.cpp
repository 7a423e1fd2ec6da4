// Kind 9: a chain draws one textured strip through the particles of its
// first pool block, one callback item per segment. Its particles were
// spawned by particles of a kind-8 group (their leaders), whose draw state,
// colour, width, texture pattern and spline shape the strip.
#include "engine/effect/effect_chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_draw_context.h"
#include "engine/effect/transform_tracker.h"
#include "platform/saturate.h"

namespace orgl {
namespace chain_local {

constexpr f32 kTiny = 1.1920929e-5f;
// Upper bound for the sort key, just under 1: a segment reaching past the far distance still gets
// a key below 1.
constexpr f32 kKeyCap = 0.9999881f;
constexpr f32 kFactorScale = 5.1922969e33f;  // 2^112
constexpr f32 kPi = 3.14159265f;
constexpr u32 kFacingOneBits = 0x3F800000u;  // the bits of 1.0

using V4 = S_FLOAT_VECTOR4;

u8* B(void* p) { return static_cast<u8*>(p); }
f32 F(const void* p, u32 at) { return LoadField<f32>(static_cast<const u8*>(p) + at); }
void SetF(void* p, u32 at, f32 v) { StoreField(static_cast<u8*>(p) + at, v); }
V4 ReadChainV3(const void* p, u32 at) { return {F(p, at), F(p, at + 4), F(p, at + 8), 0.0f}; }
void SetV3(void* p, u32 at, const V4& v) {
  SetF(p, at, v.x), SetF(p, at + 4, v.y), SetF(p, at + 8, v.z);
}
V4 ChainSub(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
V4 Lerp(const V4& a, const V4& b, f32 t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
f32 Dot(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V4 Cross(const V4& a, const V4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }
// A zero or NaN length gives v back unchanged, so callers may receive a zero vector but no
// division by zero takes place.
V4 Normalised(const V4& v) {
  const f32 l = std::sqrt(Dot(v, v));
  return l > 0.0f ? V4{v.x / l, v.y / l, v.z / l, 0.0f} : v;
}
u8 Alpha(u32 colour) { return static_cast<u8>(colour >> 24); }

// The particle's leader when it is still a live particle of the group; a
// leader whose slot was freed (or any other word) is not followed.
void* Leader(S_EFFECT_ELEMENT* group, void* particle) {
  // The stored word may be stale, so it is only compared with block bounds until it is known to be
  // a slot. With a stride of 160, an offset of 320 is slot 2, while 200 falls between slots and is
  // refused; a slot whose flags are 0 is refused as well.
  u8* leader = LoadField<u8*>(B(particle) + kChainLeaderField);
  if (!leader || !group) return nullptr;
  const u32 stride = ElementStride(group);
  for (S_POOL_BLOCK* block = group->firstBlock; block; block = block->next) {
    u8* base = B(block) + kPoolBlockHeadSize;
    if (leader < base || leader >= base + u64{block->capacity} * stride) continue;
    if (static_cast<u64>(leader - base) % stride != 0) return nullptr;
    return reinterpret_cast<S_PARTICLE_SLOT*>(leader)->flags != 0 ? leader : nullptr;
  }
  return nullptr;
}
S_EFFECT_ELEMENT* GroupOf(S_EFFECT_ELEMENT* chain) {
  return LoadField<S_EFFECT_ELEMENT*>(B(chain) + kChainGroupLinkAt);
}

// The side vector at X whose following particle is Y; `kept` when the
// cross product is too short.
V4 SideAt(const V4& eye, const V4& x, const V4& y, const V4& kept) {
  // The cross product of the direction to the eye and the direction along the chain is at right
  // angles to both, so the strip widens across the view. When the chain points at the eye the
  // product shrinks to nothing and gives no usable direction.
  const V4 c = Cross(ChainSub(eye, x), ChainSub(y, x));
  return Dot(c, c) <= kTiny ? kept : Normalised(c);
}

u8* NextOf(u8* p) { return reinterpret_cast<u8*>(reinterpret_cast<S_EFFECT_PARTICLE*>(p)->next); }

void OrientTowardsEye(u8* p, u8* q, S_CHAIN_ORIENTATION* o) {
  const V4 kept = ReadChainV3(p, kChainSideStart);
  // After the first segment the start side is the previous segment's end side, so neighbouring
  // segments share an edge and leave no gap. This only holds if the calls follow chain order
  // without skipping one.
  const V4 start = o->first ? SideAt(o->eye, ReadChainV3(p, 128), ReadChainV3(q, 128), kept) : o->carried;
  u8* after = NextOf(q);
  // The end side looks ahead to the particle after q; the last segment has none and reuses its
  // start side. The fallback is whatever p's end field already held.
  const V4 end = after ? SideAt(o->eye, ReadChainV3(q, 128), ReadChainV3(after, 128), ReadChainV3(p, kChainSideEnd)) : start;
  o->carried = end;
  SetV3(p, kChainSideStart, start);
  SetV3(p, kChainSideEnd, end);
}
void OrientByDirection(u8* p, u8* q, S_CHAIN_ORIENTATION*) {
  SetV3(p, kChainSideStart, Normalised(ReadChainV3(p, 96)));
  SetV3(p, kChainSideEnd, Normalised(ReadChainV3(q, 96)));
}
void OrientRight(u8* p, u8*, S_CHAIN_ORIENTATION* o) {
  SetV3(p, kChainSideStart, o->right);
  SetV3(p, kChainSideEnd, o->right);
}
void OrientDown(u8* p, u8*, S_CHAIN_ORIENTATION* o) {
  SetV3(p, kChainSideStart, o->down);
  SetV3(p, kChainSideEnd, o->down);
}

// The clip-space view test of the segment (p, q).
bool SegmentInside(const S_FLOAT_MATRIX44& vp, u8* p, u8* q, f32 halfWidth, f32* key) {
  const V4 a = ReadChainV3(p, 128), b = ReadChainV3(q, 128);
  const V4 m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f};
  // h reaches from the middle to one end. It and the two directions have w = 0, so the translation
  // in the matrix does not touch them.
  const V4 h{b.x - m.x, b.y - m.y, b.z - m.z, 0.0f};
  const V4 dp = ReadChainV3(p, 96), dq = ReadChainV3(q, 96);
  V4 ch, cp, cq, c;
  Vec4Transform(&ch, &vp, &h);
  Vec4Transform(&cp, &vp, &dp);
  Vec4Transform(&cq, &vp, &dq);
  Vec4Transform(&c, &vp, &m);
  const f32 wp = halfWidth * F(p, 72), wq = halfWidth * F(q, 72);
  auto ext = [&](f32 hv, f32 pv, f32 qv) { return std::fabs(hv) + std::fabs(pv) * wp + std::fabs(qv) * wq; };
  const V4 e{ext(ch.x, cp.x, cq.x), ext(ch.y, cp.y, cq.y), ext(ch.z, cp.z, cq.z), ext(ch.w, cp.w, cq.w)};
  // The extent is added to the centre's depth, and the sum is the sort key too. A small segment at
  // depth 50 with farZ 100 gets about 0.5; at depth 150 the sum would be 1.5 and the key is
  // capped. The key is written even when the test fails.
  const f32 w = std::fabs(c.w) + e.w;
  *key = std::min(w, kKeyCap);
  return c.z + e.z > -std::fabs(c.w - e.w) && c.z - e.z < w && std::fabs(c.x) < w + e.x && std::fabs(c.y) < w + e.y;
}

// The absolute value makes both faces of the strip count alike: 65535 when seen face on, 0 when
// seen edge on.
u16 FacingOf(const V4& normal, const V4& eye, const V4& at) {
  const f32 f = std::fabs(Dot(normal, Normalised(ChainSub(eye, at))));
  return SaturateToInt<u16>(std::min(f, 1.0f) * 65535.0f);  // NaN: a degenerate normal
}
// The low half belongs to the segment's start and the high half to its end; each call leaves the
// other half as it was, because the two are filled at different times.
void SetFacing(u8* p, bool high, u16 facing) {
  u32 word = LoadField<u32>(p + kChainFacing);
  word = high ? (word & 0xFFFFu) | u32{facing} << 16 : (word & 0xFFFF0000u) | facing;
  StoreField(p + kChainFacing, word);
}

// Count of rows (or columns) along an angle of the shading byte.
}  // namespace chain_local
using namespace chain_local;

u32 ChainSubdivisions(u8 byte, f32 angle) {
  if (byte <= 1) return 1;
  // With byte 8 a right angle gives t = 4 and so 5 pieces, angle 0 gives 1, and a half turn would
  // give 9 but is held to 8. The range test also turns NaN into 0 before the cast.
  const f32 t = angle / kPi * static_cast<f32>(byte);
  const u32 n = std::min<u32>(byte, (t >= 0.0f && t < 256.0f ? static_cast<u32>(t) : 0) + 1);
  return n < 1 ? 1 : n;
}

namespace chain_local {

f32 AngleBetween(const V4& a, const V4& b) {
  const f32 la = std::sqrt(Dot(a, a)), lb = std::sqrt(Dot(b, b));
  if (!(la > 0.0f && lb > 0.0f)) return 0.0f;
  return std::acos(std::clamp(Dot(a, b) / (la * lb), -1.0f, 1.0f));
}

u32 ScaleColour(u32 colour, u32 by) {
  u32 out = 0;
  for (u32 c = 0; c < 4; ++c) out |= (((colour >> (8 * c)) & 0xFF) * ((by >> (8 * c)) & 0xFF) / 255) << (8 * c);
  return out;
}
u32 WithAlphaByte(u32 colour, u32 alpha) { return (colour & 0xFFFFFFu) | std::min<u32>(alpha, 255) << 24; }

}  // namespace chain_local
using namespace chain_local;

// Indexed by the mode stored in the particles. Other code relies on the order: RegisterChainDraw
// treats mode 0 as the one with carried state, and DrawChainSegment blends the sides only for
// modes 0 and 1.
const ChainOrientation ChainOrientations[kChainOrientationModes] = {OrientTowardsEye, OrientByDirection, OrientRight,
                                                                    OrientDown};

bool BeginQuadBatch(CEffectDrawContext* context, const S_EFFECT_DRAW_ITEM* item, u8 alpha, S_EFFECT_VERTEX** out) {
  return BeginGridBatch(context, 4, item, alpha, out);
}

bool BeginGridBatch(CEffectDrawContext* context, u32 n, const S_EFFECT_DRAW_ITEM* item, u8 alpha,
                    S_EFFECT_VERTEX** out) {
  *out = context->OpenBatch(item, n, kPrimitiveQuads, alpha);
  return *out != nullptr;
}

bool WriteChainSegment(CEffectDrawContext* context, const S_CHAIN_SEGMENT& s) {
  if (s.state->vertexKind >= kEffectVertexKindCount) return false;
  const f32 hw = s.halfWidth;
  // The order is start plus, start minus, end plus, end minus, which the single quad further down
  // also follows. With a unit side, a half width of 2 and a width of 0.5 put the corners 1 unit to
  // either side of the centre line.
  const V4 corners[4] = {
      {s.start.x + s.sideStart.x * hw * s.widthStart, s.start.y + s.sideStart.y * hw * s.widthStart,
       s.start.z + s.sideStart.z * hw * s.widthStart, 1.0f},
      {s.start.x - s.sideStart.x * hw * s.widthStart, s.start.y - s.sideStart.y * hw * s.widthStart,
       s.start.z - s.sideStart.z * hw * s.widthStart, 1.0f},
      {s.end.x + s.sideEnd.x * hw * s.widthEnd, s.end.y + s.sideEnd.y * hw * s.widthEnd,
       s.end.z + s.sideEnd.z * hw * s.widthEnd, 1.0f},
      {s.end.x - s.sideEnd.x * hw * s.widthEnd, s.end.y - s.sideEnd.y * hw * s.widthEnd,
       s.end.z - s.sideEnd.z * hw * s.widthEnd, 1.0f},
  };
  u32 colourStart = s.colourStart, colourEnd = s.colourEnd;
  if (s.facing) {
    // The product is at most 255 * 65535 and fits 32 bits. Alpha 200 with a facing of 32767
    // becomes 99.
    colourStart = WithAlphaByte(colourStart, Alpha(colourStart) * (s.facingWord & 0xFFFF) / 65535);
    colourEnd = WithAlphaByte(colourEnd, Alpha(colourEnd) * (s.facingWord >> 16) / 65535);
  }
  // Texture: along the chain from the segment's coordinates, across the
  // strip over the rectangle.
  auto uvOf = [&](f32 along, f32 across) {
    return s.alongV ? std::pair<f32, f32>{s.acrossBase + across * s.acrossSpan, s.alongBase + along * s.alongSpan}
                    : std::pair<f32, f32>{s.alongBase + along * s.alongSpan, s.acrossBase + across * s.acrossSpan};
  };
  const V4 edgeA = ChainSub(corners[2], corners[0]), edgeB = ChainSub(corners[3], corners[1]);
  const u32 along = ChainSubdivisions(s.state->shading, AngleBetween(edgeA, edgeB));
  const u32 across = ChainSubdivisions(s.state->extra, AngleBetween(s.sideStart, s.sideEnd));
  const BuildListVertex build = EffectVertexBuilderTable[s.state->vertexKind].list;
  auto vertex = [&](S_EFFECT_VERTEX* out, f32 ta, f32 tc) {
    // ta along the chain, tc across (0 the + rail, 1 the - rail).
    const V4 a = Lerp(corners[0], corners[1], tc), b = Lerp(corners[2], corners[3], tc);
    const V4 at = Lerp(a, b, ta);
    S_EFFECT_VERTEX v{};
    v.x = at.x, v.y = at.y, v.z = at.z, v.w = 1.0f;
    for (int c = 0; c < 4; ++c) {
      const f32 value = at.x * s.transform->m[0][c] + at.y * s.transform->m[1][c] + at.z * s.transform->m[2][c] +
                        s.transform->m[3][c];
      (&v.x)[c] = value;
    }
    const auto [u, w] = uvOf(s.coordStart + (s.coordEnd - s.coordStart) * ta, tc);
    v.u = u, v.v = w;
    u32 colour = 0;
    for (u32 c = 0; c < 4; ++c) {
      const f32 x = static_cast<f32>((colourStart >> (8 * c)) & 0xFF), y = static_cast<f32>((colourEnd >> (8 * c)) & 0xFF);
      colour |= static_cast<u32>(x + (y - x) * ta) << (8 * c);
    }
    build(&context->View(), &v, colour, s.state);
    std::memcpy(out, &v, sizeof v);
  };
  S_EFFECT_VERTEX* out = nullptr;
  bool written = false;
  if (along > 1 || across > 1) {
    const u32 a = std::max(along, across), b = std::min(along, across);
    const bool rowsAlong = along >= across;
    // Each of the b strips has 2 * (a + 1) vertices and each of the b - 1 joins adds 2. For a = 3
    // and b = 2 that is 16 + 2 = 18, exactly the number the loop below writes.
    const u32 n = (a + 2) * b * 2 - 2;
    if (BeginGridBatch(context, n, s.state, s.batchAlpha, &out)) {
      // b strips of a + 1 vertex pairs; strips joined by repeated vertices.
      u32 k = 0;
      for (u32 row = 0; row < b; ++row) {
        for (u32 i = 0; i <= a; ++i) {
          const f32 t = static_cast<f32>(i) / static_cast<f32>(a);
          const f32 r0 = static_cast<f32>(row) / static_cast<f32>(b), r1 = static_cast<f32>(row + 1) / static_cast<f32>(b);
          S_EFFECT_VERTEX* v0 = out + k++;
          S_EFFECT_VERTEX* v1 = out + k++;
          if (rowsAlong) {
            vertex(v0, t, r0), vertex(v1, t, r1);
          } else {
            vertex(v0, r0, t), vertex(v1, r1, t);
          }
          if (i == 0 && row > 0) out[k++] = *v0;  // the first of a later strip, twice
        }
        if (row + 1 < b) {
          out[k] = out[k - 1];  // the last of an earlier strip, twice
          ++k;
        }
      }
      context->CloseBatch();
      written = true;
    }
  }
  // Also taken when the grid batch could not be opened: the segment is then drawn as one undivided
  // quad, and only a second refusal makes the function return false.
  if (!written) {
    if (!BeginQuadBatch(context, s.state, s.batchAlpha, &out)) return false;
    vertex(out + 0, 0.0f, 0.0f);
    vertex(out + 1, 0.0f, 1.0f);
    vertex(out + 2, 1.0f, 0.0f);
    vertex(out + 3, 1.0f, 1.0f);
    context->CloseBatch();
  }
  return true;
}

void DrawChainSegment(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* context, const S_FLOAT_MATRIX44* transform) {
  // The item lies inside its particle, so stepping back by kChainItemAt recovers the particle.
  u8* p = reinterpret_cast<u8*>(item) - kChainItemAt;
  auto* group = LoadField<S_EFFECT_ELEMENT*>(p + kChainGroupWord);
  if (!group || group->kind != kElementGroupVariant) return;
  // Looked up again at draw time, since the leader may have ended after the segment was
  // registered; the segment then draws nothing.
  void* leader = Leader(group, p);
  if (!leader) return;
  context->ListTransform() = transform ? *transform : kIdentityMatrix;
  S_GROUP_PART* g = GroupPart(group);
  const auto* state = reinterpret_cast<const S_EFFECT_DRAW_ITEM*>(B(leader) + 32);
  // The placement keeps its opacity in m[1][3] scaled down by 2^112, so a stored 2^-112 reads as
  // 1. That is small enough for WriteChainSegment to run the whole matrix over a position without
  // a noticeable change in w.
  const f32 opacity = transform ? transform->m[1][3] * kFactorScale : 1.0f;
  const u32 leaderColour = LoadField<u32>(B(leader) + 48);
  f32 rect[4] = {0, 0, 1, 1};
  if (const auto* pattern = ResolveOffset<const S_TEXTURE_PATTERN>(&g->texturePattern)) {
    const f32 frame = F(leader, 132);
    const u32 f = frame >= 0.0f && frame < 4.0e9f ? static_cast<u32>(frame) : 0;
    TexturePatternOperations[static_cast<u32>(pattern->kind)].rectangle(pattern, rect, f, F(leader, 140));
  }
  const u16 flags = g->chainFlags;
  const u16 segment = LoadField<u16>(p + kChainSegmentIndex), count = LoadField<u16>(p + kChainSegmentCount);
  f32 scale = 1.0f;
  // A chain of 5 particles with a spline capacity of 10 shows half of the rectangle along its
  // length, so a growing chain uncovers the texture instead of squeezing all of it in.
  if ((flags & kChainSpanByCount) && g->splineCapacity != 0)
    scale = static_cast<f32>(count) / static_cast<f32>(g->splineCapacity);
  S_CHAIN_SEGMENT s{};
  s.state = state;
  s.transform = &context->ListTransform();
  s.alongV = (flags & kChainAlongV) != 0;
  const f32 spanU = (rect[2] - rect[0]) * scale, spanV = (rect[3] - rect[1]) * scale;
  if (!s.alongV) {
    s.alongBase = rect[0], s.alongSpan = spanU, s.acrossBase = rect[1], s.acrossSpan = rect[3] - rect[1];
  } else {
    s.alongBase = rect[1], s.alongSpan = spanV, s.acrossBase = rect[0], s.acrossSpan = rect[2] - rect[0];
  }
  if (flags & kChainReversed) {
    s.alongBase += s.alongSpan;
    s.alongSpan = -s.alongSpan;
  }
  s.halfWidth = F(leader, 52) * 0.5f;
  s.colourStart = ScaleColour(LoadField<u32>(p + 64), leaderColour);
  s.colourEnd = ScaleColour(LoadField<u32>(p + 68), leaderColour);
  const f32 carried = static_cast<f32>(Alpha(leaderColour)) * opacity;
  s.batchAlpha = static_cast<u8>(carried > 0.0f ? std::min(carried, 255.0f) : 0.0f);
  if (state->flags & kItemAlphaTest) {
    // The batch carries the alpha: vertices at full scale of the leader's.
    const u32 a = Alpha(leaderColour);
    const f32 up = a ? 255.0f / static_cast<f32>(a) : 0.0f;
    s.colourStart = WithAlphaByte(s.colourStart, static_cast<u32>(std::min(255.0f, Alpha(s.colourStart) * up)));
    s.colourEnd = WithAlphaByte(s.colourEnd, static_cast<u32>(std::min(255.0f, Alpha(s.colourEnd) * up)));
  }
  s.widthStart = F(p, 72), s.widthEnd = F(p, 76);
  s.facing = (state->flags & kItemFacing) != 0;
  s.facingWord = LoadField<u32>(p + kChainFacing);
  s.coordStart = F(p, kChainCoordStart), s.coordEnd = F(p, kChainCoordEnd);
  const V4 start = ReadChainV3(p, 128), end = ReadChainV3(p, 144);
  const V4 sideStart = ReadChainV3(p, kChainSideStart), sideEnd = ReadChainV3(p, kChainSideEnd);
  const auto* spline = LoadField<const S_CUBIC_SPLINE*>(B(leader) + kGroupSplineAt);
  // The high byte of chainFlags is the number of straight pieces per spline segment, and 0 turns
  // the spline off. Segment i needs keys i and i + 1, so 4 keys serve segments 0 to 2.
  const u32 n = (flags >> 8) & 0xFF;
  // A segment past the spline's keys (or a group without its spline) is
  // drawn straight.
  const bool alongSpline = (flags & kChainSpline) && spline && n != 0 &&
                           u64{segment} + 1 < std::min(spline->count, spline->capacity);
  if (!alongSpline) {
    s.start = start, s.end = end, s.sideStart = sideStart, s.sideEnd = sideEnd;
    (void)WriteChainSegment(context, s);
  } else {
    const u32 mode = LoadField<u32>(p + kChainOrientation);
    const u32 facingWord = s.facingWord;
    const f32 fs = static_cast<f32>(facingWord & 0xFFFF), fe = static_cast<f32>(facingWord >> 16);
    const S_CHAIN_SEGMENT whole = s;
    V4 from = start;
    for (u32 k = 1; k <= n; ++k) {
      const f32 t0 = static_cast<f32>(k - 1) / static_cast<f32>(n), t1 = static_cast<f32>(k) / static_cast<f32>(n);
      V4 to;
      // Only the end of a piece is evaluated; its start is the previous piece's end, so the pieces
      // meet exactly. With n = 4, k = 2 covers t from 0.25 to 0.5.
      SplineEvaluateSegment(spline, &to, segment, t1);
      s.start = from, s.end = to;
      auto mix = [&](u32 a, u32 b, f32 t) {
        u32 out = 0;
        for (u32 c = 0; c < 4; ++c) {
          const f32 x = static_cast<f32>((a >> (8 * c)) & 0xFF), y = static_cast<f32>((b >> (8 * c)) & 0xFF);
          out |= static_cast<u32>(x + (y - x) * t) << (8 * c);
        }
        return out;
      };
      s.colourStart = mix(whole.colourStart, whole.colourEnd, t0);
      s.colourEnd = mix(whole.colourStart, whole.colourEnd, t1);
      s.coordStart = whole.coordStart + (whole.coordEnd - whole.coordStart) * t0;
      s.coordEnd = whole.coordStart + (whole.coordEnd - whole.coordStart) * t1;
      s.widthStart = whole.widthStart + (whole.widthEnd - whole.widthStart) * t0;
      s.widthEnd = whole.widthStart + (whole.widthEnd - whole.widthStart) * t1;
      s.facingWord = static_cast<u32>(fs + (fe - fs) * t0) | static_cast<u32>(fs + (fe - fs) * t1) << 16;
      // Modes 2 and 3 store the same side at both ends, so there is nothing to blend. A blend of
      // two differing unit sides is shorter than 1 and has to be normalised, or the strip would
      // narrow in the middle.
      if (mode <= 1) {
        s.sideStart = Normalised(Lerp(sideStart, sideEnd, t0));
        s.sideEnd = Normalised(Lerp(sideStart, sideEnd, t1));
      } else {
        s.sideStart = sideStart, s.sideEnd = sideEnd;
      }
      if (!WriteChainSegment(context, s)) break;
      from = to;
    }
  }
  if (s.facing) StoreField(p + kChainFacing, kFacingOneBits);
}

void ResetChainKind(S_EFFECT_ELEMENT* e) {
  ResetKind(e);
  u8* params = ElementParams(e);
  const EffectItemCallback callback = DrawChainSegment;
  StoreField(params + 48, callback);
  // The link is copied as a raw word and may be null here; RegisterChainDraw checks the link
  // before using it. The offsets 48 and 56 are the same ones SetBatchCallbacks writes in a slot.
  StoreField(params + 56, LoadField<u64>(B(e) + kChainGroupLinkAt));
}

void SetBatchCallbacks(S_EFFECT_ELEMENT* e, S_POOL_BLOCK* block) {
  const EffectItemCallback callback = DrawChainSegment;
  const u64 group = LoadField<u64>(B(e) + kChainGroupLinkAt);
  // Walks only the free list: particles that are already live get their callback and group when
  // their segment is prepared in RegisterChainDraw.
  for (S_PARTICLE_SLOT* slot = block->firstFree; slot; slot = slot->next) {
    StoreField(B(slot) + 48, callback);
    StoreField(B(slot) + 56, group);
  }
}

void RegisterChainDraw(S_EFFECT_ELEMENT* e, IEffectEngine* reg, const CEffectCamera* camera) {
  S_POOL_BLOCK* block = e->firstBlock;
  if (!block || !block->firstLive || !block->firstLive->next) return;
  u32 total = 0;
  for (S_POOL_BLOCK* b = block; b; b = b->next) total += b->liveCount;
  u8* first = reinterpret_cast<u8*>(block->firstLive);
  // The first particle's mode and leader stand for the whole chain.
  const u32 mode = LoadField<u32>(first + kChainOrientation);
  S_EFFECT_ELEMENT* group = GroupOf(e);
  if (!group || group->kind != kElementGroupVariant) return;
  // Without its group or a leader a chain has nothing to draw with.
  void* leader = Leader(group, first);
  if (mode >= kChainOrientationModes || !leader) return;
  const u16 chainFlags = GroupPart(group)->chainFlags;
  auto next = [](u8* p) { return reinterpret_cast<u8*>(reinterpret_cast<S_EFFECT_PARTICLE*>(p)->next); };

  // Texture coordinates along the chain.
  if (chainFlags & kChainByDistance) {
    // Running length from the first particle, then divided by the total: gaps of 3 and 1 give 0,
    // 0.75 and 1. If all particles share one spot the inverse is 0 and so is every coordinate.
    f32 distance = 0.0f;
    SetF(first, kChainCoordStart, 0.0f);
    for (u8* p = first; next(p); p = next(p)) {
      const V4 d = ChainSub(ReadChainV3(next(p), 128), ReadChainV3(p, 128));
      distance += std::sqrt(Dot(d, d));
      SetF(next(p), kChainCoordStart, distance);
    }
    const f32 inverse = distance > 0.0f ? 1.0f / distance : 0.0f;
    for (u8* p = first; p; p = next(p)) SetF(p, kChainCoordStart, F(p, kChainCoordStart) * inverse);
  } else {
    const f32 step = total > 1 ? 1.0f / static_cast<f32>(total - 1) : 0.0f;
    u32 i = 0;
    for (u8* p = first; p; p = next(p)) SetF(p, kChainCoordStart, static_cast<f32>(i++) * step);
  }

  S_CHAIN_ORIENTATION orient{};
  orient.eye = camera->eye;
  S_FLOAT_MATRIX44 inverse;
  Mat44InverseOrthonormal(&inverse, &camera->view);
  // The rows of the inverted view are the camera's axes in the space of the particles, so these
  // sides stay aligned with the screen.
  orient.right = {inverse.m[0][0], inverse.m[0][1], inverse.m[0][2], 0.0f};
  orient.down = {-inverse.m[1][0], -inverse.m[1][1], -inverse.m[1][2], 0.0f};
  // The orientation function keeps its window moving with every segment.
  auto orientSegment = [&](u8* p, u8* q) {
    ChainOrientations[mode](p, q, &orient);
    orient.first = false;
  };
  const bool facing = (LoadField<u16>(B(leader) + 34) & kItemFacing) != 0;
  const f32 halfWidth = F(leader, 52) * 0.5f;
  const EffectItemCallback callback = DrawChainSegment;
  V4 previousNormal{};
  u8* previous = nullptr;
  auto segment = [&](u8* p, u8* q, u16 i) {
    auto* particle = reinterpret_cast<S_EFFECT_PARTICLE*>(p);
    // Either end at 2 or more keeps the segment drawn, so a strip that fades out at one end does
    // not lose its last segment early.
    if (e->flags2 & kDrawnFollowsAlpha) {
      if (p[kChainAlphaByte] >= 2 || q[kChainAlphaByte] >= 2) {
        particle->flags |= kParticleDrawn;
      } else {
        particle->flags &= static_cast<u16>(~kParticleDrawn);
      }
    }
    StoreField<u16>(p + kChainSegmentIndex, i);
    StoreField<u16>(p + kChainSegmentCount, static_cast<u16>(std::min<u32>(total, 0xFFFF)));
    SetF(p, kChainCoordEnd, F(q, kChainCoordStart));
    // q's value at offset 140 is replaced by 1 for the length of this call and put back on each
    // way out, before EndParticle too; a new return has to do the same.
    const f32 qw = F(q, 140);
    SetF(q, 140, 1.0f);
    // The item draws itself through the chain's callback.
    StoreField<u16>(p + kChainItemAt, kItemCallback);
    StoreField(p + 48, callback);
    StoreField(p + kChainGroupWord, group);
    f32 key;
    if (!facing) {
      const bool inside = SegmentInside(camera->effectViewProjection, p, q, halfWidth, &key);
      if (inside && (particle->flags & kParticleDrawn)) {
        // q's colour, width and position are copied into p, so that DrawChainSegment does not have
        // to look at the next particle.
        std::memcpy(p + 68, q + 64, 4);
        std::memcpy(p + 76, q + 72, 4);
        std::memcpy(p + 144, q + 128, 12);
        orientSegment(p, q);
        reg->RegisterSortedDrawItem(p + kChainItemAt, key);
      } else if (mode == 0) {
        // Without this the next visible segment would start from a side carried over from an
        // earlier one. The other modes carry nothing.
        orientSegment(p, q);  // the window moves on
      }
      if (!inside && (e->flags2 & kEndOutsideView)) {
        SetF(q, 140, qw);
        EndParticle(e, particle, block);
        previous = nullptr;
        return;
      }
    } else {
      // Copied and oriented even when the segment is culled, since the facing of its neighbours
      // depends on its normal and sides.
      std::memcpy(p + 68, q + 64, 4);
      std::memcpy(p + 76, q + 72, 4);
      std::memcpy(p + 144, q + 128, 12);
      orientSegment(p, q);
      const V4 a = ReadChainV3(p, 128), b = ReadChainV3(q, 128);
      V4 normal = Normalised(Cross(ChainSub(b, a), ReadChainV3(p, kChainSideStart)));
      // At a particle shared by two segments the normals are averaged and the one facing value
      // goes to both, so the shading has no step there. Opposed normals cancel out, and then this
      // segment's own is used.
      if (previous) {
        const V4 sum{normal.x + previousNormal.x, normal.y + previousNormal.y, normal.z + previousNormal.z, 0};
        if (std::sqrt(Dot(sum, sum)) > kTiny) normal = Normalised(sum);
      }
      const u16 startFacing = FacingOf(normal, camera->eye, a);
      SetFacing(p, false, startFacing);
      if (previous) SetFacing(previous, true, startFacing);
      // No later segment will fill the last one's high half, so it is done here from its end side.
      if (!next(q)) {
        const V4 endNormal = Normalised(Cross(ChainSub(b, a), ReadChainV3(p, kChainSideEnd)));
        SetFacing(p, true, FacingOf(endNormal, camera->eye, b));
      }
      previousNormal = Normalised(Cross(ChainSub(b, a), ReadChainV3(p, kChainSideEnd)));
      previous = p;
      const bool inside = SegmentInside(camera->effectViewProjection, p, q, halfWidth, &key);
      if (inside && (particle->flags & kParticleDrawn)) {
        reg->RegisterSortedDrawItem(p + kChainItemAt, key);
      } else if (!inside && (e->flags2 & kEndOutsideView)) {
        SetF(q, 140, qw);
        EndParticle(e, particle, block);
        previous = nullptr;  // its slot is free now
        return;
      }
    }
    SetF(q, 140, qw);
  };
  u16 i = 0;
  for (u8* p = first; p && next(p); ++i) {
    // q is fetched before the call, because the call may end p and free the slot that holds the
    // link. The index still advances past an ended particle.
    u8* q = next(p);
    segment(p, q, i);
    p = q;
  }
}

}  // namespace orgl
