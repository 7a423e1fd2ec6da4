#pragma once
// Helpers the device's creators share (not used outside the folder).
#include "engine/gfx/texture.h"

namespace orgl {

enum class EViewKind : u8 { Flat, Cube, Volume };

// Texture descriptions of the factory's shapes (one sample, default usage).
plat::gpu::Texture2DDesc TextureDesc2D(u32 width, u32 height, u32 mips, u32 arraySize, plat::gpu::Format format,
                                       u32 bindFlags);
plat::gpu::Texture3DDesc TextureDesc3D(u32 width, u32 height, u32 depth, u32 mips, plat::gpu::Format format,
                                       u32 bindFlags);
// The texture, or null; 2-D textures go through the device's creation hook.
plat::gpu::Ref<plat::gpu::Resource> MakeTexture(CDX11GraphicsDevice* device, const plat::gpu::Texture2DDesc& desc,
                                                const plat::gpu::SubresourceData* initial = nullptr);
plat::gpu::Ref<plat::gpu::Resource> MakeTexture(CDX11GraphicsDevice* device, const plat::gpu::Texture3DDesc& desc,
                                                const plat::gpu::SubresourceData* initial = nullptr);

// The plain view unless the sRGB view is selected and the device does not
// keep both; the sRGB view when selected or kept. A missing sRGB view fails
// only when it is the selected one.
bool MakeBindingViews(CDX11GraphicsDevice* device, plat::gpu::Resource* resource, const S_FORMAT_SET& formats,
                      EViewKind kind, bool srgbSelected, S_TEXTURE_BINDING* block);

// A buffer of a stream's kind: dynamic ones CPU-writable.
plat::gpu::BufferDesc BufferDescOf(u32 size, u32 bindFlags, bool dynamic);
// The buffer, or null.
plat::gpu::Ref<plat::gpu::Buffer> MakeBuffer(plat::gpu::Device* device, const plat::gpu::BufferDesc& desc,
                                             const void* data);

// One more reference unless the last one is already gone (for lookups in
// caches whose entries unlink themselves after their count reached zero).
bool TryAddResourceRef(CResource* resource);

}  // namespace orgl
