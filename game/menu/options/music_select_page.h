#pragma once
// CMusicSelectPage: a page the camp screens place in their layouts. It lists
// the unlocked, listed music tracks by display position; choosing one plays
// it at once and stores it in the battle's chosen-music word; button 0x2
// clears the choice and brings back the music playing before; leaving
// always brings that music back. The owner calls SetStart before opening
// and reads 2 when the page closes. Main thread only.
#include "game/menu/library/library_parts.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;

// The track list with the playing row's icon.
class CMusicSelectList : public CMenuListEx {
 public:
  void Draw(u32 layer) override;

  i32 playingRow = -1;
};

class CMusicSelectPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 61;
  static constexpr u32 kResetButton = 0x2;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32) override { return 0; }

  void SetStart(i32 start, i32 restore, u32 restoreSecondWord);
  // Fills the list and selects the row of `selected` (row 0 when not listed).
  void Fill(i32 selected);
  i32 TrackOfRow(u32 row) const { return row < library::kTrackCount ? rowTracks[row] : -1; }

  i32 startTrack = -1;
  CMusicSelectList* list = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  CNowPlayingPart* info = nullptr;
  i32 restoreTrack = -1;
  u32 restoreSecond = 3;
  i32 rowTracks[library::kTrackCount];

 private:
  void PlayRestoreTrack();
};

CMusicSelectPage* CreateMusicSelectPage(orgl::IMemoryAllocator* allocator);
