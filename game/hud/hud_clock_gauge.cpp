/*
 * Draws the battle dial and announces the change between day and night. Two clocks feed it: the
 * day clock decides the period and so night or day, while elapsed time over the time limit moves
 * the hand. When Update sees night flip, it starts the switch animation and posts an event;
 * StepSwitch then times the animation, and Draw reads it through SwitchOffset and FlashCopy.
 * SetupBattleClockGauge has to run before the first running Update, so that the starting period
 * does not count as a flip.
 */
#include "game/hud/hud_clock_gauge.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/hud/hud_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"
#include "platform/saturate.h"

namespace {
constexpr f32 kClockGaugeRect[4] = {96, 50, 300, 254};
// This and the next two are relative to the gauge's corner. They share the centre (102, 102), so
// the turned layers stay concentric.
constexpr f32 kFrozenRect[4] = {-6, -6, 210, 210};
constexpr f32 kDialRect[4] = {0, 0, 204, 204};
constexpr f32 kMarkerRect[4] = {-18, -18, 222, 222};
constexpr u32 kFrozenSprite = 105, kDialSprite = 106, kHandSprite = 107, kDimSprite = 108, kEndSprite = 228;
constexpr u32 kSwitchFlashSprite = 41;
constexpr f32 kSwitchFlashHalf = 96.0f;
constexpr f32 kSecondsPerDay = 86400.0f, kSecondsPerPeriod = 7200.0f;
// Twelve periods of 7200 s make the 86400 s day, and twelve times 30 degrees the full circle.
constexpr f32 kDegreesPerPeriod = 30.0f;

// The sprite over r (offset by o) turned by `degrees` about the centre c.
void DrawClockRotated(const SUiSpriteRecord* sprite, const f32 r[4], const f32 o[2], const f32 c[2], f32 degrees,
                      u32 layer, u8 alpha) {
  if (!sprite) return;
  const f32 a = degrees * 3.1415927f / 180.0f;
  const f32 cs = std::cos(a), sn = std::sin(a);
  const f32 xs[4] = {r[0], r[2], r[0], r[2]}, ys[4] = {r[1], r[1], r[3], r[3]};
  f32 corners[8];
  // Corners go top left, top right, bottom left, bottom right. With y growing downwards, a
  // positive angle turns clockwise.
  for (u32 i = 0; i < 4; ++i) {
    const f32 dx = xs[i] + o[0] - c[0], dy = ys[i] + o[1] - c[1];
    corners[i * 2] = c[0] + dx * cs - dy * sn;
    corners[i * 2 + 1] = c[1] + dx * sn + dy * cs;
  }
  const u8 white[4] = {255, 255, 255, alpha};
  g_Renderer2D.DrawQuadXY(*sprite, corners, white, layer);
}
}  // namespace

bool CHudClockGauge::Init(orgl::IMemoryAllocator*) {
  std::memcpy(rect, kClockGaugeRect, sizeof(rect));
  return true;
}

u32 CHudClockGauge::CurrentPeriod() {
  const f32 t = std::fmod(g_BattleGlobals.clock, kSecondsPerDay);
  // A clock outside the day (never expected) still names a real period.
  const f32 day = t < 0.0f ? t + kSecondsPerDay : t;
  // 50400 s is period 7, and -3600 s wraps to 82800 s, period 11. The cap matters for a tiny
  // negative clock: adding a day can round to exactly 86400, which would give 12.
  return std::min(SaturateToInt<u32>(day / kSecondsPerPeriod), 11u);
}

void CHudClockGauge::StepSwitch(f32 dt) {
  if (switchState != kSwitchIdle) switchTime += dt;
  switch (switchState) {
    case kSwitchStart:
      switchState = kSwitchFlash;
      // Also discards the dt added above, so the flash begins at exactly 0.
      switchTime = 0.0f;
      UiPlaySe(g_BattleGlobals.gameMode == 0 ? kSeSwitchStory : kSeSwitch);
      break;
    case kSwitchFlash:
      if (switchTime >= 1.2f) switchState = kSwitchReturn;
      break;
    case kSwitchReturn:
      if (switchTime >= 1.4000001f) {
        switchState = kSwitchEnd;
        // At 1.8 both flash copies are past 1.71 s, where their alpha reaches 0, so the last frame
        // before idle shows no flash.
        switchTime = 1.8f;
      }
      break;
    case kSwitchEnd:
      switchState = kSwitchIdle;
      switchTime = 0.0f;
      break;
    default:
      break;
  }
}

u32 CHudClockGauge::Update(f32 dt) {
  if (state == kOpening && IsAnimDone()) state = kOpen;
  if (state == kClosing) {
    // Returns 1 just once, on the update that hides the gauge after its closing animation.
    if (!IsAnimDone()) return 0;
    Hide();
    return 1;
  }
  if (state != kOpen || clockMode != kModeRunning) return 0;
  // Runs before the flip test, so a switch started below takes its first step on the next update.
  StepSwitch(dt);
  const u32 night = IsNightPeriod(CurrentPeriod());
  if (night == isNight) return 0;
  // Recorded even in game mode 3, which gets neither the animation nor the event.
  isNight = night;
  if (g_BattleGlobals.gameMode == 3) return 0;
  switchState = kSwitchStart;
  // u64 0, u64 21, u32 the night flag, then -1 words.
  u8 block[40];
  std::memset(block, 0xff, sizeof(block));
  const u64 zero = 0, what = 21;
  std::memcpy(block, &zero, 8);
  std::memcpy(block + 8, &what, 8);
  std::memcpy(block + 16, &night, 4);
  hud::PostBattleEvent(kDayNightEvent, block, sizeof(block));
  return 0;
}

f32 CHudClockGauge::HandAngle() const {
  const f32 limit = g_BattleGlobals.timeLimit;
  // Without a time limit the hand stays at the start.
  const f32 f = clockMode == kModeFrozenHand || limit <= 0.0f ? 0.0f : g_BattleGlobals.elapsed / limit;
  // Start period 3 with 6 periods runs from 75 degrees through 165 at half time to 255 at the
  // limit, 15 short of EndAngle's 270.
  return static_cast<f32>(startPeriod) * kDegreesPerPeriod - 15.0f +
         f * static_cast<f32>(periodCount) * kDegreesPerPeriod;
}

// May exceed 360: periods 10 + 6 give 480 degrees, which draws the same as 120, so no wrapping is
// needed.
f32 CHudClockGauge::EndAngle() const { return static_cast<f32>(startPeriod + periodCount) * kDegreesPerPeriod; }

void CHudClockGauge::SwitchOffset(f32 out[2]) const {
  // During a switch the dial sits at the full displacement until 1.2 s, then slides home by 1.4 s.
  const f32 p = switchState == kSwitchIdle ? 1.0f : HudRamp(switchTime, 1.2f, 0.2f);
  out[0] = (1.0f - p) * kSwitchDisplacement[0];
  out[1] = (1.0f - p) * kSwitchDisplacement[1];
}

void CHudClockGauge::FlashCopy(f32 lead, f32* alpha, f32* scale) const {
  // `lead` runs a copy ahead: with 0.3 it appears at a switchTime of 0.15 instead of 0.45. Alpha
  // peaks at 127 when e is 0.69.
  const f32 e = switchTime + lead;
  *scale = 1.0f + 3.0f * HudRamp(e, 0.45f, 1.26f);
  *alpha = e < 0.69f ? 127.0f * HudRamp(e, 0.45f, 0.24f) : 127.0f * (1.0f - HudRamp(e, 0.69f, 1.02f));
}

void CHudClockGauge::Draw(u32 layer) {
  // 255 unless a menu gave the gauge a fading slide kind.
  const u8 a = GetAlpha();
  f32 o[2] = {rect[0], rect[1]};
  if (switchState != kSwitchIdle) {
    const SUiSpriteRecord* flash = HudSprite(hud, kHudSheetId, kSwitchFlashSprite);
    // Computed before the offset is added to `o`, so the flash stays at the displaced spot while
    // the dial slides away.
    const f32 cx = o[0] + (kMarkerRect[0] + kMarkerRect[2]) * 0.5f + kSwitchDisplacement[0];
    const f32 cy = o[1] + (kMarkerRect[1] + kMarkerRect[3]) * 0.5f + kSwitchDisplacement[1];
    for (const f32 lead : {0.0f, 0.3f}) {
      f32 alpha = 0.0f, scale = 1.0f;
      FlashCopy(lead, &alpha, &scale);
      const f32 h = kSwitchFlashHalf * scale;
      const f32 r[4] = {cx - h, cy - h, cx + h, cy + h};
      DrawHudSprite(flash, r, layer, static_cast<u8>(std::clamp(alpha, 0.0f, 255.0f) * a / 255.0f));
    }
  }
  f32 d[2];
  SwitchOffset(d);
  o[0] += d[0];
  o[1] += d[1];
  const f32 c[2] = {o[0] + (kDialRect[0] + kDialRect[2]) * 0.5f, o[1] + (kDialRect[1] + kDialRect[3]) * 0.5f};
  auto at = [&](const f32 r[4], f32 out[4]) {
    out[0] = r[0] + o[0];
    out[1] = r[1] + o[1];
    out[2] = r[2] + o[0];
    out[3] = r[3] + o[1];
  };
  f32 r[4];
  if (clockMode != kModeRunning) {
    at(kFrozenRect, r);
    DrawHudSprite(HudSprite(common, kHudCommonSheetId, kFrozenSprite), r, layer, a);
  }
  at(kDialRect, r);
  DrawHudSprite(HudSprite(common, kHudCommonSheetId, kDialSprite), r, layer, a);
  // The test keeps the unsigned 12 - periodCount from wrapping round to a huge loop count.
  if (periodCount < 12) {
    const SUiSpriteRecord* dim = HudSprite(common, kHudCommonSheetId, kDimSprite);
    for (u32 i = 0; i < 12 - periodCount; ++i) {
      // Dims the periods outside the battle: start 3 with 6 periods dims 9, 10, 11, 0, 1 and 2.
      const u32 period = (startPeriod + periodCount + i) % 12;
      DrawClockRotated(dim, kDialRect, o, c, static_cast<f32>(period) * kDegreesPerPeriod, layer, a);
    }
  }
  DrawClockRotated(HudSprite(common, kHudCommonSheetId, kHandSprite), kDialRect, o, c, HandAngle(), layer, a);
  if (clockMode != kModeFrozenHand)
    DrawClockRotated(HudSprite(common, kHudCommonSheetId, kEndSprite), kMarkerRect, o, c, EndAngle(), layer, a);
}

void SetupBattleClockGauge(CHudClockGauge* gauge, u32 startPeriod, u32 scenarioId, u32 clockMode) {
  assert(gauge);
  gauge->clockMode = clockMode;
  gauge->startPeriod = startPeriod;
  // Needs the day clock to be set already. A stale value here would make the first running Update
  // play the switch and post the event.
  gauge->isNight = CHudClockGauge::IsNightPeriod(CHudClockGauge::CurrentPeriod());
  // Two units of length make one period, so a length of 12 gives 6 and an odd length rounds down.
  gauge->periodCount = hud::ScenarioBattleLength(scenarioId) / 2;
}
