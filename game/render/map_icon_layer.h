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
  i32 id = -1;  // the place it stands for
  i32 kind = 0;
  u32 enabled = 1;  // 0: not drawn
  // What the layer's draw hands the icon: its frame (0-3, 7 none), whether
  // it has the focus and its strength (1.0 or 0.3).
  i32 frameKind = 7;
  u32 focused = 0;
  f32 alpha = 1.0f;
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
  // The camera's views of an icon: its distance, the zoomed-in one, and
  // the fly-to's reference point and back-off.
  static constexpr f32 kViewDistance = 246.42879f;
  static constexpr f32 kNearDistance = 146.42879f;
  static constexpr f32 kFlyReferenceX = 2100.0f, kFlyReferenceZ = 1300.0f;
  static constexpr f32 kFlyBackOff = 200.0f;
  // The virtual screen the icons are placed on.
  static constexpr f32 kScreenWidth = 1920.0f, kScreenHeight = 1080.0f;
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

  // The next icon stands for place `id` of the place table (position and
  // kind) and opens; the first also opens the cursor frame. Nothing at 64
  // icons, nor for a negative id or without a place table.
  void AddIcon(i32 id);
  // Every icon in use and the cursor frame close; no icon is in use.
  void CloseAll();
  // The highlighted group `mode`, everything closed, visible, no glide; 1.
  u32 Reset(u32 mode);
  // The id of the selected icon; -1 when the selection is outside the icons in use.
  [[nodiscard]] i32 GetFocusedId() const;
  // Every one of the 64 icons standing for `id`, also those not in use.
  void SetIconEnabled(i32 id, u32 value);
  // Selects the last icon in use standing for `id` (icon 0 when none
  // does), puts the cursor on it (gliding when `animate`) and turns the
  // map camera to it (over 0.5 s when `animate`). An icon that does not
  // project keeps the cursor's target.
  void FocusIcon(i32 id, u32 animate);
  // Selects the icon as FocusIcon does, gliding, and flies the camera in:
  // at once to a point up to 200 back from it towards the reference point,
  // 200 farther out, then to the icon over 0.5 s.
  void FlyToIcon(i32 id);
  // In: to the near distance over 0.5 s; out: from the near distance to the
  // view distance over 1.0 s.
  void ZoomCamera(u32 zoomIn);
  // A camera move runs.
  [[nodiscard]] bool IsCameraMoving() const;
  // The icons in draw order (as Step left it) and the cursor frame over the
  // selected one, placed on the 1920 x 1080 screen; an icon that does not
  // project is skipped. Nothing while not visible.
  void Draw(u32 layer = 0);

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
  u32 visible = 1;

 private:
  CMapIcon* SelectedIcon();
  // The last icon in use standing for `id`, else 0.
  i32 FindIcon(i32 id) const;
  // The icon's point on the 1920 x 1080 screen; false when it does not project.
  [[nodiscard]] bool ProjectIcon(const CMapIcon& icon, i32 point[2]) const;

  orgl::S_SORT_ENTRY m_drawEntries[kMaxIcons];
  orgl::S_SORT_ARRAY m_drawList;
  CMapIcon m_icons[kMaxIcons];
  CMapSelectionFrame m_frame;
};
