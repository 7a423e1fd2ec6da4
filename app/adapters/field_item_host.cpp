#include "app/adapters/field_item_host.h"

#include "app/pad_input.h"
#include "game/audio/sound_system.h"
#include "game/battle/pool_records.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/force_record.h"
#include "game/data/campaign_services.h"
#include "game/event/event_director.h"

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
  // The pickup's value picks a drop's gain as an item's amount does.
  void ApplyPickup(i32 forceSlot, u32 kind, u32 value, u32 flag) override {
    (void)flag;
    ApplyForceEffect(ForceOfSlot(forceSlot), kind, true, true, value);
  }
  // The session layer has no item message yet: the partner is not told.
  void SendItemCollected(i32, u32, u32) override {}
  // Bit 8 of the online status word: this machine plays the first side.
  bool IsOnlineHost() const override {
    const auto status = g_BattleRulesServices.onlineStatus;
    return !status || (status() & 0x100u) != 0;
  }
  u32 GetGameMode() const override { return ::GetGameMode(); }
  bool CanPickUpNow() const override { return g_pFieldEventManager && g_pFieldEventManager->m_eventWord == 0; }
  f32 GetPickupRange() const override { return kFieldPickupRange; }
  f32 GetPickupAngle() const override { return kFieldPickupAngle; }
  bool IsPickupButtonPressed() const override { return (g_PadInput[0].pressedButtons & kFieldPickupButton) != 0; }
  // The HUD state object's refusal bit has no provider yet.
  bool HudForbidsPickup() const override { return false; }
  void PlaySe(u32 id) override { ::PlaySe(id, 0.0f); }
  // The stage holds no area bit array yet: every cell is open.
  std::span<const u32> GetAreaBits() const override { return {}; }
  f32 GetPickupFarDistance() const override { return kFieldItemFarDistance; }
};

CFieldItemHost g_fieldItemHost;

}  // namespace

IFieldItemHost* FieldItemHost() { return &g_fieldItemHost; }

}  // namespace adapters
