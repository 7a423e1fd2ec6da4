/*
 * Fills and draws the scrolling list of unlock entries, goals or wars. The Add methods check an
 * index and look up its place and text; AppendRow then puts the text in the base list and the rest
 * in rows, at the same index. The place is the key by which a row is later selected, hidden or
 * marked new. DrawRows walks the visible rows twice, bars and texts first and marks second, and
 * reads the progress state afresh at each draw. The text printer is shared, so drawing code resets
 * it after use.
 */
#include "game/menu/battleentry/typed_entry_list.h"

#include "game/data/campaign_data.h"
#include "game/data/progress_data.h"
#include "game/data/texts.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kEntryHudGroup = 2;
constexpr f32 kEntryBadge[4] = {444, 13, 96, 48};  // x, y, w, h from the row
constexpr f32 kEntryHeader[4] = {66, 0, 360, 48};
// Counted from the row's top before the side-war shift, so the header fills the gap that the shift
// opens.
constexpr f32 kEntrySideHeaderY = 5;
constexpr u32 kEntryChainSprite = 23, kEntryClearedSprite = 42, kEntryAttentionSprite = 98;
constexpr u32 kEntryKindIconBase = 21, kEntryPageClasses = 4;
constexpr u32 kEntryPortraitBase = 16196, kEntryCharaCount = 70;
// The widest text allowed, in row heights: a row 48 px high allows 11 * 48 = 528 px.
constexpr u32 kEntryTextWidthHeights = 11;

void DrawEntrySprite(const SUiSpriteRecord* sprite, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha) {
  if (!sprite) return;
  const f32 r[4] = {x, y, x + w, y + h};
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
}

// Whether a listable progress entry in state 1 or 3 names unlock entry e.
bool EntryNamesUnlock(u32 e) {
  for (u32 n = 0; n < kEntryCount; ++n) {
    // The record is read as raw bytes: bit 0 of byte 40 must be set and byte 42 is compared with
    // e. A change to the record's layout has to be followed here.
    const auto* record = reinterpret_cast<const u8*>(g_EntryConditionTable.GetRecord(n));
    if (!record || !(record[40] & 1) || record[42] != e) continue;
    // Another state doesn't end the search, since a later record may name the same unlock entry.
    const u8 s = g_ProgressData.GetEntryState(n);
    if (s == 1 || s == 3) return true;
  }
  return false;
}

}  // namespace

const SUiSpriteRecord* GetEntrySheetSprite(u32 sheet, u32 n) {
  if (sheet == kCommonSheetId) return GetCommonSprite(n);
  const CUiResourceGroup& group = g_UiResourceGroups[kEntryHudGroup];
  // A sheet that isn't loaded gives null, which DrawEntrySprite skips, so the drawing code needs
  // no check of its own.
  return group.HasSheet(sheet) ? group.GetSprite(sheet, n) : nullptr;
}

void DrawEntryRowText(const CMenuList& list, u32 item, const f32 rect[4], bool highlighted, u32 layer) {
  if (item >= list.count || item >= CMenuList::kMaxItems || !list.itemTexts[item]) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  const i32 height = list.rowHeight;
  p.size = static_cast<f32>(list.textSize);
  p.lineHeight = static_cast<f32>(height);
  const f32 limit = static_cast<f32>(kEntryTextWidthHeights) * static_cast<f32>(height);
  // Lowers the size by 1 until the text fits, at most height - 1 times. The line height keeps the
  // full row height, so shrinking changes just the glyph size.
  for (i32 step = 0; step < height - 1 && p.size > 1.0f; ++step) {
    f32 width = 0;
    p.MeasureWidth(list.itemTexts[item], &width, nullptr, 1);
    if (width <= limit) break;
    p.size -= 1.0f;
  }
  // Disabled is tested before highlighted, so a disabled row under the cursor keeps its grey look
  // without the outline.
  if (!list.itemEnabled[item]) {
    p.SetColor(static_cast<i32>(CMenuList::kDisabledColour));
  } else if (highlighted) {
    p.SetEdge(3);
    p.SetOutlineColor(static_cast<i32>(list.highlightOutlineColour));
    p.SetColor(static_cast<i32>(list.highlightColour));
  } else {
    p.SetColor(static_cast<i32>(list.normalColour));
  }
  p.SetAlpha(list.GetAlpha());
  // Alignment 2 prints around the middle of the rect and ignores textOffset; other values print
  // from the top-left corner plus that offset.
  if (list.alignment == 2) {
    p.alignment = 2;
    p.Print(list.itemTexts[item], (rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, layer);
  } else {
    p.Print(list.itemTexts[item], rect[0] + list.textOffset[0], rect[1] + list.textOffset[1], layer);
  }
  p.ResetStyle();
}

bool CTypedEntryList::Init(orgl::IMemoryAllocator* allocator) {
  ClearRows();
  alignment = 2;
  badge = CMenuObject::Create<CSpriteCell>(allocator);
  if (!badge) return false;
  const f32 r[4] = {kEntryBadge[0], kEntryBadge[1], kEntryBadge[0] + kEntryBadge[2], kEntryBadge[1] + kEntryBadge[3]};
  // This rect is relative to a row and serves as a starting value; DrawRows sets the real position
  // before each render.
  badge->SetCell(r);
  badge->Open();
  if (!CMenuList::Init(allocator)) return false;
  alignment = 2;
  return true;
}

void CTypedEntryList::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, badge);
  // Update and DrawRows test the pointer, so it has to be null once the badge is gone.
  badge = nullptr;
  CMenuList::Term(allocator);
}

u32 CTypedEntryList::Update(f32 dt) {
  // The scroll bar and the badge step before the input check, so they keep moving while input is
  // held back. The check applies to the open state alone, so opening and closing transitions still
  // run.
  if (scrollBar) scrollBar->Step(dt);
  if (badge) badge->Step(dt);
  // While the place focus runs, the rows take no input.
  if (state == kOpen && !inputAllowed) return 0;
  return UpdateTransition(dt);
}

void CTypedEntryList::ClearRows() {
  for (SRow& row : rows) row = SRow{};
}

// rows[n] describes item n of the base list. Rows must be added through here, or the two arrays
// drift apart and a row shows another row's marks.
bool CTypedEntryList::AppendRow(u32 kind, i32 value, i32 place, const char* text) {
  // Tested before AddItem, so that a full list doesn't gain a text without a row behind it.
  if (count >= kRowCapacity) return false;
  const u32 n = AddItem(text);
  if (n >= kRowCapacity) return false;
  rows[n] = SRow{kind, value, place, 0, 1, 0};
  return true;
}

bool CTypedEntryList::AddUnlockEntry(u32 entry) {
  // Set before the range check, so even a refused entry switches the mode. One unlock entry or
  // goal added after wars turns off the headers and the side-war shift for the whole list.
  warMode = 0;
  if (entry >= kUnlockListEntries) return false;
  return AppendRow(kUnlockEntry, static_cast<i32>(entry), GetUnlockEntryPlace(static_cast<i32>(entry)),
                   GetUnlockListText(entry));
}

bool CTypedEntryList::AddGoal(u32 goal) {
  warMode = 0;
  if (goal >= kGoalRows) return false;
  return AppendRow(kGoal, static_cast<i32>(goal), GetGoalPlace(static_cast<i32>(goal)), g_GoalTable.GetRowText(goal));
}

bool CTypedEntryList::AddWar(u32 war) {
  warMode = 1;
  if (war >= kWarCount) return false;
  return AppendRow(kWar, static_cast<i32>(war), GetWarPlace(static_cast<i32>(war)), g_WarTable.GetScenarioName(war));
}

// The first row with the place wins; without a match the list stays where it is.
void CTypedEntryList::SelectPlace(i32 place) {
  for (u32 n = 0; n < count && n < kRowCapacity; ++n) {
    if (rows[n].place == place) {
      ScrollTo(static_cast<i32>(n), -1);
      return;
    }
  }
}

// Changes each row with this place, where SelectPlace stops at the first. DrawRows shows a row for
// the value 1 alone, so 0 and 2 both hide it.
void CTypedEntryList::SetShownByPlace(i32 place, u32 shown) {
  for (SRow& row : rows)
    if (row.place == place) row.shown = shown;
}

void CTypedEntryList::SetNewByPlace(i32 place, u32 flag) {
  for (SRow& row : rows)
    if (row.place == place) row.isNew = flag;
}

// war may be null, and it is written on success alone. The test against count rejects slots of the
// array that hold no item.
bool CTypedEntryList::IsWarRow(u32 n, i32* war) const {
  const SRow* row = Row(n);
  if (!row || n >= count || row->kind != kWar) return false;
  if (war) *war = row->value;
  return true;
}

bool CTypedEntryList::NeedsAttention(const SRow& row) {
  switch (row.kind) {
    case kUnlockEntry: {
      if (row.value < 0 || static_cast<u32>(row.value) >= kUnlockListEntries) return false;
      // Searches the condition table for each visible unlock row at each draw, unless quiet is
      // set.
      return EntryNamesUnlock(static_cast<u32>(row.value));
    }
    case kWar: {
      const u8 s = GetEntryWarState(row.value);
      // War states 1 to 3 ask for attention; 0 and values from 4 up don't.
      return s >= 1 && s <= 3;
    }
    case kGoal:
      // Index 0 is a valid active entry, hence >= 0.
      return GetGoalActiveEntry(row.value) >= 0;
    default:
      return false;
  }
}

void CEntryMenuList::DrawRowBar(const f32 rect[4], const f32 offset[2], bool highlighted, u32, u32 layer) {
  const f32 moved[4] = {rect[0] + offset[0], rect[1] + offset[1], rect[2] + offset[0], rect[3] + offset[1]};
  const u8 alpha = GetAlpha();
  if (highlighted)
    DrawCommonBar55(moved, layer, alpha);
  else
    DrawCommonBar54(moved, layer, alpha);
  if (!highlighted || !inputOn || !blinkOn) return;
  // The bar is drawn a second time, added to the first, so the blink brightens it. The normal mode
  // must be queued again afterwards, or later draws on this layer would be added too.
  QueueAdditiveRenderMode(layer);
  DrawCommonBar55(moved, layer, BlinkAlpha(alpha));
  QueueNormalRenderMode(layer);
}

void CEntryMenuList::DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) {
  const f32 moved[4] = {rect[0] + offset[0], rect[1] + offset[1], rect[2] + offset[0], rect[3] + offset[1]};
  // row counts from the top of the page; RowItem turns it into the item index, which differs once
  // the list is scrolled.
  DrawEntryRowText(*this, RowItem(row), moved, highlighted, layer);
}

void CTypedEntryList::DrawKindIcon(const SRow& row, f32 x, f32 y, u32 layer, u8 alpha) const {
  if (row.kind != kUnlockEntry && row.kind != kGoal) return;
  // Page classes 0 to 3 pick sprites 21 to 24; outside that range the row goes without an icon.
  const i32 pageClass = GetPlacePageClass(row.place);
  if (pageClass < 0 || static_cast<u32>(pageClass) >= kEntryPageClasses) return;
  DrawEntrySprite(GetEntrySheetSprite(kHudSheet, kEntryKindIconBase + static_cast<u32>(pageClass)), x + 10, y, 86, 72,
                  layer, alpha);
}

void CTypedEntryList::DrawPortrait(const SRow& row, f32 x, f32 y, u32 layer, u8 alpha) const {
  const SBattleEntryState& st = g_BattleEntryState;
  if (st.selectionEntry < 0 || static_cast<u32>(st.selectionEntry) >= kUnlockListEntries) return;
  if (st.selectionChara >= kEntryCharaCount) return;
  // Matched by place, not by kind or value. The test for a negative place comes first, so a row
  // without a place can't match an entry that has none either.
  if (row.place < 0 || row.place != GetUnlockEntryPlace(st.selectionEntry)) return;
  DrawEntrySprite(g_ImageBank.GetSprite(kEntryPortraitBase + st.selectionChara), x + 450, y + 6, 60, 60, layer, alpha);
}

void CTypedEntryList::DrawAttention(const SRow& row, f32 x, f32 y, u32 layer, u8 alpha) const {
  if (!NeedsAttention(row)) return;
  DrawEntrySprite(GetCommonSprite(kEntryAttentionSprite), x - 45, y, 72, 72, layer, alpha);
}

void CTypedEntryList::DrawRows(const f32 offset[2], u32 layer) {
  const u8 alpha = GetAlpha();
  if (warMode)
    DrawEntrySprite(GetEntrySheetSprite(kHudSheet, 0), rect[0] + offset[0] + kEntryHeader[0],
                    rect[1] + offset[1] + kEntryHeader[1], kEntryHeader[2], kEntryHeader[3], layer, alpha);
  // Both passes walk the same rows with the same shift: rows from the first
  // side war on sit 47 px lower, under the second header.
  for (u32 pass = 0; pass < 2; ++pass) {
    // Starts at 0 in both passes, so that the marks of the second land on the bars of the first.
    f32 shift = 0;
    for (u32 v = 0; v < pageSize && v < kMaxRows; ++v) {
      const u32 item = RowItem(v);
      // A row that isn't shown leaves its slot empty; the rows below don't move up.
      if (item >= count || item >= kRowCapacity || rows[item].shown != 1) continue;
      const SRow& row = rows[item];
      const f32* r = rowRects[v];
      // A shift of 0 also means that no side war has come up yet, so the second header is drawn
      // once, at the first side war in view, wherever the list is scrolled.
      if (warMode && shift == 0 && row.kind == kWar && IsSideWar(row.value)) {
        if (pass == 0)
          DrawEntrySprite(GetEntrySheetSprite(kHudSheet, 1), r[0] + offset[0] + kEntryHeader[0],
                          r[1] + offset[1] + kEntrySideHeaderY, kEntryHeader[2], kEntryHeader[3], layer, alpha);
        // Set in both passes, though the header is drawn in the first alone. A row with its top at
        // 100 gets the header at 105 and its own bar at 147.
        shift = kSideShift;
      }
      const bool selected = IsHighlighted(item);
      const f32 at[4] = {r[0], r[1] + shift, r[2], r[3] + shift};
      if (pass == 0) {
        DrawRowBar(at, offset, selected, v, layer);
        DrawRowText(at, offset, selected, v, layer);
        g_TextPrinter.ResetStyle();
        continue;
      }
      const f32 x = at[0] + offset[0], y = at[1] + offset[1];
      DrawKindIcon(row, x, y, layer, alpha);
      DrawPortrait(row, x, y, layer, alpha);
      // quiet hides the attention mark, the badge and the cleared mark; icon, portrait and chain
      // stay.
      if (!quiet) DrawAttention(row, x, y, layer, alpha);
      // The chain hangs low, down to y + 66 + 36 = y + 102. Drawing it in the second pass puts it
      // after the bars of the rows below.
      if (row.chained) {
        const SUiSpriteRecord* chain = GetCommonSprite(kEntryChainSprite);
        DrawEntrySprite(chain, x + 216, y + 54, 48, 36, layer, alpha);
        DrawEntrySprite(chain, x + 216, y + 66, 48, 36, layer, alpha);
      }
      if (!quiet) {
        // One badge serves the whole list: it is moved to each new row and rendered there, so the
        // badges animate in step.
        if (row.isNew && badge) {
          const f32 b[4] = {x + kEntryBadge[0], y + kEntryBadge[1], x + kEntryBadge[0] + kEntryBadge[2],
                            y + kEntryBadge[1] + kEntryBadge[3]};
          badge->SetCell(b);
          badge->Render(layer);
        }
        // Drawn after the badge and at the same x, so on a won war that is also new this mark
        // comes on top.
        if (row.kind == kWar && GetEntryWarState(row.value) == eWAR_WON)
          DrawEntrySprite(GetCommonSprite(kEntryClearedSprite), x + 444, y, 72, 72, layer, alpha);
      }
      g_TextPrinter.ResetStyle();
    }
  }
}

CTypedEntryList* CreateTypedEntryList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CTypedEntryList>(allocator);
}
