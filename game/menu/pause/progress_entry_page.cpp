/*
 * Lists the campaign entries that pass the listing rule in one column and shows the cursor's entry
 * in two panels beside it. Rebuild filters and sorts into ids once per opening, so afterwards the
 * cursor and scroll move over a fixed list, while entry states are read again whenever rows are
 * drawn. The page's Select runs on opening and in UpdateMain, passing the cursor's id and state to
 * both panels. The scroll bar belongs to the page and is lent to the list, so OnTerm takes it back
 * before destroying anything. Text goes through the shared g_TextPrinter, whose style must be
 * reset before use.
 */
#include "game/menu/pause/progress_entry_page.h"

#include <cassert>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/data/texts.h"
#include "game/hud/fieldmenu/field_parts.h"
#include "game/menu/common/scroll_cursor.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace cp = camp_panel;

namespace {
constexpr f32 pe_kListRect[4] = {174, 264, 1020, 900};
// Left, top, right, bottom. The size, 720 by 264, matches the frame box in
// CProgressEntryDetail::Draw, so change both together.
constexpr f32 pe_kDetailRect[4] = {1014, 618, 1734, 882};
constexpr f32 pe_kGoalPanelRect[4] = {1008, 240, 1740, 576};
constexpr f32 pe_kBarAt[2] = {732, 42};  // from the list's corner
constexpr f32 pe_kBarSize[2] = {24, 564};
constexpr u32 pe_kLabelList = 6;
constexpr u32 pe_kNamesList = 22;
constexpr u32 pe_kStateUnderWay = 2, pe_kStateReached = 3, pe_kStateDone = 4;
constexpr u32 pe_kStateIcon[2] = {42, 43};  // states 3 and 4

// Truncates rather than rounds: a pulse of 0.5 gives 127.5 and so 127, and 1.0 gives 255.
u8 pe_PulseAlpha() { return static_cast<u8>(static_cast<u32>(g_BlinkPulse.pulseValue * 255.0f) & 255u); }

// A missing text becomes an empty string, so callers can print the result without a null test.
const char* pe_MenuText(u32 entry) {
  const char* text = g_MenuTextBank.GetText(pe_kLabelList, entry);
  return text ? text : "";
}

// The printer is shared and keeps the last caller's settings, so the style is reset before this
// one is set.
void pe_Label(const char* text, f32 x, f32 y, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 36;
  p.SetEdge(3);
  p.SetOutlineColor(66);
  p.SetColor(65);
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
}

// Sets no edge or outline and relies on ResetStyle to drop those that pe_Label set just before.
void pe_Value(const char* text, f32 x, f32 y, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 36;
  p.SetColor(1);
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
}
}  // namespace

// ---- the rows ---------------------------------------------------------------------------------------

namespace progress_entry {
// Reads the record as raw bytes, so n is an offset and must stay inside the record. A result of 0
// can mean a missing record as well as a stored 0.
u8 RowByte(u32 entry, u32 n) {
  assert(n < sizeof(S_ENTRY_CONDITION_RECORD));
  const S_ENTRY_CONDITION_RECORD* record = g_EntryConditionTable.GetRecord(entry);
  return record ? reinterpret_cast<const u8*>(record)[n] : 0;
}

// The mask ignores the other seven bits of the byte: 0x80 is listed and 0x7F is not. There is no
// upper limit on the state, so 6 is listed as 4 is.
bool IsListed(u32 entry) {
  return g_EntryConditionTable.GetRecord(entry) && (RowByte(entry, kListableByte) & kListableBit) &&
         RowByte(entry, kKindByte) != kNeverListedKind && g_ProgressData.GetEntryState(entry) >= pe_kStateUnderWay;
}
}  // namespace progress_entry

// ---- the list ---------------------------------------------------------------------------------------

void CProgressEntryList::Append(const u32* entries, u32 n) {
  namespace pe = progress_entry;
  // Holds kCapacity ids, so n must not be larger. Rebuild keeps to this by splitting at most 128
  // entries between its two groups.
  u32 sorted[kCapacity];
  std::memcpy(sorted, entries, n * sizeof *entries);
  // Swaps only past a smaller key: equal keys keep table order.
  for (u32 pass = 0; pass + 1 < n; ++pass) {
    // A pass moves the smallest remaining key to the end, so the next one can stop a place
    // earlier. Keys 10, 50, 90 become 50, 90, 10 and then 90, 50, 10.
    for (u32 i = 0; i + 1 < n - pass; ++i) {
      if (pe::RowByte(sorted[i], pe::kSortKeyByte) < pe::RowByte(sorted[i + 1], pe::kSortKeyByte)) {
        const u32 t = sorted[i];
        sorted[i] = sorted[i + 1];
        sorted[i + 1] = t;
      }
    }
  }
  // Adds behind what ids already holds and sorts only the new part, so a high key in the second
  // group cannot climb into the first.
  for (u32 i = 0; i < n && count < kCapacity; ++i) ids[count++] = static_cast<i32>(sorted[i]);
  // The range is the running count, so after Rebuild's second call the bar covers both groups.
  if (bar) bar->SetRange(static_cast<i32>(count), static_cast<i32>(kVisibleRows), 1, CMenuScrollBar::kStyleSprites);
}

// count must be back at 0 before the Append calls, since they write from count onwards. Moving the
// cursor and topRow to 0 also keeps them inside a list that may now be shorter.
void CProgressEntryList::Rebuild(u32 p) {
  count = 0;
  pageSize = 0;
  cursor = 0;
  topRow = 0;
  player = p;
  pad = static_cast<i32>(p);
  for (i32& id : ids) id = -1;
  std::memcpy(rect, pe_kListRect, sizeof rect);
  if (bar) {
    // The bar's corner comes out at 174 + 732 = 906 across and 264 + 42 = 306 down.
    const f32 origin[2] = {rect[0] + pe_kBarAt[0], rect[1] + pe_kBarAt[1]};
    bar->SetGeometry(origin, pe_kBarSize, 0, static_cast<i32>(kVisibleRows), 1, CMenuScrollBar::kStyleSprites);
  }
  u32 underWay[kCapacity], done[kCapacity];
  u32 nUnderWay = 0, nDone = 0;
  for (u32 e = 0; e < kCapacity && e < kEntryCount; ++e) {
    if (!progress_entry::IsListed(e)) continue;
    // IsListed has already dropped states 0 and 1, so this branch takes exactly states 2 and 3.
    if (g_ProgressData.GetEntryState(e) <= pe_kStateReached)
      underWay[nUnderWay++] = e;
    else
      done[nDone++] = e;
  }
  // The order of these two calls is what puts the entries under way on top.
  Append(underWay, nUnderWay);
  Append(done, nDone);
  pageSize = kVisibleRows;
  Open();
}

// The -1 for an empty list is what makes the page's Select drop its selection.
i32 CProgressEntryList::CursorEntry() const { return count > 0 && cursor < count ? ids[cursor] : -1; }

u32 CProgressEntryList::Update(f32 dt) {
  // Opening and closing end here, once the animation has run out. The bar is stepped in whatever
  // state the list is.
  if (state == kOpening && IsAnimDone()) Show();
  if (state == kClosing && IsAnimDone()) Hide();
  if (bar) (void)bar->Step(dt);
  return 0;
}

void CProgressEntryList::UpdateInput(f32) {
  if (count == 0) return;
  u32 direction = 0;
  const u32 before = cursor;
  cursor = StepCursorAndScroll(static_cast<i32>(player), cursor, count, kVisibleRows, &topRow, bar, 1,
                               &direction);
  // Paging is tried only when the single step left the cursor where it was, so one update never
  // does both.
  if (cursor == before)
    cursor = PageCursorByPad(static_cast<i32>(player), cursor, count, kVisibleRows, &topRow, bar, 1,
                             &direction);
}

f32 CProgressEntryList::FitNameSize(const char* name) {
  CTextPrinter& p = g_TextPrinter;
  f32 size = 36.0f;
  for (;;) {
    p.size = size;
    f32 w = 0;
    p.MeasureWidth(name, &w, nullptr, 1);
    if (w <= kNameRoom || size <= 1.0f) return size;
    size -= 1.0f;
  }
}

void CProgressEntryList::Draw(u32 layer) {
  if (count == 0) return;
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const u8 alpha = GetAlpha();
  CTextPrinter& p = g_TextPrinter;
  for (u32 row = 0; row < kVisibleRows; ++row) {
    const u32 at = topRow + row;
    const f32 o[2] = {r[0], r[1] + kRowStep * static_cast<f32>(row)};
    f32 box[4];
    // The line separates two filled rows, so the last entry and the last visible row have none:
    // three entries get two lines.
    if (row + 1 < kVisibleRows && at + 1 < count) {
      cp::At(box, o, 72, 78, 726, 90);
      DrawCommonBar61(box, layer, alpha);
    }
    if (at == cursor) {
      cp::At(box, o, 60, 24, 732, 96);
      DrawCommonFrame57(box, layer, alpha);
      // The second copy takes its alpha from the pulse, so the highlight throbs while the first
      // copy keeps it visible.
      DrawCommonFrame57(box, layer, pe_PulseAlpha());
    }
    if (at >= count || ids[at] < 0) continue;
    const u32 entry = static_cast<u32>(ids[at]);
    const char* name = g_MainTextBank.GetText(pe_kNamesList, entry);
    p.ResetStyle();
    p.SetColor(51);
    p.SetAlpha(alpha);
    p.size = p.lineHeight = FitNameSize(name ? name : "");
    p.Print(name ? name : "", o[0] + 102, o[1] + 42, layer);
    const u32 st = g_ProgressData.GetEntryState(entry);
    // State 3 picks sprite 42 and state 4 sprite 43. States 2 and 5 or more have no icon and must
    // not index the two-item table.
    if (st == pe_kStateReached || st == pe_kStateDone)
      cp::DrawCommonSpriteAt(pe_kStateIcon[st - pe_kStateReached], o, 42, 30, 102, 90, layer, alpha);
  }
  if (bar) bar->Render(layer);
  p.ResetStyle();
}

// ---- the detail -------------------------------------------------------------------------------------

u32 CProgressEntryDetail::PersonRecordOf(u32 entry, u32 st) {
  namespace pe = progress_entry;
  // State 4 and above go back to the byte used in state 2; only state 3 reads the other one.
  return pe::RowByte(entry, st == pe_kStateReached ? pe::kDonePersonByte : pe::kPersonByte);
}

u32 CProgressEntryDetail::UnlockOf(u32 entry, u32 st) {
  namespace pe = progress_entry;
  return pe::RowByte(entry, st == pe_kStateReached ? pe::kDoneUnlockByte : pe::kUnlockByte);
}

void CProgressEntryDetail::PersonText(u32 record, char* out, u32 outSize) {
  assert(out && outSize > 0);
  // Ended first, so the early return below leaves an empty string and not the caller's old bytes.
  out[0] = '\0';
  // A byte past the 204 records names nobody (not the generic person).
  if (record >= CPersonIndexTable::kRecordCount || !g_PersonIndexTable.GetRecord(record)) return;
  GetPersonDisplayName(g_PersonIndexTable.GetPersonId(record), out, outSize, true, 0);
}

void CProgressEntryDetail::Draw(u32 layer) {
  // entry is -1 until Select has set an id, and the test must come before the cast to u32.
  if (entry < 0 || entry >= static_cast<i32>(CProgressEntryList::kCapacity)) return;
  const u32 e = static_cast<u32>(entry);
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const f32 o[2] = {r[0], r[1]};
  const u8 alpha = GetAlpha();
  f32 box[4];
  cp::At(box, o, 0, 0, 720, 264);
  DrawCommonFrame62(box, layer, alpha);
  cp::At(box, o, 42, 66, 678, 78);
  DrawCommonBar60(box, layer, alpha);
  cp::At(box, o, 42, 186, 678, 198);
  DrawCommonBar60(box, layer, alpha);
  // State 3 changes the two labels together with the bytes that PersonRecordOf and UnlockOf
  // choose.
  const bool reached = state == pe_kStateReached;
  pe_Label(pe_MenuText(reached ? 321 : 320), o[0] + 60, o[1] + 30, layer, alpha);
  pe_Label(pe_MenuText(reached ? 323 : 322), o[0] + 60, o[1] + 150, layer, alpha);
  char name[128];
  PersonText(PersonRecordOf(e, state), name, sizeof name);
  pe_Value(name, o[0] + 60, o[1] + 78, layer, alpha);
  const char* unlock = GetUnlockListText(UnlockOf(e, state));
  pe_Value(unlock ? unlock : "", o[0] + 60, o[1] + 198, layer, alpha);
  g_TextPrinter.ResetStyle();
}

// ---- the page ---------------------------------------------------------------------------------------

bool CProgressEntryPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CProgressEntryList>(allocator);
  bar = CMenuScrollBar::Create(allocator);
  detail = CreateMenuObject<CProgressEntryDetail>(allocator);
  goalPanel = CreateEntryDetailPanel(allocator);
  // The four parts are tried before this one check, so after a failure some may be null, and
  // OnTerm tests list for that reason. Three child slots are enough because the list steps and
  // renders the bar itself.
  if (!list || !bar || !detail || !goalPanel || !AllocChildren(allocator, 3)) return false;
  list->bar = bar;
  SetChild(0, list, kDefaultChildLayer, true, false, false, true);
  SetChild(1, goalPanel, kDefaultChildLayer, true, false, false, true);
  SetChild(2, detail, kDefaultChildLayer, true, false, false, true);
  return true;
}

void CProgressEntryPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The list must not keep a pointer to a bar that is about to be destroyed.
  if (list) list->bar = nullptr;
  DestroyPageParts(allocator, list, bar);
  CMenuObject::Destroy(allocator, detail);
  CMenuObject::Destroy(allocator, goalPanel);
  detail = nullptr;
  goalPanel = nullptr;
}

void CProgressEntryPage::Select() {
  const i32 id = list->CursorEntry();
  if (id < 0) {
    hasSelection = 0;
    return;
  }
  // Compared before Set overwrites the old id. Restarting the timer replays the opening animation
  // on a change of entry, but not on frames where the cursor rests.
  if (id != detail->entry) {
    detail->timer = 0.0f;
    detail->Open();
  }
  if (id != goalPanel->entry) {
    goalPanel->timer = 0.0f;
    goalPanel->Open();
  }
  // Passed on even when the id is the same, so a changed state still reaches both panels.
  const u32 entryState = g_ProgressData.GetEntryState(static_cast<u32>(id));
  detail->Set(id, entryState);
  goalPanel->Set(id, entryState);
  hasSelection = 1;
}

void CProgressEntryPage::OnOpen() {
  list->Rebuild(param);
  std::memcpy(detail->rect, pe_kDetailRect, sizeof detail->rect);
  std::memcpy(goalPanel->rect, pe_kGoalPanelRect, sizeof goalPanel->rect);
  // With -1 in both panels, Select sees a change and reopens them even if the cursor lands on the
  // entry shown last time. Rebuild has to run before Select, which reads the new cursor.
  detail->entry = -1;
  goalPanel->entry = -1;
  hasSelection = 0;
  Select();
  g_BlinkPulse.Start();
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

// Handles cancel alone; the cursor moves in the list's own UpdateInput.
void CProgressEntryPage::UpdateInput(f32) { (void)ClosePageOnCancel(this); }

u32 CProgressEntryPage::UpdateMain(f32) {
  Select();
  return 0;
}

void CProgressEntryPage::DrawMain(u32 layer) {
  if (list->count > 0) {
    list->Render(layer);
    if (hasSelection) {
      detail->Render(layer);
      goalPanel->Render(layer);
    }
    return;
  }
  DrawEmptyPageText(pe_MenuText(kEmptyText), layer);
}

CMenuWindow* CreateProgressEntryPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CProgressEntryPage>(allocator);
}
