/*
 * Gives the in-battle state a host with no engine behind it: actions append lines to one log, and
 * queries hand back public fields. RunFrame, RunCharacterPass and RunFilmedWorld pass the object
 * itself to the session's own ordering functions, so the steps those make on it land in the same
 * log as the state's direct calls. Actions leave the answers alone, apart from field event flags
 * and the story step, so a test that needs an answer to change between calls must change the field
 * itself. Nothing here empties the log; entries pile up for the life of the object.
 */
#pragma once
// A battle for the in-battle state's tests: every call the state makes into
// the battle's systems is noted by name with its arguments; queries answer
// the fields the test sets.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/session/battle_frame_order.h"
#include "game/session/states/in_battle_host.h"

namespace test {

class CFakeBattle final : public IInBattleHost {
 public:
  // One entry per noted call: the name, then each argument after a single space, so
  // WarpEscort(12.5f, -3.0f) gives "WarpEscort 12.5 -3". Entries stand in call order, so comparing
  // indices tells which call came first.
  std::vector<std::string> log;

  // Every noted call whose name starts with `prefix`, in order.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the front, which makes this a prefix
    // test. A prefix may take in more than one name: "UpdateField" gathers UpdateFieldEvents and
    // UpdateFieldHud. An empty prefix returns the whole log.
    for (const std::string& e : log)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  // Compares the entire entry, arguments included. After StartCameras(true) the log holds
  // "StartCameras 1", so Has("StartCameras") is false.
  bool Has(const std::string& entry) const {
    for (const std::string& e : log)
      if (e == entry) return true;
    return false;
  }

  // ---- special answers
  u32 pressed[2] = {};
  std::map<u32, SBattleGalleryEntry> gallery;
  bool hasEscort = false;
  f32 escortX = 0.0f, escortZ = 0.0f;
  IEscortGround* ground = nullptr;
  u8 fieldEventFlags[32] = {};
  SBattleStoryStep stepBefore, stepAfter;
  // The answer AdvanceStoryStep gives, whereas advancedStory records that it was called. The two
  // are independent, so a test can have the call answer false and still see that it was made.
  bool storyAdvanced = false;
  bool advancedStory = false;
  const char* unlockText = nullptr;
  std::vector<u8> logRecord;

  u32 PressedWord(u32 player) override { return player < 2 ? pressed[player] : 0; }
  // On a miss *out keeps whatever the caller had in it, so the entry means something only after a
  // true return.
  bool GalleryEntry(u32 id, SBattleGalleryEntry* out) override {
    auto it = gallery.find(id);
    if (it == gallery.end()) return false;
    *out = it->second;
    return true;
  }
  // The coordinates are written even when hasEscort is false; the return value alone tells whether
  // there is an escort.
  bool FindEscort(f32* x, f32* z) override {
    *x = escortX;
    *z = escortZ;
    return hasEscort;
  }
  IEscortGround* EscortGround() override { return ground; }
  u8 FieldEventFlag(u32 index) override { return index < 32 ? fieldEventFlags[index] : 0; }
  // Leaves no log entry, so a test checks the write through fieldEventFlags. Indices of 32 and
  // above are dropped, and reading them gives 0.
  void SetFieldEventFlag(u32 index, u8 value) override {
    if (index < 32) fieldEventFlags[index] = value;
  }
  // Switches from stepBefore to stepAfter once AdvanceStoryStep has been called, even if that call
  // answered false. A test of the false case should fill stepAfter with what the state is to see
  // then.
  SBattleStoryStep CurrentStoryStep() override { return advancedStory ? stepAfter : stepBefore; }
  bool AdvanceStoryStep() override {
    advancedStory = true;
    return storyAdvanced;
  }
  const char* UnlockListText() override { return unlockText; }
  void PushLogEntry(const u8* record, u32 size) override {
    // Copies the bytes, so the caller's buffer need not outlive the call. Each call replaces the
    // previous record: two calls leave two log entries but only the second record.
    logRecord.assign(record, record + size);
    Note("PushLogEntry");
  }

  bool BindBattleViews() override {
    Note("BindBattleViews");
    return true;
  }
  // The session's frame order over this battle's noted steps.
  SBattleFrameStep RunFrame(const SBattleFrame& frame) override { return RunBattleFrame(*this, frame); }
  // Both parameters are f32, so swapping them would still compile; the scaled time comes first
  // here.
  void RunCharacterPass(f32 scaled, f32 seconds) override { RunBattleCharacterPass(*this, scaled, seconds); }
  void RunFilmedWorld(f32 step) override { RunFilmedBattleWorld(*this, step); }
  void AdvanceShaderTime(f32 seconds) { Note("AdvanceShaderTime", seconds); }
  // A field ending in Answer is what the method next to it returns. Where the method also notes
  // itself, the entry is written whatever the answer, so failing answers can be tested together
  // with the call that got them.
  EHudStart startHudAnswer = EHudStart::kStarted;
  EHudStart StartHud() override { Note("StartHud"); return startHudAnswer; }
  void ChooseBattleMusic(bool resuming, bool play) override { Note("ChooseBattleMusic", resuming, play); }
  void SetSkyParams() override { Note("SetSkyParams"); }
  bool stageHasStartEventAnswer = false;
  bool StageHasStartEvent() override { return stageHasStartEventAnswer; }
  bool startBattleSoundAnswer = true;
  bool StartBattleSound() override { Note("StartBattleSound"); return startBattleSoundAnswer; }
  // Separate from hasFieldEventManagerAnswer: a successful EnsureFieldEventManager does not make
  // HasFieldEventManager true.
  bool ensureFieldEventManagerAnswer = true;
  bool EnsureFieldEventManager() override { Note("EnsureFieldEventManager"); return ensureFieldEventManagerAnswer; }
  void SetupBattleInput() override { Note("SetupBattleInput"); }
  void WarpEscort(f32 x, f32 z) override { Note("WarpEscort", x, z); }
  void OpenFieldMenu(bool postStartEvent) override { Note("OpenFieldMenu", postStartEvent); }
  void UpdateProgress() override { Note("UpdateProgress"); }
  void StartCameras(bool placePlayer) override { Note("StartCameras", placePlayer); }
  void FinishEnter() override { Note("FinishEnter"); }
  void WaitAndKickLoads() override { Note("WaitAndKickLoads"); }
  bool loadHoldSetAnswer = false;
  bool LoadHoldSet() override { return loadHoldSetAnswer; }
  bool drainLoadQueueAnswer = false;
  bool DrainLoadQueue() override { return drainLoadQueueAnswer; }
  void EndSpecialPostEffect() override { Note("EndSpecialPostEffect"); }
  void BeginSpecialPostEffectIfLeader() override { Note("BeginSpecialPostEffectIfLeader"); }
  // All bits set is the largest u64, so by default no "less than" check against a needed size can
  // succeed. A test of low memory has to lower it.
  u64 largestFreeBlockAnswer = ~u64{0};
  u64 LargestFreeBlock() override { return largestFreeBlockAnswer; }
  bool releaseIdleTroopsAnswer = false;
  bool ReleaseIdleTroops() override { return releaseIdleTroopsAnswer; }
  void SaveFieldEventQueue() override { Note("SaveFieldEventQueue"); }
  void StoreSceneMusic() override { Note("StoreSceneMusic"); }
  bool storeBattleSnapshotAnswer = true;
  bool StoreBattleSnapshot() override { Note("StoreBattleSnapshot"); return storeBattleSnapshotAnswer; }
  void StorePlayingMusicGroup() override { Note("StorePlayingMusicGroup"); }
  // One answer for every flag number, and SetGameFlag does not alter it. Code that reads two
  // different flags gets the same value for both.
  bool gameFlagAnswer = false;
  bool GameFlag(u32) override { return gameFlagAnswer; }
  void SetGameFlag(u32 flag) override { Note("SetGameFlag", flag); }
  void ShowPopup(u32 player, u32 entry) override { Note("ShowPopup", player, entry); }
  u32 hudNoticeWordAnswer = 0;
  u32 HudNoticeWord() override { return hudNoticeWordAnswer; }
  u32 playerCountAnswer = 1;
  u32 PlayerCount() override { return playerCountAnswer; }
  bool isAchievementLockedChapterAnswer = false;
  bool IsAchievementLockedChapter() override { return isAchievementLockedChapterAnswer; }
  void ShowPauseNotice() override { Note("ShowPauseNotice"); }
  void PlaySe(u32 id) override { Note("PlaySe", id); }
  bool fieldEventWindowOpenAnswer = false;
  bool FieldEventWindowOpen() override { return fieldEventWindowOpenAnswer; }
  bool fieldEventHasEntryAnswer = false;
  bool FieldEventHasEntry() override { return fieldEventHasEntryAnswer; }
  bool hasFieldEventManagerAnswer = false;
  bool HasFieldEventManager() override { return hasFieldEventManagerAnswer; }
  bool PushFieldEventEntry(u32 flagIndex) override {
    Note("PushFieldEventEntry", flagIndex);
    return true;
  }
  u32 fieldMenuPageStateAnswer = 0;
  u32 FieldMenuPageState() override { return fieldMenuPageStateAnswer; }
  bool fieldMenuBusyAnswer = false;
  bool FieldMenuBusy() override { return fieldMenuBusyAnswer; }
  void ClearPendingStoryScenes() override { Note("ClearPendingStoryScenes"); }
  i32 unlockCategoryAnswer = -1;
  i32 UnlockCategory() override { return unlockCategoryAnswer; }
  // The chapter argument is ignored, so every chapter gets this value.
  u32 unlockValueForChapterAnswer = 0;
  u32 UnlockValueForChapter(i32) override { return unlockValueForChapterAnswer; }
  u32 currentBattleIdAnswer = 0;
  u32 CurrentBattleId() override { return currentBattleIdAnswer; }
  void SetBattleClockFromStep() override { Note("SetBattleClockFromStep"); }
  bool autoNoticeAnswer = false;
  bool AutoNotice() override { return autoNoticeAnswer; }
  // Stays put when StepHudNotice or ResetHudNotice is called; a test that wants the notice to run
  // out sets the timer itself.
  f32 hudNoticeTimerAnswer = 1.0f;
  f32 HudNoticeTimer() override { return hudNoticeTimerAnswer; }
  void StepHudNotice(f32 frames) override { Note("StepHudNotice", frames); }
  u32 hudNoticeEntryAnswer = 0;
  u32 HudNoticeEntry() override { return hudNoticeEntryAnswer; }
  void ResetHudNotice() override { Note("ResetHudNotice"); }
  void PauseAllSound() override { Note("PauseAllSound"); }
  void SetPausedEffectLayers() override { Note("SetPausedEffectLayers"); }
  u32 playerCharacterAnswer = 1000;  // no achievement's character
  // Ignores the player index, so with two players both report the same character.
  u32 PlayerCharacter(u32) override { return playerCharacterAnswer; }
  i32 sequenceRecordAnswer = -1;
  i32 SequenceRecord() override { return sequenceRecordAnswer; }
  void UnlockAchievement(u32 id) override { Note("UnlockAchievement", id); }
  f32 worldTimeScaleAnswer = 1.0f;
  f32 WorldTimeScale() { return worldTimeScaleAnswer; }
  // The mask is logged in decimal like the other integers: seconds 0.5, scale 1 and mask 0x10 give
  // "AdvanceBattleClock 0.5 1 16".
  void AdvanceBattleClock(f32 seconds, f32 worldScale, u32 mask) { Note("AdvanceBattleClock", seconds, worldScale, mask); }
  void UpdateBattleView(f32 seconds) { Note("UpdateBattleView", seconds); }
  void UpdatePlayerViews(f32 seconds) { Note("UpdatePlayerViews", seconds); }
  void ApplyCameras() { Note("ApplyCameras"); }
  void UpdateSkyAndWeather(f32 seconds) { Note("UpdateSkyAndWeather", seconds); }
  void UpdateStage(f32 scaled) { Note("UpdateStage", scaled); }
  void UpdateEventsAndAi(f32 scaled) { Note("UpdateEventsAndAi", scaled); }
  // The time is dropped, so the entry is the bare name and Has matches it without an argument.
  // TrackRoutes does the same.
  void RunDelayedEventActions(f32) { Note("RunDelayedEventActions"); }
  void UpdateFieldEvents(f32 seconds) { Note("UpdateFieldEvents", seconds); }
  void UpdateBattleMusic(f32 factor) { Note("UpdateBattleMusic", factor); }
  void TrackRoutes(f32) { Note("TrackRoutes"); }
  void UpdateLateCharacters() { Note("UpdateLateCharacters"); }
  void SetupEffectViews(f32 scaled, f32 seconds) { Note("SetupEffectViews", scaled, seconds); }
  void SetFramePostEffectMode() { Note("SetFramePostEffectMode"); }
  void UpdateTimedPostEffects(f32 seconds) { Note("UpdateTimedPostEffects", seconds); }
  void SubmitRender() { Note("SubmitRender"); }
  void SubmitPlayerViews() { Note("SubmitPlayerViews"); }
  bool stepPopupMenusAnswer = false;
  // Leaves no log entry and drops its argument; a test can tell that it ran only by what the
  // caller does with the answer.
  bool StepPopupMenus(f32) { return stepPopupMenusAnswer; }
  void RestoreAfterPopup() { Note("RestoreAfterPopup"); }
  void KeepPopupMapping() { Note("KeepPopupMapping"); }
  void UpdateHud(f32 factor) { Note("UpdateHud", factor); }
  void StepFieldMenu(f32 factor) { Note("StepFieldMenu", factor); }
  void CloseFieldMenu() { Note("CloseFieldMenu"); }
  void UpdateFieldHud(f32 seconds) { Note("UpdateFieldHud", seconds); }
  void UpdateSubHud(f32 seconds) { Note("UpdateSubHud", seconds); }
  // The two flags are logged last, as 1 or 0, with player control before camera control.
  void UpdateCamerasAndTimers(f32 seconds, f32 scaled, bool playerControl, bool cameraControl) {
    Note("UpdateCamerasAndTimers", seconds, scaled, playerControl, cameraControl);
  }
  void UpdateModels(f32 seconds) { Note("UpdateModels", seconds); }
  bool directorPlayingAnswer = false;
  bool DirectorPlaying() { return directorPlayingAnswer; }
  bool eventHoldsCameraAnswer = false;
  bool EventHoldsCamera() { return eventHoldsCameraAnswer; }
  void SyncPlayerCameras() { Note("SyncPlayerCameras"); }
  void UpdateAiRoot(f32 step) { Note("UpdateAiRoot", step); }
  void UpdateEventCameras(f32 seconds) { Note("UpdateEventCameras", seconds); }
  // Logs seconds before scaled, the reverse of UpdateActionCameras and SetupEffectViews. For
  // seconds 0.5 and scaled 0.25 this gives "UpdateCharacters 0.5 0.25", while UpdateActionCameras
  // gives "UpdateActionCameras 0.25 0.5".
  void UpdateCharacters(f32 seconds, f32 scaled) { Note("UpdateCharacters", seconds, scaled); }
  void RefreshShadows() { Note("RefreshShadows"); }
  void UpdateActionCameras(f32 scaled, f32 seconds) { Note("UpdateActionCameras", scaled, seconds); }
  // The flag changes the name instead of adding 1 or 0 as Draw2D does, so With("Draw3D") returns
  // both kinds and Has("Draw3D") finds only the plain one.
  void Draw3D(bool field) override { Note(field ? "Draw3D field" : "Draw3D"); }
  void Draw2D(bool popupOpen) override { Note("Draw2D", popupOpen); }
  void Leave() override { Note("Leave"); }
  void Suspend() override { Note("Suspend"); }
  void EnterMapEventMode() override { Note("EnterMapEventMode"); }
  void EnterMapNormalMode() override { Note("EnterMapNormalMode"); }
  void ResumeProgress() override { Note("ResumeProgress"); }
  void ResumeBattle(u32 previousState) override { Note("ResumeBattle", previousState); }
  void ResetPlayerCamera() override { Note("ResetPlayerCamera"); }
  void PauseStageSounds() override { Note("PauseStageSounds"); }
  void ResumeStageSounds() override { Note("ResumeStageSounds"); }
  void PlayWaitingTrack() override { Note("PlayWaitingTrack"); }
  void SetFadeBlack() override { Note("SetFadeBlack"); }
  void FadeOutAllSound(u32 frames) override { Note("FadeOutAllSound", frames); }

 private:
  static std::string Text(f32 v) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 1.0f becomes "1" and 1.0f / 60
    // becomes "0.0166667". Expected entries must be spelled that way, and values that differ only
    // beyond six digits look equal. Its longest output fits easily in 32 characters.
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
  }
  // A pointer passed to Note would also land here, since it converts to bool, and be logged as "1"
  // or "0". Text needs its own overload before a string can be noted.
  static std::string Text(bool v) { return v ? "1" : "0"; }
  static std::string Text(u32 v) { return std::to_string(v); }
  static std::string Text(i32 v) { return std::to_string(v); }
  static std::string Text(u64 v) { return std::to_string(v); }
  template <class... Args>
  void Note(const char* name, Args... args) {
    // The fold below runs left to right, keeping the arguments in call order; with no arguments it
    // does nothing and the entry is the name alone.
    std::string entry = name;
    ((entry += " " + Text(args)), ...);
    log.push_back(entry);
  }
};

}  // namespace test
