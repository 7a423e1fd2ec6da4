// Runs one event action (the flow and move families above all) with
// fuzzer-chosen id, parameters, force class, set index and event flags
// (normal, immediate, start-up or preparatory) in game modes 1-3 against a
// small battle (officers with troops, two forces, a stage map with areas and
// a stronghold), then three restricted-cell sweeps: nothing is written
// outside its table and the restriction grid is empty after the sweeps.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_managers_test_support.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// Two bytes of action id, ten 16-bit parameters, then one byte each for mode, force class and set
// index.
constexpr size_t kInputSize = 2 + 20 + 3;

struct ActionFuzzWorld {
  CGameDataTestEnvironment env;
  std::optional<::test::StageMapFixture> map;
  // Set-up failures abort instead of returning, since a world that is only half built would let
  // inputs pass without testing anything.
  ActionFuzzWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !SetupGameDataTables()) std::abort();
    talv::fixtures::BattleStage stage;
    stage.width = stage.height = 6;
    // Area 0 holds cell (0, 0) and area 1 cell (5, 5). The areaHoldsCell fake below repeats this
    // as area * 5, so the two must be changed together.
    stage.areaCells = {{0, 0}, {5, 5}};
    stage.closedFineCells = {{7, 7}, {12, 3}};
    stage.strongholds.push_back({1, 1, false, 0, false});
    map.emplace(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
    (*map).SetUp();
    if (!::test::InstallBattleManagers(&env.mainHeap) || !::test::InstallBattleEventHudState(&env.mainHeap) ||
        !::test::InstallBattleTextManager(&env.mainHeap))
      std::abort();
    SBattleRulesServices& s = g_BattleRulesServices;
    stageMap.areaHoldsCell = [](u32 area, u32 x, u32 z) { return area < 2 && x == area * 5 && z == area * 5; };
    stageMap.stageAreaCount = [](u32* defaultArea) {
      *defaultArea = 0;
      return 2u;
    };
    s.stageMap = &stageMap;
    // Gates 0-3 exist, and their numbers spread the cases. Gate 2 has conditions {2, 0} and a
    // state other than 0, so the gate action treats it as held and turns even a request to open it
    // into a close.
    eventStage.stageGate = [](u32 gate, SEventGate* out) {
      if (gate > 3) return false;
      *out = {{static_cast<u16>(gate), static_cast<u16>(gate & 1)}, static_cast<u8>(gate & 2)};
      return true;
    };
    // Gate changes are dropped. The fake derives a gate's state from its number, so no input can
    // affect the next one through a gate.
    eventStage.applyStageGate = [](u32, bool) {};
    eventStage.findStageEntryZone = [](u32 x, u32 z, u32* entry, f32 a[2], f32 b[2]) {
      *entry = x + z;
      a[0] = a[1] = 1000.0f;
      b[0] = b[1] = 3000.0f;
      return true;
    };
    s.eventStage = &eventStage;
  }
  // The global services keep plain pointers to these two fakes, so the world must neither move nor
  // be destroyed while inputs run.
  test::RulesEventStageFake eventStage;
  test::RulesStageMapFake stageMap;
};

ActionFuzzWorld& FuzzWorld() {
  // Built on the first call and kept for the whole process. What an input may change is put back
  // by ResetBattle.
  static ActionFuzzWorld world;
  return world;
}

// Four officers with troops: a player's, an ally, two enemies (one led by a
// force), at known cells.
void ResetBattle(u32 gameMode) {
  SBattleGlobals& g = g_BattleGlobals;
  // Clears the queued cutscenes and the music state as well, so a crash can be reproduced from its
  // single input.
  g = SBattleGlobals{};
  g.gameMode = gameMode;
  ResetOfficerTable(g_pOfficerTable);
  ResetTroopTable(g_pTroopTable);
  ResetForceTable(g_pForceTable);
  for (u32 i = 0; i < kSpawnGroupCount; ++i) g_pSpawnGroups[i] = SSpawnGroup{};
  g_pBattleEventHudState->Data() = SBattleEventHudData{};
  CStageMap* map = CStageMap::Get();
  std::memset(map->GetEventCellFlags(), 0, 256);
  map->SetEventCountdown(0);
  struct Placement {
    u32 side;
    u64 bits;
    f32 x, z;
    u32 subordinates;
  };
  // Positions are centres of 5000-unit cells: 7500 is cell 1, 22500 is cell 4. The four officers
  // stand in cells (1, 1), (2, 0), (3, 3) and (0, 4), inside the 6 by 6 stage.
  static constexpr Placement kOfficers[] = {{0, eOS_PLAYER1, 7500.0f, 7500.0f, 1},
                                            {0, 0, 12500.0f, 2500.0f, 0},
                                            {1, 0, 17500.0f, 17500.0f, 2},
                                            {1, 0, 2500.0f, 22500.0f, 0}};
  g_pOfficerTable->SetCount(std::size(kOfficers));
  for (u32 i = 0; i < std::size(kOfficers); ++i) {
    const Placement& p = kOfficers[i];
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | eOS_PLACED | p.bits;
    o->person = 500 + i;
    o->side = p.side;
    o->troopCount = p.subordinates;
    o->troopCapacity = 15;
    o->troopKind = 6;
    o->direction = 2;
    o->moveMode = 1;
    o->homeX = p.x;
    o->homeZ = p.z;
    // Troops are created last, once the officer's count, kind and home position are set.
    if (!CreateOfficerTroops(g_pTroopTable, o)) std::abort();
  }
  // Forces 1 and 3 are given no leader, so actions that select a force also meet leaderless ones.
  if (!AttachForceLeader(g_pForceTable->Get(0), 0, g_pOfficerTable->Get(0), true)) std::abort();
  if (!AttachForceLeader(g_pForceTable->Get(2), 2, g_pOfficerTable->Get(2), false)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kInputSize) return 0;
  FuzzWorld();
  const u8 mode = data[22];
  // The mode byte is used several times: its remainder by 3 picks the game mode, bits 2-3 the
  // event flags and bit 4 the last argument of the action. A value of 4 gives game mode 2 with
  // flags 1.
  ResetBattle(1 + mode % 3);
  SEventAction action;
  // The remainder keeps ids within 0-159, which takes in the highest flow action, 142, and ids
  // without a flow action.
  action.id = (data[0] | data[1] << 8) % 160u;
  std::memcpy(action.p, data + 2, sizeof(action.p));
  CBattleEvent event;
  event.flags = (mode >> 2) & 3;
  const u32 forceClass = data[23] % 5;
  const u32 setIndex = data[24] % 3;
  PerformEventAction(action, event, forceClass, setIndex, (mode & 0x10) != 0);
  if (GetRestrictionSweepsLeft() > kRestrictionSweeps) std::abort();
  // Runs the full number of sweeps whatever the action did, after which no cell may still be
  // restricted for either side.
  for (u32 i = 0; i < kRestrictionSweeps; ++i) SweepRestrictedCells();
  for (i32 x = 0; x < static_cast<i32>(kRestrictionGrid); ++x)
    for (i32 z = 0; z < static_cast<i32>(kRestrictionGrid); ++z)
      if (IsCellRestricted(x, z, kRestrictionEitherSide)) std::abort();
  if (CStageMap::Get()->GetRouteStopCount() > kStageMapRouteStops) std::abort();
  // Start-up cutscene requests are appended to a fixed array, so the count may reach its size but
  // not pass it.
  if (g_BattleGlobals.queuedCutsceneCount > std::size(g_BattleGlobals.queuedCutscenes)) std::abort();
  return 0;
}

int TalvFuzzRegressCost() { return 4; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  struct Seed {
    u16 id;
    std::vector<u16> params;
    u8 mode, forceClass;
  };
  // The first seed restricts the rectangle (0, 0)-(5, 5), the whole stage, for side 1. Id 96 needs
  // mode 2, which selects game mode 3, because RestrictArea returns at once in the other modes.
  const Seed seeds[] = {
      {62, {1, 0, 0, 5, 5}, 0, 4},       {64, {1, 1, 4, 3}, 1, 4},      {33, {2, 17, 17}, 0, 4},
      {34, {2, 3, 3, 1}, 2, 4},          {81, {3, 1, 1}, 0, 4},         {80, {256, 0}, 0, 0},
      {17, {0}, 1 << 2, 4},              {65, {5, 1, 0, 0, 3, 3}, 0, 4}, {59, {1, 2, 3, 4, 5, 6}, 1 << 2, 4},
      {15, {1, 1}, 0, 4},                {67, {1, 5, 3}, 0, 4},         {96, {1, 0}, 2, 4},
      {2, {1, 0, 0, 1}, 0, 4},           {110, {1, 1}, 0, 4},           {31, {257, 2, 2}, 0, 4},
  };
  std::vector<std::vector<std::uint8_t>> out;
  for (const Seed& s : seeds) {
    std::vector<u8> b(kInputSize, 0);
    b[0] = static_cast<u8>(s.id);
    b[1] = static_cast<u8>(s.id >> 8);
    // Parameter i goes to bytes 2 + 2 * i and the next. More than ten would run into the mode byte
    // at 22. Byte 24 stays 0, so seeds use set index 0.
    for (size_t i = 0; i < s.params.size(); ++i) std::memcpy(&b[2 + 2 * i], &s.params[i], 2);
    b[22] = s.mode;
    b[23] = s.forceClass;
    out.push_back(std::move(b));
  }
  return out;
}
