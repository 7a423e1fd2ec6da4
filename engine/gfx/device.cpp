/*
 * Creates and destroys the shared graphics device, its Direct3D device and its executing contexts,
 * and keeps the state these have in common. Create only sets up the object; CreateDirect3DDevice
 * must succeed before contexts or textures can be made. The global resource lock covers
 * g_pGraphicsDevice, m_lock covers constant-buffer sizes and their shadow hosts, and m_cacheLock
 * covers the cached lists and the marker functions. Resources whose last reference is gone come
 * back here to be unlinked from those lists and freed.
 */
#include "engine/gfx/device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/gfx/declaration.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"

namespace orgl {

using namespace plat::gpu;

// Does not count as a reference: Create returns this device to later callers with its count
// raised, and Destroy clears it.
CDX11GraphicsDevice* g_pGraphicsDevice = nullptr;

namespace {

// Unlinks `item` from a singly linked list threaded through m_next.
template <class T>
void Unlink(T** head, T* item) {
  // Follows the links and not the items, so the head needs no special case; an absent item changes
  // nothing. The callers hold the cache lock.
  for (T** at = head; *at; at = &(*at)->m_next)
    if (*at == item) {
      *at = item->m_next;
      item->m_next = nullptr;
      return;
    }
}

}  // namespace

CDX11GraphicsDevice* CDX11GraphicsDevice::Create(const S_GRAPHICS_DEVICE_DESC* desc, IMemoryAllocator* allocator) {
  plat::CriticalSectionLock engineLock(GetResourceLock());
  // A shared device named in the description wins over the global one. When either exists, the
  // rest of the description and the allocator are ignored.
  CDX11GraphicsDevice* existing = desc && desc->sharedDevice ? desc->sharedDevice : g_pGraphicsDevice;
  if (existing) {
    ++existing->m_refCount;
    return existing;
  }
  if (!g_pSystem) return nullptr;
  IMemoryAllocator* heap = allocator ? allocator : g_pSystem->GetAllocator();
  const S_ALLOCATION_INFO info = AllocInfo(0);
  void* memory = heap->AllocAligned(sizeof(CDX11GraphicsDevice), 16, &info);
  if (!memory) return nullptr;
  auto* device = new (memory) CDX11GraphicsDevice();
  device->m_allocator = heap;
  if (desc) {
    device->m_desc = *desc;
    // The copied pointer is cleared so that SetWindowBlock starts from a null output and not from
    // a bare copy of the caller's pointer.
    device->m_desc.window.fullScreenOutput = nullptr;
    device->SetWindowBlock(desc->window);
  }
  device->m_lock = g_pSystem->CreateCriticalSection();
  const S_CONTEXT_CAPACITIES capacities{device->m_desc.capacities[0], device->m_desc.capacities[1],
                                        device->m_desc.capacities[2], device->m_desc.capacities[3],
                                        device->m_desc.capacities[4]};
  if (!device->m_lock || !device->Initialize(capacities, heap, device->m_lock)) {
    // Not Destroy(): that would also release a reference to g_pSystem, which is only taken further
    // down. The destructor tests each member that may not exist yet.
    device->~CDX11GraphicsDevice();
    heap->Free(memory);
    return nullptr;
  }
  plat::InitializeCriticalSection(&device->m_cacheLock);
  // Tells the destructor that there is a critical section to delete; after the failure path above
  // it stays unset.
  device->m_cacheLockReady = true;
  device->SetFrameHook(&TimingHook, device);
  device->m_refCount = 1;
  // Published once nothing can fail any more, still under the engine lock, so no other caller of
  // Create gets a half-made device.
  g_pGraphicsDevice = device;
  // The device keeps the system alive; Destroy gives this reference back.
  ++g_pSystem->m_refCount;
  return device;
}

CDX11GraphicsDevice::~CDX11GraphicsDevice() {
  ReleaseFrameResources();
  // DXGI does not allow a swap chain to be released in full-screen mode, so it goes back to
  // windowed first.
  if (m_swapChain) m_swapChain->SetFullscreenState(0, nullptr);
  m_swapChain.Reset();
  SetWindowBlock(S_WINDOW_BLOCK{});
  if (m_markerLibrary) plat::gpu::FreeMarkerLibrary(m_markerLibrary);
  m_immediate.Reset();
  m_device.Reset();
  if (m_lock) ReleaseResourceRef(m_lock);
  if (m_cacheLockReady) plat::DeleteCriticalSection(&m_cacheLock);
}

void CDX11GraphicsDevice::Destroy() {
  // The dispatcher ends before the engine lock is taken.
  ReleaseFrameResources();
  {
    plat::CriticalSectionLock engineLock(GetResourceLock());
    if (g_pGraphicsDevice == this) g_pGraphicsDevice = nullptr;
  }
  // Copied out because the member is gone once the destructor has run.
  IMemoryAllocator* heap = m_allocator;
  this->~CDX11GraphicsDevice();
  heap->Free(this);
  // Last, since the heap used just above may belong to the system.
  if (g_pSystem) ReleaseResourceRef(g_pSystem);
}

bool CDX11GraphicsDevice::CreateDirect3DDevice() {
  // Repeated calls succeed without making a second device.
  if (m_device) return true;
  static const FeatureLevel kDefaultLevel = FeatureLevel::Level_11_0;
  const FeatureLevel* levels = m_desc.featureLevels ? m_desc.featureLevels : &kDefaultLevel;
  const u32 levelCount = m_desc.featureLevels ? m_desc.featureLevelCount : 1;
  Device* device = nullptr;
  DeviceContext* immediate = nullptr;
  if (plat::FAILED(plat::gpu::CreateDevice(nullptr, DriverType::Hardware, m_desc.creationFlags, levels, levelCount,
                                           SDK_VERSION, &device, &m_featureLevel, &immediate)))
    return false;
  // Held in locals until every check has passed: a failure below releases both and leaves m_device
  // null, so the call can be repeated.
  Ref<Device> deviceRef = Ref<Device>::Adopt(device);
  Ref<DeviceContext> immediateRef = Ref<DeviceContext>::Adopt(immediate);
  if (m_desc.multithreaded) {
    device->SetMultithreadProtected(1);
    if (!device->GetMultithreadProtected()) return false;
  }
  // Per sample count, the smallest (quality levels - 1) of every usable code.
  for (u32 index = 0; index < 3; ++index) {
    // One quality value has to suit all usable formats. If codes report 8 and 4 levels, the
    // highest valid qualities are 7 and 3, and 3 is kept.
    u32 best = ~0u;
    for (u32 code = 0; code < kFormatCodeCount; ++code) {
      S_FORMAT_SET formats;
      plat::UINT levelsOfCode = 0;
      // Zero levels mean the format does not support this sample count. Skipping it also keeps
      // levelsOfCode - 1 from wrapping to a huge number.
      if (!LookupFormatCode(code, &formats) ||
          plat::FAILED(device->CheckMultisampleQualityLevels(formats.texture, SampleCountOf(index), &levelsOfCode)) ||
          levelsOfCode == 0)
        continue;
      best = std::min(best, levelsOfCode - 1);
    }
    // The marker value survives when no code was usable, and becomes quality 0.
    m_quality[index] = best == ~0u ? 0 : best;
  }
  m_device = std::move(deviceRef);
  m_immediate = std::move(immediateRef);
  return true;
}

// An index outside the three stored ones gives quality 0.
u32 CDX11GraphicsDevice::GetMultisampleQuality(u32 multisampleIndex) const {
  return multisampleIndex < 3 ? m_quality[multisampleIndex] : 0;
}

// ---- executing contexts ------------------------------------------------------

CDX11GraphicsContext* CDX11GraphicsDevice::CreateGraphicsContext(const S_CONTEXT_SETTINGS& settings,
                                                                 DeviceContext* wrap) {
  // Wraps the given device context, or makes a deferred one when there is none. Null comes back if
  // any step fails.
  if (!m_device) return nullptr;
  Ref<DeviceContext> context(wrap);
  if (!wrap && plat::FAILED(m_device->CreateDeferredContext(0, context.Put()))) return nullptr;
  CDX11GraphicsContext* c = NewResource<CDX11GraphicsContext>(context.get());
  if (!c) return nullptr;
  const S_CONTEXT_CAPACITIES capacities{m_desc.capacities[0], m_desc.capacities[1], m_desc.capacities[2],
                                        m_desc.capacities[3], m_desc.capacities[4]};
  // The steps stop at the first failure. Registering as a shadow host brings the context every
  // constant-buffer size known so far, before CreateResources runs.
  if (!c->Initialize(capacities, m_allocator, nullptr, nullptr) || !AddConstantShadowHost(c) ||
      !c->CreateResources(settings)) {
    ReleaseResourceRef(c);
    return nullptr;
  }
  // Immediate execution: made over a deferred context, then driving the
  // immediate one (its immediate flag stays as CreateResources found it).
  if (!wrap && settings.immediateExecution) c->ReplaceDeviceContext(m_immediate.get());
  return c;
}

void CDX11GraphicsDevice::DestroyGraphicsContext(CDX11GraphicsContext* context) {
  // Unregistered first, so RegisterConstantBufferSize cannot call into a context that is being
  // destroyed. A context that never got a host entry is simply not found.
  RemoveConstantShadowHost(context);
  context->~CDX11GraphicsContext();
  m_allocator->Free(context);
}

// ---- the frame's surfaces, hooks and markers ----------------------------------

void CDX11GraphicsDevice::SetFrameSurfaces(CDX11Surface* backBuffer, CDX11Surface* depth) {
  // New references are added before old ones are released. Setting a surface that is already set
  // and has one reference goes 1, 2, 1, where the other order would destroy it. Null clears an
  // entry.
  if (backBuffer) AddResourceRef(backBuffer);
  if (depth) AddResourceRef(depth);
  if (m_backBuffer) ReleaseResourceRef(m_backBuffer);
  if (m_depthSurface) ReleaseResourceRef(m_depthSurface);
  m_backBuffer = backBuffer;
  m_depthSurface = depth;
}

void CDX11GraphicsDevice::SetFrameHook(FrameHookFn hook, void* user) {
  m_frameHook = hook;
  m_frameHookUser = hook ? user : nullptr;
}

bool CDX11GraphicsDevice::LoadMarkerFunctions(plat::gpu::PerfBeginEventFn* begin, plat::gpu::PerfEndEventFn* end) {
  // Not the device lock: an executing context calls this inside its
  // execution scope, which the device lock's holders wait for.
  plat::CriticalSectionLock lock(&m_cacheLock);
  // Loaded on first use and then kept until the destructor. A failed load leaves the outputs
  // untouched and is tried again on the next call.
  if (!m_markerLibrary) {
    m_markerLibrary = plat::gpu::LoadMarkerLibrary("d3d9.dll");
    if (!m_markerLibrary) return false;
    m_beginEvent = reinterpret_cast<plat::gpu::PerfBeginEventFn>(
        plat::gpu::GetMarkerProc(m_markerLibrary, "D3DPERF_BeginEvent"));
    m_endEvent =
        reinterpret_cast<plat::gpu::PerfEndEventFn>(plat::gpu::GetMarkerProc(m_markerLibrary, "D3DPERF_EndEvent"));
  }
  *begin = m_beginEvent;
  *end = m_endEvent;
  // True reports the library alone; neither function pointer is tested here.
  return true;
}

// ---- replaceable functions ---------------------------------------------------

bool CDX11GraphicsDevice::LookupFormat(void*, u32 code, S_FORMAT_SET* out) { return LookupFormatCode(code, out); }

plat::HRESULT CDX11GraphicsDevice::CreateTexture2DFunction(void*, Device* device, const Texture2DDesc* desc,
                                                           const SubresourceData* initial, Texture2D** out) {
  return device->CreateTexture2D(desc, initial, out);
}

// Null brings back the built-in lookup, so the pointer does not become null, and a replacement's
// context is dropped along with it.
void CDX11GraphicsDevice::SetLookupFormatFunction(LookupFormatFn fn, void* context) {
  m_lookupFormat = fn ? fn : &LookupFormat;
  m_lookupContext = fn ? context : nullptr;
}

// The same rule as for the lookup function: null restores the default and clears the context.
void CDX11GraphicsDevice::SetCreateTexture2DFunction(CreateTexture2DFn fn, void* context) {
  m_createTexture2D = fn ? fn : &CreateTexture2DFunction;
  m_createTextureContext = fn ? context : nullptr;
}

plat::HRESULT CDX11GraphicsDevice::CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial,
                                                   Texture2D** out) const {
  // Before CreateDirect3DDevice has succeeded there is nothing to pass on, and a replacement
  // function is not called either.
  if (!m_device) return plat::E_FAIL;
  return m_createTexture2D(m_createTextureContext, m_device.get(), desc, initial, out);
}

// ---- constant-buffer sizes ---------------------------------------------------

bool CDX11GraphicsDevice::RegisterConstantBufferSize(u32 stage, u32 slot, u32 size) {
  if (stage >= kStageCount || slot >= kConstantBufferSlotCount) return false;
  plat::CriticalSectionLock lock(m_lock->Get());
  const u32 old = m_constantSizes[stage][slot];
  // Sizes only grow. With 64 registered, asking for 32 succeeds and changes nothing, while 128
  // resizes each host from 64 to 128.
  if (size <= old) return true;
  for (IConstantShadowHost* host : m_shadowHosts)
    if (host && !host->ResizeConstantShadow(stage, slot, old, size)) return false;
  // Stored only after every host has accepted, as hosts added later are sized from this table.
  m_constantSizes[stage][slot] = size;
  return true;
}

u32 CDX11GraphicsDevice::GetConstantBufferSize(u32 stage, u32 slot) const {
  // Slots out of range read as 0, the same as slots that were never registered.
  if (stage >= kStageCount || slot >= kConstantBufferSlotCount) return 0;
  plat::CriticalSectionLock lock(m_lock->Get());
  return m_constantSizes[stage][slot];
}

bool CDX11GraphicsDevice::AddConstantShadowHost(IConstantShadowHost* host) {
  // The lock spans the replay of sizes and the registration, so no size can be registered in
  // between and miss the new host.
  plat::CriticalSectionLock lock(m_lock->Get());
  IConstantShadowHost** free = std::find(std::begin(m_shadowHosts), std::end(m_shadowHosts), nullptr);
  if (!host || free == std::end(m_shadowHosts)) return false;
  // A new host starts from nothing, so each registered size is replayed as growth from 0; unused
  // slots are skipped.
  for (u32 stage = 0; stage < kStageCount; ++stage)
    for (u32 slot = 0; slot < kConstantBufferSlotCount; ++slot)
      if (m_constantSizes[stage][slot] && !host->ResizeConstantShadow(stage, slot, 0, m_constantSizes[stage][slot]))
        return false;
  *free = host;
  return true;
}

void CDX11GraphicsDevice::RemoveConstantShadowHost(IConstantShadowHost* host) {
  plat::CriticalSectionLock lock(m_lock->Get());
  // Empties the entry without moving the others, and AddConstantShadowHost can fill it again.
  std::replace(std::begin(m_shadowHosts), std::end(m_shadowHosts), host, static_cast<IConstantShadowHost*>(nullptr));
}

// ---- destruction of resources ------------------------------------------------

void CDX11GraphicsDevice::FreeResource(CResource* resource) {
  resource->~CResource();
  m_allocator->Free(resource);
}

void CDX11GraphicsDevice::DestroySurface(CDX11Surface* surface) {
  if (surface->m_embedded) {
    // The memory belongs to the texture, so nothing is freed; the count goes back to 1 to leave
    // the surface in a usable state.
    surface->m_refCount = 1;  // its texture destroys it
    return;
  }
  FreeResource(surface);
}

void CDX11GraphicsDevice::ForgetVertexDeclaration(CDX11VertexDeclaration* declaration) {
  {
    plat::CriticalSectionLock lock(&m_cacheLock);
    Unlink(&m_declarations, declaration);
    // Groups know a declaration by address alone. One left behind could match a new declaration
    // placed at the same address and return the wrong layouts.
    for (CDX11InputLayoutSet* set = m_layoutSets; set; set = set->m_next) set->RemoveDeclaration(declaration);
  }
  // Runs after the lock is released, when neither the cache nor a layout group refers to the
  // declaration.
  FreeResource(declaration);
}

void CDX11GraphicsDevice::ForgetInputLayoutSet(CDX11InputLayoutSet* set) {
  {
    plat::CriticalSectionLock lock(&m_cacheLock);
    // Once unlinked, the set is no longer reached by ForgetVertexDeclaration, so its destructor
    // can free the groups without the lock.
    Unlink(&m_layoutSets, set);
  }
  FreeResource(set);
}

void CDX11GraphicsDevice::ForgetTexContextMaster(CDX11TexContextMaster* master) {
  {
    plat::CriticalSectionLock lock(&m_cacheLock);
    // Leaves the list under the lock and is freed outside it, as with the other cached objects.
    Unlink(&m_masters, master);
  }
  FreeResource(master);
}

bool SetResourceDebugName(plat::gpu::Object* object, const char* format, ...) {
  if (!object) return false;
  // Longer names are cut to 1023 characters and a terminator. vsnprintf then returns the full
  // length, which still counts as success; only a negative result is an error.
  char name[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(name, sizeof name, format, args);
  va_end(args);
  if (n < 0) return false;
  object->SetDebugName(name);
  return true;
}

}  // namespace orgl
