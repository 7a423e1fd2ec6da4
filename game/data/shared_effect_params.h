#pragma once
// The shared effect parameters: three tables of four-float rows the effect
// shaders read, and twelve scalars, in one global object.
#include "engine/core/maths.h"
#include "engine/core/memory.h"

struct CSharedEffectParams {
  static constexpr u32 kRowsA = 18, kRowsB = 18, kRowsC = 32, kValues = 12;

  orgl::IMemoryAllocator* allocator;
  orgl::S_FLOAT_VECTOR4 tableA[kRowsA];
  orgl::S_FLOAT_VECTOR4 tableB[kRowsB];
  orgl::S_FLOAT_VECTOR4 tableC[kRowsC];
  f32 values[kValues];
};

extern CSharedEffectParams* g_pSharedEffectParams;

// The tables from their constant data, then the twelve default scalars.
void SetSharedEffectDefaults(CSharedEffectParams* params);
// Creates the global object once (tag 45) with its defaults; null when
// memory cannot be had.
CSharedEffectParams* CreateSharedEffectParams(orgl::IMemoryAllocator* allocator);
void DestroySharedEffectParams();
