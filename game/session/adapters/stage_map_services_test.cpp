// The stage map's battle data made from the battle event system's layout
// tables: the same bytes the stage map's own fixture writer gives for the
// points and gates those tables name.
#include "game/session/adapters/stage_map_services.h"

#include <gtest/gtest.h>

#include "game/battle/rules/battle_event_system.h"
#include "tools/fixtures/stage_battle_data.h"

namespace {

namespace fx = talv::fixtures;

TEST(StageMapBattleData, TheAreasAreThePointsAndTableCTheGatesWordForWord) {
  SEventLayout layout;
  layout.a.resize(6);  // six placed officers: the gates' link limit
  // {id, type, links 0-3, active, cell x, cell y, officers 0-4}
  layout.b = {{332, 2, 1, -1, -1, -1, 1, 3, 4, 0, 5, -1, -1, -1},
              {377, 5, -1, -1, -1, -1, 0, 1, 2, -1, -1, -1, -1, -1}};
  layout.areaBits[0][(4 * 32 + 3) >> 5] |= 1u << ((4 * 32 + 3) & 31);
  layout.areaBits[1][(2 * 32 + 1) >> 5] |= 1u << ((2 * 32 + 1) & 31);
  layout.areaBits[1][(31 * 32 + 31) >> 5] |= 1u << ((31 * 32 + 31) & 31);
  // {id, cell x, cell y, data, links 0-3, kind, flags}
  layout.c = {{987, 2, 1, 9, 0, 7, -1, -1, 1, 1}, {4, 0, 0, 0, -1, -1, -1, -1, -1, 0}};
  std::vector<u8> block;
  adapters::WriteStageMapBattleData(&layout, &block);

  fx::BattleData data;
  data.linkLimit = 6;
  data.points.resize(2);
  data.points[0] = {.id = 332, .type = 2, .links = {1, fx::kNoLink, fx::kNoLink, fx::kNoLink}, .active = 1,
                    .cellX = 3, .cellY = 4, .officers = {0, 5, fx::kNoOfficer, fx::kNoOfficer, fx::kNoOfficer},
                    .cells = {{3, 4}}};
  data.points[1] = {.id = 377, .type = 5, .active = 0, .cellX = 1, .cellY = 2, .cells = {{1, 2}, {31, 31}}};
  data.gates = {{.id = 987, .cellX = 2, .cellY = 1, .data = 9, .links = {0, 7, fx::kNoLink, fx::kNoLink},
                 .kind = 1, .flags = 1},
                {.id = 4, .kind = 0xFFFFFFFFu}};
  EXPECT_EQ(block, fx::WriteBattleData(data));
}

TEST(StageMapBattleData, NoLayoutIsNoBattleDataAndPointsPastThe32HaveNoCellSet) {
  std::vector<u8> block{1, 2, 3};
  adapters::WriteStageMapBattleData(nullptr, &block);
  EXPECT_TRUE(block.empty());

  SEventLayout layout;
  layout.b.resize(kStageMapPoints + 3);
  adapters::WriteStageMapBattleData(&layout, &block);
  EXPECT_EQ(block.size(), 12 + (kStageMapPoints + 3) * kStagePointRecordBytes + kStageMapPoints * kStagePointCellBytes);
}

}  // namespace
