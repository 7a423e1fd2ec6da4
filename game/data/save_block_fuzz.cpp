// A save block with arbitrary changes: the load refuses it or takes it over
// with every index in range, and the campaign rules that read those indices
// stay inside their sections.
//
// Input: byte 0 selects the mode (bit 0: recompute the check words after the
// changes, so that the range checks are reached; bit 1: the rest of the input
// is the whole block); then changes of 8 bytes each: a u32 offset into the
// block and the u32 written there.
#include <cstring>
#include <memory>

#include "game/data/campaign_fakes.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/suspend_data.h"
#include "game/data/system_data.h"
#include "game/data/war_records.h"
#include "tools/testing/fuzz.h"

namespace {

using namespace save_block;

volatile u8 g_sink;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The game data, the services and a block stored from a fresh campaign.
struct S_FUZZ_WORLD {
  S_FUZZ_WORLD() {
    AddCampaignGameData(env.source);
    g_CampaignServices.stageResult = &stageResult;
    g_CampaignServices.sceneQueue = &sceneQueue;
    g_CampaignServices.battle = &battle;
    g_CampaignServices.achievements = &achievements;
    Check(LoadGameDataTables() && SetupGameDataTables());
    base.resize(kSize);
    Check(StoreSaveBlock(base.data(), base.size()) == kSize);
  }

  CGameDataTestEnvironment env;
  CFakeStageResult stageResult;
  CFakeSceneQueue sceneQueue;
  CFakeBattleHost battle;
  CFakeAchievements achievements;
  std::vector<u8> base;
  std::vector<u8> block;
};

S_FUZZ_WORLD& World() {
  static S_FUZZ_WORLD world;
  return world;
}

void TouchRange(const u8* at, u32 available) {
  if (at && available) g_sink = static_cast<u8>(at[0] + at[available - 1]);
}

// The rules that take indices from the loaded sections.
void Exercise() {
  Check(g_ProgressData.m_chapter < kChapterCount && g_ProgressData.m_logIndex < kLogCount);
  Check(IsSelectionInRange(g_SelectionState));
  for (u32 k = 0; k <= kSuspendPartCount; ++k) {
    u32 available = 0;
    TouchRange(GetSuspendPart(k, &available), available);
    for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) {
      TouchRange(GetSnapshotPart(snapshot, k, &available), available);
    }
  }
  const u8 record[kLogRecordSize] = {};
  g_ProgressData.PushLogEntry(record);
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    CCharaGrowth& growth = g_RosterData.m_growth[c];
    const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(c), growth.m_equippedWeapon, false);
    for (u32 stat = 0; stat < kStatCount; ++stat) g_sink = static_cast<u8>(growth.GetTotalStat(stat, weapon));
    g_sink = static_cast<u8>(growth.GetSkillKind(false) + growth.GetLevelCap(growth.m_capStage));
    growth.AddExperience(5000, 1, growth.m_type, nullptr);
    growth.AddWeaponRankPoints(250000);
    growth.EquipItem(0, c % kEquipItemCount);
  }
  g_RosterData.SortWeapons(3, 0, nullptr);
  g_RosterData.RemoveWeapon(4, 1, 4);
  g_RosterData.RemoveSlotRecord(0);
  g_RosterData.AddSlotRecord(5);
  UpdateProgressUnlocks();
  AdvanceChapter();
  CheckDungeonAchievements();
  CheckWarResultAchievements(0, 0);
  g_ProgressData.AddGoalProgress(g_ProgressData.m_selectedRow, 3, 1, 1);
  ApplySelection();
  WriteSaveSlotHeader(g_SystemData, 1);
  // Every run starts from a fresh campaign.
  ResetCampaignData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  S_FUZZ_WORLD& world = World();
  if (size < 1) return 0;
  const u8 mode = data[0];
  if (mode & 2) {
    if (LoadSaveBlock(data + 1, size - 1) == 1) Exercise();
    return 0;
  }
  // The changes are made on the stored block and taken back afterwards.
  std::vector<u8>& block = world.block;
  if (block.empty()) block = world.base;
  std::vector<u32> changed;
  for (std::size_t at = 1; at + 8 <= size; at += 8) {
    u32 offset;
    std::memcpy(&offset, data + at, 4);
    offset %= kSize - 3;
    std::memcpy(block.data() + offset, data + at + 4, 4);
    changed.push_back(offset);
  }
  if (mode & 1) SealSaveBlock(block.data());
  if (LoadSaveBlock(block.data(), block.size()) == 1) Exercise();
  for (u32 offset : changed) std::memcpy(block.data() + offset, world.base.data() + offset, 4);
  for (u32 offset : {kCheckA, kCheckB, kCheckC, kCheckD, kCheckE, kCheckF}) {
    std::memcpy(block.data() + offset, world.base.data() + offset, 4);
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto change = [](std::vector<u8>& seed, u32 offset, u32 value) {
    const u8* bytes = reinterpret_cast<const u8*>(&offset);
    seed.insert(seed.end(), bytes, bytes + 4);
    bytes = reinterpret_cast<const u8*>(&value);
    seed.insert(seed.end(), bytes, bytes + 4);
  };
  // Resealed: indices near their limits.
  std::vector<u8> resealed{1};
  change(resealed, kProgress + 30944, 189);                  // chapter
  change(resealed, kProgress + 30948, 49);                   // log index
  change(resealed, kRoster + 468 * 3 + 56, 0x00FF1413);      // growth bytes 56-59
  change(resealed, kRoster + 468 * 3 + 60, 0xFF313233);      // equip slots
  change(resealed, kSuspend + 32 + 8, 0x0007FFF0);           // a part offset
  change(resealed, kSelection + 8, 33);                      // selected row
  change(resealed, kWarRecords + 5, 0x000000FF);             // a cursor's war
  // Not resealed: stopped by the check words.
  std::vector<u8> unsealed{0};
  change(unsealed, kRoster + 100, 0x01020304);
  change(unsealed, kWorldState + 72, 0xFFFFFFFF);
  // A whole block, too short.
  std::vector<u8> raw{2, 0x46, 0x08, 0, 0};
  return {resealed, unsealed, raw};
}
