/*
 * Turns the bite phase's state into a picture in two stages. The layout functions read the context
 * and the step and return plain rectangles, flags and sprite numbers without touching the
 * renderer, so the numbers can be checked alone. The step's Draw2D and Draw then put those layouts
 * on 2-D layer 2, Draw2D for the gauge and Draw for the sign at the character's head. Nothing here
 * changes the game: the timers and counters are advanced elsewhere and only read while drawing.
 */
#include "game/minigame/fishing_gauge.h"

#include <algorithm>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/text/text_printer.h"

namespace {

// Offsets from the HUD origin, in screen units.
constexpr f32 kGaugeBarX = 72.0f, kGaugeBarY = 46.0f, kGaugeBarWidth = 360.0f, kGaugeBarHeight = 16.0f;
// Start and end lie 360 apart, the bar's width, so a mark slid by k x width meets its end place
// without a jump. The pip's centre runs from 72 to 432, the two ends of the bar. A change to the
// bar's x or width has to be carried into these.
constexpr FishingGaugeRect kGaugePipStart{54.0f, 51.0f, 36.0f, 36.0f}, kGaugePipEnd{414.0f, 51.0f, 36.0f, 36.0f};
constexpr FishingGaugeRect kGaugeIconStart{24.0f, 63.0f, 72.0f, 48.0f}, kGaugeIconEnd{384.0f, 63.0f, 72.0f, 48.0f};
constexpr FishingGaugeRect kGaugePointer{354.0f, -6.0f, 48.0f, 60.0f}, kGaugeButton{360.0f, 0.0f, 36.0f, 36.0f};
constexpr f32 kGaugeSlide = 50.0f, kGaugeMissDrift = 144.0f, kGaugeSignRise = 50.0f;
constexpr f32 kGaugeExclamationSeconds = 0.45f, kGaugeExclamationFadeIn = 0.225f;

FishingGaugeRect GaugeAt(const FishingContext& c, FishingGaugeRect r, f32 dx = 0.0f, f32 dy = 0.0f) {
  return {c.hudX + r.x + dx, c.hudY + r.y + dy, r.w, r.h};
}

}  // namespace

// Any record index but 0 gives the default layout, which shows nothing.
FishingGaugeLayout LayoutFishingGauge(const FishingContext& c, const CFishingBiteStep& step) {
  FishingGaugeLayout g;
  if (step.recordIndex != 0) return g;
  const FishingBiteRecord& b = c.bite;
  g.panel = true;
  g.bar = {c.hudX + kGaugeBarX, c.hudY + kGaugeBarY, kGaugeBarWidth, kGaugeBarHeight};
  // The share of the bar before the perfect zone. With a fraction of 0.2 it is 0.8: the zone
  // starts 288 into the bar and its centre lies at 0.9 x 360 = 324.
  const f32 f = 1.0f - c.perfectFraction;
  g.zoneLeft = g.bar.x + f * kGaugeBarWidth;
  // Centred on the perfect zone.
  const f32 zoneCentre = g.bar.x + (f + (1.0f - f) / 2.0f) * kGaugeBarWidth;
  // Takes y and size from the rectangle but replaces its x, so pointer and button follow the zone
  // as the fraction changes with the rank.
  auto centred = [&](FishingGaugeRect r, f32 dy) {
    return FishingGaugeRect{zoneCentre - r.w / 2.0f, c.hudY + r.y + dy, r.w, r.h};
  };

  // An early pull has result 1 and no bite, so it stays in this branch and keeps the empty bar.
  if (!b.bitten && c.result < kFishingHooked) {
    // Before the bite the marks slide in over the lead-in updates.
    if (step.leadIn >= 1) {
      // Falls from about 42.9 at lead-in 1 to 0 at 7. Screen y grows downward, so pip and icon
      // come up from below while pointer and button come down from above. The casts keep the
      // division from being done in integers.
      const f32 s = (1.0f - static_cast<f32>(step.leadIn) / static_cast<f32>(kFishingLeadInUpdates)) * kGaugeSlide;
      g.pip = g.icon = g.pointer = g.button = true;
      g.pipRect = GaugeAt(c, kGaugePipStart, 0.0f, s);
      g.iconRect = GaugeAt(c, kGaugeIconStart, 0.0f, s);
      g.pointerRect = centred(kGaugePointer, -s);
      g.buttonRect = centred(kGaugeButton, -s);
    }
    return g;
  }

  g.filled = true;
  const bool ranOut = step.hookTimer >= b.window;
  // A window of 0 must not be divided by; the timer then counts as run out and the end places are
  // used instead of k.
  const f32 k = b.window > 0.0f ? step.hookTimer / b.window : 0.0f;
  // The line goes only when the window has run out and the record is done; after a hook it stays.
  g.edgeLine = !ranOut || !b.done;
  g.pointer = g.button = g.pip = g.icon = true;
  g.pointerRect = centred(kGaugePointer, 0.0f);
  g.buttonRect = centred(kGaugeButton, 0.0f);
  g.pipRect = ranOut ? GaugeAt(c, kGaugePipEnd) : GaugeAt(c, kGaugePipStart, k * kGaugeBarWidth);
  // A miss after the bite. The first half of the hold shows the miss icon at the bar's end; the
  // second half shows sprite 0 drifting right and fading.
  if (ranOut && b.done && c.result < kFishingHooked) {
    g.iconRect = GaugeAt(c, kGaugeIconEnd);
    if (step.holdTimer <= b.hold / 2.0f) {
      g.iconSprite = 2;
    } else {
      // With a hold of 1.0 and the timer at 0.75, u is 0.25: the icon has moved 36 units and its
      // alpha is 191. The clamp keeps the alpha within a u8.
      const f32 u = std::clamp((step.holdTimer - b.hold / 2.0f) / b.hold, 0.0f, 1.0f);
      g.iconRect.x += kGaugeMissDrift * u;
      g.iconAlpha = static_cast<u8>((1.0f - u) * 255.0f);
    }
    g.emptyOver = true;
    return g;
  }
  g.iconSprite = step.hookFrames >= 5 ? 1 : 0;
  g.iconRect = ranOut ? GaugeAt(c, kGaugeIconEnd) : GaugeAt(c, kGaugeIconStart, k * kGaugeBarWidth);
  if (step.flash > 0) {
    const i32 flash = step.flash;
    // For a flash of 1 to 15 the scale is a symmetric pulse: 1.0 at 15, 1.15 at 12, the full 1.3
    // from 9 to 7, and 1.0 again at 1.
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
  // Written as a negated range so that a NaN depth also gives no sign.
  if (step.recordIndex != 0 || !(depth >= 0.0f && depth <= 1.0f)) return s;
  s.x = ndcX * 960.0f + 960.0f;
  // Projected y points up and screen y down, hence the minus: 0.5 becomes 270.
  s.y = -ndcY * 540.0f + 540.0f;
  const FishingBiteRecord& b = c.bite;
  // After an early pull, done without a bite, neither branch applies and the sign is gone.
  if (!b.bitten && !b.done) {
    s.visible = true;
    // The clamp keeps the number within the float's sprites 6 to 12, short of the exclamation at
    // 13.
    s.sprite = kFishingFloatSprite + static_cast<u32>(std::clamp(step.floatFrame, 0, 6));
  } else if (b.bitten && !b.done && step.exclamationFade < kGaugeExclamationSeconds) {
    s.visible = true;
    s.sprite = kFishingExclamationSprite;
    // Starts 50 units above the point and settles onto it as the fade reaches 0.45 s. The alpha is
    // already full at 0.225 s, and the min keeps it from passing 255 after that.
    s.y -= kGaugeSignRise * (1.0f - step.exclamationFade / kGaugeExclamationSeconds);
    s.alpha = static_cast<u8>(std::min(step.exclamationFade / kGaugeExclamationFadeIn, 1.0f) * 255.0f);
  }
  return s;
}

// ---- drawing: 2-D layer 2 -------------------------------------------------------

namespace {

constexpr u32 kFishingLayer = 2;
constexpr u32 kFishingSheet = 17223, kGaugeCommonSheet = 17217;
constexpr u32 kGaugePanelSprite = 4, kGaugePipSprite = 3, kGaugePointerSprite = 5, kGaugeBarSprite = 58, kGaugeFrameSprite = 59;
constexpr u8 kGaugeWhite[4] = {255, 255, 255, 255};
constexpr u8 kGaugeEmptyBar[4] = {96, 80, 112, 255}, kGaugeFilledBar[4] = {108, 216, 248, 255},
             kGaugePerfectZone[4] = {248, 84, 96, 255};

// Null when no HUD service is set.
const SUiSpriteRecord* GaugeSprite(u32 sheet, u32 n) {
  return g_MiniGameServices.hud ? g_MiniGameServices.hud->StorySprite(sheet, n) : nullptr;
}

void DrawGaugeRect(u32 sheet, u32 n, const FishingGaugeRect& r, u8 alpha = 255, f32 scale = 1.0f) {
  const SUiSpriteRecord* sprite = GaugeSprite(sheet, n);
  if (!sprite) return;
  // Scales about the rectangle's centre, so the pulsing icon grows evenly and does not wander.
  const f32 cx = r.x + r.w / 2.0f, cy = r.y + r.h / 2.0f, hw = r.w * scale / 2.0f, hh = r.h * scale / 2.0f;
  g_Renderer2D.DrawSprite(*sprite, cx - hw, cy - hh, cx + hw, cy + hh, kFishingLayer, alpha, kGaugeWhite, true);
}

void DrawGaugeBar(const FishingGaugeRect& bar, const u8* colour) {
  g_Renderer2D.DrawThreeSliceSprite(GaugeSprite(kGaugeCommonSheet, kGaugeBarSprite), bar.x, bar.y, bar.x + bar.w, bar.y + bar.h,
                                    10.0f, 18.0f, kFishingLayer, 255, colour, 1.0f);
}

}  // namespace

void CFishingBiteStep::Draw2D() {
  const FishingContext& c = Ctx();
  const FishingGaugeLayout g = LayoutFishingGauge(c, *this);
  if (!g.panel) return;
  g_Renderer2D.DrawThreeSliceSprite(GaugeSprite(kFishingSheet, kGaugePanelSprite), c.hudX, c.hudY, c.hudX + 450.0f,
                                    c.hudY + 96.0f, 80.0f, 88.0f, kFishingLayer, 255, kGaugeWhite, 1.0f);
  // The frame reaches 6 units past the bar at each side and 4 above and below.
  g_Renderer2D.DrawThreeSliceSprite(GaugeSprite(kGaugeCommonSheet, kGaugeFrameSprite), c.hudX + 66.0f, c.hudY + 42.0f,
                                    c.hudX + 438.0f, c.hudY + 66.0f, 20.0f, 28.0f, kFishingLayer, 255, kGaugeWhite, 1.0f);
  const f32 barRight = g.bar.x + g.bar.w, barBottom = g.bar.y + g.bar.h;
  if (!g.filled) {
    DrawGaugeBar(g.bar, kGaugeEmptyBar);
  } else {
    DrawGaugeBar(g.bar, kGaugeFilledBar);
    // The zone is the whole bar drawn again in another colour and clipped to its last part, so its
    // sliced ends fall exactly on the bar beneath. Without the reset the clip would also cut the
    // marks that follow on this layer.
    QueueClipRectPrim(g.zoneLeft, g.bar.y, barRight, barBottom, kFishingLayer);
    DrawGaugeBar(g.bar, kGaugePerfectZone);
    ResetClipRect(kFishingLayer);
    if (g.edgeLine) MiniGameDrawLine(g.zoneLeft, g.bar.y, g.zoneLeft, barBottom, 1, 20, kFishingLayer);
  }
  if (g.pointer) DrawGaugeRect(kFishingSheet, kGaugePointerSprite, g.pointerRect);
  if (g.button) DrawGaugeRect(GetMenuSheetId(), 1, g.buttonRect);
  if (g.pip) DrawGaugeRect(kFishingSheet, kGaugePipSprite, g.pipRect);
  if (g.icon) DrawGaugeRect(kFishingSheet, g.iconSprite, g.iconRect, g.iconAlpha, g.iconScale);
  // Comes last so that it covers the filled bar and the zone after a miss.
  if (g.emptyOver) DrawGaugeBar(g.bar, kGaugeEmptyBar);
}

void CFishingBiteStep::Draw() {
  const FishingContext& c = Ctx();
  IMiniGameCharacters* world = g_MiniGameServices.characters;
  IMiniGameCameras* cameras = g_MiniGameServices.cameras;
  // The sign needs both services, the characters for the head point and the cameras to project it;
  // the gauge needs neither.
  if (recordIndex != 0 || !world || !cameras) return;
  f32 p[3] = {};
  if (!cameras->ProjectForPlayer0(world->CharacterHeadPoint(c.character), p)) return;
  const FishingBiteSign s = LayoutFishingBiteSign(c, *this, p[0], p[1], p[2]);
  if (!s.visible) return;
  // Centred on the point at the sprite's own size.
  if (const SUiSpriteRecord* sprite = GaugeSprite(kFishingSheet, s.sprite)) {
    const SUiSpriteRect& row = GetSpriteRect(*sprite);
    const f32 hw = static_cast<f32>(row.w) / 2.0f, hh = static_cast<f32>(row.h) / 2.0f;
    g_Renderer2D.DrawSprite(*sprite, s.x - hw, s.y - hh, s.x + hw, s.y + hh, kFishingLayer, s.alpha, kGaugeWhite, true);
  }
}
