/*
 * Implements the widgets the shop's pages are put together from: a material list with prices and a
 * quantity picker, a variant of it for recipes, an item detail panel and a table of a recipe's
 * materials. A page fills a list row by row, and the list keeps its own rows array in step with
 * the texts and enabled states of its base class. SetQuantityMode switches a list between moving
 * the cursor and changing the amount for the cursor row. Stock and badge flags are read while
 * drawing, but a recipe row's enabled state is stored and needs RefreshEnabled after a change.
 * Text goes through the shared g_TextPrinter, so its style is reset around each use.
 */
#include "game/menu/shop/shop_lists.h"

#include <algorithm>

#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/number_label.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace shop_lists {

constexpr u32 kLabelList = 6;
// These two number lists in g_MainTextBank, while kLabelList and kDescriptionList number lists in
// g_MenuTextBank.
constexpr u32 kMaterialNameList = 17, kProductNameList = 31;
constexpr u32 kDescriptionList = 16;
// The id is added to the base: material 5 has flag 6289, recipe 4 has flag 5367.
constexpr u32 kFlagMaterialNew = 6284, kFlagRecipeNew = 5363;
// In the order highlight, highlight outline, normal. Picking a quantity changes only the last, the
// colour of the rows not selected.
constexpr u32 kBrowseColours[3] = {54, 55, 51}, kQuantityColours[3] = {54, 55, 6};
constexpr f32 kLabelSize[2] = {180, 84};
constexpr f32 kNarrowShift = 36;  // a maximum below 100 has two digits
constexpr f32 kRowPitch = 48;
constexpr i32 kHeaderColour = 65, kHeaderOutline = 66;
constexpr u32 kStarSprite = 39, kCoinSprite = 75, kShortSprite = 98;
// Only the first three values are used as they stand; the drawing code puts the current alpha in
// place of the fourth, so the plate fades with its part.
constexpr u8 kPlateColour[4] = {64, 24, 12, 255};

struct SHeader {
  f32 x;
  u32 text;
};
// Each x is an offset from the list's left edge; each text is an entry of kLabelList.
constexpr SHeader kItemHeaders[4] = {{120, 33}, {492, 34}, {744, 346}, {1056, 345}};
constexpr u32 kUnitLabel = 333, kPriceLabel = 344;
constexpr u32 kOwnedLabel = 347;
constexpr u32 kMaterialTitle = 352, kShortageText = 349, kNeededFormat = 404;
constexpr SHeader kMaterialHeaders[3] = {{78, 33}, {510, 331}, {624, 357}};

// The sign is tested before the cast, so the -1 of an empty row is refused here.
bool IsMaterial(i32 id) { return id >= 0 && static_cast<u32>(id) < kMaterialCount; }
bool IsRecipe(i32 id) { return id >= 0 && static_cast<u32>(id) < kRecipeCount; }

// Alignment 1 makes the given x the right edge, so numbers of different lengths line up on their
// last digit.
void PrintNumber(i32 value, f32 right, f32 y, f32 size, u32 colour, u8 alpha, u32 layer) {
  char text[16];
  (void)FormatValues(text, sizeof text, "%d", &value, 1);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  p.alignment = 1;
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.Print(text, right, y, layer);
  p.ResetStyle();
}

// A negative outline means none. Colour 0 is therefore still a usable outline.
void PrintText(const char* text, f32 x, f32 y, f32 size, u32 colour, u8 alpha, u32 layer, i32 outline = -1) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  if (outline >= 0) {
    p.SetEdge(3);
    p.SetOutlineColor(outline);
  }
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
  p.ResetStyle();
}

void DrawSprite(u32 n, f32 x, f32 y, f32 w, f32 h, u8 alpha, u32 layer) {
  const SUiSpriteRecord* sprite = GetCommonSprite(n);
  if (!sprite) return;
  const f32 r[4] = {x, y, x + w, y + h};
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
}

// Narrowed one step at a time while wider than `limit` (at most `steps`).
void FitText(const char* text, f32 limit, u32 steps) {
  // Works on the size the caller has already set and leaves the reduced size in the printer for
  // the Print that follows, so no ResetStyle may come between. lineHeight is not changed.
  CTextPrinter& p = g_TextPrinter;
  f32 width = 0;
  p.MeasureWidth(text, &width, nullptr, 1);
  // The size stops at 1: from 36 with 36 steps allowed, the loop ends after 35 at the latest. Text
  // that is still too wide by then is left so.
  for (u32 i = 0; i < steps && width > limit && p.size > 1.0f; ++i) {
    p.size -= 1.0f;
    p.MeasureWidth(text, &width, nullptr, 1);
  }
}

}  // namespace shop_lists

namespace sl = shop_lists;

// ---- CShopItemList ------------------------------------------------------------------------------

CShopItemList::CShopItemList() {
  // An empty row: badge allowed, no id, no value, no alternative name. The id of -1 is what the
  // drawing code and CursorId callers recognise.
  std::fill(rows, rows + kMaxRows, SShopListRow{0, -1, -1, 0});
}

bool CShopItemList::OnInit(orgl::IMemoryAllocator* allocator) {
  // These are only starting places. Draw moves a cell to its row before drawing it, and Update
  // keeps all of them animating.
  for (u32 k = 0; k < kBadgeCells; ++k) {
    const f32 y = m_badgeOrigin[1] + sl::kRowPitch * static_cast<f32>(k);
    const f32 r[4] = {m_badgeOrigin[0], y, m_badgeOrigin[0] + 96, y + 48};
    badges[k].SetCell(r);
    badges[k].Open();
  }
  if (!quantityLabel) quantityLabel = CreateNumberLabel(allocator);
  if (!quantityLabel) return false;
  ClearRows();
  // Comes after the label exists, because switching the mode off is also what closes the label and
  // sets the browsing colours.
  SetQuantityMode(kQuantityOff, -1);
  return true;
}

void CShopItemList::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, quantityLabel);
  // Cleared so that OnInit makes a new label, and so that the methods that test the pointer skip
  // it until then.
  quantityLabel = nullptr;
}

// An id that is no material still takes up a row, with empty text and disabled, so row numbers
// keep matching the order of the calls. False means that the list is full.
bool CShopItemList::AddRow(i32 id, i32 value, u32 alt, u32 noBadge) {
  if (count >= kMaxRows) return false;
  // The index has to be taken before AddItem appends the row; it then addresses the same row in
  // rows, itemEnabled and itemTexts.
  const u32 n = count;
  const bool material = sl::IsMaterial(id);
  const char* text = "";
  if (material) text = alt ? altText : g_MainTextBank.GetText(sl::kMaterialNameList, static_cast<u32>(id));
  if (AddItem(text) >= kMaxItems) return false;
  rows[n] = {noBadge, id, value, alt};
  itemEnabled[n] = material ? 1 : 0;
  return true;
}

void CShopItemList::ClearRows() {
  // Both halves are emptied together: rows here, the texts and count of the base class by
  // ResetRows. Clearing just one would pair texts with the wrong ids.
  std::fill(rows, rows + kMaxRows, SShopListRow{0, -1, -1, 0});
  ResetRows();
}

i32 CShopItemList::CursorId() const { return cursor < count && cursor < kMaxRows ? rows[cursor].id : -1; }

i32 CShopItemList::ShownPrice(u32 n) const {
  if (n >= count || n >= kMaxRows) return 0;
  // Only the cursor row is multiplied, and only while a quantity is being picked: at a price of
  // 300 and a quantity of 5 it shows 1500, while another row at 300 stays at 300. The product is
  // formed in 64 bits and capped at the largest i32 instead of wrapping.
  const i64 times = quantityMode == kQuantityOn && n == cursor ? quantity : 1;
  return static_cast<i32>(std::min<i64>(i64{rows[n].value} * times, 0x7FFFFFFF));
}

void CShopItemList::SetQuantityLabelRect(const f32 r[4]) {
  if (quantityLabel) std::copy(r, r + 4, quantityLabel->rect);
}

// The row is computed signed, so a cursor above the first visible row gives a negative number and
// is skipped. With the cursor two rows down the label sits 96 below its origin, and a maximum of
// 50 moves it 36 to the right.
void CShopItemList::PlaceQuantityLabel() {
  // Only beside a cursor row that shows; elsewhere the label keeps its place.
  const i32 row = static_cast<i32>(cursor) - static_cast<i32>(firstVisible);
  if (!quantityLabel || row < 0 || row >= static_cast<i32>(pageSize)) return;
  const f32 x = rect[0] + m_labelOrigin[0] + (quantityMax < 100 ? sl::kNarrowShift : 0.0f);
  const f32 y = rect[1] + m_labelOrigin[1] + sl::kRowPitch * static_cast<f32>(row);
  const f32 r[4] = {x, y, x + sl::kLabelSize[0], y + sl::kLabelSize[1]};
  SetQuantityLabelRect(r);
}

// Each call starts again at quantity 1. A mode other than off and on is stored but leaves colours
// and label as they were.
void CShopItemList::SetQuantityMode(u32 mode, i32 maximum) {
  quantity = 1;
  if (mode == kQuantityOff || mode == kQuantityOn) {
    const u32* colours = mode == kQuantityOn ? sl::kQuantityColours : sl::kBrowseColours;
    highlightColour = colours[0];
    highlightOutlineColour = colours[1];
    normalColour = colours[2];
  }
  // Must be set before PlaceQuantityLabel, which reads it to choose the narrow or wide position.
  quantityMax = maximum;
  quantityMode = mode;
  if (!quantityLabel) return;
  if (mode == kQuantityOff) {
    quantityLabel->Close();
  } else if (mode == kQuantityOn) {
    PlaceQuantityLabel();
    quantityLabel->SetValue(1, maximum);
    quantityLabel->Open();
  }
}

u32 CShopItemList::Update(f32 dt) {
  for (CSpriteCell& cell : badges) (void)cell.Step(dt);
  if (quantityLabel) quantityLabel->Step(dt);
  return CMenuListEx::Update(dt);
}

// While a quantity is picked the cursor does not move, so the label placed on entering the mode
// stays beside its row. Up and down change by 1, left and right by 10.
u32 CShopItemList::UpdateInput(u32 player) {
  if (quantityMode != kQuantityOn) return CMenuListEx::UpdateInput(player);
  const S_UI_PAD pad = UiGetPad(player);
  // A maximum of 0 or -1 counts as 1 here, which pins the quantity at 1.
  const i32 max = std::max(quantityMax, 1);
  const i32 old = static_cast<i32>(quantity);
  i32 next = old;
  bool up = false;
  // A fresh press wraps round, a held key stops at the end. With a maximum of 20, pressing down at
  // 1 gives 20, while holding it stays at 1. The press is tested first so that it wins when both
  // bits are set.
  if (pad.pressed & kUiButtonDown) {
    next = old - 1 < 1 ? max : old - 1;
  } else if (pad.repeat & kUiButtonDown) {
    next = std::max(old - 1, 1);
  } else if (pad.pressed & kUiButtonUp) {
    next = old + 1 > max ? 1 : old + 1;
    up = true;
  } else if (pad.repeat & kUiButtonUp) {
    next = std::min(old + 1, max);
    up = true;
  } else if ((pad.pressed | pad.repeat) & kUiButtonLeft) {
    // Steps of ten never wrap: from 7 left gives 1, and with a maximum of 20 right from 15 gives
    // 20.
    next = std::max(old - 10, 1);
  } else if ((pad.pressed | pad.repeat) & kUiButtonRight) {
    next = std::min(old + 10, max);
    up = true;
  }
  // No sound and no pulse when nothing changed, for example at a held key's limit or with a
  // maximum of 1.
  if (next == old) return 0;
  quantity = static_cast<u32>(next);
  if (quantityLabel) {
    quantityLabel->SetValue(next, quantityMax);
    up ? quantityLabel->PulseUp() : quantityLabel->PulseDown();
  }
  UiPlaySe(kSeCursor);
  // 3 reports a changed quantity to the caller, 0 an unchanged one.
  return 3;
}

void CShopItemList::DrawRowText(const f32 box[4], const f32* offset, bool highlighted, u32 row, u32 layer) {
  const u32 n = RowItem(row);
  if (n >= count || n >= kMaxRows || !itemTexts[n]) return;
  const i32 id = rows[n].id;
  // Rows without an id stay blank.
  if (id < 0 || static_cast<u32>(id) > kMaxItemId) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  u32 colour = normalColour;
  // Disabled comes before highlighted, so a greyed row keeps its grey and gets no outline even
  // under the cursor.
  if (!itemEnabled[n]) {
    colour = kDisabledColour;
  } else if (highlighted) {
    colour = highlightColour;
    p.SetEdge(3);
    p.SetOutlineColor(static_cast<i32>(highlightOutlineColour));
  }
  const f32 height = static_cast<f32>(textSize);
  p.size = p.lineHeight = height;
  // The width limit grows with the text size because it is given in text heights. The size is
  // clamped at 0 before the cast, as a negative one would turn into a huge step count.
  sl::FitText(itemTexts[n], m_widthInHeights * height, static_cast<u32>(std::max(textSize, 0)));
  f32 x = box[0] + textOffset[0] + offset[0], y = box[1] + textOffset[1] + offset[1];
  // Centres between the text's left edge and the right edge of the box: for a box from 100 to 500
  // and a text offset of 40 the centre is 320.
  if (alignment == 2) x = (box[0] + textOffset[0] + box[2]) * 0.5f + offset[0];
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(static_cast<u32>(id));
  const u8 alpha = GetAlpha();
  if (record && record->category == eITEM_MATERIAL && !rows[n].altName) {
    // p.size may have been narrowed by FitText, while height is still the full text size; both are
    // passed. A row with an alternative name takes the plain print below, since this call is given
    // the item's id and not the row's text.
    DrawItemLabelSquare(static_cast<u32>(id), x, y, p.size, height, layer + 1, colour, alpha);
  } else {
    p.SetColor(static_cast<i32>(colour));
    p.SetAlpha(alpha);
    p.Print(itemTexts[n], x, y, layer + 1);
  }
  p.ResetStyle();
}

void CShopItemList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  if (count == 0 || IsHidden()) return;
  const u8 alpha = GetAlpha();
  // The slide is added here because rect keeps the resting position while the list slides in or
  // out.
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  for (const sl::SHeader& h : sl::kItemHeaders)
    sl::PrintText(g_MenuTextBank.GetText(sl::kLabelList, h.text), ox + h.x, oy + 42, 30, sl::kHeaderColour, alpha,
                  layer + 1, sl::kHeaderOutline);
  for (u32 r = 0; r < pageSize && r < kBadgeCells; ++r) {
    const u32 n = RowItem(r);
    // Rows are filled from the top, so the first one past the end finishes the loop.
    if (n >= count || n >= kMaxRows) break;
    const SShopListRow& row = rows[n];
    if (!sl::IsMaterial(row.id)) continue;
    const u32 id = static_cast<u32>(row.id);
    const f32 dy = sl::kRowPitch * static_cast<f32>(r);
    const u32 colour = !itemEnabled[n] ? kDisabledColour : (IsHighlighted(n) ? highlightColour : normalColour);
    if (const S_ITEM_RECORD* record = g_ItemTable.GetItem(id)) {
      // Grade 0 already shows one star. Grade 2 shows three, at 486, 510 and 534; being 36 wide at
      // a spacing of 24, they overlap.
      for (u32 s = 0; s <= record->grade; ++s)
        sl::DrawSprite(sl::kStarSprite, ox + 486 + 24 * static_cast<f32>(s), oy + 90 + dy, 36, 36, alpha, layer + 1);
    }
    sl::PrintText(g_MenuTextBank.GetText(sl::kLabelList, sl::kUnitLabel), ox + 654, oy + 96 + dy, 30, colour, alpha,
                  layer + 1);
    if (ShowsUnitColumn()) sl::PrintNumber(1, ox + 816, oy + 90 + dy, 36, colour, alpha, layer + 1);
    sl::PrintText(g_MenuTextBank.GetText(sl::kLabelList, sl::kPriceLabel), ox + 846, oy + 96 + dy, 30, colour, alpha,
                  layer + 1);
    sl::DrawSprite(sl::kCoinSprite, ox + 876, oy + 79 + dy, 66, 58, alpha, layer + 1);
    sl::PrintNumber(ShownPrice(n), ox + 1116, oy + 96 + dy, 30, colour, alpha, layer + 1);
    // The flag is read at each draw, so the badge disappears as soon as the flag is cleared,
    // without refilling the list.
    if (!row.noBadge && IsGameFlagSet(sl::kFlagMaterialNew + id)) {
      const f32 b[4] = {ox - 12, oy + 84 + dy, ox + 84, oy + 132 + dy};
      badges[r].SetRect(b);
      badges[r].Draw(layer + 1);
    }
  }
  // One layer above the row contents, which the label overlaps.
  if (quantityMode == kQuantityOn && labelEnabled && quantityLabel) quantityLabel->Render(layer + 2);
}

// ---- CShopRecipeList ----------------------------------------------------------------------------

CShopRecipeList::CShopRecipeList() {
  // These replace the item list's layout values. The inherited OnInit and PlaceQuantityLabel read
  // them, so they have to be in place before the list is initialised.
  m_labelOrigin[0] = 558;
  m_labelOrigin[1] = 18;
  m_badgeOrigin[0] = -12;
  m_badgeOrigin[1] = 36;
  m_widthInHeights = 11;
}

// As in AddRow, an unknown recipe keeps its place as an empty, disabled row.
bool CShopRecipeList::AddRecipeRow(i32 recipe) {
  if (count >= kMaxRows) return false;
  const u32 n = count;
  const S_RECIPE* record = sl::IsRecipe(recipe) ? g_ItemTable.GetRecipe(static_cast<u32>(recipe)) : nullptr;
  const char* text = record ? g_MainTextBank.GetText(sl::kProductNameList, record->product) : "";
  if (AddItem(text) >= kMaxItems) return false;
  // The value stays -1 because this list's Draw shows no price.
  rows[n] = {0, record ? recipe : -1, -1, 0};
  // A snapshot of what can be made now. It goes stale when the stock changes.
  itemEnabled[n] = record && CanCraftRecipe(static_cast<u32>(recipe)) ? 1 : 0;
  return true;
}

// Run this after materials were used or gained; unlike a refill it keeps the rows and the cursor.
void CShopRecipeList::RefreshEnabled() {
  for (u32 n = 0; n < count && n < kMaxRows; ++n)
    itemEnabled[n] = sl::IsRecipe(rows[n].id) && CanCraftRecipe(static_cast<u32>(rows[n].id)) ? 1 : 0;
}

// Ignores the row box it is handed and places the text from rect and the row pitch, so that it
// lines up with the pictures and badges Draw places the same way.
void CShopRecipeList::DrawRowText(const f32*, const f32* offset, bool highlighted, u32 row, u32 layer) {
  const u32 n = RowItem(row);
  if (n >= count || n >= kMaxRows || !itemTexts[n]) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // A recipe that cannot be made keeps its colour: decide refuses it.
  if (highlighted) {
    p.SetEdge(3);
    p.SetOutlineColor(static_cast<i32>(highlightOutlineColour));
    p.SetColor(static_cast<i32>(highlightColour));
  } else {
    p.SetColor(static_cast<i32>(normalColour));
  }
  p.size = p.lineHeight = 36;
  // At size 36 the limit is 11 * 36 = 396.
  sl::FitText(itemTexts[n], m_widthInHeights * 36, 36);
  const f32 dy = sl::kRowPitch * static_cast<f32>(row);
  f32 x = rect[0] + offset[0] + 138, y = rect[1] + offset[1] + 42 + dy;
  if (alignment == 2) {
    p.alignment = 2;
    x = rect[0] + offset[0] + 156;
    y = rect[1] + offset[1] + 78 + dy;
  }
  p.SetAlpha(GetAlpha());
  p.Print(itemTexts[n], x, y, layer + 1);
  p.ResetStyle();
}

void CShopRecipeList::Draw(u32 layer) {
  // Calls the grandparent's Draw, not CShopItemList's, which would add the headers and prices.
  // That is why the quantity label has to be drawn again at the end of this method.
  CMenuListEx::Draw(layer);
  if (count == 0 || IsHidden()) return;
  const u8 alpha = GetAlpha();
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  for (u32 r = 0; r < pageSize && r < kBadgeCells; ++r) {
    const u32 n = RowItem(r);
    if (n >= count || n >= kMaxRows) break;
    if (!sl::IsRecipe(rows[n].id)) continue;
    const u32 id = static_cast<u32>(rows[n].id);
    const f32 dy = sl::kRowPitch * static_cast<f32>(r);
    // A recipe whose picture is not in the image bank just shows its name.
    if (const SUiSpriteRecord* picture = g_ImageBank.GetSprite(kRecipeImageBase + id)) {
      const f32 pr[4] = {ox + 78, oy + 27 + dy, ox + 138, oy + 87 + dy};
      g_Renderer2D.DrawSpriteInRect(*picture, pr, layer + 1, alpha, nullptr, true);
    }
    if (IsGameFlagSet(sl::kFlagRecipeNew + id)) {
      const f32 b[4] = {ox - 12, oy + 36 + dy, ox + 84, oy + 84 + dy};
      badges[r].SetRect(b);
      badges[r].Draw(layer + 1);
    }
  }
  if (quantityMode == kQuantityOn && labelEnabled && quantityLabel) quantityLabel->Render(layer + 2);
}

// ---- CShopItemInfoPart --------------------------------------------------------------------------

bool CShopItemInfoPart::Init(orgl::IMemoryAllocator* allocator) {
  if (!CMenuPart::Init(allocator)) return false;
  SetPosition(0, 0);
  return true;
}

void CShopItemInfoPart::SetPosition(f32 x, f32 y) {
  rect[0] = x;
  rect[1] = y;
  rect[2] = x + kWidth;
  rect[3] = y + kHeight;
}

void CShopItemInfoPart::Draw(u32 layer) {
  // What follows depends on kind and index. A material index below 0 gives the empty frame, and
  // one past the end draws nothing. A category 1 index out of range draws nothing either way.
  // Frame-only shows the frame, rules and plate without text.
  if (IsHidden() || kind > kFrameOnly || kind < 0) return;
  const bool material = kind == kMaterial && sl::IsMaterial(index_);
  const bool product = kind == kCategory1 && index_ >= 0 && static_cast<u32>(index_) < kCategory1Count;
  if (kind == kMaterial && !material && index_ >= 0) return;
  if (kind == kCategory1 && !product) return;
  f32 r[4];
  std::copy(rect, rect + 4, r);
  // Slides a copy, so rect stays the resting position that SetPosition gave.
  ApplySlide(r);
  const u8 alpha = GetAlpha();
  const f32 frame[4] = {r[0], r[1], r[0] + kWidth, r[1] + kHeight};
  DrawCommonFrame63(frame, layer, alpha);
  if (material || product) {
    char formatted[512] = "";
    // Points at the buffer from the start, so the product case only has to fill it; when
    // formatting fails it is emptied and nothing partial is printed.
    const char* description = formatted;
    if (material) {
      description = g_MenuTextBank.GetText(sl::kDescriptionList, static_cast<u32>(index_));
    } else if (!g_ItemTable.FormatDescription(static_cast<u32>(index_), formatted, sizeof formatted)) {
      formatted[0] = '\0';
    }
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.size = p.lineHeight = 24;
    p.wrapWidth = 750;
    p.lineSpacing = 8;
    p.SetColor(1);
    p.SetAlpha(alpha);
    p.Print(description, r[0] + 60, r[1] + 92, layer + 1);
    p.ResetStyle();
  }
  // The rules are 32 apart, the text size of 24 plus the line spacing of 8 used above, so each
  // lies under one line of the description. Change them together.
  for (f32 y : {114.0f, 146.0f, 178.0f}) {
    const f32 line[4] = {r[0] + 42, r[1] + y, r[0] + 828, r[1] + y + 12};
    DrawCommonBar60(line, layer + 1, alpha);
  }
  const f32 plate[4] = {r[0] + 24, r[1] + 24, r[0] + 846, r[1] + 84};
  const u8 plateColour[4] = {sl::kPlateColour[0], sl::kPlateColour[1], sl::kPlateColour[2], alpha};
  DrawCommonFrame56(plate, layer + 1, plateColour);
  // Past this point index_ is a valid index for its kind, which the name and stock lookups below
  // rely on.
  if (!material && !product) return;
  const u32 index = static_cast<u32>(index_);
  const char* name = material ? g_MainTextBank.GetText(sl::kMaterialNameList, index)
                              : g_MainTextBank.GetText(sl::kProductNameList, index);
  sl::PrintText(name, r[0] + 48, r[1] + 36, 36, 68, alpha, layer + 2);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30;
  p.alignment = 1;
  p.SetColor(68);
  p.SetAlpha(alpha);
  p.Print(g_MenuTextBank.GetText(sl::kLabelList, sl::kOwnedLabel), r[0] + 720, r[1] + 42, layer + 2);
  p.ResetStyle();
  const i32 owned = static_cast<i32>(material ? g_RosterData.m_materialStock[index] : g_RosterData.m_category1Stock[index]);
  sl::PrintNumber(owned, r[0] + 822, r[1] + 42, 30, 68, alpha, layer + 2);
}

// ---- CRecipeMaterialList ------------------------------------------------------------------------

bool CRecipeMaterialList::Init(orgl::IMemoryAllocator* allocator) {
  if (!CMenuCursor::Init(allocator)) return false;
  SetPosition(0, 0);
  return true;
}

void CRecipeMaterialList::SetPosition(f32 x, f32 y) {
  rect[0] = x;
  rect[1] = y;
  rect[2] = x + kWidth;
  rect[3] = y + kHeight;
}

namespace shop_lists {

// The record slots holding a material, packed in order (slot ids of 130 or
// more are empty); the count.
u32 PackedSlots(i32 recipe, u32 (&out)[CRecipeMaterialList::kSlots]) {
  const S_RECIPE* record = IsRecipe(recipe) ? g_ItemTable.GetRecipe(static_cast<u32>(recipe)) : nullptr;
  // Stays 0 for an unknown recipe, so callers can loop over the result without a check of their
  // own. With materials 7, 130 and 12 the output is slots 0 and 2, and the second row shown reads
  // slot 2.
  u32 used = 0;
  for (u32 k = 0; record && k < CRecipeMaterialList::kSlots; ++k)
    if (record->materials[k] < kMaterialCount) out[used++] = k;
  return used;
}

}  // namespace shop_lists

u32 CRecipeMaterialList::UsedSlots() const {
  u32 slots[kSlots];
  return sl::PackedSlots(recipe, slots);
}

bool CRecipeMaterialList::IsShort(u32 n) const {
  u32 slots[kSlots];
  // Here n is a shown row, not a record slot. A row beyond the used ones is not short. Passing
  // this test also proves that the record exists, so the pointer below needs no check.
  if (n >= sl::PackedSlots(recipe, slots)) return false;
  const S_RECIPE* record = g_ItemTable.GetRecipe(static_cast<u32>(recipe));
  return g_RosterData.m_materialStock[record->materials[slots[n]]] < record->quantities[slots[n]];
}

void CRecipeMaterialList::SetRecipe(i32 r, u32 q) {
  recipe = r;
  quantity = q;
  const u32 used = UsedSlots();
  // The cursor is kept where possible and otherwise moved to the last row: cursor 4 with three
  // materials becomes 2. With none it becomes 0, since used - 1 would wrap round.
  SetRange(pad, used, used, std::min(cursor, used > 0 ? used - 1 : 0), 0, 0);
}

u32 CRecipeMaterialList::Update(f32 dt) {
  // The opening and closing slides are completed here, so the part has to be updated even when it
  // has no focus.
  if (state == kOpening && IsAnimDone()) Show();
  if (state == kClosing && IsAnimDone()) Hide();
  if (state == kOpen && focused) return CMenuCursor::Update(dt);
  return 0;
}

void CRecipeMaterialList::Draw(u32 layer) {
  if (IsHidden() || !sl::IsRecipe(recipe)) return;
  const S_RECIPE* record = g_ItemTable.GetRecipe(static_cast<u32>(recipe));
  if (!record) return;
  f32 r[4];
  std::copy(rect, rect + 4, r);
  ApplySlide(r);
  const f32 x0 = r[0], y0 = r[1];
  const u8 alpha = GetAlpha();
  // The frame is taller with focus to make room for the description box at the bottom.
  const f32 frame[4] = {x0, y0, x0 + kWidth, y0 + (focused ? kFocusedHeight : kHeight)};
  DrawCommonFrame62(frame, layer, alpha);
  const f32 plate[4] = {x0 + 18, y0 + 42, x0 + 726, y0 + 102};
  const u8 plateColour[4] = {sl::kPlateColour[0], sl::kPlateColour[1], sl::kPlateColour[2], alpha};
  DrawCommonFrame56(plate, layer + 1, plateColour);
  sl::PrintText(g_MenuTextBank.GetText(sl::kLabelList, sl::kMaterialTitle), x0 + 66, y0 + 54, 36, 68, alpha, layer + 2);
  u32 slots[kSlots];
  const u32 used = sl::PackedSlots(recipe, slots);
  bool anyShort = false;
  for (u32 n = 0; n < used; ++n) anyShort = anyShort || IsShort(n);
  CTextPrinter& p = g_TextPrinter;
  if (anyShort) {
    const char* warning = g_MenuTextBank.GetText(sl::kLabelList, sl::kShortageText);
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    f32 width = 0;
    // Measured at the size it is printed in, because the width decides where the sprite goes.
    p.MeasureWidth(warning, &width, nullptr, 1);
    p.alignment = 1;
    p.SetColor(25);
    p.SetAlpha(alpha);
    p.Print(warning, x0 + 690, y0 + 60, layer + 2);
    p.ResetStyle();
    // The warning ends at 690, so it begins at 690 - width. The sprite is 48 wide and starts at
    // 642 - width, which puts it directly before the text whatever its length.
    sl::DrawSprite(sl::kShortSprite, x0 + 402 + 240 - width, y0 + 48, 48, 48, alpha, layer + 2);
  }
  for (u32 k = 0; k < 3; ++k) {
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    const char* text = g_MenuTextBank.GetText(sl::kLabelList, sl::kMaterialHeaders[k].text);
    // The two number columns are narrowed to 90; the first header has the room for its full size.
    if (k > 0) sl::FitText(text, 90, 30);
    p.SetEdge(3);
    p.SetOutlineColor(sl::kHeaderOutline);
    p.SetColor(sl::kHeaderColour);
    p.SetAlpha(alpha);
    p.Print(text, x0 + sl::kMaterialHeaders[k].x, y0 + 120, layer + 2);
    p.ResetStyle();
  }
  // All five rules are drawn even for a recipe with fewer materials, so the table keeps its shape.
  for (u32 k = 0; k < 5; ++k) {
    const f32 y = y0 + 150 + 72 * static_cast<f32>(k);
    const f32 line[4] = {x0 + 36, y, x0 + 714, y + 12};
    DrawCommonBar60(line, layer + 1, alpha);
  }
  for (u32 n = 0; n < used; ++n) {
    const u32 material = record->materials[slots[n]];
    const f32 dy = 72 * static_cast<f32>(n);
    if (focused && n == cursor) {
      const f32 h[4] = {x0 + 24, y0 + 147 + dy, x0 + 726, y0 + 237 + dy};
      DrawCommonFrame57(h, layer + 1, alpha);
      QueueAdditiveRenderMode(layer + 1);
      // The highlight is drawn a second time, added onto the first with an alpha that follows the
      // pulse, which makes the cursor row glow.
      DrawCommonFrame57(h, layer + 1, static_cast<u8>(g_BlinkPulse.pulseValue * static_cast<f32>(alpha)));
      // The mode is queued for the layer, so without this the later draws on it would be added as
      // well.
      QueueNormalRenderMode(layer + 1);
    }
    const bool isShort = IsShort(n);
    if (isShort) sl::DrawSprite(sl::kShortSprite, x0 + 24, y0 + 168 + dy, 48, 48, alpha, layer + 2);
    const u32 colour = isShort ? 3 : 158;
    DrawItemLabelSquare(material, x0 + 78, y0 + 168 + dy, 30, 30, layer + 2, colour, alpha);
    // The total for all pieces: 3 per piece at quantity 4 shows 12. A quantity of 0 is shown as
    // for one piece.
    const i32 needed = static_cast<i32>(record->quantities[slots[n]]) * static_cast<i32>(quantity > 0 ? quantity : 1);
    char text[64];
    (void)FormatValues(text, sizeof text, g_MenuTextBank.GetText(sl::kLabelList, sl::kNeededFormat), &needed, 1);
    sl::PrintText(text, x0 + 510, y0 + 168 + dy, 30, colour, alpha, layer + 2);
    sl::PrintNumber(static_cast<i32>(g_RosterData.m_materialStock[material]), x0 + 690, y0 + 168 + dy, 30, colour,
                    alpha, layer + 2);
    if (const S_ITEM_RECORD* item = g_ItemTable.GetItem(material)) {
      for (u32 s = 0; s <= item->grade; ++s)
        sl::DrawSprite(sl::kStarSprite, x0 + 78 + 24 * static_cast<f32>(s), y0 + 192 + dy, 36, 36, alpha, layer + 2);
    }
  }
  // Also covers a recipe without materials, where used is 0 and the slots array below was never
  // filled.
  if (!focused || cursor >= used) return;
  const f32 box[4] = {x0 + 48, y0 + 456, x0 + 702, y0 + 576};
  DrawCommonFrame63(box, layer + 1, alpha);
  p.ResetStyle();
  p.size = p.lineHeight = 24;
  p.wrapWidth = 600;
  p.lineSpacing = 4;
  p.SetColor(51);
  p.SetAlpha(alpha);
  // The cursor counts shown rows, so it has to go through slots to reach the record's material.
  p.Print(g_MenuTextBank.GetText(sl::kDescriptionList, record->materials[slots[cursor]]), x0 + 75, y0 + 476, layer + 2);
  p.ResetStyle();
}

CShopItemList* CreateShopItemList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CShopItemList>(allocator);
}
CShopRecipeList* CreateShopRecipeList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CShopRecipeList>(allocator);
}
CShopItemInfoPart* CreateShopItemInfoPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CShopItemInfoPart>(allocator);
}
CRecipeMaterialList* CreateRecipeMaterialList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CRecipeMaterialList>(allocator);
}
