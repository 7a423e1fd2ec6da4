#include "game/session/adapters/model_preview.h"

#include <cmath>
#include <optional>

#include "game/session/adapters/battle_views.h"
#include "engine/core/model_update_system.h"
#include "engine/core/not_built.h"
#include "game/audio/battle_sound_director.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "game/data/game_data_files.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/render/battle_view.h"
#include "game/effect/view_picture.h"
#include "game/render/environment_set.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"
#include "game/session/frame_services.h"
#include "game/render/scene_root.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"

namespace {

constexpr u32 kPreviewEnvironment = 8;  // files 10639, 10609 and 10619
// The number the preview's character spawns under: the world's second
// player slot, as the menu preview has always spawned it.
constexpr u32 kPreviewCharaNumber = 1;
// The listener of a view, not a player's character.
constexpr u32 kPreviewListener = 0, kNoListeningPlayer = 2;
constexpr u32 kDefaultWidth = 1920, kDefaultHeight = 1080;
// The preview's character shows its effects and plays its sounds as in battle.
constexpr bool kPreviewExtraUpdates = true;
constexpr f32 kNoFade = -1.0f;  // the model set's fade value of its own: none

CCharacter* AsCharacter(void* c) { return static_cast<CCharacter*>(c); }

// The background-read job of the queue's head writes the caches: nothing
// is released while it runs.
void FinishRunningLoad() {
  if (CResourceLoadQueue* queue = g_pResourceLoadQueue; queue && queue->IsRunning()) queue->FinishRunningCommand();
}

class CMenuModelPreviewAdapter final : public IMenuModelPreview {
 public:
  // ---- the scene
  bool OpenScene() override {
    CloseScene();
    const SSceneRootScreen* screen = g_pSceneRoot ? &g_pSceneRoot->desc.screen : nullptr;
    const u32 width = screen && screen->width ? screen->width() : kDefaultWidth;
    const u32 height = screen && screen->renderHeight ? screen->renderHeight() : kDefaultHeight;
    orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
    CBattleView& view = m_view.emplace();
    m_environment = heap ? CreateEnvironmentSet(heap) : nullptr;
    if (!m_environment || !view.Init(0, width, height, heap)) {
      CloseScene();
      return false;
    }
    // Over the stage's environment when the scene has one, else environment 8 whole.
    const CEnvironmentSet* stage = g_pSceneRoot ? g_pSceneRoot->environment : nullptr;
    if (!LoadPreviewEnvironment(m_environment, stage, kPreviewEnvironment)) {
      CloseScene();
      return false;
    }
    view.SetIndexedModeParams(m_environment->presets, m_environment->presetCount, 0, 0, 0);
    view.SetEnvironmentTextures(m_environment);
    // The renderer's view draws the model lists alone: nothing a scene
    // before registered (stage, effects, player views) stays listed.
    (void)SetupModelViewDraws();
    return true;
  }
  bool IsSceneLoaded() override { return g_pGameResourceManager && g_pGameResourceManager->IsLoaded(); }
  bool StartSceneLoad(u32 kind) override {
    CGameResourceManager* manager = g_pGameResourceManager;
    if (!manager) return false;
    S_SCENE_REQUEST request{};
    request.wantsLoadQueue = 1;
    request.mode = kind;
    return manager->StartSceneLoad(request) != 0;
  }
  void EndSceneLoad() override {
    if (CGameResourceManager* manager = g_pGameResourceManager) manager->ReleaseLoaded();
  }
  void DropBoundObjects() override {
    if (CGameResourceManager* manager = g_pGameResourceManager) manager->ClearBoundObjects();
  }
  void CloseScene() override {
    DestroyEnvironmentSet(m_environment);
    m_environment = nullptr;
    if (m_view) {
      if (g_pCurrentBattleView == &*m_view) g_pCurrentBattleView = nullptr;
      m_view->Term();
      m_view.reset();
      // The lists point at the preview's models, which go back after this.
      (void)ResetAllViewDrawLists();
    }
  }

  // ---- the resource manager's loads
  void QueueLoad(u32 kind, u32 id) override {
    if (kind == ePREVIEW_LOAD_PART_MODEL) {
      // The job of the queue's head may be writing the caches.
      FinishRunningLoad();
      if (CGameResourceManager* manager = g_pGameResourceManager) static_cast<void>(manager->LoadPartModel(id));
      return;
    }
    const i64 argument = id;
    if (CResourceLoadQueue* queue = g_pResourceLoadQueue) queue->PushCommand(kind, &argument, 1);
  }
  bool IsLoaded(u32 kind, u32 id) override {
    CGameResourceManager* manager = g_pGameResourceManager;
    if (!manager || IsQueued(kind, id)) return false;
    switch (kind) {
      case ePREVIEW_LOAD_MODEL:
        return manager->IsModelLoaded(id);
      case ePREVIEW_LOAD_PART_MODEL:
        return manager->IsPartModelLoaded(id);
      case ePREVIEW_LOAD_MOTION_PACK: {
        const CMotionPackCache* cache = manager->GetMotionPackCache(0);
        return cache && id < CMotionPackCache::kCapacity && cache->IsLoaded(id);
      }
      case ePREVIEW_LOAD_LAYOUT: {
        const CBattleLayoutCache* cache = manager->GetBattleLayoutCache(0);
        return cache && id < CBattleLayoutCache::kCapacity && cache->IsLoaded(id);
      }
      default:
        // A motion set names its pack through the battle table: done once
        // its command has left the queue.
        return true;
    }
  }
  void ReleaseLoad(u32 kind, u32 id) override {
    CGameResourceManager* manager = g_pGameResourceManager;
    if (!manager) return;
    FinishRunningLoad();
    // The frame recorded last may still bind a model's textures: its
    // commands run before the model goes.
    if ((kind == ePREVIEW_LOAD_MODEL || kind == ePREVIEW_LOAD_PART_MODEL) && g_FrameServices.engine)
      g_FrameServices.engine->FlushGraphics();
    switch (kind) {
      case ePREVIEW_LOAD_MODEL:
        manager->ReleaseModel(id);
        break;
      case ePREVIEW_LOAD_PART_MODEL:
        manager->ReleasePartModel(id);
        break;
      case ePREVIEW_LOAD_MOTION_PACK:
        if (CMotionPackCache* cache = manager->GetMotionPackCache(0); cache && id < CMotionPackCache::kCapacity)
          cache->Release(id, false);
        break;
      case ePREVIEW_LOAD_LAYOUT:
        if (CBattleLayoutCache* cache = manager->GetBattleLayoutCache(0); cache && id < CBattleLayoutCache::kCapacity)
          cache->Release(id, false);
        break;
      default:
        break;  // the motion set stays with the scene
    }
  }
  bool HasQueuedWork() override { return g_pResourceLoadQueue && g_pResourceLoadQueue->HasCommand(); }
  void WaitForQueuedWork() override { FinishRunningLoad(); }
  void CancelQueuedLoads() override {
    if (CResourceLoadQueue* queue = g_pResourceLoadQueue) static_cast<void>(queue->CancelQueued());
  }
  void EndBackgroundReads() override { FinishRunningLoad(); }
  u32 GetPartModels(u32 chara, i32 variant, u16* out, u32 capacity) override {
    return CGameResourceManager::GetCostumePartModels(chara, variant, out, capacity);
  }

  // ---- the battle world's characters
  void* Spawn(const SPreviewRequest& request) override {
    CUnitManager* units = g_pUnitManager;
    if (!units) return nullptr;
    SCharacterSpawnParams params;
    params.position = orgl::S_FLOAT_VECTOR4{request.position[0], request.position[1], request.position[2], 1.0f};
    params.facing = orgl::S_FLOAT_VECTOR4{request.facing[0], request.facing[1], request.facing[2], 0.0f};
    const u16 model = request.costumeModel != kPreviewNoModel ? request.costumeModel : request.bodyModel;
    if (model == kPreviewNoModel) return nullptr;
    params.model.modelId = model;
    params.model.bodyClass = static_cast<u8>(request.bodyType < 12 ? request.bodyType : 2);
    CCharacter* character = units->SpawnCharacter(kPreviewCharaNumber, &params);
    if (!character) return nullptr;
    if (CCharaModelSet* set = character->GetModel()) adapters::SetPreviewDisplay(*set, model);
    // The attachments are drawn without fading as well.
    for (CCharaModelSet* attachment : character->m_attachments.slotModels)
      if (attachment) attachment->fadeValue = kNoFade;
    return character;
  }
  void Place(void* c, const f32 (&position)[3], f32 yaw) override {
    CCharacter* character = AsCharacter(c);
    if (!character) return;
    const orgl::S_FLOAT_VECTOR4 at{position[0], position[1], position[2], 1.0f};
    character->m_position = at;
    character->m_groundPosition = at;
    character->m_facing = orgl::S_FLOAT_VECTOR4{std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
  }
  bool IsReady(void* c) override {
    const CCharaModelSet* set = c ? AsCharacter(c)->GetModel() : nullptr;
    return set && set->IsPosed();
  }
  void SetDrawn(void* c, bool drawn) override {
    CCharacter* character = AsCharacter(c);
    if (!character) return;
    if (drawn) {
      character->m_stateA |= kCharaStateAVisible;
    } else {
      character->m_stateA &= ~kCharaStateAVisible;
    }
  }
  void Release(void* c) override {
    if (CUnitManager* units = g_pUnitManager; units && c) units->ReleaseCharacter(AsCharacter(c));
  }

  // ---- the world step and the draw
  void StepScene(f32 dt) override {
    // The state under the screen is suspended: the preview's loads are kicked here.
    if (g_pGameResourceManager) static_cast<void>(g_pGameResourceManager->KickLoad());
    if (m_view) {
      m_view->SetTimeOfDay(adapters::BattleHour());
      m_view->Update(dt);
    }
    // The reduced frame: no timers, input or attack volumes step here. A
    // spawn whose model the world still waits for is set up as in the
    // flow states without a battle frame.
    if (g_pBattleWorld) {
      g_pBattleWorld->PreviewUpdate(dt, kPreviewExtraUpdates);
      g_pBattleWorld->UpdatePendingSpawns();
    }
  }
  void StepCharacters(f32 dt) override {
    if (orgl::g_pModelUpdateSystem) {
      orgl::g_pModelUpdateSystem->UpdateModels(dt);
      orgl::g_pModelUpdateSystem->Sync();
    }
    if (g_pBattleWorld) g_pBattleWorld->UpdateCharacters(dt, dt);
    if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->FlipBuffers();
  }
  void FinishStep(f32 dt) override {
    if (m_view) m_view->UpdateDetailLevel(dt, 1);
  }
  // At the preview camera, facing along its view.
  void PlaceListener(const CSceneCamera& camera) override {
    BattleSoundDirector().SetListenerFromView(kPreviewListener, kNoListeningPlayer, &camera.eye, &camera.target);
  }
  // Over what the frame target holds: the screen's background.
  void Draw(const CSceneCamera& camera) override {
    if (!m_view) return;
    m_view->SyncCameras(camera);
    CRenderTargetPool* pool = GetRenderTargetPool();
    orgl::CDX11Texture* background = pool ? pool->Acquire(kViewFrameTargetId) : nullptr;
    if (background) pool->Release(background);  // the present takes it again
    if (g_pRenderer) g_pRenderer->SetBackdrop(background);
    adapters::DrawBattleViewFrame(&*m_view);
    if (g_pRenderer) g_pRenderer->SetBackdrop(nullptr);
  }

  CBattleView* View() { return m_view ? &*m_view : nullptr; }

 private:
  static bool IsQueued(u32 kind, u32 id) {
    const CResourceLoadQueue* queue = g_pResourceLoadQueue;
    for (const S_LOAD_COMMAND* c = queue ? queue->GetHead() : nullptr; c; c = c->next)
      if (c->kind == kind && c->arguments[0] == static_cast<i64>(id)) return true;
    return false;
  }

  std::optional<CBattleView> m_view;
  CEnvironmentSet* m_environment = nullptr;
} g_preview;

}  // namespace

namespace adapters {

void SetPreviewDisplay(CCharaModelSet& set, u16 model) {
  constexpr f32 kPreviewPartParameter = -3.0f;
  set.fadeValue = kNoFade;
  set.SetPartsSecondDataValue(kPreviewPartParameter);
  if (model == 57 || model == 104) set.SetStateFlag(true, 0);
}

IMenuModelPreview* MenuModelPreview() { return &g_preview; }

}  // namespace adapters
