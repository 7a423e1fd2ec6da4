/*
 * Decides which neighbours push a character and finds its partner, mount, aim and grab targets
 * among them. AddNeighbourFacts condenses a character into the bits and numbers its neighbours
 * will need; the searches read fields of those names from a SpatialEntry rather than from the
 * other character. MakeNeighbourQuery starts a query, ForEachInNode runs one callback over a cell,
 * and a search callback writes its find into q.self and its best score into the query. Pushes move
 * base and position together, while the body centre the tests measure from stays as it was before
 * them.
 */
#include "game/battle/character_neighbours.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths_geometry.h"
#include "game/battle/action_record_info.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/state/battle_flags.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// A special partner needs all of these clear.
constexpr u64 kStateCNotPartner = kCharaStateCAirborne | kCharaStateCGuardUp | kCharaStateCNoLockOnMark;
// RunNeighbourQueries compares the seeker's own gauge with the same 1000, so the two numbers must
// change together.
constexpr f32 kFullSpecialGauge = 1000.0f;

// Beyond the sum of the radii on the ground plane: no push (a NaN distance is not).
bool OutOfPushReach(const CCharacter& c, const S_FLOAT_VECTOR4& centre, f32 radius) {
  const f32 dx = c.m_position.x - centre.x;
  const f32 dz = c.m_position.z - centre.z;
  const f32 r = c.m_bodyRadius + radius;
  return dx * dx + dz * dz > r * r;
}

bool IsPlayer(const CCharacter& c) { return (c.m_kindFlags & kCharaKindPlayer) != 0; }
bool IsMountKind(const CCharacter& c) { return (c.m_kindFlags & kCharaKindSpecial) != 0; }
bool Has(u32 facts, u32 bit) { return (facts & bit) != 0; }

u16 CurrentId(const CCharacter& c) {
  const ActionRecord* record = c.m_action.CurrentAction();
  // 65535 matches none of the action ids tested in AddNeighbourFacts.
  return record ? record->id : 65535;
}

// The unit vector (0, 0, 1) turned about y by the serial: the same every frame.
S_FLOAT_VECTOR4 SerialDirection(const CCharacter& c) {
  const S_FLOAT_VECTOR4 z{0.0f, 0.0f, 1.0f, 0.0f};
  S_FLOAT_VECTOR4 out;
  // The serial is taken as radians and reduced to one turn: 7 becomes about 0.717.
  Vec4RotateY(&out, &z, std::fmod(static_cast<f32>(c.m_frameRandom), 2.0f * orgl::trig::kPi));
  return out;
}

// The battle rule under which a neighbour pushes rank-and-file characters.
bool RulePushes(u32 battleFlags, u32 facts) {
  return ((battleFlags & kFrameContextGameMode0) && !Has(facts, kNeighbourStateB53)) || Has(facts, kNeighbourKind9) ||
         ((battleFlags & kFrameContextGameMode3) && Has(facts, kNeighbourKind30));
}

// Moving both by the same amount keeps the root offset between base and position.
void Push(CCharacter& c, const S_FLOAT_VECTOR4& push) {
  c.m_groundPosition.x += push.x;
  c.m_groundPosition.z += push.z;
  c.m_position.x += push.x;
  c.m_position.z += push.z;
}

// The blocking entry's rule: a player whose last move crosses the entry is
// put on its rim, on the side it came from.
bool GoRoundBlocking(CCharacter& c, const SpatialEntry& e) {
  const S_FLOAT_VECTOR4& safe = c.m_movement.safePosition;
  const orgl::S_FLOAT_VECTOR2 centre{e.bodyPosition.x, e.bodyPosition.z};
  // The path is tested from safePosition, so a fast move that jumps over the entry is caught as
  // well. With entry radius 50 and body radius 20, a move from x 100 to -100 through a centre at 0
  // ends at 70.
  if (!CircleTouchesSegment2D(centre, e.effectiveRadius, {safe.x, safe.z}, {c.m_position.x, c.m_position.z}))
    return false;
  f32 dx = safe.x - e.bodyPosition.x;
  f32 dz = safe.z - e.bodyPosition.z;
  const f32 q = dx * dx + dz * dz;
  // From the entry's very centre there is no side to return to, so the serial picks one.
  if (q < 0.01f) {
    const S_FLOAT_VECTOR4 dir = SerialDirection(c);
    dx = dir.x;
    dz = dir.z;
  } else {
    const f32 len = std::sqrt(q);
    dx /= len;
    dz /= len;
  }
  const f32 r = c.m_bodyRadius + e.effectiveRadius;
  const f32 x = e.bodyPosition.x + dx * r;
  const f32 z = e.bodyPosition.z + dz * r;
  Push(c, {x - c.m_position.x, 0.0f, z - c.m_position.z, 0.0f});
  return true;
}

u32 PushFromEntry(CCharacter& c, const SpatialEntry& e, const NeighbourQuery& q, f32 weight) {
  const f32 overlap = (c.m_height + e.bodyHeight) * 0.5f - std::fabs(c.m_bodyCentre.y - e.bodyPosition.y);
  if (!(overlap > 0.0f)) return 0;
  // The blocking rule comes before the reach test, since the player may already have passed out of
  // the entry's radius.
  if (e.blocking && IsPlayer(c) && GoRoundBlocking(c, e)) return 1;
  S_FLOAT_VECTOR4 push;
  if (!ComputeBodyPush(c, e.bodyPosition, overlap, e.effectiveRadius, weight, &push)) return 0;
  const bool rule = (q.battleFlags & kFrameContextGameMode0) || (c.m_kindFlags & kCharaKindUnflinching9) ||
                    ((q.battleFlags & kFrameContextGameMode3) && (c.m_kindFlags & kCharaKindLarge));
  const u16 mode = c.m_movement.motionModeId;
  // Here the computed push serves only as the contact test: a non-player that meets these
  // conditions goes back to safePosition and safeBasePosition instead of being moved by it.
  if (!IsPlayer(c) && rule && e.character != q.selfAgain && !(c.m_stateB & kCharaStateBAimAtBone) &&
      (c.m_stateB & kCharaStateBAiMark) && mode != 29 && mode != 30) {
    c.m_groundPosition = c.m_movement.safeBasePosition;
    c.m_position = c.m_movement.safePosition;
    return 1;
  }
  Push(c, push);
  return 1;
}

}  // namespace

// The caller applies the result. overlap must be positive: the rate has no lower bound, so a
// negative one would pull the bodies together.
bool ComputeBodyPush(const CCharacter& c, const S_FLOAT_VECTOR4& centre, f32 overlap, f32 radius, f32 weight,
                     S_FLOAT_VECTOR4* push) {
  if (OutOfPushReach(c, centre, radius)) return false;
  const f32 dx = c.m_position.x - centre.x;
  const f32 dz = c.m_position.z - centre.z;
  const f32 q = dx * dx + dz * dz;
  const f32 r = c.m_bodyRadius + radius;
  // The push fades in with the shared height. An overlap of 15 halves it: radii summing to 40 at
  // distance 30 with weight 1 give 10 x 0.5 = 5.
  const f32 rate = std::min(overlap / 30.0f, 1.0f);
  if (q < 0.5f) {
    const S_FLOAT_VECTOR4 dir = SerialDirection(c);
    const f32 amount = (r - q) * rate;
    *push = {dir.x * amount, 0.0f, dir.z * amount, 0.0f};
  } else {
    const f32 len = std::sqrt(q);
    const f32 amount = (r - len) * rate * weight;
    *push = {dx / len * amount, 0.0f, dz / len * amount, 0.0f};
  }
  return true;
}

NeighbourQuery MakeNeighbourQuery(CCharacter& c, u32 battleFlags, u64 globalFlags) {
  NeighbourQuery q;
  q.self = &c;
  q.selfAgain = &c;
  q.battleFlags = battleFlags;
  q.globalFlags = globalFlags;
  q.grabAbilityLevel = GrabAbilityLevel(c);
  q.direction = c.m_facing;
  // Aim and front tests need a level unit direction: (0.6, 0.8, 0) becomes (1, 0, 0). A facing
  // straight up leaves zeros, and FindAimTarget then accepts nothing.
  if (q.direction.y != 0.0f) {
    q.direction.y = 0.0f;
    q.direction.w = 0.0f;
    const f32 len = std::sqrt(q.direction.x * q.direction.x + q.direction.z * q.direction.z);
    if (len > 0.0f) {
      q.direction.x /= len;
      q.direction.z /= len;
    }
  }
  q.savedBase = c.m_groundPosition;
  return q;
}

void ForEachInNode(CCharacterQuadTree& grid, u32 node, NeighbourCallback callback, NeighbourQuery& query) {
  // The callback's result is dropped, so a hit does not end the walk and a later, better entry can
  // still replace it.
  grid.ForEachEntry(node, true, [&](SpatialEntry* entry, SpatialEntry**) { (void)callback(*entry, query); });
}

u32 SeparateFromNeighbour(const SpatialEntry& e, NeighbourQuery& q) {
  CCharacter& c = *q.self;
  // Most entries are out of reach: the body push's own test, first. Only
  // a player goes round a blocking entry from afar.
  if (!(e.blocking && IsPlayer(c)) && OutOfPushReach(c, e.bodyPosition, e.effectiveRadius)) return 0;
  const u32 facts = e.neighbourFacts;
  if ((c.m_stateC & kCharaStateCNoGroundStep) || (c.m_stateA & (kCharaStateAHoldTimer | kCharaStateANoLockOnMark)) ||
      (IsPlayer(c) && (c.m_stats.flags & kCharaStatsHeld)) || Has(facts, kNeighbourUndoSeparation))
    return 0;
  const bool self = e.character == q.selfAgain;
  // The named character gives way in two cases: at half weight to an entry with a guard state
  // while its own attack class is 10, and at full weight under the mode rules.
  if ((IsPlayer(c) || c.m_stats.rankClass < 3) && e.rankClass >= 3) {
    // A named character and the rank-and-file.
    if (e.guardState > 0 && c.m_stats.forceIndex == 0 && c.m_execution.runningAttackClass == 10 &&
        !(c.m_stats.flags & kCharaStatsLevelled)) {
      if (e.guardState == 1 && (c.m_stats.flags & kCharaStatsUnknownBit39)) return 0;
      return PushFromEntry(c, e, q, 0.5f);
    }
    constexpr u32 kModeRules = kFrameContextGameMode0 | kFrameContextGameMode3;
    if (self || !(q.battleFlags & kModeRules) || !RulePushes(q.battleFlags, facts)) return 0;
    return PushFromEntry(c, e, q, 1.0f);
  }
  if (IsMountKind(c) && Has(facts, kNeighbourRiding)) return 0;
  // The rider sits on this body. The other direction is covered by RunNeighbourQueries, which
  // skips separation while a character has a mount.
  if (c.m_shot.rider && c.m_shot.rider == e.character) return 0;
  if (self) return 0;
  const bool entryNamed = Has(facts, kNeighbourPlayer) || e.rankClass < 3;
  // A named entry pushes a rank-and-file character whatever their weights.
  if (!(entryNamed && c.m_stats.rankClass >= 3)) {
    const u16 weight = c.m_movement.weight;
    if (weight > e.weight) return 0;
    // At equal weight both would move. Between two commanded characters on foot the larger
    // priority value gives way: with 1 against 2, the 1 holds still and the 2 is pushed. Equal
    // values move both.
    if (weight == e.weight && c.m_stats.aiCommand && Has(facts, kNeighbourCommand) && !IsMountKind(c) &&
        !e.specialKind && e.commandPriority > CommandPriority(c))
      return 0;
  }
  return PushFromEntry(c, e, q, 1.0f);
}

u32 FindSpecialPartner(const SpatialEntry& e, NeighbourQuery& q) {
  const CCharacter& c = *q.self;
  const u32 facts = e.neighbourFacts;
  if (e.specialKind || std::fabs(e.bodyPosition.y - c.m_bodyCentre.y) > 40.0f || e.character == q.selfAgain) return 0;
  if (!Has(facts, kNeighbourPartnerReady)) return 0;
  // With the two-player flag set, only a player qualifies as partner.
  if (!Has(facts, kNeighbourPlayer) && (q.globalFlags & eBF_TWO_PLAYERS)) return 0;
  const f32 dx = e.bodyPosition.x - c.m_bodyCentre.x;
  const f32 dz = e.bodyPosition.z - c.m_bodyCentre.z;
  const f32 d2 = dx * dx + dz * dz;
  // The nearest wins, and on a tie the first entry found stays. The caller must set the starting
  // bestDistanceSq, since FindMountCandidate uses the same field.
  if (!(d2 < q.bestDistanceSq)) return 0;
  q.bestDistanceSq = d2;
  q.self->m_movement.specialPartner = static_cast<CCharacter*>(const_cast<void*>(e.character));
  return 1;
}

u32 FindMountCandidate(const SpatialEntry& e, NeighbourQuery& q) {
  CCharacter& c = *q.self;
  if (!e.specialKind || std::fabs(e.bodyPosition.y - c.m_bodyCentre.y) > 200.0f || e.character == q.selfAgain ||
      Has(e.neighbourFacts, kNeighbourRiding))
    return 0;
  const f32 dx = e.bodyPosition.x - c.m_bodyCentre.x;
  const f32 dy = e.bodyPosition.y - c.m_bodyCentre.y;
  const f32 dz = e.bodyPosition.z - c.m_bodyCentre.z;
  const f32 d2 = dx * dx + dy * dy + dz * dz;
  // A claimer keeps the candidate it has, matching UpdateMovement, which does not clear it for a
  // claimer.
  if (d2 > 4000000.0f || (c.m_stateA & kCharaStateAClaimer)) return 0;
  if (!(d2 < 122500.0f) || !(d2 < q.bestDistanceSq) || (c.m_stateA & kCharaStateATakesMountHits)) return 0;
  if (!Has(e.neighbourFacts, kNeighbourMountFree)) return 0;
  q.bestDistanceSq = d2;
  c.m_execution.mountCandidate = static_cast<CCharacter*>(const_cast<void*>(e.character));
  return 1;
}

u32 FindAimTarget(const SpatialEntry& e, NeighbourQuery& q) {
  CCharacter& c = *q.self;
  if (e.forceIndex == c.m_stats.forceIndex || e.character == q.selfAgain) return 0;
  const f32 dx = e.bodyPosition.x - c.m_bodyCentre.x;
  const f32 dy = e.bodyPosition.y - c.m_bodyCentre.y;
  const f32 dz = e.bodyPosition.z - c.m_bodyCentre.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d > 2.0f * q.aimRadius || !(d > 0.0f)) return 0;
  // The direction is level but d is not, so height counts against an entry: 300 ahead and 400 up
  // gives 300 / 500 = 0.6, below the cosine of 45 degrees. The best aligned entry wins, not the
  // nearest.
  const f32 dot = (dx * q.direction.x + dy * q.direction.y + dz * q.direction.z) / d;
  if (!(dot > 0.70710677f) || !(dot > q.bestAimDot)) return 0;
  // Slot 1 reads display8, the others display4; an entry whose flag is set qualifies only under
  // 500.
  const u8 culled = c.m_playerSlot == 1 ? e.display8 : e.display4;
  if (culled && !(d < 500.0f)) return 0;
  q.aimPoint = e.bodyPosition;
  q.bestAimDot = dot;
  c.m_shot.aimTarget = static_cast<CCharacter*>(const_cast<void*>(e.character));
  return 1;
}

u32 FindFrontTarget(const SpatialEntry& e, NeighbourQuery& q) {
  CCharacter& c = *q.self;
  const u32 facts = e.neighbourFacts;
  if (e.specialKind || !(std::fabs(e.baseHeight - c.m_groundPosition.y) < 30.0f) || e.character == q.selfAgain ||
      Has(facts, kNeighbourRiding) || e.forceIndex == 0 || e.rankClass > 2)
    return 0;
  if (!Has(facts, kNeighbourGrabAlways)) {
    const i64 threshold = 30 + i64{q.grabAbilityLevel};
    // Level 5 makes the limit 35 percent: of 2000 life, 700 passes and 701 does not. The 64-bit
    // products keep large life values from wrapping.
    if (!Has(facts, kNeighbourBound) || i64{e.life} * 100 > i64{e.maxLife} * threshold) return 0;
  }
  if (!Has(facts, kNeighbourFrontReady)) return 0;
  const f32 dx = e.bodyPosition.x - c.m_bodyCentre.x;
  const f32 dz = e.bodyPosition.z - c.m_bodyCentre.z;
  const f32 d2 = dx * dx + dz * dz;
  if (d2 > 300.0f * 300.0f || !(d2 > 0.0f)) return 0;
  const f32 len = std::sqrt(d2);
  const f32 dot = (dx * q.direction.x + dz * q.direction.z) / len;
  if (!(dot >= 0.0f) || !(dot > q.bestFrontDot)) return 0;
  q.bestFrontDot = dot;
  c.m_movement.frontTarget = static_cast<CCharacter*>(const_cast<void*>(e.character));
  return 1;
}

bool CanBeMountCandidate(const CCharacter& c) {
  return !(c.m_stateA & kCharaStateADefeated) && c.m_shot.mount == nullptr;
}

bool IsNearGroundForSpecial(const CCharacter& c) {
  // Height counts from base plus offset: y 200 over 40 + 20 is 140, near enough.
  return (c.m_stateC & kCharaStateCNearGroundTest) && !(c.m_hits.conditionFlags & kConditionFrozen) &&
         c.m_position.y - (c.m_groundOffset + c.m_groundPosition.y) < 150.0f;
}

u32 GrabAbilityLevel(const CCharacter& c) {
  const SAbilitySet& a = c.m_hits.abilities;
  // Each level raises FindFrontTarget's life limit by one percentage point.
  return a.Has(13) ? a.Level(13) : 0;
}

f32 CommandPriority(const CCharacter& c) {
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  // Without a command or the record service the value is 0, so such characters compare as equal.
  return c.m_stats.aiCommand && records ? records->SeparationPriority(c.m_stats.aiCommand) : 0.0f;
}

void AddNeighbourFacts(const CCharacter& c, SSpatialCharacterView* view) {
  u32 f = 0;
  const u16 id = CurrentId(c);
  const bool player = IsPlayer(c);
  const bool riding = c.m_shot.mount != nullptr;
  if (player) f |= kNeighbourPlayer;
  if (riding) f |= kNeighbourRiding;
  if (c.m_stateB & kCharaStateBUndoSeparation) f |= kNeighbourUndoSeparation;
  if (c.m_stateB & kCharaStateBAimAtBone) f |= kNeighbourStateB53;
  if (c.m_kindFlags & kCharaKindUnflinching9) f |= kNeighbourKind9;
  if (c.m_kindFlags & kCharaKindLarge) f |= kNeighbourKind30;
  if (c.m_stats.aiCommand) f |= kNeighbourCommand;
  const bool specialId = id == 1060 || id == 1061;
  // These are the candidate's own conditions, settled once here; FindSpecialPartner adds height,
  // distance and the two-player rule for each seeker.
  if (!riding && c.m_stats.forceIndex == 0 && c.m_stats.rankClass <= 2 && c.m_stats.gauge1.value >= kFullSpecialGauge &&
      (player || c.m_stats.rating < 67) && !(c.m_stateC & kStateCNotPartner) && !specialId &&
      !(c.m_stats.flags & kCharaStatsLevelled) && IsNearGroundForSpecial(c))
    f |= kNeighbourPartnerReady;
  if (!(c.m_stateC & kStateCNotPartner) && !(c.m_hits.conditionFlags & kConditionFrozen) && !specialId)
    f |= kNeighbourFrontReady;
  if (c.m_stateA & kCharaStateAGuardRestore) f |= kNeighbourGrabAlways;
  // A bound character still needs low life in FindFrontTarget, while the grab-always bit above
  // skips that check.
  if ((c.m_stats.flags & kCharaStatsBound) || (id >= 1010 && id <= 1012)) f |= kNeighbourBound;
  if (CanBeMountCandidate(c)) f |= kNeighbourMountFree;
  // Assigned whole, so bits from an earlier fill do not linger.
  view->neighbourFacts = f;
  view->weight = c.m_movement.weight;
  view->commandPriority = CommandPriority(c);
  view->life = c.m_stats.life;
  view->maxLife = c.m_stats.maxLife;
  view->baseHeight = c.m_groundPosition.y;
}
