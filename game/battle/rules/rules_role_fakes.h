#pragma once
// The battle rules' roles as tests and fuzz targets fill them: each call
// goes to the entry of its name, and a null entry gives what the rules do
// without the role.
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/rules_services.h"

namespace test {

struct RulesSoundFake final : IBattleRulesSound {
  void (*playSoundEffect)(u32 id, i32 pitch) = nullptr;
  void (*playMusic)(u32 track, u32 variant, bool fromStart) = nullptr;
  bool (*musicRequestWaiting)() = nullptr;
  void (*stopMusic)(u32 fadeFrames) = nullptr;
  i32 (*playingMusicTrack)() = nullptr;
  i32 (*pendingMusicTrack)() = nullptr;
  i32 (*specialMusicTrack)() = nullptr;
  void (*loadSoundBank)(u32 bank) = nullptr;
  void (*unloadSoundBank)(u32 bank) = nullptr;

  void PlaySoundEffect(u32 id, i32 pitch) override {
    if (playSoundEffect) playSoundEffect(id, pitch);
  }
  void PlayMusic(u32 track, u32 variant, bool fromStart) override {
    if (playMusic) playMusic(track, variant, fromStart);
  }
  bool MusicRequestWaiting() override { return musicRequestWaiting && musicRequestWaiting(); }
  void StopMusic(u32 fadeFrames) override {
    if (stopMusic) stopMusic(fadeFrames);
  }
  i32 PlayingMusicTrack() override { return playingMusicTrack ? playingMusicTrack() : -1; }
  i32 PendingMusicTrack() override { return pendingMusicTrack ? pendingMusicTrack() : 129; }  // none
  i32 SpecialMusicTrack() override { return specialMusicTrack ? specialMusicTrack() : -1; }
  void LoadSoundBank(u32 bank) override {
    if (loadSoundBank) loadSoundBank(bank);
  }
  void UnloadSoundBank(u32 bank) override {
    if (unloadSoundBank) unloadSoundBank(bank);
  }
};

struct RulesOnlineFake final : IBattleRulesOnline {
  u32 (*onlineStatus)() = nullptr;
  void (*clearOnlineStatusBits)(u32 bits) = nullptr;
  u32 (*sessionDifficulty)() = nullptr;
  u32 (*sessionLocalPlayer)() = nullptr;
  void (*sendSessionNotice)(u32 kind) = nullptr;
  void (*sendGaugeChange)(i32 change) = nullptr;
  void (*notifyRelocation)() = nullptr;
  void (*notifyLocalAction)(CCharacter* character) = nullptr;
  void (*sendRestoredUnit)(CCharacter* unit) = nullptr;
  void (*reportLocalPlayer)(CCharacter* character, bool fullState) = nullptr;
  void (*reportOfficerLives)() = nullptr;
  void (*reportTroopLost)(const CTroop* troop, const COfficer* defeater, bool flagBit33) = nullptr;

  u32 OnlineStatus() override { return onlineStatus ? onlineStatus() : u32{}; }
  void ClearOnlineStatusBits(u32 bits) override {
    if (clearOnlineStatusBits) clearOnlineStatusBits(bits);
  }
  u32 SessionDifficulty() override { return sessionDifficulty ? sessionDifficulty() : 1; }
  u32 SessionLocalPlayer() override { return sessionLocalPlayer ? sessionLocalPlayer() : u32{}; }
  void SendSessionNotice(u32 kind) override {
    if (sendSessionNotice) sendSessionNotice(kind);
  }
  void SendGaugeChange(i32 change) override {
    if (sendGaugeChange) sendGaugeChange(change);
  }
  void NotifyRelocation() override {
    if (notifyRelocation) notifyRelocation();
  }
  void NotifyLocalAction(CCharacter* character) override {
    if (notifyLocalAction) notifyLocalAction(character);
  }
  void SendRestoredUnit(CCharacter* unit) override {
    if (sendRestoredUnit) sendRestoredUnit(unit);
  }
  void ReportLocalPlayer(CCharacter* character, bool fullState) override {
    if (reportLocalPlayer) reportLocalPlayer(character, fullState);
  }
  void ReportOfficerLives() override {
    if (reportOfficerLives) reportOfficerLives();
  }
  void ReportTroopLost(const CTroop* troop, const COfficer* defeater, bool flagBit33) override {
    if (reportTroopLost) reportTroopLost(troop, defeater, flagBit33);
  }
};

struct RulesNamesFake final : IBattleRulesNames {
  const char* (*generalText)(u32 entry) = nullptr;
  const char* (*forceGroupName)(u32 entry) = nullptr;
  bool (*scenarioFlag2)() = nullptr;
  i32 (*scenarioGroupListOf)(u32 group) = nullptr;
  const char* (*sideName)(u32 side, bool scenarioTable) = nullptr;
  bool (*largePointName)(u32 point, u32 form, char* out, u32 outSize) = nullptr;
  bool (*smallPointName)(u32 point, u32 form, char* out, u32 outSize) = nullptr;
  u32 (*playerPortrait)(u32 force) = nullptr;
  void (*personName)(u32 person, u32 part, char* out, u32 outSize) = nullptr;
  void (*playerName)(u32 force, u32 part, char* out, u32 outSize) = nullptr;
  void (*charaName)(u32 chara, char* out, u32 outSize) = nullptr;

  const char* GeneralText(u32 entry) override { return generalText ? generalText(entry) : nullptr; }
  const char* ForceGroupName(u32 entry) override { return forceGroupName ? forceGroupName(entry) : nullptr; }
  bool ScenarioFlag2() override { return scenarioFlag2 && scenarioFlag2(); }
  i32 ScenarioGroupListOf(u32 group) override { return scenarioGroupListOf ? scenarioGroupListOf(group) : -1; }
  const char* SideName(u32 side, bool scenarioTable) override {
    return sideName ? sideName(side, scenarioTable) : nullptr;
  }
  bool LargePointName(u32 point, u32 form, char* out, u32 outSize) override {
    return largePointName && largePointName(point, form, out, outSize);
  }
  bool SmallPointName(u32 point, u32 form, char* out, u32 outSize) override {
    return smallPointName && smallPointName(point, form, out, outSize);
  }
  u32 PlayerPortrait(u32 force) override { return playerPortrait ? playerPortrait(force) : u32{}; }
  void PersonName(u32 person, u32 part, char* out, u32 outSize) override {
    personName ? personName(person, part, out, outSize) : GameDataPersonName(person, part, out, outSize);
  }
  void PlayerName(u32 force, u32 part, char* out, u32 outSize) override {
    playerName ? playerName(force, part, out, outSize) : GameDataPlayerName(force, part, out, outSize);
  }
  void CharaName(u32 chara, char* out, u32 outSize) override {
    charaName ? charaName(chara, out, outSize) : GameDataCharaName(chara, out, outSize);
  }
};

struct RulesEventStageFake final : IBattleRulesEventStage {
  void (*requestStageObject)(u32 object, u32 value) = nullptr;
  void (*requestStageObjectState)(u32 object, u32 state) = nullptr;
  bool (*stageGate)(u32 gate, SEventGate* out) = nullptr;
  void (*applyStageGate)(u32 gate, bool opened) = nullptr;
  void (*triggerStageObjectsInCell)(u32 x, u32 z) = nullptr;
  bool (*findStageEntryZone)(u32 fineX, u32 fineZ, u32* entry, f32 a[2], f32 b[2]) = nullptr;
  void (*raiseWorldValue)(i32 value) = nullptr;
  void (*setOfficerGuardCharacter)(COfficer* officer, bool on) = nullptr;
  void (*wipeOutOfficerTroop)(COfficer* officer) = nullptr;
  void (*playOfficerEffect)(COfficer* officer, u32 effect) = nullptr;

  void RequestStageObject(u32 object, u32 value) override {
    if (requestStageObject) requestStageObject(object, value);
  }
  void RequestStageObjectState(u32 object, u32 state) override {
    if (requestStageObjectState) requestStageObjectState(object, state);
  }
  bool StageGate(u32 gate, SEventGate* out) override { return stageGate && stageGate(gate, out); }
  void ApplyStageGate(u32 gate, bool opened) override {
    if (applyStageGate) applyStageGate(gate, opened);
  }
  void TriggerStageObjectsInCell(u32 x, u32 z) override {
    if (triggerStageObjectsInCell) triggerStageObjectsInCell(x, z);
  }
  bool FindStageEntryZone(u32 fineX, u32 fineZ, u32* entry, f32 a[2], f32 b[2]) override {
    return findStageEntryZone && findStageEntryZone(fineX, fineZ, entry, a, b);
  }
  void RaiseWorldValue(i32 value) override {
    if (raiseWorldValue) raiseWorldValue(value);
  }
  void SetOfficerGuardCharacter(COfficer* officer, bool on) override {
    if (setOfficerGuardCharacter) setOfficerGuardCharacter(officer, on);
  }
  void WipeOutOfficerTroop(COfficer* officer) override {
    if (wipeOutOfficerTroop) wipeOutOfficerTroop(officer);
  }
  void PlayOfficerEffect(COfficer* officer, u32 effect) override {
    if (playOfficerEffect) playOfficerEffect(officer, effect);
  }
};

struct RulesHudMessagesFake final : IBattleRulesHudMessages {
  void (*showAnnouncement)(const char* text, i32 style, i32 extra) = nullptr;
  void (*openTalk)(u32 speakerPerson, u32 ownPerson, const char* text, i32 voice, u32 portrait,
                   bool side1) = nullptr;
  void (*showCutIn)(u32 speaker, u32 style, const char* text, i32 voice, u32 officer, i32 variant,
                    bool notice) = nullptr;
  void (*showHudMessage)(const char* text, u32 style, const SMapRefList* refs, i32 noticeId) = nullptr;
  void (*showForceChatter)(u32 player, u32 kind, const COfficer* leader) = nullptr;
  void (*showLeaderNotice)(u32 player, u32 kind) = nullptr;
  void (*showEventBanner)(const char* text, u32 sound, u32 style) = nullptr;
  void (*showHelpPopup)(u32 popup) = nullptr;
  bool (*queueCaption)(u32 caption) = nullptr;
  bool (*hudBlocking)() = nullptr;
  bool (*advanceNoticePanel)() = nullptr;

  void ShowAnnouncement(const char* text, i32 style, i32 extra) override {
    if (showAnnouncement) showAnnouncement(text, style, extra);
  }
  void OpenTalk(u32 speakerPerson, u32 ownPerson, const char* text, i32 voice, u32 portrait, bool side1) override {
    if (openTalk) openTalk(speakerPerson, ownPerson, text, voice, portrait, side1);
  }
  void ShowCutIn(u32 speaker, u32 style, const char* text, i32 voice, u32 officer, i32 variant,
                 bool notice) override {
    if (showCutIn) showCutIn(speaker, style, text, voice, officer, variant, notice);
  }
  void ShowHudMessage(const char* text, u32 style, const SMapRefList* refs, i32 noticeId) override {
    if (showHudMessage) showHudMessage(text, style, refs, noticeId);
  }
  void ShowForceChatter(u32 player, u32 kind, const COfficer* leader) override {
    if (showForceChatter) showForceChatter(player, kind, leader);
  }
  void ShowLeaderNotice(u32 player, u32 kind) override {
    if (showLeaderNotice) showLeaderNotice(player, kind);
  }
  void ShowEventBanner(const char* text, u32 sound, u32 style) override {
    if (showEventBanner) showEventBanner(text, sound, style);
  }
  void ShowHelpPopup(u32 popup) override {
    if (showHelpPopup) showHelpPopup(popup);
  }
  bool QueueCaption(u32 caption) override { return queueCaption && queueCaption(caption); }
  bool HudBlocking() override { return hudBlocking && hudBlocking(); }
  bool AdvanceNoticePanel() override { return advanceNoticePanel && advanceNoticePanel(); }
};

struct RulesHudPanelsFake final : IBattleRulesHudPanels {
  bool (*createBattleHud)() = nullptr;
  void (*destroyBattleHud)() = nullptr;
  void (*toggleMapZoom)(u32 player) = nullptr;
  void (*showGaugeDisplay)(u32 side) = nullptr;
  void (*refreshStageGaugeDisplay)() = nullptr;
  void (*showComponentDisplay)() = nullptr;
  void (*refreshObjectiveList)() = nullptr;
  void (*recordObjectiveResult)(u32 objective) = nullptr;
  void (*showObjectivePanel)(u32 objective, const char* text) = nullptr;
  void (*openObjectivePage)() = nullptr;
  void (*addObjectiveLine)(const char* text, u32 objective) = nullptr;
  void (*updateMissionRemoval)() = nullptr;
  void (*logPickup)(const CForce* force, u32 kind, u32 amount) = nullptr;
  void (*onForceLevelUp)(CForce* force, u32 levelBefore, u32 levelNow) = nullptr;
  void (*onForceRankUp)(CForce* force) = nullptr;

  bool CreateBattleHud() override { return createBattleHud && createBattleHud(); }
  void DestroyBattleHud() override {
    if (destroyBattleHud) destroyBattleHud();
  }
  void ToggleMapZoom(u32 player) override {
    if (toggleMapZoom) toggleMapZoom(player);
  }
  void ShowGaugeDisplay(u32 side) override {
    if (showGaugeDisplay) showGaugeDisplay(side);
  }
  void RefreshStageGaugeDisplay() override {
    if (refreshStageGaugeDisplay) refreshStageGaugeDisplay();
  }
  void ShowComponentDisplay() override {
    if (showComponentDisplay) showComponentDisplay();
  }
  void RefreshObjectiveList() override {
    if (refreshObjectiveList) refreshObjectiveList();
  }
  void RecordObjectiveResult(u32 objective) override {
    if (recordObjectiveResult) recordObjectiveResult(objective);
  }
  void ShowObjectivePanel(u32 objective, const char* text) override {
    if (showObjectivePanel) showObjectivePanel(objective, text);
  }
  void OpenObjectivePage() override {
    if (openObjectivePage) openObjectivePage();
  }
  void AddObjectiveLine(const char* text, u32 objective) override {
    if (addObjectiveLine) addObjectiveLine(text, objective);
  }
  void UpdateMissionRemoval() override {
    if (updateMissionRemoval) updateMissionRemoval();
  }
  void LogPickup(const CForce* force, u32 kind, u32 amount) override {
    if (logPickup) logPickup(force, kind, amount);
  }
  void OnForceLevelUp(CForce* force, u32 levelBefore, u32 levelNow) override {
    if (onForceLevelUp) onForceLevelUp(force, levelBefore, levelNow);
  }
  void OnForceRankUp(CForce* force) override {
    if (onForceRankUp) onForceRankUp(force);
  }
};

struct RulesPersonsFake final : IBattleRulesPersons {
  u8 (*relationByte)(u32 group, u32 n) = nullptr;
  u32 (*personSpecialChara)(u32 person) = nullptr;
  u32 (*personRank)(u32 person) = nullptr;
  u32 (*charaJoinChapter)(u32 chara) = nullptr;
  u32 (*charaStoryClass)(u32 chara) = nullptr;

  u8 RelationByte(u32 group, u32 n) override { return relationByte ? relationByte(group, n) : 111; }  // none
  u32 PersonSpecialChara(u32 person) override { return personSpecialChara ? personSpecialChara(person) : 0xFFu; }
  u32 PersonRank(u32 person) override { return personRank ? personRank(person) : 0; }
  u32 CharaJoinChapter(u32 chara) override { return charaJoinChapter ? charaJoinChapter(chara) : 255; }  // never
  u32 CharaStoryClass(u32 chara) override { return charaStoryClass ? charaStoryClass(chara) : 7; }  // none
};

}  // namespace test
