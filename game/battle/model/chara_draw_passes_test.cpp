#include "game/battle/model/chara_draw_passes.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/stream.h"
#include "engine/effect/effect_test_support.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/draw_list_test_support.h"
#include "game/render/mesh_part_drawing.h"
#include "tools/fixtures/model_file.h"

namespace {

namespace fx = talv::fixtures;

class CPartShader final : public orgl::CShader {
 public:
  bool Begin() override { return true; }
  void End() override {}
  u32 ResolvePassCount() override { return 1; }
  bool BeginPass(u32) override { return true; }
  void EndPass() override {}
  void ResetPass() override {}
  void CommitChanges() override { ++commits; }
  int commits = 0;
};

u32 g_cascadeMask = 0;
u32 CascadeMask(orgl::CShadowMapper*, const orgl::S_FLOAT_MATRIX44&) { return g_cascadeMask; }

const orgl::S_SHADER_PARAM_DESC kPartParams[] = {
    {"rmIndex", 1, orgl::eSPT_INT, 0},
    {"ccrACol", 1, orgl::eSPT_FLOAT3, 0},
    {"ccrMCol", 1, orgl::eSPT_FLOAT3, 0},
};
const orgl::S_SHADER_PARAM_LIST kPartList = {nullptr, 0, 3, kPartParams};

class CharaDrawPassesTest : public talv::testing::OneListStreamTest {
 protected:
  static constexpr u32 kJoints = 4;

  void SetUp() override {
    OneListStreamTest::SetUp();
    if (HasFatalFailure()) return;
    SModelPoolSizes sizes;
    sizes.models = 32;
    sizes.modelSets = 8;
    sizes.poseBuffers[0] = sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
    ASSERT_TRUE(pools.Init(heap.Get(), sizes));
    fx::McMeshSpec spec;
    spec.submeshes = 2;
    spec.skinned = true;
    spec.paletteEntries = 2;
    const std::vector<u8> bytes = fx::WriteModelFile(fx::McMeshModel(spec));
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    data = orgl::CModelData::Load(&stream, device, heap.Get());
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(drawLists.Init(nullptr, heap.Get()));
  }
  void ReleaseListObjects() override {
    for (CCharaModelSet* set : sets) {
      for (CGameCharaModel*& part : set->parts)
        if (part) pools.ReleaseModel(&part);
      for (CGameCharaModel*& second : set->second)
        if (second) pools.ReleaseModel(&second);
      CCharaModelSet* s = set;
      pools.ReleaseModelSet(&s);
    }
    sets.clear();
    for (CCharaViewPasses* p : {&passes0, &passes1}) p->Forget();
    drawLists.Term();
    if (data) orgl::ReleaseResourceRef(data);
    data = nullptr;
    pools.Term();
  }

  // A drawn set of `parts` part models (part 0 the body) at `depth` in
  // both views, every part shown, over its own joints.
  CCharaModelSet* AddSet(f32 depth, u32 parts = 2) {
    CCharaModelSet* set = pools.AcquireModelSet();
    EXPECT_NE(set, nullptr);
    if (!set) return nullptr;
    for (u32 i = 0; i < parts; ++i) set->parts[i] = pools.AcquireModel(data, nullptr, i ? set->parts[0] : nullptr);
    set->partCount = parts;
    set->flags |= kModelSetDrawn;
    joints.emplace_back(kJoints, orgl::kIdentityMatrix);
    set->poseView.jointMatrices = joints.back().data();
    set->poseView.jointCount = kJoints;
    // The model update shares the joints with every part.
    for (u32 i = 0; i < parts; ++i) set->parts[i]->jointMatrices = set->poseView.jointMatrices;
    SCharaViewBlock& block = set->DrawBlock();
    block.depth[0] = block.depth[1] = depth;
    block.partMask = (1u << parts) - 1;
    sets.push_back(set);
    return set;
  }

  // Second instances over the parts' data, the way the model update
  // records them: shown as the parts are.
  void AddSecondInstances(CCharaModelSet* set) {
    for (u32 i = 1; i < set->partCount; ++i) {
      set->second[i - 1] = pools.AcquireModel(data, nullptr, set->parts[0]);
      set->second[i - 1]->jointMatrices = set->poseView.jointMatrices;
    }
    set->secondCount = set->partCount - 1;
    set->DrawBlock().secondMask = set->DrawBlock().partMask >> 1;
  }

  CCharaViewPasses& Passes(u32 view) { return view ? passes1 : passes0; }

  // The view's passes over the open lists; the models the two-list and the
  // translucent pass took, in order.
  std::vector<const CGameCharaModel*> Collect(u32 view, orgl::CShadowMapper* mapper = nullptr) {
    drawLists.CollectShadowCasters(view, mapper);
    Passes(view).Collect(pools, drawLists.View(view), mapper, drawLists.casterLimit);
    drawLists.ClearCascadeLists(true, false, false, false);
    std::vector<const CGameCharaModel*> out;
    for (const CCharaDrawList* l : {&Passes(view).Opaque(), &Passes(view).Blended()})
      for (u32 i = 0; i < l->Count(); ++i) out.push_back(l->Entries()[i].model);
    EXPECT_EQ(out.size(), Passes(view).PartsSubmitted());
    return out;
  }

  orgl::test::CTestHeap heap{u64{16} << 20};
  CModelPoolSet pools;
  orgl::CModelData* data = nullptr;
  std::vector<CCharaModelSet*> sets;
  std::vector<std::vector<orgl::S_FLOAT_MATRIX44>> joints;
  CModelDrawListSet drawLists;
  CCharaViewPasses passes0{0}, passes1{1};
};

TEST_F(CharaDrawPassesTest, OnlyTheShownPartsOfDrawnSetsAreSubmittedNearestSetFirst) {
  CCharaModelSet* far = AddSet(900.0f, 3);
  CCharaModelSet* near = AddSet(100.0f);
  CCharaModelSet* hidden = AddSet(50.0f);
  CCharaModelSet* excluded = AddSet(60.0f);
  CCharaModelSet* faded = AddSet(70.0f);
  ASSERT_TRUE(far && near && hidden && excluded && faded);
  hidden->flags &= ~kModelSetDrawn;
  excluded->stateBits |= kModelSetStateExcluded;
  faded->DrawBlock().colour[0].w = faded->DrawBlock().colour[1].w = 0.0f;
  far->DrawBlock().partMask = 0b101;  // part 1 hidden; part 0 is the body, not drawn
  std::vector<const CGameCharaModel*> expected = {near->parts[1], far->parts[2]};
  EXPECT_EQ(Collect(0), expected);
  EXPECT_EQ(Passes(0).SetsDrawn(), 2u);
  EXPECT_EQ(Passes(0).Translucent().Count(), 2u) << "the two-list pass gives each part to both lists";

  // The draw side reads the other parity's block; a view's cull bit drops the set there only.
  near->DrawBlock().state |= ViewCulled(1);
  EXPECT_EQ(Collect(0), expected);
  expected = {far->parts[2]};
  EXPECT_EQ(Collect(1), expected);
  // Without joint matrices a set has nothing to skin with.
  far->poseView.jointMatrices = nullptr;
  EXPECT_TRUE(Collect(1).empty());
  Passes(1).Forget();
  EXPECT_EQ(Passes(1).PartsSubmitted(), 0u);
}

TEST_F(CharaDrawPassesTest, APartCarriesItsSetsViewColourDepthAndJointsIntoTheRenderLists) {
  CCharaModelSet* set = AddSet(250.0f);
  ASSERT_NE(set, nullptr);
  data->GetMutableMeshGroups()->groups[0]->Meshes()[0]->resourceSlot = 5;  // a list counts slotted meshes
  set->DrawBlock().colour[0] = {0.5f, 0.25f, 1.0f, 0.75f};
  set->parts[1]->tintIndex = 3;
  set->parts[1]->colourPair = 1;
  set->basePartKeys[1] = 2;
  ASSERT_EQ(Collect(0).size(), 1u);
  const SCharaDrawEntry& entry = Passes(0).Opaque().Entries()[0];
  EXPECT_EQ(entry.depth, 250.0f);
  EXPECT_EQ(entry.passKind, kCharaPassSplit);
  EXPECT_EQ(entry.partKey, 2u) << "the refreshed part key";
  EXPECT_EQ(entry.colour[3], 0.75f);
  const SDrawMesh& mesh = entry.mesh;
  EXPECT_EQ(mesh.group, orgl::GetObjectGroup(*set->parts[1]));
  EXPECT_EQ(mesh.meshData[0], reinterpret_cast<u64>(set->poseView.jointMatrices));
  EXPECT_EQ(mesh.boneCounts[0], orgl::GetLocalBoneCount(*set->parts[0]));
  EXPECT_EQ(mesh.tintIndex, 3);
  EXPECT_EQ(mesh.colourControllerIndex, 1);
  // The key moves the part's slot: slot 5 + 2 counts in the opaque list.
  EXPECT_EQ(drawLists.View(0).opaque.OpaqueCount(7), 1u);
  EXPECT_EQ(drawLists.View(0).blended.PendingCount() + drawLists.View(0).blended.OpaqueTotal() +
                drawLists.View(0).blended.TranslucentTotal(),
            0u);
  // The view-0 faded bit sends the set to the translucent pass alone, every part translucent.
  set->DrawBlock().state |= ViewFaded(0);
  ASSERT_EQ(Collect(0).size(), 1u);
  EXPECT_EQ(Passes(0).Opaque().Count(), 0u);
  ASSERT_EQ(Passes(0).Blended().Count(), 1u);
  EXPECT_EQ(Passes(0).Blended().Entries()[0].passKind, kCharaPassTranslucent);
  EXPECT_EQ(drawLists.View(0).blended.TranslucentTotal(), 1u);
  EXPECT_EQ(drawLists.View(0).opaque.OpaqueTotal(), 0u);
}

// A set drawn on its own (a portrait) is submitted alone, whatever its draw
// flags and view block say, opaque and white.
TEST_F(CharaDrawPassesTest, ASoloSetIsSubmittedAloneOpaqueWhateverItsViewBlockSays) {
  CCharaModelSet* other = AddSet(100.0f);
  CCharaModelSet* solo = AddSet(900.0f, 3);
  ASSERT_TRUE(other && solo);
  solo->flags &= ~kModelSetDrawn;
  SCharaViewBlock& block = solo->DrawBlock();
  block.partMask = 0;
  block.state |= ViewCulled(0) | ViewFaded(0);
  block.colour[0] = {0.0f, 0.0f, 0.0f, 0.0f};
  drawLists.CollectShadowCasters(0, nullptr);
  Passes(0).CollectSolo(*solo, drawLists.View(0));
  drawLists.ClearCascadeLists(true, false, false, false);
  const CCharaDrawList& opaque = Passes(0).Opaque();
  ASSERT_EQ(opaque.Count(), 2u) << "the other set is left out, the body part too";
  EXPECT_EQ(Passes(0).PartsWithMeshes(), 2u);
  for (u32 i = 0; i < opaque.Count(); ++i) {
    EXPECT_EQ(opaque.Entries()[i].model, solo->parts[i + 1]);
    EXPECT_EQ(opaque.Entries()[i].colour[3], 1.0f);
    EXPECT_EQ(opaque.Entries()[i].passKind, kCharaPassSplit) << "never blended";
  }
  EXPECT_EQ(block.partMask, 0u) << "the view block is left as it was";
  solo->poseView.jointCount = 0;
  drawLists.CollectShadowCasters(0, nullptr);
  Passes(0).CollectSolo(*solo, drawLists.View(0));
  drawLists.ClearCascadeLists(true, false, false, false);
  EXPECT_EQ(Passes(0).PartsSubmitted(), 0u) << "unposed: nothing to skin with";
  EXPECT_EQ(Collect(0), std::vector<const CGameCharaModel*>{other->parts[1]});
}

TEST_F(CharaDrawPassesTest, ThePosedPartIsDrawnThroughTheViewsOpaqueListWithItsJoints) {
  CCharaModelSet* set = AddSet(300.0f);
  ASSERT_NE(set, nullptr);
  for (u32 j = 0; j < kJoints; ++j) joints.back()[j].m[3][0] = 10.0f * (j + 1);
  orgl::S_MODEL_MESH_GROUP* group = data->GetMutableMeshGroups()->groups[0];
  group->Meshes()[0]->resourceSlot = 5;

  ASSERT_EQ(Collect(0).size(), 1u);
  CModelDrawListSet::SView& view = drawLists.View(0);
  ASSERT_EQ(view.opaque.OpaqueTotal(), 1u);

  talv::testing::CMeshPartDrawers drawers;
  orgl::CShaderStateManager* manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
  ASSERT_NE(manager, nullptr);
  orgl::CShaderParameterTable* table = orgl::CShaderParameterTable::Create(heap.Get(), &kPartList, 0);
  ASSERT_NE(table, nullptr);
  CPartShader shader;
  shader.m_stateManager = manager;
  shader.m_context = device;
  shader.m_ownTable = table;
  orgl::CScene* scene = orgl::CScene::Create(device, heap.Get());
  ASSERT_NE(scene, nullptr);
  scene->m_resources[5] = &shader;
  CallDrawListDraw(scene, ListArgument(&view.opaque));
  EXPECT_EQ(shader.commits, 2) << "both sub-meshes of the part";
  // The palette's first entry is joint 0 of the set: its translation is
  // the first row's last column.
  const auto* rows =
      static_cast<const orgl::S_FLOAT_VECTOR4*>(manager->GetTable(orgl::eST_TRANSFORM)->Slot(0).value.storage);
  EXPECT_EQ(rows[0].w, 10.0f);
  scene->m_resources[5] = nullptr;
  scene->m_activeShader = nullptr;
  scene->Destroy();
  shader.m_ownTable = nullptr;
  shader.m_stateManager = nullptr;
  shader.m_context = nullptr;
  table->Release();
  orgl::ReleaseResourceRef(manager);
}

// A set with the shadow bit within the view's near range gives its second
// instances to the cascades the mapper names (all opaque, at the axial
// distance); without the bit, out of the view's near range, below full
// opacity, past the caster limit or without a mapper it casts nothing, and
// it is drawn all the same.
TEST_F(CharaDrawPassesTest, ASetWithTheShadowBitCastsItsSecondInstancesIntoTheMappersCascades) {
  CCharaModelSet* caster = AddSet(100.0f, 3);
  CCharaModelSet* plain = AddSet(200.0f);
  ASSERT_TRUE(caster && plain);
  AddSecondInstances(caster);
  AddSecondInstances(plain);
  caster->flags |= kModelSetNearRange;
  plain->flags &= ~kModelSetNearRange;
  caster->DrawBlock().axial[0] = 40.0f;
  data->GetMutableMeshGroups()->groups[0]->Meshes()[0]->resourceSlot = 5;  // a list counts slotted meshes
  for (CCharaModelSet* set : {caster, plain})
    for (orgl::S_FLOAT_VECTOR4& colour : set->DrawBlock().colour) colour = {1.0f, 1.0f, 1.0f, 1.0f};
  orgl::CShadowMapper* mapper = orgl::CShadowMapper::Create(heap.Get());
  ASSERT_NE(mapper, nullptr);
  mapper->m_boundsFunction = &CascadeMask;
  g_cascadeMask = 0b0101;
  drawLists.casterLimit = 16;
  CModelDrawListSet::SView& view = drawLists.View(0);
  const auto cascadeParts = [&](u32 i) { return view.cascades.lists[i].OpaqueTotal(); };

  EXPECT_EQ(Collect(0, mapper).size(), 3u) << "every part is drawn, casting or not";
  EXPECT_EQ(Passes(0).SetsCasting(), 1u);
  EXPECT_EQ(cascadeParts(0), 2u) << "the caster's two second instances";
  EXPECT_EQ(cascadeParts(1), 0u);
  EXPECT_EQ(cascadeParts(2), 2u);
  const SCharaDrawEntry& shadow = Passes(0).Cascade(0).Entries()[1];
  EXPECT_EQ(shadow.model, caster->second[1]);
  EXPECT_EQ(shadow.passKind, kCharaPassOpaque);
  EXPECT_EQ(shadow.depth, 40.0f);

  EXPECT_EQ(Collect(0).size(), 3u);
  EXPECT_EQ(Passes(0).SetsCasting(), 0u) << "no mapper";

  // Out of view 0's near range: no shadow there, still drawn.
  caster->DrawBlock().state |= ViewOutOfNearRange(0);
  EXPECT_EQ(Collect(0, mapper).size(), 3u);
  EXPECT_EQ(Passes(0).SetsCasting(), 0u);
  caster->DrawBlock().state &= ~ViewOutOfNearRange(0);

  caster->DrawBlock().colour[0].w = 0.5f;
  (void)Collect(0, mapper);
  EXPECT_EQ(Passes(0).SetsCasting(), 0u) << "a set fading in the view casts nothing";
  caster->DrawBlock().colour[0].w = 1.0f;

  drawLists.casterLimit = 0;
  (void)Collect(0, mapper);
  EXPECT_EQ(Passes(0).SetsCasting(), 0u);
  drawLists.casterLimit = 16;

  caster->DrawBlock().secondMask = 0;  // the model update hid the second instances
  (void)Collect(0, mapper);
  EXPECT_EQ(Passes(0).SetsCasting(), 0u);
  caster->DrawBlock().secondMask = 0b11;

  caster->flags &= ~kModelSetNearRange;
  (void)Collect(0, mapper);
  EXPECT_EQ(Passes(0).SetsCasting(), 0u);
  orgl::ReleaseResourceRef(mapper);
}

// A full list drops what does not fit and counts it; the render list takes
// only what its list kept.
TEST_F(CharaDrawPassesTest, AFullListDropsAndCountsWhatDoesNotFit) {
  data->GetMutableMeshGroups()->groups[0]->Meshes()[0]->resourceSlot = 5;
  CCharaModelSet* set = AddSet(10.0f, 3);
  ASSERT_NE(set, nullptr);
  SCharaDrawEntry one[1];
  CCharaDrawList small{one, 1, 0};
  drawLists.CollectShadowCasters(0, nullptr);
  small.Begin(&drawLists.View(0).opaque);
  set->SubmitParts(&small, nullptr, nullptr);
  drawLists.ClearCascadeLists(true, false, false, false);
  EXPECT_EQ(small.Count(), 1u);
  EXPECT_EQ(small.Dropped(), 1u);
  EXPECT_EQ(drawLists.View(0).opaque.OpaqueTotal(), 1u);
}

}  // namespace
