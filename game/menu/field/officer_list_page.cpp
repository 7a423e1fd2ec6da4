/*
 * Reads officer records from the battle, filters them into two per-side tables and shows one table
 * at a time in a row list that the page borrows. Control runs one way: the list part turns the
 * cursor row into an officer index, the page compares that index with the one its detail part
 * holds, and a difference makes the detail part load the new officer. The shared panel and list
 * have to be handed over before the page opens, because opening passes them on to both parts. Loss
 * of the battle or its text manager is tolerated: zero tabs then suppress both the list and the
 * detail.
 */
#include "game/menu/field/officer_list_page.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "game/battle/state/officer_record.h"
#include "game/data/campaign_data.h"
#include "game/data/names.h"
#include "game/data/text_bank.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {
// Rectangles are left, top, right, bottom. ol_kDetailRect spans 822 - 258 = 564 by 924 - 768 =
// 156, the same size as kWidth and kHeight of the detail part, so these values have to change
// together.
constexpr f32 ol_kMapRect[4] = {1014, 318, 1686, 894};
constexpr f32 ol_kRowListRect[4] = {174, 294, 924, 738};
constexpr f32 ol_kListPartRect[4] = {198, 240, 858, 312};
constexpr f32 ol_kDetailRect[4] = {258, 768, 822, 924};
constexpr u32 ol_kPartFlagNoOpen = 1, ol_kPartFlagNoDraw = 8;
constexpr i32 ol_kDetailMapLayout = 0, ol_kClosedMapLayout = 2;

// Bit 21 makes the detail show life in tenths, provided charaLife is set too, and makes the map
// line use the record's second position.
constexpr u64 ol_kCharaLedTroop = u64{1} << 21;
constexpr u64 ol_kScenarioPersonTroop = u64{1} << 38;
constexpr u32 ol_kPortraitPersonLimit = 100;
constexpr u32 ol_kPortraitExtraPersons[] = {1439, 1929, 1930};

// Indexed by the result of ol_SideSlot. The fourth value is replaced by the part's current alpha
// when drawing, so the colours fade with the panel.
constexpr u8 ol_kSideFrame[3][4] = {{20, 48, 112, 255}, {132, 16, 16, 255}, {64, 24, 12, 255}};
constexpr u8 ol_kSideLine[3][4] = {{84, 204, 240, 255}, {248, 72, 72, 255}, {230, 230, 230, 255}};
// Row order must match kLifeFull, kLifeHalf and kLifeLow, because lifeState is the index.
constexpr u8 ol_kLifeColour[3][4] = {{160, 248, 112, 255}, {248, 236, 84, 255}, {248, 104, 104, 255}};
constexpr u32 ol_kLifeLabelList = 6, ol_kLifeLabelEntry = 108;
constexpr f32 ol_kLifeLabelWidth = 60;
constexpr f32 ol_kLineWidth = 36;

// Folds any side other than 0 and 1 into slot 2, so -1 or 5 still gives a valid row of the
// three-row colour tables.
u32 ol_SideSlot(i32 side) { return side == 0 || side == 1 ? static_cast<u32>(side) : 2; }
}  // namespace

// ---- the list part ---------------------------------------------------------------------------------

bool COfficerListPart::IsListed(const SMenuOfficer& o) {
  const u8* b = o.flagBytes;
  if (!OfficerStateBytesHave(b, eOS_IN_USE) ||
      OfficerStateBytesHave(b, eOS_ELIMINATED | eOS_DEFEATED | eOS_WITHDRAWN | eOS_HIDDEN | eOS_PERSON_1477) ||
      (b[8] & kOfficerMoreNoTroops))
    return false;
  // Ranks 0 to 2 pass on their own, and from 3 upwards a nonzero tag is needed: rank 4 with tagged
  // 1 is listed, rank 3 with tagged 0 is not.
  return o.rank < 3 || o.tagged != 0;
}

void COfficerListPart::CollectOfficers() {
  // Cleared before the battle check, so a failed lookup leaves both sides empty instead of keeping
  // rows from an earlier opening.
  rowCount[0] = rowCount[1] = 0;
  IMenuBattle* battle = menu::Battle();
  if (!battle || !battle->HasTextManager()) return;
  for (u32 n = 0; n < kMenuOfficerCount; ++n) {
    SMenuOfficer o{};
    if (!battle->GetOfficer(n, &o) || !IsListed(o)) continue;
    // Sides beyond the two tabs have no table to go to.
    if (o.side != 0 && o.side != 1) continue;
    // Cannot run past the table: an officer adds at most one row, and each side has room for
    // kMenuOfficerCount rows.
    SRow& row = rows[o.side][rowCount[o.side]++];
    // The battle's own index is kept because filtering breaks the match between row number and
    // officer number: if officers 0, 7 and 8 pass, row 1 is officer 7.
    row.officer = n;
    row.rank = o.rank;
    row.type = o.type;
    // The first player's flag is tested first and wins if both player flags are set.
    row.kind = OfficerStateBytesHave(o.flagBytes, eOS_PLAYER1)   ? kFirstPlayer
               : OfficerStateBytesHave(o.flagBytes, eOS_PLAYER2) ? kSecondPlayer
                                                                 : kOtherKind;
    battle->GetOfficerName(n, row.name, sizeof row.name);
    row.name[kNameBytes - 1] = '\0';
  }
}

// Needs rect to be filled in already, since the dialog is laid out from its left and top. The
// selection and tab count are reset before the battle check, and a tab count of 0 is what later
// keeps the part from stepping, drawing or selecting anything.
void COfficerListPart::Setup(CMenuTextList* list, CMenuWindow* page, i32 newPad) {
  rowList = list;
  owner = page;
  pad = newPad;
  selected = -1;
  tabs = 0;
  const f32 x = rect[0], y = rect[1];
  dialog.SetLayout(x + 78, y + 12, x + 108, y + 18, x + 186, y + 18, 288, 36, x + 480, y + 18, x + 546, y + 12);
  dialog.SetRect(x, y, 660, 72);
  IMenuBattle* battle = menu::Battle();
  if (battle && battle->HasTextManager() && rowList) {
    char name[CMenuDialog::kLabelBytes] = {};
    battle->GetSideName(0, name, sizeof name);
    dialog.SetLabel(name);
    dialog.SetColors(0, 51, 0);
    dialog.slideKind = kSlideLeft;
    dialog.timer = 0.0f;
    dialog.Open();
    rowList->SetFramedLayout();
    CollectOfficers();
    cursor = 0;
    // Side 0 has a tab even when it has no rows; the second tab exists only if side 1 has at least
    // one listed officer.
    tabs = rowCount[1] ? 2 : 1;
    dialog.SetHighlight(pad, tabs, 1);
    rowList->slideKind = kSlideLeft;
    rowList->origin[0] = 108;
    rowList->origin[1] = 285;
    rowList->width = 615;
    rowList->rowHeight = 72;
    rowList->rowGap = 66 - 72;  // rows step by the spacing value
    // Rows go in before the selection is taken, because SyncSelection reads the list's count and
    // cursor.
    FillRows(0);
    SyncSelection();
  }
  timer = 0.0f;
  Open();
}

// Rebuilds the shared list from one side's table and puts the cursor back on the first row.
// Entries are added in table order, so list row i stays rows[side][i], which SyncSelection relies
// on.
void COfficerListPart::FillRows(u32 side) {
  if (!rowList || side >= kSides) return;
  rowList->count = 0;
  rowList->cursor = 0;
  rowList->firstRow = 0;
  for (u32 i = 0; i < rowCount[side]; ++i) {
    const SRow& row = rows[side][i];
    const u32 second = side == 1 ? static_cast<u32>(row.type) : kOtherSideType;
    // The list holds 64 rows: later officers of a crowded side are not shown.
    if (!rowList->AddEntry(row.name, row.kind, second)) break;
  }
  // Comes after the loop because the range is set from the final entry count.
  rowList->SetRangeAndOpen(pad, rowList->count, kVisibleRows, 0, 0);
  rowList->SetUpScrollBar();
}

// Translates the list cursor into an officer index. On an empty list it returns without touching
// selected, so a caller that has just changed tabs must clear the old selection itself.
void COfficerListPart::SyncSelection() {
  if (!tabs || !rowList || rowList->count == 0) return;
  const u32 side = Tab();
  if (rowList->cursor < rowList->count && rowList->cursor < rowCount[side]) {
    (void)rowList->GetCursorAnchor(anchor);
    selected = static_cast<i32>(rows[side][rowList->cursor].officer);
  } else {
    selected = -1;
  }
}

u32 COfficerListPart::Update(f32 dt) {
  // The list and the tab dialog are stepped before the state is looked at, so they keep animating
  // while the part opens or closes. Their results are acted on only in the open state.
  const u32 listResult = rowList && tabs ? rowList->Step(dt) : 0;
  const u32 dialogResult = tabs ? dialog.Step(dt) : 0;
  switch (state) {
    case kOpening:
      if (IsAnimDone()) Show();
      return 0;
    case kOpen:
      // A tab change is handled before cancel and row movement and ends the update, so a row
      // result from the old tab is not applied to the new rows.
      if (dialogResult == CMenuDialog::kChanged) {
        char name[CMenuDialog::kLabelBytes] = {};
        if (IMenuBattle* battle = menu::Battle()) battle->GetSideName(static_cast<i32>(Tab()), name, sizeof name);
        dialog.SetLabel(name);
        FillRows(Tab());
        // Needed for a tab without rows, where SyncSelection returns early and the officer of the
        // previous tab would otherwise stay selected.
        selected = -1;
        SyncSelection();
        return 3;
      }
      if (UiGetPad(static_cast<u32>(pad)).pressed & menu::CancelButtonMask()) {
        UiPlaySe(kSeCancel);
        return 2;
      }
      if (listResult == 3) {
        SyncSelection();
        return 3;
      }
      return 0;
    case kClosing:
      if (IsAnimDone()) {
        dialog.Hide();
        if (rowList) rowList->Hide();
        Hide();
      }
      return 0;
    default:
      return 0;
  }
}

void COfficerListPart::Close() {
  CMenuCursor::Close();
  if (rowList) rowList->Close();
  dialog.Close();
}

void COfficerListPart::Draw(u32 layer) {
  if (!tabs) return;
  const i32 tab = static_cast<i32>(Tab());
  // Set on each draw because the colours depend on the current tab: the first value is 174 for tab
  // 0 and 175 for tab 1. This replaces the colours given in Setup.
  dialog.SetColors(tab == 0 ? 174 : tab == 1 ? 175 : 51, tab <= 1 ? 51 : 53, tab <= 1 ? 0 : 3);
  dialog.labelSize = 36;
  dialog.Render(layer);
  if (rowList) rowList->Render(layer);
}

// ---- the detail part -------------------------------------------------------------------------------

u32 COfficerDetailPart::PortraitPerson(const SMenuOfficer& o) {
  if (o.troopFlags & ol_kScenarioPersonTroop) {
    const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(GetCurrentScenarioId());
    return scenario ? scenario->person : kUiNoPerson;
  }
  return static_cast<u32>(o.type);
}

u32 COfficerDetailPart::PortraitVariant(i32 side) {
  const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(GetCurrentScenarioId());
  // The cast turns a negative side into a very large number, so the single upper bound check
  // rejects it as well: -1 yields 0, not a read before the array.
  const u32 n = static_cast<u32>(side);
  return scenario && n < std::size(scenario->entryBytes) ? scenario->entryBytes[n] : 0;
}

bool COfficerDetailPart::HasPortrait(u32 person) {
  // The limit is exclusive: 99 has a portrait, 100 does not, and 1439 passes only through the
  // extra table.
  if (person < ol_kPortraitPersonLimit) return true;
  for (u32 p : ol_kPortraitExtraPersons)
    if (p == person) return true;
  return false;
}

// Takes a snapshot of the officer's life. The fields are reset first, so an index of -1 or a
// failed lookup leaves zero life with the state kLifeFull.
void COfficerDetailPart::SetOfficer(i32 newOfficer) {
  officer = newOfficer;
  maxLife = life = 0;
  lifeState = kLifeFull;
  SMenuOfficer o{};
  IMenuBattle* battle = menu::Battle();
  if (newOfficer < 0 || !battle || !battle->GetOfficer(static_cast<u32>(newOfficer), &o)) return;
  if ((o.troopFlags & ol_kCharaLedTroop) && o.charaLife) {
    maxLife = o.maxLife / 10;
    life = o.life / 10;
    // The character's own state, from its whole life values.
    const i64 whole = o.life, max = o.maxLife;
    lifeState = whole * 4 < max ? kLifeLow : whole * 2 < max ? kLifeHalf : kLifeFull;
    return;
  }
  maxLife = o.maxLife;
  life = o.life;
  // A troop without life is shown empty, not as a division by zero.
  const f32 ratio = maxLife > 0 ? static_cast<f32>(life) / static_cast<f32>(maxLife) : 0.0f;
  // Both limits are exclusive: 24 of 100 is low, 25 to 49 is half and 50 is full. A maximum of 0
  // gives ratio 0 and so kLifeLow.
  lifeState = ratio < 0.25f ? kLifeLow : ratio < 0.5f ? kLifeHalf : kLifeFull;
}

void COfficerDetailPart::Setup(CMenuMapPanel* panel, i32 newOfficer) {
  mapPanel = panel;
  if (mapPanel) {
    mapPanel->timer = 0.0f;
    mapPanel->Open();
    mapPanel->SetLayout(ol_kDetailMapLayout);
    mapPanel->visible = 1;
  }
  SetOfficer(newOfficer);
  slideKind = kSlideLeft;
  hideText = 0;
  timer = 0.0f;
  Open();
}

u32 COfficerDetailPart::Update(f32) {
  if (state == kOpening && IsAnimDone()) Show();
  // The map layout is switched only when the closing animation has ended, so the map keeps the
  // detail layout while the panel is still sliding out.
  if (state == kClosing && IsAnimDone()) {
    if (mapPanel) mapPanel->SetLayout(ol_kClosedMapLayout);
    Hide();
  }
  return 0;
}

void COfficerDetailPart::Draw(u32 layer) {
  if (mapPanel) mapPanel->Render(layer);
  SMenuOfficer o{};
  IMenuBattle* battle = menu::Battle();
  // The record is fetched again for each draw, so the map line follows the officer's current
  // position, while the gauge keeps the life stored by the last SetOfficer.
  if (!showDetails || officer < 0 || !battle || !battle->GetOfficer(static_cast<u32>(officer), &o)) return;
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  DrawDetails(at, o, layer, GetAlpha());
}

void COfficerDetailPart::DrawDetails(const f32 at[2], const SMenuOfficer& o, u32 layer, u8 alpha) const {
  const auto box = [at](f32 l, f32 t, f32 r, f32 b, f32 out[4]) {
    out[0] = at[0] + l;
    out[1] = at[1] + t;
    out[2] = at[0] + r;
    out[3] = at[1] + b;
  };
  const u32 side = ol_SideSlot(o.side);
  f32 r[4];
  box(0, 0, kWidth, kHeight, r);
  DrawCommonFrame63(r, layer, alpha);
  box(24, 18, 540, 78, r);
  u8 colour[4] = {ol_kSideFrame[side][0], ol_kSideFrame[side][1], ol_kSideFrame[side][2], alpha};
  DrawCommonFrame56(r, layer, colour);
  const u32 person = PortraitPerson(o);
  IMenuBattle* battle = menu::Battle();
  if (battle && HasPortrait(person))
    if (const SUiSpriteRecord* portrait = battle->GetPersonPortrait(person, PortraitVariant(o.side))) {
      box(468, 6, 552, 90, r);
      g_Renderer2D.DrawSpriteInRect(*portrait, r, layer, alpha, nullptr, true);
    }
  // Covers the name, life label and gauge only; the frames, portrait and map line are drawn
  // regardless.
  if (!hideText) {
    char name[COfficerListPart::kNameBytes] = {};
    if (battle) battle->GetOfficerName(static_cast<u32>(officer), name, sizeof name);
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.size = p.lineHeight = 36;
    p.SetColor(67);
    p.SetAlpha(alpha);
    p.Print(name, at[0] + 48, at[1] + 30, layer);
    box(60, 84, 204, 132, r);
    DrawCommonBar121(r, layer, alpha);
    const char* label = g_MenuTextBank.GetText(ol_kLifeLabelList, ol_kLifeLabelEntry);
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    // Narrowed a point at a time until it fits; the line height stays.
    for (;;) {
      f32 width = 0.0f;
      p.MeasureWidth(label ? label : "", &width, nullptr, 1);
      if (width <= ol_kLifeLabelWidth || p.size <= 1.0f) break;
      p.size -= 1.0f;
    }
    p.SetColor(72);
    p.SetAlpha(alpha);
    p.Print(label ? label : "", at[0] + 90, at[1] + 96, layer);
    p.ResetStyle();
    box(174, 108, 456, 132, r);
    const f32 fill = maxLife > 0 ? static_cast<f32>(life) / static_cast<f32>(maxLife) : 0.0f;
    u8 gauge[4] = {ol_kLifeColour[lifeState][0], ol_kLifeColour[lifeState][1], ol_kLifeColour[lifeState][2], alpha};
    // Clamped so that life above the maximum, such as 120 of 100, draws a full gauge and negative
    // life an empty one.
    DrawFramedGaugeA(r, fill < 0.0f ? 0.0f : fill > 1.0f ? 1.0f : fill, layer, alpha, gauge, true);
  }
  f32 world[2] = {o.positions[0][0], o.positions[0][1]}, screen[2] = {};
  if (o.troopFlags & ol_kCharaLedTroop) {
    world[0] = o.positions[1][0];
    world[1] = o.positions[1][1];
  }
  if (mapPanel && mapPanel->WorldToScreen(screen, world)) {
    u8 line[4] = {ol_kSideLine[side][0], ol_kSideLine[side][1], ol_kSideLine[side][2], alpha};
    // Starts at the top right corner of the name frame, whose box ends at 540 and begins at 18,
    // and is skipped when the map panel gives no screen point.
    g_Renderer2D.DrawLine(at[0] + 540, at[1] + 18, screen[0], screen[1], line, ol_kLineWidth, layer);
  }
}

// ---- the page --------------------------------------------------------------------------------------

bool COfficerListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  listPart = CreateMenuObject<COfficerListPart>(allocator);
  detailPart = CreateMenuObject<COfficerDetailPart>(allocator);
  if (!listPart || !detailPart || !AllocChildren(allocator, 2)) return false;
  static_assert(ol_kPartFlagNoOpen == 1 && ol_kPartFlagNoDraw == 8);
  SetChild(0, listPart, kDefaultChildLayer, true, false, false, true);
  SetChild(1, detailPart, kDefaultChildLayer, true, false, false, true);
  return true;
}

// Destroys just the two parts created in OnInit. The map panel and row list came from outside and
// are left alone.
void COfficerListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, detailPart);
  CMenuObject::Destroy(allocator, listPart);
  detailPart = nullptr;
  listPart = nullptr;
}

void COfficerListPage::SetSharedParts(CMenuMapPanel* panel, CMenuTextList* list) {
  mapPanel = panel;
  rowList = list;
  if (mapPanel) std::memcpy(mapPanel->rect, ol_kMapRect, sizeof ol_kMapRect);
  if (rowList) std::memcpy(rowList->rect, ol_kRowListRect, sizeof ol_kRowListRect);
}

void COfficerListPage::OnOpen() {
  // Order matters here: the list part's Setup reads its rect, and the detail part's Setup takes
  // the officer that the list part has just selected.
  std::memcpy(listPart->rect, ol_kListPartRect, sizeof ol_kListPartRect);
  listPart->Setup(rowList, this, static_cast<i32>(param));
  detailPart->Setup(mapPanel, listPart->selected);
  std::memcpy(detailPart->rect, ol_kDetailRect, sizeof ol_kDetailRect);
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  resetWord = 0;
}

void COfficerListPage::UpdateInput(f32) {
  if (!(UiGetPad(param).pressed & menu::CancelButtonMask())) return;
  detailPart->Close();
  listPart->Close();
  if (g_pMenuBanner) g_pMenuBanner->Close();
  if (g_pCaptionBar) g_pCaptionBar->Close();
  if (mapPanel) mapPanel->Close();
  CloseWithResult(2);
  UiPlaySe(kSeCancel);
}

u32 COfficerListPage::UpdateMain(f32 dt) {
  if (listPart->HasSelection()) {
    detailPart->showDetails = 1;
    // Reloads only on a change of officer. When the selection disappears the detail keeps its
    // officer, so returning to the same one merely turns the details on again.
    if (detailPart->officer != listPart->selected) {
      detailPart->SetOfficer(listPart->selected);
      resetWord = 0;
      hideText = 0;
      if (g_pCaptionBar) g_pCaptionBar->Show();
    }
  } else {
    detailPart->showDetails = 0;
  }
  // The shared map panel is not one of the page's two children, so the page steps it itself.
  if (mapPanel) mapPanel->Step(dt);
  return 0;
}

void COfficerListPage::DrawMain(u32 layer) {
  if (!listPart->IsHidden()) listPart->Render(layer);
  if (listPart->tabs) {
    // Overrides what UpdateMain chose when the shared list has no rows. The map panel still
    // appears, because the detail part renders it before testing showDetails.
    if (!rowList || rowList->count == 0) detailPart->showDetails = 0;
    detailPart->hideText = hideText;
    detailPart->Render(layer);
  }
}

CMenuWindow* CreateOfficerListPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<COfficerListPage>(allocator);
}
