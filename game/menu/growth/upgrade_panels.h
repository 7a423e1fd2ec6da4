#pragma once
// The detail panels of the chara upgrade screen's list pages: beside the
// chara list, the chara under the cursor with its name and portrait, the
// value now and after the next upgrade, the price against the money (or the
// experience needed against the stock), a shortage warning, or a notice
// that nothing more can be raised. One family of parts; only the value rows
// differ. Positions are relative to the part's rectangle after the slide.
// Main thread only.
#include "game/menu/growth/upgrade_rules.h"
#include "game/ui/menu/menu_object.h"

namespace upgrade_panel {

// Texts of list 6 of the menu text bank.
constexpr u32 kTextList = 6;
constexpr u32 kPriceLabel = 286, kShortage = 287, kAtMaximum = 288, kNotPossible = 289;
constexpr u32 kStageAUnit = 290, kColumnTitle = 121, kStockLabel = 293, kNeedLabel = 294;
// Text-table colours.
constexpr u32 kNameColour = 67, kLabelColour = 65, kLabelOutline = 66, kNumberColour = 51, kShortColour = 3;
constexpr u32 kWarningColour = 62, kMaximumColour = 187, kNotPossibleColour = 133, kPlateTint = 167;
constexpr u32 kColumnTitleColour = 72, kPipOnColour = 75, kPipOffColour = 96;
constexpr f32 kNameRoom = 288, kNameSize = 36;

// What a panel shows below its name, worked out before drawing.
struct SView {
  bool raisable = false;  // the next step is possible
  u32 now = 0;            // the value shown now
  u32 next = 0;           // the value after the next step
  u32 price = 0;          // money, or experience for the experience panel
  u32 funds = 0;          // the money or the stock
  u32 priceColour = kNumberColour;
  bool shortage = false;  // the warning is drawn
  u32 notice = 0;         // 0 none, kAtMaximum or kNotPossible
};

// The printer's size lowered by 1 while the text is not narrower than
// `room`, once it was wider than it, and while the size stays above 1; the
// size it ends at. The printer keeps that size.
f32 FitTextSize(const char* text, f32 size, f32 room);

}  // namespace upgrade_panel

// The family's base: frame, name, portrait and separators; the value rows
// come from DrawValues.
class CUpgradePanel : public CMenuPart {
 public:
  static constexpr f32 kWidth = 750;

  void Draw(u32 layer) override;
  // The panel's rows for its chara; an empty view without a roster record.
  virtual upgrade_panel::SView BuildView() const = 0;

  u32 chara = 69;  // 69: none

 protected:
  virtual f32 FrameHeight() const { return 288; }
  virtual bool DrawsStockBars() const { return false; }
  virtual void DrawValues(const upgrade_panel::SView& view, const f32 origin[2], u32 layer, u8 alpha) = 0;
  // The price row, the warning and the notices of the stage and cap panels.
  void DrawPriceAndNotices(const upgrade_panel::SView& view, const f32 origin[2], u32 layer, u8 alpha) const;
};

// One of the per-chara upgrades: stage A, B, C or the level-cap stage.
class CStageUpgradePanel : public CUpgradePanel {
 public:
  explicit CStageUpgradePanel(chara_upgrade::EUpgradeKind kind) : m_kind(kind) {}
  upgrade_panel::SView BuildView() const override;
  chara_upgrade::EUpgradeKind Kind() const { return m_kind; }

 private:
  chara_upgrade::EUpgradeKind m_kind;
};

class CLevelCapPanel : public CStageUpgradePanel {
 public:
  CLevelCapPanel() : CStageUpgradePanel(chara_upgrade::eLEVEL_CAP) {}

 protected:
  void DrawValues(const upgrade_panel::SView& view, const f32 origin[2], u32 layer, u8 alpha) override;
};

class CStageAPanel : public CStageUpgradePanel {
 public:
  CStageAPanel() : CStageUpgradePanel(chara_upgrade::eSTAGE_A) {}

 protected:
  void DrawValues(const upgrade_panel::SView& view, const f32 origin[2], u32 layer, u8 alpha) override;
};

class CStageBPanel : public CStageUpgradePanel {
 public:
  CStageBPanel() : CStageUpgradePanel(chara_upgrade::eSTAGE_B) {}

 protected:
  void DrawValues(const upgrade_panel::SView& view, const f32 origin[2], u32 layer, u8 alpha) override;
};

class CStageCPanel : public CStageUpgradePanel {
 public:
  CStageCPanel() : CStageUpgradePanel(chara_upgrade::eSTAGE_C) {}

 protected:
  void DrawValues(const upgrade_panel::SView& view, const f32 origin[2], u32 layer, u8 alpha) override;
};

// The level now and the target level, the experience needed and the stock.
class CExpLevelPanel : public CUpgradePanel {
 public:
  upgrade_panel::SView BuildView() const override;

  u32 targetLevel = 1;

 protected:
  f32 FrameHeight() const override { return 312; }
  bool DrawsStockBars() const override { return true; }
  void DrawValues(const upgrade_panel::SView& view, const f32 origin[2], u32 layer, u8 alpha) override;
};

// Stage B as three pips in `rect` (its top-left corner counts), the first
// `count` lit; nothing for a count of 4 or more.
void DrawStageBPips(const CMenuObject* panel, u32 count, const f32 rect[4], u32 layer);
