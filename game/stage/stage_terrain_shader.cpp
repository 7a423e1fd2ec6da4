/*
 * Builds the stage's terrain shader from a loaded shader file through the engine's CreateShader,
 * handling a null device itself so that the file's reference is given up on that path too.
 */
#include "game/stage/stage_terrain_shader.h"

#include "engine/gfx/device.h"
#include "engine/shader/shader_accessory.h"

orgl::CPhysicallyBasedBlendMapTerrainShader* CreateStageTerrainShader(orgl::CDX11GraphicsDevice* device,
                                                                      orgl::CShaderFile* file, u32 extraCount,
                                                                      orgl::CShaderParameterTable* const* extraTables,
                                                                      orgl::IMemoryAllocator* allocator,
                                                                      bool createDeviceShaders, u32 /*options*/) {
  if (!device) {
    // CreateShader is not reached without a device, so the reference handed over by the caller is
    // dropped here; a null file is accepted.
    if (file) orgl::ReleaseResourceRef(file);
    return nullptr;
  }
  // The decorator derives from the plain class, so both come back as it.
  return static_cast<orgl::CPhysicallyBasedBlendMapTerrainShader*>(
      orgl::CreateShader<orgl::CPhysicallyBasedBlendMapTerrainShader>(device, file, extraCount, extraTables,
                                                                      allocator, createDeviceShaders));
}
