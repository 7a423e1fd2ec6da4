// Batches of works: recording, submission at flush points, and what goes
// with each batch once it completed.
#include "platform/gpu/vulkan/batch.h"

#include <algorithm>
#include <cassert>
#include <map>

namespace plat::gpu::vkexec {

Batch::~Batch() {
  if (!vk_.device) return;
  assert(!work_.open);  // the executor submitted it before its end
  for (const std::vector<Staging>& spares : spares_)
    for (const Staging& s : spares) vk_.DestroyStaging(s);
  if (fence_) vkDestroyFence(vk_.device, fence_, nullptr);
  for (VkDescriptorPool p : setPools_) vkDestroyDescriptorPool(vk_.device, p, nullptr);
  if (pool_) vkDestroyCommandPool(vk_.device, pool_, nullptr);
}

bool Batch::Init(std::string* why) {
  assert(vk_.device && !pool_);  // once, on a device
  VkCommandPoolCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = vk_.family;
  if (vkCreateCommandPool(vk_.device, &pci, nullptr, &pool_) != VK_SUCCESS) {
    pool_ = VK_NULL_HANDLE;
    return Fail(why, "no command pool");
  }
  VkCommandBufferAllocateInfo cai{};
  cai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  cai.commandPool = pool_;
  cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cai.commandBufferCount = 1;
  if (vkAllocateCommandBuffers(vk_.device, &cai, &cmd_) != VK_SUCCESS) {
    cmd_ = VK_NULL_HANDLE;
    return Fail(why, "no command buffer");
  }
  VkFenceCreateInfo fci{};
  fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  if (vkCreateFence(vk_.device, &fci, nullptr, &fence_) != VK_SUCCESS) {
    fence_ = VK_NULL_HANDLE;
    return Fail(why, "no fence");
  }
  if (!AddSetPool()) return Fail(why, "no descriptor pool");
  return true;
}

Work* Batch::Open(DeviceCore& core) {
  Work& w = work_;
  assert(w.written.empty());  // the last work was queued or dropped
  w.written.clear();
  if (w.open && (w.works >= kBatchWorks || w.stagingBytes >= kBatchBytes || w.retiredBytes >= kBatchBytes))
    (void)Submit(&core);
  if (w.open) return &w;
  assert(w.staging.empty() && w.afterwards.empty() && w.newer.empty());  // the last batch's end released them
  if (vkResetFences(vk_.device, 1, &fence_) != VK_SUCCESS || vkResetCommandBuffer(cmd_, 0) != VK_SUCCESS) return nullptr;
  w.cmd = cmd_;
  w.fence = fence_;
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (vkBeginCommandBuffer(w.cmd, &bi) != VK_SUCCESS) return nullptr;
  w.open = true;
  w.dirty = true;  // earlier batches' writes are seen by this one's first work
  return &w;
}

void Batch::EndPass(Work& w) {
  if (!w.pass) return;
  assert(w.open);
  vkCmdEndRenderPass(w.cmd);
  w.pass = VK_NULL_HANDLE;
  w.framebuffer = VK_NULL_HANDLE;
  w.dirty = true;
}

// On a CPU device each barrier waits for the work before it, so they come
// only when something was written since the last.
void Batch::Outside(Work& w) {
  assert(w.open);  // commands go into an open batch only
  EndPass(w);
  if (!w.dirty) return;
  w.dirty = false;
  VkMemoryBarrier mb{};
  mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  mb.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT;
  mb.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT,
                       VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb, 0, nullptr, 0, nullptr);
}

bool Batch::Queued(Work& w, DeviceCore& core, bool ok) {
  assert(&w == &work_);
  if (ok) {
    assert(w.open);
    for (Resource* r : w.written) {
      if (ResourceAccess::DeviceNewer(r)) continue;
      ResourceAccess::SetDeviceNewer(r, true);
      w.newer.push_back(r);
    }
    ++w.works;
  }
  w.written.clear();
  Report(&core);
  return ok;
}

void Batch::Report(DeviceCore* core) {
  if (!core || unreported_.empty()) return;
  for (std::string& m : unreported_) core->Message(std::move(m));
  unreported_.clear();
}

bool Batch::Submit(DeviceCore* core) {
  Work& w = work_;
  if (!w.open) {
    Report(core);
    return true;
  }
  ++submissions_;
  const bool ok = Execute(w);
  if (ok) {
    for (auto& f : w.afterwards) f();
  } else {
    vkDeviceWaitIdle(vk_.device);
  }
  if (listener_) listener_->Completed(w, ok);
  std::vector<std::function<void()>> redo;
  if (!ok) {
    // What the batch would have written is not on the device: the bytes
    // stay the truth.
    for (Resource* r : w.newer) ResourceAccess::SetDeviceNewer(r, false);
    redo.swap(w.redo);
    unreported_.push_back("a batch of " + std::to_string(w.works) + " works failed on the Vulkan device: what it drew is lost");
  }
  Release(w);
  ++serial_;
  for (auto& f : redo) f();
  Report(core);
  return ok;
}

// Ends the command buffer (what the works wrote made visible to the host),
// submits it and waits for it.
bool Batch::Execute(Work& w) {
  Outside(w);
  VkMemoryBarrier mb{};
  mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  mb.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  mb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0,
                       nullptr);
  bool ok = vkEndCommandBuffer(w.cmd) == VK_SUCCESS;
  if (ok && failSubmissions_) {
    --failSubmissions_;
    ok = false;
  }
  if (!ok) return false;
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &w.cmd;
  const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
  if (w.wait) {
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &w.wait;
    si.pWaitDstStageMask = &waitStage;
  }
  if (w.signal) {
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &w.signal;
  }
  return vkQueueSubmit(vk_.queue, 1, &si, w.fence) == VK_SUCCESS &&
         vkWaitForFences(vk_.device, 1, &w.fence, VK_TRUE, ~u64{0}) == VK_SUCCESS;
}

// What the batch's works made goes; the shared descriptor pools are empty
// again, and the next batch begins from nothing.
void Batch::Release(Work& w) {
  for (const Staging& s : w.staging) Spare(s);
  for (const auto& [image, memory] : w.images) {
    vkDestroyImage(vk_.device, image, nullptr);
    vkFreeMemory(vk_.device, memory, nullptr);
  }
  for (VkDescriptorPool p : w.pools) vkDestroyDescriptorPool(vk_.device, p, nullptr);
  for (VkBufferView v : w.oldViews) vkDestroyBufferView(vk_.device, v, nullptr);
  for (size_t i = 0; i < setPoolsUsed_; ++i) (void)vkResetDescriptorPool(vk_.device, setPools_[i], 0);
  setPoolsUsed_ = 0;
  const VkCommandBuffer cmd = w.cmd;
  const VkFence fence = w.fence;
  w = Work{};
  w.cmd = cmd;
  w.fence = fence;
}

// The size class of a staging buffer of `bytes`: the least k with
// kStagingGrain << k >= bytes (the last class holds every larger size).
u32 Batch::StagingClass(u64 bytes) {
  u32 k = 0;
  while (k + 1 < kStagingSizes && (kStagingGrain << k) < bytes) ++k;
  return k;
}

Staging* Batch::MakeStaging(Work& w, u64 size) {
  w.stagingBytes += size;
  const u32 k = StagingClass(size);
  const u64 size2 = std::max(kStagingGrain << k, size);
  Staging s;
  bool ok = true;
  if (!spares_[k].empty() && spares_[k].back().size >= size) {
    s = spares_[k].back();  // the one most recently used
    spares_[k].pop_back();
    spareBytes_ -= s.size;
  } else {
    ok = vk_.MakeBuffer(size2, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, &s.buffer, &s.memory,
                        &s.mapped);
    s.size = ok ? size2 : 0;
  }
  w.staging.push_back(s);
  return ok ? &w.staging.back() : nullptr;
}

void Batch::Spare(const Staging& s) {
  if (!s.mapped || s.size == 0 || spareBytes_ + s.size > kSpareBytes) {
    vk_.DestroyStaging(s);
    return;
  }
  spares_[StagingClass(s.size)].push_back(s);
  spareBytes_ += s.size;
}

// One more shared descriptor pool.
bool Batch::AddSetPool() {
  std::vector<VkDescriptorPoolSize> sizes;
  for (VkDescriptorType t : {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                             VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
                             VK_DESCRIPTOR_TYPE_STORAGE_IMAGE})
    sizes.push_back({t, kSharedDescriptors});
  VkDescriptorPoolCreateInfo dpci{};
  dpci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  dpci.maxSets = kSharedSets;
  dpci.poolSizeCount = static_cast<u32>(sizes.size());
  dpci.pPoolSizes = sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (vkCreateDescriptorPool(vk_.device, &dpci, nullptr, &pool) != VK_SUCCESS) return false;
  setPools_.push_back(pool);
  return true;
}

bool Batch::AllocateSets(Work& w, const Stages& stages, VkDescriptorSet sets[kDescriptorSets]) {
  assert(w.open && stages.size() <= kDescriptorSets);
  std::map<VkDescriptorType, u32> counts;
  for (const auto& [s, e] : stages)
    for (const ShaderDescriptor& d : e->descriptors) counts[DescriptorType(d)] += d.count;
  auto allocate = [&](VkDescriptorPool pool) {
    for (const auto& [s, e] : stages) {
      VkDescriptorSetAllocateInfo ai{};
      ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
      ai.descriptorPool = pool;
      ai.descriptorSetCount = 1;
      ai.pSetLayouts = &e->setLayout;
      if (vkAllocateDescriptorSets(vk_.device, &ai, &sets[static_cast<u32>(s)]) != VK_SUCCESS) return false;
    }
    return true;
  };
  // A pool of the work's own when its sets would not fit in a shared one.
  if (stages.size() > kSharedSets ||
      std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.second > kSharedDescriptors; })) {
    std::vector<VkDescriptorPoolSize> sizes;
    for (auto [type, n] : counts) sizes.push_back({type, n});
    VkDescriptorPoolCreateInfo dpci{};
    dpci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    dpci.maxSets = static_cast<u32>(stages.size());
    dpci.poolSizeCount = static_cast<u32>(sizes.size());
    dpci.pPoolSizes = sizes.data();
    VkDescriptorPool own = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(vk_.device, &dpci, nullptr, &own) != VK_SUCCESS) return false;
    w.pools.push_back(own);
    return allocate(own);
  }
  // The shared pool in use, else the next one (made when there is none).
  size_t at = setPoolsUsed_ ? setPoolsUsed_ - 1 : 0;
  for (;; ++at) {
    const bool empty = at >= setPoolsUsed_;
    if (at == setPools_.size() && !AddSetPool()) return false;
    setPoolsUsed_ = std::max(setPoolsUsed_, at + 1);
    if (allocate(setPools_[at])) return true;
    if (empty) return false;  // an empty pool cannot hold them: none will
  }
}

}  // namespace plat::gpu::vkexec
