/*
 * Steps a banner through a fixed 1.8 second timeline and draws it from the same clock. SetState
 * starts or ends a banner, Update counts timer down and moves bannerState from 0 to 4, and Draw
 * turns Elapsed into the header, dim and ring positions. Subclasses hook in through OnStateSet,
 * OnTimelineStep and StepFrames. State 4 has no timed exit: the banner stays there until
 * SetState(kEnded) resumes the sound, clears the pause flag and puts the map back.
 */
#include "game/hud/hud_banners.h"

#include <algorithm>
#include <cstring>

#include "game/hud/hud_announce_panel.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/caption_bar.h"

namespace {

constexpr f32 kHeaderCentreX = 960.0f, kHeaderCentreY = 438.0f, kHeaderHalfHeight = 60.0f;
// x, y, width, height: 600 + 360 = 960 and 78 + 360 = 438, so the large map is centred on the same
// point as the header.
constexpr f32 kLargeMap[4] = {600, 78, 720, 720};
constexpr u32 kRingSprite = 41;
constexpr u32 kBriefingCaption = 108;

}  // namespace

CHudBannerBase::CHudBannerBase(const CUiResourceGroup* hudGroup, const CHudAnnouncePanel* strip)
    : group(hudGroup), announce(strip) {}

bool CHudBannerBase::Init() {
  timer = -1.0f;
  bannerState = kNeverStarted;
  return true;
}

void CHudBannerBase::SetState(u32 n) {
  bannerState = n;
  // A full timer makes Elapsed 0; the ended branch below replaces it with -1.
  timer = kDuration;
  OnStateSet(n);
  if (n == kStarted) {
    if (g_pCaptionBar) g_pCaptionBar->Hide();
    hud::EnterMapLargeMode();
    // Draw needs two counted updates, so a restarted banner stays invisible until StepFrames has
    // run twice.
    frames = 0;
  } else if (n == kEnded) {
    hud::ResumeAllSound();
    timer = -1.0f;
    SetHudFlag(eBF_BRIEFING_PAUSE, false);
    hud::LeaveMapLargeMode();
    // Both rectangles end at x = 1776 (1464 + 312 and 1416 + 360), so the map keeps its right edge
    // and top in either size.
    if (HudFlag(eBF_SPLIT_VIEW))
      hud::SetMapRect(1464, 105, 312, 312);
    else
      hud::SetMapRect(1416, 105, 360, 360);
  }
}

void CHudBannerBase::TakeLargeMapRect() {
  if (!hud::IsMapLargeMode()) hud::EnterMapLargeMode();
  hud::SetMapRect(kLargeMap[0], kLargeMap[1], kLargeMap[2], kLargeMap[3]);
}

void CHudBannerBase::Update(f32 seconds) {
  if (!IsHudBannerShowing()) return;
  // Drops below zero once and then stops, so Elapsed settles just above 1.8 and every threshold
  // below still passes.
  if (timer >= 0.0f) timer -= seconds;
  if (g_pCaptionBar) g_pCaptionBar->Step(seconds * 60.0f);
  const f32 e = Elapsed();
  // At most one state per update. After a single 2 second step the banner still takes four updates
  // to reach the pause, so a slow frame skips none of the side effects.
  switch (bannerState) {
    case 0:
      if (e > 1.0f) {
        bannerState = 1;
        SetHudFlag(eBF_CUT_IN_HEADER, true);
      }
      break;
    case 1:
      if (e > 1.35f) {
        bannerState = 2;
        OnTimelineStep(2);
        TakeLargeMapRect();
      }
      break;
    case 2:
      if (e > 1.5f) {
        bannerState = 3;
        TakeLargeMapRect();
      }
      break;
    case 3:
      if (e > 1.56f) {
        TakeLargeMapRect();
        bannerState = kPaused;
        if (g_pCaptionBar) g_pCaptionBar->SetMessage(kBriefingCaption);
        SetHudFlag(eBF_CUT_IN_HEADER, false);
        SetHudFlag(eBF_BRIEFING_PAUSE, true);
        // Runs once per pause, because kPaused falls into the default case on later updates.
        hud::PauseAllSound(true);
      }
      break;
    default:
      break;
  }
  // Comes last because the briefing banner's override can end this very banner through the strip.
  StepFrames();
}

void CHudBannerBase::Draw(u32 layer) {
  if (!IsHudBannerShowing() || frames < 2) return;
  const f32 e = Elapsed();
  // 0 up to 1.41 s, 64 at 1.485 s and 128 from 1.56 s, the moment the pause begins.
  const u8 dim = static_cast<u8>(128.0f * HudRamp(e, 1.41f, 0.15f));
  if (dim) {
    const u8 black[4] = {0, 0, 0, dim};
    g_Renderer2D.FillRectXY(0, 0, 1920, 1080, black, kHudLayerDim, true);
  }
  // With the timer spent the header gets 2.8 s, well past the end of its flight, so it rests on
  // the strip.
  DrawHeader(timer >= 0.0f ? e : kDuration + 1.0f, layer);
  if (timer >= 0.0f) {
    u8 first[3], second[3];
    RingColours(first, second);
    DrawRing(e, 0.45f, first, layer);
    DrawRing(e, 0.15f, second, layer);
  }
  if (g_pCaptionBar) g_pCaptionBar->Render(layer);
}

void CHudBannerBase::DrawHeader(f32 e, u32 layer) {
  const SUiSpriteRecord* header = HudSprite(group, kHudSheetId, HeaderSprite());
  if (!header) return;
  const f32 hw = HeaderHalfWidth();
  if (e < 1.0f) {
    const f32 t = HudRamp(e, 0.0f, 0.3f);
    const f32 scale = 1.6f + (1.0f - 1.6f) * t;
    g_Renderer2D.DrawSprite(*header, kHeaderCentreX - hw * scale, kHeaderCentreY - kHeaderHalfHeight * scale,
                            kHeaderCentreX + hw * scale, kHeaderCentreY + kHeaderHalfHeight * scale, layer,
                            static_cast<u8>(255.0f * t), nullptr, true);
    return;
  }
  // Without a strip this stays equal to `from`, and the header remains in the centre.
  f32 to[4] = {kHeaderCentreX - hw, 378, kHeaderCentreX + hw, 498};
  if (announce) announce->GetStampRect(to);
  const f32 from[4] = {kHeaderCentreX - hw, 378, kHeaderCentreX + hw, 498};
  const f32 t = HudRamp(e, 1.0f, 0.2f);
  f32 r[4];
  for (u32 i = 0; i < 4; ++i) r[i] = from[i] + (to[i] - from[i]) * t;
  g_Renderer2D.DrawSprite(*header, r[0], r[1], r[2], r[3], layer, 255, nullptr, true);
}

void CHudBannerBase::DrawRing(f32 e, f32 start, const u8 rgb[3], u32 layer) {
  constexpr f32 kGrow = 1.26f, kFadeIn = 0.24f, kFadeOut = 1.02f, kHalf = 96.0f;
  if (e < start || e > start + kGrow) return;
  const SUiSpriteRecord* ring = HudSprite(group, kHudSheetId, kRingSprite);
  if (!ring) return;
  const f32 scale = 1.0f + 3.0f * HudRamp(e, start, kGrow);
  // The two fades fill the growth exactly: 0.24 + 1.02 = 1.26. The peak alpha of 127 falls at
  // start + 0.24 s.
  const f32 a = e < start + kFadeIn ? HudRamp(e, start, kFadeIn) : 1.0f - HudRamp(e, start + kFadeIn, kFadeOut);
  const u8 colour[4] = {rgb[0], rgb[1], rgb[2], 255};
  const f32 half = kHalf * scale;
  g_Renderer2D.DrawSprite(*ring, kHeaderCentreX - half, kHeaderCentreY - half, kHeaderCentreX + half,
                          kHeaderCentreY + half, layer, static_cast<u8>(127.0f * a), colour, true);
}

// ---- the two banners ---------------------------------------------------------------------------

CHudBriefingBanner::CHudBriefingBanner(const CUiResourceGroup* hudGroup, CHudAnnouncePanel* strip)
    : CHudBannerBase(hudGroup, strip), m_strip(strip) {}

// Runs on every SetState, so the wide header has to be requested after the banner is started, not
// before.
void CHudBriefingBanner::OnStateSet(u32) { stampHeader = 0; }

void CHudBriefingBanner::OnTimelineStep(u32 n) {
  if (n == kMapCentred) hud::StartTargetFade();
}

void CHudBriefingBanner::StepFrames() {
  if (frames >= 2) return;
  // The count stops at 2, so the mission is asked once per start.
  if (++frames == 2 && m_strip && hud::MissionEndsBriefingLayout()) m_strip->EndBriefingLayout();
}

void CHudBriefingBanner::RingColours(u8 first[3], u8 second[3]) const {
  const u8 a[3] = {0, 255, 184}, b[3] = {255, 192, 0};
  std::memcpy(first, a, 3);
  std::memcpy(second, b, 3);
}

CHudCutInBanner::CHudCutInBanner(const CUiResourceGroup* hudGroup, const CHudAnnouncePanel* strip)
    : CHudBannerBase(hudGroup, strip) {}

void CHudCutInBanner::StepFrames() {
  if (const SHudEventMarkerSet* set = hud::EventMarkerSet(markerSet)) {
    // The same 64 bytes seen as 16 x cells followed by 16 z cells, which is how kind 3 stores its
    // position; the other kinds read values[i] whole.
    i16 cells[32];
    std::memcpy(cells, set->values, sizeof cells);
    for (u32 i = 0; i < 16 && set->kinds[i] != 255; ++i) {
      f32 x = 0.0f, z = 0.0f;
      u32 force = 0;
      switch (set->kinds[i]) {
        case 0:
          // The sprite follows the officer's force: force 2 gives 106. An officer without a map
          // position adds no marker.
          if (hud::OfficerMapPosition(set->values[i], &x, &z, &force)) hud::AddMapMarker(x, z, force + 104, 0);
          break;
        case 1:
        case 2:
          static_assert(kPointLookupSmall == 0 && kPointLookupLarge == 1, "kinds 1 and 2 are the two lookups");
          if (hud::TroopMapPosition(set->values[i], set->kinds[i] - 1u, &x, &z)) hud::AddMapGrowingPing(x, z, 0);
          break;
        case 3:
          hud::AddMapMarker(hud::CellCentre(cells[i]), hud::CellCentre(cells[16 + i]), 107, 0);
          break;
        default:
          break;
      }
    }
  }
  ++frames;
}

void CHudCutInBanner::RingColours(u8 first[3], u8 second[3]) const {
  const u8 a[3] = {255, 192, 0}, b[3] = {255, 232, 120};
  std::memcpy(first, a, 3);
  std::memcpy(second, b, 3);
}
