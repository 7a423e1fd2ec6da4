// Reads arbitrary stage-result records (the 112 bytes of the save block):
// every value read is in range or none, the grading, the chapter's periods
// and the open test run on it without reading past a table, and the record
// writes back as it was taken.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/war_records.h"
#include "tools/testing/fuzz.h"

namespace {

// Two chapters of wars whose periods are inherited: chapter 0's wars inherit
// from each other in a loop, chapter 1's from a war past the table.
struct StageFuzzWorld {
  CGameDataTestEnvironment env;
  StageFuzzWorld() {
    AddMinimalGameData(env.source);
    std::vector<u8>& wars = env.source.Get(7489);
    if (wars.size() < CWarTable::kMinSize) wars.resize(CWarTable::kMinSize);
    std::vector<u8>& scenarios = env.source.Get(7483);
    const u16 none[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (u32 w = 0; w < 4; ++w) {
      PutWarEntryRecord(wars, w, static_cast<u16>(w / 2), static_cast<u16>(10 + w), 0, 0, none);
      const u32 at = CWarTable::kWarOffset + 112 * w;
      PutField<u16>(wars, at + 84, static_cast<u16>(w < 2 ? 1 - w : 200));
      for (u32 k = 0; k < 4; ++k) PutField<u16>(wars, at + 58 + 2 * k, static_cast<u16>(2 * k + w % 2));
      PutScenarioEntryBytes(scenarios, 10 + w, 0, 0, 62, 0, 4);
    }
    if (!LoadGameDataTables() || !SetupGameDataTables()) std::abort();
    g_WarRecordData.Reset();
    for (u32 w = 0; w < 4; ++w) g_WarRecordData.m_wars[w].state = eWAR_AVAILABLE;
  }
};

StageFuzzWorld& FuzzWorld() {
  static StageFuzzWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzWorld();
  u8 block[kStageResultSize] = {};
  if (size) std::memcpy(block, data, std::min<std::size_t>(size, sizeof(block)));
  if (LoadStageResultState(block, sizeof(block)) != kStageResultSize) std::abort();
  const SStageResultState& s = GetStageResultState();
  if (s.chapter < -1 || s.chapter > 12 || s.war < -1 || s.war > 61 || s.grade > kStageGradeNone) std::abort();
  for (const SStageCriterion& c : s.criteria)
    if (c.grade > kStageGradeNone) std::abort();
  u8 again[kStageResultSize];
  if (SaveStageResultState(again, sizeof(again)) != kStageResultSize) std::abort();
  if (LoadStageResultState(again, sizeof(again)) != kStageResultSize) std::abort();
  if (std::memcmp(&GetStageResultState(), again, sizeof(again)) != 0) std::abort();

  g_BattleGlobals.difficulty = size % 4;
  g_BattleGlobals.timeLimit = static_cast<f32>(size % 3);
  if (RateStageResult() > 4) std::abort();
  UpdateChapterPeriods();
  for (u32 w = 0; w < 4; ++w)
    if (g_WarRecordData.m_wars[w].bytes9[1] > 12) std::abort();
  (void)IsCurrentWarOpen();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  FuzzWorld();
  std::vector<std::vector<std::uint8_t>> seeds;
  for (i32 war : {-1, 0, 3}) {
    ResetStageResultState();
    SStageResultState& s = GetStageResultState();
    s.chapter = war < 0 ? -1 : war / 2;
    s.war = war;
    s.flags = war == 3 ? kStageFlagGameMode2 : 0;
    std::vector<u8> image(kStageResultSize);
    if (SaveStageResultState(image.data(), image.size()) != kStageResultSize) std::abort();
    seeds.push_back(std::move(image));
  }
  return seeds;
}
