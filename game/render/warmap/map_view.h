#pragma once
// The war map as the battle-entry sequence shows it: a one-time load on the
// scene-loader thread (LoadMapScene, LoadMapContent), a view stepped and
// drawn on the main thread every frame, and a release when the sequence
// ends. The view drives the renderer and its scene in a fixed order; the
// appearance record picks the environment preset and terrain set.
#include "game/render/warmap/map_renderer.h"

// Which of the four looks the war map wears and which of its 16 variants.
struct CMapAppearance {
  orgl::IMemoryAllocator* heap = nullptr;
  u32 Variant = 0;  // 0-15
  u32 Set = 0;      // 0-3
};
extern CMapAppearance* g_pMapAppearance;
// Made from the main heap when absent; false when there is still none.
[[nodiscard]] bool CreateMapAppearance();
void DestroyMapAppearance();
// The appearance set the current war names (its record's byte); the game
// data installs it. None reads 0.
using MapAppearanceSource = u32 (*)();
void SetMapAppearanceSource(MapAppearanceSource source);
MapAppearanceSource GetMapAppearanceSource();

// The flow's step time (seconds of the current frame), which the map
// camera's animation runs by; the composition installs it. None: the
// view's fixed step.
using MapFrameTimeSource = f32 (*)();
void SetMapFrameTimeSource(MapFrameTimeSource source);
MapFrameTimeSource GetMapFrameTimeSource();

// The camera of the view moved this frame (handed to the effects).
extern u32 g_mapCameraMoved;

constexpr u32 kMapPresetFile = 15889;
constexpr u32 kMapRequiredFile = 15895;
constexpr u32 kMapEffectFile = 15887;
constexpr u32 kMapEffectLayers = 9;
constexpr f32 kMapFrameStep = 1.0f / 60.0f;

// Settings record made (when absent) and set for the war map.
[[nodiscard]] bool InitMapRenderSettings();
void DestroyMapRenderSettings();
// 0 (also when a renderer exists) or kMapRenderFailure.
[[nodiscard]] i32 LoadMapScene();
[[nodiscard]] bool LoadMapContent();
// The tasks cleared while the manager runs, the renderer and the appearance gone.
void ReleaseMapScene();
// The render settings into the shaders and the scene (after the load).
void ApplyMapRenderSettings(CMapRenderer* renderer);

class CMapView {
 public:
  CMapView() = default;
  virtual ~CMapView() = default;

  virtual i32 Start();
  virtual void Stop() { Enabled = 0; }
  virtual void PreUpdate() {}
  virtual void Update();
  virtual void Draw2D() {}
  virtual void PlaceInitialCamera() { m_cameraMoved = 0; }
  // The scene on the appearance; 1.
  virtual i32 Prepare();
  virtual orgl::CCamera* GetCamera();
  // The renderer's frame advance.
  virtual void AdvanceFrame(f32 step);

  // Each does nothing while the view is disabled.
  [[nodiscard]] i32 BeginDraw();
  void Draw();
  void EndDraw();

  u32 Enabled = 0;

 private:
  // The controller's change flag; nothing sets it after PlaceInitialCamera.
  u32 m_cameraMoved = 0;
};
