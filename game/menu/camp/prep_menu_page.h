#pragma once
// The preparation menu of the camp roots: up to six picture entries, each
// opening one preparation page of the root (0 weapon change, 1 mount, 2
// battle item sets, 3 skill slots, 4 items, 5 chara info), beside the
// compact status panels of the player charas. An entry whose feature the
// progress locks takes no row; an entry with nothing to do in it shows but
// refuses the decide button. Closes with 1 (the root reads the entry id with
// GetPanelSelectionId) or 2. Main thread only.
#include "game/menu/camp/parts/chara_status_panel.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/menu_window.h"

class CPrepMenuPage : public CMenuWindow {
 public:
  enum : u32 { kEntryWeapon = 0, kEntryMount = 1, kEntryItemSets = 2, kEntrySkills = 3, kEntryItems = 4,
               kEntryCharaInfo = 5, kEntryCount = 6 };
  // Mode 0: the field and exploration camps (no item entry); mode 1: the
  // preparation before a war.
  enum : u32 { kModeCamp = 0, kModeWar = 1 };
  static constexpr u32 kCaption = 21;
  static constexpr i32 kIconGroup = 3;
  static constexpr f32 kStatusRect[2][4] = {{948, 264, 1368, 906}, {1362, 264, 1782, 906}};

  // Before each visit (the page's pad is its parameter word): the entries of
  // the mode with the wanted id under the cursor, the status panels of the
  // player slots that take part.
  void Setup(u32 mode, i32 wantedId);
  void FillEntries(u32 mode, i32 wantedId);
  static bool IsEntryEnabled(u32 entryId);
  // Whether the progress hides the entry.
  static bool IsEntryLocked(u32 entryId);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;

  CImagePairPanel* panel = nullptr;
  CCharaStatusPanel* status[2] = {nullptr, nullptr};
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CPrepMenuPage* CreatePrepMenuPage(orgl::IMemoryAllocator* allocator);
