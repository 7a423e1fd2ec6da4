/*
 * Runs the battle's scripted events: SetUp builds one event set per file and copies its texts, the
 * start passes fire events before play, and Update then evaluates both sets every unheld frame.
 * Fired events either run on the spot in Fire or wait in a priority queue that ProcessQueue steps
 * through one running entry at a time. Both sets share one condition cache, one action runner and
 * one message manager, and the free functions reach the system through a single global pointer.
 * Create must precede SetUp, and queued entries must be dropped before the sets that own them.
 */
#include "game/battle/rules/scenario_event_system.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "game/battle/rules/battle_event_online.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_files.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/event/event_marker_list.h"
#include "platform/saturate.h"

namespace {

constexpr u16 kScenarioEventTag = 45;
constexpr u32 kNoChara = 70;
// Remaining pin time below this snaps to exactly 0, so UpdatePins can test for 0.0f although
// repeated float subtraction may leave a tiny remainder.
constexpr f32 kPinTimeFloor = 0.0000119f;
constexpr u32 kSceneRecordBSize = 16;
constexpr u32 kSceneRecordDSize = 4;

// Set by Create before Init runs and cleared by Destroy; the free functions treat null as no
// system.
CScenarioEventSystem* g_scenarioSystem = nullptr;

// Out-of-range reads give 0, which callers then see as an empty list or a missing block. Comparing
// 4 with the bytes left, after checking the start, avoids wrap-around, and memcpy allows unaligned
// positions.
u32 ReadU32At(std::span<const u8> bytes, u64 at) {
  u32 v = 0;
  if (at <= bytes.size() && 4 <= bytes.size() - at) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The list's entry n: {u32, u32 offset from the list}; null when the entry,
// its offset or the terminating zero leaves the list's bytes.
const char* ListText(std::span<const u8> list, u32 n) {
  if (list.size() < 4 || n >= ReadU32At(list, 0)) return nullptr;
  const u64 at = 4 + u64(n) * 8;
  if (at + 8 > list.size()) return nullptr;
  const u32 offset = ReadU32At(list, at + 4);
  if (offset >= list.size()) return nullptr;
  const char* text = reinterpret_cast<const char*>(list.data() + offset);
  return std::memchr(text, 0, list.size() - offset) ? text : nullptr;
}

// The sub-list of entry n of a list of lists: from its offset to the end of the block.
std::span<const u8> SubList(std::span<const u8> list, u32 n) {
  if (list.size() < 4 || n >= ReadU32At(list, 0)) return {};
  const u64 at = 4 + u64(n) * 8;
  if (at + 8 > list.size()) return {};
  const u32 offset = ReadU32At(list, at + 4);
  if (offset >= list.size()) return {};
  return list.subspan(offset);
}

// The old content is dropped first, so a bad pair leaves an empty block rather than a stale one.
// Testing offset before subtracting it keeps the unsigned difference from wrapping. The bytes are
// copied, so the file buffer may be freed afterwards.
void CopyBlock(CScenarioTextData::SBlock& block, std::span<const u8> file, u32 offset, u32 size) {
  block.bytes.clear();
  if (size == 0 || offset > file.size() || size > file.size() - offset) return;
  block.bytes.assign(file.begin() + offset, file.begin() + offset + size);
}

bool IsFadeRunning(u32 state) { return state == 1 || state == 2; }

// Without a HUD service this reports kScenarioFadeNone, which keeps a black-out from starting and
// holds back a pending fade-in.
u32 FadeState() {
  return g_BattleRulesServices.eventHud ? g_BattleRulesServices.eventHud->ScreenFadeState() : kScenarioFadeNone;
}

void StopScenarioEventTimers() {
  if (!g_pBattleEventHudState) return;
  for (SEventTimer& t : g_pBattleEventHudState->Data().timers) t.active = 0;
}

}  // namespace

// ---- scenario texts

void CScenarioTextData::SetUpSet(u32 set, std::span<const u8> file) {
  if (set >= kScenarioEventSets) return;
  for (u32 k = 0; k < 4; ++k) CopyBlock(m_sets[set][k], file, ReadU32At(file, 20 + 8 * k), ReadU32At(file, 24 + 8 * k));
  m_countA[set] = ReadU32At(m_sets[set][0].bytes, 0);
  m_countC[set] = ReadU32At(m_sets[set][2].bytes, 0);
}

void CScenarioTextData::SetUpCommon(std::span<const u8> file) {
  for (u32 k = 0; k < 4; ++k) CopyBlock(m_common[k], file, ReadU32At(file, 4 + 8 * k), ReadU32At(file, 8 + 8 * k));
}

// Pointers handed out by the scene getters point into these blocks and must not be used after this
// call or after another SetUpSet for the same set.
void CScenarioTextData::ReleaseSets() {
  for (u32 s = 0; s < kScenarioEventSets; ++s) {
    for (SBlock& b : m_sets[s]) b.bytes = {};
    m_countA[s] = m_countC[s] = 0;
  }
}

void CScenarioTextData::ReleaseCommon() {
  for (SBlock& b : m_common) b.bytes = {};
}

const char* CScenarioTextData::GetSceneTextA(u32 n, u32 set) const {
  return set < kScenarioEventSets && n < m_countA[set] ? ListText(m_sets[set][0].bytes, n) : nullptr;
}

const char* CScenarioTextData::GetSceneTextC(u32 n, u32 set) const {
  return set < kScenarioEventSets && n < m_countC[set] ? ListText(m_sets[set][2].bytes, n) : nullptr;
}

// The index must pass block A's count and the whole record must fit: record 2 covers bytes 32 to
// 47, so the block needs at least 48 bytes.
const u8* CScenarioTextData::GetSceneRecordB(u32 n, u32 set) const {
  if (set >= kScenarioEventSets || n >= m_countA[set]) return nullptr;
  const std::vector<u8>& b = m_sets[set][1].bytes;
  return u64(n + 1) * kSceneRecordBSize <= b.size() ? b.data() + u64(n) * kSceneRecordBSize : nullptr;
}

const u8* CScenarioTextData::GetSceneRecordD(u32 n, u32 set) const {
  if (set >= kScenarioEventSets || n >= m_countC[set]) return nullptr;
  const std::vector<u8>& b = m_sets[set][3].bytes;
  return u64(n + 1) * kSceneRecordDSize <= b.size() ? b.data() + u64(n) * kSceneRecordDSize : nullptr;
}

std::span<const u8> CScenarioTextData::CommonBlock(u32 k) const {
  return k < 4 ? std::span<const u8>(m_common[k].bytes) : std::span<const u8>();
}

// The person comes from the officer's record when an officer is given, otherwise from personRow.
// Byte 26 of the person record picks the group, and the group picks a sub-list of the block in
// which `line` is looked up.
bool FetchPersonKindLine(const CScenarioTextData& texts, SPersonLineRequest& request) {
  if (request.block != kScenarioLineBlock || !request.buffer || request.bufferSize == 0) return false;
  const std::span<const u8> block = texts.CommonBlock(kScenarioLineBlock);
  if (block.empty()) return false;
  u32 row = request.personRow;
  if (request.officer != kScenarioVoiceNone) {
    const COfficer* o = request.officer < kOfficerCount && g_pOfficerTable ? g_pOfficerTable->Get(request.officer) : nullptr;
    if (!o) return false;
    row = o->person;
  }
  const S_PERSON_RECORD* person = g_PersonTable.GetRecord(row);
  // An unknown person falls back to group 0, and a group above the cap reads as the cap: 120
  // becomes 111.
  u32 group = person ? reinterpret_cast<const u8*>(person)[26] : 0;
  if (group > kScenarioPersonGroupCap) group = kScenarioPersonGroupCap;
  const std::span<const u8> lines = SubList(block, group);
  // Line counts are signed: a negative count holds no line.
  if (lines.size() < 4 || static_cast<i32>(ReadU32At(lines, 0)) <= 0) return false;
  const char* text = ListText(lines, request.line);
  if (!text) return false;
  // Longer texts are cut to leave room for the terminating zero: a 300-character line in a
  // 256-byte buffer keeps 255 characters.
  const size_t n = std::min<size_t>(std::strlen(text), request.bufferSize - 1);
  std::memcpy(request.buffer, text, n);
  request.buffer[n] = 0;
  const i32 voice = ReadVoiceNumber(request.buffer);
  // A negative number means the line has no voice. The call can still succeed then, so callers
  // that need sound must check `voice` themselves, as PlayPersonGreeting does.
  request.voice = voice < 0 ? kScenarioVoiceNone : static_cast<u32>(voice);
  return request.buffer[0] != 0;
}

bool PlayPersonGreeting(CScenarioEventSystem& system, u32 personRow, u32 line, bool (*play)(u32 voice, void* context),
                        void* context) {
  assert(play);
  char text[256];
  SPersonLineRequest request{.line = line, .personRow = personRow, .buffer = text, .bufferSize = sizeof text};
  if (!FetchPersonKindLine(system.Texts(), request) || request.voice == kScenarioVoiceNone) return false;
  // A reference into the pin list, so the voice is remembered between calls until ClearPins resets
  // it.
  u32& last = system.Pins().lastGreetingVoice;
  // The last voice is updated only after `play` accepts, so a greeting refused by a busy channel
  // can be tried again later.
  if (request.voice == last || !play(request.voice, context)) return false;
  last = request.voice;
  return true;
}

// ---- pins

void CScenarioPinList::Add(u32 kind, u32 a, u32 b, bool persistent) {
  if (kind != eSPK_OFFICER && kind != eSPK_POSITION) return;
  for (SScenarioPin& p : m_data.pins) {
    if (!p.active || p.kind != kind || p.target[0] != a || (kind == eSPK_POSITION && p.target[1] != b)) continue;
    if (!p.persistent) p.time = kScenarioPinTime;
    return;
  }
  for (SScenarioPin& p : m_data.pins)
    if (!p.active) {
      p = {1, kScenarioPinTime, kind, persistent ? 1u : 0u, {a, kind == eSPK_POSITION ? b : 0}};
      return;
    }
}

void CScenarioPinList::AddPositionPin(f32 x, f32 z, bool persistent) {
  // Coordinates are kept as signed integers in unsigned fields: -12 is stored as 0xFFFFFFF4, and
  // UpdatePins casts through i32 to get -12 back.
  Add(eSPK_POSITION, static_cast<u32>(SaturateToInt<i32>(x)), static_cast<u32>(SaturateToInt<i32>(z)), persistent);
}

void CScenarioPinList::RemoveOfficerPin(u32 officer) {
  for (SScenarioPin& p : m_data.pins)
    if (p.active && p.target[0] == officer) p = SScenarioPin{};
}

void CScenarioPinList::RemovePositionPin(f32 x, f32 z) {
  // The same conversion as in AddPositionPin, so that the coordinates a pin was added with find it
  // again.
  const u32 cx = static_cast<u32>(SaturateToInt<i32>(x));
  const u32 cz = static_cast<u32>(SaturateToInt<i32>(z));
  for (SScenarioPin& p : m_data.pins)
    if (p.active && p.target[0] == cx && p.target[1] == cz) p = SScenarioPin{};
}

bool CScenarioPinList::HasPersistentPin() const {
  for (const SScenarioPin& p : m_data.pins)
    if (p.active && p.persistent) return true;
  return false;
}

// Resets more than the pins: the flag word, the black-out's stored fade and hold times and the
// last greeting voice go too. UpdatePins calls this whenever a timed pin runs out, so these values
// do not outlive that moment.
void CScenarioPinList::ClearPins() {
  for (SScenarioPin& p : m_data.pins) p = SScenarioPin{};
  m_data.flags = 0;
  m_data.blackoutFade = 0.0f;
  lastGreetingVoice = kScenarioVoiceNone;
  blackoutHold = 0.0f;
}

void CScenarioPinList::UpdatePins(f32 step) {
  IBattleRulesEventHud* hud = g_BattleRulesServices.eventHud;
  // Without a minimap the pins are neither drawn nor counted down, so their time stands still
  // until one is there.
  if (!hud || !hud->HasMinimap()) return;
  for (SScenarioPin& p : m_data.pins) {
    if (!p.active) continue;
    if (p.kind == eSPK_OFFICER) {
      const COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(p.target[0]) : nullptr;
      const CTroop* t = o ? o->firstTroop : nullptr;
      // An officer pin shows only while the officer has a first troop and role 3, the value
      // AssignOfficerEntryStates leaves on officers that match no progress entry. Its time runs
      // down even when it is not shown.
      if (o && t && o->word228 == 3) {
        // A spawned troop is marked where it stands now, any other at its stored position.
        const bool live = t->Has(eTF_SPAWNED);
        hud->AddHudPageEntry(live ? t->liveX : t->storedX, live ? t->liveZ : t->storedZ, kScenarioPinIcon);
      }
    } else {
      hud->AddHudPageEntry(static_cast<f32>(static_cast<i32>(p.target[0])),
                           static_cast<f32>(static_cast<i32>(p.target[1])), kScenarioPinIcon);
    }
    // Persistent pins count down as well, but at 0 they simply stay. With a step of 0.5 a timed
    // pin runs out on its tenth update.
    p.time -= step;
    if (p.time < kPinTimeFloor) p.time = 0.0f;
    if (p.time == 0.0f && !p.persistent) {
      ClearPins();
      // The list has just been emptied, so there is nothing left to draw or count in this pass.
      return;
    }
  }
}

// ---- black-out

void StartScenarioBlackout(f32 seconds) {
  CScenarioEventSystem* system = GetScenarioEventSystem();
  const u32 state = FadeState();
  if (!system || state == kScenarioFadeNone || IsFadeRunning(state) || state != kScenarioFadeAtRest) return;
  CScenarioPinList& pins = system->Pins();
  pins.blackoutHold = kScenarioBlackoutHold;
  if (g_BattleRulesServices.eventHud) g_BattleRulesServices.eventHud->ScreenFade(false, seconds * 0.5f);
  pins.Data().blackoutFade = seconds * 0.5f;
}

void UpdateScenarioBlackout(f32 step) {
  CScenarioEventSystem* system = GetScenarioEventSystem();
  if (!system) return;
  CScenarioPinList& pins = system->Pins();
  // A blackoutFade above 0 marks that the fade-in is still owed. The hold begins to count only
  // once the fade-out has come to rest.
  if (!(pins.Data().blackoutFade > 0.0f) || FadeState() != kScenarioFadeAtRest) return;
  // With a hold of 2.0 and a step of 0.5, three calls leave 1.5, 1.0 and 0.5, and the fourth
  // starts the fade-in.
  if (pins.blackoutHold - step > 0.0f) {
    pins.blackoutHold -= step;
    return;
  }
  if (g_BattleRulesServices.eventHud) g_BattleRulesServices.eventHud->ScreenFade(true, pins.Data().blackoutFade);
  pins.Data().blackoutFade = 0.0f;
  pins.blackoutHold = 0.0f;
}

// ---- progress entries

void AssignOfficerEntryStates() {
  if (!g_pOfficerTable) return;
  const SBattleRulesServices& s = g_BattleRulesServices;
  const u32 chara = s.story ? s.story->SequenceChara(0) : kNoChara;
  const u32 storyClass = s.persons ? s.persons->CharaStoryClass(chara) : 7;
  const u32 count = g_pOfficerTable->GetCount();
  for (u32 i = 0; i < count; ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->word224 = -1;
    o->word228 = 3;
    // Classes 0 to 6 can match an entry; with a higher one, including the 7 used without a persons
    // service, officers keep the neutral values.
    if (storyClass > 6) continue;
    // A negative index becomes 0xFFFFFFFF, which no 16-bit person number from a record can equal.
    const u32 row = o->personIndexRecord >= 0 ? static_cast<u32>(o->personIndexRecord) : 0xFFFFFFFFu;
    for (u32 e = 0; e < kEntryCount; ++e) {
      const auto* record = reinterpret_cast<const u8*>(g_EntryConditionTable.GetRecord(e));
      // Byte 39 is a mask of story classes: class 2 needs bit 2, value 4. The entry also needs the
      // top bit of byte 40.
      if (!record || !(record[40] & 0x80) || !((record[39] >> storyClass) & 1)) continue;
      u16 first = 0, second = 0;
      std::memcpy(&first, record + 18, 2);
      std::memcpy(&second, record + 30, 2);
      const u32 state = g_ProgressData.GetEntryState(e);
      u32 role = 3;
      // States 1 and 2 look for the person at offset 18, state 3 for the one at offset 30. An
      // entry in another state places nobody.
      if ((state == 1 || state == 2) && row == first) role = 0;
      else if (state == 3 && row == second) role = 1;
      if (role == 3) continue;
      if (o->word224 != static_cast<i32>(e) || o->word228 != role) o->extraBits &= ~kOfficerExtraTalked;
      o->word224 = static_cast<i32>(e);
      o->word228 = role;
      if (role == 1) break;
    }
  }
}

// ---- the system

CScenarioEventSystem* GetScenarioEventSystem() { return g_scenarioSystem; }

const SEventLayoutMode0* GetScenarioEventLayout(CScenarioEventSystem* system, u32 set) {
  CBattleEventSet* s = system ? system->GetEventSet(set) : nullptr;
  return s ? s->layoutMode0.get() : nullptr;
}

COfficer* GetPresentOfficer(u32 id) {
  COfficer* o = id < kOfficerCount && g_pOfficerTable ? g_pOfficerTable->Get(id) : nullptr;
  return o && o->IsInUse() ? o : nullptr;
}

void DispatchScenarioEvent(CScenarioEventSystem* system, u32 kind, const SBattleMessagePost& payload) {
  if (system) system->Dispatch(kind, payload);
}

CScenarioEventSystem::CScenarioEventSystem(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second,
                                           orgl::IMemoryAllocator* files)
    : m_main(main), m_second(second), m_files(files) {
  m_runner.perform = &PerformEventAction;
  m_defaultGoal = SEventGoalSlot{};
}

CScenarioEventSystem::~CScenarioEventSystem() = default;

// The object is built in memory from `main`, so Destroy has to call the destructor by hand and
// free through the same allocator. The global is set before Init so that Destroy can clean up a
// half-built system. Without a `files` allocator, file buffers come from `main`.
bool CScenarioEventSystem::Create(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second,
                                  orgl::IMemoryAllocator* files, const SEventSystemParams& params) {
  assert(!g_scenarioSystem);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kScenarioEventTag);
  void* p = main->AllocAligned(sizeof(CScenarioEventSystem), alignof(CScenarioEventSystem), &info);
  if (!p) return false;
  g_scenarioSystem = new (p) CScenarioEventSystem(main, second, files ? files : main);
  if (!g_scenarioSystem->Init(params)) {
    Destroy();
    return false;
  }
  return true;
}

// Any failure returns at once and leaves what was already made to Destroy, which Create then
// calls.
bool CScenarioEventSystem::Init(const SEventSystemParams& params) {
  m_queue = CEventQueue::Create(m_main, params.capacity, params.levels);
  if (!m_queue) return false;
  m_cache.reset(new (std::nothrow) CEventConditionCache());
  if (!m_cache) return false;
  m_messages = CBattleMessageManager::Create(m_main, params.messageSlots, &OnMessagePosted, this);
  if (!m_messages) return false;
  // The line file's blocks; a failed read leaves them empty.
  if (IGameDataFileSource* source = GetGameDataFileSource()) {
    u32 size = 0;
    if (void* buffer = source->LoadLinkDataFile(kEventLineFileId, m_files, &size, true)) {
      m_texts.SetUpCommon({static_cast<const u8*>(buffer), size});
      // SetUpCommon has copied the blocks, so the buffer can go back right away.
      m_files->Free(buffer);
    }
  }
  // A marker list that already exists is shared, and m_ownsMarkers stays false so that Destroy
  // leaves it to its owner.
  if (!g_pEventMarkerList) {
    if (!CreateEventMarkerList(m_main)) return false;
    m_ownsMarkers = true;
  }
  m_pins.ClearPins();
  m_preparing = 0;
  m_hooks = MakeScenarioOnlineEventHooks();
  return true;
}

// Clear comes first because it needs the live queue to discard entries that point into the event
// sets. The allocator pointer is saved before the destructor runs, since the member is gone
// afterwards. Calling this without a system does nothing.
void CScenarioEventSystem::Destroy() {
  CScenarioEventSystem* s = g_scenarioSystem;
  if (!s) return;
  s->Clear();
  s->m_texts.ReleaseCommon();
  CEventQueue::Destroy(s->m_main, s->m_queue);
  s->m_queue = nullptr;
  if (s->m_messages) DestroyBattleMessageManager(s->m_main, s->m_messages);
  if (s->m_ownsMarkers) DestroyEventMarkerList();
  orgl::IMemoryAllocator* main = s->m_main;
  s->~CScenarioEventSystem();
  main->Free(s);
  g_scenarioSystem = nullptr;
  SetScenarioEventPlacementCount(0);
}

// Replaces all sets, so nothing in the queue or the running entry may still refer to the old ones;
// Clear ensures that. After a false return some slots may be null, and the start and frame passes
// do not check for this, so they must not run.
bool CScenarioEventSystem::SetUp(std::span<const std::span<const u8>> files) {
  const u32 n = static_cast<u32>(files.size());
  if (n > kScenarioEventSets) return false;
  m_sets.clear();
  m_sets.resize(n);
  m_setCount = n;
  u32 total = 0;
  for (u32 i = 0; i < n; ++i) {
    std::unique_ptr<CBattleEventSet> set = CBattleEventSet::Build(files[i], 0);
    if (!set) return false;
    set->setIndex = i;
    set->fireCallback = &OnFire;
    // The cast to IEventSystem fixes which base pointer is stored, and OnFire has to cast back
    // through the same type. With two base classes the addresses can differ.
    set->owner = static_cast<IEventSystem*>(this);
    // The context holds raw pointers. Moving the unique_ptr into m_sets later does not move the
    // set itself, so they stay valid.
    for (CBattleEvent& e : set->events) e.context = {set.get(), &m_runner, m_cache.get()};
    // Each set gets its own range of the shared cache: with 100 and 50 conditions the bases are 0
    // and 100 and the total is 150, which must not exceed kEventConditionCacheSize.
    m_cache->setBase[i] = total;
    total += set->conditionTotal;
    if (total > kEventConditionCacheSize) return false;
    m_texts.SetUpSet(i, files[i]);
    m_sets[i] = std::move(set);
  }
  m_outcome = m_pendingOutcome = kOutcomeNone;
  m_playerOfficerSlots = 2;
  m_placementCount = g_pOfficerTable ? g_pOfficerTable->GetCount() : 0;
  m_firstPlayerOfficer = m_placementCount > 0 ? m_placementCount - 1 : 0;
  SetScenarioEventPlacementCount(m_placementCount);
  // Flags events that pair an objective action whose second parameter is 2 with a condition on the
  // player leaders. Conditions 32, 34 and 35 name the officer in their first parameter only,
  // condition 36 in either of its first two.
  for (auto& set : m_sets)
    for (CBattleEvent& e : set->events) {
      bool watch = false;
      for (const SEventAction& a : e.actions)
        if (AdjustActionId(a.id) == kEventActionObjective && a.p[1] == 2) watch = true;
      if (!watch) continue;
      for (const SEventCondition& c : e.conditions) {
        const u32 id = AdjustConditionId(c.id);
        if (((id == 32 || id == 34 || id == 35) && c.p[0] == kEventOfficerPlayerLeaders) ||
            (id == 36 && (c.p[0] == kEventOfficerPlayerLeaders || c.p[1] == kEventOfficerPlayerLeaders))) {
          set->states[e.index] |= eES_LEADER_WATCH;
          break;
        }
      }
    }
  return true;
}

CBattleEventSet* CScenarioEventSystem::GetEventSet(u32 index) {
  return index < m_setCount && index < m_sets.size() ? m_sets[index].get() : nullptr;
}

void CScenarioEventSystem::SetRunningEntry(const SEventQueueEntry* entry) {
  if (!entry || !entry->handler) return;
  m_running = *entry;
  // The copy has left the queue, so its link to the next entry is cut.
  m_running.next = nullptr;
}

SEventGoalSlot* CScenarioEventSystem::CopyGoalSlot(SEventGoalSlot* out, u32) {
  if (out) *out = m_defaultGoal;
  return out;
}

bool CScenarioEventSystem::EvictOne(u32 level, bool ownerCheck) {
  return m_queue && m_queue->DropOne(level, ownerCheck ? m_messages : nullptr);
}

// If the entry is not taken, the handler is released here, so the caller has nothing to clean up
// either way.
void CScenarioEventSystem::Append(u32 level, CEventQueueHandler* handler, void* argument, f32 clock) {
  if (!m_queue || !m_queue->Push(level, handler, argument, clock)) handler->Release(argument);
}

void CScenarioEventSystem::Dispatch(u32 kind, const SBattleMessagePost& payload) {
  if (m_messages && m_queue) (void)m_messages->Post(*this, kind, payload);
}

// A victory or defeat records the result and stops the timers; the story
// battle goes on.
void CScenarioEventSystem::HandleOutcomeKind(u32 kind) {
  if ((kind == kEventKindVictory && g_BattleGlobals.result != 2) || kind == kEventKindDefeat) {
    SetBattleResult(kind - kEventKindVictory);
    StopScenarioEventTimers();
  }
}

void CScenarioEventSystem::OnFire(const SEventFire& fire) {
  auto* self = static_cast<CScenarioEventSystem*>(static_cast<IEventSystem*>(fire.owner));
  self->HandleOutcomeKind(fire.kind);
  if (fire.index != kEventNone && self->m_hooks.onEventFired)
    self->m_hooks.onEventFired(fire.index, fire.forceClass, fire.setIndex);
}

// The context is the pointer Init passed as this class, so it is cast straight back, unlike the
// owner in OnFire.
void CScenarioEventSystem::OnMessagePosted(u32, u32 level, void* context) {
  static_cast<CScenarioEventSystem*>(context)->HandleOutcomeKind(level);
}

// Marks the event as queued and counts it, then runs it at once or pushes it. An event that is not
// immediate and comes with useQueue false is only marked, counted and reported.
void CScenarioEventSystem::Fire(CBattleEventSet& set, u32 index, u32 forceClass, bool useQueue) {
  CBattleEvent* e = set.GetEvent(index);
  if (!e) return;
  set.states[index] |= eES_QUEUED;
  ++m_firedCount;
  e->context = {&set, &m_runner, m_cache.get()};
  e->fire = {index, forceClass, set.setIndex, set.preparatory};
  if ((e->flags & (eEF_IMMEDIATE | eEF_START_UP)) || set.preparatory) {
    // Immediate, start-up and preparatory events run all their steps to the end here and bypass
    // the queue, so their effects are in place before the callback and the next event.
    while (e->RunStep(&e->context)) {
    }
    e->Release(&e->context);
  } else if (useQueue && m_queue) {
    const bool kept = e->kind == kEventKindVictory || e->kind == kEventKindDefeat || e->kind == kEventKindKept;
    // The event is its own handler and the argument lies inside it, so the set must outlive the
    // queue entry. The clock value lets StepRunning tell how long it waited.
    if (!m_queue->Push(e->kind, e, &e->context, g_BattleGlobals.clock)) {
      (void)m_queue->DropOne(kept ? e->kind : kEventKindDefeat, kept ? nullptr : m_messages);
      (void)m_queue->Push(e->kind, e, &e->context, g_BattleGlobals.clock);
    }
  }
  if (set.fireCallback) set.fireCallback({e->kind, index, forceClass, set.owner, set.setIndex});
}

// The lambdas capture nothing and get the system back through the `self` pointer handed to the
// pass.
void CScenarioEventSystem::FramePass(CBattleEventSet& set) {
  RunEventFramePass(
      set, *m_cache, this,
      [](void* self, CBattleEventSet& s, u32 index, u32 forceClass, bool useQueue) {
        static_cast<CScenarioEventSystem*>(self)->Fire(s, index, forceClass, useQueue);
      },
      [](void* self) {
        static_cast<CScenarioEventSystem*>(self)->Dispatch(
            5, {17, kEventNone, kEventNone, kEventNone, kEventNone, kEventNone, kEventNone});
      });
}

void CScenarioEventSystem::StartPass(CBattleEventSet& set, bool preparatory) {
  RunEventStartPass(set, *m_cache, preparatory, this,
                    [](void* self, CBattleEventSet& s, u32 index, u32 forceClass, bool useQueue) {
                      static_cast<CScenarioEventSystem*>(self)->Fire(s, index, forceClass, useQueue);
                    });
}

// The preparatory flag passed to StartPass is what separates this from RunStartPass. m_preparing
// is raised only while the pass runs.
void CScenarioEventSystem::RunPreparatoryPass() {
  m_preparing = 1;
  for (u32 i = 0; i < m_sets.size(); ++i) {
    m_sets[i]->setIndex = i;
    m_cache->currentSet = i;
    StartPass(*m_sets[i], true);
  }
  m_preparing = 0;
}

void CScenarioEventSystem::RunStartPass() {
  for (u32 i = 0; i < m_sets.size(); ++i) {
    m_sets[i]->setIndex = i;
    m_cache->currentSet = i;
    StartPass(*m_sets[i], false);
  }
}

bool CScenarioEventSystem::IsHeld() const {
  if (g_BattleGlobals.flags & (eBF_AI_HOLD | eBF_REQUEST)) return true;
  return g_BattleRulesServices.fieldEvents && g_BattleRulesServices.fieldEvents->FieldEventActive();
}

// The black-out and the message windows advance even while events are held, but conditions, queue
// and pins stand still. The sets are evaluated before the queue, so an event fired this frame can
// already start in it.
void CScenarioEventSystem::Update(f32 step) {
  UpdateScenarioBlackout(step);
  if (m_messages) m_messages->AdvanceWindowTimers(step);
  if (IsHeld()) return;
  for (u32 i = 0; i < m_sets.size(); ++i) {
    m_sets[i]->setIndex = i;
    m_cache->currentSet = i;
    FramePass(*m_sets[i]);
  }
  ProcessQueue();
  m_pins.UpdatePins(step);
}

void CScenarioEventSystem::StepRunning() {
  SEventQueueEntry& r = m_running;
  if (!r.handler || !r.argument) {
    r = SEventQueueEntry{};
    return;
  }
  // Lateness is judged once, before the first step, and only for kinds 0 and 1. An entry pushed at
  // clock 100 counts as timed out when it starts at 111, but not at exactly 110.
  if (r.handler->GetStep() == 0) {
    m_timedOut = 0;
    if (r.kind <= 1 && g_BattleGlobals.clock - r.startTime > 10.0f) m_timedOut = 1;
  }
  // A true result means more steps remain, so the entry stays running; otherwise it is finished
  // and released below.
  if (r.handler->RunStep(r.argument)) return;
  if (r.kind == kEventKindVictory || r.kind == kEventKindDefeat) SetOutcomeChangePending(1);
  ReleaseRunningEntry(&m_running);
}

// Steps entries back to back within one call until the queue is empty, a victory or defeat has
// finished, or something holds the battle. An unfinished entry stays in m_running and is resumed
// by the next unheld call.
void CScenarioEventSystem::ProcessQueue() {
  if (!m_queue || IsHeld()) return;
  for (;;) {
    if (m_running.kind == kEventNone) {
      if (m_outcomeChangePending) break;
      SEventQueueEntry e;
      if (!m_queue->PopTop(&e) || !e.handler) break;
      SetRunningEntry(&e);
      if (m_hooks.onEntryStart) m_hooks.onEntryStart();
      // Validity is checked when the entry's turn comes, as things may have changed while it
      // waited. An invalid one is released without a step and the next is taken.
      if (m_running.handler->IsValid(m_running.argument) == 0) {
        ReleaseRunningEntry(&m_running);
        if (m_hooks.onEntryDropped) m_hooks.onEntryDropped();
        continue;
      }
    }
    StepRunning();
    if (m_hooks.onEntryStep) m_hooks.onEntryStep();
    // Checked after every step, since the step itself may have raised a hold.
    if (IsHeld()) break;
  }
  // A finished victory or defeat event only stops the queue until the next frame.
  m_outcomeChangePending = 0;
}

// Drops waiting and running work but keeps the sets, texts, pins and fired count.
void CScenarioEventSystem::Reset() {
  if (m_queue) m_queue->DiscardAll();
  if (m_running.kind != kEventNone) ReleaseRunningEntry(&m_running);
  if (m_cache) m_cache->Clear();
  m_runner.Reset();
  m_outcome = m_pendingOutcome = kOutcomeNone;
}

// Reset has to come before m_sets.clear(), because queued and running entries point at events
// owned by the sets and are released through them.
void CScenarioEventSystem::Clear() {
  Reset();
  m_texts.ReleaseSets();
  m_sets.clear();
  m_setCount = 0;
}
