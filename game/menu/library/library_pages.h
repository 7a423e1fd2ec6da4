#pragma once
// Pages 0, 1 and 4 of the library screen: the menu page (music, gallery,
// war records, exit, with the three completions as large percentages, the
// play record and the overall completion), the music page (every track by
// its display position; an unlocked one plays from its start, leaving puts
// the track of entry back) and the war chapter page (the chapters reached
// with their war-goal completion). Main thread only.
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/library/library_parts.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;

class CLibraryMenuPage : public CImagePairMenuPage {
 public:
  static constexpr u32 kEntryCount = 4;
  static constexpr u32 kExitEntry = 3;
  static constexpr u32 kCaption = 256;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The row the cursor starts on; computes the completions shown.
  void SetStartRow(u32 row);
  // The id of the panel's selected entry; 4 when none.
  u32 GetSelectedId() const;

  CPlayRecordPart* playRecord = nullptr;
  CCompletionPart* completion = nullptr;
  u32 startRow = 0;
  u32 musicPercent = 0;
  u32 galleryPercent = 0;
  u32 warPercent = 0;

 private:
  static void OnExitChosen(CMenuWindow* window);
};

class CMusicPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 257;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;

  void FillRows();
  // The track of list row n; -1 past the rows.
  i32 TrackOfRow(u32 row) const { return row < library::kTrackCount ? rowTracks[row] : -1; }

  CMenuListEx* list = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  CNowPlayingPart* nowPlaying = nullptr;
  CCompletionPart* completion = nullptr;
  i32 entryTrack = -1;
  i32 playingTrack = -1;
  i32 rowTracks[library::kTrackCount] = {};
};

// The chapters' list with each chapter's war-goal percentage.
class CWarChapterList : public CMenuListEx {
 public:
  void Draw(u32 layer) override;

  u32 percents[13] = {};
  u32 chapters[13] = {};
};

class CWarChapterPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 260;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;

  void FillRows();

  CWarChapterList* list = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  CCompletionPart* completion = nullptr;
  u32 chosenChapter = 0;
};

CMenuWindow* CreateLibraryMenuPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateMusicPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateWarChapterPage(orgl::IMemoryAllocator* allocator);
