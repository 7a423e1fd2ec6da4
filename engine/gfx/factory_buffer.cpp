// The device's creators of streams, buffers, constant buffers, 2-D stream
// sets, vertex declarations and input-layout sets.
#include <cstring>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/factory.h"
#include "engine/gfx/shader.h"

namespace orgl {

using namespace plat::gpu;

// Takes a reference only while the object still has one. The device's lists add no reference of
// their own, so a search can meet an entry whose count is already zero; it gets false and must
// pass over it. Test and increment share one lock, as another thread could change the count
// between them.
bool TryAddResourceRef(CResource* resource) {
  plat::CriticalSectionLock lock(GetResourceLock());
  if (resource->m_refCount == 0) return false;
  ++resource->m_refCount;
  return true;
}

// Makes the buffer and hands its creation reference to the returned Ref. A null device or a
// refused description leaves the pointer null, so callers test the Ref and not an HRESULT.
Ref<Buffer> MakeBuffer(Device* device, const BufferDesc& desc, const void* data) {
  SubresourceData initial;
  initial.pSysMem = data;
  Buffer* buffer = nullptr;
  // Without data Direct3D wants a null pointer here, not a SubresourceData whose pSysMem is null.
  if (device) device->CreateBuffer(&desc, data ? &initial : nullptr, &buffer);
  return Ref<Buffer>::Adopt(buffer);
}

BufferDesc BufferDescOf(u32 size, u32 bindFlags, bool dynamic) {
  BufferDesc desc;
  desc.ByteWidth = size;
  desc.BindFlags = bindFlags;
  if (dynamic) {
    desc.Usage = Usage::Dynamic;
    desc.CPUAccessFlags = CPU_ACCESS_WRITE;
  }
  return desc;
}

// ---- streams ---------------------------------------------------------------------------

CDX11VertexStream* CDX11GraphicsDevice::CreateVertexStream(const void* data, u32 size, u32 usage) {
  if (usage > 1) return nullptr;
  Ref<Buffer> buffer = MakeBuffer(m_device.get(), BufferDescOf(size, BIND_VERTEX_BUFFER, usage == 1), data);
  return buffer ? NewResource<CDX11VertexStream>(buffer.get(), usage == 1) : nullptr;
}

CDX11VertexStream* CDX11GraphicsDevice::CreateDynamicVertexStream(const void* data, u32 size, u32 usage) {
  // A stream-output target cannot be CPU-writable: it is locked through staging.
  if (usage > 1) return nullptr;
  // Usage is only range-checked: codes 0 and 1 give the same buffer, and the stream is told it is
  // not dynamic.
  Ref<Buffer> buffer =
      MakeBuffer(m_device.get(), BufferDescOf(size, BIND_VERTEX_BUFFER | BIND_STREAM_OUTPUT, false), data);
  return buffer ? NewResource<CDX11VertexStream>(buffer.get(), false) : nullptr;
}

CDX11IndexStream* CDX11GraphicsDevice::CreateIndexStream(const void* data, u32 size, u32 format, u32 usage) {
  if (usage > 1 || (format != kIndex16 && format != kIndex32)) return nullptr;
  Ref<Buffer> buffer = MakeBuffer(m_device.get(), BufferDescOf(size, BIND_INDEX_BUFFER, usage == 1), data);
  return buffer ? NewResource<CDX11IndexStream>(buffer.get(), format, usage == 1) : nullptr;
}

// ---- buffers ---------------------------------------------------------------------------

CDX11Buffer* CDX11GraphicsDevice::NewBuffer(const BufferDesc& desc, const void* data, Format viewFormat, u32 elements,
                                            bool raw) {
  // Shared by the typed, raw and structured creators, which differ only in the description, view
  // format, element count and raw switch they pass in. The bind flags then decide which views are
  // made.
  Ref<Buffer> buffer = MakeBuffer(m_device.get(), desc, data);
  if (!buffer) return nullptr;
  CDX11Buffer* b = NewResource<CDX11Buffer>(buffer.get(), static_cast<u32>(desc.Usage));
  if (!b) return nullptr;
  if (desc.BindFlags & BIND_SHADER_RESOURCE) {
    ShaderResourceViewDesc v;
    v.Format = viewFormat;
    v.ViewDimension = raw ? SrvDimension::BufferEx : SrvDimension::Buffer;
    v.BufferFlags = raw ? BUFFEREX_SRV_FLAG_RAW : 0;
    v.NumElements = elements;
    b->m_view = Ref<ShaderResourceView>::Adopt(NewShaderView(buffer.get(), v));
  }
  if (desc.BindFlags & BIND_UNORDERED_ACCESS) {
    UnorderedAccessViewDesc v;
    v.Format = viewFormat;
    v.ViewDimension = UavDimension::Buffer;
    v.BufferFlags = raw ? BUFFER_UAV_FLAG_RAW : 0;
    v.NumElements = elements;
    UnorderedAccessView* uav = nullptr;
    m_device->CreateUnorderedAccessView(buffer.get(), &v, &uav);
    b->m_uav = Ref<UnorderedAccessView>::Adopt(uav);
  }
  if (desc.BindFlags & BIND_VERTEX_BUFFER)
    b->m_object = NewResource<CDX11VertexStream>(buffer.get(), desc.Usage == Usage::Dynamic);
  // Each part asked for by a bind flag must exist. One failure gives up the whole object, with the
  // parts already made.
  if (((desc.BindFlags & BIND_SHADER_RESOURCE) && !b->m_view) ||
      ((desc.BindFlags & BIND_UNORDERED_ACCESS) && !b->m_uav) ||
      ((desc.BindFlags & BIND_VERTEX_BUFFER) && !b->m_object)) {
    ReleaseOwnedResource(b);
    return nullptr;
  }
  return b;
}

CDX11Buffer* CDX11GraphicsDevice::CreateBuffer(const void* data, u32 size, u32 elementFormat, u32 usage, u32 bindFlags,
                                               bool indirectArgs) {
  S_BUFFER_ELEMENT element;
  BufferDesc desc;
  if (!LookupBufferElement(elementFormat, &element) || !UsageFromCode(usage, &desc.Usage, &desc.CPUAccessFlags))
    return nullptr;
  desc.ByteWidth = size;
  desc.BindFlags = bindFlags;
  desc.MiscFlags = indirectArgs ? RESOURCE_MISC_DRAWINDIRECT_ARGS : 0;
  // The division drops a partial last element: 100 bytes of a 16-byte element give a view of 6,
  // leaving the last 4 bytes outside it.
  return NewBuffer(desc, data, element.format, size / element.bytes, false);
}

CDX11Buffer* CDX11GraphicsDevice::CreateRawBuffer(const void* data, u32 size, u32 usage, u32 bindFlags,
                                                  bool indirectArgs) {
  BufferDesc desc;
  if (!UsageFromCode(usage, &desc.Usage, &desc.CPUAccessFlags)) return nullptr;
  desc.ByteWidth = size;
  desc.BindFlags = bindFlags;
  desc.MiscFlags = RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS | (indirectArgs ? RESOURCE_MISC_DRAWINDIRECT_ARGS : 0);
  // Raw views address 32-bit words, so the count is in units of 4 bytes: 64 bytes give 16
  // elements. This format, the raw flag set in NewBuffer and the misc flag above belong together.
  return NewBuffer(desc, data, Format::R32_TYPELESS, size / 4, true);
}

CDX11Buffer* CDX11GraphicsDevice::CreateStructuredBuffer(const void* data, u32 size, u32 stride, u32 usage,
                                                         u32 bindFlags) {
  BufferDesc desc;
  // A zero stride is refused first because it divides the size below.
  if (stride == 0 || !UsageFromCode(usage, &desc.Usage, &desc.CPUAccessFlags)) return nullptr;
  desc.ByteWidth = size;
  desc.BindFlags = bindFlags;
  desc.MiscFlags = RESOURCE_MISC_BUFFER_STRUCTURED;
  desc.StructureByteStride = stride;
  return NewBuffer(desc, data, Format::UNKNOWN, size / stride, false);
}

CDX11ConstantBuffer* CDX11GraphicsDevice::CreateConstantBuffer(u32 size) {
  if (size == 0 || size > MAX_CONSTANT_BUFFER_BYTES) return nullptr;
  // Direct3D takes constant buffers in multiples of 16 bytes: 20 becomes (20 + 15) & ~15 = 32.
  // Having the range test first keeps the addition from wrapping.
  const u32 rounded = (size + 15) & ~15u;
  Ref<Buffer> buffer = MakeBuffer(m_device.get(), BufferDescOf(rounded, BIND_CONSTANT_BUFFER, true), nullptr);
  if (!buffer) return nullptr;
  CDX11ConstantBuffer* cb = NewResource<CDX11ConstantBuffer>(buffer.get(), rounded);
  if (cb && !cb->m_data.Init(m_allocator, rounded)) {
    ReleaseOwnedResource(cb);
    return nullptr;
  }
  return cb;
}

CDX112DStreamset* CDX11GraphicsDevice::Create2DStreamset(u32 kind, u32 capacity, bool dynamic) {
  // The product is taken in 64 bits because a large capacity would wrap in 32 and pass for a small
  // buffer. Past this test the 32-bit product below is exact.
  if (capacity == 0 || u64{capacity} * sizeof(S_2D_VERTEX) > 0xFFFFFFFF) return nullptr;
  CDX11VertexStream* stream =
      CreateVertexStream(nullptr, capacity * static_cast<u32>(sizeof(S_2D_VERTEX)), dynamic ? 1 : 0);
  if (!stream) return nullptr;
  CDX112DStreamset* set = NewResource<CDX112DStreamset>(stream, kind, capacity, dynamic);
  // The set takes over the stream's creation reference; if no set was made, nobody else would drop
  // it.
  if (!set) ReleaseResourceRef(stream);
  return set;
}

// ---- declarations -----------------------------------------------------------------------

CDX11VertexDeclaration* CDX11GraphicsDevice::CreateVertexDeclaration(const S_VERTEX_ELEMENT* elements, u32 count) {
  if (!elements || count == 0 || count > kMaxVertexElements) return nullptr;
  const u32 hash = ComputeDeclarationHash(elements, count);
  // Search and insertion share one lock hold, so two threads asking for equal elements cannot both
  // miss and add twins. TryAddResourceRef takes the resource lock inside it; code that holds the
  // resource lock must therefore not go on to take this one.
  plat::CriticalSectionLock lock(&m_cacheLock);
  for (CDX11VertexDeclaration* d = m_declarations; d; d = d->m_next)
    if (d->Equals(elements, count, hash) && TryAddResourceRef(d)) return d;
  CDX11VertexDeclaration* d = NewResource<CDX11VertexDeclaration>(elements, count, hash);
  if (!d) return nullptr;
  // The list adds no reference: the one from creation goes to the caller.
  d->m_next = m_declarations;
  m_declarations = d;
  return d;
}

CDX11VertexDeclaration* CDX11GraphicsDevice::CreateExtendedVertexDeclaration(const CDX11VertexDeclaration* declaration,
                                                                             const S_VERTEX_ELEMENT* elements,
                                                                             u32 count) {
  // The sum is 64-bit so that a huge count cannot wrap past the limit. This test is also what
  // keeps both copies below within the fixed array.
  if (!declaration || (count && !elements) || u64{declaration->m_elementCount} + count > kMaxVertexElements)
    return nullptr;
  S_VERTEX_ELEMENT joined[kMaxVertexElements];
  const u32 first = declaration->GetElements(joined);
  if (count) std::memcpy(joined + first, elements, count * sizeof(S_VERTEX_ELEMENT));
  // Goes through the cache, so an extension equal to a listed declaration returns that object;
  // with a count of 0 this can be the source itself.
  return CreateVertexDeclaration(joined, first + count);
}

CDX11InputLayoutSet* CDX11GraphicsDevice::CreateInputLayoutSet(plat::dxbc::ShaderReflection* reflection) {
  if (!reflection) return nullptr;
  CDX11InputLayoutSet* set = NewResource<CDX11InputLayoutSet>();
  if (set && !set->Build(reflection)) {
    FreeResource(set);
    return nullptr;
  }
  return set;
}

// Vertex shaders whose input signatures match get the same set, each with a reference of its own.
// Building under the lock keeps two threads from making a set each for one signature.
CDX11InputLayoutSet* CDX11GraphicsDevice::ShareInputLayoutSet(plat::dxbc::ShaderReflection* reflection) {
  plat::CriticalSectionLock lock(&m_cacheLock);
  for (CDX11InputLayoutSet* set = m_layoutSets; set; set = set->m_next)
    if (set->MatchesSignature(reflection) && TryAddResourceRef(set)) return set;
  CDX11InputLayoutSet* set = CreateInputLayoutSet(reflection);
  if (!set) return nullptr;
  set->m_next = m_layoutSets;
  m_layoutSets = set;
  return set;
}

}  // namespace orgl
