/*
 * Finds shader constants and samplers by name through bytecode reflection, and guards a constant
 * buffer's CPU copy with a lock state. A constant search walks the table's buffer records, asks
 * the reflection for the variable in each, and packs slot, offset and element count into one
 * number. The vertex, pixel and geometry classes filter names before that search, so their
 * built-in constants look absent to callers.
 */
#include "engine/gfx/shader.h"

#include <algorithm>
#include <cstring>

namespace orgl {

using namespace plat::gpu;
namespace dxbc = plat::dxbc;

CDX11ShaderConstTable::CDX11ShaderConstTable(CDX11GraphicsDevice* device, u32 stage, Shader* shader,
                                             dxbc::ShaderReflection* reflection)
    : TDX11DeviceResource(device), m_stage(stage), m_shader(shader), m_reflection(reflection) {}

u32 CDX11ShaderConstTable::FindConstantLocation(const char* name) const {
  if (!name) return 0;
  for (const S_CONSTANT_BUFFER_RECORD& record : m_records) {
    // A buffer without the name shows up as a failing GetDesc, which moves the search to the next
    // record; the first match wins.
    dxbc::VariableReflection* variable =
        m_reflection->GetConstantBufferByIndex(record.reflectionIndex)->GetVariableByName(name);
    dxbc::VariableDesc vd;
    dxbc::TypeDesc td;
    // Elements is 0 for a non-array. Raising it to 1 keeps a match at slot 0, offset 0 distinct
    // from absent: 0x00010000.
    if (plat::SUCCEEDED(variable->GetDesc(&vd)) && plat::SUCCEEDED(variable->GetType()->GetDesc(&td)))
      return MakeConstantLocation(record.slot, vd.StartOffset, std::clamp<u32>(td.Elements, 1, 0xFFF));
  }
  return 0;
}

bool CDX11ShaderConstTable::FindSamplerSlot(const char* name, u32* slot) const {
  dxbc::BindingDesc binding;
  if (!name || plat::FAILED(m_reflection->GetResourceBindingDescByName(name, &binding)) ||
      binding.Type != dxbc::INPUT_SAMPLER)
    return false;
  if (slot) *slot = binding.BindPoint;
  return true;
}

namespace {

bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
  if (!name) return false;
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

}  // namespace

CDX11HLVertexShader::~CDX11HLVertexShader() {
  if (m_layoutSet) ReleaseResourceRef(m_layoutSet);
}

u32 CDX11HLVertexShader::FindConstant(const char* name) const {
  return IsOneOf(name, {"vsgClipPlane"}) ? 0 : FindConstantLocation(name);
}

u32 CDX11HLPixelShader::FindConstant(const char* name) const {
  return IsOneOf(name, {"vATest"}) ? 0 : FindConstantLocation(name);
}

u32 CDX11HLGeometryShader::FindConstant(const char* name) const {
  return IsOneOf(name, {"orglPointSize", "orglPointScale", "orglPointSpriteEnable"}) ? 0 : FindConstantLocation(name);
}

// ---- constant buffers ---------------------------------------------------------------

CDX11ConstantBuffer::CDX11ConstantBuffer(CDX11GraphicsDevice* device, Buffer* buffer, u32 size)
    : TDX11DeviceResource(device), m_size(size), m_buffer(buffer) {}

void* CDX11ConstantBuffer::Lock(u32 mode, u32* size) {
  // A refused Lock leaves the modification count and *size untouched.
  if (m_lockState != kUnlocked || mode > kLockDiscard) return nullptr;
  ++m_modificationCount;
  m_lockState = mode;
  if (size) *size = m_size;
  return m_data.Data();
}

bool CDX11ConstantBuffer::Unlock() {
  if (m_lockState == kUnlocked) return false;
  m_lockState = kUnlocked;
  return true;
}

}  // namespace orgl
