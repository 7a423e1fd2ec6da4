/*
 * Draws and steps the parts of the option screens: a row list, a help line and the selectors that
 * hold a row's value. The list's bars and PlaceOnRow both take their geometry from
 * GetOptionRowRect, so a selector lines up with its bar. COptionSelector::Update handles states
 * and sound and leaves the step itself to StepValue, for which CResolutionSelector has its own
 * version; it returns 3 when the value changed, as the list does when its cursor moved. Text goes
 * through the shared g_TextPrinter, so a style set for one print is reset after it.
 */
#include "game/menu/options/option_rows.h"

#include <algorithm>
#include <cassert>

#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/menu/options/options_host.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kTwoPi = 6.28318530718f;
constexpr f32 kCursorTurn = 0.05235988f;  // 3 degrees a frame
constexpr u32 kBarSprite = 144, kBarLitSprite = 145, kGaugeFillSprite = 146, kGaugeBackSprite = 147;
constexpr u32 kChoiceCursorSprite = 28, kLeftArrowSprite = 65, kRightArrowSprite = 66;
constexpr f32 kTextSize = 36.0f;
constexpr u8 kGrey = 128;
constexpr u32 kNormalColour = 51, kLitColour = 57, kLitOutline = 56, kGreyLitColour = 59, kGreyLitOutline = 58;
constexpr u32 kLitEdge = 3;
constexpr u32 kListLitColour = 54, kListLitOutline = 55;
// Row kind 5's sixth row: the key assignment row and its label.
constexpr u32 kKeyRow = 5, kKeyRowLabel = 177;

// The defaults and confirm buttons (left, top, right, bottom).
constexpr f32 kDefaultsRect[4] = {198, 804, 894, 906};
constexpr f32 kConfirmRect[4] = {198, 880, 894, 982};

// Help line: its rectangle and the text area inside it.
constexpr f32 kHelpRect[4] = {1062, 96, 1746, 210};
constexpr f32 kHelpInner[4] = {42, 18, 642, 42};
constexpr u32 kList7Entries = 121, kList18Last = 358;

const char* Text(u32 list, u32 entry) { return g_MenuTextBank.GetText(list, entry); }

// Tint and alpha come from the same colour, with colour[3] passed as the alpha. A sprite that is
// not found is skipped.
void DrawSpriteAt(u32 sprite, f32 x, f32 y, f32 right, f32 bottom, u32 layer, const u8 colour[4]) {
  const SUiSpriteRecord* s = GetCommonSprite(sprite);
  if (s) g_Renderer2D.DrawSprite(*s, x, y, right, bottom, layer, colour[3], colour, true);
}

}  // namespace

void GetOptionRowRect(u32 row, f32 right, f32 out[4]) {
  out[0] = kOptionRowLeft;
  out[1] = kOptionRowTop + kOptionRowPitch * static_cast<f32>(row);
  out[2] = right;
  out[3] = out[1] + kOptionRowHeight;
}

// Leaves the shared printer styled for the caller's next Print; the caller resets it afterwards.
// enabled matters only together with highlighted: an unlit row gets the normal colour either way.
void SetOptionTextStyle(bool highlighted, bool enabled, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = kTextSize;
  if (highlighted) {
    p.SetColor(static_cast<i32>(enabled ? kLitColour : kGreyLitColour));
    p.SetOutlineColor(static_cast<i32>(enabled ? kLitOutline : kGreyLitOutline));
    p.SetEdge(kLitEdge);
  } else {
    p.SetColor(kNormalColour);
    p.SetEdge(0);
  }
  p.SetAlpha(alpha);
}

void SetListRowTextStyle(bool lit, f32 size, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  if (lit) {
    p.SetColor(static_cast<i32>(kListLitColour));
    p.SetOutlineColor(static_cast<i32>(kListLitOutline));
    p.SetEdge(kLitEdge);
  } else {
    p.SetColor(kNormalColour);
  }
  p.SetAlpha(alpha);
}

void DrawOptionRowBar(const f32 rect[4], bool lit, u32 layer, u8 alpha, const u8* colour) {
  g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(lit ? kBarLitSprite : kBarSprite), rect[0], rect[1], rect[2],
                                    rect[3], 20, 28, layer, alpha, colour, 1.0f);
}

// ---- the row list ----------------------------------------------------------------------------------

bool COptionRowList::Init(orgl::IMemoryAllocator* allocator) {
  rowKind = 0;
  return CImagePairPanel::Init(allocator);
}

bool COptionRowList::CanPlayerMove(u32) { return true; }
bool COptionRowList::IsEntryAllowed(u32, u32) { return true; }

void COptionRowList::Setup(u32 n, u32 player, bool host) {
  assert(n >= 2 && n <= kMaxEntries);
  // Keeps n - 2 from wrapping below zero where the assert is compiled out.
  n = std::clamp<u32>(n, 2, kMaxEntries);
  ownerPlayer = player;
  highlight = 1;
  Reset();
  layoutMode = kLayoutPlaced;
  // With n = 6, rows 0 to 3 are placed here and entries 4 and 5 become the defaults and confirm
  // buttons.
  for (u32 i = 0; i + 2 < n; ++i) AddPlacedEntry(static_cast<i32>(i), 0, nullptr);
  buttonLabels[0] = Text(kOptionEntryList, kDefaultsLabel);
  buttonLabels[1] = Text(kOptionEntryList, kConfirmLabel);
  SetEntry(static_cast<i32>(n - 2), kDefaultsPair, buttonLabels[0], 0, kDefaultsRect);
  SetEntry(static_cast<i32>(n - 1), host ? kHostConfirmPair : kConfirmPair, buttonLabels[1], 0, kConfirmRect);
  CTextPrinter::CopyText(entries[n - 2].text, kTextBytes, buttonLabels[0]);
  CTextPrinter::CopyText(entries[n - 1].text, kTextBytes, buttonLabels[1]);
  for (u32 i = 0; i < n; ++i) SetRowEnabled(i, true);
}

void COptionRowList::SelectRow(u32 row) {
  // A row past the end becomes the last one (count 6, row 9 gives 5); an empty list uses 0 instead
  // of letting count - 1 wrap.
  Select(static_cast<i32>(std::min(row, count ? count - 1 : 0)), -1);
  // The panel's first cursor is the owner's, whichever player that is.
  pad = static_cast<i32>(ownerPlayer);
}

// Uses slot 0 whatever the owner's player number. Rows outside the array are ignored here and read
// as disabled by IsRowEnabled.
void COptionRowList::SetRowEnabled(u32 row, bool on) {
  if (row < kMaxEntries) entries[row].allowed[0] = on ? 1 : 0;
}

bool COptionRowList::IsRowEnabled(u32 row) const { return row < kMaxEntries && entries[row].allowed[0] != 0; }

// Counts the rows that get a background bar. kKindAllRows leaves out the last two entries, the
// buttons that Setup adds; a kind not named here gets no bars.
u32 COptionRowList::BarCount() const {
  switch (rowKind) {
    case kKindGame: return 8;
    case kKindSound:
    case kKindDisplay: return 4;
    case kKindControls:
    case kKindControlsB: return 6;
    case kKindThree: return 3;
    case kKindAllRows: return count >= 2 ? count - 2 : 0;
    default: return 0;
  }
}

u32 COptionRowList::Update(f32 dt) {
  u32 result = 0;
  if (state == kOpening) {
    if (IsAnimDone()) Show();
  } else if (state == kOpen) {
    if (rowKind == kKindNoInput) {
      player2Cursor = 1;
      entries[0].allowed[1] = 1;
    } else if (inputOn && count > 0) {
      const u32 from = cursor < count ? cursor : 0;
      u32 to = StepCursorByPad(static_cast<i32>(ownerPlayer), from, count, nullptr, 1, nullptr);
      // Worked with count 6: from 2 to a disabled 3 gives (6 + 6 - 2) % 6 = 4, and from 3 up to a
      // disabled 2 gives (4 + 6 - 3) % 6 = 1. A disabled row 0 leads to 5 when reached from 1, and
      // to 1 when reached from 5.
      if (to != from && !IsRowEnabled(to)) {
        // One more step the same way; off row 0 to the last row, or to row 1
        // when the cursor came from the last row.
        if (to > 0)
          to = (2 * to + count - from) % count;
        else
          to = from == count - 1 ? std::min<u32>(1, count - 1) : count - 1;
      }
      cursor = to;
      if (to != from) result = 3;
    }
  } else if (state == kClosing) {
    if (IsAnimDone()) {
      Hide();
      result = lastResult;
    }
  }
  lastResult = result;
  AdvanceGlow(dt);
  return result;
}

void COptionRowList::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const u8 grey[4] = {kGrey, kGrey, kGrey, alpha};
  // Covers a list set up with fewer entries than its kind has bars.
  const u32 bars = std::min(BarCount(), count);
  for (u32 i = 0; i < bars; ++i) {
    f32 bar[4];
    GetOptionRowRect(i, kOptionBarRight, bar);
    ApplySlide(bar);
    const bool lit = i == cursor && IsOpen() && highlight;
    DrawOptionRowBar(bar, lit, layer, alpha, IsRowEnabled(i) ? nullptr : grey);
    if ((rowKind == kKindControls || rowKind == kKindControlsB) && i == kKeyRow) {
      SetOptionTextStyle(i == cursor, true, alpha);
      g_TextPrinter.Print(Text(kOptionLabelList, kKeyRowLabel), bar[0] + 60, bar[1] + 18, layer);
      g_TextPrinter.ResetStyle();
    }
  }
  CImagePairPanel::Draw(layer);
}

// ---- the help line -----------------------------------------------------------------------------------

bool COptionHelpLine::Init(orgl::IMemoryAllocator*) {
  std::copy(kHelpRect, kHelpRect + 4, rect);
  textId = kNoText;
  listFlag = kList7;
  return true;
}

// An id out of range leaves the previous text in place. List 18 takes 0 to 358 inclusive, the
// other 0 to 120. A list value other than kList18 is treated as kList7.
void COptionHelpLine::SetText(u32 id, u32 list) {
  const bool valid = list == kList18 ? id <= kList18Last : id < kList7Entries;
  if (!valid) return;
  textId = id;
  listFlag = list == kList18 ? kList18 : kList7;
}

// The range is tested again because Init stores kNoText without going through SetText. On a null
// result Draw shows the frame alone.
const char* COptionHelpLine::GetText() const {
  if (listFlag == kList18) return textId <= kList18Last ? Text(kOptionKeyList, textId) : nullptr;
  return textId < kList7Entries ? Text(kOptionEntryList, textId) : nullptr;
}

// Finds the largest size, going down by 1 from 24 (42 - 18), at which the text wrapped at 600 (642
// - 42) takes fewer than four lines. It measures again after each step, since smaller letters also
// move the line breaks, and gives up at size 0. It resets the shared style, so it must run before
// the caller sets its own.
f32 COptionHelpLine::FitTextSize(const char* text) const {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  const f32 height = kHelpInner[3] - kHelpInner[1];
  p.size = p.lineHeight = height;
  p.wrapWidth = static_cast<i32>(kHelpInner[2] - kHelpInner[0]);
  p.lineSpacing = 4.0f;
  u32 width = 0, tall = 0, lines = 0;
  p.Measure(text, &width, &tall, &lines, 1);
  while (lines >= 4 && p.size > 0.0f) {
    p.size -= 1.0f;
    p.lineHeight = p.size;
    p.Measure(text, &width, &tall, &lines, 1);
  }
  const f32 size = p.size;
  p.ResetStyle();
  return size;
}

void COptionHelpLine::Draw(u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  const u8 alpha = GetAlpha();
  DrawCommonFrame63(at, layer, alpha);
  const char* text = GetText();
  if (!text) return;
  const f32 size = FitTextSize(text);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  // Wrap width and spacing must equal those in FitTextSize, or the text could break into more
  // lines than were measured.
  p.wrapWidth = static_cast<i32>(kHelpInner[2] - kHelpInner[0]);
  p.lineSpacing = 4.0f;
  p.SetColor(kNormalColour);
  p.SetEdge(0);
  p.SetAlpha(alpha);
  p.Print(text, at[0] + kHelpInner[0], at[1] + kHelpInner[1], layer);
  p.ResetStyle();
}

// ---- the selectors ------------------------------------------------------------------------------------

u32 COptionSelector::Update(f32) {
  if (state == kOpening) {
    if (IsAnimDone()) state = kOpen;
    return 0;
  }
  if (state == kClosing) {
    if (IsAnimDone()) state = kHidden;
    return 0;
  }
  // The pad is read only here, past the opening and closing states, so presses during an animation
  // change nothing.
  if (state != kOpen || !active || count == 0) return 0;
  const u32 before = cursor;
  if (!StepValue(UiGetPad(static_cast<u32>(pad)))) return 0;
  if (cursor != before) UiPlaySe(kSeCursor);
  return cursor != before ? 3 : 0;
}

// Moves by one and stops at the ends: with count 3 and cursor 2, right changes nothing and the
// false result keeps Update silent. Held buttons act through repeat, and left wins if both are
// down.
bool COptionSelector::StepValue(const S_UI_PAD& p) {
  const u32 triggered = p.pressed | p.repeat;
  const u32 before = cursor;
  if (triggered & kUiButtonLeft) {
    if (cursor != 0) --cursor;
  } else if (triggered & kUiButtonRight) {
    if (cursor + 1 < count) ++cursor;
  }
  return cursor != before;
}

void COptionSelector::Setup(u32 player, u32 values, u32 value) {
  SetRange(static_cast<i32>(player), values, values, optionhost::ClampChoice(value, values), 1, 0);
  enabled = 1;
}

void COptionSelector::SetValue(u32 value) { cursor = optionhost::ClampChoice(value, count); }

void COptionSelector::PlaceOnRow(u32 row, f32 right) { GetOptionRowRect(row, right, rect); }

// The slide is applied to a local copy of the rect, so title, arrows and values move together
// while the stored position stays put.
void COptionSelector::GetDrawOrigin(f32 out[2]) const {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  out[0] = at[0];
  out[1] = at[1];
}

// Greys only the three colour parts; the fade alpha in out[3] is kept, so a disabled selector
// still fades.
void COptionSelector::GetSpriteColour(u8 out[4]) const {
  GetFadeColor(out);
  if (!enabled) out[0] = out[1] = out[2] = kGrey;
}

// The title is lit by active alone: the enabled argument is fixed at true, so a disabled selector
// keeps a normal title.
void COptionSelector::DrawTitle(const f32 origin[2], u32 layer) const {
  SetOptionTextStyle(active != 0, true, GetAlpha());
  g_TextPrinter.Print(title ? title : "", origin[0] + 60, origin[1] + 18, layer);
  g_TextPrinter.ResetStyle();
}

void COptionSelector::DrawArrows(const f32 origin[2], f32 leftX, f32 rightX, u32 layer) const {
  u8 colour[4];
  GetSpriteColour(colour);
  DrawSpriteAt(kLeftArrowSprite, origin[0] + leftX, origin[1] + 12, origin[0] + leftX + 36, origin[1] + 60, layer,
               colour);
  DrawSpriteAt(kRightArrowSprite, origin[0] + rightX, origin[1] + 12, origin[0] + rightX + 36, origin[1] + 60, layer,
               colour);
}

u32 COptionChoiceSelector::Update(f32 dt) {
  const u32 r = COptionSelector::Update(dt);
  if (active) {
    // At 3 degrees a frame a full turn takes 120 frames. One subtraction is enough as long as a
    // single step is shorter than a full turn.
    cursorAngle += dt * kCursorTurn;
    if (cursorAngle >= kTwoPi) cursorAngle -= kTwoPi;
  } else {
    cursorAngle = 0.0f;
  }
  return r;
}

void COptionChoiceSelector::Draw(u32 layer) {
  // First text x, left arrow x, right arrow x by the number of choices.
  f32 firstX = 834, leftX = 708, rightX = 1212;
  // Choices stand 246 apart, so the start moves left as they grow in number: three stand at 716,
  // 962 and 1208, four at 588, 834, 1080 and 1326. The initial values suit two, at 834 and 1080.
  if (count == 3) {
    firstX = 716;
    leftX = 612;
    rightX = 1374;
  } else if (count >= 4) {
    firstX = 588;
    leftX = 492;
    rightX = 1494;
  }
  f32 origin[2];
  GetDrawOrigin(origin);
  const u8 alpha = GetAlpha();
  const u32 shown = std::min(count, kMaxChoices);
  for (u32 i = 0; i < shown; ++i) {
    SetOptionTextStyle(i == cursor, enabled != 0, alpha);
    g_TextPrinter.Print(choices[i] ? choices[i] : "", origin[0] + firstX + 246.0f * static_cast<f32>(i),
                        origin[1] + 18, layer);
  }
  g_TextPrinter.ResetStyle();
  u8 colour[4];
  GetSpriteColour(colour);
  const SUiSpriteRecord* mark = GetCommonSprite(kChoiceCursorSprite);
  if (cursor < shown && mark) {
    const f32 x = origin[0] + firstX + 246.0f * static_cast<f32>(cursor);
    // A 60 by 60 square that ends at the left edge of the chosen text; with three choices and
    // cursor 1 it spans 902 to 962 from the origin.
    const f32 square[4] = {x - 60, origin[1] + 6, x, origin[1] + 66};
    f32 corners[8];
    RotateRect(square, cursorAngle, corners);
    g_Renderer2D.DrawQuadXY(*mark, corners, colour, layer);
  }
  DrawArrows(origin, leftX, rightX, layer);
  DrawTitle(origin, layer);
}

// The base of 5 keeps a sliver visible at the lowest value: cursor 0 gives 5 and cursor 3 gives
// 113, up to a cap of kGaugeWidth.
f32 COptionSliderSelector::FillWidth() const {
  if (count == 0) return 0.0f;
  return std::min(static_cast<f32>(cursor) * 36.0f + 5.0f, kGaugeWidth);
}

void COptionSliderSelector::Draw(u32 layer) {
  f32 origin[2];
  GetDrawOrigin(origin);
  u8 colour[4];
  GetSpriteColour(colour);
  const f32 left = origin[0] + 702, top = origin[1] + 6, bottom = origin[1] + 66;
  DrawSpriteAt(kGaugeBackSprite, left, top, left + kGaugeWidth, bottom, layer, colour);
  const SUiSpriteRecord* fill = GetCommonSprite(kGaugeFillSprite);
  if (count != 0 && fill) {
    const f32 width = FillWidth();
    const SUiSpriteRect& row = GetSpriteRect(*fill);
    // Cuts the texture in the same proportion as the drawn width, so the fill is uncovered rather
    // than squeezed: at half of kGaugeWidth only the left half of the sprite is used.
    const f32 texelRight = static_cast<f32>(row.x) + static_cast<f32>(row.w) * width / kGaugeWidth;
    g_Renderer2D.DrawSpriteUV(*fill, left, top, left + width, bottom, static_cast<f32>(row.x),
                              static_cast<f32>(row.y), texelRight, static_cast<f32>(row.y + row.h), layer, colour[3],
                              colour, true);
  }
  DrawArrows(origin, 660, 1260, layer);
  DrawTitle(origin, layer);
}

// Passes over unavailable rows: from 3, with 2 unavailable and 1 available, left lands on 1. With
// no row left that way, the cursor stays and the false result means no sound. The downward loop
// tests before it decrements, so it visits cursor - 1 to 0 and does nothing at cursor 0.
bool CResolutionSelector::StepValue(const S_UI_PAD& p) {
  const u32 triggered = p.pressed | p.repeat;
  if (triggered & kUiButtonLeft) {
    for (u32 row = cursor; row-- > 0;) {
      if (optionhost::IsResolutionAvailable(row)) {
        cursor = row;
        return true;
      }
    }
  } else if (triggered & kUiButtonRight) {
    for (u32 row = cursor + 1; row < count; ++row) {
      if (optionhost::IsResolutionAvailable(row)) {
        cursor = row;
        return true;
      }
    }
  }
  return false;
}

void CResolutionSelector::Draw(u32 layer) {
  f32 origin[2];
  GetDrawOrigin(origin);
  SetOptionTextStyle(active != 0, enabled != 0, GetAlpha());
  CTextPrinter& p = g_TextPrinter;
  p.alignment = 2;
  // The index is capped at the last resolution's text, and x is 1034 from the origin, midway
  // between 716 and 1352.
  p.Print(Text(kOptionKeyList, kValueTextBase + std::min(cursor, kResolutionRowCount - 1)),
          origin[0] + (716 + 1352) / 2.0f, origin[1] + 18, layer);
  p.ResetStyle();
  DrawArrows(origin, 612, 1374, layer);
  DrawTitle(origin, layer);
}

// Prefers the wanted row, then the highest available one: with 0, 2 and 3 available, asking for 1
// gives 3. The bounds test comes first, so an out-of-range row is not looked up. When nothing is
// available, fallback is returned without being checked.
u32 AvailableResolutionOr(u32 row, u32 fallback) {
  if (row < kResolutionRowCount && optionhost::IsResolutionAvailable(row)) return row;
  for (u32 r = kResolutionRowCount; r-- > 0;)
    if (optionhost::IsResolutionAvailable(r)) return r;
  return fallback;
}

// ---- factories -------------------------------------------------------------------------------------------

COptionRowList* CreateOptionRowList(orgl::IMemoryAllocator* a) { return CreateMenuObject<COptionRowList>(a); }
COptionHelpLine* CreateOptionHelpLine(orgl::IMemoryAllocator* a) { return CreateMenuObject<COptionHelpLine>(a); }
COptionSelector* CreateOptionSelector(orgl::IMemoryAllocator* a) { return CreateMenuObject<COptionSelector>(a); }
COptionSwitchSelector* CreateOptionSwitchSelector(orgl::IMemoryAllocator* a) {
  return CreateMenuObject<COptionSwitchSelector>(a);
}
CGameOptionsChoiceSelector* CreateGameOptionsChoiceSelector(orgl::IMemoryAllocator* a) {
  return CreateMenuObject<CGameOptionsChoiceSelector>(a);
}
CQualitySelector* CreateQualitySelector(orgl::IMemoryAllocator* a) { return CreateMenuObject<CQualitySelector>(a); }
COptionSliderSelector* CreateOptionSliderSelector(orgl::IMemoryAllocator* a) {
  return CreateMenuObject<COptionSliderSelector>(a);
}
CResolutionSelector* CreateResolutionSelector(orgl::IMemoryAllocator* a) {
  return CreateMenuObject<CResolutionSelector>(a);
}
