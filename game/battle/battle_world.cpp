/*
 * Builds, sets up and tears down the battle world, and holds the services other battle code calls
 * on it: world events, player slots, the combo count, saved counters, item requests and tuning
 * lookups. The order is MakeBattleWorld, Init, Term, FreeBattleWorld, with the owner filling the
 * global slots before Init and emptying them after Term. Init reports failure without undoing its
 * earlier steps; what it made stays in members that Term releases. Only the world-event queue is
 * locked here, so the other state relies on the order of the frame.
 */
#include "game/battle/battle_world.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/memory.h"
#include "game/battle/action_record_info.h"
#include "game/battle/attachment_list.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/field_items.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/data/resources/game_resource_manager.h"


namespace {

constexpr u32 kWorldProjectileCount = CProjectileManager::kBattleProjectileCount;  // 1825
constexpr u32 kWorldCharacterCount = CUnitManager::kBattleCharacterCount;         // 345

// The world keeps the record as raw bytes that are read back as an ActionRecord, so both sizes
// must agree.
static_assert(sizeof(CBattleWorld::m_worldActionRecord) == sizeof(ActionRecord));

// The world character runs its zeroed record: action id 0, no window.
void SetupWorldCharacter(CCharacter* c, u8 (&record)[sizeof(ActionRecord)]) {
  std::memset(record, 0, sizeof(record));
  // The slot keeps a pointer into the world's own buffer, not a copy, so the buffer must outlive
  // the character; Term deletes the character while the world still exists.
  c->m_action.actionSlots[c->m_action.currentActionSlot].record = reinterpret_cast<const ActionRecord*>(record);
  c->m_stats.value20 = 1.0f;  // the stats factor
  c->m_stats.attack = 100;
  c->m_stateA |= kCharaStateAAttackState;
  c->m_stats.flags |= kCharaStatsInBattle;
  c->m_ordinal = CCharacter::kOrdinalWorld;  // never placed on a worker by ordinal
  c->m_kindFlags |= kCharaKindWorld;
}

}  // namespace

// Run Term before a second Init: the world character and the ordered list are allocated anew here,
// without freeing earlier ones.
bool CBattleWorld::Init(const SBattleWorldInit& init) {
  assert(m_projectileManager && m_unitManager && m_spatialIndex && "the world's parts come with it (MakeBattleWorld)");
  m_spatialHalf = 0;
  m_flags = 0;
  orgl::IMemoryAllocator* const allocator = init.allocator;

  // The units take their attack objects from the projectile pool.
  if (!m_projectileManager->Init(kWorldProjectileCount)) return false;
  if (!m_unitManager->Init(kWorldCharacterCount)) return false;

  if (g_BattleWorldServices.fieldItems && !m_fieldItemField) {
    auto* f = new (std::nothrow) CFieldItemField;
    if (!f) return false;
    // Stored before its own Init, so that a failure there still leaves the field where Term can
    // delete it.
    m_fieldItemField = f;
    if (!f->Init(m_unitManager, g_BattleWorldServices.fieldItems)) return false;
  }

  if (IBattleWorldPlayers* players = g_BattleWorldServices.players) {
    if (!players->Create(allocator, static_cast<i32>(PlayerCount()), init.twoViews ? 2u : 1u)) return false;
    // Set only once Create has succeeded; Term calls Destroy only when this is set.
    m_playerDataCreated = 1;
  }

  if (!m_spatialIndex->Init(allocator, kWorldCharacterCount)) return false;

  // The visual pool is shared through a global. The world creates it only when there is none and
  // notes that it did, so Term leaves a pool made elsewhere alone.
  if (!g_pVisualObjectPool) {
    if (!CVisualObjectPool::Create()) return false;
    m_visualPoolCreated = 1;
  }

  if (init.twoViews && !init.online) m_flags |= kWorldFlagSplitView;
  // A negative timer is a stopped one: CountDownTimeScale counts only from zero up, and puts the
  // factor back to 1 when the timer runs out.
  m_timeScaleTimer = -1.0f;
  m_slowMotionFactor = 1.0f;

  // Set pieces start idle: no finish, duel or prompt, no event spawn.
  if (!m_setPieces) {
    m_setPieces = new (std::nothrow) SBattleSetPieces;
    if (!m_setPieces) return false;
  }
  *m_setPieces = SBattleSetPieces{};
  m_duelCharacters[0] = m_duelCharacters[1] = nullptr;

  m_worldCharacter = new (std::nothrow) CCharacter;
  if (!m_worldCharacter) return false;
  SetupWorldCharacter(m_worldCharacter, m_worldActionRecord);
  m_flags |= kWorldFlagCharacterPassDone;

  for (u32 j = 0; j < 2; ++j) {
    m_playerCharacters[j] = nullptr;
    m_autoTargets[j] = nullptr;
  }
  m_impulseStrength = 0.0f;
  m_impulsePoint = {0.0f, 0.0f, 0.0f, 0.0f};
  m_impulsePending = 1;  // the first frame applies a zero impulse
  m_comboCount = 0;
  m_comboTimer = -1.0f;

  // Player slots: pads and views.
  m_padIndex[0] = m_padIndex[1] = kNoPlayer;
  m_viewIndex[0] = m_viewIndex[1] = kNoPlayer;
  // Online, only the local player has a pad and a view here, both number 0. With localPlayer 1,
  // slot 1 gets pad 0 and view 0, while slot 0 keeps kNoPlayer. A localPlayer outside 0 and 1
  // counts as 0.
  if (init.online) {
    const u32 local = g_BattleGlobals.localPlayer < 2 ? g_BattleGlobals.localPlayer : 0;
    m_padIndex[local] = 0;
    m_viewIndex[local] = 0;
  } else if (PlayerCount() == 2) {
    m_padIndex[0] = 0;
    m_padIndex[1] = 1;
    m_viewIndex[0] = 0;
    // Two local players without split view share view 0.
    m_viewIndex[1] = init.twoViews ? 1 : 0;
  } else if (PlayerCount() == 1) {
    m_padIndex[0] = 0;
    m_viewIndex[0] = 0;
  }

  BuildPlayerButtonMaps();
  m_inputOverrides[0] = m_inputOverrides[1] = SPlayerInputOverride{};

  m_inputLock = 0;
  m_stepSeconds = 0.0f;
  m_scaledStep = 0.0f;
  // Only the starting size: InsertOrdered moves the list to a larger array when it is full.
  m_ordered = new (std::nothrow) CCharacter*[kOrderedReserve];
  if (!m_ordered) return false;
  m_orderedCapacity = kOrderedReserve;
  m_orderedCount = 0;
  m_battleTimer = -1.0f;

  // Without a resource manager m_workers is left as it is; the frame runs a character's steps
  // directly on the main thread where its worker is null.
  if (g_pGameResourceManager) {
    CDeferredCommandWorker* workers[kWorkerCount] = {};
    for (u32 i = 0; i < kWorkerCount; ++i) workers[i] = g_pGameResourceManager->GetWorker(i);
    SetWorkers(workers);
  }
  {
    // The queue opens as the last step, so an Init that fails earlier does not open it to events.
    const std::lock_guard<std::mutex> lock(m_worldEventLock);
    m_worldEventCount = 0;
    m_worldOpen = true;
  }
  return true;
}

bool CBattleWorld::PostWorldEvent(u32 kind, const orgl::S_FLOAT_VECTOR4& position, i32 value, u8 byteA, u16 word,
                                  u8 byteB) {
  const std::lock_guard<std::mutex> lock(m_worldEventLock);
  // A closed or full queue drops the event, and false is the caller's only sign of it. The open
  // flag is read under the same lock that Term takes to clear it, so no event slips in after the
  // close.
  if (!m_worldOpen || m_worldEventCount >= kWorldEventCapacity) return false;
  m_worldEvents[m_worldEventCount++] = SWorldEvent{kind, position, value, byteA, word, byteB};
  return true;
}

u32 CBattleWorld::TakeWorldEvents(SWorldEvent* out, u32 capacity) {
  assert(out || capacity == 0);
  const std::lock_guard<std::mutex> lock(m_worldEventLock);
  // Takes the oldest events first and moves the rest to the front. With 5 pending and room for 3,
  // events 0 to 2 go out, 3 and 4 become 0 and 1, and the count falls to 2.
  const u32 n = std::min(capacity, m_worldEventCount);
  std::copy_n(m_worldEvents, n, out);
  std::copy(m_worldEvents + n, m_worldEvents + m_worldEventCount, m_worldEvents);
  m_worldEventCount -= n;
  return n;
}

u32 CBattleWorld::PendingWorldEvents() const {
  const std::lock_guard<std::mutex> lock(m_worldEventLock);
  return m_worldEventCount;
}

void CBattleWorld::SetWorkers(CDeferredCommandWorker* const workers[kWorkerCount]) {
  // A batch the old workers still run reads the characters: it ends first,
  // as no later wait on the new workers would reach it. They go back to
  // their threads; the new ones take the frame's form.
  for (CDeferredCommandWorker* w : m_workers) {
    if (w) w->SetRunsOnCaller(false);
  }
  // A null array clears every worker.
  for (u32 i = 0; i < kWorkerCount; ++i) m_workers[i] = workers ? workers[i] : nullptr;
  for (CDeferredCommandWorker* w : m_workers) {
    if (w) w->SetRunsOnCaller(!m_batchesOnWorkers);
  }
}

void CBattleWorld::Term() {
  {
    const std::lock_guard<std::mutex> lock(m_worldEventLock);
    // Closes the queue before anything is torn down, so other threads' posts are refused from here
    // on. Events not yet taken are discarded.
    m_worldOpen = false;
    m_worldEventCount = 0;
  }
  // The step batch of the last frame may still run on the workers; they go
  // back to their threads.
  for (CDeferredCommandWorker* w : m_workers) {
    if (w) w->SetRunsOnCaller(false);
  }
  if (m_worldCharacter) {
    // The world character is not one of the unit manager's, so its projectiles are given back
    // here, while the projectile pool still exists.
    if (m_projectileManager) m_worldCharacter->ReleaseProjectiles();
    delete m_worldCharacter;
    m_worldCharacter = nullptr;
  }
  delete m_setPieces;
  m_setPieces = nullptr;
  m_duelCharacters[0] = m_duelCharacters[1] = nullptr;
  delete m_fieldItemField;  // its records are the unit manager's
  m_fieldItemField = nullptr;
  if (m_visualPoolCreated) {
    CVisualObjectPool::Destroy();
    m_visualPoolCreated = 0;
  }
  // The parts end here and go with the world (FreeBattleWorld); the units'
  // end reads the world in its slot.
  if (m_spatialIndex) m_spatialIndex->Term();
  if (m_playerDataCreated && g_BattleWorldServices.players) g_BattleWorldServices.players->Destroy();
  m_playerDataCreated = 0;
  // The projectile manager must end after the units, which still return projectiles to it here.
  if (m_unitManager) m_unitManager->Term();  // returns the characters' projectiles first
  if (m_projectileManager) m_projectileManager->Term();
  delete[] m_ordered;
  m_ordered = nullptr;
  m_orderedCount = 0;
  m_orderedCapacity = 0;
  for (CDeferredCommandWorker*& w : m_workers) w = nullptr;
  for (CCharacter*& c : m_playerCharacters) c = nullptr;
  for (CCharacter*& c : m_autoTargets) c = nullptr;
}

CBattleWorld* MakeBattleWorld(orgl::IMemoryAllocator* allocator) {
  if (!allocator) return nullptr;
  CBattleWorld* world = orgl::NewObject<CBattleWorld>(allocator, orgl::kAllocTagGame);
  if (!world) return nullptr;
  // Set before the parts are checked, because FreeBattleWorld needs the allocator to give back a
  // half-made world.
  world->m_allocator = allocator;
  world->m_projectileManager = new (std::nothrow) CProjectileManager;
  world->m_unitManager = new (std::nothrow) CUnitManager;
  world->m_spatialIndex = new (std::nothrow) CCharacterSpatialIndex;
  if (!world->m_projectileManager || !world->m_unitManager || !world->m_spatialIndex) {
    FreeBattleWorld(world);
    return nullptr;
  }
  AttachEventScenePlayer(*world);
  return world;
}

void FreeBattleWorld(CBattleWorld* world) {
  if (!world) return;
  // A null part passes even when its slot is null too; otherwise freeing a half-made world would
  // trip the assert on two nulls.
  [[maybe_unused]] const auto outOf = [](const void* part, const void* slot) { return !part || part != slot; };
  assert(outOf(world, g_pBattleWorld) && outOf(world->m_unitManager, g_pUnitManager) &&
         outOf(world->m_projectileManager, g_pProjectileManager) &&
         outOf(world->m_spatialIndex, g_pCharacterSpatialIndex) &&
         "a world and its parts leave their slots before they are freed");
  delete world->m_spatialIndex;
  delete world->m_unitManager;
  delete world->m_projectileManager;
  // The world goes last, since its parts and its allocator are read from it.
  orgl::DeleteObject(world->m_allocator, world);
  ReleaseActionRecordInfos();
}

void CEventScenePlayerSlot::Reset(CCutscenePlayer* player, IBattleWorldSession* maker) {
  // The old player goes back to the session that made it, which need not be the one now in
  // g_BattleWorldServices.
  if (m_player && m_maker) m_maker->DestroyEventScenePlayer(m_player);
  m_player = player;
  m_maker = player ? maker : nullptr;
}

void AttachEventScenePlayer(CBattleWorld& world) {
  IBattleWorldSession* session = g_BattleWorldServices.session;
  // Without a session this empties the slot, destroying any player it held.
  world.m_eventScenePlayer.Reset(session ? session->CreateEventScenePlayer() : nullptr, session);
}

i32 CBattleWorld::GetComboCount() const {
  // Added up in 32 bits and capped afterwards, so the online total stops at kComboCap even when
  // each side's count is below it.
  u32 count = m_comboCount;
  if (g_BattleGlobals.flags & eBF_ONLINE) count += g_BattleGlobals.partnerComboCount;
  return static_cast<i32>(count < kComboCap ? count : kComboCap);
}

void CBattleWorld::AddComboHit(f32 seconds) {
  if (m_comboCount < kComboCap) ++m_comboCount;
  // Each hit restarts the timer rather than extending it, even with the count at its cap.
  // UpdateTimers counts it down and zeroes the combo once it is negative.
  m_comboTimer = seconds;
}

bool CBattleWorld::SetPlayerCharacter(CCharacter* character, i32 slot, bool bind, u32 snap) {
  if (!character || !(character->m_stats.flags & kCharaStatsInBattle)) return false;
  // A slot outside 0 and 1 falls back to slot 0 here, whereas ClearPlayerCharacter and
  // RegisterPlayerCharacter ignore such a slot.
  const u32 s = slot >= 0 && slot < 2 ? static_cast<u32>(slot) : 0;
  // Setting the same character again skips the unbind, so it is only bound afresh.
  if (CCharacter* old = m_playerCharacters[s]; old && old != character) UnbindPlayerCharacter(old);
  m_playerCharacters[s] = character;
  BindPlayerCharacter(character, static_cast<i16>(s));
  IBattleWorldPlayers* players = g_BattleWorldServices.players;
  // A slot without a view, such as the remote player's online, has no camera to attach.
  if (bind && m_viewIndex[s] < kNoPlayer && players) players->AttachCharacter(s, character, snap);
  character->m_kindFlags |= kCharaKindControlled;
  return true;
}

void CBattleWorld::ClearPlayerCharacter(i32 slot) {
  if (slot < 0 || slot > 1) return;
  if (CCharacter* old = m_playerCharacters[slot]) UnbindPlayerCharacter(old);
  m_playerCharacters[slot] = nullptr;
}

void CBattleWorld::WaitPendingFence() {
  // Zero means that no fence is pending. The value is cleared after the wait, so a second call
  // returns at once.
  if (m_pendingFence == 0) return;
  if (IBattleWorldGraphics* graphics = g_BattleWorldServices.graphics) graphics->WaitForFence(m_pendingFence);
  m_pendingFence = 0;
}

void CBattleWorld::ForgetTarget(const CCharacter* character) {
  for (CCharacter* player : m_playerCharacters)
    if (player && player->m_lockOnTarget == character) player->m_lockOnTarget = nullptr;
}

void CBattleWorld::RegisterPlayerCharacter(CCharacter* character, u32 player, bool bind, u32 snap) {
  if (player < 2) (void)SetPlayerCharacter(character, static_cast<i32>(player), bind, snap);
}

void CBattleWorld::ForgetCharacter(const CCharacter* character) {
  if (!character) return;
  ForgetTarget(character);
  // Only empties the slots, without the unbinding that ClearPlayerCharacter does.
  for (CCharacter*& player : m_playerCharacters)
    if (player == character) player = nullptr;
}

namespace {

// The counters' record: combo timer f32, combo count u16, two spare bytes,
// battle timer f32; the field items follow.
constexpr size_t kCounterBytes = 12;

}  // namespace

size_t CBattleWorld::SaveBattleCounters(std::span<u8> out) const {
  if (out.size() < kCounterBytes) return 0;
  // The items are written first, after the space kept for the counters, because their result
  // decides whether the save succeeds. Without a unit manager the record is the 12 counter bytes
  // alone.
  const size_t items = m_unitManager ? m_unitManager->SaveFieldItems(out.subspan(kCounterBytes)) : 0;
  // A unit manager whose items do not fit writes nothing: neither do we.
  if (m_unitManager && items == 0) return 0;
  // Clears the two spare bytes as well, so equal counters give equal bytes.
  std::memset(out.data(), 0, kCounterBytes);
  std::memcpy(out.data(), &m_comboTimer, 4);
  std::memcpy(out.data() + 4, &m_comboCount, 2);
  std::memcpy(out.data() + 8, &m_battleTimer, 4);
  return kCounterBytes + items;
}

bool CBattleWorld::RestoreBattleCounters(std::span<const u8> in, std::vector<SFieldItemSnapshot>* items) {
  assert(items);
  if (in.size() < kCounterBytes) return false;
  std::vector<SFieldItemSnapshot> restored;
  // The items are decoded into a local list before any member changes, so a bad record leaves the
  // counters and the caller's list untouched. Exactly 12 bytes is valid and means no items.
  if (in.size() > kCounterBytes && !CUnitManager::RestoreFieldItems(in.subspan(kCounterBytes), &restored))
    return false;
  std::memcpy(&m_comboTimer, in.data(), 4);
  std::memcpy(&m_comboCount, in.data() + 4, 2);
  std::memcpy(&m_battleTimer, in.data() + 8, 4);
  items->clear();
  for (const SFieldItemSnapshot& item : restored) {
    const orgl::S_FLOAT_VECTOR4 at{item.position.x, item.position.y, item.position.z, 1.0f};
    // Items that cannot be queued, for instance because the world has no item field, are handed
    // back in items; the result is still true.
    if (!QueueFieldItem(item.type, at, -1, static_cast<u8>(item.side), 0, 1)) items->push_back(item);
  }
  return true;
}

bool CBattleWorld::QueueFieldItem(u32 type, const orgl::S_FLOAT_VECTOR4& position, i32 word, u8 side, u32 delay,
                                  u8 flag) {
  // False when the world has no item field or when the field refuses the request.
  return m_fieldItemField && m_fieldItemField->QueueItemSpawn(type, position, word, side, delay, flag);
}

bool CBattleWorld::QueueDropRequest(u32 kind, const orgl::S_FLOAT_VECTOR4& position, u32 troopIndex, u8 rank,
                                    u32 delay, u8 flag) {
  // Kinds 10 to 13 lie inside the range but are refused as drops.
  if (kind >= kDropKindCount || (kind >= 10 && kind <= 13) || delay > kDropDelayMax) return false;
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
  // Clamped before the cast so that a large index cannot turn negative: 0xFFFFFFFF becomes
  // INT_MAX, not the -1 that restored items pass.
  return QueueFieldItem(kind, position, static_cast<i32>(std::min<u32>(troopIndex, INT_MAX)), rank, delay, flag);
}

bool CBattleWorld::PlaceEventObject(u32 kind, u8 index, const orgl::S_FLOAT_VECTOR4& position, i32 spare, u8 flag,
                                    u32 delay, u8 second) {
  return m_fieldItemField && m_fieldItemField->QueuePickupSpawn(kind, index, position, spare, flag, delay, second);
}

namespace {

// A gauge level of 0 gives index -1: read the nearest end, not outside.
template <typename T, size_t N>
T TuningAt(const T (&table)[N], i32 i) {
  // Clamps at both ends. In the four hit gauge gains, -1 reads entry 0 (15) and 7 reads entry 3
  // (9). The sign is tested first, as a negative index cast to size_t would become huge and pick
  // the last entry.
  return table[i < 0 ? 0 : (static_cast<size_t>(i) >= N ? N - 1 : static_cast<size_t>(i))];
}

constexpr f32 kHitGaugeGains[] = {15.0f, 13.0f, 11.0f, 9.0f};
constexpr f32 kLevelDamageScales[] = {0.4f, 0.3f, 0.2f, 0.1f};
constexpr f32 kLevelRecoverySteps[] = {2.0f, 2.5f, 3.0f, 3.5f};
constexpr f32 kLevelRangeScales[] = {0.2f, 0.2f, 0.25f, 0.4f, 0.4f};
constexpr f32 kLevelSpeedScales[] = {1.0f, 1.0f, 1.5f, 1.5f, 2.0f};
// Indexed by kind rather than level, with 17 entries: kind 6 weighs 8, and a kind above 16 gets
// the last weight, 0.5.
constexpr f32 kKindWeights[] = {0.0f, 0.25f, 0.25f, 0.25f, 0.5f, 0.0f, 8.0f, 2.0f, 2.0f,
                                2.0f, 2.0f,  0.0f,  0.0f,  0.0f, 0.0f, 0.5f, 0.5f};
constexpr i32 kLevelStatusIds[] = {6, 3, 15, 5, 17};

}  // namespace

f32 CBattleWorld::GetHitGaugeGain(i32 level) const { return TuningAt(kHitGaugeGains, level); }
f32 CBattleWorld::GetLevelDamageScale(i32 level) const { return TuningAt(kLevelDamageScales, level); }
f32 CBattleWorld::GetLevelRecoveryStep(i32 level) const { return TuningAt(kLevelRecoverySteps, level); }
f32 CBattleWorld::GetLevelRangeScale(i32 level) const { return TuningAt(kLevelRangeScales, level); }
f32 CBattleWorld::GetLevelSpeedScale(i32 level) const { return TuningAt(kLevelSpeedScales, level); }
f32 CBattleWorld::GetKindWeight(i32 kind) const { return TuningAt(kKindWeights, kind); }
i32 CBattleWorld::GetLevelStatusId(i32 level) const { return TuningAt(kLevelStatusIds, level); }
