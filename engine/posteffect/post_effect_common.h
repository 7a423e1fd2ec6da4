#pragma once
// Names and numbers shared by the post-effect system: the name hash that
// keys functor creators, texture-list entries and container records, the
// parameter type codes and their element sizes.
#include "engine/core/memory.h"
#include "platform/types.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11Texture;
class CPostEffect;
class CPostEffectShader;
class CPostEffectParamContainer;
class CPostEffectTextureList;
class CPostEffectFunctor;
class IPostEffectTextureCreator;

// The device is the recording context that passes draw through.
using CPostEffectContext = CDX11GraphicsDevice;

constexpr u32 kAllocTagPostEffect = 25;
// An unset index, technique or id.
constexpr u32 kPostEffectUnset = 0x7FFFFFFF;
// A 16-bit id field that names nothing.
constexpr u32 kPostEffectNoId = 0xFFFF;
// Type code of a texture parameter (its value is one binding pointer).
constexpr u32 kPostEffectTextureType = 85;
// Sampler kinds: the texture a creator makes (0-2 the application's, 3 a
// pooled work target), one each container makes (4), or one the
// application binds through a container record (5).
constexpr u32 kPostEffectTextureScene = 0;
constexpr u32 kPostEffectTexturePooled = 3;
constexpr u32 kPostEffectTextureFresh = 4;
constexpr u32 kPostEffectTextureBound = 5;
// Float arguments a functor record carries from its byte 4 on.
constexpr u32 kFunctorArgCount = 11;

// h starts as the first byte, m as 1; for every byte c (the first one
// included) m *= 31 and h += c * m, the bytes taken as signed. Null or
// empty: 0.
u32 PostEffectNameHash(const char* text);

// Type code = 21 g + s: g 0-1 float, 2-3 integer; s 0 scalar, 1-4 vector,
// 5-20 matrix of (s - 5) / 4 + 1 rows and (s - 5) % 4 + 1 columns.
constexpr bool IsPostEffectValueType(u32 type) { return type < 84; }
constexpr bool IsPostEffectFloatType(u32 type) { return type < 42; }
constexpr u32 PostEffectTypeRows(u32 type) {
  const u32 s = type % 21;
  return s < 5 ? 1 : (s - 5) / 4 + 1;
}
constexpr u32 PostEffectTypeColumns(u32 type) {
  const u32 s = type % 21;
  return s == 0 ? 1 : s < 5 ? s : (s - 5) % 4 + 1;
}
// Bytes of one element; 0 for a code that is neither float nor integer.
constexpr u32 PostEffectTypeSize(u32 type) {
  return IsPostEffectValueType(type) ? PostEffectTypeRows(type) * PostEffectTypeColumns(type) * 4 : 0;
}

class CDX11Surface;
// Begins a target set of the surfaces (all present, of one size) without a
// depth surface: techniques draw with depth off, and the frame's depth may
// be of another size than a work target.
[[nodiscard]] bool BeginPostEffectTargets(CPostEffectContext* context, CDX11Surface* const* surfaces, u32 count, u32 clearFlags,
                            u32 clearColour);

// The engine's default allocator (the system object's), or null.
IMemoryAllocator* PostEffectDefaultAllocator();

// Places and frees post-effect objects through an allocator.
[[nodiscard]] void* AllocPostEffectMemory(IMemoryAllocator* allocator, u64 size);

}  // namespace orgl
