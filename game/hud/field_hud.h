#pragma once
// CFieldHud: the battle main object's field HUD, made and freed with the
// battle HUD (g_pBattleMain->m_fieldHud). It keeps the camera a field event
// hands it (while it holds one the in-field frame drives the current view
// from it instead of the player's camera), holds the shared caption bar for
// its own guide, and while the event camera holds draws the letterbox over
// each player view. Main thread only.
#include "game/render/scene_camera.h"
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}

// A player view's rectangle on the 1920 x 1080 screen.
struct SFieldHudView {
  f32 left = 0.0f, top = 0.0f, right = 1920.0f, bottom = 1080.0f;
};

class CFieldHud {
 public:
  static constexpr u32 kNoCaption = 303;  // the caption bar's "none"
  static constexpr u32 kCaptionLayer = 12;
  static constexpr u32 kViewLayer = 9;
  // The letterbox: each bar a tenth of the view's height.
  static constexpr f32 kLetterboxShare = 0.1f;

  // Steps the caption bar while the field HUD holds it.
  void Update(f32 seconds);
  // The caption bar, while the field HUD holds it.
  void Draw();
  // The letterbox over `view` while the event camera holds.
  void DrawView(const SFieldHudView& view);

  // The field HUD's guide on the shared caption bar; kNoCaption gives the
  // bar back (closed).
  void SetCaption(u32 message);
  [[nodiscard]] u32 Caption() const { return m_caption; }

  void SetEventCamera(const CSceneCamera& camera);
  void ClearEventCamera() { m_hasEventCamera = false; }
  [[nodiscard]] bool HasEventCamera() const { return m_hasEventCamera; }
  // The camera block whole; asserts an event camera is held.
  void CopyFieldCameraParams(CSceneCamera* out) const;

 private:
  CSceneCamera m_camera;
  bool m_hasEventCamera = false;
  u32 m_caption = kNoCaption;
};

// Made through `allocator` (tag 45) into the battle main object; false, with
// nothing kept, without a battle main object or when the allocator refuses.
// One at a time.
[[nodiscard]] bool CreateFieldHud(orgl::IMemoryAllocator* allocator);
// Gives the caption bar back and frees the object; nothing without one.
void DestroyFieldHud(orgl::IMemoryAllocator* allocator);
// Null outside a battle.
[[nodiscard]] CFieldHud* GetFieldHud();
