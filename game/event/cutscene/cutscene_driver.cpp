/*
 * Takes a cutscene player through one battle state, in the order Enter, Load, then Update and the
 * draws each frame, then Leave. Load lends the player's view to the battle and registers the
 * player with the battle world, and Leave takes both back. Update handles the skip, steps the
 * player and, when a cutscene ends, restarts the same player with the next queued header or sets
 * m_done. Drawing waits for a first successful Update.
 */
#include "game/event/cutscene/cutscene_driver.h"

#include "game/battle/state/battle_state.h"
#include "game/render/view_passes.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"

void CCutsceneDriver::Enter() {
  m_done = false;
  m_updated = false;
  m_chained = 0;
  m_host->HoldSceneFrameMode();
  g_ScreenFade.FadeIn(kEnterFadeSeconds);
}

bool CCutsceneDriver::Load() {
  // Black at once: the first frame of the cutscene fades in from it.
  g_ScreenFade.Init();
  m_host->StopSoundEffects(kFirstStoppedSe, kLastStoppedSe);
  if (!m_player) return false;
  const bool started = m_player->Start();
  // Saved only once: a second Load before Leave would otherwise save the player's own view as the
  // one to give back.
  if (!m_viewSwitched) {
    m_savedView = g_pCurrentBattleView;
    m_viewSwitched = true;
  }
  g_pCurrentBattleView = &m_player->GetView();
  if (g_pBattleWorld) g_pBattleWorld->m_cutscenePlayer = m_player;
  return started;
}

void CCutsceneDriver::Update() {
  if (m_done) return;
  if (!m_player) {
    m_done = true;
    return;
  }
  CCutscenePlayer& player = *m_player;
  if (player.GetState() == CCutscenePlayer::kPlaying && TakeSkip()) {
    player.Skip();
    m_host->PlaySkipSound();
  }
  // Read again because Skip has just moved the player to kSkipping, and that state must go on
  // being updated for its fade to finish.
  const u32 state = player.GetState();
  if (state == CCutscenePlayer::kPlaying || state == CCutscenePlayer::kSkipping) {
    m_updated = player.Update(1.0f / static_cast<f32>(UiFramesPerSecond()));
  }
  if (player.IsFinished()) {
    SCutsceneHeader next;
    // The state is tested first, so a skipped cutscene takes no header from the queue and ends the
    // whole chain.
    if (player.GetState() == CCutscenePlayer::kPlaying && m_host->PopHeader(&next)) {
      player.Stop();
      player.ClearExternallyTimed();
      player.Header() = next;
      (void)player.Start();  // a header of length 0 leaves it idle: the state ends below
      g_pCurrentBattleView = &player.GetView();
      ++m_chained;
    } else {
      m_done = true;
    }
  }
  if (player.GetState() == CCutscenePlayer::kIdle) m_done = true;
}

bool CCutsceneDriver::TakeSkip() {
  const bool pressed = m_host->IsSkipPressed();
  if (!m_host->IsOnlineSession()) return pressed;
  const u32 connect = m_host->GetConnectState();
  // Each side adds its request once: 0 becomes 1 and 2 becomes 3, while 1 and 3 already hold ours
  // and send nothing. If the notice cannot go, the word stays as it is and a later press tries
  // again.
  if (pressed && (connect == 0 || connect == 2) && m_host->SendSkipNotice()) m_host->SetConnectState(connect + 1);
  return m_host->IsSessionAgreed();
}

void CCutsceneDriver::Draw() {
  if (m_updated && m_player) m_player->Draw();
}

void CCutsceneDriver::Draw2D() {
  if (m_player && m_player->GetState() == CCutscenePlayer::kPlaying) m_player->Draw2D();
}

void CCutsceneDriver::Leave() {
  if (m_player) m_player->Stop();
  // The next cutscene's skip starts unasked on both sides.
  m_host->SetConnectState(0);
  m_host->RestoreSceneFrameMode();
  if (m_viewSwitched) g_pCurrentBattleView = m_savedView;
  m_viewSwitched = false;
  m_savedView = nullptr;
  // Cleared only while it still names this player, so another player's registration survives.
  if (m_player && g_pBattleWorld && g_pBattleWorld->m_cutscenePlayer == m_player) {
    g_pBattleWorld->m_cutscenePlayer = nullptr;
  }
  m_updated = false;
}
