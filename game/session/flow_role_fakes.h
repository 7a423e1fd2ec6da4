/*
 * Stands in for the flow states' role interfaces with structs of replaceable function pointers, so
 * a test scripts only the calls it cares about. An override checks its pointer, forwards the
 * arguments unchanged and otherwise returns a fixed fallback. The entries are plain function
 * pointers, so a lambda put there cannot capture and test state has to live in statics or globals.
 * FlowRoleFakes::Install blanks the whole set before it wires part of it into the services, so
 * entries are filled in after that call.
 */
#pragma once
// The flow states' roles as tests and benches fill them: each call goes to
// the entry of its name, and a null entry gives what the states do without
// the role. FlowRoleFakes holds one of each.
#include "game/hud/hud_services.h"
#include "game/session/flow_services.h"

namespace test {

// With no entries set, load and enter both succeed, so a state passes through the scene with
// nothing updated or drawn.
struct FlowEventScenesFake final : IFlowEventScenes {
  bool (*loadEventScene)(u32 event, u32 previousState) = nullptr;
  bool (*enterEventScene)(u32 event, u32 previousState, u32 synced) = nullptr;
  void (*updateEventScene)(f32 measuredStep) = nullptr;
  void (*drawEventScene)() = nullptr;
  void (*draw2DEventScene)() = nullptr;
  void (*leaveEventScene)() = nullptr;

  bool LoadEventScene(u32 event, u32 previousState) override {
    // Short-circuit form for a true fallback: a null entry makes the left side true and nothing is
    // called, while a set entry decides the answer itself. The `entry && entry(...)` form used
    // elsewhere falls back to false.
    return !loadEventScene || loadEventScene(event, previousState);
  }
  bool EnterEventScene(u32 event, u32 previousState, u32 synced) override {
    return !enterEventScene || enterEventScene(event, previousState, synced);
  }
  void UpdateEventScene(f32 measuredStep) override {
    if (updateEventScene) updateEventScene(measuredStep);
  }
  void DrawEventScene() override {
    if (drawEventScene) drawEventScene();
  }
  void Draw2DEventScene() override {
    if (draw2DEventScene) draw2DEventScene();
  }
  void LeaveEventScene() override {
    if (leaveEventScene) leaveEventScene();
  }
};

// The fallbacks differ by step: load answers false and prepare true. A blank fake therefore
// reports that no script could be loaded; a test that wants one running sets loadMovieScript
// first, and runMovieScript if run should ever answer true.
struct FlowMovieScriptFake final : IFlowMovieScript {
  bool (*loadMovieScript)(u32 script) = nullptr;
  bool (*prepareMovieScript)() = nullptr;
  bool (*runMovieScript)(u64 moviePosition, bool movieEnded) = nullptr;
  void (*releaseMovieScript)() = nullptr;

  bool LoadMovieScript(u32 script) override { return loadMovieScript && loadMovieScript(script); }
  bool PrepareMovieScript() override { return !prepareMovieScript || prepareMovieScript(); }
  bool RunMovieScript(u64 moviePosition, bool movieEnded) override {
    return runMovieScript && runMovieScript(moviePosition, movieEnded);
  }
  void ReleaseMovieScript() override {
    if (releaseMovieScript) releaseMovieScript();
  }
};

// Blank, this loads but does not enter: LoadTalkScene answers true and EnterTalkScene false, which
// the interface defines as a talk out of range. A test that wants the scene to run must set
// enterTalkScene.
struct FlowTalkSceneFake final : IFlowTalkScene {
  bool (*loadTalkScene)(u32 talk, u32 previousState, u32 p2, u32 p3, u32 p4) = nullptr;
  bool (*enterTalkScene)(u32 talk, u32 previousState) = nullptr;
  void (*updateTalkScene)(f32 measuredStep) = nullptr;
  void (*drawTalkScene)() = nullptr;
  void (*draw2DTalkScene)() = nullptr;
  void (*leaveTalkScene)() = nullptr;

  bool LoadTalkScene(u32 talk, u32 previousState, u32 p2, u32 p3, u32 p4) override {
    return !loadTalkScene || loadTalkScene(talk, previousState, p2, p3, p4);
  }
  bool EnterTalkScene(u32 talk, u32 previousState) override {
    return enterTalkScene && enterTalkScene(talk, previousState);
  }
  void UpdateTalkScene(f32 measuredStep) override {
    if (updateTalkScene) updateTalkScene(measuredStep);
  }
  void DrawTalkScene() override {
    if (drawTalkScene) drawTalkScene();
  }
  void Draw2DTalkScene() override {
    if (draw2DTalkScene) draw2DTalkScene();
  }
  void LeaveTalkScene() override {
    if (leaveTalkScene) leaveTalkScene();
  }
};

// A single entry receives the whole load, start, begin, update, draw and leave order, so it has to
// switch on `call` to tell the steps apart. Left null, it answers false to any of them.
struct FlowSceneScriptsFake final : IFlowSceneScripts {
  bool (*runSceneScriptStep)(u32 call, u32 script, f32 seconds) = nullptr;

  bool RunSceneScriptStep(u32 call, u32 script, f32 seconds) override {
    return runSceneScriptStep && runSceneScriptStep(call, script, seconds);
  }
};

struct FlowCampaignScreensFake final : IFlowCampaignScreens {
  bool (*loadCampaignScreen)(u32 state) = nullptr;
  bool (*enterCampaignScreen)(u32 state) = nullptr;
  void (*leaveCampaignScreen)(u32 state) = nullptr;
  void (*drawCampaignBackdrop)(u32 layer) = nullptr;
  // The pointer goes back to the caller as it is, so the entry should return a record that
  // outlives the call, such as a static one. The same holds for the text from getCampaignText.
  const SUiSpriteRecord* (*campaignBackdropSprite)() = nullptr;
  const char* (*getCampaignText)(u32 role) = nullptr;
  void (*stepCaptionBar)(f32 factor) = nullptr;
  void (*drawCaptionBar)(u32 layer) = nullptr;
  void (*hideCaptionBar)() = nullptr;
  void (*drawPopupPanel)(u32 layer) = nullptr;
  void (*termPopupPanel)() = nullptr;

  bool LoadCampaignScreen(u32 state) override { return !loadCampaignScreen || loadCampaignScreen(state); }
  bool EnterCampaignScreen(u32 state) override { return !enterCampaignScreen || enterCampaignScreen(state); }
  void LeaveCampaignScreen(u32 state) override {
    if (leaveCampaignScreen) leaveCampaignScreen(state);
  }
  void DrawCampaignBackdrop(u32 layer) override {
    if (drawCampaignBackdrop) drawCampaignBackdrop(layer);
  }
  const SUiSpriteRecord* CampaignBackdropSprite() override {
    return campaignBackdropSprite ? campaignBackdropSprite() : nullptr;
  }
  // A null entry gives a null text, which the interface treats as empty, so callers see the same
  // as with a missing text.
  const char* GetCampaignText(u32 role) override { return getCampaignText ? getCampaignText(role) : nullptr; }
  void StepCaptionBar(f32 factor) override {
    if (stepCaptionBar) stepCaptionBar(factor);
  }
  void DrawCaptionBar(u32 layer) override {
    if (drawCaptionBar) drawCaptionBar(layer);
  }
  void HideCaptionBar() override {
    if (hideCaptionBar) hideCaptionBar();
  }
  void DrawPopupPanel(u32 layer) override {
    if (drawPopupPanel) drawPopupPanel(layer);
  }
  void TermPopupPanel() override {
    if (termPopupPanel) termPopupPanel();
  }
};

struct FlowSoundFake final : IFlowSound {
  void (*stopBgm)(u32 fadeFrames) = nullptr;
  void (*resumeAllSound)(bool keepMuted) = nullptr;
  i32 (*playingBgmTrack)() = nullptr;
  void (*playBgm)(u32 track) = nullptr;
  void (*playSe)(u32 id) = nullptr;

  void StopBgm(u32 fadeFrames) override {
    if (stopBgm) stopBgm(fadeFrames);
  }
  void ResumeAllSound(bool keepMuted) override {
    // The one fallback in this set that acts instead of doing nothing: without an entry the HUD's
    // resume runs and keepMuted is dropped. A test that must not reach the HUD, or that checks
    // keepMuted, sets this entry.
    if (resumeAllSound)
      resumeAllSound(keepMuted);
    else
      hud::ResumeAllSound();
  }
  // Silence is -1 and not 0, because the value is track x 10 + variant and 0 would read as track
  // 0, variant 0.
  i32 PlayingBgmTrack() override { return playingBgmTrack ? playingBgmTrack() : -1; }
  void PlayBgm(u32 track) override {
    if (playBgm) playBgm(track);
  }
  void PlaySe(u32 id) override {
    if (playSe) playSe(id);
  }
};

struct FlowBattleDataFake final : IFlowBattleData {
  // The scenario S_FLOW_SERVICES states for a null battleData role; the two must stay equal for a
  // blank fake to behave like an absent one.
  static constexpr u32 kNoScenario = 365;
  u32 (*battleGameMode)() = nullptr;
  u32 (*battleScenario)() = nullptr;
  bool (*takeDiscardReport)() = nullptr;
  void (*prepareBattleResume)(u32 gameMode) = nullptr;
  bool (*isCaptureValid)() = nullptr;
  void (*createCaptureSurface)() = nullptr;
  void (*flushBackReads)() = nullptr;
  u32 (*savedFieldEventCount)() = nullptr;
  void (*resetFieldNotices)() = nullptr;

  u32 BattleGameMode() override { return battleGameMode ? battleGameMode() : 0; }
  u32 BattleScenario() override { return battleScenario ? battleScenario() : kNoScenario; }
  // The fake keeps no bit to clear. An entry that returns a constant true reports a discard on
  // every call, so one meant to fire once has to reset its own flag.
  bool TakeDiscardReport() override { return takeDiscardReport && takeDiscardReport(); }
  void PrepareBattleResume(u32 gameMode) override {
    if (prepareBattleResume) prepareBattleResume(gameMode);
  }
  bool IsCaptureValid() override { return isCaptureValid && isCaptureValid(); }
  void CreateCaptureSurface() override {
    if (createCaptureSurface) createCaptureSurface();
  }
  void FlushBackReads() override {
    if (flushBackReads) flushBackReads();
  }
  u32 SavedFieldEventCount() override { return savedFieldEventCount ? savedFieldEventCount() : 0; }
  void ResetFieldNotices() override {
    if (resetFieldNotices) resetFieldNotices();
  }
};

struct FlowStoryFake final : IFlowStory {
  bool (*getPendingEntry)(S_PENDING_STORY_ENTRY* entry) = nullptr;
  bool (*getStoredChapterBytes)(i32 category, u8* first, u8* second) = nullptr;
  void (*storeChapterBytes)(i32 category, u8 first, u8 second) = nullptr;
  void (*commitWarEntry)() = nullptr;
  void (*commitBattleEntry)() = nullptr;
  bool (*applyStoredSelection)() = nullptr;
  bool (*hasStageResultEvent)() = nullptr;
  void (*setWarIntroduction)(u32 war, u32 event) = nullptr;

  // On the false fallback `entry` is not written, so its contents mean something only after a true
  // answer.
  bool GetPendingEntry(S_PENDING_STORY_ENTRY* entry) override { return getPendingEntry && getPendingEntry(entry); }
  bool GetStoredChapterBytes(i32 category, u8* first, u8* second) override {
    // As with the pending entry, false leaves both bytes as the caller had them.
    return getStoredChapterBytes && getStoredChapterBytes(category, first, second);
  }
  void StoreChapterBytes(i32 category, u8 first, u8 second) override {
    if (storeChapterBytes) storeChapterBytes(category, first, second);
  }
  void CommitWarEntry() override {
    if (commitWarEntry) commitWarEntry();
  }
  void CommitBattleEntry() override {
    if (commitBattleEntry) commitBattleEntry();
  }
  // Falls back to true because false means the stored selection's battle could not be set up,
  // which would send a blank fake down the failure path.
  bool ApplyStoredSelection() override { return !applyStoredSelection || applyStoredSelection(); }
  bool HasStageResultEvent() override { return hasStageResultEvent && hasStageResultEvent(); }
  void SetWarIntroduction(u32 war, u32 event) override {
    if (setWarIntroduction) setWarIntroduction(war, event);
  }
};

// Left blank, push and pop both answer false, so the header queue looks full and empty at once. A
// test that passes headers through supplies both entries over a queue of its own.
struct FlowBattleCutsceneFake final : IFlowBattleCutscene {
  bool (*pushCutsceneHeader)(const SCutsceneHeader& header) = nullptr;
  bool (*popCutsceneHeader)(SCutsceneHeader* out) = nullptr;
  void (*showWorldCharacters)(bool shown) = nullptr;
  void (*beginCutsceneScene)() = nullptr;
  void (*placeCutsceneListener)() = nullptr;
  void (*endCutsceneScene)() = nullptr;
  void (*updateCutsceneMusic)(f32 factor) = nullptr;

  bool PushCutsceneHeader(const SCutsceneHeader& header) override {
    // The header arrives by reference, so an entry that queues it should store a copy and not its
    // address.
    return pushCutsceneHeader && pushCutsceneHeader(header);
  }
  bool PopCutsceneHeader(SCutsceneHeader* out) override { return popCutsceneHeader && popCutsceneHeader(out); }
  void ShowWorldCharacters(bool shown) override {
    if (showWorldCharacters) showWorldCharacters(shown);
  }
  void BeginCutsceneScene() override {
    if (beginCutsceneScene) beginCutsceneScene();
  }
  void PlaceCutsceneListener() override {
    if (placeCutsceneListener) placeCutsceneListener();
  }
  void EndCutsceneScene() override {
    if (endCutsceneScene) endCutsceneScene();
  }
  void UpdateCutsceneMusic(f32 factor) override {
    if (updateCutsceneMusic) updateCutsceneMusic(factor);
  }
};

// Holds the fakes by value while the services get bare pointers to them, so this object must
// outlive any use of the services it was installed in.
struct FlowRoleFakes {
  FlowEventScenesFake eventScenes;
  FlowMovieScriptFake movieScript;
  FlowTalkSceneFake talkScene;
  FlowSceneScriptsFake sceneScripts;
  FlowCampaignScreensFake campaignScreens;
  FlowSoundFake sound;
  FlowBattleDataFake battleData;
  FlowStoryFake story;
  FlowBattleCutsceneFake cutscene;

  // Every entry back to null and the roles whose absence the states only
  // skip installed in `services` (the rest of it untouched); the movie
  // script, the talk scene and the scene scripts change a state's road when
  // they are missing, so a test installs those itself.
  void Install(S_FLOW_SERVICES* services) {
    // Assigning a default-constructed fake returns its pointers to their null initialisers without
    // moving the object, so addresses handed out by an earlier Install stay valid.
    eventScenes = {};
    movieScript = {};
    talkScene = {};
    sceneScripts = {};
    campaignScreens = {};
    sound = {};
    battleData = {};
    story = {};
    cutscene = {};
    // Six of the nine roles are wired here. A talkScene pointer set by an earlier test, for
    // example, survives this call, and if it points at this set's fake it now reaches a blank one
    // whose enter answers false.
    services->eventScenes = &eventScenes;
    services->campaignScreens = &campaignScreens;
    services->sound = &sound;
    services->battleData = &battleData;
    services->story = &story;
    services->cutscene = &cutscene;
  }
};

// The one set the tests of a binary share (unity builds join their files).
inline FlowRoleFakes s_flowFakes;

}  // namespace test
