#pragma once
// The element side of GPU particles (flag bit 9): the buffers an element
// gets at creation, the compute passes it records each time step (passes
// 0-5 for kinds 0-9 and 12, 6-8 for the GPU children 10 and 11), the draw
// preparation of kinds 0-9 and 12 and the attribute dispatch of kinds 10
// and 11. Everything is recorded through the manager's shaders and handles;
// a handle of 0 writes nothing. The emission words are gpu_emission.h's:
// AddEmission = EmitGpuParticles, AddEmissionFraction =
// EmitGpuParticlesFraction, CommitEmission/TakeEmission = LatchGpuEmission
// with pair 0/1.
#include "platform/types.h"

namespace orgl {

class CEffectCamera;
struct S_EFFECT_ELEMENT;

// The kind part of the GPU children (kinds 10 and 11).
constexpr u32 kGpuChildTracker = 504;     // self-relative transform tracker
constexpr u32 kGpuChildMain = 512;        // self-relative main element
constexpr u32 kGpuChildModuleCount = 516;
constexpr u32 kGpuChildModules = 520;     // self-relative module list
constexpr u32 kGpuChildProbability = 536;
constexpr u32 kGpuChildOccurrence = 540;
constexpr u32 kGpuChildScatter = 544;     // two u32
constexpr u32 kGpuChildSize = 552;
constexpr u32 kGpuChildTrackerBytes = 208;  // sub-distance at +12, matrices at +16, +80, +144

// The attribute selection the display list hands on.
struct S_GPU_ATTRIBUTE_SELECTION {
  u32 flags;
  u32 type;
};

// Operation 15, GPU part: without a graphics device nothing is made and
// the result is true. Sizes above 2^31 bytes fail.
[[nodiscard]] bool CreateGpuResources(S_EFFECT_ELEMENT* element);
void ReleaseGpuBuffers(S_EFFECT_ELEMENT* element);
bool HasGpuCollision(S_EFFECT_ELEMENT* element);
// Operation 2 of kinds 10 and 11: every module of the list begun and reset.
void ResetGpuChildKind(S_EFFECT_ELEMENT* element);

// Operations 25/26 of kinds 0-9 and 12 and of kinds 10 and 11. `context`
// is the recording graphics context. True when the pass dispatched (or,
// deferred, would have); true without a manager.
bool GpuUpdateStep(S_EFFECT_ELEMENT* element, void* context, f32 step, u32 pass);
bool GpuUpdateStepDeferred(S_EFFECT_ELEMENT* element, void* context, f32 step, u32 pass);
bool GpuChildUpdateStep(S_EFFECT_ELEMENT* element, void* context, f32 step, u32 pass);
bool GpuChildUpdateStepDeferred(S_EFFECT_ELEMENT* element, void* context, f32 step, u32 pass);

// Operations 27/28 of kinds 0-9 and 12, into the manager's context.
bool PrepareGpuDraw(S_EFFECT_ELEMENT* element, const CEffectCamera* camera, u32 pass);
void OnGpuStep(S_EFFECT_ELEMENT* element, const CEffectCamera* camera);
// Operation 29 of kinds 10 and 11; `selection` may be null.
void DispatchGpuAttributes(S_EFFECT_ELEMENT* element, void* context, u32 startIndex, const void* selection);

// A direction component as the sprite shaders take it.
u32 EncodeDirection(f32 c);

}  // namespace orgl
