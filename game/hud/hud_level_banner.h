#pragma once
// The level-up and grade-up banners: a band opening from the screen centre,
// an emblem that grows in and fades, and a title that zooms in, flashes,
// holds and fades, each a track of timed phases (frames). The banner closes
// itself when all three tracks are done.
#include "game/hud/hud_common.h"
#include "game/ui/menu/menu_object.h"

// Where the level-up banner's closing asks for its tip (the composite's tip
// panel).
class IHudTipSink {
 public:
  virtual void RequestTip(u32 tip) = 0;

 protected:
  ~IHudTipSink() = default;
};

class CHudLevelBanner : public CMenuPart {
 public:
  static constexpr i32 kBandPhases = 3, kTitlePhases = 5, kEmblemPhases = 3;
  static constexpr f32 kBandLengths[kBandPhases] = {10, 5, 10};
  static constexpr f32 kTitleLengths[kTitlePhases] = {5, 5, 30, 30, 15};
  static constexpr f32 kEmblemLengths[kEmblemPhases] = {10, 15, 15};
  static constexpr f32 kBandRect[4] = {0, 492, 1920, 528};
  static constexpr f32 kEmblemRect[4] = {768, 349, 1152, 673};
  static constexpr u32 kBandSprite = 35, kEmblemSprite = 34;

  CHudLevelBanner(const CUiResourceGroup* hudGroup, u32 titleSpriteIndex, const f32 title[4]);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void ResetTracks();
  [[nodiscard]] bool TracksDone() const;

  const CUiResourceGroup* group;
  u32 titleSprite;
  f32 titleRect[4];
  i32 bandPhase = 0, titlePhase = 0, emblemPhase = 0;
  f32 bandTime = 0.0f, titleTime = 0.0f, emblemTime = 0.0f;
};

// Level up: its closing asks for tip 52.
class CHudBannerA : public CHudLevelBanner {
 public:
  static constexpr u32 kTitleSprite = 90, kTip = 52;
  static constexpr f32 kTitleRect[4] = {684, 450, 1236, 570};
  explicit CHudBannerA(const CUiResourceGroup* hudGroup, IHudTipSink* tipSink = nullptr)
      : CHudLevelBanner(hudGroup, kTitleSprite, kTitleRect), tips(tipSink) {}
  void Close() override;
  IHudTipSink* tips;
};

// Grade up: the first time, its closing shows pop-up 69.
class CHudBannerB : public CHudLevelBanner {
 public:
  static constexpr u32 kTitleSprite = 31, kPopup = 69;
  static constexpr f32 kTitleRect[4] = {576, 450, 1344, 570};
  explicit CHudBannerB(const CUiResourceGroup* hudGroup) : CHudLevelBanner(hudGroup, kTitleSprite, kTitleRect) {}
  void Close() override;
};
