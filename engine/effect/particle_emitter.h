#pragma once
// Emitters: records of a particle effect body that turn an emission rate
// into whole particles (carrying fractions over), sample spawn positions
// from their working shape, give each particle a frame and an inherited
// velocity and hand it to their generators (emitter target entries,
// emit_target.h). Records are file data: `EmitterRecordFits` must accept
// one before any operation here runs on it.
#include <vector>

#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {

struct S_EFFECT_PARAM;
struct S_EFFECT_SHAPE;
struct S_EMIT_TARGET;
struct S_TRANSFORM_TRACKER;

// Record offsets.
constexpr u32 kEmitterFlags = 4;
constexpr u32 kEmitterElapsed = 8;
constexpr u32 kEmitterParams = 12;         // P0-P11 current
constexpr u32 kEmitterInitialParams = 60;  // P0-P11 initial
constexpr u32 kEmitterRate = 108;
constexpr u32 kEmitterInitialRate = 112;
constexpr u32 kEmitterRemainder = 116;
constexpr u32 kEmitterGeneratorCount = 120;
constexpr u32 kEmitterModuleCount = 124;
constexpr u32 kEmitterWorkingShape = 128;
constexpr u32 kEmitterTemplateShape = 132;
constexpr u32 kEmitterGeneratorTable = 136;
constexpr u32 kEmitterModuleTable = 144;
constexpr u32 kEmitterBodyLink = 148;
constexpr u32 kEmitterTracker = 160;
constexpr u32 kEmitterMinSize = 400;  // the tracker ends at 400
constexpr u32 kNeutralEmitterSize = 416;
constexpr u32 kEmitterBusyModuleId = 108;  // modules driving the rate
constexpr u32 kElementTrackerLink = 504;

// Flags.
constexpr u32 kEmitterRateModeMask = 7;
constexpr u32 kEmitterPrepared = 1u << 3;
constexpr u32 kEmitterEnabled = 1u << 4;
constexpr u32 kEmitterFaded = 1u << 5;
constexpr u32 kEmitterSpread = 1u << 6;
constexpr u32 kEmitterShapeAxes = 1u << 7;
constexpr u32 kEmitterStepOffset = 1u << 8;

// The load check: record size, shapes (a template no larger than the
// working shape's room), generators (each an accepted emit target whose
// element is one of `elements`), modules (fitting the record, writing only
// its run-time values, needing no element) and a body link to the body
// itself or none.
[[nodiscard]] bool EmitterRecordFits(const u8* body, u64 size, const u8* emitter, const u8* const* elements,
                                     u32 elementCount);

// Records an accepted emitter writes while it runs (itself, its shapes,
// generators and modules), for the body's overlap test.
struct S_RECORD_SPAN {
  const u8* begin;
  u64 bytes;
  u32 category;  // records of one category may be shared whole
};
enum : u32 { kSpanHead, kSpanTable, kSpanEmitter, kSpanShape, kSpanGenerator, kSpanModule, kSpanElement, kSpanRecord };
void EmitterRecordSpans(const u8* emitter, std::vector<S_RECORD_SPAN>* out);

void PrepareEmitter(u8* emitter, u32 index);
void EmitterPhaseOne(u8* emitter, f32 step);
void EmitterPhaseTwo(u8* emitter, f32 step);
void Emit(u8* emitter, f32 count, f32 step);

// A spawn request: bit 0 position given, bit 1 matrix, bit 2 direction
// vector, bit 3 direction matrix.
struct S_SPAWN_REQUEST {
  u32 count;
  u32 flags;
  const void* placement;
  const void* direction;
};
void EmitBurst(u8* emitter, const S_SPAWN_REQUEST* request);
void SpawnFromEmitter(S_EMIT_TARGET* generator, const S_FLOAT_VECTOR4* position, const S_FLOAT_VECTOR4* sample,
                      u8* emitter, const S_FLOAT_MATRIX44* frame, f32 time);

void EmitterCommand(u8* emitter, u32 op, const void* argument);
void SetEmitterParameter(u8* emitter, S_EFFECT_PARAM* value);
[[nodiscard]] bool IsEmitterBusy(const u8* emitter);
[[nodiscard]] bool IsGpuEmitterBusy(const u8* emitter);

// Emitter op 11: only a screen-sampler working shape takes the values
// (and then the template shape too).
void SetGpuShapeData(u8* emitter, void* textureA, void* textureB, u64 userValue, u32 mode, const void* rectangle,
                     const void* viewport, bool fullScreen, bool secondFlag);
// The sampler's sources; other shape kinds ignore them.
void SetGpuShapeValues(S_EFFECT_SHAPE* shape, void* textureA, void* textureB, u64 userValue, u32 mode,
                       const void* rectangle, const void* viewport, bool fullScreen, bool secondFlag);

// The stand-in emitter of spawns from free generators: 416 bytes, flags 25.
void InitNeutralEmitter(u8* record);

// A shape or generator record after a copy: shapes get their operation
// row bound again.
void FixupCurves(S_EFFECT_SHAPE* shape);
// The emitter's shapes not in `out` yet: the body takes and drops the
// texture references a shape holds once per record.
void CollectEmitterShapes(u8* emitter, std::vector<S_EFFECT_SHAPE*>* out);

// Free generators: emitter target entries listed in the body's own table,
// spawned from with the neutral emitter standing in for an emitter. The
// load check: the entry as `EmitterRecordFits` checks an emitter's
// generators.
[[nodiscard]] bool FreeGeneratorFits(const u8* body, u64 size, const u8* generator, const u8* const* elements,
                                     u32 elementCount);
void InitFreeGenerator(S_EMIT_TARGET* generator);
// The entry's messages (1 reset, 5 burst, 6 parameter, 14 set-up, 15 report).
void FreeGeneratorCommand(S_EMIT_TARGET* generator, u32 op, const void* argument);
// The request's particles (at most 65,536) from the generator: at the
// request's position or matrix, along its direction when given; a GPU
// element gets the count.
void SpawnFromGenerator(S_EMIT_TARGET* generator, const S_SPAWN_REQUEST* request);

// Value descriptors of the free generators' commands.
const u8* ResolveLink20(const u8* record);
[[nodiscard]] bool GetValueRange(const u8* descriptor, f32* first, f32* second, i32* wrappedId);
[[nodiscard]] bool SetValueRange(u8* descriptor, f32 first, f32 second);
bool IsPlainRangeDescriptor(const u8* descriptor);
void EnsureDefaultNoiseTable();

// The tracker inside the record.
S_TRANSFORM_TRACKER* EmitterTracker(u8* emitter);

}  // namespace orgl
