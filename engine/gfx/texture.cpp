/*
 * Gives the CPU access to texture levels and rebuilds the shader views of binding blocks. A Lock
 * checks bounds and block alignment, then maps memory and fills the lock record of that
 * subresource; the matching Unlock reads the record to unmap and, after a write, to copy the box
 * back. A record holds one lock at a time, so calls must pair on the same slice and mip. View
 * changes build the new views first and store them only once all of them exist.
 */
#include "engine/gfx/texture.h"

#include <cstring>

#include "engine/gfx/factory.h"

namespace orgl {

using namespace plat::gpu;

bool LockModeAccess(u32 mode, u32* cpuAccess, MapType* mapType) {
  switch (mode) {
    case kLockRead:
      *cpuAccess = CPU_ACCESS_READ;
      *mapType = MapType::Read;
      return true;
    case kLockWrite:
    // Discard is a plain write here because these values describe a staging texture;
    // LockSubresource picks WriteDiscard itself for dynamic ones.
    case kLockDiscard:
      *cpuAccess = CPU_ACCESS_WRITE;
      *mapType = MapType::Write;
      return true;
    case kLockReadWrite:
      *cpuAccess = CPU_ACCESS_READ | CPU_ACCESS_WRITE;
      *mapType = MapType::ReadWrite;
      return true;
    default: return false;
  }
}

// Each field is masked to its width, so a value too large loses its high bits instead of spilling
// into its neighbour. The default fields give 0x301415: 0x15 for the addresses, 0x400 and 0x1000
// for the filters, 0x300000 for the compare code.
u64 MakeSamplerKey(const S_SAMPLER_FIELDS& f) {
  u32 bias;
  // Copies the bits of the float, so fractions and the sign survive in the key.
  std::memcpy(&bias, &f.lodBias, 4);
  const u64 low = (f.addressU & 3) | (f.addressV & 3) << 2 | (f.addressW & 3) << 4 | (f.mostDetailedMip & 0xF) << 6 |
                  (f.magFilter & 3) << 10 | (f.minFilter & 3) << 12 | (f.mipFilter & 3) << 14 |
                  (f.anisotropy & 7) << 16 | (f.comparison ? 1u : 0u) << 19 | (f.compare & 7) << 20;
  return low | u64{bias} << 32;
}

u64 DefaultSamplerKey(u32 mips) {
  S_SAMPLER_FIELDS fields;
  // One mip gives the key 0x301415; two or more add 2 << 14, which makes 0x309415.
  fields.mipFilter = mips >= 2 ? 2 : 0;
  return MakeSamplerKey(fields);
}

// The sizes, flags and sampler key stay, so the block still reports its old format code and mip
// count.
void S_TEXTURE_BINDING::Release() {
  resource.Reset();
  view.Reset();
  srgbView.Reset();
  overrideView.Reset();
  overrideFormat = kNoFormatCode;
}

bool SwitchSrgbView(CDX11GraphicsDevice* device, S_TEXTURE_BINDING* block, bool on) {
  if (block->SrgbSelected() == on) return true;
  if (device->HasBothViews()) {
    if (!(on ? block->srgbView : block->view)) return false;  // nothing to select
  } else {
    S_FORMAT_SET formats;
    // Either view can serve as the source for the new one; the plain view is preferred.
    ShaderResourceView* current = block->view ? block->view.get() : block->srgbView.get();
    if (!current || !device->GetFormats(block->FormatCode(), &formats)) return false;
    const Format format = on ? formats.srgbView : formats.view;
    if (format == Format::UNKNOWN) return false;
    Ref<ShaderResourceView> made = Ref<ShaderResourceView>::Adopt(device->CreateViewInFormat(current, format));
    if (!made) return false;
    (on ? block->srgbView : block->view) = std::move(made);
  }
  // Bit 15 changes only after the wanted view exists, so flags of 0x0405 become 0x8405 and the
  // format and mip bits stay.
  block->flags = static_cast<u16>(on ? block->flags | 0x8000 : block->flags & 0x7FFF);
  // An override belongs to the earlier selection, so it goes together with its format code.
  block->overrideView.Reset();
  block->overrideFormat = kNoFormatCode;
  return true;
}

bool SetMipRange(CDX11GraphicsDevice* device, S_TEXTURE_BINDING* block, u32 first, u32 last) {
  const bool both = device->HasBothViews();
  // With both views in use the plain one is required and the sRGB one is rebuilt if present;
  // otherwise only the selected view is rebuilt.
  const bool wantPlain = both || !block->SrgbSelected();
  const bool wantSrgb = (both || block->SrgbSelected()) && block->srgbView;
  Ref<ShaderResourceView> plain, srgb;
  if (wantPlain) {
    if (!block->view) return false;
    plain = Ref<ShaderResourceView>::Adopt(device->CreateMipRangeView(block->view.get(), first, last));
    if (!plain) return false;
  }
  if (wantSrgb) {
    srgb = Ref<ShaderResourceView>::Adopt(device->CreateMipRangeView(block->srgbView.get(), first, last));
    if (!srgb) return false;
  }
  // A view that was not rebuilt is null here, so the old unrestricted one is dropped. The mip
  // count in the flags is left alone, because Lock numbers subresources with it.
  block->view = std::move(plain);
  block->srgbView = std::move(srgb);
  return true;
}

bool FindTaggedBlock(const S_TEXTURE_BINDING* block, u32 tag, const void** data, u32* size) {
  if (!block || !block->taggedBlocks) return false;
  const u8* at = block->taggedBlocks;
  for (;;) {
    // The header is read byte by byte, low byte first, so it needs no alignment. Bytes 5, 0, 2, 0
    // mean tag 5 with 8 bytes of data and more to follow, and the next header lies 12 bytes on.
    const u32 id = at[0] | u32{at[1]} << 8;
    const u32 bytes = u32{at[2]} * 4;
    if (id == tag) {
      if (data) *data = at + 4;
      if (size) *size = bytes;
      return true;
    }
    // Tested after the tag comparison, so the last block can match too. This flag alone ends the
    // walk, so a list must carry it.
    if (at[3]) return false;
    at += 4 + bytes;
  }
}

const void* FindTaggedBlockData(const S_TEXTURE_BINDING* block, u32 tag) {
  const void* data = nullptr;
  return FindTaggedBlock(block, tag, &data, nullptr) ? data : nullptr;
}

// Needs m_width and m_height set first. Only record 0 of the arrays is written, and the recorded
// viewport lists width and height before the position.
void CDX11Surface::InitRects() {
  m_viewports[0] = {0, 0, static_cast<i32>(m_width), static_cast<i32>(m_height)};
  m_scissors[0] = m_viewports[0];
  m_recordedViewport = {m_width, m_height, 0, 0, 0.0f, 1.0f};
  m_recordedScissor = m_viewports[0];
}

namespace {

// Rounds up to a multiple: 5 with blocks of 4 gives 8, and a block size of 1 changes nothing.
u32 RoundUpToBlock(u32 v, u32 to) { return (v + to - 1) / to * to; }

// A staging copy of one level (block-compressed ones at least a block).
Ref<Resource> MakeStaging(CDX11GraphicsDevice* device, const Resource* source, u32 mip, u32 cpu) {
  const Format format = source->GetFormat();
  const u32 bs = BlockSize(format);
  // Mip 2 of a 20 x 20 texture is 5 x 5, which needs 8 x 8 in a format with 4 x 4 blocks. The copy
  // has a single level and slice, so its subresource is 0 wherever it is used.
  const u32 w = RoundUpToBlock(MipExtent(source->Width(), mip), bs), h = RoundUpToBlock(MipExtent(source->Height(), mip), bs);
  if (source->GetType() == ResourceDimension::Texture3D) {
    Texture3DDesc d = TextureDesc3D(w, h, MipExtent(source->Depth(), mip), 1, format, 0);
    d.Usage = Usage::Staging;
    d.CPUAccessFlags = cpu;
    return MakeTexture(device, d);
  }
  Texture2DDesc d = TextureDesc2D(w, h, 1, 1, format, 0);
  d.Usage = Usage::Staging;
  d.CPUAccessFlags = cpu;
  return MakeTexture(device, d);
}

// Locks one subresource of a texture through a staging copy, or directly
// for a discard of a dynamic texture. The box is what unlock copies back.
bool LockSubresource(CDX11GraphicsDevice* device, Resource* resource, u32 sub, u32 mip, u32 mode, bool dynamic,
                     const Box& box, S_LOCK_RECORD* record, MappedSubresource* mapped) {
  u32 cpu;
  MapType mapType;
  if (record->locked || !LockModeAccess(mode, &cpu, &mapType) || resource->GetSampleCount() > 1) return false;
  // An immutable resource can be copied from but never written, so only reads pass.
  if (resource->GetUsage() == Usage::Immutable && mode != kLockRead) return false;
  DeviceContext* context = device->GetImmediateContext();
  CDX11GraphicsDevice::CResourceLockScope scope(device);
  if (dynamic && mode == kLockDiscard) {
    // No staging texture is recorded on this path, which is how unlock knows to unmap the resource
    // itself.
    if (plat::FAILED(context->Map(resource, sub, MapType::WriteDiscard, 0, mapped))) return false;
  } else {
    Ref<Resource> staging = MakeStaging(device, resource, mip, cpu);
    if (!staging) return false;
    // A discard skips the copy, so the mapped bytes start undefined and the caller must fill the
    // whole box that unlock writes back.
    if (mode != kLockDiscard) context->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, resource, sub, nullptr);
    // Mapping without a no-wait flag blocks until the GPU has finished the copy. On failure the
    // staging texture is released and the record stays unlocked.
    if (plat::FAILED(context->Map(staging.get(), 0, mapType, 0, mapped))) return false;
    record->staging = std::move(staging);
  }
  record->box = box;
  record->mode = mode;
  record->locked = true;
  return true;
}

bool UnlockSubresource(CDX11GraphicsDevice* device, Resource* resource, u32 sub, S_LOCK_RECORD* record) {
  if (!record->locked) return false;
  DeviceContext* context = device->GetImmediateContext();
  CDX11GraphicsDevice::CResourceLockScope scope(device);
  if (record->staging) {
    // The staging texture must be unmapped before the GPU may copy from it.
    context->Unmap(record->staging.get(), 0);
    if (record->mode != kLockRead) {
      const Box& b = record->box;
      // Staging covers the whole level, so the box has the same coordinates on both sides.
      context->CopySubresourceRegion(resource, sub, b.left, b.top, b.front, record->staging.get(), 0, &b);
    }
    record->staging.Reset();
  } else {
    context->Unmap(resource, sub);
  }
  record->locked = false;
  return true;
}

}  // namespace

bool CDX11Texture::Lock(u32 slice, u32 mip, u32 mode, const S_LOCK_REGION* region, S_LOCKED_TEXTURE* out) {
  *out = {};
  const u32 mips = m_binding.MipCount();
  Resource* resource = m_binding.resource.get();
  if (!resource || mip >= mips || slice >= m_arraySize) return false;
  const u32 w = MipExtent(resource->Width(), mip), h = MipExtent(resource->Height(), mip);
  S_LOCK_REGION r = region ? *region : S_LOCK_REGION{0, 0, w, h};
  if (r.left >= r.right || r.top >= r.bottom || r.right > w || r.bottom > h) return false;
  const Format format = resource->GetFormat();
  const u32 bs = BlockSize(format);
  // Left and top must lie on a block edge; right and bottom may also end at the level's edge. With
  // blocks of 4 and a width of 10, a right of 8 or 10 passes and 9 is refused.
  if (r.left % bs || r.top % bs || (r.right % bs && r.right != w) || (r.bottom % bs && r.bottom != h)) return false;
  // Copies of block-compressed levels move whole blocks.
  const Box box{r.left, r.top, 0, RoundUpToBlock(r.right, bs), RoundUpToBlock(r.bottom, bs), 1};
  // Numbers the mips of slice 0 first: with 3 mips, slice 2 and mip 1 give 2 x 3 + 1 = 7. The same
  // number picks the lock record.
  const u32 sub = CalcSubresource(mip, slice, mips);
  MappedSubresource mapped;
  if (!LockSubresource(m_pDevice, resource, sub, mip, mode, m_dynamic != 0, box, &m_locks[sub], &mapped)) return false;
  const u32 elementBytes = ElementBits(format) / 8;
  // Offsets count in blocks: with 4 x 4 blocks of 8 bytes, left 8 and top 4 give one row pitch
  // plus 16 bytes.
  out->data = static_cast<u8*>(mapped.pData) + u64{r.top / bs} * mapped.RowPitch + u64{r.left / bs} * elementBytes;
  out->rowPitch = mapped.RowPitch;
  out->slicePitch = mapped.DepthPitch;
  return true;
}

bool CDX11Texture::Unlock(u32 slice, u32 mip) {
  const u32 mips = m_binding.MipCount();
  if (mip >= mips || slice >= m_arraySize) return false;
  const u32 sub = CalcSubresource(mip, slice, mips);
  return UnlockSubresource(m_pDevice, m_binding.resource.get(), sub, &m_locks[sub]);
}

bool CDX11VolumeTexture::Lock(u32 mip, u32 x, u32 y, u32 z, u32 mode, S_LOCKED_TEXTURE* out) {
  *out = {};
  Resource* resource = m_binding.resource.get();
  // There is one record per mip, so this bound also protects the index into m_locks.
  if (!resource || mip >= m_locks.Size()) return false;
  const u32 w = MipExtent(resource->Width(), mip), h = MipExtent(resource->Height(), mip),
            d = MipExtent(resource->Depth(), mip);
  const Format format = resource->GetFormat();
  const u32 bs = BlockSize(format);
  if (x >= w || y >= h || z >= d || x % bs || y % bs) return false;
  // Always through staging with the level copied in, so a partial write
  // keeps the rest of the level.
  const u32 stagedMode = mode == kLockDiscard ? kLockWrite : mode;
  // The box spans the whole level whatever x, y and z are, so unlocking a write copies all of it
  // back.
  const Box box{0, 0, 0, RoundUpToBlock(w, bs), RoundUpToBlock(h, bs), d};
  MappedSubresource mapped;
  // A volume has no array slices, so the mip is also the subresource number. Passing false for
  // dynamic rules out the direct map.
  if (!LockSubresource(m_pDevice, resource, mip, mip, stagedMode, false, box, &m_locks[mip], &mapped)) return false;
  out->data = static_cast<u8*>(mapped.pData) + u64{z} * mapped.DepthPitch + u64{y / bs} * mapped.RowPitch +
              u64{x / bs} * (ElementBits(format) / 8);
  out->rowPitch = mapped.RowPitch;
  out->slicePitch = mapped.DepthPitch;
  return true;
}

bool CDX11VolumeTexture::Unlock(u32 mip) {
  if (mip >= m_locks.Size()) return false;
  return UnlockSubresource(m_pDevice, m_binding.resource.get(), mip, &m_locks[mip]);
}

}  // namespace orgl
