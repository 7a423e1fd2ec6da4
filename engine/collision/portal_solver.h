#pragma once
// The convex portal solver (Minkowski portal refinement on B − A) and the
// support adaptors through which it sees shapes: do two convex shapes
// overlap, with which contact points, normal and depth, and which points lie
// closest when they are apart. Adaptors and the solver record live on the
// caller's stack for one query; nothing allocates.
#include "engine/collision/hull.h"

namespace orgl {

// A convex shape seen through its support mapping.
class CSupportShape {
 public:
  virtual ~CSupportShape() = default;
  // A point inside the shape.
  virtual void GetCenter(S_FLOAT_VECTOR4* out) const = 0;
  // The point farthest along direction (not normalised here); hulls write
  // the vertex number to feature, the others leave it.
  virtual void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const = 0;
  virtual void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const = 0;
};

class CBoxSupport final : public CSupportShape {
 public:
  explicit CBoxSupport(const SBoxShape& box) : m_box(&box) {}
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  const SBoxShape* m_box;
};

class CCapsuleSupport final : public CSupportShape {
 public:
  explicit CCapsuleSupport(const SCapsuleShape& capsule) : m_capsule(&capsule) {}
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  const SCapsuleShape* m_capsule;
};

class CCylinderSupport final : public CSupportShape {
 public:
  explicit CCylinderSupport(const SCapsuleShape& cylinder) : m_cylinder(&cylinder) {}
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  const SCapsuleShape* m_cylinder;
};

class CSphereSupport final : public CSupportShape {
 public:
  explicit CSphereSupport(const SSphereShape& sphere) : m_sphere(&sphere) {}
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  const SSphereShape* m_sphere;
};

class CTriangleSupport final : public CSupportShape {
 public:
  explicit CTriangleSupport(const STriangle& triangle) : m_triangle(&triangle) {}
  // The mean of the three vertices (four components).
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  const STriangle* m_triangle;
};

// A hull in its own frame (identity pose): centre the local origin.
class CHullLocalSupport final : public CSupportShape {
 public:
  explicit CHullLocalSupport(const u8* data) : m_hull(GetHullView(data)) {}
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  SHullView m_hull;
};

// A hull placed by its pose: centre the pose's position.
class CHullSupport final : public CSupportShape {
 public:
  explicit CHullSupport(const SMeshShape& hull) : m_shape(&hull) {}
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  const SMeshShape* m_shape;
};

// Centres closer than the interior tolerance are replaced by this offset.
constexpr f32 kPortalInteriorOffset = 0.00001f;
// The refinement stops when the portal advances no more than this.
constexpr f32 kPortalRefineStop = 0.0002f;
constexpr int kPortalIterations = 128;

class CConvexPortalSolver {
 public:
  void Init(const CSupportShape& a, const CSupportShape& b);
  // 1 when the shapes overlap: contact points (and the normal, from A
  // towards B, when asked); 0 writes nothing unless a loop ran out.
  u8 SolvePenetration(S_FLOAT_VECTOR4* normal);
  bool SolveOverlap();
  // False when they overlap; else true with the closest pair in the contact
  // points.
  bool SolveClosestPoints();

  S_FLOAT_VECTOR4 m_contactA;
  S_FLOAT_VECTOR4 m_contactB;  // contact A moved by the depth along the normal
  S_FLOAT_VECTOR4 m_p[5];      // p0 interior, p1..p3 portal, p4 newest support
  S_FLOAT_VECTOR4 m_a[5];      // A's points behind p0..p4 (A0 = A's centre)
  S_FLOAT_VECTOR4 m_b[5];      // B's points behind p0..p4
  S_FLOAT_VECTOR4 m_normal;    // the portal normal, w 0
  const CSupportShape* m_shapeA;
  const CSupportShape* m_shapeB;
  u8 m_hit;
  u32 m_featureA[5];  // hull vertex numbers behind A's points (kNoFeature = none)
  u32 m_featureB[5];

 private:
  void Support(int slot, const S_FLOAT_VECTOR4& n);
  void SwapSlots(int i, int j);
  void Replace(int slot, int from);
  bool DiscoverPortal();
  bool PortalNormal();
  bool ExpansionStops();
  void Refine();
  bool OriginInsidePortal();
  void ContactPoints(S_FLOAT_VECTOR4* normal);
};

}  // namespace orgl
