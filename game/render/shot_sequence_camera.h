#pragma once
// The shot-sequence camera: plays up to eight camera shots one after the
// other, each an interpolation from a from-shot to a to-shot over a
// duration (eased, constant-speed dolly or arc), and rests on the last.
// Conventions of camera_common.h: radians, yaw = atan2(x, z), positive
// pitch looks down, kCameraNotSet.
#include "game/render/camera_common.h"

// One entry: from-shot, to-shot, duration and hold in seconds, and the
// interpolation kind (1 sine ease-in, 3 dolly, 4 dolly of at least 2500
// units a second, 5 and 6 arcs, 2 holds the last frame's shot, any other
// cubic ease-out).
struct SCameraShotPair {
  using SShot = CTransitionCamera::SShot;
  SShot from;
  SShot to;
  f32 duration = 0.0f;
  f32 hold = 0.0f;
  i32 kind = 0;
};

struct SCameraShotSequence {
  static constexpr i32 kCapacity = 8;
  // Every shot unset (points at the origin, far and near -1), no entries.
  SCameraShotSequence();
  SCameraShotPair entries[kCapacity];
  i32 count = 0;
  u32 ownerSwitch = 0;  // kept by the camera, not read
};

class CShotSequenceCamera : public CSceneCamera {
 public:
  static constexpr f32 kAdvanceSlack = 0.0011920929f;
  static constexpr f32 kMinDollySpeed = 2500.0f;

  // A shot taken apart: where it looks from, how far, and which way.
  struct SShotRecord {
    orgl::S_FLOAT_VECTOR4 eye{0.0f, 0.0f, 0.0f, 0.0f};
    orgl::S_FLOAT_VECTOR4 target{0.0f, 0.0f, 0.0f, 0.0f};
    f32 distance = 0.0f;
    f32 pitch = 0.0f;
    f32 yaw = 0.0f;
    f32 roll = 0.0f;
    f32 extra = 0.0f;
    f32 fieldOfView = 0.0f;
    f32 farZ = 0.0f;
    f32 nearZ = 0.0f;
  };

  CShotSequenceCamera();

  // Plays the sequence from its first entry; 0 (and nothing changes) for an
  // empty one.
  [[nodiscard]] u32 Start(const SCameraShotSequence& sequence);
  u32 BeginShot(const SCameraShotPair::SShot& from, const SCameraShotPair::SShot& to, f32 duration, f32 hold);
  // Fills eye, distance, pitch and yaw of the record; pitch and yaw keep
  // their old values where the shot gives none (eye on target, or looking
  // straight up or down for the yaw).
  static void DecomposeShotPoints(SShotRecord* record, const orgl::S_FLOAT_VECTOR4& eye,
                                  const orgl::S_FLOAT_VECTOR4& target);
  void Update(f32 dt);
  using CSceneCamera::Update;

  // While set, every Update moves on to the next entry whatever its time.
  void SetForceAdvance(bool on) { m_forceAdvance = on ? 1u : 0u; }

  i32 GetIndex() const { return m_index; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetCarriedSpeed() const { return m_carriedSpeed; }
  u32 GetKeptSwitch() const { return m_keptSwitch; }
  const SShotRecord& GetFrom() const { return m_from; }
  const SShotRecord& GetTo() const { return m_to; }
  const SShotRecord& GetShot() const { return m_shot; }
  const SCameraShotSequence& GetSequence() const { return m_sequence; }

 private:
  void Blend(f32 w);
  void Dolly(const SCameraShotPair& entry, bool fast);
  void Arc(const SCameraShotPair& entry, bool clockwise);

  SCameraShotSequence m_sequence;
  SShotRecord m_from;
  SShotRecord m_to;
  SShotRecord m_shot;  // this frame's, kept for kind 2
  f32 m_duration = 0.0f;
  f32 m_elapsed = 0.0f;
  f32 m_hold = 0.0f;
  f32 m_aspectRatio = 1.7777778f;
  f32 m_carriedSpeed = 0.0f;
  u32 m_keptSwitch = 0;
  u32 m_forceAdvance = 0;
  i32 m_index = 0;
};
