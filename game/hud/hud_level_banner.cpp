/*
 * Runs three independent phase tracks while the banner is open and closes it once all have ended.
 * Draw works purely from each track's phase and time, so setting those fields is enough to show
 * any moment. The two derived banners add their follow-up by overriding Close, which Update calls.
 */
#include "game/hud/hud_level_banner.h"

#include <algorithm>
#include <cstring>

#include "game/data/game_flags.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/menu/popup_panel.h"

namespace {
// One track's step: the phase ends when its time reaches its length.
void StepTrack(i32* phase, f32* time, const f32* lengths, i32 count, f32 dt) {
  // A finished track stays at count, which would index past the end of lengths.
  if (*phase >= count) return;
  *time += dt;
  if (*time >= lengths[*phase]) {
    // Time past the end is dropped and one call ends at most one phase: a step of 12 in a phase of
    // 10 starts the next at 0, not 2.
    ++*phase;
    *time = 0.0f;
  }
}

u8 BannerAlpha(f32 a) { return static_cast<u8>(std::clamp(a, 0.0f, 1.0f) * 255.0f); }

void ScaledAbout(const f32 r[4], f32 s, f32 out[4]) {
  // Scales around the centre: {768, 349, 1152, 673} at 0.5 has its centre at (960, 511) and gives
  // {864, 430, 1056, 592}.
  const f32 cx = (r[0] + r[2]) * 0.5f, cy = (r[1] + r[3]) * 0.5f;
  const f32 hw = (r[2] - r[0]) * 0.5f * s, hh = (r[3] - r[1]) * 0.5f * s;
  out[0] = cx - hw;
  out[1] = cy - hh;
  out[2] = cx + hw;
  out[3] = cy + hh;
}
}  // namespace

CHudLevelBanner::CHudLevelBanner(const CUiResourceGroup* hudGroup, u32 titleSpriteIndex, const f32 title[4])
    : group(hudGroup), titleSprite(titleSpriteIndex) {
  std::memcpy(titleRect, title, sizeof(titleRect));
  slideKind = 3;
}

bool CHudLevelBanner::Init(orgl::IMemoryAllocator*) {
  ResetTracks();
  return true;
}

void CHudLevelBanner::ResetTracks() {
  bandPhase = titlePhase = emblemPhase = 0;
  bandTime = titleTime = emblemTime = 0.0f;
}

bool CHudLevelBanner::TracksDone() const {
  return bandPhase >= kBandPhases && titlePhase >= kTitlePhases && emblemPhase >= kEmblemPhases;
}

u32 CHudLevelBanner::Update(f32 dt) {
  if (state == kOpening) {
    if (IsAnimDone()) state = kOpen;
  } else if (state == kClosing) {
    if (IsAnimDone()) state = kHidden;
  } else if (state == kOpen) {
    // The tracks stand still while the banner opens or closes. At one frame a step the band ends
    // after 25, the emblem after 40 and the title after 85, so the title decides when to close.
    StepTrack(&bandPhase, &bandTime, kBandLengths, kBandPhases, dt);
    StepTrack(&titlePhase, &titleTime, kTitleLengths, kTitlePhases, dt);
    StepTrack(&emblemPhase, &emblemTime, kEmblemLengths, kEmblemPhases, dt);
    if (TracksDone()) Close();
  }
  return 0;
}

void CHudLevelBanner::Draw(u32 layer) {
  if (bandPhase < kBandPhases) {
    // The phase check above keeps this index in range.
    const f32 t = bandTime / kBandLengths[bandPhase];
    f32 r[4];
    std::memcpy(r, kBandRect, sizeof(r));
    f32 a = 1.0f;
    if (bandPhase == 0) {
      // Opens from the centre both ways: t = 0.5 spans 480 to 1440.
      r[0] = 960.0f - 960.0f * t;
      r[2] = 960.0f + 960.0f * t;
      a = t;
    } else if (bandPhase == 2) {
      a = 1.0f - t;
    }
    const SUiSpriteRecord* band = HudSprite(group, kHudSheetId, kBandSprite);
    DrawHudSprite(band, r, layer, BannerAlpha(a));
    QueueAdditiveRenderMode(layer);
    DrawHudSprite(band, r, layer, BannerAlpha(a));
    // Each additive stretch ends by queuing the normal mode again, so what follows on the layer is
    // not drawn additively.
    QueueNormalRenderMode(layer);
  }
  // Phase 0 is only a delay, so nothing is drawn for it.
  if (emblemPhase == 1 || emblemPhase == 2) {
    const f32 t = emblemTime / kEmblemLengths[emblemPhase];
    f32 r[4];
    ScaledAbout(kEmblemRect, emblemPhase == 1 ? t : 1.0f + 0.3f * t, r);
    QueueAdditiveRenderMode(layer);
    DrawHudSprite(HudSprite(group, kHudSheetId, kEmblemSprite), r, layer,
                  BannerAlpha(emblemPhase == 1 ? t : 1.0f - t));
    QueueNormalRenderMode(layer);
  }
  if (titlePhase >= 1 && titlePhase <= 4) {
    const f32 t = titleTime / kTitleLengths[titlePhase];
    const SUiSpriteRecord* title = HudSprite(group, kHudSheetId, titleSprite);
    f32 r[4];
    switch (titlePhase) {
      case 1:
        // Shrinks from 2.0 to 1.5 (1.75 at t = 0.5); the next phase then snaps to full size.
        ScaledAbout(titleRect, (2.0f - t) * 0.5f + 1.0f, r);
        DrawHudSprite(title, r, layer, BannerAlpha(t));
        break;
      case 2:
        DrawHudSprite(title, titleRect, layer, 255);
        QueueAdditiveRenderMode(layer);
        // Two additive copies over the solid title make the flash, which fades as t rises.
        DrawHudSprite(title, titleRect, layer, BannerAlpha(1.0f - t));
        DrawHudSprite(title, titleRect, layer, BannerAlpha(1.0f - t));
        QueueNormalRenderMode(layer);
        break;
      case 3: DrawHudSprite(title, titleRect, layer, 255); break;
      default: DrawHudSprite(title, titleRect, layer, BannerAlpha(1.0f - t)); break;
    }
  }
}

void CHudBannerA::Close() {
  CMenuObject::Close();
  if (tips) tips->RequestTip(kTip);
}

void CHudBannerB::Close() {
  // Shown once: the panel marks the pop-up seen.
  if (g_pPopupPanel && !IsGameFlagSet(CPopupPanel::kSeenFlag + kPopup))
    g_pPopupPanel->Show(0, kPopup, CPopupPanel::kNormal, 1, 1, 1);
  CMenuObject::Close();
}
