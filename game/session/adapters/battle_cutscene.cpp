#include "game/session/adapters/battle_cutscene.h"
#include "game/session/adapters/hud_units.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "game/session/adapters/battle_views.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "game/session/states/in_battle_state.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/battle/event_characters.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/audio/battle_sound_director.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_manager.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "game/effect/post_effect_controller.h"
#include "game/event/cutscene/cutscene_driver.h"
#include "game/event/cutscene/cutscene_player.h"
#include "game/render/view_draw_setup.h"
#include "game/stage/stage.h"
#include "game/stage/stage_map.h"

namespace adapters {
namespace {

// The battle globals queue the battle events' cutscene requests; a header
// is the request without its ground point.
SCutsceneHeader HeaderOf(const SBattleCutsceneRequest& r) {
  SCutsceneHeader h;
  std::copy(std::begin(r.from), std::end(r.from), h.eye);
  std::copy(std::begin(r.to), std::end(r.to), h.target);
  h.length = r.word;
  h.stageSequence = r.zero;
  h.cameraMotion = r.option[0];
  h.markers = r.option[1];
  h.markerRefresh = static_cast<i8>(r.flag);
  return h;
}

SBattleCutsceneRequest RequestOf(const SCutsceneHeader& h) {
  SBattleCutsceneRequest r;
  std::copy(std::begin(h.eye), std::end(h.eye), r.from);
  std::copy(std::begin(h.target), std::end(h.target), r.to);
  r.word = h.length;
  r.zero = h.stageSequence;
  r.option[0] = h.cameraMotion;
  r.option[1] = h.markers;
  r.flag = static_cast<u8>(h.markerRefresh);
  return r;
}

constexpr u32 kSkipButton = 0x800;
constexpr u32 kSkipSound = 2;
constexpr u32 kSkipNotice = 5;
constexpr u32 kPostEffectModeCutscene = 2;
// A listener player of 2 or more stands at the camera itself.
constexpr u32 kListenerAtCamera = 2;
// The camera the cutscene's view renders from.
constexpr u32 kCutsceneCamera = 1;

CCutscenePlayer* DriverPlayer() { return BattleCutsceneDriver()->GetPlayer(); }

class CGameCutsceneDriverHost final : public ICutsceneDriverHost {
 public:
  void HoldSceneFrameMode() override { g_FlowStateManager.HoldSceneFrameMode(); }
  void RestoreSceneFrameMode() override { g_FlowStateManager.RestoreSceneFrameMode(); }
  bool IsSkipPressed() override { return (g_PadInput[0].pressed & kSkipButton) != 0; }
  bool IsOnlineSession() override { return IsNetStatusSet(kNetStatusOnline) && g_NetConnectDialog.connected != 0; }
  u32 GetConnectState() override { return g_NetSharedState.NetConnectState; }
  void SetConnectState(u32 state) override { g_NetSharedState.NetConnectState = state; }
  bool SendSkipNotice() override { return SendSessionNotice(kSkipNotice, 0) != 0; }
  bool IsSessionAgreed() override { return IsNetSessionOk(&g_NetConnectDialog); }
  void PlaySkipSound() override { PlaySe(kSkipSound, 0.0f); }
  void StopSoundEffects(u32 first, u32 last) override {
    CSeManager* se = g_pSeManager;
    if (!se) return;
    for (u32 i = 0; i < CSeManager::kRecordCount; ++i) {
      const S_SE_RECORD& record = se->GetRecord(i);
      // A stop clears every record of the handle; later ones read free.
      if (record.handle != 0 && record.id >= first && record.id <= last) (void)se->StopSe(record.handle);
    }
  }
  bool PopHeader(SCutsceneHeader* out) override { return PopCutsceneHeader(out); }
};

}  // namespace

bool PushCutsceneHeader(const SCutsceneHeader& header) {
  SBattleGlobals& g = g_BattleGlobals;
  constexpr u32 kCapacity = static_cast<u32>(std::size(g.queuedCutscenes));
  if (g.queuedCutsceneCount >= kCapacity) return false;
  g.queuedCutscenes[g.queuedCutsceneCount++] = RequestOf(header);
  return true;
}

bool PopCutsceneHeader(SCutsceneHeader* out) {
  SBattleCutsceneRequest request;
  if (!PopQueuedCutscene(&request)) return false;
  *out = HeaderOf(request);
  return true;
}

bool RequestBattleCutscene(const SCutsceneRequest& request, bool pending) {
  SBattleCutsceneRequest r;
  for (u32 i = 0; i < 3; ++i) {
    r.from[i] = static_cast<u16>(request.from[i]);
    r.to[i] = static_cast<u16>(request.to[i]);
  }
  r.word = static_cast<u16>(request.word);
  r.option[0] = request.option[0];
  r.option[1] = request.option[1];
  r.flag = static_cast<u8>(request.flag);
  // The pending cutscene is the player's own header, which the state
  // starts; the others wait in the queue.
  if (pending) {
    CCutscenePlayer* player = DriverPlayer();
    if (!player) return false;
    player->Header() = HeaderOf(r);
    return true;
  }
  return PushCutsceneHeader(HeaderOf(r));
}

CCutsceneDriver* BattleCutsceneDriver() {
  static CGameCutsceneDriverHost host;
  static CCutsceneDriver driver(&host, nullptr);
  return &driver;
}

CCutscenePlayer* CreateWorldCutscenePlayer() {
  auto* player = new CCutscenePlayer();
  BattleCutsceneDriver()->SetPlayer(player);
  return player;
}

void DestroyWorldCutscenePlayer(CCutscenePlayer* player) {
  if (!player) return;
  CCutsceneDriver* driver = BattleCutsceneDriver();
  if (driver->GetPlayer() == player) driver->SetPlayer(nullptr);
  delete player;
}

void SetResourceFlags(u32 bits, bool on) {
  if (g_pGameResourceManager) g_pGameResourceManager->SetFlags(bits, on);
}

void BeginCutsceneScene() {
  // The battle's own sounds hold for the scene, as an event scene holds them.
  if (g_pSeManager) g_pSeManager->PauseBattleSounds();
  SetBattleViewLayout(true);
  BattleSubHudSuspend(true);
  // The scene renderer draws with its default parameter; the cutscene's
  // view is the first bound object (the listener and the effects look
  // through it).
  (void)SetSceneDrawParam(SSceneDrawParam{nullptr, 1});
  if (CCutscenePlayer* player = DriverPlayer()) {
    CBattleView& view = player->GetView();
    if (g_pGameResourceManager) {
      void* const objects[kBoundObjectCount] = {static_cast<CSceneView*>(&view)};
      g_pGameResourceManager->SetBoundObjects(objects);
    }
    if (CEffectManager* effects = CEffectManager::Get()) {
      SetEffectLayers01(effects);
      // Without a battle world the world's own effects have nothing to film.
      if (!g_pBattleWorld && effects->Controller()) effects->Controller()->SetLayerEnabled(0, false);
      effects->SetupEffectView(0.0f, 0.0f, &view);
    }
  }
  (void)SetupBattleViewDraws();
  (void)SetDefaultPassFlags();
  SetResourceFlags(CGameResourceManager::kFlagCutsceneRunning, true);
}

void PlaceCutsceneListener() {
  CCutscenePlayer* player = DriverPlayer();
  if (!player) return;
  // A copy: the listener reads the camera the cutscene left this frame.
  const CSceneCamera camera = player->GetView().GetCamera(kCutsceneCamera);
  BattleSoundDirector().SetListenerFromView(0, kListenerAtCamera, &camera.eye, &camera.target);
}

// The battle's views keep their frame data and targets: the battle under
// the cutscene goes on drawing through them, and its Resume binds them
// again (the bound objects, the renderer's draws).
void EndCutsceneScene() {
  SetBattleViewLayout(false);
  BattleSubHudSuspend(false);
  if (g_pSeManager) g_pSeManager->ResumeBattleSounds();
  if (g_pGameResourceManager) g_pGameResourceManager->ClearBoundObjects();
  (void)ResetAllViewDrawLists();
  SetResourceFlags(CGameResourceManager::kFlagCutsceneRunning, false);
}

void UpdateCutsceneMusic(f32 factor) { UpdateMusicFade(factor, -1); }

namespace {

class CFlowBattleCutscene final : public IFlowBattleCutscene {
 public:
  bool PushCutsceneHeader(const SCutsceneHeader& header) override { return adapters::PushCutsceneHeader(header); }
  bool PopCutsceneHeader(SCutsceneHeader* out) override { return adapters::PopCutsceneHeader(out); }
  void ShowWorldCharacters(bool shown) override {
    if (!g_pBattleWorld) return;
    if (shown) {
      ShowAllAfterEvent(*g_pBattleWorld);
    } else {
      HideAllForEvent(*g_pBattleWorld);
    }
    SetResourceFlags(CGameResourceManager::kFlagWorldHidden, !shown);
  }
  void BeginCutsceneScene() override { adapters::BeginCutsceneScene(); }
  void PlaceCutsceneListener() override { adapters::PlaceCutsceneListener(); }
  void EndCutsceneScene() override { adapters::EndCutsceneScene(); }
  void UpdateCutsceneMusic(f32 factor) override { adapters::UpdateCutsceneMusic(factor); }
};

CFlowBattleCutscene g_flowBattleCutscene;

}  // namespace

void FillBattleCutsceneFlowServices(S_FLOW_SERVICES* services) {
  services->battleCutscene = BattleCutsceneDriver();
  services->cutscene = &g_flowBattleCutscene;
}

namespace {

class CCutsceneStage final : public ICutsceneStage {
 public:
  // The stage's event player is its event timelines: a sequence plays
  // forward in the first free slot; finishing runs every queued one out.
  void PlaySequence(CStage* stage, u32 sequence) override {
    // The header's u16 less one: always below 65535 (the free mark).
    assert(sequence < 0xFFFFu);
    if (stage) stage->StartTimeline(static_cast<u16>(sequence), 0);
  }
  void FinishSequences(CStage* stage) override {
    if (stage) stage->FinishTimelines();
  }
  void SetObjectLevel(CStage* stage, f32 level) override { SetStageObjectLevel(stage, level); }
  // The battle's stage map owns the stage grid: its camera effect follows
  // the cutscene's target (mode 0) and goes when the cutscene ends.
  void UpdateGrid(f32 step, const orgl::S_FLOAT_VECTOR4& point) override {
    if (CStageMap* map = BattleStageMap()) (void)map->UpdateCameraEffect(step, point, kGridModePlain);
  }
  void ReleaseGridEffect() override {
    if (CStageMap* map = BattleStageMap()) map->ReleaseCameraEffect();
  }

 private:
  static constexpr u32 kGridModePlain = 0;
  static CStageMap* BattleStageMap() { return g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr; }
};

class CCutsceneScene final : public ICutsceneScene {
 public:
  void SetSeFadeVolume(f32 factor) override {
    if (g_pSeManager) g_pSeManager->SetCategoryVolume2(factor);
  }
  void BindEffectView(const CSceneView* view, f32 step) override {
    if (CEffectManager* effects = CEffectManager::Get()) effects->SetupEffectView(step, step, view);
  }
  void UpdatePostEffects(CSceneView* view, f32 step) override {
    CPostEffectManager* post = GetPostEffectManager();
    if (!post) return;
    post->SetPostEffectMode(kPostEffectModeCutscene);
    (void)post->UpdateTimedPostEffects(0, view, step);
  }
  void DrawView(CBattleView* view) override { DrawBattleViewFrame(view); }
};

CCutsceneStage g_cutsceneStage;
CCutsceneScene g_cutsceneScene;

}  // namespace

S_CUTSCENE_SERVICES CutsceneServices() { return {&g_cutsceneStage, &g_cutsceneScene, HudCutsceneMarkers()}; }

}  // namespace adapters
