#include "game/battle/rules/event_support.h"

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"

namespace {

u32 g_scenarioPlacementCount = 0;

u32 LeaderIndexOfForce(u32 force) {
  if (!g_pForceTable || !g_pOfficerTable) return kEventNone;
  const CForce* f = g_pForceTable->Get(force);
  return f && f->leader ? g_pOfficerTable->IndexOf(f->leader) : kEventNone;
}

}  // namespace

void SetScenarioEventPlacementCount(u32 count) { g_scenarioPlacementCount = count; }

u32 ResolveEventUnitId(u32 id, u32 numbering, bool resolvePairs) {
  if (g_BattleGlobals.gameMode != 0) {
    CBattleEventSystem* system = GetBattleEventSystem();
    if (!resolvePairs || !system || !g_pForceTable) return id;
    const u32 n = system->PlacementCount();
    if (n < 2 || id + 2 < n || id >= n) return id;
    const u32 force = id == n - 2 ? 0 : 1;
    if (!(g_pForceTable->Get(force)->flags & kForceFlagTookOfficer)) return id;
    const u32 leader = LeaderIndexOfForce(force);
    return leader != kEventNone ? leader : id;
  }
  const u32 b = g_scenarioPlacementCount;
  if (numbering == 1) {
    if (id == 256 || id == 257 || id == 142) return LeaderIndexOfForce(0);
    if (id == 143) return 143;
    return id - 1 + b;
  }
  if (id == 256 || id == 257 || id == 142 || (b > 0 && id == b - 1)) return LeaderIndexOfForce(0);
  if (id == 65535) return 255;
  return id;
}

i32 SelectUnlessFlag(i32 value, bool flag) { return flag ? -1 : value; }

u32 GetOfficerEffectiveSide(const COfficer* o) {
  if (!o) return 2;
  if ((o->state & eOS_AREA_HOLDER) && (o->state & (eOS_ELIMINATED | eOS_DEFEATED)) && !(o->state & eOS_KEEPS_SIDE) &&
      o->defeatedBy)
    return o->defeatedBy->side;
  return o->side;
}

u32 CountOfficersOfSide(u32 side, u32 officerClass) {
  if (!g_pOfficerTable) return 0;
  u32 n = 0;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    const COfficer* o = g_pOfficerTable->Get(i);
    if (!(o->state & eOS_IN_USE)) continue;
    const bool onMap = (o->state & eOS_AREA_HOLDER) != 0;
    const bool ofSide = onMap ? GetOfficerEffectiveSide(o) == side : IsOfficerOnSide(o, side);
    if (!ofSide) continue;
    if ((officerClass == 0 && o->rank <= 2) || (officerClass == 1 && onMap && (o->rank == 3 || o->rank == 4)) ||
        (officerClass == 3 && (o->state & kOfficerPlayerBits)))
      ++n;
  }
  return n;
}

u32 CountDefeatedPlayerLeaders() {
  if (!g_pForceTable) return 0;
  u32 n = 0;
  const u32 count = g_BattleGlobals.playerForceCount < kForceCount ? g_BattleGlobals.playerForceCount : kForceCount;
  for (u32 f = 0; f < count; ++f)
    if (const COfficer* l = g_pForceTable->Get(f)->leader; l && (l->state & eOS_DEFEATED)) ++n;
  return n;
}

bool OfficerHasAnyFlag(const COfficer* officer) { return officer && TestFlagBitOrAny(officer, 22); }

u32 MapAnnouncementKind(u32 n) {
  switch (n) {
    case 1: return 5;
    case 2: return 0;
    case 3: return 3;
    case 4:
    case 5: return 4;
    default: return 6;
  }
}

namespace {
constexpr u8 kPairs[8][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 0}, {2, 1}, {2, 1}, {1, 0}};
}  // namespace

u32 GetPairFirst(u32 n) { return n < 8 ? kPairs[n][0] : 0; }
u32 GetPairSecond(u32 n) { return n < 8 ? kPairs[n][1] : 0; }
