/*
 * Runs a two-step choice on one page, with mode telling which of its two lists is in use. Deciding
 * on a chara refills the costume list and hands input over to it; cancelling there hands input
 * back. A decided costume is stored at once through SetCurrentCostume, so leaving needs no saving
 * step. Cancelling in the chara list asks for confirmation, and a confirmed exit closes the page
 * with result 2, which the layout passes on as its own result.
 */
#include "game/menu/viewer/costume_screen.h"

#include <algorithm>

#include "game/data/costume.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace costume_local {
constexpr u32 kLayer = 7;
constexpr i32 kTextSize = 36;
constexpr f32 kRowGap = 12, kTextInset = 90;
constexpr f32 kCharaListX = 264, kCharaListY = 234;
constexpr u32 kMaxCharaRows = 10;
constexpr f32 kCostumeListX = 222, kCostumeListY = 306, kCostumeListWidth = 750;
constexpr u32 kMaxCostumeRows = 5;
// Left, top, right, bottom: 213 to 981 and 234 to 306. The heading point (597, 270) is its exact
// middle, and the costume list starts at its lower edge, y 306, so these values move together.
constexpr f32 kHeadingBar[4] = {213, 234, 213 + 768, 234 + 72};
constexpr f32 kHeadingX = 597, kHeadingY = 270;
}  // namespace costume_local
namespace csl = costume_local;

// ---- the costume list ---------------------------------------------------------------------------

CCostumeList* CreateCostumeList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CCostumeList>(allocator);
}

void CCostumeList::Fill(u32 chara) {
  ResetRows();
  rowCount = 0;
  const u16 word = GetCostumeWord(chara);
  // Starts at -1 so that the default look always gets a row, even when the chara's word is 0. Bits
  // 0 and 2 set give the values -1, 0, 2. The values array has 11 places, so there can be at most
  // ten costumes beside the default.
  for (i32 v = -1; v < static_cast<i32>(kCostumeCount); ++v) {
    if (v >= 0 && !(word & (1u << v))) continue;
    // Five names a chara: a name past the list reads as the empty text.
    const u32 entry = v < 0 ? 0 : 5 * chara + 1 + static_cast<u32>(v);
    // The value is kept for each row because row and costume number differ once a bit is missing.
    // For chara 3, costume 2 takes name entry 5 * 3 + 1 + 2 = 18; the default look takes entry 0
    // for every chara.
    values[rowCount++] = v;
    AddItem(g_MainTextBank.GetText(CCostumePage::kNameList, entry));
  }
  const i32 shown = static_cast<i32>(std::min(rowCount, csl::kMaxCostumeRows));
  SetLayout(csl::kCostumeListX, csl::kCostumeListY, csl::kCostumeListWidth, shown, csl::kTextSize, csl::kTextSize,
            csl::kRowGap, csl::kTextInset, 0, 0, 0);
  inputOn = 1;
  // The cursor starts on the default look whatever costume is worn; the worn one is shown by the
  // sprite that Draw adds.
  SetSelection(0, -1);
  current = GetCurrentCostume(chara);
}

i32 CCostumeList::CursorValue() const { return cursor < rowCount ? values[cursor] : -1; }

void CCostumeList::Draw(u32 layer) {
  if (IsHidden()) return;
  f32 r[4];
  GetRect(r);
  // The slide must be applied before the row origins are taken from the rectangle, so that bars,
  // marker and text move as one.
  ApplySlide(r);
  const u8 alpha = GetAlpha();
  CTextPrinter& p = g_TextPrinter;
  for (u32 i = 0; i < rowCount; ++i) {
    const f32 o[2] = {r[0], r[1] + kRowPitch * static_cast<f32>(i)};
    f32 row[4];
    camp_panel::At(row, o, 0, 0, kRowWidth, kRowPitch);
    DrawCommonBar54(row, layer, alpha);
    if (i == cursor) {
      DrawCommonBar55(row, layer, alpha);
      QueueAdditiveRenderMode(layer);
      // Clamped before the cast, since a float outside 0 to 255 has no defined u8 value; a pulse
      // of 1.2 would give 306 and is held at 255.
      const f32 glow = std::clamp(g_BlinkPulse.pulseValue * 255.0f, 0.0f, 255.0f);
      DrawCommonBar55(row, layer, static_cast<u8>(glow));
      // Without this the marker, the text and the following rows queued on this layer would be
      // drawn additively too.
      QueueNormalRenderMode(layer);
    }
    // Compared by value, not by row, because the rows skip costumes the chara lacks.
    if (values[i] == current) camp_panel::DrawCommonSpriteAt(kCurrentSprite, o, -12, -6, -12 + 90, -6 + 72, layer, alpha);
    camp_panel::BeginText(kTextColour, csl::kTextSize, csl::kTextSize, alpha);
    const char* name = i < kMaxItems ? itemTexts[i] : nullptr;
    p.Print(name ? name : "", o[0] + 90, o[1] + 18, layer);
    p.ResetStyle();
  }
}

// ---- the page -----------------------------------------------------------------------------------

CMenuWindow* CreateCostumePage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CCostumePage>(allocator); }

bool CCostumePage::OnInit(orgl::IMemoryAllocator* allocator) {
  charaList = CreateCharaList(allocator);
  costumeList = CreateCostumeList(allocator);
  if (!charaList || !costumeList || !AllocChildren(allocator, 3)) return false;
  SetChild(0, charaList, csl::kLayer, true, true, false, false);
  SetChild(1, costumeList, csl::kLayer, true, true, false, false);
  return true;
}

void CCostumePage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, charaList);
  CMenuObject::Destroy(allocator, costumeList);
  // GetShownChara tests this pointer, so after the teardown it answers kNoChara.
  charaList = nullptr;
  costumeList = nullptr;
}

void CCostumePage::FillCharaList(u32 chara) {
  CMenuCharaList& l = *charaList;
  l.Reset();
  l.SetupTitledBadges();
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    if (CharaHasCostume(c)) l.AddCandidate(c, 0, 1);
  // The rows and the count are read only after the commit, which settles their order.
  l.Commit();
  u32 start = 0;
  for (u32 row = 0; row < l.count && row < CMenuCharaList::kMaxRows; ++row) {
    l.itemEnabled[row] = 1;
    // The commit sorts: the cursor follows the chara, not its place in the offer.
    if (l.rows[row].chara == chara) start = row;
  }
  // An empty list gets no layout, no input and no selection; UpdateInput and GetShownChara check
  // the count themselves.
  if (l.count == 0) return;
  const i32 shown = static_cast<i32>(std::min(l.count, csl::kMaxCharaRows));
  l.SetLayout(csl::kCharaListX, csl::kCharaListY, CalcCharaListWidth(csl::kTextSize, false, true), shown,
              csl::kTextSize, csl::kTextSize, csl::kRowGap, csl::kTextInset, 0, 0, 0);
  l.inputOn = 1;
  l.SetSelection(static_cast<i32>(start), -1);
}

void CCostumePage::OnOpen() {
  // startChara is read only here, so it has to be set before the page opens.
  FillCharaList(startChara);
  captionMessage = kCaption;
  iconGroup = kHeaderPicture;
  iconIndex = -1;
  mode = 0;
}

u32 CCostumePage::GetShownChara() const {
  if (!charaList || charaList->count == 0) return kNoChara;
  const i32 c = GetCharaListSelection(*charaList);
  // The selection is signed: the negative check comes before the cast, which would otherwise turn
  // -1 into a huge number.
  return c >= 0 && static_cast<u32>(c) < kRosterCharaCount ? static_cast<u32>(c) : kNoChara;
}

i32 CCostumePage::GetShownCostume() const {
  // The value under the cursor, not the stored one, so a costume can be previewed before it is
  // decided.
  if (mode == 1) return costumeList->CursorValue();
  return GetCurrentCostume(GetShownChara());
}

void CCostumePage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first and wins when both buttons are pressed in the same frame.
  if (pressed & menu::CancelButtonMask()) {
    // Going back needs no prompt and undoes nothing: costumes already decided stay stored.
    if (mode == 1) {
      charaList->Open();
      charaList->inputOn = 1;
      costumeList->Close();
      costumeList->inputOn = 0;
      mode = 0;
      return;
    }
    UiPlaySe(kSeCancel);
    ShowPrompt(g_MenuTextBank.GetText(kExitPromptList, kExitPromptEntry), &OnCostumeExitConfirmed,
               &OnCostumeExitRefused, 0, 0);
    // The list is silenced while the prompt is up; only the refusal callback gives the input back.
    charaList->inputOn = 0;
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  if (mode == 0) {
    const u32 row = charaList->count ? GetActiveSelection(*charaList) : 0;
    const u32 c = GetShownChara();
    // The row is checked against the count before itemEnabled is indexed with it. An empty list, a
    // disabled row or no valid chara plays the refusal sound and leaves the mode alone.
    if (charaList->count == 0 || row >= charaList->count || !charaList->itemEnabled[row] || c >= kNoChara) {
      UiPlaySe(kSeRefuse);
      return;
    }
    costumeList->Fill(c);  // opens it, active
    charaList->Close();
    charaList->inputOn = 0;
    UiPlaySe(kSeDecide);
    mode = 1;
    return;
  }
  const i32 v = costumeList->CursorValue();
  // Moves the marker to the new row without refilling the list; the page stays in mode 1, so
  // another costume can be tried.
  costumeList->current = v;
  // The closed chara list still supplies the chara here, so its selection has to survive while the
  // costume list is open.
  SetCurrentCostume(GetShownChara(), v);
  UiPlaySe(kSeDecide);
}

void CCostumePage::OnCostumeExitConfirmed(CMenuWindow* window) {
  auto* self = static_cast<CCostumePage*>(window);
  self->CloseWithResult(2);
  self->charaList->Close();
}

void CCostumePage::OnCostumeExitRefused(CMenuWindow* window) {
  static_cast<CCostumePage*>(window)->charaList->inputOn = 1;
}

void CCostumePage::DrawMain(u32 layer) {
  // The heading belongs to the costume list, so nothing is drawn here while a chara is being
  // chosen.
  if (mode != 1) return;
  const u8 alpha = GetAlpha();
  DrawCommonBar52(csl::kHeadingBar, layer, alpha);
  CTextPrinter& p = g_TextPrinter;
  camp_panel::BeginText(kHeadingColour, csl::kTextSize, csl::kTextSize, alpha);
  p.alignment = 2;
  p.Print(g_MenuTextBank.GetText(kHeadingList, kHeadingEntry), csl::kHeadingX, csl::kHeadingY, layer);
  p.ResetStyle();
}

// ---- the root -----------------------------------------------------------------------------------

CCostumeLayout* CreateCostumeLayout(orgl::IMemoryAllocator* allocator, MenuPageFactory factory) {
  return CreateMenuObject<CCostumeLayout>(allocator, factory);
}

bool CCostumeLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  pages[0] = m_factory(allocator);
  if (!pages[0]) return false;
  rows[0] = CMenuLayoutRow{nullptr, nullptr, &OnCostumePageResult};
  return true;
}

void CCostumeLayout::OnTerm(orgl::IMemoryAllocator* allocator) {
  // Guards the index below when the page array does not exist.
  if (!pages) return;
  CMenuObject::Destroy(allocator, pages[0]);
  pages[0] = nullptr;
}

void CCostumeLayout::OnOpen(u32) { SwitchPage(0); }

CCostumePage* CCostumeLayout::GetCostumePage() const {
  // The factory may supply another kind of page, for which the cast yields null; callers have to
  // check the result.
  return currentPage == 0 && pages ? dynamic_cast<CCostumePage*>(pages[0]) : nullptr;
}

u32 OnCostumePageResult(CMenuLayout* layout, u32 pageResult) {
  // Result 2 comes from the confirmed exit prompt.
  if (layout->currentPage == 0 && pageResult == 2) {
    layout->Close();
    layout->closeResult = 2;
  }
  return 0;
}
