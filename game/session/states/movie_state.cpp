/*
 * Plays one numbered movie, or shows a timed still picture when the movie mode setting asks for
 * it, and then pops back to the state below. On the movie path m_movie holds the number waiting to
 * start; StartMovie moves it to m_playingMovie and leaves kNoMovie behind, after which updates
 * only watch for the end. Enter changes sound, colour output and subtitles around the movie, and
 * Leave uses the members it set to put them back or release them.
 */
#include "game/session/states/movie_state.h"

#include <algorithm>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "game/session/shell_services.h"
#include "game/session/states/state_support.h"
#include "engine/gfx/device.h"
#include "game/audio/bgm_player.h"
#include "game/audio/movie_screen.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_shared_state.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/subtitle_track.h"

namespace {

constexpr u32 kStillLayer = 7;
constexpr f32 kMovieMusicLevel = 0.7f;
constexpr u32 kMusicFadeMs = 1000;
constexpr u32 kPeerStartBit = 0x80000;

orgl::IMovieServices* MovieHost() { return orgl::GetMovieServices(); }
bool MovieOnlineActive() { return MovieHost() && MovieHost()->IsOnlinePartnerActive(); }

const S_GALLERY_ENTRY* MovieEntryAt(u32 g) { return g < kGalleryCount ? g_GalleryTable.GetEntry(g) : nullptr; }

void SetMovieMusicLevel(f32 level) {
  if (g_pBgmPlayer) g_pBgmPlayer->SetVolume(level, kMusicFadeMs);
}

void StopMovieMusic() {
  if (g_pBgmPlayer) g_pBgmPlayer->Stop(states::kMusicStopMs, 0);
}

}  // namespace

// The setting is read afresh on every call, so it must not change between Load and Leave: each of
// them picks its path from it, and Leave undoes only the path it picks.
bool CMovieState::StillMode() {
  IShellWindow* window = g_ShellServices.window;
  return window && window->ConfigValue(kOptionSettingMovieMode) == 1;
}

u32 CMovieState::GalleryOf(u32 movie) { return g_GalleryTable.FindEvent(movie); }

bool CMovieState::Load(u32 p1, u32, u32, u32) {
  m_movie = p1;
  if (StillMode()) {
    if (m_movie != 0) return true;
    S_UI_GROUP_FILE still;
    still.fileId = kStillSheet;
    still.spriteCount = 1;
    still.compressed = 1;
    return states::HudGroup().Load(&still, 1, nullptr) && states::HudGroup().Poll(0);
  }
  // A number without a gallery entry is replaced in m_movie itself, so Enter and StartMovie also
  // work with movie 1.
  u32 g = GalleryOf(m_movie);
  if (g >= kGalleryCount) {
    m_movie = 1;
    g = GalleryOf(m_movie);
  }
  // A look-up answering 246 reads no entry: no companion, no subtitles.
  const S_GALLERY_ENTRY* entry = MovieEntryAt(g);
  m_companion = entry && entry->movieCompanion != kNoCompanionEvent;
  if (!m_companion) return true;
  IFlowMovieScript* script = g_FlowServices.movieScript;
  // Two cases share this branch: a missing script service lets Load succeed, while a service that
  // refuses the script makes it fail. Clearing m_companion keeps Update and Leave from running or
  // releasing a script that was not loaded.
  if (!script || !script->LoadMovieScript(entry->movieCompanion)) {
    m_companion = 0;
    return !script;  // without the event scene in the build the movie plays alone
  }
  return script->PrepareMovieScript();
}

bool CMovieState::Enter(u32, u32 synced, u32, u32) {
  if (StillMode()) {
    if (m_movie == 0) {
      m_stillTimer = kStillSeconds;
      m_stillPhase = 0;
      // Remembers whether the caller had already gone to black. Leave fades back in only if it had
      // not, leaving a black screen to whoever made it.
      m_blackAtStart = g_ScreenFade.GetState() == CScreenFade::kOut;
      if (!m_blackAtStart) g_ScreenFade.FadeOut(0.0f);  // black at once
    }
    return true;
  }
  if (orgl::CDX11GraphicsDevice* device = orgl::g_pGraphicsDevice) {
    m_savedSrgb = device->IsSrgb() ? 1 : 0;
    (void)device->SetBackBufferSrgb(false);
  }
  if (g_pSeManager) g_pSeManager->PauseAll();
  const u32 g = GalleryOf(m_movie);
  const S_GALLERY_ENTRY* entry = MovieEntryAt(g);
  if (entry && entry->movieSubtitles) {
    if (CSubtitleTrack* track = GetSubtitleTrack(&g_FileHeap)) {
      track->Load(g);
      m_subtitles = 1;
    }
  }
  if (entry && entry->movieFlag >= 0) SetGameFlag(static_cast<u32>(entry->movieFlag));
  m_skipSound = -1;
  m_ready = 1;
  m_onlineWait = 0;
  if (synced > 0 && MovieOnlineActive()) {
    // Both players start together: wait for the peer behind black.
    g_ScreenFade.FadeOut(states::kFadeSeconds);
    (void)MovieHost()->SendSessionNotice(kMovieNotice, m_movie);
    m_ready = 0;
  } else {
    g_ScreenFade.FadeIn(states::kFadeSeconds);
  }
  SetMovieMusicLevel(kMovieMusicLevel);
  if (entry && entry->movieStopsMusic) StopMovieMusic();
  // Has to follow the general 0.7 level, which would otherwise override the full volume.
  if (m_movie == kFullVolumeMovie) SetMovieMusicLevel(1.0f);
  if (g_pGameResourceManager) g_pGameResourceManager->SetSequenceWord(0);
  return true;
}

// On failure m_movie keeps its number and the caller pops the state. On success kNoMovie marks the
// movie as started, so later updates do not start it again.
bool CMovieState::StartMovie(u32 movie) {
  const bool made = orgl::CreateNumberedMovieScreen(&g_FileHeap) != 0;
  orgl::CNumberedMovieScreen* screen = orgl::GetNumberedMovieScreen();
  if (!made || !screen || !screen->PlayNumbered(movie)) {
    // The entry counts as seen even when its movie cannot play.
    const u32 g = GalleryOf(movie);
    if (g < kGalleryCount) g_GameFlags.SetFlagFrom307(g, 1);
    return false;
  }
  // The option runs from 0 to 15 and anything higher counts as 15: 12 gives a volume of 0.8, 20
  // gives 1.0.
  const u32 option = std::min(g_GameOptions.m_volumes[3], 15u);
  screen->SetVolume(static_cast<f32>(option) / 15.0f);
  (void)screen->Update(1.0f);
  m_playingMovie = movie;
  m_popParameter = 0;
  m_movie = kNoMovie;
  return true;
}

void CMovieState::Update(f32 factor) {
  if (StillMode())
    UpdateStill(factor);
  else
    UpdateMovie(factor);
}

void CMovieState::UpdateMovie(f32 factor) {
  const bool online = MovieOnlineActive();
  if (online && !m_ready) {
    if (IsNetStatusSet(kPeerStartBit)) {
      m_ready = 1;
      g_ScreenFade.FadeIn(states::kFadeSeconds);
    } else if (++m_onlineWait > kOnlineWaitFrames) {
      SetNetError(kOnlineWaitError);
      m_ready = 1;
      g_ScreenFade.FadeIn(states::kFadeSeconds);
    }
  }
  orgl::CNumberedMovieScreen* screen = orgl::GetNumberedMovieScreen();
  if (m_ready && screen) {
    m_movieStopped = screen->Update(factor);
    if (m_companion && g_FlowServices.movieScript)
      (void)g_FlowServices.movieScript->RunMovieScript(screen->GetPosition(), m_movieStopped != 0);
    // m_skipSound serves as a latch: Enter sets it to -1 and the first stopped update moves it to
    // 4, so the sound plays once per movie.
    if (m_movieStopped && m_skipSound == -1) {
      PlaySe(kSkipSound, 0.0f);
      m_skipSound = 4;
    }
  }
  // Tested before the ready check, so the flag also ends a state that is still waiting for its
  // peer.
  if (IsOnlineStatusFlagSet()) {
    PopFlowState(m_popParameter);
    return;
  }
  if (!m_ready) return;
  if (m_movie != kNoMovie && !StartMovie(m_movie)) {
    PopFlowState(m_popParameter);
    return;
  }
  // Fetched again because StartMovie may have created the screen since the look-up above.
  screen = orgl::GetNumberedMovieScreen();
  if (!screen || !screen->IsMovieActive()) PopFlowState(m_popParameter);
}

// Every step waits for a running fade to finish. From black the first update fades in, then the
// timer loses factor / 60 seconds per update, so a factor of 1 takes 60 updates for each second.
// At zero the fade out begins, and phase 1 pops once it has ended. A movie number other than 0 has
// no still and pops at once.
void CMovieState::UpdateStill(f32 factor) {
  if (m_movie != 0) {
    PopFlowState(0);
    return;
  }
  const u32 fade = g_ScreenFade.GetState();
  if (fade == CScreenFade::kFadingIn || fade == CScreenFade::kFadingOut) return;
  if (m_stillPhase == 0) {
    if (fade == CScreenFade::kOut) {
      g_ScreenFade.FadeIn(kStillFade);
      return;
    }
    m_stillTimer -= factor / 60.0f;
    if (m_stillTimer <= 0.0f) {
      g_ScreenFade.FadeOut(kStillFade);
      m_stillPhase = 1;
    }
    return;
  }
  PopFlowState(0);
}

void CMovieState::Draw2D() {
  if (StillMode()) {
    if (m_movie != 0 || !states::HudGroup().HasSheet(kStillSheet)) return;
    if (const SUiSpriteRecord* still = states::HudGroup().GetSprite(kStillSheet, 0))
      g_Renderer2D.DrawSprite(*still, 0.0f, 0.0f, 1920.0f, 1080.0f, kStillLayer, 255, nullptr, true);
    return;
  }
  orgl::CNumberedMovieScreen* screen = orgl::GetNumberedMovieScreen();
  if (!screen) return;
  screen->DrawFullScreen(orgl::g_pGraphicsDevice);
  // The position is in microseconds and the track takes seconds: 2500000 becomes 2.5. Subtitles
  // stop advancing once the movie has been stopped.
  if (!m_movieStopped && m_subtitles) {
    if (CSubtitleTrack* track = GetSubtitleTrackMain())
      track->Update(static_cast<f32>(static_cast<f64>(screen->GetPosition()) / 1000000.0));
  }
  if (MovieOnlineActive()) g_NetConnectDialog.Draw(false, false);
}

void CMovieState::Leave() {
  if (StillMode()) {
    if (m_movie != 0) return;
    states::HudGroup().Unload();
    if (!m_blackAtStart) g_ScreenFade.FadeIn(states::kFadeSeconds);
    return;
  }
  orgl::DestroyNumberedMovieScreen();
  if (m_savedSrgb != 2 && orgl::g_pGraphicsDevice) (void)orgl::g_pGraphicsDevice->SetBackBufferSrgb(m_savedSrgb != 0);
  // Tests m_playingMovie because m_movie was already reset to kNoMovie when the movie started.
  if (m_playingMovie == kFullVolumeMovie) StopMovieMusic();
  if (g_pSeManager) g_pSeManager->ResumeAll(m_popParameter != 0);
  if (m_subtitles) {
    if (CSubtitleTrack* track = GetSubtitleTrackMain()) track->Unload();
    ReleaseSubtitleTrack();
    m_subtitles = 0;
  }
  if (m_companion && g_FlowServices.movieScript) g_FlowServices.movieScript->ReleaseMovieScript();
  m_companion = 0;
  if (MovieHost()) MovieHost()->SetConnectState(0);
  m_playingMovie = kNoMovie;
}
