// One section of a save block with arbitrary changes, decoded as a load
// decodes it: the load refuses it or takes it over with every index in
// range, and the campaign rules that read those indices stay inside their
// sections. Sections are fuzzed one at a time so that a run touches kilobytes,
// not the whole 2.6 MB block; save_block_test covers the check words and the
// all-or-nothing load of whole blocks.
//
// Input: byte 0 picks the section (E_SAVE_SECTION; one past the last sums
// the rest of the input as the check words do); then changes of 8 bytes each:
// a u32 offset into the section and the u32 written there.
#include <cstddef>
#include <cstring>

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

bool IsSnapshot(u32 section) { return section >= eSAVE_SECTION_SNAPSHOT_0 && section < eSAVE_SECTION_SELECTION; }

// The game data, the services, a block stored from a fresh campaign and its
// sections staged, to put back what a run changed.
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
    Check(fresh.Ready() && staging.Ready());
    for (u32 s = 0; s < eSAVE_SECTION_COUNT; ++s) Check(fresh.Stage(s, base.data() + GetSaveSection(s).offset));
  }

  // The live state as the fresh campaign had it. The rules write the small
  // sections; of the suspend data and the snapshots only `fuzzed` changed.
  void PutBack(u32 fuzzed) {
    for (u32 s = 0; s < eSAVE_SECTION_COUNT; ++s) {
      if (s == fuzzed || (s != eSAVE_SECTION_SUSPEND && !IsSnapshot(s))) fresh.Commit(s);
    }
    stageResult.Reset();
    sceneQueue.Reset();
    achievements.requested.clear();
    battle.setups.clear();
  }

  CGameDataTestEnvironment env;
  CFakeStageResult stageResult;
  CFakeSceneQueue sceneQueue;
  CFakeBattleHost battle;
  CFakeAchievements achievements;
  std::vector<u8> base;
  CSaveBlockStaging fresh;
  CSaveBlockStaging staging;
  std::vector<u8> section;
  std::vector<u32> changed;
};

S_FUZZ_WORLD& World() {
  static S_FUZZ_WORLD world;
  return world;
}

void TouchRange(const u8* at, u32 available) {
  if (at && available) g_sink = static_cast<u8>(at[0] + at[available - 1]);
}

void TouchParts(u32 section) {
  for (u32 k = 0; k <= kSuspendPartCount; ++k) {
    u32 available = 0;
    if (section == eSAVE_SECTION_SUSPEND) TouchRange(GetSuspendPart(k, &available), available);
    if (IsSnapshot(section)) {
      CSequenceSnapshot& snapshot = g_SequenceSnapshots[section - eSAVE_SECTION_SNAPSHOT_0];
      TouchRange(GetSnapshotPart(snapshot, k, &available), available);
    }
  }
}

// Every chara's stats; the growth steps (the costly part) for the charas
// whose records the input changed.
void ExerciseRoster(const std::vector<u32>& changed) {
  static_assert(offsetof(CRosterData, m_growth) == 0);
  bool grow[kRosterCharaCount] = {};
  for (u32 offset : changed) {
    const u32 c = offset / sizeof(CCharaGrowth);
    if (c < kRosterCharaCount) grow[c] = true;
  }
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    CCharaGrowth& growth = g_RosterData.m_growth[c];
    const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(c), growth.m_equippedWeapon, false);
    for (u32 stat = 0; stat < kStatCount; ++stat) g_sink = static_cast<u8>(growth.GetTotalStat(stat, weapon));
    g_sink = static_cast<u8>(growth.GetSkillKind(false) + growth.GetLevelCap(growth.m_capStage));
    if (!grow[c]) continue;
    growth.AddExperience(5000, 1, growth.m_type, nullptr);
    growth.AddWeaponRankPoints(250000);
    growth.EquipItem(0, c % kEquipItemCount);
  }
  g_RosterData.SortWeapons(3, 0, nullptr);
  g_RosterData.RemoveWeapon(4, 1, 4);
  g_RosterData.RemoveSlotRecord(0);
  g_RosterData.AddSlotRecord(5);
}

// The rules that take indices from the loaded section.
void Exercise(u32 section, const std::vector<u32>& changed) {
  Check(g_ProgressData.m_chapter < kChapterCount && g_ProgressData.m_logIndex < kLogCount);
  Check(IsSelectionInRange(g_SelectionState));
  switch (section) {
    case eSAVE_SECTION_ROSTER:
      ExerciseRoster(changed);
      break;
    case eSAVE_SECTION_SUSPEND:
      TouchParts(section);
      break;
    case eSAVE_SECTION_SELECTION:
      (void)ApplySelection();
      break;
    default:
      if (IsSnapshot(section)) {
        TouchParts(section);
        break;
      }
      {
        const u8 record[kLogRecordSize] = {};
        g_ProgressData.PushLogEntry(record);
      }
      UpdateProgressUnlocks();
      AdvanceChapter();
      CheckDungeonAchievements();
      CheckWarResultAchievements(0, 0);
      g_ProgressData.AddGoalProgress(g_ProgressData.m_selectedRow, 3, 1, 1);
      WriteSaveSlotHeader(g_SystemData, 1);
      break;
  }
}

// The check words' sum against a plain one.
void CheckSum(const u8* data, size_t size) {
  u64 plain = 0;
  for (size_t i = 0; i < size && plain < 0xFFFFFFF0u; ++i) plain += data[i];
  Check(ByteSum32(data, size) == std::min<u64>(plain, 0xFFFFFFF0u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  S_FUZZ_WORLD& world = World();
  if (size < 1) return 0;
  const u32 section = data[0] % (eSAVE_SECTION_COUNT + 1);
  if (section == eSAVE_SECTION_COUNT) {
    CheckSum(data + 1, size - 1);
    return 0;
  }
  const S_SAVE_SECTION place = GetSaveSection(section);
  std::vector<u8>& bytes = world.section;
  bytes.assign(world.base.begin() + place.offset, world.base.begin() + place.offset + place.size);
  std::vector<u32>& changed = world.changed;
  changed.clear();
  for (std::size_t at = 1; at + 8 <= size; at += 8) {
    u32 offset;
    std::memcpy(&offset, data + at, 4);
    offset %= place.size - 3;
    std::memcpy(bytes.data() + offset, data + at + 4, 4);
    changed.push_back(offset);
  }
  if (world.staging.Stage(section, bytes.data())) {
    world.staging.Commit(section);
    FinishSaveBlockLoad();
    Exercise(section, changed);
  }
  world.PutBack(section);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Indices near their limits.
  auto seed = [](u32 section, std::initializer_list<std::pair<u32, u32>> changes) {
    std::vector<u8> input{static_cast<u8>(section)};
    for (const auto& [offset, value] : changes) AppendFuzzChange(input, offset, value);
    return input;
  };
  return {
      seed(eSAVE_SECTION_PROGRESS, {{30944, 189}, {30948, 49}}),             // chapter, log index
      seed(eSAVE_SECTION_ROSTER, {{468 * 3 + 56, 0x00FF1413}, {468 * 3 + 60, 0xFF313233}}),  // growth, equip slots
      seed(eSAVE_SECTION_SUSPEND, {{32 + 8, 0x0007FFF0}}),                  // a part offset
      seed(eSAVE_SECTION_SNAPSHOT_0 + 2, {{8, 1}, {60 + 4, 0x00043000}}),     // a valid snapshot's part offset
      seed(eSAVE_SECTION_SELECTION, {{8, 33}}),                             // selected row
      seed(eSAVE_SECTION_WAR_RECORDS, {{5, 0x000000FF}}),                   // a cursor's war
      seed(eSAVE_SECTION_WORLD_STATE, {{72, 0xFFFFFFFF}}),
      seed(eSAVE_SECTION_OPTIONS, {{12, 0xFFFFFFFF}}),
      {static_cast<u8>(eSAVE_SECTION_COUNT), 0xFF, 0xFF, 0xFF, 0xFF, 0x01},  // the sum
  };
}
