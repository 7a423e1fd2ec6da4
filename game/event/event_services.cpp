#include "game/event/event_services.h"

S_EVENT_SERVICES g_EventServices{};

u32 EventPressedButtons(u32 player) {
  return g_EventServices.pressedButtons ? g_EventServices.pressedButtons(player) : 0;
}

bool IsEventFlowExitRequested() { return g_EventServices.isFlowExitRequested && g_EventServices.isFlowExitRequested(); }

void ApplyEventFlowRequest(const EventFlowRequest& request) {
  if (g_EventServices.applyFlowRequest && request.kind != EventFlowRequest::kNone)
    g_EventServices.applyFlowRequest(request);
}

void UnlockEventAchievement(u32 id) {
  if (g_EventServices.unlockAchievement) g_EventServices.unlockAchievement(id);
}

void HideEventBattleCharacters(bool hide) {
  if (g_EventServices.hideBattleCharacters) g_EventServices.hideBattleCharacters(hide);
}

void SetEventCharacterModelFlag(u32 value) {
  if (g_EventServices.setCharacterModelFlag) g_EventServices.setCharacterModelFlag(value);
}

IEventGlossaryPage* CreateEventGlossaryPage() {
  return g_EventServices.createGlossaryPage ? g_EventServices.createGlossaryPage() : nullptr;
}

IEventFieldHud* GetEventFieldHud() { return g_EventServices.fieldHud ? g_EventServices.fieldHud() : nullptr; }

void SetEventSequenceFlag(u32 bit, bool on) {
  if (g_EventServices.setSequenceFlag) g_EventServices.setSequenceFlag(bit, on);
}

u32 EventDecideButtonMask() { return g_EventServices.decideButtonMask ? g_EventServices.decideButtonMask() : 0x4u; }

bool IsEventPointStateKept() { return g_EventServices.isPointStateKept && g_EventServices.isPointStateKept(); }
