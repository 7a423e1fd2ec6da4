#pragma once
// CChapterSelectPage: the battle-entry sequence's first page in chapter-
// select mode. It lists the chapters 0-11 opened far enough (list state 3
// or more), keeps the campaign's current chapter equal to the highlighted
// one every frame (so the map and the selection screen behind follow it),
// closes with 1 when one is chosen and with 2 only through a pending
// unlock-list entry. It keeps its cursor between openings. Main thread only.
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;

// The chapters' list: the chapter of each row, centred texts.
class CChapterList : public CEntryMenuList {
 public:
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;

  // The chapter of item n; 13 (none) past the rows.
  u32 ChapterAt(u32 n) const { return n < count && n < 13 ? chapters[n] : 13; }
  bool AddChapter(u32 chapter, const char* name);

  u32 chapters[13] = {};
};

class CChapterSelectPage : public CMenuWindow {
 public:
  static constexpr u32 kListedChapters = 12;  // chapter 12 is never offered
  static constexpr u8 kOfferedState = 3;
  static constexpr u32 kCaption = 263;
  enum : u32 { kResultChosen = 1, kResultLeave = 2, kMoved = 3 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  CChapterList* chapterList = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  u32 lastChapter = ~0u;
  char question[512] = {};

 private:
  static void OnLeave(CMenuWindow* window);
};

// CreateMenuObject's page; null when it cannot be made.
CChapterSelectPage* CreateChapterSelectPage(orgl::IMemoryAllocator* allocator);
