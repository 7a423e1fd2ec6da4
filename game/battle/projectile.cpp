/*
 * Runs the life of an attack projectile: reset, ownership, flight, turning back, hit tests and
 * ending. One type serves fired shots and a character's own attacks: with a shot record the clock
 * is volumeAge, without one it is read from the character. Ending is first a mark in the flags
 * that stops hits, and CanEnd then tells whether the wait is over. The manager resets an object as
 * it leaves the pool, and the in-use flag guards its return.
 */
#include "game/battle/projectile.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/unit_manager.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/stage/stage_ground.h"

CProjectileManager* g_pProjectileManager = nullptr;

namespace {

constexpr f32 kPlayerDistanceRange = 4000.0f;

// One frame at 60 per second, the slack CanHitStageObject adds to the end of a window.
constexpr f32 kFrameSeconds = 0.016666668f;

template <typename T>
T Load(const u8* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof(T));
  return v;
}

bool IsNear(f32 v, f32 target) { return v >= target - 1.19e-5f && v <= target + 1.19e-5f; }

// The character's model set shows it in play.
bool IsShownInPlay(const CCharacter& c) {
  const CCharaModelSet* model = c.GetModel();
  return model && (model->blocks[model->CurrentHalf()].state & kViewStateInPlay) != 0;
}

// A linked character's owner stands in for it; so does a carried one's rider.
const CCharacter* Effective(const CCharacter* c) {
  if (!c) return nullptr;
  if ((c->m_kindFlags & kCharaKindNoGroundStep) && c->m_link.owner) return c->m_link.owner;
  if ((c->m_kindFlags & kCharaKindLarge) && c->m_shot.rider) return c->m_shot.rider;
  return c;
}

// Ids are tried from left to right and negative ones are skipped, so row 0 can only offer model 0.
constexpr PropModelRow kPropRows[6] = {
    {{-1, -1, -1, 0, 0}, 1.0f},
    {{159, 162, 1345, 1348, 1351}, 1.0f},
    {{202, 205, 1410, 1413, 1416}, 2.0f},
    {{221, 224, 1438, 1441, 1444}, 1.0f},
    {{288, 288, 288, 288, 288}, 1.0f},
    {{323, 323, 323, 323, 323}, 1.0f},
};

}  // namespace

std::optional<ShotParam> ReadShotParam(std::span<const u8> bytes) {
  if (bytes.size() < ShotParam::kSize) return std::nullopt;
  ShotParam s;
  // Copying needs no alignment of the input; bytes after the record are ignored.
  std::memcpy(&s, bytes.data(), sizeof s);
  return s;
}

const PropModelRow* GetPropModelRow(u32 row) { return row < 6 ? &kPropRows[row] : nullptr; }

u32 CounterPromptWord(const CCharacter& owner) {
  return !(owner.m_kindFlags & kCharaKindPlayer) && owner.m_stats.rankClass < 2 ? 1u : 0u;
}

// Hit list entries stay in memory, but a hitCount of 0 puts them out of use. Transform, velocity
// and propModel also keep their values.
void CProjectile::ResetForReuse() {
  owner = nullptr;
  volumeOwner = nullptr;
  flags = 0;
  target = nullptr;
  hitCount = 0;
  volumeAge = 0.0f;
  lifetime = 0.0f;
  lingerTime = 0.0f;
  lingerTarget = nullptr;
  shot = nullptr;
  hitWindow = nullptr;
  powerScale = 1.0f;
  volumeShapeType = kVolumeShapeNone;
  hitListLink = 0;
  counterPrompt = 0;
  stageSource = nullptr;
  stageShotWord = 0;
  DropExternalHitList();
  ready = 1;
  effect = kInvalidEffectHandle;
}

void CProjectile::DropExternalHitList() {
  // The holder's pointer is cleared through the back reference, so this must come before the
  // reference itself is dropped.
  if (hitListBackRef) *hitListBackRef = nullptr;
  hitListBackRef = nullptr;
  externalHitList = nullptr;
}

void CProjectile::MirrorOwnerFlag(const CCharacter* c) {
  if (c && (c->m_shot.attackFlags & kShotRanged)) {
    flags |= kProjectileOwnerAttackBit;
  } else {
    flags &= ~kProjectileOwnerAttackBit;
  }
}

void CProjectile::SetOwner(CCharacter* character) {
  owner = character;
  if (character && (character->m_kindFlags & kCharaKindNoGroundStep) && character->m_link.owner) {
    CCharacter* linkOwner = character->m_link.owner;
    // The link owner takes over when the linked character is inactive or not shown; both must hold
    // for it to own the projectile itself.
    if (!(linkOwner->m_stateA & kCharaStateAActive) || !IsShownInPlay(*linkOwner)) owner = linkOwner;
  }
  if (IsOwnerPlayerKind()) {
    flags |= kProjectilePlayerOwner;
  } else {
    flags &= ~kProjectilePlayerOwner;
  }
  // Uses the stored owner, which may be the link owner, not the argument. The bit is a copy, so a
  // later change of the owner's attack flags needs another call.
  MirrorOwnerFlag(owner);
}

void CProjectile::InheritOwnerValues() {
  volumeGroup = owner ? owner->m_stats.forceIndex : 0;
  ownerValue = owner ? owner->m_shot.attackBonus : 0.0f;
  powerScale = 1.0f;
}

void CProjectile::Move(f32 t) {
  orgl::S_FLOAT_VECTOR4 p = GetPosition();
  // The launch bit holds for one call: this move is skipped and the bit cleared below, so flight
  // starts with the next one. A still shot never moves along its velocity but can still be put on
  // the ground.
  if (!(shot && shot->Has(shot_bits::kStill)) && !(flags & kProjectileLaunched)) {
    p.x += t * velocity.x;
    p.y += t * velocity.y;
    p.z += t * velocity.z;
    p.w += t * velocity.w;
  }
  flags &= ~kProjectileLaunched;
  if (shot && shot->Has(shot_bits::kFollowGround)) {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    // Unless the volume owner is of the world kind, the shot also tilts to the slope. On level
    // ground, where the normal's y is within 1.19e-5 of 1 or -1, the orientation stays as it is.
    if (volumeOwner && !(volumeOwner->m_kindFlags & kCharaKindWorld)) {
      u32 kind = 0;
      u32 onTerrain = 0;
      orgl::S_FLOAT_VECTOR4 normal{0.0f, 1.0f, 0.0f, 0.0f};
      p.y = GetGroundHeightImpl(stage, p, &kind, &onTerrain, 0.0f, &normal, 1);
      SetPosition(p);
      if (!IsNear(normal.y, 1.0f) && !IsNear(normal.y, -1.0f)) MatrixLookAt(&transform, &direction, &normal, &p);
      return;
    }
    p.y = GetGroundHeight(stage, p, 0.0f, nullptr, 1);
  }
  SetPosition(p);
}

void CProjectile::Deflect(CCharacter* newVolumeOwner) {
  assert(newVolumeOwner);
  // A projectile already marked as ending flies on, since the mark would keep IsHitActive false.
  flags &= ~kProjectileEnding;
  velocity = {-velocity.x, -velocity.y, -velocity.z, -velocity.w};
  // Negating rows 0 and 2 is a half turn about row 1: it faces back without being mirrored, and
  // row 3, the position, is untouched.
  for (u32 row : {0u, 2u}) {
    for (u32 k = 0; k < 4; ++k) transform.m[row][k] = -transform.m[row][k];
  }
  volumeOwner = newVolumeOwner;
  SetOwner(newVolumeOwner);
  // Must follow SetOwner, because group and attack bonus are read from the new owner. It also puts
  // powerScale back to 1.
  InheritOwnerValues();
  flags |= kProjectileDeflected;
  volumeAge = 0.0f;
  newVolumeOwner->m_shot.lastDeflected = this;
}

f32 CProjectile::PlayerDistanceFactor(u32 player) const {
  IBattleWorldPlayers* players = g_BattleWorldServices.players;
  orgl::S_FLOAT_MATRIX44 view;
  if (!players || !players->Camera(player, &view)) return 0.0f;
  const f32 dx = transform.m[3][0] - view.m[3][0];
  const f32 dy = transform.m[3][1] - view.m[3][1];
  const f32 dz = transform.m[3][2] - view.m[3][2];
  // At 1000 units this gives 0.75, at 4000 it gives 0 and at 6000 it gives -0.5; nothing clamps
  // it.
  return 1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) / kPlayerDistanceRange;
}

void CProjectile::AttachPropModel(u32 row, const orgl::S_FLOAT_MATRIX44* follow) {
  // The old prop goes back first, so a failed attach leaves the projectile with none.
  ReleasePropModel();
  const PropModelRow* entry = GetPropModelRow(row);
  if (!entry || !g_pGameResourceManager) return;
  i32 modelId = -1;
  for (i32 id : entry->ids) {
    if (id >= 0 && g_pGameResourceManager->IsModelLoaded(static_cast<u32>(id))) {
      modelId = id;
      break;
    }
  }
  if (modelId < 0 || !g_pUnitManager) return;
  CPropModel* prop = g_pUnitManager->TakePropModel();
  if (!prop) return;
  // Without the model pools (or the model's parts) the prop follows unseen.
  if (!prop->Create(modelId, follow, 0, entry->scale)) prop->Setup(modelId, follow, 0, entry->scale);
  propModel = prop;
}

void CProjectile::ReleasePropModel() {
  if (!propModel) return;
  if (g_pUnitManager) g_pUnitManager->ReleasePropModel(propModel);
  propModel = nullptr;
}

bool CProjectile::IsHitActive() const {
  if (!hitWindow || (flags & kProjectileEnding)) return false;
  f32 time = 0.0f;
  // A shot is timed by its own age, an own attack by the owner's motion frame; with neither the
  // time stays 0.
  if (shot) {
    time = volumeAge;
  } else if (owner) {
    time = owner->m_shot.motionFrame;
  }
  if (!IsAttackWindowActive(*hitWindow, time)) return false;
  return !shot || (!shot->Has(shot_bits::kNoWindow7) && !shot->Has(shot_bits::kNoWindow32));
}

bool CProjectile::IsOwnerPlayerKind() const { return owner && (owner->m_kindFlags & kCharaKindPlayer); }

// Changes the linger state, so call it once per step. While the volume owner is in mode 7 or 8 the
// timer restarts and the target is taken anew. After that the wait lasts until the target leaves
// its attack state or the timer reaches 1: with t = 0.25, four calls add up to 1 and the fifth
// returns true.
bool CProjectile::CanEnd(f32 t) {
  if (!shot || !shot->Has(shot_bits::kGuardLinger) || !volumeOwner) return true;
  if (volumeOwner->m_stats.flags & (kCharaStatsBound | kCharaStatsHeld)) return true;
  if (volumeOwner->m_stateA & kCharaStateADefeated) return true;
  if (volumeOwner->m_shot.motionModeId == 7 || volumeOwner->m_shot.motionModeId == 8) {
    lingerTime = 0.0f;
    lingerTarget = volumeOwner->m_shot.modeLinkedObject;
  }
  if (!lingerTarget || lingerTime >= 1.0f) return true;
  lingerTime += t;
  return (lingerTarget->m_stateC & kCharaStateCAttackState) == 0;
}

bool CProjectile::CanHitStageObject() const {
  if (!volumeOwner) return false;
  f32 start = 0.0f;
  f32 end = 0.0f;
  f32 time = 0.0f;
  if (shot) {
    start = shot->activeFrom;
    end = shot->activeUntil;
    time = volumeAge;
  } else {
    if (!volumeOwner->m_shot.attackWindow) return false;
    start = volumeOwner->m_shot.attackWindow->activeFrom;
    end = volumeOwner->m_shot.attackWindow->activeUntil;
    time = volumeOwner->m_shot.attackTime;
  }
  // With a window ending at 0.5, a time of 0.51 still passes and 0.52 does not.
  if (time < start || time > end + kFrameSeconds) return false;
  const CCharacter* vo = Effective(volumeOwner);
  const CCharacter* ow = Effective(owner);
  if (!vo || !ow || !(vo->m_kindFlags & kCharaKindPlayer) || !(ow->m_kindFlags & kCharaKindPlayer)) return false;
  if (!hitWindow || (hitWindow->flags & kAttackNoDamage)) return false;
  if (flags & (kProjectileOwnerAttackBit | kProjectileTether)) return false;
  if (shot) {
    const orgl::S_FLOAT_VECTOR4 p = GetPosition();
    const f32 dx = p.x - volumeOwner->m_position.x;
    const f32 dy = p.y - volumeOwner->m_position.y;
    const f32 dz = p.z - volumeOwner->m_position.z;
    if (dx * dx + dy * dy + dz * dz >= 1.0e6f) return false;
  }
  return true;
}

void CProjectile::Rewind() {
  // Takes back ten frames of 1/60 second.
  volumeAge -= 0.16666667f;
  flags &= ~kProjectileHeld;
}

// Only marks the projectile and keeps the place of the hit; it does not return it to the pool. A
// groundFlag of 0 means a character was hit, and each case has its own keep bit.
void CProjectile::EndOnHit(u32 groundFlag) {
  if (!shot) return;
  const bool keep = groundFlag == 0 ? shot->Has(shot_bits::kKeepOnCharacterHit) : shot->Has(shot_bits::kKeepOnGroundHit);
  if (keep) return;
  endPosition = GetPosition();
  flags &= ~kProjectileHeld;
  flags |= kProjectileEnding;
}

// Insertion sort, lowest class first. The strict comparison keeps equal classes in order, and null
// entries count as 127: classes 3, 1, null, 1 become 1, 1, 3, null. The count is capped at the
// array size.
void CProjectile::SortHitList() {
  const u32 n = hitCount < kHitListSize ? hitCount : kHitListSize;
  auto classOf = [](const CCharacter* c) { return c ? c->m_stats.rankClass : i8{127}; };
  for (u32 i = 1; i < n; ++i) {
    CCharacter* item = hitList[i];
    u32 j = i;
    while (j > 0 && classOf(hitList[j - 1]) > classOf(item)) {
      hitList[j] = hitList[j - 1];
      --j;
    }
    hitList[j] = item;
  }
}

bool CProjectileManager::Init(u32 count) { return m_pool.Init(count); }

void CProjectileManager::Term() {
  for (CProjectile* p = m_pool.ActiveHead(); p;) {
    // Read before the release, which takes p out of the active list.
    CProjectile* next = p->poolNext;
    if (p->flags & kProjectileInUse) {
      p->flags &= ~kProjectileInUse;
      (void)m_pool.Release(p);
    }
    p = next;
  }
  m_pool.Term();
}

CProjectile* CProjectileManager::Take() {
  CProjectile* p = m_pool.Take();
  if (!p) return nullptr;
  p->ResetForReuse();
  // Set after the reset, which clears all flags; without this bit Release would ignore the object.
  p->flags |= kProjectileInUse;
  return p;
}

void CProjectileManager::Release(CProjectile* p, bool keepOwn) {
  if (!p) return;
  if (keepOwn && (p->volumeKind == 0 || p->volumeKind == 1)) return;
  // Makes a second release of the same object do nothing, so it cannot enter the free list twice.
  if (!(p->flags & kProjectileInUse)) return;
  p->flags &= ~kProjectileInUse;
  (void)m_pool.Release(p);
}
