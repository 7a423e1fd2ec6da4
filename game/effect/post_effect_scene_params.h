#pragma once
// One scene's per-frame inputs of the post effect: filled from the scene
// view's camera and post-effect values every update, bound into the
// setup's container under fixed semantic names right before it runs. The
// names are the contract with the post-effect files.
#include "engine/core/maths.h"
#include "game/effect/post_effect_services.h"

namespace orgl {
class CPostEffectParamContainer;
}

struct GokuiBlurState;

struct PostEffectSceneParams {
  orgl::S_FLOAT_VECTOR4 v2w[4];
  orgl::S_FLOAT_VECTOR4 viewInfo, screenParams, texUvOffset, colourScale, saturationScale;
  f32 middleGray;
  f32 exposureRange[2];
  f32 lightAdaptedScale, darkAdaptedScale, frameTime, exposure;
  f32 optionalExposurePlayer, optionalExposurePartner, optionalExposureMob;
  f32 luminanceMax, luminanceThreshold, bloomWeight, starWeight, lensFlareWeight;
  f32 limbDarkeningWeight, limbDarkening;
  orgl::S_FLOAT_VECTOR4 limbDarkeningSpot, lightShaftLightPos, lightShaftPower;
  f32 lightShaftBlurWeight[16];
  u32 lightScene;  // not bound: "texLightScene" takes the light-scene target
  orgl::S_FLOAT_VECTOR4 heightFogColour, heightFogParams;
  f32 eyeToAtLength, aperture, fov, nearClip, farClip;
  f32 hexInclination, hexScale;
  f32 fxaaEdgeThresholdMin, fxaaEdgeThreshold, fxaaEdgeSharpness, fxaaPixelRange;
  f32 distantBlurThreshold, distantBlurIntensity;
  f32 toneMapInvWhitePoint;
  f32 toneReversalX, toneReversalY, toneReversalWeight, toneReversalRadius;
  f32 oneShotWeight, oneShotWeightIn, oneShotWeightOut, oneShotTexX, oneShotTexY;
  orgl::S_FLOAT_VECTOR4 oneShotVector;
  orgl::S_FLOAT_VECTOR4 gokuiSaturation, gokuiBlurCoord;
  f32 gokuiBlurScale, gokuiBlurCentreRatio;
  orgl::S_FLOAT_VECTOR4 ougiBlurCoord;
  f32 ougiBlurWeight, ougiBlurCentreRatio;
};

// The defaults, for a render size of width x height.
void InitParams(PostEffectSceneParams* p, u32 renderWidth, u32 renderHeight);

// Steps 2-11 of a frame's update from the view's camera, light and values;
// `depthWidth` x `depthHeight` is the scene root's depth target. Without a
// light direction the light-shaft values stay as they were.
struct S_SCENE_PARAM_INPUTS {
  S_POST_EFFECT_CAMERA camera;
  S_SCENE_POST_EFFECT_VALUES values;
  bool hasLight;
  orgl::S_FLOAT_VECTOR4 lightDirection;
  f32 depthWidth, depthHeight;
  f32 step;
  bool gokuiActive;  // the scene's gokui state is not 0 (before its update)
  f32 gokuiLimbDarkening;
};
void ComputeSceneParams(PostEffectSceneParams* p, const S_SCENE_PARAM_INPUTS& in);
// After the gokui update: its saturation, blur centre and sizes, scale and ratio.
void TakeGokuiParams(PostEffectSceneParams* p, const GokuiBlurState& gokui);

// The 16 light-shaft blur weights exp(-0.02 i^2), adding up to 1.
void LightShaftBlurWeights(f32 out[16]);
// 1 / max(0.0011920929, F(luminanceMax)) of the filmic curve.
f32 ToneMapInverseWhitePoint(f32 luminanceMax);

// Every bound value in binding order with its semantic and size; the
// branch values only for setup 1. Stores (0, 0, 1, 1) into TEX_UV_OFFSET
// before it is visited.
using SceneParamVisitor = void (*)(void* context, const char* semantic, const void* value, u32 size);
void VisitSceneParams(PostEffectSceneParams* p, i32 scene, u32 setup, bool lightShaft, bool antiAlias,
                      SceneParamVisitor visit, void* context);
// Binds the record into the container by semantic (answers ignored).
void RegisterPostEffectParams(orgl::CPostEffectParamContainer* container, PostEffectSceneParams* p, i32 scene,
                              u32 setup, bool lightShaft, bool antiAlias);
