#pragma once
// Three members of the event scene that shape what the event looks like: the
// event camera (a scene camera that plays camera motions of the motion bank
// relative to the scene origin, with stored values that a reset restores),
// the environment cache (the current 597-float environment block and two
// cached ones), and the ten timed point lights handed to the scene's light
// set every frame.
#include <array>

#include "engine/core/maths.h"
#include "game/event/scene/event_param_commands.h"
#include "game/render/scene_camera.h"
#include "platform/types.h"

struct CEnvironmentSet;
struct SMotionHolder;
class CSceneLightSet;
class CSceneView;

// The camera's scale value is the scene camera's extra scalar (`spare`),
// which the scene hands to its view.
class CEventCamera : public CSceneCamera {
 public:
  CEventCamera();

  // Defaults: eye (0, 150, 200), target (0, 150, 0), near 64, far 45000,
  // 16 degrees, roll 0, 16:9; the scale value 0 (the scene camera's set-up).
  void Reset();
  // A new camera motion (null: none; a holder without camera data samples
  // nothing). Stored values and the live camera take the motion defaults;
  // eye at the local origin looking at the scene origin, scale value 1. The
  // camera does not use frame and flags.
  void SetMotion(const SMotionHolder* motion, i32 frame, u32 flags);
  void SetMotionTime(f32 seconds) { m_motionTime = seconds; }
  void SetNear(f32 v) { SetClipRange(v, farZ); }
  void SetFar(f32 v) { SetClipRange(nearZ, v); }
  void SetScale(f32 v) { spare = v; }
  // The live values from the stored ones (the stored word is not applied).
  void RestoreParams();
  void SetOrigin(const orgl::S_FLOAT_VECTOR4& origin, const orgl::S_FLOAT_VECTOR4& rotation);
  // Samples the camera motion at the motion time (eye and target turned by
  // the origin's yaw and moved by the origin; the sampled scale is not
  // applied), syncs the view's cameras (none without a view) and then moves
  // the motion time on by `step`, held within 0 .. the motion's length.
  // Without a camera motion the camera stays where it is and only syncs.
  void Update(f32 step, CSceneView* view);

  EventCameraParams& Stored() { return m_stored; }
  const EventCameraParams& Stored() const { return m_stored; }
  const SMotionHolder* GetMotion() const { return m_motion; }
  f32 GetMotionTime() const { return m_motionTime; }
  f32 GetNear() const { return nearZ; }
  f32 GetFar() const { return farZ; }
  f32 GetFov() const { return fieldOfView; }
  f32 GetRoll() const { return roll; }
  f32 GetScale() const { return spare; }
  f32 GetAspect() const { return GetStoredAspect(); }
  const orgl::S_FLOAT_VECTOR4& GetEye() const { return eye; }
  const orgl::S_FLOAT_VECTOR4& GetTarget() const { return target; }
  const orgl::S_FLOAT_VECTOR4& GetOrigin() const { return m_origin; }
  const orgl::S_FLOAT_VECTOR4& GetRotation() const { return m_rotation; }

 private:
  const SMotionHolder* m_motion = nullptr;
  f32 m_motionTime = 0.0f;
  EventCameraParams m_stored;
  orgl::S_FLOAT_VECTOR4 m_origin{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// Turns a scene-local point about the vertical axis by `yaw` and moves it by
// `origin` (w is added too, as positions carry w 0 or 1).
[[nodiscard]] orgl::S_FLOAT_VECTOR4 EventPlaceByOrigin(const orgl::S_FLOAT_VECTOR4& p,
                                                      const orgl::S_FLOAT_VECTOR4& origin, f32 yaw);

class CEventEnvironmentCache {
 public:
  static constexpr u16 kNone = 0xFFFF;
  static constexpr u32 kFloats = kEventEnvironmentFloats;
  using Block = std::array<f32, kFloats>;

  CEventEnvironmentCache();
  // The cached block `id` becomes current; an id not cached stays requested.
  void Select(u16 id);
  // A copy of `block` (kFloats floats) under `id`, with floats 385 and 386
  // set to 1; nothing when `id` is cached already or both entries are used.
  void Store(u16 id, const f32* block);
  [[nodiscard]] bool Contains(u16 id) const;
  // The environment set's preset for the hour (6, 7, 12, 16, 17, 18, 19,
  // 24; any other hour, also one no integer holds, preset 0) becomes
  // current, and the post-effect control takes its exposure values from it.
  // Nothing without presets.
  void ApplyPreset(f32 hour, const CEnvironmentSet* set);
  static bool IsGiven(f32 f);
  static bool IsGiven3(const f32* f) { return IsGiven(f[0]) && IsGiven(f[1]) && IsGiven(f[2]); }
  static bool IsGiven4(const f32* f) { return IsGiven3(f) && IsGiven(f[3]); }

  f32* Current() { return m_current.data(); }
  const f32* Current() const { return m_current.data(); }
  u16 GetRequestedId() const { return m_requestedId; }

 private:
  struct Entry {
    Block block{};
    u16 id = kNone;
  };
  u16 m_requestedId = kNone;
  Block m_current{};
  Entry m_entries[2];
};

// What a light set takes of one light: the words of a local light
// description (SLocalLightDescription) as they stand.
struct EventLightSetEntry {
  orgl::S_FLOAT_VECTOR4 position;
  orgl::S_FLOAT_VECTOR4 colour;
  orgl::S_FLOAT_VECTOR4 colour2;
  orgl::S_FLOAT_VECTOR4 zero;
  orgl::S_FLOAT_VECTOR4 vector;
  u32 one = 0;
  u32 zeroWord = 0;
  f32 intensity = 0.0f;
  f32 half = 0.0f;
};

struct EventLight {
  i32 id = -1;        // -1: free
  i32 endFrame = 0;   // 0: lives until cleared
  orgl::S_FLOAT_VECTOR4 position{};
  orgl::S_FLOAT_VECTOR4 colour{};
  orgl::S_FLOAT_VECTOR4 vector{};
};

class CEventLightList {
 public:
  static constexpr u32 kLights = 10;

  CEventLightList() { Clear(); }
  // The first free light takes the record; none when all ten are used.
  void Add(const EventLight& light);
  // Field code / 10: 0 position, 2 colour, 3 second vector; others nothing.
  void SetParam(i32 id, u32 fieldCode, const orgl::S_FLOAT_VECTOR4& value);
  void Clear();
  // A light whose end frame is set and below `frame` is freed.
  void Expire(i32 frame);
  // Builds one entry per used light in list order; when it built any, the
  // light set (null: none) is cleared and takes them. The count built.
  // Step and frame are not used.
  u32 Submit(f32 step, i32 frame, CSceneLightSet* lightSet);

  const EventLight& GetLight(u32 i) const { return m_lights[i]; }
  const EventLightSetEntry* GetEntries() const { return m_entries; }
  u32 GetEntryCount() const { return m_entryCount; }

 private:
  EventLight m_lights[kLights];
  EventLightSetEntry m_entries[kLights];
  u32 m_entryCount = 0;
};
