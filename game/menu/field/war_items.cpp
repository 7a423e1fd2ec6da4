/*
 * Looks up a war's item ids and progress bytes and shows them as rows under a title plate.
 * CWarItemsPage::Refresh walks the war's slots, reads each id from the war table and its flags
 * from saved or running-field progress, and hands them to the rows, which draw themselves relative
 * to their own rects. Setup has to come before opening, because OnOpen picks the caption by mode
 * and then calls Refresh. Rows and plates share g_TextPrinter, so each resets its style before and
 * after printing.
 */
#include "game/menu/field/war_items.h"

#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/text_bank.h"
#include "game/data/war_records.h"
#include "game/menu/menu_battle.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {
constexpr u32 kWarItemNameList = 21;  // of the main text bank
constexpr u32 kWarItemOffset = 66;     // war record byte of item 0's id, 4 bytes apart
constexpr u32 kWarObtainedSprite = 43, kWarNotYetSprite = 100, kWarMarkSprite = 42;
// This and the next two rects are left, top, right and bottom offsets from the row's corner;
// negative values reach outside the frame.
constexpr f32 kWarObtainedRect[4] = {756, 6, 864, 114};
constexpr f32 kWarNotYetRect[4] = {0, -18, 132, 42};
constexpr f32 kWarMarkRect[4] = {-108, -20, 52, 140};
constexpr f32 kWarNameAt[2] = {42, 42};
constexpr f32 kWarNameSize = 28, kWarNameSpacing = 4;
constexpr i32 kWarNameWrap = 720;
constexpr u32 kWarNameLines = 3;
constexpr f32 kWarPlateTextAt[2] = {90, 18};
constexpr f32 kWarPlateTextSize = 36;
// The first row's rect. Its size, 1362 - 558 = 804 by 476 - 348 = 128, equals CWarItemRow's kWidth
// and kHeight, so a change to one needs the other.
constexpr f32 kWarPageRow[4] = {558, 348, 1362, 476};
// A row height of 128 plus a gap of 16.
constexpr f32 kWarPageRowStep = 144;
constexpr f32 kWarPagePlate[4] = {402, 234, 936, 306};
// Indexed by the page mode: 49 for the field, 18 for the guide, 5 for the result.
constexpr u32 kWarPageCaption[3] = {49, 18, 5};
constexpr u32 kWarPadButton1 = 1;

bool IsWarItemId(i32 id) { return id >= 0 && static_cast<u32>(id) < kWarItemIds; }

void DrawRowSprite(u32 sprite, const f32 base[2], const f32 r[4], u32 layer, u8 alpha) {
  const SUiSpriteRecord* s = GetCommonSprite(sprite);
  if (!s) return;
  const f32 at[4] = {base[0] + r[0], base[1] + r[1], base[0] + r[2], base[1] + r[3]};
  g_Renderer2D.DrawSpriteInRect(*s, at, layer, alpha, nullptr, true);
}
}  // namespace

// The failure value 0xFFFF lies above kWarItemIds, so a caller drops it with the same range test
// it uses for ids that are not items.
u16 GetWarItemId(i32 war, u32 k) {
  if (war < 0 || k >= kWarItemSlots) return 0xFFFF;
  const S_WAR_RECORD* record = g_WarTable.GetRecord(static_cast<u32>(war));
  if (!record) return 0xFFFF;
  u16 id = 0;
  // Copying the bytes avoids reading a u16 through a cast pointer. Slot 3, for example, is read
  // from byte 66 + 12 = 78.
  std::memcpy(&id, reinterpret_cast<const u8*>(record) + kWarItemOffset + 4 * k, sizeof id);
  return id;
}

u8 GetSavedWarItemByte(i32 war, u32 k) {
  if (war < 0 || k >= kWarItemSlots) return 0;
  IMenuBattle* battle = menu::Battle();
  // The battle's copy wins whenever there is one, even if its byte is 0. The record data is read
  // only without a battle or when the battle has no copy for this war.
  if (const u8* saved = battle ? battle->GetSavedWarProgress(static_cast<u32>(war)) : nullptr) return saved[k];
  const S_WAR_PROGRESS* progress = war >= 0 ? g_WarRecordData.GetWar(static_cast<u32>(war)) : nullptr;
  return progress && k < kWarItemSlots ? progress->subSlots[k] : 0;
}

// There is no fall-back to saved progress here: without a battle or a field copy the byte is 0,
// which the field page shows as not obtained.
u8 GetFieldWarItemByte(i32 war, u32 k) {
  IMenuBattle* battle = menu::Battle();
  const u8* copy = battle && war >= 0 ? battle->GetFieldWarProgress(static_cast<u32>(war)) : nullptr;
  return copy && k < kWarItemSlots ? copy[k] : 0;
}

// ---- the item row ----------------------------------------------------------------------------------

bool CWarItemRow::Init(orgl::IMemoryAllocator*) {
  markCountdown = 0.0f;
  markRunning = 0;
  return true;
}

// Restarts the opening from time 0 but leaves the mark's countdown as it is.
void CWarItemRow::SetItem(u32 newKind, i32 id, u32 isKnown, u32 isObtained) {
  kind = newKind;
  itemId = id;
  known = isKnown;
  obtained = isObtained;
  state = kOpening;
  timer = 0.0f;
}

void CWarItemRow::StartNewMark() {
  markRunning = 1;
  markCountdown = kMarkFrames;
  UiPlaySe(kMarkSound);
}

u32 CWarItemRow::Update(f32 dt) {
  const u32 r = CMenuPart::Update(dt);
  // The countdown runs only while the row is open, so time spent opening does not shorten it. With
  // dt = 1 it takes 60 such updates to go from 60 to 0 and set the known flag.
  if (IsOpen() && markRunning) {
    markCountdown -= dt;
    if (markCountdown <= 0.0f) {
      markCountdown = 0.0f;
      markRunning = 0;
      known = 1;
    }
  }
  return r;
}

bool CWarItemRow::IsMarkShown() const {
  // On the result screen a running countdown is enough, so the mark appears as soon as
  // StartNewMark is called. Other kinds wait for the flag, which has to be exactly 1.
  return kind == kResultScreen ? (markRunning != 0 || known == 1) : known == 1;
}

void CWarItemRow::Draw(u32 layer) {
  // The id is cast to unsigned for the text and join lookups below, so it must be in range before
  // anything is drawn.
  if (!IsWarItemId(itemId)) return;
  f32 at[4];
  GetRect(at);
  // The slide is applied before the base corner is taken, so frame, name and icons all move
  // together.
  ApplySlide(at);
  const f32 base[2] = {at[0], at[1]};
  const u8 alpha = GetAlpha();
  const f32 frameRect[4] = {base[0], base[1], base[0] + kWidth, base[1] + kHeight};
  DrawCommonFrame63(frameRect, layer, alpha);

  CTextPrinter& p = g_TextPrinter;
  const char* name = g_MainTextBank.GetText(kWarItemNameList, static_cast<u32>(itemId));
  p.ResetStyle();
  p.size = p.lineHeight = kWarNameSize;
  p.lineSpacing = kWarNameSpacing;
  p.wrapWidth = kWarNameWrap;
  // Shrinks the name one point at a time from 28 until it wraps to fewer than three lines within
  // 720. The stop at size 1 ends the loop for a name that never fits. The line height stays at 28.
  for (;;) {
    u32 lines = 0;
    p.Measure(name, nullptr, nullptr, &lines, 1);
    if (lines < kWarNameLines || p.size <= 1.0f) break;
    p.size -= 1.0f;
  }
  p.SetColor(1);
  p.SetAlpha(alpha);
  p.Print(name, base[0] + kWarNameAt[0], base[1] + kWarNameAt[1], layer);
  p.ResetStyle();
  // Reaches 6 beyond the row on every side, 816 by 140, and is drawn after the name.
  const f32 outer[4] = {base[0] - 6, base[1] - 6, base[0] + kWidth + 6, base[1] + kHeight + 6};
  DrawCommonFrame99(outer, layer, alpha);

  // An item not yet obtained gets sprite 100 only if the war table has a join record for its id;
  // without one it has no icon at all.
  if (obtained)
    DrawRowSprite(kWarObtainedSprite, base, kWarObtainedRect, layer, alpha);
  else if (g_WarTable.GetJoinRecord(static_cast<u32>(itemId)))
    DrawRowSprite(kWarNotYetSprite, base, kWarNotYetRect, layer, alpha);
  if (IsMarkShown()) DrawRowSprite(kWarMarkSprite, base, kWarMarkRect, layer, alpha);
}

// ---- the title plates ------------------------------------------------------------------------------

bool CTitlePlate::Init(orgl::IMemoryAllocator*) {
  rect[0] = rect[1] = 0.0f;
  rect[2] = kWidth;
  rect[3] = kHeight;
  return true;
}

void CTitlePlate::DrawPlate(const char* text, f32 fit, u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  const u8 alpha = GetAlpha();
  const f32 bar[4] = {at[0], at[1], at[0] + kWidth, at[1] + kHeight};
  DrawCommonBar86(bar, layer, alpha);
  // The bar is already drawn at this point, so null text leaves an empty plate.
  if (!text) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = kWarPlateTextSize;
  // A fit of 0 skips measuring and prints at size 36, as the goal plate does; the war plate passes
  // 396.
  if (fit > 0.0f) {
    // Narrowed a glyph-width point at a time; the height stays.
    for (;;) {
      f32 width = 0.0f;
      p.MeasureWidth(text, &width, nullptr, 1);
      if (width <= fit || p.size <= 1.0f) break;
      p.size -= 1.0f;
    }
  }
  p.SetColor(1);
  p.SetAlpha(alpha);
  p.Print(text, at[0] + kWarPlateTextAt[0], at[1] + kWarPlateTextAt[1], layer);
  p.ResetStyle();
}

void CWarTitlePlate::Draw(u32 layer) {
  // The record is checked before the name is asked for, so an index outside the table ends as null
  // text and a bare bar.
  const bool known = index >= 0 && g_WarTable.GetRecord(static_cast<u32>(index));
  DrawPlate(known ? g_WarTable.GetScenarioName(static_cast<u32>(index)) : nullptr, kFitWidth, layer);
}

void CGoalTitlePlate::Draw(u32 layer) {
  DrawPlate(index >= 0 ? g_GoalTable.GetRowText(static_cast<u32>(index)) : nullptr, 0.0f, layer);
}

// ---- the page --------------------------------------------------------------------------------------

bool CWarItemsPage::OnInit(orgl::IMemoryAllocator* allocator) {
  for (CWarItemRow*& row : rows)
    if (!(row = CreateWarItemRow(allocator))) return false;
  plate = CreateWarTitlePlate(allocator);
  // The rows take child places 0 to 3 and the plate place 4, hence one more than the number of
  // slots.
  if (!plate || !AllocChildren(allocator, kWarItemSlots + 1)) return false;
  for (u32 k = 0; k < kWarItemSlots; ++k) SetChild(k, rows[k], kDefaultChildLayer, true, false, false, false);
  SetChild(kWarItemSlots, plate, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CWarItemsPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The page destroys the parts it created and clears the pointers, so none is left pointing at a
  // destroyed object.
  for (CWarItemRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  CMenuObject::Destroy(allocator, plate);
  plate = nullptr;
}

void CWarItemsPage::OnOpen() {
  // A mode beyond the table takes the field caption instead of reading past the array.
  captionMessage = mode < 3 ? kWarPageCaption[mode] : kWarPageCaption[0];
  iconGroup = mode == kModeResult ? -1 : 1;
  iconIndex = -1;
  Refresh();
}

// Here k counts the war's slots and r the rows filled so far. If slot 1 holds no item, slot 2's
// item goes into row 1 at y = 348 + 144 = 492, while its flags still come from progress byte 2.
void CWarItemsPage::Refresh() {
  u32 r = 0;
  for (u32 k = 0; k < kWarItemSlots; ++k) {
    const u16 id = GetWarItemId(warIndex, k);
    if (id >= kWarItemIds) continue;
    CWarItemRow* row = rows[r];
    const f32 y = kWarPageRowStep * static_cast<f32>(r);
    const f32 place[4] = {kWarPageRow[0], kWarPageRow[1] + y, kWarPageRow[2], kWarPageRow[3] + y};
    std::memcpy(row->rect, place, sizeof place);
    const u8 saved = GetSavedWarItemByte(warIndex, k);
    u32 known = 0, obtained = 0;
    // In the field, saved progress says only that the item was known before, and the running
    // field's byte says whether it is obtained now. In the other modes the saved byte means
    // obtained, and known stays 0, so SetItem asks for no mark.
    if (mode == kModeField) {
      known = saved >= 1 ? 1 : 0;
      obtained = GetFieldWarItemByte(warIndex, k) != 0 ? 1 : 0;
    } else {
      obtained = saved != 0 ? 1 : 0;
    }
    row->SetItem(CWarItemRow::kItemPages, id, known, obtained);
    ++r;
  }
  plate->SetIndex(warIndex);
  std::memcpy(plate->rect, kWarPagePlate, sizeof kWarPagePlate);
}

void CWarItemsPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Each mode answers to its own buttons: the field page to cancel, the guide to decide, the
  // result page to cancel or pad button 1. The result page closes with 2 but plays the decide
  // sound.
  switch (mode) {
    case kModeField:
      if (pressed & menu::CancelButtonMask()) {
        CloseWithResult(2);
        UiPlaySe(kSeCancel);
      }
      break;
    case kModeGuide:
      if (pressed & menu::DecideButtonMask()) {
        CloseWithResult(1);
        UiPlaySe(kSeDecide);
      }
      break;
    case kModeResult:
      if (pressed & (menu::CancelButtonMask() | kWarPadButton1)) {
        CloseWithResult(2);
        UiPlaySe(kSeDecide);
      }
      break;
    default:
      break;
  }
}

CWarItemRow* CreateWarItemRow(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarItemRow>(allocator);
}
CWarTitlePlate* CreateWarTitlePlate(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarTitlePlate>(allocator);
}
CGoalTitlePlate* CreateGoalTitlePlate(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGoalTitlePlate>(allocator);
}
CMenuWindow* CreateWarItemsPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarItemsPage>(allocator);
}
