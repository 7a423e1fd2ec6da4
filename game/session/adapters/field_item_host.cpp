#include "game/session/adapters/field_item_host.h"

#include <array>
#include <cstring>

#include "game/session/shell_data.h"
#include "engine/core/not_built.h"
#include "game/audio/sound_system.h"
#include "game/battle/pool_records.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_load.h"
#include "game/data/item_data.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/force_record.h"
#include "game/data/campaign_services.h"
#include "game/event/event_director_state.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"

namespace adapters {
namespace {

// Player slots 2 and above share the third force.
CForce* ForceOfSlot(i32 slot) {
  if (!g_pForceTable || slot < 0) return nullptr;
  return g_pForceTable->Get(static_cast<u32>(slot < 2 ? slot : 2));
}

class CFieldItemHost final : public IFieldItemHost {
 public:
  void ApplyItem(i32 forceSlot, u32 kind, u32 amount) override {
    ApplyForceEffect(ForceOfSlot(forceSlot), kind, true, true, amount);
  }
  // The world's pickups are the battle's field boxes (placed at the start
  // with their item as the kind and their box index as the value): the
  // force opens the box.
  void ApplyPickup(i32 forceSlot, u32 kind, u32 value, u32 flag) override {
    (void)flag;
    OpenFieldBox(ForceOfSlot(forceSlot), kind, value, true);
  }
  // The item's effect is a force command of the same number: the partner
  // runs it on its own force and flags the item with this tag done.
  bool IsSharedItemKind(u32 kind) const override { return IsRelayedForceCommand(kind); }
  void SendItemCollected(i32 tag, u32 kind, u32 amount) override {
    (void)SendForceCommand(static_cast<u32>(tag), static_cast<u16>(kind), static_cast<u16>(amount));
  }
  // The host of the room plays the first side.
  bool IsOnlineHost() const override {
    IBattleRulesOnline* online = g_BattleRulesServices.online;
    return !online || (online->OnlineStatus() & kNetStatusHost) != 0;
  }
  u32 GetGameMode() const override { return ::GetGameMode(); }
  bool CanPickUpNow() const override { return g_pFieldEventManager && g_pFieldEventManager->m_eventWord == 0; }
  f32 GetPickupRange() const override { return kFieldPickupRange; }
  f32 GetPickupAngle() const override { return kFieldPickupAngle; }
  bool IsPickupButtonPressed() const override { return (g_PadInput[0].pressedButtons & kFieldPickupButton) != 0; }
  // The HUD state object's refusal bit has no provider yet.
  bool HudForbidsPickup() const override { NotBuilt(EStandIn::kHudForbidsPickup); return false; }
  void PlaySe(u32 id) override { ::PlaySe(id, 0.0f); }
  // Nothing is given to write the stage's area bits: every cell is open.
  std::span<const u32> GetAreaBits() const override { NotBuilt(EStandIn::kGetAreaBits); return {}; }
  f32 GetPickupFarDistance() const override { return kFieldItemFarDistance; }
  // A box of the exploration's event data shows whether it holds one item
  // or an item set; any other pickup whether its item is rare (the grade
  // from which a box counts as rare).
  i32 GetPickupEffect(u32 kind, u8 value) const override {
    constexpr i32 kItemBox = 711, kSetBox = 677, kPlainPickup = 675, kRarePickup = 676;
    constexpr u32 kItemIds = 286;
    constexpr u8 kRareGrade = 4;
    if (::GetGameMode() == 3) {
      if (const std::array<u8, 8>* box = GetLayoutRecordD(GetBattleFirstEventData(), value)) {
        u16 content = 0;
        std::memcpy(&content, box->data() + 4, sizeof content);
        return content < kItemIds ? kItemBox : kSetBox;
      }
    }
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(kind);
    return item && item->grade >= kRareGrade ? kRarePickup : kPlainPickup;
  }
};

CFieldItemHost g_fieldItemHost;

}  // namespace

IFieldItemHost* FieldItemHost() { return &g_fieldItemHost; }

}  // namespace adapters
