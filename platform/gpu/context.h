#pragma once
// Device contexts, immediate and deferred. Setters update a bound-state
// model (readable by tests and by the engine's own checks); Map, copies and
// clears act on the resources' bytes; draws and dispatches are recorded with
// a snapshot of the pipeline and the vertex, index and constant data they
// read, since shader code does not run here. A deferred context records
// everything into a command list that the immediate context replays.
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gpu/device.h"

namespace plat::gpu {

namespace detail {
class CommandArena;
}

struct VertexBufferBinding {
  Ref<Buffer> buffer;
  UINT stride = 0;
  UINT offset = 0;
};

struct StreamOutBinding {
  Ref<Buffer> buffer;
  UINT offset = 0;
  // Which SOSetTargets call bound it: the first draw after it starts
  // writing at `offset`, later ones append.
  u64 serial = 0;
};

struct StageState {
  Ref<Shader> shader;
  std::array<Ref<Buffer>, CONSTANT_BUFFER_SLOTS> constantBuffers;
  std::array<Ref<ShaderResourceView>, SHADER_RESOURCE_SLOTS> resources;
  // No view is bound at this slot or past it: a write's unbinding of its
  // readers looks at the few slots in use, not at all 128.
  UINT resourcesEnd = 0;
  std::array<Ref<SamplerState>, SAMPLER_SLOTS> samplers;
};

// Everything bound to a context. A default-constructed state is the state
// after ClearState.
struct PipelineState {
  Ref<InputLayout> inputLayout;
  std::array<VertexBufferBinding, INPUT_SLOT_COUNT> vertexBuffers;
  Ref<Buffer> indexBuffer;
  Format indexFormat = Format::UNKNOWN;
  UINT indexOffset = 0;
  PrimitiveTopology topology = PrimitiveTopology::Undefined;
  std::array<StageState, STAGE_COUNT> stages;
  std::array<Ref<UnorderedAccessView>, UAV_SLOTS> computeUavs;
  std::array<StreamOutBinding, SO_TARGET_SLOTS> streamOut;
  Ref<RasterizerState> rasterizer;
  UINT viewportCount = 0;
  std::array<Viewport, VIEWPORT_SLOTS> viewports;
  UINT scissorCount = 0;
  std::array<Rect, VIEWPORT_SLOTS> scissors;
  std::array<Ref<RenderTargetView>, RENDER_TARGET_SLOTS> renderTargets;
  Ref<DepthStencilView> depthStencil;
  std::array<Ref<UnorderedAccessView>, UAV_SLOTS> pixelUavs;  // output-merger slots
  Ref<BlendState> blend;
  std::array<f32, 4> blendFactor = {1, 1, 1, 1};
  UINT sampleMask = 0xFFFFFFFF;
  Ref<DepthStencilState> depthStencilState;
  UINT stencilRef = 0;

  const StageState& Of(Stage s) const { return stages[static_cast<UINT>(s)]; }
  StageState& Of(Stage s) { return stages[static_cast<UINT>(s)]; }
};

enum class DrawKind : u8 {
  Draw, DrawIndexed, DrawInstanced, DrawIndexedInstanced, DrawInstancedIndirect, DrawIndexedInstancedIndirect,
  DrawAuto, Dispatch, DispatchIndirect,
};

// Bytes a draw reads from one buffer (clamped to the buffer).
struct BufferRange {
  UINT slot = 0;
  Ref<Buffer> buffer;
  u64 offset = 0;
  u64 size = 0;
  std::vector<u8> bytes;  // a copy, when data capture is on
};

struct ConstantCapture {
  Stage stage;
  UINT slot;
  std::vector<u8> bytes;
};

// A draw's or dispatch's arguments (indirect ones as read from the
// argument buffer).
struct DrawArgs {
  DrawKind kind = DrawKind::Draw;
  UINT vertexCount = 0, indexCount = 0, instanceCount = 1;
  UINT startVertex = 0, startIndex = 0, startInstance = 0;
  i32 baseVertex = 0;
  UINT groups[3] = {0, 0, 0};
};

// What a device that records draws keeps of one: its arguments, what it
// read and the state it ran with.
struct DrawRecord : DrawArgs {
  u64 sequence = 0;  // order among all records of the device
  // Indexed draws: the smallest and largest index read (strip cuts skipped).
  UINT minIndex = 0, maxIndex = 0;
  std::vector<BufferRange> vertexRanges;  // per input slot the layout reads
  BufferRange indexRange;
  std::vector<ConstantCapture> constants;  // bound constant buffers of the stages that run
  bool fromCommandList = false;
  PipelineState state;
};

class Annotation;

class DeviceContext : public DeviceChild {
 public:
  ContextType GetType() const { return type_; }

  // ---- input assembler
  void IASetInputLayout(InputLayout* layout);
  void IASetVertexBuffers(UINT start, UINT count, Buffer* const* buffers, const UINT* strides, const UINT* offsets);
  void IASetIndexBuffer(Buffer* buffer, Format format, UINT offset);
  void IASetPrimitiveTopology(PrimitiveTopology topology);

  // ---- shader stages (one call per stage, as the stage tables of the engine do)
  void VSSetShader(VertexShader* shader);
  void HSSetShader(HullShader* shader);
  void DSSetShader(DomainShader* shader);
  void GSSetShader(GeometryShader* shader);
  void PSSetShader(PixelShader* shader);
  void CSSetShader(ComputeShader* shader);
  void SetShaderResources(Stage stage, UINT start, UINT count, ShaderResourceView* const* views);
  void SetSamplers(Stage stage, UINT start, UINT count, SamplerState* const* samplers);
  void SetConstantBuffers(Stage stage, UINT start, UINT count, Buffer* const* buffers);
  void CSSetUnorderedAccessViews(UINT start, UINT count, UnorderedAccessView* const* views, const UINT* initialCounts);
  void SOSetTargets(UINT count, Buffer* const* buffers, const UINT* offsets);

  // ---- rasterizer and output merger
  void RSSetState(RasterizerState* state);
  void RSSetViewports(UINT count, const Viewport* viewports);
  void RSSetScissorRects(UINT count, const Rect* rects);
  void OMSetRenderTargets(UINT count, RenderTargetView* const* views, DepthStencilView* depth);
  void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, RenderTargetView* const* views, DepthStencilView* depth,
                                                 UINT uavStart, UINT uavCount, UnorderedAccessView* const* uavs,
                                                 const UINT* initialCounts);
  void OMSetBlendState(BlendState* state, const f32 factor[4], UINT sampleMask);
  void OMSetDepthStencilState(DepthStencilState* state, UINT stencilRef);

  // ---- work
  void Draw(UINT vertexCount, UINT startVertex);
  void DrawIndexed(UINT indexCount, UINT startIndex, i32 baseVertex);
  void DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance);
  void DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, i32 baseVertex, UINT startInstance);
  void DrawInstancedIndirect(Buffer* args, UINT offset);
  void DrawIndexedInstancedIndirect(Buffer* args, UINT offset);
  void DrawAuto();
  void Dispatch(UINT x, UINT y, UINT z);
  void DispatchIndirect(Buffer* args, UINT offset);

  // ---- resources
  // Dynamic: write-discard (new storage on deferred contexts) or, for buffers,
  // no-overwrite; staging: read, write or read-write as its CPU access allows.
  [[nodiscard]] HRESULT Map(Resource* resource, UINT subresource, MapType type, UINT flags, MappedSubresource* mapped);
  void Unmap(Resource* resource, UINT subresource);
  void CopyResource(Resource* dst, Resource* src);
  void CopySubresourceRegion(Resource* dst, UINT dstSubresource, UINT dstX, UINT dstY, UINT dstZ, Resource* src,
                             UINT srcSubresource, const Box* srcBox);
  void UpdateSubresource(Resource* dst, UINT dstSubresource, const Box* box, const void* data, UINT rowPitch,
                         UINT depthPitch);
  // A multisampled subresource's picture into one of a single-sampled
  // texture of the same size (samples averaged; see the README for what the
  // bytes of a multisampled resource hold).
  void ResolveSubresource(Resource* dst, UINT dstSubresource, Resource* src, UINT srcSubresource, Format format);
  void ClearRenderTargetView(RenderTargetView* view, const f32 rgba[4]);
  void ClearDepthStencilView(DepthStencilView* view, UINT flags, f32 depth, u8 stencil);

  // ---- queries and submission
  void Begin(Query* query);
  void End(Query* query);
  // S_OK with the data when done, S_FALSE when not yet; without
  // ASYNC_GETDATA_DONOTFLUSH the call is also a flush point.
  HRESULT GetData(Query* query, void* data, UINT size, UINT flags);
  void Flush();
  // The fence reaches `value` once the GPU has completed everything handed
  // to the immediate context before (DXGI_ERROR_INVALID_CALL on a deferred
  // context, E_INVALIDARG without a fence).
  HRESULT Signal(Fence* fence, u64 value);
  void ClearState();
  HRESULT FinishCommandList(BOOL restoreDeferredState, CommandList** out);
  void ExecuteCommandList(CommandList* list, BOOL restoreState);

  // The user-defined annotation interface; E_NOINTERFACE when the
  // configuration says the context has none.
  HRESULT QueryAnnotation(Annotation** out);

  // What is bound now (on a deferred context: what its recording has bound).
  const PipelineState& GetBoundState() const { return state_; }

 private:
  friend class Device;
  friend class Annotation;
  struct Recorder;
  // Holds the device lock on the immediate context; nothing on a deferred one.
  class Guard {
   public:
    explicit Guard(std::recursive_mutex* m) : m_(m) {
      if (m_) m_->lock();
    }
    ~Guard() {
      if (m_) m_->unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    std::recursive_mutex* m_;
  };
  DeviceContext(std::shared_ptr<DeviceCore> core, ContextType type, Object* owner);
  ~DeviceContext() override;

  bool Deferred() const { return type_ == ContextType::Deferred; }
  Guard Lock();
  template <class F>
  void Record(F&& command);
  detail::CommandArena& Arena();  // the open list's records and their data
  void SetShader(Stage stage, Shader* shader);
  void BindResources(Stage stage, UINT start, UINT count, ShaderResourceView* const* views);
  void UnbindReadersOf(const View& written);
  bool IsBoundForWrite(const View& view) const;
  void Work(DrawArgs draw, Buffer* args, UINT argsOffset);
  void InstallVersion(Resource* resource, UINT subresource, const u8* bytes, size_t size);
  void Annotate(int kind, const char16_t* text);

  ContextType type_;
  PipelineState state_;
  int executing_ = 0;                    // command lists being replayed
  std::unique_ptr<Recorder> recorder_;  // deferred contexts
  Annotation* annotation_ = nullptr;     // made on first request
};

// The annotation interface of a context (counted with its context).
class Annotation : public Object {
 public:
  // Both return the number of events open before the call (-1: none to end).
  int BeginEvent(const char16_t* name);
  int EndEvent();
  void SetMarker(const char16_t* name);
  BOOL GetStatus() const { return 1; }

 private:
  friend class DeviceContext;
  explicit Annotation(DeviceContext* context);
  ~Annotation() override = default;
  DeviceContext* context_;
  int depth_ = 0;
};

}  // namespace plat::gpu
