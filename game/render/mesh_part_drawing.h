#pragma once
// The part drawer of the model draw lists: per sub-mesh of a part, the bone
// palette (skipped when the same record, palette and shader follow each
// other), the colour controller (tint, material index, stencil reference),
// the transform block (skipped while descriptor, source and count repeat),
// the sub-mesh's parameters, the commit and the draw. Indices read from
// model data are checked against their tables: a bad one skips the sub-mesh.
#include "engine/core/maths.h"
#include "game/render/draw_list_drawing.h"

namespace orgl {
class CModelData;
class CShader;
struct S_MODEL_MESH;
struct S_MODEL_SUBMESH;
struct S_MODEL_MATERIAL;
}  // namespace orgl

class CRenderSystem;

// The game's colour palette: eighteen tints (red, green, blue used; index
// 0 means none) and two colour-controller pairs. A new palette has no tints
// (every index draws untinted) and both pairs at the colour controller's
// own defaults, "A" black and "M" white, until its tables are set.
class CModelColorPalette {
 public:
  static constexpr u32 kTints = 18;
  static constexpr u32 kControllers = 2;

  CModelColorPalette();
  // The first `count` rows (at most 18); the rows past them stay without tint.
  void SetTints(const f32 (*tints)[4], u32 count);
  void SetControllerColours(const f32 (*a)[3], const f32 (*m)[3], u32 count);
  // Null for index 0 and for indices past the rows set (drawn untinted).
  const f32* Tint(u32 index) const { return index >= 1 && index < m_tintCount ? m_tints[index] : nullptr; }
  // Indices past the pairs read pair 0.
  const f32* ColourA(u32 index) const { return m_a[index < kControllers ? index : 0]; }
  const f32* ColourM(u32 index) const { return m_m[index < kControllers ? index : 0]; }

 private:
  [[maybe_unused]] u8 m_head[24] = {};
  f32 m_tints[kTints][4] = {};
  [[maybe_unused]] u8 m_gap[1112 - 24 - kTints * 16] = {};
  f32 m_a[kControllers][3] = {};
  f32 m_m[kControllers][3] = {};
  u32 m_tintCount = 0;
  friend struct SModelColorPaletteLayout;
};
// The palette the colour controller reads; null draws untinted with pair-0 colours of zero.
extern CModelColorPalette* g_pModelColorPalette;
// The palette singleton, made with the game's resources: Create returns
// the one there is (or null when it cannot be made); Destroy frees the one
// Create made and clears g_pModelColorPalette.
CModelColorPalette* CreateModelColorPalette();
void DestroyModelColorPalette();

// Palette copy rows: three float4 per slot, 128 slots.
inline constexpr u32 kPaletteSlots = 128;
// Writes the first three columns of m as rows into slot i; slots past the copy are ignored.
void SetPaletteMatrix(orgl::S_FLOAT_VECTOR4* palette, u32 slot, const orgl::S_FLOAT_MATRIX44& m);
// 3 x count float4 rows into the shader's bone block (block 0) or its
// previous-frame block (block 4); counts past 128 matrices are cut.
void UploadSkinMatrices(orgl::CShader* shader, u32 count, const void* data);
void UploadPreviousSkinMatrices(orgl::CShader* shader, u32 count, const void* data);

// The matrix layout word of the skinning state: 96 for skinning mode 1
// with three rows a matrix, 160 for mode 1 otherwise, 32 for other modes.
u32 SkinningLayout(u8 skinningMode, u8 rowsPerMatrix);

// *skin: the skinning pointer (null without a skinning buffer), advanced
// past the matrices used. False when the sub-mesh's palette or one of its
// indices is not in its table (the sub-mesh is then skipped).
[[nodiscard]] bool SetupBonePalette(SDrawContext* context, const orgl::S_MODEL_SUBMESH& submesh, orgl::CShader* shader,
                                    const orgl::CModelData* primary, const orgl::CModelData* secondary,
                                    const u8** skin, u32 skinningWord);
[[nodiscard]] bool SetupBonePaletteNoMaterial(SDrawContext* context, const orgl::S_MODEL_SUBMESH& submesh,
                                              orgl::CShader* shader, const orgl::CModelData* primary,
                                              const orgl::CModelData* secondary, const u8** skin);
// The render record's four rows; with a palette tint (index 1-17) the
// fourth row's colour becomes tint scale x tint x 0.1, 0.05 or 1.0 by the
// record's 16-bit word at byte 60 (0, 1, other).
void TintRenderRecord(const orgl::S_MODEL_MATERIAL& record, const SDrawMesh& mesh, const CModelColorPalette* palette,
                      orgl::S_FLOAT_VECTOR4 rows[4]);
// False when a colour-controlled mesh's render record is not in its table.
[[nodiscard]] bool ApplyColorController(SDrawContext* context, const orgl::S_MODEL_SUBMESH& submesh,
                                        orgl::CShader* shader, const orgl::CModelData* primary,
                                        const orgl::CModelData* secondary);
void BindSubMeshParameters(SDrawContext* context, const orgl::S_MODEL_SUBMESH& submesh, orgl::CShader* shader,
                           const orgl::CModelData* primary);
// Copies changed instance streams in and binds them at the pass's first instance.
void BindInstanceStreams(SDrawContext* context, orgl::CShader* shader);

// The most parameter vectors a part's material hands to constant block 13.
inline constexpr u32 kMaterialConstantVectors = 1024;
// A kind-1 part's material parameter vectors (the count is the material's
// word 1) into constant block 13 of the shader's state manager ("vCtrl"),
// from the mesh's material set or, without one, from the model data the
// part names (the secondary data under binding bit 15). Counts past 1,024
// are cut; a material without vectors loads nothing. False when the
// material is not in its table (nothing loaded).
[[nodiscard]] bool LoadPartMaterialConstants(const SDrawMesh& mesh, orgl::CShader* shader,
                                             const orgl::S_MODEL_MESH& part);
// The draw lists' material-constant seam: the context's mesh and part.
void LoadDrawnPartMaterialConstants(SDrawContext* context, orgl::CShader* shader);

// The part drawers the draw lists use (kind 1 and kinds 0 and 2).
void DrawMaterialMeshPart(SDrawContext* context, orgl::CShader* shader);
void DrawMeshPart(SDrawContext* context, orgl::CShader* shader);
