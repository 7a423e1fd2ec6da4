// Presentation of back buffers to the windows' surfaces.
#include "platform/gpu/vulkan/present.h"

#include <algorithm>
#include <cassert>

namespace plat::gpu::vkexec {

// With no device there can be nothing to destroy through it; otherwise each window gives up its
// swap chain, its semaphores and its surface.
Presenter::~Presenter() {
  if (!vk_.device) return;
  for (auto& [owner, w] : windows_) DestroyChain(w, true);
}

// Returns false when the frame did not go through this path, and the messages below say such
// frames go to the present hook. The order is fixed: acquire an image, record the blit into the
// open batch, submit, then present. Once an image is acquired, a failure before presenting marks
// the chain stale, because that image and its semaphore cannot simply be handed back.
bool Presenter::Present(DeviceCore& core, Resource* backBuffer, const void* owner, const SurfaceMaker& makeSurface,
                        bool vsync) {
  if (!vk_.surfaces || !backBuffer || backBuffer->GetType() != ResourceDimension::Texture2D) return false;
  // The entry is made on the owner's first frame and kept even if setup fails, so the surface is
  // asked for once and later frames of a failed window return early.
  auto [it, fresh] = windows_.try_emplace(owner);
  WindowChain& c = it->second;
  if (fresh) {
    // Windows without a surface (emulated ones) stay with the present hook, without a word.
    c.surface = reinterpret_cast<VkSurfaceKHR>(makeSurface(vk_.instance));
    VkBool32 supported = VK_FALSE;
    // Support is asked for the queue family in use, as the same queue both blits and presents.
    if (c.surface) vkGetPhysicalDeviceSurfaceSupportKHR(vk_.physical, vk_.family, c.surface, &supported);
    c.failed = !supported;
    if (c.surface && !supported) Skip(core, "the Vulkan device cannot present to the window: frames go to the present hook");
  }
  if (c.failed) return false;
  u32 index = 0;
  switch (Acquire(core, c, backBuffer, vsync, &index)) {
    case Acquired::Image: break;
    case Acquired::Minimised: return true;  // nothing to show
    case Acquired::Failed: return false;
  }
  assert(index < c.images.size());
  Work* open = batch_.Open(core);
  if (!open) {
    c.stale = true;  // the acquired image and semaphore go with the chain
    return false;
  }
  // A failed recording short-circuits, so that batch is not submitted here.
  if (!RecordBlit(*open, c, backBuffer, index) || !batch_.Submit(&core)) {
    c.stale = true;
    return false;
  }
  VkPresentInfoKHR pi{};
  pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  pi.waitSemaphoreCount = 1;
  // One semaphore per swap chain image, picked by the acquired index: presenting image 2 waits for
  // done[2], which the blit into image 2 signals.
  pi.pWaitSemaphores = &c.done[index];
  pi.swapchainCount = 1;
  pi.pSwapchains = &c.swapchain;
  pi.pImageIndices = &index;
  const VkResult presented = vkQueuePresentKHR(vk_.queue, &pi);
  // Out of date or suboptimal (resized): the next frame makes the chain again.
  if (presented != VK_SUCCESS) c.stale = true;
  // An out-of-date chain still counts as presented although the frame may not be seen; the stale
  // flag repairs it on the next call. Other errors, such as a lost surface, return false.
  return presented == VK_SUCCESS || presented == VK_SUBOPTIMAL_KHR || presented == VK_ERROR_OUT_OF_DATE_KHR;
}

// Picks the extent, remakes the chain if it no longer fits, and acquires an image whose readiness
// is signalled through c.acquired. c, its images and its semaphores may all be replaced here, so
// the caller must not hold on to any of them across the call.
Presenter::Acquired Presenter::Acquire(DeviceCore& core, WindowChain& c, Resource* backBuffer, bool vsync, u32* index) {
  VkSurfaceCapabilitiesKHR caps;
  if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vk_.physical, c.surface, &caps) != VK_SUCCESS) return Acquired::Failed;
  VkExtent2D extent = caps.currentExtent;
  // For example, a 1920x1080 back buffer on a surface that allows at most 1280x720 gets a 1280x720
  // chain, and the blit scales.
  if (extent.width == ~0u) {  // the surface takes the swap chain's size: the back buffer's
    extent.width = std::clamp(backBuffer->Width(), caps.minImageExtent.width, caps.maxImageExtent.width);
    extent.height = std::clamp(backBuffer->Height(), caps.minImageExtent.height, caps.maxImageExtent.height);
  }
  // A swap chain cannot have a zero extent, so a minimised window leaves before its existing chain
  // is touched.
  if (!extent.width || !extent.height) return Acquired::Minimised;
  const bool srgb = IsSrgb(backBuffer->GetFormat());
  if (!c.swapchain || c.stale || c.vsync != vsync || c.srgb != srgb || c.extent.width != extent.width ||
      c.extent.height != extent.height) {
    if (!MakeChain(core, c, caps, extent, srgb, vsync)) return Acquired::Failed;
  }
  // The timeout is unlimited, so this blocks until an image is free.
  VkResult acquired = vkAcquireNextImageKHR(vk_.device, c.swapchain, ~u64{0}, c.acquired, VK_NULL_HANDLE, index);
  if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {  // resized meanwhile: once more with a new chain
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vk_.physical, c.surface, &caps) != VK_SUCCESS) return Acquired::Failed;
    if (caps.currentExtent.width != ~0u) extent = caps.currentExtent;
    if (!extent.width || !extent.height) return Acquired::Minimised;
    if (!MakeChain(core, c, caps, extent, srgb, vsync)) return Acquired::Failed;
    // There is no third try: if the new chain is out of date as well, the frame fails and the next
    // one starts over with a fresh chain.
    acquired = vkAcquireNextImageKHR(vk_.device, c.swapchain, ~u64{0}, c.acquired, VK_NULL_HANDLE, index);
  }
  if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
    c.stale = true;
    return Acquired::Failed;
  }
  // A suboptimal image is still usable and is shown; only the following frame pays for a new
  // chain.
  c.stale = acquired == VK_SUBOPTIMAL_KHR;
  return Acquired::Image;
}

// The frame's batch goes with the blit, which waits for the image; a
// multisampled back buffer is shown resolved.
bool Presenter::RecordBlit(Work& w, WindowChain& c, Resource* backBuffer, u32 index) {
  Mirror* m = mirrors_.Use(w, backBuffer);
  const VkImage source = m && m->samples != VK_SAMPLE_COUNT_1_BIT
                             ? mirrors_.Resolved(w, *m, 0, backBuffer->Width(), backBuffer->Height())
                         : m ? m->image
                             : VK_NULL_HANDLE;
  // Past this point m is not null, since a source only comes from a mirror.
  if (source == VK_NULL_HANDLE) return false;
  w.wait = c.acquired;
  w.signal = c.done[index];
  // The mirror's own image is moved to the layout the blit names; a resolved copy is not moved
  // here and has to be in that layout already.
  if (source == m->image) mirrors_.Transition(w, *m, 0, 1, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  // Vulkan allows image blits only outside a render pass.
  Batch::Outside(w);
  auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst,
                     VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = c.images[index];
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(w.cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
  };
  // The undefined old layout discards the image's earlier contents, which is fine because the blit
  // covers the whole extent.
  barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  VkImageBlit blit{};
  blit.srcSubresource = blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  // The first corner stays zero from the initialiser, so whole image maps to whole image: 1280x720
  // into 1920x1080 is stretched by 1.5 without keeping the aspect ratio in general.
  blit.srcOffsets[1] = {static_cast<i32>(backBuffer->Width()), static_cast<i32>(backBuffer->Height()), 1};
  blit.dstOffsets[1] = {static_cast<i32>(c.extent.width), static_cast<i32>(c.extent.height), 1};
  VkFormatProperties fp;
  vkGetPhysicalDeviceFormatProperties(vk_.physical, m->format, &fp);
  const bool same = backBuffer->Width() == c.extent.width && backBuffer->Height() == c.extent.height;
  // Linear filtering needs the source format's support and only matters when scaling; equal sizes
  // copy texel for texel with nearest.
  const VkFilter filter = !same && (fp.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT)
                              ? VK_FILTER_LINEAR
                              : VK_FILTER_NEAREST;
  vkCmdBlitImage(w.cmd, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, c.images[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 1, &blit, filter);
  // No destination access is given, because the presentation engine is synchronised by the
  // semaphore and not by this barrier.
  barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_WRITE_BIT, 0,
          VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
  return true;
}

// Windows are keyed by the owner's address, so an entry left behind would be picked up, old
// surface included, by a new owner at the same address. An unknown owner is ignored.
void Presenter::Forget(const void* owner) {
  auto it = windows_.find(owner);
  if (it == windows_.end()) return;
  DestroyChain(it->second, true);
  windows_.erase(it);
}

// The chain's swap chain and semaphores go (the surface too when asked),
// once the queue finished with them.
void Presenter::DestroyChain(WindowChain& c, bool surface) {
  if (c.swapchain || !c.done.empty()) vkQueueWaitIdle(vk_.queue);
  for (VkSemaphore s : c.done) vkDestroySemaphore(vk_.device, s, nullptr);
  c.done.clear();
  if (c.acquired) vkDestroySemaphore(vk_.device, c.acquired, nullptr);
  c.acquired = VK_NULL_HANDLE;
  if (c.swapchain) vkDestroySwapchainKHR(vk_.device, c.swapchain, nullptr);
  c.swapchain = VK_NULL_HANDLE;
  // The images belong to the swap chain and went with it, so their handles are only dropped.
  c.images.clear();
  // The surface must outlive its swap chain, hence last. Handles are nulled as they go, so a
  // second call does nothing.
  if (surface && c.surface) vkDestroySurfaceKHR(vk_.instance, c.surface, nullptr);
  if (surface) c.surface = VK_NULL_HANDLE;
}

// (Re)makes the window's swap chain at `extent`: images the back buffer is
// blitted into, sRGB when it is (so the blit keeps its bytes).
bool Presenter::MakeChain(DeviceCore& core, WindowChain& c, const VkSurfaceCapabilitiesKHR& caps, VkExtent2D extent,
                          bool srgb, bool vsync) {
  // The surface is kept, as the new chain is made on it. If a later step fails the swap chain
  // stays null, which makes Acquire try again unless the window is marked failed.
  DestroyChain(c, false);
  c.stale = false;
  u32 n = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(vk_.physical, c.surface, &n, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(n);
  vkGetPhysicalDeviceSurfaceFormatsKHR(vk_.physical, c.surface, &n, formats.data());
  const VkFormat wanted[] = {srgb ? VK_FORMAT_B8G8R8A8_SRGB : VK_FORMAT_B8G8R8A8_UNORM,
                             srgb ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM};
  const VkSurfaceFormatKHR* format = nullptr;
  // The outer loop runs in order of preference and the first hit sticks, so BGRA wins over RGBA
  // whatever order the surface lists them in.
  for (VkFormat f : wanted)
    for (const VkSurfaceFormatKHR& sf : formats)
      if (!format && sf.format == f) format = &sf;
  if (!format && !formats.empty()) format = &formats[0];
  VkFormatProperties fp{};
  if (format) vkGetPhysicalDeviceFormatProperties(vk_.physical, format->format, &fp);
  if (!format || !(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) ||
      !(fp.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT)) {
    // This is lasting, unlike the failures further down: the window is not tried again until it is
    // forgotten.
    c.failed = true;
    return Skip(core, "the window's surface takes no blits: frames go to the present hook");
  }
  u32 modes = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(vk_.physical, c.surface, &modes, nullptr);
  std::vector<VkPresentModeKHR> offered(modes);
  vkGetPhysicalDeviceSurfacePresentModesKHR(vk_.physical, c.surface, &modes, offered.data());
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;  // always offered
  // The last match wins, so immediate is taken over mailbox when both are offered, and FIFO
  // remains when neither is.
  if (!vsync)
    for (VkPresentModeKHR m : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
      if (std::find(offered.begin(), offered.end(), m) != offered.end()) mode = m;
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // Here too the later entry wins: opaque if supported, otherwise inherit.
  for (VkCompositeAlphaFlagBitsKHR a : {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR})
    if (caps.supportedCompositeAlpha & a) alpha = a;
  VkSwapchainCreateInfoKHR sci{};
  sci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  sci.surface = c.surface;
  sci.minImageCount = std::max(caps.minImageCount, 2u);
  // A maximum of 0 means no limit. A minimum of 1 with maximum 0 gives 2 images, a minimum of 3
  // with maximum 8 gives 3, and a maximum of 1 gives 1.
  if (caps.maxImageCount) sci.minImageCount = std::min(sci.minImageCount, caps.maxImageCount);
  sci.imageFormat = format->format;
  sci.imageColorSpace = format->colorSpace;
  sci.imageExtent = extent;
  sci.imageArrayLayers = 1;
  sci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  sci.preTransform = caps.currentTransform;
  sci.compositeAlpha = alpha;
  sci.presentMode = mode;
  sci.clipped = VK_TRUE;
  if (vkCreateSwapchainKHR(vk_.device, &sci, nullptr, &c.swapchain) != VK_SUCCESS) {
    c.swapchain = VK_NULL_HANDLE;
    return Skip(core, "no swap chain for the window on the Vulkan device");
  }
  // The driver may create more images than the minimum asked for, so the count is read back and
  // sizes both the images and their semaphores.
  vkGetSwapchainImagesKHR(vk_.device, c.swapchain, &n, nullptr);
  c.images.resize(n);
  vkGetSwapchainImagesKHR(vk_.device, c.swapchain, &n, c.images.data());
  VkSemaphoreCreateInfo semaphore{};
  semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  // Filled with null first, so that if creation stops halfway DestroyChain can walk the whole
  // list; destroying a null semaphore does nothing.
  c.done.assign(n, VK_NULL_HANDLE);
  bool ok = vkCreateSemaphore(vk_.device, &semaphore, nullptr, &c.acquired) == VK_SUCCESS;
  for (VkSemaphore& s : c.done) ok = ok && vkCreateSemaphore(vk_.device, &semaphore, nullptr, &s) == VK_SUCCESS;
  if (!ok) {
    DestroyChain(c, false);
    return Skip(core, "no semaphores for the window's swap chain");
  }
  // Recorded only once the chain is complete; Acquire compares these with the next frame's values
  // to decide whether to remake it.
  c.extent = extent;
  c.srgb = srgb;
  c.vsync = vsync;
  return true;
}

}  // namespace plat::gpu::vkexec
