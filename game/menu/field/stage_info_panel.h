#pragma once
// CStageInfoPanel: the tab panel of the field menus beside the map panel.
// Tab by tab it shows the field's two objective texts, the war's description
// lines (mode 0) and the text of each open goal of the battle event system;
// with labels wanted it also draws the map panel and the label list of the
// HUD's 8 label entries. Owners hand it the map panel (SetMapPanel or
// SetMapPanelNoLabels), call Setup when the page opens, then step and draw
// it. Main thread only.
#include "game/menu/field/map_labels.h"
#include "game/ui/parts/menu_dialog.h"
#include "game/ui/parts/player_portrait_part.h"

class CMenuMapPanel;

// The number of goals of the running battle whose state is below 5; -1
// without a battle event system.
[[nodiscard]] i32 CountOpenGoals();

class CStageInfoPanel : public CMenuObject {
 public:
  static constexpr u32 kMaxGoals = 22;
  static constexpr u32 kModeWarLines = 0, kModeGoalsOnly = 1;
  static constexpr u32 kCaptionList = 6;  // of the menu text bank
  static constexpr u32 kWarLineList = 18;  // of the main text bank
  static constexpr u16 kNoText = 65535;
  static constexpr f32 kOrigin[2] = {990, 738};
  static constexpr f32 kTextSize = 30;
  static constexpr i32 kTextWrap = 600;
  static constexpr f32 kTextSpacing = 18;
  static constexpr u32 kFitLines = 3;  // shrink while the text has this many lines
  static constexpr u32 kTextBytes = 1024;
  static constexpr u8 kHiddenScenarioBit = 8;  // scenario record byte 0
  static constexpr u32 kNarrowDialogBit = 4;   // of the field's flag word

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // 3 when the tab changed this frame, else 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Open() override;
  void Close() override;

  // The map panel with its labels: the HUD's 8 label entries added and
  // arranged, the list at (828, 204)-(1092, 276).
  void SetMapPanel(CMenuMapPanel* panel, u32 mode);
  void SetMapPanelNoLabels(CMenuMapPanel* panel, u32 mode);
  // Reads the scenario and the open goals, lays the dialog out, picks the
  // first tab and opens the panel.
  void Setup(u32 player);

  // The caption (list 6 entry) of tab `tab` in the current mode.
  u32 CaptionOfTab(u32 tab) const;
  // The text tab `tab` shows (objective, goal or nothing; war lines are
  // WarLine's); false when the tab shows no fitted text.
  bool GetTabText(u32 tab, char* out, u32 size) const;
  // War description line n (0-3) of the current war; null for none.
  static const char* WarLine(u32 n);
  // The size at which `text` takes fewer than 3 lines (30 down to 1) at the
  // panel's wrap; its line count at that size into *lines.
  static f32 FitText(const char* text, u32* lines);

  CMenuMapPanel* mapPanel = nullptr;
  CMapLabelList* labels = nullptr;
  CMenuDialog dialog;
  u32 player = 0;
  i32 titleHeight = 0;
  u32 tab = 0;
  u32 goalCount = 0;
  u32 goals[kMaxGoals] = {};
  u32 mode = kModeWarLines;
  u32 hidden = 0;
  u32 labelsWanted = 0;
  u32 labelsReady = 0;
  u32 dialogStyle = 2;
  // The player portraits, placed by the map panel set-ups; it opens and
  // closes with the panel.
  CPlayerPortraitPart portrait;

 private:
  void PlaceMapPanel(CMenuMapPanel* panel, u32 newMode, u32 keep);
  void DrawTabText(const f32 origin[2], u32 layer, u8 alpha);
};

[[nodiscard]] CStageInfoPanel* CreateStageInfoPanel(orgl::IMemoryAllocator* allocator);
