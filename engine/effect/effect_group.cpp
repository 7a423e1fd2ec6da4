// Group elements: the group particle update and step, the spawners, the
// per-element step with its empty-block release, and the operations that
// reach a group's children. The body check (effect_element_check.cpp) has
// refused cycles among children and spawner targets and nesting beyond
// kMaxGroupDepth, so the recursion here is bounded.
#include "engine/effect/effect_group.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/effect/effect.h"
#include "engine/effect/effect_collision.h"
#include "engine/effect/force_field.h"
#include "engine/effect/particle_init_ops.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

// Scales the end-of-step age so that a sum rounded just short of the life still ends the particle:
// with a life of 1, a sum of 0.99999 becomes about 1.0000019 and passes the test.
constexpr f32 kGroupLifeSlack = 1.0000119f;
// This is 1/128. The byte form below is 2 because 2/255 (0.00784) is the first byte step to reach
// it, while 1/255 is still under.
constexpr f32 kGroupMinAlpha = 0.0078125f;
constexpr u8 kGroupMinAlphaByte = 2;
// These class numbers are compared with bits 8-15 of a forwarded command and choose which list of
// the group receives it.
constexpr u32 kClassBursts = 146;
constexpr u32 kClassFields = 148;
constexpr u32 kClassChildren = 149;
constexpr u32 kMessageForward = 7;

u8* Bytes(void* p) { return static_cast<u8*>(p); }
f32 F32At(const void* p, u32 at) { return LoadField<f32>(static_cast<const u8*>(p) + at); }
void SetF32At(void* p, u32 at, f32 v) { StoreField(static_cast<u8*>(p) + at, v); }

template <class T>
T* ListEntry(i32* list, u32 count, u32 i) {
  i32* entries = ResolveOffset<i32>(list);
  if (!entries || i >= count) return nullptr;
  return ResolveOffset<T>(&entries[i]);
}

// Two levels of offsets: the field leads to an array of i32, and each array entry leads to a
// record. Empty entries are skipped but still use up their index, so i is the position in the
// array and not a count of records visited.
template <class T, class Fn>
void ForEachListed(i32* list, u32 count, Fn&& fn) {
  i32* entries = ResolveOffset<i32>(list);
  if (!entries) return;
  for (u32 i = 0; i < count; ++i)
    if (T* record = ResolveOffset<T>(&entries[i])) fn(record, i, &entries[i]);
}

template <class Fn>
void ForEachChild(S_EFFECT_ELEMENT* e, Fn&& fn) {
  S_GROUP_PART* g = GroupPart(e);
  ForEachListed<S_EFFECT_ELEMENT>(&g->children, g->childCount,
                                  [&](S_EFFECT_ELEMENT* child, u32, i32* slot) { fn(child, slot); });
}

// The tracker sits at a different offset for each kind. A slot just freed may be passed as well,
// since UpdateGroupParticles marks the tracker left in it.
S_TRANSFORM_TRACKER* TrackerOf(const S_EFFECT_ELEMENT* e, void* particle) {
  return reinterpret_cast<S_TRANSFORM_TRACKER*>(Bytes(particle) + GroupParticleLayout(e->kind).tracker);
}
// The tracker head's state word (the spawned particles' emitter state).
void SetTrackerState(const S_EFFECT_ELEMENT* e, void* particle, u16 state) {
  // The tracker's first bytes are read as an S_PARTICLE_OWNER. Particles spawned from this one
  // reach it through their owning emitter attribute, and EndGroupOrphans ends those whose owner
  // state is above 1.
  StoreField(Bytes(TrackerOf(e, particle)) + offsetof(S_PARTICLE_OWNER, state), state);
}

void FeedGroupTracker(const S_EFFECT_ELEMENT* e, void* particle, f32 step) {
  const S_GROUP_PARTICLE_LAYOUT& l = GroupParticleLayout(e->kind);
  // The slot's matrix is only 8-byte aligned; the tracker only notes that
  // a matrix was fed.
  const S_FLOAT_MATRIX44 matrix = LoadField<S_FLOAT_MATRIX44>(Bytes(particle) + l.matrix);
  FeedTracker(TrackerOf(e, particle), &matrix, step);
}

// The particle is passed as both record arguments, so modules read and write the same particle.
void ApplyGroupModules(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, f32 step) {
  S_GROUP_PART* g = GroupPart(e);
  ForEachListed<S_PARTICLE_MODULE>(&g->modules, g->moduleCount,
                                   [&](S_PARTICLE_MODULE* m, u32, i32*) { ApplyModule(m, p, p, step); });
}

bool PassesGroupAlpha(const S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  // Byte 51 is the last of the four colour bytes that start at 48, the address GroupColour
  // returns.
  if (e->kind == kElementGroupVariant) return Bytes(p)[51] >= kGroupMinAlphaByte;
  // Without an alpha attribute nothing ends a kind-3 particle.
  if (!HasAttribute(e, kAttrAlpha)) return true;
  // The negated comparison keeps a particle whose alpha is exactly the limit.
  return !(LoadField<f32>(ParticleAttribute(e, p, kAttrAlpha)) < kGroupMinAlpha);
}

// Steps 1-7 of the group particle update; false when the particle ended.
bool StepGroupParticle(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, f32 step) {
  S_GROUP_PART* g = GroupPart(e);
  const S_GROUP_PARTICLE_LAYOUT& l = GroupParticleLayout(e->kind);
  u8* bytes = Bytes(p);
  const f32 age = F32At(bytes, l.age);
  // A particle of age 0 feeds its matrix with a zero step before modules or motion can change it,
  // so the feed near the end is not the tracker's first. An untagged particle keeps age 0 and
  // comes through here on each update.
  if (age == 0.0f) FeedGroupTracker(e, p, 0.0f);
  if (p->flags & kParticleTagged) {
    // The age tested is the one this step would reach, so the particle ends before its last
    // partial step: age 0.98 with a step of 1/30 gives 1.013 and ends a life of 1 now.
    if ((g->groupFlags & kGroupEndAtLife) && (step + age) * kGroupLifeSlack >= F32At(bytes, l.life)) {
      // The cursor must be the block that holds p. UpdateGroupParticles sets it before stepping
      // each block; a direct caller of UpdateGroupParticle has to have it set already.
      EndParticle(e, p, e->cursor);
      return false;
    }
    ApplyGroupModules(e, p, step);
    // Alpha is tested after the modules have run and only if the group has some, so a group
    // without modules does not end particles here even if they start out transparent.
    if (g->moduleCount != 0 && (g->groupFlags & kGroupEndBelowAlpha) && !PassesGroupAlpha(e, p)) {
      EndParticle(e, p, e->cursor);
      return false;
    }
  } else {
    step = 0.0f;  // an inactive particle is frozen
  }
  if (auto* motion = ResolveOffset<S_MODULE_HEAD>(&g->motionModule)) {
    // Frozen motion skips only the motion step; the collision body is still brought in line. An
    // untagged particle gets here with a zero step.
    if (!(p->flags & kParticleMotionFrozen)) StepMotion(motion, e, p, step);
    if (e->collisionGroup) SyncCollisionBody(e, p);
  }
  // Fed after modules and motion, so the tracker receives the matrix this step ended with.
  FeedGroupTracker(e, p, step);
  if (e->kind == kElementGroupVariant) {
    const auto* pattern = ResolveOffset<const S_TEXTURE_PATTERN>(&g->texturePattern);
    assert(pattern);  // kind 8 carries one (checked with the body)
    TexturePatternOperations[static_cast<u32>(pattern->kind)].update(
        pattern, reinterpret_cast<S_PATTERN_STATE*>(bytes + 128));
  }
  if (auto* region = ResolveOffset<S_REGION_ACTION>(&g->regionAction)) RunRegionAction(region, e, p);
  // A region action may have ended it.
  if (p->flags == 0) return false;
  // Age moves last because age 0 marks the first step at the top, and the life test there adds the
  // step itself.
  SetF32At(bytes, l.age, F32At(bytes, l.age) + step);
  return true;
}

// The chain children's word at 568: the group particle spawning into them.
void SetChildLeaders(S_EFFECT_ELEMENT* e, void* particle) {
  // The leader is set just around a particle's spawner run and cleared after it, so chain children
  // do not keep a pointer to a particle that may end later. The parameter is a void pointer, so
  // passing null still clears the full pointer width.
  if (e->kind != kElementGroupVariant) return;
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) {
    if (child->kind == kElementChain) StoreField(Bytes(child) + kChainLeaderAt, particle);
  });
}

// Spawner records are shared by all particles of the element. What differs per particle, the rate
// and the remainder, lives in the particle's own slots, and the spawner finds it through parent,
// which must be set before each SpawnerStep.
void RunSpawners(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, f32 step) {
  S_GROUP_PART* g = GroupPart(e);
  if (g->spawnerCount == 0) return;
  SetChildLeaders(e, p);
  ForEachListed<S_GROUP_SPAWNER>(&g->spawners, g->spawnerCount, [&](S_GROUP_SPAWNER* s, u32, i32*) {
    s->parent = p;
    SpawnerStep(s, step);
  });
  SetChildLeaders(e, nullptr);
}

// A particle with no live spawned particle and no rate left.
bool IsFinished(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  S_GROUP_PART* g = GroupPart(e);
  const S_GROUP_PARTICLE_LAYOUT& l = GroupParticleLayout(e->kind);
  u8* bytes = Bytes(p);
  const auto* owner = reinterpret_cast<const u8*>(TrackerOf(e, p));
  // A live count of 0 or 1 reads as nothing spawned being alive; from 2 up the particle has to
  // stay as an owner.
  if (LoadField<u32>(owner + offsetof(S_PARTICLE_OWNER, liveCount)) >= 2) return false;
  // The variant kind has a single spawn slot; the plain kind has one for each spawner.
  const u32 slots = e->kind == kElementGroupVariant ? 1 : g->spawnerCount;
  for (u32 i = 0; i < slots; ++i)
    if (F32At(bytes, l.slots + i * kSpawnSlotBytes + kSpawnSlotRate) > kGroupRateEpsilon) return false;
  // A module still feeding a rate keeps it.
  const u64 from = l.slots;
  // The end of the slot range is worked out in 64 bits, so a large slot count read from the
  // particle cannot wrap it below its start.
  const u64 to = e->kind == kElementGroupVariant ? from + kSpawnSlotBytes
                                                 : from + u64{kSpawnSlotBytes} * LoadField<u32>(bytes + kGroupSlotCountAt);
  bool busy = false;
  ForEachListed<S_PARTICLE_MODULE>(&g->modules, g->moduleCount, [&](S_PARTICLE_MODULE* m, u32, i32*) {
    // Word 8 is compared as a byte offset into the particle. Only a module whose target falls
    // inside the spawn slots can hold the particle back.
    const u32 target = LoadField<u32>(&m->word8);
    if (!busy && target >= from && target < to) busy = IsModuleBusy(m, p, p);
  });
  return !busy;
}

void ChildrenEndOrphans(S_EFFECT_ELEMENT* e) {
  ForEachChild(e, [](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).endOrphans(child); });
}

void KeySpline(S_EFFECT_ELEMENT* e) {
  S_CUBIC_SPLINE* spline = GroupSpline(e);
  if (!spline) return;  // the allocation failed: the step leaves it out
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) {
    // Keys are read at 72 and 128-139 of each particle: a child whose
    // particles are shorter gives none.
    if (ElementStride(child) < kSplineKeyBytes) return;
    // Numbering restarts for each child, so keys and count are those of the last child whose
    // particles are long enough.
    u32 i = 0;
    ForEachLiveParticle(child, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
      const u8* b = Bytes(p);
      SplineSetKey(spline, i++, {F32At(b, 128), F32At(b, 132), F32At(b, 136), F32At(b, 72)});
    });
    // Numbering runs on past the capacity, so the count is cut back: 10 live particles with room
    // for 8 keys give a count of 8.
    spline->count = i < spline->capacity ? i : spline->capacity;
  });
  // Fewer than two keys make no curve, so solving is left out.
  if (spline->count >= 2) SplineSolve(spline);
}

void SetParticleColour(S_EFFECT_ELEMENT* e, S_EFFECT_PARAM* param) {
  u32 word = 0;
  GetParamWord(param, &word);
  // Channels 0 to 2 come from bytes 2, 1 and 0 of the word and channel 3 from the top byte, so
  // 0x80FF0000 gives a full first channel and about half in the last.
  static constexpr u32 kByteOfChannel[4] = {2, 1, 0, 3};
  f32 values[4];
  for (u32 c = 0; c < 4; ++c) {
    const u32 b = (word >> (8 * kByteOfChannel[c])) & 0xFF;
    // The division rounds up to a 4096th, which keeps both ends exact: 0 gives 0 and 255 gives
    // 4096/4096 = 1. A byte of 128 gives 2057/4096, about 0.502.
    values[c] = static_cast<f32>((b * 4096 + 254) / 255) / 4096.0f;
  }
  ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
    for (u32 c = 0; c < 4; ++c)
      if (HasAttribute(e, 36 + c)) StoreField(ParticleAttribute(e, p, 36 + c), values[c]);
  });
}

void SetParticleParameter(S_EFFECT_ELEMENT* e, S_EFFECT_PARAM* param) {
  // Name 15 carries all four channels packed in one word. Other names set a single attribute from
  // a float.
  if (param->name == 15) {
    SetParticleColour(e, param);
    return;
  }
  // The name comes with the message and indexes a table, so it is bounded first. A negative table
  // entry means the name has no attribute.
  if (param->name >= std::size(ColourMessageAttributes)) return;
  const i8 id = ColourMessageAttributes[param->name];
  if (id < 0 || !HasAttribute(e, static_cast<u32>(id))) return;
  f32 value = 0.0f;
  GetParamFloat(param, &value);
  ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
    StoreField(ParticleAttribute(e, p, static_cast<u32>(id)), value);
  });
}

}  // namespace

// Spawners.

u8* SpawnSlotOf(S_GROUP_SPAWNER* s, void* parent) {
  // A variant particle has just one slot, so slotIndex is not used for it.
  if (s->flags & kSpawnerVariantParent) return Bytes(parent) + kGroupVariantParticleLayout.slots;
  return Bytes(parent) + kGroupParticleLayout.slots + s->slotIndex * kSpawnSlotBytes;
}

// Turns the parent's rate into a whole number of spawns, carries the fraction over in the parent's
// slot, then picks one random shape point per spawn and hands it to each target. The slot is
// written before anything is emitted.
void SpawnerStep(S_GROUP_SPAWNER* s, f32 dt) {
  void* parent = s->parent;
  assert(parent);
  auto* shape = ResolveOffset<S_EFFECT_SHAPE>(&s->shape);
  // Without a shape nothing is spawned and the remainder stays as it was.
  if (!shape) return;
  u8* slot = SpawnSlotOf(s, parent);
  f32 r = F32At(slot, kSpawnSlotRate);
  // Mode 1 reads the rate as spawns per unit of time, and mode 2 multiplies that by the shape's
  // measure. Other modes take the rate as a count per call, whatever dt is.
  switch (s->flags & kSpawnerRateModeMask) {
    case 1: r *= dt; break;
    case 2: r *= dt * ShapeOperations(shape).measure(shape); break;
    default: break;
  }
  if (s->flags & kSpawnerFades) {
    auto* owner = ResolveOffset<S_EFFECT_ELEMENT>(&s->owner);
    r *= EffectBodyFadeFactor(owner ? ElementBody(owner) : nullptr);
  }
  // With mode 1, a rate of 100, a dt of 1/30 and a remainder of 0.8, a is 4.13: four spawns now
  // and 0.13 carried over.
  const f32 a = r + F32At(slot, kSpawnSlotRemainder);
  // Rates beyond any pool's reach spawn nothing rather than wrap.
  if (!(a >= 1.0f) || !(a < 65536.0f)) {
    // Small rates build up here: 0.4 a call is stored as 0.4, then 0.8, and the third call reaches
    // 1.2 and spawns one. A sum too large to spawn leaves the old remainder in place.
    if (!(a >= 1.0f)) SetF32At(slot, kSpawnSlotRemainder, a);
    return;
  }
  const u32 n = static_cast<u32>(a);
  const f32 remainder = a - static_cast<f32>(n);
  SetF32At(slot, kSpawnSlotRemainder, remainder);

  const S_FLOAT_MATRIX44 placement = LoadField<S_FLOAT_MATRIX44>(shape->placement);
  S_FLOAT_MATRIX44 basis = kIdentityMatrix;
  // Normalising the rows drops the placement's scale, so spawned particles take the shape's
  // directions and not its size. Without the flag the axes stay those of the identity.
  if (s->flags & kSpawnerShapeBasis) {
    for (u32 row = 0; row < 3; ++row) {
      S_FLOAT_VECTOR4 v{placement.m[row][0], placement.m[row][1], placement.m[row][2], placement.m[row][3]};
      Vec3Normalize(&v, &v);
      basis.m[row][0] = v.x, basis.m[row][1] = v.y, basis.m[row][2] = v.z, basis.m[row][3] = v.w;
    }
  }
  // The translation comes from the placement in both cases.
  for (u32 c = 0; c < 4; ++c) basis.m[3][c] = placement.m[3][c];

  i32* targets = ResolveOffset<i32>(&s->targets);
  // Takes the shape point and, for sub-step spawns, the same point moved back along the parent's
  // motion. The moved one only replaces the position; SpawnIntoEntry still gets the original point
  // for orientation and velocity.
  auto spawnAll = [&](const S_FLOAT_VECTOR4& point, const S_FLOAT_VECTOR4* moved, f32 t) {
    if (!targets) return;
    for (u32 k = 0; k < s->targetCount; ++k) {
      auto* entry = ResolveOffset<S_EMIT_TARGET>(&targets[k]);
      if (!entry) continue;
      S_FLOAT_VECTOR4 position = point;
      const auto* element = ResolveOffset<const S_EFFECT_ELEMENT>(&entry->element);
      if (moved && element && !(element->flags & kElementNoInheritedVelocity)) position = *moved;
      SpawnIntoEntry(entry, position, point, s, basis, t);
    }
  };
  const auto& shapeOps = ShapeOperations(shape);
  // Without a positive rate there is no spacing to spread spawns by (a
  // carried remainder alone can reach a whole spawn).
  if (!(s->flags & kSpawnerSubStep) || dt <= 0.0f || !(r > 0.0f)) {
    const f32 time = (s->flags & kSpawnerWholeStep) ? dt : 0.0f;
    for (u32 i = 0; i < n; ++i) {
      S_FLOAT_VECTOR4 point{};
      shapeOps.randomPoint(shape, &point);
      spawnAll(point, nullptr, time);
    }
    return;
  }
  // Here r is the number of spawns due in this step, so h is the time between two of them.
  const f32 h = dt / r;
  const f32 extra = (s->flags & kSpawnerWholeStep) ? dt : 0.0f;
  // Copied out of the parent once, before the loop emits anything.
  const S_FLOAT_MATRIX44 velocity = LoadField<S_FLOAT_MATRIX44>(
      Bytes(parent) + ((s->flags & kSpawnerVariantParent) ? kGroupVariantParticleLayout.tracker
                                                          : kGroupParticleLayout.tracker) +
      offsetof(S_TRANSFORM_TRACKER, velocity));
  // Counts down so the oldest spawn goes first. With dt 0.1, r 2.5 and nothing carried in, n is 2,
  // the remainder 0.5 and h 0.04, giving ages of 0.06 and then 0.02.
  for (u32 i = n; i-- > 0;) {
    const f32 t = static_cast<f32>(i) * h + remainder * h;
    S_FLOAT_VECTOR4 point{};
    shapeOps.randomPoint(shape, &point);
    S_FLOAT_VECTOR4 motion;
    Vec4Transform(&motion, &velocity, &point);
    // Moves the point back by the distance the parent's motion covers in t, so spawns of a moving
    // parent are spread along its path and not bunched at its present place.
    const S_FLOAT_VECTOR4 moved{point.x - motion.x * t, point.y - motion.y * t, point.z - motion.z * t,
                                point.w - motion.w * t};
    spawnAll(point, &moved, t + extra);
  }
}

// Emits one spawn into one target: works out the orientation, the inherited velocity and the
// scale, then calls EmitParticles. position is where the particle starts; point is the place on
// the shape before any move back in time.
void SpawnIntoEntry(S_EMIT_TARGET* entry, const S_FLOAT_VECTOR4& position, const S_FLOAT_VECTOR4& point,
                    S_GROUP_SPAWNER* s, const S_FLOAT_MATRIX44& basis, f32 time) {
  // Compared with squared lengths, so offsets shorter than about 0.0035 count as having no
  // direction.
  constexpr f32 kTiny = 1.1920929e-5f;
  // The cosine of about 2.8 degrees. Closer to the basis Y axis than that, a cross product with it
  // is too short to give a steady direction.
  constexpr f32 kParallel = 0.9988079f;
  auto row = [&](u32 r) { return S_FLOAT_VECTOR4{basis.m[r][0], basis.m[r][1], basis.m[r][2], basis.m[r][3]}; };
  S_FLOAT_MATRIX44 o = basis;
  const u32 mode = LoadField<u32>(&entry->flags) & kEmitOrientationMask;
  const auto* shape = ResolveOffset<const S_EFFECT_SHAPE>(&s->shape);
  if (mode != 0 && shape) {
    const S_FLOAT_MATRIX44 placement = LoadField<S_FLOAT_MATRIX44>(shape->placement);
    // The direction from the shape's origin to the point. If it is too short, the basis is used
    // unturned.
    S_FLOAT_VECTOR4 d{point.x - placement.m[3][0], point.y - placement.m[3][1], point.z - placement.m[3][2], 0.0f};
    if (Vec3Dot(&d, &d) >= kTiny) {
      S_FLOAT_VECTOR4 x, y, z;
      const S_FLOAT_VECTOR4 b0 = row(0), b1 = row(1), b2 = row(2);
      // Mode 1 aims Z straight outward and keeps Y as near the basis Y as it can. With identity
      // axes and d = (3,0,0), Z is (1,0,0), X is (0,0,-1) and Y stays (0,1,0).
      if (mode == 1) {
        const f32 length = Vec3Length(&d);
        z = {d.x / length, d.y / length, d.z / length, 0.0f};
        if (std::fabs(Vec3Dot(&z, &b1)) <= kParallel) {
          Vec3Cross(&x, &b1, &z);
          Vec3Normalize(&x, &x);
          Vec3Cross(&y, &z, &x);
        } else {
          // Z nearly matches the basis Y here, so the basis X is the helper axis instead. The sign
          // test picks the order of the product: d = (0,5,0) over identity axes gives Y = (0,0,-1)
          // and X = (1,0,0).
          if (Vec3Dot(&z, &b2) >= 0.0f) {
            Vec3Cross(&y, &z, &b0);
          } else {
            Vec3Cross(&y, &b0, &z);
          }
          Vec3Normalize(&y, &y);
          Vec3Cross(&x, &y, &z);
        }
      } else {
        // The other modes keep the basis Y and turn only around it: d = (3,4,0) loses its 4 along
        // Y and leaves Z = (1,0,0). Taking out that part this way relies on Y having unit length.
        y = b1;
        const f32 along = Vec3Dot(&d, &y);
        z = {d.x - along * y.x, d.y - along * y.y, d.z - along * y.z, 0.0f};
        // The point lies straight along Y, which leaves no sideways direction, so the basis Z is
        // kept.
        if (Vec3Dot(&z, &z) < kTiny) {
          z = b2;
        } else {
          Vec3Normalize(&z, &z);
        }
        Vec3Cross(&x, &y, &z);
        x.w = 0.0f;
      }
      // Only the three axis rows are replaced; the translation stays the one set by the spawner.
      const S_FLOAT_VECTOR4 rows[3] = {x, y, z};
      for (u32 r = 0; r < 3; ++r)
        o.m[r][0] = rows[r].x, o.m[r][1] = rows[r].y, o.m[r][2] = rows[r].z, o.m[r][3] = rows[r].w;
    }
  }
  void* parent = s->parent;
  const u32 trackerAt =
      (s->flags & kSpawnerVariantParent) ? kGroupVariantParticleLayout.tracker : kGroupParticleLayout.tracker;
  const auto* tracker = reinterpret_cast<const S_TRANSFORM_TRACKER*>(Bytes(parent) + trackerAt);
  S_FLOAT_VECTOR4 v{};
  const auto* target = ResolveOffset<const S_EFFECT_ELEMENT>(&entry->element);
  // Both sides must agree: the target element must not refuse inherited velocity and the entry
  // must ask for it. Otherwise v stays zero.
  if (target && !(target->flags & kElementNoInheritedVelocity) &&
      (LoadField<u32>(&entry->flags) & kEmitInheritVelocity)) {
    const S_FLOAT_MATRIX44 velocity = LoadField<S_FLOAT_MATRIX44>(tracker->velocity);
    // Velocity is taken at the shape point, so with a turning parent it differs from place to
    // place on the shape.
    Vec4Transform(&v, &velocity, &point);
    const f32 factor = LoadField<f32>(&entry->velocityFactor);
    v.x *= factor, v.y *= factor, v.z *= factor;
  }
  f32 scale = 1.0f;
  auto* owner = ResolveOffset<S_EFFECT_ELEMENT>(&s->owner);
  if (owner && HasAttribute(owner, kAttrSpawnScale)) scale = LoadField<f32>(ParticleAttribute(owner, parent, kAttrSpawnScale));
  // The entry is shared by all parents, so the scale is written again for each spawn, ahead of the
  // emit call. It falls back to 1 when the owner has no scale attribute.
  StoreField(&entry->spawnScale, scale);
  EmitParticles(entry, &o, &position, &v, parent, tracker, time);
}

// The per-element step.

void StepElement(S_EFFECT_ELEMENT* e, f32 step, bool withRegion) {
  // The block search below runs even if the element does not update itself. It releases at most
  // one block per step, the last empty one found, and passes over standalone blocks.
  if (e->flags & kElementRunsUpdate) OperationsOf(e).updateParticles(e, step, withRegion);
  u64 totalFree = 0;
  S_POOL_BLOCK* candidate = nullptr;
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    totalFree += block->capacity - block->liveCount;
    if (block->liveCount == 0 && !(block->node.flags & kNodeStandalone)) candidate = block;
  }
  if (!candidate) return;
  // A single empty block goes at once, with no spare kept; both pointers must then be null.
  if (candidate == e->firstBlock && !candidate->next) {
    UnlinkBlock(candidate);
    FreeBlock(&candidate->node);
    e->firstBlock = e->cursor = nullptr;
    return;
  }
  const u64 others = totalFree - candidate->capacity;
  // An empty block goes only if the free slots elsewhere exceed half its size. With a capacity of
  // 64, 40 free slots in other blocks let it go (64 < 80), while 20 keep it as a reserve.
  if (u64{candidate->capacity} < 2 * others) {
    // firstBlock moves on first because the cursor falls back to it. Both must leave the block
    // before it is unlinked and freed.
    if (candidate == e->firstBlock) e->firstBlock = candidate->next;
    if (e->cursor == candidate) e->cursor = e->firstBlock;
    UnlinkBlock(candidate);
    FreeBlock(&candidate->node);
  }
}

// Group operations.

void UpdateGroupParticle(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, f32 step) {
  // A particle that ended in its step must not reach the spawners, which would read its slots.
  if (!StepGroupParticle(e, p, step)) return;
  if (p->flags & kParticleTagged) RunSpawners(e, p, step);
}

// The order matters. Particles step first, so children and spawners see their new matrices;
// orphans end before the children step; spawners run after the children, so new particles are not
// stepped again in the same update.
void UpdateGroupParticles(S_EFFECT_ELEMENT* e, f32 step, bool withRegion) {
  S_GROUP_PART* g = GroupPart(e);
  if (g->groupFlags & kGroupEndFinished) {
    ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK* block) {
      if (IsFinished(e, p)) EndParticle(e, p, block);
    });
  }
  auto* region = ResolveOffset<S_REGION_ACTION>(&g->regionAction);
  if (region && withRegion) AdvanceRegionAction(region, EffectAttachList(ElementBody(e)), step);
  bool freed = false;
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    // StepGroupParticle ends particles in the cursor's block, so the cursor has to follow the
    // loop.
    e->cursor = block;
    // Freed slots go to the head of the free list, so those freed in this pass run from the new
    // head up to this one. Particles ended as finished above are not among them; they had no live
    // spawned particles to tell.
    S_PARTICLE_SLOT* oldFree = block->firstFree;
    auto* p = reinterpret_cast<S_EFFECT_PARTICLE*>(block->firstLive);
    while (p) {
      // Read before the step, since ending p takes it out of the live list.
      S_EFFECT_PARTICLE* next = p->next;
      if (!(p->flags & kParticleAlive)) {
        EndParticle(e, p, block);
      } else {
        StepGroupParticle(e, p, step);
      }
      p = next;
    }
    // Freed slots tell the particles they spawned that their emitter ended.
    for (S_PARTICLE_SLOT* slot = block->firstFree; slot && slot != oldFree; slot = slot->next) {
      // Spawned particles still point at the tracker inside the freed slot. It must be marked
      // before the slot is used for a new particle, or they would take that one for their emitter.
      SetTrackerState(e, slot, kOwnerEnding);
      freed = true;
    }
  }
  if (freed) ChildrenEndOrphans(e);
  if (withRegion)
    ForEachListed<S_FORCE_FIELD>(&g->fields, g->fieldCount, [&](S_FORCE_FIELD* f, u32, i32*) { AdvanceFieldTree(f, step); });
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { StepElement(child, step, withRegion); });
  ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK* block) {
    // The stepping loop left the cursor on null-terminated list's last block, so it is set again
    // for each particle's block.
    e->cursor = block;
    if (p->flags & kParticleTagged) RunSpawners(e, p, step);
  });
  // Comes last so that the keys include particles spawned in this update.
  if (e->kind == kElementGroupVariant && (g->chainFlags & kChainSpline)) KeySpline(e);
}

// Ends particles whose emitter has ended and passes this down the tree. A particle with no owner
// is kept, as is one whose owner state is 0 or 1.
void EndGroupOrphans(S_EFFECT_ELEMENT* e) {
  if (!HasAttribute(e, kAttrOwningEmitter)) return;
  bool ended = false;
  ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK* block) {
    const auto* owner = LoadField<const S_PARTICLE_OWNER*>(ParticleAttribute(e, p, kAttrOwningEmitter));
    if (!owner || LoadField<u16>(&owner->state) <= 1) return;
    // Marked before it ends, so the particles it spawned in turn are found as orphans by the call
    // to the children below.
    SetTrackerState(e, p, kOwnerEnding);
    EndParticle(e, p, block);
    ended = true;
  });
  if (ended) ChildrenEndOrphans(e);
}

void ResetGroupKind(S_EFFECT_ELEMENT* e) {
  S_GROUP_PART* g = GroupPart(e);
  // The element's parameter block uses the particle's own offsets, so the tracker set up here lies
  // where a particle would hold its own.
  InitTransformTracker(ElementParams(e) + GroupParticleLayout(e->kind).tracker);
  if (auto* motion = ResolveOffset<S_MODULE_HEAD>(&g->motionModule)) {
    BindMotionTree(motion);
    // The choice of motion row depends on whether a particle callback is set, so
    // BindGroupMotionModule makes it again for an element already reset.
    SelectMotionRow(motion, e->particleCallback != nullptr);
  }
  if (auto* region = ResolveOffset<S_REGION_ACTION>(&g->regionAction))
    StartRegionAction(region, EffectAttachList(ElementBody(e)));
  if (auto* record = ResolveOffset(&g->collisionRecord)) BindElementCollisionModule(record);
  ForEachListed<S_PARTICLE_MODULE>(&g->modules, g->moduleCount, [&](S_PARTICLE_MODULE* m, u32, i32*) {
    BeginModule(m);
    ResetModule(m, e);
  });
  ForEachListed<S_GROUP_SPAWNER>(&g->spawners, g->spawnerCount, [](S_GROUP_SPAWNER* s, u32, i32*) {
    s->flags |= kSpawnerReset;
    if (auto* shape = ResolveOffset<S_EFFECT_SHAPE>(&s->shape)) BindShape(shape);
  });
  ForEachListed<S_EMIT_TARGET>(&g->bursts, g->burstCount, [](S_EMIT_TARGET* t, u32, i32*) { ResetEmitTarget(t); });
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) {
    // The chain child gets its link to the group before its own reset runs.
    if (e->kind == kElementGroupVariant && child->kind == kElementChain) StoreField(Bytes(child) + kChainGroupLinkAt, e);
    ResetElement(child);
  });
  ForEachListed<S_FORCE_FIELD>(&g->fields, g->fieldCount, [](S_FORCE_FIELD* f, u32, i32*) { RestartFieldTree(f); });
}

void RegisterGroupDraw(S_EFFECT_ELEMENT* e, IEffectEngine* reg, const CEffectCamera* camera) {
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).registerDraw(child, reg, camera); });
}

void BindGroupMotionModule(S_EFFECT_ELEMENT* e) {
  // Before the first reset the motion tree is not bound yet; ResetGroupKind binds it and selects
  // the row then.
  if (!(e->flags & kElementWasReset)) return;
  if (auto* motion = ResolveOffset<S_MODULE_HEAD>(&GroupPart(e)->motionModule))
    SelectMotionRow(motion, e->particleCallback != nullptr);
}

void RefreshGroupParticle(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  // The state is set to ending just long enough for the children to drop what this particle
  // spawned, then returns to 1 so that later spawns have a live owner.
  SetTrackerState(e, p, kOwnerEnding);
  ChildrenEndOrphans(e);
  SetTrackerState(e, p, 1);
  // Last, the particle's attributes refresh through its list's release run.
  if (const u8* list = ResolveOffset<const u8>(&e->initialisers)) RunParticleReleaseOps(list, e, p);
}

void TagGroupParticle(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  // The tag turns on ageing, modules and spawners; an untagged particle is stepped with zero time.
  p->flags |= kParticleTagged;
  SetTrackerState(e, p, 1);
}

bool IsGroupBusy(S_EFFECT_ELEMENT* e) {
  // The group's own particles count only while the body has not faded out. Children are asked in
  // either case.
  if (!(EffectBodyFadeFactor(ElementBody(e)) < kGroupRateEpsilon) && IsBusy(e)) return true;
  bool busy = false;
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { busy = busy || OperationsOf(child).isBusy(child); });
  return busy;
}

u8* GroupColour(S_EFFECT_ELEMENT* e, void* record) {
  return e->kind == kElementGroupVariant ? Bytes(record) + 48 : nullptr;
}

void* GroupRegionAction(S_EFFECT_ELEMENT* e) {
  S_GROUP_PART* g = GroupPart(e);
  void* region = ResolveOffset(&g->regionAction);
  // With no region action the result is the address of the offset field itself and not null, so a
  // null test does not tell the two cases apart.
  return region ? region : &g->regionAction;
}

// Own resources come first, then the children's. A failure returns early and leaves what was
// already made in place for ReleaseGroupResources.
bool CreateGroupResources(S_EFFECT_ELEMENT* e, IMemoryAllocator* allocator) {
  if (!CreateResources(e, allocator)) return false;
  bool ok = true;
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) {
    if (!ok) return;
    // Children share the parent's particle memory and need it set before they create anything.
    child->memory = e->memory;
    ok = OperationsOf(child).createResources(child, allocator);
  });
  if (!ok) return false;
  S_GROUP_PART* g = GroupPart(e);
  // A spline already present is kept, so calling this twice does not allocate a second one.
  if (e->kind == kElementGroupVariant && (g->chainFlags & kChainSpline) && allocator &&
      !LoadField<void*>(ElementParams(e) + kGroupSplineAt)) {
    const S_ALLOCATION_INFO info{9, 0};
    void* block = allocator->AllocAligned(SplineBlockSize(g->splineCapacity), 16, &info);
    // Without a block the group runs without its spline.
    if (block) SplineInit(block, g->splineCapacity);
    StoreField(ElementParams(e) + kGroupSplineAt, block ? block : nullptr);
  }
  return true;
}

void ReleaseGroupResources(S_EFFECT_ELEMENT* e, IMemoryAllocator* allocator) {
  ReleaseResources(e, allocator);
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) {
    ReleaseCollision(child, true);
    OperationsOf(child).releaseResources(child, allocator);
    // The memory belongs to the body's owner; the child only drops its pointer.
    child->memory = nullptr;
  });
  if (e->kind == kElementGroupVariant) {
    u8* at = ElementParams(e) + kGroupSplineAt;
    // The pointer is cleared once freed, so a second release does nothing. Without an allocator
    // the block and its pointer stay.
    if (void* block = LoadField<void*>(at); block && allocator) {
      allocator->Free(block);
      StoreField<void*>(at, nullptr);
    }
  }
}

// Advances region actions and force fields without stepping particles. UpdateGroupParticles does
// the same work when withRegion is set, so using both for one step would advance them twice.
void UpdateGroupRegion(S_EFFECT_ELEMENT* e, f32 step) {
  S_GROUP_PART* g = GroupPart(e);
  if (auto* region = ResolveOffset<S_REGION_ACTION>(&g->regionAction))
    AdvanceRegionAction(region, EffectAttachList(ElementBody(e)), step);
  ForEachListed<S_FORCE_FIELD>(&g->fields, g->fieldCount, [&](S_FORCE_FIELD* f, u32, i32*) { AdvanceFieldTree(f, step); });
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).updateRegion(child, step); });
}

void SetGroupMeshContainer(S_EFFECT_ELEMENT* e, u64 container) {
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).setMeshContainer(child, container); });
}

void ClearGroupRuntime(S_EFFECT_ELEMENT* e) {
  u8* b = Bytes(e);
  // These are byte offsets from the start of the element: 352-383, 440-463 and 480-503 are
  // cleared, and 464-479 are left alone. A change in the element's layout has to be carried over
  // here.
  std::memset(b + 352, 0, 32);
  std::memset(b + 440, 0, 8);
  std::memset(b + 448, 0, 8);
  std::memset(b + 456, 0, 8);
  std::memset(b + 480, 0, 24);
  // A cloned body copies the spline pointer of the body it came from: the
  // clone makes its own.
  if (e->kind == kElementGroupVariant) StoreField<void*>(ElementParams(e) + kGroupSplineAt, nullptr);
  ForEachChild(e, [](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).clearRuntime(child); });
}

void SetGroupCollisionGroup(S_EFFECT_ELEMENT* e, void* group) {
  SetCollisionGroup(e, group);
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).setCollisionGroup(child, group); });
}

bool GroupHasCollision(S_EFFECT_ELEMENT* e) {
  if (e->collisionGroup && ResolveOffset(&GroupPart(e)->collisionRecord)) return true;
  bool any = false;
  // Once one child answers yes, the rest are not asked.
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { any = any || OperationsOf(child).hasCollision(child); });
  return any;
}

void SetGroupCollisionCallbackA(S_EFFECT_ELEMENT* e, u64 callback) {
  SetCollisionCallbackA(e, callback);
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).setCollisionCallbackA(child, callback); });
}

void SetGroupCollisionCallbackB(S_EFFECT_ELEMENT* e, u64 callback) {
  SetCollisionCallbackB(e, callback);
  ForEachChild(e, [&](S_EFFECT_ELEMENT* child, i32*) { OperationsOf(child).setCollisionCallbackB(child, callback); });
}

void InitGroupParticle(S_EFFECT_ELEMENT* e, void* particle, S_EMIT_TARGET* entry) {
  assert(e->kind == kElementGroupVariant);
  u8* b = Bytes(particle);
  const u8* d = ElementParams(e);
  const S_GROUP_PARTICLE_LAYOUT& l = kGroupVariantParticleLayout;
  SetF32At(b, l.age, 0.0f);
  const f32 rate = F32At(d, kGroupVariantInitialRateAt);
  // The rate is stored twice: the first word keeps the starting value and the second is the one
  // spawners read. ResetTransformState restores the second from the first.
  SetF32At(b, l.slots, rate);
  SetF32At(b, l.slots + kSpawnSlotRate, rate);
  SetF32At(b, l.slots + kSpawnSlotRemainder, 0.0f);
  InitTransformTracker(b + l.tracker);
  std::memcpy(b + kGroupVariantDrawStateAt, d + kGroupVariantDrawStateAt, 16);
  const u32 texture = entry ? RandomTextureIndex(entry) : 0;
  // The random index is added to the element's base slot and the sum is cut to 16 bits.
  StoreField<u16>(b + kGroupVariantTextureSlotAt,
                  static_cast<u16>(texture + LoadField<u16>(d + kGroupVariantTextureSlotAt)));
  const auto* pattern = ResolveOffset<const S_TEXTURE_PATTERN>(&GroupPart(e)->texturePattern);
  assert(pattern);  // kind 8 carries one (checked with the body)
  const u32 frame = entry ? RandomStartFrame(entry) : 0;
  // The start operation works on a local copy, which is then written back to the particle.
  S_PATTERN_STATE state = LoadField<S_PATTERN_STATE>(b + kGroupVariantPatternAt);
  TexturePatternOperations[static_cast<u32>(pattern->kind)].start(pattern, &state, frame);
  StoreField(b + kGroupVariantPatternAt, state);
  ModulateColour(b + kGroupVariantColourAt, d + kGroupVariantColourAt, entry);
  // Only the pointer is copied. The spline stays owned by the element, which frees it in
  // ReleaseGroupResources.
  if (GroupPart(e)->chainFlags & kChainSpline) std::memcpy(b + kGroupSplineAt, d + kGroupSplineAt, 8);
}

// Restarts rate, remainder and age while leaving the particle's matrix as it is.
void ResetTransformState(S_EFFECT_ELEMENT* e, void* particle) {
  assert(e->kind == kElementGroupVariant);
  u8* b = Bytes(particle);
  const S_GROUP_PARTICLE_LAYOUT& l = kGroupVariantParticleLayout;
  SetF32At(b, l.slots + kSpawnSlotRate, F32At(b, l.slots));
  SetF32At(b, l.slots + kSpawnSlotRemainder, 0.0f);
  SetF32At(b, l.age, 0.0f);
  // The tracker follows the particle's matrix: that is its base.
  const S_FLOAT_MATRIX44 matrix = LoadField<S_FLOAT_MATRIX44>(b + l.matrix);
  S_FLOAT_MATRIX44 inverse;
  // A matrix that cannot be inverted, such as one with a zero scale, gets the identity as its
  // inverse.
  if (!InverseAffineMatrix(&inverse, &matrix)) inverse = kIdentityMatrix;
  u8* tracker = b + l.tracker;
  StoreField(tracker + offsetof(S_TRANSFORM_TRACKER, current), matrix);
  StoreField(tracker + offsetof(S_TRANSFORM_TRACKER, inverse), inverse);
}

// Null has two meanings here: the kind has no spline, or none has been allocated.
S_CUBIC_SPLINE* GroupSpline(S_EFFECT_ELEMENT* e) {
  if (e->kind != kElementGroupVariant) return nullptr;
  return LoadField<S_CUBIC_SPLINE*>(ElementParams(e) + kGroupSplineAt);
}

// The command packs the message code in bits 0-7, the target class in bits 8-15 and, for forwarded
// messages, a list index in the top byte.
void HandleGroupMessage(S_EFFECT_ELEMENT* e, u32 command, const void* value, void* /*entry*/) {
  const u32 code = command & 0xFF;
  const u32 targetClass = (command >> 8) & 0xFF;
  if (e->kind == kElementGroupVariant && HandleDrawParamsMessage(e, command, value)) return;
  switch (code) {
    case kMessageColour: {
      // A colour message for the element defaults stops here and leaves live particles unchanged.
      if (targetClass == kClassElementDefaults || !value) return;
      if (S_EFFECT_PARAM* param = *static_cast<S_EFFECT_PARAM* const*>(value)) SetParticleParameter(e, param);
      return;
    }
    case kMessageForward: {
      if (!value) return;
      // The record holds the inner command at 0 and its 64-bit value at 8.
      const u8* record = static_cast<const u8*>(value);
      ForwardMessage(e, LoadField<u32>(record), LoadField<u64>(record + 8));
      return;
    }
    case kMessageSetDrawParams:
    case kMessageGetDrawParams: {
      if (e->kind != kElementGroup || !value) break;
      S_EFFECT_PARAM* param = *static_cast<S_EFFECT_PARAM* const*>(value);
      u8* record = param ? reinterpret_cast<u8*>(static_cast<uintptr_t>(param->value)) : nullptr;
      if (!record) return;
      if (code == kMessageSetDrawParams) {
        // The element keeps a small blend index in its flag bits while the caller's record holds
        // blend flags, so both directions convert.
        e->flags = (e->flags & ~kElementBlendMask) | BlendIndexFromFlags(LoadField<u32>(record));
      } else {
        StoreField(record, BlendFlagsFromIndex(e->flags & kElementBlendMask));
      }
      return;
    }
    default:
      break;
  }
  HandleCommonMessage(e, command, value);
}

void ForwardMessage(S_EFFECT_ELEMENT* e, u32 command, u64 value) {
  S_GROUP_PART* g = GroupPart(e);
  const u32 targetClass = (command >> 8) & 0xFF;
  // 0x03009507 has code 7, class 0x95 (149, the children) and index 3, so child 3 gets the
  // message. Code 7 makes a group child forward in its turn.
  const u32 index = command >> 24;
  // Receivers get the address of this one copy. What one of them writes is seen by the next in a
  // broadcast and does not reach the sender.
  u64 copy = value;
  i32* list;
  u32 count;
  switch (targetClass) {
    case kClassBursts: list = &g->bursts, count = g->burstCount; break;
    case kClassElementDefaults:
    case kClassChildren: list = &g->children, count = g->childCount; break;
    case kClassFields: list = &g->fields, count = g->fieldCount; break;
    default: return;
  }
  i32* entries = ResolveOffset<i32>(list);
  if (!entries) return;
  auto deliver = [&](u32 i) {
    switch (targetClass) {
      case kClassBursts:
        if (auto* t = ResolveOffset<S_EMIT_TARGET>(&entries[i])) HandleEmitTargetMessage(t, command & 0xFF, &copy);
        break;
      case kClassFields:
        if (auto* f = ResolveOffset<S_FORCE_FIELD>(&entries[i])) {
          const S_FIELD_EVENT event = LoadField<S_FIELD_EVENT>(&copy);
          DispatchFieldEvent(f, command & 0xFF, &event);
        }
        break;
      default:
        // A child gets the whole command, since it decodes the class and index itself; bursts and
        // fields get only the code.
        if (auto* child = ResolveOffset<S_EFFECT_ELEMENT>(&entries[i]))
          OperationsOf(child).handleMessage(child, command, &copy, &entries[i]);
        break;
    }
  };
  // Index 255 means the whole list, so entry 255 cannot be addressed alone. Other indices beyond
  // the list are dropped.
  if (index == 255) {
    for (u32 i = 0; i < count; ++i) deliver(i);
  } else if (index < count) {
    deliver(index);
  }
}

}  // namespace orgl
