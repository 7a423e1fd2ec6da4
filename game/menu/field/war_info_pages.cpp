/*
 * Runs two menu pages about a war: one that switches between scenario, reward and record views
 * beside the map, and one that shows the scenario view alone until a button is pressed. Both take
 * their war through Setup, which may name a war without a record; the scenario view then gets
 * "none" values. Placement and captions are set at each opening. The free functions at the end let
 * callers set up a page they hold only as a CMenuWindow.
 */
#include "game/menu/field/war_info_pages.h"

#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/battleentry/war_info_views.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

namespace {

// The views' scenario and start period for `war` (none without a record).
void SetViewsWar(CScenarioInfoPanel* scenario, i32 war) {
  // One test guards all three values. The table lookup with its cast to unsigned is reached only
  // when a record exists, so a war of -1 never becomes a huge index.
  const bool known = GetEntryWarRecord(war) != nullptr;
  SetScenarioPanelIds(scenario, known ? g_WarTable.GetScenarioId(static_cast<u32>(war)) : CScenarioInfoPanel::kNoScenario,
                      known ? GetWarStartPeriod(war) : CScenarioInfoPanel::kNoPeriod);
  scenario->SetWar(known ? war : -1);
}

// The rectangle holds left, top, right and bottom, so the view's size is added to the corner
// instead of being stored as such.
void PlaceView(CMenuObject* view, const f32 (&at)[2]) {
  view->rect[0] = at[0];
  view->rect[1] = at[1];
  view->rect[2] = at[0] + CWarInfoView::kWidth;
  view->rect[3] = at[1] + CWarInfoView::kHeight;
}

}  // namespace

// ---- war page ------------------------------------------------------------------------------------------

bool CWarInfoPage::OnInit(orgl::IMemoryAllocator* allocator) {
  scenarioView = CreateScenarioInfoPanel(allocator);
  rewardView = CreateWarRewardView(allocator);
  recordView = CreateWarRecordView(allocator);
  if (!scenarioView || !rewardView || !recordView || !AllocChildren(allocator, kViewCount)) return false;
  // The page opens and draws the view on show itself; the window steps them.
  for (u32 n = 0; n < kViewCount; ++n) SetChild(n, View(n), kDefaultChildLayer, true, false, false, true);
  return true;
}

void CWarInfoPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, scenarioView);
  CMenuObject::Destroy(allocator, rewardView);
  CMenuObject::Destroy(allocator, recordView);
  scenarioView = nullptr;
  rewardView = nullptr;
  recordView = nullptr;
}

// Child n of the window is View(n), so this order also sets the child order and the order of
// switching. The callers here use the result unchecked and must keep n below kViewCount.
CWarInfoView* CWarInfoPage::View(u32 n) const {
  switch (n) {
    case kScenarioView: return scenarioView;
    case kRewardView: return rewardView;
    case kRecordView: return recordView;
    default: return nullptr;
  }
}

void CWarInfoPage::Setup(i32, i32 war, CMenuMapPanel* map, u32) {
  warIndex = war;
  mapPanel = map;
  SetViewsWar(scenarioView, war);
  // The war is read back from the scenario view, so the other two views follow its fallback for a
  // war without a record instead of using the raw argument.
  const i32 shown = scenarioView->war;
  rewardView->SetWar(shown);
  recordView->SetWar(shown);
}

void CWarInfoPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  viewShown = kScenarioView;
  // All views are hidden first because an earlier visit may have ended on another one; only the
  // scenario view is then opened.
  for (u32 n = 0; n < kViewCount; ++n) {
    PlaceView(View(n), kViewPosition);
    View(n)->Hide();
  }
  scenarioView->Open();
  if (mapPanel) {
    mapPanel->timer = 0.0f;
    mapPanel->SetLayout(kMapLayout);
    mapPanel->Open();
  }
}

void CWarInfoPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(0).pressed;
  // Cancel is handled first and returns, so a direction pressed in the same frame cannot open
  // another view on a closing page.
  if (pressed & menu::CancelButtonMask()) {
    if (mapPanel) mapPanel->Close();
    View(viewShown)->Close();
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  const bool right = (pressed & kUiButtonRight) != 0;
  if (!right && !(pressed & kUiButtonLeft)) return;
  View(viewShown)->Hide();
  // Right wins if both directions are pressed. Adding kViewCount before subtracting keeps the step
  // back from going below zero: with three views, left from 0 gives (0 + 3 - 1) % 3 = 2.
  viewShown = right ? (viewShown + 1) % kViewCount : (viewShown + kViewCount - 1) % kViewCount;
  View(viewShown)->Open();
  UiPlaySe(kSeSwitch);
}

u32 CWarInfoPage::UpdateMain(f32 dt) {
  if (mapPanel) mapPanel->Step(dt);
  return stepResult;
}

void CWarInfoPage::DrawMain(u32 layer) {
  if (mapPanel) mapPanel->Render(layer);
  // Only the view on show is drawn, and after the map, so it lies on top where they overlap.
  View(viewShown)->Render(layer);
}

// ---- introduction page -------------------------------------------------------------------------------

bool CWarIntroPage::OnInit(orgl::IMemoryAllocator* allocator) {
  scenarioView = CreateScenarioInfoPanel(allocator);
  if (!scenarioView || !AllocChildren(allocator, 1)) return false;
  SetChild(0, scenarioView, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CWarIntroPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, scenarioView);
  scenarioView = nullptr;
}

void CWarIntroPage::Setup(u32, i32, i32 war, u32) {
  warIndex = war;
  SetViewsWar(scenarioView, war);
}

// Only the caption, the icon and the view's place are set; unlike the war page, this one has no
// map panel to open.
void CWarIntroPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  PlaceView(scenarioView, kViewPosition);
}

void CWarIntroPage::UpdateInput(f32) {
  // Decide and cancel have the same effect here: both close with result 1 and play the decide
  // sound, so the caller cannot tell them apart.
  if (!(UiGetPad(0).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask()))) return;
  CloseWithResult(1);
  UiPlaySe(kSeDecide);
}

void CWarIntroPage::DrawMain(u32) {}

// ---- factories and set-ups -------------------------------------------------------------------------

CMenuWindow* CreateWarInfoPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CWarInfoPage>(allocator); }

CMenuWindow* CreateWarIntroPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarIntroPage>(allocator);
}

// The cast yields null for a null page or one of another type, and the call then does nothing. The
// page keeps its earlier war, and the caller is not told.
void WarInfoPageSetup(CMenuWindow* page, i32 chapter, i32 war, CMenuMapPanel* map, u32 unused) {
  if (auto* info = dynamic_cast<CWarInfoPage*>(page)) info->Setup(chapter, war, map, unused);
}

void WarIntroPageSetup(CMenuWindow* page, u32 mode, i32 chapter, i32 war, u32 unused) {
  if (auto* intro = dynamic_cast<CWarIntroPage*>(page)) intro->Setup(mode, chapter, war, unused);
}
