// The shot seam over the loaded parameter tables and the projectile pool.
#include <cassert>

#include "game/battle/battle_param_tables.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"

namespace {

// The projectiles a spawn appended to `owner`'s list after `before`.
u32 CollectSpawned(const CCharacter* owner, CProjectile* before, CProjectile* last, CProjectile** out, u32 capacity) {
  // A null last projectile means the spawn made nothing, so nothing is written to out.
  if (!last) return 0;
  // A last projectile held by another owner is not reached by walking this owner's list, so it
  // alone is reported, and only when out has room for it.
  if (last->volumeOwner != owner) {
    if (capacity) out[0] = last;
    return capacity ? 1 : 0;
  }
  u32 n = 0;
  // Starts after the old tail, or at the head when the list was empty before the spawn. With A, B
  // in the list and C, D appended, before is B, so out gets C, D and the result is 2. With
  // capacity 1 it gets only C and returns 1, so a full buffer can mean that more were spawned.
  for (CProjectile* p = before ? before->listNext : owner->m_projectiles.first; p && n < capacity; p = p->listNext) {
    out[n++] = p;
    if (p == last) break;
  }
  return n;
}

class CTableShots final : public IBattleShotServices {
 public:
  const ShotParam* GetShotParam(u16 id) override {
    return g_pBattleParamTables && id != kBattleNoId ? g_pBattleParamTables->GetShotParam(id) : nullptr;
  }
  const AttackData* GetShotHitTiming(const ShotParam* shot) override {
    return g_pBattleParamTables ? g_pBattleParamTables->GetShotHitTiming(shot) : nullptr;
  }
  void SetShotYaw(u16 id, f32 yaw) override {
    if (g_pBattleParamTables && id != kBattleNoId) g_pBattleParamTables->SetShotYaw(id, yaw);
  }
  const ShotTimeline* GetShotTimeline(u16 id) override {
    return g_pBattleParamTables ? std::as_const(*g_pBattleParamTables).GetShotTimeline(id) : nullptr;
  }
  u32 SpawnProjectiles(CCharacter* character, const ShotParam* shot, const orgl::S_FLOAT_VECTOR4& source,
                       const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_MATRIX44& frame, u32 tag,
                       f32 lifetime, CProjectile** out, u32 capacity) override {
    assert(character);
    // The tail must be read before the spawn appends to the list; read afterwards, it would hide
    // the new projectiles from CollectSpawned.
    CProjectile* before = character->m_projectiles.last;
    CProjectile* last = ::SpawnProjectiles(character, shot, source, direction, frame, tag, lifetime);
    return CollectSpawned(character, before, last, out, capacity);
  }
  u32 SpawnAimedProjectiles(CCharacter* character, const ShotParam* shot, const orgl::S_FLOAT_MATRIX44* bone, u32 tag,
                            f32 lifetime, u32 flags, CProjectile** out, u32 capacity) override {
    assert(character);
    CProjectile* before = character->m_projectiles.last;
    CProjectile* last = ::SpawnAimedProjectiles(character, shot, bone, tag, lifetime, static_cast<i32>(flags));
    return CollectSpawned(character, before, last, out, capacity);
  }
};

// Has no fields of its own, so one instance can serve every caller.
CTableShots g_tableShots;

}  // namespace

IBattleShotServices* GetTableBattleShots() { return &g_tableShots; }
const ShotParam* LookUpTableShot(u16 id) { return g_tableShots.GetShotParam(id); }
