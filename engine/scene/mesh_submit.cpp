/*
 * Turns a posed mesh into recorded draws. The public submitters share one loop that, for each
 * submesh found in the model's tables, uploads the bones, applies material, textures and
 * parameters, commits the shader and then draws. The S_MESH_DRAW carries what was last applied, so
 * repeated palettes, materials and texture sets can be skipped; the shader is remembered last,
 * because the palette and material steps still compare against the old one. Table look-ups give
 * null for an index outside the table, and the work that needs the entry is then left out.
 */
#include "engine/scene/mesh_submit.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

constexpr u32 kRowBytes = 16;
constexpr u32 kBindingVertexNodes = 10000;
constexpr u16 kBindingExternal = 0x8000;
constexpr u32 kAlphaFunction = 4;  // greater or equal
constexpr u32 kMaterialAlphaByte = 62;
constexpr u32 kMaterialSourceWord = 7;

template <class T>
const T* TableItem(const TModelTable<T>& table, u32 index) {
  return index < table.count ? &table.items[index] : nullptr;
}
template <class T>
T* TableItem(const TModelTable<T*>& table, u32 index) {
  return index < table.count ? table.items[index] : nullptr;
}

const CModelData* SourceModelData(const S_MODEL_OBJECT& object) {
  return object.parent ? object.parent->modelData : nullptr;
}

// The bone rows of `bones` palette entries from `rows` into mL2W.
void UploadBoneRows(CShader* shader, const void* rows, u32 registers) {
  CShaderStateManager* manager = shader->m_stateManager;
  CShaderParameterTable* transform = manager ? manager->GetTable(eST_TRANSFORM) : nullptr;
  if (!transform || registers == 0) return;
  transform->SetVectorArray(eTS_L2W, 0, std::min(registers, kBoneRegisters), static_cast<const f32*>(rows));
}

// Two sources feed the bone rows: ready rows at *cursor when the instance has a palette, otherwise
// matrices computed from the object's pose. Ready rows are uploaded each time, while computed ones
// are skipped if palette, instance and shader match the last call.
void UploadPalette(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader, const CModelData* modelData,
                   const CModelData* sourceModelData, const u8** cursor, const u32* nodeCount) {
  u32 index = submesh.jointPalette;
  const CModelData* tables = (index & kModelExternalIndex) ? sourceModelData : modelData;
  index &= ~kModelExternalIndex;
  const S_MODEL_JOINT_PALETTE* palette = tables ? TableItem(tables->GetJointPalettes(), index) : nullptr;
  const S_DRAW_INSTANCE* instance = draw->instance;
  // A bound mesh takes its bone count from the binding record, other meshes from the joint
  // palette; with neither the count is 0 and the cursor stays put.
  const u32 bones = nodeCount ? *nodeCount : palette ? palette->count : 0;
  if (cursor && *cursor && instance) {
    const u32 rows = instance->rowsPerBone;
    UploadBoneRows(shader, *cursor, std::min<u64>(u64{bones} * rows, kBoneRegisters));
    // The upload is capped but the advance is not, so the next submesh still finds its own rows.
    // With 20 bones, 3 rows and kind 2, up to 60 rows are uploaded and the cursor moves 20 * 2 * 3
    // * 16 = 1920 bytes.
    const u32 perBone = (instance->paletteKind == kPaletteKindDouble ? 2 : 1) * rows * kRowBytes;
    *cursor += u64{bones} * perBone;
  } else if (palette && draw->model && draw->model->boneMatrices &&
             (palette != draw->lastPalette || instance != draw->lastInstance || shader != draw->lastShader)) {
    const u32 count = std::min<u32>(palette->count, kMaxBones);
    alignas(16) S_FLOAT_VECTOR4 rows[kBoneRegisters];
    for (u32 j = 0; j < count; ++j) {
      S_FLOAT_MATRIX44 m;
      ComputeJointEntryMatrix(&m, *draw->model, palette->Entries()[j]);
      WriteMatrixColumns(reinterpret_cast<u8*>(&rows[3 * j]), m);
    }
    UploadBoneRows(shader, rows, 3 * count);
  }
  draw->lastInstance = instance;
  draw->lastPalette = palette;
}

const S_MODEL_MATERIAL* SubmeshMaterial(const S_MODEL_SUBMESH& submesh, const CModelData* modelData,
                                        const CModelData* sourceModelData) {
  // Bit 0 of the submesh flags picks the model's own materials over the parent's; the external bit
  // in the index is only masked off and decides nothing here.
  const CModelData* tables = (submesh.flags & 1) ? modelData : sourceModelData;
  return tables ? TableItem(tables->GetMaterials(), submesh.material & ~kModelExternalIndex) : nullptr;
}

void ApplyMaterial(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader, const CModelData* modelData,
                   const CModelData* sourceModelData, bool alphaReference) {
  const S_MODEL_MATERIAL* material = SubmeshMaterial(submesh, modelData, sourceModelData);
  if (!material) return;
  // The shader is part of the test because it receives the values: a different one has to be given
  // them even if the material is the same.
  if (material != draw->lastMaterial || shader != draw->lastShader) {
    u32 word;
    std::memcpy(&word, material->bytes + 4 * kMaterialSourceWord, 4);
    S_FLOAT_VECTOR4 colours[4];
    std::memcpy(colours, material->bytes, sizeof colours);
    shader->SetVertexSourceConfig(word, colours);
    draw->lastMaterial = material;
  }
  // Sits outside the change test, so in mode 1 it is set again for each submesh that has a
  // material.
  if (alphaReference && draw->mode == 1 && shader->m_context)
    shader->m_context->SetAlphaTestFunc(kAlphaFunction, material->bytes[kMaterialAlphaByte]);
}

void BindTextureSet(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader, const CModelData* modelData) {
  const S_MODEL_TEXTURE_SET* set = TableItem(modelData->GetTextureSets(), submesh.textureSet);
  if (!set) return;
  const S_MODEL_OBJECT& model = *draw->model;
  // The same set has to be bound again when the object's texture context or base texture differs,
  // since both go into the call with it.
  if (set == draw->lastTextureSet && model.textureContext == draw->lastTextureContext &&
      model.baseTexture == draw->lastBaseTexture)
    return;
  // The copy below reinterprets the set byte for byte as a stage list, which needs equal sizes.
  static_assert(sizeof(S_MODEL_TEXTURE_SET) == sizeof(S_TEXTURE_STAGE_LIST));
  S_TEXTURE_STAGE_LIST list;
  std::memcpy(&list, set, sizeof list);
  shader->SetTextureStageList(&list, static_cast<CDX11TexContext*>(model.textureContext), model.baseTexture);
  draw->lastTextureSet = set;
  draw->lastTextureContext = model.textureContext;
  draw->lastBaseTexture = model.baseTexture;
}

// The node count of the mesh's binding record, or null when it has none.
bool BindingNodeCount(const S_MODEL_MESH& mesh, const CModelData* modelData, const CModelData* sourceModelData,
                      u32* nodeCount) {
  // Bit 15 picks the parent's tables, and the rest is one number over two tables: below 10000 a
  // node set, from there on a vertex node set. So 0x8000 | 10003 means entry 3 of the parent's
  // vertex node sets.
  const CModelData* tables = (mesh.binding & kBindingExternal) ? sourceModelData : modelData;
  const u32 index = mesh.binding & ~u32{kBindingExternal};
  if (!tables) return false;
  if (index < kBindingVertexNodes) {
    const S_MODEL_NODE_SET* set = TableItem(tables->GetNodeSets(), index);
    if (!set) return false;
    *nodeCount = set->Word(4);
  } else {
    const S_MODEL_VERTEX_NODE_SET* set = TableItem(tables->GetVertexNodeSets(), index - kBindingVertexNodes);
    if (!set) return false;
    *nodeCount = set->Word(4);
  }
  return true;
}

enum : u32 { kSubmitBound = 1, kSubmitAlphaRef = 2 };

void Submit(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader, u32 how) {
  if (!draw || !draw->mesh || !draw->model || !draw->model->modelData || !shader || !context) return;
  const S_DRAW_INSTANCE* instance = draw->instance;
  const u32 mode = draw->mode & 1;
  // Zero counts in both modes do not stop the draw, but if just one is zero, that mode draws
  // nothing. With counts {0, 2}, mode 0 returns here and mode 1 refreshes the instance streams and
  // goes on.
  if (instance && (instance->modes[0].count || instance->modes[1].count)) {
    if (instance->modes[mode].count == 0) return;
    RefreshInstanceStreams(*draw, context);
  }
  const S_MODEL_MESH& mesh = *draw->mesh;
  const u8* cursor = nullptr;
  if (instance && instance->paletteBase) {
    // paletteStart counts bones: start 10 with 3 rows and a single palette is 10 * 3 * 16 = 480
    // bytes past the base.
    const u64 perBone = (instance->paletteKind == kPaletteKindDouble ? 2 : 1) * u64{instance->rowsPerBone} * kRowBytes;
    cursor = instance->paletteBase + perBone * mesh.paletteStart;
  }
  const CModelData* modelData = draw->model->modelData;
  const CModelData* source = SourceModelData(*draw->model);
  u32 nodeCount = 0;
  // A bound submission without a valid record draws nothing, as there is no bone count to upload
  // or advance by.
  if ((how & kSubmitBound) && !BindingNodeCount(mesh, modelData, source, &nodeCount)) return;
  const auto& submeshes = modelData->GetSubmeshes();
  for (u32 s = 0; s < mesh.submeshCount; ++s) {
    const S_MODEL_SUBMESH* submesh = TableItem(submeshes, mesh.Submeshes()[s]);
    if (!submesh) continue;
    UploadPalette(draw, *submesh, shader, modelData, source, &cursor, (how & kSubmitBound) ? &nodeCount : nullptr);
    ApplyMaterial(draw, *submesh, shader, modelData, source, how & kSubmitAlphaRef);
    BindTextureSet(draw, *submesh, shader, modelData);
    ApplySubmeshParameters(*draw, *submesh, shader, modelData);
    shader->CommitChanges();
    SubmitSubmeshDraws(*draw, *submesh, context, modelData);
    draw->lastShader = shader;
  }
}

}  // namespace

// ---- instance streams ----------------------------------------------------------------------------

CInstanceStreams* CInstanceStreams::Create(IMemoryAllocator* allocator) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CInstanceStreams), alignof(CInstanceStreams), &info);
  if (!memory) return nullptr;
  auto* streams = new (memory) CInstanceStreams();
  streams->m_allocator = allocator;
  streams->m_refCount = 1;
  return streams;
}

void CInstanceStreams::Destroy() {
  for (u32 i = 0; i < m_count; ++i)
    if (m_streams[i].stream) ReleaseResourceRef(m_streams[i].stream);
  // Copied out first, since the member may not be read after the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CInstanceStreams();
  allocator->Free(this);
}

bool CInstanceStreams::AddStream(CDX11VertexStream* stream, const void* data, u32 bytes, u32 stride, u32 slot) {
  if (m_count == kMaxStreams || !stream) return false;
  AddResourceRef(stream);
  // Only the data pointer is kept, so the CPU copy must stay valid while refreshes read it; dirty
  // starts at 1 so that the first refresh uploads it.
  m_streams[m_count++] = {stream, data, bytes, stride, u8(slot), 1};
  return true;
}

// ---- helpers -------------------------------------------------------------------------------------

const CModelData* ModelTablesFor(const S_MODEL_OBJECT& object, u32* index) {
  // The bit is cleared in either case, so the caller can use the index directly on the returned
  // tables; those are null when the bit asks for a parent that is not there.
  const bool external = *index & kModelExternalIndex;
  *index &= ~kModelExternalIndex;
  return external ? SourceModelData(object) : object.modelData;
}

// This and the material helper compare with draw->lastShader but do not set it. A caller going
// submesh by submesh sets it after both, as Submit does, or unchanged state is uploaded again.
void UploadSubmeshPalette(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                          const CModelData* modelData, const CModelData* sourceModelData, const u8** cursor) {
  UploadPalette(draw, submesh, shader, modelData, sourceModelData, cursor, nullptr);
}

void UploadBoundSubmeshPalette(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                               const CModelData* modelData, const CModelData* sourceModelData, const u8** cursor,
                               u32 nodeCount) {
  UploadPalette(draw, submesh, shader, modelData, sourceModelData, cursor, &nodeCount);
}

void ApplySubmeshParameters(const S_MESH_DRAW& draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                            const CModelData* modelData) {
  S_MODEL_PARAMETER_SET* set = TableItem(modelData->GetParameterSets(), submesh.parameterSet);
  if (set) ApplyParameterSet(*set, shader, draw.instance ? draw.instance->extraData : nullptr);
}

void ApplyParameterSet(const S_MODEL_PARAMETER_SET& set, CShader* shader, const void* extraData) {
  const S_MODEL_PARAMETER* records = const_cast<S_MODEL_PARAMETER_SET&>(set).Records();
  for (u32 r = 0; r < set.count; ++r) {
    const S_MODEL_PARAMETER& p = records[r];
    if (p.slot == CShader::kUnboundId) continue;
    const void* data = p.data;
    switch (p.sourceKind) {
      case 0:
        break;
      case 1:
        shader->SetModelParameter(p.slot, p.data, p.dataSize);
        continue;
      case 2:
        // Without extraData the record's own data is used. The size check below still measures
        // p.dataSize, so extraData must hold at least what the record's type and count need.
        if (extraData) data = extraData;
        break;
      default:
        continue;
    }
    // Ids of BindParameterTable: a table tag in bits 14-15 (0 the own table).
    const u32 tag = p.slot >> 14;
    // Tags 1 to 3 pick m_extraTables 0 to 2: slot 0x8005 has tag 2 and means slot 5 of
    // m_extraTables[1].
    CShaderParameterTable* table = tag == 0 ? shader->m_ownTable : shader->m_extraTables[tag - 1];
    const u32 slot = p.slot & 0x3FFF;
    if (!table || slot >= table->m_slotCount || !data) continue;
    const S_SHADER_PARAM& target = table->Slot(slot);
    // The range check on the type must come before the element size look-up, which is indexed by
    // it.
    if (p.type == eSPT_NONE || p.type >= eSPT_COUNT || u32(target.type) != p.type) continue;
    const u32 count = std::max<u32>(p.count, 1);
    // A count of 0 was raised to 1 above. Fewer elements than declared are accepted, more are not;
    // the product is taken in 64 bits so that it does not wrap before the comparison with the data
    // size.
    if (count > std::max<u32>(target.declaredCount, 1) || u64{count} * kShaderParamElementSize[p.type] > p.dataSize)
      continue;
    if (target.declaredCount == 0)
      table->SetValueOfType(slot, p.type, data);
    else
      table->SetArrayOfType(slot, p.type, count, data);
  }
}

void RefreshInstanceStreams(const S_MESH_DRAW& draw, CDX11SynergisticGraphicsContext* context) {
  CInstanceStreams* streams = static_cast<CInstanceStreams*>(draw.model ? draw.model->instanceStreams : nullptr);
  if (!streams) return;
  const u32 start = draw.instance ? draw.instance->modes[draw.mode & 1].start : 0;
  for (u32 i = 0; i < std::min(streams->m_count, CInstanceStreams::kMaxStreams); ++i) {
    CInstanceStreams::S_STREAM& s = streams->m_streams[i];
    if (!s.stream) continue;
    if (s.dirty && s.data) {
      const u32 bytes = std::min(s.bytes, s.stream->GetSize());
      // If the lock fails, dirty stays set and the next refresh tries again.
      if (void* to = s.stream->Lock(0, bytes, kLockWrite)) {
        std::memcpy(to, s.data, bytes);
        s.stream->Unlock();
        s.dirty = 0;
      }
    }
    // Bound even when clean, since the start instance can differ per draw: start 8 at stride 64 is
    // byte 512. SubmitSubmeshDraws later fills slots from 0 up to the layout's buffer count, so
    // per-instance slots must lie at or beyond that count.
    context->SetVertexStream(s.slot, s.stream, s.stride, start * s.stride, 0);
  }
}

void ApplySubmeshMaterial(S_MESH_DRAW* draw, const S_MODEL_SUBMESH& submesh, CShader* shader,
                          const CModelData* modelData, const CModelData* sourceModelData) {
  ApplyMaterial(draw, submesh, shader, modelData, sourceModelData, true);
}

void SubmitSubmeshDraws(const S_MESH_DRAW& draw, const S_MODEL_SUBMESH& submesh,
                        CDX11SynergisticGraphicsContext* context, const CModelData* modelData) {
  const S_MODEL_VERTEX_LAYOUT* layout = TableItem(modelData->GetVertexLayouts(), submesh.vertexLayout);
  const S_MODEL_INDEX_BUFFER* indices = TableItem(modelData->GetIndexBuffers(), submesh.indexBuffer);
  if (!layout || !indices) return;
  context->SetVertexDeclaration(layout->declaration);
  context->SetIndexStream(indices->stream);
  const auto& buffers = modelData->GetVertexBuffers();
  for (u32 k = 0; k < layout->bufferCount; ++k) {
    const S_MODEL_VERTEX_BUFFER* buffer = TableItem(buffers, layout->Buffers()[k]);
    if (buffer) context->SetVertexStream(k, buffer->stream, buffer->stride, buffer->offset);
  }
  // The object's streams, not the instance record, decide on instancing; without an instance
  // record the count is 0.
  const bool instanced = draw.model && draw.model->instanceStreams;
  const u32 instances = draw.instance ? draw.instance->modes[draw.mode & 1].count : 0;
  const S_MODEL_DRAW_RANGE* ranges = submesh.Ranges();
  for (u32 r = 0; r < submesh.rangeCount; ++r) {
    // Range starts are relative to the index buffer's base: start 36 with base 300 draws from
    // index 336.
    const S_MODEL_DRAW_RANGE& range = ranges[r];
    if (instanced)
      context->DrawIndexedInstanced(range.primitiveType, range.startIndex + indices->base, range.indexCount, instances);
    else
      context->DrawIndexed(range.primitiveType, range.startIndex + indices->base, range.indexCount);
  }
}

void SubmitMesh(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader) {
  Submit(draw, context, shader, 0);
}
void SubmitMeshAlphaRef(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader) {
  Submit(draw, context, shader, kSubmitAlphaRef);
}
void SubmitBoundMesh(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader) {
  Submit(draw, context, shader, kSubmitBound);
}
void SubmitBoundMeshAlphaRef(S_MESH_DRAW* draw, CDX11SynergisticGraphicsContext* context, CShader* shader) {
  Submit(draw, context, shader, kSubmitBound | kSubmitAlphaRef);
}

}  // namespace orgl
