// Resumes arbitrary battle sections placed as section 1 of the battle-suspend
// block: a refused state leaves the battle state alone; an accepted one holds
// only in-range modes, forces, item places, music words, a bonus timer
// within a period of 0 and a leader officer of the table; the table images are read back or refused; the section is then
// written again into a bounded buffer, which it never passes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "game/ai/ai_spawn_groups.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_section.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/side_gauges.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/suspend_data.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "tools/fixtures/route_data.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

constexpr u32 kParamFile = 7478, kBonusPeriod = 30;
constexpr u64 kBonusTimerAt = 314;

struct SectionFuzzWorld {
  CGameDataTestEnvironment env;
  std::vector<u8> route = talv::fixtures::WriteRouteData(talv::fixtures::OpenRouteGrid(4, 4));
  std::vector<u8> out;
  SectionFuzzWorld() {
    AddMinimalGameData(env.source);
    // A bonus period of 30 s, which bounds the restored bonus timer.
    std::vector<u8>& params = env.source.Get(kParamFile);
    if (params.size() < 46 * 4) params.resize(46 * 4);
    PutField<u32>(params, 45 * 4, kBonusPeriod);
    if (!LoadGameDataTables()) std::abort();
    CStageMap* map = CreateSlotStageMap(&env.mainHeap);
    if (!map) std::abort();
    map->CreateRouteGrid(route.data(), route.size(), 0);
    if (!::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    SBattleRulesServices& s = g_BattleRulesServices;
    test::EventUnitsFake(s).writeSpawnGroups = [](u8* at, u64 size) { return SaveSpawnGroups(g_pSpawnGroups, at, size); };
    test::EventUnitsFake(s).readSpawnGroups = [](const u8* at, u64 size) { return LoadSpawnGroups(g_pSpawnGroups, at, size); };
    test::EventUnitsFake(s).resetSpawnGroups = [] { ResetSpawnGroups(g_pSpawnGroups); };
  }
  ~SectionFuzzWorld() {
    g_BattleRulesServices = {};
    ::test::RemoveBattleManagers();
    DestroySlotStageMap(&env.mainHeap);
  }
};

SectionFuzzWorld& FuzzWorld() {
  static SectionFuzzWorld world;
  return world;
}

// The section as part 1 of the suspend block, cut to the block's room.
void PlaceSection(const u8* data, size_t size) {
  CBattleSuspendData& block = g_BattleSuspendData;
  block.Reset();
  block.m_partOffsets[1] = 0;
  if (size > 0) std::memcpy(block.m_parts, data, std::min(size, sizeof(block.m_parts)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SectionFuzzWorld& w = FuzzWorld();
  SBattleGlobals& g = g_BattleGlobals;
  g = SBattleGlobals{};
  g.gameMode = 1;
  g.result = 4321;
  PlaceSection(data, size);
  // The block is larger than a section: the reader sees the input and zeros.
  if (!ReadBattleGlobals()) {
    if (g.result != 4321) std::abort();
    return 0;
  }
  if (g.gameMode > 3 || g.playerMode > 2 || g.playerCount < 1 || g.playerCount > 2 || g.scenarioId > 364 || g.itemCursor > 4 || g.itemCount > 4) std::abort();
  if (g.forceOfPlayer[0] > 4 || g.forceOfPlayer[1] > 4 || !std::isfinite(g.clock)) std::abort();
  // The bonus timer within a period of 0; one bonus step brings it into (0, period].
  if (!IsPeriodicBonusTimerSound(g.periodicBonusTimer)) std::abort();
  // The music words the battle's start plays from: tracks 0-128 or none.
  if (g.bgmTrackA < -1 || g.bgmTrackA > 128 || g.bgmTrackB < -1 || g.bgmTrackB > 128 || g.bgmTrackBVariant > 9)
    std::abort();
  u32 track = 0, variant = 0;
  if (GetSavedBattleTrack(&track, &variant) && (track > 128 || variant > 9 || (track == 0 && variant == 0)))
    std::abort();
  if (RestoreBattleManagers({}, {})) {
    if (g.leaderOfficer && g_pOfficerTable->IndexOf(g.leaderOfficer) >= kOfficerCount) std::abort();
    for (const CForce* f : g_pForceTable->playerForces)
      if (f && g_pForceTable->IndexOf(f) >= kForceCount) std::abort();
  } else if (g.leaderOfficer) {
    std::abort();
  }
  // Bounded by a buffer of the input's size: fits or is refused.
  w.out.assign(size, 0);
  const u8* end = WriteBattleSection(w.out.data(), w.out.size());
  if (end && (end < w.out.data() || end > w.out.data() + w.out.size())) std::abort();
  return 0;
}

int TalvFuzzRegressCost() { return 8; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  FuzzWorld();
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u32 mode : {1u, 0u}) {
    SBattleGlobals& g = g_BattleGlobals;
    g = SBattleGlobals{};
    g.gameMode = mode;
    g.scenarioId = 12;
    ResetOfficerTable(g_pOfficerTable);
    ResetTroopTable(g_pTroopTable);
    ResetForceTable(g_pForceTable);
    ResetSpawnGroups(g_pSpawnGroups);
    COfficer* o = g_pOfficerTable->Get(0);
    o->state = eOS_IN_USE | eOS_PLACED;
    o->person = 100;
    o->troopCount = 1;
    o->troopKind = 6;
    g_pOfficerTable->SetCount(1);
    if (!CreateOfficerTroops(g_pTroopTable, o)) std::abort();
    if (!AttachForceLeader(g_pForceTable->Get(0), 0, o, true)) std::abort();
    g.leaderOfficer = o;
    std::vector<u8> section(GetBattleSectionSize());
    if (!WriteBattleSection(section.data(), section.size())) std::abort();
    seeds.push_back(section);
    // The bonus timers a save may hold: within the bound, far below it, not a number, past the period.
    for (f32 timer : {-1.0f, -1.0e9f, std::numeric_limits<f32>::quiet_NaN(), 31.0f}) {
      std::memcpy(section.data() + kBonusTimerAt, &timer, sizeof timer);
      seeds.push_back(section);
    }
  }
  return seeds;
}
