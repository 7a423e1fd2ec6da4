#pragma once
// What particles collide through: the engine-wide effect collision world
// that holds their bodies, the reference-counted groups an element's bodies
// join, and the collider shapes an element's collision record embeds (the
// shape's row creates and places the bodies). Used from the effect thread
// only.
#include <cassert>

#include "engine/core/maths.h"

namespace orgl {

class IEffectCollisionWorld {
 public:
  virtual void DestroyBody(void* body) = 0;
  virtual void RegisterBody(void* body, void* callbackA, void* callbackB, void* particle) = 0;
  virtual void SetPosition(void* body, const S_FLOAT_VECTOR4& position) = 0;
  virtual void SetTransform(void* body, const S_FLOAT_VECTOR4& position, const S_FLOAT_QUATERNION& rotation) = 0;
  // A body for a collider shape's primitive (kinds 0-3: box, sphere, the two
  // segment shapes); null when none can be made.
  virtual void* CreateBody(u32 shapeKind, const void* primitive, u32 mask) = 0;

 protected:
  ~IEffectCollisionWorld() = default;
};

// The engine-wide world, null while none exists.
IEffectCollisionWorld* GetEffectCollisionWorld();
void SetEffectCollisionWorld(IEffectCollisionWorld* world);

// Its creator holds the first reference; each element holding the group one more.
class IEffectCollisionGroup {
 public:
  void AddRef() { ++m_refs; }
  void Release() {
    assert(m_refs > 0);
    if (--m_refs == 0) Destroy();
  }
  u32 RefCount() const { return m_refs; }
  virtual void AddBody(void* body) = 0;
  virtual void RemoveBody(void* body) = 0;

 protected:
  virtual void Destroy() = 0;
  ~IEffectCollisionGroup() = default;

 private:
  u32 m_refs = 1;
};

// Collider shapes: kind at +4, the bound row at +8, the primitive from +16.
constexpr u32 kColliderShapeKinds = 5;
enum : u32 { kColliderBox = 0, kColliderSphere, kColliderSegmentA, kColliderSegmentB, kColliderNoVolume };
struct S_COLLIDER_SHAPE_ROW {
  u32 (*sizeCount)(const u8* shape);
  f32 (*size)(const u8* shape, u32 i);
  void (*getPlacement)(const u8* shape, S_FLOAT_MATRIX44* out);
  void (*setPlacement)(u8* shape, const S_FLOAT_MATRIX44* placement);
  void* (*createBody)(const u8* shape, u32 mask);
};
extern const S_COLLIDER_SHAPE_ROW ColliderShapeOperations[kColliderShapeKinds];
// Stores the kind's row at +8 (the kind checked with the body).
void BindColliderShape(void* shape);
// Bytes a shape of the kind spans from its start.
u32 ColliderShapeSize(u32 kind);

}  // namespace orgl
