/*
 * Runs the cache against a generated model-info table and a fake file source, with a graphics
 * device for the assembly cases. The base fixture fills the table bytes, loads them, creates the
 * cache and, at the end, checks that both heaps are empty, so a leaked file, buffer or model fails
 * the test that caused it. A derived fixture adds the two files of one part, which lets requests
 * run through to a finished model. Table edits must come before LoadInfo, because the table is
 * loaded there.
 */
#include "game/effect/parts_model_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/texture_file.h"

namespace {

// The model-info file with every row empty; rows and part records are set
// per test.
struct SModelInfoBytes {
  std::vector<u8> bytes =
      std::vector<u8>(CModelInfoTable::kThirdKeyOffset + CModelInfoTable::kThirdKeyCount * sizeof(S_MODEL_KEY_PAIR), 0);
  // Rows get distinct keys from 60000 up, so the zeroed id list matches no row and an id has flags
  // only after SetFlags. The part slots are set to kNoPart because AddRequest takes any other
  // value as a part index.
  SModelInfoBytes() {
    for (u32 n = 0; n < kModelEntryCount; ++n) {
      Row(n).key = static_cast<u16>(60000 + n);
      for (u16& p : Row(n).parts) p = S_MODEL_ENTRY::kNoPart;
    }
  }
  S_MODEL_ENTRY& Row(u32 n) { return reinterpret_cast<S_MODEL_ENTRY*>(bytes.data() + CModelInfoTable::kEntryOffset)[n]; }
  S_MODEL_PART_RECORD& Part(u32 n) { return reinterpret_cast<S_MODEL_PART_RECORD*>(bytes.data())[n]; }
  // Id `id` finds row `row` (its flags) through its key.
  void SetFlags(u32 id, u32 row, u32 flags) {
    reinterpret_cast<S_MODEL_KEY_PAIR*>(bytes.data() + CModelInfoTable::kIdKeyOffset)[id].key = Row(row).key;
    Row(row).flags = flags;
  }
};

// An id's flags are found through its key, while its parts sit in row id + sub-kind + 286. Flags
// can therefore go in rows from 10 up without touching the part rows used below.
constexpr u32 kFlagRow = 10;

class PartsModelCacheTest : public talv::testing::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    if (HasFatalFailure()) return;
    g_CampaignServices.battle = &battle;
    battle.summary.gameMode = 1;
    // The hooks are plain function pointers, so the lambdas cannot capture; the device reaches
    // them through a static.
    s_device = device;
    g_PartsModelCacheSeams.device = [] { return s_device; };
    g_PartsModelCacheSeams.eventSceneActive = [] { return s_eventScene; };
    s_eventScene = false;
  }
  // The cache is cleared before it is destroyed, as Destroy asserts, and the tables are unloaded
  // before the heaps are measured; otherwise their own blocks would count as leaks. A cache
  // already stopped by the test is skipped.
  void ReleaseObjects() override {
    if (CPartsModelCache* c = CPartsModelCache::Get()) {
      c->Clear();
      CPartsModelCache::Destroy();
    }
    g_PartsModelCacheSeams = {};
    g_CampaignServices.battle = nullptr;
    UnloadGameDataTables();
    EXPECT_EQ(env.mainHeap.GetUsedSize(), 0u);
    EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u);
  }
  // An ASSERT here leaves only this helper, not the calling test.
  void LoadInfo() {
    env.source.Set(7498, info.bytes);
    ASSERT_TRUE(g_ModelInfoTable.Load());
    cache = CPartsModelCache::Create(nullptr, nullptr);
    ASSERT_NE(cache, nullptr);
  }
  const CPartsModelCache::SEntry* Entry(u32 type, u32 id, i32 variant, u8 sub) const {
    return cache->Find({type, id, variant, sub});
  }

  static inline orgl::CDX11GraphicsDevice* s_device = nullptr;
  static inline bool s_eventScene = false;
  CGameDataTestEnvironment env;
  CFakeBattleHost battle;
  SModelInfoBytes info;
  CPartsModelCache* cache = nullptr;
};

TEST_F(PartsModelCacheTest, PartIdsSkipEmptySlotsAndFollowTheFlagsAndVariants) {
  // Id 5, sub-kind 1: row 5 + 1 + 286.
  info.SetFlags(5, kFlagRow, CPartsModelCache::kFromPartsFlag);
  info.SetFlags(6, kFlagRow + 1, CPartsModelCache::kFromPartsFlag | CPartsModelCache::kAltPartsFlag);
  // Id 5 with sub-kind 1 and id 6 with sub-kind 0 both lead to row 292, so the same two parts are
  // resolved once without and once with the alternative flag.
  for (u32 row : {292u, 293u}) {
    info.Row(row).parts[0] = 3;
    info.Row(row).parts[2] = 7;  // slot 1 empty: no gap
  }
  info.Part(3).textureBase = 100;
  info.Part(3).variants = 1;
  info.Part(7).textureBase = 200;
  info.Part(7).variants = 0;
  LoadInfo();

  ASSERT_TRUE(cache->AddRequest(9, 5, 2, 1));
  const CPartsModelCache::SEntry* e = Entry(9, 5, 2, 1);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->partCount, 2u);
  // Part 3 gives 3 + 18 = 21 and part 7 gives 25; slot 2 of the row becomes entry part 1. The
  // third entry part keeps its default of -1.
  EXPECT_EQ(e->parts[0].modelPart, 21);
  EXPECT_EQ(e->parts[0].texturePart, 118);  // base + 16 + variant
  EXPECT_EQ(e->parts[1].modelPart, 25);
  EXPECT_EQ(e->parts[1].texturePart, 216);  // no variant byte: no variant
  EXPECT_EQ(e->parts[2].modelPart, -1);

  ASSERT_TRUE(cache->AddRequest(9, 6, 0, 0));  // row 6 + 0 + 286 = 292
  e = Entry(9, 6, 0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->parts[0].modelPart, 20);  // flag 8192: p + 17
  EXPECT_EQ(e->parts[1].modelPart, 24);
  EXPECT_FALSE(cache->IsReady({9, 6, 0, 0}));
}

TEST_F(PartsModelCacheTest, OneEntryPerKeyAndAtMost64) {
  // Ids 0 to 69 share one flag row, so the keys below differ only by id.
  for (u32 id = 0; id < 70; ++id) info.SetFlags(id, kFlagRow, CPartsModelCache::kFromPartsFlag);
  LoadInfo();
  ASSERT_TRUE(cache->AddRequest(1, 3, 0, 0));
  ASSERT_TRUE(cache->AddRequest(1, 3, 0, 0));
  EXPECT_EQ(cache->RequestCount(), 1u);
  cache->RemoveRequest({1, 3, 0, 0});
  EXPECT_EQ(cache->RequestCount(), 0u);
  EXPECT_EQ(Entry(1, 3, 0, 0), nullptr);

  for (u32 id = 0; id < CPartsModelCache::kEntries; ++id) ASSERT_TRUE(cache->AddRequest(1, id, 0, 0)) << id;
  EXPECT_FALSE(cache->AddRequest(1, 64, 0, 0)) << "the 65th key";
  EXPECT_TRUE(cache->AddRequest(1, 63, 0, 0)) << "a held key still answers true";
  cache->Clear();
  EXPECT_EQ(cache->RequestCount(), 0u);
  EXPECT_TRUE(cache->AddRequest(1, 64, 0, 0));
}

TEST_F(PartsModelCacheTest, RefusedRequestsChangeNothing) {
  info.SetFlags(1, kFlagRow, 0);                                   // not built from parts
  info.SetFlags(600, kFlagRow + 1, CPartsModelCache::kFromPartsFlag);  // row 886: outside the table
  info.SetFlags(2, kFlagRow + 2, CPartsModelCache::kFromPartsFlag);
  // Id 2 passes the flag test and finds row 2 + 286 = 288. The refusal comes only from the part
  // record, after a free entry was found, and must leave the count at 0.
  info.Row(288).parts[0] = 500;  // part record outside the table
  info.SetFlags(3, kFlagRow + 3, CPartsModelCache::kFromPartsFlag);
  LoadInfo();
  EXPECT_FALSE(cache->AddRequest(0, 1, 0, 0));
  EXPECT_FALSE(cache->AddRequest(0, 600, 0, 0));
  EXPECT_FALSE(cache->AddRequest(0, 2, 0, 0));
  EXPECT_EQ(cache->RequestCount(), 0u);

  // Game mode 0: every keyed call answers false or null.
  ASSERT_TRUE(cache->AddRequest(0, 3, 0, 0));
  battle.summary.gameMode = 0;
  EXPECT_FALSE(cache->AddRequest(0, 4, 0, 0));
  EXPECT_FALSE(cache->IsReady({0, 3, 0, 0}));
  EXPECT_EQ(cache->GetTextures({0, 3, 0, 0}), nullptr);
  EXPECT_EQ(cache->GetModel({0, 3, 0, 0}), nullptr);
  // Removing still works: the battle's request does not outlive it.
  cache->RemoveRequest({0, 3, 0, 0});
  EXPECT_EQ(cache->RequestCount(), 0u);
}

class PartsModelAssemblyTest : public PartsModelCacheTest {
 protected:
  // Id 5 of one part (index 3): model part 21 (file 11842), texture part
  // 116 (file 12301).
  void SetUpPart(u64 samplerTexture) {
    info.SetFlags(5, kFlagRow, CPartsModelCache::kFromPartsFlag);
    info.Row(291).parts[0] = 3;
    info.Part(3).textureBase = 100;
    LoadInfo();
    env.source.Set(11842, talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel({})));
    talv::fixtures::GtFile file;
    talv::fixtures::GtTexture t = talv::fixtures::GtPlain(2, 2, 1);
    t.sampler = static_cast<u32>(samplerTexture);
    file.textures.push_back(t);
    env.source.Set(12301, talv::fixtures::WriteTextureFile(file));
  }
};

TEST_F(PartsModelAssemblyTest, ProcessAssemblesModelAndTexturesAndFreesTheFiles) {
  SetUpPart(0);
  ASSERT_TRUE(cache->AddRequest(2, 5, 0, 0));
  ASSERT_TRUE(cache->ProcessRequests());
  const SPartsModelKey key{2, 5, 0, 0};
  EXPECT_TRUE(cache->IsReady(key));
  orgl::CModelData* model = cache->GetModel(key);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(cache->GetTextures(key), nullptr);
  const orgl::S_MODEL_MESH_GROUPS* groups = model->GetMeshGroups();
  ASSERT_NE(groups, nullptr);
  u32 meshes = 0;
  // Combine sets bit 0 in the flags of the meshes; the count checked afterwards makes sure that
  // the loops did not pass by finding none.
  for (u32 g = 0; g < groups->count; ++g)
    for (u32 m = 0; m < groups->groups[g]->MeshCount(); ++m, ++meshes)
      EXPECT_EQ(groups->groups[g]->Meshes()[m]->flags & 1, 1);
  EXPECT_GT(meshes, 0u);
  for (const CPartsModelCache::SPart& p : Entry(2, 5, 0, 0)->parts) EXPECT_EQ(p.model, nullptr);
  // Ready entries are not processed again.
  ASSERT_TRUE(cache->ProcessRequests());
  EXPECT_EQ(cache->GetModel(key), model);
}

TEST_F(PartsModelAssemblyTest, DuringAnEventSceneTheSamplersSharpen) {
  SetUpPart(0);
  // Set before ProcessRequests, because the samplers are rewritten during assembly and not when
  // the textures are read.
  s_eventScene = true;
  ASSERT_TRUE(cache->AddRequest(2, 5, 0, 0));
  ASSERT_TRUE(cache->ProcessRequests());
  orgl::CDX11TexContext* set = cache->GetTextures({2, 5, 0, 0});
  ASSERT_NE(set, nullptr);
  ASSERT_GT(set->GetCount(), 0);
  const orgl::S_TEXTURE_BINDING* t = set->GetSlot(0);
  ASSERT_NE(t, nullptr);
  const u32 word = static_cast<u32>(t->samplerKey);
  // Filters anisotropic, anisotropic, linear; the texture's own address
  // and mip bits stay; the TexFilter setting (1) then caps the code at 2.
  EXPECT_EQ(word & 0xFC00u, 0xA800u) << std::hex << word;
  EXPECT_EQ(word >> 16 & 7u, 2u) << std::hex << word;
  // The upper half of the key holds the bias as float bits.
  const u32 biasBits = static_cast<u32>(t->samplerKey >> 32);
  f32 bias = 0;
  std::memcpy(&bias, &biasBits, sizeof bias);
  EXPECT_EQ(bias, -1.0f);
}

TEST_F(PartsModelAssemblyTest, TheResourceSlotsRequestProcessAndStop) {
  SetUpPart(0);
  CPartsModelCacheLoads loads;
  CPartsModelRequests requests;
  loads.Create();
  EXPECT_EQ(CPartsModelCache::Get(), cache) << "the existing cache";
  ASSERT_TRUE(requests.AddRequest(2, 5, 0, 0));
  EXPECT_TRUE(loads.ProcessPending());
  EXPECT_TRUE(cache->IsReady({2, 5, 0, 0}));
  // Stop destroys the cache, so `cache` dangles from here on and is not used again. With none
  // left, a new request is refused while ProcessPending reports success.
  loads.Stop();
  EXPECT_EQ(CPartsModelCache::Get(), nullptr);
  EXPECT_FALSE(requests.AddRequest(2, 5, 0, 0)) << "no cache";
  EXPECT_TRUE(loads.ProcessPending());
}

TEST_F(PartsModelAssemblyTest, AMissingPartFileLeavesTheRequestWaiting) {
  SetUpPart(0);
  // The model file loads first, so this failure has to free it; the empty heap in ReleaseObjects
  // confirms that. The entry keeps its key, which is why the count stays 1 and the next
  // ProcessRequests tries again with the new files.
  env.source.Set(12301, {});
  ASSERT_TRUE(cache->AddRequest(2, 5, 0, 0));
  EXPECT_FALSE(cache->ProcessRequests());
  EXPECT_FALSE(cache->IsReady({2, 5, 0, 0}));
  EXPECT_EQ(cache->GetModel({2, 5, 0, 0}), nullptr);
  EXPECT_EQ(cache->RequestCount(), 1u);
  // A broken model file fails in the combiner and frees everything too.
  env.source.Set(12301, talv::fixtures::WriteTextureFile({}));
  env.source.Set(11842, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_FALSE(cache->ProcessRequests());
  EXPECT_FALSE(cache->IsReady({2, 5, 0, 0}));
}

}  // namespace
