/*
 * Builds a battle from its event data and takes it down again, driving the rest of the game
 * through the host interface; shared state lies in CBattleMain and g_BattleGlobals. A load makes
 * the event system, stage, AI root, units, world, resource requests and HUD in that order, since
 * later steps read what earlier ones left. The post-load steps finish sound, stage objects and
 * restored events, a completion loads the requested resources, and the start spawns forces and
 * places cameras. Queued jobs run these phases on the background-read thread and report through
 * m_loadErrors. A failing step returns false without undoing earlier ones; the teardown releases
 * whatever is there.
 */
#include "game/battle/rules/battle_load.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/back_read.h"
#include "engine/core/memory.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/event_snapshot.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/battle_load_host.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_section.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/troop_record.h"
#include "game/data/chara_rules.h"
#include "game/data/person_data.h"
#include "game/data/progress_queries.h"
#include "game/stage/stage_map.h"

// For steps a battle can do without: it only writes to stderr, and the caller carries on. Steps
// the battle needs return false instead.
void ReportSkippedLoadStep(const char* what) {
  std::fprintf(stderr, "talvaren: battle load: %s could not be set up; the battle goes on without\n", what);
}

namespace {

constexpr u32 kJobPriority = 32;
constexpr u32 kFileAlignment = 32;
constexpr u32 kStageCount = 113;
constexpr u32 kEventScenarioLimit = 364;  // ids above have no event data
// The person number that stands for the player-made character in the event placements, where its
// character id does not appear.
constexpr u32 kCustomPerson = 1934;
constexpr u32 kPlayerSlotCount = 2;
constexpr u32 kMapTextureFiles[2] = {7408, 7409};
// UnloadBattle keeps its own literal list of these banks, so a bank added here must be added there
// too.
constexpr u32 kBattleTextBanks[] = {5, 6, 7, 9, 10};
constexpr u32 kExtraTextBank = 7;
constexpr u32 kEventSetupCapacity = 128;
constexpr u32 kEventSetupLevels = 10;
constexpr u32 kEventSetupMessages = 64;
// Number of 32-bit words of an event row that make up an SOfficerPlacement: words 0 to 10.
constexpr u32 kPlacementWords = 11;
// Lies just past the words PlacementsOf copies, so this state never reaches the officer table by
// itself. AdjustPlayerUnitEntries has to turn it into a bit of word 10, the last word copied.
constexpr u32 kEntryStateWord = 11;
// Bit 30 of placement word 10; it is set on rows that sit this battle out.
constexpr i32 kEntryOutOfPlay = 1 << 30;

constexpr f32 kPartDVisible = 1.0f;
constexpr f32 kPartDHidden = 0.008f;
// The player-made character's look record lies behind the growth copy of its
// unit record: its first four part bytes name the custom parts, byte 69 the
// portrait kind, byte 112 the sex (body type); the voice is kept in byte 70.
constexpr u32 kLookOffset = sizeof(SForceUnitRecord::growth);
// Offsets from the start of the whole unit record, not of the look record, to match the pointer
// UnitBytes returns.
constexpr u32 kCustomPartBytes[4] = {kLookOffset + 0, kLookOffset + 1, kLookOffset + 2, kLookOffset + 3};
constexpr u32 kCustomVoiceByte = kLookOffset + 70;
constexpr u32 kWeaponClassByte = 10;  // of the weapon record copy
constexpr u64 kTroopSkippedKinds = 0x60000;
constexpr u32 kLastPlainItem = 285;
constexpr u32 kFirstItemSet = 500;
constexpr u32 kSideGeneralPerson = 1318;

// The slot is not range-checked; callers pass player slots below kPlayerSlotCount.
const u8* UnitBytes(u32 slot) { return reinterpret_cast<const u8*>(&g_BattleGlobals.forceUnitRecords[slot]); }

// Gives 0xFFFF when the person has no record or the record no appearance. RequestPersonImages
// replaces any value at or above its icon capacity by 0.
u32 PersonIconField(u32 person) {
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  const S_APPEARANCE_RECORD* appearance = record ? g_PersonTable.GetAppearance(record->appearance) : nullptr;
  return appearance ? appearance->asset : 0xFFFF;
}

// Troops with a player bit are left out because the players' characters are registered by slot. A
// troop without an officer passes, since its second person may still need a model; a hidden
// officer keeps the whole troop out.
bool IsRegisteredTroop(const CTroop* troop) {
  if (!troop || !(troop->flags & eTF_IN_USE) || (troop->flags & (kTroopPlayerBits | kTroopSkippedKinds))) return false;
  return !troop->officer || !(troop->officer->state & eOS_HIDDEN);
}

// Turns a box's content number into an item id, or a negative value for no box. Numbers 0 to 285
// are the item itself, 286 to 499 give -1, and from 500 the host draws from a set: 40 gives 40,
// 300 gives -1, 500 asks the host.
i32 DrawBoxItem(IBattleLoadHost* host, u32 content) {
  if (content <= kLastPlainItem) return static_cast<i32>(content);
  return content >= kFirstItemSet ? host->DrawItemFromSet(content) : -1;
}

// Can be null, so the entry points test it before use and mostly answer false.
IBattleLoadHost* Host() { return g_BattleRulesServices.loadHost; }

u32 GameMode() { return g_BattleGlobals.gameMode; }

// A battle resumed from its suspend record, or a story battle from its
// sequence snapshot: its events come back from the record, so the start
// passes do not fire them again.
bool EventsComeBack() {
  const SBattleGlobals& g = g_BattleGlobals;
  return g.resumeFromSuspend || (g.gameMode == 0 && g.snapshotHeld);
}
bool SplitView() { return (g_BattleGlobals.flags & eBF_SPLIT_VIEW) != 0; }
// Both ranges are inclusive: 149 and 209 belong to them, 150 to 199 do not.
bool IsExtraContentScenario(u32 scenario) {
  return (scenario >= 100 && scenario <= 149) || (scenario >= 200 && scenario <= 209);
}

// A file-heap block freed on every path out.
class CFileBuffer {
 public:
  // A null heap or a failed allocation leaves Data() null while Size() still gives the requested
  // size, so callers must test Data() first.
  CFileBuffer(orgl::IMemoryAllocator* heap, u32 size) : m_heap(heap), m_size(size) {
    const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
    m_data = heap ? static_cast<u8*>(heap->AllocAligned(size, kFileAlignment, &info)) : nullptr;
  }
  ~CFileBuffer() {
    // m_data is non-null only if the heap was, so the heap needs no test of its own.
    if (m_data) m_heap->Free(m_data);
  }
  // A copy would free the same block a second time.
  CFileBuffer(const CFileBuffer&) = delete;
  CFileBuffer& operator=(const CFileBuffer&) = delete;
  u8* Data() const { return m_data; }
  u32 Size() const { return m_size; }

 private:
  orgl::IMemoryAllocator* m_heap;
  u8* m_data;
  u32 m_size;
};

// ---- event systems

// The scenario's event file and, at the next 4-byte boundary, the shared
// file of its unlock category, in one buffer; both stored sizes must fit.
bool LoadScenarioEventFiles(IBattleLoadHost* host, u32 scenario) {
  // Fails without touching the event system when the scenario has no file, either file is empty,
  // the two do not fit the buffer together, or a read fails.
  const i32 file = ScenarioIdToFileId(scenario);
  if (file < 0) return false;
  const u32 shared = GetSharedEventFile(FindUnlockCategory(scenario));
  const u64 firstSize = host->FileSize(static_cast<u32>(file));
  // Rounds the first size up to a multiple of 4: 1001 gives 1004, and 1000 stays 1000. The sums
  // are done in 64 bits so that large sizes cannot wrap and slip under the buffer limit.
  const u64 secondAt = (firstSize + 3) & ~u64{3};
  const u64 secondSize = host->FileSize(shared);
  if (firstSize == 0 || secondSize == 0 || secondAt + secondSize > kScenarioEventBufferSize) return false;
  CFileBuffer buffer(host->FileHeap(), kScenarioEventBufferSize);
  if (!buffer.Data()) return false;
  const std::span<u8> first(buffer.Data(), firstSize);
  const std::span<u8> second(buffer.Data() + secondAt, secondSize);
  if (!host->ReadFile(static_cast<u32>(file), first) || !host->ReadFile(shared, second)) return false;
  // The order matters: the scenario's own file becomes set 0 and the shared one set 1, and the
  // unit and field point set-up ask for sets by these indices.
  const std::span<const u8> files[kScenarioEventSets] = {first, second};
  CScenarioEventSystem* system = GetScenarioEventSystem();
  // The spans point into the local buffer, which is freed when this function returns, so they hold
  // only for the duration of the set-up call.
  if (!system || !system->SetUp(files)) return false;
  if (!EventsComeBack()) system->RunPreparatoryPass();
  return true;
}

// An id above the limit is refused before the old system is touched. If the system is made but its
// files then fail to load, it stays in place until UnloadBattle or the next load destroys it.
bool CreateScenarioEvents(IBattleLoadHost* host, u32 scenario) {
  if (scenario > kEventScenarioLimit) return false;
  // Each load makes its own system; the teardown destroyed the last one.
  if (GetScenarioEventSystem()) CScenarioEventSystem::Destroy();
  const SEventSystemParams params{kEventSetupCapacity, kEventSetupLevels, kEventSetupMessages};
  if (!CScenarioEventSystem::Create(host->MainHeap(), host->MainHeap(), host->FileHeap(), params)) return false;
  return LoadScenarioEventFiles(host, scenario);
}

// Reads the event file (extra-content scenarios from their archive) and
// builds the sets. A missing extra-content file sets loadErrors bit 1.
bool LoadBattleEventFile(IBattleLoadHost* host, CBattleMain* main, u32 scenario) {
  // One buffer serves both sources. An ordinary scenario's file must fit it and may not be empty;
  // an extra-content read gets the buffer's full size as its limit.
  CFileBuffer buffer(host->FileHeap(), kBattleEventBufferSize);
  if (!buffer.Data()) return false;
  std::span<u8> file;
  if (IsExtraContentScenario(scenario)) {
    const i32 index = ScenarioIdToEventIndex(scenario);
    if (index < 0 || !host->ReadExtraContent(0, static_cast<u32>(index), {buffer.Data(), buffer.Size()})) {
      // This bit tells the caller that extra content is missing, as opposed to a failed load step.
      // The teardown leaves it set; the next load clears it.
      main->m_loadErrors |= CBattleMain::kLoadErrorEventData;
      return false;
    }
    // The archive read answers only whether it worked, not how long the file is, so the span
    // covers the whole buffer.
    file = {buffer.Data(), buffer.Size()};
  } else {
    const i32 id = ScenarioIdToFileId(scenario);
    // A negative id becomes size 0, so the one test below rejects a missing id and an empty file
    // alike.
    const u32 size = id < 0 ? 0 : host->FileSize(static_cast<u32>(id));
    if (size == 0 || size > buffer.Size() || !host->ReadFile(static_cast<u32>(id), {buffer.Data(), size}))
      return false;
    file = {buffer.Data(), size};
  }
  CBattleEventSystem* system = GetBattleEventSystem();
  // Set before the data is built and any pass runs, so that the first events to fire already find
  // the hook.
  if (system) system->SetUnitHook(&OnUnitArrived);
  const std::span<const u8> files[1] = {file};
  if (!system || !system->SetUp(files)) return false;
  if (!g_BattleGlobals.resumeFromSuspend) system->RunPreparatoryPass();
  return true;
}

bool CreateBattleEvents(IBattleLoadHost* host, CBattleMain* main, u32 scenario) {
  if (scenario > kEventScenarioLimit) return false;
  // Each load makes its own system; the teardown destroyed the last one.
  if (GetBattleEventSystem()) CBattleEventSystem::Destroy();
  const SEventSystemParams params{kEventSetupCapacity, kEventSetupLevels, kEventSetupMessages};
  if (!CBattleEventSystem::Create(host->MainHeap(), host->MainHeap(), host->FileHeap(), params)) return false;
  return LoadBattleEventFile(host, main, scenario);
}

// ---- units

std::vector<SOfficerPlacement> PlacementsOf(const SEventLayout& layout) {
  // Copies the leading 11 words (44 bytes) of each row into typed records and leaves the row's
  // state word behind. The result is a snapshot: changes made to the rows afterwards do not reach
  // it, so AdjustPlayerUnitEntries has to run first.
  std::vector<SOfficerPlacement> list(layout.a.size());
  for (size_t i = 0; i < layout.a.size(); ++i) {
    // Stops the build if the record and the file row drift apart, since the copy below goes by raw
    // bytes.
    static_assert(sizeof(SOfficerPlacement) == kPlacementWords * sizeof(u32));
    std::memcpy(&list[i], layout.a[i].data(), sizeof(SOfficerPlacement));
  }
  return list;
}

// A new battle's player forces start on the stop order with no target; a
// resumed one keeps its saved orders.
void StopPlayerForcesUnlessResuming() {
  if (g_BattleGlobals.resumeFromSuspend || !g_pForceTable) return;
  // playerForceCount also counts a partner force that no player leads yet. Its playerForces entry
  // is not filled by the unit set-up, hence the null test inside the loop.
  for (u32 p = 0; p < g_BattleGlobals.playerForceCount && p < kPlayerSlotCount; ++p) {
    CForce* force = g_pForceTable->playerForces[p];
    if (!force) continue;
    SetForceOrder(g_pForceTable, force, 0);
    force->orderValue = -1;  // no target
  }
}

// The field points go up before the start-up events run; their stage parts
// bind in the post-load, once the stage's objects are made.
void ListBattleFieldPoints() {
  if (IBattleLoadHost* host = Host()) SetupBattleFieldPoints(host);
}

// Needs the stage map from LoadBattleStage. The order inside is fixed: units first, then their
// orders, then the field points, and the start pass last because its events act on all of these.
bool SetupBattleFromEventData(CBattleMain* main) {
  CBattleEventSystem* system = GetBattleEventSystem();
  // The const is dropped because AdjustPlayerUnitEntries writes into the loaded rows. A null
  // layout is passed on as it is: a resumed battle does not need one, and for a new battle the
  // unit set-up refuses it.
  auto* layout = const_cast<SEventLayout*>(system ? system->GetFirstEventData() : nullptr);
  if (!SetupBattleUnitsFromEvent(layout, main->m_stageMap)) return false;
  StopPlayerForcesUnlessResuming();
  // The start-up events, once the units stand and the field points are
  // listed, so that they can switch places (a resumed battle's events come
  // back from its snapshot).
  ListBattleFieldPoints();
  if (system && !g_BattleGlobals.resumeFromSuspend) system->RunStartPass();
  return true;
}

// The A0 table of scenario event set `set` as person-index placements;
// empty without the system, the set or its table.
std::vector<SPersonIndexPlacement> ScenarioPersonList(u32 set) {
  std::vector<SPersonIndexPlacement> list;
  const SEventLayoutMode0* layout = GetScenarioEventLayout(GetScenarioEventSystem(), set);
  if (!layout) return list;
  list.resize(layout->a0.size());
  for (size_t i = 0; i < list.size(); ++i) std::memcpy(&list[i], layout->a0[i].data(), sizeof(SPersonIndexPlacement));
  return list;
}

// Set 0 gives the list the player's force is taken from, set 1 the other list. A missing set comes
// through as an empty list, which only a battle restored from its snapshot accepts.
bool SetupBattleFromScenarioLists(CBattleMain*) {
  const std::vector<SPersonIndexPlacement> first = ScenarioPersonList(0);
  const std::vector<SPersonIndexPlacement> second = ScenarioPersonList(1);
  if (!SetupBattleUnitsFromLists(first, second)) return false;
  StopPlayerForcesUnlessResuming();
  ListBattleFieldPoints();
  if (CScenarioEventSystem* system = GetScenarioEventSystem(); system && !EventsComeBack()) system->RunStartPass();
  return true;
}

// ---- jobs

void FinishJob(BackReadJob* slot) { CBackReadMgr::ReleaseWhenDone(slot); }

// Set while a job of this file runs on the background-read thread: a flush
// from there would wait for the job itself.
thread_local bool t_inBattleJob = false;

// Each job opens one at its top, so the flag is cleared on every way out. Scopes must not be
// nested on one thread: the inner one's end would clear the flag while the outer job still runs.
struct SJobScope {
  SJobScope() { t_inBattleJob = true; }
  ~SJobScope() { t_inBattleJob = false; }
};

// Reverses the cast made in Queue, which passes g_pBattleMain as the job's integer argument.
CBattleMain* JobMain(u64 argument) { return reinterpret_cast<CBattleMain*>(argument); }

void BattlePostLoadJob(u64 argument) {
  SJobScope scope;
  CBattleMain* main = JobMain(argument);
  // A cancelled load ends here as a step error too, because RunBattlePostLoad gives the same
  // answer for failure and cancel.
  if (RunBattlePostLoad(main) == kPostLoadFailed) main->m_loadErrors |= CBattleMain::kLoadErrorStep;
}
// Runs the completion and then starts the music; the post-load steps are not part of it.
void BattlePostLoadWithMusicJob(u64 argument) {
  SJobScope scope;
  CBattleMain* main = JobMain(argument);
  if (!CompleteBattleLoadWithMusic(main)) main->m_loadErrors |= CBattleMain::kLoadErrorStep;
}
void BattleCompletionJob(u64 argument) {
  SJobScope scope;
  CBattleMain* main = JobMain(argument);
  if (!CompleteBattleLoad(main)) main->m_loadErrors |= CBattleMain::kLoadErrorStep;
}
void FieldContentsFirstJob(u64 argument) {
  SJobScope scope;
  CBattleMain* main = JobMain(argument);
  if (!LoadFieldContents(main)) main->m_loadErrors |= CBattleMain::kLoadErrorStep;
}
void FieldContentsSecondJob(u64 argument) {
  SJobScope scope;
  CBattleMain* main = JobMain(argument);
  if (!FinishFieldContents(main)) main->m_loadErrors |= CBattleMain::kLoadErrorStep;
}
// The scope matters most here: UnloadBattle looks at the flag to decide whether it may flush the
// background reads.
void BattleTeardownJob(u64 argument) {
  SJobScope scope;
  UnloadBattle(JobMain(argument));
}

// True means only that the job was queued; its outcome shows up later in m_loadErrors. The job
// keeps a bare pointer to g_pBattleMain, so that object must outlive the job.
bool Queue(BackReadJobFunc job) {
  IBattleLoadHost* host = Host();
  CBackReadMgr* reads = host ? host->BackReads() : nullptr;
  if (!reads || !g_pBattleMain) return false;
  return reads->AddJob(job, &FinishJob, kJobPriority, reinterpret_cast<u64>(g_pBattleMain));
}

// A cancel can come from the battle's own word or from the background reader; either one is
// enough.
bool Cancelled(IBattleLoadHost* host, const CBattleMain* main) {
  CBackReadMgr* reads = host->BackReads();
  return main->m_loadCancel != 0 || (reads && reads->IsCancelRequested());
}

}  // namespace

// Reached through the battle event system's unit hook. The unit's character is found through the
// first command of its first troop, and any gap in that chain ends the call quietly. The answer is
// 1 in every case; kind 2 marks a second state bit on top of the first.
u32 OnUnitArrived(const COfficer* unit, u32 kind) {
  const SBattleRulesServices& s = g_BattleRulesServices;
  const CAiCommand* command = unit && unit->firstTroop ? unit->firstTroop->firstCommand : nullptr;
  CCharacter* character = command && s.characters ? s.characters->CommandCharacter(command) : nullptr;
  if (!character) return 1;
  character->m_stateB |= kCharaStateBFinishCamera;
  if (kind == 2) character->m_stateA |= kCharaStateAChainFinish;
  return 1;
}

// ---- queries

bool IsExtraTextScenario() {
  switch (g_BattleGlobals.scenarioId) {
    case 212: case 219: case 228: case 229: case 234: case 244:
      return true;
    default:
      return false;
  }
}

f32 GetStageHeightOffset(u32 stage) {
  switch (stage) {
    case 50: return 3000.0f;
    case 51: return -1000.0f;
    case 52: return 4060.0f;
    case 60: return -400.0f;
    case 61: return 1220.0f;
    case 63: return -400.0f;
    default: return 0.0f;
  }
}

// Has an answer for stages 61 to 112 except 103 and 104. On false both outputs keep their old
// values, so the caller must have its own defaults.
bool GetStageCameraFactors(u32 stage, f32* first, f32* second) {
  // Known only for the field stages from 61 (103 and 104 excepted).
  constexpr u32 kFirstFieldPair = 61;
  if (stage >= kStageCount || stage < kFirstFieldPair || stage == 103 || stage == 104) return false;
  *first = 0.5f;
  *second = 0.5f;
  return true;
}

// Answers for stages 0 to 112; on false the output is left untouched.
bool GetStageViewFactor(u32 stage, f32* out) {
  if (stage >= kStageCount) return false;
  *out = 0.4f;
  return true;
}

// Below stage 70 a lighting value of 0 to 3 gives presets 4 to 7, from 70 on presets 0 to 3. An
// out-of-range value falls back to 4 below stage 60, to 5 for 60 to 69, and to 0 above. Stage 65
// with lighting 2 gives 6, with lighting 9 gives 5; stage 80 with lighting 2 gives 2.
u32 GetEnvironmentPreset(u32 stage, u32 lighting) {
  if (stage < 60) return lighting < 4 ? lighting + 4 : 4;
  if (stage < 70) return lighting > 3 ? 5 : lighting + 4;
  return lighting < 4 ? lighting : 0;
}

// The voice counts only for the player-made character: voice 3 gives bank 352. Most others follow
// a plain offset, so character 10 gives 300. Characters 60 and 68 share bank 369, which is one way
// the same bank can be asked for twice in a registration.
u32 GetCharacterSoundBank(u32 chara, u32 voice) {
  switch (chara) {
    case kBattleCustomChara: return 349 + voice;
    case 59: return 368;
    case 60: case 68: return 369;
    case 61: return 366;
    case 64: return 346;
    case 65: return 367;
    case 66: return 309;
    case 67: return 336;
    default: return chara + 290;
  }
}

// Any category not listed, negative ones included, gets the default file, so there is always a
// shared file to load.
u32 GetSharedEventFile(i32 category) {
  switch (category) {
    case 1: return 17253;
    case 2: return 17254;
    case 3: case 4: case 5: case 6: return 17255;
    default: return 17252;
  }
}

// ---- accessors


const SEventLayout* GetBattleFirstEventData() {
  const CBattleEventSystem* system = GetBattleEventSystem();
  return system ? system->GetFirstEventData() : nullptr;
}

// The wide ratio is twice the single one (1.7777778 x 2 = 3.5555556), two 16:9 pictures side by
// side. The modes 3 and 4 are the ones SetupBattleViews gives its two views. forceSingle overrides
// the split flag without changing it.
void SetBattleViewLayout(bool forceSingle) {
  IBattleLoadHost* host = Host();
  if (!host || !g_pBattleMain) return;
  if (!forceSingle && SplitView()) {
    (void)host->ApplyViewLayout(3, 4, 3.5555556f);
  } else {
    (void)host->ApplyViewLayout(0, 0, 1.7777778f);
  }
}

// ---- load

bool BeginBattleLoad() {
  if (IBattleLoadHost* host = Host()) host->SetSceneDrawParam(0, 1);
  return true;
}

// Stops at the first bank that fails; the banks already loaded stay until UnloadBattle releases
// them.
bool PreloadBattleTexts() {
  IBattleLoadHost* host = Host();
  if (!host || !host->LoadBattleTextGroup()) return false;
  for (u32 bank : kBattleTextBanks) {
    if (!host->LoadTextBank(bank)) return false;
  }
  return true;
}

bool LoadBattleStage(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  // The map is made for each load, whereas the stage itself can be carried over from the last one.
  main->m_stageMap = host->CreateStageMap();
  if (!main->m_stageMap) return false;
  const u32 stageId = g_BattleGlobals.stageId;
  if (!main->m_stage) {
    main->m_stage = host->CreateStage(stageId, host->StageVariant());
    if (!main->m_stage) return false;
  }
  // A kept stage only has its id refreshed and is not loaded again. StartBattle clears the mark,
  // so keeping a stage holds for a single load.
  if (main->m_keepStage) {
    host->RefreshStageId(main->m_stage, stageId);
  } else if (!host->StartStageLoad(main->m_stage, stageId)) {
    return false;
  }
  // Built from the stage, so it has to follow both the stage's creation and the start of its load.
  return host->BuildStageMap(main->m_stageMap, main->m_stage);
}

bool SetupBattleViews(CBattleMain*) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  const f32 offset = GetStageHeightOffset(g_BattleGlobals.stageId);
  // The clock divided by 3600 gives hours, moved back by two and wrapped into 0 up to but not
  // including 24. A clock of 3600 gives -1 and so 23; 36000 gives 8.
  f32 hours = g_BattleGlobals.clock / 3600.0f - 2.0f;
  while (hours < 0.0f) hours += 24.0f;
  while (hours >= 24.0f) hours -= 24.0f;
  // Both views are set up even when the screen is not split; they then share mode 0. In a split
  // view they get modes 3 and 4.
  for (u32 v = 0; v < 2; ++v) {
    const u32 mode = SplitView() ? 3 + v : 0;
    if (!host->SetupView(v, mode, hours, offset)) return false;
  }
  for (u32 p = 0; p < 2; ++p) {
    if (!host->SetupActionCamera(p)) return false;
  }
  return true;
}

bool SetupBattleWorld(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  const u32 preset = GetEnvironmentPreset(g_BattleGlobals.stageId, host->LightingByte());
  if (!host->LoadEnvironmentPreset(preset, g_BattleGlobals.stageId)) return false;
  if (!SetupBattleViews(main)) return false;
  if (!host->ConfigureResources()) return false;
  // The characters' proxies live in a collision world of the battle's own;
  // a battle whose world cannot be made runs without proxies (every user
  // of the world tests for it), so this never fails the load. A world kept
  // from a load that was not torn down serves again.
  if (!main->m_collisionWorldFlag && host->CreateCollisionWorld()) main->m_collisionWorldFlag = 1;
  return true;
}

// Settles which rows take part, by their state word. A row in state 2 fights only if a player uses
// its character, and a row in state 1 can be dropped to make room. Each player who takes a state 2
// row, or whose character cannot appear, costs one state 1 row. The result goes straight into the
// loaded event rows, so this must run before PlacementsOf copies them.
void AdjustPlayerUnitEntries(SEventLayout* layout) {
  if (!layout || GameMode() == 3) return;
  u32 missing = 0;
  for (u32 slot = 0; slot < kPlayerSlotCount; ++slot) {
    const u32 chara = g_BattleGlobals.playerCharacterIds[slot];
    if (chara == kBattleCharaNone) continue;  // no player in this slot
    bool absent;
    if (GameMode() == 2) {
      // Without a progress service nobody counts as absent.
      absent = g_BattleRulesServices.progress && !g_BattleRulesServices.progress->IsExplorationChara(chara);
    } else {
      absent = chara > kBattleCustomChara;
    }
    if (absent) {
      ++missing;
      continue;
    }
    // The player-made character is listed under its person number; for the others character id and
    // person are the same.
    const i32 person = static_cast<i32>(chara == kBattleCustomChara ? kCustomPerson : chara);
    for (auto& row : layout->a) {
      if (row[0] != person) continue;
      // The player's character comes in on top of the regular line-up, so one state 1 row has to
      // leave in exchange.
      if (row[kEntryStateWord] == 2) ++missing;
      // State 0 shields the row from the loop below, which would otherwise take a player's own
      // character out of play.
      row[kEntryStateWord] = 0;
      break;
    }
  }
  // Works in table order. With one state 2 row used by a player, missing is 1: every other state 2
  // row goes out, and so does the first remaining state 1 row, while later state 1 rows stay.
  for (auto& row : layout->a) {
    if (row[kEntryStateWord] == 2) {
      row[10] |= kEntryOutOfPlay;
    } else if (row[kEntryStateWord] == 1 && missing > 0) {
      row[10] |= kEntryOutOfPlay;
      --missing;
    }
  }
}

// Each used stage point gives its index to the officers it names, so that
// an officer's defeat or return updates its point. The points exist once
// the stage map's areas are set up, after the officers are made.
void AssignOfficerStagePoints(const CStageMap* map) {
  // An officer named by more than one active point ends up with the highest index, as later points
  // overwrite earlier ones. Ids at or above kOfficerCount are skipped.
  if (!g_pOfficerTable) return;
  for (u32 p = 0; p < map->GetPointCount() && p < kStageMapPoints; ++p) {
    const StagePoint* point = map->GetPoint(p);
    if (!point->active) continue;
    for (u32 id : point->officers) {
      if (COfficer* officer = id < kOfficerCount ? g_pOfficerTable->Get(id) : nullptr)
        officer->stagePoint = static_cast<u8>(p);
    }
  }
}

// Rebuilds the battle tables from nothing. Officers come first because the troops are made from
// them, and the forces are built from both; turning this order round would leave the later tables
// without their source.
bool SetupBattleUnitsFromEvent(const SEventLayout* layout, CStageMap* map) {
  IBattleLoadHost* host = Host();
  if (!host || !g_pOfficerTable || !g_pTroopTable || !g_pForceTable) return false;
  ResetOfficerTable(g_pOfficerTable);
  ResetTroopTable(g_pTroopTable);
  host->ResetAiTables();
  host->ResetSpawnGroups();
  ResetForceTable(g_pForceTable);
  // The battle-start reset has read the suspended state; the tables come
  // back from the images it located.
  if (g_BattleGlobals.resumeFromSuspend) return RestoreBattleManagers({}, {});
  // Tested only here, because a resumed battle has already returned and needs neither.
  if (!layout || !map) return false;
  // Has to come before the copy below, or its out-of-play bits would be lost to the officer table.
  AdjustPlayerUnitEntries(const_cast<SEventLayout*>(layout));
  const std::vector<SOfficerPlacement> list = PlacementsOf(*layout);
  FillOfficersFromPlacements(g_pOfficerTable, list);
  FillOfficersFromStrongholds(g_pOfficerTable);
  FillAmbushers(g_pOfficerTable);
  if (!CreateAllOfficerTroops(g_pTroopTable, g_pOfficerTable)) return false;
  g_BattleGlobals.playerForceCount = 0;
  for (u32 slot = 0; slot < kPlayerSlotCount; ++slot) {
    // A second character leads force 1 with one player too: the partner
    // the switch key hands player 1.
    if (slot == 1 && g_BattleGlobals.playerCharacterIds[1] == kBattleCharaNone) continue;
    // A player force that cannot be formed fails the load; the count is raised only after success,
    // so it never includes a failed force.
    if (!SetupPlayerForce(g_pForceTable, g_pOfficerTable, g_pTroopTable, list, true, slot)) return false;
    ++g_BattleGlobals.playerForceCount;
  }
  // Links forces to actual players only. With one player and a second character, playerForceCount
  // is 2 but just playerForces[0] is set here.
  for (u32 p = 0; p < g_BattleGlobals.playerCount && p < kPlayerSlotCount; ++p)
    g_pForceTable->playerForces[p] = &g_pForceTable->forces[p];
  g_BattleGlobals.keyOfficerCount[0] = g_BattleGlobals.keyOfficerCount[1] = 0;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    const COfficer* officer = g_pOfficerTable->Get(i);
    // Counts the officers of rank 0 to 2 for sides 0 and 1; officers of any other side are left
    // out, which also keeps the index within the two counters.
    if ((officer->state & eOS_IN_USE) && officer->rank <= 2 && officer->side < 2)
      ++g_BattleGlobals.keyOfficerCount[officer->side];
  }
  host->RefreshStageMapUnits(map);
  // Keeps the strength each side begins with. It is taken at the very end, once all troops stand.
  std::copy(std::begin(g_BattleGlobals.sideTroopCount), std::end(g_BattleGlobals.sideTroopCount),
            std::begin(g_BattleGlobals.sideTroopCountStart));
  return true;
}

// The story battles' counterpart of SetupBattleUnitsFromEvent: the same resets and the same order
// of officers, troops and forces, but fed from two person lists.
bool SetupBattleUnitsFromLists(std::span<const SPersonIndexPlacement> first,
                               std::span<const SPersonIndexPlacement> second) {
  IBattleLoadHost* host = Host();
  if (!host || !g_pOfficerTable || !g_pTroopTable || !g_pForceTable) return false;
  ResetOfficerTable(g_pOfficerTable);
  ResetTroopTable(g_pTroopTable);
  host->ResetAiTables();
  host->ResetSpawnGroups();
  ResetForceTable(g_pForceTable);
  // A suspended story battle comes back from its snapshot, its troops at
  // the places the lists give their leaders.
  if (g_BattleGlobals.snapshotHeld) return RestoreBattleManagers(first, second);
  // A new battle needs both lists; an empty one means its event set or table was missing.
  if (first.empty() || second.empty()) return false;
  FillOfficersFromPersonIndex(g_pOfficerTable, first, false);
  FillOfficersFromPersonIndex(g_pOfficerTable, second, true);
  FillProxyOfficer(g_pOfficerTable);
  if (!CreateAllOfficerTroops(g_pTroopTable, g_pOfficerTable)) return false;
  // Only player slot 0 has a force in a story battle.
  g_BattleGlobals.playerForceCount = 0;
  // The player's force is looked up in the first list only, so the player's character has to be
  // listed there.
  if (!SetupPlayerForceFromPersonIndex(g_pForceTable, g_pOfficerTable, g_pTroopTable, first, true, 0)) return false;
  ++g_BattleGlobals.playerForceCount;
  for (u32 p = 0; p < g_BattleGlobals.playerCount && p < kPlayerSlotCount; ++p)
    g_pForceTable->playerForces[p] = &g_pForceTable->forces[p];
  return true;
}

void SetupCustomCharacterParts(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return;
  for (u32 p = 0; p < kPlayerSlotCount; ++p) {
    if (g_BattleGlobals.playerCharacterIds[p] != kBattleCustomChara) continue;
    // Online, each machine fills in only its own player's parts; the other player's ids are not
    // touched here.
    if ((g_BattleGlobals.flags & eBF_ONLINE) && p != g_BattleGlobals.localPlayer) continue;
    // Bytes A-D of the growth copy name the four parts; ids outside their
    // model tables are none.
    const u8* bytes = UnitBytes(p);
    const u32 a = bytes[kCustomPartBytes[0]], b = bytes[kCustomPartBytes[1]];
    const u32 c = bytes[kCustomPartBytes[2]], d = bytes[kCustomPartBytes[3]];
    u32* ids = main->m_customPartIds[p];
    // Each part has its own floor and shift, and a byte below the floor means no part, written as
    // ~0u. A first byte of 95 gives model 2, a second byte of 225 gives 25, and a fourth byte of 3
    // gives 60.
    ids[0] = a >= 93 ? a - 93 : ~0u;
    ids[1] = b > 219 ? b - 200 : ~0u;
    ids[2] = c > 219 ? c - 200 : ~0u;
    ids[3] = d >= 3 ? d + 57 : ~0u;
    for (u32 k = 0; k < 4; ++k) {
      // The shifts give no upper bound, so the model table's own count decides whether an id can
      // be used.
      if (ids[k] != ~0u && ids[k] >= host->CustomPartModelCount(k)) ids[k] = ~0u;
    }
  }
}

// Must run before RegisterBattleResources, which fills the lists, and LoadBattleHud, which uses
// them up. A block that is still there is used again, but its lists are emptied in either case, so
// no old request carries over.
bool CreateBattleWorkBlock(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  if (!main->m_workBlock) {
    const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
    main->m_workBlock = host->FileHeap()->Alloc(sizeof(SBattleWorkBlock), &info);
    if (!main->m_workBlock) return false;
  }
  auto* block = static_cast<SBattleWorkBlock*>(main->m_workBlock);
  for (SPersonImageRequest& r : block->portraits) r = {};
  for (SPersonImageRequest& r : block->icons) r = {};
  block->portraitCount = block->iconCount = 0;
  return true;
}

namespace {

// Adds `file` to a request list once; a full list takes nothing more.
void AddImageRequest(SPersonImageRequest* list, u32* count, u32 capacity, u32 file) {
  for (u32 i = 0; i < *count; ++i) {
    if (list[i].fileId == file) return;
  }
  if (*count >= capacity) return;
  list[(*count)++] = {file, 1, 1, 0, 0};
}

// The banks a registration asked for, each once: a second request of a bank
// still loading would take a second slot of its kind.
class CBankRequests {
 public:
  // The bank is noted before its request is made, so a refused bank is neither asked for again nor
  // counted twice.
  void Request(IBattleLoadHost* host, u32 bank) {
    if (std::find(m_banks.begin(), m_banks.end(), bank) != m_banks.end()) return;
    m_banks.push_back(bank);
    if (!host->Sound(EBattleSound::kRequestBank, bank)) ++m_refused;
  }
  u32 Refused() const { return m_refused; }

 private:
  std::vector<u32> m_banks;
  u32 m_refused = 0;
};

void ReportRefusedVoiceBanks(u32 refused) {
  if (refused)
    std::fprintf(stderr, "talvaren: battle load: %u voice banks could not be requested; they stay silent\n", refused);
}

}  // namespace

// A picture number outside its range falls back to number 0 of its kind rather than to a file that
// belongs to something else. A null block makes this a no-op.
void RequestPersonImages(SBattleWorkBlock* block, u32 person) {
  if (!block || person == kPersonWithoutImages) return;
  const u32 portrait = GetPersonPortraitField(person);
  AddImageRequest(block->portraits, &block->portraitCount, SBattleWorkBlock::kPortraitCapacity,
                  kFirstPortraitFile + (portrait < SBattleWorkBlock::kPortraitCapacity ? portrait : 0));
  const u32 icon = PersonIconField(person);
  AddImageRequest(block->icons, &block->iconCount, SBattleWorkBlock::kIconCapacity,
                  kFirstIconFile + (icon < SBattleWorkBlock::kIconCapacity ? icon : 0));
}

// Asks for an icon only; the player-made character adds nothing to the portrait list here.
void RequestCustomCharacterImages(SBattleWorkBlock* block, u32 slot) {
  if (!block) return;
  AddImageRequest(block->icons, &block->iconCount, SBattleWorkBlock::kIconCapacity, GetCustomStockImage(slot));
}

// Asks for models, voices and pictures; it loads nothing itself. The troops must already stand and
// the work block must exist, or their pictures are not asked for. Refusals are only counted and
// reported, so registration never fails a load.
void RegisterBattleResources(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return;
  auto* block = static_cast<SBattleWorkBlock*>(main->m_workBlock);
  const u32 mode = GameMode();
  CBankRequests banks;
  u32 unregistered = 0;
  // 1. The players' characters: models, voice banks and pictures.
  for (u32 slot = 0; slot < kPlayerSlotCount; ++slot) {
    const u32 chara = g_BattleGlobals.playerCharacterIds[slot];
    // The second slot counts only with two players.
    if (chara == kBattleCharaNone || (slot == 1 && g_BattleGlobals.playerCount < 2)) continue;
    if (!host->RegisterPerson(chara, slot)) ++unregistered;
    banks.Request(host, GetCharacterSoundBank(chara, UnitBytes(slot)[kCustomVoiceByte]));
    if (chara == kBattleCustomChara) {
      RequestCustomCharacterImages(block, slot);
    } else {
      RequestPersonImages(block, chara);
    }
  }
  // 2. Each troop's leader and second person; outside the story mode also
  // their voice banks (a playable person's, as a player's character).
  const auto person = [&](u32 id) {
    // Players' characters are registered with their slot, 0 or 1; all other persons pass 4
    // instead.
    if (!host->RegisterPerson(id, 4)) ++unregistered;
    if (mode != 0 && id < kBattleCustomChara) banks.Request(host, GetCharacterSoundBank(id, 0));
    RequestPersonImages(block, id);
  };
  if (g_pTroopTable && g_pOfficerTable) {
    for (u32 i = 0; i < kTroopCount; ++i) {
      const CTroop* troop = g_pTroopTable->Get(i);
      if (!IsRegisteredTroop(troop)) continue;
      // A troop without an officer yields the none value, which the test below drops together with
      // every id above it.
      for (u32 id : {troop->officer ? troop->officer->person : kOfficerPersonNone, troop->person}) {
        if (id < kOfficerPersonNone) person(id);
      }
    }
  }
  // 4. The generic side general of battles with a chosen war.
  if (mode == 1 || mode == 2) person(kSideGeneralPerson);
  // 6. The mount or weapon model of every active troop that no player leads.
  if (g_pTroopTable) {
    for (u32 i = 0; i < kTroopCount; ++i) {
      const CTroop* troop = g_pTroopTable->Get(i);
      // Wider than the person loop above: troops of hidden officers and of the skipped kinds get
      // their model here too, which is why the table is walked a second time.
      if (troop && (troop->flags & eTF_IN_USE) && !(troop->flags & kTroopPlayerBits))
        host->RegisterMountOrWeapon(troop->troopClass);
    }
  }
  host->RegisterExtraResources(mode);
  if (unregistered) {
    std::fprintf(stderr, "talvaren: battle load: %u persons' models could not be registered; they load without\n",
                 unregistered);
  }
  ReportRefusedVoiceBanks(banks.Refused());
}

// Turns the collected picture requests into file lists for the HUD loader. The scenario list goes
// in with both lists empty.
bool LoadBattleHud(CBattleMain* main, u32 list) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  auto* block = static_cast<SBattleWorkBlock*>(main->m_workBlock);
  std::vector<u32> portraits, icons;
  if (block && list != static_cast<u32>(EBattleHudList::kScenario)) {
    for (u32 i = 0; i < block->portraitCount; ++i) portraits.push_back(block->portraits[i].fileId);
    for (u32 i = 0; i < block->iconCount; ++i) icons.push_back(block->icons[i].fileId);
  }
  // The requests are consumed (or, for the scenario list, dropped) here.
  if (main->m_workBlock) {
    // The file ids have been copied out by now, so the block can go before the HUD loads. Setting
    // the pointer to null keeps UnloadBattle from freeing it again if a step below fails.
    host->FileHeap()->Free(main->m_workBlock);
    main->m_workBlock = nullptr;
  }
  if (!host->LoadHudResources(static_cast<EBattleHudList>(list), portraits, icons)) return false;
  if (!host->CreateBattleHud(main)) return false;
  return host->CreateSubHud(main);
}

// Loads a story battle up to the point where the post-load can take over. On false the parts
// already made stay where they are and the caller has to tear them down.
bool LoadScenarioBattle(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  // The post-load steps pick the event system's restore by this kind.
  main->m_eventSystemKind = CBattleMain::kEventSystemScenario;
  // Cleared before anything can fail, so that an old cancel or error is not taken for one of this
  // load.
  main->m_loadCancel = 0;
  main->m_loadErrors = 0;
  if (!host) return false;
  BeginBattleLoad();
  if (!CreateScenarioEvents(host, g_BattleGlobals.scenarioId)) return false;
  if (!LoadBattleStage(main)) return false;
  // Made ahead of the units, whose set-up resets the AI tables.
  main->m_aiRoot = host->CreateAiSystem();
  if (!main->m_aiRoot) return false;
  if (!SetupBattleFromScenarioLists(main)) return false;
  if (!SetupBattleWorld(main)) return false;
  host->RelinkCaches();
  host->RequestSharedCharacterResources();
  // The block has to exist before registration, as the picture requests are written into it.
  if (!CreateBattleWorkBlock(main)) return false;
  RegisterBattleResources(main);
  if (!LoadBattleHud(main, static_cast<u32>(EBattleHudList::kScenario))) return false;
  host->ConnectBattle(main);
  return true;
}

// Follows the same path as LoadScenarioBattle with battle events in place of scenario events. It
// adds the player-made character's parts, the overlay of game mode 3 and that mode's own HUD list
// and extra texts.
bool LoadEventBattle(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  main->m_eventSystemKind = CBattleMain::kEventSystemBattle;
  main->m_loadCancel = 0;
  main->m_loadErrors = 0;
  if (!host) return false;
  BeginBattleLoad();
  // Reads only the unit records and the model counts, so it can run ahead of the stage and the
  // units.
  SetupCustomCharacterParts(main);
  if (!CreateBattleEvents(host, main, g_BattleGlobals.scenarioId)) return false;
  if (GameMode() == 3 && !host->EnsureExplorationOverlay()) return false;
  if (!LoadBattleStage(main)) return false;
  main->m_aiRoot = host->CreateAiSystem();
  if (!main->m_aiRoot) return false;
  if (!SetupBattleFromEventData(main)) return false;
  if (!SetupBattleWorld(main)) return false;
  host->RelinkCaches();
  host->RequestSharedCharacterResources();
  if (!CreateBattleWorkBlock(main)) return false;
  RegisterBattleResources(main);
  const EBattleHudList list = GameMode() == 3 ? EBattleHudList::kField : EBattleHudList::kEvent;
  if (!LoadBattleHud(main, static_cast<u32>(list))) return false;
  if (GameMode() == 3 && IsExtraTextScenario() && !host->LoadTextBank(kExtraTextBank)) return false;
  host->ConnectBattle(main);
  return true;
}

// ---- post-load

bool SetupBattleSound(CBattleMain*) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  const u32 stage = g_BattleGlobals.stageId;
  // Stages 70 to 74 skip the shared banks and load categories 2 and 3; stages 60 to 69 load
  // category 3 only. UnloadBattle releases categories by the same ranges, so a change here must be
  // made there as well.
  const bool fieldStage = stage >= 70 && stage <= 74;
  if (!fieldStage) {
    u32 refused = 0;
    for (u32 bank = 429; bank <= 443; ++bank) refused += host->Sound(EBattleSound::kRequestBank, bank) ? 0 : 1;
    ReportRefusedVoiceBanks(refused);
  }
  // Acts on the requests made so far, the ones from RegisterBattleResources included, so it has to
  // come after the last request.
  if (!host->Sound(EBattleSound::kLoadRequested, 0)) return false;
  if (!host->Sound(EBattleSound::kLoadLayout, stage)) return false;
  // 20 + stage, 95 + stage and 170 + stage (4 x stage - 10 + variant from 60).
  if (!host->Sound(EBattleSound::kLoadStageBanks, stage)) return false;
  if (stage >= 60 && stage <= 69) {
    if (!host->Sound(EBattleSound::kLoadCategory, 3)) return false;
  } else if (fieldStage) {
    if (!host->Sound(EBattleSound::kLoadCategory, 2) || !host->Sound(EBattleSound::kLoadCategory, 3)) return false;
  }
  if (IsExtraContentScenario(g_BattleGlobals.scenarioId) &&
      !host->Sound(EBattleSound::kPreloadVoiceSet, g_BattleGlobals.scenarioId))
    ReportSkippedLoadStep("the scenario's voice set");
  // Clearing and releasing sounds cannot fail: their answers are always true.
  (void)host->Sound(EBattleSound::kClearEmitters, 0);
  // This battle's crowd is counted from nothing, not from the last battle's.
  (void)host->Sound(EBattleSound::kResetCrowdCount, 0);
  return true;
}

bool SetupStageViews(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  host->GaugeBeginSection(30);
  if (main->m_stage) host->TakeScenarioObjects(main->m_stage, g_BattleGlobals.stageId);
  // A kept stage is attached and viewed already, so only a freshly loaded one gets its map and
  // views here.
  if (!main->m_keepStage && main->m_stage) {
    if (!host->AttachStageMap(main->m_stage, main->m_stageMap)) return false;
    for (u32 v = 0; v < g_BattleGlobals.viewCount && v < 2; ++v)
      main->m_stageViews[v] = host->CreateStageView(main->m_stage, v, SplitView());
  }
  if (host->EnvironmentExists()) host->SetViewPartDValue(kPartDVisible);
  host->GaugeEndSection();
  return true;
}

bool LoadMapTextures(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  // Gives null for an empty or unreadable file, or when the host makes no texture. The bytes live
  // only as long as the call.
  auto load = [host](u32 file) -> void* {
    const u32 size = host->FileSize(file);
    if (size == 0) return nullptr;
    std::vector<u8> bytes(size);
    if (!host->ReadFile(file, bytes)) return nullptr;
    return host->CreateTexture(bytes);
  };
  main->m_mapTextures[0] = load(kMapTextureFiles[0]);
  for (u32 p = 0; p < g_BattleGlobals.playerForceCount && p < kPlayerSlotCount; ++p) {
    const u32 chara = g_BattleGlobals.playerCharacterIds[p];
    // Character 65 has a fixed class of 67; everyone else's comes from byte 10 of the weapon
    // record.
    const u32 weaponClass = chara == 65 ? 67 : g_BattleGlobals.forceUnitRecords[p].weapon[kWeaponClassByte];
    host->SetActionCameraWeaponClass(p, weaponClass);
  }
  main->m_mapTextures[1] = load(kMapTextureFiles[1]);
  return main->m_mapTextures[1] != nullptr;
}

// The field points of the battle's event data: the story battles' table C0
// of scenario event set 0, the other modes' table E of the first event data,
// a map list in game mode 3 (its places are area-map positions, as the
// placements' are).
void SetupBattleFieldPoints(IBattleLoadHost* host) {
  // Stays empty when the layout is missing, and the host is then still called, with no points.
  // Otherwise it views the event system's own data, so that system must be alive during the call.
  std::span<const std::array<u8, 8>> records;
  if (GameMode() == 0) {
    if (const SEventLayoutMode0* layout = GetScenarioEventLayout(GetScenarioEventSystem(), 0)) records = layout->c0;
  } else if (const SEventLayout* layout = GetBattleFirstEventData()) {
    records = layout->e;
  }
  if (!host->SetupFieldPoints(records, GameMode() == 3)) ReportSkippedLoadStep("the field points");
}

// Runs the steps in order and checks for a cancel after each one. A running step is therefore
// finished before a cancel takes hold, and a cancel after the last step still counts as failure.
// The error bit is left to the callers.
u32 RunBattlePostLoad(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return kPostLoadFailed;
  const bool keep = main->m_keepStage != 0;
  using Step = bool (*)(IBattleLoadHost*, CBattleMain*, bool);
  // The order carries dependencies: the loaded resources are bound before the stage objects are
  // finished, and those must exist before field points bind and a suspended state is put back onto
  // them.
  static constexpr Step kSteps[] = {
      [](IBattleLoadHost*, CBattleMain* m, bool) { return SetupBattleSound(m); },
      [](IBattleLoadHost* h, CBattleMain*, bool) {
        h->GaugeBeginSection(2);
        const bool ok = h->LoadEffectBanks();
        h->GaugeEndSection();
        return ok;
      },
      [](IBattleLoadHost*, CBattleMain* m, bool) { return SetupStageViews(m); },
      [](IBattleLoadHost* h, CBattleMain*, bool) {
        h->GaugeBeginSection(50);
        if (!h->LoadParameterFile() || !h->IsResourceLoadComplete()) return false;
        h->BindLoadedResources();
        h->SetArchiveModeIdle();
        h->GaugeEndSection();
        return true;
      },
      [](IBattleLoadHost* h, CBattleMain* m, bool keepStage) {
        h->GaugeBeginSection(12);
        if (!keepStage && m->m_stage) {
          if (!h->FinishStageObjects(m->m_stage)) return false;
          h->FillPlayerOverlay(m->m_stage);
        }
        h->GaugeEndSection();
        h->BindFieldPoints();
        // Events come back only now, when the stage objects and field points they may act on
        // exist. The kind set at the start of the load tells which system the snapshot belongs to.
        if (m->m_eventSystemKind == CBattleMain::kEventSystemScenario && h->ScenarioHoldsSuspend()) {
          RestoreEventSnapshot(GetScenarioEventSystem());
        } else if (g_BattleGlobals.resumeFromSuspend) {
          // Story battles have no stage objects to restore here. A failure is reported and the
          // events are still restored.
          if (GameMode() != 0 && !h->RestoreStageObjects(m->m_stage, m->m_stageMap))
            ReportSkippedLoadStep("the suspended stage objects");
          RestoreEventSnapshot(GetBattleEventSystem());
        }
        return true;
      },
      [](IBattleLoadHost* h, CBattleMain* m, bool) {
        // Only battles with battle events have stage areas to set up; the officers can be given
        // their points only after that.
        if (m->m_eventSystemKind == CBattleMain::kEventSystemBattle && m->m_stageMap) {
          h->SetupStageMapAreas(m->m_stageMap);
          AssignOfficerStagePoints(m->m_stageMap);
        }
        return true;
      },
      [](IBattleLoadHost* h, CBattleMain*, bool) {
        h->SetupPostEffects();
        return true;
      },
      [](IBattleLoadHost*, CBattleMain* m, bool) { return LoadMapTextures(m); },
  };
  for (Step step : kSteps) {
    if (!step(host, main, keep)) return kPostLoadFailed;
    if (Cancelled(host, main)) return kPostLoadFailed;
  }
  return kPostLoadDone;
}

// Runs the steps on the calling thread and starts the gauge anew at 100. A cancel gives false,
// just as a failure does.
bool RunBattlePostLoadSync(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  host->GaugeReset(100);
  return RunBattlePostLoad(main) == kPostLoadDone;
}

bool CompleteBattleLoad(CBattleMain* main) {
  (void)main;
  IBattleLoadHost* host = Host();
  if (!host) return false;
  host->GaugeBeginSection(100);
  host->RelinkCaches();
  // Registration comes first because the load that follows takes up what has been requested. If
  // either fails, the scratch heap is not released here but by UnloadBattle.
  if (!host->RegisterPlayerResources() || !host->LoadRequestedResources()) return false;
  if (!host->LoadPlayerIconResources()) return false;
  host->PollBattleUiGroups();
  host->ReleaseResourceScratchHeap();
  host->GaugeEndSection();
  return true;
}

// Music starts only after a successful completion. Track A wins over track B, and a negative
// number means no track, so with both negative nothing is resumed.
bool CompleteBattleLoadWithMusic(CBattleMain* main) {
  if (!CompleteBattleLoad(main)) return false;
  IBattleLoadHost* host = Host();
  if (g_BattleGlobals.bgmTrackA >= 0) {
    host->ResumeMusic(g_BattleGlobals.bgmTrackA);
  } else if (g_BattleGlobals.bgmTrackB >= 0) {
    host->ResumeMusic(g_BattleGlobals.bgmTrackB);
  }
  return true;
}

// The flag picks between two different jobs: true queues the completion with music, false queues
// the post-load steps.
bool QueueBattlePostLoad(bool withMusic) {
  return Queue(withMusic ? &BattlePostLoadWithMusicJob : &BattlePostLoadJob);
}
bool QueueBattleCompletion() { return Queue(&BattleCompletionJob); }
bool QueueBattleTeardown() { return Queue(&BattleTeardownJob); }

// Looks for each job of the battle load by its function, so a new job has to be added to this list
// or it will run unnoticed.
bool IsBattleJobPending() {
  IBattleLoadHost* host = Host();
  CBackReadMgr* reads = host ? host->BackReads() : nullptr;
  if (!reads) return false;
  for (BackReadJobFunc job : {&BattlePostLoadJob, &BattlePostLoadWithMusicJob, &BattleCompletionJob,
                              &BattleTeardownJob, &FieldContentsFirstJob, &FieldContentsSecondJob}) {
    if (reads->GetJobState(job) != 0) return true;
  }
  return false;
}

// ---- the field

bool LoadField(CBattleMain* main) { return LoadEventBattle(main); }

bool LoadFieldContents(CBattleMain* main) { return RunBattlePostLoadSync(main); }

bool FinishFieldContents(CBattleMain* main) { return CompleteBattleLoad(main); }

// Any non-zero half queues the first job, the post-load steps, and 0 queues the second, the
// completion.
bool QueueFieldContentsJob(u32 half) {
  // A half that cannot be queued would never report: it counts as failed.
  if (Queue(half != 0 ? &FieldContentsFirstJob : &FieldContentsSecondJob)) return true;
  if (g_pBattleMain) g_pBattleMain->m_loadErrors |= CBattleMain::kLoadErrorStep;
  return false;
}

// ---- start

bool LoadCustomCharacterModels(CBattleMain* main) {
  // A missing host is an error only if a player uses the player-made character; without one there
  // is nothing to load. The portraits come after the models and cannot fail this step.
  IBattleLoadHost* host = Host();
  for (u32 p = 0; p < kPlayerSlotCount; ++p) {
    if (g_BattleGlobals.playerCharacterIds[p] != kBattleCustomChara) continue;
    if (!host || !host->LoadCustomModel(p)) return false;
  }
  RenderCustomPortraits(main);
  return true;
}

void RenderCustomPortraits(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  const auto plays = [](u32 p) { return g_BattleGlobals.playerCharacterIds[p] == kBattleCustomChara; };
  if (!host || !(plays(0) || plays(1))) return;
  // A portrait that cannot be drawn leaves its holder empty: the custom
  // character's stock picture shows instead.
  if (!host->InitCustomPortraits()) return;
  for (u32 p = 0; p < kPlayerSlotCount; ++p) {
    if (!plays(p)) continue;
    // Emptied first, so that a failed drawing does not leave an old picture in place.
    main->m_customPortraits[p] = {};
    main->m_customPortraits[p].images[0] = host->RenderCustomPortrait(p, {UnitBytes(p), sizeof(SForceUnitRecord)});
  }
}

bool PlaceBattleCameras(CBattleMain*) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  for (u32 v = 0; v < g_BattleGlobals.viewCount && v < 2; ++v) host->InitCameraWork(v, g_BattleGlobals.viewPlayers[v]);
  return true;
}

// Puts the loaded battle into play. It relies on the earlier phases being complete; a false answer
// leaves the keep mark set, since that is cleared only at the end.
bool StartBattle(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  if (!host) return false;
  const bool resume = g_BattleGlobals.resumeFromSuspend != 0;
  if (resume) {
    // The order is the reverse of a new battle's: a resumed one brings its spawn groups back first
    // and then the player forces, a new one starts with the player forces.
    host->RespawnSpawnGroups(true);
    if (!host->SpawnAllPlayerForces(false)) return false;
  } else {
    if (!host->SpawnAllPlayerForces(true)) return false;
    host->RespawnSpawnGroups(false);
  }
  // Comes after all spawning, so that the activation sees every troop that was placed.
  if (main->m_aiRoot) host->UpdateTroopActivation(main->m_aiRoot);
  if (!PlaceBattleCameras(main)) return false;
  if (resume) {
    // A resumed battle gets its boxes back through this call instead of drawing new ones from the
    // event data.
    if (!host->RestoreWorldObjects()) ReportSkippedLoadStep("the suspended world objects");
  } else if (main->m_stage && GameMode() != 0) {
    if (const SEventLayout* layout = GetBattleFirstEventData()) {
      for (u32 i = 0; i < layout->d.size(); ++i) {
        const auto& box = layout->d[i];
        u16 x, z, content;
        std::memcpy(&x, &box[0], 2);
        std::memcpy(&z, &box[2], 2);
        std::memcpy(&content, &box[4], 2);
        const i32 item = DrawBoxItem(host, content);
        if (item < 0) continue;
        // Box positions are stored in hundreds of world units: an x of 25 becomes 2500. The height
        // is not stored and is taken from the ground at that spot.
        const f32 wx = x * 100.0f, wz = z * 100.0f;
        // The record's own index is passed on, not a running count, so skipped boxes leave gaps
        // and each box still matches its record.
        if (!host->PlaceFieldBox(wx, host->GroundHeight(main->m_stage, wx, wz), wz, static_cast<u32>(item), i))
          ReportSkippedLoadStep("a field box");
      }
    }
  }
  if (!host->FinishResourceStart()) return false;
  // From here on the next load fetches its stage anew unless someone sets the mark again.
  main->m_keepStage = 0;
  host->GaugeReset(0);
  return true;
}

// ---- teardown

void UnloadBattle(CBattleMain* main) {
  // Also used on a load that stopped halfway: the objects held by pointer are tested before
  // release and set to null after it, so repeating the call does not release them twice.
  IBattleLoadHost* host = Host();
  if (!host) {  // nothing can have been loaded
    main->m_loadErrors &= static_cast<u8>(~CBattleMain::kLoadErrorStep);
    main->m_loadCancel = 0;
    return;
  }
  host->DisconnectBattle();
  // 1. Scratch heap, the text banks (7 twice: the extra bank of field battles), texts, custom model.
  host->ReleaseResourceScratchHeap();
  for (u32 bank : {5u, 6u, 7u, 9u, 10u, 7u}) host->UnloadTextBank(bank);
  host->UnloadBattleTextGroup();
  host->ReleaseCustomModel();
  host->ReleaseCustomPortraits();
  for (SBattlePortraitHolder& holder : main->m_customPortraits) holder = {};
  // 2-3. Work block, second HUD object, the HUD (the second call finds nothing).
  if (main->m_workBlock) {
    host->FileHeap()->Free(main->m_workBlock);
    main->m_workBlock = nullptr;
  }
  host->DestroySubHud(main);
  host->DestroyBattleHud(main);
  host->DestroyBattleHud(main);
  // 4. Background flush (none from the teardown job: the manager runs one
  // job at a time, and a flush there would wait for itself), the resource
  // manager's battle set-up, part D.
  if (CBackReadMgr* reads = host->BackReads(); reads && !t_inBattleJob) reads->Flush();
  host->ReleaseResourceBattle();
  host->SetViewPartDValue(kPartDHidden);
  // 5. Stage views, stage, AI root.
  for (void*& view : main->m_stageViews) {
    // The views go before the stage, because destroying a view needs the stage it belongs to.
    if (view) host->DestroyStageView(main->m_stage, view);
    view = nullptr;
  }
  if (main->m_stage) host->DestroyStage(main->m_stage);
  main->m_stage = nullptr;
  host->DestroyFieldPoints();
  if (main->m_aiRoot) host->DestroyAiSystem(main->m_aiRoot);
  main->m_aiRoot = nullptr;
  // 6. The event system of the load (each load makes its own).
  if (GetScenarioEventSystem()) CScenarioEventSystem::Destroy();
  // Both kinds of system are looked for whatever the load's kind was, so none is left over from a
  // load that broke off early.
  if (CBattleEventSystem* system = GetBattleEventSystem()) {
    system->Clear();
    CBattleEventSystem::Destroy();
  }
  // 7. Stage map, exploration overlay, collision world.
  if (main->m_stageMap) host->DestroyStageMap(main->m_stageMap);
  main->m_stageMap = nullptr;
  host->ClearExplorationOverlay();
  if (main->m_collisionWorldFlag) {
    host->DestroyCollisionWorld();
    main->m_collisionWorldFlag = 0;
  }
  // 8. View parts and the scene root's battle passes.
  host->DetachViewParts();
  // 9. Sound: stopping and releasing cannot fail (their answers are always true).
  const u32 stage = g_BattleGlobals.stageId;
  (void)host->Sound(EBattleSound::kStopVoice, host->FrameModeIs30() ? 249 : 499);
  (void)host->Sound(EBattleSound::kResetMusicState, 0);
  (void)host->Sound(EBattleSound::kClearStageEmitters, 0);
  // Mirrors the categories SetupBattleSound loads for the same stage ranges. It reads the stage id
  // from the globals, so that id must still be this battle's.
  if (stage >= 70 && stage <= 74) {
    (void)host->Sound(EBattleSound::kReleaseCategory, 3);
    (void)host->Sound(EBattleSound::kReleaseCategory, 2);
  } else if (stage >= 60 && stage <= 69) {
    (void)host->Sound(EBattleSound::kReleaseCategory, 3);
  }
  (void)host->Sound(EBattleSound::kReleaseBanksAbove, 500);
  (void)host->Sound(EBattleSound::kReleaseEmitters, 0);
  (void)host->Sound(EBattleSound::kReleaseVoiceSets, 0);
  (void)host->Sound(EBattleSound::kReleaseLayouts, 0);
  host->ReleaseEffectBanks();
  host->SetArchiveModeIdle();
  (void)host->Sound(EBattleSound::kResetMusicBattle, 0);
  // 10. Map textures, the step error, the remembered music.
  for (void*& texture : main->m_mapTextures) {
    if (texture) host->ReleaseTexture(texture);
    texture = nullptr;
  }
  // Only the step error is dropped; the missing extra-content bit stays readable after the
  // teardown.
  main->m_loadErrors &= static_cast<u8>(~CBattleMain::kLoadErrorStep);
  // -1 fails the test for a track in CompleteBattleLoadWithMusic, so no old music comes back with
  // the next battle.
  g_BattleGlobals.bgmTrackA = g_BattleGlobals.bgmTrackB = -1;
  main->m_sky = {};
  // 11. The private heap.
  if (main->m_allocatorBlock) {
    // The allocator is closed while its memory still exists; only then does the block go back to
    // the main heap.
    main->m_allocator.Terminate();
    host->MainHeap()->Free(main->m_allocatorBlock);
    main->m_allocatorBlock = nullptr;
  }
  // 12. The resource manager's battle state, the gauge, the cancel word.
  host->ReleaseResourceBattleState();
  host->GaugeReset(0);
  main->m_loadCancel = 0;
  host->BattleUnloaded();
}

// Lets queued jobs finish before anything is released, because a load job still running would use
// the objects being destroyed. The flush inside UnloadBattle comes only after the HUD is gone. On
// the job thread itself the flush is left out, as it would wait for its own job.
void FlushAndUnloadBattle(CBattleMain* main) {
  IBattleLoadHost* host = Host();
  CBackReadMgr* reads = host ? host->BackReads() : nullptr;
  if (reads && !t_inBattleJob) reads->Flush();
  UnloadBattle(main);
}
