#pragma once
// What the war map's scene draws with: seventeen texture sets from the
// archive (several in one variant per map appearance), six texture contexts
// assembled from them, the water reflection targets, the two grid blobs and
// the twelve scene shaders, calm and stream water among them. A render task
// of the scene whose device events do nothing: Load makes everything and
// Release drops it.
#include "engine/core/memory.h"
#include "game/render/warmap/map_environment_presets.h"
#include "game/render/warmap/map_renderer_parts.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "game/render/warmap/render_task.h"
#include "platform/types.h"

namespace orgl {
class CDX11Texture;
class CShaderParameterTable;
class CWaterShaderBase;
}  // namespace orgl

// Scene shader slots beside the terrain's.
inline constexpr u32 kMapShaderSeaFloor = 1;
inline constexpr u32 kMapShaderCalmWater = 6;
inline constexpr u32 kMapShaderStreamWater = 8;
inline constexpr u32 kMapShaderRiverBed = 9;
inline constexpr u32 kMapShaderConstantColor = 10;

inline constexpr f32 kMapCalmWaterDepth = 20.0f;
inline constexpr f32 kMapStreamWaterDepth = 10.0f;
inline constexpr f32 kMapWaterAmplitude = 0.6f;
inline constexpr u32 kMapReflectionSize = 512;
inline constexpr u64 kMapBuildScratchBytes = 0x600000;

// The texture sets, in load order of their table.
enum EMapTextureSet : u32 {
  kMapSet15902,
  kMapSet15906,
  kMapSet15910,
  kMapSetWater,
  kMapSet15934,
  kMapSetRiverA,
  kMapSetRiverB,
  kMapSet15896,
  kMapSet15898,
  kMapSet15897,
  kMapSet15922,
  kMapSet15914,
  kMapSet15918,
  kMapSet15930,
  kMapSet15942,
  kMapSet15940,
  kMapSet15941,
  kMapTextureSetCount
};

enum EMapTextureContext : u32 {
  kMapContextWater,    // 4 slots: water pair, reflection, water texture 2
  kMapContextRiverA,   // 7: the water context's four, river set A's three
  kMapContextRiverB,   // 7: likewise with river set B
  kMapContextTerrain,  // 6
  kMapContext15922,    // 4
  kMapContextSeaFloor, // 4
  kMapTextureContextCount
};

// The sets the terrain meshes take their textures from: per grid its
// block-texture list (reduced-detail blocks, by block texture index) and
// its coarse set (the coarse mesh's texture 0); for both grids the common
// ground set (blocks of texture 0) and the detail set. Their second and
// fourth textures come from the ground context.
struct SMapGridTextureSets {
  EMapTextureSet blockList;
  EMapTextureSet coarse;
};
inline constexpr SMapGridTextureSets kMapGridTextureSets[2] = {{kMapSet15902, kMapSet15906},
                                                               {kMapSet15914, kMapSet15918}};
inline constexpr EMapTextureSet kMapCommonGroundSet = kMapSet15896;
inline constexpr EMapTextureSet kMapDetailSet = kMapSet15942;
inline constexpr EMapTextureContext kMapGroundContext = kMapContextTerrain;

// The water settings of one kind of water, six float4 vectors: surface mode,
// refraction index, two not read here, wave cycle, refraction colour.
inline const f32* MapWaterVector(const SMapParamBlock& block, u32 i) { return block.values + 4 * i; }

// What the resources read of the map renderer.
class IMapResourcesHost {
 public:
  virtual ~IMapResourcesHost() = default;
  // The map appearance's set, 0-3.
  virtual u32 GetAppearanceSet() = 0;
  // The renderer's two water records.
  virtual const SMapParamBlock& GetCalmWater() = 0;
  virtual const SMapParamBlock& GetStreamWater() = 0;
  // The renderer's colour block into a static-illumination shader.
  virtual void SetShaderColorBlock(orgl::CShader* shader) = 0;
  // Hands the reflection colour target (null: none) to a water shader's
  // reflection state, with its half-texel offset.
  virtual void SetReflectionTarget(orgl::CShader* water, SMapWaterReflection* reflection,
                                   orgl::CDX11Texture* target) = 0;
};

// The map's shared mesh-building scratch area plus `offset`.
[[nodiscard]] u8* GetBuildScratch(u64 offset);

// A texture set from texture-file bytes: from the settings' mip-skip level
// (0 without `applyMipSkip`) up to 9 until one loads. Null when none does.
[[nodiscard]] orgl::CDX11TexContext* LoadSceneTextureSet(orgl::CDX11GraphicsDevice* device, const u8* data, u64 size,
                                                         bool applyMipSkip);

// Gives a water shader textures `first` and `second` of `context` (none
// where out of range); the shader holds the context twice.
void SetWaterTextures(orgl::CShader* shader, orgl::CDX11TexContext* context, i32 first, i32 second);
// The shared depth-range vector; nothing when near equals far.
void SetDepthRange(orgl::CShaderParameterTable* block, f32 nearDepth, f32 farDepth);

class CMapSceneResources : public CRenderTask {
 public:
  CMapSceneResources() = default;
  ~CMapSceneResources() override;
  CMapSceneResources(const CMapSceneResources&) = delete;
  CMapSceneResources& operator=(const CMapSceneResources&) = delete;

  // The device events leave everything to Load and Release.
  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return 0; }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return 0; }
  i32 Restore(orgl::CDX11GraphicsDevice*) override { return 0; }
  i32 Invalidate(orgl::CDX11GraphicsDevice*) override { return 0; }

  // Reads every set, blob and shader (missing ones stay null). `scene` is
  // the renderer's scene (null: the shader states are not refreshed) and
  // `eyeAndViewProjection` the camera's eye followed by its matrix. False,
  // with everything released, when the device cannot make the reflection
  // targets.
  [[nodiscard]] bool Load(orgl::CDX11GraphicsDevice* device, IMapResourcesHost* host, void* scene, const f32* eyeAndViewProjection);
  // The appearance's variants again; `all` also the water and single sets.
  void ReloadForAppearance(bool all);
  void Release();
  bool IsLoaded() const { return m_loaded != 0; }

  void CreateShaders();
  void RefreshShaderStates();
  void SetupWaterShaders();
  void UpdateCalmWater();
  void UpdateStreamWater();

  // The shader slots, the resources' half of the draws' context.
  void FillDrawContext(SMapDrawContext* ctx) const { ctx->shaders = m_shaders; }

  orgl::CShader* GetShader(u32 index) const { return index < kMapSceneShaderCount ? m_shaders[index] : nullptr; }
  orgl::CShader* const* GetShaders() const { return m_shaders; }
  orgl::CDX11TexContext* GetSet(EMapTextureSet s) const { return m_sets[s]; }
  orgl::CDX11TexContext* GetContext(EMapTextureContext c) const { return m_contexts[c]; }
  orgl::CDX11Texture* GetReflectionTarget() const { return m_reflectionTarget; }
  orgl::CDX11Texture* GetReflectionDepth() const { return m_reflectionDepth; }
  const u8* GetGridBlob(u32 grid) const { return m_gridBlobs[grid & 1]; }
  u32 GetGridBlobSize(u32 grid) const { return m_gridBlobSizes[grid & 1]; }
  const f32* GetEyeAndViewProjection() const { return m_eyeAndViewProjection; }
  // The reflection state of water shader 0 (calm) or 1 (stream); null
  // while that shader is absent.
  SMapWaterReflection* GetWaterReflection(u32 index);

 private:
  void LoadSet(EMapTextureSet set);
  void LoadBlob(u32 grid, u32 id);
  void LoadWaterSet();
  void LoadTerrainSet();
  void LoadRiverSet(EMapTextureSet set, EMapTextureContext context);
  void FillContext15922();
  void FillSeaFloorContext();
  orgl::CDX11TexContext* NewContext(EMapTextureContext c, u32 slots);
  void ReleaseContext(EMapTextureContext c);
  void CreateShader(u32 index);
  void UpdateWater(u32 index, const SMapParamBlock& water, f32 depth, const char* rateName, u32 rateCount);

  orgl::CDX11GraphicsDevice* m_device = nullptr;
  IMapResourcesHost* m_host = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  void* m_scene = nullptr;
  const f32* m_eyeAndViewProjection = nullptr;
  orgl::CShader* m_shaders[kMapSceneShaderCount] = {};
  orgl::CDX11TexContext* m_sets[kMapTextureSetCount] = {};
  orgl::CDX11TexContext* m_contexts[kMapTextureContextCount] = {};
  orgl::CDX11Texture* m_reflectionTarget = nullptr;
  orgl::CDX11Texture* m_reflectionDepth = nullptr;
  SMapWaterReflection m_waterReflections[2];  // calm, stream
  u8* m_gridBlobs[2] = {};
  u32 m_gridBlobSizes[2] = {};
  u32 m_loaded = 0;
};
