// Ribbon elements: the particle update, the sampling of the path into the
// ring, the spline smoothing of new samples, the view test and the kinds'
// small operations.
#include "engine/effect/effect_ribbon.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/transform_tracker.h"
#include "platform/saturate.h"

namespace orgl {
namespace {

constexpr f32 kRibbonLifeSlack = 1.0000119f;
// Keeps the divisor in SampleCore's curve fit above zero when both squared lengths in it are zero.
constexpr f32 kSmoothEpsilon = 1.1920929e-5f;
constexpr f32 kRibbonKeyCap = 0.9988079f;
constexpr u8 kRibbonMinAlpha = 2;

// A ribbon has one point per sample, so its velocity and acceleration pairs repeat one offset; a
// blade has two edges and needs separate ones. The initialisers are positional, so a change to the
// struct's field order must be made in both tables.
constexpr S_RIBBON_LAYOUT kRibbonLayout = {
    80, 81, 82, 83, 84, 88, 92, 96, 104, 108, {112, 112}, {128, 128}, 144, 32, 1, 16, 20, 24, 28, 112, 32,
};
constexpr S_RIBBON_LAYOUT kBladeLayout = {
    128, 129, 130, 131, 132, 136, 140, 160, 168, 172, {176, 192}, {208, 224}, 240, 48, 2, 32, 36, 40, 44, 208, 48,
};

using ribbon_math::Vec4;
using ribbon_math::Add;
using ribbon_math::Sub;
using ribbon_math::Scale;
using ribbon_math::Dot3;
using ribbon_math::VecAt;


f32 F32At(const u8* p, u32 at) { return LoadField<f32>(p + at); }
void SetF32(u8* p, u32 at, f32 v) { StoreField(p + at, v); }
void SetVec(u8* p, u32 at, const Vec4& v) { StoreField(p + at, v); }

// The head moves down through the slots, so Previous leads to newer samples and Next to older
// ones, wrapping at the ends: with n = 4, slot 0 is preceded by 3 and slot 3 followed by 0.
u32 Previous(u32 slot, u32 n) { return slot == 0 ? n - 1 : slot - 1; }
u32 Next(u32 slot, u32 n) { return slot + 1 == n ? 0 : slot + 1; }

// The particle's current points: its position (4, 5), or edges A and B (6).
void CurrentPoints(const S_RIBBON_LAYOUT& layout, const u8* p, Vec4 out[2]) {
  // Single-point kinds leave out[1] unset, so callers must loop over layout.points and not over
  // both entries.
  if (layout.points == 1) {
    out[0] = VecAt(p, kRibbonPositionAt);
    return;
  }
  const f32 width = F32At(p, layout.width);
  out[0] = VecAt(p, kBladeMatrixAt + 48);
  out[1] = Add(out[0], Scale(VecAt(p, kBladeMatrixAt + 16), width));
}

// Adding 0.5 makes for rounding to the nearest step: an intensity of 0.5 at fade 1 reaches the
// conversion as 128.
u8 AlphaOfIntensity(f32 fade, f32 intensity) {
  // Out of the byte's range (or NaN) saturates instead of wrapping.
  return SaturateToInt<u8>(fade * intensity * 255.0f + 0.5f);
}

// A view over one particle's ring for the length of a sampling pass; it owns nothing. Its methods
// are const yet write through p, so the ring changes while fade, decay and colour stay as they
// were at the start.
struct S_SAMPLER {
  const S_RIBBON_LAYOUT& layout;
  u8* p;
  u32 n;
  f32 decay;
  f32 initial;
  f32 fade;
  u32 colour;

  u8* Sample(u32 slot) const { return RibbonSample(layout, p, slot); }
  u8& Head() const { return p[layout.head]; }
  u8& Tail() const { return p[layout.tail]; }
  f32 Age(u32 slot) const { return F32At(Sample(slot), layout.sampleAge); }
  Vec4 Point(u32 slot, u32 k) const { return VecAt(Sample(slot), 16 * k); }
  void SetPoint(u32 slot, u32 k, const Vec4& v) const { SetVec(Sample(slot), 16 * k, v); }
  // Age, intensity and the colour with the alpha of that intensity.
  void Stamp(u32 slot, f32 age, f32 intensity) const {
    u8* s = Sample(slot);
    SetF32(s, layout.sampleAge, age);
    SetF32(s, layout.sampleIntensity, intensity);
    // Keeps the low 24 bits of the particle's colour and replaces the top byte: 0xFF336699 with an
    // alpha of 128 becomes 0x80336699.
    const u32 word = (colour & 0xFFFFFF) | u32{AlphaOfIntensity(fade, intensity)} << 24;
    StoreField(s + layout.sampleColour, word);
  }
  void Age(u32 slot, f32 dt) const {
    u8* s = Sample(slot);
    // The decay compounds per call and so depends on how time is split: with a decay of 2, one
    // step of 0.5 leaves 1/2 of the intensity, two of 0.25 leave 1/2.25, about 0.44.
    const f32 intensity = F32At(s, layout.sampleIntensity) / (dt * decay + 1.0f);
    SetF32(s, layout.sampleIntensity, intensity);
    SetF32(s, layout.sampleAge, F32At(s, layout.sampleAge) + dt);
    // Only the alpha byte is rewritten, so an older sample keeps the colour it was taken with.
    s[layout.sampleColour + 3] = AlphaOfIntensity(fade, intensity);
  }
  // Head moves down; the ring drops its oldest when it meets the tail.
  void Advance() const {
    // Only the indexes move; the new head slot still holds old data until the caller sets its
    // points and stamps it. With n = 4, head 1 and tail 0, the head lands on 0 and pushes the tail
    // to 3, leaving four samples in use.
    Head() = static_cast<u8>(Previous(Head(), n));
    if (Head() == Tail()) Tail() = static_cast<u8>(Previous(Tail(), n));
  }
};

// Runs in four steps: age the ring, add samples for the time passed, trim the trail and store the
// draw size. The head sample's age serves as the clock, as it tells how long ago the path was last
// sampled.
void SampleCore(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* particle, f32 dt) {
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  u8* p = reinterpret_cast<u8*>(particle);
  const u8* record = reinterpret_cast<const u8*>(e);
  const u32 n = RibbonSampleCount(e);
  assert(n >= 1 && n <= kMaxRibbonSamples);  // checked with the body
  const f32 interval = RibbonInterval(e);
  const f32 weight = F32At(record, kRibbonWeightAt);
  const bool smooth = (RibbonFlags(e) & kRibbonSmooth) != 0;
  const bool ribbon = layout.points == 1;
  const S_SAMPLER r{layout,
                    p,
                    n,
                    F32At(record, kRibbonDecayAt),
                    F32At(p, layout.initial),
                    (RibbonFlags(e) & kRibbonFollowsFade) ? EffectBodyFadeFactor(ElementBody(e)) : 1.0f,
                    LoadField<u32>(p + layout.colour)};
  const f32 width = F32At(p, layout.width);
  Vec4 current[2];
  CurrentPoints(layout, p, current);
  // A ring whose indexes lie outside it starts anew.
  if (!RibbonRingValid(layout, p, n)) {
    // An age of -1 in a lone slot 0 marks a ring with no sample yet, as InitRibbonState leaves it,
    // so step 1 below takes a first sample.
    r.Head() = r.Tail() = 0;
    SetF32(r.Sample(0), layout.sampleAge, -1.0f);
  }

  // 1. Age the samples; a new particle takes its first.
  if (r.Head() == 0 && r.Tail() == 0 && r.Age(0) < 0.0f) {
    r.Stamp(0, dt, r.initial / (dt * r.decay + 1.0f));
    if (ribbon) {
      // A ribbon sample carries the width in w, so every blend of points below blends the width
      // along with the position.
      r.SetPoint(0, 0, {current[0].x, current[0].y, current[0].z, width});
    } else {
      r.SetPoint(0, 0, current[0]);
      r.SetPoint(0, 1, current[1]);
    }
    r.Sample(0)[layout.sampleKey] = 1;
  } else {
    // Each sample in use once (a lone sample 0 too).
    const u32 count = RibbonSampleCountInUse(layout, p, n);
    for (u32 i = 0, slot = r.Head(); i < count; ++i, slot = Next(slot, n)) r.Age(slot, dt);
  }

  // 2. New samples as the head sample grows older than the interval. An
  // interval that is no positive finite number would make their count
  // unbounded: none are taken then, and never more than the ring holds.
  const bool validInterval = interval > 0.0f && std::isfinite(interval);
  // From here on, a is the age of the sample being worked on and counts down by one interval for
  // each new one.
  f32 a = r.Age(r.Head());
  if (validInterval && a > interval) {
    if (ribbon) {
      current[0].w = width;
      SetF32(p, kRibbonPositionAt + 12, width);
    }
    const f32 quotient = a / interval;
    // An age of 0.35 with an interval of 0.1 gives 3 samples. The limit is applied to the float,
    // as a huge quotient would not fit the u32 conversion.
    const u32 count = quotient >= static_cast<f32>(n) ? n : static_cast<u32>(quotient);
    // With one sample there is no earlier motion to follow, so the new samples lie on a straight
    // line. The velocity is stored, with zero acceleration, as the start for the next curve.
    if (r.Head() == r.Tail()) {
      Vec4 v[2];
      for (u32 k = 0; k < layout.points; ++k) {
        v[k] = Scale(Sub(current[k], r.Point(r.Head(), k)), 1.0f / a);
        SetVec(p, layout.velocity[k], v[k]);
        SetVec(p, layout.acceleration[k], {0, 0, 0, 0});
      }
      for (u32 i = 0; i < count; ++i) {
        a -= interval;
        r.Advance();
        // With the old sample at x = 0 aged 0.35, the current point at x = 7 and an interval of
        // 0.1, the velocity is 20; the new samples have ages 0.25, 0.15 and 0.05 and lie at 2, 4
        // and 6.
        for (u32 k = 0; k < layout.points; ++k) r.SetPoint(r.Head(), k, Sub(current[k], Scale(v[k], a)));
        r.Stamp(r.Head(), a, r.initial / (a * r.decay + 1.0f));
        r.Sample(r.Head())[layout.sampleKey] = 0;
      }
    } else {
      const f32 k1 = 1.0f / a, g = (a - dt) * 0.5f, h = dt - a;
      const f32 span = static_cast<f32>(count) * interval;
      Vec4 p0[2], v[2], b[2], c[2];
      for (u32 k = 0; k < layout.points; ++k) {
        p0[k] = r.Point(r.Head(), k);
        v[k] = VecAt(p, layout.velocity[k]);
        const Vec4 acc = VecAt(p, layout.acceleration[k]);
        const Vec4 d = Sub(current[k], p0[k]);
        // How far the stored velocity departs from the straight slope d / a. If it is zero, b and
        // c vanish too and the curve becomes a line.
        const Vec4 u = Sub(v[k], Scale(d, k1));
        const Vec4 e3 = Add(Scale(Add(Scale(acc, g), v[k]), h), d);
        const f32 q = Dot3(e3, e3) * k1 * k1;
        // Sets the share of the cubic term. When e3 is zero, q is zero and s is its full 1 / a²; a
        // growing q lowers it.
        const f32 s = (1.0f - q / (Dot3(u, u) * weight + q + kSmoothEpsilon)) * k1 * k1;
        c[k] = Scale(u, s);
        // Chosen so that p0 + v·a + b·a² + c·a³ is exactly the current point whatever s came out
        // as: the b and c terms reduce to -u·a, and (v - u)·a is d.
        b[k] = Sub(Scale(u, -k1), Scale(c[k], a));
        // Stores the curve's slope at the newest sample, where the next curve will start. The
        // local v stays unchanged, since the loop below still evaluates the present curve with it.
        SetVec(p, layout.velocity[k],
               Add(v[k], Add(Scale(b[k], 2.0f * span), Scale(c[k], 3.0f * span * span))));
        SetVec(p, layout.acceleration[k], Add(Scale(b[k], 2.0f), Scale(c[k], 3.0f * span)));
      }
      f32 t = 0.0f;
      for (u32 i = 1; i <= count; ++i) {
        t += interval;
        a -= interval;
        r.Advance();
        const bool newest = i == count;
        // With smoothing on, only the newest sample gets its position here. The ones between hold
        // old data in their reused slots until SmoothCore fills them, so the smoothing call must
        // follow.
        if (!smooth || newest) {
          for (u32 k = 0; k < layout.points; ++k)
            r.SetPoint(r.Head(), k,
                       Add(p0[k], Add(Scale(v[k], t), Add(Scale(b[k], t * t), Scale(c[k], t * t * t)))));
        }
        r.Stamp(r.Head(), a, r.initial / (a * r.decay + 1.0f));
        r.Sample(r.Head())[layout.sampleKey] = newest ? 1 : 0;
      }
    }
    // Undoes the width put in w above. RibbonRegisterDraw derives the w of its centre from this
    // value, and 1 · 0.5 + 0.5 gives the 1 a point needs.
    if (ribbon) SetF32(p, kRibbonPositionAt + 12, 1.0f);
    // Dropping old samples can leave an unkeyed one at the tail. Smoothing does not move samples
    // after the last key, so the tail is made one and the spline spans the whole trail.
    r.Sample(r.Tail())[layout.sampleKey] = 1;
  }

  // 3. The trail ends (N - 1) intervals back: the tail moves towards the
  // sample before it. A lone sample has none before it.
  if (validInterval) {
    const f32 longest = static_cast<f32>(n - 1) * interval;
    const u32 tail = r.Tail();
    const f32 tailAge = r.Age(tail);
    if (tailAge > longest) {
      // A lone sample stands in as its own neighbour; its age then exceeds the limit too, and the
      // copy below avoids dividing by a zero age difference.
      const u32 before = r.Head() == tail ? tail : Previous(tail, n);
      const f32 beforeAge = r.Age(before);
      for (u32 k = 0; k < layout.points; ++k) {
        if (beforeAge >= longest) {
          r.SetPoint(tail, k, r.Point(before, k));
        } else {
          // With n = 5 and an interval of 0.1 the trail ends at age 0.4. A tail of age 0.45 after
          // a sample of age 0.35 gives f = 0.5, so the tail moves halfway towards it and its age
          // becomes 0.4.
          const f32 f = (longest - beforeAge) / (tailAge - beforeAge);
          r.SetPoint(tail, k, Add(Scale(r.Point(tail, k), f), Scale(r.Point(before, k), 1.0f - f)));
        }
      }
      SetF32(r.Sample(tail), layout.sampleAge, longest);
    }
  }

  // 4. The callback item's size covers the slots in use.
  const u32 slots = r.Tail() < r.Head() ? n : r.Tail() + 1u;
  // Counts slots from 0 and not samples in use: head 0 and tail 3 need 4 slots, but once the ring
  // wraps, as with head 6 and tail 1 of 8, all 8 are covered.
  StoreField(p + 36, layout.itemBase + layout.itemPerSample * slots);
}

// The spline's block, made once per thread for the largest ring.
void* SplineScratch() {
  // One block per thread lets particles be smoothed in parallel without sharing it. The u64
  // elements align it to that type, and adding 7 rounds the byte size up: 100 bytes take 13 words.
  thread_local std::vector<u64> block(static_cast<size_t>((SplineBlockSize(kMaxRibbonSamples) + 7) / 8));
  return block.data();
}

// Fits a spline through the current point and the keyed samples, then moves the samples between
// onto it. Positions come from the ages, so the points stay where the path was at that time.
void SmoothCore(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* particle) {
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  u8* p = reinterpret_cast<u8*>(particle);
  const u32 n = RibbonSampleCount(e);
  if (!RibbonRingValid(layout, p, n)) return;
  const u32 count = RibbonSampleCountInUse(layout, p, n);
  u16 slots[kMaxRibbonSamples];
  u32 keys = 0;
  for (u32 i = 0, slot = p[layout.head]; i < count; ++i, slot = Next(slot, n)) {
    slots[i] = static_cast<u16>(slot);
    if (RibbonSample(layout, p, slot)[layout.sampleKey]) ++keys;
  }
  // Nothing lies between the keys if every sample is one, and fewer than two keys span no segment.
  if (keys == count || keys < 2) return;
  auto age = [&](u32 i) { return F32At(RibbonSample(layout, p, slots[i]), layout.sampleAge); };
  auto keyed = [&](u32 i) { return RibbonSample(layout, p, slots[i])[layout.sampleKey] != 0; };

  // The spline parameter of each sample; NaN keeps the sample as it is (a
  // later key, or a sample before the first key or after the last).
  f32 param[kMaxRibbonSamples];
  i32 nextKey[kMaxRibbonSamples];
  i32 following = -1;
  for (u32 i = count; i-- > 0;) {
    // Stored before following is updated, so a key refers to the next older key and not to itself;
    // -1 means there is none.
    nextKey[i] = following;
    if (keyed(i)) following = static_cast<i32>(i);
  }
  i32 j = -1, lastKey = -1;
  for (u32 i = 0; i < count; ++i) {
    param[i] = std::nanf("");
    const i32 nk = nextKey[i];
    if (keyed(i)) {
      ++j;
      // Spline key 0 is the particle's current point at age 0, not the newest keyed sample, so
      // that sample is itself placed on the first segment. With ages 0.1 and 0.4 for the first two
      // keys it gets 0.25.
      if (j == 0 && nk >= 0 && age(static_cast<u32>(nk)) != 0.0f) param[i] = age(i) / age(static_cast<u32>(nk));
      lastKey = static_cast<i32>(i);
      continue;
    }
    if (j < 0 || nk < 0) continue;
    if (j == 0) {
      const f32 end = age(static_cast<u32>(nk));
      if (end != 0.0f) param[i] = age(i) / end;
    } else {
      const f32 from = age(static_cast<u32>(lastKey)), span = age(static_cast<u32>(nk)) - from;
      // Each segment between keys is one unit long. With keys at ages 0.4 and 0.8 and j = 1, a
      // sample of age 0.5 gets 1 + 0.1 / 0.4 = 1.25.
      if (span != 0.0f) param[i] = static_cast<f32>(j) + (age(i) - from) / span;
    }
  }

  Vec4 current[2];
  CurrentPoints(layout, p, current);
  if (layout.points == 1) current[0].w = F32At(p, layout.width);
  S_CUBIC_SPLINE* spline = SplineInit(SplineScratch(), keys);
  for (u32 k = 0; k < layout.points; ++k) {
    // The second edge of a blade reuses the scratch block, so the first edge must be fully
    // evaluated by then. The parameters in param serve both, as the edges share their sample's
    // age.
    if (k > 0) spline = SplineInit(SplineScratch(), keys);
    u32 key = 0;
    for (u32 i = 0; i < count; ++i) {
      if (!keyed(i)) continue;
      // All keys are read and solved before any sample is written, so moving the first keyed
      // sample cannot bend the curve being evaluated.
      SplineSetKey(spline, key, key == 0 ? current[k] : VecAt(RibbonSample(layout, p, slots[i]), 16 * k));
      ++key;
    }
    SplineSolve(spline);
    for (u32 i = 0; i < count; ++i) {
      if (std::isnan(param[i])) continue;
      Vec4 v;
      SplineEvaluate(spline, &v, param[i]);
      SetVec(RibbonSample(layout, p, slots[i]), 16 * k, v);
    }
  }
}

void ApplyRibbonList(i32* list, u32 count, S_EFFECT_PARTICLE* p, f32 step) {
  i32* entries = ResolveOffset<i32>(list);
  if (!entries) return;
  for (u32 i = 0; i < count; ++i)
    if (auto* m = ResolveOffset<S_PARTICLE_MODULE>(&entries[i])) ApplyModule(m, p, p, step);
}

// A frame position as the u8 the particle keeps (NaN and huge values: 0).
u8 FrameByte(f32 frame) {
  if (!(std::fabs(frame) < 2147483520.0f)) return 0;
  // Unlike alpha, the value wraps instead of saturating: a frame of 300.7 is cut to 300 and kept
  // as 44.
  return static_cast<u8>(static_cast<i32>(frame));
}

}  // namespace

// Every kind but the blade gets the ribbon layout; the kind is not checked here.
const S_RIBBON_LAYOUT& RibbonLayoutOf(u32 kind) { return kind == kElementBlade ? kBladeLayout : kRibbonLayout; }

u64 RibbonMinStride(u32 kind, u32 samples) {
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(kind);
  // Widened before the multiplication, so a huge sample count cannot wrap to a small stride.
  return layout.ring + u64{layout.sampleSize} * samples;
}

const S_TEXTURE_PATTERN* RibbonTrailPattern(S_EFFECT_ELEMENT* e) {
  return ResolveOffset<const S_TEXTURE_PATTERN>(reinterpret_cast<i32*>(reinterpret_cast<u8*>(e) + kRibbonTrailPatternAt));
}

// The slot is not checked and must be below the ring's sample count, which RibbonRingValid
// establishes for the head and tail.
u8* RibbonSample(const S_RIBBON_LAYOUT& layout, void* particle, u32 slot) {
  return static_cast<u8*>(particle) + layout.ring + layout.sampleSize * slot;
}

u32 RibbonSampleCountInUse(const S_RIBBON_LAYOUT& layout, const void* particle, u32 n) {
  const u8* p = static_cast<const u8*>(particle);
  // With 8 slots, head 6 and tail 1 the sum is -4, and adding 8 gives the four slots 6, 7, 0 and
  // 1. A full ring such as head 3 and tail 2 gives 0 and so counts as 8.
  const i32 count = i32{p[layout.tail]} - i32{p[layout.head]} + 1;
  return static_cast<u32>(count < 1 ? count + static_cast<i32>(n) : count);
}

void InitRibbonState(S_EFFECT_ELEMENT* e, void* particle) {
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  u8* p = static_cast<u8*>(particle);
  p[layout.head] = p[layout.tail] = 0;
  // Until SampleCore takes the first sample, the ring counts one slot in use although its points
  // have not been written.
  SetF32(RibbonSample(layout, p, 0), layout.sampleAge, -1.0f);
}

void SampleRibbon(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, f32 step) {
  assert(e->kind == kElementRibbon || e->kind == kElementRibbonLine);
  SampleCore(e, p, step);
  if (RibbonFlags(e) & kRibbonSmooth) SmoothRibbon(e, p);
}

void SampleBlade(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, f32 step) {
  assert(e->kind == kElementBlade);
  SampleCore(e, p, step);
  if (RibbonFlags(e) & kRibbonSmooth) SmoothBlade(e, p);
}

void SmoothRibbon(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) { SmoothCore(e, p); }
void SmoothBlade(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) { SmoothCore(e, p); }

// Follows the same order as UpdateParticle, with sampling after the motion step so that the trail
// records where the particle is at the end of this step.
void RibbonUpdateParticle(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* particle, f32 step) {
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  u8* p = reinterpret_cast<u8*>(particle);
  S_POOL_BLOCK* block = e->cursor;
  const f32 age = F32At(p, layout.age) + step;
  SetF32(p, layout.age, age);
  if ((e->flags2 & kEndAtLife) && age * kRibbonLifeSlack >= F32At(p, layout.life)) {
    EndParticle(e, particle, block);
    return;
  }
  // A pointer and not a copy, so the tests below see the alpha each list has just written.
  const u8* alpha = p + layout.colour + 3;
  ApplyRibbonList(&e->firstList, e->firstListCount, particle, step);
  if (e->firstListCount != 0 && (e->flags2 & kEndBelowAlpha) && *alpha < kRibbonMinAlpha) {
    EndParticle(e, particle, block);
    return;
  }
  ApplyRibbonList(&e->secondList, e->secondListCount, particle, step);
  if ((e->flags2 & kDrawnFollowsAlpha) && u64{e->firstListCount} + e->secondListCount != 0) {
    if (*alpha >= kRibbonMinAlpha) {
      particle->flags |= kParticleDrawn;
    } else {
      particle->flags &= static_cast<u16>(~kParticleDrawn);
    }
  }
  if (auto* motion = ResolveOffset<S_MODULE_HEAD>(&e->motionModule)) {
    if (!(particle->flags & kParticleMotionFrozen)) StepMotion(motion, e, particle, step);
    if (e->collisionGroup) SyncCollisionBody(e, particle);
  }
  // Line ribbons skip this block, as their patterns are not known to be present.
  if (e->kind != kElementRibbonLine) {
    // Both patterns are there for these kinds (checked with the body).
    const auto* head = ResolveOffset<const S_TEXTURE_PATTERN>(&e->texturePattern);
    const S_TEXTURE_PATTERN* trail = RibbonTrailPattern(e);
    assert(head && trail);
    TexturePatternOperations[static_cast<u32>(head->kind)].update(
        head, reinterpret_cast<S_PATTERN_STATE*>(p + layout.headPattern));
    const f32 frame = static_cast<f32>(p[layout.currentFrame]);
    const f32 position = TexturePatternOperations[static_cast<u32>(trail->kind)].positionAt(
        trail, &frame, p[layout.firstFrame], F32At(p, layout.age), F32At(p, layout.life));
    // Only a whole byte is kept between steps, so positionAt starts from an integer frame each
    // time.
    p[layout.currentFrame] = FrameByte(position);
  }
  if (e->kind == kElementBlade) {
    SampleBlade(e, particle, step);
  } else {
    SampleRibbon(e, particle, step);
  }
  if (auto* region = ResolveOffset<S_REGION_ACTION>(&e->regionAction)) RunRegionAction(region, e, particle);
}

void RibbonResetKind(S_EFFECT_ELEMENT* e) {
  // Runs first so that it cannot overwrite the callback and element pointer stored next. The
  // pointer is the element's address, so these fields hold only while the element stays in place.
  ResetKind(e);
  u8* params = ElementParams(e);
  StoreField(params + 48, RibbonDrawCallbackOf(e->kind));
  StoreField(params + 56, e);
}

void RibbonRegisterDraw(S_EFFECT_ELEMENT* e, IEffectEngine* reg, const CEffectCamera* camera) {
  const S_RIBBON_LAYOUT& layout = RibbonLayoutOf(e->kind);
  const S_FLOAT_MATRIX44& projection = camera->effectProjection;
  const f32 rx = 0.5f * projection.m[0][0], ry = 0.5f * projection.m[1][1];
  const f32 rz = 0.5f * std::fabs(projection.m[2][2] + projection.m[2][3]);
  // Lower bound for the sort key: a near plane of 0.1 and a far plane of 100 give about 0.001.
  const f32 floor = camera->nearZ / camera->farZ * kRibbonLifeSlack;
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    e->cursor = block;
    auto* particle = reinterpret_cast<S_EFFECT_PARTICLE*>(block->firstLive);
    while (particle) {
      S_EFFECT_PARTICLE* next = particle->next;
      u8* p = reinterpret_cast<u8*>(particle);
      // The tail index is used to read a sample below, so a particle with an invalid ring is
      // passed over: neither drawn nor ended.
      if (!RibbonRingValid(layout, p, RibbonSampleCount(e))) {
        particle = next;
        continue;
      }
      const Vec4 head = VecAt(p, layout.points == 1 ? kRibbonPositionAt : kBladeMatrixAt + 48);
      const Vec4 tail = VecAt(RibbonSample(layout, p, p[layout.tail]), 0);
      const Vec4 centre = {(head.x + tail.x) * 0.5f, (head.y + tail.y) * 0.5f, (head.z + tail.z) * 0.5f,
                           head.w * 0.5f + 0.5f};
      const Vec4 d = Sub(head, tail);
      // Acts as a diameter, since rx, ry and rz are halved. Ends 4 apart with a width of 1 give 5
      // and so 2.5 each way, where the ends lie 2 from the centre; the width is what is left for
      // the trail to spread.
      const f32 radius = std::sqrt(Dot3(d, d)) + F32At(p, layout.width);
      Vec4 clip;
      Vec4Transform(&clip, &camera->effectViewProjection, &centre);
      const f32 w = std::fabs(clip.w);
      const f32 ex = radius * rx, ey = radius * ry, ez = radius * rz;
      const bool inside = clip.x + ex > -w && clip.x - ex < w && clip.y + ey > -w && clip.y - ey < w &&
                          clip.z + ez > -w && clip.z - ez < w;
      if (inside) {
        if (particle->flags & kParticleDrawn) {
          f32 key = w < kRibbonKeyCap ? w : kRibbonKeyCap;
          if (key < floor) key = floor;
          reg->RegisterSortedDrawItem(particle->drawState, key);
        }
      } else if (e->flags2 & kEndOutsideView) {
        EndParticle(e, particle, block);
      }
      particle = next;
    }
  }
}

u32 RibbonGetVertexCount(S_EFFECT_ELEMENT* e) {
  // For a ring of 8 a line takes 9 vertices and the other kinds 18, two for each of n + 1 points;
  // a head cap brings that to 22.
  const u32 n = RibbonSampleCount(e);
  if (e->kind == kElementRibbonLine) return n + 1;
  return 2 * n + 2 + ((RibbonFlags(e) & kRibbonHeadCap) ? 4 : 0);
}

u8* RibbonGetColour(S_EFFECT_ELEMENT* e, void* record) {
  return static_cast<u8*>(record) + RibbonLayoutOf(e->kind).colour;
}

void RibbonSetBatchCallbacks(S_EFFECT_ELEMENT* e, S_POOL_BLOCK* block) {
  const EffectItemCallback callback = RibbonDrawCallbackOf(e->kind);
  // Walks the free list only, so particles already live in the block are not changed. The offsets
  // match those RibbonResetKind fills in the element's parameters.
  for (S_PARTICLE_SLOT* slot = block->firstFree; slot; slot = slot->next) {
    StoreField(reinterpret_cast<u8*>(slot) + 48, callback);
    StoreField(reinterpret_cast<u8*>(slot) + 56, e);
  }
}

}  // namespace orgl
