#pragma once
// The menu parts of a war's four collectible items: CWarItemRow (frame,
// name, obtained or not-yet icon, the mark of an item known from before),
// the title plates (CWarTitlePlate: the war's scenario name; CGoalTitlePlate:
// a goal-table row text) and CWarItemsPage, the page that lists them. The
// rows show the item flags as they stand; nothing here writes progress.
// Main thread only.
#include "game/ui/menu/menu_window.h"

constexpr u32 kWarItemSlots = 4;
constexpr u32 kWarItemIds = 170;  // ids below it are items

// Item k's id of war `war` (the u16 at war record byte 66 + 4k); 0xFFFF
// for a war outside the table.
u16 GetWarItemId(i32 war, u32 k);
// Saved progress byte k of the war (the battle's copy from before it began
// while a battle runs, else CWarRecordData) and the running field's; 0
// without the war or the field.
u8 GetSavedWarItemByte(i32 war, u32 k);
u8 GetFieldWarItemByte(i32 war, u32 k);

class CWarItemRow : public CMenuPart {
 public:
  static constexpr f32 kWidth = 804, kHeight = 128;
  static constexpr f32 kMarkFrames = 60;
  static constexpr u32 kMarkSound = 18;
  enum : u32 { kItemPages = 0, kResultScreen = 1 };

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // The fade; while open the mark's countdown runs down by dt and sets the
  // known flag when it reaches 0.
  u32 Update(f32 dt) override;
  // Nothing for an id outside 0-169, whatever the state.
  void Draw(u32 layer) override;

  // Stores the four values and starts opening.
  void SetItem(u32 newKind, i32 id, u32 isKnown, u32 isObtained);
  // The mark shows at once; the known flag follows 60 frames later.
  void StartNewMark();
  bool IsMarkShown() const;

  u32 kind = 2;
  i32 itemId = -1;
  u32 known = 0;
  f32 markCountdown = 0.0f;
  u32 markRunning = 0;
  u32 obtained = 0;
};

class CTitlePlate : public CMenuPart {
 public:
  static constexpr f32 kWidth = 534, kHeight = 72;
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void SetIndex(i32 value) { index = value; }
  i32 index = -1;

 protected:
  // The bar and, for non-null text, the text (narrowed to `fit` px when
  // fit is positive).
  void DrawPlate(const char* text, f32 fit, u32 layer);
};

class CWarTitlePlate : public CTitlePlate {
 public:
  static constexpr f32 kFitWidth = 396;
  // The war's scenario name; no text for a war outside the table.
  void Draw(u32 layer) override;
};

class CGoalTitlePlate : public CTitlePlate {
 public:
  void Draw(u32 layer) override;
};

class CWarItemsPage : public CMenuWindow {
 public:
  enum : u32 { kModeField = 0, kModeGuide = 1, kModeResult = 2 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  // The war's items into the rows from the top (other ids take no row) and
  // the title plate.
  void Refresh() override;

  // The war and the mode (0-2); the flag is kept and has no effect.
  void Setup(i32 war, u32 newMode, u32 newFlag) {
    warIndex = war;
    mode = newMode;
    flag = newFlag;
  }

  CWarItemRow* rows[kWarItemSlots] = {};
  CWarTitlePlate* plate = nullptr;
  i32 warIndex = -1;
  u32 mode = kModeField;
  u32 flag = 0;
};

[[nodiscard]] CWarItemRow* CreateWarItemRow(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CWarTitlePlate* CreateWarTitlePlate(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CGoalTitlePlate* CreateGoalTitlePlate(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreateWarItemsPage(orgl::IMemoryAllocator* allocator);
