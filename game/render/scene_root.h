#pragma once
// The one object every 3-D scene of the game draws through: the engine
// scene, the render-target pool of the render resolution, the renderer with
// its G-buffer and target lists, the render system with the 89 game shaders
// and the 32 model materials that select them, the stage's environment set,
// three 1 x 1 default textures and the switch words the renderer reads. The
// game resource manager's render start creates it; battles load the stage
// environment into it. Main thread (or the loader thread during a load).
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/render/render_switches.h"
#include "game/render/renderer.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11Texture;
class CScene;
class CShadowMapper;
class CPhysicallyBasedShaderParameter;
struct S_TEXTURE_BINDING;
}  // namespace orgl

class CRenderSystem;
class CRenderTargetPool;
struct CEnvironmentSet;

// ---- materials

inline constexpr u32 kSceneMaterialCount = 32;
inline constexpr u32 kNoShaderEntry = 89;
inline constexpr u32 kMaterialNameLimit = 33;
struct SSceneMaterial {
  const char* name;
  u32 kind;
  u32 entryA, entryB, entryC;  // shader entries; kNoShaderEntry for none
  u32 materialClass;           // 248 selects the palette colours
};
extern const SSceneMaterial kSceneMaterials[kSceneMaterialCount];
// The key a model file's material name is looked up by.
u32 HashMaterialName(const char* name);
// The row whose name hashes to `hash`; null for none.
const SSceneMaterial* FindSceneMaterial(u32 hash);

// What the render system is handed: per material its entry A and name hash
// (the scene binding), its B and C pair (material shader table, two
// columns), its class (table B) and 248 (table C).
struct SSceneMaterialTables {
  u32 entryA[kSceneMaterialCount];
  u32 hashes[kSceneMaterialCount];
  u32 entryBC[kSceneMaterialCount * 2];
  u32 classes[kSceneMaterialCount];
  u32 empty[kSceneMaterialCount];
};
void BuildSceneMaterialTables(SSceneMaterialTables* out);

// ---- fixed records

// The render-state values handed to the renderer and the render system.
struct SSceneRenderStates {
  u32 words[17];
  u32 zero0;
  u32 groups[9][4];
  u32 zero1;
  u32 triples[3][3];
  u8 flags[3];
};
void InitSceneRenderStates(SSceneRenderStates* out);

// The frame's pass-parameter defaults, words 0-51 (word 35 unset, 0).
extern const u32 kPassParameterDefaults[52];
// The second group of defaults.
extern const u32 kPassParameterDefaultsB[6];
// The G-buffer configuration and the target lists (A-F, two per pointer;
// then the two reflection lists) the renderer is given.
extern const SGBufferConfig kSceneGBufferConfig;
extern const u32 kSceneTargetLists[3][18];
extern const u32 kSceneReflectionTargetLists[18];
// A render configuration record (the snow-cover record's layout): words 13
// and 18 are not set.
inline constexpr u32 kRenderConfigWords = 36;
void InitRenderConfigDefaults(u32* record);

// The feature maps and special slots of the render system (26 slots).
void AssignRenderSystemSlots(CRenderSystem* system);

// Stage ids with an extra texture set, and its file: 0 for none.
u32 StageExtraTextureFile(u32 stage);

// ---- scene lights and view pass parameters

// One light as the shaders take it.
struct SSceneLightRecord {
  orgl::S_FLOAT_MATRIX44 matrix;
  orgl::S_FLOAT_MATRIX44 inverse;
  f32 textureIds[4];  // -1.0 for none
  f32 weights[4];
  f32 further[2];
  f32 cone;  // radians
  f32 pi;
  f32 falloff;
  u32 kind;
};
// The lights of the scene in batches, kept in a ring of the last two
// batches (a new batch frees the entries of the oldest); a reset empties it.
class CSceneLightManager {
 public:
  static constexpr u32 kCapacity = 256;
  static constexpr u32 kRingBatches = 2;
  void BeginBatch();
  // False (dropped) when the batch is not open or the manager is full.
  bool Add(const SSceneLightRecord& record);
  void EndBatch();
  void Reset();
  u32 GetCount() const { return m_count; }
  u32 GetBatchCount() const { return m_batches; }
  bool IsBatchOpen() const { return m_open; }
  const SSceneLightRecord& Get(u32 i) const { return m_records[i < kCapacity ? i : 0]; }

 private:
  SSceneLightRecord m_records[kCapacity] = {};
  u32 m_count = 0, m_batches = 0;
  u32 m_live = 0;                     // batches held in the ring
  u32 m_batchEnds[kRingBatches] = {};  // entry count at the end of each, oldest first
  bool m_open = false;
};

// One view's shadow parameters as ApplyViewPassParams hands them on.
struct SViewPassParams {
  f32 colour[4];   // the four cascade biases
  f32 strength;    // the offset, 0 .. 0.2
  u32 count;       // the limit, 0 .. 12
  f32 pair[2];     // range, distance
  f32 colour3[3];  // the three splits
};

// ---- the root

// Screen sizes (the Resolution setting and the window flag).
struct SSceneRootScreen {
  u32 (*width)() = nullptr;
  u32 (*displayHeight)() = nullptr;
  u32 (*renderHeight)() = nullptr;
  bool (*windowed)() = nullptr;
};

struct SSceneRootDesc {
  orgl::CDX11GraphicsDevice* device = nullptr;
  orgl::IMemoryAllocator* shaderFileAllocator = nullptr;  // null: the root's allocator
  void* loadToken = nullptr;                               // the shader loads' owner; null: the root
  orgl::CShadowMapper* shadowMapper = nullptr;             // the kind-1 shaders'; null: view 0's single mapper
  SSceneRootScreen screen;
  u32 shadowsSetting = 1;
};

class CSceneRoot {
 public:
  CSceneRoot(const CSceneRoot&) = delete;
  CSceneRoot& operator=(const CSceneRoot&) = delete;

  orgl::IMemoryAllocator* allocator = nullptr;
  u64 parameter = 0;
  SSceneRootDesc desc;
  orgl::CScene* scene = nullptr;
  SSceneRenderStates renderStates{};
  CRenderTargetPool* pool = nullptr;
  CRenderTargetPoolSource poolSource{nullptr};
  u8* oneByteBlock = nullptr;
  CRenderSystem* renderSystem = nullptr;
  CRenderer* renderer = nullptr;
  CEnvironmentSet* environment = nullptr;
  u32 stateRecords[3][4] = {{0, 7, 255, 255}, {0, 7, 255, 255}, {0, 7, 255, 255}};
  orgl::CDX11Texture* white = nullptr;
  orgl::CDX11Texture* black = nullptr;
  orgl::CDX11Texture* third = nullptr;
  u32 environmentIndex = 0;
  RenderSwitches switches;
  SSceneMaterialTables materials{};
  u32 lightFlag = 1;  // scene lights are submitted while set
  CSceneLightManager lightManagers[2];
  SViewPassParams passParams[2] = {};
  SPassBlockDefaults previousBlockDefaults{};
  bool blockDefaultsSet = false;

 private:
  friend CSceneRoot* CreateSceneRoot(orgl::IMemoryAllocator*, u64, const SSceneRootDesc&);
  friend void DestroySceneRoot(CSceneRoot*);
  CSceneRoot() = default;
  ~CSceneRoot() = default;
  [[nodiscard]] bool Init();
  void Term();
  [[nodiscard]] bool CreateDefaultTextures();
  [[nodiscard]] bool CreateRendering();
};

extern CSceneRoot* g_pSceneRoot;

// Null (and g_pSceneRoot null) when anything fails.
[[nodiscard]] CSceneRoot* CreateSceneRoot(orgl::IMemoryAllocator* allocator, u64 parameter, const SSceneRootDesc& desc);
void DestroySceneRoot(CSceneRoot* root);

// The graphics settings the root took at creation applied again without a
// restart: the shadows setting sizes the renderer's shadow maps anew. False
// when the maps cannot be made (the renderer then casts no shadow).
[[nodiscard]] bool RefreshSceneRenderSettings(CSceneRoot* root, u32 shadowsSetting);

// The pool built again for the current resolution and handed to the
// renderer; the new pool, null when it cannot be made.
CRenderTargetPool* RecreateRenderTargetPool(CSceneRoot* root);

// Presets 10631 + i, texture sets 10601 + i and 10611 + i, and for ten
// stages their extra set; false when any load fails.
[[nodiscard]] bool LoadStageEnvironment(CSceneRoot* root, u32 index, u32 stage);
[[nodiscard]] bool LoadEnvironment(CEnvironmentSet* set, u32 index);
// The model preview's set: over a stage environment (one with presets) the
// presets of environment `index`'s file with the stage's textures shared,
// else environment `index` whole. False, with nothing held, on failure.
[[nodiscard]] bool LoadPreviewEnvironment(CEnvironmentSet* set, const CEnvironmentSet* stage, u32 index);
void UnloadStageEnvironment(CSceneRoot* root);

// Materials whose entry-A shader has the "PatternMap" accessory: the
// texture to slot 7, "mW2Pt" and "fPtn".
void SetPatternMap(CSceneRoot* root, const orgl::S_TEXTURE_BINDING* texture, orgl::CResource* holder,
                   const orgl::S_FLOAT_MATRIX44& matrix, f32 factor);
// Mode 0: kind-1 materials whose entry A has class 9, 10, 25 or 27 get the
// resource held by their physically based shaders and the textures in
// slots 26 and 27. Other modes change nothing.
void SetSceneTextures(CSceneRoot* root, u32 mode, const orgl::S_TEXTURE_BINDING* texture1, orgl::CResource* holder1,
                      const orgl::S_TEXTURE_BINDING* texture2, orgl::CResource* holder2, orgl::CPhysicallyBasedShaderParameter* resource);
// The two scale constants of every class-4 shader.
void SetShaderFloatPair(CSceneRoot* root, f32 a, f32 b);
