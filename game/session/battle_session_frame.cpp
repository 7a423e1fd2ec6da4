// The battle session's frame steps: each reaches its provider while that
// exists and does nothing (or answers as a battle without it) while it does
// not. The order they run in is battle_frame_order.h's.
#include "game/session/battle_session.h"

#include <cassert>

#include "engine/collision/collision_bodies.h"
#include "engine/core/model_update_system.h"
#include "engine/core/not_built.h"
#include "engine/shader/shader_time.h"
#include "game/ai/ai_system.h"
#include "game/audio/battle_sound_director.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_sky.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/effect/effect_manager.h"
#include "game/effect/post_effect_controller.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/battle_hud.h"
#include "game/hud/field_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/session/adapters/battle_talk.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/hud.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/battle_frame_order.h"
#include "game/session/shell_services.h"
#include "game/stage/area_map.h"
#include "game/stage/stage.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_damage.h"
#include "game/ui/menu/popup_panel.h"

namespace {

constexpr u32 kFramePostEffectMode = 2;
// The tile attributes as they stand (bit 0 cleared, nothing added).
constexpr u32 kPlayerEffectMode = 0;

CStage* FrameStage() { return g_pBattleMain ? g_pBattleMain->m_stage : nullptr; }

// A player's character as the stage map's environment effects read it: the
// body model's joints, each index checked against the pose's joint count
// (the effects name fixed attachment points a small skeleton may lack).
class CStageMapPlayer final : public IStageMapCharacter {
 public:
  explicit CStageMapPlayer(CCharacter* character) : m_character(character) {}
  orgl::S_FLOAT_VECTOR4 GetPosition() override { return m_character->m_position; }
  bool GetJoint1Matrix(orgl::S_FLOAT_MATRIX44* out) override {
    const CGameCharaModel* body = Joint(1);
    if (!body) return false;
    *out = *body->GetMatrixPointer(1);
    return true;
  }
  void AttachEffect(EffectHandle handle, u32 attachIndex) override {
    CEffectManager* effects = CEffectManager::Get();
    if (CGameCharaModel* body = Joint(attachIndex); body && effects)
      (void)::AttachEffect(effects, handle, attachIndex, body);
  }

 private:
  CGameCharaModel* Joint(u32 joint) const {
    const CCharaModelSet* set = m_character->GetModel();
    if (!set || !set->parts[0] || !set->parts[0]->jointMatrices || joint >= set->poseView.jointCount) return nullptr;
    return set->parts[0];
  }
  CCharacter* m_character;
};

}  // namespace

// The states call these on the program's session; only an open one steps.
SBattleFrameStep CBattleSession::RunFrame(const SBattleFrame& frame) {
  assert(Current() == this && "the battle frame runs in a battle session");
  if (Current() != this) return SBattleFrameStep{GetBattlePauseMask(), 0.0f};
  return RunBattleFrame(*this, frame);
}
void CBattleSession::RunCharacterPass(f32 scaled, f32 seconds) {
  assert(Current() == this && "the character pass runs in a battle session");
  if (Current() == this) RunBattleCharacterPass(*this, scaled, seconds);
}
void CBattleSession::RunFilmedWorld(f32 step) {
  if (Current() != this) return;
  // The cutscene's last frame left the effect worker reading its view's
  // lights and the characters' attachments, and its draw need not have
  // waited for it: the world and the view move only once it is idle.
  if (CEffectManager* effects = CEffectManager::Get()) effects->WaitForWorkerIdle();
  RunFilmedBattleWorld(*this, step);
}

// ---- the frame step

void CBattleSession::AdvanceShaderTime(f32 seconds) { orgl::AdvanceShaderTime(seconds); }
f32 CBattleSession::WorldTimeScale() const { return g_pBattleWorld ? g_pBattleWorld->m_slowMotionFactor : 1.0f; }
void CBattleSession::AdvanceBattleClock(f32 seconds, f32 worldScale, u32 mask) {
  UpdateBattleRules(seconds, worldScale, mask);
}
void CBattleSession::UpdateBattleView(f32 seconds) { adapters::UpdateFirstBattleView(seconds); }
void CBattleSession::UpdatePlayerViews(f32 seconds) { adapters::UpdatePlayerBattleViews(seconds); }
void CBattleSession::ApplyCameras() { adapters::ApplyBattleViewCameras(); }
void CBattleSession::UpdateSkyAndWeather(f32 seconds) {
  CBattleMain* main = g_pBattleMain;
  if (!main) return;
  UpdateBattleSky(&main->m_sky, g_BattleGlobals.clock, g_BattleGlobals.weather, seconds);
  adapters::HandSkyToWorld(main->m_sky);
}

// Between two character passes: the characters' step jobs of the last pass
// read the ground and the objects without a lock, so they end before the
// stage moves anything; the placement pass, whose shots are world shots,
// ends before the next pass touches the world's characters. The characters'
// proxies are brought to them here, where their step jobs (which move them
// and place their body centres) have ended, rather than beside the world's
// step, which runs while the next jobs do.
void CBattleSession::UpdateStage(f32 scaled) {
  CStage* stage = FrameStage();
  if (!stage && !orgl::g_pCollisionBodyTable) return;
  if (g_pBattleWorld) {
    g_pBattleWorld->WaitStepJobs();
    if (orgl::g_pCollisionBodyTable) g_pBattleWorld->SyncCollisionBodies();
  }
  if (!stage) return;
  RunStageFrame(stage, scaled);
  adapters::FeedStageViews(stage, scaled);
  // The placement pass fires world shots and the scene builder's jobs read
  // the objects: both end before the character pass moves or breaks them.
  stage->WaitPlacementPass();
  stage->WaitSceneBuild();
  UpdateStageEffectsAndDebris(stage, stage->GetActiveObjectSet(), scaled);
}

// The battle's events step before the AI. A battle has one of the two event
// systems: a story battle's scenario events or the battle events of game
// modes 1-3.
void CBattleSession::UpdateEventsAndAi(f32 scaled) {
  if (CScenarioEventSystem* events = GetScenarioEventSystem())
    events->Update(scaled);
  else if (CBattleEventSystem* battleEvents = GetBattleEventSystem())
    battleEvents->Update(scaled);
  UpdateAiRoot(scaled);
}

// The event state's countdown that holds the battle events runs on (and a
// goal exploration's alerts are fed) while the tiny step waits.
void CBattleSession::RunDelayedEventActions(f32 seconds) {
  if (g_pBattleEventHudState) g_pBattleEventHudState->UpdateAlways(seconds);
}
void CBattleSession::UpdateFieldEvents(f32 seconds) {
  if (m_fieldEvents) m_fieldEvents->Update(seconds);
}
void CBattleSession::UpdateBattleMusic(f32 factor) { UpdateBattleSound(factor); }

// The route tables build a slice a frame; each player's character plays the
// environment effects of the ground it stands on. On an area map the door
// effects follow player 1's leader into each area it enters.
void CBattleSession::TrackRoutes(f32 scaled) {
  if (const CForce* leader = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
      m_areaMap && leader && leader->character)
    m_areaMap->UpdateDoorEffects(leader->character->m_position.x, leader->character->m_position.z);
  CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
  if (!map || !FrameStage() || !g_pBattleWorld) return;
  for (u32 p = 0; p < 2; ++p) {
    // The player's force's character (the world binds no pad to it in a
    // battle without players at the pads).
    const CForce* force = g_pForceTable ? g_pForceTable->playerForces[p] : nullptr;
    CCharacter* c = g_pBattleWorld->m_playerCharacters[p] ? g_pBattleWorld->m_playerCharacters[p]
                    : force                             ? force->character
                                                        : nullptr;
    if (!c || !c->GetModel()) continue;
    CStageMapPlayer player(c);
    map->UpdatePlayerEffects(scaled, p, &player, kPlayerEffectMode);
  }
  map->UpdateRouteTableBuild();
}

// The battle's collision world steps over the proxies the stage frame
// brought up to date (only while the battle has one).
void CBattleSession::UpdateLateCharacters() {
  if (orgl::CCollisionBodyTable* table = orgl::g_pCollisionBodyTable) table->Update();
}
void CBattleSession::SetupEffectViews(f32 scaled, f32 seconds) {
  if (CEffectManager* effects = CEffectManager::Get())
    effects->SetupEffectView(scaled, seconds, adapters::FirstBattleView());
}
void CBattleSession::SetFramePostEffectMode() {
  if (CPostEffectManager* post = GetPostEffectManager()) post->SetPostEffectMode(kFramePostEffectMode);
}
void CBattleSession::UpdateTimedPostEffects(f32 seconds) {
  if (CPostEffectManager* post = GetPostEffectManager())
    (void)post->UpdateTimedPostEffects(0, adapters::FirstBattleView(), seconds);
}
void CBattleSession::SubmitRender() { adapters::SubmitBattleViewPasses(); }
void CBattleSession::SubmitPlayerViews() { adapters::SubmitPlayerBattleViewPasses(); }

// The field menu's last page (the point gauge strip) has no cursor, so while
// paused the pop-up panel alone steps.
bool CBattleSession::StepPopupMenus(f32 factor) {
  if (!g_pPopupPanel) return true;
  (void)g_pPopupPanel->Step(factor);
  return g_pPopupPanel->IsHidden();
}
void CBattleSession::RestoreAfterPopup() {
  if (CEffectManager* effects = CEffectManager::Get()) SetDefaultEffectLayers(effects);
  if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, 1);
  ResumeAllSound(false);
}
void CBattleSession::KeepPopupMapping() {
  if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, 0);
}
void CBattleSession::UpdateHud(f32 factor) {
  // The call's cut-in ends before the notice it holds steps.
  adapters::FinishCallCutIn();
  if (CBattleHud* hud = GetBattleHud()) hud->UpdateHud(factor);
  adapters::UpdateBattleTalk(factor);
}
void CBattleSession::StepFieldMenu(f32 factor) {
  if (CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr; menu && m_fieldMenuHeld) menu->Reopen();
  m_fieldMenuHeld = false;
  FieldMenuUpdate(factor);
}
void CBattleSession::CloseFieldMenu() {
  CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  if (!menu || !menu->IsOpen()) return;
  menu->Close();
  m_fieldMenuHeld = true;
}
void CBattleSession::UpdateFieldHud(f32 seconds) {
  if (CFieldHud* field = GetFieldHud()) field->Update(seconds);
}
void CBattleSession::UpdateSubHud(f32 seconds) {
  if (GetBattleSubHud()) BattleSubHudUpdate(seconds);
}

// ---- the character pass

void CBattleSession::UpdateCamerasAndTimers(f32 seconds, f32 scaled, bool playerControl, bool cameraControl) {
  if (!g_pBattleWorld) return;
  g_pBattleWorld->SetPlayerControl(playerControl);
  g_pBattleWorld->PreUpdate();
  g_pBattleWorld->UpdateTimers(seconds, scaled, cameraControl, playerControl);
  adapters::UpdateBattleTalkCamera(scaled);
}
void CBattleSession::UpdateModels(f32 seconds) {
  if (!orgl::g_pModelUpdateSystem) return;
  orgl::g_pModelUpdateSystem->UpdateModels(seconds);
  orgl::g_pModelUpdateSystem->Sync();
}
bool CBattleSession::DirectorPlaying() { return CEventDirectorState::IsPlaying(); }
bool CBattleSession::EventHoldsCamera() {
  return CEventDirectorState::IsPhaseBelowThree() && g_pFieldEventManager && g_pFieldEventManager->HoldsEvent();
}
bool CBattleSession::FieldEventWindowOpen() { return g_pFieldEventManager && g_pFieldEventManager->IsWindowOpen(); }
bool CBattleSession::FieldEventHasEntry() { return g_pFieldEventManager && g_pFieldEventManager->HasActiveEntry(); }
void CBattleSession::SyncPlayerCameras() { adapters::RefreshBattleViewCameras(); }
void CBattleSession::UpdateAiRoot(f32 step) {
  if (CBattleMain* main = g_pBattleMain; main && main->m_aiRoot) UpdateAiSystem(main->m_aiRoot, step);
}
void CBattleSession::UpdateEventCameras(f32 seconds) {
  if (!m_fieldEvents) return;
  m_fieldEvents->UpdateDirectorCamera(seconds);
  m_fieldEvents->SyncDirectorView();
}
void CBattleSession::UpdateCharacters(f32 seconds, f32 scaled) {
  if (g_pBattleWorld) g_pBattleWorld->UpdateCharacters(seconds, scaled);
  if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->FlipBuffers();
}
void CBattleSession::RefreshShadows() { NotBuilt(EStandIn::kRefreshShadows); }
// The cut-in's length is the frame's own time, so a world standing still
// does not hold it (and the call notice's bit) open.
void CBattleSession::UpdateActionCameras(f32, f32 seconds) { adapters::UpdateActionCameras(seconds); }
