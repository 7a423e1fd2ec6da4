/*
 * Gives the menu screens free functions that forward to the role pointers in g_MenuServices. The
 * pointer is read again on each call and nothing is cached, so a role that is set, swapped or
 * cleared takes effect at the next call. Where a role is null, a command does nothing and a query
 * returns a fallback that stands for "nothing there", such as false, null, -1 or 70. Some entries
 * add a rule of their own on top, such as a default mask, a clamp or a roster scan.
 */
#include "game/menu/menu_services.h"

#include "game/data/roster_data.h"
#include "game/menu/menu_factory.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/ui_services.h"

// Starts with all roles null, so the functions below can be called before any provider is
// installed. The pointers are borrowed: nothing here deletes a provider, so each must outlive its
// stay in this table.
SMenuServices g_MenuServices{};

namespace menu {

u32 DecideButtonMask() {
  // A missing shell and a stored setting of 0 both end as 0 here, so the next line covers the two
  // cases with one default of 4.
  const u32 mask = g_MenuServices.shell ? g_MenuServices.shell->DecideButtonMask() : 0;
  return mask ? mask : 4;
}
// Derived from the decide mask so that the two are never equal: decide 4 gives cancel 8, decide 8
// gives cancel 4.
u32 CancelButtonMask() { return DecideButtonMask() == 4 ? 8 : 4; }

const SUiSpriteRecord* CustomCharaPortrait() {
  return g_MenuServices.scenes ? g_MenuServices.scenes->CustomCharaPortrait() : nullptr;
}

void RefreshSceneRenderSettings(u32 flag) {
  if (g_MenuServices.scenes) g_MenuServices.scenes->RefreshSceneRenderSettings(flag);
}

void StopVoice(u32 channel, u32 fadeMs, u32 flush) {
  if (g_MenuServices.sound) g_MenuServices.sound->StopVoice(channel, fadeMs, flush);
}
// Only a true result means the request was taken; without a sound role it is false, and StartVoice
// then does nothing.
bool RequestVoice(i32 id) { return g_MenuServices.sound && g_MenuServices.sound->RequestVoice(id); }
void StartVoice() {
  if (g_MenuServices.sound) g_MenuServices.sound->StartVoice();
}
// Reads false without a sound role, so a screen waiting for a line to end isn't held up.
bool IsVoiceBusy() { return g_MenuServices.sound && g_MenuServices.sound->IsVoiceBusy(); }

bool IsKeyDown(u32 code) { return g_MenuServices.shell && g_MenuServices.shell->IsKeyDown(code); }
bool AnyKeyDown() { return g_MenuServices.shell && g_MenuServices.shell->AnyKeyDown(); }
u32 KeySlotCode(u32 slot) { return g_MenuServices.shell ? g_MenuServices.shell->KeySlotCode(slot) : 0; }
bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) {
  return g_MenuServices.warMap && g_MenuServices.warMap->MoveMapCamera(x, y, z, seconds);
}

void SetMapIconShown(i32 place, u32 shown) {
  if (g_MenuServices.warMap) g_MenuServices.warMap->SetMapIconShown(place, shown);
}

void FocusMapIcon(i32 place) {
  if (g_MenuServices.warMap) g_MenuServices.warMap->FocusMapIcon(place);
}

u32 HudMapPins(u32 (&out)[8]) {
  if (!g_MenuServices.battle) return 0;
  // The provider's count is not relied on as an array bound: a return of 11 becomes 8, so a caller
  // looping up to the result stays inside `out`. With no battle role the result is 0 and `out` is
  // left unwritten.
  const u32 n = g_MenuServices.battle->HudMapPins(out);
  return n < 8 ? n : 8;
}

void QuitFromTitle() {
  if (g_MenuServices.shell) g_MenuServices.shell->QuitFromTitle();
}

// ---- the player slots ------------------------------------------------------------------------

namespace {
constexpr u32 kNoChara = 70;
constexpr u32 kNoPadSlot = ~0u;
}  // namespace

u32 FirstPartyChara() {
  // Scans in ascending order, so the lowest party index wins. A result of 0 can mean either that
  // chara 0 is in the party or that nobody is.
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    if (g_RosterData.m_growth[c].m_flags464 & kGrowthParty) return c;
  return 0;
}

u32 GameModeWord() { return g_MenuServices.playerSlots ? g_MenuServices.playerSlots->GameModeWord() : 0; }
bool UsesPlayerRecords() {
  const u32 mode = GameModeWord();
  // Mode 0, which is also what a missing playerSlots role yields, answers false; this agrees with
  // PlayerCharaRecord returning null in that case.
  return mode >= 1 && mode <= 3;
}
u32 PlayerSlotChara(u32 slot) {
  if (g_MenuServices.playerSlots) return g_MenuServices.playerSlots->PlayerSlotChara(slot);
  // The fallback models a single player: slot 0 has the first party chara, other slots read 70,
  // and PlayerSlotCount gives 1 to match.
  return slot == 0 ? FirstPartyChara() : kNoChara;
}
u32 PlayerSlotOfPad(u32 entry) {
  if (g_MenuServices.playerSlots) return g_MenuServices.playerSlots->PlayerSlotOfPad(entry);
  // Without the role, entry 1 still maps to slot 1, although PlayerSlotChara(1) then reads 70.
  // Check the chara as well as the slot before using it.
  return entry < 2 ? entry : kNoPadSlot;
}
u32 PlayerSlotCount() { return g_MenuServices.playerSlots ? g_MenuServices.playerSlots->PlayerSlotCount() : 1; }
const CPlayerCharaRecord* PlayerCharaRecord(u32 slot) {
  return g_MenuServices.playerSlots ? g_MenuServices.playerSlots->PlayerCharaRecord(slot) : nullptr;
}
bool CopyPlayerCharaRecord(u32 slot, CPlayerCharaRecord* out) {
  // A null `out` is turned away before the provider is called. On that path, or without the role,
  // nothing is copied, so the result must be tested before the record is read.
  return out && g_MenuServices.playerSlots && g_MenuServices.playerSlots->CopyPlayerCharaRecord(slot, out);
}
void SyncPlayerCharaRecord(u32 slot, u32 chara) {
  if (g_MenuServices.playerSlots) g_MenuServices.playerSlots->SyncPlayerCharaRecord(slot, chara);
}
bool OwnSlotRecordOnly() { return g_MenuServices.playerSlots && g_MenuServices.playerSlots->OwnSlotRecordOnly(); }
void WriteBattleItemSetCopy(u32 set, u32 place, u32 id) {
  if (g_MenuServices.playerSlots) g_MenuServices.playerSlots->WriteBattleItemSetCopy(set, place, id);
}
void WriteChosenItemSetCopy(u32 set) {
  if (g_MenuServices.playerSlots) g_MenuServices.playerSlots->WriteChosenItemSetCopy(set);
}
void MarkPlayerCharaFlag(u32 slot, u32 bit) {
  if (g_MenuServices.playerSlots) g_MenuServices.playerSlots->MarkPlayerCharaFlag(slot, bit);
}
// Unlike its neighbours, this does not depend on g_MenuServices; clearing the battle role leaves
// its answer unchanged.
u64 BattleFlagWord() { return UiBattleFlagWord(); }

// ---- the field menus' battle --------------------------------------------------------------------

IMenuBattle* Battle() { return g_MenuServices.battle ? g_MenuServices.battle->Battle() : nullptr; }
IMenuBattleMap* BattleMap() { return g_MenuServices.battle ? g_MenuServices.battle->BattleMap() : nullptr; }
// The fallback is -1 rather than 0 because 0 would read as a war index.
i32 CurrentWarIndex() { return g_MenuServices.battle ? g_MenuServices.battle->CurrentWarIndex() : -1; }

// ---- the music player ------------------------------------------------------------------------------

void PlayBgm(u32 track, u32 second, bool fromStart) {
  if (g_MenuServices.sound) g_MenuServices.sound->PlayBgm(track, second, fromStart);
}
void StopBgm(u32 frames) {
  if (g_MenuServices.sound) g_MenuServices.sound->StopBgm(frames);
}
i32 PlayingBgmTrack() { return g_MenuServices.sound ? g_MenuServices.sound->PlayingBgmTrack() : -1; }
i32 PlayingBgmSection() { return g_MenuServices.sound ? g_MenuServices.sound->PlayingBgmSection() : -1; }
// Unsigned, so it can't use the -1 of the two queries above; 129 is the value to compare with for
// no waiting request.
u32 PendingBgmTrack() { return g_MenuServices.sound ? g_MenuServices.sound->PendingBgmTrack() : 129; }
void ResetBgmTrackFlags() {
  if (g_MenuServices.sound) g_MenuServices.sound->ResetBgmTrackFlags();
}

// ---- the war record page's events --------------------------------------------------------------

void ReleaseWarEventLists() {
  if (g_MenuServices.warEvents) g_MenuServices.warEvents->ReleaseWarEventLists();
}
bool LoadWarEventData(const u8* data, u32 size) {
  // Only the null pointer is checked here; `size` goes to the provider as given, zero included.
  return data && g_MenuServices.warEvents && g_MenuServices.warEvents->LoadWarEventData(data, size);
}
bool ComposeWarGoal(u32 goal, u32 firstGoal, SMenuGoalText* out) {
  return out && g_MenuServices.warEvents && g_MenuServices.warEvents->ComposeWarGoal(goal, firstGoal, out);
}
u32 WarGoalState(u32 goal) { return g_MenuServices.warEvents ? g_MenuServices.warEvents->WarGoalState(goal) : 0; }
u32 WarGoalKind(u32 goal) { return g_MenuServices.warEvents ? g_MenuServices.warEvents->WarGoalKind(goal) : 0; }

// ---- the shop ---------------------------------------------------------------------------------------

bool RequestSequenceType4(i32 priority) {
  return g_MenuServices.field && g_MenuServices.field->RequestSequenceType4(priority);
}
u32 CafeVisitChara() { return g_MenuServices.field ? g_MenuServices.field->CafeVisitChara() : 70; }
void SetCafeVisitChara(u32 chara) {
  // Without a field role the choice is dropped, and CafeVisitChara goes on returning 70.
  if (g_MenuServices.field) g_MenuServices.field->SetCafeVisitChara(chara);
}
bool RequestSequenceType15(i32 priority) {
  return g_MenuServices.field && g_MenuServices.field->RequestSequenceType15(priority);
}

// ---- the item pages -----------------------------------------------------------------------------

bool MaterialSnapshot(u16 (&out)[130]) { return g_MenuServices.battle && g_MenuServices.battle->MaterialSnapshot(out); }
u32 BattlePointsGained() { return g_MenuServices.battle ? g_MenuServices.battle->BattlePointsGained() : 0; }
u32 BattleRewardCounter() { return g_MenuServices.battle ? g_MenuServices.battle->BattleRewardCounter() : 0; }
u32 FieldEventChara() { return g_MenuServices.field ? g_MenuServices.field->FieldEventChara() : 70; }
IMenuPortraitScene* PortraitScene() { return g_MenuServices.scenes ? g_MenuServices.scenes->PortraitScene() : nullptr; }
IMenuModelPreview* ModelPreview() { return g_MenuServices.scenes ? g_MenuServices.scenes->ModelPreview() : nullptr; }

// ---- the battle result screen ---------------------------------------------------------------------

IMenuBattleResults* BattleResults() { return g_MenuServices.battle ? g_MenuServices.battle->BattleResults() : nullptr; }
void RequestFieldSwitch() {
  if (g_MenuServices.field) g_MenuServices.field->RequestFieldSwitch();
}
bool IsFieldSwitchAllowed() { return g_MenuServices.field && g_MenuServices.field->IsFieldSwitchAllowed(); }
// Asks the field role, whereas PlayerSlotCount asks the player slots; the two agree on 1 only as
// fallbacks.
u32 PlayerCharacterCount() { return g_MenuServices.field ? g_MenuServices.field->PlayerCharacterCount() : 1; }

}  // namespace menu
