#pragma once
// Ribbon elements (kinds 4, 5, 6): each particle keeps a ring of samples of
// its path, taken at a fixed interval, optionally smoothed by a spline
// through the key samples, and draws the trail itself through a callback
// draw item: a camera-facing strip (4), a line (5) or a blade trail between
// two edges (6).
#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_element.h"

namespace orgl {

enum : u32 {
  kElementRibbon = 4,
  kElementRibbonLine = 5,
  kElementBlade = 6,
};

// Ribbon fields of the element record (after the standard part).
constexpr u32 kRibbonFlagsAt = 560;
constexpr u32 kRibbonSampleCountAt = 562;
constexpr u32 kRibbonIntervalAt = 564;
constexpr u32 kRibbonDecayAt = 568;
constexpr u32 kRibbonWeightAt = 572;
constexpr u32 kRibbonTrailPatternAt = 576;
constexpr u32 kRibbonElementSize = 580;
constexpr u32 kMaxRibbonSamples = 256;

// Ribbon flags.
constexpr u8 kRibbonHeadCap = 1u << 0;
constexpr u8 kRibbonFollowsFade = 1u << 1;
constexpr u8 kRibbonAlongV = 1u << 2;
constexpr u8 kRibbonBackwards = 1u << 3;
constexpr u8 kRibbonSmooth = 1u << 4;

// Where a kind's particle keeps its fields; samples hold one point (4, 5)
// or two (6).
struct S_RIBBON_LAYOUT {
  u32 head, tail, firstFrame, currentFrame;
  u32 colour, initial, width;
  u32 headPattern;  // S_PATTERN_STATE: its life and time are the particle's
  u32 life, age;
  u32 velocity[2], acceleration[2];
  u32 ring, sampleSize, points;
  u32 sampleAge, sampleIntensity, sampleColour, sampleKey;
  u32 itemBase, itemPerSample;  // item size = base + per sample x slots in use
};
const S_RIBBON_LAYOUT& RibbonLayoutOf(u32 kind);
// The particle stride the kind needs for n samples.
u64 RibbonMinStride(u32 kind, u32 samples);
// Kind 6's particle: matrix rows from 64 (edge axis the second), cap size.
constexpr u32 kBladeMatrixAt = 64;
constexpr u32 kBladeCapSizeAt = 144;
// Kinds 4, 5: the current position (w: the width while sampling).
constexpr u32 kRibbonPositionAt = 64;

// The element's fields.
inline u8 RibbonFlags(const S_EFFECT_ELEMENT* e) { return reinterpret_cast<const u8*>(e)[kRibbonFlagsAt]; }
inline u32 RibbonSampleCount(const S_EFFECT_ELEMENT* e) {
  return LoadField<u16>(reinterpret_cast<const u8*>(e) + kRibbonSampleCountAt);
}
inline f32 RibbonInterval(const S_EFFECT_ELEMENT* e) {
  return LoadField<f32>(reinterpret_cast<const u8*>(e) + kRibbonIntervalAt);
}
const S_TEXTURE_PATTERN* RibbonTrailPattern(S_EFFECT_ELEMENT* e);

// Sample accessors: slot s of the particle's ring.
u8* RibbonSample(const S_RIBBON_LAYOUT& layout, void* particle, u32 slot);
// Whether the head and tail bytes name slots of the ring (a slot's old
// bytes, or data written over them, may not).
inline bool RibbonRingValid(const S_RIBBON_LAYOUT& layout, const void* particle, u32 n) {
  const u8* p = static_cast<const u8*>(particle);
  return p[layout.head] < n && p[layout.tail] < n;
}
// Samples in use from head to tail in ring order (head = tail: one).
u32 RibbonSampleCountInUse(const S_RIBBON_LAYOUT& layout, const void* particle, u32 n);

// The attribute initialiser of the ribbon kinds: head and tail 0, the first
// sample's age -1 (the particle is new).
void InitRibbonState(S_EFFECT_ELEMENT* element, void* particle);

// The kinds' operations.
void RibbonUpdateParticle(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle, f32 step);
void RibbonUpdateParticles(S_EFFECT_ELEMENT* element, f32 step, bool withRegion);
void RibbonResetKind(S_EFFECT_ELEMENT* element);
void RibbonRegisterDraw(S_EFFECT_ELEMENT* element, IEffectEngine* reg, const CEffectCamera* camera);
u32 RibbonGetVertexCount(S_EFFECT_ELEMENT* element);
u8* RibbonGetColour(S_EFFECT_ELEMENT* element, void* record);
void RibbonSetBatchCallbacks(S_EFFECT_ELEMENT* element, S_POOL_BLOCK* block);

// Sampling and smoothing of one particle (kinds 4, 5 and kind 6). An
// interval that is not a positive finite number takes no new samples; at
// most N samples are added per step.
void SampleRibbon(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle, f32 step);
void SampleBlade(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle, f32 step);
void SmoothRibbon(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);
void SmoothBlade(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);

// ---- geometry (effect_ribbon_draw.cpp) ----

// The draw callbacks the kinds store at P+48 and in every particle.
void DrawRibbonStrip(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* context, const S_FLOAT_MATRIX44* transform);
void DrawRibbonLine(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* context, const S_FLOAT_MATRIX44* transform);
void DrawBladeTrail(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* context, const S_FLOAT_MATRIX44* transform);
EffectItemCallback RibbonDrawCallbackOf(u32 kind);

// Batch openers: a strip (primitive 4, sub-mode from the frame's first view
// word) or a line (primitive 2) of n vertices; null when refused (budgets
// as for every batch). `alpha` gives the alpha-test reference of items with
// flags bit 3. Closed with CloseBatch.
[[nodiscard]] S_EFFECT_VERTEX* BeginStripBatch(CEffectDrawContext* context, const S_EFFECT_DRAW_ITEM* item, u32 n,
                                               u8 alpha);
[[nodiscard]] S_EFFECT_VERTEX* BeginLineBatch(CEffectDrawContext* context, const S_EFFECT_DRAW_ITEM* item, u32 n,
                                              u8 alpha);
// Writes v with its position (x, y, z, 1) times the list transform (w kept
// as v carries it) at the cursor and moves the cursor on.
void WriteListVertex(CEffectDrawContext* context, S_EFFECT_VERTEX** cursor, const S_EFFECT_VERTEX& v);

// Small vector helpers of the ribbon code.
namespace ribbon_math {
using Vec4 = S_FLOAT_VECTOR4;
inline Vec4 Add(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 Sub(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 Scale(const Vec4& a, f32 s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline f32 Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec4 VecAt(const u8* p, u32 at) { return LoadField<Vec4>(p + at); }
}  // namespace ribbon_math

}  // namespace orgl
