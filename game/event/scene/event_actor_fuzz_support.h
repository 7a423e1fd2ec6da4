#pragma once
// The model side the event and talk scenes' fuzz targets build their actors
// on: the program's model pools over fixture rigs, model resources that
// answer for most ids, scene character tables whose answers any id picks
// (every kind byte, visual indexes past the list, absent records), and a
// model-info file whose entries are the fuzzer's bytes. Everything lives
// for the whole fuzzing process.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/scene/model_object_test_support.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/model_pools.h"
#include "game/data/item_data.h"
#include "game/event/scene/scene_chara_id.h"

namespace talv::fuzzing {

class CFuzzModelResources final : public ICharaModelResources {
 public:
  bool GetModelEntry(u32 id, SCharaModelEntry* out) override {
    if (id % 5 == 4 || !body) return false;
    *out = {&body, 1, nullptr, 0};
    return true;
  }
  orgl::CResource* GetModelTextures(u32) override { return &textures; }
  orgl::CModelData* GetPartModel(u32 id) override { return id % 3 ? part : nullptr; }
  orgl::CResource* GetPartTextures(u32 id) override { return id % 7 ? &textures : nullptr; }
  orgl::CResource* GetRigSet(u32) override { return nullptr; }

  struct CHeld : orgl::CResource {
    CHeld() { orgl::AddResourceRef(this); }
    void Destroy() override {}
  } textures;
  orgl::CModelData* body = nullptr;
  orgl::CModelData* part = nullptr;
};

// Any id answers: a record for most, kinds 0-8 (6 and past it no route),
// visual indexes of the seeds' entries (1-12) and past the visual list
// (ids divisible by 7), none for ids divisible by 11 or 13.
class CFuzzCharaTables final : public ISceneCharaTables {
 public:
  i32 FindModelRecord(u32 id) override { return id % 11 == 0 ? -1 : static_cast<i32>(id % 800); }
  u8 GetModelRecordKind(u32 index) override { return static_cast<u8>(index % 9); }
  i32 FindVisual(u32 id) override { return id % 13 == 0 ? -1 : static_cast<i32>(id % 100 + (id % 7 == 0 ? 1600 : 0)); }
  i32 FindPerson(u32 id) override { return id % 3 == 0 ? -1 : static_cast<i32>(id); }
  i32 FindSpecial(u32 id) override { return id % 2 ? static_cast<i32>(id - 3000) : -1; }
  u8 GetFollowerKind(u32 k) override { return static_cast<u8>(k % 2 + 1); }
  u16 GetOfficerPerson(u32 m) override { return m % 4 ? static_cast<u16>(m % 70) : 65535; }
  i8 GetRosterVariant(u32 person) override { return static_cast<i8>(person % 3) - 1; }
  u32 GetPlayerPerson(u32 slot) override { return slot ? 31 : 30; }
  u16 GetCurrentModel(u32 person) override { return static_cast<u16>(person * 5); }
  u16 GetDefaultModel(u32 person) override { return static_cast<u16>(person * 5 + 1); }
  bool IsModelSwitchSet() override { return false; }
  u32 CollectGroupEntries(u32, const ModelEntry*[kMaxGroupEntries]) override { return 0; }
  bool GetEquipItem(u32, u32, u32*) override { return false; }
  bool GetItemElement(u32, u32*) override { return false; }
};

struct SActorFuzzWorld {
  SActorFuzzWorld() {
    models.body = rig.LoadModel(talv::fixtures::RigChain(6));
    models.part = rig.LoadModel(talv::fixtures::RigChain(2, 0.5f));
    SModelPoolSizes sizes;
    sizes.models = 64;
    sizes.modelSets = 8;
    sizes.poseBuffers[0] = 8;
    sizes.poseBuffers[1] = sizes.poseBuffers[2] = 2;
    if (!models.body || !models.part || !pools.Init(rig.Heap(), sizes)) __builtin_trap();
  }
  // The pools and resources in place for one input; the visuals give back
  // every model they took.
  void Install() {
    g_pModelPoolSet = &pools;
    g_BattleWorldServices.modelResources = &models;
    g_pSceneCharaTables = &tables;
  }
  void Uninstall() {
    if (pools.GetActiveModelCount() != 0) __builtin_trap();
    g_pModelPoolSet = nullptr;
    g_BattleWorldServices.modelResources = nullptr;
    g_pSceneCharaTables = nullptr;
  }
  talv::testing::CRigHeap rig;
  CModelPoolSet pools;
  CFuzzModelResources models;
  CFuzzCharaTables tables;
};

// The model-info file (7498): id k keyed k + 1, part record n with texture
// base n % 16 and variants on odd records, and the model entries from
// `entries` (cut at the file's end).
inline std::vector<u8> FuzzModelInfoFile(std::span<const u8> entries) {
  std::vector<u8> file(CModelInfoTable::kThirdKeyOffset + CModelInfoTable::kThirdKeyCount * sizeof(S_MODEL_KEY_PAIR), 0);
  for (u32 n = 0; n < CModelInfoTable::kPartRecordCount; ++n) {
    S_MODEL_PART_RECORD record{};
    record.textureBase = static_cast<u16>(n % 16);
    record.variants = static_cast<i8>(n & 1);
    std::memcpy(file.data() + sizeof record * n, &record, sizeof record);
  }
  for (u32 k = 0; k < CModelInfoTable::kIdKeyCount; ++k) {
    const S_MODEL_KEY_PAIR pair{static_cast<u16>(k + 1), 0};
    std::memcpy(file.data() + CModelInfoTable::kIdKeyOffset + sizeof pair * k, &pair, sizeof pair);
  }
  const size_t room = CModelInfoTable::kThirdKeyOffset - CModelInfoTable::kEntryOffset;
  if (!entries.empty())
    std::memcpy(file.data() + CModelInfoTable::kEntryOffset, entries.data(), std::min(room, entries.size()));
  return file;
}

// Model entries for the seeds: entry n keyed n + 2 (id n + 1) with parts.
inline std::vector<u8> SeedModelEntries(u32 count) {
  std::vector<u8> bytes;
  for (u32 n = 0; n < count; ++n) {
    S_MODEL_ENTRY entry{};
    entry.key = static_cast<u16>(n + 2);
    for (u32 s = 0; s < S_MODEL_ENTRY::kPartSlots; ++s)
      entry.parts[s] = s < 2 + n % 3 ? static_cast<u16>(n + 4 * s + 1) : S_MODEL_ENTRY::kNoPart;
    if (n == 1) entry.parts[1] = 60000;  // past the part records: refused
    entry.flags = n % 2 ? 0x2000u : 0u;
    const u8* raw = reinterpret_cast<const u8*>(&entry);
    bytes.insert(bytes.end(), raw, raw + sizeof entry);
  }
  return bytes;
}

}  // namespace talv::fuzzing
