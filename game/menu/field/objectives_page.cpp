/*
 * Lists the battle's goals, shows the chosen one in a detail box and labels its officers and
 * points on a map panel. OnOpen fills the rows; since some goals are skipped, rowGoal leads from a
 * row back to its goal number. UpdateMain then follows the list cursor and, when the row changes,
 * updates the detail box and calls RefreshLabels. Labels are drawn only once Arrange has
 * succeeded, which labelsReady records. The map panel is handed in through SetMapPanel and is
 * opened, stepped, drawn and closed here, but not destroyed.
 */
#include "game/menu/field/objectives_page.h"

#include <cstring>

#include "game/battle/state/officer_record.h"
#include "game/menu/field/map_labels.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {
constexpr u32 ob_kHudSheet = 17218, ob_kHudGroup = 2;
constexpr u32 ob_kFlaggedIcon = 68, ob_kPlainIcon = 69, ob_kSecondIcon = 70;
// Offsets from the top left corner of a row's highlight band, giving an icon 84 by 84.
constexpr f32 ob_kIconBox[4] = {30, 18, 114, 102};
constexpr f32 ob_kDetailRect[4] = {204, 774, 924, 930};
constexpr f32 ob_kLabelRect[4] = {966, 360, 1230, 432};
constexpr f32 ob_kListAt[2] = {174, 234};
constexpr f32 ob_kListWidth = 828;
constexpr i32 ob_kFitWidth = 576;
// Offsets from the detail box's top left corner, not screen positions.
constexpr f32 ob_kDetailBars[3][4] = {{42, 48, 678, 60}, {42, 84, 678, 96}, {42, 120, 678, 132}};
constexpr f32 ob_kDetailWrap = 600;
constexpr u32 ob_kMaxDetailLines = 4;
// Officer states that keep an officer off the goal's labels.
constexpr u64 ob_kExcluded = eOS_WITHDRAWN | eOS_PERSON_1477;

// Returns null when the sheet is not there, and the list then leaves the icon out.
const SUiSpriteRecord* ob_HudSprite(u32 n) {
  const CUiResourceGroup& group = g_UiResourceGroups[ob_kHudGroup];
  return group.HasSheet(ob_kHudSheet) ? group.GetSprite(ob_kHudSheet, n) : nullptr;
}
}  // namespace

// ---- the list --------------------------------------------------------------------------------------

void CObjectiveList::ResetGoalRows() {
  ResetRows();
  for (u32 i = 0; i < kRows; ++i) {
    rowKind[i] = kNoKind;
    rowFlag[i] = 0;
  }
}

void CObjectiveList::Draw(u32 layer) {
  // The base list goes first, so the icons lie on top of its rows.
  CMenuListEx::Draw(layer);
  const u8 alpha = GetAlpha();
  for (u32 row = 0; row < kVisibleRows; ++row) {
    const u32 item = firstVisible + row;
    // The second test keeps the index inside rowKind and rowFlag, whatever the base list's count
    // is.
    if (item >= count || item >= kRows) break;
    u32 sprite = 0;
    // Only kinds 1 and 3 look at the row's flag; 2 and 4 share one icon. Other kinds, 0 and
    // kNoKind among them, have none, and the continue moves on to the next row of the loop.
    switch (rowKind[item]) {
      case 1:
      case 3:
        sprite = rowFlag[item] ? ob_kFlaggedIcon : ob_kPlainIcon;
        break;
      case 2:
      case 4:
        sprite = ob_kSecondIcon;
        break;
      default:
        continue;
    }
    const SUiSpriteRecord* icon = ob_HudSprite(sprite);
    if (!icon) continue;
    f32 band[4];
    // Takes the row on screen, not the item: with firstVisible 5, item 7 is drawn at row 2. A band
    // starting at (100, 200) puts the icon at {130, 218, 214, 302}.
    GetHighlightRect(band, static_cast<i32>(row));
    const f32 r[4] = {band[0] + ob_kIconBox[0], band[1] + ob_kIconBox[1], band[0] + ob_kIconBox[2],
                      band[1] + ob_kIconBox[3]};
    g_Renderer2D.DrawSpriteInRect(*icon, r, layer, alpha, nullptr, true);
  }
}

// ---- the detail box --------------------------------------------------------------------------------

f32 CObjectiveDetail::FitDetailSize(const char* text) {
  // Works on the shared printer and leaves the chosen size set in it. The caller sets wrap width
  // and line spacing beforehand, as Draw does, so that the measurement matches the print.
  CTextPrinter& p = g_TextPrinter;
  f32 size = 28.0f;
  for (;;) {
    p.size = p.lineHeight = size;
    u32 lines = 0;
    p.MeasureF(text, nullptr, nullptr, &lines, 1);
    // A text with four lines at 28 and 27 but three at 26 returns 26. Size 1 is accepted however
    // many lines remain, which ends the loop for very long text.
    if (lines < ob_kMaxDetailLines || size <= 1.0f) return size;
    size -= 1.0f;
  }
}

void CObjectiveDetail::Draw(u32 layer) {
  if (goal < 0) return;
  f32 at[4];
  GetRect(at);
  // The slide is applied before anything is placed, so frame, bars and text move together.
  ApplySlide(at);
  const u8 alpha = GetAlpha();
  // Only the left and top of the rectangle count here; the size is fixed at 720 by 156, which
  // agrees with ob_kDetailRect.
  const f32 frame[4] = {at[0], at[1], at[0] + 720, at[1] + 156};
  DrawCommonFrame63(frame, layer, alpha);
  f32 r[4];
  for (u32 i = 0; i < 2; ++i) {
    const f32* b = ob_kDetailBars[i];
    r[0] = at[0] + b[0], r[1] = at[1] + b[1], r[2] = at[0] + b[2], r[3] = at[1] + b[3];
    DrawCommonBar60(r, layer, alpha);
  }
  SMenuGoalDisplay display{};
  IMenuBattle* battle = menu::Battle();
  // A goal without a display slot shows its frame only.
  if (battle && battle->GetGoalDisplay(static_cast<u32>(goal), &display)) {
    // The detail is a fixed-size byte array printed as a C string, so an end is forced in case the
    // text fills it.
    display.detail[kMenuGoalDetailBytes - 1] = '\0';
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.lineSpacing = 8;
    p.wrapWidth = static_cast<i32>(ob_kDetailWrap);
    const f32 size = FitDetailSize(display.detail);
    p.size = p.lineHeight = size;
    p.SetColor(51);
    p.SetAlpha(alpha);
    p.Print(display.detail, at[0] + 60, at[1] + 24, layer);
    p.ResetStyle();
  }
  // Outside the block above, so the third bar is drawn even for a goal that has no display.
  const f32* b = ob_kDetailBars[2];
  r[0] = at[0] + b[0], r[1] = at[1] + b[1], r[2] = at[0] + b[2], r[3] = at[1] + b[3];
  DrawCommonBar60(r, layer, alpha);
}

// ---- the page --------------------------------------------------------------------------------------

bool CObjectivesPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CObjectiveList>(allocator);
  sidePanel = CMenuScrollBar::Create(allocator);
  detail = CreateMenuObject<CObjectiveDetail>(allocator);
  labels = CreateMapLabelList(allocator);
  // Three children only: the scroll bar is attached to the list in OnOpen once there are rows, and
  // the map panel stays outside the child table.
  if (!list || !sidePanel || !detail || !labels || !AllocChildren(allocator, 3)) return false;
  SetChild(0, list, kDefaultChildLayer, false, false, false, false);
  SetChild(1, detail, kDefaultChildLayer, true, false, false, false);
  SetChild(2, labels, kDefaultChildLayer, true, false, true, true);
  return true;
}

void CObjectivesPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, labels);
  CMenuObject::Destroy(allocator, detail);
  CMenuObject::Destroy(allocator, sidePanel);
  CMenuObject::Destroy(allocator, list);
  labels = nullptr;
  detail = nullptr;
  sidePanel = nullptr;
  list = nullptr;
}

void CObjectivesPage::SetMapPanel(CMenuMapPanel* panel) {
  mapPanel = panel;
  // The labels receive the panel only if they already exist, so SetMapPanel has to come after
  // OnInit.
  if (labels) labels->mapPanel = panel;
}

void CObjectivesPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  // Clears every row, so that CurrentGoal gives -1 when no goal is listed.
  for (i32& goal : rowGoal) goal = -1;
  currentRow = 0;
  goalCount = 0;
  std::memcpy(labels->rect, ob_kLabelRect, sizeof ob_kLabelRect);
  list->ResetGoalRows();
  list->SetLayout(ob_kListAt[0], ob_kListAt[1], ob_kListWidth, static_cast<i32>(CObjectiveList::kVisibleRows), 36,
                  36, 12.0f, 90.0f, 0, 0, 0);
  list->shrinkToFit = 1;
  list->widthLimit = ob_kFitWidth;
  detail->goal = -1;
  IMenuBattle* battle = menu::Battle();
  if (battle && battle->HasEventSystem()) {
    const u32 total = battle->GetGoalCount();
    for (u32 n = 0; n < total && goalCount < CObjectiveList::kRows; ++n) {
      SMenuGoal goal{};
      // Goals in states 0, 5, 3, 9 and 1 leave goals 0, 2 and 4 in rows 0, 1 and 2. Skipped goals
      // use up no row, so the limit counts listed goals only.
      if (!battle->GetGoal(n, &goal) || goal.state >= CObjectiveList::kNoKind) continue;
      // A goal without a display slot has no title and flag 0.
      SMenuGoalDisplay display{};
      const bool shown = battle->GetGoalDisplay(n, &display);
      const u32 row = goalCount++;
      list->rowKind[row] = goal.state;
      list->rowFlag[row] = shown && display.flag == 1 ? 1 : 0;
      // The title is kept in the page's own array because display ends with this pass of the loop.
      // The copy takes the whole field, so the last byte is then set to zero.
      std::memcpy(titles[row], shown ? display.title : "", shown ? kMenuGoalTitleBytes : 1);
      titles[row][kMenuGoalTitleBytes - 1] = '\0';
      (void)list->AddItem(titles[row]);
      rowGoal[row] = static_cast<i32>(n);
    }
    if (goalCount) {
      list->inputOn = 1;
      list->scrollBar = sidePanel;
      list->SetSelection(currentRow, -1);
      detail->goal = rowGoal[currentRow];
      std::memcpy(detail->rect, ob_kDetailRect, sizeof ob_kDetailRect);
      detail->timer = 0.0f;
      detail->Open();
    }
    // Runs with no goals too: row 0 then holds -1 and the labels are closed.
    RefreshLabels();
  }
  // Outside the event system test, so the map opens even when there are no goals to list.
  if (mapPanel) {
    mapPanel->slideKind = CMenuMapPanel::kFaded;
    mapPanel->SetLayout(kMapLayout);
    mapPanel->timer = 0.0f;
    mapPanel->Open();
  }
}

void CObjectivesPage::RefreshLabels() {
  const i32 goalIndex = CurrentGoal();
  IMenuBattle* battle = menu::Battle();
  SMenuGoal goal{};
  if (goalIndex < 0 || !battle || !battle->GetGoal(static_cast<u32>(goalIndex), &goal)) {
    labels->Close();
    return;
  }
  labels->Clear();
  for (u8 officer : goal.officers) {
    SMenuOfficer o{};
    // Unused entries can lie between used ones, so they are skipped rather than taken as the end.
    if (officer == kMenuGoalIndexNone || !battle->GetOfficer(officer, &o)) continue;
    if (OfficerStateBytesHave(o.flagBytes, ob_kExcluded)) continue;
    labels->Add(PackMapLabel(CMapLabelList::kOfficer, officer));
  }
  for (u8 point : goal.points) {
    // Officers were added first, so points get the slots left over: with eight slots and three
    // officers, five points fit.
    if (point == kMenuGoalIndexNone || labels->count >= CMapLabelList::kSlots) continue;
    labels->Add(PackMapLabel(CMapLabelList::kStagePoint, point));
  }
  // If the labels cannot be arranged yet, UpdateMain tries again at each step and DrawMain leaves
  // them out until then.
  labelsReady = labels->Arrange() ? 1 : 0;
  labels->timer = 0.0f;
  labels->Open();
}

void CObjectivesPage::UpdateInput(f32) {
  if (!(UiGetPad(0).pressed & menu::CancelButtonMask())) return;
  // The panel is not a child of this page, so closing the page does not stand in for closing it.
  if (mapPanel) mapPanel->Close();
  CloseWithResult(2);
  UiPlaySe(kSeCancel);
}

u32 CObjectivesPage::UpdateMain(f32 dt) {
  if (mapPanel) (void)mapPanel->Step(dt);
  (void)labels->Step(dt);
  if (!labelsReady) labelsReady = labels->Arrange() ? 1 : 0;
  // The second player's cursor is followed only while the list's main cursor is absent. The range
  // test below turns away a value that is no listed row.
  const i32 row = static_cast<i32>(list->player2Cursor != CMenuList::kNoCursor && list->cursor == CMenuList::kNoCursor
                                       ? list->player2Cursor
                                       : list->cursor);
  // Acting only on a change keeps the labels from being cleared and reopened at every step.
  if (goalCount && row != currentRow && row >= 0 && static_cast<u32>(row) < goalCount) {
    currentRow = row;
    detail->goal = rowGoal[currentRow];
    RefreshLabels();
  }
  return 0;
}

void CObjectivesPage::DrawMain(u32 layer) {
  // The map goes first so that the labels lie over it.
  if (mapPanel) mapPanel->Render(layer);
  if (labelsReady) labels->Render(layer);
}

CMenuWindow* CreateObjectivesPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CObjectivesPage>(allocator);
}
