#include "game/event/scene/event_stage_loader.h"

#include <cassert>
#include <utility>

#include "engine/gfx/device.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_files.h"
#include "game/event/event_services.h"
#include "game/render/renderer.h"
#include "game/render/scene_view.h"
#include "game/render/view_passes.h"
#include "game/stage/stage.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_player_view.h"

namespace {

constexpr u32 kPlayer = 0;
constexpr u32 kPlayerDrawItems = 6;

CEventStageBuilder& DefaultBuilder() {
  static CEventStageBuilder builder;
  return builder;
}

}  // namespace

// ---- the game's stage road ------------------------------------------------------------

void CEventStageBuilder::SetViews(IStageViewServices* services, void* scene, void* passes, u32 passIndex) {
  m_services = services;
  m_scene = scene;
  m_passes = passes;
  m_passIndex = passIndex;
}

// The map and its slot are the battle's owner's.
CStageMap* CEventStageBuilder::CreateStageMap() {
  IEventBattle* battle = g_EventServices.battle;
  return battle ? battle->MakeStageMap() : nullptr;
}

CStageMap* CEventStageBuilder::GetStageMap() { return CStageMap::Get(); }

void CEventStageBuilder::DestroyStageMap() {
  if (IEventBattle* battle = g_EventServices.battle) battle->FreeStageMap();
}

CStage* CEventStageBuilder::CreateStage(u32 id, u32 variant) {
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (!heap) return nullptr;
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, heap, heap, id, variant, 0);
  CStage* stage = ::CreateStage(heap, record);
  // Its terrain and textures are made on the program's graphics device, as
  // a battle's stage's are.
  if (stage) stage->SetDevice(orgl::GetGraphicsDevice());
  return stage;
}

bool CEventStageBuilder::LoadStage(CStage* stage, u32 id, CStageMap* map) {
  // An event's stage carries no battle events.
  return stage->OpenFiles() && stage->Start(false) && stage->LoadTerrain(id) && stage->SetStageMap(map);
}

bool CEventStageBuilder::CreateSceneObject(CStage* stage, CStagePlayerView** out) {
  *out = nullptr;
  // Without views of its own the builder takes the program's.
  IStageViewServices* services =
      m_services ? m_services : GetEventStageViews();
  if (!services) return true;
  CStagePlayerView* view = stage->CreatePlayerView(kPlayer, m_scene, services);
  if (!view) return false;
  if (m_passes) view->RegisterSceneDrawEntries(m_passes, m_passIndex);
  *out = view;
  return true;
}

bool CEventStageBuilder::FinishStage(CStage* stage) { return stage->LoadObjects(); }

void CEventStageBuilder::DestroySceneObject(CStage* stage, CStagePlayerView*) { stage->DestroyPlayerViews(); }

void CEventStageBuilder::DestroyStage(CStage* stage) { ::DestroyStage(stage); }

bool CEventStageBuilder::LoadOverride(CStage* stage, u32 id, u32 variant) { return stage->LoadOverride(id, variant); }

void CEventStageBuilder::DropOverride(CStage* stage) { stage->DropOverride(); }

// ---- the loader -------------------------------------------------------------------------

CEventStageLoader::CEventStageLoader(IEventStageBuilder* builder) : m_builder(builder ? builder : &DefaultBuilder()) {}

void CEventStageLoader::SetBuilder(IEventStageBuilder* builder) {
  assert(!m_stage);
  m_builder = builder ? builder : &DefaultBuilder();
}

CEventStageLoader::~CEventStageLoader() {
  if (m_stage) Unload();
}

void CEventStageLoader::Clear() {
  assert(!m_ownsStage && "a stage of the loader's own is freed by Unload first");
  m_stage = nullptr;
  m_sceneObject = nullptr;
  m_stageMap = nullptr;
  m_ids[0] = m_ids[1] = kNoStage;
  m_variants[0] = m_variants[1] = kDefaultVariant;
  m_currentId = kNoStage;
  m_ownsStage = 0;
  m_switchRequested = 0;
}

void CEventStageLoader::AddStage(u16 id, u16 variant) {
  for (u32 slot = 0; slot < 2; ++slot) {
    if (m_ids[slot] == id) return;
    if (m_ids[slot] == kNoStage) {
      m_ids[slot] = id;
      m_variants[slot] = variant;
      return;
    }
  }
}

i32 CEventStageLoader::Load() {
  CBattleMain* battle = g_pBattleMain;
  CStage* held = battle ? battle->m_stage : nullptr;
  const bool battleHoldsStage = held && held->m_stageNumber != kNoStage;
  bool build = !(battleHoldsStage && held->m_stageNumber == m_ids[0]);
  if (m_ids[0] == kNoStage) return 0;
  m_currentId = m_ids[0];
  bool swapped = false;
  if (build && battleHoldsStage) {
    // The battle's stage stays; the requested one becomes its override data.
    std::swap(m_ids[0], m_ids[1]);
    swapped = true;
    build = false;
  }
  if (build) {
    if (!Build()) return 0;
  } else {
    m_stage = held;
    m_stageMap = m_builder->GetStageMap();
    m_sceneObject = static_cast<CStagePlayerView*>(battle->m_stageViews[kPlayer]);
  }
  if (m_stage && m_ids[1] != kNoStage) {
    const u32 variant = m_variants[1] == kDefaultVariant ? 0 : m_variants[1];
    // Override data that did not load must not be swapped in: the load fails.
    if (!m_builder->LoadOverride(m_stage, m_ids[1], variant)) return 0;
  }
  if (swapped) m_stage->RequestSwap();
  return 1;
}

bool CEventStageLoader::Build() {
  m_ownsStage = 1;
  CBattleMain* battle = g_pBattleMain;
  if (!m_stageMap) {
    m_stageMap = m_builder->CreateStageMap();
    if (!m_stageMap) return false;
    if (battle) battle->m_stageMap = m_stageMap;
  }
  m_stage = m_builder->CreateStage(m_ids[0], m_variants[0]);
  if (!m_stage) return false;
  if (battle) battle->m_stage = m_stage;
  if (!m_builder->LoadStage(m_stage, m_ids[0], m_stageMap)) return false;
  CStagePlayerView* view = nullptr;
  if (!m_builder->CreateSceneObject(m_stage, &view)) return false;
  m_sceneObject = view;
  m_stage->SetBuildMode(false);
  if (battle) battle->m_stageViews[kPlayer] = view;
  return m_builder->FinishStage(m_stage);
}

void CEventStageLoader::GetOverlayData(void* sceneView) {
  if (m_stage) m_stage->GetPlayerOverlayData(kPlayer, sceneView);
}

void CEventStageLoader::Unload() {
  if (m_stage) {
    for (u32 i = 0; i < kPlayerDrawItems; ++i) m_stage->SetPlayerDrawItem(kPlayer, i, nullptr, nullptr);
    m_builder->DropOverride(m_stage);
  }
  if (m_ownsStage) {
    if (m_sceneObject) m_builder->DestroySceneObject(m_stage, m_sceneObject);
    if (m_stage) m_builder->DestroyStage(m_stage);
    if (m_stageMap) m_builder->DestroyStageMap();
    if (CBattleMain* battle = g_pBattleMain) {
      battle->m_stage = nullptr;
      battle->m_stageViews[kPlayer] = nullptr;
      battle->m_stageMap = nullptr;
    }
  }
  // A borrowed stage is the battle's, which goes with the battle: a later
  // Unload (the player's destructor among them) must not reach it.
  m_stage = nullptr;
  m_sceneObject = nullptr;
  m_stageMap = nullptr;
  m_ownsStage = 0;
  m_ids[0] = m_ids[1] = kNoStage;
  m_variants[0] = m_variants[1] = kDefaultVariant;
}

void CEventStageLoader::SwitchStage(u32 id) {
  if (id == m_currentId) return;
  if (m_stage) {
    m_stage->RequestSwap();
    m_switchRequested = 1;
  }
  m_currentId = id;
}

void CEventStageLoader::RetriggerObjects() {
  if (m_stage) m_stage->ResetObjectsOfState2();
}

void CEventStageLoader::SetViewEnabled(i32 flag) {
  if (!m_stage) return;
  if (flag) m_stage->m_playerBuildBits |= 1u;
  else m_stage->m_playerBuildBits &= ~1u;
}

void CEventStageLoader::SetBackdropTexture(u32 n) {
  // A set that cannot be had leaves the slot empty: the backdrop shows none.
  if (m_stage) (void)m_stage->LoadStageTexture(n);
}

f32 CEventStageLoader::GetGroundHeight(const orgl::S_FLOAT_VECTOR4& position) const {
  return m_stage ? ::GetGroundHeight(m_stage, position) : 0.0f;
}

void CEventStageLoader::Update(f32 step, const CSceneView& view, const EventStageViewWords& words, i32 viewEnabled) {
  if (m_switchRequested && m_stage && m_stage->IsOverrideActive()) m_switchRequested = 0;
  // The stage's player hooks do nothing for a player without a view, so the
  // stage runs whether or not it has one.
  if (!m_stage) return;
  m_stage->Update(step);
  SetViewEnabled(viewEnabled);
  const orgl::S_CAMERA& camera = view.GetCamera(0);
  m_stage->SetPlayerView(kPlayer, camera);
  m_stage->SetPlayerTerrainView(kPlayer, camera);
  // The view's shadow words: splits 0-2, then the range the cascades end at.
  const f32* shadow = view.GetShadowSettings();
  StagePlayerCameraRecord record{};
  for (u32 i = 0; i < 4; ++i) record.splitDistance[i] = shadow[i];
  record.fieldOfView = camera.fieldOfView;
  m_stage->RequestPlayerViewBuild(kPlayer, camera, view.GetSunDirection(), record);
  // The build cycle waits for the second view as well: the view's third
  // camera while the renderer casts shadows, else none.
  constexpr u32 kThirdCamera = 2;
  if (g_pRenderer && g_pRenderer->GetShadowSlots())
    m_stage->SetPlayerViewMatrices(kPlayer, view.GetCamera(kThirdCamera), view.GetSunDirection(), 0);
  else
    m_stage->SetPlayerNoSecondView(kPlayer);
  SubmitView(view, words);
  m_stage->UpdateAllPlayerViews(step);
  m_stage->SubmitSceneBuildInputs();
  SubmitStageSceneLights(m_stage);
  // The cycle's jobs fill the draw lists the scene's draw reads and read the
  // object set a drop frees: it ends inside the frame.
  m_stage->WaitSceneBuild();
}

void CEventStageLoader::SubmitView(const CSceneView& view, const EventStageViewWords& words) {
  if (!m_stage) return;
  const orgl::S_CAMERA& camera = view.GetCamera(0);
  m_stage->CopyPlayerViewParams(kPlayer, &view);
  m_stage->SetPlayerEnvironment(kPlayer, camera);
  m_stage->UpdatePlayerObjects(kPlayer, camera);
  m_stage->UpdatePlayerPlacement(kPlayer, camera);
  m_stage->SetPlayerViewWordsB(kPlayer, words.words[2], words.words[3]);
  m_stage->SetPlayerViewWords(kPlayer, 0, 0);
}
