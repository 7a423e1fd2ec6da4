/*
 * Lists the materials a goal can reward and tells collected ones from those still missing.
 * SetRewardGoal drives the page: it has the list fill its rows, sizes the scroll bar from the
 * result and links the two. The page draws frames, headings and separator bars, and the list
 * writes its row text over them, looking up the collected state anew at each draw. OnInit must
 * have succeeded first, because filling, stepping and drawing use both children without a null
 * check.
 */
#include "game/menu/battleentry/reward_list_page.h"

#include <algorithm>
#include <cstdio>

#include "game/data/campaign_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kRewardLabelList = 6, kRewardMaterialNames = 17, kRewardGoalConditions = 5;
constexpr u32 kRewardColumnLabels[3] = {33, 34, 35};
// The second and third headings stand over their cells: row text starts at 132, so the stars at
// +450 land on 582 and the count at +744 on 876.
constexpr f32 kRewardColumnX[3] = {168, 582, 876};
constexpr u32 kRewardLabelColour = 65, kRewardTextColour = 1, kRewardTitleColour = 68;
constexpr f32 kRewardRowTop = 90, kRewardRowPitch = 48, kRewardRowHeight = 36, kRewardRowLeft = 132,
              kRewardRowRight = 528;
// As tall as ten rows: nine pitches of 48 plus one row height of 36 give 468.
constexpr f32 kRewardBarAt[2] = {1008, 90}, kRewardBarSize[2] = {24, 468};
constexpr f32 kRewardPlate[4] = {396, 234, 534, 72};

void RewardSprite(u32 n, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha) {
  if (const SUiSpriteRecord* s = GetCommonSprite(n)) {
    const f32 r[4] = {x, y, x + w, y + h};
    g_Renderer2D.DrawSpriteInRect(*s, r, layer, alpha, nullptr, true);
  }
}

}  // namespace

// ---- the list ----------------------------------------------------------------------------------------

u32 CRewardList::Fill(i32 newGoal, const f32 at[2]) {
  goal = newGoal;
  ResetRows();
  cursor = 0;
  firstVisible = 0;
  const u32 n = GetGoalRewardMaterials(newGoal, materials);
  for (u32 k = 0; k < n; ++k) {
    // The text is cut to 63 bytes plus terminator. The buffer belongs to the list, so the string
    // given to AddItem stays in place until the next Fill.
    std::snprintf(names[k], sizeof names[k], "%s", g_MainTextBank.GetText(kRewardMaterialNames, materials[k]));
    (void)AddItem(names[k]);
  }
  // At most ten rectangles, however many materials there are. With the page at (408, 312), row 0
  // starts at (540, 402) and row 9 at y 834.
  for (u32 r = 0; r < n && r < kRectRows; ++r) {
    const f32 y = at[1] + kRewardRowTop + kRewardRowPitch * static_cast<f32>(r);
    const f32 row[4] = {at[0] + kRewardRowLeft, y, at[0] + kRewardRowRight, y + kRewardRowHeight};
    (void)AppendRect(row);
  }
  return n;
}

bool CRewardList::IsCollected(u32 m) const {
  if (goal < 0 || static_cast<u32>(goal) >= kGoalRows || m >= kRewardMaterials) return false;
  const S_GOAL_ROW_PROGRESS* progress = g_ProgressData.GetRow(static_cast<u32>(goal));
  if (!progress) return false;
  // The goal's collection condition: the first of its conditions of kind 3.
  for (u32 k = 0; k < kRewardGoalConditions; ++k) {
    const S_GOAL_DEFINITION* definition = g_GoalTable.GetGoal(static_cast<u32>(goal), k);
    if (!definition || definition->kind != eGOAL_COLLECTION) continue;
    // One bit per material, lowest first: material 25 is bit 1 of byte 3. A condition's definition
    // and its progress share the index k.
    return (progress->goals[k].data[m / 8] >> (m % 8)) & 1;
  }
  return false;
}

void CRewardList::DrawRowText(const f32 rect[4], const f32 offset[2], bool, u32 row, u32 layer) {
  const u32 item = RowItem(row);
  if (item >= count || item >= kRewardMaterials) return;
  const u32 m = materials[item];
  const u8 alpha = GetAlpha();
  const f32 x = rect[0] + offset[0], y = rect[1] + offset[1], h = rect[3] - rect[1];
  if (!IsCollected(m)) {
    DrawFittedLine(g_MenuTextBank.GetText(kRewardLabelList, kPlaceholderText), x, y, rect[2] - rect[0], h,
                   kRewardTextColour, layer, alpha);
    return;
  }
  DrawFittedLine(names[item], x, y, rect[2] - rect[0], h, kRewardTextColour, layer, alpha);
  const u8* grades = g_BattleEntryState.materialGrades;
  // Grade 0 already shows one star, grade 3 shows four, and ten is the ceiling. Without a grade
  // table each material counts as grade 0.
  const u32 stars = std::min<u32>((grades ? grades[m] : 0) + 1u, 10u);
  for (u32 k = 0; k < stars; ++k) RewardSprite(kGradeSprite, x + 450 + 36.0f * static_cast<f32>(k), y - 6, 48, 48, layer, alpha);
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(g_RosterData.m_materialStock[m]));
  DrawFittedLine(number, x + 744, y, 120, h, kRewardTextColour, layer, alpha);
}

u32 CRewardList::UpdateInput(u32 player) {
  const u32 held = UiGetPad(player).held;
  // Taken before the jumps, so a jump counts as a move even if the base class then reports none.
  const u32 old = cursor;
  if (count > 0 && (held & kHeldFirst)) cursor = std::min(firstVisible, count - 1);
  // With 12 items, 10 to a page and firstVisible 2, the two jumps go to items 2 and 11. If both
  // groups are held, this later one wins.
  if (count > 0 && (held & kHeldLast)) cursor = std::min(firstVisible + pageSize, count) - 1;
  const u32 moved = CMenuList::UpdateInput(player);
  return moved == 3 || cursor != old ? 3 : 0;
}

// ---- the page ----------------------------------------------------------------------------------------

bool CRewardListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  scrollBar = CMenuScrollBar::Create(allocator);
  if (!scrollBar) return false;
  rewardList = CreateMenuObject<CRewardList>(allocator);
  if (!rewardList) return false;
  for (u32 k = 0; k < 4; ++k) rect[k] = kRect[k];
  return true;
}

void CRewardListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The bar belongs to the page, so the list drops its pointer before either is destroyed.
  if (rewardList) rewardList->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, rewardList);
  CMenuObject::Destroy(allocator, scrollBar);
  rewardList = nullptr;
  scrollBar = nullptr;
}

void CRewardListPage::SetRewardGoal(i32 newGoal) {
  goal = newGoal;
  const f32 at[2] = {rect[0], rect[1]};
  // Must run before the bar is set up, which needs the new row count and page size.
  const u32 n = rewardList->Fill(newGoal, at);
  const f32 barAt[2] = {rect[0] + kRewardBarAt[0], rect[1] + kRewardBarAt[1]};
  scrollBar->SetGeometry(barAt, kRewardBarSize, static_cast<i32>(n), static_cast<i32>(rewardList->pageSize), 0,
                         CMenuScrollBar::kStyleSprites);
  rewardList->scrollBar = scrollBar;
  rewardList->SetSelection(0, -1);
  ShowEntryTitle(kTitleKind, 0);
  captionMessage = kCaption;
}

u32 CRewardListPage::Update(f32 dt) {
  scrollBar->Step(dt);
  (void)rewardList->Step(dt);
  return CMenuWindow::Update(dt);
}

void CRewardListPage::UpdateInput(f32) {
  if (UiGetPad(param).pressed & (menu::CancelButtonMask() | kButtonBack)) {
    CloseWithResult(2);
    UiPlaySe(kSeDecide);
  }
}

void CRewardListPage::OnClose() { rewardList->Close(); }

void CRewardListPage::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  // The title plate has fixed screen coordinates and takes no slide, unlike the frame below.
  const f32 plate[4] = {kRewardPlate[0], kRewardPlate[1], kRewardPlate[0] + kRewardPlate[2],
                        kRewardPlate[1] + kRewardPlate[3]};
  DrawCommonFrame57(plate, layer, alpha);
  if (goal >= 0 && static_cast<u32>(goal) < kGoalRows)
    DrawFittedLine(g_GoalTable.GetRowText(static_cast<u32>(goal)), plate[0] + 90, plate[1] + 18, 396, 36,
                   kRewardTitleColour, layer, alpha);
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  // GetRect gives position and size, but the frame call takes corners: at rest the right edge is
  // 408 + 1122 = 1530.
  const f32 frame[4] = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
  DrawCommonFrame62(frame, layer, alpha);
  for (u32 k = 0; k < 3; ++k)
    DrawFittedLine(g_MenuTextBank.GetText(kRewardLabelList, kRewardColumnLabels[k]), r[0] + kRewardColumnX[k],
                   r[1] + 48, 90, 30, kRewardLabelColour, layer, alpha);
  // Each bar is 12 high and ends where its row begins: bar 0 spans 78 to 90. All ten are drawn
  // even for a shorter list.
  for (u32 k = 0; k < 10; ++k) {
    const f32 bar[4] = {r[0] + 72, r[1] + 78 + 48.0f * static_cast<f32>(k), r[0] + 1002,
                        r[1] + 90 + 48.0f * static_cast<f32>(k)};
    DrawCommonBar60(bar, layer, alpha);
  }
  if (!rewardList->IsHidden()) rewardList->Render(layer);
  CMenuWindow::Draw(layer);
}

CRewardListPage* CreateRewardListPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CRewardListPage>(allocator);
}
