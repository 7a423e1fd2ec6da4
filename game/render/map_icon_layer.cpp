#include "game/render/map_icon_layer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/gfx/device.h"
#include "game/render/map_renderer.h"

namespace {

constexpr f32 kIconStepsPerSecond = 60.0f;  // a frame step factor of 1.0 is 1/60 s
constexpr f32 kFocusMoveTime = 0.5f;
constexpr f32 kZoomOutTime = 1.0f;
constexpr f32 kLowAlpha = 0.3f;

// Frame rectangles (left, top, right, bottom) from the icon's point: frames
// 0 and 1 for kinds 5 and 6 (1 focused), 2 for kinds 0-3, 3 for kind 4.
constexpr f32 kFrameRects[4][4] = {{0, 0, 126, 96}, {0, 0, 240, 184}, {0, 0, 144, 120}, {0, 0, 120, 96}};
constexpr f32 kCursorRect[4] = {0, 0, 132, 132};
constexpr i32 kNoFrame = 7;

i32 FrameOf(i32 kind, bool focused) {
  if (kind == 5 || kind == 6) return focused ? 1 : 0;
  if (kind >= 0 && kind <= 3) return 2;
  if (kind == 4) return 3;
  return kNoFrame;
}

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
  return 1.0f - (depth - CMapIconLayer::kFullSizeDepth) / (CMapIconLayer::kHiddenDepth - CMapIconLayer::kFullSizeDepth);
}

}  // namespace

// ---- Icons and the selection frame ------------------------------------------------

u32 CMapIcon::Update(f32 dt) {
  elapsed += dt / kIconStepsPerSecond;
  return 0;
}

// The icon sprites are the map pages' to draw.
void CMapIcon::Draw(u32) {}

void CMapIcon::RestartAnimation() {
  sequence = 0;
  frame = 0;
  elapsed = 0.0f;
  frameTimer = kFrameTime;
}

u32 CMapSelectionFrame::Update(f32 dt) {
  animationTime += dt / kIconStepsPerSecond;
  return 0;
}

// The frame's sprite is the map pages' to draw.
void CMapSelectionFrame::Draw(u32) {}

// ---- The layer -----------------------------------------------------------------------

CMapIconLayer::CMapIconLayer(u32 drawListCapacity)
    : m_drawList{m_drawEntries, 0, std::min(drawListCapacity, kMaxIcons)} {}

void CMapIconLayer::GlideCursorTo(const orgl::S_FLOAT_VECTOR4& end) {
  m_glideStart = m_cursor;
  m_glideEnd = end;
  m_glideFraction = 1.0f;
}

CMapIcon* CMapIconLayer::SelectedIcon() {
  if (m_selected < 0 || m_selected >= std::min(m_iconCount, static_cast<i32>(kMaxIcons))) return nullptr;
  return &m_icons[m_selected];
}

void CMapIconLayer::Step(f32 t) {
  const u32 inUse = static_cast<u32>(std::clamp(m_iconCount, 0, static_cast<i32>(kMaxIcons)));

  if (m_glideFraction > 0.0f) {
    m_glideFraction = std::max(0.0f, m_glideFraction - t * kGlideRate);
    const f32 along = 1.0f - m_glideFraction;
    m_cursor = {m_glideStart.x + (m_glideEnd.x - m_glideStart.x) * along,
                m_glideStart.y + (m_glideEnd.y - m_glideStart.y) * along,
                m_glideStart.z + (m_glideEnd.z - m_glideStart.z) * along,
                m_glideStart.w + (m_glideEnd.w - m_glideStart.w) * along};
  }

  if (m_selected != m_previousSelected) {
    for (u32 i = 0; i < inUse; ++i) m_icons[i].RestartAnimation();
    m_frame.Restart();
    // A selection outside the icons in use names no kind.
    if (const CMapIcon* selected = SelectedIcon()) {
      if (selected->kind >= 0 && selected->kind <= 4) m_highlightedGroup = 1;
      else if (selected->kind == 5 || selected->kind == 6) m_highlightedGroup = 0;
    }
  }

  for (u32 i = 0; i < inUse; ++i) m_icons[i].Step(t);
  m_frame.Step(t);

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
      if (placed && m_drawList.count < m_drawList.capacity) {
        orgl::S_SORT_ENTRY& entry = m_drawList.entries[m_drawList.count++];
        entry.key = -depth;
        entry.kind = i;
        entry.pointer = &icon;
      }
      if (m_overview) {
        icon.drawScale = 1.0f;
        m_frame.drawScale = 0.0f;
      } else {
        icon.drawScale = placed ? IconScaleForDepth(depth) : 0.0f;
        if (static_cast<i32>(i) == m_selected) m_frame.drawScale = icon.drawScale;
      }
    }
  }
  SortArrayByKey(&m_drawList);  // farthest first

  UpdateMapCamera(t / kIconStepsPerSecond);
  m_previousSelected = m_selected;
}

u32 CMapIconLayer::UpdateMapCamera(f32) {
  if (COrbitCamera* camera = GetMapOrbitCamera()) {
    if (camera->m_stickControl && m_focus) {
      if (const CMapIcon* selected = SelectedIcon()) camera->OrbitTo(selected->position, kFocusMoveTime);
    }
    camera->m_stickControl = m_focus ? 0u : 1u;
  }
  if (!m_focus) {
    const orgl::S_FLOAT_VECTOR4 pad = ReadMapPad();
    m_cursor.x += kCursorSpeed * pad.z;
    m_cursor.y -= kCursorSpeed * pad.w;
  }
  return 3;
}

// ---- The layer's operations -------------------------------------------------------

void CMapIconLayer::AddIcon(i32 id) {
  if (m_iconCount < 0 || m_iconCount >= static_cast<i32>(kMaxIcons)) return;
  // Ids index the place table: none without it, none below 0.
  if (id < 0 || !g_pMapPlaceTable) return;
  const SMapPlace& place = g_pMapPlaceTable[id];
  CMapIcon& icon = m_icons[m_iconCount];
  icon.id = id;
  icon.position = {static_cast<f32>(place.x), static_cast<f32>(place.y), static_cast<f32>(place.z), 1.0f};
  icon.kind = static_cast<i32>(place.extra & 0xFF);
  icon.Open();
  if (m_iconCount == 0) m_frame.Open();
  ++m_iconCount;
}

void CMapIconLayer::CloseAll() {
  const i32 inUse = std::clamp(m_iconCount, 0, static_cast<i32>(kMaxIcons));
  for (i32 i = 0; i < inUse; ++i) m_icons[i].Close();
  m_frame.Close();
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
  const f32 width = device && device->GetWidth() ? static_cast<f32>(device->GetWidth()) : kScreenWidth;
  const f32 height = device && device->GetHeight() ? static_cast<f32>(device->GetHeight()) : kScreenHeight;
  point[0] = static_cast<i32>(static_cast<f32>(pixel[0]) * (kScreenWidth / width));
  point[1] = static_cast<i32>(static_cast<f32>(pixel[1]) * (kScreenHeight / height));
  return true;
}

void CMapIconLayer::FocusIcon(i32 id, u32 animate) {
  const i32 index = FindIcon(id);
  const CMapIcon& icon = m_icons[index];
  i32 point[2];
  // An icon off the screen leaves the cursor's target where it was.
  if (ProjectIcon(icon, point))
    m_glideEnd = {static_cast<f32>(point[0]), static_cast<f32>(point[1]), m_glideEnd.z, m_glideEnd.w};
  if (animate) {
    GlideCursorTo(m_glideEnd);
  } else {
    m_cursor = m_glideStart = m_glideEnd;
    m_glideFraction = 0.0f;
  }
  m_selected = index;
  if (COrbitCamera* camera = GetMapOrbitCamera()) camera->OrbitTo(icon.position, animate ? kFocusMoveTime : 0.0f);
}

void CMapIconLayer::FlyToIcon(i32 id) {
  const i32 index = FindIcon(id);
  const CMapIcon& icon = m_icons[index];
  i32 point[2];
  if (ProjectIcon(icon, point))
    m_glideEnd = {static_cast<f32>(point[0]), static_cast<f32>(point[1]), m_glideEnd.z, m_glideEnd.w};
  GlideCursorTo(m_glideEnd);
  m_selected = index;
  COrbitCamera* camera = GetMapOrbitCamera();
  if (!camera) return;
  const orgl::S_FLOAT_VECTOR4 from{kFlyReferenceX, camera->target.y, kFlyReferenceZ, 1.0f};
  const orgl::S_FLOAT_VECTOR4& to = icon.position;
  const f32 dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // An icon on the reference point has no direction to back off along.
  const f32 back = d > 0.0f ? std::min(d, kFlyBackOff) / d : 0.0f;
  const orgl::S_FLOAT_VECTOR4 approach{to.x - dx * back, to.y - dy * back, to.z - dz * back, 1.0f};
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
    if ((kind >= 0 && kind <= 4 && m_highlightedGroup != 1) || ((kind == 5 || kind == 6) && m_highlightedGroup != 0))
      alpha = kLowAlpha;
    i32 point[2];
    if (!ProjectIcon(icon, point)) continue;
    const bool focused = m_overview == 0 && static_cast<i32>(entry.kind) == m_selected;
    if (focused) {
      PlaceRect(m_frame.rect, point, kCursorRect);
      m_frame.Render(layer);
    }
    const i32 frame = FrameOf(kind, focused);
    if (!icon.enabled) continue;
    if (frame != kNoFrame) PlaceRect(icon.rect, point, kFrameRects[frame]);
    icon.frameKind = frame;
    icon.focused = focused ? 1u : 0u;
    icon.alpha = alpha;
    icon.Render(layer);
  }
}
