/*
 * Lists the chapters on offer and closes with either a chosen chapter or a request to leave.
 * OnOpen rebuilds the rows, UpdateMain publishes the chapter under the cursor on every step, and
 * UpdateInput either closes the page at once or raises a prompt whose callback closes it. Rows and
 * chapters are numbered separately, because chapters not on offer are skipped. OnInit has to
 * succeed first, since the other steps use the list and the scroll bar without null checks.
 */
#include "game/menu/battleentry/chapter_select_page.h"

#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kChapterNameList = 19, kChapterTitleKind = 103, kChapterTitleAll = 12;
constexpr u32 kChapterQuestionList = 5, kChapterLeaveText = 128;
constexpr u32 kChapterVisibleRows = 8;
constexpr f32 kChapterRowAt[2] = {138, 240};

}  // namespace

// ---- the list --------------------------------------------------------------------------------------

bool CChapterList::Init(orgl::IMemoryAllocator* allocator) {
  // Set on both sides of the base Init, so the value holds while Init runs and afterwards,
  // whatever Init does to the field.
  alignment = 2;
  const bool ok = CMenuList::Init(allocator);
  alignment = 2;
  return ok;
}

bool CChapterList::AddChapter(u32 chapter, const char* name) {
  if (count >= 13) return false;
  const u32 n = AddItem(name);
  // The returned row indexes chapters, so a number outside the 13 slots has to be caught before
  // the store. With only chapters 0 and 3 on offer, row 1 stores 3.
  if (n >= 13) return false;
  chapters[n] = chapter;
  return true;
}

// ---- the page --------------------------------------------------------------------------------------

bool CChapterSelectPage::OnInit(orgl::IMemoryAllocator* allocator) {
  chapterList = CreateMenuObject<CChapterList>(allocator);
  if (!chapterList) return false;
  scrollBar = CMenuScrollBar::Create(allocator);
  if (!scrollBar) return false;
  if (!AllocChildren(allocator, 1)) return false;
  SetChild(0, chapterList, kDefaultChildLayer, true, false, true, true);
  return true;
}

void CChapterSelectPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The page owns the bar and the list only borrows it, so the link is cut before either is
  // destroyed.
  if (chapterList) chapterList->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, chapterList);
  CMenuObject::Destroy(allocator, scrollBar);
  chapterList = nullptr;
  scrollBar = nullptr;
}

void CChapterSelectPage::OnOpen() {
  ShowEntryTitle(kChapterTitleKind, kChapterTitleAll);
  if (g_pCaptionBar && g_pCaptionBar->messageId != kCaption) g_pCaptionBar->SetMessage(kCaption);
  CChapterList& list = *chapterList;
  // Saved before the rebuild and the selection of row 0. It is a row number, restored below only
  // if the new list still has that row.
  const u32 remembered = list.cursor;
  list.ResetRows();
  for (u32 c = 0; c < kListedChapters; ++c) {
    const S_CHAPTER_LIST_CURSOR* cursor = GetChapterCursor(static_cast<i32>(c));
    if (cursor && cursor->state >= kOfferedState)
      (void)list.AddChapter(c, g_MainTextBank.GetText(kChapterNameList, c));
  }
  const u32 visible = list.count < kChapterVisibleRows ? list.count : kChapterVisibleRows;
  for (u32 n = 0; n < visible; ++n) {
    // Rows are 72 high but 66 apart, so neighbours overlap by 6: row 0 spans 282 to 354, row 1 348
    // to 420.
    const f32 y = kChapterRowAt[1] + 42 + 66 * static_cast<f32>(n);
    const f32 r[4] = {kChapterRowAt[0], y, kChapterRowAt[0] + 492, y + 72};
    (void)list.AppendRect(r);
  }
  list.SetSelection(0, -1);
  if (remembered < list.count) list.ScrollTo(static_cast<i32>(remembered), -1);
  list.inputOn = 1;
  // An empty list has no rectangles to measure. With eight rows the bar stands at x 658 and runs
  // from 282 to 816, 534 high.
  if (visible > 0) {
    const f32 top = list.rowRects[0][1], bottom = list.rowRects[visible - 1][3];
    const f32 origin[2] = {list.rowRects[0][2] + 28, top};
    const f32 size[2] = {16, bottom - top};
    scrollBar->SetGeometry(origin, size, static_cast<i32>(list.count), static_cast<i32>(visible), 0,
                           CMenuScrollBar::kStyleSprites);
    scrollBar->SetPosition(static_cast<i32>(list.cursor));
  }
  list.scrollBar = scrollBar;
}

u32 CChapterSelectPage::UpdateMain(f32 dt) {
  u32 answer = chapterList->Step(dt) == kMoved ? u32{kMoved} : 0u;
  const u32 chapter = chapterList->ChapterAt(chapterList->cursor);
  SetCurrentEntryChapter(chapter);
  // Reports a move even if the list's own step did not, for example when reopening put the cursor
  // on another chapter.
  if (chapter != lastChapter) {
    lastChapter = chapter;
    answer = kMoved;
  }
  // Takes the caption back if something else replaced it, but not while closing, when the next
  // screen may already have set its own.
  if ((state == kOpening || state == kOpen) && g_pCaptionBar && g_pCaptionBar->messageId != kCaption)
    g_pCaptionBar->SetMessage(kCaption);
  return answer;
}

void CChapterSelectPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(0).pressed;
  // Decide is tested first and returns, so it wins when both buttons go down in one frame.
  if (pressed & menu::DecideButtonMask()) {
    const u32 chapter = chapterList->ChapterAt(chapterList->cursor);
    if (chapter < kChapterNone) ShowEntryTitle(kChapterTitleKind, chapter);
    UiPlaySe(kSeDecide);
    CloseWithResult(kResultChosen);
    return;
  }
  if (!(pressed & menu::CancelButtonMask())) return;
  const i32 entry = g_BattleEntryState.pendingUnlockEntry;
  // Without a valid pending entry there is nowhere to leave to, so cancel is ignored without a
  // sound.
  if (entry < 0 || static_cast<u32>(entry) >= kUnlockListEntries) return;
  g_BattleEntryState.requestedUnlockEntry = entry;
  const char* name = GetUnlockListText(static_cast<u32>(entry));
  const S_FORMAT_ARGS args{nullptr, 0, &name, 1};
  FormatText(question, sizeof question, g_MenuTextBank.GetText(kChapterQuestionList, kChapterLeaveText), args);
  ShowPrompt(question, &CChapterSelectPage::OnLeave, nullptr, 0, 1);
  UiPlaySe(kSeDecide);
}

// Runs from the prompt, not from UpdateInput; its own result lets the caller tell leaving from
// choosing.
void CChapterSelectPage::OnLeave(CMenuWindow* window) { window->CloseWithResult(kResultLeave); }

// The list is drawn on the layer it was registered with in OnInit, whichever layer is passed in.
void CChapterSelectPage::DrawMain(u32) { chapterList->Render(kDefaultChildLayer); }

CChapterSelectPage* CreateChapterSelectPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CChapterSelectPage>(allocator);
}
