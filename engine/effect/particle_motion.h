#pragma once
// Particle motion: the motion module of an element steps each particle;
// the integrating kind sums force terms into an acceleration, and force
// terms and one motion kind ask field forces for vectors, which evaluate
// force fields in the simulation frame, the world frame, the emitter's
// frame or the particle's field basis. Children are inline records or
// self-relative offsets; every record starts with S_MODULE_HEAD.
#include "engine/core/maths.h"
#include "engine/effect/force_field.h"
#include "engine/effect/particle_module.h"

namespace orgl {

struct S_EFFECT_ELEMENT;

using S_MOTION_MODULE = S_MODULE_HEAD;
using S_FORCE_TERM = S_MODULE_HEAD;
using S_FIELD_FORCE = S_MODULE_HEAD;

// Particle attributes the motion family reads and writes.
constexpr u32 kAttrNoisePhase = 3;
constexpr u32 kAttrOrientation = 7;
constexpr u32 kAttrInverseOrientation = 8;
constexpr u32 kAttrSimPosition = 9;
constexpr u32 kAttrVelocity = 10;
constexpr u32 kAttrLocalToWorld = 12;
constexpr u32 kAttrFieldBasis = 13;
constexpr u32 kAttrMass = 28;
constexpr u32 kAttrDrag = 29;
constexpr u32 kAttrSwirl = 30;
constexpr u32 kAttrStretchOutput = 33;  // and 34
// Element flag: motion kinds 5-7 write the stretch outputs.
constexpr u32 kElementWritesStretch = 1u << 16;

struct S_FORCE_TERM_ROW {
  void (*bindChildren)(S_FORCE_TERM* term);
  void (*accumulate)(S_FORCE_TERM* term, S_EFFECT_ELEMENT* element, void* particle, S_FLOAT_VECTOR4* acceleration,
                     f32 step);
};
struct S_FIELD_FORCE_ROW {
  void (*bindChildren)(S_FIELD_FORCE* force);
  // Writes (does not add) the force's vector.
  void (*evaluate)(S_FIELD_FORCE* force, S_EFFECT_ELEMENT* element, void* particle, S_FLOAT_VECTOR4* out);
};
extern const S_FORCE_TERM_ROW ForceTermOperations[kForceTermKinds];
extern const S_FIELD_FORCE_ROW FieldForceOperations[kFieldForceKinds];

void BindForceTerm(S_FORCE_TERM* term);
void BindFieldForce(S_FIELD_FORCE* force);
void AccumulateForceTerm(S_FORCE_TERM* term, S_EFFECT_ELEMENT* element, void* particle, S_FLOAT_VECTOR4* acceleration,
                         f32 step);
void EvaluateFieldForce(S_FIELD_FORCE* force, S_EFFECT_ELEMENT* element, void* particle, S_FLOAT_VECTOR4* out);

// The four global vectors field-force kinds 13-20 read: each a function
// that writes its argument's vector, zero until set.
constexpr u32 kFieldGlobalSlots = 4;
struct S_FIELD_GLOBAL_SLOT {
  void (*read)(const void* argument, S_FLOAT_VECTOR4* out);
  const void* argument;
};
// Points slot `slot` at a caller-held vector (null: zero again).
void SetFieldGlobal(u32 slot, const S_FLOAT_VECTOR4* vector);
void ReadFieldGlobal(u32 slot, S_FLOAT_VECTOR4* out);

// Post-step modules (motion kind 9) belong to the curve system; until a
// table is installed they do nothing.
struct S_POST_STEP_MODULE_ROW {
  void (*bind)(void* module);
  void (*step)(void* module, S_EFFECT_ELEMENT* element, void* particle, f32 step);
};
void SetPostStepModuleOperations(const S_POST_STEP_MODULE_ROW* rows, u32 count);

// Record sizes by kind (0 for a kind outside the table); the inline child
// and the offset arrays are not included.
u32 MotionModuleHeadSize(i32 kind);
u32 ForceTermHeadSize(i32 kind);
u32 FieldForceHeadSize(i32 kind);
// Where a kind keeps its inline child (0: none).
u32 MotionInlineChild(i32 kind);
u32 ForceTermInlineForce(i32 kind);
u32 FieldForceInlineChild(i32 kind);

}  // namespace orgl
