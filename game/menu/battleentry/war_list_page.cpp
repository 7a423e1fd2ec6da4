/*
 * Runs the page that lists a chapter's wars beside one of three information views. SetChapter
 * fills the list, and OnOpen picks the starting row and view and queues the earned rewards still
 * to be revealed. UpdateMain then drives the reveal, the view switch and the list, while
 * UpdateInput handles the buttons. A view switch is a request: viewClosing and viewPending are set
 * first, and SwitchView completes it once the outgoing view is hidden. While the reveal queue is
 * not empty the list takes no input and IsOpen is false.
 */
#include "game/menu/battleentry/war_list_page.h"

#include <cassert>

#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/battleentry/hint_bar_part.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/battleentry/war_info_views.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kWarPageTitleKind = 103;
constexpr u32 kWarPageListRows = 8;
constexpr f32 kWarPageListRect[4] = {138, 240, 654, 438};
constexpr f32 kWarPageViewAt[2] = {1098, 264};
constexpr f32 kWarPageHint[4] = {1248, 252, 1680, 312};
constexpr f32 kWarPageBarAt[2] = {308, 255}, kWarPageBarSize[2] = {16, 384};
// Indexed by view number, so the order has to match the views array.
constexpr u32 kWarPageViewNames[3] = {19, 22, 20};  // list 6
constexpr u32 kWarPageQuestionList = 5, kWarPageLeaveText = 128, kWarPageRewardText = 48, kWarPageSpecialText = 49;
constexpr u32 kWarPageCaptionBox = 2, kWarPageCaptionScenario = 3, kWarPageCaptionOther = 4;
constexpr u32 kWarPageCaptionSelectScenario = 292, kWarPageCaptionSelectOther = 293;
// Reward kinds from 170 up use their own message, and among those a value above 127 gets an empty
// one.
constexpr u16 kWarPageSpecialKind = 170, kWarPageSpecialValueMax = 127;

}  // namespace

// Stops at the first part that cannot be made. The parts made so far remain in their members,
// where OnTerm destroys them.
bool CWarListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  scenarioView = CreateScenarioInfoPanel(allocator);
  if (!scenarioView) return false;
  rewardView = CreateWarRewardView(allocator);
  if (!rewardView) return false;
  recordView = CreateWarRecordView(allocator);
  if (!recordView) return false;
  list = CreateTypedEntryList(allocator);
  if (!list) return false;
  scrollBar = CMenuScrollBar::Create(allocator);
  if (!scrollBar) return false;
  hint = CreateHintBarPart(allocator);
  if (!hint) return false;
  // The shoulders switch the views here, so they do not page the list.
  list->pagingOn = 0;
  views[kScenarioView] = scenarioView;
  views[kRewardView] = rewardView;
  views[kRecordView] = recordView;
  // The views share one rectangle, since they take turns in the same place.
  for (CWarInfoView* v : views) {
    v->rect[0] = kWarPageViewAt[0];
    v->rect[1] = kWarPageViewAt[1];
    v->rect[2] = kWarPageViewAt[0] + CWarInfoView::kWidth;
    v->rect[3] = kWarPageViewAt[1] + CWarInfoView::kHeight;
    v->slideKind = 3;
  }
  // The scroll bar is not among the children; FillWars hands it to the list instead.
  if (!AllocChildren(allocator, 5)) return false;
  CMenuObject* children[5] = {scenarioView, rewardView, recordView, list, hint};
  for (u32 n = 0; n < 5; ++n) SetChild(n, children[n], kDefaultChildLayer, true, false, true, true);
  return true;
}

void CWarListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // views holds second pointers to the three panels destroyed below, so it is cleared and nothing
  // is destroyed through it.
  for (CWarInfoView*& v : views) v = nullptr;
  CMenuObject::Destroy(allocator, scenarioView);
  CMenuObject::Destroy(allocator, rewardView);
  CMenuObject::Destroy(allocator, recordView);
  // The page owns the bar, so the list lets go of it before either is destroyed.
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, hint);
  scenarioView = nullptr;
  rewardView = nullptr;
  recordView = nullptr;
  list = nullptr;
  scrollBar = nullptr;
  hint = nullptr;
}

// ---- filling ---------------------------------------------------------------------------------------

void CWarListPage::SetScenarioIds(i32 war) {
  // Without a war record the panel keeps its previous scenario and period.
  if (!GetEntryWarRecord(war)) return;
  SetScenarioPanelIds(scenarioView, g_WarTable.GetScenarioId(static_cast<u32>(war)), GetWarStartPeriod(war));
}

void CWarListPage::SetChapter(i32 newChapter) {
  const i32 old = chapter;
  chapter = newChapter;
  if (chapter < 0 || static_cast<u32>(chapter) >= kChapterNone) return;
  if (!warSelectMode) ShowEntryTitle(kWarPageTitleKind, static_cast<u32>(chapter));
  // Taken before FillWars, which sets the cursor back to 0.
  const u32 keep = list->cursor;
  FillWars();
  // The cursor survives a refill of the same chapter if its row still exists; a new chapter or a
  // shorter list starts at row 0. With the cursor at 5 and only 4 rows left, row 0 is chosen.
  const u32 row = chapter == old && keep < list->count ? keep : 0;
  list->ScrollTo(static_cast<i32>(row), -1);
  if (list->count == 0) return;
  i32 war = -1;
  if (list->IsWarRow(list->cursor, &war)) SetScenarioIds(war);
  for (u32 k = 0; k < 4; ++k) list->rect[k] = kWarPageListRect[k];
}

// Rebuilds the rows from the war table, so row numbers from before the call no longer hold.
void CWarListPage::FillWars() {
  if (chapter < 0 || static_cast<u32>(chapter) >= kChapterNone) return;
  list->cursor = 0;
  list->ResetRows();
  list->ClearRows();
  for (u32 k = 0;; ++k) {
    const i32 war = g_WarTable.GetWarInChapter(static_cast<u32>(chapter), k);
    // A negative war marks the end of the chapter and is what ends this loop.
    if (war < 0) break;
    // Wars in state 0 get no row, so a row number can differ from the war's position in the
    // chapter.
    if (GetEntryWarState(war) != 0) (void)list->AddWar(static_cast<u32>(war));
  }
  // Consecutive story wars are linked; a side war on either end breaks it.
  for (u32 n = 0; n + 1 < list->count && n + 1 < CTypedEntryList::kRowCapacity; ++n)
    list->rows[n].chained = !IsSideWar(list->rows[n].value) && !IsSideWar(list->rows[n + 1].value) ? 1 : 0;
  // Rectangles are made for at most eight rows, the visible window; longer lists scroll through
  // them. Each is 72 high on a pitch of 84, so row 0 starts at y 282 and row 7 at 870.
  for (u32 r = 0; r < list->count && r < kWarPageListRows; ++r) {
    const f32 y = 282.0f + 84.0f * static_cast<f32>(r);
    const f32 row[4] = {138, y, 630, y + 72};
    (void)list->AppendRect(row);
  }
  // Comes after the rows are added, because the bar is sized from the list's count.
  scrollBar->SetGeometry(kWarPageBarAt, kWarPageBarSize, static_cast<i32>(list->count),
                         static_cast<i32>(list->pageSize), 0, CMenuScrollBar::kStyleSprites);
  list->scrollBar = scrollBar;
}

// Gives the war to all three views and not just the visible one, so a view switched to later
// already describes it.
void CWarListPage::SetCurrentWar(i32 war) {
  currentWar = war;
  for (CWarInfoView* v : views) v->SetWar(war);
  SetScenarioIds(war);
  // With a switch under way the request is left alone. Otherwise the closing view is forgotten,
  // and the scenario view is requested if none is shown yet.
  if (viewPending == kNoView) {
    viewClosing = kNoView;
    if (viewShown == kNoView) viewPending = kScenarioView;
  }
}

void CWarListPage::RememberWar() {
  i32 war = -1;
  // On a row that is not a war the earlier choice stays in g_BattleEntryState.
  if (!list->IsWarRow(list->cursor, &war)) return;
  const S_WAR_PROGRESS* progress = GetEntryWarProgress(war);
  if (!progress) return;
  g_BattleEntryState.selectedWar = war;
  g_BattleEntryState.setupWords[0] = progress->charas[0];
  g_BattleEntryState.setupWords[1] = progress->charas[1];
}

u32 CWarListPage::StartRow() const {
  const S_CHAPTER_LIST_CURSOR* cursor = GetChapterCursor(chapter);
  // A stored war outside the table becomes -1, which stands for no current war.
  const i32 current = cursor && cursor->currentWar < kWarCount ? cursor->currentWar : -1;
  for (u32 n = 0; n < list->count && n < CTypedEntryList::kRowCapacity; ++n) {
    // This test comes before the match, so the search ends at the first side war and the start row
    // is the one above it. With rows 4, 5 and side war 40, a current war of 40 starts on row 1,
    // the row of war 5. A side war in row 0 gives row 0.
    if (IsSideWar(list->rows[n].value)) return n > 0 ? n - 1 : 0;
    if (list->rows[n].value == current) return n;
  }
  // Neither a side war nor the current war was found, so the cursor stays where it is.
  return list->cursor;
}

// Does nothing when the war has no row; the kind is compared too, because other kinds of row may
// hold the same value.
void CWarListPage::ShowWarRow(i32 war) {
  for (u32 n = 0; n < list->count && n < CTypedEntryList::kRowCapacity; ++n) {
    if (list->rows[n].kind == CTypedEntryList::kWar && list->rows[n].value == war) {
      list->ScrollTo(static_cast<i32>(n), -1);
      return;
    }
  }
}

// ---- reward reveal ---------------------------------------------------------------------------------

void CWarListPage::BuildRevealQueue() {
  // A queue left over from an earlier opening is dropped. Rewards it had not shown are still
  // marked earned, so the scan below finds them again.
  revealCount = revealIndex = revealStep = 0;
  revealTimer = 0.0f;
  for (SReveal& r : reveal) r = SReveal{};
  if (chapter >= 0 && static_cast<u32>(chapter) < kChapterNone) {
    // Past 32 entries the rest stay earned and come at the next opening.
    for (u32 k = 0; revealCount < kRevealCapacity; ++k) {
      const i32 war = g_WarTable.GetWarInChapter(static_cast<u32>(chapter), k);
      if (war < 0) break;
      // The same test as in FillWars, so each queued war is one the list can have a row for.
      if (GetEntryWarState(war) == 0) continue;
      for (u32 slot = 0; slot < kWarRewardSlots && revealCount < kRevealCapacity; ++slot)
        if (GetWarRewardId(war, slot) < kRewardRecordCount && GetWarRewardState(war, slot) == eREWARD_EARNED)
          reveal[revealCount++] = SReveal{war, slot};
    }
  }
  // An empty queue leaves the cursor, war and view as the caller set them.
  if (revealCount == 0) {
    revealState = 0;
    return;
  }
  revealState = 1;
  ShowWarRow(reveal[0].war);
  // The rewards have to be visible for the reveal. With no switch pending the current view is
  // hidden to make room; with one pending, its target is changed to the reward view.
  if (viewPending == kNoView) {
    if (viewShown != kRewardView) {
      viewClosing = viewShown;
      viewPending = kRewardView;
      if (CWarInfoView* closing = View(viewClosing)) closing->Hide();
    }
  } else {
    viewPending = kRewardView;
  }
  // Called after the view has been chosen: with a view pending, SetCurrentWar leaves viewClosing
  // as it is.
  SetCurrentWar(reveal[0].war);
}

// Advances one reward through highlight, sound, message and the wait for its closing. Each stage
// compares the timer with its length and resets it on moving on, and dt is added at the end.
void CWarListPage::StepReveal(f32 dt) {
  if (revealCount == 0 || revealIndex >= revealCount) return;
  const SReveal& r = reveal[revealIndex];
  switch (revealStep) {
    case 0:
      rewardView->highlightSlot = static_cast<i32>(r.slot);
      // Starts the fade from 0 even if the previous reward's shade was still fading out.
      rewardView->highlightTime = 0.0f;
      revealStep = 1;
      revealTimer = 0.0f;
      break;
    case 1:
      if (revealTimer >= kHighlightFrames) {
        revealStep = 2;
        revealTimer = 0.0f;
      }
      break;
    case 2:
      if (revealTimer >= kSoundFrames) {
        revealStep = 3;
        revealTimer = 0.0f;
        // Checked again, so a reward that is no longer in the earned state is neither announced by
        // sound nor written.
        if (GetWarRewardState(r.war, r.slot) == eREWARD_EARNED) {
          UiPlaySe(kSeReveal);
          // Marked shown before the message appears. The reward view reads this state when
          // drawing, so the hint gives way to the name and badge under the highlight.
          SetWarRewardState(r.war, r.slot, eREWARD_SHOWN);
        }
      }
      break;
    case 3:
      if (revealTimer >= kMessageFrames) {
        const u16 id = GetWarRewardId(r.war, r.slot);
        const u16 kind = GetRewardWord(id, 1), value = GetRewardWord(id, 2);
        const bool special = kind >= kWarPageSpecialKind;
        // A special reward of a large value has no data text: the empty message.
        message[0] = '\0';
        // An ordinary reward, or a special one of value up to 127, fills the text with its name
        // and value. Kind 170 with value 128 leaves the message empty, and the reveal still goes
        // on.
        if (!special || value <= kWarPageSpecialValueMax) {
          const char* name = GetJoinRecordName(id);
          const i32 v = value;
          const S_FORMAT_ARGS args{&v, 1, &name, 1};
          FormatText(message, sizeof message,
                     g_MenuTextBank.GetText(kWarPageQuestionList, special ? kWarPageSpecialText : kWarPageRewardText),
                     args);
        }
        // Stage 4 falls to the default case, so the timer stands still until RevealMessageClosed
        // moves on.
        revealStep = 4;
        ShowMessage(message, &CWarListPage::OnRevealMessage, 1);
        return;
      }
      break;
    default:
      return;  // the message is up
  }
  revealTimer += dt;
}

// The message callback is a plain function that receives the window; the page passed itself, so
// the cast leads back to it.
void CWarListPage::OnRevealMessage(CMenuWindow* window) { static_cast<CWarListPage*>(window)->RevealMessageClosed(); }

void CWarListPage::RevealMessageClosed() {
  // Releasing the slot lets the reward view fade its shade out.
  rewardView->highlightSlot = -1;
  ++revealIndex;
  if (revealIndex < revealCount) {
    // The next reward starts again at the highlight stage, with its war selected in both the list
    // and the views.
    revealStep = 0;
    revealTimer = 0.0f;
    const i32 war = reveal[revealIndex].war;
    ShowWarRow(war);
    SetScenarioIds(war);
    SetCurrentWar(war);
    return;
  }
  revealState = 0;
  // Clearing the count is what lets the list take input again and IsOpen answer true.
  revealCount = revealIndex = revealStep = 0;
  if (g_pPopupPanel) g_pPopupPanel->Show(0, kPopupRevealDone, 1, 1, 1, 1);
}

// ---- views and caption -----------------------------------------------------------------------------

u32 CWarListPage::CaptionFor() const {
  // A message box takes precedence over both the page's mode and the view.
  if (IsBoxBusy()) return kWarPageCaptionBox;
  if (warSelectMode) return viewShown == kScenarioView ? kWarPageCaptionSelectScenario : kWarPageCaptionSelectOther;
  return viewShown == kScenarioView ? kWarPageCaptionScenario : kWarPageCaptionOther;
}

void CWarListPage::SetCaption() {
  captionMessage = CaptionFor();
  // The box caption is sent to the bar here; the other numbers are just kept in captionMessage.
  if (captionMessage == kWarPageCaptionBox && g_pCaptionBar) g_pCaptionBar->SetMessage(kWarPageCaptionBox);
}

// Completes a requested switch. viewPending must name a view; UpdateMain checks that and waits for
// the outgoing view to be hidden.
void CWarListPage::SwitchView() {
  CWarInfoView* v = View(viewPending);
  assert(v);
  // The incoming view gets the current war before it opens, so its first frame does not show an
  // older one.
  v->SetWar(currentWar);
  SetScenarioIds(currentWar);
  v->timer = 0.0f;
  // The new view follows the direction of the button when it replaces another. With nothing
  // closing, as on opening, it uses the plain slide 3.
  v->slideKind = viewClosing != kNoView ? (switchForward ? u32{kSlideLeft} : u32{kSlideRight}) : 3u;
  v->Open();
  // Read before the bar is changed; a bar that was already closing gets the new text but is not
  // shown again.
  const bool hintWasClosing = hint->IsClosing();
  for (u32 k = 0; k < 4; ++k) hint->rect[k] = kWarPageHint[k];
  hint->SetText(g_MenuTextBank.GetText(6, kWarPageViewNames[viewPending]), 1, 2);
  if (!hintWasClosing) hint->Show();
  // Updated before SetCaption, because the caption depends on viewShown.
  viewShown = viewPending;
  viewPending = kNoView;
  SetCaption();
}

// ---- the window's operations -----------------------------------------------------------------------

void CWarListPage::OnOpen() {
  if (!warSelectMode && chapter >= 0 && static_cast<u32>(chapter) < kChapterNone)
    ShowEntryTitle(kWarPageTitleKind, static_cast<u32>(chapter));
  // startAtCurrentWar applies to one opening and is cleared below; later openings keep the list's
  // cursor.
  const u32 row = startAtCurrentWar ? StartRow() : list->cursor;
  list->SetSelection(static_cast<i32>(row), -1);
  i32 war = -1;
  currentWar = list->IsWarRow(row, &war) ? war : -1;
  viewClosing = kNoView;
  // Reopening returns to the view shown last, and the first opening uses the scenario view.
  viewPending = viewShown != kNoView ? viewShown : kScenarioView;
  // Comes after the war and view are set, since a reward to reveal replaces both.
  BuildRevealQueue();
  SetCaption();
  startAtCurrentWar = 0;
  chosen = 0;
  textBoxSeen = IsBoxBusy() ? 1 : 0;
}

void CWarListPage::OnClose() {
  hint->slideKind = 3;
  hint->Close();
  for (CWarInfoView* v : views) {
    // A view already on its way out keeps its own slide.
    if (v->IsClosing()) continue;
    v->slideKind = 3;
    v->Close();
  }
  // Cancels a requested switch, so no view is opened on a closing page.
  viewPending = kNoView;
}

bool CWarListPage::IsOpen() const { return revealCount == 0 && mayOpen && CMenuWindow::IsOpen(); }

u32 CWarListPage::UpdateMain(f32 dt) {
  u32 answer = 0;
  if (state == kOpen && g_pPopupPanel && g_pPopupPanel->IsHidden()) {
    bool side = false;
    for (u32 n = 0; n < list->count && n < CTypedEntryList::kRowCapacity; ++n)
      side = side || (list->rows[n].kind == CTypedEntryList::kWar && IsSideWar(list->rows[n].value));
    if (side) g_pPopupPanel->Show(0, kPopupSideWars, 1, 1, 1, 1);
  }
  StepReveal(dt);
  if (viewPending != kNoView) {
    const CWarInfoView* closing = View(viewClosing);
    // The incoming view waits for the outgoing one to be hidden, so two views do not slide over
    // each other.
    if (!closing || closing->IsHidden()) SwitchView();
  }
  for (CWarInfoView* v : views)
    if (!v->IsHidden()) v->Step(dt);
  const bool boxUp = IsBoxBusy();
  // The cursor is locked while a box is up or rewards are being revealed, as the reveal itself
  // moves the list.
  list->inputOn = !boxUp && revealCount == 0 ? 1 : 0;
  hint->Step(dt);
  if (list->Step(dt) == kMoved) {
    i32 war = -1;
    if (list->IsWarRow(list->cursor, &war)) {
      SetCurrentWar(war);
    } else {
      // The cursor is on a row that is not a war, so the views are given -1 and draw nothing.
      currentWar = -1;
      for (CWarInfoView* v : views) v->SetWar(-1);
      if (viewPending == kNoView) {
        viewClosing = kNoView;
        if (viewShown == kNoView) viewPending = kScenarioView;
      }
    }
    answer = kMoved;
  }
  // Catches changes the list did not report, such as the reveal selecting a war, and answers them
  // as a move too.
  if (currentWar != lastWar) {
    lastWar = currentWar;
    answer = kMoved;
  }
  // A box appearing or going away changes the caption without any move, so its previous state is
  // compared as well.
  if (answer == kMoved || (boxUp ? 1u : 0u) != textBoxSeen) SetCaption();
  textBoxSeen = boxUp ? 1 : 0;
  return answer;
}

// One action is handled per call, in the order view switch, decide, detail, cancel. Right wins if
// both shoulders are pressed.
void CWarListPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(0).pressed;
  const bool right = (pressed & kButtonRight) != 0;
  if (right || (pressed & kButtonLeft)) {
    switchForward = right ? 1 : 0;
    const u32 r = viewShown;
    // Adding 2 steps back by one without going negative: from view 0, (0 + 2) % 3 gives view 2.
    const u32 next = right ? (r + 1) % 3 : (r + 2) % 3;
    // A press during a pending switch starts no second one, though the arrow below still pulses.
    if (next != r && viewPending == kNoView) {
      viewClosing = r;
      viewPending = next;
      if (CWarInfoView* v = View(r)) v->Hide();
      UiPlaySe(kSeSwitch);
    }
    hint->PulseArrow(right ? CHintBarPart::kRight : CHintBarPart::kLeft);
    return;
  }
  if (pressed & menu::DecideButtonMask()) {
    // Stored before the page closes, so the war and its two charas are already in
    // g_BattleEntryState when the result is read.
    RememberWar();
    // The bound is tested first, so an empty list is refused without reading itemEnabled.
    if (list->cursor < list->count && list->itemEnabled[list->cursor]) {
      chosen = 1;
      CloseWithResult(kResultDecided);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
    return;
  }
  // The scenario view has no detail to request; the reward view asks for 0 and the record view for
  // 1.
  if ((pressed & kButtonOne) && viewPending == kNoView) {
    if (viewShown == kRewardView || viewShown == kRecordView) {
      UiPlaySe(kSeDecide);
      hint->slideKind = 3;
      views[viewShown]->slideKind = 3;
      detailRequest = viewShown == kRewardView ? 0 : 1;
    }
    return;
  }
  if ((pressed & menu::CancelButtonMask()) && !warSelectMode) {
    const i32 entry = g_BattleEntryState.pendingUnlockEntry;
    // Leaving needs a valid pending unlock entry, whose name goes into the question; without one,
    // cancel does nothing.
    if (entry < 0 || static_cast<u32>(entry) >= kUnlockListEntries) return;
    g_BattleEntryState.sequenceParameter = static_cast<u32>(entry);
    const char* name = GetUnlockListText(static_cast<u32>(entry));
    const S_FORMAT_ARGS args{nullptr, 0, &name, 1};
    FormatText(message, sizeof message, g_MenuTextBank.GetText(kWarPageQuestionList, kWarPageLeaveText), args);
    ShowPrompt(message, &CWarListPage::OnLeave, nullptr, 0, 1);
    UiPlaySe(kSeDecide);
  }
}

void CWarListPage::OnLeave(CMenuWindow* window) { window->CloseWithResult(kResultLeave); }

void CWarListPage::DrawMain(u32 layer) {
  if (CWarInfoView* v = View(viewClosing)) v->Render(layer);
  if (CWarInfoView* v = View(viewShown)) v->Render(layer);
  list->Render(layer);
  hint->Render(layer);
}

CWarListPage* CreateWarListPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CWarListPage>(allocator); }
