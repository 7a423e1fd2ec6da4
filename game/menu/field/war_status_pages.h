#pragma once
// The two small submenus of the field and exploration menus: a row of
// picture entries above the stage info panel and the map panel. The page
// reports only the choice (close result 1; the id from GetSelectedId) or the
// cancel (2); the root switches to the page behind the id.
// CWarStatusMenuPage: the war-status submenu (three entries in the field
// pause menu, two in the exploration pause menu); CInfoMenuPage: the
// two-entry information submenu. Main thread only.
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/menu_window.h"

class CMenuMapPanel;
class CStageInfoPanel;

class CStageEntryMenuPage : public CMenuWindow {
 public:
  struct SEntry {
    u32 id;
    u32 image;  // image pair 17693 + 2k / 17694 + 2k
    u32 label;  // entry of list 7 of the menu text bank
  };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // Caption 77, the form's title icon, then the stage info panel's set-up.
  void OnOpen() override;
  // Cancel: result 2, sound 2; decide: an enabled entry closes with 1 and
  // sound 1, another plays 4.
  void UpdateInput(f32 dt) override;

  // The id of the entry under the cursor; -1 without entries.
  i32 GetSelectedId() const;

  CImagePairPanel* panel = nullptr;
  CStageInfoPanel* info = nullptr;
  CMenuMapPanel* mapPanel = nullptr;
  u32 form = 0;

 protected:
  // Hands the map panel to the info panel, lists the entries (entry n
  // enabled by bit n of `enabled`) and selects the wanted id (else the first).
  void Fill(CMenuMapPanel* map, u32 infoMode, const SEntry* entries, u32 count, u32 enabled, u32 wantedId);
  i32 icon = -1;
};

class CInfoMenuPage : public CStageEntryMenuPage {
 public:
  void Setup(CMenuMapPanel* map, u32 wantedId);
};

class CWarStatusMenuPage : public CStageEntryMenuPage {
 public:
  // Ids 0-2; id 0 only while the battle has an open goal.
  void SetupThreeEntries(CMenuMapPanel* map, u32 wantedId);
  // Ids 1 and 2, goals-only stage info.
  void SetupTwoEntries(CMenuMapPanel* map, u32 wantedId);
};

[[nodiscard]] CMenuWindow* CreateWarStatusPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreateInfoMenuPage(orgl::IMemoryAllocator* allocator);
