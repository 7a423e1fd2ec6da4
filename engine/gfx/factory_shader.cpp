// The device's shader creators: the Direct3D shader, its reflection, one
// constant buffer per plain constant buffer of the bytecode, and the
// constant-shadow sizes the contexts need for them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gfx/factory.h"
#include "engine/gfx/shader.h"

namespace orgl {

using namespace plat::gpu;
namespace dxbc = plat::dxbc;

namespace {

// T follows from the create method passed in, so each stage gets a pointer of its own type, which
// is returned as the common base. The HRESULT is not looked at: a refusal leaves the pointer null.
template <class T>
Shader* Made(Device* device, plat::HRESULT (Device::*create)(const void*, size_t, T**), const void* code, u32 size) {
  T* shader = nullptr;
  (device->*create)(code, size, &shader);
  return shader;
}

// The Direct3D shader of a stage; null when the bytecode is refused.
Ref<Shader> MakeShader(Device* device, u32 stage, const void* code, u32 size, const S_STREAM_OUTPUT_ENTRY* entries,
                       u32 entryCount, const u32* strides, u32 strideCount) {
  Shader* shader = nullptr;
  switch (stage) {
    case kStageVertex: shader = Made(device, &Device::CreateVertexShader, code, size); break;
    case kStageHull: shader = Made(device, &Device::CreateHullShader, code, size); break;
    case kStageDomain: shader = Made(device, &Device::CreateDomainShader, code, size); break;
    case kStagePixel: shader = Made(device, &Device::CreatePixelShader, code, size); break;
    case kStageCompute: shader = Made(device, &Device::CreateComputeShader, code, size); break;
    case kStageGeometry: {
      if (!entries) {
        shader = Made(device, &Device::CreateGeometryShader, code, size);
        break;
      }
      std::vector<SoDeclarationEntry> declaration(entryCount);
      // The stream that carries the position is the one rasterized. With no position entry this
      // value stays and nothing is rasterized; with several, the last one decides.
      plat::UINT rasterized = SO_NO_RASTERIZED_STREAM;
      for (u32 i = 0; i < entryCount; ++i) {
        const S_STREAM_OUTPUT_ENTRY& e = entries[i];
        const char* name = e.semantic == 0 ? "SV_Position" : VertexSemanticName(e.semantic);
        if (!name) return nullptr;
        declaration[i] = {e.stream, name, e.semanticIndex, e.startComponent, e.componentCount, e.outputSlot};
        if (e.semantic == 0) rasterized = e.stream;
      }
      GeometryShader* gs = nullptr;
      device->CreateGeometryShaderWithStreamOutput(code, size, declaration.data(), entryCount, strides, strideCount,
                                                   rasterized, &gs);
      shader = gs;
      break;
    }
    default: break;
  }
  return Ref<Shader>::Adopt(shader);
}

// Rounds up to a multiple of any positive step, not just a power of two: 20 to 16 gives 35 / 16 *
// 16 = 32. Zero stays zero, so a caller can still test the result for an empty buffer.
u32 RoundUp(u32 v, u32 to) { return (v + to - 1) / to * to; }

}  // namespace

// Ends with the object complete but for its stage-specific fields, which the creators below fill
// in. Until the object exists a plain return is enough, because Refs own what was made; after
// that, each failure has to go through fail.
template <class T>
T* CDX11GraphicsDevice::CreateStageShader(u32 stage, const void* bytecode, u32 size,
                                          const S_STREAM_OUTPUT_ENTRY* entries, u32 entryCount, const u32* strides,
                                          u32 strideCount) {
  if (!m_device || !bytecode || size == 0) return nullptr;
  Ref<Shader> shader = MakeShader(m_device.get(), stage, bytecode, size, entries, entryCount, strides, strideCount);
  if (!shader) return nullptr;
  dxbc::ShaderReflection* reflected = nullptr;
  if (plat::FAILED(dxbc::Reflect(bytecode, size, &reflected))) return nullptr;
  Ref<dxbc::ShaderReflection> reflection = Ref<dxbc::ShaderReflection>::Adopt(reflected);
  dxbc::ShaderDesc desc;
  reflection->GetDesc(&desc);
  std::vector<u32> plain;
  for (u32 b = 0; b < desc.ConstantBuffers; ++b) {
    dxbc::BufferDesc bd;
    // Other buffer types, such as texture buffers, get no record, so record and reflection indices
    // can differ: with buffers 0 and 2 plain, record 1 has reflectionIndex 2.
    if (plat::SUCCEEDED(reflection->GetConstantBufferByIndex(b)->GetDesc(&bd)) && bd.Type == dxbc::CBUFFER_CONSTANTS)
      plain.push_back(b);
  }

  T* object = NewResource<T>(stage, shader.get(), reflection.get());
  if (!object) return nullptr;
  auto fail = [&] {
    ReleaseOwnedResource(object);
    return nullptr;
  };
  if (!object->m_records.Init(m_allocator, static_cast<u32>(plain.size()))) return fail();
  for (u32 k = 0; k < plain.size(); ++k) {
    S_CONSTANT_BUFFER_RECORD& record = object->m_records[k];
    dxbc::BufferDesc bd;
    reflection->GetConstantBufferByIndex(plain[k])->GetDesc(&bd);
    record.reflectionIndex = plain[k];
    record.size = RoundUp(bd.Size, 16);
    // The buffer's slot is the bind point of the binding of its name: the
    // bound resources need not list the buffers in their own order.
    dxbc::BindingDesc binding;
    // A lookup by name could also hit a resource of another kind, hence the type test. Slot and
    // size must be in range before a buffer is made or a size registered for them.
    if (plat::FAILED(reflection->GetResourceBindingDescByName(bd.Name, &binding)) ||
        binding.Type != dxbc::INPUT_CBUFFER || binding.BindPoint >= kConstantBufferSlotCount || record.size == 0 ||
        record.size > MAX_CONSTANT_BUFFER_BYTES)
      return fail();
    record.slot = binding.BindPoint;
    record.buffer = MakeBuffer(m_device.get(), BufferDescOf(record.size, BIND_CONSTANT_BUFFER, true), nullptr);
    if (!record.buffer) return fail();
  }
  // Runs after all buffers exist, so a shader refused above registers nothing. Sizes go up in
  // steps of 1024: a record of 1040 bytes registers 2048, and one of 1504 in the same slot then
  // passes the first test without a new registration.
  for (const S_CONSTANT_BUFFER_RECORD& record : object->m_records)
    if (GetConstantBufferSize(stage, record.slot) < record.size &&
        !RegisterConstantBufferSize(stage, record.slot, RoundUp(record.size, 1024)))
      return fail();
  return object;
}

CDX11HLVertexShader* CDX11GraphicsDevice::CreateVertexShader(const void* bytecode, u32 size) {
  auto* vs = CreateStageShader<CDX11HLVertexShader>(kStageVertex, bytecode, size);
  if (!vs) return nullptr;
  // The object keeps its own copy, since Direct3D needs the bytecode's input signature to create
  // input layouts and the caller's memory may be gone by then. If the allocation fails, the layout
  // set stays null and the test below covers both cases.
  if (vs->m_bytecode.InitUninitialized(m_allocator, size)) {
    std::memcpy(vs->m_bytecode.Data(), bytecode, size);
    vs->m_layoutSet = ShareInputLayoutSet(vs->GetReflection());
  }
  if (!vs->m_layoutSet) {
    ReleaseOwnedResource(vs);
    return nullptr;
  }
  vs->m_clipPlaneLocation = vs->FindConstantLocation("vsgClipPlane");
  // An array of more than 8 clip planes is cut to 8, the number of clip distances Direct3D has;
  // without the constant the count keeps its initial value.
  if (vs->m_clipPlaneLocation) vs->m_clipPlaneCount = std::min<u32>(ConstantElements(vs->m_clipPlaneLocation), 8);
  return vs;
}

CDX11HLPixelShader* CDX11GraphicsDevice::CreatePixelShader(const void* bytecode, u32 size) {
  auto* ps = CreateStageShader<CDX11HLPixelShader>(kStagePixel, bytecode, size);
  // A shader without this constant is still valid: the result of the lookup is stored unchecked.
  if (ps) ps->m_alphaTestLocation = ps->FindConstantLocation("vATest");
  return ps;
}

namespace {

void FindPointConstants(CDX11HLGeometryShader* gs) {
  // Null is accepted so that both geometry creators can pass on a failed creation untested and
  // return it.
  if (!gs) return;
  gs->m_pointSizeLocation = gs->FindConstantLocation("orglPointSize");
  gs->m_pointScaleLocation = gs->FindConstantLocation("orglPointScale");
  gs->m_pointSpriteLocation = gs->FindConstantLocation("orglPointSpriteEnable");
}

}  // namespace

CDX11HLGeometryShader* CDX11GraphicsDevice::CreateGeometryShader(const void* bytecode, u32 size) {
  auto* gs = CreateStageShader<CDX11HLGeometryShader>(kStageGeometry, bytecode, size);
  FindPointConstants(gs);
  return gs;
}

CDX11HLGeometryShader* CDX11GraphicsDevice::CreateGeometryShaderWithStreamOutput(const void* bytecode, u32 size,
                                                                                 const S_STREAM_OUTPUT_ENTRY* entries,
                                                                                 u32 entryCount, const u32* strides,
                                                                                 u32 strideCount) {
  // Refused here because MakeShader would take null entries as a request for a plain geometry
  // shader.
  if (!entries || entryCount == 0) return nullptr;
  auto* gs = CreateStageShader<CDX11HLGeometryShader>(kStageGeometry, bytecode, size, entries, entryCount, strides,
                                                      strideCount);
  FindPointConstants(gs);
  return gs;
}

CDX11HLHullShader* CDX11GraphicsDevice::CreateHullShader(const void* bytecode, u32 size) {
  auto* hs = CreateStageShader<CDX11HLHullShader>(kStageHull, bytecode, size);
  if (hs) {
    dxbc::ShaderDesc desc;
    // The number of input control points comes from the bytecode and not from the caller, so the
    // two cannot disagree.
    hs->GetReflection()->GetDesc(&desc);
    hs->m_inputControlPoints = desc.InputControlPoints;
  }
  return hs;
}

CDX11HLDomainShader* CDX11GraphicsDevice::CreateDomainShader(const void* bytecode, u32 size) {
  return CreateStageShader<CDX11HLDomainShader>(kStageDomain, bytecode, size);
}

CDX11HLComputeShader* CDX11GraphicsDevice::CreateComputeShader(const void* bytecode, u32 size) {
  return CreateStageShader<CDX11HLComputeShader>(kStageCompute, bytecode, size);
}

}  // namespace orgl
