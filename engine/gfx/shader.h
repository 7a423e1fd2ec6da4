#pragma once
// Device shaders of the six stages with their constant tables (one record
// per constant buffer of the bytecode: the buffer, its size and its slot),
// packed constant locations, and constant-buffer objects.
#include "engine/gfx/declaration.h"
#include "platform/dxbc/reflection.h"

namespace orgl {

// Packed constant location: slot in bits 28-31, element count in bits
// 16-27, byte offset in bits 0-15; 0 is absent.
constexpr u32 MakeConstantLocation(u32 slot, u32 offset, u32 elements) {
  return ((slot << 12 | (elements & 0xFFF)) << 16) | (offset & 0xFFFF);
}
constexpr u32 ConstantSlot(u32 location) { return location >> 28; }
constexpr u32 ConstantElements(u32 location) { return (location >> 16) & 0xFFF; }
constexpr u32 ConstantOffset(u32 location) { return location & 0xFFFF; }

struct S_CONSTANT_BUFFER_RECORD {
  plat::gpu::Ref<plat::gpu::Buffer> buffer;  // dynamic, CPU-writable
  u32 size = 0;                              // reflected size raised to a multiple of 16
  u32 slot = 0;                              // bind point (0-13)
  u32 reflectionIndex = 0;                   // the buffer's index in the reflection
};

class CDX11ShaderConstTable : public TDX11DeviceResource<> {
 public:
  CDX11ShaderConstTable(CDX11GraphicsDevice* device, u32 stage, plat::gpu::Shader* shader,
                        plat::dxbc::ShaderReflection* reflection);

  // The location of a constant, 0 when no buffer declares it. Stage
  // classes hide their built-in constants.
  virtual u32 FindConstant(const char* name) const { return FindConstantLocation(name); }
  // The lookup without hiding.
  u32 FindConstantLocation(const char* name) const;
  // The bind point of a sampler of that name.
  bool FindSamplerSlot(const char* name, u32* slot) const;

  u32 GetStage() const { return m_stage; }
  u32 GetRecordCount() const { return m_records.Size(); }
  const S_CONSTANT_BUFFER_RECORD& GetRecord(u32 i) const { return m_records[i]; }
  plat::gpu::Shader* GetShader() const { return m_shader.get(); }
  plat::dxbc::ShaderReflection* GetReflection() const { return m_reflection.get(); }

  u32 m_stage;
  plat::gpu::Ref<plat::gpu::Shader> m_shader;
  plat::gpu::Ref<plat::dxbc::ShaderReflection> m_reflection;
  CHeapArray<S_CONSTANT_BUFFER_RECORD> m_records;
};

class CDX11HLVertexShader : public CDX11ShaderConstTable {
 public:
  using CDX11ShaderConstTable::CDX11ShaderConstTable;
  ~CDX11HLVertexShader() override;
  u32 FindConstant(const char* name) const override;

  CHeapArray<u8> m_bytecode;                   // for input layouts
  CDX11InputLayoutSet* m_layoutSet = nullptr;  // one reference
  u32 m_clipPlaneLocation = 0;                 // "vsgClipPlane"
  u32 m_clipPlaneCount = 0;                    // at most 8
};

class CDX11HLPixelShader : public CDX11ShaderConstTable {
 public:
  using CDX11ShaderConstTable::CDX11ShaderConstTable;
  u32 FindConstant(const char* name) const override;

  u32 m_alphaTestLocation = 0;  // "vATest"
};

class CDX11HLGeometryShader : public CDX11ShaderConstTable {
 public:
  using CDX11ShaderConstTable::CDX11ShaderConstTable;
  u32 FindConstant(const char* name) const override;

  u32 m_pointSizeLocation = 0;    // "orglPointSize"
  u32 m_pointScaleLocation = 0;   // "orglPointScale"
  u32 m_pointSpriteLocation = 0;  // "orglPointSpriteEnable"
};

class CDX11HLHullShader : public CDX11ShaderConstTable {
 public:
  using CDX11ShaderConstTable::CDX11ShaderConstTable;
  u32 m_inputControlPoints = 0;
};

class CDX11HLDomainShader : public CDX11ShaderConstTable {
 public:
  using CDX11ShaderConstTable::CDX11ShaderConstTable;
};

class CDX11HLComputeShader : public CDX11ShaderConstTable {
 public:
  using CDX11ShaderConstTable::CDX11ShaderConstTable;
};

// A constant buffer the caller fills through its CPU copy; the recorder
// sends the copy when the modification count changed.
class CDX11ConstantBuffer : public TDX11DeviceResource<> {
 public:
  static constexpr u32 kUnlocked = 4;

  CDX11ConstantBuffer(CDX11GraphicsDevice* device, plat::gpu::Buffer* buffer, u32 size);

  // The CPU copy; counts a modification. Null when locked already.
  void* Lock(u32 mode, u32* size);
  bool Unlock();

  u32 m_size;
  plat::gpu::Ref<plat::gpu::Buffer> m_buffer;
  CHeapArray<u8> m_data;
  u32 m_modificationCount = 0;
  u32 m_sentCount = 0;  // the count the recorder last sent
  u32 m_lockState = kUnlocked;
};

}  // namespace orgl
