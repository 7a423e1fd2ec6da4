#pragma once
// Per-frame view test of a model set against the one or two player views:
// box in the view volume, depth, beyond the far distance (with hysteresis),
// fade and near range. Results go into the view block of the frame parity.
#include "game/battle/model/chara_model_set.h"

// The fields of a player view's camera record the test reads.
struct SCharaViewRecord {
  orgl::S_FLOAT_MATRIX44 viewProjection;  // row-vector convention
  orgl::S_FLOAT_VECTOR4 axis{0.0f, 0.0f, 1.0f, 0.0f};
  f32 nearRange = 0.0f;
  f32 far = 0.0f;
  f32 nearHide = 0.0f;
};

struct SCharaViewInputs {
  const SCharaViewRecord* views = nullptr;  // viewCount records
  u32 viewCount = 1;                        // 2 in split screen
  u32 frameParity = 0;                      // bit 0 selects the block written
};

constexpr f32 kViewBoxExtension = 1000.0f, kViewFarBand = 100.0f, kViewNearMargin = 50.0f;

void UpdateModelSetVisibility(const SCharaViewInputs& inputs, CCharaModelSet* set);
// Depth (midpoint of the corners' w) and the clip-space corner nearest the
// eye into `out`, for the box from `low` to `high` under `model`.
void ProjectModelBox(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& high, const orgl::S_FLOAT_VECTOR4& low,
                     const orgl::S_FLOAT_MATRIX44& model, const SCharaViewRecord& view, f32* depth);
// The same; returns the AND of the corners' outcodes (0: not wholly outside).
u32 ClipTestModelBox(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& high, const orgl::S_FLOAT_VECTOR4& low,
                     const orgl::S_FLOAT_MATRIX44& model, const SCharaViewRecord& view, f32* depth);
inline bool IsViewCullingEnabled(const CCharaModelSet& set) {
  return (set.flags & (kModelSetCullA | kModelSetCullB)) == (kModelSetCullA | kModelSetCullB);
}
