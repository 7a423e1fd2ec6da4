// Custom records come from save files and their parameter entries from the
// game data: any record over any entries builds a kind-3 visual, or is
// refused, without reading outside the tables and gives back all it took;
// its ramp bytes put colour ramps into part texture sets of any slot count.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gfx/tex_context.h"
#include "engine/scene/model_object_test_support.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/chara_visual.h"
#include "game/battle/model/model_pools.h"
#include "game/data/fake_file_source.h"
#include "game/data/roster_data.h"
#include "game/render/custom_chara_test_support.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

struct CHeldResource : orgl::CResource {
  CHeldResource() { orgl::AddResourceRef(this); }
  void Destroy() override {}
};

// Texture sets of 5, 8, 9 and 13 slots, never given back (they outlive
// every run).
orgl::CDX11TexContext* TextureSet(u32 n) {
  static orgl::CDX11TexContext* sets[4] = {};
  static constexpr u32 kSlots[4] = {5, 8, 9, 13};
  orgl::CDX11TexContext*& set = sets[n % 4];
  if (!set) {
    set = new orgl::CDX11TexContext(nullptr);
    orgl::AddResourceRef(set);
    if (!set->m_slots.Init(&talv::FuzzHeap(), kSlots[n % 4], nullptr)) __builtin_trap();
  }
  return set;
}

// Ramps for byte pairs of odd sum, both families, one or two textures each.
class CAnyRamps final : public IColourRampStore {
 public:
  const SColourRamp* FindRamp(u8 a, u8 b, const CCharaLookRecord&) override {
    if (!((a + b) & 1)) return nullptr;
    ramps[0] = {static_cast<u32>(a % 3), {&textures[0], &textures[1]}};
    return &ramps[0];
  }
  const SColourRamp* FindFamilyRamp(u32 family) override {
    ramps[1] = {family + 1, {&textures[2], &textures[3]}};
    return family < 2 ? &ramps[1] : nullptr;
  }
  SColourRamp ramps[2];
  orgl::S_TEXTURE_BINDING textures[4];
};

// Every body and part id has a model, every texture id a set.
class CAnyModels final : public ICharaModelResources {
 public:
  bool GetModelEntry(u32, SCharaModelEntry* out) override {
    *out = {&body, 1, nullptr, 0};
    return body != nullptr;
  }
  orgl::CResource* GetModelTextures(u32) override { return &textures; }
  orgl::CModelData* GetPartModel(u32 id) override { return id % 3 ? part : nullptr; }
  orgl::CResource* GetPartTextures(u32 id) override { return id % 5 ? TextureSet(id) : nullptr; }
  orgl::CResource* GetRigSet(u32) override { return nullptr; }
  orgl::CModelData* body = nullptr;
  orgl::CModelData* part = nullptr;
  CHeldResource textures;
};

struct SFuzzWorld {
  SFuzzWorld() {
    models.body = rig.LoadModel(talv::fixtures::RigChain(14));
    models.part = rig.LoadModel(talv::fixtures::RigChain(2, 0.5f));
    SModelPoolSizes sizes;
    sizes.models = 40;
    sizes.modelSets = 1;
    sizes.poseBuffers[0] = sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
    if (!pools.Init(&talv::FuzzHeap(), sizes)) __builtin_trap();
    g_pModelPoolSet = &pools;
    g_BattleWorldServices.modelResources = &models;
    g_BattleWorldServices.colourRamps = &ramps;
    for (u32 n = 0; n < 4; ++n) (void)TextureSet(n);
  }
  talv::testing::CRigHeap rig;
  CModelPoolSet pools;
  CAnyModels models;
  CAnyRamps ramps;
  CGameDataTestEnvironment env;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SFuzzWorld world;
  CCharaLookRecord record{};
  const size_t head = std::min(size, sizeof record.bytes);
  if (head) std::memcpy(record.bytes, data, head);
  // The rest overlays the parameter entries from entry 0 on.
  CParamEntryFile entries;
  const size_t rest = std::min(size - head, entries.Bytes().size());
  if (rest) std::memcpy(entries.Bytes().data(), data + head, rest);
  if (!entries.Load(world.env.source)) __builtin_trap();

  const u64 used = talv::FuzzHeap().GetUsedSize();
  CCharaVisual visual;
  if (visual.CreateFromCustomRecord(&record, false, 0)) {
    if (visual.modelSet->partCount > CCharaVisual::kParts) __builtin_trap();
    visual.Release();
  }
  if (talv::FuzzHeap().GetUsedSize() != used || world.pools.GetActiveModelCount() != 0) __builtin_trap();
  g_ParamEntryTable.Unload();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  // A record naming slots 2, 8 and 14, over entries that have parts for them.
  std::vector<u8> seed(sizeof(CCharaLookRecord), 0);
  seed[3] = 4;
  seed[48] = 6;
  seed[49] = 2;
  seed[13] = 1;
  seed[CCharaLookRecord::kBodyType] = 1;
  CParamEntryFile entries;
  entries.Set(0, 2, 4).partModel = 10;
  S_PARAM_ENTRY& slot8 = entries.Set(1, 8, 6);
  slot8.partModel = 11;
  reinterpret_cast<u8*>(&slot8)[15] = 0xFF;
  S_PARAM_ENTRY& slot14 = entries.Set(2, 14, 1);
  slot14.partModel = 13;
  reinterpret_cast<u8*>(&slot14)[12] = 2;
  const std::vector<u8>& bytes = entries.Bytes();
  seed.insert(seed.end(), bytes.begin(), bytes.begin() + 3 * sizeof(S_PARAM_ENTRY));
  seeds.push_back(seed);
  seeds.push_back({});
  return seeds;
}
