#pragma once
// Vertex declarations (cached by the device by hash and contents) and the
// input-layout sets that turn a declaration into an input layout for each
// distinct vertex-shader input signature.
#include "engine/gfx/texture.h"
#include "platform/dxbc/reflection.h"

namespace orgl {

constexpr u32 kMaxVertexElements = 32;
constexpr u32 kMaxVertexStreams = 32;

// One element of a declaration.
struct S_VERTEX_ELEMENT {
  u16 stream;
  u16 offset;
  u8 type;
  u8 method;  // not used by layouts
  u8 usage;
  u8 usageIndex;
};
static_assert(sizeof(S_VERTEX_ELEMENT) == 8);

// hash = b0 + sum of b(i) x 31^(i + 1) over the element bytes taken as
// signed bytes, wrapping at 32 bits.
u32 ComputeDeclarationHash(const S_VERTEX_ELEMENT* elements, u32 count);

class CDX11VertexDeclaration : public TDX11DeviceResource<CSafeResource> {
 public:
  CDX11VertexDeclaration(CDX11GraphicsDevice* device, const S_VERTEX_ELEMENT* elements, u32 count, u32 hash);
  void Destroy() override;

  // Copies the elements out (room for 32) and returns their count.
  u32 GetElements(S_VERTEX_ELEMENT* out) const;
  bool Equals(const S_VERTEX_ELEMENT* elements, u32 count, u32 hash) const;

  u32 m_hash;
  u32 m_streamCount = 0;
  u16 m_streams[kMaxVertexStreams] = {};  // distinct streams in first-seen order
  u32 m_elementCount;
  S_VERTEX_ELEMENT m_elements[kMaxVertexElements] = {};
  CDX11VertexDeclaration* m_next = nullptr;  // device cache
};

// One vertex-shader input parameter.
struct S_INPUT_PARAMETER {
  u8 usage;  // plain-column usage code of the semantic name
  u8 semanticIndex;
  u8 systemValue;
  u8 reg;
  u8 componentType;
  u8 mask;
  u8 readWriteMask;
  u8 zero;
  bool operator==(const S_INPUT_PARAMETER&) const = default;
};
S_INPUT_PARAMETER MakeInputParameter(const plat::dxbc::ParameterDesc& desc);

class CDX11InputLayoutSet : public TDX11DeviceResource<> {
 public:
  explicit CDX11InputLayoutSet(CDX11GraphicsDevice* device) : TDX11DeviceResource(device) {}
  ~CDX11InputLayoutSet() override;
  void Destroy() override;

  // One record per input parameter of the shader, in order.
  bool Build(plat::dxbc::ShaderReflection* reflection);
  // Equal counts and every parameter equal to a different record.
  bool MatchesSignature(plat::dxbc::ShaderReflection* reflection) const;
  // The layout for the declaration with these step values of streams
  // 0-31 (1 per vertex, 0 per instance), made once and kept; null when it
  // cannot be made. The set keeps the reference.
  plat::gpu::InputLayout* GetInputLayout(const CDX11VertexDeclaration* declaration, const CDX11HLVertexShader* shader,
                                         const u8* stepValues);
  void RemoveDeclaration(const CDX11VertexDeclaration* declaration);

  struct S_LAYOUT_SLOT {
    u32 mask;
    plat::gpu::Ref<plat::gpu::InputLayout> layout;
    S_LAYOUT_SLOT* next;
  };
  struct S_LAYOUT_GROUP {
    const CDX11VertexDeclaration* declaration;
    S_LAYOUT_SLOT* slots;
    S_LAYOUT_GROUP* next;
  };

  CHeapArray<S_INPUT_PARAMETER> m_parameters;
  S_LAYOUT_GROUP* m_groups = nullptr;     // under the device's cache lock
  CDX11InputLayoutSet* m_next = nullptr;  // device list

 private:
  plat::gpu::InputLayout* BuildLayout(const CDX11VertexDeclaration* declaration, const CDX11HLVertexShader* shader,
                                      const u8* stepValues) const;
  void FreeGroup(S_LAYOUT_GROUP* group);
};

}  // namespace orgl
