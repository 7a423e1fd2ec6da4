// The in-field state's own calls (flow state 46, beside the in-battle ones
// it shares with state 17), as the battle session makes them: the battle
// event system, the AI root, the field event manager, the battle HUD's
// support call and 2-D frame, the battle's action cameras, the model update
// system, the sound and the field map's warp. The field runs on the
// battle's objects; what it adds is the view profile on the first view.
// Without the field's other providers the field has no partner menu or
// support officers' refresh (the stage grade table's support kinds and used
// flags have no place), and the field HUD's menu never holds a goal
// exploration.
#include "game/session/battle_session.h"

#include "engine/core/model_update_system.h"
#include "engine/core/not_built.h"
#include "game/ai/ai_system.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/battle_services.h"
#include "game/battle/player/game_camera.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/mode_record.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/game_data_table.h"
#include "game/effect/post_effect_controller.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/battle_hud.h"
#include "game/hud/field_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/render/scene_view.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/hud.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/shell_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/menu/popup_panel.h"

namespace {

constexpr u32 kVoiceFadeMs = 16;
constexpr u32 kGoalMode = 3;
constexpr u32 kFieldPopupLayer = 7;
constexpr u32 kFieldPostEffectMode = 2;
// The goal exploration's opening: event 5 of class 22.
constexpr u32 kFieldStartEventKind = 5;
constexpr i32 kFieldStartEventClass = 22;

bool FieldEventBusy() {
  return g_pFieldEventManager && (g_pFieldEventManager->HasActiveEntry() || g_pFieldEventManager->IsWindowOpen());
}

// The field event manager holds the field: an entry, a window or an event.
bool FieldEventHolds() {
  const CFieldEventManagerState* manager = g_pFieldEventManager;
  return manager && (manager->HasActiveEntry() || manager->IsWindowOpen() || manager->HoldsEvent());
}

// The camera of `player` snapped behind its leader after an area change:
// one rigid-follow update, then a yaw jump with a recentre.
void SnapCameraBehindLeader(u32 player, f32 seconds) {
  SPlayerRecord* record = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(player) : nullptr;
  if (!record) return;
  CGameCamera& camera = record->followCamera;
  CSceneCamera& scene = camera;
  // Rigid follow puts it behind the leader at once; the yaw jump with a
  // recentre turns it to the leader's facing without a swing.
  camera.SetFlags(CGameCamera::kFlagRigidFollow);
  camera.Update(player, seconds);
  camera.ClearFlags(CGameCamera::kFlagRigidFollow);
  scene.Update(true, true);
  camera.SetFlags(CGameCamera::kFlagYawJumps);
  camera.ApplyStickRotation(player, seconds);
  camera.StartRecenter(true);
  camera.Update(player, seconds);
  scene.Update(true, true);
  camera.ClearFlags(CGameCamera::kFlagYawJumps);
}

}  // namespace

void CBattleSession::RefreshSupportOfficers() { NotBuilt(EStandIn::kRefreshSupportOfficers); }
// The story counter belongs to the field event manager, made afresh by
// every Enter in game mode 3, so it stands at 0 (below 15) here.
void CBattleSession::DispatchFieldStartEvent() {
  CBattleEventSystem* events = GetBattleEventSystem();
  if (g_BattleGlobals.gameMode != kGoalMode || !g_pFieldEventManager || !events) return;
  const i32 record[7] = {0, kFieldStartEventClass, -1, -1, -1, -1, -1};
  DispatchBattleEvent(events, kFieldStartEventKind, record, false);
}
void CBattleSession::SetActionCameraDraws(bool enabled) { adapters::SetActionCamerasEnabled(enabled); }
// Without an event system the field does not end by itself.
bool CBattleSession::IsEventPhaseActive() {
  const CBattleEventSystem* events = GetBattleEventSystem();
  return events && events->IsPhaseActive();
}
bool CBattleSession::TestHudStateBit() {
  const CBattleEventSystem* events = GetBattleEventSystem();
  return events && events->TestHudStateBit();
}
bool CBattleSession::WaitBattleEndDelay(f32 seconds) { return WaitAfterBattleEnd(seconds); }
void CBattleSession::UpdateEventSystemAndAi(f32 scaled) {
  if (CBattleEventSystem* events = GetBattleEventSystem()) events->Update(scaled);
  if (g_pBattleMain && g_pBattleMain->m_aiRoot) UpdateAiSystem(g_pBattleMain->m_aiRoot, scaled);
}
bool CBattleSession::FieldEventRunning() { return FieldEventBusy(); }
// An area change is the field map's armed warp; the player's force warps
// once the screen is black (WarpPlayerForce answers false until then).
bool CBattleSession::AreaChangeUnderway() {
  IFieldWarp* warp = g_BattleRulesServices.fieldWarp;
  return warp && warp->AreaChanging();
}
void CBattleSession::StepAreaChange(f32 seconds, bool snapCamera) {
  const u32 player = adapters::LocalPlayerIndex();
  CForce* force = g_pForceTable ? g_pForceTable->playerForces[player] : nullptr;
  if (!force) return;
  (void)WarpPlayerForce(force, seconds);
  if (snapCamera && force->character) SnapCameraBehindLeader(player, seconds);
}
// The field HUD's menu is not built: the other goal holds are the
// director's talk, the event HUD state's map and menu bits and the field
// event manager's event or window.
bool CBattleSession::GoalRequestsHeld() {
  const bool hudHolds =
      g_pBattleEventHudState && (g_pBattleEventHudState->Data().hudFlags & (kEventHudClockStopA | kEventHudClockStopB));
  return CEventDirectorState::IsPhaseBelowThree() || hudHolds || FieldEventHolds();
}
bool CBattleSession::PartnerMenuAvailable() {
  NotBuilt(EStandIn::kPartnerMenuAvailable);
  return false;
}
void CBattleSession::EndActionCameras() { adapters::EndActionCameras(); }
void CBattleSession::SyncModelUpdates() {
  if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Sync();
}
// The voice over 16 ms, the sound effects over one frame.
void CBattleSession::FadeOutVoiceAndEffects() {
  if (g_pVoicePlayer) g_pVoicePlayer->Stop(0, kVoiceFadeMs, false);
  FadeOutAllSeOrStop(1);
}
// A goal exploration that ran to its end keeps its best score and medals
// (nothing outside game mode 3, for results 2-4 or a run given up).
void CBattleSession::RecordFieldEnd() { (void)RecordModeRun(GetCurrentFieldGoalRow()); }

// The support call is the HUD's call notice: the support word is a call
// on show that is not ending, the panel is busy while the order cut-in
// runs, a support character is out while the order bit (27) stands, and
// the gauge is the call points (the notice's stones show them, and the
// composite's update steps the notice). Using the call starts the order.
bool CBattleSession::SupportRequested() {
  const CBattleHud* hud = GetBattleHud();
  return hud && hud->supportCallNotice.active && !hud->supportCallNotice.ending;
}
bool CBattleSession::SupportPanelIdle() {
  const CBattleHud* hud = GetBattleHud();
  return !hud || !hud->fullScreenCutIn.IsBusy();
}
bool CBattleSession::SupportCharacterOut() { return IsOrderActive(); }
u32 CBattleSession::SupportGauge() { return GetCallPoints(); }
void CBattleSession::SetSupportGauge(u32 count) { SetCallPoints(count); }
u32 CBattleSession::SupportCost() { return g_BattleParamTable.GetWord(CSupportCallNotice::kCostWord); }
// The notice is the support part: its stones read the call points
// SetSupportGauge stores, and the HUD composite's update steps it once a
// frame, so neither has anything more to do here.
void CBattleSession::ShowSupportGauge(u32) {}
void CBattleSession::StepSupportPart(f32) {}
bool CBattleSession::SummonSupport() {
  CBattleHud* hud = GetBattleHud();
  return hud && hud->UseCallOnShow();
}

// The HUD has no map mode and the field event manager no hidden state
// yet: the HUD and the second HUD always draw.
void CBattleSession::DrawField2D(bool popupOpen) {
  if (popupOpen) {
    if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) g_pPopupPanel->Render(kFieldPopupLayer);
    return;
  }
  adapters::UpdateLockOnIndicators();
  if (CBattleHud* hud = GetBattleHud()) {
    // The world icons: always in game mode 0, in a goal exploration
    // (game mode 3) while no field event holds the field.
    const CFieldEventManager* events = adapters::FieldEvents();
    const u32 mode = g_BattleGlobals.gameMode;
    if (mode == 0 || (mode == 3 && (!events || !events->HoldsEvent()))) hud->DrawWorldIcons();
    if (hud->IsTalkShowing())
      hud->DrawTalkPass();
    else
      hud->DrawHud();
  }
  FieldMenuDraw();
  // The event camera drives the current view, which fills the screen.
  if (CFieldHud* field = GetFieldHud()) {
    field->Draw();
    field->DrawView(SFieldHudView{});
  }
  if (GetBattleSubHud()) BattleSubHudDraw(1);
  if (CFieldEventManager* manager = adapters::FieldEvents()) manager->Draw2D();
}
void CBattleSession::QueueRenderMode(u32 layer) { QueueNormalRenderMode(layer); }

// Player 1's keys: the event mapping (1, 0, 0) while an event runs, the
// play mapping (1, 0, 1) otherwise (the field HUD's menu is not built).
void CBattleSession::UpdatePadMapping() {
  const bool eventRuns = CEventDirectorState::IsPhaseBelowThree() || FieldEventHolds();
  if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, eventRuns ? 0 : 1);
  if (CPostEffectManager* post = GetPostEffectManager()) post->SetPostEffectMode(kFieldPostEffectMode);
}
// Player 1's camera type and the resource manager's display flags as the
// frame saw them.
void CBattleSession::UpdateViewProfile() {
  IBattleWorldPlayers* players = g_BattleWorldServices.players;
  const i32 type = players ? players->CameraMode(0) : -1;
  m_fieldProfile.Update(adapters::FirstBattleView(), type < 0 ? 0u : static_cast<u32>(type),
                        g_BattleGlobals.displayFlags);
  m_fieldProfile.ApplyPostEffects(GetPostEffectManager(), g_BattleGlobals.stageId, g_BattleGlobals.displayFlags);
}
void CBattleSession::ReleaseViewProfile() { m_fieldProfile.Release(); }
