// Creation of device objects, validated as Direct3D validates it.
#include "platform/gpu/device.h"
#include "platform/gpu/vulkan_executor.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <strings.h>

#include "platform/dxbc/dxbc.h"
#include "platform/gpu/context.h"
#include "platform/gpu/detail/core.h"
#include "platform/gpu/dxgi.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace plat::gpu {

namespace {

// Validates requests to create a device, its resources, views, states, shaders, layouts, queries
// and fences, and builds the objects that pass. A creation method typically clears the output
// pointer, checks the description, asks CreationFails whether to simulate a failure, and then
// passes the new object to the caller through Hand. All objects share one DeviceCore, which holds
// the adapter, the optional executor, the locks and the state lists, and which stays alive as long
// as any object still refers to it. Views rely on the shape that resource creation recorded, and
// identical state objects are shared through lists guarded by the core's stateLock.
constexpr UINT kCpuRowAlignment = 256;  // row alignment of CPU-accessible textures

// Rounds up by integer division, so the alignment need not be a power of two. AlignUp(300, 256)
// computes 555 / 256 * 256 = 512, and a value already aligned stays as it is.
u32 AlignUp(u64 v, u32 a) { return static_cast<u32>((v + a - 1) / a * a); }

// Counts the levels down to 1x1x1, led by the largest side: 300x200x1 halves through 150, 75, 37,
// 18, 9, 4, 2 and 1, which makes 9 levels. TextureValid rejects zero sizes before calling it.
UINT FullMipCount(UINT w, UINT h, UINT d) {
  UINT m = std::max({w, h, d}), n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

bool IsPow2Count(UINT c) { return c == 1 || c == 2 || c == 4 || c == 8; }

// Last step of most creations. The object's first reference goes to the caller, or is released at
// once when no output pointer was given, so such a call still returns S_OK but leaves no object
// behind.
template <class T, class U>
HRESULT Hand(T* object, U** out) {
  if (out)
    *out = object;
  else
    object->Release();
  return S_OK;
}

bool EqualNoCase(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// Usage against CPU access and bind flags.
bool UsageValid(Usage usage, UINT cpu, UINT bind, UINT misc, bool hasData) {
  // Unknown CPU access bits are refused first, so the cases below only weigh read and write.
  if (cpu & ~(CPU_ACCESS_READ | CPU_ACCESS_WRITE)) return false;
  const UINT writable = BIND_STREAM_OUTPUT | BIND_RENDER_TARGET | BIND_DEPTH_STENCIL | BIND_UNORDERED_ACCESS;
  switch (usage) {
    case Usage::Default: return cpu == 0;
    // Immutable contents can never be written later, neither by the CPU nor through a writable
    // binding, so they must arrive with the creation call.
    case Usage::Immutable: return cpu == 0 && hasData && !(bind & writable);
    // Dynamic needs exactly write access: asking for read as well fails the equality.
    case Usage::Dynamic: return cpu == CPU_ACCESS_WRITE && !(bind & writable) && !(misc & RESOURCE_MISC_GENERATE_MIPS);
    case Usage::Staging: return cpu != 0 && bind == 0 && !(misc & RESOURCE_MISC_GENERATE_MIPS);
  }
  // Reached when a caller casts a number outside the enumeration to Usage.
  return false;
}

// Lays out the subresources of a texture.
bool LayOut(std::vector<Subresource>& subs, Format f, UINT w, UINT h, UINT d, UINT mips, UINT slices,
            UINT samples, bool cpuAccess) {
  u64 total = 0;
  // Subresources are stored slice by slice with all mips of a slice together, so the index is
  // slice * mips + mip: with 3 mips, slice 1 mip 2 is entry 5. FillInitial reads the caller's data
  // array in the same order.
  subs.clear();
  for (UINT s = 0; s < slices; ++s)
    for (UINT m = 0; m < mips; ++m) {
      Subresource sub;
      sub.width = MipExtent(w, m);
      sub.height = MipExtent(h, m);
      sub.depth = MipExtent(d, m);
      sub.rows = RowCount(f, sub.height);
      sub.rowBytes = RowBytes(f, sub.width);
      sub.rowPitch = cpuAccess ? AlignUp(sub.rowBytes, kCpuRowAlignment) : sub.rowBytes;
      u64 depthPitch = u64{sub.rowPitch} * sub.rows;
      u64 bytes = depthPitch * sub.depth * samples;
      total += bytes;
      // The running total is tested before any storage is allocated; the byte stores are only made
      // in the second loop, once the whole texture is known to fit. It also bounds depthPitch
      // before the narrowing cast below.
      if (total > MAX_RESOURCE_BYTES) return false;
      sub.depthPitch = static_cast<UINT>(depthPitch);
      subs.push_back(std::move(sub));
    }
  // Storage covers every depth slice and every sample, which is why the size is recomputed here
  // from the pitch and not from rowBytes.
  for (Subresource& sub : subs) sub.bytes = ByteStore(u64{sub.depthPitch} * sub.depth * samples);
  return true;
}

// Copies initial data into laid-out subresources.
bool FillInitial(std::vector<Subresource>& subs, const SubresourceData* data) {
  // All entries are checked before the first copy. The last row of a slice needs no padding: with
  // 4 rows of 60 bytes at pitch 64, a slice pitch of 64 * 3 + 60 = 252 is enough. Pitches that are
  // never stepped over, for a single row or a single slice, are not checked. The caller must
  // supply one entry per subresource.
  for (size_t i = 0; i < subs.size(); ++i)
    if (!data[i].pSysMem || (subs[i].rows > 1 && data[i].SysMemPitch < subs[i].rowBytes) ||
        (subs[i].depth > 1 && data[i].SysMemSlicePitch < u64{data[i].SysMemPitch} * (subs[i].rows - 1) + subs[i].rowBytes))
      return false;
  for (size_t i = 0; i < subs.size(); ++i) {
    Subresource& s = subs[i];
    const u8* src = static_cast<const u8*>(data[i].pSysMem);
    // Source and destination pitches may differ, so rows are copied one at a time and only
    // rowBytes of each, leaving any padding in the destination untouched.
    for (UINT z = 0; z < s.depth; ++z)
      for (UINT y = 0; y < s.rows; ++y)
        std::memcpy(s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch,
                    src + u64{z} * data[i].SysMemSlicePitch + u64{y} * data[i].SysMemPitch, s.rowBytes);
  }
  return true;
}

// Lays out a new texture and fills it; deletes it on failure.
HRESULT Populate(Resource* t, const ResourceShape& s, const SubresourceData* initial) {
  // Only these two usages are laid out with the wider CPU row alignment; the others get tightly
  // packed rows.
  bool cpu = s.usage == Usage::Dynamic || s.usage == Usage::Staging;
  std::vector<Subresource>& subs = ResourceAccess::Subs(t);
  HRESULT hr = S_OK;
  // CreationFails is consulted only after layout and data have passed, so a rejected texture does
  // not use up a number in the creation count.
  if (!LayOut(subs, s.format, s.width, s.height, s.depth, s.mips, s.arraySize, s.samples, cpu) ||
      (initial && !FillInitial(subs, initial)))
    hr = E_INVALIDARG;
  else if (CreationFails())
    hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // Ownership ends here on failure: the caller must return the code without touching the texture
    // again.
    delete t;
    return hr;
  }
  ResourceAccess::SetShape(t, s);
  return S_OK;
}

// Bind flags a texture format allows.
bool TextureBindValid(Format f, UINT bind) {
  if (bind & ~(BIND_SHADER_RESOURCE | BIND_RENDER_TARGET | BIND_DEPTH_STENCIL | BIND_UNORDERED_ACCESS)) return false;
  if ((bind & BIND_RENDER_TARGET) && (bind & BIND_DEPTH_STENCIL)) return false;
  if ((bind & BIND_RENDER_TARGET) && !CanRenderTarget(f)) return false;
  if ((bind & BIND_DEPTH_STENCIL) && !CanDepthStencil(f)) return false;
  if ((bind & BIND_UNORDERED_ACCESS) && !CanUnorderedAccess(f)) return false;
  // A typeless format passes, because the format to read with is picked later by the view. A depth
  // format does not, so a depth texture that shaders should read has to be created typeless;
  // CreateShaderResourceView then checks the typed format.
  if ((bind & BIND_SHADER_RESOURCE) && (IsDepthFormat(f) || (!IsTypeless(f) && !CanShaderRead(f)))) return false;
  return true;
}

// Bytes of one element of a buffer view: a 32-bit word for raw views (of
// buffers made for them, in R32_TYPELESS), the stride of structured buffers
// (format unknown), else the typed format's size; 0 when none fits.
UINT BufferElement(const Resource* r, bool raw, Format f, bool typedAllowed) {
  // The conditional applies to the whole test: 4 only if the buffer allows raw views and the
  // format matches, else 0, which the callers treat as an invalid view.
  if (raw) return (ResourceAccess::Misc(r) & RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) && f == Format::R32_TYPELESS ? 4 : 0;
  if (ResourceAccess::Stride(r)) return f == Format::UNKNOWN ? ResourceAccess::Stride(r) : 0;
  // The caller decides through typedAllowed whether the format suits its kind of view, for example
  // no block-compressed formats for shader reads.
  return typedAllowed && !IsTypeless(f) ? ElementBits(f) / 8 : 0;
}

// Only whole elements count: a 100-byte buffer with 16-byte elements has 6, so first 4 with count
// 2 fits and count 3 does not. The sum is taken in 64 bits so that it cannot wrap. elem is a
// divisor and must not be zero. The range is written only on success.
bool ElementRange(const Buffer* b, UINT elem, UINT first, UINT count, ViewRange* range) {
  if (count == 0 || u64{first} + count > b->ByteWidth() / elem) return false;
  range->firstElement = first;
  range->elementCount = count;
  range->elementBytes = elem;
  return true;
}

// What every texture must keep: a known format, sizes within the limit,
// block-compressed top levels on whole blocks, a mip count up to the full
// chain (0 resolves to it), usage and bind flags that go together.
bool TextureValid(Format f, UINT w, UINT h, UINT d, UINT limit, UINT* mips, Usage usage, UINT cpu, UINT bind,
                  UINT misc, bool hasData) {
  if (!IsKnownFormat(f) || w == 0 || h == 0 || d == 0 || w > limit || h > limit || d > limit) return false;
  // Only the top level has to be made of whole 4x4 blocks: 8x4 passes and 6x4 fails, while smaller
  // mips may end in a partial block.
  if (IsBlockCompressed(f) && (w % 4 || h % 4)) return false;
  UINT full = FullMipCount(w, h, d);
  // Writes the resolved count back through the pointer, even if a later check fails. Callers
  // therefore pass a field of their own copy of the description, which then holds the real number
  // of levels.
  if (*mips == 0) *mips = full;
  return *mips <= full && UsageValid(usage, cpu, bind, misc, hasData) && TextureBindValid(f, bind);
}

// Resolves a mip range ("all remaining" as UINT(-1)).
bool MipRange(UINT most, UINT levels, UINT total, UINT* count) {
  // Testing the start first keeps the subtraction below from wrapping. With 10 levels, starting at
  // 3 and asking for all remaining gives 7.
  if (most >= total) return false;
  *count = levels == 0xFFFFFFFF ? total - most : levels;
  return *count >= 1 && most + *count <= total;
}

// Same rule as MipRange, for array slices and also for the depth slices of a volume, where total
// is the depth at the chosen mip.
bool SliceRange(UINT first, UINT size, UINT total, UINT* count) {
  if (first >= total) return false;
  *count = size == 0xFFFFFFFF ? total - first : size;
  return *count >= 1 && first + *count <= total;
}

// Picks the list in DeviceCore::states for a state type. CreateState and ~StateObject must agree
// on it, because CreateState casts the entries of a list back to T without checking. Every type
// not named here falls to index 3.
template <class T>
constexpr int StateIndex() {
  if constexpr (std::is_same_v<T, SamplerState>) return 0;
  else if constexpr (std::is_same_v<T, RasterizerState>) return 1;
  else if constexpr (std::is_same_v<T, BlendState>) return 2;
  else return 3;
}

// Casting to unsigned first turns negative values into huge ones, so a single upper bound catches
// them too. The checks below work the same way.
bool CompareValid(ComparisonFunc f) { return static_cast<u32>(f) >= 1 && static_cast<u32>(f) <= 8; }
bool StencilOpValid(StencilOp o) { return static_cast<u32>(o) >= 1 && static_cast<u32>(o) <= 8; }
bool AddressValid(TextureAddressMode m) { return static_cast<u32>(m) >= 1 && static_cast<u32>(m) <= 5; }
bool BlendValid(Blend b) {
  u32 v = static_cast<u32>(b);
  // The accepted values are 1 to 19 with a gap at 12 and 13.
  return v >= 1 && v <= 19 && v != 12 && v != 13;
}
// Colour factors have no meaning for the single alpha channel, so they are refused here although
// BlendValid would accept them; all other values go through the general check.
bool BlendAlphaValid(Blend b) {
  switch (b) {
    case Blend::SrcColor: case Blend::InvSrcColor: case Blend::DestColor: case Blend::InvDestColor:
    case Blend::Src1Color: case Blend::InvSrc1Color:
      return false;
    default: return BlendValid(b);
  }
}
bool BlendOpValid(BlendOp o) { return static_cast<u32>(o) >= 1 && static_cast<u32>(o) <= 5; }

// Bit 0x80 is set aside first, since it may accompany any filter. What is left must be 0x55 or use
// no bits outside 0x15: 0x94 leaves 0x14 and passes, 0xD5 leaves 0x55 and passes, 0x02 has a
// foreign bit and fails.
bool FilterValid(Filter f) {
  u32 v = static_cast<u32>(f);
  u32 base = v & ~0x80u;
  return v <= 0xFF && (base == 0x55 || (base & ~0x15u) == 0);
}

bool Valid(const SamplerDesc& d) {
  if (!FilterValid(d.Filter) || !AddressValid(d.AddressU) || !AddressValid(d.AddressV) || !AddressValid(d.AddressW))
    return false;
  // The upper limit holds for every filter, the lower one only for filter 0x55, with or without
  // bit 0x80. Other filters may leave MaxAnisotropy at 0.
  if (d.MaxAnisotropy > 16 || ((static_cast<u32>(d.Filter) & 0x7F) == 0x55 && d.MaxAnisotropy < 1)) return false;
  // The comparison function matters only when the filter has bit 0x80, so it may hold anything
  // otherwise.
  if ((static_cast<u32>(d.Filter) & 0x80) && !CompareValid(d.ComparisonFunc)) return false;
  // A NaN makes every comparison false, so it would slip through the first test; comparing each
  // value with itself is what rejects it. Infinite limits are allowed.
  return !(d.MinLOD > d.MaxLOD) && d.MinLOD == d.MinLOD && d.MaxLOD == d.MaxLOD;
}

// The self-comparisons at the end refuse NaN in the two floating-point bias fields.
bool Valid(const RasterizerDesc& d) {
  return (d.FillMode == FillMode::Solid || d.FillMode == FillMode::Wireframe) &&
         static_cast<u32>(d.CullMode) >= 1 && static_cast<u32>(d.CullMode) <= 3 &&
         d.DepthBiasClamp == d.DepthBiasClamp && d.SlopeScaledDepthBias == d.SlopeScaledDepthBias;
}

bool Valid(const BlendDesc& d) {
  // Without independent blending only entry 0 is checked, so the other seven may be left unset.
  UINT used = d.IndependentBlendEnable ? 8 : 1;
  for (UINT i = 0; i < used; ++i) {
    const RenderTargetBlendDesc& t = d.RenderTarget[i];
    // The write mask applies even when blending is off, so it is checked before BlendEnable is
    // looked at; factors and operations are checked only for targets that blend.
    if (t.RenderTargetWriteMask > 0xF) return false;
    if (t.BlendEnable && (!BlendValid(t.SrcBlend) || !BlendValid(t.DestBlend) || !BlendOpValid(t.BlendOp) ||
                          !BlendAlphaValid(t.SrcBlendAlpha) || !BlendAlphaValid(t.DestBlendAlpha) ||
                          !BlendOpValid(t.BlendOpAlpha)))
      return false;
  }
  return true;
}

// Fields of a disabled feature are not looked at, except for the depth write mask, which must be 0
// or 1 in any case.
bool Valid(const DepthStencilDesc& d) {
  if (static_cast<u32>(d.DepthWriteMask) > 1) return false;
  if (d.DepthEnable && !CompareValid(d.DepthFunc)) return false;
  if (d.StencilEnable)
    for (const DepthStencilOpDesc* f : {&d.FrontFace, &d.BackFace})
      if (!StencilOpValid(f->StencilFailOp) || !StencilOpValid(f->StencilDepthFailOp) ||
          !StencilOpValid(f->StencilPassOp) || !CompareValid(f->StencilFunc))
        return false;
  return true;
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------

GpuConfig& ProcessGpuConfig() {
  static GpuConfig config;
  return config;
}

// Simulates running out of memory for one chosen creation. With 4 creations counted and failAt at
// 5, the next call gets number 5, returns true and resets failAt to 0, so the sixth succeeds. Each
// call advances the count, so a creation must ask exactly once, and only after its arguments have
// passed.
bool CreationFails() {
  GpuConfig& c = ProcessGpuConfig();
  u64 n = c.creations.fetch_add(1) + 1;
  u64 at = c.failAt.load();
  return at != 0 && n == at && c.failAt.compare_exchange_strong(at, 0);
}

UINT QualityLevels(Format format, UINT count) {
  if (!IsKnownFormat(format)) return 0;
  // One sample works for every known format with one quality level, so the only valid quality is
  // 0, even where CanMultisample says no.
  if (count == 1) return 1;
  if (!IsPow2Count(count) || !CanMultisample(format)) return 0;
  GpuConfig& c = ProcessGpuConfig();
  std::lock_guard<std::mutex> lock(c.lock);
  // Counts 2, 4 and 8 map to entries 1, 2 and 3. Any other count has already returned, so the last
  // branch can only mean 8.
  return c.quality[count == 2 ? 1 : count == 4 ? 2 : 3];
}

bool AnnotationInterfaceAvailable() { return ProcessGpuConfig().annotations.load(); }

FeatureLevel MaxFeatureLevel() {
  GpuConfig& c = ProcessGpuConfig();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.maxLevel;
}

// Gives back the adapter reference that CreateDevice took. This happens when the last object
// sharing the core is gone, which can be later than the end of the Device.
DeviceCore::~DeviceCore() {
  if (adapter) adapter->Release();
}

void DeviceCore::Message(std::string text) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // The list stops growing at 4096 entries: the earliest messages are kept and later ones dropped.
  if (messages.size() < 4096) messages.push_back(std::move(text));
}

// ---- children ---------------------------------------------------------------

DeviceChild::DeviceChild(ObjectKind kind, std::shared_ptr<DeviceCore> core, Object* owner)
    : Object(kind, owner), core_(std::move(core)) {}

// The pointer is read and its reference added under stateLock, the same lock under which ~Device
// clears it. The result can be null, because a child shares the core and the core can outlive the
// device.
void DeviceChild::GetDevice(Device** out) const {
  if (!out) return;
  std::lock_guard<std::mutex> lock(core_->stateLock);
  *out = core_->device;
  if (*out) (*out)->AddRef();
}

namespace {
// Counts up from 1 across all devices, so no resource gets serial 0. Relaxed ordering is enough
// because only uniqueness matters.
std::atomic<u64> g_nextResourceSerial{1};
}  // namespace

Resource::Resource(ObjectKind kind, std::shared_ptr<DeviceCore> core)
    : DeviceChild(kind, std::move(core)), serial_(g_nextResourceSerial.fetch_add(1, std::memory_order_relaxed)) {}

// Returns at once for null or for a resource whose flag is not set. Otherwise the executor handles
// it and the flag is cleared afterwards, both under the core's lock; without an executor only the
// flag changes.
void DeviceCore::Settle(Resource* r) {
  if (!r || !ResourceAccess::DeviceNewer(r)) return;
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (executor) executor->Settle(*this, r);
  ResourceAccess::SetDeviceNewer(r, false);
}

// Runs after the destructor of the derived buffer or texture, so the executor is given an object
// that is only a Resource by now and should use it as no more than that.
Resource::~Resource() {
  if (core_->executor) core_->executor->Forget(this);
}

// Takes a range that the Create...View methods have already checked. The assertions vanish in
// builds with NDEBUG, so those checks are the ones that must hold, and any new way of making a
// view needs its own.
View::View(ObjectKind kind, std::shared_ptr<DeviceCore> core, Resource* resource, Format format, const ViewRange& range)
    : DeviceChild(kind, std::move(core)), resource_(resource), format_(format), range_(range) {
  // A view lies inside its resource: clears, hazards and the executor index by its range.
  assert(resource);
  if (resource->GetType() == ResourceDimension::Buffer) {
    assert(range.elementBytes && u64{range.firstElement} + range.elementCount <=
                                     ResourceAccess::Sub(resource, 0).bytes.size() / range.elementBytes);
  } else {
    assert(range.mipCount && range.firstMip + range.mipCount <= resource->GetMipLevels());
    // Slices of a volume are depth slices and get fewer with each mip, so the bound is the depth
    // at firstMip and not the array size.
    assert(range.sliceCount && range.firstSlice + range.sliceCount <=
                                   (resource->GetType() == ResourceDimension::Texture3D
                                        ? MipExtent(resource->Depth(), range.firstMip)
                                        : resource->GetArraySize()));
  }
}

View::~View() {
  if (core_->executor) core_->executor->ForgetView(this);
}

void View::GetResource(Resource** out) const { Expose(resource_.get(), out); }

bool View::Overlaps(const View& o) const {
  if (resource_ != o.resource_) return false;
  const ViewRange &a = range_, &b = o.range_;
  if (resource_->GetType() == ResourceDimension::Buffer) {
    // Buffer views may use different element sizes, so ranges are compared in bytes, end excluded.
    // Elements 4 to 7 of 4 bytes cover 16 to 32; element 1 of 16 bytes covers the same bytes and
    // overlaps, element 2 starts at 32 and does not.
    u64 a0 = u64{a.firstElement} * a.elementBytes, a1 = a0 + u64{a.elementCount} * a.elementBytes;
    u64 b0 = u64{b.firstElement} * b.elementBytes, b1 = b0 + u64{b.elementCount} * b.elementBytes;
    return a0 < b1 && b0 < a1;
  }
  bool mips = a.firstMip < b.firstMip + b.mipCount && b.firstMip < a.firstMip + a.mipCount;
  // Slices are ignored for volumes. A shader view of a volume is recorded with a sliceCount of 1
  // although it reads the full depth, so comparing slices would miss real overlaps.
  if (resource_->GetType() == ResourceDimension::Texture3D) return mips;
  return mips && a.firstSlice < b.firstSlice + b.sliceCount && b.firstSlice < a.firstSlice + a.sliceCount;
}

// The lists hold plain pointers without a reference, so each state object removes its own entry.
// Taking stateLock makes the destructor wait while CreateState scans the list, which keeps every
// entry there readable. For the same reason, no state object may lose its last reference while the
// calling thread holds stateLock.
template <class Desc, ObjectKind K>
StateObject<Desc, K>::~StateObject() {
  std::lock_guard<std::mutex> lock(core_->stateLock);
  auto& list = core_->states[StateIndex<StateObject>()];
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The destructor template is defined in this source file, so it is instantiated here for each kind
// of state. A new kind needs a line here and its own number in StateIndex.
template class StateObject<SamplerDesc, ObjectKind::SamplerState>;
template class StateObject<RasterizerDesc, ObjectKind::RasterizerState>;
template class StateObject<BlendDesc, ObjectKind::BlendState>;
template class StateObject<DepthStencilDesc, ObjectKind::DepthStencilState>;

Shader::Shader(ObjectKind kind, std::shared_ptr<DeviceCore> core, gpu::Stage stage)
    : DeviceChild(kind, std::move(core)), stage_(stage) {}

// ---- the device -------------------------------------------------------------

Device::Device(std::shared_ptr<DeviceCore> core) : Object(ObjectKind::Device), core_(std::move(core)) {
  // A plain pointer without a reference; ~Device sets it back to null.
  core_->device = this;
  // The device owns its immediate context outright and deletes it in the destructor.
  immediate_ = new DeviceContext(core_, ContextType::Immediate, this);
}

Device::~Device() {
  {
    // The inner scope frees stateLock before the context is deleted. Any state object that is
    // destroyed along the way locks this same non-recursive mutex and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(core_->stateLock);
    core_->device = nullptr;
  }
  delete immediate_;
  std::lock_guard<std::recursive_mutex> guard(core_->lock);
  // The core may live on through other objects, so the records are emptied here and not left to
  // its destructor.
  core_->records.clear();
}

FeatureLevel Device::GetFeatureLevel() const { return core_->level; }
UINT Device::GetCreationFlags() const { return core_->flags; }

HRESULT Device::GetAdapter(dxgi::Adapter** out) {
  if (!out) return E_POINTER;
  Expose(core_->adapter, out);
  return *out ? S_OK : E_FAIL;
}

// Returns the previous setting, read and replaced in one atomic step. A device created
// single-threaded ignores the request and reports 0.
BOOL Device::SetMultithreadProtected(BOOL on) {
  if (core_->flags & CREATE_DEVICE_SINGLETHREADED) return 0;
  return core_->multithread.exchange(on != 0) ? 1 : 0;
}

BOOL Device::GetMultithreadProtected() const { return core_->multithread.load() ? 1 : 0; }

void Device::GetImmediateContext(DeviceContext** out) { Expose(immediate_, out); }

// Unlike the immediate context, a deferred one is given no owner and is handed to the caller with
// its first reference. Single-threaded devices refuse it.
HRESULT Device::CreateDeferredContext(UINT flags, DeviceContext** out) {
  if (out) *out = nullptr;
  if (flags != 0) return E_INVALIDARG;
  if (core_->flags & CREATE_DEVICE_SINGLETHREADED) return DXGI_ERROR_INVALID_CALL;
  if (CreationFails()) return E_OUTOFMEMORY;
  return Hand(new DeviceContext(core_, ContextType::Deferred, nullptr), out);
}

// A count from 1 to 32 that is not supported is no error: asking for 3 or 16 samples succeeds and
// reports 0 levels.
HRESULT Device::CheckMultisampleQualityLevels(Format format, UINT sampleCount, UINT* levels) {
  if (!levels || sampleCount == 0 || sampleCount > 32) return E_INVALIDARG;
  *levels = QualityLevels(format, sampleCount);
  return S_OK;
}

HRESULT Device::CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) {
  if (out) *out = nullptr;
  if (!desc) return E_INVALIDARG;
  const BufferDesc& d = *desc;
  if (d.ByteWidth == 0 || d.ByteWidth > MAX_RESOURCE_BYTES) return E_INVALIDARG;
  if (!UsageValid(d.Usage, d.CPUAccessFlags, d.BindFlags, d.MiscFlags, initial != nullptr)) return E_INVALIDARG;
  if (d.BindFlags & ~0xBFu) return E_INVALIDARG;  // buffers cannot be depth targets
  const UINT known = RESOURCE_MISC_SHARED | RESOURCE_MISC_DRAWINDIRECT_ARGS | RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS |
                     RESOURCE_MISC_BUFFER_STRUCTURED;
  if (d.MiscFlags & ~known) return E_INVALIDARG;
  if (d.BindFlags & BIND_CONSTANT_BUFFER) {
    // A constant buffer can have no other binding and no misc flag, and its size must be a
    // multiple of 16: 32 bytes pass, 20 do not.
    if (d.BindFlags != BIND_CONSTANT_BUFFER || d.ByteWidth % 16 || d.ByteWidth > MAX_CONSTANT_BUFFER_BYTES ||
        d.MiscFlags)
      return E_INVALIDARG;
  }
  bool structured = d.MiscFlags & RESOURCE_MISC_BUFFER_STRUCTURED;
  bool raw = d.MiscFlags & RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
  if (structured) {
    // The stride must be a multiple of 4, at most 2048, and divide the buffer evenly: stride 12
    // fits 96 bytes as 8 elements but not 100 bytes. Structured and raw exclude each other, so
    // BufferElement never has to choose between them.
    if (raw || (d.MiscFlags & RESOURCE_MISC_DRAWINDIRECT_ARGS) || d.StructureByteStride == 0 ||
        d.StructureByteStride % 4 || d.StructureByteStride > 2048 || d.ByteWidth % d.StructureByteStride ||
        (d.BindFlags & (BIND_VERTEX_BUFFER | BIND_INDEX_BUFFER)))
      return E_INVALIDARG;
  }
  if (raw && !(d.BindFlags & (BIND_SHADER_RESOURCE | BIND_UNORDERED_ACCESS))) return E_INVALIDARG;
  if ((d.BindFlags & BIND_UNORDERED_ACCESS) && core_->level < FeatureLevel::Level_11_0) return E_INVALIDARG;
  // UsageValid only saw that initial data was passed; this makes sure it really points to bytes,
  // which an immutable buffer depends on.
  if (initial && !initial->pSysMem) return E_INVALIDARG;
  // Nothing has been allocated up to here, so every earlier return is free of cleanup. Keep new
  // checks above this line.
  if (CreationFails()) return E_OUTOFMEMORY;

  auto* b = new Buffer(core_);
  b->desc_ = d;
  ResourceAccess::SetShape(b, {ResourceDimension::Buffer, Format::UNKNOWN, d.Usage, d.BindFlags, d.CPUAccessFlags,
                               d.MiscFlags, d.ByteWidth, 1, 1, 1, 1, 1, 0});
  // Zero means not structured. BufferElement and the default views decide by this value, so a
  // stride given for an ordinary buffer is not carried over.
  b->stride_ = structured ? d.StructureByteStride : 0;
  Subresource s;
  // A buffer is a single subresource with one row, so width and all pitches equal its size, and
  // the pitches in the initial data play no part in the copy.
  s.width = s.rowBytes = s.rowPitch = s.depthPitch = d.ByteWidth;
  s.bytes = ByteStore(d.ByteWidth);
  if (initial) std::memcpy(s.bytes.data(), initial->pSysMem, d.ByteWidth);
  b->subs_.push_back(std::move(s));
  return Hand(b, out);
}

HRESULT Device::CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) {
  if (out) *out = nullptr;
  if (!desc) return E_INVALIDARG;
  // Worked on as a copy because TextureValid replaces a MipLevels of 0 with the full chain. Later
  // checks and the stored description then see the real count, and the caller's struct stays
  // unchanged.
  Texture2DDesc d = *desc;
  const Format f = d.Format;
  if (!TextureValid(f, d.Width, d.Height, 1, MAX_TEXTURE2D_SIZE, &d.MipLevels, d.Usage, d.CPUAccessFlags, d.BindFlags,
                    d.MiscFlags, initial != nullptr) ||
      d.ArraySize == 0 || d.ArraySize > MAX_TEXTURE2D_ARRAY_SIZE)
    return E_INVALIDARG;
  const UINT known = RESOURCE_MISC_GENERATE_MIPS | RESOURCE_MISC_SHARED | RESOURCE_MISC_TEXTURECUBE;
  if (d.MiscFlags & ~known) return E_INVALIDARG;
  // A cube needs six square faces, and the array may hold several cubes, for example 12 slices for
  // two.
  if ((d.MiscFlags & RESOURCE_MISC_TEXTURECUBE) && (d.ArraySize % 6 || d.Width != d.Height)) return E_INVALIDARG;
  // Generating mips needs the texture to be both rendered to and read, and more than one level to
  // fill. A 1x1 texture asking for the full chain has resolved to 1 level by now and is refused.
  if ((d.MiscFlags & RESOURCE_MISC_GENERATE_MIPS) &&
      ((d.BindFlags & (BIND_RENDER_TARGET | BIND_SHADER_RESOURCE)) != (BIND_RENDER_TARGET | BIND_SHADER_RESOURCE) ||
       d.MipLevels == 1))
    return E_INVALIDARG;
  if (d.Usage == Usage::Dynamic && (d.MipLevels != 1 || d.ArraySize != 1)) return E_INVALIDARG;
  const UINT samples = d.SampleDesc.Count;
  // QualityLevels gives 0 for an unsupported format or sample count, so no quality value can pass
  // and this one comparison covers both cases.
  if (samples == 0 || d.SampleDesc.Quality >= QualityLevels(f, samples)) return E_INVALIDARG;
  // Multisampled textures have one level, default usage and no initial data. Ruling out cubes and
  // unordered access here is why the view methods need not test those combinations again.
  if (samples > 1 && (d.MipLevels != 1 || d.Usage != Usage::Default || (d.BindFlags & BIND_UNORDERED_ACCESS) ||
                      (d.MiscFlags & RESOURCE_MISC_TEXTURECUBE) || initial))
    return E_INVALIDARG;
  if ((d.BindFlags & BIND_UNORDERED_ACCESS) && core_->level < FeatureLevel::Level_11_0) return E_INVALIDARG;

  auto* t = new Texture2D(core_);
  t->desc_ = d;
  // Populate has already deleted the texture if it returns a failure.
  HRESULT hr = Populate(t, {ResourceDimension::Texture2D, f, d.Usage, d.BindFlags, d.CPUAccessFlags, d.MiscFlags,
                            d.Width, d.Height, 1, d.MipLevels, d.ArraySize, samples, d.SampleDesc.Quality},
                        initial);
  if (FAILED(hr)) return hr;
  return Hand(t, out);
}

HRESULT Device::CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out) {
  if (out) *out = nullptr;
  if (!desc) return E_INVALIDARG;
  Texture3DDesc d = *desc;
  const Format f = d.Format;
  // The same checks as for 2D textures, now with a real depth, plus a ban on depth-stencil
  // binding. A volume is always stored with one array slice and one sample.
  if (!TextureValid(f, d.Width, d.Height, d.Depth, MAX_TEXTURE3D_SIZE, &d.MipLevels, d.Usage, d.CPUAccessFlags,
                    d.BindFlags, d.MiscFlags, initial != nullptr) ||
      (d.BindFlags & BIND_DEPTH_STENCIL) || (d.MiscFlags & ~(RESOURCE_MISC_GENERATE_MIPS | RESOURCE_MISC_SHARED)))
    return E_INVALIDARG;
  if (d.Usage == Usage::Dynamic && d.MipLevels != 1) return E_INVALIDARG;

  auto* t = new Texture3D(core_);
  t->desc_ = d;
  HRESULT hr = Populate(t, {ResourceDimension::Texture3D, f, d.Usage, d.BindFlags, d.CPUAccessFlags, d.MiscFlags,
                            d.Width, d.Height, d.Depth, d.MipLevels, 1, 1, 0},
                        initial);
  if (FAILED(hr)) return hr;
  return Hand(t, out);
}

// ---- views -------------------------------------------------------------------

HRESULT Device::CreateShaderResourceView(Resource* r, const ShaderResourceViewDesc* desc, ShaderResourceView** out) {
  if (out) *out = nullptr;
  if (!r || !(r->bind_ & BIND_SHADER_RESOURCE)) return E_INVALIDARG;
  ShaderResourceViewDesc d;
  ViewRange range;
  if (r->dim_ == ResourceDimension::Buffer) {
    auto* b = static_cast<Buffer*>(r);
    if (desc) {
      d = *desc;
    } else {
      if (!r->stride_) return E_INVALIDARG;  // only structured buffers have a default view
      d.ViewDimension = SrvDimension::Buffer;
      // The default view spans every element of the structured buffer.
      d.NumElements = b->ByteWidth() / r->stride_;
    }
    // The raw flag counts only for the extended view kind. In a plain buffer view it is not looked
    // at, and the view is handled as typed or structured.
    bool rawView = d.ViewDimension == SrvDimension::BufferEx && (d.BufferFlags & BUFFEREX_SRV_FLAG_RAW);
    if (d.ViewDimension != SrvDimension::Buffer && d.ViewDimension != SrvDimension::BufferEx) return E_INVALIDARG;
    if (d.ViewDimension == SrvDimension::BufferEx && (d.BufferFlags & ~BUFFEREX_SRV_FLAG_RAW)) return E_INVALIDARG;
    // The typed condition only matters for buffers that are neither viewed raw nor structured;
    // BufferElement answers those two cases first.
    UINT elem = BufferElement(r, rawView, d.Format, CanShaderRead(d.Format) && !IsBlockCompressed(d.Format));
    if (!elem || !ElementRange(b, elem, d.FirstElement, d.NumElements, &range)) return E_INVALIDARG;
  } else {
    if (desc) {
      d = *desc;
    } else {
      // The default view takes over the resource's own format. For a typeless texture this fails
      // the format check below, so such textures need an explicit description.
      d.Format = r->format_;
      if (r->dim_ == ResourceDimension::Texture3D)
        d.ViewDimension = SrvDimension::Texture3D;
      else if (r->samples_ > 1)
        d.ViewDimension = r->arraySize_ > 1 ? SrvDimension::Texture2DMSArray : SrvDimension::Texture2DMS;
      else if (r->misc_ & RESOURCE_MISC_TEXTURECUBE)
        d.ViewDimension = r->arraySize_ > 6 ? SrvDimension::TextureCubeArray : SrvDimension::TextureCube;
      else
        d.ViewDimension = r->arraySize_ > 1 ? SrvDimension::Texture2DArray : SrvDimension::Texture2D;
      d.MipLevels = 0xFFFFFFFF;
      // Cube arrays are counted in cubes and not slices, so 12 slices give 2; the other kinds ask
      // for all remaining slices.
      d.ArraySize = d.ViewDimension == SrvDimension::TextureCubeArray ? r->arraySize_ / 6 : 0xFFFFFFFF;
    }
    if (IsTypeless(d.Format) || !SameFamily(r->format_, d.Format) || !CanShaderRead(d.Format)) return E_INVALIDARG;
    bool ms = r->samples_ > 1, is3d = r->dim_ == ResourceDimension::Texture3D;
    bool cube = r->misc_ & RESOURCE_MISC_TEXTURECUBE;
    // First the view kind is matched against the texture, then the slice range is worked out in a
    // second switch. A cube texture also passes as a plain 2D or 2D array view, since only volumes
    // and multisampling are excluded there.
    switch (d.ViewDimension) {
      case SrvDimension::Texture2D:
      case SrvDimension::Texture2DArray:
        if (is3d || ms) return E_INVALIDARG;
        break;
      case SrvDimension::Texture2DMS:
      case SrvDimension::Texture2DMSArray:
        if (is3d || !ms) return E_INVALIDARG;
        break;
      case SrvDimension::TextureCube:
      case SrvDimension::TextureCubeArray:
        if (!cube) return E_INVALIDARG;
        break;
      case SrvDimension::Texture3D:
        if (!is3d) return E_INVALIDARG;
        break;
      default: return E_INVALIDARG;
    }
    // Multisampled textures have exactly one level, so the mip fields of the description are
    // ignored for them and the range is fixed to level 0.
    if (!ms && !MipRange(d.MostDetailedMip, d.MipLevels, r->mips_, &range.mipCount)) return E_INVALIDARG;
    range.firstMip = ms ? 0 : d.MostDetailedMip;
    if (ms) range.mipCount = 1;
    switch (d.ViewDimension) {
      case SrvDimension::Texture2D:
      case SrvDimension::Texture2DMS:
        range.firstSlice = 0;
        range.sliceCount = 1;
        break;
      case SrvDimension::Texture2DArray:
      case SrvDimension::Texture2DMSArray:
        if (!SliceRange(d.FirstArraySlice, d.ArraySize, r->arraySize_, &range.sliceCount)) return E_INVALIDARG;
        range.firstSlice = d.FirstArraySlice;
        break;
      case SrvDimension::TextureCube:
        // A single cube view covers the first six slices whatever FirstArraySlice says; reaching
        // later cubes takes a cube array view.
        range.firstSlice = 0;
        range.sliceCount = 6;
        break;
      case SrvDimension::TextureCubeArray: {
        if (core_->level < FeatureLevel::Level_10_1 || d.ArraySize == 0) return E_INVALIDARG;
        // The minimum keeps the subtraction from wrapping when the first slice is past the end.
        // With 18 slices and a start at 4, the remaining 14 give 2 whole cubes, or slices 4 to 15;
        // a start at 30 gives 0 cubes and is refused.
        u64 cubes = d.ArraySize == 0xFFFFFFFF ? (r->arraySize_ - std::min(d.FirstArraySlice, r->arraySize_)) / 6
                                              : d.ArraySize;
        // Computed in 64 bits, so a huge cube count from the caller cannot wrap around and pass.
        if (cubes == 0 || d.FirstArraySlice + cubes * 6 > r->arraySize_) return E_INVALIDARG;
        range.firstSlice = d.FirstArraySlice;
        range.sliceCount = static_cast<UINT>(cubes * 6);
        break;
      }
      default:
        // For a volume the slice fields are placeholders: the view covers the full depth of its
        // mips, and View::Overlaps leaves slices out of account for that reason.
        range.firstSlice = 0;
        range.sliceCount = 1;
        break;
    }
  }
  if (CreationFails()) return E_OUTOFMEMORY;
  return Hand(new ShaderResourceView(core_, r, d, range), out);
}

HRESULT Device::CreateRenderTargetView(Resource* r, const RenderTargetViewDesc* desc, RenderTargetView** out) {
  if (out) *out = nullptr;
  if (!r || !(r->bind_ & BIND_RENDER_TARGET)) return E_INVALIDARG;
  RenderTargetViewDesc d;
  ViewRange range;
  if (desc) {
    d = *desc;
  } else {
    // A buffer has no format or element count from which to derive a default view.
    if (r->dim_ == ResourceDimension::Buffer) return E_INVALIDARG;
    d.Format = r->format_;
    if (r->dim_ == ResourceDimension::Texture3D)
      d.ViewDimension = RtvDimension::Texture3D;
    else if (r->samples_ > 1)
      d.ViewDimension = r->arraySize_ > 1 ? RtvDimension::Texture2DMSArray : RtvDimension::Texture2DMS;
    else
      d.ViewDimension = r->arraySize_ > 1 ? RtvDimension::Texture2DArray : RtvDimension::Texture2D;
    d.ArraySize = 0xFFFFFFFF;
  }
  if (IsTypeless(d.Format) || !CanRenderTarget(d.Format)) return E_INVALIDARG;
  if (r->dim_ == ResourceDimension::Buffer) {
    if (d.ViewDimension != RtvDimension::Buffer ||
        !ElementRange(static_cast<Buffer*>(r), ElementBits(d.Format) / 8, d.FirstElement, d.NumElements, &range))
      return E_INVALIDARG;
  } else {
    if (!SameFamily(r->format_, d.Format) || d.MipSlice >= r->mips_) return E_INVALIDARG;
    bool ms = r->samples_ > 1, is3d = r->dim_ == ResourceDimension::Texture3D;
    // The mip count is left as ViewRange initialises it, and the View constructor asserts that it
    // is not zero.
    range.firstMip = d.MipSlice;
    switch (d.ViewDimension) {
      case RtvDimension::Texture2D:
        if (is3d || ms) return E_INVALIDARG;
        break;
      case RtvDimension::Texture2DMS:
        if (is3d || !ms) return E_INVALIDARG;
        range.firstMip = 0;
        break;
      case RtvDimension::Texture2DArray:
      case RtvDimension::Texture2DMSArray:
        // True when the view kind and the texture disagree about multisampling, in either
        // direction.
        if (is3d || ms != (d.ViewDimension == RtvDimension::Texture2DMSArray)) return E_INVALIDARG;
        if (!SliceRange(d.FirstArraySlice, d.ArraySize, r->arraySize_, &range.sliceCount)) return E_INVALIDARG;
        range.firstSlice = d.FirstArraySlice;
        break;
      case RtvDimension::Texture3D:
        if (!is3d) return E_INVALIDARG;
        // Here slices select depth layers at the chosen mip. With the usual halving per level, a
        // volume 32 deep has only 4 layers at mip 3, so a range that is valid at mip 0 may fail.
        if (!SliceRange(d.FirstArraySlice, d.ArraySize, MipExtent(r->depth_, d.MipSlice), &range.sliceCount))
          return E_INVALIDARG;
        range.firstSlice = d.FirstArraySlice;
        break;
      default: return E_INVALIDARG;
    }
  }
  if (CreationFails()) return E_OUTOFMEMORY;
  return Hand(new RenderTargetView(core_, r, d, range), out);
}

HRESULT Device::CreateDepthStencilView(Resource* r, const DepthStencilViewDesc* desc, DepthStencilView** out) {
  if (out) *out = nullptr;
  if (!r || !(r->bind_ & BIND_DEPTH_STENCIL) || r->dim_ != ResourceDimension::Texture2D) return E_INVALIDARG;
  DepthStencilViewDesc d;
  ViewRange range;
  if (desc) {
    d = *desc;
  } else {
    d.Format = r->format_;
    if (r->samples_ > 1)
      d.ViewDimension = r->arraySize_ > 1 ? DsvDimension::Texture2DMSArray : DsvDimension::Texture2DMS;
    else
      d.ViewDimension = r->arraySize_ > 1 ? DsvDimension::Texture2DArray : DsvDimension::Texture2D;
    d.ArraySize = 0xFFFFFFFF;
  }
  // The view must name a real depth format, even when the texture itself is typeless and only
  // shares its family.
  if (!IsDepthFormat(d.Format) || !SameFamily(r->format_, d.Format) || d.MipSlice >= r->mips_) return E_INVALIDARG;
  // Read-only stencil makes sense only for a format that has stencil; read-only depth is open to
  // all depth formats.
  if ((d.Flags & ~(DSV_READ_ONLY_DEPTH | DSV_READ_ONLY_STENCIL)) ||
      ((d.Flags & DSV_READ_ONLY_STENCIL) && !HasStencil(d.Format)))
    return E_INVALIDARG;
  bool ms = r->samples_ > 1;
  range.firstMip = ms ? 0 : d.MipSlice;
  switch (d.ViewDimension) {
    case DsvDimension::Texture2D:
    case DsvDimension::Texture2DMS:
      if (ms != (d.ViewDimension == DsvDimension::Texture2DMS)) return E_INVALIDARG;
      break;
    case DsvDimension::Texture2DArray:
    case DsvDimension::Texture2DMSArray:
      if (ms != (d.ViewDimension == DsvDimension::Texture2DMSArray)) return E_INVALIDARG;
      if (!SliceRange(d.FirstArraySlice, d.ArraySize, r->arraySize_, &range.sliceCount)) return E_INVALIDARG;
      range.firstSlice = d.FirstArraySlice;
      break;
    default: return E_INVALIDARG;
  }
  if (CreationFails()) return E_OUTOFMEMORY;
  return Hand(new DepthStencilView(core_, r, d, range), out);
}

HRESULT Device::CreateUnorderedAccessView(Resource* r, const UnorderedAccessViewDesc* desc,
                                          UnorderedAccessView** out) {
  if (out) *out = nullptr;
  if (!r || !(r->bind_ & BIND_UNORDERED_ACCESS)) return E_INVALIDARG;
  UnorderedAccessViewDesc d;
  ViewRange range;
  if (r->dim_ == ResourceDimension::Buffer) {
    auto* b = static_cast<Buffer*>(r);
    if (desc) {
      d = *desc;
    } else {
      // As with shader views, only a structured buffer can do without a description.
      if (!r->stride_) return E_INVALIDARG;
      d.ViewDimension = UavDimension::Buffer;
      d.NumElements = b->ByteWidth() / r->stride_;
    }
    if (d.ViewDimension != UavDimension::Buffer || (d.BufferFlags & ~7u)) return E_INVALIDARG;
    bool raw = d.BufferFlags & BUFFER_UAV_FLAG_RAW;
    // Raw access cannot be combined with the append or counter flag.
    if (raw && (d.BufferFlags & ~BUFFER_UAV_FLAG_RAW)) return E_INVALIDARG;
    bool counted = d.BufferFlags & (BUFFER_UAV_FLAG_APPEND | BUFFER_UAV_FLAG_COUNTER);
    // A counted view turns typedAllowed off, so BufferElement returns 0 for a typed buffer. Append
    // and counter views therefore work on structured buffers only.
    UINT elem = BufferElement(r, raw, d.Format, CanUnorderedAccess(d.Format) && !counted);
    if (!elem || !ElementRange(b, elem, d.FirstElement, d.NumElements, &range)) return E_INVALIDARG;
  } else {
    if (desc) {
      d = *desc;
    } else {
      d.Format = r->format_;
      d.ViewDimension = r->dim_ == ResourceDimension::Texture3D ? UavDimension::Texture3D
                        : r->arraySize_ > 1                     ? UavDimension::Texture2DArray
                                                                : UavDimension::Texture2D;
      d.ArraySize = 0xFFFFFFFF;
    }
    // Formats with sRGB conversion are refused for unordered access even if the resource belongs
    // to the same family, so such a texture needs a view in a linear format.
    if (IsTypeless(d.Format) || IsSrgb(d.Format) || !CanUnorderedAccess(d.Format) || !SameFamily(r->format_, d.Format) ||
        d.MipSlice >= r->mips_)
      return E_INVALIDARG;
    bool is3d = r->dim_ == ResourceDimension::Texture3D;
    range.firstMip = d.MipSlice;
    switch (d.ViewDimension) {
      case UavDimension::Texture2D:
        if (is3d) return E_INVALIDARG;
        break;
      case UavDimension::Texture2DArray:
        if (is3d || !SliceRange(d.FirstArraySlice, d.ArraySize, r->arraySize_, &range.sliceCount)) return E_INVALIDARG;
        range.firstSlice = d.FirstArraySlice;
        break;
      case UavDimension::Texture3D:
        if (!is3d || !SliceRange(d.FirstArraySlice, d.ArraySize, MipExtent(r->depth_, d.MipSlice), &range.sliceCount))
          return E_INVALIDARG;
        range.firstSlice = d.FirstArraySlice;
        break;
      default: return E_INVALIDARG;
    }
  }
  if (CreationFails()) return E_OUTOFMEMORY;
  return Hand(new UnorderedAccessView(core_, r, d, range), out);
}

// ---- state objects -------------------------------------------------------------

template <class T, class D>
HRESULT Device::CreateState(const D* desc, T** out) {
  if (out) *out = nullptr;
  if (!desc || !Valid(*desc)) return E_INVALIDARG;
  // Without an output pointer the call only validates, and S_FALSE tells the caller that the
  // description is good.
  if (!out) return S_FALSE;
  if (CreationFails()) return E_OUTOFMEMORY;
  std::lock_guard<std::mutex> lock(core_->stateLock);
  auto& list = core_->states[StateIndex<T>()];
  for (Object* o : list) {
    auto* s = static_cast<T*>(o);
    // An object whose last reference is going is not shared again.
    if (s->Description() == *desc && s->TryAddRef()) {
      *out = s;
      return S_OK;
    }
  }
  // Checked after the search, so a description already in the list still succeeds when the list is
  // full.
  if (list.size() >= MAX_UNIQUE_STATE_OBJECTS) return E_TOO_MANY_UNIQUE_STATE_OBJECTS;
  auto* s = new T(core_, *desc);
  // The list entry adds no reference; the object's first reference goes to the caller, and
  // ~StateObject removes the entry.
  list.push_back(s);
  *out = s;
  return S_OK;
}

HRESULT Device::CreateSamplerState(const SamplerDesc* desc, SamplerState** out) { return CreateState(desc, out); }
HRESULT Device::CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) {
  return CreateState(desc, out);
}
HRESULT Device::CreateBlendState(const BlendDesc* desc, BlendState** out) { return CreateState(desc, out); }
HRESULT Device::CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) {
  return CreateState(desc, out);
}

// ---- shaders ------------------------------------------------------------------

template <class T>
HRESULT Device::CreateShader(const void* bytecode, size_t size, T** out, GeometryShader* gs) {
  if (out) *out = nullptr;
  dxbc::ShaderInfo info;
  if (!bytecode || size == 0 || !dxbc::ParseShader(bytecode, size, &info) || !info.hasProgram) {
    delete gs;
    return E_INVALIDARG;
  }
  // Indexed by the numeric value of the shader's Stage, so the order must follow that enumeration.
  static constexpr dxbc::ProgramType kTypes[] = {dxbc::ProgramType::Vertex, dxbc::ProgramType::Hull,
                                                 dxbc::ProgramType::Domain, dxbc::ProgramType::Geometry,
                                                 dxbc::ProgramType::Pixel, dxbc::ProgramType::Compute};
  // The cast goes through Shader because this line is compiled for every shader type, and
  // GeometryShader cannot be cast directly to an unrelated sibling. It is valid at run time only
  // because gs is passed solely when T is GeometryShader.
  T* shader = gs ? static_cast<T*>(static_cast<Shader*>(gs)) : new T(core_);
  Stage stage = shader->GetStage();
  bool typeOk = info.programType == kTypes[static_cast<UINT>(stage)];
  // Stream output may come straight from a vertex or domain program.
  if (gs && (info.programType == dxbc::ProgramType::Vertex || info.programType == dxbc::ProgramType::Domain))
    typeOk = true;
  bool levelOk = core_->level >= FeatureLevel::Level_11_0 || (stage != Stage::Hull && stage != Stage::Domain);
  if (!typeOk || !levelOk) {
    delete shader;
    return E_INVALIDARG;
  }
  if (gs) {
    for (const auto& e : gs->entries_) {
      // An entry without a name marks a gap in the output and has nothing to match. Every other
      // entry must name an output of the program with the same index and stream; names are
      // compared without regard to case.
      if (e.semanticName.empty()) continue;
      bool found = false;
      for (const auto& o : info.outputs)
        found |= EqualNoCase(o.semanticName, e.semanticName.c_str()) && o.semanticIndex == e.semanticIndex &&
                 o.stream == e.stream;
      if (!found) {
        delete shader;
        return E_INVALIDARG;
      }
    }
  }
  if (CreationFails()) {
    delete shader;
    return E_OUTOFMEMORY;
  }
  const u8* p = static_cast<const u8*>(bytecode);
  // The bytecode is copied, so the caller may free its buffer after the call. The parsed info is
  // moved last, since the checks above still read it.
  shader->bytecode_.assign(p, p + size);
  shader->info_ = std::move(info);
  return Hand(shader, out);
}

HRESULT Device::CreateVertexShader(const void* b, size_t n, VertexShader** out) { return CreateShader(b, n, out); }
HRESULT Device::CreateHullShader(const void* b, size_t n, HullShader** out) { return CreateShader(b, n, out); }
HRESULT Device::CreateDomainShader(const void* b, size_t n, DomainShader** out) { return CreateShader(b, n, out); }
HRESULT Device::CreateGeometryShader(const void* b, size_t n, GeometryShader** out) { return CreateShader(b, n, out); }
HRESULT Device::CreatePixelShader(const void* b, size_t n, PixelShader** out) { return CreateShader(b, n, out); }
HRESULT Device::CreateComputeShader(const void* b, size_t n, ComputeShader** out) { return CreateShader(b, n, out); }

HRESULT Device::CreateGeometryShaderWithStreamOutput(const void* bytecode, size_t size,
                                                     const SoDeclarationEntry* entries, UINT entryCount,
                                                     const UINT* strides, UINT strideCount, UINT rasterizedStream,
                                                     GeometryShader** out) {
  if (out) *out = nullptr;
  if (!entries || entryCount == 0 || entryCount > 64 || strideCount > SO_TARGET_SLOTS ||
      (strideCount && !strides) ||
      (rasterizedStream != SO_NO_RASTERIZED_STREAM && rasterizedStream >= SO_TARGET_SLOTS))
    return E_INVALIDARG;
  // Bytes written per output slot, at 4 bytes per component. Entries of 4 and 2 components in slot
  // 0 add up to 24, so a stride of 20 is refused and 24 or 32 is accepted. Gaps count as well.
  UINT used[SO_TARGET_SLOTS] = {};
  for (UINT i = 0; i < entryCount; ++i) {
    const SoDeclarationEntry& e = entries[i];
    if (e.Stream >= 4 || e.OutputSlot >= SO_TARGET_SLOTS || e.ComponentCount < 1 ||
        e.StartComponent + e.ComponentCount > 4)
      return E_INVALIDARG;
    used[e.OutputSlot] += 4u * e.ComponentCount;
  }
  for (UINT i = 0; i < strideCount; ++i)
    if (strides[i] % 4 || strides[i] > 2048 || used[i] > strides[i]) return E_INVALIDARG;
  // Allocated only after the declaration has passed, as the early returns above would otherwise
  // leak it.
  auto* gs = new GeometryShader(core_);
  gs->hasStreamOutput_ = true;
  gs->rasterizedStream_ = rasterizedStream;
  gs->strides_.assign(strides, strides + strideCount);
  for (UINT i = 0; i < entryCount; ++i) {
    const SoDeclarationEntry& e = entries[i];
    // A null name becomes an empty one, which CreateShader takes as a gap.
    gs->entries_.push_back({e.Stream, e.SemanticName ? e.SemanticName : "", e.SemanticIndex, e.StartComponent,
                            e.ComponentCount, e.OutputSlot});
  }
  // From here on CreateShader owns the object, whether it succeeds or fails.
  return CreateShader(bytecode, size, out, gs);
}

HRESULT Device::CreateInputLayout(const InputElementDesc* elements, UINT count, const void* bytecode, size_t size,
                                  InputLayout** out) {
  if (out) *out = nullptr;
  if ((count && !elements) || count > 32) return E_INVALIDARG;
  dxbc::ShaderInfo info;
  // In contrast to CreateShader, a container without a program is accepted, since only the input
  // signature is needed.
  if (!bytecode || !dxbc::ParseShader(bytecode, size, &info)) return E_INVALIDARG;
  std::vector<InputLayout::Element> list;
  // End of the most recently listed element in each slot, from which the next appended element
  // continues.
  UINT slotEnd[INPUT_SLOT_COUNT] = {};
  for (UINT i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    if (!e.SemanticName || !*e.SemanticName || e.InputSlot >= INPUT_SLOT_COUNT || !CanVertexBuffer(e.Format) ||
        IsTypeless(e.Format))
      return E_INVALIDARG;
    // Per-vertex elements must leave the step rate at 0; anything else must be per-instance data,
    // for which any rate is allowed. Unknown classes fail the second half.
    if (e.InputSlotClass == InputClassification::PerVertexData ? e.InstanceDataStepRate != 0
                                                               : e.InputSlotClass != InputClassification::PerInstanceData)
      return E_INVALIDARG;
    // After a 12-byte element at offset 0, an appended 8-byte element lands at 12 and moves the
    // end to 20. An explicit offset also resets where the next append starts, even if it lies
    // further back.
    UINT offset = e.AlignedByteOffset == APPEND_ALIGNED_ELEMENT ? slotEnd[e.InputSlot] : e.AlignedByteOffset;
    UINT bytes = ElementBits(e.Format) / 8;
    if (u64{offset} + bytes > 2048) return E_INVALIDARG;
    slotEnd[e.InputSlot] = offset + bytes;
    // Semantics are compared without case, so the same name in different case with the same index
    // is a duplicate.
    for (const auto& prev : list)
      if (EqualNoCase(prev.semanticName, e.SemanticName) && prev.semanticIndex == e.SemanticIndex)
        return E_INVALIDARG;
    list.push_back({e.SemanticName, e.SemanticIndex, e.Format, e.InputSlot, offset, e.InputSlotClass,
                    e.InstanceDataStepRate});
  }
  // Every input the program reads must be fed, except generated system values.
  for (const auto& in : info.inputs) {
    if (in.systemValue == dxbc::SV_VERTEX_ID || in.systemValue == dxbc::SV_INSTANCE_ID ||
        in.systemValue == dxbc::SV_PRIMITIVE_ID)
      continue;
    bool fed = false;
    // Only name and index have to match; elements that no input reads are allowed.
    for (const auto& e : list) fed |= EqualNoCase(in.semanticName, e.semanticName.c_str()) && in.semanticIndex == e.semanticIndex;
    if (!fed) return E_INVALIDARG;
  }
  if (CreationFails()) return E_OUTOFMEMORY;
  auto* layout = new InputLayout(core_);
  layout->elements_ = std::move(list);
  return Hand(layout, out);
}

// ---- queries --------------------------------------------------------------------

HRESULT Device::CreateQuery(const QueryDesc* desc, Query** out) {
  if (out) *out = nullptr;
  if (!desc || desc->MiscFlags) return E_INVALIDARG;
  // Only these three kinds of query are supported; the others are refused as invalid arguments.
  switch (desc->Query) {
    case QueryType::Event:
    case QueryType::Timestamp:
    case QueryType::TimestampDisjoint: break;
    default: return E_INVALIDARG;
  }
  if (CreationFails()) return E_OUTOFMEMORY;
  return Hand(new Query(core_, *desc), out);
}

HRESULT Device::CreateFence(u64 initialValue, UINT flags, Fence** out) {
  if (out) *out = nullptr;
  if (flags) return E_INVALIDARG;
  if (CreationFails()) return E_OUTOFMEMORY;
  return Hand(new Fence(core_, initialValue), out);
}

// ---- device creation -------------------------------------------------------------

namespace {

// Where the desktop keeps translated shaders and pipelines between starts.
std::string UserCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Only an absolute path counts. A relative value is skipped and the home folder is tried next.
  if (xdg && *xdg == '/') return std::string(xdg) + "/talvaren/vulkan";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.cache/talvaren/vulkan";
  return {};
}

}  // namespace

HRESULT CreateDevice(dxgi::Adapter* adapter, DriverType driver, UINT flags, const FeatureLevel* levels,
                     UINT levelCount, UINT sdkVersion, Device** device, FeatureLevel* chosen,
                     DeviceContext** immediate) {
  if (device) *device = nullptr;
  if (immediate) *immediate = nullptr;
  if (sdkVersion != SDK_VERSION) return E_INVALIDARG;
  // A given adapter requires the driver type Unknown; without one the type must be something other
  // than Unknown or Software.
  if (adapter ? driver != DriverType::Unknown : (driver == DriverType::Unknown || driver == DriverType::Software))
    return E_INVALIDARG;
  static const FeatureLevel kDefault[] = {FeatureLevel::Level_11_0, FeatureLevel::Level_10_1,
                                          FeatureLevel::Level_10_0, FeatureLevel::Level_9_3,
                                          FeatureLevel::Level_9_2, FeatureLevel::Level_9_1};
  if (levels && levelCount == 0) return E_INVALIDARG;
  if (!levels) {
    levels = kDefault;
    levelCount = 6;
  }
  FeatureLevel max = MaxFeatureLevel(), pick{};
  bool found = false;
  // The first listed level that does not exceed the maximum wins, so the order expresses the
  // caller's preference: with a maximum of 10.1, the list 11.0, 10.1, 10.0 yields 10.1. The loop
  // runs on after a hit so that an unknown value later in the list is still refused.
  for (UINT i = 0; i < levelCount; ++i) {
    switch (levels[i]) {
      case FeatureLevel::Level_9_1: case FeatureLevel::Level_9_2: case FeatureLevel::Level_9_3:
      case FeatureLevel::Level_10_0: case FeatureLevel::Level_10_1: case FeatureLevel::Level_11_0:
      case FeatureLevel::Level_11_1: break;
      default: return E_INVALIDARG;
    }
    if (!found && levels[i] <= max) {
      pick = levels[i];
      found = true;
    }
  }
  if (!found) return DXGI_ERROR_UNSUPPORTED;
  // Written before the early return below, so a caller can pass neither device nor context and
  // just learn the level.
  if (chosen) *chosen = pick;
  if (!device && !immediate) return S_FALSE;
  if (CreationFails()) return E_OUTOFMEMORY;
  dxgi::Adapter* a = adapter;
  if (a) {
    // Either way the core ends up with one reference of its own, which ~DeviceCore releases.
    a->AddRef();
  } else if (FAILED(dxgi::DefaultAdapter(&a))) {
    return DXGI_ERROR_UNSUPPORTED;
  }
  auto core = std::make_shared<DeviceCore>();
  core->adapter = a;
  core->level = pick;
  core->flags = flags;
  core->recordDraws = core->captureData = plat::IsHeadless() && ProcessGpuConfig().headlessRecords;
  if (!plat::IsHeadless()) {
    // On the desktop the work runs on Vulkan when the machine has it; else
    // the device only records (said once).
    std::string why;
    // A null executor is not an error: the device is still created, and the code that uses the
    // executor tests for null first.
    core->executor = VulkanExecutor::Create(
        {.validation = false, .surfaceExtensions = plat::VulkanSurfaceExtensions(), .cacheFolder = UserCacheFolder()}, &why);
    // Shared by all devices of the process, so the message appears once, with the reason from the
    // first failure.
    static std::once_flag told;
    if (!core->executor) std::call_once(told, [&] { std::fprintf(stderr, "no Vulkan executor (%s): nothing is drawn\n", why.c_str()); });
  }
  auto* d = new Device(core);
  // Must come before Hand, which releases the device when the caller asked only for the context;
  // afterwards d may no longer exist.
  if (immediate) d->GetImmediateContext(immediate);
  return Hand(d, device);
}

}  // namespace plat::gpu
