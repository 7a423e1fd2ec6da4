#pragma once
// Collision shapes: one reference-counted header (groups, masks, channel
// bits, rotation, lock, user word, kind, dirty flag, place in a world) over
// the geometry of one of eight kinds. Everything that depends on the kind
// goes through the per-kind operation tables below. Placement and size
// change through locked setters, which also queue the shape on its world's
// dirty list; shapes come from the collision system's pool and go back to it
// with their last reference.
#include <atomic>

#include "engine/collision/contact_features.h"
#include "engine/collision/height_map.h"
#include "engine/collision/hull.h"
#include "engine/collision/spin_lock.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"

namespace orgl {

enum EShapeKind : u8 {
  eSHAPE_BOX = 0,
  eSHAPE_SPHERE = 1,
  eSHAPE_CYLINDER = 2,
  eSHAPE_CAPSULE = 3,
  eSHAPE_TRIANGLE = 4,
  eSHAPE_CONVEX_HULL = 5,
  eSHAPE_TRIANGLE_MESH = 6,
  eSHAPE_HEIGHT_MAP = 7,
};
constexpr u32 kShapeKindCount = 8;

class CCollisionShape;
class CCollisionSystem;
// Defined with the world; shapes only carry the pointer.
class CCollisionWorld;

// The shapes whose bounds a world must recompute at its next step. Entries
// are claimed with an atomic increment; removed shapes leave null entries
// whose positions sit on the free-slot stack for reuse.
struct SDirtyShapeList {
  std::atomic<u64> count{0};
  u64 capacity = 0;
  CCollisionShape** shapes = nullptr;
  u64 freeCount = 0;
  u64* freeSlots = nullptr;  // capacity entries
  // A refused append: the step finds its dirty shapes by their flags.
  std::atomic<bool> overflowed{false};
};
// Appends at the end; false (nothing written, overflowed set) when the list
// is full.
bool QueueDirtyShape(SDirtyShapeList* list, CCollisionShape* shape);
// Reuses the top free slot when it lies inside the list, else appends.
bool AppendDirtyShape(SDirtyShapeList* list, CCollisionShape* shape);

union UShapeGeometry {
  SBoxShape box;
  SSphereShape sphere;
  SCapsuleShape capsule;  // cylinders and capsules
  STriangle triangle;
  SMeshShape mesh;  // hulls and triangle meshes
  SHeightMapShape heightMap;
};

class alignas(16) CCollisionShape : public CResource {
 public:
  CCollisionShape(EShapeKind kind, CCollisionSystem* system);
  ~CCollisionShape() override;
  // Destructor, then back to the system's pool.
  void Destroy() override;

  // Locked: take the lock, run the kind's routine, queue the shape on its
  // world's dirty list when it was clean, mark it dirty.
  void SetRotation(const S_FLOAT_QUATERNION& q);  // also stored in m_rotation
  void SetCenter(const S_FLOAT_VECTOR4& p);
  void SetSize(const S_FLOAT_VECTOR4& v);
  void Scale(const S_FLOAT_VECTOR4& s);

  // Unlocked readers: no setter may run at the same time.
  void GetBounds(SBoundingBox* out) const;
  bool ContainsPoint(const S_FLOAT_VECTOR4& p) const;
  bool RayCast(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const SRay& ray, const void* options) const;
  S_FLOAT_VECTOR4 GetCenter() const;  // w 1
  S_FLOAT_VECTOR4 GetExtents() const;

  EShapeKind Kind() const { return static_cast<EShapeKind>(m_kind); }

  u64 m_groupBits = 0;
  u64 m_ignoreMask = 0;
  u64 m_channelBits = 0;
  u64 m_channelSideBits = 0;
  u64 m_channelReportBits = 0;
  u64 m_channelOwner = 0;
  S_FLOAT_QUATERNION m_rotation{0.0f, 0.0f, 0.0f, 1.0f};
  CSpinLock m_lock;
  u64 m_userWord = 0;
  u16 m_categoryBits = 1;
  u8 m_kind;
  u8 m_dirty = 1;
  CCollisionWorld* m_world = nullptr;
  u64 m_indexInWorld = ~u64{0};
  // The dirty list of the world the shape is in, set with m_world.
  SDirtyShapeList* m_dirtyList = nullptr;
  CCollisionSystem* m_system;
  // Kinds 5-7: the counted reference on the hull or mesh data or the map.
  CResource* m_data = nullptr;
  UShapeGeometry m_geometry;

 private:
  template <typename Update>
  void LockedUpdate(Update update);
};

// Queues the shape when the flag is set on a clean shape in a world; then
// dirty := flag (the step clears it with 0).
void SetDirty(CCollisionShape* shape, u8 flag);

// ---- The system and its shape pool ----------------------------------------------------

struct SShapePoolBlock {
  SShapePoolBlock* previous;
  SShapePoolBlock* next;
  u8* elements;  // 16-aligned, in the same allocation
  u32 capacity;
  u32 firstFree;  // a free element's first u32 holds the next free index
  u32 freeCount;
  u32 stride;
};

struct SShapePool {
  u64 elementsPerBlock = 0;
  u64 stride = 0;
  SShapePoolBlock* first = nullptr;
  CSpinLock lock;
};

// Owns the library's memory: the shape pool and the allocator it grows from.
class alignas(16) CCollisionSystem : public CResource {
 public:
  void Destroy() override;  // frees every pool block, then itself

  IMemoryAllocator* m_allocator = nullptr;
  SShapePool m_pool;
  u8 m_parallelStep = 0;
};

// Count 1; blocks of elementsPerBlock shapes; null on failure. A null
// allocator means the engine's device heap.
[[nodiscard]] CCollisionSystem* CreateCollisionSystem(IMemoryAllocator* allocator, u64 elementsPerBlock);
// A free element (a block with room moves to the front; a new block is put
// first); null when the pool cannot grow.
void* AllocatePoolElement(CCollisionSystem* system);
// Back onto its block's free list; an element of no block is left alone.
void ReleasePoolElement(CCollisionSystem* system, void* element);

// ---- Creators (count 1, dirty, in no world; null on failure) ---------------------------

[[nodiscard]] CCollisionShape* CreateSphereShape(CCollisionSystem* system, const SSphereShape& description);
[[nodiscard]] CCollisionShape* CreateBoxShape(CCollisionSystem* system, const S_FLOAT_VECTOR4& centre,
                                const S_FLOAT_QUATERNION& rotation, const S_FLOAT_VECTOR4& halfExtents);
// The axis is the rotation's +y.
[[nodiscard]] CCollisionShape* CreateCylinderShape(CCollisionSystem* system, const S_FLOAT_VECTOR4& centre,
                                     const S_FLOAT_QUATERNION& rotation, f32 halfLength, f32 radius);
[[nodiscard]] CCollisionShape* CreateCapsuleShape(CCollisionSystem* system, const S_FLOAT_VECTOR4& centre,
                                    const S_FLOAT_QUATERNION& rotation, f32 halfLength, f32 radius);
[[nodiscard]] CCollisionShape* CreateTriangleShape(CCollisionSystem* system, const S_FLOAT_VECTOR4& p0, const S_FLOAT_VECTOR4& p1,
                                     const S_FLOAT_VECTOR4& p2);
// Null when the data is not a sound hull block; takes a reference on it.
[[nodiscard]] CCollisionShape* CreateHullShape(CCollisionSystem* system, CCollisionData* data, const S_FLOAT_VECTOR4& position,
                                 const S_FLOAT_QUATERNION& rotation, f32 scale);
// Null when the data is not a sound mesh block; takes a reference on it.
[[nodiscard]] CCollisionShape* CreateMeshShape(CCollisionSystem* system, CCollisionData* data, const S_FLOAT_VECTOR4& position,
                                 const S_FLOAT_QUATERNION& rotation, f32 scale, bool mirror);
// Takes a reference on the map.
[[nodiscard]] CCollisionShape* CreateHeightMapShape(CCollisionSystem* system, CHeightMapCollision* map);

// ---- Per-kind operation tables (indexed by the kind byte) ------------------------------

using ShapeScaleFn = void (*)(UShapeGeometry* geometry, const S_FLOAT_VECTOR4& s);
using ShapeSetRotationFn = void (*)(UShapeGeometry* geometry, const S_FLOAT_QUATERNION& q);
using ShapeContainsPointFn = bool (*)(const S_FLOAT_VECTOR4& p, const UShapeGeometry& geometry);
using ShapeGetBoundsFn = void (*)(SBoundingBox* out, const UShapeGeometry& geometry);
using ShapeRayCastFn = bool (*)(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal, const UShapeGeometry& geometry,
                                const SRay& ray, const void* options);
using ShapeGetCenterFn = S_FLOAT_VECTOR4 (*)(const UShapeGeometry& geometry);
using ShapeSetCenterFn = void (*)(UShapeGeometry* geometry, const S_FLOAT_VECTOR4& p);
using ShapeGetExtentsFn = S_FLOAT_VECTOR4 (*)(const UShapeGeometry& geometry);
using ShapeSetSizeFn = void (*)(UShapeGeometry* geometry, const S_FLOAT_VECTOR4& v);

extern const ShapeScaleFn kShapeScale[kShapeKindCount];
extern const ShapeSetRotationFn kShapeSetRotation[kShapeKindCount];
extern const ShapeContainsPointFn kShapeContainsPoint[kShapeKindCount];
extern const ShapeGetBoundsFn kShapeGetBounds[kShapeKindCount];
extern const ShapeRayCastFn kShapeRayCast[kShapeKindCount];
extern const ShapeGetCenterFn kShapeGetCenter[kShapeKindCount];
extern const ShapeSetCenterFn kShapeSetCenter[kShapeKindCount];
extern const ShapeGetExtentsFn kShapeGetExtents[kShapeKindCount];
extern const ShapeSetSizeFn kShapeSetSize[kShapeKindCount];

// ---- Contact features ----------------------------------------------------------------------

// The feature a key names on a shape, as world points (w 1).
struct SContactFeature {
  S_FLOAT_VECTOR4 points[4];
  S_FLOAT_VECTOR4 normal;  // faces only, else zero
  u16 ids[4];
  u32 count;
  f32 radius;                     // sphere, capsule and cylinder radius, else 0
  u64 key;                        // in
  const CCollisionShape* shape;  // in
};
using ShapeGetContactFeatureFn = u32 (*)(SContactFeature* feature);
extern const ShapeGetContactFeatureFn kShapeGetContactFeature[kShapeKindCount];
// Fills the points for the record's key and shape; returns the count (0 for
// numbers that name nothing on the shape).
u32 GetContactFeature(SContactFeature* feature);

}  // namespace orgl
