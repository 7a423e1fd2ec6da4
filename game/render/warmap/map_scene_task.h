#pragma once
// The render scene as the map renderer drives it: a CMapScene behind the
// renderer's scene interface. The renderer is the scene's host; the scene
// builds with the map's default grids over the renderer's camera.
#include <memory>

#include "game/render/warmap/map_renderer_parts.h"
#include "game/render/warmap/map_scene.h"

class CMapSceneTask final : public IMapRendererScene {
 public:
  CMapSceneTask() = default;
  ~CMapSceneTask() override = default;
  CMapSceneTask(const CMapSceneTask&) = delete;
  CMapSceneTask& operator=(const CMapSceneTask&) = delete;

  i32 Attach(orgl::CDX11GraphicsDevice* device, SRenderTaskNode* node) override { return m_scene.Attach(device, node); }
  i32 Detach(orgl::CDX11GraphicsDevice* device) override { return m_scene.Detach(device); }
  i32 Restore(orgl::CDX11GraphicsDevice* device) override { return m_scene.Restore(device); }
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override { return m_scene.Invalidate(device); }

  void SetHost(IMapSceneHost* host) override { m_host = host; }
  void SetResourcesHost(IMapResourcesHost* host) override { m_resourcesHost = host; }
  void SetDrawContext(const SMapDrawContext& ctx) override { m_scene.SetDrawContext(ctx); }
  // The arena from the game's main heap; a failed one leaves capacity 0 and
  // the terrain loads fail.
  void CreateArena() override;
  [[nodiscard]] bool PrepareTask() override { return m_host != nullptr; }
  void ReleaseArena() override { m_scene.ReleaseArena(); }
  void Update() override { m_scene.Update(); }
  void PrepareObjects() override { m_scene.PrepareObjects(); }
  void ApplyAppearance(const orgl::S_CAMERA& camera, bool force) override;
  [[nodiscard]] bool LoadTerrainSource(u32 grid, u32 index) override { return m_scene.LoadTerrainSource(grid, index); }
  // The map's default grids and pools; the host supplies the camera. With a
  // resources host the scene loads its resources for the renderer's scene
  // and the camera's eye and view-projection; their failure fails the build.
  [[nodiscard]] bool Build(orgl::CScene* scene, const orgl::S_CAMERA& camera) override;
  // The scene's build makes grid 1's coarse mesh with the others.
  [[nodiscard]] bool BuildGrid1Overlay() override { return m_scene.IsBuilt(); }
  bool SizeStreamPools() override { return m_scene.SizeWaterPools(); }
  void RefreshShaderStates() override;
  void RefreshWaterShaders() override;

  void DrawReflection(orgl::CDX11SynergisticGraphicsContext* device) override { m_scene.DrawReflection(device); }
  void DrawGround(orgl::CDX11SynergisticGraphicsContext* device) override { m_scene.DrawGround(device); }
  void DrawWater(orgl::CDX11SynergisticGraphicsContext* device) override;
  void DrawObjects(orgl::CDX11SynergisticGraphicsContext* device) override;

  // The scene resources' targets and water shaders (null until loaded).
  orgl::CDX11Surface* GetReflectionColour() override;
  orgl::CDX11Surface* GetReflectionDepth() override;
  orgl::CDX11Texture* GetReflectionTexture() override { return m_scene.Resources().GetReflectionTarget(); }
  SMapWaterReflection* GetWaterReflection(u32 index) override { return m_scene.Resources().GetWaterReflection(index); }
  const CMapBlockGrid* GetGrid0() const override { return m_scene.IsBuilt() ? &m_scene.GetGrid(0).grid : nullptr; }
  orgl::CShader* GetSceneShader(u32 index) const override;

  CMapScene& Scene() { return m_scene; }

 private:
  IMapSceneHost* m_host = nullptr;
  IMapResourcesHost* m_resourcesHost = nullptr;
  // The camera's eye (four floats) then its view-projection, as the build saw them.
  f32 m_eyeAndViewProjection[20] = {};
  CMapScene m_scene;
};

// The scene factory the composition installs (SetMapSceneFactory).
std::unique_ptr<IMapRendererScene> MakeMapSceneTask();
// Installs it: every map renderer made from now on draws the real scene.
void UseMapSceneTask();
