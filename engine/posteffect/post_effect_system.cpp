/*
 * Builds complete post effects from a stream and owns what they share: the chain of functor
 * creators, the full-screen quad and a cache of vertex shaders. Creation goes in steps that must
 * keep their order. The shader tables are read, the effect with its techniques and functors is
 * laid out in a single block of memory, textures are made and functors initialised, and last the
 * shader code that follows in the same stream is read and handed to the passes. One instance is
 * reached through a global pointer. A texture creator has to be set before effects can be made.
 */
#include "engine/posteffect/post_effect_system.h"

#include <cmath>
#include <cassert>
#include <cstring>
#include <iterator>

#include "engine/core/byte_order.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_color.h"
#include "engine/posteffect/post_effect_dof.h"
#include "engine/posteffect/post_effect_functor.h"
#include "engine/posteffect/post_effect_lens_flare.h"
#include "engine/posteffect/post_effect_mgf.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_star.h"
#include "engine/posteffect/post_effect_texture_creator.h"

namespace orgl {

namespace {

// Set only once Init has succeeded, so whoever gets it finds the quad and the creators in place;
// Release clears it.
CPostEffectSystem* g_pPostEffectSystem = nullptr;

// The built-in creators, linked in this order; the files name them so
// (the colour correction's spelling included).
CPostEffectFunctorCreator<CPostEffectFunctorDefault> g_defaultCreator("PostEffectFunctorDefault");
CPostEffectFunctorCreator<CPostEffectFunctorDOFMerge> g_dofMergeCreator("PostEffectFunctorDOFMerge");
CPostEffectFunctorCreator<CPostEffectFunctorMGF> g_mgfCreator("PostEffectFunctorMGF");
CPostEffectFunctorCreator<CPostEffectFunctorOnce> g_onceCreator("PostEffectFunctorOnce");
CPostEffectFunctorCreator<CPostEffectFunctorSwitchTex> g_switchTexCreator("PostEffectFunctorSwitchTex");
CPostEffectFunctorCreator<CPostEffectFunctorRenderStarBase> g_starCreator("PostEffectFunctorRenderStar");
CPostEffectFunctorCreator<CBrightnessAndContrastFunctor> g_brightnessCreator("BrightnessAndContrast");
CPostEffectFunctorCreator<CImageBasedColorCorrectFunctor> g_colourCreator("ImabeBasedColorCorrect");
CPostEffectFunctorCreator<CPostEffectFunctorMRT> g_mrtCreator("PostEffectFunctorMRT");
CPostEffectFunctorCreator<CPostEffectFunctorRenderLensFlare> g_lensFlareCreator("PostEffectFunctorRenderLensFlare");
CPostEffectFunctorCreator<CPostEffectFunctorRenderAnamorphicStarBase> g_anamorphicCreator(
    "PostEffectFunctorRenderAnamorphicStar");
CPostEffectFunctorCreator<CPostEffectFunctorRenderHexDOFBase> g_hexDofCreator("PostEffectFunctorRenderHexDOF");

IPostEffectFunctorCreator* const g_builtIns[] = {
    &g_defaultCreator,    &g_dofMergeCreator, &g_mgfCreator,  &g_onceCreator,     &g_switchTexCreator,
    &g_starCreator,       &g_brightnessCreator, &g_colourCreator, &g_mrtCreator,  &g_lensFlareCreator,
    &g_anamorphicCreator, &g_hexDofCreator,
};

// The full-screen quad: positions in 0..1 with their texture coordinates.
constexpr f32 kQuad[4][8] = {{0, 0, 0.5f, 1, 0, 0, 0, 0},
                             {0, 1, 0.5f, 1, 0, 1, 0, 0},
                             {1, 0, 0.5f, 1, 1, 0, 0, 0},
                             {1, 1, 0.5f, 1, 1, 1, 0, 0}};
constexpr S_VERTEX_ELEMENT kQuadElements[2] = {{0, 0, 3, 0, 0, 0}, {0, 16, 1, 0, 5, 0}};

// Vertex-shader records following the file: kind, variant, size.
constexpr u32 kVertexRecordHead = 12;
constexpr u32 kVertexKinds = 5;

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32. The sums run in 64 bits because
// counts from the file could overflow 32.
constexpr u64 AlignTo16(u64 n) { return (n + 15) & ~u64{15}; }

}  // namespace

CPostEffectSystem::CPostEffectSystem(IMemoryAllocator* allocator, CPostEffectContext* context)
    : m_allocator(allocator), m_context(context) {
  AddResourceRef(context);
}

CPostEffectSystem::~CPostEffectSystem() {
  for (auto& cache : m_cache)
    for (CPostEffectVertexShader*& shader : cache)
      if (shader) ReleaseResourceRef(shader);
  if (m_quad) ReleaseResourceRef(m_quad);
  if (m_declaration) ReleaseResourceRef(m_declaration);
  ReleaseResourceRef(m_context);
  if (m_textureCreator) ReleaseResourceRef(m_textureCreator);
}

CPostEffectSystem* CPostEffectSystem::Get() { return g_pPostEffectSystem; }

IPostEffectFunctorCreator* CPostEffectSystem::GetBuiltInCreator(u32 i) {
  return i < std::size(g_builtIns) ? g_builtIns[i] : nullptr;
}

u32 CPostEffectSystem::GetBuiltInCreatorCount() { return static_cast<u32>(std::size(g_builtIns)); }

CPostEffectSystem* CPostEffectSystem::GetInstance(IMemoryAllocator* allocator, CPostEffectContext* context) {
  // An existing system is returned whatever the arguments; they matter only while there is none.
  if (g_pPostEffectSystem) return g_pPostEffectSystem;
  if (!allocator) allocator = PostEffectDefaultAllocator();
  if (!allocator || !context) return nullptr;
  void* memory = AllocPostEffectMemory(allocator, sizeof(CPostEffectSystem));
  if (!memory) return nullptr;
  auto* system = new (memory) CPostEffectSystem(allocator, context);
  system->m_refCount = 1;
  if (!system->Init()) {
    system->Release();
    return g_pPostEffectSystem;
  }
  g_pPostEffectSystem = system;
  return system;
}

// Destroys the system at once; the reference count is not looked at. The built-in creators are
// static and outlive it, so their links are cut to let a later instance chain them afresh.
void CPostEffectSystem::Release() {
  for (IPostEffectFunctorCreator* creator : g_builtIns) creator->SetNext(nullptr);
  // Kept in a local because the member is gone once the destructor has run, and the memory must
  // still be freed.
  IMemoryAllocator* allocator = m_allocator;
  if (g_pPostEffectSystem == this) g_pPostEffectSystem = nullptr;
  this->~CPostEffectSystem();
  allocator->Free(this);
}

bool CPostEffectSystem::Init() {
  if (!m_declaration) m_declaration = m_context->CreateVertexDeclaration(kQuadElements, 2);
  if (m_declaration && !m_quad) m_quad = m_context->CreateVertexStream(kQuad, sizeof kQuad, 0);
  for (IPostEffectFunctorCreator* creator : g_builtIns) Link(creator);
  return m_declaration && m_quad;
}

// Appends at the end, unless the creator is already in the chain. Adding it twice would close the
// list into a loop, and a search for an unknown name would never end.
void CPostEffectSystem::Link(IPostEffectFunctorCreator* creator) {
  if (!creator) return;
  if (!m_creators) {
    m_creators = creator;
    return;
  }
  for (IPostEffectFunctorCreator* node = m_creators;; node = node->GetNext()) {
    if (node == creator) return;
    if (!node->GetNext()) {
      node->SetNext(creator);
      return;
    }
  }
}

void CPostEffectSystem::AddFunctorCreator(IPostEffectFunctorCreator* creator) { Link(creator); }

void CPostEffectSystem::SetTextureCreator(IPostEffectTextureCreator* creator) {
  // The new creator is referenced before the old one is released, so setting the same one again
  // cannot destroy it. Null just clears.
  if (creator) AddResourceRef(creator);
  if (m_textureCreator) ReleaseResourceRef(m_textureCreator);
  m_textureCreator = creator;
}

// Builds the functor in memory the caller provides, which needs the bytes GetFunctorSizeByName
// reports. The creators see the hash of the name, not the name, and the first one to answer wins.
// The caller receives one reference.
CPostEffectFunctor* CPostEffectSystem::CreateFunctorByName(void* memory, const char* name, u32* size) {
  const u32 id = PostEffectNameHash(name);
  for (IPostEffectFunctorCreator* c = m_creators; c; c = c->GetNext())
    if (CPostEffectFunctor* functor = c->Create(memory, id)) {
      if (size) *size = c->GetSize(id);
      AddResourceRef(functor);
      return functor;
    }
  return nullptr;
}

u32 CPostEffectSystem::GetFunctorSizeByName(const char* name) const {
  const u32 id = PostEffectNameHash(name);
  for (IPostEffectFunctorCreator* c = m_creators; c; c = c->GetNext())
    if (const u32 size = c->GetSize(id)) return size;
  return 0;
}

// Lends the cached shader without adding a reference. Kind 4 has a row of its own; the other kinds
// share the second row, so for them the variant alone picks the entry.
CPostEffectVertexShader* CPostEffectSystem::GetCachedVertexShader(u32 kind, u32 variant) const {
  return variant < kPostEffectSamplingVariants ? m_cache[kind == 4 ? 0 : 1][variant] : nullptr;
}

CPostEffectVertexShader* CPostEffectSystem::GetVertexShader(u32 kind, u32 variant, const void* bytes, u32 size) {
  // A user variant is made anew on each call and not cached; another variant beyond the table is
  // refused.
  if (variant >= kPostEffectSamplingVariants) {
    if (variant != kPostEffectUserVariant) return nullptr;
    CPostEffectVertexShader* user = CPostEffectVertexShader::Create(variant, m_allocator, m_context, bytes, size);
    if (user) user->SetQuad(m_quad, m_declaration);
    return user;
  }
  CPostEffectVertexShader*& entry = m_cache[kind == 4 ? 0 : 1][variant];
  if (!entry) {
    entry = CPostEffectVertexShader::Create(variant, m_allocator, m_context, bytes, size);
    if (!entry) return nullptr;
    entry->SetQuad(m_quad, m_declaration);
  }
  // One reference stays with the cache, this one goes to the caller. On a hit, bytes and size are
  // not looked at.
  AddResourceRef(entry);
  return entry;
}

CDX11Texture* CPostEffectSystem::CreateSamplerTexture(CPostEffectShader* shader, u32 sampler) {
  S_POST_EFFECT_SAMPLER_INFO info;
  S_POST_EFFECT_TEXTURE_DESC desc{};
  if (!m_textureCreator || !shader->GetSamplerInfo(sampler, &info)) return nullptr;
  shader->GetSamplerDescription(sampler, &desc);
  u32 baseWidth = 0, baseHeight = 0;
  shader->GetBaseSize(&baseWidth, &baseHeight);
  // A scale above 0 multiplies the base and adds the size: base 1920, scale 0.5 and size 8 give
  // 968. Without a scale the size stands by itself, and size 0 means the base.
  auto extent = [](u32 base, u32 size, f32 scale) -> u32 {
    if (scale > 0.0f) {
      // Truncated; a value beyond what a texture can be is refused there.
      const f64 v = static_cast<f64>(base) * scale + size;
      // Converting a double outside the range of u32 is undefined, so large values stop at the
      // maximum.
      return v < 4294967295.0 ? static_cast<u32>(v) : 0xFFFFFFFFu;
    }
    return size != 0 ? size : base;
  };
  const u32 width = extent(baseWidth, desc.width, desc.widthScale);
  const u32 height = extent(baseHeight, desc.height, desc.heightScale);
  return m_textureCreator->CreateTexture(width, height, desc.format, desc.options[2] == 0 ? 1 : 0, desc.options[0],
                                         desc.options[1], info.kind);
}

CPostEffect* CPostEffectSystem::CreatePostEffect(IInputStream* stream, const u32* size) {
  CPostEffect* effect = BuildPostEffect(stream, size);
  if (!effect) return nullptr;
  if (!InitPostEffect(effect) || !ReadShaders(effect, stream)) {
    ReleaseResourceRef(effect);
    return nullptr;
  }
  return effect;
}

// Takes one block for everything: first the effect and its technique pointers, then the texture
// list with its entries, then technique after technique, each followed by its functor pointers and
// functors. The sizes are added up first because the block cannot grow.
CPostEffect* CPostEffectSystem::BuildPostEffect(IInputStream* stream, const u32* size) {
  CPostEffectShader* shader = CPostEffectShader::Create(m_allocator, m_context, stream);
  if (!shader) return nullptr;
  if (size) shader->SetSizeOverride(size[0], size[1]);

  const u32 techniques = shader->GetTechniqueCount();
  const u32 capacity = shader->GetSamplerCount() - shader->CountSamplersOfKind(kPostEffectTextureBound);
  // Functor memory: every technique with its pass pointers and functors.
  u64 functorBytes = 0;
  for (u32 t = 0; t < techniques; ++t) {
    S_POST_EFFECT_TECHNIQUE_INFO info{};
    shader->GetTechniqueInfo(t, &info);
    functorBytes += AlignTo16(sizeof(CPostEffectTechnique) + u64{info.passCount} * sizeof(CPostEffectFunctor*));
    for (u32 p = 0; p < info.passCount; ++p) {
      const char* name = shader->GetFunctorName(info.firstPass + p);
      if (!*name) continue;
      const u32 bytes = GetFunctorSizeByName(name);
      // A pass must not go without the functor its file names.
      if (bytes == 0) {
        ReleaseResourceRef(shader);
        return nullptr;
      }
      // BuildTechniques moves through the block by the same rounded sizes; a change to this sum
      // needs the same change there.
      functorBytes += AlignTo16(bytes);
    }
  }
  const u64 head = AlignTo16(sizeof(CPostEffect) + u64{techniques} * sizeof(CPostEffectTechnique*));
  const u64 listBytes = AlignTo16(sizeof(CPostEffectTextureList) + u64{capacity} * sizeof(S_POST_EFFECT_TEXTURE_ENTRY));
  u8* memory = static_cast<u8*>(AllocPostEffectMemory(m_allocator, head + listBytes + functorBytes));
  if (!memory) {
    // Nothing else owns the shader yet. Once the effect exists, a failure releases the effect
    // alone.
    ReleaseResourceRef(shader);
    return nullptr;
  }
  auto* techniqueArray = reinterpret_cast<CPostEffectTechnique**>(memory + sizeof(CPostEffect));
  auto* entries = reinterpret_cast<S_POST_EFFECT_TEXTURE_ENTRY*>(memory + head + sizeof(CPostEffectTextureList));
  auto* list = new (memory + head) CPostEffectTextureList(entries, capacity);
  list->m_refCount = 1;
  auto* effect = new (memory) CPostEffect(m_allocator, m_context, shader, techniques, techniqueArray, list);
  effect->m_refCount = 1;
  if (!BuildTechniques(effect, memory + head + listBytes, memory + head + listBytes + functorBytes)) {
    ReleaseResourceRef(effect);
    return nullptr;
  }
  return effect;
}

// Places techniques and functors one behind the other from place on. On failure the caller
// releases the effect, which by then knows the techniques built so far.
bool CPostEffectSystem::BuildTechniques(CPostEffect* effect, u8* place, u8* end) {
  CPostEffectShader* shader = effect->m_shader;
  for (u32 t = 0; t < effect->m_techniqueCount; ++t) {
    S_POST_EFFECT_TECHNIQUE_INFO info{};
    shader->GetTechniqueInfo(t, &info);
    auto* functors = reinterpret_cast<CPostEffectFunctor**>(place + sizeof(CPostEffectTechnique));
    auto* technique = new (place) CPostEffectTechnique(t, info.passCount, functors);
    technique->m_refCount = 1;
    effect->m_techniques[t] = technique;
    place += AlignTo16(sizeof(CPostEffectTechnique) + u64{info.passCount} * sizeof(CPostEffectFunctor*));
    for (u32 p = 0; p < info.passCount; ++p) {
      const u32 pass = info.firstPass + p;
      const char* name = shader->GetFunctorName(pass);
      if (!*name) continue;
      u32 size = 0;
      assert(place + GetFunctorSizeByName(name) <= end);
      CPostEffectFunctor* functor = CreateFunctorByName(place, name, &size);
      if (!functor) return false;
      functor->Attach(effect->m_textureList, t, p);
      S_POST_EFFECT_PASS_TARGET target;
      // An option of 255 is not passed on, so the functor keeps its own value for it.
      if (shader->GetPassTarget(t, p, &target))
        for (u32 i = 0; i < 4; ++i)
          if (target.options[i] < 255) functor->SetOption(i, target.options[i]);
      f32 args[kFunctorArgCount];
      shader->GetFunctorArgs(pass, args);
      functor->SetArgs(args);
      if (!technique->AddFunctor(functor)) {
        // The technique did not take the functor, so the reference from its creation is dropped
        // here.
        ReleaseResourceRef(functor);
        return false;
      }
      place += AlignTo16(size);
    }
  }
  (void)end;
  return true;
}

bool CPostEffectSystem::InitPostEffect(CPostEffect* effect) {
  if (!m_textureCreator) return false;
  // ResetPool and EndPool bracket the texture creation of one effect. From here on failures go
  // through ok instead of returning, so that EndPool is reached in any case.
  m_textureCreator->ResetPool();
  CPostEffectShader* shader = effect->m_shader;
  bool ok = true;
  for (u32 j = 0; ok && j < shader->GetSamplerCount(); ++j) {
    S_POST_EFFECT_SAMPLER_INFO info;
    shader->GetSamplerInfo(j, &info);
    if (info.kind > kPostEffectTexturePooled) continue;
    CDX11Texture* texture = CreateSamplerTexture(shader, j);
    ok = texture && effect->m_textureList->SetEntry(j, texture, info.name, info.semantic);
    // The list holds its own reference, so the one from creation is dropped whether or not the
    // entry was taken.
    if (texture) ReleaseResourceRef(texture);
  }
  // Functors come after the textures because their Init may look up entries: the streak functors
  // model their work targets on the source entry.
  for (u32 t = 0; ok && t < effect->m_techniqueCount; ++t) {
    CPostEffectTechnique* technique = effect->m_techniques[t];
    for (u32 p = 0; ok && p < technique->GetPassCount(); ++p)
      if (CPostEffectFunctor* functor = technique->GetFunctor(p))
        ok = functor->Init(effect, shader, m_textureCreator, m_context);
  }
  m_textureCreator->EndPool();
  return ok;
}

// Reads the pixel shaders, each a 4-byte size and its code, then the vertex shaders, each a
// 12-byte head and its code. The stream is read forward once, so this order is fixed by the file.
bool CPostEffectSystem::ReadShaders(CPostEffect* effect, IInputStream* stream) {
  CPostEffectShader* shader = effect->m_shader;
  const u32 pixelCount = shader->GetPixelShaderCount(), vertexCount = shader->GetVertexShaderCount();
  // Every blob and record is read into one scratch buffer of the largest
  // shader the file declares; the created shaders are held here until the
  // passes take them.
  const u64 scratchBytes = u64{shader->GetLargestShaderSize()} + 8;
  const u64 heldBytes = (u64{pixelCount} + vertexCount) * sizeof(CResource*);
  u8* scratch = static_cast<u8*>(AllocPostEffectMemory(m_allocator, AlignTo16(scratchBytes) + heldBytes));
  if (!scratch) return false;
  auto** pixel = reinterpret_cast<CDX11HLPixelShader**>(scratch + AlignTo16(scratchBytes));
  auto** vertex = reinterpret_cast<CPostEffectVertexShader**>(pixel + pixelCount);
  // Null slots let the release loops at the end run over the whole arrays after a failure halfway.
  std::memset(pixel, 0, heldBytes);

  bool ok = true;
  for (u32 i = 0; ok && i < pixelCount; ++i) {
    u8 head[4];
    ok = stream->Read(head, 0, 4) == 4;
    const u32 size = ok ? LoadLe32(head) : 0;
    ok = ok && size <= shader->GetLargestShaderSize() && stream->Read(scratch, 0, size) == size;
    pixel[i] = ok ? m_context->CreatePixelShader(scratch, size) : nullptr;
    ok = pixel[i] != nullptr;
  }
  for (u32 i = 0; ok && i < vertexCount; ++i) {
    u8 head[kVertexRecordHead];
    ok = stream->Read(head, 0, kVertexRecordHead) == kVertexRecordHead;
    const u32 kind = ok ? LoadLe32(head) : kVertexKinds, variant = LoadLe32(head + 4), size = LoadLe32(head + 8);
    ok = kind < kVertexKinds;
    if (!ok) break;
    if (CPostEffectVertexShader* cached = GetCachedVertexShader(kind, variant)) {
      // The code is not needed but still lies in the stream; without the skip the next head would
      // be read from the wrong place. The added reference makes cached and new shaders alike for
      // the release at the end.
      ok = stream->Skip(size) == size;
      if (ok) AddResourceRef(cached);
      vertex[i] = ok ? cached : nullptr;
    } else {
      ok = size <= shader->GetLargestShaderSize() && stream->Read(scratch, 0, size) == size;
      vertex[i] = ok ? GetVertexShader(kind, variant, scratch, size) : nullptr;
      ok = vertex[i] != nullptr;
    }
  }
  if (ok) {
    // Passes are given shaders only when all of them were read. An index past the count leaves the
    // pass without a shader of that sort.
    for (u32 p = 0; p < shader->GetPassCount(); ++p) {
      const u32 v = shader->GetPassVertexShaderIndex(p), x = shader->GetPassPixelShaderIndex(p);
      shader->SetPassShaders(p, v < vertexCount ? vertex[v] : nullptr, x < pixelCount ? pixel[x] : nullptr);
    }
    shader->ResolveRegisters();
  }
  // The passes hold references of their own by now, so the ones held here are dropped on success
  // and failure alike.
  for (u32 i = 0; i < pixelCount; ++i)
    if (pixel[i]) ReleaseResourceRef(pixel[i]);
  for (u32 i = 0; i < vertexCount; ++i)
    if (vertex[i]) ReleaseResourceRef(vertex[i]);
  m_allocator->Free(scratch);
  return ok;
}

}  // namespace orgl
