#pragma once
// The stage material table: the fourteen stage object materials (ids 64 to
// 77) mapped to their shaders in four render banks (0 main view, 1 shadow
// maps, 2 and 3 the second and third shader-set files), with the per-shader
// facts the stage draw needs (state blocks, pattern and emissive constants,
// the "LightMap" accessory). Built once per stage load, after the render
// system exists; the records never change afterwards, only the shaders'
// parameters do.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/stage/stage_object_data.h"

namespace orgl {
class CDX11GraphicsDevice;
class CPhysicallyBasedShaderParameter;
class CScene;
class CShader;
class CShaderAccessory;
class CDX11TexContext;
struct S_TEXTURE_BINDING;
class CResource;
}  // namespace orgl

class CStageGrassField;

inline constexpr u32 kStageMaterialFirst = 64;
inline constexpr u32 kStageMaterialLast = 77;
inline constexpr u32 kStageMaterialCount = kStageMaterialLast - kStageMaterialFirst + 1;
inline constexpr u32 kStageMaterialBanks = 4;
inline constexpr u32 kStageMaterialIds = 256;
inline constexpr u32 kStageShadowBank = 1;

enum EStageMaterialKind : u32 {
  eSTAGE_MATERIAL_SHADOW = 0,
  eSTAGE_MATERIAL_STANDARD = 1,
  eSTAGE_MATERIAL_TREE = 2,
  eSTAGE_MATERIAL_GRASS = 4,
  eSTAGE_MATERIAL_CANOPY_SHADOW = 32,
};

struct StageMaterialRow {
  const char* name;
  u32 kind;          // EStageMaterialKind of banks 0, 2 and 3
  u32 files[3];      // archive ids of banks 0, 2 and 3
  u32 shadowMaterial;  // render-system material id of bank 1
};
// Row m - 64 describes material m.
extern const StageMaterialRow kStageMaterialRows[kStageMaterialCount];
// The order the names are registered in.
extern const u32 kStageMaterialNameOrder[kStageMaterialCount];

struct StageMaterialRecord {
  orgl::CShader* shader;  // one reference; null = empty
  u32 kind;
  i32 stateBlockPlain;  // last state-block-0 entry without the alternative flag; -1 none
  i32 stateBlockAlt;    // last entry with it; -1 none
  u32 paramPattern;        // own-table index of "mW2Pt"; ~0 absent
  u32 paramPatternFactor;  // "fPtn"
  u32 paramEmissive;       // "emGScl"
};
inline constexpr u32 kStageNoParameter = 0xFFFFFFFFu;

// The shadow shaders the render system binds to material ids 26 to 30
// (its game shader table); the render side fills it.
class IStageShadowShaders {
 public:
  virtual ~IStageShadowShaders() = default;
  // The shader bound to the render-system material id, or null.
  virtual orgl::CShader* GetShadowShader(u32 materialId) = 0;
};

// What the stage loader hands the table.
struct StageMaterialSetup {
  orgl::CScene* scene = nullptr;  // the scene root's model scene; its device makes the shaders
  IStageShadowShaders* shadows = nullptr;
  const void* renderSetup = nullptr;  // the scene root's render set-up; null builds nothing
};

// Fills a record (state blocks, parameter ids); takes no reference.
StageMaterialRecord* BuildStageMaterialRecord(StageMaterialRecord* record, orgl::CShader* shader, u32 kind);
// Registers the fourteen names under their ids; nothing for a null scene.
void RegisterStageShaderNames(orgl::CScene* scene);
// Sets the fourteen slots back to none (the stage's shut-down).
void UnbindStageShaderNames(orgl::CScene* scene);

// The table is the stage objects' material source: a draw item's material
// has a shader when bank 0 holds one, and the mesh is prepared for it.
class CStageMaterialTable final : public IStageMaterialSource {
 public:
  // The table, or null when the setup lacks its scene or render set-up, or a
  // bank-0 shader cannot be made (everything made is released).
  // Destroy releases every shader and unbinds the scene's fourteen names.
  [[nodiscard]] static CStageMaterialTable* Create(const StageMaterialSetup& setup, orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageMaterialTable* table);

  // New shaders holding one reference each, or null.
  [[nodiscard]] orgl::CShader* LoadStageObjectShader(orgl::CScene* scene, u32 fileId) const;
  [[nodiscard]] orgl::CShader* LoadStageTreeShader(orgl::CScene* scene, u32 fileId) const;
  [[nodiscard]] orgl::CShader* LoadStageGrassShader(orgl::CScene* scene, u32 fileId) const;

  bool PrepareMesh(u32 material, orgl::CModelData* model, const orgl::S_MODEL_MESH& mesh, u8* inputLayout,
                   u8* technique) override;

  void SwapLightMapSlots();
  // Fills an empty record with a shader made elsewhere, taking over one
  // reference (the "LightMap" accessory is looked up as for a loaded one).
  void InstallRecord(u32 bank, u32 id, orgl::CShader* shader, u32 kind) { FillRecord(bank, id, shader, kind, true); }

  // Broadcasts over every filled record of every bank.
  void SetTextureAll(u32 id, const orgl::S_TEXTURE_BINDING* texture);
  void SetPatternParamsAll(const orgl::S_FLOAT_MATRIX44& matrix, f32 factor);
  void SetEmissiveScaleAll(f32 value);
  // Standard, tree and grass records only; shadow records are skipped.
  void SetShaderParameterAll(orgl::CPhysicallyBasedShaderParameter* parameter);
  // Bank 0 only.
  void SelectStateBlocks(bool alternative);
  void ApplyGrassField(const CStageGrassField* field);

  // ---- reads
  const StageMaterialRecord& GetRecord(u32 bank, u32 id) const {
    return m_records[bank < kStageMaterialBanks && id < kStageMaterialIds ? bank * kStageMaterialIds + id : 0];
  }
  // The "LightMap" accessory of (bank, id), or null.
  orgl::CShaderAccessory* GetLightMap(u32 bank, u32 id) const {
    return bank < kStageMaterialBanks && id - kStageMaterialFirst < kStageMaterialCount
               ? m_lightMaps[bank][id - kStageMaterialFirst]
               : nullptr;
  }
  i32 GetLightMapSlot(u32 i) const { return m_lightMapSlots[i & 1]; }
  void SetLightMapSlot(u32 i, i32 value) { m_lightMapSlots[i & 1] = value; }

  // Made by Create only (public for NewObject).
  CStageMaterialTable() = default;

 private:
  // One id of the chain 64..77; false stops it.
  [[nodiscard]] bool SetupMaterial(u32 id, const StageMaterialSetup& setup);
  [[nodiscard]] orgl::CShader* LoadShader(orgl::CScene* scene, u32 fileId, u32 kind) const;
  void FillRecord(u32 bank, u32 id, orgl::CShader* shader, u32 kind, bool lightMap);
  void ReleaseRecords();

  StageMaterialRecord m_records[kStageMaterialBanks * kStageMaterialIds]{};
  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CScene* m_scene = nullptr;  // one reference; its names are unbound at Destroy
  i32 m_lightMapSlots[2] = {-1, -1};
  orgl::CShaderAccessory* m_lightMaps[kStageMaterialBanks][kStageMaterialCount] = {};
};
