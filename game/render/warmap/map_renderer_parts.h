#pragma once
// What the war map's renderer holds by pointer: its camera (the game's
// camera layer supplies the orbit camera), its render scene (a render task
// with four draw lists) and its effect system. Each comes from a factory
// the composition installs; without one the renderer makes a plain camera,
// or goes without a scene or effects.
#include <memory>

#include "engine/scene/camera.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "game/render/warmap/render_task.h"

namespace orgl {
class CDX11Surface;
class CDX11SynergisticGraphicsContext;
class CDX11Texture;
class CScene;
}  // namespace orgl

class CMapBlockGrid;
struct CMapEffectInstance;
class IMapResourcesHost;
class IMapSceneHost;

// The map camera as the renderer steers it.
class IMapCamera {
 public:
  virtual ~IMapCamera() = default;
  virtual orgl::CCamera& Camera() = 0;
  // The camera on a view (up is +y), its matrices rebuilt at once.
  virtual void Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ,
                     f32 fieldOfView, f32 roll, f32 aspect) = 0;
  // The camera's own animation by dt seconds, then its matrices rebuilt.
  virtual void Advance(f32 dt) = 0;
};

// A camera that only holds a view: what the renderer uses when no factory
// is installed.
class CMapPlainCamera final : public IMapCamera {
 public:
  orgl::CCamera& Camera() override { return m_camera; }
  void Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ,
             f32 fieldOfView, f32 roll, f32 aspect) override;
  void Advance(f32) override { m_camera.Update(false, false); }

 private:
  orgl::CCamera m_camera;
};

// A water shader's reflection: the texture it samples, its size ratio to
// the shader's base size, half a texel and the clip-to-texture rows.
struct SMapWaterReflection {
  orgl::CDX11Texture* texture = nullptr;  // one reference held
  f32 baseWidth = 0.0f;                   // the shader's base size
  f32 baseHeight = 0.0f;
  f32 scale = 1.0f;
  u32 scaled = 0;  // the scale differs from 1
  u32 textureDirty = 0;
  f32 halfTexel[2] = {};
  orgl::S_FLOAT_MATRIX44 matrix{};  // transposed clip-to-texture
  f32 rows[3][4] = {};              // the shader's constant rows
  u32 matrixDirty = 0;
  u32 dirtyRows = 0;
  u32 pendingRows = 0;
  f32 parameter = 0.0f;
  u32 parameterMode = 0;
  u32 parameterDirty = 0;
};

// The map render scene as the renderer drives it.
class IMapRendererScene : public CRenderTask {
 public:
  // The renderer that owns the scene; set once, before the set-up.
  virtual void SetHost(IMapSceneHost* host) = 0;
  // The renderer as the host of the scene's resources (appearance, water
  // records, colour block, reflection target); a scene without resources
  // ignores it.
  virtual void SetResourcesHost(IMapResourcesHost*) = 0;
  // The renderer's shaders, current-shader slot and blend state for the
  // draws that follow (the device is each pass's own).
  virtual void SetDrawContext(const SMapDrawContext& ctx) = 0;
  // A new map: the scene's arena and terrain records.
  virtual void CreateArena() = 0;
  // Before the scene is registered as a task; false stops the set-up.
  [[nodiscard]] virtual bool PrepareTask() = 0;
  // The map released with its arena.
  virtual void ReleaseArena() = 0;
  virtual void Update() = 0;
  // Before the frame's passes.
  virtual void PrepareObjects() = 0;
  virtual void ApplyAppearance(const orgl::S_CAMERA& camera, bool force) = 0;
  [[nodiscard]] virtual bool LoadTerrainSource(u32 grid, u32 index) = 0;
  [[nodiscard]] virtual bool Build(orgl::CScene* scene, const orgl::S_CAMERA& camera) = 0;
  [[nodiscard]] virtual bool BuildGrid1Overlay() = 0;
  // False when the pools could not be made.
  virtual bool SizeStreamPools() = 0;
  // Shader states and both water blocks after the render settings changed.
  virtual void RefreshShaderStates() = 0;
  // The water shaders from the renderer's water records (after each
  // environment refresh); nothing without loaded resources.
  virtual void RefreshWaterShaders() = 0;

  // The four draw lists: reflection, main, second and third scene pass.
  virtual void DrawReflection(orgl::CDX11SynergisticGraphicsContext* device) = 0;
  virtual void DrawGround(orgl::CDX11SynergisticGraphicsContext* device) = 0;
  virtual void DrawWater(orgl::CDX11SynergisticGraphicsContext* device) = 0;
  virtual void DrawObjects(orgl::CDX11SynergisticGraphicsContext* device) = 0;

  // The reflection targets (null while there are none).
  virtual orgl::CDX11Surface* GetReflectionColour() = 0;
  virtual orgl::CDX11Surface* GetReflectionDepth() = 0;
  virtual orgl::CDX11Texture* GetReflectionTexture() = 0;
  // Water shader 0 (calm) or 1 (stream); null when absent.
  virtual SMapWaterReflection* GetWaterReflection(u32 index) = 0;
  // The main block grid, for the sun flare's terrain rays; null before the build.
  virtual const CMapBlockGrid* GetGrid0() const = 0;
  // The scene resources' shader `index` (0-11); null while not loaded or absent.
  virtual orgl::CShader* GetSceneShader(u32 /*index*/) const = 0;
};

// The map's effect system as the renderer, the view and the scene's weather
// and ambient effects drive it. Spawning answers the instance (the handle a
// holder keeps) or null when nothing could be placed.
class IMapEffects {
 public:
  virtual ~IMapEffects() = default;
  virtual bool IsReady() const = 0;
  // Negative on failure.
  [[nodiscard]] virtual i32 Initialize() = 0;
  virtual void Terminate() = 0;
  // The effect resources of a data id; false when missing or refused.
  [[nodiscard]] virtual bool LoadResources(u32 dataId) = 0;
  virtual void FinishSetup() = 0;
  virtual void Update(u32 cameraMoved, const orgl::S_CAMERA& camera, f32 step, u32 groupMask) = 0;
  // The groups' playing instances gathered for the draw.
  virtual void Collect(const orgl::S_CAMERA& camera, u32 groupMask) = 0;
  // The gathered groups drawn.
  virtual void DrawGroups(u32 groupMask) = 0;

  virtual CMapEffectInstance* Place(i32 /*kind*/, const orgl::S_FLOAT_MATRIX44& /*transform*/, u64 /*userData*/,
                                    u32 /*group*/) = 0;
  virtual CMapEffectInstance* SpawnAt(i32 /*kind*/, const orgl::S_FLOAT_VECTOR4& /*position*/, f32 /*scale*/,
                                      u64 /*userData*/, u32 /*group*/) = 0;
  // Fade 1: the emitters fade out and the effect plays on until it ends;
  // fade 0: it ends at once. The slot is emptied by a later update.
  virtual void Stop(CMapEffectInstance* /*instance*/, bool /*fade*/) = 0;
  // Ends the effect at once; with release the slot goes back to its pool.
  virtual void Kill(CMapEffectInstance* /*instance*/, bool /*release*/) = 0;
  virtual void SetColour(CMapEffectInstance* /*instance*/, const orgl::S_FLOAT_VECTOR4& /*colour*/) = 0;
};

using MapCameraFactory = std::unique_ptr<IMapCamera> (*)();
using MapSceneFactory = std::unique_ptr<IMapRendererScene> (*)();
using MapEffectsFactory = std::unique_ptr<IMapEffects> (*)();

// Installed by the composition (and tests) before a renderer is created;
// null resets to the default.
void SetMapCameraFactory(MapCameraFactory factory);
void SetMapSceneFactory(MapSceneFactory factory);
void SetMapEffectsFactory(MapEffectsFactory factory);
MapCameraFactory GetMapCameraFactory();
MapSceneFactory GetMapSceneFactory();
MapEffectsFactory GetMapEffectsFactory();
