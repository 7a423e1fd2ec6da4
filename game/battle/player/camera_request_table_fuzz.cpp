// Reads arbitrary bytes as a camera-request table, checks every entry lies
// inside the bytes, then plays the entries, their follow-ups and chains
// through a player's camera frames.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "tools/fixtures/bytes.h"
#include "tools/testing/fuzz.h"

namespace {

class EntrySource : public IPlayerCameraSource {
 public:
  u16 GetCameraEntryIndex(const CCharacter&) const override { return index; }
  u16 index = 65535;
  u16 GetActionId(const CCharacter&) const override { return 65535; }
  u16 GetRunningAttackClass(const CCharacter&) const override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The loader hands over heap blocks: keep the copy aligned like one.
  std::vector<SCameraRequestEntry> block(size / sizeof(SCameraRequestEntry) + 1);
  if (size) std::memcpy(block.data(), data, size);
  const std::span<const u8> bytes(reinterpret_cast<const u8*>(block.data()), size);
  const SCameraRequestTable table = ReadCameraRequestTable(bytes);
  for (u32 i = 0; i < table.count; ++i) {
    const u8* at = reinterpret_cast<const u8*>(table.At(i));
    if (at < bytes.data() || at + sizeof(SCameraRequestEntry) > bytes.data() + bytes.size()) std::abort();
  }
  if (table.count == 0) return 0;

  static CFakeBattleHost host;
  g_CampaignServices.battle = &host;
  g_BattleGlobals = {};
  CCharacter player;
  player.m_position = {5000.0f, 0.0f, 5000.0f, 1.0f};
  player.m_stats.flags |= kCharaStatsInBattle;
  player.m_stateB |= kCharaStateBTargetRange;
  EntrySource source;
  CPlayerDataManager manager;
  const i32 one = 1;
  if (!manager.Init(&one)) std::abort();
  manager.SetSource(&source);
  manager.SetRequestTable(table);
  manager.InitCameras(0, &player, 1.7777778f, 0, nullptr);
  manager.AttachCharacter(0, &player, 1);
  for (u32 i = 0; i <= table.count && i < 8; ++i) {
    source.index = static_cast<u16>(i);
    (void)manager.StartCameraEntry(0, i);
    for (int frame = 0; frame < 4; ++frame) manager.UpdateCamera(0, 1.0f / 60.0f, 1.0f / 60.0f, nullptr);
  }
  g_CampaignServices.battle = nullptr;
  return 0;
}

// Tables as the parameter file holds them: override entries of rising
// priority, one chained to the next, one with a follow-up, one posted to
// the next character, one that names camera data and moves from a start to
// an end view.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto entry = [](u32 level, u32 flags) {
    SCameraRequestEntry e{};
    e.request.flags = flags;
    e.request.unused = SCameraRequestEntry::kNoCameraData;
    for (f32& v : e.request.values) v = SCameraRequest::kKeep;
    e.request.values[SCameraRequest::kDuration] = 0.05f;
    e.request.blendOut = 0.02f;
    e.followUp = SCameraRequestEntry::kNone;
    e.optionIndex = SCameraRequestEntry::kNone;
    e.priorityLevel = level;
    return e;
  };
  std::vector<SCameraRequestEntry> entries = {
      entry(10, SCameraRequestEntry::kAlwaysApplies), entry(50, SCameraRequestEntry::kChained),
      entry(80, SCameraRequestEntry::kNoCollision | SCameraRequestEntry::kTurnBack), entry(30, 0),
      entry(90, SCameraRequestEntry::kPostNext | SCameraRequestEntry::kUseNext), entry(20, 0)};
  entries[3].followUp = 5;
  SCameraRequestEntry& moving = entries[5];
  moving.request.unused = 3;
  moving.request.values[SCameraRequest::kStartYaw] = 0.5f;
  moving.request.values[SCameraRequest::kEndYaw] = -0.5f;
  moving.request.values[SCameraRequest::kStartDistance] = 300.0f;
  moving.request.values[SCameraRequest::kEndDistance] = 600.0f;
  std::vector<u8> file(16, 0);
  talv::fixtures::PutAt<u32>(&file, 0, static_cast<u32>(entries.size()));
  const std::vector<u8> records = talv::fixtures::RecordBytes(entries);
  file.insert(file.end(), records.begin(), records.end());
  return {file};
}
