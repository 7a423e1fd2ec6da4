/*
 * Runs emitters stored as raw byte records, whose fields are read by byte offset and whose shapes,
 * generators, modules and body are reached through signed offsets relative to the field that holds
 * them. EmitterRecordFits has to accept a record before the other functions follow those links,
 * since they do so without bounds checks. PrepareEmitter then resets the run-time values from the
 * initial ones, and each step runs phase one, which updates the transform tracker, and phase two,
 * which applies the modules and turns the rate into a count. Emit carries the fractional part of
 * that count between calls, hands GPU generators their share and spawns the rest through
 * SpawnFromEmitter. Bursts, commands and generators used without an emitter end in the same
 * spawning code, the last with a neutral record standing in for the emitter.
 */
#include "engine/effect/particle_emitter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/effect/effect.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/gpu_emission.h"
#include "engine/effect/particle_effect.h"
#include "engine/effect/particle_curve.h"
#include "engine/effect/particle_module.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

using V4 = S_FLOAT_VECTOR4;
using M44 = S_FLOAT_MATRIX44;

// Compared with squared lengths, so it corresponds to a distance of about 0.00345.
constexpr f32 kSmallLength2 = 1.1920929e-5f;
// A count from data this large would only spin: no pool holds so many.
constexpr u32 kMaxEmitPerCall = 1u << 16;

template <class T>
T EmAt(const u8* r, u32 off) {
  return LoadField<T>(r + off);
}
template <class T>
void EmPut(u8* r, u32 off, const T& v) {
  StoreField(r + off, v);
}

// Self-relative record at `field`, or null for a zero offset.
u8* EmLinked(const u8* record, u32 field) {
  // The offset counts from the field itself, not from the record start: a value of 0x100 in the
  // field at 0x40 leads to record + 0x140.
  const i32 d = EmAt<i32>(record, field);
  return d == 0 ? nullptr : const_cast<u8*>(record) + field + d;
}
// Each entry is relative to its own slot, so entries can't be copied to another index unchanged.
// Entry 2 holding 40 resolves to table + 8 + 40. There is no null form here: a zero entry resolves
// to the slot itself.
u8* EmTableEntry(const u8* table, u32 i) {
  const u8* slot = table + u64{i} * 4;
  return const_cast<u8*>(slot) + LoadField<i32>(slot);
}

u32 EmFlags(const u8* e) { return EmAt<u32>(e, kEmitterFlags); }
S_EFFECT_SHAPE* EmWorkingShape(u8* e) { return reinterpret_cast<S_EFFECT_SHAPE*>(EmLinked(e, kEmitterWorkingShape)); }
S_EFFECT_SHAPE* EmTemplateShape(u8* e) { return reinterpret_cast<S_EFFECT_SHAPE*>(EmLinked(e, kEmitterTemplateShape)); }
u8* EmBody(const u8* e) { return EmLinked(e, kEmitterBodyLink); }
u32 EmGeneratorCount(const u8* e) { return EmAt<u32>(e, kEmitterGeneratorCount); }
S_EMIT_TARGET* EmGenerator(const u8* e, u32 i) {
  return reinterpret_cast<S_EMIT_TARGET*>(EmTableEntry(EmLinked(e, kEmitterGeneratorTable), i));
}
u32 EmModuleCount(const u8* e) { return EmAt<u32>(e, kEmitterModuleCount); }
S_PARTICLE_MODULE* EmModule(const u8* e, u32 i) {
  return reinterpret_cast<S_PARTICLE_MODULE*>(EmTableEntry(EmLinked(e, kEmitterModuleTable), i));
}
S_EFFECT_ELEMENT* EmGeneratorElement(S_EMIT_TARGET* g) { return ResolveOffset<S_EFFECT_ELEMENT>(&g->element); }
// A generator without an element counts as a CPU generator and still goes through the spawning
// loops.
bool EmIsGpuGenerator(S_EMIT_TARGET* g) {
  const S_EFFECT_ELEMENT* el = EmGeneratorElement(g);
  return el && (el->flags & kElementOnGPU);
}
CParticleEffect* EmEffectOf(const u8* e) {
  const u8* body = EmBody(e);
  return body ? EmAt<CParticleEffect*>(body, kBodyOwner) : nullptr;
}
const CEffectContainer* EmAttachListOf(const u8* e) {
  const u8* body = EmBody(e);
  return body ? EffectAttachList(body) : nullptr;
}

V4 EmRowOf(const M44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
void EmSetRow(M44* m, u32 r, const V4& v) { m->m[r][0] = v.x, m->m[r][1] = v.y, m->m[r][2] = v.z, m->m[r][3] = v.w; }
f32 EmDot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V4 EmCross3(const V4& a, const V4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }
// Needs a nonzero xyz, as the length is a divisor. The w component passes through unscaled.
V4 EmNormal3(const V4& v) {
  const f32 inv = 1.0f / std::sqrt(EmDot3(v, v));
  return {v.x * inv, v.y * inv, v.z * inv, v.w};
}
V4 EmTransform(const V4& v, const M44& m) {
  V4 r;
  Vec4Transform(&r, &m, &v);
  return r;
}

// Frame in which particles are spawned. The position row is taken from the working shape's
// placement in either case, while the axes stay identity unless kEmitterShapeAxes is set. They are
// normalised so that a scaled placement turns the particles without scaling them.
M44 EmShapeFrame(u8* e) {
  const S_EFFECT_SHAPE* s = EmWorkingShape(e);
  M44 f = kIdentityMatrix;
  if (!s) return f;
  const M44 p = LoadField<M44>(s->placement);
  if (EmFlags(e) & kEmitterShapeAxes)
    for (u32 r = 0; r < 3; ++r) EmSetRow(&f, r, EmNormal3(EmRowOf(p, r)));
  EmSetRow(&f, 3, EmRowOf(p, 3));
  return f;
}

// Without a working shape the point is the origin. Its w of 1 lets a matrix's translation row take
// part when the point is transformed.
V4 EmSample(u8* e) {
  V4 p{0, 0, 0, 1};
  if (S_EFFECT_SHAPE* s = EmWorkingShape(e)) ShapeOperations(s).randomPoint(s, &p);
  return p;
}

// The modules of an emitter write only its run-time values.
bool EmModuleWritesFit(const S_MODULE_FIT& fit) {
  // A write has to lie between kEmitterElapsed and kEmitterGeneratorCount, so a module can't
  // change the generator count that bounds the loops here. The sum is made in 64 bits because a
  // 32-bit one could wrap and pass.
  for (u32 i = 0; i < fit.targetWriteCount; ++i)
    if (fit.targetWrites[i].at < kEmitterElapsed || u64{fit.targetWrites[i].at} + fit.targetWrites[i].bytes > kEmitterGeneratorCount) return false;
  return !fit.storesElement && !fit.readsBody;
}

// Compares what is left after the offset instead of adding offset and length, so a huge n can't
// overflow. With size 100, offset 90 and n 16, the 10 bytes left are too few.
bool EmInBody(const u8* body, u64 size, const void* p, u64 n) {
  const auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(body);
  return a >= b && a - b <= size && size - (a - b) >= n;
}

// Every curve stream of a generator, whole and inside the body.
bool EmGeneratorCurvesVerify(const u8* body, u64 size, const S_EMIT_TARGET* g) {
  const S_CURVE_SPAN span{body, body + size};
  auto verify = [&](const i32* field, ECurveKind kind) {
    const u8* record = ResolveOffset<const u8>(field);
    if (!record) return true;
    // A constant matrix curve is accepted before the opcode is looked at; the other curves must
    // have their operands verified.
    if (kind == ECurveKind::Matrix && IsConstantMatrixCurve(record)) return true;
    const u8* at = record + kCurveOpcodeOffset;
    // The opcode word must be inside the body before it is loaded, because its value selects how
    // the operands are checked.
    if (!span.Holds(at, 4)) return false;
    return VerifyCurveOperands(kind, LoadField<u32>(at), span, record + kCurveDataOffset) != nullptr;
  };
  if (!verify(&g->placementCurve, ECurveKind::Matrix)) return false;
  for (const i32* c : {&g->countCurve, &g->angleCurve, &g->spreadScaleCurve})
    if (!verify(c, ECurveKind::Scalar)) return false;
  for (const i32& c : g->attributeCurves)
    if (!verify(&c, ECurveKind::Scalar)) return false;
  return true;
}

}  // namespace

S_TRANSFORM_TRACKER* EmitterTracker(u8* emitter) {
  return reinterpret_cast<S_TRANSFORM_TRACKER*>(emitter + kEmitterTracker);
}

// Accepts a record only if what its links reach lies inside the body, so later code can follow
// them unchecked. The elements array lists the element records already known; a generator may
// refer to one of these or to none.
bool EmitterRecordFits(const u8* body, u64 size, const u8* e, const u8* const* elements, u32 elementCount) {
  // The minimum size is checked before the record's own size word is read, and that word is then
  // checked against the body in turn.
  if (!EmInBody(body, size, e, kEmitterMinSize) || reinterpret_cast<uintptr_t>(e) % 8) return false;
  const u32 recordSize = EmAt<u32>(e, 0);
  if (recordSize < kEmitterMinSize || !EmInBody(body, size, e, recordSize)) return false;
  const u64 end = size - static_cast<u64>(e - body);
  auto rest = [&](const u8* p) { return size - static_cast<u64>(p - body); };
  // Shapes.
  const u8* working = EmLinked(e, kEmitterWorkingShape);
  // The working shape is mandatory, whereas the template below is optional.
  if (!working || !EmInBody(body, size, working, kShapeHeadSize) || reinterpret_cast<uintptr_t>(working) % 8 ||
      !ShapeRecordFits(working, rest(working)))
    return false;
  if (const u8* tmpl = EmLinked(e, kEmitterTemplateShape)) {
    if (!EmInBody(body, size, tmpl, kShapeHeadSize) || reinterpret_cast<uintptr_t>(tmpl) % 8 ||
        !ShapeRecordFits(tmpl, rest(tmpl)))
      return false;
    // Copied over the working shape: it must have the room.
    if (tmpl != working && EmAt<u32>(tmpl, 0) > EmAt<u32>(working, 0)) return false;
  }
  // Generators.
  const u32 generators = EmGeneratorCount(e);
  if (generators) {
    const u8* table = EmLinked(e, kEmitterGeneratorTable);
    if (!table || !EmInBody(body, size, table, u64{generators} * 4)) return false;
    for (u32 i = 0; i < generators; ++i) {
      const u8* g = EmTableEntry(table, i);
      if (!EmInBody(body, size, g, sizeof(S_EMIT_TARGET)) || reinterpret_cast<uintptr_t>(g) % alignof(S_EMIT_TARGET))
        return false;
      const auto* target = reinterpret_cast<const S_EMIT_TARGET*>(g);
      if (!EmitTargetFits(body, size, target) || !EmGeneratorCurvesVerify(body, size, target)) return false;
      // Zero means no element. Otherwise the target has to equal the start of a known element
      // exactly; an address merely inside the body isn't enough.
      if (target->element != 0) {
        const u8* el = g + offsetof(S_EMIT_TARGET, element) + target->element;
        bool known = false;
        for (u32 k = 0; k < elementCount && !known; ++k) known = elements[k] == el;
        if (!known) return false;
      }
    }
  }
  // Modules apply to the emitter record itself.
  const u32 modules = EmModuleCount(e);
  if (modules) {
    const u8* table = EmLinked(e, kEmitterModuleTable);
    if (!table || !EmInBody(body, size, table, u64{modules} * 4)) return false;
    for (u32 i = 0; i < modules; ++i) {
      const u8* m = EmTableEntry(table, i);
      if (!EmInBody(body, size, m, sizeof(S_PARTICLE_MODULE)) || reinterpret_cast<uintptr_t>(m) % 4) return false;
      S_MODULE_FIT fit;
      // References held in an emitter record are not followed (kinds 24, 25, 28).
      if (!ParticleModuleFits(reinterpret_cast<const S_PARTICLE_MODULE*>(m), rest(m), recordSize, false, &fit) ||
          !EmModuleWritesFit(fit))
        return false;
    }
  }
  // The link back to the body may be absent, but if set it must lead to this very body, since the
  // owner and attach list are read through it.
  const i32 link = EmAt<i32>(e, kEmitterBodyLink);
  if (link != 0 && e + kEmitterBodyLink + link != body) return false;
  (void)end;
  return true;
}

// Reports the memory ranges the record refers to, by category. It follows links unchecked, so the
// record must have passed EmitterRecordFits. If the template link leads to the working shape, that
// span is reported twice.
void EmitterRecordSpans(const u8* e, std::vector<S_RECORD_SPAN>* out) {
  auto add = [&](const u8* p, u64 bytes, u32 category) {
    if (p) out->push_back({p, bytes, category});
  };
  const u32 recordSize = EmAt<u32>(e, 0);
  add(e, recordSize, kSpanEmitter);
  u8* self = const_cast<u8*>(e);
  if (const S_EFFECT_SHAPE* s = EmWorkingShape(self)) add(reinterpret_cast<const u8*>(s), s->size, kSpanShape);
  if (const S_EFFECT_SHAPE* s = EmTemplateShape(self)) add(reinterpret_cast<const u8*>(s), s->size, kSpanShape);
  if (EmGeneratorCount(e)) add(EmLinked(e, kEmitterGeneratorTable), u64{EmGeneratorCount(e)} * 4, kSpanTable);
  for (u32 i = 0; i < EmGeneratorCount(e); ++i)
    add(reinterpret_cast<const u8*>(EmGenerator(e, i)), sizeof(S_EMIT_TARGET), kSpanGenerator);
  if (EmModuleCount(e)) add(EmLinked(e, kEmitterModuleTable), u64{EmModuleCount(e)} * 4, kSpanTable);
  for (u32 i = 0; i < EmModuleCount(e); ++i) {
    const S_PARTICLE_MODULE* m = EmModule(e, i);
    S_MODULE_FIT fit;
    // Run here to learn the module's length, with a limit too large to matter. If the check fails,
    // the bare structure size is reported.
    const u64 bytes = ParticleModuleFits(m, ~u64{0} >> 1, recordSize, false, &fit) ? fit.bytes : sizeof *m;
    add(reinterpret_cast<const u8*>(m), bytes, kSpanModule);
  }
}

// Starts or restarts an emitter; command 1 comes here as well. Values set on the working shape
// alone are lost if there is a separate template, because the template is copied over it. The
// order matters: shapes are restored and bound first, then modules begin, then the run-time values
// are reset.
void PrepareEmitter(u8* e, u32 /*index*/) {
  S_TRANSFORM_TRACKER* t = EmitterTracker(e);
  EmPut<u64>(e, kEmitterTracker + 8, 1);
  t->entryA = nullptr;
  t->entryB = nullptr;
  EmPut<u32>(e, kEmitterFlags, EmFlags(e) | kEmitterPrepared);
  S_EFFECT_SHAPE* working = EmWorkingShape(e);
  S_EFFECT_SHAPE* tmpl = EmTemplateShape(e);
  if (tmpl && working && tmpl != working) {
    // Must come before the copy, which overwrites the pointers the working shape holds; afterwards
    // its old references could no longer be released.
    ShapeOperations(working).releaseReferences(working);
    std::memmove(working, tmpl, tmpl->size);
    // The copy holds the template's textures: it takes its own references.
    ShapeOperations(working).addReferences(working);
    FixupCurves(working);
    ShapeOperations(working).prepare(working);
    FixupCurves(tmpl);
  }
  if (working) FixupCurves(working);
  for (u32 i = 0; i < EmModuleCount(e); ++i) {
    S_PARTICLE_MODULE* m = EmModule(e, i);
    ParticleModuleOperations[static_cast<u32>(m->kind)].begin(m);
  }
  EmPut<f32>(e, kEmitterElapsed, 0.0f);
  EmPut<f32>(e, kEmitterRemainder, 0.0f);
  // 48 bytes are the twelve f32 parameters. Changes made to the current values end here, while
  // changes to the initial ones take effect from here on.
  std::memmove(e + kEmitterParams, e + kEmitterInitialParams, 48);
  EmPut<f32>(e, kEmitterRate, EmAt<f32>(e, kEmitterInitialRate));
  if (EmBody(e)) AttachTracker(t, EmAttachListOf(e));
  for (u32 i = 0; i < EmGeneratorCount(e); ++i) {
    S_EMIT_TARGET* g = EmGenerator(e, i);
    S_EFFECT_ELEMENT* el = EmGeneratorElement(g);
    // Records of kinds without a particle layout end at the link word.
    if (el && ParticleLayoutOf(el->kind)) {
      // Gives the element a self-relative link to this emitter's tracker. With the tracker at
      // 0x100 and the link word at 0x500, the stored value is -0x400. The difference must fit 32
      // bits, which holds while both lie in one body of ordinary size.
      u8* link = reinterpret_cast<u8*>(el) + kElementTrackerLink;
      StoreField<i32>(link, static_cast<i32>(e + kEmitterTracker - link));
    }
  }
}

// Updates the tracker for this step. It must run before phase two, whose spawning reads the
// tracker's velocity matrix. The recompute is done only if AttachTracker returns false.
void EmitterPhaseOne(u8* e, f32 step) {
  S_TRANSFORM_TRACKER* t = EmitterTracker(e);
  if (!AttachTracker(t, EmBody(e) ? EmAttachListOf(e) : nullptr)) RecomputeTracker(t, step);
}

// Advances a running emitter by one step. A disabled emitter returns at once, so its modules rest,
// its elapsed time stands still and its carried fraction is kept.
void EmitterPhaseTwo(u8* e, f32 step) {
  const u32 flags = EmFlags(e);
  if (!(flags & kEmitterEnabled)) return;
  for (u32 i = 0; i < EmModuleCount(e); ++i) {
    S_PARTICLE_MODULE* m = EmModule(e, i);
    ParticleModuleOperations[static_cast<u32>(m->kind)].apply(m, e, e, step);
  }
  // Read after the modules have run, so a rate they write already counts in this step.
  const f32 rate = EmAt<f32>(e, kEmitterRate);
  f32 count;
  // Mode 1 is a rate per unit of time, mode 2 also scales by the shape's measure, and other modes
  // take the rate as a count per call. With rate 100, step 0.02 and measure 3, the counts are 2, 6
  // and 100.
  switch (flags & kEmitterRateModeMask) {
    case 1:
      count = rate * step;
      break;
    case 2: {
      const S_EFFECT_SHAPE* s = EmWorkingShape(e);
      count = rate * step * (s ? ShapeOperations(s).measure(s) : 1.0f);
      break;
    }
    default:
      count = rate;
  }
  if ((flags & kEmitterFaded) && EmBody(e)) count *= EffectBodyFadeFactor(EmBody(e));
  Emit(e, count, step);
  // Added last, so modules and spawning see the time at the start of the step. IsEmitterBusy
  // relies on this value being zero until a step has run.
  EmPut<f32>(e, kEmitterElapsed, EmAt<f32>(e, kEmitterElapsed) + step);
}

namespace {
// The GPU generators get the count (a screen sampler hands the fraction);
// returns how many generators are GPU generators.
u32 EmHandToGpu(u8* e, u32 n, f32 c, bool screen, bool armCountdown) {
  u32 gpu = 0;
  for (u32 i = 0; i < EmGeneratorCount(e); ++i) {
    S_EMIT_TARGET* g = EmGenerator(e, i);
    if (!EmIsGpuGenerator(g)) continue;
    ++gpu;
    // Emit asks for the countdown; bursts with a placement or direction don't.
    if (armCountdown)
      if (CParticleEffect* fx = EmEffectOf(e)) fx->ArmGpuCountdown();
    // A screen sampler receives the unrounded count without the carried fraction, the others the
    // whole number.
    if (screen)
      EmitGpuParticlesFraction(EmGeneratorElement(g), e, g, c);
    else
      EmitGpuParticles(EmGeneratorElement(g), e, g, n);
  }
  return gpu;
}
}  // namespace

// Spawns the whole part of c plus the carried fraction, and keeps the rest for the next call. At
// 0.4 per call the running totals are 0.4, 0.8 and 1.2, so the third call emits one particle and
// carries 0.2. Here s is the step length; zero means everything appears at one moment.
void Emit(u8* e, f32 c, f32 s) {
  const f32 total = c + EmAt<f32>(e, kEmitterRemainder);
  // Truncation as the processor does it; out of range counts emit nothing.
  const f32 whole = std::trunc(total);
  // NaN and negative totals fail the first test and give zero. A total of 70000 gives 65536, and
  // the excess is dropped, not carried, because the remainder is taken from the uncapped whole.
  const u32 n = whole >= 1.0f ? (whole < static_cast<f32>(kMaxEmitPerCall) ? static_cast<u32>(whole) : kMaxEmitPerCall) : 0;
  // An infinite or NaN total would otherwise stay in the record and spoil the calls that follow.
  const f32 remainder = std::isfinite(total) ? total - whole : 0.0f;
  EmPut<f32>(e, kEmitterRemainder, remainder);
  const u32 generators = EmGeneratorCount(e);
  const S_EFFECT_SHAPE* shape = EmWorkingShape(e);
  const bool screen = shape && shape->kind == kShapeScreenSampler;
  if (n < 1) {
    // Below one whole particle a screen sampler on the GPU still gets its fraction; other
    // generators wait until the carry reaches one.
    if (c > 0.0f && screen)
      for (u32 i = 0; i < generators; ++i)
        if (EmIsGpuGenerator(EmGenerator(e, i)))
          EmitGpuParticlesFraction(EmGeneratorElement(EmGenerator(e, i)), e, EmGenerator(e, i), c);
    return;
  }
  // GPU generators are served first. If there are no others, or no generators at all, the sampling
  // below is skipped.
  if (EmHandToGpu(e, n, c, screen, true) == generators) return;
  const M44 frame = EmShapeFrame(e);
  const f32 base = (EmFlags(e) & kEmitterStepOffset) ? s : 0.0f;
  const M44 motion = LoadField<M44>(EmitterTracker(e)->velocity);
  if ((EmFlags(e) & kEmitterSpread) && s > 0.0f) {
    // Time between two particles. A count of at least 1 implies c is positive, as the carry stays
    // below 1. Take s = 0.05, c = 2.5 and an old carry of 0.75: n is 3, the new remainder 0.25 and
    // k 0.02, so the ages are 0.045, 0.025 and 0.005, oldest first and all within the step.
    const f32 k = s / c;
    for (u32 i = n; i-- > 0;) {
      const V4 p = EmSample(e);
      const f32 t = static_cast<f32>(i) * k + remainder * k;
      const V4 moved = EmTransform(p, motion);
      // Moves the point back along the tracker's motion to where it was t ago, so a fast emitter
      // leaves an even trail instead of a clump per step.
      const V4 back{p.x - moved.x * t, p.y - moved.y * t, p.z - moved.z * t, p.w};
      for (u32 g = 0; g < generators; ++g) {
        S_EMIT_TARGET* gen = EmGenerator(e, g);
        if (EmIsGpuGenerator(gen)) continue;
        const S_EFFECT_ELEMENT* el = EmGeneratorElement(gen);
        // An element that takes no inherited velocity isn't shifted back either. The unshifted
        // sample is passed along in both cases, for orientation and velocity.
        const bool local = el && (el->flags & kElementNoInheritedVelocity);
        SpawnFromEmitter(gen, local ? &p : &back, &p, e, &frame, t + base);
      }
    }
    return;
  }
  // One random point is drawn per particle and shared by the CPU generators, so their particles
  // coincide.
  for (u32 i = 0; i < n; ++i) {
    const V4 p = EmSample(e);
    for (u32 g = 0; g < generators; ++g) {
      S_EMIT_TARGET* gen = EmGenerator(e, g);
      if (!EmIsGpuGenerator(gen)) SpawnFromEmitter(gen, &p, &p, e, &frame, base);
    }
  }
}

// Spawns one particle: turns the frame if the generator asks for it, works out the inherited
// velocity and passes both on. The position is where the particle appears; the sample, which may
// differ from it, decides direction and velocity.
void SpawnFromEmitter(S_EMIT_TARGET* g, const V4* position, const V4* sample, u8* e, const M44* F, f32 time) {
  M44 o = *F;
  const u32 mode = g->flags & kEmitOrientationMask;
  if (mode != 0) {
    const S_EFFECT_SHAPE* s = EmWorkingShape(e);
    const V4 centre = s ? EmRowOf(LoadField<M44>(s->placement), 3) : V4{0, 0, 0, 1};
    const V4 d{sample->x - centre.x, sample->y - centre.y, sample->z - centre.z, 0};
    // A sample practically at the centre has no usable direction, so the frame is kept as given.
    if (EmDot3(d, d) >= kSmallLength2) {
      const V4 r0 = EmRowOf(*F, 0), r1 = EmRowOf(*F, 1), r2 = EmRowOf(*F, 2);
      V4 x, y, z;
      if (mode == 1) {
        z = EmNormal3(d);
        // Within about 2.8 degrees of the frame's second axis, the cross product used below would
        // be too short to normalise well, so the first axis is used instead. For an identity frame
        // and z = (0, 1, 0), y becomes (0, 0, -1) and x stays (1, 0, 0).
        if (std::fabs(EmDot3(z, r1)) > 0.9988079f) {
          y = EmDot3(z, r2) >= 0.0f ? EmNormal3(EmCross3(z, r0)) : EmNormal3(EmCross3(r0, z));
          x = EmCross3(y, z);
        } else {
          // For an identity frame and d = (2, 0, 0), z is (1, 0, 0), x is (0, 0, -1) and y stays
          // (0, 1, 0).
          x = EmNormal3(EmCross3(r1, z));
          y = EmCross3(z, x);
        }
      } else {
        // Here the second axis is kept and the particle only turns around it. With y = (0, 1, 0)
        // and d = (3, 4, 0), removing the part along y leaves (3, 0, 0), so z is (1, 0, 0). If
        // nothing is left, the frame's own third axis is used.
        y = r1;
        const f32 yd = EmDot3(y, d);
        z = {d.x - y.x * yd, d.y - y.y * yd, d.z - y.z * yd, 0};
        z = EmDot3(z, z) < kSmallLength2 ? r2 : EmNormal3(z);
        x = EmCross3(y, z);
      }
      EmSetRow(&o, 0, x), EmSetRow(&o, 1, y), EmSetRow(&o, 2, z);
    }
  }
  V4 v{0, 0, 0, 0};
  const S_EFFECT_ELEMENT* el = EmGeneratorElement(g);
  S_TRANSFORM_TRACKER* tracker = EmitterTracker(e);
  // The velocity matrix turns a point into the velocity of the emitter at that point, so particles
  // farther out on a rotating emitter start faster.
  if (!(el && (el->flags & kElementNoInheritedVelocity)) && (g->flags & kEmitInheritVelocity)) {
    v = EmTransform(*sample, LoadField<M44>(tracker->velocity));
    const f32 k = g->velocityFactor;
    v = {v.x * k, v.y * k, v.z * k, v.w};
  }
  // Has to be set before EmitParticles, since the generator may be shared with earlier spawns that
  // used another value.
  g->spawnScale = EmAt<f32>(e, kEmitterParams + 5 * 4);
  EmitParticles(g, &o, position, &v, e, tracker, time);
}

// Emits a requested number at once. Without the low four flag bits it is a plain Emit at the
// shape's own points. Otherwise bit 2 supplies a placement matrix, bit 1 a position, bit 4 a
// direction vector and bit 8 a direction matrix; 2 wins over 1, and 4 over 8.
void EmitBurst(u8* e, const S_SPAWN_REQUEST* r) {
  if ((r->flags & 0xF) == 0) {
    Emit(e, static_cast<f32>(r->count), 0.0f);
    return;
  }
  // The cap is applied to a copy, as the caller's request is const.
  S_SPAWN_REQUEST capped = *r;
  capped.count = std::min(r->count, kMaxEmitPerCall);
  r = &capped;
  const u32 generators = EmGeneratorCount(e);
  const S_EFFECT_SHAPE* shape = EmWorkingShape(e);
  const bool screen = shape && shape->kind == kShapeScreenSampler;
  if (EmHandToGpu(e, r->count, static_cast<f32>(r->count), screen, false) == generators) return;
  S_TRANSFORM_TRACKER* tracker = EmitterTracker(e);
  const M44 inverseWorld = LoadField<M44>(tracker->inverse);
  const M44 motion = LoadField<M44>(tracker->velocity);
  M44 f = kIdentityMatrix;
  // The placement is combined with the tracker's inverse matrix, which brings it into the
  // emitter's own space. With neither placement bit set, the frame stays identity.
  if (r->flags & 2) {
    const M44 m = LoadField<M44>(r->placement);
    Mat44Multiply(&f, &m, &inverseWorld);
  } else if (r->flags & 1) {
    EmSetRow(&f, 3, EmTransform(LoadField<V4>(r->placement), inverseWorld));
  }
  if (r->flags & 0xC) {
    M44 g = f;
    // A frame that can't be inverted, such as one with a zero axis, leaves the direction as it was
    // given.
    if (!InverseAffineMatrix(&g, &f)) g = kIdentityMatrix;
    V4 dir;
    if (r->flags & 4) {
      const V4 v = LoadField<V4>(r->direction);
      Vec3TransformNormal(&dir, &g, &v);
    } else {
      const M44 m = LoadField<M44>(r->direction);
      M44 h;
      Mat44Multiply(&h, &m, &g);
      dir = EmRowOf(h, 3);
    }
    for (u32 k = 0; k < r->count; ++k)
      for (u32 i = 0; i < generators; ++i)
        if (!EmIsGpuGenerator(EmGenerator(e, i))) EmitAtListedPoint(EmGenerator(e, i), &f, &dir, e);
    return;
  }
  const V4 row3 = EmRowOf(f, 3);
  for (u32 k = 0; k < r->count; ++k) {
    for (u32 i = 0; i < generators; ++i) {
      S_EMIT_TARGET* g = EmGenerator(e, i);
      if (EmIsGpuGenerator(g)) continue;
      // Just a position was given, so the usual spawn is used and may still turn the frame. A full
      // placement matrix is used as it is, below.
      if (!(r->flags & 2)) {
        SpawnFromEmitter(g, &row3, &row3, e, &f, 0.0f);
        continue;
      }
      const S_EFFECT_ELEMENT* el = EmGeneratorElement(g);
      V4 v{0, 0, 0, 0};
      if (!(el && (el->flags & kElementNoInheritedVelocity)) || (g->flags & kEmitInheritVelocity)) {
        v = EmTransform(row3, motion);
        v = {v.x * g->velocityFactor, v.y * g->velocityFactor, v.z * g->velocityFactor, v.w};
      }
      EmitParticles(g, &f, &row3, &v, e, tracker, 0.0f);
    }
  }
}

// The argument points to a slot. Ops 0 and 4 read their value straight from it; the other ops that
// use an argument find a pointer there and follow it.
void EmitterCommand(u8* e, u32 op, const void* argument) {
  switch (op) {
    case 0: {
      const u32 on = LoadField<u32>(argument);
      EmPut<u32>(e, kEmitterFlags, on ? EmFlags(e) | kEmitterEnabled : EmFlags(e) & ~kEmitterEnabled);
      return;
    }
    case 1:
      PrepareEmitter(e, 0);
      return;
    case 2:
      // Changes only the working shape, so a separate template restores its own placement at the
      // next PrepareEmitter.
      if (S_EFFECT_SHAPE* s = EmWorkingShape(e)) std::memcpy(s->placement[3], LoadField<const void*>(argument), 16);
      return;
    case 3:
      if (S_EFFECT_SHAPE* s = EmWorkingShape(e)) std::memcpy(s->placement, LoadField<const void*>(argument), 64);
      return;
    case 4:
      Emit(e, LoadField<f32>(argument), 0.0f);
      return;
    case 5:
      EmitBurst(e, LoadField<const S_SPAWN_REQUEST*>(argument));
      return;
    case 6:
      SetEmitterParameter(e, LoadField<S_EFFECT_PARAM*>(argument));
      return;
    case 12:
    case 13: {
      const u8* record = LoadField<const u8*>(argument);
      u8* rate = LoadField<u8*>(record + 8);
      // Sets both the current and the initial rate, so the value survives a restart.
      if (op == 12) {
        const u32 mode = LoadField<u32>(rate) & kEmitterRateModeMask;
        const f32 value = LoadField<f32>(rate + 4);
        EmPut<u32>(e, kEmitterFlags, (EmFlags(e) & ~kEmitterRateModeMask) | mode);
        EmPut<f32>(e, kEmitterRate, value);
        EmPut<f32>(e, kEmitterInitialRate, value);
      } else {
        // Reads back the initial rate, not the current one, which modules or parameter 2 may have
        // changed.
        StoreField<u32>(rate, EmFlags(e) & kEmitterRateModeMask);
        StoreField<f32>(rate + 4, EmAt<f32>(e, kEmitterInitialRate));
      }
      return;
    }
    case 11: {
      const u8* r = LoadField<const u8*>(argument);
      SetGpuShapeData(e, LoadField<void*>(r), LoadField<void*>(r + 8), LoadField<u64>(r + 16), LoadField<u32>(r + 24),
                      LoadField<const void*>(r + 32), LoadField<const void*>(r + 40), r[48] != 0, r[49] != 0);
      return;
    }
    default:
      return;  // 7-10 nothing
  }
}

// Ids 2 to 14 change current values, which last until the next PrepareEmitter; ids 21 to 33 change
// the initial values it reloads. Ids 15, 16 and those above 33 are ignored.
void SetEmitterParameter(u8* e, S_EFFECT_PARAM* value) {
  // Parameter index of ids 3-6 and 22-25: P3, P1, P0, P2.
  static constexpr u32 kFirstFour[4] = {3, 1, 0, 2};
  const u32 id = value->name;
  auto setFloat = [&](u32 off) {
    f32 f;
    EmPut<f32>(e, off, GetParamFloat(value, &f));
  };
  if (id == 0 || id == 1) {
    S_EFFECT_SHAPE* s = EmWorkingShape(e);
    if (!s) return;
    if (id == 0) {
      GetParamVector(value, s->placement[3]);
    } else {
      alignas(16) u8 m[64];
      GetParamMatrix(value, m);
      std::memcpy(s->placement, m, 64);
    }
  } else if (id == 2) {
    setFloat(kEmitterRate);
  } else if (id >= 3 && id <= 6) {
    setFloat(kEmitterParams + kFirstFour[id - 3] * 4);
  } else if (id >= 7 && id <= 14) {
    // Ids 7 to 14 map in order to parameters 4 to 11, and ids 26 to 33 do the same for the initial
    // set. Ids 3 to 6 go through the table: id 3 sets parameter 3 and id 5 sets parameter 0.
    setFloat(kEmitterParams + (id - 3) * 4);
  } else if (id >= 17 && id <= 20) {
    u32 v;
    GetParamU32(value, &v);
    RetargetFieldTracker(EmitterTracker(e), id, v, EmAttachListOf(e));
  } else if (id == 21) {
    setFloat(kEmitterInitialRate);
  } else if (id >= 22 && id <= 25) {
    setFloat(kEmitterInitialParams + kFirstFour[id - 22] * 4);
  } else if (id >= 26 && id <= 33) {
    setFloat(kEmitterInitialParams + (id - 22) * 4);
  }
}

void SetGpuShapeData(u8* e, void* textureA, void* textureB, u64 userValue, u32 mode, const void* rectangle,
                     const void* viewport, bool fullScreen, bool secondFlag) {
  S_EFFECT_SHAPE* working = EmWorkingShape(e);
  if (!working || working->kind != kShapeScreenSampler) return;
  // Applied to the template as well, since otherwise the next PrepareEmitter would copy the old
  // values back.
  auto set = [&](S_EFFECT_SHAPE* s) {
    SetGpuShapeValues(s, textureA, textureB, userValue, mode, rectangle, viewport, fullScreen, secondFlag);
  };
  set(working);
  if (S_EFFECT_SHAPE* t = EmTemplateShape(e); t && t != working) set(t);
}

void SetGpuShapeValues(S_EFFECT_SHAPE* shape, void* textureA, void* textureB, u64 userValue, u32 mode,
                       const void* rectangle, const void* viewport, bool fullScreen, bool secondFlag) {
  if (shape->kind != kShapeScreenSampler) return;
  SetSamplerSource(reinterpret_cast<S_SCREEN_SAMPLER_SHAPE*>(shape), static_cast<CDX11Texture*>(textureA),
                   static_cast<CDX11Texture*>(textureB), userValue, mode, static_cast<const i32*>(rectangle),
                   static_cast<const S_SAMPLER_VIEWPORT*>(viewport), fullScreen, secondFlag);
}

// True while the emitter may still produce particles: its rate is above a threshold, it hasn't
// taken a step yet, or a module with the busy id says so.
bool IsEmitterBusy(const u8* e) {
  const f32 rate = EmAt<f32>(e, kEmitterRate);
  if (rate > ((EmFlags(e) & kEmitterRateModeMask) == 1 ? 0.0011920929f : 1.1920929e-5f)) return true;
  // PrepareEmitter sets this to zero, so a freshly started emitter counts as busy even with a zero
  // rate.
  if (EmAt<f32>(e, kEmitterElapsed) == 0.0f) return true;
  for (u32 i = 0; i < EmModuleCount(e); ++i) {
    S_PARTICLE_MODULE* m = EmModule(e, i);
    if (m->word8 != kEmitterBusyModuleId) continue;
    u8* target = const_cast<u8*>(e);
    if (ParticleModuleOperations[static_cast<u32>(m->kind)].busy(m, target, target)) return true;
  }
  return false;
}

// False without a GPU generator, however busy the emitter is; one such generator is enough to let
// IsEmitterBusy decide.
bool IsGpuEmitterBusy(const u8* e) {
  for (u32 i = 0; i < EmGeneratorCount(e); ++i)
    if (EmIsGpuGenerator(EmGenerator(e, i))) return IsEmitterBusy(e);
  return false;
}

// Builds a record that changes nothing about a spawn: the parameters, and with them the spawn
// scale, are 1. Zeroed links and counts mean no shape, body, generators or modules, which the
// accessors report as null or zero. The buffer must hold kNeutralEmitterSize bytes.
void InitNeutralEmitter(u8* r) {
  std::memset(r, 0, kNeutralEmitterSize);
  EmPut<u32>(r, 0, kNeutralEmitterSize);
  EmPut<u32>(r, kEmitterFlags, 1 | kEmitterPrepared | kEmitterEnabled);
  for (u32 i = 0; i < 12; ++i) EmPut<f32>(r, kEmitterParams + i * 4, 1.0f);
  // Initial parameters 8, 9 and 10 keep the zero from the memset.
  for (u32 i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u}) EmPut<f32>(r, kEmitterInitialParams + i * 4, 1.0f);
  EmPut<f32>(r, kEmitterInitialRate, 0.0f);
  InitTransformTracker(r + kEmitterTracker);
}

void FixupCurves(S_EFFECT_SHAPE* shape) {
  // Shape kinds hold no self-relative references; a copy needs only its
  // operation row bound again.
  BindShape(shape);
}

// Adds shapes not yet in the list, so it can be called for several emitters with one list and a
// shared shape appears once.
void CollectEmitterShapes(u8* e, std::vector<S_EFFECT_SHAPE*>* out) {
  for (S_EFFECT_SHAPE* s : {EmWorkingShape(e), EmTemplateShape(e)})
    if (s && std::find(out->begin(), out->end(), s) == out->end()) out->push_back(s);
}

// Applies the generator checks of EmitterRecordFits to a generator outside an emitter. Having no
// element is allowed.
bool FreeGeneratorFits(const u8* body, u64 size, const u8* g, const u8* const* elements, u32 elementCount) {
  if (!EmInBody(body, size, g, sizeof(S_EMIT_TARGET)) || reinterpret_cast<uintptr_t>(g) % alignof(S_EMIT_TARGET))
    return false;
  const auto* target = reinterpret_cast<const S_EMIT_TARGET*>(g);
  if (!EmitTargetFits(body, size, target) || !EmGeneratorCurvesVerify(body, size, target)) return false;
  if (target->element == 0) return true;
  const u8* el = g + offsetof(S_EMIT_TARGET, element) + target->element;
  for (u32 k = 0; k < elementCount; ++k)
    if (elements[k] == el) return true;
  return false;
}

void InitFreeGenerator(S_EMIT_TARGET* g) { ResetEmitTarget(g); }

// Only the low eight bits of op reach the handler.
void FreeGeneratorCommand(S_EMIT_TARGET* g, u32 op, const void* argument) {
  HandleEmitTargetMessage(g, static_cast<u8>(op), static_cast<const u64*>(argument));
}

// Counterpart of EmitBurst for a generator without an emitter. Placement and direction use the
// same flag bits, but there is no emitter space to convert into, so the placement is used as
// given. Without flags the particles start at the origin.
void SpawnFromGenerator(S_EMIT_TARGET* g, const S_SPAWN_REQUEST* r) {
  if (!r || r->count == 0) return;
  const u32 count = std::min(r->count, kMaxEmitPerCall);
  S_EFFECT_ELEMENT* el = EmGeneratorElement(g);
  // The GPU path takes just the count; the request's placement and direction aren't passed on.
  if (el && (el->flags & kElementOnGPU)) {
    // No emitter record outlives the call: the GPU pass gets the entry only.
    EmitGpuParticles(el, nullptr, g, count);
    return;
  }
  alignas(16) u8 neutral[kNeutralEmitterSize];
  InitNeutralEmitter(neutral);
  M44 f = kIdentityMatrix;
  if (r->flags & 2) {
    f = LoadField<M44>(r->placement);
  } else if (r->flags & 1) {
    EmSetRow(&f, 3, LoadField<V4>(r->placement));
  }
  if (r->flags & 0xC) {
    M44 inverse = f;
    if (!InverseAffineMatrix(&inverse, &f)) inverse = kIdentityMatrix;
    V4 dir;
    if (r->flags & 4) {
      const V4 v = LoadField<V4>(r->direction);
      Vec3TransformNormal(&dir, &inverse, &v);
    } else {
      const M44 m = LoadField<M44>(r->direction);
      M44 h;
      Mat44Multiply(&h, &m, &inverse);
      dir = EmRowOf(h, 3);
    }
    // The neutral record lives on this stack frame, so it is valid only during these calls.
    for (u32 k = 0; k < count; ++k) EmitAtListedPoint(g, &f, &dir, neutral);
    return;
  }
  const V4 row3 = EmRowOf(f, 3);
  for (u32 k = 0; k < count; ++k) SpawnFromEmitter(g, &row3, &row3, neutral, &f, 0.0f);
}

// Unlike EmLinked, a zero offset gives the address of the field itself and not null.
const u8* ResolveLink20(const u8* record) { return record + 20 + EmAt<i32>(record, 20); }

// The descriptors are the generators' curve records (emit_target.h).
bool GetValueRange(const u8* d, f32* first, f32* second, i32* wrappedId) {
  return ReadCurveValues(d, first, second, wrappedId);
}
bool SetValueRange(u8* d, f32 first, f32 second) { return WriteCurveValues(d, first, second); }
bool IsPlainRangeDescriptor(const u8* d) { return IsConstantMatrixCurve(d); }

void EnsureDefaultNoiseTable() { SeedNoiseValues(0); }

}  // namespace orgl
