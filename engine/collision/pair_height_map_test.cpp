/*
 * Tests terrain against each other shape kind on small generated height maps: flat ground, slopes
 * and a wall. The first cases check the frames that move a shape to its reference point, and how
 * terrain triangles are gathered around the lowest corner. The rest compare penetration, overlap,
 * separation and contacts with points worked out from the ground's equation. A table of wrappers
 * runs one common check over all seven kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/collision/height_map_query.h"
#include "engine/collision/pair_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;
using talv::fixtures::WriteMeshBlock;

// Flat at height 2 (exact: every vertex at the bottom of the range).
talv::fixtures::MhvGrid Flat() { return Grid(8, 8, 1, 2, 3, [](int, int) { return 2.0f; }); }
// y = 0.5·x.
talv::fixtures::MhvGrid Slope(f32 rise = 0.5f) { return Grid(8, 8, 1, 0, 8 * rise, [rise](int c, int) { return rise * c; }); }
// Flat at 0 with a wall 10 high along column 9.
talv::fixtures::MhvGrid Ridge() { return Grid(12, 12, 1, 0, 10, [](int c, int) { return c == 9 ? 10.0f : 0.0f; }); }

// The record keeps a pointer to the map, so the Map must outlive it. The refresh comes after the
// pointer is set, because it works from the record.
SHeightMapShape ShapeOf(const Map& m) {
  SHeightMapShape s{};
  s.map = m.map;
  HeightMapRefreshShape(&s);
  return s;
}

// The ground y = rise * x has the normal (-rise, 1, 0) before scaling; for a rise of 0.5 that is
// about (-0.447, 0.894, 0).
V4 SlopeNormal(f32 rise) { return cvec::Unit3(P(-rise, 1, 0)); }

TEST(HeightMapFrame, ReferencePointsAndOffsets) {
  Map m(Flat());
  SHeightMapFrame<SSphereShape> sphere;
  BuildHeightMapFrame(&sphere, m.map, SSphereShape{P(1, 2, 3, 1), 0.5f});
  EXPECT_TRUE(Near4(sphere.shape.centre, P(0, 0, 0, 1)));
  EXPECT_TRUE(Near4(sphere.offset, P(-1, -2, -3, 0)));
  EXPECT_EQ(sphere.shape.radius, 0.5f);
  EXPECT_EQ(sphere.map, m.map);
  SHeightMapFrame<STriangle> triangle;
  // The corners sum to (6, 3, 3), so the offset is (-2, -1, -1) and the second corner (2, 3, 0)
  // becomes (0, 2, -1).
  BuildHeightMapFrame(&triangle, m.map, Tri(P(1, 0, 0), P(2, 3, 0), P(3, 0, 3)));
  EXPECT_TRUE(Near4(triangle.offset, P(-2, -1, -1, 0)));
  EXPECT_TRUE(Near3(triangle.shape.v[1], P(0, 2, -1)));
  // Putting a moved corner into the plane equation shows that the plane was moved along with the
  // corners.
  EXPECT_NEAR(cvec::Dot3(triangle.shape.plane, triangle.shape.v[2]) + triangle.shape.plane.w, 0.0f, 1e-6f);
  const std::vector<u8> hullBytes = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(1, 1, 1));
  const SMeshShape hull = Posed(hullBytes, true, P(4, 5, 6), AxisAngle(P(0, 1, 0), 0.4f));
  SHeightMapFrame<SMeshShape> posed;
  BuildHeightMapFrame(&posed, m.map, hull);
  EXPECT_TRUE(Near4(posed.offset, P(-4, -5, -6, 0)));
  // Only the translation is cleared; the rotation must survive, or the hull would be tested in the
  // wrong attitude.
  EXPECT_EQ(posed.shape.pose.m[3][0], 0.0f);
  EXPECT_EQ(posed.shape.pose.m[3][3], 1.0f);
  EXPECT_EQ(posed.shape.pose.m[0][0], hull.pose.m[0][0]);
}

TEST(HeightMapFrame, ATiltedBoxGathersAroundItsLowestCorner) {
  Map m(Slope());
  // A long bar whose +x end dips: its lowest corner lies two cells from the centre's.
  const SBoxShape bar = Box(P(2.5f, 5, 2.5f, 1), P(2, 0.2f, 0.2f), AxisAngle(P(0, 0, 1), -0.5236f));
  // Turned by 30 degrees, the low corner lies about 1.63 to the right of the centre, at x = 4.13.
  // That is cell 4, while the centre is in cell 2.
  const V4 corner = LowestSupportPoint<kinds::Box>(bar);
  ASSERT_EQ(std::floor(corner.x), 4.0f);
  SHeightMapFrame<SBoxShape> frame;
  BuildHeightMapFrame(&frame, m.map, bar);
  // Nine cells of two triangles each, the lowest corner's cell and its eight neighbours.
  STriangle gathered[18], world[18];
  GatherHeightMapTriangles<kinds::Box>(frame, gathered, bar);
  HeightMapGetNeighbourTriangles(m.map, world, corner.x, corner.z);
  f32 minX = 1e9f, maxX = -1e9f;
  for (int k = 0; k < 18; ++k) {
    for (int v = 0; v < 3; ++v) {
      // Frame coordinates are world coordinates plus the offset, so subtracting it leads back to
      // the map's own triangles.
      EXPECT_TRUE(Near3(cvec::Sub(gathered[k].v[v], frame.offset), world[k].v[v], 1e-5f)) << k;
      minX = std::min(minX, world[k].v[v].x);
      maxX = std::max(maxX, world[k].v[v].x);
    }
    // The planes moved with the points.
    EXPECT_NEAR(cvec::Dot3(gathered[k].plane, gathered[k].v[0]) + gathered[k].plane.w, 0.0f, 1e-5f);
  }
  // Cells 3 to 5 span x from 3 to 6. Gathering around the centre would have given 1 to 4.
  EXPECT_EQ(minX, 3.0f);
  EXPECT_EQ(maxX, 6.0f);
}

// ---- Penetration -------------------------------------------------------------------------------

TEST(HeightMapPenetration, ProbesFindTheDeepestPoint) {
  Map flat(Flat());
  const SHeightMapShape map = ShapeOf(flat);
  V4 a, b, n = P(9, 9, 9, 9);
  // Standing level exactly on the surface: no corner is below it.
  EXPECT_FALSE(ComputePenetrationBoxHeightMap(&a, &b, Box(P(3.3f, 2.5f, 3.6f, 1), P(0.5f, 0.5f, 0.5f)), map, &n));
  // A miss leaves the caller's normal untouched.
  EXPECT_TRUE(Near4(n, P(9, 9, 9, 9)));
  // Tilted into the ground: the lowest corner.
  const SBoxShape tilted = Box(P(3.3f, 2.4f, 3.6f, 1), P(0.5f, 0.5f, 0.5f), AxisAngle(cvec::Unit3(P(1, 0, 0.4f)), 0.3f));
  V4 lowest = P(0, 1e9f, 0);
  for (u32 corner = 0; corner < 8; ++corner) {
    // The three bits of the index choose the sign on each axis, so the loop visits all eight
    // corners and finds the lowest without using the code under test.
    const V4 p = BoxLocalToWorldPoint(tilted, P(corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f));
    if (p.y < lowest.y) lowest = p;
  }
  ASSERT_TRUE(ComputePenetrationBoxHeightMap(&a, &b, tilted, map, &n));
  EXPECT_TRUE(Near4(a, cvec::AsPoint(lowest)));
  // On flat ground the foot lies straight above the sunken corner, at the ground's height 2.
  EXPECT_TRUE(Near4(b, P(lowest.x, 2, lowest.z, 1)));
  EXPECT_TRUE(Near4(n, P(0, 1, 0, 0)));
  // Without a normal the points are still written.
  a = b = P(0, 0, 0);
  ASSERT_TRUE(ComputePenetrationBoxHeightMap(&a, &b, tilted, map, nullptr));
  EXPECT_TRUE(Near4(a, cvec::AsPoint(lowest)));
}

TEST(HeightMapPenetration, OnASlopeThePointIsTheFootOnTheTrianglePlane) {
  Map slope(Slope());
  const SHeightMapShape map = ShapeOf(slope);
  const V4 up = SlopeNormal(0.5f);
  // A level box: the corner with the most terrain above it lies at the
  // largest x, the first of the two in support order.
  const SBoxShape box = Box(P(3.3f, 1.9f, 4.4f, 1), P(0.3f, 0.3f, 0.3f));
  SSupportFeature bottom;
  // The support face towards straight down holds the four bottom corners, in the order the deepest
  // one is chosen by.
  BoxSupportFace(box, P(0, -1, 0), &bottom);
  u32 deepest = 0;
  // Compares the height of the ground above each corner. The strict test keeps the first when two
  // corners are equally deep.
  for (u32 k = 1; k < 4; ++k)
    if (0.5f * bottom.points[k].x - bottom.points[k].y > 0.5f * bottom.points[deepest].x - bottom.points[deepest].y)
      deepest = k;
  const V4 p = bottom.points[deepest];
  // The bottom is at 1.9 - 0.3 = 1.6 and the ground at x = 3.6 is at 1.8, so the corner is 0.2
  // deep. At x = 3.0 the ground is at 1.5, below the box.
  const f32 depth = 0.5f * p.x - p.y;
  ASSERT_GT(depth, 0.0f);
  V4 a, b, n;
  ASSERT_TRUE(ComputePenetrationBoxHeightMap(&a, &b, box, map, &n));
  EXPECT_TRUE(Near3(a, p, 1e-5f));
  // The vertical depth times up.y is the distance to the plane along its normal: 0.2 * 0.894 is
  // about 0.179.
  EXPECT_TRUE(Near3(b, cvec::MulAdd(p, up, up.y * depth), 1e-5f));
  EXPECT_NEAR(cvec::Dot3(up, b) - cvec::Dot3(up, P(0, 0, 0)), 0.0f, 1e-5f);  // on the plane through the origin
  EXPECT_TRUE(Near3(n, up, 1e-5f));
  // A sphere: its own test against the triangle reaches deeper vertically
  // and replaces the probe, normal included.
  const SSphereShape sphere{P(3.3f, 1.95f, 4.4f, 1), 0.5f};
  // Straight below the centre the sphere is 1.65 - 1.45 = 0.2 under the ground. The point half a
  // unit against the normal lies near (3.52, 1.50), where the ground is at about 1.76, so it is
  // about 0.26 under.
  ASSERT_TRUE(ComputePenetrationSphereHeightMap(&a, &b, sphere, map, &n));
  EXPECT_TRUE(Near3(a, cvec::MulAdd(sphere.centre, up, -0.5f), 1e-5f));
  EXPECT_TRUE(Near3(n, up, 1e-4f));
}

// ---- Overlap and separation ---------------------------------------------------------------------------

// A sphere kind that counts its triangle tests against terrain.
struct CountingSphere : kinds::Sphere {
  static inline int triangleTests = 0;
  // Hides the base's static function of the same name. The query takes its kind as a template
  // argument and so reaches this one without any virtual call.
  static bool OverlapTriangle(const SSphereShape& s, const STriangle& t) {
    ++triangleTests;
    return kinds::Sphere::OverlapTriangle(s, t);
  }
};

TEST(HeightMapOverlap, PlanesScreenTheTriangleTests) {
  Map flat(Flat());
  // The lowest point is at 2.5, above the ground at 2, so the planes alone must settle the answer
  // and no triangle test may run.
  const SSphereShape hovering{P(4.2f, 3.0f, 4.7f, 1), 0.5f};
  SHeightMapFrame<SSphereShape> frame;
  BuildHeightMapFrame(&frame, flat.map, hovering);
  // The counter is static and keeps its value between queries, so it is reset before use.
  CountingSphere::triangleTests = 0;
  EXPECT_FALSE(OverlapHeightMap<CountingSphere>(frame, hovering));
  EXPECT_EQ(CountingSphere::triangleTests, 0);
  const SSphereShape resting{P(4.2f, 2.4f, 4.7f, 1), 0.5f};
  // A frame holds the position of the shape it was built for, so the lowered sphere needs a new
  // one.
  BuildHeightMapFrame(&frame, flat.map, resting);
  EXPECT_TRUE(OverlapHeightMap<CountingSphere>(frame, resting));
  EXPECT_GT(CountingSphere::triangleTests, 0);
}

TEST(HeightMapOverlap, TerrainBeyondTheNineCellsIsIgnored) {
  Map ridge(Ridge());
  const SHeightMapShape map = ShapeOf(ridge);
  // A long bar hovering over the flat part with its high end inside the wall.
  const SBoxShape bar = Box(P(6, 1.5f, 6, 1), P(4, 0.2f, 0.5f), AxisAngle(P(0, 0, 1), 0.1f));
  // The low corner is near x = 2.04, so the cells around it cover x from 1 to 4 and leave out the
  // wall, which rises between 8 and 10.
  ASSERT_LT(LowestSupportPoint<kinds::Box>(bar).x, 3.0f);
  // The high end reaches x = 10 at a height of about 2, well inside the wall, and still the answer
  // is no.
  EXPECT_FALSE(TestOverlapBoxHeightMap(bar, map));
  V4 a, b;
  // For the same reason the shapes count as apart, and the nearest ground point is on the flat
  // part at y = 0.
  ASSERT_TRUE(ComputeSeparationBoxHeightMap(&a, &b, bar, map));
  EXPECT_NEAR(b.y, 0.0f, 1e-5f);
  EXPECT_LT(b.x, 4.0f);
}

TEST(HeightMapSeparation, ClosestPointsInWorldCoordinates) {
  Map flat(Flat());
  const SHeightMapShape map = ShapeOf(flat);
  V4 a, b;
  // The sphere's bottom is at 3 and the ground at 2. The expected points show that the frame's
  // offset has been taken out again.
  ASSERT_TRUE(ComputeSeparationSphereHeightMap(&a, &b, SSphereShape{P(5.2f, 3.5f, 6.3f, 1), 0.5f}, map));
  EXPECT_TRUE(Near4(a, P(5.2f, 3, 6.3f, 1)));
  EXPECT_TRUE(Near4(b, P(5.2f, 2, 6.3f, 1)));
  a = P(7, 7, 7);
  // With its bottom exactly at 2 the sphere touches the ground. That is no gap, so the result is
  // false and the points keep their old values.
  EXPECT_FALSE(ComputeSeparationSphereHeightMap(&a, &b, SSphereShape{P(5.2f, 2.5f, 6.3f, 1), 0.5f}, map));
  EXPECT_TRUE(Near3(a, P(7, 7, 7)));
}

// ---- Every kind hovering and sunk ------------------------------------------------------------------

struct HeightMapRoutines {
  // Takes the whole geometry union so that one signature fits all kinds; each wrapper picks the
  // member its routine needs.
  bool (*penetration)(V4*, V4*, const UShapeGeometry&, const SHeightMapShape&, V4*);
  u32 (*contacts)(CollisionContactSet*, const UShapeGeometry&, const SHeightMapShape&);
  bool (*separation)(V4*, V4*, const UShapeGeometry&, const SHeightMapShape&);
  bool (*overlap)(const UShapeGeometry&, const SHeightMapShape&);
};

const HeightMapRoutines& HeightMapRoutinesOf(EShapeKind kind) {
// The lambdas capture nothing and so convert to plain function pointers.
#define TALV_MAP_ROUTINES(Name, Member)                                                                  \
  HeightMapRoutines {                                                                                    \
    [](V4* a, V4* b, const UShapeGeometry& s, const SHeightMapShape& m, V4* n) {                        \
      return ComputePenetration##Name##HeightMap(a, b, s.Member, m, n);                                  \
    },                                                                                                   \
        [](CollisionContactSet* set, const UShapeGeometry& s, const SHeightMapShape& m) {                \
          return CollectContacts##Name##HeightMap(set, s.Member, m);                                     \
        },                                                                                               \
        [](V4* a, V4* b, const UShapeGeometry& s, const SHeightMapShape& m) {                           \
          return ComputeSeparation##Name##HeightMap(a, b, s.Member, m);                                  \
        },                                                                                               \
        [](const UShapeGeometry& s, const SHeightMapShape& m) { return TestOverlap##Name##HeightMap(s.Member, m); } \
  }
  // In kind order, as the kind is the index. There are seven rows, so a height map must not be
  // passed as the kind.
  static const HeightMapRoutines kTable[7] = {
      TALV_MAP_ROUTINES(Box, box),           TALV_MAP_ROUTINES(Sphere, sphere), TALV_MAP_ROUTINES(Cylinder, capsule),
      TALV_MAP_ROUTINES(Capsule, capsule),   TALV_MAP_ROUTINES(Triangle, triangle), TALV_MAP_ROUTINES(Hull, mesh),
      TALV_MAP_ROUTINES(Mesh, mesh),
  };
#undef TALV_MAP_ROUTINES
  return kTable[kind];
}

TEST(HeightMapPairs, EveryKindHoveringAndSunk) {
  Map flat(Flat());
  const SHeightMapShape map = ShapeOf(flat);
  std::mt19937 random(8);
  // Half sizes 0.5, 0.4 and 0.6 keep every turned copy within 0.9 of its centre.
  const talv::fixtures::HullBlock cube = talv::fixtures::BoxHull(0.5f, 0.4f, 0.6f);
  const std::vector<u8> meshBytes = WriteMeshBlock(talv::fixtures::BuildMeshTree(cube.vertices, cube.faces, 2, 2));
  for (u8 k = 0; k <= eSHAPE_TRIANGLE_MESH; ++k) {
    const EShapeKind kind = static_cast<EShapeKind>(k);
    const HeightMapRoutines& r = HeightMapRoutinesOf(kind);
    for (int i = 0; i < 10; ++i) {
      // Sunk puts the centre 0.05 under the ground at 2, so the shape must cut the surface in any
      // attitude. Hovering puts it 3 above.
      for (const bool sunk : {false, true}) {
        const V4 centre = P(4.5f, sunk ? 1.95f : 5.0f, 3.5f, 1);
        // MakeShape is used for the six convex kinds only; a mesh gets its geometry from the bytes
        // built above, turned a little further each round.
        AnyShape shape = kind == eSHAPE_TRIANGLE_MESH ? AnyShape{kind, {}, nullptr} : MakeShape(kind, centre, random);
        if (kind == eSHAPE_TRIANGLE_MESH)
          shape.g.mesh = Posed(meshBytes, false, centre, AxisAngle(P(0.6f, 0.8f, 0), 0.3f * static_cast<f32>(i)));
        V4 a, b, n;
        CollisionContactSet set{};
        EXPECT_EQ(r.overlap(shape.g, map), sunk) << KindName(kind) << " " << i;
        // Separation is the exact opposite of overlap here, since no case merely touches.
        EXPECT_EQ(r.separation(&a, &b, shape.g, map), !sunk) << KindName(kind) << " " << i;
        if (!sunk) {
          EXPECT_GT(Distance(a, b), 1.0f) << KindName(kind);
        }
        EXPECT_EQ(r.penetration(&a, &b, shape.g, map, &n), sunk) << KindName(kind) << " " << i;
        if (sunk) {
          EXPECT_GT(n.y, 0.0f) << KindName(kind);
        }
        const u32 contacts = r.contacts(&set, shape.g, map);
        // A sunken mesh overlaps and penetrates but still makes no contact; every other kind makes
        // exactly one.
        EXPECT_EQ(contacts, sunk && kind != eSHAPE_TRIANGLE_MESH ? 1u : 0u) << KindName(kind) << " " << i;
      }
    }
  }
}

// ---- Contacts -----------------------------------------------------------------------------------------

u64 MapKeyAt(const CHeightMapCollision* map, const V4& p) {
  // Only x and z choose the cell and triangle, so the height of p does not matter.
  SHeightMapSample s{};
  s.x = p.x;
  s.z = p.z;
  HeightMapSample(map, &s);
  return MakeHeightMapFeatureKey(static_cast<u64>(s.cell), s.type);
}

TEST(HeightMapContacts, TheDeepestProbeMakesTheContact) {
  Map flat(Flat());
  const SHeightMapShape map = ShapeOf(flat);
  CollisionContactSet set{};
  // Resting exactly on the ground is no contact, the same limit as for penetration.
  EXPECT_EQ(CollectContactsBoxHeightMap(&set, Box(P(3.3f, 2.5f, 3.6f, 1), P(0.5f, 0.5f, 0.5f)), map), 0u);
  const SBoxShape tilted = Box(P(3.3f, 2.4f, 3.6f, 1), P(0.5f, 0.5f, 0.5f), AxisAngle(cvec::Unit3(P(1, 0, 0.4f)), 0.3f));
  V4 a, b;
  // Penetration serves as the reference: the contact must name the same lowest corner.
  ASSERT_TRUE(ComputePenetrationBoxHeightMap(&a, &b, tilted, map, nullptr));
  ASSERT_EQ(CollectContactsBoxHeightMap(&set, tilted, map), 1u);
  const CollisionContact& c = set.contacts[0];
  EXPECT_TRUE(Near4(c.pointA, a));
  EXPECT_TRUE(Near4(c.pointB, P(a.x, 2, a.z, 1)));
  // The contact normal points into the ground, opposite to the normal that penetration returns.
  EXPECT_TRUE(Near4(c.normal, P(0, -1, 0, 0)));
  EXPECT_EQ(FeatureKind(c.keyA), eFEATURE_VERTEX);
  EXPECT_EQ(c.keyA >> 22, 0u);
  EXPECT_EQ(c.keyB, MapKeyAt(flat.map, a));
  // A triangle's contact names vertex 0; a mesh makes none.
  ASSERT_EQ(CollectContactsTriangleHeightMap(&set, Tri(P(1, 1.8f, 1), P(1, 2.5f, 2), P(2, 2.5f, 1)), map), 1u);
  EXPECT_EQ(set.contacts[0].keyA, MakeFeatureKey(eFEATURE_VERTEX, 0));
  // The first corner is the only one below the ground, at 1.8 against 2, so it gives both the key
  // and the point.
  EXPECT_TRUE(Near4(set.contacts[0].pointA, P(1, 1.8f, 1, 1)));
}

TEST(HeightMapContacts, SpheresAndCapsulesMoveTheirCentreAlongTheNormal) {
  Map slope(Slope());
  const SHeightMapShape map = ShapeOf(slope);
  const V4 up = SlopeNormal(0.5f);
  const SSphereShape sphere{P(3.3f, 1.8f, 4.4f, 1), 0.5f};
  CollisionContactSet set{};
  ASSERT_EQ(CollectContactsSphereHeightMap(&set, sphere, map), 1u);
  const CollisionContact& c = set.contacts[0];
  // The point is 0.5 * 0.894, about 0.447, from the centre, less than the radius.
  EXPECT_TRUE(Near4(c.pointA, cvec::AsPoint(cvec::MulAdd(sphere.centre, up, -0.5f * up.y)), 1e-5f));
  // The ground point straight below the centre, at 0.5 * 3.3 = 1.65. Contact point B is the centre
  // projected onto the slope's plane through it.
  const V4 q = P(3.3f, 0.5f * 3.3f, 4.4f);
  EXPECT_TRUE(Near4(c.pointB, cvec::AsPoint(cvec::MulAdd(sphere.centre, up, cvec::Dot3(cvec::Sub(q, sphere.centre), up))), 1e-5f));
  EXPECT_TRUE(Near4(c.normal, cvec::Neg(up), 1e-5f));
  EXPECT_EQ(c.keyA, MakeFeatureKey(eFEATURE_VERTEX, 0));
  EXPECT_EQ(c.keyB, MapKeyAt(slope.map, P(3.3f, 0, 4.4f)));
  // A capsule lying almost level with both ends under the ground: the
  // deeper end (the + end) is kept.
  Map flat(Flat());
  // The ends are 1.5 either side of the centre. Their lowest points come to about 1.95 at the -
  // end and 1.65 at the + end, so both are under 2 and the depths are about 0.05 and 0.35.
  const SCapsuleShape capsule{P(4, 2.1f, 4, 1), cvec::Unit3(P(1, -0.1f, 0)), 1.5f, 0.3f};
  ASSERT_EQ(CollectContactsCapsuleHeightMap(&set, capsule, ShapeOf(flat)), 1u);
  // Vertex 1 stands for the + end, although its contact has been moved into slot 0.
  EXPECT_EQ(set.contacts[0].keyA, MakeFeatureKey(eFEATURE_VERTEX, 1));
  EXPECT_GT(set.contacts[0].pointA.x, 5.0f);
  // The bottom of this sphere just meets the ground, which makes no contact.
  EXPECT_EQ(CollectContactsSphereHeightMap(&set, SSphereShape{P(4, 2.3f, 4, 1), 0.3f}, ShapeOf(flat)), 0u);
}

TEST(HeightMapContacts, AHullTakesItsSupportAgainstTheSlope) {
  // On a steep slope the face turned towards the hill is the +x one, not the bottom.
  Map steep(Slope(2.0f));
  const std::vector<u8> bytes = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(0.5f, 0.5f, 0.5f));
  // The +x face is at 3.2 + 0.5 = 3.7, where the ground is at 7.4. The hull's lower corners there,
  // at 6.4, are a full unit under it.
  const SMeshShape hull = Posed(bytes, true, P(3.2f, 6.9f, 4.5f));
  CollisionContactSet set{};
  ASSERT_EQ(CollectContactsHullHeightMap(&set, hull, ShapeOf(steep)), 1u);
  const CollisionContact& c = set.contacts[0];
  EXPECT_NEAR(c.pointA.x, 3.7f, 1e-5f);
  const SHullView view = GetHullView(bytes.data());
  EXPECT_EQ(FeatureKind(c.keyA), eFEATURE_VERTEX);
  // The key is followed back to the hull's own vertex, whose local x of 0.5 confirms that it
  // belongs to the +x face.
  EXPECT_EQ(HullVertex(view, FeatureFirst(c.keyA)).x, 0.5f);
  EXPECT_TRUE(Near4(c.normal, cvec::Neg(SlopeNormal(2.0f)), 1e-5f));
}

TEST(HeightMapPlane, PenetrateTurnsTheOutPlaneAround) {
  Map flat(Flat());
  // The points and the plane start with distinct values, so it shows that only x, y and z of the
  // plane change.
  V4 a = P(1, 1, 1), b = P(2, 2, 2), plane = P(0.6f, 0.8f, 0, 3);
  EXPECT_FALSE(HeightMapPenetratePlane(&a, &b, ShapeOf(flat), P(0, 1, 0, 0), &plane));
  EXPECT_TRUE(Near4(plane, P(-0.6f, -0.8f, 0, 3)));
  EXPECT_TRUE(Near3(a, P(1, 1, 1)));
  // A null plane is accepted and the answer is still no.
  EXPECT_FALSE(HeightMapPenetratePlane(&a, &b, ShapeOf(flat), P(0, 1, 0, 0), nullptr));
}

}  // namespace
