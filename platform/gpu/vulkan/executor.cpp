// The Vulkan executor's calls: each takes the work lock and runs through
// the parts. Draws and dispatches are in draw.cpp.
#include "platform/gpu/vulkan/executor.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/gpu/vulkan_mapping.h"

namespace plat::gpu {

std::unique_ptr<VulkanExecutor> VulkanExecutor::Create(const VulkanOptions& options, std::string* why) {
  auto e = std::make_unique<vkexec::Executor>();
  if (!e->Init(options, why)) return nullptr;
  return e;
}

namespace vkexec {

Executor::~Executor() {
  if (!vk_.device) return;
  (void)batch_.Submit(nullptr);
  vkDeviceWaitIdle(vk_.device);
  caches_.Save(pipelines_.PipelineCount() != 0);
}

bool Executor::Init(const VulkanOptions& options, std::string* why) {
  std::string translatorWhy;
  translator_ = LoadVkd3dShaderTranslator(&translatorWhy);
  if (!translator_) return Fail(why, translatorWhy);
  if (!vk_.Init(options, why) || !batch_.Init(why) || !pipelines_.Init(*translator_, why)) return false;
  // Translations and pipelines of earlier starts.
  caches_.Load(options.cacheFolder, translator_->Version());
  return true;
}

// The time stamp is a command of the open batch, read once the batch ran:
// a frame's time stamps cost it no submission and wait of their own.
bool Executor::TimeStamp(DeviceCore& core, u64* ticks) {
  if (!vk_.timestamps) return false;
  std::lock_guard work(workLock_);
  Work* open = batch_.Open(core);
  if (open && open->timestamps == VulkanDevice::kTimestampSlots) {
    (void)batch_.Submit(&core);
    open = batch_.Open(core);
  }
  if (!open) return false;
  Work& w = *open;
  const u32 slot = w.timestamps++;
  Batch::Outside(w);
  vkCmdResetQueryPool(w.cmd, vk_.timestamps, slot, 1);
  vkCmdWriteTimestamp(w.cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, vk_.timestamps, slot);
  w.afterwards.push_back([this, slot, ticks] {
    u64 value = 0;
    if (vkGetQueryPoolResults(vk_.device, vk_.timestamps, slot, 1, sizeof value, &value, sizeof value,
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) != VK_SUCCESS)
      return;
    *ticks = vk_.timestampBits >= 64 ? value : value & ((u64{1} << vk_.timestampBits) - 1);
  });
  return true;
}

// A clear of the view's subresources on the device copy when it `fits`;
// the resource is then device newer. A target without a copy yet (a
// clear at the start of its first frame) gets one here: when the clear
// writes all of it (`whole` aspects, every level and slice), the bytes are
// not uploaded first.
template <class Fits, class Whole, class Record>
bool Executor::ClearOnDevice(DeviceCore& core, const View& view, Fits fits, Whole whole, Record record) {
  Resource* r = view.GetResourcePtr();
  std::lock_guard work(workLock_);
  bool fresh = false;
  Mirror* made = mirrors_.ImageFor(r, &fresh);
  if (!made) return false;
  if (!fits(*made)) {
    if (fresh) mirrors_.Drop(r);
    return false;
  }
  const ViewRange& range = view.Range();
  // A 3-D image clears whole levels: a view of some W slices clears on the bytes.
  u32 firstLayer = range.firstSlice, layers = range.sliceCount;
  if (made->volume) {
    if (range.firstSlice != 0 || range.sliceCount != ResourceAccess::Sub(r, range.firstMip).depth) return false;
    firstLayer = 0, layers = 1;
  }
  Work* open = batch_.Open(core);
  if (!open) return false;
  Work& w = *open;
  if (fresh && made->mips == 1 && firstLayer == 0 && layers == made->layers && whole(*made))
    mirrors_.TakeAsCurrent(w, *made, r);
  Mirror* m = mirrors_.Use(w, r);
  if (m) {
    mirrors_.Transition(w, *m, range.firstMip, 1, firstLayer, layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    Batch::Outside(w);
    record(w, *m, VkImageSubresourceRange{0, range.firstMip, 1, firstLayer, layers});
    w.dirty = true;
    w.written.push_back(r);
  }
  return batch_.Queued(w, core, m != nullptr);
}

bool Executor::ClearColor(DeviceCore& core, const RenderTargetView& view, const f32 rgba[4]) {
  // The value as floats where the image's own format is the view's; else
  // the element the bytes' clear would write, as the image's format holds
  // its bits (a typeless target's image is of another member of its group:
  // its float views fill it with their encoding).
  VkClearColorValue value{};
  auto fits = [&](const Mirror& m) {
    const Format f = view.GetViewFormat();
    if (vkmap::ClearsAsFloat(f) && vkmap::ToVk(f) == m.format) {
      std::memcpy(value.float32, rgba, sizeof(value.float32));
      return true;
    }
    u8 element[16] = {};
    return EncodeColor(f, rgba, element) && vkmap::ClearValueOfElement(m.format, element, &value);
  };
  auto whole = [](const Mirror&) { return true; };
  return ClearOnDevice(core, view, fits, whole, [&](Work& w, const Mirror& m, VkImageSubresourceRange sr) {
    sr.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    vkCmdClearColorImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &sr);
  });
}

bool Executor::ClearDepthStencil(DeviceCore& core, const DepthStencilView& view, UINT flags, f32 depth, u8 stencil) {
  // A stencil clear of a format without stencil changes nothing: the bytes' way says so.
  auto fits = [&](const Mirror& m) { return (flags & CLEAR_DEPTH) || (m.aspects & VK_IMAGE_ASPECT_STENCIL_BIT); };
  auto whole = [&](const Mirror& m) {  // every aspect of the image
    return (flags & CLEAR_DEPTH) && (!(m.aspects & VK_IMAGE_ASPECT_STENCIL_BIT) || (flags & CLEAR_STENCIL));
  };
  return ClearOnDevice(core, view, fits, whole, [&](Work& w, const Mirror& m, VkImageSubresourceRange sr) {
    sr.aspectMask = 0;
    if (flags & CLEAR_DEPTH) sr.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (flags & CLEAR_STENCIL) sr.aspectMask |= m.aspects & VK_IMAGE_ASPECT_STENCIL_BIT;
    VkClearDepthStencilValue value{std::clamp(depth, 0.0f, 1.0f), stencil};
    vkCmdClearDepthStencilImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &sr);
  });
}

bool Executor::Resolve(DeviceCore& core, Resource* dst, UINT dstSub, Resource* src, UINT srcSub) {
  std::lock_guard work(workLock_);
  const Mirror* s = mirrors_.Find(src);
  if (!s || s->samples == VK_SAMPLE_COUNT_1_BIT || s->aspects != VK_IMAGE_ASPECT_COLOR_BIT ||
      ResourceAccess::Version(src) != s->version)
    return false;  // the bytes hold the picture: the resolve is theirs
  if (dst->GetSampleCount() != 1 || vkmap::ImageFormat(dst->GetFormat(), dst->GetBindFlags()) != s->format) return false;
  Work* open = batch_.Open(core);
  if (!open) return false;
  Work& w = *open;
  Mirror* d = mirrors_.Use(w, dst);
  Mirror* m = d ? mirrors_.Use(w, src) : nullptr;
  if (!m || !d->image) return batch_.Queued(w, core, false);
  const u32 mip = dstSub % d->mips, layer = dstSub / d->mips;
  const Subresource& level = ResourceAccess::Sub(dst, dstSub);
  mirrors_.Transition(w, *m, 0, 1, srcSub, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  mirrors_.Transition(w, *d, mip, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  Batch::Outside(w);
  w.dirty = true;
  VkImageResolve rv{};
  rv.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, srcSub, 1};
  rv.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, 1};
  rv.extent = {level.width, level.height, 1};
  vkCmdResolveImage(w.cmd, m->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                    &rv);
  w.written.push_back(dst);
  return batch_.Queued(w, core, true);
}

void Executor::Settle(DeviceCore& core, Resource* resource) {
  std::lock_guard work(workLock_);
  const Mirror* m = mirrors_.Find(resource);
  if (!m) return;
  Work* w = batch_.Open(core);
  if (w) mirrors_.ReadBack(*w, resource, 0, m->mips, 0, m->layers);
  (void)batch_.Submit(&core);
}

void Executor::Flush(DeviceCore& core) {
  std::lock_guard work(workLock_);
  (void)batch_.Submit(&core);
}

void Executor::FailSubmissions(u32 n) {
  std::lock_guard work(workLock_);
  batch_.FailSubmissions(n);
}

void Executor::Forget(const Resource* resource) {
  std::lock_guard work(workLock_);
  // Queued work that uses the copy runs first.
  if (mirrors_.QueuedUse(resource)) (void)batch_.Submit(nullptr);
  batch_.ForgetSets();  // no later work may name its copy's handles
  mirrors_.Drop(resource);
}

void Executor::ForgetView(const View* view) {
  std::lock_guard work(workLock_);
  if (!bindings_.Knows(view)) return;
  // Queued work that uses the view's resource runs first; nothing else is in flight.
  if (mirrors_.QueuedUse(view->GetResourcePtr())) (void)batch_.Submit(nullptr);
  batch_.ForgetSets();
  bindings_.ForgetView(view);
}

u64 Executor::CachedFramebufferCount() const {
  std::lock_guard work(workLock_);
  return bindings_.CachedFramebufferCount();
}

bool Executor::PresentToWindow(DeviceCore& core, Resource* backBuffer, const void* owner, const SurfaceMaker& makeSurface,
                               bool vsync) {
  if (!vk_.surfaces) return false;
  std::lock_guard work(workLock_);
  return presenter_.Present(core, backBuffer, owner, makeSurface, vsync);
}

void Executor::ForgetWindow(const void* owner) {
  std::lock_guard work(workLock_);
  presenter_.Forget(owner);
}

}  // namespace vkexec

}  // namespace plat::gpu
