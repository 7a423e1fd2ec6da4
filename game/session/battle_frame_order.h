#pragma once
// The in-battle frame's order, written once. The battle session runs it
// over its own steps (CBattleSession::RunFrame, direct calls); the states'
// tests run the same order over a fake battle that notes each step. `Steps`
// has the steps the functions call, by name, with the session's arguments.
#include <cassert>

#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/sequence_flags.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/field_host.h"
#include "game/session/states/in_battle_host.h"
#include "game/session/states/in_battle_state.h"

// The characters' pass: cameras and timers, models, the event cameras, the
// characters' step jobs, shadows and the action cameras.
template <class Steps>
void RunBattleCharacterPass(Steps& h, f32 scaled, f32 seconds) {
  // The control flags read only the events, which the pass does not move:
  // taken first, they hold the pads from the pre-update on.
  const bool director = h.DirectorPlaying();
  const bool fieldEvent = h.FieldEventHasEntry();
  const bool playerControl = !director && !h.FieldEventWindowOpen() && !fieldEvent;
  const bool cameraControl = !director && !h.EventHoldsCamera();
  // During an event a stopped world still moves its cameras in real time.
  const f32 cameraStep = (scaled == 0.0f && (director || fieldEvent)) ? seconds : scaled;
  h.UpdateCamerasAndTimers(seconds, cameraStep, playerControl, cameraControl);
  h.UpdateModels(seconds);
  h.SyncPlayerCameras();
  h.UpdateEventCameras(seconds);
  h.UpdateCharacters(seconds, scaled);
  // The world's step jobs run on until the next stage frame waits for them.
  if (const CBattleWorld* w = g_pBattleWorld)
    assert((w->m_flags & kWorldFlagCharacterPassDone) && "character pass left unfinished");
  h.RefreshShadows();
  h.UpdateActionCameras(scaled, seconds);
}

// The in-battle frame in order: the clocks, the view and cameras, the sky,
// the stage between two character passes, the events and the AI, the field
// events, the character pass, music, routes, the collision step, effects and
// post effects, the render submission and the HUD or the pop-up menus.
template <class Steps>
SBattleFrameStep RunBattleFrame(Steps& h, const SBattleFrame& frame) {
  const f32 seconds = frame.seconds;
  const bool field = frame.field != nullptr;
  // 1-2: the shader clock, the battle rules' clock at the world's time scale.
  h.AdvanceShaderTime(seconds);
  f32 world = h.WorldTimeScale();
  const u32 mask = GetBattlePauseMask();
  h.AdvanceBattleClock(seconds, world, mask);
  if ((mask & kBattleModeTime) == 0) world = 0.0f;
  const f32 scaled = world * seconds;
  // 3-5: the view (every player's in the field), the cameras, sky and weather.
  if (field) {
    h.UpdatePlayerViews(seconds);
  } else {
    h.UpdateBattleView(seconds);
  }
  h.ApplyCameras();
  h.UpdateSkyAndWeather(seconds);
  // 6: the stage moves between two character passes: the last pass's step
  // jobs end inside the stage frame, before it moves the ground and objects.
  if (const CBattleWorld* w = g_pBattleWorld)
    assert((w->m_flags & kWorldFlagCharacterPassDone) && "stage frame inside a character pass");
  h.UpdateStage(scaled);
  // 7: the events and the AI (the field's own event system), or while a
  // state waits only the delayed event actions.
  if (field) {
    frame.field->UpdatePadMapping();
    frame.field->UpdateViewProfile();
  }
  if (frame.tinyStep) {
    h.RunDelayedEventActions(seconds);
  } else if (field) {
    frame.field->UpdateEventSystemAndAi(scaled);
  } else {
    h.UpdateEventsAndAi(scaled);
  }
  // 8-9: the field events, then the characters.
  h.UpdateFieldEvents(seconds);
  RunBattleCharacterPass(h, scaled, seconds);
  // 10-12: music, the route tables, the collision world's step over the
  // proxies the stage frame brought up to date.
  h.UpdateBattleMusic(frame.factor);
  h.TrackRoutes(scaled);
  h.UpdateLateCharacters();
  // 13: effect views and post effects. The field's view profile may have
  // changed the mode its pad mapping set.
  h.SetupEffectViews(scaled, seconds);
  if (!field) h.SetFramePostEffectMode();
  h.UpdateTimedPostEffects(seconds);
  // 14: the render submission.
  if (field) {
    h.SubmitPlayerViews();
  } else {
    h.SubmitRender();
  }
  // 15: the pop-up menus while paused, else the HUD and the field menu; the
  // in-battle rule closes the field menu while a talk holds the events, and
  // the first frame that steps it again opens it again.
  SBattleGlobals& g = g_BattleGlobals;
  if (g.flags & eBF_PAUSED) {
    if (h.StepPopupMenus(frame.factor)) {
      g.flags &= ~eBF_PAUSED;
      h.RestoreAfterPopup();
    } else {
      h.KeepPopupMapping();
    }
  } else {
    h.UpdateHud(frame.factor);
    if (field || (!(g_SequenceState.flags & kSequenceFlagEventTalk) && !(g.flags & eBF_PAUSED))) {
      h.StepFieldMenu(frame.factor);
    } else {
      h.CloseFieldMenu();
    }
    if (field) h.UpdateFieldHud(seconds);
    h.UpdateSubHud(seconds);
  }
  // 16: nothing is left for the frame's end: the model update system's one
  // parity word flipped with its buffers in the character pass (a second
  // toggle would leave the jobs writing the half the draw reads), and the
  // stage's scene build was waited for before that pass.
  return {mask, scaled};
}

// The world a cutscene (flow state 36) films keeps moving: its AI, its
// cameras and timers (both controls allowed), models, the players' camera
// records and characters. The unit counts change only at spawns and
// releases: nothing is pending to flush.
template <class Steps>
void RunFilmedBattleWorld(Steps& h, f32 step) {
  h.UpdateAiRoot(step);
  h.UpdateCamerasAndTimers(step, step, true, true);
  h.UpdateModels(step);
  h.SyncPlayerCameras();
  h.UpdateCharacters(step, step);
}
