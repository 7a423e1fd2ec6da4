#pragma once
// The loading tips screen: while a battle or a field area loads it shows,
// one after another, glossary terms the player knows (page 0, mode 1) or
// guide pop-ups the player has seen (page 1, mode 0). Each page keeps a
// candidate list of the items not yet shown this round: a pick removes the
// item it shows, and an emptied list is refilled at once, so every item is
// shown once per round. Items change every word 92 of the battle parameter
// table seconds (a term of several pages shows each page that long).
//
// Made once with the game resource manager and kept for the run; the
// loading flow states set the mode, open it (OpenWithParam 0), step it with
// dt in frames, ask HasTips when loading is done and (the field load)
// Close it. It reads progress flags and changes nothing. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/menu/system/glossary_data.h"
#include "game/ui/menu/menu_layout.h"

class CGlossaryTermView;

namespace loading_tips {
// The interval in frames: word 92 seconds x 60, at least one second.
f32 GetIntervalFrames();
// Whether pop-up entry n's tip byte suits the game mode.
bool SuitsGameMode(u8 tipModes, u32 gameMode);
}  // namespace loading_tips

// A candidate list: the items of a round not yet shown.
template <u32 N>
struct STipCandidates {
  i32 items[N];
  u32 count = 0;

  void Clear() {
    for (i32& item : items) item = -1;
    count = 0;
  }
  void Append(u32 item) {
    if (count < N) items[count++] = static_cast<i32>(item);
  }
  // Removes and answers the item at a random place.
  i32 Take();
};

class CGlossaryTipsPage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Every known or read term, in term order.
  void Rebuild();
  void PickNext();

  CGlossaryTermView* view = nullptr;
  STipCandidates<glossary::kTermCount> candidates;
  f32 elapsed = 0;  // frames since the last change
};

class CPopupTipsPage : public CMenuWindow {
 public:
  static constexpr u32 kEntryCount = 98;
  static constexpr u32 kPanelLayer = 13;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void OnOpen() override;
  void OnClose() override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Every seen entry whose tip byte suits the game mode, in entry order.
  void Rebuild();
  void PickNext();

  STipCandidates<kEntryCount> candidates;
  f32 elapsed = 0;
};

class CLoadingTipsScreen : public CMenuLayout {
 public:
  enum : u32 { kModePopups = 0, kModeGlossary = 1 };
  enum : i32 { kGlossaryPage = 0, kPopupPage = 1, kNoPage = 2 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  i32 GetPageCount() const override { return 2; }
  // The screen never uses the caption bar.
  bool UsesCaption() const override { return false; }
  bool CaptionFollowsPage() const override { return false; }

  // Whether the current page had at least one item to show.
  bool HasTips() const;
  // Closes the current page (switching to the page-less index 2), then the screen.
  void Close() override;

  CGlossaryTipsPage* GetGlossaryPage() const { return static_cast<CGlossaryTipsPage*>(pages[kGlossaryPage]); }
  CPopupTipsPage* GetPopupPage() const { return static_cast<CPopupTipsPage*>(pages[kPopupPage]); }

  u32 mode = kModePopups;

 private:
  static void OnEnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
};

CGlossaryTipsPage* CreateGlossaryTipsPage(orgl::IMemoryAllocator* allocator);
CPopupTipsPage* CreatePopupTipsPage(orgl::IMemoryAllocator* allocator);
CLoadingTipsScreen* CreateLoadingTipsScreen(orgl::IMemoryAllocator* allocator);
