// The event actions on the battle's course and its stage: stage points and
// gates, battle music, cutscene requests, restricted and marked cells, the
// area map of game mode 3, the force tallies into counters, the field events
// of game mode 3 and the stage objects of a cell.
#include <algorithm>
#include <bit>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/event_action_classes.h"
#include "game/battle/rules/event_message_actions.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_map.h"

namespace event_actions {
namespace flow {
namespace {

constexpr u32 kCutsceneRequestId = 246;
constexpr u32 kMapRefCell = 15;
constexpr u32 kForceSelectorAll = 5;
constexpr u32 kGrid = 32;
// Event data cells are walked up to here: past the grid nothing is left to
// restrict in game modes 1 and 2; the area-map frame of game mode 3 is
// converted first and kept within this span.
constexpr u32 kAreaMapCellLimit = 255;
constexpr u32 kLineBufferSize = 256;

const SBattleRulesServices& Rules() { return g_BattleRulesServices; }

i32* Counter(u32 n) {
  return g_pBattleEventHudState && n < kEventCounterCount ? &g_pBattleEventHudState->Data().counters[n] : nullptr;
}

// A coarse cell of the event data in the world's grid (convention 3): false
// when the converted centre lies off the grid.
bool WorldCoarseCell(u32 x, u32 z, i32* outX, i32* outZ) {
  f32 wx = static_cast<f32>(x) * 5000.0f + 2500.0f;
  f32 wz = static_cast<f32>(z) * 5000.0f + 2500.0f;
  AreaMapToWorld(&wx, &wz);
  if (!(wx >= 0.0f) || !(wz >= 0.0f)) return false;
  *outX = RouteCellOf(wx);
  *outZ = RouteCellOf(wz);
  return *outX < static_cast<i32>(kGrid) && *outZ < static_cast<i32>(kGrid);
}

// Every cell of the rectangle (x0, z0) - (x1, z1) in world cells, rows of x.
template <class Visit>
void ForEachCell(u32 x0, u32 z0, u32 x1, u32 z1, Visit visit) {
  const u32 limit = g_BattleGlobals.gameMode == 3 ? kAreaMapCellLimit : kGrid - 1;
  x1 = std::min(x1, limit);
  z1 = std::min(z1, limit);
  for (u32 x = x0; x <= x1; ++x)
    for (u32 z = z0; z <= z1; ++z) {
      i32 cx, cz;
      if (WorldCoarseCell(x, z, &cx, &cz)) visit(cx, cz);
    }
}

// ---- stage points and gates

bool IsSmallPointClosed(const CStageMap* map, u32 point) { return map && map->IsGateClosed(point); }

// The log line of a point's new state: general line 0-3 (small or large,
// then opened or closed) naming the point, with the point as its reference.
void ShowPointStateLine(bool small, u32 point, u32 state) {
  if (!g_pBattleTextManager) return;
  char text[kLineBufferSize] = {};
  char name[64] = {};
  SBattleLineRequest line;
  line.kind = 0;
  line.entry = (small ? 0u : 1u) + 2u * state;
  line.out = {text, sizeof(text)};
  if (small) CBattleTextManager::GetSmallPointName({name, sizeof(name)}, point, 0);
  else CBattleTextManager::GetLargePointName({name, sizeof(name)}, point, 0);
  line.args[0] = name;
  if (!g_pBattleTextManager->FetchLine(line)) return;
  SMapRefList refs;
  (void)refs.Add({point, small ? static_cast<u32>(eMRK_SMALL_POINT) : static_cast<u32>(eMRK_LARGE_POINT), 0, 0, 0});
  ShowEventLine(text, line.lineNumber, &refs, line.extraNumber, true, true);
}

void StagePointState(const SEventActionContext& c) {
  const CStageMap* map = GetBattleStageMap();
  const u32 s = P(c, 3) != 0 ? 1 : 0;
  bool changed = true;
  if (P(c, 0) == 0) {
    changed = IsSmallPointClosed(map, P(c, 1)) != (s != 0);
    SetSmallPointState(P(c, 1), s);
  } else if (P(c, 0) == 1) {
    const StagePoint* large = map && map->IsPointValid(P(c, 2)) ? map->GetPoint(P(c, 2)) : nullptr;
    changed = false;
    if (large)
      for (u8 small : large->links)
        if (small != kStageGateSlotEmpty) changed = changed || IsSmallPointClosed(map, small) != (s != 0);
    SetLargePointState(P(c, 2), s);
  }
  const bool quiet = (c.event->flags & (eEF_START_UP | eEF_IMMEDIATE)) != 0;
  if (P(c, 4) == 0 && changed && !quiet && P(c, 0) <= 1) {
    const bool small = P(c, 0) == 0;
    if (g_pBattleEventHudState) {
      if (small) g_pBattleEventHudState->AddSmallPointAlert(P(c, 1), 0);
      else g_pBattleEventHudState->AddLargePointAlert(P(c, 2), 0);
    }
    ShowPointStateLine(small, small ? P(c, 1) : P(c, 2), s);
  }
  if (changed && !IsStartUp(c) && Rules().eventUnits) Rules().eventUnits->RefreshForceOrders();
}

void Gate(const SEventActionContext& c) {
  const SBattleRulesServices& s = Rules();
  SEventGate gate;
  if (!s.eventStage || !s.eventStage->StageGate(P(c, 0), &gate)) return;
  // A gate held by its condition only closes.
  const bool opened = P(c, 1) != 0 && !(gate.conditions[0] > 0 && gate.conditions[1] == 0);
  if (opened == (gate.state != 0)) return;
  s.eventStage->ApplyStageGate(P(c, 0), opened);
}

// ---- music and cutscenes

void BattleMusic(const SEventActionContext& c) {
  SBattleGlobals& g = g_BattleGlobals;
  if (g.bgmTrackA >= 0 || g.bgmTrackB >= 0) return;
  const u32 key = P(c, 0) * 10u + P(c, 1);  // the music player's track key
  g.bgmGroup = key / 10;
  g.bgmDigit = key % 10;
  const bool waiting = Rules().sound && Rules().sound->MusicRequestWaiting();
  if (!waiting && Rules().sound) Rules().sound->PlayMusic(P(c, 0), P(c, 1), false);
}

void CutsceneRequest(const SEventActionContext& c) {
  if (P(c, 0) == P(c, 3) && P(c, 1) == P(c, 4) && P(c, 2) == P(c, 5)) return;
  SBattleCutsceneRequest r;
  for (u32 i = 0; i < 3; ++i) {
    r.from[i] = P(c, i);
    r.to[i] = P(c, 3 + i);
  }
  r.word = P(c, 7);
  r.option[0] = static_cast<u8>(P(c, 6));
  r.option[1] = static_cast<u8>(P(c, 9));
  r.flag = P(c, 8) == 99 || P(c, 8) == 100;
  if (g_pBattleTextManager) {
    const SMapRefBlock& refs = g_pBattleTextManager->PendingMapRefs();
    for (u32 i = std::min<u32>(refs.count, kMapRefMax); i-- > 0;)
      if (refs.refs[i].kind == kMapRefCell) {
        r.x = static_cast<f32>(refs.refs[i].a) * 1000.0f + 500.0f;
        r.z = static_cast<f32>(refs.refs[i].b) * 1000.0f + 500.0f;
        break;
      }
  }
  SBattleGlobals& g = g_BattleGlobals;
  if (!IsStartUp(c)) {
    if (Rules().eventStage) {
      SCutsceneRequest pending;
      std::copy(std::begin(r.from), std::end(r.from), pending.from);
      std::copy(std::begin(r.to), std::end(r.to), pending.to);
      pending.word = r.word;
      pending.option[0] = r.option[0];
      pending.option[1] = r.option[1];
      pending.flag = r.flag;
      pending.position[0] = r.x;
      pending.position[1] = r.z;
      (void)Rules().eventStage->RequestCutscene(pending, true);
    }
    SetBattleRequestId(kCutsceneRequestId);
    return;
  }
  if (g.queuedCutsceneCount >= std::size(g.queuedCutscenes)) return;
  g.requestId = kCutsceneRequestId;
  g.queuedCutscenes[g.queuedCutsceneCount++] = r;
}

// ---- restricted and marked cells

void RestrictRectangle(const SEventActionContext& c) {
  const u32 side = P(c, 0);
  if (side > 1) return;
  if (P(c, 2) <= P(c, 4)) ForEachCell(P(c, 1), P(c, 2), P(c, 3), P(c, 4), [side](i32 x, i32 z) { RestrictCell(x, z, side); });
  StartRestrictionSweeps();
}

void CellAttribute(const SEventActionContext& c) {
  CRouteGrid* grid = GetBattleRouteGrid();
  const u32 attribute = P(c, 0);
  const bool on = P(c, 1) == 1;
  ForEachCell(P(c, 2), P(c, 3), P(c, 4), P(c, 5), [&](i32 x, i32 z) {
    if (grid) grid->SetSidePassage(attribute, on, static_cast<u8>(x), static_cast<u8>(z));
    if (attribute == 5 || attribute == 6) SetCellMark(x, z, attribute, on);
  });
}

// ---- game mode 3: the area map

void AreaMapMaskBit(const SEventActionContext& c) {
  // The mask word has 32 bits; a bit past it names no area.
  if (g_BattleGlobals.gameMode != 3 || !g_pAreaMap || P(c, 0) >= 32) return;
  g_pAreaMap->SetAreaClosed(P(c, 0), P(c, 1) == 1);
  g_pAreaMap->ForgetCurrentArea();
}

void RestrictArea(const SEventActionContext& c) {
  const u32 side = P(c, 1);
  if (g_BattleGlobals.gameMode != 3 || side > 1) return;
  for (u32 z = 0; z < kGrid; ++z)
    for (u32 x = 0; x < kGrid; ++x) {
      const f32 cx = static_cast<f32>(x) * 5000.0f + 2500.0f;
      const f32 cz = static_cast<f32>(z) * 5000.0f + 2500.0f;
      if (FindAreaAt(cx, cz) == P(c, 0)) RestrictCell(static_cast<i32>(x), static_cast<i32>(z), side);
    }
  StartRestrictionSweeps();
}

// ---- force tallies into counters

// Forces 0-3, 4 the current player's, 5 every one; others none.
bool IsForceSelected(u32 selector, u32 force) {
  if (selector < kForceCount) return selector == force;
  if (selector == 4) return g_BattleGlobals.forceOfPlayer[g_BattleGlobals.localPlayer & 1] == force;
  return selector == kForceSelectorAll;
}

template <class Figure>
void ForceFigure(const SEventActionContext& c, Figure figure) {
  i32* counter = Counter(P(c, 2));
  if (!counter || !g_pForceTable || P(c, 1) > kForceSelectorAll) return;
  u32 value = 0;
  for (u32 i = 0; i < kForceCount; ++i) {
    CForce* force = g_pForceTable->Get(i);
    if (P(c, 0) == 0) {
      if (force->IsActive()) value += figure(force, i, false);
    } else if (IsForceSelected(P(c, 1), i)) {
      value = std::max(value, figure(force, i, true));
    }
  }
  *counter = static_cast<i32>(value);
}

void PlayerKoFigure(const SEventActionContext& c) {
  ForceFigure(c, [](CForce* force, u32 i, bool best) -> u32 {
    if (!best) return force->leader ? force->leader->koCount : 0;
    const COfficer* leader = GetEventOfficer(kOfficerIdLeaders, i, true);
    return leader ? leader->playerKoCount : 0;
  });
}

void ForceTallyFigure(const SEventActionContext& c) {
  ForceFigure(c, [](CForce* force, u32, bool) -> u32 { return force->specialKos; });
}

// ---- game mode 3: field events of the player's leader

CAiCommand* PlayerLeaderCommand() {
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const COfficer* leader = force ? force->leader : nullptr;
  const CTroop* troop = leader ? leader->firstTroop : nullptr;
  return troop ? troop->firstCommand : nullptr;
}

void PushLeaderFieldEvent(u32 kind, std::initializer_list<f32> values) {
  CAiCommand* command = PlayerLeaderCommand();
  if (!command || !Rules().fieldEvents) return;
  SFieldEventRecord record;
  record.kind = kind;
  record.commandA = command;
  u32 i = 0;
  for (f32 v : values) record.values[i++] = std::bit_cast<u32>(v);
  Rules().fieldEvents->PushFieldEventRecord(record);
}

void FieldEvent47(const SEventActionContext& c) {
  if (g_BattleGlobals.gameMode != 3) return;
  if (P(c, 0) == P(c, 3) && P(c, 3) == P(c, 4) && P(c, 4) == P(c, 5)) return;
  auto f = [&c](u32 n) { return static_cast<f32>(P(c, n)); };
  PushLeaderFieldEvent(47, {f(0), f(1), f(2), 0.0f, f(3), f(4), f(5), 0.0f, f(6)});
}

void FieldEvent48(const SEventActionContext& c) {
  if (g_BattleGlobals.gameMode == 3) PushLeaderFieldEvent(48, {static_cast<f32>(P(c, 0))});
}

// ---- stage objects of a cell

void TriggerCellObjects(const SEventActionContext& c) {
  i32 x, z;
  if (WorldCoarseCell(P(c, 0), P(c, 1), &x, &z) && Rules().eventStage)
    Rules().eventStage->TriggerStageObjectsInCell(static_cast<u32>(x), static_cast<u32>(z));
}

}  // namespace
}  // namespace flow

void AddFlowActions(CreatorTable& t) {
  using namespace flow;
  t[2] = kMake<StagePointState>;
  t[11] = t[142] = kMake<BattleMusic>;
  t[15] = kMake<Gate>;
  t[83] = kMake<Gate>;
  t[59] = kMake<CutsceneRequest>;
  t[62] = kMake<RestrictRectangle>;
  t[65] = kMake<CellAttribute>;
  t[67] = kMake<PlayerKoFigure>;
  t[68] = kMake<ForceTallyFigure>;
  t[95] = kMake<AreaMapMaskBit>;
  t[96] = kMake<RestrictArea>;
  t[102] = kMake<FieldEvent47>;
  t[103] = kMake<FieldEvent48>;
  t[110] = kMake<TriggerCellObjects>;
}

}  // namespace event_actions
