/*
 * Runs the shadow fit of one job in three steps: BeginFit, then CullTest for the candidate
 * casters, then FinishFit. BeginFit copies the light setup from the job's result and measures the
 * receivers, CullTest widens or queries the caster record of the mode, and FinishFit turns the
 * records into matrices and depth parameters. The members carry the state from one step to the
 * next, so two jobs must not be interleaved on one object.
 */
#include "engine/scene/shadow_channel_fitting.h"

#include <cstring>

namespace orgl {

void CShadowChannelFitting::BeginFit(u32 mode, S_SHADOW_FIT_BOUNDS*, const S_SHADOW_MAP_JOB& job) {
  const CShadowMapChannelResult* result = job.result;
  // The mode and the receiver count are overwritten in this copy, so the result itself stays
  // unchanged.
  std::memcpy(&m_setup, result->m_setup, sizeof m_setup);
  S_SHADOW_VIEW& view = m_setup.view;
  view.mode = mode;
  // The receivers follow the view and projection matrices.
  const u32 extra = result->m_extraMatrixCount;
  // With a caster capacity of 100 the receivers start at index 102, and an extra count of 5 leaves
  // 3 of them.
  const S_FLOAT_MATRIX44* receivers = result->m_matrices + result->m_casterCapacity + 2;
  view.receiverCount = extra > 2 ? extra - 2 : 0;
  m_taken = 0;
  // These defaults and the null matrix go out as they are when the projection step returns without
  // writing them.
  m_depthParameters[0] = 0, m_depthParameters[1] = 0, m_depthParameters[2] = -1, m_depthParameters[3] = 0;
  m_depthParameters[4] = 0, m_depthParameters[5] = 0, m_depthParameters[6] = 0, m_depthParameters[7] = 1;
  m_lightViewProjection = kNullShadowMatrix;
  switch (mode) {
    case kShadowModeDirectional:
      // The reset leaves the settings alone, so this job's are copied in before the bounds are
      // finished, which reads stabilise.
      ResetDirectionalShadowFit(&m_directional);
      m_directional.stabilise = m_setup.stabilise;
      m_directional.mapWidth = m_setup.mapWidth;
      m_directional.mapHeight = m_setup.mapHeight;
      (void)FinishBoundsDirectional(&m_directional, &m_lightView, view, receivers);
      m_receiversFound = m_directional.receiversFound;
      break;
    case kShadowModePoint:
      ResetPointShadowFit(&m_point);
      m_point.nearClamp = m_setup.nearClamp;
      FinishBoundsPoint(&m_point, &m_lightView, view, receivers);
      m_receiversFound = m_point.receiversFound;
      break;
    case kShadowModeSpot:
      ResetSpotShadowFit(&m_spot);
      m_spot.nearClamp = m_setup.nearClamp;
      FinishBoundsSpot(&m_spot, &m_lightView, view, receivers);
      m_receiversFound = m_spot.receiversFound;
      break;
    default:
      // With no receivers CullTest refuses casters, so an unknown mode ends with the defaults.
      m_receiversFound = 0;
      break;
  }
}

bool CShadowChannelFitting::CullTest(u32 mode, S_SHADOW_FIT_BOUNDS*, u32 split, const S_FLOAT_MATRIX44& caster,
                                     f32* distance) {
  // Without receivers no caster function is offered.
  if (!m_receiversFound) return false;
  bool taken = false;
  if (split == 0) {
    switch (mode) {
      case kShadowModeDirectional: taken = AddCasterDirectional(&m_directional, caster, distance, m_lightView); break;
      case kShadowModePoint: taken = AddCasterPoint(&m_point, caster, distance, m_lightView); break;
      case kShadowModeSpot: taken = AddCasterSpot(&m_spot, caster, distance, m_lightView); break;
      default: break;
    }
    // Only split 0 counts, so a caster tested again for another split is not counted twice.
    m_taken += taken;
    return taken;
  }
  switch (mode) {
    case kShadowModeDirectional: taken = TestCasterDirectional(m_directional, caster, m_lightView); break;
    case kShadowModePoint: taken = TestCasterPoint(m_point, caster, m_lightView); break;
    case kShadowModeSpot: taken = TestCasterSpot(m_spot, caster, m_lightView); break;
    default: break;
  }
  return taken;
}

void CShadowChannelFitting::FinishFit(u32 mode, const S_SHADOW_FIT_BOUNDS*, const S_SHADOW_JOB_PARAMS&,
                                      S_SHADOW_FIT_OUTPUT* out) {
  // This is the record's found flag, 0 or 1; the number of casters goes out through m_taken.
  u32 casters = 0;
  switch (mode) {
    case kShadowModeDirectional:
      ComputeProjectionDirectional(&m_directional, &m_lightViewProjection, &m_lightView, m_depthParameters,
                                   &m_setup.view);
      casters = m_directional.castersFound;
      break;
    case kShadowModePoint:
      ComputeProjectionPoint(&m_point, &m_lightViewProjection, m_lightView, m_depthParameters);
      casters = m_point.castersFound;
      break;
    case kShadowModeSpot:
      ComputeProjectionSpot(&m_spot, &m_lightViewProjection, m_lightView, m_depthParameters);
      casters = m_spot.castersFound;
      break;
    default: break;
  }
  std::memcpy(&out->rows[0], &m_lightViewProjection, sizeof m_lightViewProjection);
  std::memcpy(&out->rows[4], &m_lightView, sizeof m_lightView);
  std::memcpy(&out->rows[8], m_depthParameters, sizeof m_depthParameters);
  out->casterCount = m_taken;
  out->words[kShadowFitWordCasterMask] = casters;
  out->words[kShadowFitWordMode] = mode;
  out->words[kShadowFitWordReceivers] = m_receiversFound;
}

}  // namespace orgl
