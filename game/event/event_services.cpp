/*
 * Forwards each free function to the role in g_EventServices that provides it, so event code can
 * call without testing for null roles. The role is looked up on every call, and one that is
 * swapped takes effect at the next call. Without its role a command is dropped and a query returns
 * a fixed fallback, which is not always zero or false. ReadFieldOffer stands apart: it decodes a
 * byte record and uses no role.
 */
#include "game/event/event_services.h"

S_EVENT_SERVICES g_EventServices{};

u32 EventPressedButtons(u32 player) {
  return g_EventServices.shell ? g_EventServices.shell->PressedButtons(player) : 0;
}

bool IsEventFlowExitRequested() { return g_EventServices.shell && g_EventServices.shell->IsFlowExitRequested(); }

void ApplyEventFlowRequest(const EventFlowRequest& request) {
  // A kNone request stops here, so the shell never receives an empty one.
  if (IEventShell* shell = g_EventServices.shell; shell && request.kind != EventFlowRequest::kNone)
    shell->ApplyFlowRequest(request);
}

void UnlockEventAchievement(u32 id) {
  if (g_EventServices.shell) g_EventServices.shell->UnlockAchievement(id);
}

void HideEventBattleCharacters(bool hide) {
  if (g_EventServices.battle) g_EventServices.battle->HideBattleCharacters(hide);
}

void SetEventCharacterModelFlag(u32 value) {
  if (g_EventServices.battle) g_EventServices.battle->SetCharacterModelFlag(value);
}

IEventGlossaryPage* CreateEventGlossaryPage() {
  return g_EventServices.menus ? g_EventServices.menus->CreateGlossaryPage() : nullptr;
}

IEventFieldHud* GetEventFieldHud() { return g_EventServices.battle ? g_EventServices.battle->FieldHud() : nullptr; }

void SetEventSequenceFlag(u32 bit, bool on) {
  if (g_EventServices.sequence) g_EventServices.sequence->SetSequenceFlag(bit, on);
}

u32 EventDecideButtonMask() { return g_EventServices.shell ? g_EventServices.shell->DecideButtonMask() : 0x4u; }

bool IsEventPointStateKept() { return g_EventServices.sequence && g_EventServices.sequence->IsPointStateKept(); }

IEventFieldPage* CreateEventItemListPage() {
  IEventFieldPages* p = g_EventServices.fieldPages;
  // HasItemListPage is asked first, so a role that lacks the page is never told to create it. Null
  // covers a missing role, a missing page and a creation that gave nothing.
  return p && p->HasItemListPage() ? p->CreateItemListPage() : nullptr;
}

IEventFieldPage* CreateEventFieldSubDialog() {
  IEventFieldPages* p = g_EventServices.fieldPages;
  return p && p->HasFieldSubDialog() ? p->CreateFieldSubDialog() : nullptr;
}

void SetEventPlayerMapping(u32 player, u32 mode, u32 own) {
  if (g_EventServices.shell) g_EventServices.shell->SetPlayerMapping(player, mode, own);
}

SFieldPersonTalk GetEventPersonTalk(const COfficer* officer) {
  SFieldPersonTalk talk;
  // A failed PersonTalk may already have written part of talk, so a fresh default goes back
  // instead.
  if (!officer || !g_EventServices.persons || !g_EventServices.persons->PersonTalk(officer, &talk))
    return SFieldPersonTalk{};
  return talk;
}

void SetEventSequenceParameter(u32 value) {
  if (g_EventServices.sequence) g_EventServices.sequence->SetSequenceParameter(value);
}

IEventWarMapPages* GetEventWarMapPages() {
  return g_EventServices.menus ? g_EventServices.menus->WarMapPages() : nullptr;
}

const char* GetEventWarMapLocationName(u32 location) {
  const char* name = g_EventServices.menus ? g_EventServices.menus->WarMapLocationName(location) : nullptr;
  // A missing role and a role that returns null end the same way, so callers get a string they can
  // read without a null test.
  return name ? name : "";
}

u32 EventFrameMode() { return g_EventServices.shell ? g_EventServices.shell->FrameMode() : 1u; }

void PushEventFlowState(u32 state, u32 parameter) {
  if (g_EventServices.shell) g_EventServices.shell->PushFlowState(state, parameter);
}

void PopEventFlowState() {
  if (g_EventServices.shell) g_EventServices.shell->PopFlowState();
}

void RequestEventSequence(u32 type, u32 value, u32 priority) {
  if (g_EventServices.sequence) g_EventServices.sequence->RequestSequence(type, value, priority);
}

u32 EventCurrentMapPoint() {
  return g_EventServices.sequence ? g_EventServices.sequence->CurrentMapPoint() : 0xFFFFFFFFu;
}

void SetEventFieldProgressBit(u32 bit) {
  if (g_EventServices.sequence) g_EventServices.sequence->SetFieldProgressBit(bit);
}

i32 EventCollectionMilestone() {
  return g_EventServices.sequence ? g_EventServices.sequence->CollectionMilestone() : -1;
}

u32 EventCurrentChara() { return g_EventServices.sequence ? g_EventServices.sequence->CurrentChara() : 70u; }

u32 EventCafeVisitChara() { return g_EventServices.sequence ? g_EventServices.sequence->CafeVisitChara() : 70u; }

void SetEventCafeVisitChara(u32 chara) {
  if (g_EventServices.sequence) g_EventServices.sequence->SetCafeVisitChara(chara);
}

bool EventPersonAcceptsGifts(i32 personIndex) {
  return g_EventServices.persons && g_EventServices.persons->PersonAcceptsGifts(personIndex);
}

bool EventRoleHasBusiness(u32 role) {
  // A missing persons role counts as having business, while EventPersonAcceptsGifts answers false
  // in the same situation.
  return !g_EventServices.persons || g_EventServices.persons->RoleHasBusiness(role);
}

const IFieldEventData* GetFieldEventData() {
  return g_EventServices.persons ? g_EventServices.persons->FieldEventData() : nullptr;
}

bool IsEventDaytime() { return g_EventServices.battle && g_EventServices.battle->IsDaytime(); }

void SetEventBattlePhase(u32 a, u32 b) {
  if (g_EventServices.battle) g_EventServices.battle->SetBattleEventPhase(a, b);
}

IStageViewServices* GetEventStageViews() {
  return g_EventServices.battle ? g_EventServices.battle->StageViews() : nullptr;
}

bool ReadFieldOffer(const u8* bytes, u32 size, SFieldOffer* out) {
  // Checked before any byte is read or written, so a refused call leaves out untouched. The
  // highest index read below is 40, so kRecordSize must be at least 41.
  if (!bytes || !out || size < SFieldOffer::kRecordSize) return false;
  // Builds a little-endian word from two bytes, whatever the host's byte order or the buffer's
  // alignment. For n = 10 it reads bytes 20 and 21: 0x34 and 0x12 give 0x1234.
  auto word = [&](u32 n) { return static_cast<u16>(bytes[2 * n] | (bytes[2 * n + 1] << 8)); };
  // The message words are not contiguous: 12 and 15 are skipped, and 17 is the item, read
  // separately below. The order here is the order in out->messages, so word 13 lands in
  // messages[2].
  constexpr u32 kMessageWords[6] = {10, 11, 13, 14, 16, 18};
  for (u32 i = 0; i < 6; ++i) out->messages[i] = word(kMessageWords[i]);
  out->item = word(17);
  // Count and flags are single bytes at byte offsets, not word numbers; byte 39 between them is
  // not read.
  out->count = bytes[38];
  out->flags = bytes[40];
  return true;
}
