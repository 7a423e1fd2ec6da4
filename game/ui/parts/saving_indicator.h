#pragma once
// Two global menu objects of the UI system:
//   CSavingIndicator  the emblem turning once a second with its label, lower
//                     right, while data is written (the busy icon / save
//                     indicator of other pieces). Owners open, step, render
//                     it on layer 15 and hide it.
//   CMenuBanner       the camp menus' banner (the menu backdrop of other
//                     pieces): five rotated sprites with a 0.15-s entrance
//                     and exit, opened and closed with the caption bar.
// Main thread only.
#include "game/ui/menu/menu_cursor.h"

class CSavingIndicator : public CMenuPart {
 public:
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(orgl::IMemoryAllocator* allocator);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  f32 phase = 0.0f;  // of the current turn, 0-1
};

class CMenuBanner : public CMenuItemSet {
 public:
  static constexpr f32 kDuration = 0.15f;
  static constexpr u32 kEntrance = 0, kExit = 1;

  // Makes the global banner unless there is one; false when the allocator
  // refuses or its timers cannot be had (the global stays null).
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(orgl::IMemoryAllocator* allocator);

  u32 Update(f32 dt) override;
  // The sprites that have a picture, in the order 2, 0, 1 (or 3, 4).
  void Draw(u32 layer) override;
  void Open() override;
  // Only when open or opening.
  void Close() override;
  void StartTransition(u32 kind) override;
  i32 GetCount() const override { return 2; }

  // The transforms the entrance or exit gives the sprites now.
  void ApplyTransition();

  CRotatedSprite2D sprites[5];
  u32 twoSpriteMode = 0;  // 1: sprites 3 and 4 in place of sprite 1
};

extern CSavingIndicator* g_pSavingIndicator;
extern CMenuBanner* g_pMenuBanner;
