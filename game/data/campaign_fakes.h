#pragma once
// Test doubles of the campaign services and the campaign's fixture game
// data, used by the tests and fuzz targets.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"

class CFakeAchievements final : public ICampaignAchievements {
 public:
  void RequestUnlock(u32 id) override { requested.push_back(id); }
  bool Has(u32 id) const { return std::count(requested.begin(), requested.end(), id) != 0; }
  std::vector<u32> requested;
};

class CFakeGoalNotices final : public IGoalNoticeQueue {
 public:
  void QueueGoalNotice(u32 row, u32 goal) override { notices.push_back({row, goal}); }
  std::vector<std::pair<u32, u32>> notices;
};

// A tail part of `Size` bytes whose state is a byte pattern.
template <u32 Size, typename Base>
class CFakeTailPart : public Base {
 public:
  CFakeTailPart() { Reset(); }
  u32 Store(u8* destination, u64 size) override {
    if (size < Size) return 0;
    std::memcpy(destination, state, Size);
    return Size;
  }
  u32 Restore(const u8* source, u64 size) override {
    if (size < Size || refuse) return 0;
    std::memcpy(state, source, Size);
    return Size;
  }
  void Reset() override { std::memset(state, 0x11, Size); }

  u8 state[Size];
  bool refuse = false;
};

class CFakeSceneQueue final : public CFakeTailPart<284, ISceneRequestQueue> {
 public:
  u32 GetFirstParameter() override { return firstChara; }
  u32 GetSecondChara() override { return secondChara; }
  i32 GetCurrentSequenceRecord() override { return record; }
  u32 GetRecordedChara() override { return recordedChara; }
  void SetCharaPair(u32 first, u32 second) override {
    firstChara = first;
    secondChara = second;
  }
  u64 GetFlags() override { return flags; }
  void SetFlags(u64 bits, bool on) override { flags = on ? flags | bits : flags & ~bits; }
  u64 flags = 0;
  u32 firstChara = kCharaNone;
  u32 secondChara = kCharaNone;
  i32 record = -1;
  u32 recordedChara = kCharaNone;
};

class CFakeStageResult final : public CFakeTailPart<112, IStageResultState> {
 public:
  i32 GetCurrentStageIndex() override { return stageIndex; }
  i32 stageIndex = -1;
};

// Writes each part as `partSizes[k]` bytes of value k + 1.
class CFakeBattleHost final : public IBattleHost {
 public:
  S_BATTLE_SUMMARY GetSummary() override { return summary; }
  u8* CaptureBattleState(u8* at, u8* end, bool suspend) override {
    suspendVariants += suspend;
    return Write(0, at, end);
  }
  u8* CaptureBattleWideState(u8* at, u8* end) override { return Write(1, at, end); }
  u8* CaptureStageState(u8* at, u8* end, bool) override { return Write(2, at, end); }
  u8* CaptureBattleWorld(u8* at, u8* end) override { return Write(3, at, end); }
  bool SetupBattle(u32 scenario, u32 players, u8* setting, u32 first, u32 second, u32 a, u32 b, u32 c) override {
    setups.push_back({scenario, players, *setting, first, second, a, b, c});
    if (refusesSetup) return false;
    *setting = writeBackSetting;
    return true;
  }
  void RefreshOfficerData() override { ++officerRefreshes; }

  S_BATTLE_SUMMARY summary = {3, 70, 12, 90.5f, 30.0f, 1, 0, 2};
  u32 partSizes[4] = {40, 33, 0, 7};
  bool overrun = false;  // part 1 answers an end past its room
  u32 suspendVariants = 0;
  std::vector<std::vector<u32>> setups;
  u8 writeBackSetting = 9;
  bool refusesSetup = false;
  u32 officerRefreshes = 0;
  u32 GetGameMode() override { return GetSummary().gameMode; }
  bool IsTwoPlayer() override { return GetSummary().twoPlayer == 1; }

 private:
  u8* Write(u32 k, u8* at, u8* end) {
    if (k == 1 && overrun) return end + 1;
    const u32 size = std::min<u32>(partSizes[k], static_cast<u32>(end - at));
    std::memset(at, static_cast<int>(k + 1), size);
    return at + size;
  }
};

// The options' host: the 21 settings with the application's defaults,
// choice counts and presets in memory (saves count and copy them), a display
// whose rows and refresh rate the test sets and whose mode switch fails on
// demand, the main loop's words, and recorders of what was applied.
class CFakeOptionsHost : public IOptionsHost {
 public:
  static constexpr u32 kDefaults[kOptionSettingCount] = {15, 15, 15, 1, 9, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  static constexpr u32 kChoices[kOptionSettingCount] = {16, 16, 16, 2, 15, 3, 2, 4, 3, 3, 3, 2, 3, 4, 2, 2, 2, 2, 2, 2, 4};
  static constexpr u32 kPresets[3][13] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                          {1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0},
                                          {2, 2, 2, 2, 1, 2, 2, 1, 1, 1, 1, 1, 1}};

  static constexpr u8 kFirstDefaultKey = 0x60;

  CFakeOptionsHost() {
    std::copy(std::begin(kDefaults), std::end(kDefaults), settings);
    for (u32 i = 0; i < kMappedKeyCount; ++i) keyCodes[i] = static_cast<u8>(0x40 + i);
    std::fill(std::begin(available), std::end(available), true);
  }

  bool GetKeyCodes(u8 (&out)[kMappedKeyCount]) override {
    std::copy(std::begin(keyCodes), std::end(keyCodes), out);
    return true;
  }
  void SetKeyCodes(const u8 (&in)[kMappedKeyCount]) override { keys.assign(in, in + kMappedKeyCount); }
  void GetDefaultKeyCodes(u8 (&out)[kMappedKeyCount]) override {
    for (u32 i = 0; i < kMappedKeyCount; ++i) out[i] = static_cast<u8>(kFirstDefaultKey + i);
  }
  void SetPadSetting(u32 player, u32 value) override { padSettings.push_back({player, value}); }
  void ApplyVolumes(const u32 (&levels)[4]) override { volumes.assign(levels, levels + 4); }
  void RefreshControlMapping() override { ++refreshes; }

  u32 GetConfigValue(u32 index) override {
    return index < kOptionSettingCount && settings[index] < kChoices[index] ? settings[index] : 0;
  }
  void SetConfigValue(u32 index, u32 value) override {
    configSets.push_back({index, value});
    if (index < kOptionSettingCount && value < kChoices[index]) settings[index] = value;
  }
  void SaveConfig() override {
    ++saves;
    std::copy(std::begin(settings), std::end(settings), saved);
  }
  void ApplyQualityPreset(u32 preset) override {
    if (preset == 3) SetConfigValue(kOptionSettingQualityPreset, 3);
    if (preset > 2) return;
    for (u32 i = 0; i < 13; ++i) SetConfigValue(kOptionSettingQualityPreset + i, kPresets[preset][i]);
  }
  void SetMediumQualityDefaults() override { ApplyQualityPreset(1); }

  void RefreshDisplayModes() override { ++modeRefreshes; }
  bool IsResolutionAvailable(u32 row) override { return row < kResolutionRowCount && available[row]; }
  bool ApplyDisplayMode(u32 flag) override {
    displaySwitches.push_back({flag, settings[kOptionSettingResolution]});
    return failSwitches-- <= 0;
  }
  f64 GetRefreshRate() override { return refreshRate; }
  void SetPresentSync(u32 interval) override { presentSyncs.push_back(interval); }

  u32 GetSyncWord() override { return syncWord; }
  void SetSyncWord(u32 on) override { syncWord = on; }
  void SetSyncCompanionWord(i32 word) override { syncCompanion = word; }
  u32 GetFrameMode() override { return frameMode; }
  void SetFrameMode(u32 mode) override { frameMode = mode; }
  void SetFrameModeFollowingWord(i32 word) override { frameModeFollowing = word; }

  u8 keyCodes[kMappedKeyCount];
  std::vector<u8> keys;
  std::vector<std::pair<u32, u32>> padSettings;
  std::vector<u32> volumes;
  u32 refreshes = 0;

  u32 settings[kOptionSettingCount];
  u32 saved[kOptionSettingCount] = {};
  u32 saves = 0;
  // Every (index, value) asked to be stored, in range or not.
  std::vector<std::pair<u32, u32>> configSets;
  bool available[kResolutionRowCount];
  u32 modeRefreshes = 0;
  // The next this many switches fail.
  int failSwitches = 0;
  // (flag, the stored resolution) of each switch.
  std::vector<std::pair<u32, u32>> displaySwitches;
  f64 refreshRate = 60.0;
  std::vector<u32> presentSyncs;
  u32 syncWord = 1;
  i32 syncCompanion = 0;
  u32 frameMode = 1;
  i32 frameModeFollowing = 0;
};

class CFakeAddOns final : public IAddOnContent {
 public:
  bool HasArchive(u32 contentClass, u32 number) override {
    return std::count(present.begin(), present.end(), std::make_pair(contentClass, number)) != 0;
  }
  std::vector<std::pair<u32, u32>> present;
};

// Item `id`'s bytes the menus read (item file 7485): category, rank (the
// stars) and use flags (bit 0 the use list, bits 1 and 2 the two further
// lists).
inline void PutItemMenuBytes(std::vector<u8>& items, u32 id, u8 category, u8 rank, u8 useFlags) {
  items[8 * id + 4] = category;
  items[8 * id + 5] = rank;
  items[8 * id + 6] = useFlags;
}

// Weapon attribute kind `kind`'s record in the item file (7485): cost base,
// four material ids (65535: none) with their units, and the unlock chapter.
inline void PutAttributeRecord(std::vector<u8>& items, u32 kind, u16 costBase, const u16 (&materials)[4],
                               const u8 (&units)[4], u8 unlockChapter = 0) {
  const u32 at = CItemTable::kAttributeRecordOffset + 20 * kind;
  PutField<u16>(items, at, costBase);
  for (u32 k = 0; k < 4; ++k) {
    PutField<u16>(items, at + 4 + 2 * k, materials[k]);
    items[at + 12 + k] = units[k];
  }
  items[at + 16] = unlockChapter;
}

// The attribute cost words 103-111 of the battle parameter file (7478): the
// four band tops, the four band multipliers and the removal fee.
inline void PutAttributeCostWords(std::vector<u8>& params, const u32 (&tops)[4], const u32 (&multipliers)[4], u32 fee) {
  if (params.size() < 112 * 4) params.resize(112 * 4);
  for (u32 b = 0; b < 4; ++b) {
    PutField<u32>(params, 4 * (103 + b), tops[b]);
    PutField<u32>(params, 4 * (107 + b), multipliers[b]);
  }
  PutField<u32>(params, 4 * 111, fee);
}

// Chara c's bytes the chara lists read (chara file 7480): the display
// order, the link (70 or more: none) and the cost in points.
inline void PutCharaListBytes(std::vector<u8>& charas, u32 chara, u8 order, u8 link, u8 cost) {
  charas[44 * chara + 39] = order;
  charas[44 * chara + 34] = link;
  charas[44 * chara + 35] = cost;
}

// Minimal game data with a level table (E(L) = 100 L^2, E(99) = 5,000,000,
// above the overflow amount) and charas with stat rows 10-14 to 200-204,
// their own weapon owners, start level 1, base cap 50, no links, display
// order by id and costs 1-10. Items take the categories of their id ranges
// (materials 0-129, category 2 130-229, category 1 230-285), ranks 0-4 and
// use flags 0-7 by id.
inline void AddCampaignGameData(CFakeFileSource& source) {
  AddMinimalGameData(source);
  std::vector<u8>& items = source.Get(7485);
  for (u32 id = 0; id < 286; ++id) {
    const u8 category = id < 130 ? 0 : id < 230 ? 2 : 1;
    PutItemMenuBytes(items, id, category, static_cast<u8>(id % 5), static_cast<u8>(id % 8));
  }
  std::vector<u8>& charas = source.Get(7480);
  for (u32 level = 1; level <= 99; ++level) {
    PutField<u32>(charas, CCharaParamTable::kLevelExpOffset + 4 * (level - 1), level < 99 ? 100 * level * level : 5000000);
  }
  for (u32 c = 0; c < kCharaRecordCount; ++c) {
    for (u32 k = 0; k < kStatCount; ++k) {
      PutField<u16>(charas, 44 * c + 6 + 2 * k, static_cast<u16>(10 + k));
      PutField<u16>(charas, 44 * c + 16 + 2 * k, static_cast<u16>(200 + k));
    }
    charas[44 * c + 29] = static_cast<u8>(c < 67 ? c : 66);  // weapon owner
    charas[44 * c + 31] = 1;   // start level
    charas[44 * c + 32] = 50;  // base cap
    PutCharaListBytes(charas, c, static_cast<u8>(c), 70, static_cast<u8>(1 + c % 10));
  }
}

// War w of the war table (file 7489): listed under `chapter` (a list root)
// with its scenario, map place, second text (menu list 4) and the four
// stage-clear reward ids (0xFFFF: none).
inline void PutWarEntryRecord(std::vector<u8>& wars, u32 war, u16 chapter, u16 scenario, u16 place, u16 secondText,
                              const u16 (&rewards)[4]) {
  const u32 at = CWarTable::kWarOffset + 112 * war;
  PutField<u16>(wars, at, chapter);
  PutField<u16>(wars, at + 2, scenario);
  PutField<u16>(wars, at + 4, place);
  PutField<u16>(wars, at + 6, secondText);
  for (u32 k = 0; k < 4; ++k) PutField<u16>(wars, at + 66 + 4 * k, rewards[k]);
  PutField<u16>(wars, at + 108, static_cast<u16>(kWarFlagListRoot));
}

// Reward record n (16 bytes after the wars): hint text id (below 50: menu
// list 12), kind word (170 or more: a special reward) and value.
inline void PutRewardRecord(std::vector<u8>& wars, u32 n, u16 hint, u16 kind, u16 value) {
  const u32 at = CWarTable::kJoinOffset + 16 * n;
  PutField<u16>(wars, at, hint);
  PutField<u16>(wars, at + 2, kind);
  PutField<u16>(wars, at + 4, value);
}

// The battle-entry bytes of scenario record s (file 7483): name text (main
// list 29), side war (byte 36, 1: a side war), start period (byte 37, 12:
// none), stars (byte 43) and count (byte 44).
inline void PutScenarioEntryBytes(std::vector<u8>& scenarios, u32 s, u16 name, u8 side, u8 period, u8 stars,
                                  u8 count) {
  const u32 at = 60 * s;
  PutField<u16>(scenarios, at + 32, name);
  scenarios[at + 36] = side;
  scenarios[at + 37] = period;
  scenarios[at + 43] = stars;
  scenarios[at + 44] = count;
}

// Goal link n of the goal table (file 7490): progress entry and goal row.
inline void PutGoalLink(std::vector<u8>& goals, u32 n, u16 entry, u16 row) {
  const u32 at = CGoalTable::kOverrideOffset + 8 * n;
  PutField<u16>(goals, at, entry);
  PutField<u16>(goals, at + 2, row);
}

// Progress entry n's attention bytes (file 7492): listable (byte 40 bit 0)
// and the unlock-list entry it names (byte 42).
inline void PutEntryAttention(std::vector<u8>& conditions, u32 n, bool listable, u8 unlockEntry) {
  conditions[44 * n + 40] = listable ? 1 : 0;
  conditions[44 * n + 42] = unlockEntry;
}

// A change of the fuzz targets' inputs: a u32 offset, then the u32 written there.
inline void AppendFuzzChange(std::vector<u8>& input, u32 offset, u32 value) {
  const u8* bytes = reinterpret_cast<const u8*>(&offset);
  input.insert(input.end(), bytes, bytes + 4);
  bytes = reinterpret_cast<const u8*>(&value);
  input.insert(input.end(), bytes, bytes + 4);
}
