#pragma once
// CLibraryLayout: the library screen (flow state 26). A menu page leads to
// the music page, the gallery (chapters, then a chapter's entries, which
// the player can replay) and the war records (chapters, wars, one war's
// record); a full-screen backdrop stays up beside them. The chosen chapter
// and war row survive page switches. Two results reach the flow state:
// close (the step answers 2), and a gallery entry to replay (the request
// flag and index, which the state clears and plays while the library stays
// below).
//
// The owning flow state: create with CreateLibraryLayout, OpenWithParam(0),
// step every frame, draw on layer 7, destroy on Leave. Main thread only.
#include "game/menu/library/library_parts.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CLibraryMenuPage;
class CGalleryChapterPage;
class CGalleryEntryPage;
class CWarChapterPage;
class CLibraryWarListPage;
class CWarRecordPage;

// The full-screen backdrop: sprite 0 of sheet 16747 on layer 5.
class CLibraryBackdropPage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void DrawMain(u32 layer) override;
};

class CLibraryLayout : public CMenuLayout {
 public:
  enum : i32 {
    kPageMenu = 0, kPageMusic = 1, kPageGalleryChapters = 2, kPageGalleryEntries = 3,
    kPageWarChapters = 4, kPageWarList = 5, kPageWarRecord = 6, kPageBackdrop = 7,
  };
  static constexpr i32 kPageCount = 8;
  static constexpr u32 kMenuRows = 4;
  // Menu row id -> page; row 3 (8) is no page.
  static constexpr i32 kRowPages[kMenuRows] = {1, 2, 4, 8};

  explicit CLibraryLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }
  void DrawMain(u32) override {}

  // The gallery entry waiting to be replayed: true once, clearing the flag.
  [[nodiscard]] bool TakeGalleryRequest(u32* index);

  CLibraryMenuPage* MenuPage() const;
  CGalleryChapterPage* GalleryChapterPage() const;
  CGalleryEntryPage* GalleryEntryPage() const;
  CWarChapterPage* WarChapterPage() const;
  CLibraryWarListPage* WarListPage() const;
  CWarRecordPage* WarRecordPage() const;

  u32 chosenChapter = 0;
  u32 chosenRow = 0;
  u32 galleryRequest = 0;
  u32 galleryIndex = library::kGalleryNone;

 private:
  static void OnEnterLibraryPage(CMenuLayout* layout);
  static u32 OnLibraryPageResult(CMenuLayout* layout, u32 pageResult);

  MenuPageFactory m_factories[kPageCount];
};

CLibraryLayout* CreateLibraryLayout(orgl::IMemoryAllocator* allocator);
CLibraryLayout* CreateLibraryLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories);
CMenuWindow* CreateLibraryBackdropPage(orgl::IMemoryAllocator* allocator);
