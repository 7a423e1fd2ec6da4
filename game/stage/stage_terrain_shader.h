#pragma once
// The stage terrain shader: the physically based blend-map terrain shader,
// decorated when its shader-set entry names accessories.
#include "engine/shader/terrain_shader.h"

namespace orgl {
class CDX11GraphicsDevice;
class CShaderFile;
}  // namespace orgl

// The caller's reference on `file` is consumed on every path. The entry's
// accessories and the extra tables together are at most four; null on any
// failure.
[[nodiscard]] orgl::CPhysicallyBasedBlendMapTerrainShader* CreateStageTerrainShader(
    orgl::CDX11GraphicsDevice* device, orgl::CShaderFile* file, u32 extraCount,
    orgl::CShaderParameterTable* const* extraTables, orgl::IMemoryAllocator* allocator, bool createDeviceShaders,
    u32 options);
