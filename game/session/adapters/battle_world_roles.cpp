// The battle world's stage, tables and session roles.
#include "game/session/adapters/battle_world_roles.h"

#include "engine/core/not_built.h"
#include "game/battle/attack_volume.h"
#include "game/battle/projectile.h"
#include "game/battle/rules/battle_frame.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "game/session/adapters/ai.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_cutscene.h"

namespace adapters {
namespace {

class CBattleWorldStage final : public IBattleWorldStage {
 public:
  bool Ground(const orgl::S_FLOAT_VECTOR4& point, f32* height, orgl::S_FLOAT_VECTOR4* normal) override {
    return StageFieldGround(point, height, normal);
  }
  // Target claims and hits need the two characters' route cells linked on the stage.
  bool CellsLinked(i32 ax, i32 az, i32 bx, i32 bz) override { return StageCellsLinked(ax, az, bx, bz); }
  // Attack volumes are swept against the running battle's stage.
  void SweepAttackVolume(CProjectile* volume, bool active) override { SweepAttackVolumeAgainstStage(volume, active); }
};

class CBattleWorldTables final : public IBattleWorldTables {
 public:
  // Shots come from the loaded parameter tables.
  const ShotParam* Shot(u16 id) override { return LookUpTableShot(id); }
  // Both read when the battle world is made.
  const SHitShapeTable* HitShapes() override { return BattleHitShapes(); }
  const CCharaEffectDefinitions* EffectDefinitions() override { return BattleEffectDefinitions(); }
  // The game colour table (game/data): part colours fade to white.
  bool PartColour(u32, orgl::S_FLOAT_VECTOR4*) override {
    NotBuilt(EStandIn::kBattleWorldPartColour);
    return false;
  }
  // Items whose two parts are loaded.
  bool ItemModelAvailable(i32 modelId) override { return FieldItemModelAvailable(modelId); }
};

class CBattleWorldSession final : public IBattleWorldSession {
 public:
  void SendSessionNotice(u32 kind, u32 value) override { static_cast<void>(::SendSessionNotice(kind, value)); }
  void RelocatePlayerForce(CCharacter* character) override { ::RelocatePlayerForce(character); }
  void OnPlayerUnitRestored(CCharacter* restorer, CCharacter* unit) override { ::OnPlayerUnitRestored(restorer, unit); }
  // The online layer's status word: its host bit names the side whose hits
  // and sync values come from the other member's reports.
  u32 OnlineOptions() override { return g_NetSharedState.NetStatusFlags.load(); }
  bool MountRoster(const CCharacter& mount, const CCharacter& rider, u32* slot, const CRosterData** roster) override {
    return MountRosterSlot(mount, rider, slot, roster);
  }
  // The effect conditions read the battle rules' player-resource switch.
  void FillEffectInputs(const CCharacter& character, CharaEffectInputs* out) override {
    FillCharaEffectInputs(character, out);
  }
  // The world embeds the in-battle cutscene's player.
  CCutscenePlayer* CreateEventScenePlayer() override { return CreateWorldCutscenePlayer(); }
  void DestroyEventScenePlayer(CCutscenePlayer* player) override { DestroyWorldCutscenePlayer(player); }
};

CBattleWorldStage g_battleWorldStage;
CBattleWorldTables g_battleWorldTables;
CBattleWorldSession g_battleWorldSession;

}  // namespace

IBattleWorldStage* BattleWorldStage() { return &g_battleWorldStage; }
IBattleWorldTables* BattleWorldTables() { return &g_battleWorldTables; }
IBattleWorldSession* BattleWorldSession() { return &g_battleWorldSession; }

}  // namespace adapters
