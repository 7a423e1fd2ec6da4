/*
 * Fills one scene's record of post-effect inputs and hands it, value by value, to the engine under
 * semantic names. InitParams gives the record its defaults; ComputeSceneParams then overwrites the
 * camera, light and exposure part on an update, and TakeGokuiParams copies in the gokui blur.
 * RegisterPostEffectParams passes the record to VisitSceneParams, which walks the values in a
 * fixed order and calls a visitor for each one. A field that no step rewrites keeps its value from
 * one frame to the next.
 */
#include "game/effect/post_effect_scene_params.h"

#include <algorithm>
#include <cmath>

#include "engine/posteffect/post_effect_param_container.h"
#include "game/effect/gokui_blur_state.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

S_FLOAT_VECTOR4 V(f32 x, f32 y, f32 z, f32 w) { return {x, y, z, w}; }

}  // namespace

// The record is cleared first, so fields not set here, such as the fog, tone-reversal and one-shot
// values, start at 0. Both sizes must be above 0, as their reciprocals are taken.
void InitParams(PostEffectSceneParams* p, u32 renderWidth, u32 renderHeight) {
  *p = {};
  const f32 iw = 1.0f / static_cast<f32>(renderWidth), ih = 1.0f / static_cast<f32>(renderHeight);
  for (u32 r = 0; r < 4; ++r) {
    f32 row[4] = {0, 0, 0, 0};
    row[r] = 1.0f;
    p->v2w[r] = V(row[0], row[1], row[2], row[3]);
  }
  p->texUvOffset = V(1, 1, 1, 1);
  p->colourScale = V(1, 1, 1, 0);
  p->saturationScale = V(1, 1, 1, 0);
  p->starWeight = 0.8f;
  p->hexScale = 1.0f;
  p->distantBlurThreshold = 8000.0f;
  p->distantBlurIntensity = 1.6f;
  p->gokuiSaturation = V(1, 1, 1, 0);
  p->gokuiBlurCoord = V(0.5f, 0.5f, iw, ih);
  // 120 pixels as a share of the picture's height: 120 / 1080 = 0.111 for 1080 lines. The ougi
  // ratio below does the same with 180 pixels, which gives 0.167.
  p->gokuiBlurCentreRatio = 120.0f * ih;
  p->ougiBlurCoord = V(0.5f, 0.5f, iw, ih);
  p->ougiBlurWeight = 12.0f;
  p->ougiBlurCentreRatio = 180.0f * ih;
}

void LightShaftBlurWeights(f32 out[16]) {
  f32 sum = 0.0f;
  // The assignment happens before the addition, so one step stores and sums a raw weight. The
  // weights fall from 1 at i = 0 to exp(-4.5), about 0.011, at i = 15. Dividing waits for a second
  // loop because it needs the finished sum.
  for (u32 i = 0; i < 16; ++i) sum += out[i] = std::exp(-0.02f * static_cast<f32>(i * i));
  for (u32 i = 0; i < 16; ++i) out[i] /= sum;
}

f32 ToneMapInverseWhitePoint(f32 x) {
  // For x = 1 this is 0.252 / 0.58 - 0.0333 = 0.401, so the result is 2.49. At x = 0 only about
  // 0.00003 is left; the floor below then caps the result at about 839.
  const f32 f = ((0.22f * x + 0.03f) * x + 0.002f) / ((0.22f * x + 0.3f) * x + 0.06f) - 0.0333f;
  return 1.0f / std::max(0.0011920929f, f);
}

// Leaves the fog, tone-reversal, one-shot, gokui and ougi fields alone, so what others put there
// survives an update. The field of view, the depth size and the distance between the clip planes
// must not be 0, since they end up in divisors.
void ComputeSceneParams(PostEffectSceneParams* p, const S_SCENE_PARAM_INPUTS& in) {
  const S_POST_EFFECT_CAMERA& c = in.camera;
  const S_SCENE_POST_EFFECT_VALUES& v = in.values;
  const f32 t = std::tan(c.fov * 0.5f), n = c.nearClip, f = c.farClip, w = in.depthWidth, h = in.depthHeight;

  // x and y are the view plane's width and height at distance 1, with y negated. For an unreversed
  // depth d, w / (z - d) gives back the view distance: d = 0 yields the near clip and d = 1 the
  // far clip.
  p->viewInfo = V(2.0f * t * c.aspect, -2.0f * t, f / (f - n), n * f / (f - n));
  orgl::S_FLOAT_MATRIX44 inverse;
  MatrixInverse(&inverse, nullptr, &c.view);
  for (u32 r = 0; r < 4; ++r) p->v2w[r] = V(inverse.m[r][0], inverse.m[r][1], inverse.m[r][2], inverse.m[r][3]);
  p->screenParams = V(w, h, 1.0f / w, 1.0f / h);
  p->colourScale = V(v.colourScale[0], v.colourScale[1], v.colourScale[2], v.colourScale[3]);
  p->saturationScale = V(v.saturationScale[0], v.saturationScale[1], v.saturationScale[2], v.saturationScale[3]);
  p->middleGray = v.middleGray;
  p->exposureRange[0] = v.exposureRange[0];
  p->exposureRange[1] = v.exposureRange[1];
  p->lightAdaptedScale = v.lightAdaptedScale;
  p->darkAdaptedScale = v.darkAdaptedScale;
  p->frameTime = in.step;
  p->exposure = v.exposure;
  // Set back to 1 on every update, so another value written here lasts only until the next one.
  p->optionalExposurePlayer = p->optionalExposurePartner = p->optionalExposureMob = 1.0f;
  p->luminanceMax = v.luminanceMax;
  p->luminanceThreshold = v.luminanceThreshold;
  p->bloomWeight = v.bloomWeight;
  p->starWeight = 0.8f;
  p->lensFlareWeight = v.lensFlareWeight;
  // While the gokui blur is active its own weight replaces the view's. It arrives through the
  // inputs and not through TakeGokuiParams.
  p->limbDarkeningWeight = in.gokuiActive ? in.gokuiLimbDarkening : v.limbDarkeningWeight;
  // The square of h / (4t): with h = 1080 and a 90 degree field of view, t is 1 and the result is
  // 270 * 270 = 72900.
  p->limbDarkening = h * h / ((4.0f * t) * (4.0f * t));
  // The centre in pixels, then two extents. Both extents come from half the width, so equal scales
  // give equal pixel lengths whatever the aspect: 960 each for scale 1 at width 1920.
  p->limbDarkeningSpot = V(w * 0.5f, h * 0.5f, w * 0.5f * v.limbSpotScale[0], w * 0.5f * v.limbSpotScale[1]);

  if (in.hasLight) {
    const S_FLOAT_VECTOR4& d = in.lightDirection;
    const f32 L = v.lightShaftDistance;
    const S_FLOAT_VECTOR4 source = V(c.eye.x - L * d.x, c.eye.y - L * d.y, c.eye.z - L * d.z, c.eye.w);
    S_FLOAT_VECTOR4 s;
    Vec4Transform(&s, &c.viewProjection, &source);
    const f32 depth = s.z / s.w;
    // A reversed camera's depth is turned round, so the record holds the same sense for both
    // kinds: 0.9 becomes 0.1.
    p->lightShaftLightPos = V(s.x / s.w, s.y / s.w, c.flags & kCameraReversedDepth ? 1.0f - depth : depth, 1.0f);
    S_FLOAT_VECTOR4 toEye = V(c.eye.x - c.target.x, c.eye.y - c.target.y, c.eye.z - c.target.z, 0.0f);
    Vec3Normalize(&toEye, &toEye);
    const f32 cosine = toEye.x * d.x + toEye.y * d.y + toEye.z * d.z;
    // Shafts are strongest when looking along the light's axis, either way, and fade quickly to
    // the side: with a unit light direction, 60 degrees off gives 0.5 cubed, or 0.125.
    const f32 k = std::fabs(cosine * cosine * cosine);
    p->lightShaftPower = V(k * v.lightShaftPowerColour[0], k * v.lightShaftPowerColour[1],
                           k * v.lightShaftPowerColour[2], v.lightShaftPowerScale);
  }
  // Done with or without a light. InitParams leaves these weights at 0, so the first update is
  // what fills them.
  LightShaftBlurWeights(p->lightShaftBlurWeight);
  p->lightScene = 1;

  const f32 dx = c.target.x - c.eye.x, dy = c.target.y - c.eye.y, dz = c.target.z - c.eye.z;
  p->eyeToAtLength = std::sqrt(dx * dx + dy * dy + dz * dz);
  p->aperture = v.aperture;
  p->hexInclination = v.hexInclination;
  p->hexScale = v.hexScale;
  p->fxaaEdgeThresholdMin = v.fxaaEdgeThresholdMin;
  p->fxaaEdgeThreshold = v.fxaaEdgeThreshold;
  p->fxaaEdgeSharpness = v.fxaaEdgeSharpness;
  p->fxaaPixelRange = v.fxaaPixelRange;
  p->distantBlurThreshold = v.distantBlurThreshold;
  p->distantBlurIntensity = v.distantBlurIntensity;
  p->fov = c.fov;
  p->nearClip = n;
  p->farClip = f;
  // Reads the record's luminanceMax, so it has to come after that field is set above.
  p->toneMapInvWhitePoint = ToneMapInverseWhitePoint(p->luminanceMax);
}

void TakeGokuiParams(PostEffectSceneParams* p, const GokuiBlurState& g) {
  p->gokuiSaturation = V(g.saturation, g.saturation, g.saturation, 0.0f);
  p->gokuiBlurCoord = V(g.centre[0], g.centre[1], g.inverseWidth, g.inverseHeight);
  p->gokuiBlurScale = g.blurScale;
  p->gokuiBlurCentreRatio = g.centreRatio;
}

void RegisterPostEffectParams(orgl::CPostEffectParamContainer* c, PostEffectSceneParams* p, i32 scene, u32 setup,
                              bool lightShaft, bool antiAlias) {
  // Without a container the record is not touched either, TEX_UV_OFFSET included.
  if (!c) return;
  // The lambda captures nothing, which lets it convert to the plain function pointer; the
  // container travels as the context instead.
  VisitSceneParams(p, scene, setup, lightShaft, antiAlias,
                   [](void* container, const char* semantic, const void* value, u32 size) {
                     // A name or size the post effect does not know leaves it as it was.
                     (void)static_cast<orgl::CPostEffectParamContainer*>(container)->SetValueBySemantic(semantic, value,
                                                                                                        size);
                   },
                   c);
}

void VisitSceneParams(PostEffectSceneParams* p, i32 scene, u32 setup, bool lightShaft, bool antiAlias,
                      SceneParamVisitor visit, void* context) {
  // The visitor receives an address, not a copy. The scene index and the branch values are locals
  // of this function, so a visitor that keeps them must copy them during its call.
  auto set = [&](const char* name, const void* value, u32 size) { visit(context, name, value, size); };
  set("SCENE_ID", &scene, 4);
  set("VIEW_INFO", &p->viewInfo, 16);
  const char* v2w[4] = {"V2W_MAT_1", "V2W_MAT_2", "V2W_MAT_3", "V2W_MAT_4"};
  for (u32 r = 0; r < 4; ++r) set(v2w[r], &p->v2w[r], 16);
  set("SCREEN_PARAMS", &p->screenParams, 16);
  // Replaces the (1, 1, 1, 1) of InitParams in the record itself, which is why the record cannot
  // be const here.
  p->texUvOffset = V(0, 0, 1, 1);
  set("TEX_UV_OFFSET", &p->texUvOffset, 16);
  set("COLOR_SCALE", &p->colourScale, 16);
  set("SATURATION_SCALE", &p->saturationScale, 16);
  set("LUMI_ADAPT_MIDDLE_GRAY", &p->middleGray, 4);
  set("LUMI_ADAPT_EXPOSURE_RANGE", p->exposureRange, 8);
  const struct {
    const char* name;
    const f32* value;
  } scalars[] = {{"LUMI_ADAPT_LIGHT_ADAPTED_SCALE", &p->lightAdaptedScale},
                 {"LUMI_ADAPT_DARK_ADAPTED_SCALE", &p->darkAdaptedScale},
                 {"LUMI_ADAPT_FRAME_TIME", &p->frameTime},
                 {"EXPOSURE", &p->exposure},
                 {"OPTIONAL_EXPOSURE_PLAYER", &p->optionalExposurePlayer},
                 {"OPTIONAL_EXPOSURE_PARTNER", &p->optionalExposurePartner},
                 {"OPTIONAL_EXPOSURE_MOB", &p->optionalExposureMob},
                 {"LUMI_MAX", &p->luminanceMax},
                 {"LUMI_THRESHOLD", &p->luminanceThreshold},
                 {"BLOOM_WEIGHT", &p->bloomWeight},
                 {"STAR_WEIGHT", &p->starWeight},
                 {"LENS_FLARE_WEIGHT", &p->lensFlareWeight},
                 {"LIMB_DARKENING_WEIGHT", &p->limbDarkeningWeight},
                 {"LIMB_DARKENING", &p->limbDarkening}};
  // The size is fixed at 4, so these tables may hold single floats only; vectors and arrays need a
  // call of their own with their full size.
  for (const auto& s : scalars) set(s.name, s.value, 4);
  set("LIMB_DARKENING_SPOT_PARAMS", &p->limbDarkeningSpot, 16);
  set("LIGHT_SHAFT_LIGHT_POS", &p->lightShaftLightPos, 16);
  set("LIGHT_SHAFT_POWER", &p->lightShaftPower, 16);
  set("LIGHT_SHAFT_BLUR_WEIGHT", p->lightShaftBlurWeight, 64);
  set("HEIGHT_FOG_COLOR", &p->heightFogColour, 16);
  set("HEIGHT_FOG_PARAMS", &p->heightFogParams, 16);
  const struct {
    const char* name;
    const f32* value;
  } camera[] = {{"CAMERA_PARAM_EYE_TO_AT_LENGTH", &p->eyeToAtLength},
                {"CAMERA_PARAM_APERTURE", &p->aperture},
                {"CAMERA_PARAM_FOV", &p->fov},
                {"CAMERA_PARAM_NEAR", &p->nearClip},
                {"CAMERA_PARAM_FAR", &p->farClip},
                {"HEX_DOF_PARAM_INCLINATION", &p->hexInclination},
                {"HEX_DOF_PARAM_SCALE", &p->hexScale},
                {"FXAA_EDGE_THRESHOLD_MIN", &p->fxaaEdgeThresholdMin},
                {"FXAA_EDGE_THRESHOLD", &p->fxaaEdgeThreshold},
                {"FXAA_EDGE_SHARPNESS", &p->fxaaEdgeSharpness},
                {"FXAA_PIXEL_RANGE", &p->fxaaPixelRange},
                {"DISTANT_BLUR_Z_THRESHOLD", &p->distantBlurThreshold},
                {"DISTANT_BLUR_INTENSITY", &p->distantBlurIntensity},
                {"TONE_MAP_INV_WHITE_POINT", &p->toneMapInvWhitePoint},
                {"TONE_REVERSAL_CENTER_POSITION_X", &p->toneReversalX},
                {"TONE_REVERSAL_CENTER_POSITION_Y", &p->toneReversalY},
                {"TONE_REVERSAL_WEIGHT", &p->toneReversalWeight},
                {"TONE_REVERSAL_RADIUS", &p->toneReversalRadius},
                {"ONE_SHOT_COMMON_APPLY_WEIGHT", &p->oneShotWeight},
                {"ONE_SHOT_COMMON_APPLY_WEIGHT_IN", &p->oneShotWeightIn},
                {"ONE_SHOT_COMMON_APPLY_WEIGHT_OUT", &p->oneShotWeightOut},
                {"ONE_SHOT_COMMON_TEX_POS_X", &p->oneShotTexX},
                {"ONE_SHOT_COMMON_TEX_POS_Y", &p->oneShotTexY}};
  for (const auto& s : camera) set(s.name, s.value, 4);
  set("ONE_SHOT_COMMON_VECTOR_4", &p->oneShotVector, 16);
  set("GOKUI_BLUR_COORD", &p->gokuiBlurCoord, 16);
  set("GOKUI_SATURATION_SCALE", &p->gokuiSaturation, 16);
  set("GOKUI_BLUR_SCALE", &p->gokuiBlurScale, 4);
  set("GOKUI_BLUR_CENTER_RATIO", &p->gokuiBlurCentreRatio, 4);
  set("OUGI_BLUR_COORD", &p->ougiBlurCoord, 16);
  set("OUGI_BLUR_WEIGHT", &p->ougiBlurWeight, 4);
  set("OUGI_BLUR_CENTER_RATIO", &p->ougiBlurCentreRatio, 4);
  if (setup == 1) {
    // The flags are widened to u32 because 4 bytes are read from each address, more than a bool
    // need have.
    const u32 branches[2] = {lightShaft ? 1u : 0u, antiAlias ? 1u : 0u};
    set("BRANCH_DISABLE_LIGHT_SHAFT", &branches[0], 4);
    set("BRANCH_DISABLE_FXAA", &branches[1], 4);
  }
}
