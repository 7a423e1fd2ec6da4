#pragma once
// The Direct3D 11 device on the CPU: resources that live in memory per
// subresource, views, state objects, shaders built from shader containers,
// input layouts, queries, command lists and the device that makes them.
// Creation is validated as Direct3D validates it; every creator returns an
// HRESULT and hands out one reference.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/dxbc/dxbc.h"
#include "platform/gpu/byte_store.h"
#include "platform/gpu/desc.h"
#include "platform/gpu/object.h"

namespace plat::dxgi {
class Adapter;
}

namespace plat::gpu {

class Device;
class DeviceContext;
struct DeviceCore;

// An object made by a device.
class DeviceChild : public Object {
 public:
  // The device, with a reference; null once the device is gone.
  void GetDevice(Device** out) const;

 protected:
  DeviceChild(ObjectKind kind, std::shared_ptr<DeviceCore> core, Object* owner = nullptr);
  std::shared_ptr<DeviceCore> core_;
};

// ---- resources -------------------------------------------------------------

// One subresource's bytes. Rows are rows of elements (of 4x4 blocks for
// block-compressed formats); row pitches of CPU-accessible textures are
// padded to 256 bytes, others are tight. Multisampled subresources hold
// their samples one image after the other.
struct Subresource {
  ByteStore bytes;
  UINT width = 1, height = 1, depth = 1;  // extent of the level in pixels
  UINT rows = 1;                          // rows of elements (blocks)
  UINT rowBytes = 0;                      // bytes of one row's elements
  UINT rowPitch = 0;
  UINT depthPitch = 0;
  bool mapped = false;
  MapType mapType = MapType::Read;
  // The last clear that wrote the bytes (what it wrote and over which W
  // slices) and the resource's version right after it: while the version
  // stays, the same clear again would change nothing.
  u64 clearedAt = ~u64{0};
  std::array<u8, 32> clear{};
  // The same for the last region copy into the bytes: its source (by
  // serial), the source's version then, the device writes of both (an
  // executor's writes, read back, change the bytes without the version),
  // and the region (box, then the destination origin).
  u64 copiedAt = ~u64{0};
  struct CopyMark {
    u64 source = 0, sourceVersion = 0;
    u64 sourceDeviceWrites = 0, deviceWrites = 0;
    UINT sourceSub = 0;
    std::array<UINT, 9> region{};
    bool operator==(const CopyMark&) const = default;
  } copy{};
};

class Resource : public DeviceChild {
 public:
  ~Resource() override;  // drops the executor's copy
  ResourceDimension GetType() const { return dim_; }
  UINT SubresourceCount() const { return static_cast<UINT>(subs_.size()); }
  Usage GetUsage() const { return usage_; }
  UINT GetBindFlags() const { return bind_; }
  Format GetFormat() const { return format_; }
  UINT GetMipLevels() const { return mips_; }
  UINT GetArraySize() const { return arraySize_; }
  UINT GetSampleCount() const { return samples_; }
  // Pixel extent of mip 0.
  UINT Width() const { return width_; }
  UINT Height() const { return height_; }
  UINT Depth() const { return depth_; }

 protected:
  Resource(ObjectKind kind, std::shared_ptr<DeviceCore> core);

 private:
  friend class Device;
  friend class DeviceContext;
  friend struct ResourceAccess;

  ResourceDimension dim_ = ResourceDimension::Unknown;
  Format format_ = Format::UNKNOWN;
  Usage usage_ = Usage::Default;
  UINT bind_ = 0, cpu_ = 0, misc_ = 0;
  UINT width_ = 0, height_ = 1, depth_ = 1;
  UINT mips_ = 1, arraySize_ = 1, samples_ = 1, quality_ = 0;
  UINT stride_ = 0;  // structured buffers
  std::vector<Subresource> subs_;
  // Moves whenever the bytes change on this side (the executor's copies
  // compare it); guarded by the device's lock.
  u64 version_ = 1;
  // Never reused, unlike the address: names the resource in copy marks.
  const u64 serial_;
  // The executor's copy holds writes the bytes lack. Set when work is
  // queued, under the device's lock; a failed batch clears it from the
  // thread that submitted the batch, which may be another device's.
  std::atomic<bool> deviceNewer_{false};
  // Times it became device newer; guarded by the device's lock.
  u64 deviceWrites_ = 0;
};

class Buffer : public Resource {
 public:
  void GetDesc(BufferDesc* desc) const { *desc = desc_; }
  UINT ByteWidth() const { return desc_.ByteWidth; }

 private:
  friend class Device;
  explicit Buffer(std::shared_ptr<DeviceCore> core) : Resource(ObjectKind::Buffer, std::move(core)) {}
  BufferDesc desc_;
};

// Subresource index of (mip, array slice); the cube faces of a cube texture
// are its array slices in face order.
constexpr UINT CalcSubresource(UINT mip, UINT slice, UINT mipLevels) { return mip + slice * mipLevels; }

class Texture2D : public Resource {
 public:
  void GetDesc(Texture2DDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  explicit Texture2D(std::shared_ptr<DeviceCore> core) : Resource(ObjectKind::Texture2D, std::move(core)) {}
  Texture2DDesc desc_;
};

class Texture3D : public Resource {
 public:
  void GetDesc(Texture3DDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  explicit Texture3D(std::shared_ptr<DeviceCore> core) : Resource(ObjectKind::Texture3D, std::move(core)) {}
  Texture3DDesc desc_;
};

// ---- views -----------------------------------------------------------------

// What a view covers of its resource, resolved from its description.
struct ViewRange {
  UINT firstMip = 0, mipCount = 1;
  UINT firstSlice = 0, sliceCount = 1;  // array slices, or W slices of a 3-D target or UAV
  UINT firstElement = 0, elementCount = 0, elementBytes = 0;  // buffers
};

class View : public DeviceChild {
 public:
  // The viewed resource, with a reference.
  void GetResource(Resource** out) const;
  Resource* GetResourcePtr() const { return resource_.get(); }
  Format GetViewFormat() const { return format_; }
  const ViewRange& Range() const { return range_; }
  // Whether two views see a common subresource (or common buffer bytes).
  bool Overlaps(const View& other) const;
  ~View() override;  // drops what the executor made for the view

 protected:
  View(ObjectKind kind, std::shared_ptr<DeviceCore> core, Resource* resource, Format format, const ViewRange& range);

 private:
  Ref<Resource> resource_;
  Format format_;
  ViewRange range_;
};

class ShaderResourceView : public View {
 public:
  void GetDesc(ShaderResourceViewDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  ShaderResourceView(std::shared_ptr<DeviceCore> core, Resource* r, const ShaderResourceViewDesc& d, const ViewRange& range)
      : View(ObjectKind::ShaderResourceView, std::move(core), r, d.Format, range), desc_(d) {}
  ShaderResourceViewDesc desc_;
};

class RenderTargetView : public View {
 public:
  void GetDesc(RenderTargetViewDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  RenderTargetView(std::shared_ptr<DeviceCore> core, Resource* r, const RenderTargetViewDesc& d, const ViewRange& range)
      : View(ObjectKind::RenderTargetView, std::move(core), r, d.Format, range), desc_(d) {}
  RenderTargetViewDesc desc_;
};

class DepthStencilView : public View {
 public:
  void GetDesc(DepthStencilViewDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  DepthStencilView(std::shared_ptr<DeviceCore> core, Resource* r, const DepthStencilViewDesc& d, const ViewRange& range)
      : View(ObjectKind::DepthStencilView, std::move(core), r, d.Format, range), desc_(d) {}
  DepthStencilViewDesc desc_;
};

class UnorderedAccessView : public View {
 public:
  void GetDesc(UnorderedAccessViewDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  UnorderedAccessView(std::shared_ptr<DeviceCore> core, Resource* r, const UnorderedAccessViewDesc& d,
                      const ViewRange& range)
      : View(ObjectKind::UnorderedAccessView, std::move(core), r, d.Format, range), desc_(d) {}
  UnorderedAccessViewDesc desc_;
};

// ---- state objects ---------------------------------------------------------

// A state object keeps its description. Identical descriptions give the same
// object (one more reference), as the device shares them.
template <class Desc, ObjectKind K>
class StateObject : public DeviceChild {
 public:
  void GetDesc(Desc* desc) const { *desc = desc_; }
  const Desc& Description() const { return desc_; }

 private:
  friend class Device;
  StateObject(std::shared_ptr<DeviceCore> core, const Desc& desc) : DeviceChild(K, std::move(core)), desc_(desc) {}
  ~StateObject() override;
  Desc desc_;
};

using SamplerState = StateObject<SamplerDesc, ObjectKind::SamplerState>;
using RasterizerState = StateObject<RasterizerDesc, ObjectKind::RasterizerState>;
using BlendState = StateObject<BlendDesc, ObjectKind::BlendState>;
using DepthStencilState = StateObject<DepthStencilDesc, ObjectKind::DepthStencilState>;

// ---- shaders and input layouts ---------------------------------------------

class Shader : public DeviceChild {
 public:
  gpu::Stage GetStage() const { return stage_; }
  const std::vector<u8>& Bytecode() const { return bytecode_; }
  // What the container says (signatures, resources, control points).
  const dxbc::ShaderInfo& Info() const { return info_; }

 protected:
  Shader(ObjectKind kind, std::shared_ptr<DeviceCore> core, gpu::Stage stage);

 private:
  friend class Device;
  gpu::Stage stage_;
  std::vector<u8> bytecode_;
  dxbc::ShaderInfo info_;
};

template <ObjectKind K, Stage S>
class StageShader : public Shader {
 private:
  friend class Device;
  explicit StageShader(std::shared_ptr<DeviceCore> core) : Shader(K, std::move(core), S) {}
};

using VertexShader = StageShader<ObjectKind::VertexShader, Stage::Vertex>;
using HullShader = StageShader<ObjectKind::HullShader, Stage::Hull>;
using DomainShader = StageShader<ObjectKind::DomainShader, Stage::Domain>;
using PixelShader = StageShader<ObjectKind::PixelShader, Stage::Pixel>;
using ComputeShader = StageShader<ObjectKind::ComputeShader, Stage::Compute>;

class GeometryShader : public Shader {
 public:
  struct StreamOutEntry {
    UINT stream;
    std::string semanticName;  // empty: a gap
    UINT semanticIndex;
    u8 startComponent, componentCount, outputSlot;
  };
  bool HasStreamOutput() const { return hasStreamOutput_; }
  const std::vector<StreamOutEntry>& StreamOutEntries() const { return entries_; }
  const std::vector<UINT>& StreamOutStrides() const { return strides_; }
  UINT RasterizedStream() const { return rasterizedStream_; }

 private:
  friend class Device;
  explicit GeometryShader(std::shared_ptr<DeviceCore> core)
      : Shader(ObjectKind::GeometryShader, std::move(core), Stage::Geometry) {}
  bool hasStreamOutput_ = false;
  std::vector<StreamOutEntry> entries_;
  std::vector<UINT> strides_;
  UINT rasterizedStream_ = 0;
};

class InputLayout : public DeviceChild {
 public:
  struct Element {
    std::string semanticName;
    UINT semanticIndex;
    gpu::Format format;
    UINT inputSlot;
    UINT byteOffset;  // resolved (no append marker)
    InputClassification slotClass;
    UINT stepRate;
  };
  const std::vector<Element>& Elements() const { return elements_; }

 private:
  friend class Device;
  explicit InputLayout(std::shared_ptr<DeviceCore> core) : DeviceChild(ObjectKind::InputLayout, std::move(core)) {}
  std::vector<Element> elements_;
};

// ---- queries and command lists ---------------------------------------------

class Query : public DeviceChild {
 public:
  void GetDesc(QueryDesc* desc) const { *desc = desc_; }
  // Bytes GetData writes.
  UINT GetDataSize() const;

 private:
  friend class Device;
  friend class DeviceContext;
  friend struct DeviceCore;
  Query(std::shared_ptr<DeviceCore> core, const QueryDesc& desc);
  ~Query() override;
  QueryDesc desc_;
  // Guarded by the core's lock.
  bool begun_ = false;     // between Begin and End (disjoint queries)
  bool issued_ = false;    // ended at least once
  bool pending_ = false;   // ended, not yet handed to the GPU by a flush point
  bool submitted_ = false; // handed over, not yet complete
  bool done_ = false;
  u64 timestamp_ = 0;
  // Time stamps on a Vulkan device: the GPU's time when the query ended
  // (every submission before it had finished).
  bool gpuTime_ = false;
  u64 gpuTimestamp_ = 0;
};

// A value the GPU sets when it reaches the point where the immediate
// context signalled it (as queries, a signal goes to the GPU at the next
// flush point). A thread that needs the GPU to have reached a point asks for
// an event at the value instead of polling.
class Fence : public DeviceChild {
 public:
  // The last value the GPU has reached.
  u64 GetCompletedValue() const { return completed_.load(std::memory_order_acquire); }
  // Sets the event once the completed value is at least `value`: at once
  // when it is already. The fence holds the event until then.
  [[nodiscard]] HRESULT SetEventOnCompletion(u64 value, HANDLE event);

 private:
  friend class Device;
  friend struct DeviceCore;
  Fence(std::shared_ptr<DeviceCore> core, u64 initial);
  ~Fence() override;
  // Under the core's lock: the value reached, and the events it sets.
  void Complete(u64 value);
  std::atomic<u64> completed_;
  struct Waiting {
    u64 value;
    HANDLE event;
  };
  std::vector<Waiting> waiting_;  // guarded by the core's lock
};

class CommandList : public DeviceChild {
 public:
  UINT GetContextFlags() const { return 0; }
  // Recorded commands, for tests.
  size_t CommandCount() const;

 private:
  friend class DeviceContext;
  struct Contents;
  CommandList(std::shared_ptr<DeviceCore> core, std::unique_ptr<Contents> contents);
  ~CommandList() override;
  std::unique_ptr<Contents> contents_;
};

// ---- the device ------------------------------------------------------------

class Device : public Object {
 public:
  HRESULT CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out);
  // Initial data: one entry per subresource, in subresource order.
  HRESULT CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out);
  HRESULT CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out);
  // A null description views the whole resource in its own (typed) format.
  HRESULT CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc, ShaderResourceView** out);
  HRESULT CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** out);
  HRESULT CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** out);
  HRESULT CreateUnorderedAccessView(Resource* resource, const UnorderedAccessViewDesc* desc,
                                    UnorderedAccessView** out);
  HRESULT CreateSamplerState(const SamplerDesc* desc, SamplerState** out);
  HRESULT CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out);
  HRESULT CreateBlendState(const BlendDesc* desc, BlendState** out);
  HRESULT CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out);
  // The bytecode's input signature must be fed by the elements.
  HRESULT CreateInputLayout(const InputElementDesc* elements, UINT count, const void* bytecode, size_t size,
                            InputLayout** out);
  HRESULT CreateVertexShader(const void* bytecode, size_t size, VertexShader** out);
  HRESULT CreateHullShader(const void* bytecode, size_t size, HullShader** out);
  HRESULT CreateDomainShader(const void* bytecode, size_t size, DomainShader** out);
  HRESULT CreateGeometryShader(const void* bytecode, size_t size, GeometryShader** out);
  HRESULT CreateGeometryShaderWithStreamOutput(const void* bytecode, size_t size, const SoDeclarationEntry* entries,
                                               UINT entryCount, const UINT* strides, UINT strideCount,
                                               UINT rasterizedStream, GeometryShader** out);
  HRESULT CreatePixelShader(const void* bytecode, size_t size, PixelShader** out);
  HRESULT CreateComputeShader(const void* bytecode, size_t size, ComputeShader** out);
  // Event, time-stamp and time-stamp-disjoint queries.
  HRESULT CreateQuery(const QueryDesc* desc, Query** out);
  // No flags are known (E_INVALIDARG otherwise).
  HRESULT CreateFence(u64 initialValue, UINT flags, Fence** out);
  HRESULT CreateDeferredContext(UINT flags, DeviceContext** out);
  void GetImmediateContext(DeviceContext** out);
  // Quality levels for a sample count (0: not supported).
  HRESULT CheckMultisampleQualityLevels(Format format, UINT sampleCount, UINT* levels);
  FeatureLevel GetFeatureLevel() const;
  UINT GetCreationFlags() const;
  // The adapter the device runs on (the path through its DXGI device).
  HRESULT GetAdapter(dxgi::Adapter** out);
  // Multithread protection; returns the previous setting. A device made
  // single-threaded keeps it off.
  BOOL SetMultithreadProtected(BOOL on);
  BOOL GetMultithreadProtected() const;

  DeviceCore* Core() const { return core_.get(); }

 private:
  friend HRESULT CreateDevice(dxgi::Adapter*, DriverType, UINT, const FeatureLevel*, UINT, UINT, Device**,
                              FeatureLevel*, DeviceContext**);
  Device(std::shared_ptr<DeviceCore> core);
  ~Device() override;
  template <class T, class D>
  HRESULT CreateState(const D* desc, T** out);
  template <class T>
  HRESULT CreateShader(const void* bytecode, size_t size, T** out, GeometryShader* gs = nullptr);

  std::shared_ptr<DeviceCore> core_;
  DeviceContext* immediate_ = nullptr;
};

// Creates a device with its immediate context. The adapter may be null (the
// first adapter); feature levels null means 11_0 down to 9_1. The SDK
// version must be SDK_VERSION. Any out-parameter may be null.
HRESULT CreateDevice(dxgi::Adapter* adapter, DriverType driver, UINT flags, const FeatureLevel* levels,
                     UINT levelCount, UINT sdkVersion, Device** device, FeatureLevel* chosen,
                     DeviceContext** immediate);

}  // namespace plat::gpu
