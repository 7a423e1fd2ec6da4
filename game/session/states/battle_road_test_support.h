/*
 * Stands in for four of the flow services with one object, so calls made through different roles
 * land in one log in the order they came. A test sets the public fields first; the states' calls
 * then read them, and a few count down: the queued job, the load commands and the wait for a full
 * indicator. Those counters move per call and not per frame, so a state that asks twice in one
 * update uses up two. Plain queries leave no log entry.
 */
#pragma once
// A battle road that answers from fields and logs what the states ask of it
// into the flow tests' shared log.
#include <string>

#include "game/session/flow_services.h"
#include "game/session/flow_test_support.h"

namespace flowtest {

class FakeBattleRoad final : public IFlowBattleRoad,
                             public IFlowLoadScreen,
                             public IFlowBattleMusic,
                             public IFlowProgress {
 public:
  // The battle road and the roles filled with it.
  void Install(S_FLOW_SERVICES* services) {
    // The table keeps bare pointers to this object, so the fake has to outlive their use. Roles
    // other than these four stay as they were.
    services->battleRoad = this;
    services->loadScreen = this;
    services->battleMusic = this;
    services->progress = this;
  }
  u8 GetStatus() override { return status; }
  void MarkSetupFailed() override { status |= kStatusSetupFailed; }
  bool PreloadCommon() override {
    Log("PreloadCommon");
    // A failed preload adds the chosen bits to those already in the status. With
    // preloadFailureStatus left at 0 it fails by its return value alone.
    if (!preloadResult) status |= preloadFailureStatus;
    return preloadResult;
  }
  bool LoadBattle() override {
    Log("LoadBattle");
    if (!loadResult) status |= loadFailureStatus;
    return loadResult;
  }
  void UnloadBattle() override { Log("UnloadBattle"); }
  void QueueSetup() override {
    Log("QueueSetup");
    // The length is copied at queuing: with 2, the next two questions answer running and the third
    // does not. Queuing again starts the count over.
    jobFrames = setupJobFrames;
  }
  void QueueResourceSetup() override {
    Log("QueueResourceSetup");
    jobFrames = setupJobFrames;
    // The failure bit is up from the moment of queuing, even if the job still counts as running.
    if (resourceSetupFails) status |= kStatusSetupFailed;
  }
  // A queued job runs for `setupJobFrames` questions.
  bool IsBackgroundJobRunning() override { return jobFrames > 0 && jobFrames-- > 0; }
  void PreparePlayerModels() override { Log("PreparePlayerModels"); }
  bool SetUpField() override {
    Log("SetUpField");
    return setUpFieldResult;
  }
  u32 GetRequestId() override { return requestId; }
  u64 GetBattleFlags() override { return battleFlags; }
  void PostNetError(u32 code) override { Log("NetError:" + std::to_string(code)); }
  void ClearResumeFromSave() override { Log("ClearResumeFromSave"); }
  void KickLoads() override {
    Log("KickLoads");
    // A kick uses up one command, so with loadCommands at 3 HasLoadCommand turns false after the
    // third kick.
    if (loadCommands > 0) --loadCommands;
  }
  bool HasLoadCommand() override { return loadCommands > 0; }
  void ClearLoadQueue() override {
    Log("ClearLoadQueue");
    loadCommands = 0;
  }
  void SetLoadHold(bool hold) override { Log(std::string("LoadHold:") + (hold ? "1" : "0")); }
  void ResetLoadingIndicator() override { Log("IndicatorReset"); }
  void ResetLoadingProgress(i32 total) override { Log("ProgressReset:" + std::to_string(total)); }
  i32 GetLoadingProgressCount() override { return progressCount; }
  // With fullAfter at 2 the answers are false, false, true; at the default 0 the first question
  // already finds it full.
  bool IsLoadingIndicatorFull() override { return fullAfter-- <= 0; }
  void OpenLoadScreen(u32 mode) override { Log("OpenLoadScreen:" + std::to_string(mode)); }
  bool LoadScreenHasPage() override { return hasPage; }
  void DrawLoadScreen(f32, u32 layer) override { Log("LoadScreenDraw:" + std::to_string(layer)); }
  void ShowCaptionMessage(u32 message) override { Log("Caption:" + std::to_string(message)); }
  // The lowest bit alone picks the slot, which keeps the index inside the two entries: slot 2
  // reads entry 0.
  i32 GetBattleTrack(u32 slot) override { return tracks[slot & 1]; }
  void ClearBattleTrack(u32 slot) override { tracks[slot & 1] = -1; }
  bool LoadReservedTrack(i32 track) override {
    Log("LoadReservedTrack:" + std::to_string(track));
    return reservedLoads;
  }
  bool SelectTrack(i32 track) override {
    Log("SelectTrack:" + std::to_string(track));
    return selectAccepts;
  }
  i32 GetPlayingBgmGroup() override { return playingGroup; }
  bool IsGameDataReady() override { return dataReady; }
  bool IsStoryPending() override { return storyPending; }
  void ResetStageResultState() override { Log("ResetStageResult"); }
  void SetStageResultFlag(u32 bit) override { Log("StageResultFlag:" + std::to_string(bit)); }
  void SelectWar(u32 war) override {
    Log("SelectWar:" + std::to_string(war));
    selectedWar = war;
  }
  u32 GetSelectedWar() override { return selectedWar; }

  u8 status = 0;
  u32 selectedWar = 13;
  bool preloadResult = true;
  u8 preloadFailureStatus = 0;
  bool loadResult = true;
  u8 loadFailureStatus = 0;
  int setupJobFrames = 0;
  int jobFrames = 0;
  bool resourceSetupFails = false;
  bool setUpFieldResult = true;
  u32 requestId = 246;
  u64 battleFlags = 0;
  int loadCommands = 0;
  i32 progressCount = 0;
  int fullAfter = 0;
  bool hasPage = false;
  // ClearBattleTrack writes the same -1, so both slots start out cleared.
  i32 tracks[2] = {-1, -1};
  bool reservedLoads = true;
  bool selectAccepts = true;
  i32 playingGroup = -1;
  bool dataReady = true;
  bool storyPending = false;
};

}  // namespace flowtest
