/*
 * Builds one-element ribbon bodies and ready particles for the tests, and reads the samples back
 * out of a particle's raw bytes. A spec becomes an element, a particle is allocated from that
 * element, and the accessors then find each field through the layout of the element's kind, so one
 * test body can serve ribbons, lines and blades. Nothing here checks offsets or slots; callers
 * have to stay within the particle's stride.
 */
#pragma once
// Ribbon elements for tests: a body of one ribbon element and particles as
// emission leaves them (draw item from the parameter block, ring state new).
#include <array>
#include <cstring>

#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/effect_ribbon.h"

namespace orgl::test {

struct RibbonSpec {
  u32 kind = kElementRibbon;
  u16 samples = 8;
  f32 interval = 0.1f;
  f32 decay = 0.0f;
  f32 weight = 0.0f;
  u8 flags = 0;
  u32 flags2 = 0;
  u16 itemFlags = 0;
  // Corners in the order u0, v0, u1, v1. The draw tests expect these very numbers.
  std::array<f32, 4> trailRect = {0.25f, 0.0f, 0.75f, 0.5f};
  std::array<f32, 4> headRect = {0.0f, 0.5f, 0.5f, 1.0f};
};

inline talv::fixtures::XfElement RibbonElement(const RibbonSpec& s) {
  talv::fixtures::XfElement el;
  el.kind = s.kind;
  el.flags2 = s.flags2;
  el.particleCount = 8;
  // Rounds the smallest stride up to a multiple of 8, so 145 would become 152; each particle holds
  // pointers that need this alignment.
  el.stride = static_cast<u32>((RibbonMinStride(s.kind, s.samples) + 7) & ~u64{7});
  el.params.assign(s.kind == kElementBlade ? 144 : 92, 0);
  const u16 type = kItemCallback;
  std::memcpy(el.params.data() + 28, &type, 2);
  std::memcpy(el.params.data() + 30, &s.itemFlags, 2);
  el.patternFrames = {s.headRect};
  // Flags sit at byte 0, the sample count at 2, then interval, decay and weight at 4, 8 and 12.
  // What is not written stays zero.
  el.kindFields.assign(20, 0);
  el.kindFields[0] = s.flags;
  std::memcpy(el.kindFields.data() + 2, &s.samples, 2);
  std::memcpy(el.kindFields.data() + 4, &s.interval, 4);
  std::memcpy(el.kindFields.data() + 8, &s.decay, 4);
  std::memcpy(el.kindFields.data() + 12, &s.weight, 4);
  // Lines carry no texture pattern, and the record check accepts them without one.
  if (s.kind != kElementRibbonLine)
    el.kindRecords = {{kRibbonTrailPatternAt, talv::fixtures::WriteTexturePattern(0, 0.0f, {s.trailRect})}};
  return el;
}

template <class T>
T& FieldAt(void* p, u32 offset) {
  return *reinterpret_cast<T*>(static_cast<u8*>(p) + offset);
}

// A particle as its emission leaves it before the first update.
inline S_EFFECT_PARTICLE* NewRibbonParticle(S_EFFECT_ELEMENT* e, f32 width = 1.0f, u32 colour = 0xFF808080u) {
  S_EFFECT_PARTICLE* p = AllocateParticle(e);
  if (!p) return nullptr;
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  // Brings in the draw item's start together with the callback at 48 and the element at 56;
  // without them the item could not be drawn.
  std::memcpy(reinterpret_cast<u8*>(p) + 32, ElementParams(e) + 32, 32);
  InitRibbonState(e, p);
  p->flags |= kParticleDrawn;
  FieldAt<f32>(p, layout.width) = width;
  FieldAt<u32>(p, layout.colour) = colour;
  FieldAt<f32>(p, layout.initial) = 1.0f;
  // A life this long keeps particles from expiring during a test.
  FieldAt<f32>(p, layout.life) = 1e30f;
  FieldAt<f32>(p, layout.age) = 0.0f;
  if (e->kind == kElementBlade) {
    const S_FLOAT_MATRIX44 m = kIdentityMatrix;
    std::memcpy(reinterpret_cast<u8*>(p) + kBladeMatrixAt, &m, sizeof m);
  } else {
    const S_FLOAT_VECTOR4 at = {0, 0, 0, 1};
    std::memcpy(reinterpret_cast<u8*>(p) + kRibbonPositionAt, &at, sizeof at);
  }
  return p;
}

// Writes the position field whatever the kind; a blade also needs its matrix moved.
inline void SetRibbonPosition(S_EFFECT_PARTICLE* p, f32 x, f32 y, f32 z) {
  const S_FLOAT_VECTOR4 at = {x, y, z, 1.0f};
  std::memcpy(reinterpret_cast<u8*>(p) + kRibbonPositionAt, &at, sizeof at);
}

inline u8* SampleOf(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, u32 slot) {
  return RibbonSample(RibbonLayoutOf(e->kind), p, slot);
}
inline f32 SampleAge(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, u32 slot) {
  return FieldAt<f32>(SampleOf(e, p, slot), RibbonLayoutOf(e->kind).sampleAge);
}
inline u8 SampleKey(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, u32 slot) {
  return SampleOf(e, p, slot)[RibbonLayoutOf(e->kind).sampleKey];
}
// Point 1 is the second edge and exists only in blade samples.
inline S_FLOAT_VECTOR4 SamplePoint(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, u32 slot, u32 point = 0) {
  S_FLOAT_VECTOR4 v;
  std::memcpy(&v, SampleOf(e, p, slot) + 16 * point, sizeof v);
  return v;
}
// Slots from head to tail in ring order.
inline std::vector<u32> RingSlots(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  const u32 n = RibbonSampleCount(e);
  std::vector<u32> slots;
  u32 slot = reinterpret_cast<u8*>(p)[layout.head];
  // Wraps after the last slot: with n = 8, head 6 and four in use, the order is 6, 7, 0, 1.
  for (u32 i = 0, count = RibbonSampleCountInUse(layout, p, n); i < count; ++i, slot = slot + 1 == n ? 0 : slot + 1)
    slots.push_back(slot);
  return slots;
}

}  // namespace orgl::test
