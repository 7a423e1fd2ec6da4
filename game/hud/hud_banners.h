#pragma once
// The briefing banners: a header pops up in the middle of the dimmed screen
// and flies into the announcement strip while the battle map grows to the
// centre; then the battle stands still (the briefing pause) until the strip
// is dismissed. CHudBriefingBanner follows map-briefing announcements,
// CHudCutInBanner the announcements of an event marker set.
#include "game/hud/hud_common.h"

class CHudAnnouncePanel;

class CHudBannerBase {
 public:
  enum : u32 { kStarted = 0, kMapCentred = 2, kPaused = 4, kEnded = 5, kNeverStarted = 6 };
  static constexpr f32 kDuration = 1.8f;

  // The HUD group (sheet 17218) and the announcement strip the header lands
  // on; either may be null.
  CHudBannerBase(const CUiResourceGroup* hudGroup, const CHudAnnouncePanel* strip);
  virtual ~CHudBannerBase() = default;

  [[nodiscard]] bool Init();
  void SetState(u32 n);
  // Seconds.
  void Update(f32 seconds);
  void Draw(u32 layer);

  bool IsHudBannerShowing() const { return bannerState != kEnded && bannerState != kNeverStarted; }
  f32 Elapsed() const { return kDuration - timer; }
  bool IsBannerPast080() const { return Elapsed() > 1.0f; }
  bool IsBannerPast045() const { return Elapsed() > 1.35f; }
  bool IsBannerPast030() const { return Elapsed() > 1.5f; }

  const CUiResourceGroup* group;
  const CHudAnnouncePanel* announce;
  f32 timer = -1.0f;
  u32 bannerState = kNeverStarted;
  u32 frames = 0;

 protected:
  virtual void OnStateSet(u32) {}
  virtual void OnTimelineStep(u32) {}
  virtual void StepFrames() = 0;
  virtual u32 HeaderSprite() const = 0;
  virtual f32 HeaderHalfWidth() const = 0;
  virtual void RingColours(u8 first[3], u8 second[3]) const = 0;

 private:
  void TakeLargeMapRect();
  void DrawHeader(f32 e, u32 layer);
  void DrawRing(f32 e, f32 start, const u8 rgb[3], u32 layer);
};

class CHudBriefingBanner : public CHudBannerBase {
 public:
  CHudBriefingBanner(const CUiResourceGroup* hudGroup, CHudAnnouncePanel* strip);

  u32 stampHeader = 0;  // a stamp follows: the wider header

 protected:
  void OnStateSet(u32 n) override;
  void OnTimelineStep(u32 n) override;
  void StepFrames() override;
  u32 HeaderSprite() const override { return stampHeader ? 79 : 78; }
  f32 HeaderHalfWidth() const override { return stampHeader ? 525.0f : 450.0f; }
  void RingColours(u8 first[3], u8 second[3]) const override;

 private:
  CHudAnnouncePanel* m_strip;
};

class CHudCutInBanner : public CHudBannerBase {
 public:
  CHudCutInBanner(const CUiResourceGroup* hudGroup, const CHudAnnouncePanel* strip);

  u32 markerSet = 0;  // the event marker set on show

 protected:
  // The event marker set's markers onto the battle map, every update.
  void StepFrames() override;
  u32 HeaderSprite() const override { return 83; }
  f32 HeaderHalfWidth() const override { return 450.0f; }
  void RingColours(u8 first[3], u8 second[3]) const override;
};
