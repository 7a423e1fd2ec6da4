// Runs arbitrary sequences of drop requests (kind, position, delay), world
// updates of the drop queue and releases of placed items: the queue never
// holds more nodes than its pool, a refused request adds none, and once the
// longest delay has passed every accepted request has been placed (no node
// is left behind).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/field_items.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "tools/testing/fuzz.h"

namespace {

class CDropFuzzHost final : public IFieldItemHost {
 public:
  void ApplyItem(i32, u32, u32) override {}
  void ApplyPickup(i32, u32, u32, u32) override {}
  bool IsSharedItemKind(u32) const override { return false; }
  void SendItemCollected(i32, u32, u32) override {}
  bool IsOnlineHost() const override { return true; }
  u32 GetGameMode() const override { return 1; }
  bool CanPickUpNow() const override { return false; }
  f32 GetPickupRange() const override { return 0.0f; }
  f32 GetPickupAngle() const override { return 0.0f; }
  bool IsPickupButtonPressed() const override { return false; }
  bool HudForbidsPickup() const override { return false; }
  void PlaySe(u32) override {}
  std::span<const u32> GetAreaBits() const override { return {}; }
  f32 GetPickupFarDistance() const override { return 6000.0f; }
  i32 GetPickupEffect(u32, u8) const override { return -1; }
};

// The world owns its item field, as a created world does.
struct DropFuzzWorld {
  CUnitManager units;
  CDropFuzzHost host;
  CBattleWorld world;
  DropFuzzWorld() {
    world.m_fieldItemField = new CFieldItemField;
    if (!units.Init(0) || !world.m_fieldItemField->Init(&units, &host)) std::abort();
  }
};

DropFuzzWorld& FuzzWorld() {
  static DropFuzzWorld w;
  return w;
}

constexpr size_t kRequestBytes = 17;  // op, kind, delay (u16), x, y, z (f32 each), rank

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DropFuzzWorld& w = FuzzWorld();
  CFieldItemField& field = *w.world.m_fieldItemField;
  for (size_t at = 0; at < size;) {
    const u8 op = data[at] % 3;
    if (op == 0 && size - at >= kRequestBytes) {
      u16 delay;
      f32 p[3];
      std::memcpy(&delay, data + at + 2, sizeof delay);
      std::memcpy(p, data + at + 4, sizeof p);
      const u32 before = field.GetItemQueueCount();
      const bool taken = w.world.QueueDropRequest(data[at + 1], {p[0], p[1], p[2], 1.0f}, 0, data[at + 16], delay, 0);
      if (field.GetItemQueueCount() != before + (taken ? 1u : 0u)) std::abort();
      at += kRequestBytes;
    } else if (op == 1) {
      field.UpdateItemQueue();
      ++at;
    } else {
      if (CFieldItem* item = w.units.GetFieldItemHead()) w.units.ReleaseFieldItem(item);
      ++at;
    }
    if (field.GetItemQueueCount() > CFieldItemField::kItemQueueCount) std::abort();
    if (w.units.GetFieldItemCount() > CUnitManager::kFieldItemCount) std::abort();
  }
  // Every accepted request has a kind the world places and a bounded delay:
  // past the longest delay the queue is empty again.
  for (u32 frame = 0; frame <= CBattleWorld::kDropDelayMax + 1; ++frame) field.UpdateItemQueue();
  if (field.GetItemQueueCount() != 0) std::abort();
  while (CFieldItem* item = w.units.GetFieldItemHead()) w.units.ReleaseFieldItem(item);
  return 0;
}

// A request of each kind at a short delay, one past the delay bound, one
// at a position that is not a number, with updates and releases between.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<u8> seed;
  const auto request = [&seed](u8 kind, u16 delay, f32 x) {
    seed.push_back(0);
    seed.push_back(kind);
    seed.resize(seed.size() + 2);
    std::memcpy(seed.data() + seed.size() - 2, &delay, sizeof delay);
    const f32 p[3] = {x, 0.0f, -x};
    seed.resize(seed.size() + sizeof p);
    std::memcpy(seed.data() + seed.size() - sizeof p, p, sizeof p);
    seed.push_back(kind % 5);
  };
  for (u8 kind = 0; kind < 19; ++kind) request(kind, static_cast<u16>(kind * 5), 100.0f * kind);
  request(3, CBattleWorld::kDropDelayMax + 1, 0.0f);
  request(3, 0, __builtin_nanf(""));
  for (int i = 0; i < 4; ++i) seed.push_back(1);
  seed.push_back(2);
  return {seed};
}
