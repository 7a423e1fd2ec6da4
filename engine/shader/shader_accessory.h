#pragma once
// Shader accessories: small objects that each add one feature to a shader
// (a normal map, billboarding, fog, ...). A shader-set entry names them by
// description; each kind registers a creator under its name at start-up.
// A shader made from an entry with accessories is a CShaderDecorator<T>:
// the class T followed, in the same allocation, by the chain of its
// accessories, which the decorator runs around T's own operations.
// CreateShader<T> is the one way shaders are made.
#include <cstddef>
#include <new>

#include "engine/shader/shader.h"

namespace orgl {

class CShaderAccessory;

// h = h x 27 + c over the name's signed bytes; names accessories, their
// creators and their options.
u32 HashAccessoryName(const char* name);

// One creator per accessory kind, a function-local static of its
// registering function; the list is sorted by name hash.
class CShaderAccessoryCreator {
 public:
  explicit CShaderAccessoryCreator(const char* name);
  virtual ~CShaderAccessoryCreator();
  CShaderAccessoryCreator(const CShaderAccessoryCreator&) = delete;
  CShaderAccessoryCreator& operator=(const CShaderAccessoryCreator&) = delete;

  // Parameter slots the accessory adds for these options.
  virtual u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC& /*desc*/) const { return 0; }
  // Bytes the accessory object needs for these options.
  virtual u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC& desc) const = 0;
  // The accessory built in `memory`, or null when the options are refused.
  virtual CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const = 0;

  static const CShaderAccessoryCreator* First();
  const CShaderAccessoryCreator* Next() const { return m_next; }
  u32 GetHash() const { return m_hash; }
  const char* GetName() const { return m_name; }

 private:
  u32 m_hash;
  const char* m_name;
  CShaderAccessoryCreator* m_next = nullptr;
};

// The creator registered under the description's name, or null.
const CShaderAccessoryCreator* FindAccessoryCreator(const S_SHADER_ACCESSORY_DESC& desc);
// The value of the first option whose hash is the option name's; false
// when there is none. Only hashes are compared.
bool FindAccessoryOption(const S_SHADER_ACCESSORY_DESC& desc, const char* option, u32* value);

class CShaderAccessory {
 public:
  CShaderAccessory() = default;
  CShaderAccessory(const CShaderAccessory&) = delete;
  CShaderAccessory& operator=(const CShaderAccessory&) = delete;
  // Built in the shader's allocation: never freed on its own.
  virtual ~CShaderAccessory() = default;

  // The list node after this accessory's parameters: an accessory with
  // parameters links its own node behind `previous` and returns it.
  virtual const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) { return previous; }
  // A table the accessory shares with its shader (the accessory keeps its
  // own reference), or null.
  virtual CShaderParameterTable* Collect(IMemoryAllocator* /*allocator*/) { return nullptr; }
  [[nodiscard]] virtual bool InitParameters(CShader* /*shader*/) { return true; }
  [[nodiscard]] virtual bool Begin(CShader* /*shader*/) { return true; }
  virtual void End(CShader* /*shader*/) {}
  // Per-draw work before the shader commits.
  virtual void Commit(CShader* /*shader*/) {}
  // Work when the shader binds the textures of a pass.
  virtual bool BindTextures(CShader* /*shader*/) { return true; }
  // Every texture set on the shader is offered to each accessory.
  virtual bool SetTextureParameter(u32 /*id*/, const S_TEXTURE_BINDING* /*value*/, CResource* /*texture*/,
                                   CShader* /*shader*/) {
    return false;
  }
  virtual bool IsNamed(const char* name, u32 hash) const;

  // ---- chains (the walkers take the first accessory; null is an empty chain)
  // Sums the accessory sizes (each a multiple of 16) and constant counts of
  // the file's descriptions; false for a required description without a
  // creator. The outputs are written only on success.
  [[nodiscard]] static bool MeasureChain(const CShaderFile* file, u32* size, u32* constants);
  // Builds the chain at `memory` from the file's descriptions, then the
  // extra ones; null when a creator refuses its options (what was built is
  // destroyed) or when no accessory was made.
  static CShaderAccessory* CreateChain(void* memory, const CShaderFile* file, u32 extraCount,
                                       const S_SHADER_ACCESSORY_DESC* extras);
  static const S_SHADER_PARAM_LIST* ResolveChain(CShaderAccessory* chain, const S_SHADER_PARAM_LIST* list);
  // Up to four tables; an accessory whose table finds them full ends the walk.
  static u32 CollectChain(CShaderAccessory* chain, CShaderParameterTable** tables, IMemoryAllocator* allocator);
  static void DestroyChain(CShaderAccessory* chain);
  static CShaderAccessory* FindInChain(CShaderAccessory* chain, const char* name);
  [[nodiscard]] static bool ApplyChain(CShaderAccessory* chain, CShader* shader);
  [[nodiscard]] static bool BeginChain(CShaderAccessory* chain, CShader* shader);
  static void EndChain(CShaderAccessory* chain, CShader* shader);
  static void UpdateChain(CShaderAccessory* chain, CShader* shader);
  // The last accessory's result (true for an empty chain).
  static bool QueryChain(CShaderAccessory* chain, CShader* shader);
  static bool DispatchChain(CShaderAccessory* chain, u32 id, const S_TEXTURE_BINDING* value, CResource* texture,
                            CShader* shader);

  CShaderAccessory* m_next = nullptr;
  S_SHADER_ACCESSORY_DESC m_desc{};
};

// ---- what the accessory kinds share

struct S_CAMERA;

// The shader's texture slot for a texture id (CShader::kNoSlot when none).
u32 BoundTextureSlot(const CShader* shader, u32 id);
// The camera the shader's state manager draws with; null without one.
const S_CAMERA* ShaderCamera(const CShader* shader);
// The option's value, or `fallback` when the description has none.
u32 AccessoryOptionOr(const S_SHADER_ACCESSORY_DESC& desc, const char* option, u32 fallback);
// Replaces a held reference: the new object gains its reference before the
// old one loses its own (they may be the same).
template <class T>
void HoldResource(T** held, T* next) {
  if (next) AddResourceRef(next);
  if (*held) ReleaseResourceRef(*held);
  *held = next;
}
// The list node of an accessory's parameters, behind the previous node.
inline S_SHADER_PARAM_LIST ChainParameters(const S_SHADER_PARAM_LIST* previous, u32 count,
                                           const S_SHADER_PARAM_DESC* entries) {
  return {previous, CShaderParameterTable::CountSlots(previous), count, entries};
}

// T with its accessory chain run around T's own operations.
template <class T>
class CShaderDecorator final : public T {
 public:
  using T::T;
  // Classes that add Begin or End overloads (effect shaders) keep them.
  using T::Begin;
  using T::End;
  ~CShaderDecorator() override { CShaderAccessory::DestroyChain(m_chain); }

  void SetChain(CShaderAccessory* chain) { m_chain = chain; }
  CShaderAccessory* GetChain() const { return m_chain; }

  bool Begin() override { return T::Begin() && CShaderAccessory::BeginChain(m_chain, this); }
  void End() override {
    CShaderAccessory::EndChain(m_chain, this);
    T::End();
  }
  void CommitChanges() override {
    if (this->m_flags & CShader::kFlagTechniquePending) this->SelectTechnique();
    this->m_flags |= CShader::kFlagCommitting;
    this->RefreshPassGroup();
    CShaderAccessory::UpdateChain(m_chain, this);
    T::CommitChanges();
    this->m_flags &= ~CShader::kFlagCommitting;
  }
  CShaderAccessory* FindAccessory(const char* name) override { return CShaderAccessory::FindInChain(m_chain, name); }
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) override {
    T::SetTextureParameter(id, value, texture);
    return CShaderAccessory::DispatchChain(m_chain, id, value, texture, this);
  }
  bool InitParameters() override { return T::InitParameters() && CShaderAccessory::ApplyChain(m_chain, this); }
  void BindTextures(S_TEXTURE_BINDING_TABLE* table) override {
    T::BindTextures(table);
    CShaderAccessory::QueryChain(m_chain, this);
  }
  // A technique switch inside the commit lets the accessories commit
  // again for the new technique.
  bool SetTechnique(u32 n) override {
    const bool result = T::SetTechnique(n);
    if (result && (this->m_flags & CShader::kFlagCommitting)) CShaderAccessory::UpdateChain(m_chain, this);
    return result;
  }

 private:
  CShaderAccessory* m_chain = nullptr;
};

// Where each part of a shader's one allocation lies.
struct S_SHADER_LAYOUT {
  u64 accessories;  // offsets from the start
  u64 table;
  u64 stageTables;
  u64 techniques;
  u64 total;
  u32 accessoryBytes;
  u32 constants;  // slots of the own table
};

// The layout for a plain object of `plainSize` bytes, or a decorated one
// of `decoratedSize` when the file names accessories; false when they
// cannot be measured.
[[nodiscard]] bool MeasureShaderLayout(const CShaderFile* file, u64 plainSize, u64 decoratedSize,
                                       const S_SHADER_PARAM_LIST* own, S_SHADER_LAYOUT* out);
// Zeroed memory for a shader (allocation tag 6); a null allocator becomes
// the system object's. Null when allocation fails.
void* AllocateShaderMemory(IMemoryAllocator** allocator, u64 size);
// A reference-counted object the accessory kinds share, in memory of
// AllocateShaderMemory, built by make(memory, allocator) with one
// reference; null when allocation fails.
template <class T, class Make>
T* CreateSharedObject(IMemoryAllocator* allocator, Make make) {
  void* memory = AllocateShaderMemory(&allocator, sizeof(T));
  if (!memory) return nullptr;
  T* object = make(memory, allocator);
  object->m_refCount = 1;
  return object;
}
// Tables, Initialize and (when eager) the stage shaders of a constructed
// shader whose chain, if the layout has accessories, is built; consumes
// the caller's file reference. Null on any failure, the shader released.
CShader* FinishShader(CShader* shader, CShaderAccessory* chain, const S_SHADER_LAYOUT& layout,
                      CDX11SynergisticGraphicsContext* context, CShaderFile* file, u32 extraCount,
                      CShaderParameterTable* const* extraTables, IMemoryAllocator* allocator, bool eager,
                      CShaderStateManager* stateManager, const S_SHADER_PARAM_LIST* own);

// A shader of class T (T::OwnParameters() gives its constants) from the
// file, decorated when the file names accessories; the caller's reference
// on the file is consumed. Null on failure. A null allocator is the system
// object's.
template <class T>
CShader* CreateShader(CDX11SynergisticGraphicsContext* context, CShaderFile* file, u32 extraCount,
                      CShaderParameterTable* const* extraTables, IMemoryAllocator* allocator, bool eager,
                      CShaderStateManager* stateManager = nullptr) {
  if (!file) return nullptr;
  const S_SHADER_PARAM_LIST* own = T::OwnParameters();
  S_SHADER_LAYOUT layout;
  void* memory = nullptr;
  if (!MeasureShaderLayout(file, sizeof(T), sizeof(CShaderDecorator<T>), own, &layout) ||
      !(memory = AllocateShaderMemory(&allocator, layout.total))) {
    ReleaseOwnedResource(file);
    return nullptr;
  }
  CShader* shader;
  CShaderAccessory* chain = nullptr;
  if (layout.accessoryBytes) {
    auto* decorated = new (memory) CShaderDecorator<T>();
    chain = CShaderAccessory::CreateChain(static_cast<u8*>(memory) + layout.accessories, file, 0, nullptr);
    decorated->SetChain(chain);
    shader = decorated;
  } else {
    shader = new (memory) T();
  }
  return FinishShader(shader, chain, layout, context, file, extraCount, extraTables, allocator, eager, stateManager,
                      own);
}

}  // namespace orgl
