// Memory of the executor's buffers and images.
#include <algorithm>
#include <cassert>

#include "platform/gpu/vulkan/device.h"

namespace plat::gpu::vkexec {

// Gives buffers and images their device memory. Allocate takes the first memory type that the
// requirements allow and that has every wanted property; BindImageMemory and MakeBuffer both go
// through it with properties of their own. When either of them returns false, handles already made
// stay in the caller's fields, and the caller destroys them. The device must exist before any of
// this runs.
bool VulkanDevice::Allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags want, VkDeviceMemory* out) {
  assert(device);
  for (u32 i = 0; i < memoryProperties.memoryTypeCount; ++i) {
    if (!(req.memoryTypeBits & (1u << i)) || (memoryProperties.memoryTypes[i].propertyFlags & want) != want) continue;
    VkMemoryAllocateInfo mai{};
    mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    mai.allocationSize = req.size;
    mai.memoryTypeIndex = i;
    return vkAllocateMemory(device, &mai, nullptr, out) == VK_SUCCESS;
  }
  return false;
}

bool VulkanDevice::BindImageMemory(VkImage image, VkDeviceMemory* out) {
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(device, image, &req);
  // Device-local memory is tried first. Zero wanted properties then match any type the image
  // allows, so an image still gets memory when the first try fails.
  return (Allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, out) || Allocate(req, 0, out)) &&
         vkBindImageMemory(device, image, *out, 0) == VK_SUCCESS;
}

bool VulkanDevice::MakeBuffer(u64 size, VkBufferUsageFlags usage, VkBuffer* buffer, VkDeviceMemory* out, u8** mapped) {
  assert(device);
  VkBufferCreateInfo bci{};
  bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  // Vulkan allows no buffer of zero bytes: size 0 becomes 16.
  bci.size = std::max<u64>(size, 16);
  bci.usage = usage;
  if (vkCreateBuffer(device, &bci, nullptr, buffer) != VK_SUCCESS) {
    *buffer = VK_NULL_HANDLE;
    return false;
  }
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(device, *buffer, &req);
  void* p = nullptr;
  // Coherent memory makes writes through the mapped pointer visible to the device without a flush.
  if (!Allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, out)) return false;
  if (vkBindBufferMemory(device, *buffer, *out, 0) != VK_SUCCESS ||
      vkMapMemory(device, *out, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS)
    return false;
  *mapped = static_cast<u8*>(p);
  return true;
}

void VulkanDevice::DestroyStaging(const Staging& s) {
  if (s.buffer) vkDestroyBuffer(device, s.buffer, nullptr);
  if (s.memory) vkFreeMemory(device, s.memory, nullptr);
}

}  // namespace plat::gpu::vkexec
