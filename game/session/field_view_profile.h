#pragma once
// The field's view profile (the in-field frame's, battle_session_field.cpp):
// an environment override and tint listening to the first view. While an
// event runs (kAreaViewProfile) and player 1's camera is the motion
// camera (type 13) both take the view's environment with the field's fixed
// shadow values; otherwise both are off.
#include "game/render/battle_view.h"

class CPostEffectManager;
class CSceneView;

// A stage's post-effect values in the field: the ougi blur's centre (the
// stage's camera factors) and the gokui aperture (its view factor). A stage
// the tables do not know keeps the screen's middle and 0.4.
struct SFieldPostValues {
  f32 centre[2] = {0.5f, 0.5f};
  f32 aperture = 0.4f;
};
[[nodiscard]] SFieldPostValues FieldPostValues(u32 stage);

class CFieldViewProfile {
 public:
  static constexpr f32 kOugiBlurWeight = 12.0f;

  // Attaches to `view` (leaving the previous one first), then sets both
  // modifiers up; a null view releases.
  void Update(CSceneView* view, u32 cameraType, u32 areaFlags);
  // While the profile holds: view 0's ougi blur from the stage's centre
  // (technique 3) with area bit 9, its gokui aperture with area bit 8.
  // Called after Update, once a frame.
  void ApplyPostEffects(CPostEffectManager* post, u32 stage, u32 areaFlags) const;
  // Leaves the view; called before the view goes.
  void Release();
  [[nodiscard]] bool Enabled() const { return m_override.enabled != 0; }
  [[nodiscard]] const CViewEnvOverride& Override() const { return m_override; }
  [[nodiscard]] const CEnvTint& Tint() const { return m_tint; }

 private:
  CViewEnvOverride m_override;
  CEnvTint m_tint;
  CSceneView* m_view = nullptr;
};
