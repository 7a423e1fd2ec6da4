#pragma once
// The event scenes' full-screen picture: a still from the picture sheets or
// a movie of the event movie player, faded in and out, with the movie's
// sound cues played as it passes their times. The event scene makes one,
// calls Setup (then sets the two fade times), Update every frame until it
// answers 0, Submit every frame, and Stop at its teardown.
//
// The picture reaches the movie player and the sound effects through
// IEventPictureMedia; GetGameEventPictureMedia() is the game's (the global
// event movie player and the sound manager). Main thread only.
#include "game/audio/movie_player.h"
#include "game/ui/draw2d/draw2d.h"
#include "platform/types.h"

namespace orgl {
class CDX11Texture;
}  // namespace orgl

class CUiResourceGroup;

// Picture sheet of still n.
inline constexpr u32 kEventPictureSheetBase = 8621;
inline constexpr u32 kEventPictureLayer = 10;
inline constexpr u32 kNoCueSound = 65535;
inline constexpr u32 kCueFadeFrames = 30;

// What the picture uses of the movie player and the sound manager.
class IEventPictureMedia {
 public:
  virtual ~IEventPictureMedia() = default;
  // False without a movie player.
  virtual bool HasPlayer() = 0;
  // The id is in the movie table.
  virtual bool IsMovie(u32 id) = 0;
  // The movie's cue table, null when it has none.
  virtual const orgl::SMovieCueList* GetCueTable(u32 id) = 0;
  // The callback the player calls once playback has really begun.
  virtual void SetStartCallback(orgl::MovieStartCallback callback, void* arg) = 0;
  // Starts the movie, *seconds its length; false when it cannot start.
  [[nodiscard]] virtual bool Play(u32 id, u32 flags, f32* seconds) = 0;
  // The player is busy (starting or showing).
  virtual bool IsMovieActive() = 0;
  // The current video frame, null while none is shown.
  virtual orgl::CDX11Texture* GetMovieTexture() = 0;
  // Playback position in microseconds.
  virtual u64 GetPosition() = 0;
  virtual void StopMovie() = 0;
  // A sound effect started, 0 when refused; *handle its handle.
  virtual u32 PlaySe(u32 id, u32* handle) = 0;
  virtual void FadeOutSe(u32 handle, u32 frames) = 0;
};

// The global event movie player (orgl::GetMoviePlayer) and the game sound
// manager (g_pSeManager), each looked up at every call.
IEventPictureMedia* GetGameEventPictureMedia();

// The primitive that draws the picture on the 2-D layer.
class CEventPicturePrim final : public CPrim2D {
 public:
  CEventPicturePrim();
  void Execute(C2DContext* ctx) override;

  f32 spriteWidth = -1.0f;
  f32 spriteHeight = -1.0f;
  f32 drawWidth = -1.0f;  // negative: the sprite's size
  f32 drawHeight = -1.0f;
  f32 texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // left, top, right, bottom
  const UiTexture* texture = nullptr;
  u32 colour = 0xFFFFFFFF;  // bytes R, G, B, A
  f32 scale = 1.0f;
  f32 alphaFactor = 1.0f;
  u32 layer = kEventPictureLayer;
};

class CEventPicture {
 public:
  // Stills are taken from `pictures` (the event scene's picture group; null:
  // stills have no texture and draw nothing).
  CEventPicture(IEventPictureMedia* media, const CUiResourceGroup* pictures);
  virtual ~CEventPicture();
  CEventPicture(const CEventPicture&) = delete;
  CEventPicture& operator=(const CEventPicture&) = delete;

  // An alpha above 255 is 128.
  void Setup(u32 pictureId, u32 overlay, u16 alpha, u16 durationFrames, u32 movieFlags);
  // 1 while the picture runs, 0 once it has ended.
  virtual u32 Update(f32 seconds);
  virtual void Submit();
  // Fades the cue sound out and drops the cue table.
  virtual void Stop();
  virtual u32 IsMovie() const { return m_isMovie; }
  // The movie player's start callback (argument: the picture).
  static void PlayFirstCue(void* picture, void* unused);

  void SetFades(f32 fadeIn, f32 fadeOut) {
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
  }
  // The fade factor now: 0-1.
  f32 GetFadeFactor() const;

  const CEventPicturePrim& GetPrim() const { return m_picture; }
  f32 GetDuration() const { return m_duration; }
  f32 GetElapsed() const { return m_elapsed; }
  u32 GetSoundHandle() const { return m_soundHandle; }
  u32 IsStartPending() const { return m_startPending; }
  u32 GetPictureId() const { return m_pictureId; }
  u8 GetAlpha() const { return m_alpha; }
  u32 GetNextCue() const { return m_nextCue; }
  const orgl::SMovieCueList* GetCues() const { return m_cues; }

 private:
  void FadeCueSound();
  // The cue the table holds at `index`, null past its end.
  const orgl::SMovieCue* Cue(u32 index) const;
  void ReleaseStartCallback();

  IEventPictureMedia* m_media;
  const CUiResourceGroup* m_pictures;
  CEventPicturePrim m_picture;
  f32 m_duration = 0.0f;
  f32 m_elapsed = 0.0f;
  u32 m_soundHandle = 0;
  u32 m_isMovie = 0;
  u32 m_startPending = 0;
  u32 m_overlay = 1;
  u32 m_movieFlags = 0;
  u32 m_pictureId = 0xFFFFFFFF;
  f32 m_fadeIn = 0.5f;
  f32 m_fadeOut = 0.5f;
  u8 m_alpha = 255;
  const orgl::SMovieCueList* m_cues = nullptr;
  u32 m_nextCue = 0;
  bool m_callbackSet = false;  // the player holds PlayFirstCue with this picture
};
