// Restores arbitrary objective images (22 records of 216 bytes) and
// briefing records (120 bytes), then runs the guidance for both players, the
// counters, the nearest-cell search and the briefing test: every list index,
// officer id, point, timer and counter kind read from the image is checked.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// One input is the objective image followed directly by the briefing image: 4,752 + 120 = 4,872
// bytes.
constexpr u32 kInputSize = kObjectiveImageSize + kBriefingImageSize;

// Built in a fixed order: game data first, then the managers, then the table and the briefing
// record on the same heap. The services keep a pointer to the stageMap member, so the world must
// stay in place for as long as guidance runs.
struct ObjectiveFuzzWorld {
  CGameDataTestEnvironment env;
  CObjectiveTable* table = nullptr;
  SBriefingRecord* briefing = nullptr;
  ObjectiveFuzzWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    table = CreateObjectiveTable(&env.mainHeap);
    briefing = CreateBriefingRecord(&env.mainHeap);
    if (!table || !briefing) std::abort();
    // Steps along both axes, taking the smaller from the larger because u32 differences would
    // wrap: from (0, 11) to (3, 8) is 3 + 3 = 6.
    stageMap.routeCellDistance = [](u32 ax, u32 ay, u32 bx, u32 by) {
      return (ax > bx ? ax - bx : bx - ax) + (ay > by ? ay - by : by - ay);
    };
    g_BattleRulesServices.stageMap = &stageMap;
  }
  ::test::RulesStageMapFake stageMap;
};

// Built on the first call and kept for every later input, so whatever one run changes is still
// there for the next unless it is written again.
ObjectiveFuzzWorld& World() {
  static ObjectiveFuzzWorld world;
  return world;
}

// Two player forces and a few officers of both sides with troops.
void PlaceUnits() {
  // Drops the globals an earlier input left behind before the two-player setup is written.
  g_BattleGlobals = SBattleGlobals{};
  g_BattleGlobals.gameMode = 1;
  g_BattleGlobals.playerCount = 2;
  g_BattleGlobals.playerForceCount = 2;
  for (u32 i = 0; i < 12; ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    *o = COfficer{};
    o->state = eOS_IN_USE | (i < 2 ? u64{eOS_PLAYER1} : u64{0}) | (i == 5 ? u64{eOS_DEFEATED} : u64{0});
    // Officers 0, 3, 6 and 9 are on side 0, the other eight on side 1.
    o->side = i % 3 == 0 ? 0 : 1;
    o->person = 100 + i % 4;
    CTroop* t = g_pTroopTable->Get(i);
    // The troops stand on a diagonal from block (0, 11) to (11, 0), with stored positions that
    // match at 5000 units a block.
    t->routeCell[0] = i;
    t->routeCell[1] = 11 - i;
    t->storedX = f32(i) * 5000.0f;
    t->storedZ = f32(11 - i) * 5000.0f;
    o->firstTroop = t;
  }
  for (u32 f = 0; f < 2; ++f) {
    CForce* force = g_pForceTable->Get(f);
    force->flags = kForceFlagActive;
    force->leader = g_pOfficerTable->Get(f);
    force->storedPosition = {f32(f) * 20000.0f, 0.0f, 3000.0f, 1.0f};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ObjectiveFuzzWorld& world = World();
  // A short input is padded with zeros and a longer one cut off. Zero is not the reset value:
  // state 0 is eOBS_ACTIVE, so the padding yields active objectives.
  u8 input[kInputSize] = {};
  if (size > 0) std::memcpy(input, data, std::min<size_t>(size, kInputSize));
  PlaceUnits();
  ReadObjectiveImage(world.table, *reinterpret_cast<const u8(*)[kObjectiveImageSize]>(input));
  ReadBriefingImage(world.briefing, *reinterpret_cast<const u8(*)[kBriefingImageSize]>(input + kObjectiveImageSize));

  // Shared by both players, so an officer chosen for player 0 is already listed when player 1 is
  // served.
  u8 skip[4] = {255, 255, 255, 255};
  for (u32 player = 0; player < 2; ++player) {
    const SGuidanceTarget t = ComputeGuidance(world.table, player, skip);
    if (t.found && t.kind == 0 && t.officer >= kOfficerCount) std::abort();
  }
  SForceGuidanceRecord records[kGuidanceRecordMax];
  // Player 4 is not below 4, which asks for one record per player force instead of a single
  // player's.
  const u32 n = FillForceGuidanceRecords(4, records);
  for (u32 k = 0; k < kObjectiveCount; ++k) {
    const SObjective& o = *world.table->Get(k);
    (void)GetCounterDisplayValue(world.table, o.counter);
    (void)GetCounterGoal(o.counter);
    if (GetCounterIconClass(o.counter) > 9) std::abort();
    RefreshObjectiveCounter(world.table, k);
    (void)HasLinkedTimer(world.table, k);
    (void)GetLinkedTimerValue(world.table, k);
    SGuidanceResult r;
    // k % 5 spreads the operators 0-4 over the objectives; objective 7 uses operator 2. The index
    // is checked only after a true result, since it starts at -1.
    if (n > 0 && FindNearestCell(world.table, k, records, n, 0, k % 5, &r) &&
        (r.index < 0 || static_cast<u32>(r.index) >= kObjectiveCellMax))
      std::abort();
    for (u32 id : {0u, 5u, 250u}) (void)HasObjectiveOfficer(world.table, k, id);
  }
  // Group 2 lies past the two stored groups, and 255 is the value of a free officer entry.
  for (u32 g = 0; g < 3; ++g)
    for (u32 officer : {0u, 3u, 7u, 255u, 1000u}) (void)IsLastOfBriefingGroup(world.briefing, g, officer);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // A reset table, and one with active objectives listing officers, points and cells.
  ObjectiveFuzzWorld& world = World();
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u32 variant = 0; variant < 2; ++variant) {
    world.table->Reset();
    InitBriefingRecord(world.briefing);
    if (variant) {
      for (u32 k = 0; k < 4; ++k) {
        SObjective& o = *world.table->Get(k);
        // Reset leaves eOBS_RESET, which guidance passes over, so the state has to be set.
        o.state = eOBS_ACTIVE;
        o.ownerMode = 3;
        // Objective 0 lists officers 2, 3, 4 and objective 3 lists 5, 6, 7, so all but the first
        // include the defeated officer 5.
        for (u32 id : {2u, 3u, 4u}) (void)AddObjectiveOfficer(world.table, k, id + k);
        (void)AddObjectiveLargePoint(world.table, k, 1);
        (void)AddObjectiveCell(world.table, k, 10 * i32(k), 5);
        (void)AddObjectiveValueCell(world.table, k, 3, 4 + i32(k), 9);
        // The kinds are 0, 5, 10 and 15; cached is -1, so no stored value hides the computed one.
        o.counter = {0, static_cast<u8>(k * 5), 2, static_cast<u8>(k), 0, {2, 3, 255}, 3, 4, -1};
      }
      // Mode 1 counts the first two entries, the ones filled below.
      world.briefing->groups[0].mode = 1;
      world.briefing->groups[0].officers[0] = 3;
      world.briefing->groups[0].officers[1] = 4;
    }
    std::vector<u8> seed(kInputSize);
    WriteObjectiveImage(world.table, *reinterpret_cast<u8(*)[kObjectiveImageSize]>(seed.data()));
    WriteBriefingImage(world.briefing, *reinterpret_cast<u8(*)[kBriefingImageSize]>(seed.data() + kObjectiveImageSize));
    seeds.push_back(seed);
  }
  return seeds;
}
