// Hull and mesh data blocks come from stage and model files: any bytes must
// be refused when a shape is made from them, or give a shape whose queries
// (and the pair routines of a box against them) stay inside the block and
// whose release returns every byte to the heap.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/collision/collision_fuzz_support.h"
#include "engine/collision/mesh.h"
#include "engine/collision/pair_tests.h"
#include "engine/collision/ray_cast.h"
#include "engine/collision/shape.h"
#include "tools/fixtures/collision_blocks.h"
#include "tools/testing/fuzz.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

const f32 kNan = std::numeric_limits<f32>::quiet_NaN();
// Beside plain directions there is a zero vector, one with a NaN, and one of 1e30, whose square
// (1e60) overflows a 32-bit float.
const S_FLOAT_VECTOR4 kDirections[] = {{1, 0, 0, 0},    {0, -1, 0, 0},     {0.3f, 0.5f, -0.8f, 0},
                                       {-1, -1, -1, 0}, {0, 0, 0, 0},      {kNan, 0, 1, 0},
                                       {1e30f, 1, 0, 0}};
const S_FLOAT_VECTOR4 kPoints[] = {{0, 0, 0, 1}, {0.5f, -0.25f, 2, 1}, {-30, 4, 7, 1}, {kNan, 1, 1, 1}};

// Every operation of the shape, its plane tests, a box against it and the
// contact features of the keys that come back.
void Exercise(orgl::CCollisionShape* shape, const orgl::SBoxShape& box) {
  orgl::SBoundingBox bounds;
  shape->GetBounds(&bounds);
  shape->GetExtents();
  shape->GetCenter();
  const bool hull = shape->Kind() == orgl::eSHAPE_CONVEX_HULL;
  const orgl::SMeshShape& m = shape->m_geometry.mesh;
  for (const S_FLOAT_VECTOR4& p : kPoints) {
    shape->ContainsPoint(p);
    if (hull) orgl::HullClosestPoint(m, p, nullptr);
  }
  const orgl::SRayCastOptions cull{1, 0.0f};
  for (const S_FLOAT_VECTOR4& d : kDirections) {
    S_FLOAT_VECTOR4 point, normal, a, b;
    // The first ray starts away from the origin at (-30, 4, 7) and passes options. The second
    // starts at the origin and passes null for them.
    shape->RayCast(&point, &normal, orgl::SRay{kPoints[2], d}, &cull);
    shape->RayCast(&point, &normal, orgl::SRay{kPoints[0], d}, nullptr);
    // The direction is not normalised, so the zero and NaN entries give degenerate planes as well.
    const S_FLOAT_VECTOR4 plane{d.x, d.y, d.z, 0.5f};
    orgl::SSupportFeature feature;
    u32 vertices[3];
    orgl::STriangle triangle;
    if (hull) {
      orgl::HullSupport(m, d, nullptr);
      orgl::HullSupportFeature(m, d, &feature, vertices);
      orgl::HullOverlapPlane(m, plane);
      orgl::HullPenetratePlane(&a, &b, m, plane, nullptr);
    } else {
      orgl::MeshSupportTriangle(m, d, &triangle);
      orgl::MeshOverlapPlane(m, plane);
      orgl::MeshSeparatePlane(&a, &b, m, plane);
    }
  }
  orgl::SContactFeature feature{};
  feature.shape = shape;
  // These keys are made up and not taken from a query. Indices such as 0x7FFF and 0x1FFFFFFF need
  // not exist in the block, so the lookup is tried with features the shape may not have.
  const u64 keys[] = {0, orgl::MakeFeatureKey(orgl::eFEATURE_EDGE, 3, 0x7FFF), orgl::MakeHullFaceKey(1, 2, 0xFFFF),
                      orgl::MakeFeatureKey(orgl::eFEATURE_VERTEX, 0x3FFF), orgl::MakeIndexFeatureKey(0, 0x1FFFFFFF)};
  for (u64 key : keys) {
    feature.key = key;
    orgl::GetContactFeature(&feature);
  }
  S_FLOAT_VECTOR4 a, b, n;
  orgl::CollisionContactSet set{};
  u32 contacts;
  if (hull) {
    orgl::ComputePenetrationBoxHull(&a, &b, box, m, &n);
    orgl::ComputeSeparationBoxHull(&a, &b, box, m);
    orgl::TestOverlapBoxHull(box, m);
    contacts = orgl::CollectContactsBoxHull(&set, box, m);
  } else {
    orgl::ComputePenetrationBoxMesh(&a, &b, box, m, &n);
    orgl::ComputeSeparationBoxMesh(&a, &b, box, m);
    orgl::TestOverlapBoxMesh(box, m);
    contacts = orgl::CollectContactsBoxMesh(&set, box, m);
    // The sphere pair routines are run against meshes only.
    const orgl::SSphereShape sphere{kPoints[1], 0.75f};
    orgl::ComputePenetrationSphereMesh(&a, &b, sphere, m, &n);
    orgl::ComputeSeparationSphereMesh(&a, &b, sphere, m);
  }
  // A non-zero count means that the first contact was written. Its keyB belongs to the second
  // shape of the pair, which is the one feature.shape still points to, so this lookup uses a key
  // from a real query.
  if (contacts) {
    feature.key = set.contacts[0].keyB;
    orgl::GetContactFeature(&feature);
  }
}

}  // namespace

// The heap is static and lives on from one input to the next, so each run has to give back
// everything it took.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = collision_fuzz::Heap();
  orgl::CCollisionSystem* system = orgl::CreateCollisionSystem(&heap, 4);
  orgl::CCollisionData* block = orgl::CreateCollisionData(&heap, data, size);
  // Creating a block does not look at its bytes, so a null here is a failed allocation and not a
  // rejected input.
  if (!system || !block) std::abort();
  orgl::SBoxShape box;
  orgl::BoxInitRotation(&box, {0.2f, 0.1f, 0, 0}, {0.1f, 0.2f, 0, 0.97f}, {0.5f, 0.5f, 0.5f, 0});
  const S_FLOAT_VECTOR4 position{0.5f, 0, 0, 1};
  const orgl::S_FLOAT_QUATERNION rotation{0, 0.38268343f, 0, 0.92387953f};
  // A null shape is a normal outcome and means the bytes were refused. The input does not say
  // which kind it is, so the same block is offered once as a hull and twice as a mesh, unmirrored
  // and mirrored.
  if (orgl::CCollisionShape* hull = orgl::CreateHullShape(system, block, position, rotation, 1.5f)) {
    Exercise(hull, box);
    orgl::ReleaseResourceRef(hull);
  }
  for (bool mirror : {false, true})
    if (orgl::CCollisionShape* mesh = orgl::CreateMeshShape(system, block, position, rotation, 1.5f, mirror)) {
      Exercise(mesh, box);
      orgl::ReleaseResourceRef(mesh);
    }
  orgl::ReleaseOwnedResource(block);
  orgl::ReleaseOwnedResource(system);
  // The shapes were released above and the block and system just now, so any byte still in use is
  // a leak.
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

// The seeds are well-formed blocks, which gives mutation a start from inputs the shape creators
// can accept instead of from random bytes.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  HullBlock listed = BoxHull(1, 2, 0.5f);
  listed.faceOctants = listed.vertexOctants = true;
  HullBlock round;
  for (int i = 0; i < 10; ++i) {
    // Ten points on a unit circle in x and z, 0.7 radians apart, at five heights from -0.8 to 0.8.
    // For i = 6 the angle is 4.2 and the height is 1 * 0.4 - 0.8 = -0.4.
    const f32 a = 0.7f * static_cast<f32>(i), z = static_cast<f32>(i % 5) * 0.4f - 0.8f;
    round.vertices.push_back({std::cos(a), z, std::sin(a)});
  }
  round.faces = ConvexHullFaces(round.vertices);
  std::vector<Vec3> vertices;
  std::vector<Tri> triangles;
  for (int z = 0; z < 5; ++z)
    for (int x = 0; x < 5; ++x) vertices.push_back({static_cast<f32>(x), static_cast<f32>((x * z) % 3), static_cast<f32>(z)});
  for (int z = 0; z < 4; ++z)
    for (int x = 0; x < 4; ++x) {
      // The vertex number is row * 5 + column. The cell at x = 1, z = 2 has a = 11 and gives
      // triangles (11, 16, 12) and (12, 16, 17), which share the edge 12-16. The 16 cells make 32
      // triangles.
      const u16 a = static_cast<u16>(z * 5 + x);
      triangles.push_back({a, static_cast<u16>(a + 5), static_cast<u16>(a + 1)});
      triangles.push_back({static_cast<u16>(a + 1), static_cast<u16>(a + 5), static_cast<u16>(a + 6)});
    }
  // Three hulls, then the same triangles three times with different tree arguments, so that the
  // mesh seeds differ in their tree and not in their surface.
  return {WriteHullBlock(BoxHull(1, 1, 1)), WriteHullBlock(listed), WriteHullBlock(round),
          WriteMeshBlock(BuildMeshTree(vertices, triangles, 3, 3)),
          WriteMeshBlock(BuildMeshTree(vertices, triangles, 2, 8, false)),
          WriteMeshBlock(BuildMeshTree(vertices, triangles, 32, 2))};
}
