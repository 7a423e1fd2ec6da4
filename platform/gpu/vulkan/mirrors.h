#pragma once
// Device copies of resources ("mirrors"): buffers host-visible and mapped,
// textures as images in their Vulkan format with a layout per subresource.
// A copy is uploaded again only when its resource's version moved; what the
// device wrote is read back into the bytes when the device settles it.
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/vulkan/batch.h"

namespace plat::gpu::vkexec {

// The device copy of a resource.
struct Mirror {
  VkBuffer buffer = VK_NULL_HANDLE;  // buffers: host-visible, mapped
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  u8* mapped = nullptr;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspects = 0;
  u32 mips = 1, layers = 1;
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  bool volume = false;                 // 3-D: a view's W slices are one subresource per mip
  std::vector<VkImageLayout> layouts;  // per subresource (mip + layer * mips)
  u64 version = 0;                     // of the bytes last uploaded
  u64 batch = 0;                       // serial of the last batch that used it
  // Buffers: written again while a queued work reads them, the copy moves
  // to a fresh buffer (a spare one when it has some) and the old one is
  // kept until the batch completed.
  VkBufferUsageFlags usage = 0;
  u64 size = 0;
  std::vector<Staging> spares;
};

// Per stream-output buffer: its filled-size counter on the device, and
// the SOSetTargets call that last bound it to a draw.
struct XfbCounter {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  u64 serial = 0;
  u64 batch = 0;  // serial of the last batch that used it
};

class Mirrors final : public BatchListener {
 public:
  Mirrors(VulkanDevice& vk, Batch& batch) : vk_(vk), batch_(batch) {}
  ~Mirrors();
  Mirrors(const Mirrors&) = delete;
  Mirrors& operator=(const Mirrors&) = delete;

  // The resource's device copy, made or brought up to date with its bytes
  // in the open batch; null when none could be made.
  [[nodiscard]] Mirror* Use(Work& w, Resource* r);
  // The copy as it is (null: none yet).
  Mirror* Find(const Resource* r);
  // A texture's copy as it is, or a new image without its bytes (`*fresh`)
  // for a clear that may write all of it; null for buffers and textures
  // without a Vulkan image.
  [[nodiscard]] Mirror* ImageFor(const Resource* r, bool* fresh);
  // The new copy holds the resource's bytes already (a clear writes all of
  // it): no upload; a failed batch uploads them after all.
  void TakeAsCurrent(Work& w, Mirror& m, const Resource* r);
  // Drops the copy and the stream-output counter of a resource (after the
  // work queued on them ran).
  void Drop(const Resource* r);
  // Whether the open batch holds work that uses the resource's copy.
  bool QueuedUse(const Resource* r) const;
  // The filled-size counter of a stream-output buffer (zero when new).
  [[nodiscard]] XfbCounter* CounterOf(const Resource* r);

  // Records layout changes of the subresources that are not in `layout`.
  void Transition(Work& w, Mirror& m, u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount, VkImageLayout layout);
  // A layer of a multisampled colour image resolved (as `ResolveSubresource`
  // does) into an image of one sample, in the transfer-source layout; it
  // goes when the batch completed. Null when none could be made.
  VkImage Resolved(Work& w, Mirror& m, u32 layer, u32 width, u32 height);
  // Copies subresources of the copy back into the resource's bytes once
  // the batch completed. The bytes then match the copy: its version stays.
  void ReadBack(Work& w, Resource* r, u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount);

  // Uploads that found their copy out of date.
  u64 UploadCount() const { return uploads_.load(); }
  // Bytes read back into resources.
  u64 ReadBackBytes() const { return readBackBytes_.load(); }
  // Bytes written into device copies from this side (whole uploads and
  // the boxes of region writes).
  u64 UploadBytes() const { return uploadBytes_.load(); }
  void CountUpload(u64 bytes) { uploadBytes_ += bytes; }

  // The batch ran: moved-from buffers become spares. It failed: layouts and
  // versions go back to what they were before it, and what it wrote is
  // uploaded again from the bytes.
  void Completed(Work& w, bool ok) override;

 private:
  [[nodiscard]] bool MakeBufferMirror(const Resource* r, Mirror& m);
  [[nodiscard]] bool MakeImageMirror(const Resource* r, Mirror& m);
  void Destroy(Mirror& m);
  void DestroyCounter(XfbCounter& c);
  [[nodiscard]] bool Rename(Work& w, const Resource* r, Mirror& m);
  // transfer.cpp
  [[nodiscard]] bool Upload(Work& w, const Resource* r, Mirror& m);
  [[nodiscard]] bool UploadMultisampled(Work& w, const Resource* r, Mirror& m);
  void ReadBackMultisampled(Work& w, Resource* r, Mirror& m, u32 firstLayer, u32 layerCount);

  // Spare buffers a copy keeps for its next moves, in bytes.
  static constexpr u64 kSpareBytes = u64{16} << 20;

  VulkanDevice& vk_;
  Batch& batch_;
  std::unordered_map<const Resource*, Mirror> mirrors_;
  std::unordered_map<const Resource*, XfbCounter> counters_;  // of stream-output buffers
  std::atomic<u64> uploads_{0};
  std::atomic<u64> readBackBytes_{0};
  std::atomic<u64> uploadBytes_{0};
};

}  // namespace plat::gpu::vkexec
