// The event conditions' world (g_BattleRulesServices.eventWorld): the
// characters and AI commands of spawned troops, the force leaders' commands,
// the battle world's combo count, the stage map's small points, the stage's
// object groups, the scenario event system and the stage result. Without the
// object an operation reads it keeps the interface's answer (not there).
#include "game/session/adapters/event_world.h"

#include "game/ai/ai_command.h"
#include "game/ai/ai_force.h"
#include "game/ai/ai_state.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/objective_table.h"
#include <algorithm>
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/stage.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object.h"

namespace {

// The leader's command of a spawned troop; null while the troop is folded
// into its record.
const CAiCommand* LeaderCommand(const CTroop* troop) {
  return troop && troop->IsSpawned() ? troop->firstCommand : nullptr;
}

const CCharacter* LeaderCharacter(const CTroop* troop) {
  const CAiCommand* command = LeaderCommand(troop);
  return command ? command->character : nullptr;
}

bool Bit(u64 word, u32 bit) { return bit < 64 && ((word >> bit) & 1) != 0; }

// The force the officer leads.
const CForce* LedForce(const COfficer* officer) {
  if (!officer || !g_pForceTable) return nullptr;
  for (u32 f = 0; f < kForceCount; ++f) {
    const CForce* force = g_pForceTable->Get(f);
    if (force && force->leader == officer) return force;
  }
  return nullptr;
}

const CObjectiveTable* Table() {
  CBattleEventSystem* system = GetBattleEventSystem();
  return system ? system->GetObjectiveTable() : nullptr;
}

const SObjective* Objective(u32 objective) {
  const CObjectiveTable* table = Table();
  return table ? table->Get(objective) : nullptr;
}

class CEventWorld final : public IEventWorld {
 public:
  bool GetTroopCharacterLife(const CTroop* troop, u32* percent) override {
    const CAiCommand* command = LeaderCommand(troop);
    const SCharaStats* stats = command ? command->GetCharacterStats() : nullptr;
    if (!stats || stats->maxLife <= 0) return false;
    *percent = stats->life <= 0 ? 0u : static_cast<u32>(i64{stats->life} * 100 / stats->maxLife);
    return true;
  }

  bool TestTroopCharacterState(const CTroop* troop, u32 bit, bool* set) override {
    const CCharacter* c = LeaderCharacter(troop);
    if (!c || bit >= 64) return false;
    *set = Bit(c->m_stateA, bit);
    return true;
  }

  bool TestTroopCharacterStats(const CTroop* troop, u32 bit, bool* set) override {
    const CAiCommand* command = LeaderCommand(troop);
    const SCharaStats* stats = command ? command->GetCharacterStats() : nullptr;
    if (!stats || bit >= 64) return false;
    *set = Bit(stats->flags, bit);
    return true;
  }

  bool GetTroopCharacterPosition(const CTroop* troop, f32* x, f32* z) override {
    const CAiCommand* command = LeaderCommand(troop);
    if (!command || !command->character) return false;
    const orgl::S_FLOAT_VECTOR4 p = command->GetPosition();
    *x = p.x;
    *z = p.z;
    return true;
  }

  bool TestLeaderState(const COfficer* leader, u32 test, bool* set) override {
    const CForce* force = LedForce(leader);
    const CAiCommand* command = force ? force->leaderCommand : nullptr;
    const CCharacter* c = command ? command->character : nullptr;
    if (!c) return false;
    switch (test) {
      case 0: *set = IsLeaderRidingGroupUnitA(force); return true;
      case 1: *set = IsLeaderRidingGroupUnitB(force); return true;
      case 3: *set = c->IsNotInSpecialAction() == 0; return true;
      case 6:
        if (!command->state) return false;
        *set = command->state->IsInSpecialAction();
        return true;
      case 7: *set = Bit(c->m_stateD, 32); return true;
      case 9: *set = (command->flags & (eACF_PLAYER1 | eACF_PLAYER2)) != 0; return true;
      // The special gauge is gauge 1 (1000 a bar); the two values after it
      // are gauge 2's maximum and value.
      case 5: *set = c->m_stats.gauge1.value >= 1000.0f; return true;
      case 8: *set = c->m_stats.gauge2.value == c->m_stats.gauge2.max; return true;
      default: return false;
    }
  }

  bool GetComboCount(u32* count) override {
    if (!g_pBattleWorld) return false;
    const i32 combo = g_pBattleWorld->GetComboCount();
    *count = combo < 0 ? 0u : static_cast<u32>(combo);
    return true;
  }

  // A small stage point is blocked while its gate's passage is shut (or its
  // cell is missing or not walkable).
  bool IsPointCellBlocked(u32 point, bool* blocked) override {
    const CStageMap* map = GetBattleStageMap();
    if (!map) return false;
    *blocked = map->IsGateClosed(point);
    return true;
  }

  // The battle's stage answers for its object groups (stage groups are u16
  // ids, kStageNoGroup meaning none).
  bool IsStageObjectGroupDown(u32 group, bool* down) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    if (!stage) return false;
    *down = group < kStageNoGroup && stage->IsObjectGroupDown(static_cast<i32>(group));
    return true;
  }

  // The battle event system's objective table.
  bool GetObjectiveState(u32 objective, u32* state) override {
    const SObjective* o = Objective(objective);
    if (!o) return false;
    *state = o->state;
    return true;
  }
  bool GetObjectiveProgress(u32 objective, u32* kind, u32* progress) override {
    const SObjective* o = Objective(objective);
    if (!o) return false;
    *kind = o->counter.kind;
    *progress = static_cast<u32>(std::max(GetCounterProgress(Table(), o->counter), 0));
    return true;
  }
  u32 GetObjectiveCount() override { return Table() ? Table()->Count() : 0; }

  bool GetScenarioEventState(u32 set, u32 index, u32* state) override {
    CScenarioEventSystem* system = GetScenarioEventSystem();
    CBattleEventSet* events = system ? system->GetEventSet(set) : nullptr;
    if (!events || index >= events->EventCount()) return false;
    *state = events->GetState(index);
    return true;
  }

  bool GetStageResultWar(u32* war) override {
    const i32 w = GetStageResultState().war;
    if (w < 0) return false;
    *war = static_cast<u32>(w);
    return true;
  }
};

CEventWorld g_eventWorld;

}  // namespace

namespace adapters {

IEventWorld* EventWorld() { return &g_eventWorld; }

}  // namespace adapters
