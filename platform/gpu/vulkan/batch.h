#pragma once
// Batches: the works of the executor are recorded into one open command
// buffer that is submitted and waited for at a flush point (or once it
// grew past its caps). What the works made for themselves (staging
// buffers, descriptor sets, resolve images) lives until then.
#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gpu/vulkan/device.h"

namespace plat::gpu::vkexec {

struct Mirror;

// The open batch, and what its works changed that the batch's end settles.
struct Work {
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  bool open = false;
  u32 works = 0;
  u32 timestamps = 0;  // queries of the time-stamp pool the batch writes
  // Presentation: waited for before the transfer stage, signalled when done.
  VkSemaphore wait = VK_NULL_HANDLE;
  VkSemaphore signal = VK_NULL_HANDLE;
  std::vector<VkDescriptorPool> pools;  // of works with more descriptors than a shared pool holds
  // Sets written by the batch's works, by layout and what they name: a work
  // binding the same views, buffers and samplers reuses one. The handles
  // live as long as the batch (moved buffers and their views retire with
  // it; a dying resource or view clears this).
  std::unordered_map<std::string, VkDescriptorSet> sets;
  std::vector<Staging> staging;
  u64 stagingBytes = 0;
  std::vector<std::pair<VkImage, VkDeviceMemory>> images;  // resolves of multisampled copies read back
  std::vector<std::function<void()>> afterwards;  // read-backs, once the batch completed
  // The batch's copies redone on the bytes when it fails, after it went
  // (they may read back, in batches of their own, what they copy).
  std::vector<std::function<void()>> redo;
  std::vector<Resource*> written;                 // of the work being recorded: "device newer" once queued
  std::vector<Resource*> newer;                   // made "device newer" by the batch
  std::vector<std::pair<const Resource*, Staging>> retired;  // buffer copies moved from
  u64 retiredBytes = 0;
  std::vector<VkBufferView> oldViews;  // texel views of those
  // What the batch changed of the copies' state, restored when it never runs.
  std::vector<std::pair<Mirror*, u64>> versions;
  std::vector<std::pair<Mirror*, std::vector<VkImageLayout>>> layouts;
  // The render pass left open for the next draw into the same attachments.
  VkRenderPass pass = VK_NULL_HANDLE;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  bool dirty = false;  // memory written since the last full barrier
};

// Hears of each batch's end, before what the batch made goes.
class BatchListener {
 public:
  // The batch ran (`ok`), or failed and none of it happened.
  virtual void Completed(Work& w, bool ok) = 0;

 protected:
  ~BatchListener() = default;
};

class Batch {
 public:
  explicit Batch(VulkanDevice& vk) : vk_(vk) {}
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // The command pool, the command buffer and fence every batch uses in
  // turn, and the first shared descriptor pool; false with the reason.
  [[nodiscard]] bool Init(std::string* why);
  void Listen(BatchListener* listener) { listener_ = listener; }

  // The open batch for the next work, begun when none is (null when the
  // command buffer cannot begin). A batch past its caps is submitted first.
  [[nodiscard]] Work* Open(DeviceCore& core);
  // A work recorded into the batch (`ok`) or dropped: what it wrote is
  // "device newer" from now on, so the device settles it (submitting the
  // batch) before the bytes are next used. Returns `ok`.
  bool Queued(Work& w, DeviceCore& core, bool ok);
  // Submits the open batch and waits for it; then the read-backs run and
  // what its works made goes. A failed batch is reported (to `core`, or to
  // the next device at hand).
  [[nodiscard]] bool Submit(DeviceCore* core);
  // Hands failures said without a device at hand to one.
  void Report(DeviceCore* core);
  // A failure to hand to the next device at hand.
  void Unreported(std::string what) { unreported_.push_back(std::move(what)); }

  bool IsOpen() const { return work_.open; }
  // Serial of the open (or next) batch.
  u64 Serial() const { return serial_; }
  // Batches submitted (read by the counters' callers without the work lock).
  u64 SubmissionCount() const { return submissions_.load(); }
  // No later work of the batch may reuse a set written so far (a resource
  // or view goes, and a later one may get its handles).
  void ForgetSets() { work_.sets.clear(); }
  // Test hook: the next `n` submissions fail as on a lost device.
  void FailSubmissions(u32 n) { failSubmissions_ = n; }

  // A staging buffer that goes with the batch; null when none could be made.
  [[nodiscard]] Staging* MakeStaging(Work& w, u64 size);
  // Descriptor sets of the stages' layouts (sets[stage]), from the shared
  // pools or a pool of the work's own when they would not fit in one.
  [[nodiscard]] bool AllocateSets(Work& w, const Stages& stages, VkDescriptorSet sets[kDescriptorSets]);

  // Ends the open render pass, its attachments written.
  static void EndPass(Work& w);
  // Before a command outside a render pass: the open pass ends, and what
  // was written before is made visible to what follows.
  static void Outside(Work& w);

 private:
  [[nodiscard]] bool AddSetPool();
  [[nodiscard]] bool Execute(Work& w);
  void Release(Work& w);
  // A staging buffer the batch is done with: kept for a later batch, or
  // destroyed past the spares' cap.
  void Spare(const Staging& s);
  static u32 StagingClass(u64 bytes);

  // A batch is submitted at a flush point, or once it holds this many works,
  // staging bytes or bytes of buffer copies moved from.
  static constexpr u32 kBatchWorks = 4096;
  static constexpr u64 kBatchBytes = u64{64} << 20;
  // Descriptor sets of the works that fit, from shared pools emptied when
  // their batch completed.
  static constexpr u32 kSharedSets = 256;
  static constexpr u32 kSharedDescriptors = 1024;
  // Staging buffers come in sizes of powers of two from this size up, and
  // the ones batches are done with are kept, up to the cap, for later
  // batches: each frame uploads much the same, and making, mapping and
  // freeing a buffer per upload (its pages faulted in anew) cost more than
  // the copies.
  static constexpr u64 kStagingGrain = 4096;
  static constexpr u64 kSpareBytes = u64{64} << 20;

  VulkanDevice& vk_;
  BatchListener* listener_ = nullptr;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkCommandBuffer cmd_ = VK_NULL_HANDLE;  // of every batch, in turn
  VkFence fence_ = VK_NULL_HANDLE;
  std::vector<VkDescriptorPool> setPools_;
  size_t setPoolsUsed_ = 0;  // the pools the open batch allocated from
  static constexpr u32 kStagingSizes = 40;  // kStagingGrain << 0 .. 39
  std::vector<Staging> spares_[kStagingSizes];  // staging buffers no batch uses, by size
  u64 spareBytes_ = 0;
  Work work_;
  u64 serial_ = 1;           // of the open (or next) batch
  std::atomic<u64> submissions_{0};
  u32 failSubmissions_ = 0;  // test hook
  std::vector<std::string> unreported_;  // failures of batches submitted without a device at hand
};

}  // namespace plat::gpu::vkexec
