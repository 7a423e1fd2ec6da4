#pragma once
// Base of the library screen's tests: the options tests' helpers (owned
// objects, taps, prompts, texts "m<list>.<entry>"), the campaign tables the
// library reads with nothing listed (gallery, tracks, wars, goals), writers
// for each, and a recorded music player behind the menus' music entries.
#include <array>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/war_records.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/options/options_test_support.h"
#include "game/ui/draw2d/sprite_group.h"

namespace talv::testing {

inline constexpr u32 kGalleryFile = 7495, kWarFile = 7489, kCollectibleFile = 7505;

// The music player as the menus see it: what was asked, what plays.
struct SFakeMusic {
  struct SPlay {
    u32 track;
    u32 second;
    bool fromStart;
    bool operator==(const SPlay&) const = default;
  };
  static inline std::vector<SPlay> plays;
  static inline std::vector<u32> stops;
  static inline i32 playing = -1;
  static inline u32 pending = 129;
  static inline u32 resets = 0;

  static void Install() {
    plays.clear();
    stops.clear();
    playing = -1;
    pending = 129;
    resets = 0;
    test::UseMenuFakes().sound.playBgm = [](u32 track, u32 second, bool fromStart) {
      plays.push_back({track, second, fromStart});
      playing = static_cast<i32>(track);
    };
    test::UseMenuFakes().sound.stopBgm = [](u32 frames) { stops.push_back(frames); };
    test::UseMenuFakes().sound.playingBgmTrack = [] { return playing; };
    test::UseMenuFakes().sound.pendingBgmTrack = [] { return pending; };
    test::UseMenuFakes().sound.resetBgmTrackFlags = [] { ++resets; };
  }
};

class LibraryTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    SFakeMusic::Install();
    for (u32 n = 0; n < kGalleryCount; ++n) SetGallery(n, 65535, 0);
    for (u32 t = 0; t < 129; ++t) SetTrack(t, 65535, false);
    for (u32 w = 0; w < kWarCount; ++w) PutField<u16>(File(kWarFile), CWarTable::kWarOffset + 112 * w + 108, 0);
    SetCollectibles({});
    g_WarRecordData = CWarRecordData();
    g_WarRecordData.m_lastOpenedList = -1;
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    // ReloadTextBanks may have loaded every game data table.
    UnloadGameDataTables();
    for (CGameDataTable* table : Tables()) table->Unload();
    g_BattleGlobals.bgmTrackA = g_BattleGlobals.bgmTrackB = -1;
  }

  void SetGallery(u32 n, u16 order, u8 chapter, u16 type = 0) {
    PutField<u16>(File(kGalleryFile), 24 * n, type);
    PutField<u16>(File(kGalleryFile), 24 * n + 20, order);
    File(kGalleryFile)[24 * n + 22] = chapter;
  }
  void SetTrack(u32 track, u16 position, bool listed) {
    const u32 at = CPersonTable::kCollectionOffset + 8 * track;
    PutField<u16>(File(kPersonFile), at + 4, position);
    File(kPersonFile)[at + 6] = listed ? 1 : 0;
  }
  // War w listed under `chapter` with scenario s, goal key `key` (scenario
  // word 15) and sub-entry byte.
  void PutLibraryWar(u32 war, u16 chapter, u16 scenario, u16 key, u8 side = 0) {
    const u16 none[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    PutWarEntryRecord(File(kWarFile), war, chapter, scenario, static_cast<u16>(100 + war), 0, none);
    PutField<u16>(File(kScenarioFile), 60 * scenario + 30, key);
    File(kScenarioFile)[60 * scenario + 36] = side;
  }
  // Goal records by key: each entry is one record carrying that key.
  void SetCollectibles(const std::vector<i16>& keys) {
    std::vector<u8>& file = File(kCollectibleFile);
    file.assign(8 + 4 * keys.size(), 0);
    PutField<u16>(file, 4, static_cast<u16>(keys.size()));
    for (u32 n = 0; n < keys.size(); ++n) PutField<i16>(file, 8 + 4 * n, keys[n]);
  }
  // The story chapter whose record names gallery chapter `galleryChapter`.
  void SetStoryGalleryChapter(u8 galleryChapter) {
    g_ProgressData.m_chapter = 5;
    File(kPersonFile)[CPersonTable::kChapterStepOffset + 28 * 5] = galleryChapter;
  }
  void LoadLibraryData() {
    for (CGameDataTable* table : Tables()) {
      ASSERT_TRUE(table->Load());
      ASSERT_TRUE(table->Setup());
    }
  }
  void SetWarState(u32 war, u8 state) { g_WarRecordData.m_wars[war].state = state; }
  void OpenChapter(u32 chapter) { g_WarRecordData.m_cursors[chapter].state = 2; }

 private:
  static std::vector<CGameDataTable*> Tables() {
    return {&g_PersonTable, &g_GalleryTable, &g_ScenarioTable, &g_WarTable, &g_StageCollectibleTable};
  }
};

}  // namespace talv::testing
