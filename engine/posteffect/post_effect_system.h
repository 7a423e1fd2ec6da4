#pragma once
// The post-effect system: one instance that turns post-effect files into
// runnable post effects. It keeps the chain of named functor creators (the
// twelve built-ins, then the application's), the texture creator, the
// full-screen quad and the caches of the built-in vertex shaders.
#include <new>

#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/posteffect/post_effect_common.h"
#include "engine/posteffect/post_effect_vertex_shader.h"

namespace orgl {

// A named factory of one functor class.
class IPostEffectFunctorCreator {
 public:
  explicit IPostEffectFunctorCreator(const char* name) : m_name(name), m_id(PostEffectNameHash(name)) {}
  virtual ~IPostEffectFunctorCreator() = default;
  IPostEffectFunctorCreator(const IPostEffectFunctorCreator&) = delete;
  IPostEffectFunctorCreator& operator=(const IPostEffectFunctorCreator&) = delete;

  // A functor built in `memory` when the id is this creator's; else null.
  [[nodiscard]] virtual CPostEffectFunctor* Create(void* memory, u32 id) const = 0;
  // Bytes of the functor when the id is this creator's; else 0.
  virtual u32 GetSize(u32 id) const = 0;
  IPostEffectFunctorCreator* GetNext() const { return m_next; }
  void SetNext(IPostEffectFunctorCreator* next) { m_next = next; }
  const char* GetName() const { return m_name; }
  u32 GetId() const { return m_id; }

 private:
  const char* m_name;
  u32 m_id;
  IPostEffectFunctorCreator* m_next = nullptr;
};

template <class T>
class CPostEffectFunctorCreator final : public IPostEffectFunctorCreator {
 public:
  using IPostEffectFunctorCreator::IPostEffectFunctorCreator;
  [[nodiscard]] CPostEffectFunctor* Create(void* memory, u32 id) const override {
    return id == GetId() && memory ? new (memory) T() : nullptr;
  }
  u32 GetSize(u32 id) const override { return id == GetId() ? static_cast<u32>(sizeof(T)) : 0; }
};

class CPostEffectSystem final : public CResource {
 public:
  // The system, made on the first call (null allocator: the engine's);
  // later calls ignore their arguments.
  static CPostEffectSystem* GetInstance(IMemoryAllocator* allocator, CPostEffectContext* context);
  // The instance without making one.
  static CPostEffectSystem* Get();
  // The built-in creators in chain order (null past the last).
  static IPostEffectFunctorCreator* GetBuiltInCreator(u32 i);
  static u32 GetBuiltInCreatorCount();

  // Unlinks the built-ins, destroys the system and clears the instance.
  void Release();
  // Makes the quad and links the built-in creators; false without the quad.
  [[nodiscard]] bool Init();
  void Destroy() override { Release(); }

  void SetTextureCreator(IPostEffectTextureCreator* creator);
  IPostEffectTextureCreator* GetTextureCreator() const { return m_textureCreator; }
  // Appends a creator at the tail of the chain (never twice).
  void AddFunctorCreator(IPostEffectFunctorCreator* creator);
  IPostEffectFunctorCreator* GetFirstCreator() const { return m_creators; }

  // A post effect from the file at the stream (one reference), or null.
  // `size`: a width and height that replace the screen size for sizing its
  // textures.
  [[nodiscard]] CPostEffect* CreatePostEffect(IInputStream* stream, const u32* size);
  // The first creator that answers builds the functor in `memory` (which
  // gains a reference) and gives its size; null when none answers.
  [[nodiscard]] CPostEffectFunctor* CreateFunctorByName(void* memory, const char* name, u32* size);
  u32 GetFunctorSizeByName(const char* name) const;
  // A vertex shader with a reference for the caller: variants 0-8 cached
  // (the bytes are not used for a filled entry), 256 made each time.
  CPostEffectVertexShader* GetVertexShader(u32 kind, u32 variant, const void* bytes, u32 size);
  // The cached shader of kind and variant 0-8, no reference added.
  CPostEffectVertexShader* GetCachedVertexShader(u32 kind, u32 variant) const;
  // A sampler's texture as its description sizes it (one reference).
  CDX11Texture* CreateSamplerTexture(CPostEffectShader* shader, u32 sampler);

  IMemoryAllocator* GetAllocator() const { return m_allocator; }
  CPostEffectContext* GetContext() const { return m_context; }

 private:
  CPostEffectSystem(IMemoryAllocator* allocator, CPostEffectContext* context);
  ~CPostEffectSystem() override;
  void Link(IPostEffectFunctorCreator* creator);
  [[nodiscard]] CPostEffect* BuildPostEffect(IInputStream* stream, const u32* size);
  [[nodiscard]] bool BuildTechniques(CPostEffect* effect, u8* place, u8* end);
  [[nodiscard]] bool InitPostEffect(CPostEffect* effect);
  [[nodiscard]] bool ReadShaders(CPostEffect* effect, IInputStream* stream);

  IMemoryAllocator* m_allocator;
  CPostEffectContext* m_context;
  IPostEffectTextureCreator* m_textureCreator = nullptr;
  IPostEffectFunctorCreator* m_creators = nullptr;
  // Kind 4, and kinds 0-3.
  CPostEffectVertexShader* m_cache[2][kPostEffectSamplingVariants] = {};
  CDX11VertexStream* m_quad = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
};

}  // namespace orgl
