// The effect collision world slot, the collider shape rows, and the element
// side of particle collision: groups, registry slots and the bodies that
// follow their particles.
#include "engine/effect/effect_collision.h"

#include <cstring>

#include "engine/collision/primitives.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_system.h"

namespace orgl {
namespace {

// Not owned: the setter merely stores the pointer, and every user below has to cope with null.
IEffectCollisionWorld* g_effectCollisionWorld = nullptr;

// Offsets count from the shape's start, not from the primitive at +16.
S_FLOAT_VECTOR4 ShapeVector(const u8* shape, u32 offset) { return LoadField<S_FLOAT_VECTOR4>(shape + offset); }
f32 ShapeFloat(const u8* shape, u32 offset) { return LoadField<f32>(shape + offset); }
// Takes the translation row of the matrix and writes only bytes 16 to 31, so sizes stored behind
// the centre survive a move.
void StoreCentre(u8* shape, const S_FLOAT_MATRIX44* m) {
  const S_FLOAT_VECTOR4 centre = {m->m[3][0], m->m[3][1], m->m[3][2], 0.0f};
  std::memcpy(shape + 16, &centre, sizeof centre);
}

// Box: centre, three axis rows, half extents. The rotation goes through a
// quaternion so that a placement always carries a pure rotation.
u32 BoxSizeCount(const u8*) { return 3; }
// Half extents lie at 80, 84 and 88 and are reported as full lengths, so a stored 1.5 reads as 3.
// Indices past the third give 0.
f32 BoxSize(const u8* s, u32 i) { return i < 3 ? 2.0f * ShapeFloat(s, 80 + 4 * i) : 0.0f; }
void BoxPlacement(const u8* s, S_FLOAT_MATRIX44* out) {
  S_FLOAT_MATRIX44 axes = kIdentityMatrix;
  for (u32 r = 0; r < 3; ++r) {
    const S_FLOAT_VECTOR4 axis = ShapeVector(s, 32 + 16 * r);
    axes.m[r][0] = axis.x, axes.m[r][1] = axis.y, axes.m[r][2] = axis.z, axes.m[r][3] = 0.0f;
  }
  S_FLOAT_QUATERNION q;
  MatrixToQuaternion(&q, &axes);
  QuatToMatrix(out, &q);
  // The centre goes in after the conversion, which writes to the same matrix.
  const S_FLOAT_VECTOR4 centre = ShapeVector(s, 16);
  out->m[3][0] = centre.x, out->m[3][1] = centre.y, out->m[3][2] = centre.z, out->m[3][3] = 1.0f;
}
// Only rotation and centre are taken over. The half extents from 80 on stay as they are, so scale
// in the matrix does not resize the box.
void SetBoxPlacement(u8* s, const S_FLOAT_MATRIX44* m) {
  S_FLOAT_QUATERNION q;
  MatrixToQuaternion(&q, m);
  S_FLOAT_MATRIX44 r;
  QuatToMatrix(&r, &q);
  for (u32 i = 0; i < 3; ++i) {
    const S_FLOAT_VECTOR4 axis = {r.m[i][0], r.m[i][1], r.m[i][2], 0.0f};
    std::memcpy(s + 32 + 16 * i, &axis, sizeof axis);
  }
  StoreCentre(s, m);
}

u32 SphereSizeCount(const u8*) { return 1; }
// Returns the stored value undoubled, unlike the box, and ignores the index.
f32 SphereSize(const u8* s, u32) { return ShapeFloat(s, 32); }
// Spheres: the centre with no rotation.
void CentrePlacement(const u8* s, S_FLOAT_MATRIX44* out) {
  *out = kIdentityMatrix;
  const S_FLOAT_VECTOR4 centre = ShapeVector(s, 16);
  out->m[3][0] = centre.x, out->m[3][1] = centre.y, out->m[3][2] = centre.z;
}
void SetCentre(u8* s, const S_FLOAT_MATRIX44* m) { StoreCentre(s, m); }

u32 SegmentSizeCount(const u8*) { return 2; }
// The float at 48 is doubled, the one at 52 returned as stored.
f32 SegmentSize(const u8* s, u32 i) {
  if (i == 0) return 2.0f * ShapeFloat(s, 48);
  return i == 1 ? ShapeFloat(s, 52) : 0.0f;
}

// Segment shapes: the rotation turning +y onto the axis, then the centre.
SCapsuleShape SegmentOf(const u8* s) {
  // Only centre and axis are filled in and the rest stays zero, which is enough for the rotation
  // helpers but not for anything that needs the sizes.
  SCapsuleShape c{};
  c.centre = ShapeVector(s, 16);
  c.axis = ShapeVector(s, 32);
  return c;
}
void SegmentPlacement(const u8* s, S_FLOAT_MATRIX44* out) {
  const S_FLOAT_QUATERNION q = CapsuleGetRotation(SegmentOf(s));
  QuatToMatrix(out, &q);
  const S_FLOAT_VECTOR4 centre = ShapeVector(s, 16);
  out->m[3][0] = centre.x, out->m[3][1] = centre.y, out->m[3][2] = centre.z, out->m[3][3] = 1.0f;
}
void SetSegmentPlacement(u8* s, const S_FLOAT_MATRIX44* m) {
  S_FLOAT_QUATERNION q;
  MatrixToQuaternion(&q, m);
  SCapsuleShape c = SegmentOf(s);
  CapsuleSetRotation(&c, q);
  // Copies back the axis alone; the remaining fields of c are zero and would wipe the sizes at 48
  // and 52.
  std::memcpy(s + 32, &c.axis, sizeof c.axis);
  StoreCentre(s, m);
}

// The shape without volume keeps one float at 16, has no placement to read or set, and never
// yields a body.
u32 NoVolumeSizeCount(const u8*) { return 1; }
f32 NoVolumeSize(const u8* s, u32) { return ShapeFloat(s, 16); }
void IdentityPlacement(const u8*, S_FLOAT_MATRIX44* out) { *out = kIdentityMatrix; }
void IgnorePlacement(u8*, const S_FLOAT_MATRIX44*) {}
void* NoBody(const u8*, u32) { return nullptr; }

// The kind is a template argument so that each instance fits the row's plain function pointer
// while still telling the world which primitive it gets. The world receives the address behind the
// 16-byte shape head, and without a world the result is null.
template <u32 Kind>
void* CreateShapeBody(const u8* s, u32 mask) {
  IEffectCollisionWorld* world = GetEffectCollisionWorld();
  return world ? world->CreateBody(Kind, s + 16, mask) : nullptr;
}

constexpr u32 kBodyMaskAll = 255;

// This is the shape's kind, 20 bytes into a collision record. The record has a separate kind of
// its own at +4, which GetCollisionKind returns.
u32 ShapeKind(const u8* shape) { return LoadField<u32>(shape + 4); }
const u8* ShapeOf(const u8* record) { return record + 16; }

// The caller must have checked that the element has kAttrCollisionBody.
void* LoadBody(const S_EFFECT_ELEMENT* e, void* particle) {
  return LoadField<void*>(ParticleAttribute(e, particle, kAttrCollisionBody));
}
void ClearBody(const S_EFFECT_ELEMENT* e, void* particle) {
  std::memset(ParticleAttribute(e, particle, kAttrCollisionBody), 0, sizeof(void*));
}

}  // namespace

// Indexed by shape kind, so the rows must keep the order of the enum. The two segment kinds differ
// only in the kind they pass to the world.
const S_COLLIDER_SHAPE_ROW ColliderShapeOperations[kColliderShapeKinds] = {
    {BoxSizeCount, BoxSize, BoxPlacement, SetBoxPlacement, CreateShapeBody<kColliderBox>},
    {SphereSizeCount, SphereSize, CentrePlacement, SetCentre, CreateShapeBody<kColliderSphere>},
    {SegmentSizeCount, SegmentSize, SegmentPlacement, SetSegmentPlacement, CreateShapeBody<kColliderSegmentA>},
    {SegmentSizeCount, SegmentSize, SegmentPlacement, SetSegmentPlacement, CreateShapeBody<kColliderSegmentB>},
    {NoVolumeSizeCount, NoVolumeSize, IdentityPlacement, IgnorePlacement, NoBody},
};

// Each size ends right after the last field read above: 80 + 3 * 4 = 92 for the box, 32 + 4 = 36
// for the sphere, 52 + 4 = 56 for segments. Any other kind gets the 20 bytes of the shape without
// volume.
u32 ColliderShapeSize(u32 kind) {
  switch (kind) {
    case kColliderBox: return 92;
    case kColliderSphere: return 36;
    case kColliderSegmentA:
    case kColliderSegmentB: return 56;
    default: return 20;
  }
}

IEffectCollisionWorld* GetEffectCollisionWorld() { return g_effectCollisionWorld; }
void SetEffectCollisionWorld(IEffectCollisionWorld* world) { g_effectCollisionWorld = world; }

void BindColliderShape(void* shape) {
  const u32 kind = ShapeKind(static_cast<const u8*>(shape));
  assert(kind < kColliderShapeKinds);  // checked with the body
  // The assert vanishes in builds with NDEBUG, so an unchecked kind would bind an address outside
  // the table.
  static_cast<S_MODULE_HEAD*>(shape)->boundRow = &ColliderShapeOperations[kind];
}

void BindElementCollisionModule(void* collisionRecord) { BindColliderShape(static_cast<u8*>(collisionRecord) + 16); }

// ---- the element side ------------------------------------------------------

u8* CollisionRecordOf(S_EFFECT_ELEMENT* e) {
  // The standard layout and the groups' hold the record's offset.
  if (IsGroupKind(e->kind)) return ResolveOffset(&GroupPart(e)->collisionRecord);
  return ParticleLayoutOf(e->kind) ? ResolveOffset(&e->collisionRecord) : nullptr;
}

u32 GetCollisionKind(S_EFFECT_ELEMENT* e) {
  const u8* record = CollisionRecordOf(e);
  if (!record) return kUnregistered;
  u32 kind;
  std::memcpy(&kind, record + 4, sizeof kind);
  return kind;
}

// Both are needed: a group without a record has no shape to make bodies from, and a record without
// a group has nothing for them to join.
bool HasCollision(S_EFFECT_ELEMENT* e) { return e->collisionGroup && CollisionRecordOf(e); }

// Kept as an opaque pointer and passed on when a body is registered, so bodies that already exist
// keep the callback they were made with.
void SetCollisionCallbackA(S_EFFECT_ELEMENT* e, u64 callback) {
  e->collisionCallbackA = reinterpret_cast<void*>(static_cast<uintptr_t>(callback));
}
void SetCollisionCallbackB(S_EFFECT_ELEMENT* e, u64 callback) {
  e->collisionCallbackB = reinterpret_cast<void*>(static_cast<uintptr_t>(callback));
}

// Drops the bodies of all live particles and, if asked, gives up the registry slot. The element
// keeps its reference to the group; SetCollisionGroup is what exchanges that.
void ReleaseCollision(S_EFFECT_ELEMENT* e, bool unregister) {
  IEffectCollisionWorld* world = GetEffectCollisionWorld();
  auto* group = static_cast<IEffectCollisionGroup*>(e->collisionGroup);
  if (!world || !group) return;
  // Bodies go even when the registry had no slot for the element: the world
  // must not keep calling back with particles whose pool is going away.
  if (HasAttribute(e, kAttrCollisionBody)) {
    ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) { DropCollisionBody(e, p); });
  }
  if (unregister && e->collisionSlot != kUnregistered) {
    if (CEffectCollisionRegistry* registry = CEffectCollisionRegistry::Peek()) registry->UnregisterElement(e);
    e->collisionSlot = kUnregistered;
  }
}

void SetCollisionGroup(S_EFFECT_ELEMENT* e, void* group) {
  // Has to run while collisionGroup still names the old group, because dropping a body removes it
  // from that group.
  ReleaseCollision(e, true);
  auto* added = static_cast<IEffectCollisionGroup*>(group);
  auto* old = static_cast<IEffectCollisionGroup*>(e->collisionGroup);
  // The new reference is taken before the old one is released. If the same group is set again
  // while holding its last reference, the count goes 1, 2, 1 and never reaches zero.
  if (added) added->AddRef();
  if (old) old->Release();
  e->collisionGroup = group;
  if (HasCollision(e)) {
    CEffectCollisionRegistry* registry = CEffectCollisionRegistry::Peek();
    e->collisionSlot = registry ? registry->RegisterElement(e) : kUnregistered;
  }
}

// Makes the body on the first call; later calls only place it. The registry slot goes into the
// upper byte of the particle's flags with the lower byte kept, so slot 5 on flags 0x0003 gives
// 0x0503.
void CreateCollisionBody(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  IEffectCollisionWorld* world = GetEffectCollisionWorld();
  auto* group = static_cast<IEffectCollisionGroup*>(e->collisionGroup);
  const u8* record = CollisionRecordOf(e);
  if (!world || !group || !record || !HasAttribute(e, kAttrCollisionBody)) return;
  if (!LoadBody(e, p)) {
    const u8* shape = ShapeOf(record);
    void* body = ColliderShapeOperations[ShapeKind(shape)].createBody(shape, kBodyMaskAll);
    if (!body) return;  // a shape without volume collides with nothing
    // An unregistered element marks no particle: its slot would not fit.
    if (e->collisionSlot != kUnregistered)
      p->flags = static_cast<u16>((p->flags & 0x00FF) | ((e->collisionSlot & 0xFF) << 8));
    world->RegisterBody(body, e->collisionCallbackA, e->collisionCallbackB, p);
    std::memcpy(ParticleAttribute(e, p, kAttrCollisionBody), &body, sizeof body);
    // The two words at +8 and +12 of the record go to consecutive attributes, each only if the
    // element has it.
    for (u32 i = 0; i < 2; ++i) {
      if (HasAttribute(e, kAttrCollisionId + i)) std::memcpy(ParticleAttribute(e, p, kAttrCollisionId + i), record + 8 + 4 * i, 4);
    }
    group->AddBody(body);
  }
  // Brings a new body to its particle at once, or drops it again if the particle is already
  // flagged kParticleRemoveBody.
  SyncCollisionBody(e, p);
}

// Moves the body to where its particle is now. A particle matrix takes precedence over a bare
// position, and a removal flag over both.
void SyncCollisionBody(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  IEffectCollisionWorld* world = GetEffectCollisionWorld();
  auto* group = static_cast<IEffectCollisionGroup*>(e->collisionGroup);
  if (!world || !group || !HasAttribute(e, kAttrCollisionBody)) return;
  void* body = LoadBody(e, p);
  if (!body) return;
  if (p->flags & kParticleRemoveBody) {
    DropCollisionBody(e, p);
    return;
  }
  const u8* record = CollisionRecordOf(e);
  if (HasAttribute(e, kAttrMatrix) && record) {
    S_FLOAT_MATRIX44 local, m;
    const u8* shape = ShapeOf(record);
    ColliderShapeOperations[ShapeKind(shape)].getPlacement(shape, &local);
    std::memcpy(&m, ParticleAttribute(e, p, kAttrMatrix), sizeof m);
    S_FLOAT_VECTOR4 position;
    const S_FLOAT_VECTOR4 translation = {local.m[3][0], local.m[3][1], local.m[3][2], local.m[3][3]};
    // The shape's offset is carried through the particle's matrix. Its w is 1 in each placement,
    // so the matrix's translation counts: an offset of (1, 0, 0) under a pure move by (5, 0, 0)
    // ends at (6, 0, 0).
    Vec4Transform(&position, &m, &translation);
    S_FLOAT_QUATERNION rotation;
    MatrixToQuaternion(&rotation, &m);
    world->SetTransform(body, position, rotation);
  } else if (HasAttribute(e, kAttrPosition)) {
    S_FLOAT_VECTOR4 position;
    std::memcpy(&position, ParticleAttribute(e, p, kAttrPosition), sizeof position);
    // This path sets no rotation, since the element has no matrix to take one from.
    world->SetPosition(body, position);
  }
}

// Can be called repeatedly: the stored pointer is cleared at the end, so a second call finds no
// body and returns.
void DropCollisionBody(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  auto* group = static_cast<IEffectCollisionGroup*>(e->collisionGroup);
  if (!group || !HasAttribute(e, kAttrCollisionBody)) return;
  void* body = LoadBody(e, p);
  if (!body) return;
  // The body leaves the group before it is destroyed, so the group never holds a dead pointer.
  // Without a world it still leaves the group and is forgotten by the particle.
  group->RemoveBody(body);
  if (IEffectCollisionWorld* world = GetEffectCollisionWorld()) world->DestroyBody(body);
  ClearBody(e, p);
}

}  // namespace orgl
