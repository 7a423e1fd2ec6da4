/*
 * Draws random convex shapes, moves them and hands them to the pair routines or the support
 * adaptors without the caller naming a concrete type. The kind stored beside the geometry decides
 * which of its members is live, and every function here that takes a shape goes by it. Routines
 * gives function pointers that take the geometry whole and pick the right member themselves, for
 * pairs with the smaller kind first. A hull's data lives in a block shared by copies of the shape,
 * so one of them must stay alive while its geometry is used.
 */
#pragma once
// Shared by the pair tests: convex shapes of any kind as one value, their
// support adaptors, and the four pair routines of every convex pair looked
// up by kind.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/collision_test_support.h"
#include "engine/collision/pair_tests.h"
#include "engine/collision/portal_solver.h"
#include "engine/collision/shape.h"
#include "tools/fixtures/collision_blocks.h"

namespace collision_test {

using orgl::EShapeKind;
using orgl::UShapeGeometry;
using V4 = orgl::S_FLOAT_VECTOR4;

struct AnyShape {
  EShapeKind kind;
  UShapeGeometry g;
  std::shared_ptr<std::vector<u8>> block;  // hulls: the data the record points at
};

inline const char* KindName(EShapeKind kind) {
  // In the order of the kind values, which index it directly: the kind must be 0 to 7, and a new
  // kind needs its name at the matching place.
  static const char* const kNames[] = {"box", "sphere", "cylinder", "capsule", "triangle", "hull", "mesh", "map"};
  return kNames[kind];
}

// A shape of the kind about a centre, roughly a unit across, turned at random.
inline AnyShape MakeShape(EShapeKind kind, const V4& c, std::mt19937& random) {
  std::uniform_real_distribution<f32> u(-1.0f, 1.0f), size(0.4f, 1.0f);
  // Every draw its own statement: the shapes must not depend on the order
  // in which a compiler evaluates a call's arguments.
  auto unit = [&] {
    V4 d = Draw3(u, random);
    // A draw too near zero has no usable direction and becomes the y axis, which also avoids
    // dividing by zero.
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return length > 0.01f ? P(d.x / length, d.y / length, d.z / length) : P(0, 1, 0);
  };
  auto rotation = [&] {
    const V4 axis = unit();
    // The angle covers half a turn either way about the axis.
    return AxisAngle(axis, u(random) * 3.14159f);
  };
  AnyShape s{kind, {}, nullptr};
  switch (kind) {
    case orgl::eSHAPE_BOX: {
      const V4 half = Draw3(size, random);
      s.g.box = Box(c, half, rotation());
      break;
    }
    case orgl::eSHAPE_SPHERE: s.g.sphere = {c, size(random)}; break;
    // Both kinds fill the same record from the same draws, so equal generator states give a
    // cylinder and a capsule of the same axis, half length and radius.
    case orgl::eSHAPE_CYLINDER:
    case orgl::eSHAPE_CAPSULE: {
      const V4 axis = unit();
      // The declarators are evaluated in order, half length first. The radius ends up between 0.28
      // and 0.7.
      const f32 halfLength = size(random), radius = size(random) * 0.7f;
      s.g.capsule = Round(c, axis, halfLength, radius);
      break;
    }
    case orgl::eSHAPE_TRIANGLE: {
      // The centre is the centroid.
      const V4 a = unit(), b = unit();
      // The third corner is offset by -a - b, so the three offsets sum to zero and the corners
      // average to c.
      s.g.triangle = Tri(P(c.x + a.x, c.y + a.y, c.z + a.z), P(c.x + b.x, c.y + b.y, c.z + b.z),
                         P(c.x - a.x - b.x, c.y - a.y - b.y, c.z - a.z - b.z));
      break;
    }
    default: {
      std::vector<talv::fixtures::Vec3> points;
      // Twelve points in the hull's own frame, each 0.4 to 1 from its origin. Some may fall inside
      // the hull of the others; they stay in the vertex list, while the faces come from
      // ConvexHullFaces.
      for (int i = 0; i < 12; ++i) {
        const V4 d = unit();
        const f32 r = size(random);
        points.push_back({d.x * r, d.y * r, d.z * r});
      }
      talv::fixtures::HullBlock hull;
      hull.vertices = points;
      hull.faces = talv::fixtures::ConvexHullFaces(points);
      // Stored in the shape before the record is made, since the record points into these bytes.
      // Being on the heap, they stay in place when the shape is returned or copied.
      s.block = std::make_shared<std::vector<u8>>(talv::fixtures::WriteHullBlock(hull));
      s.g.mesh = Posed(*s.block, true, c, rotation(), 1.0f);
      break;
    }
  }
  return s;
}

// Moves the shape by x, y and z of t. Only the convex kinds are handled: a mesh would fall into
// the default case and be written to as if it were a box.
inline void Translate(AnyShape* s, const V4& t) {
  switch (s->kind) {
    // The triangle record also carries its plane, whose w depends on the position, so the move is
    // left to the triangle's own routine.
    case orgl::eSHAPE_TRIANGLE: orgl::TriangleTranslate(&s->g.triangle, t); break;
    case orgl::eSHAPE_CONVEX_HULL:
      // Only the pose moves. The block keeps its local points, so other shapes sharing it are not
      // affected.
      s->g.mesh.pose.m[3][0] += t.x;
      s->g.mesh.pose.m[3][1] += t.y;
      s->g.mesh.pose.m[3][2] += t.z;
      break;
    default:  // box, sphere, cylinder and capsule records start with the centre
      // Writes through the box member whichever of the four is live. A kind whose record does not
      // begin with its centre needs a case of its own.
      s->g.box.centre.x += t.x;
      s->g.box.centre.y += t.y;
      s->g.box.centre.z += t.z;
      break;
  }
}

// The caller owns the adaptor. Cylinder and capsule read the same member and differ only in the
// adaptor class, so the kind must be right for the support points to be right.
inline std::unique_ptr<orgl::CSupportShape> AdaptorOf(const AnyShape& s) {
  switch (s.kind) {
    case orgl::eSHAPE_BOX: return std::make_unique<orgl::CBoxSupport>(s.g.box);
    case orgl::eSHAPE_SPHERE: return std::make_unique<orgl::CSphereSupport>(s.g.sphere);
    case orgl::eSHAPE_CYLINDER: return std::make_unique<orgl::CCylinderSupport>(s.g.capsule);
    case orgl::eSHAPE_CAPSULE: return std::make_unique<orgl::CCapsuleSupport>(s.g.capsule);
    case orgl::eSHAPE_TRIANGLE: return std::make_unique<orgl::CTriangleSupport>(s.g.triangle);
    default: return std::make_unique<orgl::CHullSupport>(s.g.mesh);
  }
}

// Plain function pointers with one signature for all pairs, so a test can loop over kinds. They do
// not check that the geometry passed in holds the kinds they were looked up for.
struct PairRoutines {
  bool (*penetration)(V4*, V4*, const UShapeGeometry&, const UShapeGeometry&, V4*);
  u32 (*contacts)(orgl::CollisionContactSet*, const UShapeGeometry&, const UShapeGeometry&);
  bool (*separation)(V4*, V4*, const UShapeGeometry&, const UShapeGeometry&);
  bool (*overlap)(const UShapeGeometry&, const UShapeGeometry&);
  bool usesSolver;  // answered by the portal solver itself
};

// The routines of the pair (a, b), a ≤ b, over the convex kinds 0-5.
inline const PairRoutines& Routines(EShapeKind a, EShapeKind b) {
// Builds one table entry. MA and MB name the geometry members to read, so a cylinder is given as
// capsule and a hull as mesh. The lambdas capture nothing, which is what lets them convert to
// function pointers.
#define TALV_PAIR(Name, MA, MB, Solver)                                                                     \
  PairRoutines {                                                                                            \
    [](V4* p, V4* q, const UShapeGeometry& x, const UShapeGeometry& y, V4* n) {                             \
      return orgl::ComputePenetration##Name(p, q, x.MA, y.MB, n);                                           \
    },                                                                                                      \
        [](orgl::CollisionContactSet* set, const UShapeGeometry& x, const UShapeGeometry& y) {              \
          return orgl::CollectContacts##Name(set, x.MA, y.MB);                                              \
        },                                                                                                  \
        [](V4* p, V4* q, const UShapeGeometry& x, const UShapeGeometry& y) {                                \
          return orgl::ComputeSeparation##Name(p, q, x.MA, y.MB);                                           \
        },                                                                                                  \
        [](const UShapeGeometry& x, const UShapeGeometry& y) { return orgl::TestOverlap##Name(x.MA, y.MB); }, \
        Solver                                                                                              \
  }
  // Row is the smaller kind, column the larger. Entries below the diagonal are empty and hold null
  // pointers: sphere against box is not at [1][0] but has to be asked for as box against sphere at
  // [0][1].
  static const PairRoutines kTable[6][6] = {
      {TALV_PAIR(BoxBox, box, box, false), TALV_PAIR(BoxSphere, box, sphere, false),
       TALV_PAIR(BoxCylinder, box, capsule, false), TALV_PAIR(BoxCapsule, box, capsule, false),
       TALV_PAIR(BoxTriangle, box, triangle, false), TALV_PAIR(BoxHull, box, mesh, true)},
      {{}, TALV_PAIR(SphereSphere, sphere, sphere, false), TALV_PAIR(SphereCylinder, sphere, capsule, false),
       TALV_PAIR(SphereCapsule, sphere, capsule, false), TALV_PAIR(SphereTriangle, sphere, triangle, false),
       TALV_PAIR(SphereHull, sphere, mesh, false)},
      {{}, {}, TALV_PAIR(CylinderCylinder, capsule, capsule, true),
       TALV_PAIR(CylinderCapsule, capsule, capsule, true), TALV_PAIR(CylinderTriangle, capsule, triangle, true),
       TALV_PAIR(CylinderHull, capsule, mesh, true)},
      {{}, {}, {}, TALV_PAIR(CapsuleCapsule, capsule, capsule, false),
       TALV_PAIR(CapsuleTriangle, capsule, triangle, false), TALV_PAIR(CapsuleHull, capsule, mesh, true)},
      {{}, {}, {}, {}, TALV_PAIR(TriangleTriangle, triangle, triangle, false),
       TALV_PAIR(TriangleHull, triangle, mesh, true)},
      {{}, {}, {}, {}, {}, TALV_PAIR(HullHull, mesh, mesh, true)},
  };
#undef TALV_PAIR
  // Neither index is checked; both must be 0 to 5 with a not above b before a routine of the entry
  // is called.
  return kTable[a][b];
}

// Leaves w out, so it makes no difference whether the inputs carry w 0 or w 1.
inline f32 Distance(const V4& a, const V4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace collision_test
