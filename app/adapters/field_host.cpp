// The in-field state's host over the battle event system, the AI root, the
// field event manager, the battle HUD's support call, the battle's action
// cameras, the model update system and the sound. What the field's other
// providers would answer is listed in app/README.md: without them the
// field has no area changes, partner menu or notices, and every goal hold
// is the field event manager's.
#include "app/adapters/field_host.h"
#include "app/adapters/hud.h"

#include "app/states/field_host.h"
#include "engine/core/model_update_system.h"
#include "game/ai/ai_system.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/mode_record.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_table.h"
#include "game/data/suspend_data.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/battle_hud.h"

namespace {

constexpr u32 kVoiceFadeMs = 16;

bool FhFieldEventBusy() {
  return g_pFieldEventManager && (g_pFieldEventManager->HasActiveEntry() || g_pFieldEventManager->IsWindowOpen());
}

class CFieldHost final : public IFieldHost {
 public:
  void RefreshSupportOfficers() override {}
  void DispatchFieldStartEvent() override {}
  void SetActionCameraDraws(bool) override {}
  // Without an event system the field does not end by itself.
  bool IsEventPhaseActive() override {
    const CBattleEventSystem* events = GetBattleEventSystem();
    return events && events->IsPhaseActive();
  }
  bool TestHudStateBit() override {
    const CBattleEventSystem* events = GetBattleEventSystem();
    return events && events->TestHudStateBit();
  }
  void UpdateEventSystemAndAi(f32 scaled) override {
    if (CBattleEventSystem* events = GetBattleEventSystem()) events->Update(scaled);
    if (g_pBattleMain && g_pBattleMain->m_aiRoot) UpdateAiSystem(g_pBattleMain->m_aiRoot, scaled);
  }
  bool FieldEventRunning() override { return FhFieldEventBusy(); }
  bool AreaChangeUnderway() override { return false; }
  void StepAreaChange(f32, bool) override {}
  bool GoalRequestsHeld() override { return FhFieldEventBusy(); }
  bool PartnerMenuAvailable() override { return false; }
  void HandleFieldNotice(f32) override {}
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
  void ShowSupportGauge(u32) override {}
  void StepSupportPart(f32) override {}
  void SummonSupport() override {
    if (CBattleHud* hud = GetBattleHud()) (void)hud->UseCallOnShow();
  }
};

}  // namespace

namespace adapters {

IFieldHost* FieldHost() {
  static CFieldHost host;
  return &host;
}

}  // namespace adapters
