// The switch states' calls (flow states 19-21) over the battle rules and
// world, as the battle session makes them: the resource manager's load
// queue, the force table's switch target and leaders, the battle clock, the
// story battle's proxy officer (the player's officer of the officer change)
// and the field events' escort. A new character for player 1 (modes 1 and
// 2) folds the force leader back and spawns it again as that character,
// which makes it player 1's in the world; the swap (mode 0) despawns the
// partners that are neither its target nor a player's.
#include "game/session/battle_session.h"

#include "game/ai/ai_command.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/person_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/event/field/field_event_manager.h"

namespace {

constexpr u32 kCharaLimit = 70;

CForce* ForceAt(u32 force) { return g_pForceTable && force < kForceCount ? g_pForceTable->Get(force) : nullptr; }

// A force whose leader troop is out on the field.
bool HasSpawnedLeader(const CForce& f) { return f.leaderTroop && f.leaderTroop->IsSpawned(); }

// The player's officer of a story battle: the one with the proxy bit.
COfficer* FindPlayerOfficer() {
  if (!g_pOfficerTable || g_BattleGlobals.gameMode != 0) return nullptr;
  for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    if (o->extraBits & kOfficerExtraProxy) return o;
  }
  return nullptr;
}

// The character of the officer's own troop while it is spawned.
CCharacter* OwnTroopCharacter(const COfficer* o) {
  const CTroop* troop = o ? o->firstTroop : nullptr;
  return troop && troop->firstCommand ? troop->firstCommand->character : nullptr;
}

}  // namespace

// The world does not run under the switch: its parked characters (the
// respawned leader among them) are polled here until their models came.
void CBattleSession::KickLoads() {
  if (g_pGameResourceManager) (void)g_pGameResourceManager->KickLoad();
  if (g_pBattleWorld && !(g_BattleGlobals.flags & kBattleFlagsNoPendingSpawn)) g_pBattleWorld->UpdatePendingSpawns();
}
bool CBattleSession::HasLoadCommand() {
  const CResourceLoadQueue* queue = g_pGameResourceManager ? g_pGameResourceManager->GetLoadQueue() : nullptr;
  return queue && queue->HasCommand();
}
u32 CBattleSession::SwitchTargetForce() {
  return g_pForceTable && g_pForceTable->switchTarget < kForceCount ? g_pForceTable->switchTarget : kNoForce;
}
void CBattleSession::ReplaceTroops(bool check) {
  ReplacePlayerTroops();
  ReplaceTroopsAfterSwitch(check);
}
// The partners that are neither the target nor a player's go, making room
// for the target's model; a player's character stays until the switch.
void CBattleSession::DespawnInactiveTroops() {
  if (!g_pForceTable) return;
  const u32 target = g_pForceTable->switchTarget;
  for (u32 i = 0; i < kForceCount; ++i) {
    CForce& f = g_pForceTable->forces[i];
    if (i == target || !HasSpawnedLeader(f) || g_pForceTable->GetPlayerSlotOfForce(&f) < 2) continue;
    if (ForceAt(target) && ForceAt(target)->leaderTroop == f.leaderTroop) continue;
    DespawnTroop(f.leaderTroop, false, 0, 1);
  }
}
bool CBattleSession::ForceHasCharacter(u32 force) {
  const CForce* f = ForceAt(force);
  return f && f->character;
}
bool CBattleSession::SpawnForceLeader(u32 force) {
  CForce* f = ForceAt(force);
  return f && ::SpawnForceLeader(f, false, false, true);
}
// Player 1's force leader folds back and comes again as the new
// character: the new person on the leader and its troop, then the troop
// spawned through the force, which makes it player 1's in the world.
u32 CBattleSession::ChangePlayerCharacter(u32 chara, bool field) {
  if (!g_pForceTable || chara >= kCharaLimit) return kNoForce;
  const u32 own = g_BattleGlobals.forceOfPlayer[0];
  const u32 s = field ? (own != 0 ? 1 : 0) : own;
  CForce* f = ForceAt(s);
  if (!f || !f->leader || !f->leaderTroop) return kNoForce;
  ::SetPlayerCharacter(s, chara, true);
  if (f->leaderTroop->IsSpawned()) DespawnTroop(f->leaderTroop, false, 0, 1);
  if (field) {
    SetOfficerPersonInFieldMode(f->leader, PlayableToPersonId(chara));
  } else if (const i32 record = g_PersonIndexTable.FindByChara(chara); record >= 0) {
    SetOfficerPersonIndex(f->leader, static_cast<u32>(record));
  }
  if (!f->character) (void)::SpawnForceLeader(f, false, false, true);
  return s;
}
// A leader refused its commands at the change is asked again: otherwise
// the black screen would wait for it for ever.
bool CBattleSession::IsForceLeaderReady(u32 force) {
  CForce* f = ForceAt(force);
  if (f && f->IsActive() && !f->character && f->leader && f->leaderTroop && !f->leaderTroop->IsSpawned())
    (void)::SpawnForceLeader(f, false, false, true);
  return f && f->character && f->character->IsModelReady();
}
bool CBattleSession::BeginOfficerChange(u32 chara) {
  m_officer = FindPlayerOfficer();
  if (!m_officer) return false;
  const CCharacter* c = OwnTroopCharacter(m_officer);
  if (!(m_officer->state & eOS_WITHDRAWN) && c && c->IsModelReady()) DespawnTroop(m_officer->firstTroop, true, 0, 1);
  const i32 record = g_PersonIndexTable.FindByChara(chara);
  if (record >= 0) SetProxyPersonIndex(m_officer, static_cast<u32>(record));
  return true;
}
// Only once the old troop has gone: true when the spawn was started.
bool CBattleSession::SpawnOfficerTroop() {
  if (!m_officer || !m_officer->firstTroop || OwnTroopCharacter(m_officer)) return false;
  if ((m_officer->state & eOS_WITHDRAWN) && g_pTroopTable) RefreshOfficer(g_pTroopTable, m_officer);
  (void)SpawnTroop(m_officer->firstTroop, true, true);
  return true;
}
bool CBattleSession::IsOfficerTroopReady() {
  const CCharacter* c = OwnTroopCharacter(m_officer);
  return c && c->IsModelReady();
}
// The field events' escort character becomes the officer's new one; the
// battle's resume binds the escort to it.
void CBattleSession::BindEscortToOfficer() {
  CFieldEventManager* events = FieldEvents();
  if (CCharacter* c = OwnTroopCharacter(m_officer); events && c) events->SetEscortCharacter(c);
  m_officer = nullptr;
}
// Time code c is c x 7200 s of the clock's day.
void CBattleSession::SetBattleClock(u32 code) { SetClockToPeriod(code); }
