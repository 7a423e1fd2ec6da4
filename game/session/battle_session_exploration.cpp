// The exploration result screens' calls (flow states 48 and 49), as the
// battle session makes them: the result roots of the menus (48 the battle
// result sequence, 49 the exploration result screen), the prompt and message
// boxes, the six UI groups, and the result commits of the battle rules over
// the campaign data: the mission list's game flags, the war records' first
// clear, the world sites (the field points), the new-item flags and the save
// data's notice byte. The screens come after the field's frame; what they
// make lives from their Load to their Leave.
#include "game/session/battle_session.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "game/session/shell_services.h"
#include "game/session/adapters/field_road.h"
#include "game/session/boot_states.h"
#include "game/session/states/exploration_result_rules.h"
#include "game/session/states/state_support.h"
#include "game/audio/sound_system.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/objective_slots.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/roster_data.h"
#include "game/data/save_data_manager.h"
#include "game/data/system_data.h"
#include "game/data/text_bank.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "game/menu/result/exploration_result_screen.h"
#include "game/menu/result/result_sequence.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/parts/icon_parts.h"

namespace {

constexpr u32 kNoChara = 70, kPlayableCharas = 69;
constexpr u32 kResultWarListCount = 13, kResultWarEntryCount = 62;
constexpr u32 kWarCharaSlots = 14;
constexpr u8 kRosterWarEntryFlag = 0x20;
constexpr u16 kSpecialWarFlag = 0x40;
constexpr u32 kLoadModeWar = 1;
constexpr u32 kPortraitSheets = 130;
// The result screen's icons: the item, material and reward pictures its
// pages share with the camp menus.
constexpr u32 kResultIcons[] = {16, 17, 18, 19, 31, 34, 88, 89};

u32 ErCurrentWar() {
  const i32 war = GetStageResultState().chapter;
  return war >= 0 && war < static_cast<i32>(kResultWarListCount) ? static_cast<u32>(war) : kResultWarListCount;
}

u32 ErCurrentWarEntry() {
  const i32 entry = GetStageResultState().war;
  return entry >= 0 && entry < static_cast<i32>(kResultWarEntryCount) ? static_cast<u32>(entry) : kResultWarEntryCount;
}

// The party: the player slots' characters.
std::vector<u32> ErParty() {
  std::vector<u32> party;
  for (u32 chara : g_BattleGlobals.playerCharacterIds)
    if (chara < kNoChara) party.push_back(chara);
  return party;
}

// Each of the current war entry's 14 characters below 70.
template <typename F>
void ForEachWarEntryChara(F f) {
  const S_WAR_RECORD* record = GetCurrentWarRecord();
  if (!record) return;
  for (u32 k = 0; k < kWarCharaSlots; ++k) {
    const u32 chara = record->charas[k];
    if (chara < kNoChara && chara < kRosterCharaCount) f(chara);
  }
}

u32 ErSprites(u32 id) {
  const u32 count = GetSpriteRectCount(id);
  return count ? count : 1;
}

}  // namespace

bool CBattleSession::LoadGroups(u32 mode) {
  for (u32 g = 0; g < kResultGroupCount; ++g) {
    const std::vector<SResultGroupFile> list = ResultGroupFiles(g, mode);
    // A group without files (a party without weapons) has nothing to load.
    if (list.empty()) continue;
    std::vector<S_UI_GROUP_FILE> files(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      files[i].fileId = list[i].id;
      files[i].spriteCount = list[i].sprites;
      files[i].compressed = 1;
    }
    if (!m_resultGroups[g].Load(files.data(), static_cast<u32>(files.size()), nullptr)) return false;
  }
  return true;
}
bool CBattleSession::PollGroups() {
  bool ok = true;
  for (CUiResourceGroup& group : m_resultGroups) ok = group.Poll() && ok;
  return ok;
}
void CBattleSession::UnloadGroups() {
  for (CUiResourceGroup& group : m_resultGroups) group.Unload();
}

bool CBattleSession::CreateScreen(u32 screen) {
  DestroyScreen();
  m_resultPrompt = CMenuPromptBox::Create(nullptr);
  if (!m_resultPrompt) return false;
  if (screen == kScreenExploration) {
    m_resultMessage = CMenuMessageBox::Create(nullptr);
    m_resultSequence = CreateResultSequenceLayout(nullptr);
    return m_resultMessage && m_resultSequence;
  }
  // The goal screen takes its sequence from the exploration's area and
  // result as it opens.
  m_goalScreen = OpenExplorationResultScreen(nullptr);
  return m_goalScreen != nullptr;
}
void CBattleSession::DestroyScreen() {
  if (m_resultSequence) CMenuObject::Destroy(nullptr, m_resultSequence);
  if (m_goalScreen) CMenuObject::Destroy(nullptr, m_goalScreen);
  if (m_resultPrompt) CMenuObject::Delete(nullptr, m_resultPrompt);
  if (m_resultMessage) CMenuObject::Delete(nullptr, m_resultMessage);
  m_resultSequence = nullptr;
  m_goalScreen = nullptr;
  m_resultPrompt = nullptr;
  m_resultMessage = nullptr;
}
// 48: the war number and entry, the first clear as the merit page and a
// valid result's full queue; 49's screen opened with CreateScreen.
void CBattleSession::OpenRoot(u32 firstClear, u32 valid) {
  if (!m_resultSequence) return;
  const u32 war = ErCurrentWar(), entry = ErCurrentWarEntry();
  m_resultSequence->SetResultPageQueue(war < kResultWarListCount ? static_cast<i32>(war) : -1,
                                 entry < kResultWarEntryCount ? static_cast<i32>(entry) : -1, firstClear, valid);
  m_resultSequence->OpenWithParam(0);
}
u32 CBattleSession::StepRoot(f32 factor) {
  CMenuLayout* root = ResultRoot();
  if (!root) return 1;
  return root->Step(factor) == 1 ? 1 : 0;
}
void CBattleSession::DrawRoot(u32 layer) {
  if (CMenuLayout* root = ResultRoot()) root->Render(layer);
}
void CBattleSession::UpdateBoxes(f32 factor) {
  if (m_resultPrompt) m_resultPrompt->StepBox(factor);
  if (m_resultMessage) m_resultMessage->StepBox(factor);
}
void CBattleSession::DrawBoxes(u32 layer) {
  if (m_resultPrompt && m_resultPrompt->IsBoxVisible()) m_resultPrompt->Render(layer);
  if (m_resultMessage && m_resultMessage->IsBoxVisible()) m_resultMessage->Render(layer);
}
// The all-wars notice is the system text the title shows for it.
void CBattleSession::OpenNotice(u32) {
  if (!m_resultMessage) return;
  m_resultMessage->Stop();
  m_resultMessage->SetText(states::SystemText(eSYSTEXT_TITLE_NOTICE1), 1);
  m_resultMessage->Open();
}
bool CBattleSession::IsNoticeDone() {
  return !m_resultMessage || m_resultMessage->textState == CMenuTextBox::kClosed || m_resultMessage->textState == CMenuTextBox::kIdle;
}
// The save screens' own question.
void CBattleSession::OpenSaveQuestion() {
  if (!m_resultPrompt) return;
  m_resultPrompt->Stop();
  m_resultPrompt->SetText(g_MenuTextBank.GetText(kSaveTextList, kSaveQuestionText), 1);
  m_resultPrompt->Open();
}
i32 CBattleSession::TakeSaveAnswer() {
  if (!m_resultPrompt) return 1;
  if (m_resultPrompt->textState != CMenuTextBox::kClosed || m_resultPrompt->answer > 1) return -1;
  m_resultPrompt->textState = CMenuTextBox::kIdle;
  return static_cast<i32>(m_resultPrompt->answer);
}

bool CBattleSession::IsSpecialWarRecord() {
  const S_WAR_RECORD* record = GetCurrentWarRecord();
  return record && (record->flags & kSpecialWarFlag) != 0;
}
bool CBattleSession::HasStageResultEvent() { return ::HasStageResultEvent(); }
u32 CBattleSession::GetCurrentWarEntry() { return ErCurrentWarEntry(); }
u32 CBattleSession::GetScenarioWarEntry() {
  const i32 entry = g_WarTable.FindByScenario(g_BattleGlobals.scenarioId);
  return entry >= 0 ? static_cast<u32>(entry) : kResultWarEntryCount;
}
u32 CBattleSession::GetGoalSubRow() { return g_ProgressData.m_selectedRow; }

void CBattleSession::RateStageResult() { (void)::RateStageResult(); }
// The exploration's finds: the skills raised and the pick-up list decided.
void CBattleSession::TallyExplorationFinds() {
  u32 results[kForceSkillRewards] = {};
  if (g_pForceTable) CommitPickups(g_pForceTable, results);
}
void CBattleSession::GrantPartyWeaponFlags() { RecordHardClears(); }
// The mission list's flags from the scenario's mission base (its u16 at
// 30); a scenario without a record names no flags.
void CBattleSession::SetMissionFlags() {
  const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
  if (!scenario) return;
  const SMissionList list = GetMissionList();
  const u32 count = std::min(list.count, kBattleObjectiveSlots);
  exploration_result::S_MISSION missions[kBattleObjectiveSlots];
  for (u32 i = 0; i < count; ++i) missions[i] = {list.kinds[i], list.ids[i]};
  u32 flags[3 * kBattleObjectiveSlots];
  const u32 n = exploration_result::CollectMissionFlags(scenario->resource, {missions, count}, list.completionMask, flags);
  for (u32 i = 0; i < n; ++i) ::SetGameFlag(flags[i]);
}
// The war number's records are the chapter-list cursors (state byte 4);
// the saved war is the last opened list, the last-cleared war the list
// index beside it.
bool CBattleSession::ApplyFirstClear() {
  const u32 war = ErCurrentWar(), entry = ErCurrentWarEntry();
  if (war >= kResultWarListCount || entry >= kResultWarEntryCount) return false;
  const S_WAR_RECORD* record = g_WarTable.GetRecord(entry);
  if (!record) return false;
  const S_WAR_CHAPTER_HEADER* head = g_WarTable.GetChapterHeader(record->chapter);
  CWarRecordData& wars = g_WarRecordData;
  u8 states[kResultWarListCount];
  for (u32 i = 0; i < kResultWarListCount; ++i) states[i] = wars.m_cursors[i].state;
  exploration_result::S_WAR_PROGRESS progress{states, wars.m_sceneListIndex, wars.m_lastOpenedList};
  const bool first = exploration_result::ApplyFirstClear(war, record->chapter, static_cast<u8>(record->flags & 0xFFu),
                                                         head ? head->flags : u8{0}, progress);
  for (u32 i = 0; i < kResultWarListCount; ++i) wars.m_cursors[i].state = states[i];
  wars.m_sceneListIndex = progress.lastCleared;
  wars.m_lastOpenedList = progress.savedWar;
  return first;
}
void CBattleSession::CommitExplorationGains() { CommitBattleRewards(); }
void CBattleSession::CommitWarTallies() { CommitWarTotals(); }
void CBattleSession::MarkWarEntryCharacters() {
  ForEachWarEntryChara([](u32 chara) { g_RosterData.m_growth[chara].m_flags462 |= kRosterWarEntryFlag; });
}
void CBattleSession::CommitPartyRecords() { CommitCharacterStats(); }
void CBattleSession::UpdateJoinFlags() {
  ForEachWarEntryChara([](u32 chara) { g_RosterData.m_growth[chara].SetJoinedFlags(); });
}
void CBattleSession::ClearNewFlags() { g_RosterData.ClearNewFlags(); }
// The field points are the world sites: only sites of class 3 until the
// battle clock reaches the exploration time threshold (the chara table's
// value block, its i32 at 108).
void CBattleSession::RefreshFieldPoints() {
  const CDataFile& file = g_CharaParamTable.GetFile();
  std::span<const u8> part;
  if (file.GetData() && file.GetSize() > CCharaParamTable::kValueWordOffset)
    part = {file.GetData() + CCharaParamTable::kValueWordOffset, file.GetSize() - CCharaParamTable::kValueWordOffset};
  const bool reached = exploration_result::IsFieldTimeReached(g_BattleGlobals.elapsed, part);
  RefreshSites(reached ? 0 : 1);
}
// A result up to 1 clears the current war entry: its state, the unlocks
// that follow, the all-wars bit of the notice byte, the best grade.
void CBattleSession::CommitWarResult() { RecordStageClear(); }
void CBattleSession::RefreshRosterNoticeFlags() { ::RefreshRosterNoticeFlags(); }
// The progress notice byte is the save data's system flag byte, which the
// title's notices share.
u8 CBattleSession::GetProgressNotice() { return GetSystemFlagByte(); }
void CBattleSession::SetProgressNoticeBits(u8 bits) { SetSystemFlagBits(bits, true); }

CMenuLayout* CBattleSession::ResultRoot() const {
  if (m_resultSequence) return m_resultSequence;
  return m_goalScreen;
}

std::vector<CBattleSession::SResultGroupFile> CBattleSession::ResultGroupFiles(u32 group, u32 mode) {
  std::vector<SResultGroupFile> files;
  const auto add = [&files](u32 id, u32 sprites) { files.push_back({id, sprites}); };
  const std::vector<u32> party = ErParty();
  switch (group) {
    case 0: {
      u32 icons[kBattlePlayerSlots * kWeaponSlotCount * 2];
      const u32 n = adapters::CollectWeaponIconFiles(party, icons, true);
      for (u32 i = 0; i < n; ++i) add(icons[i], ErSprites(icons[i]));
      break;
    }
    case 1:
      for (u32 id = 16697; id <= 16746; ++id) add(id, ErSprites(id));
      break;
    case 2: {
      add(17222, 84);
      add(17218, 167);
      if (mode == kLoadModeWar) {
        const u32 war = std::min(ErCurrentWar(), kResultWarListCount - 1);
        add(17220, 57);
        add(16326, 1);
        add(17580, 1);
        add(17592 + war, 1);
        add(17604 + war, 1);
      }
      for (u32 chara : party) {
        if (chara >= kPlayableCharas) continue;
        // The model variant: the record's variant group below 70, else the id.
        const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
        add(17466 + (record && record->linkedChara < kNoChara ? record->linkedChara : chara), 1);
        add(16621 + chara, 1);
      }
      break;
    }
    case 3:
      for (u32 id = 8982; id <= 9052; ++id) add(id, 1);
      break;
    case 5:
      for (u32 icon : kResultIcons) {
        const i32 image = GetIconImageId(icon, -1);
        if (image >= 0) add(static_cast<u32>(image), 1);
      }
      break;
    case 4:
      for (u32 chara = 0; chara < kPlayableCharas; ++chara) {
        // Only the 130 portrait sheets: a record id past them names none.
        const u32 person = g_CharaParamTable.GetRecordId(chara, false);
        if (person >= kPortraitSheets) continue;
        const u32 id = 16196 + person;
        const bool listed = std::any_of(files.begin(), files.end(), [id](const SResultGroupFile& f) { return f.id == id; });
        if (!listed) add(id, 1);
      }
      break;
    default:
      break;
  }
  return files;
}
