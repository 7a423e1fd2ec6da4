#pragma once
// The light-space fitting of the shadow-map worker channel: the mapper's
// fit (shadow_fitting.h) on the worker thread, on the copy of the light
// setup that the mapper's FitJob left in the job's result. Receiver volumes
// are the result's extra matrices after the view and projection.
//
// One per channel, used by its worker only; it must outlive the channel.
#include "engine/core/shadow_map_channel.h"
#include "engine/scene/shadow_mapper.h"

namespace orgl {

// Words of S_SHADOW_FIT_OUTPUT::words.
enum : u32 { kShadowFitWordCasterMask, kShadowFitWordMode, kShadowFitWordReceivers };

class CShadowChannelFitting final : public IShadowFitting {
 public:
  void BeginFit(u32 mode, S_SHADOW_FIT_BOUNDS* bounds, const S_SHADOW_MAP_JOB& job) override;
  // Split 0 accumulates the fit; other splits only test against it.
  bool CullTest(u32 mode, S_SHADOW_FIT_BOUNDS* bounds, u32 split, const S_FLOAT_MATRIX44& caster,
                f32* distance) override;
  // Rows 0-3 the light view-projection, 4-7 the light view, 8-9 the depth
  // parameters; the caster count is the casters the fit took.
  void FinishFit(u32 mode, const S_SHADOW_FIT_BOUNDS* bounds, const S_SHADOW_JOB_PARAMS& params,
                 S_SHADOW_FIT_OUTPUT* out) override;

 private:
  S_SHADOW_WORKER_SETUP m_setup{};
  S_DIRECTIONAL_SHADOW_FIT m_directional = MakeDirectionalShadowFit();
  S_POINT_SHADOW_FIT m_point = MakePointShadowFit();
  S_SPOT_SHADOW_FIT m_spot = MakeSpotShadowFit();
  S_FLOAT_MATRIX44 m_lightView = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_lightViewProjection = kNullShadowMatrix;
  alignas(16) f32 m_depthParameters[8] = {0, 0, -1, 0, 0, 0, 0, 1};
  u32 m_receiversFound = 0;
  u32 m_taken = 0;
};

}  // namespace orgl
