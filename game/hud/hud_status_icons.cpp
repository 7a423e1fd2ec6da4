/*
 * Turns the battle's effect timers into a row of pulsing icons. Rebuild decides which kind holds
 * which slot, and Draw paints the slots from left to right. The slot array is what links the two,
 * so a timer that starts or ends changes the row only at the next Rebuild, while Draw reads the
 * times afresh for the glow.
 */
#include "game/hud/hud_status_icons.h"

#include <cmath>

#include "game/hud/hud_banners.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"

namespace {
constexpr u64 kHideFlags = eBF_PAUSED | eBF_BRIEFING_PAUSE | eBF_UNKNOWN_BIT48 | eBF_UNKNOWN_BIT50 | eBF_MINI_GAME_OVERLAY;
constexpr u32 kFirstIconSprite = 16;
constexpr f32 kRowX = 120, kRowY = 550, kIconSize = 72;
}  // namespace

CHudTimedEffectList::CHudTimedEffectList(const CUiResourceGroup* commonGroup, const CHudBannerBase* banner)
    : group(commonGroup), briefingBanner(banner) {
  Reset();
}

bool CHudTimedEffectList::Init() {
  Reset();
  return true;
}

void CHudTimedEffectList::Reset() {
  for (u32& s : slots) s = kEmpty;
}

void CHudTimedEffectList::Rebuild() {
  u32 placed = 0;
  bool wanted[kKinds] = {};
  // Stops after eight, so the lowest running kinds win: once 0 to 7 all run, a kind 8 that held a
  // slot loses it.
  for (u32 k = 0; k < kKinds && placed < kSlots; ++k) {
    f32 remaining = 0.0f, total = 0.0f;
    if (hud::EffectTimer(k, &remaining, &total) && remaining > 0.0f) {
      wanted[k] = true;
      ++placed;
    }
  }
  // Kinds no longer running leave their slots first, so that a kept kind
  // never moves and a new one finds room.
  for (u32& s : slots)
    if (s >= kKinds || !wanted[s]) s = kEmpty;
  for (u32 k = 0; k < kKinds; ++k) {
    if (!wanted[k]) continue;
    bool held = false;
    for (u32 s : slots) held |= s == k;
    if (held) continue;
    for (u32& s : slots) {
      if (s == kEmpty) {
        s = k;
        break;
      }
    }
  }
}

u8 CHudTimedEffectList::GlowAlpha(f32 r) {
  // r = 0.4 gives 26.18 radians, |sin| 0.866 and alpha 220. From r = 0.8 up the angle starts again
  // at zero and grows eight times as fast.
  const f32 a = r < 0.8f ? r / 0.8f * 52.359882f : (r - 0.8f) / 0.2f * 104.719765f;
  return static_cast<u8>(std::fabs(std::sin(a)) * 255.0f);
}

void CHudTimedEffectList::Draw(u32 layer) {
  if (HudFlag(kHideFlags)) return;
  if (briefingBanner && briefingBanner->IsHudBannerShowing()) return;
  for (u32 i = 0; i < kSlots; ++i) {
    const u32 k = slots[i];
    if (k >= kKinds) continue;
    const SUiSpriteRecord* icon = HudSprite(group, kHudCommonSheetId, kFirstIconSprite + k % 3);
    if (!icon) continue;
    const f32 left = kRowX + kIconSize * static_cast<f32>(i);
    g_Renderer2D.DrawSprite(*icon, left, kRowY, left + kIconSize, kRowY + kIconSize, layer, 255, nullptr, true);
    f32 remaining = 0.0f, total = 0.0f;
    // Without a positive total there is no share to divide out, and the icon stays opaque without
    // a glow.
    if (!hud::EffectTimer(k, &remaining, &total) || !(total > 0.0f)) continue;
    QueueAdditiveRenderMode(layer);
    g_Renderer2D.DrawSprite(*icon, left, kRowY, left + kIconSize, kRowY + kIconSize, layer,
                            GlowAlpha(remaining / total), nullptr, true);
    // Left additive, the mode would also apply to whatever is queued next on this layer.
    QueueNormalRenderMode(layer);
  }
}
