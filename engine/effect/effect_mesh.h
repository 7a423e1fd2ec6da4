#pragma once
// Effect meshes ("ME1G" files): the meshes and parts mesh elements draw as
// instances, in a reference-counted container the effect object hands to
// its effects; and the mesh element (kind 7) that picks a part per particle.
#include "engine/core/resource.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_shader.h"

namespace orgl {

class CDX11GraphicsDevice;
class IInputStream;
class IMemoryAllocator;

constexpr u32 kEffectMeshMagic = 0x4731454D;  // "ME1G"
constexpr u32 kMaxEffectMeshElements = 11;
// The instance record's elements on stream 1 come first.
constexpr u32 kEffectMeshInstanceElements = 5;

struct S_EFFECT_MESH_VERTEX_INFO {
  u32 count;
  u32 stride;
};
struct S_EFFECT_MESH_INDEX_INFO {
  u32 count;
  u32 format;  // 2: 32-bit, 1: 16-bit, other: 8-bit
};
// What a stream creator reports: the stream and where the mesh starts in it
// (bytes for vertices, indices for indices).
struct S_EFFECT_MESH_VERTEX_STREAM {
  CDX11VertexStream* stream;
  u32 offset;
};
struct S_EFFECT_MESH_INDEX_STREAM {
  CDX11IndexStream* stream;
  u32 offset;
};

// Creates a mesh's streams from the file; a caller may place the data
// itself. The defaults make ordinary device streams. Each reports the bytes
// it consumed from the stream; a creator that fails may leave a stream in
// `out`, which the loader releases.
class ICreateEffectMeshContainerCallBack {
 public:
  virtual ~ICreateEffectMeshContainerCallBack() = default;
  [[nodiscard]] virtual bool CreateVertexStream(S_EFFECT_MESH_VERTEX_STREAM* out, u64* bytesRead,
                                                const S_EFFECT_MESH_VERTEX_INFO& info, IInputStream* stream,
                                                CDX11GraphicsDevice* device);
  // 8-bit indices are widened to a 16-bit stream (the device has no 8-bit format).
  [[nodiscard]] virtual bool CreateIndexStream(S_EFFECT_MESH_INDEX_STREAM* out, u64* bytesRead,
                                               const S_EFFECT_MESH_INDEX_INFO& info, IInputStream* stream,
                                               CDX11GraphicsDevice* device);
};

// One allocation: the object, the meshes, then (16-byte aligned) the parts.
class CEffectMeshContainer final : public CSafeResource {
 public:
  explicit CEffectMeshContainer(IMemoryAllocator* allocator) : m_allocator(allocator) { m_refCount = 1; }
  ~CEffectMeshContainer() override;
  void Destroy() override;

  u32 GetMeshCount() const { return m_meshCount; }
  u32 GetPartCount() const { return m_partCount; }
  const S_EFFECT_MESH& GetMesh(u32 i) const { return m_meshes[i]; }
  // The entries mesh elements point their particles at.
  const S_EFFECT_MESH_PART* GetPart(u32 i) const { return i < m_partCount ? &m_parts[i] : nullptr; }

  u32 m_meshCount = 0;
  u32 m_partCount = 0;
  IMemoryAllocator* m_allocator;
  S_EFFECT_MESH* m_meshes = nullptr;
  S_EFFECT_MESH_PART* m_parts = nullptr;
};

// Reads an "ME1G" file. Null allocator: the system's; null callback: the
// default creators. Null on a short read, bad header, a mesh with more than
// 11 elements, a part naming a mesh past the count or reaching past its
// mesh's indices, or a failed creation; nothing made stays behind.
[[nodiscard]] CEffectMeshContainer* CreateEffectMeshContainer(CDX11GraphicsDevice* device, IInputStream* stream,
                                                              IMemoryAllocator* allocator,
                                                              ICreateEffectMeshContainerCallBack* callback);

// ---- the mesh element (kind 7) ----

// Kind-7 fields of the element record.
constexpr u32 kMeshHalfExtentsAt = 560;
constexpr u32 kMeshSelectionModeAt = 576;
constexpr u32 kMeshCountAt = 578;
constexpr u32 kMeshThresholdsAt = 580;
constexpr u32 kMeshNumbersAt = 584;
constexpr u32 kMeshContainerAt = 592;
constexpr u32 kMeshElementSize = 600;
// Particle fields.
constexpr u32 kMeshParticleMatrixAt = 80;
constexpr u32 kMeshParticleEntryAt = 144;
constexpr u32 kMeshParticleNumberAt = 156;
// Attributes selection modes 2-5 read.
constexpr u32 kAttrMeshTime = 3;
constexpr u32 kAttrMeshPeriod = 4;

CEffectMeshContainer* ElementMeshContainer(const S_EFFECT_ELEMENT* element);
// Operation 19: the new container gains a reference, the old one loses one.
void SetMeshContainer(S_EFFECT_ELEMENT* element, u64 container);
// Operation 20: the shared clearing; the container copied with the record
// gains the clone's reference.
void ClearMeshRuntime(S_EFFECT_ELEMENT* element);
// Operation 4: the box view test and the part chosen by the selection mode.
void RegisterMeshDraw(S_EFFECT_ELEMENT* element, IEffectEngine* reg, const CEffectCamera* camera);

}  // namespace orgl
