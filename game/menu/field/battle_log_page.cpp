/*
 * Shows the battle's message log, newest entry first, beside a map. OnInit copies the used slots
 * of the log ring into entry parts, which the page owns and steps and draws itself. OnOpen resets
 * the visible window, and UpdateMain steps the cursor and shifts that window when the cursor
 * leaves it. The entry under the cursor is marked selected just for the length of its step or
 * draw, which is how its markers reach the map panel and how it gets its highlight.
 */
#include "game/menu/field/battle_log_page.h"

#include <cassert>
#include <cstring>

#include "game/data/names.h"
#include "game/data/text_bank.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {
constexpr f32 bl_kCursorRect[4] = {114, 228, 1062, 918};
constexpr f32 bl_kBarRect[4] = {924, 18, 948, 672};  // from the cursor's rectangle
constexpr f32 bl_kUpArrow[4] = {444, -12, 492, 24};
constexpr f32 bl_kDownArrow[4] = {444, 666, 492, 702};
constexpr u32 bl_kLabelList = 6;
constexpr u32 bl_kLabelLayer = 12;
constexpr f32 bl_kTextWrap = 750;
constexpr u32 bl_kMaxTextLines = 4;

// Maps the pulse to an alpha byte: 1.0 gives 255, 0.5 gives 127.
u8 bl_PulseAlpha() { return static_cast<u8>(static_cast<u32>(g_BlinkPulse.pulseValue * 255.0f) & 255u); }

// Boxes are left, top, right, bottom relative to a point. With the point at (100, 50), the box
// {24, 24, 144, 162} becomes {124, 74, 244, 212}.
void bl_Box(const f32 at[2], const f32 box[4], f32 out[4]) {
  out[0] = at[0] + box[0];
  out[1] = at[1] + box[1];
  out[2] = at[0] + box[2];
  out[3] = at[1] + box[3];
}
}  // namespace

// ---- the cursor ------------------------------------------------------------------------------------

void CBattleLogCursor::Draw(u32 layer) {
  const bool above = page && page->firstVisible > 0;
  // lastVisible is an index, so with 4 entries and 3 as the last visible one, 3 + 1 < 4 fails and
  // no arrow shows. The test for 0 or more keeps the unset value -1 away from the unsigned cast.
  const bool below = page && page->lastVisible >= 0 && static_cast<u32>(page->lastVisible) + 1 < count;
  DrawBarAndArrows(layer, CBattleLogPage::kPageRows, above, below, bl_kUpArrow, bl_kDownArrow);
}

// ---- an entry --------------------------------------------------------------------------------------

u32 CBattleLogEntryPart::MarkerCount() const {
  // A list that fills all marker places has no end mark, so the array size ends the count as well.
  u32 n = 0;
  while (n < kMenuLogMarkers && entry.markerKinds[n] != kMenuLogMarkerEnd) ++n;
  return n;
}

u32 CBattleLogEntryPart::Update(f32) {
  if (state == kOpening && IsAnimDone()) Show();
  if (state == kClosing && IsAnimDone()) Hide();
  // The page sets selected just around this step, so one entry at most hands its markers to the
  // map in a frame.
  if (state != kOpen || !selected || !page || !page->mapPanel) return 0;
  const u32 n = MarkerCount();
  for (u32 i = 0; i < n; ++i)
    page->mapPanel->AddMarker(entry.points[i], static_cast<i32>(entry.markerKinds[i]), entry.markerValues[i]);
  return 0;
}

// Returns the glyph size at which the text takes at most three lines. It tries 24 with line
// spacing 8, then 23, 22 and so on with spacing 6. The caller must set wrapWidth first, and has to
// use the returned size and spacing together. The printer is left with the values of the last try.
f32 CBattleLogEntryPart::FitTextSize(const char* text, f32* lineSpacing) {
  CTextPrinter& p = g_TextPrinter;
  f32 size = 24.0f;
  *lineSpacing = 8.0f;
  for (;;) {
    p.size = size;
    p.lineHeight = 24.0f;
    p.lineSpacing = *lineSpacing;
    u32 lines = 0;
    p.MeasureF(text, nullptr, nullptr, &lines, 1);
    if (lines < bl_kMaxTextLines) return size;
    // Narrower glyphs of the same height until it takes fewer lines.
    *lineSpacing = 6.0f;
    // Ends the search: text that is still too long at size 1 is returned at that size.
    if (size <= 1.0f) return size;
    size -= 1.0f;
  }
}

// Kinds 2, 4, 5 and 7 share the label code at the end and differ in text entry and colour; kind 2
// also depends on the game mode. Kind 6 draws a person's name and icon and returns early. Other
// kinds draw nothing here, so the entry shows just its frame, time and text.
void CBattleLogEntryPart::DrawKind(const f32 at[2], u32 layer, u8 alpha) const {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30;
  p.SetAlpha(alpha);
  u32 textEntry = 0;
  i32 colour = 0;
  switch (entry.kind) {
    case 2:
      if (menu::GameModeWord() == 3) {
        textEntry = 58;
        colour = 187;
      } else {
        textEntry = 57;
        colour = 184;
      }
      break;
    case 4:
      textEntry = 375;
      colour = 185;
      break;
    case 5:
      textEntry = 376;
      colour = 186;
      break;
    case 7:
      textEntry = 377;
      colour = 187;
      break;
    case 6: {
      char name[128] = {};
      GetPersonDisplayName(static_cast<u32>(entry.person), name, sizeof name, true, 0);
      // Sides other than the two have no colour of their own.
      p.SetColor(entry.side == 0 ? 174 : entry.side == 1 ? 175 : 60);
      f32 width = 0.0f;
      p.MeasureWidth(name, &width, nullptr, 1);
      // Squeezed, never wrapped: the glyphs narrow, their height stays.
      if (width > kNameWidth) p.size = 30.0f * kNameWidth / width;
      p.Print(name, at[0] + 150, at[1] + 36, bl_kLabelLayer);
      p.ResetStyle();
      IMenuBattle* battle = menu::Battle();
      // Without a battle or an icon the name stands alone.
      if (const SUiSpriteRecord* icon = battle ? battle->GetPersonIcon(static_cast<u32>(entry.person), entry.side) : nullptr) {
        const f32 box[4] = {24, 24, 144, 162};
        f32 r[4];
        bl_Box(at, box, r);
        g_Renderer2D.DrawSpriteInRect(*icon, r, layer, alpha, nullptr, true);
      }
      return;
    }
    default:
      return;
  }
  const char* label = g_MenuTextBank.GetText(bl_kLabelList, textEntry);
  p.SetColor(colour);
  p.Print(label ? label : "", at[0] + 60, at[1] + 36, bl_kLabelLayer);
  p.ResetStyle();
}

void CBattleLogEntryPart::Draw(u32 layer) {
  const f32 at[2] = {position[0] + GetSlideX(slideKind), position[1] + GetSlideY(slideKind)};
  const u8 alpha = GetAlpha();
  const f32 frame[4] = {0, 0, kWidth, kHeight};
  f32 r[4];
  bl_Box(at, frame, r);
  DrawCommonFrame119(r, layer, alpha);
  // The highlight frame is drawn twice, once plainly and once additively with the pulse, which
  // makes it glow. Normal mode must be queued again, or what follows on this layer would be drawn
  // additively too.
  if (selected && IsOpen()) {
    DrawCommonFrame120(r, layer, alpha);
    QueueAdditiveRenderMode(layer);
    DrawCommonFrame120(r, layer, bl_PulseAlpha());
    QueueNormalRenderMode(layer);
  }
  // A time outside the range, such as -100, is left out rather than clamped.
  if (entry.time >= 0 && entry.time <= kLongestTime) {
    const f32 timeAt[2] = {at[0] + 660, at[1] + 36};
    DrawTimeText(timeAt, static_cast<f32>(entry.time), 188, 189, 1, 30, 30, 0, -1, alpha, 0);
  }
  DrawKind(at, layer, alpha);
  // The ring is saved data: its text need not be terminated.
  char text[kMenuLogTextBytes + 1] = {};
  std::memcpy(text, entry.text, kMenuLogTextBytes);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // Must be set before FitTextSize, whose line count depends on the wrap width.
  p.wrapWidth = static_cast<i32>(bl_kTextWrap);
  f32 spacing = 8.0f;
  p.size = FitTextSize(text, &spacing);
  p.lineHeight = 24.0f;
  p.lineSpacing = spacing;
  p.SetColor(51);
  p.SetAlpha(alpha);
  p.Print(text, at[0] + 150, at[1] + 72, bl_kLabelLayer);
  p.ResetStyle();
}

// ---- the page --------------------------------------------------------------------------------------

u32 CBattleLogPage::NewestSlot(u32 writeIndex, bool firstSlotInUse) {
  // The write index names the slot to be written next and may run past the ring. With 50 slots,
  // index 53 gives slot 3, so the newest is 2. Index 50 gives slot 0: the newest is 49 if slot 0
  // is in use, otherwise the log is empty and 0 is returned.
  const u32 index = writeIndex % kMenuLogEntries;
  if (index != 0) return index - 1;
  return firstSlotInUse ? kMenuLogEntries - 1 : 0;
}

bool CBattleLogPage::OnInit(orgl::IMemoryAllocator* allocator) {
  IMenuBattle* battle = menu::Battle();
  if (!battle || !battle->HasMessageLog()) return false;
  cursor = CreateMenuObject<CBattleLogCursor>(allocator);
  if (!cursor || !AllocChildren(allocator, 1)) return false;
  cursor->page = this;
  SMenuLogEntry first{};
  const bool firstInUse = battle->GetLogEntry(0, &first) && first.kind != 0;
  const u32 newest = NewestSlot(battle->GetLogWriteIndex(), firstInUse);
  u32 slot = newest;
  entryCount = 0;
  // Walks from the newest entry back to older ones, so entries[0] is the newest. It stops at the
  // first unused slot (kind 0), or after one full round when the ring is full. An empty log leaves
  // entryCount at 0 and the page still opens.
  while (entryCount < kMenuLogEntries) {
    SMenuLogEntry e{};
    if (!battle->GetLogEntry(slot, &e) || e.kind == 0) break;
    CBattleLogEntryPart* part = CreateMenuObject<CBattleLogEntryPart>(allocator);
    if (!part) return false;
    part->entry = e;
    part->page = this;
    // entryCount grows with each stored part, so it covers exactly the parts OnTerm has to
    // destroy.
    entries[entryCount++] = part;
    // Adding the ring size before subtracting keeps the unsigned value from going below zero: slot
    // 0 leads to 49.
    slot = (slot + kMenuLogEntries - 1) % kMenuLogEntries;
    if (slot == newest) break;
  }
  SetChild(0, cursor, kDefaultChildLayer, true, false, true, true);
  return true;
}

void CBattleLogPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The entries were not registered as children, so the page has to destroy them itself.
  for (u32 i = 0; i < entryCount; ++i) {
    CMenuObject::Destroy(allocator, entries[i]);
    entries[i] = nullptr;
  }
  entryCount = 0;
  CMenuObject::Destroy(allocator, cursor);
  cursor = nullptr;
}

void CBattleLogPage::SetupCursor(CBattleLogCursor* c, u32 count, i32 pad) {
  c->SetRange(pad, count, kPageRows, 0, 0, 0);
  if (CMenuScrollBar* bar = c->bar) {
    // The bar is placed from the cursor's rectangle, which must be set by now: 114 + 924 and 228 +
    // 18 put it at (1038, 246), 24 wide and 654 high.
    const f32 origin[2] = {c->rect[0] + bl_kBarRect[0], c->rect[1] + bl_kBarRect[1]};
    const f32 size[2] = {bl_kBarRect[2] - bl_kBarRect[0], bl_kBarRect[3] - bl_kBarRect[1]};
    bar->SetGeometry(origin, size, static_cast<i32>(count), static_cast<i32>(kPageRows), 1,
                     CMenuScrollBar::kStyleSprites);
    bar->slideKind = kSlideLeft;
    bar->timer = 0.0f;
    // Four entries or fewer fit: the bar stays hidden as SetGeometry left it.
    if (count > kPageRows) bar->Open();
  }
  c->slideKind = kSlideLeft;
}

void CBattleLogPage::PlaceRows(u32 first, u32 rows) {
  for (u32 i = 0; i < rows && first + i < entryCount; ++i) {
    entries[first + i]->position[0] = kLeft;
    entries[first + i]->position[1] = kTop + kRowStep * static_cast<f32>(i);
  }
}

// Makes the cursor entry the top row once the cursor is above the window or no window is set. With
// four rows, window 3 to 6 and cursor 2 give 2 to 5; near the end the last index is cut to the
// final entry.
void CBattleLogPage::ScrollUp() {
  if (entryCount == 0) return;
  const i32 at = static_cast<i32>(cursor->cursor);
  if (firstVisible >= 0 && at >= firstVisible) return;
  firstVisible = at;
  const u32 last = cursor->cursor + kPageRows - 1;
  lastVisible = static_cast<i32>(last < entryCount ? last : entryCount - 1);
  PlaceRows(cursor->cursor, kPageRows);
}

// The counterpart of ScrollUp: the cursor entry becomes the bottom row. With four rows, window 0
// to 3 and cursor 4 give 1 to 4.
void CBattleLogPage::ScrollDown() {
  if (entryCount == 0) return;
  const i32 at = static_cast<i32>(cursor->cursor);
  if (lastVisible >= 0 && at <= lastVisible) return;
  lastVisible = at;
  firstVisible = at >= static_cast<i32>(kPageRows - 1) ? at - static_cast<i32>(kPageRows - 1) : 0;
  const u32 first = static_cast<u32>(firstVisible);
  // The cursor entry takes the last row, the ones before it the rows above.
  const u32 rowOfFirst = kPageRows - 1 - (cursor->cursor - first);
  for (u32 i = first; i <= cursor->cursor; ++i) {
    entries[i]->position[0] = kLeft;
    entries[i]->position[1] = kTop + kRowStep * static_cast<f32>(rowOfFirst + (i - first));
  }
}

void CBattleLogPage::OnOpen() {
  // -1 means no window yet, which makes the ScrollUp below place the rows wherever the cursor
  // starts. SetupCursor has to run before it, as it sets the cursor's range.
  firstVisible = lastVisible = -1;
  std::memcpy(cursor->rect, bl_kCursorRect, sizeof bl_kCursorRect);
  cursor->result = 0;
  cursor->timer = 0.0f;
  SetupCursor(cursor, entryCount, static_cast<i32>(param));
  cursor->Open();
  m_cursorClosing = false;
  ScrollUp();
  for (u32 i = 0; i < entryCount; ++i) {
    CBattleLogEntryPart* e = entries[i];
    e->page = this;
    e->selected = 0;
    e->slideKind = kSlideLeft;
    e->timer = 0.0f;
    e->Open();
  }
  g_BlinkPulse.Start();
  if (mapPanel) {
    mapPanel->timer = 0.0f;
    mapPanel->Open();
    mapPanel->SetLayout(kMapLayout);
  }
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

void CBattleLogPage::UpdateInput(f32) {
  if (!(UiGetPad(param).pressed & menu::CancelButtonMask())) return;
  // The cursor ends with the cancel result, which puts the map back.
  cursor->result = CBattleLogCursor::kCancelled;
  CloseWithResult(2);
  UiPlaySe(kSeCancel);
}

u32 CBattleLogPage::UpdateMain(f32 dt) {
  // Kept from before the step, because the cursor reports that it moved but not in which
  // direction.
  const u32 before = cursor->cursor;
  const u32 result = cursor->Step(dt);
  // m_cursorClosing holds last frame's state, so the banner, caption bar, map and entries are told
  // to close once, on the frame the cursor starts closing.
  if (cursor->IsClosing() && !m_cursorClosing) {
    if (g_pMenuBanner) g_pMenuBanner->Close();
    if (g_pCaptionBar) g_pCaptionBar->Close();
    if (mapPanel) mapPanel->Close();
    for (u32 i = 0; i < entryCount; ++i) entries[i]->Close();
  }
  m_cursorClosing = cursor->IsClosing();
  if (result == CBattleLogCursor::kCancelled && mapPanel) mapPanel->SetLayout(kCancelledMapLayout);
  if (result == CBattleLogCursor::kMoved) {
    if (cursor->cursor > before)
      ScrollDown();
    else
      ScrollUp();
  }
  // Entries outside the window are stepped too, so their opening and closing run on. This comes
  // before the map panel's step, so the panel already has this frame's markers when it runs.
  for (u32 i = 0; i < entryCount; ++i) {
    CBattleLogEntryPart* e = entries[i];
    e->selected = i == cursor->cursor ? 1 : 0;
    (void)e->Step(dt);
    e->selected = 0;
  }
  if (mapPanel) (void)mapPanel->Step(dt);
  return result;
}

void CBattleLogPage::DrawMain(u32 layer) {
  if (cursor->IsHidden()) return;
  if (mapPanel) mapPanel->Render(layer);
  // With an empty log the window stays at -1 and no rows are drawn.
  if (firstVisible >= 0) {
    CBattleLogEntryPart* chosen = nullptr;
    for (i32 i = firstVisible; i <= lastVisible && i < static_cast<i32>(entryCount); ++i) {
      CBattleLogEntryPart* e = entries[i];
      if (static_cast<u32>(i) == cursor->cursor) {
        chosen = e;
        continue;
      }
      e->Render(layer);
    }
    // The cursor's entry is drawn after its neighbours so that its highlight lies on top of them.
    // selected is set again here because UpdateMain cleared it after the step.
    if (chosen) {
      chosen->selected = 1;
      chosen->Render(layer);
      chosen->selected = 0;
    }
  }
  cursor->Render(layer);
}

CMenuWindow* CreateBattleLogPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CBattleLogPage>(allocator);
}
