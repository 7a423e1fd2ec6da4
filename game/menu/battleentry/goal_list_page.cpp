/*
 * Runs the goal list page: a list, two detail panels of which one is current, and a hint bar. A
 * cursor move refreshes panel 0 and may swap panels at once, while the shoulder buttons swap them
 * with a slide. PickPanel records the wanted slot in pendingPanel and sends the old panel away;
 * ShowPanel makes the wanted one current once the old one is hidden. Choices leave through
 * g_BattleEntryState, detailRequest and the close result. FillGoalList comes before opening, since
 * OnOpen picks the panel from the cursor row.
 */
#include "game/menu/battleentry/goal_list_page.h"

#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/battleentry/goal_list.h"
#include "game/menu/battleentry/hint_bar_part.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kGoalQuestionList = 5, kGoalLeaveText = 128;
constexpr u32 kGoalTitleKind = 103, kGoalTitleIndex = 13;
constexpr u32 kGoalCaptionLocked = 2, kGoalCaptionUnlock = 8, kGoalCaptionGoal = 6;
constexpr f32 kGoalPanelRect[4] = {1098, 264, 732, 618};
constexpr f32 kGoalHintRect[4] = {1248, 252, 432, 60};
constexpr u32 kGoalHintList = 6, kGoalHintPlain = 19, kGoalHintEntry = 21;

}  // namespace

bool CGoalListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateTypedEntryList(allocator);
  if (!list) return false;
  scrollBar = CMenuScrollBar::Create(allocator);
  if (!scrollBar) return false;
  for (CGoalInfoPanel*& panel : panels) {
    panel = CreateGoalInfoPanel(allocator);
    if (!panel) return false;
    for (u32 k = 0; k < 4; ++k) panel->rect[k] = kGoalPanelRect[k];
  }
  // Panel 1 is the view headed by the active entry; panel 0 keeps the plain title and also serves
  // unlock rows.
  panels[1]->titleMode = CGoalInfoPanel::kTitleWithEntry;
  hint = CreateHintBarPart(allocator);
  if (!hint) return false;
  if (!AllocChildren(allocator, 4)) return false;
  SetChild(0, list, kDefaultChildLayer, true, false, true, true);
  SetChild(1, panels[0], kDefaultChildLayer, true, false, false, false);
  SetChild(2, panels[1], kDefaultChildLayer, true, false, false, false);
  SetChild(3, hint, kDefaultChildLayer, true, false, false, true);
  return true;
}

void CGoalListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, hint);
  for (CGoalInfoPanel*& panel : panels) {
    CMenuObject::Destroy(allocator, panel);
    panel = nullptr;
  }
  list = nullptr;
  scrollBar = nullptr;
  hint = nullptr;
}

u32 CGoalListPage::FillGoalList() { return FillGoalEntries(*list); }

i32 CGoalListPage::GetChosenGoal() const { return IsGoalRow() ? list->rows[list->cursor].value : -1; }

bool CGoalListPage::IsGoalRow() const {
  const CTypedEntryList::SRow* row = list->cursor < list->count ? list->Row(list->cursor) : nullptr;
  return row && row->kind == CTypedEntryList::kGoal;
}

bool CGoalListPage::IsUnlockRow() const {
  const CTypedEntryList::SRow* row = list->cursor < list->count ? list->Row(list->cursor) : nullptr;
  return row && row->kind == CTypedEntryList::kUnlockEntry;
}

bool CGoalListPage::IsGoalRowWithEntry() const {
  // The attention rule of a goal row is its active progress entry.
  return IsGoalRow() && CTypedEntryList::NeedsAttention(list->rows[list->cursor]);
}

// A quick swap hides the panel at once; otherwise it closes with the slide of the last shoulder
// direction. Slots past the two panels, such as a previousPanel not yet set, do nothing.
void CGoalListPage::PutPanelAway(u32 slot) {
  CGoalInfoPanel* panel = slot < 2 ? panels[slot] : nullptr;
  if (!panel || panel->IsHidden()) return;
  if (quickSwap) {
    panel->Hide();
    return;
  }
  // A panel already on its way out keeps its slide.
  if (panel->IsClosing()) return;
  panel->slideKind = slideFromRight ? kSlideRight : kSlideLeft;
  panel->Close();
}

// Requests a change without showing anything yet. While one is waiting, a new call only replaces
// its target and the outgoing panel keeps leaving. For example, going from panel 1 to slot 0 gives
// previousPanel 1 and pendingPanel 0, and panel 1 starts to close.
void CGoalListPage::PickPanel(u32 slot, bool quick) {
  quickSwap = quick ? 1 : 0;
  if (pendingPanel != kNoPanel) {
    pendingPanel = slot;
    return;
  }
  if (slot != currentPanel) {
    previousPanel = currentPanel;
    pendingPanel = slot;
  }
  for (u32 n = 0; n < 2; ++n)
    if (n != slot) PutPanelAway(n);
  PutPanelAway(previousPanel);
}

void CGoalListPage::FillPanel() {
  const CTypedEntryList::SRow* row = list->cursor < list->count ? list->Row(list->cursor) : nullptr;
  // A negative value would turn into a huge index in the u32 casts below, so such a row leaves the
  // panel as it was.
  if (!row || row->value < 0) return;
  if (row->kind == CTypedEntryList::kGoal) panels[0]->SetGoal(static_cast<u32>(row->value));
  if (row->kind == CTypedEntryList::kUnlockEntry) panels[0]->SetUnlockEntry(static_cast<u32>(row->value));
}

void CGoalListPage::ShowPanel() {
  if (pendingPanel >= 2) return;
  FillPanel();
  const i32 goal = GetChosenGoal();
  if (goal >= 0) {
    panels[1]->SetGoal(static_cast<u32>(goal));
    panels[1]->titleMode = CGoalInfoPanel::kTitleWithEntry;
  }
  CGoalInfoPanel* panel = panels[pendingPanel];
  panel->timer = 0.0f;
  // The first panel after opening has no predecessor and appears without a slide.
  panel->slideKind = previousPanel == kNoPanel ? kSlideNone : slideFromRight ? kSlideRight : kSlideLeft;
  if (quickSwap) {
    panel->Show();
    quickSwap = 0;
  } else {
    panel->Open();
  }
  const bool withEntry = IsGoalRowWithEntry();
  // Taken before the bar is touched: only a hint that is up and not leaving is shown again, so a
  // panel change does not bring back a closing one.
  const bool hintUp = hint->IsVisible() && !hint->IsClosing();
  for (u32 k = 0; k < 4; ++k) hint->rect[k] = kGoalHintRect[k];
  hint->slideKind = kSlideNone;
  hint->SetText(g_MenuTextBank.GetText(kGoalHintList, withEntry ? kGoalHintEntry : kGoalHintPlain),
                withEntry ? 1 : CHintBarPart::kNoButton, withEntry ? 2 : CHintBarPart::kNoButton);
  if (hintUp) hint->Show();
  currentPanel = pendingPanel;
  pendingPanel = kNoPanel;
}

void CGoalListPage::UpdateGoalCaption() {
  // The lock outranks the row kind, and an empty list falls through to the goal caption.
  captionMessage = locked ? kGoalCaptionLocked : IsUnlockRow() ? kGoalCaptionUnlock : kGoalCaptionGoal;
}

void CGoalListPage::OnOpen() {
  ShowEntryTitle(kGoalTitleKind, kGoalTitleIndex);
  // Cleared so that either slot counts as a change in PickPanel and ShowPanel sees no previous
  // panel. ShowPanel can then be called at once instead of waiting for UpdateMain.
  currentPanel = previousPanel = pendingPanel = kNoPanel;
  list->SetSelection(static_cast<i32>(list->cursor), -1);
  PickPanel(IsGoalRowWithEntry() ? 1 : 0, false);
  ShowPanel();
  UpdateGoalCaption();
  closingChosen = 0;
  lastLocked = locked;
}

void CGoalListPage::OnClose() {
  for (CMenuObject* part : {static_cast<CMenuObject*>(hint), static_cast<CMenuObject*>(panels[0]),
                            static_cast<CMenuObject*>(panels[1])}) {
    if (part->IsClosing() || part->IsHidden()) continue;
    part->slideKind = kSlideNone;
    part->Close();
  }
  // A change still waiting is dropped, or UpdateMain could open its panel after the page began to
  // close.
  pendingPanel = kNoPanel;
}

u32 CGoalListPage::UpdateMain(f32 dt) {
  list->inputAllowed = locked ? 0 : 1;
  const u32 moved = list->Step(dt);
  if (moved == 3) {
    FillPanel();
    UpdateGoalCaption();
    // A goal with an active entry goes to the entry panel on arrival, even if panel 0 was chosen
    // on the row before; other rows have only panel 0.
    if (IsGoalRowWithEntry())
      PickPanel(1, true);
    else if (currentPanel != 0)
      PickPanel(0, true);
  }
  if (pendingPanel != kNoPanel) {
    const CGoalInfoPanel* previous = previousPanel < 2 ? panels[previousPanel] : nullptr;
    // A quick swap has already hidden the old panel, so it finishes in this same update; a slide
    // waits here over several.
    if (!previous || previous->IsHidden()) ShowPanel();
  }
  if (IsGoalRowWithEntry())
    hint->SetButtons(1, 2);
  else
    hint->SetButtons(CHintBarPart::kNoButton, CHintBarPart::kNoButton);
  if (locked != lastLocked) UpdateGoalCaption();
  lastLocked = locked;
  return stepResult;
}

void CGoalListPage::AskToLeave(u32 entry) {
  // Entries outside 0-7 ask nothing.
  if (entry >= kUnlockListEntries) return;
  // Stored before the question is asked, so it is already set when OnLeave closes the page.
  g_BattleEntryState.requestedUnlockEntry = static_cast<i32>(entry);
  const char* name = GetUnlockListText(entry);
  const S_FORMAT_ARGS args{nullptr, 0, &name, 1};
  FormatText(question, sizeof question, g_MenuTextBank.GetText(kGoalQuestionList, kGoalLeaveText), args);
  ShowPrompt(question, &CGoalListPage::OnLeave, nullptr, 0, 1);
}

void CGoalListPage::OnLeave(CMenuWindow* window) { window->CloseWithResult(kResultLeave); }

// Handles one action per update, in the order right, left, decide, rewards or detail, cancel; a
// button pressed together with an earlier one is dropped.
void CGoalListPage::UpdateInput(f32) {
  const S_UI_PAD& pad = UiGetPad(0);
  if (pad.held & kHeldBlock) return;
  const u32 pressed = pad.pressed;
  const bool withEntry = IsGoalRowWithEntry();
  if (pressed & kButtonRight) {
    if (!withEntry) return;
    slideFromRight = 1;
    // During a waiting change a press only updates the direction, which the incoming panel will
    // use, and pulses the arrow.
    if (pendingPanel == kNoPanel) {
      PickPanel(currentPanel == 1 ? 0 : 1, false);
      UiPlaySe(kSeOpen);
    }
    hint->PulseArrow(CHintBarPart::kRight);
    return;
  }
  if (pressed & kButtonLeft) {
    if (withEntry) {
      slideFromRight = 0;
      if (pendingPanel == kNoPanel) {
        PickPanel(currentPanel == 1 ? 0 : 1, false);
        UiPlaySe(kSeOpen);
      }
    }
    hint->PulseArrow(CHintBarPart::kLeft);
    return;
  }
  if (pressed & menu::DecideButtonMask()) {
    if (list->cursor >= list->count) return;
    const CTypedEntryList::SRow& row = list->rows[list->cursor];
    if (row.kind == CTypedEntryList::kUnlockEntry && row.value >= 0)
      g_BattleEntryState.requestedUnlockEntry = row.value;
    // The chosen row is stored before anything else: a goal becomes the
    // current selection.
    if (row.kind == CTypedEntryList::kGoal) SelectEntryGoal(row.value);
    if (!list->itemEnabled[list->cursor]) {
      UiPlaySe(kSeRefuse);
      return;
    }
    if (row.kind == CTypedEntryList::kGoal) {
      closingChosen = 1;
      CloseWithResult(kResultChosen);
    } else if (row.kind == CTypedEntryList::kUnlockEntry && row.value >= 0) {
      AskToLeave(static_cast<u32>(row.value));
    }
    UiPlaySe(kSeDecide);
    return;
  }
  if (pressed & (kButtonRewards | kButtonDetail)) {
    const i32 goal = GetChosenGoal();
    if (goal < 0 || static_cast<u32>(goal) >= kGoalRows || currentPanel == kNoPanel) return;
    // Rewards win when both buttons are pressed together.
    detailRequest = (pressed & kButtonRewards) ? kRewardListRequest : kGoalDetailRequest;
    UiPlaySe(kSeDecide);
    return;
  }
  if (pressed & menu::CancelButtonMask()) {
    const i32 entry = g_BattleEntryState.pendingUnlockEntry;
    // Cancel has an effect only when the page is not locked and the pending entry is 0 to 7;
    // otherwise it is ignored without a sound.
    if (locked || entry < 0 || static_cast<u32>(entry) >= kUnlockListEntries) return;
    AskToLeave(static_cast<u32>(entry));
    UiPlaySe(kSeDecide);
  }
}

void CGoalListPage::DrawMain(u32 layer) {
  list->Render(layer);
  hint->Render(layer);
}

CGoalListPage* CreateGoalListPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGoalListPage>(allocator);
}
