#pragma once
// The attack objects of the battle: one pool of projectiles, of which every
// character keeps four for its whole life and takes more for its shots.
#include <memory>

#include "engine/core/maths.h"
#include "game/effect/effect_handle.h"
#include "platform/types.h"

class CCharacter;
struct AttackData;
struct ShotParam;

// Projectile flag bits.
constexpr u32 kProjectileInUse = 1u << 0;
constexpr u32 kProjectilePlayerOwner = 1u << 4;  // the owner is a player character
constexpr u32 kProjectileAlwaysLinked = 0x40;      // a linked shot that needs no strength test
constexpr u32 kProjectileTether = 0x100;
constexpr u32 kProjectileHitDone = 0x400;
constexpr u32 kProjectileLinkedShot = 0x20000;
constexpr u32 kProjectileOwnLevel = 0x80000;  // the hit takes the projectile's own level

class CProjectile {
 public:
  // Clears the owner link, flags, targets and lifetime, unbinds a hit list
  // that points back here and marks it ready.
  void ResetForReuse();
  // Stores the effective owner and mirrors its player flag.
  void SetOwner(CCharacter* owner);

  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  u32 flags = 0;
  CProjectile* listPrev = nullptr;  // in the owning character's list
  CProjectile* listNext = nullptr;
  CCharacter* volumeOwner = nullptr;  // the character in whose list it hangs
  u16 volumeKind = 0;                 // 0-3 a character's own, 4 fired
  u16 hitCount = 0;
  CCharacter* owner = nullptr;  // the effective owner
  CCharacter* target = nullptr;
  CProjectile** hitListBackRef = nullptr;  // a bound external hit list's pointer back here
  f32 age = 0.0f;
  f32 lifetime = 0.0f;
  EffectHandle effect = kInvalidEffectHandle;
  u8 ready = 1;
  u8 state = 255;

  // What a hit it makes reads of it.
  const AttackData* hitTiming = nullptr;  // none: it cannot hit
  const ShotParam* shot = nullptr;
  u32 serial = 0;  // one attack instance
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 previousPosition{0.0f, 0.0f, 0.0f, 1.0f};
  f32 contact[8] = {};  // contact point and normal
  u32 shotValue = 0;    // copied from the shot record
  u16 ownLevel = 0;

  CProjectile* poolNext = nullptr;
  CProjectile* poolPrev = nullptr;
};

class CProjectileManager {
 public:
  static constexpr u32 kBattleProjectileCount = 1825;

  [[nodiscard]] bool Init(u32 count);
  void Term();
  // A projectile from the free list, now at the end of the active list;
  // null when none is free or the free one is still in use.
  CProjectile* Acquire();
  // Back to the free list.
  void Release(CProjectile* projectile);

  u32 GetActiveCount() const { return m_activeCount; }
  CProjectile* GetFreeHead() const { return m_freeHead; }

 private:
  std::unique_ptr<CProjectile[]> m_pool;
  u32 m_capacity = 0;
  CProjectile* m_activeHead = nullptr;
  CProjectile* m_activeTail = nullptr;
  CProjectile* m_freeHead = nullptr;
  u32 m_activeCount = 0;
};
extern CProjectileManager* g_pProjectileManager;
