/*
 * Turns vertex declarations and shader input signatures into input layouts. A declaration stores
 * its elements, their hash and its distinct streams; a layout set stores the input parameters read
 * from shader reflection. GetInputLayout joins the two, keeping one group per declaration and one
 * slot per mask of step values, and calls BuildLayout only when no slot fits. The groups are
 * shared state under the device's cache lock. Destruction goes through the device, which unlinks
 * an object from its lists before freeing it.
 */
#include "engine/gfx/declaration.h"

#include <cstring>
#include <vector>

#include "engine/gfx/shader.h"

namespace orgl {

using namespace plat::gpu;

// The first byte counts twice, once plain and once times 31. Bytes 2, 1 would give 2 + 2 x 31 + 1
// x 961 = 1025. No elements give 0 before any byte is read, so the pointer is not used then.
u32 ComputeDeclarationHash(const S_VERTEX_ELEMENT* elements, u32 count) {
  const auto* bytes = reinterpret_cast<const i8*>(elements);
  const u64 n = u64{count} * sizeof(S_VERTEX_ELEMENT);
  if (n == 0) return 0;
  u32 hash = static_cast<u32>(static_cast<i32>(bytes[0]));
  u32 power = 1;
  for (u64 i = 0; i < n; ++i) {
    power *= 31;
    // The step through i32 extends the sign before the wrap to u32: byte 0x85 is -123 and so
    // subtracts 123 x power modulo 2^32.
    hash += static_cast<u32>(static_cast<i32>(bytes[i])) * power;
  }
  return hash;
}

// ---- declarations ------------------------------------------------------------------

CDX11VertexDeclaration::CDX11VertexDeclaration(CDX11GraphicsDevice* device, const S_VERTEX_ELEMENT* elements, u32 count,
                                               u32 hash)
    : TDX11DeviceResource(device), m_hash(hash), m_elementCount(count) {
  // Needs count to be at most kMaxVertexElements, the room in m_elements. That also bounds
  // m_streams, which gains at most one entry per element: streams 0, 0, 1, 0 leave {0, 1}.
  std::memcpy(m_elements, elements, count * sizeof(S_VERTEX_ELEMENT));
  for (u32 i = 0; i < count; ++i) {
    bool seen = false;
    for (u32 s = 0; s < m_streamCount; ++s) seen |= m_streams[s] == elements[i].stream;
    if (!seen) m_streams[m_streamCount++] = elements[i].stream;
  }
}

// The device frees the object in this call, so nothing may touch it afterwards.
void CDX11VertexDeclaration::Destroy() { m_pDevice->ForgetVertexDeclaration(this); }

u32 CDX11VertexDeclaration::GetElements(S_VERTEX_ELEMENT* out) const {
  std::memcpy(out, m_elements, m_elementCount * sizeof(S_VERTEX_ELEMENT));
  return m_elementCount;
}

bool CDX11VertexDeclaration::Equals(const S_VERTEX_ELEMENT* elements, u32 count, u32 hash) const {
  // The hash and count reject cheaply and the bytes decide, so a hash collision cannot merge two
  // declarations. All 8 bytes of an element take part, including `method`, which layouts ignore.
  return m_hash == hash && m_elementCount == count &&
         std::memcmp(m_elements, elements, count * sizeof(S_VERTEX_ELEMENT)) == 0;
}

// ---- input-layout sets ---------------------------------------------------------------

S_INPUT_PARAMETER MakeInputParameter(const plat::dxbc::ParameterDesc& d) {
  // The semantic name becomes a code, so the record does not depend on the reflection's string.
  // The values are in the field order of S_INPUT_PARAMETER, and the last byte is fixed at 0
  // because operator== compares it too.
  return S_INPUT_PARAMETER{static_cast<u8>(FindVertexSemantic(d.SemanticName, false)),
                           static_cast<u8>(d.SemanticIndex),
                           static_cast<u8>(d.SystemValueType),
                           static_cast<u8>(d.Register),
                           static_cast<u8>(d.ComponentType),
                           d.Mask,
                           d.ReadWriteMask,
                           0};
}

CDX11InputLayoutSet::~CDX11InputLayoutSet() {
  while (m_groups) {
    S_LAYOUT_GROUP* group = m_groups;
    m_groups = group->next;
    FreeGroup(group);
  }
}

void CDX11InputLayoutSet::Destroy() { m_pDevice->ForgetInputLayoutSet(this); }

// On false the records may be only partly filled, so the set must not be used for matching or
// layouts.
bool CDX11InputLayoutSet::Build(plat::dxbc::ShaderReflection* reflection) {
  plat::dxbc::ShaderDesc shader;
  if (plat::FAILED(reflection->GetDesc(&shader)) ||
      !m_parameters.Init(m_pDevice->GetAllocator(), shader.InputParameters))
    return false;
  for (u32 i = 0; i < m_parameters.Size(); ++i) {
    plat::dxbc::ParameterDesc d;
    if (plat::FAILED(reflection->GetInputParameterDesc(i, &d))) return false;
    m_parameters[i] = MakeInputParameter(d);
  }
  return true;
}

bool CDX11InputLayoutSet::MatchesSignature(plat::dxbc::ShaderReflection* reflection) const {
  plat::dxbc::ShaderDesc shader;
  if (plat::FAILED(reflection->GetDesc(&shader)) || shader.InputParameters != m_parameters.Size()) return false;
  // Marks records already paired, so that a repeated parameter needs as many equal records. With
  // {P, N} stored, {N, P} matches, but {N, N} fails on its second N.
  std::vector<bool> taken(m_parameters.Size());
  for (u32 i = 0; i < m_parameters.Size(); ++i) {
    plat::dxbc::ParameterDesc d;
    if (plat::FAILED(reflection->GetInputParameterDesc(i, &d))) return false;
    const S_INPUT_PARAMETER p = MakeInputParameter(d);
    bool found = false;
    for (u32 k = 0; k < m_parameters.Size() && !found; ++k)
      if (!taken[k] && m_parameters[k] == p) taken[k] = found = true;
    if (!found) return false;
  }
  return true;
}

// Frees a group that the caller has already unlinked. Slots need their destructor run by hand, as
// it releases the layout reference; the group itself holds only plain pointers.
void CDX11InputLayoutSet::FreeGroup(S_LAYOUT_GROUP* group) {
  IMemoryAllocator* heap = m_pDevice->GetAllocator();
  while (group->slots) {
    S_LAYOUT_SLOT* slot = group->slots;
    group->slots = slot->next;
    slot->~S_LAYOUT_SLOT();
    heap->Free(slot);
  }
  heap->Free(group);
}

void CDX11InputLayoutSet::RemoveDeclaration(const CDX11VertexDeclaration* declaration) {
  // Walking the links instead of the groups lets the head and later entries be unlinked the same
  // way. One hit is enough, since GetInputLayout adds a group only when it finds none.
  // ForgetVertexDeclaration calls this with the cache lock held.
  for (S_LAYOUT_GROUP** at = &m_groups; *at; at = &(*at)->next)
    if ((*at)->declaration == declaration) {
      S_LAYOUT_GROUP* group = *at;
      *at = group->next;
      FreeGroup(group);
      return;
    }
}

InputLayout* CDX11InputLayoutSet::GetInputLayout(const CDX11VertexDeclaration* declaration,
                                                 const CDX11HLVertexShader* shader, const u8* stepValues) {
  if (!declaration || !shader) return nullptr;
  // Bit i of the slot index: the step value of the declaration's i-th stream.
  u32 mask = 0;
  for (u32 i = 0; i < declaration->m_streamCount; ++i) {
    const u16 stream = declaration->m_streams[i];
    // stepValues has kMaxVertexStreams entries, and BuildLayout indexes it by stream without a
    // check of its own, so this test has to come first.
    if (stream >= kMaxVertexStreams) return nullptr;
    // With streams {0, 1}, steps 1 and 0 give mask 1, and steps 1 and 1 give mask 3.
    if (stepValues && stepValues[stream]) mask |= 1u << i;
  }
  // Held across search, creation and linking, so two threads cannot make the same layout twice and
  // a dying declaration cannot remove the group midway.
  plat::CriticalSectionLock lock(m_pDevice->GetCacheLock());
  IMemoryAllocator* heap = m_pDevice->GetAllocator();
  const S_ALLOCATION_INFO info = AllocInfo(0);
  S_LAYOUT_GROUP* group = m_groups;
  while (group && group->declaration != declaration) group = group->next;
  if (!group) {
    void* memory = heap->Alloc(sizeof(S_LAYOUT_GROUP), &info);
    if (!memory) return nullptr;
    group = new (memory) S_LAYOUT_GROUP{declaration, nullptr, m_groups};
    // Linked before a layout exists. If creation fails below, the empty group stays for the next
    // call or until RemoveDeclaration.
    m_groups = group;
  }
  // The shader is no part of the key: shaders sharing a set have equal input signatures, so a
  // layout made from the bytecode of one serves them all.
  for (S_LAYOUT_SLOT* slot = group->slots; slot; slot = slot->next)
    if (slot->mask == mask) return slot->layout.get();
  Ref<InputLayout> layout = Ref<InputLayout>::Adopt(BuildLayout(declaration, shader, stepValues));
  if (!layout) return nullptr;
  void* memory = heap->Alloc(sizeof(S_LAYOUT_SLOT), &info);
  if (!memory) return nullptr;
  auto* slot = new (memory) S_LAYOUT_SLOT{mask, std::move(layout), group->slots};
  group->slots = slot;
  return slot->layout.get();
}

InputLayout* CDX11InputLayoutSet::BuildLayout(const CDX11VertexDeclaration* declaration,
                                              const CDX11HLVertexShader* shader, const u8* stepValues) const {
  // Declaration elements the shader reads come first, in declaration order; inputs still unfed are
  // appended after them. `fed` has one flag per shader input.
  std::vector<InputElementDesc> elements;
  std::vector<bool> fed(m_parameters.Size());
  auto describe = [&](const S_VERTEX_ELEMENT& e, const char* name, u32 index) {
    InputElementDesc d;
    d.SemanticName = name;
    d.SemanticIndex = index;
    d.Format = VertexElementFormat(e.type);
    d.InputSlot = e.stream;
    d.AlignedByteOffset = e.offset;
    const bool perVertex = !stepValues || stepValues[e.stream] != 0;
    d.InputSlotClass = perVertex ? InputClassification::PerVertexData : InputClassification::PerInstanceData;
    // Direct3D 11 requires a step rate of 0 for per-vertex data; 1 advances once per instance.
    d.InstanceDataStepRate = perVertex ? 0 : 1;
    return d;
  };
  // Reports whether the shader has this input and marks it as fed. The loop runs to the end so
  // that several parameters with the same usage and index are all marked.
  auto reads = [&](u32 usage, u32 index) {
    bool any = false;
    for (u32 k = 0; k < m_parameters.Size(); ++k)
      if (m_parameters[k].usage == usage && m_parameters[k].semanticIndex == index) any = fed[k] = true;
    return any;
  };
  for (u32 i = 0; i < declaration->m_elementCount; ++i) {
    const S_VERTEX_ELEMENT& e = declaration->m_elements[i];
    if (reads(e.usage, e.usageIndex)) elements.push_back(describe(e, VertexSemanticName(e.usage), e.usageIndex));
  }
  // Inputs the declaration lacks read the first element.
  const InputElementDesc first = elements.empty() ? describe(declaration->m_elements[0], nullptr, 0) : elements[0];
  // `first` is the first element the shader reads, not always the declaration's first. Only when
  // none is read does it come from m_elements[0], and its null name is replaced below.
  for (u32 k = 0; k < m_parameters.Size(); ++k) {
    const S_INPUT_PARAMETER& p = m_parameters[k];
    // An input without a known semantic gets no element, which leaves it to CreateInputLayout to
    // accept or refuse the result.
    if (fed[k] || p.usage == kNoVertexSemantic) continue;
    InputElementDesc d = first;
    d.SemanticName = VertexSemanticName(p.usage);
    d.SemanticIndex = p.semanticIndex;
    elements.push_back(d);
    // Called for its marking only, so a later parameter with the same semantic does not add a
    // duplicate element.
    reads(p.usage, p.semanticIndex);
  }
  // Starts as null so that a failed creation reaches GetInputLayout as null, where it is not
  // cached.
  InputLayout* layout = nullptr;
  m_pDevice->GetD3DDevice()->CreateInputLayout(elements.data(), static_cast<u32>(elements.size()),
                                               shader->m_bytecode.Data(), shader->m_bytecode.Size(), &layout);
  return layout;
}

}  // namespace orgl
