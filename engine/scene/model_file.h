#pragma once
// The model-file parser: indexes a model file that stays in memory. It checks
// the file header and the version of every chunk it knows and records a
// pointer to each chunk, section and record in typed lists, copying nothing.
// The model combiner reads its inputs this way.
#include <type_traits>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/scene/model_file_format.h"

namespace orgl {

constexpr u32 kAllocTagModelFile = 24;  // the model-file parser and the combiner

namespace scenegraphutil {

// A byte-array stream whose read position the parser also reads directly.
class CMcByteArrayInputStream : public CByteArrayInputStream {
 public:
  ~CMcByteArrayInputStream() override = default;
  // data + position, or null when the stream has no data.
  const u8* CurrentPointer() const { return GetData() ? GetData() + GetPosition() : nullptr; }
  u64 Remaining() const { return GetSize() - GetPosition(); }
};

// A growable list on an engine allocator. Items are moved by the
// allocator's reallocate, never constructed, so they must be plain data.
template <typename T>
class CMcArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr u64 kGrowStep = 64;

  CMcArray() = default;
  ~CMcArray() { Release(); }
  CMcArray(const CMcArray&) = delete;
  CMcArray& operator=(const CMcArray&) = delete;

  // Only while the list holds no items: they must go back where they came from.
  void SetAllocator(IMemoryAllocator* allocator) {
    if (!m_items) m_allocator = allocator;
  }
  IMemoryAllocator* GetAllocator() const { return m_allocator; }

  // Room for `needed` items, growing by whole steps of 64. False, with the
  // list unchanged, when there is no allocator or no memory.
  bool Reserve(u64 needed) {
    if (needed <= m_capacity) return true;
    if (!m_allocator) return false;
    const u64 capacity = m_capacity + ((needed - m_capacity + kGrowStep - 1) & ~(kGrowStep - 1));
    if (capacity < needed || capacity > ~u64{0} / sizeof(T)) return false;
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagModelFile);
    void* items = m_allocator->Realloc(m_items, capacity * sizeof(T), &info);
    if (!items) return false;
    m_items = static_cast<T*>(items);
    m_capacity = capacity;
    return true;
  }

  bool Append(const T& item) {
    if (!Reserve(m_count + 1)) return false;
    m_items[m_count++] = item;
    return true;
  }

  void Release() {
    if (m_items) m_allocator->Free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
  }

  u64 GetCount() const { return m_count; }
  u64 GetCapacity() const { return m_capacity; }
  T* GetItems() const { return m_items; }
  // Item i, or a value-initialised T when i is not below the count.
  T Get(u64 i) const { return i < m_count ? m_items[i] : T{}; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }

 private:
  IMemoryAllocator* m_allocator = nullptr;
  u64 m_count = 0;
  u64 m_capacity = 0;
  T* m_items = nullptr;
};

// One parsed model file. Every pointer points into the caller's bytes, which
// must outlive this object.
class CMcModelFile {
 public:
  using PointerList = CMcArray<const u8*>;

  CMcModelFile() = default;
  ~CMcModelFile() { Release(); }
  CMcModelFile(const CMcModelFile&) = delete;
  CMcModelFile& operator=(const CMcModelFile&) = delete;

  // True when every chunk was accepted. What was indexed before a failure
  // stays; a second parse starts from nothing.
  bool Parse(const void* data, u64 size, IMemoryAllocator* allocator);
  // Frees every list, the last first, and forgets every pointer.
  void Release();

  // The "GM1G" box; without one, the largest float in every component.
  void GetBoundingBox(f32 min[3], f32 max[3]) const;

  u32 GetMaterialCount() const;
  const u8* GetMaterial(u32 i) const;
  u32 GetTextureSetCount() const { return Count(m_sections[Slot(eMODEL_SECTION_TEXTURE_SETS)]); }
  const u8* GetTextureSet(u32 i) const { return m_sections[Slot(eMODEL_SECTION_TEXTURE_SETS)].Get(i); }
  u32 GetParameterSetCount() const { return Count(m_sections[Slot(eMODEL_SECTION_PARAMETER_SETS)]); }
  const u8* GetParameterSet(u32 i) const { return m_sections[Slot(eMODEL_SECTION_PARAMETER_SETS)].Get(i); }
  u32 GetVertexBufferCount() const { return Count(m_sections[Slot(eMODEL_SECTION_VERTEX_BUFFERS)]); }
  const u8* GetVertexBuffer(u32 i) const { return m_sections[Slot(eMODEL_SECTION_VERTEX_BUFFERS)].Get(i); }
  u32 GetVertexLayoutCount() const { return Count(m_sections[Slot(eMODEL_SECTION_VERTEX_LAYOUTS)]); }
  const u8* GetVertexLayout(u32 i) const { return m_sections[Slot(eMODEL_SECTION_VERTEX_LAYOUTS)].Get(i); }
  u32 GetJointPaletteCount() const { return Count(m_sections[Slot(eMODEL_SECTION_JOINT_PALETTES)]); }
  const u8* GetJointPalette(u32 i) const { return m_sections[Slot(eMODEL_SECTION_JOINT_PALETTES)].Get(i); }
  u32 GetIndexBufferCount() const { return Count(m_sections[Slot(eMODEL_SECTION_INDEX_BUFFERS)]); }
  const u8* GetIndexBuffer(u32 i) const { return m_sections[Slot(eMODEL_SECTION_INDEX_BUFFERS)].Get(i); }
  u32 GetSubmeshCount() const { return Count(m_sections[Slot(eMODEL_SECTION_SUBMESHES)]); }
  const u8* GetSubmesh(u32 i) const { return m_sections[Slot(eMODEL_SECTION_SUBMESHES)].Get(i); }
  u32 GetMeshGroupCount() const { return Count(m_sections[Slot(eMODEL_SECTION_MESH_GROUPS)]); }
  const u8* GetMeshGroup(u32 i) const { return m_sections[Slot(eMODEL_SECTION_MESH_GROUPS)].Get(i); }
  u32 GetMatrixCount() const;
  const u8* GetMatrix(u32 i) const;
  u32 GetVolumeCount() const { return Count(m_volumes); }
  const u8* GetVolume(u32 i) const { return m_volumes.Get(i); }
  u32 GetOnun1Count() const { return Count(m_onun1); }
  const u8* GetOnun1(u32 i) const { return m_onun1.Get(i); }
  u32 GetOnun2Count() const { return Count(m_onun2); }
  const u8* GetOnun2(u32 i) const { return m_onun2.Get(i); }
  u32 GetVnunCount() const { return Count(m_vnun); }
  const u8* GetVnun(u32 i) const { return m_vnun.Get(i); }
  u32 GetSnunCount() const { return Count(m_snun); }
  const u8* GetSnun(u32 i) const { return m_snun.Get(i); }

  // What the combiner takes over whole.
  const S_MODEL_FILE_HEADER& GetHeader() const { return m_header; }
  const u8* GetFileInfoChunk() const { return m_fileInfo; }
  // Word i of the "FM1G" body; 0 for words an older, shorter body lacks.
  u32 GetFileInfoWord(u32 i) const;
  const PointerList& GetSkeletons() const { return m_skeletons; }
  const u8* GetNm1gChunk() const { return m_nm1g; }
  const u8* GetExtraChunk() const { return m_extra; }
  const u8* GetMatrixChunk() const { return m_matrices; }
  const u8* GetGeometryChunk() const { return m_geometry; }

 private:
  class CParser;

  static constexpr u32 Slot(u32 sectionType) { return sectionType - eMODEL_SECTION_TEXTURE_SETS; }
  static u32 Count(const PointerList& list) {
    return list.GetCount() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(list.GetCount());
  }

  S_MODEL_FILE_HEADER m_header{};
  const u8* m_fileInfo = nullptr;
  const u8* m_nm1g = nullptr;
  const u8* m_extra = nullptr;
  const u8* m_matrices = nullptr;
  const u8* m_geometry = nullptr;
  const u8* m_materials = nullptr;  // section 1 body: its count word
  // The fourteen lists, in the order they are released backwards.
  PointerList m_skeletons;
  PointerList m_sections[kModelSectionTypeCount - 1];  // sections 2-9
  PointerList m_volumes;
  PointerList m_onun1;
  PointerList m_onun2;
  PointerList m_vnun;
  PointerList m_snun;
};

}  // namespace scenegraphutil
}  // namespace orgl
