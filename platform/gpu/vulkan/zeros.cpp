// Zero stand-ins for unbound views and constant buffers: Direct3D reads
// zeros through them, and writes through an unbound UAV go nowhere lasting.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/gpu/vulkan/bindings.h"

namespace plat::gpu::vkexec {

namespace {

// The format of a zero resource a descriptor of this data reads.
VkFormat ZeroFormat(DescriptorData data, bool buffer, bool storage) {
  const bool u = data == DescriptorData::Uint, i = data == DescriptorData::Int;
  if (buffer && storage) return u ? VK_FORMAT_R32_UINT : i ? VK_FORMAT_R32_SINT : VK_FORMAT_R32_SFLOAT;
  if (buffer) return u ? VK_FORMAT_R32G32B32A32_UINT : i ? VK_FORMAT_R32G32B32A32_SINT : VK_FORMAT_R32G32B32A32_SFLOAT;
  return u ? VK_FORMAT_R8G8B8A8_UINT : i ? VK_FORMAT_R8G8B8A8_SINT : VK_FORMAT_R8G8B8A8_UNORM;
}

// Transfer writes (the zero fills) before the shaders' accesses.
void ZeroBarrier(Work& w) {
  VkMemoryBarrier mb{};
  mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  mb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  mb.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_UNIFORM_READ_BIT;
  vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb, 0, nullptr, 0,
                       nullptr);
}

}  // namespace

// The zero buffer, filled with zeros again before its first use after a
// work that may have written it as an unbound UAV.
bool Bindings::ZeroBuffer(Work& w) {
  if (!zeroBuffer_) {
    zeroBytes_ = std::min<u64>(65536, vk_.properties.limits.maxUniformBufferRange);
    u8* mapped = nullptr;
    if (!vk_.MakeBuffer(zeroBytes_,
                        VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
                            VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                        &zeroBuffer_, &zeroMemory_, &mapped))
      return false;
    std::memset(mapped, 0, zeroBytes_);
  }
  if (!zeroBufferWritten_) return true;
  zeroBufferWritten_ = false;
  Batch::Outside(w);
  vkCmdFillBuffer(w.cmd, zeroBuffer_, 0, VK_WHOLE_SIZE, 0);
  ZeroBarrier(w);
  return true;
}

// A zero view standing in for an unbound one: a texel-buffer view of the
// zero buffer, or a 1x1 image (six layers for cubes) of the shape, kept
// in the general layout and cleared before its first use and after a
// work that may have written it as an unbound UAV.
bool Bindings::ZeroDescriptor(Work& w, const ShaderDescriptor& d, bool storage, VkDescriptorImageInfo* image,
                              VkBufferView* texel) {
  const VkFormat format = ZeroFormat(d.data, d.shape == DescriptorShape::Buffer, storage);
  if (d.shape == DescriptorShape::Buffer) {
    if (!ZeroBuffer(w)) return false;
    VkBufferView& v = zeroBufferViews_[Key().Add(format).Add(storage).Text()];
    if (!v) {
      VkBufferViewCreateInfo vci{};
      vci.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
      vci.buffer = zeroBuffer_;
      vci.format = format;
      vci.range = VK_WHOLE_SIZE;
      if (vkCreateBufferView(vk_.device, &vci, nullptr, &v) != VK_SUCCESS) v = VK_NULL_HANDLE;
    }
    *texel = v;
    zeroBufferWritten_ |= storage;
    return v != VK_NULL_HANDLE;
  }
  VkImageType imageType = VK_IMAGE_TYPE_2D;
  VkImageViewType viewType;
  VkImageCreateFlags flags = 0;
  u32 layers = 1;
  switch (d.shape) {
    case DescriptorShape::Texture1D: imageType = VK_IMAGE_TYPE_1D, viewType = VK_IMAGE_VIEW_TYPE_1D; break;
    case DescriptorShape::Texture1DArray: imageType = VK_IMAGE_TYPE_1D, viewType = VK_IMAGE_VIEW_TYPE_1D_ARRAY; break;
    case DescriptorShape::Texture2D: viewType = VK_IMAGE_VIEW_TYPE_2D; break;
    case DescriptorShape::Texture2DArray: viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY; break;
    case DescriptorShape::Texture3D: imageType = VK_IMAGE_TYPE_3D, viewType = VK_IMAGE_VIEW_TYPE_3D; break;
    case DescriptorShape::TextureCube: viewType = VK_IMAGE_VIEW_TYPE_CUBE, layers = 6, flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT; break;
    case DescriptorShape::TextureCubeArray:
      if (!vk_.features.imageCubeArray) return false;
      viewType = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY, layers = 6, flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
      break;
    case DescriptorShape::Texture2DMS: viewType = VK_IMAGE_VIEW_TYPE_2D; break;
    case DescriptorShape::Texture2DMSArray: viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY; break;
    default: return false;
  }
  const bool multisampled = d.shape == DescriptorShape::Texture2DMS || d.shape == DescriptorShape::Texture2DMSArray;
  if (multisampled && storage) return false;  // Direct3D 11 has no multisampled UAVs
  auto [it, fresh] = zeroImages_.try_emplace(Key().Add(d.shape).Add(format).Text());
  ZeroImage& z = it->second;
  if (fresh) {
    VkImageCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ici.flags = flags;
    ici.imageType = imageType;
    ici.format = format;
    ici.extent = {1, 1, 1};
    ici.mipLevels = 1;
    ici.arrayLayers = layers;
    ici.samples = multisampled ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;  // any count reads the same zeros
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (!multisampled) ici.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    VkImageFormatProperties props;
    if (vkGetPhysicalDeviceImageFormatProperties(vk_.physical, format, imageType, ici.tiling, ici.usage, flags, &props) !=
            VK_SUCCESS ||
        !(props.sampleCounts & ici.samples))
      return false;
    if (vkCreateImage(vk_.device, &ici, nullptr, &z.image) != VK_SUCCESS) {
      z.image = VK_NULL_HANDLE;
      return false;
    }
    if (!vk_.BindImageMemory(z.image, &z.memory)) return false;
    z.view = CreateImageView(z.image, viewType, format, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers, VkComponentMapping{});
  }
  if (!z.view) return false;
  if (z.written) {
    z.written = false;
    Batch::Outside(w);
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;  // cleared anyway
    b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = z.image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
    vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                         1, &b);
    const VkClearColorValue zero{};
    vkCmdClearColorImage(w.cmd, z.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &b.subresourceRange);
    ZeroBarrier(w);
  }
  z.written |= storage;
  image->imageView = z.view;
  image->imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  return true;
}

}  // namespace plat::gpu::vkexec
