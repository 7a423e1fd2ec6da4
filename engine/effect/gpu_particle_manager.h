#pragma once
// The GPU particle shader manager: one per effect system with GPU
// particles, handed to every effect (`SetGPUParticleManager`); GPU elements
// and particle effects keep references to it. It holds the graphics device
// (the recording context the element passes write into), every compute
// shader of the GPU particle passes with the handles of its named
// constants, one row per element kind, and the body shader, which a
// particle effect runs once a frame to clear its live-particle counter.
//
// The programs declare their constants in one constant buffer and compute
// nothing on this platform: the device does not run compute bytecode.
#include "engine/core/resource.h"
#include <vector>

#include "platform/types.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11HLComputeShader;
class CDX11Texture;
class CEffectCamera;
class IMemoryAllocator;

// Shader groups, in creation order (the body shader comes last).
enum : u32 {
  kGpuGroupClear,
  kGpuGroupCreate,
  kGpuGroupScreenSpawn,
  kGpuGroupChildUpdate,
  kGpuGroupUpdate2,  // update passes 2, 3, 4
  kGpuGroupUpdate3,
  kGpuGroupUpdate4,
  kGpuGroupDepthCollision,
  kGpuGroupIndirect,
  kGpuGroupVertex,
  kGpuGroupAttribute,
  kGpuGroupCount,
};
constexpr u32 kGpuKindRows = 13;
constexpr u32 kGpuMaxNames = 13;

// The constant names of a group in handle order (`count` receives how many).
const char* const* GpuGroupNames(u32 group, u32* count);
// Groups of one shader answer for every kind; the others have a shader for
// the kinds listed with the manager.
bool GpuGroupIsSingle(u32 group);
bool GpuGroupHasKind(u32 group, u32 kind);

class CDX11GPUParticleShaderManager final : public CSafeResource {
 public:
  // Null for a null device or when any shader cannot be made; a null
  // allocator takes the device's. One reference.
  [[nodiscard]] static CDX11GPUParticleShaderManager* Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator);

  void Destroy() override;

  CDX11GraphicsDevice* GetDevice() const { return m_device; }
  // The shared object particle effects with GPU elements hold.
  CDX11HLComputeShader* GetBodyShader() const { return m_bodyShader; }
  // Null where the group has no shader for the kind.
  CDX11HLComputeShader* GetShader(u32 group, u32 kind) const;
  // 0 when the shader lacks the name (or there is no shader).
  u32 GetHandle(u32 group, u32 kind, u32 index) const;

  // The depth-collision slots: nothing fills them, so pass 5 never runs.
  CDX11Texture* GetDepthTexture() const { return m_depthTextures[0]; }
  CDX11Texture* GetDepthTexture2() const { return m_depthTextures[1]; }
  const CEffectCamera* GetDepthCamera() const { return m_depthCamera; }

 private:
  CDX11GPUParticleShaderManager(CDX11GraphicsDevice* device, IMemoryAllocator* allocator)
      : m_device(device), m_allocator(allocator) {}
  ~CDX11GPUParticleShaderManager() override;
  [[nodiscard]] bool CreateShaders();

  CDX11GraphicsDevice* m_device;  // one reference
  IMemoryAllocator* m_allocator;
  CDX11HLComputeShader* m_shaders[kGpuGroupCount][kGpuKindRows] = {};  // one reference per row
  u32 m_handles[kGpuGroupCount][kGpuKindRows][kGpuMaxNames] = {};
  CDX11Texture* m_depthTextures[2] = {};
  const CEffectCamera* m_depthCamera = nullptr;
  CDX11HLComputeShader* m_bodyShader = nullptr;
};

// The body shader's program: one thread that stores 0 into element 0 of
// the typed u32 view at slot 0.
std::vector<u8> GpuBodyShaderProgram();
// The program of a group for a kind (kinds 0 and 1 get the same one): the
// group's constants in one buffer, threads in groups of 64 (32 for the
// vertex preparation), no work.
std::vector<u8> GpuParticleProgram(u32 group, u32 kind);

}  // namespace orgl
