#pragma once
// The mesh submitters: per mesh of a posed model object, per submesh the
// bone palette, material, texture set and parameter set go into the shader
// (each only when it differs from what the draw state remembers), the
// shader commits, and the draws are recorded with the context's cached
// declaration and index stream. Drawing code fills an S_MESH_DRAW per
// model and keeps it across the model's meshes.
#include "engine/core/resource.h"
#include "engine/scene/model_object.h"

namespace orgl {

class CDX11SynergisticGraphicsContext;
class CDX11TexContext;
class CDX11VertexStream;
class CShader;

// The per-model record game drawing code fills: where the skinning palette
// lies and how many instances each palette mode draws.
struct S_DRAW_INSTANCE {
  struct S_MODE {
    u16 count;
    u16 start;  // in instances, the offset of the per-instance streams
  };
  const u8* paletteBase;    // bone palette rows, null for none
  const void* extraData;    // parameters of source kind 2
  S_MODE modes[2];
  u8 rowsPerBone;           // 16-byte rows
  u8 paletteKind;           // 2: two palettes a bone
};
constexpr u8 kPaletteKindDouble = 2;

// The per-instance vertex streams of an instanced model (its object's
// instanceStreams): each copied from its CPU data when dirty, then bound
// per instance.
class CInstanceStreams : public CResource {
 public:
  static constexpr u32 kMaxStreams = 4;
  struct S_STREAM {
    CDX11VertexStream* stream;  // one reference
    const void* data;           // the CPU copy, `bytes` long
    u32 bytes;
    u32 stride;
    u8 slot;
    u8 dirty;
  };
  // One reference; null when allocation fails. A null allocator is the
  // system object's.
  [[nodiscard]] static CInstanceStreams* Create(IMemoryAllocator* allocator);
  void Destroy() override;
  // Takes a reference on the stream; false when all slots are used.
  bool AddStream(CDX11VertexStream* stream, const void* data, u32 bytes, u32 stride, u32 slot);

  IMemoryAllocator* m_allocator = nullptr;
  u32 m_count = 0;
  S_STREAM m_streams[kMaxStreams] = {};

 private:
  CInstanceStreams() = default;
  ~CInstanceStreams() override = default;
};

struct S_MESH_DRAW {
  const S_MODEL_MESH* mesh = nullptr;
  // The object's instanceStreams, when set, is a CInstanceStreams and makes
  // every draw instanced.
  const S_MODEL_OBJECT* model = nullptr;
  const S_DRAW_INSTANCE* instance = nullptr;
  const S_DRAW_INSTANCE* lastInstance = nullptr;
  const S_MODEL_JOINT_PALETTE* lastPalette = nullptr;
  const S_MODEL_MATERIAL* lastMaterial = nullptr;
  const S_MODEL_TEXTURE_SET* lastTextureSet = nullptr;
  const CResource* lastTextureContext = nullptr;
  u32 lastBaseTexture = 0;
  CShader* lastShader = nullptr;
  u32 mode = 0;  // 0 or 1: which instance counter; 1 also sets the alpha reference
};

// The model data that supplies tables for an index with kModelExternalIndex
// (the parent's), or the object's own; the index without the bit.
const CModelData* ModelTablesFor(const S_MODEL_OBJECT& object, u32* index);

// The submesh's joint palette into the shader's bone rows (from the palette
// at *cursor, which moves on, or from the bone and inverse-bind matrices).
void UploadSubmeshPalette(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                          const CModelData* modelData, const CModelData* sourceModelData, const u8** cursor);
// The same for a mesh bound to a node set of `nodeCount` nodes.
void UploadBoundSubmeshPalette(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                               const CModelData* modelData, const CModelData* sourceModelData, const u8** cursor,
                               u32 nodeCount);
// The submesh's parameter set into the shader's constants; records whose
// slot, type or count the shader's tables do not hold are skipped.
void ApplySubmeshParameters(const S_MESH_DRAW& draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                            const CModelData* modelData);
// The same over one parameter set; source kind 2 takes `extraData` when set.
void ApplyParameterSet(const S_MODEL_PARAMETER_SET& set, CShader* shader, const void* extraData);
// Copies dirty per-instance streams and binds them for the current mode.
void RefreshInstanceStreams(const S_MESH_DRAW& draw, CDX11SynergisticGraphicsContext* context);

// The material (and, in mode 1, the alpha reference) when it or the shader changed.
void ApplySubmeshMaterial(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                          const CModelData* modelData, const CModelData* sourceModelData);
// Declaration, index stream, vertex streams and one draw per range.
void SubmitSubmeshDraws(const S_MESH_DRAW& draw, const S_MODEL_SUBMESH& submesh,
                        CDX11SynergisticGraphicsContext* context, const CModelData* modelData);

void SubmitMesh(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader);
void SubmitMeshAlphaRef(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader);
void SubmitBoundMesh(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader);
void SubmitBoundMeshAlphaRef(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader);

}  // namespace orgl
