#pragma once
// Shader reflection over a compiled-shader container, shaped like the
// compiler library's reflection interface: a reflection object with
// constant buffers, variables, types, bound resources and signatures.
// Sub-objects belong to the reflection; lookups never return null (an
// unknown name gives an empty object whose GetDesc fails with E_FAIL).
#include <memory>

#include "platform/dxbc/dxbc.h"
#include "platform/gpu/object.h"

namespace plat::dxbc {

struct ShaderDesc {
  u32 Version = 0;  // MakeVersion(type, major, minor)
  const char* Creator = "";
  u32 Flags = 0;
  u32 ConstantBuffers = 0;
  u32 BoundResources = 0;
  u32 InputParameters = 0;
  u32 OutputParameters = 0;
  u32 PatchConstantParameters = 0;
  u32 InputControlPoints = 0;   // hull shaders
  u32 OutputControlPoints = 0;  // hull shaders
};

struct BufferDesc {
  const char* Name;
  u32 Type;  // CBufferType
  u32 Variables;
  u32 Size;
  u32 Flags;
};

struct VariableDesc {
  const char* Name;
  u32 StartOffset;
  u32 Size;
  u32 Flags;
  const void* DefaultValue;  // null: none
  u32 StartTexture;
  u32 TextureSize;
  u32 StartSampler;
  u32 SamplerSize;
};

struct TypeDesc {
  u16 Class;
  u16 Type;
  u32 Rows;
  u32 Columns;
  u32 Elements;
  u32 Members;
  u32 Offset;  // offset inside the parent structure
  const char* Name;
};

struct BindingDesc {
  const char* Name;
  u32 Type;  // ShaderInputType
  u32 BindPoint;
  u32 BindCount;
  u32 Flags;
  u32 ReturnType;
  u32 Dimension;
  u32 NumSamples;
};

struct ParameterDesc {
  const char* SemanticName;
  u32 SemanticIndex;
  u32 Register;
  u32 SystemValueType;
  u32 ComponentType;
  u8 Mask;
  u8 ReadWriteMask;
  u32 Stream;
};

class ReflectionModel;
class ConstantBufferReflection;

class TypeReflection {
 public:
  HRESULT GetDesc(TypeDesc* desc) const;
  TypeReflection* GetMemberTypeByIndex(UINT index) const;
  TypeReflection* GetMemberTypeByName(const char* name) const;
  const char* GetMemberTypeName(UINT index) const;

 private:
  friend class ReflectionModel;
  const TypeInfo* type_ = nullptr;
  u32 offset_ = 0;
  std::vector<std::unique_ptr<TypeReflection>> members_;
};

class VariableReflection {
 public:
  HRESULT GetDesc(VariableDesc* desc) const;
  TypeReflection* GetType() const;
  ConstantBufferReflection* GetBuffer() const;

 private:
  friend class ReflectionModel;
  const VariableInfo* var_ = nullptr;
  std::unique_ptr<TypeReflection> type_;
  ConstantBufferReflection* buffer_ = nullptr;
};

class ConstantBufferReflection {
 public:
  HRESULT GetDesc(BufferDesc* desc) const;
  VariableReflection* GetVariableByIndex(UINT index) const;
  VariableReflection* GetVariableByName(const char* name) const;

 private:
  friend class ReflectionModel;
  const ConstantBufferInfo* cb_ = nullptr;
  std::vector<std::unique_ptr<VariableReflection>> vars_;
};

class ShaderReflection : public gpu::Object {
 public:
  HRESULT GetDesc(ShaderDesc* desc) const;
  ConstantBufferReflection* GetConstantBufferByIndex(UINT index) const;
  ConstantBufferReflection* GetConstantBufferByName(const char* name) const;
  // Searches every constant buffer in order.
  VariableReflection* GetVariableByName(const char* name) const;
  HRESULT GetResourceBindingDesc(UINT index, BindingDesc* desc) const;
  HRESULT GetResourceBindingDescByName(const char* name, BindingDesc* desc) const;
  HRESULT GetInputParameterDesc(UINT index, ParameterDesc* desc) const;
  HRESULT GetOutputParameterDesc(UINT index, ParameterDesc* desc) const;
  HRESULT GetPatchConstantParameterDesc(UINT index, ParameterDesc* desc) const;

  const ShaderInfo& Info() const { return info_; }

 private:
  friend class ReflectionModel;
  friend HRESULT Reflect(const void*, size_t, ShaderReflection**);
  ShaderReflection();

  ShaderInfo info_;
  std::vector<std::unique_ptr<ConstantBufferReflection>> buffers_;
};

// Reflects a container (checksum verified). E_INVALIDARG for a null or
// refused container, E_POINTER for a null out-parameter.
HRESULT Reflect(const void* data, size_t size, ShaderReflection** out);

}  // namespace plat::dxbc
