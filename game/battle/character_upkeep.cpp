// The character's figure arrays, targets and holding projectile, kept
// consistent once a frame.
#include <cmath>

#include "game/battle/action_record_info.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"

namespace {

constexpr u32 kUpCommonKept = 0x10000;  // a figure releases do not touch
constexpr u32 kUpProjectileReleaseBits = 0x6;
constexpr f32 kUpZero = 1.1920929e-5f;

bool UpInBattle(const CCharacter* c) { return (c->m_stats.flags & kCharaStatsInBattle) != 0; }

bool UpOwnedFigure(const CCharacter* f, const CCharacter* owner) {
  return UpInBattle(f) && (f->m_kindFlags & kCharaKindNoGroundStep) && f->m_link.owner == owner;
}

bool UpReleasable(const CCharacter* f) {
  return (f->m_kindFlags & kCharaKindNoGroundStep) && !(f->m_bodyVisual.commonFlags & kUpCommonKept);
}

}  // namespace

void CCharacter::UpdateBookkeeping() {
  // The count is rebuilt from zero on each call and covers the first array only, so between calls
  // it can lag behind entries that the release methods clear.
  m_figureCount = 0;
  for (u32 i = 0; i < kLinkedFigureCount; ++i) {
    CCharacter*& f = m_linkedFigures[0][i];
    if (f) {
      // A figure that asks to go is handled before the ownership test, so its entry stays even if
      // it has left battle or changed owner. It is never counted, and the request is repeated each
      // call while neither hold flag is set.
      if (f->m_stateB & kCharaStateBReleaseFigure) {
        if (!(g_BattleGlobals.displayFlags & kDisplayFlagKeepFigures) && !(m_stats.flags & kCharaStatsLevelled)) {
          f->RequestRelease(1);
        }
      } else if (!UpOwnedFigure(f, this)) {
        f = nullptr;
      } else if (!(f->m_kindFlags & kCharaKindLinked4)) {
        ++m_figureCount;
      }
    }
    CCharacter*& g = m_linkedFigures[1][i];
    if (g && !UpOwnedFigure(g, this)) g = nullptr;
  }
}

void CCharacter::ReleaseFigures(u32 releaseArgument, bool includeKind14) {
  for (u32 i = 0; i < kLinkedFigureCount; ++i) {
    CCharacter*& f = m_linkedFigures[0][i];
    if (f && UpReleasable(f) && (includeKind14 || !(f->m_kindFlags & kCharaKindLinked4))) {
      // Only the linked owner may request the release, but the entry is cleared either way.
      if (f->m_link.owner == this) f->RequestRelease(releaseArgument);
      f = nullptr;
    }
    CCharacter*& g = m_linkedFigures[1][i];
    if (g && UpReleasable(g)) {
      if (g->m_link.owner == this) g->RequestRelease(releaseArgument);
      g = nullptr;
    }
  }
}

void CCharacter::ReleaseFiguresOfLink(u64 linkValue) {
  for (auto& array : m_linkedFigures) {
    for (CCharacter* f : array) {
      // ReleaseFigureByOrdinal clears matching entries in both arrays while this loop runs. The
      // loop reads each slot afresh, so a figure listed twice is handled once.
      if (f && UpReleasable(f) && f->m_link.value2 == linkValue) ReleaseFigureByOrdinal(f->m_ordinal);
    }
  }
}

void CCharacter::ReleaseFigureByOrdinal(u32 ordinal) {
  for (auto& array : m_linkedFigures) {
    for (CCharacter*& f : array) {
      if (!f || f->m_ordinal != ordinal) continue;
      // A figure with kCharaStateANoGroundStep gets the release mark only once defeated. Its entry
      // is cleared regardless.
      const bool releasable = !(f->m_stateA & kCharaStateANoGroundStep) || (f->m_stateA & kCharaStateADefeated);
      if (UpInBattle(f) && releasable) {
        if (CCharaModelSet* model = f->GetModel()) {
          model->blocks[model->CurrentHalf()].state |= kModelRenderBlockRelease;
        }
      }
      f = nullptr;
    }
  }
}

void CCharacter::UpdateTargets() {
  if (const CCharacter* lock = m_lockOnTarget) {
    const CCharaModelSet* model = lock->GetModel();
    const bool released = (lock->m_stateA & kCharaStateAActive) && model &&
                          (model->blocks[model->CurrentHalf()].state & kModelRenderBlockRelease);
    if (released || (m_stateA & kCharaStateADefeated)) m_lockOnTarget = nullptr;
  }
  if (const CCharacter* source = m_lockOnTarget ? m_lockOnTarget : m_engagedTarget) {
    // The stored position is the source's m_position, while the direction runs to its
    // m_groundPosition, so the two can differ in height.
    m_action.targetPosition = source->m_position;
    const f32 dx = source->m_groundPosition.x - m_position.x;
    const f32 dy = source->m_groundPosition.y - m_position.y;
    const f32 dz = source->m_groundPosition.z - m_position.z;
    const f32 lengthSq = dx * dx + dy * dy + dz * dz;
    // The limit applies to the squared length: closer than about 0.0035 units there is no usable
    // direction, and dividing would blow up.
    if (lengthSq >= kUpZero) {
      const f32 inverse = 1.0f / std::sqrt(lengthSq);
      m_action.targetDirection = {dx * inverse, dy * inverse, dz * inverse, 0.0f};
    } else {
      m_action.targetDirection = m_facing;
    }
  }
  if ((m_kindFlags & kCharaKindNoGroundStep) && !(m_stateB & kCharaStateBReleaseFigure) && m_link.owner &&
      UpInBattle(m_link.owner)) {
    // When the owner is missing or out of battle, the anchor keeps its last value.
    m_ownerAnchor = m_link.owner->m_position;
  }
  if (CProjectile* p = m_holdingProjectile) {
    const bool holds = !(p->flags & kUpProjectileReleaseBits) && p->shot && (p->flags & kProjectileInUse) &&
                       p->owner && UpInBattle(p->owner) && m_holdFactor < 1.0f;
    if (!holds) {
      m_holdingProjectile = nullptr;
      return;
    }
    m_holdPoint = p->GetPosition();
    // The radius is taken over only while it is still near zero; a value already set survives a
    // change of projectile.
    if (std::fabs(m_holdRadius) <= kUpZero) m_holdRadius = p->volumeRadius;
    const f32 dx = m_holdPoint.x - m_position.x;
    const f32 dz = m_holdPoint.z - m_position.z;
    // Height is ignored here. With a radius of 100 the hold breaks beyond 400 units on the ground
    // plane, after m_holdPoint has been refreshed.
    if (std::sqrt(dx * dx + dz * dz) > p->volumeRadius + 300.0f) m_holdingProjectile = nullptr;
  }
}

void CCharacter::ClearEngagedTarget() {
  if ((m_kindFlags & kCharaKindPlayer) && IsDefaultGameMode()) return;
  m_engagedTarget = nullptr;
  m_stats.flags &= ~kCharaStatsEngaged;
}

bool CCharacter::IsInActionLock() const {
  // These phases lock by themselves; in any other phase the current action must exist and have a
  // positive lock time.
  if (m_reactionPhase == 0 || m_reactionPhase == 1 || m_reactionPhase == 4 || m_reactionPhase == 11) return true;
  const ActionRecord* record = m_action.CurrentAction();
  return record && ActionLockTime(*record) > 0.0f;
}
