#pragma once
// Small intersection tests (2-D ones on x and y), the body-against-shape
// test of attack volumes and the view frustum with its box test.
#include "engine/core/maths.h"

namespace orgl {

struct S_FLOAT_RECT {
  f32 x, y, width, height;
};

// Shape kinds of S_COLLISION_SHAPE.
enum : u32 {
  eCOLLISION_SHAPE_BOX = 0,       // box of size vectorA along the transform
  eCOLLISION_SHAPE_CAPSULE = 1,   // radius swept from vectorA to the position
  eCOLLISION_SHAPE_CYLINDER = 2,  // vertical: radius vectorA.x, height vectorA.y
  eCOLLISION_SHAPE_FACE_BOX = 3,  // box of size (d0, 2·d1, 2·d2), then the face quad
};

// A shape tested by TestCollisionShape. The box spans 0..size x along the
// transform's x axis and ±size/2 along y and z; the position is row 3.
struct alignas(16) S_COLLISION_SHAPE {
  S_FLOAT_MATRIX44 transform;
  S_FLOAT_VECTOR4 vectorA;
  S_FLOAT_VECTOR4 faceCorners[4];  // face-box kind: the face quad in shape space
  f32 radius;
  f32 boxSize[3];                  // d0, d1, d2
  u32 kind;
};

}  // namespace orgl

// True when p or q lies within r of the centre, or the segment's closest
// point does; a segment shorter than √0.0011920929 tests only its ends.
bool CircleTouchesSegment2D(orgl::S_FLOAT_VECTOR2 centre, f32 radius, orgl::S_FLOAT_VECTOR2 p, orgl::S_FLOAT_VECTOR2 q);
// True when segment p-q meets the rectangle (edges included).
bool RectIntersectsSegment2D(const orgl::S_FLOAT_RECT* rect, orgl::S_FLOAT_VECTOR2 p, orgl::S_FLOAT_VECTOR2 q);
// A sphere of radius r1 moving from s to p against one of radius r2 moving
// from c to q over the same interval: true when they touch.
bool SweptSphereHitsSphere(const orgl::S_FLOAT_VECTOR4* p, const orgl::S_FLOAT_VECTOR4* q,
                           const orgl::S_FLOAT_VECTOR4* s, const orgl::S_FLOAT_VECTOR4* c, f32 r1, f32 r2);
// Segment p0-p1 widened by r against a box given by a rigid transform and a
// size (0..x along x, ±y/2 and ±z/2); separating-axis test.
bool SegmentHitsBox(const orgl::S_FLOAT_VECTOR4* p0, const orgl::S_FLOAT_VECTOR4* p1, f32 radius,
                    const orgl::S_FLOAT_MATRIX44* boxTransform, const orgl::S_FLOAT_VECTOR4* boxSize);
// A vertical body (centre, height, radius) against a quad: the quad's edges
// must cross the body's extent both seen from the side (x, y) and from above
// (x, z); then the centre must lie inside the quad from above, or the circle
// touch one of its sides. The centre goes to hitPoint (when given) on a hit.
bool QuadHitsCircle2D(const orgl::S_FLOAT_VECTOR4 corners[4], const orgl::S_FLOAT_VECTOR4* centre, f32 height,
                      f32 radius, orgl::S_FLOAT_VECTOR4* hitPoint);
// A vertical body at position (radius r, height h; its axis runs between
// 0.8·r inside either end) against a shape; false for unknown kinds.
bool TestCollisionShape(const orgl::S_FLOAT_VECTOR4* position, f32 radius, f32 height,
                        const orgl::S_COLLISION_SHAPE* shape);

// Five planes {nx, ny, nz, d}: four side planes through the eye with outward
// normals, and the view plane (forward, -forward·eye) whose signed distance
// is the depth; plus the near and far distances.
class CViewFrustum {
 public:
  enum : u32 { eOUTSIDE = 0, eINTERSECTING = 1, eINSIDE = 2 };
  enum : u32 { eDEPTH_MIDDLE = 0, eDEPTH_NEAREST = 1, eDEPTH_FARTHEST = 2 };

  CViewFrustum();
  // fovY in radians; aspect = width / height.
  void Build(const orgl::S_FLOAT_VECTOR4* eye, const orgl::S_FLOAT_VECTOR4* target, const orgl::S_FLOAT_VECTOR4* up,
             f32 nearDistance, f32 farDistance, f32 fovY, f32 aspect);
  // An axis-aligned box against the frustum, beyond farLimit counting as
  // outside; depth (when given) receives the box's middle, nearest or
  // farthest depth by depthMode.
  u32 TestBox(const orgl::S_FLOAT_VECTOR4* boxMin, const orgl::S_FLOAT_VECTOR4* boxMax, u32 depthMode, f32 farLimit,
              f32* depth) const;

  const orgl::S_FLOAT_VECTOR4& GetPlane(u32 index) const { return m_planes[index]; }
  f32 GetNear() const { return m_near; }
  f32 GetFar() const { return m_far; }

 private:
  orgl::S_FLOAT_VECTOR4 m_planes[5];
  f32 m_near;
  f32 m_far;
};
