#pragma once
// Torque terms and transform modules: the records a rigid or oriented
// particle's transform tree is made of. Torque terms add into a torque
// accumulator; transform modules turn the particle's local matrix
// (attribute 7) by angular velocities, directions, byte code or a rigid step
// under torques, and compose the world matrix (attribute 5). Both families
// hold their kind at +4 and their bound row at +8; vector sources are the
// field-force records of particle_motion.h, the lever kind's children force
// terms.
#include "engine/core/maths.h"
#include "engine/effect/particle_module.h"

namespace orgl {

struct S_EFFECT_ELEMENT;

constexpr u32 kTorqueTermKinds = 12;
constexpr u32 kTransformModuleKinds = 19;
constexpr u32 kMaxTransformNesting = 32;

// Particle attributes of the transform family (besides the motion ones).
constexpr u32 kAttrWorldMatrix = 5;
constexpr u32 kAttrAngularVelocity = 11;
constexpr u32 kAttrOffsetVector = 15;
constexpr u32 kAttrInertia = 16;
constexpr u32 kAttrSpawnRotation = 18;
constexpr u32 kAttrTrackerLink = 27;

struct S_TORQUE_TERM_ROW {
  void (*bind)(S_MODULE_HEAD* term);
  void (*apply)(S_MODULE_HEAD* term, S_EFFECT_ELEMENT* element, void* particle, S_FLOAT_VECTOR4* accumulator, f32 step);
};
struct S_TRANSFORM_MODULE_ROW {
  void (*bind)(S_MODULE_HEAD* module);
  void (*apply)(S_MODULE_HEAD* module, S_EFFECT_ELEMENT* element, void* particle, f32 step);
};
extern const S_TORQUE_TERM_ROW TorqueTermOperations[kTorqueTermKinds];
extern const S_TRANSFORM_MODULE_ROW TransformModuleOperations[kTransformModuleKinds];

// Kind's bind, then the slot; apply through the slot.
void BindTorqueTerm(S_MODULE_HEAD* term);
void ApplyTorqueTerm(S_MODULE_HEAD* term, S_EFFECT_ELEMENT* element, void* particle, S_FLOAT_VECTOR4* accumulator,
                     f32 step);
void BindTransformModule(S_MODULE_HEAD* module);
void ApplyTransformModule(S_MODULE_HEAD* module, S_EFFECT_ELEMENT* element, void* particle, f32 step);

// Rotation about `axis` (normalised unless already of unit length within
// 1.2e-5) with the given sine and cosine, row-vector convention.
S_FLOAT_MATRIX44* Mat44FromAxisSinCos(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* axis, f32 sine, f32 cosine);
// Rows 0-2 (xyz) turned by atan(len(omega) h) about omega; row 3 untouched.
void RotateOrientation(S_FLOAT_MATRIX44* orientation, const S_FLOAT_VECTOR4* omega, f32 step);

// The tree at `at` inside [body, body + size) for particles laid out by
// `attributeOffsets` in `particleBytes`: kinds known, children and sources
// inside the body, nesting bounded, every attribute and particle offset
// applied inside the particle, row indices below 4.
[[nodiscard]] bool CheckTransformModule(const u8* body, u64 size, u64 at, const i32* attributeOffsets,
                                        u64 particleBytes);
[[nodiscard]] bool CheckTorqueTerm(const u8* body, u64 size, u64 at, const i32* attributeOffsets, u64 particleBytes);

}  // namespace orgl
