/*
 * Lets a player choose a category, move through its pictures with a small preview, and open one in
 * full view. UpdateInput sends the pressed buttons to the handler for the current phase, and the
 * handlers move input between the two lists and set the caption. Full view has no phase of its
 * own: it is the picture phase with the picture list's input switched off. UpdateMain lets the
 * preview follow the cursor, and the pictures are shown by a global slideshow that this page
 * steps, renders and resets but does not own.
 */
#include "game/menu/system/picture_gallery_page.h"

#include <algorithm>

#include "game/data/campaign_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/image_slideshow.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kGalleryListLayer = 7;
constexpr i32 kGalleryFitWidth = 448;
constexpr i32 kGalleryVisibleRows = 15;
constexpr f32 kGalleryBarRect[4] = {408, 200, 408 + 16, 200 + 1020};

void ResetList(CMenuListEx& list) {
  list.ResetRows();
  list.shrinkToFit = 1;
  list.widthLimit = kGalleryFitWidth;
}

// Call it after the rows are added, because the visible height comes from the count: 8 rows show
// 8, 40 rows show 15 and scroll.
void LayOut(CMenuListEx& list, CMenuScrollBar* bar) {
  list.scrollBar = bar;
  list.SetLayout(100, 200, 700, std::min(static_cast<i32>(list.count), kGalleryVisibleRows), 36, 36, 12, 90, 0, 0, 0);
}

bool ViewerShown() { return g_pImageSlideshow && !g_pImageSlideshow->IsHidden(); }

void StopViewer() {
  if (g_pImageSlideshow) g_pImageSlideshow->Reset();
}

}  // namespace

bool CPictureGalleryPage::OnInit(orgl::IMemoryAllocator* allocator) {
  categoryList = CreateMenuListEx(allocator);
  pictureList = CreateMenuListEx(allocator);
  categoryBar = CMenuScrollBar::Create(allocator);
  pictureBar = CMenuScrollBar::Create(allocator);
  // The scroll bars are no children of the page; LayOut hands each one to its list. The two child
  // slots must exist before SetChild is called.
  if (!categoryList || !pictureList || !categoryBar || !pictureBar || !AllocChildren(allocator, 2)) return false;
  for (CMenuScrollBar* bar : {categoryBar, pictureBar}) std::copy(kGalleryBarRect, kGalleryBarRect + 4, bar->rect);
  SetChild(0, categoryList, kGalleryListLayer, true, false, false, false);
  SetChild(1, pictureList, kGalleryListLayer, true, false, false, false);
  return true;
}

void CPictureGalleryPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The slideshow is global and would otherwise keep this page's picture after the page is gone.
  StopViewer();
  CMenuObject::Destroy(allocator, pictureBar);
  CMenuObject::Destroy(allocator, categoryBar);
  CMenuObject::Destroy(allocator, pictureList);
  CMenuObject::Destroy(allocator, categoryList);
  pictureBar = categoryBar = nullptr;
  pictureList = categoryList = nullptr;
}

// A page opened with param 1 belongs to the second player and works with that player's cursor in
// both lists.
u32 CPictureGalleryPage::CursorOf(const CMenuListEx& list) const { return param == 1 ? list.player2Cursor : list.cursor; }

void CPictureGalleryPage::SetCursorOf(CMenuListEx& list, u32 row) {
  const i32 r = static_cast<i32>(row);
  if (param == 1)
    list.ScrollTo(-1, r);
  else
    list.ScrollTo(r, -1);
}

bool CPictureGalleryPage::IsFullView() const { return phase == kPhasePicture && pictureList->inputOn == 0; }

void CPictureGalleryPage::FillCategoryList() {
  ResetList(*categoryList);
  categoryCount = CLibraryTable::GetCategoryCount(galleryMode);
  // Rows are added in category order, so a row number is also the category number that
  // InputCategory passes on.
  for (u32 c = 0; c < categoryCount; ++c) (void)categoryList->AddItem(g_LibraryTextBank.GetText(kCategoryNameList, c));
  LayOut(*categoryList, categoryBar);
  categoryList->SetSelection(param == 1 ? -1 : 0, param == 1 ? 0 : -1);
}

void CPictureGalleryPage::FillPictureList(u32 category) {
  pictureCount = 0;
  // The cap applies to the entries scanned, not to the matches, so pictureCount cannot pass
  // kMaxPictures.
  const u32 entries = std::min(CLibraryTable::GetEntryCount(galleryMode), kMaxPictures);
  for (u32 n = 0; n < entries; ++n) {
    const S_LIBRARY_PAIR* pair = g_LibraryTable.GetPair(galleryMode, n);
    // pictureIds turns a list row into a picture number. If the matching pairs hold entries 5 and
    // 9, row 0 shows 5 and row 1 shows 9.
    if (pair && pair->category == category) pictureIds[pictureCount++] = pair->entry;
  }
  ResetList(*pictureList);
  for (u32 i = 0; i < pictureCount; ++i) (void)pictureList->AddItem(g_LibraryTextBank.GetText(kPictureNameList, pictureIds[i]));
  LayOut(*pictureList, pictureBar);
  pictureList->SetSelection(param == 1 ? -1 : 0, param == 1 ? 0 : -1);
}

void CPictureGalleryPage::OnOpen() {
  FillCategoryList();
  categoryList->inputOn = 1;
  phase = kPhaseCategory;
  captionMessage = kCaptionCategory;
  // -1 stands for no preview, as it matches no row.
  previewedRow = -1;
  iconGroup = kTitleIconGroup;
  iconIndex = -1;
}

void CPictureGalleryPage::ShowPicture(u32 row, u32 display) {
  // A category without pictures has nothing to show.
  if (row < pictureCount && g_pImageSlideshow)
    g_pImageSlideshow->Show(param, galleryMode, static_cast<i32>(pictureIds[row]), display);
}

void CPictureGalleryPage::InputCategory(u32 pressed) {
  if (pressed & menu::DecideButtonMask()) {
    const u32 category = CursorOf(*categoryList);
    if (category >= categoryCount) return;
    UiPlaySe(kSeDecide);
    categoryList->Close();
    categoryList->inputOn = 0;
    // This must come before ShowPicture, which reads the count and numbers filled here.
    FillPictureList(category);
    pictureList->inputOn = 1;
    ShowPicture(0, kDisplayPreview);
    // Row 0 is already showing, so UpdateMain need not request it again.
    previewedRow = 0;
    phase = kPhasePicture;
    captionMessage = kCaptionPicture;
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    categoryList->Close();
    if (g_pMenuBanner) g_pMenuBanner->Close();
    if (g_pCaptionBar) g_pCaptionBar->Close();
    // Cancel in the category list leaves the gallery altogether, so the banner and caption bar are
    // closed with it.
    CloseWithResult(2);
  }
}

void CPictureGalleryPage::InputPicture(u32 pressed) {
  const u32 decide = menu::DecideButtonMask(), cancel = menu::CancelButtonMask();
  if (!IsFullView()) {
    if (pressed & decide) {
      const u32 row = CursorOf(*pictureList);
      if (row >= pictureCount) return;
      UiPlaySe(kSeDecide);
      ShowPicture(row, kDisplayFull);
      captionMessage = kCaptionFull;
      iconGroup = -1;
      iconIndex = -1;
      pictureList->Close();
      // Switching the input off is what makes IsFullView true from the next call on; the phase
      // stays the same.
      pictureList->inputOn = 0;
    } else if (pressed & cancel) {
      UiPlaySe(kSeCancel);
      pictureList->Close();
      pictureList->inputOn = 0;
      categoryList->Open();
      categoryList->inputOn = 1;
      StopViewer();
      previewedRow = -1;
      phase = kPhaseCategory;
      captionMessage = kCaptionCategory;
    }
    return;
  }
  if (pressed & cancel) {
    UiPlaySe(kSeCancel);
    // The cursor moved along with the browsing in full view, so the preview is of the picture last
    // seen there.
    ShowPicture(CursorOf(*pictureList), kDisplayPreview);
    pictureList->Open();
    pictureList->inputOn = 1;
    iconGroup = kTitleIconGroup;
    iconIndex = -1;
    captionMessage = kCaptionPicture;
  } else if (pictureCount != 0 && (pressed & (kNextPicture | kPreviousPicture))) {
    const u32 row = CursorOf(*pictureList) % pictureCount;
    // Wraps at both ends. With 5 pictures, next from 4 gives 5 % 5 = 0 and previous from 0 gives 4
    // % 5 = 4. Adding the count before subtracting keeps the unsigned value from going below zero.
    // If both buttons are pressed, next wins.
    const u32 next = pressed & kNextPicture ? (row + 1) % pictureCount : (row + pictureCount - 1) % pictureCount;
    SetCursorOf(*pictureList, next);
    ShowPicture(next, kDisplayFull);
  }
}

void CPictureGalleryPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (phase == kPhaseCategory)
    InputCategory(pressed);
  else if (phase == kPhasePicture)
    InputPicture(pressed);
}

u32 CPictureGalleryPage::UpdateMain(f32 dt) {
  // Off in full view, where a cursor moved by next or previous would otherwise bring the small
  // preview back.
  const bool active = phase == kPhasePicture && pictureList->inputOn != 0;
  const i32 row = static_cast<i32>(CursorOf(*pictureList));
  // Asks for a picture only when the row has changed, not on every frame the cursor rests.
  if (active && row != previewedRow) ShowPicture(static_cast<u32>(row), kDisplayPreview);
  if (g_pImageSlideshow) g_pImageSlideshow->Step(dt);
  if (active) previewedRow = row;
  return stepResult;
}

void CPictureGalleryPage::DrawMain(u32 layer) {
  // This also covers a missing slideshow, so the pointer can be used below.
  if (!ViewerShown()) return;
  // The backdrop fills the whole 1920 by 1080 area on the same layer, so it has to be drawn before
  // the picture.
  g_Renderer2D.FillRectXY(0, 0, 1920, 1080, GetBackdropColor(), layer, true);
  g_pImageSlideshow->Render(layer);
}

CMenuWindow* CreatePictureGalleryPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPictureGalleryPage>(allocator);
}
