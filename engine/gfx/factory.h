#pragma once
// Helpers the device's creators share (not used outside the folder).
#include "engine/gfx/texture.h"

namespace orgl {

enum class EViewKind : u8 { Flat, Cube, Volume };

// The plain view unless the sRGB view is selected and the device does not
// keep both; the sRGB view when selected or kept. A missing sRGB view fails
// only when it is the selected one.
bool MakeBindingViews(CDX11GraphicsDevice* device, plat::gpu::Resource* resource, const S_FORMAT_SET& formats,
                      EViewKind kind, bool srgbSelected, S_TEXTURE_BINDING* block);

// One more reference unless the last one is already gone (for lookups in
// caches whose entries unlink themselves after their count reached zero).
bool TryAddResourceRef(CResource* resource);

}  // namespace orgl
