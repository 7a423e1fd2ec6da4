#pragma once
// Index and vertex streams, general buffers and 2-D stream sets, with CPU
// locks: a whole-object discard of a dynamic object maps it directly, every
// other lock goes through a staging buffer that a write lock copies back.
#include "engine/gfx/texture.h"

namespace orgl {

// The lock of one buffer-like object.
struct S_BUFFER_LOCK {
  plat::gpu::Ref<plat::gpu::Buffer> staging;
  u32 offset = 0;
  u32 size = 0;
  u32 mode = 0;
  bool locked = false;
};

// How a buffer-like object may be mapped directly.
enum class EBufferMapping : u8 {
  Staged,      // always through a staging copy
  Discard,     // dynamic: a whole-object discard maps the buffer itself
  WholeObject  // CPU-mappable: a whole-object lock maps it with the mode's map type
};

// Locks [offset, offset + size) (size 0: to the end). Null when the object
// is locked already, the range lies outside it, the mode is unknown, a
// write would reach an immutable buffer, or staging or mapping fails.
void* LockBufferRange(CDX11GraphicsDevice* device, plat::gpu::Buffer* buffer, EBufferMapping mapping, u32 offset,
                      u32 size, u32 mode, S_BUFFER_LOCK* lock);
// Ends the lock, copying a written range back; false without a lock.
// writeBack false drops what was written through a staged lock (nothing
// worth copying, e.g. after a short read).
bool UnlockBufferRange(CDX11GraphicsDevice* device, plat::gpu::Buffer* buffer, S_BUFFER_LOCK* lock,
                       bool writeBack = true);

class CDX11VertexStream : public TDX11DeviceResource<> {
 public:
  CDX11VertexStream(CDX11GraphicsDevice* device, plat::gpu::Buffer* buffer, bool dynamic);

  void* Lock(u32 mode) { return Lock(0, 0, mode); }
  void* Lock(u32 offset, u32 size, u32 mode);
  bool Unlock(bool writeBack = true);

  plat::gpu::Buffer* GetBuffer() const { return m_buffer.get(); }
  u32 GetSize() const { return m_byteSize; }

  plat::gpu::Ref<plat::gpu::Buffer> m_buffer;
  u32 m_stride = 0;  // written when bound
  u32 m_byteSize = 0;
  u32 m_step = 1;  // 1 per-vertex data, 0 per-instance
  u8 m_dynamic = 0;
  S_BUFFER_LOCK m_lock;
};

class CDX11IndexStream : public TDX11DeviceResource<> {
 public:
  // format: 1 16-bit, 2 32-bit.
  CDX11IndexStream(CDX11GraphicsDevice* device, plat::gpu::Buffer* buffer, u32 format, bool dynamic);

  void* Lock(u32 mode) { return Lock(0, 0, mode); }
  void* Lock(u32 offset, u32 size, u32 mode);
  bool Unlock(bool writeBack = true);
  // Reads every index and stores the tag, the lowest index and
  // highest - lowest + 1 (an empty stream: lowest all ones, span 0).
  bool CalcIndexRange(u32 tag);

  u32 IndexBytes() const { return m_format == plat::gpu::Format::R32_UINT ? 4 : 2; }

  plat::gpu::Ref<plat::gpu::Buffer> m_buffer;
  plat::gpu::Format m_format;
  u32 m_indexCount = 0;
  u32 m_byteSize = 0;
  u32 m_rangeTag = 0, m_lowestIndex = 0, m_indexSpan = 0;
  u8 m_dynamic = 0;
  S_BUFFER_LOCK m_lock;
};

class CDX11Buffer : public TDX11DeviceResource<> {
 public:
  CDX11Buffer(CDX11GraphicsDevice* device, plat::gpu::Buffer* buffer, u32 kind);
  ~CDX11Buffer() override;

  // Whole buffer; returns the size locked, 0 on failure.
  u32 Lock(void** out, u32 mode) { return Lock(0, 0, mode, out); }
  u32 Lock(u32 offset, u32 size, u32 mode, void** out);
  bool Unlock();
  u32 GetSize() const { return m_byteSize; }

  u32 m_byteSize = 0;
  u32 m_kind = 0;  // usage code: 2 dynamic, 3 CPU-mappable as a whole
  plat::gpu::Ref<plat::gpu::Buffer> m_buffer;
  plat::gpu::Ref<plat::gpu::ShaderResourceView> m_view;
  plat::gpu::Ref<plat::gpu::UnorderedAccessView> m_uav;
  S_BUFFER_LOCK m_lock;
  CResource* m_object = nullptr;  // one reference: the vertex stream over the same buffer
};

// 2-D vertex: x, y, depth, colour (8-bit RGBA), u, v.
struct S_2D_VERTEX {
  f32 x, y, z;
  u32 colour;
  f32 u, v;
};
static_assert(sizeof(S_2D_VERTEX) == 24);

class CDX112DStreamset : public TDX11DeviceResource<> {
 public:
  CDX112DStreamset(CDX11GraphicsDevice* device, CDX11VertexStream* stream, u32 kind, u32 capacity, bool dynamic);
  ~CDX112DStreamset() override;

  // Opens a range at vertex `first`; refused while open or beyond capacity.
  bool Lock(u32 first);
  // Appends at the end of the open range; false when closed or full.
  bool AddVertex(f32 x, f32 y, f32 u, f32 v, u32 colour, f32 depth);
  bool Unlock();

  static constexpr u32 kClosed = 0xFFFFFFFF;

  CDX11VertexStream* m_stream;
  u32 m_kind;
  u32 m_count = 0;  // vertices written
  u32 m_capacity;
  u32 m_mode;  // 0 static, 1 dynamic
  plat::gpu::Ref<plat::gpu::Buffer> m_staging;
  u8* m_mapped = nullptr;
  u32 m_first = kClosed, m_next = kClosed;
};

}  // namespace orgl
