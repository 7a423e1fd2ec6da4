/*
 * Shows the goals of one exploration area with gauges and counts and, after a battle, the rewards
 * for levels newly reached. ReadExplorationGoal is the common gate: the cell, the panel and the
 * reward list take a goal's thresholds and rewards from it, and skip the goal when it returns
 * false. Setup must run before the page opens, because OnOpen reads what it stored. In result mode
 * a first press swaps the area panel for the reward list, or closes the page if nothing was
 * earned, and a second press closes it. A tutorial pop-up can hold back input before that.
 */
#include "game/menu/result/exploration_goals_page.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/common/item_detail_panel.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace exploration_goals_local {

constexpr u32 kMenuList = 6, kMaterialNames = 17;
// Indexed by goal kind, so FormatGoalName turns away kinds above 3 before using it.
constexpr u32 kGoalNameEntries[4] = {277, 278, 279, 280};
constexpr u32 kRewardKindEntries[3] = {379, 380, 381};
constexpr u32 kSeparatorEntry = 0;
constexpr u32 kThresholdColour = 51, kHeaderColour = 65, kHeaderOutline = 66;
constexpr u8 kFullColour[3] = {255, 208, 64};
constexpr u8 kFillColour[3] = {96, 192, 255};
constexpr u8 kTitleBarColour[3] = {48, 56, 96};

// Copies the bytes because p may point to an odd address, where a direct u16 read is not allowed.
u16 ReadU16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void SpriteAt(u32 n, f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha) {
  // A sprite number without a record draws nothing.
  if (const SUiSpriteRecord* s = GetCommonSprite(n)) {
    const f32 box[4] = {l, t, r, b};
    g_Renderer2D.DrawSpriteInRect(*s, box, layer, alpha, nullptr, true);
  }
}

void NumberAt(u32 value, f32 x, f32 y, f32 w, f32 h, u32 colour, u32 layer, u8 alpha) {
  char text[16];
  // Capped at the largest int, so a huge count cannot print as a negative number. Ten digits and
  // the end mark fit in text.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(std::min<u32>(value, 0x7FFFFFFF)));
  DrawFittedLine(text, x, y, w, h, colour, layer, alpha);
}

// The reward's name: a material's (none past the material count) or the
// fixed text of kinds 1-3; empty for other kinds.
const char* RewardName(u32 kind, i32 id) {
  if (kind == 0) return id >= 0 && static_cast<u32>(id) < kMaterialCount ? g_MainTextBank.GetText(kMaterialNames, static_cast<u32>(id)) : "";
  // Kind 1 takes entry 379 and kind 3 entry 381; the id plays no part for these kinds.
  if (kind >= 1 && kind <= 3) return g_MenuTextBank.GetText(kMenuList, kRewardKindEntries[kind - 1]);
  return "";
}

// The pop-up is a shared global that may not exist, and no pop-up counts as none showing.
bool PopupUp() { return g_pPopupPanel && !g_pPopupPanel->IsHidden(); }

}  // namespace exploration_goals_local
namespace egl = exploration_goals_local;

// ---- goal data ------------------------------------------------------------------------------------

bool ReadExplorationGoal(u32 area, u32 goal, SGoalView* out) {
  assert(out);
  *out = SGoalView{};
  // out has already been reset, so a false return leaves an empty view and not the previous goal's
  // data.
  if (area >= kExplorationAreaCount || goal >= kGoalsPerRow) return false;
  const S_GOAL_DEFINITION* d = g_GoalTable.GetGoal(area, goal);
  // A level count of 0 means no goal here. Refusing it guarantees levels >= 1 on success, which
  // callers rely on when they index thresholds[levels - 1].
  if (!d || d->levelCount == 0) return false;
  out->kind = d->kind;
  out->event = d->event;
  // Capped so that loops up to levels stay inside the fixed arrays.
  out->levels = std::min<u32>(d->levelCount, kGoalLevelLimit);
  // Copies the slots past levels too, so readers must stop at levels and not at the array's end.
  for (u32 k = 0; k < kGoalLevelLimit; ++k) {
    out->thresholds[k] = d->thresholds[k];
    const u8* record = d->levelRecords[k];
    out->rewards[k] = SGoalReward{egl::ReadU16(record), egl::ReadU16(record + 2), egl::ReadU16(record + 4)};
  }
  return true;
}

u32 ExplorationGoalCount(u32 area, u32 goal) { return g_ProgressData.GetGoalValue(area, goal); }

// Maps finished levels plus the part of the next one to 0..1. Level 1 with ratio 0.5 of 3 levels
// gives 1.5 / 3 = 0.5. At level 3 of 3 any further ratio is clamped away, and 0 levels returns
// before the division.
f32 GoalFillFraction(u32 level, f32 ratio, u32 levels) {
  if (levels == 0) return 0.0f;
  const f32 reached = std::clamp(static_cast<f32>(level) + std::clamp(ratio, 0.0f, 1.0f), 0.0f, static_cast<f32>(levels));
  return reached / static_cast<f32>(levels);
}

// Spaces the badges evenly, with the last at 468: three levels are 156 apart, two are 234 apart. A
// badge is 48 wide, so the last ends at 516, the width the area panel gives a cell (444 to 960).
u32 GoalBadgeLefts(u32 levels, f32 out[kGoalLevelLimit]) {
  switch (std::min(levels, kGoalLevelLimit)) {
    case 1:
      out[0] = 468;
      return 1;
    case 2:
      out[0] = 234;
      out[1] = 468;
      return 2;
    case 3:
      out[0] = 156;
      out[1] = 312;
      out[2] = 468;
      return 3;
    default:
      // Leaves out unwritten, which is harmless only because the caller loops up to the returned
      // count.
      return 0;
  }
}

void FormatGoalName(const SGoalView& goal, char* out, u32 size) {
  assert(out && size > 0);
  out[0] = '\0';
  if (goal.kind > 3) return;
  const char* format = g_MenuTextBank.GetText(egl::kMenuList, egl::kGoalNameEntries[goal.kind]);
  // Starts empty and stays so for kinds 2 and 3, and for a material number past the count. It is
  // still passed as the format's one string.
  char name[128] = {};
  if (goal.kind == 0) GetPersonDisplayName(goal.event, name, sizeof name, true, 0);
  if (goal.kind == 1 && goal.event < kMaterialCount)
    std::snprintf(name, sizeof name, "%s", g_MainTextBank.GetText(egl::kMaterialNames, goal.event));
  const char* strings[1] = {name};
  S_FORMAT_ARGS args;
  args.strings = strings;
  args.stringCount = 1;
  (void)FormatText(out, size, format, args);
}

// ---- the goal cell --------------------------------------------------------------------------------

void CExplorationGoalCell::Draw(u32 layer) {
  SGoalView goalView;
  // SetArea gives cells an area past the end when the panel has none, and this read then fails, so
  // nothing is drawn.
  if (!ReadExplorationGoal(area, goal, &goalView)) return;
  const u8 alpha = GetAlpha();
  // Uses rect without adding a slide, because the area panel writes coordinates that already
  // include it.
  const f32 x = rect[0], y = rect[1];
  const f32 band[4] = {x, y + 12, x + kWidth, y + 36};
  g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(kFrameSprite), band[0], band[1], band[2], band[3], 15, 25, layer,
                                    alpha, nullptr, 1.0f);
  const u32 level = g_ProgressData.GetGoalLevel(area, goal);
  const f32 fraction = GoalFillFraction(level, g_ProgressData.GetGoalRatio(area, goal), goalView.levels);
  if (fraction > 0.0f) {
    // The full colour appears only when the last level is reached, where the fraction is exactly
    // 1.
    const u8* c = fraction >= 1.0f ? egl::kFullColour : egl::kFillColour;
    const u8 colour[4] = {c[0], c[1], c[2], alpha};
    // The same band as the frame with its right edge pulled in: a fraction of 0.5 ends it at the
    // middle.
    g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(kFillSprite), band[0], band[1],
                                      band[0] + (band[2] - band[0]) * fraction, band[3], 15, 25, layer, alpha, colour,
                                      1.0f);
  }
  f32 lefts[kGoalLevelLimit];
  const u32 badges = GoalBadgeLefts(goalView.levels, lefts);
  for (u32 k = 0; k < badges; ++k) {
    const f32 bx = x + lefts[k];
    egl::SpriteAt(kBadgeSprite, bx, y, bx + 48, y + 48, layer, alpha);
    // Badge k stands for level k + 1, so level 2 marks badges 0 and 1. The mark reaches 6 past the
    // badge on both sides.
    if (level >= k + 1) egl::SpriteAt(kReachedSprite, bx - 6, y, bx + 54, y + 48, layer, alpha);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(goalView.thresholds[k]));
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.size = p.lineHeight = 18;
    f32 width = 0;
    p.MeasureWidth(text, &width, nullptr, 1);
    p.SetColor(static_cast<i32>(egl::kThresholdColour));
    p.SetAlpha(alpha);
    // Centres the number over the badge: a width of 30 starts at bx - 3 + 12 = bx + 9, so its
    // middle is bx + 24, half of the 48 wide badge.
    p.Print(text, bx - 3 + (54 - width) / 2, y - 16, layer);
    p.ResetStyle();
  }
}

// ---- the area panel -------------------------------------------------------------------------------

void CExplorationAreaPanel::SetArea(i32 newArea) {
  // An area outside the table is stored as -1, so later code can test for one value.
  area = newArea >= 0 && static_cast<u32>(newArea) < kExplorationAreaCount ? newArea : -1;
  for (u32 g = 0; g < kGoalsPerRow; ++g) {
    cells[g].area = HasArea() ? static_cast<u32>(area) : kExplorationAreaCount;
    cells[g].goal = g;
    if (HasArea()) cells[g].Open();
  }
}

// Needs both a defined goal in the table and one that the saved progress marks as open.
bool CExplorationAreaPanel::IsGoalShown(u32 g) const {
  SGoalView goalView;
  return HasArea() && ReadExplorationGoal(static_cast<u32>(area), g, &goalView) &&
         g_ProgressData.IsGoalOpen(static_cast<u32>(area), g);
}

bool CExplorationAreaPanel::IsGoalComplete(u32 g) const {
  SGoalView goalView;
  if (!HasArea() || !ReadExplorationGoal(static_cast<u32>(area), g, &goalView)) return false;
  // Compares the raw count with the last level's threshold. The successful read above ensures
  // levels is at least 1, so the index cannot wrap.
  return ExplorationGoalCount(static_cast<u32>(area), g) >= goalView.thresholds[goalView.levels - 1];
}

void CExplorationAreaPanel::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const f32 x = r[0], y = r[1];
  const f32 frame[4] = {x, y, x + 1200, y + 486};
  DrawCommonFrame62(frame, layer, alpha);
  const f32 bar[4] = {x + 30, y + 42, x + 1170, y + 102};
  const u8 barColour[4] = {egl::kTitleBarColour[0], egl::kTitleBarColour[1], egl::kTitleBarColour[2], alpha};
  DrawCommonFrame56(bar, layer, barColour);
  // The frame and the title bar are drawn even without an area; the text and the goals need one.
  if (!HasArea()) return;
  const u32 a = static_cast<u32>(area);
  DrawFittedLine(g_GoalTable.GetRowText(a), x + 66, y + 54, 396, 36, kTitleColour, layer, alpha);
  for (u32 g = 0; g < kGoalsPerRow; ++g) {
    SGoalView goalView;
    // The goal is read again because IsGoalShown keeps its view to itself. A skipped goal leaves
    // its row blank, since oy follows g and not the number of rows drawn.
    if (!IsGoalShown(g) || !ReadExplorationGoal(a, g, &goalView)) continue;
    const f32 oy = y + kRowPitch * static_cast<f32>(g);
    char name[256];
    FormatGoalName(goalView, name, sizeof name);
    DrawFittedLine(name, x + 66, oy + 132, 360, 30, kNameColour, layer, alpha);
    CExplorationGoalCell& cell = cells[g];
    cell.rect[0] = x + 444;
    cell.rect[1] = oy + 120;
    cell.rect[2] = x + 960;
    cell.rect[3] = oy + 168;
    // Copied before drawing so that the cell is at the same point of the opening or closing
    // animation as the panel.
    cell.state = state;
    cell.timer = timer;
    cell.Draw(layer);
    egl::NumberAt(ExplorationGoalCount(a, g), x + 966, oy + 132, 72, 24, kNameColour, layer, alpha);
    DrawFittedLine(g_MenuTextBank.GetText(egl::kMenuList, egl::kSeparatorEntry), x + 1038, oy + 132, 24, 24,
                   kNameColour, layer, alpha);
    // Together with the count and separator before it, this reads as the count so far against the
    // last threshold.
    egl::NumberAt(goalView.thresholds[goalView.levels - 1], x + 1062, oy + 132, 72, 24, kNameColour, layer, alpha);
    if (IsGoalComplete(g)) egl::SpriteAt(kDoneSprite, x, oy + 108, x + 72, oy + 180, layer, alpha);
  }
}

// ---- the reward list ------------------------------------------------------------------------------

void CGoalRewardList::Clear() {
  // The base list's items and these rows share one index, so both must be emptied together.
  ResetRows();
  rowCount = 0;
  cursor = 0;
  firstVisible = 0;
  for (SRow& row : rows) row = SRow{};
}

bool CGoalRewardList::AddReward(const SGoalReward& reward, u32 goal) {
  // A full list refuses the reward and changes nothing.
  if (rowCount >= kRowCapacity) return false;
  SRow& row = rows[rowCount];
  row.kind = reward.kind;
  row.id = static_cast<i32>(reward.id);
  row.count = reward.count;
  row.goal = goal;
  row.flag = 0;
  std::snprintf(texts[rowCount], sizeof texts[rowCount], "%s", egl::RewardName(row.kind, row.id));
  // rowCount rises only after the base list has taken the text, so items and rows stay matched. A
  // refused row is simply overwritten by the next call.
  if (AddItem(texts[rowCount]) == kMaxItems) return false;
  ++rowCount;
  return true;
}

// Gives -1 for an empty list and for rewards that are not materials, which have no item to show in
// the detail box.
i32 CGoalRewardList::SelectedMaterial() const {
  if (cursor >= rowCount) return -1;
  const SRow& row = rows[cursor];
  return row.kind == 0 && row.id >= 0 && static_cast<u32>(row.id) < kMaterialCount ? row.id : -1;
}

void CGoalRewardList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  const u8 alpha = GetAlpha();
  // The headers are placed from rect by hand, so the slide has to be added here to keep them
  // moving with the rows.
  const f32 offset[2] = {GetSlideX(slideKind), GetSlideY(slideKind)};
  CTextPrinter& p = g_TextPrinter;
  for (u32 k = 0; k < 3; ++k) {
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    p.SetColor(static_cast<i32>(egl::kHeaderColour));
    p.SetEdge(3);
    p.SetOutlineColor(static_cast<i32>(egl::kHeaderOutline));
    p.SetAlpha(alpha);
    p.Print(g_MenuTextBank.GetText(egl::kMenuList, kHeaderEntries[k]), rect[0] + kColumns[k] + offset[0],
            rect[1] + 42 + offset[1], layer + 1);
  }
  p.ResetStyle();
}

void CGoalRewardList::DrawRowText(const f32 box[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) {
  const u32 item = RowItem(row);
  // Visible rows with no reward behind them draw nothing.
  if (item >= rowCount) return;
  const SRow& r = rows[item];
  const u8 alpha = GetAlpha();
  const u32 colour = highlighted ? highlightColour : normalColour;
  const f32 y = box[1] + offset[1], h = box[3] - box[1];
  const f32 x = rect[0] + offset[0];
  SGoalView goalView;
  // A row stores only its goal number, so the name is built from the list's area. FillRewardList
  // must therefore set area along with the rows.
  if (area >= 0 && ReadExplorationGoal(static_cast<u32>(area), r.goal, &goalView)) {
    char name[256];
    FormatGoalName(goalView, name, sizeof name);
    DrawFittedLine(name, x + kColumns[0], y, 420, h, colour, layer + 1, alpha);
  }
  const bool material = r.kind == 0 && r.id >= 0 && static_cast<u32>(r.id) < kMaterialCount;
  f32 nameX = x + kColumns[1];
  if (material) {
    const f32 icon[4] = {nameX, y, nameX + h, y + h};
    DrawItemKindIcon(static_cast<u32>(r.id), icon, layer + 1, colour, alpha);
    // Moves the name past the square icon, whose side is the row height: a height of 36 shifts it
    // by 42. Other kinds have no icon and start at the column.
    nameX += h + 6;
  }
  if (r.kind <= 3) DrawFittedLine(texts[item], nameX, y, 480, h, colour, layer + 1, alpha);
  egl::NumberAt(r.count, x + kColumns[2], y, 120, h, colour, layer + 1, alpha);
}

// ---- the page -------------------------------------------------------------------------------------

bool CExplorationGoalsPage::OnInit(orgl::IMemoryAllocator* allocator) {
  areaPanel = CreateMenuObject<CExplorationAreaPanel>(allocator);
  rewardList = CreateMenuObject<CGoalRewardList>(allocator);
  infoBox = CreateItemDetailPanel(allocator);
  infoPanel = CMenuScrollBar::Create(allocator);
  // The scroll bar is not among the three children; FillRewardList hands it to the list.
  if (!areaPanel || !rewardList || !infoBox || !infoPanel || !AllocChildren(allocator, 3)) return false;
  SetChild(0, areaPanel, kDefaultChildLayer, false, false, false, false);
  SetChild(1, rewardList, kDefaultChildLayer, true, false, false, false);
  SetChild(2, infoBox, kDefaultChildLayer, true, false, false, false);
  rewardList->headerRow = 1;
  return true;
}

void CExplorationGoalsPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (rewardList) {
    // Both pointers refer to the same bar, which is destroyed next, so the list has to let go of
    // it first.
    rewardList->scrollBar = nullptr;
    rewardList->infoPanel = nullptr;
  }
  CMenuObject::Destroy(allocator, infoPanel);
  CMenuObject::Destroy(allocator, infoBox);
  CMenuObject::Destroy(allocator, rewardList);
  CMenuObject::Destroy(allocator, areaPanel);
  infoPanel = nullptr;
  infoBox = nullptr;
  rewardList = nullptr;
  areaPanel = nullptr;
}

void CExplorationGoalsPage::Setup(u32 newPlayer, i32 newArea, u32 withTitleIcon, u32 asResult) {
  player = newPlayer;
  area = newArea;
  titleIconFlag = withTitleIcon;
  resultMode = asResult;
  // Result mode brings the saved goals up to date before FillRewardList compares them with the
  // levels at the battle's start. Plain viewing leaves them alone.
  if (resultMode && area >= 0 && static_cast<u32>(area) < kExplorationAreaCount)
    g_ProgressData.UpdateExplorationGoals(static_cast<u32>(area));
}

void CExplorationGoalsPage::OnOpen() {
  areaPanel->SetArea(area >= 0 && static_cast<u32>(area) < kExplorationAreaCount ? area : -1);
  for (u32 k = 0; k < 4; ++k) areaPanel->rect[k] = CExplorationAreaPanel::kRect[k];
  frameTimer = 0;
  // If the tutorial was seen before, the page starts as done and takes input at once.
  tutorialDone = g_GameFlags.IsSet(CPopupPanel::kSeenFlag + kTutorialPopup) ? 1 : 0;
  // Each opening starts with the goals again.
  listShown = 0;
  messageDone = 0;
  rewardList->Clear();
  rewardList->area = area;
  infoBox->SetItem(0, static_cast<u32>(CItemDetailPanel::kNoItem));
  captionMessage = resultMode ? kResultCaption : kViewCaption;
  iconGroup = titleIconFlag ? static_cast<i32>(kTitleIcon) : -1;
  iconIndex = -1;
}

// Blocks input during the delay as well as while the pop-up shows. Otherwise an early press could
// close the page before the tutorial appears.
bool CExplorationGoalsPage::WaitsForTutorial() const { return !tutorialDone || egl::PopupUp(); }

u32 CExplorationGoalsPage::UpdateMain(f32 dt) {
  if (!tutorialDone) {
    frameTimer += dt;
    if (frameTimer >= kTutorialFrames) {
      if (g_pPopupPanel) g_pPopupPanel->Show(param, static_cast<i32>(kTutorialPopup), 1, 1, 1, 1);
      // Set even when there is no pop-up panel, since WaitsForTutorial would otherwise hold back
      // input for good.
      tutorialDone = 1;
    }
  }
  // The pop-up is not a child of this page, so it has to be stepped here and rendered in DrawMain.
  if (egl::PopupUp()) (void)g_pPopupPanel->Step(dt);
  // The message waits for a pop-up: while its box is up the page is not stepped.
  if (resultMode && !messageDone && listShown && rewardList->RowCount() > 0 && rewardList->IsOpen() &&
      !egl::PopupUp()) {
    // Limits the message to one showing per opening; OnOpen clears the flag.
    messageDone = 1;
    ShowMessage(g_MenuTextBank.GetText(kMessageList, kMessageEntry), nullptr, kSeOpen);
  }
  // Keeps the detail box on the cursor's reward while the list is up.
  if (listShown && !infoBox->IsHidden()) infoBox->SetItem(0, static_cast<u32>(rewardList->SelectedMaterial()));
  return stepResult;
}

void CExplorationGoalsPage::UpdateInput(f32) {
  if (WaitsForTutorial()) return;
  const u32 pressed = UiGetPad(param).pressed;
  // Viewing ends on cancel with result 2. Result mode treats decide and cancel alike and ends with
  // 1.
  if (!resultMode) {
    if (pressed & menu::CancelButtonMask()) {
      UiPlaySe(kSeCancel);
      CloseWithResult(2);
    }
    return;
  }
  if (!(pressed & (menu::DecideButtonMask() | menu::CancelButtonMask()))) return;
  UiPlaySe(kSeDecide);
  // The second press lands here. The first falls through to fill the list, which closes the page
  // itself if nothing was earned.
  if (listShown) {
    CloseWithResult(1);
    return;
  }
  listShown = 1;
  (void)FillRewardList();
}

// Gathers the rewards first and touches the layout only if a level was gained; otherwise it closes
// the page and returns false.
bool CExplorationGoalsPage::FillRewardList() {
  rewardList->Clear();
  rewardList->area = area;
  SGoalReward slots[kRewardSlots];
  u32 goals[kRewardSlots] = {};
  u32 used = 0;
  bool earned = false;
  IMenuBattleResults* results = menu::BattleResults();
  const bool hasArea = area >= 0 && static_cast<u32>(area) < kExplorationAreaCount;
  for (u32 g = 0; hasArea && g < kGoalsPerRow; ++g) {
    const u32 a = static_cast<u32>(area);
    SGoalView goalView;
    if (!ReadExplorationGoal(a, g, &goalView) || !g_ProgressData.IsGoalOpen(a, g)) continue;
    // Without the battle's copy nothing is known to be new.
    const i32 start = results ? results->StartGoalLevel(a, g) : -1;
    // A negative start level gives nothing to compare with, so the goal is passed over.
    if (start < 0) continue;
    const u32 reached = g_ProgressData.GetGoalLevel(a, g);
    for (u32 level = 1; level <= goalView.levels; ++level) {
      // Keeps the levels above the start and up to the one reached: start 1 and reached 3 give
      // levels 2 and 3.
      if (reached < level || level <= static_cast<u32>(start)) continue;
      // Set before the count test, so a new level without a reward still opens the list. That list
      // may be empty, which is why UpdateMain asks for a row before showing its message.
      earned = true;
      const SGoalReward& reward = goalView.rewards[level - 1];
      if (reward.count == 0) continue;
      if (used < kRewardSlots) {
        slots[used] = reward;
        goals[used++] = g;
      }
      // Stands outside the slot test, so the pop-up comes even when the reward no longer fits the
      // list. While it is up, input and the message wait.
      if (reward.kind == 3 && g_pPopupPanel) g_pPopupPanel->Show(param, static_cast<i32>(kSpecialRewardPopup), 1, 1, 1, 1);
    }
  }
  if (!earned) {
    CloseWithResult(1);
    return false;
  }
  for (u32 k = 0; k < used; ++k) (void)rewardList->AddReward(slots[k], goals[k]);
  // Comes before the bar is placed, because the bar's position and height are read from the list's
  // rect.
  rewardList->SetLayout(kListX, kListY, kListWidth, kListRows, kListTextSize, kListRowHeight, 12, 90, 0, 0, 0);
  const f32 barAt[2] = {rewardList->rect[2] - 114, rewardList->rect[1] + 90};
  // Ends the bar 30 above the list's bottom: a rect from 200 to 800 puts the bar at 290 with a
  // height of 480.
  const f32 barSize[2] = {24, rewardList->rect[3] - 30 - barAt[1]};
  infoPanel->SetGeometry(barAt, barSize, static_cast<i32>(rewardList->RowCount()), kListRows, 0,
                         CMenuScrollBar::kStyleSprites);
  rewardList->infoPanel = infoPanel;
  rewardList->scrollBar = infoPanel;
  rewardList->inputOn = 1;
  rewardList->SetSelection(0, -1);
  areaPanel->Close();
  infoBox->rect[0] = kInfoAt[0];
  infoBox->rect[1] = kInfoAt[1];
  // Reads the cursor's row, so it has to follow SetSelection.
  infoBox->SetItem(0, static_cast<u32>(rewardList->SelectedMaterial()));
  infoBox->Open();
  return true;
}

void CExplorationGoalsPage::DrawMain(u32) {
  // Uses its own layer and not the one passed in.
  if (egl::PopupUp()) g_pPopupPanel->Render(kPopupLayer);
}

CMenuWindow* CreateExplorationGoalsPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CExplorationGoalsPage>(allocator);
}
