#include "game/session/adapters/online_reports.h"

#include <algorithm>
#include <cmath>

#include "game/session/adapters/battle_indices.h"
#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"

using adapters::CommandIndex;
using adapters::OfficerIndex;
using adapters::TroopIndex;

namespace {

constexpr u8 kRemoteStanding = 0, kRemoteMoving = 1;
constexpr u32 kMaxDifficulty = 3;

u16 Clamp16(i64 v) { return static_cast<u16>(std::clamp<i64>(v, 0, 65535)); }

// The command an officer's own troop leads with, -1 without one.
i32 LeaderCommandOf(const COfficer* officer) {
  const CTroop* troop = officer ? officer->firstTroop : nullptr;
  return troop ? CommandIndex(troop->firstCommand) : -1;
}

// The local player's officer's whole state: where its character stands
// and faces, its gauges and life, the officer's KOs, its combo, what it
// does (moving or not) and whether it rides (its force's mount kind plus
// 1), and its lock-on target's command.
OfficerStateRecord FullState(const CCharacter& c, const COfficer& officer, const CForce* force) {
  OfficerStateRecord r{};
  r.kind = kNetOfficerFull;
  r.position[0] = c.m_position.x;
  r.position[1] = c.m_position.y;
  r.position[2] = c.m_position.z;
  // The receiver faces (cos a, 0, sin a).
  r.angle = std::atan2(c.m_facing.z, c.m_facing.x);
  r.valueA = c.m_stats.gauge1.value;
  r.valueB = c.m_stats.gauge2.value;
  r.life = Clamp16(c.m_stats.life);
  r.koCount = Clamp16(officer.koCount);
  r.comboCount = c.m_execution.comboCounts[0];
  r.byteA = c.m_stepDistance > 0.0f ? kRemoteMoving : kRemoteStanding;
  const bool riding = (c.m_stateA & kCharaStateAMounted) && c.m_shot.mount && force && force->mount < kBattleMountNone;
  r.byteB = riding ? static_cast<u8>(force->mount + 1) : 0;
  const CCharacter* target = c.m_lockOnTarget;
  const i32 targetCommand = target ? CommandIndex(target->m_stats.aiCommand) : -1;
  r.target = targetCommand >= 0 ? static_cast<u32>(targetCommand) : kNetNoTarget;
  return r;
}

void ReportLocalPlayer(CCharacter* c, bool fullState) {
  TickNetSyncRecords();
  CAiCommand* command = c->m_stats.aiCommand;
  // Sent each frame unless the AI's report went out this frame.
  if (!IsNetStatusSet(kNetStatusAiSent))
    (void)SendRemoteAction(CommandIndex(command), c->m_position.x, c->m_position.y, c->m_position.z);
  g_NetSharedState.NetStatusFlags &= ~kNetStatusAiSent;
  const COfficer* officer = command ? command->GetOfficer() : nullptr;
  const i32 index = OfficerIndex(officer);
  if (!fullState || index < 0) return;
  const u32 local = g_BattleGlobals.localPlayer < 2 ? g_BattleGlobals.localPlayer : 0;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[local] : nullptr;
  (void)SendOfficerState(static_cast<u16>(index), FullState(*c, *officer, force));
}

// The host's view of every other officer's life: ten times its troop's
// strength, or its character's life while spawned.
void ReportOfficerLives() {
  if (!g_pOfficerTable) return;
  for (u32 i = 0; i < g_pOfficerTable->GetCount() && i < kNetOfficerStateCount; ++i) {
    const COfficer* o = g_pOfficerTable->Get(i);
    if (o->IsPlayable() || !o->IsPresent() || !o->firstTroop) continue;
    const CTroop* t = o->firstTroop;
    const CCharacter* c = t->firstCommand ? t->firstCommand->character : nullptr;
    OfficerStateRecord r{};
    r.kind = kNetOfficerLifeOnly;
    r.life = c ? Clamp16(c->m_stats.life) : Clamp16(i64{t->leaderLife} * 10);
    (void)SendOfficerState(static_cast<u16>(i), r);
  }
}

// The rules' online calls: the session's status word and values, and the
// messages to the other member.
class CBattleRulesOnline final : public IBattleRulesOnline {
 public:
  // The status word is the session's status flags (host 0x100, online 0x10,
  // the AI's sent mark); offline none of those is set.
  u32 OnlineStatus() override { return g_NetSharedState.NetStatusFlags.load(); }
  void ClearOnlineStatusBits(u32 bits) override { g_NetSharedState.NetStatusFlags &= ~bits; }
  u32 SessionDifficulty() override {
    return static_cast<u32>(std::clamp<i32>(g_NetSharedState.sessionByte, 0, static_cast<i32>(kMaxDifficulty)));
  }
  u32 SessionLocalPlayer() override {
    return g_NetSharedState.localMemberIndex < 2 ? g_NetSharedState.localMemberIndex : 0u;
  }
  void SendSessionNotice(u32 kind) override { (void)::SendSessionNotice(kind, 0); }
  // The host's frame change of side 1's gauge, as its two's complement.
  void SendGaugeChange(i32 change) override { (void)SendSideTally(1, static_cast<u32>(change)); }
  // A local player's force relocated cancels the action the peer follows
  // (the next report places it).
  void NotifyRelocation() override { (void)SendRemoteCancel(); }
  // The local player's action the peer is told of is the start of its
  // special move.
  void NotifyLocalAction(CCharacter* character) override {
    if (character->IsSpecialActionActive()) (void)SendRemoteSpecial();
  }
  void SendRestoredUnit(CCharacter* unit) override {
    (void)SendRemoteAction(CommandIndex(unit->m_stats.aiCommand), unit->m_position.x, unit->m_position.y,
                           unit->m_position.z);
  }
  void ReportLocalPlayer(CCharacter* character, bool fullState) override { ::ReportLocalPlayer(character, fullState); }
  void ReportOfficerLives() override { ::ReportOfficerLives(); }
  void ReportTroopLost(const CTroop* troop, const COfficer* defeater, bool flagBit33) override {
    (void)SendTroopKill(TroopIndex(troop), LeaderCommandOf(defeater), flagBit33 ? 1 : 0);
  }
};

CBattleRulesOnline g_battleRulesOnline;

class CAiOnline final : public IAiOnline {
 public:
  // The host tells the peer of a troop's stage-object hit before it hits.
  void SendStageObjectHit(u32 entry) override { (void)SendStageTrigger(static_cast<u16>(entry)); }
  void ReportCommandDefeat(const CAiCommand* command, const CAiCommand* killer) override {
    (void)SendTroopDefeatOf(CommandIndex(command), CommandIndex(killer), 2);
  }
  void ReportLifeLoss(const CAiCommand* command, const CAiCommand* hitter, f32 loss) override {
    (void)SendTroopDamage(CommandIndex(command), CommandIndex(hitter), loss);
  }
  bool ReportItemDrop(const CTroop* troop, u32 kind, u32 amount, const orgl::S_FLOAT_VECTOR4& position) override {
    const i32 index = TroopIndex(troop);
    return index >= 0 && SendTroopFlag(static_cast<u32>(index), static_cast<u16>(kind), static_cast<u16>(amount),
                                       position.x, position.y, position.z) != 0;
  }
  void ReportItemEffect(u32 kind, i32 value) override {
    if (IsRelayedOrder(kind)) (void)SendOrder(static_cast<u16>(kind), static_cast<u16>(value));
  }
};

CAiOnline g_aiOnline;

}  // namespace

namespace adapters {

IBattleRulesOnline* BattleRulesOnline() { return &g_battleRulesOnline; }

IAiOnline* AiOnline() { return &g_aiOnline; }

}  // namespace adapters
