/*
 * Checks which parts the character draw list gathers, in what order and with what view data, and
 * then follows them through the view and shadow lists to a draw call. The fixture loads one small
 * skinned model and builds sets directly in the pools, writing their draw-side blocks by hand
 * instead of running a model update. Most checks compare part pointers, so both the choice and the
 * order of parts are tested. Gathered models are snapshots: after changing a set, a test must
 * gather again before it looks at the list.
 */
#include "game/battle/model/chara_draw_models.h"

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

// Does no rendering of its own and reports a single pass, so the number of commits equals the
// number of sub-meshes drawn with it.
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

// The bounds function is installed as a plain function pointer and cannot capture, so a test
// passes the wanted cascades through this global. Bit i names cascade i.
u32 g_cascadeMask = 0;
u32 CascadeMask(orgl::CShadowMapper*, const orgl::S_FLOAT_MATRIX44&) { return g_cascadeMask; }

const orgl::S_SHADER_PARAM_DESC kPartParams[] = {
    {"rmIndex", 1, orgl::eSPT_INT, 0},
    {"ccrACol", 1, orgl::eSPT_FLOAT3, 0},
    {"ccrMCol", 1, orgl::eSPT_FLOAT3, 0},
};
// The third value is the number of entries in kPartParams and has to change with that array.
const orgl::S_SHADER_PARAM_LIST kPartList = {nullptr, 0, 3, kPartParams};

class CharaDrawModelsTest : public talv::testing::OneListStreamTest {
 protected:
  static constexpr u32 kJoints = 4;

  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // for here before the heap and device are used.
    if (HasFatalFailure()) return;
    SModelPoolSizes sizes;
    sizes.models = 8;
    sizes.modelSets = 4;
    sizes.poseBuffers[0] = sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
    ASSERT_TRUE(pools.Init(heap.Get(), sizes));
    fx::McMeshSpec spec;
    // The draw test counts one commit for each of these two sub-meshes.
    spec.submeshes = 2;
    spec.skinned = true;
    spec.paletteEntries = 2;
    const std::vector<u8> bytes = fx::WriteModelFile(fx::McMeshModel(spec));
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    data = orgl::CModelData::Load(&stream, device, heap.Get());
    ASSERT_NE(data, nullptr);
    list.SetPools(&pools);
  }
  // Parts go back before the set that points to them, and the model data is let go only after the
  // models acquired from it. The pools end last, since both kinds of release go through them.
  void ReleaseListObjects() override {
    for (CCharaModelSet* set : sets) {
      for (CGameCharaModel*& part : set->parts)
        if (part) pools.ReleaseModel(&part);
      CCharaModelSet* s = set;
      pools.ReleaseModelSet(&s);
    }
    sets.clear();
    if (data) orgl::ReleaseResourceRef(data);
    data = nullptr;
    pools.Term();
  }

  // A drawn set of `parts` part models (part 0 the body) at `depth` in
  // both views, every part shown, over its own joints.
  CCharaModelSet* AddSet(f32 depth, u32 parts = 2) {
    CCharaModelSet* set = pools.AcquireModelSet();
    // ASSERT macros need a function returning void, so a failed acquire is recorded here and
    // returned as null; the tests assert on the returned pointer.
    EXPECT_NE(set, nullptr);
    if (!set) return nullptr;
    for (u32 i = 0; i < parts; ++i) set->parts[i] = pools.AcquireModel(data, nullptr, nullptr);
    set->partCount = parts;
    set->flags |= kModelSetDrawn;
    // A later AddSet may make the outer vector reallocate. That moves the inner vectors without
    // moving their matrices, so the joint pointers held by earlier sets stay valid.
    joints.emplace_back(kJoints, orgl::kIdentityMatrix);
    set->poseView.jointMatrices = joints.back().data();
    set->poseView.jointCount = kJoints;
    SCharaViewBlock& block = set->DrawBlock();
    block.depth[0] = block.depth[1] = depth;
    // One bit for each part: three parts give 0b111. Bit 0 is set too, yet the body is left out
    // because the gather starts at firstDrawnPart.
    block.partMask = (1u << parts) - 1;
    sets.push_back(set);
    return set;
  }

  // Walks the links instead of indexing the array, then compares the length with Count, so a
  // broken or stale link shows up as a mismatch.
  std::vector<const CGameCharaModel*> Gathered(u32 view) {
    list.SortByDistance(view);
    std::vector<const CGameCharaModel*> out;
    for (IDrawModel* m = list.First(); m; m = m->Next())
      out.push_back(static_cast<CCharaPartDrawModel*>(m)->Part());
    EXPECT_EQ(out.size(), list.Count());
    return out;
  }

  orgl::test::CTestHeap heap{u64{16} << 20};
  CModelPoolSet pools;
  orgl::CModelData* data = nullptr;
  std::vector<CCharaModelSet*> sets;
  std::vector<std::vector<orgl::S_FLOAT_MATRIX44>> joints;
  // The list holds its 4096 models in place. gtest creates the fixture with new, which keeps them
  // off the stack.
  CCharaDrawModelList list;
};

TEST_F(CharaDrawModelsTest, OnlyTheShownPartsOfDrawnSetsAreGatheredNearestSetFirst) {
  // The far set is taken first, so finding the near one in front proves the sort. The two sets
  // that must be left out are nearer still and would lead the result if a filter let them through.
  CCharaModelSet* far = AddSet(900.0f, 3);
  CCharaModelSet* near = AddSet(100.0f);
  CCharaModelSet* hidden = AddSet(50.0f);
  CCharaModelSet* excluded = AddSet(60.0f);
  ASSERT_TRUE(far && near && hidden && excluded);
  hidden->flags &= ~kModelSetDrawn;
  excluded->stateBits |= kModelSetStateExcluded;
  far->DrawBlock().partMask = 0b101;  // part 1 hidden; part 0 is the body, not drawn
  // With mask 0b101 the far set loses part 1 and gives only part 2; the near set has mask 0b11 and
  // gives part 1.
  std::vector<const CGameCharaModel*> expected = {near->parts[1], far->parts[2]};
  EXPECT_EQ(Gathered(0), expected);

  // The draw side reads the other parity's block; a view's cull bit drops the set there only.
  near->DrawBlock().state |= ViewCulled(1);
  EXPECT_EQ(Gathered(0), expected);
  expected = {far->parts[2]};
  EXPECT_EQ(Gathered(1), expected);
  // Without joint matrices a set has nothing to skin with.
  far->poseView.jointMatrices = nullptr;
  EXPECT_TRUE(Gathered(1).empty());
  list.Clear();
  // Clear only zeroes the count, and First answers null on a zero count although the slots keep
  // their old contents.
  EXPECT_EQ(list.First(), nullptr);
}

TEST_F(CharaDrawModelsTest, APartCarriesItsSetsViewColourDepthAndJointsIntoItsMesh) {
  CCharaModelSet* set = AddSet(250.0f);
  ASSERT_NE(set, nullptr);
  set->DrawBlock().colour[0] = {0.5f, 0.25f, 1.0f, 0.75f};
  set->parts[1]->tintIndex = 3;
  set->parts[1]->colourPair = 1;
  // Of the set's two parts only part 1 is drawn, hence a single model.
  ASSERT_EQ(Gathered(0).size(), 1u);
  const CCharaPartDrawModel& model = list.Model(0);
  EXPECT_EQ(model.Depth(0), 250.0f);
  EXPECT_EQ(model.Colour(0)[3], 0.75f);
  EXPECT_EQ(model.ViewFlags(0, false), 0u);
  const SDrawMesh& mesh = model.Mesh();
  EXPECT_EQ(mesh.group, orgl::GetObjectGroup(*set->parts[1]));
  EXPECT_EQ(mesh.meshData[0], reinterpret_cast<u64>(set->poseView.jointMatrices));
  EXPECT_EQ(mesh.boneCounts[0], kJoints);
  EXPECT_EQ(mesh.tintIndex, 3);
  EXPECT_EQ(mesh.colourControllerIndex, 1);
  // The view-0 faded bit sends the set to the blended list.
  set->DrawBlock().state |= ViewFaded(0);
  // The model holds a copy of the block state, so the new bit is seen only after another gather.
  ASSERT_EQ(Gathered(0).size(), 1u);
  EXPECT_EQ(list.Model(0).ViewFlags(0, false), u32{IDrawModel::kViewBlended});
}

// A set drawn on its own (a portrait) is gathered alone, whatever its draw
// flags and view block say, opaque and white on every layer.
TEST_F(CharaDrawModelsTest, ASoloSetIsGatheredAloneOpaqueWhateverItsViewBlockSays) {
  CCharaModelSet* other = AddSet(100.0f);
  CCharaModelSet* solo = AddSet(900.0f, 3);
  ASSERT_TRUE(other && solo);
  // From here to the colour, each setting would hide, fade or blank the set if the solo path still
  // obeyed it.
  solo->flags &= ~kModelSetDrawn;
  solo->layerMask = 0;
  SCharaViewBlock& block = solo->DrawBlock();
  block.partMask = 0;
  block.state |= ViewCulled(0) | ViewFaded(0);
  block.colour[0] = {0.0f, 0.0f, 0.0f, 0.0f};
  list.SetSolo(solo);
  const std::vector<const CGameCharaModel*> expected = {solo->parts[1], solo->parts[2]};
  EXPECT_EQ(Gathered(0), expected) << "the other set is left out, the body part too";
  for (u32 i = 0; i < list.Count(); ++i) {
    const CCharaPartDrawModel& model = list.Model(i);
    EXPECT_EQ(model.Colour(0)[3], 1.0f);
    EXPECT_EQ(model.LayerMask(), ~0u);
    EXPECT_EQ(model.ViewFlags(0, false), 0u) << "never blended";
    EXPECT_EQ(model.Mesh().meshData[0], reinterpret_cast<u64>(solo->poseView.jointMatrices));
  }
  // The solo gather returns early, but the count was zeroed before it ran, so the two models of
  // the previous gather are gone.
  solo->poseView.jointCount = 0;
  EXPECT_TRUE(Gathered(0).empty()) << "unposed: nothing to skin with";
  list.SetSolo(nullptr);
  // The former solo set stays out now because its drawn flag is still clear and it has no joints.
  EXPECT_EQ(Gathered(0), std::vector<const CGameCharaModel*>{other->parts[1]});
}

TEST_F(CharaDrawModelsTest, ThePosedPartIsDrawnThroughTheViewsOpaqueListWithItsJoints) {
  CCharaModelSet* set = AddSet(300.0f);
  ASSERT_NE(set, nullptr);
  // Joints 0 to 3 get the translations 10, 20, 30 and 40, so a value read back later tells which
  // joint it came from.
  for (u32 j = 0; j < kJoints; ++j) joints.back()[j].m[3][0] = 10.0f * (j + 1);
  orgl::S_MODEL_MESH_GROUP* group = data->GetMutableMeshGroups()->groups[0];
  // The slot number ties the mesh to the shader placed at the same index of the scene's resources
  // below; the two must agree.
  group->Meshes()[0]->resourceSlot = 5;

  CModelDrawListSet drawLists;
  ASSERT_TRUE(drawLists.Init(&list, heap.Get()));
  drawLists.fullDetailLimit = 16;
  drawLists.CollectShadowCasters(0, nullptr);
  drawLists.ClearCascadeLists(true, false, false, false);
  CModelDrawListSet::SView& view = drawLists.View(0);
  EXPECT_EQ(view.visibleCount, 1u);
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
  // One pass over two sub-meshes gives two commits.
  EXPECT_EQ(shader.commits, 2) << "both sub-meshes of the part";
  // The palette's first entry is joint 0 of the set: its translation is
  // the first row's last column.
  const auto* rows =
      static_cast<const orgl::S_FLOAT_VECTOR4*>(manager->GetTable(orgl::eST_TRANSFORM)->Slot(0).value.storage);
  // Joint 0 was given 10 * (0 + 1) = 10; joint 1 in its place would show 20.
  EXPECT_EQ(rows[0].w, 10.0f);
  // The shader is a local object, so the scene drops its pointers to it before being destroyed.
  // The shader in turn drops the table and manager, whose references the test releases itself.
  scene->m_resources[5] = nullptr;
  scene->m_activeShader = nullptr;
  scene->Destroy();
  shader.m_ownTable = nullptr;
  shader.m_stateManager = nullptr;
  shader.m_context = nullptr;
  table->Release();
  orgl::ReleaseResourceRef(manager);
  drawLists.Term();
}

// A set with the shadow bit gives each shown part to the cascades the
// mapper names; without the bit, out of the view's near range, without a
// mapper or drawn solo it casts nothing, and it is drawn all the same.
TEST_F(CharaDrawModelsTest, ASetWithTheShadowBitCastsItsPartsIntoTheMappersCascades) {
  CCharaModelSet* caster = AddSet(100.0f, 3);
  CCharaModelSet* plain = AddSet(200.0f);
  ASSERT_TRUE(caster && plain);
  caster->flags |= kModelSetNearRange;
  plain->flags &= ~kModelSetNearRange;
  data->GetMutableMeshGroups()->groups[0]->Meshes()[0]->resourceSlot = 5;  // a list counts slotted meshes
  for (CCharaModelSet* set : {caster, plain})
    for (orgl::S_FLOAT_VECTOR4& colour : set->DrawBlock().colour) colour = {1.0f, 1.0f, 1.0f, 1.0f};
  orgl::CShadowMapper* mapper = orgl::CShadowMapper::Create(heap.Get());
  ASSERT_NE(mapper, nullptr);
  mapper->m_boundsFunction = &CascadeMask;
  // Bits 0 and 2 are set, so parts are expected in cascades 0 and 2 and none in cascade 1.
  g_cascadeMask = 0b0101;

  CModelDrawListSet drawLists;
  ASSERT_TRUE(drawLists.Init(&list, heap.Get()));
  drawLists.fullDetailLimit = 16;
  drawLists.casterLimit = 16;
  CModelDrawListSet::SView& view = drawLists.View(0);
  // Each call gathers again, so flag and state changes made between calls take effect. The
  // reference above stays on view 0; results for view 1 are read through View(1).
  const auto collect = [&](orgl::CShadowMapper* m, u32 v = 0) {
    drawLists.CollectShadowCasters(v, m);
    drawLists.ClearCascadeLists(true, false, false, false);
  };
  const auto cascadeParts = [&](u32 i) { return view.cascades.lists[i].OpaqueTotal(); };

  collect(mapper);
  EXPECT_EQ(view.casterCount, 2u) << "the caster's two drawn parts";
  EXPECT_EQ(cascadeParts(0), 2u);
  EXPECT_EQ(cascadeParts(1), 0u);
  EXPECT_EQ(cascadeParts(2), 2u);
  // Two parts from the caster and one from the plain set.
  EXPECT_EQ(view.visibleCount, 3u) << "every part is drawn, casting or not";

  collect(nullptr);
  EXPECT_EQ(view.casterCount, 0u);
  EXPECT_EQ(view.visibleCount, 3u);

  // Out of view 0's near range: no shadow there, still drawn; view 1 keeps it.
  caster->DrawBlock().state |= ViewOutOfNearRange(0);
  collect(mapper);
  EXPECT_EQ(view.casterCount, 0u);
  EXPECT_EQ(view.visibleCount, 3u);
  // The near-range bit is kept per view, so the one set for view 0 leaves the shadows of view 1
  // alone.
  collect(mapper, 1);
  EXPECT_EQ(drawLists.View(1).casterCount, 2u);
  // Put back so that the missing shadow in the next step comes from the solo mode alone.
  caster->DrawBlock().state &= ~ViewOutOfNearRange(0);

  list.SetSolo(caster);
  collect(mapper);
  EXPECT_EQ(view.casterCount, 0u) << "a portrait casts nothing";
  // Only the caster's own two parts remain, as the plain set is not gathered in solo mode.
  EXPECT_EQ(view.visibleCount, 2u);
  list.SetSolo(nullptr);

  caster->flags &= ~kModelSetNearRange;
  collect(mapper);
  EXPECT_EQ(view.casterCount, 0u);
  drawLists.Term();
  orgl::ReleaseResourceRef(mapper);
}

}  // namespace
