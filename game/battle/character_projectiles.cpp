// The character's projectile list: four kept projectiles first, then what
// it fired.
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/projectile_effect.h"

namespace {

constexpr u32 kKeptProjectileCount = 4;

// Stops the effect of every projectile from `first` on (faded as its shot
// record asks), resets it and returns it to the pool.
void ReturnFrom(CProjectile* first) {
  while (first) {
    // The next link is read before the links are cleared; otherwise the walk would end after one
    // projectile.
    CProjectile* next = first->listNext;
    first->listPrev = first->listNext = nullptr;
    // The shot record is read before the reset. A projectile without one stops its effect with
    // flags 0.
    StopProjectileEffect(first, first->shot ? first->shot->flagsC : 0);
    first->ReleasePropModel();
    if (g_pProjectileManager) g_pProjectileManager->Release(first);
    first->ResetForReuse();
    first = next;
  }
}

}  // namespace

// Puts up to four pool projectiles ahead of those already listed and leaves reserveCursor on the
// last new one. An empty pool ends the loop early with a shorter reserve; if none was taken, the
// old list stays and the cursor is null.
void CCharacter::ReserveProjectiles() {
  CProjectile* const rest = m_projectiles.first;
  CProjectile* last = nullptr;
  for (u32 kind = 0; kind < kKeptProjectileCount && g_pProjectileManager; ++kind) {
    CProjectile* p = g_pProjectileManager->Take();
    if (!p) break;
    p->volumeKind = static_cast<u16>(kind);
    p->volumeOwner = this;
    p->SetOwner(this);
    p->listPrev = last;
    p->listNext = nullptr;
    if (last) {
      last->listNext = p;
    } else {
      m_projectiles.first = p;
    }
    last = p;
  }
  m_projectiles.reserveCursor = last;
  if (!last) {
    m_projectiles.first = rest;
  } else if (rest) {
    last->listNext = rest;
    rest->listPrev = last;
  } else {
    m_projectiles.last = last;
  }
  m_projectiles.listWords[0] = m_projectiles.listWords[1] = m_projectiles.listWords[2] = 0;
  m_shot.attackFlags = 0;
}

bool CCharacter::ResetReservedProjectiles() {
  if (!(m_stateA & kCharaStateAActive)) return false;
  CProjectile* cursor = m_projectiles.reserveCursor;
  if (!cursor) return false;
  for (CProjectile* p = m_projectiles.first; p; p = p->listNext) {
    p->ResetForReuse();
    // Set after the reset, so the reset cannot undo the in-use flag or the owner.
    p->flags |= kProjectileInUse;
    p->volumeOwner = this;
    p->SetOwner(this);
    if (p == cursor) break;
  }
  cursor->listNext = nullptr;
  m_projectiles.last = cursor;
  return true;
}

void CCharacter::TrimProjectiles() {
  CProjectile* cursor = m_projectiles.first;
  // Takes at most three steps, to the fourth projectile or the end of a shorter list. With six
  // listed, the fifth and sixth go back.
  for (u32 i = 1; i < kKeptProjectileCount && cursor && cursor->listNext; ++i) cursor = cursor->listNext;
  m_projectiles.reserveCursor = cursor;
  if (!cursor) return;
  CProjectile* rest = cursor->listNext;
  cursor->listNext = nullptr;
  m_projectiles.last = cursor;
  ReturnFrom(rest);
}

void CCharacter::ReleaseProjectiles() {
  CProjectile* first = m_projectiles.first;
  // The list is emptied first, so the character holds no pointer to a projectile that is already
  // back in the pool.
  m_projectiles.first = m_projectiles.last = m_projectiles.reserveCursor = nullptr;
  ReturnFrom(first);
}
