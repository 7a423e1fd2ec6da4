#pragma once
// What the post-effect control takes from other subsystems: the settings and
// the render size (application frame), the scene flag word (game resource
// manager), and the scene root with the scene view (battle presentation).
// Each owner puts its object into g_PostEffectServices when it starts and
// clears it when it stops; an empty entry reads as nothing there (no
// setting set, no targets, no camera).
#include "engine/core/maths.h"
#include "engine/shader/scene_environment.h"
#include "game/render/environment_block.h"
#include "platform/types.h"

namespace orgl {
class CDX11Texture;
}

// The battle presentation's scene view; the controller only hands it back.
class CSceneView;

// Settings read here, by index.
constexpr u32 kSettingParticlesQuality = 10;
constexpr u32 kSettingLightShaft = 15;
constexpr u32 kSettingAntiAlias = 18;
// Bit of the scene flag word that makes the gokui blur force the aperture.
constexpr u32 kSceneFlagGokuiAperture = 0x100;

class IPostEffectGameInputs {
 public:
  virtual ~IPostEffectGameInputs() = default;
  // One of the 21 settings (0 for an index above 20).
  virtual u32 GetConfigValue(u32 index) = 0;
  // The 3-D picture's size for the Resolution setting.
  virtual u32 GetRenderWidth() = 0;
  virtual u32 GetRenderHeight() = 0;
  // The game resource manager's scene flag word.
  virtual u32 GetSceneFlags() = 0;
};

// A scene view's main camera as the parameters read it.
struct S_POST_EFFECT_CAMERA {
  orgl::S_FLOAT_VECTOR4 eye, target;
  orgl::S_FLOAT_MATRIX44 view, viewProjection;
  f32 nearClip, farClip, fov, aspect;
  u32 flags;  // bit 1: reversed depth
};
using orgl::kCameraReversedDepth;

// A scene view's post-effect values.
struct S_SCENE_POST_EFFECT_VALUES {
  f32 luminanceMax, luminanceThreshold, bloomWeight;
  f32 exposureRange[2];
  f32 middleGray, lightAdaptedScale, darkAdaptedScale;
  f32 limbDarkeningWeight;
  f32 limbSpotScale[2];
  f32 colourScale[4], saturationScale[4];
  f32 aperture, hexInclination, hexScale;
  f32 distantBlurThreshold, distantBlurIntensity;
  f32 fxaaEdgeThresholdMin, fxaaEdgeThreshold, fxaaEdgeSharpness, fxaaPixelRange;
  f32 lightShaftPowerColour[3], lightShaftDistance, lightShaftPowerScale;
  f32 exposure, lensFlareWeight;
};

constexpr u32 kEnvironmentAdaptMin = 385, kEnvironmentAdaptMax = 386, kEnvironmentAdaptKey = 387;

class IPostEffectSceneInputs {
 public:
  virtual ~IPostEffectSceneInputs() = default;
  // The scene root's targets (null when it has none).
  virtual orgl::CDX11Texture* GetSharedTexture() = 0;  // the texture creator's kind 0
  virtual orgl::CDX11Texture* GetDepthTarget() = 0;
  virtual orgl::CDX11Texture* GetLightSceneTarget() = 0;
  virtual orgl::CDX11Texture* GetLightShaftsOffTarget() = 0;
  // The scene view's main camera.
  virtual void GetCamera(const CSceneView* view, S_POST_EFFECT_CAMERA* out) = 0;
  // The direction of the first light record of the first light kind; false
  // without one.
  virtual bool GetLightDirection(const CSceneView* view, orgl::S_FLOAT_VECTOR4* out) = 0;
  virtual void GetPostEffectValues(const CSceneView* view, S_SCENE_POST_EFFECT_VALUES* out) = 0;
  // kEnvironmentBlockFloats floats.
  virtual const f32* GetEnvironmentBlock(const CSceneView* view) = 0;
  // The aperture of the scene view bound as scene object 0.
  virtual void SetBoundViewAperture(f32 value) = 0;
};

struct S_POST_EFFECT_SERVICES {
  IPostEffectGameInputs* game;
  IPostEffectSceneInputs* scene;
};
extern S_POST_EFFECT_SERVICES g_PostEffectServices;

// The setting, or 0 without the game inputs.
u32 PostEffectConfigValue(u32 index);
