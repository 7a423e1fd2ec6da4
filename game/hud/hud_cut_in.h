#pragma once
// CHudFullScreenCutIn: the 2.2 s presentation of a spent order. A band opens
// across the screen, an emblem fades in, six pips show the orders that
// remain (the spent one stays lit until 1.35 s and goes out with a flash)
// and two screen effects play, each once per run. While it runs the
// composite suspends its other parts. Seconds; a plain member of the
// composite, drawn on the main layer.
#include "game/hud/hud_services.h"

class CHudFullScreenCutIn {
 public:
  static constexpr u32 kRunning = 0, kIdle = 6;
  static constexpr u32 kOrders = 170;  // order ids 0-169
  static constexpr u32 kPips = 6;
  static constexpr f32 kLength = 2.2f;
  static constexpr u32 kSeStart = 50;
  static constexpr u32 kEffectFlash = 1302, kEffectBurst = 1301, kEffectLayer = 3;
  static constexpr u32 kBandSprite = 164, kEmblemSprite = 165, kPipFlashSprite = 34;  // HUD sheet
  static constexpr u32 kPipFrameSprite = 44, kPipLitSprite = 48;                      // common sheet
  static constexpr f32 kBandRect[4] = {0, 156, 1920, 996};
  static constexpr f32 kEmblemRect[4] = {576, 445, 1344, 685};
  static constexpr f32 kPipOrigin[2] = {876, 678};
  static constexpr f32 kPipSize = 60.0f;
  static constexpr f32 kPipOffsets[kPips][2] = {{0, 0}, {54, 0}, {108, 0}, {0, 54}, {54, 54}, {108, 54}};
  static constexpr f32 kFlashFrame[4] = {-162, -132, 222, 192};  // about a pip's left/top
  static constexpr f32 kLitUntil = 1.35f;

  // Order ids above 169 start nothing. A restart while running keeps the
  // one-shot flags: the effects do not replay.
  void Start(u32 order, u32 remaining);
  [[nodiscard]] bool IsBusy() const { return state != kIdle; }
  void Update(f32 seconds);
  void Draw(u32 layer) const;
  // Releases both effects; back to idle.
  void Term();

  // Seconds since the start.
  [[nodiscard]] f32 Elapsed() const { return kLength - timer; }
  // The overall alpha: 255, fading out over the last 0.6 s.
  [[nodiscard]] f32 Alpha() const;
  // Pips lit: the remaining orders, and the spent one until 1.35 s (at most six).
  [[nodiscard]] u32 LitPips() const;

  f32 timer = 0.0f;
  u32 state = kIdle;
  u32 remainingPips = 0;
  u32 pipIndex = 0;
  SHudEffect flashEffect;
  SHudEffect burstEffect;
  u32 flashStarted = 0, burstStarted = 0;

 private:
  void ReleaseFlash();
};
