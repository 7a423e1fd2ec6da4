/*
 * Runs the frame's post effects for up to two scenes through a manager and a controller, each held
 * in a file-level pointer and allocated from the game's main heap. Creating the manager also
 * creates the controller, which carves a private heap, builds the effect system and loads two
 * setups from data files. Each frame, an update turns camera, light and environment values into
 * per-scene parameters; a later submit picks a setup, binds the scene textures, runs the chosen
 * technique and draws the screen bursts on top. The blur requests change a per-scene state that
 * the next update advances. Game and scene data come in through the shared service pointers, which
 * are checked for null before use.
 */
#include "game/effect/post_effect_controller.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "game/data/game_data_files.h"
#include "game/effect/app_post_effect_functors.h"

S_POST_EFFECT_SERVICES g_PostEffectServices = {};

// With no game service this yields 0, so the settings that are compared with 1 read as off.
u32 PostEffectConfigValue(u32 index) {
  return g_PostEffectServices.game ? g_PostEffectServices.game->GetConfigValue(index) : 0;
}

namespace {

constexpr u32 kTexturePool = 16;

CPostEffectController* g_pController = nullptr;
CPostEffectManager* g_pManager = nullptr;

// The 3-D picture's size; the device's while the game inputs give none.
void RenderSize(u32* width, u32* height) {
  IPostEffectGameInputs* game = g_PostEffectServices.game;
  *width = game ? game->GetRenderWidth() : 0;
  *height = game ? game->GetRenderHeight() : 0;
  const orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  // One missing dimension replaces both, so the result never mixes two sources: a game size of
  // 1280 by 0 on a 1920 by 1080 device gives 1920 by 1080. The clamp to 1 afterwards keeps a zero
  // size from reaching the effect files and parameters.
  if ((*width == 0 || *height == 0) && device) {
    *width = device->GetWidth();
    *height = device->GetHeight();
  }
  *width = std::max<u32>(*width, 1);
  *height = std::max<u32>(*height, 1);
}

// Takes the getter as a member pointer so that the null check on the scene service sits in one
// place; without the service every scene texture reads as null.
orgl::CDX11Texture* SceneTexture(orgl::CDX11Texture* (IPostEffectSceneInputs::*get)()) {
  IPostEffectSceneInputs* scene = g_PostEffectServices.scene;
  return scene ? (scene->*get)() : nullptr;
}

// The object is built with placement new in the given heap, so it must be ended by an explicit
// destructor call and a Free on that same heap, as ReleasePostEffectSystem does. Returns null when
// the allocation fails.
template <class T>
orgl::IPostEffectFunctorCreator* NewCreator(orgl::IMemoryAllocator* heap, const char* name) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->Alloc(sizeof(orgl::CPostEffectFunctorCreator<T>), &info);
  return memory ? new (memory) orgl::CPostEffectFunctorCreator<T>(name) : nullptr;
}

}  // namespace

// ---- controller -------------------------------------------------------------------------------

CPostEffectController* CPostEffectController::Get() { return g_pController; }

// Returns null when a controller already exists, so a second call does not hand out the first one;
// use Get for that.
CPostEffectController* CPostEffectController::Create() {
  orgl::IMemoryAllocator* mainHeap = GetGameDataMainHeap();
  if (g_pController || !mainHeap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = mainHeap->Alloc(sizeof(CPostEffectController), &info);
  if (!memory) return nullptr;
  g_pController = new (memory) CPostEffectController();
  g_pController->m_mainHeap = mainHeap;
  // Destroy clears g_pController, so the return below gives null after a failed Initialize.
  if (!g_pController->Initialize()) g_pController->Destroy();
  return g_pController;
}

void CPostEffectController::Destroy() {
  Terminate(true);
  // The heap pointer is copied out because the member is gone once the destructor has run, yet the
  // memory still has to be freed.
  orgl::IMemoryAllocator* mainHeap = m_mainHeap;
  if (g_pController == this) g_pController = nullptr;
  this->~CPostEffectController();
  mainHeap->Free(this);
}

// May stop half way and return false without undoing anything; Create then calls Destroy, whose
// release steps check each pointer for null.
bool CPostEffectController::Initialize() {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  m_heapBlock = m_mainHeap->Alloc(kPostEffectHeapBytes, &info);
  if (!m_heapBlock || !m_heap.Initialize(m_heapBlock, kPostEffectHeapBytes, 4, 4, 16)) return false;
  // The order matters: LoadSetup needs m_system, and the texture creator and functor creators are
  // registered on it before any effect is created from a file.
  if (!CreatePostEffectSystem() || !LoadSetup(0) || !LoadSetup(1)) return false;
  u32 width = 0, height = 0;
  RenderSize(&width, &height);
  for (u32 s = 0; s < 2; ++s) {
    InitParams(&m_params[s], width, height);
    m_gokui[s].Init(s, width, height);
  }
  return true;
}

// Tears down in reverse of Initialize. Effects, containers, creators and the system go before the
// private heap they were given, and the block behind that heap goes back to the main heap last.
void CPostEffectController::Terminate(bool unloadBursts) {
  if (unloadBursts) UnloadScreenBursts();
  ReleaseSetup(0);
  ReleaseSetup(1);
  ReleasePostEffectSystem();
  if (m_heapBlock) {
    m_heap.Terminate();
    m_mainHeap->Free(m_heapBlock);
    m_heapBlock = nullptr;
  }
}

bool CPostEffectController::CreatePostEffectSystem() {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  m_system = orgl::CPostEffectSystem::GetInstance(&m_heap, device);
  if (!m_system) return false;
  m_creator = orgl::CPostEffectTextureCreator::Create(&m_heap, device, kTexturePool);
  if (!m_creator) return false;
  // The shared texture is read once here, so the scene service has to be set before the controller
  // is created for the texture to be picked up.
  m_creator->SetTexture(SceneTexture(&IPostEffectSceneInputs::GetSharedTexture), orgl::kPostEffectTextureScene);
  m_system->SetTextureCreator(m_creator);
  m_appCreators[0] = NewCreator<CPostEffectFunctorAppDefault>(&m_heap, kAppDefaultFunctorName);
  m_appCreators[1] = NewCreator<CPostEffectFunctorAppDOFMerge>(&m_heap, kAppDofMergeFunctorName);
  if (!m_appCreators[0] || !m_appCreators[1]) return false;
  m_system->AddFunctorCreator(m_appCreators[0]);
  m_system->AddFunctorCreator(m_appCreators[1]);
  return true;
}

void CPostEffectController::ReleasePostEffectSystem() {
  if (m_creator) orgl::ReleaseResourceRef(m_creator);
  m_creator = nullptr;
  // The system goes first, so that no chain points at a freed creator.
  if (m_system) orgl::ReleaseResourceRef(m_system);
  m_system = nullptr;
  // These were built by placement new in m_heap, hence the explicit destructor and Free. Null
  // entries occur when creation stopped early.
  for (orgl::IPostEffectFunctorCreator*& creator : m_appCreators)
    if (creator) {
      creator->~IPostEffectFunctorCreator();
      m_heap.Free(creator);
      creator = nullptr;
    }
}

// Index must be 0 or 1. On failure, whatever was already stored in the setup stays there for
// ReleaseSetup to free.
bool CPostEffectController::LoadSetup(u32 index) {
  if (!m_system) return false;
  CDataFile file;
  if (!file.LoadToFileHeap(kPostEffectSetupFile[index])) return false;
  orgl::CByteArrayInputStream stream;
  stream.Open(file.GetData(), 0, file.GetSize());
  u32 size[2];
  RenderSize(&size[0], &size[1]);
  PostEffectSetup& setup = m_setups[index];
  setup.effect = m_system->CreatePostEffect(&stream, size);
  // The stream reads straight from the file's buffer, so the file can only be freed once
  // CreatePostEffect has returned.
  file.Free();
  if (!setup.effect) return false;
  setup.container = setup.effect->CreateParamContainer(0);
  if (!setup.container) return false;
  setup.id = static_cast<i32>(index);
  return true;
}

void CPostEffectController::ReleaseSetup(u32 index) {
  PostEffectSetup& setup = m_setups[index];
  // The container holds the post effect: it goes first.
  if (setup.container) orgl::ReleaseResourceRef(setup.container);
  if (setup.effect) orgl::ReleaseResourceRef(setup.effect);
  // Clearing the whole entry makes a second release harmless and leaves RunPostEffect and the bind
  // functions with nulls to test.
  setup = {};
}

// An index out of range is ignored and the earlier choice stands, which keeps m_setup valid for
// the unchecked array accesses elsewhere.
void CPostEffectController::SelectSetup(u32 index) {
  if (index < 2) m_setup = index;
}

void CPostEffectController::SetSceneIndex(u32 scene) {
  if (scene < 2) m_scene = static_cast<i32>(scene);
}

// Uses the setup and scene selected beforehand, so SelectSetup and SetSceneIndex must come first.
// Textures and parameters have to be in the container before the effect runs.
void CPostEffectController::Render(orgl::CDX11Texture* target, u32 technique) {
  if (!target) return;
  BindSceneTextures(target);
  const bool lightShaft = PostEffectConfigValue(kSettingLightShaft) == 1;
  const bool antiAlias = PostEffectConfigValue(kSettingAntiAlias) == 1;
  RegisterPostEffectParams(m_setups[m_setup].container, &m_params[m_scene], m_scene, m_setup, lightShaft, antiAlias);
  RunPostEffect(target, technique);
  UnbindSceneTextures();
}

void CPostEffectController::BindSceneTextures(orgl::CDX11Texture* target) {
  orgl::CPostEffectParamContainer* container = m_setups[m_setup].container;
  if (!container) return;
  if (orgl::CDX11Texture* depth = SceneTexture(&IPostEffectSceneInputs::GetDepthTarget))
    (void)container->SetTextureByName("texDepth", &depth->m_binding);
  // The target itself serves as the light scene unless the scene's parameters ask for a separate
  // one. In that case the light shaft setting picks the source: 1 takes the light-shafts-off
  // target, any other value the light scene target. If that source is null, the slot is left as it
  // was.
  orgl::CDX11Texture* light = target;
  if (m_params[m_scene].lightScene)
    light = PostEffectConfigValue(kSettingLightShaft) == 1
                ? SceneTexture(&IPostEffectSceneInputs::GetLightShaftsOffTarget)
                : SceneTexture(&IPostEffectSceneInputs::GetLightSceneTarget);
  if (light) (void)container->SetTextureByName("texLightScene", &light->m_binding);
}

// Clears the slots after drawing so the container keeps no pointer to a texture from this frame.
// It must run while the same setup is still selected, or the wrong container is cleared.
void CPostEffectController::UnbindSceneTextures() {
  orgl::CPostEffectParamContainer* container = m_setups[m_setup].container;
  if (!container) return;
  for (const char* name : {"texScene", "texDepth", "texLightScene"}) (void)container->SetTextureByName(name, nullptr);
}

void CPostEffectController::RunPostEffect(orgl::CDX11Texture* target, u32 technique) {
  orgl::CDX11GraphicsDevice* context = orgl::GetGraphicsDevice();
  const PostEffectSetup& setup = m_setups[m_setup];
  if (!context || !setup.effect) return;
  // Sets plain overwrite state: no depth test or write, no alpha test, and blending off on all
  // eight render targets, so state left by earlier drawing cannot affect the passes.
  context->SetDepthTest(false);
  for (u32 t = 0; t < 8; ++t) context->SetBlendEnable(t, false);
  context->SetAlphaTest(false);
  context->SetDepthWrite(false);
  context->SetColorWriteMask(0, true, true);
  context->Set2DPixelShader(1, nullptr);
  // A technique the file lacks draws nothing; nothing is reported.
  (void)setup.effect->Run(target, technique, setup.container);
  // Bursts are drawn after the effect, so they lie over its result and are not processed by it.
  const u32 scene = static_cast<u32>(m_scene) & 1;
  if (m_bursts[scene].IsLoaded()) {
    m_bursts[scene].BuildDrawList();
    m_bursts[scene].Render(scene);
  }
}

// Asking for neither set counts as success. A scene that already has bursts loaded is refused, so
// changing sets needs an unload first, and UnloadScreenBursts drops both scenes. The bursts use
// the main heap, not the private one.
bool CPostEffectController::LoadScreenBursts(u32 scene, bool set0, bool set1) {
  if (!set0 && !set1) return true;
  if (scene > 1 || m_bursts[scene].IsLoaded()) return false;
  return m_bursts[scene].Load(set0, set1, m_mainHeap);
}

void CPostEffectController::StartScreenBurst(u32 scene, u32 set) {
  if (scene < 2 && m_bursts[scene].IsLoaded()) m_bursts[scene].Start(set);
}

void CPostEffectController::UnloadScreenBursts() {
  for (u32 s = 0; s < 2; ++s) {
    if (m_bursts[s].IsLoaded()) m_bursts[s].Unload();
  }
}

void CPostEffectController::UpdateParams(f32 step) {
  const u32 burstScene = static_cast<u32>(m_scene) & 1;
  // Bursts advance before the view check below, so they keep moving when there is no scene view;
  // the parameters then keep their last values.
  if (m_bursts[burstScene].IsLoaded()) m_bursts[burstScene].Update(burstScene, step);
  IPostEffectSceneInputs* scene = g_PostEffectServices.scene;
  if (!m_sceneView || !scene) return;
  S_SCENE_PARAM_INPUTS in{};
  scene->GetCamera(m_sceneView, &in.camera);
  scene->GetPostEffectValues(m_sceneView, &in.values);
  in.hasLight = scene->GetLightDirection(m_sceneView, &in.lightDirection);
  if (const orgl::CDX11Texture* depth = scene->GetDepthTarget()) {
    in.depthWidth = depth->m_binding.width;
    in.depthHeight = depth->m_binding.height;
  }
  in.step = step;
  GokuiBlurState& gokui = m_gokui[m_scene];
  // Read before gokui.Update further down, so ComputeSceneParams sees the blur state as it stood
  // before this step, while TakeGokuiParams copies the values after it.
  in.gokuiActive = gokui.state != GokuiBlurState::kOff;
  in.gokuiLimbDarkening = gokui.limbDarkening;
  PostEffectSceneParams& p = m_params[m_scene];
  ComputeSceneParams(&p, in);

  u32 width = 0, height = 0;
  RenderSize(&width, &height);
  const u32 flags = g_PostEffectServices.game ? g_PostEffectServices.game->GetSceneFlags() : 0;
  const GokuiBlurState::S_UPDATE asked = gokui.Update(step, flags, height);
  if (asked.requestTechnique4 && g_pManager) g_pManager->SetPostEffectMode(4);
  if (asked.writeAperture) scene->SetBoundViewAperture(asked.apertureValue);
  TakeGokuiParams(&p, gokui);
}

// Derives a starting adaptation value from the environment colour: its weighted luminance times
// 0.18 divides the key. A white colour (1, 1, 1) with key 0.09 gives 0.09 / 0.18 = 0.5, which is
// then clamped. The maximum is applied last, so it wins if the two limits cross.
void CPostEffectController::ResetLuminanceAdaptation(u32 scene, const f32* block) {
  if (!block) return;
  const f32 luminance = 0.299f * block[0] + 0.587f * block[1] + 0.114f * block[2];
  f32 value = block[kEnvironmentAdaptKey] / (luminance * 0.18f);
  value = std::max(value, block[kEnvironmentAdaptMin]);
  value = std::min(value, block[kEnvironmentAdaptMax]);
  WriteAdaptedLuminance(scene, value);
}

// Writes into the selected setup's container only. The scene number is also the texel column, so
// scene 1 needs a texture at least two texels wide; narrower ones are skipped.
void CPostEffectController::WriteAdaptedLuminance(u32 scene, f32 value) {
  const orgl::CPostEffectParamContainer* container = m_setups[m_setup].container;
  if (!container) return;
  const orgl::S_POST_EFFECT_TEXTURE_SLOT* slots = container->GetTextureSlots();
  for (u32 i = 0; i < container->GetTextureSlotCount(); ++i) {
    const char* name = slots[i].name;
    orgl::CDX11Texture* texture = slots[i].texture;
    // Current and last textures both get the value, so the adaptation starts from it whichever of
    // the two is read first.
    if (!name || !texture || texture->m_binding.width <= scene ||
        (std::strcmp(name, "texAdaptedLumCur") != 0 && std::strcmp(name, "texAdaptedLumLast") != 0))
      continue;
    // Only texel `scene` of the first row is written back.
    const orgl::S_LOCK_REGION texel{scene, 0, scene + 1, 1};
    orgl::S_LOCKED_TEXTURE locked;
    if (!texture->Lock(0, 0, orgl::kLockWrite, &texel, &locked)) continue;
    // A texel narrower than a float still gets its value when the row has room.
    if (locked.data && locked.rowPitch >= (scene + 1) * 4) std::memcpy(locked.data, &value, 4);
    texture->Unlock(0, 0);
  }
}

void CPostEffectController::SetOugiBlurCoord(u32 scene, f32 x, f32 y) {
  if (scene >= 2) return;
  m_params[scene].ougiBlurCoord.x = x;
  m_params[scene].ougiBlurCoord.y = y;
}

void CPostEffectController::SetOugiBlurWeight(u32 scene, f32 weight) {
  if (scene < 2) m_params[scene].ougiBlurWeight = weight;
}

void CPostEffectController::SetGokuiAperture(u32 scene, f32 value) {
  if (scene < 2) m_gokui[scene].aperture = value;
}

// ---- manager ---------------------------------------------------------------------------------------

CPostEffectManager* GetPostEffectManager() { return g_pManager; }

// Returns null if a manager already exists. g_pManager is set before Initialize runs and is
// cleared again if that fails.
CPostEffectManager* CreatePostEffectManager() {
  orgl::IMemoryAllocator* mainHeap = GetGameDataMainHeap();
  if (g_pManager || !mainHeap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = mainHeap->Alloc(sizeof(CPostEffectManager), &info);
  if (!memory) return nullptr;
  g_pManager = new (memory) CPostEffectManager();
  g_pManager->m_heap = mainHeap;
  if (!g_pManager->Initialize()) {
    g_pManager->~CPostEffectManager();
    mainHeap->Free(memory);
    g_pManager = nullptr;
  }
  return g_pManager;
}

// The controller goes first, and the heap pointer is copied out before the manager's destructor
// ends the member's life.
void DestroyPostEffectManager() {
  if (!g_pManager) return;
  if (g_pController) g_pController->Destroy();
  orgl::IMemoryAllocator* heap = g_pManager->m_heap;
  g_pManager->~CPostEffectManager();
  heap->Free(g_pManager);
  g_pManager = nullptr;
}

// Fails when a controller already exists, because Create then returns null. The requests are
// cleared only after creation, since they live in the controller.
bool CPostEffectManager::Initialize() {
  if (!CPostEffectController::Create()) return false;
  ClearPostEffectRequests();
  m_technique = 0;
  return true;
}

// Scene index and view must be set before UpdateParams, which reads both. The result is 1 even
// without a controller.
u32 CPostEffectManager::UpdateTimedPostEffects(u32 scene, CSceneView* view, f32 step) {
  if (CPostEffectController* c = g_pController) {
    c->SetSceneIndex(scene);
    c->SetSceneView(view);
    c->UpdateParams(step);
  }
  return 1;
}

void CPostEffectManager::SubmitPostEffectView(u32 scene, orgl::CDX11Texture* target) {
  CPostEffectController* c = g_pController;
  if (!c) return;
  // Setup 1 is used when either setting equals 1, setup 0 when neither does: light shaft 0 with
  // anti-alias 1 selects setup 1. The choice is made before the target check, so it follows the
  // settings even when nothing is drawn.
  const bool branches = PostEffectConfigValue(kSettingLightShaft) == 1 || PostEffectConfigValue(kSettingAntiAlias) == 1;
  c->SelectSetup(branches ? 1 : 0);
  if (!target) return;
  m_target = target;
  c->SetSceneIndex(scene);
  c->Render(target, m_technique);
  // The target is held only for the duration of the render, so no pointer to it outlives the call.
  m_target = nullptr;
}

void CPostEffectManager::ReleaseSceneView(const CSceneView* view) {
  if (CPostEffectController* c = g_pController) c->ReleaseSceneView(view);
}

u32 CPostEffectManager::ResetPostEffects(CSceneView* view) {
  CPostEffectController* c = g_pController;
  if (!c) return 1;
  if (view && g_PostEffectServices.scene) {
    // One environment block feeds both scenes, so texels 0 and 1 receive the same value. The blur
    // state is reset for scene 0 only, even when there is no view.
    const f32* block = g_PostEffectServices.scene->GetEnvironmentBlock(view);
    c->ResetLuminanceAdaptation(0, block);
    c->ResetLuminanceAdaptation(1, block);
  }
  c->FindGokui(0)->Reset();
  return 1;
}

namespace {

// The scene's gokui state; null for a scene other than 0 and 1.
GokuiBlurState* Gokui(u32 scene) { return g_pController ? g_pController->FindGokui(scene) : nullptr; }

}  // namespace

bool CPostEffectManager::LoadScreenBursts(u32 scene, bool set0, bool set1) {
  // Tested here as well, so an empty request succeeds even when no controller exists.
  if (!set0 && !set1) return true;
  CPostEffectController* controller = CPostEffectController::Get();
  return controller && controller->LoadScreenBursts(scene, set0, set1);
}

void CPostEffectManager::StartScreenBurst(u32 scene, u32 set) {
  if (CPostEffectController* controller = CPostEffectController::Get()) controller->StartScreenBurst(scene, set);
}

void CPostEffectManager::UnloadScreenBursts() {
  if (CPostEffectController* controller = CPostEffectController::Get()) controller->UnloadScreenBursts();
}

void CPostEffectManager::ClearPostEffectRequests() {
  if (GokuiBlurState* g = Gokui(0)) g->Reset();
}

// An unknown scene or a missing controller skips the fade, but the mode is still set. The fade
// itself advances in UpdateParams, which can also ask for mode 4.
void CPostEffectManager::GokuiFadeIn(u32 scene) {
  if (GokuiBlurState* g = Gokui(scene)) g->StartFadeIn();
  SetPostEffectMode(4);
}

void CPostEffectManager::GokuiHold(u32 scene) {
  if (GokuiBlurState* g = Gokui(scene)) g->Hold();
  SetPostEffectMode(4);
}

// Unlike GokuiHold, this leaves the post effect mode as it is.
void CPostEffectManager::GokuiHoldWithoutBlur(u32 scene) {
  if (GokuiBlurState* g = Gokui(scene)) g->HoldWithoutBlur();
}

// Switches to mode 2 at once, while the state starts its fade out and moves on with later updates.
void CPostEffectManager::GokuiFadeOut(u32 scene) {
  if (GokuiBlurState* g = Gokui(scene)) g->StartFadeOut();
  SetPostEffectMode(2);
}

void CPostEffectManager::GokuiReset(u32 scene) {
  if (GokuiBlurState* g = Gokui(scene)) g->Reset();
  SetPostEffectMode(2);
}

// Coordinates and weight are dropped for a scene above 1, yet mode 3 is set in every case.
void CPostEffectManager::SetOugiBlur(u32 scene, f32 x, f32 y, f32 weight) {
  if (g_pController) {
    g_pController->SetOugiBlurCoord(scene, x, y);
    g_pController->SetOugiBlurWeight(scene, weight);
  }
  SetPostEffectMode(3);
}

void CPostEffectManager::SetGokuiAperture(u32 scene, f32 value) {
  if (g_pController) g_pController->SetGokuiAperture(scene, value);
}
