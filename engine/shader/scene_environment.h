#pragma once
// The plain records that scenes hand to the shader state manager: the
// camera block, the fog block and the environment with its light arrays.
// The camera class itself (engine/scene/camera.h) derives from S_CAMERA;
// the record lives here because the state manager keeps a default camera.
#include "engine/core/maths.h"

namespace orgl {

class CShader;
struct S_TEXTURE_BINDING;

// Camera flags.
constexpr u32 kCameraOrthographic = 1u << 0;
constexpr u32 kCameraReversedDepth = 1u << 1;

struct S_CAMERA {
  S_FLOAT_VECTOR4 eye;     // w 1
  S_FLOAT_VECTOR4 target;  // the point looked at
  S_FLOAT_VECTOR4 up;      // up hint
  S_FLOAT_MATRIX44 cameraMatrix;  // the look-at without roll
  S_FLOAT_MATRIX44 view;          // the camera matrix turned by the roll
  S_FLOAT_MATRIX44 projection;
  S_FLOAT_MATRIX44 viewProjection;
  f32 nearZ;
  f32 farZ;
  f32 fieldOfView;  // vertical, radians
  f32 aspect;       // width / height
  f32 roll;         // radians about the viewing axis
  f32 orthoZoom;    // divides the orthographic projection; 1 none
  u32 flags;        // kCamera*
  f32 spare;        // kept for game code
  u8 viewDirty;
  u8 projectionDirty;
};

// Fog modes of environments and shader variants.
enum E_FOG_MODE : u32 {
  eFOG_OFF = 0,
  eFOG_LINEAR = 1,
  eFOG_EXP = 2,
  eFOG_EXP2 = 3,
  eFOG_SCATTERING = 4,
  eFOG_FROM_ENVIRONMENT = 5,  // a shader's mode: the environment's decides
  eFOG_THREE_POINT = 6,
};

struct S_FOG_BLOCK {
  f32 colour[4];  // w is also the fourth value of the first Scat register
  u32 mode;       // E_FOG_MODE
  f32 start;
  f32 end;
  f32 intensity;    // scattering light intensity
  f32 rayleigh[3];  // Rayleigh coefficients
  f32 scale;        // scattering scale
  f32 mie[3];       // Mie coefficients
  f32 g;            // Mie asymmetry
  f32 middle;       // three-point fog
  f32 mix;          // three-point mix, clamped to [0, 1] where used
  f32 colour2[4];   // three-point fog's second colour
};

// Light kinds in the order of every per-kind field.
enum E_LIGHT_KIND : u32 { eLIGHT_DIRECTIONAL, eLIGHT_POINT, eLIGHT_SPOT, eLIGHT_HEMISPHERE, eLIGHT_KINDS };
// Registers (16-byte float4) of one light record of each kind.
constexpr u32 kLightRegisters[eLIGHT_KINDS] = {2, 4, 6, 3};
// The most lights of one kind that reach a shader.
constexpr u32 kMaxLightsPerKind = 8;

// What the state manager asks of the shadow provider of an environment
// (the scene's shadow mapper).
class IShadowProvider {
 public:
  virtual ~IShadowProvider() = default;
  // Writes the shadow constants a shader about to draw needs.
  virtual void UpdateShaderConstants(CShader* shader) = 0;
  // Shadow texture k (null when none) and the jitter texture (null when none).
  virtual const S_TEXTURE_BINDING* GetShadowTexture(u32 k) const = 0;
  virtual const S_TEXTURE_BINDING* GetJitterTexture() const = 0;
};

struct S_SCENE_ENVIRONMENT {
  u32 counts[eLIGHT_KINDS];               // directional, point, spot, hemisphere
  S_FLOAT_VECTOR4* lights[eLIGHT_KINDS];  // kLightRegisters[kind] registers a light
  f32 ambient[4];
  S_FOG_BLOCK fog;
  const S_CAMERA* camera;
  IShadowProvider* shadow;  // the scene's extra reference, or null
  // Occlusion factor of each directional, point and spot light, or null.
  const f32* occlusion[3];
};

}  // namespace orgl
