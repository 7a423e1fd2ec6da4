#pragma once
// CTitleBanner: the picture in the top-left corner that names the chapter or
// the current screen while the battle-entry sequence runs. The sequence
// creates it on its load and destroys it on its leave; every screen of the
// family changes its picture through SetTitleImage (or ShowEntryTitle, which
// reaches the one banner through g_BattleEntryState). With `animate` set it
// slides in from x -300 over 0.5 s and back out; with it clear only the
// picture fades, and the banner stays opening (closing) after Open (Close).
// Main thread only.
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_object.h"

constexpr u32 kTitleImageNone = 104;

// Image id of a title picture: 100, 101, 102, 103 with an index, a kind
// 0-99 alone; 0 (none) for other kinds and indexes below 0.
u32 GetTitleImageId(u32 kind, i32 index);

// A title picture (kind 104: none) fading with its own open and close.
class CTitleImagePart : public CMenuPart {
 public:
  void Draw(u32 layer) override { DrawAt(0.0f, layer); }
  // The picture at its own size from the part's top-left, moved by `dx`.
  void DrawAt(f32 dx, u32 layer);

  u32 kind = kTitleImageNone;
  i32 index = -1;
};

class CTitleBanner : public CMenuItemSet {
 public:
  static constexpr f32 kSlideTime = 0.5f;  // seconds
  static constexpr f32 kSlideReach = -300.0f;
  enum : u32 { kSlideIn = 0, kSlideOut = 1 };

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Open() override;
  void Close() override;
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void StartTransition(u32 which) override;
  i32 GetCount() const override { return 2; }

  void SetTitleImage(u32 kind, i32 index) {
    image.kind = kind;
    image.index = index;
  }
  // The picture's horizontal offset this frame: -300 to 0 while sliding in,
  // 0 to -300 while sliding out, else 0.
  f32 GetSlideOffset() const;

  CTitleImagePart image;
  u32 animate = 0;
};

// The banner of the running sequence; null outside it.
extern CTitleBanner* g_pTitleBanner;

// Allocates (tag 45), constructs and stores the global (null when the
// allocation fails); Init's result. The battle-entry state's title hook
// reaches the banner from then on.
[[nodiscard]] bool CreateTitleBanner(orgl::IMemoryAllocator* allocator);
// Term, destroy, free; the global and the hook go null. Nothing without one.
void DestroyTitleBanner(orgl::IMemoryAllocator* allocator);
// Nothing for a null banner.
void SetTitleImage(CTitleBanner* banner, u32 kind, i32 index);
