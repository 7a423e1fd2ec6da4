// The UI system and framework (game/ui, game/menu) as the main loop and the
// flow states use them, and the application frame as the UI uses it.
#include "app/adapters/ui.h"

#include <cstring>
#include <type_traits>

#include "game/session/adapters/hud.h"
#include "game/session/adapters/save_boxes.h"
#include "app/app_window.h"
#include "app/display_setup.h"
#include "game/session/flow_state_manager.h"
#include "app/graphics_device.h"
#include "app/settings.h"
#include "engine/core/bits.h"
#include "engine/gfx/shader.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/battle/state/battle_state.h"
#include "game/data/roster_data.h"
#include "game/menu/ui_system.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/loading_screen.h"

namespace {

// The UI system as the loop and the flow states use it: nothing is updated
// or drawn while it is down.
class CFlowUi final : public IFlowUiHooks {
 public:
  void Update(f32 factor) override {
    if (IsUiSystemUp()) UiSystemUpdate(factor);
  }
  void Draw2DResetState() override {
    if (C2DContext* ctx = Draw2DContext()) ::Draw2DResetState(ctx);
  }
  void Draw() override {
    C2DContext* ctx = Draw2DContext();
    if (!ctx || !IsUiSystemUp()) return;
    adapters::RenderSaveBoxes();
    UiSystemDraw2D(ctx);
  }
  void FadeOut(f32 seconds) override { g_ScreenFade.FadeOut(seconds); }
  void FadeIn(f32 seconds) override { g_ScreenFade.FadeIn(seconds); }
  u32 GetFadeState() override { return g_ScreenFade.GetState(); }
  bool HasLoadingIndicator() override { return g_pLoadingScreen != nullptr; }
  void StepLoadingIndicator(f32 factor) override {
    if (g_pLoadingScreen) g_pLoadingScreen->Step(factor);
  }
  void RenderLoadingIndicator(u32 layer) override {
    if (g_pLoadingScreen) g_pLoadingScreen->Render(layer);
  }
  bool IsPopupPanelVisible() override { return g_pPopupPanel && !g_pPopupPanel->IsHidden(); }
  void StepPopupPanel(f32 factor) override {
    if (g_pPopupPanel) g_pPopupPanel->Step(factor);
  }
};
static_assert(u32{IFlowUiHooks::kFadeClear} == u32{CScreenFade::kIdle} &&
                  u32{IFlowUiHooks::kFadeOut} == u32{CScreenFade::kFadingOut} &&
                  u32{IFlowUiHooks::kFadeIn} == u32{CScreenFade::kFadingIn} &&
                  u32{IFlowUiHooks::kFadeBlack} == u32{CScreenFade::kOut},
              "the loop reads the screen fade's own states");

// The application frame, the pads and the sound effects as the UI framework
// uses them.
class CUiFrame final : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  u32 GetFrameMode() override { return g_FlowStateManager.GetFrameMode(); }
  void BindShared2DPixelShader(u32 index) override { ::BindShared2DPixelShader(index); }
  // The engine's own shader objects; a stand-in device's are not.
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32 index) override {
    if (index >= 3 || !GetEngineGraphicsDevice()) return nullptr;
    return static_cast<orgl::CDX11HLPixelShader*>(g_pShared2DPixelShaders[index]);
  }
  void SetFrameSkipCountdown(u32 frames) override { g_FlowStateManager.SetSkipCountdown(frames); }
  bool IsQuitting() override { return g_FlowStateManager.IsQuitRequested(); }
  void FlushGraphics() override { ::FlushGraphics(); }
  u32 GetFlowStateId() override { return g_FlowStateManager.GetCurrentId(); }
};

class CUiSound final : public IUiSound {
 public:
  void PlaySe(u32 id, f32 pitch) override { ::PlaySe(id, pitch); }
};

// The battle rules' state as the UI reads and flags it; person portraits
// from the battle's portrait images (null while not loaded).
class CUiBattle final : public IUiBattle {
 public:
  void SetBattleFlagBits(u64 bits, bool on) override { SetFlag(&g_BattleGlobals.flags, bits, on); }
  u64 GetBattleFlagWord() override { return g_BattleGlobals.flags; }
  u32 GetPlayerPerson(u32 slot) override {
    return slot < kBattlePlayerSlots ? g_BattleGlobals.playerCharacterIds[slot] : kUiNoPerson;
  }
  const SUiSpriteRecord* GetCharacterPortrait(u32 person, u32 slot) override {
    return adapters::PersonImageSprite(::GetCharacterPortrait(person, nullptr, slot));
  }
  // A copy of the slot's growth record, refreshed on every call.
  const CCharaGrowth* GetUnitGrowth(u32 slot) override {
    if (slot >= kBattlePlayerSlots || g_BattleGlobals.playerCharacterIds[slot] >= kBattleCharaNone) return nullptr;
    static_assert(std::is_trivially_copyable_v<CCharaGrowth>);
    static_assert(sizeof(CCharaGrowth) == sizeof(SForceUnitRecord::growth));
    std::memcpy(static_cast<void*>(&m_growth[slot]), g_BattleGlobals.forceUnitRecords[slot].growth,
                sizeof(CCharaGrowth));
    return &m_growth[slot];
  }

 private:
  CCharaGrowth m_growth[kBattlePlayerSlots];
};
static_assert(kUiNoPerson == kBattleCharaNone, "the UI's none is the battle's no character");

CFlowUi g_flowUi;
CUiFrame g_uiFrame;
CUiSound g_uiSound;
CUiBattle g_uiBattle;

}  // namespace

namespace adapters {

IFlowUiHooks* FlowUi() { return &g_flowUi; }
IUiFrame* UiFrame() { return &g_uiFrame; }
IUiSound* UiSound() { return &g_uiSound; }
IUiBattle* UiBattle() { return &g_uiBattle; }

}  // namespace adapters
