#include "game/render/map_icon_layer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "game/render/map_renderer.h"

namespace {

constexpr f32 kIconStepsPerSecond = 60.0f;  // a frame step factor of 1.0 is 1/60 s
constexpr f32 kFocusMoveTime = 0.5f;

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
