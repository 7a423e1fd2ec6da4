/*
 * Evaluates time envelopes from the seven floats F0-F6 of a record and tells when one has run out.
 * EnvelopeOperations gives each kind an evaluator, a scaled evaluator and an alive test, and
 * InstallEnvelopes hands the table to the time-curve code. Curve kinds depend on time alone, while
 * decay kinds also take the current value and the step length, so their callers must feed the last
 * result back in.
 */
#include "engine/effect/particle_envelope.h"

#include <algorithm>
#include <cstring>

namespace orgl {
namespace envelope_rows {

// Once its motion is over, an envelope stays alive if its end value is above this; zero and
// negative end values let it finish.
constexpr f32 kAliveEps = 0.0011920929f;

struct Params {
  f32 f[7];
};
Params Load(const void* e) {
  Params p;
  std::memcpy(p.f, static_cast<const u8*>(e) + kEnvelopeParamOffset, sizeof p.f);
  return p;
}

// NaN stays NaN: both comparisons fail.
f32 Clamp01(f32 x) {
  if (x <= 0.0f) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  return x;
}
// The slope is zero at both ends. Callers pass u in 0 to 1: 0.25 gives 2.5 * 0.0625 = 0.15625.
f32 Smooth(f32 u) { return (3.0f - 2.0f * u) * u * u; }
// From 10 toward 2 at rate 1 over d = 1 gives 2 + 8 / 2 = 6. Two half steps give about 5.56, so
// the result depends on how time is cut into steps.
f32 Decay(f32 from, f32 target, f32 rate, f32 d) { return target + (from - target) / (1.0f + rate * d); }

using Shape = f32 (*)(f32);
f32 Linear(f32 u) { return u; }

// ---- curve kinds -----------------------------------------------------------

template <Shape S>
f32 Ramp(const Params& p, f32 t) {
  // With F0 = -1 and F1 = 0.5 the ramp leaves F2 at t = 2 and reaches F2 + F3 at t = 4.
  return p.f[2] + p.f[3] * S(Clamp01(p.f[0] + p.f[1] * t));
}
template <Shape S1, Shape S2>
f32 TwoRamps(const Params& p, f32 t) {
  return p.f[4] + p.f[5] * S1(Clamp01(p.f[0] + p.f[1] * t)) + p.f[6] * S2(Clamp01(p.f[2] + p.f[3] * t));
}

bool AliveA(const Params& p, f32 t) { return p.f[0] + p.f[1] * t < 1.0f || p.f[2] + p.f[3] > kAliveEps; }
bool AliveB(const Params& p, f32 t) { return p.f[2] + p.f[3] * t < 1.0f || p.f[4] + p.f[5] + p.f[6] > kAliveEps; }
// For a positive rate, at most 1 / (1 + 8) of the gap to the target is left 8 / rate after the
// decay began.
bool AliveC(const Params& p, f32 t) { return p.f[2] + 8.0f / p.f[3] > t || p.f[6] > kAliveEps; }
bool AliveD(const Params& p, f32 t) { return p.f[0] + 8.0f / p.f[1] > t || p.f[3] > kAliveEps; }

template <f32 (*Curve)(const Params&, f32)>
f32 CurveEval(void* e, f32, f32 t, f32) {
  return Curve(Load(e), t);
}
template <f32 (*Curve)(const Params&, f32)>
f32 CurveEvalScaled(void* e, f32, f32 t, f32 s, f32) {
  return s * Curve(Load(e), t);
}

// ---- decay kinds (s scales start and target values, never c) ----------------

// One phase from `start` at time T: before it the start, inside the last
// step from the start over d, later from c over L. d <= L is !(L < d).
f32 Phase(f32 start, f32 target, f32 rate, f32 T, f32 c, f32 t, f32 L) {
  const f32 d = t - T;
  if (!(L < d)) {
    if (!(0.0f < d)) return start;
    return Decay(start, target, rate, d);
  }
  return Decay(c, target, rate, L);
}

f32 Decay1(const Params& p, f32 c, f32 t, f32 s, f32 L) { return Phase(s * p.f[2], s * p.f[3], p.f[1], p.f[0], c, t, L); }

template <Shape S>
f32 RampThenDecay(const Params& p, f32 c, f32 t, f32 s, f32 L) {
  // The ramp's value at t is the decay's start, so Phase returns it unchanged until F2.
  const f32 v = s * (p.f[4] + p.f[5] * S(Clamp01(p.f[0] + p.f[1] * t)));
  return Phase(v, s * p.f[6], p.f[3], p.f[2], c, t, L);
}

template <Shape S>
f32 DecayThenRamp(const Params& p, f32 c, f32 t, f32 s, f32 L) {
  const f32 d = t - p.f[0];
  f32 source, step;
  if (!(L < d)) {
    if (!(0.0f < d)) return s * p.f[4];
    source = s * p.f[4], step = d;
  } else {
    source = c, step = L;
  }
  const f32 u = p.f[2] + p.f[3] * t;
  // Up to the ramp's start the value decays toward F5; past it the result comes from F5 and F6 and
  // no longer uses c.
  if (u <= 0.0f) return Decay(source, s * p.f[5], p.f[1], step);
  return s * (p.f[5] + p.f[6] * S(std::min(u, 1.0f)));
}

f32 DecayThenDecay(const Params& p, f32 c, f32 t, f32 s, f32 L) {
  const f32 d1 = t - p.f[0];
  f32 source, step;
  if (!(L < d1)) {
    if (!(0.0f < d1)) return s * p.f[4];
    source = s * p.f[4], step = d1;
  } else {
    source = c, step = L;
  }
  const f32 d2 = t - p.f[2];
  // A step wholly past F2 runs the second decay alone. One that crosses F2 runs the first over the
  // whole step, then the second over d2.
  if (step < d2) return Decay(source, s * p.f[6], p.f[3], step);
  const f32 w = Decay(source, s * p.f[5], p.f[1], step);
  if (!(0.0f < d2)) return w;
  return Decay(w, s * p.f[6], p.f[3], d2);
}

template <f32 (*D)(const Params&, f32, f32, f32, f32)>
f32 DecayEval(void* e, f32 c, f32 t, f32 L) {
  return D(Load(e), c, t, 1.0f, L);
}
template <f32 (*D)(const Params&, f32, f32, f32, f32)>
f32 DecayEvalScaled(void* e, f32 c, f32 t, f32 s, f32 L) {
  return D(Load(e), c, t, s, L);
}

template <bool (*A)(const Params&, f32)>
bool Alive(void* e, f32 t) {
  return A(Load(e), t);
}
void Nothing(void*) {}

#define CURVE_ROW(fn, alive) {envelope_rows::CurveEval<fn>, envelope_rows::CurveEvalScaled<fn>, envelope_rows::Alive<alive>, envelope_rows::Nothing, envelope_rows::Nothing}
#define DECAY_ROW(fn, alive) {envelope_rows::DecayEval<fn>, envelope_rows::DecayEvalScaled<fn>, envelope_rows::Alive<alive>, envelope_rows::Nothing, envelope_rows::Nothing}

}  // namespace envelope_rows

// A record's kind picks its row, so the order is fixed. The parentheses around TwoRamps keep its
// template comma from splitting the macro argument.
const S_TIME_CURVE_ROW EnvelopeOperations[kEnvelopeKinds] = {
    CURVE_ROW(envelope_rows::Ramp<envelope_rows::Linear>, envelope_rows::AliveA),
    DECAY_ROW(envelope_rows::Decay1, envelope_rows::AliveD),
    CURVE_ROW(envelope_rows::Ramp<envelope_rows::Smooth>, envelope_rows::AliveA),
    CURVE_ROW((envelope_rows::TwoRamps<envelope_rows::Linear, envelope_rows::Linear>), envelope_rows::AliveB),
    DECAY_ROW(envelope_rows::RampThenDecay<envelope_rows::Linear>, envelope_rows::AliveC),
    CURVE_ROW((envelope_rows::TwoRamps<envelope_rows::Linear, envelope_rows::Smooth>), envelope_rows::AliveB),
    DECAY_ROW(envelope_rows::DecayThenRamp<envelope_rows::Linear>, envelope_rows::AliveB),
    DECAY_ROW(envelope_rows::DecayThenDecay, envelope_rows::AliveC),
    DECAY_ROW(envelope_rows::DecayThenRamp<envelope_rows::Smooth>, envelope_rows::AliveB),
    CURVE_ROW((envelope_rows::TwoRamps<envelope_rows::Smooth, envelope_rows::Linear>), envelope_rows::AliveB),
    DECAY_ROW(envelope_rows::RampThenDecay<envelope_rows::Smooth>, envelope_rows::AliveC),
    CURVE_ROW((envelope_rows::TwoRamps<envelope_rows::Smooth, envelope_rows::Smooth>), envelope_rows::AliveB),
};

#undef CURVE_ROW
#undef DECAY_ROW

void InstallEnvelopes() { SetTimeCurveOperations(EnvelopeOperations, kEnvelopeKinds); }

void InitEnvelope(void* envelope) { BeginTimeCurveOnce(envelope); }
void TermEnvelope(void* envelope) { EndTimeCurveOnce(envelope); }

}  // namespace orgl
