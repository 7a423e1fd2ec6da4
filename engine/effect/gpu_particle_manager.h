#pragma once
// The GPU particle shader manager: one per effect system with GPU
// particles, handed to every effect (`SetGPUParticleManager`); GPU elements
// and particle effects keep references to it. It holds the graphics device
// its buffers and shaders are made on and the body shader, the compute
// shader a particle effect runs once a frame over its counter before the
// element passes (it clears the live-particle counter). Every particle
// effect with GPU elements holds a reference to the body shader.
//
// The per-kind compute groups (clear, create, screen spawn, update, depth
// collision, vertex preparation, attributes) are added beside the body
// shader by the GPU particle passes.
#include "engine/core/resource.h"
#include <vector>

#include "platform/types.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11HLComputeShader;
class IMemoryAllocator;

class CDX11GPUParticleShaderManager final : public CSafeResource {
 public:
  // Null for a null device or when a shader cannot be made; a null
  // allocator takes the device's. One reference.
  [[nodiscard]] static CDX11GPUParticleShaderManager* Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator);

  void Destroy() override;

  CDX11GraphicsDevice* GetDevice() const { return m_device; }
  // The shared object particle effects with GPU elements hold.
  CDX11HLComputeShader* GetBodyShader() const { return m_bodyShader; }

 private:
  CDX11GPUParticleShaderManager(CDX11GraphicsDevice* device, IMemoryAllocator* allocator)
      : m_device(device), m_allocator(allocator) {}
  ~CDX11GPUParticleShaderManager() override;

  CDX11GraphicsDevice* m_device;  // one reference
  IMemoryAllocator* m_allocator;
  CDX11HLComputeShader* m_bodyShader = nullptr;
};

// The body shader's program: one thread that stores 0 into element 0 of
// the typed u32 view at slot 0.
std::vector<u8> GpuBodyShaderProgram();

}  // namespace orgl
