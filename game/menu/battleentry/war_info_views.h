#pragma once
// The three panels that describe the war under a war list's cursor, each
// 732 x 618 with a common head (frame, name plate, the scenario's name):
//   CScenarioInfoPanel  the scenario: description, difficulty stars, second
//                       text, start time, count and an embedded battle clock;
//   CWarRewardView      the four rewards, hidden until earned, with the
//                       highlight the reward reveal uses (the screen darkens
//                       behind the highlighted slot over 30 frames);
//   CWarRecordView      the grade and the four conditions with their signs.
// The owner sets the rectangle's top-left, the war, opening and closing.
// A war outside 0-61 (-1: none) draws nothing. Main thread only.
#include "game/ui/menu/menu_object.h"

class CHudClockGauge;
class CSpriteCell;

class CWarInfoView : public CMenuObject {
 public:
  static constexpr f32 kWidth = 732, kHeight = 618;

  // Open/close transitions: 2 in the step a closing ends, else 0.
  u32 Update(f32 dt) override;
  void SetWar(i32 newWar) {
    war = newWar;
    Refresh();
  }
  virtual void Refresh() {}

  i32 war = -1;

 protected:
  // The frame, the name plate and the title; false (nothing drawn) without
  // a war. origin: the panel's top-left with its slide.
  bool DrawHead(f32 origin[2], u32 layer, u8 alpha) const;
};

class CScenarioInfoPanel : public CWarInfoView {
 public:
  static constexpr u32 kNoScenario = 365, kNoPeriod = 12;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // With a scenario and a start period the gauge steps and is set up for them.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Open() override;
  void Close() override;

  CHudClockGauge* gauge = nullptr;
  u32 scenarioId = kNoScenario;
  u32 startPeriod = kNoPeriod;
};

class CWarRewardView : public CWarInfoView {
 public:
  static constexpr f32 kHighlightFrames = 30;
  static constexpr u8 kShadeAlpha = 220;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The highlight time rises toward 30 while a slot is highlighted and falls
  // to 0 without one; the badge cells step.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Opens the four badge cells.
  void Refresh() override;

  CSpriteCell* badges[4] = {};
  i32 highlightSlot = -1;
  f32 highlightTime = 0.0f;  // frames, 0-30
};

class CWarRecordView : public CWarInfoView {
 public:
  void Draw(u32 layer) override;
};

// CreateMenuObject's panels; null when they cannot be made.
CScenarioInfoPanel* CreateScenarioInfoPanel(orgl::IMemoryAllocator* allocator);
CWarRewardView* CreateWarRewardView(orgl::IMemoryAllocator* allocator);
CWarRecordView* CreateWarRecordView(orgl::IMemoryAllocator* allocator);
// The scenario panel's scenario and start period (12: none).
void SetScenarioPanelIds(CScenarioInfoPanel* panel, u32 scenarioId, u32 startPeriod);
