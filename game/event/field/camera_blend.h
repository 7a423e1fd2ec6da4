#pragma once
// The camera the field events move (kinds 47 and 48): on first use it takes
// the game camera's view, then blends its eye and target to a goal over a
// time and holds there; blending back returns to the view it took, after
// which the game camera has the view again. Main thread only.
#include "engine/core/maths.h"
#include "game/render/scene_camera.h"

class IFieldWorld;

class CBattleCameraBlend {
 public:
  static constexpr f32 kFieldOfView = 0.6981317f;
  enum : u32 { kIdle = 0, kBlendTo = 1, kBlendBack = 2 };

  // A duration not above 0 goes there at once.
  void BlendTo(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 duration,
               IFieldWorld& world);
  // Nothing unless the blend has the view; a duration not above 0 gives the
  // view back at once.
  void BlendBack(f32 duration);
  void Update(f32 seconds);
  // The blend's camera is the view (from the first BlendTo to the end of
  // the blend back).
  bool IsActive() const { return m_active; }
  u32 GetMode() const { return m_mode; }
  const CSceneCamera& GetCamera() const { return m_camera; }

 private:
  // Starts a blend from the camera's place; false when it takes no time.
  bool Begin(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 duration, u32 mode);
  void Place(f32 t);

  CSceneCamera m_camera;
  bool m_active = false;
  u32 m_mode = kIdle;
  f32 m_timer = 0.0f, m_duration = 0.0f;
  orgl::S_FLOAT_VECTOR4 m_fromEye{}, m_fromTarget{}, m_goalEye{}, m_goalTarget{}, m_savedEye{}, m_savedTarget{};
};
