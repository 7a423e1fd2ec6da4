/*
 * Plays five service roles with one object, so a flow test can script the answers and then read
 * back the order of the calls. Install points five service slots at the same instance, and all the
 * roles work on one set of public fields. Commands append a line to the shared log, while getters
 * and polls answer without a trace. No job really runs: a count of polls plays its duration, and
 * the result fields decide whether it succeeds.
 */
#pragma once
// A field road that answers from fields and logs what the exploration
// states ask of it into the flow tests' shared log.
#include <string>

#include "game/session/flow_role_fakes.h"
#include "game/session/flow_services.h"
#include "game/session/flow_test_support.h"

namespace flowtest {

class FakeFieldRoad final : public IFlowFieldRoad,
                            public IFlowFieldGlobals,
                            public IFlowFieldCampaign,
                            public IFlowFieldOnline,
                            public IFlowFieldSound {
 public:
  // The field road and the roles filled with it.
  void Install(S_FLOW_SERVICES* services) {
    // The services hold plain pointers to this object, so it has to outlive their use.
    services->fieldRoad = this;
    services->fieldGlobals = this;
    services->fieldCampaign = this;
    services->fieldOnline = this;
    services->fieldSound = this;
  }
  u8 GetStatus() override { return status; }
  void SetStatusBits(u8 bits) override { status |= bits; }
  bool LoadField() override {
    Log("LoadField");
    // A failed load adds loadFailureStatus to the status bits; with its default of 0 the caller
    // sees only the false result.
    if (!loadResult) status |= loadFailureStatus;
    return loadResult;
  }
  void UnloadField() override { Log("UnloadField"); }
  void QueueUnloadJob() override {
    Log("QueueUnloadJob");
    // A new job restarts the count instead of adding to it: two jobs queued back to back with
    // jobFrames at 3 are busy for 3 questions, not 6.
    busyFrames = jobFrames;
  }
  void QueueContentsJob(u32 half) override {
    Log("QueueContents:" + std::to_string(half));
    busyFrames = jobFrames;
    // The failure bit stands from the moment of queuing, before the busy count has run out.
    if (contentsFail) status |= kStatusSetupFailed;
  }
  bool LoadContents() override {
    Log("LoadContents");
    return contentsResult;
  }
  void SetUpPlayerCharacters() override { Log("SetUpPlayers"); }
  void CloseLoadScreen() override { Log("CloseLoadScreen"); }
  // A queued job keeps the reads busy for `jobFrames` questions.
  bool IsBackReadBusy() override { return busyFrames > 0 && busyFrames-- > 0; }
  // Draws on the same counter as IsBackReadBusy: with busyFrames at 2, one question to each uses
  // it up and the third answer is false. The first test stops the count at 0.
  bool IsBackReadRunning() override { return busyFrames > 0 && busyFrames-- > 0; }
  void CancelBackReads() override { Log("CancelReads"); }
  void FlushBackReads() override { Log("FlushReads"); }

  u32 GetGameMode() override { return gameMode; }
  u64 GetBattleFlags() override { return flags; }
  void SetBattleFlags(u64 bits) override {
    Log("Flags:" + std::to_string(bits));
    flags |= bits;
  }
  u32 GetResultCode() override { return result; }
  void SetBattleResult(u32 code) override {
    Log("Result:" + std::to_string(code));
    // A result also raises the decided flag, without a Flags line in the log.
    flags |= kFlagDecided;
    result = code;
  }
  bool IsFieldResume() override { return resume; }
  void ClearFieldResume() override { Log("ClearResume"); }

  void BackupCampaign() override { Log("Backup"); }
  void RestoreCampaign() override { Log("Restore"); }
  u8 GetPendingBattleKind() override { return pendingKind; }
  u32 GetPendingBattleWar() override { return pendingWar; }
  u32 GetSavedWar() override { return savedWar; }
  u8 VisitWarEntry() override {
    Log("VisitWar");
    return warState;
  }
  void AdvanceGoalRow() override { Log("AdvanceGoalRow"); }
  bool IsStoryStepQuiet() override { return quietStep; }
  bool WriteSuspendData() override {
    Log("WriteSuspend");
    return true;
  }
  void ClearSuspendData() override { Log("ClearSuspend"); }

  bool LoadMenuGroups() override {
    Log("LoadGroups");
    return groupsLoad;
  }
  bool PollMenuGroups() override { return groupsPoll; }
  void UnloadMenuGroups() override { Log("UnloadGroups"); }
  void ReleaseKeptObject() override { Log("ReleaseKept"); }

  u32 GetOnlineStatus() override { return onlineStatus; }
  void SetOnlineStatusBits(u32 bits) override {
    Log("OnlineBits:" + std::to_string(bits));
    onlineStatus |= bits;
  }
  void SetLocalPlayerReady() override { Log("LocalReady"); }
  bool SendReady() override {
    Log("SendReady");
    return sendResult;
  }
  // Counts questions, not frames: peerReadyAfter at 2 answers false, false, then true. The count
  // runs on below zero, so the answer stays true, and AreNetPlayersReady takes from the same
  // count.
  bool IsPeerReady() override { return peerReadyAfter-- <= 0; }
  bool AreNetPlayersReady() override { return peerReadyAfter-- <= 0; }
  bool SendReadyMessage() override {
    Log("SendReadyMessage");
    return sendResult;
  }

  void PauseAllSound(bool withVoice) override { Log(std::string("PauseAll:") + (withVoice ? "1" : "0")); }
  void PauseEffectsAndVoice() override { Log("PauseEffects"); }
  void ResumeEffectsAndVoice() override { Log("ResumeEffects"); }

  u8 status = 0;
  bool loadResult = true;
  u8 loadFailureStatus = 0;
  int jobFrames = 0;
  int busyFrames = 0;
  bool contentsFail = false;
  bool contentsResult = true;
  u32 gameMode = 1;
  u64 flags = 0;
  u32 result = 8;
  bool resume = false;
  u8 pendingKind = 0;
  u32 pendingWar = 0;
  u32 savedWar = 13;
  u8 warState = 1;
  bool quietStep = false;
  bool groupsLoad = true;
  bool groupsPoll = true;
  u32 onlineStatus = 0;
  bool sendResult = true;
  int peerReadyAfter = 0;
};

// The field states' music and full-pause resume, logged beside the field
// road's calls.
inline void LogFieldSound(::test::FlowSoundFake& sound) {
  // The lambdas capture nothing, so they stay valid for as long as the sound fake holds them.
  sound.playBgm = [](u32 track) { Log("Bgm:" + std::to_string(track)); };
  sound.resumeAllSound = [](bool keepMuted) { Log(std::string("ResumeAll:") + (keepMuted ? "1" : "0")); };
}

}  // namespace flowtest
