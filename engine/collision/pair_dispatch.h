#pragma once
// Pair dispatch: one static table of 168 routine pointers that turn
// collision shapes into their geometry records and call the routine that
// answers the question for their kinds. Pair blocks are indexed by the
// position of the pair's key ((larger kind << 16) | smaller kind) among the
// 34 keys, kind blocks by the kind byte. Routines take the smaller kind
// first; the dispatchers and the contact adapters map results back to the
// caller's order (points exchanged, normal negated, contacts swapped).
#include <array>

#include "engine/collision/shape.h"

namespace orgl {

constexpr u32 kPairKeyCount = 34;
// In table order: box with every kind, then sphere with sphere and above, ….
extern const std::array<u32, kPairKeyCount> kPairKeys;

constexpr u32 MakePairKindKey(u32 kindA, u32 kindB) {
  return kindA > kindB ? kindA << 16 | kindB : kindB << 16 | kindA;
}
// The key's position, or -1 (mesh with mesh, height map with height map).
i32 FindPairKey(u32 kindA, u32 kindB);

using OverlapPlaneFn = bool (*)(const CCollisionShape* shape, const S_FLOAT_VECTOR4& plane);
using PenetratePlaneFn = bool (*)(S_FLOAT_VECTOR4* onShape, S_FLOAT_VECTOR4* onPlane, const CCollisionShape* shape,
                                  const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane);
using SeparatePlaneFn = bool (*)(S_FLOAT_VECTOR4* onShape, S_FLOAT_VECTOR4* onPlane, const CCollisionShape* shape,
                                 const S_FLOAT_VECTOR4& plane);
using ComputePenetrationFn = bool (*)(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const CCollisionShape* a,
                                      const CCollisionShape* b, S_FLOAT_VECTOR4* normal);
// Sets the set's count and flag; swaps every contact when swapped is set.
using CollectContactsFn = u32 (*)(CollisionContactSet* set, const CCollisionShape* a, const CCollisionShape* b,
                                  bool swapped);
using ComputeSeparationFn = bool (*)(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const CCollisionShape* a,
                                     const CCollisionShape* b);
using TestOverlapFn = bool (*)(const CCollisionShape* a, const CCollisionShape* b);

union UCollisionRoutine {
  OverlapPlaneFn overlapPlane;
  PenetratePlaneFn penetratePlane;
  ComputePenetrationFn computePenetration;
  SeparatePlaneFn separatePlane;
  CollectContactsFn collectContacts;
  ComputeSeparationFn computeSeparation;
  ShapeGetContactFeatureFn getContactFeature;
  TestOverlapFn testOverlap;
};

// First entry of each block.
constexpr u32 kOverlapPlaneBlock = 0;
constexpr u32 kPenetratePlaneBlock = 8;
constexpr u32 kComputePenetrationBlock = 16;
constexpr u32 kSeparatePlaneBlock = 50;
constexpr u32 kCollectContactsBlock = 58;
constexpr u32 kComputeSeparationBlock = 92;
constexpr u32 kGetContactFeatureBlock = 126;
constexpr u32 kTestOverlapBlock = 134;
constexpr u32 kCollisionRoutineCount = 168;
extern const std::array<UCollisionRoutine, kCollisionRoutineCount> kCollisionRoutines;

// Looks the pair up and calls its routine with the smaller kind first; the
// points still refer to the caller's A and B, and after a reversed call a
// given normal has x, y, z negated. False, nothing written, for pairs
// without a key.
bool DispatchComputePenetration(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const CCollisionShape* a,
                                const CCollisionShape* b, S_FLOAT_VECTOR4* normal);
bool DispatchTestOverlap(const CCollisionShape* a, const CCollisionShape* b);
// The same rules for the contact and separation blocks (the world's
// contact-set jobs use the first). Without a key: 0 contacts, count and flag
// cleared / false with nothing written.
u32 DispatchCollectContacts(CollisionContactSet* set, const CCollisionShape* a, const CCollisionShape* b);
bool DispatchComputeSeparation(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const CCollisionShape* a,
                               const CCollisionShape* b);

}  // namespace orgl
