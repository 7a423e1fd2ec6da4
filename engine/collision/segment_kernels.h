#pragma once
// Segment kernels and the capsule and cylinder routines built on them: a
// capsule is its axis segment swept by a sphere, so its pair tests reduce to
// closest points between that segment and the other shape, shifted by the
// radius. Also the six-axis segment-versus-box test and the box-cylinder
// kernel. Output points carry w 1, normals w 0. Segments of zero length
// (and capsules or cylinders of zero half length) are answered as points.
#include "engine/collision/primitives.h"

namespace orgl {

// Working record of the segment-versus-axis-aligned-box test.
struct SSegmentBoundingBoxTest {
  S_FLOAT_VECTOR4 T;  // segment midpoint − box centre
  S_FLOAT_VECTOR4 D;  // half the segment: b − midpoint
  const SBoundingBox* box;
  const SSegment* segment;
  f32 axes[6];  // the three box axes, then the three cross axes (> 0 separates)
  f32 depth;
};

// A box and a segment in the box's frame, for ClosestPointsSegmentBox.
struct SSegmentBoxState {
  SBoundingBox local;  // {half extents, −half extents}, flat axes widened
  SSegment segment;    // the ends in the box frame
  const SBoxShape* box;
  const SSegment* worldSegment;
};

// The six axis values; true when the segment and the box overlap (record's
// box and segment set by the caller).
bool TestSegmentBoundingBox(SSegmentBoundingBoxTest* record);
// True when apart (closest points); else the deepest points.
bool ClosestPointsSegmentBoundingBox(S_FLOAT_VECTOR4* boxPoint, S_FLOAT_VECTOR4* segmentPoint,
                                     const SBoundingBox& box, const SSegment& segment);
// Closest points of a segment and a box known to be apart.
void SegmentBoundingBoxApart(S_FLOAT_VECTOR4* boxPoint, S_FLOAT_VECTOR4* segmentPoint, const SBoundingBox& box,
                             const SSegment& segment);
void SegmentBoxSetUp(SSegmentBoxState* state, const SBoxShape& box, const SSegment& segment);
// How far apart the projections of the box and the cylinder on n lie
// (negative: overlap); n is turned to point from the cylinder to the box.
f32 BoxCylinderAxisSeparation(const SBoxShape& box, const SCapsuleShape& cylinder, S_FLOAT_VECTOR4* n);

// True when the segments are apart; false when they touch or cross (both
// points then lie at the crossing).
bool ClosestPointsSegmentSegment(S_FLOAT_VECTOR4* onFirst, S_FLOAT_VECTOR4* onSecond, const SSegment& first,
                                 const SSegment& second);
// True when apart (closest points); false when overlapping (deepest
// points). World coordinates.
bool ClosestPointsSegmentBox(const SSegmentBoxState& state, S_FLOAT_VECTOR4* boxPoint, S_FLOAT_VECTOR4* segmentPoint);
// True when apart; false when the segment pierces the triangle (the
// nearest pair is written either way).
bool ClosestPointsSegmentTriangle(const STriangle& triangle, const SSegment& segment, S_FLOAT_VECTOR4* trianglePoint,
                                  S_FLOAT_VECTOR4* segmentPoint);

// True when the surfaces are apart; the points are always written, the
// normal (from A towards B) only when they overlap.
bool CapsuleCapsuleKernel(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const SCapsuleShape& a, const SCapsuleShape& b,
                          S_FLOAT_VECTOR4* normal);
// True when apart, with the closest surface points.
bool CapsuleBoxSeparation(S_FLOAT_VECTOR4* boxPoint, S_FLOAT_VECTOR4* capsulePoint, const SBoxShape& box,
                          const SCapsuleShape& capsule);
bool CapsuleBoundingBoxSeparation(S_FLOAT_VECTOR4* boxPoint, S_FLOAT_VECTOR4* capsulePoint, const SBoundingBox& box,
                                  const SCapsuleShape& capsule);
bool CapsuleTriangleSeparation(S_FLOAT_VECTOR4* trianglePoint, S_FLOAT_VECTOR4* capsulePoint,
                               const STriangle& triangle, const SCapsuleShape& capsule);
// True when overlapping, with the deepest points and the normal (from the
// other shape towards the capsule).
bool CapsuleBoxPenetration(S_FLOAT_VECTOR4* boxPoint, S_FLOAT_VECTOR4* capsulePoint, const SBoxShape& box,
                           const SCapsuleShape& capsule, S_FLOAT_VECTOR4* normal);
bool CapsuleTrianglePenetration(S_FLOAT_VECTOR4* trianglePoint, S_FLOAT_VECTOR4* capsulePoint,
                                const STriangle& triangle, const SCapsuleShape& capsule, S_FLOAT_VECTOR4* normal);
// True when apart (closest points after at most kBoxCylinderRefinements
// alternations); false when overlapping (deepest points, and the normal from
// the box towards the cylinder).
bool BoxCylinderKernel(S_FLOAT_VECTOR4* boxPoint, S_FLOAT_VECTOR4* cylinderPoint, const SBoxShape& box,
                       const SCapsuleShape& cylinder, S_FLOAT_VECTOR4* normal);

constexpr int kBoxCylinderRefinements = 8;

}  // namespace orgl
