// Bytes between the resources and their device copies: uploads through
// staging buffers, resolves of multisampled images, and read-backs.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/gpu/vulkan/mirrors.h"

namespace plat::gpu::vkexec {

namespace {

// Bytes of one texel of each aspect of a depth format, as copies between
// buffers and images lay them out.
struct DepthLayout {
  // Zero also marks a colour format: DepthLayoutOf returns an all-zero layout for a format outside
  // its list, and Upload and ReadBack take their colour path when this is 0.
  u32 element = 0;  // bytes of one element in the resource's memory
  u32 depth = 0;    // bytes of the depth aspect's texel
  bool stencil = false;
  u32 stencilByte = 0;  // where the stencil sits in the element
};

DepthLayout DepthLayoutOf(VkFormat f) {
  switch (f) {
    case VK_FORMAT_D16_UNORM: return {2, 2, false, 0};
    case VK_FORMAT_D32_SFLOAT: return {4, 4, false, 0};
    case VK_FORMAT_D24_UNORM_S8_UINT: return {4, 4, true, 3};
    // An element is 8 bytes of which 5 are carried: depth in bytes 0 to 3 and stencil in byte 4.
    // Bytes 5 to 7 are neither packed nor written back by the row functions.
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return {8, 4, true, 4};
    default: return {};
  }
}

// One row of depth texels between the resource's layout (elements with the
// stencil byte inside) and a copy's (depth texels packed, the stencil bytes
// apart). Rows, not texels: a texel's copy of a size known only at run time
// is a call.
void PackDepthRow(const DepthLayout& d, const u8* e, u32 width, u8* depth, u8* stencil) {
  if (!d.stencil) {
    assert(d.element == d.depth);
    std::memcpy(depth, e, u64{width} * d.depth);
    return;
  }
  // Both formats with stencil have 4 bytes of depth, so the loop copies a constant size. For D24
  // those 4 bytes include the stencil in the top byte; a copy into the depth aspect takes the 24
  // depth bits and ignores it.
  assert(d.depth == 4);
  for (u32 x = 0; x < width; ++x, e += d.element) {
    std::memcpy(depth + u64{x} * 4, e, 4);
    stencil[x] = e[d.stencilByte];
  }
}

void UnpackDepthRow(const DepthLayout& d, const u8* depth, const u8* stencil, u32 width, u8* e) {
  if (!d.stencil) {
    assert(d.element == d.depth);
    std::memcpy(e, depth, u64{width} * d.depth);
    return;
  }
  assert(d.depth == 4);
  for (u32 x = 0; x < width; ++x, e += d.element) {
    // The stencil goes in after the depth. The fourth byte of a D24 texel copied out of an image
    // is undefined, so in the other order it would overwrite the stencil in byte 3.
    std::memcpy(e, depth + u64{x} * 4, 4);
    e[d.stencilByte] = stencil[x];
  }
}

// Extent of a subresource's level.
VkExtent3D LevelExtent(const Subresource& s) { return {s.width, s.height, s.depth}; }

}  // namespace

// Copies every subresource's bytes into the image (depth and stencil each
// into their aspect).
bool Mirrors::Upload(Work& w, const Resource* r, Mirror& m) {
  assert(m.image);
  if (m.samples != VK_SAMPLE_COUNT_1_BIT) return UploadMultisampled(w, r, m);
  const DepthLayout depth = DepthLayoutOf(m.format);
  const u32 count = r->SubresourceCount();
  assert(count == m.mips * m.layers || m.volume);
  u64 total = 0;
  // Twice the bytes covers the stencil area, which is reserved even for formats without stencil.
  // D16 at 256x256 has 131072 bytes but takes 131072 + 65536 = 196608 here. The 128 covers the
  // rounding of the two offsets.
  for (u32 i = 0; i < count; ++i) total += ResourceAccess::Sub(r, i).bytes.size() * 2 + 128;
  Staging* st = batch_.MakeStaging(w, total);
  if (!st) return false;
  Transition(w, m, 0, m.mips, 0, m.layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  Batch::Outside(w);
  w.dirty = true;
  std::vector<VkBufferImageCopy> regions;
  u64 at = 0;
  auto region = [&](u32 sub, VkImageAspectFlags aspect, u64 offset) {
    VkBufferImageCopy c{};
    c.bufferOffset = offset;
    // Subresources are numbered mip first, then layer: with 3 mips, subresource 7 is mip 1 of
    // layer 2.
    c.imageSubresource = {aspect, sub % m.mips, sub / m.mips, 1};
    c.imageExtent = LevelExtent(ResourceAccess::Sub(r, sub));
    regions.push_back(c);
  };
  // Offsets are multiples of the texel's bytes and of 16.
  const u32 elem = ElementBits(r->GetFormat()) / 8;
  // A 12-byte element does not divide 16, so it aligns to 48, the least common multiple of both.
  // Elements of 2, 4, 8 or 16 bytes align to 16, and so does an element size that rounds down to
  // 0.
  const u64 align = elem && 16 % elem && elem % 4 == 0 ? u64{elem} * 4 : 16;
  for (u32 i = 0; i < count; ++i) {
    const Subresource& s = ResourceAccess::Sub(r, i);
    const u64 texels = u64{s.width} * s.height * s.depth;
    at = (at + align - 1) / align * align;
    if (depth.element) {
      // Depth texels, then the stencil bytes.
      u64 stencilAt = (at + texels * depth.depth + 15) & ~u64{15};
      // Counts texels through all rows and slices, since the staging copy has no row padding. It
      // indexes both areas: depth at t times the depth size, stencil at t.
      u64 t = 0;
      for (u32 z = 0; z < s.depth; ++z)
        for (u32 y = 0; y < s.height; ++y, t += s.width)
          PackDepthRow(depth, s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch, s.width,
                       st->mapped + at + t * depth.depth, st->mapped + stencilAt + t);
      region(i, VK_IMAGE_ASPECT_DEPTH_BIT, at);
      if (depth.stencil) region(i, VK_IMAGE_ASPECT_STENCIL_BIT, stencilAt);
      // A D24S8 level of 5x3 starting at 0 has 60 bytes of depth, stencil at 64 and ends at 79;
      // the next subresource then starts at 80.
      at = stencilAt + texels;
      continue;
    }
    // Rows tightly packed.
    for (u32 z = 0; z < s.depth; ++z)
      for (u32 y = 0; y < s.rows; ++y)
        std::memcpy(st->mapped + at + (u64{z} * s.rows + y) * s.rowBytes,
                    s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch, s.rowBytes);
    region(i, VK_IMAGE_ASPECT_COLOR_BIT, at);
    at += u64{s.rowBytes} * s.rows * s.depth;
  }
  // Catches an estimate of `total` that no longer matches the layout above. It runs after the
  // bytes were written, so a change to the offsets needs a matching change to the estimate.
  assert(at <= total);
  uploadBytes_ += at;
  vkCmdCopyBufferToImage(w.cmd, st->buffer, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<u32>(regions.size()),
                         regions.data());
  return true;
}

// A multisampled image takes no bytes from a buffer. Its bytes hold equal
// samples (what the device resolved, or clears): all zero (nothing written
// yet), they become a clear; others are refused.
bool Mirrors::UploadMultisampled(Work& w, const Resource* r, Mirror& m) {
  // The scan comes before the first recorded command, so a refusal leaves the layouts and the
  // command buffer untouched.
  for (u32 i = 0; i < r->SubresourceCount(); ++i) {
    const ByteStore& bytes = ResourceAccess::Sub(r, i).bytes;
    if (std::any_of(bytes.begin(), bytes.end(), [](u8 b) { return b != 0; })) return false;
  }
  Transition(w, m, 0, 1, 0, m.layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  Batch::Outside(w);
  w.dirty = true;
  const VkImageSubresourceRange sr{m.aspects, 0, 1, 0, m.layers};
  if (m.aspects == VK_IMAGE_ASPECT_COLOR_BIT) {
    const VkClearColorValue zero{};
    vkCmdClearColorImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &sr);
  } else {
    const VkClearDepthStencilValue zero{};
    vkCmdClearDepthStencilImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &sr);
  }
  return true;
}

VkImage Mirrors::Resolved(Work& w, Mirror& m, u32 layer, u32 width, u32 height) {
  assert(m.samples != VK_SAMPLE_COUNT_1_BIT && m.aspects == VK_IMAGE_ASPECT_COLOR_BIT);
  VkImageCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ici.imageType = VK_IMAGE_TYPE_2D;
  ici.format = m.format;
  ici.extent = {width, height, 1};
  ici.mipLevels = ici.arrayLayers = 1;
  ici.samples = VK_SAMPLE_COUNT_1_BIT;
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  VkImage resolved = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  if (vkCreateImage(vk_.device, &ici, nullptr, &resolved) != VK_SUCCESS) return VK_NULL_HANDLE;
  if (!vk_.BindImageMemory(resolved, &memory)) {
    vkDestroyImage(vk_.device, resolved, nullptr);
    if (memory) vkFreeMemory(vk_.device, memory, nullptr);
    return VK_NULL_HANDLE;
  }
  // From here the work owns the image and its memory. The failures above free what they made
  // themselves because the work does not know of it yet.
  w.images.push_back({resolved, memory});
  Transition(w, m, 0, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  Batch::Outside(w);
  auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = resolved;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                         &b);
  };
  // The old contents are dropped by starting from the undefined layout, which is allowed because
  // the resolve covers the whole image.
  barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
  VkImageResolve rv{};
  rv.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
  rv.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  rv.extent = {width, height, 1};
  vkCmdResolveImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, resolved, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                    &rv);
  // Makes the resolve's writes readable by the copy or blit that follows; the caller gets the
  // image ready as a transfer source and records no barrier of its own.
  barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_ACCESS_TRANSFER_READ_BIT);
  return resolved;
}

// A multisampled image read back: each layer resolved into an image of
// one sample, whose texels go into every sample of the bytes.
void Mirrors::ReadBackMultisampled(Work& w, Resource* r, Mirror& m, u32 firstLayer, u32 layerCount) {
  if (m.aspects != VK_IMAGE_ASPECT_COLOR_BIT) {  // the device copy stays the truth
    batch_.Unreported("the bytes of a multisampled depth buffer are not read back from the Vulkan device");
    return;
  }
  for (u32 layer = firstLayer; layer < firstLayer + layerCount && layer < m.layers; ++layer) {
    const Subresource& s = ResourceAccess::Sub(r, layer);
    const VkImage resolved = Resolved(w, m, layer, s.width, s.height);
    Staging* st = resolved ? batch_.MakeStaging(w, u64{s.rowBytes} * s.rows) : nullptr;
    // A layer that gets no image or no staging buffer is passed over and its bytes stay as they
    // were; the other layers are still read.
    if (!st) continue;
    readBackBytes_ += u64{s.rowBytes} * s.rows * m.samples;
    VkBufferImageCopy c{};
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageExtent = {s.width, s.height, 1};
    vkCmdCopyImageToBuffer(w.cmd, resolved, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st->buffer, 1, &c);
    const u8* src = st->mapped;
    const u32 samples = m.samples;
    // The lambda runs after this function returned, so it holds the mapped address by value and
    // looks the subresource up again instead of keeping references to locals.
    w.afterwards.push_back([r, layer, src, samples] {
      Subresource& s = ResourceAccess::Sub(r, layer);
      // The bytes keep one whole picture per sample, depthPitch apart. With 4 samples the resolved
      // picture is written four times, at 0, 1, 2 and 3 times depthPitch.
      for (u32 smp = 0; smp < samples; ++smp)
        for (u32 y = 0; y < s.rows; ++y)
          std::memcpy(s.bytes.data() + u64{smp} * s.depthPitch + u64{y} * s.rowPitch, src + u64{y} * s.rowBytes, s.rowBytes);
    });
  }
}

void Mirrors::ReadBack(Work& w, Resource* r, u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount) {
  // The resource must already have a copy: `at` throws when there is none.
  Mirror& m = mirrors_.at(r);
  if (m.samples != VK_SAMPLE_COUNT_1_BIT) return ReadBackMultisampled(w, r, m, firstLayer, layerCount);
  if (m.buffer) {
    readBackBytes_ += m.size;
    w.afterwards.push_back([r, &m] {
      ByteStore& bytes = ResourceAccess::Sub(r, 0).bytes;
      std::memcpy(bytes.data(), m.mapped, bytes.size());
    });
    return;
  }
  const DepthLayout depth = DepthLayoutOf(m.format);
  Transition(w, m, firstMip, mipCount, firstLayer, layerCount, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  Batch::Outside(w);
  for (u32 layer = firstLayer; layer < firstLayer + layerCount && layer < m.layers; ++layer)
    for (u32 mip = firstMip; mip < firstMip + mipCount && mip < m.mips; ++mip) {
      const u32 sub = mip + layer * m.mips;
      const Subresource& s = ResourceAccess::Sub(r, sub);
      const u64 texels = u64{s.width} * s.height * s.depth;
      const u64 colourBytes = u64{s.rowBytes} * s.rows * s.depth;
      // Four bytes per texel are assumed for the depth area in either depth size. A 5x3 level
      // gives 60 bytes, stencil at 64 and a buffer of 79; D16 fills just the first 30 of them.
      const u64 stencilAt = (texels * 4 + 15) & ~u64{15};
      Staging* st = batch_.MakeStaging(w, depth.element ? stencilAt + texels : colourBytes);
      if (!st) continue;
      readBackBytes_ += colourBytes;
      VkBufferImageCopy c{};
      c.imageSubresource = {depth.element ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT},
                            mip, layer, 1};
      c.imageExtent = LevelExtent(s);
      vkCmdCopyImageToBuffer(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st->buffer, 1, &c);
      if (depth.stencil) {
        c.bufferOffset = stencilAt;
        c.imageSubresource.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
        vkCmdCopyImageToBuffer(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st->buffer, 1, &c);
      }
      const u8* src = st->mapped;
      w.afterwards.push_back([r, sub, src, depth, stencilAt] {
        Subresource& s = ResourceAccess::Sub(r, sub);
        if (!depth.element) {
          for (u32 z = 0; z < s.depth; ++z)
            for (u32 y = 0; y < s.rows; ++y)
              std::memcpy(s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch,
                          src + (u64{z} * s.rows + y) * s.rowBytes, s.rowBytes);
          return;
        }
        // The same running texel count as in Upload, so the packed rows are taken apart in the
        // order the image copy laid them down.
        u64 t = 0;
        for (u32 z = 0; z < s.depth; ++z)
          for (u32 y = 0; y < s.height; ++y, t += s.width)
            UnpackDepthRow(depth, src + t * depth.depth, src + stencilAt + t, s.width,
                           s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch);
      });
    }
}

}  // namespace plat::gpu::vkexec
