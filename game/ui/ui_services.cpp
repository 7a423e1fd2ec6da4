/*
 * Passes the UI's requests on to the frame, input, sound and battle objects that g_UiServices
 * points to. Every function tests its pointer at each call, so UI code also runs with a service
 * absent: actions then do nothing and queries return a fixed answer. The pointers are only
 * borrowed; nothing here frees them.
 */
#include "game/ui/ui_services.h"

S_UI_SERVICES g_UiServices = {};

u32 UiResolutionWidth() { return g_UiServices.frame ? g_UiServices.frame->GetResolutionWidth() : 1920; }
u32 UiRenderHeight() { return g_UiServices.frame ? g_UiServices.frame->GetRenderHeight() : 1080; }
u32 UiFrameMode() { return g_UiServices.frame ? g_UiServices.frame->GetFrameMode() : 1; }

void UiBindShared2DPixelShader(u32 index) {
  if (g_UiServices.frame) g_UiServices.frame->BindShared2DPixelShader(index);
}

orgl::CDX11HLPixelShader* UiShared2DPixelShader(u32 index) {
  return g_UiServices.frame ? g_UiServices.frame->GetShared2DPixelShader(index) : nullptr;
}

// An empty pad comes back for a player above 1 too, before the input service is asked.
S_UI_PAD UiGetPad(u32 player) {
  return g_UiServices.input && player < 2 ? g_UiServices.input->GetPad(player) : S_UI_PAD{};
}

void UiPlaySe(u32 id) {
  if (g_UiServices.sound) g_UiServices.sound->PlaySe(id, 0.0f);
}

void UiSetPadVibration(u32 player, u32 motor, u32 frames, f32 strength) {
  if (g_UiServices.input) g_UiServices.input->SetPadVibration(player, motor, frames, strength);
}

void UiSetFrameSkipCountdown(u32 frames) {
  if (g_UiServices.frame) g_UiServices.frame->SetFrameSkipCountdown(frames);
}

bool UiIsQuitting() { return g_UiServices.frame && g_UiServices.frame->IsQuitting(); }

void UiFlushGraphics() {
  if (g_UiServices.frame) g_UiServices.frame->FlushGraphics();
}

// Without a frame service the id is 0xFFFFFFFF, since 0 might be taken for a state.
u32 UiFlowStateId() { return g_UiServices.frame ? g_UiServices.frame->GetFlowStateId() : ~0u; }

void UiSetBattleFlagBits(u64 bits, bool on) {
  if (g_UiServices.battle) g_UiServices.battle->SetBattleFlagBits(bits, on);
}
// A result of 0 can mean no battle service as well as no bits set.
u64 UiBattleFlagWord() { return g_UiServices.battle ? g_UiServices.battle->GetBattleFlagWord() : 0; }

u32 UiPlayerPerson(u32 slot) { return g_UiServices.battle ? g_UiServices.battle->GetPlayerPerson(slot) : kUiNoPerson; }

const SUiSpriteRecord* UiCharacterPortrait(u32 person, u32 slot) {
  return g_UiServices.battle ? g_UiServices.battle->GetCharacterPortrait(person, slot) : nullptr;
}

const CCharaGrowth* UiUnitGrowth(u32 slot) { return g_UiServices.battle ? g_UiServices.battle->GetUnitGrowth(slot) : nullptr; }
