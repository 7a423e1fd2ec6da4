#pragma once
// The graphics device: the Direct3D 11 device with its immediate context and
// the swap chain of the game window, the device lock and allocator, the
// registered constant-buffer sizes, the caches of declarations, input-layout
// sets and texture-context masters, the factory of every GPU resource,
// shader and state object, the built-in 2-D shaders and default sampler, the
// frame's back buffer and depth surface, the GPU frame timing that throttles
// the CPU, and the executing graphics contexts it hands out.
//
// The device is also the recording context that everything draws through.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/gfx/context.h"
#include "engine/gfx/format.h"
#include "engine/gfx/gfx_common.h"
#include "engine/gfx/heap_array.h"
#include "engine/gfx/recording_context.h"
#include "platform/dxbc/reflection.h"
#include "platform/gpu/context.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/markers.h"
#include "platform/sync.h"

namespace orgl {

struct S_VERTEX_ELEMENT;
struct S_TEXTURE_FILE_HEADER;
struct S_TEXTURE_HEADER;

// The window the device presents to and how it draws there.
struct S_WINDOW_BLOCK {
  plat::HWND presentationWindow = nullptr;
  u32 frameSets = 4;  // GPU timing and GPU fence sets (1-256)
  S_CONTEXT_SETTINGS settings;
  u8 windowed = 1;
  plat::dxgi::Output* fullScreenOutput = nullptr;  // the device holds a reference
};

// What the device is created with (the defaults when the caller passes none).
struct S_GRAPHICS_DEVICE_DESC {
  u32 creationFlags = 0;
  // Context capacities: target-stack depth, sampler, rasterizer, blend and
  // depth-stencil state caches.
  u32 capacities[5] = {32, 100, 100, 100, 100};
  class CDX11GraphicsDevice* sharedDevice = nullptr;
  IMemoryAllocator* loadAllocator = nullptr;  // texture loading buffers; null: the device allocator
  u32 textureViewFlags = 1;                   // bit 0: textures get both their plain and sRGB views
  u8 flags = 0;
  u8 multithreaded = 0;
  const plat::gpu::FeatureLevel* featureLevels = nullptr;  // null: 11_0 only
  u32 featureLevelCount = 0;
  plat::HWND hookedWindow = nullptr;  // null: the presentation window
  S_WINDOW_BLOCK window;
  u8 testPresent = 0;  // presents show nothing
};

// What each Reset is given (twelve words; the unnamed ones are not read).
struct S_PRESENTATION_DESC {
  u32 width = 640;
  u32 height = 480;
  u32 bufferCount = 2;
  u32 unused3 = 0;
  u32 depthFormat = 5;  // format code
  u32 syncInterval = 1;
  u32 unused6 = 0;
  u32 multisample = 0;  // 0, 1, 2: 1, 2, 4 samples
  u32 unused8 = 0;
  u32 unused9 = 0;
  u32 depthAsTexture = 0;
  u32 srgb = 1;
};

// Stream-output entry of a geometry shader (8 bytes; six fields read).
struct S_STREAM_OUTPUT_ENTRY {
  u8 stream;
  u8 semantic;  // vertex usage code; 0 stands for "SV_Position"
  u8 semanticIndex;
  u8 startComponent;
  u8 componentCount;
  u8 outputSlot;
  u8 reserved[2];
};

class CDX11GraphicsDevice : public CDX11SynergisticGraphicsContext {
 public:
  using LookupFormatFn = bool (*)(void* context, u32 code, S_FORMAT_SET* out);
  using CreateTexture2DFn = plat::HRESULT (*)(void* context, plat::gpu::Device* device,
                                              const plat::gpu::Texture2DDesc* desc,
                                              const plat::gpu::SubresourceData* initial, plat::gpu::Texture2D** out);

  // The existing device (one more reference), or a new one. The allocator
  // may be null (the engine system object's). Null when there is no system
  // object or the lock or the allocation fails.
  [[nodiscard]] static CDX11GraphicsDevice* Create(const S_GRAPHICS_DEVICE_DESC* desc, IMemoryAllocator* allocator);

  // First use of the device: the Direct3D device with its immediate
  // context, multithread protection when asked, the multisample quality
  // table. True when it exists already.
  [[nodiscard]] bool CreateDirect3DDevice();

  void Destroy() override;

  // ---- presentation
  // Creates the Direct3D device on first use and (re)creates everything that
  // depends on the swap chain. On failure the device keeps none of its frame
  // resources and refuses to record or present until a Reset succeeds.
  bool Reset(const S_PRESENTATION_DESC& present, const S_WINDOW_BLOCK* window);
  // Executes everything recorded, throttles against the GPU, resets the
  // lists and presents; `testOnly` null takes the description's flag.
  void Present(const u8* testOnly = nullptr);
  // Negative intervals count as 0.
  void SetSyncInterval(i32 interval);
  // Full screen on the window block's output (or the swap chain's), or
  // back to the window; false when the swap chain refuses.
  bool SetFullscreenState(bool fullscreen);
  // Switches the back buffer's target view to its sRGB or plain format;
  // false (the view kept) when the buffer cannot be viewed so.
  bool SetBackBufferSrgb(bool on);
  bool SwitchSurfaceSrgb(CDX11Surface* surface, bool on);
  // Releases everything a Reset made (the Direct3D device and the swap
  // chain stay); the device then refuses to record and present.
  void ReleaseFrameResources();
  bool IsReady() const { return m_ready; }
  plat::dxgi::SwapChain* GetSwapChain() const { return m_swapChain.get(); }
  f32 GetRefreshRate() const { return m_refreshRate; }
  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  u32 GetBufferCount() const { return m_bufferCount; }
  u32 GetDepthFormat() const { return m_depthFormat; }
  u32 GetSyncInterval() const { return m_syncInterval; }
  bool IsSrgb() const { return m_srgb; }
  bool IsWindowed() const { return m_window.windowed != 0; }
  const S_WINDOW_BLOCK& GetWindowBlock() const { return m_window; }

  // ---- GPU frame timing
  // Begins the current frame set's disjoint query and ends its begin time
  // stamp (once a frame).
  void BeginGpuFrameTiming();
  // Closes the frame's timing, moves to the next frame set and waits until
  // the GPU has completed the frame that last used it (sets never issued are
  // skipped); then the next GPU-fence set.
  void EndGpuFrameTiming();
  u32 GetTimingSet() const { return m_timingSet; }

  // ---- waits for the GPU (the frame timing's fence; none before a Reset)
  // Marks the point the immediate context has reached: the fence value to
  // wait for (0 without a fence). Takes the device lock.
  u64 SignalGpu();
  // Returns once the GPU has passed that point, blocked on the fence's event.
  void WaitForGpu(u64 value);
  plat::HANDLE GetGpuFenceEvent() const { return m_gpuFenceEvent; }

  // ---- executing contexts
  // A context over a new deferred context, or over `wrap` when given; with
  // the settings' immediate execution it then drives the immediate context.
  // Its constant shadows follow the registered sizes. Null on failure.
  [[nodiscard]] CDX11GraphicsContext* CreateGraphicsContext(const S_CONTEXT_SETTINGS& settings,
                                              plat::gpu::DeviceContext* wrap = nullptr);
  // What the context's Destroy calls.
  void DestroyGraphicsContext(CDX11GraphicsContext* context);

  // ---- what a reset makes: built-in 2-D shaders, declaration and sampler
  // The viewport vertex shader with "orglViewport", the 2-D pixel shaders
  // of variants 0-4 and 6 (6 reads texture arrays), the 2-D declaration and
  // the default sampler. Made again when they exist; false on failure (and
  // nothing kept).
  [[nodiscard]] bool CreateBuiltInResources();
  void ReleaseBuiltInResources();
  CDX11HLVertexShader* Get2DVertexShader() const { return m_2DVertexShader; }
  u32 Get2DViewportLocation() const { return m_2DViewportLocation; }
  // Null for variant 5 (the caller's) and beyond 6.
  CDX11HLPixelShader* Get2DPixelShader(u32 variant) const { return variant < 7 ? m_2DPixelShaders[variant] : nullptr; }
  CDX11HLPixelShader* GetArrayPixelShader() const { return m_2DPixelShaders[6]; }
  CDX11VertexDeclaration* Get2DDeclaration() const { return m_2DDeclaration; }
  plat::gpu::SamplerState* GetDefaultSampler() const { return m_defaultSampler.get(); }

  // ---- the frame's surfaces (each held with one reference; null clears)
  void SetFrameSurfaces(CDX11Surface* backBuffer, CDX11Surface* depth);
  CDX11Surface* GetBackBufferSurface() const { return m_backBuffer; }
  CDX11Surface* GetDepthSurface() const { return m_depthSurface; }

  // ---- frame hooks of contexts that wrap the immediate context (GPU
  // frame timing): called with true at BeginFrame, false at EndFrame.
  using FrameHookFn = void (*)(void* user, bool begin);
  void SetFrameHook(FrameHookFn hook, void* user);
  void RunFrameHook(bool begin) const {
    if (m_frameHook) m_frameHook(m_frameHookUser, begin);
  }

  // ---- GPU event markers: loads "d3d9.dll" once and hands out its two
  // functions (either may be null); false when the library cannot be loaded
  // (a later call tries again).
  [[nodiscard]] bool LoadMarkerFunctions(plat::gpu::PerfBeginEventFn* begin, plat::gpu::PerfEndEventFn* end);

  // ---- state objects from packed keys (a new reference, or null)
  [[nodiscard]] plat::gpu::RasterizerState* CreateRasterizerState(u64 key);
  [[nodiscard]] plat::gpu::BlendState* CreateBlendState(u64 key, const u32* extension);
  [[nodiscard]] plat::gpu::DepthStencilState* CreateDepthStencilState(u64 key);
  [[nodiscard]] plat::gpu::SamplerState* CreateSamplerState(u64 key);

  // ---- what the device holds
  IMemoryAllocator* GetAllocator() const { return m_allocator; }
  IMemoryAllocator* GetLoadAllocator() const { return m_desc.loadAllocator ? m_desc.loadAllocator : m_allocator; }
  plat::gpu::Device* GetD3DDevice() const { return m_device.get(); }
  plat::gpu::DeviceContext* GetImmediateContext() const { return m_immediate.get(); }
  CDX11CriticalSection* GetDeviceLock() const { return m_lock; }
  const S_GRAPHICS_DEVICE_DESC& GetDesc() const { return m_desc; }
  // Every texture keeps both its plain and its sRGB view.
  bool HasBothViews() const { return (m_desc.textureViewFlags & 1) != 0; }
  // Quality for a multisample index (0, 1, 2).
  u32 GetMultisampleQuality(u32 multisampleIndex) const;
  // Resource locks take the device lock around their maps and copies.
  bool LocksResources() const { return m_lockResources; }
  void SetLocksResources(bool on) { m_lockResources = on; }

  // ---- replaceable functions; every 2-D texture goes through the second
  static bool LookupFormat(void* context, u32 code, S_FORMAT_SET* out);
  static plat::HRESULT CreateTexture2DFunction(void* context, plat::gpu::Device* device,
                                               const plat::gpu::Texture2DDesc* desc,
                                               const plat::gpu::SubresourceData* initial, plat::gpu::Texture2D** out);
  void SetLookupFormatFunction(LookupFormatFn fn, void* context);
  void SetCreateTexture2DFunction(CreateTexture2DFn fn, void* context);
  bool GetFormats(u32 code, S_FORMAT_SET* out) const { return m_lookupFormat(m_lookupContext, code, out); }
  plat::HRESULT CreateTexture2D(const plat::gpu::Texture2DDesc* desc, const plat::gpu::SubresourceData* initial,
                                plat::gpu::Texture2D** out) const;

  // ---- constant-buffer sizes per (stage, slot)
  // Raises the registered size and grows every host's shadow under the
  // device lock. Smaller sizes change nothing. False when a host fails.
  bool RegisterConstantBufferSize(u32 stage, u32 slot, u32 size);
  u32 GetConstantBufferSize(u32 stage, u32 slot) const;
  // A host joins with every slot sized to the registered sizes; false when
  // a resize fails or 16 hosts are registered.
  bool AddConstantShadowHost(IConstantShadowHost* host);
  void RemoveConstantShadowHost(IConstantShadowHost* host);

  // ---- textures and surfaces
  [[nodiscard]] CDX11Texture* CreateTexture(u32 width, u32 height, u32 mips, u32 format, u32 multisample, u32 viewSelect);
  [[nodiscard]] CDX11Texture* CreateTextureArray(u32 width, u32 height, u32 mips, u32 format, u32 multisample, u32 viewSelect,
                                   u32 arraySize, bool perSliceSurfaces);
  [[nodiscard]] CDX11Texture* CreateTextureWithUav(u32 width, u32 height, u32 mips, u32 format, u32 multisample, u32 viewSelect);
  [[nodiscard]] CDX11Texture* CreateTextureArrayWithUav(u32 width, u32 height, u32 mips, u32 format, u32 multisample, u32 viewSelect,
                                          u32 arraySize, bool perSliceSurfaces);
  [[nodiscard]] CDX11Texture* CreateTargetTexture(u32 width, u32 height, u32 mips, u32 format, u32 multisample, u32 viewSelect,
                                    bool unorderedAccess, u32 arraySize, bool perSliceSurfaces);
  [[nodiscard]] CDX11Texture* CreateRenderTarget(u32 width, u32 height, u32 format, u32 mips, u32 usage);
  [[nodiscard]] CDX11VolumeTexture* CreateVolumeTexture(u32 width, u32 height, u32 depth, u32 mips, u32 format, bool unorderedAccess);
  CDX11Texture* CloneTexture(const CDX11Texture* texture);
  // A texture object over a binding a texture set holds (its resource and
  // views shared, no surfaces), for users that take texture objects: it
  // outlives the set. Null for no binding or when memory runs out.
  [[nodiscard]] CDX11Texture* CreateTextureOverBinding(const S_TEXTURE_BINDING* binding);
  [[nodiscard]] CDX11Surface* CreateBackBufferSurface(u32 width, u32 height, u32 format, u32 multisample, bool srgb,
                                        plat::gpu::Texture2D* texture);
  [[nodiscard]] CDX11Surface* CreateDepthSurface(u32 width, u32 height, u32 format, u32 multisample, u32 quality);

  // ---- texture files and contexts
  [[nodiscard]] CDX11TexContext* CreateTextureFromStream(IInputStream* stream);
  [[nodiscard]] CDX11TexContext* LoadTextureFile(IInputStream* stream, u32 dropLevels, u32 maxLog2Size);
  bool ReadTextureFileHeader(IInputStream* stream, S_TEXTURE_FILE_HEADER* out);
  [[nodiscard]] CDX11TexContext* CreateTexContext(u32 slots);
  // The master's extra bytes are the caller's to fill.
  [[nodiscard]] CDX11TexContext* CreateTexContextWithMaster(u32 slots, u32 entries, u64 extraBytes);

  // ---- buffers and streams
  [[nodiscard]] CDX11VertexStream* CreateVertexStream(const void* data, u32 size, u32 usage);
  [[nodiscard]] CDX11VertexStream* CreateDynamicVertexStream(const void* data, u32 size, u32 usage);
  [[nodiscard]] CDX11IndexStream* CreateIndexStream(const void* data, u32 size, u32 format, u32 usage);
  [[nodiscard]] CDX11Buffer* CreateBuffer(const void* data, u32 size, u32 elementFormat, u32 usage, u32 bindFlags, bool indirectArgs);
  [[nodiscard]] CDX11Buffer* CreateRawBuffer(const void* data, u32 size, u32 usage, u32 bindFlags, bool indirectArgs);
  [[nodiscard]] CDX11Buffer* CreateStructuredBuffer(const void* data, u32 size, u32 stride, u32 usage, u32 bindFlags);
  [[nodiscard]] CDX11ConstantBuffer* CreateConstantBuffer(u32 size);
  [[nodiscard]] CDX112DStreamset* Create2DStreamset(u32 kind, u32 capacity, bool dynamic);

  // ---- declarations
  [[nodiscard]] CDX11VertexDeclaration* CreateVertexDeclaration(const S_VERTEX_ELEMENT* elements, u32 count);
  [[nodiscard]] CDX11VertexDeclaration* CreateExtendedVertexDeclaration(const CDX11VertexDeclaration* declaration,
                                                          const S_VERTEX_ELEMENT* elements, u32 count);
  [[nodiscard]] CDX11InputLayoutSet* CreateInputLayoutSet(plat::dxbc::ShaderReflection* reflection);

  // ---- shaders
  [[nodiscard]] CDX11HLVertexShader* CreateVertexShader(const void* bytecode, u32 size);
  [[nodiscard]] CDX11HLPixelShader* CreatePixelShader(const void* bytecode, u32 size);
  [[nodiscard]] CDX11HLGeometryShader* CreateGeometryShader(const void* bytecode, u32 size);
  [[nodiscard]] CDX11HLGeometryShader* CreateGeometryShaderWithStreamOutput(const void* bytecode, u32 size,
                                                              const S_STREAM_OUTPUT_ENTRY* entries, u32 entryCount,
                                                              const u32* strides, u32 strideCount);
  [[nodiscard]] CDX11HLHullShader* CreateHullShader(const void* bytecode, u32 size);
  [[nodiscard]] CDX11HLDomainShader* CreateDomainShader(const void* bytecode, u32 size);
  [[nodiscard]] CDX11HLComputeShader* CreateComputeShader(const void* bytecode, u32 size);

  // ---- views (each a new reference or null)
  // 2-D, 2-D array or multisampled view of mips [firstMip, firstMip + mips).
  [[nodiscard]] plat::gpu::ShaderResourceView* CreateShaderView(plat::gpu::Resource* texture, plat::gpu::Format format, u32 firstMip,
                                                  u32 mips);
  // Cube, or cube array of slices / 6 cubes.
  [[nodiscard]] plat::gpu::ShaderResourceView* CreateCubeShaderView(plat::gpu::Resource* texture, plat::gpu::Format format,
                                                      u32 firstMip, u32 mips);
  [[nodiscard]] plat::gpu::ShaderResourceView* CreateVolumeShaderView(plat::gpu::Resource* texture, plat::gpu::Format format,
                                                        u32 firstMip, u32 mips);
  // A copy of a texture view limited to mips first..last (in the view's
  // own numbering); null for buffer views.
  [[nodiscard]] plat::gpu::ShaderResourceView* CreateMipRangeView(plat::gpu::ShaderResourceView* view, u32 first, u32 last);
  // The same view description in another format.
  [[nodiscard]] plat::gpu::ShaderResourceView* CreateViewInFormat(plat::gpu::ShaderResourceView* view, plat::gpu::Format format);
  // Render-target view (depth-stencil view for depth codes) of one mip and
  // one slice, or of every slice when slice is -1.
  [[nodiscard]] plat::gpu::View* CreateTargetView(plat::gpu::Resource* texture, u32 format, bool srgb, u32 mip, i32 slice);
  [[nodiscard]] plat::gpu::View* CreateTargetViewForFormat(plat::gpu::Resource* texture, plat::gpu::Format format, bool depth,
                                             u32 mip, i32 slice);
  // One face (0-5) of one cube-array element, or all six when face is -1.
  [[nodiscard]] plat::gpu::RenderTargetView* CreateCubeFaceTargetView(plat::gpu::Resource* texture, plat::gpu::Format format, u32 mip,
                                                        u32 element, i32 face);
  [[nodiscard]] plat::gpu::UnorderedAccessView* CreateTextureUav(plat::gpu::Resource* texture, plat::gpu::Format format, u32 mip);
  [[nodiscard]] plat::gpu::UnorderedAccessView* CreateVolumeUav(plat::gpu::Resource* texture, plat::gpu::Format format, u32 mip);

  // ---- what Destroy of each resource calls
  void FreeResource(CResource* resource);
  void DestroySurface(CDX11Surface* surface);
  void ForgetVertexDeclaration(CDX11VertexDeclaration* declaration);
  void ForgetInputLayoutSet(CDX11InputLayoutSet* set);
  void ForgetTexContextMaster(CDX11TexContextMaster* master);

  // Allocates and constructs a resource with one reference; null on failure.
  template <class T, class... Args>
  T* NewResource(Args&&... args) {
    const S_ALLOCATION_INFO info = AllocInfo(0);
    void* memory = m_allocator->AllocAligned(sizeof(T), 16, &info);
    if (!memory) return nullptr;
    T* object = new (memory) T(this, static_cast<Args&&>(args)...);
    object->m_refCount = 1;
    return object;
  }

  // The lock of the declaration and layout caches.
  plat::CRITICAL_SECTION* GetCacheLock() { return &m_cacheLock; }

  // Holds the device lock while resource locks are serialised.
  class CResourceLockScope {
   public:
    explicit CResourceLockScope(const CDX11GraphicsDevice* device)
        : m_lock(device->m_lockResources ? device->m_lock : nullptr) {
      if (m_lock) m_lock->Enter();
    }
    ~CResourceLockScope() {
      if (m_lock) m_lock->Leave();
    }
    CResourceLockScope(const CResourceLockScope&) = delete;
    CResourceLockScope& operator=(const CResourceLockScope&) = delete;

   private:
    CDX11CriticalSection* m_lock;
  };

 protected:
  CDX11GraphicsDevice() = default;
  ~CDX11GraphicsDevice() override;

 private:
  struct S_FRAME_TIMING {
    plat::gpu::Ref<plat::gpu::Query> begin, end, disjoint;
    u64 fence = 0;  // the GPU fence's value at the frame's end; 0 never issued
  };

  bool CreateSwapChain(const S_PRESENTATION_DESC& present);
  bool CreateFrameSurfaces(const S_PRESENTATION_DESC& present);
  bool CreateTimingQueries();
  void SetWindowBlock(const S_WINDOW_BLOCK& window);
  static void TimingHook(void* device, bool begin);

  template <class T>
  T* CreateStageShader(u32 stage, const void* bytecode, u32 size, const S_STREAM_OUTPUT_ENTRY* entries = nullptr,
                       u32 entryCount = 0, const u32* strides = nullptr, u32 strideCount = 0);
  CDX11InputLayoutSet* ShareInputLayoutSet(plat::dxbc::ShaderReflection* reflection);
  bool LoadTexture(IInputStream* stream, S_TEXTURE_HEADER* header, u32 dropLevels, u32 maxLog2Size,
                   S_TEXTURE_BINDING* slot);
  CDX11Buffer* NewBuffer(const plat::gpu::BufferDesc& desc, const void* data, plat::gpu::Format viewFormat,
                         u32 elements, bool raw);
  plat::gpu::ShaderResourceView* NewShaderView(plat::gpu::Resource* resource,
                                               const plat::gpu::ShaderResourceViewDesc& desc);
  plat::gpu::UnorderedAccessView* NewUav(plat::gpu::Resource* texture, plat::gpu::Format format, u32 mip,
                                         plat::gpu::UavDimension dimension);

  S_GRAPHICS_DEVICE_DESC m_desc;
  IMemoryAllocator* m_allocator = nullptr;
  CDX11CriticalSection* m_lock = nullptr;
  plat::CRITICAL_SECTION m_cacheLock;
  bool m_cacheLockReady = false;
  bool m_lockResources = true;
  plat::gpu::Ref<plat::gpu::Device> m_device;
  plat::gpu::Ref<plat::gpu::DeviceContext> m_immediate;
  plat::gpu::FeatureLevel m_featureLevel = plat::gpu::FeatureLevel::Level_11_0;
  u32 m_quality[3] = {0, 0, 0};

  LookupFormatFn m_lookupFormat = &LookupFormat;
  void* m_lookupContext = nullptr;
  CreateTexture2DFn m_createTexture2D = &CreateTexture2DFunction;
  void* m_createTextureContext = nullptr;

  u32 m_constantSizes[kStageCount][kConstantBufferSlotCount] = {};
  static constexpr u32 kMaxShadowHosts = 16;
  IConstantShadowHost* m_shadowHosts[kMaxShadowHosts] = {};

  // Built-in resources and the frame's surfaces.
  CDX11HLVertexShader* m_2DVertexShader = nullptr;
  u32 m_2DViewportLocation = 0;
  CDX11HLPixelShader* m_2DPixelShaders[7] = {};
  CDX11VertexDeclaration* m_2DDeclaration = nullptr;
  plat::gpu::Ref<plat::gpu::SamplerState> m_defaultSampler;
  CDX11Surface* m_backBuffer = nullptr;
  CDX11Surface* m_depthSurface = nullptr;
  CDX11Texture* m_depthTexture = nullptr;  // when the depth buffer is a texture
  FrameHookFn m_frameHook = nullptr;
  void* m_frameHookUser = nullptr;

  // Presentation.
  plat::gpu::Ref<plat::dxgi::SwapChain> m_swapChain;
  S_WINDOW_BLOCK m_window;
  bool m_windowed = true;  // what the swap chain was last set to
  bool m_ready = false;
  f32 m_refreshRate = 0.0f;
  u32 m_width = 640, m_height = 480, m_bufferCount = 2, m_depthFormat = 5, m_syncInterval = 1;
  bool m_srgb = true;

  // GPU frame timing.
  CHeapArray<S_FRAME_TIMING> m_timing;
  u32 m_timingSet = 0;
  plat::gpu::Ref<plat::gpu::Fence> m_gpuFence;
  u64 m_gpuFenceValue = 0;
  plat::HANDLE m_gpuFenceEvent = nullptr;  // auto-reset
  std::atomic<bool> m_timingBegun{false};
  plat::gpu::MarkerLibrary* m_markerLibrary = nullptr;
  plat::gpu::PerfBeginEventFn m_beginEvent = nullptr;
  plat::gpu::PerfEndEventFn m_endEvent = nullptr;

  // Cache lists (under the cache lock).
  CDX11VertexDeclaration* m_declarations = nullptr;
  CDX11InputLayoutSet* m_layoutSets = nullptr;
  CDX11TexContextMaster* m_masters = nullptr;
};

// The one device, or null.
extern CDX11GraphicsDevice* g_pGraphicsDevice;
inline CDX11GraphicsDevice* GetGraphicsDevice() { return g_pGraphicsDevice; }

// Formats at most 1,023 characters as the object's debug name; false for a
// null object.
bool SetResourceDebugName(plat::gpu::Object* object, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace orgl
