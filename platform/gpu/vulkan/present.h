#pragma once
// Presentation to windows: each window's surface gets a swap chain at the
// window's size, made again when the size, the back buffer's sRGB-ness or
// the sync interval changes or the chain went out of date; the back
// buffer's device copy is blitted (scaled) into the next image and
// presented with the frame's batch.
#include <unordered_map>
#include <vector>

#include "platform/gpu/vulkan/mirrors.h"

namespace plat::gpu::vkexec {

class Presenter {
 public:
  Presenter(VulkanDevice& vk, Batch& batch, Mirrors& mirrors) : vk_(vk), batch_(batch), mirrors_(mirrors) {}
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // As VulkanExecutor::PresentToWindow.
  [[nodiscard]] bool Present(DeviceCore& core, Resource* backBuffer, const void* owner, const SurfaceMaker& makeSurface,
                             bool vsync);
  // Drops the swap chain and surface kept for `owner`.
  void Forget(const void* owner);

 private:
  // A window's surface and swap chain.
  struct WindowChain {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    bool srgb = false;  // the images' format is sRGB, as the back buffer's
    bool vsync = true;
    bool stale = false;   // made again before the next present
    bool failed = false;  // no surface, or the device cannot present to it
    std::vector<VkImage> images;
    VkSemaphore acquired = VK_NULL_HANDLE;
    std::vector<VkSemaphore> done;  // per image: its blit finished
  };

  enum class Acquired { Image, Minimised, Failed };
  // The next image of the window's chain (made again when stale, out of
  // date or of another size, sync interval or sRGB-ness) in `*index`.
  [[nodiscard]] Acquired Acquire(DeviceCore& core, WindowChain& c, Resource* backBuffer, bool vsync, u32* index);
  // Records the blit of the back buffer's copy into the chain's image.
  [[nodiscard]] bool RecordBlit(Work& w, WindowChain& c, Resource* backBuffer, u32 index);
  void DestroyChain(WindowChain& c, bool surface);
  [[nodiscard]] bool MakeChain(DeviceCore& core, WindowChain& c, const VkSurfaceCapabilitiesKHR& caps, VkExtent2D extent,
                               bool srgb, bool vsync);

  VulkanDevice& vk_;
  Batch& batch_;
  Mirrors& mirrors_;
  std::unordered_map<const void*, WindowChain> windows_;  // by owner
};

}  // namespace plat::gpu::vkexec
