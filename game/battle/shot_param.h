#pragma once
// The seam through which the character components look up shot records
// and launch shots. The projectile launch code provides it and the
// composition root fills the seam; while it is empty no shot is launched.
#include <cstddef>

#include "engine/core/maths.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services.h"
#include "platform/types.h"

class CCharacter;
class CProjectile;

// Launch flags C bit: the shot is ended by shot kind 35.
constexpr u32 kShotLaunchCReturning = 1u << 26;

// Shot lookups and launches the character components use. Launches write
// at most `capacity` new projectiles to `out` and return how many.
class IBattleShotServices {
 public:
  virtual ~IBattleShotServices() = default;
  virtual const ShotParam* GetShotParam(u16 id) = 0;
  virtual const ShotTimeline* GetShotTimeline(u16 id) = 0;
  // The hit timing of a record these services gave (its head, decoded when
  // the records were loaded); services over records of their own give none.
  virtual const AttackData* GetShotHitTiming(const ShotParam* shot) = 0;
  // Turns record `id` (and so its live projectiles) to `yaw` radians;
  // services over fixed records ignore it.
  virtual void SetShotYaw(u16 id, f32 yaw) = 0;
  virtual u32 SpawnProjectiles(CCharacter* character, const ShotParam* shot, const orgl::S_FLOAT_VECTOR4& source,
                               const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_MATRIX44& frame, u32 tag,
                               f32 lifetime, CProjectile** out, u32 capacity) = 0;
  virtual u32 SpawnAimedProjectiles(CCharacter* character, const ShotParam* shot, const orgl::S_FLOAT_MATRIX44* bone,
                                    u32 tag, f32 lifetime, u32 flags, CProjectile** out, u32 capacity) = 0;
};
// The game's, which the composition root puts in g_BattleWorldServices.shots:
// the shots of the loaded parameter tables launched through the projectile
// pool. Tests put their own in its place.
IBattleShotServices* GetTableBattleShots();
