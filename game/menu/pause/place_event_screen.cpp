/*
 * Runs the screen on which a place's events are offered and bought. A root layout owns a top page,
 * an event page and a money page shown as an overlay, and hands the place and player on when a
 * page is entered. Pages report back by closing with a result: 1 from the top page moves on to the
 * selected entry, 2 goes back or leaves. On the event page the list holds only the cursor, while
 * the page owns the offered entries and passes them to the cards and the detail. Closing that page
 * is requested in one step and carried out in UpdateMain.
 */
#include "game/menu/pause/place_event_screen.h"

#include <algorithm>
#include <cstdio>

#include "game/data/progress_queries.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/world_sites.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace place_event_local {

constexpr u32 kLayer = 7;
constexpr u32 kLabelList = 7, kPromptList = 5;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};
// Child slots of the event page: the list, the detail, then one card for each possible event,
// whether or not it is offered.
constexpr u32 kListChild = 0, kDetailChild = 1, kFirstCardChild = 2;
constexpr u32 kChildCount = kFirstCardChild + kPlaceEventCount;
constexpr f32 kCardOrigin[2] = {66, 24};
constexpr f32 kCardPitch[2] = {168, 144};
constexpr f32 kDetailAt[4] = {996, 330, 1002, 720};
constexpr u32 kPopupPlayer = 0;
struct SEntry {
  u32 image;
  u32 label;
};
// Indexed by entry id, as is the root's kEntryTable, so the two must keep the same order.
constexpr SEntry kEntries[CPlaceTopPage::kEntryCount] = {{30, 91}, {39, 92}};

// Indexed by page number. The root's constructor takes a slot from here when its caller supplies
// no factory for that page.
constexpr MenuPageFactory kOwnFactories[CPlaceEventLayout::kPageCount] = {&CreatePlaceTopPage, &CreatePlaceEventPage,
                                                                          &CreatePlaceMoneyPage};

// Gives an empty string instead of null, also for kPlaceEventCount, which this screen uses to mean
// no event.
const char* EventName(u32 event) {
  const char* name = event < kPlaceEventCount ? g_MainTextBank.GetText(CPlaceEventPage::kNameList, event) : nullptr;
  return name ? name : "";
}

// Sets edge, colour and size on the shared printer and resets the style afterwards, so the next
// text does not inherit them.
void PrintAt(const char* text, f32 x, f32 y, i32 colour, f32 size, u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.SetEdge(0);
  p.SetColor(colour);
  p.size = p.lineHeight = size;
  p.Print(text, x, y, layer);
  p.ResetStyle();
}

}  // namespace place_event_local
namespace pel = place_event_local;

// ---- the card, the list and the detail ----------------------------------------------------------

void CPlaceEventCard::Place(f32 x, f32 y) {
  // A negative coordinate collapses that side to zero size. Place(-1, -1) is how the page parks a
  // card, and Draw skips it because the left edge is negative.
  rect[0] = x;
  rect[1] = y;
  rect[2] = x < 0 ? x : x + kSize[0];
  rect[3] = y < 0 ? y : y + kSize[1];
}

void CPlaceEventCard::Draw(u32 layer) {
  if (rect[0] < 0 || entry.event >= kPlaceEventCount) return;
  const u8 alpha = GetAlpha();
  DrawCommonFrame63(rect, layer, alpha);
  if (highlight) {
    const f32 band[4] = {rect[0] - 6, rect[1] - 6, rect[2] + 6, rect[3] + 6};
    DrawCommonFrame99(band, layer, alpha);
  }
  pel::PrintAt(pel::EventName(entry.event), rect[0] + 12, rect[1] + 18, 51, 24, layer);
  char price[16];
  std::snprintf(price, sizeof price, "%u", entry.price);
  // A price equal to the money keeps the normal colour 1, in line with the purchase check, which
  // accepts an exact amount.
  pel::PrintAt(price, rect[0] + 12, rect[1] + 84, entry.price > g_RosterData.m_money ? 3 : 1, 30, layer);
  if (entry.isNew) pel::PrintAt("NEW", rect[0] + 96, rect[1] + 84, 62, 20, layer);
}

// Limits both numbers: 5 events with a wanted cursor of 9 give cursor 4. The empty case is handled
// apart because count - 1 would wrap around, and it also switches input off.
void CPlaceEventList::Setup(u32 n, u32 p, u32 c) {
  count = std::min(n, kPlaceEventCount);
  player = p;
  cursor = count ? std::min(c, count - 1) : 0;
  inputOn = count ? 1 : 0;
}

// Returns 3 only when the cursor has moved, and the page relies on that to scroll and lay out the
// cards again. One direction is taken per step, left before right before up before down.
u32 CPlaceEventList::Update(f32 dt) {
  const u32 result = CMenuPart::Update(dt);
  if (state != kOpen || !inputOn || count == 0) return result;
  const u32 keys = UiGetPad(player).repeat | UiGetPad(player).pressed;
  const u32 before = cursor;
  if (keys & kUiButtonLeft) {
    if (cursor > 0) --cursor;
  } else if (keys & kUiButtonRight) {
    // Left and right walk through the entries in order and so cross row ends; up and down keep the
    // column.
    if (cursor + 1 < count) ++cursor;
  } else if (keys & kUiButtonUp) {
    if (cursor >= kColumns) cursor -= kColumns;
  } else if (keys & kUiButtonDown) {
    // Refused when no entry lies directly below, even if a shorter last row exists. The sum is
    // compared with count so that nothing is subtracted from an unsigned number.
    if (cursor + kColumns < count) cursor += kColumns;
  }
  if (cursor == before) return result;
  UiPlaySe(kSeCursor);
  return 3;
}

// Draws only the list's frame; the cards are drawn over it by the page.
void CPlaceEventList::Draw(u32 layer) { DrawCommonFrame63(rect, layer, GetAlpha()); }

// The width comes from the larger of the two x values plus 660: 996 and 1002 put the right edge at
// 1662. The bottom is taken as given.
void CPlaceEventDetail::PlaceAt(f32 x0, f32 y0, f32 x1, f32 y1) {
  rect[0] = x0;
  rect[1] = y0;
  rect[2] = std::max(x0, x1) + 660;
  rect[3] = y1;
}

// Blanks the entry and opens the part, so ShowEvent has to come after this call.
void CPlaceEventDetail::SetupForPlayer(u32 p) {
  player = p;
  focus = 0;
  inputOn = 1;
  entry = S_PLACE_EVENT_ENTRY{};
  Open();
}

// Keeps a copy, so later changes to the page's entries show up only when this is called again.
// Null blanks the detail.
void CPlaceEventDetail::ShowEvent(const S_PLACE_EVENT_ENTRY* e) { entry = e ? *e : S_PLACE_EVENT_ENTRY{}; }

// Returns 3 in the step in which it takes the focus, and the page changes its mode on that. Giving
// the focus up is left to the page, which does it on cancel.
u32 CPlaceEventDetail::Update(f32 dt) {
  const u32 result = CMenuPart::Update(dt);
  if (state != kOpen || !inputOn || focus || entry.event >= kPlaceEventCount) return result;
  if (!(UiGetPad(player).pressed & kFocusButton)) return result;
  focus = 1;
  UiPlaySe(kSeDecide);
  return 3;
}

void CPlaceEventDetail::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  DrawCommonFrame63(rect, layer, alpha);
  if (entry.event >= kPlaceEventCount) return;
  pel::PrintAt(pel::EventName(entry.event), rect[0] + 36, rect[1] + 36, focus ? 54 : 51, 36, layer);
  char price[16];
  std::snprintf(price, sizeof price, "%u", entry.price);
  pel::PrintAt(price, rect[0] + 36, rect[1] + 108, 1, 36, layer);
}

// ---- the top page -------------------------------------------------------------------------------

CMenuWindow* CreatePlaceTopPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CPlaceTopPage>(allocator); }

// Fills the panel from the entry table and selects the entry with the given id. The row is read
// from the panel's count before the entry is added, because id and row are separate numbers.
void CPlaceTopPage::Rebuild(u32 entryId) {
  panel->Reset();
  u32 selected = 0;
  for (u32 id = 0; id < kEntryCount; ++id) {
    const u32 row = panel->count;
    if (row >= CImagePairPanel::kMaxEntries) break;
    if (id == entryId) selected = row;
    panel->SetEntry(static_cast<i32>(id), pel::kEntries[id].image,
                    g_MenuTextBank.GetText(pel::kLabelList, pel::kEntries[id].label), 0, pel::kNoRect);
    u32 available = 1;
    if (id == kEntryEvents) {
      // The event entry stays in the panel without a pending event but is marked as not allowed,
      // so choosing it only plays the refusal sound. Both players get the same permission.
      available = HasPendingPlaceEvent(place) ? 1 : 0;
      panel->SetSlotValue(row, HasActiveEventAtPlace(place) ? 1 : 0);
    }
    panel->entries[row].allowed[0] = panel->entries[row].allowed[1] = available;
  }
  panel->inputOn = 1;
  panel->Select(static_cast<i32>(selected), -1);
}

void CPlaceTopPage::OnOpen() {
  Rebuild(preselect);
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

void CPlaceTopPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first and wins when both buttons are pressed in the same step.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  const i32 id = GetPanelSelectionId(panel);
  // Permissions exist for two players, so a larger player number falls back to column 0 instead of
  // reading past the array.
  if (id < 0 || !panel->IsEntryAllowed(param < 2 ? param : 0, panel->cursor)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  if (static_cast<u32>(id) == kEntryLeave) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else {
    UiPlaySe(kSeDecide);
    // Result 1 does not say which entry was chosen; the root reads the panel's selection for that.
    CloseWithResult(1);
  }
}

// ---- the event page -----------------------------------------------------------------------------

CMenuWindow* CreatePlaceEventPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPlaceEventPage>(allocator);
}

// Each object is stored in its member before it is checked, so whatever was made before a failure
// can be found by OnTerm.
bool CPlaceEventPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CPlaceEventList>(allocator);
  detail = CreateMenuObject<CPlaceEventDetail>(allocator);
  if (!list || !detail || !AllocChildren(allocator, pel::kChildCount)) return false;
  // The page steps and draws its parts itself, in its own order.
  SetChild(pel::kListChild, list, pel::kLayer, true, false, true, true);
  SetChild(pel::kDetailChild, detail, pel::kLayer, true, false, true, true);
  for (u32 i = 0; i < kPlaceEventCount; ++i) {
    cards[i] = CreateMenuObject<CPlaceEventCard>(allocator);
    if (!cards[i]) return false;
    SetChild(pel::kFirstCardChild + i, cards[i], pel::kLayer, true, false, true, true);
  }
  return true;
}

// Clears each pointer after destroying its object; CursorEvent, for one, tests the list for null.
void CPlaceEventPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, detail);
  list = nullptr;
  detail = nullptr;
  for (CPlaceEventCard*& card : cards) {
    CMenuObject::Destroy(allocator, card);
    card = nullptr;
  }
}

// Rewrites all slots, not just the offered ones, so entries beyond the new count are blank when
// the list has become shorter.
u32 CPlaceEventPage::BuildList() {
  u32 events[kPlaceEventCount];
  count = ListPlaceEvents(place, events, kPlaceEventCount);
  for (u32 i = 0; i < kPlaceEventCount; ++i) {
    S_PLACE_EVENT_ENTRY& e = offered[i];
    e = S_PLACE_EVENT_ENTRY{};
    if (i >= count) continue;
    e.event = events[i];
    e.price = GetPlaceEventPrice(events[i]);
    e.isNew = IsPlaceEventNew(events[i]) ? 1 : 0;
    e.state = 2;
  }
  return count;
}

// Gives kPlaceEventCount when no offered entry is under the cursor, so callers can test the result
// against that one limit.
u32 CPlaceEventPage::CursorEvent() const {
  return list && list->cursor < count ? offered[list->cursor].event : kPlaceEventCount;
}

// Moves the window by the least amount that shows the cursor's row. With firstRow 0 and the cursor
// in row kShownRows, one row too low, firstRow becomes 1. A list that has shrunk is handled by the
// first test, which pulls the window up.
void CPlaceEventPage::ScrollToCursor() {
  const u32 row = list->cursor / CPlaceEventList::kColumns;
  if (row < firstRow) firstRow = row;
  if (row >= firstRow + kShownRows) firstRow = row - (kShownRows - 1);
}

// Must run after firstRow has been settled, since that decides which cards are placed and which
// are parked off screen. It also passes each entry to its card again, which is how changed prices
// and marks reach the cards.
void CPlaceEventPage::LayOutCards() {
  for (u32 i = 0; i < kPlaceEventCount; ++i) {
    CPlaceEventCard* card = cards[i];
    card->Set(offered[i]);
    const u32 row = i / CPlaceEventList::kColumns, column = i % CPlaceEventList::kColumns;
    if (i >= count || row < firstRow || row >= firstRow + kShownRows) {
      card->Place(-1, -1);
      continue;
    }
    // The second column in the third visible row lies 66 + 168 = 234 pixels right of the list's
    // corner and 24 + 2 * 144 = 312 below it.
    card->Place(kListRect[0] + pel::kCardOrigin[0] + pel::kCardPitch[0] * static_cast<f32>(column),
                kListRect[1] + pel::kCardOrigin[1] + pel::kCardPitch[1] * static_cast<f32>(row - firstRow));
    // Only cards that are hidden or closing are opened, so a visible card does not restart its
    // transition whenever the cursor moves.
    if (card->IsHidden() || card->IsClosing()) card->Open();
  }
}

void CPlaceEventPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  mode = kBrowsing;
  BuildList();
  // BuildList has to come first because it sets the count. A remembered cursor that is now too
  // large is limited by Setup, and a negative one means that none is remembered.
  list->Setup(count, player, rememberedCursor >= 0 ? static_cast<u32>(rememberedCursor) : 0);
  for (u32 i = 0; i < 4; ++i) list->rect[i] = kListRect[i];
  list->Open();
  firstRow = 0;
  ScrollToCursor();
  LayOutCards();
  g_BlinkPulse.Start();
  detail->PlaceAt(pel::kDetailAt[0], pel::kDetailAt[1], pel::kDetailAt[2], pel::kDetailAt[3]);
  detail->SetupForPlayer(player);
  detail->ShowEvent(count ? &offered[list->cursor] : nullptr);
  closeRequest = 0;
}

// The result lives in the page's own buffer, so the next call overwrites it. A missing format
// gives an empty text.
const char* CPlaceEventPage::Format(u32 entry, u32 event) {
  const char* strings[1] = {pel::EventName(event)};
  S_FORMAT_ARGS args;
  args.strings = strings;
  args.stringCount = 1;
  const char* format = g_MenuTextBank.GetText(pel::kPromptList, entry);
  (void)FormatText(m_text, sizeof m_text, format ? format : "", args);
  return m_text;
}

void CPlaceEventPage::UpdateInput(f32) {
  // Once closing has been requested, further input is ignored until UpdateMain has carried it out.
  if (closeRequest == 2) return;
  const u32 pressed = UiGetPad(player).pressed;
  // While the prompt is open neither branch of this method matches, so its buttons cannot also act
  // on the list behind it.
  if (mode == kBrowsing) {
    if (pressed & menu::CancelButtonMask()) {
      UiPlaySe(kSeCancel);
      list->Close();
      for (CPlaceEventCard* card : cards)
        if (!card->IsHidden()) card->Close();
      ClearPlaceEventNew(CursorEvent());
      closeRequest = 2;
      return;
    }
    if (!(pressed & menu::DecideButtonMask())) return;
    const u32 event = CursorEvent();
    if (event >= kPlaceEventCount) return;
    if (!IsPlaceEventOpen(event, place)) {
      ShowMessage(g_MenuTextBank.GetText(pel::kPromptList, kTakenEntry), nullptr, 0);
      UiPlaySe(kSeRefuse);
    } else if (g_RosterData.m_money >= GetPlaceEventPrice(event)) {
      UiPlaySe(kSeDecide);
      // The callbacks receive only the window, so the event has to be remembered here until the
      // player answers.
      m_promptEvent = event;
      ShowPrompt(Format(kPromptEntry, event), &OnBuyYes, &OnBuyNo, 0, 0);
      mode = kPromptOpen;
    } else {
      ShowMessage(g_MenuTextBank.GetText(pel::kPromptList, kShortEntry), nullptr, 0);
      UiPlaySe(kSeRefuse);
    }
  } else if (mode == kDetailFocus && (pressed & menu::CancelButtonMask())) {
    UiPlaySe(kSeCancel);
    detail->LeaveFocus();
    captionMessage = kCaptionBack;
    mode = kBrowsing;
  }
}

// The event is copied out and the mode set back before the purchase is tried, so a refused
// purchase also returns the page to browsing.
void CPlaceEventPage::OnBuyYes(CMenuWindow* window) {
  auto* self = static_cast<CPlaceEventPage*>(window);
  const u32 event = self->m_promptEvent;
  self->m_promptEvent = kPlaceEventCount;
  self->mode = kBrowsing;
  // The money and the roster are checked again: either may have changed.
  if (!BuyPlaceEvent(event, self->place)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  PlayCharaVoiceLine(self->place, CPlaceEventLayout::kBoughtVoice);
  // OnBought is handed over with the message and rebuilds the list, so the page still holds the
  // old entries at this point.
  self->ShowMessage(self->Format(kBoughtEntry, event), &OnBought, 0);
  ClearPlaceEventNew(event);
}

// Drops the remembered event and returns to browsing; the list and the cursor stay as they were.
void CPlaceEventPage::OnBuyNo(CMenuWindow* window) {
  auto* self = static_cast<CPlaceEventPage*>(window);
  self->m_promptEvent = kPlaceEventCount;
  self->mode = kBrowsing;
}

void CPlaceEventPage::OnBought(CMenuWindow* window) { static_cast<CPlaceEventPage*>(window)->Rebuild(); }

void CPlaceEventPage::Rebuild() {
  BuildList();
  // A cursor that no longer fits goes back to the first entry, not to the last: at cursor 4 with
  // the count down from 5 to 4, the next cursor is 0.
  list->Setup(count, player, list->cursor < count ? list->cursor : 0);
  detail->ShowEvent(count ? &offered[list->cursor] : nullptr);
  ScrollToCursor();
  LayOutCards();
  // With nothing left to offer, the page asks for its own closing in the same way as cancel does.
  if (count == 0) closeRequest = 2;
}

u32 CPlaceEventPage::UpdateMain(f32 dt) {
  if (state == kOpen && g_pPopupPanel && IsPopupPanelHidden()) g_pPopupPanel->Show(pel::kPopupPlayer, kPopup, 1, 1, 1, 1);
  captionMessage = mode == kDetailFocus ? kCaptionDetail : kCaption;
  const u32 before = list->cursor;
  if (list->Step(dt) == 3) {
    // The mark goes from the entry that the cursor has left, not from the one it reached. The
    // local copy is changed as well, before LayOutCards passes the entries to the cards.
    if (before < count) ClearPlaceEventNew(offered[before].event);
    if (before < count) offered[before].isNew = 0;
    ScrollToCursor();
    LayOutCards();
    captionMessage = kCaption;
  }
  detail->ShowEvent(list->cursor < count ? &offered[list->cursor] : nullptr);
  for (u32 i = 0; i < kPlaceEventCount; ++i) {
    // Marks the card under the cursor and clears the others; with an empty list the count test
    // keeps card 0 unmarked.
    cards[i]->highlight = i == list->cursor && list->cursor < count ? 1 : 0;
    cards[i]->Step(dt);
  }
  if (detail->Step(dt) == 3) mode = detail->focus ? kDetailFocus : kBrowsing;
  // A request made before the page is fully open waits here until it is. Clearing it first makes
  // the closing run once.
  if (state == kOpen && closeRequest == 2) {
    closeRequest = 0;
    if (g_pMenuBanner) g_pMenuBanner->Close();
    if (g_pCaptionBar) g_pCaptionBar->Close();
    list->Close();
    detail->Close();
    for (CPlaceEventCard* card : cards)
      if (!card->IsHidden()) card->Close();
    CloseWithResult(2);
  }
  // Stored on every update, so the next opening starts from the last position however the page was
  // closed.
  rememberedCursor = static_cast<i32>(list->cursor);
  return 0;
}

// The cards come last because they lie on top of the list's frame.
void CPlaceEventPage::DrawMain(u32 layer) {
  list->DrawIfVisible(layer);
  detail->DrawIfVisible(layer);
  for (CPlaceEventCard* card : cards) card->DrawIfVisible(layer);
}

// ---- the root -----------------------------------------------------------------------------------

CPlaceEventLayout::CPlaceEventLayout(const MenuPageFactory* factories) {
  // Both the array and any single slot may be null, so a caller can replace one page and leave the
  // others as they are.
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : pel::kOwnFactories[i];
}

CPlaceEventLayout* CreatePlaceEventLayout(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CPlaceEventLayout>(allocator, factories);
}

bool CPlaceEventLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!MakePages(allocator, m_factories, CMenuLayoutRow{&OnEnterPage, nullptr, &OnPageResult})) return false;
  // The money page stays beside the current page instead of taking its turn, so OnStart opens it
  // and OnPageResult closes it explicitly.
  ShowPageAsOverlay(kMoney);
  return true;
}

void CPlaceEventLayout::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

// A caller's factory may have made a page of another type; the cast then gives null, which the
// users of this and of EventPage check.
CPlaceTopPage* CPlaceEventLayout::TopPage() const { return dynamic_cast<CPlaceTopPage*>(pages[kTop]); }
CPlaceEventPage* CPlaceEventLayout::EventPage() const { return dynamic_cast<CPlaceEventPage*>(pages[kEvents]); }

// The greeting plays only if the place has an active event. The amount is refreshed before the
// money page opens.
void CPlaceEventLayout::OnStart(u32 value) {
  if (HasActiveEventAtPlace(place)) PlayCharaVoiceLine(place, kGreeting);
  SwitchPage(kTop);
  if (auto* money = dynamic_cast<CMoneyOverlayPage*>(pages[kMoney])) money->RefreshMoney();
  pages[kMoney]->OpenWithParam(value);
}

void CPlaceEventLayout::OnEnterPage(CMenuLayout* layout) {
  auto* self = static_cast<CPlaceEventLayout*>(layout);
  if (self->currentPage == kTop) {
    u32 entry = 0;
    // Searches the entry table backwards: coming back from a page selects the entry that leads to
    // it, and arriving from anywhere else selects entry 0.
    for (u32 e = 0; e < CPlaceTopPage::kEntryCount; ++e) {
      if (kEntryTable[e] == self->previousPage) {
        entry = e;
        break;
      }
    }
    if (CPlaceTopPage* top = self->TopPage()) {
      top->SetPreselect(entry);
      top->place = self->place;
    }
  } else if (self->currentPage == kEvents) {
    if (CPlaceEventPage* page = self->EventPage()) {
      page->player = self->param;
      page->place = self->place;
    }
  }
}

// Results are read according to the page that was current. The event page reacts only to 2, which
// returns to the top page; its other results change nothing.
u32 CPlaceEventLayout::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CPlaceEventLayout*>(layout);
  const i32 current = self->currentPage;
  if (!self->IsValidPage(current)) return 0;
  if (current == kTop) {
    if (pageResult == 1) {
      const CPlaceTopPage* top = self->TopPage();
      const i32 id = top ? GetPanelSelectionId(top->panel) : -1;
      // An id outside the table becomes kNoPage, and the test below then leaves the current page
      // in place.
      const i32 next = id >= 0 && id < static_cast<i32>(CPlaceTopPage::kEntryCount) ? kEntryTable[id] : kNoPage;
      if (next < kNoPage) self->SwitchPage(next);
    } else if (pageResult == 2) {
      // The overlay is closed first, together with the root, and result 2 tells the root's owner
      // that the player went back.
      self->pages[kMoney]->Close();
      self->Close();
      self->closeResult = 2;
    }
    return 0;
  }
  if (current == kEvents && pageResult == 2) self->SwitchPage(kTop);
  return 0;
}
