/*
 * Lets a player give a force its order on a map grid. The order box picks the force and its order;
 * its step result 3 makes the page place the cursor again and refill the two officer lists. While
 * `selectMode` is 0 the cursor walks the cells, and a new cell refills the lists. Deciding either
 * sends the leader to the cell or enters the active list, where a second decide picks an officer.
 * Orders go straight to the battle. OnOpen sets the grid, cell size and area that movement and
 * drawing rely on.
 */
#include "game/menu/field/field_command_page.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "game/battle/state/officer_record.h"
#include "game/data/text_bank.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/field/stage_info_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {
constexpr f32 fc_kOrderBoxAt[2] = {960, 216};
constexpr f32 fc_kOrderBoxSize[2] = {828, 348};
// Left, top, right and bottom of the rows. They lie 54 apart but are 72 high, so neighbouring bars
// overlap by 18 pixels.
constexpr f32 fc_kListRows[3][4] = {{978, 552, 1242, 624}, {978, 606, 1242, 678}, {978, 660, 1242, 732}};
constexpr f32 fc_kListColumnStep = 264;
constexpr f32 fc_kSidePanelAt[2] = {1238, 564};
constexpr f32 fc_kSidePanelSize[2] = {24, 168};
constexpr u32 fc_kFieldFlagPlayerWord = 1u << 3;
// 0x88000 is bits 15 and 19. Either of them, or bit 20, rules a troop out as a target; bit 5 is
// one of the three ways to qualify.
constexpr u64 fc_kTroopGone = 0x88000, fc_kTroopBit20 = u64{1} << 20, fc_kTroopBit5 = u64{1} << 5;
constexpr u64 fc_kCharaLedTroop = u64{1} << 21;
constexpr u32 fc_kButtonUp = kUiButtonUp, fc_kButtonDown = kUiButtonDown, fc_kButtonLeft = kUiButtonLeft,
              fc_kButtonRight = kUiButtonRight;
constexpr u8 fc_kShade[4] = {0, 0, 0, 255};
constexpr u8 fc_kGridLine[4] = {96, 92, 64, 255};
constexpr u8 fc_kNameBand[4] = {64, 24, 12, 255};
constexpr u32 fc_kOrderTextList = 6;
// Indexed by the shown order, as is the icon table below, so a look-up needs the order to be under
// 3.
constexpr u32 fc_kOrderText[3] = {138, 137, 139};
constexpr u32 fc_kOrderIcon[3] = {167, 168, 169};
constexpr u32 fc_kTitleText = 135, fc_kNoTargetText = 136;
constexpr u32 fc_kNameIcon = 15, fc_kSmallIcon = 2, fc_kSmallFrame = 25;
constexpr f32 fc_kCursorSquare = 96;
constexpr f32 fc_kPulseBoost = 1.75f;

// The other player character's slot: 1 for 0, else 0.
u32 fc_OtherSlot(u32 own) { return own == 0 ? 1u : 0u; }

i32 fc_NameColour(i32 side) { return side == 0 ? 132 : side == 1 ? 133 : 51; }

// Sets the printer's size: `size`, lowered by 1 while the text is wider
// than `limit`.
void fc_FitSize(CTextPrinter& p, const char* text, f32 size, f32 limit) {
  // Leaves the printer at the first size that fits, so the caller must print before it changes the
  // style. Text that fits at no size ends at 1 and may still be too wide. Line height follows the
  // size.
  for (; size > 1.0f; size -= 1.0f) {
    p.size = p.lineHeight = size;
    f32 width = 0.0f;
    (void)p.MeasureWidth(text, &width, nullptr, 1);
    if (width <= limit) return;
  }
  p.size = p.lineHeight = size;
}

// A sprite in a rectangle relative to `origin`.
void fc_SpriteAt(const SUiSpriteRecord* sprite, const f32 origin[2], f32 l, f32 t, f32 r, f32 b, u32 layer,
                 u8 alpha) {
  // A missing sprite draws nothing, so callers can pass a look-up's result straight in.
  if (!sprite) return;
  const f32 rect[4] = {origin[0] + l, origin[1] + t, origin[0] + r, origin[1] + b};
  (void)g_Renderer2D.DrawSpriteInRect(*sprite, rect, layer, alpha, nullptr, true);
}

u8 fc_PulseAlpha(f32 alpha) {
  const f32 a = alpha * g_BlinkPulse.pulseValue;
  // Clamped before the cast, as converting a float outside 0 to 255 to a byte is undefined. Alpha
  // 255 with the 1.75 boost is 446.25 at a pulse of 1 and comes out as 255.
  return static_cast<u8>(a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a);
}

// Whether an officer counts as on the field as a target (the order box's
// target line).
bool fc_IsTargetShown(const SMenuOfficer& t) {
  // Being eliminated outweighs everything below. Otherwise the officer rank, the state word, or a
  // leader troop on the field at stage point level 1 to 6 is enough.
  if (OfficerStateBytesHave(t.flagBytes, eOS_ELIMINATED)) return false;
  return OfficerStateBytesHave(t.flagBytes, eOS_OFFICER_RANK) || t.stateWord ||
         (t.leaderTroopOnField && t.stagePointLevel >= 1 && t.stagePointLevel <= 6);
}
// The force the cursor starts on: the other one while the box shows order 2.
i32 CommandedForceOf(const CForceOrderPart* box) {
  return static_cast<i32>(box->ShownOrder() == 2 ? box->slot ^ 1u : box->slot);
}
}  // namespace

// ---- the order box ---------------------------------------------------------------------------------

void CForceOrderPart::SetPlayer(u32 player) {
  // The box commands the force opposite the player's own slot. With the field flag set, the own
  // slot is looked up differently: through pad 2 for a nonzero player, and through the battle's
  // current player word for player 0.
  pad = player;
  u32 own = menu::PlayerSlotOfPad(player);
  if (IMenuBattle* battle = menu::Battle(); battle && (battle->GetFieldFlagWord() & fc_kFieldFlagPlayerWord))
    own = player != 0 ? menu::PlayerSlotOfPad(2) : menu::PlayerSlotOfPad(battle->GetCurrentPlayerWord());
  // An own slot of 0 gives force 1 and 1 gives force 0. Any other value falls back to force 0,
  // which keeps `slot` a valid index. ReadForce uses `slot`, so it must follow.
  slot = own == 0 || own == 1 ? fc_OtherSlot(own) : 0;
  ReadForce();
  timer = 0.0f;
  Open();
}

// Name and order are cleared first, so without a battle or force the box shows an empty name and
// order 0 instead of the last force's. A force without a leader keeps its order and only loses the
// name.
void CForceOrderPart::ReadForce() {
  name[0] = '\0';
  order = 0;
  IMenuBattle* battle = menu::Battle();
  SMenuForce force{};
  if (!battle || !battle->GetForce(slot, &force)) return;
  order = force.order;
  if (force.leader >= 0) battle->GetOfficerName(static_cast<u32>(force.leader), name, sizeof name);
  name[kNameBytes - 1] = '\0';
}

// Returns 3 when the force or the order has changed, which UpdateMain takes as the signal to place
// the cursor and fill the lists again. When both buttons are pressed in one frame, the switch
// wins.
u32 CForceOrderPart::Update(f32 dt) {
  (void)CMenuPart::Update(dt);
  if (state != kOpen) return 0;
  const u32 pressed = UiGetPad(pad).pressed;
  if (pressed & kSwitchButton) {
    UiPlaySe(kSeCursor);
    slot ^= 1u;
    ReadForce();
    return 3;
  }
  if (pressed & kToggleButton) {
    UiPlaySe(kSeDecide);
    // Toggles between 0 and 1. From 0 it goes to 1; from 1 it would go to 2, which the next line
    // turns into 0. The orders 3 to 5 show as 0 and so go to 1 as well.
    order = order >= 3 && order <= 5 ? 1u : (order + 1) % 3;
    if (order == 2) order = 0;
    IMenuBattle* battle = menu::Battle();
    SMenuForce force{};
    if (battle) {
      battle->SetForceOrder(slot, order);
      if (battle->GetForce(slot, &force) && force.leader >= 0) {
        const u32 leader = static_cast<u32>(force.leader);
        // The leader's earlier move is dropped with the old order: its move words are zeroed and
        // its route is marked clean before the update flag is raised.
        battle->SetOfficerMoveWords(leader, 0, 0);
        battle->SetOfficerRouteDirty(leader, false);
        battle->RaiseOfficerUpdateFlag(leader);
      }
    }
    if (IMenuBattleMap* map = menu::BattleMap()) map->RaiseRouteWordBits(kRouteWordBit);
    return 3;
  }
  return 0;
}

void CForceOrderPart::Draw(u32 layer) {
  if (IsHidden()) return;
  const u8 alpha = GetAlpha();
  f32 r[4] = {rect[0], rect[1], rect[0] + fc_kOrderBoxSize[0], rect[1] + fc_kOrderBoxSize[1]};
  ApplySlide(r);
  // Taken after the slide has moved the rectangle, so that everything placed relative to `at`
  // slides with the box.
  const f32 at[2] = {r[0], r[1]};
  DrawCommonFrame62(r, layer, alpha);
  const f32 band[4] = {at[0] + 30, at[1] + 42, at[0] + 798, at[1] + 102};
  DrawCommonFrame56(band, layer, fc_kNameBand);
  // The name icon keeps its proportions at the box's height, right-aligned.
  if (const SUiSpriteRecord* icon = GetMenuSheetSprite(fc_kNameIcon)) {
    const SUiSpriteRect& row = GetSpriteRect(*icon);
    const f32 h = 36.0f;
    // A sprite of 100 x 50 gets 36 * 100 / 50 = 72 pixels. Wider ones are squeezed into 72, and a
    // sprite of height 0 is drawn 36 wide instead of dividing by zero.
    const f32 w = row.h ? h * static_cast<f32>(row.w) / static_cast<f32>(row.h) : h;
    fc_SpriteAt(icon, at, 120 - (w < 72.0f ? w : 72.0f), 54, 120, 90, layer, alpha);
  }
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetAlpha(alpha);
  p.SetColor(67);
  fc_FitSize(p, name, 36, 360);
  (void)p.Print(name, at[0] + 126, at[1] + 54, layer);
  fc_SpriteAt(UiCharacterPortrait(UiPlayerPerson(slot), slot), at, 24, 108, 180, 288, layer, alpha);
  const u32 shown = ShownOrder();
  if (shown < 3) fc_SpriteAt(GetCommonSprite(fc_kOrderIcon[shown]), at, 180, 108, 400, 168, layer, alpha);
  fc_SpriteAt(GetMenuSheetSprite(fc_kSmallIcon), at, 352, 120, 388, 156, layer, alpha);
  fc_SpriteAt(GetCommonSprite(fc_kSmallFrame), at, 376, 110, 412, 158, layer, alpha);
  if (shown < 3) {
    if (const char* text = g_MenuTextBank.GetText(fc_kOrderTextList, fc_kOrderText[shown])) {
      p.size = p.lineHeight = 30;
      p.wrapWidth = 600;
      p.lineSpacing = 6;
      p.SetColor(51);
      (void)p.Print(text, at[0] + 186, at[1] + 168, layer);
      // The wrap is lifted again so that the title and target line below are measured and printed
      // as single lines.
      p.wrapWidth = kNoWrap;
    }
  }
  const f32 barA[4] = {at[0] + 216, at[1] + 270, at[0] + 360, at[1] + 318};
  const f32 barB[4] = {at[0] + 348, at[1] + 306, at[0] + 740, at[1] + 318};
  DrawCommonBar121(barA, layer, alpha);
  DrawCommonBar122(barB, layer, alpha);
  if (const char* title = g_MenuTextBank.GetText(fc_kOrderTextList, fc_kTitleText)) {
    p.SetColor(52);
    fc_FitSize(p, title, 30, 60);
    (void)p.Print(title, at[0] + 246, at[1] + 282, layer);
  }
  // The target line: the leader's target officer while it is on the field,
  // else the no-target text.
  IMenuBattle* battle = menu::Battle();
  SMenuForce force{};
  SMenuOfficer leader{}, target{};
  char line[kNameBytes] = {};
  i32 colour = 51;
  // The chain stops at the first missing piece, so `target` is read only once it has been filled.
  // Any failure, or a shown order other than 0, leads to the no-target text.
  if (shown == 0 && battle && battle->GetForce(slot, &force) && force.leader >= 0 &&
      battle->GetOfficer(static_cast<u32>(force.leader), &leader) && leader.hasTarget &&
      battle->GetOfficer(leader.targetOfficer, &target) && fc_IsTargetShown(target)) {
    battle->GetOfficerName(leader.targetOfficer, line, sizeof line);
    colour = target.side == 0 ? 132 : 133;
  } else if (const char* text = g_MenuTextBank.GetText(fc_kOrderTextList, fc_kNoTargetText)) {
    (void)CTextPrinter::CopyText(line, sizeof line, text);
  }
  // Guarantees an end to the text before it is measured and printed, whichever branch filled the
  // buffer.
  line[kNameBytes - 1] = '\0';
  p.SetColor(colour);
  fc_FitSize(p, line, 36, 360);
  (void)p.Print(line, at[0] + 366, at[1] + 276, layer);
  p.ResetStyle();
}

// ---- the officer lists -----------------------------------------------------------------------------

u32 CFieldOfficerList::Update(f32 dt) {
  (void)CMenuPart::Update(dt);
  // Only the list whose cursor is shown takes input, so the two lists do not both move on the same
  // pad.
  if (state != kOpen || !showCursor || !count) return 0;
  const u32 pressed = UiGetPad(pad).repeat;
  const i32 last = static_cast<i32>(count) - 1;
  // With no selection, an up or down press starts from row 0. Rows stop at both ends and do not
  // wrap, and the sound plays only when the row really changes.
  i32 row = selected < 0 ? 0 : selected;
  if (pressed & kUiButtonUp) row = row > 0 ? row - 1 : 0;
  if (pressed & kUiButtonDown) row = row < last ? row + 1 : last;
  if (row != selected) {
    selected = row;
    UiPlaySe(kSeCursor);
  }
  // Shifts the window just far enough to hold the selection. With three visible rows and firstRow
  // 0, selecting row 3 makes firstRow 3 + 1 - 3 = 1.
  if (selected >= 0 && static_cast<u32>(selected) < firstRow) firstRow = static_cast<u32>(selected);
  if (selected >= 0 && static_cast<u32>(selected) >= firstRow + kVisibleRows)
    firstRow = static_cast<u32>(selected) + 1 - kVisibleRows;
  if (scrollBar && selected >= 0) scrollBar->SetPosition(selected);
  return 0;
}

void CFieldOfficerList::Draw(u32 layer) {
  if (IsHidden() || !count) return;
  const u8 alpha = GetAlpha();
  IMenuBattle* battle = menu::Battle();
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  for (u32 i = 0; i < kVisibleRows && firstRow + i < count; ++i) {
    f32 r[4];
    std::memcpy(r, rowRects[i], sizeof r);
    ApplySlide(r);
    const f32 bar[4] = {r[0], r[1], r[0] + 264, r[1] + 72};
    if (showCursor && selected == static_cast<i32>(firstRow + i)) {
      DrawCommonBar55(bar, layer, alpha);
      // The selected bar is drawn a second time, additively, for the pulsing glow. Normal mode
      // must be queued again, or what follows on this layer would be added too.
      QueueAdditiveRenderMode(layer);
      DrawCommonBar55(bar, layer, fc_PulseAlpha(255.0f));
      QueueNormalRenderMode(layer);
    } else {
      DrawCommonBar54(bar, layer, alpha);
    }
    if (!battle) continue;
    const u32 officer = officers[firstRow + i];
    SMenuOfficer o{};
    char name[64] = {};
    battle->GetOfficerName(officer, name, sizeof name);
    name[sizeof name - 1] = '\0';
    // An officer whose record cannot be read gets colour 51, the same as one of neither side.
    p.SetColor(battle->GetOfficer(officer, &o) ? fc_NameColour(o.side) : 51);
    p.SetAlpha(alpha);
    fc_FitSize(p, name, 24, 204);
    p.alignment = 2;
    (void)p.Print(name, r[0] + 132, r[1] + 36, layer);  // centred in (30, 24)-(234, 48)
    // Set back before the next pass so that the next name is measured with the default alignment.
    p.alignment = 0;
  }
  p.ResetStyle();
}

// ---- the page --------------------------------------------------------------------------------------

bool CFieldCommandPage::OnInit(orgl::IMemoryAllocator* allocator) {
  orderBox = CreateForceOrderPart(allocator);
  infoPanel = CreateStageInfoPanel(allocator);
  for (u32 k = 0; k < 2; ++k) {
    sidePanels[k] = CMenuScrollBar::Create(allocator);
    lists[k] = CreateFieldOfficerList(allocator);
    // Each list keeps a pointer to its bar in order to move it with the selection. The page still
    // owns both, so OnTerm destroys the lists before the bars.
    if (lists[k]) lists[k]->scrollBar = sidePanels[k];
  }
  return orderBox && infoPanel && sidePanels[0] && sidePanels[1] && lists[0] && lists[1];
}

// The panel is borrowed: the page opens, steps, draws and closes it, but OnTerm does not destroy
// it. The info panel gets the same pointer.
void CFieldCommandPage::SetMapPanel(CMenuMapPanel* panel) {
  mapPanel = panel;
  if (infoPanel) infoPanel->SetMapPanelNoLabels(panel, kInfoMode);
}

void CFieldCommandPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CFieldOfficerList*& list : lists) {
    CMenuObject::Destroy(allocator, list);
    list = nullptr;
  }
  for (CMenuScrollBar*& bar : sidePanels) {
    CMenuObject::Destroy(allocator, bar);
    bar = nullptr;
  }
  CMenuObject::Destroy(allocator, infoPanel);
  infoPanel = nullptr;
  CMenuObject::Destroy(allocator, orderBox);
  orderBox = nullptr;
}

// The order of steps counts. SetPlayer fixes the force and order, the layout gives the grid, the
// grid gives cell size and area, and the cursor needs all of these. The lists come after the
// cursor because they hold the officers in its cell.
void CFieldCommandPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  // -1 means no row remembered yet; Decide then starts at row 0. There is one entry per player,
  // picked by the lowest bit of `param`.
  rememberedRows[0] = rememberedRows[1] = -1;
  selectMode = 0;
  orderBox->rect[0] = fc_kOrderBoxAt[0];
  orderBox->rect[1] = fc_kOrderBoxAt[1];
  orderBox->SetPlayer(param);
  if (mapPanel) {
    mapPanel->slideKind = CMenuMapPanel::kFaded;
    mapPanel->timer = 0.0f;
    mapPanel->Open();
    mapPanel->SetLayout(kMapLayout);
    (void)mapPanel->GetLayoutRect(grid, kMapLayout);
  } else {
    std::memcpy(grid, CMenuMapPanel::kMapRects[kMapLayout], sizeof grid);
  }
  cellSize[0] = CMenuMapPanel::GetLayoutWidth(kMapLayout);
  cellSize[1] = CMenuMapPanel::GetLayoutHeight(kMapLayout);
  // A map without a cursor-area record allows the whole grid.
  area[0] = area[1] = 1;
  // Adding a half before the cast rounds the quotient, so a grid slightly narrower than a whole
  // number of cells does not lose its last column.
  area[2] = static_cast<u8>((grid[2] - grid[0]) / cellSize[0] + 0.5f);
  area[3] = static_cast<u8>((grid[3] - grid[1]) / cellSize[1] + 0.5f);
  IMenuBattle* battle = menu::Battle();
  IMenuBattleMap* map = menu::BattleMap();
  u8 record[4] = {};
  if (battle && map && battle->GetCursorArea(map->GetMapIndex(), record)) {
    // The record comes from map data: its part inside the grid is the area
    // (the cursor never leaves the grid, and a shade outside it would lie
    // over the other panels).
    for (u32 k = 0; k < 2; ++k) {
      const i32 cells = area[k + 2];
      // With 10 columns, a record of first 8 and count 255 gives first 8 and end min(263, 11) =
      // 11, so 3 columns remain. A first beyond the grid becomes 11 with count 0, an empty area.
      const i32 first = std::clamp<i32>(record[k], 1, cells + 1);
      const i32 end = std::clamp<i32>(record[k] + record[k + 2], first, cells + 1);
      area[k] = static_cast<u8>(first);
      area[k + 2] = static_cast<u8>(end - first);
    }
  }
  activeList = 0;
  PlaceCursorOnForce();
  previousCursor[0] = cursor[0];
  previousCursor[1] = cursor[1];
  FillLists(false);
  voiceHandle = 0;
  infoPanel->Setup(param);
  g_BlinkPulse.Start();
}

// Returns -1 without a battle, force or leader. When `out` is given it also returns -1 if the
// officer's record cannot be read, so a result of 0 or more means `out` is filled.
i32 CFieldCommandPage::CommandedLeader(SMenuOfficer* out) {
  IMenuBattle* battle = menu::Battle();
  SMenuForce force{};
  if (!battle || !battle->GetForce(orderBox->slot, &force) || force.leader < 0) return -1;
  if (out && !battle->GetOfficer(static_cast<u32>(force.leader), out)) return -1;
  return force.leader;
}

void CFieldCommandPage::PlaceCursorAtForcePosition() {
  // The top left is set first, so that the early returns below leave the cursor on a valid cell.
  cursor[0] = grid[0];
  cursor[1] = grid[1];
  IMenuBattle* battle = menu::Battle();
  SMenuForce force{};
  const u32 f = static_cast<u32>(CommandedForceOf(orderBox));
  if (!battle || !battle->GetForce(f, &force) || force.leader < 0) return;
  SMenuRouteCell cell{};
  // A force outside the route grid keeps the top left.
  if (force.position[0] < 0 || force.position[1] < 0) return;
  // Negative positions had to be sorted out beforehand: the cast cuts towards zero, so a force
  // half a cell off the grid would otherwise land in cell 0.
  if (!battle->GetRouteCell(static_cast<i32>(force.position[0] / kWorldCell),
                            static_cast<i32>(force.position[1] / kWorldCell), &cell))
    return;
  // The cell record's column and row count from 1, so column 1 sits at the grid's left edge.
  const f32 x = grid[0] + static_cast<f32>(cell.column - 1) * cellSize[0];
  const f32 y = grid[1] + static_cast<f32>(cell.row - 1) * cellSize[1];
  // A record naming a cell off the command grid keeps the top left.
  if (x < grid[0] || y < grid[1] || x + cellSize[0] > grid[2] + 0.5f || y + cellSize[1] > grid[3] + 0.5f) return;
  cursor[0] = x;
  cursor[1] = y;
}

void CFieldCommandPage::OnLast() {
  if (mapPanel) mapPanel->SetLayout(kClosedMapLayout);
}

void CFieldCommandPage::PlaceCursorOnForce() {
  IMenuBattle* battle = menu::Battle();
  SMenuForce force{};
  SMenuOfficer leader{}, target{};
  const u32 f = static_cast<u32>(CommandedForceOf(orderBox));
  const u32 shown = orderBox->ShownOrder();
  // Order 2 always goes by the force's position, and so does a leader that cannot be read.
  // Otherwise a living target officer comes before the leader's move goal, and only while order 0
  // is shown.
  if (shown == 2 || !battle || !battle->GetForce(f, &force) || force.leader < 0 ||
      !battle->GetOfficer(static_cast<u32>(force.leader), &leader)) {
    PlaceCursorAtForcePosition();
    return;
  }
  i32 column = 0, row = 0;
  if (shown == 0 && leader.hasTarget && battle->GetOfficer(leader.targetOfficer, &target) &&
      !OfficerStateBytesHave(target.flagBytes, eOS_ELIMINATED)) {
    column = target.gridCell[0] - 1;
    row = target.gridCell[1] - 1;
  } else {
    column = static_cast<i32>(leader.moveGoal[0] / kWorldCell) - 1;
    row = static_cast<i32>(leader.moveGoal[1] / kWorldCell) - 1;
  }
  // A target with gridCell (0, 0) gives -1 and -1 and counts as having no place, so the force's
  // own position is used. A single -1 puts the cursor at the top left.
  if (column == -1 && row == -1) {
    PlaceCursorAtForcePosition();
    return;
  }
  if (column == -1 || row == -1) {
    cursor[0] = grid[0];
    cursor[1] = grid[1];
    return;
  }
  const f32 x = grid[0] + static_cast<f32>(column) * cellSize[0];
  const f32 y = grid[1] + static_cast<f32>(row) * cellSize[1];
  if (x < grid[0] || y < grid[1] || x >= grid[2] || y >= grid[3]) {
    PlaceCursorAtForcePosition();
    return;
  }
  cursor[0] = x;
  cursor[1] = y;
}

// Half a cell is added so that the cell's middle is tested, which absorbs small float errors. With
// cells 48 wide, a grid at 100 and x 196, (24 + 96) / 48 = 2.5 is cut to 2, and the result is
// column 3, counted from 1.
i32 CFieldCommandPage::ColumnAt(f32 x) const {
  return static_cast<i32>((cellSize[0] / 2 + x - grid[0]) / cellSize[0]) + 1;
}
i32 CFieldCommandPage::RowAt(f32 y) const {
  return static_cast<i32>((cellSize[1] / 2 + y - grid[1]) / cellSize[1]) + 1;
}

// `area` holds first column, first row, number of columns and number of rows. First 2 with count 6
// allows 2 to 7; a count of 0 allows nothing.
bool CFieldCommandPage::InAllowedArea(i32 column, i32 row) const {
  return column >= area[0] && column < area[0] + area[2] && row >= area[1] && row < area[1] + area[3];
}

// Decides whether an officer may be chosen as a target and, if so, gives its screen point in `at`.
// The lists, the fort test and the shading all rest on this one rule. A result of false means `at`
// must not be used.
bool CFieldCommandPage::EligibleOfficerPoint(u32 officer, i32 sideQuery, f32 at[2]) {
  IMenuBattle* battle = menu::Battle();
  SMenuOfficer o{};
  if (!battle || !battle->GetOfficer(officer, &o)) return false;
  const u8* b = o.flagBytes;
  if (!OfficerStateBytesHave(b, eOS_IN_USE) ||
      OfficerStateBytesHave(b, eOS_ELIMINATED | eOS_WITHDRAWN | eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN | eOS_PERSON_1477))
    return false;
  // Slot 0 tests eOS_PLAYER1 itself and slot 1 the bit above it, so the officer with the commanded
  // slot's bit is not offered as a target.
  if (OfficerStateBytesHave(b, u64{eOS_PLAYER1} << orderBox->slot)) return false;
  if (!o.hasTroop || (o.troopFlags & (fc_kTroopGone | fc_kTroopBit20))) return false;
  // One of three is enough: troop bit 5, the state word, or a leader troop on the field at stage
  // point level 1 to 6.
  if (!(o.troopFlags & fc_kTroopBit5) && !o.stateWord &&
      !(o.leaderTroopOnField && o.stagePointLevel >= 1 && o.stagePointLevel <= 6))
    return false;
  if (o.side != 0 && o.side != 1) return false;
  if (sideQuery == kSideQueryOne && o.side != 1) return false;
  if (sideQuery == kSideQueryZero && o.side != 0) return false;
  if (!mapPanel) return false;
  // Troops with bit 21 are placed by the second of the officer's two positions.
  const u32 second = (o.troopFlags & fc_kCharaLedTroop) ? 1 : 0;
  return mapPanel->WorldToScreen(at, o.positions[second]);
}

// Edges belong to both cells beside them.
bool CFieldCommandPage::InColumn(f32 x, i32 column) const {
  const f32 left = grid[0] + static_cast<f32>(column - 1) * cellSize[0];
  // Both ends are included, so an officer exactly on a border appears in the lists of both cells,
  // and one on a corner in those of four.
  return x >= left && x <= left + cellSize[0];
}
bool CFieldCommandPage::InRow(f32 y, i32 row) const {
  const f32 top = grid[1] + static_cast<f32>(row - 1) * cellSize[1];
  return y >= top && y <= top + cellSize[1];
}

bool CFieldCommandPage::IsEligibleOfficer(u32 officer, i32 column, i32 row, i32 sideQuery) {
  f32 at[2] = {};
  return EligibleOfficerPoint(officer, sideQuery, at) && InColumn(at[0], column) && InRow(at[1], row);
}

// Columns and rows count from 1 here, while the route cells and map flags count from 0. The limit
// of 256 keeps `column - 1` within a byte; a larger column would wrap round and test the wrong
// flag.
CFieldCommandPage::ECell CFieldCommandPage::CellKind(i32 column, i32 row) {
  IMenuBattle* battle = menu::Battle();
  SMenuRouteCell cell{};
  if (!battle || !battle->GetRouteCell(column - 1, row - 1, &cell) || !cell.walkable) return ECell::kClosed;
  // The cell must also be a cell of the battle map's current map.
  if (column < 1 || column > 256 || !mapPanel || !mapPanel->TestMapIconFlag(static_cast<u8>(column - 1), row - 1))
    return ECell::kClosed;
  if (!cell.fort) return ECell::kOpen;
  const u32 shown = orderBox->ShownOrder();
  // Under orders 1 and 2 a fort is closed whoever stands there. Otherwise it is left to the
  // caller, since it is open only with an eligible officer in it.
  return shown == 1 || shown == 2 ? ECell::kClosed : ECell::kFort;
}

// DrawMain shades by the same rule but finds the officers through FindOfficerCells. A change to
// what makes a fort targetable must be made in both, or the shading will not match what Decide
// accepts.
bool CFieldCommandPage::IsCellTargetable(i32 column, i32 row) {
  const ECell kind = CellKind(column, row);
  if (kind != ECell::kFort) return kind == ECell::kOpen;
  for (u32 n = 0; n < kMenuOfficerCount; ++n)
    if (IsEligibleOfficer(n, column, row, kSideQueryAny)) return true;
  return false;
}

// Sets an officer's bit for the area's columns and for its rows separately. The officer is in a
// cell when the bit is in both sets, so a fort needs just one AND. Indices count from the area's
// first column and row.
void CFieldCommandPage::FindOfficerCells(SOfficerCells* cells) {
  for (auto& set : cells->columns) set.reset();
  for (auto& set : cells->rows) set.reset();
  for (u32 n = 0; n < kMenuOfficerCount; ++n) {
    f32 at[2] = {};
    if (!EligibleOfficerPoint(n, kSideQueryAny, at)) continue;
    // The loop goes on after a match because an officer on a border belongs to two columns.
    for (i32 c = 0; c < area[2]; ++c)
      if (InColumn(at[0], area[0] + c)) cells->columns[static_cast<u32>(c)].set(n);
    for (i32 r = 0; r < area[3]; ++r)
      if (InRow(at[1], area[1] + r)) cells->rows[static_cast<u32>(r)].set(n);
  }
}

void CFieldCommandPage::FillLists(bool restore) {
  // Candidates first: a list left without any keeps its old rows while it
  // slides out; the update resets them once it is hidden.
  u32 found[2][CFieldOfficerList::kRows];
  u32 counts[2] = {};
  const i32 column = ColumnAt(cursor[0]), row = RowAt(cursor[1]);
  // Orders 3-5 show as 0: a force sent at an officer can be sent again.
  if (orderBox->ShownOrder() == 0) {
    for (u32 n = 0; n < kMenuOfficerCount; ++n) {
      // Side 1 goes to list 0 and side 0 to list 1. 2 stands for neither and is skipped, as are
      // officers beyond a list's kRows.
      const u32 k = IsEligibleOfficer(n, column, row, kSideQueryOne) ? 0u
                    : IsEligibleOfficer(n, column, row, kSideQueryZero) ? 1u
                                                                         : 2u;
      if (k < 2 && counts[k] < CFieldOfficerList::kRows) found[k][counts[k]++] = n;
    }
  }
  activeList = 0;
  // Only side-0 officers: list 1 takes the first column and is active.
  const bool onlyZero = !counts[0] && counts[1];
  if (onlyZero) activeList = 1;
  for (u32 k = 0; k < 2; ++k) {
    CFieldOfficerList* list = lists[k];
    CMenuScrollBar* bar = sidePanels[k];
    list->Select(-1);
    list->showCursor = 0;
    listShown[k] = counts[k] ? 1 : 0;
    if (!counts[k]) {
      // A list still on screen is closed and keeps its rows for the slide; UpdateMain clears it
      // once it is hidden.
      if (list->IsHidden()) list->Clear();
      else list->Close();
      if (!bar->IsHidden()) bar->Close();
      continue;
    }
    list->Clear();
    for (u32 i = 0; i < counts[k]; ++i) (void)list->Add(found[k][i]);
    // The place is the column on screen, not the list's index: with only side-0 officers, list 1
    // moves to place 0, so no gap stays at the left.
    const u32 place = onlyZero ? 0 : k;
    for (u32 i = 0; i < CFieldOfficerList::kVisibleRows; ++i) {
      std::memcpy(list->rowRects[i], fc_kListRows[i], sizeof list->rowRects[i]);
      list->rowRects[i][0] += fc_kListColumnStep * static_cast<f32>(place);
      list->rowRects[i][2] += fc_kListColumnStep * static_cast<f32>(place);
    }
    list->pad = param;
    list->firstRow = 0;
    // The side panel stays hidden while every row fits.
    const f32 barAt[2] = {fc_kSidePanelAt[0] + fc_kListColumnStep * static_cast<f32>(place), fc_kSidePanelAt[1]};
    bar->SetGeometry(barAt, fc_kSidePanelSize, static_cast<i32>(list->count),
                     static_cast<i32>(CFieldOfficerList::kVisibleRows), 0, CMenuScrollBar::kStyleSprites);
    // A list already open or opening gets its new rows in place. Without this test it would slide
    // in afresh at each step of the cursor.
    if (!list->IsOpen() && !list->IsOpening()) {
      list->slideKind = kSlideLeft;
      list->timer = 0.0f;
      list->Open();
    }
  }
  if (restore) lists[activeList]->Select(rememberedRows[param & 1]);
}

void CFieldCommandPage::MoveCursor() {
  const S_UI_PAD padState = UiGetPad(param);
  static constexpr u32 kDirs[4] = {fc_kButtonUp, fc_kButtonDown, fc_kButtonLeft, fc_kButtonRight};
  static constexpr i32 kStep[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  // Under order 2 the cursor stays on the force. Only a fresh press is answered with the refusal
  // sound, and just once for several directions.
  if (orderBox->ShownOrder() == 2) {
    for (u32 bit : kDirs)
      if (padState.pressed & bit) {
        UiPlaySe(kSeRefuse);
        break;
      }
    return;
  }
  previousCursor[0] = cursor[0];
  previousCursor[1] = cursor[1];
  // Directions are tried as up, down, left, right, and the first one found ends the loop, so there
  // are no diagonal steps.
  for (u32 d = 0; d < 4; ++d) {
    const bool pressed = (padState.pressed & kDirs[d]) != 0;
    if (!pressed && !(padState.repeat & kDirs[d])) continue;
    f32 x = cursor[0], y = cursor[1];
    bool moved = false, edge = false;
    // Walks on over cells outside the allowed area until one is allowed, for at most
    // kMaxExtraSteps + 1 cells. A place reached by wrapping is tested in the same way and may be
    // passed over too.
    for (u32 step = 0; step <= kMaxExtraSteps && !moved && !edge; ++step) {
      x += static_cast<f32>(kStep[d][0]) * cellSize[0];
      y += static_cast<f32>(kStep[d][1]) * cellSize[1];
      const bool outside = x < grid[0] - 0.5f || x + cellSize[0] > grid[2] + 0.5f || y < grid[1] - 0.5f ||
                           y + cellSize[1] > grid[3] + 0.5f;
      if (outside && !pressed) {
        // A held direction stops at the grid's edge.
        edge = true;
        break;
      }
      if (outside) {
        // A press that leaves the grid on the left comes back in the last column of the same row;
        // the other three sides work likewise.
        if (x < grid[0] - 0.5f) x = grid[2] - cellSize[0];
        else if (x + cellSize[0] > grid[2] + 0.5f) x = grid[0];
        if (y < grid[1] - 0.5f) y = grid[3] - cellSize[1];
        else if (y + cellSize[1] > grid[3] + 0.5f) y = grid[1];
      }
      moved = InAllowedArea(ColumnAt(x), RowAt(y));
    }
    if (moved) {
      cursor[0] = x;
      cursor[1] = y;
      UiPlaySe(kSeCursor);
    } else if (!edge) {
      // Nothing allowed within reach: back on the force.
      PlaceCursorAtForcePosition();
      UiPlaySe(kSeRefuse);
    }
    break;
  }
  // Compared with the position before the move, so the lists are rebuilt only when the cell has
  // changed, also when the cursor was sent back to the force.
  if (cursor[0] != previousCursor[0] || cursor[1] != previousCursor[1]) FillLists(false);
}

void CFieldCommandPage::SwitchLists() {
  const u32 pressed = UiGetPad(param).pressed;
  const bool left = (pressed & fc_kButtonLeft) != 0, right = (pressed & fc_kButtonRight) != 0;
  if (!left && !right) return;
  const bool canGo = (left && activeList == 1 && listShown[0]) || (right && activeList == 0 && listShown[1]);
  // The side-0-only layout has list 1 in the first column and nothing to go to.
  if (!canGo || (listShown[1] && !listShown[0])) {
    UiPlaySe(kSeRefuse);
    return;
  }
  CFieldOfficerList* from = lists[activeList];
  CFieldOfficerList* to = lists[activeList ^ 1u];
  // Keeps the cursor at the same height on screen. Row 4 in a list scrolled to 2 is offset 2,
  // which in a list scrolled to 0 selects row 2.
  const i32 offset = from->selected >= 0 ? from->selected - static_cast<i32>(from->firstRow) : 0;
  to->Select(static_cast<i32>(to->firstRow) + offset);
  from->Select(-1);
  from->showCursor = 0;
  to->showCursor = 1;
  activeList ^= 1u;
  for (u32 k = 0; k < 2; ++k) {
    if (!listShown[k]) continue;
    // Ends any slide still running, so that the cursor does not enter a moving list.
    lists[k]->Show();
    if (lists[k]->count > CFieldOfficerList::kVisibleRows) sidePanels[k]->Show();
  }
  UiPlaySe(kSeCursor);
}

// Puts the lists back to how they look outside select mode: no selection, no cursor and no slide.
// What is visible follows `listShown`, which the last FillLists set.
void CFieldCommandPage::ShowListsAtOnce() {
  for (u32 k = 0; k < 2; ++k) {
    CFieldOfficerList* list = lists[k];
    list->Select(-1);
    list->showCursor = 0;
    if (listShown[k]) {
      list->Show();
      if (list->count > CFieldOfficerList::kVisibleRows) sidePanels[k]->Show();
    } else {
      list->Hide();
      sidePanels[k]->Hide();
    }
  }
}

void CFieldCommandPage::PlayLeaderVoice() {
  IMenuBattle* battle = menu::Battle();
  SMenuOfficer leader{};
  // The handle of the last voice is kept so that repeated orders do not start a second voice over
  // one still playing.
  if (!battle || battle->IsVoicePlaying(voiceHandle) || CommandedLeader(&leader) < 0) return;
  // The pitch is stored in hundredths: 50 becomes 0.5.
  voiceHandle = battle->PlayGroupVoice(leader.voiceGroup, kVoiceIndex, kVoiceVariant,
                                       static_cast<f32>(leader.voicePitch) / 100.0f);
}

void CFieldCommandPage::Decide() {
  IMenuBattle* battle = menu::Battle();
  if (!battle) return;
  const u32 slot = orderBox->slot;
  const i32 leader = CommandedLeader();
  if (selectMode) {
    CFieldOfficerList* list = lists[activeList];
    // A row outside the list is ignored without a sound, before `officers` is indexed with it.
    if (list->selected < 0 || static_cast<u32>(list->selected) >= list->count) return;
    UiPlaySe(kSeDecide);
    const u32 officer = list->officers[list->selected];
    rememberedRows[param & 1] = list->selected;
    battle->SetForceOrder(slot, 3);
    orderBox->order = 3;
    // An order goes to an officer or to a cell, not both: the force's target cell is set to (-1,
    // 0) here, and the branch for a cell sets the officer to -1.
    battle->SetForceTargetCell(slot, -1, 0);
    if (leader >= 0) {
      const u32 l = static_cast<u32>(leader);
      battle->SetOfficerTarget(l, static_cast<i32>(officer));
      battle->SetOfficerMoveWords(l, 3, 1);
      // With X at 0 the goal fails the one-cell test in UpdateRoutePreview, so an old goal is not
      // drawn as the destination.
      battle->SetOfficerMoveGoalX(l, 0.0f);
      battle->SetOfficerRouteDirty(l, true);
      battle->RaiseOfficerUpdateFlag(l);
    }
    selectMode = 0;
    ShowListsAtOnce();
    PlayLeaderVoice();
    return;
  }
  const i32 column = ColumnAt(cursor[0]), row = RowAt(cursor[1]);
  if (!IsCellTargetable(column, row)) return;
  const u32 order = orderBox->ShownOrder();
  if (order == 1) {
    UiPlaySe(kSeDecide);
    battle->SetForceTargetCell(slot, column - 1, row - 1);
  } else if (order == 0) {
    UiPlaySe(kSeDecide);
    CFieldOfficerList* list = lists[activeList];
    // With officers in the cell the first decide sends no order; it only moves the control into
    // the list. A list on its way out does not count, and the order then goes to the cell.
    if (listShown[activeList] && !list->IsClosing()) {
      selectMode = 1;
      list->Select(rememberedRows[param & 1] >= 0 ? rememberedRows[param & 1] : 0);
      list->showCursor = 1;
      list->Show();
      if (list->count > CFieldOfficerList::kVisibleRows) sidePanels[activeList]->Show();
      // The other list ends its slide at once.
      CFieldOfficerList* other = lists[activeList ^ 1u];
      if (other->IsOpening()) other->Show();
      else if (other->IsClosing()) other->Hide();
      return;
    }
    battle->SetForceOrder(slot, 3);
    orderBox->order = 3;
    battle->SetForceTargetCell(slot, column - 1, row - 1);
    if (leader >= 0) battle->SetOfficerTarget(static_cast<u32>(leader), -1);
  } else {
    UiPlaySe(kSeRefuse);
    return;
  }
  // The force's own order and target cell are already stored, so a force without a leader still
  // keeps them; only the leader's move is left out.
  if (leader < 0) return;
  const u32 l = static_cast<u32>(leader);
  // The goal is the cell's centre in world units.
  const f32 goal[2] = {(static_cast<f32>(column - 1) + 0.5f) * kWorldCell, (static_cast<f32>(row - 1) + 0.5f) * kWorldCell};
  battle->SetOfficerMoveGoal(l, goal);
  // The second word is 0 for a cell and 1 for an officer. The update flag is raised after goal,
  // words and route have been set.
  battle->SetOfficerMoveWords(l, 3, 0);
  battle->SetOfficerRouteDirty(l, true);
  battle->RaiseOfficerUpdateFlag(l);
  PlayLeaderVoice();
}

void CFieldCommandPage::Cancel() {
  UiPlaySe(kSeCancel);
  // In select mode cancel only goes back to the map cursor; the page stays open, and the order box
  // and the lists keep their contents.
  if (selectMode) {
    selectMode = 0;
    ShowListsAtOnce();
    return;
  }
  g_BlinkPulse.Stop();
  orderBox->Close();
  for (u32 k = 0; k < 2; ++k) {
    if (!lists[k]->IsHidden()) lists[k]->Close();
    if (!sidePanels[k]->IsHidden()) sidePanels[k]->Close();
  }
  if (!infoPanel->IsHidden()) infoPanel->Close();
  if (g_pMenuBanner) g_pMenuBanner->Close();
  if (g_pCaptionBar) g_pCaptionBar->Close();
  if (mapPanel) mapPanel->Close();
  CloseWithResult(2);
}

void CFieldCommandPage::UpdateInput(f32) {
  const S_UI_PAD padState = UiGetPad(param);
  // Cancel is tested first, so a frame with both buttons pressed gives no order.
  if (padState.pressed & menu::CancelButtonMask()) {
    Cancel();
    return;
  }
  if (padState.pressed & menu::DecideButtonMask()) Decide();
}

void CFieldCommandPage::UpdateRoutePreview() {
  IMenuBattleMap* map = menu::BattleMap();
  SMenuOfficer leader{};
  IMenuBattle* battle = menu::Battle();
  if (!map || !battle || CommandedLeader(&leader) < 0) return;
  // Point 0 is the leader and point 1 the destination. Order 0 prefers the target officer and
  // takes the goal only when it is at least one cell from 0 on both axes. Order 1 takes the goal
  // as it is, and other orders set no preview.
  const u32 shown = orderBox->ShownOrder();
  routePoints[0][0] = leader.position[0];
  routePoints[0][1] = leader.position[1];
  SMenuOfficer target{};
  if (shown == 0 && leader.hasTarget && battle->GetOfficer(leader.targetOfficer, &target)) {
    routePoints[1][0] = target.position[0];
    routePoints[1][1] = target.position[1];
  } else if ((shown == 0 && (leader.moveGoal[0] >= kWorldCell || leader.moveGoal[0] <= -kWorldCell) &&
              (leader.moveGoal[1] >= kWorldCell || leader.moveGoal[1] <= -kWorldCell)) ||
             shown == 1) {
    routePoints[1][0] = leader.moveGoal[0];
    routePoints[1][1] = leader.moveGoal[1];
  } else {
    return;
  }
  map->SetRoutePreview(routePoints[1], routePoints[0], orderBox->slot);
}

u32 CFieldCommandPage::UpdateMain(f32 dt) {
  for (u32 k = 0; k < 2; ++k) {
    (void)lists[k]->Step(dt);
    (void)sidePanels[k]->Step(dt);
  }
  // The box is stepped before its result is read, so a changed order takes effect on cursor and
  // lists in the same frame. The cursor is then moved from its new place.
  orderResult = orderBox->Step(dt);
  (void)infoPanel->Step(dt);
  if (mapPanel) (void)mapPanel->Step(dt);
  UpdateRoutePreview();
  if (IsOpen()) {
    if (orderResult == 3) {
      selectMode = 0;
      PlaceCursorOnForce();
      previousCursor[0] = cursor[0];
      previousCursor[1] = cursor[1];
      FillLists(false);
      if (orderBox->ShownOrder() == 2) PlayLeaderVoice();
    }
    for (CFieldOfficerList* list : lists)
      if (list->IsHidden()) list->Clear();
    if (!selectMode) MoveCursor();
    else SwitchLists();
  }
  if (IMenuBattle* battle = menu::Battle()) battle->StopRouteTableBuild();
  return 0;
}

void CFieldCommandPage::DrawMain(u32 layer) {
  const u8 alpha = GetAlpha();
  // Shade and lines fade with the page: at full alpha 255 they get 63 and 127.
  const u8 shade[4] = {fc_kShade[0], fc_kShade[1], fc_kShade[2], static_cast<u8>(alpha / 4)};
  const u8 line[4] = {fc_kGridLine[0], fc_kGridLine[1], fc_kGridLine[2], static_cast<u8>(alpha / 2)};
  const f32 left = grid[0] + static_cast<f32>(area[0] - 1) * cellSize[0];
  const f32 top = grid[1] + static_cast<f32>(area[1] - 1) * cellSize[1];
  // Officers are placed in the area's columns and rows once a frame; a fort
  // cell is then one look-up, not a pass over every officer. A column's run
  // of shaded cells is one rectangle: the area's bytes allow 255 x 255
  // cells, and a 2-D rectangle costs far more than a cell's test.
  SOfficerCells officers;
  // Officers are looked up at the first fort cell, so an area without forts does not pay for the
  // pass. The sets hold for this one draw only.
  bool officersFound = false;
  const auto shaded = [&](i32 c, i32 r) {
    const ECell kind = CellKind(area[0] + c, area[1] + r);
    if (kind != ECell::kFort) return kind == ECell::kClosed;
    if (!officersFound) FindOfficerCells(&officers);
    officersFound = true;
    // A fort is shaded when no officer has its bit in both the column and the row set.
    return !(officers.columns[static_cast<u32>(c)] & officers.rows[static_cast<u32>(r)]).any();
  };
  for (i32 c = 0; c < area[2]; ++c) {
    const f32 x = left + static_cast<f32>(c) * cellSize[0];
    for (i32 r = 0; r < area[3];) {
      if (!shaded(c, r)) {
        ++r;
        continue;
      }
      const i32 first = r;
      // Takes in the following shaded rows: with rows 2, 3 and 4 shaded the loop stops at r = 5,
      // and one rectangle runs from the top of row 2 to the top of row 5.
      while (++r < area[3] && shaded(c, r)) {
      }
      const f32 y = top + static_cast<f32>(first) * cellSize[1];
      const f32 yEnd = top + static_cast<f32>(r) * cellSize[1];
      (void)g_Renderer2D.FillRectXY(x, y, x + cellSize[0], yEnd, shade, 6, true);
    }
  }
  const f32 right = left + static_cast<f32>(area[2]) * cellSize[0];
  const f32 bottom = top + static_cast<f32>(area[3]) * cellSize[1];
  // Runs to the count itself, as a grid of n columns has n + 1 lines.
  for (i32 c = 0; c <= area[2]; ++c) {
    const f32 x = left + static_cast<f32>(c) * cellSize[0];
    (void)g_Renderer2D.DrawLine(x, top, x, bottom, line, 12, 6);
  }
  for (i32 r = 0; r <= area[3]; ++r) {
    const f32 y = top + static_cast<f32>(r) * cellSize[1];
    (void)g_Renderer2D.DrawLine(left, y, right, y, line, 12, 6);
  }
  // The cursor: its top left at the top left of a 96-pixel square centred
  // on the cell; it glows while the player may move it.
  if (const SUiSpriteRecord* sprite = GetCommonSprite(kCursorSprite)) {
    const f32 cx = cursor[0] + cellSize[0] / 2 - fc_kCursorSquare / 2;
    const f32 cy = cursor[1] + cellSize[1] / 2 - fc_kCursorSquare / 2;
    (void)g_Renderer2D.DrawSpriteNatural(*sprite, cx, cy, 9, alpha, nullptr);
    // The glow shows exactly when MoveCursor could act: page open, no list entered and an order
    // other than 2.
    if (orderBox->ShownOrder() != 2 && !selectMode && IsOpen()) {
      QueueAdditiveRenderMode(9);
      (void)g_Renderer2D.DrawSpriteNatural(*sprite, cx, cy, 9, fc_PulseAlpha(alpha * fc_kPulseBoost), nullptr);
      QueueNormalRenderMode(9);
    }
  }
  if (mapPanel) mapPanel->Render(layer);
  orderBox->Render(layer);
  for (u32 k = 0; k < 2; ++k) {
    lists[k]->Render(layer);
    sidePanels[k]->Render(layer);
  }
  infoPanel->Render(layer);
}

CMenuWindow* CreateFieldCommandPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CFieldCommandPage>(allocator);
}
CForceOrderPart* CreateForceOrderPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CForceOrderPart>(allocator);
}
CFieldOfficerList* CreateFieldOfficerList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CFieldOfficerList>(allocator);
}
