#pragma once
// Pages 2 and 3 of the library screen: the gallery's chapters (those with
// an unlocked entry, and the current story chapter's) with their
// unlocked/total counts and new badges, and one chapter's entries (a locked
// one as the placeholder, refused), with a chapter tab. Choosing an entry
// clears its new flag and leaves the choice for the root, which replays it.
// Main thread only.
#include "game/menu/library/library_parts.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuScrollBar;

namespace library {
constexpr u32 kGalleryChapters = 20;
// Chapter c is listed when it has an unlocked entry, or when it is the
// gallery chapter of the current story chapter.
bool IsGalleryChapterListed(u32 chapter);
u32 CurrentGalleryChapter();
}  // namespace library

class CGalleryChapterList : public CMenuListEx {
 public:
  static constexpr u32 kBadges = 12;
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  CSpriteCell badges[kBadges];
  u32 unlocked[library::kGalleryChapters] = {};
  u32 totals[library::kGalleryChapters] = {};
  u32 isNew[library::kGalleryChapters] = {};
};

class CGalleryChapterPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 259;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;

  void FillList();

  CGalleryChapterList* list = nullptr;
  CCompletionPart* completion = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  u32 chosenChapter = 0;
  u32 rowChapters[library::kGalleryChapters] = {};
};

class CGalleryEntryList : public CMenuListEx {
 public:
  static constexpr u32 kBadges = 7;
  static constexpr u32 kRows = 50;
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  CSpriteCell badges[kBadges];
  u32 unlocked = 0;
  u32 total = 0;
  u32 isNew[kRows] = {};
};

class CGalleryEntryPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 259;
  static constexpr f32 kInputDelay = 0.3f;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The chapter to show: caption, chapter tab, entries.
  void SetChapter(u32 newChapter);
  void BuildTab();
  void FillList();
  // Whether a choice waits for the root; its gallery index.
  bool HasChoice() const { return chosen != 0; }

  u32 chapter = 0;
  CGalleryEntryList* list = nullptr;
  CCompletionPart* completion = nullptr;
  CMenuDialog tab;
  u32 tabInput = 0;
  CMenuScrollBar* scrollBar = nullptr;
  u32 chapters[library::kGalleryChapters] = {};
  u32 chapterCount = 1;
  u32 rowEntries[CGalleryEntryList::kRows] = {};
  u32 chosenIndex = library::kGalleryNone;
  u32 chosen = 0;
  f32 inputDelay = 0.0f;
};

CMenuWindow* CreateGalleryChapterPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateGalleryEntryPage(orgl::IMemoryAllocator* allocator);
