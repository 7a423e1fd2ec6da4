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

IEventFieldPage* CreateEventItemListPage() {
  const S_EVENT_FIELD_PAGES* p = g_EventServices.fieldPages;
  return p && p->createItemListPage ? p->createItemListPage() : nullptr;
}

IEventFieldPage* CreateEventFieldSubDialog() {
  const S_EVENT_FIELD_PAGES* p = g_EventServices.fieldPages;
  return p && p->createFieldSubDialog ? p->createFieldSubDialog() : nullptr;
}

void SetEventPlayerMapping(u32 player, u32 mode, u32 own) {
  if (g_EventServices.setPlayerMapping) g_EventServices.setPlayerMapping(player, mode, own);
}

SFieldPersonTalk GetEventPersonTalk(const COfficer* officer) {
  SFieldPersonTalk talk;
  if (!officer || !g_EventServices.personTalk || !g_EventServices.personTalk(officer, &talk)) return SFieldPersonTalk{};
  return talk;
}

void SetEventSequenceParameter(u32 value) {
  if (g_EventServices.setSequenceParameter) g_EventServices.setSequenceParameter(value);
}

IEventWarMapPages* GetEventWarMapPages() {
  return g_EventServices.warMapPages ? g_EventServices.warMapPages() : nullptr;
}

const char* GetEventWarMapLocationName(u32 location) {
  const char* name = g_EventServices.warMapLocationName ? g_EventServices.warMapLocationName(location) : nullptr;
  return name ? name : "";
}

u32 EventFrameMode() { return g_EventServices.frameMode ? g_EventServices.frameMode() : 1u; }

bool ReadFieldOffer(const u8* bytes, u32 size, SFieldOffer* out) {
  if (!bytes || !out || size < SFieldOffer::kRecordSize) return false;
  auto word = [&](u32 n) { return static_cast<u16>(bytes[2 * n] | (bytes[2 * n + 1] << 8)); };
  constexpr u32 kMessageWords[6] = {10, 11, 13, 14, 16, 18};
  for (u32 i = 0; i < 6; ++i) out->messages[i] = word(kMessageWords[i]);
  out->item = word(17);
  out->count = bytes[38];
  out->flags = bytes[40];
  return true;
}
