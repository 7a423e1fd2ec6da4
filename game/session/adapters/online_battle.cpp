// The battle as the online layer reaches it: the battle-wide state
// (game/battle/state), the rules' officer, troop and force tables
// (game/battle/rules), the AI command table (game/ai), the battle world's
// characters and the battle's stage. Records of the running battle answer
// "none" while no battle world exists; the battle-wide words (players, mode,
// result, request id, unit records) are the session's and always answer.
#include "game/session/adapters/battle_indices.h"
#include "game/session/adapters/online_battle.h"
#include "game/session/adapters/battle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_remote.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/field_items.h"
#include "game/battle/rules/battle_event_online.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/online/net_sync.h"
#include "game/stage/stage.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_placements.h"

using adapters::CommandIndex;
using adapters::OfficerIndex;
using adapters::TroopIndex;

namespace {

constexpr u32 kLastGameMode = 3;
constexpr u16 kPairEventReaction = 280;
// How long a combo the other member reports stays up, in seconds (the hit
// code's own hold while the partner keeps hitting).
constexpr f32 kRemoteComboHoldSeconds = 3.0f;
// The levelled (gauge level) mode of a force's character: the state the
// force state record carries for the other player.
constexpr u64 kLinkedStateBit = kCharaStatsLevelled;
static_assert(kLinkedStateBit == u64{1} << 56);

// The records of a running battle exist only with its world.
bool InBattle() { return g_pBattleWorld && g_pOfficerTable && g_pTroopTable && g_pForceTable && g_pAiCommandTable; }

CTroop* TroopAt(u32 index) { return InBattle() ? g_pTroopTable->Get(index) : nullptr; }
CTroop* TroopInUse(u32 index) {
  CTroop* t = TroopAt(index);
  return t && t->IsInUse() ? t : nullptr;
}
COfficer* OfficerAt(u32 index) {
  if (!InBattle() || index >= g_pOfficerTable->GetCount()) return nullptr;
  COfficer* o = g_pOfficerTable->Get(index);
  return o && o->IsInUse() ? o : nullptr;
}
CAiCommand* CommandAt(u32 index) {
  CAiCommand* c = InBattle() ? g_pAiCommandTable->Get(index) : nullptr;
  return c && c->inUse ? c : nullptr;
}
CStageObject* StageObjectOf(u32 object) {
  const CStage* stage = InBattle() && g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageObjectSet* set = stage ? stage->GetActiveData() : nullptr;
  return set ? set->GetObject(object) : nullptr;
}
CCharacter* CharacterOf(u32 command) {
  CAiCommand* c = CommandAt(command);
  return c ? c->character : nullptr;
}


u32 CurrentPlayer() { return adapters::LocalPlayerIndex(); }

u16 LifeCounter(i64 life) { return static_cast<u16>(std::clamp<i64>(life, 1, 65535)); }

f32 ClampGauge(f32 value, f32 max) {
  if (!(value > 0.0f)) return 0.0f;  // NaN too
  return std::min(value, std::max(max, 0.0f));
}

class CNetBattleAdapter final : public INetBattle {
 public:
  // ---- battle-wide state -----------------------------------------------------
  u32 GetPlayerPerson(u32 slot) override {
    return slot < kBattlePlayerSlots ? g_BattleGlobals.playerCharacterIds[slot] : kNetNoPerson;
  }
  u64 GetBattleFlags() override { return g_BattleGlobals.flags; }
  i32 GetBattleResult() override { return static_cast<i32>(g_BattleGlobals.result); }
  u32 GetGameMode() override { return g_BattleGlobals.gameMode; }
  // The message's "event" is the event set and its "entry" the set's event:
  // a start-up event is each member's own, never relayed.
  bool IsEventEntryLocalOnly(u32 event, u32 entry) override { return IsStartUpEvent(event, entry); }
  void ApplyRoomEntry(u32 scenario) override {
    // The scenario change clears the battle's online words too.
    if (scenario <= kBattleScenarioNone) SetScenario(scenario);
  }
  void SetGameMode(u32 mode) override {
    // Only the word: a mode the tables do not know is not taken.
    if (mode <= kLastGameMode) g_BattleGlobals.gameMode = mode;
  }
  u32 GetBattleRequestId() override { return g_BattleGlobals.requestId; }
  u32 GetCurrentPlayer() override { return CurrentPlayer(); }

  bool GetUnitRecord(u32 slot, NetUnitRecord* out) override {
    if (slot >= kBattlePlayerSlots) return false;
    const SForceUnitRecord& r = g_BattleGlobals.forceUnitRecords[slot];
    out->person = g_BattleGlobals.playerCharacterIds[slot];
    static_assert(sizeof(out->growth) == sizeof(r.growth) && sizeof(out->weapon) == sizeof(r.weapon));
    std::memcpy(&out->growth, r.growth, sizeof(r.growth));
    std::memcpy(&out->weapon, r.weapon, sizeof(r.weapon));
    out->custom = m_custom[slot];
    return true;
  }
  bool SetupUnitRecord(u32 slot, const NetUnitRecord& record) override {
    if (slot >= kBattlePlayerSlots || record.person > kBattleCustomChara) return false;
    SetPlayerCharacter(slot, record.person, false);
    FillForceUnitRecordFrom(&g_BattleGlobals.forceUnitRecords[slot], record.growth, record.weapon, nullptr);
    m_custom[slot] = record.custom;
    return true;
  }

  bool IsEventPhaseActive(bool* active) override {
    const CBattleEventSystem* system = GetBattleEventSystem();
    if (system) *active = system->IsPhaseActive();
    return system != nullptr;
  }
  bool SetEventPhase(i32 phase) override {
    CBattleEventSystem* system = GetBattleEventSystem();
    if (!system) return false;
    system->SetOutcome(static_cast<u32>(phase), 0);  // not sent back
    return true;
  }
  void SetBattleResult(i32 result) override { ::SetBattleResult(static_cast<u32>(result)); }

  bool MirrorPairEvent(u32 player) override {
    CCharacter* c = g_pBattleWorld && player < 2 ? g_pBattleWorld->m_playerCharacters[player] : nullptr;
    if (!c) return false;
    c->m_stateB |= kCharaStateBViewRequest44;
    // At its command's place (where the other member reported it), then the
    // pair reaction: request 280 with state bit 4. The character's action
    // code reads no reaction flag byte beside the request, so none is kept.
    if (c->m_stats.aiCommand) (void)WarpCharacterToCommand(c->m_stats.aiCommand);
    c->RequestMotion(kPairEventReaction);
    return true;
  }

  // ---- records -------------------------------------------------------------------
  u32 GetOfficerCount() override { return InBattle() ? g_pOfficerTable->GetCount() : 0; }
  bool GetOfficer(u32 index, NetOfficerView* out) override {
    const COfficer* o = OfficerAt(index);
    if (!o) return false;
    out->flags = static_cast<u32>(o->state);
    // Officers on the field keep their life in step; absent ones send nothing.
    out->state = o->IsPresent() ? 0 : 3;
    out->troop = TroopIndex(o->firstTroop);
    return true;
  }
  bool GetTroop(u32 index, NetTroopView* out) override {
    const CTroop* t = TroopAt(index);
    if (!t) return false;
    out->flags = t->flags;
    out->side = t->side;
    out->strength = t->leaderLife;
    out->specialClass = t->Has(eTF_SPECIAL_UNIT);
    out->firstCommand = CommandIndex(t->firstCommand);
    return true;
  }
  bool GetAiCommand(u32 index, NetCommandView* out) override {
    const CAiCommand* c = CommandAt(index);
    if (!c) return false;
    const CCharacter* ch = c->character;
    out->flags = static_cast<u32>(c->flags);
    out->troop = TroopIndex(c->troop);
    out->officer = OfficerIndex(c->GetOfficer());
    out->hasCharacter = ch != nullptr;
    out->life = ch ? static_cast<u32>(std::max(ch->m_stats.life, 0)) : 0;
    out->characterSpecial = ch && ch->IsSpecialActionActive();
    out->partSpecial = false;
    out->motionValue = 0;
    return true;
  }
  bool GetPlayerForce(NetForceView* out) override {
    const CForce* f = InBattle() ? g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[CurrentPlayer()]) : nullptr;
    if (!f) return false;
    for (u32 i = 0; i < 2; ++i) {
      out->keys[i] = f->slotAreas[i];
      out->values[i] = f->slotCounters[i];
    }
    out->counters[0] = f->tallyC;
    out->counters[1] = f->tallyD;
    out->counters[2] = f->word84;
    out->hasLinkedUnit = f->character != nullptr;
    out->linkedUnitState = f->character ? f->character->m_stats.flags : 0;
    return true;
  }

  // ---- troops ----------------------------------------------------------------------
  bool SetTroopFlags(u32 troop, u64 set, u64 clear) override {
    CTroop* t = TroopAt(troop);
    if (!t) return false;
    t->flags = (t->flags | set) & ~clear;
    t->MarkDirty();
    return true;
  }
  bool MoveTroop(u32 troop, f32 x, f32, f32 z) override {
    CTroop* t = TroopInUse(troop);
    if (!t || !std::isfinite(x) || !std::isfinite(z)) return false;
    const f32 dx = t->destX - x;
    const f32 dz = t->destZ - z;
    if (dx * dx + dz * dz < 250000.0f) return true;  // already heading there
    SetTroopMoveTarget(t, 1, x, z);
    t->MarkDirty();
    return true;
  }
  bool ReduceTroopStrength(u32 troop, u32 amount) override {
    CTroop* t = TroopInUse(troop);
    if (!t) return false;
    (void)DamageTroopLeader(t, amount);
    return true;
  }
  bool SetTroopStrength(u32 troop, u32 strength, bool add) override {
    CTroop* t = TroopInUse(troop);
    if (!t) return false;
    if (add) {
      (void)HealTroopLeader(t, strength);
    } else if (strength < t->leaderLife) {
      (void)DamageTroopLeader(t, t->leaderLife - strength);
    } else {
      (void)HealTroopLeader(t, strength - t->leaderLife);
    }
    return true;
  }
  // The troop records keep no linked record with defeat flags of their own.
  bool SetTroopDefeatFlags(u32) override { NotBuilt(EStandIn::kSetTroopDefeatFlags); return false; }
  bool DefeatTroop(u32 troop, i32 attacker, u32) override {
    CTroop* t = TroopInUse(troop);
    if (!t) return false;
    const CTroop* a = attacker >= 0 ? TroopInUse(static_cast<u32>(attacker)) : nullptr;
    if (a && a->officer) {
      const STroopDefeater defeater{a->flags & kTroopPlayerBits, a->officer};
      TroopLost(g_pTroopTable, t, &defeater);
    } else {
      TroopDefeated(g_pTroopTable, t);
    }
    return true;
  }
  i32 FindDefaultAttacker(u32 side, u32 sender, u32 troopSide) override {
    if (!InBattle()) return -1;
    if (side == 1) {
      const CForce* f = g_pForceTable->Get(sender);
      return f ? TroopIndex(f->leaderTroop) : -1;
    }
    for (u32 i = 0; i < kTroopCount; ++i) {
      const CTroop* t = g_pTroopTable->Get(i);
      if (t->IsInUse() && t->side != troopSide) return static_cast<i32>(i);
    }
    return -1;
  }

  // ---- the AI commands' characters -------------------------------------------------
  bool DamageCommandCharacter(u32 command, i32 damage) override {
    CAiCommand* c = CommandAt(command);
    CCharacter* ch = c ? c->character : nullptr;
    if (!ch) return false;
    SCharaStats& s = ch->m_stats;
    const i64 before = s.life;
    const i64 life = std::clamp<i64>(before - damage, 1, std::max(s.maxLife, 1));
    if (life < before) ch->AddDamageTally(static_cast<u64>(before - life));
    s.life = s.shownLife = static_cast<i32>(life);
    c->lastLife = LifeCounter(i64{c->lastLife} - damage);
    return true;
  }
  bool KillCommandCharacter(u32 command, i32 attacker, bool) override {
    CAiCommand* c = CommandAt(command);
    if (!c || !c->character) return false;
    CCharacter* killer = nullptr;
    if (const CTroop* a = attacker >= 0 ? TroopInUse(static_cast<u32>(attacker)) : nullptr) {
      killer = a->firstCommand && a->firstCommand->inUse ? a->firstCommand->character : nullptr;
    }
    // The other member defeated it: the local update counts no defeat of its own.
    c->remote.flags |= 2u;
    if (killer) c->character->m_lastStriker = killer;
    c->character->Kill(killer);
    return true;
  }
  bool SetCommandLife(u32 command, u32 life, bool add) override {
    CAiCommand* c = CommandAt(command);
    CCharacter* ch = c && !c->Has(eACF_LEAVING) ? c->character : nullptr;
    if (!ch) return false;
    SCharaStats& s = ch->m_stats;
    const i64 to = add ? i64{s.life} + life : i64{life};
    s.life = s.shownLife = static_cast<i32>(std::clamp<i64>(to, 0, std::max(s.maxLife, 0)));
    c->lastLife = LifeCounter(life);
    return true;
  }
  i32 NextChainCommand(u32 command) override {
    const CAiCommand* c = CommandAt(command);
    return c ? CommandIndex(c->next) : -1;
  }

  // ---- officers and tallies ---------------------------------------------------------
  bool AddSideTally(u32 side, u32 amount) override {
    if (side >= 2) return false;
    // The host's gauge change (its two's complement), applied with the next
    // frame's gauges.
    u32& carry = g_BattleGlobals.sideGaugeCarry[side];
    const i64 sum = i64{static_cast<i32>(carry)} + static_cast<i32>(amount);
    carry = static_cast<u32>(static_cast<i32>(std::clamp<i64>(sum, INT32_MIN, INT32_MAX)));
    return true;
  }
  bool GetOfficerKillCount(u32 officer, u32* count) override {
    const COfficer* o = OfficerAt(officer);
    if (o) *count = o->koCount;
    return o != nullptr;
  }
  bool AddOfficerKillCount(u32 officer, u32 amount) override {
    COfficer* o = OfficerAt(officer);
    if (!o) return false;
    (void)::AddOfficerKillCount(g_pOfficerTable, o, amount);
    return true;
  }
  bool AddSideKillCount(u32 officer, u32 amount) override {
    const COfficer* o = OfficerAt(officer);
    if (!o || o->side >= 2) return false;
    ::AddSideKillCount(o->side, amount);
    return true;
  }
  // The command takes the position (on the ground of the route grid) and
  // the direction (cos a, 0, sin a); its remote update steers or snaps the
  // character there.
  bool ApplyRemoteCommandState(u32 command, const OfficerStateRecord& r) override {
    CAiCommand* c = CommandAt(command);
    if (!c || !std::isfinite(r.position[0]) || !std::isfinite(r.position[2]) || !std::isfinite(r.angle)) return false;
    SetRemoteAction(c, r.byteA);
    SetRemoteMounted(c, r.byteB);
    orgl::S_FLOAT_VECTOR4 at{r.position[0], r.position[1], r.position[2], 1.0f};
    if (const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr)
      at.y = GetGroundHeight(stage, at, 1.0f, nullptr, 1);
    SetRemoteDestination(c, at);
    SetRemoteFacing(c, std::cos(r.angle), std::sin(r.angle));
    if (CCharacter* ch = c->character) {
      ch->m_stats.gauge1.value = ClampGauge(r.valueA, ch->m_stats.gauge1.max);
      ch->m_stats.gauge2.value = ClampGauge(r.valueB, ch->m_stats.gauge2.max);
    }
    return true;
  }
  void HoldCombo() override {
    if (g_pBattleWorld) g_pBattleWorld->m_comboTimer = std::max(g_pBattleWorld->m_comboTimer, kRemoteComboHoldSeconds);
  }
  bool GetCommandTargetState(u32 command, bool* locked, bool* inSpecial) override {
    const CCharacter* ch = CharacterOf(command);
    if (!ch) return false;
    *locked = ch->m_lockOnTarget != nullptr;
    *inSpecial = ch->IsSpecialActionActive();
    return true;
  }

  // ---- forces and the stage ---------------------------------------------------------
  // A force command is the effect of a field item the partner collected:
  // the force takes it quietly and this side's copy of the item goes.
  bool RunForceCommand(u32 force, u32 key, u32 command, u32 argument) override {
    if (!InBattle()) return false;
    ApplyForceEffect(g_pForceTable->Get(force), command, false, false, argument);
    if (CFieldItemField* items = g_pBattleWorld->m_fieldItemField)
      (void)items->SetItemCollected(static_cast<i32>(key), command);
    return true;
  }
  bool SetOtherForceState(const u32 keys[2], const u32 values[2], const u32 counters[3], bool linked) override {
    if (!InBattle()) return false;
    CForce* f = g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[CurrentPlayer()] != 0 ? 0 : 1);
    for (u32 i = 0; i < 2; ++i) {
      f->slotAreas[i] = keys[i];
      f->slotCounters[i] = values[i];
    }
    f->tallyC = counters[0];
    f->tallyD = counters[1];
    f->word84 = counters[2];
    if (CCharacter* ch = f->character) {
      if (linked)
        ch->m_stats.flags |= kLinkedStateBit;
      else
        ch->m_stats.flags &= ~kLinkedStateBit;
    }
    return true;
  }
  bool DamageStageObject(i32 slot) override {
    CStage* stage = InBattle() && g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    if (!stage || slot < 0 || static_cast<u32>(slot) >= kStageAreaSlots) return false;
    stage->DecrementSlotCounter(static_cast<u32>(slot));
    return true;
  }
  // An object of the active stage data by its id; its parts keep no kind
  // or side bytes, so it counts as an object without parts.
  bool GetStageObject(u32 object, NetStageObjectView* out) override {
    if (!StageObjectOf(object)) return false;
    *out = NetStageObjectView{0, 0, nullptr};
    return true;
  }
  // Its counter cleared and moved to the position, turned to face the
  // direction, its scale kept.
  bool MoveStageObject(u32 object, const f32 position[3], const f32 direction[3]) override {
    CStageObject* o = StageObjectOf(object);
    if (!o) return false;
    for (u32 i = 0; i < 3; ++i)
      if (!std::isfinite(position[i]) || !std::isfinite(direction[i])) return false;
    CStageObjectSet* set = g_pBattleMain->m_stage->GetActiveData();
    set->SetObjectCounter(object, 0);
    StageObjectTransform t{};
    const StageObjectRecord* record = o->Record();
    for (u32 i = 0; i < 3; ++i) {
      t.position[i] = position[i];
      const f32* row = record ? record->world.m[i] : nullptr;
      t.scale[i] = row ? std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]) : 1.0f;
    }
    const bool turned = direction[0] != 0.0f || direction[2] != 0.0f;
    t.rotation[1] = turned ? std::atan2(direction[0], direction[2]) : 0.0f;
    o->SetTransform(t);
    return true;
  }

 private:
  CCharaLookRecord m_custom[kBattlePlayerSlots]{};
};

CNetBattleAdapter g_netBattle;

}  // namespace

namespace adapters {

INetBattle* NetBattle() { return &g_netBattle; }

}  // namespace adapters
