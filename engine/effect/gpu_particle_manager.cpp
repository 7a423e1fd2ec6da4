#include "engine/effect/gpu_particle_manager.h"

#include <new>

#include "engine/core/memory.h"
#include "engine/effect/particle_memory.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "platform/dxbc/assembler.h"
#include "platform/dxbc/dxbc.h"

namespace orgl {

std::vector<u8> GpuBodyShaderProgram() {
  namespace dxbc = plat::dxbc;
  namespace dxasm = plat::dxbc::assembly;
  dxbc::ShaderInfo s;
  s.programType = dxbc::ProgramType::Compute;
  s.creator = "orgl effect";
  dxbc::BindingInfo counter;
  counter.name = "counter";
  counter.type = dxbc::INPUT_UAV_RWTYPED;
  counter.dimension = dxbc::DIM_BUFFER;
  counter.bindPoint = 0;
  counter.returnType = dxbc::RETURN_UINT;
  s.bindings.push_back(counter);
  dxasm::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclUavTypedBuffer(0, dxasm::ReturnKind::Uint).DclThreadGroup(1, 1, 1);
  a.Op(dxbc::op::STORE_UAV_TYPED, {dxasm::U(0).Mask("xyzw"), dxasm::ImmU(0, 0, 0, 0), dxasm::ImmU(0, 0, 0, 0)});
  return a.Ret().Build();
}

CDX11GPUParticleShaderManager* CDX11GPUParticleShaderManager::Create(CDX11GraphicsDevice* device,
                                                                     IMemoryAllocator* allocator) {
  if (!device) return nullptr;
  if (!allocator) allocator = device->GetAllocator();
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* block = allocator->AllocAligned(sizeof(CDX11GPUParticleShaderManager), 16, &info);
  if (!block) return nullptr;
  AddResourceRef(device);
  auto* manager = new (block) CDX11GPUParticleShaderManager(device, allocator);
  AddResourceRef(manager);
  const std::vector<u8> program = GpuBodyShaderProgram();
  manager->m_bodyShader = device->CreateComputeShader(program.data(), static_cast<u32>(program.size()));
  if (!manager->m_bodyShader) {
    ReleaseResourceRef(manager);
    return nullptr;
  }
  return manager;
}

CDX11GPUParticleShaderManager::~CDX11GPUParticleShaderManager() {
  if (m_bodyShader) ReleaseResourceRef(m_bodyShader);
  ReleaseResourceRef(m_device);
}

void CDX11GPUParticleShaderManager::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CDX11GPUParticleShaderManager();
  allocator->Free(this);
}

}  // namespace orgl
