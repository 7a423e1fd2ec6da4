#pragma once
// Page 0 of the field and exploration menu roots: a column of picture
// entries beside the stage info panel. A page only reports the entry taken
// (close result 1; the root reads the id with GetPanelSelectionId or
// GetPauseTopSelectionId) or the back-out (2). Entries hidden by a menu lock
// bit take no row; the jump row (pad 0x800) is the last row.
// CFieldPauseTopPage / CFieldCampTopPage serve the field roots (flow states
// 41/44 and 40); CExplorationPauseTopPage / CExplorationCampTopPage the
// exploration roots (43 and 42). Main thread only.
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/menu_window.h"

class CMenuMapPanel;
class CStageInfoPanel;

class CMenuTopPage : public CMenuWindow {
 public:
  struct SEntry {
    u32 image;  // image pair 17693 + 2k / 17694 + 2k
    u32 label;  // entry of list 7 of the menu text bank
  };
  static constexpr u32 kJumpButton = 0x800;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;

  // The id of the selected row; -1 without one.
  [[nodiscard]] i32 SelectedId() const;
  // The row holding `id`; -1 when it is not listed.
  [[nodiscard]] i32 RowOf(u32 id) const;

  CImagePairPanel* panel = nullptr;
  CStageInfoPanel* info = nullptr;
  CMenuMapPanel* mapPanel = nullptr;

 protected:
  // Reset, then one row per shown id with its enabled word for the page's
  // player; the jump row is the last; the wanted id's row selected (row 0
  // when it is not listed). Returns the row count.
  u32 Fill(const SEntry* entries, u32 count, bool (*shown)(const CMenuTopPage*, u32),
           bool (*enabled)(const CMenuTopPage*, u32), u32 wantedId);
  [[nodiscard]] bool RowEnabled(u32 row) const;
  void Decide(u32 result);
};

class CFieldPauseTopPage : public CMenuTopPage {
 public:
  static constexpr u32 kIdCount = 7;
  static constexpr u32 kIdSwitch = 1, kIdLeave = 6;
  static constexpr u32 kCaption = 75;
  static constexpr i32 kIconGroup = 101;

  // Mode 0 (flow state 41) lists ids 0-6; mode 1 (flow state 44) drops id 1.
  void Setup(u32 newMode, CMenuMapPanel* map, u32 wantedId);
  void FillEntries(u32 wantedId);
  [[nodiscard]] static bool IsShown(u32 mode, u32 id);
  [[nodiscard]] static bool IsEnabled(u32 id);

  void OnOpen() override;
  void UpdateInput(f32 dt) override;

  u32 mode = 0;
};

// The id the pause top page's selected row holds; -1 without one.
[[nodiscard]] i32 GetPauseTopSelectionId(const CFieldPauseTopPage* page);

// The camp top pages: a tutorial pop-up may hold input back on opening
// (60 frames, then until it has been shown).
class CCampTopPage : public CMenuTopPage {
 public:
  static constexpr u32 kNoPopup = 98;
  static constexpr f32 kHoldFrames = 60.0f;
  static constexpr u32 kLeavePromptList = 5, kLeavePromptEntry = 187;

  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  // The pop-up still to show (98: none).
  [[nodiscard]] virtual u32 PickPopup() const = 0;
  void ApplyPopup();

  u32 popup = kNoPopup;
  u32 inputEnabled = 1;
  f32 timer = 0.0f;

 protected:
  // The row that departs on pad 0x800.
  u32 departRow = 0;

 private:
  static void OnLeaveYes(CMenuWindow* window);
};

class CFieldCampTopPage : public CCampTopPage {
 public:
  static constexpr u32 kIdCount = 5;
  static constexpr u32 kIdDepart = 4;
  static constexpr u32 kCaption = 19;
  static constexpr i32 kIconGroup = 101;
  static constexpr u32 kSkillPopup = 57;

  void Setup(CMenuMapPanel* map, u32 wantedId);
  void FillEntries(u32 wantedId);
  void OnOpen() override;
  [[nodiscard]] u32 PickPopup() const override;
};

class CExplorationPauseTopPage : public CMenuTopPage {
 public:
  static constexpr u32 kIdCount = 7;
  static constexpr u32 kIdSwitch = 1, kIdItems = 3, kIdLeave = 6;
  static constexpr u32 kCaption = 76;
  static constexpr i32 kIconGroup = 102;

  void Setup(CMenuMapPanel* map, u32 wantedId);
  void FillEntries(u32 wantedId);
  [[nodiscard]] static bool IsShown(u32 id);
  [[nodiscard]] static bool IsEnabled(u32 id);
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
};

class CExplorationCampTopPage : public CCampTopPage {
 public:
  static constexpr u32 kIdCount = 4;
  static constexpr u32 kIdDepart = 3;
  static constexpr u32 kCaption = 20;
  static constexpr i32 kIconGroup = 102;
  static constexpr u32 kFirstPopup = 50, kSkillPopup = 57;

  void Setup(CMenuMapPanel* map, u32 wantedId);
  void FillEntries(u32 wantedId);
  void OnOpen() override;
  [[nodiscard]] u32 PickPopup() const override;
};

[[nodiscard]] CMenuWindow* CreateFieldPauseTopPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreateFieldCampTopPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreateExplorationPauseTopPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreateExplorationCampTopPage(orgl::IMemoryAllocator* allocator);
