#pragma once
// The state-block records a shader keeps for its current variant (one per
// selection axis of a shader-set file) and the texture-stage list of a
// material.
#include "platform/types.h"

namespace orgl {

// Lighting block (state-block kind 0), by word.
enum E_LIGHTING_WORD : u32 {
  eLW_FLAGS,            // bit 10: the variant reads sdplane
  eLW_DIRECTIONAL,      // the most directional lights the variant takes
  eLW_POINT,            // ... point lights
  eLW_SPOT,             // ... spot lights
  eLW_HEMISPHERE,       // ... hemisphere lights
  eLW_MAIN_LIGHT,       // 0 none, 1 directional, 2 point, 3 spot (4 counts as 0)
  eLW_FOG_MODE,         // E_FOG_MODE
  eLW_FOG_STYLE,        // 1: the variant applies the curve to a normalised distance
  eLW_SHADOW,           // 0 no shadows; bit 2 a jitter texture is bound
  eLW_SHADOW_MAP_KIND,  // picks the shadow sampler count
  eLW_AUX_TARGET,       // 2: the shadow mapper binds its auxiliary target
  eLW_SELECTOR,
  eLW_COUNT
};

// Texture-stage block (kind 4), word 0.
constexpr u32 kStagesFewerAllowed = 1u << 0;
constexpr u32 kStagesBlendComputed = 1u << 1;
constexpr u32 kStagesCoordsFree = 1u << 3;
constexpr u32 kStagesSpMapSelector = 1u << 4;
constexpr u32 kStagesSpMapSampler = 1u << 5;
constexpr u32 kStagesSpMapKindA = 1u << 6;
constexpr u32 kStagesSpMapCounted = 1u << 7;
constexpr u32 kStagesSpMapKindB = 1u << 8;
constexpr u32 kStagesCoordsFree2 = 1u << 9;
constexpr u32 kStagesAlphaTest = 1u << 11;

struct S_TEXTURE_STAGE_BLOCK {
  u32 flags;
  u32 stageCount;
  u16 operations[8][2];  // colour and alpha operation of stages 0-7
};
static_assert(sizeof(S_TEXTURE_STAGE_BLOCK) == 40);

struct S_TEXTURE_STAGE_ENTRY {
  u16 texture;      // index into the texture set
  u16 coordinates;  // texture-coordinate set
  u16 codeA;        // sampler codes
  u16 codeB;
  u16 colourOp;
  u16 alphaOp;
};

struct S_TEXTURE_STAGE_LIST {
  static constexpr u32 kMaxEntries = 16;
  u16 entryCount;
  u16 stageCount;  // entries below it are texture stages, the others extra textures
  i16 spMap;       // the SpMap entry, -1 none
  u16 unused;
  S_TEXTURE_STAGE_ENTRY entries[kMaxEntries];
};
static_assert(sizeof(S_TEXTURE_STAGE_LIST) == 200);

// One named constant of a model's shader parameter set; model data builds
// them and CShader::BindParameterTable resolves their names to ids.
struct S_MODEL_PARAMETER {
  u32 dataSize;
  u32 nameLength;
  u16 sourceKind;  // 0 own data, 1 the shader's hook, 2 the draw instance's extra data
  u16 slot;        // constant id; 0xFFFF until bound (a lookup hint before)
  u16 type;
  u16 count;
  const char* name;
  const void* data;
};

// A parameter count, then that many records.
struct alignas(S_MODEL_PARAMETER) S_MODEL_PARAMETER_SET {
  u32 count;
  S_MODEL_PARAMETER* Records() { return reinterpret_cast<S_MODEL_PARAMETER*>(this + 1); }
};
static_assert(sizeof(S_MODEL_PARAMETER_SET) % alignof(S_MODEL_PARAMETER) == 0, "the records follow the count");

}  // namespace orgl
