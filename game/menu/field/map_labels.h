#pragma once
// CMapLabelList: up to 8 name labels (officers or stage points of the
// running battle) stacked in a column, each joined by a leader line to its
// point on the menu's map panel. The stage info panel, the stage overview
// page and the objectives page each hold one; owners clear it, add labels,
// then call Arrange each frame until it succeeds. Main thread only.
#include "game/menu/menu_battle.h"
#include "game/ui/menu/menu_object.h"

class CMenuMapPanel;

class CMapLabelList : public CMenuPart {
 public:
  static constexpr u32 kSlots = kMenuMapLabels;
  enum : u16 { kOfficer = 0, kStagePoint = 1, kEmpty = 0xFFFF };
  // Troop flags that keep an officer off the labels.
  static constexpr u64 kExcludedTroopFlags = 0x8A880 | 0x100000;
  static constexpr u64 kSecondPositionFlag = u64{1} << 21;
  static constexpr f32 kSlotStep = 60.0f;
  static constexpr f32 kSlotWidth = 264.0f, kSlotHeight = 72.0f;
  static constexpr u32 kOtherSideColour = 51;

  struct SSlot {
    u16 kind;
    u16 id;
  };

  // All slots empty, count 0.
  void Clear();
  // A packed {kind, id} (PackMapLabel) into the slot at the count. An empty
  // kind, an officer without a record or troop and one whose troop has an
  // excluded flag are not counted (the next Add reuses the slot); with a
  // map panel an officer or stage point gets its map point. Adds beyond the
  // 8 slots are ignored.
  void Add(u32 packed);
  // False while the map panel opens or closes; else the labels sorted by
  // the y of their points (equal ys keep their order) and true.
  [[nodiscard]] bool Arrange();
  // Every counted label's point from the live positions, then the fade.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The bar, and the leader line when the point lies right of the slot.
  void DrawLabelFrame(u32 n, const f32 origin[2], u32 layer) const;
  // The name centred in its box, narrowed until it fits 204 px.
  void DrawLabelName(u32 n, const f32 origin[2], u32 layer) const;
  // The label's line colour (RGBA) and name colour index.
  void GetLabelColours(u32 n, u8 line[4], u32* nameColour) const;

  SSlot slots[kSlots] = {};
  f32 points[kSlots][2] = {};
  u32 count = 0;
  CMenuMapPanel* mapPanel = nullptr;

 private:
  // The label's map point; false when it has none.
  bool ComputePoint(const SSlot& slot, f32 out[2], bool* counted) const;
};

[[nodiscard]] CMapLabelList* CreateMapLabelList(orgl::IMemoryAllocator* allocator);
