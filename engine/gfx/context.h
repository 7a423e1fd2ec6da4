#pragma once
// The executing graphics context: one Direct3D device context driven by the
// operations the command stream decodes into. Render state is mirrored and
// packed into four keys; state objects are made from the keys through four
// caches only in the commit before a draw. Shader constants go to CPU
// shadows and are uploaded at the commit. Targets live on a stack of sets
// with their viewports and scissors. Screen-space primitives are batched
// into one dynamic vertex and index buffer in 2-D mode.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/system.h"
#include "engine/gfx/command.h"
#include "engine/gfx/gfx_common.h"
#include "engine/gfx/state_cache.h"
#include "platform/gpu/context.h"
#include "platform/gpu/markers.h"
#include "platform/sync.h"

namespace orgl {

// Our stage numbers are the platform's.
inline plat::gpu::Stage GpuStageOf(u32 stage) { return static_cast<plat::gpu::Stage>(stage); }

// Context capacities: target-stack depth, then the sampler, rasterizer,
// blend and depth-stencil cache capacities.
struct S_CONTEXT_CAPACITIES {
  u32 targetStackDepth = 32;
  u32 samplerCache = 100;
  u32 rasterizerCache = 100;
  u32 blendCache = 100;
  u32 depthStencilCache = 100;
};

// The context settings block (eleven words). Words 0-1 are the executing
// context's; the rest configure the recording context and its dispatcher.
struct S_CONTEXT_SETTINGS {
  u32 vertexCapacity2D = 1024;  // 0: no 2-D batching
  u32 unusedCount = 16;
  u32 commandBufferBytes = 4194304;
  u32 wrapThreshold = 262144;
  u32 autoSubmitCount = 32;
  u32 ringEntries = 128;
  u32 dispatcherPriority = 3;
  u32 dispatcherStackBytes = 65536;
  u32 fencesPerSet = 8;
  u32 executionEntries = 1024;
  u8 unused0 = 0;
  u8 immediateExecution = 0;  // the executing context drives the immediate context
  u8 noAnnotation = 0;        // do not ask for the annotation interface
  u8 unused1 = 0;
};
static_assert(sizeof(S_CONTEXT_SETTINGS) == 44);

// Viewport record: size, origin and depth range.
struct S_VIEWPORT {
  u32 width = 0, height = 0;
  i32 x = 0, y = 0;
  f32 minDepth = 0.0f, maxDepth = 1.0f;
};

// One entry of the target stack.
struct S_RENDER_TARGET_SET {
  u32 colourCount = 0;
  u32 viewportCount = 1;
  CDX11Surface* depth = nullptr;
  CDX11Surface* colour[8] = {};
  CDX11Surface* first = nullptr;  // colour 0, or the depth surface
  S_SURFACE_RECT* scissors = nullptr;
  S_SURFACE_RECT* viewports = nullptr;
  S_SURFACE_RECT ownScissors[16];
  S_SURFACE_RECT ownViewports[16];
};

// Primitive kinds of draws: 0 points, 1 lines, 2 line strip, 3 triangles,
// 4 triangle strip, 8 patches (5-7 are not drawable).
constexpr u32 kPrimitivePatches = 8;
constexpr u32 kNoTopology = 9;

// Dirty bits.
constexpr u32 kDirtyRasterizer = 1, kDirtyBlend = 2, kDirtyDepthStencil = 4, kDirtyInputLayout = 8;

class CDX11GraphicsContext : public CSafeResource, public IConstantShadowHost {
 public:
  static constexpr u32 kSamplerSlots = 16;
  static constexpr u32 kResourceSlots = 128;
  static constexpr u32 kVertexStreamSlots = 32;
  static constexpr u32 kUavSlots = 8;
  static constexpr u32 kViewportSlots = 16;

  // Wraps the device context (one reference taken).
  CDX11GraphicsContext(CDX11GraphicsDevice* device, plat::gpu::DeviceContext* context);
  ~CDX11GraphicsContext() override;
  // Hands the object back to the device.
  void Destroy() override;

  // ---- set-up
  // Takes the capacities, the allocator of cache nodes, the lock held for
  // each frame (may be null; one reference) and the memory of the target
  // stack (null: allocated here). False when an allocation fails.
  [[nodiscard]] bool Initialize(const S_CONTEXT_CAPACITIES& capacities, IMemoryAllocator* allocator, CDX11CriticalSection* lock,
                  S_RENDER_TARGET_SET* stackMemory);
  // Immediate flag, default sampler, 2-D resources, annotation interface.
  [[nodiscard]] bool CreateResources(const S_CONTEXT_SETTINGS& settings);
  // Releases what CreateResources and the bindings hold; empties the caches.
  void ReleaseResources();
  bool ResizeConstantShadow(u32 stage, u32 slot, u32 keepBytes, u32 newSize) override;
  // Drives another device context from now on (one reference taken).
  void ReplaceDeviceContext(plat::gpu::DeviceContext* context);

  // Held while a thread executes operations: a constant shadow is resized
  // only outside it.
  class CExecutionScope {
   public:
    explicit CExecutionScope(CDX11GraphicsContext* context) : m_lock(&context->m_shadowLock) {
      plat::EnterCriticalSection(m_lock);
    }
    ~CExecutionScope() { plat::LeaveCriticalSection(m_lock); }
    CExecutionScope(const CExecutionScope&) = delete;
    CExecutionScope& operator=(const CExecutionScope&) = delete;

   private:
    plat::CRITICAL_SECTION* m_lock;
  };

  // ---- render state (each compares with its mirror first; a refused code
  // changes nothing and returns false)
  void SetDepthWrite(bool on);
  bool SetColorWriteMask(u32 target, bool red, bool green, bool blue, bool alpha);
  void SetMultisample(bool on);
  void SetAntialiasedLines(bool on);
  // Target 255: all eight.
  bool SetBlendFunction(u32 target, u32 word);
  bool SetBlendEnable(u32 target, bool on);
  // 0 and 2 wireframe, 3 solid; others are ignored.
  void SetFillMode(u32 code);
  void SetScissorEnable(bool on);
  void SetDepthTest(bool on);
  bool SetDepthFunc(u32 compare);
  void SetAlphaTest(bool on);
  bool SetAlphaFunc(u32 compare, u32 reference);
  void SetStencilEnable(bool on);
  bool SetStencilFunc(u32 compare, u32 reference, u32 readMask);
  bool SetStencilOps(u32 fail, u32 depthFail, u32 pass);
  void SetStencilWriteMask(u32 mask);
  bool SetCullMode(u32 mode);
  void SetDepthBiasEnable(bool on);
  void SetDepthBias(f32 slopeScaled, f32 constant);
  void SetClipPlaneMask(u32 mask);
  bool SetClipPlane(u32 index, const f32 plane[4]);
  void SetPointSprite(u32 value);
  void SetPointSize(f32 size);
  void SetAlphaToCoverage(bool on);

  // ---- samplers
  // The binding's selected view and sampler key; null unbinds.
  void SetTextureSampler(u32 stage, u32 slot, const S_TEXTURE_BINDING* binding);
  // A view with a sampler key (all ones: the default sampler); a null view
  // unbinds.
  void SetTextureSampler(u32 stage, u32 slot, u64 samplerKey, plat::gpu::ShaderResourceView* view);
  void BeginSamplerBatch(u32 stage);
  void EndSamplerBatch(u32 stage);
  // Each rewrites its field in every slot of the stage that has a sampler.
  void SetSamplerAddress(u32 stage, u32 u, u32 v, u32 w);
  void SetSamplerFilter(u32 stage, u32 magnification, u32 minification, u32 mip);
  void SetSamplerLodBias(u32 stage, f32 bias);
  void SetSamplerMinLod(u32 stage, u32 level);
  void SetSamplerAnisotropy(u32 stage, u32 code);

  // ---- state-object caches (the cache owns the object; null on failure)
  plat::gpu::RasterizerState* GetRasterizerState(u64 key);
  plat::gpu::BlendState* GetBlendState(u64 key, const u32* extension);
  plat::gpu::DepthStencilState* GetDepthStencilState(u64 key);
  plat::gpu::SamplerState* GetSamplerState(u64 key);
  void ClearStateCaches();

  // ---- constants
  // Copies bytes into the shadow of (stage, the location's slot) at its
  // offset; false (nothing written) beyond the shadow.
  bool SetShaderConstants(u32 stage, u32 location, const void* data, u32 bytes);
  // Element k goes to offset + (first + k) x max(elementSize, 16).
  bool SetShaderConstantArray(u32 stage, u32 location, u32 first, u32 count, u32 elementSize, const void* data);
  // Topology, input layout, state objects and constants before a draw;
  // false when the draw must be skipped.
  bool CommitDrawState(u32 kind);

  // ---- frames and targets
  // Before command 0: the frame's GPU timing when this context executes a
  // recording context's lists on the immediate context, then every
  // pixel-stage sampler slot without a view and with the default sampler.
  void PrepareFrame();
  // Pushes the device's back buffer and depth surface and clears. On
  // success the lock stays held until EndFrame.
  bool BeginFrame(u32 clearFlags, u32 colour, f32 depth, u32 stencil);
  void EndFrame(u32 popFlags);
  // Null when the stack is full, a surface is missing or the sizes differ.
  S_RENDER_TARGET_SET* PushRenderTargets(CDX11Surface* const* colour, CDX11Surface* depth, u32 count);
  // Bit 30: copy the depth surface into its depth texture first.
  void PopRenderTargets(u32 flags);
  // Pops without touching the device context.
  void PopRenderTargetSet();
  // Command 2: pushes and binds a set, sets one viewport and scissor (null:
  // the whole first surface) and clears; false when the push is refused.
  bool PushAndClearRenderTargets(CDX11Surface* const* colour, CDX11Surface* depth, u32 count,
                                 const S_SURFACE_RECT* viewport, const S_SURFACE_RECT* scissor, u32 clearFlags,
                                 u32 clearColour, f32 clearDepth, u32 stencil);
  // Whether a push of these surfaces can succeed as far as the surfaces go:
  // at most eight colour surfaces with target views, a depth surface with its
  // depth view, at least one of them, all of one shape.
  static bool IsPushableSet(CDX11Surface* const* colour, CDX11Surface* depth, u32 count);
  // Binds the top set's targets (and pixel UAVs), unbinding their
  // textures from sampler slots; the depth bias follows its depth surface.
  void ApplyRenderTargets();
  S_RENDER_TARGET_SET* GetTopRenderTargetSet() const { return m_top >= 0 ? &m_targets[m_top] : nullptr; }
  u32 GetRenderTargetCount() const;
  // False (out untouched) with an empty stack.
  bool GetScissorRect(S_SURFACE_RECT* out) const;
  bool GetViewport(S_VIEWPORT* out) const;
  // Flags: bits 0-3 colour, 4 depth, 5 stencil.
  void Clear(u32 flags, u32 colour, f32 depth, u32 stencil);
  void SetViewports(u32 count, const S_VIEWPORT* viewports);
  void SetViewport(const S_VIEWPORT& viewport);
  void SetScissorRects(u32 count, const S_SURFACE_RECT* rects);

  // ---- shaders and bindings
  void SetVertexShader(CDX11HLVertexShader* shader);
  void SetPixelShader(CDX11HLPixelShader* shader);
  void SetGeometryShader(CDX11HLGeometryShader* shader);
  void SetHullShader(CDX11HLHullShader* shader);
  void SetDomainShader(CDX11HLDomainShader* shader);
  void SetComputeShader(CDX11HLComputeShader* shader);
  // step: 1 per vertex, 0 per instance.
  void SetVertexStream(u32 slot, CDX11VertexStream* stream, u32 stride, u32 offset, u32 step);
  void SetIndexStream(CDX11IndexStream* stream);
  void SetVertexDeclaration(CDX11VertexDeclaration* declaration);
  void SetStreamOutTarget(u32 target, plat::gpu::Buffer* buffer, u32 offset);
  // With data, the object's buffer is first filled with its size in bytes.
  void SetConstantBuffer(u32 stage, u32 slot, CDX11ConstantBuffer* buffer, const void* data = nullptr);
  void SetPixelUav(u32 slot, plat::gpu::UnorderedAccessView* uav);
  void SetComputeUav(u32 slot, plat::gpu::UnorderedAccessView* uav);
  void SetShaderResource(u32 stage, u32 slot, CDX11Buffer* buffer);

  // ---- work
  void Draw(u32 kind, u32 startVertex, u32 vertexCount);
  void DrawIndexed(u32 kind, u32 startIndex, u32 indexCount);
  void DrawAllIndexedInstanced(u32 kind, u32 instanceCount);
  void DrawIndexedInstanced(u32 kind, u32 startIndex, u32 indicesPerInstance, u32 instanceCount);
  void DrawInstanced(u32 kind, u32 verticesPerInstance, u32 instanceCount, u32 startVertex, u32 startInstance);
  void DrawInstancedIndirect(u32 kind, CDX11Buffer* arguments, u32 offset);
  void DrawAuto(u32 kind);
  void Dispatch(u32 x, u32 y, u32 z);
  void CopyResource(plat::gpu::Resource* destination, plat::gpu::Resource* source);

  // ---- annotations and the rest
  bool EnableGpuMarkers(bool on);
  bool BeginGpuMarker(u32 colour, const char* text);
  void EndGpuMarker();
  // Applies every mirrored binding and state to the device context again.
  void RebindAllState();
  // Command 86: calls the function on this thread with the device context
  // and this context.
  void CallFunction(CommandFunction function, void* argument);
  // Commands 96 and 97.
  void EndQuery(plat::gpu::Query* query);
  void SetPassFlag(bool on) { m_passFlag = on; }
  // Forgets every binding mirror (the render state stays).
  void ResetBindings();
  // Drops the stage shaders: once a frame or list ends the recording side
  // sets every shader again, and a shader may be freed in between.
  void ForgetShaders();

  // ---- 2-D mode and batching
  bool Begin2D();
  void End2D();
  // Variants 0-6; variant 5 binds the custom shader.
  bool Set2DPixelShader(u32 variant, CDX11HLPixelShader* custom);
  // Null: the default 2-D vertex shader.
  void Set2DVertexShader(CDX11HLVertexShader* shader);
  void Draw2DStreamset(CDX112DStreamset* set, u32 start, u32 count);
  // Rectangles are left, top, right, bottom.
  void DrawRect2D(const f32 rect[4], const f32 texture[4], u32 colour, f32 depth);
  // Corners top-left, top-right, bottom-left, bottom-right as (x, y) pairs.
  void DrawQuad2D(const f32 positions[8], const f32 texture[8], u32 colour, f32 depth);
  void DrawColoredQuad2D(const f32 positions[8], const f32 texture[8], const u32 colours[4], f32 depth);
  void DrawTriangle2D(const f32 positions[6], const f32 texture[6], u32 colour, f32 depth);
  void DrawColoredTriangle2D(const f32 positions[6], const f32 texture[6], const u32 colours[3], f32 depth);
  void DrawLine2D(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, f32 depth);
  // Rectangles are left, top, right, bottom; null: the whole surface.
  void CopyTargetRect(u32 index, const i32* sourceRect, CDX11Surface* destination, const i32* destinationRect);
  void DrawInlineVertices(u32 kind, u32 count, const void* data, u32 stride);
  // Draws the pending batch.
  void Flush2DBatch();

  // ---- what tests and the recording side read
  plat::gpu::DeviceContext* GetDeviceContext() const { return m_context.get(); }
  bool IsImmediate() const { return m_immediate != 0; }
  bool In2DMode() const { return m_2DMode != 0; }
  bool Is2DBatchMapped() const { return m_mappedVertices != nullptr; }
  u64 GetRasterizerKey() const { return m_rasterizerKey; }
  u64 GetBlendKey() const { return m_blendKey; }
  const u32* GetBlendExtension() const { return &m_blendWords[1]; }
  u64 GetDepthStencilKey() const { return m_depthStencilKey; }
  u64 GetSamplerKey(u32 stage, u32 slot) const { return m_samplerKeys[stage][slot]; }
  u32 GetDirty() const { return m_dirty; }
  u32 GetConstantDirtyMask(u32 stage) const { return m_constantDirty[stage]; }
  const u8* GetConstantShadow(u32 stage, u32 slot) const { return m_shadows[stage][slot].data; }
  u32 GetConstantShadowSize(u32 stage, u32 slot) const { return m_shadows[stage][slot].size; }
  f32 GetAlphaTestValue() const { return m_alphaTestValue; }
  u32 Get2DVariant() const { return m_2DVariant; }
  CDX11VertexStream* Get2DVertexStream() const { return m_2DVertexStream; }
  u32 Get2DVertexPosition() const { return m_2DVertexPosition; }
  u32 Get2DIndexPosition() const { return m_2DIndexPosition; }
  const CStateCache& GetCache(u32 which) const { return m_caches[which]; }
  // Lookups of a cache since creation, and how many had to make an object.
  u64 GetCacheLookups(u32 which) const { return m_cacheLookups[which]; }
  u64 GetCacheMisses(u32 which) const { return m_cacheMisses[which]; }
  u64 GetDrawCount() const { return m_drawCount; }
  bool GetPassFlag() const { return m_passFlag != 0; }

  // Cache numbers.
  static constexpr u32 kSamplerCache = 0, kRasterizerCache = 1, kBlendCache = 2, kDepthStencilCache = 3;

 private:
  struct S_SHADOW {
    u8* data = nullptr;
    u32 size = 0;
    plat::gpu::Buffer* bound = nullptr;  // what the device context has in the slot
    u32 boundSize = 0;
  };
  struct S_STREAM_BINDING {
    CDX11VertexStream* stream = nullptr;
    u32 stride = 0;
    u32 offset = 0;
  };
  struct S_SAVED_2D {
    bool depthTest;
    u32 cull;
    u32 clipMask;
    CDX11VertexDeclaration* declaration;
    S_STREAM_BINDING stream0;
    CDX11IndexStream* indexStream;
  };

  void SetDefaultRenderState();
  void FlushIfMapped() {
    if (m_mappedVertices) Flush2DBatch();
  }
  // The pattern of every key setter: flush, then dirty.
  void Touch(u32 dirty) {
    FlushIfMapped();
    m_dirty |= dirty;
  }
  void SetDepthStencilBits(u64 mask, u64 bits);
  // A switch with one key bit; false when it already had that value.
  bool SetSwitch(u8* mirror, bool on, u64* key, u64 bit, u32 dirty);
  void UpdateAlphaTestReference();
  void UpdateDepthBias();
  void UpdateClipPlanes();
  void WriteClipPlaneConstants();
  void WritePointConstants(bool size, bool sprite, bool scale);
  // A built-in constant: shadow write without bounds surprises.
  void WriteConstant(u32 stage, u32 location, const void* data, u32 bytes);
  void UploadStageConstants(u32 stage, CDX11ShaderConstTable* shader);
  void CheckConstantBufferSizes(u32 stage, CDX11ShaderConstTable* shader);
  void BindSampler(u32 stage, u32 slot, plat::gpu::SamplerState* sampler);
  void BindResource(u32 stage, u32 slot, plat::gpu::ShaderResourceView* view);
  void UnbindTextureSlot(u32 stage, u32 slot);
  template <class F>
  void ChangeSamplers(u32 stage, F change);
  template <class T, class F>
  T* LookUp(u32 which, u64 key, const u32* extension, F create);
  void SetD3DShader(u32 stage, const CDX11ShaderConstTable* shader);
  bool SetStageShader(u32 stage, CDX11ShaderConstTable* shader);
  void UnbindResourceEverywhere(plat::gpu::Resource* resource);
  void ApplyViewports(u32 count);
  void ApplyScissorRects(u32 count);
  // Flushes a pending batch and commits; true (and counted) when the draw
  // goes ahead.
  bool DrawReady(u32 kind);
  void PaintClear(const S_SURFACE_RECT& area, u32 flags, u32 colour, f32 depth, u32 stencil);

  // 2-D
  bool Create2DResources(const S_CONTEXT_SETTINGS& settings);
  void Release2DResources();
  void Bind2DPixelShader();
  void Bind2DVertexShader();
  void Write2DTransform(const S_SURFACE_RECT& viewport);
  bool Map2DBatch();
  // Room for a primitive of the mode; false when it is dropped.
  bool Reserve2D(u32 mode, u32 vertices, u32 indices);
  void Put2DVertex(u32 index, f32 x, f32 y, f32 depth, u32 colour, f32 u, f32 v);
  bool EnsureQuadIndexStream(u32 quads);
  bool EnsureFanIndexStream(u32 vertices);
  // A static 16-bit index stream of `count` indices made by fill(i).
  template <class F>
  CDX11IndexStream* BuildIndexStream(u32 count, F fill);
  void DropIndexStream(CDX11IndexStream** stream);
  // The source's cached view for copies; null when it cannot be made.
  plat::gpu::ShaderResourceView* CopyViewOf(CDX11Surface* source, bool* array);
  void DrawCopy(CDX11Surface* source, plat::gpu::ShaderResourceView* view, bool array, const i32 src[4],
                CDX11Surface* destination, const i32 dst[4]);

  // Device and device context.
  CDX11GraphicsDevice* m_pDevice;
  plat::gpu::Ref<plat::gpu::DeviceContext> m_context;
  IMemoryAllocator* m_allocator = nullptr;
  CDX11CriticalSection* m_lock = nullptr;
  plat::CRITICAL_SECTION m_shadowLock;
  u8 m_immediate = 0;
  u8 m_passFlag = 0;
  u32 m_openFrames = 0;  // successful BeginFrames not yet ended
  S_CONTEXT_CAPACITIES m_capacities{0, 0, 0, 0, 0};
  S_CONTEXT_SETTINGS m_settings{};

  // Render-state mirror.
  u32 m_cullMode, m_fillMode;
  u32 m_blendWords[8];  // bit 31 of word 0: targets differ; words 1-7 are the blend extension
  u32 m_stencilFunc, m_stencilRef, m_stencilReadMask, m_stencilFail, m_stencilDepthFail, m_stencilPass,
      m_stencilWriteMask;
  u32 m_alphaFunc, m_alphaRef;
  u32 m_depthFunc;
  f32 m_depthRange[kViewportSlots][2];
  u8 m_multisample, m_stencilEnable, m_alphaTest, m_depthTest, m_depthWrite, m_scissorEnable, m_depthBiasEnable;
  u8 m_blendEnable[8];
  u8 m_colourWriteRgb[8];
  u8 m_colourWriteAlpha[8];
  f32 m_slopeScaledBias, m_constantBias;
  u32 m_clipPlaneMask;
  f32 m_clipPlanes[8][4];
  f32 m_activeClipPlanes[8][4];
  u32 m_pointSprite;
  f32 m_pointSize;
  f32 m_alphaTestValue;

  // Keys.
  u64 m_rasterizerKey, m_blendKey, m_depthStencilKey;
  u64 m_samplerKeys[kStageCount][kSamplerSlots];
  u32 m_samplerBatchDepth[kStageCount] = {};
  u32 m_samplerChanged[kStageCount] = {};
  u32 m_dirty = 0;
  u32 m_topology = kNoTopology;
  u32 m_controlPoints = 0;

  // Caches and the blend-extension records (seven words each).
  CStateCache m_caches[4];
  u32* m_extensionPool = nullptr;
  u64 m_cacheLookups[4] = {}, m_cacheMisses[4] = {};
  u32 m_extensionsUsed = 0;

  // Constants.
  S_SHADOW m_shadows[kStageCount][kConstantBufferSlotCount];
  u32 m_constantDirty[kStageCount] = {};

  // Binding mirrors.
  CDX11ShaderConstTable* m_shaders[kStageCount] = {};
  S_STREAM_BINDING m_streams[kVertexStreamSlots];
  u8 m_stepValues[kVertexStreamSlots];
  CDX11IndexStream* m_indexStream = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  plat::gpu::Buffer* m_streamOut[4] = {};
  u32 m_streamOutOffsets[4] = {};
  plat::gpu::ShaderResourceView* m_views[kStageCount][kResourceSlots] = {};
  plat::gpu::UnorderedAccessView* m_computeUavs[kUavSlots] = {};
  plat::gpu::UnorderedAccessView* m_pixelUavs[kUavSlots] = {};
  u32 m_pixelUavCount = 0;
  plat::gpu::Ref<plat::gpu::SamplerState> m_defaultSampler;

  // Target stack.
  S_RENDER_TARGET_SET* m_targets = nullptr;
  u8 m_ownsTargets = 0;
  i32 m_top = -1;

  // Annotations.
  u8 m_markersOn = 0;
  plat::gpu::Ref<plat::gpu::Annotation> m_annotation;
  plat::gpu::PerfBeginEventFn m_beginEvent = nullptr;
  plat::gpu::PerfEndEventFn m_endEvent = nullptr;

  // 2-D resources and batch.
  CDX11VertexStream* m_2DVertexStream = nullptr;
  CDX11IndexStream* m_2DIndexStream = nullptr;
  CDX11HLVertexShader* m_2DVertexShader = nullptr;
  CDX11HLPixelShader* m_2DPixelShaders[7] = {};  // entry 5 is the caller's, not owned
  CDX11VertexDeclaration* m_2DDeclaration = nullptr;
  u32 m_2DViewportLocation = 0;
  CDX11IndexStream* m_quadIndexStream = nullptr;
  u32 m_quadCount = 0;
  CDX11IndexStream* m_fanIndexStream = nullptr;
  u32 m_fanVertexCount = 0;
  u32 m_2DVertexCapacity = 0, m_2DIndexCapacity = 0;
  u8* m_mappedVertices = nullptr;
  u16* m_mappedIndices = nullptr;
  u32 m_2DFirstVertex = 0, m_2DFirstIndex = 0, m_2DVertexPosition = 0, m_2DIndexPosition = 0;
  u32 m_2DBatchMode = 4;
  u8 m_2DMode = 0;
  u32 m_2DVariant = 4;
  CDX11HLVertexShader* m_2DVertexOverride = nullptr;
  S_SAVED_2D m_saved2D{};

  u64 m_drawCount = 0;
};

}  // namespace orgl
