/*
 * Runs the two gallery pages of the library: one lists the chapters with their found counts, the
 * other lists one chapter's entries under a tab that switches chapters. Each page's FillList adds
 * the list rows and, beside them, arrays that lead from a row back to its chapter or entry; the
 * input code reads its choice from those arrays. The chapter page fills itself in OnOpen, while
 * the entry page is filled by SetChapter. Choices are left in members, and the game flags tell
 * which entries are unlocked or new.
 */
#include "game/menu/library/gallery_pages.h"

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/ui_services.h"

namespace library {

u32 CurrentGalleryChapter() { return g_ProgressData.GetChapterByte(0); }

bool IsGalleryChapterListed(u32 chapter) {
  // The range is tested first, so no state is asked for a chapter outside the table. The current
  // chapter is listed even when nothing in it has been found.
  return chapter < kGalleryChapters && (GetGalleryCategoryState(chapter, nullptr).found > 0 || chapter == CurrentGalleryChapter());
}

}  // namespace library

namespace {

constexpr u32 kGalleryChapterNameList = 2, kGalleryEntryNameList = 12;
constexpr u32 kGalleryTitleLabel = 369, kGalleryCountFormat = 395;
constexpr i32 kGalleryTitleColour = 65, kGalleryTitleOutline = 66, kGalleryCountColour = 51;
constexpr i32 kGalleryChapterIconGroup = 56;
constexpr i32 kGalleryTabColour = 173, kGalleryTabOutline = 53;
constexpr u32 kGalleryTabLayer = 9;

void GalleryPlaceBadges(CSpriteCell* cells, u32 n) {
  for (u32 k = 0; k < n; ++k) {
    // Badges sit 48 apart from 84 down, in step with the text rows: badge 2 covers 180 to 228.
    const f32 r[4] = {0, 84 + 48 * static_cast<f32>(k), 96, 132 + 48 * static_cast<f32>(k)};
    cells[k].SetCell(r);
  }
}

void GalleryDrawBadge(CSpriteCell& cell, const f32 origin[2], u32 k, u32 layer) {
  // The rectangle is worked out again at each draw from the list's present origin, so a badge
  // moves along with its list.
  const f32 r[4] = {origin[0], origin[1] + 84 + 48 * static_cast<f32>(k), origin[0] + 96,
                    origin[1] + 132 + 48 * static_cast<f32>(k)};
  cell.SetRect(r);
  cell.Draw(layer);
}

// The tab's arrows, page buttons and label inside left, top, right, bottom.
void GalleryLayoutTab(CMenuDialog& tab, f32 left, f32 top, f32 right, f32 bottom) {
  // The label begins 126 from the left edge and ends 126 from the right, hence the 252: a tab from
  // 558 to 1362 is 804 wide and leaves 552 for it. SetLayout takes screen positions, but SetRect
  // takes a width and height.
  const f32 w = right - left;
  tab.SetLayout(left + 12, top + 12, left + 48, top + 18, left + 126, top + 18, w - 252, 36, right - 120, top + 18,
                right - 48, top + 12);
  tab.SetRect(left, top, w, bottom - top);
}

}  // namespace

// ---- the chapter list ----------------------------------------------------------------------------

bool CGalleryChapterList::OnInit(orgl::IMemoryAllocator*) {
  GalleryPlaceBadges(badges, kBadges);
  return true;
}

u32 CGalleryChapterList::Update(f32 dt) {
  // All badge cells advance, drawn or not, so a badge that scrolls into view is in step with the
  // others.
  for (CSpriteCell& cell : badges) (void)cell.Update(dt);
  return CMenuListEx::Update(dt);
}

void CGalleryChapterList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  if (IsHidden()) return;
  const u8 alpha = GetAlpha();
  const f32 origin[2] = {rect[0], rect[1]};
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kGalleryTitleLabel), origin[0] + 567, origin[1] + 57, 30,
                    kGalleryTitleColour, kGalleryTitleOutline, 2, 0, layer, alpha);
  // k counts the visible rows and RowItem gives the item shown there, so the counts follow
  // scrolling while the position and the badge stay with k. The tests end the loop on a short list
  // and keep the item inside the per-chapter arrays.
  for (u32 k = 0; k < kBadges && k < RowCount() && RowItem(k) < count && RowItem(k) < library::kGalleryChapters; ++k) {
    const u32 row = RowItem(k);
    const i32 values[] = {static_cast<i32>(unlocked[row]), static_cast<i32>(totals[row])};
    char text[32];
    FormatText(text, sizeof text, "%2d/%2d", S_FORMAT_ARGS{values, 2, nullptr, 0});
    library::DrawText(text, origin[0] + 642, origin[1] + 90 + 48 * static_cast<f32>(k), 30, kGalleryCountColour, -1, 1, 0,
                      layer, alpha);
    if (isNew[row]) GalleryDrawBadge(badges[k], origin, k, layer);
  }
}

// ---- the chapter page ----------------------------------------------------------------------------

bool CGalleryChapterPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CGalleryChapterList>(allocator);
  completion = CreateCompletionPart(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  // AllocChildren must succeed before SetChild fills the two slots. The scroll bar gets no slot;
  // FillList hands it to the list instead.
  if (!list || !completion || !scrollBar || !AllocChildren(allocator, 2)) return false;
  SetChild(0, list, kDefaultChildLayer, true, false, false, false);
  SetChild(1, completion, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CGalleryChapterPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The list only borrows the bar, which this page owns, so the link is cut before either object
  // is destroyed.
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, completion);
  CMenuObject::Destroy(allocator, scrollBar);
  list = nullptr;
  completion = nullptr;
  scrollBar = nullptr;
}

void CGalleryChapterPage::FillList() {
  list->ResetRows();
  // The arrays beside the list are cleared by hand, so no counts or badges of an earlier fill
  // remain.
  for (u32 k = 0; k < library::kGalleryChapters; ++k) list->unlocked[k] = list->totals[k] = list->isNew[k] = 0;
  u32 cursorRow = 0;
  // Chapter 0 is left out here; chosenChapter uses 0 for no choice after a cancel.
  for (u32 c = 1; c < library::kGalleryChapters; ++c) {
    if (!library::IsGalleryChapterListed(c)) continue;
    const u32 row = list->AddItem(g_MainTextBank.GetText(kGalleryChapterNameList, c));
    // The row is checked before it indexes the arrays below, each of which is filled for the same
    // row as the name.
    if (row >= library::kGalleryChapters) break;
    u32 hasNew = 0;
    const S_COMPLETION counts = CountChapterGallery(c, &hasNew);
    rowChapters[row] = c;
    list->unlocked[row] = counts.found;
    list->totals[row] = counts.total;
    list->isNew[row] = hasNew;
    // The cursor returns to the chapter chosen before: with chapters 1, 3 and 4 listed and 4
    // chosen, it starts on row 2. If that chapter is not listed, it starts on row 0.
    if (c == chosenChapter) cursorRow = row;
  }
  list->SetLayout(174, 270, 782, 12, 36, 36, 12, 90, 0, 0, 0);
  list->inputOn = 1;
  list->scrollBar = scrollBar;
  list->ScrollTo(static_cast<i32>(cursorRow), -1);
  list->SetSelection(static_cast<i32>(cursorRow), -1);
}

void CGalleryChapterPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kGalleryChapterIconGroup;
  iconIndex = -1;
  FillList();
  completion->SetValue(GetGalleryCompletion().percent, CCompletionPart::kGallery);
  completion->Place(1218, 66, 1836, 138);
}

u32 CGalleryChapterPage::UpdateMain(f32) {
  // The choice follows the cursor without a button press. On an empty list it keeps its last
  // value, since rowChapters has no valid row to read.
  if (list->cursor < list->count && list->cursor < library::kGalleryChapters) chosenChapter = rowChapters[list->cursor];
  return 0;
}

void CGalleryChapterPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first, so it wins when both buttons are pressed in the same update. It closes
  // with result 2 and no chapter; a decision closes with 1.
  if (pressed & menu::CancelButtonMask()) {
    chosenChapter = 0;
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  if (list->cursor >= list->count || list->cursor >= library::kGalleryChapters) {
    UiPlaySe(kSeRefuse);
    return;
  }
  chosenChapter = rowChapters[list->cursor];
  CloseWithResult(1);
  UiPlaySe(kSeDecide);
}

// ---- the entry list ------------------------------------------------------------------------------

bool CGalleryEntryList::OnInit(orgl::IMemoryAllocator*) {
  GalleryPlaceBadges(badges, kBadges);
  return true;
}

u32 CGalleryEntryList::Update(f32 dt) {
  for (CSpriteCell& cell : badges) (void)cell.Update(dt);
  return CMenuListEx::Update(dt);
}

void CGalleryEntryList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  if (IsHidden()) return;
  const u8 alpha = GetAlpha();
  const f32 origin[2] = {rect[0], rect[1]};
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kGalleryTitleLabel), origin[0] + 762, origin[1] + 42, 30,
                    kGalleryTitleColour, kGalleryTitleOutline, 2, 0, layer, alpha);
  // Here the counts are one pair for the whole chapter, not one per row as in the chapter list.
  const i32 values[] = {static_cast<i32>(unlocked), static_cast<i32>(total)};
  char text[64];
  FormatText(text, sizeof text, g_MenuTextBank.GetText(library::kLabelList, kGalleryCountFormat),
             S_FORMAT_ARGS{values, 2, nullptr, 0});
  library::DrawText(text, origin[0] + 984, origin[1] + 42, 30, kGalleryCountColour, -1, 1, 0, layer, alpha);
  for (u32 k = 0; k < kBadges && k < RowCount() && RowItem(k) < count && RowItem(k) < kRows; ++k)
    if (isNew[RowItem(k)]) GalleryDrawBadge(badges[k], origin, k, layer);
}

// ---- the entry page ------------------------------------------------------------------------------

bool CGalleryEntryPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CGalleryEntryList>(allocator);
  completion = CreateCompletionPart(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  if (!list || !completion || !scrollBar || !AllocChildren(allocator, 2)) return false;
  SetChild(0, list, kDefaultChildLayer, true, false, false, false);
  SetChild(1, completion, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CGalleryEntryPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // As on the chapter page, the list must let go of the bar before the bar is destroyed.
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, completion);
  CMenuObject::Destroy(allocator, scrollBar);
  list = nullptr;
  completion = nullptr;
  scrollBar = nullptr;
}

void CGalleryEntryPage::SetChapter(u32 newChapter) {
  // The chapter is stored first because both calls below read it. They also use the list, so
  // OnInit must have succeeded before this is called.
  chapter = newChapter;
  captionMessage = kCaption;
  BuildTab();
  FillList();
}

void CGalleryEntryPage::BuildTab() {
  chapterCount = 0;
  u32 position = 0;
  for (u32 c = 0; c < library::kGalleryChapters; ++c) {
    if (!library::IsGalleryChapterListed(c)) continue;
    // The position is taken before the count goes up, so it is the chapter's index in the tab:
    // with 2, 4 and 7 listed, chapter 4 gives position 1 of 3.
    if (c == chapter) position = chapterCount;
    chapters[chapterCount++] = c;
  }
  // With nothing listed the tab still gets the page's own chapter, so index 0 is valid.
  if (chapterCount == 0) chapters[chapterCount++] = chapter;
  GalleryLayoutTab(tab, 558, 216, 1362, 288);
  tab.SetHighlight(static_cast<i32>(param), chapterCount, 1);
  tab.SetColors(kGalleryTabColour, kGalleryTabOutline, 0);
  tab.index = position;
  tabInput = tab.cycling;
  tab.SetLabel(g_MainTextBank.GetText(kGalleryChapterNameList, chapter));
  tab.Open();
}

void CGalleryEntryPage::FillList() {
  list->ResetRows();
  // Rows that stay unused keep kGalleryNone, so a leftover entry of a longer chapter cannot be
  // chosen.
  for (u32& n : rowEntries) n = library::kGalleryNone;
  for (u32& flag : list->isNew) flag = 0;
  u32 rows = 0;
  for (u32 order = 0; order < CGalleryEntryList::kRows; ++order) {
    const i32 n = GetChapterGalleryEntry(chapter, order);
    // A skipped place leaves no gap, because rows counts only the names added: if order 1 has no
    // valid entry, orders 0 and 2 become rows 0 and 1.
    if (n < 0 || static_cast<u32>(n) >= kGalleryCount) continue;
    const u32 entry = static_cast<u32>(n);
    const bool unlocked = IsGameFlagSet(eFLAG_GALLERY + entry);
    // Locked entries keep a row under the common locked name. A full list ends the loop before the
    // arrays are written.
    if (list->AddItem(unlocked ? g_MainTextBank.GetText(kGalleryEntryNameList, entry)
                           : g_MenuTextBank.GetText(library::kLabelList, library::kLockedName)) >= CMenuList::kMaxItems)
      break;
    rowEntries[rows] = entry;
    // A new mark counts only on an unlocked entry, so a locked row never shows a badge.
    list->isNew[rows] = unlocked && IsGameFlagSet(eFLAG_GALLERY_NEW + entry) ? 1 : 0;
    ++rows;
  }
  const S_COMPLETION counts = CountChapterGallery(chapter, nullptr);
  list->unlocked = counts.found;
  list->total = counts.total;
  list->SetLayout(396, 270, 1122, 7, 36, 36, 12, 90, 0, 0, 0);
  list->inputOn = 1;
  list->scrollBar = scrollBar;
  list->ScrollTo(0, -1);
  list->SetSelection(0, -1);
}

void CGalleryEntryPage::OnOpen() {
  completion->SetValue(GetGalleryCompletion().percent, CCompletionPart::kGallery);
  completion->Place(1218, 66, 1836, 138);
  g_BlinkPulse.Start();
}

u32 CGalleryEntryPage::UpdateMain(f32 dt) {
  if (inputDelay > 0.0f) {
    // With dt at 1 per update, a delay of 0.5 lasts about 30 updates. Then the list takes input
    // again, and the tab too if there is another chapter to switch to.
    inputDelay -= dt / 60.0f;
    if (inputDelay <= 0.0f) {
      inputDelay = 0.0f;
      list->inputOn = 1;
      if (chapterCount > 1) tab.cycling = tabInput = 1;
    }
  }
  // The page stays open and only its list is refilled; the index is checked because it reads
  // chapters directly.
  if (tab.Step(dt) == CMenuDialog::kChanged && tab.index < chapterCount) {
    chapter = chapters[tab.index];
    tab.SetLabel(g_MainTextBank.GetText(kGalleryChapterNameList, chapter));
    FillList();
  }
  return 0;
}

void CGalleryEntryPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::CancelButtonMask()) {
    tab.Close();
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  // Only the decision waits for the list's input, so cancel still works during the delay after a
  // choice.
  if (!(pressed & menu::DecideButtonMask()) || !list->inputOn) return;
  const u32 row = list->cursor;
  const u32 entry = row < list->count && row < CGalleryEntryList::kRows ? rowEntries[row] : library::kGalleryNone;
  // The range is tested before the flag is read, so a row without an entry never reaches the flag
  // table.
  if (entry >= kGalleryCount || !IsGameFlagSet(eFLAG_GALLERY + entry)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  // The page does not close; it leaves the choice in chosen and chosenIndex.
  chosen = 1;
  chosenIndex = entry;
  // The stored flag and the row's copy are cleared together, so the badge goes at once without
  // refilling the list.
  SetGameFlag(eFLAG_GALLERY_NEW + entry, 0);
  list->isNew[row] = 0;
  // List and tab stop taking input until UpdateMain has run the delay down, so a repeated press
  // cannot choose a second entry meanwhile.
  list->inputOn = 0;
  tab.cycling = tabInput = 0;
  inputDelay = kInputDelay;
  UiPlaySe(kSeDecide);
}

void CGalleryEntryPage::DrawMain(u32) {
  // The tab is not a child object, so it is drawn here, on its own fixed layer and only while the
  // list is visible.
  if (list->IsVisible()) tab.Render(kGalleryTabLayer);
}

CMenuWindow* CreateGalleryChapterPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGalleryChapterPage>(allocator);
}
CMenuWindow* CreateGalleryEntryPage(orgl::IMemoryAllocator* allocator) {
  // The new page has an empty list and tab until SetChapter is called.
  return CreateMenuObject<CGalleryEntryPage>(allocator);
}
