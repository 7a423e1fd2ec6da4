#pragma once
// The in-field state's own calls (app/states/field_host.h) as the
// composition root connects them.
#include "game/render/battle_view.h"

class CSceneView;
class IFieldHost;

namespace adapters {

IFieldHost* FieldHost();

// The camera of `player` snapped behind its leader after an area change:
// one rigid-follow update, then a yaw jump with a recentre.
void SnapCameraBehindLeader(u32 player, f32 seconds);

// The field's view profile: an environment override and tint listening to
// the first view. While an event runs (area flags, bits 8-9) and player 1's
// camera is the motion camera (type 13) both take the view's environment
// with the field's fixed shadow values; otherwise both are off.
class CFieldViewProfile {
 public:
  static constexpr u32 kAreaFlags = 0x300;

  // Attaches to `view` (leaving the previous one first), then sets both
  // modifiers up; a null view releases.
  void Update(CSceneView* view, u32 cameraType, u32 areaFlags);
  // Leaves the view; called before the view goes.
  void Release();
  bool Enabled() const { return m_override.enabled != 0; }
  const CViewEnvOverride& Override() const { return m_override; }
  const CEnvTint& Tint() const { return m_tint; }

 private:
  CViewEnvOverride m_override;
  CEnvTint m_tint;
  CSceneView* m_view = nullptr;
};

}  // namespace adapters
