/*
 * Every call here loads the whole emission record from the element's bytes, changes a local copy
 * and stores it back. The emit calls refresh the links to the emitter and its entry and add to the
 * pending amount. The latch call then moves amounts on one stage at a time, reading the emitter
 * link to learn whether they are integers or floats.
 */
#include "engine/effect/gpu_emission.h"

#include <cstring>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/particle_emitter.h"

namespace orgl {
namespace {

u8* GeField(S_EFFECT_ELEMENT* e) { return e->gpuEmission; }

void GeStore(S_EFFECT_ELEMENT* e, const S_GPU_EMISSION& g) { std::memcpy(GeField(e), &g, sizeof g); }

// The offset is measured from the field inside the element, not from the local copy on the stack;
// 0 stands for null.
i32 GeRelative(const void* field, const void* target) {
  if (!target) return 0;
  return static_cast<i32>(reinterpret_cast<const u8*>(target) - reinterpret_cast<const u8*>(field));
}

void GeSetSources(S_EFFECT_ELEMENT* e, S_GPU_EMISSION* g, u8* emitter, S_EMIT_TARGET* entry) {
  g->emitter = GeRelative(GeField(e) + offsetof(S_GPU_EMISSION, emitter), emitter);
  g->entry = GeRelative(GeField(e) + offsetof(S_GPU_EMISSION, entry), entry);
}

bool GeFloatAmounts(S_EFFECT_ELEMENT* e, const S_GPU_EMISSION& g) {
  if (g.emitter == 0) return false;
  const u8* emitter = GeField(e) + offsetof(S_GPU_EMISSION, emitter) + g.emitter;
  const i32 shape = LoadField<i32>(emitter + kEmitterWorkingShape);
  if (shape == 0) return false;
  return LoadField<i32>(emitter + kEmitterWorkingShape + shape + 4) == kShapeScreenSampler;
}

// Float amounts travel as bit patterns in u32 words: 1.5 and 0.25 give the bits of 1.75. Zero bits
// are also 0.0f, so clearing a stage with 0 works in both modes.
u32 GeAdd(u32 a, u32 b, bool floats) {
  if (!floats) return a + b;
  f32 x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  const f32 sum = x + y;
  u32 out;
  std::memcpy(&out, &sum, 4);
  return out;
}

}  // namespace

S_GPU_EMISSION LoadGpuEmission(const S_EFFECT_ELEMENT* e) { return LoadField<S_GPU_EMISSION>(e->gpuEmission); }

void EmitGpuParticles(S_EFFECT_ELEMENT* e, u8* emitter, S_EMIT_TARGET* entry, u32 count) {
  S_GPU_EMISSION g = LoadGpuEmission(e);
  GeSetSources(e, &g, emitter, entry);
  g.pending += count;
  GeStore(e, g);
  // One link only: the body check lets it name any of the body's elements.
  if (S_EFFECT_ELEMENT* next = ResolveOffset<S_EFFECT_ELEMENT>(&e->nextGpuElement)) {
    // A self link would overwrite the record just stored and count the particles twice.
    if (next == e) return;
    S_GPU_EMISSION n = LoadGpuEmission(next);
    GeSetSources(next, &n, emitter, entry);
    n.pending += count;
    n.ringStart = g.ringStart;
    GeStore(next, n);
  }
}

void EmitGpuParticlesFraction(S_EFFECT_ELEMENT* e, u8* emitter, S_EMIT_TARGET* entry, f32 amount) {
  S_GPU_EMISSION g = LoadGpuEmission(e);
  GeSetSources(e, &g, emitter, entry);
  u32 bits;
  std::memcpy(&bits, &amount, 4);
  g.pending = GeAdd(g.pending, bits, true);
  GeStore(e, g);
}

void LatchGpuEmission(S_EFFECT_ELEMENT* e, u32 pair) {
  S_GPU_EMISSION g = LoadGpuEmission(e);
  const bool floats = GeFloatAmounts(e, g);
  if (pair == 0) {
    g.committed = GeAdd(g.committed, g.pending, floats);
    g.pending = 0;
  } else {
    // With pending 3 and spawn 2, pair 0 makes committed 3, then pair 1 makes spawn 5.
    g.spawn = GeAdd(g.spawn, g.committed, floats);
    g.committed = 0;
  }
  GeStore(e, g);
}

}  // namespace orgl
