#pragma once
// The one effect a projectile carries: started from its shot's effect id
// through the effect offset records, stopped at once or with a short fade.
#include <cstddef>
#include <span>

#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/battle/battle_param_tables.h"
#include "platform/types.h"

class CCharacter;
class CProjectile;
struct CharaEffectInputs;
namespace orgl {
class IModelAttachment;
}

// The offset records the battle's parameter tables hold; empty before they load.
extern std::span<const EffectOffsetRecord> g_EffectOffsetRecords;

// Shot record flags C bits read here.
constexpr u32 kShotFlagCEffectFades = 1u << 10;  // the effect fades out over 1/6 s when stopped
constexpr u32 kShotFlagCPlayerOnlyEffect = 1u << 31;

// Plays effect `id` (through its offset record) into the projectile's slot,
// attached to `source` at joint 0. `shotFlagsC` are the projectile's shot
// record flags C.
void PlayProjectileEffect(CProjectile* projectile, orgl::IModelAttachment* source, i16 id,
                          const CCharacter* owner, u32 shotFlagsC);
void PlayProjectileEffect(CProjectile* projectile, orgl::IModelAttachment* source, i16 id,
                          const CCharacter* owner, u32 shotFlagsC, const CharaEffectInputs& ownerInputs);
// Stops the projectile's effect; its slot becomes invalid.
void StopProjectileEffect(CProjectile* projectile, u32 shotFlagsC);
// The same for a given handle; *out becomes invalid.
void StopProjectileEffectHandle(u32 shotFlagsC, EffectHandle* out, EffectHandle handle);
