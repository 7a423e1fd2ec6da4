// Contexts: the bound-state model, maps, copies, clears, draw records and
// the recording of deferred contexts into command lists.
#include "platform/gpu/context.h"
#include "platform/gpu/vulkan_executor.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "platform/gpu/detail/command_arena.h"
#include "platform/gpu/detail/core.h"
#include "platform/gpu/markers.h"

namespace plat::gpu {

namespace {

using detail::CommandArena;
using detail::HeldArray;

// The objects of one call's slots, held while the call binds them (a slot
// it overwrites may hold the last other reference to one of them). On the
// stack: a setter allocates nothing.
template <class T, UINT N>
class Held {
 public:
  // Builds just the first `count` slots in the raw storage. A null array stands for `count` null
  // objects, which is how a caller clears a range of slots.
  Held(UINT count, T* const* items) : count_(count) {
    assert(count <= N);
    for (UINT i = 0; i < count; ++i) new (&slots_[i]) Ref<T>(items ? items[i] : nullptr);
  }
  ~Held() {
    for (UINT i = 0; i < count_; ++i) slots_[i].~Ref<T>();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Ref<T>& operator[](UINT i) {
    assert(i < count_);
    return slots_[i];
  }
  UINT size() const { return count_; }
  Ref<T>* begin() { return slots_; }
  Ref<T>* end() { return slots_ + count_; }
  // The same objects held by a record.
  HeldArray<T> Keep(CommandArena& arena) const {
    // Makes the arena's own references from the slots as they stand now. The setters call this
    // after their checks, so a slot they set to null is recorded as null too.
    return HeldArray<T>(arena, count_, [&](size_t i) { return slots_[i].get(); });
  }

 private:
  UINT count_;
  // The union keeps the compiler from constructing and destroying all N slots. The constructor and
  // destructor do that for count_ of them, which is also why copying is deleted.
  union {
    Ref<T> slots_[N];
  };
};

// One call's per-slot values, `fallback` where the caller passes none.
template <UINT N>
std::array<UINT, N> Copy(UINT count, const UINT* values, UINT fallback) {
  // Callers check the slot range first, since N bounds the array here. Entries past `count` stay
  // zero.
  assert(count <= N);
  std::array<UINT, N> out{};
  for (UINT i = 0; i < count; ++i) out[i] = values ? values[i] : fallback;
  return out;
}

Subresource& Sub(Resource* r, UINT i) { return ResourceAccess::Sub(r, i); }

// Slots [start, start + count) within a stage's `limit`, or a message and false.
bool SlotsFit(DeviceCore* core, UINT start, UINT count, UINT limit, const char* call) {
  // Written as a subtraction because start + count can wrap: start 1 with count 0xFFFFFFFF would
  // sum to 0 and pass. With a limit of 16 and start 14, a count of 2 fits and 3 does not. A start
  // equal to the limit fails even for no slots.
  if (start < limit && count <= limit - start) return true;
  core->Message(std::string(call) + ": slots out of range");
  return false;
}

// The topologies in which an index of all ones cuts the strip. Work leaves such indices out of a
// draw's index range.
bool Strip(PrimitiveTopology t) {
  return t == PrimitiveTopology::LineStrip || t == PrimitiveTopology::TriangleStrip ||
         t == PrimitiveTopology::LineStripAdj || t == PrimitiveTopology::TriangleStripAdj;
}

const char* Name(Resource* r) { return KindName(r->Kind()); }

// Copies whole rows of elements between two subresources of one layout shape.
void CopyBlocks(Subresource& dst, UINT dx, UINT dy, UINT dz, const Subresource& src, UINT sx, UINT sy, UINT sz,
                UINT width, UINT rows, UINT depth, UINT elementBytes, UINT samples) {
  // The callers checked the region against both subresources.
  assert(rows == 0 || depth == 0 || samples == 0 ||
         ((u64{samples - 1} * dst.depth + dz + depth - 1) * dst.depthPitch + u64{dy + rows - 1} * dst.rowPitch +
              u64{dx + width} * elementBytes <= dst.bytes.size() &&
          (u64{samples - 1} * src.depth + sz + depth - 1) * src.depthPitch + u64{sy + rows - 1} * src.rowPitch +
                  u64{sx + width} * elementBytes <= src.bytes.size()));
  // Samples lie one after another, each taking `depth` slices, so sample s of slice z is slice s *
  // depth + z. With depth 1, a depth pitch of 4096, a row pitch of 256 and 4-byte elements, sample
  // 1 at x 3, y 2 starts at 4096 + 512 + 12 = 4620. Positions and sizes are in elements, which for
  // block-compressed formats means blocks.
  for (UINT s = 0; s < samples; ++s)
    for (UINT z = 0; z < depth; ++z)
      for (UINT y = 0; y < rows; ++y) {
        u64 d = (u64{s} * dst.depth + dz + z) * dst.depthPitch + u64{dy + y} * dst.rowPitch + u64{dx} * elementBytes;
        u64 o = (u64{s} * src.depth + sz + z) * src.depthPitch + u64{sy + y} * src.rowPitch + u64{sx} * elementBytes;
        // Rows overlap only within one subresource (and AddressSanitizer's
        // memmove is a byte loop, its memcpy the library's).
        if (&dst == &src)
          std::memmove(dst.bytes.data() + d, src.bytes.data() + o, u64{width} * elementBytes);
        else
          std::memcpy(dst.bytes.data() + d, src.bytes.data() + o, u64{width} * elementBytes);
      }
}

// Buffers go with buffers whatever their sizes, which the callers check. Textures need the same
// dimension, format family and sample count, so a copy may change how the bits are read but not
// how large an element is laid out.
bool CopyCompatible(Resource* a, Resource* b) {
  if (a->GetType() != b->GetType()) return false;
  if (a->GetType() == ResourceDimension::Buffer) return true;
  return FamilyOf(a->GetFormat()) == FamilyOf(b->GetFormat()) && a->GetSampleCount() == b->GetSampleCount();
}

}  // namespace

// What a finished list owns: its commands, and the state its recording began from.
// ExecuteCommandList installs that state before it replays the commands.
struct CommandList::Contents {
  explicit Contents(CommandArena arena) : commands(std::move(arena)) {}
  CommandArena commands;
  PipelineState initial;
};

CommandList::CommandList(std::shared_ptr<DeviceCore> core, std::unique_ptr<Contents> contents)
    : DeviceChild(ObjectKind::CommandList, std::move(core)), contents_(std::move(contents)) {}
// Defined here, where Contents is a complete type, because the unique_ptr has to be able to delete
// it.
CommandList::~CommandList() = default;
size_t CommandList::CommandCount() const { return contents_->commands.Count(); }

struct DeviceContext::Recorder {
  // Blocks of finished lists come back here when the lists go.
  std::shared_ptr<CommandArena::Pool> pool = std::make_shared<CommandArena::Pool>();
  // Built from the pool, so the pool must stay declared above it: members are initialised in the
  // order of their declaration.
  CommandArena commands{pool};
  PipelineState initial;  // the state the list starts from
  // The newest discard of each subresource in the open list (bytes in
  // `commands`). A list discards few subresources: a search of a vector
  // that keeps its capacity from list to list, where a map's nodes would
  // each be an allocation.
  struct Version {
    // Held without a reference. The command that Map records along with each version holds one,
    // and FinishCommandList clears the versions when it moves those commands out.
    Resource* resource;
    UINT sub;
    u8* bytes;
  };
  std::vector<Version> versions;
  Version* FindVersion(Resource* resource, UINT sub) {
    for (Version& v : versions)
      if (v.resource == resource && v.sub == sub) return &v;
    return nullptr;
  }
};

DeviceContext::DeviceContext(std::shared_ptr<DeviceCore> core, ContextType type, Object* owner)
    : DeviceChild(ObjectKind::Context, std::move(core), owner), type_(type) {
  // The immediate context has no recorder. Code that reaches for recorder_ must therefore have
  // checked Deferred() first.
  if (Deferred()) recorder_ = std::make_unique<Recorder>();
}

DeviceContext::~DeviceContext() { delete annotation_; }

// The immediate context takes the device's lock and a deferred one passes no mutex, as it writes
// to its own state and arena. The device's mutex is recursive, and must be: OMSetRenderTargets
// calls another locking method, and ExecuteCommandList holds the lock while each replayed command
// takes it again.
DeviceContext::Guard DeviceContext::Lock() { return Guard(Deferred() ? nullptr : &core_->lock); }

// Stores a callable that repeats the call on whichever context replays the list. What it captures
// has to outlive the caller's arguments: objects go in as Ref or HeldArray, and arrays are copied
// into the arena. Setters record after they have changed state_, so that later calls on the
// deferred context see the binding.
template <class F>
void DeviceContext::Record(F&& command) {
  assert(Deferred() && recorder_);  // only deferred contexts record
  recorder_->commands.Push(std::forward<F>(command));
}

CommandArena& DeviceContext::Arena() {
  assert(Deferred() && recorder_);
  return recorder_->commands;
}

// ---- input assembler ---------------------------------------------------------

void DeviceContext::IASetInputLayout(InputLayout* layout) {
  Guard g = Lock();
  state_.inputLayout = Ref<InputLayout>(layout);
  // The recorded command captures a Ref of its own, because state_ may let go of the layout long
  // before the list runs.
  if (Deferred()) Record([r = state_.inputLayout](DeviceContext& c) { c.IASetInputLayout(r.get()); });
}

void DeviceContext::IASetVertexBuffers(UINT start, UINT count, Buffer* const* buffers, const UINT* strides,
                                       const UINT* offsets) {
  Guard g = Lock();
  if (!SlotsFit(core_.get(), start, count, INPUT_SLOT_COUNT, "IASetVertexBuffers")) return;
  Held<Buffer, INPUT_SLOT_COUNT> held(count, buffers);
  auto st = Copy<INPUT_SLOT_COUNT>(count, strides, 0), off = Copy<INPUT_SLOT_COUNT>(count, offsets, 0);
  for (UINT i = 0; i < count; ++i) {
    // A buffer of the wrong kind empties its slot instead of failing the call. Changing `held`
    // rather than the caller's array makes the state and the record agree, and the replay does not
    // report the same buffer again.
    if (held[i] && !(held[i]->GetBindFlags() & BIND_VERTEX_BUFFER)) {
      core_->Message("IASetVertexBuffers: buffer without the vertex-buffer bind flag");
      held[i] = nullptr;
    }
    state_.vertexBuffers[start + i] = {held[i], st[i], off[i]};
  }
  if (Deferred())
    Record([start, b = held.Keep(Arena()), s = Arena().Copy(st.data(), count), o = Arena().Copy(off.data(), count)](
               DeviceContext& c) { c.IASetVertexBuffers(start, static_cast<UINT>(b.size()), b.data(), s, o); });
}

void DeviceContext::IASetIndexBuffer(Buffer* buffer, Format format, UINT offset) {
  Guard g = Lock();
  // The buffer is dropped as a whole when either its bind flag or the format is wrong. Without a
  // buffer the format and offset are reset too, so no stale values stay behind in the state.
  if (buffer && (!(buffer->GetBindFlags() & BIND_INDEX_BUFFER) || !CanIndexBuffer(format))) {
    core_->Message("IASetIndexBuffer: not an index buffer or not an index format");
    buffer = nullptr;
  }
  state_.indexBuffer = Ref<Buffer>(buffer);
  state_.indexFormat = buffer ? format : Format::UNKNOWN;
  state_.indexOffset = buffer ? offset : 0;
  if (Deferred())
    Record([b = state_.indexBuffer, format, offset](DeviceContext& c) { c.IASetIndexBuffer(b.get(), format, offset); });
}

void DeviceContext::IASetPrimitiveTopology(PrimitiveTopology topology) {
  Guard g = Lock();
  state_.topology = topology;
  if (Deferred()) Record([topology](DeviceContext& c) { c.IASetPrimitiveTopology(topology); });
}

// ---- shader stages -------------------------------------------------------------

void DeviceContext::SetShader(Stage stage, Shader* shader) {
  Guard g = Lock();
  state_.Of(stage).shader = Ref<Shader>(shader);
  if (Deferred())
    Record([stage, s = state_.Of(stage).shader](DeviceContext& c) { c.SetShader(stage, s.get()); });
}

void DeviceContext::VSSetShader(VertexShader* s) { SetShader(Stage::Vertex, s); }
void DeviceContext::HSSetShader(HullShader* s) { SetShader(Stage::Hull, s); }
void DeviceContext::DSSetShader(DomainShader* s) { SetShader(Stage::Domain, s); }
void DeviceContext::GSSetShader(GeometryShader* s) { SetShader(Stage::Geometry, s); }
void DeviceContext::PSSetShader(PixelShader* s) { SetShader(Stage::Pixel, s); }
void DeviceContext::CSSetShader(ComputeShader* s) { SetShader(Stage::Compute, s); }

// Decides whether binding `v` for reading would clash with an output. BindResources refuses such a
// view, while setting an output does the reverse and throws out the readers through
// UnbindReadersOf: the write side wins in both orders.
bool DeviceContext::IsBoundForWrite(const View& v) const {
  for (const auto& rt : state_.renderTargets)
    if (rt && rt->Overlaps(v)) return true;
  if (state_.depthStencil && state_.depthStencil->Overlaps(v)) {
    DepthStencilViewDesc d;
    state_.depthStencil->GetDesc(&d);
    // A depth view may be read at the same time only when it is read-only for depth and for
    // stencil. With just one of the flags it still counts as written.
    if ((d.Flags & (DSV_READ_ONLY_DEPTH | DSV_READ_ONLY_STENCIL)) != (DSV_READ_ONLY_DEPTH | DSV_READ_ONLY_STENCIL))
      return true;
  }
  for (const auto* uavs : {&state_.pixelUavs, &state_.computeUavs})
    for (const auto& u : *uavs)
      if (u && u->Overlaps(v)) return true;
  return false;
}

// A resource being written cannot stay bound for reading.
void DeviceContext::UnbindReadersOf(const View& written) {
  for (StageState& stage : state_.stages)
    for (UINT slot = 0; slot < stage.resourcesEnd; ++slot) {
      Ref<ShaderResourceView>& srv = stage.resources[slot];
      if (srv && srv->Overlaps(written)) {
        core_->Message(std::string("input of ") + Name(srv->GetResourcePtr()) + " unbound: bound for writing");
        srv = nullptr;
      }
    }
}

void DeviceContext::BindResources(Stage stage, UINT start, UINT count, ShaderResourceView* const* views) {
  Guard g = Lock();
  if (!SlotsFit(core_.get(), start, count, SHADER_RESOURCE_SLOTS, "SetShaderResources")) return;
  Held<ShaderResourceView, SHADER_RESOURCE_SLOTS> held(count, views);
  for (UINT i = 0; i < count; ++i) {
    // Checked slot by slot against the current outputs, so one clashing view becomes null and the
    // rest of the call still binds.
    if (held[i] && IsBoundForWrite(*held[i])) {
      core_->Message("SetShaderResources: resource is bound for writing; input set to null");
      held[i] = nullptr;
    }
    StageState& bound = state_.Of(stage);
    bound.resources[start + i] = held[i];
    // One past the highest slot filled so far: binding slots 2 to 4 makes it 5. Setting slots to
    // null does not lower it, which costs UnbindReadersOf some empty slots but cannot hide a bound
    // one.
    if (held[i]) bound.resourcesEnd = std::max(bound.resourcesEnd, start + i + 1);
  }
  if (Deferred())
    Record([stage, start, v = held.Keep(Arena())](DeviceContext& c) {
      c.SetShaderResources(stage, start, static_cast<UINT>(v.size()), v.data());
    });
}

void DeviceContext::SetShaderResources(Stage stage, UINT start, UINT count, ShaderResourceView* const* views) {
  BindResources(stage, start, count, views);
}

void DeviceContext::SetSamplers(Stage stage, UINT start, UINT count, SamplerState* const* samplers) {
  Guard g = Lock();
  if (!SlotsFit(core_.get(), start, count, SAMPLER_SLOTS, "SetSamplers")) return;
  Held<SamplerState, SAMPLER_SLOTS> held(count, samplers);
  for (UINT i = 0; i < count; ++i) state_.Of(stage).samplers[start + i] = held[i];
  if (Deferred())
    Record([stage, start, s = held.Keep(Arena())](DeviceContext& c) {
      c.SetSamplers(stage, start, static_cast<UINT>(s.size()), s.data());
    });
}

void DeviceContext::SetConstantBuffers(Stage stage, UINT start, UINT count, Buffer* const* buffers) {
  Guard g = Lock();
  if (!SlotsFit(core_.get(), start, count, CONSTANT_BUFFER_SLOTS, "SetConstantBuffers")) return;
  Held<Buffer, CONSTANT_BUFFER_SLOTS> held(count, buffers);
  for (UINT i = 0; i < count; ++i) {
    if (held[i] && !(held[i]->GetBindFlags() & BIND_CONSTANT_BUFFER)) {
      core_->Message("SetConstantBuffers: buffer without the constant-buffer bind flag");
      held[i] = nullptr;
    }
    state_.Of(stage).constantBuffers[start + i] = held[i];
  }
  if (Deferred())
    Record([stage, start, b = held.Keep(Arena())](DeviceContext& c) {
      c.SetConstantBuffers(stage, start, static_cast<UINT>(b.size()), b.data());
    });
}

void DeviceContext::CSSetUnorderedAccessViews(UINT start, UINT count, UnorderedAccessView* const* views,
                                              const UINT* initialCounts) {
  Guard g = Lock();
  if (!SlotsFit(core_.get(), start, count, UAV_SLOTS, "CSSetUnorderedAccessViews")) return;
  Held<UnorderedAccessView, UAV_SLOTS> held(count, views);
  auto counts = Copy<UAV_SLOTS>(count, initialCounts, 0xFFFFFFFF);
  for (UINT i = 0; i < count; ++i) {
    state_.computeUavs[start + i] = held[i];
    // Compute outputs throw out readers in every stage, not just the compute stage, because
    // UnbindReadersOf walks them all.
    if (held[i]) UnbindReadersOf(*held[i]);
  }
  if (Deferred())
    Record([start, u = held.Keep(Arena()), n = Arena().Copy(counts.data(), count)](DeviceContext& c) {
      c.CSSetUnorderedAccessViews(start, static_cast<UINT>(u.size()), u.data(), n);
    });
}

void DeviceContext::SOSetTargets(UINT count, Buffer* const* buffers, const UINT* offsets) {
  Guard g = Lock();
  if (count > SO_TARGET_SLOTS) {
    core_->Message("SOSetTargets: too many targets");
    return;
  }
  Held<Buffer, SO_TARGET_SLOTS> held(count, buffers);
  auto off = Copy<SO_TARGET_SLOTS>(count, offsets, 0);
  static std::atomic<u64> serials{0};
  // One number for the whole call, shared by its slots, so each binding can be told from an
  // earlier one of the same buffer. A replayed call draws a new number. The counter is atomic
  // because deferred contexts come here without the device's lock.
  const u64 serial = ++serials;
  // Runs over every slot, not just `count`: slots past the caller's are emptied, so a call with
  // count 0 unbinds all targets.
  for (UINT i = 0; i < SO_TARGET_SLOTS; ++i) {
    Ref<Buffer> b = i < count ? held[i] : nullptr;
    if (b && !(b->GetBindFlags() & BIND_STREAM_OUTPUT)) {
      core_->Message("SOSetTargets: buffer without the stream-output bind flag");
      b = nullptr;
    }
    state_.streamOut[i] = {b, i < count ? off[i] : 0, serial};
  }
  if (Deferred())
    Record([b = held.Keep(Arena()), o = Arena().Copy(off.data(), count)](DeviceContext& c) {
      c.SOSetTargets(static_cast<UINT>(b.size()), b.data(), o);
    });
}

// ---- rasterizer and output merger -----------------------------------------------

void DeviceContext::RSSetState(RasterizerState* s) {
  Guard g = Lock();
  state_.rasterizer = Ref<RasterizerState>(s);
  if (Deferred()) Record([r = state_.rasterizer](DeviceContext& c) { c.RSSetState(r.get()); });
}

void DeviceContext::RSSetViewports(UINT count, const Viewport* viewports) {
  Guard g = Lock();
  if (count > VIEWPORT_SLOTS || (count && !viewports)) {
    core_->Message("RSSetViewports: too many viewports");
    return;
  }
  state_.viewportCount = count;
  // The unused entries are zeroed, so viewports from a longer earlier call do not linger in the
  // state or in draw records.
  std::fill(state_.viewports.begin(), state_.viewports.end(), Viewport{0, 0, 0, 0, 0, 0});
  std::copy(viewports, viewports + count, state_.viewports.begin());
  if (Deferred()) {
    Record([count, v = Arena().Copy(viewports, count)](DeviceContext& c) { c.RSSetViewports(count, v); });
  }
}

void DeviceContext::RSSetScissorRects(UINT count, const Rect* rects) {
  Guard g = Lock();
  if (count > VIEWPORT_SLOTS || (count && !rects)) {
    core_->Message("RSSetScissorRects: too many rectangles");
    return;
  }
  state_.scissorCount = count;
  std::fill(state_.scissors.begin(), state_.scissors.end(), Rect{});
  std::copy(rects, rects + count, state_.scissors.begin());
  if (Deferred()) {
    Record([count, r = Arena().Copy(rects, count)](DeviceContext& c) { c.RSSetScissorRects(count, r); });
  }
}

void DeviceContext::OMSetRenderTargets(UINT count, RenderTargetView* const* views, DepthStencilView* depth) {
  Guard g = Lock();
  // Passing 0xFFFFFFFF as the view count leaves the pixel UAVs as they are. The lock is taken
  // again inside, which the recursive mutex allows.
  OMSetRenderTargetsAndUnorderedAccessViews(count, views, depth, count, 0xFFFFFFFF, nullptr, nullptr);
}

void DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews(UINT count, RenderTargetView* const* views,
                                                              DepthStencilView* depth, UINT uavStart, UINT uavCount,
                                                              UnorderedAccessView* const* uavs,
                                                              const UINT* initialCounts) {
  Guard g = Lock();
  // This count means "leave that half of the bindings alone". Targets and UAVs have separate
  // counts, so either half can be kept while the other is replaced.
  const UINT keep = 0xFFFFFFFF;
  bool keepTargets = count == keep, keepUavs = uavCount == keep;
  // Targets and pixel UAVs share one numbering, so new UAVs must start after the new targets: two
  // targets with uavStart 1 are refused, with uavStart 2 accepted. The check is skipped when no
  // UAVs are given or the targets are kept. A refused call changes and records nothing.
  if ((!keepTargets && count > RENDER_TARGET_SLOTS) ||
      (!keepUavs && (uavStart > UAV_SLOTS || uavCount > UAV_SLOTS - uavStart ||
                     (!keepTargets && uavCount && uavStart < count)))) {
    core_->Message("OMSetRenderTargetsAndUnorderedAccessViews: slots out of range");
    return;
  }
  // A kept half holds no objects, so the pointers passed along with the keep value are not read.
  Held<RenderTargetView, RENDER_TARGET_SLOTS> heldViews(keepTargets ? 0 : count, views);
  Ref<DepthStencilView> heldDepth(keepTargets ? nullptr : depth);
  Held<UnorderedAccessView, UAV_SLOTS> heldUavs(keepUavs ? 0 : uavCount, uavs);
  auto counts = Copy<UAV_SLOTS>(keepUavs ? 0 : uavCount, initialCounts, 0xFFFFFFFF);
  if (!keepTargets) {
    // Targets of one set must agree in size and sampling.
    const View* first = nullptr;
    UINT w = 0, h = 0, samples = 0;
    // Room for every colour target and the depth view. Null slots are left out, so `allCount` can
    // be less than the slots passed.
    const View* all[RENDER_TARGET_SLOTS + 1];
    UINT allCount = 0;
    for (const auto& v : heldViews)
      if (v) all[allCount++] = v.get();
    if (heldDepth) all[allCount++] = heldDepth.get();
    for (const View* v : std::span(all, allCount)) {
      Resource* r = v->GetResourcePtr();
      // Compared at the view's own mip level: level 1 of a 512 by 512 texture agrees with level 0
      // of a 256 by 256 one. A mismatch leaves a message and the targets are bound all the same.
      UINT vw = MipExtent(r->Width(), v->Range().firstMip), vh = MipExtent(r->Height(), v->Range().firstMip);
      if (!first) {
        first = v;
        w = vw;
        h = vh;
        samples = r->GetSampleCount();
      } else if (vw != w || vh != h || r->GetSampleCount() != samples) {
        core_->Message("OMSetRenderTargets: targets differ in size or sampling");
      }
    }
    for (UINT i = 0; i < RENDER_TARGET_SLOTS; ++i) state_.renderTargets[i] = i < count ? heldViews[i] : nullptr;
    state_.depthStencil = heldDepth;
    // Done once the new targets are in place. Binding an output that is still an input empties the
    // input slot, so a pass that reads the picture afterwards has to bind it again.
    for (const View* v : std::span(all, allCount)) UnbindReadersOf(*v);
  }
  if (!keepUavs) {
    // Slots outside the given range are emptied, not kept. With uavStart 2 and uavCount 1, slot 2
    // takes heldUavs[0] and the others become null.
    for (UINT i = 0; i < UAV_SLOTS; ++i)
      state_.pixelUavs[i] = i >= uavStart && i < uavStart + uavCount ? heldUavs[i - uavStart] : nullptr;
    for (const auto& u : heldUavs)
      if (u) UnbindReadersOf(*u);
  }
  // Records the original counts, keep values included, so the replay leaves the same half alone.
  // The arrays of a kept half have no entries and are not read.
  if (Deferred())
    Record([count, v = heldViews.Keep(Arena()), heldDepth, uavStart, uavCount, u = heldUavs.Keep(Arena()),
            n = Arena().Copy(counts.data(), heldUavs.size())](DeviceContext& c) {
      c.OMSetRenderTargetsAndUnorderedAccessViews(count, v.data(), heldDepth.get(), uavStart, uavCount, u.data(), n);
    });
}

void DeviceContext::OMSetBlendState(BlendState* s, const f32 factor[4], UINT sampleMask) {
  Guard g = Lock();
  state_.blend = Ref<BlendState>(s);
  // No factor means ones. The record captures the resolved array, so the replay does not depend on
  // the caller's pointer.
  state_.blendFactor = factor ? std::array<f32, 4>{factor[0], factor[1], factor[2], factor[3]}
                              : std::array<f32, 4>{1, 1, 1, 1};
  state_.sampleMask = sampleMask;
  if (Deferred())
    Record([b = state_.blend, f = state_.blendFactor, sampleMask](DeviceContext& c) {
      c.OMSetBlendState(b.get(), f.data(), sampleMask);
    });
}

void DeviceContext::OMSetDepthStencilState(DepthStencilState* s, UINT stencilRef) {
  Guard g = Lock();
  state_.depthStencilState = Ref<DepthStencilState>(s);
  state_.stencilRef = stencilRef;
  if (Deferred())
    Record([d = state_.depthStencilState, stencilRef](DeviceContext& c) { c.OMSetDepthStencilState(d.get(), stencilRef); });
}

// ---- work ------------------------------------------------------------------------

void DeviceContext::Work(DrawArgs a, Buffer* args, UINT argsOffset) {
  // Draws and dispatches meet here. A deferred context stores the call as it is, so indirect
  // arguments are read when the list runs and see what earlier commands wrote to the buffer.
  if (Deferred()) {
    Record([a, b = Ref<Buffer>(args), argsOffset](DeviceContext& c) { c.Work(a, b.get(), argsOffset); });
    return;
  }
  Guard g = Lock();
  if (args) {
    // Indexed draws take five 32-bit words, other draws four and dispatches three. Five words at
    // offset 12 just fit a 32-byte buffer; at offset 16 they would end at 36 and the call is
    // dropped.
    UINT words = a.kind == DrawKind::DrawIndexedInstancedIndirect ? 5 : a.kind == DrawKind::DrawInstancedIndirect ? 4 : 3;
    core_->Settle(args);
    const Subresource& s = Sub(args, 0);
    if (!(ResourceAccess::Misc(args) & RESOURCE_MISC_DRAWINDIRECT_ARGS) || argsOffset % 4 ||
        u64{argsOffset} + 4 * words > s.bytes.size()) {
      core_->Message("indirect arguments outside the buffer or buffer not made for them");
      return;
    }
    UINT w[5];
    std::memcpy(w, s.bytes.data() + argsOffset, 4 * words);
    // From here on an indirect call is handled like a direct one. The words are unsigned, except
    // the base vertex, which may be negative.
    switch (a.kind) {
      case DrawKind::DrawInstancedIndirect:
        a.vertexCount = w[0], a.instanceCount = w[1], a.startVertex = w[2], a.startInstance = w[3];
        break;
      case DrawKind::DrawIndexedInstancedIndirect:
        a.indexCount = w[0], a.instanceCount = w[1], a.startIndex = w[2];
        a.baseVertex = static_cast<i32>(w[3]), a.startInstance = w[4];
        break;
      default:
        a.groups[0] = w[0], a.groups[1] = w[1], a.groups[2] = w[2];
        break;
    }
  }
  const bool compute = a.kind == DrawKind::Dispatch || a.kind == DrawKind::DispatchIndirect;
  // Skipped work left a message.
  if (core_->executor) (void)(compute ? core_->executor->Dispatch(*core_, state_, a.groups) : core_->executor->Draw(*core_, state_, a));
  // The work itself is already handed over. What follows builds a record of the draw and can be
  // switched off without changing what is drawn.
  if (!core_->recordDraws) return;
  DrawRecord r;
  static_cast<DrawArgs&>(r) = a;
  const bool capture = core_->captureData;
  const bool indexed = r.kind == DrawKind::DrawIndexed || r.kind == DrawKind::DrawIndexedInstanced ||
                       r.kind == DrawKind::DrawIndexedInstancedIndirect;
  // Cuts a byte range to the buffer, in signed arithmetic because a negative base vertex can put
  // the start below zero. With 100 bytes, start 90 and size 20 give offset 90 and size 10; start
  // -8 and size 24 give offset 0 and size 16. The bytes are copied when data capture is on.
  auto range = [&](UINT slot, Buffer* b, i64 start, i64 size) {
    core_->Settle(b);
    BufferRange out;
    out.slot = slot;
    out.buffer = Ref<Buffer>(b);
    i64 limit = b->ByteWidth();
    i64 lo = std::clamp<i64>(start, 0, limit), hi = std::clamp<i64>(start + size, 0, limit);
    out.offset = static_cast<u64>(lo);
    out.size = static_cast<u64>(std::max<i64>(0, hi - lo));
    if (capture && out.size) {
      const u8* p = Sub(b, 0).bytes.data() + out.offset;
      out.bytes.assign(p, p + out.size);
    }
    return out;
  };
  i64 firstVertex = r.startVertex, vertexCount = r.vertexCount;
  if (!compute && indexed && state_.indexBuffer) {
    Buffer* ib = state_.indexBuffer.get();
    core_->Settle(ib);
    UINT isz = state_.indexFormat == Format::R16_UINT ? 2 : 4;
    r.indexRange = range(0, ib, state_.indexOffset + i64{r.startIndex} * isz, i64{r.indexCount} * isz);
    const ByteStore& bytes = Sub(ib, 0).bytes;
    // Strips skip this index when the smallest and largest are sought, because it names no vertex.
    // In a list topology the same value counts as an ordinary index.
    u32 cut = isz == 2 ? 0xFFFF : 0xFFFFFFFF;
    bool any = false;
    for (UINT i = 0; i < r.indexCount; ++i) {
      u64 at = state_.indexOffset + (u64{r.startIndex} + i) * isz;
      // Cleared for each index, since a 16-bit read fills just the low half.
      u32 v = 0;
      if (at + isz <= bytes.size()) std::memcpy(&v, bytes.data() + at, isz);  // outside reads give 0
      if (Strip(state_.topology) && v == cut) continue;
      r.minIndex = any ? std::min(r.minIndex, v) : v;
      r.maxIndex = any ? std::max(r.maxIndex, v) : v;
      any = true;
    }
    // The indices 5, 3 and 9 with base vertex 10 give first vertex 13 and a count of 7, covering
    // 13 to 19. The range includes vertices between them that no index names. When every index was
    // a cut the count is 0 and no per-vertex range is recorded.
    firstVertex = i64{r.baseVertex} + r.minIndex;
    vertexCount = any ? i64{r.maxIndex} - r.minIndex + 1 : 0;
  } else if (indexed) {
    // An indexed draw without an index buffer has no known vertices, so just its per-instance data
    // can be recorded.
    vertexCount = 0;
  }
  if (!compute && state_.inputLayout) {
    bool seen[INPUT_SLOT_COUNT] = {};
    for (const auto& e : state_.inputLayout->Elements()) {
      const VertexBufferBinding& vb = state_.vertexBuffers[e.inputSlot];
      // Several elements can read one slot. The first one found stands for the slot, so each
      // buffer range appears once per slot.
      if (seen[e.inputSlot] || !vb.buffer) continue;
      seen[e.inputSlot] = true;
      i64 stride = vb.stride;
      if (e.slotClass == InputClassification::PerVertexData) {
        // With a stride of 0 every vertex reads the same place, so the range ends where this
        // element does.
        if (vertexCount > 0)
          r.vertexRanges.push_back(range(e.inputSlot, vb.buffer.get(), vb.offset + firstVertex * stride,
                                         stride ? vertexCount * stride : e.byteOffset + ElementBits(e.format) / 8));
      } else {
        // Instances per step, rounded up: 5 instances at a step rate of 2 read 3 elements. A step
        // rate of 0 does not advance, so one element serves them all.
        i64 n = e.stepRate ? (i64{r.instanceCount} + e.stepRate - 1) / e.stepRate : 1;
        r.vertexRanges.push_back(range(e.inputSlot, vb.buffer.get(), vb.offset + i64{r.startInstance} * stride,
                                       stride ? n * stride : e.byteOffset + ElementBits(e.format) / 8));
      }
    }
  }
  for (UINT s = 0; s < STAGE_COUNT; ++s) {
    const StageState& st = state_.stages[s];
    // A dispatch records the constants of the compute stage, a draw those of the other stages.
    // Stages without a shader are left out even if buffers are bound to them.
    if (!st.shader || (s == static_cast<UINT>(Stage::Compute)) != compute) continue;
    for (UINT slot = 0; slot < CONSTANT_BUFFER_SLOTS; ++slot)
      if (st.constantBuffers[slot]) {
        // The slot is listed even when data capture is off; its bytes are then empty.
        ConstantCapture cc{static_cast<Stage>(s), slot, {}};
        if (capture) {
          core_->Settle(st.constantBuffers[slot].get());
          const ByteStore& bytes = Sub(st.constantBuffers[slot].get(), 0).bytes;
          cc.bytes.assign(bytes.begin(), bytes.end());
        }
        r.constants.push_back(std::move(cc));
      }
  }
  r.sequence = core_->nextSequence++;
  r.fromCommandList = executing_ > 0;
  // A full copy of the state, whose references keep the bound objects alive for as long as the
  // record does. That is why the queue below has a limit and drops its oldest entries first.
  r.state = state_;
  core_->records.push_back(std::move(r));
  while (core_->records.size() > core_->recordLimit) core_->records.pop_front();
}

// Removes the records whose state reaches the resource through a view: targets, depth, UAVs or
// shader inputs. It takes the device's lock, as Work appends to the same queue under it.
void DeviceCore::DropRecordsUsing(const Resource* resource) {
  auto uses = [resource](const PipelineState& s) {
    auto views = [resource](const auto& list) {
      return std::any_of(list.begin(), list.end(), [resource](const auto& v) { return v && v->GetResourcePtr() == resource; });
    };
    if (views(s.renderTargets) || views(s.pixelUavs) || views(s.computeUavs)) return true;
    if (s.depthStencil && s.depthStencil->GetResourcePtr() == resource) return true;
    return std::any_of(s.stages.begin(), s.stages.end(), [&](const StageState& st) { return views(st.resources); });
  };
  std::lock_guard<std::recursive_mutex> guard(lock);
  records.erase(std::remove_if(records.begin(), records.end(), [&](const DrawRecord& r) { return uses(r.state); }),
                records.end());
}

void DeviceContext::Draw(UINT vertexCount, UINT startVertex) {
  DrawArgs r;
  r.kind = DrawKind::Draw;
  r.vertexCount = vertexCount;
  r.startVertex = startVertex;
  Work(r, nullptr, 0);
}

void DeviceContext::DrawIndexed(UINT indexCount, UINT startIndex, i32 baseVertex) {
  DrawArgs r;
  r.kind = DrawKind::DrawIndexed;
  r.indexCount = indexCount;
  r.startIndex = startIndex;
  r.baseVertex = baseVertex;
  Work(r, nullptr, 0);
}

void DeviceContext::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance) {
  DrawArgs r;
  r.kind = DrawKind::DrawInstanced;
  r.vertexCount = vertexCount;
  r.instanceCount = instanceCount;
  r.startVertex = startVertex;
  r.startInstance = startInstance;
  Work(r, nullptr, 0);
}

void DeviceContext::DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, i32 baseVertex,
                                         UINT startInstance) {
  DrawArgs r;
  r.kind = DrawKind::DrawIndexedInstanced;
  r.indexCount = indexCount;
  r.instanceCount = instanceCount;
  r.startIndex = startIndex;
  r.baseVertex = baseVertex;
  r.startInstance = startInstance;
  Work(r, nullptr, 0);
}

void DeviceContext::DrawInstancedIndirect(Buffer* args, UINT offset) {
  DrawArgs r;
  r.kind = DrawKind::DrawInstancedIndirect;
  // Null must stop here: Work takes null arguments to mean that the counts are already in the
  // DrawArgs.
  if (args) Work(r, args, offset);
}

void DeviceContext::DrawIndexedInstancedIndirect(Buffer* args, UINT offset) {
  DrawArgs r;
  r.kind = DrawKind::DrawIndexedInstancedIndirect;
  if (args) Work(r, args, offset);
}

void DeviceContext::DrawAuto() {
  DrawArgs r;
  r.kind = DrawKind::DrawAuto;
  Work(r, nullptr, 0);
}

void DeviceContext::Dispatch(UINT x, UINT y, UINT z) {
  DrawArgs r;
  r.kind = DrawKind::Dispatch;
  r.groups[0] = x;
  r.groups[1] = y;
  r.groups[2] = z;
  Work(r, nullptr, 0);
}

void DeviceContext::DispatchIndirect(Buffer* args, UINT offset) {
  DrawArgs r;
  r.kind = DrawKind::DispatchIndirect;
  if (args) Work(r, args, offset);
}

// ---- resources -------------------------------------------------------------------

HRESULT DeviceContext::Map(Resource* res, UINT sub, MapType type, UINT flags, MappedSubresource* mapped) {
  Guard g = Lock();
  if (!res || sub >= res->SubresourceCount() || (flags & ~MAP_FLAG_DO_NOT_WAIT)) return E_INVALIDARG;
  const UINT cpu = ResourceAccess::CpuAccess(res);
  const bool buffer = res->GetType() == ResourceDimension::Buffer;
  // Dynamic resources take a discard, and buffers also a write without overwriting. Staging
  // resources take the plain kinds that match their CPU access, with ReadWrite needing both. Other
  // usages cannot be mapped.
  switch (res->GetUsage()) {
    case Usage::Dynamic:
      if (type != MapType::WriteDiscard && !(type == MapType::WriteNoOverwrite && buffer)) return E_INVALIDARG;
      break;
    case Usage::Staging:
      if ((type == MapType::Read && !(cpu & CPU_ACCESS_READ)) || (type == MapType::Write && !(cpu & CPU_ACCESS_WRITE)) ||
          (type == MapType::ReadWrite && cpu != (CPU_ACCESS_READ | CPU_ACCESS_WRITE)) ||
          type == MapType::WriteDiscard || type == MapType::WriteNoOverwrite)
        return E_INVALIDARG;
      break;
    default: return E_INVALIDARG;
  }
  core_->Settle(res);
  Subresource& s = Sub(res, sub);
  MappedSubresource m;
  m.RowPitch = s.rowPitch;
  m.DepthPitch = s.depthPitch;
  if (Deferred()) {
    if (res->GetUsage() != Usage::Dynamic) return E_INVALIDARG;
    // Writing without overwriting continues in the newest discard of the open list. Two discards
    // of one buffer get two blocks, so a draw recorded between them still sees the first one's
    // bytes at replay.
    auto* version = recorder_->FindVersion(res, sub);
    if (type == MapType::WriteDiscard) {
      // New storage owned by the command list, installed when it runs.
      const size_t size = s.bytes.size();
      u8* bytes = Arena().Array<u8>(size);
      if (size) std::memset(bytes, 0, size);
      // Recorded before the caller has written anything: the command keeps the pointer, and the
      // caller fills the block after Map returns. InstallVersion reads it when the list runs.
      Record([r = Ref<Resource>(res), sub, bytes, size](DeviceContext& c) { c.InstallVersion(r.get(), sub, bytes, size); });
      if (version)
        version->bytes = bytes;
      else
        version = &recorder_->versions.emplace_back(Recorder::Version{res, sub, bytes});
    } else if (!version) {
      // Without an earlier discard in this list there is no storage to go on writing to, and the
      // resource's current bytes may change before the list runs.
      return E_DEFERRED_MAP_WITHOUT_DISCARD;
    }
    m.pData = version->bytes;
  } else {
    // A second map of the same subresource is refused until Unmap. The copies and the resolve also
    // turn away a mapped subresource, since the caller may be changing its bytes.
    if (s.mapped) return E_INVALIDARG;
    if (res->GetUsage() == Usage::Staging && (flags & MAP_FLAG_DO_NOT_WAIT) && core_->gpuHeld)
      return DXGI_ERROR_WAS_STILL_DRAWING;
    s.mapped = true;
    s.mapType = type;
    m.pData = s.bytes.data();
  }
  if (mapped) *mapped = m;
  return S_OK;
}

void DeviceContext::Unmap(Resource* res, UINT sub) {
  Guard g = Lock();
  // A deferred map wrote to the list's own block and set no mapped flag, so there is nothing to
  // undo.
  if (Deferred() || !res || sub >= res->SubresourceCount()) return;
  Subresource& s = Sub(res, sub);
  if (!s.mapped) core_->Message("Unmap: subresource is not mapped");
  // The write is announced here and not in Map, because the caller changes the bytes up to this
  // point. A map for reading leaves the version alone, so marks of earlier clears and copies stay
  // good.
  if (s.mapped && s.mapType != MapType::Read) ResourceAccess::Wrote(res);
  s.mapped = false;
}

void DeviceContext::InstallVersion(Resource* res, UINT sub, const u8* bytes, size_t size) {
  Guard g = Lock();
  // Only a command list's discard, run on the immediate context.
  assert(!Deferred() && executing_ > 0 && sub < res->SubresourceCount());
  Subresource& s = Sub(res, sub);
  if (s.mapped) {
    core_->Message("command list discards a subresource that is mapped; skipped");
    return;
  }
  BytesWrite write(*core_, res);
  // Copies instead of handing the block over, so the list can be run again with the same contents.
  if (size) std::memcpy(s.bytes.data(), bytes, std::min(size, s.bytes.size()));
}

void DeviceContext::CopyResource(Resource* dst, Resource* src) {
  if (Deferred()) {
    Record([d = Ref<Resource>(dst), s = Ref<Resource>(src)](DeviceContext& c) { c.CopyResource(d.get(), s.get()); });
    return;
  }
  Guard g = Lock();
  if (!dst || !src || dst == src || !CopyCompatible(dst, src) || dst->GetUsage() == Usage::Immutable ||
      dst->SubresourceCount() != src->SubresourceCount() || dst->Width() != src->Width() ||
      dst->Height() != src->Height() || dst->Depth() != src->Depth() || dst->GetMipLevels() != src->GetMipLevels()) {
    core_->Message("CopyResource: resources do not match");
    return;
  }
  // Every subresource is checked before the first byte moves, so a refused copy leaves the
  // destination untouched.
  for (UINT i = 0; i < dst->SubresourceCount(); ++i)
    if (Sub(dst, i).mapped || Sub(src, i).mapped) {
      core_->Message("CopyResource: a subresource is mapped");
      return;
    }
  core_->Settle(src);
  BytesWrite write(*core_, dst);
  for (UINT i = 0; i < dst->SubresourceCount(); ++i) {
    Subresource &d = Sub(dst, i), &s = Sub(src, i);
    if (dst->GetType() == ResourceDimension::Buffer) {
      std::memcpy(d.bytes.data(), s.bytes.data(), d.bytes.size());
      continue;
    }
    UINT elem = ElementBits(dst->GetFormat()) / 8;
    CopyBlocks(d, 0, 0, 0, s, 0, 0, 0, d.rowBytes / elem, d.rows, d.depth, elem, dst->GetSampleCount());
  }
}

void DeviceContext::ResolveSubresource(Resource* dst, UINT dstSub, Resource* src, UINT srcSub, Format format) {
  if (Deferred()) {
    Record([d = Ref<Resource>(dst), dstSub, s = Ref<Resource>(src), srcSub, format](DeviceContext& c) {
      c.ResolveSubresource(d.get(), dstSub, s.get(), srcSub, format);
    });
    return;
  }
  Guard g = Lock();
  if (!dst || !src || dst->GetType() != ResourceDimension::Texture2D || src->GetType() != ResourceDimension::Texture2D ||
      src->GetSampleCount() < 2 || dst->GetSampleCount() != 1 || dst->GetUsage() != Usage::Default ||
      dstSub >= dst->SubresourceCount() || srcSub >= src->SubresourceCount() || IsTypeless(format) ||
      !SameFamily(dst->GetFormat(), format) || !SameFamily(src->GetFormat(), format)) {
    core_->Message("ResolveSubresource: resources or format do not match");
    return;
  }
  // Sizes are compared between the two chosen levels, not the whole textures, so a multisampled
  // picture can resolve into a smaller mip of a larger texture.
  Subresource &d = Sub(dst, dstSub), &s = Sub(src, srcSub);
  if (d.width != s.width || d.height != s.height) {
    core_->Message("ResolveSubresource: sizes differ");
    return;
  }
  if (d.mapped || s.mapped) {
    core_->Message("ResolveSubresource: a subresource is mapped");
    return;
  }
  if (core_->executor && core_->executor->Resolve(*core_, dst, dstSub, src, srcSub)) return;
  // The samples of the bytes are equal (what the device resolved when it
  // read the picture back, or clears): the first is their average.
  core_->Settle(src);
  BytesWrite write(*core_, dst);
  // Samples are stored one after another, so reading from offset 0 takes the first sample. The two
  // sides may have different row pitches.
  for (UINT y = 0; y < d.rows; ++y)
    std::memcpy(d.bytes.data() + u64{y} * d.rowPitch, s.bytes.data() + u64{y} * s.rowPitch, d.rowBytes);
}

void DeviceContext::CopySubresourceRegion(Resource* dst, UINT dstSub, UINT dx, UINT dy, UINT dz, Resource* src,
                                          UINT srcSub, const Box* box) {
  if (Deferred()) {
    // The caller's box may be gone when the list runs, so its value is kept, and an absent box
    // stays absent.
    std::optional<Box> b;
    if (box) b = *box;
    Record([d = Ref<Resource>(dst), dstSub, dx, dy, dz, s = Ref<Resource>(src), srcSub, b](DeviceContext& c) {
      c.CopySubresourceRegion(d.get(), dstSub, dx, dy, dz, s.get(), srcSub, b ? &*b : nullptr);
    });
    return;
  }
  Guard g = Lock();
  auto fail = [&](const char* why) { core_->Message(std::string("CopySubresourceRegion: ") + why); };
  if (!dst || !src || !CopyCompatible(dst, src) || dst->GetUsage() == Usage::Immutable) return fail("resources do not match");
  if (dstSub >= dst->SubresourceCount() || srcSub >= src->SubresourceCount()) return fail("no such subresource");
  if (dst == src && dstSub == srcSub) return fail("source and destination are one subresource");
  Subresource &d = Sub(dst, dstSub), &s = Sub(src, srcSub);
  if (d.mapped || s.mapped) return fail("a subresource is mapped");
  if (dst->GetType() == ResourceDimension::Buffer) {
    // For buffers the box and dx count bytes. The other box sides must describe a single row and
    // slice.
    u64 left = box ? box->left : 0, right = box ? box->right : s.bytes.size();
    if (box && (box->top != 0 || box->bottom != 1 || box->front != 0 || box->back != 1)) return fail("bad box");
    if (left >= right) return;
    if (right > s.bytes.size() || dx + (right - left) > d.bytes.size()) return fail("box outside a buffer");
    core_->Settle(src);
    BytesWrite write(*core_, dst);
    std::memmove(d.bytes.data() + dx, s.bytes.data() + left, right - left);
    return;
  }
  Box b = box ? *box : Box{0, 0, 0, s.width, s.height, s.depth};
  if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) return;  // empty: nothing to do
  const UINT samples = dst->GetSampleCount();
  // Each sample is a separate run of slices and a partial copy is not supported between them, so
  // the call must give no box and a zero offset.
  if (samples > 1 && (box || dx || dy || dz)) return fail("multisampled copies are whole");
  if (b.right > s.width || b.bottom > s.height || b.back > s.depth) return fail("box outside the source");
  const UINT bs = BlockSize(dst->GetFormat());
  UINT w = b.right - b.left, h = b.bottom - b.top;
  // For block size 4 and a level 10 wide, the box from 4 to 10 is accepted because 10 is the
  // level's edge, while 4 to 9 is refused.
  if (bs > 1) {
    // Block-compressed boxes lie on block edges, or end at the level's edge.
    bool aligned = b.left % bs == 0 && b.top % bs == 0 && dx % bs == 0 && dy % bs == 0 &&
                   (b.right % bs == 0 || b.right == s.width) && (b.bottom % bs == 0 || b.bottom == s.height);
    if (!aligned) return fail("block-compressed box not on block edges");
  }
  // Rounded up to whole blocks: a width of 6 with blocks of 4 is 2 blocks. The destination is
  // measured the same way, so a partial block at its edge counts as a full one.
  UINT bw = (w + bs - 1) / bs, bh = (h + bs - 1) / bs;
  UINT dstBlocksW = (d.width + bs - 1) / bs, dstBlocksH = (d.height + bs - 1) / bs;
  if (dx / bs + bw > dstBlocksW || dy / bs + bh > dstBlocksH || dz + (b.back - b.front) > d.depth)
    return fail("region outside the destination");
  // What the device wrote last is copied there.
  if (core_->executor && core_->executor->CopyRegion(*core_, dst, dstSub, dx, dy, dz, src, srcSub, b)) return;
  // Frames copy targets whose bytes nothing wrote since the last frame's
  // copy (the headless device draws nothing into them, and an executor's
  // device need not have): copying them again would change nothing.
  const Subresource::CopyMark mark{ResourceAccess::Serial(src),
                                   ResourceAccess::Version(src),
                                   ResourceAccess::DeviceWrites(src),
                                   ResourceAccess::DeviceWrites(dst),
                                   srcSub,
                                   {b.left, b.top, b.front, b.right, b.bottom, b.back, dx, dy, dz}};
  // Both sides have to be as that copy left them: the destination through its version, the source
  // through its identity and version in the mark. A different box or offset makes a different
  // mark.
  if (d.copiedAt == ResourceAccess::Version(dst) && d.copy == mark) return;
  UINT elem = ElementBits(dst->GetFormat()) / 8;
  core_->Settle(src);
  {
    BytesWrite write(*core_, dst);
    CopyBlocks(d, dx / bs, dy / bs, dz, s, b.left / bs, b.top / bs, b.front, bw, bh, b.back - b.front, elem, samples);
  }
  // Taken after the BytesWrite above has ended, so the stored version includes this copy's own
  // write. The version from before it would not match on the next call.
  d.copiedAt = ResourceAccess::Version(dst);
  d.copy = mark;
}

void DeviceContext::UpdateSubresource(Resource* dst, UINT sub, const Box* box, const void* data, UINT rowPitch,
                                      UINT depthPitch) {
  if (!dst || !data || sub >= dst->SubresourceCount()) {
    core_->Message("UpdateSubresource: no destination or data");
    return;
  }
  const Subresource& s = Sub(dst, sub);
  const bool buffer = dst->GetType() == ResourceDimension::Buffer;
  // Without a box the whole subresource is meant; for a buffer, left and right count bytes.
  Box b = box ? *box : Box{0, 0, 0, buffer ? static_cast<UINT>(s.bytes.size()) : s.width, s.height, s.depth};
  const UINT bs = BlockSize(dst->GetFormat());
  UINT rows = buffer ? 1 : (b.bottom - b.top + bs - 1) / bs;
  UINT width = buffer ? b.right - b.left : (b.right - b.left + bs - 1) / bs;
  UINT elem = buffer ? 1 : ElementBits(dst->GetFormat()) / 8;
  UINT depth = b.back - b.front;
  bool empty = b.left >= b.right || b.top >= b.bottom || b.front >= b.back;
  if (Deferred()) {
    if (empty) return;
    // The last row and slice count just for the bytes they use: 3 rows at a pitch of 256 with 64
    // bytes each need 2 * 256 + 64 = 576. Reading full pitches could run past the caller's data.
    // Empty boxes have returned by now, so the subtractions cannot wrap.
    u64 bytes = u64{depth - 1} * depthPitch + u64{rows - 1} * rowPitch + u64{width} * elem;
    const u8* copy = Arena().Copy(static_cast<const u8*>(data), bytes);
    std::optional<Box> kept;
    if (box) kept = *box;
    Record([d = Ref<Resource>(dst), sub, kept, copy, rowPitch, depthPitch](DeviceContext& c) {
      c.UpdateSubresource(d.get(), sub, kept ? &*kept : nullptr, copy, rowPitch, depthPitch);
    });
    return;
  }
  Guard g = Lock();
  auto fail = [&](const char* why) { core_->Message(std::string("UpdateSubresource: ") + why); };
  // Dynamic and staging resources are written through Map instead. These checks wait for the
  // replay when the call was recorded.
  if (dst->GetUsage() != Usage::Default || dst->GetSampleCount() > 1 || (dst->GetBindFlags() & BIND_DEPTH_STENCIL))
    return fail("destination is not a plain default resource");
  if (buffer && box && (dst->GetBindFlags() & BIND_CONSTANT_BUFFER)) return fail("constant buffers update whole");
  if (empty) return;
  if (b.right > (buffer ? s.bytes.size() : s.width) || b.bottom > s.height || b.back > s.depth)
    return fail("box outside the subresource");
  if (bs > 1 && (b.left % bs || b.top % bs || (b.right % bs && b.right != s.width) || (b.bottom % bs && b.bottom != s.height)))
    return fail("block-compressed box not on block edges");
  Subresource& d = Sub(dst, sub);
  if (d.mapped) return fail("subresource is mapped");
  if (core_->executor && core_->executor->UpdateRegion(*core_, dst, sub, b, data, rowPitch, depthPitch)) return;
  BytesWrite write(*core_, dst);
  assert(u64{b.front + depth - 1} * d.depthPitch + u64{b.top / bs + rows - 1} * d.rowPitch + u64{b.left / bs + width} * elem <=
         d.bytes.size());
  const u8* src = static_cast<const u8*>(data);
  // The source starts at the box's corner, not the subresource's, so b.front, b.top and b.left
  // offset the destination side alone.
  for (UINT z = 0; z < depth; ++z)
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(d.bytes.data() + u64{b.front + z} * d.depthPitch + u64{b.top / bs + y} * d.rowPitch +
                      u64{b.left / bs} * elem,
                  src + u64{z} * depthPitch + u64{y} * rowPitch, u64{width} * elem);
}

namespace {

// Calls fn(subresource, first W slice, W slice count) for each subresource a
// texture view covers.
template <class Fn>
void ForEachViewed(const View& v, Fn fn) {
  Resource* r = v.GetResourcePtr();
  const ViewRange& range = v.Range();
  for (UINT m = range.firstMip; m < range.firstMip + range.mipCount; ++m) {
    // A volume has one subresource per mip and the view picks slices inside it. For other textures
    // each array slice is a subresource of its own, passed with its full depth.
    if (r->GetType() == ResourceDimension::Texture3D) {
      fn(Sub(r, m), range.firstSlice, range.sliceCount);
    } else {
      for (UINT s = range.firstSlice; s < range.firstSlice + range.sliceCount; ++s)
        fn(Sub(r, CalcSubresource(m, s, r->GetMipLevels())), 0u, Sub(r, CalcSubresource(m, s, r->GetMipLevels())).depth);
    }
  }
}

// Copies `element` over the first `bytes` bytes (a whole number of elements),
// doubling what is written each step.
void Replicate(u8* out, u64 bytes, const u8* element, UINT elemBytes) {
  assert(elemBytes > 0 && bytes % elemBytes == 0);
  if (bytes == 0) return;
  std::memcpy(out, element, elemBytes);
  // With 4-byte elements and 28 bytes, the written part grows 4, 8, 16 and then takes the last 12.
  // A step copies at most what is already there, so source and target do not overlap.
  for (u64 done = elemBytes; done < bytes;) {
    const u64 n = std::min(done, bytes - done);
    std::memcpy(out + done, out, n);
    done += n;
  }
}

void Fill(Subresource& s, UINT firstZ, UINT zCount, UINT samples, const u8* element, UINT elemBytes) {
  // One row is built and then copied to each place. Bytes between the end of a row and its pitch
  // are left as they were.
  std::vector<u8> row(s.rowBytes);
  for (UINT i = 0; i + elemBytes <= row.size(); i += elemBytes) std::memcpy(row.data() + i, element, elemBytes);
  assert(zCount == 0 || samples == 0 || s.rows == 0 ||
         (u64{samples - 1} * s.depth + firstZ + zCount - 1) * s.depthPitch + u64{s.rows - 1} * s.rowPitch + row.size() <=
             s.bytes.size());
  for (UINT smp = 0; smp < samples; ++smp)
    for (UINT z = firstZ; z < firstZ + zCount; ++z)
      for (UINT y = 0; y < s.rows; ++y)
        std::memcpy(s.bytes.data() + (u64{smp} * s.depth + z) * s.depthPitch + u64{y} * s.rowPitch, row.data(),
                    row.size());
}

// A CPU clear's mark: what it writes over a subresource's W slices.
using ClearMark = std::array<u8, 32>;
// The slices are part of the mark because two views of one volume can clear different slices to
// the same colour. Unused key bytes stay zero, so equal clears compare equal.
ClearMark MarkOf(const u8* key, UINT keyBytes, UINT z0, UINT zn) {
  assert(keyBytes <= 24);
  ClearMark m{};
  std::memcpy(m.data(), key, keyBytes);
  std::memcpy(m.data() + 24, &z0, 4);
  std::memcpy(m.data() + 28, &zn, 4);
  return m;
}

// Whether every subresource the view covers holds what the clear keyed
// `key` writes, untouched since that clear wrote it. (Only bytes this side
// writes are known: a device beneath the context writes without moving the
// version, so a device with an executor always clears.) Each frame clears
// its targets while nothing writes their bytes between: on a device without
// an executor, clearing them again is most of a frame's work.
bool AlreadyCleared(const DeviceCore& core, const View& view, const u8* key, UINT keyBytes) {
  if (core.executor) return false;
  const u64 version = ResourceAccess::Version(view.GetResourcePtr());
  bool cleared = true;
  ForEachViewed(view, [&](Subresource& s, UINT z0, UINT zn) {
    // The version belongs to the whole resource, so a write to one subresource makes the marks of
    // the others stale as well. That can cost a needless clear but does not skip a needed one.
    cleared = cleared && !s.mapped && s.clearedAt == version && s.clear == MarkOf(key, keyBytes, z0, zn);
  });
  return cleared;
}

// What a depth-stencil clear does to each element, as words of 8 bytes
// (elements repeated): the bits it sets, and the bits of the other aspect
// it keeps. A clear that keeps nothing is whole.
struct DepthClearBits {
  u8 set[8] = {};
  u8 keep[8] = {};
  bool whole = true;
};
DepthClearBits DepthClearOf(Format f, UINT elem, UINT flags, f32 depth, u8 stencil) {
  assert(elem > 0 && 8 % elem == 0);  // depth formats have 2-, 4- or 8-byte elements
  DepthClearBits bits;
  u8 overOnes[8];
  std::memset(overOnes, 0xFF, sizeof overOnes);
  // Encoded once over zeros and once over ones. Bits that the clear sets come out the same both
  // times, and bits it leaves alone differ, so the exclusive or finds them: a byte giving 0x00 and
  // 0xFF is kept, one giving 0x80 twice is set.
  [[maybe_unused]] const bool encoded =
      EncodeDepthStencil(f, flags & CLEAR_DEPTH, depth, flags & CLEAR_STENCIL, stencil, bits.set) &&
      EncodeDepthStencil(f, flags & CLEAR_DEPTH, depth, flags & CLEAR_STENCIL, stencil, overOnes);
  assert(encoded);  // a depth view's format encodes
  // Spreads the element over eight bytes. With 4-byte elements, byte 5 repeats byte 1, which this
  // loop has already passed without changing.
  for (UINT i = 0; i < 8; ++i) {
    bits.keep[i] = static_cast<u8>(bits.set[i % elem] ^ overOnes[i % elem]);
    bits.set[i] = bits.set[i % elem];
    bits.whole = bits.whole && bits.keep[i] == 0;
  }
  return bits;
}

// A depth-stencil view's bytes cleared keeping the other aspect's bits:
// each element takes the bits the clear sets and keeps the rest, a word at
// a time.
void ClearBytesKeeping(const DepthStencilView& view, UINT elem, const DepthClearBits& bits) {
  // The masks hold whole elements in eight bytes, so one step covers one, two or four of them.
  // Loading through memcpy keeps the bytes in memory order and needs no alignment.
  u64 setWord, keepWord;
  std::memcpy(&setWord, bits.set, 8);
  std::memcpy(&keepWord, bits.keep, 8);
  ForEachViewed(view, [&](Subresource& s, UINT, UINT) {
    const u64 bytes = s.bytes.size() / elem * elem;
    u8* out = s.bytes.data();
    u64 at = 0;
    for (; at + 8 <= bytes; at += 8) {
      u64 w;
      std::memcpy(&w, out + at, 8);
      w = (w & keepWord) | setWord;
      std::memcpy(out + at, &w, 8);
    }
    // Finishes the elements that do not fill a word: of 20 bytes, two words cover 16 and this loop
    // does 4. `at` is a multiple of 8 on entry, so at % 8 starts at the first mask byte.
    for (; at < bytes; ++at) out[at] = static_cast<u8>((out[at] & bits.keep[at % 8]) | bits.set[at % 8]);
  });
}

// A depth-stencil view's subresources known to hold one element throughout
// (a clear left them so and nothing wrote them since), as a clear's mark:
// the element repeated to 8 bytes, its size and a tag no clear's key has
// (the keys are shorter). A depth clear that keeps the stencil of such a
// view is a copy of one element, where it would be a pass over the words;
// the frames clear depth alone after clearing both, each frame.
constexpr UINT kUniformTagAt = 23;
constexpr u8 kUniformTag = 0xD5;
ClearMark UniformMark(const u8 element[8], UINT elem) {
  ClearMark m{};
  std::memcpy(m.data(), element, 8);
  m[8] = static_cast<u8>(elem);
  m[kUniformTagAt] = kUniformTag;
  return m;
}

// The element every subresource the view covers holds, when known.
bool UniformElement(const DeviceCore& core, const View& view, UINT elem, u8 element[8]) {
  if (core.executor) return false;
  const u64 version = ResourceAccess::Version(view.GetResourcePtr());
  bool known = true, first = true;
  ForEachViewed(view, [&](Subresource& s, UINT, UINT) {
    if (!known) return;
    // All covered subresources must carry the tag, the element size and the same element. The
    // caller may use `element` just when this returns true, as it can be filled before a later
    // subresource fails the test.
    known = !s.mapped && s.clearedAt == version && s.clear[kUniformTagAt] == kUniformTag && s.clear[8] == elem &&
            (first || std::memcmp(element, s.clear.data(), 8) == 0);
    if (known && first) std::memcpy(element, s.clear.data(), 8);
    first = false;
  });
  // A view that covers nothing leaves `first` set, and then there is no element to report.
  return known && !first;
}

// To be called after the BytesWrite has ended, for the mark must carry the version that the
// finished write left.
void MarkUniform(const View& view, const u8 element[8], UINT elem) {
  const u64 version = ResourceAccess::Version(view.GetResourcePtr());
  ForEachViewed(view, [&](Subresource& s, UINT, UINT) {
    s.clearedAt = version;
    s.clear = UniformMark(element, elem);
  });
}

// After the clear keyed `key` wrote the view's subresources.
void MarkCleared(const View& view, const u8* key, UINT keyBytes) {
  const u64 version = ResourceAccess::Version(view.GetResourcePtr());
  ForEachViewed(view, [&](Subresource& s, UINT z0, UINT zn) {
    s.clearedAt = version;
    s.clear = MarkOf(key, keyBytes, z0, zn);
  });
}

}  // namespace

void DeviceContext::ClearRenderTargetView(RenderTargetView* view, const f32 rgba[4]) {
  if (Deferred()) {
    // The colour is copied because the caller's array need not last until the list runs.
    std::array<f32, 4> c{rgba[0], rgba[1], rgba[2], rgba[3]};
    Record([v = Ref<RenderTargetView>(view), c](DeviceContext& ctx) { ctx.ClearRenderTargetView(v.get(), c.data()); });
    return;
  }
  Guard g = Lock();
  if (!view) return;
  u8 element[16] = {};
  Format f = view->GetViewFormat();
  if (!EncodeColor(f, rgba, element)) {
    core_->Message("ClearRenderTargetView: format has no colour encoding");
    return;
  }
  Resource* r = view->GetResourcePtr();
  // Targets the device draws into are cleared there.
  if (core_->executor && core_->executor->ClearColor(*core_, *view, rgba)) return;
  UINT elem = ElementBits(f) / 8;
  // Buffer views clear just their element range and leave no mark, so this clear is repeated each
  // time.
  if (r->GetType() == ResourceDimension::Buffer) {
    BytesWrite write(*core_, r);
    Subresource& s = Sub(r, 0);
    assert(u64{view->Range().firstElement + view->Range().elementCount} * elem <= s.bytes.size());
    for (UINT i = 0; i < view->Range().elementCount; ++i)
      std::memcpy(s.bytes.data() + u64{view->Range().firstElement + i} * elem, element, elem);
    return;
  }
  // The element is padded with zeros to 16 bytes, so its size is added to tell a short element
  // from a longer one that begins alike and ends in zeros.
  u8 key[17];
  std::memcpy(key, element, 16);
  key[16] = static_cast<u8>(elem);
  if (AlreadyCleared(*core_, *view, key, sizeof key)) return;
  {
    BytesWrite write(*core_, r);
    ForEachViewed(*view, [&](Subresource& s, UINT z0, UINT zn) { Fill(s, z0, zn, r->GetSampleCount(), element, elem); });
  }
  MarkCleared(*view, key, sizeof key);
}

void DeviceContext::ClearDepthStencilView(DepthStencilView* view, UINT flags, f32 depth, u8 stencil) {
  if (Deferred()) {
    Record([v = Ref<DepthStencilView>(view), flags, depth, stencil](DeviceContext& c) {
      c.ClearDepthStencilView(v.get(), flags, depth, stencil);
    });
    return;
  }
  Guard g = Lock();
  if (!view) return;
  if (!(flags & (CLEAR_DEPTH | CLEAR_STENCIL)) || (flags & ~(CLEAR_DEPTH | CLEAR_STENCIL))) {
    core_->Message("ClearDepthStencilView: clear flags must name depth and/or stencil");
    return;
  }
  if (core_->executor && core_->executor->ClearDepthStencil(*core_, *view, flags, depth, stencil)) return;
  Format f = view->GetViewFormat();
  UINT elem = ElementBits(f) / 8;
  const DepthClearBits bits = DepthClearOf(f, elem, flags, depth, stencil);
  u8 held[8];
  const bool known = UniformElement(*core_, *view, elem, held);
  if (bits.whole || known) {
    // Every element ends alike: one element copied over the bytes.
    u8 element[8];
    // Take the bits the clear keeps from the known element and the rest from the clear. A depth
    // clear after a clear of both thus keeps the old stencil bits. If nothing is known the clear
    // is whole, so there is nothing to keep.
    for (UINT i = 0; i < 8; ++i) element[i] = static_cast<u8>((known ? held[i] & bits.keep[i] : 0) | bits.set[i]);
    // The bytes already hold this element. Returning without a write leaves the version alone, so
    // the marks stay good for the next frame.
    if (known && std::memcmp(element, held, 8) == 0) return;
    {
      BytesWrite write(*core_, view->GetResourcePtr());
      ForEachViewed(*view, [&](Subresource& s, UINT, UINT) {
        Replicate(s.bytes.data(), s.bytes.size() / elem * elem, element, elem);
      });
    }
    MarkUniform(*view, element, elem);
    return;
  }
  // The stored stencil bits are not known here, so the mark names the clear itself by format,
  // flags and values. Repeating it over untouched bytes gives the same result and can be skipped.
  u8 key[13];
  std::memcpy(key, &f, 4);
  std::memcpy(key + 4, &flags, 4);
  std::memcpy(key + 8, &depth, 4);
  key[12] = stencil;
  if (AlreadyCleared(*core_, *view, key, sizeof key)) return;
  {
    BytesWrite write(*core_, view->GetResourcePtr());
    ClearBytesKeeping(*view, elem, bits);
  }
  MarkCleared(*view, key, sizeof key);
}

// ---- state, submission, command lists -----------------------------------------------

void DeviceContext::ClearState() {
  Guard g = Lock();
  state_ = PipelineState{};
  if (Deferred()) Record([](DeviceContext& c) { c.ClearState(); });
}

void DeviceContext::Flush() {
  if (Deferred()) return;
  Guard g = Lock();
  core_->FlushPoint();
}

HRESULT DeviceContext::FinishCommandList(BOOL restoreDeferredState, CommandList** out) {
  if (!Deferred()) return DXGI_ERROR_INVALID_CALL;
  if (!out) return E_INVALIDARG;
  // Tested before anything is moved, so a failed call leaves the open recording complete and it
  // can be finished later.
  if (CreationFails()) return E_OUTOFMEMORY;
  auto contents = std::make_unique<CommandList::Contents>(std::move(recorder_->commands));
  contents->initial = std::move(recorder_->initial);
  // The finished list took the old arena with it. The new one draws on the same pool, and the
  // versions must go because their blocks now belong to the list.
  recorder_->commands = CommandArena(recorder_->pool);
  recorder_->versions.clear();
  if (!restoreDeferredState) state_ = PipelineState{};
  // The next list starts from what the deferred context shows now: the current bindings if they
  // were to be restored, otherwise the default state.
  recorder_->initial = state_;
  *out = new CommandList(core_, std::move(contents));
  return S_OK;
}

void DeviceContext::ExecuteCommandList(CommandList* list, BOOL restoreState) {
  if (!list) return;
  if (Deferred()) {
    Record([l = Ref<CommandList>(list), restoreState](DeviceContext& c) { c.ExecuteCommandList(l.get(), restoreState); });
    return;
  }
  Guard g = Lock();
  // The state is some thousand slots: moved aside only when it comes back.
  std::optional<PipelineState> saved;
  if (restoreState) saved.emplace(std::move(state_));
  // A list starts from its own state, never from the immediate context's.
  state_ = list->contents_->initial;
  // A count and not a flag, since a list may itself execute lists. Work uses it to mark records as
  // coming from a list, and InstallVersion asserts it.
  ++executing_;
  list->contents_->commands.Replay(*this);
  assert(executing_ > 0);
  --executing_;
  // Without restoring, the context ends in the default state: neither the list's bindings nor the
  // earlier ones survive.
  state_ = saved ? std::move(*saved) : PipelineState{};
}

// ---- annotations ---------------------------------------------------------------------

HRESULT DeviceContext::QueryAnnotation(Annotation** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!AnnotationInterfaceAvailable()) return E_NOINTERFACE;
  Guard g = Lock();
  // Made at the first request and shared by later ones, so the nesting depth is counted once per
  // context. The destructor deletes it.
  if (!annotation_) annotation_ = new Annotation(this);
  Expose(annotation_, out);
  return S_OK;
}

void DeviceContext::Annotate(int kind, const char16_t* text) {
  if (Deferred()) {
    const std::u16string_view v = text ? text : u"";
    // The text with its terminator, for the replay's call.
    char16_t* copy = Arena().Array<char16_t>(v.size() + 1);
    std::copy(v.begin(), v.end(), copy);
    copy[v.size()] = u'\0';
    Record([kind, copy](DeviceContext& c) { c.Annotate(kind, copy); });
    return;
  }
  detail::LogMarker(static_cast<test::MarkerEvent::Kind>(kind), text ? text : u"", 0, true);
}

Annotation::Annotation(DeviceContext* context) : Object(ObjectKind::Annotation, context), context_(context) {}

int Annotation::BeginEvent(const char16_t* name) {
  context_->Annotate(static_cast<int>(test::MarkerEvent::Begin), name);
  // Returns the level of the event just opened: 0 for the outermost, 1 for one inside it. The
  // depth counts calls on this object; replayed markers go straight to Annotate and do not change
  // it.
  return depth_++;
}

int Annotation::EndEvent() {
  // An end without a begin logs nothing and leaves the depth at 0. Otherwise the result is the
  // level of the event that was closed, the same number its BeginEvent returned.
  if (depth_ == 0) return -1;
  context_->Annotate(static_cast<int>(test::MarkerEvent::End), nullptr);
  return --depth_;
}

void Annotation::SetMarker(const char16_t* name) { context_->Annotate(static_cast<int>(test::MarkerEvent::Marker), name); }

}  // namespace plat::gpu
