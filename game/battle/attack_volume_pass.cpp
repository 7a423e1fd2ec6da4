// The world's side of the attack volumes: what a character gives the
// spatial index that the volumes search, the job per owner on the
// deferred-command workers, and the registration of the touched characters
// in the owner's projectile pass.
#include "game/battle/attack_volume_pass.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/deferred_command_worker.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/projectile.h"

namespace {

constexpr u32 kVolumePassTimingSorted = 51;

// The 32-byte inline payload of a volume job.
struct SAttackVolumePayload {
  // Only the pointer travels with the job, so the grid must stay alive until the job has run.
  CCharacterQuadTree* grid;
  f32 stepA;
  f32 stepB;
  u32 frameSerial;
  u8 spare[12];
};
static_assert(sizeof(SAttackVolumePayload) == 32);

void AttackVolumeJob(void* /*frameCopy*/, void* argument, void* inlinePayload) {
  SAttackVolumePayload p;
  std::memcpy(&p, inlinePayload, sizeof(p));
  UpdateAttackVolumes({p.grid, p.stepA, p.stepB, p.frameSerial}, static_cast<CCharacter*>(argument),
                      GetBattleHitShapes());
}

}  // namespace

// The view is part copy, part reference: character and bodyCentre point into c, so c must outlive
// the view, while bodyPosition, the flags and the hit data keep their values of this moment.
SSpatialCharacterView MakeSpatialCharacterView(const CCharacter& c) {
  SSpatialCharacterView v;
  v.character = &c;
  v.bodyPosition = c.m_bodyCentre;
  v.bodyCentre = &c.m_bodyCentre;
  v.bodyHeight = c.m_height;
  v.bodyRadius = c.m_bodyRadius;
  v.forceIndex = c.m_stats.forceIndex;
  v.spatialSize = c.m_shot.shotSlot ? 1 : 0;
  v.playerSlot = static_cast<u8>(c.m_playerSlot);
  v.rankClass = static_cast<u8>(c.m_stats.rankClass);
  v.word = c.m_actionDisplayId;
  v.defeated = (c.m_stateA & kCharaStateADefeated) != 0;
  if (const CCharaModelSet* model = c.GetModel()) {
    v.hasModel = true;
    v.modelDisplayFlags[0] = v.modelDisplayFlags[1] = model->flags;
  }
  v.specialKind = (c.m_kindFlags & kCharaKindSpecial) != 0;
  // The newest entry of the re-hit ring: the last instance that hit it.
  const SCharaHits& h = c.m_hits;
  const SRehitEntry& last = h.rehitRing[h.rehitRingIndex % SCharaHits::kRingSize];
  v.attackSerial = last.serial;
  v.attackTime = last.time;
  return v;
}

bool IsSpatiallyIndexed(const CCharacter& c) {
  if (c.m_kindFlags & kCharaKindNoGroundStep) return false;
  // All four conditions must hold to block a character, so a player is never blocked here, nor is
  // one that may move while held.
  const bool blocked = (c.m_stateA & kCharaStateAMovementGate) && !(c.m_kindFlags & kCharaKindPlayer) &&
                       !(c.m_stateA & kCharaStateAMoveWhileHeld) && (c.m_stats.flags & kCharaStatsHeld);
  return !blocked;
}

void PostAttackVolumeJob(CDeferredCommandWorker* worker, CCharacter* owner, const SAttackVolumeJob& job) {
  assert(owner);
  // Without a worker the hit lists are filled on return; with one they are filled only once the
  // job has run, and RegisterVolumeHits has to come after that.
  if (!worker) {
    UpdateAttackVolumes(job, owner, GetBattleHitShapes());
    return;
  }
  SAttackVolumePayload p{};
  p.grid = job.grid;
  p.stepA = job.stepA;
  p.stepB = job.stepB;
  p.frameSerial = job.frameSerial;
  worker->Post(&AttackVolumeJob, 0, owner, &p);
}

void RegisterVolumeHits(CCharacter* owner, CProjectile* p) {
  assert(owner && p);
  if (p->hitCount == 0) return;
  // Hits are registered in list order, so sorting comes first. An external list, or a volume
  // already marked kProjectileHitDone, keeps the order it has.
  if (!p->externalHitList && p->hitTiming && p->hitTiming->Bit(kVolumePassTimingSorted) &&
      !(p->flags & kProjectileHitDone))
    p->SortHitList();
  // Bounds the reads by the list in use: a count of 40 on the inline list of 32 reads 32 entries.
  const u32 n = std::min<u32>(p->hitCount, p->externalHitList ? kExternalHitListSize : CProjectile::kHitListSize);
  for (u32 i = 0; i < n; ++i) {
    CCharacter* candidate = p->externalHitList ? p->externalHitList[i] : p->hitList[i];
    // When RegisterHit refuses a candidate, the records below stay untouched and EndOnHit is not
    // called for it.
    if (!candidate || !candidate->GetModel() || !RegisterHit(candidate, p, 0)) continue;
    // The first enemy stays once set, whereas m_lastCharacterHit takes every accepted hit, even
    // one of the owner's own force.
    if (!owner->m_firstEnemyHit && candidate->m_stats.forceIndex != owner->m_stats.forceIndex)
      owner->m_firstEnemyHit = candidate;
    owner->m_lastCharacterHit = candidate;
    // The striker comes from the projectile, not from the owner argument, and may be null. A later
    // non-player striker replaces m_lastStriker but leaves m_lastPlayerStriker.
    if (CCharacter* striker = p->owner) {
      candidate->m_lastStriker = striker;
      if (striker->m_kindFlags & kCharaKindPlayer) candidate->m_lastPlayerStriker = striker;
    }
    p->EndOnHit(0);
  }
  // Keeps these hits from being registered again by a later call.
  p->hitCount = 0;
}
