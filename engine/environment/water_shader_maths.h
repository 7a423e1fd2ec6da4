#pragma once
// The calculations of the ocean and river shaders that do not depend on the
// shader framework: normal-map frames, the auxiliary cameras, optical
// constants, depth coefficients and texture-projection rows.
#include "engine/core/maths.h"

namespace orgl {

// Entry of an animated normal-map list of `count` frames at `rate` frames
// per second for a time in seconds; -1 when the list is empty.
i32 WaterNormalMapFrame(i32 count, f32 rate, f32 time);

// ((n - 1) / (n + 1))²: the Fresnel reflectance at normal incidence.
inline f32 NormalIncidenceReflectance(f32 n) {
  const f32 r = (n - 1.0f) / (n + 1.0f);
  return r * r;
}

// The camera record the water cameras are built from and into.
struct S_WATER_CAMERA {
  S_FLOAT_VECTOR4 eye, target, up;
  f32 nearZ, farZ, fieldOfView, aspect, roll;
};

// The reflection camera: eye and target mirrored about the water level, roll
// negated, field of view scaled.
S_WATER_CAMERA ReflectionCamera(const S_WATER_CAMERA& scene, f32 waterLevel, f32 fieldOfViewScale);

// The refraction camera bent by the refractive index 1.33299 below the
// surface, its near and far planes fitted to the water between the surface
// (raised by the largest wave) and the scene camera's far plane.
S_WATER_CAMERA RefractionCamera(const S_WATER_CAMERA& scene, f32 waterLevel, f32 maxWaveAmplitude,
                                f32 fieldOfViewScale);

// (x, y) with 1 / view depth = x + y · stored depth for a depth range
// [z0, z1]; a reversed depth range swaps the planes.
S_FLOAT_VECTOR2 WaterDepthCoefficients(f32 nearZ, f32 farZ, bool reversedDepth, f32 z0, f32 z1);

// Columns 0, 1 and 3 of a clip-to-texture matrix as three rows.
void WaterTextureRows(const S_FLOAT_MATRIX44& clipToTexture, S_FLOAT_VECTOR4 rows[3]);

// h = h · 27 + c over the signed bytes: names of shader option groups.
u32 WaterOptionNameHash(const char* name);

// ambient + max(0, -direction.y) · light colour (or the ambient alone),
// clamped to [0, 1]: the base of the lit water colours.
S_FLOAT_VECTOR4 LitWaterBase(const S_FLOAT_VECTOR4& ambient, const S_FLOAT_VECTOR4* lightDirection,
                             const S_FLOAT_VECTOR4* lightColor);

}  // namespace orgl
