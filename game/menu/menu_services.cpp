#include "game/menu/menu_services.h"

#include "game/data/roster_data.h"
#include "game/menu/menu_factory.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/ui_services.h"

SMenuServices g_MenuServices{};

namespace menu {

u32 DecideButtonMask() {
  const u32 mask = g_MenuServices.decideButtonMask ? g_MenuServices.decideButtonMask() : 0;
  return mask ? mask : 4;
}
u32 CancelButtonMask() { return DecideButtonMask() == 4 ? 8 : 4; }

const SUiSpriteRecord* CustomCharaPortrait() {
  return g_MenuServices.customCharaPortrait ? g_MenuServices.customCharaPortrait() : nullptr;
}

void RefreshSceneRenderSettings(u32 flag) {
  if (g_MenuServices.refreshSceneRenderSettings) g_MenuServices.refreshSceneRenderSettings(flag);
}

void StopVoice(u32 channel, u32 fadeMs, u32 flush) {
  if (g_MenuServices.stopVoice) g_MenuServices.stopVoice(channel, fadeMs, flush);
}
bool RequestVoice(i32 id) { return g_MenuServices.requestVoice && g_MenuServices.requestVoice(id); }
void StartVoice() {
  if (g_MenuServices.startVoice) g_MenuServices.startVoice();
}
bool IsVoiceBusy() { return g_MenuServices.isVoiceBusy && g_MenuServices.isVoiceBusy(); }

bool IsKeyDown(u32 code) { return g_MenuServices.isKeyDown && g_MenuServices.isKeyDown(code); }
bool AnyKeyDown() { return g_MenuServices.anyKeyDown && g_MenuServices.anyKeyDown(); }
u32 KeySlotCode(u32 slot) { return g_MenuServices.keySlotCode ? g_MenuServices.keySlotCode(slot) : 0; }
bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) {
  return g_MenuServices.moveMapCamera && g_MenuServices.moveMapCamera(x, y, z, seconds);
}

void SetMapIconShown(i32 place, u32 shown) {
  if (g_MenuServices.setMapIconShown) g_MenuServices.setMapIconShown(place, shown);
}

void FocusMapIcon(i32 place) {
  if (g_MenuServices.focusMapIcon) g_MenuServices.focusMapIcon(place);
}

u32 HudMapPins(u32 (&out)[8]) {
  if (!g_MenuServices.hudMapPins) return 0;
  const u32 n = g_MenuServices.hudMapPins(out);
  return n < 8 ? n : 8;
}

void QuitFromTitle() {
  if (g_MenuServices.quitFromTitle) g_MenuServices.quitFromTitle();
}

// ---- the player slots ------------------------------------------------------------------------

namespace {
constexpr u32 kNoChara = 70;
constexpr u32 kNoPadSlot = ~0u;

// The first roster chara in the party; chara 0 when none is.
u32 FirstPartyChara() {
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    if (g_RosterData.m_growth[c].m_flags464 & kGrowthParty) return c;
  return 0;
}
}  // namespace

u32 GameModeWord() { return g_MenuServices.gameModeWord ? g_MenuServices.gameModeWord() : 0; }
bool UsesPlayerRecords() {
  const u32 mode = GameModeWord();
  return mode >= 1 && mode <= 3;
}
u32 PlayerSlotChara(u32 slot) {
  if (g_MenuServices.playerSlotChara) return g_MenuServices.playerSlotChara(slot);
  return slot == 0 ? FirstPartyChara() : kNoChara;
}
u32 PlayerSlotOfPad(u32 entry) {
  if (g_MenuServices.playerSlotOfPad) return g_MenuServices.playerSlotOfPad(entry);
  return entry < 2 ? entry : kNoPadSlot;
}
u32 PlayerSlotCount() { return g_MenuServices.playerSlotCount ? g_MenuServices.playerSlotCount() : 1; }
const CPlayerCharaRecord* PlayerCharaRecord(u32 slot) {
  return g_MenuServices.playerCharaRecord ? g_MenuServices.playerCharaRecord(slot) : nullptr;
}
bool CopyPlayerCharaRecord(u32 slot, CPlayerCharaRecord* out) {
  return out && g_MenuServices.copyPlayerCharaRecord && g_MenuServices.copyPlayerCharaRecord(slot, out);
}
void SyncPlayerCharaRecord(u32 slot, u32 chara) {
  if (g_MenuServices.syncPlayerCharaRecord) g_MenuServices.syncPlayerCharaRecord(slot, chara);
}
bool OwnSlotRecordOnly() { return g_MenuServices.ownSlotRecordOnly && g_MenuServices.ownSlotRecordOnly(); }
void WriteBattleItemSetCopy(u32 set, u32 place, u32 id) {
  if (g_MenuServices.writeBattleItemSetCopy) g_MenuServices.writeBattleItemSetCopy(set, place, id);
}
void WriteChosenItemSetCopy(u32 set) {
  if (g_MenuServices.writeChosenItemSetCopy) g_MenuServices.writeChosenItemSetCopy(set);
}
void MarkPlayerCharaFlag(u32 slot, u32 bit) {
  if (g_MenuServices.markPlayerCharaFlag) g_MenuServices.markPlayerCharaFlag(slot, bit);
}
u64 BattleFlagWord() { return UiBattleFlagWord(); }

// ---- the field menus' battle --------------------------------------------------------------------

IMenuBattle* Battle() { return g_MenuServices.battle ? g_MenuServices.battle() : nullptr; }
IMenuBattleMap* BattleMap() { return g_MenuServices.battleMap ? g_MenuServices.battleMap() : nullptr; }
i32 CurrentWarIndex() { return g_MenuServices.currentWarIndex ? g_MenuServices.currentWarIndex() : -1; }

// ---- the music player ------------------------------------------------------------------------------

void PlayBgm(u32 track, u32 second, bool fromStart) {
  if (g_MenuServices.playBgm) g_MenuServices.playBgm(track, second, fromStart);
}
void StopBgm(u32 frames) {
  if (g_MenuServices.stopBgm) g_MenuServices.stopBgm(frames);
}
i32 PlayingBgmTrack() { return g_MenuServices.playingBgmTrack ? g_MenuServices.playingBgmTrack() : -1; }
u32 PendingBgmTrack() { return g_MenuServices.pendingBgmTrack ? g_MenuServices.pendingBgmTrack() : 129; }
void ResetBgmTrackFlags() {
  if (g_MenuServices.resetBgmTrackFlags) g_MenuServices.resetBgmTrackFlags();
}

// ---- the war record page's events --------------------------------------------------------------

void ReleaseWarEventLists() {
  if (g_MenuServices.releaseWarEventLists) g_MenuServices.releaseWarEventLists();
}
bool LoadWarEventData(const u8* data, u32 size) {
  return data && g_MenuServices.loadWarEventData && g_MenuServices.loadWarEventData(data, size);
}
bool ComposeWarGoal(u32 goal, u32 firstGoal, SMenuGoalText* out) {
  return out && g_MenuServices.composeWarGoal && g_MenuServices.composeWarGoal(goal, firstGoal, out);
}
u32 WarGoalState(u32 goal) { return g_MenuServices.warGoalState ? g_MenuServices.warGoalState(goal) : 0; }
u32 WarGoalKind(u32 goal) { return g_MenuServices.warGoalKind ? g_MenuServices.warGoalKind(goal) : 0; }


// ---- the shop ---------------------------------------------------------------------------------------

bool RequestSequenceType4(i32 priority) {
  return g_MenuServices.requestSequenceType4 && g_MenuServices.requestSequenceType4(priority);
}
u32 CafeVisitChara() { return g_MenuServices.cafeVisitChara ? g_MenuServices.cafeVisitChara() : 70; }
void SetCafeVisitChara(u32 chara) {
  if (g_MenuServices.setCafeVisitChara) g_MenuServices.setCafeVisitChara(chara);
}
bool RequestSequenceType15(i32 priority) {
  return g_MenuServices.requestSequenceType15 && g_MenuServices.requestSequenceType15(priority);
}

// ---- the item pages -----------------------------------------------------------------------------

bool MaterialSnapshot(u16 (&out)[130]) { return g_MenuServices.materialSnapshot && g_MenuServices.materialSnapshot(out); }
u32 BattlePointsGained() { return g_MenuServices.battlePointsGained ? g_MenuServices.battlePointsGained() : 0; }
u32 BattleRewardCounter() { return g_MenuServices.battleRewardCounter ? g_MenuServices.battleRewardCounter() : 0; }
u32 FieldEventChara() { return g_MenuServices.fieldEventChara ? g_MenuServices.fieldEventChara() : 70; }
IMenuPortraitScene* PortraitScene() { return g_MenuServices.portraitScene ? g_MenuServices.portraitScene() : nullptr; }
IMenuModelPreview* ModelPreview() { return g_MenuServices.modelPreview ? g_MenuServices.modelPreview() : nullptr; }

// ---- the battle result screen ---------------------------------------------------------------------

IMenuBattleResults* BattleResults() { return g_MenuServices.battleResults ? g_MenuServices.battleResults() : nullptr; }
void RequestFieldSwitch() {
  if (g_MenuServices.requestFieldSwitch) g_MenuServices.requestFieldSwitch();
}
bool IsFieldSwitchAllowed() { return g_MenuServices.isFieldSwitchAllowed && g_MenuServices.isFieldSwitchAllowed(); }
u32 PlayerCharacterCount() { return g_MenuServices.playerCharacterCount ? g_MenuServices.playerCharacterCount() : 1; }

}  // namespace menu
