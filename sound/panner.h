#pragma once
// The speaker panner: the listener's frame and the 3-D settings from which
// every positioned sound is placed. An emitter holds one sound's position,
// velocity and distance settings; OrslPannerCompute fills in its distance,
// attenuated volume, two-axis pan, Doppler ratio and distance low-pass.
//
// The model: angles map flat onto a front and a rear speaker arc, volume
// falls off with inverse distance past the minimum (clamped at the maximum),
// and distance dulls the sound through a simple air low-pass.
#include "engine/core/maths.h"

struct OrslPanner {
  orgl::S_FLOAT_MATRIX44 listenerMatrix;  // world to listener space
  orgl::S_FLOAT_VECTOR4 listenerOffset;   // the offset in listener space
  orgl::S_FLOAT_VECTOR4 position;
  orgl::S_FLOAT_VECTOR4 front;
  orgl::S_FLOAT_VECTOR4 top;
  orgl::S_FLOAT_VECTOR4 velocity;
  orgl::S_FLOAT_VECTOR4 offset;  // world space
  f32 scale;                     // world units per panner unit
  f32 rolloff;
  f32 doppler;
  f32 radius;        // not above 0: each emitter's minimum distance
  f32 speedOfSound;  // panner units a second
  f32 arcs[4];       // -front, front, -rear, rear angles (radians)
};

struct OrslEmitter {
  orgl::S_FLOAT_VECTOR4 position;
  orgl::S_FLOAT_VECTOR4 velocity;
  f32 minDistance;
  f32 maxDistance;
  f32 lowPassFactor;  // 0: no distance low-pass; not touched by OrslEmitterInit
  f32 volume;
  // Results.
  f32 distance;
  f32 attenuatedVolume;
  f32 dopplerRatio;
  f32 panX;       // -1 left to +1 right
  f32 panY;       // -1 front to +1 rear
  u32 lowPassHz;  // 0: none
  u8 panEnabled;
  u8 distancesInPannerUnits;  // 0: the distances are world units (times the scale)
};

constexpr f32 kOrslSpeedOfSound = 343.5f;

// Zero vectors, scale/rolloff/Doppler 1, no radius, arcs at 30 and 120 degrees.
void OrslPannerInit(OrslPanner* panner);
// False, changing nothing, unless 0 < front < pi/2 < rear < pi.
bool OrslPannerSetSpeakerAngles(OrslPanner* panner, f32 front, f32 rear);
// Rebuilds the listener matrix and the listener-space offset.
void OrslPannerUpdate(OrslPanner* panner);

// Distances 1 to 1e9, volume 1, results neutral, pan enabled, world units.
void OrslEmitterInit(OrslEmitter* emitter);
void OrslPannerCompute(OrslEmitter* emitter, const OrslPanner* panner);

// The view matrix of a frame at `eye` looking along `direction`: its
// columns are the frame's axes x = normalise(up x z), y = z x x and
// z = normalise(direction), row 3 the eye moved into that frame. Zero-length
// or infinite vectors give NaN.
void OrslMatrixViewFromDirection(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4* eye,
                                 const orgl::S_FLOAT_VECTOR4* direction, const orgl::S_FLOAT_VECTOR4* up);
