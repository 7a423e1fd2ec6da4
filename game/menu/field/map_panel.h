#pragma once
// CMenuMapPanel: the battle map framed inside the field and exploration
// menus. The map itself is the battle's map object (menu::BattleMap(); none
// outside a battle); the panel places it at one of six fixed layouts,
// switches it between its compact and full modes, steps it and draws it
// inside the menu's fades. One panel per menu root, shared by its pages,
// which set their layout when they open. Main thread only.
#include "game/ui/menu/menu_object.h"

class CMenuMapPanel : public CMenuObject {
 public:
  static constexpr u32 kLayouts = 6;
  static constexpr u32 kCompactLayout = 4, kNarrowLayout = 5;
  static constexpr u64 kNarrowMapFlag = 4;     // of the battle flag word: layout 4 becomes 5
  static constexpr f32 kMapHiddenTime = 6.75f;  // frames of a fade that show the frame only
  static constexpr u32 kFrameLayer = 5;
  static constexpr u32 kFaded = 3;  // slide kind: fades, never slides
  // Map rectangles and frame rectangles, left, top, right, bottom.
  static const f32 kMapRects[kLayouts][4];
  static const f32 kFrameRects[kLayouts][4];

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator*) override {}
  // Steps the map by dt / 60 s while visible; the fade ends in open or hidden.
  u32 Update(f32 dt) override;
  // The frame and, outside the first and last 6.75 frames of a fade, the map.
  void Draw(u32 layer) override;
  void PreDraw(u32) override {}
  void UpdateInput(f32) override {}

  // Index 6 or more is only stored; else the map takes the layout's mode
  // and view (4 becomes 5 under the battle flag), and the index is stored.
  void SetLayout(i32 index);
  // The two-player rule of the map and of the second portrait: see
  // ApplyVisibilityRule.
  void UpdateVisibility(u32 keep) { ApplyVisibilityRule(&visible, keep); }
  // Kinds 9 and 10 to the map's list A, 103 to list B, others to its
  // 32-entry list; nothing without a map.
  void AddMarker(const f32 position[2], i32 kind, u32 value);
  // False (out zero) without a map.
  bool WorldToScreen(f32 out[2], const f32 world[2]) const;
  // Layout n's map width or height / 10 (0 past the table).
  static f32 GetLayoutWidth(u32 n);
  static f32 GetLayoutHeight(u32 n);
  // Layout n's map rectangle moved by the map's draw offset; false (out
  // zero) past the table.
  bool GetLayoutRect(f32 out[4], u32 n) const;
  bool TestMapIconFlag(u8 bit, i32 index) const;

  // With fewer than two player slots nothing changes. Otherwise visible,
  // hidden again only outside game mode 3 for a war played with one visible
  // player slot (war record byte 108 bit 3) when `keep` is 0 or force 1 has
  // no object after its leader, or that object's flag byte has bit 7.
  static void ApplyVisibilityRule(u32* visible, u32 keep);

  u32 visible = 1;
  i32 layout = 0;
  u32 frame = 1;
};

[[nodiscard]] CMenuMapPanel* CreateMenuMapPanel(orgl::IMemoryAllocator* allocator);
