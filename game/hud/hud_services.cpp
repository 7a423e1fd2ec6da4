#include "game/hud/hud_services.h"

#include <cstring>
#include <iterator>

#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/text_printer.h"
#include "game/hud/hud_player_panel.h"

SHudServices g_HudServices{};

namespace hud {

bool RequestVoice(u32 channel, i32 id) { return g_HudServices.requestVoice && g_HudServices.requestVoice(channel, id); }
void StopVoice(u32 channel, u32 fadeMs, bool cancel) {
  if (g_HudServices.stopVoice) g_HudServices.stopVoice(channel, fadeMs, cancel);
}
bool IsVoiceBusy(u32 channel) { return g_HudServices.isVoiceBusy && g_HudServices.isVoiceBusy(channel); }
bool IsVoiceStreamBusy() { return g_HudServices.isVoiceStreamBusy && g_HudServices.isVoiceStreamBusy(); }
bool IsVoicePlaying(u32 channel) { return g_HudServices.isVoicePlaying && g_HudServices.isVoicePlaying(channel); }
void FadeInVoice(u32 channel, f32 seconds) {
  if (g_HudServices.fadeInVoice) g_HudServices.fadeInVoice(channel, seconds);
}
void PauseAllSound(bool withVoice) {
  if (g_HudServices.pauseAllSound) g_HudServices.pauseAllSound(withVoice);
}
void ResumeAllSound() {
  if (g_HudServices.resumeAllSound) g_HudServices.resumeAllSound();
}
void PersonDisplayName(u32 person, char* out, u32 outSize) {
  if (outSize) out[0] = 0;
  if (g_HudServices.personDisplayName && outSize) {
    g_HudServices.personDisplayName(person, out, outSize);
    out[outSize - 1] = 0;
  }
}
const SUiSpriteRecord* PersonIconImage(u32 person, u32 variant) {
  return g_HudServices.personIconImage ? g_HudServices.personIconImage(person, variant) : nullptr;
}
u32 CustomBodyIndex(u32 person) { return g_HudServices.customBodyIndex ? g_HudServices.customBodyIndex(person) : 0; }
u8 ScenarioEntryByte(u32 n) { return g_HudServices.scenarioEntryByte ? g_HudServices.scenarioEntryByte(n) : 0; }
void ScenarioGaugeThresholds(u32* first, u32* second) {
  *first = *second = 0;
  if (g_HudServices.scenarioGaugeThresholds) g_HudServices.scenarioGaugeThresholds(first, second);
}
u32 OnlineStatus() { return g_HudServices.onlineStatus ? g_HudServices.onlineStatus() : 0; }
void ExpireIdleWindowTimers() {
  if (g_HudServices.expireIdleWindowTimers) g_HudServices.expireIdleWindowTimers();
}
void EnterMapLargeMode() {
  if (g_HudServices.enterMapLargeMode) g_HudServices.enterMapLargeMode();
}
bool IsMapLargeMode() { return g_HudServices.isMapLargeMode && g_HudServices.isMapLargeMode(); }
void LeaveMapLargeMode() {
  if (g_HudServices.leaveMapLargeMode) g_HudServices.leaveMapLargeMode();
}
void SetMapRect(f32 x, f32 y, f32 w, f32 h) {
  if (g_HudServices.setMapRect) g_HudServices.setMapRect(x, y, w, h);
}
void AddMapMarker(f32 x, f32 z, u32 colour, u32 style) {
  if (g_HudServices.addMapMarker) g_HudServices.addMapMarker(x, z, colour, style);
}
void AddMapGrowingPing(f32 x, f32 z, u32 style) {
  if (g_HudServices.addMapGrowingPing) g_HudServices.addMapGrowingPing(x, z, style);
}
void AddMapShrinkingPing(f32 x, f32 z, u32 style) {
  if (g_HudServices.addMapShrinkingPing) g_HudServices.addMapShrinkingPing(x, z, style);
}
bool OfficerMapPosition(u32 officer, f32* x, f32* z, u32* force) {
  return g_HudServices.officerMapPosition && g_HudServices.officerMapPosition(officer, x, z, force);
}
bool TroopMapPosition(u32 troop, u32 lookup, f32* x, f32* z) {
  return g_HudServices.troopMapPosition && g_HudServices.troopMapPosition(troop, lookup, x, z);
}
const SHudEventMarkerSet* EventMarkerSet(u32 n) {
  return g_HudServices.eventMarkerSet ? g_HudServices.eventMarkerSet(n) : nullptr;
}
bool ForceLeaderPosition(u32 force, f32* x, f32* z) {
  return g_HudServices.forceLeaderPosition && g_HudServices.forceLeaderPosition(force, x, z);
}
void SetForceRoute(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ) {
  if (g_HudServices.setForceRoute) g_HudServices.setForceRoute(force, fromX, fromZ, toX, toZ);
}
void SetWorldMarkers(u32 list, u32 kind, const i32* values, u32 count) {
  if (g_HudServices.setWorldMarkers) g_HudServices.setWorldMarkers(list, kind, values, count);
}
void StartTargetFade() {
  if (g_HudServices.startTargetFade) g_HudServices.startTargetFade();
}
bool MissionEndsBriefingLayout() {
  return g_HudServices.missionEndsBriefingLayout && g_HudServices.missionEndsBriefingLayout();
}
bool PlayerReadout(u32 player, SHudPlayerReadout* out) {
  return g_HudServices.playerReadout && g_HudServices.playerReadout(player, out);
}
u32 ScenarioBattleLength(u32 scenarioId) {
  return g_HudServices.scenarioBattleLength ? g_HudServices.scenarioBattleLength(scenarioId) : 0;
}
bool PlayerCamera(u32 player, f32 viewProjection[16], f32 eye[3]) {
  return g_HudServices.playerCamera && g_HudServices.playerCamera(player, viewProjection, eye);
}
const char* HudText(u32 which, u32 n) {
  const char* text = g_HudServices.hudText ? g_HudServices.hudText(which, n) : nullptr;
  if (text && text[0]) return text;
  const bool nameFormat =
      which == eHT_ITEM_PLATE_FORMAT || which == eHT_GOAL_PERSON_FORMAT || which == eHT_GOAL_ITEM_FORMAT;
  if (which == eHT_MODE_SCORE_FORMAT) return "%d/%d";
  // Lines no text bank carries: the leader's state and chatter.
  static constexpr const char* kLeaderNotices[] = {"Riding", "Fighting from the saddle", "Being carried",
                                                   "Out of bounds! Return to the battlefield", "Item within reach"};
  static constexpr const char* kChatter[] = {"Who's next?", "None can stand against me!"};
  if (which == eHT_LEADER_NOTICE) return n < std::size(kLeaderNotices) ? kLeaderNotices[n] : "";
  if (which == eHT_FORCE_CHATTER) return n < std::size(kChatter) ? kChatter[n] : "";
  return nameFormat ? "%s" : which == eHT_POINT_FORMAT ? "%d" : "";
}
void PostBattleEvent(u32 kind, const u8* block, u32 size) {
  if (g_HudServices.postBattleEvent) g_HudServices.postBattleEvent(kind, block, size);
}
bool EffectTimer(u32 k, f32* remaining, f32* total) {
  return g_HudServices.effectTimer && g_HudServices.effectTimer(k, remaining, total);
}
u32 DecideButtonMask() {
  const u32 mask = g_HudServices.decideButtonMask ? g_HudServices.decideButtonMask() : 0;
  return mask ? mask : 4;
}
u32 CancelButtonMask() { return DecideButtonMask() == 4 ? 8 : 4; }
bool GoalInfo(u32 row, u32 goal, SHudGoalInfo* out) {
  return g_HudServices.goalInfo && g_HudServices.goalInfo(row, goal, out);
}
bool TroopLeaderLife(const CTroop* troop, f32* life, f32* maxLife) {
  return g_HudServices.troopLeaderLife && g_HudServices.troopLeaderLife(troop, life, maxLife);
}
void TroopDisplayName(const CTroop* troop, char* out, u32 outSize) {
  if (outSize) out[0] = 0;
  if (g_HudServices.troopDisplayName) g_HudServices.troopDisplayName(troop, out, outSize);
}
const SUiSpriteRecord* PersonPortrait(u32 person, u32 variant) {
  return g_HudServices.personPortrait ? g_HudServices.personPortrait(person, variant) : nullptr;
}
bool StagePointValue(u32 point, i32* value, i32* maxValue) {
  return g_HudServices.stagePointValue && g_HudServices.stagePointValue(point, value, maxValue);
}
u32 BattleConstant(u32 word) { return g_HudServices.battleConstant ? g_HudServices.battleConstant(word) : 0; }
u32 CallPoints() { return g_HudServices.callPoints ? g_HudServices.callPoints() : 0; }
u32 SpendCallPoints(u32 cost) { return g_HudServices.spendCallPoints ? g_HudServices.spendCallPoints(cost) : 0; }
void StartCallCutIn() {
  if (g_HudServices.startCallCutIn) g_HudServices.startCallCutIn();
}
bool IsCallCutInRunning() { return g_HudServices.isCallCutInRunning && g_HudServices.isCallCutInRunning(); }
void SetPlayerMapping(u32 player, u32 shared, u32 flag) {
  if (g_HudServices.setPlayerMapping) g_HudServices.setPlayerMapping(player, shared, flag);
}
bool MenuResourcesLoading() { return g_HudServices.menuResourcesLoading && g_HudServices.menuResourcesLoading(); }
void FlushBackReads() {
  if (g_HudServices.flushBackReads) g_HudServices.flushBackReads();
}
void UnloadMenuResources() {
  if (g_HudServices.unloadMenuResources) g_HudServices.unloadMenuResources();
}
u8 AwardState(u32 award) { return g_HudServices.awardState ? g_HudServices.awardState(award) : 0; }
void SetAwardState(u32 award, u8 state) {
  if (g_HudServices.setAwardState) g_HudServices.setAwardState(award, state);
}
i32 PendingAward() { return g_HudServices.pendingAward ? g_HudServices.pendingAward() : -1; }
void ClearPendingAward() {
  if (g_HudServices.clearPendingAward) g_HudServices.clearPendingAward();
}
u32 CurrentAreaIndex() { return g_HudServices.currentAreaIndex ? g_HudServices.currentAreaIndex() : 13; }
i32 TitleCategory() { return g_HudServices.titleCategory ? g_HudServices.titleCategory() : -1; }
void TipRecord(u32 tip, u8* displayKind, u8* alternative) {
  *displayKind = 0;
  *alternative = 255;
  if (g_HudServices.tipRecord) g_HudServices.tipRecord(tip, displayKind, alternative);
}
void RaiseOrderActive() {
  if (g_HudServices.raiseOrderActive) g_HudServices.raiseOrderActive();
}
void ClearOrderActive() {
  if (g_HudServices.clearOrderActive) g_HudServices.clearOrderActive();
}
u32 ModeRecordIndex() { return g_HudServices.modeRecordIndex ? g_HudServices.modeRecordIndex() : 0; }
bool ModeRecord(u32 index, u32* score, u8 medals[3]) {
  *score = 0;
  medals[0] = medals[1] = medals[2] = 0;
  return g_HudServices.modeRecord && g_HudServices.modeRecord(index, score, medals);
}
bool FirstEventWord(u32 word, u32* out) { return g_HudServices.firstEventWord && g_HudServices.firstEventWord(word, out); }

}  // namespace hud

namespace {
constexpr u32 kHudServicesCommonGroup = 1, kHudServicesHudGroup = 2;
constexpr u32 kHudServicesCommonSheet = 17217, kHudServicesHudSheet = 17218;
}  // namespace

const SUiSpriteRecord* HudSheetSprite(u32 sheet, u32 n) {
  const CUiResourceGroup& group = g_UiResourceGroups[kHudServicesHudGroup];
  return group.HasSheet(sheet) ? group.GetSprite(sheet, n) : nullptr;
}
const SUiSpriteRecord* HudSprite(u32 n) { return HudSheetSprite(kHudServicesHudSheet, n); }
const SUiSpriteRecord* CommonSprite(u32 n) {
  const CUiResourceGroup& group = g_UiResourceGroups[kHudServicesCommonGroup];
  return group.HasSheet(kHudServicesCommonSheet) ? group.GetSprite(kHudServicesCommonSheet, n) : nullptr;
}

void HudColour(u32 index, u8 out[4]) {
  const u32 word = GetTextTableColour(index);
  std::memcpy(out, &word, 4);
}

bool HudIsHudSuppressed() { return g_HudServices.battle && g_HudServices.battle->IsHudSuppressed(); }
bool HudIsPlayerResourceSetFlagged() {
  return g_HudServices.battle && g_HudServices.battle->IsPlayerResourceSetFlagged();
}
bool HudIsBattleEnded() {
  return g_HudServices.battle && g_HudServices.battle->HasEventSystem() && g_HudServices.battle->IsPhaseActive();
}

void HudTransformPoint(const f32 m[16], const f32 p[3], f32 out[4]) {
  for (u32 c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}
