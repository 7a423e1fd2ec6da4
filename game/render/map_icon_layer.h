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

// The war map's own percentage roll (its generator seeded 1). A test may
// put another roll in its place; null restores the map's.
using MapChanceRoll = bool (*)(u32 percent);
void SetMapChanceRoll(MapChanceRoll roll);
[[nodiscard]] bool MapRandomChance(u32 percent);

// One icon: a menu object at a map position, drawn from sheet 17221 of the
// HUD sprite group. Kinds 0-3 are flags (sprites 21-24), kind 4 sprite 20,
// kinds 5 and 6 a figure that, while animated, plays its idle loop (set 0,
// sprites 2-6) and now and then its second loop (set 1, sprites 7-14);
// still it shows sprite 2. Kind 7 (as constructed) and others draw nothing.
class CMapIcon : public CMenuObject {
 public:
  static constexpr u32 kSpriteGroup = 2;
  static constexpr u32 kSheet = 17221;
  static constexpr f32 kStartDelay = 0.2f;  // seconds before the first frame step
  static constexpr f32 kFrameTime = 0.1f;   // seconds a frame shows
  static constexpr i32 kNoIcon = 7;
  static constexpr u32 kSecondLoopChance = 20;  // percent, after each pass
  static constexpr u32 kPadTriggerBit = 0x1;    // player 0's pressed word

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // The rectangle, the kind, whether a figure plays and the alpha factor
  // (1.0, or 0.3 dimmed); the layer sets them before each draw.
  void SetIcon(const f32 iconRect[4], i32 iconKind, u32 iconAnimated, f32 iconAlphaFactor);
  // Set 0, frame 0, elapsed 0, delay 0.2 s.
  void ResetAnimation();
  // The sheet sprite Draw shows; -1 for none.
  [[nodiscard]] i32 GetSpriteIndex() const;
  // One animation step of `seconds`.
  void StepAnimation(f32 seconds);

  // ---- the icon's own
  i32 animSet = 0;  // 0 idle loop, 1 second loop
  i32 frame = 0;
  f32 elapsed = 0.0f;  // seconds since the last frame step
  f32 delay = kStartDelay;
  i32 drawKind = kNoIcon;
  u32 animated = 0;
  f32 scale = 1.0f;  // about the rectangle's centre; 0 or less draws nothing
  f32 alphaFactor = 1.0f;

  // ---- the layer's words
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  i32 id = -1;  // the place it stands for
  i32 kind = 0;
  u32 enabled = 1;  // 0: not drawn
  f32 drawScale = 1.0f;  // from the depth: 1 full size, 0 not drawn
};

// The ring about the focused icon: sprite 25 of sheet 17221 drawn additively,
// shrinking from three times its rectangle onto it in a tenth of a second,
// a little inside at 0.1 s and settled from 0.12 s.
class CMapFocusRing : public CMenuObject {
 public:
  static constexpr i32 kSprite = 25;

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Restart() { time = 0.0f; }
  // The size factor of the ring at `seconds`.
  [[nodiscard]] static f32 ScaleAt(f32 seconds);

  f32 time = 0.0f;  // seconds
  f32 scaleFactor = 1.0f;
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
  // kind: its page class) and opens; the first also opens the cursor
  // frame. Nothing at 64 icons, nor for an id outside the place table.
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
  // project keeps the cursor's target. Nothing for an id outside the place
  // table.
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
  CMapFocusRing& GetFocusRing() { return m_frame; }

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
  CMapFocusRing m_frame;
};
