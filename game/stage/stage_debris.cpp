/*
 * Keeps a fixed pool of debris pieces for broken stage parts and moves, fades and recycles them.
 * Every piece is linked through its next field into either the free or the live list.
 * SpawnPartDebris takes pieces from the free list, places them from the part's world matrix and
 * launches their bodies; Update steps the bodies, ages the pieces and returns the faded ones. A
 * body belongs to the piece with the same index, and the two point at each other until
 * ReleasePiece cuts the link.
 */
#include "game/stage/stage_debris.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "game/stage/stage.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_object_set.h"

namespace {

constexpr f32 kEpsilon = 1.1920929e-5f;
constexpr f32 kPi = 3.14159265358979f;
constexpr orgl::S_ALLOCATION_INFO kPoolInfo = orgl::AllocInfo(orgl::kAllocTagGame);

// One step of the shared generator as the launch reads it.
u32 NextLaunchRandom() { return (StepSharedRandom() >> 16) % 65535u; }

}  // namespace

// Returns null without an allocator or when an allocation fails. Asking for more bodies than
// pieces is cut down: capacity 3 with 5 bodies gives 3.
CStageDebrisPool* CStageDebrisPool::Create(u32 capacity, orgl::IMemoryAllocator* allocator, u32 bodies) {
  if (!allocator) return nullptr;
  void* memory = allocator->Alloc(sizeof(CStageDebrisPool), &kPoolInfo);
  if (!memory) return nullptr;
  auto* pool = new (memory) CStageDebrisPool(allocator);
  pool->m_capacity = capacity;
  pool->m_bodyCount = bodies < capacity ? bodies : capacity;
  if (capacity) {
    pool->m_pieces = static_cast<StageDebrisPiece*>(
        allocator->AllocAlignedZeroed(sizeof(StageDebrisPiece) * u64{capacity}, 16, &kPoolInfo));
    if (pool->m_bodyCount)
      pool->m_bodies = static_cast<StageDebrisBody*>(
          allocator->AllocAlignedZeroed(sizeof(StageDebrisBody) * u64{pool->m_bodyCount}, 16, &kPoolInfo));
    // Destroy skips a null array, so it can also clear up a pool that is only half built.
    if (!pool->m_pieces || (pool->m_bodyCount && !pool->m_bodies)) {
      Destroy(pool);
      return nullptr;
    }
  }
  // Runs backwards because each piece is pushed at the head: with capacity 3 the free list reads
  // 0, 1, 2, and the lowest indices, the ones that have bodies, go out first.
  for (u32 i = capacity; i-- > 0;) {
    pool->m_pieces[i].index = i;
    pool->m_pieces[i].next = pool->m_free;
    pool->m_free = &pool->m_pieces[i];
  }
  return pool;
}

void CStageDebrisPool::Destroy(CStageDebrisPool* pool) {
  if (!pool) return;
  // Read before the destructor runs, since the pool itself lives in this allocator's memory.
  orgl::IMemoryAllocator* allocator = pool->m_allocator;
  if (pool->m_pieces) pool->ReleaseAll();
  if (pool->m_bodies) allocator->Free(pool->m_bodies);
  if (pool->m_pieces) allocator->Free(pool->m_pieces);
  pool->~CStageDebrisPool();
  allocator->Free(pool);
}

// Does not take the piece off the live list. The caller must unlink it first, because next is
// overwritten here.
void CStageDebrisPool::ReleasePiece(StageDebrisPiece* piece) {
  // The owner's debris counter is not kept by these objects: the flag that
  // would lower it is never set here.
  piece->owner = nullptr;
  if (StageDebrisBody* body = piece->body) {
    body->piece = nullptr;
    body->part = nullptr;
    piece->body = nullptr;
  }
  piece->next = m_free;
  m_free = piece;
}

void CStageDebrisPool::ReleaseAll() {
  // The head moves on before the release, which reuses next for the free list.
  while (StageDebrisPiece* piece = m_live) {
    m_live = piece->next;
    ReleasePiece(piece);
  }
}

u32 CStageDebrisPool::GetLiveCount() const {
  u32 n = 0;
  for (const StageDebrisPiece* p = m_live; p; p = p->next) ++n;
  return n;
}

u32 CStageDebrisPool::GetFreeCount() const {
  u32 n = 0;
  for (const StageDebrisPiece* p = m_free; p; p = p->next) ++n;
  return n;
}

// Leaves in position the place of the last piece spawned; on an early return it is untouched.
void CStageDebrisPool::SpawnPartDebris(CStageObject* object, u32 part, orgl::S_FLOAT_VECTOR4* position,
                                       const orgl::S_FLOAT_VECTOR4* unused, u32 mode) {
  (void)unused;
  assert(object && position);
  const StageObjectRecord* record = object->Record();
  if (!record || part >= record->partCount) return;
  CStageObjectSet* set = object->m_set;
  const u32 recordIndex = record->firstPart + part;
  StagePartRecord* r = set->GetPartRecords() + recordIndex;
  if (r->resource == kNoStageResource) return;
  // Set before the debris set is looked up, so the object carries the flag even when no piece can
  // be spawned.
  object->m_flagWord |= kStageObjectDebrisOut;
  const StageDebrisSet* debris = r->resource2 < m_setCount ? &m_sets[r->resource2] : nullptr;
  if (!debris || !debris->pieceCount || !debris->pieces || !m_free) return;

  orgl::S_FLOAT_MATRIX44 base = r->world;
  const CStageObjectData* data = set->GetData();
  // An anchor is looked up only when the part's second resource differs from its first; otherwise
  // the pieces start from the part's plain world matrix.
  const StageAnchor* hinge = data && object->m_type && r->resource2 != r->resource
                                 ? GetPartFirstAnchor(*data, object->m_type->modelIndex, part)
                                 : nullptr;
  if (hinge) {
    // Anchors are only 4-byte aligned in the section.
    orgl::S_FLOAT_VECTOR4 dir, at;
    std::memcpy(&dir, hinge->direction, sizeof dir);
    std::memcpy(&at, hinge->position, sizeof at);
    const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
    orgl::S_FLOAT_MATRIX44 look;
    MatrixLookAt(&look, &dir, &up, &at);
    Mat44Multiply(&base, &look, &r->world);
  }

  // A pool that runs dry cuts the set short: with 3 free pieces and 5 definitions, the first 3
  // appear. Nothing live is recycled to make room.
  for (u32 i = 0; i < debris->pieceCount && m_free; ++i) {
    const StageDebrisPieceDef& def = debris->pieces[i];
    StageDebrisPiece* piece = m_free;
    m_free = piece->next;
    piece->next = m_live;
    m_live = piece;
    piece->isNew = 1;
    piece->number = static_cast<u8>(i);
    piece->zero = 0;
    piece->partRecord = static_cast<u16>(recordIndex);
    piece->nearDistance[0] = record->nearDistance[0];
    piece->nearDistance[1] = record->nearDistance[1];
    piece->fade = 1.0f;
    piece->life = kStageDebrisLife;
    piece->ownerCounted = 0;
    piece->resting = 0;
    piece->owner = object;
    piece->parameter = def.parameter;

    orgl::S_FLOAT_MATRIX44 m = base;
    if (def.hasBone) {
      // Bone positions are scaled by 100, so 1.5 becomes 150, while the piece's own offset below
      // is used as it is.
      const orgl::S_FLOAT_VECTOR4 t{def.bonePosition.x * 100.0f, def.bonePosition.y * 100.0f,
                                    def.bonePosition.z * 100.0f, 1.0f};
      orgl::S_FLOAT_MATRIX44 bone;
      MatrixFromScaleRotTrans(&bone, def.boneScale, &def.boneRotation, &t);
      Mat44Multiply(&m, &bone, &base);
    }
    const orgl::S_FLOAT_VECTOR4 offset{def.offset.x, def.offset.y, def.offset.z, 1.0f};
    orgl::S_FLOAT_VECTOR4 p;
    Vec4Transform(&p, &m, &offset);
    p.y += 50.0f;
    p.w = 1.0f;
    piece->world = m;
    // Only the translation row is replaced; the piece keeps the rotation and scale of its bone and
    // part.
    std::memcpy(piece->world.m[3], &p, sizeof p);
    *position = p;

    // Pieces whose index is beyond the bodies get none, and the next Update removes them.
    StageDebrisBody* body = piece->index < m_bodyCount ? &m_bodies[piece->index] : nullptr;
    piece->body = body;
    // The origin passed is the piece's own place, so the distance inside comes out as 0: modes 1
    // and 2 fly by jitter alone, mode 3 by the direction away from the part.
    if (body) (void)InitDebrisBody(body, piece, r, p, orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f}, mode);
  }
}

// Builds a direction according to mode, then scales it to that mode's speed. Modes other than 1 to
// 3 leave the body still and draw no random numbers.
u32 InitDebrisBody(StageDebrisBody* body, StageDebrisPiece* piece, const StagePartRecord* part,
                   const orgl::S_FLOAT_VECTOR4& origin, orgl::S_FLOAT_VECTOR4 jitter, u32 mode) {
  body->matrix = piece->world;
  body->piece = piece;
  body->part = part;
  body->mode = static_cast<u8>(mode);
  const orgl::S_FLOAT_VECTOR4 at{piece->world.m[3][0], piece->world.m[3][1], piece->world.m[3][2], 0.0f};
  orgl::S_FLOAT_VECTOR4 v{at.x - origin.x, at.y - origin.y, at.z - origin.z, 0.0f};
  const f32 d = Vec3Length(&v);
  orgl::S_FLOAT_VECTOR4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
  f32 speed = 0.0f;
  body->spin = 0.0f;
  if (mode == 1 || mode == 2) {
    const f32 j = mode == 1 ? 0.15f : 0.05f;
    // The first draw goes to x and the second to z. Draws run from 0 to 65534, so with j = 0.15 a
    // draw of 0 gives +0.15, 32768 gives 0 and 65534 just above -0.15.
    const u32 r1 = NextLaunchRandom(), r2 = NextLaunchRandom();
    jitter.x += j - static_cast<f32>(r1) * 2.0f * j / 65536.0f;
    jitter.z += j - static_cast<f32>(r2) * 2.0f * j / 65536.0f;
    if (d <= kEpsilon) {
      velocity = jitter;
    } else {
      const f32 k = 0.5f / d;
      velocity = {v.x * k + jitter.x, v.y * k + jitter.y, v.z * k + jitter.z, jitter.w};
    }
    // The scaling below makes the jitter decide direction only: (0.03, 0, 0.04) becomes (6, 0, 8).
    speed = 10.0f;
  } else if (mode == 3) {
    // Outward from the part's centre; a piece at the centre itself has no
    // outward direction and gets none (no division by its zero distance).
    orgl::S_FLOAT_VECTOR4 h{at.x - part->world.m[3][0], at.y - part->world.m[3][1], at.z - part->world.m[3][2], 0.0f};
    const f32 hl = Vec3Length(&h);
    h = hl > kEpsilon ? orgl::S_FLOAT_VECTOR4{h.x / hl, 0.0f, h.z / hl, 0.0f} : orgl::S_FLOAT_VECTOR4{0, 0, 0, 0};
    if (d <= kEpsilon) {
      velocity = {jitter.x + h.x, jitter.y + h.y, jitter.z + h.z, 0.0f};
    } else {
      orgl::S_FLOAT_VECTOR4 n;
      Vec3Normalize(&n, &v);
      velocity = {(n.x + jitter.x + h.x) * d, (n.y + jitter.y + h.y) * d, (n.z + jitter.z + h.z) * d, 0.0f};
    }
    // The angle is 15 degrees in radians. A level direction thus leaves at 15 degrees, and at
    // speed 300 that is about 290 across and 78 up.
    velocity.y = Vec3Length(&velocity) * std::tan(0.2617994f);
    speed = 300.0f;
  }
  if (mode >= 1 && mode <= 3) body->spin = kPi / 36.0f;
  const f32 length = Vec3Length(&velocity);
  // Without a direction the division would be by zero. Such a body keeps zero velocity, and
  // StepDebrisBody then leaves it hanging, without gravity, until its piece expires.
  if (length > kEpsilon) {
    const f32 k = speed / length;
    velocity.x *= k;
    velocity.y *= k;
    velocity.z *= k;
  } else {
    velocity = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  body->velocity = velocity;
  return 1;
}

void StepDebrisBody(StageDebrisBody* body, f32 step) {
  // Written as a negated comparison so that a NaN step is turned away as well.
  if (!body->piece || !body->part || !(step > 0.0f)) return;
  orgl::S_FLOAT_VECTOR4& v = body->velocity;
  const f32 speed = Vec3Length(&v);
  if (!(speed > kEpsilon)) return;
  orgl::S_FLOAT_MATRIX44& m = body->matrix;

  // Tumble about the horizontal axis across the flight, in the body's frame.
  const orgl::S_FLOAT_VECTOR4 axis{v.z / speed, 0.0f, -v.x / speed, 0.0f};
  orgl::S_FLOAT_VECTOR4 local;
  Vec3TransformNormal(&local, &m, &axis);
  orgl::S_FLOAT_MATRIX44 spin;
  Mat44FromAxisAngle(&spin, &local, body->spin);
  // Row 3 is left out, so the body turns about its own origin and the spin does not shift its
  // position.
  for (u32 r = 0; r < 3; ++r) {
    const orgl::S_FLOAT_VECTOR4 row{m.m[r][0], m.m[r][1], m.m[r][2], 0.0f};
    orgl::S_FLOAT_VECTOR4 turned;
    Vec3TransformNormal(&turned, &spin, &row);
    m.m[r][0] = turned.x;
    m.m[r][1] = turned.y;
    m.m[r][2] = turned.z;
  }

  // Velocities are per frame, not scaled by the step.
  m.m[3][0] += v.x;
  m.m[3][1] += v.y;
  m.m[3][2] += v.z;
  // The pull comes after the move, so the first step uses the launch velocity. In mode 2 a level
  // launch moves 0, -4 and -8 in y over three steps, 12 units down in all.
  switch (body->mode) {
    case 1: v.y -= 0.5f; break;
    case 2: v.y -= 4.0f; break;
    case 3: v.y -= 1.0f; break;
    default: break;
  }

  const CStageObject* owner = body->piece->owner;
  const CStage* stage = owner && owner->m_set ? owner->m_set->GetStage() : nullptr;
  const orgl::S_FLOAT_VECTOR4 at{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  // A hit at v.y = -40 turns into +10, and sideways speed and spin drop to three quarters. The
  // position itself is not changed.
  if (at.y < GetGroundHeight(stage, at)) {
    body->spin *= 0.75f;
    v.y *= -0.25f;
    v.x *= 0.75f;
    v.z *= 0.75f;
  }
}

void CStageDebrisPool::Update(f32 step) {
  // Points at the link that leads to the current piece, so the head and a middle piece are removed
  // in the same way.
  StageDebrisPiece** link = &m_live;
  while (StageDebrisPiece* piece = *link) {
    bool expired = false;
    if (!piece->body)
      piece->fade = 0.0f;
    else if (!piece->resting)
      StepDebrisBody(piece->body, step);
    else if (piece->life <= 0.0f)
      expired = true;
    piece->life -= step;
    // Once fading has begun, the first test keeps it going on each call. The fade drops by a fixed
    // amount per call, whatever the step.
    if (piece->fade < 1.0f || piece->life <= 0.0f || expired) {
      piece->life = 0.0f;
      piece->fade -= kStageDebrisFadeStep;
    }
    if (piece->fade <= 0.0f) {
      piece->fade = 0.0f;
      *link = piece->next;
      ReleasePiece(piece);
      // The link already leads to the following piece, so it must not be advanced here or that
      // piece would be skipped.
      continue;
    }
    // Stays 1 from the spawn until the end of the first Update that the piece survives.
    piece->isNew = 0;
    link = &piece->next;
  }
}
