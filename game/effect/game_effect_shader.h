#pragma once
// The game's effect shaders: the engine's physically based effect shader
// with the accessory chain its shader-set entry names, four of them loaded
// from the archives (files 10805-10808) into the effect controller's slots.
#include "engine/effect/effect_shader.h"
#include "engine/shader/shader_accessory.h"

class CEffectManager;

// The decorator runs the chain around every operation of the engine shader
// (begin and end, commit, texture dispatch, parameter initialisation,
// texture binding, technique switch inside a commit).
using CGameEffectShader = orgl::CShaderDecorator<orgl::CORGLPhysicallyBasedEffectShader>;

inline constexpr u32 kGameEffectShaderFiles[4] = {10805, 10806, 10807, 10808};
inline constexpr u32 kShaderSetMagic = 0x4732535F;  // "_S2G"

// A CGameEffectShader when the entry names accessories, else the plain
// engine shader; the caller's reference on the file is dropped either way.
// Null when the chain cannot be built, with five or more parameter tables,
// or when initialisation (shader-set version "5300" or later) or, when
// asked, the stage shaders fail.
// A null state manager takes the shared one.
[[nodiscard]] orgl::CORGLPhysicallyBasedEffectShader* CreateGameEffectShader(
    orgl::CDX11SynergisticGraphicsContext* device, orgl::CShaderFile* file, u32 extraCount,
    orgl::CShaderParameterTable* const* extraTables, orgl::IMemoryAllocator* allocator, bool createStageShaders,
    orgl::CShaderStateManager* stateManager = nullptr);

// One shader from a whole shader-set file in memory: null for an unreadable
// file or one whose magic is not "_S2G". Texture parameter 7 is cleared,
// "mW2Pt" set to the identity and the direct-stage flag switched on.
[[nodiscard]] orgl::CORGLPhysicallyBasedEffectShader* LoadGameEffectShader(orgl::CDX11SynergisticGraphicsContext* device,
                                                                          const void* data, u32 size,
                                                                          orgl::IMemoryAllocator* allocator);

// The four shaders into the controller's slots; 0 as soon as one file is
// missing or makes no shader (the slots loaded so far stay registered).
[[nodiscard]] u32 LoadGameEffectShaders(CEffectManager* manager);
// Empties the four slots and releases their shaders.
void ReleaseGameEffectShaders(CEffectManager* manager);
