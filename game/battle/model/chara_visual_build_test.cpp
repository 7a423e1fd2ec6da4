// The visual holder's creation paths over the model pools and the loaded
// resources, its spring joints, and the model sets of field items and props.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/scene/model_object_test_support.h"
#include "game/battle/attachment_test_support.h"
#include "game/battle/model/model_test_support.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_param_tables_test_support.h"
#include "game/battle/battle_services.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/character.h"
#include "engine/core/pose.h"
#include "game/battle/model/chara_leg_ik.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_visual.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/pool_records.h"
#include "game/battle/unit_manager.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/render/custom_chara_test_support.h"
#include "tools/fixtures/battle_params.h"
#include "game/rig/rig_frame.h"
#include "tools/testing/failing_allocator.h"

namespace {

namespace fx = talv::fixtures;

// A resource that lives as long as the test; references never free it.
struct CHeldResource : orgl::CResource {
  // The reference taken here is never given back, so balanced takes and releases elsewhere cannot
  // bring the count to zero. Destroy is empty as well, since the instances are members, map
  // values, locals or statics whose storage is not the resource system's to free.
  CHeldResource() { orgl::AddResourceRef(this); }
  void Destroy() override {}
};

// The loaded models, textures and rig sets a test offers.
class CTestModelResources : public ICharaModelResources {
 public:
  // Hands out pointers into the model's own vectors, not copies, so a test must not change that
  // entry of `models` while a visual may still read it. An unknown id leaves *out untouched and
  // answers false, which the creation paths have to turn into a refusal.
  bool GetModelEntry(u32 id, SCharaModelEntry* out) override {
    const auto it = models.find(id);
    if (it == models.end()) return false;
    *out = {it->second.parts.data(), static_cast<u32>(it->second.parts.size()), it->second.named.data(),
            static_cast<u32>(it->second.named.size())};
    return true;
  }
  // One shared resource answers for the ids listed in textureIds. Clearing the list gives the
  // state "model loaded, textures not" without touching `models`.
  orgl::CResource* GetModelTextures(u32 id) override {
    return std::count(textureIds.begin(), textureIds.end(), id) ? &textures : nullptr;
  }
  orgl::CModelData* GetPartModel(u32 id) override {
    const auto it = partModels.find(id);
    return it == partModels.end() ? nullptr : it->second;
  }
  // Returns the address of the map's own value. Adding further ids to a std::map does not move
  // existing values, so tests may keep such a pointer and compare a part's textureContext with it.
  orgl::CResource* GetPartTextures(u32 id) override {
    const auto it = partTextures.find(id);
    return it == partTextures.end() ? nullptr : &it->second;
  }
  orgl::CResource* GetRigSet(u32 n) override { return n == rigSetId ? &rigSet : nullptr; }

  struct Model {
    std::vector<orgl::CModelData*> parts;
    // Indexed by logical joint, with the skeleton joint in the low 16 bits: 0x70002 names skeleton
    // joint 2.
    std::vector<u32> named;
  };
  std::map<u32, Model> models;
  // Plain pointers without a reference of their own; the data has to stay loaded for as long as a
  // visual may look it up here.
  std::map<u32, orgl::CModelData*> partModels;
  std::map<u32, CHeldResource> partTextures;
  std::vector<u32> textureIds;
  CHeldResource textures, rigSet;
  // Starts at a number no ordinary rig set has, so GetRigSet answers null until a test picks one.
  u32 rigSetId = ~0u;
};

// A build of the usual two-part model takes three models (two parts and one second instance), one
// set and one pose buffer of the first size. Eight models and two sets leave room for two builds
// but the single pose buffer does not, so tests that need a body together with an afterimage or
// attachment raise poseBuffers[0] in pools of their own.
SModelPoolSizes SmallPools() {
  SModelPoolSizes s;
  s.models = 8;
  s.modelSets = 2;
  s.poseBuffers[0] = 1;
  s.poseBuffers[1] = 1;
  s.poseBuffers[2] = 1;
  return s;
}

// The code under test reaches the pools and resources through two globals, which SetUp points at
// members and TearDown clears. Members are destroyed in reverse order, so the pools go before the
// heap they were initialised from; keep m_heap declared ahead of m_pools.
class CharaVisualBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_rig.Ok());
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(m_pools.Init(m_heap.Get(), SmallPools()));
    g_pModelPoolSet = &m_pools;
    g_BattleWorldServices.modelResources = &m_res;
    m_body = m_rig.LoadModel(fx::RigChain(4));
    m_part = m_rig.LoadModel(fx::RigChain(2, 0.5f));
    ASSERT_NE(m_body, nullptr);
    ASSERT_NE(m_part, nullptr);
    // Named joint 0 is skeleton joint 2 (the high word is not the joint's).
    m_res.models[kModel] = {{m_body, m_part}, {0x70002u, 3u}};
    m_res.textureIds = {kModel};
    m_res.rigSetId = 1;  // model 835's rig entry
  }
  // GoogleTest runs this even when an assertion stopped SetUp halfway, hence the null checks. The
  // globals are cleared first, so nothing finds the members through them while the model data
  // loses its references.
  void TearDown() override {
    g_BattleWorldServices.modelResources = nullptr;
    g_pModelPoolSet = nullptr;
    if (m_body) orgl::ReleaseResourceRef(m_body);
    if (m_part) orgl::ReleaseResourceRef(m_part);
  }
  // Models, model sets and pose buffers taken from the pools.
  std::vector<u32> Taken() const {
    // The order is models, sets, pose buffers, so {3, 1, 1} reads as three models, one set and one
    // buffer. Pose buffers are counted for the first size alone, the one these small skeletons
    // use.
    return {m_pools.GetActiveModelCount(), m_pools.GetActiveModelSetCount(), m_pools.GetActivePoseBufferCount(0)};
  }

  static constexpr u32 kModel = 835;
  talv::testing::CRigHeap m_rig;
  orgl::test::CTestHeap m_heap{u64{16} << 20};
  CModelPoolSet m_pools;
  CTestModelResources m_res;
  orgl::CModelData* m_body = nullptr;
  orgl::CModelData* m_part = nullptr;
};

// Follows one creation from model id to release. Model 835 is offered with a four-joint body, a
// second part and two named joints, and each thing the set derives from them is checked before
// Release has to bring the pool counts back to zero.
TEST_F(CharaVisualBuildTest, AModelIdBuildsItsPartsJointMapBoundsAndRigAndGivesThemBack) {
  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateFromModelId(kModel, true, false, 0x55));
  CCharaModelSet* set = visual.modelSet;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->partCount, 2u);
  // The body has no second instance, so `second` is one shorter than `parts`: second[0] belongs to
  // parts[1]. Code that walks both arrays has to shift the index by one.
  EXPECT_EQ(set->secondCount, 1u);
  ASSERT_NE(set->parts[0], nullptr);
  ASSERT_NE(set->parts[1], nullptr);
  EXPECT_NE(set->second[0], nullptr);
  EXPECT_EQ(set->parts[1]->modelData, m_part);
  EXPECT_EQ(set->drawTag, 0x55u);
  // Two parts and one second instance make three models; the set and the joint map's pose buffer
  // are one each.
  EXPECT_EQ(Taken(), (std::vector<u32>{3, 1, 1}));
  // Both view blocks show every part, so the drawn part reaches the views.
  for (const SCharaViewBlock& block : set->blocks) EXPECT_EQ(block.partMask, kAllPartsShown);

  // The joint map: the body's joints with their parents, the named joints.
  ASSERT_NE(set->poseRecord, nullptr);
  EXPECT_EQ(set->poseRecord->capacity, CModelPoolSet::kPosePoolJoints[0]);
  // Starts at joint 1 because joint 0 is the root. In a chain each further joint hangs on the one
  // before it, so joint 3 must have parent 2.
  for (u32 j = 1; j < 4; ++j) EXPECT_EQ(set->poseRecord->working[j].parent, static_cast<i32>(j) - 1) << j;
  EXPECT_EQ(visual.GetSkeletonJoint(0), 2);
  EXPECT_EQ(visual.GetSkeletonJoint(1), 3);
  // Logical joint 2 lies just past the two names and kLogicalJointSlots is taken as an index past
  // the slots; both must answer -1, not some neighbouring value.
  EXPECT_EQ(visual.GetSkeletonJoint(2), -1);
  EXPECT_EQ(visual.GetSkeletonJoint(kLogicalJointSlots), -1);

  // Bounds: the drawn part's box with the origin, 50 wider on every side.
  const orgl::S_FLOAT_VECTOR4& lo = m_part->GetBoundsMin();
  const orgl::S_FLOAT_VECTOR4& hi = m_part->GetBoundsMax();
  // The origin is always inside the box. A lowest x of -3 gives -3 - 50 = -53, while a lowest x of
  // 2 counts as 0 and gives -50; the upper side works the same way with max.
  EXPECT_FLOAT_EQ(set->boxMin.x, std::min(lo.x, 0.0f) - 50.0f);
  EXPECT_FLOAT_EQ(set->boxMin.y, std::min(lo.y, 0.0f) - 50.0f);
  EXPECT_FLOAT_EQ(set->boxMax.x, std::max(hi.x, 0.0f) + 50.0f);
  EXPECT_FLOAT_EQ(set->boxMax.z, std::max(hi.z, 0.0f) + 50.0f);
  // Every part shown in both view blocks: the draw side gathers the set.
  EXPECT_EQ(set->blocks[0].partMask, ~0u);
  EXPECT_EQ(set->blocks[1].partMask, ~0u);

  // Model 835 takes rig entry 1 with rig set 1's parameters.
  EXPECT_EQ(set->rig, GetSupportJointRig(1));
  // The set keeps the address of the resource GetRigSet(1) returned, so a model mapped to another
  // rig number would find null here.
  EXPECT_EQ(set->rigParams, &m_res.rigSet);

  visual.Release();
  EXPECT_EQ(visual.modelSet, nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  visual.Release();  // harmless twice
}

// Each case makes creation fail at a different point and then compares the pool counts with those
// from just before the attempt. A path that returns early without undoing its earlier takes shows
// up as a higher count.
TEST_F(CharaVisualBuildTest, ARefusedCreationGivesBackEverythingItTook) {
  struct Case {
    const char* what;
    u32 heldModels, heldSets, heldPoses;
    bool textures;
  };
  // The numbers follow from SmallPools: holding both sets leaves none, and holding 6 of 8 models
  // leaves two, so the build gets two of its three and fails on the last. That case proves that
  // models already taken are given back.
  const Case cases[] = {
      {"no model set free", 0, 2, 0, true},
      {"the third model cannot be taken", 6, 0, 0, true},
      {"no pose buffer for the joint map", 0, 0, 1, true},
      {"the textures are not loaded", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CGameCharaModel*> models(c.heldModels);
    std::vector<CCharaModelSet*> sets(c.heldSets);
    SPoseBuffer* pose = c.heldPoses ? m_pools.AcquirePoseBuffer(10) : nullptr;
    for (CGameCharaModel*& m : models) m = m_pools.AcquireModel(nullptr, nullptr, nullptr);
    for (CCharaModelSet*& s : sets) s = m_pools.AcquireModelSet();
    // The model entry stays offered, so creation fails on the textures and not on an unknown id.
    if (!c.textures) m_res.textureIds.clear();
    // Measured after the test has taken its own share, so the comparison covers what the refused
    // creation took and nothing else.
    const std::vector<u32> before = Taken();

    CCharaVisual visual;
    EXPECT_FALSE(visual.CreateFromModelId(kModel, true, false, 0));
    EXPECT_EQ(visual.modelSet, nullptr);
    EXPECT_EQ(Taken(), before);

    // The resources are shared by all cases of the loop, so the texture id is put back before the
    // next one, along with the models, sets and buffer held above.
    m_res.textureIds = {kModel};
    for (CGameCharaModel*& m : models) m_pools.ReleaseModel(&m);
    for (CCharaModelSet*& s : sets) m_pools.ReleaseModelSet(&s);
    if (pose) m_pools.ReleasePoseBuffer(&pose);
  }
  // A model the resources do not hold is refused as well.
  CCharaVisual visual;
  EXPECT_FALSE(visual.CreateFromModelId(kModel + 1, false, false, 0));
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// Asking for per-instance data, the third argument, makes each part own a copy of its model data.
// Besides the pool counts, the bytes used on both heaps are compared, because such a copy is
// memory that the counts would not show.
TEST_F(CharaVisualBuildTest, PerInstanceDataGivesEachPartAPrivateCopyThatGoesWithIt) {
  const u64 poolHeap = m_heap.Used(), modelHeap = m_rig.Used();
  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateFromModelId(kModel, false, true, 0));
  const CCharaModelSet& set = *visual.modelSet;
  for (u32 i = 0; i < 2; ++i) {
    const CGameCharaModel* part = set.parts[i];
    ASSERT_NE(part, nullptr);
    // Three things mark a private copy: its address differs from the loaded data, its source
    // points back at that data, and the part has a material table.
    EXPECT_NE(part->modelData, i == 0 ? m_body : m_part) << i;
    EXPECT_EQ(part->modelData->GetSource(), i == 0 ? m_body : m_part) << i;
    EXPECT_NE(part->materialTable, nullptr) << i;
  }
  EXPECT_EQ(set.second[0]->modelData, m_part) << "the second instances share the data";
  // Shows that the creation really used pool heap memory; without it the equality after Release
  // could hold for a build that copied nothing.
  EXPECT_GT(m_heap.Used(), poolHeap);
  visual.Release();
  EXPECT_EQ(m_heap.Used(), poolHeap);
  EXPECT_EQ(m_rig.Used(), modelHeap);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// From mount 14 on, a mount is built from a model id instead of from model 828 and a table row.
// The cases take the exceptions 14 and 15, then both ends of the two stretches with and without
// mount IK.
TEST_F(CharaVisualBuildTest, MountsFromFourteenHaveModelsOfTheirOwn) {
  struct Case {
    u32 mount, model;
    bool ik;
  };
  // Mounts 14 and 15 have fixed models; from 16 on the cases use mount + 1564, so 16 becomes 1580
  // and 23 becomes 1587.
  const Case cases[] = {{14, 839, false}, {15, 842, false}, {16, 16 + 1564, true},
                        {20, 20 + 1564, true}, {22, 22 + 1564, false}, {23, 23 + 1564, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mount);
    m_res.models[c.model] = {{m_body, m_part}, {}};
    // Replaces the whole list, so the textures of the previous case are no longer offered and
    // cannot let a wrong model id pass.
    m_res.textureIds = {c.model};
    CCharaVisual visual;
    ASSERT_TRUE(visual.CreateMount(c.mount, 0));
    EXPECT_EQ(visual.modelId, static_cast<i16>(c.model));
    EXPECT_EQ(visual.modelSet->partCount, 2u);
    EXPECT_EQ(visual.mountIk != nullptr, c.ik) << "mounts 13, 14, 15, 22 and 23 have no mount IK";
    visual.Release();
    // The IK controller belongs to the visual and must go with Release, or the next creation would
    // start with the old mount's.
    EXPECT_EQ(visual.mountIk, nullptr);
  }
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// Covers the row-driven path: model 828's own parts come first, then a part for each id of the
// mount's row. The same visual is then reused for a mount without textures and for one whose row
// is empty.
TEST_F(CharaVisualBuildTest, MountsBelowFourteenAreModel828WithThePartsOfTheirRow) {
  CGameDataTestEnvironment env;
  std::vector<u8>& rows = env.source.Get(7494);
  // `rows` refers to the file's bytes inside env.source, so the edits up to the Load below are
  // what the table reads.
  rows.assign(kCharaRecordCount * CCharaByteTable::kRecordSize, 0);
  const u8 row[] = {0, 0, 0, 20, 255, 21, 255, 255, 22, 0, 0, 0};  // part 21 is not loaded
  std::memcpy(rows.data() + 3 * CCharaByteTable::kRecordSize, row, sizeof row);
  // 255 is the mark for an empty slot; mount 13's row is filled with it from the first part id on,
  // so this mount adds nothing to model 828.
  std::memset(rows.data() + 13 * CCharaByteTable::kRecordSize + 3, 255, kMountPartSlots);
  ASSERT_TRUE(g_CharaByteTable.Load());
  m_res.models[828] = {{m_body, m_part}, {0x70002u}};
  m_res.partModels[20] = m_part;
  m_res.partModels[22] = m_body;
  // Reading the map creates the entry, and that is what offers the textures. The key is the mount
  // number, so mount 4 further down has none.
  orgl::CResource* textures = &m_res.partTextures[3];

  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateMount(3, 0x55));
  const CCharaModelSet& set = *visual.modelSet;
  EXPECT_NE(visual.mountIk, nullptr);
  EXPECT_EQ(visual.modelId, 828);
  EXPECT_EQ(visual.textureId, 0);
  ASSERT_EQ(set.partCount, 5u) << "828's two parts and one per id of the row";
  EXPECT_EQ(set.secondCount, 4u);
  // Ids 20, 21 and 22 follow 828's two parts. Part 21 cannot be found, yet it keeps its place as a
  // null at index 3, and 22 stays at index 4.
  const orgl::CModelData* data[] = {m_body, m_part, m_part, nullptr, m_body};
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    if (!data[i]) {
      EXPECT_EQ(set.parts[i], nullptr);
      // The second instance of a missing part is missing too, at the shifted index. Code that
      // walks the parts has to expect such a hole in the middle and not only at the end.
      EXPECT_EQ(set.second[i - 1], nullptr);
      continue;
    }
    ASSERT_NE(set.parts[i], nullptr);
    EXPECT_EQ(set.parts[i]->modelData, data[i]);
    EXPECT_EQ(set.parts[i]->textureContext, textures) << "every part wears the mount's textures";
    if (i > 0) {
      EXPECT_EQ(set.second[i - 1]->modelData, data[i]);
    }
  }
  EXPECT_EQ(set.drawTag, 0x55u);
  visual.Release();
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));

  // Without the mount's textures, or a row past the table, nothing stays taken.
  struct Case {
    u32 mount;
    bool built;
    u32 parts;
  };
  (void)m_res.partTextures[13];
  // Mount 4 has no texture entry and is refused. Mount 13 has one, so it is built, with two parts
  // and without IK.
  for (const Case& c : {Case{4, false, 0}, Case{13, true, 2}}) {
    SCOPED_TRACE(c.mount);
    EXPECT_EQ(visual.CreateMount(c.mount, 0), c.built);
    if (c.built) {
      EXPECT_EQ(visual.modelSet->partCount, c.parts) << "a row of none: 828's parts alone";
      EXPECT_EQ(visual.mountIk, nullptr) << "mount 13 has no mount IK";
    }
    // Runs for the refused mount as well, so Release has to cope with a visual that was never
    // built.
    visual.Release();
    EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  }
  // The table is global and would otherwise still hold this test's rows when the next test runs.
  g_CharaByteTable.Unload();
}

// Both springs or none: when the second allocation fails, the first spring has to be freed again.
// An allocator with a budget stands between the pools and the heap to bring that about.
TEST_F(CharaVisualBuildTest, SpringJointsAreMadeBothOrNeither) {
  talv::testing::CFailingAllocator failing(m_heap.Get());
  // Pools take their allocator at Init, so the budgeted one needs a pool set of its own, which
  // stands in for the fixture's until the end of the test.
  CModelPoolSet pools;
  ASSERT_TRUE(pools.Init(&failing, SmallPools()));
  g_pModelPoolSet = &pools;
  // Read after Init, since the pools' own storage comes from the same heap and must not count as a
  // leak.
  const u64 used = m_heap.Used();
  CCharaVisual visual;
  // At most one allocation can succeed now, too few for two springs. Equal heap use afterwards
  // shows that the one which did succeed was freed.
  failing.budget = 1;
  EXPECT_FALSE(visual.CreateSpringJoints());
  EXPECT_EQ(visual.springs[0], nullptr);
  EXPECT_EQ(visual.springs[1], nullptr);
  EXPECT_EQ(m_heap.Used(), used);

  // A negative budget lifts the limit, so the same visual can show that a failed attempt does not
  // spoil a later one.
  failing.budget = -1;
  ASSERT_TRUE(visual.CreateSpringJoints());
  EXPECT_NE(visual.springs[0], nullptr);
  EXPECT_NE(visual.springs[1], nullptr);
  visual.ReleaseSpringJoints();
  EXPECT_EQ(visual.springs[0], nullptr);
  EXPECT_EQ(visual.springs[1], nullptr);
  EXPECT_EQ(m_heap.Used(), used);
  // The local pools end with this scope, so the global must not keep pointing at them.
  g_pModelPoolSet = &m_pools;
}

// A custom record and the parameter entries its appearance slots name.
class CustomVisualBuildTest : public CharaVisualBuildTest {
 protected:
  void SetUp() override {
    // The base comes first: it sets up the pools and loads m_part, which Part() offers as model
    // data.
    CharaVisualBuildTest::SetUp();
    std::memset(record.bytes, 0, sizeof(record.bytes));
    // The body's model id is this byte plus 832, so 3 gives 835, and a 9 would give 841.
    record.bytes[0] = kModel - 832;  // body: model 835
  }
  // Tests point these services at locals. Clearing them here also covers a test that a failed
  // assertion ended before its own cleanup; the base's teardown follows last.
  void TearDown() override {
    g_BattleWorldServices.customAppearance = nullptr;
    g_BattleWorldServices.appearanceCompositor = nullptr;
    g_BattleWorldServices.bodyShapes = nullptr;
    g_ParamEntryTable.Unload();
    CharaVisualBuildTest::TearDown();
  }
  // Entry n for (slot, value) with part model word `model` and texture word `texture`.
  S_PARAM_ENTRY& Part(u32 n, u8 slot, u16 value, u16 model, u16 texture) {
    S_PARAM_ENTRY& e = entries.Set(n, slot, value);
    e.partModel = model;
    e.partTexture = texture;
    // The model word is an offset: 10 offers part model 441. Each entry gets the same m_part, so
    // parts of different slots compete for one piece of data and the copying rule becomes visible.
    m_res.partModels[model + 431] = m_part;
    return e;
  }
  // Calling this is what offers a texture id, as the map creates the missing entry. Used again
  // with the same id, it returns the same address for comparison.
  orgl::CResource* Textures(u32 id) { return &m_res.partTextures[id]; }

  CGameDataTestEnvironment env;
  CParamEntryFile entries;
  CCharaLookRecord record{};
};

// Record bytes choose a value per slot, an entry matching slot and value supplies the part, and
// the result is compared in build order. Slots that must not produce a part are filled in as well,
// so that an extra part would change the count.
TEST_F(CustomVisualBuildTest, TheAppearanceSlotsBuildTheirPartsInSlotOrder) {
  record.bytes[4] = 3;                        // slot 3 carries no model
  record.bytes[3] = 4;                        // slot 2
  // Byte 48 is the slot's value and byte 49 its variant. The variant is added to the texture word,
  // so 30 with variant 2 asks for texture 3062 + 32.
  record.bytes[48] = 6;                       // slot 8, variant 2
  record.bytes[49] = 2;
  record.bytes[13] = 1;                       // slot 14
  record.bytes[CCharaLookRecord::kBodyType] = 1;  // with springs
  Part(0, 3, 3, 50, 1);
  Part(1, 2, 4, 10, 20);
  S_PARAM_ENTRY& slot8 = Part(2, 8, 6, 11, 30);
  reinterpret_cast<u8*>(&slot8)[15] = 1u << 2;  // room for group 2
  // Byte 12 of an entry is its group. Group 2 matches bit 2 set in slot 8's mask above, which is
  // why slot 14 is built beside slot 8.
  reinterpret_cast<u8*>(&Part(3, 14, 1, 12, 40))[12] = 2;
  Part(5, 13, 0, 14, 60);  // slot 13: group 0 never shows
  ASSERT_TRUE(entries.Load(env.source));
  // Textures for slots 3 and 13 are left out, since neither slot may produce a part.
  for (u32 id : {3062u + 20, 3062u + 30 + 2, 3062u + 40}) (void)Textures(id);

  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateFromCustomRecord(&record, false, 0x77));
  const CCharaModelSet& set = *visual.modelSet;
  EXPECT_EQ(visual.sourceKind, CCharaVisual::eSOURCE_CUSTOM);
  EXPECT_EQ(visual.modelId, static_cast<i16>(kModel));
  EXPECT_EQ(visual.customRecord, &record);
  ASSERT_EQ(set.partCount, 4u) << "body, slots 2, 14 and 8";
  EXPECT_EQ(set.secondCount, 3u);
  EXPECT_EQ(set.parts[0]->modelData, m_body);
  EXPECT_EQ(set.parts[0]->textureContext, nullptr) << "the body has no textures of its own";
  // Slot 8 comes last, behind slot 14, so the order of parts is not simply the order of slot
  // numbers.
  const u32 textures[] = {3062 + 20, 3062 + 40, 3062 + 30 + 2};
  for (u32 i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(set.parts[i]->textureContext, Textures(textures[i - 1]));
    EXPECT_EQ(set.parts[i]->bodyModel, set.parts[0]);
    // The second instance uses m_part even where its part has a private copy.
    EXPECT_EQ(set.second[i - 1]->modelData, m_part) << "second instances share the data";
  }
  // Data only the resources hold is used as it is; once another part uses
  // it, the next part gets a private copy with its own colour records.
  EXPECT_EQ(set.parts[1]->modelData, m_part);
  EXPECT_NE(set.parts[2]->modelData, m_part);
  EXPECT_EQ(set.parts[2]->modelData->GetSource(), m_part);
  EXPECT_NE(set.parts[2]->materialTable, nullptr);
  EXPECT_NE(visual.springs[0], nullptr);
  EXPECT_NE(visual.springs[1], nullptr);
  EXPECT_EQ(set.rig, GetSupportJointRig(1)) << "model 835's rig";
  EXPECT_EQ(set.drawTag, 0x77u);
  // Four parts and three second instances are given back here, and the record pointer is dropped
  // with them; the visual must not refer to the record afterwards.
  visual.Release();
  EXPECT_EQ(visual.customRecord, nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// A compositor that records what it is handed and offers composed sets.
class CRecordingCompositor final : public IAppearanceCompositor {
 public:
  // One Compose call. The overlays are copied into a vector because the array handed in belongs to
  // the caller; null entries are kept, as their places matter to the checks.
  struct Call {
    u32 layer;
    bool now;
    orgl::CResource* main;
    orgl::CResource* bases[2];
    std::vector<orgl::CResource*> overlays;
  };
  // Compares the address and not the contents, so an equal copy of the record would not count as
  // held.
  bool Holds(const CCharaLookRecord& record) override { return held == &record; }
  void Prepare(const CCharaLookRecord& record) override { prepared.push_back(&record); }
  void Compose(const CCharaLookRecord&, u32 layer, bool now, orgl::CResource* main,
               orgl::CResource* const (&bases)[2], orgl::CResource* const* overlays, u32 count) override {
    calls.push_back({layer, now, main, {bases[0], bases[1]}, std::vector<orgl::CResource*>(overlays, overlays + count)});
  }
  // Null for a layer nothing was composed for, which has to send the part back to its loaded
  // textures.
  orgl::CResource* GetComposedTexture(const CCharaLookRecord&, u32 layer) override {
    return layer < 4 ? composed[layer] : nullptr;
  }
  void Remove(const CCharaLookRecord& record) override { removed.push_back(&record); }

  const CCharaLookRecord* held = nullptr;
  std::vector<const CCharaLookRecord*> prepared, removed;
  std::vector<Call> calls;
  orgl::CResource* composed[4] = {};
};

// Traces a record through the compositor: which textures each layer is handed, in which order, and
// which parts wear the results. Each expected texture id can be worked out from the record bytes
// and entries below.
TEST_F(CustomVisualBuildTest, TheCompositorsLayersAreComposedAndDressTheBodyFaceAndPartSlots) {
  record.bytes[0] = 3;                    // slot 0 (and parameter 0 of layer 0)
  record.bytes[1] = 2, record.bytes[2] = 1;  // slot 1, variant 1
  record.bytes[3] = 4;                    // slot 2
  record.bytes[4] = 2;                    // the parameter-3 overlays' variant
  record.bytes[5] = 7;                    // parameter 3; byte 6 (0) has no entry
  record.bytes[12] = 1;                   // base tone: parameter 13
  Part(0, 0, 3, 10, 100);
  Part(1, 2, 4, 10, 20);
  Part(2, 5, 0, 10, 70);
  // Slot 1 with value 2 has texture word 5, and variant 1 from byte 2 makes it 6. Parameter 3 with
  // value 7 has 30, and variant 2 from byte 4 makes it 32.
  entries.Set(3, 1, 2).partTexture = 5;
  entries.Set(4, 3, 7).partTexture = 30;
  S_PARAM_ENTRY& tone = entries.Set(5, 13, 1);  // group 0: a base, no part
  tone.partTexture = 60;
  // Without a model the tone entry cannot become a part; it supplies nothing but the base texture
  // handed to the layers.
  tone.partModel = S_PARAM_ENTRY::kNoResource;
  ASSERT_TRUE(entries.Load(env.source));
  for (u32 id : {100u, 20u, 70u, 5u + 1u, 30u + 2u, 60u}) (void)Textures(3062 + id);

  CRecordingCompositor compositor;
  CHeldResource body, face;
  // Layers 0 and 1 have composed results while 2 and 3 stay null, so both ways of dressing a part
  // are met in one visual.
  compositor.composed[0] = &body;
  compositor.composed[1] = &face;
  g_BattleWorldServices.appearanceCompositor = &compositor;
  CCharaVisual visual;
  // The second argument reaches the compositor as `now`: true here shows up in each call below,
  // while a spawned character composes with false.
  ASSERT_TRUE(visual.CreateFromCustomRecord(&record, true, 0));
  EXPECT_EQ(visual.composed, 1u);
  EXPECT_EQ(compositor.prepared, (std::vector<const CCharaLookRecord*>{&record}));
  ASSERT_EQ(compositor.calls.size(), 4u);
  orgl::CResource* base = Textures(3062 + 60);
  struct Expected {
    u32 layer;
    orgl::CResource* main;
    std::vector<orgl::CResource*> overlays;
  };
  // Listed in the order of the calls: layers 1, 3, 2, 0. A layer without a main texture, here
  // layer 2, is still composed.
  const Expected expected[] = {
      // Places: slot 1, parameter 3 of byte 5; handed second, third, first, fourth.
      {1, Textures(3062 + 20), {Textures(3062 + 32), nullptr, Textures(3062 + 6), nullptr}},
      {3, Textures(3062 + 70), {nullptr}},
      {2, nullptr, {}},
      {0, Textures(3062 + 100), {}},
  };
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CRecordingCompositor::Call& call = compositor.calls[i];
    EXPECT_EQ(call.layer, expected[i].layer);
    EXPECT_TRUE(call.now);
    EXPECT_EQ(call.main, expected[i].main);
    // The same base tone goes to all four layers as the first base; the second base stays empty
    // because the record names just one.
    EXPECT_EQ(call.bases[0], base);
    EXPECT_EQ(call.bases[1], nullptr);
    EXPECT_EQ(call.overlays, expected[i].overlays);
  }
  // Slots 0, 2 and 5 are parts 1-3; layer 3 has nothing composed yet.
  const CCharaModelSet& set = *visual.modelSet;
  ASSERT_EQ(set.partCount, 4u);
  EXPECT_EQ(set.parts[1]->textureContext, &body);
  // Slot 2 wears layer 1's result, not layer 2's: slot numbers and layer numbers do not line up.
  EXPECT_EQ(set.parts[2]->textureContext, &face);
  EXPECT_EQ(set.parts[3]->textureContext, Textures(3062 + 70));
  visual.Release();
  // Each composition prepared for a record has to be removed when the visual goes, and `composed`
  // falls back to 0 so that a second Release would not remove it again.
  EXPECT_EQ(compositor.removed, (std::vector<const CCharaLookRecord*>{&record}));
  EXPECT_EQ(visual.composed, 0u);

  // A record the compositor already holds is not composed again.
  compositor.held = &record;
  compositor.calls.clear();
  ASSERT_TRUE(visual.CreateFromCustomRecord(&record, false, 0));
  EXPECT_TRUE(compositor.calls.empty());
  // Nothing was composed this time, yet the visual still counts as using the composition.
  EXPECT_EQ(visual.composed, 1u);
  visual.Release();
  g_BattleWorldServices.appearanceCompositor = nullptr;
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// A custom character's afterimage is made from its record, as its body is;
// without the record there is none.
TEST_F(CustomVisualBuildTest, ACustomCharactersAfterimageIsMadeFromItsRecord) {
  SModelPoolSizes sizes = SmallPools();
  // One buffer would let the body be built and the afterimage fail for want of a joint map.
  sizes.poseBuffers[0] = 2;  // the body and its afterimage
  CModelPoolSet pools;
  ASSERT_TRUE(pools.Init(m_heap.Get(), sizes));
  g_pModelPoolSet = &pools;
  ASSERT_TRUE(entries.Load(env.source));
  CCharacter c;
  // Spawn kind 3 marks a custom character; for it the afterimage is built from customRecord and
  // not from a model id.
  c.m_spawnParams.model.spawnKind = 3;
  c.m_spawnParams.model.customRecord = &record;
  // StartAfterimage makes nothing for a character that is not active, so the bit is set before the
  // call.
  c.m_stateA |= kCharaStateAActive;
  ASSERT_TRUE(c.m_bodyVisual.CreateFromCustomRecord(&record, false, 0));
  c.StartAfterimage(1.0f, 0.1f, 0.0f, 0.5f, nullptr, 1, 0);
  ASSERT_NE(c.m_afterimageVisual.modelSet, nullptr);
  EXPECT_EQ(c.m_afterimageVisual.sourceKind, CCharaVisual::eSOURCE_CUSTOM);
  EXPECT_EQ(c.m_afterimageVisual.modelId, static_cast<i16>(kModel));
  // The first afterimage is given back so that a refused second one is seen as an empty model set.
  c.m_afterimageVisual.Release();

  c.m_spawnParams.model.customRecord = nullptr;
  c.StartAfterimage(1.0f, 0.1f, 0.0f, 0.5f, nullptr, 1, 0);
  EXPECT_EQ(c.m_afterimageVisual.modelSet, nullptr);
  // The one set still counted is the body's.
  EXPECT_EQ(pools.GetActiveModelSetCount(), 1u) << "nothing taken for it";
  c.m_bodyVisual.Release();
  g_pModelPoolSet = &m_pools;
}

// Runs the custom path through the unit manager: descriptor, spawn parameters, body, compositor
// and release. The second spawn shows that a missing record leaves a character without a model and
// does not refuse the spawn.
TEST_F(CustomVisualBuildTest, ACustomSpawnWithItsRecordGetsItsBodyAndOneWithoutStandsWithout) {
  record.bytes[3] = 4;
  Part(0, 2, 4, 10, 20);
  ASSERT_TRUE(entries.Load(env.source));
  CRecordingCompositor compositor;
  g_BattleWorldServices.appearanceCompositor = &compositor;
  CUnitManager units;
  ASSERT_TRUE(units.Init(4));
  g_pUnitManager = &units;
  // Only a custom descriptor's record is a look record.
  ModelDescriptor descriptor;
  descriptor.record = &record;
  descriptor.sourceKind = ModelDescriptor::eSOURCE_MODEL_INFO_RECORD;
  // The descriptor carries the record pointer in both cases; its source kind decides whether it is
  // passed on as a look record, so that other record data is never read as one.
  EXPECT_EQ(MakeSpawnDescriptor(descriptor).customRecord, nullptr);
  descriptor.sourceKind = ModelDescriptor::eSOURCE_CUSTOM;
  SCharacterSpawnParams p;
  p.model = MakeSpawnDescriptor(descriptor);
  EXPECT_EQ(p.model.customRecord, &record);
  CCharacter* c = units.SpawnCharacter(12, &p);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetModel(), nullptr);
  EXPECT_EQ(c->m_bodyVisual.sourceKind, CCharaVisual::eSOURCE_CUSTOM);
  // The body and slot 2's part; the other slots find no entry.
  EXPECT_EQ(c->GetModel()->partCount, 2u);
  ASSERT_EQ(compositor.calls.size(), 4u);
  EXPECT_FALSE(compositor.calls[0].now) << "queued for the frame loop";
  units.ReleaseCharacter(c);
  // Releasing the character has to reach the compositor too, or the composition would outlive its
  // user.
  EXPECT_EQ(compositor.removed, (std::vector<const CCharaLookRecord*>{&record}));

  p.model.customRecord = nullptr;
  c = units.SpawnCharacter(12, &p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetModel(), nullptr);
  units.ReleaseCharacter(c);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  g_pUnitManager = nullptr;
}

// The appearance records a test's pool hands out: one, or none.
struct STestBodyShapes final : IBodyShapePool {
  static inline SBodyShapeTable shape{};
  static inline bool empty = false;
  static inline std::vector<const CCharaLookRecord*> taken;
  static inline std::vector<SBodyShapeTable*> returned;
  // The call is noted even when the pool is empty, so a test can tell a failed take from one that
  // was never tried.
  SBodyShapeTable* Take(const CCharaLookRecord& record) override {
    taken.push_back(&record);
    return empty ? nullptr : &shape;
  }
  void Return(SBodyShapeTable* s) override { returned.push_back(s); }
};

// The shape table is on loan from the pool: taken during creation, used by the visual and its
// model set, handed back on Release. If none can be had, the whole creation is refused.
TEST_F(CustomVisualBuildTest, TheAppearanceRecordShapesTheBodyUntilReleaseAndAnEmptyPoolRefuses) {
  record.bytes[3] = 4;
  Part(0, 2, 4, 10, 20);
  ASSERT_TRUE(entries.Load(env.source));
  STestBodyShapes pool;
  g_BattleWorldServices.bodyShapes = &pool;
  // These members are static and keep their contents between tests, so they are reset before use.
  STestBodyShapes::taken.clear();
  STestBodyShapes::returned.clear();
  STestBodyShapes::empty = false;
  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateFromCustomRecord(&record, false, 0));
  EXPECT_EQ(STestBodyShapes::taken, (std::vector<const CCharaLookRecord*>{&record}));
  EXPECT_EQ(visual.appearance, &STestBodyShapes::shape);
  // The set holds the same pointer as the visual and not a copy, so the table may go back to the
  // pool only once the set is done with it.
  EXPECT_EQ(visual.modelSet->bodyShape, &STestBodyShapes::shape) << "the skeleton takes the record's proportions";
  visual.Release();
  EXPECT_EQ(STestBodyShapes::returned, (std::vector<SBodyShapeTable*>{&STestBodyShapes::shape}));
  EXPECT_EQ(visual.appearance, nullptr);

  STestBodyShapes::empty = true;
  EXPECT_FALSE(visual.CreateFromCustomRecord(&record, false, 0));
  // Still the one return from the first visual: a refused take must not lead to a return of
  // something never held.
  EXPECT_EQ(STestBodyShapes::returned.size(), 1u) << "nothing taken, nothing returned";
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  g_BattleWorldServices.bodyShapes = nullptr;
}

// Slot 8's entry rules over its neighbours by two means: its pairing value drops slot 7 and its
// mask admits groups. All four slots have a value and an entry, so a missing part is the work of
// those rules alone.
TEST_F(CustomVisualBuildTest, SlotEightDecidesOverSlotsSevenThirteenAndFourteen) {
  record.bytes[48] = 6;
  record.bytes[12] = 1;
  record.bytes[13] = 1;
  record.bytes[60] = 9;
  S_PARAM_ENTRY& slot8 = Part(0, 8, 6, 11, 30);
  slot8.pairing = 2;                             // no slot 7 with it
  reinterpret_cast<u8*>(&slot8)[15] = 1u << 3;   // room for group 3 only
  reinterpret_cast<u8*>(&Part(1, 13, 1, 12, 40))[12] = 3;
  // Group 2 is not in slot 8's mask, where bit 3 alone is set, so slot 14 is dropped while slot 13
  // with group 3 stays.
  reinterpret_cast<u8*>(&Part(2, 14, 1, 13, 40))[12] = 2;
  Part(3, 7, 9, 14, 50);
  ASSERT_TRUE(entries.Load(env.source));
  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateFromCustomRecord(&record, false, 0));
  // The body plus two parts; slots 7 and 14 would have made it five.
  EXPECT_EQ(visual.modelSet->partCount, 3u) << "body, slot 13 and slot 8";
  EXPECT_EQ(visual.springs[0], nullptr) << "byte 112 is not 1";
}

// The parts are looked up from a resolved copy of the record. The fake resolver turns byte 3 from
// 4 into 5, and there is an entry for 5 alone, so a second part proves that the copy was used,
// while the caller's record still holds 4.
TEST_F(CustomVisualBuildTest, TheResolvedCopyIsBuiltAndTheRecordLeftAsItIs) {
  record.bytes[3] = 4;
  Part(0, 2, 5, 10, 20);  // only the resolved value has a part
  ASSERT_TRUE(entries.Load(env.source));
  ::test::CustomAppearanceFake custom;
  custom.resolveParts = [](CCharaLookRecord* copy) { copy->bytes[3] = 5; };
  g_BattleWorldServices.customAppearance = &custom;
  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateFromCustomRecord(&record, false, 0));
  EXPECT_EQ(visual.modelSet->partCount, 2u);
  EXPECT_EQ(record.bytes[3], 4);
}

// Every part but the body takes its record's colour row in its colour
// records: a private copy's own, and the data's when the part uses it as
// it is; a mesh without a colour-controlled shader keeps its colours.
TEST_F(CustomVisualBuildTest, CustomColoursGoToThePartsColourRecordsNotTheBodys) {
  // A part with one mesh of two submeshes over one list: "ccrACol" and
  // "ccrMCol", four floats of 0.5 each.
  fx::RigSpec spec = fx::RigChain(2, 0.5f);
  spec.inverseBinds = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  spec.palettes = {{{0, 0, 0}}};
  spec.meshes = {fx::RigMesh{0, {0, 0}}};
  // Writes a word low byte first, whatever the byte order of the host.
  auto put32 = [&](u32 w) {
    for (u32 b = 0; b < 4; ++b) spec.parameterSet.push_back(static_cast<u8>(w >> (8 * b)));
  };
  put32(2);
  for (const char* name : {"ccrACol", "ccrMCol"}) {
    // The record's size is the sum of a 16-byte head, 8 bytes of name and four floats: 40 bytes.
    put32(16 + 8 + 16);
    put32(8);
    put32(0);
    put32(3 | 1u << 16);  // type 3, one value
    // Each name has seven letters, so the eighth byte copied is its terminating zero; the strcmp
    // further down needs it.
    for (u32 c = 0; c < 8; ++c) spec.parameterSet.push_back(static_cast<u8>(name[c]));
    for (u32 k = 0; k < 4; ++k) put32(0x3F000000);
  }
  orgl::CModelData* coat = m_rig.LoadModel(spec);
  ASSERT_NE(coat, nullptr);
  // Confirms that the bytes built by hand were taken as one parameter list before anything is
  // concluded from its colours.
  ASSERT_EQ(coat->GetParameterSets().count, 1u);
  record.bytes[3] = 4;   // slot 2
  record.bytes[48] = 6;  // slot 8
  record.bytes[64] = 9;  // grey row
  record.bytes[65] = 2;  // skin row
  Part(0, 2, 4, 10, 20);
  Part(1, 8, 6, 11, 30);
  m_res.partModels[10 + 431] = coat;
  // Both slots get the same data, so slot 2 uses the coat as it is and slot 8 gets a copy. One
  // visual covers both kinds of colour target.
  m_res.partModels[11 + 431] = coat;
  ASSERT_TRUE(entries.Load(env.source));
  // Static, so that the capture-free callback below can read it. It is assigned separately because
  // a static initialiser would run once and leave the last run's value.
  static bool s_colourControlled;
  s_colourControlled = true;
  ::test::CustomAppearanceFake custom;
  // Makes each colour tell where it came from: byte 64 times 10 plus the colour's index. With 9 in
  // the byte, colours 0, 1 and 2 are 90, 91 and 92.
  custom.colourRow = [](const orgl::S_MODEL_MESH&, const CCharaLookRecord& r, f32 colours[3][4]) {
    for (u32 k = 0; k < 3; ++k)
      for (u32 c = 0; c < 4; ++c) colours[k][c] = static_cast<f32>(r.bytes[64] * 10 + k);
    return s_colourControlled;
  };
  g_BattleWorldServices.customAppearance = &custom;
  // Looks a colour record up by name and returns its four floats, or an empty vector when there is
  // no list or no such name, so a missing record fails the comparison and is not read.
  auto colour = [](const orgl::CModelData* data, const char* name) {
    const auto& lists = data->GetParameterSets();
    if (lists.count == 0) return std::vector<f32>{};
    const orgl::S_MODEL_PARAMETER_SET* list = lists.items[0];
    for (u32 r = 0; r < list->count; ++r) {
      const orgl::S_MODEL_PARAMETER& p = const_cast<orgl::S_MODEL_PARAMETER_SET*>(list)->Records()[r];
      if (std::strcmp(p.name, name) == 0) return std::vector<f32>(static_cast<const f32*>(p.data),
                                                                  static_cast<const f32*>(p.data) + 4);
    }
    return std::vector<f32>{};
  };
  {
    CCharaVisual visual;
    ASSERT_TRUE(visual.CreateFromCustomRecord(&record, false, 0));
    const CCharaModelSet& set = *visual.modelSet;
    ASSERT_EQ(set.partCount, 3u);
    ASSERT_NE(set.parts[2]->modelData, coat) << "the second user has a copy";
    for (const orgl::CModelData* data : {set.parts[1]->modelData, set.parts[2]->modelData}) {
      // The fourth component keeps the 0.5 from the data: the row replaces red, green and blue and
      // leaves alpha alone.
      EXPECT_EQ(colour(data, "ccrACol"), (std::vector<f32>{91, 91, 91, 0.5f})) << "colour 1, three components";
      EXPECT_EQ(colour(data, "ccrMCol"), (std::vector<f32>{90, 90, 90, 0.5f})) << "colour 0";
    }
    visual.Release();
  }
  // Not colour-controlled: the copy keeps the data's colours.
  s_colourControlled = false;
  record.bytes[64] = 1;
  {
    CCharaVisual visual;
    ASSERT_TRUE(visual.CreateFromCustomRecord(&record, false, 0));
    const orgl::CModelData* copy = visual.modelSet->parts[2]->modelData;
    ASSERT_NE(copy, coat);
    EXPECT_EQ(colour(copy, "ccrMCol"), colour(coat, "ccrMCol"));
    // Byte 64 is 1 now, so colour 0 of the row is 1 * 10 + 0 = 10. Finding 10 here would mean the
    // row was written although the callback answered false.
    EXPECT_NE(colour(copy, "ccrMCol")[0], 10.0f);
    visual.Release();
  }
  g_BattleWorldServices.customAppearance = nullptr;
  // The resource table holds bare pointers to the coat, so they go before its last reference does.
  m_res.partModels.clear();
  orgl::ReleaseResourceRef(coat);
}

// Two refusals on one visual: a body model that is not offered, and no record at all. Neither may
// leave a set on the visual or anything taken from the pools.
TEST_F(CustomVisualBuildTest, ARefusedCustomCreationKeepsNothing) {
  ASSERT_TRUE(entries.Load(env.source));
  CCharaVisual visual;
  record.bytes[0] = 9;  // model 841: not loaded
  EXPECT_FALSE(visual.CreateFromCustomRecord(&record, false, 0));
  EXPECT_FALSE(visual.CreateFromCustomRecord(nullptr, false, 0));
  EXPECT_EQ(visual.modelSet, nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// A field item has no pose buffer; its bone matrices are carved out of the frame's arena on each
// update. The test checks that the part's matrices lie in the part of the arena used so far, and
// that Release returns the set.
TEST_F(CharaVisualBuildTest, AFieldItemTakesItsMatrixBufferFromTheArenaAndGivesItsSetBackWithTheRecord) {
  // Kind 4: model 362 with texture entry 358.
  m_res.models[362] = {{m_body, m_part}, {}};
  m_res.textureIds = {358};
  std::vector<u8> storage(64 << 10);
  // The arena starts with nothing used. `used` grows as matrices are reserved, so storage.data() +
  // arena.used is the end of the reserved range.
  orgl::S_FRAME_BUFFER arena{storage.data(), 0, storage.size()};

  CFieldItem item;
  ASSERT_TRUE(item.Init(4, {10.0f, 0.0f, 20.0f, 1.0f}, 0x9, true));
  ASSERT_NE(item.modelSet, nullptr);
  EXPECT_EQ(item.modelSet->partCount, 2u);
  EXPECT_EQ(item.modelSet->drawTag, 0x9u);
  // Two models and no pose buffer: the item's parts have no second instances and the set no joint
  // map.
  EXPECT_EQ(Taken(), (std::vector<u32>{2, 1, 0}));

  EXPECT_EQ(item.Update(0.25f, true, &arena), 1u);
  const CGameCharaModel* part = item.modelSet->parts[1];
  const u8* matrices = reinterpret_cast<const u8*>(part->boneMatrices);
  ASSERT_NE(matrices, nullptr);
  EXPECT_GE(matrices, storage.data());
  EXPECT_LT(matrices, storage.data() + arena.used);
  // The reservation holds at least one matrix more than the part's local bones.
  EXPECT_GE(arena.used, (orgl::GetLocalBoneCount(*part) + 1) * sizeof(orgl::S_FLOAT_MATRIX44));
  // The set stands where the item floats.
  EXPECT_EQ(item.modelSet->blocks[0].root.m[3][1], item.world.m[3][1]);

  item.Release();
  EXPECT_EQ(item.modelSet, nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));

  // No textures for the item: refused, nothing kept.
  m_res.textureIds.clear();
  // Uses the item that was just released, so this also shows that a released item can be
  // initialised again and refused without trouble.
  EXPECT_FALSE(item.Init(4, {0.0f, 0.0f, 0.0f, 1.0f}, 0, true));
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// With a palette on the mesh, drawing picks its matrices by bone index. The test makes sure they
// come from the arena block reserved in this update and not from the set's pooled joints, which
// nobody poses for an item.
TEST_F(CharaVisualBuildTest, AFieldItemWithAPaletteIsDrawnFromTheBonesItTookThisFrame) {
  // Kind 4's part with a joint palette (one entry, its one bone) on a mesh.
  fx::RigSpec spec = fx::RigChain(1);
  spec.inverseBinds = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  spec.palettes = {{{0, 0, 0}}};
  spec.meshes = {fx::RigMesh{0, {0}}};
  orgl::CModelData* skinned = m_rig.LoadModel(spec);
  ASSERT_NE(skinned, nullptr);
  m_res.models[362] = {{m_body, skinned}, {}};
  m_res.textureIds = {358};
  std::vector<u8> storage(64 << 10);
  orgl::S_FRAME_BUFFER arena{storage.data(), 0, storage.size()};

  CFieldItem item;
  ASSERT_TRUE(item.Init(4, {10.0f, 0.0f, 20.0f, 1.0f}, 0, true));
  // The pooled set's own joints, which nothing poses for an item.
  std::vector<orgl::S_FLOAT_MATRIX44> unposed(8);
  // Points the set and, through the next call, its parts at zeroed matrices. An update that failed
  // to replace them would leave the draw mesh reading from here, outside the arena range checked
  // below.
  item.modelSet->poseView.jointMatrices = unposed.data();
  ShareJointMatrices(item.modelSet);
  EXPECT_EQ(item.Update(0.25f, true, &arena), 1u);
  const CGameCharaModel& part = *item.modelSet->parts[1];
  ASSERT_NE(part.paletteOutput, nullptr);
  SDrawMesh mesh;
  BuildPartDrawMesh(part, &mesh);
  const auto* drawn = reinterpret_cast<const u8*>(mesh.meshData[0]);
  EXPECT_GE(drawn, storage.data());
  EXPECT_LT(drawn, storage.data() + arena.used);
  EXPECT_EQ(reinterpret_cast<const orgl::S_FLOAT_MATRIX44*>(drawn), part.boneMatrices);
  // No palette index reaches past the bones the part reserved.
  EXPECT_EQ(mesh.boneCounts[0], orgl::GetLocalBoneCount(part));
  // The item goes before the data it draws; ReleaseResourceRef then gives back the test's own
  // reference.
  item.Release();
  orgl::ReleaseResourceRef(skinned);
}

// A prop takes its place from a matrix it is created with. The followed matrix has x 7 and y 0, so
// the block's root must show 7, and a y of 5 from the model's own offset.
TEST_F(CharaVisualBuildTest, APropModelFollowsItsMatrixAndGivesItsSetBack) {
  m_res.models[288] = {{m_body, m_part}, {}};
  m_res.textureIds = {288};
  std::vector<u8> storage(64 << 10);
  orgl::S_FRAME_BUFFER arena{storage.data(), 0, storage.size()};
  orgl::S_FLOAT_MATRIX44 followed = orgl::kIdentityMatrix;
  followed.m[3][0] = 7.0f;

  CPropModel prop;
  // The matrix is handed over by address, so `followed` has to stay in scope while the prop is
  // updated.
  ASSERT_TRUE(prop.Create(288, &followed, 0, 1.0f));
  ASSERT_NE(prop.modelSet, nullptr);
  EXPECT_EQ(prop.Update(&arena), 1u);
  EXPECT_EQ(prop.modelSet->blocks[1].root.m[3][0], 7.0f);
  EXPECT_EQ(prop.modelSet->blocks[1].root.m[3][1], 5.0f);  // model 288 sits higher
  EXPECT_GT(arena.used, 0u);
  prop.Release();
  EXPECT_EQ(prop.modelSet, nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  // Model 300 is not offered; the prop that was just released must refuse it and stay empty.
  EXPECT_FALSE(prop.Create(300, &followed, 0, 1.0f));
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
}

// One switch answers all the load questions. False parks a spawn; setting it to true lets the next
// UpdatePendingSpawn finish it.
class CLoadedWhenTold final : public test::ModelLoadQueriesDefaults {
 public:
  bool IsModelLoaded(u32, u32) override { return loaded; }
  bool AreModelPartsLoaded(u32, u32, u32, u32) override { return loaded; }
  bool RequestCharacter(const void*, u32) override { return loaded; }
  bool loaded = false;
};

// Walks a spawn through its waiting state. While parked, the character exists but holds nothing
// from the pools; after loading it has a full body, and its release returns it.
TEST_F(CharaVisualBuildTest, AParkedSpawnGetsItsBodyModelOnceLoadedAndItsReleaseGivesItBack) {
  CUnitManager units;
  ASSERT_TRUE(units.Init(4));
  g_pUnitManager = &units;
  CLoadedWhenTold queries;
  g_BattleWorldServices.modelQueries = &queries;

  SCharacterSpawnParams p;
  p.model.spawnKind = 0;
  p.model.modelId = kModel;
  p.model.param = 0x77;
  CCharacter* c = units.SpawnCharacter(12, &p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetModel(), nullptr) << "parked while its model loads";
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));

  queries.loaded = true;
  // The switch alone changes nothing: the pending spawn is completed by this call.
  c->UpdatePendingSpawn();
  ASSERT_NE(c->m_stateA & kCharaStateAActive, 0u);
  const CCharaModelSet* set = c->GetModel();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->partCount, 2u);
  EXPECT_EQ(set->drawTag, 0x77u);
  EXPECT_NE(set->poseRecord, nullptr);
  EXPECT_EQ(set->flags & (kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2),
            kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2)
      << "not a player's look";
  EXPECT_EQ(Taken(), (std::vector<u32>{3, 1, 1}));
  // Its joint table names the body's named joints, none past them.
  EXPECT_EQ(c->m_jointTable[0], 2);
  // The table takes the body's named joints as skeleton indices, and the slots without a name hold
  // -1 up to the last one.
  EXPECT_EQ(c->m_jointTable[1], 3);
  EXPECT_EQ(c->m_jointTable[2], -1);
  EXPECT_EQ(c->m_jointTable[CCharacter::kJointSlotCount - 1], -1);

  units.ReleaseCharacter(c);
  EXPECT_EQ(c->GetModel(), nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));

  // A model the resources do not hold refuses the spawn and keeps nothing.
  p.model.modelId = kModel + 1;
  // The queries still answer that everything is loaded, so this spawn is not parked: it fails at
  // once when the body cannot be built, and returns null.
  EXPECT_EQ(units.SpawnCharacter(12, &p), nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  EXPECT_EQ(units.GetActiveCount(), 0u);

  g_BattleWorldServices.modelQueries = nullptr;
  g_pUnitManager = nullptr;
}

// Attachments hang on the body's joints, so a parked character must not set them up yet. The class
// and variant from the spawn parameters have to survive the wait and reach the list.
TEST_F(CharaVisualBuildTest, AParkedSpawnTakesItsInitialAttachmentsOnceSetUp) {
  ::test::ScopedAttachmentWorld attachments;
  AttachmentEntry entry;
  entry.slot = 0;
  attachments.table.entries[40] = {entry};
  CUnitManager units;
  ASSERT_TRUE(units.Init(4));
  g_pUnitManager = &units;
  CLoadedWhenTold queries;
  g_BattleWorldServices.modelQueries = &queries;

  SCharacterSpawnParams p;
  p.model.spawnKind = 0;
  p.model.modelId = kModel;
  p.model.modelClass = 40;
  p.model.attachmentVariant = 2;
  CCharacter* c = units.SpawnAiCharacter(&p, 0, 1.0f, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->m_attachments.IsSetUp()) << "parked: no model, no attachments";
  queries.loaded = true;
  c->UpdatePendingSpawn();
  ASSERT_NE(c->GetModel(), nullptr);
  EXPECT_TRUE(c->m_attachments.IsSetUp());
  EXPECT_EQ(c->m_attachments.classId, 40u);
  EXPECT_EQ(c->m_attachments.listVariant, 2u);

  units.ReleaseCharacter(c);
  g_BattleWorldServices.modelQueries = nullptr;
  g_pUnitManager = nullptr;
}

// Two entries, of which one can be built. The failing one keeps its object in the list, empty, so
// the objects still line up with the entries.
TEST_F(CharaVisualBuildTest, AnAttachmentBuildsItsModelSetFromThePoolsAndGivesItBack) {
  ::test::ScopedAttachmentWorld attachments;
  AttachmentEntry entry;
  entry.slot = 2;
  attachments.table.entries[40] = {entry, entry};
  // The key reads class, entry index, variant: class 40, entry 0, and the variant 3 that SetUp is
  // called with.
  attachments.table.modelIds[{40, 0, 3}] = kModel;  // entry 1's model 1401 is not among the resources
  CCharacter owner;
  CAttachmentList list;
  ASSERT_TRUE(list.SetUp(&owner, 40, 3, 0x77));
  CVisualObject* built = list.objects;
  ASSERT_NE(built, nullptr);
  ASSERT_NE(built->modelSet, nullptr);
  EXPECT_EQ(built->modelSet->partCount, 2u);
  EXPECT_EQ(built->modelSet->drawTag, 0x77u) << "the list's model parameter";
  EXPECT_EQ(built->modelSet->rig, nullptr) << "attachments take no rig";
  EXPECT_EQ(built->modelId, static_cast<i16>(kModel));
  // Both entries name slot 2. The slot still points at the first one's set, so the refused entry
  // did not overwrite it.
  EXPECT_EQ(list.slotModels[2], built->modelSet);
  CVisualObject* refused = built->next;
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->modelSet, nullptr) << "a model that cannot be built leaves its object empty";
  EXPECT_EQ(refused->ownerList, nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{3, 1, 1}));
  list.ReleaseAll();
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  // Both objects are back in their pool, the empty one included.
  EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount);
}

// Steps one attachment through its placement rules on a posed body: entry joint and alpha,
// override by state, hiding with the body, and standing in for it. The steps build on each other,
// so each undoes its change before the next.
TEST_F(CharaVisualBuildTest, AttachmentsFollowTheirJointAndAStandInHidesTheBody) {
  SModelPoolSizes sizes = SmallPools();
  sizes.poseBuffers[0] = 2;  // the body and one attachment
  CModelPoolSet pools;
  ASSERT_TRUE(pools.Init(m_heap.Get(), sizes));
  g_pModelPoolSet = &pools;
  ::test::ScopedAttachmentWorld attachments;
  AttachmentEntry entry;
  entry.slot = 0;
  entry.joint = 0;  // logical joint 0: the body's skeleton joint 2
  entry.alpha = 0.5f;
  attachments.table.entries[40] = {entry};
  attachments.table.modelIds[{40, 0, 0}] = kModel;

  CCharacter owner;
  ASSERT_TRUE(owner.m_bodyVisual.CreateFromModelId(kModel, false, false, 0));
  CCharaModelSet& body = *owner.m_bodyVisual.modelSet;
  body.flags |= kModelSetDrawn;
  orgl::S_FLOAT_MATRIX44 bodyJoints[4] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix, orgl::kIdentityMatrix,
                                          orgl::kIdentityMatrix};
  bodyJoints[2].m[3][0] = 10.0f;
  bodyJoints[2].m[3][1] = 20.0f;
  bodyJoints[2].m[3][2] = 30.0f;
  // Replaces the set's joint matrices with an array of the test, so the pose can be set by hand.
  // The pointers are cleared again before the sets go back to their pool.
  body.poseView.jointMatrices = bodyJoints;
  ASSERT_TRUE(owner.m_attachments.SetUp(&owner, 40, 0, 0));
  CVisualObject* object = owner.m_attachments.objects;
  ASSERT_TRUE(object && object->modelSet);
  CCharaModelSet& worn = *object->modelSet;
  std::vector<orgl::S_FLOAT_MATRIX44> wornJoints(std::max(4u, worn.poseView.jointCount));
  worn.poseView.jointMatrices = wornJoints.data();

  owner.UpdateAttachments(1.0f / 60);
  // Held by reference, so the checks after later updates read the new values through the same
  // name.
  const SCharaViewBlock& block = worn.DrawBlock();
  EXPECT_EQ(block.partMask, ~0u);
  EXPECT_FLOAT_EQ(block.root.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(block.root.m[3][1], 20.0f);
  EXPECT_FLOAT_EQ(block.root.m[3][2], 30.0f);
  // The entry's alpha multiplies the body's own, so an attachment on a fading body fades with it.
  EXPECT_FLOAT_EQ(block.colour[0].w, body.DrawBlock().colour[0].w * 0.5f);
  EXPECT_TRUE(block.state & ViewFaded(0)) << "see-through";
  EXPECT_TRUE(worn.flags & kModelSetDrawn);
  EXPECT_FLOAT_EQ(wornJoints[0].m[3][3], 1.0f) << "its joints were built on the attach matrix";

  // In state 4 the placement override puts it on logical joint 1 (skeleton
  // joint 3) at full alpha; state 0 goes back to the entry.
  bodyJoints[3].m[3][0] = -4.0f;
  attachments.table.overrides.assign(32, 0);
  const u8 record[16] = {0, 0, 4, 0xFF, 0, 0, 1, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F};  // key 0, state 4, channel -1
  std::memcpy(attachments.table.overrides.data() + 16, record, sizeof record);
  attachments.table.overrides[0] = 1;
  // The override is chosen by this value: 4 matches the record, and 0 below matches none, which
  // brings the entry's joint back.
  owner.m_execution.phaseValueA = 4;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_FLOAT_EQ(block.root.m[3][0], -4.0f);
  EXPECT_FLOAT_EQ(block.colour[0].w, body.DrawBlock().colour[0].w);
  owner.m_execution.phaseValueA = 0;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_FLOAT_EQ(block.root.m[3][0], 10.0f);

  // A hidden body hides what it wears.
  body.flags &= ~kModelSetDrawn;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_FALSE(worn.flags & kModelSetDrawn);

  // An attachment that stands in for the body hides it while it does.
  body.flags |= kModelSetDrawn;
  // Sets the flag on the live table entry while the object already exists; the next update has to
  // notice it, and notice its removal as well.
  attachments.table.entries[40][0].flags = AttachmentEntry::kFlagStandsInForBody;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_TRUE(owner.m_stateA & kCharaStateAKeepHidden);
  EXPECT_FALSE(body.flags & kModelSetDrawn);
  attachments.table.entries[40][0].flags = 0;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_FALSE(owner.m_stateA & kCharaStateAKeepHidden);
  EXPECT_TRUE(body.flags & kModelSetDrawn);

  body.poseView.jointMatrices = nullptr;
  worn.poseView.jointMatrices = nullptr;
  owner.m_attachments.ReleaseAll();
  owner.m_bodyVisual.Release();
  EXPECT_EQ(pools.GetActiveModelSetCount(), 0u);
  EXPECT_EQ(pools.GetActiveModelCount(), 0u);
  g_pModelPoolSet = &m_pools;
}

// An owner of pools of its own whose body (model kModel, drawn, on identity
// joints) wears class 40's attachments (entries as the test puts them, each
// of model kModel) once `Wear` runs; the first object's joints are its own.
struct SWearingOwner {
  // `previous` is read in the initialiser list, before the body of the constructor replaces the
  // global. The pools are sized for one body and the given number of attachments, with four models
  // allowed for each and one pose buffer each.
  SWearingOwner(orgl::IMemoryAllocator* heap, u32 model, u32 objects) : modelId(model), previous(g_pModelPoolSet) {
    SModelPoolSizes sizes = SmallPools();
    sizes.poseBuffers[0] = 1 + objects;
    sizes.models = 4 + 4 * objects;
    sizes.modelSets = 1 + objects;
    ok = pools.Init(heap, sizes);
    g_pModelPoolSet = &pools;
    for (auto& j : bodyJoints) j = orgl::kIdentityMatrix;
  }
  // The joint arrays are members here, so the sets drop their pointers to them first. The
  // attachments go before the body they are worn on, and the global changes back last, after the
  // releases.
  ~SWearingOwner() {
    if (owner.m_bodyVisual.modelSet) owner.m_bodyVisual.modelSet->poseView.jointMatrices = nullptr;
    if (worn) worn->poseView.jointMatrices = nullptr;
    owner.m_attachments.ReleaseAll();
    owner.m_bodyVisual.Release();
    g_pModelPoolSet = previous;
  }
  // False when the body or the attachments cannot be built.
  bool Wear() {
    // Order matters: the body must stand with its joints in place before SetUp hangs attachments
    // on it. A false return may leave some of this done, which the destructor takes into account.
    if (!ok || !owner.m_bodyVisual.CreateFromModelId(modelId, false, false, 0)) return false;
    body = owner.m_bodyVisual.modelSet;
    body->flags |= kModelSetDrawn;
    body->poseView.jointMatrices = bodyJoints;
    if (!owner.m_attachments.SetUp(&owner, 40, 0, 0) || !owner.m_attachments.objects) return false;
    worn = owner.m_attachments.objects->modelSet;
    if (!worn) return false;
    wornJoints.resize(std::max(4u, worn->poseView.jointCount));
    worn->poseView.jointMatrices = wornJoints.data();
    return true;
  }
  u32 modelId;
  CModelPoolSet* previous;
  CModelPoolSet pools;
  bool ok = false;
  ::test::ScopedAttachmentWorld attachments;
  // Declared after the pools and the attachment world, so it is destroyed before them.
  CCharacter owner;
  CCharaModelSet* body = nullptr;
  CCharaModelSet* worn = nullptr;
  orgl::S_FLOAT_MATRIX44 bodyJoints[4];
  std::vector<orgl::S_FLOAT_MATRIX44> wornJoints;
};

// An attachment of a class with a motion table plays its descriptor's
// default motion at the body's motion time (the bind pose without a table,
// without a channel or with a default past the table); the time is clamped
// short of the motion's end.
TEST_F(CharaVisualBuildTest, AnAttachmentPlaysItsClassMotionInStepWithTheBody) {
  SWearingOwner o(m_heap.Get(), kModel, 1);
  AttachmentEntry entry;
  entry.slot = 0;
  entry.joint = 0;  // the body's skeleton joint 2
  entry.channel = 0;
  entry.defaultMotion = 1;
  o.attachments.table.entries[40] = {entry};
  o.attachments.table.modelIds[{40, 0, 0}] = kModel;
  // Motion 1 carries joint 0 from x 10 to x 40 over its second (30 frames).
  ::test::MotionHeap motions;
  fx::A2gFile swing;
  swing.frameCount = 30;
  swing.tracks = {{0, {{1, {0}, {::test::RampKey({10.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f})}}}}};
  // Entry 0 stays empty; the descriptor's default motion is 1, so the table needs two entries to
  // reach it.
  MotionEntry table[2] = {};
  table[1].motion = {motions.Load(swing), 0};
  table[1].length = 1.0f;
  ASSERT_TRUE(o.Wear());
  CAttachmentList& list = o.owner.m_attachments;
  EXPECT_EQ(list.classMotionTable, nullptr) << "no class row names a table here";
  CCharaModelSet& body = *o.body;
  CCharaModelSet& worn = *o.worn;
  CCharacter& owner = o.owner;
  std::vector<orgl::S_FLOAT_MATRIX44>& wornJoints = o.wornJoints;
  ::test::ScopedAttachmentWorld& attachments = o.attachments;
  // Moves the body's clock, runs one update and returns the x of the attachment's root joint. The
  // body's joints are identity, so any x beyond the bind value comes from the motion.
  const auto rootX = [&](f32 bodyTime) {
    body.channels[0].frame = bodyTime;
    owner.UpdateAttachments(1.0f / 60);
    return wornJoints[0].m[3][0];
  };
  const f32 bind = rootX(0.25f);
  list.classMotionTable = table;
  list.classMotionCount = 2;
  const f32 early = rootX(0.25f), late = rootX(0.75f);
  // The ramp covers 30 units in one second: 10 + 0.25 * 30 = 17.5, and at 0.75 it is 32.5.
  EXPECT_NEAR(early, 17.5f, 1e-3f);
  EXPECT_NEAR(late, 32.5f, 1e-3f) << "the weapon moves with the body's time";
  EXPECT_EQ(worn.channels[0].motion, &table[1].motion);
  EXPECT_FLOAT_EQ(worn.channels[0].endFrame, 1.0f);
  EXPECT_NEAR(rootX(3.0f), 40.0f, 1e-3f) << "held at the motion's end";
  // The body's time of 3.0 lies past the motion's length of 1.0. The frame is clamped to just
  // under it, so the pose stays at the end instead of running out or wrapping to the start.
  EXPECT_LT(worn.channels[0].frame, 1.0f);

  // With a count of 1, index 1 is out of range even though the array still has it; the count alone
  // sets the limit, and the bind pose comes back.
  list.classMotionCount = 1;  // the default lies past the table
  EXPECT_NEAR(rootX(0.75f), bind, 1e-3f);
  list.classMotionCount = 2;
  attachments.table.entries[40][0].channel = -1;  // the object plays no motion
  EXPECT_NEAR(rootX(0.75f), bind, 1e-3f);
}

// Beside a hidden body an attachment keeps still, unless the resource
// manager's keep bits or the owner's state A bit 55 keep it updating (shown
// nowhere); a parrying owner's armour piece (joint 21) shows only while it
// has armour; model 319 draws with the stage's extra resource.
TEST_F(CharaVisualBuildTest, KeptAttachmentsUpdateBehindAHiddenBodyAndTheArmourPieceFollowsTheArmour) {
  SWearingOwner o(m_heap.Get(), kModel, 2);
  AttachmentEntry entry;
  entry.slot = 0;
  entry.joint = 0;
  AttachmentEntry armour = entry;
  armour.slot = 1;
  armour.joint = 21;
  ::test::ScopedAttachmentWorld& attachments = o.attachments;
  attachments.table.entries[40] = {entry, armour};
  attachments.table.modelIds[{40, 0, 0}] = kModel;
  attachments.table.modelIds[{40, 1, 0}] = kModel;
  ::test::ResourceFlagWordFake flagWord;
  g_BattleWorldServices.resourceFlags = &flagWord;
  ASSERT_TRUE(o.Wear());
  CCharacter& owner = o.owner;
  CCharaModelSet& body = *o.body;
  CCharaModelSet& worn = *o.worn;
  CCharaModelSet& plate = *owner.m_attachments.objects->next->modelSet;

  body.flags &= ~kModelSetDrawn;
  // A marker: an update writes ~0 here, so a mask that is still 0 proves the attachment was
  // skipped. It is set again before each check below.
  worn.DrawBlock().partMask = 0;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_EQ(worn.DrawBlock().partMask, 0u) << "kept still";
  // Either bit is enough alone, so each is tried without the other.
  for (const u32 flags : {(1u << 8), (1u << 9)}) {
    flagWord.word = flags;
    worn.DrawBlock().partMask = 0;
    owner.UpdateAttachments(1.0f / 60);
    EXPECT_EQ(worn.DrawBlock().partMask, ~0u) << "kept updating";
    // Being updated and being drawn are separate: the attachment keeps its state current behind a
    // hidden body but is not shown.
    EXPECT_FALSE(worn.flags & kModelSetDrawn) << "shown nowhere";
  }
  flagWord.word = 0;
  owner.m_stateA |= kCharaStateAKeepAttachments;
  worn.DrawBlock().partMask = 0;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_EQ(worn.DrawBlock().partMask, ~0u);
  owner.m_stateA &= ~kCharaStateAKeepAttachments;

  body.flags |= kModelSetDrawn;
  owner.m_kindFlags |= kCharaKindParries;
  owner.m_hits.armourPoints = 0;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_FALSE(plate.flags & kModelSetDrawn) << "no armour: the piece is gone";
  // The rule touches the piece on joint 21 alone; the attachment on joint 0 stays visible with no
  // armour left.
  EXPECT_TRUE(worn.flags & kModelSetDrawn);
  owner.m_hits.armourPoints = 30;
  owner.UpdateAttachments(1.0f / 60);
  EXPECT_TRUE(plate.flags & kModelSetDrawn);
  g_BattleWorldServices.resourceFlags = nullptr;

  // A new attachment hides at once while bit 17 of the flag word is set.
  owner.m_attachments.ReleaseAll();
  flagWord.word = kResourceFlagHideNewAttachments;
  g_BattleWorldServices.resourceFlags = &flagWord;
  ASSERT_TRUE(owner.m_attachments.SetUp(&owner, 40, 0, 0));
  EXPECT_FALSE(owner.m_attachments.flags & CAttachmentList::kFlagShown);
  g_BattleWorldServices.resourceFlags = nullptr;
  flagWord.word = 0;
  owner.m_attachments.ReleaseAll();

  // Model 319 takes the stage's extra resource as its parts' draw resource.
  static CHeldResource s_extra;
  test::BattleWorldGraphicsFake graphics;
  graphics.extraResource = &s_extra;
  g_BattleWorldServices.graphics = &graphics;
  m_res.models[kStageResourceAttachmentModel] = m_res.models[kModel];
  // The model is offered under a second id with the same parts, and its textures have to be listed
  // too, or the creation would be refused.
  m_res.textureIds.push_back(kStageResourceAttachmentModel);
  attachments.table.entries[40] = {entry};
  attachments.table.modelIds[{40, 0, 0}] = kStageResourceAttachmentModel;
  ASSERT_TRUE(owner.m_attachments.SetUp(&owner, 40, 0, 0));
  ASSERT_NE(owner.m_attachments.objects->modelSet, nullptr);
  EXPECT_EQ(owner.m_attachments.objects->modelSet->sharedDrawResource, &s_extra);
  g_BattleWorldServices.graphics = nullptr;
  o.worn = nullptr;  // its object went with the attachments made again
}

// Drives an attachment list's afterimage by hand: build, refresh, update without and with a copy,
// drop. Both objects get joint arrays of the test, so whether a pose was copied can be read off
// directly.
TEST_F(CharaVisualBuildTest, AnAfterimageCopiesTheAttachmentsPoseOnceAndFollowsNoLaterPose) {
  SModelPoolSizes sizes = SmallPools();
  sizes.poseBuffers[0] = 2;  // the attachment and its afterimage
  CModelPoolSet pools;
  ASSERT_TRUE(pools.Init(m_heap.Get(), sizes));
  g_pModelPoolSet = &pools;
  ::test::ScopedAttachmentWorld attachments;
  attachments.table.entries[40] = {AttachmentEntry{}};
  attachments.table.modelIds[{40, 0, 0}] = kModel;
  CCharacter owner;
  CAttachmentList& list = owner.m_attachments;
  ASSERT_TRUE(list.SetUp(&owner, 40, 0, 0));
  ASSERT_TRUE(list.objects && list.objects->modelSet);
  CCharaModelSet& main = *list.objects->modelSet;
  orgl::S_FLOAT_MATRIX44 mainJoints[4] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix, orgl::kIdentityMatrix,
                                          orgl::kIdentityMatrix};
  main.poseView.jointMatrices = mainJoints;
  main.poseView.jointCount = 4;
  main.flags |= kModelSetDrawn;
  main.DrawBlock().partMask = 0x3;

  list.BuildAfterimage(2);
  ASSERT_TRUE(list.afterimageObjects && list.afterimageObjects->modelSet);
  CCharaModelSet& after = *list.afterimageObjects->modelSet;
  EXPECT_FALSE(after.flags & kModelSetDrawn) << "no body drawn: no afterimage drawn";
  for (const SCharaViewBlock& b : after.blocks) EXPECT_EQ(b.partMask, kAllPartsShown) << "every part shows";
  // Zeroed, so that a matrix nobody copied cannot be mistaken for a copied one.
  orgl::S_FLOAT_MATRIX44 afterJoints[4] = {};
  after.poseView.jointMatrices = afterJoints;
  after.poseView.jointCount = 4;

  // The refresh copies the pose once and shows the afterimage.
  mainJoints[1].m[3][0] = 5.0f;
  // The second call finds the afterimage already there and refreshes it; `after` still refers to
  // the same set.
  list.BuildAfterimage(2);
  EXPECT_TRUE(after.flags & kModelSetDrawn);
  EXPECT_FLOAT_EQ(afterJoints[1].m[3][0], 5.0f);

  // Later poses are not followed while the copy test says no.
  mainJoints[1].m[3][0] = 9.0f;
  const f32 colour[3] = {0.2f, 0.4f, 0.6f};
  // The last two values form the copy test. With 1.0 and 0.0 the second is not greater, so the
  // joint stays at 5 although the main one has moved to 9.
  list.UpdateAfterimage(colour, 0.5f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(afterJoints[1].m[3][0], 5.0f);
  const SCharaViewBlock& block = after.DrawBlock();
  // Visibility is not held back with the pose: the main object's mask of two parts arrives even
  // without a copy.
  EXPECT_EQ(block.partMask, 0x3u);
  EXPECT_FLOAT_EQ(block.colour[0].y, 0.4f);
  EXPECT_FLOAT_EQ(block.colour[1].w, 0.5f);
  EXPECT_TRUE(block.state & kViewStateHideSecond);
  list.UpdateAfterimage(colour, 0.5f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(afterJoints[1].m[3][0], 9.0f) << "b > a copies the pose";
  for (u32 j = 0; j < 4; ++j) EXPECT_EQ(std::memcmp(&afterJoints[j], &mainJoints[j], sizeof afterJoints[j]), 0) << j;
  ASSERT_NE(after.parts[0], nullptr);
  EXPECT_EQ(after.parts[0]->boneMatrices, afterJoints) << "the body model's bones are the copied pose";
  EXPECT_EQ(after.DrawBlock().partMask, main.DrawBlock().partMask) << "the main object's parts show";

  // Dropped without release: detached and nothing shown.
  list.DropAfterimage(0);
  EXPECT_EQ(after.DrawBlock().partMask, 0u);
  list.UpdateAfterimage(colour, 0.5f, 0.0f, 1.0f);
  EXPECT_EQ(after.DrawBlock().partMask, 0u) << "a detached afterimage shows nothing";

  // The local arrays are about to go out of scope; a pooled set must not keep pointers into them.
  main.poseView.jointMatrices = nullptr;
  after.poseView.jointMatrices = nullptr;
  list.ReleaseAll();
  EXPECT_EQ(pools.GetActiveModelSetCount(), 0u);
  EXPECT_EQ(pools.GetActiveModelCount(), 0u);
  g_pModelPoolSet = &m_pools;
}

// Times the character's afterimage with steps of 0.05, 0.05, 0.06 and 0.4 against an interval of
// 0.1 and a duration of 0.5. A value in the body's root joint marks which pose was copied last.
TEST_F(CharaVisualBuildTest, TheAfterimageCopiesTheBodyEachIntervalAndGoesBackAfterItsDuration) {
  SModelPoolSizes sizes = SmallPools();
  sizes.poseBuffers[0] = 2;  // the body and its afterimage
  CModelPoolSet pools;
  ASSERT_TRUE(pools.Init(m_heap.Get(), sizes));
  g_pModelPoolSet = &pools;
  CCharacter c;
  c.m_spawnParams.model.modelId = kModel;
  ASSERT_TRUE(c.m_bodyVisual.CreateFromModelId(kModel, false, false, 0));
  CCharaModelSet& body = *c.m_bodyVisual.modelSet;
  std::vector<orgl::S_FLOAT_MATRIX44> bodyJoints(std::max(4u, body.poseView.jointCount), orgl::kIdentityMatrix);
  body.poseView.jointMatrices = bodyJoints.data();

  const orgl::S_FLOAT_VECTOR4 blue{0.3f, 0.7f, 1.0f, 1.0f};
  c.StartAfterimage(0.5f, 0.1f, 0.7f, 0.5f, &blue, 1, 40);
  EXPECT_EQ(c.m_afterimageVisual.modelSet, nullptr) << "not active: no afterimage";
  c.m_stateA |= kCharaStateAActive;
  c.StartAfterimage(0.5f, 0.1f, 0.7f, 0.5f, &blue, 1, 40);
  ASSERT_NE(c.m_afterimageVisual.modelSet, nullptr) << "made like the body";
  CCharaModelSet& after = *c.m_afterimageVisual.modelSet;
  EXPECT_EQ(c.m_afterimage.preset, 5u) << "presets from 18 take 5";
  std::vector<orgl::S_FLOAT_MATRIX44> afterJoints(bodyJoints.size());
  // A buffer apart from the body's, so a held pose can be told from the live one.
  after.poseView.jointMatrices = afterJoints.data();
  after.flags |= kModelSetDrawn;

  // The first step copies at once; the next copy waits for the interval.
  bodyJoints[0].m[3][0] = 7.0f;
  c.UpdateVisualState(0.05f);
  EXPECT_FLOAT_EQ(afterJoints[0].m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(after.DrawBlock().colour[0].x, 0.3f);
  EXPECT_FLOAT_EQ(after.DrawBlock().colour[0].w, 0.5f) << "full opacity times 0.5 right after a copy";
  bodyJoints[0].m[3][0] = 8.0f;
  c.UpdateVisualState(0.05f);
  EXPECT_FLOAT_EQ(afterJoints[0].m[3][0], 7.0f);
  EXPECT_LT(after.DrawBlock().colour[0].w, 0.5f) << "fading towards the next copy";
  // The second step left 0.05 since the copy, below the interval. This one makes it 0.11, so the
  // pose is copied again and the 8 arrives.
  c.UpdateVisualState(0.06f);
  EXPECT_FLOAT_EQ(afterJoints[0].m[3][0], 8.0f);

  // Past the duration the afterimage goes back to the pools.
  after.poseView.jointMatrices = nullptr;
  // The steps add up to 0.56, past the duration of 0.5. The set goes back to the pool during this
  // call, which is why its joint pointer was cleared beforehand.
  c.UpdateVisualState(0.4f);
  EXPECT_EQ(c.m_afterimageVisual.modelSet, nullptr);
  body.poseView.jointMatrices = nullptr;
  c.m_bodyVisual.Release();
  EXPECT_EQ(pools.GetActiveModelSetCount(), 0u);
  EXPECT_EQ(pools.GetActiveModelCount(), 0u);
  g_pModelPoolSet = &m_pools;
}

// Follows the afterimage's clock and visibility through the state bits. The duration of 5 is far
// above the steps of 0.25, so any hiding comes from a bit and not from time running out.
TEST_F(CharaVisualBuildTest, TheVisualStateHidesTheAfterimageOnRequestAndKeepsTheTrailLookRunning) {
  SModelPoolSizes sizes = SmallPools();
  sizes.poseBuffers[0] = 2;
  CModelPoolSet pools;
  ASSERT_TRUE(pools.Init(m_heap.Get(), sizes));
  g_pModelPoolSet = &pools;
  CCharacter c;
  c.m_spawnParams.model.modelId = kModel;
  c.m_stateA |= kCharaStateAActive;
  ASSERT_TRUE(c.m_bodyVisual.CreateFromModelId(kModel, false, false, 0));
  c.StartAfterimage(5.0f, 0.1f, 0.0f, 1.0f, nullptr, 1, 0);
  ASSERT_NE(c.m_afterimageVisual.modelSet, nullptr);
  CCharaModelSet& after = *c.m_afterimageVisual.modelSet;
  after.flags |= kModelSetDrawn;
  c.UpdateVisualState(0.25f);
  EXPECT_FLOAT_EQ(c.m_afterimage.elapsed, 0.25f) << "shown: its time runs";

  // Bit 39 hides it once and is cleared; hidden, its time stands at 0.
  c.m_stateB |= kCharaStateBAfterimageStop;
  // Bit 39 is a request: the update acts on it and clears it, so it works for one call.
  c.UpdateVisualState(0.25f);
  EXPECT_FALSE(c.m_stateB & kCharaStateBAfterimageStop);
  EXPECT_FALSE(after.flags & kModelSetDrawn);
  EXPECT_FLOAT_EQ(c.m_afterimage.elapsed, 0.0f);

  // The trail look starts it again every frame in the dark blue preset look.
  c.m_stateA |= kCharaStateATrailLook;
  c.UpdateVisualState(0.25f);
  EXPECT_TRUE(after.flags & kModelSetDrawn);
  // The trail look overwrites the values given to StartAfterimage, so the 5.0 and 0.1 from above
  // are gone.
  EXPECT_FLOAT_EQ(c.m_afterimage.duration, 100.0f);
  EXPECT_FLOAT_EQ(c.m_afterimage.interval, 7.0f / 60.0f);
  EXPECT_FLOAT_EQ(c.m_afterimage.colour.z, 0.2f);
  EXPECT_EQ(c.m_afterimage.preset, 5u);
  // Outside an attack it is hidden and shown again in the same frame:
  // its time never runs.
  c.UpdateVisualState(0.25f);
  EXPECT_TRUE(after.flags & kModelSetDrawn);
  EXPECT_FLOAT_EQ(c.m_afterimage.elapsed, 0.0f);
  // Attacking without a held combo the trail runs on its own.
  c.m_stateC |= kCharaStateCAttackState;
  c.UpdateVisualState(0.25f);
  EXPECT_TRUE(after.flags & kModelSetDrawn);

  c.m_afterimageVisual.Release();
  c.m_bodyVisual.Release();
  EXPECT_EQ(pools.GetActiveModelSetCount(), 0u);
  g_pModelPoolSet = &m_pools;
}

TEST_F(CharaVisualBuildTest, ASpawnedBodyLinksItsSkeletonAndItsLookAtBones) {
  CUnitManager units;
  ASSERT_TRUE(units.Init(4));
  g_pUnitManager = &units;
  // Logical joints 193 (link), 209 and 195 (look-at) are named; 194 and the
  // other look-at joints are not (65535).
  std::vector<u32> named(211, 0xFFFFu);
  // The index is the logical joint and the value the skeleton joint. Three names are filled in, so
  // the fallback for a missing link and the -1 of a missing look-at joint both show up.
  named[193] = 3;
  named[209] = 1;
  named[195] = 2;
  m_res.models[kModel].named = named;

  SCharacterSpawnParams p;
  p.model.spawnKind = 0;  // in the campaign: kind flag 22, the look-at
  p.model.modelId = kModel;
  CCharacter* c = units.SpawnCharacter(12, &p);
  ASSERT_NE(c, nullptr);
  const CCharaModelSet* set = c->GetModel();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(c->m_linkJoints[0], 3);
  EXPECT_EQ(c->m_linkJoints[1], 2) << "194 is not named: joint 2";
  EXPECT_NE(c->m_kindFlags & kCharaKindLookAt, 0u);
  struct Controller {
    u32 record;
    i16 joint;
  };
  // Record 0 takes its bone from logical joint 209 and record 2 from 195. The controllers without
  // a named joint are set up all the same, with bone -1 and their flags set.
  for (const Controller& k : {Controller{0, 1}, Controller{1, -1}, Controller{2, 2}, Controller{3, -1},
                              Controller{6, -1}, Controller{7, -1}, Controller{8, -1}}) {
    SCOPED_TRACE(k.record);
    EXPECT_EQ(c->m_poseAdjust.boneOverrides[k.record].boneIndex, k.joint);
    EXPECT_EQ(c->m_poseAdjust.boneOverrides[k.record].flags & 0x61u, 0x61u);
  }
  EXPECT_EQ(c->m_poseAdjust.boneOverrides[4].flags, 0u) << "records 4, 5 and 9 are no controllers";
  // The joint map's records start from zero; the pose step fills them.
  const SPoseBuffer* map = set->poseRecord;
  ASSERT_NE(map, nullptr);
  // Both halves of the buffer are compared over its whole capacity, not just over the joints this
  // body has, so leftovers of an earlier user would show.
  const std::vector<u8> zero(sizeof(PoseJoint) * map->capacity, 0);
  EXPECT_EQ(std::memcmp(map->stored, zero.data(), zero.size()), 0);
  EXPECT_EQ(std::memcmp(map->working, zero.data(), zero.size()), 0);

  units.ReleaseCharacter(c);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  g_pUnitManager = nullptr;
}

// Two legs on a root: hips at 100 either side, knees bent toward -x, feet
// ending 2 above the ground ahead of the ankles; joints 1-4 and 5-8.
fx::RigSpec TwoLegs() {
  fx::RigSpec spec;
  // Positions are relative to the parent. Down one leg the heights are 100, 55, 10 and 2, and x
  // runs 10, 8, 10, 0, which puts the knee behind the line from hip to ankle. Parents come before
  // their children.
  const struct {
    i32 parent;
    f32 x, y;
  } bones[9] = {{-1, 0, 0},   {0, 10, 100}, {1, -2, -45}, {2, 2, -45}, {3, -10, -8},
                {0, -10, 100}, {5, -2, -45}, {6, 2, -45}, {7, -10, -8}};
  for (u32 b = 0; b < 9; ++b) {
    fx::RigBone bone;
    bone.parent = bones[b].parent;
    bone.position[0] = bones[b].x;
    bone.position[1] = bones[b].y;
    spec.bones.push_back(bone);
    spec.mapA.push_back(static_cast<u16>(b));
  }
  spec.mapB = {8};
  return spec;
}

// Kept apart from kModel, whose two named joints name no legs, so both kinds of body can be
// offered together.
constexpr u32 kLegs = 840;

// Model kLegs: the two-legged skeleton with logical slots 3, 5, 7, 25 and 4,
// 6, 8, 26 naming its legs.
void OfferLegs(CTestModelResources* res, orgl::CModelData* legs) {
  std::vector<u32> named(27, 0);
  const u32 slots[2][4] = {{3, 5, 7, 25}, {4, 6, 8, 26}};
  // Leg 0 gives slots 3, 5, 7 and 25 the joints 1 to 4, and leg 1 gives slots 4, 6, 8 and 26 the
  // joints 5 to 8. The remaining slots keep 0, the root.
  for (u32 k = 0; k < 2; ++k)
    for (u32 j = 0; j < 4; ++j) named[slots[k][j]] = 1 + 4 * k + j;
  res->models[kLegs] = {{legs}, named};
  res->textureIds.push_back(kLegs);
}

// The foot solver of the leg IK depends on one bit of the common battle record. Without the tables
// it has to stay off, while the leg IK itself is created in all three cases.
TEST_F(CharaVisualBuildTest, BitFourteenOfTheCommonRecordTurnsTheFeetToTheGround) {
  orgl::CModelData* legs = m_rig.LoadModel(TwoLegs());
  ASSERT_NE(legs, nullptr);
  OfferLegs(&m_res, legs);
  CGameDataTestEnvironment env;
  struct Case {
    const char* name;
    bool tables, bit, turns;
  };
  for (const Case& c : {Case{"bit 14", true, true, true}, Case{"no bit 14", true, false, false},
                        Case{"no common record", false, false, false}}) {
    SCOPED_TRACE(c.name);
    // The files are written anew for each case, which clears the bit an earlier case set.
    for (auto& [id, bytes] : fx::MinimalBattleParamFiles()) env.source.Set(id, std::move(bytes));
    // Bit 14 lies in the record's second byte, as bit 6 there: 14 - 8 = 6, mask 0x40.
    if (c.bit) env.source.Get(9468)[CBattleParamTables::kHeaderSize + 1] |= 0x40;
    if (c.tables) {
      ASSERT_TRUE(::test::InstallBattleParamTables(&env.mainHeap, &env.mainHeap, &env.fileHeap));
    }
    CCharaVisual visual;
    // The fifth argument asks for leg IK; it is created when the model names its legs.
    ASSERT_TRUE(visual.CreateFromModelId(kLegs, false, false, 0, true));
    ASSERT_NE(visual.legIk, nullptr);
    EXPECT_EQ(visual.legIk->FootSolverEnabled(), c.turns);
    visual.Release();
    ::test::RemoveBattleParamTables();
  }
  orgl::ReleaseResourceRef(legs);
}

// Checks when the leg IK may change the joint map, and what it writes. Other modes, missing
// matrices and a broken pose must leave the records as they are; standing plants both feet.
TEST_F(CharaVisualBuildTest, LegIkPlantsBothFeetOnTheGroundWhileStandingOnly) {
  orgl::CModelData* legs = m_rig.LoadModel(TwoLegs());
  ASSERT_NE(legs, nullptr);
  OfferLegs(&m_res, legs);

  CCharaVisual visual;
  ASSERT_TRUE(visual.CreateFromModelId(kLegs, false, false, 0, true));
  ASSERT_NE(visual.legIk, nullptr);
  CCharaModelSet* set = visual.modelSet;
  SPoseBuffer* map = set->poseRecord;
  orgl::S_FLOAT_MATRIX44 matrices[9];
  set->poseView.previousJointMatrices = nullptr;
  // The character stands 5 below the ground (flat at 0 without a stage).
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  world.m[3][1] = -5.0f;
  EXPECT_FALSE(visual.UpdateLegIk(world, eLEG_IK_STAND, nullptr)) << "no matrices yet";
  // From here on the one missing thing is supplied, so the refusals in the loop below are due to
  // the mode alone.
  set->poseView.previousJointMatrices = matrices;

  const std::vector<PoseJoint> before(map->working, map->working + 9);
  for (const u32 mode : {eLEG_IK_MOVE, eLEG_IK_NONE, eLEG_IK_AIRBORNE}) {
    EXPECT_FALSE(visual.UpdateLegIk(world, mode, nullptr)) << mode;
    EXPECT_EQ(std::memcmp(map->working, before.data(), sizeof(PoseJoint) * 9), 0) << mode;
  }

  ASSERT_TRUE(visual.UpdateLegIk(world, eLEG_IK_STAND, nullptr));
  orgl::CPose* solved = visual.legIk->Controller()->m_pose;
  // The character stands at -5, so the ground is at height 5 in its own space. The feet end 2
  // above the ground in the rest pose, which makes 5 + 2 = 7.
  for (const u32 foot : {4u, 8u}) EXPECT_NEAR(orgl::GetWorldMatrix(solved, foot)->translation.y, 7.0f, 0.05f) << foot;
  EXPECT_NE(std::memcmp(&map->working[2].rotation, &before[2].rotation, sizeof(before[2].rotation)), 0)
      << "the knee bends";
  // The solver writes joint transforms into the map and has to leave the hierarchy alone.
  for (u32 j = 0; j < 9; ++j) EXPECT_EQ(map->working[j].parent, before[j].parent) << j;

  // A motion that put a hip nowhere keeps its records: nothing non-finite
  // is written into the other joints.
  const std::vector<PoseJoint> solvedOnce(map->working, map->working + 9);
  // One bad hip is enough to refuse the whole step. Joints 2 to 8, the other leg among them, must
  // keep the bytes of the last good solution.
  map->working[1].position[1] = std::numeric_limits<f32>::quiet_NaN();
  EXPECT_FALSE(visual.UpdateLegIk(world, eLEG_IK_STAND, nullptr));
  for (u32 j = 2; j < 9; ++j)
    EXPECT_EQ(std::memcmp(&map->working[j], &solvedOnce[j], sizeof(PoseJoint)), 0) << j;
  // Takes the bad number out again, so the map is whole before the visual is released.
  map->working[1] = solvedOnce[1];

  visual.Release();
  EXPECT_EQ(visual.legIk, nullptr);
  EXPECT_EQ(Taken(), (std::vector<u32>{0, 0, 0}));
  orgl::ReleaseResourceRef(legs);

  // A body that names no legs stands as its motion has it.
  CCharaVisual plain;
  ASSERT_TRUE(plain.CreateFromModelId(kModel, false, false, 0, true));
  EXPECT_EQ(plain.legIk, nullptr);
  plain.Release();
}


// A store of one record ramp (for bytes 66 = 90, 70 = 1) and the two family
// ramps; the calls it answered.
class CRampStore final : public IColourRampStore {
 public:
  // Notes the two bytes as one number, so 90 and 1 become 90001. The request is noted before the
  // answer, which lets a test see lookups that found nothing.
  const SColourRamp* FindRamp(u8 a, u8 b, const CCharaLookRecord&) override {
    asked.push_back(a * 1000 + b);
    return a == 90 && b == 1 ? &record : nullptr;
  }
  const SColourRamp* FindFamilyRamp(u32 family) override {
    families.push_back(family);
    return family < 2 ? &family_[family] : nullptr;
  }
  SColourRamp record, family_[2];
  std::vector<u32> asked, families;
};

class ColourRampTest : public talv::testing::OneListStreamTest {
 protected:
  // Serve as markers: the checks compare their addresses and never read their contents.
  orgl::S_TEXTURE_BINDING textures[6];
};

// The ramp slots are L, L + 1 and L + 3 (L 4, or 5 for a set of 9 or 13
// slots): the record's ramp first, then by family (1 for a byte 66 below
// 91 with byte 70 set) its second texture or the family's first, and the
// family's second. A set of fewer than 8 slots, no store or no ramp for
// the bytes leaves the set alone.
TEST_F(ColourRampTest, TheRampsGoIntoTheRampSlotsOfSetsOfEightNineAndThirteen) {
  CRampStore store;
  store.record = {2, {&textures[0], &textures[1]}};
  // Family 0 has a texture of its own, so choosing the wrong family would put a wrong address in a
  // slot and not just leave it empty.
  store.family_[0] = {1, {&textures[2], nullptr}};
  store.family_[1] = {2, {&textures[3], &textures[4]}};
  CCharaLookRecord look{};
  look.bytes[CCharaLookRecord::kRampByteA] = 90;
  look.bytes[CCharaLookRecord::kRampByteB] = 1;
  struct SCase {
    u32 slots;
    i32 first;  // L; -1: nothing set
  };
  // The sizes sit on both sides of the rule. A set of 8 starts at 4 and uses slots 4, 5 and 7, its
  // last; a set of 9 starts at 5 and uses 5, 6 and 8, its last.
  const SCase cases[] = {{7, -1}, {8, 4}, {9, 5}, {12, 4}, {13, 5}};
  for (const bool withStore : {false, true}) {
    g_BattleWorldServices.colourRamps = withStore ? &store : nullptr;
    for (const SCase& k : cases) {
      orgl::CDX11TexContext* set = device->CreateTexContext(k.slots);
      ASSERT_NE(set, nullptr);
      ApplyColourRamps(set, look);
      const i32 l = withStore ? k.first : -1;
      for (i32 i = 0; i < static_cast<i32>(k.slots); ++i) {
        // Slot L + 2 falls through to null: the ramps must skip it. The record's ramp has two
        // textures here, so the family's first is not needed and textures[3] appears nowhere.
        const orgl::S_TEXTURE_BINDING* expected = i == l       ? &textures[0]
                                                  : i == l + 1 ? &textures[1]
                                                  : i == l + 3 ? &textures[4]
                                                               : nullptr;
        EXPECT_EQ(set->GetSlot(i), l < 0 ? nullptr : expected) << k.slots << " slots, slot " << i;
      }
      orgl::ReleaseOwnedResource(set);
    }
  }
  // Five sizes were tried with the store, yet there are four requests: a set too small to take
  // ramps is turned away before the family is looked up.
  EXPECT_EQ(store.families, std::vector<u32>(4, 1u)) << "byte 66 below 91 with byte 70 set: family 1";

  // A one-texture record ramp leaves slot L + 1 to the family's first; family
  // 0 (byte 70 clear, and no record ramp for those bytes: nothing at all).
  store.record = {1, {&textures[5], nullptr}};
  orgl::CDX11TexContext* set = device->CreateTexContext(8);
  ASSERT_NE(set, nullptr);
  ApplyColourRamps(set, look);
  EXPECT_EQ(set->GetSlot(4), &textures[5]);
  // The record's ramp holds one texture now, so slot L + 1 is filled from family 1's first.
  EXPECT_EQ(set->GetSlot(5), &textures[3]);
  look.bytes[CCharaLookRecord::kRampByteB] = 0;
  orgl::CDX11TexContext* untouched = device->CreateTexContext(8);
  ASSERT_NE(untouched, nullptr);
  ApplyColourRamps(untouched, look);
  EXPECT_EQ(untouched->GetSlot(4), nullptr) << "no ramp for the bytes";
  // The lookup did take place, with bytes 90 and 0, and found nothing; slot 4 stayed empty for
  // that reason and not because the call was skipped.
  EXPECT_EQ(store.asked.back(), 90000u);
  ApplyColourRamps(nullptr, look);  // a part without textures
  orgl::ReleaseOwnedResource(set);
  orgl::ReleaseOwnedResource(untouched);
  // The store is a local of this test, so the service must not point at it any longer.
  g_BattleWorldServices.colourRamps = nullptr;
}

}  // namespace
