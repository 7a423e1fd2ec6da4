#pragma once
// The war map's icon layer: up to 64 icons over the map, a screen cursor
// and a selection frame about the selected icon. Step, once a frame, glides
// the cursor, restarts the icons' animations when the selection changes,
// steps every icon, shrinks them with their depth in the map camera's view,
// orders them for drawing far to near and lets the layer steer the map
// camera. t is the frame step factor of the menu objects (1.0 a frame at 60
// frames a second).
#include "engine/core/utility.h"
#include "game/ui/menu/menu_object.h"

class COrbitCamera;

// One icon: a menu object at a map position. Its sprites (sequences, frames
// and drawing) belong to the map pages; the layer moves its clock and scale.
class CMapIcon : public CMenuObject {
 public:
  static constexpr f32 kFrameTime = 0.2f;  // seconds a sprite frame shows

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Sequence 0, frame 0, elapsed 0, frame timer 0.2 s.
  void RestartAnimation();

  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  i32 kind = 0;
  f32 drawScale = 1.0f;  // 1 full size, 0 not drawn
  u32 sequence = 0;
  u32 frame = 0;
  f32 elapsed = 0.0f;  // seconds since the animation restarted
  f32 frameTimer = kFrameTime;
};

// The frame about the selected icon.
class CMapSelectionFrame : public CMenuObject {
 public:
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Restart() { animationTime = 0.0f; }

  f32 animationTime = 0.0f;  // seconds
  f32 drawScale = 1.0f;
};

class CMapIconLayer {
 public:
  static constexpr u32 kMaxIcons = 64;
  static constexpr f32 kGlideRate = 0.05f;  // a glide lasts 20 frame steps
  static constexpr f32 kFullSizeDepth = 300.0f;
  static constexpr f32 kHiddenDepth = 800.0f;
  static constexpr f32 kCursorSpeed = 5.0f;  // per frame at full stick

  // The draw list holds at most capacity icons (at most 64).
  explicit CMapIconLayer(u32 drawListCapacity = kMaxIcons);
  CMapIconLayer(const CMapIconLayer&) = delete;
  CMapIconLayer& operator=(const CMapIconLayer&) = delete;

  void Step(f32 t);
  // Swings the map camera to the selected icon while focused and hands it
  // the sticks while not; moves the cursor by pad 0's right stick while not
  // focused. dt in seconds.
  u32 UpdateMapCamera(f32 dt);

  // Starts a glide of the cursor to the point.
  void GlideCursorTo(const orgl::S_FLOAT_VECTOR4& end);

  const orgl::S_SORT_ARRAY& GetDrawList() const { return m_drawList; }
  CMapIcon* GetIcon(u32 index) { return index < kMaxIcons ? &m_icons[index] : nullptr; }
  CMapSelectionFrame& GetSelectionFrame() { return m_frame; }

  orgl::S_FLOAT_VECTOR4 m_cursor{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 m_glideStart{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 m_glideEnd{0.0f, 0.0f, 0.0f, 0.0f};
  f32 m_glideFraction = 0.0f;  // 1 when a glide starts, down to 0
  u32 m_highlightedGroup = 0;  // 1: kinds 0-4 highlighted; 0: kinds 5 and 6
  i32 m_selected = 0;
  i32 m_previousSelected = -1;
  i32 m_iconCount = 0;
  u32 m_focus = 0;     // non-zero: the camera follows the selected icon
  u32 m_overview = 0;  // non-zero while the whole map shows

 private:
  CMapIcon* SelectedIcon();

  orgl::S_SORT_ENTRY m_drawEntries[kMaxIcons];
  orgl::S_SORT_ARRAY m_drawList;
  CMapIcon m_icons[kMaxIcons];
  CMapSelectionFrame m_frame;
};
