#pragma once
// CStageOverviewPage: the current war's title plate, its four collectible
// items with their flags, the map panel (layout 1) and the names of the
// officers flagged for the overview, tied to their places on the map. A
// page of both field menus; it only reads data, and backing out (result 2)
// is its only input. Main thread only.
#include "game/menu/field/war_items.h"

class CMapLabelList;
class CMenuMapPanel;

class CStageOverviewPage : public CMenuWindow {
 public:
  static constexpr u32 kMapLayout = 1;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;
  // The rows of the war's valid items (by their slot) and the title plate.
  void Refresh() override;

  // Stores the war and the map panel; with the battle event system and the
  // text manager, labels the officers flagged for the overview and arranges
  // them once.
  void Setup(i32 chapter, i32 war, CMenuMapPanel* map);
  // Whether officer record bytes qualify for the overview's labels.
  [[nodiscard]] static bool IsOverviewOfficer(const u8 (&flagBytes)[9]);

  CWarItemRow* rows[kWarItemSlots] = {};
  CWarTitlePlate* plate = nullptr;
  CMapLabelList* labels = nullptr;
  CMenuMapPanel* mapPanel = nullptr;
  i32 warIndex = -1;
};

[[nodiscard]] CMenuWindow* CreateStageOverviewPage(orgl::IMemoryAllocator* allocator);
