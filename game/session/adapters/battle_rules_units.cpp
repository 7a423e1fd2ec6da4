// The battle rules' characters, spawned troops and force leaders roles.
#include <algorithm>
#include <cmath>

#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_force.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/battle_world.h"
#include "game/battle/chara_effect.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/session/adapters/ai.h"
#include "game/session/adapters/battle_hud.h"
#include "game/session/adapters/battle_rules_frame.h"
#include "platform/saturate.h"

namespace {

// The battle's characters. A character is ready once its model is loaded;
// state bits are those of state word A; a player's leader cannot hand over
// control while it holds the battle timer, is bound or in a duel, or runs
// actions 1010-1012. A player's force is the one whose character it plays.
class CBattleRulesCharacters final : public IBattleRulesCharacters {
 public:
  bool CharacterReady(const CCharacter* c) override { return c->IsModelReady(); }
  bool CharacterStateBit(const CCharacter* c, u32 bit) override { return bit < 64 && (c->m_stateA >> bit & 1) != 0; }
  bool CharacterBlocksSwitch(const CCharacter* c) override {
    constexpr u64 kBlocking = kCharaStatsHoldBattleTimer | kCharaStatsBound | kCharaStatsDuel;
    const u32 action = GetCurrentActionIdOrNone(*c);
    return (c->m_stats.flags & kBlocking) != 0 || (action >= 1010 && action <= 1012);
  }
  void SetCharacterStateBit(CCharacter* c, u32 bit) override {
    if (bit < 64) c->m_stateA |= u64{1} << bit;
  }
  u32 UnitPlayerOf(const CCharacter* c) override {
    for (u32 p = 0; g_pForceTable && p < 2; ++p)
      if (const CForce* force = g_pForceTable->playerForces[p]; force && force->character == c) return p;
    return 2;
  }
  u32 CharacterPlayerNumber(const CCharacter* c) override {
    return c->m_playerSlot < 0 ? 2u : std::min<u32>(static_cast<u32>(c->m_playerSlot), 2u);
  }
  bool CharacterHasPartner(const CCharacter* c) override { return c->m_partner != nullptr; }
  void RelocationPosition(const CCharacter* c, f32 out[4]) override {
    constexpr u64 kPlaced = kCharaStateAVisible | kCharaStateAActive;
    const bool placed = (c->m_stateA & kPlaced) == kPlaced && !(c->m_stateA & kCharaStateANotSorted);
    const orgl::S_FLOAT_VECTOR4 at = placed ? c->m_groundPosition : c->m_position;
    out[0] = at.x, out[1] = at.y, out[2] = at.z, out[3] = at.w;
  }
  CCharacter* CommandCharacter(const CAiCommand* command) override { return command ? command->character : nullptr; }
  // A commanded carrier a player's character mounts: its life filled (the
  // rules skip a defeated one).
  bool BothHaveCommands(const CCharacter* a, const CCharacter* b) override {
    return a->m_stats.aiCommand != nullptr && b->m_stats.aiCommand != nullptr;
  }
  void RefillRestoredLife(CCharacter* unit) override {
    SCharaStats& s = unit->m_stats;
    const i64 max = s.maxLife;
    s.life = static_cast<i32>(std::min(std::max(max + s.life, i64{0}), max));
    s.shownLife = s.life;
  }
  // The world's count the force table keeps the highest of is its hit
  // combo (with the partner's online): the battle's best combo.
  u32 WorldCount() override {
    return g_pBattleWorld ? static_cast<u32>(std::max(g_pBattleWorld->GetComboCount(), 0)) : 0u;
  }
};

CBattleRulesCharacters g_battleRulesCharacters;

// The AI's command table: it folds a spawned troop back into its record,
// its commands take a troop's life and stance, and the officers' marks
// reach their spawned characters through it.
class CBattleRulesTroops final : public IBattleRulesTroops {
 public:
  void DespawnTroop(CTroop* troop, bool notify, u32 releaseA, u32 releaseB) override {
    ::DespawnTroop(troop, notify, releaseA, releaseB);
  }
  void ChangeSpawnedTroopLife(CTroop* troop, i32 percent) override { ::ChangeSpawnedTroopLife(troop, percent); }
  void ApplyTroopStance(CTroop* troop) override { ::ApplyTroopStance(troop); }
  bool TroopCharacterReady(const CTroop* troop) override {
    const CAiCommand* command = troop->firstCommand;
    return command && command->character && command->character->IsModelReady();
  }
  // A troop catches up with its leader: it is warped to where the leader
  // character stands, facing its way.
  void ReplaceTroopAtLeader(CTroop* troop) override {
    const CAiCommand* leader = troop->firstCommand;
    if (!leader) return;
    const orgl::S_FLOAT_VECTOR4 at = leader->GetPosition();
    const orgl::S_FLOAT_VECTOR4 facing = leader->GetFacing();
    WarpTroop(troop, at.x, at.z, std::atan2(facing.x, facing.z));
  }
  // A side's new gauge level: its troops read their ground again, and the
  // strength classes of a commander's troops follow the level.
  void TroopsOnSideGauge(u32 side) override {
    if (g_pTroopTable) RefreshTroopGround(g_pTroopTable, side);
  }
  bool LeaderCommandLife(const CTroop* troop, f32* life, f32* maxLife) override {
    const CAiCommand* leader = troop && troop->IsSpawned() ? troop->firstCommand : nullptr;
    const SCharaStats* stats = leader ? leader->GetCharacterStats() : nullptr;
    if (!stats) return false;
    *life = static_cast<f32>(stats->life);
    *maxLife = static_cast<f32>(stats->maxLife);
    return true;
  }
  // The reinforcement searches: the leader command's target.
  bool CommandTargetsPlayer(const CTroop* troop) override {
    const CAiCommand* c = troop ? troop->firstCommand : nullptr;
    const CAiCommand* target = c ? c->work.target : nullptr;
    return target && target->Has(eACF_PLAYER1 | eACF_PLAYER2);
  }
  void FlushOfficerDirty(COfficer* officer) override { ::FlushOfficerDirty(officer); }
  void UpdateAiCommands(f32 s) override {
    if (g_pAiCommandTable) ::UpdateAiCommands(g_pAiCommandTable, s);
  }
};

CBattleRulesTroops g_battleRulesTroops;

// The force leaders' commands give the leaders' life, gauges and skills; a
// switch refreshes the status panels for the new force's tallies; a
// relocated player rides a companion group, warps or plans its route again.
class CBattleRulesForces final : public IBattleRulesForces {
 public:
  bool SwitchPlayerForce(u32 player, u32 force, bool retake) override {
    if (!g_pForceTable) return false;
    const bool switched = retake ? RetakePlayerForce(g_pForceTable, player, force)
                                 : ::SwitchPlayerForce(g_pForceTable, player, force);
    if (switched) adapters::ResetHudPanelTallies();
    return switched;
  }
  void UpdateForce(CForce* force, f32 s, f32 step, u32 modeMask) override { ::UpdateForce(force, s, step, modeMask); }
  bool LeaderGauges(const CForce* force, f32* gaugeA, f32* gaugeB) override {
    const SCharaStats* stats = LeaderStats(force);
    if (!stats) return false;
    *gaugeA = stats->gauge1.value;
    *gaugeB = stats->gauge2.value;
    return true;
  }
  bool ForceLife(const CForce* force, u32* life, u32* maxLife) override {
    GetForceLife(force, life, maxLife);
    return force && force->leaderTroop;
  }
  bool GetLeaderVitals(const CForce* force, SLeaderVitals* out) override {
    const SCharaStats* stats = LeaderStats(force);
    if (!stats) return false;
    *out = SLeaderVitals{static_cast<f32>(stats->life), static_cast<f32>(stats->maxLife), stats->gauge1.value,
                         stats->gauge1.max};
    return true;
  }
  void SetLeaderVitals(CForce* force, const SLeaderVitals& vitals) override {
    SCharaStats* stats = force->leaderCommand ? force->leaderCommand->GetCharacterStats() : nullptr;
    if (!stats) return;
    stats->life = stats->shownLife = SaturateToInt<i32>(vitals.life);
    stats->gauge1.value = vitals.gaugeA;
  }
  u32 LeaderSkillValue(const CForce* force, u32 skill) override {
    const CCharacter* c = force->leaderCommand ? force->leaderCommand->character : nullptr;
    return c && c->m_hits.abilities.Has(skill) ? c->m_hits.abilities.Level(skill) : 0u;
  }
  void JoinSpawnGroup(CForce* force, const f32 position[4]) override { ::JoinSpawnGroup(force, position); }
  void WarpLeaderCharacter(CForce* force, const f32 position[4]) override {
    WarpForceLeaderCharacter(force, position);
  }
  void ReplanLeaderRoute(CForce* force) override { ReplanForceLeaderRoute(force); }
  // For a player's rider on a kind-A troop's carrier, the carrier's group is
  // kept as the mount the rider's force rides.
  void RideRestoredUnit(CCharacter* restorer, CCharacter* unit) override {
    CAiCommand* rider = restorer->m_stats.aiCommand;
    const CAiCommand* carrier = unit->m_stats.aiCommand;
    if (rider->Has(kAiPlayerFlags) && carrier->Has(eACF_KIND_A)) adapters::EnterRiddenMount(rider, carrier);
  }

 private:
  static const SCharaStats* LeaderStats(const CForce* force) {
    return force->leaderCommand ? force->leaderCommand->GetCharacterStats() : nullptr;
  }
};

CBattleRulesForces g_battleRulesForces;

}  // namespace

namespace adapters {

void FillBattleRulesUnitRoles(SBattleRulesServices& r) {
  r.characters = &g_battleRulesCharacters;
  r.troops = &g_battleRulesTroops;
  r.forces = &g_battleRulesForces;
}

}  // namespace adapters
