#pragma once
// The commands of the 5000 range: the event camera's stored projection
// values, and the camera-parameter and environment commands that write
// floats of the event's environment block by float index (or apply an hour's
// preset). Every value cell is a float and negative zero keeps the value; a
// command that carries fewer cells than it reads stops the pass before it
// writes anything.
#include "game/event/scene/event_script.h"
#include "platform/types.h"

inline constexpr u32 kEventEnvironmentFloats = 597;  // the scene view's environment layout
inline constexpr u32 kEventKeepBits = 0x80000000u;   // negative zero: keep the current value

// A value cell is given unless it holds negative zero; positive zero is a value.
[[nodiscard]] constexpr bool IsEventValueGiven(u32 bits) { return bits != kEventKeepBits; }

// The event camera's stored values, applied by the scene's ResetCamera.
struct EventCameraParams {
  f32 storedNear = 0.0f;
  f32 storedFar = 0.0f;
  u32 storedWord = 0;
  f32 storedRoll = 0.0f;  // radians
  f32 storedScale = 0.0f;
  f32 storedFov = 0.0f;  // radians
  f32 storedAspect = 0.0f;
};

// What these commands write: filled by the event scene (its environment
// cache and event camera).
class IEventLookTarget {
 public:
  virtual ~IEventLookTarget() = default;
  // The current environment block (kEventEnvironmentFloats floats); null
  // when the scene has none.
  virtual f32* GetEnvironmentBlock() = 0;
  virtual EventCameraParams* GetCameraParams() = 0;
  // Applies the stored values to the camera and resynchronises the view.
  virtual void ResetCamera() = 0;
  // The event's environment preset for the hour becomes the current block.
  virtual void ApplyEnvironmentPreset(f32 hour) = 0;
};

// Runs command 5000, 5030, 5070, 5090, 5310-5370 or 5400. False (stop the
// pass, nothing written) when the command carries fewer cells than it reads;
// true otherwise, also when there is no target.
[[nodiscard]] bool RunEventParamCommand(IEventLookTarget* target, const EventScriptCall& call);

// Runs an environment command (5010-5700 and 5800 but those above and
// 5230): a light slot's colour, direction and scalar (5010), float runs,
// a vector written only when it is not all but zero (5380), floats the
// Shadows setting 3 overrides (5200, 5210), one of several records by a
// selector cell (5470, 5490-5520; a selector naming none writes nothing),
// the hour's preset (5690), or nothing. False (stop the pass, nothing
// written) when the command carries fewer cells than it reads; true
// otherwise, also when there is no target.
[[nodiscard]] bool RunEventEnvironmentCommand(IEventLookTarget* target, const EventScriptCall& call);
