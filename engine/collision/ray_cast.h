#pragma once
// Ray casts against every shape kind, the slab tests they are built from,
// and the line closest-point routines of the segment kernels.
//
// A ray is an origin and a unit direction with no far limit (the height map
// alone takes a maximum length). A cast writes the hit point (w 1) and the
// surface normal and returns true; a miss writes nothing. Rays that run
// parallel to a slab, a triangle or a plane within the tolerances miss.
#include "engine/collision/height_map.h"
#include "engine/collision/hull.h"

namespace orgl {

// The optional fifth argument of the casts (may be null).
struct SRayCastOptions {
  u8 cullBackFaces;  // meshes: triangles facing away from the ray are skipped
  f32 maxLength;     // height maps: ≤ 0 means unlimited
};
static_assert(offsetof(SRayCastOptions, maxLength) == 4);

// A slab test's answer: the distance and the normal of the face there.
struct SRaySlabHit {
  f32 t;
  S_FLOAT_VECTOR4 normal;
};

// ---- Slab tests -------------------------------------------------------------------
// The entry when the origin is outside, else the exit.

bool BoundingBoxRayTest(SRaySlabHit* hit, const SBoundingBox& box, const SRay& ray);
// origin + t·direction (w 1) and the face normal.
bool BoundingBoxRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SBoundingBox& box, const SRay& ray);
bool BoxRayTest(SRaySlabHit* hit, const SBoxShape& box, const SRay& ray);

// ---- Casts by kind (options may be null) ----------------------------------------------

bool BoxRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SBoxShape& box, const SRay& ray,
                const void* options);
// From inside, the far intersection.
bool SphereRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SSphereShape& sphere, const SRay& ray,
                   const void* options);
// Flat caps: a ray along the axis tests only the cap on the side of its origin.
bool CylinderRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SCapsuleShape& cylinder, const SRay& ray,
                     const void* options);
bool CapsuleRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SCapsuleShape& capsule, const SRay& ray,
                    const void* options);
// Both faces; the normal is the triangle's plane normal.
bool TriangleRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const STriangle& triangle, const SRay& ray,
                     const void* options);
// An origin on the plane hits at once.
bool PlaneRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const S_FLOAT_VECTOR4& plane, const SRay& ray);
// From outside the entry face, from inside the exit face.
bool HullRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SMeshShape& hull, const SRay& ray,
                 const void* options);
// The nearest triangle hit; honours cullBackFaces.
bool MeshRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SMeshShape& mesh, const SRay& ray,
                 const void* options);
// Marches the terrain by cell steps; honours maxLength.
bool HeightMapRayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SHeightMapShape& map, const SRay& ray,
                      const void* options);

// ---- Lines ---------------------------------------------------------------------------
// Lines (origin, unit direction) run forwards only: parameters are never
// negative.

// The parameters s on A = (a0, u) and t on B = (b0, w) of the closest points.
void LineLineClosestParameters(f32* s, f32* t, const S_FLOAT_VECTOR4& a0, const S_FLOAT_VECTOR4& u,
                               const S_FLOAT_VECTOR4& b0, const S_FLOAT_VECTOR4& w);
// The point of segment p–q nearest to the line (o, w), w 1; returns the line
// parameter. A zero-length segment answers p.
f32 SegmentLineClosestPoint(S_FLOAT_VECTOR4* segmentPoint, const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& q,
                            const S_FLOAT_VECTOR4& o, const S_FLOAT_VECTOR4& w);
// Where the line meets the plane (and its distance from o), else o projected
// onto the plane and 0.
f32 LinePlaneFoot(S_FLOAT_VECTOR4* foot, const S_FLOAT_VECTOR4& plane, const S_FLOAT_VECTOR4& o,
                  const S_FLOAT_VECTOR4& u);
// The triangle point nearest to the line, w 1; returns the line parameter.
f32 LineTriangleClosestPoint(S_FLOAT_VECTOR4* point, const STriangle& triangle, const S_FLOAT_VECTOR4& o,
                             const S_FLOAT_VECTOR4& u);
// The parameter t in [0, tMax] (tMax FLT_MAX: the whole line) of the point
// o + u·t nearest to the box, exactly: where the line passes through the
// box, the point where it enters (0 when o lies inside).
f32 LineBoundingBoxClosestParameter(const SBoundingBox& box, const S_FLOAT_VECTOR4& o, const S_FLOAT_VECTOR4& u,
                                    f32 tMax);
// The box point nearest to the line (w 1), found in the box's frame; returns
// the line parameter.
f32 LineBoxClosestPoint(S_FLOAT_VECTOR4* boxPoint, const SBoxShape& box, const S_FLOAT_VECTOR4& o,
                        const S_FLOAT_VECTOR4& u);

}  // namespace orgl
