/*
 * Turns a projectile's effect id into one running effect attached to a given source, and ends it
 * again. The id passes an owner check, a weapon-type shift and a random skip before it picks a
 * record; a refusal up to that point leaves the projectile's handle as it was. Stopping detaches a
 * live effect, then fades or ends it, and clears the handle.
 */
#include "game/battle/projectile_effect.h"

#include <cassert>

#include "game/battle/state/battle_state.h"
#include "game/battle/chara_effect.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/effect/effect_manager.h"

std::span<const EffectOffsetRecord> g_EffectOffsetRecords;

namespace {

constexpr u32 kProjWeaponType10 = 10;

// Without a unit record the effect shows. With one, it needs either of two flag bits and a player
// slot of 0 or 1 found among the battle's players; online that slot must also be the local player.
bool OwnerMayShowEffect(const CCharacter& owner, const CharaEffectInputs& in) {
  if (!in.hasUnitRecord) return true;
  if (!(in.unitFlagByte & (kEffectUnitUnknownBit0 | kEffectUnitUnknownBit1))) return false;
  const u32 player = GetPlayerSlot(owner);
  if ((g_BattleGlobals.flags & eBF_ONLINE) && player != in.localPlayerNumber) return false;
  return player < 2 && FindLocalPlayerIndex(player, in.battlePlayerNumbers) < 2;
}

}  // namespace

void PlayProjectileEffect(CProjectile* projectile, orgl::IModelAttachment* source, i16 id, const CCharacter* owner,
                          u32 shotFlagsC) {
  CharaEffectInputs inputs;
  if (owner) GatherEffectInputs(*owner, &inputs);
  PlayProjectileEffect(projectile, source, id, owner, shotFlagsC, inputs);
}

void PlayProjectileEffect(CProjectile* projectile, orgl::IModelAttachment* source, i16 id, const CCharacter* owner,
                          u32 shotFlagsC, const CharaEffectInputs& in) {
  assert(projectile);
  if ((shotFlagsC & kShotFlagCPlayerOnlyEffect) && owner && !OwnerMayShowEffect(*owner, in)) return;
  // Id -1 becomes 65535 here, which the range check below drops as no effect.
  u32 effect = static_cast<u16>(id);
  if (in.weaponType == kProjWeaponType10) {
    // Id 324 reads record 327, and 331 reads 333.
    if (effect >= 324 && effect <= 326) effect += 3;
    else if (effect >= 330 && effect <= 331) effect += 2;
  }
  // Two in three: one step of the shared generator decides.
  if (effect == 117 && (StepSharedRandom() >> 16) % 3 == 0) return;
  if (effect == 65535 || effect >= g_EffectOffsetRecords.size()) return;
  const EffectOffsetRecord& r = g_EffectOffsetRecords[effect];
  if (r.effectId == 65535) return;
  CEffectManager* m = CEffectManager::Get();
  PlayEffect(m, &projectile->effect, r.effectId);
  if (!IsEffectAlive(m, projectile->effect)) return;
  AttachEffect(m, projectile->effect, 0, source);
  if (r.hasTransform) SetEffectPose(m, projectile->effect, MakeScaleYzxMatrix(r.scale, r.rotation, r.translation));
}

// The handle is a copy, so clearing *out leaves it intact even when both come from the same slot.
void StopProjectileEffectHandle(u32 shotFlagsC, EffectHandle* out, EffectHandle handle) {
  CEffectManager* m = CEffectManager::Get();
  if (IsEffectAlive(m, handle)) {
    DetachEffect(m, handle);
    if (shotFlagsC & kShotFlagCEffectFades) SetEffectFloat(m, handle, 0.16666667f);
    else NotifyEffectEmitters(m, handle);
  }
  *out = kInvalidEffectHandle;
}

void StopProjectileEffect(CProjectile* projectile, u32 shotFlagsC) {
  assert(projectile);
  StopProjectileEffectHandle(shotFlagsC, &projectile->effect, projectile->effect);
}
