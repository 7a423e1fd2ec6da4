#pragma once
// The stage's grass field: the two grass data files of a stage (a header of
// ten sections and a file of per-block textures) built into the engine's
// grass instance scene, drawn with six grass shaders of its own (two per
// view bank 0, 2 and 3) and swayed by two wind records: A for the field's
// shaders, B for the stage grass material. A stage has up to two fields
// (normal and override data); the stage view hands the active one to the
// holder every frame.
//
// Life: Create, Load, Build(1.0); per frame UpdateWind, Update (through the
// holder) and Draw per bank; Destroy with the stage.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/environment/vegetation_wind.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11TexContext;
class CGrassShader;
class CResource;
class CShader;
struct S_CAMERA;
struct S_TEXTURE_BINDING;
namespace grass {
class CInstScene;
}
}  // namespace orgl

class CStage;

inline constexpr u32 kStageGrassSections = 10;
inline constexpr u32 kStageGrassSectionHead = 16;
inline constexpr u32 kStageGrassMaxBlocks = 32;
inline constexpr u32 kStageGrassBanks = 4;
inline constexpr u32 kStageGrassKindBytes = 56;
inline constexpr u32 kStageGrassParameterBytes = 64;        // section 1: words 0-15
inline constexpr u32 kStageGrassModelParameterBytes = 68;   // section 2: words 0-16
inline constexpr u32 kStageGrassStencilRef = 16;
// The shader-set files of banks 0, 2 and 3: first and second shader.
inline constexpr u32 kStageGrassShaderFiles[3][2] = {{10765, 10764}, {10781, 10780}, {10798, 10797}};

// Archive ids of the grass header and block files for (stage, variant); 0
// for a stage without grass (above 120, or negative as a signed word).
u32 GetStageGrassHeaderFileId(u32 stage, u32 variant);
u32 GetStageGrassBlockFileId(u32 stage, u32 variant);

// The ground callbacks the instance scene gets; user is the CStage (may be null).
f32 GrassGroundHeight(f32 x, f32 z, void* stage);
void GrassGroundNormal(orgl::S_FLOAT_VECTOR4* out, f32 x, f32 z, void* stage);

// The two block descriptions (texture-stage lists): byte 0 of a block's
// flags not 0 takes the first.
const void* StageGrassBlockDescription(bool first);

// What a bank's draw takes from the pass.
struct StageGrassPass {
  orgl::CDX11SynergisticGraphicsContext* context = nullptr;
  const orgl::S_TEXTURE_BINDING* ambientSpecular = nullptr;       // first texture of the set; null: none
  const orgl::S_TEXTURE_BINDING* multiAmbientSpecular = nullptr;  // likewise
  const orgl::S_TEXTURE_BINDING* patternMap = nullptr;
  // The environment parameters' pattern matrix and factor; null: the
  // pass's default matrix with factor 1.0.
  const orgl::S_FLOAT_MATRIX44* patternMatrix = nullptr;
  f32 patternFactor = 1.0f;
  orgl::S_FLOAT_MATRIX44 defaultPatternMatrix = orgl::kIdentityMatrix;
};

class CStageGrassField {
 public:
  // The field with the shaders that could be loaded; null only when the
  // allocation fails.
  [[nodiscard]] static CStageGrassField* Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device);
  static void Destroy(CStageGrassField* field);

  // True when both grass files were read and hold sound sections; false
  // leaves what was read for Destroy (the stage goes on without grass).
  [[nodiscard]] bool Load(CStage* stage, u32 variant);
  // The grass of another stage number (the override data's) over `stage`'s ground.
  [[nodiscard]] bool Load(CStage* stage, u32 stageNumber, u32 variant);
  // Loads from bytes (the header is copied into the field's memory).
  [[nodiscard]] bool LoadFromMemory(CStage* stage, const u8* header, u32 headerSize, const u8* blocks, u32 blockSize);
  // Builds the instance scene; true also without data.
  [[nodiscard]] bool Build(f32 scale);
  void UpdateWind(f32 time, f32 strength, const orgl::S_FLOAT_VECTOR4& direction, bool enabled);
  // The viewer's camera: its eye is the viewer position.
  void Update(const orgl::S_CAMERA& camera);
  void Draw(const StageGrassPass& pass, u32 bank);
  void ApplyToShader(orgl::CGrassShader* shader) const;

  // ---- reads
  orgl::grass::CInstScene* GetScene() const { return m_scene; }
  orgl::CShader* GetShader(u32 bank, u32 i) const { return bank < kStageGrassBanks ? m_shaders[bank][i & 1] : nullptr; }
  const orgl::S_GRASS_WIND& GetWindA() const { return m_windA; }
  const orgl::S_GRASS_WIND& GetWindB() const { return m_windB; }
  u32 GetBlockCount() const { return m_blockCount; }
  orgl::CDX11TexContext* GetBlockTexture(u32 i) const { return i < m_blockCount ? m_blockTextures[i] : nullptr; }
  u32 GetPaletteCount() const { return m_paletteCount; }
  u8 GetBlockId(u32 i) const { return i < kStageGrassMaxBlocks ? m_blockIds[i] : 0; }
  u8 GetPaletteId(u32 i) const { return i < 32 ? m_paletteIds[i] : 0; }
  const u8* GetPaletteMap() const { return m_paletteMap; }
  u32 GetPaletteMapCount() const { return m_paletteMapCount; }
  f32 GetNear() const { return m_near; }
  f32 GetFar() const { return m_far; }

  // Made by Create only (public for NewObject).
  CStageGrassField() = default;

 private:
  [[nodiscard]] bool ParseHeader();
  [[nodiscard]] bool LoadBlocks(const u8* bytes, u32 size);
  void BuildPalettes();
  void FreeData();
  void* AllocWork(u64 bytes);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CDX11GraphicsDevice* m_device = nullptr;
  CStage* m_stage = nullptr;
  u8* m_header = nullptr;
  u32 m_headerSize = 0;
  // Counts of sections 4, 6, 7, 8, 9 and 10.
  u32 m_paletteCount = 0, m_paletteMapCount = 0, m_scaleCount = 0, m_indexCount = 0, m_blockCount = 0,
      m_section10Count = 0;
  // Records of sections 1-10 (null: absent) and the bytes sections 3 and 5 span.
  const u8* m_sections[kStageGrassSections] = {};
  u32 m_kindCount = 0, m_entryCount = 0;
  u8* m_paletteMap = nullptr;
  f32* m_scales = nullptr;
  u32* m_indices = nullptr;
  orgl::CDX11TexContext** m_blockTextures = nullptr;
  f32 m_near = 0.0f, m_far = 0.0f, m_nearClip = 10.0f;
  f32 m_fieldParams[4] = {};
  f32 m_lastTime = 0.0f;
  orgl::grass::CInstScene* m_scene = nullptr;
  orgl::CShader* m_shaders[kStageGrassBanks][2] = {};
  orgl::S_GRASS_WIND m_windA{};
  orgl::S_GRASS_WIND m_windB{};
  orgl::S_FLOAT_VECTOR4 m_viewer{0.0f, 0.0f, 0.0f, 1.0f};
  u8 m_blockIds[kStageGrassMaxBlocks] = {};
  u8 m_paletteIds[32] = {};
  f32 m_extent[2] = {};
};

// The normal field's memory: a 10 MB heap carved from the stage allocator,
// or the stage allocator itself when the block cannot be had.
class CStageGrassHeap {
 public:
  static constexpr u64 kBytes = 10u << 20;
  // Null only when even the small object cannot be allocated.
  [[nodiscard]] static CStageGrassHeap* Create(orgl::IMemoryAllocator* stageAllocator);
  // Everything the field allocated must be freed first.
  static void Destroy(CStageGrassHeap* heap);
  orgl::IMemoryAllocator* GetAllocator() { return m_block ? &m_heap : m_stage; }
  bool IsCarved() const { return m_block != nullptr; }

 private:
  orgl::IMemoryAllocator* m_stage = nullptr;
  void* m_block = nullptr;
  orgl::CMemoryAllocator m_heap;
};

// The stage view's hold on the active field.
class CStageGrassHolder {
 public:
  [[nodiscard]] static CStageGrassHolder* Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageGrassHolder* holder);
  // Stores the field (may be null) and updates it for the camera.
  void SetField(CStageGrassField* field, const orgl::S_CAMERA& camera);
  void Draw(const StageGrassPass& pass, u32 bank);
  CStageGrassField* GetField() const { return m_field; }

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  CStageGrassField* m_field = nullptr;
};
