// A fuzzed costume model-info entry (its part ids and flags), chara,
// costume and capacity: the part list stays inside the part-model cache and
// inside the caller's room.
#include <cstring>
#include <vector>

#include "game/data/resources/game_resource_requests_test_support.h"
#include "tools/testing/fuzz.h"

namespace {

// Input: chara, costume, capacity, game mode, then the 32-byte entry the
// costume's id finds (its key kept).
constexpr std::size_t kHeadBytes = 4;
constexpr u32 kEntry = 700;

::test::CRequestTestEnvironment& Env() {
  static auto* env = [] {
    auto* made = new ::test::CRequestTestEnvironment;
    if (!made->Start()) __builtin_trap();
    return made;
  }();
  return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeadBytes + sizeof(S_MODEL_ENTRY)) return 0;
  ::test::CRequestTestEnvironment& t = Env();
  const u32 chara = data[0] % 80;
  const i32 costume = static_cast<i8>(data[1]);
  const u32 capacity = data[2] % 12;
  static ::test::CRequestGameData tables;
  S_MODEL_ENTRY& entry = tables.ModelEntry(kEntry);
  const u16 key = entry.key;
  std::memcpy(&entry, data + kHeadBytes, sizeof entry);
  entry.key = key;
  // Every costume id of the chara finds the fuzzed entry.
  for (u32 v = 0; v < 5; ++v) {
    const u32 id = 862 + 10 * chara + v;
    if (id < CModelInfoTable::kIdKeyCount) tables.IdKey(id).key = key;
  }
  if (!tables.Load(t.env.source)) __builtin_trap();
  t.SetGameMode(data[3] & 1);

  u16 out[12];
  std::memset(out, 0xEE, sizeof out);
  const u32 count = CGameResourceManager::GetCostumePartModels(chara, costume, out, capacity);
  if (count > capacity || count > S_MODEL_ENTRY::kPartSlots) __builtin_trap();
  for (u32 i = 0; i < count; ++i)
    if (out[i] >= CPartModelCache::kCapacity) __builtin_trap();
  for (u32 i = count; i < 12; ++i)
    if (out[i] != 0xEEEE) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u32 flags : {0x10000u, 0x12000u, 0u}) {
    std::vector<u8> seed = {3, 1, 8, 1};
    S_MODEL_ENTRY entry{};
    const u16 parts[S_MODEL_ENTRY::kPartSlots] = {5, 65535, 30, 1800, 0, 414, 65535};
    std::memcpy(entry.parts, parts, sizeof parts);
    entry.flags = flags;
    const u8* bytes = reinterpret_cast<const u8*>(&entry);
    seed.insert(seed.end(), bytes, bytes + sizeof entry);
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
