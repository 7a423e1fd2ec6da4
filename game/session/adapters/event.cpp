// The scene character ids' tables over the game data (the model-info file,
// the person file and the roster), the battle parameter tables' model
// entries and the battle's player persons. Every look-up is bounded by its
// table: past it, or with the table not loaded, it finds nothing.
#include "game/session/adapters/event.h"

#include <cstring>

#include "game/session/adapters/battle.h"
#include "game/session/adapters/field_hud.h"
#include "game/session/adapters/glossary.h"
#include "game/session/adapters/stage_views.h"
#include "game/session/adapters/war_map_pages.h"
#include "game/session/battle_session.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/shell_data.h"
#include "game/session/shell_services.h"
#include "engine/core/not_built.h"
#include "game/battle/battle_param_tables.h"
#include "game/event/scene/event_sound_table.h"
#include "game/battle/character_model_flag.h"
#include "game/battle/event_characters.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_table.h"
#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/text_bank.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/world_sites.h"
#include "game/data/world_state.h"
#include "game/data/roster_data.h"
#include "game/event/field/person_talk.h"
#include "game/event/scene/event_scene.h"
#include "game/event/scene/event_scene_driver.h"
#include "game/data/game_data_files.h"
#include "game/event/scene/event_actor_visuals.h"
#include "game/event/scenescript/scene_script_player.h"
#include "game/event/talk/talk_scene_driver.h"
#include "game/event/viewer/event_viewer_driver.h"

namespace {

constexpr u8 kNoVisualKind = 6;  // the empty visual spec's kind
constexpr u8 kDefaultFollowerKind = 2;
constexpr i8 kCharaItselfVariant = 5;  // roster variant bytes from here on name the chara itself
constexpr u32 kPersonModelWord = 2;  // byte offset of the person record's default-model index
constexpr u32 kModelRecordKindByte = 3;

class CGameDataCharaTables final : public ISceneCharaTables {
 public:
  i32 FindModelRecord(u32 id) override { return g_ModelInfoTable.FindEntryByKey(id); }
  u8 GetModelRecordKind(u32 index) override {
    const S_MODEL_ENTRY* entry = g_ModelInfoTable.GetEntry(index);
    return entry ? reinterpret_cast<const u8*>(entry)[kModelRecordKindByte] : kNoVisualKind;
  }
  i32 FindVisual(u32 id) override {
    const u32 n = g_ModelInfoTable.FindIdByKey(id);
    return n < CModelInfoTable::kIdKeyCount ? static_cast<i32>(n) : -1;
  }
  // The plain position: the resolver folds positions from 59 on itself.
  i32 FindPerson(u32 id) override {
    return g_ModelInfoTable.GetFile().FindElement<S_MODEL_KEY_PAIR>(
        CModelInfoTable::kSecondKeyOffset, CModelInfoTable::kSecondKeyCount,
        [id](const S_MODEL_KEY_PAIR& pair) { return pair.key == id; });
  }
  i32 FindSpecial(u32 id) override { return g_ModelInfoTable.FindThirdKey(id); }
  // The person list's class byte.
  u8 GetFollowerKind(u32 k) override {
    const i32 kind = g_ModelInfoTable.GetModelClass(k);
    return kind < 0 ? kDefaultFollowerKind : static_cast<u8>(kind);
  }
  // The game data names no officer map yet: no generic officer has a person.
  u16 GetOfficerPerson(u32) override { NotBuilt(EStandIn::kGetOfficerPerson); return kNoSceneChara; }
  i8 GetRosterVariant(u32 person) override {
    return person < kRosterCharaCount ? static_cast<i8>(g_RosterData.m_growth[person].m_byte59) : -1;
  }
  u32 GetPlayerPerson(u32 slot) override { return slot < 2 ? g_BattleGlobals.playerCharacterIds[slot] : kBattleCharaNone; }
  // Variant bytes from 5 name the chara itself; the costume models of
  // variants 0-4 are not in the game data yet, so those take the default.
  u16 GetCurrentModel(u32 person) override {
    return GetRosterVariant(person) >= kCharaItselfVariant ? static_cast<u16>(person) : GetDefaultModel(person);
  }
  // The first word of the person file's 28-byte record named by the person's word 1.
  u16 GetDefaultModel(u32 person) override {
    const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
    if (!record) return kNoSceneChara;
    u16 index = 0;
    std::memcpy(&index, reinterpret_cast<const u8*>(record) + kPersonModelWord, sizeof index);
    const S_APPEARANCE_RECORD* model = g_PersonTable.GetAppearance(index);
    return model ? model->asset : kNoSceneChara;
  }
  bool IsModelSwitchSet() override { return adapters::AltModelMode(); }
  u32 CollectGroupEntries(u32 group, const ModelEntry* out[kMaxGroupEntries]) override {
    return g_pBattleParamTables ? g_pBattleParamTables->CollectModelEntries(group, out) : 0;
  }
  bool GetEquipItem(u32 person, u32 slot, u32* item) override {
    if (person >= kWeaponOwnerCount || slot >= kWeaponSlotCount) return false;
    *item = g_RosterData.GetEquipItem(person, slot, false)->weaponId;
    return true;
  }
  bool GetItemElement(u32 item, u32* element) override {
    if (item >= kWeaponIdCount) return false;
    const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(item);
    const bool addOn = record && (record->flags & kWeaponFlagAddOn) != 0;
    const u32 e = GetWeaponElement(item);
    if (!addOn && e < 1) return false;
    *element = e;
    return true;
  }
};

CGameDataCharaTables g_sceneCharaTables;

}  // namespace

namespace adapters {

ISceneCharaTables* SceneCharaTables() { return &g_sceneCharaTables; }

}  // namespace adapters

// ---- what the event subsystem calls in app/, and the flow states' road ------

namespace {

CGameEventSceneDriverHost g_eventDriverHost;
CEventSceneDriver g_eventDriver(&g_eventDriverHost, GetGameMusicPlayer());
// The movie state made the scene it runs its script on.
bool g_movieScriptCreatedScene = false;

void ApplyFlowRequestNow(const EventFlowRequest& request) {
  if (request.kind == EventFlowRequest::kChange) ChangeFlowState(request.state, request.param1, request.param2);
  else if (request.kind == EventFlowRequest::kPop) PopFlowState(request.param1, request.param2);
}

bool LoadMovieScriptOnScene(u32 script) {
  if (!CEventScene::Get()) {
    if (!CEventScene::Create(&g_FileHeap, GetGameMusicPlayer())) return false;
    g_movieScriptCreatedScene = true;
  }
  CEventScene* scene = CEventScene::Get();
  scene->Setup(static_cast<i32>(script), 1, 1, 1, 0, 0);
  return scene->LoadMovieScript(static_cast<i32>(script));
}

bool RunMovieScriptOnScene(u64 position, bool movieEnded) {
  CEventScene* scene = CEventScene::Get();
  if (!scene) return false;
  if (movieEnded) scene->SetSkip();
  return scene->RunMovieScript(position);
}

void ReleaseMovieScript() {
  if (CEventScene* scene = CEventScene::Get()) {
    scene->StopMovieScript();
    scene->UnloadMovieScript(true);
  }
  if (g_movieScriptCreatedScene) DestroyEventScene();
  g_movieScriptCreatedScene = false;
}

// The field event kinds' texts from the resident banks. The main
// conversation table is the person-index file's 857 rows of 12 bytes (id,
// speaker's person-index record, listener filter, voice, portrait, gesture),
// whose texts are the battle line bank's; the point and request tables'
// rows and the battle-event lists have no file in the game data, nor do the
// point table's header words.
class CGameFieldEventData final : public IFieldEventData {
 public:
  const char* FieldText(u32 n) const override { return g_MenuTextBank.GetText(5, n); }
  const char* EntryName(u32 n) const override { return g_MainTextBank.GetText(22, n); }
  const u8* ConversationRows(u32 table, u32* count) const override {
    static_assert(sizeof(S_VOICE_ENTRY) == kTalkRowSize);
    *count = 0;
    if (table != kMainTable) {
      NotBuilt(EStandIn::kConversationRows);
      return nullptr;
    }
    const S_VOICE_ENTRY* rows = g_PersonIndexTable.GetVoiceEntry(0);
    // Only the rows the file holds whole.
    while (*count < CPersonIndexTable::kVoiceEntryCount && g_PersonIndexTable.GetVoiceEntry(*count)) ++*count;
    return rows ? reinterpret_cast<const u8*>(rows) : nullptr;
  }
  const char* ConversationText(u32 table, u32 row) const override {
    const CTextBank& bank = table == kMainTable    ? static_cast<const CTextBank&>(g_BattleLineTextBank)
                            : table == kPointTable ? static_cast<const CTextBank&>(g_BattleSpareBank)
                                                   : static_cast<const CTextBank&>(g_BattleNoticeBank);
    return bank.GetText(0, row);
  }
  const u16* BattleTalkRows(u32, u32* count) const override {
    NotBuilt(EStandIn::kBattleTalkRows);
    *count = 0;
    return nullptr;
  }
  const char* BattleTalkText(u32, u32) const override { NotBuilt(EStandIn::kBattleTalkText); return nullptr; }
  const u8* ProgressEntryRow(u32 n) const override {
    return reinterpret_cast<const u8*>(g_EntryConditionTable.GetRecord(n));
  }
  u32 PointHeaderWord(u32) const override { NotBuilt(EStandIn::kPointHeaderWord); return 0xFFFFFFFF; }
  // The options table is the general parameter words (0 past the file).
  u32 OptionWord(u32 n) const override { return g_GeneralParamTable.GetWord(n); }
  // A person's gift row is its person-index record, the record the gift
  // page's liked kind and favourite item come from.
  const u8* PersonGiftRow(u32 person) const override {
    return reinterpret_cast<const u8*>(g_PersonIndexTable.GetRecord(person));
  }
  u8 CharaDataByte(u32 chara, u32 n) const override {
    const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
    return record && n < sizeof(S_CHARA_RECORD) ? reinterpret_cast<const u8*>(record)[n] : 0;
  }
};

const CGameFieldEventData g_fieldEventData;

void RequestFieldSequence(u32 type, u32 value, u32 priority) {
  const i32 p = static_cast<i32>(priority);
  switch (type) {
    case 3: (void)RequestSequenceType3(value, p); break;
    case 7: (void)RequestSequenceType7(value, p); break;
    case 8: (void)RequestSequenceType8(p); break;
    case 9: (void)RequestSequenceType9(value, p); break;
    case 10: (void)RequestSequenceType10(p); break;
    case 11: (void)RequestSequenceType11(p); break;
    case 12: (void)RequestSequenceType12(p); break;
    case 13: (void)RequestSequenceType13(value, p); break;
    case 14: (void)RequestSequenceType14(p); break;
    default: break;
  }
}

}  // namespace

namespace adapters {

const IFieldEventData* FieldEventData() { return &g_fieldEventData; }

namespace {

class CEventShell final : public IEventShell {
 public:
  u32 PressedButtons(u32 player) override { return player < 2 ? g_PadInput[player].pressed : 0u; }
  bool IsFlowExitRequested() override { return IsOnlineStatusFlagSet(); }
  void ApplyFlowRequest(const EventFlowRequest& request) override { ApplyFlowRequestNow(request); }
  void PushFlowState(u32 state, u32 parameter) override { ::PushFlowState(state, parameter); }
  void PopFlowState() override { ::PopFlowState(); }
  void UnlockAchievement(u32 id) override {
    IShellAchievements* achievements = g_ShellServices.achievements;
    if (achievements && !g_ProgressData.IsAchievementLockedChapter()) achievements->Unlock(id);
  }
  void SetPlayerMapping(u32 player, u32 mode, u32 own) override {
    if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(player, mode, own);
  }
  u32 DecideButtonMask() override { return ::DecideButtonMask; }
  u32 FrameMode() override { return GetFrameMode(); }
};

class CEventSequence final : public IEventSequence {
 public:
  void SetSequenceFlag(u32 bit, bool on) override {
    if (bit >= 64) return;
    const u64 mask = u64{1} << bit;
    g_SequenceState.flags = on ? (g_SequenceState.flags | mask) : (g_SequenceState.flags & ~mask);
  }
  bool IsPointStateKept() override { return g_SequenceState.keepPointState != 0; }
  // The escort's chara index: the first of the state's two further words
  // (70 none, as InitSequenceState leaves it).
  void SetSequenceParameter(u32 value) override { g_SequenceState.initWords[0] = value; }
  // The chara the escort names: the word SetSequenceParameter writes.
  u32 CurrentChara() override { return g_SequenceState.initWords[0]; }
  void RequestSequence(u32 type, u32 value, u32 priority) override { RequestFieldSequence(type, value, priority); }
  // Nothing known writes the current map point word: none.
  u32 CurrentMapPoint() override {
    NotBuilt(EStandIn::kEventCurrentMapPoint);
    return 0xFFFFFFFFu;
  }
  // The progress data names no field progress byte to mark.
  void SetFieldProgressBit(u32) override { NotBuilt(EStandIn::kEventSetFieldProgressBit); }
  // The milestone person's news: the campaign's completion rate reaching
  // its next milestone, noted in the milestone's game flag.
  i32 CollectionMilestone() override { return TakeCompletionMilestone(); }
  u32 CafeVisitChara() override { return GetCafeVisitChara(); }
  void SetCafeVisitChara(u32 chara) override { ::SetCafeVisitChara(chara); }
};

class CEventPersons final : public IEventPersons {
 public:
  // The talk words of a person are its officer record's (voice kind, voice
  // lines, the word at 220, the person-index record).
  bool PersonTalk(const COfficer* officer, SFieldPersonTalk* out) override {
    return ReadOfficerPersonTalk(officer, out);
  }
  // Flag 16 of the world state's person record: the person takes gifts.
  bool PersonAcceptsGifts(i32 personIndex) override {
    const S_WORLD_PERSON* person = personIndex >= 0 ? g_WorldStateData.GetPerson(static_cast<u32>(personIndex)) : nullptr;
    return person && (person->flags & eWORLD_PERSON_FLAGGED) != 0;
  }
  bool RoleHasBusiness(u32) override {
    NotBuilt(EStandIn::kEventRoleHasBusiness);
    return true;
  }
  const IFieldEventData* FieldEventData() override { return adapters::FieldEventData(); }
};

class CEventBattle final : public IEventBattle {
 public:
  void HideBattleCharacters(bool hide) override {
    if (!g_pBattleWorld) return;
    if (hide) {
      HideAllForEvent(*g_pBattleWorld);
    } else {
      ShowAllAfterEvent(*g_pBattleWorld);
    }
  }
  void SetCharacterModelFlag(u32 value) override { g_CharacterModelFlag = value; }
  bool IsDaytime() override { return !IsNightClockTime(g_BattleGlobals.clock); }
  // The battle event system's phase word is its outcome word.
  void SetBattleEventPhase(u32 phase, u32 notify) override {
    if (CBattleEventSystem* events = GetBattleEventSystem()) events->SetOutcome(phase, notify);
  }
  // An event scene's own stage draws through the battle's stage view services.
  IStageViewServices* StageViews() override { return adapters::StageViewServices(); }
  // The session owns an event scene's map as it does the battle's.
  CStageMap* MakeStageMap() override { return CBattleSession::Program().MakeEventStageMap(GetGameDataMainHeap()); }
  void FreeStageMap() override { CBattleSession::Program().FreeEventStageMap(); }
  // The field menu's notices and gauge strip, and the speech balloons.
  IEventFieldHud* FieldHud() override { return adapters::FieldHud(); }
};

class CEventMenus final : public IEventMenus {
 public:
  IEventGlossaryPage* CreateGlossaryPage() override { return MakeGlossaryPage(); }
  IEventWarMapPages* WarMapPages() override { return adapters::WarMapPages(); }
  // No file or bank holds the location names: labels go without one.
  const char* WarMapLocationName(u32) override {
    NotBuilt(EStandIn::kEventWarMapLocationName);
    return nullptr;
  }
};

CEventShell g_eventShell;
CEventSequence g_eventSequence;
CEventPersons g_eventPersons;
CEventBattle g_eventBattle;
CEventMenus g_eventMenus;

}  // namespace

S_EVENT_SERVICES EventServices() {
  S_EVENT_SERVICES e{};
  e.shell = &g_eventShell;
  e.sequence = &g_eventSequence;
  e.persons = &g_eventPersons;
  // No offer table is read: an offer person only greets.
  e.battle = &g_eventBattle;
  e.menus = &g_eventMenus;
  return e;
}

namespace {

// Flow state 37's viewer: the portrait dialogue viewer's driver. The
// state's Start button skips the scene once (the "interface lock" is the
// skip already taken), confirm advances while the viewer waits for it, and
// "quit" is the scene being over.
class CFlowEventViewer final : public IFlowViewer {
 public:
  bool Exists() override { return m_driver.Exists(); }
  bool Create() override { return m_driver.Create(); }
  void Destroy() override { m_driver.Destroy(); }
  void Init() override { m_driver.Init(); }
  void LoadEntry(u32 entry) override { m_driver.Load(entry); }
  void Start() override { m_driver.StartFade(); }
  void Stop() override { m_driver.ReleaseResources(); }
  void Term() override { m_driver.Unload(); }
  void Update(f32 seconds) override { m_driver.Update(seconds); }
  void Draw2D() override { m_driver.Draw2D(); }
  bool IsQuitRequested() override { return m_driver.IsDone(); }
  bool IsInterfaceLocked() override { return m_driver.IsSkipped(); }
  void ToggleInterface() override { m_driver.Skip(); }
  bool CanAdvance() override { return m_driver.CanAdvance(); }
  void Advance() override { m_driver.Advance(); }
  u32 GetEntryId() override { return m_driver.GetScene(); }
  void CloseTextWindow() override { m_driver.CancelVoice(); }

 private:
  EventViewerDriver m_driver{GetGameViewerSounds(), GetGameTalkVoicePlayer()};
};

CFlowEventViewer g_flowViewer;

// Flow state 35's talk: the talk scene's driver over the game's host and
// devices; the person tables are read with each talk and go with its scene,
// so none outlives the heaps.
CGameTalkSceneDriverHost g_talkHost;
CGameTalkSceneDevices g_talkDevices;
CEventActorVisuals g_talkVisuals{nullptr};
CTalkPersonTable g_talkPersons;
TalkSceneDriver g_talkDriver{&g_talkHost, &g_talkDevices, &g_talkVisuals, &g_talkPersons, GetGameMusicPlayer()};

// Flow state 35's road over the talk driver; the person tables are read
// with the first talk and go with the last scene.
class CFlowTalkScene final : public IFlowTalkScene {
 public:
  bool LoadTalkScene(u32 talk, u32 previousState, u32 p2, u32 p3, u32 p4) override {
    g_talkVisuals.SetHeap(GetGameDataMainHeap());
    if (talk <= CTalkScene::kMaxTalk && g_talkPersons.GetRecordCount(CTalkPersonTable::eTALKS) == 0)
      (void)g_talkPersons.Load();
    return g_talkDriver.Load(talk, previousState, p2, p3, p4);
  }
  bool EnterTalkScene(u32 talk, u32 previous) override { return g_talkDriver.Enter(talk, previous); }
  void UpdateTalkScene(f32 step) override { g_talkDriver.Update(step); }
  void DrawTalkScene() override { g_talkDriver.Draw(); }
  void Draw2DTalkScene() override { g_talkDriver.Draw2D(); }
  void LeaveTalkScene() override {
    g_talkDriver.Leave();
    if (!CTalkScene::Get()) g_talkPersons.Unload();
  }
};

// Flow state 34's road is the one event scene driver over the game's host.
class CFlowEventScenes final : public IFlowEventScenes {
 public:
  bool LoadEventScene(u32 event, u32 previous) override {
    return g_eventDriver.Load(static_cast<i32>(event), previous);
  }
  bool EnterEventScene(u32 event, u32 previous, u32 synced) override {
    return g_eventDriver.Enter(static_cast<i32>(event), previous, synced);
  }
  void UpdateEventScene(f32 step) override { g_eventDriver.Update(step); }
  void DrawEventScene() override { g_eventDriver.Draw(); }
  void Draw2DEventScene() override { g_eventDriver.Draw2D(); }
  void LeaveEventScene() override { g_eventDriver.Leave(); }
};

// Flow state 70's calls run the scene's movie-script mode.
class CFlowMovieScript final : public IFlowMovieScript {
 public:
  bool LoadMovieScript(u32 script) override { return LoadMovieScriptOnScene(script); }
  bool PrepareMovieScript() override { return CEventScene::Get() && CEventScene::Get()->PrepareMovieScript(); }
  bool RunMovieScript(u64 position, bool movieEnded) override { return RunMovieScriptOnScene(position, movieEnded); }
  void ReleaseMovieScript() override { ::ReleaseMovieScript(); }
};

// Flow state 51's 2-D scene scripts: the scene script player over the
// game's hosts, the war map's view and the music player.
class CFlowSceneScripts final : public IFlowSceneScripts {
 public:
  bool RunSceneScriptStep(u32 call, u32 script, f32 seconds) override {
    return call <= static_cast<u32>(ESceneScriptCall::kLeave) &&
           ::RunSceneScriptStep(static_cast<ESceneScriptCall>(call), script, seconds,
                                {GetGameSceneScriptHost(), GetGameSceneMapView(), GetGameMusicPlayer()});
  }
};

CFlowTalkScene g_flowTalkScene;
CFlowEventScenes g_flowEventScenes;
CFlowMovieScript g_flowMovieScript;
CFlowSceneScripts g_flowSceneScripts;

}  // namespace

IFlowViewer* FlowViewer() { return &g_flowViewer; }

void FillEventSceneFlowServices(S_FLOW_SERVICES* services) {
  services->viewer = &g_flowViewer;
  services->talkScene = &g_flowTalkScene;
  services->eventScenes = &g_flowEventScenes;
  services->movieScript = &g_flowMovieScript;
  services->sceneScripts = &g_flowSceneScripts;
}

}  // namespace adapters
