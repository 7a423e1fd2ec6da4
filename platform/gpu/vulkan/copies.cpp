// Copies and writes of texture regions kept on the device: where the device
// wrote a resource last, copying through the bytes would read the whole of
// it back (a submission and a wait) and upload the destination again.
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/gpu/vulkan/executor.h"
#include "platform/gpu/vulkan_mapping.h"

namespace plat::gpu::vkexec {

namespace {

// A texture whose regions the device copies as the bytes would: single
// sampled, of texels not blocks.
bool RegionsOnDevice(const Resource* r) {
  return r->GetType() != ResourceDimension::Buffer && r->GetSampleCount() == 1 && BlockSize(r->GetFormat()) == 1;
}

// The image's subresource and origin of a resource's subresource and W slice.
VkImageSubresourceLayers LayersOf(const Mirror& m, UINT sub) {
  if (m.volume) return {m.aspects, sub, 0, 1};
  return {m.aspects, sub % m.mips, sub / m.mips, 1};
}

// Where a texel of a subresource of the resource's format starts in its bytes.
u64 ByteOffset(const Subresource& s, UINT x, UINT y, UINT z, const Resource* r) {
  return u64{z} * s.depthPitch + u64{y} * s.rowPitch + u64{x} * (ElementBits(r->GetFormat()) / 8);
}

// A work lost with its batch redone on the bytes, which are the truth again.
void WriteRows(Resource* r, UINT sub, UINT x, UINT y, UINT z, const u8* from, UINT rowPitch, UINT depthPitch, u64 rowBytes,
               UINT rows, UINT slices) {
  Subresource& d = ResourceAccess::Sub(r, sub);
  const u64 at = ByteOffset(d, x, y, z, r);
  assert(at + u64{slices - 1} * d.depthPitch + u64{rows - 1} * d.rowPitch + rowBytes <= d.bytes.size());
  for (UINT k = 0; k < slices; ++k)
    for (UINT j = 0; j < rows; ++j)
      std::memcpy(d.bytes.data() + at + u64{k} * d.depthPitch + u64{j} * d.rowPitch,
                  from + u64{k} * depthPitch + u64{j} * rowPitch, rowBytes);
  ResourceAccess::Wrote(r);
}

}  // namespace

void Executor::SettleNow(Resource* r) {
  if (!ResourceAccess::DeviceNewer(r)) return;
  const Mirror* m = mirrors_.Find(r);
  Work* w = m ? batch_.Open(ResourceAccess::Core(r)) : nullptr;
  if (w) mirrors_.ReadBack(*w, r, 0, m->mips, 0, m->layers);
  (void)batch_.Submit(nullptr);
  ResourceAccess::SetDeviceNewer(r, false);
}

bool Executor::CopyRegion(DeviceCore& core, Resource* dst, UINT dstSub, UINT dx, UINT dy, UINT dz, Resource* src,
                          UINT srcSub, const Box& box) {
  if (!RegionsOnDevice(dst) || !RegionsOnDevice(src)) return false;
  const VkFormat format = vkmap::ImageFormat(dst->GetFormat(), dst->GetBindFlags());
  if (format == VK_FORMAT_UNDEFINED || format != vkmap::ImageFormat(src->GetFormat(), src->GetBindFlags())) return false;
  if (!ResourceAccess::DeviceNewer(src) && !ResourceAccess::DeviceNewer(dst)) return false;
  std::lock_guard work(workLock_);
  Work* open = batch_.Open(core);
  if (!open) return false;
  Work& w = *open;
  Mirror* s = mirrors_.Use(w, src);
  if (!s || !s->image) return batch_.Queued(w, core, false);
  // A destination without a copy yet that the copy writes whole (a staging
  // texture a read fills) takes none of its bytes first.
  const Subresource& level = ResourceAccess::Sub(dst, dstSub);
  if (!mirrors_.Find(dst) && dst->SubresourceCount() == 1 && dx == 0 && dy == 0 && dz == 0 &&
      box.right - box.left == level.width && box.bottom - box.top == level.height && box.back - box.front == level.depth) {
    bool fresh = false;
    if (Mirror* made = mirrors_.ImageFor(dst, &fresh); made && fresh) mirrors_.TakeAsCurrent(w, *made, dst);
  }
  Mirror* d = mirrors_.Use(w, dst);
  if (!d || !d->image) return batch_.Queued(w, core, false);
  assert(s->format == d->format && s->aspects == d->aspects);
  const VkImageSubresourceLayers from = LayersOf(*s, srcSub), to = LayersOf(*d, dstSub);
  mirrors_.Transition(w, *s, from.mipLevel, 1, from.baseArrayLayer, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  mirrors_.Transition(w, *d, to.mipLevel, 1, to.baseArrayLayer, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  Batch::Outside(w);
  w.dirty = true;
  VkImageCopy c{};
  c.srcSubresource = from;
  c.dstSubresource = to;
  c.srcOffset = {static_cast<i32>(box.left), static_cast<i32>(box.top), static_cast<i32>(box.front)};
  c.dstOffset = {static_cast<i32>(dx), static_cast<i32>(dy), static_cast<i32>(dz)};
  c.extent = {box.right - box.left, box.bottom - box.top, box.back - box.front};
  vkCmdCopyImage(w.cmd, s->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
  w.written.push_back(dst);
  const u64 rowBytes = u64{c.extent.width} * (ElementBits(dst->GetFormat()) / 8);
  w.redo.push_back([=, this] {
    // What the bytes' copy would have read and written.
    SettleNow(src);
    SettleNow(dst);
    const Subresource& from = ResourceAccess::Sub(src, srcSub);
    WriteRows(dst, dstSub, dx, dy, dz, from.bytes.data() + ByteOffset(from, box.left, box.top, box.front, src), from.rowPitch,
              from.depthPitch, rowBytes, c.extent.height, c.extent.depth);
  });
  return batch_.Queued(w, core, true);
}

bool Executor::UpdateRegion(DeviceCore& core, Resource* dst, UINT sub, const Box& box, const void* data, UINT rowPitch,
                            UINT depthPitch) {
  if (!RegionsOnDevice(dst)) return false;
  if (!ResourceAccess::DeviceNewer(dst)) return false;
  std::lock_guard work(workLock_);
  Mirror* found = mirrors_.Find(dst);
  if (!found || !found->image || found->aspects != VK_IMAGE_ASPECT_COLOR_BIT) return false;
  Work* open = batch_.Open(core);
  if (!open) return false;
  Work& w = *open;
  Mirror* m = mirrors_.Use(w, dst);  // current: nothing wrote the bytes since the device did
  assert(m == found);
  const u32 width = box.right - box.left, rows = box.bottom - box.top, slices = box.back - box.front;
  const u64 rowBytes = u64{width} * (ElementBits(dst->GetFormat()) / 8);
  Staging* st = m ? batch_.MakeStaging(w, rowBytes * rows * slices) : nullptr;
  if (!st) return batch_.Queued(w, core, false);
  const u8* in = static_cast<const u8*>(data);
  for (u32 z = 0; z < slices; ++z)
    for (u32 y = 0; y < rows; ++y)
      std::memcpy(st->mapped + (u64{z} * rows + y) * rowBytes, in + u64{z} * depthPitch + u64{y} * rowPitch, rowBytes);
  const VkImageSubresourceLayers to = LayersOf(*m, sub);
  mirrors_.Transition(w, *m, to.mipLevel, 1, to.baseArrayLayer, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  Batch::Outside(w);
  w.dirty = true;
  VkBufferImageCopy c{};
  c.imageSubresource = to;
  c.imageOffset = {static_cast<i32>(box.left), static_cast<i32>(box.top), static_cast<i32>(box.front)};
  c.imageExtent = {width, rows, slices};
  vkCmdCopyBufferToImage(w.cmd, st->buffer, m->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
  mirrors_.CountUpload(rowBytes * rows * slices);
  w.written.push_back(dst);
  w.redo.push_back([=, this, staged = std::vector<u8>(st->mapped, st->mapped + rowBytes * rows * slices)] {
    SettleNow(dst);
    WriteRows(dst, sub, box.left, box.top, box.front, staged.data(), static_cast<UINT>(rowBytes),
              static_cast<UINT>(rowBytes * rows), rowBytes, rows, slices);
  });
  return batch_.Queued(w, core, true);
}

}  // namespace plat::gpu::vkexec
