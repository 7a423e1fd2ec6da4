/*
 * Runs the order cut-in from a single countdown. Start arms the timer, Update lowers it and fires
 * the effects and the order clearing as elapsed time passes fixed marks, and Draw works out every
 * alpha, size and pip from that same time without changing state. The started flags, not the
 * effect handles, keep the effects from replaying. They are zeroed when a run ends or Term cuts it
 * short, and Start leaves them alone.
 */
#include "game/hud/hud_cut_in.h"

#include <algorithm>
#include <cmath>

#include "game/hud/hud_common.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_services.h"

namespace {

// A default-built handle stands for no effect, which is why released handles are reset to
// SHudEffect{}.
bool Valid(const SHudEffect& e) { return e.serial != SHudEffect{}.serial; }

// sin of a quarter turn scaled by the ramp.
f32 QuarterSine(f32 ramp) { return std::sin(ramp * 1.5707964f); }

// The clamp has to come before the cast, since converting a float outside the range of u8 is
// undefined.
u8 ToAlpha(f32 a) { return static_cast<u8>(std::clamp(a, 0.0f, 255.0f)); }

}  // namespace

void CHudFullScreenCutIn::Start(u32 order, u32 remaining) {
  if (order >= kOrders) return;
  timer = kLength;
  state = kRunning;
  // The count left after the order is also the spent pip's index: with 3 remaining, pips 0 to 2
  // stay lit and pip 3 goes out.
  remainingPips = pipIndex = remaining;
  UiPlaySe(kSeStart);
}

void CHudFullScreenCutIn::ReleaseFlash() {
  IHudEffects* fx = g_HudServices.effects;
  // An effect that already ended by itself is not released again, but its handle is dropped either
  // way.
  if (fx && Valid(flashEffect) && fx->IsAlive(flashEffect)) fx->Release(flashEffect);
  flashEffect = SHudEffect{};
}

void CHudFullScreenCutIn::Term() {
  IHudEffects* fx = g_HudServices.effects;
  // Cut short before its clearing step: the order must not stay active.
  if (state != kIdle) hud::ClearOrderActive();
  ReleaseFlash();
  if (fx && Valid(burstEffect) && fx->IsAlive(burstEffect)) fx->Release(burstEffect);
  burstEffect = SHudEffect{};
  flashStarted = burstStarted = 0;
  timer = 0.0f;
  state = kIdle;
}

void CHudFullScreenCutIn::Update(f32 seconds) {
  if (state == kIdle) return;
  timer -= seconds;
  const f32 e = Elapsed();
  IHudEffects* fx = g_HudServices.effects;
  // The flash lives only while the player's order presentation holds its
  // resource set.
  if (!HudIsPlayerResourceSetFlagged() && Valid(flashEffect)) ReleaseFlash();
  // Stands before the end check, so a long step that jumps straight past the end still clears the
  // order.
  if (timer <= 0.6f) hud::ClearOrderActive();
  if (timer <= 0.0f) {
    // Idle: the one-shot steps below must not run again at the end.
    timer = 0.0f;
    flashStarted = burstStarted = 0;
    state = kIdle;
    return;
  }
  if (e >= 0.7f && !flashStarted) {
    // Set even without an effects service, so the start is tried once per run and a flash released
    // early does not come back.
    flashStarted = 1;
    ReleaseFlash();
    const f32 screen[3] = {0.0f, 0.0f, 0.0f};
    if (fx) fx->PlayOnScreen(kEffectFlash, kEffectLayer, screen, 1.0f, &flashEffect);
  }
  if (e >= 1.4f && flashStarted) ReleaseFlash();
  if (e >= 1.2f && !burstStarted) {
    burstStarted = 1;
    // More orders than pips leave no pip to burst from.
    if (fx && pipIndex < kPips) {
      const f32 screen[3] = {kPipOrigin[0] + kPipOffsets[pipIndex][0] + 35.0f,
                             kPipOrigin[1] + kPipOffsets[pipIndex][1] + 25.0f, 400.0f};
      fx->PlayOnScreen(kEffectBurst, kEffectLayer, screen, 1.0f, &burstEffect);
    }
  }
  if (e >= 1.7f && burstStarted && fx && Valid(burstEffect) && fx->IsAlive(burstEffect)) fx->StopEmitters(burstEffect);
}

f32 CHudFullScreenCutIn::Alpha() const {
  const f32 e = Elapsed();
  if (e <= 1.6f) return 255.0f;
  // At 1.9 s this is 1 - 0.3 / 0.6 = 0.5, an alpha of 127.5.
  return std::max(0.0f, 1.0f - (e - 1.6f) / 0.6f) * 255.0f;
}

u32 CHudFullScreenCutIn::LitPips() const {
  // With 5 remaining, six pips are lit until 1.35 s and five afterwards; the cap keeps 9 remaining
  // within the six offsets.
  const u32 n = Elapsed() < kLitUntil ? remainingPips + 1 : remainingPips;
  return std::min(n, kPips);
}

void CHudFullScreenCutIn::Draw(u32 layer) const {
  if (state == kIdle) return;
  const f32 e = Elapsed();
  const f32 a = Alpha();
  // The band opens from its left edge, cut from the sprite by the same share.
  const f32 s = QuarterSine(HudRamp(e, 0.8f, 0.2f));
  if (const SUiSpriteRecord* band = HudSprite(kBandSprite); band && s > 0.0f) {
    const SUiSpriteRect& row = GetSpriteRect(*band);
    const f32 w = kBandRect[2] - kBandRect[0];
    g_Renderer2D.DrawSpriteUV(*band, kBandRect[0], kBandRect[1], kBandRect[0] + s * w, kBandRect[3], row.x, row.y,
                              row.x + s * static_cast<f32>(row.w), static_cast<f32>(row.y + row.h), layer,
                              ToAlpha(a), nullptr, true);
  }
  DrawHudSprite(HudSprite(kEmblemSprite), kEmblemRect, layer, ToAlpha(a * QuarterSine(HudRamp(e, 0.9f, 0.15f))));
  const f32 p = HudRamp(e, 0.2f, 0.1f);
  if (p > 0.0f) {
    const u8 pipAlpha = ToAlpha(a * p);
    f32 r[4];
    // Each call overwrites the one shared r, so a returned rectangle holds only until the next
    // call.
    const auto pipRect = [&r](u32 k) {
      r[0] = kPipOrigin[0] + kPipOffsets[k][0];
      r[1] = kPipOrigin[1] + kPipOffsets[k][1];
      r[2] = r[0] + kPipSize;
      r[3] = r[1] + kPipSize;
      return r;
    };
    const SUiSpriteRecord* frame = CommonSprite(kPipFrameSprite);
    for (u32 k = 0; k < kPips; ++k) DrawHudSprite(frame, pipRect(k), layer, pipAlpha);
    // Only the lit pips are added onto the frames. Normal mode has to be queued again, or later
    // draws on this layer would blend additively too.
    QueueAdditiveRenderMode(layer);
    const SUiSpriteRecord* lit = CommonSprite(kPipLitSprite);
    for (u32 k = 0, n = LitPips(); k < n; ++k) DrawHudSprite(lit, pipRect(k), layer, pipAlpha);
    QueueNormalRenderMode(layer);
  }
  // The spent pip's flash, full at once and fading over its second half.
  const f32 q = HudRamp(e, 1.0f, 0.3f);
  // Without the second test, a count of 6 or more would read past kPipOffsets.
  if (q > 0.0f && remainingPips < kPips) {
    const f32 left = kPipOrigin[0] + kPipOffsets[remainingPips][0], top = kPipOrigin[1] + kPipOffsets[remainingPips][1];
    // Grows from 0.3 to full size. The frame's middle is (-162 + 222) / 2 = 30 from the pip's
    // left, and likewise from its top, so the flash grows about the centre of the 60-wide pip.
    const f32 scale = (1.0f - q) * 0.3f + q;
    const f32 cx = left + (kFlashFrame[0] + kFlashFrame[2]) * 0.5f, cy = top + (kFlashFrame[1] + kFlashFrame[3]) * 0.5f;
    const f32 hw = (kFlashFrame[2] - kFlashFrame[0]) * 0.5f * scale, hh = (kFlashFrame[3] - kFlashFrame[1]) * 0.5f * scale;
    const f32 rect[4] = {cx - hw, cy - hh, cx + hw, cy + hh};
    QueueAdditiveRenderMode(layer);
    // Both halves meet at q = 0.5, where the factor is 1; at q = 0.75 it is 0.5.
    DrawHudSprite(HudSprite(kPipFlashSprite), rect, layer, ToAlpha(q < 0.5f ? a : a * 2.0f * (1.0f - q)));
    QueueNormalRenderMode(layer);
  }
}
