#pragma once
// The first page of the battle pause menu: up to six picture entries (the
// preparation submenu, progress entries, the log, the person gauges, the
// dialog list and the system menu) beside the roster money. An entry whose
// menu lock bit is set takes no row; an entry with nothing to show stays
// but refuses decide with sound 4. Decide closes with 1 (the root reads the
// entry id with GetPanelSelectionId), cancel with 2, which closes the whole
// menu. The first opening after a skill record was flagged holds input back
// for one second and then shows pop-up 57. Main thread only.
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/menu_window.h"

class CMoneyCounter;

class CPauseTopPage : public CMenuWindow {
 public:
  enum : u32 { kEntryPrepare = 0, kEntryProgress = 1, kEntryLog = 2, kEntryPersons = 3, kEntryDialogs = 4,
               kEntrySystem = 5, kEntryCount = 6 };
  static constexpr u32 kCaption = 151;
  static constexpr i32 kIconGroup = 100;
  static constexpr u32 kSkillPopup = 57;
  static constexpr f32 kHoldFrames = 60.0f;
  static constexpr f32 kMoneyRect[4] = {1302, 54, 534, 84};  // x, y, width, height

  // The money shown at once, the entries rebuilt with `wantedId` under the
  // cursor (the first shown entry when it is not shown, also for -1).
  void Rebuild(i32 wantedId);
  static bool IsEntryLocked(u32 id);
  static bool IsEntryAvailable(u32 id);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;

  CImagePairPanel* panel = nullptr;
  CMoneyCounter* money = nullptr;
  f32 waitTime = 0.0f;  // frames; not reset on reopening
  u32 inputEnabled = 1;
};

[[nodiscard]] CMenuWindow* CreatePauseTopPage(orgl::IMemoryAllocator* allocator);
