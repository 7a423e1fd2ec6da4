#pragma once
// Shared routines of the cloth kinds' steps: the acceleration a point feels
// in the moving root frame, the rotation vector of a relative rotation, the
// gust noise and the point normals.
#include <cmath>

#include "engine/cloth/cloth_base_object.h"

namespace orgl {

// A record's sub-step rate (steps a second) is taken when positive, at most
// 10,000, and large enough that its step 1 / rate is finite: a denormal rate
// made the step infinite and the carried time NaN.
inline bool IsClothStepRate(f32 rate) { return rate > 0 && rate <= 10000 && std::isfinite(1 / rate); }

// acceleration = g' - alpha x r - w x (w x r) - 2 (w x v);
// outside velocity = (w x r) + v.
void CalcFrameAcceleration(const ClothStepFrame& frame, S_FLOAT_VECTOR4* acceleration, const S_FLOAT_VECTOR4& r,
                           const S_FLOAT_VECTOR4& v, S_FLOAT_VECTOR4* outsideVelocity);
// The gust noise at a world position: noise of (position + shift) x 0.01 x
// frequency, times the amplitude (capped at 1 where the noise is negative).
f32 GustNoise(const S_FLOAT_VECTOR4& worldPosition, const S_FLOAT_VECTOR4& shift, f32 frequency, f32 amplitude);
// Air drag on an acceleration: the relative air velocity r split along the
// unit normal, a -= kN r_n + kT (r - r_n).
void ApplyAirDrag(S_FLOAT_VECTOR4* acceleration, const S_FLOAT_VECTOR4& r, const S_FLOAT_VECTOR4& normal, f32 kN,
                  f32 kT);
// Approximately angle x axis of the rotation in the upper 3x3 (exact near 0
// and at a half turn).
void RotationVectorFromMatrix(S_FLOAT_VECTOR4* out, const S_FLOAT_MATRIX44& m);
// Improved gradient noise, roughly in -1 to 1; 0 on lattice points.
f32 PerlinNoise3(f32 x, f32 y, f32 z);
// For points first..end-1: normalise((p_b - p_a) x (p_d - p_c)) with a, b,
// c, d the first four i32 of row i of the table (negative: the point itself).
void CalcPointNormals(u32 first, u32 end, S_FLOAT_VECTOR4* normals, const S_FLOAT_VECTOR4* positions,
                      const void* indexTable, u32 rowStride);

}  // namespace orgl
