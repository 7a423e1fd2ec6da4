/*
 * Drives one looping event picture together with the shared movie player. Start sets the picture
 * up, Step advances player and picture, Draw submits, and Release stops both; the started flag
 * makes the last three do nothing before Start.
 */
#include "game/event/scene/event_movie_plane.h"

#include "game/audio/movie_player.h"
#include "game/render/event_picture.h"

namespace {

constexpr u32 kPlaneOverlay = 0;
constexpr u16 kPlaneAlpha = 255;
constexpr u32 kPlaneLooping = 1;
// The movie player counts its steps in 1/60-s frames.
constexpr f32 kPlayerFramesPerSecond = 60.0f;

}  // namespace

CEventMoviePlane::CEventMoviePlane() : m_picture(std::make_unique<CEventPicture>(GetGameEventPictureMedia(), nullptr)) {}

CEventMoviePlane::~CEventMoviePlane() { Release(); }

void CEventMoviePlane::Start(i32 movie, f32 x, f32 y) {
  // A negative number starts nothing and leaves a movie already running as it is.
  if (movie < 0) return;
  m_x = x;
  m_y = y;
  m_picture->Setup(static_cast<u32>(movie), kPlaneOverlay, kPlaneAlpha, 0, kPlaneLooping);
  m_started = true;
}

bool CEventMoviePlane::Step(f32 step) {
  if (!m_started) return false;
  // Seconds become player frames, so a step of 0.5 passes 30. The player advances before the
  // picture does.
  if (orgl::CMoviePlayer* player = orgl::GetMoviePlayer()) (void)player->Update(step * kPlayerFramesPerSecond);
  return m_picture->Update(step) != 0;
}

void CEventMoviePlane::Draw() {
  if (m_started) m_picture->Submit();
}

void CEventMoviePlane::Release() {
  if (!m_started) return;
  m_picture->Stop();
  if (orgl::CMoviePlayer* player = orgl::GetMoviePlayer()) player->StopMovie();
  // With the flag cleared, the destructor's Release after an explicit one does not stop the player
  // again.
  m_started = false;
}

u64 CEventMoviePlane::GetPosition() {
  const orgl::CMoviePlayer* player = orgl::GetMoviePlayer();
  return player ? player->GetPosition() : 0;
}
