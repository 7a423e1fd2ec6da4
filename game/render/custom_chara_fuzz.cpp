// An arbitrary 116-byte custom character record (as a save file brings it)
// through the presets, the paired part, the equipment overrides, the body
// shape and the resource cache's keys, over a fuzzed parameter-entry table.
// Input: the record, a preset byte, a u16 entry index, then parameter
// entries written into the table from that index on.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "game/render/body_shape.h"
#include "game/render/custom_chara_cache.h"
#include "game/render/custom_chara_test_support.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr std::size_t kHeader = sizeof(SCustomChara) + 3;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Finite(const orgl::S_FLOAT_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void CheckCacheKeys(const SCustomChara& record) {
  CCustomCharaResourceCache* cache = GetCustomCharaResourceCache(nullptr);
  Check(cache != nullptr);
  const bool added = AddTextureRefForRecord(cache, &record);
  Check(added == (record.part16 < kCustomDesignIds));
  const i32 design = static_cast<i8>(record.face[0]);
  const bool requested = RequestKindTexture(cache, record.face[1], design, record.face[2]);
  Check(!requested || (static_cast<u8>(record.face[1]) < kCustomKinds && design >= -1 && design <= 113));
  // No files and no device: a failed load settles, so the second poll is ready.
  (void)IsCustomCharaCacheReady(cache);
  Check(IsCustomCharaCacheReady(cache));
  for (const auto& slot : cache->slots) Check(slot.count == 0 || (slot.design < kCustomDesignIds && slot.variant < 3));
  ReleaseTextureRefForRecord(cache, &record);
  for (const auto& slot : cache->slots) Check(slot.owner != &record || slot.count == 0);
  DestroyCustomCharaResourceCache();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  CGameDataTestEnvironment env;
  CParamEntryFile entries;
  const u32 first = (data[sizeof(SCustomChara) + 1] | u32{data[sizeof(SCustomChara) + 2]} << 8) % kParamEntryCount;
  const std::size_t room = entries.Bytes().size() - first * sizeof(S_PARAM_ENTRY);
  std::memcpy(entries.Bytes().data() + first * sizeof(S_PARAM_ENTRY), data + kHeader, std::min(size - kHeader, room));
  Check(entries.Load(env.source));

  SCustomChara record;
  std::memcpy(&record, data, sizeof(record));
  CheckCacheKeys(record);

  auto set = std::make_unique<SBoneSet>();
  BuildBodyShape(record, *set);
  for (u32 b = 0; b < kBodyBones; ++b) Check(Finite(set->scale[b]) && Finite(set->offset[b]) && Finite(set->rotation[b]));
  const f32 height = GetCustomCharaHeightScale(record);
  Check(height > 0.8f && height <= 1.04f);

  const SCustomChara body = record;
  const u32 preset = data[sizeof(SCustomChara)];
  SetCustomCharaLookPreset(record, preset);
  SetCustomCharaEquipPreset(record, preset);
  Check(std::memcmp(&record.bodyRecord, &body.bodyRecord, 7) == 0);  // the body values stay
  AdjustPairedPart(record);
  ApplyEquipmentAppearance(record);
  BuildBodyShape(record, *set);
  CheckCacheKeys(record);
  g_ParamEntryTable.Unload();
  return 0;
}

// Every input loads a whole parameter-entry table and makes a cache.
int TalvFuzzRegressCost() { return 4; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  SCustomChara record{};
  record.terminator = ';';
  record.part7 = 40;
  record.part8 = 3;
  record.part16 = 5;
  record.part16Variant = 1;
  record.face[0] = -5;
  record.face[10] = 3;
  record.bodyThickness = -10;
  record.genderGroup = 1;
  record.bust = 2;
  CParamEntryFile entries;
  entries.Set(400, 7, 40);
  entries.Set(401, 7, 41);
  entries.Set(402, 8, 3).pairing = 1;
  S_PARAM_ENTRY& k1 = entries.Set(403, 1, 0);
  k1.overrides[8] = 3;
  k1.overrides[7] = 41;
  entries.Set(404, 9, 0).flags = 0x40;
  for (u32 preset : {0u, 41u}) {
    std::vector<u8> seed(reinterpret_cast<const u8*>(&record), reinterpret_cast<const u8*>(&record) + sizeof(record));
    seed.push_back(static_cast<u8>(preset));
    seed.push_back(400 & 0xFF);
    seed.push_back(400 >> 8);
    const u8* from = entries.Bytes().data() + 400 * sizeof(S_PARAM_ENTRY);
    seed.insert(seed.end(), from, from + 5 * sizeof(S_PARAM_ENTRY));
    seeds.push_back(std::move(seed));
    record.genderGroup = 0;
  }
  return seeds;
}
