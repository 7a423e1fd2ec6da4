/*
 * Checks collision shapes one thread at a time: their setters, the dirty list, the pool they are
 * allocated from, the shared data behind hulls, meshes and height maps, and the feature keys of
 * contacts. Tests that need shapes build a System first and hold most shapes in Owned, so that
 * scope exit releases the shapes before the System. Shared data is released by hand after the
 * shapes that refer to it, and the System's destructor then expects an empty heap. The last test
 * needs no System and calls the key routines on plain geometry records.
 */
#include "engine/collision/shape.h"

#include <gtest/gtest.h>

#include "engine/collision/collision_test_support.h"
#include "tools/fixtures/collision_blocks.h"
#include "tools/fixtures/mhv_file.h"

namespace {

using namespace orgl;
using namespace collision_test;

// A collision system on a private heap; everything must come back.
struct System {
  explicit System(u64 perBlock = 4) : system(CreateCollisionSystem(&heap.heap, perBlock)) {
    EXPECT_NE(system, nullptr);
  }
  // Locals go in reverse order, so an Owned declared after the System has already released its
  // shape when this runs.
  ~System() {
    ReleaseOwnedResource(system);
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  }
  // Must stay ahead of the system pointer, whose initializer already uses the heap.
  Heap heap;
  CCollisionSystem* system;
};

// Releases a shape the test created.
struct Owned {
  explicit Owned(CCollisionShape* s) : shape(s) { EXPECT_NE(s, nullptr); }
  // EXPECT_NE in the constructor reports a null pointer without ending the test, so null can still
  // arrive here.
  ~Owned() {
    if (shape) ReleaseResourceRef(shape);
  }
  CCollisionShape* operator->() const { return shape; }
  CCollisionShape* shape;
};

// The caller owns the result and has to release it before its System goes, or the used-size check
// there fails.
CCollisionData* Data(Heap& heap, const std::vector<u8>& bytes) {
  return CreateCollisionData(&heap.heap, bytes.data(), bytes.size());
}

TEST(ShapeSetters, SetSizeByKind) {
  System s;
  const struct {
    const char* name;
    S_FLOAT_VECTOR4 size;
    f32 radius;
  } spheres[] = {
      {"all ones keep the radius", P(1, 1, 1), 3.0f},
      {"x", P(2, 1, 1), 2.0f},
      {"z", P(1, 1, 2), 2.0f},
      {"y", P(1, 4, 1), 4.0f},
      {"the first that is not one", P(1, 5, 6), 5.0f},
  };
  // A sphere has a single radius, so a component of 1 counts as not given: (1, 5, 6) sets 5, and
  // (1, 1, 1) leaves the 3 from creation.
  for (const auto& c : spheres) {
    Owned sphere(CreateSphereShape(s.system, {P(0, 0, 0), 3.0f}));
    sphere->SetSize(c.size);
    EXPECT_EQ(sphere->m_geometry.sphere.radius, c.radius) << c.name;
  }
  Owned cylinder(CreateCylinderShape(s.system, P(0, 0, 0), kIdentity, 2.0f, 3.0f));
  // A cylinder takes a 1 literally, unlike the sphere: x becomes the radius and y the half length.
  cylinder->SetSize(P(1, 5, 1));
  EXPECT_EQ(cylinder->m_geometry.capsule.radius, 1.0f);
  EXPECT_EQ(cylinder->m_geometry.capsule.halfLength, 5.0f);
  cylinder->SetSize(P(2, 6, 7));
  // The radius comes from x = 2; the different z = 7 is ignored.
  EXPECT_EQ(cylinder->m_geometry.capsule.radius, 2.0f);
  Owned box(CreateBoxShape(s.system, P(0, 0, 0), kIdentity, P(1, 1, 1)));
  box->SetSize(P(2, 3, 4, 0));
  EXPECT_TRUE(Near4(box->GetExtents(), P(2, 3, 4, 0)));
  // Scale multiplies where SetSize replaces.
  Owned scaled(CreateSphereShape(s.system, {P(0, 0, 0), 3.0f}));
  // The factors of 1 are passed over and z = 2 doubles the radius of 3.
  scaled->Scale(P(1, 1, 2));
  EXPECT_EQ(scaled->m_geometry.sphere.radius, 6.0f);
  Owned capsule(CreateCapsuleShape(s.system, P(0, 0, 0), kIdentity, 2.0f, 3.0f));
  // The half length 2 is multiplied by y = 2, and the radius 3 by z = 3 rather than by the x of 1.
  capsule->Scale(P(1, 2, 3));
  EXPECT_EQ(capsule->m_geometry.capsule.radius, 9.0f);
  EXPECT_EQ(capsule->m_geometry.capsule.halfLength, 4.0f);
}

TEST(ShapeSetters, CentresRotationsAndExtents) {
  System s;
  Owned triangle(CreateTriangleShape(s.system, P(0, 0, 0), P(0, 0, 3), P(3, 0, 0)));
  const S_FLOAT_VECTOR4 plane = triangle->m_geometry.triangle.plane;
  // The centre is the mean of the corners, (1, 0, 1) at first, so this moves every corner by (9,
  // 5, 9) and the first one lands there.
  triangle->SetCenter(P(10, 5, 10));
  EXPECT_TRUE(Near4(triangle->GetCenter(), P(10, 5, 10, 1)));
  EXPECT_TRUE(Near3(triangle->m_geometry.triangle.plane, plane));
  EXPECT_TRUE(Near3(triangle->m_geometry.triangle.v[0], P(9, 5, 9)));
  // The sides are 3 long, yet a triangle reports 1 on each axis whatever its size.
  EXPECT_TRUE(Near4(triangle->GetExtents(), P(1, 1, 1, 0)));
  // A sphere keeps its geometry under a rotation but records it.
  Owned sphere(CreateSphereShape(s.system, {P(1, 2, 3), 0.5f}));
  const S_FLOAT_QUATERNION q = AxisAngle(P(0, 1, 0), 0.5f);
  sphere->SetRotation(q);
  EXPECT_TRUE(Near4(sphere->m_rotation, q));
  EXPECT_TRUE(Near4(sphere->GetCenter(), P(1, 2, 3, 1)));
  EXPECT_TRUE(Near4(sphere->GetExtents(), P(0.5f, 0.5f, 0.5f, 0)));
  // A capsule's axis is its rotation's +y.
  Owned capsule(CreateCapsuleShape(s.system, P(0, 0, 0), AxisAngle(P(0, 0, 1), -1.5707964f), 2.0f, 0.5f));
  // Minus a quarter turn about z carries +y onto +x.
  EXPECT_TRUE(Near3(capsule->m_geometry.capsule.axis, P(1, 0, 0)));
  // The extents stay in the capsule's own frame as radius, half length, radius; only the bounds
  // follow the rotation.
  EXPECT_TRUE(Near4(capsule->GetExtents(), P(0.5f, 2, 0.5f, 0)));
  SBoundingBox bounds;
  capsule->GetBounds(&bounds);
  // Along the axis the bounds reach half length plus radius, 2 + 0.5, and across it the radius
  // alone.
  EXPECT_TRUE(Near3(bounds.max, P(2.5f, 0.5f, 0.5f)));
  // The w of 9 must not reach the stored centre, which keeps 0 there.
  capsule->SetCenter(P(4, 0, 0, 9));
  EXPECT_TRUE(Near4(capsule->m_geometry.capsule.centre, P(4, 0, 0, 0)));
  // From the centre at x = 4 the capsule ends at 4 + 2 + 0.5 = 6.5, between the two points tried.
  EXPECT_TRUE(capsule->ContainsPoint(P(6.4f, 0, 0)));
  EXPECT_FALSE(capsule->ContainsPoint(P(6.6f, 0, 0)));
}

TEST(ShapeSetters, DirtyListAppendsOncePerStep) {
  System s;
  Owned sphere(CreateSphereShape(s.system, {P(0, 0, 0), 1.0f}));
  // A shape is born dirty and in no world, with one reference that belongs to its creator.
  EXPECT_EQ(sphere->m_dirty, 1);
  EXPECT_EQ(sphere->m_world, nullptr);
  EXPECT_EQ(sphere->m_indexInWorld, ~u64{0});
  EXPECT_EQ(sphere->GetRefCount(), 1u);
  EXPECT_EQ(sphere->m_categoryBits, 1u);
  CCollisionShape* entries[4] = {};
  u64 free[4] = {};
  SDirtyShapeList list;
  list.capacity = 4;
  list.shapes = entries;
  list.freeSlots = free;
  // In no world: dirty without touching any list.
  SetDirty(sphere.shape, 0);
  sphere->SetCenter(P(1, 0, 0));
  EXPECT_EQ(sphere->m_dirty, 1);
  // In a world: the first setter on a clean shape appends it, later ones not.
  alignas(16) u8 world[16];
  sphere->m_world = reinterpret_cast<CCollisionWorld*>(world);
  sphere->m_dirtyList = &list;
  SetDirty(sphere.shape, 0);
  sphere->SetCenter(P(2, 0, 0));
  sphere->SetSize(P(2, 1, 1));
  sphere->SetRotation(kIdentity);
  // Three setters ran but only the first found the flag clear, so there is one entry.
  EXPECT_EQ(list.count.load(), 1u);
  EXPECT_EQ(entries[0], sphere.shape);
  // The step clears the flag; the next change appends again.
  SetDirty(sphere.shape, 0);
  sphere->Scale(P(2, 1, 1));
  EXPECT_EQ(list.count.load(), 2u);
  SetDirty(sphere.shape, 0);
  // SetDirty appends on the same clean-to-dirty change as the setters. The list is never emptied
  // here, so the same shape now has its third entry.
  SetDirty(sphere.shape, 1);
  EXPECT_EQ(list.count.load(), 3u);
  // A removed shape's slot is reused; a full list takes no more.
  free[0] = 1;
  // Offers slot 1 as free: the next append overwrites entries[1] and leaves the count at 3.
  list.freeCount = 1;
  Owned other(CreateSphereShape(s.system, {P(0, 0, 0), 1.0f}));
  EXPECT_TRUE(AppendDirtyShape(&list, other.shape));
  EXPECT_EQ(entries[1], other.shape);
  EXPECT_EQ(list.count.load(), 3u);
  // The free slot is used up, so this goes to the end and brings the count to the capacity of 4;
  // the next attempt is refused.
  EXPECT_TRUE(QueueDirtyShape(&list, other.shape));
  EXPECT_FALSE(QueueDirtyShape(&list, other.shape));
  EXPECT_EQ(list.count.load(), 4u);
  // The list and the world bytes were declared after the sphere and are gone by the time Owned
  // releases it, so it must leave the world first.
  sphere->m_world = nullptr;
}

TEST(ShapePool, BlocksReuseAndForeignElements) {
  System s(2);
  CCollisionShape* shapes[6];
  for (int i = 0; i < 5; ++i) shapes[i] = CreateSphereShape(s.system, {P(0, 0, 0), 1.0f});
  // Three blocks of two; the newest block is first.
  SShapePoolBlock* first = s.system->m_pool.first;
  ASSERT_NE(first, nullptr);
  // Five shapes in blocks of two leave one element over in the newest block.
  EXPECT_EQ(first->freeCount, 1u);
  EXPECT_EQ(reinterpret_cast<u8*>(shapes[4]), first->elements);
  // The sixth shape takes that last element, so the first block does not change.
  shapes[5] = CreateSphereShape(s.system, {P(0, 0, 0), 1.0f});
  EXPECT_EQ(s.system->m_pool.first, first);
  const u64 used = s.heap.heap.GetUsedSize();
  // An element of no block is left alone.
  alignas(16) u8 stranger[sizeof(CCollisionShape)];
  ReleasePoolElement(s.system, stranger);
  // An address inside a block but 8 bytes past the start of an element counts as foreign too.
  ReleasePoolElement(s.system, reinterpret_cast<u8*>(shapes[0]) + 8);
  EXPECT_EQ(first->freeCount, 0u);
  // A freed element in an old block is taken again, and its block moves to
  // the front; no new block is allocated.
  CCollisionShape* freed = shapes[1];
  // shapes[1] shares the oldest block with shapes[0], while the other blocks are full, so its
  // element is the only free one.
  ReleaseResourceRef(shapes[1]);
  shapes[1] = CreateSphereShape(s.system, {P(0, 0, 0), 2.0f});
  EXPECT_EQ(shapes[1], freed);
  EXPECT_NE(s.system->m_pool.first, first);
  EXPECT_EQ(s.system->m_pool.first->elements, reinterpret_cast<u8*>(shapes[0]));
  EXPECT_EQ(s.heap.heap.GetUsedSize(), used);
  for (CCollisionShape* shape : shapes) ReleaseResourceRef(shape);
  // Allocation failure: no shape.
  Heap tiny(1024);
  // 1024 bytes hold the system itself but not a block of 64 shapes.
  CCollisionSystem* small = CreateCollisionSystem(&tiny.heap, 64);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(CreateSphereShape(small, {P(0, 0, 0), 1.0f}), nullptr);
  ReleaseOwnedResource(small);
  // The heap has just held a system and got it back, so it is the block size of 0 that is refused,
  // not a lack of space.
  EXPECT_EQ(CreateCollisionSystem(&tiny.heap, 0), nullptr);
}

TEST(ShapeData, HullAndMeshBlocksAreCheckedAndCounted) {
  System s;
  const std::vector<u8> hullBytes = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(1, 2, 3));
  std::vector<u8> broken = hullBytes;
  broken[56] = 200;  // 200 vertices that are not there
  CCollisionData* hull = Data(s.heap, hullBytes);
  CCollisionData* bad = Data(s.heap, broken);
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(CreateHullShape(s.system, bad, P(0, 0, 0), kIdentity, 1.0f), nullptr);
  EXPECT_EQ(CreateMeshShape(s.system, hull, P(0, 0, 0), kIdentity, 1.0f, false), nullptr) << "a hull is no mesh";
  EXPECT_EQ(CreateHullShape(s.system, nullptr, P(0, 0, 0), kIdentity, 1.0f), nullptr);
  {
    Owned shape(CreateHullShape(s.system, hull, P(5, 0, 0), AxisAngle(P(0, 1, 0), 1.5707964f), 2.0f));
    // One reference is the test's and one the shape's; the count falls back to 1 when the scope
    // below closes.
    EXPECT_EQ(hull->GetRefCount(), 2u);
    EXPECT_TRUE(Near4(shape->GetCenter(), P(5, 0, 0, 1)));
    // Turned a quarter about y: local z (3) runs along world x.
    EXPECT_TRUE(Near3(shape->GetExtents(), P(6 * 1.001f, 4 * 1.001f, 2 * 1.001f), 1e-3f));
    // The half extents (1, 2, 3) at scale 2 are (2, 4, 6), and the turn puts the 6 along x. From
    // the centre at x = 5 the hull reaches 11; once moved to the origin it reaches only 6.
    EXPECT_TRUE(shape->ContainsPoint(P(10.9f, 0, 0)));
    shape->SetCenter(P(0, 0, 0));
    EXPECT_FALSE(shape->ContainsPoint(P(10.9f, 0, 0)));
    S_FLOAT_VECTOR4 point, normal;
    ASSERT_TRUE(shape->RayCast(&point, &normal, SRay{P(-20, 0, 0, 1), P(1, 0, 0)}, nullptr));
    // The ray meets the surface at 6 exactly; the factor 1.001 in the extents would give 6.006 and
    // fail this tolerance.
    EXPECT_TRUE(Near3(point, P(-6, 0, 0), 1e-4f));
  }
  EXPECT_EQ(hull->GetRefCount(), 1u);
  const std::vector<talv::fixtures::Vec3> v = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}};
  const std::vector<u8> meshBytes = talv::fixtures::WriteMeshBlock(talv::fixtures::BuildMeshTree(v, {{0, 1, 2}}, 1, 2));
  CCollisionData* mesh = Data(s.heap, meshBytes);
  {
    Owned shape(CreateMeshShape(s.system, mesh, P(0, 1, 0), kIdentity, 1.0f, true));
    EXPECT_EQ(mesh->GetRefCount(), 2u);
    EXPECT_EQ(shape->m_geometry.mesh.mirror, 1);
    S_FLOAT_VECTOR4 point, normal;
    // The corners wind to a +y normal, so the mirrored face looks down, away from the ray. It must
    // be hit all the same, at the height of 1 the shape was placed at.
    ASSERT_TRUE(shape->RayCast(&point, &normal, SRay{P(1, 5, 1, 1), P(0, -1, 0)}, nullptr));
    EXPECT_TRUE(Near3(point, P(1, 1, 1)));
    EXPECT_TRUE(Near3(normal, P(0, -1, 0))) << "mirrored: the face turns over";
  }
  for (CCollisionData* d : {hull, bad, mesh}) ReleaseOwnedResource(d);
}

TEST(ShapeData, HeightMapShapeHoldsItsMap) {
  System s;
  talv::fixtures::MhvGrid grid;
  grid.width = grid.height = 4;
  grid.cellSize = 2;
  grid.maxHeight = 8;
  // Four cells a side need 5 × 5 = 25 samples. Four cells of 2 span 8, hence the half extents of 4
  // below; the third comes from the maximum height 8, not from the samples, which are all 2.
  grid.heights.assign(25, 2.0f);
  CHeightMapCollision* map = LoadHeightMap(talv::fixtures::WriteMhvFile(grid), &s.heap.heap);
  ASSERT_NE(map, nullptr);
  {
    Owned shape(CreateHeightMapShape(s.system, map));
    EXPECT_EQ(map->GetRefCount(), 2u);
    // Extents: (x / 2, z / 2, height range / 2).
    EXPECT_TRUE(Near4(shape->GetExtents(), P(4, 4, 4, 0)));
    shape->SetCenter(P(100, 0, 0));
    EXPECT_TRUE(Near3(shape->GetCenter(), P(100, 0, 0)));
    const u8 dirty = shape->m_dirty;
    // Turning a height map must leave its centre where SetCenter put it.
    shape->SetRotation(AxisAngle(P(0, 1, 0), 1.0f));
    EXPECT_EQ(dirty, 1);
    EXPECT_TRUE(Near3(shape->GetCenter(), P(100, 0, 0)));
  }
  EXPECT_EQ(map->GetRefCount(), 1u);
  ReleaseOwnedResource(map);
}

TEST(ContactFeatures, KeysBackToPoints) {
  System s;
  Owned box(CreateBoxShape(s.system, P(0, 0, 0), kIdentity, P(1, 2, 3)));
  SContactFeature f{};
  f.shape = box.shape;
  f.key = MakeIndexFeatureKey(eFEATURE_FACE, BoxPlusBit(1));
  ASSERT_EQ(GetContactFeature(&f), 4u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(f.points[i].y, 2.0f);
  EXPECT_TRUE(Near4(f.normal, P(0, 1, 0, 0)));
  // A corner id is the sum of its three face bits: 1, 2, 4 for −x, −y, −z and 8, 16, 32 for +x,
  // +y, +z. So 49 = 1 + 16 + 32 is the corner at −x, +y, +z.
  EXPECT_EQ(f.ids[0], 49u);
  // 7 = 1 + 2 + 4 and 14 = 8 + 2 + 4 differ only in the x face, so the edge runs along x.
  f.key = MakeFeatureKey(eFEATURE_EDGE, 7, 14);
  ASSERT_EQ(GetContactFeature(&f), 2u);
  EXPECT_TRUE(Near4(f.points[0], P(-1, -2, -3, 1)));
  EXPECT_TRUE(Near4(f.points[1], P(1, -2, -3, 1)));
  Owned capsule(CreateCapsuleShape(s.system, P(0, 0, 0), kIdentity, 2.0f, 0.5f));
  f.shape = capsule.shape;
  f.key = MakeFeatureKey(eFEATURE_VERTEX, 1);
  ASSERT_EQ(GetContactFeature(&f), 1u);
  // Index 1 is the end of the inner segment on the +axis side; the point leaves out the radius,
  // which is reported separately.
  EXPECT_TRUE(Near3(f.points[0], P(0, 2, 0)));
  EXPECT_EQ(f.radius, 0.5f);
  f.key = MakeFeatureKey(eFEATURE_EDGE, 0, 1);
  EXPECT_EQ(GetContactFeature(&f), 2u);
  // Hull numbers that name nothing give no points.
  const std::vector<u8> bytes = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(1, 1, 1));
  CCollisionData* data = Data(s.heap, bytes);
  {
    Owned hull(CreateHullShape(s.system, data, P(0, 5, 0), kIdentity, 1.0f));
    f.shape = hull.shape;
    // A hull face can be named by its three vertex numbers. These lie on the top, at 5 + 1 = 6.
    f.key = MakeHullFaceKey(2, 6, 7);
    ASSERT_EQ(GetContactFeature(&f), 3u);
    EXPECT_TRUE(Near3(f.normal, P(0, 1, 0)));
    EXPECT_TRUE(Near4(f.points[0], P(-1, 6, -1, 1)));
    f.key = MakeIndexFeatureKey(eFEATURE_FACE, 12);
    EXPECT_EQ(GetContactFeature(&f), 0u);
    // One bad end is enough: vertex 1 exists, but a box's eight corners stop at 7, so the edge
    // gives no points at all.
    f.key = MakeFeatureKey(eFEATURE_EDGE, 1, 9);
    EXPECT_EQ(GetContactFeature(&f), 0u);
    f.key = MakeFeatureKey(eFEATURE_VERTEX, 7);
    ASSERT_EQ(GetContactFeature(&f), 1u);
    EXPECT_TRUE(Near3(f.points[0], P(1, 6, 1)));
  }
  ReleaseOwnedResource(data);
}

TEST(FeatureKeys, BoxCapsuleAndMeshTriangle) {
  const SBoxShape box = Box(P(0, 0, 0), P(1, 1, 1));
  u64 key = 99;
  // Two axes within 0.0175 of perpendicular: the face of the third.
  BoxFeatureKey(&key, box, P(0.2f, 1, 0.3f), P(0.01f, 1, -0.01f));
  // x and z are both 0.01 in size, under the limit, which leaves y; the point is clear of the
  // face's border, so the key stays a face.
  EXPECT_EQ(key, MakeIndexFeatureKey(eFEATURE_FACE, BoxPlusBit(1)));
  // A face contact on the face's border is an edge, at a corner a corner.
  BoxFeatureKey(&key, box, P(1, 1, 0.3f), P(0, 1, 0));
  // The direction is straight up, so it is the point at x = 1 that turns the face into the edge of
  // +y and +x, from −z (4) to +z (32).
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_EDGE, 16 | 8 | 4, 16 | 8 | 32));
  BoxFeatureKey(&key, box, P(-1, -1, -1), P(-1, -1, -1));
  // Corner 7 carries 14 as its second index, whereas corner 56 below repeats itself.
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_VERTEX, 7, 14));
  BoxFeatureKey(&key, box, P(1, 1, 1), P(1, 1, 1));
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_VERTEX, 56, 56));
  // No direction at all leaves the key as it was.
  key = 1234;
  // The 0.001 is below the limit on its axis, so nothing is written and the caller must start from
  // a key it can accept.
  BoxFeatureKey(&key, box, P(0, 0, 0), P(0.001f, 0, 0));
  EXPECT_EQ(key, 1234u);
  S_FLOAT_VECTOR4 points[4];
  u32 masks[4];
  EXPECT_EQ(BoxSupportFeature(points, masks, box, P(0.001f, 0, 0)), 0u);
  // Two equal axes and a zero third select the edge between +x and +y, which has two corners.
  EXPECT_EQ(BoxSupportFeature(points, masks, box, P(1, 1, 0)), 2u);
  // Only edge keys are put in ascending order; a vertex key keeps the order of its indices.
  EXPECT_EQ(NormalizeEdgeKey(MakeFeatureKey(eFEATURE_EDGE, 9, 3)), MakeFeatureKey(eFEATURE_EDGE, 3, 9));
  EXPECT_EQ(NormalizeEdgeKey(MakeFeatureKey(eFEATURE_VERTEX, 9, 3)), MakeFeatureKey(eFEATURE_VERTEX, 9, 3));
  // Capsule: the side for a perpendicular direction, an end along the axis.
  const SCapsuleShape capsule = Round(P(0, 0, 0), P(0, 1, 0), 1, 0.5f);
  CapsuleFeatureKey(&key, capsule, P(0.5f, 0, 0), P(1, 0, 0));
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_EDGE, 0, 1));
  CapsuleFeatureKey(&key, capsule, P(0, 1.5f, 0), P(0, 1, 0));
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_VERTEX, 1));
  // The cylinder routine reads the same record as the capsule's and names a flat end as a cap, 0
  // being the one against the axis.
  CylinderFeatureKey(&key, capsule, P(0, -1, 0), P(0, -1, 0));
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_CYLINDER_CAP, 0));
  // Mesh triangle: vertex, edge (ascending), face, or a point off the plane.
  const STriangle t = Tri(P(0, 0, 0), P(0, 0, 1), P(1, 0, 0));
  // Out of order on purpose, so that the sorting of edge keys shows.
  const u16 ids[3] = {40, 7, 12};
  MeshTriangleFeatureKey(&key, t, ids, 5, P(0, 0, 1));
  // The point is corner 1 with id 7, and the key's second index is the id of the next corner, 12.
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_VERTEX, 7, 12));
  MeshTriangleFeatureKey(&key, t, ids, 5, P(0, 0, 0.5f));
  // Halfway between the corners with ids 40 and 7, written with the smaller first.
  EXPECT_EQ(key, MakeFeatureKey(eFEATURE_EDGE, 7, 40));
  MeshTriangleFeatureKey(&key, t, ids, 5, P(0.2f, 0, 0.2f));
  EXPECT_EQ(key, MakeIndexFeatureKey(eFEATURE_FACE, 5));
  // Same place as before but 0.01 above the plane, which is enough to stop it being a face
  // contact.
  MeshTriangleFeatureKey(&key, t, ids, 5, P(0.2f, 0.01f, 0.2f));
  EXPECT_EQ(key, MakeIndexFeatureKey(eFEATURE_MESH_POINT, 5));
}

}  // namespace
