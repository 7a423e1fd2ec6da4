// The battle road over the battle main object (game/battle/rules), the game
// resource manager, the background reads, the UI's loading indicator and
// caption bar, the music player and the progress data.
#include "game/session/adapters/battle_road.h"
#include "game/session/adapters/loading_tips.h"

#include "game/session/battle_session.h"
#include "game/session/flow_services.h"
#include "game/session/sequence_queue.h"
#include "engine/core/back_read.h"
#include "game/audio/bgm_player.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_table.h"
#include "game/data/progress_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "game/data/progress_queries.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/event/field/field_event_queue.h"
#include "game/menu/system/loading_tips_screen.h"
#include "game/online/net_connect_dialog.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/loading_screen.h"

namespace {

constexpr u32 kWarListCount = 13;  // war numbers (chapter lists) 0-12

// One object over the battle main object carries the battle road and the
// roles filled with it.
class CBattleRoad final : public IFlowBattleRoad,
                          public IFlowLoadScreen,
                          public IFlowBattleMusic,
                          public IFlowProgress {
 public:
  u8 GetStatus() override { return g_pBattleMain ? g_pBattleMain->m_loadErrors : 0; }
  void MarkSetupFailed() override {
    if (g_pBattleMain) g_pBattleMain->m_loadErrors |= CBattleMain::kLoadErrorStep;
  }
  bool PreloadCommon() override { return BeginBattleLoad() && PreloadBattleTexts(); }
  bool LoadBattle() override {
    if (!g_pBattleMain) return false;
    (void)CBattleSession::Begin(g_pBattleMain);
    return g_BattleGlobals.gameMode == 0 ? LoadScenarioBattle(g_pBattleMain) : LoadEventBattle(g_pBattleMain);
  }
  void UnloadBattle() override {
    if (g_pBattleMain) FlushAndUnloadBattle(g_pBattleMain);
  }
  // A job the manager refuses can never report: the set-up counts as failed.
  void QueueSetup() override {
    if (!QueueBattlePostLoad(false)) MarkSetupFailed();
  }
  void QueueResourceSetup() override {
    if (!QueueBattleCompletion()) MarkSetupFailed();
  }
  bool IsBackgroundJobRunning() override { return IsBattleJobPending() || (g_pBackReadMgr && g_pBackReadMgr->HasJobs()); }
  void PreparePlayerModels() override {
    if (g_pBattleMain) (void)LoadCustomCharacterModels(g_pBattleMain);
  }
  bool SetUpField() override { return g_pBattleMain && StartBattle(g_pBattleMain); }
  u32 GetRequestId() override { return g_BattleGlobals.requestId; }
  u64 GetBattleFlags() override { return g_BattleGlobals.flags; }
  void PostNetError(u32 code) override { SetNetError(code); }
  void ClearResumeFromSave() override { g_BattleGlobals.resumeFromSuspend = 0; }

  void KickLoads() override {
    if (g_pGameResourceManager) (void)g_pGameResourceManager->KickLoad();
  }
  bool HasLoadCommand() override {
    const CResourceLoadQueue* queue = g_pGameResourceManager ? g_pGameResourceManager->GetLoadQueue() : nullptr;
    return queue && queue->HasCommand();
  }
  // Every command not yet started is dropped; a command whose job runs
  // keeps its record until the job completes (freeing it under the job would
  // hand the record to the next push while the job still reads it). With the
  // hold set nothing new starts.
  void ClearLoadQueue() override {
    if (CResourceLoadQueue* queue = g_pResourceLoadQueue) (void)queue->CancelQueued();
  }
  void SetLoadHold(bool hold) override {
    if (g_pGameResourceManager) g_pGameResourceManager->SetQueueHold(hold);
  }

  void ResetLoadingIndicator() override {
    if (g_pLoadingScreen) g_pLoadingScreen->Reset();
  }
  void ResetLoadingProgress(i32 total) override {
    if (g_pLoadingScreen) g_pLoadingScreen->ResetWithValue(total);
  }
  i32 GetLoadingProgressCount() override { return g_pLoadingScreen ? g_pLoadingScreen->total.load() : 0; }
  bool IsLoadingIndicatorFull() override { return !g_pLoadingScreen || g_pLoadingScreen->IsFull(); }
  // The resource manager's loading tips screen: glossary terms for a
  // battle, the pop-up tips seen for a field.
  void OpenLoadScreen(u32 mode) override {
    if (CLoadingTipsScreen* screen = adapters::LoadingTipsScreen()) {
      screen->mode = mode == kLoadScreenGlossary ? CLoadingTipsScreen::kModeGlossary
                                                               : CLoadingTipsScreen::kModePopups;
      screen->OpenWithParam(0);
    }
  }
  bool LoadScreenHasPage() override {
    const CLoadingTipsScreen* screen = adapters::LoadingTipsScreen();
    return screen && screen->HasTips();
  }
  void DrawLoadScreen(f32 factor, u32 layer) override {
    if (CLoadingTipsScreen* screen = adapters::LoadingTipsScreen()) {
      screen->Step(factor);
      screen->Render(layer);
    }
  }
  void ShowCaptionMessage(u32 message) override {
    if (!g_pCaptionBar) return;
    g_pCaptionBar->messageId = CCaptionBar::kNoMessage;
    g_pCaptionBar->SetMessage(message);
  }

  i32 GetBattleTrack(u32 slot) override {
    return slot == kReservedTrack ? g_BattleGlobals.bgmTrackA : g_BattleGlobals.bgmTrackB;
  }
  void ClearBattleTrack(u32 slot) override { (slot == kReservedTrack ? g_BattleGlobals.bgmTrackA : g_BattleGlobals.bgmTrackB) = -1; }
  bool LoadReservedTrack(i32 track) override {
    return g_pBgmPlayer && track >= 0 && g_pBgmPlayer->PrepareExtraTrack(static_cast<u32>(track));
  }
  bool SelectTrack(i32 track) override {
    return g_pBgmPlayer && track >= 0 && g_pBgmPlayer->SelectTrack(static_cast<u32>(track));
  }
  i32 GetPlayingBgmGroup() override { return ::GetPlayingBgmGroup(); }

  bool IsGameDataReady() override { return ::IsGameDataReady(); }
  bool IsStoryPending() override { return (g_ProgressData.m_chapterFlags & kStoryScenesPending) != 0; }
  void ResetStageResultState() override { ::ResetStageResultState(); }
  void SetStageResultFlag(u32 bit) override {
    if (bit < 64) GetStageResultState().flags |= u64{1} << bit;
  }
  // The war number (the stage-result state's chapter list) comes from a
  // record or the save: past the last list is none. Its wars' weather and
  // periods follow.
  void SelectWar(u32 war) override { SelectChapter(war < kWarListCount ? static_cast<i32>(war) : -1); }
  u32 GetSelectedWar() override {
    const i32 war = GetStageResultState().chapter;
    return war >= 0 && war < static_cast<i32>(kWarListCount) ? static_cast<u32>(war) : kWarListCount;
  }
};

}  // namespace

namespace adapters {

namespace {
constexpr u32 kNoChara = 70;
constexpr u32 kNoUnlockValue = 365;
constexpr u32 kStageEntryHandedOver = 2;
}  // namespace

bool CommitWarEntry() {
  SStageResultState& stage = GetStageResultState();
  // The war the war page remembered (outside input once saved): only a war entry.
  const i32 war = g_BattleEntryState.selectedWar;
  if (war >= 0 && war < static_cast<i32>(CWarRecordData::kWarCount)) {
    stage.war = war;
    // The pair the character page confirmed into the war's progress record.
    const S_WAR_PROGRESS& progress = g_WarRecordData.m_wars[war];
    for (u32 k = 0; k < 2; ++k) stage.characters[k] = progress.charas[k] < kNoChara ? progress.charas[k] : kNoChara;
  }
  stage.entryStep = kStageEntryHandedOver;
  return StartStageBattle();
}

void CommitBattleEntry() {
  ClearSequenceRequests();
  const u32 kind = g_BattleEntryState.sequenceParameter;
  // An unlock-list entry chosen on the way out names the sequence; none
  // keeps the current one.
  if (kind < kUnlockListEntries) {
    const u32 id = GetUnlockValueForChapter(kind);
    if (id != kNoUnlockValue) g_SequenceState.currentId = id;
  }
  g_BattleEntryState.sequenceParameter = kNoChara;
}

namespace {

// The story states' calls: the pending battle entry, the sequence records'
// chapter bytes, the wars' introduction events and the battle-entry commits.
class CFlowStory final : public IFlowStory {
 public:
  // The pending battle entry: the progress data's kind byte (0 a chapter's
  // sequence, 1 and 2 a war, 3 a selection; 5 after a reset waits) and its
  // word (the war of kinds 1 and 2); a chapter's sequence is the sequence
  // state's current one with its first parameter, the stored war the war
  // records' saved war number (past 12: none).
  bool GetPendingEntry(S_PENDING_STORY_ENTRY* entry) override {
    const CProgressData& progress = g_ProgressData;
    entry->kind = progress.m_phase;
    entry->id = progress.m_phase == 0 ? g_SequenceState.currentId : progress.m_selectedRow;
    entry->parameter = g_SequenceState.params[0];
    const i32 saved = g_WarRecordData.m_lastOpenedList;
    entry->war = saved >= 0 && saved < static_cast<i32>(kWarListCount) ? static_cast<u32>(saved) : kWarListCount;
    return true;
  }
  // The sequence records are the world state's eight story category records;
  // each keeps the chapter flag bytes its last step saw.
  bool GetStoredChapterBytes(i32 category, u8* first, u8* second) override {
    return ::GetStoredChapterBytes(category, first, second);
  }
  void StoreChapterBytes(i32 category, u8 first, u8 second) override { ::StoreChapterBytes(category, first, second); }
  // The battle-entry sequence's choices: a war hands its entry to the
  // stage-result state and prepares its battle; leaving takes the chosen
  // unlock entry's sequence.
  void CommitWarEntry() override { (void)adapters::CommitWarEntry(); }
  void CommitBattleEntry() override { adapters::CommitBattleEntry(); }
  // The battle-entry sequence's second choice: the stored goal row's
  // battle, set up as an exploration (game mode 3).
  bool ApplyStoredSelection() override { return ::ApplyStoredSelection(); }
  // The stage-result event: the chosen war's record names a result scene.
  bool HasStageResultEvent() override { return ::HasStageResultEvent(); }
  // The war's pending introduction event, kept with its chapter list's
  // cursor in the war records (saved with them).
  void SetWarIntroduction(u32 war, u32 event) override {
    if (war >= CWarRecordData::kListCount) return;
    g_WarRecordData.m_cursors[war].introductionEvent =
        static_cast<u8>(event < kNoIntroductionEvent ? event : kNoIntroductionEvent);
  }
};

CFlowStory g_flowStory;

}  // namespace

void FillBattleRoadFlowServices(S_FLOW_SERVICES* services) {
  static CBattleRoad road;
  services->battleRoad = &road;
  services->loadScreen = &road;
  services->battleMusic = &road;
  services->progress = &road;
  services->story = &g_flowStory;
}

}  // namespace adapters
