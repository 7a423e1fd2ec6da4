// Device copies of resources: making them, keeping them current, layouts,
// and what a batch's end changes of them.
#include "platform/gpu/vulkan/mirrors.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/gpu/vulkan_mapping.h"

namespace plat::gpu::vkexec {

// Keeps one device copy per resource and one counter per stream-output buffer, found by the
// resource's address. Use makes a copy on demand, stamps it with the batch's serial and uploads
// the bytes when the versions differ. Before a version or layout changes, the old value is saved
// in the Work, and Completed puts it back if the batch fails. A buffer written while queued work
// may read it goes through Rename, and Completed keeps or destroys the buffer it left. The Work
// points at copies, so a copy must stay until the batch that uses it has ended.
Mirrors::~Mirrors() {
  if (!vk_.device) return;
  for (auto& [r, m] : mirrors_) Destroy(m);
  for (auto& [r, c] : counters_) DestroyCounter(c);
}

Mirror* Mirrors::Use(Work& w, Resource* r) {
  assert(w.open);
  auto [it, fresh] = mirrors_.try_emplace(r);
  Mirror& m = it->second;
  // A failed maker can leave a handle behind, so Destroy releases what exists. The entry goes as
  // well, and the next call tries again.
  if (fresh && !(r->GetType() == ResourceDimension::Buffer ? MakeBufferMirror(r, m) : MakeImageMirror(r, m))) {
    Destroy(m);
    mirrors_.erase(it);
    return nullptr;
  }
  // Read before the stamp on the next line: it tells whether this batch already uses the copy.
  // With the order swapped, every out-of-date buffer would look queued and be renamed.
  const bool queued = m.batch == batch_.Serial();
  m.batch = batch_.Serial();
  const u64 version = ResourceAccess::Version(r);
  if (m.version == version) return &m;
  assert(!ResourceAccess::DeviceNewer(r));  // the bytes changed after the resource was settled
  if (m.buffer && queued && !Rename(w, r, m)) return nullptr;
  ++uploads_;
  // Saves the version to go back to if the batch fails. A copy at version 3, brought to 4 and then
  // to 5 in one batch, leaves 3 and 4 in the list.
  w.versions.push_back({&m, m.version});
  m.version = version;
  if (m.buffer) {
    const ByteStore& bytes = ResourceAccess::Sub(r, 0).bytes;
    assert(bytes.size() <= m.size);
    // The memory is mapped, so no command is recorded. All bytes are written, because after a
    // rename the buffer holds older contents or none.
    std::memcpy(m.mapped, bytes.data(), bytes.size());
    uploadBytes_ += bytes.size();
    return &m;
  }
  return Upload(w, r, m) ? &m : nullptr;
}

Mirror* Mirrors::Find(const Resource* r) {
  auto it = mirrors_.find(r);
  return it == mirrors_.end() ? nullptr : &it->second;
}

Mirror* Mirrors::ImageFor(const Resource* r, bool* fresh) {
  auto [it, made] = mirrors_.try_emplace(r);
  *fresh = made;
  // Only an entry made by this call is built here. An existing buffer entry passes this test and
  // gives null at the end, since it has no image.
  if (made && (r->GetType() == ResourceDimension::Buffer || !MakeImageMirror(r, it->second))) {
    Destroy(it->second);
    mirrors_.erase(it);
    return nullptr;
  }
  return it->second.image ? &it->second : nullptr;
}

void Mirrors::TakeAsCurrent(Work& w, Mirror& m, const Resource* r) {
  assert(m.version == 0 && m.batch == 0);  // a copy nothing used yet
  // The saved version is the 0 of a new copy. Going back to it after a failed batch brings on the
  // upload that is skipped now.
  w.versions.push_back({&m, m.version});
  m.version = ResourceAccess::Version(r);
}

void Mirrors::Drop(const Resource* r) {
  assert(!QueuedUse(r));  // the work that uses it ran first
  if (auto c = counters_.find(r); c != counters_.end()) {
    DestroyCounter(c->second);
    counters_.erase(c);
  }
  auto it = mirrors_.find(r);
  if (it == mirrors_.end()) return;
  Destroy(it->second);
  mirrors_.erase(it);
}

bool Mirrors::QueuedUse(const Resource* r) const {
  // The stamps below mean queued work only while a batch is open.
  if (!batch_.IsOpen()) return false;
  auto m = mirrors_.find(r);
  auto c = counters_.find(r);
  return (m != mirrors_.end() && m->second.batch == batch_.Serial()) ||
         (c != counters_.end() && c->second.batch == batch_.Serial());
}

XfbCounter* Mirrors::CounterOf(const Resource* r) {
  auto [it, fresh] = counters_.try_emplace(r);
  XfbCounter& c = it->second;
  if (fresh) {
    u8* mapped = nullptr;
    // One 32-bit byte count. The counter usage lets transform feedback save and resume its
    // position here, and the indirect usage lets a draw derive its vertex count from it.
    if (!vk_.MakeBuffer(4,
                        VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_COUNTER_BUFFER_BIT_EXT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                            VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                        &c.buffer, &c.memory, &mapped)) {
      DestroyCounter(c);
      counters_.erase(it);
      return nullptr;
    }
    std::memset(mapped, 0, 4);
  }
  c.batch = batch_.Serial();
  return &c;
}

void Mirrors::Transition(Work& w, Mirror& m, u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount,
                         VkImageLayout layout) {
  assert(m.image && m.layouts.size() == size_t{m.mips} * m.layers);
  std::vector<VkImageMemoryBarrier> barriers;
  // Ranges end at the copy's own mips and layers: with 3 mips, first mip 1 and a count of 5 give
  // mips 1 and 2.
  for (u32 layer = firstLayer; layer < firstLayer + layerCount && layer < m.layers; ++layer)
    for (u32 mip = firstMip; mip < firstMip + mipCount && mip < m.mips; ++mip) {
      VkImageLayout& now = m.layouts[mip + size_t{layer} * m.mips];
      if (now == layout) continue;
      // The whole layout list is saved once per copy and batch, ahead of the first change. A
      // second save would hold layouts that this batch itself had set.
      if (std::none_of(w.layouts.begin(), w.layouts.end(), [&](const auto& saved) { return saved.first == &m; }))
        w.layouts.push_back({&m, m.layouts});
      VkImageMemoryBarrier b{};
      b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
      b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
      b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
      // For a new image this is UNDEFINED, which lets the driver discard the contents; there are
      // none yet.
      b.oldLayout = now;
      b.newLayout = layout;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = m.image;
      b.subresourceRange = {m.aspects, mip, 1, layer, 1};
      barriers.push_back(b);
      now = layout;
    }
  if (barriers.empty()) return;
  // Vulkan allows no layout change inside a render pass, so this comes before the barrier. A call
  // that changes nothing has returned already and does not disturb the recording.
  Batch::Outside(w);
  vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                       nullptr, static_cast<u32>(barriers.size()), barriers.data());
}

void Mirrors::Completed(Work& w, bool ok) {
  if (!ok) {
    // Both lists are undone from the back, so the oldest saved value is written last and stays:
    // versions 3 and 4 in the list end as 3.
    for (auto it = w.layouts.rbegin(); it != w.layouts.rend(); ++it) it->first->layouts = it->second;
    for (auto it = w.versions.rbegin(); it != w.versions.rend(); ++it) it->first->version = it->second;
    // What the batch would have written is not on the device: the bytes
    // go up again.
    for (Resource* r : w.newer)
      if (auto m = mirrors_.find(r); m != mirrors_.end()) m->second.version = ~u64{0};
  }
  for (const auto& [r, s] : w.retired) {
    auto m = mirrors_.find(r);
    // Old buffers become spares while the copy's total stays within kSpareBytes. At 4 MiB each
    // that is four spares; a 20 MiB buffer keeps none. If the resource has no copy any more, the
    // buffer is destroyed.
    if (m != mirrors_.end() && (m->second.spares.size() + 1) * m->second.size <= kSpareBytes) m->second.spares.push_back(s);
    else vk_.DestroyStaging(s);
  }
}

bool Mirrors::MakeBufferMirror(const Resource* r, Mirror& m) {
  const UINT bind = r->GetBindFlags();
  VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (bind & BIND_VERTEX_BUFFER) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (bind & BIND_INDEX_BUFFER) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (bind & BIND_CONSTANT_BUFFER) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (bind & BIND_SHADER_RESOURCE) usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
  if (bind & BIND_UNORDERED_ACCESS) usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
  if ((bind & BIND_STREAM_OUTPUT) && vk_.xfb) usage |= VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_BUFFER_BIT_EXT;
  // Kept with the size for Rename, whose new buffers must match this one.
  m.usage = usage;
  m.size = ResourceAccess::Sub(r, 0).bytes.size();
  return vk_.MakeBuffer(m.size, usage, &m.buffer, &m.memory, &m.mapped);
}

bool Mirrors::MakeImageMirror(const Resource* r, Mirror& m) {
  const UINT bind = r->GetBindFlags();
  m.format = vkmap::ImageFormat(r->GetFormat(), bind);
  // Nothing is made yet at this point, so the caller's Destroy finds only null handles.
  if (m.format == VK_FORMAT_UNDEFINED) return false;
  m.aspects = vkmap::Aspects(m.format);
  const bool depth = m.aspects != VK_IMAGE_ASPECT_COLOR_BIT;
  const bool volume = r->GetType() == ResourceDimension::Texture3D;
  if (r->GetSampleCount() > 1 && volume) return false;
  // Vulkan's sample bits equal their counts, so 4 samples cast to the 4-sample bit.
  m.samples = static_cast<VkSampleCountFlagBits>(r->GetSampleCount());
  m.mips = r->GetMipLevels();
  m.volume = volume;
  // The W slices of a volume are its depth, not layers, so a volume tracks one layout per mip.
  m.layers = volume ? 1 : r->GetArraySize();
  // A new image starts in the UNDEFINED layout; the list must say so for the first transition to
  // name the right old layout.
  m.layouts.assign(size_t{m.mips} * m.layers, VK_IMAGE_LAYOUT_UNDEFINED);
  VkImageCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ici.flags = depth ? 0 : VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;  // views in other formats of the group
  if (ResourceAccess::Misc(r) & RESOURCE_MISC_TEXTURECUBE) ici.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  // Render targets of 3-D textures are 2-D views of W slices.
  if (volume && (bind & BIND_RENDER_TARGET)) ici.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
  ici.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  ici.format = m.format;
  ici.extent = {r->Width(), r->Height(), volume ? r->Depth() : 1};
  ici.mipLevels = m.mips;
  ici.arrayLayers = m.layers;
  ici.samples = m.samples;
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (bind & BIND_SHADER_RESOURCE) ici.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (bind & BIND_RENDER_TARGET) ici.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (bind & BIND_DEPTH_STENCIL) ici.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (bind & BIND_UNORDERED_ACCESS) ici.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
  VkImageFormatProperties props;
  // Creating an image with an unsupported mix of format, usage and flags is invalid, so the device
  // is asked first, sample count included.
  if (vkGetPhysicalDeviceImageFormatProperties(vk_.physical, ici.format, ici.imageType, ici.tiling, ici.usage, ici.flags,
                                               &props) != VK_SUCCESS ||
      !(props.sampleCounts & ici.samples))
    return false;
  if (vkCreateImage(vk_.device, &ici, nullptr, &m.image) != VK_SUCCESS) {
    m.image = VK_NULL_HANDLE;
    return false;
  }
  return vk_.BindImageMemory(m.image, &m.memory);
}

// Leaves the handles as they are, so a copy is finished after this: callers erase the entry, or
// are the destructor.
void Mirrors::Destroy(Mirror& m) {
  for (const Staging& s : m.spares) vk_.DestroyStaging(s);
  m.spares.clear();
  if (m.buffer) vkDestroyBuffer(vk_.device, m.buffer, nullptr);
  if (m.image) vkDestroyImage(vk_.device, m.image, nullptr);
  if (m.memory) vkFreeMemory(vk_.device, m.memory, nullptr);
}

void Mirrors::DestroyCounter(XfbCounter& c) {
  if (c.buffer) vkDestroyBuffer(vk_.device, c.buffer, nullptr);
  if (c.memory) vkFreeMemory(vk_.device, c.memory, nullptr);
}

// Moves a buffer's copy to a fresh buffer: queued work keeps reading the
// old one, which becomes a spare once the batch completed.
bool Mirrors::Rename(Work& w, const Resource* r, Mirror& m) {
  assert(m.buffer);
  Staging fresh;
  if (!m.spares.empty()) {
    // Spares came from this same copy, so size and usage fit and any of them will do.
    fresh = m.spares.back();
    m.spares.pop_back();
  } else if (!vk_.MakeBuffer(m.size, m.usage, &fresh.buffer, &fresh.memory, &fresh.mapped)) {
    vk_.DestroyStaging(fresh);
    return false;
  }
  // The old handles are saved before the lines below replace them; from here on the Work holds
  // them until Completed.
  w.retired.push_back({r, {m.buffer, m.memory, m.mapped}});
  w.retiredBytes += m.size;
  m.buffer = fresh.buffer;
  m.memory = fresh.memory;
  m.mapped = fresh.mapped;
  return true;
}

}  // namespace plat::gpu::vkexec
