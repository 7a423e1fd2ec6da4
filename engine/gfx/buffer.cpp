/*
 * Gives the CPU access to GPU buffers through paired lock and unlock calls. LockBufferRange
 * chooses between mapping the buffer itself and mapping a staging copy, and records the choice in
 * the caller's S_BUFFER_LOCK; UnlockBufferRange reads that record to undo the right one. Vertex
 * streams, index streams and general buffers are thin layers that pick the mapping kind and own
 * one lock record each. The 2-D stream set has its own lock, since it appends vertices and must
 * keep those already in the buffer.
 */
#include "engine/gfx/buffer.h"

#include <algorithm>
#include <cstring>

namespace orgl {

using namespace plat::gpu;

// The returned pointer addresses the first byte of the range, not of the buffer. A refused or
// failed call leaves the lock record unchanged, so a lock already open stays valid.
void* LockBufferRange(CDX11GraphicsDevice* device, Buffer* buffer, EBufferMapping mapping, u32 offset, u32 size,
                      u32 mode, S_BUFFER_LOCK* lock) {
  u32 cpu;
  MapType mapType;
  const u32 total = buffer->ByteWidth();
  if (lock->locked || !LockModeAccess(mode, &cpu, &mapType) || offset >= total) return nullptr;
  // The offset is below the total by now, so the difference is at least 1 and cannot wrap.
  if (size == 0) size = total - offset;
  // Summed in 64 bits: offset 60 with size 0xFFFFFFF0 would wrap to 44 in 32 bits and pass.
  if (u64{offset} + size > total) return nullptr;
  // The GPU cannot copy into an immutable buffer, so the staged data could never be written back.
  // Reading works through staging.
  if (buffer->GetUsage() == Usage::Immutable && mode != kLockRead) return nullptr;
  const bool whole = offset == 0 && size == total;
  DeviceContext* context = device->GetImmediateContext();
  CDX11GraphicsDevice::CResourceLockScope scope(device);
  MappedSubresource mapped;
  // Discarding drops the old contents of the whole buffer, so a dynamic buffer is mapped directly
  // only if the caller asked for all of it and for discard.
  if (whole &&
      ((mapping == EBufferMapping::Discard && mode == kLockDiscard) || mapping == EBufferMapping::WholeObject)) {
    const MapType type = mapping == EBufferMapping::Discard ? MapType::WriteDiscard : mapType;
    if (plat::FAILED(context->Map(buffer, 0, type, 0, &mapped))) return nullptr;
  } else {
    // The staging copy holds the locked range only: a frame's partial
    // locks of a large stream neither clear nor copy the rest of it.
    BufferDesc d;
    d.ByteWidth = size;
    d.Usage = Usage::Staging;
    d.CPUAccessFlags = cpu;
    Buffer* staging = nullptr;
    if (plat::FAILED(device->GetD3DDevice()->CreateBuffer(&d, nullptr, &staging))) return nullptr;
    // Takes over the creation reference, so the early returns below release the staging buffer.
    Ref<Buffer> stagingRef = Ref<Buffer>::Adopt(staging);
    // Only a discard of the whole buffer may skip the copy in. A partial discard still gets the
    // old bytes, because unlocking writes the full range back, including bytes the caller left
    // alone.
    if (!(whole && mode == kLockDiscard)) {
      // For buffers a box counts bytes in x, with an exclusive right edge and a height and depth
      // of 1.
      const Box range{offset, 0, 0, offset + size, 1, 1};
      context->CopySubresourceRegion(staging, 0, 0, 0, 0, buffer, 0, &range);
    }
    if (plat::FAILED(context->Map(staging, 0, mapType, 0, &mapped))) return nullptr;
    // Handed over only once the mapping succeeded; unlocking takes a set staging reference as the
    // sign of a staged lock.
    lock->staging = std::move(stagingRef);
  }
  lock->offset = offset;
  // Stores the resolved size, never the 0 that stands for the rest of the buffer.
  lock->size = size;
  lock->mode = mode;
  lock->locked = true;
  return mapped.pData;
}

bool UnlockBufferRange(CDX11GraphicsDevice* device, Buffer* buffer, S_BUFFER_LOCK* lock, bool writeBack) {
  if (!lock->locked) return false;
  DeviceContext* context = device->GetImmediateContext();
  CDX11GraphicsDevice::CResourceLockScope scope(device);
  if (lock->staging) {
    // Must precede the copy: a resource cannot be a copy source while it is mapped.
    context->Unmap(lock->staging.get(), 0);
    if (writeBack && lock->mode != kLockRead) {
      // The staging buffer starts at the range's first byte, so the source box begins at 0 and
      // only the destination uses the offset.
      const Box box{0, 0, 0, lock->size, 1, 1};
      context->CopySubresourceRegion(buffer, 0, lock->offset, 0, 0, lock->staging.get(), 0, &box);
    }
    lock->staging.Reset();
  } else {
    // Writes went straight into the buffer here, so writeBack has nothing to hold back.
    context->Unmap(buffer, 0);
  }
  *lock = S_BUFFER_LOCK{};
  return true;
}

// ---- vertex streams --------------------------------------------------------------

CDX11VertexStream::CDX11VertexStream(CDX11GraphicsDevice* device, Buffer* buffer, bool dynamic)
    : TDX11DeviceResource(device), m_buffer(buffer), m_byteSize(buffer->ByteWidth()), m_dynamic(dynamic) {}

void* CDX11VertexStream::Lock(u32 offset, u32 size, u32 mode) {
  // Just a dynamic stream may be mapped directly, and then only for a whole discard; other locks
  // are staged.
  return LockBufferRange(m_pDevice, m_buffer.get(), m_dynamic ? EBufferMapping::Discard : EBufferMapping::Staged,
                         offset, size, mode, &m_lock);
}

bool CDX11VertexStream::Unlock(bool writeBack) {
  return UnlockBufferRange(m_pDevice, m_buffer.get(), &m_lock, writeBack);
}

// ---- index streams ---------------------------------------------------------------

CDX11IndexStream::CDX11IndexStream(CDX11GraphicsDevice* device, Buffer* buffer, u32 format, bool dynamic)
    : TDX11DeviceResource(device),
      m_buffer(buffer),
      m_format(format == kIndex32 ? Format::R32_UINT : Format::R16_UINT),
      m_byteSize(buffer->ByteWidth()),
      m_dynamic(dynamic) {
  // Rounds down, so trailing bytes that do not make a whole index are not counted. IndexBytes
  // depends on the format set above.
  m_indexCount = m_byteSize / IndexBytes();
}

void* CDX11IndexStream::Lock(u32 offset, u32 size, u32 mode) {
  return LockBufferRange(m_pDevice, m_buffer.get(), m_dynamic ? EBufferMapping::Discard : EBufferMapping::Staged,
                         offset, size, mode, &m_lock);
}

bool CDX11IndexStream::Unlock(bool writeBack) {
  return UnlockBufferRange(m_pDevice, m_buffer.get(), &m_lock, writeBack);
}

bool CDX11IndexStream::CalcIndexRange(u32 tag) {
  // On failure the previous tag and range stay as they were.
  const u8* data = static_cast<const u8*>(Lock(kLockRead));
  if (!data) return false;
  u32 lowest = 0xFFFFFFFF, highest = 0;
  const u32 bytes = IndexBytes();
  for (u32 i = 0; i < m_indexCount; ++i) {
    u32 index = 0;
    // Copies 2 or 4 bytes into a zeroed value; on a little-endian CPU a 16-bit index lands in the
    // low half.
    std::memcpy(&index, data + u64{i} * bytes, bytes);
    lowest = std::min(lowest, index);
    highest = std::max(highest, index);
  }
  Unlock();
  m_rangeTag = tag;
  m_lowestIndex = lowest;
  // Indices 5, 9, 7, 6 give 9 - 5 + 1 = 5. The count is tested because the start values would give
  // a meaningless span.
  m_indexSpan = m_indexCount ? highest - lowest + 1 : 0;
  return true;
}

// ---- buffers -------------------------------------------------------------------------

CDX11Buffer::CDX11Buffer(CDX11GraphicsDevice* device, Buffer* buffer, u32 kind)
    : TDX11DeviceResource(device), m_byteSize(buffer->ByteWidth()), m_kind(kind), m_buffer(buffer) {}

CDX11Buffer::~CDX11Buffer() {
  if (m_object) ReleaseResourceRef(m_object);
}

u32 CDX11Buffer::Lock(u32 offset, u32 size, u32 mode, void** out) {
  const EBufferMapping mapping = m_kind == kUsageDynamic   ? EBufferMapping::Discard
                                 : m_kind == kUsageStaging ? EBufferMapping::WholeObject
                                                           : EBufferMapping::Staged;
  *out = LockBufferRange(m_pDevice, m_buffer.get(), mapping, offset, size, mode, &m_lock);
  // Tests the pointer first, since m_lock.size may belong to a lock that is still open.
  return *out ? m_lock.size : 0;
}

bool CDX11Buffer::Unlock() { return UnlockBufferRange(m_pDevice, m_buffer.get(), &m_lock); }

// ---- 2-D stream sets -------------------------------------------------------------------

CDX112DStreamset::CDX112DStreamset(CDX11GraphicsDevice* device, CDX11VertexStream* stream, u32 kind, u32 capacity,
                                   bool dynamic)
    : TDX11DeviceResource(device), m_stream(stream), m_kind(kind), m_capacity(capacity), m_mode(dynamic ? 1 : 0) {}

CDX112DStreamset::~CDX112DStreamset() {
  // Has to run before the stream is released, because unlocking reaches the buffer through it.
  if (m_first != kClosed) Unlock();
  ReleaseResourceRef(m_stream);
}

bool CDX112DStreamset::Lock(u32 first) {
  // A start equal to the capacity is accepted and opens a range that takes no vertex.
  if (m_first != kClosed || first > m_capacity) return false;
  DeviceContext* context = m_pDevice->GetImmediateContext();
  Buffer* buffer = m_stream->GetBuffer();
  CDX11GraphicsDevice::CResourceLockScope scope(m_pDevice);
  MappedSubresource mapped;
  if (m_mode == 1) {
    // Starting at 0 discards the old contents. Starting later promises the GPU that vertices it
    // may still be reading are not touched, so earlier ones survive.
    if (plat::FAILED(context->Map(buffer, 0, first ? MapType::WriteNoOverwrite : MapType::WriteDiscard, 0, &mapped)))
      return false;
  } else {
    BufferDesc d;
    // As large as the stream, so a vertex has the same offset in both. Nothing is copied in, as
    // only added vertices go back.
    d.ByteWidth = buffer->ByteWidth();
    d.Usage = Usage::Staging;
    d.CPUAccessFlags = CPU_ACCESS_WRITE;
    Buffer* staging = nullptr;
    if (plat::FAILED(m_pDevice->GetD3DDevice()->CreateBuffer(&d, nullptr, &staging))) return false;
    Ref<Buffer> stagingRef = Ref<Buffer>::Adopt(staging);
    if (plat::FAILED(context->Map(staging, 0, MapType::Write, 0, &mapped))) return false;
    m_staging = std::move(stagingRef);
  }
  m_mapped = static_cast<u8*>(mapped.pData);
  m_first = m_next = first;
  return true;
}

bool CDX112DStreamset::AddVertex(f32 x, f32 y, f32 u, f32 v, u32 colour, f32 depth) {
  if (m_first == kClosed || m_next >= m_capacity) return false;
  // The arguments come in another order than the members: depth is last in the call but third in
  // the vertex.
  const S_2D_VERTEX vertex{x, y, depth, colour, u, v};
  std::memcpy(m_mapped + u64{m_next} * sizeof(S_2D_VERTEX), &vertex, sizeof vertex);
  ++m_next;
  // A high-water mark: reopening at 0 and adding one vertex to a set of four leaves it at 4.
  m_count = std::max(m_count, m_next);
  return true;
}

bool CDX112DStreamset::Unlock() {
  if (m_first == kClosed) return false;
  DeviceContext* context = m_pDevice->GetImmediateContext();
  Buffer* buffer = m_stream->GetBuffer();
  CDX11GraphicsDevice::CResourceLockScope scope(m_pDevice);
  if (m_staging) {
    context->Unmap(m_staging.get(), 0);
    // Skips the copy when no vertex was added, as the box would be empty.
    if (m_next > m_first) {
      // Offsets in bytes, 24 per vertex: vertices 2 and 3 cover bytes 48 to 96. Copying more would
      // overwrite earlier vertices with unset staging data.
      const Box box{m_first * 24, 0, 0, m_next * 24, 1, 1};
      context->CopySubresourceRegion(buffer, 0, box.left, 0, 0, m_staging.get(), 0, &box);
    }
    m_staging.Reset();
  } else {
    context->Unmap(buffer, 0);
  }
  m_mapped = nullptr;
  m_first = m_next = kClosed;
  return true;
}

}  // namespace orgl
