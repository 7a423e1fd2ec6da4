/*
 * Turns the role interfaces of the battle rules into structs of replaceable function pointers, so
 * single answers can be scripted while the rest stay neutral. The rules call a virtual method,
 * which forwards its arguments unchanged to the pointer when one is set and otherwise drops the
 * call, returns a fixed value or, for three name lookups, reads the game data. The fakes keep no
 * state besides the pointers, so a setter is not seen by its getter unless both functions share
 * storage. FakeRole, through the helpers at the end, attaches a fake to a services struct on first
 * use and returns the same one while it stays attached.
 */
#pragma once
// The battle rules' roles as tests and fuzz targets fill them: each call
// goes to the entry of its name, and a null entry gives what the rules do
// without the role.
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/rules_services.h"

namespace test {

// The entries are plain function pointers, so a lambda fits only when it captures nothing.
// Whatever a test records or varies therefore has to sit in static or global storage that the
// function can reach.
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

  // The null test comes first because calling a null function pointer is undefined behaviour. The
  // methods without a result follow this pattern, so an unset entry makes the call vanish without
  // a trace.
  void PlaySoundEffect(u32 id, i32 pitch) override {
    if (playSoundEffect) playSoundEffect(id, pitch);
  }
  void PlayMusic(u32 track, u32 variant, bool fromStart) override {
    if (playMusic) playMusic(track, variant, fromStart);
  }
  // The && stops at a null pointer, so an unset entry answers false and nothing is called. The
  // bool methods of the fakes use the same form, with CanEnterCell as the exception.
  bool MusicRequestWaiting() override { return musicRequestWaiting && musicRequestWaiting(); }
  void StopMusic(u32 fadeFrames) override {
    if (stopMusic) stopMusic(fadeFrames);
  }
  i32 PlayingMusicTrack() override { return playingMusicTrack ? playingMusicTrack() : -1; }
  // The empty answer here is 129, while the two track getters beside it use -1, so the three
  // defaults cannot be exchanged for one another.
  i32 PendingMusicTrack() override { return pendingMusicTrack ? pendingMusicTrack() : 129; }  // none
  i32 SpecialMusicTrack() override { return specialMusicTrack ? specialMusicTrack() : -1; }
  void LoadSoundBank(u32 bank) override {
    if (loadSoundBank) loadSoundBank(bank);
  }
  void UnloadSoundBank(u32 bank) override {
    if (unloadSoundBank) unloadSoundBank(bank);
  }
};

// Left unfilled, this reads as a session with no status bits set and local player 0, and
// everything the rules send or report is dropped. A test of the sending side fills the matching
// entry and checks what arrived there.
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
  // Clearing bits does not change what OnlineStatus returns. A test that expects a bit to be gone
  // afterwards needs both entries working on one shared word.
  void ClearOnlineStatusBits(u32 bits) override {
    if (clearOnlineStatusBits) clearOnlineStatusBits(bits);
  }
  // The default of 1 equals that of OptionDifficulty in RulesProgressFake, so the session's and
  // the option's difficulty agree until a test makes them differ.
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

// The fallbacks come in three forms: text getters return null, point names return false, and the
// person, player and character names are looked up in the game data. A name test can thus run on
// loaded data without filling any of the last three.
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

  // The default is a null pointer and not an empty text, so whoever uses the result has to test it
  // before reading from it.
  const char* GeneralText(u32 entry) override { return generalText ? generalText(entry) : nullptr; }
  const char* ForceGroupName(u32 entry) override { return forceGroupName ? forceGroupName(entry) : nullptr; }
  bool ScenarioFlag2() override { return scenarioFlag2 && scenarioFlag2(); }
  i32 ScenarioGroupListOf(u32 group) override { return scenarioGroupListOf ? scenarioGroupListOf(group) : -1; }
  const char* SideName(u32 side, bool scenarioTable) override {
    return sideName ? sideName(side, scenarioTable) : nullptr;
  }
  // On false, out has not been written and still holds what the caller put there, so it may be
  // read only after a true result. An entry that returns true has to fill it within outSize.
  bool LargePointName(u32 point, u32 form, char* out, u32 outSize) override {
    return largePointName && largePointName(point, form, out, outSize);
  }
  bool SmallPointName(u32 point, u32 form, char* out, u32 outSize) override {
    return smallPointName && smallPointName(point, form, out, outSize);
  }
  u32 PlayerPortrait(u32 force) override { return playerPortrait ? playerPortrait(force) : u32{}; }
  // Filling the entry replaces the game data lookup entirely; a function that wants to override
  // one person has to call GameDataPersonName itself for the others. The conditional works as a
  // statement because both calls return void.
  void PersonName(u32 person, u32 part, char* out, u32 outSize) override {
    personName ? personName(person, part, out, outSize) : GameDataPersonName(person, part, out, outSize);
  }
  // Takes a force number where PersonName takes a person, and both are u32, so the compiler does
  // not notice when they are mixed up.
  void PlayerName(u32 force, u32 part, char* out, u32 outSize) override {
    playerName ? playerName(force, part, out, outSize) : GameDataPlayerName(force, part, out, outSize);
  }
  void CharaName(u32 chara, char* out, u32 outSize) override {
    charaName ? charaName(chara, out, outSize) : GameDataCharaName(chara, out, outSize);
  }
};

// Without entries the stage looks empty: there are no gates, entry zones or points, counts are 0,
// and requests for stage objects or officers go nowhere. The entries are independent, so an event
// test has to fill each question the rules ask on its path.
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
  bool (*largePointExists)(u32 point) = nullptr;
  u32 (*largePointOwnedCount)(u32 point) = nullptr;
  bool (*smallPointPosition)(u32 point, f32* x, f32* z) = nullptr;
  bool (*largePointPosition)(u32 point, f32* x, f32* z) = nullptr;
  u32 (*stageEntryOfObject)(u32 object) = nullptr;
  void (*flagRestrictedWorldObjects)() = nullptr;
  bool (*worldHoldsEvents)() = nullptr;
  bool (*requestCutscene)(const SCutsceneRequest& request, bool pending) = nullptr;

  void RequestStageObject(u32 object, u32 value) override {
    if (requestStageObject) requestStageObject(object, value);
  }
  void RequestStageObjectState(u32 object, u32 state) override {
    if (requestStageObjectState) requestStageObjectState(object, state);
  }
  // False leaves *out as it was. An entry that returns true should set the whole gate, because the
  // fake adds nothing to it.
  bool StageGate(u32 gate, SEventGate* out) override { return stageGate && stageGate(gate, out); }
  void ApplyStageGate(u32 gate, bool opened) override {
    if (applyStageGate) applyStageGate(gate, opened);
  }
  void TriggerStageObjectsInCell(u32 x, u32 z) override {
    if (triggerStageObjectsInCell) triggerStageObjectsInCell(x, z);
  }
  // Three results travel through pointers: the entry number and the two float pairs a and b. None
  // of them is touched when the entry is unset, so the caller's earlier values remain.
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
  // Existence, owned count and position of a large point are three separate entries. Filling just
  // this one gives a point that exists but has an owned count of 0 and no position.
  bool LargePointExists(u32 point) override { return largePointExists && largePointExists(point); }
  u32 LargePointOwnedCount(u32 point) override { return largePointOwnedCount ? largePointOwnedCount(point) : 0; }
  bool SmallPointPosition(u32 point, f32* x, f32* z) override {
    return smallPointPosition && smallPointPosition(point, x, z);
  }
  bool LargePointPosition(u32 point, f32* x, f32* z) override {
    return largePointPosition && largePointPosition(point, x, z);
  }
  // The 0 given without an entry cannot be told apart from a scripted entry number 0, so a test
  // that cares about the difference should return another number.
  u32 StageEntryOfObject(u32 object) override { return stageEntryOfObject ? stageEntryOfObject(object) : 0; }
  void FlagRestrictedWorldObjects() override {
    if (flagRestrictedWorldObjects) flagRestrictedWorldObjects();
  }
  bool WorldHoldsEvents() override { return worldHoldsEvents && worldHoldsEvents(); }
  // The request arrives by reference, so a recorder has to copy the fields it wants to check later
  // instead of keeping the address. Unset, the call reports false, and a test of what follows an
  // accepted cutscene must return true.
  bool RequestCutscene(const SCutsceneRequest& request, bool pending) override {
    return requestCutscene && requestCutscene(request, pending);
  }
};

// Texts, map references and officers are passed on as bare pointers. A recorder that compares
// texts after the call should copy the characters, because the buffer belongs to the caller and
// may be reused.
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
  // The two persons are both u32 and sit next to each other, speaker first. A function that takes
  // them the other way round has the same type and would be accepted, so the order has to be kept
  // by hand.
  void OpenTalk(u32 speakerPerson, u32 ownPerson, const char* text, i32 voice, u32 portrait, bool side1) override {
    if (openTalk) openTalk(speakerPerson, ownPerson, text, voice, portrait, side1);
  }
  // style comes straight after the speaker here, while StartPortraitCutIn of RulesEventHudFake has
  // no style at all, so a function written for one does not fit the other.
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
  // The default false means the caption was not queued. A test that wants it to count as accepted
  // has to return true, even if it has no interest in the caption itself.
  bool QueueCaption(u32 caption) override { return queueCaption && queueCaption(caption); }
  bool HudBlocking() override { return hudBlocking && hudBlocking(); }
  bool AdvanceNoticePanel() override { return advanceNoticePanel && advanceNoticePanel(); }
};

// Every method here returns void, so the panels never steer the rules through an answer. Leaving
// all entries unset changes nothing but what is shown or logged, and a test fills just those it
// wants to observe.
struct RulesHudPanelsFake final : IBattleRulesHudPanels {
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
  // The objective number comes before the text here and after it in AddObjectiveLine. The pointer
  // types differ accordingly, so one recorder function cannot serve both.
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
  // Both levels are handed over, so a recorder can see the size of the rise as well as the new
  // level: 3 and 5 mean two levels gained.
  void OnForceLevelUp(CForce* force, u32 levelBefore, u32 levelNow) override {
    if (onForceLevelUp) onForceLevelUp(force, levelBefore, levelNow);
  }
  void OnForceRankUp(CForce* force) override {
    if (onForceRankUp) onForceRankUp(force);
  }
};

// The defaults differ because each lookup has its own value for no entry: 111 for a relation, 255
// for a join chapter, 7 for a story class and 365 for a scenario. Replacing them by a common 0
// would turn an unset entry into an ordinary answer.
struct RulesPersonsFake final : IBattleRulesPersons {
  u8 (*relationByte)(u32 group, u32 n) = nullptr;
  u32 (*personSpecialChara)(u32 person) = nullptr;
  u32 (*personRank)(u32 person) = nullptr;
  u32 (*charaJoinChapter)(u32 chara) = nullptr;
  u32 (*charaStoryClass)(u32 chara) = nullptr;
  u32 (*personGroup)(u32 person) = nullptr;
  u32 (*charaOwnScenario)(u32 chara) = nullptr;
  bool (*charaAllowsKoSound)(u32 officer) = nullptr;

  // The conditional is computed as int and narrowed to u8 on return; 111 fits, as does any byte
  // from the entry, so no value is changed.
  u8 RelationByte(u32 group, u32 n) override { return relationByte ? relationByte(group, n) : 111; }  // none
  u32 PersonSpecialChara(u32 person) override { return personSpecialChara ? personSpecialChara(person) : 0xFFu; }
  u32 PersonRank(u32 person) override { return personRank ? personRank(person) : 0; }
  u32 CharaJoinChapter(u32 chara) override { return charaJoinChapter ? charaJoinChapter(chara) : 255; }  // never
  u32 CharaStoryClass(u32 chara) override { return charaStoryClass ? charaStoryClass(chara) : 7; }  // none
  // Group 0, whose lines the battle texts read without the role.
  u32 PersonGroup(u32 person) override { return personGroup ? personGroup(person) : 0; }
  u32 CharaOwnScenario(u32 chara) override { return charaOwnScenario ? charaOwnScenario(chara) : 365; }  // none
  // The argument is an officer number, unlike the chara number of the other Chara methods here.
  // Unset, no officer allows the sound.
  bool CharaAllowsKoSound(u32 officer) override { return charaAllowsKoSound && charaAllowsKoSound(officer); }
};

// Left empty, this is a frame in which nothing interferes: the clock runs, no button is down,
// UiState is 0 and so outside the menu states 1-3, and bits 27 and 28 of the resource word are
// clear. Since the interface is purely virtual, a method added to it needs a forwarder here before
// the fake can be created again.
struct RulesFrameFake final : IBattleRulesFrame {
  bool (*clockHeld)() = nullptr;
  bool (*hudLayoutBusy)() = nullptr;
  bool (*fieldEventHolds)() = nullptr;
  void (*noteBoxOpened)() = nullptr;
  bool (*padPressed)(u32 bits) = nullptr;
  bool (*playerButtonPressed)(u32 player, u32 bits) = nullptr;
  u32 (*flowStateId)() = nullptr;
  u32 (*uiState)() = nullptr;
  u32 (*resourceStateWord)() = nullptr;
  void (*setResourceStateBits)(u32 bits, bool on) = nullptr;
  bool (*resourceSetFlagged)() = nullptr;
  void (*setHudOfficerView)(CCharacter* character) = nullptr;
  void (*showPrompt)(u32 prompt) = nullptr;
  void (*showItemCount)(u32 item, u32 count) = nullptr;

  // Answers from its own entry alone. A busy HUD layout scripted through hudLayoutBusy does not
  // hold the clock here, although the role's contract counts it among the causes, so a test that
  // needs both fills both.
  bool ClockHeld() override { return clockHeld && clockHeld(); }
  bool HudLayoutBusy() override { return hudLayoutBusy && hudLayoutBusy(); }
  bool FieldEventHolds() override { return fieldEventHolds && fieldEventHolds(); }
  void NoteBoxOpened() override {
    if (noteBoxOpened) noteBoxOpened();
  }
  // Kept apart from PlayerButtonPressed: scripting player 0's pad here does not press the same
  // button there.
  bool PadPressed(u32 bits) override { return padPressed && padPressed(bits); }
  bool PlayerButtonPressed(u32 player, u32 bits) override {
    return playerButtonPressed && playerButtonPressed(player, bits);
  }
  u32 FlowStateId() override { return flowStateId ? flowStateId() : u32{}; }
  u32 UiState() override { return uiState ? uiState() : u32{}; }
  // A scripted word uses bit 27 (0x08000000) to hold the switch offer and bit 28 (0x10000000) for
  // a switch under way. SetResourceStateBits does not feed back into it, so a test that follows a
  // whole switch keeps one static word behind both entries.
  u32 ResourceStateWord() override { return resourceStateWord ? resourceStateWord() : u32{}; }
  void SetResourceStateBits(u32 bits, bool on) override {
    if (setResourceStateBits) setResourceStateBits(bits, on);
  }
  bool ResourceSetFlagged() override { return resourceSetFlagged && resourceSetFlagged(); }
  // Null is a valid argument meaning no officer, and it is passed on like any other, so a recorder
  // must not read through the pointer without testing it.
  void SetHudOfficerView(CCharacter* character) override {
    if (setHudOfficerView) setHudOfficerView(character);
  }
  void ShowPrompt(u32 prompt) override {
    if (showPrompt) showPrompt(prompt);
  }
  void ShowItemCount(u32 item, u32 count) override {
    if (showItemCount) showItemCount(item, count);
  }
};

// The defaults match a battle without an event system: flags 0, no ambush countdown, no goal slot
// and no active objective.
struct RulesFrameEventsFake final : IBattleRulesFrameEvents {
  u32 (*eventHudFlags)() = nullptr;
  void (*setEventHudFlags)(u32 bits) = nullptr;
  void (*advanceEventHudTimers)(f32 s) = nullptr;
  f32* (*ambushTimer)() = nullptr;
  void (*dispatchBattleEvent)(u32 kind, const i32 record[7]) = nullptr;
  u32 (*runTimeUpEventPass)(f32 step) = nullptr;
  SBattleGoalSlot* (*goalSlot)(u32 slot) = nullptr;
  bool (*objectiveSlot)(u32 slot, SBattleObjectiveSlot* out) = nullptr;
  bool (*eventHudStateBit)() = nullptr;
  void (*showAmbushNotice)(u32 officer) = nullptr;

  u32 EventHudFlags() override { return eventHudFlags ? eventHudFlags() : u32{}; }
  // The role's contract is to OR the bits into the flags. An entry that stores them should do the
  // same: with 0x1 already set, a call with 0x4 has to leave 0x5, not 0x4.
  void SetEventHudFlags(u32 bits) override {
    if (setEventHudFlags) setEventHudFlags(bits);
  }
  void AdvanceEventHudTimers(f32 s) override {
    if (advanceEventHudTimers) advanceEventHudTimers(s);
  }
  // Hands out the address of the countdown, not its value, so it can be changed through the
  // pointer. The entry has to return something that outlives the call, such as a static f32.
  f32* AmbushTimer() override { return ambushTimer ? ambushTimer() : nullptr; }
  // The array parameter is really a pointer to seven words, so a recorder has to copy them during
  // the call. Unused words hold -1, which makes a full comparison of the record possible.
  void DispatchBattleEvent(u32 kind, const i32 record[7]) override {
    if (dispatchBattleEvent) dispatchBattleEvent(kind, record);
  }
  // Without an entry the result is 0, and that value also means that a victory is asked for. A
  // test of another outcome at the time-up has to fill the entry with a non-zero result.
  u32 RunTimeUpEventPass(f32 step) override { return runTimeUpEventPass ? runTimeUpEventPass(step) : u32{}; }
  SBattleGoalSlot* GoalSlot(u32 slot) override { return goalSlot ? goalSlot(slot) : nullptr; }
  // False stands for an inactive slot as well as for no event system, and in both cases *out keeps
  // its old content.
  bool ObjectiveSlot(u32 slot, SBattleObjectiveSlot* out) override { return objectiveSlot && objectiveSlot(slot, out); }
  bool EventHudStateBit() override { return eventHudStateBit && eventHudStateBit(); }
  void ShowAmbushNotice(u32 officer) override {
    if (showAmbushNotice) showAmbushNotice(officer);
  }
};

// The fake never looks inside a character and just hands the pointer on, so an entry can tell
// characters apart by address. The predicates all default to false, which means that no character
// is ready and none blocks a switch either.
struct RulesCharactersFake final : IBattleRulesCharacters {
  bool (*characterReady)(const CCharacter* character) = nullptr;
  bool (*characterStateBit)(const CCharacter* character, u32 bit) = nullptr;
  bool (*characterBlocksSwitch)(const CCharacter* character) = nullptr;
  void (*setCharacterStateBit)(CCharacter* character, u32 bit) = nullptr;
  u32 (*unitPlayerOf)(const CCharacter* character) = nullptr;
  u32 (*characterPlayerNumber)(const CCharacter* character) = nullptr;
  bool (*characterHasPartner)(const CCharacter* character) = nullptr;
  void (*relocationPosition)(const CCharacter* character, f32 out[4]) = nullptr;
  CCharacter* (*commandCharacter)(const CAiCommand* command) = nullptr;
  bool (*bothHaveCommands)(const CCharacter* a, const CCharacter* b) = nullptr;
  void (*refillRestoredLife)(CCharacter* unit) = nullptr;
  u32 (*worldCount)() = nullptr;

  // Not ready is the default, so a test of the leader switch usually has to start here; leaving
  // characterBlocksSwitch unset is not enough to make a character available.
  bool CharacterReady(const CCharacter* character) override { return characterReady && characterReady(character); }
  bool CharacterStateBit(const CCharacter* character, u32 bit) override {
    return characterStateBit && characterStateBit(character, bit);
  }
  bool CharacterBlocksSwitch(const CCharacter* character) override {
    return characterBlocksSwitch && characterBlocksSwitch(character);
  }
  void SetCharacterStateBit(CCharacter* character, u32 bit) override {
    if (setCharacterStateBit) setCharacterStateBit(character, bit);
  }
  // 2 is needed as the default because 0 and 1 are players; a 0 would make every unit belong to
  // player 0. CharacterPlayerNumber, by contrast, does answer 0 when unset.
  u32 UnitPlayerOf(const CCharacter* character) override { return unitPlayerOf ? unitPlayerOf(character) : 2; }  // none
  u32 CharacterPlayerNumber(const CCharacter* character) override {
    return characterPlayerNumber ? characterPlayerNumber(character) : u32{};
  }
  bool CharacterHasPartner(const CCharacter* character) override {
    return characterHasPartner && characterHasPartner(character);
  }
  // There is no result to show whether a position was given: unset, out keeps the caller's values.
  // An entry should write all four floats, since whatever it skips stays as it was.
  void RelocationPosition(const CCharacter* character, f32 out[4]) override {
    if (relocationPosition) relocationPosition(character, out);
  }
  CCharacter* CommandCharacter(const CAiCommand* command) override {
    return commandCharacter ? commandCharacter(command) : nullptr;
  }
  bool BothHaveCommands(const CCharacter* a, const CCharacter* b) override {
    return bothHaveCommands && bothHaveCommands(a, b);
  }
  // The role leaves the check of state bit 50 to the rules, so each call that reaches the entry is
  // a refill they decided on, and a recorder can count them directly.
  void RefillRestoredLife(CCharacter* unit) override {
    if (refillRestoredLife) refillRestoredLife(unit);
  }
  u32 WorldCount() override { return worldCount ? worldCount() : u32{}; }
};

// Spawned troops appear with characters that are not ready, no leader life and no player as
// target, and orders to them are ignored. Nothing is written to the troop by the fake itself, so
// any change a test expects in the troop must come from its entry or from the rules.
struct RulesTroopsFake final : IBattleRulesTroops {
  void (*despawnTroop)(CTroop* troop, bool notify, u32 releaseA, u32 releaseB) = nullptr;
  void (*changeSpawnedTroopLife)(CTroop* troop, i32 percent) = nullptr;
  void (*applyTroopStance)(CTroop* troop) = nullptr;
  bool (*troopCharacterReady)(const CTroop* troop) = nullptr;
  void (*replaceTroopAtLeader)(CTroop* troop) = nullptr;
  void (*troopsOnSideGauge)(u32 side) = nullptr;
  bool (*leaderCommandLife)(const CTroop* troop, f32* life, f32* maxLife) = nullptr;
  bool (*commandTargetsPlayer)(const CTroop* troop) = nullptr;
  void (*flushOfficerDirty)(COfficer* officer) = nullptr;
  void (*updateAiCommands)(f32 s) = nullptr;

  // Without an entry the troop table marks a spawned troop dormant itself.
  void DespawnTroop(CTroop* troop, bool notify, u32 releaseA, u32 releaseB) override {
    if (despawnTroop) despawnTroop(troop, notify, releaseA, releaseB);
  }
  // percent is a share of the maximum life and can be negative. An entry that models the role
  // keeps the result between 1 and the maximum: with a maximum of 200, -25 takes 50 away, so a
  // life of 30 ends at 1 and not at -20.
  void ChangeSpawnedTroopLife(CTroop* troop, i32 percent) override {
    if (changeSpawnedTroopLife) changeSpawnedTroopLife(troop, percent);
  }
  void ApplyTroopStance(CTroop* troop) override {
    if (applyTroopStance) applyTroopStance(troop);
  }
  bool TroopCharacterReady(const CTroop* troop) override { return troopCharacterReady && troopCharacterReady(troop); }
  void ReplaceTroopAtLeader(CTroop* troop) override {
    if (replaceTroopAtLeader) replaceTroopAtLeader(troop);
  }
  void TroopsOnSideGauge(u32 side) override {
    if (troopsOnSideGauge) troopsOnSideGauge(side);
  }
  // Both values are valid only after a true result; on false, life and maxLife are left as the
  // caller had them.
  bool LeaderCommandLife(const CTroop* troop, f32* life, f32* maxLife) override {
    return leaderCommandLife && leaderCommandLife(troop, life, maxLife);
  }
  bool CommandTargetsPlayer(const CTroop* troop) override { return commandTargetsPlayer && commandTargetsPlayer(troop); }
  void FlushOfficerDirty(COfficer* officer) override {
    if (flushOfficerDirty) flushOfficerDirty(officer);
  }
  void UpdateAiCommands(f32 s) override {
    if (updateAiCommands) updateAiCommands(s);
  }
};

// The defaults describe forces whose leaders cannot be reached: a switch is refused, and gauges,
// life and vitals are unavailable. Relocation calls are dropped, so a relocation test has to fill
// the entries whose use it wants to see.
struct RulesForcesFake final : IBattleRulesForces {
  bool (*switchPlayerForce)(u32 player, u32 force, bool retake) = nullptr;
  void (*updateForce)(CForce* force, f32 s, f32 step, u32 modeMask) = nullptr;
  bool (*leaderGauges)(const CForce* force, f32* gaugeA, f32* gaugeB) = nullptr;
  bool (*forceLife)(const CForce* force, u32* life, u32* maxLife) = nullptr;
  bool (*getLeaderVitals)(const CForce* force, SLeaderVitals* out) = nullptr;
  void (*setLeaderVitals)(CForce* force, const SLeaderVitals& vitals) = nullptr;
  u32 (*leaderSkillValue)(const CForce* force, u32 skill) = nullptr;
  void (*joinSpawnGroup)(CForce* force, const f32 position[4]) = nullptr;
  void (*warpLeaderCharacter)(CForce* force, const f32 position[4]) = nullptr;
  void (*replanLeaderRoute)(CForce* force) = nullptr;
  void (*rideRestoredUnit)(CCharacter* restorer, CCharacter* unit) = nullptr;

  // An unset entry counts as a refusal. A test of what happens after a successful switch must
  // therefore return true, and if the new force has to show anywhere, the entry must make that
  // change itself.
  bool SwitchPlayerForce(u32 player, u32 force, bool retake) override {
    return switchPlayerForce && switchPlayerForce(player, force, retake);
  }
  // s comes before step and both are f32, so a function that names them in the other order still
  // compiles and silently works with exchanged values.
  void UpdateForce(CForce* force, f32 s, f32 step, u32 modeMask) override {
    if (updateForce) updateForce(force, s, step, modeMask);
  }
  bool LeaderGauges(const CForce* force, f32* gaugeA, f32* gaugeB) override {
    return leaderGauges && leaderGauges(force, gaugeA, gaugeB);
  }
  // Life is handed out as u32 here, but as f32 in LeaderCommandLife of the troops role, so the two
  // entries need separate functions.
  bool ForceLife(const CForce* force, u32* life, u32* maxLife) override {
    return forceLife && forceLife(force, life, maxLife);
  }
  bool GetLeaderVitals(const CForce* force, SLeaderVitals* out) override {
    return getLeaderVitals && getLeaderVitals(force, out);
  }
  // What is stored here is not returned by GetLeaderVitals. To follow a change of life through the
  // rules, both entries have to use the same static vitals.
  void SetLeaderVitals(CForce* force, const SLeaderVitals& vitals) override {
    if (setLeaderVitals) setLeaderVitals(force, vitals);
  }
  // 0 is also the role's answer for a skill the leader lacks, so an unset entry behaves as if no
  // leader had any skill.
  u32 LeaderSkillValue(const CForce* force, u32 skill) override {
    return leaderSkillValue ? leaderSkillValue(force, skill) : u32{};
  }
  // Joining a spawn group, warping the leader and replanning the route are the three results of a
  // relocation. Recording all three shows which one the rules chose and also that the others did
  // not happen.
  void JoinSpawnGroup(CForce* force, const f32 position[4]) override {
    if (joinSpawnGroup) joinSpawnGroup(force, position);
  }
  void WarpLeaderCharacter(CForce* force, const f32 position[4]) override {
    if (warpLeaderCharacter) warpLeaderCharacter(force, position);
  }
  void ReplanLeaderRoute(CForce* force) override {
    if (replanLeaderRoute) replanLeaderRoute(force);
  }
  void RideRestoredUnit(CCharacter* restorer, CCharacter* unit) override {
    if (rideRestoredUnit) rideRestoredUnit(restorer, unit);
  }
};

// Not all defaults are zero or false here: distances are far, each cell may be entered, and a
// route's target is the cell it starts from. Together they give an open map without areas on which
// nothing is near.
struct RulesStageMapFake final : IBattleRulesStageMap {
  u32 (*stageReportFlags)() = nullptr;
  u32 (*stageAnnounceValue)() = nullptr;
  void (*clearStageFrameReports)() = nullptr;
  u32 (*routeCellDistance)(u32 ax, u32 az, u32 bx, u32 bz) = nullptr;
  bool (*areaHoldsCell)(u32 area, u32 cellX, u32 cellZ) = nullptr;
  u32 (*stageAreaCount)(u32* defaultArea) = nullptr;
  u32 (*stageCellValue)(u32 kind, u32 cellX, u32 cellZ) = nullptr;
  bool (*canEnterCell)(u32 cellX, u32 cellZ, u32 side) = nullptr;
  void (*routeTargetCell)(u32 fromX, u32 fromZ, u32 out[2]) = nullptr;
  void (*snapToGround)(f32 position[4]) = nullptr;

  // Bit side is a side's report and bit 4 + side its announcement. For side 1 these are 0x2 and
  // 0x20, so an entry returning 0x22 raises both.
  u32 StageReportFlags() override { return stageReportFlags ? stageReportFlags() : u32{}; }
  u32 StageAnnounceValue() override { return stageAnnounceValue ? stageAnnounceValue() : u32{}; }
  // Has no effect on StageReportFlags by itself. If that entry returns a constant, the same
  // reports are there again at the next read; a test of a single report clears a shared word here.
  void ClearStageFrameReports() override {
    if (clearStageFrameReports) clearStageFrameReports();
  }
  // Without an entry every cell is far: 256 cells, past every reach the
  // rules measure and the guidance's unreachable rank.
  u32 RouteCellDistance(u32 ax, u32 az, u32 bx, u32 bz) override {
    return routeCellDistance ? routeCellDistance(ax, az, bx, bz) : 256;
  }
  bool AreaHoldsCell(u32 area, u32 cellX, u32 cellZ) override {
    return areaHoldsCell && areaHoldsCell(area, cellX, cellZ);
  }
  u32 StageAreaCount(u32* defaultArea) override {
    // Returns early, so a scripted function has to write *defaultArea as well as return the count.
    // The fallback writes 0 there, because a caller gets no separate sign that the value was left
    // unset.
    if (stageAreaCount) return stageAreaCount(defaultArea);
    *defaultArea = 0;
    return 0;
  }
  u32 StageCellValue(u32 kind, u32 cellX, u32 cellZ) override {
    return stageCellValue ? stageCellValue(kind, cellX, cellZ) : u32{};
  }
  bool CanEnterCell(u32 cellX, u32 cellZ, u32 side) override {
    // The test is the reverse of the other bool methods: a null pointer gives true. Written with
    // && like those, an unset entry would close the whole map to every side.
    return !canEnterCell || canEnterCell(cellX, cellZ, side);
  }
  void RouteTargetCell(u32 fromX, u32 fromZ, u32 out[2]) override {
    if (routeTargetCell) {
      routeTargetCell(fromX, fromZ, out);
      // Leaves before the fallback below, which would otherwise overwrite the scripted target with
      // the starting cell.
      return;
    }
    // Start and target are the same cell without an entry: a query from (12, 30) gives {12, 30},
    // which reads as having already arrived.
    out[0] = fromX;
    out[1] = fromZ;
  }
  void SnapToGround(f32 position[4]) override {
    // Unset, the position keeps the height it came with. An entry changes it in place, since the
    // array is passed as a pointer to the caller's floats.
    if (snapToGround) snapToGround(position);
  }
};

// Unfilled, chapter, time byte and flag words are 0, and the row and record lookups report that
// there is none. The two record getters return raw bytes, so a test has to lay them out exactly as
// the role describes.
struct RulesChapterFake final : IBattleRulesChapter {
  u32 (*chapterTimeByte)() = nullptr;
  u32 (*currentChapter)() = nullptr;
  u32 (*chapterFlagWord)() = nullptr;
  u32 (*tutorialFlags)() = nullptr;
  i32 (*currentFieldGoalRow)() = nullptr;
  void (*setFieldBoxBit)(u32 box) = nullptr;
  const u8* (*dropRow)(u32 levelFloor) = nullptr;
  const u8* (*currentFieldRecord)() = nullptr;
  u32 (*rankPointValue)(u32 growthRank) = nullptr;

  u32 ChapterTimeByte() override { return chapterTimeByte ? chapterTimeByte() : u32{}; }
  u32 CurrentChapter() override { return currentChapter ? currentChapter() : u32{}; }
  u32 ChapterFlagWord() override { return chapterFlagWord ? chapterFlagWord() : u32{}; }
  u32 TutorialFlags() override { return tutorialFlags ? tutorialFlags() : u32{}; }
  // Uses -1 because a default of 0 would name a goal row, and the field would seem to have one.
  i32 CurrentFieldGoalRow() override { return currentFieldGoalRow ? currentFieldGoalRow() : -1; }  // none
  void SetFieldBoxBit(u32 box) override {
    // box is a bit number below 32 and not a mask: box 3 stands for 0x8. An entry that shifts by
    // it relies on that bound, since shifting a 32-bit word by 32 or more is undefined.
    if (setFieldBoxBit) setFieldBoxBit(box);
  }
  // An entry returns the address of at least 12 bytes, which must stay valid after it returns; a
  // static array does, a local one does not. Null is the answer for a level floor without a row.
  const u8* DropRow(u32 levelFloor) override { return dropRow ? dropRow(levelFloor) : nullptr; }
  // The record has 20 bytes, with the u16 material set of tier t at byte 8 + 2 x t: tier 0 at byte
  // 8, tier 2 at byte 12 and tier 3 at byte 14. The skill follows at byte 16.
  const u8* CurrentFieldRecord() override { return currentFieldRecord ? currentFieldRecord() : nullptr; }
  u32 RankPointValue(u32 growthRank) override { return rankPointValue ? rankPointValue(growthRank) : u32{}; }
};

// Counters, bits and points read as 0 or false, and changes to them are dropped. Setter and getter
// are separate entries throughout, so a test that checks a stored value either looks at what the
// setter received or backs both with the same static variable.
struct RulesProgressFake final : IBattleRulesProgress {
  u32 (*optionDifficulty)() = nullptr;
  void (*setOptionDifficulty)(u32 difficulty) = nullptr;
  bool (*isChapterNight)() = nullptr;
  u32 (*explorationHour)() = nullptr;
  u32 (*explorationMinutes)() = nullptr;
  bool (*isExplorationChara)(u32 chara) = nullptr;
  bool (*achievementsLocked)() = nullptr;
  void (*requestAchievement)(u32 id) = nullptr;
  u32 (*rosterKoTotal)() = nullptr;
  void (*addRosterKoTotal)(u32 n) = nullptr;
  bool (*progressBit)(u32 n) = nullptr;
  void (*setProgressBit)(u32 n, bool on) = nullptr;
  void (*countUpProgressEvent)() = nullptr;
  void (*storeStageEntry)(i32 chapter, u32 gameMode, i32 war, bool clearEntryBits) = nullptr;
  u32 (*stageRewardPoints)() = nullptr;
  void (*setStageRewardPoints)(u32 points) = nullptr;

  u32 OptionDifficulty() override { return optionDifficulty ? optionDifficulty() : 1; }
  void SetOptionDifficulty(u32 difficulty) override {
    if (setOptionDifficulty) setOptionDifficulty(difficulty);
  }
  bool IsChapterNight() override { return isChapterNight && isChapterNight(); }
  // Hour and minutes are both 0 without entries, while IsChapterNight still says false. The fake
  // does not derive one from the other, so a night test sets isChapterNight explicitly.
  u32 ExplorationHour() override { return explorationHour ? explorationHour() : 0; }
  u32 ExplorationMinutes() override { return explorationMinutes ? explorationMinutes() : 0; }
  bool IsExplorationChara(u32 chara) override { return isExplorationChara && isExplorationChara(chara); }
  // Unset, achievements count as unlocked, so requests are not held back on this account; whether
  // one was made shows only if requestAchievement is filled too.
  bool AchievementsLocked() override { return achievementsLocked && achievementsLocked(); }
  void RequestAchievement(u32 id) override {
    if (requestAchievement) requestAchievement(id);
  }
  u32 RosterKoTotal() override { return rosterKoTotal ? rosterKoTotal() : 0; }
  // Receives the amount to add, not the new total. With a shared total of 100, a call with 5
  // should leave 105 for RosterKoTotal to return.
  void AddRosterKoTotal(u32 n) override {
    if (addRosterKoTotal) addRosterKoTotal(n);
  }
  bool ProgressBit(u32 n) override { return progressBit && progressBit(n); }
  void SetProgressBit(u32 n, bool on) override {
    if (setProgressBit) setProgressBit(n, on);
  }
  void CountUpProgressEvent() override {
    if (countUpProgressEvent) countUpProgressEvent();
  }
  // chapter and war are signed while gameMode between them is unsigned, so a recorder has to keep
  // the types apart; a negative value then arrives unchanged.
  void StoreStageEntry(i32 chapter, u32 gameMode, i32 war, bool clearEntryBits) override {
    if (storeStageEntry) storeStageEntry(chapter, gameMode, war, clearEntryBits);
  }
  u32 StageRewardPoints() override { return stageRewardPoints ? stageRewardPoints() : 0; }
  void SetStageRewardPoints(u32 points) override {
    if (setStageRewardPoints) setStageRewardPoints(points);
  }
};

// Texts are absent by default: ids are -1 and strings are null. The flag getters and setters do
// not know each other, just as in the progress fake.
struct RulesMessageDataFake final : IBattleRulesMessageData {
  u32 (*currentStageIndex)() = nullptr;
  bool (*tipFlag)(u32 stage, u32 tip) = nullptr;
  void (*setTipFlag)(u32 stage, u32 tip) = nullptr;
  i32 (*tipTextId)(u32 entry) = nullptr;
  i32 (*captionId)(u32 entry) = nullptr;
  u32 (*captionThreshold)() = nullptr;
  const char* (*stringById)(i32 id) = nullptr;
  i32 (*gameFlag)(u32 n) = nullptr;
  void (*setGameFlag)(u32 n) = nullptr;
  u32 (*playerCostumeVariant)(u32 force) = nullptr;
  i32 (*modelVariant)(u32 entry) = nullptr;

  u32 CurrentStageIndex() override { return currentStageIndex ? currentStageIndex() : 0; }
  // Stays false after SetTipFlag unless both entries share storage. A test that a tip comes up
  // once needs that link, or the tip looks unseen at each check.
  bool TipFlag(u32 stage, u32 tip) override { return tipFlag && tipFlag(stage, tip); }
  void SetTipFlag(u32 stage, u32 tip) override {
    if (setTipFlag) setTipFlag(stage, tip);
  }
  i32 TipTextId(u32 entry) override { return tipTextId ? tipTextId(entry) : -1; }
  i32 CaptionId(u32 entry) override { return captionId ? captionId(entry) : -1; }
  u32 CaptionThreshold() override { return captionThreshold ? captionThreshold() : 0; }
  // Filling tipTextId or captionId gives an id but no text; the string for it comes from this
  // entry and is null until it is set.
  const char* StringById(i32 id) override { return stringById ? stringById(id) : nullptr; }
  // -1 is different from a clear flag. A test that wants flag n to exist but be unset has to
  // return 0 for it.
  i32 GameFlag(u32 n) override { return gameFlag ? gameFlag(n) : -1; }  // past the flags
  void SetGameFlag(u32 n) override {
    if (setGameFlag) setGameFlag(n);
  }
  u32 PlayerCostumeVariant(u32 force) override { return playerCostumeVariant ? playerCostumeVariant(force) : 0; }
  i32 ModelVariant(u32 entry) override { return modelVariant ? modelVariant(entry) : -1; }
};

// Without entries there is no running sequence, no character in its slots and no suspended state
// to restore. Flow states and bonds are dropped, so a test that expects the story to move on
// records them through pushFlowState or addBond.
struct RulesStoryFake final : IBattleRulesStory {
  u32 (*sequenceChara)(u32 slot) = nullptr;
  void (*setSequenceChara)(u32 slot, u32 chara) = nullptr;
  bool (*takeContinueFlag)() = nullptr;
  void (*clearSequenceRestoreFlag)() = nullptr;
  u32 (*sequenceTimeByte)() = nullptr;
  void (*storeSequenceTimeByte)(u32 timeByte) = nullptr;
  bool (*sequenceHoldsEvents)() = nullptr;
  u32 (*currentSequenceId)() = nullptr;
  void (*pushFlowState)(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) = nullptr;
  void (*addBond)(u32 personIndexRecord, u32 amount) = nullptr;
  void (*setStoryOptionBits)(u32 mask, bool on) = nullptr;
  void (*setStoryPinFlag)(u32 flag) = nullptr;
  void (*setFieldPlaceProgress)(u32 place, bool enabled) = nullptr;
  bool (*snapshotHoldsSuspend)() = nullptr;
  bool (*restoreFromSuspend)() = nullptr;

  // 70 marks an empty slot, the same value TalkPartnerChara of the field events fake gives for no
  // partner, so comparing the two works with either left unset.
  u32 SequenceChara(u32 slot) override { return sequenceChara ? sequenceChara(slot) : 70; }  // none
  void SetSequenceChara(u32 slot, u32 chara) override {
    if (setSequenceChara) setSequenceChara(slot, chara);
  }
  // The fake clears nothing on taking. An entry that always returns true yields the flag at each
  // call, so one that stands for a single continue has to reset its own static flag.
  bool TakeContinueFlag() override { return takeContinueFlag && takeContinueFlag(); }
  void ClearSequenceRestoreFlag() override {
    if (clearSequenceRestoreFlag) clearSequenceRestoreFlag();
  }
  u32 SequenceTimeByte() override { return sequenceTimeByte ? sequenceTimeByte() : 0; }
  void StoreSequenceTimeByte(u32 timeByte) override {
    if (storeSequenceTimeByte) storeSequenceTimeByte(timeByte);
  }
  bool SequenceHoldsEvents() override { return sequenceHoldsEvents && sequenceHoldsEvents(); }
  // All bits set stands for no sequence, because 0 would pass for a sequence id.
  u32 CurrentSequenceId() override { return currentSequenceId ? currentSequenceId() : 0xFFFFFFFFu; }  // kEventNone
  void PushFlowState(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) override {
    if (pushFlowState) pushFlowState(id, p1, p2, p3, p4);
  }
  void AddBond(u32 personIndexRecord, u32 amount) override {
    if (addBond) addBond(personIndexRecord, amount);
  }
  void SetStoryOptionBits(u32 mask, bool on) override {
    if (setStoryOptionBits) setStoryOptionBits(mask, on);
  }
  void SetStoryPinFlag(u32 flag) override {
    if (setStoryPinFlag) setStoryPinFlag(flag);
  }
  void SetFieldPlaceProgress(u32 place, bool enabled) override {
    if (setFieldPlaceProgress) setFieldPlaceProgress(place, enabled);
  }
  // This question and the restore below are separate entries. With just this one filled, a suspend
  // seems to be there but RestoreFromSuspend still returns false.
  bool SnapshotHoldsSuspend() override { return snapshotHoldsSuspend && snapshotHoldsSuspend(); }
  bool RestoreFromSuspend() override { return restoreFromSuspend && restoreFromSuspend(); }
};

// The unset state is idle: no event is active or busy, there is no talk partner, and pushed events
// go nowhere. Pushing an event does not make the fake active, so a test that waits for it scripts
// fieldEventActive or fieldEventsBusy as well.
struct RulesFieldEventsFake final : IBattleRulesFieldEvents {
  bool (*fieldEventActive)() = nullptr;
  bool (*fieldEventsBusy)() = nullptr;
  void (*pushFieldEvent)(u32 kind, const u32 values[9]) = nullptr;
  void (*pushFieldEventRecord)(const SFieldEventRecord& record) = nullptr;
  void (*pushItemGet)(u32 item, u32 count) = nullptr;
  u32 (*talkPartnerChara)() = nullptr;
  CAiCommand* (*fieldEventHeldCommand)() = nullptr;
  void (*pushTalkEntry)(CAiCommand* a, CAiCommand* b) = nullptr;
  bool (*setFieldPointEnabled)(u32 place, bool enable) = nullptr;
  u32* (*lastFieldPlace)(u32 place) = nullptr;

  bool FieldEventActive() override { return fieldEventActive && fieldEventActive(); }
  bool FieldEventsBusy() override { return fieldEventsBusy && fieldEventsBusy(); }
  // values points to nine words owned by the caller, so a recorder copies all nine during the
  // call. PushFieldEventRecord is a separate path, and a test that counts events has to watch
  // both.
  void PushFieldEvent(u32 kind, const u32 values[9]) override {
    if (pushFieldEvent) pushFieldEvent(kind, values);
  }
  void PushFieldEventRecord(const SFieldEventRecord& record) override {
    if (pushFieldEventRecord) pushFieldEventRecord(record);
  }
  void PushItemGet(u32 item, u32 count) override {
    if (pushItemGet) pushItemGet(item, count);
  }
  u32 TalkPartnerChara() override { return talkPartnerChara ? talkPartnerChara() : 70; }  // none
  CAiCommand* FieldEventHeldCommand() override { return fieldEventHeldCommand ? fieldEventHeldCommand() : nullptr; }
  // The two commands keep their order. Since they have the same type, a recorder that cares who
  // comes first has to check a and b separately.
  void PushTalkEntry(CAiCommand* a, CAiCommand* b) override {
    if (pushTalkEntry) pushTalkEntry(a, b);
  }
  bool SetFieldPointEnabled(u32 place, bool enable) override { return setFieldPointEnabled && setFieldPointEnabled(place, enable); }
  // Returns a writable address, so an assignment through it changes the entry's own storage. That
  // storage has to outlive the call and, to keep places apart, be indexed by place.
  u32* LastFieldPlace(u32 place) override { return lastFieldPlace ? lastFieldPlace(place) : nullptr; }
};

// Unset, the units do not react: nothing is swept, no positions are known and no command carries a
// rider. Serialising the spawn groups gives null as well, so save and load tests depend on filled
// entries.
struct RulesEventUnitsFake final : IBattleRulesEventUnits {
  bool (*sweepSpawnedTroop)(CTroop* troop, bool allHit) = nullptr;
  void (*wipeOutTroop)(CTroop* troop) = nullptr;
  bool (*spawnGroupPosition)(const SSpawnGroup* group, f32 out[2]) = nullptr;
  void (*warpSpawnGroup)(SSpawnGroup* group, f32 x, f32 z, f32 heading) = nullptr;
  bool (*commandCarriesRider)(const CAiCommand* command) = nullptr;
  void (*flagMountedTroopCharacter)(CTroop* troop) = nullptr;
  void (*setCommandGaugePercent)(CAiCommand* command, u32 percent) = nullptr;
  bool (*commandPosition)(const CAiCommand* command, f32 out[4]) = nullptr;
  void (*applyItemEffect)(CAiCommand* command, u32 item, i32 duration, bool deferred) = nullptr;
  u32 (*findOfficerTarget)(const COfficer* leader) = nullptr;
  u32 (*forceTallyFigure)(u32 figure, u32 force) = nullptr;
  void (*refreshForceOrders)() = nullptr;
  void (*resetAiCommands)() = nullptr;
  void (*resetSpawnGroups)() = nullptr;
  u8* (*writeSpawnGroups)(u8* out, u64 size) = nullptr;
  const u8* (*readSpawnGroups)(const u8* in, u64 size) = nullptr;

  bool SweepSpawnedTroop(CTroop* troop, bool allHit) override { return sweepSpawnedTroop && sweepSpawnedTroop(troop, allHit); }
  void WipeOutTroop(CTroop* troop) override {
    if (wipeOutTroop) wipeOutTroop(troop);
  }
  // Writes two floats, whereas CommandPosition below writes four. Array sizes in parameters are
  // not checked by the compiler, so an entry that writes four here would run past the caller's
  // array.
  bool SpawnGroupPosition(const SSpawnGroup* group, f32 out[2]) override { return spawnGroupPosition && spawnGroupPosition(group, out); }
  void WarpSpawnGroup(SSpawnGroup* group, f32 x, f32 z, f32 heading) override {
    if (warpSpawnGroup) warpSpawnGroup(group, x, z, heading);
  }
  bool CommandCarriesRider(const CAiCommand* command) override { return commandCarriesRider && commandCarriesRider(command); }
  void FlagMountedTroopCharacter(CTroop* troop) override {
    if (flagMountedTroopCharacter) flagMountedTroopCharacter(troop);
  }
  void SetCommandGaugePercent(CAiCommand* command, u32 percent) override {
    if (setCommandGaugePercent) setCommandGaugePercent(command, percent);
  }
  bool CommandPosition(const CAiCommand* command, f32 out[4]) override { return commandPosition && commandPosition(command, out); }
  void ApplyItemEffect(CAiCommand* command, u32 item, i32 duration, bool deferred) override {
    if (applyItemEffect) applyItemEffect(command, item, duration, deferred);
  }
  // 255 means that no target was found; a default of 0 would point at officer 0.
  u32 FindOfficerTarget(const COfficer* leader) override { return findOfficerTarget ? findOfficerTarget(leader) : 255; }  // none
  u32 ForceTallyFigure(u32 figure, u32 force) override { return forceTallyFigure ? forceTallyFigure(figure, force) : 0; }
  void RefreshForceOrders() override {
    if (refreshForceOrders) refreshForceOrders();
  }
  void ResetAiCommands() override {
    if (resetAiCommands) resetAiCommands();
  }
  void ResetSpawnGroups() override {
    if (resetSpawnGroups) resetSpawnGroups();
  }
  // Without an entry the result is null and not the incoming pointer, so a writer that continues
  // from the returned position needs the entry filled. The same holds for the reader below, and a
  // round trip needs the two to agree on the bytes.
  u8* WriteSpawnGroups(u8* out, u64 size) override { return writeSpawnGroups ? writeSpawnGroups(out, size) : nullptr; }
  const u8* ReadSpawnGroups(const u8* in, u64 size) override { return readSpawnGroups ? readSpawnGroups(in, size) : nullptr; }
};

// Stands for a HUD without a minimap, on which no fade is running and no portrait cut-in can
// start. Drawing calls are dropped.
struct RulesEventHudFake final : IBattleRulesEventHud {
  bool (*hasMinimap)() = nullptr;
  void (*addMinimapEntry)(u32 kind, u32 icon, f32 x, f32 z, i32 sideFlag) = nullptr;
  void (*clearMinimapRefresh)() = nullptr;
  void (*showHudPage)(u32 page) = nullptr;
  void (*addHudPageEntry)(f32 x, f32 z, u32 icon) = nullptr;
  u32 (*screenFadeState)() = nullptr;
  void (*screenFade)(bool fadeIn, f32 seconds) = nullptr;
  void (*showFieldMenuDisplay)() = nullptr;
  void (*showPopupPanel)(u32 a, u32 entry, u32 b, u32 c, u32 d, u32 e) = nullptr;
  bool (*startPortraitCutIn)(u32 person, const char* text, i32 voice, u32 officer) = nullptr;
  void (*closeCutInAfter)() = nullptr;
  void (*showRewardList)(u32 list) = nullptr;

  bool HasMinimap() override { return hasMinimap && hasMinimap(); }
  // The icon comes before the coordinates here but after them in AddHudPageEntry. As u32 and f32
  // convert into each other silently, a call with the wrong order would compile and place the
  // entry at the icon number.
  void AddMinimapEntry(u32 kind, u32 icon, f32 x, f32 z, i32 sideFlag) override {
    if (addMinimapEntry) addMinimapEntry(kind, icon, x, z, sideFlag);
  }
  void ClearMinimapRefresh() override {
    if (clearMinimapRefresh) clearMinimapRefresh();
  }
  void ShowHudPage(u32 page) override {
    if (showHudPage) showHudPage(page);
  }
  void AddHudPageEntry(f32 x, f32 z, u32 icon) override {
    if (addHudPageEntry) addHudPageEntry(x, z, icon);
  }
  // Not linked to ScreenFade: after a fade is requested this still reports none. A test that waits
  // for a fade to end has to script the state itself.
  u32 ScreenFadeState() override { return screenFadeState ? screenFadeState() : 0xFFFFFFFFu; }  // kScenarioFadeNone
  void ScreenFade(bool fadeIn, f32 seconds) override {
    if (screenFade) screenFade(fadeIn, seconds);
  }
  void ShowFieldMenuDisplay() override {
    if (showFieldMenuDisplay) showFieldMenuDisplay();
  }
  void ShowPopupPanel(u32 a, u32 entry, u32 b, u32 c, u32 d, u32 e) override {
    if (showPopupPanel) showPopupPanel(a, entry, b, c, d, e);
  }
  // False says that the cut-in did not start. A test of the accepted case returns true and copies
  // the text if it wants to compare it later.
  bool StartPortraitCutIn(u32 person, const char* text, i32 voice, u32 officer) override {
    return startPortraitCutIn && startPortraitCutIn(person, text, voice, officer);
  }
  void CloseCutInAfter() override {
    if (closeCutInAfter) closeCutInAfter();
  }
  void ShowRewardList(u32 list) override {
    if (showRewardList) showRewardList(list);
  }
};

// Gathers posted events and notices without delivering them. Nothing posted here triggers a
// follow-up, so a test sees exactly what the rules sent and must run any reaction itself.
struct RulesEventPostsFake final : IBattleRulesEventPosts {
  void (*postBattleEvent)(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) = nullptr;
  void (*appendNotice)(const SBattleNotice& notice) = nullptr;

  void PostBattleEvent(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) override {
    if (postBattleEvent) postBattleEvent(kind, queue, a, b, c, d);
  }
  // The notice comes by reference; a recorder that looks at it after the call has to store a copy.
  void AppendNotice(const SBattleNotice& notice) override {
    if (appendNotice) appendNotice(notice);
  }
};

// The fake of a role for a service struct under test: the fake the role
// already is, or else the role's own empty fake the role is pointed at, so
// set-ups fill single entries as they filled the struct.
template <class Fake, auto Role>
Fake& FakeRole(SBattleRulesServices& s) {
  // There is one static object per pair of fake type and role, and it lives until the program
  // ends, so the pointer stored in the struct stays valid and nobody has to free it. Two service
  // structs that use the same role share this object and its entries.
  static Fake fake;
  // A reference to the struct's own pointer, so that assigning to role further down changes the
  // struct and not a local copy.
  auto*& role = s.*Role;
  // A null role gives null from dynamic_cast too, so an empty role and a provider of another type
  // both go on to the attachment below. Once attached, the static fake is found here, and later
  // calls return it with its entries kept.
  if (auto* own = dynamic_cast<Fake*>(role)) return *own;  // a fixture's fake
  // Wipes the entries left from an earlier attachment. If a test sets progressBit and the next one
  // starts with the role null again, its first call gets progressBit as null. References taken
  // earlier see the wipe as well, since the object is the same.
  fake = Fake{};
  // Replaces whatever provider was there before; it is not kept, so a caller that wants it back
  // has to save the pointer first.
  role = &fake;
  return fake;
}
// Returns a reference so that setting an entry on the result reaches the attached fake. Storing
// the result in a plain auto variable makes a copy, and entries set on that copy are never called.
// The other helpers work the same way, each with its own role.
inline auto& ProgressFake(SBattleRulesServices& s) { return FakeRole<RulesProgressFake, &SBattleRulesServices::progress>(s); }
inline auto& MessageDataFake(SBattleRulesServices& s) {
  return FakeRole<RulesMessageDataFake, &SBattleRulesServices::messageData>(s);
}
inline auto& StoryFake(SBattleRulesServices& s) { return FakeRole<RulesStoryFake, &SBattleRulesServices::story>(s); }
inline auto& FieldEventsFake(SBattleRulesServices& s) {
  return FakeRole<RulesFieldEventsFake, &SBattleRulesServices::fieldEvents>(s);
}
inline auto& EventUnitsFake(SBattleRulesServices& s) {
  return FakeRole<RulesEventUnitsFake, &SBattleRulesServices::eventUnits>(s);
}
inline auto& EventHudFake(SBattleRulesServices& s) { return FakeRole<RulesEventHudFake, &SBattleRulesServices::eventHud>(s); }
inline auto& EventPostsFake(SBattleRulesServices& s) {
  return FakeRole<RulesEventPostsFake, &SBattleRulesServices::eventPosts>(s);
}
inline auto& EventStageFake(SBattleRulesServices& s) {
  return FakeRole<RulesEventStageFake, &SBattleRulesServices::eventStage>(s);
}
inline auto& PersonsFake(SBattleRulesServices& s) { return FakeRole<RulesPersonsFake, &SBattleRulesServices::persons>(s); }

}  // namespace test
