#pragma once
// State a device shares with everything it made.
#include <atomic>
#include <cassert>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/context.h"

namespace plat::dxgi {
class Adapter;
}

namespace plat::gpu {

class VulkanExecutor;

struct DeviceCore {
  // Immediate-context work, queries, records and messages.
  std::recursive_mutex lock;
  // The state-object lists and the device pointer.
  std::mutex stateLock;

  Device* device = nullptr;
  dxgi::Adapter* adapter = nullptr;  // one reference, released with the core
  FeatureLevel level = FeatureLevel::Level_11_0;
  UINT flags = 0;
  std::atomic<bool> multithread{false};

  // Live state objects by kind (sampler, rasterizer, blend, depth-stencil).
  std::vector<Object*> states[4];

  // Queries ended but not yet flushed, and flushed but not yet complete.
  std::vector<Query*> pending;
  std::vector<Query*> submitted;
  // Fence signals likewise, in order.
  struct Signal {
    Fence* fence;
    u64 value;
  };
  std::vector<Signal> pendingSignals;
  std::vector<Signal> submittedSignals;
  bool gpuHeld = false;
  u64 lastTimestamp = 0;

  std::vector<std::string> messages;

  bool recordDraws = false;
  bool captureData = false;
  size_t recordLimit = 1 << 16;
  std::deque<DrawRecord> records;
  u64 nextSequence = 0;

  // Runs the work when present (Vulkan); without it the device records only.
  std::shared_ptr<VulkanExecutor> executor;

  ~DeviceCore();

  // A dropped call, as a debug layer would report it.
  void Message(std::string text);
  // Flush, Present, or GetData that may flush: ended queries go to the GPU.
  void FlushPoint();
  void CompleteSubmitted();
  void Forget(Query* q);
  void Forget(Fence* f);
  // Drops the draw records whose pipeline holds a view of the resource.
  void DropRecordsUsing(const Resource* resource);
  // Before the bytes of a resource are read or written: the work the
  // executor ran on it is read back (a no-op unless it is "device newer").
  void Settle(Resource* resource);
};

// What a resource is, as its creator resolved it.
struct ResourceShape {
  ResourceDimension dim;
  Format format;
  Usage usage;
  UINT bind, cpu, misc;
  UINT width, height, depth, mips, arraySize, samples, quality;
};

// The device layer's view into resources.
struct ResourceAccess {
  static void SetShape(Resource* r, const ResourceShape& s) {
    r->dim_ = s.dim;
    r->format_ = s.format;
    r->usage_ = s.usage;
    r->bind_ = s.bind;
    r->cpu_ = s.cpu;
    r->misc_ = s.misc;
    r->width_ = s.width;
    r->height_ = s.height;
    r->depth_ = s.depth;
    r->mips_ = s.mips;
    r->arraySize_ = s.arraySize;
    r->samples_ = s.samples;
    r->quality_ = s.quality;
  }
  static std::vector<Subresource>& Subs(Resource* r) { return r->subs_; }
  static const Subresource& Sub(const Resource* r, UINT i) { return r->subs_[i]; }
  static Subresource& Sub(Resource* r, UINT i) { return r->subs_[i]; }
  static UINT CpuAccess(const Resource* r) { return r->cpu_; }
  static UINT Misc(const Resource* r) { return r->misc_; }
  static UINT Stride(const Resource* r) { return r->stride_; }
  static u64 Version(const Resource* r) { return r->version_; }
  static u64 Serial(const Resource* r) { return r->serial_; }
  // The bytes changed: device copies are out of date. The writer settled
  // the resource first.
  static void Wrote(Resource* r) {
    assert(!r->deviceNewer_);
    ++r->version_;
  }
  static bool DeviceNewer(const Resource* r) { return r->deviceNewer_.load(std::memory_order_relaxed); }
  static void SetDeviceNewer(Resource* r, bool newer) {
    r->deviceWrites_ += newer ? 1 : 0;
    r->deviceNewer_.store(newer, std::memory_order_relaxed);
  }
  static u64 DeviceWrites(const Resource* r) { return r->deviceWrites_; }
  static DeviceCore& Core(const Resource* r) { return *r->core_; }
};

// A write of a resource's bytes: settled first, so what the executor wrote
// is there to be written over, and marked written when the scope ends.
class BytesWrite {
 public:
  BytesWrite(DeviceCore& core, Resource* r) : r_(r) { core.Settle(r); }
  ~BytesWrite() { ResourceAccess::Wrote(r_); }
  BytesWrite(const BytesWrite&) = delete;
  BytesWrite& operator=(const BytesWrite&) = delete;

 private:
  Resource* r_;
};

// What tests may change of every device the process makes (the hooks in
// testing.h, linked into test binaries only); the game keeps the defaults.
struct GpuConfig {
  std::atomic<u64> creations{0};  // creations attempted
  std::atomic<u64> failAt{0};     // the creation (by count) that fails; 0: none
  std::mutex lock;                // guards what follows
  UINT quality[4] = {1, 1, 1, 1};  // quality levels of sample counts 1, 2, 4, 8
  FeatureLevel maxLevel = FeatureLevel::Level_11_0;
  std::atomic<bool> annotations{true};  // contexts offer the annotation interface
  std::atomic<bool> headlessRecords{true};  // new headless devices record draws
};
GpuConfig& ProcessGpuConfig();

// Counts a creation and says whether it must fail (test injection).
[[nodiscard]] bool CreationFails();

// Quality levels of a sample count for a format.
UINT QualityLevels(Format format, UINT count);

// Whether a new context gets the annotation interface.
bool AnnotationInterfaceAvailable();

// The highest feature level devices support.
FeatureLevel MaxFeatureLevel();

}  // namespace plat::gpu
