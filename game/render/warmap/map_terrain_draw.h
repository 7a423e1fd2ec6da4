#pragma once
// What the terrain mesh draws share: the scene's shader slots, the one
// shader kept begun between draws, and the render settings' blend state.
#include "engine/core/maths.h"
#include "game/render/warmap/map_environment_presets.h"
#include "platform/types.h"

namespace orgl {
class CDX11SynergisticGraphicsContext;
class CDX11TexContext;
class CDX11VertexDeclaration;
class CShader;
}  // namespace orgl

// Shader slots of the scene resources the terrain draws use.
inline constexpr u32 kMapShaderCoarse = 1;
inline constexpr u32 kMapShaderLod = 4;
inline constexpr u32 kMapShaderGround = 5;
inline constexpr u32 kMapSceneShaderCount = 12;

// Blend-state words of the map's shaders, with and without shadows.
inline constexpr u32 kMapBlendShadowed = 273;
inline constexpr u32 kMapBlendPlain = 17;
// Blend function word: source alpha and inverse source alpha, added, for
// colour and alpha.
inline constexpr u32 kMapBlendSourceAlpha = 0x554400;

struct SMapDrawContext {
  // The pass's recording context.
  orgl::CDX11SynergisticGraphicsContext* device = nullptr;
  // The scene resources' shaders (slots may be empty).
  orgl::CShader* const* shaders = nullptr;
  // The shader begun last; it stays begun until another is made current.
  orgl::CShader** current = nullptr;
  // The render settings' blend word and the renderer's vector block.
  u32 blendMode = kMapBlendPlain;
  const orgl::S_FLOAT_VECTOR4* vectorBlock = nullptr;
  // The renderer's two water records (the water draws skip without them)
  // and the camera-distance fade of calm water (the scene sets it).
  const SMapParamBlock* calmWater = nullptr;
  const SMapParamBlock* streamWater = nullptr;
  f32 waterFade = 1.0f;
};

// Ends the current shader unless it is slot `index`'s, begins that one and
// applies its render-target state. Null when the slot is empty or the
// shader cannot begin (nothing is current then).
[[nodiscard]] orgl::CShader* MakeMapShaderCurrent(const SMapDrawContext& ctx, u32 index);
// Ends whatever the draws left begun.
void EndMapShader(const SMapDrawContext& ctx);
// The settings' blend state with the renderer's vector block.
void SetMapBlendState(const SMapDrawContext& ctx, orgl::CShader* shader);
// The world transform of the following draws (three transposed rows).
void SetMapWorldTransform(orgl::CShader* shader, const orgl::S_FLOAT_MATRIX44& world);
// Binds a texture context as the shader's texture list.
void BindMapTextures(orgl::CShader* shader, orgl::CDX11TexContext* textures);
// The shader's material colour (the draw context's diffuse).
void SetMapMaterialColour(orgl::CShader* shader, const f32 colour[4]);
// Opaque-to-blended water states: declaration, alpha test off, blending on
// with source alpha over the target, the greater-than alpha test at 0, back culling.
void SetMapWaterStates(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11VertexDeclaration* declaration);
// Sets the LOD bias of the first `count` textures' samplers.
void SetMapTextureBias(orgl::CDX11TexContext* textures, u32 count, f32 bias);
