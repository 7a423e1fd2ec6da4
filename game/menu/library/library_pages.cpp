/*
 * Implements the library's menu page, music page and war chapter page. Each page creates its parts
 * in OnInit, fills them in OnOpen, and answers through CloseWithResult, where 1 means a row was
 * decided and 2 means go back. The layout reads that result and, for a decision, the selected id
 * or chosen chapter left in the page. The menu page also needs SetStartRow before it opens, since
 * its cursor row and percentages come from there. In the two list pages, rows skip missing or
 * unopened items, so a table filled with the rows maps each one back to its track or chapter.
 */
#include "game/menu/library/library_pages.h"

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_queries.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kPagesMenuLabelList = 7, kPagesQuestionList = 5, kPagesExitQuestion = 183;
constexpr i32 kPagesMenuIconGroup = 54;
struct SMenuEntry {
  u32 pair;
  u32 label;
};
// An entry's position here becomes its id, which CLibraryLayout::kRowPages turns into a page, so
// the two tables must keep the same order.
constexpr SMenuEntry kPagesMenuEntries[CLibraryMenuPage::kEntryCount] = {{41, 104}, {42, 103}, {43, 102}, {44, 105}};
constexpr f32 kPagesNoRect[4] = {0, 0, 0, 0};
constexpr f32 kPagesDigitsAt[2] = {834, 246};
constexpr f32 kPagesDigitLinePitch = 96;

constexpr i32 kPagesMusicIconGroup = 55, kPagesWarChapterIconGroup = 58;
constexpr u32 kPagesChapterNameList = 19, kPagesChapterHeading = 393, kPagesChapterPercentFormat = 396;
constexpr u32 kPagesChapterCount = 13;
constexpr u8 kPagesChapterOpened = 2;
constexpr i32 kPagesHeadingColour = 65, kPagesHeadingOutline = 66, kPagesValueColour = 51;

void PagesPlaceCompletion(CCompletionPart* part, u32 value, u32 kind) {
  part->SetValue(value, kind);
  part->Place(1218, 66, 1836, 138);
}

// The list only borrows the bar. The page creates the bar and destroys it, and does not make it a
// child of its own.
void PagesAttachScrollBar(CMenuList* list, CMenuScrollBar* bar) { list->scrollBar = bar; }

}  // namespace

// ---- the menu page -------------------------------------------------------------------------------

bool CLibraryMenuPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  playRecord = CreateMenuObject<CPlayRecordPart>(allocator);
  completion = CreateCompletionPart(allocator);
  // All three parts are created before this check, so on failure those that were made are still in
  // the fields for OnTerm.
  if (!panel || !playRecord || !completion || !AllocChildren(allocator, 3)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, false, false);
  SetChild(1, playRecord, kDefaultChildLayer, false, false, false, false);
  SetChild(2, completion, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CLibraryMenuPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, completion);
  CMenuObject::Destroy(allocator, playRecord);
  // The panel is not destroyed above and is left to the base class.
  CImagePairMenuPage::OnTerm(allocator);
  completion = nullptr;
  playRecord = nullptr;
}

// Works out the percentages once per visit and keeps them for DrawMain, so drawing does not count
// the progress flags again each frame. Call it on every entry, or the page shows old figures.
void CLibraryMenuPage::SetStartRow(u32 row) {
  startRow = row;
  musicPercent = GetMusicCompletion().percent;
  galleryPercent = GetGalleryCompletion().percent;
  warPercent = GetWarGoalCompletion().percent;
  const u32 overall = GetOverallCompletion();
  // An overall value above 100 is not shown, and the part keeps what it had.
  if (overall <= 100) completion->SetValue(overall, CCompletionPart::kOverall);
  completion->Place(1218, 66, 1836, 138);
}

void CLibraryMenuPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kPagesMenuIconGroup;
  iconIndex = -1;
  playRecord->rect[0] = 1068;
  playRecord->rect[1] = 276;
  playRecord->rect[2] = 1686;
  playRecord->rect[3] = 528;
  panel->Reset();
  for (u32 e = 0; e < kEntryCount; ++e) {
    panel->SetEntry(static_cast<i32>(e), kPagesMenuEntries[e].pair, g_MenuTextBank.GetText(kPagesMenuLabelList, kPagesMenuEntries[e].label),
                    0, kPagesNoRect);
    // There is one permission for each of two pads; UpdateInput looks up the one for the pad in
    // use.
    panel->entries[e].allowed[0] = panel->entries[e].allowed[1] = 1;
  }
  panel->inputOn = 1;
  // A start row outside the table falls back to the first entry.
  panel->Select(static_cast<i32>(startRow < kEntryCount ? startRow : 0), -1);
}

// Without a valid selection the answer is kEntryCount, one past the last id, so callers must check
// the range before using it as an index.
u32 CLibraryMenuPage::GetSelectedId() const {
  return panel && panel->cursor < panel->count ? static_cast<u32>(panel->entries[panel->cursor].value) : kEntryCount;
}

void CLibraryMenuPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const bool decide = (pressed & menu::DecideButtonMask()) != 0;
  // Deciding on the exit entry skips this block and goes on to the question below, the same path
  // as cancel. On the other entries decide wins when both buttons are pressed.
  if (decide && GetSelectedId() != kExitEntry) {
    if (GetSelectedId() >= kEntryCount || !panel->IsEntryAllowed(param < 2 ? param : 0, panel->cursor)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    CloseWithResult(1);
    return;
  }
  if (!decide && !(pressed & menu::CancelButtonMask())) return;
  // The page stays open behind the question; only OnExitChosen closes it.
  ShowPrompt(g_MenuTextBank.GetText(kPagesQuestionList, kPagesExitQuestion), &CLibraryMenuPage::OnExitChosen, nullptr, 0, 0);
  UiPlaySe(kSeCancel);
}

// Result 2 from the menu page makes the layout close the backdrop and the whole screen.
void CLibraryMenuPage::OnExitChosen(CMenuWindow* window) { window->CloseWithResult(2); }

void CLibraryMenuPage::DrawMain(u32 layer) {
  // The order follows the first three menu entries, and the digits line up with them at y 246, 342
  // and 438. The exit entry has no figure.
  const u32 values[3] = {musicPercent, galleryPercent, warPercent};
  for (u32 i = 0; i < 3; ++i)
    (void)library::DrawPercentDigits(values[i], kPagesDigitsAt[0], kPagesDigitsAt[1] + kPagesDigitLinePitch * static_cast<f32>(i), layer,
                                     GetAlpha());
}

// ---- the music page ------------------------------------------------------------------------------

bool CMusicPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuListEx(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  nowPlaying = CreateMenuObject<CNowPlayingPart>(allocator);
  completion = CreateCompletionPart(allocator);
  // Four parts are created but only three become children, because the scroll bar is reached
  // through the list.
  if (!list || !scrollBar || !nowPlaying || !completion || !AllocChildren(allocator, 3)) return false;
  SetChild(0, list, kDefaultChildLayer, true, false, false, false);
  SetChild(1, nowPlaying, kDefaultChildLayer, true, false, false, false);
  SetChild(2, completion, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CMusicPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The link is cut first, so the list is destroyed without a pointer to the bar, which the page
  // destroys itself.
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, nowPlaying);
  CMenuObject::Destroy(allocator, completion);
  list = nullptr;
  scrollBar = nullptr;
  nowPlaying = nullptr;
  completion = nullptr;
}

// Lists the tracks in play order, locked ones included, and records each row's track in rowTracks.
void CMusicPage::FillRows() {
  list->ResetRows();
  for (i32& t : rowTracks) t = -1;
  u32 rows = 0;
  for (u32 position = 0; position < library::kTrackCount; ++position) {
    const i32 track = GetMusicTrackAt(position);
    // A position without a track gets no row, so rows and positions can differ: if position 1 is
    // empty, position 2 lands on row 1.
    if (track < 0) continue;
    // The track number is also the number of its unlock flag. A locked track shows a shared
    // placeholder name but keeps its number in rowTracks, and UpdateInput tests the flag again to
    // refuse it.
    const char* name = IsGameFlagSet(static_cast<u32>(track))
                           ? g_MainTextBank.GetText(library::kTrackNameList, static_cast<u32>(track))
                           : g_MenuTextBank.GetText(library::kLabelList, library::kLockedTrackName);
    // An index of kMaxItems or more means the list is full, and leaving here keeps the row out of
    // rowTracks.
    if (list->AddItem(name) >= CMenuList::kMaxItems) break;
    rowTracks[rows++] = track;
  }
  list->SetLayout(174, 270, 906, 12, 36, 36, 12, 90, 0, 0, 0);
  list->widthLimit = 648;
  PagesAttachScrollBar(list, scrollBar);
  list->inputOn = 1;
  list->SetSelection(0, -1);
}

void CMusicPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kPagesMusicIconGroup;
  iconIndex = -1;
  FillRows();
  nowPlaying->rect[0] = 1098;
  nowPlaying->rect[1] = 294;
  nowPlaying->rect[2] = 1818;
  nowPlaying->rect[3] = 462;
  // Both start as the track playing on entry: entryTrack stays as it is for cancel to return to,
  // and playingTrack follows the player's choices.
  entryTrack = playingTrack = menu::PlayingBgmTrack();
  PagesPlaceCompletion(completion, GetMusicCompletion().percent, CCompletionPart::kMusic);
}

void CMusicPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    // The earlier music is restarted only if the player changed it and it is a valid track number.
    // Choosing the entry track again makes the two equal, so cancel lets it play on.
    if (playingTrack != entryTrack && entryTrack >= 0 && static_cast<u32>(entryTrack) < library::kTrackCount) {
      menu::StopBgm(library::kMusicFadeFrames);
      menu::PlayBgm(static_cast<u32>(entryTrack), 0, false);
    }
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  // An empty row or a locked track is refused, and the music and the now playing part stay as they
  // are.
  const i32 track = TrackOfRow(list->cursor);
  if (track < 0 || !IsGameFlagSet(static_cast<u32>(track))) {
    UiPlaySe(kSeRefuse);
    return;
  }
  nowPlaying->SetTrack(track);
  menu::StopBgm(library::kMusicFadeFrames);
  menu::PlayBgm(static_cast<u32>(track), 0, true);
  playingTrack = track;
}

// ---- the war chapter page ------------------------------------------------------------------------

void CWarChapterList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  // The base class draws the rows first; the heading and percentages are extra and must not appear
  // for a hidden list.
  if (IsHidden()) return;
  const u8 alpha = GetAlpha();
  const f32 x = rect[0], y = rect[1];
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kPagesChapterHeading), x + 567, y + 42, 30, kPagesHeadingColour,
                    kPagesHeadingOutline, 2, 0, layer, alpha);
  // The row is a place on screen and RowItem gives the list item there, which differs once the
  // list has scrolled. The value is looked up by item and placed by row, so row 2 is drawn at y +
  // 186. The last test keeps the lookup inside percents.
  for (u32 row = 0; row < RowCount() && RowItem(row) < count && RowItem(row) < kPagesChapterCount; ++row) {
    const i32 value[] = {static_cast<i32>(percents[RowItem(row)])};
    char text[32];
    FormatText(text, sizeof text, g_MenuTextBank.GetText(library::kLabelList, kPagesChapterPercentFormat),
               S_FORMAT_ARGS{value, 1, nullptr, 0});
    library::DrawText(text, x + 642, y + 90 + 48 * static_cast<f32>(row), 30, kPagesValueColour, -1, 1, 0, layer, alpha);
  }
}

bool CWarChapterPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CWarChapterList>(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  completion = CreateCompletionPart(allocator);
  if (!list || !scrollBar || !completion || !AllocChildren(allocator, 2)) return false;
  SetChild(0, list, kDefaultChildLayer, true, false, false, false);
  SetChild(1, completion, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CWarChapterPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, completion);
  list = nullptr;
  scrollBar = nullptr;
  completion = nullptr;
}

// Lists the opened chapters and puts the cursor back on chosenChapter, or on the first row if that
// chapter is not listed.
void CWarChapterPage::FillRows() {
  list->ResetRows();
  u32 cursorRow = 0;
  const u32 current = GetCurrentEntryChapter();
  for (u32 c = 0; c < kPagesChapterCount; ++c) {
    // The current chapter is listed even before its state reaches opened. Skipped chapters close
    // up the rows: with only chapters 0 and 3 listed, chapter 3 is row 1.
    if (g_WarRecordData.m_cursors[c].state < kPagesChapterOpened && c != current) continue;
    const u32 n = list->AddItem(g_MainTextBank.GetText(kPagesChapterNameList, c));
    // The row index is checked before it is used to write chapters and percents.
    if (n >= kPagesChapterCount) break;
    list->chapters[n] = c;
    list->percents[n] = GetWarChapterGoalPercent(c);
    if (c == chosenChapter) cursorRow = n;
  }
  list->SetLayout(174, 270, 786, 12, 36, 36, 12, 90, 0, 0, 0);
  list->widthLimit = 390;
  PagesAttachScrollBar(list, scrollBar);
  list->inputOn = 1;
  list->SetSelection(static_cast<i32>(cursorRow), -1);
}

void CWarChapterPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kPagesWarChapterIconGroup;
  iconIndex = -1;
  FillRows();
  PagesPlaceCompletion(completion, GetWarGoalCompletion().percent, CCompletionPart::kWarRecords);
}

u32 CWarChapterPage::UpdateMain(f32) {
  // The rows list chapters, not indices: the chosen chapter is the row's.
  if (list->cursor < list->count && list->cursor < kPagesChapterCount) chosenChapter = list->chapters[list->cursor];
  return 0;
}

void CWarChapterPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first and returns, so it wins when both buttons are pressed.
  if (pressed & menu::CancelButtonMask()) {
    chosenChapter = 0;
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  // An empty list has a count of 0, so any cursor fails this test and the decision is refused.
  if (list->cursor >= list->count || list->cursor >= kPagesChapterCount) {
    UiPlaySe(kSeRefuse);
    return;
  }
  // The layout copies this chapter when it sees result 1, so it has to be the cursor's row at the
  // moment of deciding.
  chosenChapter = list->chapters[list->cursor];
  CloseWithResult(1);
  UiPlaySe(kSeDecide);
}

// These return the base window type so that they fit the layout's table of page factories.
CMenuWindow* CreateLibraryMenuPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CLibraryMenuPage>(allocator);
}
CMenuWindow* CreateMusicPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CMusicPage>(allocator); }
CMenuWindow* CreateWarChapterPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarChapterPage>(allocator);
}
