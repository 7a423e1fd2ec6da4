/*
 * Draws the skill parts of the camp menu and handles their input: a detail panel for one skill, a
 * strip of equipped slots and a scrolling grid of learned skills. The free functions at the top
 * turn roster, growth and item table data into checked values, with fallbacks for bad ids, and the
 * three classes draw and count through them. Input steps change only cursors and flags, Update
 * ends the opening and closing transitions, and Draw reads the outcome. The grid needs Init before
 * Fill for its scroll bar to be set up, and MarkInUse after Fill, which clears the marks.
 */
#include "game/menu/camp/parts/skill_parts.h"

#include <cstdio>

#include "game/data/chara_rules.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/texts.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace cp = camp_panel;
namespace sp = skill_parts;

namespace skill_parts {

namespace {
// Level badges go to this fixed layer, whichever layer the caller draws its picture in.
constexpr u32 kBadgeLayer = 8;
constexpr u32 kBadgeSprite = 164;
// The picture of a skill is found by adding its id to this base, so skill 3 uses image 16700.
constexpr u32 kFirstSkillImage = 16697;
constexpr u32 kSkillNameList = 16;
constexpr u32 kMaxLevel = 20;
constexpr u32 kTypeB = 4;
constexpr u8 kLearned = 0x1;
}  // namespace

// Gives kAttributeKinds as the answer for no attribute: for an id that is not a skill, a slot out
// of range, a missing item record or a kind beyond the table. Callers must test for a smaller
// value before using the result as a kind.
u32 AttributeKind(u32 skill, u32 i) {
  if (!IsSkill(skill) || i >= kAttributeSlots) return kAttributeKinds;
  const S_EQUIP_ITEM_RECORD* r = g_ItemTable.GetEquipItem(skill);
  return r && r->attributes[i] < kAttributeKinds ? r->attributes[i] : kAttributeKinds;
}

u32 CountAttributes(u32 skill) {
  u32 n = 0;
  for (u32 i = 0; i < kAttributeSlots; ++i) n += AttributeKind(skill, i) < kAttributeKinds ? 1 : 0;
  return n;
}

i32 RosterLevel(u32 skill) {
  // The stored byte is read as signed, so 0xFF comes out as -1; DrawLevelBadge is ready for that.
  return IsSkill(skill) ? static_cast<i8>(g_RosterData.m_equipItems[skill].level) : 0;
}

bool IsLearned(u32 skill) { return IsSkill(skill) && (g_RosterData.m_equipItems[skill].flags & kLearned); }

// Colour B marks level 20 of any skill and kind 4 at any level; the rest get colour A, including
// ids that have no item record.
const u8* BadgeColour(u32 skill, i32 level) {
  const S_EQUIP_ITEM_RECORD* r = IsSkill(skill) ? g_ItemTable.GetEquipItem(skill) : nullptr;
  return level == static_cast<i32>(kMaxLevel) || (r && r->kind == kTypeB) ? kBadgeColourB : kBadgeColourA;
}

// The badge and digits rects are offsets from origin, so the panel, strip and grid can share this
// with their own layouts.
void DrawLevelBadge(u32 skill, i32 level, const f32 origin[2], const f32 badge[4], const f32 digits[4], u8 alpha) {
  u8 colour[4];
  const u8* base = BadgeColour(skill, level);
  colour[0] = base[0], colour[1] = base[1], colour[2] = base[2];
  // Scales the colour's own alpha by the fade instead of replacing it: a base of 200 at a fade of
  // 128 gives 100.
  colour[3] = static_cast<u8>(base[3] * alpha / 255u);
  if (const SUiSpriteRecord* s = cp::CommonSprite(kBadgeSprite)) {
    f32 r[4];
    cp::At(r, origin, badge[0], badge[1], badge[2], badge[3]);
    g_Renderer2D.DrawSpriteInRect(*s, r, kBadgeLayer, colour[3], colour, true);
  }
  f32 r[4];
  cp::At(r, origin, digits[0], digits[1], digits[2], digits[3]);
  if (level > 0) {
    // This call takes a width and a height, while the digit call below takes the rect with its
    // corners.
    DrawCommonNumber(level, r[0], r[1], r[2] - r[0], r[3] - r[1], kBadgeLayer, colour);
  } else {
    // A negative level from a save shows 0.
    DrawCommonDigit(0, r, kBadgeLayer, colour);
  }
}

// Draws nothing for a bad id or an absent image, so callers need not check first. The game mode
// word decides which of the two image lookups is used.
void DrawSkillPicture(u32 skill, const f32 rect[4], u32 layer, u8 alpha) {
  if (!IsSkill(skill)) return;
  const u32 image = kFirstSkillImage + skill;
  const SUiSpriteRecord* picture = menu::GameModeWord() != 0 ? g_ImageBank.GetGroupSprite2(image) : g_ImageBank.GetSprite(image);
  if (!picture) return;
  const u8 white[4] = {255, 255, 255, alpha};
  g_Renderer2D.DrawSpriteInRect(*picture, rect, layer, alpha, white, true);
}

// Returns null past the roster; OpenSlotCount and SlotSkill accept that null and treat it as no
// open slots.
CCharaGrowth* GrowthOf(u32 chara) { return chara < kRosterCharaCount ? &g_RosterData.m_growth[chara] : nullptr; }

// The level tier is the number of open slots, capped at kSlotCount so that a higher tier cannot
// lead a caller past the slot array.
u32 OpenSlotCount(const CCharaGrowth* growth) {
  if (!growth) return 0;
  const u32 tier = growth->GetLevelTier();
  return tier < kSlotCount ? tier : kSlotCount;
}

// A slot that is not open reads as empty even if the growth record holds an id there, and so does
// a stored value that is not a skill.
u32 SlotSkill(const CCharaGrowth* growth, u32 i) {
  if (i >= OpenSlotCount(growth)) return kNoSkill;
  const u32 value = growth->m_equipSlots[i];
  return IsSkill(value) ? value : kNoSkill;
}

// Moves the slot cursor and tells whether it changed; playing a sound is left to the caller. Right
// goes before left, and a press before a repeat. With n of 4, a pressed right on slot 3 goes to 0,
// while a repeated one stays on 3.
bool StepSlotCursor(u32 pad, u32* slot, u32 n) {
  // Must come first: the wrap below divides by n.
  if (n == 0) return false;
  const S_UI_PAD p = UiGetPad(pad);
  const u32 s = *slot;
  u32 next = s;
  if (p.pressed & kUiButtonRight) {
    next = (s + 1) % n;
  } else if (p.repeat & kUiButtonRight) {
    if (s + 1 < n) next = s + 1;
  } else if (p.pressed & kUiButtonLeft) {
    next = s == 0 ? n - 1 : s - 1;
  } else if (p.repeat & kUiButtonLeft) {
    if (s >= 1) next = s - 1;
  }
  *slot = next;
  return next != s;
}

// Gives an empty string instead of null, so the result can go straight to the text printer.
const char* SkillName(u32 skill) {
  const char* name = IsSkill(skill) ? g_MainTextBank.GetText(kSkillNameList, skill) : nullptr;
  return name ? name : "";
}

}  // namespace skill_parts

namespace skill_parts_local {

u8 PulseAlpha() { return static_cast<u8>(static_cast<u32>(g_BlinkPulse.pulseValue * 255.0f) & 255u); }

// A pressed direction wraps, a repeating one stops at the end.
u32 StepAxis(u32 value, u32 size, bool pressedBack, bool repeatBack, bool pressedOn, bool repeatOn, bool* moved) {
  *moved = true;
  // The moved flag reports that a direction was seen, not that the value changed. A repeat at the
  // edge returns the same value with moved still true, and the caller uses that to ignore the
  // other axis.
  if (pressedBack) return value == 0 ? size - 1 : value - 1;
  if (repeatBack) return value > 0 ? value - 1 : value;
  if (pressedOn) return value + 1 >= size ? 0 : value + 1;
  if (repeatOn) return value + 1 < size ? value + 1 : value;
  *moved = false;
  return value;
}

// Offsets from the panel's corner in reading order, two to a row, matching the cursor's index of
// column plus twice the row.
constexpr f32 kAttributeRows[sp::kAttributeSlots][2] = {{60, 180}, {396, 180}, {60, 240}, {396, 240}};
constexpr u32 kNameColour = 67, kRowColour = 51, kNoteNameColour = 70;
constexpr u32 kNoteSize = 24, kNoteWrap = 600, kNoteMaxLines = 3;
constexpr f32 kNoteRaise = 72;
constexpr u32 kInUseSprite = 116;

}  // namespace skill_parts_local
namespace sl = skill_parts_local;

// ---- CSkillDetailPanel ---------------------------------------------------------------------------

void CSkillDetailPanel::SetSkill(u32 s, i32 lvl) {
  // A bad id hides the panel but leaves the previous skill, level and count in place.
  if (!sp::IsSkill(s)) {
    visible = 0;
    return;
  }
  skill = s;
  visible = 1;
  attributeCount = sp::CountAttributes(s);
  // A negative level asks for the one stored in the roster; zero or more is shown as given.
  level = lvl >= 0 ? lvl : sp::RosterLevel(s);
  if (selected >= sp::kAttributeSlots) selected = 0;
}

// The cursor and note go at once, while the panel itself fades. Closing starts only from open or
// opening, so a second call does not restart the timer.
void CSkillDetailPanel::Close() {
  cursorActive = noteShown = 0;
  if (state == kOpen || state == kOpening) {
    state = kClosing;
    timer = 9;
  }
}

u32 CSkillDetailPanel::Update(f32) {
  if (state == kOpening && IsAnimDone()) {
    Show();
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
  }
  return 0;
}

void CSkillDetailPanel::UpdateInput(f32) {
  const S_UI_PAD p = UiGetPad(pad);
  // Movement is handled before the toggle button, so a direction held in the frame that turns the
  // cursor on does not move it off the first attribute.
  if (cursorActive && attributeCount > 0) {
    const u32 column = selected % 2, row = selected / 2;
    u32 c = column, r = row;
    bool moved = false;
    c = sl::StepAxis(column, 2, p.pressed & kUiButtonLeft, p.repeat & kUiButtonLeft, p.pressed & kUiButtonRight,
                 p.repeat & kUiButtonRight, &moved);
    // The vertical axis is read only if no horizontal button was seen, so a diagonal never moves
    // both ways in one frame.
    if (!moved) {
      c = column;
      r = sl::StepAxis(row, 2, p.pressed & kUiButtonUp, p.repeat & kUiButtonUp, p.pressed & kUiButtonDown,
                   p.repeat & kUiButtonDown, &moved);
    }
    u32 next = c + 2 * r;
    // The 2 by 2 grid may be partly filled. With three attributes, down from index 1 gives 3,
    // which is pulled back to 2. With one attribute every move falls back to 0 and makes no sound.
    if (next >= attributeCount) next = attributeCount - 1;
    if (next != selected) {
      selected = next;
      UiPlaySe(kSeCursor);
    }
  }
  if (p.pressed & kPadButtonAttributes) {
    // Without attributes the press is refused and the cursor and note keep their state.
    if (attributeCount < 1) {
      UiPlaySe(kSeRefuse);
    } else if (!cursorActive) {
      cursorActive = noteShown = 1;
      selected = 0;
      UiPlaySe(kSeDecide);
    } else {
      cursorActive = noteShown = 0;
      UiPlaySe(kSeCancel);
    }
  } else if ((p.pressed & kUiButtonCancel) && cursorActive) {
    // Cancel is taken only while the cursor is on; otherwise it passes silently here.
    cursorActive = noteShown = 0;
    UiPlaySe(kSeCancel);
  }
}

void CSkillDetailPanel::DrawAttributeRow(u32 kind, const f32 o[2], bool highlighted, u32 layer, u8 alpha) const {
  f32 r[4];
  cp::At(r, o, 0, 0, 324, 72);
  DrawCommonBar54(r, layer, alpha);
  if (highlighted) {
    DrawCommonBar55(r, layer, alpha);
    // The bar is drawn a second time after the additive mode is queued, with the pulse as its
    // alpha, so the highlight glows over a steady bar.
    QueueAdditiveRenderMode(layer);
    DrawCommonBar55(r, layer, sl::PulseAlpha());
  }
  cp::DrawCommonSpriteAt(cp::GetAttributeIconSprite(kind), o, 24, 12, 72, 60, layer, alpha);
  cp::BeginText(sl::kRowColour, 36, 36, alpha);
  const char* name = GetAttributeName(kind);
  (void)cp::FitWidth(name, 108, false);
  g_TextPrinter.Print(name, o[0] + 78, o[1] + 18, layer);
  // Only kind 0 and kinds 17 to 20 print a number beside the name. A negative level is looked up
  // as 0, and a value of 0 or less prints nothing.
  if (kind == 0 || (kind >= 17 && kind <= 20)) {
    const i32 v = static_cast<i32>(GetAttributeValue(kind, level > 0 ? static_cast<u32>(level) : 0));
    if (v > 0) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", v);
      cp::BeginText(sl::kRowColour, 36, 36, alpha);
      g_TextPrinter.Print(text, o[0] + 222, o[1] + 18, layer);
    }
  }
  g_TextPrinter.ResetStyle();
}

void CSkillDetailPanel::DrawNote(u32 kind, const f32 o[2], u32 layer, u8 alpha) const {
  f32 r[4];
  cp::At(r, o, 0, 0, 720, 180);
  DrawCommonFrame63(r, layer, alpha);
  cp::BeginText(sl::kNoteNameColour, 36, 36, alpha);
  g_TextPrinter.Print(GetAttributeName(kind), o[0] + 108, o[1] + 24, layer);
  cp::DrawCommonSpriteAt(cp::GetAttributeIconSprite(kind), o, 54, 18, 102, 66, layer, alpha);
  const char* note = GetAttributeDescription(kind);
  cp::BeginText(sl::kRowColour, sl::kNoteSize, sl::kNoteSize, alpha);
  CTextPrinter& p = g_TextPrinter;
  // The wrap width has to be set before measuring, because the line count that drives the
  // shrinking depends on it.
  p.wrapWidth = static_cast<i32>(sl::kNoteWrap);
  p.lineSpacing = 6;
  u32 lines = 0;
  (void)p.MeasureF(note, nullptr, nullptr, &lines, 1);
  // Takes one unit off the size until the note fits in three lines, measuring again each time. The
  // lower bound on the size ends the loop for a text that never fits.
  while (lines > sl::kNoteMaxLines && p.size > 1.0f) {
    p.size -= 1.0f;
    p.lineHeight = p.size;
    (void)p.MeasureF(note, nullptr, nullptr, &lines, 1);
  }
  p.Print(note, o[0] + 60, o[1] + 70, layer);
  p.ResetStyle();
  // One rule for each of the three lines allowed; their step of 30 is the text size of 24 plus the
  // spacing of 6.
  for (f32 y : {90.0f, 120.0f, 150.0f}) {
    cp::At(r, o, 42, y, 678, y + 12);
    DrawCommonBar60(r, layer, alpha);
  }
}

void CSkillDetailPanel::Draw(u32 layer) {
  if (!visible) return;
  const u8 alpha = GetAlpha();
  // Everything but the note is placed from this corner, so those pieces move together during a
  // slide.
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  f32 r[4];
  cp::At(r, o, 0, 0, 780, 336);
  DrawCommonFrame62(r, layer, alpha);
  cp::At(r, o, 150, 48, 750, 108);
  const u8 tint[4] = {64, 24, 12, 255};
  DrawCommonFrame56(r, layer, tint);
  const char* name = sp::SkillName(skill);
  cp::BeginText(sl::kNameColour, 36, 36, alpha);
  (void)cp::FitWidth(name, 288, false);
  g_TextPrinter.Print(name, o[0] + 216, o[1] + 60, layer);
  g_TextPrinter.ResetStyle();
  cp::At(r, o, 36, 30, 204, 186);
  DrawCommonFrame124(r, layer, alpha);
  for (u32 i = 0; i < sp::kAttributeSlots; ++i) {
    const u32 kind = sp::AttributeKind(skill, i);
    // An empty attribute leaves its place blank; the others do not move up, so i stays comparable
    // with selected.
    if (kind >= sp::kAttributeKinds) continue;
    const f32 row[2] = {o[0] + sl::kAttributeRows[i][0], o[1] + sl::kAttributeRows[i][1]};
    DrawAttributeRow(kind, row, cursorActive && i == selected, layer, alpha);
  }
  if (!sp::IsSkill(skill)) return;
  cp::At(r, o, 42, 36, 198, 180);
  sp::DrawSkillPicture(skill, r, layer, alpha);
  constexpr f32 kBadge[4] = {72, 126, 132, 166}, kDigits[4] = {126, 126, 156, 166};
  sp::DrawLevelBadge(skill, level, o, kBadge, kDigits, alpha);
  if (noteShown && selected < sp::kAttributeSlots) {
    const u32 kind = sp::AttributeKind(skill, selected);
    if (kind < sp::kAttributeKinds) {
      // The note has its own rect and takes no slide offset; raising it lifts it by 72.
      const f32 at[2] = {noteRect[0], noteRect[1] - (noteRaised ? sl::kNoteRaise : 0.0f)};
      DrawNote(kind, at, layer, alpha);
    }
  }
}

// ---- CSkillSlotStrip -----------------------------------------------------------------------------

void CSkillSlotStrip::Reset() {
  for (u32& v : values) v = sp::kNoSkill;
}

// Refills the strip from a growth record and returns how many slots hold a skill, not how many are
// open: four open slots with two skills set the count to 4 and return 2. A null record gives no
// slots and 0.
u32 CSkillSlotStrip::ShowSlots(const CCharaGrowth* growth) {
  Reset();
  const u32 n = sp::OpenSlotCount(growth);
  SetCount(n);
  u32 filled = 0;
  for (u32 i = 0; i < n; ++i) {
    values[i] = sp::SlotSkill(growth, i);
    filled += sp::IsSkill(values[i]) ? 1 : 0;
  }
  return filled;
}

u32 CSkillSlotStrip::Update(f32) {
  if (state == kOpening && IsAnimDone()) {
    Show();
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
  }
  return 0;
}

void CSkillSlotStrip::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  f32 r[4];
  // The inactive strip gets a titled frame around it and shows no selection; the frame starts 36
  // left of and 66 above the slots.
  if (mode == kInactive) {
    const f32 f[2] = {o[0] - 36, o[1] - 66};
    cp::At(r, f, 0, 0, 756, 234);
    DrawCommonFrame63(r, layer, alpha);
    cp::At(r, f, -6, -6, 762, 240);
    DrawCommonFrame99(r, layer, alpha);
    cp::At(r, f, 36, 60, 720, 72);
    DrawCommonBar60(r, layer, alpha);
    const char* title = g_MenuTextBank.GetText(6, 133);
    cp::BeginText(65, 30, 30, alpha);
    g_TextPrinter.SetEdge(3);
    (void)g_TextPrinter.SetOutlineColor(66);
    g_TextPrinter.Print(title ? title : "", f[0] + 72, f[1] + 30, layer);
    g_TextPrinter.ResetStyle();
  }
  // Caps the walk at kSlotCount, whatever count holds, so the values array is not read past its
  // slots.
  const u32 n = count <= sp::kSlotCount ? count : sp::kSlotCount;
  for (u32 i = 0; i < n; ++i) {
    const f32 s[2] = {o[0] + kSlotStep * static_cast<f32>(i), o[1]};
    cp::At(r, s, 0, 0, 156, 144);
    DrawCommonFrame119(r, layer, alpha);
    if (mode != kInactive && i == selected) {
      DrawCommonFrame120(r, layer, alpha);
      if (mode == kPulsing) {
        QueueAdditiveRenderMode(layer);
        DrawCommonFrame120(r, layer, sl::PulseAlpha());
      }
    }
    const u32 skill = values[i];
    // Skipped only after the frame is drawn, so an open but empty slot still shows as a frame.
    if (!sp::IsSkill(skill)) continue;
    cp::At(r, s, 12, 12, 148, 138);
    sp::DrawSkillPicture(skill, r, layer, alpha);
    constexpr f32 kBadge[4] = {24, 84, 84, 124}, kDigits[4] = {78, 84, 108, 124};
    sp::DrawLevelBadge(skill, sp::RosterLevel(skill), s, kBadge, kDigits, alpha);
  }
}

// ---- CSkillCandidateGrid -------------------------------------------------------------------------

bool CSkillCandidateGrid::Init(orgl::IMemoryAllocator* allocator) {
  // The grid owns this bar and Term gives it back; the same allocator has to be passed to both.
  // False means that the bar could not be made.
  bar = CMenuScrollBar::Create(allocator);
  return bar != nullptr;
}

void CSkillCandidateGrid::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, bar);
  // Cleared because the other methods take a null bar to mean there is none to use.
  bar = nullptr;
}

// Rebuilds the list from the learned skills in id order and puts the cursor back on the first
// cell.
void CSkillCandidateGrid::Fill(u32 p) {
  gridPad = p;
  itemCount = 0;
  for (u32 s = 0; s < sp::kSkillCount; ++s) {
    if (!sp::IsLearned(s)) continue;
    inUse[itemCount] = 0;
    ids[itemCount++] = s;
  }
  // The count is in rows, rounded up, because the cursor and scroll bar work by row; the number of
  // skills stays in itemCount.
  count = itemCount / kColumns + (itemCount % kColumns ? 1 : 0);
  pageSize = kVisibleRows;
  cursor = 0;
  topRow = 0;
  column = 0;
  pad = static_cast<i32>(p);
  if (bar) {
    const f32 origin[2] = {rect[0] + kBarRect[0], rect[1] + kBarRect[1]};
    const f32 size[2] = {kBarRect[2] - kBarRect[0], kBarRect[3] - kBarRect[1]};
    bar->SetGeometry(origin, size, static_cast<i32>(count), static_cast<i32>(kVisibleRows), 1,
                     CMenuScrollBar::kStyleSprites);
    bar->SetPosition(0);
    bar->Open();
  }
}

// Returns itemCount when the skill is not listed, so callers must compare before they index.
u32 CSkillCandidateGrid::IndexOf(u32 skill) const {
  for (u32 i = 0; i < itemCount; ++i)
    if (ids[i] == skill) return i;
  return itemCount;
}

void CSkillCandidateGrid::MarkInUse(const CCharaGrowth* growth) {
  // Old marks are dropped first, so a skill taken out of its slot loses its tag.
  for (u32& flag : inUse) flag = 0;
  const u32 n = sp::OpenSlotCount(growth);
  for (u32 i = 0; i < n; ++i) {
    const u32 at = IndexOf(sp::SlotSkill(growth, i));
    if (at < itemCount) inUse[at] = 1;
  }
}

// Puts the cursor on a list index and scrolls just far enough to show its row: a row below the
// page becomes the last visible one, a row above it the first. An index past the list changes
// nothing.
void CSkillCandidateGrid::SelectIndex(u32 i) {
  if (i >= itemCount) return;
  cursor = i / kColumns;
  column = i % kColumns;
  if (cursor < topRow) {
    topRow = cursor;
  } else if (cursor >= topRow + kVisibleRows) {
    topRow = cursor - (kVisibleRows - 1);
  }
  if (bar) {
    bar->SetPosition(static_cast<i32>(cursor));
    bar->SetTop(static_cast<i32>(topRow));
  }
}

void CSkillCandidateGrid::UpdateInput(f32) {
  // An empty list has to stop here: its row would have no cells, and the cells - 1 below would
  // wrap round to a huge column.
  if (!active || itemCount == 0) return;
  u32 direction = 0;
  cursor = StepCursorAndScroll(static_cast<i32>(gridPad), cursor, count, kVisibleRows, &topRow, bar, kSeCursor,
                               &direction);
  // The last row may be short, so its cells are what remains after the full rows before it. The
  // row is stepped first because this width belongs to the new row; the column is then clamped to
  // it before the horizontal step.
  const u32 cells = cursor + 1 < count ? kColumns : itemCount - cursor * kColumns;
  column = StepCursorByPadH(static_cast<i32>(gridPad), column < cells ? column : cells - 1, cells, nullptr, kSeCursor,
                            &direction, 1);
  while (column > 0 && cursor * kColumns + column >= itemCount) --column;
}

u32 CSkillCandidateGrid::Update(f32 dt) {
  // The bar is stepped in every state, so its own transition runs alongside the grid's.
  if (bar) (void)bar->Step(dt);
  if (state == kOpening && IsAnimDone()) {
    Show();
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
  }
  return 0;
}

void CSkillCandidateGrid::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  DrawCommonFrame64(r, layer, alpha);
  const f32 o[2] = {r[0], r[1]};
  for (u32 row = 0; count > 0 && row < kVisibleRows; ++row) {
    for (u32 c = 0; c < kColumns; ++c) {
      // Row and column on screen become a list index through topRow; an index past the list leaves
      // the cell blank.
      const u32 index = (topRow + row) * kColumns + c;
      if (index >= itemCount) continue;
      const u32 skill = ids[index];
      // Cells are 120 by 108 apart but their frames are 138 by 129, so neighbours overlap by 18
      // and 21.
      const f32 cell[2] = {o[0] + 72 + 120 * static_cast<f32>(c), o[1] + 30 + 108 * static_cast<f32>(row)};
      cp::At(r, cell, 0, 0, 138, 129);
      DrawCommonFrame119(r, layer, alpha);
      if (highlight && topRow + row == cursor && c == column) {
        DrawCommonFrame120(r, layer, alpha);
        QueueAdditiveRenderMode(layer);
        DrawCommonFrame120(r, layer, sl::PulseAlpha());
      }
      cp::At(r, cell, 15, 12, 129, 120);
      sp::DrawSkillPicture(skill, r, layer, alpha);
      constexpr f32 kBadge[4] = {21, 78, 69, 110}, kDigits[4] = {69, 78, 93, 110};
      sp::DrawLevelBadge(skill, sp::RosterLevel(skill), cell, kBadge, kDigits, alpha);
      // The mark is looked up by list index, not by skill id, in step with ids.
      if (inUse[index]) cp::DrawCommonSpriteAt(sl::kInUseSprite, cell, 66, 6, 129, 60, layer, alpha);
    }
  }
  if (bar) bar->Render(layer);
}
