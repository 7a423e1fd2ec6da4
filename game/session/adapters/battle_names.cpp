// The battle texts' name sources over the game data's text lists, the
// current scenario's record and the battle's stage map.
#include "game/session/adapters/battle_names.h"

#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/texts.h"
#include "game/stage/stage_map.h"

namespace adapters {
namespace {

// Scenario record bytes: 46-47 the two side characters, 48-52 and 53-57
// the force groups (armies) of side 0 and of side 1.
constexpr u32 kSideCharaByte = 46;
constexpr u32 kGroupListByte = 48;
constexpr u32 kGroupListLength = 5;

const u8* CurrentScenario() {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
  return record ? reinterpret_cast<const u8*>(record) : nullptr;
}

bool WritePlaceName(u32 entry, u32 form, char* out, u32 outSize) {
  if (!out || !outSize) return false;
  GetTitleText(entry, out, outSize, form != 0);
  return true;
}

// The rules' name sources.
class CBattleRulesNames final : public IBattleRulesNames {
 public:
  const char* GeneralText(u32 entry) override { return GetGeneralText(entry); }
  // The army names; the texts do the scenario's substitution of entry 1 themselves.
  const char* ForceGroupName(u32 entry) override {
    return entry < 0x80000000u ? GetShortText(static_cast<i32>(entry), false) : "";
  }
  bool ScenarioFlag2() override {
    const u8* record = CurrentScenario();
    return record && (record[0] & kScenarioFlagNameSubstitution) != 0;
  }
  i32 ScenarioGroupListOf(u32 group) override {
    const u8* record = CurrentScenario();
    if (!record) return -1;
    for (i32 list = 1; list >= 0; --list)
      for (u32 i = 0; i < kGroupListLength; ++i)
        if (record[kGroupListByte + kGroupListLength * static_cast<u32>(list) + i] == group) return list;
    return -1;
  }
  // A side's name is the name of the scenario's character for that side.
  const char* SideName(u32 side, bool) override {
    const u8* record = CurrentScenario();
    return record && side < 2 ? GetCharaNameText(record[kSideCharaByte + side]) : "";
  }
  // Stage point names are place names: a large point (a stronghold) by its
  // record's id, a small point (a gate) by its gate id.
  bool LargePointName(u32 point, u32 form, char* out, u32 outSize) override {
    const CStageMap* map = GetBattleStageMap();
    return map && map->IsPointValid(point) && WritePlaceName(map->GetPoint(point)->id, form, out, outSize);
  }
  bool SmallPointName(u32 point, u32 form, char* out, u32 outSize) override {
    const CStageMap* map = GetBattleStageMap();
    const StageGate* gate = map ? map->GetGate(point) : nullptr;
    return gate && gate->kind != kStageGateUnused && WritePlaceName(gate->id, form, out, outSize);
  }
  u32 PlayerPortrait(u32 force) override { return GetCustomPortraitValue(force); }
  // Persons from the person table (the player-made ones 1929-1932 from the
  // battle's custom persons), the players' name records and the playable
  // characters' names.
  void PersonName(u32 person, u32 part, char* out, u32 outSize) override {
    GameDataPersonName(person, part, out, outSize);
  }
  void PlayerName(u32 force, u32 part, char* out, u32 outSize) override {
    GameDataPlayerName(force, part, out, outSize);
  }
  void CharaName(u32 chara, char* out, u32 outSize) override { GameDataCharaName(chara, out, outSize); }
};

CBattleRulesNames g_battleRulesNames;

}  // namespace

IBattleRulesNames* BattleRulesNames() { return &g_battleRulesNames; }

}  // namespace adapters
