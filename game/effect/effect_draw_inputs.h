#pragma once
// What the effect draw passes draw with: the four game effect shaders and
// their "mW2Pt"/"fPtn" indices, the nine display lists, and the frame's view
// inputs that the scene root and the scene view hand over each frame (the
// effect seam). Main thread.
#include "engine/core/maths.h"

namespace orgl {
class CDX11EffectDisplayList;
class CDX11SynergisticGraphicsContext;
class CDX11Texture;
class CEffectSystem;
class CORGLPhysicallyBasedEffectShader;
class CPhysicallyBasedShaderParameter;
class CScene;
class CSceneContext;
struct S_CAMERA;
struct S_EFFECT_LIGHT_SET;
}  // namespace orgl

inline constexpr u32 kEffectShaderCount = 4;
inline constexpr u32 kEffectShadowInputs = 4;
inline constexpr u32 kNoShaderName = 0xFFFFFFFFu;

// The scene view's parameter block: the object handed to the shaders, and
// the matrix and scalar written as "mW2Pt" and "fPtn".
struct EffectSceneParamBlock {
  orgl::CPhysicallyBasedShaderParameter* object = nullptr;
  orgl::S_FLOAT_MATRIX44 matrix = orgl::kIdentityMatrix;
  f32 scalar = 0.0f;
};

struct EffectDrawInputs {
  // Scene root: the effect texture pair, the render system's second pair,
  // reversed depth, the default scene (with its context) for list 8.
  orgl::CDX11Texture* effectTextures[2] = {};
  orgl::CDX11Texture* secondTextures[2] = {};
  bool reversedDepth = false;
  orgl::CScene* defaultScene = nullptr;
  orgl::CSceneContext* defaultSceneContext = nullptr;
  // Puts the 2-D layer's render state back after a scene draw (UI framework).
  void (*reset2D)() = nullptr;
  // Scene view: parameter block, the two scene-pointer textures, the scene
  // texture, the shadow inputs of the list bindings and the two cameras
  // (0 scene, 1 screen).
  const EffectSceneParamBlock* sceneParams = nullptr;
  orgl::CDX11Texture* scenePointer1 = nullptr;
  orgl::CDX11Texture* scenePointer2 = nullptr;
  orgl::CDX11Texture* sceneTexture = nullptr;
  const orgl::S_EFFECT_LIGHT_SET* shadows[kEffectShadowInputs] = {};
  const orgl::S_CAMERA* cameras[2] = {};
  // Every effect shader's colour is (l, l, l, 1).
  f32 lightScale = 1.0f;
};

struct EffectDrawState {
  orgl::CORGLPhysicallyBasedEffectShader* shaders[kEffectShaderCount] = {};
  u32 names[kEffectShaderCount][2] = {{kNoShaderName, kNoShaderName},
                                      {kNoShaderName, kNoShaderName},
                                      {kNoShaderName, kNoShaderName},
                                      {kNoShaderName, kNoShaderName}};
  orgl::CEffectSystem* system = nullptr;
  orgl::CDX11SynergisticGraphicsContext* device = nullptr;
  orgl::CDX11EffectDisplayList* lists[9] = {};
  // Texture A and texture B, set by every pass.
  orgl::CDX11Texture* textureA = nullptr;
  orgl::CDX11Texture* textureB = nullptr;
  EffectDrawInputs inputs;
};
