#pragma once
// Field items and pickups: the two delayed spawn queues, spawning with
// eviction of the oldest record, and the collection rules. The records live
// in the unit manager's pools; the game services the rules consult (forces,
// the online partner, pad, HUD, sounds, the stage's area bits) come through
// IFieldItemHost.
#include <span>

#include "game/battle/battle_services.h"
#include "game/battle/node_pool.h"
#include "game/battle/pool_records.h"
#include "game/battle/state/battle_flags.h"
#include "platform/types.h"

class CCharacter;
class CUnitManager;

class IFieldItemHost {
 public:
  virtual ~IFieldItemHost() = default;
  // The force of a player slot takes the item (slot 2 and above share the
  // third force).
  virtual void ApplyItem(i32 forceSlot, u32 kind, u32 amount) = 0;
  virtual void ApplyPickup(i32 forceSlot, u32 kind, u32 value, u32 flag) = 0;
  // Whether the online partner shares an item of this kind, and telling it
  // one was collected (its force takes the kind's effect too and its copy
  // of the item is flagged collected).
  virtual bool IsSharedItemKind(u32 kind) const = 0;
  virtual void SendItemCollected(i32 tag, u32 kind, u32 amount) = 0;
  virtual bool IsOnlineHost() const = 0;
  virtual u32 GetGameMode() const = 0;
  // The field event manager exists and does not block picking up.
  virtual bool CanPickUpNow() const = 0;
  // Pickup reach of the default mode: range and full angle in degrees.
  virtual f32 GetPickupRange() const = 0;
  virtual f32 GetPickupAngle() const = 0;
  virtual bool IsPickupButtonPressed() const = 0;
  // The HUD forbids picking up (its state byte bit 4).
  virtual bool HudForbidsPickup() const = 0;
  virtual void PlaySe(u32 id) = 0;
  // The stage's area bit array (two bits per cell, 32 cells a row).
  virtual std::span<const u32> GetAreaBits() const = 0;
  // Player 0's effect distance limit, against which pickups are far.
  virtual f32 GetPickupFarDistance() const = 0;
  // The effect a pickup of this kind and value shows on the ground; -1 for
  // none.
  virtual i32 GetPickupEffect(u32 kind, u8 value) const = 0;
};


// Tests bit `which` (0 or 1) of an area cell, or either (2); cells outside
// the array are open.
[[nodiscard]] bool TestAreaCellBits(std::span<const u32> bits, i32 column, i32 row, u32 which);

// Stats bit the item pass clears on both player characters each frame.
// Battle flag bit: a pickup is in reach (the HUD shows the prompt).

class CFieldItemField {
 public:
  static constexpr u32 kItemQueueCount = 32;
  static constexpr u32 kPickupQueueCount = 64;
  static constexpr f32 kAutoCollectAge = 3.0f;
  static constexpr f32 kItemReach = 100.0f;
  static constexpr f32 kItemHeightReach = 100.0f;
  static constexpr f32 kPickupHeightReach = 500.0f;
  static constexpr f32 kLowReachDrop = 50.0f;
  static constexpr u32 kSeRefused = 4;
  static constexpr u32 kSePickedReleased = 8;

  struct SpawnRequest {
    orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
    u32 kind = 0;
    i32 tag = -1;  // the spare word for pickups
    u32 delay = 0;
    u8 amount = 0;  // the flag for pickups
    u8 spare = 0;
    u8 value = 0;
    SpawnRequest* next = nullptr;
    SpawnRequest* prev = nullptr;
  };

  CFieldItemField() = default;
  CFieldItemField(const CFieldItemField&) = delete;
  CFieldItemField& operator=(const CFieldItemField&) = delete;

  [[nodiscard]] bool Init(CUnitManager* units, IFieldItemHost* host);
  void Term();

  [[nodiscard]] bool QueueItemSpawn(u32 kind, const orgl::S_FLOAT_VECTOR4& position, i32 tag, u8 amount, u32 delay,
                                    u8 spare);
  [[nodiscard]] bool QueuePickupSpawn(u32 kind, u8 value, const orgl::S_FLOAT_VECTOR4& position, i32 spare, u8 flag,
                                      u32 delay, u8 spareByte);
  // Kinds 10-13 are refused; a full pool gives up its oldest record.
  bool SpawnItem(u32 kind, const orgl::S_FLOAT_VECTOR4& position, i32 tag, u8 amount);
  bool SpawnPickup(u32 kind, u8 value, const orgl::S_FLOAT_VECTOR4& position, i32 spare, u8 flag);
  // Counts delays down and spawns what is due; a failed spawn holds its
  // request and all behind it for a later frame.
  void UpdateItemQueue();
  void UpdatePickupQueue();

  // The item pass of a frame (battleFlags: the battle flag word).
  void UpdateFieldItems(f32 step, CCharacter* c0, CCharacter* c1, bool updateOnly, u64* battleFlags);
  // The pickup pass of a frame, after the item pass.
  void UpdatePickups(f32 step, CCharacter* c0, u64* battleFlags);

  bool TryCollectItem(u32 playerIndex, CCharacter* character, CFieldItem* item);
  bool CollectItem(CCharacter* character, CFieldItem* item);
  bool TryCollectPickup(u32 playerIndex, CCharacter* character, CFieldEffectItem* pickup, u64* battleFlags);
  bool CollectPickup(CCharacter* character, CFieldEffectItem* pickup);
  void ReleasePickedPickup();
  // The first item with this tag and kind is marked collected.
  bool SetItemCollected(i32 tag, u32 kind);
  bool RemoveItemsInClosedAreas();

  CFieldEffectItem* GetPickedPickup() const { return m_picked; }
  u32 GetItemQueueCount() const { return m_itemQueue.ActiveCount(); }
  u32 GetPickupQueueCount() const { return m_pickupQueue.ActiveCount(); }
  void SetBusy(bool busy) { m_itemBusy = m_pickupBusy = busy; }

 private:
  template <typename Spawn>
  void RunQueue(TNodePool<SpawnRequest, &SpawnRequest::next, &SpawnRequest::prev>& queue, bool* busy, Spawn spawn);
  // Who may collect: both, except online, where only the local side.
  bool MayCollect(u32 playerIndex, u64 battleFlags) const;

  CUnitManager* m_units = nullptr;
  IFieldItemHost* m_host = nullptr;
  TNodePool<SpawnRequest, &SpawnRequest::next, &SpawnRequest::prev> m_itemQueue;
  TNodePool<SpawnRequest, &SpawnRequest::next, &SpawnRequest::prev> m_pickupQueue;
  bool m_itemBusy = false;
  bool m_pickupBusy = false;
  CFieldEffectItem* m_picked = nullptr;  // held after a default-mode collection
};
