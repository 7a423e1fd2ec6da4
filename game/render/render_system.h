#pragma once
// The render system: the game's graphics start-up object and the owner of
// what the battle renderer needs from the shader side. It holds the game
// shader table, binds the 256 material ids of a scene to shaders, maps
// feature masks to shader variants (maps A and B), keeps fourteen special
// shader slots the passes draw with, owns the engine's shared accessory
// parameter objects (made current at Init) with a 4x4 random texture and
// two extra pixel shaders, and owns the cluster light list and two cluster
// decal lists. The scene root creates one; all calls run on the main
// thread. Material id 248 is the empty material.
#include <map>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/shader/shader_time.h"
#include "game/render/cluster_lists.h"
#include "game/render/shader_table.h"

namespace orgl {
class CDX11HLPixelShader;
class CDX11Texture;
class CGlossinessFaderParameter;
class CIndexedRimLightingParameter;
class CLPVParameter;
class COcclusionFaderParameter;
class CScene;
class CShadowMapper;
class CVolumetricFogParameter;
class CWeatheringParameter;
}  // namespace orgl

inline constexpr u32 kEmptyMaterial = 248;
inline constexpr u32 kNoShaderIndex = 0xFFFFFFFFu;
inline constexpr u32 kMaterialIds = 256;
inline constexpr u32 kSpecialSlotCount = 14;
inline constexpr u32 kExtraPixelShaderFiles[2] = {10811, 10812};

struct SRenderSystemConfig {
  orgl::IMemoryAllocator* shaderAllocator;      // the game shaders (main heap)
  orgl::IMemoryAllocator* shaderFileAllocator;  // their files (file heap)
  void* loadToken;                              // non-null for any shader to be made
  orgl::CShadowMapper* shadowMapper;            // for the kind-1 rows
  u32 shaderCount;
  u32 materialRows;
  u32 materialShaderColumns;
  u32 tableBColumns;
  u32 tableCColumns;
  u32 textureSetCount;
  const SShaderTableRow* descriptors;
  const u32* textureSetFileIds;
  SClusterLightListSettings lightSettings;
  SClusterDecalListSettings decalSettings;
  u32 width;
  u32 height;
};
// The scene set-up's values: 89 rows, 32 x 2 / 1 / 1 tables, six texture
// sets 10814-10819, the default list settings.
SRenderSystemConfig MakeRenderSystemConfig(orgl::IMemoryAllocator* shaderAllocator,
                                           orgl::IMemoryAllocator* shaderFileAllocator, void* loadToken,
                                           orgl::CShadowMapper* shadowMapper, u32 width, u32 height);

struct SSceneBindings {
  u32 count;                    // at most 256 are bound
  const u32* shaderIndices;     // per material id
  const u32* materialValues;    // per material id
};

// The special shader slots and the passes that draw with them.
enum ESpecialSlot : u32 {
  eSPECIAL_LIGHT_CULLING,       // row 18
  eSPECIAL_DEFERRED_DECALS,     // row 20
  eSPECIAL_BOX_CULLING,         // row 19
  eSPECIAL_AMBIENT_OCCLUSION,   // row 24
  eSPECIAL_REFLECTIONS,         // row 22
  eSPECIAL_REFLECTION_COMPOSITE,  // row 23
  eSPECIAL_RIPPLES,             // row 27
  eSPECIAL_SNOW_COVER,          // row 28
  eSPECIAL_GROUP_MASK,          // row 17
  eSPECIAL_SUBSURFACE,          // row 21
  eSPECIAL_LPV_A,               // row 25
  eSPECIAL_LPV_B,               // row 26
  eSPECIAL_VOLUMETRIC_FOG,      // row 39
  eSPECIAL_COMPOSITE,           // row 40
};
// Rows the scene set-up puts in slots 0-13.
inline constexpr u32 kSpecialSlotRows[kSpecialSlotCount] = {18, 20, 19, 24, 22, 23, 27, 28, 17, 21, 25, 26, 39, 40};
// Feature maps as the scene set-up fills them (mask, row).
inline constexpr u32 kFeatureMapA[10][2] = {{1, 5}, {3, 6}, {67, 7}, {71, 9}, {7, 8},
                                            {35, 10}, {65, 11}, {5, 12}, {69, 13}, {33, 14}};
inline constexpr u32 kFeatureMapB[2][2] = {{1, 15}, {3, 16}};

// One mask layer as the scene hands it: 32 words.
struct SMaskLayer {
  f32 vector[4];
  f32 secondStart, secondEnd;  // used when end > start, else the mapping is (0, 1)
  f32 start, end;              // the offset is added to both
  f32 scale;
  f32 entries[4][5];
  u32 unused[3];
};
static_assert(sizeof(SMaskLayer) == 32 * 4);
struct SMaskLayers {
  SMaskLayer layers[3];
};

struct SLpvSettings {
  u32 enabled;
  f32 blend;
  u32 levels;
  f32 start, end;
  f32 fraction;
};
// What the light propagation volume hands over (its owner fills it).
struct SLightVolumeSource {
  u32 gridSize[3];
  orgl::CDX11Texture* accumulation;  // the current texture of volume 2
  orgl::S_FLOAT_MATRIX44 matrices[2][2];  // pair 0 and pair 1
  u32 cascadeCount;
};

// The scene set-up's global defaults the no-argument forwards use.
struct SRenderSceneDefaults {
  f32 occlusionFader[2] = {1.0f, 1.0f};
  SMaskLayers maskLayers{};
};

// The 30 creator registrations in order: the names each enters.
struct SEngineCreatorStep {
  const char* names;  // ";"-separated
  void (*registerCreator)();
};
const SEngineCreatorStep* GetEngineCreatorSteps(u32* count);

// The shared shader time step (the war map's renderer steps the same block).
using orgl::AdvanceShaderTime;

class CRenderSystem {
 public:
  CRenderSystem(const CRenderSystem&) = delete;
  CRenderSystem& operator=(const CRenderSystem&) = delete;

  [[nodiscard]] bool Load();
  void Unload();
  [[nodiscard]] bool ResizeClusterLists(u32 width, u32 height);

  // ---- scene binding and material tables
  void BindScene(orgl::CScene* scene, const SSceneBindings* bindings);
  void UnbindScene();
  void ClearSceneOverrides();
  void SelectMaterialColumn(u32 column);
  void SetMaterialShaderTable(const u32* words, u32 count);
  void SetMaterialTableB(const u32* words, u32 count);
  void SetMaterialTableC(const u32* words, u32 count);
  u32 GetMaterialShaderIndex(i32 row, u32 column) const;
  u32 GetMaterialTableB(i32 row, u32 column) const;
  u32 GetMaterialTableC(i32 row, u32 column) const;
  u32 GetMaterialIdIfFlag(u32 materialId, u32 bit) const;
  bool ShaderHasFlag(const orgl::CShader* shader, u32 bit) const;
  u32 GetBinding(u32 materialId) const { return materialId < kMaterialIds ? m_bindings[materialId] : kNoShaderIndex; }
  u32 GetBoundCount() const { return m_boundCount; }
  orgl::CScene* GetBoundScene() const { return m_scene; }

  // ---- feature maps and special slots
  [[nodiscard]] bool AddFeatureShader(u32 shaderIndex, u32 mask);
  [[nodiscard]] bool AddFeatureShaderB(u32 shaderIndex, u32 mask);
  orgl::CShader* FindFeatureShader(u32 mask) const;
  orgl::CShader* FindFeatureShaderB(u32 mask) const;
  void ClearFeatureShaders() { m_featureA.clear(); }
  void SetSpecialSlot(ESpecialSlot slot, u32 shaderIndex);
  void ResetSpecialSlot(ESpecialSlot slot);
  void ResetSpecialSlots();
  u32 GetSpecialSlot(ESpecialSlot slot) const { return slot < kSpecialSlotCount ? m_special[slot] : kNoShaderIndex; }
  // The slot's shader; none for an empty slot or an index past the table.
  orgl::CShader* GetSpecialShader(ESpecialSlot slot) const;

  // ---- parameter forwards
  void SetAmbientOcclusionAlbedoScale(f32 value);
  void ApplyPatternConstants();
  void SetPatternMap(const orgl::S_TEXTURE_BINDING* texture, const orgl::S_FLOAT_MATRIX44* matrix, f32 value);
  void SetOcclusionFaderValues(f32 a, f32 b);
  void SetOcclusionFaderValues();
  void SetIndexedRimEntry(u32 index, const u32 record[7]);
  void SetMaskLayers(const SMaskLayers& block, f32 offset);
  void ResetMaskLayers();
  void ApplyLpvSettings(const SLpvSettings& settings, const SLightVolumeSource* source, u32 enable);
  void ApplyLpvIntensity(f32 intensity);
  void SetVolumetricFogRange(const f32 pair[2], orgl::CDX11Texture* texture);
  void SetSceneFloatParam(f32 step) { AdvanceShaderTime(step); }
  void SetSceneDefaults(const SRenderSceneDefaults& defaults) { m_defaults = defaults; }

  // ---- owned pieces
  CShaderTable& GetShaderTable() { return m_table; }
  const CShaderTable& GetShaderTable() const { return m_table; }
  CClusterLightList* GetLightList() const { return m_lightList; }
  CClusterDecalList* GetDecalList(u32 i) const { return i < 2 ? m_decalLists[i] : nullptr; }
  const SRenderSystemConfig& GetConfig() const { return m_config; }
  orgl::COcclusionFaderParameter* GetOcclusionFader() const { return m_occlusionFader; }
  orgl::CGlossinessFaderParameter* GetGlossinessFader() const { return m_glossinessFader; }
  orgl::CWeatheringParameter* GetWeathering() const { return m_weathering; }
  orgl::CIndexedRimLightingParameter* GetIndexedRim() const { return m_indexedRim; }
  orgl::CLPVParameter* GetLpv() const { return m_lpv; }
  orgl::CVolumetricFogParameter* GetVolumetricFog() const { return m_volumetricFog; }
  orgl::CDX11Texture* GetRandomTexture() const { return m_randomTexture; }
  orgl::CDX11HLPixelShader* GetExtraPixelShader(u32 i) const { return i < 2 ? m_pixelShaders[i] : nullptr; }

 private:
  friend CRenderSystem* CreateRenderSystem(orgl::IMemoryAllocator*, const SRenderSystemConfig&);
  friend void DestroyRenderSystem(CRenderSystem*);
  CRenderSystem() = default;
  ~CRenderSystem() = default;

  [[nodiscard]] bool Init(const SRenderSystemConfig& config);
  void Term();
  [[nodiscard]] bool CreateEngineParameters();
  void RegisterEngineCreators();
  void ReleaseEngineParameters();
  [[nodiscard]] bool CreateLightList();
  [[nodiscard]] bool CreateDecalLists();
  void DestroyClusterLists();
  [[nodiscard]] bool LoadPixelShaders();
  void ReleasePixelShaders();
  orgl::CShader* ShaderAt(u32 index) const { return index < m_table.GetCount() ? m_table.GetShader(index) : nullptr; }

  orgl::IMemoryAllocator* m_allocator = nullptr;
  SRenderSystemConfig m_config{};
  CShaderTable m_table;
  orgl::CScene* m_scene = nullptr;
  u32 m_bindings[kMaterialIds];
  u32 m_boundCount = 0;
  u32* m_materialShaders = nullptr;
  u32* m_tableB = nullptr;
  u32* m_tableC = nullptr;
  orgl::CDX11HLPixelShader* m_pixelShaders[2] = {};
  std::map<u32, u32> m_featureA;
  std::map<u32, u32> m_featureB;
  u32 m_special[kSpecialSlotCount];
  orgl::COcclusionFaderParameter* m_occlusionFader = nullptr;
  orgl::CGlossinessFaderParameter* m_glossinessFader = nullptr;
  orgl::CWeatheringParameter* m_weathering = nullptr;
  orgl::CIndexedRimLightingParameter* m_indexedRim = nullptr;
  orgl::CVolumetricFogParameter* m_volumetricFog = nullptr;
  orgl::CLPVParameter* m_lpv = nullptr;
  orgl::CDX11Texture* m_randomTexture = nullptr;
  CClusterLightList* m_lightList = nullptr;
  CClusterDecalList* m_decalLists[2] = {};
  SRenderSceneDefaults m_defaults{};
};

// Null when the allocation or Init fails (after a full Term).
[[nodiscard]] CRenderSystem* CreateRenderSystem(orgl::IMemoryAllocator* allocator, const SRenderSystemConfig& config);
void DestroyRenderSystem(CRenderSystem* system);
