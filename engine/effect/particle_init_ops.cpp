/*
 * Runs an element's list of small operations on one particle: forward at spawn, where entries
 * write attributes from the spawn context (position, frame, tracker, generator), and backward at
 * release, where some kinds bring the starting state back. Attributes are found through the
 * element's offset table, and later entries build on what earlier ones stored, so list order
 * matters. CheckParticleOps has to accept an element's list before either run, because the
 * operations themselves just assert what they need. The check and the operations share the tables
 * and limits below and must change together.
 */
#include "engine/effect/particle_init_ops.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/effect/effect_chain.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_ribbon.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

using V4 = S_FLOAT_VECTOR4;
using M44 = S_FLOAT_MATRIX44;

// Indexed by attribute id: the attribute that copy kinds 12 to 15 pair it with, or -1 where no
// copy is allowed. Many pairs point at each other (9 and 20, 33 and 48), so either side can be the
// destination; others go one way, such as 13 from 12 or 61 from 48.
constexpr i8 kSourceMap[kListAttributeCount] = {
    -1, -1, -1, -1, -1, -1, -1, 19, 7,  20, 21, 22, -1, 12, 23, 24, 25, 26, -1, 7,  9,  10, 11, 14, 15,
    16, 17, -1, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, -1, 28, 29, 30, 31, 32, 33, 34,
    35, 36, 37, 38, 39, 40, 41, -1, -1, -1, -1, 48, 49, 68, 69, 70, 71, 72, 63, 64, 65, 66, 67, -1, -1, -1};

// Bytes kinds 12 to 15 move.
constexpr u32 kCopyBytes[4] = {64, 64, 16, 4};

// Render-record initialisers built: the quad records, the ribbon records and
// the kind-8 group record.
constexpr u32 kRecordQuad = 0;
constexpr u32 kRecordQuadLarge = 1;  // as the quad record, without the fallback word
constexpr u32 kRecordRibbonFirst = 3;
constexpr u32 kRecordRibbonLast = 5;
constexpr u32 kRecordGroupVariant = 7;
constexpr u32 kRecordChain = 8;
// The chain record's colour and orientation mode.
constexpr u32 kChainColourAt = 64;
constexpr u32 kChainOrientationAt = 192;
constexpr u32 kRecordEmptyA = 9;
constexpr u32 kRecordEmptyB = 10;
constexpr u32 kRecordArguments = 12;

// Argument limits used by the list check. They must match the cases the operations handle:
// TransformInit has cases 0 to 15, so 16 is the first one refused.
constexpr u32 kTransformArguments = 16;
// Third parameter table: 0 and 1 restart a ribbon record's sample ring; 2
// gives a chain particle its leader.
constexpr u32 kRecordResetRibbonLast = 1;
constexpr u32 kRecordResetLeader = 2;
constexpr u32 kVectorArguments = 3;
constexpr u32 kScaledSizeArguments = 5;
constexpr u32 kWorldSizeEntries = 6;
// Kind 19 shares RunWorldSizeOp with kind 18 and starts at entry 4: its arguments 0 and 1 are
// entries 4 and 5.
constexpr u32 kWorldSizeSecondHalf = 4;

constexpr u32 kTrackerCountAt = 8;
// Slot bytes from `flags` up to `tail` belong to the slot's own bookkeeping; the list check
// refuses an attribute that overlaps them.
constexpr u32 kParticleLinksEnd = offsetof(S_PARTICLE_SLOT, tail);
constexpr u32 kParticleLinksBegin = offsetof(S_PARTICLE_SLOT, flags);

// The attribute has to exist, as an absent one has a negative offset. Operations rely on the list
// check for this and test Has first where an attribute is optional.
u8* Attr(S_EFFECT_ELEMENT* e, void* p, u32 id) {
  const i32 at = ListAttributeOffset(e, id);
  assert(at >= 0);
  return static_cast<u8*>(p) + at;
}
bool Has(const S_EFFECT_ELEMENT* e, u32 id) { return ListAttributeOffset(e, id) >= 0; }

V4 LoadV4(const void* at) { return LoadField<V4>(at); }
M44 LoadM44(const void* at) { return LoadField<M44>(at); }

// Callers take null as "no tracker" and skip the multiplication, which equals an identity tracker.
const M44* TrackerWorld(const S_TRANSFORM_TRACKER* tracker) {
  return tracker ? reinterpret_cast<const M44*>(tracker->current) : nullptr;
}
// The tracker a particle links to (attribute 27), or null.
const S_TRANSFORM_TRACKER* LinkedTracker(S_EFFECT_ELEMENT* e, void* p) {
  if (!Has(e, kAttrOwningEmitter)) return nullptr;
  return LoadField<const S_TRANSFORM_TRACKER*>(Attr(e, p, kAttrOwningEmitter));
}

V4 Transform(const V4& v, const M44& m) {
  V4 out;
  Vec4Transform(&out, &m, &v);
  return out;
}
M44 Multiply(const M44& a, const M44& b) {
  M44 out;
  Mat44Multiply(&out, &a, &b);
  return out;
}
// Right just for a rotation plus a translation; a frame with scale in it would not be undone.
M44 RigidInverse(const M44& m) {
  M44 out;
  Mat44InverseOrthonormal(&out, &m);
  return out;
}
M44 WithRow3(M44 m, const V4& row) {
  m.m[3][0] = row.x, m.m[3][1] = row.y, m.m[3][2] = row.z, m.m[3][3] = row.w;
  return m;
}
// With w = 1 this point picks up a matrix's translation, and as row 3 it clears one.
constexpr V4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};

// Rotates and scales without translation and keeps the w of the input.
V4 Times3x3(const V4& v, const M44& m) {
  V4 out;
  Vec3TransformNormal(&out, &m, &v);
  return {out.x, out.y, out.z, v.w};
}
M44 RowsNormalised(M44 m) {
  for (u32 r = 0; r < 3; ++r) {
    const f32 len = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    // A zero row stays zero instead of being divided by its length.
    if (len > 0.0f)
      for (u32 c = 0; c < 3; ++c) m.m[r][c] /= len;
  }
  return m;
}

f32 GeneratorScale(S_EMIT_TARGET* gen) { return gen ? ReadEmitCurve76(gen) : 1.0f; }

// Table B's position part (arguments 0 to 7).
void SpawnPosition(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c) {
  const M44* t = TrackerWorld(c->tracker);
  StoreField(Attr(e, p, kAttrPosition), t ? Transform(c->position, *t) : c->position);
}
void TimesTracker(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c, u32 id) {
  if (const M44* t = TrackerWorld(c->tracker)) StoreField(Attr(e, p, id), Multiply(LoadM44(Attr(e, p, id)), *t));
}

// Attributes 9 and 12 keep a local point and a frame from which TransformRelease rebuilds the
// position. Take an unrotated frame at (10,0,0) and a spawn at (12,0,0): argument 5 keeps the
// origin with the frame moved to (12,0,0), 6 keeps (2,0,0) with the frame as it is, and 7 keeps
// (12,0,0) with the frame's translation cleared. Each product is (12,0,0) again.
void TransformInit(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c, u32 arg) {
  const M44& f = c->frame;
  const V4& pos = c->position;
  switch (arg) {
    case 0: SpawnPosition(e, p, c); break;
    case 1:
      SpawnPosition(e, p, c);
      StoreField(Attr(e, p, 9), pos);
      break;
    case 2: case 3: case 4:
      // Arguments 2 to 4 are 5 to 7 with the spawn-time tracker multiplied into the stored frame.
      // The release run therefore applies the tracker again for 5 to 7 but not for these.
      TransformInit(e, p, c, arg + 3);
      TimesTracker(e, p, c, 12);
      break;
    case 5:
      SpawnPosition(e, p, c);
      StoreField(Attr(e, p, 12), WithRow3(f, pos));
      StoreField(Attr(e, p, 9), kOrigin);
      break;
    case 6:
      SpawnPosition(e, p, c);
      StoreField(Attr(e, p, 12), f);
      StoreField(Attr(e, p, 9), Transform(pos, RigidInverse(f)));
      break;
    case 7: {
      SpawnPosition(e, p, c);
      const M44 g = WithRow3(f, kOrigin);
      StoreField(Attr(e, p, 12), g);
      StoreField(Attr(e, p, 9), Transform(pos, RigidInverse(g)));
      break;
    }
    case 8: BuildWorldMatrix(e, p, c); break;
    case 9: {
      M44 local = kIdentityMatrix;
      if (c->generator) RotationFromShapeAndCurve(c->generator, &local);
      const M44 l = WithRow3(Multiply(local, f), pos);
      // Attribute 7 is stored before the tracker is applied, so that release can combine it with
      // the tracker's matrix of that moment.
      StoreField(Attr(e, p, 7), l);
      const M44* t = TrackerWorld(c->tracker);
      StoreField(Attr(e, p, kAttrMatrix), t ? Multiply(l, *t) : l);
      break;
    }
    case 10: {
      BuildWorldMatrix(e, p, c);
      const M44 s = WithRow3(f, pos);
      const M44* t = TrackerWorld(c->tracker);
      StoreField(Attr(e, p, 12), t ? Multiply(s, *t) : s);
      break;
    }
    case 11: case 12:
      // As 14 and 15, with the tracker then multiplied into attribute 12.
      TransformInit(e, p, c, arg + 3);
      TimesTracker(e, p, c, 12);
      break;
    case 13:
      BuildWorldMatrix(e, p, c);
      StoreField(Attr(e, p, 12), WithRow3(f, pos));
      break;
    case 14:
      BuildWorldMatrix(e, p, c);
      StoreField(Attr(e, p, 12), f);
      StoreField(Attr(e, p, 9), Transform(pos, RigidInverse(f)));
      break;
    case 15:
      BuildWorldMatrix(e, p, c);
      StoreField(Attr(e, p, 12), WithRow3(f, kOrigin));
      StoreField(Attr(e, p, 9), Transform(pos, RigidInverse(f)));
      break;
    default: assert(false && "transform initialiser past the table"); break;
  }
}

void VelocityInit(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c, u32 arg) {
  V4 v{0, 0, 0, 0};
  if (c->generator) VelocityFromShape(c->generator, &v, &c->frame);
  // Argument 0 turns and scales the velocity by the tracker, 1 keeps it as the shape gave it, and
  // 2 takes its dot product with each frame row, which undoes a pure rotation. With row 0 =
  // (0,1,0) and row 1 = (-1,0,0), (1,0,0) becomes (0,-1,0).
  if (arg == 0) {
    if (const M44* t = TrackerWorld(c->tracker)) v = Times3x3(v, *t);
  } else if (arg == 2) {
    const M44& f = c->frame;
    // The result needs its own copy because each component reads all of x, y and z; w passes
    // through.
    V4 r = v;
    for (u32 i = 0; i < 3; ++i) (&r.x)[i] = v.x * f.m[i][0] + v.y * f.m[i][1] + v.z * f.m[i][2];
    v = r;
  }
  StoreField(Attr(e, p, 10), v);
}

void SecondVectorInit(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c, u32 arg) {
  V4 v{0, 0, 0, 0};
  if (c->generator) ShapePointScaledByCurve(c->generator, &v);
  // Arguments 0 and 1 turn the vector by the frame, and 0 also by the tracker with its rows
  // normalised, so that tracker scale does not lengthen it. Argument 2 stores it unturned.
  if (arg <= 1) v = Times3x3(v, c->frame);
  if (arg == 0)
    if (const M44* t = TrackerWorld(c->tracker)) v = Times3x3(v, RowsNormalised(*t));
  StoreField(Attr(e, p, 11), v);
}

// The description's base index plus a random one from the generator. Callers cut the sum to 16
// bits, so 65535 + 1 becomes 0.
u32 StartIndex(const u8* description, S_EMIT_TARGET* gen) {
  const u32 random = gen ? RandomTextureIndex(gen) : 0;
  return random + LoadField<u16>(description + 44);
}
u32 StartFrame(S_EMIT_TARGET* gen) { return gen ? RandomStartFrame(gen) : 0; }

// Without a pattern the state bytes stay untouched. Otherwise the state is copied out, started and
// copied back.
void StartPattern(const S_TEXTURE_PATTERN* pattern, u8* state, u32 frame) {
  if (!pattern) return;
  S_PATTERN_STATE s = LoadField<S_PATTERN_STATE>(state);
  TexturePatternOperations[pattern->kind].start(pattern, &s, frame);
  StoreField(state, s);
}

void RecordInit(S_EFFECT_ELEMENT* e, void* particle, const S_SPAWN_CONTEXT* c, u32 arg) {
  u8* p = static_cast<u8*>(particle);
  const u8* d = ElementParams(e);
  if (arg == kRecordEmptyA || arg == kRecordEmptyB) return;
  if (arg == kRecordGroupVariant) {
    InitGroupParticle(e, p, c->generator);
    return;
  }
  if (arg == kRecordQuad || arg == kRecordQuadLarge) {
    // This copy covers bytes 32 to 47 and so also the index at 44; the particle's own index has to
    // be written after it.
    std::memcpy(p + 32, d + 32, 16);
    StoreField<u16>(p + 44, static_cast<u16>(StartIndex(d, c->generator)));
    const S_PARTICLE_LAYOUT* layout = ParticleLayoutOf(e->kind);
    assert(layout);
    // A negative offset means that particles of this kind carry no pattern state.
    if (layout->patternState >= 0)
      StartPattern(ResolveOffset<const S_TEXTURE_PATTERN>(&e->texturePattern), p + layout->patternState,
                   StartFrame(c->generator));
    ModulateColour(p + 48, d + 48, c->generator);
    if (arg == kRecordQuad && LoadField<u16>(d + 32) == 0) std::memcpy(p + 60, d + 60, 4);
    return;
  }
  if (arg == kRecordChain) {
    // The callback and group words as the kind's reset puts them in the
    // description (registration writes them again).
    std::memcpy(p + 32, d + 32, 16);
    StoreField<EffectItemCallback>(p + 48, DrawChainSegment);
    std::memcpy(p + 56, reinterpret_cast<const u8*>(e) + kChainGroupLinkAt, 8);
    StoreField<u16>(p + 44, static_cast<u16>(StartIndex(d, c->generator)));
    ModulateColour(p + kChainColourAt, d + kChainColourAt, c->generator);
    std::memcpy(p + kChainOrientationAt, d + kChainOrientationAt, 4);
    return;
  }
  assert(arg >= kRecordRibbonFirst && arg <= kRecordRibbonLast);
  // Draw state, then the batch callback and element words the draw side
  // calls: the description holds the same two (the kind's reset puts them
  // there), but they are taken from the code, never from bytes a message
  // or module could have written.
  std::memcpy(p + 32, d + 32, 16);
  StoreField(p + 48, RibbonDrawCallbackOf(e->kind));
  StoreField(p + 56, e);
  StoreField<u16>(p + 44, static_cast<u16>(StartIndex(d, c->generator)));
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  // Argument 4 is the ribbon record without patterns; RecordRelease makes the same exception.
  if (arg != 4) {
    // The head pattern starts at the drawn frame; the trail pattern wraps
    // the same frame into its first and current frame bytes.
    const u32 frame = StartFrame(c->generator);
    StartPattern(ResolveOffset<const S_TEXTURE_PATTERN>(&e->texturePattern), p + layout.headPattern, frame);
    if (const S_TEXTURE_PATTERN* trail = RibbonTrailPattern(e)) {
      const u8 first = static_cast<u8>(TexturePatternOperations[static_cast<u32>(trail->kind)].wrap(trail, frame));
      p[layout.firstFrame] = first;
      p[layout.currentFrame] = first;
    }
  }
  // The source colour is at 132 for argument 5 and at 84 for the others, which is why the check
  // asks for 136 and 88 bytes of description.
  ModulateColour(p + layout.colour, d + (arg == kRecordRibbonLast ? 132 : 84), c->generator);
  InitRibbonState(e, p);
}

void DirectionVector(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c, f32 s) {
  f32 a;
  // If the element has attribute 28, its present value in the particle is the length, so an entry
  // that writes it must come earlier in the list. Otherwise the length comes from the generator's
  // curve, or is 0 without a generator.
  if (Has(e, 28)) {
    a = LoadField<f32>(Attr(e, p, 28));
  } else {
    a = c->generator ? EmitTargetAttributeCurves[1].read(c->generator) : 0.0f;
  }
  // The scale counts twice here: length 3 at scale 2 becomes 12, or stays 3 when the element
  // ignores scale.
  if (!(e->flags & kElementIgnoreScale)) a = s * s * a;
  const V4 d = LoadV4(AttributeDefault(e, 16));
  StoreField(Attr(e, p, 16), V4{a * d.x, a * d.y, a * d.z, d.w});
}

void ValuePair(const S_EMIT_CURVE_ENTRY& entry, S_EFFECT_ELEMENT* e, void* p, S_EMIT_TARGET* gen) {
  // Without a generator a 0 is stored, so the attribute does not keep what the slot held before.
  const f32 v = gen ? entry.read(gen) : 0.0f;
  StoreField(Attr(e, p, static_cast<u32>(entry.attribute)), v);
}

void CopyFromSource(S_EFFECT_ELEMENT* e, void* p, u32 kind, u32 arg, bool backward) {
  const u32 source = static_cast<u32>(kSourceMap[arg]);
  // Kind 12 works the same in both directions: it derives the inverse from the source matrix again
  // and never writes the source.
  if (kind == 12) {
    StoreField(Attr(e, p, arg), RigidInverse(LoadM44(Attr(e, p, source))));
    return;
  }
  // Forward fills `arg` from its source; backward returns it. Kind 14 with argument 20 saves
  // attribute 9 into 20 at spawn and restores 9 from 20 at release.
  u8* to = Attr(e, p, backward ? source : arg);
  const u8* from = Attr(e, p, backward ? arg : source);
  std::memmove(to, from, kCopyBytes[kind - 12]);
}

// A pattern state back where every pattern kind's start leaves it.
void RestartPattern(u8* state) {
  S_PATTERN_STATE ps = LoadField<S_PATTERN_STATE>(state);
  ps.position = static_cast<f32>(ps.startFrame);
  StoreField(state, ps);
}

// Release sub-table A: the records' animation restarts at its start frame;
// the ribbon's sample ring starts again; the group record's rate, counters
// and tracker matrix start again.

void RecordRelease(S_EFFECT_ELEMENT* e, void* particle, u32 arg) {
  u8* p = static_cast<u8*>(particle);
  if (arg == kRecordQuad || arg == kRecordQuadLarge) {
    const S_PARTICLE_LAYOUT* layout = ParticleLayoutOf(e->kind);
    assert(layout);
    if (layout->patternState >= 0) RestartPattern(p + layout->patternState);
    return;
  }
  if (arg >= kRecordRibbonFirst && arg <= kRecordRibbonLast) {
    if (arg != 4) {
      const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
      RestartPattern(p + layout.headPattern);
      p[layout.currentFrame] = p[layout.firstFrame];
    }
    InitRibbonState(e, p);
    return;
  }
  // The chain record and the two empty records match none of these tests, so release leaves them
  // alone.
  if (arg == kRecordGroupVariant) {
    RestartPattern(p + kGroupVariantPatternAt);
    ResetTransformState(e, p);
  }
}

void TransformRelease(S_EFFECT_ELEMENT* e, void* p, u32 arg) {
  // Release gets no spawn context, so the tracker is taken from the link that kind 4 stored in the
  // particle.
  const S_TRANSFORM_TRACKER* tracker = LinkedTracker(e, p);
  const M44* t = TrackerWorld(tracker);
  switch (arg) {
    case 1:
      if (t) StoreField(Attr(e, p, kAttrPosition), Transform(LoadV4(Attr(e, p, 9)), *t));
      break;
    case 2: case 3: case 4: case 5: case 6: case 7: {
      V4 v = Transform(LoadV4(Attr(e, p, 9)), LoadM44(Attr(e, p, 12)));
      // Arguments 2 to 4 already hold the tracker in attribute 12; applying it here as well would
      // count it twice.
      if (arg >= 5 && t) v = Transform(v, *t);
      StoreField(Attr(e, p, kAttrPosition), v);
      break;
    }
    case 9:
      if (t) StoreField(Attr(e, p, kAttrMatrix), Multiply(LoadM44(Attr(e, p, 7)), *t));
      break;
    case 10: case 11: case 12: case 13: case 14: case 15: {
      M44 w = Multiply(LoadM44(Attr(e, p, 7)), LoadM44(Attr(e, p, 12)));
      // The same split for matrices: 10 to 12 had the tracker multiplied in at spawn, 13 to 15
      // take it now.
      if (arg >= 13 && t) w = Multiply(w, *t);
      StoreField(Attr(e, p, kAttrMatrix), w);
      break;
    }
    default: break;  // 0 and 8
  }
}

// Channels count red, green, blue, alpha, while the packed bytes lie blue, green, red, alpha:
// channel 0 is byte 2.
constexpr u32 kColourByteOf[4] = {2, 1, 0, 3};

bool ListRibbonKind(u32 kind) { return kind == kElementRibbon || kind == kElementRibbonLine || kind == kElementBlade; }

}  // namespace

// The element holds one i32 per attribute id from byte 32, so id 9 is read at 68. A negative value
// means the attribute is absent.
i32 ListAttributeOffset(const S_EFFECT_ELEMENT* e, u32 id) {
  assert(id < kListAttributeCount);
  return LoadField<i32>(reinterpret_cast<const u8*>(e) + 32 + 4 * id);
}

// Particle offsets past the split include a gap that the description lacks. With split 128 and gap
// 64, offset 208 is read at 144, while 128 itself does not move. The attribute must be present;
// ListCheck::Default repeats this arithmetic with bounds.
const u8* AttributeDefault(S_EFFECT_ELEMENT* e, u32 id) {
  const u8* record = reinterpret_cast<const u8*>(e);
  u32 at = static_cast<u32>(ListAttributeOffset(e, id));
  if (at > LoadField<u32>(record + kElementSplitOffsetAt)) at -= LoadField<u32>(record + kElementGapSizeAt);
  return ElementParams(e) + at;
}

// Returns -1 both for ids past the table and for attributes without a source.
i32 AttributeSourceOf(u32 id) { return id < kListAttributeCount ? kSourceMap[id] : -1; }

void PackColour(u8 out[4], f32 r, f32 g, f32 b, f32 a) {
  // Fractions are cut off, so 254.9 gives 254. Both ends are clamped before the cast, as
  // converting a float outside the range of u8 is undefined.
  auto byte = [](f32 v) -> u8 {
    if (!(v > 0.0f)) return 0;  // NaN too
    return v >= 255.0f ? 255 : static_cast<u8>(v);
  };
  out[0] = byte(b), out[1] = byte(g), out[2] = byte(r), out[3] = byte(a);
}

// The colour passes through unchanged without a generator. With a red factor of 0.5, red 200
// becomes 100; with 2 the product 400 is clamped to 255.
void ModulateColour(u8 out[4], const u8 colour[4], S_EMIT_TARGET* gen) {
  f32 k[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (gen)
    for (u32 i = 0; i < 4; ++i) k[i] = EmitTargetColourCurves[i].read(gen);
  u8 c[4];
  std::memcpy(c, colour, 4);
  PackColour(out, k[0] * c[2], k[1] * c[1], k[2] * c[0], k[3] * c[3]);
}

f32 UnpackColourByte(u8 v) {
  // The integer division rounds up to the next 1/4096, so 0 and 255 map to exactly 0 and 1. 128
  // becomes 2057 / 4096, and RepackColourByte turns that into 128 again.
  return static_cast<f32>((4096u * v + 254u) / 255u) / 4096.0f;
}

u8 RepackColourByte(f32 fraction) {
  // Rounds to the nearest byte. The step of 1/4096 is worth about 0.06 of a byte, so an unpacked
  // value that was not changed returns to its old byte.
  const f32 v = std::trunc(fraction * 255.0f + 0.5f);
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<u8>(v);
}

// The world matrix must already be built, because the offset is added to its translation along its
// own axes. With scale 2, default (1,0,0) and row 0 = (0,1,0) the particle moves 2 along y.
// Attribute 15 keeps the scaled offset.
void ApplyOffsetVector(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* /*context*/, i32 /*argument*/,
                       f32 scale) {
  const f32 k = (e->flags & kElementUnscaledOffset) ? 1.0f : scale;
  V4 v = LoadV4(AttributeDefault(e, 15));
  v = {v.x * k, v.y * k, v.z * k, v.w};
  StoreField(Attr(e, p, 15), v);
  M44 w = LoadM44(Attr(e, p, kAttrMatrix));
  for (u32 c = 0; c < 3; ++c) w.m[3][c] += v.x * w.m[0][c] + v.y * w.m[1][c] + v.z * w.m[2][c];
  w.m[3][3] += v.w;
  StoreField(Attr(e, p, kAttrMatrix), w);
}

void BuildWorldMatrix(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c) {
  M44 local = kIdentityMatrix;
  if (c->generator) RotationFromShapeAndCurve(c->generator, &local);
  // The spawn position replaces the translation after the product, so the frame contributes its
  // axes but not its place.
  M44 w = WithRow3(Multiply(local, c->frame), c->position);
  if (const M44* t = TrackerWorld(c->tracker)) w = Multiply(w, *t);
  StoreField(Attr(e, p, kAttrMatrix), w);
  // Attribute 7 gets the bare local rotation. If it shares storage with the world matrix it is
  // skipped, as the write would overwrite the matrix stored just above.
  if (Has(e, 7) && ListAttributeOffset(e, 7) != ListAttributeOffset(e, kAttrMatrix)) StoreField(Attr(e, p, 7), local);
}

bool EncodeDescriptionValue(u16 code, f32 value, u8* byte, u16* word) {
  // A low byte under 150 wraps to a huge selector and fails the range test. The mask then admits
  // the low bytes 150 to 153, 156, 157, 161 to 165 and 167; for others both outputs stay
  // untouched.
  const u32 selector = static_cast<u32>(code & 0xFF) - 150u;
  if (selector > 17 || !((0x2F8CFu >> selector) & 1)) return false;
  int e = 0;
  const f32 m = std::frexp(value, &e);
  // frexp gives a positive value a mantissa in 0.5 to 1, spread here over 0 to 255. 3 is 0.75 *
  // 2^2, so the byte is 127 and the word 130. Zero and negative values get byte 0.
  const f32 b = (2.0f * m - 1.0f) * 255.0f;
  *byte = b > 0.0f ? static_cast<u8>(std::fmin(b, 255.0f)) : 0;
  *word = static_cast<u16>(e + 128);
  return true;
}

bool PickPattern(const S_EFFECT_ELEMENT* e, f32 r, f32* out) {
  const u8* record = reinterpret_cast<const u8*>(e);
  const u16 mode = LoadField<u16>(record + 576);
  const u32 count = LoadField<u16>(record + 578);
  const u8* list = ResolveOffset<const u8>(reinterpret_cast<const i32*>(record + 580));
  if (mode == 1) {
    if (count == 0 || !list) return false;
    // Weights are consumed from the last entry to the first. With 0.5, 0.3, 0.2 and r = 0.6, r
    // drops to 0.4, then 0.1, and entry 0 is picked; r = 0.1 picks entry 2 at once. If r outlasts
    // all weights the last index is returned.
    for (u32 i = count; i-- > 0;) {
      const f32 w = LoadField<f32>(list + 4 * i);
      if (w > r) {
        *out = static_cast<f32>(i);
        return true;
      }
      r -= w;
    }
    *out = static_cast<f32>(count - 1);
    return true;
  }
  if (mode == 3 || mode == 5) {
    // The slot number is cut to a whole number: slot 0 yields 0 and slot k yields list entry k -
    // 1. With 4 entries r = 0.6 gives slot 2, hence entry 1. An r above 1 can go past the list and
    // is held at its last entry.
    const u32 k = static_cast<u32>(static_cast<f32>(count) * r);
    if (k == 0) {
      *out = 0.0f;
    } else {
      const u32 entry = k > count ? count - 1 : k - 1;
      *out = list ? LoadField<f32>(list + 4 * entry) : 0.0f;
    }
    return true;
  }
  return false;
}

// Arguments 0 to 3 say how many scalars from attribute 33 on are set, and 4 sets the vector in 14.
// Values come from the defaults, not from the particle, so a repeated run does not compound the
// scale.
void RunScaledSizeOp(S_EFFECT_ELEMENT* e, void* p, u32 arg, f32 s) {
  if (arg == 4) {
    const V4 d = LoadV4(AttributeDefault(e, 14));
    StoreField(Attr(e, p, 14), V4{s * d.x, s * d.y, s * d.z, d.w});
    return;
  }
  assert(arg < 4);
  for (u32 i = 0; i < arg; ++i) StoreField(Attr(e, p, 33 + i), s * LoadField<f32>(AttributeDefault(e, 33 + i)));
}

// Splits one channel of the packed colour in attribute 1 into a float of its own; argument 0 puts
// red into 36. The release run packs it again.
void RunColourUnpackOp(S_EFFECT_ELEMENT* e, void* p, u32 arg) {
  assert(arg < 4);
  StoreField(Attr(e, p, 36 + arg), UnpackColourByte(Attr(e, p, 1)[kColourByteOf[arg]]));
}

void RunRecordResetOp(S_EFFECT_ELEMENT* e, void* p, u32 arg) {
  if (arg == kRecordResetLeader) {
    // The group particle spawning into the chain now.
    assert(e->kind == kElementChain);
    // The leader link is read from the element, so it has to be set there before the list runs.
    std::memcpy(static_cast<u8*>(p) + kChainLeaderField, reinterpret_cast<const u8*>(e) + kChainLeaderAt, 8);
    return;
  }
  // Both ribbon layouts keep their sample ring where the kind says.
  assert(arg <= kRecordResetRibbonLast && ListRibbonKind(e->kind));
  InitRibbonState(e, p);
}

// Entries 2 and 3 copy sizes 33 and 34 into 61 and 62, and entries 0 and 1 multiply what is there
// by the tracker's row lengths, so a copy has to come first. Size 2 with a row of length 3 ends as
// 6. Entries 4 and 5 store a rotation in 18.
void RunWorldSizeOp(S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c, u32 entry) {
  const M44* t = TrackerWorld(c->tracker);
  auto rowLength = [](const M44& m, u32 r) {
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
  };
  auto scale = [&](u32 id, f32 k) { StoreField(Attr(e, p, id), LoadField<f32>(Attr(e, p, id)) * k); };
  auto rotation = [&](M44 n) {
    // Stores the transpose, which for orthonormal rows is the inverse rotation. Starting from
    // identity leaves the translation out.
    M44 out = kIdentityMatrix;
    for (u32 r = 0; r < 3; ++r)
      for (u32 col = 0; col < 3; ++col) out.m[r][col] = n.m[col][r];
    StoreField(Attr(e, p, 18), out);
  };
  switch (entry) {
    case 0: case 1:
      if (!t) break;
      scale(61, rowLength(*t, 0));
      if (entry == 1) scale(62, rowLength(*t, 1));
      break;
    case 2: case 3:
      std::memmove(Attr(e, p, 61), Attr(e, p, 33), 4);
      if (entry == 3) std::memmove(Attr(e, p, 62), Attr(e, p, 34), 4);
      break;
    case 4: {
      M44 n = RowsNormalised(c->frame);
      if (t) {
        const M44 tn = RowsNormalised(*t);
        M44 out;
        MatrixMultiplyAffine(&out, &n, &tn);
        n = out;
      }
      rotation(n);
      break;
    }
    case 5: rotation(RowsNormalised(c->frame)); break;
    default: assert(false && "world size entry past the table"); break;
  }
}

void RunParticleInitOps(const u8* list, S_EFFECT_ELEMENT* e, void* p, const S_SPAWN_CONTEXT* c) {
  const u32 n = LoadField<u32>(list);
  for (u32 i = 0; i < n; ++i) {
    const S_PARTICLE_OP op = LoadField<S_PARTICLE_OP>(list + 4 + 4 * i);
    // A negative argument would turn into a huge index here; the list check refuses those.
    const u32 arg = static_cast<u32>(static_cast<i32>(op.argument));
    switch (op.kind) {
      case 0: RecordInit(e, p, c, arg); break;
      case 1: TransformInit(e, p, c, arg); break;
      case 2: VelocityInit(e, p, c, arg); break;
      case 3: SecondVectorInit(e, p, c, arg); break;
      case 4:
        // The link is what TransformRelease reads later. A non-null tracker's count goes up by one
        // per run of this entry, and RunParticleReleaseOps does not lower it.
        StoreField(Attr(e, p, kAttrOwningEmitter), c->tracker);
        if (c->tracker) {
          u8* count = reinterpret_cast<u8*>(c->tracker) + kTrackerCountAt;
          StoreField<u32>(count, LoadField<u32>(count) + 1);
        }
        break;
      case 5: ValuePair(EmitTargetAttributeCurves[arg], e, p, c->generator); break;
      case 6: case 7: case 8: case 9: {
        const f32 s = GeneratorScale(c->generator);
        // kElementIgnoreScale holds the sizes at scale 1, but the offset still gets the real
        // scale, since it has a flag of its own. The sizes are set first, then the offset for
        // kinds 7 and 9, then the direction for 8 and 9.
        RunScaledSizeOp(e, p, arg, (e->flags & kElementIgnoreScale) ? 1.0f : s);
        if (op.kind == 7 || op.kind == 9) ApplyOffsetVector(e, p, c, op.argument, s);
        if (op.kind >= 8) DirectionVector(e, p, c, s);
        break;
      }
      case 10: RunColourUnpackOp(e, p, arg); break;
      case 11: ValuePair(EmitTargetColourCurves[arg], e, p, c->generator); break;
      case 12: case 13: case 14: case 15: CopyFromSource(e, p, static_cast<u32>(op.kind), arg, false); break;
      case 17:
        if (HasCollision(e)) {
          // The link is zeroed before the body is created, so creation does not start with bytes
          // left in the slot. Without collision the field is not touched.
          std::memset(Attr(e, p, kAttrCollisionBody), 0, 8);
          CreateCollisionBody(e, static_cast<S_EFFECT_PARTICLE*>(p));
        }
        break;
      case 16: RunRecordResetOp(e, p, arg); break;
      case 18: RunWorldSizeOp(e, p, c, arg); break;
      case 19: RunWorldSizeOp(e, p, c, arg + kWorldSizeSecondHalf); break;
      default: assert(false && "list kind the check refuses"); break;
    }
  }
}

void RunParticleReleaseOps(const u8* list, S_EFFECT_ELEMENT* e, void* p) {
  // A GPU element's list is checked as one never released.
  if (e->flags & kElementOnGPU) return;
  const u32 n = LoadField<u32>(list);
  // Backward order restores saved attributes before the entries that need them: with transform
  // entry 5 followed by copy 14 of attribute 20, attribute 9 is restored first and the position is
  // then rebuilt from it.
  for (u32 i = n; i-- > 0;) {
    const S_PARTICLE_OP op = LoadField<S_PARTICLE_OP>(list + 4 + 4 * i);
    const u32 arg = static_cast<u32>(static_cast<i32>(op.argument));
    switch (op.kind) {
      case 0: RecordRelease(e, p, arg); break;
      case 1: TransformRelease(e, p, arg); break;
      case 10: {
        // The float channel's value at this moment, not the spawn colour, goes back into the
        // packed byte.
        const f32 v = LoadField<f32>(Attr(e, p, 36 + arg));
        Attr(e, p, 1)[kColourByteOf[arg]] = RepackColourByte(v);
        break;
      }
      case 12: case 13: case 14: case 15: CopyFromSource(e, p, static_cast<u32>(op.kind), arg, true); break;
      default: break;  // nothing to undo (kinds 18 and 19 only run in lists never released)
    }
  }
}

namespace {

// One check of a list against its element.
class ListCheck {
 public:
  ListCheck(const u8* body, u64 size, const S_EFFECT_ELEMENT* e)
      : m_body(body), m_size(size), m_e(e), m_stride(0), m_description(nullptr) {}

  // An element without initialisers passes. Otherwise the stride and the entry count are read only
  // once their four bytes are known to lie inside the body, and one refused entry refuses the
  // list.
  [[nodiscard]] bool Run() {
    const auto* list = ResolveOffset<const u8>(&m_e->initialisers);
    if (!list) return true;
    m_description = ResolveOffset<const u8>(&m_e->params);
    if (!m_description || !Inside(m_description, 4) || !Inside(list, 4)) return false;
    m_stride = LoadField<u32>(m_description);
    const u32 n = LoadField<u32>(list);
    // Dividing the space left avoids an overflow in 4 * n. For a 100-byte body with the list at
    // 40, at most (100 - 40 - 4) / 4 = 14 entries fit.
    if (n > (m_size - static_cast<u64>(list - m_body) - 4) / 4) return false;
    for (u32 i = 0; i < n; ++i) {
      const S_PARTICLE_OP op = LoadField<S_PARTICLE_OP>(list + 4 + 4 * i);
      if (!Entry(op.kind, op.argument)) return false;
    }
    return true;
  }

 private:
  bool Inside(const u8* at, u64 bytes) const {
    // Compares against the space left, because at + bytes could wrap for large values. Zero bytes
    // at the very end are accepted.
    return at >= m_body && static_cast<u64>(at - m_body) <= m_size && bytes <= m_size - static_cast<u64>(at - m_body);
  }

  // Attribute `id` present, `bytes` of it inside the stride and clear of the
  // slot links, the ribbon's callback words and the pointer attributes.
  bool Attr(u32 id, u32 bytes) const {
    const i32 at = ListAttributeOffset(m_e, id);
    if (at < 0) return false;
    const u64 begin = static_cast<u64>(at), end = begin + bytes;
    if (end > m_stride) return false;
    // Ranges are half open, so an attribute may end exactly where the links begin, or begin where
    // they end.
    if (begin < kParticleLinksEnd && end > kParticleLinksBegin) return false;
    if (ListRibbonKind(m_e->kind) && begin < 64 && end > 48) return false;
    if (m_e->kind == kElementGroupVariant && begin < kGroupSplineAt + 8 && end > kGroupSplineAt) return false;
    for (u32 pointer : {kAttrOwningEmitter, kAttrCollisionBody}) {
      // A pointer attribute may be checked against itself, which kinds 4 and 17 need. Others must
      // stay clear: with a pointer at 96, a 16-byte attribute at 88 is refused.
      if (pointer == id) continue;
      const i32 ptr = ListAttributeOffset(m_e, pointer);
      if (ptr >= 0 && begin < static_cast<u64>(ptr) + 8 && end > static_cast<u64>(ptr)) return false;
    }
    return true;
  }
  bool Attrs(std::initializer_list<u32> ids, u32 bytes) const {
    for (u32 id : ids)
      if (!Attr(id, bytes)) return false;
    return true;
  }
  // The attribute's default lies inside the body (its offset, less the gap
  // past the split, stays in the description record's range).
  bool Default(u32 id, u32 bytes) const {
    const u8* record = reinterpret_cast<const u8*>(m_e);
    const u32 split = LoadField<u32>(record + kElementSplitOffsetAt);
    const u32 gap = LoadField<u32>(record + kElementGapSizeAt);
    // Callers test Attr first, since an absent attribute's -1 would become a huge offset here.
    u32 at = static_cast<u32>(ListAttributeOffset(m_e, id));
    if (at > split) {
      // Without this test a gap larger than the offset would wrap the subtraction.
      if (gap > at) return false;
      at -= gap;
    }
    return Inside(m_description + at, bytes);
  }
  bool Description(u64 bytes) const { return Inside(m_description, bytes); }

  // The release run of arguments 10-15 rebuilds the world matrix from the
  // local one, which their forward run need not have.
  bool Transform(u32 arg, bool released) const {
    if (arg >= kTransformArguments) return false;
    if (released && arg >= 10 && !Attr(7, 64)) return false;
    if (arg <= 7) {
      if (!Attr(kAttrPosition, 16)) return false;
      if (arg >= 1 && !Attr(9, 16)) return false;
      // Argument 0 needs just the position, 1 adds the local point, and 2 to 7 also write the
      // frame.
      return arg < 2 || Attr(12, 64);
    }
    if (!Attr(kAttrMatrix, 64)) return false;
    // Attribute 7 is optional here, but BuildWorldMatrix writes it whenever it is present, so it
    // has to fit.
    if (Has(m_e, 7) && !Attr(7, 64)) return false;
    if (arg == 9) return Attr(7, 64);
    if (arg == 8) return true;
    if (!Attr(12, 64)) return false;
    // Arguments 10 and 13 put the position into the frame and never write attribute 9.
    return arg == 10 || arg == 13 || Attr(9, 16);
  }

  bool Record(u32 arg) const {
    if (arg >= kRecordArguments) return false;
    if (arg == kRecordEmptyA || arg == kRecordEmptyB) return true;
    if (arg == kRecordQuad || arg == kRecordQuadLarge)
      return ParticleLayoutOf(m_e->kind) && m_stride >= 64 && Description(64);
    if (arg >= kRecordRibbonFirst && arg <= kRecordRibbonLast) {
      if (!ListRibbonKind(m_e->kind)) return false;
      const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(m_e->kind);
      return m_stride >= u64{layout.colour} + 4 && Description(arg == kRecordRibbonLast ? 136 : 88);
    }
    // The group body check sees to the pattern and the fixed fields.
    if (arg == kRecordGroupVariant)
      return m_e->kind == kElementGroupVariant && m_stride >= kGroupVariantMinStride &&
             Description(kGroupVariantParamsSize);
    if (arg == kRecordChain)
      return m_e->kind == kElementChain && m_stride >= ParticleLayoutOf(kElementChain)->minStride &&
             m_stride >= kChainOrientationAt + 4 && Description(kChainOrientationAt + 4);
    return false;  // records of kinds not built
  }

  bool Entry(i16 kind, i16 argument) const {
    if (argument < 0) return false;
    const u32 arg = static_cast<u32>(argument);
    // Elements without the GPU flag also go through RunParticleReleaseOps, so their entries must
    // be valid in both directions.
    const bool released = !(m_e->flags & kElementOnGPU);
    switch (kind) {
      case 0: return Record(arg);
      case 1: return Transform(arg, released);
      case 2: return arg < kVectorArguments && Attr(10, 16);
      case 3: return arg < kVectorArguments && Attr(11, 16);
      case 4: return Attr(kAttrOwningEmitter, 8);
      case 5: return arg < 8 && Attr(static_cast<u32>(EmitTargetAttributeCurves[arg].attribute), 4);
      case 6: case 7: case 8: case 9: {
        if (arg >= kScaledSizeArguments) return false;
        if (arg == 4 && !(Attr(14, 16) && Default(14, 16))) return false;
        for (u32 i = 0; arg < 4 && i < arg; ++i)
          if (!(Attr(33 + i, 4) && Default(33 + i, 4))) return false;
        if ((kind == 7 || kind == 9) && !(Attr(15, 16) && Default(15, 16) && Attr(kAttrMatrix, 64))) return false;
        if (kind >= 8 && !(Attr(16, 16) && Default(16, 16))) return false;
        // DirectionVector reads attribute 28 when it exists, so it is checked even though the
        // entry does not require it.
        if (kind >= 8 && Has(m_e, 28) && !Attr(28, 4)) return false;
        return true;
      }
      case 10: return arg < 4 && Attr(1, 4) && Attr(36 + arg, 4);
      case 11: return arg < 4 && Attr(36 + arg, 4);
      case 12: case 13: case 14: case 15: {
        if (arg >= kListAttributeCount || kSourceMap[arg] < 0) return false;
        const u32 bytes = kCopyBytes[kind - 12];
        // Both ends are checked as destinations, because release copies the other way.
        return Attr(arg, bytes) && Attr(static_cast<u32>(kSourceMap[arg]), bytes);
      }
      case 17: return Attr(kAttrCollisionBody, 8);
      case 18: case 19: {
        // The release run has no undo for these kinds, so lists that get released may not hold
        // them.
        if (released) return false;
        const u32 entry = arg + (kind == 19 ? kWorldSizeSecondHalf : 0);
        // Lists the attributes that RunWorldSizeOp touches for the same entry; a new case there
        // needs its counterpart here.
        switch (entry) {
          case 0: return Attr(61, 4);
          case 1: return Attrs({61, 62}, 4);
          case 2: return Attrs({61, 33}, 4);
          case 3: return Attrs({61, 62, 33, 34}, 4);
          case 4: case 5: return Attr(18, 64);
          default: return false;
        }
      }
      case 16:
        if (arg == kRecordResetLeader) return m_e->kind == kElementChain && m_stride >= kChainLeaderField + 8;
        return arg <= kRecordResetRibbonLast && ListRibbonKind(m_e->kind) &&
               m_stride >= RibbonMinStride(m_e->kind, 1);
      default: return false;
    }
  }

  const u8* m_body;
  u64 m_size;
  const S_EFFECT_ELEMENT* m_e;
  // Particle size in bytes from the description's first word, set by Run. 64 bits wide like the
  // offsets it is compared with, so their sums cannot wrap.
  u64 m_stride;
  const u8* m_description;
};

}  // namespace

bool CheckParticleOps(const u8* body, u64 size, const S_EFFECT_ELEMENT* e) { return ListCheck(body, size, e).Run(); }

}  // namespace orgl
