/*
 * Merges several model files, with their textures, into one model file and at most one texture
 * file. Create allocates the combiner and its work objects as one block and runs the merge there;
 * the size getters and Write then only read the result. A single part skips the merge and its
 * bytes are copied through unchanged. For more parts the texture output is a built atlas, one
 * part's file passed through, or nothing. The working lists need SetAllocator before they can
 * grow.
 */
#include "engine/scene/model_combiner.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/core/system.h"
#include "engine/scene/model_combiner_internal.h"

namespace orgl {

using namespace scenegraphutil;

namespace scenegraphutil {

void CMcMeshPiece::SetAllocator(IMemoryAllocator* allocator) {
  palette.SetAllocator(allocator);
  elements.SetAllocator(allocator);
  vertexRanges.SetAllocator(allocator);
  remap.SetAllocator(allocator);
  indexRanges.SetAllocator(allocator);
}

void CMcMeshPiece::Release() {
  indexRanges.Release();
  remap.Release();
  vertexRanges.Release();
  elements.Release();
  palette.Release();
}

void CMcMeshGroup::SetAllocator(IMemoryAllocator* allocator) {
  for (auto& list : lists) list.SetAllocator(allocator);
}

void CMcMeshGroup::Release() {
  for (auto& list : lists) list.Release();
}

template <typename T>
T* CMcObjectList<T>::Append() {
  // The list's own allocator doubles as the new object's, so a list without one cannot append.
  // Room is reserved before the object is made; otherwise a failed append would leave it without
  // an owner.
  IMemoryAllocator* allocator = m_items.GetAllocator();
  if (!allocator || !m_items.Reserve(m_items.GetCount() + 1)) return nullptr;
  T* object = NewObject<T>(allocator, kAllocTagModelFile);
  if (!object) return nullptr;
  object->SetAllocator(allocator);
  m_items.Append(object);  // room was reserved
  return object;
}

template <typename T>
void CMcObjectList<T>::Release() {
  // Releases what each object holds, then the object, and the pointer array last, since the loop
  // still reads it.
  for (T* object : m_items) {
    object->Release();
    DeleteObject(m_items.GetAllocator(), object);
  }
  m_items.Release();
}

// The member templates are defined in this source only, so other sources can link against just
// these three types.
template class CMcObjectList<CMcMeshPiece>;
template class CMcObjectList<CMcMeshGroup>;
template class CMcObjectList<CMcAtlas>;

void CMcTextureAtlas::SetAllocator(IMemoryAllocator* allocator) {
  atlases.SetAllocator(allocator);
  slotMap.SetAllocator(allocator);
  rects.SetAllocator(allocator);
}

void CMcTextureAtlas::Release() {
  rects.Release();
  slotMap.Release();
  atlases.Release();
}

CMcModelBuilder::CMcModelBuilder() {
  for (u32 i = 0; i < 4; ++i) {
    // An inverted, empty box, so that the first point replaces both ends: for a coordinate of 5,
    // the smaller of the float maximum and 5 is 5, and so is the larger of its negative and 5.
    boundsMin[i] = std::numeric_limits<f32>::max();
    boundsMax[i] = -std::numeric_limits<f32>::max();
  }
}

void CMcModelBuilder::SetAllocator(IMemoryAllocator* allocator) {
  pieces.SetAllocator(allocator);
  groups.SetAllocator(allocator);
  for (auto* list : {&onun1, &vnun}) list->SetAllocator(allocator);
  recordJoints.SetAllocator(allocator);
  textureSets.SetAllocator(allocator);
  textureEntries.SetAllocator(allocator);
  for (auto* list : {&skeletons, &materials, &parameterSets, &matrices, &onun2, &volumes, &snun})
    list->SetAllocator(allocator);
  finals.SetAllocator(allocator);
  slots.SetAllocator(allocator);
}

void CMcModelBuilder::Release() {
  slots.Release();
  finals.Release();
  for (auto* list : {&snun, &volumes, &onun2, &matrices, &parameterSets, &materials, &skeletons}) list->Release();
  textureEntries.Release();
  textureSets.Release();
  recordJoints.Release();
  vnun.Release();
  onun1.Release();
  groups.Release();
  pieces.Release();
}

}  // namespace scenegraphutil

namespace {

IMemoryAllocator* DefaultAllocator() { return g_pSystem ? g_pSystem->GetAllocator() : nullptr; }

bool HasTextureFile(const S_MODEL_COMBINER_DESC& desc, u32 part) {
  // Either array may be null as a whole, and a size of 0 or a null entry counts as no texture.
  return desc.textureFileSizes && desc.textureFileSizes[part] != 0 && desc.textureFileData &&
         desc.textureFileData[part];
}

}  // namespace

CModelCombiner* CModelCombiner::Create(const S_MODEL_COMBINER_DESC* desc, IMemoryAllocator* allocator) {
  if (!allocator) allocator = DefaultAllocator();
  if (!allocator || !desc || desc->partCount == 0 || !desc->modelFileData || !desc->modelFileSizes) return nullptr;
  const bool combining = desc->partCount >= 2;
  // One allocation holds the combiner and, for two or more parts, the builder, size table and
  // atlas right behind it, so a single Free returns everything.
  const u64 size = sizeof(CModelCombiner) +
                   (combining ? sizeof(CMcModelBuilder) + sizeof(CMcSizeTable) + sizeof(CMcTextureAtlas) : 0);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagModelFile);
  u8* block = static_cast<u8*>(allocator->Alloc(size, &info));
  if (!block) return nullptr;

  CModelCombiner* combiner = new (block) CModelCombiner();
  combiner->m_allocator = allocator;
  // Copies the pointers, not the files behind them; Write still reads those, so the caller must
  // keep them alive.
  combiner->m_desc = *desc;
  combiner->m_refCount = 1;
  if (!combining) return combiner;

  // No padding is added between the objects, so each running offset has to suit the next object's
  // alignment.
  static_assert(sizeof(CModelCombiner) % alignof(CMcModelBuilder) == 0);
  static_assert(sizeof(CMcModelBuilder) % alignof(CMcSizeTable) == 0);
  static_assert((sizeof(CModelCombiner) + sizeof(CMcModelBuilder) + sizeof(CMcSizeTable)) %
                    alignof(CMcTextureAtlas) ==
                0);
  u8* at = block + sizeof(CModelCombiner);
  combiner->m_builder = new (at) CMcModelBuilder();
  at += sizeof(CMcModelBuilder);
  combiner->m_sizes = new (at) CMcSizeTable{};
  at += sizeof(CMcSizeTable);
  combiner->m_atlas = new (at) CMcTextureAtlas();
  bool combined;
  {
    CCombine combine(combiner);  // frees the parsed files before a failure frees the block
    combined = combine.Run();
  }
  if (!combined) {
    combiner->Destroy();
    return nullptr;
  }
  return combiner;
}

void CModelCombiner::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  // Builder and atlas were constructed in place inside the block, so their destructors are called
  // by hand and neither is freed on its own.
  if (m_builder) {
    m_builder->Release();
    m_builder->~CMcModelBuilder();
  }
  if (m_atlas) {
    m_atlas->Release();
    m_atlas->~CMcTextureAtlas();
  }
  this->~CModelCombiner();
  allocator->Free(this);
}

u32 CModelCombiner::GetModelFileSize() const {
  if (m_desc.partCount == 0) return 0;
  if (m_desc.partCount == 1) return m_desc.modelFileSizes[0];
  return m_sizes->total;
}

u32 CModelCombiner::GetTextureFileSize() const {
  if (m_desc.partCount == 0) return 0;
  if (m_desc.partCount == 1) return HasTextureFile(m_desc, 0) ? m_desc.textureFileSizes[0] : 0;
  // Same order of choice as in Write: a built atlas wins over a passed-through part.
  if (m_atlasBuilt) return m_atlas->fileSize;
  if (m_passThroughPart >= 0) return m_desc.textureFileSizes[m_passThroughPart];
  return 0;
}

bool CModelCombiner::Write(CByteArrayOutputStream* model, CByteArrayOutputStream* texture) const {
  if (m_desc.partCount == 0 || !model) return false;
  if (m_desc.partCount == 1) {
    const u32 modelSize = m_desc.modelFileSizes[0];
    if (model->Write(m_desc.modelFileData[0], 0, modelSize) != modelSize) return false;
  } else {
    CWriter writer(this, model);
    if (!writer.Run()) return false;
    if (m_atlasBuilt) {
      // By now the model has been written, so a false return can leave a complete model without
      // its texture.
      if (!texture) return false;
      CAtlasWriter atlasWriter(*m_atlas, texture);
      return atlasWriter.Run();
    }
  }
  // A negative part means no texture, and the texture stream may then be null; otherwise a missing
  // stream or a short write fails.
  const i32 texturePart = m_desc.partCount == 1 ? (HasTextureFile(m_desc, 0) ? 0 : -1) : m_passThroughPart;
  if (texturePart < 0) return true;
  const u32 textureSize = m_desc.textureFileSizes[texturePart];
  return texture && texture->Write(m_desc.textureFileData[texturePart], 0, textureSize) == textureSize;
}

}  // namespace orgl
