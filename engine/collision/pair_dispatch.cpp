/*
 * Answers collision questions about two shapes by picking a routine from a table that is built at
 * compile time. Small adapter templates pull the right geometry record out of each shape, so
 * routines with different parameter types fit one signature per question. The pair list fixes both
 * the order of the keys and the order inside each pair block, so a key's position can be added
 * straight to a block's start. A query finds that position, notes whether the kinds came reversed,
 * calls the routine with the smaller kind first and turns the outcome back to the caller's order.
 */
#include "engine/collision/pair_dispatch.h"

#include <utility>

#include "engine/collision/mesh.h"
#include "engine/collision/pair_tests.h"
#include "engine/collision/plane_tests.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;

// ---- Adapters: shapes to geometry records ------------------------------------------------

template <auto Routine, auto MA, auto MB>
bool PenetrationAdapter(V4* onA, V4* onB, const CCollisionShape* a, const CCollisionShape* b, V4* normal) {
  // MA and MB pick a member of the geometry union at compile time, so both shapes must be of the
  // kinds this instance was made for. The lookup by m_kind before the call is what ensures it.
  return Routine(onA, onB, a->m_geometry.*MA, b->m_geometry.*MB, normal);
}
template <auto Routine, auto MA, auto MB>
u32 ContactsAdapter(CollisionContactSet* set, const CCollisionShape* a, const CCollisionShape* b, bool swapped) {
  // The routine writes its contacts and returns how many. FinishContactSet then does the reversal
  // too, which is why the swapped flag travels down to here instead of being handled in the
  // dispatcher.
  return FinishContactSet(set, Routine(set, a->m_geometry.*MA, b->m_geometry.*MB), swapped);
}
template <auto Routine, auto MA, auto MB>
bool SeparationAdapter(V4* onA, V4* onB, const CCollisionShape* a, const CCollisionShape* b) {
  return Routine(onA, onB, a->m_geometry.*MA, b->m_geometry.*MB);
}
template <auto Routine, auto MA, auto MB>
bool OverlapAdapter(const CCollisionShape* a, const CCollisionShape* b) {
  return Routine(a->m_geometry.*MA, b->m_geometry.*MB);
}

template <auto Routine, auto M>
bool OverlapPlaneAdapter(const CCollisionShape* shape, const V4& plane) {
  return Routine(shape->m_geometry.*M, plane);
}
template <auto Routine, auto M>
bool PenetratePlaneAdapter(V4* onShape, V4* onPlane, const CCollisionShape* shape, const V4& plane, V4* outPlane) {
  return Routine(onShape, onPlane, shape->m_geometry.*M, plane, outPlane);
}
template <auto Routine, auto M>
bool SeparatePlaneAdapter(V4* onShape, V4* onPlane, const CCollisionShape* shape, const V4& plane) {
  return Routine(onShape, onPlane, shape->m_geometry.*M, plane);
}

// The per-kind feature routines already read the shape from the record.
template <u32 Kind>
u32 FeatureAdapter(SContactFeature* feature) {
  // The pointer is fetched when the feature is asked for. The wrapper's own address is a constant,
  // which the compile-time table needs.
  return kShapeGetContactFeature[Kind](feature);
}
// Expands the sequence 0, 1, 2, … into one wrapper per kind, so element k serves kind k.
template <u32... Kinds>
constexpr std::array<ShapeGetContactFeatureFn, kShapeKindCount> FeatureAdapters(std::integer_sequence<u32, Kinds...>) {
  return {&FeatureAdapter<Kinds>...};
}
constexpr auto kFeatures = FeatureAdapters(std::make_integer_sequence<u32, kShapeKindCount>());

// A height map is never wholly behind or wholly in front of a plane.
bool HeightMapOverlapPlane(const CCollisionShape*, const V4&) { return false; }
// Already has the signature of the table, so it goes in without an adapter. The two points stay as
// the caller left them.
bool HeightMapSeparatePlane(V4*, V4*, const CCollisionShape*, const V4&) { return false; }

// One row per pair. kindA has to be the smaller kind, because the dispatchers pass the smaller
// kind as the first shape and the adapters read member MA from it.
struct SPairEntry {
  u32 kindA, kindB;
  ComputePenetrationFn penetration;
  CollectContactsFn contacts;
  ComputeSeparationFn separation;
  TestOverlapFn overlap;
};

// Name is pasted onto four prefixes: BoxSphere refers to ComputePenetrationBoxSphere,
// CollectContactsBoxSphere, ComputeSeparationBoxSphere and TestOverlapBoxSphere, all of which must
// exist.
#define TALV_PAIR(Name, KA, KB, MA, MB)                                                                 \
  SPairEntry {                                                                                          \
    KA, KB, &PenetrationAdapter<&ComputePenetration##Name, &UShapeGeometry::MA, &UShapeGeometry::MB>,    \
        &ContactsAdapter<&CollectContacts##Name, &UShapeGeometry::MA, &UShapeGeometry::MB>,              \
        &SeparationAdapter<&ComputeSeparation##Name, &UShapeGeometry::MA, &UShapeGeometry::MB>,          \
        &OverlapAdapter<&TestOverlap##Name, &UShapeGeometry::MA, &UShapeGeometry::MB>                    \
  }
// Eight kinds give 36 unordered pairs; without mesh-mesh and height map-height map 34 remain.
// Cylinders share the capsule record and hulls share the mesh record, so those rows name the same
// union member but different routines. A missing row would still compile and leave null pointers
// at the end, while one too many is a compile error.
constexpr SPairEntry kPairs[kPairKeyCount] = {
    TALV_PAIR(BoxBox, eSHAPE_BOX, eSHAPE_BOX, box, box),
    TALV_PAIR(BoxSphere, eSHAPE_BOX, eSHAPE_SPHERE, box, sphere),
    TALV_PAIR(BoxCylinder, eSHAPE_BOX, eSHAPE_CYLINDER, box, capsule),
    TALV_PAIR(BoxCapsule, eSHAPE_BOX, eSHAPE_CAPSULE, box, capsule),
    TALV_PAIR(BoxTriangle, eSHAPE_BOX, eSHAPE_TRIANGLE, box, triangle),
    TALV_PAIR(BoxHull, eSHAPE_BOX, eSHAPE_CONVEX_HULL, box, mesh),
    TALV_PAIR(BoxMesh, eSHAPE_BOX, eSHAPE_TRIANGLE_MESH, box, mesh),
    TALV_PAIR(BoxHeightMap, eSHAPE_BOX, eSHAPE_HEIGHT_MAP, box, heightMap),
    TALV_PAIR(SphereSphere, eSHAPE_SPHERE, eSHAPE_SPHERE, sphere, sphere),
    TALV_PAIR(SphereCylinder, eSHAPE_SPHERE, eSHAPE_CYLINDER, sphere, capsule),
    TALV_PAIR(SphereCapsule, eSHAPE_SPHERE, eSHAPE_CAPSULE, sphere, capsule),
    TALV_PAIR(SphereTriangle, eSHAPE_SPHERE, eSHAPE_TRIANGLE, sphere, triangle),
    TALV_PAIR(SphereHull, eSHAPE_SPHERE, eSHAPE_CONVEX_HULL, sphere, mesh),
    TALV_PAIR(SphereMesh, eSHAPE_SPHERE, eSHAPE_TRIANGLE_MESH, sphere, mesh),
    TALV_PAIR(SphereHeightMap, eSHAPE_SPHERE, eSHAPE_HEIGHT_MAP, sphere, heightMap),
    TALV_PAIR(CylinderCylinder, eSHAPE_CYLINDER, eSHAPE_CYLINDER, capsule, capsule),
    TALV_PAIR(CylinderCapsule, eSHAPE_CYLINDER, eSHAPE_CAPSULE, capsule, capsule),
    TALV_PAIR(CylinderTriangle, eSHAPE_CYLINDER, eSHAPE_TRIANGLE, capsule, triangle),
    TALV_PAIR(CylinderHull, eSHAPE_CYLINDER, eSHAPE_CONVEX_HULL, capsule, mesh),
    TALV_PAIR(CylinderMesh, eSHAPE_CYLINDER, eSHAPE_TRIANGLE_MESH, capsule, mesh),
    TALV_PAIR(CylinderHeightMap, eSHAPE_CYLINDER, eSHAPE_HEIGHT_MAP, capsule, heightMap),
    TALV_PAIR(CapsuleCapsule, eSHAPE_CAPSULE, eSHAPE_CAPSULE, capsule, capsule),
    TALV_PAIR(CapsuleTriangle, eSHAPE_CAPSULE, eSHAPE_TRIANGLE, capsule, triangle),
    TALV_PAIR(CapsuleHull, eSHAPE_CAPSULE, eSHAPE_CONVEX_HULL, capsule, mesh),
    TALV_PAIR(CapsuleMesh, eSHAPE_CAPSULE, eSHAPE_TRIANGLE_MESH, capsule, mesh),
    TALV_PAIR(CapsuleHeightMap, eSHAPE_CAPSULE, eSHAPE_HEIGHT_MAP, capsule, heightMap),
    TALV_PAIR(TriangleTriangle, eSHAPE_TRIANGLE, eSHAPE_TRIANGLE, triangle, triangle),
    TALV_PAIR(TriangleHull, eSHAPE_TRIANGLE, eSHAPE_CONVEX_HULL, triangle, mesh),
    TALV_PAIR(TriangleMesh, eSHAPE_TRIANGLE, eSHAPE_TRIANGLE_MESH, triangle, mesh),
    TALV_PAIR(TriangleHeightMap, eSHAPE_TRIANGLE, eSHAPE_HEIGHT_MAP, triangle, heightMap),
    TALV_PAIR(HullHull, eSHAPE_CONVEX_HULL, eSHAPE_CONVEX_HULL, mesh, mesh),
    TALV_PAIR(HullMesh, eSHAPE_CONVEX_HULL, eSHAPE_TRIANGLE_MESH, mesh, mesh),
    TALV_PAIR(HullHeightMap, eSHAPE_CONVEX_HULL, eSHAPE_HEIGHT_MAP, mesh, heightMap),
    TALV_PAIR(MeshHeightMap, eSHAPE_TRIANGLE_MESH, eSHAPE_HEIGHT_MAP, mesh, heightMap),
};
#undef TALV_PAIR

struct SKindEntry {
  OverlapPlaneFn overlap;
  PenetratePlaneFn penetrate;
  SeparatePlaneFn separate;
};

// Here the shape's name comes first: Box refers to BoxOverlapPlane, BoxPenetratePlane and
// BoxSeparatePlane.
#define TALV_KIND(Name, M)                                                   \
  SKindEntry {                                                               \
    &OverlapPlaneAdapter<&Name##OverlapPlane, &UShapeGeometry::M>,           \
        &PenetratePlaneAdapter<&Name##PenetratePlane, &UShapeGeometry::M>,   \
        &SeparatePlaneAdapter<&Name##SeparatePlane, &UShapeGeometry::M>      \
  }
// Indexed directly by kind with no key search, so the rows must follow the numeric order of the
// shape kinds.
constexpr SKindEntry kKinds[kShapeKindCount] = {
    TALV_KIND(Box, box),
    TALV_KIND(Sphere, sphere),
    TALV_KIND(Cylinder, capsule),
    TALV_KIND(Capsule, capsule),
    TALV_KIND(Triangle, triangle),
    TALV_KIND(Hull, mesh),
    TALV_KIND(Mesh, mesh),
    {&HeightMapOverlapPlane, &PenetratePlaneAdapter<&HeightMapPenetratePlane, &UShapeGeometry::heightMap>,
     &HeightMapSeparatePlane},
};
#undef TALV_KIND

// Four blocks of 8 kinds and four of 34 pairs fill 32 + 136 = 168 entries. Each entry is a union
// without a tag: the block an index falls in is the only record of which member was stored, so
// readers must use the member that belongs to that block.
constexpr std::array<UCollisionRoutine, kCollisionRoutineCount> BuildRoutines() {
  std::array<UCollisionRoutine, kCollisionRoutineCount> table{};
  for (u32 k = 0; k < kShapeKindCount; ++k) {
    table[kOverlapPlaneBlock + k].overlapPlane = kKinds[k].overlap;
    table[kPenetratePlaneBlock + k].penetratePlane = kKinds[k].penetrate;
    table[kSeparatePlaneBlock + k].separatePlane = kKinds[k].separate;
    table[kGetContactFeatureBlock + k].getContactFeature = kFeatures[k];
  }
  for (u32 p = 0; p < kPairKeyCount; ++p) {
    table[kComputePenetrationBlock + p].computePenetration = kPairs[p].penetration;
    table[kCollectContactsBlock + p].collectContacts = kPairs[p].contacts;
    table[kComputeSeparationBlock + p].computeSeparation = kPairs[p].separation;
    table[kTestOverlapBlock + p].testOverlap = kPairs[p].overlap;
  }
  return table;
}

// Derives the keys from the rows of kPairs, so position p means the same pair in the key list and
// in all four pair blocks, even if rows are moved.
constexpr std::array<u32, kPairKeyCount> BuildKeys() {
  std::array<u32, kPairKeyCount> keys{};
  for (u32 p = 0; p < kPairKeyCount; ++p) keys[p] = MakePairKindKey(kPairs[p].kindA, kPairs[p].kindB);
  return keys;
}

// The pair's table position and whether the caller's shapes come in the
// reversed order; false without a key.
bool LookUp(const CCollisionShape* a, const CCollisionShape* b, u32* position, bool* swapped) {
  // A sphere given before a box makes the same key as box before sphere, position 1, but sets
  // swapped. Equal kinds are never swapped. Without a key neither output is written, so callers
  // must return before using them.
  const i32 p = FindPairKey(a->m_kind, b->m_kind);
  if (p < 0) return false;
  *position = static_cast<u32>(p);
  *swapped = a->m_kind > b->m_kind;
  return true;
}

// Leaves w alone; only the direction is turned.
void NegateXyz(V4* v) {
  v->x = -v->x;
  v->y = -v->y;
  v->z = -v->z;
}

}  // namespace

// The extern declarations in the header give these two constants external linkage, which a
// namespace-scope constexpr would otherwise lack.
constexpr std::array<u32, kPairKeyCount> kPairKeys = BuildKeys();
constexpr std::array<UCollisionRoutine, kCollisionRoutineCount> kCollisionRoutines = BuildRoutines();

// A linear scan over the 34 keys. The order of the arguments does not matter, as the key always
// puts the larger kind in the high half.
i32 FindPairKey(u32 kindA, u32 kindB) {
  const u32 key = MakePairKindKey(kindA, kindB);
  for (u32 p = 0; p < kPairKeyCount; ++p)
    if (kPairKeys[p] == key) return static_cast<i32>(p);
  return -1;
}

bool DispatchComputePenetration(V4* onA, V4* onB, const CCollisionShape* a, const CCollisionShape* b, V4* normal) {
  u32 p;
  bool swapped;
  if (!LookUp(a, b, &p, &swapped)) return false;
  const ComputePenetrationFn routine = kCollisionRoutines[kComputePenetrationBlock + p].computePenetration;
  if (!swapped) return routine(onA, onB, a, b, normal);
  // Exchanging the output pointers along with the shapes puts each point back on the caller's own
  // shape.
  const bool result = routine(onB, onA, b, a, normal);
  // The turn does not depend on the result, and a null normal is allowed.
  if (normal) NegateXyz(normal);
  return result;
}

bool DispatchTestOverlap(const CCollisionShape* a, const CCollisionShape* b) {
  u32 p;
  bool swapped;
  if (!LookUp(a, b, &p, &swapped)) return false;
  const TestOverlapFn routine = kCollisionRoutines[kTestOverlapBlock + p].testOverlap;
  // Overlap is symmetric, so only the arguments need reordering.
  return swapped ? routine(b, a) : routine(a, b);
}

u32 DispatchCollectContacts(CollisionContactSet* set, const CCollisionShape* a, const CCollisionShape* b) {
  u32 p;
  bool swapped;
  // Finishing with zero contacts clears what an earlier query left in a reused set.
  if (!LookUp(a, b, &p, &swapped)) return FinishContactSet(set, 0, false);
  const CollectContactsFn routine = kCollisionRoutines[kCollectContactsBlock + p].collectContacts;
  return swapped ? routine(set, b, a, true) : routine(set, a, b, false);
}

bool DispatchComputeSeparation(V4* onA, V4* onB, const CCollisionShape* a, const CCollisionShape* b) {
  u32 p;
  bool swapped;
  if (!LookUp(a, b, &p, &swapped)) return false;
  const ComputeSeparationFn routine = kCollisionRoutines[kComputeSeparationBlock + p].computeSeparation;
  // There is no normal here, so exchanging the two pointers is the whole correction.
  return swapped ? routine(onB, onA, b, a) : routine(onA, onB, a, b);
}

}  // namespace orgl
