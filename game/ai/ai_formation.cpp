/*
 * Works out where troop members stand around their leader and steps a command along its route. A
 * command's unit type, flags and state choose a formation kind, the kind and member number pick an
 * offset from a fixed table, and that offset is turned by the leader's heading and checked against
 * the route grid. The route functions keep the waypoint in the work record equal to the target of
 * its route state, so AdvanceRoute relies on an earlier successful PlanRoute.
 */
#include "game/ai/ai_formation.h"

#include <cmath>

#include "engine/core/maths.h"

#include "game/ai/ai_command.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"

namespace {

// Offset in the leader's frame: x to the side, z forward, so {200, -150} is 200 to the side and
// 150 behind.
struct SFormationPlace {
  i16 x, z;
};

// Places 1-18 by kind; unlisted places are (0, 0).
constexpr SFormationPlace kFormationTable[kFormationKindCount][kFormationPlaceCount] = {
    {{200, -150}, {-200, -150}, {350, -50}, {-350, -50}, {100, -300}, {-100, -300}, {150, 50}, {-150, 50}, {0, -200},
     {300, 100}, {-300, 100}, {300, -250}, {-300, -250}, {0, -350}},
    {{100, -50}, {-100, -50}, {200, 0}, {-200, 0}, {300, -50}, {-300, -50}, {150, -200}, {-150, -200}, {0, -250},
     {250, -200}, {-250, -200}, {400, 0}, {-400, 0}},
    {{100, -75}, {-100, -75}, {175, -25}, {-175, -25}, {50, -150}, {-50, -150}, {75, 25}, {-75, 25}, {0, -100},
     {150, 50}, {-150, 50}, {150, -125}, {-150, -125}, {0, -175}},
    {{0, 200}, {150, 100}, {-150, 100}, {300, 0}, {-300, 0}, {400, -100}, {-400, -100}},
    {{100, 0}, {-100, 0}, {200, 0}, {-200, 0}, {300, 0}, {-300, 0}, {400, 0}, {-400, 0}, {500, 0}, {-500, 0}},
    {{0, 250}, {100, 150}, {-100, 150}, {200, 50}, {-200, 50}, {300, -50}, {-300, -50}, {400, -150}, {-400, -150},
     {0, -150}},
    {{100, 0}, {-100, 0}, {200, 0}, {-200, 0}, {300, 0}, {-300, 0}, {0, 150}, {100, 150}, {-100, 150}, {200, 150},
     {-200, 150}, {300, 150}, {-300, 150}},
    {{150, 0}, {-150, 0}, {250, 50}, {-250, 50}},
    {{100, 0}, {-100, 0}, {200, 0}, {-200, 0}, {0, 150}, {100, 150}, {-100, 150}, {200, 150}, {-200, 150}, {0, 300},
     {100, 300}, {-100, 300}, {200, 300}, {-200, 300}},
    {{150, 100}, {-150, 100}, {300, -50}, {-300, -50}, {450, -150}, {-450, -150}},
    {{100, -50}, {-100, -50}, {200, 0}, {-200, 0}, {300, -50}, {-300, -50}, {0, -250}, {100, -200}, {-100, -200},
     {200, -250}, {-200, -250}, {300, -200}, {-300, -200}, {0, 350}},
    {{30, 200}, {-30, 200}, {90, 200}, {-90, 200}, {0, 0}, {0, 0}, {100, 100}, {-100, 100}},
};

constexpr u32 kFormationStateWide = 1;

bool FormationIsSpecialUnit(u32 person) { return person == 1350 || person == 1434 || person == 1436; }

bool FormationPlaceAccepted(const CRouteGrid* grid, u32 kind, f32 fromX, f32 fromZ, f32 x, f32 z) {
  if (!grid) return true;
  const RouteCell* cell = grid->GetCell(RouteCellOf(x), RouteCellOf(z));
  // Negative coordinates are refused even if the lookup returned a walkable cell.
  if (!cell || !cell->walkable || x < 0.0f || z < 0.0f) return false;
  if (kind == 3 || kind == 9) return grid->IsStraightPathClear(0, fromX, fromZ, x, z);
  return true;
}

}  // namespace

// The order of the tests is the priority: person, narrow cell, unit flags, then state. A command
// with both eACF_UNIT_1382 and eACF_UNIT_1386 gets kind 3, not 5. The command must not be null,
// though its troop may be.
u32 GetFormationKind(const CAiCommand* command) {
  const CTroop* troop = command->troop;
  if (troop && FormationIsSpecialUnit(troop->person)) return 11;
  if (troop && troop->Has(eTF_NARROW_CELL)) return 2;
  const u64 f = command->flags;
  if (f & eACF_UNIT_1382) return 3;
  if (f & (eACF_UNIT_1387 | eACF_UNIT_1384 | eACF_UNIT_1385)) return 4;
  if (f & eACF_UNIT_1386) return 5;
  if (f & eACF_UNIT_1389) return 6;
  if (f & eACF_UNIT_1391) return 7;
  if (f & eACF_UNIT_1390) return 8;
  if (f & eACF_UNIT_1383) return 9;
  // Reached only when no unit flag matched. In this state a troop with room for 14 members gets
  // kind 10, any other kind 1.
  if (command->stateId == kFormationStateWide) return troop && troop->memberCapacity == 14 ? 10 : 1;
  return 0;
}

void GetFormationOffset(u32 kind, u32 member, f32* x, f32* z) {
  *x = *z = 0.0f;
  // Members count from 1 and the table from 0, so member 18 reads index 17. Member 0 is the leader
  // and keeps the zero offset, as does anything out of range.
  if (member == 0 || member > kFormationPlaceCount || kind >= kFormationKindCount) return;
  const SFormationPlace& p = kFormationTable[kind][member - 1];
  *x = p.x;
  *z = p.z;
}

u32 MirrorFormationMember(u32 kind, u32 member) {
  const bool odd = (member & 1u) != 0;
  // Here member 1 stands on the centre line and stays, so pairs start at an even number: in kind
  // 3, member 2 at (150, 100) trades with 3 at (-150, 100).
  if (kind == 3 || kind == 5) {
    if (member < 2) return member;
    return odd ? member - 1 : member + 1;
  }
  if (kind == 6) {
    if (member == 5) return member;
    if (member < 5) return odd ? member + 1 : (member == 0 ? 0 : member - 1);
    return odd ? member - 1 : member + 1;
  }
  // In these kinds pairs start at an odd number: in kind 4, member 1 at (100, 0) trades with 2 at
  // (-100, 0). Odd members from the limit up keep their number.
  const u32 oddLimit = (kind == 8 || kind == 10) ? 13 : 14;
  if (odd) return member >= oddLimit ? member : member + 1;
  return member == 0 ? 0 : member - 1;
}

// Both outputs are set to the leader's point first, so every early return leaves a usable place.
void GetFormationPlace(const CRouteGrid* grid, const CAiCommand* command, f32 leaderX, f32 leaderZ, f32 heading,
                       bool mirror, f32* x, f32* z) {
  *x = leaderX;
  *z = leaderZ;
  if (!command) return;
  const u32 kind = GetFormationKind(command);
  u32 member = command->memberNumber;
  const f32 s = std::sin(heading), c = std::cos(heading);
  if (mirror) {
    const orgl::S_FLOAT_VECTOR4 facing = command->GetFacing();
    // Dot product of the member's facing and the heading's direction (s, c); negative means more
    // than a quarter turn apart. With heading 0, a facing of (0, -1) gives -1 and the member
    // number is swapped.
    if (facing.x * s + facing.z * c < 0.0f) member = MirrorFormationMember(kind, member);
  }
  f32 ox, oz;
  GetFormationOffset(kind, member, &ox, &oz);
  // Turns the offset by the heading. At 0 it is added unchanged; at a quarter turn (s = 1, c = 0)
  // the offset (200, -150) becomes (-150, -200), still 150 behind a leader who now faces +x.
  const f32 px = leaderX + ox * c + oz * s;
  const f32 pz = leaderZ + oz * c - ox * s;
  if (!FormationPlaceAccepted(grid, kind, leaderX, leaderZ, px, pz)) return;
  *x = px;
  *z = pz;
}

bool PlanRoute(SAiWorkRecord* work, const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to) {
  const CRouteGrid* grid = GetAiRouteGrid();
  if (!grid || !std::isfinite(from.x) || !std::isfinite(from.z) || !std::isfinite(to.x) || !std::isfinite(to.z))
    return false;
  const RouteRequest request{{from.x, from.z}, {to.x, to.z}, 0};
  // When no route is found the waypoint keeps its earlier value.
  if (!grid->StartRoute(&work->route, request)) return false;
  work->waypoint[0] = work->route.target[0];
  work->waypoint[1] = work->route.target[1];
  return true;
}

bool AdvanceRoute(SAiWorkRecord* work) {
  const CRouteGrid* grid = GetAiRouteGrid();
  if (!grid || !grid->AdvanceRoute(&work->route)) return false;
  work->waypoint[0] = work->route.target[0];
  work->waypoint[1] = work->route.target[1];
  return true;
}

bool CanShortcutRoute(const SAiWorkRecord* work, const orgl::S_FLOAT_VECTOR4& target) {
  const CRouteGrid* grid = GetAiRouteGrid();
  if (!grid || (work->route.step != 1 && work->route.step != 2)) return false;
  // AdvanceRoute writes to the state it is given, so the look ahead runs on a copy and the
  // command's own route stays where it is.
  RouteState next = work->route;
  if (!grid->AdvanceRoute(&next)) return false;
  orgl::S_FLOAT_VECTOR4 g;
  grid->GetGroundPoint(next.target[0], next.target[1], &g);
  // Without a stage service nothing can block the way, so the shortcut is allowed.
  return !g_AiServices.stage || g_AiServices.stage->IsWayFree(g, target, 50.0f);
}
