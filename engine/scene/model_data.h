#pragma once
// The shared, read-only form of one model, built from an "_M1G" file in one
// pass over the stream into one zeroed block sized from the "FM1G" counts.
// Every carve from the block is checked against the room left, every count
// read from the file against the bytes its chunk still holds, and every
// index between tables at load; a file that breaks any of it is refused.
#include <atomic>
#include <cassert>
#include <memory>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/scene/model_file_format.h"
#include "engine/shader/shader_blocks.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11VertexStream;
class CDX11IndexStream;
class CDX11VertexDeclaration;
struct S_VERTEX_ELEMENT;

// h = first character, then + character k x 31^(k+1) for k = 0, 1, ...,
// stopping after the terminating zero or after `limit` characters.
u32 HashParameterName(const char* name, u32 limit);

// Count and records of one table.
template <class T>
struct TModelTable {
  u32 count = 0;
  T* items = nullptr;
  T* begin() const { return items; }
  T* end() const { return items + count; }
};

struct S_MODEL_INDEX_BUFFER {
  u32 base;  // added to every range start; 0 for loaded buffers
  CDX11IndexStream* stream;
};

struct S_MODEL_VERTEX_BUFFER {
  u32 stride;
  u32 offset;  // 0 for loaded buffers
  CDX11VertexStream* stream;
};

// bufferCount vertex-buffer indices follow the record.
struct S_MODEL_VERTEX_LAYOUT {
  CDX11VertexDeclaration* declaration;
  u32 bufferCount;
  const u32* Buffers() const { return reinterpret_cast<const u32*>(this + 1); }
  u32* Buffers() { return reinterpret_cast<u32*>(this + 1); }
};

// Bit 31 of an index selects the material-source object's tables.
constexpr u32 kModelExternalIndex = 0x80000000u;

// Entries: inverse-bind index, bone index a, bone index b.
struct S_MODEL_JOINT_PALETTE {
  u32 count;
  const S_MODEL_JOINT_ENTRY* Entries() const { return reinterpret_cast<const S_MODEL_JOINT_ENTRY*>(this + 1); }
};

struct S_MODEL_MATERIAL {
  u8 bytes[64];  // colours; word 7 the source word, byte 62 the alpha-test reference
};

// The texture-stage list a shader takes.
struct S_MODEL_TEXTURE_SET {
  u16 entryCount;  // at most 16
  u16 stageCount;
  i16 spMapEntry;
  u16 zero;
  u16 entries[16][6];  // first word: texture index; entries past the count zero
};
static_assert(sizeof(S_MODEL_TEXTURE_SET) == 200);

struct S_MODEL_DRAW_RANGE {
  u32 primitiveType;
  u32 firstVertex;
  u32 vertexCount;
  u32 startIndex;
  u32 indexCount;
};

// The file's head as it stands (bit 0 of the flags: the model's own material
// table), then its draw ranges.
struct S_MODEL_SUBMESH : S_MODEL_SUBMESH_HEAD {
  const S_MODEL_DRAW_RANGE* Ranges() const { return reinterpret_cast<const S_MODEL_DRAW_RANGE*>(this + 1); }
};
static_assert(sizeof(S_MODEL_SUBMESH) % 4 == 0);

struct S_MODEL_MESH {
  u32 nameHash;
  i16 resourceSlot;  // -1 until a scene resolves it
  u16 kind;          // 0, 2 plain; 1 bound to a node set; 3 not drawn by the default paths
  u8 flags;
  u8 twin;            // kind-1 groups: the matching mesh of the kind-0 group
  u16 binding;        // < 10000 node set, >= 10000 vertex-node set; bit 15 the material source's
  u32 paletteStart;
  u32 submeshCount;
  const u32* Submeshes() const { return reinterpret_cast<const u32*>(this + 1); }
};
static_assert(sizeof(S_MODEL_MESH) == 20);

struct S_MODEL_BONE {
  f32 scale[3];
  i32 parent;  // negative for a root
  f32 rotation[4];
  f32 position[3];
  f32 w;
};
static_assert(sizeof(S_MODEL_BONE) == 48);

struct S_MODEL_SKELETON {
  u32 flags;  // bit 0: bone records carry a scale
  u16 boneCount;
  u16 mapCountA;
  i16 mapCountB;
  u16 localBoneCount;
  const S_MODEL_BONE* bones;
  // A + B map entries; entries below A map a global bone id to its matrix (0xFFFF: the root).
  const u16* Map() const { return reinterpret_cast<const u16*>(this + 1); }
};
// A skeleton map entry without a matrix of its own.
inline constexpr u16 kUnmappedBone = 0xFFFF;

constexpr u32 kModelBoneRanges = 4;

struct S_MODEL_MESH_GROUP {
  const S_MODEL_SKELETON* skeleton;  // null when the group names none
  const S_MODEL_BONE* bones;
  u8 flag;  // bit 31 of the file's kind word
  u32 kind;
  u32 meshCountA;
  u32 meshCountB;
  u32 paletteTotal;
  // Minimum and extent of the internal inverse-bind indices, then of the external ones.
  u32 boneRanges[kModelBoneRanges];
  u32 skeletonIndex;  // as the file gives it; all ones for none
  // The head's third word: the palette mode of the detail level the group
  // draws (2 or more: the level's models get their full palette work, cloth
  // steps included).
  u32 paletteWord;
  S_MODEL_MESH* const* Meshes() const { return reinterpret_cast<S_MODEL_MESH* const*>(this + 1); }
  u32 MeshCount() const { return meshCountA + meshCountB; }
};

struct S_MODEL_MESH_GROUPS {
  u32 count;
  u32 kind0;
  u32 kind1;
  S_MODEL_MESH_GROUP* const* firstKind0;  // within `groups`, null when there are none
  S_MODEL_MESH_GROUP* const* firstKind1;
  S_MODEL_MESH_GROUP** groups;  // in file order
};

// One list of 96-byte boxes: centre and extents, then three axes scaled by the extents.
struct S_MODEL_COLLISION_BOX {
  S_FLOAT_VECTOR4 centre;
  S_FLOAT_VECTOR4 extents;
  S_FLOAT_VECTOR4 axes[3];
  S_FLOAT_VECTOR4 tail;
};
static_assert(sizeof(S_MODEL_COLLISION_BOX) == 96);
struct S_MODEL_COLLISION_LIST {
  u32 word;
  u32 boxCount;
  S_MODEL_COLLISION_BOX* boxes;
};

// A node, hair or similar record: the file's head (zero-filled past what an
// older version carries), then its arrays in the order the head sizes them.
template <u32 HeadBytes, u32 Arrays>
struct TModelNodeRecord {
  static constexpr u32 kHeadBytes = HeadBytes;
  static constexpr u32 kArrays = Arrays;
  u32 head[HeadBytes / 4];
  const void* arrays[Arrays];
  u32 Word(u32 offset) const { return head[offset / 4]; }
};
// "ONUN" kind 1: A x 16, A x 24, B x 48, (C + D) x 4, E x 4 bytes (A-E the words at +4 to +20).
using S_MODEL_NODE_SET = TModelNodeRecord<100, 5>;
// "ONUN" kind 2: B x 32 and C x 4 bytes (words +8, +12).
using S_MODEL_NODE_LINKS = TModelNodeRecord<80, 2>;
// "VNUN": A x 16, A x 24, B x 48, C x 4 bytes (words +4, +8, +12).
using S_MODEL_VERTEX_NODE_SET = TModelNodeRecord<116, 4>;
// "SNUN": A x 16, A x 32, A x 4, B x 4, C x 48, D x 16, E, F x 8 bytes (A at +4, B-F at +12 to +28);
// with F = 0 the last array is one pair {0, word +8 - 1}. Arrays of count 0 are null.
using S_MODEL_SOFT_NODE_SET = TModelNodeRecord<192, 8>;
// "RIAH": A x 28, B x 4 (null when 0), C x 12 bytes (words +4, +8, +12).
using S_MODEL_HAIR = TModelNodeRecord<52, 3>;

struct S_MODEL_EXTRA_TABLE {
  u32 count;
  u32 flag;  // 1 when a record's first or second i32 is negative
  const u8* records;  // 48 bytes each
};

// A layout table of its own allocation (CloneVertexLayouts).
struct S_MODEL_LAYOUT_TABLE {
  IMemoryAllocator* allocator;
  TModelTable<S_MODEL_VERTEX_LAYOUT*> table;
};

// Operations that place a model's device resources; the defaults create
// streams on the device and fill them from the model stream.
class ICreateModelDataCallBack {
 public:
  virtual ~ICreateModelDataCallBack() = default;
  // header: {unused, stride, vertex count, flags}. True when every byte was read.
  virtual bool CreateVertexStream(S_MODEL_VERTEX_BUFFER* entry, u64* bytes, const u32 header[4], IInputStream* stream,
                                  CDX11GraphicsDevice* device);
  // header: {index count, bits per index, flags}. Reports the index bytes;
  // false only when the stream cannot be created.
  virtual bool CreateIndexStream(S_MODEL_INDEX_BUFFER* entry, u64* bytes, const u32 header[3], IInputStream* stream,
                                 CDX11GraphicsDevice* device);
  virtual void* LockVertexStream(CDX11VertexStream* stream, u32 offset, u32 size, u32 mode);
  virtual bool UnlockVertexStream(CDX11VertexStream* stream);
  virtual u32 HashName(const char* name, u32 limit) { return HashParameterName(name, limit); }
  virtual bool CompareNames(const char* a, const char* b);
};

class CModelData : public CResource {
 public:
  static constexpr u32 kMaxSkeletons = 8;
  static constexpr u32 kMaxTextureEntries = 16;
  static constexpr u32 kMaxLayoutBuffers = 16;

  // Null on any fault of the file (see the file comment), a failed stream or
  // declaration, or a failed allocation; nothing stays allocated then. A null
  // allocator is the engine system's, a null callback the default one.
  static CModelData* Load(IInputStream* stream, CDX11GraphicsDevice* device, IMemoryAllocator* allocator = nullptr,
                          ICreateModelDataCallBack* callback = nullptr);
  // Empty model data whose palette table is one shared palette {0, 0, 0}.
  static CModelData* Create(IMemoryAllocator* allocator);
  // Shares every table of `source`, holding references on it and its resources.
  static CModelData* Clone(CModelData* source);
  void Destroy() override;

  // The attached object is acquired by clones and released with the model data.
  class IAttachedObject {
   public:
    virtual void Acquire() = 0;
    virtual void Release() = 0;

   protected:
    ~IAttachedObject() = default;
  };
  void Attach(IAttachedObject* object);
  // What a user derives once from the data's tables and keeps beside them
  // (the cloth's checked records and built springs); goes with the data.
  class IDerivedData {
   public:
    virtual ~IDerivedData() = default;
  };
  IDerivedData* GetDerivedData() const { return m_derived.load(std::memory_order_acquire); }
  // Installs `made` unless another thread installed one first; answers the
  // one installed (a loser's is deleted).
  IDerivedData* InstallDerivedData(std::unique_ptr<IDerivedData> made) const;
  // Draws use `layouts` in place of the loaded ones from now on; the model
  // data releases them (declarations, then memory) with itself.
  void SetOwnedVertexLayouts(S_MODEL_LAYOUT_TABLE* layouts);
  // A copy (Clone) draws with these parameter lists from now on, in place of
  // its source's; the caller keeps them alive while the copy is drawn.
  void UseParameterSets(S_MODEL_PARAMETER_SET** sets, u32 count) {
    assert(m_source && "only a copy takes parameter lists of its own");
    m_parameterSets = {count, sets};
  }

  const CModelData* GetSource() const { return m_source; }
  const S_FLOAT_VECTOR4& GetBoundsMin() const { return m_boundsMin; }
  const S_FLOAT_VECTOR4& GetBoundsMax() const { return m_boundsMax; }
  const S_MODEL_MESH_GROUPS* GetMeshGroups() const { return m_meshGroups; }
  const TModelTable<S_MODEL_INDEX_BUFFER>& GetIndexBuffers() const { return m_indexBuffers; }
  const TModelTable<S_MODEL_VERTEX_BUFFER>& GetVertexBuffers() const { return m_vertexBuffers; }
  const TModelTable<S_MODEL_VERTEX_LAYOUT*>& GetVertexLayouts() const {
    return m_ownedLayouts ? m_ownedLayouts->table : m_vertexLayouts;
  }
  const TModelTable<S_FLOAT_MATRIX44>& GetInverseBindMatrices() const { return m_inverseBind; }
  const TModelTable<S_MODEL_JOINT_PALETTE*>& GetJointPalettes() const { return m_jointPalettes; }
  const TModelTable<S_MODEL_MATERIAL>& GetMaterials() const { return m_materials; }
  const TModelTable<S_MODEL_PARAMETER_SET*>& GetParameterSets() const { return m_parameterSets; }
  const TModelTable<S_MODEL_TEXTURE_SET>& GetTextureSets() const { return m_textureSets; }
  const TModelTable<S_MODEL_SUBMESH*>& GetSubmeshes() const { return m_submeshes; }
  const TModelTable<S_MODEL_SKELETON*>& GetSkeletons() const { return m_skeletons; }
  // Null when the file has no collision chunk or its flag is 0.
  const TModelTable<S_MODEL_COLLISION_LIST>* GetCollision() const { return m_collision; }
  const TModelTable<S_MODEL_NODE_SET>& GetNodeSets() const { return m_nodeSets; }
  const TModelTable<S_MODEL_NODE_LINKS>& GetNodeLinks() const { return m_nodeLinks; }
  const TModelTable<S_MODEL_VERTEX_NODE_SET>& GetVertexNodeSets() const { return m_vertexNodeSets; }
  const TModelTable<S_MODEL_SOFT_NODE_SET>& GetSoftNodeSets() const { return m_softNodeSets; }
  const TModelTable<S_MODEL_HAIR>& GetHair() const { return m_hair; }
  const S_MODEL_EXTRA_TABLE* GetExtra() const { return m_extra; }
  // The mesh writes resource slots in place.
  S_MODEL_MESH_GROUPS* GetMutableMeshGroups() { return m_meshGroups; }

 private:
  friend class CModelDataLoader;
  CModelData() = default;
  ~CModelData() override;

  IMemoryAllocator* m_allocator = nullptr;
  CModelData* m_source = nullptr;
  S_FLOAT_VECTOR4 m_boundsMin{0, 0, 0, 1};
  S_FLOAT_VECTOR4 m_boundsMax{0, 0, 0, 1};
  S_MODEL_MESH_GROUPS* m_meshGroups = nullptr;
  TModelTable<S_MODEL_INDEX_BUFFER> m_indexBuffers;
  TModelTable<S_MODEL_VERTEX_BUFFER> m_vertexBuffers;
  TModelTable<S_MODEL_VERTEX_LAYOUT*> m_vertexLayouts;
  TModelTable<S_FLOAT_MATRIX44> m_inverseBind;
  TModelTable<S_MODEL_JOINT_PALETTE*> m_jointPalettes;
  TModelTable<S_MODEL_MATERIAL> m_materials;
  TModelTable<S_MODEL_PARAMETER_SET*> m_parameterSets;
  TModelTable<S_MODEL_TEXTURE_SET> m_textureSets;
  TModelTable<S_MODEL_SUBMESH*> m_submeshes;
  TModelTable<S_MODEL_SKELETON*> m_skeletons;
  TModelTable<S_MODEL_COLLISION_LIST>* m_collision = nullptr;
  TModelTable<S_MODEL_NODE_SET> m_nodeSets;
  TModelTable<S_MODEL_NODE_LINKS> m_nodeLinks;
  TModelTable<S_MODEL_VERTEX_NODE_SET> m_vertexNodeSets;
  TModelTable<S_MODEL_SOFT_NODE_SET> m_softNodeSets;
  TModelTable<S_MODEL_HAIR> m_hair;
  S_MODEL_EXTRA_TABLE* m_extra = nullptr;
  S_MODEL_LAYOUT_TABLE* m_ownedLayouts = nullptr;
  u32 m_word = 0xFFFFFFFFu;
  u16 m_half = 1;
  IAttachedObject* m_attached = nullptr;
  mutable std::atomic<IDerivedData*> m_derived{nullptr};
};

// A copy of `layouts` (one allocation) whose every declaration is a new one
// of the old elements followed by `extra`, on the engine's graphics device.
// Null on any failure, with nothing left allocated.
S_MODEL_LAYOUT_TABLE* CloneVertexLayouts(const TModelTable<S_MODEL_VERTEX_LAYOUT*>& layouts, IMemoryAllocator* allocator,
                                         const S_VERTEX_ELEMENT* extra, u32 extraCount);
// Releases the declarations, then the memory.
void FreeVertexLayouts(S_MODEL_LAYOUT_TABLE* layouts);

// A new set (freed through `allocator`) of the set's records, then each of
// the first `count` (at most 32) extra records whose name the set does not
// hold yet. Names and data stay shared.
S_MODEL_PARAMETER_SET* MergeParameterSet(const S_MODEL_PARAMETER_SET* set, IMemoryAllocator* allocator, u32 count,
                                         const S_MODEL_PARAMETER* extra);

// Drops one reference of every stream of the table, clearing the entries.
void ReleaseStreamTable(TModelTable<S_MODEL_INDEX_BUFFER>* table);
void ReleaseStreamTable(TModelTable<S_MODEL_VERTEX_BUFFER>* table);

// While enabled, loading copies every mesh name whose hash is new (31
// characters at most) while there is room. A second enable answers false.
[[nodiscard]] bool EnableModelNameRegistry(bool enable, u32 capacity, IMemoryAllocator* allocator);
// The registered name of a mesh-name hash, or null. The pointer stays valid
// until the registry is disabled.
const char* FindModelName(u32 hash);

}  // namespace orgl
