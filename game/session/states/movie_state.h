#pragma once
// Flow state 70: plays numbered movie p1 (a type-2 gallery entry) on the
// numbered movie screen, with its subtitles and, when the entry names one,
// its companion event script on the event scene beside it. With the
// "MovieMode" setting at 1 no movie plays: movie 0 becomes the still picture
// (sheet 18379) for 2 s between two 0.5-s fades, any other pops at once.
// It pops with p1 0 when the movie ends, is skipped or cannot start.
#include "game/session/flow_state.h"

class CMovieState final : public CFlowState {
 public:
  static constexpr u32 kNoMovie = 46;
  static constexpr u32 kStillSheet = 18379;
  static constexpr f32 kStillSeconds = 2.0f;
  static constexpr f32 kStillFade = 0.5f;
  static constexpr i32 kOnlineWaitFrames = 600;
  static constexpr u32 kOnlineWaitError = 0x90000009;
  static constexpr u32 kFullVolumeMovie = 44;
  static constexpr u32 kMovieNotice = 3;
  static constexpr u32 kSkipSound = 2;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  bool ShowsLoadingScreen() override { return false; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;

  u32 GetMovie() const { return m_movie; }
  u32 GetPlayingMovie() const { return m_playingMovie; }
  bool IsReady() const { return m_ready != 0; }
  bool HasCompanion() const { return m_companion != 0; }
  f32 GetStillTimer() const { return m_stillTimer; }
  u32 GetStillPhase() const { return m_stillPhase; }
  i32 GetOnlineWaitFrames() const { return m_onlineWait; }

 private:
  static bool StillMode();
  // The gallery entry of the movie; 246 when it has none.
  static u32 GalleryOf(u32 movie);
  [[nodiscard]] bool StartMovie(u32 movie);
  void UpdateMovie(f32 factor);
  void UpdateStill(f32 factor);

  u32 m_movieStopped = 0;
  u32 m_movie = kNoMovie;
  u32 m_playingMovie = kNoMovie;
  u32 m_savedSrgb = 2;  // 2: nothing saved
  u32 m_companion = 0;
  i32 m_skipSound = -1;
  i32 m_onlineWait = 0;
  u32 m_ready = 0;
  u32 m_popParameter = 0;
  f32 m_stillTimer = 0.0f;
  u32 m_stillPhase = 1;
  u32 m_blackAtStart = 0;
  u32 m_subtitles = 0;
};
