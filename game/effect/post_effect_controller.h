#pragma once
// The post-effect control: the manager that the game calls (technique,
// special-move requests, the frame's update and submission) and the
// controller that talks to the engine's post-effect system: a private heap
// for the engine objects, the two setups loaded from the archives, the
// per-scene parameter records and gokui blur states.
#include "engine/core/memory.h"
#include "game/effect/gokui_blur_state.h"
#include "game/effect/post_effect_scene_params.h"
#include "game/effect/screen_burst.h"

namespace orgl {
class CDX11Texture;
class CPostEffect;
class CPostEffectParamContainer;
class CPostEffectSystem;
class CPostEffectTextureCreator;
class IPostEffectFunctorCreator;
}  // namespace orgl

// Archive files of the two setups.
constexpr u32 kPostEffectSetupFile[2] = {10809, 10810};
// Bytes of the controller's private heap, taken from the main heap.
constexpr u32 kPostEffectHeapBytes = 201184;
// An empty setup's id.
constexpr i32 kNoPostEffectSetup = 2;

struct PostEffectSetup {
  orgl::CPostEffect* effect = nullptr;
  orgl::CPostEffectParamContainer* container = nullptr;
  i32 id = kNoPostEffectSetup;
};

class CPostEffectController {
 public:
  // Null while one exists or when its initialisation fails.
  [[nodiscard]] static CPostEffectController* Create();
  static CPostEffectController* Get();
  void Destroy();

  // Heap, system, texture creator, functor creators, both setups, the
  // parameter defaults and the gokui sizes; false at the first failure.
  [[nodiscard]] bool Initialize();
  // Everything Initialize made; the parameter records and gokui states stay.
  void Terminate(bool unloadBursts);

  void SelectSetup(u32 index);
  void SetSceneIndex(u32 scene);
  void SetSceneView(CSceneView* view) { m_sceneView = view; }
  CSceneView* GetSceneView() const { return m_sceneView; }
  // The view the frame's update reads, let go of when it is `view`: a view
  // is terminated or destroyed before the next update binds another.
  void ReleaseSceneView(const CSceneView* view) {
    if (m_sceneView == view) m_sceneView = nullptr;
  }
  // Binds the scene textures and parameters, runs the technique over the
  // target and unbinds; nothing for a null target.
  void Render(orgl::CDX11Texture* target, u32 technique);
  // The current scene's record and gokui state from the scene view.
  void UpdateParams(f32 step);
  void ResetLuminanceAdaptation(u32 scene, const f32* environmentBlock);
  void SetOugiBlurCoord(u32 scene, f32 x, f32 y);
  void SetOugiBlurWeight(u32 scene, f32 weight);
  void SetGokuiAperture(u32 scene, f32 value);
  // Null for a scene other than 0 and 1.
  GokuiBlurState* FindGokui(u32 scene) { return scene < 2 ? &m_gokui[scene] : nullptr; }

  // What the frame's parts read.
  const PostEffectSetup& GetSetup(u32 i) const { return m_setups[i & 1]; }
  u32 GetSelectedSetup() const { return m_setup; }
  i32 GetSceneIndex() const { return m_scene; }
  PostEffectSceneParams& GetParams(u32 scene) { return m_params[scene & 1]; }
  orgl::CPostEffectSystem* GetSystem() const { return m_system; }
  orgl::CPostEffectTextureCreator* GetTextureCreator() const { return m_creator; }
  orgl::IMemoryAllocator* GetHeap() { return &m_heap; }

  // The steps of Render, each usable alone.
  void BindSceneTextures(orgl::CDX11Texture* target);
  void UnbindSceneTextures();
  void RunPostEffect(orgl::CDX11Texture* target, u32 technique);

  // Screen bursts of a scene (0 or 1). Load: true without a set asked,
  // false when the scene's bursts are loaded already or loading fails.
  [[nodiscard]] bool LoadScreenBursts(u32 scene, bool set0, bool set1);
  void StartScreenBurst(u32 scene, u32 set);
  void UnloadScreenBursts();
  bool AreScreenBurstsLoaded(u32 scene) const { return scene < 2 && m_bursts[scene].IsLoaded(); }
  CScreenBurst& GetScreenBurst(u32 scene) { return m_bursts[scene & 1]; }

 private:
  CPostEffectController() = default;
  ~CPostEffectController() = default;
  [[nodiscard]] bool CreatePostEffectSystem();
  void ReleasePostEffectSystem();
  [[nodiscard]] bool LoadSetup(u32 index);
  void ReleaseSetup(u32 index);
  void WriteAdaptedLuminance(u32 scene, f32 value);

  PostEffectSetup m_setups[2];
  PostEffectSceneParams m_params[2] = {};
  orgl::CPostEffectSystem* m_system = nullptr;
  u32 m_setup = 0;
  orgl::CPostEffectTextureCreator* m_creator = nullptr;
  orgl::IPostEffectFunctorCreator* m_appCreators[2] = {};
  orgl::CMemoryAllocator m_heap;
  void* m_heapBlock = nullptr;
  orgl::IMemoryAllocator* m_mainHeap = nullptr;
  i32 m_scene = 0;
  CSceneView* m_sceneView = nullptr;
  GokuiBlurState m_gokui[2];
  CScreenBurst m_bursts[2];  // one per scene; they survive Terminate(false)
};

class CPostEffectManager {
 public:
  // Technique values a caller may set.
  static constexpr u32 kTechniqueCount = 5;

  u32 GetTechnique() const { return m_technique; }
  // 0-4; anything else is ignored.
  void SetPostEffectMode(u32 technique) {
    if (technique < kTechniqueCount) m_technique = technique;
  }
  [[nodiscard]] bool Initialize();

  // The frame: the update's parameters, then the draw's submission of the
  // picture in `target`.
  u32 UpdateTimedPostEffects(u32 scene, CSceneView* view, f32 step);
  void SubmitPostEffectView(u32 scene, orgl::CDX11Texture* target);
  u32 ResetPostEffects(CSceneView* view);
  // The controller lets go of `view` when it holds it (its owner ends it).
  void ReleaseSceneView(const CSceneView* view);

  void ClearPostEffectRequests();
  void GokuiFadeIn(u32 scene);
  void GokuiHold(u32 scene);
  void GokuiHoldWithoutBlur(u32 scene);
  void GokuiFadeOut(u32 scene);
  void GokuiReset(u32 scene);
  void SetOugiBlur(u32 scene, f32 x, f32 y, f32 weight);
  void SetGokuiAperture(u32 scene, f32 value);
  // Screen bursts through the controller; see CPostEffectController.
  [[nodiscard]] bool LoadScreenBursts(u32 scene, bool set0, bool set1);
  void StartScreenBurst(u32 scene, u32 set);
  void UnloadScreenBursts();
  // Issued with certain sound effects; it shows nothing.
  void PostEffectCue() {}

  orgl::CDX11Texture* GetCurrentTarget() const { return m_target; }

 private:
  friend CPostEffectManager* CreatePostEffectManager();
  friend void DestroyPostEffectManager();
  CPostEffectManager() = default;

  u32 m_technique = 5;
  orgl::CDX11Texture* m_target = nullptr;
  orgl::IMemoryAllocator* m_heap = nullptr;  // the main heap it came from
};

// The manager with its controller; null when one exists already or the
// controller cannot be made.
[[nodiscard]] CPostEffectManager* CreatePostEffectManager();
void DestroyPostEffectManager();
CPostEffectManager* GetPostEffectManager();
