/*
 * Shows the stage's objectives, war lines and open goals as tabs of one dialog, together with a
 * portrait part and, if wanted, a labelled map. A map setter comes first and fixes the mode and
 * the label choice; Setup then collects the goals and picks the starting tab from them. After
 * that, Update turns dialog changes into a tab number, and Draw looks up the text for that tab
 * again each time. In a hidden scenario the dialog is left out, while the portrait and map parts
 * go on.
 */
#include "game/menu/field/stage_info_panel.h"

#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/names.h"
#include "game/data/text_bank.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

namespace {
constexpr f32 kInfoLabelRect[4] = {828, 204, 1092, 276};
constexpr f32 kInfoPortraitRect[4] = {1096, 96, 1656, 180};
constexpr u32 kInfoMapLayout = 2;
// In these pairs index 0 is the normal mode and index 1 is kModeGoalsOnly.
constexpr u32 kInfoNoGoalCaption[2] = {54, 61};
constexpr u32 kInfoGoalCaption[2] = {57, 58};
constexpr u32 kInfoFirstGoalTab[2] = {4, 2};
constexpr u32 kInfoFixedTabs[2] = {4, 2};
constexpr i32 kInfoTitleHeight = 30;
constexpr u32 kInfoTextColour = 51;
constexpr i32 kInfoDialogColour = 68, kInfoDialogOutline = 53;
constexpr f32 kInfoTextAt[2] = {60, 72};
constexpr f32 kInfoSecondLineY = 120;
constexpr f32 kInfoBars[2][4] = {{42, 102, 678, 114}, {42, 150, 678, 162}};
constexpr f32 kInfoBarLift = 8, kInfoThirdBarStep = 48;
constexpr u32 kInfoWarLineOffset = 58;  // u16 text ids at war record bytes 58-64

// Narrower than the test in CountOpenGoals: only state 0 earns a tab here, while states up to 4
// are counted there.
bool IsOpenFieldGoal(const SMenuGoal& goal) { return goal.state == 0; }
}  // namespace

// Returns -1 without a battle or event system, so callers can tell that apart from 0, a running
// battle with no matching goals.
i32 CountOpenGoals() {
  IMenuBattle* battle = menu::Battle();
  if (!battle || !battle->HasEventSystem()) return -1;
  i32 n = 0;
  const u32 count = battle->GetGoalCount();
  for (u32 k = 0; k < count; ++k) {
    SMenuGoal goal{};
    if (battle->GetGoal(k, &goal) && goal.state < 5) ++n;
  }
  return n;
}

bool CStageInfoPanel::Init(orgl::IMemoryAllocator* allocator) {
  labels = CreateMapLabelList(allocator);
  return labels != nullptr;
}

void CStageInfoPanel::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, labels);
  labels = nullptr;
  CMenuObject::Close();
}

void CStageInfoPanel::PlaceMapPanel(CMenuMapPanel* panel, u32 newMode, u32 keep) {
  mapPanel = panel;
  mode = newMode;
  std::memcpy(portrait.rect, kInfoPortraitRect, sizeof portrait.rect);
  CMenuMapPanel::ApplyVisibilityRule(&portrait.secondVisible, keep);
}

void CStageInfoPanel::SetMapPanel(CMenuMapPanel* panel, u32 newMode) {
  labelsWanted = 1;
  PlaceMapPanel(panel, newMode, UiFlowStateId() != eSTATE_EXPLORATION_MENU ? 1 : 0);
  labels->mapPanel = panel;
  labels->Clear();
  u32 entries[kMenuMapLabels];
  // Filled with empty labels first, so that without a battle map the list receives empty entries
  // instead of uninitialised values.
  for (u32& e : entries) e = PackMapLabel(CMapLabelList::kEmpty, 0);
  if (IMenuBattleMap* map = menu::BattleMap()) map->GetLabelEntries(entries);
  for (u32 e : entries) labels->Add(e);
  // Arranging may fail at this point. The result is remembered, Update tries again on each step,
  // and Draw leaves the labels out until it succeeds.
  labelsReady = labels->Arrange() ? 1 : 0;
  std::memcpy(labels->rect, kInfoLabelRect, sizeof kInfoLabelRect);
}

void CStageInfoPanel::SetMapPanelNoLabels(CMenuMapPanel* panel, u32 newMode) {
  labelsWanted = 0;
  PlaceMapPanel(panel, newMode, 1);
}

// Expects SetMapPanel or SetMapPanelNoLabels to have run, since it uses the stored panel, mode and
// label choice.
void CStageInfoPanel::Setup(u32 newPlayer) {
  player = newPlayer;
  const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(GetCurrentScenarioId());
  hidden = scenario && (scenario->flags & kHiddenScenarioBit) ? 1 : 0;

  // Open goals beyond the 22 entries are not collected.
  goalCount = 0;
  if (IMenuBattle* battle = menu::Battle(); battle && battle->HasEventSystem()) {
    const u32 count = battle->GetGoalCount();
    for (u32 k = 0; k < count && goalCount < kMaxGoals; ++k) {
      SMenuGoal goal{};
      // Stores the battle's goal index, not the goal's place among the open ones, because
      // GetTabText needs it to ask for the text.
      if (battle->GetGoal(k, &goal) && IsOpenFieldGoal(goal)) goals[goalCount++] = k;
    }
  }

  if (mapPanel) {
    mapPanel->timer = 0.0f;
    mapPanel->Open();
    if (labelsWanted) {
      mapPanel->SetLayout(kInfoMapLayout);
      mapPanel->visible = 1;
    }
  }
  // Leaves before the dialog is laid out, but after the map panel has been opened. Open also tests
  // hidden, so the dialog stays shut.
  if (hidden) {
    timer = 0.0f;
    dialog.timer = 0.0f;
    Open();
    return;
  }

  const f32 x = kOrigin[0], y = kOrigin[1];
  dialog.SetLayout(x + 72, y + 3, x + 102, y + 9, x + 195, y + 12, 330, 30, x + 546, y + 9, x + 612, y + 3);
  const u32 m = mode == kModeGoalsOnly ? 1 : 0;
  // Goal tabs follow the fixed ones: three goals give 3 + 4 = 7 tabs in normal mode and 3 + 2 = 5
  // in goals-only mode.
  dialog.SetHighlight(static_cast<i32>(player), goalCount + kInfoFixedTabs[m], 1);
  dialog.SetColors(kInfoDialogColour, kInfoDialogOutline, 0);
  titleHeight = kInfoTitleHeight;
  IMenuBattle* battle = menu::Battle();
  dialogStyle = battle && (battle->GetFieldFlagWord() & kNarrowDialogBit) ? 1 : 2;

  // Starts on the first goal if there is one, which is tab 4 or tab 2 depending on the mode, and
  // otherwise on the first objective.
  tab = goalCount == 0 ? 0 : kInfoFirstGoalTab[m];
  dialog.index = tab;
  dialog.SetLabel(g_MenuTextBank.GetText(kCaptionList, goalCount == 0 ? kInfoNoGoalCaption[m] : kInfoGoalCaption[m]));
  timer = 0.0f;
  dialog.timer = 0.0f;
  Open();
}

void CStageInfoPanel::Open() {
  state = kOpening;
  if (!hidden) dialog.Open();
  portrait.Open();
  if (labelsWanted) labels->Open();
}

void CStageInfoPanel::Close() {
  CMenuObject::Close();
  dialog.Close();
  portrait.Close();
}

u32 CStageInfoPanel::CaptionOfTab(u32 n) const {
  const bool goalsOnly = mode == kModeGoalsOnly;
  switch (n) {
    case 0: return goalsOnly ? 61 : 54;
    case 1: return goalsOnly ? 62 : 55;
    case 2: return goalsOnly ? 58 : 59;
    case 3: return goalsOnly ? 58 : 60;
    default: return goalsOnly ? 58 : 57;
  }
}

u32 CStageInfoPanel::Update(f32 dt) {
  const u32 dialogResult = dialog.Step(dt);
  (void)portrait.Step(dt);
  if (mapPanel) mapPanel->Step(dt);
  if (labelsWanted) {
    if (!labelsReady) labelsReady = labels->Arrange() ? 1 : 0;
    labels->Step(dt);
  }
  if (IsOpening() && IsAnimDone()) Show();
  if (IsClosing() && IsAnimDone()) Hide();
  // A change reported while the panel is opening or closing is not taken over: tab and caption
  // follow the dialog only in the open state.
  if (IsOpen() && dialogResult == CMenuDialog::kChanged) {
    tab = dialog.index;
    dialog.SetLabel(g_MenuTextBank.GetText(kCaptionList, CaptionOfTab(tab)));
    return CMenuDialog::kChanged;
  }
  return 0;
}

const char* CStageInfoPanel::WarLine(u32 n) {
  const i32 war = menu::CurrentWarIndex();
  if (war < 0 || n >= 4) return nullptr;
  const S_WAR_RECORD* record = g_WarTable.GetRecord(static_cast<u32>(war));
  if (!record) return nullptr;
  u16 id = 0;
  std::memcpy(&id, reinterpret_cast<const u8*>(record) + kInfoWarLineOffset + 2 * n, sizeof id);
  return id == kNoText ? nullptr : g_MainTextBank.GetText(kWarLineList, id);
}

bool CStageInfoPanel::GetTabText(u32 n, char* out, u32 size) const {
  if (size) out[0] = '\0';
  IMenuBattle* battle = menu::Battle();
  if (!battle) return false;
  if (n < 2) return battle->GetObjectiveText(out, size, n);
  const bool goalsOnly = mode == kModeGoalsOnly;
  // Tabs 2 and 3 hold war lines in normal mode and have no single text, so DrawTabText handles
  // them separately.
  if (!goalsOnly && n < 4) return false;
  // Removes the fixed tabs: tab 5 in normal mode and tab 3 in goals-only mode both lead to
  // goals[1].
  const u32 g = n - (goalsOnly ? 2 : 4);
  return g < goalCount && battle->GetGoalText(out, size, goals[g]);
}

// Shrinks the text a point at a time until it takes fewer than kFitLines lines or reaches size 1.
// The printer keeps the resulting size and wrapping, which DrawTabText relies on when it prints
// straight afterwards.
f32 CStageInfoPanel::FitText(const char* text, u32* lines) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.lineHeight = kTextSize;
  p.lineSpacing = kTextSpacing;
  p.wrapWidth = kTextWrap;
  p.size = kTextSize;
  u32 n = 0;
  for (;;) {
    p.Measure(text, nullptr, nullptr, &n, 1);
    if (n < kFitLines || p.size <= 1.0f) break;
    p.size -= 1.0f;
  }
  if (lines) *lines = n;
  return p.size;
}

void CStageInfoPanel::DrawTabText(const f32 origin[2], u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  u32 lines = 0;
  if (mode != kModeGoalsOnly && (tab == 2 || tab == 3)) {
    // War lines print unfitted.
    p.ResetStyle();
    p.size = p.lineHeight = kTextSize;
    p.lineSpacing = kTextSpacing;
    p.SetColor(kInfoTextColour);
    p.SetAlpha(alpha);
    const u32 first = (tab - 2) * 2;
    if (const char* line = WarLine(first)) p.Print(line, origin[0] + kInfoTextAt[0], origin[1] + kInfoTextAt[1], layer);
    if (const char* line = WarLine(first + 1)) p.Print(line, origin[0] + kInfoTextAt[0], origin[1] + kInfoSecondLineY, layer);
  } else {
    char text[kTextBytes];
    if (GetTabText(tab, text, sizeof text)) {
      (void)FitText(text, &lines);
      p.SetColor(kInfoTextColour);
      p.SetAlpha(alpha);
      p.Print(text, origin[0] + kInfoTextAt[0], origin[1] + kInfoTextAt[1], layer);
    }
  }
  p.ResetStyle();
  // Applies only when the text still fills kFitLines lines at the smallest size. War lines leave
  // the count at 0, so their bars stay in place.
  const f32 lift = lines >= kFitLines ? kInfoBarLift : 0.0f;
  for (const auto& b : kInfoBars) {
    const f32 r[4] = {origin[0] + b[0], origin[1] + b[1] - lift, origin[0] + b[2], origin[1] + b[3] - lift};
    DrawCommonBar60(r, layer, alpha);
  }
  if (lines >= kFitLines) {
    const f32* b = kInfoBars[1];
    // The extra bar lies one step below the lifted second one: its top is 150 - 8 + 48 = 190 under
    // the origin.
    const f32 r[4] = {origin[0] + b[0], origin[1] + b[1] - lift + kInfoThirdBarStep, origin[0] + b[2],
                      origin[1] + b[3] - lift + kInfoThirdBarStep};
    DrawCommonBar60(r, layer, alpha);
  }
}

void CStageInfoPanel::Draw(u32 layer) {
  if (!hidden) {
    // Starts from the fixed origin on each draw, so the slide offset does not add up from frame to
    // frame.
    f32 origin[4] = {kOrigin[0], kOrigin[1], kOrigin[0], kOrigin[1]};
    ApplySlide(origin);
    const u8 alpha = GetAlpha();
    const f32 frame[4] = {origin[0], origin[1] + 12, origin[0] + 720, origin[1] + 192};
    DrawCommonFrame63(frame, layer, alpha);
    const f32 title[4] = {origin[0] + 48, origin[1], origin[0] + 672, origin[1] + 60};
    DrawCommonBar51(title, layer, alpha);
    dialog.Render(layer);
    DrawTabText(origin, layer, alpha);
  }
  portrait.Render(layer);
  if (labelsWanted) {
    if (mapPanel) mapPanel->Render(layer);
    if (labelsReady) labels->Render(layer);
  }
}

CStageInfoPanel* CreateStageInfoPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageInfoPanel>(allocator);
}
