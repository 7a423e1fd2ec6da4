// The set pieces' action cameras (the battle main object's two cut-in
// cameras, players 0 and 1) and the counter prompt's sprites.
#include <algorithm>
#include <limits>

#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/cut_in_pose.h"
#include "game/session/adapters/hud.h"
#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/state/force_record.h"
#include "game/battle/unit_manager.h"
#include "game/audio/se_manager.h"
#include "game/effect/effect_manager.h"
#include "game/event/event_director_state.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/hud_common.h"
#include "game/render/action_camera.h"
#include "game/render/battle_view.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"

namespace adapters {

namespace {

CActionCamera* BattleActionCamera(u32 camera) {
  return g_pBattleMain && camera < 2 ? g_pBattleMain->m_actionCameras[camera] : nullptr;
}

// The duel's cut-ins are kind 1, the special shots' kind 0.
constexpr u32 kDuelCutIn = 1;
constexpr u32 kShotCutIn = 0;

}  // namespace

// A start waiting for the camera's next update counts as running, so a
// second start in the same frame is refused.
bool CHudSetPieceCameras::IsActionCameraRunning(u32 camera) const {
  const CActionCamera* c = BattleActionCamera(camera);
  return c && (c->GetFlags() & (CActionCamera::kRunning | CActionCamera::kStartPending)) != 0;
}

// 1 while the cut-in runs, 2 while it shows; 0 idle.
u32 CHudSetPieceCameras::GetActionCameraState(u32 camera) const {
  const CActionCamera* c = BattleActionCamera(camera);
  if (!c || !IsActionCameraRunning(camera)) return 0;
  return c->IsShowing() ? 2u : 1u;
}

void CHudSetPieceCameras::StartActionCamera(u32 camera, CCharacter* character, i32 playableIndex, u32 playerIndex) {
  if (CActionCamera* c = BattleActionCamera(camera))
    c->Start(character, static_cast<u32>(std::max(playableIndex, 0)), playerIndex, kDuelCutIn, 0);
}

void CHudSetPieceCameras::ResetActionCamera(u32 camera) {
  if (CActionCamera* c = BattleActionCamera(camera)) c->Cancel();
}

void CHudSetPieceCameras::StartShotCamera(u32 camera, CCharacter* character, i32 force, u32 player, u32 mode) {
  CActionCamera* c = BattleActionCamera(camera);
  if (c && mode < 4) c->Start(character, static_cast<u32>(std::max(force, 0)), player, kShotCutIn, mode);
}

// A command's playable character is its force's: the special shots' cameras
// take the force index in the same place.
i32 CHudSetPieceCameras::GetPlayableCharacterIndex(const CCharacter& character) const {
  return character.m_stats.aiCommand ? static_cast<i32>(character.m_stats.forceIndex) : -1;
}

void CHudSetPieceCameras::HoldOfficer(CCharacter& character) {
  const CAiCommand* command = character.m_stats.aiCommand;
  COfficer* officer = command && command->troop ? command->troop->officer : nullptr;
  if (officer) officer->state |= eOS_VICTOR_MARK;
}

namespace {

const SUiSpriteRecord* LoadedSprite(u32 sheet, u32 number) {
  for (const CUiResourceGroup& group : g_UiResourceGroups)
    if (group.HasSheet(sheet)) return group.GetSprite(sheet, number);
  return nullptr;
}

}  // namespace

bool CHudSetPieceCameras::DrawSprite(u32 sheet, u32 number, f32 x0, f32 y0, f32 x1, f32 y1, bool) {
  const SUiSpriteRecord* sprite = LoadedSprite(sheet, number);
  return sprite && g_Renderer2D.DrawSprite(*sprite, x0, y0, x1, y1, kHudLayerMain, 255, nullptr, true) != nullptr;
}

bool CHudSetPieceCameras::DrawSpriteNatural(u32 sheet, u32 number, f32 x, f32 y) {
  const SUiSpriteRecord* sprite = LoadedSprite(sheet, number);
  return sprite && g_Renderer2D.DrawSpriteNatural(*sprite, x, y, kHudLayerMain, 255, nullptr) != nullptr;
}

namespace {

constexpr f32 kCallFigureLift = 10000.0f;  // out of sight: the cut-in shows it, the field does not
constexpr u32 kCallCameraMode = 2;
bool s_callCutIn = false;  // bit 27 was raised by the call's cut-in

bool CameraRuns(const CActionCamera& c) {
  return (c.GetFlags() & (CActionCamera::kRunning | CActionCamera::kStartPending)) != 0;
}


}  // namespace

namespace {

EffectHandle ToHandle(S_CUT_IN_EFFECT e) { return EffectHandle{e.serial, e.index}; }

// The cut-in's effects go to the game's effect manager and its sounds to the
// sound manager. Not reachable yet, so answered as absent: the character's
// bones (the camera keeps its place and lights), the field event's cut-in
// set, binding an effect to a view's camera, the effect layers, the model's
// cut-in flags and the bound scene object's environment block.
// The bone whose matrix carries the cut-in's eye offset and turns its lights.
constexpr u32 kCutInCameraBone = 0;

}  // namespace

// The camera bone's current matrix in the model's bone matrix array; null
// without a model or a posed bone.
const orgl::S_FLOAT_MATRIX44* CutInCameraBone(const CCharacter* character) {
  const CCharaModelSet* model = character ? character->GetModel() : nullptr;
  if (!model || !model->poseView.jointMatrices || model->poseView.jointCount <= kCutInCameraBone) return nullptr;
  return &model->poseView.jointMatrices[kCutInCameraBone];
}

namespace {

class CBattleActionCameraServices final : public IActionCameraServices {
 public:
  // The field event manager's event word is non-zero while a field event
  // runs. A field event is the first player's (the manager reads player 0's
  // pad only): its player count is 1.
  bool IsFieldEventActive() override { return g_pFieldEventManager && g_pFieldEventManager->m_eventWord != 0; }
  u32 GetFieldEventPlayerCount() override { return 1; }
  // The camera bone is bone 0 of the character's bone matrices; the
  // bone-built paths' bones are not named by the character's data, so
  // their positions answer as invalid and the camera keeps its last eye
  // and target there. The root is the model's view block being shown.
  bool GetPose(const CCharacter* character, S_CUT_IN_POSE* out) override {
    const orgl::S_FLOAT_MATRIX44* bone = CutInCameraBone(character);
    if (!bone) return false;
    const CCharaModelSet* model = character->GetModel();
    out->cameraBone = *bone;
    out->root = model->DrawBlock().root;
    out->facing = character->GetEffectiveFacing();
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
    const orgl::S_FLOAT_VECTOR4 invalid{kNaN, kNaN, kNaN, kNaN};
    out->targetBone = out->baseBone = invalid;
    for (u32 i = 0; i < 2; ++i) out->eyeBones[i] = out->targetBones[i] = out->aimBones[i] = invalid;
    return true;
  }
  // State word A bit 45: the character takes the second action tables.
  bool UsesSecondActionTables(const CCharacter* character) override {
    return character && (character->m_stateA & kCharaStateATables1600B) != 0;
  }
  S_CUT_IN_EFFECT PlayEffect(u32 id) override {
    CEffectManager* manager = CEffectManager::Get();
    if (!manager) return {};
    EffectHandle h = kInvalidEffectHandle;
    (void)::PlayEffect(manager, &h, static_cast<i32>(id));
    return S_CUT_IN_EFFECT{h.serial, h.index};
  }
  bool IsEffectAlive(S_CUT_IN_EFFECT e) override {
    CEffectManager* manager = CEffectManager::Get();
    return manager && e.Valid() && ::IsEffectAlive(manager, ToHandle(e)) != 0;
  }
  void ReleaseEffect(S_CUT_IN_EFFECT e) override {
    if (CEffectManager* manager = CEffectManager::Get(); manager && e.Valid()) (void)::ReleaseEffect(manager, ToHandle(e));
  }
  void SetEffectPose(S_CUT_IN_EFFECT e, const orgl::S_FLOAT_MATRIX44& m) override {
    if (CEffectManager* manager = CEffectManager::Get(); manager && e.Valid()) ::SetEffectPose(manager, ToHandle(e), m);
  }
  // The effect follows the view's main camera; the view detaches it before
  // it goes (ReleaseBattleViews).
  void AttachEffectToView(S_CUT_IN_EFFECT e, u32 view) override {
    CEffectManager* manager = CEffectManager::Get();
    CBattleMain* main = g_pBattleMain;
    CBattleView* target = main && view < 2 ? main->m_views[view] : nullptr;
    if (!manager || !target || !e.Valid()) return;
    (void)::AttachEffect(manager, ToHandle(e), 0, &static_cast<CSceneView*>(target)->GetCamera(kViewMainCamera));
  }
  void PlaySe(u32 id) override {
    if (g_pSeManager) (void)g_pSeManager->Play(id, nullptr);
  }
  void PlayCharacterSe(u32 id, const CCharacter*) override { PlaySe(id); }
  // A cut-in shows layers 0 and 3 only; its end gives the battle's back.
  void SetCutInEffectLayers() override {
    if (CEffectManager* manager = CEffectManager::Get()) SetEffectLayersNoLayer1(manager);
  }
  void SetDefaultEffectLayers() override {
    if (CEffectManager* manager = CEffectManager::Get()) ::SetDefaultEffectLayers(manager);
  }
  // Both players' cut-in flags of the model (its view blocks' pass bits).
  // The battle's unload ends a showing camera after the world and its
  // characters are gone: then there are no flags left to clear.
  void ClearCutInFlags(const CCharacter* character) override {
    if (!g_pBattleWorld) return;
    CCharaModelSet* model = character ? character->GetModel() : nullptr;
    if (!model) return;
    model->SetStateFlag(false, 0);
    model->SetStateFlag(false, 1);
  }
  // The environment of the battle's first view (the scene view the
  // resource manager's battle scene is bound to); null outside a battle.
  const f32* GetEnvironmentBlock() override {
    const CBattleView* view = FirstBattleView();
    return view ? static_cast<const CSceneView*>(view)->GetEnvironment() : nullptr;
  }
  // View 0's tint, which the battle registers with the view.
  const CEnvTint* GetEnvTint() override { return &BattleViewTint(0); }
};

CBattleActionCameraServices g_cameraServices;

}  // namespace

IActionCameraServices* BattleActionCameraServices() { return &g_cameraServices; }

void UpdateActionCameras(f32 step) {
  for (u32 i = 0; i < 2; ++i)
    if (CActionCamera* c = BattleActionCamera(i)) c->Update(step);
}

void EndActionCameras() {
  for (u32 i = 0; i < 2; ++i) {
    CActionCamera* c = BattleActionCamera(i);
    if (c && CameraRuns(*c)) {
      c->StopEffect();
      c->End();
    }
  }
}

void SetActionCamerasEnabled(bool enabled) {
  for (u32 i = 0; i < 2; ++i)
    if (CActionCamera* c = BattleActionCamera(i)) c->SetEnabled(enabled ? 1 : 0);
}

// Without a camera to run nothing is raised: bit 27 would hold the call
// notice with nothing to drop it.
void StartCallCutIn() {
  EndActionCameras();
  CActionCamera* camera = BattleActionCamera(0);
  CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  CCharacter* leader = force ? force->character : nullptr;
  if (!camera || !leader) return;
  // The copy asks for its release, which the figure step grants once bit 27
  // drops.
  CCharacter* figure = SpawnLiftedLeaderCopy(leader, kCallFigureLift);
  if (!figure) return;
  camera->Start(figure, 0, 0, kShotCutIn, kCallCameraMode);
  if (!CameraRuns(*camera)) {
    figure->RequestRelease(0);
    return;
  }
  RaiseOrderActive();
  s_callCutIn = true;
}

void FinishCallCutIn() {
  if (!s_callCutIn) return;
  const CActionCamera* camera = BattleActionCamera(0);
  if (camera && CameraRuns(*camera) && IsOrderActive()) return;
  // The camera ended (or went with the battle): the call notice goes on.
  ClearOrderActive();
  s_callCutIn = false;
}

}  // namespace adapters
