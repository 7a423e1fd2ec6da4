#pragma once
// Test doubles of the campaign services and the campaign's fixture game
// data, used by the tests and fuzz targets.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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
  u32 firstChara = kCharaNone;
  u32 secondChara = kCharaNone;
  i32 record = -1;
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
  u32 CollectOfficerPersons(u32* persons, u32 capacity) override {
    const u32 count = std::min<u32>(static_cast<u32>(officerPersons.size()), capacity);
    std::copy_n(officerPersons.begin(), count, persons);
    return count;
  }

  S_BATTLE_SUMMARY summary = {3, 70, 12, 90.5f, 30.0f, 1, 0, 2};
  u32 partSizes[4] = {40, 33, 0, 7};
  bool overrun = false;  // part 1 answers an end past its room
  u32 suspendVariants = 0;
  std::vector<std::vector<u32>> setups;
  u8 writeBackSetting = 9;
  u32 officerRefreshes = 0;
  std::vector<u32> officerPersons;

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

// Minimal game data with a level table (E(L) = 100 L^2, E(99) = 5,000,000,
// above the overflow amount) and charas with stat rows 10-14 to 200-204,
// their own weapon owners, start level 1, base cap 50 and no links.
inline void AddCampaignGameData(CFakeFileSource& source) {
  AddMinimalGameData(source);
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
    charas[44 * c + 34] = 70;  // no link
  }
}
