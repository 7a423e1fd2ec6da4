// The exploration road over the battle main object (game/battle/rules), the
// background reads, the campaign sections (game/data), the UI groups of the
// preparation menus, the game resource manager's kept capture and the sound.
#include "game/session/adapters/field_road.h"

#include <algorithm>

#include "game/session/adapters/loading_tips.h"
#include "game/session/battle_session.h"
#include "game/session/flow_services.h"
#include "engine/core/back_read.h"
#include "engine/core/maths.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/menu/system/loading_tips_screen.h"
#include "game/online/net_room.h"
#include "game/online/net_senders.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/draw2d/sprite_rects.h"

namespace {

constexpr u32 kWeaponIconBase = 16409;
constexpr u32 kWeaponClasses = 16;
constexpr u8 kGoalRowDecided = 2, kGoalRowUnderway = 3;
constexpr u16 kStoryStepQuiet = 1;
// The three menu groups of the preparation menus: first file, count.
constexpr u32 kMenuGroupFiles[3][2] = {{16327, 26}, {16353, 56}, {16697, 50}};
constexpr u32 kMenuGroupCount = 4;  // the weapon icons, then the three above
constexpr u32 kMaxGroupFiles = 56;

bool g_fieldResume = false;

S_UI_GROUP_FILE FrSheet(u32 id) {
  S_UI_GROUP_FILE file;
  file.fileId = id;
  const u32 count = GetSpriteRectCount(id);
  file.spriteCount = count ? count : 1;
  file.compressed = 1;
  return file;
}

// One object over the battle main object carries the field road and the
// roles filled with it.
class CFieldRoad final : public IFlowFieldRoad,
                         public IFlowFieldGlobals,
                         public IFlowFieldCampaign,
                         public IFlowFieldOnline,
                         public IFlowFieldSound {
 public:
  u8 GetStatus() override { return g_pBattleMain ? g_pBattleMain->m_loadErrors : 0; }
  void SetStatusBits(u8 bits) override {
    if (g_pBattleMain) g_pBattleMain->m_loadErrors |= bits;
  }
  // The battle rules' field load; a field whose data is missing sets the
  // abandoned bit (bit 1) there, so 39 goes back to the title.
  bool LoadField() override {
    (void)BeginBattleLoad();
    if (!g_pBattleMain) return false;
    (void)CBattleSession::Begin(g_pBattleMain);
    return ::LoadField(g_pBattleMain);
  }
  void UnloadField() override {
    if (g_pBattleMain) FlushAndUnloadBattle(g_pBattleMain);
  }
  void QueueUnloadJob() override { (void)QueueBattleTeardown(); }
  void QueueContentsJob(u32 half) override { (void)QueueFieldContentsJob(half); }
  bool LoadContents() override {
    return g_pBattleMain && LoadFieldContents(g_pBattleMain) && FinishFieldContents(g_pBattleMain);
  }
  // The preparation menu may have changed the party: the player slots'
  // unit records are filled again from the roster.
  void SetUpPlayerCharacters() override { ApplyPlayerCharacters(); }
  void CloseLoadScreen() override {
    if (CLoadingTipsScreen* screen = adapters::LoadingTipsScreen()) screen->Close();
  }
  bool IsBackReadBusy() override { return IsBattleJobPending() || (g_pBackReadMgr && g_pBackReadMgr->HasJobs()); }
  bool IsBackReadRunning() override { return g_pBackReadMgr && g_pBackReadMgr->IsBusy(); }
  void CancelBackReads() override {
    if (g_pBackReadMgr) g_pBackReadMgr->CancelAll();
  }
  void FlushBackReads() override {
    if (g_pBackReadMgr) (void)g_pBackReadMgr->Flush();
  }

  u32 GetGameMode() override { return g_BattleGlobals.gameMode; }
  u64 GetBattleFlags() override { return g_BattleGlobals.flags; }
  void SetBattleFlags(u64 bits) override { g_BattleGlobals.flags |= bits; }
  u32 GetResultCode() override { return g_BattleGlobals.result; }
  void SetBattleResult(u32 code) override {
    g_BattleGlobals.flags |= kFlagDecided;
    g_BattleGlobals.result = code;
  }
  bool IsFieldResume() override { return g_fieldResume; }
  void ClearFieldResume() override { g_fieldResume = false; }

  // The campaign as the battle proper began is the battle-start copies
  // (also what the result pages compare with and a suspend record keeps).
  void BackupCampaign() override { TakeBattleStartCopies(); }
  void RestoreCampaign() override { RestoreBattleStartCopies(); }
  // The pending battle record is the progress data's kind byte and its war
  // (the story dispatcher's pending entry); the saved war number the war
  // records' (past 12: none).
  u8 GetPendingBattleKind() override {
    const u8 kind = g_ProgressData.m_phase;
    return kind >= 1 && kind <= 3 ? kind : 0;
  }
  u32 GetPendingBattleWar() override { return g_ProgressData.m_selectedRow; }
  u32 GetSavedWar() override {
    const i32 saved = g_WarRecordData.m_lastOpenedList;
    constexpr u32 kLists = CWarRecordData::kListCount;
    return saved >= 0 && saved < static_cast<i32>(kLists) ? static_cast<u32>(saved) : kLists;
  }
  u8 VisitWarEntry() override {
    const i32 entry = GetStageResultState().war;
    S_WAR_PROGRESS* war = entry >= 0 ? g_WarRecordData.GetWar(static_cast<u32>(entry)) : nullptr;
    if (!war) return 0;
    const u8 before = war->state;
    if (before != 1 && before != 2) return before;
    war->state = 3;
    if (const S_WAR_RECORD* record = GetCurrentWarRecord()) {
      for (const u32 chara : record->charas)
        if (chara < kCharaNone && chara < kRosterCharaCount) g_RosterData.m_growth[chara].SetUnlockedFlag();
    }
    return before;
  }
  void AdvanceGoalRow() override {
    S_GOAL_ROW_PROGRESS* row = g_ProgressData.GetRow(g_ProgressData.m_selectedRow);
    if (row && row->opened == kGoalRowDecided) row->opened = kGoalRowUnderway;
  }
  bool IsStoryStepQuiet() override {
    S_STORY_STEP step{};
    return GetStoryStepRecord(g_ProgressData.m_chapter, &step) && (step.flags & kStoryStepQuiet) != 0;
  }
  bool WriteSuspendData() override { return WriteBattleSuspendData(); }
  void ClearSuspendData() override { ::ClearSuspendData(); }

  bool LoadMenuGroups() override {
    S_UI_GROUP_FILE files[kMaxGroupFiles];
    u32 icons[kWeaponClasses];
    u32 party[kBattlePlayerSlots];
    u32 members = 0;
    for (u32 chara : g_BattleGlobals.playerCharacterIds)
      if (chara < kCharaNone) party[members++] = chara;
    const u32 n = adapters::CollectWeaponIconFiles({party, members}, icons);
    for (u32 i = 0; i < n; ++i) files[i] = FrSheet(icons[i]);
    // A party without weapons has no icon group to load.
    if (n > 0 && !m_groups[0].Load(files, n, nullptr)) return false;
    for (u32 g = 0; g < 3; ++g) {
      const u32 count = kMenuGroupFiles[g][1];
      for (u32 i = 0; i < count; ++i) files[i] = FrSheet(kMenuGroupFiles[g][0] + i);
      if (!m_groups[g + 1].Load(files, count, nullptr)) return false;
    }
    return true;
  }
  bool PollMenuGroups() override {
    bool ok = true;
    for (CUiResourceGroup& group : m_groups) ok = group.Poll() && ok;
    return ok;
  }
  void UnloadMenuGroups() override {
    for (CUiResourceGroup& group : m_groups) group.Unload();
  }
  // The captured screen the war map kept for the menu's backdrop.
  void ReleaseKeptObject() override {
    if (g_pGameResourceManager) g_pGameResourceManager->ReleaseCaptureTexture();
  }

  u32 GetOnlineStatus() override {
    IBattleRulesOnline* online = g_BattleRulesServices.online;
    return online ? online->OnlineStatus() : 0;
  }
  void SetOnlineStatusBits(u32 bits) override { g_NetSharedState.NetStatusFlags |= bits; }
  // The ready exchange is the battle start's over the session's room: the
  // local member reports the shared random state as its value (the member
  // that is not the host sends it as its seed), the host waits for every
  // joined member's value and then sends the go signal, which the other
  // member waits for. Without a room nothing will ever arrive: nothing to
  // wait for.
  void SetLocalPlayerReady() override { adapters::SetLocalMemberReady(); }
  bool SendReady() override { return SendMemberSeed() != 0; }
  bool IsPeerReady() override { return adapters::IsRoomGoReceived(); }
  bool AreNetPlayersReady() override { return adapters::AreRoomMembersReported(); }
  bool SendReadyMessage() override { return SendBattleGo() != 0; }

  void PauseAllSound(bool withVoice) override { ::PauseAllSound(withVoice); }
  void PauseEffectsAndVoice() override {
    if (g_pSeManager) g_pSeManager->PauseAll();
    if (g_pVoicePlayer) g_pVoicePlayer->Pause();
  }
  void ResumeEffectsAndVoice() override {
    if (g_pSeManager) g_pSeManager->ResumeAll(false);
    if (g_pVoicePlayer) g_pVoicePlayer->Resume();
  }

 private:
  CUiResourceGroup m_groups[kMenuGroupCount];
};

}  // namespace

namespace adapters {

u32 CollectWeaponIconFiles(std::span<const u32> party, std::span<u32> out, bool resultRules) {
  bool listed[kWeaponClasses] = {};
  u32 n = 0;
  const auto add = [&](u32 file, bool once) {
    // A weapon without a record has no icon.
    if (file < kWeaponIconBase || n >= out.size()) return;
    if (once && std::find(out.begin(), out.begin() + n, file) != out.begin() + n) return;
    out[n++] = file;
  };
  for (u32 chara : party) {
    for (u32 slot = 0; slot < kWeaponSlotCount && n < out.size(); ++slot) {
      const CEquipItem* weapon = g_RosterData.GetEquipItem(chara, slot, false);
      if (weapon->IsEmpty()) continue;
      const u32 weaponClass = weapon->GetWeaponClass();
      if (resultRules) {
        const u32 w = weapon->weaponId;
        if (w >= kFirstAddOnWeapon) {
          const u32 own = GetAddOnWeaponImageId(w);
          add(own ? own : GetWeaponImageId(GetWeaponSlotIndex(weaponClass, 0)), true);
        } else {
          add(GetWeaponImageId(w), true);
          add(GetWeaponImageId(GetWeaponSlotIndex(weaponClass, 1)), false);
        }
        continue;
      }
      const u32 file = GetWeaponImageId(weapon->weaponId);
      // A weapon without a record has no class and no icon.
      if (weaponClass >= kWeaponClasses || file < kWeaponIconBase || listed[weaponClass]) continue;
      listed[weaponClass] = true;
      out[n++] = file;
    }
  }
  return n;
}

void SetFieldResumeFlag(bool resume) { g_fieldResume = resume; }

void FillFieldRoadFlowServices(S_FLOW_SERVICES* services) {
  static CFieldRoad road;
  services->fieldRoad = &road;
  services->fieldGlobals = &road;
  services->fieldCampaign = &road;
  services->fieldOnline = &road;
  services->fieldSound = &road;
}

void SetLocalMemberReady() {
  CNetRoom* room = g_NetSession.room;
  if (room) room->SetMemberValue(room->GetLocalMemberIndex(), g_sharedRandomState.load(std::memory_order_relaxed));
}

bool IsRoomGoReceived() {
  const CNetRoom* room = g_NetSession.room;
  return !room || (room->flags & kNetRoomGo) != 0;
}

bool AreRoomMembersReported() {
  const CNetRoom* room = g_NetSession.room;
  return !room || room->AllMembersReported() != 0;
}

}  // namespace adapters
