/*
 * Runs the war map: it loads two terrain grids, builds everything drawn on them, and picks for
 * each block which mesh stands for it. Control starts at CreateArena, the terrain loads and Build;
 * then Update runs per frame and, when the camera matrix has changed, chooses levels and swaps
 * block meshes. The draw methods read what Update left and are tied to it by a render timestamp. A
 * block's entry in the level table tells which part owns its mesh, so building and releasing go
 * through that table. Teardown runs the other way, blocks first, then pools, parts and grids.
 */
#include "game/render/warmap/map_scene.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/gfx/device.h"
#include "game/render/warmap/map_camera_distance.h"
#include "game/render/warmap/map_geometry.h"
#include "game/render/warmap/map_pattern_atlas.h"

namespace {

// Upper distance limit of each level, exclusive: a block at 499 gets level 0, one at exactly 500
// gets level 1, and from 6200 on no level fits. The values must ascend because the first limit
// above the distance wins.
constexpr f32 kLevelDistances[6] = {500.0f, 1000.0f, 1500.0f, 1750.0f, 2000.0f, 6200.0f};
constexpr f32 kFarBlockDistance = 2000.0f;
// Up to and including this zoom the blocks carry water meshes and the sea water is enabled; above
// it both are dropped.
constexpr f32 kNearGroundZoom = 1067.4f;
constexpr f32 kFarZoom = 593.0f;
// Stands in for the zoom when there is no camera. It selects the 271 row of the tiling table, near
// ground on and far zoom off.
constexpr f32 kNoCameraZoom = 180.0f;

struct SMapTilingRow {
  f32 zoomBelow;
  SMapAtlasTiling tiling;
};
// Searched from the top, so the limits must ascend. A zoom of 52 is not below 52 and takes the
// second row, {4, 4}.
constexpr SMapTilingRow kMapTilingRows[] = {
    {52.0f, {8, 4}}, {130.0f, {4, 4}}, {271.0f, {2, 2}}, {774.0f, {2, 2}}, {(4190.0f + 1186.0f) / 2.0f, {2, 2}}, {4190.0f, {2, 2}},
};

// Depth comparison "less or equal".
constexpr u32 kReflectionDepthFunc = 3;
// A bit mask, applied to the reflected ground alone; the sky and the clouds are drawn before it is
// set.
constexpr u32 kReflectionClipPlanes = 2;

// Block-index edges: [i x cells x spacing + origin, (i + 1) x ...]; 0 outside.
f32 MapBlockCentre(i32 i, u32 blocks, u32 cells, f32 spacing, f32 origin) {
  // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
  // With 32 cells of 2.5 and origin 0, block 1 spans 80 to 160 and its centre is 120.
  if (i < 0 || static_cast<u32>(i) >= blocks) return 0.0f;
  const f32 lo = static_cast<f32>(i) * static_cast<f32>(cells) * spacing + origin;
  const f32 hi = static_cast<f32>(i + 1) * static_cast<f32>(cells) * spacing + origin;
  return (lo + hi) * 0.5f;
}

}  // namespace

// A zoom at or beyond the last limit matches no row and falls back to the last row's tiling.
SMapAtlasTiling PickMapAtlasTiling(f32 zoom) {
  for (const SMapTilingRow& row : kMapTilingRows)
    if (row.zoomBelow > zoom) return row.tiling;
  return kMapTilingRows[std::size(kMapTilingRows) - 1].tiling;
}

void GetLevelDistances(f32 out[6]) { std::memcpy(out, kLevelDistances, sizeof(kLevelDistances)); }

// The rules apply in rising priority: distance, far zoom, missing texture, visibility. At distance
// 1200 the table gives level 2, a far zoom lifts it to 4, an untextured block goes to the coarse
// level instead, and an invisible one is not built whatever came before. A block beyond the last
// limit skips these rules and stays unbuilt.
u8 ChooseMapBlockLevel(f32 distance, bool farZoom, bool untextured, bool visible) {
  u8 level = kMapLevelNotBuilt;
  for (u8 i = 0; i < 6; ++i)
    if (kLevelDistances[i] > distance) {
      level = i;
      break;
    }
  if (level < 6) {
    if (farZoom && level < 4) level = 4;
    if (untextured) level = kMapLevelCoarse;
    if (!visible) level = kMapLevelNotBuilt;
  }
  return level;
}

// The result points at the scene's own terrains and at static class tables, so it must not outlive
// the scene. Build puts its own terrain pointers in again in any case.
CMapScene::SBuildSetup CMapScene::DefaultSetup(CMapScene* scene) {
  SBuildSetup s{};
  for (u32 g = 0; g < 2; ++g) s.grids[g] = MakeMapGridDesc(g, &scene->m_grids[g].terrain, nullptr);
  s.groundVertexClasses = kGroundVertexClasses;
  s.groundVertexClassCount = static_cast<u32>(std::size(kGroundVertexClasses));
  s.groundIndexClasses = kGroundIndexClasses;
  s.groundIndexClassCount = static_cast<u32>(std::size(kGroundIndexClasses));
  s.lodVertexClasses = kLodVertexClasses;
  s.lodVertexClassCount = static_cast<u32>(std::size(kLodVertexClasses));
  return s;
}

CMapScene::CMapScene() : m_lastViewProjection(orgl::kIdentityMatrix) {
  // UpdateGridLevels stops filling either list at this capacity, so the lists never reallocate
  // during a level pass.
  m_releaseList.reserve(kMapLevelListCapacity);
  m_rebuildList.reserve(kMapLevelListCapacity);
}

CMapScene::~CMapScene() { ReleaseArena(); }

// ---- device events

i32 CMapScene::Attach(orgl::CDX11GraphicsDevice* device, SRenderTaskNode* node) {
  if (m_built) {
    (void)m_grids[0].coarse.Attach(device, node);
    (void)m_grids[1].coarse.Attach(device, node);
    (void)m_grids[0].waterTask.Attach(device, node);
  }
  return 0;
}

i32 CMapScene::Detach(orgl::CDX11GraphicsDevice* device) {
  if (m_built) {
    (void)m_grids[0].coarse.Detach(device);
    (void)m_grids[1].coarse.Detach(device);
    (void)m_grids[0].waterTask.Detach(device);
  }
  return 0;
}

i32 CMapScene::Restore(orgl::CDX11GraphicsDevice* device) {
  if (!m_built) return 0;
  // Every part is restored even past a failure: the parts that could be
  // made still draw, and the result reports the loss.
  bool made = ResetAllVertexStreamPools() >= 0;
  // The call stands left of the && so that it runs even when an earlier part has failed; with the
  // operands swapped, the first failure would skip the rest.
  made = ResetAllIndexStreamPools() >= 0 && made;
  made = m_grids[0].waterTask.Restore(device) >= 0 && made;
  made = m_grids[1].waterTask.Restore(device) >= 0 && made;
  made = m_skyDome.Restore(device) >= 0 && made;
  made = m_sea.Restore(device) >= 0 && made;
  m_rivers[0].Build();
  made = m_grids[0].coarse.Restore(device) >= 0 && made;
  made = m_grids[1].coarse.Restore(device) >= 0 && made;
  m_resources.RefreshShaderStates();
  m_overlays[0].FillMasks();
  // Runs after the pools and parts are back, since it builds block meshes at once.
  ResetLevels();
  Update();
  return made ? 0 : kMapRenderFailure;
}

i32 CMapScene::Invalidate(orgl::CDX11GraphicsDevice* device) {
  if (!m_built) return 0;
  // Blocks hand their streams back while the pools are still valid. This also marks them as not
  // built, so the level pass in Restore makes them afresh.
  ReleaseAllGridBlocks(0);
  ReleaseAllGridBlocks(1);
  (void)m_grids[0].waterTask.Invalidate(device);
  (void)m_grids[1].waterTask.Invalidate(device);
  (void)m_skyDome.Invalidate(device);
  (void)m_sea.Invalidate(device);
  (void)m_grids[0].coarse.Invalidate(device);
  (void)m_grids[1].coarse.Invalidate(device);
  InvalidateAllVertexStreamPools();
  InvalidateAllIndexStreamPools();
  return 0;
}

// ---- arena and terrain

bool CMapScene::CreateArena(orgl::IMemoryAllocator* heap, u64 bytes) {
  assert(!m_arena.base && "arena created twice");
  m_heap = heap;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // Without a heap, or when the allocation fails, base stays null and the capacity is 0, so the
  // arena never claims room it does not have.
  m_arena.base = heap ? static_cast<u8*>(heap->Alloc(bytes, &info)) : nullptr;
  m_arena.used = 0;
  m_arena.capacity = m_arena.base ? bytes : 0;
  SetMapTerrainArena(&m_arena);
  // Both terrains are allocated before the results are combined, so grid 1 gets its turn even when
  // grid 0 fails.
  const bool grid0 = m_grids[0].terrain.Allocate(1152, 491, nullptr);
  const bool grid1 = m_grids[1].terrain.Allocate(216, 126, nullptr);
  // A layer whose files are missing draws only its states.
  m_clouds.Reset();
  return grid0 && grid1;
}

// The built scene goes first because its grids point at the terrains; the terrains go before the
// memory under the arena. The final reset clears base, so the destructor does not free it a second
// time after an explicit call.
void CMapScene::ReleaseArena() {
  m_clouds.Release();
  ReleaseAll();
  m_arena.used = 0;
  for (Grid& g : m_grids) g.terrain.Release();
  if (m_arena.base && m_heap) m_heap->Free(m_arena.base);
  m_arena = SMapTerrainArena{};
  SetMapTerrainArena(nullptr);
}

bool CMapScene::LoadTerrainSource(u32 grid, u32 index) {
  // Each grid has a single source, so index 0 is the only one accepted.
  if (grid > 1 || index != 0) return false;
  return m_grids[grid].terrain.LoadFromArchive(grid == 0 ? kMapTerrainFileGrid0 : kMapTerrainFileGrid1);
}

bool CMapScene::LoadTerrainBytes(u32 grid, const u8* bytes, u64 size) {
  if (grid > 1) return false;
  return m_grids[grid].terrain.Parse(bytes, size);
}

// ---- build and release

bool ReadMapBlockTextures(const u8* blob, u64 size, u32 blocks, std::vector<u16>* out) {
  // A short blob would be read past its end: the grid keeps its default.
  if (!blob || blocks == 0 || size < u64{blocks} * 2) return false;
  out->resize(blocks);
  // Entries are 16-bit, low byte first: the bytes 0x34 0x12 give 0x1234. Bytes past the last block
  // are ignored.
  for (u32 i = 0; i < blocks; ++i) (*out)[i] = static_cast<u16>(blob[2 * i] | (blob[2 * i + 1] << 8));
  return true;
}

bool CMapScene::Build(IMapSceneHost* host, const SBuildSetup& setup) {
  assert(!m_built && "scene built twice");
  m_host = host;
  orgl::CDX11GraphicsDevice* device = orgl::g_pGraphicsDevice;
  // The resources come first: they hold the grids' block-texture blobs. A
  // load that fails (no reflection targets) fails the build before any grid.
  const bool withResources = device && m_resourcesHost;
  if (withResources && !m_resources.Load(device, m_resourcesHost, m_renderScene, m_eyeAndViewProjection)) return false;
  // Used only before m_built is set. ReleaseAll returns at once for an unbuilt scene, so these
  // early failures need their own clean-up.
  const auto undoGrids = [this] {
    for (Grid& grid : m_grids) {
      grid.grid.Reset();
      grid.levels.clear();
      grid.dirtyBits.clear();
    }
    m_resources.Release();
  };
  for (u32 g = 0; g < 2; ++g) {
    Grid& grid = m_grids[g];
    SMapGridDesc desc = setup.grids[g];
    desc.terrain = &grid.terrain;
    // A block size of 0 yields no blocks instead of a division by zero. Samples that do not fill a
    // whole block are dropped: 70 samples in blocks of 32 make 2.
    const u32 blocksX = desc.blockSamplesX ? desc.samplesX / desc.blockSamplesX : 0;
    const u32 blocksZ = desc.blockSamplesZ ? desc.samplesZ / desc.blockSamplesZ : 0;
    const u32 blocks = blocksX * blocksZ;
    // Level entries hold a block's x and z in six bits each.
    if (blocksX > 64 || blocksZ > 64) {
      undoGrids();
      return false;
    }
    // The block textures: the grid's blob of the resources (the scene's own
    // copy, as the resources reload on an appearance change), else the
    // set-up's list, else texture 1 for every block.
    if (!ReadMapBlockTextures(withResources ? m_resources.GetGridBlob(g) : nullptr,
                              withResources ? m_resources.GetGridBlobSize(g) : 0, blocks, &grid.blockTextures)) {
      if (desc.blockTextures) {
        grid.blockTextures.assign(desc.blockTextures, desc.blockTextures + blocks);
      } else {
        grid.blockTextures.assign(blocks, 1);
      }
    }
    // The grid reads the scene's copy from here on, so the list in the set-up need not stay alive
    // for it.
    desc.blockTextures = grid.blockTextures.data();
    if (!grid.grid.Initialize(desc)) {
      undoGrids();
      return false;
    }
    grid.grid.textureRect = MapGridTextureRect(g);
    grid.levels.assign(blocks, kMapLevelNotBuilt);
    // One bit per block, rounded up to whole bytes: 9 blocks take 2.
    grid.dirtyBits.assign((blocks + 7) / 8, 0);
  }
  m_built = 1;  // from here ReleaseAll undoes a partial build
  // The && chains stop at the first failure, and each later step checks ok, so nothing is built on
  // a part that could not be made. The pools come before the parts whose meshes draw on them.
  bool ok = g_groundIndexPool.Initialize(setup.groundIndexClasses, setup.groundIndexClassCount) &&
            g_groundVertexPool.Initialize(setup.groundVertexClasses, setup.groundVertexClassCount) &&
            g_lodVertexPool.Initialize(setup.lodVertexClasses, setup.lodVertexClassCount);
  ok = ok && m_grids[0].ground.Initialize(&m_grids[0].grid) && m_grids[0].lod.Initialize(&m_grids[0].grid, kMapLodLevels) &&
            m_grids[0].coarse.Initialize(&m_grids[0].grid) && m_grids[0].waterTask.Create(&m_grids[0].grid);
  if (ok && withResources) {
    // Remembered so that ApplyAppearance does nothing until the host reports another set or the
    // caller forces it.
    m_appearanceSet = m_resourcesHost->GetAppearanceSet();
    // The full-detail blocks draw from the ground texture context.
    for (Grid& g : m_grids) g.ground.textures = m_resources.GetContext(kMapGroundContext);
  }
  if (ok) BindGridTextures(0, true);
  if (ok) {
    static constexpr u32 kCapacity[2] = {kMapRiverCapacityA, kMapRiverCapacityB};
    static constexpr f32 kLength[2] = {kMapRiverTextureLengthA, kMapRiverTextureLengthB};
    for (u32 r = 0; r < 2; ++r) {
      m_rivers[r].Init(device, kCapacity[r], &m_grids[0].grid);
      m_rivers[r].SetTextures(m_resources.GetContext(r == 0 ? kMapContextRiverA : kMapContextRiverB));
      m_rivers[r].SetTextureLength(kLength[r]);
    }
    // A missing line file leaves the set empty.
    (void)m_rivers[0].LoadFromData(kMapRiverFile);
    m_rivers[0].Build();
    m_rivers[1].Build();
  }
  if (ok && device) ok = m_sea.Init(device, &m_grids[0].grid, &m_grids[1].grid) >= 0;
  if (ok) {
    // The discs come from the current preset's scene block.
    const SMapSceneBlock* block = m_host ? m_host->GetPresetSceneBlock() : nullptr;
    SSkyDiscParams discs{};
    // Copies the leading bytes of the scene block, so the block must begin with the disc
    // parameters in the same layout.
    if (block) std::memcpy(&discs, block, sizeof discs);
    orgl::CDX11TexContext* sky = withResources && m_resources.IsLoaded() ? m_resources.GetSet(kMapSet15930) : nullptr;
    ok = m_skyDome.Init(device, block ? &discs : nullptr, sky) >= 0;
  }
  if (ok) m_ambient.BuildSites(m_grids[0].grid);
  // Far-view meshes that cannot be made are not drawn; the map goes on.
  if (ok && device) {
    (void)m_highQuad.Build(device);
    (void)m_frameMesh.Build(device);
  }
  ok = ok && m_grids[1].ground.Initialize(&m_grids[1].grid) && m_grids[1].lod.Initialize(&m_grids[1].grid, kMapLodLevels) &&
       m_grids[1].coarse.Initialize(&m_grids[1].grid) && m_grids[1].waterTask.Create(&m_grids[1].grid);
  if (ok) BindGridTextures(1, true);
  if (!ok) {
    ReleaseAll();
    return false;
  }
  // Set only once the whole build has succeeded. Until then the pointer is null, and the block
  // functions skip the water.
  for (Grid& g : m_grids) g.water = &g.waterTask;
  GetMapWeather().Reset(&m_weatherHost);
  // A camera matrix that differs from the identity now counts as changed, so the next Update makes
  // the first level choice.
  m_lastViewProjection = orgl::kIdentityMatrix;
  m_depthBiasSlope = kMapGroundDepthBiasSlope;
  return true;
}

void CMapScene::ReleaseAll() {
  if (!m_built) return;
  // The weather's and the sites' effects end with the map.
  IMapEffects* effects = m_host ? m_host->GetEffects() : nullptr;
  GetMapWeather().StopEffects(effects);
  m_ambient.StopAll(effects);
  // The blocks hold pooled streams: give them back before the pools go.
  ReleaseAllGridBlocks(1);
  ReleaseAllGridBlocks(0);
  m_grids[1].levels.clear();
  m_grids[0].levels.clear();
  TerminateWaterPools();
  TerminateLodVertexPool();
  TerminateGroundPools();
  // Counts 1, then 0: the test reads g before the decrement, which keeps the unsigned counter from
  // wrapping inside the loop.
  for (u32 g = 2; g-- > 0;) {
    Grid& grid = m_grids[g];
    grid.waterTask.Release();
    grid.water = nullptr;
    grid.coarse.Terminate();
    grid.lod.Terminate();
    grid.ground.Terminate();
    grid.ground.textures = nullptr;
    // The sea, the rivers and the far meshes go with grid 1, ahead of both grid resets, because
    // the sea was given both grids and the rivers point at grid 0. The resources wait for grid 0,
    // after its parts have dropped their textures.
    if (g == 1) {
      m_frameMesh.Release();
      m_highQuad.Release();
      m_skyDome.Release();
      m_sea.Release();
      m_rivers[1].Release();
      m_rivers[0].Release();
    } else {
      m_resources.Release();
    }
    grid.grid.Reset();
    grid.dirtyBits.clear();
  }
  m_built = 0;
}

// An unbuilt scene has nothing to size and reports success. The :: is needed, as the member would
// otherwise hide the free function of the same name.
bool CMapScene::SizeWaterPools() { return !m_built || ::SizeWaterPools(m_grids[0].grid, m_grids[1].grid); }

// ---- per frame

void CMapScene::Update() {
  WaitRenderTimestamp(kTimestampSlotScene);
  m_clouds.Update(kMapCloudStep, m_grids[0].grid);
  const orgl::S_CAMERA* camera = m_host ? m_host->GetCamera() : nullptr;
  // A bytewise comparison, so a camera at rest costs no level pass. A change that leaves this
  // matrix alone, such as new block textures, does not start one.
  if (camera && std::memcmp(&camera->viewProjection, &m_lastViewProjection, sizeof(m_lastViewProjection)) != 0) {
    m_lastViewProjection = camera->viewProjection;
    UpdateLevels();
  }
  if (m_built) {
    m_grids[0].coarse.RefreshIndices();
    m_sea.StepPatch();
    // A camera can only have come from the host, so m_host needs no test of its own in this
    // branch.
    if (camera) {
      m_ambient.Update(*camera, m_grids[0].grid, m_grids[0].levels, m_host->GetEffects());
      m_highQuad.UpdateVisibility(MapCameraDistance(*camera));
      m_frameMesh.UpdateVisibility(MapCameraDistance(*camera));
      GetMapWeather().Update(*camera, &m_weatherHost);
    }
    m_grids[1].coarse.RefreshIndices();
  }
  // A fixed step per call: shader time follows the number of updates, not the clock.
  if (m_host) m_host->AdvanceShaderTime(1.0f / 60.0f);
}

// Forces a full rebuild: every block is released, then levels are chosen at once. The identity
// matrix makes the next Update choose again, which leaves blocks already at the right level alone.
void CMapScene::ResetLevels() {
  m_lastViewProjection = orgl::kIdentityMatrix;
  ReleaseAllGridBlocks(0);
  ReleaseAllGridBlocks(1);
  UpdateLevels();
}

// Runs from the coarse ground to the finest, and lays the overlays only after the bases of both
// grids. The timestamp is issued even when nothing was drawn, since Update waits on that slot
// whether or not the scene is built.
void CMapScene::DrawGround(orgl::CDX11SynergisticGraphicsContext* device) {
  device->SetDepthBiasEnable(true);
  device->SetDepthBias(m_depthBiasSlope, 0.0f);
  if (m_built && m_draw.current) {
    const SMapDrawContext ctx = DrawContext(device);
    for (Grid& g : m_grids) g.coarse.Draw(ctx);
    m_sea.DrawFloor(ctx, m_resources.GetContext(kMapContextSeaFloor));
    for (Grid& g : m_grids) g.lod.Draw(ctx);
    for (Grid& g : m_grids) g.ground.DrawBase(ctx);
    for (Grid& g : m_grids) g.ground.DrawOverlays(ctx);
  }
  // Update waits for this before it touches block meshes.
  IssueRenderTimestamp(kTimestampSlotScene);
  device->SetDepthBiasEnable(false);
}

SMapDrawContext CMapScene::DrawContext(orgl::CDX11SynergisticGraphicsContext* device) const {
  SMapDrawContext ctx = m_draw;
  ctx.device = device;
  // The scene's own shaders draw once loaded; until then the host's slots.
  if (m_resources.IsLoaded()) m_resources.FillDrawContext(&ctx);
  // Calm water fades out as the camera climbs away from the ground.
  const orgl::S_CAMERA* camera = m_host ? m_host->GetCamera() : nullptr;
  // Without a camera the fade keeps the value from the host's context.
  if (camera) ctx.waterFade = GetMapZoomFactor(MapCameraDistance(*camera));
  return ctx;
}

void CMapScene::DrawWater(orgl::CDX11SynergisticGraphicsContext* device) {
  device->SetDepthBiasEnable(true);
  device->SetDepthBias(m_depthBiasSlope, 0.0f);
  if (m_built && m_draw.current) {
    const SMapDrawContext ctx = DrawContext(device);
    for (const Grid& g : m_grids) g.waterTask.Draw(ctx);
    m_sea.DrawWater(ctx, m_resources.GetContext(kMapContextWater));
  }
  // The bias covers the water surfaces only and is switched off before the rivers and the far
  // quad.
  device->SetDepthBiasEnable(false);
  if (m_built && m_draw.current) {
    const SMapDrawContext ctx = DrawContext(device);
    // Set 1 goes first, so set 0 is blended over it where the two cross.
    m_rivers[1].Draw(ctx);
    m_rivers[0].Draw(ctx);
    orgl::CDX11GraphicsDevice* screen = orgl::GetGraphicsDevice();
    const bool wide = screen && IsWideScreen(screen->GetWidth(), screen->GetHeight());
    m_highQuad.Draw(ctx, m_grids[0].grid, m_resources.GetSet(kMapSet15941), wide);
  }
}

void CMapScene::DrawFrameMesh(orgl::CDX11SynergisticGraphicsContext* device) {
  if (!m_built || !m_draw.current) return;
  m_frameMesh.Draw(DrawContext(device), m_grids[0].grid, m_resources.GetSet(kMapSet15940));
}

void CMapScene::ApplyAppearance(bool force) {
  if (!m_resourcesHost) return;
  const u32 set = m_resourcesHost->GetAppearanceSet();
  if (!force && set == m_appearanceSet) return;
  // The old set is needed below: the variant flags change on entering or leaving set 3. Going 1 to
  // 3 or 3 to 1 updates them, 1 to 2 does not.
  const u32 previous = m_appearanceSet;
  m_appearanceSet = set;
  m_resources.ReloadForAppearance(force);
  if (m_built) {
    // The parts hold plain pointers into the resources, so every one is fetched again after the
    // reload. The grid textures are bound without the reset that Build asks for.
    for (Grid& g : m_grids) g.ground.textures = m_resources.GetContext(kMapGroundContext);
    BindGridTextures(0, false);
    BindGridTextures(1, false);
  }
  m_rivers[0].SetTextures(m_resources.GetContext(kMapContextRiverA));
  m_rivers[1].SetTextures(m_resources.GetContext(kMapContextRiverB));
  if (m_built && (set == 3 || previous == 3)) m_grids[0].grid.UpdateVariantFlags(set);
  m_clouds.ReloadForAppearance(set);
  // A forced reload made a new sky set.
  if (m_built) m_skyDome.SetSkyTextures(m_resources.IsLoaded() ? m_resources.GetSet(kMapSet15930) : nullptr);
}

void CMapScene::DrawReflection(orgl::CDX11SynergisticGraphicsContext* device) {
  device->ResetRenderStates();
  device->SetDepthTest(true);
  device->SetDepthFunc(kReflectionDepthFunc);
  if (m_built && m_draw.current) m_skyDome.Draw(DrawContext(device), SkyView(), true);
  if (m_draw.current) m_clouds.Draw(DrawContext(device));
  // Block geometry is clipped from here on. The mask must return to 0 at the end, or later draws
  // on this device would be clipped too.
  device->SetClipPlaneMask(kReflectionClipPlanes);
  if (m_built && m_draw.current) {
    const SMapDrawContext ctx = DrawContext(device);
    m_grids[0].lod.Draw(ctx);
    m_grids[0].ground.DrawBase(ctx);
    m_grids[0].ground.DrawOverlays(ctx);
  }
  device->SetClipPlaneMask(0);
}

void CMapScene::DrawObjects(orgl::CDX11SynergisticGraphicsContext* device) {
  if (m_built && m_draw.current) m_skyDome.Draw(DrawContext(device), SkyView(), false);
  if (m_draw.current) m_clouds.Draw(DrawContext(device));
}

SSkyDomeView CMapScene::SkyView() const {
  SSkyDomeView view;
  view.camera = m_host ? m_host->GetCamera() : nullptr;
  if (m_host) view.lightDirection = m_host->GetMainLightDirection();
  const CMapBlockGrid& grid0 = m_grids[0].grid;
  view.gridX = grid0.originX;
  view.gridZ = grid0.originZ;
  view.gridWidth = static_cast<f32>(grid0.samplesX) * grid0.spacingX;
  view.gridDepth = static_cast<f32>(grid0.samplesZ) * grid0.spacingZ;
  return view;
}

IMapEffects* CMapScene::CWeatherHost::GetWeatherEffects() {
  return m_scene->m_host ? m_scene->m_host->GetEffects() : nullptr;
}

u32 CMapScene::CWeatherHost::GetMapFlag() { return m_scene->m_host ? m_scene->m_host->GetMapFlag() : 1; }

void CMapScene::CWeatherHost::SetSkyState(i32 state) {
  m_scene->m_skyDome.SetSkyState(state, kMapWeatherSkyFadeStart, kMapWeatherSkyFadeSpeed);
}

void CMapScene::CWeatherHost::ApplyEnvironmentChange(u32 code) {
  if (m_scene->m_host) m_scene->m_host->ApplyWeatherChange();
  // Codes 10 to 13 also touch the water shaders, which exist only once the resources are loaded.
  if (code >= 10 && code <= 13 && m_scene->m_resources.IsLoaded()) m_scene->m_resources.SetupWaterShaders();
}

void CMapScene::BindGridTextures(u32 index, bool reset) {
  Grid& g = m_grids[index];
  // Until the resources are loaded every source is null, and the parts are bound with nulls rather
  // than left with old pointers.
  const bool loaded = m_resources.IsLoaded();
  const auto set = [&](EMapTextureSet s) { return loaded ? m_resources.GetSet(s) : nullptr; };
  SMapBlockTextureSources sources;
  sources.blockList = set(kMapGridTextureSets[index].blockList);
  sources.commonGround = set(kMapCommonGroundSet);
  sources.ground = loaded ? m_resources.GetContext(kMapGroundContext) : nullptr;
  sources.detail = set(kMapDetailSet);
  g.lod.BindBlockTextures(reset, sources);
  g.coarse.BindTextures(set(kMapGridTextureSets[index].coarse), sources.ground);
}

// ---- the level pass

void CMapScene::SetAllDirty() {
  // Also sets the spare bits of the last byte; they are never read, as only real block indices are
  // tested.
  for (Grid& g : m_grids) std::fill(g.dirtyBits.begin(), g.dirtyBits.end(), 0xFF);
}

void CMapScene::UpdateLevels() {
  if (!m_built) return;
  const orgl::S_CAMERA* camera = m_host ? m_host->GetCamera() : nullptr;
  const f32 zoom = camera ? MapCameraDistance(*camera) : kNoCameraZoom;
  const SMapAtlasTiling tiling = PickMapAtlasTiling(zoom);
  CMapBlockGrid& grid0 = m_grids[0].grid;
  bool changed = false;
  // Block meshes carry atlas coordinates from these tables, so a new step marks all blocks dirty,
  // and those that keep their level are rebuilt as well.
  if (grid0.atlasStepA != tiling.stepA) {
    BuildAtlasUvTableA(&grid0, tiling.stepA);
    changed = true;
  }
  if (grid0.GetAtlasStepB() != tiling.stepB) {
    BuildAtlasUvTableB(&grid0, tiling.stepB);
    changed = true;
  }
  if (changed) SetAllDirty();
  const u32 near = zoom <= kNearGroundZoom ? 1 : 0;
  // Must be settled before the two grid passes, which read both the change and the new state to
  // make or drop water.
  m_nearGroundChanged = near != m_nearGround ? 1 : 0;
  m_nearGround = near;
  m_sea.SetWaterEnabled(near != 0);
  if (m_host) m_host->SetSeaWaterEnabled(near != 0);
  m_farZoom = zoom > kFarZoom ? 1 : 0;
  UpdateGridLevels(0);
  UpdateGridLevels(1);
}

// Works in two stages: first every block is measured and its change noted in a list, then the
// lists are carried out. Releases come before builds, so the streams they return to the pools are
// there for the new meshes.
void CMapScene::UpdateGridLevels(u32 index) {
  Grid& g = m_grids[index];
  CMapBlockGrid& grid = g.grid;
  const orgl::S_CAMERA* camera = m_host ? m_host->GetCamera() : nullptr;
  m_lastReleases[index] = m_lastRebuilds[index] = 0;
  if (!camera || g.levels.empty()) return;
  const orgl::S_FLOAT_VECTOR4& eye = camera->eye;
  const u32 bx = grid.BlocksX(), bz = grid.BlocksZ();
  m_releaseList.clear();
  m_rebuildList.clear();
  for (u32 z = 0; z < bz; ++z)
    for (u32 x = 0; x < bx; ++x) {
      SMapBlockBounds& b = grid.Block(x, z);
      if (b.flags & kMapBlockExcluded) continue;
      const f32 cx = MapBlockCentre(static_cast<i32>(x), bx, grid.blockSamplesX, grid.spacingX, grid.originX);
      const f32 cz = MapBlockCentre(static_cast<i32>(z), bz, grid.blockSamplesZ, grid.spacingZ, grid.originZ);
      const f32 cy = (b.minHeight + b.maxHeight) * 0.5f;
      const f32 dx = cx - eye.x, dy = cy - eye.y, dz = cz - eye.z;
      const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Updated for every measured block, even one whose level stays, because the water build
      // reads the flag later.
      if (d > kFarBlockDistance) {
        b.flags |= kMapBlockFar;
      } else {
        b.flags &= static_cast<u8>(~kMapBlockFar);
      }
      orgl::S_FLOAT_VECTOR4 corners[8];
      grid.GetBlockCorners(static_cast<i32>(x), static_cast<i32>(z), corners);
      const u32 block = z * bx + x;
      // Texture 0 means no ground texture, but in grid 0 only; grid 1 blocks never count as
      // untextured.
      const bool untextured = index == 0 && g.blockTextures[block] == 0;
      const u8 level = ChooseMapBlockLevel(d, m_farZoom != 0, untextured, IsBoxInFrustum(corners, camera->viewProjection));
      const u8 current = g.levels[block];
      // An unchanged level needs work only when the block is dirty. A block that finds the list
      // full keeps its old level and its dirty bit, so a later pass picks it up.
      if (level == current) {
        if (DirtyBit(g, block) && level < 6 && m_rebuildList.size() < kMapLevelListCapacity)
          m_rebuildList.push_back(PackMapLevelEntry(x, z, level));
      } else if (level >= 6) {
        if (m_releaseList.size() < kMapLevelListCapacity) m_releaseList.push_back(PackMapLevelEntry(x, z, 0));
      } else if (m_rebuildList.size() < kMapLevelListCapacity) {
        m_rebuildList.push_back(PackMapLevelEntry(x, z, level));
      }
    }
  for (u16 e : m_releaseList) ReleaseGridBlock(index, e & 63, (e >> 6) & 63, true);
  // A block moving between built levels keeps its water mesh.
  for (u16 e : m_rebuildList) {
    // An entry holds x in the low six bits, z in the next six and the level from bit 12. Block (5,
    // 3) at level 2 is 5 + 3 x 64 + 2 x 4096 = 8389.
    const u32 x = e & 63, z = (e >> 6) & 63;
    ReleaseGridBlock(index, x, z, BlockLevel(index, x, z) == kMapLevelNotBuilt);
  }
  for (u16 e : m_rebuildList) {
    const u32 x = e & 63, z = (e >> 6) & 63;
    BuildGridBlock(index, x, z, static_cast<u8>(e >> 12));
    const u32 block = z * bx + x;
    // Block 10 is bit 2 of byte 1, so the mask clears 0x04 there.
    g.dirtyBits[block >> 3] &= static_cast<u8>(~(1u << (block & 7)));
  }
  m_lastReleases[index] = static_cast<u32>(m_releaseList.size());
  m_lastRebuilds[index] = static_cast<u32>(m_rebuildList.size());
  // Crossing the near-ground zoom changes water without changing levels, so the lists above do not
  // cover it. Going out releases the water of every block; coming in builds it for the blocks that
  // have a mesh and hold water.
  if (m_nearGroundChanged && g.water) {
    for (u32 z = 0; z < bz; ++z)
      for (u32 x = 0; x < bx; ++x) {
        const SMapBlockBounds& b = grid.Block(x, z);
        if (!m_nearGround) {
          g.water->ReleaseBlock(x, z);
        } else if (g.levels[z * bx + x] < 6 && (b.flags & kMapBlockWater)) {
          g.water->BuildBlock(x, z, (b.flags & kMapBlockFar) != 0);
        }
      }
  }
}

// The level decides the owner: 0 is the full-detail ground, the coarse level is a switch in the
// coarse mesh, and those between belong to the LOD part. The block's former mesh must have been
// released already, because the table entry that names its owner is overwritten here.
void CMapScene::BuildGridBlock(u32 index, u32 x, u32 z, u8 level) {
  Grid& g = m_grids[index];
  assert(level < 6 && "only built levels are built");
  if (level == 0) {
    g.ground.BuildBlock(x, z);
  } else if (level == kMapLevelCoarse) {
    g.coarse.SetCoarse(x, z, true);
  } else {
    g.lod.BuildBlock(x, z, level);
  }
  const SMapBlockBounds& b = g.grid.Block(x, z);
  // A block that moved between built levels kept its water mesh, so this call can meet one that
  // already stands.
  if (m_nearGround && (b.flags & kMapBlockWater) && g.water) g.water->BuildBlock(x, z, (b.flags & kMapBlockFar) != 0);
  if (!g.levels.empty()) g.levels[z * g.grid.BlocksX() + x] = level;
}

void CMapScene::ReleaseGridBlock(u32 index, u32 x, u32 z, bool releaseWater) {
  Grid& g = m_grids[index];
  // The table entry, not the wanted level, tells which part must take the mesh back. A block that
  // is not built matches no branch and passes through unchanged.
  const u8 current = BlockLevel(index, x, z);
  if (current == 0) {
    g.ground.ReleaseBlock(x, z);
  } else if (current == kMapLevelCoarse) {
    g.coarse.SetCoarse(x, z, false);
  } else if (current < kMapLevelCoarse) {
    g.lod.ReleaseBlock(x, z);
  }
  if (releaseWater && current < 6 && (g.grid.Block(x, z).flags & kMapBlockWater) && g.water) g.water->ReleaseBlock(x, z);
  if (!g.levels.empty()) g.levels[z * g.grid.BlocksX() + x] = kMapLevelNotBuilt;
}

void CMapScene::ReleaseAllGridBlocks(u32 index) {
  Grid& g = m_grids[index];
  // Before Build and after ReleaseAll the table is empty, and the call does nothing.
  if (g.levels.empty()) return;
  for (u32 z = 0; z < g.grid.BlocksZ(); ++z)
    for (u32 x = 0; x < g.grid.BlocksX(); ++x) ReleaseGridBlock(index, x, z, true);
}

u8 CMapScene::BlockLevel(u32 index, u32 x, u32 z) const {
  const Grid& g = m_grids[index];
  // An empty table reads as level 0, not as unbuilt, so callers that mean to skip such a grid must
  // test the table themselves.
  return g.levels.empty() ? 0 : g.levels[z * g.grid.BlocksX() + x];
}
