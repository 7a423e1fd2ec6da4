#pragma once
// Figure beams: flat textured bands stretched between two points of a
// character (a cord between two hands). Each beam is a plane figure whose
// long axis runs from one point to the other and whose texture repeats every
// 4 units of length. CFigurePool holds up to 32 for the battle; characters
// take two each, place them every frame, and CFigureLayer draws the visible
// ones in one pass of the battle scene.
//
// Per frame: SetBeam on the taken beams, RefreshVertices, then Draw.
#include "engine/core/maths.h"
#include "engine/shader/figure.h"
#include "game/data/resources/resource_services.h"
#include "game/effect/model_set_draw_list.h"

namespace orgl {
class CDX11TexContext;
class CShader;
}  // namespace orgl

class CFigureBeam : public orgl::CFigureBase {
 public:
  static constexpr u32 kVertexBytes = orgl::CFigurePlane::kVertexBytes;
  static constexpr u32 kVertices = orgl::CFigurePlane::kVertices;
  static constexpr u32 kStreamBytes = orgl::CFigurePlane::kStreamBytes;
  // The texture repeats every this many units along the beam.
  static constexpr f32 kTextureRepeatLength = 4.0f;
  enum Corner : u32 { kTopLeft, kBottomLeft, kTopRight, kBottomRight };

  // One reference; null when memory or a resource fails. A null allocator
  // is the system object's; a temporary allocator, when given, holds the
  // vertices while a static stream is made from them.
  [[nodiscard]] static CFigureBeam* Create(orgl::CDX11GraphicsDevice* device, orgl::IMemoryAllocator* allocator,
                                           u32 colour, f32 width, f32 height, orgl::IMemoryAllocator* temporary);
  [[nodiscard]] bool Init(orgl::CDX11GraphicsDevice* device, u32 colour, f32 width, f32 height,
                          orgl::IMemoryAllocator* temporary);
  // Places the beam from a to b; points that coincide keep the previous
  // placement (the beam has no direction then).
  void SetBeam(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b);
  // The six vertices with the current corners; false for null memory.
  bool FillVertices(void* memory) const;
  // Lock, fill, unlock.
  bool RewriteVertices();
  bool Draw(orgl::CDX11GraphicsDevice* device) override;
  u32 GetKind() const override { return orgl::CFigurePlane::kKind; }

  orgl::S_FLOAT_MATRIX44 m_world = orgl::kIdentityMatrix;
  f32 m_width = 0.0f;
  f32 m_height = 0.0f;
  f32 m_vExtent = 1.0f;
  orgl::S_FLOAT_VECTOR2 m_corners[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  i32 m_poolSlot = -1;
  u8 m_inUse = 0;
  u8 m_visible = 0;
};

// The beams' texture set (archive file 11814).
constexpr u32 kFigureTextureFile = 11814;
// Loads it (inflated) unless loaded; whether it exists afterwards.
[[nodiscard]] bool LoadFigureTextures();
orgl::CDX11TexContext* GetFigureTextures();

// Where the pool takes its device (the engine's when empty) and the beam
// shader (the scene root's figure-beam shader; none: beams draw nothing),
// filled by the battle presentation.
struct SFigureSeams {
  orgl::CDX11GraphicsDevice* (*device)() = nullptr;
  orgl::CShader* (*beamShader)() = nullptr;
};
extern SFigureSeams g_FigureSeams;

class CFigurePool {
 public:
  static constexpr u32 kSlots = 32;
  static constexpr u32 kBeamColour = 0xFFFFFFFFu;
  static constexpr f32 kBeamWidth = 2.0f;
  static constexpr f32 kBeamHeight = 4.0f;
  // Blend word the beams draw with on every target.
  static constexpr u32 kBlendWord = 0x554400;

  // Null allocator: the system object's. False when memory is short (the
  // global pointer is then null). Asserts no pool exists.
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator);
  static void Destroy();
  static CFigurePool* Get();

  // Releases every beam and the texture set.
  void ReleaseAll();
  bool HasBeams() const { return m_created != 0; }
  // A created beam not in use, else a new one in the first empty slot;
  // null when all 32 are in use or a new one cannot be made. The caller
  // sets the in-use flag.
  CFigureBeam* Take();
  // Every beam: V extent into both bottom corners, vertices rewritten.
  void RefreshVertices();
  // Draws the visible beams with the beam shader and the texture set.
  void Draw(orgl::CDX11GraphicsDevice* context);

  u32 CreatedCount() const { return m_created; }
  // Whether `beam` is one of this pool's: a beam taken from a pool that has
  // since been destroyed is gone with it.
  bool Holds(const CFigureBeam* beam) const {
    for (const CFigureBeam* b : m_beams)
      if (b && b == beam) return true;
    return false;
  }
  CFigureBeam* Slot(u32 i) const { return i < kSlots ? m_beams[i] : nullptr; }

 private:
  CFigurePool() = default;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CShader* m_shader = nullptr;
  CFigureBeam* m_beams[kSlots] = {};
  u32 m_created = 0;
  // The shader's dynamic constants read from byte 64 of this block.
  alignas(16) u8 m_dynamic[64 + 6144] = {};
};

// Stores a world matrix as three transposed rows (a 4 x 3 block) at group
// `index` of a dynamic constant block handed to UpdateDynamicVertexRange.
void SetDynamicMeshMatrix(u8* dynamicBlock, u32 index, const orgl::S_FLOAT_MATRIX44& world);

// The scene coordinator drawing the pool in the battle scene's pass; its
// list is never filled.
class CFigureLayer : public CModelSetDrawList {
 public:
  void Draw(orgl::CScene* scene) override;
};
extern CFigureLayer g_FigureLayer;
// The view lists' draw of the layer; `layer` is the CFigureLayer's address.
void CallFigureLayerDraw(orgl::CScene* scene, u64 layer);

// The resource manager's figure-plane slot: makes the pool, loads the beam
// textures while a battle loads, releases everything at the end.
class CFigurePoolLoads final : public IResourcePendingLoads {
 public:
  void Create() override;
  [[nodiscard]] bool ProcessPending() override;
  void Stop() override;
};
