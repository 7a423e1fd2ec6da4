#pragma once
// The core of the Vulkan executor: the instance and the device it runs on,
// its queue, what the device offers, and memory for buffers and images.
// Made once by Init; every other part of the executor borrows it and makes
// its own objects with it.
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/vulkan/common.h"
#include "platform/gpu/vulkan_executor.h"

namespace plat::gpu::vkexec {

// A host-visible, coherent buffer, mapped for its life.
struct Staging {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  u8* mapped = nullptr;
  u64 size = 0;  // bytes it holds (of a batch's staging buffer: at least those asked for)
};

class VulkanDevice {
 public:
  VulkanDevice() = default;
  ~VulkanDevice();
  VulkanDevice(const VulkanDevice&) = delete;
  VulkanDevice& operator=(const VulkanDevice&) = delete;

  // The instance (with the validation layer and the windows' surface
  // extensions when asked and offered), then the first device with a
  // graphics and compute queue, made with what Direct3D 11 takes for
  // granted where it has it; false with the reason.
  [[nodiscard]] bool Init(const VulkanOptions& options, std::string* why);

  // Warnings and errors of the validation layer since the last call.
  std::vector<std::string> TakeValidationMessages();

  // ---- memory (memory.cpp) ----
  // Memory of a type the requirements allow with the `want` properties.
  [[nodiscard]] bool Allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags want, VkDeviceMemory* memory);
  // Memory for an image, device-local where the device has it, bound to it.
  [[nodiscard]] bool BindImageMemory(VkImage image, VkDeviceMemory* memory);
  // A host-visible, coherent, mapped buffer (at least 16 bytes). On failure
  // what was made is left in the outputs for the caller to destroy.
  [[nodiscard]] bool MakeBuffer(u64 size, VkBufferUsageFlags usage, VkBuffer* buffer, VkDeviceMemory* memory, u8** mapped);
  void DestroyStaging(const Staging& s);

  // Set by Init, then read only.
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceFeatures features{};  // enabled on the device
  VkPhysicalDeviceMemoryProperties memoryProperties{};
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  u32 family = 0;
  std::string name;
  bool surfaces = false;  // window surfaces and swap chains are enabled
  bool feedback = false;  // the device tells pipeline-cache hits
  // Time stamps, where the queue keeps them (a batch writes up to
  // kTimestampSlots, each into a query of its own).
  static constexpr u32 kTimestampSlots = 64;
  VkQueryPool timestamps = VK_NULL_HANDLE;
  u32 timestampBits = 0;
  u64 timestampFrequency = 0;
  // Transform feedback (stream output and DrawAuto), when the device has it.
  bool xfb = false;
  bool xfbDraw = false;
  PFN_vkCmdBindTransformFeedbackBuffersEXT bindXfb = nullptr;
  PFN_vkCmdBeginTransformFeedbackEXT beginXfb = nullptr;
  PFN_vkCmdEndTransformFeedbackEXT endXfb = nullptr;
  PFN_vkCmdDrawIndirectByteCountEXT drawXfb = nullptr;
  u32 maxDivisor = 0;  // 0: no instance step rates other than one
  bool zeroDivisor = false;

 private:
  struct DeviceChoice;

  [[nodiscard]] bool MakeInstance(const VulkanOptions& options, std::string* why);
  [[nodiscard]] bool PickDevice(std::string* why);
  void ChooseFeatures();
  void ChooseExtensions(DeviceChoice& choice);
  [[nodiscard]] bool MakeDevice(DeviceChoice& choice, std::string* why);
  void LoadTransformFeedback();
  void MakeTimestampPool();

  static VkBool32 VKAPI_PTR OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                      const VkDebugUtilsMessengerCallbackDataEXT* data, void* user);

  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  std::vector<VkQueueFamilyProperties> families_;
  std::mutex messageLock_;
  std::vector<std::string> messages_;
};

}  // namespace plat::gpu::vkexec
