#pragma once
// CHudTimedEffectList: up to eight icons on the left of the battle screen,
// one for each running timed battle effect, each glowing with a pulse that
// follows the remaining share of its time.
#include "game/hud/hud_common.h"

class CHudBannerBase;

class CHudTimedEffectList {
 public:
  static constexpr u32 kSlots = 8;
  static constexpr u32 kKinds = 14;
  static constexpr u32 kEmpty = 14;

  // The common group (sheet 17217) and the briefing banner that hides the
  // row; either may be null.
  CHudTimedEffectList(const CUiResourceGroup* commonGroup, const CHudBannerBase* banner);

  [[nodiscard]] bool Init();
  void Term() { Reset(); }
  void Reset();
  // The running timers in kind order, at most eight; a kind keeps its slot.
  void Rebuild();
  void Draw(u32 layer);
  // The glow alpha of a timer with r = remaining / total.
  static u8 GlowAlpha(f32 r);

  const CUiResourceGroup* group;
  const CHudBannerBase* briefingBanner;
  u32 slots[kSlots];
};
