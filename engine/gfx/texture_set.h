#pragma once
// Texture sets as the game loads them: a texture file made into a texture
// context, then the texture-filter setting applied to the default sampler
// key of each of its textures. The setting is read through a query the
// application installs with its settings (1, the default, until then).
//
// The wrappers do not take the engine's global lock: callers that share
// texture sets across threads hold it around the load.
#include "engine/core/stream.h"
#include "engine/gfx/tex_context.h"

namespace orgl {

// The texture-filter setting (0-2) as the application keeps it.
using TexFilterQuery = u32 (*)();
void SetTexFilterQuery(TexFilterQuery query);
TexFilterQuery GetTexFilterQuery();
u32 GetTexFilter();

// The rule on one default sampler key (anisotropy code bits 16-18; filters
// magnification 10-11, minification 12-13, mip 14-15): 0 raises the code to
// 7 and makes magnification and minification anisotropic; 1 caps the code
// at 2; 2 caps it at 0 and turns every anisotropic filter linear. Values
// past 2, and the key of no sampler, are left alone.
u64 ApplyTexFilterToSamplerKey(u64 samplerKey, u32 texFilter);
// The current setting on every texture of the set; a null set, empty
// slots and textures without a sampler are left alone.
void ApplyTexFilterSetting(CDX11TexContext* set);

// A texture set from a "GT1G" stream, with the filter setting applied; null
// when the file is refused. The options (0, 1 or 4 from the callers) drop
// no level and cap no size.
CDX11TexContext* LoadTextureSet(CDX11GraphicsDevice* device, IInputStream* stream, u32 options);
CDX11TexContext* LoadTextureSetFromMemory(CDX11GraphicsDevice* device, const void* bytes, u64 size, u32 options);

}  // namespace orgl
