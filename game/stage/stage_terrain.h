#pragma once
// The stage's ground: the engine blend-map terrain of the stage's terrain
// file, the stage terrain shaders of its slots, three texture sets and the
// projection of world positions onto the terrain's texture space, with the
// depth, pattern and shadow passes that draw it for a player view.
#include "engine/core/maths.h"
#include "game/stage/stb_sections.h"
#include "platform/types.h"

namespace orgl {
class CBlendMapTerrain;
class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11Surface;
class CDX11TexContext;
class CPhysicallyBasedBlendMapTerrainShader;
class CPhysicallyBasedShaderParameter;
class CResource;
class CShader;
class CTerrainDisplayList;
class IInputStream;
class IMemoryAllocator;
struct S_CAMERA;
struct S_TEXTURE_BINDING;
}  // namespace orgl

// A draw target of the battle presentation, opaque to the stage.
struct SStageDrawTarget;

// What the terrain passes need of the scene they draw into; filled by the
// battle presentation.
class IStageRenderServices {
 public:
  virtual ~IStageRenderServices() = default;
  // The scene root's depth flag: depth runs from 1 (near) to 0 (far).
  virtual bool IsDepthReversed() const = 0;
  // Makes a target current for the pass; null: the pass's default target.
  virtual void SetDrawTarget(SStageDrawTarget* target) = 0;
};

// What a pattern or shadow pass hands to the terrain shader.
struct SStagePatternProjector {
  orgl::S_FLOAT_MATRIX44 worldToPattern = orgl::kIdentityMatrix;  // "mW2Pt"
  f32 pattern = 0.0f;                                             // "fPtn"
  orgl::CPhysicallyBasedShaderParameter* base = nullptr;          // the pattern texture
  orgl::CDX11TexContext* textures[2] = {};                        // slots 26 and 27 (first entry)
};

struct SStageTerrainPass {
  orgl::CDX11SynergisticGraphicsContext* context = nullptr;
  const orgl::CTerrainDisplayList* displayList = nullptr;
  SStageDrawTarget* target = nullptr;
  // The render context's current shader object (ended and replaced by the passes).
  orgl::CShader** currentShader = nullptr;
  // The pass record's texture for the shader's slot 7.
  const orgl::S_TEXTURE_BINDING* passTexture = nullptr;
  orgl::CResource* passTextureHolder = nullptr;
  const SStagePatternProjector* projector = nullptr;
};

class CStageTerrain {
 public:
  static constexpr u32 kSlots = 4;
  static constexpr u32 kNoParameter = 0xFFFFFFFFu;
  static constexpr u32 kAllocTag = 45;

  struct SSlot {
    orgl::CPhysicallyBasedBlendMapTerrainShader* shader = nullptr;
    u32 patternMatrix = kNoParameter;  // "mW2Pt"
    u32 patternValue = kNoParameter;   // "fPtn"
  };

  // Null when the allocation fails (a null allocator is the system object's).
  // Installs the terrain collision reader.
  [[nodiscard]] static CStageTerrain* Create(orgl::IMemoryAllocator* allocator,
                                             orgl::IMemoryAllocator* shaderFileAllocator);
  static void Destroy(CStageTerrain* terrain);

  // Loaders of one terrain-file section each.
  [[nodiscard]] bool LoadTerrain(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range);
  // Slots 0, 2 and 3; true when the slot got a shader.
  [[nodiscard]] bool LoadShader(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range, u32 slot);
  // The engine terrain takes slot 0's shader.
  [[nodiscard]] bool BindShader();
  [[nodiscard]] bool LoadTextureA(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range);
  [[nodiscard]] bool LoadTextureB(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range);
  [[nodiscard]] bool LoadTextureC(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range);

  // The whole terrain file (its top table over `source`) in file order;
  // `aborted` (may be null) is asked before each step and stops the load.
  using AbortTest = bool (*)(void* context);
  [[nodiscard]] bool LoadStageTerrainFile(orgl::CDX11GraphicsDevice* device, ISTBSource* source,
                                          AbortTest aborted = nullptr, void* abortContext = nullptr);

  void UpdateView(orgl::CTerrainDisplayList* displayList, const orgl::S_CAMERA& camera, u32 stage);
  void UpdateViewNoLod(orgl::CTerrainDisplayList* displayList, const orgl::S_CAMERA& camera);
  // A display list sized for the terrain (null without one); one reference.
  [[nodiscard]] orgl::CTerrainDisplayList* CreateDisplayList() const;

  // The depth pass (slot 0) into two colour targets on a depth surface
  // (null: the current one).
  void DrawDepthPass(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services,
                     orgl::CDX11Surface* const colour[2], orgl::CDX11Surface* depth);
  // Slot 0 or 2: stencil-marked pattern drawing; the stencil state is restored.
  void DrawPatternPass(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services);
  // Slot 3; no state is restored.
  void DrawShadowPass(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services);

  orgl::CBlendMapTerrain* GetTerrain() const { return m_terrain; }
  const SSlot& GetSlot(u32 i) const { return m_slots[i < kSlots ? i : 0]; }
  orgl::CDX11TexContext* GetTextureA() const { return m_textureA; }
  orgl::CDX11TexContext* GetTextureB() const { return m_textureB; }
  orgl::CDX11TexContext* GetTextureC() const { return m_textureC; }
  const orgl::S_FLOAT_MATRIX44& GetProjection() const { return m_projection; }
  // Pattern passes (slots 0 and 2) that drew with a shader.
  u64 GetPatternPassesDrawn() const { return m_patternPassesDrawn; }

 private:
  CStageTerrain() = default;
  ~CStageTerrain() = default;
  [[nodiscard]] bool LoadTextureSet(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range,
                                    orgl::CDX11TexContext** out);
  // The slot's shader attached as the terrain's current one; false when
  // there is nothing to draw with.
  bool SetCurrentShader(u32 slot);
  // Draws with the pattern inputs bound; `pattern` also writes the
  // projector's matrix, value and holder textures.
  void DrawPatterned(u32 slot, const SStageTerrainPass& pass, IStageRenderServices* services, bool pattern);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_shaderFileAllocator = nullptr;  // null: the file heap
  orgl::CBlendMapTerrain* m_terrain = nullptr;
  SSlot m_slots[kSlots];
  orgl::CDX11TexContext* m_textureA = nullptr;
  orgl::CDX11TexContext* m_textureB = nullptr;
  orgl::CDX11TexContext* m_textureC = nullptr;
  orgl::S_FLOAT_MATRIX44 m_projection = orgl::kIdentityMatrix;
  u64 m_patternPassesDrawn = 0;
};

// The engine terrain's collision reader: the height map of a terrain file.
orgl::CResource* CreateTerrainCollisionReader(orgl::IInputStream* stream, orgl::IMemoryAllocator* allocator);
