#pragma once
// Pieces of the attack volume step: the active window of an attack, the
// joint a volume follows, and the turn of a homing direction.
#include "engine/core/maths.h"
#include "platform/types.h"

// The head of an attack window record and of a shot record.
struct SAttackWindowHeader {
  u64 flags;  // bit 10: may hit its own group; bit 31: no stage sweep while inactive
  u8 reserved8[8];
  f32 activeFrom;   // seconds
  f32 activeUntil;  // seconds
};
static_assert(sizeof(SAttackWindowHeader) == 24);

// Whether time (seconds into the attack, or the volume's age) lies in the
// window, with a frame's grace at its end.
[[nodiscard]] bool IsAttackWindowActive(const SAttackWindowHeader& window, f32 time);

// The joint matrix an own volume follows: ids 0-63 in array 0, then 64 per
// array; null for an id past array 2 or past its array's count.
const orgl::S_FLOAT_MATRIX44* ResolveAttackJoint(u32 id, const orgl::S_FLOAT_MATRIX44* const arrays[3],
                                                const u16 counts[3]);

// v turned about the unit axis k by the angle of the given sine and
// cosine; w kept.
void RotateVectorAboutAxis(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& v,
                           const orgl::S_FLOAT_VECTOR4& axis, f32 sine, f32 cosine);
// Turns the unit direction from toward to: to itself when within the
// angle of cosineLimit, else by exactly that angle (never less than the
// angle of cosine 0.9988079).
void TurnDirectionToward(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& from,
                         const orgl::S_FLOAT_VECTOR4& to, f32 cosineLimit);
