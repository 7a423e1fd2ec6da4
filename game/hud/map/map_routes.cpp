// The forces' route arrows: the route ends handed over each update, the
// step planning on the stage's route grid, the arrow heads' motion from cell
// centre to cell centre and their drawing.
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_common.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_draw.h"
#include "game/hud/map/map_units.h"
#include "platform/saturate.h"

namespace {

// Runs one arrow per force from its route's start towards its goal, over and over while the route
// keeps being handed in. SetForceRoute stores the ends and raises the handed and changed bits in
// the global routeFlags; UpdateRouteArrows uses them up, moves the heads and sets the visible bit,
// which DrawForceArrows reads. PlanRouteStep picks one waypoint at a time, so a route is never
// stored as a whole. Routes must be handed over before each update, or the arrow disappears.
constexpr f32 kRouteCellSide = 5000.0f;
constexpr f32 kArrowStartDelay = 0.3f;
constexpr f64 kRouteMoveThreshold = 50000000.0;
constexpr u32 kRouteUnreachable = 65535;
// A distance of 255 is still followed, 256 is not.
constexpr u32 kRouteFarthest = 256;
constexpr f32 kStoredEpsilon = 1.1920929e-5f;

// The three groups of bits lie four apart in one word, so i has to stay below 4. Force 1 has bits
// 1, 5 and 9.
u32 HandedBit(u32 i) { return 1u << i; }
u32 ChangedBit(u32 i) { return 1u << (i + 4); }
u32 VisibleBit(u32 i) { return 1u << (i + 8); }

// A position has moved when the squared lengths differ by the threshold
// (the lengths are compared, not the distance between the two).
bool RouteEndMoved(const f32 a[2], const f32 b[2]) {
  // From (30000, 40000) to (30000, 40700) the squares differ by 56,490,000, which counts as moved;
  // to (40000, 30000) they do not differ at all.
  const f64 la = static_cast<f64>(a[0]) * a[0] + static_cast<f64>(a[1]) * a[1];
  const f64 lb = static_cast<f64>(b[0]) * b[0] + static_cast<f64>(b[1]) * b[1];
  return std::fabs(la - lb) >= kRouteMoveThreshold;
}

// The route cell of a world position; false outside the grid or without a record.
bool RouteCellOf(IHudMapData* data, const f32 p[2], i32* x, i32* y) {
  *x = SaturateToInt<i32>(p[0] * 0.0002f, -1);
  *y = SaturateToInt<i32>(p[1] * 0.0002f, -1);
  SHudRouteCell cell;
  return *x >= 0 && *y >= 0 && data->GetRouteCell(*x, *y, &cell);
}

}  // namespace

void CBattleSubHud::CollectForceRoutes() {
  IHudMapData* data = g_HudServices.mapData;
  if (!data || !HasFlag(g_BattleGlobals.flags, eBF_ONE_PLAYER)) return;
  // While a mission is shown the mission panel hands the routes over.
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  if (hud && hud->missionPanel.current != CHudMissionPanel::kNone) return;
  for (u32 i = 0; i < kForces; ++i) {
    const CForce* force = data->GetForce(i);
    const COfficer* leader = force ? force->leader : nullptr;
    if (!leader || leader->Has(eOS_PLAYER1 | eOS_PLAYER2) || !leader->firstTroop) continue;
    f32 start[2], goal[2];
    TroopMapPosition(leader->firstTroop, start);
    // A target with a troop takes precedence over the stored destination. That one counts only
    // when neither coordinate is near 0, so (20000, 0) is no destination and the force hands over
    // no route.
    if (leader->target && leader->target->firstTroop) {
      TroopMapPosition(leader->target->firstTroop, goal);
    } else if (!(std::fabs(leader->destX) < kStoredEpsilon) && !(std::fabs(leader->destZ) < kStoredEpsilon)) {
      goal[0] = leader->destX;
      goal[1] = leader->destZ;
    } else {
      continue;
    }
    SetForceRoute(goal, start, i);
  }
}

void CBattleSubHud::SetForceRoute(const f32 goal[2], const f32 start[2], u32 i) {
  if (i >= kForces || !IsVisible()) return;
  IHudMapData* data = g_HudServices.mapData;
  u32& flags = g_BattleGlobals.routeFlags;
  // While the grid rebuilds, no change is flagged; routeBusy remembers it, and the next hand-over
  // after the rebuild counts as a change even if both ends stood still.
  if (data && data->IsRouteGridRebuilding()) {
    routeBusy = 1;
  } else if (routeBusy || RouteEndMoved(routeGoal[i], goal) || RouteEndMoved(routeStart[i], start)) {
    flags |= ChangedBit(i);
    routeBusy = 0;
  }
  // Stored after the comparison above, so a move is measured from the previous hand-over.
  routeStart[i][0] = start[0];
  routeStart[i][1] = start[1];
  routeGoal[i][0] = goal[0];
  routeGoal[i][1] = goal[1];
  flags |= HandedBit(i);
}

// Chooses the next waypoint and the step to it. The step is measured from arrowHead[i], not from
// head, so the caller must have both at the same place. False means no arrow can go on from here.
bool CBattleSubHud::PlanRouteStep(const f32 head[2], const f32 goal[2], u32 i) {
  IHudMapData* data = g_HudServices.mapData;
  if (i >= kForces || !data || !data->HasRouteGrid()) return false;
  i32 hx = 0, hy = 0, gx = 0, gy = 0;
  if (!RouteCellOf(data, head, &hx, &hy) || !RouteCellOf(data, goal, &gx, &gy)) return false;
  const u32 layer = data->GetForceRouteLayer(i);
  u32 mask = 0, distance = kRouteUnreachable;
  data->GetRouteEntry(hx, hy, gx, gy, layer, &mask, &distance);
  // Directions start at bit 1, so a mask of 0 or 1 offers none.
  if (mask == 0 || mask == 1 || data->IsRouteGridRebuilding() || distance == kRouteUnreachable ||
      distance >= kRouteFarthest)
    return false;
  // The first direction in the mask that can really be stepped wins; the rest are not looked at.
  for (u32 dir = 1; dir <= 10; ++dir) {
    if (!(mask >> dir & 1)) continue;
    i32 nx = 0, ny = 0;
    if (!data->StepRouteCell(hx, hy, dir, &nx, &ny) || !data->CanRouteStep(hx, hy, dir, layer)) continue;
    if (nx != gx || ny != gy) {
      // The centre of the next cell: nx = 2 gives 12500.
      arrowWaypoint[i][0] = static_cast<f32>(nx) * kRouteCellSide + kRouteCellSide * 0.5f;
      arrowWaypoint[i][1] = static_cast<f32>(ny) * kRouteCellSide + kRouteCellSide * 0.5f;
    } else {
      // The goal's own cell (or a link into it): only a neighbour heads
      // straight for the goal.
      if (std::abs(hx - gx) > 1 || std::abs(hy - gy) > 1) return false;
      arrowWaypoint[i][0] = goal[0];
      arrowWaypoint[i][1] = goal[1];
    }
    break;
  }
  // -1 marks a missing waypoint. A restart sets it before planning, so finding no passable
  // direction ends up here.
  if (arrowWaypoint[i][0] == -1.0f) return false;
  arrowStep[i][0] = arrowWaypoint[i][0] - arrowHead[i][0];
  arrowStep[i][1] = arrowWaypoint[i][1] - arrowHead[i][1];
  return true;
}

bool CBattleSubHud::IsArrowZoomed(u32 i) {
  if (mode == kModeLarge) return false;
  // Forces 2 and 3 have no view: IsZoomedView asks no preference for them.
  const bool split = g_BattleGlobals.playerMode == 1 && HasFlag(g_BattleGlobals.flags, eBF_SPLIT_VIEW);
  if (split) return IsZoomedView(i);
  // Without a split, view 0's preference sets the pace for the other forces as well.
  return IsZoomedView(0) || IsZoomedView(i);
}

void CBattleSubHud::UpdateRouteArrows(f32 seconds) {
  u32& flags = g_BattleGlobals.routeFlags;
  for (u32 i = 0; i < kForces; ++i) {
    if (!(flags & HandedBit(i))) {
      // arrowDelay is left alone, so a route handed in again later does not wait anew for time
      // already counted.
      flags &= ~VisibleBit(i);
      continue;
    }
    arrowDelay[i] += seconds;
    // Leaving here skips the clearing at the loop's end, so the handed and changed bits wait until
    // the delay has run out.
    if (arrowDelay[i] < kArrowStartDelay) continue;
    // A step of no time would divide by zero below: the arrow stands still.
    if (!(seconds > 0.0f)) continue;
    const bool zoomed = IsArrowZoomed(i);
    // The number of updates a step is spread over. At 1/30 s it is 5, or 20 zoomed, so a 5000 step
    // advances 1000 or 250 an update. A longer step through a link takes the same time and so
    // moves faster.
    const f32 n = (zoomed ? 40.0f : 10.0f) / (seconds * 60.0f);
    bool reset = false;
    // A new or changed route puts the head back at the start and only plans; it moves from the
    // next update on.
    if (!(flags & VisibleBit(i)) || (flags & ChangedBit(i))) {
      arrowHead[i][0] = routeStart[i][0];
      arrowHead[i][1] = routeStart[i][1];
      arrowWaypoint[i][0] = arrowWaypoint[i][1] = -1.0f;
      if (PlanRouteStep(arrowHead[i], routeGoal[i], i))
        flags |= VisibleBit(i);
      else
        reset = true;
    } else {
      const f32 mx = arrowStep[i][0] / n, mz = arrowStep[i][1] / n;
      const f32 dx = arrowHead[i][0] - arrowWaypoint[i][0], dz = arrowHead[i][1] - arrowWaypoint[i][1];
      // Squared lengths suffice to tell whether this move would reach the waypoint. If it would,
      // the head is set on the waypoint exactly, so no overshoot builds up.
      if (mx * mx + mz * mz < dx * dx + dz * dz) {
        arrowHead[i][0] += mx;
        arrowHead[i][1] += mz;
        // Exact comparison works because PlanRouteStep copies the goal into the waypoint. If the
        // goal has shifted slightly since, the branch below plans again from the old one.
        flags |= VisibleBit(i);
      } else if (arrowWaypoint[i][0] == routeGoal[i][0] && arrowWaypoint[i][1] == routeGoal[i][1]) {
        reset = true;
      } else {
        arrowHead[i][0] = arrowWaypoint[i][0];
        arrowHead[i][1] = arrowWaypoint[i][1];
        if (!PlanRouteStep(arrowHead[i], routeGoal[i], i)) {
          reset = true;
        } else {
          bool dropped = false;
          if (zoomed) {
            // Half the zoom frame in world units, and 1000 more.
            const f32 r = zoom * 225.0f / (zoom * 4.0f * mapScale) * 0.5f + 1000.0f;
            auto far = [&](const f32 p[2]) {
              return std::hypot(p[0] - forcePosition[i][0], p[1] - forcePosition[i][1]) >= r;
            };
            // Tested before the head moves on, so it looks at both ends of the new step: the arrow
            // is dropped only when both lie out of range of its force.
            dropped = far(arrowWaypoint[i]) && far(arrowHead[i]);
          }
          // The first part of the new step is taken in the same update, so the arrow does not
          // pause at a cell centre.
          arrowHead[i][0] += arrowStep[i][0] / n;
          arrowHead[i][1] += arrowStep[i][1] / n;
          if (dropped)
            reset = true;
          else
            flags |= VisibleBit(i);
        }
      }
    }
    if (reset) {
      // Zeroing the delay makes the arrow wait 0.3 s before it sets out again from the start.
      arrowDelay[i] = 0.0f;
      arrowWaypoint[i][0] = arrowWaypoint[i][1] = arrowHead[i][0] = arrowHead[i][1] = -1.0f;
      flags &= ~VisibleBit(i);
    }
    // Used up here: without a new hand-over the next update hides the arrow.
    flags &= ~(HandedBit(i) | ChangedBit(i));
  }
}

void CBattleSubHud::DrawForceArrows() {
  IHudMapData* data = g_HudServices.mapData;
  if (!data) return;
  const u32 f = CurrentForce();
  const bool twoViews = HasFlag(g_BattleGlobals.flags, eBF_SPLIT_VIEW);
  for (u32 i = 0; i < kForces; ++i) {
    if (!(g_BattleGlobals.routeFlags & VisibleBit(i))) continue;
    const CForce* force = data->GetForce(i);
    if (!force || !force->leaderTroop || force->leaderTroop->Has(eTF_WITHDRAWN)) continue;
    // With two or more players, a view shows just its own force's arrow, except on the large map.
    if (i != f && g_BattleGlobals.playerCount >= 2 && mode != kModeLarge) continue;
    // Symbol 0 is for the current force's own arrow, but force 1 in a split view gets symbol 1
    // like the others.
    const SUiSpriteRecord* sprite = MapSymbol(i != f || (f == 1 && twoViews) ? 1 : 0);
    if (!sprite) continue;
    f32 p[2];
    ProjectToMap(arrowHead[i][0], arrowHead[i][1], p);
    // A step of zero length (the head on its waypoint) keeps the last angle.
    if (arrowStep[i][0] != 0.0f || arrowStep[i][1] != 0.0f)
      arrowAngle[i] = WrapMapAngle(-std::atan2(arrowStep[i][0], arrowStep[i][1]));
    // The angle is 0 for a step along +z and -pi / 2 along +x. A step along -z gives -pi, which
    // WrapMapAngle turns into pi.
    DrawMapSpriteQuad(*sprite, p[0], p[1], unitIconSize, arrowAngle[i], kMapWhite, 8, 8.0f);
  }
}
