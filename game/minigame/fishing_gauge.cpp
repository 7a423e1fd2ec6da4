#include "game/minigame/fishing_gauge.h"

#include <algorithm>

namespace {

constexpr f32 kBarX = 72.0f, kBarY = 46.0f, kBarWidth = 360.0f, kBarHeight = 16.0f;
constexpr FishingGaugeRect kPipStart{54.0f, 51.0f, 36.0f, 36.0f}, kPipEnd{414.0f, 51.0f, 36.0f, 36.0f};
constexpr FishingGaugeRect kIconStart{24.0f, 63.0f, 72.0f, 48.0f}, kIconEnd{384.0f, 63.0f, 72.0f, 48.0f};
constexpr FishingGaugeRect kPointer{354.0f, -6.0f, 48.0f, 60.0f}, kButton{360.0f, 0.0f, 36.0f, 36.0f};
constexpr f32 kSlide = 50.0f, kMissDrift = 144.0f, kSignRise = 50.0f;
constexpr f32 kExclamationSeconds = 0.45f, kExclamationFadeIn = 0.225f;

FishingGaugeRect At(const FishingContext& c, FishingGaugeRect r, f32 dx = 0.0f, f32 dy = 0.0f) {
  return {c.hudX + r.x + dx, c.hudY + r.y + dy, r.w, r.h};
}

}  // namespace

FishingGaugeLayout LayoutFishingGauge(const FishingContext& c, const CFishingBiteStep& step) {
  FishingGaugeLayout g;
  if (step.recordIndex != 0) return g;
  const FishingBiteRecord& b = c.bite;
  g.panel = true;
  g.bar = {c.hudX + kBarX, c.hudY + kBarY, kBarWidth, kBarHeight};
  const f32 f = 1.0f - c.perfectFraction;
  g.zoneLeft = g.bar.x + f * kBarWidth;
  // Centred on the perfect zone.
  const f32 zoneCentre = g.bar.x + (f + (1.0f - f) / 2.0f) * kBarWidth;
  auto centred = [&](FishingGaugeRect r, f32 dy) {
    return FishingGaugeRect{zoneCentre - r.w / 2.0f, c.hudY + r.y + dy, r.w, r.h};
  };

  if (!b.bitten && c.result < kFishingHooked) {
    // Before the bite the marks slide in over the lead-in updates.
    if (step.leadIn >= 1) {
      const f32 s = (1.0f - static_cast<f32>(step.leadIn) / static_cast<f32>(kFishingLeadInUpdates)) * kSlide;
      g.pip = g.icon = g.pointer = g.button = true;
      g.pipRect = At(c, kPipStart, 0.0f, s);
      g.iconRect = At(c, kIconStart, 0.0f, s);
      g.pointerRect = centred(kPointer, -s);
      g.buttonRect = centred(kButton, -s);
    }
    return g;
  }

  g.filled = true;
  const bool ranOut = step.hookTimer >= b.window;
  const f32 k = b.window > 0.0f ? step.hookTimer / b.window : 0.0f;
  g.edgeLine = !ranOut || !b.done;
  g.pointer = g.button = g.pip = g.icon = true;
  g.pointerRect = centred(kPointer, 0.0f);
  g.buttonRect = centred(kButton, 0.0f);
  g.pipRect = ranOut ? At(c, kPipEnd) : At(c, kPipStart, k * kBarWidth);
  if (ranOut && b.done && c.result < kFishingHooked) {
    g.iconRect = At(c, kIconEnd);
    if (step.holdTimer <= b.hold / 2.0f) {
      g.iconSprite = 2;
    } else {
      const f32 u = std::clamp((step.holdTimer - b.hold / 2.0f) / b.hold, 0.0f, 1.0f);
      g.iconRect.x += kMissDrift * u;
      g.iconAlpha = static_cast<u8>((1.0f - u) * 255.0f);
    }
    g.emptyOver = true;
    return g;
  }
  g.iconSprite = step.hookFrames >= 5 ? 1 : 0;
  g.iconRect = ranOut ? At(c, kIconEnd) : At(c, kIconStart, k * kBarWidth);
  if (step.flash > 0) {
    const i32 flash = step.flash;
    const f32 p = flash >= 9 ? static_cast<f32>(15 - flash) / 6.0f
                  : flash == 8 ? 1.0f
                               : static_cast<f32>(flash - 1) / 6.0f;
    g.iconScale = 1.0f + 0.3f * p;
  }
  return g;
}

FishingBiteSign LayoutFishingBiteSign(const FishingContext& c, const CFishingBiteStep& step, f32 ndcX, f32 ndcY,
                                      f32 depth) {
  FishingBiteSign s;
  if (step.recordIndex != 0 || !(depth >= 0.0f && depth <= 1.0f)) return s;
  s.x = ndcX * 960.0f + 960.0f;
  s.y = -ndcY * 540.0f + 540.0f;
  const FishingBiteRecord& b = c.bite;
  if (!b.bitten && !b.done) {
    s.visible = true;
    s.sprite = kFishingFloatSprite + static_cast<u32>(std::clamp(step.floatFrame, 0, 6));
  } else if (b.bitten && !b.done && step.exclamationFade < kExclamationSeconds) {
    s.visible = true;
    s.sprite = kFishingExclamationSprite;
    s.y -= kSignRise * (1.0f - step.exclamationFade / kExclamationSeconds);
    s.alpha = static_cast<u8>(std::min(step.exclamationFade / kExclamationFadeIn, 1.0f) * 255.0f);
  }
  return s;
}
