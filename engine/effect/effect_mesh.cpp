// "ME1G" effect mesh files into CEffectMeshContainer: each mesh a
// declaration (the instance record's five elements on stream 1, then the
// file's on stream 0), a vertex and an index stream; each part a range of
// one mesh's indices.
#include "engine/effect/effect_mesh.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"

namespace orgl {
namespace {


// Gives up one reference and clears the pointer; null is accepted, so failure paths can call it
// without knowing whether a stream was made.
template <class T>
void Drop(T*& resource) {
  if (resource) ReleaseResourceRef(resource);
  resource = nullptr;
}

// Any format but the two named ones counts as one byte per index.
u32 IndexBytes(u32 format) { return format == kIndex32 ? 4 : format == kIndex16 ? 2 : 1; }

// {stream, offset, type, usage} as the file and the device lay them out.
constexpr u16 kInstanceElements[kEffectMeshInstanceElements][4] = {
    {1, 0, 3, 1}, {1, 16, 3, 2}, {1, 32, 3, 7}, {1, 48, 7, 0x10A}, {1, 56, 7, 0x305},
};

// Rounds up to a multiple of 16: 17 gives 32, 32 stays 32.
u64 AlignUp16(u64 n) { return (n + 15) & ~u64{15}; }

// Reads in file order: element count, elements, vertex info, index info, then the vertex and index
// data through the callback. The mesh is written only after all three resources exist, so every
// earlier failure must drop the local ones itself; on success their references pass to the mesh.
bool ReadMesh(CDX11GraphicsDevice* device, IInputStream* stream, ICreateEffectMeshContainerCallBack* callback,
              S_EFFECT_MESH* mesh) {
  u32 count;
  // The count must be bounded before the read below, which fills a fixed array on the stack.
  if (stream->Read(&count, 0, 4) != 4 || count > kMaxEffectMeshElements) return false;
  S_VERTEX_ELEMENT elements[kEffectMeshInstanceElements + kMaxEffectMeshElements];
  // The rows are copied as raw bytes, so both layouts must have the same size.
  static_assert(sizeof kInstanceElements == kEffectMeshInstanceElements * sizeof(S_VERTEX_ELEMENT));
  std::memcpy(elements, kInstanceElements, sizeof kInstanceElements);
  const u64 fileBytes = u64{count} * sizeof(S_VERTEX_ELEMENT);
  if (stream->Read(elements + kEffectMeshInstanceElements, 0, fileBytes) != fileBytes) return false;
  // Whatever stream the file names is overridden, because stream 1 belongs to the instance record.
  for (u32 i = 0; i < count; ++i) elements[kEffectMeshInstanceElements + i].stream = 0;
  S_EFFECT_MESH_VERTEX_INFO vertexInfo;
  S_EFFECT_MESH_INDEX_INFO indexInfo;
  if (stream->Read(&vertexInfo, 0, 8) != 8 || stream->Read(&indexInfo, 0, 8) != 8) return false;

  CDX11VertexDeclaration* declaration =
      device->CreateVertexDeclaration(elements, kEffectMeshInstanceElements + count);
  if (!declaration) return false;
  S_EFFECT_MESH_VERTEX_STREAM vertices = {};
  u64 read = 0;
  // A creator that reports success but leaves no stream counts as failed too.
  if (!callback->CreateVertexStream(&vertices, &read, vertexInfo, stream, device) || !vertices.stream) {
    Drop(vertices.stream);
    Drop(declaration);
    return false;
  }
  S_EFFECT_MESH_INDEX_STREAM indices = {};
  if (!callback->CreateIndexStream(&indices, &read, indexInfo, stream, device) || !indices.stream) {
    Drop(indices.stream);
    Drop(vertices.stream);
    Drop(declaration);
    return false;
  }
  mesh->declaration = declaration;
  mesh->vertices = vertices.stream;
  mesh->indices = indices.stream;
  mesh->stride = vertexInfo.stride;
  // The offsets come from the creator, since a callback may place several meshes in one stream.
  mesh->vertexOffset = vertices.offset;
  mesh->indexOffset = indices.offset;
  mesh->indexCount = indexInfo.count;
  return true;
}

}  // namespace

bool ICreateEffectMeshContainerCallBack::CreateVertexStream(S_EFFECT_MESH_VERTEX_STREAM* out, u64* bytesRead,
                                                            const S_EFFECT_MESH_VERTEX_INFO& info,
                                                            IInputStream* stream, CDX11GraphicsDevice* device) {
  *out = {};
  *bytesRead = 0;
  // Counted in 64 bits: a product past the device's 32-bit sizes is refused.
  const u64 size = u64{info.count} * info.stride;
  // 65536 vertices of 65536 bytes make 2^32, one past the limit, and are refused; so is an empty
  // mesh.
  if (size == 0 || size > std::numeric_limits<u32>::max()) return false;
  out->stream = device->CreateVertexStream(nullptr, static_cast<u32>(size), 0);
  if (!out->stream) return false;
  void* to = out->stream->Lock(kLockDiscard);
  // Returning here leaves the stream in `out`; ReadMesh drops it.
  if (!to) return false;
  *bytesRead = stream->Read(to, 0, size);
  // Unlock stands first so that a short read still unlocks the stream before the call fails.
  return out->stream->Unlock() && *bytesRead == size;
}

bool ICreateEffectMeshContainerCallBack::CreateIndexStream(S_EFFECT_MESH_INDEX_STREAM* out, u64* bytesRead,
                                                           const S_EFFECT_MESH_INDEX_INFO& info, IInputStream* stream,
                                                           CDX11GraphicsDevice* device) {
  *out = {};
  *bytesRead = 0;
  // The size in the file and the size in the stream differ only for 8-bit indices: 100 of them
  // take 100 bytes in the file and 200 in the stream.
  const u32 fileIndexBytes = IndexBytes(info.format);
  const u32 format = info.format == kIndex32 ? kIndex32 : kIndex16;
  const u64 size = u64{info.count} * fileIndexBytes;
  const u64 streamSize = u64{info.count} * IndexBytes(format);
  // The stream size is never below the file size, so this one limit covers both.
  if (streamSize == 0 || streamSize > std::numeric_limits<u32>::max()) return false;
  out->stream = device->CreateIndexStream(nullptr, static_cast<u32>(streamSize), format, 0);
  if (!out->stream) return false;
  u8* to = static_cast<u8*>(out->stream->Lock(kLockDiscard));
  if (!to) return false;
  if (fileIndexBytes == 1) {
    // Read into the back half, then widen forwards: byte i is read before
    // index i overwrites anything not yet read.
    u8* bytes = to + info.count;
    *bytesRead = stream->Read(bytes, 0, size);
    // With four indices the bytes lie at 4 to 7. Step 3 writes bytes 6 and 7, after byte 7 was
    // copied into `index`.
    for (u32 i = 0; i < info.count; ++i) {
      const u16 index = bytes[i];
      std::memcpy(to + 2 * u64{i}, &index, 2);
    }
  } else {
    *bytesRead = stream->Read(to, 0, size);
  }
  return out->stream->Unlock() && *bytesRead == size;
}

// Releases only the counted meshes. Parts merely point at meshes and own nothing, and the arrays
// share the object's allocation, so neither is freed here.
CEffectMeshContainer::~CEffectMeshContainer() {
  for (u32 i = 0; i < m_meshCount; ++i) {
    Drop(m_meshes[i].declaration);
    Drop(m_meshes[i].vertices);
    Drop(m_meshes[i].indices);
  }
}

// The allocator is copied out first because the member must not be read once the destructor has
// run. One Free returns object, meshes and parts together, as they were allocated.
void CEffectMeshContainer::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CEffectMeshContainer();
  allocator->Free(this);
}

// Validates the header, makes one block sized from its counts, then fills meshes before parts,
// because each part is checked against a finished mesh. The returned container carries the
// caller's single reference.
CEffectMeshContainer* CreateEffectMeshContainer(CDX11GraphicsDevice* device, IInputStream* stream,
                                                IMemoryAllocator* allocator,
                                                ICreateEffectMeshContainerCallBack* callback) {
  if (!allocator && g_pSystem) allocator = g_pSystem->GetAllocator();
  if (!device || !stream || !allocator) return nullptr;
  u8 header[16];
  if (stream->Read(header, 0, sizeof header) != sizeof header) return nullptr;
  u32 magic, zero;
  u16 meshCount, partCount;
  std::memcpy(&magic, header, 4);
  std::memcpy(&zero, header + 4, 4);
  // Bytes 8 to 11 of the header are read but not examined.
  std::memcpy(&meshCount, header + 12, 2);
  std::memcpy(&partCount, header + 14, 2);
  if (magic != kEffectMeshMagic || zero != 0) return nullptr;

  // The mesh array starts right behind the object, so the object's size must keep it aligned.
  static_assert(sizeof(CEffectMeshContainer) % alignof(S_EFFECT_MESH) == 0);
  const u64 meshesAt = sizeof(CEffectMeshContainer);
  const u64 partsAt = AlignUp16(meshesAt + u64{meshCount} * sizeof(S_EFFECT_MESH));
  const u64 size = partsAt + u64{partCount} * sizeof(S_EFFECT_MESH_PART);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  // Zeroed memory leaves every mesh and part entry empty until it is filled.
  void* memory = allocator->AllocAlignedZeroed(size, 16, &info);
  if (!memory) return nullptr;
  auto* container = new (memory) CEffectMeshContainer(allocator);
  container->m_meshes = reinterpret_cast<S_EFFECT_MESH*>(static_cast<u8*>(memory) + meshesAt);
  container->m_parts = reinterpret_cast<S_EFFECT_MESH_PART*>(static_cast<u8*>(memory) + partsAt);

  // Lives on the stack, which suffices because the callback is used only during this call.
  ICreateEffectMeshContainerCallBack defaults;
  if (!callback) callback = &defaults;
  // Each mesh counts once made, so a failure releases exactly those.
  for (u32 i = 0; i < meshCount; ++i) {
    if (!ReadMesh(device, stream, callback, &container->m_meshes[i])) {
      ReleaseOwnedResource(container);
      return nullptr;
    }
    container->m_meshCount = i + 1;
  }
  for (u32 j = 0; j < partCount; ++j) {
    u8 record[16];
    if (stream->Read(record, 0, sizeof record) != sizeof record) {
      ReleaseOwnedResource(container);
      return nullptr;
    }
    u32 mesh, primitive;
    u16 values[4];
    std::memcpy(&mesh, record, 4);
    std::memcpy(&primitive, record + 4, 4);
    std::memcpy(values, record + 8, 8);
    // Must precede the lookup below. In a file without meshes every part fails here.
    if (mesh >= meshCount) {
      ReleaseOwnedResource(container);
      return nullptr;
    }
    // The GPU would read past the mesh's index stream.
    const S_EFFECT_MESH& m = container->m_meshes[mesh];
    // The range is relative to the mesh. With 100 indices, first 70 and count 30 just fit, while
    // first 90 and count 30 reach 120 and are refused.
    if (u64{values[2]} + values[3] > m.indexCount) {
      ReleaseOwnedResource(container);
      return nullptr;
    }
    S_EFFECT_MESH_PART& part = container->m_parts[j];
    // The mesh array never moves or grows, so this pointer holds as long as the container does.
    part.mesh = &m;
    part.primitive = primitive;
    part.valueA = values[0];
    part.valueB = values[1];
    part.firstIndex = values[2];
    part.indexCount = values[3];
    container->m_partCount = j + 1;
  }
  return container;
}

}  // namespace orgl
