/*
 * Turns delayed spawn requests into items and pickups in the field and decides which player
 * character gets them. CBattleWorld::UpdateFieldObjects drives a frame: the item pass, the pickup
 * pass, then the props. Each pass first runs its spawn queue, then walks the unit manager's list,
 * releasing finished records and testing the others against the characters, while the host applies
 * the effect of a collection. A released record can be handed out again by its pool, so m_picked,
 * the record pointer kept between frames, must be cleared along with its record. Init has to
 * succeed before either pass runs.
 */
#include "game/battle/field_items.h"

#include <cassert>
#include <cmath>

#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "platform/saturate.h"

namespace {

// A coordinate of 7,000 scales to 1.4, which is cell 1.
constexpr f32 kAreaCellScale = 0.0002f;  // one cell is 5,000 units square
constexpr u32 kAreaCellsPerRow = 32;
// Compared with a squared length, so an offset counts as zero below about 0.00345 units.
constexpr f32 kFacingEpsilonSq = 0.0000119f;

f32 HorizontalDistance(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

f32 Distance3(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The lowest point a character reaches down to.
f32 ReachBottom(const CCharacter& c) {
  // Centre 100 and height 200 give 0; the same character mounted reaches down to -50.
  f32 bottom = c.m_bodyCentre.y - c.m_height * 0.5f;
  if (c.m_stateA & kCharaStateAMounted) bottom -= CFieldItemField::kLowReachDrop;
  return bottom;
}

i32 ForceSlotOf(const CCharacter& c) { return c.m_playerSlot >= 2 ? 2 : c.m_playerSlot; }

}  // namespace


// Without player 0 neither pass runs and queued requests keep their delays, but the props still
// update.
void CBattleWorld::UpdateFieldObjects(f32 scaledStep) {
  if (!m_unitManager) return;
  if (m_fieldItemField && m_playerCharacters[0]) {
    m_fieldItemField->UpdateFieldItems(scaledStep, m_playerCharacters[0], m_playerCharacters[1], false,
                                       &g_BattleGlobals.flags);
    m_fieldItemField->UpdatePickups(scaledStep, m_playerCharacters[0], &g_BattleGlobals.flags);
  }
  for (CPropModel* prop = m_unitManager->GetPropModelHead(); prop; prop = prop->next) (void)prop->Update();
}

bool TestAreaCellBits(std::span<const u32> bits, i32 column, i32 row, u32 which) {
  if (column < 0 || row < 0 || column >= static_cast<i32>(kAreaCellsPerRow)) return false;
  // Column 1, row 2 gives 2 x (2 x 32 + 1) = 130. The 64-bit arithmetic keeps a very large row
  // from overflowing.
  const u64 first = 2 * (static_cast<u64>(row) * kAreaCellsPerRow + static_cast<u64>(column));
  // The row has no upper check of its own; a bit past the end of the array reads as clear here.
  auto bit = [&](u64 n) { return n / 32 < bits.size() && ((bits[n / 32] >> (n % 32)) & 1u) != 0; };
  if (which == 2) return bit(first) || bit(first + 1);
  return bit(first + (which & 1u));
}

// Calling this again starts over with empty queues, and when one queue fails to initialise the
// other is torn down too.
bool CFieldItemField::Init(CUnitManager* units, IFieldItemHost* host) {
  assert(units && host);
  Term();
  m_units = units;
  m_host = host;
  if (!m_itemQueue.Init(kItemQueueCount) || !m_pickupQueue.Init(kPickupQueueCount)) {
    Term();
    return false;
  }
  return true;
}

// Only forgets the held pickup; its record stays in the unit manager's pool.
void CFieldItemField::Term() {
  m_itemQueue.Term();
  m_pickupQueue.Term();
  m_itemBusy = m_pickupBusy = false;
  m_picked = nullptr;
}

// Returns false when the queue is being worked or has no free node; the caller then still has the
// request on its hands.
bool CFieldItemField::QueueItemSpawn(u32 kind, const orgl::S_FLOAT_VECTOR4& position, i32 tag, u8 amount, u32 delay,
                                     u8 spare) {
  if (m_itemBusy) return false;
  SpawnRequest* node = m_itemQueue.Take();
  if (!node) return false;
  node->position = position;
  node->kind = kind;
  node->tag = tag;
  node->delay = delay;
  node->amount = amount;
  node->spare = spare;
  node->value = 0;
  return true;
}

bool CFieldItemField::QueuePickupSpawn(u32 kind, u8 value, const orgl::S_FLOAT_VECTOR4& position, i32 spare, u8 flag,
                                       u32 delay, u8 spareByte) {
  if (m_pickupBusy) return false;
  SpawnRequest* node = m_pickupQueue.Take();
  if (!node) return false;
  node->position = position;
  node->kind = kind;
  node->tag = spare;
  node->delay = delay;
  node->amount = flag;
  node->spare = spareByte;
  node->value = value;
  return true;
}

// The busy flag makes the queue functions refuse new requests while the list is being walked, so a
// spawn cannot add to the list it came from.
template <typename Spawn>
void CFieldItemField::RunQueue(TNodePool<SpawnRequest, &SpawnRequest::next, &SpawnRequest::prev>& queue, bool* busy,
                               Spawn spawn) {
  *busy = true;
  for (SpawnRequest* node = queue.ActiveHead(); node;) {
    // Read before Release, which takes the node out of the active list.
    SpawnRequest* following = node->next;
    if (node->delay > 0) {
      // A delay of 1 drops to 0 in this pass and the spawn comes in the next one; a delay of 0
      // spawns at once.
      --node->delay;
    } else {
      // Stopping here also stops the countdown of the requests further back, which keeps them in
      // order.
      if (!spawn(*node)) break;
      (void)queue.Release(node);
    }
    node = following;
  }
  *busy = false;
}

void CFieldItemField::UpdateItemQueue() {
  RunQueue(m_itemQueue, &m_itemBusy,
           [this](const SpawnRequest& r) { return SpawnItem(r.kind, r.position, r.tag, r.amount); });
}

void CFieldItemField::UpdatePickupQueue() {
  RunQueue(m_pickupQueue, &m_pickupBusy,
           [this](const SpawnRequest& r) { return SpawnPickup(r.kind, r.value, r.position, r.tag, r.amount); });
}

// A request of a refused kind would hold the item queue on every pass, so such kinds have to be
// filtered out before they are queued.
bool CFieldItemField::SpawnItem(u32 kind, const orgl::S_FLOAT_VECTOR4& position, i32 tag, u8 amount) {
  if (kind >= 10 && kind <= 13) return false;
  CFieldItem* item = m_units->TakeFieldItem();
  if (!item) {
    CFieldItem* oldest = nullptr;
    for (CFieldItem* i = m_units->GetFieldItemHead(); i; i = i->next) {
      // The strict comparison keeps the first record in list order when ages are equal.
      if (!oldest || i->age > oldest->age) oldest = i;
    }
    if (oldest) m_units->ReleaseFieldItem(oldest);
    item = m_units->TakeFieldItem();
    if (!item) return false;
  }
  // The record is already taken from the pool, so a failed Init must give it back.
  if (!item->Init(kind, position, 0, false)) {
    m_units->ReleaseFieldItem(item);
    return false;
  }
  item->tag = tag;
  item->amount = amount;
  // Marks the kinds that UpdateFieldItems hands over without contact once they are older than
  // kAutoCollectAge.
  item->autoCollect = (kind == 5 || kind == 7) ? 1 : 0;
  return true;
}

// Evicts like SpawnItem but passes over the held pickup, since m_picked would otherwise point at a
// record with new contents.
bool CFieldItemField::SpawnPickup(u32 kind, u8 value, const orgl::S_FLOAT_VECTOR4& position, i32, u8 flag) {
  CFieldEffectItem* pickup = m_units->TakeFieldEffectItem();
  if (!pickup) {
    CFieldEffectItem* oldest = nullptr;
    for (CFieldEffectItem* p = m_units->GetFieldEffectItemHead(); p; p = p->next) {
      // The held pickup stays until it is let go.
      if (p == m_picked) continue;
      if (!oldest || p->age > oldest->age) oldest = p;
    }
    if (oldest) m_units->ReleaseFieldEffectItem(oldest);
    pickup = m_units->TakeFieldEffectItem();
    if (!pickup) return false;
  }
  pickup->Init(kind, value, position, m_host->GetPickupFarDistance(), m_host->GetPickupEffect(kind, value));
  pickup->flag = flag;
  pickup->taken = 0;
  return true;
}

bool CFieldItemField::MayCollect(u32 playerIndex, u64 battleFlags) const {
  if ((battleFlags & eBF_ONLINE) == 0) return true;
  // Online, the host side collects for player 0 and the other side for player 1.
  return (playerIndex == 0) == m_host->IsOnlineHost();
}

void CFieldItemField::UpdateFieldItems(f32 step, CCharacter* c0, CCharacter* c1, bool updateOnly, u64* battleFlags) {
  // Run before the walk, so an item spawned now is updated and tested in the same frame.
  UpdateItemQueue();
  const bool may0 = MayCollect(0, *battleFlags);
  const bool may1 = MayCollect(1, *battleFlags);
  if (c0) c0->m_stats.flags &= ~kCharaStatsItemTouch;
  if (c1) c1->m_stats.flags &= ~kCharaStatsItemTouch;
  for (CFieldItem* item = m_units->GetFieldItemHead(); item;) {
    // Every branch below may release the item, so its successor is read first.
    CFieldItem* following = item->next;
    // Set by SetItemCollected or RemoveItemsInClosedAreas; the item goes without its effect being
    // applied here, even when updateOnly is set.
    if (item->collected) {
      m_units->ReleaseFieldItem(item);
    } else if (!item->Update(step, false)) {
      m_units->ReleaseFieldItem(item);
    } else if (!updateOnly) {
      // Once this is true the item has been released, and the short circuit keeps player 1 from
      // testing it.
      bool done = (may0 && c0 && TryCollectItem(0, c0, item)) || (may1 && c1 && TryCollectItem(1, c1, item));
      if (!done && item->autoCollect && item->age > kAutoCollectAge) {
        if (*battleFlags & eBF_SPLIT_VIEW) {
          CCharacter* nearer = c1;
          // Distances count height as well, and a tie goes to player 1.
          if (c0 && (!c1 || Distance3(item->position, c0->m_bodyCentre) < Distance3(item->position, c1->m_bodyCentre)))
            nearer = c0;
          if (nearer) (void)CollectItem(nearer, item);
        } else if (may0 && c0 && (c0->m_kindFlags & kCharaKindControlled)) {
          // Handed to player 0 first; player 1 gets it only when 0 could not
          // take it (an item goes once).
          if (!CollectItem(c0, item) && may1 && c1 && (c1->m_kindFlags & kCharaKindControlled))
            (void)CollectItem(c1, item);
        } else if (may1 && c1 && (c1->m_kindFlags & kCharaKindControlled)) {
          (void)CollectItem(c1, item);
        }
      }
    }
    item = following;
  }
}

void CFieldItemField::UpdatePickups(f32 step, CCharacter* c0, u64* battleFlags) {
  UpdatePickupQueue();
  *battleFlags &= ~eBF_PICKUP_IN_REACH;
  // Asked for once per pass, so that all pickups are judged against the same limit.
  const f32 farDistance = m_host->GetPickupFarDistance();
  for (CFieldEffectItem* pickup = m_units->GetFieldEffectItemHead(); pickup;) {
    CFieldEffectItem* following = pickup->next;
    if (pickup->taken || !pickup->Update(step, false, farDistance)) {
      // The held pickup can expire too; the pointer must go before its record returns to the pool.
      if (pickup == m_picked) m_picked = nullptr;
      m_units->ReleaseFieldEffectItem(pickup);
    } else if (c0 && pickup != m_picked) {
      (void)TryCollectPickup(0, c0, pickup, battleFlags);
    }
    pickup = following;
  }
}

bool CFieldItemField::TryCollectItem(u32, CCharacter* c, CFieldItem* item) {
  if ((c->m_stateA & kCharaStateADefeated) || !item->IsCollectable()) return false;
  // Only items too far below are refused: with the bottom at 0, -80 passes and -120 does not.
  // Height above the body is not limited.
  if (item->position.y + kItemHeightReach < ReachBottom(*c)) return false;
  if (HorizontalDistance(item->position, c->m_bodyCentre) > c->m_bodyRadius + kItemReach) return false;
  return CollectItem(c, item);
}

// On true the item has been released and the caller must not touch it; on false it is unchanged.
bool CFieldItemField::CollectItem(CCharacter* c, CFieldItem* item) {
  if (!c->m_stats.aiCommand) return false;
  // Copied out because the partner is told only after the record has gone back to the pool.
  const u32 kind = item->type, amount = item->amount;
  const i32 tag = item->tag;
  m_host->ApplyItem(ForceSlotOf(*c), kind, amount);
  m_units->ReleaseFieldItem(item);
  // The partner hears of a shared kind only after the local force took it.
  if ((g_BattleGlobals.flags & eBF_ONLINE) && m_host->IsSharedItemKind(kind))
    m_host->SendItemCollected(tag, kind, amount);
  return true;
}

bool CFieldItemField::TryCollectPickup(u32, CCharacter* c, CFieldEffectItem* pickup, u64* battleFlags) {
  if ((c->m_stateA & kCharaStateADefeated) || !pickup->IsCollectable()) return false;
  if (pickup->position.y + kPickupHeightReach < ReachBottom(*c)) return false;
  // In the other modes walking into a pickup collects it; mode 0 wants reach, facing and the
  // button.
  if (m_host->GetGameMode() != 0) {
    if (HorizontalDistance(pickup->position, c->m_position) > c->m_bodyRadius + kItemReach) return false;
  } else {
    if (!m_host->CanPickUpNow()) return false;
    const f32 range = m_host->GetPickupRange();
    const f32 dx = pickup->position.x - c->m_position.x, dz = pickup->position.z - c->m_position.z;
    const f32 dist = std::sqrt(dx * dx + dz * dz);
    // Within a third of the range the facing does not matter: for range 400 that is about 133
    // units.
    bool inReach = dist <= range / 3.0f;
    // Farther out the pickup must lie inside the angle; the checks on both lengths keep the
    // division below from dividing by zero.
    if (!inReach && dist <= range && dist > 0.0f) {
      const orgl::S_FLOAT_VECTOR4& f = c->m_facing;
      const f32 fl = std::sqrt(f.x * f.x + f.z * f.z);
      if (fl > 0.0f) {
        const f32 cosine = (dx * f.x + dz * f.z) / (dist * fl);
        // The angle is the full cone in degrees, so 90 allows 45 to either side, a cosine of at
        // least about 0.707.
        const f32 half = m_host->GetPickupAngle() * 0.5f * 0.017453292f;
        inReach = cosine >= std::cos(half);
      }
    }
    if (!inReach) return false;
    *battleFlags |= eBF_PICKUP_IN_REACH;
    // The reach bit is already set at this point, so the prompt shows before the button is
    // pressed.
    if (!m_host->IsPickupButtonPressed()) return false;
    if (m_host->HudForbidsPickup()) {
      m_host->PlaySe(kSeRefused);
      return false;
    }
  }
  return CollectPickup(c, pickup);
}

// Outside mode 0 the record is released at once; in mode 0 it stays in the pool as the held pickup
// and the character turns towards it.
bool CFieldItemField::CollectPickup(CCharacter* c, CFieldEffectItem* pickup) {
  if (!c->m_stats.aiCommand) return false;
  m_host->ApplyPickup(ForceSlotOf(*c), pickup->kind, pickup->value, pickup->flag);
  if (m_host->GetGameMode() != 0) {
    m_units->ReleaseFieldEffectItem(pickup);
    return true;
  }
  // A pickup already held is let go first: only one is held at a time.
  if (m_picked && m_picked != pickup) ReleasePickedPickup();
  // Must follow the release above, which clears m_picked.
  m_picked = pickup;
  const f32 dx = pickup->position.x - c->m_position.x, dz = pickup->position.z - c->m_position.z;
  const f32 sq = dx * dx + dz * dz;
  // Standing on the pickup gives no usable direction, so the facing falls back to +z instead of
  // dividing by a length near zero.
  if (sq < kFacingEpsilonSq) {
    c->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  } else {
    const f32 len = std::sqrt(sq);
    c->m_facing = {dx / len, 0.0f, dz / len, 0.0f};
  }
  return true;
}

// Does nothing and plays no sound when no pickup is held.
void CFieldItemField::ReleasePickedPickup() {
  if (!m_picked) return;
  m_units->ReleaseFieldEffectItem(m_picked);
  m_host->PlaySe(kSePickedReleased);
  m_picked = nullptr;
}

// Tag -1 stands for an untagged item and matches nothing. A match is only flagged; the next
// UpdateFieldItems releases it.
bool CFieldItemField::SetItemCollected(i32 tag, u32 kind) {
  if (tag == -1) return false;
  for (CFieldItem* item = m_units->GetFieldItemHead(); item; item = item->next) {
    if (item->tag == tag && item->type == kind) {
      item->collected = 1;
      return true;
    }
  }
  return false;
}

// Marks items rather than releasing them, so the list stays intact during the walk; the next item
// pass removes them.
bool CFieldItemField::RemoveItemsInClosedAreas() {
  const std::span<const u32> bits = m_host->GetAreaBits();
  bool any = false;
  for (CFieldItem* item = m_units->GetFieldItemHead(); item; item = item->next) {
    // Positions come back from saves: any float.
    const i32 column = SaturateToInt<i32>(item->position.x * kAreaCellScale);
    const i32 row = SaturateToInt<i32>(item->position.z * kAreaCellScale);
    // Either of the cell's two bits closes it.
    if (TestAreaCellBits(bits, column, row, 2)) {
      item->collected = 1;
      any = true;
    }
  }
  return any;
}
