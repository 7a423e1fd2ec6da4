#pragma once
// The recording graphics context: everything the game and the engine draw
// goes through it as command words (engine/gfx/command.h) written into one
// command buffer. Its state fields mirror what the executing context will
// hold once everything recorded so far has run, so unchanged state is never
// recorded. Recorded ranges (display lists) go through a ring to the
// dispatcher thread "SynergisticDispatcherTask", which decodes them on the
// executing context; by default that context records into a deferred device
// context whose finished command lists the recording thread executes on the
// immediate context at Present and when it waits for a GPU fence.
//
// Command fences (command 84) tell when the dispatcher has passed a point;
// GPU fences (event queries, one set per frame set) when the GPU has.
//
// One recording thread (the main thread) calls everything here; debug
// builds assert it on every recorded command, submit and execution.
#include <atomic>

#include "engine/gfx/command.h"
#include "engine/gfx/context.h"

namespace orgl {

class CDX11GraphicsDevice;

// One display list handed to the dispatcher.
struct S_DISPLAY_LIST {
  u32* first;
  u32* end;
  CDX11GraphicsContext* context;
  std::atomic<u64>* completion;  // null: no device command list ends here
};

// One entry of the execution list.
struct S_EXECUTION_ENTRY {
  u32 kind;  // kExecuteCommandList or kExecuteQueryEnd
  // Command list: 0 until the dispatcher stores the list, kNoCommandList
  // when there is none. Query end: the query.
  std::atomic<u64> value{0};
};
constexpr u32 kExecuteCommandList = 0, kExecuteQueryEnd = 1;
// A target's colour write bits (`GetColorWriteBits`, `SetColorWriteBits`).
constexpr u32 kColourBitRed = 1, kColourBitGreen = 2, kColourBitBlue = 4, kColourBitAlpha = 8;
constexpr u32 kColourBitsRgb = kColourBitRed | kColourBitGreen | kColourBitBlue;
constexpr u64 kNoCommandList = ~u64{0};

// Handles. A command fence: bits 0-27 the value word's index in the buffer,
// bits 28-59 the fence generation (moved on at each list reset and each
// wrap of the buffer). A GPU fence: bits 0-7 the fence set, 8-15 the query,
// 16-47 the frame serial, bit 63. When a frame's GPU fences are used up a
// command fence stands in, with bit 62. 0 is no fence.
constexpr u64 kGpuFenceBit = u64{1} << 63;
constexpr u64 kFallbackFenceBit = u64{1} << 62;

class CDX11SynergisticGraphicsContext : public CSafeResource {
 public:
  CDX11SynergisticGraphicsContext();
  ~CDX11SynergisticGraphicsContext() override;

  // ---- set-up
  // The capacities (target-stack depth first), the allocator of everything
  // this context makes, and the device lock (one reference).
  [[nodiscard]] bool Initialize(const S_CONTEXT_CAPACITIES& capacities, IMemoryAllocator* allocator, CDX11CriticalSection* lock);
  // Command buffer, ring, execution list, fence sets, the dispatcher thread
  // and the executing context; then ResetList. False on any failure (what
  // was made is released).
  [[nodiscard]] bool CreateResources(const S_CONTEXT_SETTINGS& settings, CDX11GraphicsDevice* device, u32 frameSets);
  // Stops the dispatcher after it has run every queued list, releases the
  // executing context, command lists, buffers and queries.
  void ReleaseResources();
  bool HasResources() const { return m_buffer != nullptr; }
  // The recording thread is the first to record after CreateResources, or
  // the one that calls this once the one before has stopped recording.
  void BindRecordingThread();

  // ---- frames
  // Pushes the back-buffer set on the mirror (false when refused) and
  // records command 0.
  bool BeginFrame(u32 clearFlags, u32 colour, f32 depth, u32 stencil);
  // Pops the frame's set, records command 1, forgets every binding and
  // submits with completion.
  void EndFrame(u32 flags);
  // Hands the words recorded since the last submit to the dispatcher; with
  // completion the executing context's device command list ends there.
  void Submit(bool completion);
  // Executes the execution-list entries [executed, upTo) on the immediate
  // context; `force` (Present only) also closes the frame's GPU timing.
  void ExecuteLists(u32 upTo, bool force);
  // After Present: the buffer from its start, the mirror replayed onto the
  // executing context, an empty execution list, a new generation.
  void ResetList();
  u32 GetExecutionCount() const { return m_executionCount; }

  // ---- target sets
  // A null array or entry takes the current set's surface at that index.
  bool BeginRenderTarget(CDX11Surface* const* colour, u32 count, bool wholeTarget, u32 clearFlags, u32 clearColour);
  // A null depth surface takes the current set's.
  bool BeginRenderTargetWithDepth(CDX11Surface* const* colour, CDX11Surface* depth, u32 count, bool wholeTarget,
                                  u32 clearFlags, u32 clearColour, f32 clearDepth, u32 stencil);
  bool BeginDepthTarget(CDX11Surface* depth, bool wholeTarget, u32 clearFlags, f32 clearDepth, u32 stencil);
  // The core of the three: pushes on the mirror (refused when the stack is
  // full or the surfaces do not form a set), records command 2, unbinds
  // every texture of the set's surfaces.
  bool PushRenderTargets(CDX11Surface* const* colour, CDX11Surface* depth, u32 count, bool wholeTarget, u32 clearFlags,
                         u32 clearColour, f32 clearDepth, u32 stencil);
  // Flags as command 3 (bit 30: copy depth into its texture first).
  void EndRenderTarget(u32 flags);
  CDX11Surface* GetRenderTargetSurface(u32 index) const;
  // The current set's viewport and scissor; false without a set.
  bool GetViewport(S_VIEWPORT* out) const;
  bool GetScissorRect(S_SURFACE_RECT* out) const;
  void SetViewport(const S_VIEWPORT& viewport);
  void SetScissorRect(const S_SURFACE_RECT& rect);
  void Clear(u32 flags, u32 colour, f32 depth, u32 stencil);
  // Forgets the mirrored vertex and pixel shaders when a clear with these
  // flags paints only part of the target (outside 2-D mode).
  void InvalidateShadersForClear(u32 clearFlags);

  // ---- render state (compared with the mirror; invalid codes record nothing)
  void SetDepthWrite(bool on);
  // Red, green and blue follow the colour flag.
  void SetColorWriteMask(u32 target, bool colour, bool alpha);
  // Red, green and blue each from its bit of rgb (bits 0-2).
  void SetColorWriteBits(u32 target, u32 rgb, bool alpha);
  void SetMultisample(bool on);
  void SetAntialiasedLines(bool on);
  // Every target; skipped when all eight hold the word.
  void SetBlendFunction(u32 word);
  void SetBlendFunction(u32 target, u32 word);
  void SetBlendEnable(u32 target, bool on);
  void SetFillMode(u32 code);
  void SetScissorEnable(bool on);
  void SetDepthTest(bool on);
  void SetDepthFunc(u32 compare);
  void SetAlphaTest(bool on);
  void SetAlphaTestFunc(u32 compare, u32 reference);
  void SetStencilEnable(bool on);
  void SetStencilFunc(u32 compare, u32 reference, u32 readMask);
  void SetStencilOps(u32 fail, u32 depthFail, u32 pass);
  void SetStencilWriteMask(u32 mask);
  void SetCullMode(u32 mode);
  void SetDepthBiasEnable(bool on);
  void SetDepthBias(f32 slopeScaled, f32 constant);
  void SetClipPlaneMask(u32 mask);
  void SetClipPlane(u32 index, const f32 plane[4]);
  void SetPointSprite(u32 value);
  void SetPointSize(f32 size);
  void SetAlphaToCoverage(bool on);
  // The defaults the game draws with, each only when it differs.
  void ResetRenderStates();
  // Header-only state command (6, 11, 19, 21-24 and the other one-word
  // state commands), as the main loop restores states after its 2-D pass.
  void RecordStateCommand(u32 header);

  // ---- shaders and bindings
  void SetVertexShader(CDX11HLVertexShader* shader);
  void SetPixelShader(CDX11HLPixelShader* shader);
  void SetGeometryShader(CDX11HLGeometryShader* shader);
  void SetHullShader(CDX11HLHullShader* shader);
  void SetDomainShader(CDX11HLDomainShader* shader);
  void SetComputeShader(CDX11HLComputeShader* shader);
  // The binding's selected view with its sampler key; null unbinds.
  void SetTextureSampler(u32 stage, u32 slot, const S_TEXTURE_BINDING* texture);
  // The texture as if its pixels were of another format code.
  void SetTextureSamplerAsFormat(u32 stage, u32 slot, S_TEXTURE_BINDING* texture, u32 format);
  // The texture through the shader view of one of its surfaces.
  void SetTextureSamplerSubView(u32 stage, u32 slot, CDX11Texture* texture, u32 surface);
  void SetPixelUav(u32 slot, plat::gpu::UnorderedAccessView* uav);
  void SetComputeUav(u32 slot, plat::gpu::UnorderedAccessView* uav);
  void SetShaderResource(u32 stage, u32 slot, CDX11Buffer* buffer);
  // step: 1 per vertex, 0 per instance; strides up to 255 bytes.
  void SetVertexStream(u32 slot, CDX11VertexStream* stream, u32 stride, u32 offset, u32 step = 1);
  void SetIndexStream(CDX11IndexStream* stream);
  void SetVertexDeclaration(CDX11VertexDeclaration* declaration);
  void SetStreamOutTarget(u32 target, plat::gpu::Buffer* buffer, u32 offset);
  // With the buffer's data when it changed since its last upload.
  void SetConstantBuffer(u32 stage, u32 slot, CDX11ConstantBuffer* buffer);
  void SetShaderConstants(u32 stage, u32 location, const void* data, u32 bytes);
  void SetShaderConstantArray(u32 stage, u32 location, u32 first, u32 count, u32 elementSize, const void* data);
  // Records unbinds of every shader, stream, declaration and pixel texture
  // the mirror holds; false (nothing recorded) while a target set is pushed.
  bool UnbindAll();
  // Unbinds the resource from every texture slot that holds it.
  void UnbindResource(const plat::gpu::Resource* resource);

  // ---- work (each counts towards the automatic submit)
  void Draw(u32 kind, u32 startVertex, u32 vertexCount);
  void DrawIndexed(u32 kind, u32 startIndex, u32 indexCount);
  void DrawAllIndexedInstanced(u32 kind, u32 instanceCount);
  void DrawIndexedInstanced(u32 kind, u32 startIndex, u32 indicesPerInstance, u32 instanceCount);
  void DrawInstanced(u32 kind, u32 verticesPerInstance, u32 instanceCount, u32 startVertex, u32 startInstance);
  void DrawInstancedIndirect(u32 kind, CDX11Buffer* arguments, u32 offset);
  void DrawAuto(u32 kind);
  // Strides up to 255 bytes.
  void DrawInlineVertices(u32 kind, u32 count, const void* data, u32 stride);
  void Dispatch(u32 x, u32 y, u32 z);
  void CopyResource(plat::gpu::Resource* destination, plat::gpu::Resource* source);
  void SetPassFlag(bool on);

  // ---- 2-D
  bool Begin2D();
  void End2D();
  bool In2DMode() const { return m_in2D; }
  void Set2DPixelShader(u32 variant, CDX11HLPixelShader* custom);
  void Set2DVertexShader(CDX11HLVertexShader* shader);
  void Draw2DStreamset(CDX112DStreamset* set, u32 start, u32 count);
  // Rectangles are left, top, right, bottom.
  void DrawRect2D(const f32 rect[4], const f32 texture[4], u32 colour, f32 depth);
  void DrawRect2DInt(const i32 rect[4], const f32 texture[4], u32 colour, f32 depth);
  void DrawQuad2D(const f32 positions[8], const f32 texture[8], u32 colour, f32 depth);
  void DrawColoredQuad2D(const f32 positions[8], const f32 texture[8], const u32 colours[4], f32 depth);
  void DrawTriangle2D(const f32 positions[6], const f32 texture[6], u32 colour, f32 depth);
  void DrawColoredTriangle2D(const f32 positions[6], const f32 texture[6], const u32 colours[3], f32 depth);
  void DrawLine2D(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, f32 depth);
  // Null rectangles: the whole source target or destination surface.
  void CopyTargetRect(u32 index, const i32* sourceRect, CDX11Surface* destination, const i32* destinationRect);

  // ---- samplers of a stage
  void BeginSamplerBatch(u32 stage);
  void EndSamplerBatch(u32 stage);
  void SetSamplerAddress(u32 stage, u32 u, u32 v, u32 w);
  void SetSamplerFilter(u32 stage, u32 magnification, u32 minification, u32 mip);
  void SetSamplerLodBias(u32 stage, f32 bias);
  void SetSamplerMinLod(u32 stage, u32 level);
  void SetSamplerAnisotropy(u32 stage, u32 code);

  // ---- markers, calls and padding
  void EnableGpuMarkers(bool on);
  // Text beyond kMaxMarkerWords words is cut.
  void BeginGpuMarker(u32 colour, const char* text);
  void EndGpuMarker();
  // Runs the function on the dispatcher with the executing context.
  void CallFunction(CommandFunction function, void* argument);
  void RecordNop(u32 words);
  void RebindAllState();
  // Command 96: the query ends on the executing side.
  void EndQuery(plat::gpu::Query* query);

  // ---- commands written by other subsystems
  // Room for one whole command of `words` words, which the caller fills;
  // null when nothing can be recorded.
  u32* BeginCommand(u32 words) { return Reserve(words); }
  // After a draw-like command: counts towards the automatic submit.
  void CountCommand() { Counted(); }

  // ---- fences
  // Records command 84; 0 when nothing can be recorded.
  u64 IssueFence();
  bool IsFencePassed(u64 handle) const;
  // True when passed; otherwise hands the fence over when it is not yet.
  bool KickFence(u64 handle);
  void WaitFence(u64 handle);
  // A GPU fence behind everything recorded so far; a command fence stands
  // in when the frame's queries are used up.
  u64 IssueTimeStampQuery();
  bool IsGpuFenceDone(u64 handle);
  bool PollGpuFence(u64 handle, bool flush);
  // Returns once the GPU has completed everything recorded before the fence.
  void WaitForFence(u64 handle);

  // ---- mirror reads
  u32 GetDepthFunc() const { return m_mirror.depthFunc; }
  bool GetDepthTest() const { return m_mirror.depthTest; }
  bool GetDepthWrite() const { return m_mirror.depthWrite; }
  // Bits 0-2 red, green, blue; bit 3 alpha.
  u32 GetColorWriteMask(u32 target) const { return target < 8 ? m_mirror.colourMask[target] : 0; }
  bool GetBlendEnable(u32 target) const { return target < 8 && m_mirror.blendEnable[target]; }
  u32 GetBlendWord(u32 target) const { return target < 8 ? m_mirror.blendWord[target] : 0; }
  // Bits 0-2 red, green, blue, bit 3 alpha.
  u32 GetColorWriteBits(u32 target) const { return target < 8 ? m_mirror.colourMask[target] : 0; }
  bool GetAlphaTest() const { return m_mirror.alphaTest; }
  bool GetDepthBiasEnable() const { return m_mirror.depthBiasEnable; }
  f32 GetSlopeBias() const { return m_mirror.slopeBias; }
  f32 GetConstantBias() const { return m_mirror.constantBias; }
  u32 GetAlphaFunc() const { return m_mirror.alphaFunc; }
  u32 GetAlphaRef() const { return m_mirror.alphaRef; }
  u32 GetStencilWriteMask() const { return m_mirror.stencilWriteMask; }
  bool GetStencilEnable() const { return m_mirror.stencilEnable; }
  u32 GetStencilFunc() const { return m_mirror.stencilFunc; }
  u32 GetStencilRef() const { return m_mirror.stencilRef; }
  bool GetPassFlag() const { return m_mirror.passFlag; }
  bool GetScissorEnable() const { return m_mirror.scissorEnable; }
  u32 GetCullMode() const { return m_mirror.cullMode; }
  u32 Get2DVariant() const { return m_mirror.variant2D; }
  CDX11HLPixelShader* Get2DCustomShader() const { return m_mirror.custom2D; }
  CDX11ShaderConstTable* GetMirroredShader(u32 stage) const {
    return stage < kStageCount ? m_mirror.shaders[stage] : nullptr;
  }
  u64 GetMirroredSamplerKey(u32 stage, u32 slot) const;
  CDX11VertexDeclaration* GetMirroredDeclaration() const { return m_mirror.declaration; }
  // True on the bound recording thread (false while none is bound).
  bool IsRecordingThread() const;
  CDX11VertexStream* GetMirroredStream(u32 slot) const {
    return slot < CDX11GraphicsContext::kVertexStreamSlots ? m_mirror.streams[slot].stream : nullptr;
  }

  // ---- what tests and benchmarks read
  CDX11GraphicsContext* GetExecutingContext() const { return m_executing; }
  const u32* GetBufferStart() const { return m_buffer; }
  const u32* GetWritePointer() const { return m_write; }
  u32 GetWriteCount() const { return m_writeCount.load(std::memory_order_relaxed); }
  u32 GetReadCount() const { return m_readCount.load(std::memory_order_acquire); }
  u32 GetFrameSet() const { return m_frameSet; }
  const S_CONTEXT_SETTINGS& GetSettings() const { return m_settings; }
  // Lists the dispatcher stopped decoding early (a malformed command).
  u32 GetDecodeFailures() const { return m_decodeFailures.load(std::memory_order_relaxed); }
  bool IsImmediateExecution() const { return m_settings.immediateExecution != 0; }
  // What the recording thread blocks on while it waits for the dispatcher,
  // and the dispatcher thread (tests wait for a thread to block on them).
  plat::HANDLE GetProgressEvent() const { return m_progress; }
  plat::HANDLE GetDispatcherThread() const { return m_thread; }

 protected:
  // The end-of-frame step of the GPU timing: the next frame set, with its
  // GPU fences asked once and recycled.
  void AdvanceFrameSet();

 private:
  struct S_STREAM {
    CDX11VertexStream* stream = nullptr;
    u32 stride = 0, offset = 0, step = 1;
  };
  struct S_MIRROR {
    u32 fillMode, cullMode;
    bool scissorEnable, multisample, depthBiasEnable;
    f32 slopeBias, constantBias;
    u8 colourMask[8];  // bits 0-2 red, green, blue; bit 3 alpha
    bool blendEnable[8];
    u32 blendWord[8];
    bool depthTest, depthWrite;
    u32 depthFunc;
    bool stencilEnable;
    u32 stencilFunc, stencilRef, stencilReadMask, stencilFail, stencilDepthFail, stencilPass, stencilWriteMask;
    bool alphaTest;
    u32 alphaFunc, alphaRef;
    bool passFlag;
    u32 clipPlaneMask;
    f32 clipPlanes[8][4];
    u32 variant2D;
    CDX11HLPixelShader* custom2D;
    CDX11HLVertexShader* vertexOverride2D;
    CDX11ShaderConstTable* shaders[kStageCount];
    S_STREAM streams[CDX11GraphicsContext::kVertexStreamSlots];
    CDX11IndexStream* indexStream;
    CDX11VertexDeclaration* declaration;
    plat::gpu::ShaderResourceView* views[kStageCount][CDX11GraphicsContext::kSamplerSlots];
    u64 samplerKeys[kStageCount][CDX11GraphicsContext::kSamplerSlots];
    const plat::gpu::Resource* bound[kStageCount][CDX11GraphicsContext::kSamplerSlots];
  };
  struct S_SAVED_2D {
    bool depthTest;
    u32 cullMode, clipPlaneMask;
    S_STREAM stream0;
    CDX11VertexDeclaration* declaration;
    CDX11IndexStream* indexStream;
  };
  struct S_TARGET_SET {
    CDX11Surface* colour[8];
    CDX11Surface* depth;
    u32 count;
    CDX11Surface* first;
  };
  struct S_FENCE_SET {
    plat::gpu::Query** queries;
    u32* entries;        // deferred: the execution sequence of each query's end
    u64* commandFences;  // immediate execution: the command fence after each end
    u32 used;
  };

  // ---- words
  // True on the recording thread (the first caller binds it); for assertions.
  bool OnRecordingThread();
  // Room for `words` more words, submitting (and wrapping) first when the
  // buffer's end is near; null when nothing can be recorded or the command
  // is larger than the reserve.
  u32* Reserve(u32 words);
  // A command of header and operand words; false when nothing was recorded.
  template <class... W>
  bool Record(u32 header, W... operands) {
    u32* at = Reserve(1 + sizeof...(W));
    if (!at) return false;
    at[0] = header;
    u32 i = 1;
    ((at[i++] = static_cast<u32>(operands)), ...);
    return true;
  }
  bool RecordPointer(u32 header, const void* pointer);
  // A command of header, fixed words and inline bytes padded with zeros.
  bool RecordInline(u32 header, const u32* fixed, u32 fixedWords, const void* data, u64 bytes);
  // Draws, dispatches, 2-D primitives and copies: the automatic submit.
  void Counted();
  // `wake`: the dispatcher is woken now; otherwise the list may wait for
  // the next wake (a later list, a wait or a kick).
  void SubmitList(bool completion, bool wrapNow, bool wake = true);
  // Releases the dispatcher for the lists handed over since the last wake.
  void WakeDispatcher();
  bool NothingToSubmit(bool completion) const;
  u64 WriteFence(u32* at);
  u64 AppendFence();
  u32 FenceIndex(u64 handle) const { return static_cast<u32>(handle & 0x0FFFFFFF); }
  u32 FenceGeneration(u64 handle) const { return static_cast<u32>(handle >> 28); }
  bool IsFenceHandedOver(u64 handle) const;
  // A new execution-list entry (executing older ones when the list is full).
  S_EXECUTION_ENTRY* AddExecutionEntry(u32 kind, u64 value);
  S_EXECUTION_ENTRY& Entry(u32 sequence) { return m_execution[sequence % m_settings.executionEntries]; }
  // The GPU fence's query when it names this frame's set; null otherwise.
  plat::gpu::Query* FenceQuery(u64 handle, u32* index) const;
  bool QueryDone(plat::gpu::Query* query, bool flush);
  void ReplayMirror();
  void ResetMirror();
  void ForgetBindings();
  void FreeBuffers();

  // ---- dispatcher
  static plat::DWORD DispatcherEntry(void* self);
  void RunDispatcher();
  bool StartDispatcher();
  void StopDispatcher();
  // Blocks until `done` holds, looking again each time the dispatcher moves on.
  template <class F>
  void WaitForDispatcher(F done);
  // Dispatcher: after a change the recording thread may wait for.
  void SignalProgress();

  // ---- mirror helpers
  S_TARGET_SET* Top() const { return m_top >= 0 ? &m_targets[m_top] : nullptr; }
  void BindTexture(u32 stage, u32 slot, u64 key, plat::gpu::ShaderResourceView* view,
                   const plat::gpu::Resource* resource);
  template <class F>
  void ChangeSamplerKeys(u32 stage, F change);
  void UnbindSetSurfaces(const S_TARGET_SET& set);
  bool SetShader(u32 stage, u32 opcode, CDX11ShaderConstTable* shader);
  CDX11HLPixelShader* PixelShaderOf2DVariant() const;
  CDX11HLVertexShader* VertexShaderOf2D() const;
  // A one-word switch command compared with its mirror.
  void Switch(bool* mirror, bool on, u32 opcode);

  // Device and set-up.
  CDX11GraphicsDevice* m_pDevice = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  CDX11CriticalSection* m_lock = nullptr;
  S_CONTEXT_CAPACITIES m_capacities{};
  S_CONTEXT_SETTINGS m_settings{};
  CDX11GraphicsContext* m_executing = nullptr;

  // Command buffer.
  u32* m_buffer = nullptr;
  u32* m_end = nullptr;
  u32* m_write = nullptr;
  u32* m_listStart = nullptr;
  u32* m_commandListStart = nullptr;
  u32 m_reserveWords = 0;
  i32 m_autoSubmit = -1;
  u32 m_fenceGeneration = 0;
  u32 m_frameSerial = 0;

  // Ring and dispatcher.
  S_DISPLAY_LIST* m_ring = nullptr;
  std::atomic<u32> m_writeCount{0};
  std::atomic<u32> m_readCount{0};
  plat::HANDLE m_semaphore = nullptr;  // a count per list handed over and woken for
  u32 m_unwokenLists = 0;              // handed over, not yet counted on m_semaphore
  plat::HANDLE m_progress = nullptr;  // auto-reset: the dispatcher took a list or finished one
  std::atomic<u32> m_recorderWaiting{0};  // the recording thread may sleep on m_progress
  plat::HANDLE m_thread = nullptr;
  std::atomic<u32> m_decodeFailures{0};
  std::atomic<plat::DWORD> m_recordingThread{0};  // 0: none bound yet

  // Execution list: sequence numbers of the frame; entry n lives at n
  // modulo the capacity.
  S_EXECUTION_ENTRY* m_execution = nullptr;
  u32 m_executionCount = 0;
  u32 m_executedCount = 0;

  // GPU fence sets.
  S_FENCE_SET* m_fenceSets = nullptr;
  u32 m_frameSetCount = 0;
  u32 m_frameSet = 0;

  // Mirror.
  S_MIRROR m_mirror;
  S_SAVED_2D m_saved2D{};
  bool m_in2D = false;
  S_TARGET_SET* m_targets = nullptr;
  i32 m_top = -1;
};

}  // namespace orgl
