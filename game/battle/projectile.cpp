#include "game/battle/projectile.h"

#include <cassert>
#include <new>

#include "game/battle/character.h"

CProjectileManager* g_pProjectileManager = nullptr;

void CProjectile::ResetForReuse() {
  owner = nullptr;
  volumeOwner = nullptr;
  flags = 0;
  target = nullptr;
  hitCount = 0;
  age = 0.0f;
  lifetime = 0.0f;
  if (hitListBackRef) *hitListBackRef = nullptr;
  hitListBackRef = nullptr;
  ready = 1;
  effect = kInvalidEffectHandle;
}

void CProjectile::SetOwner(CCharacter* character) {
  owner = character;
  if (character && (character->m_kindFlags & kCharaKindPlayer)) {
    flags |= kProjectilePlayerOwner;
  } else {
    flags &= ~kProjectilePlayerOwner;
  }
}

bool CProjectileManager::Init(u32 count) {
  Term();
  m_pool.reset(new (std::nothrow) CProjectile[count]);
  if (!m_pool) return false;
  m_capacity = count;
  for (u32 i = 0; i < count; ++i) m_pool[i].poolNext = i + 1 < count ? &m_pool[i + 1] : nullptr;
  m_freeHead = count ? &m_pool[0] : nullptr;
  return true;
}

void CProjectileManager::Term() {
  m_pool.reset();
  m_capacity = 0;
  m_activeHead = m_activeTail = m_freeHead = nullptr;
  m_activeCount = 0;
}

CProjectile* CProjectileManager::Acquire() {
  CProjectile* p = m_freeHead;
  if (!p || (p->flags & kProjectileInUse)) return nullptr;
  m_freeHead = p->poolNext;
  p->poolNext = nullptr;
  p->poolPrev = m_activeTail;
  if (m_activeTail) {
    m_activeTail->poolNext = p;
  } else {
    m_activeHead = p;
  }
  m_activeTail = p;
  ++m_activeCount;
  return p;
}

void CProjectileManager::Release(CProjectile* p) {
  assert(p && m_activeCount > 0);
  if (p->poolPrev) {
    p->poolPrev->poolNext = p->poolNext;
  } else {
    m_activeHead = p->poolNext;
  }
  if (p->poolNext) {
    p->poolNext->poolPrev = p->poolPrev;
  } else {
    m_activeTail = p->poolPrev;
  }
  --m_activeCount;
  p->poolPrev = nullptr;
  p->poolNext = m_freeHead;
  m_freeHead = p;
}
