#pragma once
// The draw list of small model sets drawn outside the battle passes (the
// screen bursts, the figure layer): whole model objects go into a model
// draw list by depth bucket, the list is closed, and its scene-coordinator
// Render draws the opaque range unblended, then the translucent range
// blended with alpha test greater-than 100.
//
// Per frame: BeginFrame, AddModel any number of times, Close, Render.
#include "engine/scene/model_object.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/model_draw_list.h"

namespace orgl {
class CDX11SynergisticGraphicsContext;
}  // namespace orgl

class CModelSetDrawList : public CModelDrawList {
 public:
  enum class Variant : u8 { kBase, kBurst };
  static constexpr u32 kTranslucentAlphaRef = 100;

  explicit CModelSetDrawList(Variant variant = Variant::kBase) : m_variant(variant) {}
  ~CModelSetDrawList() override;

  // Buckets, the entry block (items x 16 sections) and an arena of `records`
  // item records. False (nothing kept) when memory is short.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, u32 buckets, u32 items, u32 records);
  void Release();
  // False when the list is already open or was never initialised.
  [[nodiscard]] bool BeginFrame();
  // Mode: kSplitByCounts, kSplitAllTranslucent or kSplitAllOpaque. An item
  // that does not fit the list's room is skipped (false).
  bool AddModel(const orgl::CModelObject* model, u32 bucket, u16 mode, u8 lod, u16 flags, i16 offset1, i16 offset2,
                u64 user);
  // AddModel's second half, for a mesh group already described.
  bool AddMesh(const SDrawMesh& mesh, u32 bucket, u16 mode, u16 flags, i16 offset2);
  // Sorts the frame's items into the two ranges and rewinds the arena.
  void Close();

  // The scene coordinator's draw: the base variant sets depth test and the
  // alpha function itself; the burst variant leaves them to its caller.
  void Draw(orgl::CScene* scene) override;
  // One range: the cull mode in force before it is put back afterwards.
  void DrawRange(orgl::CScene* scene, const SDrawRange& range, u32 passKind);

  u32 ItemCount() const { return m_meshCount; }
  u32 SkippedCount() const { return m_skipped; }

 private:
  Variant m_variant;
  orgl::IMemoryAllocator* m_arenaAllocator = nullptr;
  u32* m_arenaWords = nullptr;
  SDrawMesh* m_meshes = nullptr;
  u32 m_meshCapacity = 0;
  u32 m_meshCount = 0;
  u32 m_skipped = 0;
  u32 m_frame = CDrawWordStack::kNoFrame;
  f32 m_depthStep = 0.0f;
  CDrawWordStack m_arena;
  SDrawContext m_context;
};

// Writes colour x factor0 and colour x factor1 into constants 0 and 1 of
// the draw object, only when the colour changed.
struct SMaterialColourObject {
  orgl::S_FLOAT_VECTOR4 colour{-1.0f, -1.0f, -1.0f, -1.0f};
  orgl::S_FLOAT_VECTOR4 factor[2] = {};
  orgl::S_FLOAT_VECTOR4 constants[2] = {};
  u32 dirtyMask = 0;
};
void SetMaterialColor(SMaterialColourObject* object, const orgl::S_FLOAT_VECTOR4& colour);

// Makes `shader` the scene's override shader: the old one ends, the new one
// begins (its answer; true for null).
[[nodiscard]] bool SetSceneOverrideShader(orgl::CScene* scene, orgl::CShader* shader);
orgl::CShader* GetSceneOverrideShader(const orgl::CScene* scene);
