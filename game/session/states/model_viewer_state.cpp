/*
 * Shows a costume menu with a 3-D model preview, then changes to a state chosen by the caller.
 * Loading fills two sprite groups and the viewer, while m_groups and m_viewerLoaded record how far
 * it got, so that Release undoes just that much. Each update turns the pair shown on the costume
 * page into a model request or, once the layout has closed, waits for black before changing state.
 * Update steps m_layout without a null test, so it relies on an Enter that succeeded.
 */
#include "game/session/states/model_viewer_state.h"

#include "game/session/flow_state_manager.h"
#include "game/session/flow_state_table.h"
#include "game/session/frame_services.h"
#include "game/session/states/state_support.h"
#include "game/effect/view_picture.h"
#include "game/menu/viewer/costume_screen.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

namespace {
// Both limits are exclusive: chara 68 and variant 10 are the highest that can be requested.
// kNoChara (70) lies outside, so the empty value is never sent to the viewer.
constexpr u32 kViewerCharaLimit = 69, kViewerVariantLimit = 11;

// Group P: the menu sheet and the background picture; group R: the icon.
constexpr u32 kMenuSheet = 17220, kMenuSheetSprites = 57;
constexpr u32 kViewerBackgroundSheet = 16747;
constexpr u32 kIconKind = 84;
constexpr u32 kIconBankGroup = 2;
// Colour, depth and stencil cleared under the background.
constexpr u32 kBackgroundClear = 31;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

CUiResourceGroup& MenuSheetGroup() { return states::HudGroup(); }
CUiResourceGroup& IconGroup() { return g_ImageBank.Group(kIconBankGroup); }

S_UI_GROUP_FILE SheetFile(u32 id, u32 sprites) {
  S_UI_GROUP_FILE file;
  file.fileId = id;
  file.spriteCount = sprites;
  file.compressed = 1;
  return file;
}
}  // namespace

CCharaModelViewerState::~CCharaModelViewerState() { Release(); }

// The return id is settled before anything can fail, so it holds even when a sheet does not load:
// 54 stays 54, while 999 becomes 6. Each progress word is raised only after its own step succeeds;
// a missing icon, for example, leaves m_groups at 1 and Release unloads the sheets alone.
bool CCharaModelViewerState::Load(u32, u32 p2, u32, u32) {
  // A return id from a caller's parameter that names no state goes to the title.
  m_returnId = GetFlowStateInfo(p2) ? p2 : eSTATE_TITLE;
  const S_UI_GROUP_FILE sheets[2] = {SheetFile(kMenuSheet, kMenuSheetSprites), SheetFile(kViewerBackgroundSheet, 1)};
  if (!MenuSheetGroup().Load(sheets, 2, nullptr)) return false;
  m_groups = 1;
  const i32 icon = GetIconImageId(kIconKind, -1);
  if (icon < 0) return false;
  const S_UI_GROUP_FILE iconFile = SheetFile(static_cast<u32>(icon), 1);
  if (!IconGroup().Load(&iconFile, 1, nullptr)) return false;
  m_groups = 2;
  if (!m_viewer.Load()) return false;
  m_viewerLoaded = 1;
  return true;
}

bool CCharaModelViewerState::Enter(u32, u32, u32, u32) {
  m_leaving = 0;
  if (m_groups != 2 || !MenuSheetGroup().Poll() || !IconGroup().Poll()) return false;
  m_layout = CreateCostumeLayout(nullptr);
  if (!m_layout) return false;
  if (!m_viewer.Init()) return false;
  m_layout->OpenWithParam(0);
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeIn(kFadeSeconds);
  return true;
}

void CCharaModelViewerState::Leave() { Release(); }

// Runs from both Leave and the destructor, and also after a partial Load. Every step clears its
// own marker, so a second call does nothing.
void CCharaModelViewerState::Release() {
  if (m_layout) {
    CMenuObject::Destroy(nullptr, m_layout);
    m_layout = nullptr;
  }
  if (m_groups >= 2) IconGroup().Unload();
  if (m_groups >= 1) MenuSheetGroup().Unload();
  m_groups = 0;
  if (m_viewerLoaded) {
    m_viewer.Unload();
    m_viewerLoaded = 0;
  }
}

void CCharaModelViewerState::Update(f32 factor) {
  const f32 seconds = factor / 60.0f;
  // The layout is no longer stepped while leaving, but the viewer is still updated. The characters
  // are held until the fade reaches black; with no UI hooks there is no fade to wait for and the
  // change is asked for at once.
  if (m_leaving) {
    IFlowUiHooks* ui = g_FrameServices.ui;
    if (!ui || ui->GetFadeState() == IFlowUiHooks::kFadeBlack) {
      m_viewer.ReleaseCharacters();
      ChangeFlowState(m_returnId, 0, 0, 0, 0);
    }
    m_viewer.Update(seconds);
    return;
  }
  const u32 result = m_layout->Step(factor);
  if (result == 2) {
    if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeOut(kFadeSeconds);
    m_leaving = 1;
  } else if (CCostumePage* page = m_layout->GetCostumePage()) {
    const u32 chara = page->GetShownChara();
    const i32 variant = page->GetShownCostume();
    if (chara != m_shownChara || variant != m_shownVariant) {
      m_shownChara = chara;
      m_shownVariant = variant;
      m_requested = 0;
    }
    // Refused while another model loads: asked again next frame.
    if (!m_requested && chara < kViewerCharaLimit && variant < static_cast<i32>(kViewerVariantLimit))
      m_requested = m_viewer.RequestCharacter(static_cast<i32>(chara), variant) ? 1 : 0;
  } else {
    // Forgetting the pair matters as much as releasing the model. If chara 5, variant 2 was shown
    // and the page reopens on it, 5 differs from kNoChara, so the model is requested again.
    m_viewer.ReleaseCharacters();
    m_shownChara = kNoChara;
    m_shownVariant = -1;
    m_requested = 0;
  }
  m_viewer.Update(seconds);
}

void CCharaModelViewerState::Draw() {
  DrawBackground();
  if (!m_leaving) m_viewer.Draw();
}

// The background picture over the 3-D picture's size, in the frame target
// the preview's picture goes through.
void CCharaModelViewerState::DrawBackground() {
  const S_FRAME_SERVICES& s = g_FrameServices;
  IFrameRecorder* rec = s.recorder;
  if (!rec || !s.targetPool || !MenuSheetGroup().HasSheet(kViewerBackgroundSheet)) return;
  const SUiSpriteRecord* picture = MenuSheetGroup().GetSprite(kViewerBackgroundSheet, 0);
  FlowRenderTarget target = s.targetPool->Acquire(kViewFrameTargetId);
  // Either half can be missing by itself, so a target that was acquired is handed back even when
  // there is no picture to draw.
  if (!picture || !target) {
    if (target) s.targetPool->Release(target);
    return;
  }
  if (rec->BeginRenderTargetWithDepth(target, kBackgroundClear, 0, 1.0f, 0)) {
    if (rec->Begin2D()) {
      const SUiSpriteRect& rect = GetSpriteRect(*picture);
      // Texture coordinates are fractions of the sheet: a 1920 wide rect at x 0 in a 2048 wide
      // texture ends at 0.9375. A zero size is replaced by 1 to avoid dividing by zero.
      const f32 tw = rect.texWidth ? rect.texWidth : 1.0f, th = rect.texHeight ? rect.texHeight : 1.0f;
      rec->Set2DVertexShaderOverride(nullptr);
      rec->Set2DPixelShader(1);
      rec->SetPictureTexture(kBackgroundTextureStage, 0, picture->texture);
      rec->DrawRect2D(0.0f, 0.0f, static_cast<f32>(UiResolutionWidth()), static_cast<f32>(UiRenderHeight()),
                      rect.x / tw, rect.y / th, (rect.x + rect.w) / tw, (rect.y + rect.h) / th, kOpaqueWhite, 0.0f);
      rec->SetPictureTexture(kBackgroundTextureStage, 0, nullptr);
      rec->End2D();
    }
    rec->EndRenderTarget();
  }
  s.targetPool->Release(target);
}

void CCharaModelViewerState::Draw2D() {
  if (m_layout) m_layout->Render(kLayer);
  m_viewer.Draw2D();
}
