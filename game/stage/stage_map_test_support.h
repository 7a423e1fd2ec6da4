/*
 * Builds the global stage map from in-memory route and battle blocks and answers its service calls
 * from plain fields that a test sets beforehand or reads afterwards. StageMapFixture writes the
 * blocks, connects the services, then creates the route grid and gives it a clock. Points and
 * gates wait for SetUp, so a test can still change officers or buckets after construction.
 */
#pragma once
// A stage map over fixture route data and battle data, with battle services
// that record what the map asks of them.
#include <map>
#include <utility>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_object.h"
#include "tools/fixtures/route_data.h"
#include "tools/fixtures/stage_battle_data.h"

namespace test {

// Officer records of 84 bytes: byte 1 bit 0x10 absent, u32 side at 80.
struct FakeStageMapServices final : IStageMapServices {
  // GetBattleData returns a pointer into this vector, so resizing it invalidates what the map was
  // given earlier.
  std::vector<u8> battleData;
  bool hasBattleData = true;
  u32 stageNumber = 0;
  // An untouched record is all zero: absent bit clear and side 0, so it reads as a present officer
  // of side 0.
  u8 officers[kStageMapOfficers][84] = {};
  u32 strength[3] = {2, 2, 2};
  std::vector<u32> refreshed;
  bool night = false;
  // Keyed by column, then row; the objects are borrowed and stay the test's to delete.
  std::map<std::pair<u32, u32>, CStageObject*> buckets;
  std::vector<std::pair<u32, u32>> bucketQueries;
  u32 battleFlags = 0;
  u32 environmentFlag = 0xFFFFFFFFu;
  u32 currentPlayer = 0;
  std::vector<std::pair<EffectHandle, u32>> anchored;

  // The size is written even when null is returned, so with hasBattleData false the two can
  // disagree.
  const u8* GetBattleData(u64* size) override {
    *size = battleData.size();
    return hasBattleData && !battleData.empty() ? battleData.data() : nullptr;
  }
  u32 GetStageNumber() override { return stageNumber; }
  const u8* GetOfficer(u32 index) override { return index < kStageMapOfficers ? officers[index] : nullptr; }
  u32 GetSideStrengthClass(u32 side) override { return side < 3 ? strength[side] : 0; }
  void RefreshSideTroops(u32 side) override { refreshed.push_back(side); }
  bool IsNightClockTime() override { return night; }
  // The query is logged before the lookup, so misses and class kinds other than 2 are recorded
  // too, though those get null.
  CStageObject* FindBucketObject(u32 column, u32 row, u32 classKind) override {
    bucketQueries.emplace_back(column, row);
    auto it = buckets.find({column, row});
    return classKind == 2 && it != buckets.end() ? it->second : nullptr;
  }
  u32 GetBattleFlags() override { return battleFlags; }
  void SetEnvironmentFlag(u32 value) override { environmentFlag = value; }
  u32 GetCurrentPlayerIndex() override { return currentPlayer; }
  void AttachEffectToAnchor(EffectHandle handle, const orgl::S_FLOAT_MATRIX44*, u32 index) override {
    anchored.emplace_back(handle, index);
  }

  // The index is not range-checked. Only the low byte of the side is written; side 2 gives bytes
  // 2, 0, 0, 0 at 80, which is a little-endian u32 of 2.
  void SetOfficer(u32 index, u32 side, bool present) {
    officers[index][0] = 0x01;
    officers[index][1] = present ? 0 : 0x10;
    officers[index][80] = static_cast<u8>(side);
  }
};

// Records the commands a gate object receives.
class CCommandRecorder final : public CStageObject {
 public:
  CCommandRecorder() : CStageObject(0) {}
  void ApplyCommand(u32 code) override { commands.push_back(code); }
  std::vector<u32> commands;
};

// Creates the global map for the test's life.
struct StageMapFixture {
  CTestHeap heap;
  FakeStageMapServices services;
  std::vector<u8> routeBlock;
  FakeSliceClock clock{1000000};
  CStageMap* map = nullptr;

  explicit StageMapFixture(const talv::fixtures::RouteData& route,
                           const talv::fixtures::BattleData& battle = {}, u32 stageNumber = 0) {
    routeBlock = talv::fixtures::WriteRouteData(route);
    services.battleData = talv::fixtures::WriteBattleData(battle);
    services.stageNumber = stageNumber;
    map = CreateSlotStageMap(&heap);
    map->SetServices(&services);
    map->CreateRouteGrid(routeBlock.data(), routeBlock.size(), stageNumber);
    // Has to follow CreateRouteGrid, because the returned grid is dereferenced at once.
    map->GetRouteGrid()->SetSliceClock(&clock);
  }
  // The body runs before any member is destroyed, so the map goes while its heap, services, clock
  // and route bytes still exist.
  ~StageMapFixture() { DestroySlotStageMap(&heap); }
  // A copy would destroy the same global map a second time.
  StageMapFixture(const StageMapFixture&) = delete;
  StageMapFixture& operator=(const StageMapFixture&) = delete;
  CStageMap* operator->() { return map; }
  void SetUp() {
    map->SetUpPoints();
    map->SetUpGates();
  }
};

}  // namespace test
