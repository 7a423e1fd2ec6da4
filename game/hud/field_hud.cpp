/*
 * Keeps the field HUD's guide on the shared caption bar and draws black bars over a view while an
 * event camera is held. SetCaption takes or returns the bar, and Update and Draw forward to it
 * only while a caption is set. CreateFieldHud and DestroyFieldHud tie the object to the battle
 * main object, which has to exist first.
 */
#include "game/hud/field_hud.h"

#include <cassert>

#include "engine/core/memory.h"
#include "game/battle/state/battle_state.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/caption_bar.h"

namespace {
constexpr u32 kHudTag = 45;
}  // namespace

void CFieldHud::Update(f32 seconds) {
  // The bar is stepped in frames at 60 a second, so 1/60 s becomes a step of 1.0.
  if (m_caption != kNoCaption && g_pCaptionBar) g_pCaptionBar->Step(seconds * 60.0f);
}

void CFieldHud::Draw() {
  if (m_caption != kNoCaption && g_pCaptionBar) g_pCaptionBar->Render(kCaptionLayer);
}

void CFieldHud::DrawView(const SFieldHudView& view) {
  if (!m_hasEventCamera || view.bottom <= view.top) return;
  const f32 bar = (view.bottom - view.top) * kLetterboxShare;
  static constexpr u8 kBlack[4] = {0, 0, 0, 255};
  g_Renderer2D.FillRectXY(view.left, view.top, view.right, view.top + bar, kBlack, kViewLayer, true);
  g_Renderer2D.FillRectXY(view.left, view.bottom - bar, view.right, view.bottom, kBlack, kViewLayer, true);
}

void CFieldHud::SetCaption(u32 message) {
  if (message == m_caption) return;
  const u32 previous = m_caption;
  // Stored even when there is no bar; repeating the same message returns above without touching
  // the bar.
  m_caption = message;
  if (!g_pCaptionBar) return;
  if (message == kNoCaption) {
    // Only a bar still showing this HUD's guide is closed: another owner
    // may have taken it since.
    if (previous != kNoCaption && g_pCaptionBar->messageId == previous) {
      g_pCaptionBar->messageId = CCaptionBar::kNoMessage;
      g_pCaptionBar->Close();
    }
    return;
  }
  g_pCaptionBar->SetMessage(message);
  g_pCaptionBar->Show();
}

void CFieldHud::SetEventCamera(const CSceneCamera& camera) {
  m_camera = camera;
  m_hasEventCamera = true;
}

void CFieldHud::CopyFieldCameraParams(CSceneCamera* out) const {
  assert(out && m_hasEventCamera && "the camera block is only read while an event camera holds");
  *out = m_camera;
}

CFieldHud* GetFieldHud() { return g_pBattleMain ? g_pBattleMain->m_fieldHud : nullptr; }

bool CreateFieldHud(orgl::IMemoryAllocator* allocator) {
  if (!g_pBattleMain || !allocator) return false;
  assert(!g_pBattleMain->m_fieldHud && "one field HUD at a time");
  CFieldHud* hud = orgl::NewObject<CFieldHud>(allocator, kHudTag);
  if (!hud) return false;
  g_pBattleMain->m_fieldHud = hud;
  return true;
}

void DestroyFieldHud(orgl::IMemoryAllocator* allocator) {
  CFieldHud* hud = GetFieldHud();
  if (!hud) return;
  // Has to come before the delete: only this object's m_caption tells whether the bar still shows
  // its guide.
  hud->SetCaption(CFieldHud::kNoCaption);
  g_pBattleMain->m_fieldHud = nullptr;
  orgl::DeleteObject(allocator, hud);
}
