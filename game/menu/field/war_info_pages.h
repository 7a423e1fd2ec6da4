#pragma once
// The field menus' war pages over the war information views of the war
// lists:
//   CWarInfoPage   the war page (pause page 6, camp page 13): the current
//                  war's scenario, reward and record views, one at a time
//                  (left and right switch them), beside the map panel in
//                  layout 1; backing out (result 2) is its only exit.
//   CWarIntroPage  the first-visit introduction (camp page 19): the war's
//                  scenario view in the middle of the screen until decide
//                  or cancel (result 1 either way: it only introduces).
// Main thread only.
#include "game/ui/menu/menu_window.h"

class CMenuMapPanel;
class CScenarioInfoPanel;
class CWarInfoView;
class CWarRecordView;
class CWarRewardView;

class CWarInfoPage : public CMenuWindow {
 public:
  enum : u32 { kScenarioView = 0, kRewardView = 1, kRecordView = 2, kViewCount = 3 };
  static constexpr u32 kMapLayout = 1;
  static constexpr f32 kViewPosition[2] = {108, 234};
  static constexpr u32 kCaption = 49;
  static constexpr i32 kIconGroup = 1;
  static constexpr u32 kSeSwitch = 17;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The war the views show and the map panel the page opens beside them
  // (the chapter and the last word are not used).
  void Setup(i32 chapter, i32 war, CMenuMapPanel* map, u32 unused);
  [[nodiscard]] CWarInfoView* View(u32 n) const;

  CScenarioInfoPanel* scenarioView = nullptr;
  CWarRewardView* rewardView = nullptr;
  CWarRecordView* recordView = nullptr;
  CMenuMapPanel* mapPanel = nullptr;
  i32 warIndex = -1;
  u32 viewShown = kScenarioView;
};

class CWarIntroPage : public CMenuWindow {
 public:
  static constexpr f32 kViewPosition[2] = {594, 231};  // centred
  static constexpr u32 kCaption = 49;
  static constexpr i32 kIconGroup = 1;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The war introduced (mode, chapter and the last word are not used).
  void Setup(u32 mode, i32 chapter, i32 war, u32 unused);

  CScenarioInfoPanel* scenarioView = nullptr;
  i32 warIndex = -1;
};

[[nodiscard]] CMenuWindow* CreateWarInfoPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreateWarIntroPage(orgl::IMemoryAllocator* allocator);
// The set-ups the field menus' enter handlers call; nothing for a page of
// another kind.
void WarInfoPageSetup(CMenuWindow* page, i32 chapter, i32 war, CMenuMapPanel* map, u32 unused);
void WarIntroPageSetup(CMenuWindow* page, u32 mode, i32 chapter, i32 war, u32 unused);
