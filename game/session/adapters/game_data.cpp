// The game data (game/data) as the main loop uses it, and the app's
// providers behind the campaign's seams: the achievement manager and the
// sequence queue.
#include "game/session/adapters/game_data.h"

#include "game/session/sequence_queue.h"
#include "game/session/shell_services.h"
#include "engine/core/not_built.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/resource_release_level.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/world_state.h"

namespace {

// The game data as the flow-state manager uses it.
class CFlowGameData final : public IFlowGameData {
 public:
  void RaiseResourceReleaseLevel() override { ::RaiseResourceReleaseLevel(); }
  void LowerResourceReleaseLevel() override { ::LowerResourceReleaseLevel(); }
  // The game resource manager's screen capture, inside the loop's 2-D pass.
  void ResourceManagerDraw2D() override {
    if (CGameResourceManager* manager = GetDrawableGameResourceManager()) manager->DrawCapture(true);
  }
  void AddPlayTimeIfOn(u32 frameMode) override {
    if (g_PlayTimeSwitch != 0) g_GameFlags.AddPlayTime(frameMode);
  }
  bool GetGalleryEntry(u32 index, u16* kind, u16* parameter) override {
    const S_GALLERY_ENTRY* entry = g_GalleryTable.GetEntry(index);
    if (!entry) return false;
    *kind = entry->type;
    *parameter = entry->id;
    return true;
  }
};

// ---- campaign services ----------------------------------------------------------

class CCampaignAchievements final : public ICampaignAchievements {
 public:
  void RequestUnlock(u32 id) override {
    if (IShellAchievements* achievements = g_ShellServices.achievements) achievements->Unlock(id);
  }
};

// The sequence state, its part of the save block and what the campaign reads of it.
class CSceneRequestQueue final : public ISceneRequestQueue {
 public:
  u32 Store(u8* destination, u64 size) override { return SaveSequenceState(destination, size); }
  u32 Restore(const u8* source, u64 size) override { return RestoreSequenceState(source, size); }
  void Reset() override { ResetSequenceState(); }
  u32 GetFirstParameter() override { return g_SequenceState.params[0]; }
  u32 GetSecondChara() override { return g_SequenceState.params[1]; }
  i32 GetCurrentSequenceRecord() override { return ::GetCurrentSequenceRecord(); }
  u32 GetRecordedChara() override { return GetRecordedSequenceParameter(); }
  void SetCharaPair(u32 first, u32 second) override {
    g_SequenceState.params[0] = first;
    g_SequenceState.params[1] = second;
  }
  u64 GetFlags() override { return g_SequenceState.flags; }
  void SetFlags(u64 bits, bool on) override {
    g_SequenceState.flags = on ? g_SequenceState.flags | bits : g_SequenceState.flags & ~bits;
  }
};

// The battle set-up of the current sequence, through the campaign's battle
// host; the sequence records are the world state's story category records
// (word 0 the id, byte 7 the chapter's second flag byte).
class CSequenceSetup final : public ISequenceSetup {
 public:
  bool RecordHoldsSequence(i32 record, u32 id) override { return ::RecordHoldsSequence(record, id); }
  bool SetupBattleState(u32 id, u32 players, u8* setting, u32 parameter, u32 secondChara, u32 mode, u32 weather,
                        u32 startPeriod) override {
    IBattleHost* battle = g_CampaignServices.battle;
    return !battle || battle->SetupBattle(id, players, setting, parameter, secondChara, mode, weather, startPeriod);
  }
  // The kind byte of the pending battle entry: 0 once a chapter's sequence
  // is applied (its id is the sequence's current id, saved with it).
  void SetProgressGlobals(u8 kind, u32, u16) override { g_ProgressData.m_phase = kind; }
  void StoreSequenceRecord(i32 record, u8 chapter, u32 id) override { ::StoreSequenceRecord(record, id, chapter); }
  void StoreSequenceRecordId(i32 record, u32 id) override { ::StoreSequenceRecord(record, id); }
};

CFlowGameData g_flowGameData;
CSequenceSetup g_sequenceSetup;
CCampaignAchievements g_achievements;
CSceneRequestQueue g_sceneQueue;

}  // namespace

namespace adapters {

IFlowGameData* FlowGameData() { return &g_flowGameData; }
ISequenceSetup* SequenceSetup() { return &g_sequenceSetup; }
ICampaignAchievements* CampaignAchievements() { return &g_achievements; }
ISceneRequestQueue* SceneRequestQueue() { return &g_sceneQueue; }
u32 CurrentScenarioId() { return g_BattleGlobals.scenarioId; }

// Which byte of the war record holds the set is not settled yet (its
// owner names it in S_WAR_RECORD): until then every war wears set 0.
u32 WarMapAppearanceSet() { NotBuilt(EStandIn::kWarMapAppearanceSet); return 0; }

}  // namespace adapters
