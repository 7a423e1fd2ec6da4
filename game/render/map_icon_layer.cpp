/*
 * Turns the war map's places into icons on a 1920 x 1080 screen and steers the map camera and a
 * cursor around them. Places enter fixed slots through AddIcon; FocusIcon and FlyToIcon choose one
 * by writing m_selected, and the next Step notices the change by comparing it with
 * m_previousSelected. Step then advances the animations, derives each icon's scale from its depth
 * and rebuilds the sorted draw list. Draw walks that list, so it shows the order and scales of the
 * last Step, while it projects the positions afresh. The icons and the ring get their rectangles
 * from Draw just before they render.
 */
#include "game/render/map_icon_layer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/gfx/device.h"
#include "game/render/map_renderer.h"
#include "game/render/warmap/map_geometry.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kIconStepsPerSecond = 60.0f;  // a frame step factor of 1.0 is 1/60 s (the camera's clock)
constexpr f32 kFocusMoveTime = 0.5f;
constexpr f32 kZoomOutTime = 1.0f;
constexpr f32 kLowAlpha = 0.3f;

// Frame rectangles (left, top, right, bottom) from the icon's point: frames
// 0 and 1 for kinds 5 and 6 (1 focused), 2 for kinds 0-3, 3 for kind 4.
constexpr f32 kFrameRects[4][4] = {{0, 0, 126, 96}, {0, 0, 240, 184}, {0, 0, 144, 120}, {0, 0, 120, 96}};
constexpr f32 kCursorRect[4] = {0, 0, 132, 132};
// Lies past the four rows of kFrameRects, so a frame must be compared with it before it indexes
// the table.
constexpr i32 kNoFrame = 7;

i32 FrameOf(i32 kind, bool focused) {
  if (kind == 5 || kind == 6) return focused ? 1 : 0;
  if (kind >= 0 && kind <= 3) return 2;
  if (kind == 4) return 3;
  return kNoFrame;
}

// The point becomes the top left corner for the rectangles used here: point (1440, 540) with frame
// 1 gives 1440, 540, 1680, 724.
void PlaceRect(f32 out[4], const i32 point[2], const f32 (&rect)[4]) {
  out[0] = static_cast<f32>(point[0]) + rect[0];
  out[1] = static_cast<f32>(point[1]) + rect[1];
  out[2] = static_cast<f32>(point[0]) + rect[2];
  out[3] = static_cast<f32>(point[1]) + rect[3];
}

// 1 up to 300 deep, 0 from 800, linear between.
f32 IconScaleForDepth(f32 depth) {
  if (depth < CMapIconLayer::kFullSizeDepth) return 1.0f;
  if (depth >= CMapIconLayer::kHiddenDepth) return 0.0f;
  // Depth 550 gives 1 - 250 / 500 = 0.5. A NaN depth fails both tests above and would come out as
  // NaN, which is why Step asks for a finite depth first.
  return 1.0f - (depth - CMapIconLayer::kFullSizeDepth) / (CMapIconLayer::kHiddenDepth - CMapIconLayer::kFullSizeDepth);
}

}  // namespace

// ---- The map's roll -----------------------------------------------------------------

namespace {

// One generator serves all icons, so the order in which their passes end decides which of them
// gets which result.
SMapPercentRoll s_mapRoll;
MapChanceRoll s_chanceRoll = nullptr;

// Frame counts and trigger frames of sets 0 and 1.
constexpr i32 kSetFrames[2] = {5, 8};
// The last frame of each set, counted from 0; a press is looked at during that frame.
constexpr i32 kSetTrigger[2] = {4, 7};
constexpr i32 kSetFirstSprite[2] = {2, 7};
constexpr i32 kStillSprite = 2;

const SUiSpriteRecord* MapIconSprite(i32 n) {
  const CUiResourceGroup& group = g_UiResourceGroups[CMapIcon::kSpriteGroup];
  // The negative test must come before the cast: -1, the index for no sprite, would turn into a
  // huge unsigned number.
  if (n < 0 || !group.HasSheet(CMapIcon::kSheet)) return nullptr;
  return group.GetSprite(CMapIcon::kSheet, static_cast<u32>(n));
}

// The rectangle scaled by `s` about its centre.
void ScaleAboutCentre(f32 out[4], const f32 rect[4], f32 s) {
  // The centre stays put, not the icon's point: left 0 and right 120 at scale 0.5 become 30 and
  // 90.
  const f32 cx = (rect[0] + rect[2]) * 0.5f, cy = (rect[1] + rect[3]) * 0.5f;
  const f32 hw = (rect[2] - rect[0]) * 0.5f * s, hh = (rect[3] - rect[1]) * 0.5f * s;
  out[0] = cx - hw;
  out[1] = cy - hh;
  out[2] = cx + hw;
  out[3] = cy + hh;
}

u8 ScaledAlpha(u8 alpha, f32 factor) {
  // The clamp keeps the float inside the range of u8, outside which the conversion is undefined.
  // The fraction is cut off: 255 at factor 0.3 gives 76.
  return static_cast<u8>(std::clamp(static_cast<f32>(alpha) * factor, 0.0f, 255.0f));
}

// Opening ends in open, closing in hidden.
void FinishTransition(CMenuObject& object) {
  if (object.IsOpening() && object.IsAnimDone()) object.Show();
  else if (object.IsClosing() && object.IsAnimDone()) object.Hide();
}

}  // namespace

void SetMapChanceRoll(MapChanceRoll roll) { s_chanceRoll = roll; }

bool MapRandomChance(u32 percent) {
  // A roll put in place leaves s_mapRoll untouched, so the map's own sequence goes on where it
  // stopped once null restores it.
  return s_chanceRoll ? s_chanceRoll(percent) : RandomPercent(&s_mapRoll, percent);
}

// ---- Icons and the focus ring -------------------------------------------------------

void CMapIcon::SetIcon(const f32 iconRect[4], i32 iconKind, u32 iconAnimated, f32 iconAlphaFactor) {
  std::copy(iconRect, iconRect + 4, rect);
  drawKind = iconKind;
  animated = iconAnimated;
  alphaFactor = iconAlphaFactor;
}

void CMapIcon::ResetAnimation() {
  animSet = 0;
  frame = 0;
  elapsed = 0.0f;
  delay = kStartDelay;
}

// Advances at most one frame a call, however long the step, and drops any time beyond the frame's
// end. elapsed also runs during the start delay, so the first frame change comes as soon as the
// 0.2 s are over instead of a frame time later.
void CMapIcon::StepAnimation(f32 seconds) {
  assert(animSet == 0 || animSet == 1);
  delay -= seconds;
  elapsed += seconds;
  if (delay <= 0.0f && elapsed > kFrameTime) {
    ++frame;
    elapsed = 0.0f;
    if (frame >= kSetFrames[animSet]) {
      // The end of either set falls back to the idle loop and then rolls, so the second loop can
      // follow itself. In set 0 this happens when frame reaches 5.
      animSet = 0;
      frame = 0;
      if (MapRandomChance(kSecondLoopChance)) animSet = 1;
    }
  }
  // Tested after the frame change, with the set now playing: a press on the last frame starts the
  // second loop without a roll, and from set 1 it starts that loop over.
  if (frame == kSetTrigger[animSet] && (UiGetPad(0).pressed & kPadTriggerBit)) {
    animSet = 1;
    frame = 0;
  }
}

u32 CMapIcon::Update(f32 dt) {
  // Turns the step factor into seconds: 1.0 at 60 frames a second is 1/60 s.
  if (animated) StepAnimation(dt / static_cast<f32>(UiFramesPerSecond()));
  FinishTransition(*this);
  return 0;
}

// Goes by drawKind, which SetIcon hands over, and not by the layer's kind. Kind 2 gives 23; a
// playing figure in set 1 at frame 3 gives 7 + 3 = 10. The clamp keeps a frame outside the set
// from reaching a sprite of another one.
i32 CMapIcon::GetSpriteIndex() const {
  if (drawKind >= 0 && drawKind <= 3) return 21 + drawKind;
  if (drawKind == 4) return 20;
  if (drawKind == 5 || drawKind == 6) {
    if (!animated) return kStillSprite;
    const i32 set = animSet == 1 ? 1 : 0;
    return kSetFirstSprite[set] + std::clamp(frame, 0, kSetFrames[set] - 1);
  }
  return -1;
}

void CMapIcon::Draw(u32 layer) {
  const SUiSpriteRecord* sprite = MapIconSprite(GetSpriteIndex());
  // Written as a negated comparison so that a NaN scale is turned away as well as 0 and below.
  if (!sprite || !(scale > 0.0f)) return;
  f32 r[4];
  ScaleAboutCentre(r, rect, scale);
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, ScaledAlpha(GetAlpha(), alphaFactor), nullptr, true);
}

// Two linear pieces: 0.05 s gives 3 - 2.2 * 0.5 = 1.9, and 0.11 s, on the way back out from 0.8,
// gives 0.9. They meet at 0.8 and at 1.0, so the size does not jump.
f32 CMapFocusRing::ScaleAt(f32 seconds) {
  if (seconds <= 0.0f) return 3.0f;
  if (seconds < 0.1f) return 3.0f + (0.8f - 3.0f) * (seconds / 0.1f);
  if (seconds < 0.12f) return 0.8f + (1.0f - 0.8f) * ((seconds - 0.1f) / 0.02f);
  return 1.0f;
}

u32 CMapFocusRing::Update(f32 dt) {
  time += dt / static_cast<f32>(UiFramesPerSecond());
  FinishTransition(*this);
  return 0;
}

void CMapFocusRing::Draw(u32 layer) {
  const SUiSpriteRecord* sprite = MapIconSprite(kSprite);
  // scaleFactor carries the selected icon's depth scale, so the ring shrinks with its icon; the 0
  // set in overview hides it.
  const f32 s = ScaleAt(time) * scaleFactor;
  if (!sprite || !(s > 0.0f)) return;
  f32 r[4];
  ScaleAboutCentre(r, rect, s);
  // The additive mode holds for what is queued after it, so normal mode must follow the sprite or
  // later sprites would be drawn additively too. The early return stands before the pair and
  // cannot split it.
  QueueAdditiveRenderMode(layer);
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, GetAlpha(), nullptr, true);
  QueueNormalRenderMode(layer);
}

// ---- The layer -----------------------------------------------------------------------

CMapIconLayer::CMapIconLayer(u32 drawListCapacity)
    : m_drawList{m_drawEntries, 0, std::min(drawListCapacity, kMaxIcons)} {}

// Starts from where the cursor is now, so a new target in mid-glide causes no jump. `end` may be
// m_glideEnd itself, as FocusIcon and FlyToIcon pass it; Step does the moving while the fraction
// is above 0.
void CMapIconLayer::GlideCursorTo(const orgl::S_FLOAT_VECTOR4& end) {
  m_glideStart = m_cursor;
  m_glideEnd = end;
  m_glideFraction = 1.0f;
}

CMapIcon* CMapIconLayer::SelectedIcon() {
  // The selection and the count are public and may hold anything, so the index is held to the
  // slots as well as to the count.
  if (m_selected < 0 || m_selected >= std::min(m_iconCount, static_cast<i32>(kMaxIcons))) return nullptr;
  return &m_icons[m_selected];
}

void CMapIconLayer::Step(f32 t) {
  // A count of 500 is taken as 64 and one of -5 as 0.
  const u32 inUse = static_cast<u32>(std::clamp(m_iconCount, 0, static_cast<i32>(kMaxIcons)));

  if (m_glideFraction > 0.0f) {
    // The fraction is the part still to go: a first step of 1.0 leaves 0.95 and puts the cursor 5%
    // along, at 5 of 100. The floor of 0 keeps a long step from overshooting the end.
    m_glideFraction = std::max(0.0f, m_glideFraction - t * kGlideRate);
    const f32 along = 1.0f - m_glideFraction;
    m_cursor = {m_glideStart.x + (m_glideEnd.x - m_glideStart.x) * along,
                m_glideStart.y + (m_glideEnd.y - m_glideStart.y) * along,
                m_glideStart.z + (m_glideEnd.z - m_glideStart.z) * along,
                m_glideStart.w + (m_glideEnd.w - m_glideStart.w) * along};
  }

  // Must run before the icons are stepped, so that the new selection starts at frame 0 and already
  // counts this step's time. As m_previousSelected begins at -1, a first Step with selection 0
  // restarts too.
  if (m_selected != m_previousSelected) {
    for (u32 i = 0; i < inUse; ++i) m_icons[i].ResetAnimation();
    m_frame.Restart();
    // A selection outside the icons in use names no kind.
    if (const CMapIcon* selected = SelectedIcon()) {
      if (selected->kind >= 0 && selected->kind <= 4) m_highlightedGroup = 1;
      else if (selected->kind == 5 || selected->kind == 6) m_highlightedGroup = 0;
    }
  }

  for (u32 i = 0; i < inUse; ++i) m_icons[i].Step(t);
  m_frame.Step(t);

  // Cleared before the camera is asked for: without a camera the list is empty, and the icons keep
  // their former drawScale.
  m_drawList.count = 0;
  COrbitCamera* camera = GetMapOrbitCamera();
  if (camera) {
    for (u32 i = 0; i < inUse; ++i) {
      CMapIcon& icon = m_icons[i];
      orgl::S_FLOAT_VECTOR4 clip;
      Vec4Transform(&clip, &camera->viewProjection, &icon.position);
      const f32 depth = clip.z;  // before the perspective division
      // An icon at no finite depth is not drawn (nor sorted).
      const bool placed = std::isfinite(depth);
      // Slots are taken in index order, so a full list leaves out the later icons, not the
      // farthest; those still get their scale below.
      if (placed && m_drawList.count < m_drawList.capacity) {
        orgl::S_SORT_ENTRY& entry = m_drawList.entries[m_drawList.count++];
        // The sort is ascending, so the negated depth puts 800 (key -800) ahead of 300 (key -300).
        entry.key = -depth;
        // Holds the slot index here, not the icon's kind; Draw compares it with m_selected.
        entry.kind = i;
        entry.pointer = &icon;
      }
      if (m_overview) {
        icon.drawScale = 1.0f;
        m_frame.scaleFactor = 0.0f;
      } else {
        icon.drawScale = placed ? IconScaleForDepth(depth) : 0.0f;
        if (static_cast<i32>(i) == m_selected) m_frame.scaleFactor = icon.drawScale;
      }
    }
  }
  SortArrayByKey(&m_drawList);  // farthest first

  UpdateMapCamera(t / kIconStepsPerSecond);
  // Recorded last, so a selection made between two steps still differs at the next one.
  m_previousSelected = m_selected;
}

u32 CMapIconLayer::UpdateMapCamera(f32) {
  if (COrbitCamera* camera = GetMapOrbitCamera()) {
    // m_stickControl doubles as the memory of the last state: it is still set on the first step
    // with focus, and cleared right after, so the swing starts once. A selection changed while
    // focus stays on does not move the camera here; FocusIcon and FlyToIcon do that themselves.
    if (camera->m_stickControl && m_focus) {
      if (const CMapIcon* selected = SelectedIcon()) camera->OrbitTo(selected->position, kFocusMoveTime);
    }
    camera->m_stickControl = m_focus ? 0u : 1u;
  }
  if (!m_focus) {
    const orgl::S_FLOAT_VECTOR4 pad = ReadMapPad();
    m_cursor.x += kCursorSpeed * pad.z;
    // Subtracted because y grows downwards on the screen: a positive pad.w moves the cursor up.
    m_cursor.y -= kCursorSpeed * pad.w;
  }
  return 3;
}

// ---- The layer's operations -------------------------------------------------------

void CMapIconLayer::AddIcon(i32 id) {
  if (m_iconCount < 0 || m_iconCount >= static_cast<i32>(kMaxIcons)) return;
  // Ids index the place table: none outside it.
  const SMapPlace* place = FindMapPlace(id);
  if (!place) return;
  // Only the id, position and kind are written, so a slot used before keeps its enabled flag and
  // animation state.
  CMapIcon& icon = m_icons[m_iconCount];
  icon.id = id;
  icon.position = {static_cast<f32>(place->x), static_cast<f32>(place->y), static_cast<f32>(place->z), 1.0f};
  // The page class is the icon's kind: 0-4 flags, 5 and 6 the war figures.
  icon.kind = static_cast<i32>(place->pageClass);
  icon.Open();
  if (m_iconCount == 0) m_frame.Open();
  ++m_iconCount;
}

void CMapIconLayer::CloseAll() {
  const i32 inUse = std::clamp(m_iconCount, 0, static_cast<i32>(kMaxIcons));
  for (i32 i = 0; i < inUse; ++i) m_icons[i].Close();
  m_frame.Close();
  // The draw list keeps its entries until the next Step; their pointers stay valid because they
  // point into m_icons.
  m_iconCount = 0;
}

u32 CMapIconLayer::Reset(u32 mode) {
  m_highlightedGroup = mode;
  CloseAll();
  visible = 1;
  m_glideFraction = 0.0f;
  return 1;
}

i32 CMapIconLayer::GetFocusedId() const {
  if (m_selected < 0 || m_selected >= std::min(m_iconCount, static_cast<i32>(kMaxIcons))) return -1;
  return m_icons[m_selected].id;
}

void CMapIconLayer::SetIconEnabled(i32 id, u32 value) {
  for (CMapIcon& icon : m_icons)
    if (icon.id == id) icon.enabled = value;
}

// Runs to the end so that a later duplicate wins: with ids 0, 2, 2, id 2 gives 2. The result 0 can
// mean a match in slot 0 or no match at all.
i32 CMapIconLayer::FindIcon(i32 id) const {
  i32 found = 0;
  const i32 inUse = std::clamp(m_iconCount, 0, static_cast<i32>(kMaxIcons));
  for (i32 i = 0; i < inUse; ++i)
    if (m_icons[i].id == id) found = i;
  return found;
}

bool CMapIconLayer::ProjectIcon(const CMapIcon& icon, i32 point[2]) const {
  const CMapRenderer* renderer = g_pMapRenderer;
  i32 pixel[2];
  if (!renderer || !renderer->ProjectToScreen(pixel, icon.position, 0, 0)) return false;
  // The projection is in back-buffer pixels; the icons live on 1920 x 1080.
  const orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  // A missing device or a size of 0 falls back to the virtual size, a factor of 1 with no division
  // by zero. On a back buffer 3840 wide, pixel 1920 becomes 960.
  const f32 width = device && device->GetWidth() ? static_cast<f32>(device->GetWidth()) : kScreenWidth;
  const f32 height = device && device->GetHeight() ? static_cast<f32>(device->GetHeight()) : kScreenHeight;
  point[0] = static_cast<i32>(static_cast<f32>(pixel[0]) * (kScreenWidth / width));
  point[1] = static_cast<i32>(static_cast<f32>(pixel[1]) * (kScreenHeight / height));
  return true;
}

void CMapIconLayer::FocusIcon(i32 id, u32 animate) {
  // A place outside the table names no icon (not even icon 0).
  if (!FindMapPlace(id)) return;
  const i32 index = FindIcon(id);
  const CMapIcon& icon = m_icons[index];
  i32 point[2];
  // An icon off the screen leaves the cursor's target where it was.
  if (ProjectIcon(icon, point))
    m_glideEnd = {static_cast<f32>(point[0]), static_cast<f32>(point[1]), m_glideEnd.z, m_glideEnd.w};
  if (animate) {
    GlideCursorTo(m_glideEnd);
  } else {
    // Setting all three and zeroing the fraction also ends a glide under way, which would
    // otherwise pull the cursor off again at the next Step.
    m_cursor = m_glideStart = m_glideEnd;
    m_glideFraction = 0.0f;
  }
  m_selected = index;
  if (COrbitCamera* camera = GetMapOrbitCamera()) camera->OrbitTo(icon.position, animate ? kFocusMoveTime : 0.0f);
}

void CMapIconLayer::FlyToIcon(i32 id) {
  if (!FindMapPlace(id)) return;
  const i32 index = FindIcon(id);
  const CMapIcon& icon = m_icons[index];
  i32 point[2];
  if (ProjectIcon(icon, point))
    m_glideEnd = {static_cast<f32>(point[0]), static_cast<f32>(point[1]), m_glideEnd.z, m_glideEnd.w};
  GlideCursorTo(m_glideEnd);
  m_selected = index;
  COrbitCamera* camera = GetMapOrbitCamera();
  if (!camera) return;
  // Takes the camera target's height, so the direction to back off along depends on where the
  // camera looks now.
  const orgl::S_FLOAT_VECTOR4 from{kFlyReferenceX, camera->target.y, kFlyReferenceZ, 1.0f};
  const orgl::S_FLOAT_VECTOR4& to = icon.position;
  const f32 dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // An icon on the reference point has no direction to back off along.
  const f32 back = d > 0.0f ? std::min(d, kFlyBackOff) / d : 0.0f;
  const orgl::S_FLOAT_VECTOR4 approach{to.x - dx * back, to.y - dy * back, to.z - dz * back, 1.0f};
  // The two moves of zero time must come first: they set the place and the distance, about 446,
  // from which the timed move then flies in.
  camera->OrbitTo(approach, 0.0f);
  camera->SetOrbitTarget(approach, kFlyBackOff + kViewDistance, 0.0f);
  camera->OrbitTo(to, kFocusMoveTime);
}

void CMapIconLayer::ZoomCamera(u32 zoomIn) {
  COrbitCamera* camera = GetMapOrbitCamera();
  if (!camera) return;
  if (zoomIn) {
    camera->SetOrbitTarget(camera->target, kNearDistance, kFocusMoveTime);
    return;
  }
  // Jumps to the near distance first, so the way out starts there whatever the distance was;
  // zooming in starts from the current one.
  camera->SetDistance(kNearDistance);
  camera->SetOrbitTarget(camera->target, kViewDistance, kZoomOutTime);
}

bool CMapIconLayer::IsCameraMoving() const {
  const COrbitCamera* camera = GetMapOrbitCamera();
  return camera && camera->IsMoving();
}

void CMapIconLayer::Draw(u32 layer) {
  if (!visible) return;
  for (u32 e = 0; e < m_drawList.count; ++e) {
    const orgl::S_SORT_ENTRY& entry = m_drawList.entries[e];
    CMapIcon& icon = *static_cast<CMapIcon*>(entry.pointer);
    const i32 kind = icon.kind;
    f32 alpha = 1.0f;
    // Kinds outside 0 to 6 belong to neither group and keep full alpha.
    if ((kind >= 0 && kind <= 4 && m_highlightedGroup != 1) || ((kind == 5 || kind == 6) && m_highlightedGroup != 0))
      alpha = kLowAlpha;
    i32 point[2];
    if (!ProjectIcon(icon, point)) continue;
    const bool focused = m_overview == 0 && static_cast<i32>(entry.kind) == m_selected;
    // Comes before the enabled test, so the ring is still rendered about a selected icon that is
    // disabled.
    if (focused) {
      PlaceRect(m_frame.rect, point, kCursorRect);
      m_frame.Render(layer);
    }
    const i32 frame = FrameOf(kind, focused);
    if (!icon.enabled) continue;
    if (frame != kNoFrame) PlaceRect(icon.rect, point, kFrameRects[frame]);
    // The focus flag makes only the selected figure play; Update reads it on a later step.
    icon.SetIcon(icon.rect, kind, focused ? 1u : 0u, alpha);
    // Hands over the depth scale from Step; at 0 the icon's own Draw leaves the sprite out.
    icon.scale = icon.drawScale;
    icon.Render(layer);
  }
}
