#pragma once
// Textures, volume textures and surfaces: the texture binding block that
// samplers bind, default sampler keys, CPU locks through staging textures,
// sRGB and mip-range view switches, and tagged data blocks.
#include "engine/gfx/device.h"
#include "engine/gfx/heap_array.h"

namespace orgl {

// Lock modes of every resource lock.
constexpr u32 kLockRead = 0, kLockWrite = 1, kLockReadWrite = 2, kLockDiscard = 3;
// The staging CPU access and map type of a mode; false for unknown modes.
bool LockModeAccess(u32 mode, u32* cpuAccess, plat::gpu::MapType* mapType);

// Texture kinds (flags bits 7-9).
constexpr u32 kTextureKind2D = 0, kTextureKindCube = 1, kTextureKindVolume = 2, kTextureKindArray = 3,
              kTextureKindCubeArray = 4;

// Sampler key fields: address U, V, W at bits 0, 2, 4; most detailed mip
// 6-9; magnification 10-11, minification 12-13 and mip filter 14-15;
// anisotropy code 16-18; comparison 19; compare code 20-22; LOD bias (f32
// bits) 32-63. All ones is no sampler.
constexpr u64 kNoSamplerKey = ~u64{0};
constexpr u64 kSamplerKeyAddressUV = 0xF;  // the U and V address modes
struct S_SAMPLER_FIELDS {
  u32 addressU = 1, addressV = 1, addressW = 1;  // 0 wrap, 1 clamp, 2 mirror, 3 border
  u32 mostDetailedMip = 0;
  u32 magFilter = 1, minFilter = 1, mipFilter = 0;  // 0 point, 1 linear, 2 anisotropic / mip: 0 none, 1 point, 2 linear
  u32 anisotropy = 0;
  bool comparison = false;
  u32 compare = 3;
  f32 lodBias = 0.0f;
};
u64 MakeSamplerKey(const S_SAMPLER_FIELDS& fields);
// Clamp, linear, mip filter linear with two or more mips, compare code 3.
u64 DefaultSamplerKey(u32 mips);

// What samplers bind: the texture with its views and default sampler.
struct S_TEXTURE_BINDING {
  plat::gpu::Ref<plat::gpu::Resource> resource;
  plat::gpu::Ref<plat::gpu::ShaderResourceView> view;
  plat::gpu::Ref<plat::gpu::ShaderResourceView> srgbView;
  plat::gpu::Ref<plat::gpu::ShaderResourceView> overrideView;  // made by the recorder for another format
  u16 width = 0, height = 0, depth = 0;                        // depth or array size
  u16 flags = 0;  // bits 0-6 format code, 7-9 kind, 10-14 mips, 15 sRGB view selected
  u64 samplerKey = kNoSamplerKey;
  u8 overrideFormat = kNoFormatCode;
  u8 droppedLevels = 0;              // texture files: levels dropped at load
  const u8* taggedBlocks = nullptr;  // texture files: the first tagged block

  static u16 MakeFlags(u32 format, u32 kind, u32 mips, bool srgb) {
    return static_cast<u16>((format & 0x7F) | (kind & 7) << 7 | (mips & 0x1F) << 10 | (srgb ? 0x8000 : 0));
  }
  u32 FormatCode() const { return flags & 0x7F; }
  u32 Kind() const { return (flags >> 7) & 7; }
  u32 MipCount() const { return (flags >> 10) & 0x1F; }
  void SetMipCount(u32 mips) { flags = static_cast<u16>((flags & ~(0x1Fu << 10)) | (mips & 0x1F) << 10); }
  bool SrgbSelected() const { return (flags & 0x8000) != 0; }
  // The view a sampler binds.
  plat::gpu::ShaderResourceView* SelectedView() const { return SrgbSelected() ? srgbView.get() : view.get(); }
  // Releases the views and the resource; no override format remains.
  void Release();
};

// Switches a block to its sRGB view (on) or its plain view; without the
// device's both-views switch the wanted view is made anew. A failure
// changes nothing (false).
bool SwitchSrgbView(CDX11GraphicsDevice* device, S_TEXTURE_BINDING* block, bool on);
// Rebuilds the block's views restricted to mips first..last; a failure
// changes nothing (false).
bool SetMipRange(CDX11GraphicsDevice* device, S_TEXTURE_BINDING* block, u32 first, u32 last);

// Tagged data blocks: u16 tag, u8 size in 4-byte words, u8 last flag, then
// the data; the walk ends after the block with the last flag.
bool FindTaggedBlock(const S_TEXTURE_BINDING* block, u32 tag, const void** data, u32* size);
const void* FindTaggedBlockData(const S_TEXTURE_BINDING* block, u32 tag);

// A locked texture level: the data at the region's origin and the pitches.
struct S_LOCKED_TEXTURE {
  void* data = nullptr;
  u32 rowPitch = 0;
  u32 slicePitch = 0;
};

// A region of a level in pixels; right and bottom exclusive.
struct S_LOCK_REGION {
  u32 left = 0, top = 0, right = 0, bottom = 0;
};

// One lock of one subresource.
struct S_LOCK_RECORD {
  plat::gpu::Ref<plat::gpu::Resource> staging;
  plat::gpu::Box box;  // what a write lock copies back
  u32 mode = 0;
  bool locked = false;
};

template <class Base = CResource>
class TDX11DeviceResource : public Base {
 public:
  explicit TDX11DeviceResource(CDX11GraphicsDevice* device) : m_pDevice(device) {}
  void Destroy() override { m_pDevice->FreeResource(this); }
  CDX11GraphicsDevice* GetDevice() const { return m_pDevice; }

 protected:
  CDX11GraphicsDevice* m_pDevice;
};

// A render-target or depth surface: one mip (and slice) of a texture.
class CDX11Surface : public TDX11DeviceResource<> {
 public:
  explicit CDX11Surface(CDX11GraphicsDevice* device) : TDX11DeviceResource(device) {}
  // An embedded surface goes with its texture.
  void Destroy() override { m_pDevice->DestroySurface(this); }

  // Viewport record 0 and scissor record 0 (and the recorded ones) cover
  // the surface.
  void InitRects();
  // Viewport records (x, y, width, height).
  const S_SURFACE_RECT* GetDesc() const { return m_viewports; }

  plat::gpu::Ref<plat::gpu::Resource> m_resource;
  plat::gpu::Ref<plat::gpu::Resource> m_depthTexture;  // the readable copy of a depth target
  plat::gpu::Ref<plat::gpu::RenderTargetView> m_targetView;
  plat::gpu::Ref<plat::gpu::DepthStencilView> m_depthView;
  plat::gpu::Ref<plat::gpu::ShaderResourceView> m_shaderView;   // single-mip textures
  plat::gpu::Ref<plat::gpu::ShaderResourceView> m_stencilView;  // depth codes with stencil
  plat::gpu::Ref<plat::gpu::ShaderResourceView> m_copyView;     // made for copies
  u8 m_copyViewSrgb = 0;
  u8 m_copyViewArray = 0;
  u8 m_srgb = 0;
  u8 m_embedded = 0;
  u8 m_format = 0;
  u8 m_multisample = 0;  // sample count, 0 when not multisampled
  u32 m_width = 0, m_height = 0;
  u32 m_subresource = 0;  // mip, or slice x mips + mip
  u32 m_sliceCount = 1;
  S_SURFACE_RECT m_scissors[16];
  S_SURFACE_RECT m_viewports[16];
  // The recording context's memory of the surface's last viewport and
  // scissor (written by the recording thread only).
  S_VIEWPORT m_recordedViewport;
  S_SURFACE_RECT m_recordedScissor;
};

class CDX11Texture : public TDX11DeviceResource<> {
 public:
  explicit CDX11Texture(CDX11GraphicsDevice* device) : TDX11DeviceResource(device) {}

  // Locks (slice, mip); the region (null: the whole level) must lie inside
  // it. Refused for a subresource already locked.
  bool Lock(u32 slice, u32 mip, u32 mode, const S_LOCK_REGION* region, S_LOCKED_TEXTURE* out);
  bool Unlock(u32 slice, u32 mip);
  bool LockLevel(u32 mip, u32 mode, S_LOCKED_TEXTURE* out) { return Lock(0, mip, mode, nullptr, out); }
  bool UnlockLevel(u32 mip) { return Unlock(0, mip); }
  bool SwitchSrgbView(bool on) { return orgl::SwitchSrgbView(m_pDevice, &m_binding, on); }

  u32 GetMipCount() const { return m_binding.MipCount(); }
  u32 GetArraySize() const { return m_arraySize; }
  // Surface i: mips of the whole texture first, then with per-slice
  // surfaces slice L's mips from mips x (L + 1).
  CDX11Surface* GetSurface(u32 index) const { return index < m_surfaces.Size() ? &m_surfaces[index] : nullptr; }
  u32 GetSurfaceCount() const { return m_surfaces.Size(); }

  S_TEXTURE_BINDING m_binding;
  CHeapArray<CDX11Surface> m_surfaces;
  CHeapArray<plat::gpu::Ref<plat::gpu::ShaderResourceView>> m_stencilViews;  // per mip
  CHeapArray<plat::gpu::Ref<plat::gpu::UnorderedAccessView>> m_uavs;         // per mip
  CHeapArray<S_LOCK_RECORD> m_locks;                                         // per subresource
  u32 m_arraySize = 1;
  u8 m_dynamic = 0;
  u8 m_perSliceSurfaces = 0;
};

class CDX11VolumeTexture : public TDX11DeviceResource<> {
 public:
  explicit CDX11VolumeTexture(CDX11GraphicsDevice* device) : TDX11DeviceResource(device) {}

  // Locks a mip; the pointer is at the box origin (x, y, z).
  bool Lock(u32 mip, u32 x, u32 y, u32 z, u32 mode, S_LOCKED_TEXTURE* out);
  bool Unlock(u32 mip);

  S_TEXTURE_BINDING m_binding;
  CHeapArray<plat::gpu::Ref<plat::gpu::UnorderedAccessView>> m_uavs;  // per mip
  CHeapArray<S_LOCK_RECORD> m_locks;                                  // per mip
};

}  // namespace orgl
