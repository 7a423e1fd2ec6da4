#pragma once
// Emitter target entries: records of the effect body that name the element
// receiving particles and hold the curves their number, placement and first
// attributes come from. Every emission ends in EmitParticles, which rounds
// the count curve to whole particles and places each one.
#include <cstddef>

#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {

struct S_EFFECT_ELEMENT;
struct S_EFFECT_PARTICLE;
struct S_EFFECT_SHAPE;
struct S_TRANSFORM_TRACKER;

// Curve references are self-relative offsets of curve records; the byte
// code starts at +12 (opcode), its data at +16.
constexpr u32 kCurveOpcodeOffset = 12;
constexpr u32 kCurveDataOffset = 16;

struct S_EMIT_TARGET {
  u32 word0;
  u32 flags;  // bits 0-3 orientation mode, bit 4 inherit velocity, bit 5 initialised
  u32 textureBase;
  u32 textureRange;
  u32 word16[2];
  u32 frameBase;
  u32 frameRange;
  i32 element;
  i32 countCurve;
  i32 placementCurve;
  i32 velocityShape;
  i32 axisShape;
  i32 angleCurve;
  i32 spreadShape;
  i32 spreadScaleCurve;
  i32 attributeCurves[11];  // 64 .. 104
  i32 body;
  f32 velocityFactor;
  u32 word116[2];
  f32 spawnScale;
  S_FLOAT_VECTOR4 inheritedVelocity;  // only 4-byte aligned in a body: copied
  void* parent;
  f32 placementCount;
  f32 placementIndex;
};
static_assert(offsetof(S_EMIT_TARGET, element) == 32);
static_assert(offsetof(S_EMIT_TARGET, attributeCurves) == 64);
static_assert(offsetof(S_EMIT_TARGET, body) == 108);
static_assert(offsetof(S_EMIT_TARGET, spawnScale) == 124);
static_assert(offsetof(S_EMIT_TARGET, inheritedVelocity) == 128);
static_assert(offsetof(S_EMIT_TARGET, parent) == 144);
static_assert(sizeof(S_EMIT_TARGET) == 160);

constexpr u32 kEmitOrientationMask = 0xF;
constexpr u32 kEmitInheritVelocity = 1u << 4;
constexpr u32 kEmitInitialised = 1u << 5;
// Element flag bit 1: the element takes no inherited velocity.
constexpr u32 kElementNoInheritedVelocity = 1u << 1;

// The body check of an entry: its record, element, curves (a constant
// matrix curve's matrix too) and shapes inside the body, none overlapping
// another or the entry; a body reference only to the body itself. Overlaps
// with other entries' and elements' records are the body loader's to test.
[[nodiscard]] bool EmitTargetFits(const u8* body, u64 size, const S_EMIT_TARGET* entry);

// One particle's emission: what the element's attribute initialisers read
// while EmitParticle runs (CurrentEmission).
struct S_EMISSION {
  S_EMIT_TARGET* entry;
  S_FLOAT_MATRIX44 basis;
  S_FLOAT_VECTOR4 position;
  const S_TRANSFORM_TRACKER* tracker;
  f32 time;
};
// Null outside an emission.
const S_EMISSION* CurrentEmission();

// Where each particle of an emission goes; null restores EmitParticle of
// the target element. Returns false when no particle could be made (the
// emission stops there).
using EmissionSink = bool (*)(S_EFFECT_ELEMENT* element, const S_EMISSION* emission);
void SetEmissionSink(EmissionSink sink);

void EmitParticles(S_EMIT_TARGET* entry, const S_FLOAT_MATRIX44* basis, const S_FLOAT_VECTOR4* position,
                   const S_FLOAT_VECTOR4* velocity, void* parent, const S_TRANSFORM_TRACKER* tracker, f32 time);

// Bits 0-1 enable; bit 1 the placement is a matrix; bit 2 a listed point,
// bit 3 a listed matrix (bit 2 wins).
struct S_BURST_REQUEST {
  u32 repetitions;
  u32 flags;
  const void* placement;
  const void* listed;
};
constexpr u32 kBurstEnable = 3;
constexpr u32 kBurstPlacementMatrix = 1u << 1;
constexpr u32 kBurstListedPoint = 1u << 2;
constexpr u32 kBurstListedMatrix = 1u << 3;
void EmitBurst(S_EMIT_TARGET* entry, const S_BURST_REQUEST* request);

// A parent record for emissions without a parent particle.
constexpr u32 kParentRecordSize = 416;
constexpr u32 kParentTrackerOffset = 160;
void InitDefaultParentParticle(void* record);

// `parent` may be null: no tracker, no inherited velocity.
void EmitAtListedPoint(S_EMIT_TARGET* entry, const S_FLOAT_MATRIX44* basis, const S_FLOAT_VECTOR4* point, void* parent);
void EmitAtListedMatrix(S_EMIT_TARGET* entry, const S_FLOAT_MATRIX44* basis, const S_FLOAT_MATRIX44* matrix,
                        void* parent);

enum : u8 {
  kEmitMessageReset = 1,
  kEmitMessageBurst = 5,
  kEmitMessageParameter = 6,
  kEmitMessageSetUp = 14,
  kEmitMessageReport = 15,
};
constexpr u32 kParamTextureIndex = 16;
// The value of messages 14 and 15 (reached through a pointer to a pointer):
// curve groups for the count (36), angle (52), spread scale (60) curves and
// those at 68, 76 and 72, in that order.
struct S_EMIT_CURVE_GROUP {
  u8 present;
  u8 indexed;
  f32 first;
  f32 second;
};
struct S_EMIT_SETUP {
  u32 orientationMode;
  u8 placementGiven;
  f32 placement[4][4];
  S_EMIT_CURVE_GROUP curves[6];
};
static_assert(offsetof(S_EMIT_SETUP, placement) == 8);
static_assert(offsetof(S_EMIT_SETUP, curves) == 72);
// The value word points at the message's value (a request, a parameter
// record, or a pointer to a set-up record).
void HandleEmitTargetMessage(S_EMIT_TARGET* entry, u8 code, const u64* value);
// Curve records as the set-up messages see them: constants (opcode 0), two
// values (2), either under opcode 13 with an index. False for other forms.
[[nodiscard]] bool ReadCurveValues(const u8* record, f32* first, f32* second, i32* index);
[[nodiscard]] bool WriteCurveValues(u8* record, f32 first, f32 second);
// Class 2, opcode 0, data word 1: its matrix lies at +20 + the word at +20.
[[nodiscard]] bool IsConstantMatrixCurve(const u8* record);
f32* GetCurveMatrix(u8* record);
void ResetEmitTarget(S_EMIT_TARGET* entry);

// The readers of the initialisers: each scalar curve evaluated with the
// entry's parent particle as source (0 for a reference of 0).
using EmitCurveReader = f32 (*)(S_EMIT_TARGET* entry);
struct S_EMIT_CURVE_ENTRY {
  EmitCurveReader read;
  i32 attribute;
};
extern const S_EMIT_CURVE_ENTRY EmitTargetAttributeCurves[8];
extern const S_EMIT_CURVE_ENTRY EmitTargetColourCurves[4];
f32 ReadEmitCurve76(S_EMIT_TARGET* entry);

u32 RandomTextureIndex(S_EMIT_TARGET* entry);
u32 RandomStartFrame(S_EMIT_TARGET* entry);
void ShapePointScaledByCurve(S_EMIT_TARGET* entry, S_FLOAT_VECTOR4* out);
void RotationFromShapeAndCurve(S_EMIT_TARGET* entry, S_FLOAT_MATRIX44* out);
void VelocityFromShape(S_EMIT_TARGET* entry, S_FLOAT_VECTOR4* inOut, const S_FLOAT_MATRIX44* basis);
S_FLOAT_MATRIX44* AxisAngleMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* axis, f32 sine, f32 cosine);

}  // namespace orgl
