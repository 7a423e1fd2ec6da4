#pragma once
// CTipsPage: the list of the guide pop-ups, to read them again. Every entry
// that exists (table bytes 2 and 9 below 255) is listed by its display key
// (byte 2; equal keys in entry order); an entry never seen shows the
// placeholder title and cannot be opened unless it is always readable
// (byte 3). Decide shows the entry in the global pop-up panel over a
// darkened screen; while the panel is up the page ignores the pad. The page
// reads the seen bits and writes nothing. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_window.h"

class CMenuListEx;
class CMenuScrollBar;

class CTipsPage : public CMenuWindow {
 public:
  static constexpr u32 kEntryCount = 98;
  static constexpr u32 kCaption = 97;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The listed entries sorted by their display key, into the list.
  void Fill();
  // Entry n may be opened: seen, or always readable.
  static bool IsReadable(u32 entry);

  CMenuListEx* list = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  u32 entries[kEntryCount] = {};  // the listed entries in row order
  u32 entryCount = 0;
};

CMenuWindow* CreateTipsPage(orgl::IMemoryAllocator* allocator);
