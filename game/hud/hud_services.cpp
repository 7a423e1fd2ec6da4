/*
 * Gives the HUD one set of free functions for everything it asks of the game, so its code need not
 * check whether a service is there. Most functions read a role pointer from g_HudServices, forward
 * the call, and return a neutral answer if the role is null; a few also preset outputs or supply a
 * fallback of their own. The functions after the hud namespace look up sprites and colours, ask
 * the battle role for its state and transform points.
 */
#include "game/hud/hud_services.h"

#include <cstring>
#include <iterator>

#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/text_printer.h"
#include "game/hud/hud_player_panel.h"

SHudServices g_HudServices{};

namespace hud {

namespace {
// Each accessor reads the global again on every call, so a role swapped at run time takes effect
// with the next call. The forwarders call it twice, once to test and once to use, which relies on
// the pointer not changing in between.
IHudSound* Sound() { return g_HudServices.sound; }
IHudGameData* Data() { return g_HudServices.gameData; }
IHudShell* Shell() { return g_HudServices.shell; }
IHudAwards* Awards() { return g_HudServices.awards; }
IHudMapMarkers* Markers() { return g_HudServices.markers; }
IHudBattleRules* Rules() { return g_HudServices.rules; }
IHudSupportCall* Support() { return g_HudServices.support; }
}  // namespace

bool RequestVoice(u32 channel, i32 id) { return Sound() && Sound()->RequestVoice(channel, id); }
void StopVoice(u32 channel, u32 fadeMs, bool cancel) {
  if (Sound()) Sound()->StopVoice(channel, fadeMs, cancel);
}
bool IsVoiceBusy(u32 channel) { return Sound() && Sound()->IsVoiceBusy(channel); }
bool IsVoiceStreamBusy() { return Sound() && Sound()->IsVoiceStreamBusy(); }
bool IsVoicePlaying(u32 channel) { return Sound() && Sound()->IsVoicePlaying(channel); }
void FadeInVoice(u32 channel, f32 seconds) {
  if (Sound()) Sound()->FadeInVoice(channel, seconds);
}
void PauseAllSound(bool withVoice) {
  if (Sound()) Sound()->PauseAllSound(withVoice);
}
void ResumeAllSound() {
  if (Sound()) Sound()->ResumeAllSound();
}
void PersonDisplayName(u32 person, char* out, u32 outSize) {
  // The empty string goes in first, so a missing or silent role still leaves valid text. The last
  // byte is then forced to zero: if a role fills all 8 bytes of an 8-byte buffer, the first 7
  // characters remain. A size of 0 writes nothing.
  if (outSize) out[0] = 0;
  if (Data() && outSize) {
    Data()->PersonDisplayName(person, out, outSize);
    out[outSize - 1] = 0;
  }
}
const SUiSpriteRecord* PersonIconImage(u32 person, u32 variant) {
  return Data() ? Data()->PersonIconImage(person, variant) : nullptr;
}
u32 CustomBodyIndex(u32 person) { return Data() ? Data()->CustomBodyIndex(person) : 0; }
u8 ScenarioEntryByte(u32 n) { return Data() ? Data()->ScenarioEntryByte(n) : 0; }
// Both pointers must be valid, as the zeros are stored before the role is looked at. They remain
// the answer if there is no role or it writes nothing.
void ScenarioGaugeThresholds(u32* first, u32* second) {
  *first = *second = 0;
  if (Data()) Data()->ScenarioGaugeThresholds(first, second);
}
u32 OnlineStatus() { return Shell() ? Shell()->OnlineStatus() : 0; }
void ExpireIdleWindowTimers() {
  if (Rules()) Rules()->ExpireIdleWindowTimers();
}
void EnterMapLargeMode() {
  if (Markers()) Markers()->EnterMapLargeMode();
}
bool IsMapLargeMode() { return Markers() && Markers()->IsMapLargeMode(); }
void LeaveMapLargeMode() {
  if (Markers()) Markers()->LeaveMapLargeMode();
}
void SetMapRect(f32 x, f32 y, f32 w, f32 h) {
  if (Markers()) Markers()->SetMapRect(x, y, w, h);
}
void AddMapMarker(f32 x, f32 z, u32 colour, u32 style) {
  if (Markers()) Markers()->AddMapMarker(x, z, colour, style);
}
void AddMapGrowingPing(f32 x, f32 z, u32 style) {
  if (Markers()) Markers()->AddMapGrowingPing(x, z, style);
}
void AddMapShrinkingPing(f32 x, f32 z, u32 style) {
  if (Markers()) Markers()->AddMapShrinkingPing(x, z, style);
}
// When the role is missing, the outputs of these position queries stay unwritten; test the result
// before using them.
bool OfficerMapPosition(u32 officer, f32* x, f32* z, u32* force) {
  return Markers() && Markers()->OfficerMapPosition(officer, x, z, force);
}
bool TroopMapPosition(u32 troop, u32 lookup, f32* x, f32* z) {
  return Markers() && Markers()->TroopMapPosition(troop, lookup, x, z);
}
const SHudEventMarkerSet* EventMarkerSet(u32 n) { return Markers() ? Markers()->EventMarkerSet(n) : nullptr; }
bool ForceLeaderPosition(u32 force, f32* x, f32* z) { return Markers() && Markers()->ForceLeaderPosition(force, x, z); }
void SetForceRoute(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ) {
  if (Markers()) Markers()->SetForceRoute(force, fromX, fromZ, toX, toZ);
}
void SetWorldMarkers(u32 list, u32 kind, const i32* values, u32 count) {
  if (Markers()) Markers()->SetWorldMarkers(list, kind, values, count);
}
void StartTargetFade() {
  if (Rules()) Rules()->StartTargetFade();
}
bool MissionEndsBriefingLayout() { return Rules() && Rules()->MissionEndsBriefingLayout(); }
bool PlayerReadout(u32 player, SHudPlayerReadout* out) { return Rules() && Rules()->PlayerReadout(player, out); }
u32 ScenarioBattleLength(u32 scenarioId) { return Data() ? Data()->ScenarioBattleLength(scenarioId) : 0; }
bool PlayerCamera(u32 player, f32 viewProjection[16], f32 eye[3]) {
  return Rules() && Rules()->PlayerCamera(player, viewProjection, eye);
}
// The role's text wins if it is not empty, and is returned by pointer without a copy. Otherwise
// the fallback depends on which, and n counts only for notices and chatter: notice 1 is "Fighting
// from the saddle", notice 5 is past the end and gives "". The result is never null.
const char* HudText(u32 which, u32 n) {
  const char* text = Data() ? Data()->HudText(which, n) : nullptr;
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
  // The fallbacks must keep the placeholders their callers supply arguments for: a string for
  // "%s", an integer for "%d", and two integers for the "%d/%d" above.
  return nameFormat ? "%s" : which == eHT_POINT_FORMAT ? "%d" : "";
}
void PostBattleEvent(u32 kind, const u8* block, u32 size) {
  if (Rules()) Rules()->PostBattleEvent(kind, block, size);
}
bool EffectTimer(u32 k, f32* remaining, f32* total) { return Rules() && Rules()->EffectTimer(k, remaining, total); }
u32 DecideButtonMask() {
  const u32 mask = Shell() ? Shell()->DecideButtonMask() : 0;
  // Zero means the role has no preference, whether it is missing or said so, and becomes 4.
  return mask ? mask : 4;
}
// Derived from the decide mask so that the two swap together: decide 4 gives cancel 8, decide 8
// gives cancel 4.
u32 CancelButtonMask() { return DecideButtonMask() == 4 ? 8 : 4; }
bool GoalInfo(u32 row, u32 goal, SHudGoalInfo* out) { return Data() && Data()->GoalInfo(row, goal, out); }
bool TroopLeaderLife(const CTroop* troop, f32* life, f32* maxLife) {
  return Rules() && Rules()->TroopLeaderLife(troop, life, maxLife);
}
void TroopDisplayName(const CTroop* troop, char* out, u32 outSize) {
  if (outSize) out[0] = 0;
  if (Rules()) Rules()->TroopDisplayName(troop, out, outSize);
}
const SUiSpriteRecord* PersonPortrait(u32 person, u32 variant) {
  return Data() ? Data()->PersonPortrait(person, variant) : nullptr;
}
bool StagePointValue(u32 point, i32* value, i32* maxValue) {
  return Rules() && Rules()->StagePointValue(point, value, maxValue);
}
u32 BattleConstant(u32 word) { return Support() ? Support()->BattleConstant(word) : 0; }
u32 CallPoints() { return Support() ? Support()->CallPoints() : 0; }
u32 SpendCallPoints(u32 cost) { return Support() ? Support()->SpendCallPoints(cost) : 0; }
void StartCallCutIn() {
  if (Support()) Support()->StartCallCutIn();
}
bool IsCallCutInRunning() { return Support() && Support()->IsCallCutInRunning(); }
void SetPlayerMapping(u32 player, u32 shared, u32 flag) {
  if (Shell()) Shell()->SetPlayerMapping(player, shared, flag);
}
bool MenuResourcesLoading() { return Shell() && Shell()->MenuResourcesLoading(); }
void FlushBackReads() {
  if (Shell()) Shell()->FlushBackReads();
}
void UnloadMenuResources() {
  if (Shell()) Shell()->UnloadMenuResources();
}
u8 AwardState(u32 award) { return Awards() ? Awards()->AwardState(award) : 0; }
void SetAwardState(u32 award, u8 state) {
  if (Awards()) Awards()->SetAwardState(award, state);
}
// Test for -1 before passing the result to AwardState or SetAwardState: they take an unsigned
// number, and -1 would turn into 4294967295.
i32 PendingAward() { return Awards() ? Awards()->PendingAward() : -1; }
void ClearPendingAward() {
  if (Awards()) Awards()->ClearPendingAward();
}
u32 CurrentAreaIndex() { return Data() ? Data()->CurrentAreaIndex() : 13; }
i32 TitleCategory() { return Data() ? Data()->TitleCategory() : -1; }
// The presets come first so that a role may fill in one value only, or none, and both are still
// defined.
void TipRecord(u32 tip, u8* displayKind, u8* alternative) {
  *displayKind = 0;
  *alternative = 255;
  if (Data()) Data()->TipRecord(tip, displayKind, alternative);
}
void RaiseOrderActive() {
  if (Support()) Support()->RaiseOrderActive();
}
void ClearOrderActive() {
  if (Support()) Support()->ClearOrderActive();
}
u32 ModeRecordIndex() { return Data() ? Data()->ModeRecordIndex() : 0; }
// Score and medals are cleared even when the result is false, so a caller can show them without
// checking; contrast EffectTimer, which leaves its outputs alone if there is no role.
bool ModeRecord(u32 index, u32* score, u8 medals[3]) {
  *score = 0;
  medals[0] = medals[1] = medals[2] = 0;
  return Data() && Data()->ModeRecord(index, score, medals);
}
bool FirstEventWord(u32 word, u32* out) { return Rules() && Rules()->FirstEventWord(word, out); }

}  // namespace hud

namespace {
constexpr u32 kHudServicesCommonGroup = 1, kHudServicesHudGroup = 2;
constexpr u32 kHudServicesCommonSheet = 17217, kHudServicesHudSheet = 17218;
}  // namespace

// The sheet is checked before the sprite is fetched, so a sheet the group does not hold gives
// null, which callers must expect. The sprite number is passed on unchecked.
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
  // Copies the bytes in memory order, not by shifting: on a little-endian machine the word
  // 0x11223344 comes out as 44 33 22 11.
  std::memcpy(out, &word, 4);
}

bool HudIsHudSuppressed() { return g_HudServices.battle && g_HudServices.battle->IsHudSuppressed(); }
bool HudIsPlayerResourceSetFlagged() {
  return g_HudServices.battle && g_HudServices.battle->IsPlayerResourceSetFlagged();
}
bool HudIsBattleEnded() {
  // The order matters: the battle pointer guards both calls, and the phase is asked for only once
  // an event system is known to exist.
  return g_HudServices.battle && g_HudServices.battle->HasEventSystem() && g_HudServices.battle->IsPhaseActive();
}

void HudTransformPoint(const f32 m[16], const f32 p[3], f32 out[4]) {
  // Treats the point as a row vector with w = 1, so the translation sits in m[12] to m[14]. For an
  // identity matrix with m[12] = 5, the point (1, 2, 3) becomes (6, 2, 3, 1). There is no division
  // by w; out[3] is left for the caller. The inputs are read again for each component, so out must
  // not overlap p or m.
  for (u32 c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}
