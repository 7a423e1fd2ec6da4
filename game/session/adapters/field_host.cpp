// The in-field state's host over the battle event system, the AI root, the
// field event manager, the battle HUD's support call and 2-D frame, the
// battle's action cameras, the model update system, the sound and the field
// map's warp. What the field's other providers would answer is listed in
// app/README.md: without them the field has no partner menu or support
// officers' refresh (the stage grade table's support kinds and used flags
// have no place), and the field HUD's menu never holds a goal exploration.
#include "game/session/adapters/field_host.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/hud.h"
#include "game/session/adapters/in_battle.h"

#include "game/session/shell_services.h"
#include "game/session/states/field_host.h"
#include "engine/core/model_update_system.h"
#include "engine/core/not_built.h"
#include "game/ai/ai_system.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/force_record.h"
#include "game/battle/rules/mode_record.h"
#include "game/battle/battle_services.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_table.h"
#include "game/data/suspend_data.h"
#include "game/effect/post_effect_controller.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/battle_hud.h"
#include "game/hud/field_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/render/scene_view.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/menu/popup_panel.h"

namespace {

constexpr u32 kVoiceFadeMs = 16;
constexpr u32 kGoalMode = 3;
constexpr u32 kPopupLayer = 7;
constexpr u32 kPostEffectMode = 2;
// The goal exploration's opening: event 5 of class 22.
constexpr u32 kStartEventKind = 5;
constexpr i32 kStartEventClass = 22;

bool FhFieldEventBusy() {
  return g_pFieldEventManager && (g_pFieldEventManager->HasActiveEntry() || g_pFieldEventManager->IsWindowOpen());
}

class CFieldHost final : public IFieldHost {
 public:
  void RefreshSupportOfficers() override { NotBuilt(EStandIn::kRefreshSupportOfficers); }
  // The story counter belongs to the field event manager, made afresh by
  // every Enter in game mode 3, so it stands at 0 (below 15) here.
  void DispatchFieldStartEvent() override {
    CBattleEventSystem* events = GetBattleEventSystem();
    if (g_BattleGlobals.gameMode != kGoalMode || !g_pFieldEventManager || !events) return;
    const i32 record[7] = {0, kStartEventClass, -1, -1, -1, -1, -1};
    DispatchBattleEvent(events, kStartEventKind, record, false);
  }
  void SetActionCameraDraws(bool enabled) override { adapters::SetActionCamerasEnabled(enabled); }
  // Without an event system the field does not end by itself.
  bool IsEventPhaseActive() override {
    const CBattleEventSystem* events = GetBattleEventSystem();
    return events && events->IsPhaseActive();
  }
  bool TestHudStateBit() override {
    const CBattleEventSystem* events = GetBattleEventSystem();
    return events && events->TestHudStateBit();
  }
  bool WaitBattleEndDelay(f32 seconds) override { return WaitAfterBattleEnd(seconds); }
  void UpdateEventSystemAndAi(f32 scaled) override {
    if (CBattleEventSystem* events = GetBattleEventSystem()) events->Update(scaled);
    if (g_pBattleMain && g_pBattleMain->m_aiRoot) UpdateAiSystem(g_pBattleMain->m_aiRoot, scaled);
  }
  bool FieldEventRunning() override { return FhFieldEventBusy(); }
  // An area change is the field map's armed warp; the player's force warps
  // once the screen is black (WarpPlayerForce answers false until then).
  bool AreaChangeUnderway() override {
    IFieldWarp* warp = g_BattleRulesServices.fieldWarp;
    return warp && warp->AreaChanging();
  }
  void StepAreaChange(f32 seconds, bool snapCamera) override {
    const u32 player = adapters::LocalPlayerIndex();
    CForce* force = g_pForceTable ? g_pForceTable->playerForces[player] : nullptr;
    if (!force) return;
    (void)WarpPlayerForce(force, seconds);
    if (snapCamera && force->character) adapters::SnapCameraBehindLeader(player, seconds);
  }
  // The field HUD's menu is not built: the other goal holds are the
  // director's talk, the event HUD state's map and menu bits and the field
  // event manager's event or window.
  bool GoalRequestsHeld() override {
    const CFieldEventManagerState* manager = g_pFieldEventManager;
    const bool hudHolds =
        g_pBattleEventHudState && (g_pBattleEventHudState->Data().hudFlags & (kEventHudClockStopA | kEventHudClockStopB));
    return CEventDirectorState::IsPhaseBelowThree() || hudHolds ||
           (manager && (manager->HasActiveEntry() || manager->IsWindowOpen() || manager->HoldsEvent()));
  }
  bool PartnerMenuAvailable() override { NotBuilt(EStandIn::kPartnerMenuAvailable); return false; }
  void EndActionCameras() override { adapters::EndActionCameras(); }
  void SyncModelUpdates() override {
    if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Sync();
  }
  // The voice over 16 ms, the sound effects over one frame.
  void FadeOutVoiceAndEffects() override {
    if (g_pVoicePlayer) g_pVoicePlayer->Stop(0, kVoiceFadeMs, false);
    FadeOutAllSeOrStop(1);
  }
  // A goal exploration that ran to its end keeps its best score and medals
  // (nothing outside game mode 3, for results 2-4 or a run given up).
  void RecordFieldEnd() override { (void)RecordModeRun(GetCurrentFieldGoalRow()); }

  // The support call is the HUD's call notice: the support word is a call
  // on show that is not ending, the panel is busy while the order cut-in
  // runs, a support character is out while the order bit (27) stands, and
  // the gauge is the call points (the notice's stones show them, and the
  // composite's update steps the notice). Using the call starts the order.
  bool SupportRequested() override {
    const CBattleHud* hud = GetBattleHud();
    return hud && hud->supportCallNotice.active && !hud->supportCallNotice.ending;
  }
  bool SupportPanelIdle() override {
    const CBattleHud* hud = GetBattleHud();
    return !hud || !hud->fullScreenCutIn.IsBusy();
  }
  bool SupportCharacterOut() override { return IsOrderActive(); }
  u32 SupportGauge() override { return GetCallPoints(); }
  void SetSupportGauge(u32 count) override { SetCallPoints(count); }
  u32 SupportCost() override { return g_BattleParamTable.GetWord(CSupportCallNotice::kCostWord); }
  // The notice is the support part: its stones read the call points
  // SetSupportGauge stores, and the HUD composite's update steps it once a
  // frame, so neither has anything more to do here.
  void ShowSupportGauge(u32) override {}
  void StepSupportPart(f32) override {}
  bool SummonSupport() override {
    CBattleHud* hud = GetBattleHud();
    return hud && hud->UseCallOnShow();
  }

  // The HUD has no map mode and the field event manager no hidden state
  // yet: the HUD and the second HUD always draw.
  void DrawField2D(bool popupOpen) override {
    if (popupOpen) {
      if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) g_pPopupPanel->Render(kPopupLayer);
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
  void QueueRenderMode(u32 layer) override { QueueNormalRenderMode(layer); }

  // Player 1's camera type and the resource manager's display flags as the
  // frame saw them.
  // Player 1's keys: the event mapping (1, 0, 0) while an event runs, the
  // play mapping (1, 0, 1) otherwise (the field HUD's menu is not built).
  void UpdatePadMapping() override {
    const CFieldEventManagerState* manager = g_pFieldEventManager;
    const bool eventRuns = CEventDirectorState::IsPhaseBelowThree() ||
                           (manager && (manager->HasActiveEntry() || manager->IsWindowOpen() || manager->HoldsEvent()));
    if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, eventRuns ? 0 : 1);
    if (CPostEffectManager* post = GetPostEffectManager()) post->SetPostEffectMode(kPostEffectMode);
  }
  void UpdateViewProfile() override {
    IBattleWorldPlayers* players = g_BattleWorldServices.players;
    const i32 type = players ? players->CameraMode(0) : -1;
    m_profile.Update(adapters::FirstBattleView(), type < 0 ? 0u : static_cast<u32>(type),
                     g_BattleGlobals.displayFlags);
    m_profile.ApplyPostEffects(GetPostEffectManager(), g_BattleGlobals.stageId, g_BattleGlobals.displayFlags);
  }
  void ReleaseViewProfile() override { m_profile.Release(); }

 private:
  adapters::CFieldViewProfile m_profile;
};

}  // namespace

namespace adapters {

void CFieldViewProfile::Update(CSceneView* view, u32 cameraType, u32 areaFlags) {
  if (view != m_view) {
    Release();
    if (!view) return;
    // The tint first, then the override, as the view applies them.
    view->AddListener(&m_tint);
    view->AddListener(&m_override);
    m_view = view;
  }
  SetupBattleViewModifiers(&m_override, &m_tint, view->GetEnvironment(), cameraType, areaFlags & kAreaFlags);
}

void CFieldViewProfile::ApplyPostEffects(CPostEffectManager* post, u32 stage, u32 areaFlags) const {
  if (!post || !Enabled()) return;
  const SFieldPostValues values = FieldPostValues(stage);
  if (areaFlags & kAreaOugiBlur) post->SetOugiBlur(0, values.centre[0], values.centre[1], kOugiBlurWeight);
  if (areaFlags & kAreaAperture) post->SetGokuiAperture(0, values.aperture);
}

SFieldPostValues FieldPostValues(u32 stage) {
  SFieldPostValues values;
  // Unknown stages leave the defaults untouched.
  (void)GetStageCameraFactors(stage, &values.centre[0], &values.centre[1]);
  (void)GetStageViewFactor(stage, &values.aperture);
  return values;
}

void CFieldViewProfile::Release() {
  m_override.enabled = 0;
  m_tint.enabled = 0;
  if (!m_view) return;
  m_view->RemoveListener(&m_override);
  m_view->RemoveListener(&m_tint);
  m_view = nullptr;
}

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

IFieldHost* FieldHost() {
  static CFieldHost host;
  return &host;
}

}  // namespace adapters
