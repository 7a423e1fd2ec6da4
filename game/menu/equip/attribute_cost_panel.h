#pragma once
// CAttributeCostPanel: the panel beside a weapon's attribute slots on the
// two attribute pages. It shows what raising or adding an attribute (mode 0)
// or removing it (mode 1) costs in money and materials, the stock of each
// material and what is short. In the pages' material detail mode its cursor
// walks the material rows and the material under it is explained. The page
// hands it a cost record every frame through SetInfo. Main thread only.
#include "game/menu/equip/attribute_cost.h"
#include "game/ui/lists/menu_list.h"

// What the panel draws for one cost record: decided apart from the drawing.
struct SAttributeCostView {
  static constexpr u32 kNoWarning = 0;
  u32 warningList = kNoWarning;  // 5 or 6; 0: no warning line
  u32 warningEntry = 0;
  u32 money = 0;
  u32 moneyColour = 0;
  bool moneyWarning = false;
  struct {
    bool present = false;
    u16 item = 0;
    u32 amount = 0;
    u32 colour = 0;
    bool warning = false;
  } materials[kAttributeMaterials];
};

class CAttributeCostPanel : public CMenuList {
 public:
  enum : u32 { kModeRaise = 0, kModeRemove = 1 };
  static constexpr f32 kRect[4] = {1002, 252, 750, 546};
  static constexpr u32 kShortColour = 3, kAmountColour = 158;
  static constexpr u32 kAtMaximumList = 5, kAtMaximumEntry = 163;
  static constexpr u32 kShortList = 6, kShortEntry = 334;

  CAttributeCostPanel();

  [[nodiscard]] bool Init(orgl::IMemoryAllocator*) override { return true; }
  void Term(orgl::IMemoryAllocator*) override {}
  void Draw(u32 layer) override;

  // A new kind resets the material cursor (one row a material with a
  // stock); then the mode and the record are kept.
  void SetInfo(u32 panelMode, const SAttributeCostInfo& record);
  // The material detail mode: the cursor walks the rows under `player`.
  void SetDetailMode(bool on, u32 player);
  bool IsDetailMode() const { return inputOn != 0; }
  // Places the panel at its rectangle on the attribute pages.
  void PlaceOnPage();
  // The material under the detail cursor (the k-th stocked material); 65535 without one.
  u16 MaterialUnderCursor() const;

  u32 mode = kModeRaise;
  SAttributeCostInfo info = {};
  f32 rect[4] = {};
};

// The draw's decisions for a record in a mode (money and materials from the
// attribute record and the bands; nothing for kind 46 and above).
[[nodiscard]] SAttributeCostView BuildAttributeCostView(u32 mode, const SAttributeCostInfo& info);
