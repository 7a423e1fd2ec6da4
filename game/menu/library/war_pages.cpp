/*
 * Runs two screens of the war records: a chapter's wars beside a scenario panel, and one war's
 * goals with their progress. SetChapter or SetWar fills a page, and OnOpen then presents what they
 * stored, so they have to come first. While a page is open, UpdateMain steps its tab and its list
 * or cursor; a changed tab rebuilds the content in place. Wars, goals and flags are read from the
 * global campaign tables and records. Pages end with result 1 for a chosen war and 2 for cancel.
 * Positions passed between callers count the chapter's full war list, not the rows shown.
 */
#include "game/menu/library/war_pages.h"

#include <cstring>

#include "engine/core/dlc_archive_list.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_files.h"
#include "game/data/game_flags.h"
#include "game/data/progress_queries.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/battleentry/war_info_views.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u8 kWarChapterOpened = 2;
// From this state on a war can be chosen in the list and appears in the record page's tab.
constexpr u8 kWarWarCleared = 4;
constexpr u32 kWarChapterNameList = 19;
constexpr i32 kWarTabColour = 173, kWarTabOutline = 53;
constexpr u32 kWarTabLayer = 9;
constexpr i32 kWarWarListIconGroup = 58, kWarWarRecordIconGroup = 59;
constexpr u32 kWarListRowsShown = 8;
constexpr f32 kWarListRect[4] = {306, 312, 822, 510};
constexpr u32 kWarDigitColour = 190, kWarDigitDoneColour = 191;
constexpr u32 kWarDividerCell = 10;
constexpr u32 kWarHeaderText = 63;
constexpr i32 kWarHeaderColour = 68;
constexpr u32 kWarSlideFade = 3;

constexpr u32 kWarHeading = 369;
constexpr i32 kWarHeadingColour = 65, kWarHeadingOutline = 66, kWarCountColour = 51;
constexpr i32 kWarNameColour = 51, kWarNameAchievedColour = 54, kWarNameOutline = 55;
constexpr u32 kWarGoalSheet = 17220, kWarAchievedBadge = 56, kWarStatusDone = 52, kWarStatusOpen = 53;
constexpr u32 kWarGoalStateDone = 1, kWarGoalKindBadge = 6;
constexpr u32 kWarPortraitBase = 16196, kWarPortraitCharas = 69;
// Equals the spacing of the bars that CWarGoalCursor::Draw lays down, so the rows stay between
// them.
constexpr f32 kWarRowPitch = 60;

// The tab's arrows, page buttons and label inside left, top, right, bottom.
void WarLayoutTab(CMenuDialog& tab, f32 left, f32 top, f32 right, f32 bottom) {
  const f32 w = right - left;
  // The label is inset by 126 on both sides, hence the width less 252: for 210 to 918 the width is
  // 708 and the label takes 456.
  tab.SetLayout(left + 12, top + 12, left + 48, top + 18, left + 126, top + 18, w - 252, 36, right - 120, top + 18,
                right - 48, top + 12);
  // Takes width and height, unlike this function's own parameters, which are edges.
  tab.SetRect(left, top, w, bottom - top);
}

void WarDrawSprite(const SUiSpriteRecord* sprite, f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha) {
  // A sprite that cannot be found is simply left out.
  if (!sprite) return;
  const f32 rect[4] = {l, t, r, b};
  g_Renderer2D.DrawSpriteInRect(*sprite, rect, layer, alpha, nullptr, true);
}

u32 WarReadArchiveFile(u32 fileId, u8* buffer, u32 capacity) {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return 0;
  u32 size = 0;
  // The file arrives in a block from the source's file heap; it goes back to that same heap once
  // the head is copied. A result of 0 stands for no source or no file.
  void* file = source->LoadLinkDataFile(fileId, source->GetFileHeap(), &size, false);
  if (!file) return 0;
  // The head of the file: what fits the buffer.
  const u32 n = size < capacity ? size : capacity;
  std::memcpy(buffer, file, n);
  source->GetFileHeap()->Free(file);
  return n;
}

u32 WarReadExtraContent(u32 index, u8* buffer, u32 capacity) {
  if (!orgl::g_pDlcArchiveList) return 0;
  const orgl::DlcArchiveItem* item = orgl::g_pDlcArchiveList->Find(0, index);
  if (!item || item->size == 0) return 0;
  // Clamped while still 64 bits wide, so the narrowing in the return cannot cut off high bits.
  const u64 size = item->size < capacity ? item->size : capacity;
  return orgl::g_pDlcArchiveList->LoadFile(0, index, buffer, capacity, 0, size) ? static_cast<u32>(size) : 0;
}

}  // namespace

// The page calls through these two pointers and skips a null one, so another reader can be put in
// their place.
SWarEventReader DefaultWarEventReader() { return SWarEventReader{&WarReadArchiveFile, &WarReadExtraContent}; }

// ---- the war list --------------------------------------------------------------------------------

void CWarList::Draw(u32 layer) {
  // The base draws the rows first; the goal counts then go on top of them.
  CTypedEntryList::Draw(layer);
  if (IsHidden()) return;
  const u8 alpha = GetAlpha();
  for (u32 k = 0; k < kWarListRowsShown && k < RowCount(); ++k) {
    // k is the row on screen and item the entry it shows, which differ once the list is scrolled.
    // The counts are kept by item.
    const u32 item = RowItem(k);
    if (item >= count || item >= library::kWarListRows || !itemEnabled[item]) continue;
    // Rows are 84 apart, so the third one starts at 366 + 168 = 534; a side war's digits move by
    // kSideShift.
    const f32 x = 786, y = 366 + 84 * static_cast<f32>(k) + (IsSideWar(rows[item].value) ? kSideShift : 0.0f);
    u8 colour[4];
    // A war with 0 of 0 goals also takes the finished colour.
    TableColourBytes(achieved[item] == totals[item] ? kWarDigitDoneColour : kWarDigitColour, alpha, colour);
    // Two digits each with the leading zero kept: 3 of 12 becomes 0, 3, divider, 1, 2. Hundreds
    // would be dropped.
    const u32 cells[5] = {achieved[item] / 10 % 10, achieved[item] % 10, kWarDividerCell, totals[item] / 10 % 10,
                          totals[item] % 10};
    for (u32 c = 0; c < 5; ++c) {
      const f32 r[4] = {x + 30 * static_cast<f32>(c), y, x + 30 * static_cast<f32>(c) + 36, y + 48};
      DrawCommonDigit(cells[c], r, layer, colour);
    }
  }
}

void CWarListHeader::Draw(u32 layer) {
  // A copy, so that the slide does not build up in the header's own rectangle.
  f32 r[4] = {rect[0], rect[1], rect[2], rect[3]};
  ApplySlide(r);
  const u8 alpha = GetAlpha();
  const f32 bar[4] = {r[0], r[1], r[0] + 432, r[1] + 60};
  DrawCommonBar51(bar, layer, alpha);
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kWarHeaderText), r[0] + 216, r[1] + 12, 30, kWarHeaderColour,
                    -1, 2, 0, layer, alpha);
}

// ---- the war list page ---------------------------------------------------------------------------

bool CLibraryWarListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CreateMenuObject<CScenarioInfoPanel>(allocator);
  list = CreateMenuObject<CWarList>(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  completion = CreateCompletionPart(allocator);
  header = CreateMenuObject<CWarListHeader>(allocator);
  // Five objects but four children: the scroll bar is not one of them and is lent to the list in
  // FillWarList.
  if (!panel || !list || !scrollBar || !completion || !header || !AllocChildren(allocator, 4)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, true, true);
  SetChild(1, list, kDefaultChildLayer, true, false, true, true);
  SetChild(2, header, kDefaultChildLayer, true, false, true, true);
  // The completion box is the one child that UpdateMain and DrawMain do not handle themselves, and
  // its flags differ from the others' accordingly.
  SetChild(3, completion, kDefaultChildLayer, false, false, false, false);
  header->slideKind = kWarSlideFade;
  panel->slideKind = kWarSlideFade;
  header->rect[0] = 1176;
  header->rect[1] = 252;
  header->rect[2] = 1608;
  header->rect[3] = 312;
  panel->rect[0] = 1026;
  panel->rect[1] = 264;
  panel->rect[2] = 1758;
  panel->rect[3] = 882;
  list->warMode = 1;
  return true;
}

void CLibraryWarListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The list only borrows the bar, which is destroyed below by the page that owns it.
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, completion);
  CMenuObject::Destroy(allocator, header);
  panel = nullptr;
  list = nullptr;
  scrollBar = nullptr;
  completion = nullptr;
  header = nullptr;
}

i32 CLibraryWarListPage::SelectedWar() const {
  i32 w = -1;
  // Gives -1 for an empty list or a row that is not a war.
  return list->cursor < list->count && list->IsWarRow(list->cursor, &w) ? w : -1;
}

// Converts the selection to the position SetChapter expects. If a chapter's second war is
// unopened, its third is list row 1 but chapter row 2. The result 0 also covers no selection.
u32 CLibraryWarListPage::SelectedChapterRow() const {
  const i32 w = SelectedWar();
  if (w < 0 || chapter < 0 || static_cast<u32>(chapter) >= kWarChapterCount) return 0;
  for (u32 k = 0; k < g_WarTable.GetChapterListCount(static_cast<u32>(chapter)); ++k)
    if (g_WarTable.GetWarInChapter(static_cast<u32>(chapter), k) == w) return k;
  return 0;
}

bool CLibraryWarListPage::IsRowChoosable(u32 row) const {
  // Both bounds are tested before the flag is read, so an empty list gives false.
  return row < list->count && row < CMenuList::kMaxItems && list->itemEnabled[row] != 0;
}

void CLibraryWarListPage::FillWarList(i32 row) {
  list->ResetRows();
  list->ClearRows();
  // The counts are kept by row, and rows without goals do not write theirs, so figures of the
  // chapter shown before would remain.
  for (u32& n : list->achieved) n = 0;
  for (u32& n : list->totals) n = 0;
  if (chapter < 0 || static_cast<u32>(chapter) >= kWarChapterCount) return;
  const u32 c = static_cast<u32>(chapter);
  for (u32 i = 0; i < g_WarTable.GetChapterListCount(c); ++i) {
    const i32 w = g_WarTable.GetWarInChapter(c, i);
    const u8 st = g_WarRecordData.GetWarState(static_cast<u32>(w));
    // Wars in state 0 or refused by AddWar get no row. The row number is taken from the count
    // afterwards, so it belongs to the war just added.
    if (st == 0 || !list->AddWar(static_cast<u32>(w))) continue;
    const u32 n = list->count - 1;
    // A war below the cleared state is still listed, but deciding on it is refused.
    list->itemEnabled[n] = st >= kWarWarCleared ? 1 : 0;
    // Counts follow the row's own war; only the first ten rows keep them.
    const u32 scenario = g_WarTable.GetScenarioId(static_cast<u32>(w));
    if (n < library::kWarListRows && IsWarGoalScenario(scenario)) {
      const S_COMPLETION counts = GetScenarioGoalCounts(scenario);
      list->achieved[n] = counts.found;
      list->totals[n] = counts.total;
    }
  }
  // Marks a row whose next row continues it: both must be main wars. For main, main, side the
  // first gets 1 and the second 0; the last row has no successor and is not written.
  for (u32 n = 0; n + 1 < list->count && n + 1 < CTypedEntryList::kRowCapacity; ++n)
    list->rows[n].chained = !IsSideWar(list->rows[n].value) && !IsSideWar(list->rows[n + 1].value) ? 1 : 0;
  // Rectangles exist for the rows on screen only, at most eight: 354 to 426, then 438 to 510, with
  // a gap of 12.
  for (u32 k = 0; k < list->count && k < kWarListRowsShown; ++k) {
    const f32 r[4] = {306, 354 + 84 * static_cast<f32>(k), 798, 426 + 84 * static_cast<f32>(k)};
    (void)list->AppendRect(r);
  }
  const f32 origin[2] = {308, 255};
  const f32 size[2] = {16, 384};
  scrollBar->SetGeometry(origin, size, static_cast<i32>(list->count), static_cast<i32>(kWarListRowsShown), 0,
                         CMenuScrollBar::kStyleSprites);
  list->scrollBar = scrollBar;
  // `row` counts the chapter's wars; the list leaves unopened ones out.
  u32 start = 0;
  // The position is turned into a war first and then looked up among the rows. If that war was
  // left out, or row is negative, the cursor starts on row 0.
  const i32 wanted = row >= 0 ? g_WarTable.GetWarInChapter(c, static_cast<u32>(row)) : -1;
  for (u32 n = 0; n < list->count && n < CTypedEntryList::kRowCapacity; ++n)
    if (wanted >= 0 && list->rows[n].value == wanted) start = n;
  list->SetSelection(static_cast<i32>(start), -1);
}

// Has to run before the page opens, because OnOpen shows the war under the list's cursor and does
// not fill the list itself.
void CLibraryWarListPage::SetChapter(i32 newChapter, i32 row) {
  chapter = newChapter;
  if (chapter < 0 || static_cast<u32>(chapter) >= kWarChapterCount) return;
  FillWarList(row);
  // A chapter without listed wars leaves the panel's ids and the list's input as they were.
  if (list->count == 0) return;
  const i32 w = SelectedWar();
  if (w >= 0) SetScenarioPanelIds(panel, g_WarTable.GetScenarioId(static_cast<u32>(w)), GetWarStartPeriod(w));
  for (u32 k = 0; k < 4; ++k) list->rect[k] = kWarListRect[k];
  list->inputOn = 1;
}

// Passes -1 to the panel when no war is selected; the scenario ids are then left unchanged, as
// there is no war to look them up for.
void CLibraryWarListPage::ShowSelectedWar() {
  shownWar = SelectedWar();
  panel->SetWar(shownWar);
  if (shownWar >= 0)
    SetScenarioPanelIds(panel, g_WarTable.GetScenarioId(static_cast<u32>(shownWar)), GetWarStartPeriod(shownWar));
}

void CLibraryWarListPage::BuildTab() {
  tabCount = 0;
  u32 position = 0;
  const u32 current = GetCurrentEntryChapter();
  for (u32 c = 0; c < kWarChapterCount; ++c) {
    // The current chapter gets a tab even before its state says opened.
    if (g_WarRecordData.m_cursors[c].state < kWarChapterOpened && c != current) continue;
    // Taken before the count goes up, so it is this chapter's own tab: with chapters 1, 4 and 6
    // listed, chapter 4 gives 1. tabChapters maps a tab back to its chapter.
    if (static_cast<i32>(c) == chapter) position = tabCount;
    tabChapters[tabCount++] = c;
  }
  WarLayoutTab(tab, 210, 240, 918, 312);
  tab.SetHighlight(static_cast<i32>(param), tabCount, 1);
  tab.SetColors(kWarTabColour, kWarTabOutline, 0);
  tab.index = position;
  if (chapter >= 0 && static_cast<u32>(chapter) < kWarChapterCount)
    tab.SetLabel(g_MainTextBank.GetText(kWarChapterNameList, static_cast<u32>(chapter)));
  tab.Open();
}

void CLibraryWarListPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kWarWarListIconGroup;
  iconIndex = -1;
  ShowSelectedWar();
  panel->Open();
  BuildTab();
  completion->SetValue(GetWarGoalCompletion().percent, CCompletionPart::kWarRecords);
  completion->Place(1218, 66, 1836, 138);
  header->Open();
  tabIndex = tab.index;
}

void CLibraryWarListPage::OnClose() {
  // A tab already on its way out is left alone, so its fade is not started a second time.
  if (tab.IsClosing()) return;
  tab.slideKind = kWarSlideFade;
  tab.Close();
}

u32 CLibraryWarListPage::UpdateMain(f32 dt) {
  (void)panel->Step(dt);
  (void)header->Step(dt);
  // A new tab replaces the whole list. The chapter is set before FillWarList, which reads it, and
  // the panel is refreshed last because it follows the new cursor.
  if (tab.Step(dt) == CMenuDialog::kChanged && tab.index < tabCount) {
    chapter = static_cast<i32>(tabChapters[tab.index]);
    FillWarList(0);
    tab.SetLabel(g_MainTextBank.GetText(kWarChapterNameList, tabChapters[tab.index]));
    list->ScrollTo(0, -1);
    for (u32 k = 0; k < 4; ++k) list->rect[k] = kWarListRect[k];
    list->inputOn = 1;
    ShowSelectedWar();
    tabIndex = tab.index;
  }
  // Taken after the tab has been handled, so only a cursor move made by the list itself triggers
  // the refresh below.
  const u32 before = list->cursor;
  (void)list->Step(dt);
  if (list->cursor != before) ShowSelectedWar();
  if (shownWar != lastWar) lastWar = shownWar;
  return 0;
}

void CLibraryWarListPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(0).pressed;
  // Decide is tested first and returns either way, so cancel is ignored when both are pressed in
  // the same frame.
  if (pressed & menu::DecideButtonMask()) {
    if (IsRowChoosable(list->cursor)) {
      CloseWithResult(1);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
    return;
  }
  if (!(pressed & menu::CancelButtonMask())) return;
  UiPlaySe(kSeCancel);
  // These three are given the fade and a cleared timer before the close is requested, so they
  // leave together.
  for (CMenuObject* o : {static_cast<CMenuObject*>(&tab), static_cast<CMenuObject*>(panel),
                         static_cast<CMenuObject*>(header)}) {
    o->slideKind = kWarSlideFade;
    o->timer = 0.0f;
  }
  CloseWithResult(2);
}

void CLibraryWarListPage::DrawMain(u32 layer) {
  panel->Render(layer);
  header->Render(layer);
  list->Render(layer);
  // The tab is a member and not a child, so the page steps, draws and closes it by hand.
  tab.Render(layer);
}

// ---- goal rows -----------------------------------------------------------------------------------

bool CWarGoalRow::IsRevealed() const { return IsGameFlagSet(GoalRevealedFlag(Goal())); }
// Both flags are looked up at each call, so a row follows a change without being set up again.
bool CWarGoalRow::IsAchieved() const { return IsGameFlagSet(GoalAchievedFlag(Goal())); }

u32 CWarGoalRow::Update(f32) {
  // Only moves the state on when the slide is over; a row takes no input and reports nothing.
  if (state == kOpening && IsAnimDone()) state = kOpen;
  if (state == kClosing && IsAnimDone()) state = kHidden;
  return 0;
}

void CWarGoalRow::Draw(u32 layer) {
  const f32 x = position[0] + GetSlideX(slideKind), y = position[1] + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  const bool revealed = IsRevealed(), achievedNow = IsAchieved();
  // DrawMain sets highlight just for the selected row, so at most one description is drawn.
  if (highlight) {
    const f32 band[4] = {x + 66, y + 66, x + 1008, y + 150};
    DrawCommonFrame57(band, layer, alpha);
    // A second pass over the same band, its alpha driven by the shared pulse, makes the highlight
    // glow.
    DrawCommonFrame57(band, layer, static_cast<u8>(255.0f * g_BlinkPulse.pulseValue));
    if (revealed) {
      // Fixed screen coordinates: the box neither scrolls nor slides with the row. Its width of
      // 888 is the wrap width 840 plus a margin of 24 on each side.
      const f32 box[4] = {516, 816, 1404, 984};
      DrawCommonFrame63(box, layer, alpha);
      DrawCommonFrame99(box, layer, alpha);
      CTextPrinter& p = g_TextPrinter;
      p.ResetStyle();
      p.size = p.lineHeight = 24;
      p.wrapWidth = 840;
      for (;;) {
        u32 lines = 0;
        p.Measure(text.description, nullptr, nullptr, &lines, 1);
        // Shrinks until the description takes three lines or fewer, so four lines at size 24 are
        // tried again at 23. Size 1 ends the loop whatever the line count.
        if (lines < 4 || p.size <= 1.0f) break;
        p.size -= 1.0f;
      }
      p.SetColor(kWarNameColour);
      p.SetAlpha(alpha);
      p.Print(text.description, box[0] + 24, box[1] + 24, layer);
      p.ResetStyle();
    }
  }
  // The badge needs all three: the goal achieved, its state done and its kind the badge kind.
  if (achievedNow && menu::WarGoalState(Goal()) == kWarGoalStateDone && menu::WarGoalKind(Goal()) == kWarGoalKindBadge) {
    const SUiSpriteRecord* badge = g_UiResourceGroups[2].GetSprite(kWarGoalSheet, kWarAchievedBadge);
    WarDrawSprite(badge, x - 103, y + 84, x + 41, y + 132, layer, alpha);
    WarDrawSprite(badge, x - 103, y + 84, x + 41, y + 132, layer, static_cast<u8>(255.0f * g_BlinkPulse.pulseValue));
  }
  // The portrait kind sets how many slots are looked at: four for 1, three for 2, none otherwise.
  const u32 most = text.portraitKind == 1 ? 4 : text.portraitKind == 2 ? 3 : 0;
  for (u32 i = 0; i < most; ++i) {
    // An id of 69 or more has no portrait. Its slot stays empty and later ones do not move up,
    // since the position comes from i.
    if (text.charas[i] >= kWarPortraitCharas) continue;
    const f32 px = x + 750 + 66 * static_cast<f32>(i);
    WarDrawSprite(g_ImageBank.GetSprite(kWarPortraitBase + text.charas[i]), px, y + 84, px + 60, y + 144, layer, alpha);
  }
  const char* name = revealed ? text.name : g_MenuTextBank.GetText(library::kLabelList, library::kLockedName);
  // The limit of 648 from x + 102 ends at x + 750, exactly where the first portrait begins.
  library::DrawText(name, x + 102, y + 90, 36, achievedNow ? kWarNameAchievedColour : kWarNameColour, kWarNameOutline, 0, 648,
                    layer, alpha);
  // An unrevealed goal shows only the placeholder name, with no status icon that would give its
  // state away.
  if (revealed) {
    const u32 sprite = menu::WarGoalState(Goal()) == kWarGoalStateDone ? kWarStatusDone : kWarStatusOpen;
    WarDrawSprite(g_UiResourceGroups[2].GetSprite(kWarGoalSheet, sprite), x + 18, y + 60, x + 114, y + 162, layer, alpha);
  }
}

// ---- the goal cursor -----------------------------------------------------------------------------

bool CWarGoalCursor::Init(orgl::IMemoryAllocator* allocator) {
  scrollBar = CMenuScrollBar::Create(allocator);
  // Setup and Update use the bar without a null test, so a failure has to be reported here.
  return scrollBar != nullptr;
}

void CWarGoalCursor::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, scrollBar);
  scrollBar = nullptr;
}

// Puts the cursor and the window back to the first goal. The range may be smaller than newTotal,
// which is used only for the figures in the heading.
void CWarGoalCursor::Setup(i32 player, u32 goals, u32 newAchieved, u32 newTotal) {
  SetRange(player, goals, library::kVisibleGoals, 0, 0, 0);
  firstRow = 0;
  achieved = newAchieved;
  total = newTotal;
  // The frame's origin of 396, 270 plus the bar's place inside it, so it must change together with
  // the origin used in Draw.
  const f32 origin[2] = {396 + 1008, 270 + 84};
  const f32 size[2] = {24, 408};
  scrollBar->SetGeometry(origin, size, static_cast<i32>(goals), static_cast<i32>(library::kVisibleGoals), 0,
                         CMenuScrollBar::kStyleSprites);
  scrollBar->SetPosition(0);
  slideKind = kSlideLeft;
  scrollBar->slideKind = kSlideLeft;
  Open();
  scrollBar->Open();
}

u32 CWarGoalCursor::Update(f32 dt) {
  (void)scrollBar->Step(dt);
  if (state == kOpening && IsAnimDone()) state = kOpen;
  if (state == kClosing && IsAnimDone()) state = kHidden;
  // Input counts only when fully open and with at least one goal.
  if (state != kOpen || count == 0) return 0;
  const u32 before = cursor;
  u32 direction = 0;
  StepAndScroll(&firstRow, scrollBar, kSeCursor, &direction);
  // 3 tells the page that the selection moved and the rows may need a new place.
  return cursor != before ? 3u : 0u;
}

void CWarGoalCursor::Draw(u32 layer) {
  const f32 x = 396 + GetSlideX(slideKind), y = 270 + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  const f32 frame[4] = {x, y, x + 1122, y + 522};
  DrawCommonFrame64(frame, layer, alpha);
  // Seven bars enclose six gaps. The first bar covers 72 to 84 and the next starts at 132, so a
  // name drawn at 90 lies between them.
  for (u32 k = 0; k < 7; ++k) {
    const f32 bar[4] = {x + 72, y + 72 + 60 * static_cast<f32>(k), x + 1002, y + 84 + 60 * static_cast<f32>(k)};
    DrawCommonBar60(bar, layer, alpha);
  }
  library::DrawText(g_MenuTextBank.GetText(library::kLabelList, kWarHeading), x + 762, y + 42, 30, kWarHeadingColour,
                    kWarHeadingOutline, 2, 0, layer, alpha);
  const i32 values[] = {static_cast<i32>(achieved), static_cast<i32>(total)};
  char text[32];
  // Padded to two places, so the slash stays in place: 3 of 12 reads " 3/12".
  FormatText(text, sizeof text, "%2d/%2d", S_FORMAT_ARGS{values, 2, nullptr, 0});
  library::DrawText(text, x + 834, y + 42, 30, kWarCountColour, -1, 0, 0, layer, alpha);
  if (count > library::kVisibleGoals) scrollBar->Render(layer);
}

// ---- the war record page -------------------------------------------------------------------------

bool CWarRecordPage::OnInit(orgl::IMemoryAllocator* allocator) {
  cursor = CreateMenuObject<CWarGoalCursor>(allocator);
  completion = CreateCompletionPart(allocator);
  if (!cursor || !completion) return false;
  // Every row is created once here; SetWar reuses them and hides those a war does not need.
  for (u32 i = 0; i < library::kMaxGoals; ++i) {
    rows[i] = CMenuObject::New<CWarGoalRow>(allocator);
    if (!rows[i]) return false;
  }
  if (!AllocChildren(allocator, 2 + library::kMaxGoals)) return false;
  SetChild(0, cursor, kDefaultChildLayer, true, false, true, true);
  SetChild(1, completion, kDefaultChildLayer, false, false, false, false);
  for (u32 i = 0; i < library::kMaxGoals; ++i) SetChild(2 + i, rows[i], kDefaultChildLayer, true, false, true, true);
  return true;
}

void CWarRecordPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, cursor);
  CMenuObject::Destroy(allocator, completion);
  for (CWarGoalRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  cursor = nullptr;
  completion = nullptr;
  // The event lists filled by LoadScenarioEvents live outside the page, so they have to be
  // released with it.
  menu::ReleaseWarEventLists();
}

bool CWarRecordPage::LoadScenarioEvents(u32 scenario) {
  // Dropped before anything can fail, so a failed load never leaves the previous war's events
  // behind.
  menu::ReleaseWarEventLists();
  if (scenario >= kScenarioCount) return false;
  IGameDataFileSource* source = GetGameDataFileSource();
  orgl::IMemoryAllocator* heap = source ? source->GetFileHeap() : nullptr;
  if (!heap) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  auto* buffer = static_cast<u8*>(heap->AllocAligned(library::kEventDataBytes, 32, &info));
  if (!buffer) return false;
  u32 size = 0;
  const i32 index = ScenarioIdToEventIndex(scenario);
  const i32 file = ScenarioIdToFileId(scenario);
  // An event index sends the scenario to the extra content only; the archive is not tried if that
  // read fails.
  if (index >= 0) {
    if (reader.readExtraContent) size = reader.readExtraContent(static_cast<u32>(index), buffer, library::kEventDataBytes);
  } else if (file >= 0 && reader.readArchiveFile) {
    size = reader.readArchiveFile(static_cast<u32>(file), buffer, library::kEventDataBytes);
  }
  // A size of 0 is how the readers report failure.
  const bool ok = size > 0 && size <= library::kEventDataBytes && menu::LoadWarEventData(buffer, size);
  // Freed on success and failure alike, so nothing loaded may keep a pointer into the buffer.
  heap->Free(buffer);
  return ok;
}

void CWarRecordPage::SetWar(i32 newChapter, u32 newWar) {
  captionMessage = kCaption;
  iconGroup = kWarWarRecordIconGroup;
  iconIndex = -1;
  chapter = newChapter;
  war = newWar;
  const u32 scenario = g_WarTable.GetScenarioId(war);
  // A failed load is only noted; the goals are still set up below.
  lastLoadOk = LoadScenarioEvents(scenario) ? 1 : 0;
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenario);
  // Goals are numbered in blocks of kMaxGoals, so a resource of 3 starts at 3 * kMaxGoals. Without
  // a record the counts are zero and no row is shown.
  firstGoal = record ? u32{record->resource} * library::kMaxGoals : 0;
  const S_COMPLETION counts = record ? GetScenarioGoalCounts(scenario) : S_COMPLETION{};
  achieved = counts.found;
  total = counts.total;
  // Capped at the number of row objects, while the heading keeps the full total.
  goalCount = total < library::kMaxGoals ? total : library::kMaxGoals;
  for (u32 i = 0; i < library::kMaxGoals; ++i) {
    CWarGoalRow& row = *rows[i];
    row.text = SMenuGoalText{};
    if (i >= goalCount) {
      row.Hide();
      continue;
    }
    row.goal = i;
    row.firstGoal = firstGoal;
    SMenuGoalText composed{};
    // If composing fails, the row keeps the empty text given to it above.
    if (menu::ComposeWarGoal(firstGoal + i, firstGoal, &composed)) {
      // The texts are later drawn as C strings, so both are forced to end within their arrays.
      composed.name[sizeof composed.name - 1] = '\0';
      composed.description[sizeof composed.description - 1] = '\0';
      row.text = composed;
    }
    row.slideKind = kSlideLeft;
    row.Open();
  }
  firstVisible = lastVisible = -1;
  // Resets the first visible row, which LayoutWindow reads, so the two calls must stay in this
  // order.
  cursor->Setup(static_cast<i32>(param), goalCount, achieved, total);
  LayoutWindow();
  BuildHeader();
}

// Gives the war's place in the chapter's full list, the form CLibraryWarListPage::SetChapter
// takes. 0 also stands for not found.
u32 CWarRecordPage::GetWarRow() const {
  if (chapter < 0 || static_cast<u32>(chapter) >= kWarChapterCount) return 0;
  for (u32 k = 0; k < g_WarTable.GetChapterListCount(static_cast<u32>(chapter)); ++k)
    if (g_WarTable.GetWarInChapter(static_cast<u32>(chapter), k) == static_cast<i32>(war)) return k;
  return 0;
}

void CWarRecordPage::LayoutWindow() {
  firstVisible = static_cast<i32>(cursor->firstRow);
  lastVisible = firstVisible + static_cast<i32>(library::kVisibleGoals) - 1;
  for (u32 i = 0; i < goalCount; ++i) {
    const i32 offset = static_cast<i32>(i) - firstVisible;
    rows[i]->position[0] = 396;
    // With goal 2 at the top, goal 2 lands at 270 and goal 0 at 270 - 120 = 150. Rows outside the
    // window are placed too, but DrawMain skips them.
    rows[i]->position[1] = 270 + kWarRowPitch * static_cast<f32>(offset);
  }
}

void CWarRecordPage::BuildHeader() {
  clearedCount = 0;
  shownIndex = 0;
  for (i32& w : clearedWars) w = -1;
  if (chapter >= 0 && static_cast<u32>(chapter) < kWarChapterCount) {
    const u32 c = static_cast<u32>(chapter);
    for (u32 k = 0; k < g_WarTable.GetChapterListCount(c) && clearedCount < 10; ++k) {
      const i32 w = g_WarTable.GetWarInChapter(c, k);
      // Uses the same state limit as the list page, so the tab leads only to wars that could be
      // chosen there.
      if (g_WarRecordData.GetWarState(static_cast<u32>(w)) < kWarWarCleared) continue;
      // Taken before the count goes up: with wars 5, 7 and 9 cleared, war 7 gives 1. A war that is
      // not cleared leaves 0.
      if (w == static_cast<i32>(war)) shownIndex = clearedCount;
      clearedWars[clearedCount++] = w;
    }
  }
  WarLayoutTab(header, 558, 216, 1362, 288);
  header.SetHighlight(static_cast<i32>(param), clearedCount, 1);
  header.SetColors(kWarTabColour, kWarTabOutline, 0);
  header.SetLabel(g_WarTable.GetScenarioName(war));
  header.index = shownIndex;
  header.slideKind = kSlideLeft;
  header.Open();
}

void CWarRecordPage::OnOpen() {
  // Repeats the setup done by SetWar, so reopening the page starts at the first goal again.
  cursor->Setup(static_cast<i32>(param), goalCount, achieved, total);
  LayoutWindow();
  for (u32 i = 0; i < goalCount; ++i) {
    rows[i]->slideKind = kSlideLeft;
    rows[i]->Open();
  }
  completion->SetValue(GetWarGoalCompletion().percent, CCompletionPart::kWarRecords);
  completion->Place(1218, 66, 1836, 138);
  // Drives the glow of the selected row and of the badges.
  g_BlinkPulse.Start();
}

u32 CWarRecordPage::UpdateMain(f32 dt) {
  if (header.Step(dt) == CMenuDialog::kChanged && header.index < clearedCount) {
    // The war is passed by value, which matters because SetWar reaches BuildHeader and that
    // overwrites clearedWars.
    SetWar(chapter, static_cast<u32>(clearedWars[header.index]));
  }
  const u32 result = cursor->Step(dt);
  if (result == 3) LayoutWindow();
  for (u32 i = 0; i < library::kMaxGoals; ++i) (void)rows[i]->Step(dt);
  // 3 is used up inside the page; other results of the cursor are handed on.
  return result == 3 ? 0u : result;
}

void CWarRecordPage::UpdateInput(f32) {
  if (!(UiGetPad(param).pressed & menu::CancelButtonMask())) return;
  // The header is not a child of the page, so it is closed here explicitly.
  header.Close();
  CloseWithResult(2);
  UiPlaySe(kSeCancel);
}

void CWarRecordPage::DrawMain(u32 layer) {
  if (cursor->IsHidden()) return;
  if (goalCount > 0) cursor->Render(layer);
  for (u32 i = 0; i < goalCount; ++i) {
    const i32 n = static_cast<i32>(i);
    if (n < firstVisible || n > lastVisible) continue;
    // Compared with the goal's number, not its place in the window, and cleared again right after
    // the row is drawn.
    rows[i]->highlight = i == cursor->cursor ? 1 : 0;
    rows[i]->Render(layer);
    rows[i]->highlight = 0;
  }
  // Drawn on its own fixed layer instead of the page's.
  header.Render(kWarTabLayer);
}

CMenuWindow* CreateLibraryWarListPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CLibraryWarListPage>(allocator);
}
CMenuWindow* CreateWarRecordPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarRecordPage>(allocator);
}
