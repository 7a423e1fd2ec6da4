#pragma once
// CSystemMenuPage: the system submenu the camp and field menu roots share.
// A column of picture entries; the page only reports which entry was taken
// (close result 1, the id from GetChosenId) or that the player backed out
// (close result 2). The root turns the id into an exit code or a page switch.
// Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/menu_window.h"

class CSystemMenuPage : public CMenuWindow {
 public:
  static constexpr u32 kEntryCount = 9;
  static constexpr u32 kModeCount = 5;
  // Listed only while bit 0 of the system progress flags is set.
  static constexpr u32 kGatedEntry = 3;
  static constexpr u32 kNoticeServed = 1;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  // Kind 1: the root served (or refused) the entry taken; the page forgets
  // its result so it is not taken twice. The last notice is kept.
  void Notify(u32 a, u32 b, u32 c) override;

  // The mode (0-4; others list nothing) and the entry id the cursor opens
  // on; called before the page opens.
  void Setup(u32 value, u32 wantedId) {
    mode = value;
    chosenId = wantedId;
  }
  // The panel's input word (0 or 1).
  void SetInputEnabled(u32 on) { panel->inputOn = on; }
  // The entry taken (valid after close result 1), or the wanted id before.
  u32 GetChosenId() const { return chosenId; }
  // The result word, cleared.
  u32 TakeResult() {
    const u32 r = result;
    result = 0;
    return r;
  }

  CImagePairPanel* panel = nullptr;
  u32 chosenId = 0;
  u32 mode = 0;
  u32 result = 0;
  u32 lastNotice[3] = {};
  u32 noticeCount = 0;

 private:
  // Lists the mode's entries; answers the row of the chosen id (0 when the
  // mode lacks it).
  u32 FillEntries();
};

CMenuWindow* CreateSystemMenuPage(orgl::IMemoryAllocator* allocator);
