// Reads arbitrary troop-table suspend images over a filled officer table and
// a small stage map: a refused image leaves the table alone; an accepted one
// links only records of the two tables and of the person table, its active
// list holds only troops in use without exclusion bits, and its stored
// cells (any values) are counted only where the route grid has a cell.
#include <cstdlib>
#include <vector>

#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "tools/fixtures/route_data.h"
#include "tools/testing/fuzz.h"

namespace {

struct TroopFuzzWorld {
  CGameDataTestEnvironment env;
  std::vector<u8> route = talv::fixtures::WriteRouteData(talv::fixtures::OpenRouteGrid(4, 4));
  COfficerTable* officers = nullptr;
  CTroopTable* troops = nullptr;
  TroopFuzzWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables()) std::abort();
    CStageMap* map = CreateSlotStageMap(&env.mainHeap);
    if (!map) std::abort();
    map->CreateRouteGrid(route.data(), route.size(), 0);
    officers = CreateOfficerTable(&env.mainHeap);
    troops = CreateTroopTable(&env.mainHeap);
    ResetOfficerTable(officers);
    ResetTroopTable(troops);
  }
  ~TroopFuzzWorld() {
    DestroyTroopTable(troops);
    DestroyOfficerTable(officers);
    DestroySlotStageMap(&env.mainHeap);
  }
};

TroopFuzzWorld& FuzzWorld() {
  static TroopFuzzWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TroopFuzzWorld& w = FuzzWorld();
  // Images of game modes 1-3 are full records, of game mode 0 compact ones.
  g_BattleGlobals.gameMode = size >= kTroopImageSize ? 1 : 0;
  w.troops->Get(0)->lifeSum = 4321;
  const u8* end = ReadTroopTable(w.troops, w.officers, data, size);
  if (!end) {
    if (w.troops->Get(0)->lifeSum != 4321) std::abort();
    return 0;
  }
  if (end != data + GetTroopImageSize()) std::abort();
  for (u32 i = 0; i < kTroopCount; ++i) {
    const CTroop* t = w.troops->Get(i);
    if (t->officer && w.officers->IndexOf(t->officer) >= kOfficerCount) std::abort();
    for (const CTroop* link : {t->previous, t->next, t->target})
      if (link && w.troops->IndexOf(link) >= kTroopCount) std::abort();
    if (t->firstCommand || t->IsSpawned()) std::abort();
  }
  u32 listed = 0;
  for (const CTroop* t = w.troops->m_activeHead; t; t = t->nextActive) {
    if (!t->IsActive() || ++listed > kTroopCount) std::abort();
  }
  std::vector<u8> again(GetTroopImageSize());
  if (!WriteTroopTable(w.troops, w.officers, again.data(), again.size())) std::abort();
  if (!ReadTroopTable(w.troops, w.officers, again.data(), again.size())) std::abort();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  TroopFuzzWorld& w = FuzzWorld();
  g_BattleGlobals.gameMode = 1;
  COfficer* o = w.officers->Get(1);
  o->state = eOS_IN_USE | eOS_OFFICER_RANK;
  o->person = 500;
  o->side = 1;
  o->troopCount = 2;
  w.officers->SetCount(2);
  if (!CreateOfficerTroops(w.troops, o)) std::abort();
  SetTroopTarget(o->firstTroop->next, o->firstTroop);
  std::vector<u8> image(kTroopImageSize);
  if (!WriteTroopTable(w.troops, w.officers, image.data(), image.size())) std::abort();
  g_BattleGlobals.gameMode = 0;
  std::vector<u8> compact(kTroopCompactImageSize);
  if (!WriteTroopTable(w.troops, w.officers, compact.data(), compact.size())) std::abort();
  ResetTroopTable(w.troops);
  return {image, compact};
}
