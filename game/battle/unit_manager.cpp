#include "game/battle/unit_manager.h"

#include <cassert>
#include <new>

#include "game/battle/battle_state.h"
#include "game/battle/projectile.h"

CUnitManager* g_pUnitManager = nullptr;

bool CUnitManager::Init(u32 count) {
  Term();
  m_pool.reset(new (std::nothrow) CCharacter[count]);
  if (!m_pool) return false;
  m_poolCount = count;
  // Free list in array order.
  for (u32 i = 0; i < count; ++i) {
    m_pool[i].m_poolNext = i + 1 < count ? &m_pool[i + 1] : nullptr;
  }
  m_freeHead = count ? &m_pool[0] : nullptr;
  return true;
}

void CUnitManager::Term() {
  m_pool.reset();
  m_poolCount = 0;
  m_activeHead = m_activeTail = m_freeHead = nullptr;
  m_activeCount = 0;
  m_linkedCount = 0;
}

CCharacter* CUnitManager::TakeFree() {
  CCharacter* character = m_freeHead;
  if (!character) return nullptr;
  m_freeHead = character->m_poolNext;
  character->m_poolNext = nullptr;
  character->m_poolPrev = m_activeTail;
  if (m_activeTail) {
    m_activeTail->m_poolNext = character;
  } else {
    m_activeHead = character;
  }
  m_activeTail = character;
  ++m_activeCount;
  return character;
}

CCharacter* CUnitManager::SpawnLinkedCharacter(const CharaSpawnRecord& record, CCharacter* /*owner*/) {
  if (m_linkedCount >= kLinkedLimit) return nullptr;
  CCharacter* character = TakeFree();
  if (!character) return nullptr;
  character->m_spawnRecord = record;
  character->m_kindFlags |= kCharaKindNoGroundStep;
  ++m_linkedCount;
  return character;
}

void CUnitManager::ReleaseCharacter(CCharacter* character) {
  assert(character && m_activeCount > 0);
  if (character->m_poolPrev) {
    character->m_poolPrev->m_poolNext = character->m_poolNext;
  } else {
    m_activeHead = character->m_poolNext;
  }
  if (character->m_poolNext) {
    character->m_poolNext->m_poolPrev = character->m_poolPrev;
  } else {
    m_activeTail = character->m_poolPrev;
  }
  --m_activeCount;
  // The linked mark stays; only the count drops.
  if ((character->m_kindFlags & kCharaKindNoGroundStep) && m_linkedCount > 0) --m_linkedCount;
  character->m_poolPrev = nullptr;
  character->m_poolNext = m_freeHead;
  m_freeHead = character;
}

CCharacter* CBattleWorld::SpawnLinkedCharacter(CCharacter* owner, const orgl::S_FLOAT_VECTOR4 pose[2], u32 value,
                                               i32 kind, u64 value2) {
  assert(owner);
  if (!g_pUnitManager) return nullptr;
  CharaSpawnRecord record;
  record.logicalPosition = pose[0];
  CCharacter* chara = g_pUnitManager->SpawnLinkedCharacter(record, owner);
  if (!chara) return nullptr;
  chara->m_link.kind = static_cast<u32>(kind);
  if (kind == 1 || kind == 2 || kind == 4) chara->m_stateA |= kCharaStateALinkedFigure;
  chara->m_link.owner = owner;
  chara->m_link.value = value;
  chara->m_link.value2 = value2;
  chara->m_position = pose[0];
  chara->m_groundPosition = pose[0];
  chara->m_previousPosition = pose[0];
  chara->m_motion.movedDistance = 0.0f;
  chara->m_previousGroundPosition = pose[0];
  chara->m_facing = pose[1];
  if (kind == 4) chara->m_kindFlags |= kCharaKindLinked4;
  chara->m_behaviour.linkWord = owner->m_behaviour.linkWord;
  for (CProjectile* p = chara->m_projectiles.first; p; p = p->listNext) p->SetOwner(chara);
  chara->m_stats.attackStat = owner->m_stats.attackStat;
  chara->m_stats.defenceStat = owner->m_stats.defenceStat;
  CCharaModelSet* model = chara->GetModel();
  constexpr u32 kHidden = kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2;
  if (owner->m_kindFlags & kCharaKindPlayer) {
    chara->m_kindFlags |= kCharaKindLinkedFromPlayer;
    if (model) model->flags &= ~kHidden;
  }
  constexpr u32 kFromOwner = kCharaKindFromOwner | kCharaKindReleaseAfterEvent;
  chara->m_kindFlags = (chara->m_kindFlags & ~kFromOwner) | (owner->m_kindFlags & kFromOwner);
  if ((owner->m_kindFlags & kCharaKindReleaseAfterEvent) && model) model->flags &= ~kHidden;
  return chara;
}
