/*
 * Keeps the parts' collision boxes in step with their state and carries a hit through to damage,
 * breaking, debris and shots. HitStageObjectPart filters the attacker and calls OnHit, which takes
 * hit points, breaks parts when they run out and then asks for the shots. A part's broken flag
 * selects its look (0 whole, 1 broken), and with it the box buffer and part mask in use.
 * SetupCollision must have taken the buffers before UpdatePartCollision can fill them. Hits,
 * breaks and event commands hold the set's recursive lock, because they call each other and share
 * the part records with the frame update.
 */
#include "game/stage/stage_object_damage.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <mutex>

#include "game/stage/stage.h"
#include "game/stage/stage_debris.h"
#include "game/stage/stage_directions.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_turrets.h"

namespace {

constexpr f32 kAxisEpsilon = 1.1920929e-5f;
constexpr f32 kWideningBox = 3.0f;
constexpr u16 kCollisionMultiShape = 0x8000;
constexpr u16 kCollisionWide = 0x30;
constexpr u32 kClassKindBreakable = 1;
constexpr u32 kClassKindSoundSwap = 17;
constexpr u16 kSwappedBreakSound = 173;
constexpr u16 kSwappedBreakSoundTo = 174;
constexpr u16 kSwappedLoopSound = 225;
constexpr u16 kSwappedLoopSoundTo = 230;
constexpr u16 kScaledBreakEffect = 135;
constexpr f32 kScaledBreakFactor = 0.75f;

// Not owned. The release store and acquire load make a service object's setup visible to a thread
// that picks up the pointer; users must cope with null.
std::atomic<IStageDamageServices*> g_damage{nullptr};

// Parts 32 apart share a bit: part 33 uses bit 1, so clearing it also clears part 1.
u32 PartBit(u32 part) { return 1u << (part & 31u); }

// The set's lock, or none for an object outside a set.
std::unique_lock<std::recursive_mutex> LockSet(const CStageObject* object) {
  // The lock has to be recursive: one hit takes it again in OnHit, in the damage step and in each
  // break.
  return object && object->m_set ? std::unique_lock<std::recursive_mutex>(object->m_set->GetHitLock())
                                 : std::unique_lock<std::recursive_mutex>();
}

const CStageObjectTables* TablesOf(const CStageObject* object) {
  return object->m_set ? object->m_set->GetTables() : nullptr;
}

// A negative index means no entry, and so does an object without a set or tables; callers only
// need to test for null.
const StageHitEntry* HitEntry(const CStageObject* object, i32 index) {
  const CStageObjectTables* tables = TablesOf(object);
  return tables && index >= 0 ? tables->GetHit(static_cast<u32>(index)) : nullptr;
}

orgl::S_FLOAT_VECTOR4 PartPosition(const StagePartRecord& part) {
  return {part.world.m[3][0], part.world.m[3][1], part.world.m[3][2], 1.0f};
}

orgl::S_FLOAT_VECTOR4 ObjectZAxis(const StageObjectRecord& record) {
  return {record.world.m[2][0], record.world.m[2][1], record.world.m[2][2], 0.0f};
}

// A matrix at the position facing the direction (straight up has no facing
// of its own: the identity's).
orgl::S_FLOAT_MATRIX44 LookMatrix(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction) {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  // A vertical direction is parallel to the up vector, which leaves no sideways axis to build a
  // frame from, so the look call is skipped.
  const bool upright = std::fabs(direction.x) < kAxisEpsilon && std::fabs(direction.z) < kAxisEpsilon;
  if (!upright) {
    const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
    MatrixLookDirection(&m, &direction, &up);
  }
  // Written after the rotation so that both branches end with the same position row.
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  return m;
}

// Where a part's shots start: its resource box's centre in the world, or
// the fallback for a part without a resource.
orgl::S_FLOAT_VECTOR4 ShotStart(const CStageObject* object, u32 part, const orgl::S_FLOAT_VECTOR4& fallback) {
  const StagePartRecord& r = object->Parts()[part];
  const CStageObjectData* data = object->m_set->GetData();
  const StageResourceBox* box = data && r.resource != kNoStageResource ? data->GetBox(0, r.resource) : nullptr;
  if (!box) return fallback;
  const orgl::S_FLOAT_VECTOR4 c{box->centre.x, box->centre.y, box->centre.z, 1.0f};
  orgl::S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &r.world, &c);
  return out;
}

bool PartEffectAlive(const StagePartRecord& part) { return part.effect && IsStageEffectAlive(part.effect->handle); }

// Touches only parts whose effect is still running; a part without an effect, or with a finished
// one, keeps its flag.
void ClearLiveEffectFlag(StagePartRecord* part) {
  if (PartEffectAlive(*part)) part->effectFlag = 0;
}

// The check the hit and break functions rely on before they index part records; a null object is
// allowed.
bool Valid(const CStageObject* object, u32 part) { return object && object->Parts() && part < object->PartCount(); }

}  // namespace

void SetStageDamageServices(IStageDamageServices* services) { g_damage.store(services, std::memory_order_release); }
IStageDamageServices* GetStageDamageServices() { return g_damage.load(std::memory_order_acquire); }

// ---- Part collision.

u8 CStageObject::GetBreakMode(u32 part) const {
  // An index past the parts also falls back to the type's default. Mode 1 parts share the object's
  // hit points and break together, mode 2 parts use their own, and mode 3 parts are left out when
  // the whole object breaks.
  const u8 own = m_partDefs && part < PartCount() ? m_partDefs[part].breakMode : 0;
  return own ? own : (m_type ? m_type->defaultBreakMode : 0);
}

namespace {

// The part's resource's shapes in the look; null when it has none there.
const StageShapeTableEntry* ShapesOf(const CStageCollisionMap* map, u32 look, const StagePartRecord& part) {
  // header[0] is the number of boxes and the bytes after it are their shape codes. A count of 0 is
  // treated like no entry, so a non-null result has at least one box.
  if (part.resource == kNoStageResource) return nullptr;
  const StageShapeTableEntry* e = map->GetShape(look, part.resource);
  return e && e->header && e->header[0] ? e : nullptr;
}

}  // namespace

const StageShapeTableEntry* CStageObject::PartShapes(u32 look, u32 part, u32* offset) const {
  const CStageCollisionMap* map = m_set ? m_set->GetCollisionMap() : nullptr;
  const StagePartRecord* parts = Parts();
  *offset = 0;
  if (!map || !parts || part >= PartCount()) return nullptr;
  // Sums the box counts of the earlier parts, whether or not their mask bits are set. With counts
  // 2, 0 and 3, part 2 starts at 2 and part 3 at 5. UpdatePartCollision lays the buffer out the
  // same way, and the two must stay in agreement.
  for (u32 p = 0; p < part; ++p)
    if (const StageShapeTableEntry* e = ShapesOf(map, look, parts[p])) *offset += e->header[0];
  return ShapesOf(map, look, parts[part]);
}

u32 CStageObject::CountCollision(u32 look, u32* mask, u32* parts, bool* otherShapes) const {
  const StageObjectRecord* r = Record();
  const StagePartRecord* records = Parts();
  const CStageCollisionMap* map = m_set ? m_set->GetCollisionMap() : nullptr;
  *mask = *parts = 0;
  *otherShapes = false;
  // Collision flags of 0 mean the object takes no part in collision, even if its resources have
  // shapes.
  if (!r || !records || !map || !r->collisionFlags) return 0;
  u32 count = 0;
  for (u32 p = 0; p < r->partCount; ++p) {
    const StageShapeTableEntry* e = ShapesOf(map, look, records[p]);
    if (!e) continue;
    *mask |= PartBit(p);
    ++*parts;
    const u8 n = e->header[0];
    count += n;
    for (u32 k = 0; k < n; ++k) *otherShapes |= e->header[1 + k] < kStageShapeTypeBox;
  }
  return count;
}

// Gives both looks the full mask of their parts with shapes, so earlier changes by
// SetPartCollision or a break are lost. The total is the number of boxes needed, also when no
// buffer could be taken.
u32 CStageObject::SetupCollision(bool allocate) {
  StageObjectRecord* r = Record();
  if (!r) return 0;
  // New bits gather in a copy and are stored once at the end, so the second look is tested against
  // the same flags as the first.
  u16 flags = r->collisionFlags;
  u32 total = 0;
  for (u32 look = 0; look < 2; ++look) {
    if (!r->collisionFlags) continue;
    u32 mask, parts;
    bool otherShapes;
    const u32 count = CountCollision(look, &mask, &parts, &otherShapes);
    if (otherShapes) flags |= kCollisionMultiShape;
    m_boxMasks[look] = mask;
    if (mask && allocate) {
      m_boxes[look] = m_set->GetCollisionMap()->TakeBoxes(count);
      // If the pool gives nothing the count stays 0, and the bounds checks in the readers then
      // refuse the look.
      m_boxCounts[look] = m_boxes[look] ? count : 0;
    }
    // One part with a single plain box leaves the bit clear; a second box or a second part in
    // either look sets it.
    if (mask && (count >= 2 || parts >= 2)) flags |= kCollisionMultiShape;
    total += count;
  }
  r->collisionFlags = flags;
  return total;
}

// Adds up what SetupCollision would take for every object without changing any of them, so the
// total is usable as a pool size before buffers are handed out.
u32 CStageObjectSet::CountCollisionBoxes() const {
  u32 total = 0;
  for (u32 i = 0; i < m_count; ++i) {
    for (u32 look = 0; look < 2; ++look) {
      u32 mask, parts;
      bool otherShapes;
      total += m_objects[i]->CountCollision(look, &mask, &parts, &otherShapes);
    }
  }
  return total;
}

// Call this after part matrices or masks change; the boxes in the buffers are world-space copies
// and do not follow the parts by themselves.
void CStageObject::UpdatePartCollision() {
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  if (!r || !parts || !r->collisionFlags) return;
  const bool wide = (r->collisionFlags & kCollisionWide) != 0;
  const CStageCollisionMap* map = m_set->GetCollisionMap();
  for (u32 look = 0; look < 2; ++look) {
    StageCollisionBox* out = m_boxes[look];
    if (!m_boxMasks[look] || !out || !map) continue;
    u32 cursor = 0;
    for (u32 p = 0; p < r->partCount; ++p) {
      const StageShapeTableEntry* e = ShapesOf(map, look, parts[p]);
      if (!e) continue;
      const u32 n = e->header[0];
      // Stops before writing past the boxes taken for this look; the remaining parts keep their
      // old contents.
      if (cursor + n > m_boxCounts[look]) break;
      // A part out of the look keeps its place in the buffer.
      if ((m_boxMasks[look] & PartBit(p)) && e->boxes) {
        for (u32 k = 0; k < n; ++k) {
          StageCollisionBox& b = out[cursor + k];
          TransformBoxByMatrix(&b, parts[p].world, e->boxes[k]);
          // Widens the box by 3 units on each side in x and z, never in height: x from 10 to 20
          // becomes 7 to 23.
          if (wide) {
            b.min[0] -= kWideningBox;
            b.max[0] += kWideningBox;
            b.min[2] -= kWideningBox;
            b.max[2] += kWideningBox;
          }
        }
      }
      // Advances for masked-out parts too; otherwise the boxes of later parts would no longer sit
      // at the offset PartShapes computes.
      cursor += n;
    }
    // Reached only after a look was written, so an object without buffers keeps its previous mask.
    // It depends on the part matrices alone, so a second run for the other look gives the same
    // result.
    UpdateYawMask();
  }
}

// Marks parts that stand upright but are turned by something other than a quarter turn. At 90
// degrees the x and z rows still lie on world axes and the bit stays clear; at 45 degrees the x
// row has equal x and z shares and the bit is set. A tilted part is not marked.
void CStageObject::UpdateYawMask() {
  const StagePartRecord* parts = Parts();
  const u32 n = PartCount();
  u32 mask = 0;
  auto along = [](const f32* row) {
    const bool onX = std::fabs(row[1]) < kAxisEpsilon && std::fabs(row[2]) < kAxisEpsilon;
    const bool onZ = std::fabs(row[0]) < kAxisEpsilon && std::fabs(row[1]) < kAxisEpsilon;
    return onX || onZ;
  };
  for (u32 p = 0; parts && p < n; ++p) {
    const orgl::S_FLOAT_MATRIX44& w = parts[p].world;
    const bool upright =
        std::fabs(w.m[1][0]) < kAxisEpsilon && std::fabs(w.m[1][2]) < kAxisEpsilon && !(std::fabs(w.m[1][1]) < kAxisEpsilon);
    if (upright && (!along(w.m[0]) || !along(w.m[2]))) mask |= PartBit(p);
  }
  m_yawMask = mask;
}

// The mask is not consulted: a part whose collision is off still returns its boxes, with the
// values last written while its bit was set.
const StageCollisionBox* CStageObject::GetPartBoxes(u32 part, u32* count) const {
  *count = 0;
  if (part >= PartCount() || !Parts()) return nullptr;
  const u32 look = Parts()[part].broken ? 1 : 0;
  u32 offset;
  const StageShapeTableEntry* e = PartShapes(look, part, &offset);
  if (!e || !m_boxes[look] || offset + e->header[0] > m_boxCounts[look]) return nullptr;
  *count = e->header[0];
  return m_boxes[look] + offset;
}

// These are the resource's own boxes, before the part's world matrix, so they are available even
// when no buffer was taken.
const StageCollisionBox* CStageObject::GetPartShapes(u32 part, u32* count) const {
  *count = 0;
  if (part >= PartCount() || !Parts()) return nullptr;
  u32 offset;
  const StageShapeTableEntry* e = PartShapes(Parts()[part].broken ? 1 : 0, part, &offset);
  if (!e || !e->boxes) return nullptr;
  *count = e->header[0];
  return e->boxes;
}

// Changes only the look the part is in now, and only the bit. The boxes are not recomputed, so a
// part that moved while disabled needs UpdatePartCollision as well.
void CStageObject::SetPartCollision(u32 part, bool enable) {
  if (part >= PartCount() || !Parts()) return;
  const u32 look = Parts()[part].broken ? 1 : 0;
  u32 offset;
  // Keeps a bit from being set for a part that has no boxes in this look.
  if (!PartShapes(look, part, &offset)) return;
  if (enable)
    m_boxMasks[look] |= PartBit(part);
  else
    m_boxMasks[look] &= ~PartBit(part);
}

// The object has one loop handle for all its parts, so the first part that qualifies starts the
// sound and later ones find it taken. A sound tied to an effect plays only while that effect
// lives; one without an effect plays regardless.
void CStageObject::UpdatePartLoopSound() {
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  const CStage* stage = m_set ? m_set->GetStage() : nullptr;
  if (!r || !parts || (stage && stage->m_stageNumber >= 70 && stage->m_stageNumber <= 74)) return;
  for (u32 p = 0; p < r->partCount; ++p) {
    if (parts[p].hitTable == 255) continue;
    const StageHitEntry* hit = HitEntry(this, parts[p].hitTable);
    if (!hit || hit->sound == kStageHitNone) continue;
    const bool hasEffect = hit->effect != kStageHitNone;
    const bool effectAlive = PartEffectAlive(parts[p]);
    if (hasEffect && !effectAlive && m_loopSound != 0xFFFFFFFFu) {
      (void)FadeStageSound(&m_loopSound);
      // The empty value lets a later part or a later call start the loop again.
      m_loopSound = 0xFFFFFFFFu;
    }
    if (m_loopSound == 0xFFFFFFFFu && (!hasEffect || effectAlive)) {
      const u16 sound = hit->sound == kSwappedLoopSound ? kSwappedLoopSoundTo : hit->sound;
      PlayStageSound3d(sound, PartPosition(parts[p]), &m_loopSound);
    }
    // Puts the object among those updated every frame, even if its type did not ask for it.
    r->stateFlags |= kStageStateUpdate;
    m_typeBits |= kStageTypeList0;
  }
}

// ---- Hits.

bool CanStageObjectBeHitBy(const CStageObject* object, u32 part, const StageAttacker* attacker) {
  (void)part;
  // Two gates must both pass. The filter looks at who attacks and lets values it does not know
  // through; the condition looks at the attacker's state and refuses values it does not know.
  if (!object || !object->m_type) return false;
  // A default attacker stands in for a null one, so the tests below need no null checks.
  const StageAttacker none;
  const StageAttacker& a = attacker ? *attacker : none;
  switch (object->m_type->attackerFilter) {
    case 1:
      if (!a.hasBodyRecord || a.bodyClass != 22) return false;
      break;
    case 2:
      // Only attackers with a player record are held to this; others pass filter 2 and go on to
      // the condition.
      if (a.hasPlayerRecord &&
          (!a.stateBit0 || a.playerMode == 0 || a.playerMode == 10 || a.playerMode == 11))
        return false;
      break;
    default:
      break;
  }
  switch (object->m_type->attackerCondition) {
    case 0: return true;
    case 1: return a.stateBit0;
    case 2: return a.hasBodyRecord && a.bodyState == 0;
    case 3: return a.hasBodyRecord && a.bodyState == 1;
    default: return false;
  }
}

// Entry point for a hit on a part. A broken part ignores it, an accepted hit goes to the object's
// OnHit, and a refused one may still show the blocked effect and sound.
void HitStageObjectPart(CStageObject* object, u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
                        const orgl::S_FLOAT_VECTOR4& direction) {
  auto lock = LockSet(object);
  if (!Valid(object, part) || object->Parts()[part].broken) return;
  if (CanStageObjectBeHitBy(object, part, attacker)) {
    object->OnHit(part, attacker, position, direction);
    object->UpdatePartLoopSound();
    return;
  }
  if (!object->m_type || object->m_type->attackerFilter != 2 || !attacker || !attacker->hasPlayerRecord) return;
  const u32 mode = attacker->playerMode;
  // This player passed filter 2, so the condition refused the hit, and that kind of refusal shows
  // nothing.
  if (attacker->stateBit0 && mode != 0 && mode != 10 && mode != 11) return;
  // A blocked hit is shown.
  if (IStageEffects* effects = GetStageEffects()) {
    const EffectHandle h = effects->PlayEffect(kStageBlockedHitEffect);
    if (IsStageEffectAlive(h)) effects->SetEffectTransform(h, LookMatrix(position, direction));
  }
  if (IStageSounds* sounds = GetStageSounds()) (void)sounds->Play3d(kStageBlockedHitSound, position, nullptr);
}

void CStageDestructibleObject::OnHit(u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
                                     const orgl::S_FLOAT_VECTOR4& direction) {
  auto lock = LockSet(this);
  if (!Valid(this, part) || Parts()[part].broken) return;
  // Effects and sounds come before the one-part limit below, so an attack that touches several
  // parts shows on each of them but damages only the first.
  if (const StageHitEntry* hit = HitEntry(this, m_partDefs[part].hitEffect)) {
    if (hit->effect != kStageHitNone) {
      EffectHandle h;
      PlayStageEffect(&h, hit->effect, LookMatrix(position, direction));
    }
    PlayStageSound3d(hit->sound, position, nullptr);
    PlayStageSound3d(hit->secondSound, position, nullptr);
  }
  // One attack damages at most one part.
  if (attacker && attacker->stateFlags && (*attacker->stateFlags & kAttackerHitStageObject)) return;
  IStageDamageServices* services = GetStageDamageServices();
  const bool online = services && services->IsOnlineBattle();
  // Offline battles always allow breaking. Online, a refusal still lets the hit points fall to 0,
  // but the part stays whole.
  const bool allowBreak = !online || services->OnlineBreaksAllowed();
  bool hitFlag = false, brokenFlag = false;
  DamageStageObjectPart(this, part, attacker, position, direction, &hitFlag, &brokenFlag, true, allowBreak);
  // Must follow the damage step, since it decides from the hit points and broken flags that step
  // leaves behind.
  SpawnStageObjectBreakShots(this, part, attacker, position, direction);
  if (online && Record()->hitPoints == 0) services->ReportHit(m_listIndex, part, position, direction);
  // Set last, so that the next part reached by the same attack stops at the test above.
  if (attacker && attacker->stateFlags) *attacker->stateFlags |= kAttackerHitStageObject;
}

void DamageStageObjectPart(CStageObject* object, u32 part, StageAttacker* attacker,
                           const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction, bool* hit,
                           bool* broken, bool playEffects, bool allowBreak) {
  (void)attacker, (void)playEffects;
  auto lock = LockSet(object);
  if (!Valid(object, part)) return;
  StagePartRecord& p = object->Parts()[part];
  StageObjectRecord& r = *object->Record();
  // Each call takes one point, whatever the attacker. Parts with any mode other than 1 or 2 take
  // no damage and leave both result flags alone.
  switch (object->GetBreakMode(part)) {
    case 2:
      // With 3 hit points the first two hits leave 2 and 1 and report a hit; the third sets 0 and
      // breaks the part. A part that starts at 0 or 1 breaks at once.
      if (p.hitPoints > 1) {
        --p.hitPoints;
        if (hit) *hit = true;
      } else {
        p.hitPoints = 0;
        if (allowBreak) BreakStageObjectPart(object, part, position, direction);
        // Reported even when breaking is not allowed, so this says the hit points ran out, not
        // that the part's broken flag is set.
        if (broken) *broken = true;
      }
      break;
    case 1:
      // The points belong to the object, so hits on different parts add up.
      if (r.hitPoints > 1) {
        --r.hitPoints;
        if (hit) *hit = true;
      } else {
        r.hitPoints = 0;
        if (allowBreak) BreakAllStageObjectParts(object, position, direction);
        if (broken) *broken = true;
      }
      break;
    default:
      break;
  }
}

void SpawnStageObjectBreakShots(CStageObject* object, u32 part, const StageAttacker* attacker,
                                const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction) {
  auto lock = LockSet(object);
  IStageDamageServices* services = GetStageDamageServices();
  if (!services || !Valid(object, part)) return;
  const StagePartRecord& p = object->Parts()[part];
  const StageObjectRecord& r = *object->Record();
  switch (object->GetBreakMode(part)) {
    case 1:
      if (r.hitPoints != 0 || AreStageObjectPartsInState(object, 1)) return;
      break;
    case 2:
      // A part whose hit points ran out while breaking was disallowed is still whole and fires
      // nothing.
      if (p.hitPoints != 0 || !p.broken) return;
      break;
    default:
      return;
  }
  const orgl::S_FLOAT_VECTOR4 start = ShotStart(object, part, position);
  // Types with this flag fire along the object's own z axis, whichever way the hit came from.
  const bool alongZ = object->m_type && (object->m_type->flagsA & kStageTypeAShotsAlongZ);
  services->SpawnPartBreakShots(object, part, GetHitSide(attacker), start, alongZ ? ObjectZAxis(r) : direction,
                                attacker ? attacker->character : nullptr);
}

void CStageDestructibleObject::OnStrike(u32 part, const orgl::S_FLOAT_VECTOR4& position,
                                        const orgl::S_FLOAT_VECTOR4& direction) {
  auto lock = LockSet(this);
  if (!Valid(this, part) || Parts()[part].broken) return;
  // Applies only to class kind 1 with the first-strike bit in its collision flags. Hit points are
  // neither read nor reduced on this path.
  if (ClassKind() != kClassKindBreakable || !(Record()->collisionFlags & kStagePartBreaksAtFirstStrike)) return;
  const u8 mode = GetBreakMode(part);
  if (mode == 1)
    BreakAllStageObjectParts(this, position, direction);
  else if (mode == 2)
    BreakStageObjectPart(this, part, position, direction);
}

// ---- Breaks.

void BreakStageObjectPart(CStageObject* object, u32 part, const orgl::S_FLOAT_VECTOR4& position,
                          const orgl::S_FLOAT_VECTOR4& direction) {
  auto lock = LockSet(object);
  if (!Valid(object, part)) return;
  StagePartRecord& p = object->Parts()[part];
  // Makes a repeated break harmless: effects, sounds and debris come once until the part is
  // restored.
  if (p.broken) return;
  const StageObjectRecord& r = *object->Record();
  if (const StageHitEntry* hit = HitEntry(object, object->m_partDefs[part].breakEffect)) {
    EffectHandle h;
    if (hit->effect == kScaledBreakEffect)
      PlayStageEffectScaled(&h, hit->effect, r.world, kScaledBreakFactor);
    else if (hit->effect != kStageHitNone)
      PlayStageEffect(&h, hit->effect, r.world);
    const bool swap = object->ClassKind() == kClassKindSoundSwap && hit->sound == kSwappedBreakSound;
    PlayStageSound3d(swap ? kSwappedBreakSoundTo : hit->sound, position, nullptr);
    PlayStageSound3d(hit->secondSound, position, nullptr);
  }
  // From here on the box queries answer for the broken look, so the flag is set before debris and
  // collision are handled.
  p.broken = 1;
  p.hidden = 0;
  CStageDebrisPool* pool = nullptr;
  // The cast relies on this type bit being carried only by CStageDestructibleObject, whose
  // constructor sets it.
  if (object->m_typeBits & kStageTypeDestructible) pool = static_cast<CStageDestructibleObject*>(object)->m_debrisPool;
  if (!pool && object->m_set->GetStage()) pool = object->m_set->GetStage()->m_debrisPool;
  if (pool) {
    // The pool takes a mutable position, so it gets a copy and the caller's value stays as it was.
    orgl::S_FLOAT_VECTOR4 at = position;
    pool->SpawnPartDebris(object, part, &at, &direction, kStageBreakDebrisMode);
  }
  // Only the whole look loses the part. Its bit for the broken look is not touched, so shapes it
  // has there take over.
  object->m_boxMasks[0] &= ~PartBit(part);
  object->UpdatePartCollision();
}

StageBreakPlacement PlaceBreakEffect(const CStageObject& object, const orgl::S_FLOAT_VECTOR4& position,
                                     const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_VECTOR4& reference) {
  constexpr f32 kShortest = 1.1920929e-5f;
  const StageObjectRecord* r = object.Record();
  orgl::S_FLOAT_VECTOR4 d{direction.x, direction.y, direction.z, 0.0f};
  // Order of choice: the object's reversed z axis for types with the flag, then the given
  // direction, then the way from position to reference. With a zero direction, position at the
  // origin and reference (3, 0, 4), the length is 5 and the result (0.6, 0, 0.8).
  if (object.m_type && (object.m_type->flagsA & kStageTypeAShotsAlongZ) && r) {
    const orgl::S_FLOAT_VECTOR4 z = ObjectZAxis(*r);
    d = {-z.x, -z.y, -z.z, 0.0f};
  }
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
    d = {reference.x - position.x, reference.y - position.y, reference.z - position.z, 0.0f};
  const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Too short a vector cannot be normalised, so +z is used. The negated test catches NaN as well.
  if (!(length >= kShortest)) return {position, {0.0f, 0.0f, 1.0f, 0.0f}};
  return {position, {d.x / length, d.y / length, d.z / length, 0.0f}};
}

void BreakAllStageObjectParts(CStageObject* object, const orgl::S_FLOAT_VECTOR4& position,
                              const orgl::S_FLOAT_VECTOR4& direction) {
  auto lock = LockSet(object);
  if (!object || !object->Parts()) return;
  StagePartRecord* parts = object->Parts();
  for (u32 p = 0; p < object->PartCount(); ++p) {
    // Mode 3 parts survive, but the line below still clears the flag of their running effects.
    if (!parts[p].broken && object->GetBreakMode(p) != 3) BreakStageObjectPart(object, p, position, direction);
    ClearLiveEffectFlag(&parts[p]);
  }
}

void BreakStageObjectNow(CStageObject* object, const orgl::S_FLOAT_VECTOR4& position,
                         const orgl::S_FLOAT_VECTOR4& direction) {
  auto lock = LockSet(object);
  if (!object || !object->Record()) return;
  // Puts the shared hit points where a last hit would have left them; the parts' own hit points
  // are not changed.
  object->Record()->hitPoints = 0;
  BreakAllStageObjectParts(object, position, direction);
}

bool AreStageObjectPartsInState(const CStageObject* object, u32 state) {
  if (state > 1) return false;
  const StagePartRecord* parts = object ? object->Parts() : nullptr;
  bool any = false;
  for (u32 p = 0; parts && p < object->PartCount(); ++p) {
    const u8 mode = object->GetBreakMode(p);
    // Parts with other modes do not count. If none count, the object is taken as whole: state 0 is
    // true and state 1 false.
    if (mode != 1 && mode != 2) continue;
    any = true;
    if (parts[p].broken != state) return false;
  }
  return any || state == 0;
}

// ---- Event command.

void CStageDestructibleObject::OnEventCommand(u32 mode, u32 pointIndex, bool allParts,
                                              const orgl::S_FLOAT_VECTOR4* direction) {
  // Mode 0 breaks parts with effects, debris and shots, modes 1 and 3 restore them, and any other
  // mode only sets the broken state quietly. Mode 0 also runs through the state changes at the end
  // of the loop.
  auto lock = LockSet(this);
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  if (!r || !parts) return;
  const CStageObjectTables* tables = TablesOf(this);
  IStageDamageServices* services = GetStageDamageServices();
  const u32 n = r->partCount;
  for (u32 p = 0; p < n; ++p) {
    const u8 breakMode = GetBreakMode(p);
    if (mode == 0) {
      orgl::S_FLOAT_VECTOR4 point = PartPosition(parts[p]);
      orgl::S_FLOAT_VECTOR4 dir{0.0f, 1.0f, 0.0f, 0.0f};
      u32 boxCount = 0;
      // Index 8, or a part without boxes, keeps the part's position and the straight-up direction
      // set above.
      const StageCollisionBox* boxes = pointIndex < 8 ? GetPartBoxes(p, &boxCount) : nullptr;
      if (boxes && boxCount) {
        const StageCollisionBox& b = boxes[0];
        const f32 midX = (b.min[0] + b.max[0]) * 0.5f, midZ = (b.min[2] + b.max[2]) * 0.5f;
        static constexpr i8 kSideX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        static constexpr i8 kSideZ[8] = {0, -1, -1, -1, 0, 1, 1, 1};
        // The two tables step round the first box by sides and corners. Index 1 is (1, -1): for x
        // 0 to 10, y 0 to 6 and z 0 to 20 the point is (10, 3, 0).
        const i8 sx = kSideX[pointIndex], sz = kSideZ[pointIndex];
        point = {sx > 0 ? b.max[0] : (sx < 0 ? b.min[0] : midX), (b.min[1] + b.max[1]) * 0.5f,
                 sz > 0 ? b.max[2] : (sz < 0 ? b.min[2] : midZ), 1.0f};
        GetOctantLaunchDirection(pointIndex, &dir);
      }
      if (direction) dir = *direction;
      // Comes before the break, because it only fires for a part that is still whole.
      if (!parts[p].broken && (breakMode == 1 || breakMode == 2) && m_side < 2 && services) {
        const bool alongZ = m_type && (m_type->flagsA & kStageTypeAShotsAlongZ);
        services->SpawnPartEventShots(this, p, m_side, ShotStart(this, p, point),
                                      alongZ ? ObjectZAxis(*r) : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f}, nullptr);
      }
      if (!parts[p].broken) {
        if (breakMode == 2) {
          BreakStageObjectPart(this, p, point, dir);
        } else if (breakMode == 1 || allParts) {
          // All remaining parts break from this part's point. Later turns of the outer loop find
          // them broken, so none breaks twice.
          for (u32 q = 0; q < n; ++q)
            if (!parts[q].broken && GetBreakMode(q) != 3) BreakStageObjectPart(this, q, point, dir);
        }
        for (u32 q = 0; q < n; ++q) ClearLiveEffectFlag(&parts[q]);
      }
    }
    u32 offset;
    const bool intactShapes = PartShapes(0, p, &offset) != nullptr;
    if (mode == 1 || mode == 3) {
      // Parts without whole shapes get no bit, as in SetupCollision.
      if (intactShapes) m_boxMasks[0] |= PartBit(p);
      parts[p].broken = 0;
      parts[p].hidden = m_partDefs[p].HiddenByte();
      // Hit-point records are indexed by the words + 1; a word past the
      // table keeps the hit points as they are.
      if (const StageHitPointRecord* hp = tables && m_type ? tables->GetHitPoints(m_type->hitPoints) : nullptr)
        r->hitPoints = hp->hitPoints;
      if (const StageHitPointRecord* hp = tables ? tables->GetHitPoints(m_partDefs[p].hitPoints) : nullptr)
        parts[p].hitPoints = hp->hitPoints;
    } else {
      // With allParts set, this also marks parts of mode 3, which the breaking loop above passes
      // over.
      if (breakMode == 1 || breakMode == 2 || allParts) {
        parts[p].broken = 1;
        parts[p].hidden = 0;
        if (intactShapes) m_boxMasks[0] &= ~PartBit(p);
      }
      // Both counts go to 0 even when the part itself was not marked broken.
      r->hitPoints = 0;
      parts[p].hitPoints = 0;
    }
  }
  m_flagWord &= ~kStageObjectDebrisOut;
  // Done once after the loop. Boxes are not rewritten while their bit is clear, so a restored part
  // would otherwise come back with old ones.
  UpdatePartCollision();
}

// ---- Frame.

void UpdateStageEffectsAndDebris(CStage* stage, CStageObjectSet* set, f32 step) {
  if (!stage) return;
  std::unique_lock<std::recursive_mutex> lock;
  // Hits add debris and effects under this same lock, so the update must hold it while it walks
  // the pools.
  if (set) lock = std::unique_lock<std::recursive_mutex>(set->GetHitLock());
  if (stage->m_effectRequests) stage->m_effectRequests->Update();
  if (stage->m_debrisPool) stage->m_debrisPool->Update(step);
}

bool StartStageEffectsAndDebris(CStage* stage, orgl::IMemoryAllocator* allocator) {
  // Starting twice without EndStageEffectsAndDebris between would lose the first pair.
  assert(stage && !stage->m_debrisPool && !stage->m_effectRequests);
  CStageDebrisPool* pool = CStageDebrisPool::Create(kStageDebrisCapacity, allocator);
  CStageEffectRequests* list = CStageEffectRequests::Create(kStageEffectRequestCount, allocator);
  if (!pool || !list) {
    // Both or neither: the stage is left unchanged on failure. Either pointer may be null here, so
    // both Destroy functions have to accept that.
    CStageDebrisPool::Destroy(pool);
    CStageEffectRequests::Destroy(list);
    return false;
  }
  stage->m_debrisPool = pool;
  stage->m_effectRequests = list;
  return true;
}

// Empties both pools but keeps them allocated for further use; the stage must not be null.
void ResetStageEffectsAndDebris(CStage* stage) {
  if (stage->m_debrisPool) stage->m_debrisPool->ReleaseAll();
  if (stage->m_effectRequests) stage->m_effectRequests->Reset();
}

void EndStageEffectsAndDebris(CStage* stage) {
  ResetStageEffectsAndDebris(stage);
  // Objects may hold their own pointer to the debris pool, which is not cleared here, so no part
  // may be broken after this.
  CStageDebrisPool::Destroy(stage->m_debrisPool);
  CStageEffectRequests::Destroy(stage->m_effectRequests);
  stage->m_debrisPool = nullptr;
  stage->m_effectRequests = nullptr;
}
