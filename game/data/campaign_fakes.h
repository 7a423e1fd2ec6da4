#pragma once
// Test doubles of the campaign services and the campaign's fixture game
// data, used by the tests and fuzz targets.
#include <algorithm>
#include <cstring>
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
  void SetupBattle(u32 scenario, u32 players, u8* setting, u32 first, u32 second, u32 a, u32 b, u32 c) override {
    setups.push_back({scenario, players, *setting, first, second, a, b, c});
    *setting = writeBackSetting;
  }
  void RefreshOfficerData() override { ++officerRefreshes; }

  S_BATTLE_SUMMARY summary = {3, 70, 12, 90.5f, 30.0f, 1, 0, 2};
  u32 partSizes[4] = {40, 33, 0, 7};
  bool overrun = false;  // part 1 answers an end past its room
  u32 suspendVariants = 0;
  std::vector<std::vector<u32>> setups;
  u8 writeBackSetting = 9;
  u32 officerRefreshes = 0;

 private:
  u8* Write(u32 k, u8* at, u8* end) {
    if (k == 1 && overrun) return end + 1;
    const u32 size = std::min<u32>(partSizes[k], static_cast<u32>(end - at));
    std::memset(at, static_cast<int>(k + 1), size);
    return at + size;
  }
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
