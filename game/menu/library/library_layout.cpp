/*
 * Builds the library screen's eight pages and moves the player between them. One pair of static
 * handlers serves the pages: the enter handler hands the page being entered its chapter, row or
 * war, and the result handler reads what the current page answered and switches on. The layout's
 * chosenChapter and chosenRow carry the war choice across switches, while the gallery chapter is
 * read from the chapter page itself. A gallery choice is turned into a flag and an index, which
 * the owner collects with TakeGalleryRequest.
 */
#include "game/menu/library/library_layout.h"

#include "game/data/campaign_data.h"
#include "game/menu/library/gallery_pages.h"
#include "game/menu/library/library_pages.h"
#include "game/menu/library/war_pages.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"

namespace {

constexpr u32 kBackdropSheet = 16747, kBackdropLayer = 5, kHudGroup = 2;

// The order must match the kPage constants, because a page's number is its index here and in
// pages.
constexpr MenuPageFactory kOwnFactories[CLibraryLayout::kPageCount] = {
    &CreateLibraryMenuPage,    &CreateMusicPage,          &CreateGalleryChapterPage, &CreateGalleryEntryPage,
    &CreateWarChapterPage,     &CreateLibraryWarListPage, &CreateWarRecordPage,      &CreateLibraryBackdropPage,
};

}  // namespace

// The layer passed in is ignored in favour of the backdrop's own, and a missing sprite simply
// draws nothing.
void CLibraryBackdropPage::DrawMain(u32) {
  const SUiSpriteRecord* sprite = g_UiResourceGroups[kHudGroup].GetSprite(kBackdropSheet, 0);
  if (!sprite) return;
  const f32 r[4] = {0, 0, 1920, 1080};
  g_Renderer2D.DrawSpriteInRect(*sprite, r, kBackdropLayer, 255, nullptr, true);
}

CMenuWindow* CreateLibraryBackdropPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CLibraryBackdropPage>(allocator);
}

// A null array, or a null slot in one, falls back to the page's own factory, so a caller can
// replace a single page.
CLibraryLayout::CLibraryLayout(const MenuPageFactory* factories) {
  for (i32 i = 0; i < kPageCount; ++i) m_factories[i] = factories && factories[i] ? factories[i] : kOwnFactories[i];
}

bool CLibraryLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!MakePages(allocator, m_factories, CMenuLayoutRow{&OnEnterLibraryPage, nullptr, &OnLibraryPageResult})) return false;
  // As an overlay the backdrop stays up whichever page is current.
  ShowPageAsOverlay(kPageBackdrop);
  return true;
}

void CLibraryLayout::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

void CLibraryLayout::OnOpen(u32 value) {
  pages[kPageBackdrop]->OpenWithParam(value);
  SwitchPage(kPageMenu);
}

// The flag alone says whether a request waits: galleryIndex keeps its last value after the request
// is taken. A null index still clears the request.
bool CLibraryLayout::TakeGalleryRequest(u32* index) {
  if (!galleryRequest) return false;
  galleryRequest = 0;
  if (index) *index = galleryIndex;
  return true;
}

// The cast gives null when a replaced factory made a page of another class, so the handlers check
// the result of these getters before using it.
CLibraryMenuPage* CLibraryLayout::MenuPage() const { return dynamic_cast<CLibraryMenuPage*>(pages[kPageMenu]); }
CGalleryChapterPage* CLibraryLayout::GalleryChapterPage() const {
  return dynamic_cast<CGalleryChapterPage*>(pages[kPageGalleryChapters]);
}
CGalleryEntryPage* CLibraryLayout::GalleryEntryPage() const {
  return dynamic_cast<CGalleryEntryPage*>(pages[kPageGalleryEntries]);
}
CWarChapterPage* CLibraryLayout::WarChapterPage() const {
  return dynamic_cast<CWarChapterPage*>(pages[kPageWarChapters]);
}
CLibraryWarListPage* CLibraryLayout::WarListPage() const {
  return dynamic_cast<CLibraryWarListPage*>(pages[kPageWarList]);
}
CWarRecordPage* CLibraryLayout::WarRecordPage() const { return dynamic_cast<CWarRecordPage*>(pages[kPageWarRecord]); }

void CLibraryLayout::OnEnterLibraryPage(CMenuLayout* layout) {
  auto* self = static_cast<CLibraryLayout*>(layout);
  switch (self->currentPage) {
    case kPageMenu:
      if (CLibraryMenuPage* page = self->MenuPage()) {
        u32 row = 0;
        // Finds the menu row that leads to the page just left. Coming back from page 4, for
        // example, gives row 2; with no match the cursor starts on row 0.
        for (u32 r = 0; r < kMenuRows; ++r) {
          if (kRowPages[r] == self->previousPage) {
            row = r;
            break;
          }
        }
        page->SetStartRow(row);
      }
      break;
    case kPageGalleryEntries:
      if (CGalleryEntryPage* page = self->GalleryEntryPage()) {
        const CGalleryChapterPage* chapters = self->GalleryChapterPage();
        page->SetChapter(chapters ? chapters->chosenChapter : self->chosenChapter);
      }
      break;
    case kPageWarList:
      if (CLibraryWarListPage* page = self->WarListPage())
        page->SetChapter(static_cast<i32>(self->chosenChapter), static_cast<i32>(self->chosenRow));
      break;
    case kPageWarRecord:
      if (CWarRecordPage* page = self->WarRecordPage()) {
        // The chapter and row are turned into a war index. A negative answer is passed on as
        // kWarCount, which lies just past the last index.
        const i32 war = g_WarTable.GetWarInChapter(self->chosenChapter, self->chosenRow);
        page->SetWar(static_cast<i32>(self->chosenChapter), war < 0 ? kWarCount : static_cast<u32>(war));
      }
      break;
    default:
      break;
  }
}

// This also has work to do when the page has no result yet: a gallery choice and the war row are
// picked up while their pages stay open.
u32 CLibraryLayout::OnLibraryPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CLibraryLayout*>(layout);
  switch (self->currentPage) {
    case kPageMenu:
      if (pageResult == 1) {
        const CLibraryMenuPage* page = self->MenuPage();
        const u32 id = page ? page->GetSelectedId() : kMenuRows;
        // Ids from 4 up would read past kRowPages, so they are dropped first. Row 3 holds 8, one
        // past the last page, and is stopped by IsValidPage.
        if (id < kMenuRows && self->IsValidPage(kRowPages[id])) self->SwitchPage(kRowPages[id]);
      } else if (pageResult == 2) {
        self->pages[kPageBackdrop]->CloseWithResult(2);
        self->Close();
        self->closeResult = 2;
      }
      break;
    case kPageMusic:
      if (pageResult == 2) self->SwitchPage(kPageMenu);
      break;
    case kPageGalleryChapters:
      if (pageResult == 1) self->SwitchPage(kPageGalleryEntries);
      if (pageResult == 2) self->SwitchPage(kPageMenu);
      break;
    case kPageGalleryEntries:
      if (pageResult == 2) self->SwitchPage(kPageGalleryChapters);
      // The entry page does not close on a choice, so the choice is looked for here whatever the
      // result. Clearing chosen makes one choice raise one request.
      if (CGalleryEntryPage* page = self->GalleryEntryPage(); page && page->HasChoice()) {
        self->galleryRequest = 1;
        self->galleryIndex = page->chosenIndex;
        page->chosen = 0;
      }
      break;
    case kPageWarChapters:
      if (pageResult == 2) self->SwitchPage(kPageMenu);
      if (pageResult == 1) {
        // The chapter is stored before the switch because entering the war list reads it.
        if (const CWarChapterPage* page = self->WarChapterPage()) self->chosenChapter = page->chosenChapter;
        self->SwitchPage(kPageWarList);
      }
      break;
    case kPageWarList:
      if (const CLibraryWarListPage* page = self->WarListPage()) {
        // A negative chapter is kept out of the unsigned field, which then holds its former value.
        if (page->chapter >= 0) self->chosenChapter = static_cast<u32>(page->chapter);
        self->chosenRow = page->SelectedChapterRow();
      }
      if (pageResult == 2) self->SwitchPage(kPageWarChapters);
      if (pageResult == 1) self->SwitchPage(kPageWarRecord);
      break;
    case kPageWarRecord:
      // The row follows the war on show, so cancelling returns to the list on that war.
      if (const CWarRecordPage* page = self->WarRecordPage()) self->chosenRow = page->GetWarRow();
      if (pageResult == 2) self->SwitchPage(kPageWarList);
      break;
    default:
      break;
  }
  return 0;
}

CLibraryLayout* CreateLibraryLayout(orgl::IMemoryAllocator* allocator) { return CreateLibraryLayoutWith(allocator, nullptr); }

CLibraryLayout* CreateLibraryLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CLibraryLayout>(allocator, factories);
}
