/*
 * Shows a still or a movie as one full-screen quad, timed in seconds and faded at both ends. Setup
 * decides between the two by asking the media whether the id is a movie; Update then moves the
 * clock, from the caller's step for a still and from the player's position for a movie, and Submit
 * turns that clock into a fade factor and queues the primitive. A movie begins inside Update once
 * the player is free, and its first sound cue arrives through a callback that holds a raw pointer
 * to the picture, so Stop and the destructor both withdraw it.
 */
#include "game/render/event_picture.h"

#include <algorithm>

#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "game/audio/se_manager.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/draw2d/sprite_group.h"

namespace {

constexpr f32 kFramesPerSecond = 60.0f;
constexpr f32 kCentreX = kVirtualWidth * 0.5f, kCentreY = kVirtualHeight * 0.5f;
// Both tints leave the top byte zero, because Setup ORs the alpha into it.
constexpr u32 kStillColour = 0x00FFFFFF;
constexpr u32 kMovieColour = 0x00808080;
constexpr u8 kOverBrightAlpha = 128;

// Holds no state. The player and the sound manager are fetched and tested for null in the calls
// that use them, so either may appear or go away between two calls.
class CGameEventPictureMedia final : public IEventPictureMedia {
 public:
  bool HasPlayer() override { return orgl::GetMoviePlayer() != nullptr; }
  bool IsMovie(u32 id) override { return orgl::CMoviePlayer::HasMovie(id); }
  const orgl::SMovieCueList* GetCueTable(u32 id) override { return orgl::CMoviePlayer::GetCueList(id); }
  void SetStartCallback(orgl::MovieStartCallback callback, void* arg) override {
    if (orgl::CMoviePlayer* p = orgl::GetMoviePlayer()) p->SetOnStart(callback, arg, nullptr);
  }
  bool Play(u32 id, u32 flags, f32* seconds) override {
    orgl::CMoviePlayer* p = orgl::GetMoviePlayer();
    return p && p->RequestMovie(id, seconds, flags != 0);
  }
  bool IsMovieActive() override {
    const orgl::CMoviePlayer* p = orgl::GetMoviePlayer();
    return p && p->IsMovieActive();
  }
  orgl::CDX11Texture* GetMovieTexture() override {
    orgl::CMoviePlayer* p = orgl::GetMoviePlayer();
    return p ? p->GetFrameTexture() : nullptr;
  }
  u64 GetPosition() override {
    const orgl::CMoviePlayer* p = orgl::GetMoviePlayer();
    return p ? p->GetPosition() : 0;
  }
  void StopMovie() override {
    if (orgl::CMoviePlayer* p = orgl::GetMoviePlayer()) p->StopMovie();
  }
  u32 PlaySe(u32 id, u32* handle) override {
    *handle = 0;
    // With no sound manager the handle stays 0, which FadeCueSound reads as no sound to fade.
    return g_pSeManager ? g_pSeManager->Play(id, handle) : 0;
  }
  void FadeOutSe(u32 handle, u32 frames) override {
    if (g_pSeManager) (void)g_pSeManager->FadeOutSe(handle, frames);
  }
};

CGameEventPictureMedia g_gameMedia;

}  // namespace

IEventPictureMedia* GetGameEventPictureMedia() { return &g_gameMedia; }

// ---- the primitive ---------------------------------------------------------

CEventPicturePrim::CEventPicturePrim() { shaderMode = 0; }

void CEventPicturePrim::Execute(C2DContext* ctx) {
  // Written as negated comparisons so that a NaN factor or scale also draws nothing.
  if (!texture || !(alphaFactor > 0.0f) || !(scale > 0.0f)) return;
  const f32 w = drawWidth < 0.0f ? spriteWidth : drawWidth;
  const f32 h = drawHeight < 0.0f ? spriteHeight : drawHeight;
  f32 quad[8];
  QuadFromEdges(quad, kCentreX - w * 0.5f, kCentreY - h * 0.5f, kCentreX + w * 0.5f, kCentreY + h * 0.5f);
  const f32 centre[2] = {kCentreX, kCentreY};
  // Scaling happens about the centre in virtual coordinates, before the mapping to the screen, so
  // the picture stays centred at any scale.
  ScaleQuad(quad, quad, scale, scale, centre);
  ScaleQuadToScreen(quad, quad);
  // Corner order is top left, top right, bottom left, bottom right.
  const f32 uv[8] = {texRect[0], texRect[1], texRect[2], texRect[1], texRect[0], texRect[3], texRect[2], texRect[3]};
  // The cap at 1 keeps the product within 0-255, so it fits the top byte: alpha 200 at factor 0.5
  // gives 100, or 0x64.
  const f32 alpha = static_cast<f32>(colour >> 24) * std::min(alphaFactor, 1.0f);
  const u32 drawColour = (colour & 0x00FFFFFFu) | static_cast<u32>(alpha) << 24;
  Draw2DBindTexture(ctx, texture);
  ctx->DrawQuad2D(quad, uv, drawColour, 0.0f);
}

// ---- the picture -----------------------------------------------------------

CEventPicture::CEventPicture(IEventPictureMedia* media, const CUiResourceGroup* pictures)
    : m_media(media), m_pictures(pictures) {}

CEventPicture::~CEventPicture() { ReleaseStartCallback(); }

// For a movie the elapsed time and the cue table are not touched here; Update sets them when
// playback is requested. A still has nothing to wait for and is ready at once.
void CEventPicture::Setup(u32 pictureId, u32 overlay, u16 alpha, u16 durationFrames, u32 movieFlags) {
  m_pictureId = pictureId;
  m_overlay = overlay;
  m_movieFlags = movieFlags;
  m_alpha = alpha > 255 ? kOverBrightAlpha : static_cast<u8>(alpha);
  m_duration = static_cast<f32>(durationFrames) / kFramesPerSecond;
  if (m_media && m_media->IsMovie(pictureId)) {
    m_isMovie = 1;
    m_startPending = 1;
  } else {
    CEventPicturePrim& p = m_picture;
    // Cleared first, so a still with no sprite record has a null texture and Execute skips it.
    p.texture = nullptr;
    p.spriteWidth = p.spriteHeight = -1.0f;
    const SUiSpriteRecord* sprite =
        m_pictures ? m_pictures->GetRecord(m_pictures->GetBaseIndex(pictureId + kEventPictureSheetBase)) : nullptr;
    if (sprite) {
      p.spriteWidth = sprite->width;
      p.spriteHeight = sprite->height;
      p.texture = sprite->texture;
      const SUiSpriteRect& row = GetSpriteRect(*sprite);
      // Guards the divisions below. A 1536 wide sprite at x 0 on a 2048 wide texture gets a right
      // edge of 0.75.
      if (row.texWidth != 0 && row.texHeight != 0) {
        const f32 tw = row.texWidth, th = row.texHeight;
        p.texRect[0] = row.x / tw;
        p.texRect[1] = row.y / th;
        p.texRect[2] = (row.x + row.w) / tw;
        p.texRect[3] = (row.y + row.h) / th;
      }
    }
    m_isMovie = 0;
    m_startPending = 0;
    m_elapsed = 0.0f;
    m_cues = nullptr;
  }
  m_picture.colour = (m_isMovie ? kMovieColour : kStillColour) | u32{m_alpha} << 24;
  // A fixed size overrides the sprite's own, so every picture fills the virtual screen.
  m_picture.drawWidth = kVirtualWidth;
  m_picture.drawHeight = kVirtualHeight;
  m_picture.scale = 1.0f;
  m_picture.layer = kEventPictureLayer;
}

const orgl::SMovieCue* CEventPicture::Cue(u32 index) const {
  return m_cues && m_cues->cues && index < m_cues->count ? &m_cues->cues[index] : nullptr;
}

// Zeroing the handle makes a repeated call harmless: one sound gets one fade.
void CEventPicture::FadeCueSound() {
  if (!m_soundHandle) return;
  if (m_media) m_media->FadeOutSe(m_soundHandle, kCueFadeFrames);
  m_soundHandle = 0;
}

// The flag keeps a picture that never registered from clearing a callback set by another.
void CEventPicture::ReleaseStartCallback() {
  if (m_callbackSet && m_media) m_media->SetStartCallback(nullptr, nullptr);
  m_callbackSet = false;
}

u32 CEventPicture::Update(f32 seconds) {
  if (m_isMovie) {
    if (!m_media || !m_media->HasPlayer()) {
      // Nothing can play it: the picture ends at once.
      m_startPending = 0;
      m_elapsed = m_duration;
      FadeCueSound();
      return 0;
    }
    if (m_startPending) {
      // While the player is busy the picture reports that it is running, but its clock stands
      // still.
      if (m_media->IsMovieActive()) return 1;
      // Registered before Play, so the player already holds the callback when playback begins.
      m_media->SetStartCallback(&CEventPicture::PlayFirstCue, this);
      m_callbackSet = true;
      m_startPending = 0;
      f32 length = 0.0f;
      if (!m_media->Play(m_pictureId, m_movieFlags, &length)) {
        ReleaseStartCallback();
        m_elapsed = m_duration = 0.0f;
        FadeCueSound();
        return 0;
      }
      // The set-up duration counts only when it is positive and shorter than the movie. For a 6 s
      // movie, 120 frames give 2 s, while 0 or 600 frames give 6 s.
      if (!(m_duration > 0.0f && m_duration < length)) m_duration = length;
      m_elapsed = 0.0f;
      m_cues = m_media->GetCueTable(m_pictureId);
      return 1;
    }
    if (m_media->IsMovieActive()) {
      // The integer division drops to whole milliseconds before the float conversion: 1234999
      // becomes 1.234 s.
      const f32 position = static_cast<f32>(m_media->GetPosition() / 1000) / 1000.0f;
      // Position 0 keeps the last elapsed time, so the clock does not jump back.
      if (position > 0.0f) m_elapsed = std::min(position, m_duration);
    } else {
      m_elapsed = m_duration;
    }
  } else {
    m_elapsed += seconds;
  }

  if (m_elapsed >= m_duration) {
    // Needed when the set-up duration cuts the movie short; a player that finished by itself is
    // left alone. The media is not null here, as a movie without one returned above.
    if (m_isMovie && m_media->IsMovieActive()) m_media->StopMovie();
    FadeCueSound();
    return 0;
  }
  // Cue 0 belongs to PlayFirstCue, so nothing plays here until that has moved the index to 1. At
  // most one cue is taken per call.
  if (m_elapsed > 0.0f && m_nextCue > 0) {
    const orgl::SMovieCue* cue = Cue(m_nextCue);
    if (cue && m_elapsed >= cue->seconds) {
      // The old sound must fade before PlaySe overwrites its handle.
      FadeCueSound();
      if (cue->seId != kNoCueSound && m_media) (void)m_media->PlaySe(cue->seId, &m_soundHandle);
      ++m_nextCue;
    }
  }
  return 1;
}

void CEventPicture::PlayFirstCue(void* picture, void*) {
  auto* self = static_cast<CEventPicture*>(picture);
  const orgl::SMovieCue* first = self->Cue(0);
  // Only a cue at exactly 0 starts the sequence; otherwise the index stays 0 and Update plays no
  // cues.
  if (!first || first->seconds != 0.0f) return;
  self->FadeCueSound();
  if (first->seId != kNoCueSound && self->m_media) (void)self->m_media->PlaySe(first->seId, &self->m_soundHandle);
  self->m_nextCue = 1;
}

f32 CEventPicture::GetFadeFactor() const {
  // A fade time of 0 (or less) leaves its edge at full strength.
  f32 a = m_fadeIn > 0.0f && m_elapsed < m_fadeIn ? m_elapsed / m_fadeIn : 1.0f;
  const f32 remaining = std::max(m_duration - m_elapsed, 0.0f);
  // The fade-out replaces the fade-in where the two overlap. With 0.25 s left of a 0.5 s fade-out
  // the factor is 0.5.
  if (m_fadeOut > 0.0f && remaining < m_fadeOut) a = remaining / m_fadeOut;
  return std::clamp(a, 0.0f, 1.0f);
}

void CEventPicture::Submit() {
  // A movie not yet started would show the frames of the one it waits for.
  if (m_isMovie && (m_startPending || !m_media || !m_media->HasPlayer() || !m_media->IsMovieActive())) return;
  const f32 a = GetFadeFactor();
  if (m_isMovie) {
    orgl::CDX11Texture* frame = m_media->GetMovieTexture();
    if (!frame) return;
    (void)frame->SwitchSrgbView(true);
    m_picture.texture = &frame->m_binding;
  }
  m_picture.alphaFactor = a;
  Draw2DAddToLayer(&m_picture, m_picture.layer);
}

// Neither the player nor the clock is stopped. With the table gone Cue answers null, so later
// Updates play no more cues.
void CEventPicture::Stop() {
  FadeCueSound();
  m_cues = nullptr;
  ReleaseStartCallback();
}
