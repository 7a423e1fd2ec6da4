#pragma once
// Emission into GPU elements: emitters only count the particles; the
// amounts move pending -> committed -> spawn at the effect object's commit
// and take points and are consumed by the element's spawn pass. The words
// live in the element's run-time space at 480 (emitter and target entry as
// self-relative offsets, pending, committed and spawn amounts, ring start).
#include "platform/types.h"

namespace orgl {

struct S_EFFECT_ELEMENT;
struct S_EMIT_TARGET;

struct S_GPU_EMISSION {
  i32 emitter;  // self-relative: the emitter that fed the element last
  i32 entry;    // self-relative: its target entry for the element
  u32 pending;  // u32 counts, or f32 amounts for a screen-sampler emitter
  u32 committed;
  u32 spawn;
  u32 ringStart;
};
static_assert(sizeof(S_GPU_EMISSION) == 24);

S_GPU_EMISSION LoadGpuEmission(const S_EFFECT_ELEMENT* element);

// A whole count: added as an integer; the element linked at 348 gets the
// same and this element's ring start.
void EmitGpuParticles(S_EFFECT_ELEMENT* element, u8* emitter, S_EMIT_TARGET* entry, u32 count);
// A fractional amount, added as a float; the link is not followed.
void EmitGpuParticlesFraction(S_EFFECT_ELEMENT* element, u8* emitter, S_EMIT_TARGET* entry, f32 amount);
// Pair 0: pending into committed; pair 1: committed into spawn. Amounts
// add as floats when the feeding emitter's shape is the screen sampler.
void LatchGpuEmission(S_EFFECT_ELEMENT* element, u32 pair);

}  // namespace orgl
