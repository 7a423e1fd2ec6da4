#pragma once
// Everything drawn on the war map's ground: two block grids of streamed
// terrain with their meshes at six levels of detail, chosen per block from
// the camera every time it moves. A render task of the map renderer: device
// loss drops every block mesh, the restore rebuilds the levels from scratch.
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/shader/scene_environment.h"
#include "game/render/warmap/map_ambient_effects.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_cloud_layer.h"
#include "game/render/warmap/map_coarse_mesh.h"
#include "game/render/warmap/map_far_view.h"
#include "game/render/warmap/map_ground_blocks.h"
#include "game/render/warmap/map_lod_blocks.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/render/warmap/map_overlay_set.h"
#include "game/render/warmap/map_river_set.h"
#include "game/render/warmap/map_sea_task.h"
#include "game/render/warmap/map_sky_dome.h"
#include "game/render/warmap/map_stream_pool.h"
#include "game/render/warmap/map_terrain_data.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "game/render/warmap/map_water_blocks.h"
#include "game/render/warmap/map_weather.h"
#include "game/render/warmap/render_task.h"
#include "platform/types.h"

// Block level codes.
inline constexpr u8 kMapLevelCoarse = 5;
inline constexpr u8 kMapLevelNotBuilt = 7;

inline constexpr u64 kMapSceneArenaBytes = 16985592;
inline constexpr f32 kMapGroundDepthBiasSlope = 0.0001f;
inline constexpr u32 kMapLevelListCapacity = 1000;
inline constexpr u32 kMapTerrainFileGrid0 = 15890;
inline constexpr u32 kMapTerrainFileGrid1 = 15891;

// What the scene reads of the map renderer that owns it.
class IMapSceneHost {
 public:
  virtual ~IMapSceneHost() = default;
  // The renderer's camera; null before it has one.
  virtual const orgl::S_CAMERA* GetCamera() = 0;
  // Steps the shared shader time block (the scene's once a frame).
  virtual void AdvanceShaderTime(f32 step) = 0;
  // The sea draws its water surface only near the ground.
  virtual void SetSeaWaterEnabled(bool on) = 0;
  // The effect system the weather and the ambient effects place through;
  // null without one.
  virtual IMapEffects* GetEffects() const = 0;
  // 0 keeps the weather's zone effects off.
  virtual u32 GetMapFlag() const = 0;
  // The weather's environment change: the appearance's variant 0 selected
  // at once and the lighting applied twice.
  virtual void ApplyWeatherChange() = 0;
  // The direction of the main light set's first directional light (the
  // sky dome turns away from it); straight down without one.
  virtual orgl::S_FLOAT_VECTOR4 GetMainLightDirection() const { return {0.0f, -1.0f, 0.0f, 0.0f}; }
  // The current environment preset's scene block (the sky discs); null
  // before a preset is selected (the discs take their defaults).
  virtual const SMapSceneBlock* GetPresetSceneBlock() const = 0;
};

// Texture tiling of the pattern atlas for a zoom: the first row whose
// distance is beyond the zoom, else the last.
struct SMapAtlasTiling {
  u32 stepA, stepB;
};
[[nodiscard]] SMapAtlasTiling PickMapAtlasTiling(f32 zoom);

// The six level distances.
void GetLevelDistances(f32 out[6]);

// The level one block should have: `distance` from the eye, `farZoom` when
// the camera is zoomed out, `untextured` for a grid-0 block without a map
// texture, `visible` whether its box meets the frustum.
[[nodiscard]] u8 ChooseMapBlockLevel(f32 distance, bool farZoom, bool untextured, bool visible);

// A release or rebuild entry: x in bits 0-5, z in 6-11, level in 12-15.
[[nodiscard]] constexpr u16 PackMapLevelEntry(u32 bx, u32 bz, u32 level) {
  return static_cast<u16>((bx & 63) | ((bz & 63) << 6) | ((level & 15) << 12));
}

// A grid blob's block-texture list: one little-endian u16 per block in row
// order. False (nothing read) when the blob holds fewer than `blocks`.
[[nodiscard]] bool ReadMapBlockTextures(const u8* blob, u64 size, u32 blocks, std::vector<u16>* out);

class CMapScene : public CRenderTask {
 public:
  // One block grid with its meshes and the levels its blocks are built at.
  struct Grid {
    CMapBlockGrid grid;
    CMapGroundBlocks ground;  // level 0
    CMapLodBlocks lod;        // levels 1-4
    CMapCoarseMesh coarse;    // level 5
    CWaterSurfaceTask waterTask;
    IMapWaterBlocks* water = nullptr;  // the water task after the build
    std::vector<u8> levels;     // per block; empty before the build
    std::vector<u8> dirtyBits;  // per block: rebuild even at the same level
    std::vector<u16> blockTextures;
    CMapTerrainData terrain;
  };

  // The grid layout the build uses; the map's own unless a caller gives one.
  struct SBuildSetup {
    SMapGridDesc grids[2];
    // Stream pool classes of the ground and reduced-detail meshes.
    const SStreamPoolClass* groundVertexClasses;
    u32 groundVertexClassCount;
    const SStreamPoolClass* groundIndexClasses;
    u32 groundIndexClassCount;
    const SStreamPoolClass* lodVertexClasses;
    u32 lodVertexClassCount;
  };
  static SBuildSetup DefaultSetup(CMapScene* scene);

  CMapScene();
  ~CMapScene() override;
  CMapScene(const CMapScene&) = delete;
  CMapScene& operator=(const CMapScene&) = delete;

  // Device events; nothing happens while the scene is not built. A Restore
  // restores every part and answers kMapRenderFailure when one failed.
  i32 Attach(orgl::CDX11GraphicsDevice* device, SRenderTaskNode* node) override;
  i32 Detach(orgl::CDX11GraphicsDevice* device) override;
  i32 Restore(orgl::CDX11GraphicsDevice* device) override;
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override;

  // The bump arena both grids' terrain comes from (`bytes` of `heap`; a
  // failed allocation leaves capacity 0 and every later request fails).
  // False when the terrain records could not be carved out of it.
  [[nodiscard]] bool CreateArena(orgl::IMemoryAllocator* heap, u64 bytes = kMapSceneArenaBytes);
  // Releases everything, then returns the arena to its heap.
  void ReleaseArena();
  // Grid 0 reads terrain file 15890, grid 1 15891; only index 0 exists.
  [[nodiscard]] bool LoadTerrainSource(u32 grid, u32 index);
  // Grid `grid`'s terrain from file bytes already in memory.
  [[nodiscard]] bool LoadTerrainBytes(u32 grid, const u8* bytes, u64 size);

  // Loads the resources (with a resources host), then sets the grids up
  // with their blobs' block textures, then their meshes; false when the
  // resources, a grid or a mesh could not be made (the scene is then
  // released again).
  [[nodiscard]] bool Build(IMapSceneHost* host, const SBuildSetup& setup);
  // What the build hands the scene resources: without a host they are not
  // loaded (the draws then find no shaders). `scene` and
  // `eyeAndViewProjection` are the renderer's.
  void SetResourcesHost(IMapResourcesHost* host, void* scene, const f32* eyeAndViewProjection) {
    m_resourcesHost = host;
    m_renderScene = scene;
    m_eyeAndViewProjection = eyeAndViewProjection;
  }
  // Reloads the resources' appearance variants when the set changed (or
  // always when forced, then with the water and single sets too) and
  // rebinds the terrain meshes' textures; no block is rebuilt.
  void ApplyAppearance(bool force);
  void ReleaseAll();
  // The water pools from both grids' terrain; once per map, after the build.
  // False when the pools could not be made.
  bool SizeWaterPools();
  bool IsBuilt() const { return m_built != 0; }

  // Once a frame: waits for the last frame's ground draws, reruns the level
  // pass when the camera moved, refreshes the coarse strips.
  void Update();
  // Forgets the camera, drops every block and runs the level pass.
  void ResetLevels();
  // Sky steps before the frame's passes.
  void PrepareObjects() { m_skyDome.Update(); }

  // The scene resources' shaders, the current-shader slot and the blend
  // state the terrain draws use (the device is the pass's own).
  void SetDrawContext(const SMapDrawContext& ctx) { m_draw = ctx; }
  // Draw operations of the renderer's passes.
  void DrawGround(orgl::CDX11SynergisticGraphicsContext* device);
  void DrawReflection(orgl::CDX11SynergisticGraphicsContext* device);
  // Both grids' water meshes and the sea's water surface.
  void DrawWater(orgl::CDX11SynergisticGraphicsContext* device);
  // The third pass: the sky dome, then the clouds.
  void DrawObjects(orgl::CDX11SynergisticGraphicsContext* device);
  // What the sky dome's placement reads: the camera, the main light, grid 0.
  [[nodiscard]] SSkyDomeView SkyView() const;
  CMapCloudLayer& Clouds() { return m_clouds; }

  // ---- the level pass
  void UpdateLevels();
  void UpdateGridLevels(u32 grid);
  void BuildGridBlock(u32 grid, u32 bx, u32 bz, u8 level);
  void ReleaseGridBlock(u32 grid, u32 bx, u32 bz, bool releaseWater);
  void ReleaseAllGridBlocks(u32 grid);
  [[nodiscard]] u8 BlockLevel(u32 grid, u32 bx, u32 bz) const;

  void SetWaterBlocks(u32 grid, IMapWaterBlocks* water) { m_grids[grid].water = water; }
  Grid& GetGrid(u32 grid) { return m_grids[grid]; }
  const Grid& GetGrid(u32 grid) const { return m_grids[grid]; }
  CMapSkyDomeTask& SkyDome() { return m_skyDome; }
  CMapAmbientEffects& Ambient() { return m_ambient; }
  CMapFrameMesh& FrameMesh() { return m_frameMesh; }
  CMapHighQuad& HighQuad() { return m_highQuad; }
  // The frame mesh's draw (the scene's passes do not draw it).
  void DrawFrameMesh(orgl::CDX11SynergisticGraphicsContext* device);
  CMapSceneResources& Resources() { return m_resources; }
  const CMapSceneResources& Resources() const { return m_resources; }
  CMapSeaTask& Sea() { return m_sea; }
  // Set 0 reads its lines from data, set 1 is built empty.
  CMapRiverSet& Rivers(u32 set) { return m_rivers[set & 1]; }
  // Neither is loaded or drawn here; the restore sets the first one's masks.
  CMapOverlaySet& Overlays(u32 set) { return m_overlays[set & 1]; }
  bool NearGround() const { return m_nearGround != 0; }
  bool FarZoom() const { return m_farZoom != 0; }
  // Blocks released and rebuilt by the last pass over each grid.
  u32 LastReleaseCount(u32 grid) const { return m_lastReleases[grid]; }
  u32 LastRebuildCount(u32 grid) const { return m_lastRebuilds[grid]; }
  const SMapTerrainArena& Arena() const { return m_arena; }

 private:
  void SetAllDirty();
  // The reduced-detail blocks' and the coarse mesh's textures of a grid
  // from the resources (none while they are not loaded); with `reset` the
  // untextured blocks also take the flat quad.
  void BindGridTextures(u32 grid, bool reset);
  // The draw context with the resources' shaders when the renderer gave none.
  SMapDrawContext DrawContext(orgl::CDX11SynergisticGraphicsContext* device) const;
  bool DirtyBit(const Grid& g, u32 block) const { return (g.dirtyBits[block >> 3] >> (block & 7)) & 1; }

  // The weather's way to the scene and, through it, to the renderer.
  class CWeatherHost final : public IMapWeatherHost {
   public:
    explicit CWeatherHost(CMapScene* scene) : m_scene(scene) {}
    IMapEffects* GetWeatherEffects() override;
    u32 GetMapFlag() override;
    void SetSkyState(i32 state) override;
    void ApplyEnvironmentChange(u32 code) override;

   private:
    CMapScene* m_scene;
  };

  IMapSceneHost* m_host = nullptr;
  CWeatherHost m_weatherHost{this};
  orgl::IMemoryAllocator* m_heap = nullptr;
  SMapTerrainArena m_arena;
  Grid m_grids[2];
  CMapSkyDomeTask m_skyDome;
  CMapAmbientEffects m_ambient;
  CMapFrameMesh m_frameMesh;
  CMapHighQuad m_highQuad;
  CMapCloudLayer m_clouds;
  CMapSceneResources m_resources;
  CMapSeaTask m_sea;
  CMapRiverSet m_rivers[2];
  CMapOverlaySet m_overlays[2];
  IMapResourcesHost* m_resourcesHost = nullptr;
  void* m_renderScene = nullptr;
  const f32* m_eyeAndViewProjection = nullptr;
  u32 m_appearanceSet = ~0u;
  orgl::S_FLOAT_MATRIX44 m_lastViewProjection;
  SMapDrawContext m_draw;
  f32 m_depthBiasSlope = kMapGroundDepthBiasSlope;
  u32 m_built = 0;
  // The level pass.
  u32 m_nearGround = 1;
  u32 m_nearGroundChanged = 1;
  u32 m_farZoom = 0;
  u32 m_lastReleases[2] = {};
  u32 m_lastRebuilds[2] = {};
  std::vector<u16> m_releaseList;
  std::vector<u16> m_rebuildList;
};
