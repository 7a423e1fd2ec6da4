#pragma once
// The shapes of a sound layout prepared for the player's queries: where a
// sound goes for the listener, whether the listener is inside, how far it
// is, and a random point at a distance between two radii. Queries take the
// listener position in world space; none allocates. Nearest-point queries
// give w = 1 and a distance, -1 when there is none.
#include "engine/core/maths.h"
#include "game/audio/slod_data.h"

// The layout player's generator: seed = seed x 69069 + 1.
struct CSlodRandom {
  u32 seed = 0;
  u32 Next() {
    seed = seed * 69069u + 1u;
    return seed >> 16;
  }
  // In [0, 1].
  f32 Uniform() { return static_cast<f32>(Next()) / 65535.0f; }
  // In [0, count); count must not be 0.
  u32 Index(u32 count) { return Next() % count; }
};

struct S_SLOD_PREPARED_SHAPE {
  S_SLOD_SHAPE block;
  bool translationOnly = false;          // box, prism: the rotation is the identity
  orgl::S_FLOAT_MATRIX44 toWorld{};      // box, prism
  orgl::S_FLOAT_MATRIX44 toLocal{};
  orgl::S_FLOAT_VECTOR4 translation{};
  orgl::S_FLOAT_VECTOR4 half{};          // box: half sizes; prism: size x, H, size z
  orgl::S_FLOAT_VECTOR4 plane{};         // sheet: unit normal, -dot(point, normal)
  orgl::S_FLOAT_VECTOR4 boundsMin{}, boundsMax{};
  orgl::S_FLOAT_VECTOR4 sphere{};        // prism: centre, radius in w
};

// False when the shape cannot be used: a line set of fewer than 2 points, a
// sheet whose points do not span one plane, a box or prism whose rotation
// cannot be inverted, a prism of zero width or depth (no cell size).
[[nodiscard]] bool PrepareSlodShape(const S_SLOD_SHAPE& block, S_SLOD_PREPARED_SHAPE* out);

// Translation-only test of a rotation (quaternion, or three angles).
bool SlodRotationIsIdentity(const S_SLOD_VEC4& rotation, bool quaternion);

bool BoxContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
f32 BoxDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
f32 BoxNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out);
bool BoxRandomInRing(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, f32 inner, f32 outer,
                     CSlodRandom* random, orgl::S_FLOAT_VECTOR4* out);

f32 LineSetDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
f32 LineSetNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out);
bool LineSetSpreadPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p,
                        const orgl::S_FLOAT_VECTOR4& top, orgl::S_FLOAT_VECTOR4* out);
bool LineSetRandomInRing(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, f32 inner, f32 outer,
                         CSlodRandom* random, orgl::S_FLOAT_VECTOR4* out);

// Sheet preparation: false when the points span no plane.
bool SheetPlane(const S_SLOD_VEC4* points, u32 count, orgl::S_FLOAT_VECTOR4* plane);
void SheetBounds(const S_SLOD_VEC4* points, u32 count, f32 thickness, const orgl::S_FLOAT_VECTOR4& plane,
                 orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max);
bool SheetContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
f32 SheetDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
f32 SheetNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out);
bool SheetSpreadPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& top,
                      orgl::S_FLOAT_VECTOR4* out);

void PrismBoundingSphere(S_SLOD_PREPARED_SHAPE* s);
bool PrismContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
f32 PrismDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
f32 PrismNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out);
bool PrismRandomInRing(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, f32 inner, f32 outer,
                       CSlodRandom* random, orgl::S_FLOAT_VECTOR4* out);
// The same inside test over every triangle, without the grid (for comparison).
bool PrismContainsScan(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);

// A weighted direction `sum` and the squared nearest distance m2 as a
// position at that distance from p; a zero sum rises along `top`. False
// when m2 is negative.
bool SpreadPosition(const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& top,
                    const orgl::S_FLOAT_VECTOR4& sum, f32 m2, orgl::S_FLOAT_VECTOR4* out);

// The inside test of an area or 2-D emitter shape: box, sheet or prism; any
// other kind is outside.
bool SlodShapeContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p);
