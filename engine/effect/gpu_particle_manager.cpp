/*
 * Builds one compute program per shader group and distinct kind, creates the shader objects and
 * looks up a handle for each named constant. The name tables drive both ends: they lay out the
 * constant buffer of the program, and their order is the index under which a handle is stored and
 * fetched. Creation fills the shader and handle tables row by row, and the lookups afterwards only
 * read them. Each filled shader row owns a reference, which the destructor gives back.
 */
#include "engine/effect/gpu_particle_manager.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/core/memory.h"
#include "engine/effect/particle_memory.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "platform/dxbc/assembler.h"
#include "platform/dxbc/dxbc.h"

namespace orgl {
namespace {

namespace dxbc = plat::dxbc;

// A name's position in its table is the index callers pass to GetHandle, so reordering a table
// changes the meaning of their indices. No table may outgrow kGpuMaxNames; the screen-spawn table
// already fills all 13 slots.
const char* const kClearNames[] = {"nMaxParticleNum", "nCounterOffset", "prototype"};
const char* const kCreateNames[] = {"nMaxParticleNum",     "nCreateNum",          "nStartIndex",
                                    "nSourceAddress",      "nFactoryAddress",     "nParticleManagerAddress",
                                    "nRandomNumber",       "nMaxMainParticleNum", "nMainParticleManagerAddress",
                                    "nCounterOffset",      "fProbability"};
const char* const kScreenSpawnNames[] = {"nMaxParticleNum", "nCounterOffset",  "vScreenSize",
                                         "vRecipScreenSize", "fProbabilityScale", "nSourceAddress",
                                         "nFactoryAddress",  "nParticleManagerAddress", "matC2W",
                                         "nDepthFormat",     "vDDot",           "vDPort",
                                         "nRandomNumber"};
// The two main-particle names must stay last, because the later update passes use this table cut
// to its first nine entries, ending at fSubDistance.
const char* const kChildUpdateNames[] = {"nMaxParticleNum", "dt",     "nParticleManagerAddress", "vViewZ",
                                         "fFadeParam",      "matP2W", "matW2P",
                                         "matVelocity",     "fSubDistance", "nMaxMainParticleNum",
                                         "nMainParticleManagerAddress"};
const char* const kDepthNames[] = {"nMaxParticleNum", "dt",           "nParticleManagerAddress",
                                   "matW2V",          "matV2W",       "matW2C",
                                   "nDepthFormat",    "vDDot",        "vDPort"};
const char* const kIndirectNames[] = {"nIndirectOffset"};
const char* const kVertexNames[] = {"nMaxParticleNum",       "nIndirectOffset",  "matW2C",
                                    "vecCameraClipScale",    "matLookAt",        "clrSpriteNormal",
                                    "clrSpriteTangent",      "clrSpriteVolumeNormal", "clrSpriteVolumeNormal2",
                                    "clrSpriteDir"};
const char* const kAttributeNames[] = {"nMaxParticleNum",  "nParticleManagerAddress", "nMaxMainParticleNum",
                                       "nMainParticleManagerAddress", "nExAttrFlags", "nExAttrNum",
                                       "nAttType",         "fOccRate",       "vScatterAttr",
                                       "nStartIndex"};

template <size_t N>
const char* const* Names(const char* const (&names)[N], u32* count) {
  *count = N;
  return names;
}

// How a name is declared in the constant buffer.
struct S_GPU_CONSTANT_TYPE {
  // An element count of 0 declares a plain value rather than an array.
  u16 cls, type, rows, columns, elements;
};
// The type is derived from the spelling of the name, and the first match wins. The exact names
// therefore have to come before the one-letter and prefix tests: vScreenSize would otherwise
// become a float4 like vViewZ. A name that matches nothing, such as nCreateNum, becomes a single
// uint.
S_GPU_CONSTANT_TYPE TypeOf(const std::string& name) {
  if (name.rfind("mat", 0) == 0) return {dxbc::CLASS_MATRIX_COLUMNS, dxbc::TYPE_FLOAT, 4, 4, 0};
  if (name == "prototype") return {dxbc::CLASS_VECTOR, dxbc::TYPE_UINT, 1, 4, 2};  // 32 bytes
  if (name == "vScreenSize" || name == "vScatterAttr") return {dxbc::CLASS_VECTOR, dxbc::TYPE_UINT, 1, 2, 0};
  if (name == "vRecipScreenSize" || name == "vecCameraClipScale") return {dxbc::CLASS_VECTOR, dxbc::TYPE_FLOAT, 1, 2, 0};
  if (name[0] == 'v') return {dxbc::CLASS_VECTOR, dxbc::TYPE_FLOAT, 1, 4, 0};
  if (name == "clrSpriteVolumeNormal" || name == "clrSpriteVolumeNormal2") return {dxbc::CLASS_VECTOR, dxbc::TYPE_UINT, 1, 3, 4};
  if (name == "clrSpriteDir") return {dxbc::CLASS_VECTOR, dxbc::TYPE_UINT, 1, 3, 2};
  if (name.rfind("clr", 0) == 0) return {dxbc::CLASS_VECTOR, dxbc::TYPE_UINT, 1, 3, 0};
  if (name[0] == 'f' || name == "dt") return {dxbc::CLASS_SCALAR, dxbc::TYPE_FLOAT, 1, 1, 0};
  return {dxbc::CLASS_SCALAR, dxbc::TYPE_UINT, 1, 1, 0};
}

// Kinds 0 and 1 share the create, screen-spawn and update programs (and
// their shader objects); the vertex preparation has one for each.
u32 ProgramKind(u32 group, u32 kind) {
  if (GpuGroupIsSingle(group)) return 0;
  // Kind 1 maps to row 0 except in the vertex group; the other kinds, 10 and 11 among them, keep
  // their own row.
  return kind == 1 && group != kGpuGroupVertex ? 0 : kind;
}

}  // namespace

const char* const* GpuGroupNames(u32 group, u32* count) {
  switch (group) {
    case kGpuGroupClear: return Names(kClearNames, count);
    case kGpuGroupCreate: return Names(kCreateNames, count);
    case kGpuGroupScreenSpawn: return Names(kScreenSpawnNames, count);
    case kGpuGroupChildUpdate:
    case kGpuGroupUpdate2:
    case kGpuGroupUpdate3:
    case kGpuGroupUpdate4: {
      const char* const* names = Names(kChildUpdateNames, count);
      if (group != kGpuGroupChildUpdate) *count = 9;  // the first table only
      return names;
    }
    case kGpuGroupDepthCollision: return Names(kDepthNames, count);
    case kGpuGroupIndirect: return Names(kIndirectNames, count);
    case kGpuGroupVertex: return Names(kVertexNames, count);
    case kGpuGroupAttribute: return Names(kAttributeNames, count);
    default: *count = 0; return nullptr;
  }
}

bool GpuGroupIsSingle(u32 group) {
  return group == kGpuGroupClear || group == kGpuGroupDepthCollision || group == kGpuGroupIndirect;
}

bool GpuGroupHasKind(u32 group, u32 kind) {
  // The range test comes first because GetShader and GetHandle index their tables on the strength
  // of this answer, even for single groups.
  if (group >= kGpuGroupCount || kind >= kGpuKindRows) return false;
  if (GpuGroupIsSingle(group)) return true;
  const bool quad = kind <= 2;
  const bool child = kind == 10 || kind == 11;
  switch (group) {
    case kGpuGroupCreate: return quad || child;
    case kGpuGroupChildUpdate:
    case kGpuGroupAttribute: return child;
    // Kinds 3 to 9 and 12 therefore have no shader outside the single groups.
    default: return quad;  // screen spawn, update passes, vertex preparation
  }
}

std::vector<u8> GpuBodyShaderProgram() {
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
  // The first immediate is the element address and the second the value stored there.
  a.Op(dxbc::op::STORE_UAV_TYPED, {dxasm::U(0).Mask("xyzw"), dxasm::ImmU(0, 0, 0, 0), dxasm::ImmU(0, 0, 0, 0)});
  return a.Ret().Build();
}

std::vector<u8> GpuParticleProgram(u32 group, u32 kind) {
  namespace dxasm = plat::dxbc::assembly;
  u32 count = 0;
  const char* const* names = GpuGroupNames(group, &count);
  // The mapped kind goes into the block name, so kinds that share a program also get identical
  // bytes: group 4 with kind 1 yields cbGpuParticle4_0.
  const std::string block = "cbGpuParticle" + std::to_string(group) + "_" + std::to_string(ProgramKind(group, kind));
  dxbc::ConstantBufferPacker packer(block);
  for (u32 i = 0; i < count; ++i) {
    const S_GPU_CONSTANT_TYPE t = TypeOf(names[i]);
    packer.Add(names[i], t.cls, t.type, t.rows, t.columns, t.elements);
  }
  dxbc::ShaderInfo s;
  s.programType = dxbc::ProgramType::Compute;
  s.creator = "orgl effect";
  s.constantBuffers.push_back(packer.Finish());
  dxbc::BindingInfo cb;
  cb.name = block;
  cb.type = dxbc::INPUT_CBUFFER;
  cb.dimension = dxbc::DIM_UNKNOWN;
  s.bindings.push_back(cb);
  // The declaration counts 16-byte registers, so the size is rounded up: 20 bytes need 2.
  const u32 registers = (s.constantBuffers[0].size + 15) / 16;
  dxasm::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, registers).DclThreadGroup(group == kGpuGroupVertex ? 32 : 64, 1, 1);
  return a.Ret().Build();
}

CDX11GPUParticleShaderManager* CDX11GPUParticleShaderManager::Create(CDX11GraphicsDevice* device,
                                                                     IMemoryAllocator* allocator) {
  if (!device) return nullptr;
  if (!allocator) allocator = device->GetAllocator();
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* block = allocator->AllocAligned(sizeof(CDX11GPUParticleShaderManager), 16, &info);
  // Leaving here costs nothing, as the device reference is only taken once the block exists.
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(CDX11GPUParticleShaderManager));
  AddResourceRef(device);
  auto* manager = new (block) CDX11GPUParticleShaderManager(device, allocator);
  // This is the reference the caller receives; if the shaders fail, releasing it gives the
  // half-built manager up again.
  AddResourceRef(manager);
  if (!manager->CreateShaders()) {
    ReleaseResourceRef(manager);
    return nullptr;
  }
  return manager;
}

// Kinds are visited in ascending order, so row 0 is already filled when kind 1 borrows its shader.
// On a failure the rows made so far stay in the table for the destructor to release.
bool CDX11GPUParticleShaderManager::CreateShaders() {
  for (u32 group = 0; group < kGpuGroupCount; ++group) {
    for (u32 kind = 0; kind < kGpuKindRows; ++kind) {
      // Single groups only fill row 0; the lookups send every kind there.
      if (!GpuGroupHasKind(group, kind) || (GpuGroupIsSingle(group) && kind > 0)) continue;
      CDX11HLComputeShader* shader = nullptr;
      if (ProgramKind(group, kind) != kind) {
        shader = m_shaders[group][ProgramKind(group, kind)];
        // A borrowed shader gets a reference of its own, because the destructor releases once per
        // row and does not look for duplicates.
        if (shader) AddResourceRef(shader);
      } else {
        const std::vector<u8> program = GpuParticleProgram(group, kind);
        shader = m_device->CreateComputeShader(program.data(), static_cast<u32>(program.size()));
      }
      if (!shader) return false;
      m_shaders[group][kind] = shader;
      u32 count = 0;
      const char* const* names = GpuGroupNames(group, &count);
      // Handles are stored for borrowed shaders too, so a lookup needs no kind mapping beyond that
      // for single groups.
      for (u32 i = 0; i < count; ++i) m_handles[group][kind][i] = shader->FindConstant(names[i]);
    }
  }
  const std::vector<u8> body = GpuBodyShaderProgram();
  m_bodyShader = m_device->CreateComputeShader(body.data(), static_cast<u32>(body.size()));
  return m_bodyShader != nullptr;
}

CDX11HLComputeShader* CDX11GPUParticleShaderManager::GetShader(u32 group, u32 kind) const {
  if (!GpuGroupHasKind(group, kind)) return nullptr;
  return m_shaders[group][GpuGroupIsSingle(group) ? 0 : kind];
}

u32 CDX11GPUParticleShaderManager::GetHandle(u32 group, u32 kind, u32 index) const {
  // An index below the limit but past the end of the group's names reads a slot that was never
  // filled and still holds 0.
  if (!GpuGroupHasKind(group, kind) || index >= kGpuMaxNames) return 0;
  return m_handles[group][GpuGroupIsSingle(group) ? 0 : kind][index];
}

CDX11GPUParticleShaderManager::~CDX11GPUParticleShaderManager() {
  // Null slots are skipped, which covers groups without a shader for a kind as well as a creation
  // that stopped halfway.
  for (auto& row : m_shaders)
    for (CDX11HLComputeShader* shader : row)
      if (shader) ReleaseResourceRef(shader);
  for (CDX11Texture* texture : m_depthTextures)
    if (texture) ReleaseResourceRef(texture);
  if (m_bodyShader) ReleaseResourceRef(m_bodyShader);
  // The device is released last, after the shaders it created.
  ReleaseResourceRef(m_device);
}

void CDX11GPUParticleShaderManager::Destroy() {
  // The allocator is copied out first, because the members may not be read once the destructor has
  // run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CDX11GPUParticleShaderManager();
  allocator->Free(this);
}

}  // namespace orgl
