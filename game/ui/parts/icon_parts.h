#pragma once
// Small menu objects pages share:
//   CSpriteCell  one frame of a vertical strip (common sprite 76 unless
//                overridden) on a textured quad; the frame follows the UI
//                blink pulse, so every cell on screen runs in step.
//   CIconPlate   three common plate sprites and an icon picture chosen by
//                group and index, loaded on demand from the image bank.
//   CStampIcon   a badge that lands (from double size, fading in) and then
//                glows with the pulse.
// Main thread only.
#include "game/ui/menu/menu_object.h"

struct SUiSpriteRecord;
struct SUiSpriteRect;

// The image id of icon `index` of `group`: banks 100-103, per-group
// pictures 0-99 (the index unused); -1 for any other group.
i32 GetIconImageId(u32 group, i32 index);
// The picture of pair `k`, lit or not.
u32 GetPairedImageId(u32 k, u32 lit);

class CSpriteCell : public CMenuObject {
 public:
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // The override, else common sprite 76 (null when neither exists).
  virtual const SUiSpriteRecord* GetSprite() const;
  virtual const SUiSpriteRect& GetSpriteRect() const;

  // The sprite's texture, frame 0 and white, placed at `rect`.
  void SetCell(const f32 rect[4]);
  // A cell of the frame's texel size on the back buffer at (x, y).
  void SetPos(f32 x, f32 y);
  void SetRect(const f32 rect[4]);

  CQuad2D quad;
  f32 corners[8] = {};  // (left, top), (right, top), (left, bottom), (right, bottom)
  u8 colour[4] = {255, 255, 255, 255};
  u32 frame = 0;
  const SUiSpriteRecord* spriteOverride = nullptr;
  u32 frames = 8;
  f32 frameHeight = 48.0f;  // texels between two frames

 private:
  void SetFrameZeroUV();
};

class CIconPlate : public CMenuPart {
 public:
  static constexpr u32 kNone = 104;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // CMenuPart's, and 1 in the step the closing ends.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  u32 group = kNone;
  i32 index = -1;
};

class CStampIcon : public CMenuObject {
 public:
  enum : u32 { kLanding = 0, kAtRest = 1, kIdle = 2 };

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Lands when set, else rests.
  void SetAnimate(u32 animate) { mode = animate ? kLanding : kAtRest; }
  void Reset();

  u32 mode = kIdle;
  f32 landTimer = 0.0f;  // frames since the landing began
  f32 scale = 0.0f;
  u8 alpha = 0;
};
