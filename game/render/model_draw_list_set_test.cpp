/*
 * Checks how a set of draw lists is built, filled from a chain of models and torn down, with fake
 * models and counting heaps in place of the engine's own. A collection is a bracket:
 * CollectShadowCasters opens the view's lists and files parts, and ClearCascadeLists closes them
 * so that totals can be read. In between, the lists borrow from one word stack, whose top must
 * return to its old place. The fakes keep their state in plain fields, so a test changes one
 * field, collects again and compares counts.
 */
#include "game/render/model_draw_list_set.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/scene/shadow_mapper.h"
#include "game/data/fake_file_source.h"

namespace {

TEST(ModelDrawListSet, InitSizesSettingsAndTerm) {
  CTestHeap heap;
  {
    CModelDrawListSet set;
    ASSERT_TRUE(set.Init(nullptr, &heap));
    EXPECT_EQ(set.WordStack().Capacity(), CModelDrawListSet::kWordStackWords);
    EXPECT_EQ(set.WordStack().Used(), 1u);
    CModelDrawListSet::SView& view = set.View(0);
    EXPECT_EQ(view.main.BucketCount(), 1024u);
    EXPECT_EQ(view.blended.EntryCapacity(), 6144u);
    EXPECT_EQ(view.translucent.BucketCount(), 512u);
    EXPECT_EQ(view.cascades.lists[3].InstanceCapacity(), 3072u);
    EXPECT_EQ(set.Player(1).EntryCapacity(), 128u);
    // Index 1 is checked because a forgotten assignment could pass unseen at index 0, where the
    // right value is also 0.
    EXPECT_EQ(set.Player(1).viewIndex, 1u);
    EXPECT_EQ(set.View(1).opaque.viewIndex, 1u);
    EXPECT_EQ(view.opaque.stencilWriteMask, 136u);
    EXPECT_EQ(view.opaque.stencilRef, 8u);
    EXPECT_EQ(view.opaque.stencilPassOp, 2u);
    EXPECT_EQ(view.opaque.alphaTest, 1u);
    EXPECT_EQ(view.cascades.lists[0].remapMode, 1u);
    EXPECT_EQ(view.cascades.lists[0].stencilEnable, 0u);
    set.Term();
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    set.Term();  // nothing to free
  }
  // Init runs out of memory at different depths, so it has a different amount of work to undo each
  // time. The failure is lifted before Term, so the used size measures the cleanup alone.
  for (u32 allowed : {0u, 1u, 5u, 11u}) {
    heap.FailAfter(allowed);
    CModelDrawListSet set;
    EXPECT_FALSE(set.Init(nullptr, &heap)) << allowed;
    heap.SetFailAllocations(false);
    set.Term();
    EXPECT_EQ(heap.GetUsedSize(), 0u) << allowed;
  }
}

// The mesh is added between opening and clear, because a closed list takes none. The clear gives
// the stack words back, yet the entries stay readable until ResetDrawLists.
TEST(ModelDrawListSet, CollectionBracketAndSecondClear) {
  CTestHeap heap;
  CModelDrawListSet set;
  ASSERT_TRUE(set.Init(nullptr, &heap));
  const u32 top = set.WordStack().Top();
  ASSERT_TRUE(set.OpenViewLists(0));
  EXPECT_TRUE(set.View(0).cascades.lists[2].IsOpen());
  orgl::S_MODEL_MESH part{};
  part.resourceSlot = 4;
  // The pointer array lies directly behind the head, where the group looks for its parts.
  struct {
    orgl::S_MODEL_MESH_GROUP head{};
    orgl::S_MODEL_MESH* meshes[1]{};
  } group;
  group.head.meshCountA = 1;
  group.meshes[0] = &part;
  SDrawMesh mesh;
  mesh.group = &group.head;
  ASSERT_TRUE(AddMeshToDrawList(&set.View(0).opaque, &mesh, 3.0f, 0, 0, 0, 0, nullptr));
  set.ClearCascadeLists(true, false, false, false);
  EXPECT_EQ(set.View(0).opaque.OpaqueTotal(), 1u);
  EXPECT_FALSE(set.View(0).main.IsOpen());
  EXPECT_EQ(set.OpenMain(), nullptr);
  EXPECT_EQ(set.WordStack().Top(), top);
  // Popping the stack frame or sorting a second time would change the top or the total of 1.
  set.ClearCascadeLists(true, false, false, false);
  EXPECT_EQ(set.WordStack().Top(), top) << "the second clear changes nothing";
  EXPECT_EQ(set.View(0).opaque.OpaqueTotal(), 1u);
  set.ResetDrawLists();
  EXPECT_EQ(set.View(0).opaque.OpaqueTotal(), 0u);
}

TEST(ModelDrawListSet, SingletonCreateAndDestroy) {
  CTestHeap heap;
  CTestHeap buffers;
  // Object and buffers come from separate heaps, so the object can be allocated while Init fails.
  // Creation must then free the object again.
  buffers.SetFailAllocations(true);
  EXPECT_EQ(CreateModelDrawListSet(&heap, nullptr, &buffers), nullptr);
  EXPECT_EQ(heap.GetUsedSize(), 0u) << "a failed Init keeps nothing";
  buffers.SetFailAllocations(false);
  CModelDrawListSet* set = CreateModelDrawListSet(&heap, nullptr, &buffers);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(g_pModelDrawListSet, set);
  EXPECT_EQ(CreateModelDrawListSet(&heap, nullptr, &buffers), set);
  DestroyModelDrawListSet();
  EXPECT_EQ(g_pModelDrawListSet, nullptr);
  EXPECT_EQ(heap.GetUsedSize(), 0u);
  EXPECT_EQ(buffers.GetUsedSize(), 0u);
}

// The box matrix maps a cube from -1 to 1 onto the bounds: three rows of half extents, then the
// centre. For x, min -1 and max 3 give (3 + 1) / 2 = 2 and (3 - 1) / 2 = 1.
TEST(ModelDrawListSet, ModelBox) {
  const orgl::S_FLOAT_VECTOR4 min{-1, 0, 2, 0}, max{3, 4, 6, 0};
  const orgl::S_FLOAT_MATRIX44 plain = ComputeModelBox(min, max, nullptr);
  const f32 expected[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 4, 1}};
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(plain.m[r][c], expected[r][c]) << r << c;
  // A transform that swaps x and y and moves by (10, 0, 0).
  const orgl::S_FLOAT_MATRIX44 swap = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
  // The centre (1, 2, 4) is transformed as a row vector: x becomes 2 + 10 = 12, y becomes 1 and z
  // stays 4.
  const orgl::S_FLOAT_MATRIX44 moved = ComputeModelBox(min, max, &swap);
  EXPECT_FLOAT_EQ(moved.m[0][1], 2.0f);
  EXPECT_FLOAT_EQ(moved.m[1][0], 2.0f);
  EXPECT_FLOAT_EQ(moved.m[3][0], 12.0f);
  EXPECT_FLOAT_EQ(moved.m[3][1], 1.0f);
  EXPECT_FLOAT_EQ(moved.m[3][2], 4.0f);
  EXPECT_FLOAT_EQ(moved.m[3][3], 1.0f);
}

}  // namespace

namespace {

// A model of the collection's seam: one mesh group of one opaque and one
// translucent part (slot 3) and one shadow part.
class CFakeModel final : public IDrawModel {
 public:
  // The group and mesh point into this object, so a copied or moved model would still refer to the
  // old one. Instances must stay where they were built.
  CFakeModel() {
    parts[0].resourceSlot = parts[1].resourceSlot = 3;
    group.meshes[0] = &parts[0];
    group.meshes[1] = &parts[1];
    group.head.meshCountA = 1;
    group.head.meshCountB = 1;
    mesh.group = &group.head;
  }
  u32 HideFlags() const override { return hide; }
  u32 LayerMask() const override { return layers; }
  bool HasModelData() const override { return hasData; }
  u32 DrawFlags() const override { return draw; }
  // flags[0] answers for the current half and flags[1] for the other. Tests that hide or blend a
  // model write flags[1], the half that the collection is seen to obey.
  u32 ViewFlags(u32, bool current) const override { return flags[current ? 0 : 1]; }
  void ChangeViewFlags(u32, u32 bits, bool on) override {
    for (u32& f : flags) f = on ? (f | bits) : (f & ~bits);
  }
  const f32* Colour(u32) const override { return colour; }
  f32 Depth(u32) const override { return depth; }
  f32 ShadowDepth(u32) const override { return depth; }
  f32 DrawDistance(u32) const override { return drawDistance; }
  f32 Fade(u32, u32 which) const override { return fade[which & 1]; }
  void SetTranslucentInView(u32) override { translucentInView = true; }
  SModelTransition* Transition(u32) override { return &transition; }
  void RefreshSlotOffsets(u32) override { ++refreshes; }
  u32 ShadowPartCount() const override { return shadowParts; }
  u32 ShadowPartMask() const override { return 1; }
  void GetBounds(orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max,
                 const orgl::S_FLOAT_MATRIX44** transform) const override {
    *min = {-1, -1, -1, 1};
    *max = {1, 1, 1, 1};
    *transform = nullptr;
  }
  u32 MeshGroupCount() const override { return 1; }
  bool MeshGroup(u32 i, SDrawModelMesh* out) const override {
    if (i != 0) return false;
    out->mesh = &mesh;
    return true;
  }
  // Hands out the whole group, so a caster adds both its parts: two entries in each cascade it
  // falls in.
  bool ShadowPart(u32 i, SDrawModelMesh* out) const override { return MeshGroup(i, out); }
  IDrawModel* Next() const override { return next; }

  u32 hide = 0, layers = 1, draw = kDrawInViews | kDrawCastsShadow;
  bool hasData = true;
  u32 flags[2] = {};  // current half, other half
  f32 colour[4] = {1, 1, 1, 1};
  f32 depth = 5.0f, drawDistance = 100.0f;
  f32 fade[2] = {1.0f, 1.0f};
  bool translucentInView = false;
  SModelTransition transition;
  u32 refreshes = 0, shadowParts = 1;
  IDrawModel* next = nullptr;

  orgl::S_MODEL_MESH parts[2]{};
  struct {
    orgl::S_MODEL_MESH_GROUP head{};
    orgl::S_MODEL_MESH* meshes[2]{};
  } group;
  SDrawMesh mesh;
};

class CFakeModelList final : public IDrawModelList {
 public:
  void SortByDistance(u32 view) override { sortedView = static_cast<i32>(view); }
  IDrawModel* First() const override { return models.empty() ? nullptr : models.front(); }
  u32 VisibleLayerMask() const override { return layers; }
  void Link() {
    for (size_t i = 0; i + 1 < models.size(); ++i) models[i]->next = models[i + 1];
  }
  std::vector<CFakeModel*> models;
  u32 layers = 1;
  i32 sortedView = -1;
};

// The mapper takes a plain function pointer, which carries no state, so the answer sits in a
// global. Bit n selects cascade list n: 0b1010 picks lists 1 and 3.
u32 g_casterMask = 1;
u32 CasterMask(orgl::CShadowMapper*, const orgl::S_FLOAT_MATRIX44&) { return g_casterMask; }

class ModelDrawListSetCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(set.Init(&list, &heap));
    mapper = orgl::CShadowMapper::Create(&heap);
    ASSERT_NE(mapper, nullptr);
    mapper->m_boundsFunction = &CasterMask;
    // The global outlives a test, so it is set back before each one.
    g_casterMask = 1;
    set.fullDetailLimit = 100;
    set.casterLimit = 100;
  }
  void TearDown() override {
    // The mapper lives on the fixture's heap, so it has to go before the heap is destroyed with
    // the other members.
    if (mapper) orgl::ReleaseResourceRef(mapper);
  }
  // A deque keeps element addresses when it grows at the end, and both the list and the chain hold
  // such addresses. Linking again connects the former last model to the new one.
  CFakeModel* Model() {
    CFakeModel& m = store.emplace_back();
    list.models.push_back(&m);
    list.Link();
    return &m;
  }
  // The clear closes the lists, which readies the totals and lets the next Collect open them
  // again.
  void Collect(orgl::CShadowMapper* m) {
    set.CollectShadowCasters(0, m);
    set.ClearCascadeLists(true, false, false, false);
  }
  CModelDrawListSet::SView& View() { return set.View(0); }
  u32 CascadeEntries() {
    u32 n = 0;
    for (const CCascadeDrawList& c : View().cascades.lists) n += c.OpaqueTotal() + c.TranslucentTotal();
    return n;
  }

  // Declared ahead of the set, so it outlives the object whose buffers came from it.
  CTestHeap heap;
  CModelDrawListSet set;
  CFakeModelList list;
  std::deque<CFakeModel> store;
  orgl::CShadowMapper* mapper = nullptr;
};

// The flag moves the second model from the opaque and translucent lists to the blended one.
// Shadows ignore that: two models of two parts give 2 * 2 = 4 opaque entries in each cascade of
// the mask.
TEST_F(ModelDrawListSetCollection, FullDetailModelsGoToOpaqueAndTranslucentAndCast) {
  CFakeModel* a = Model();
  CFakeModel* blended = Model();
  blended->flags[1] = IDrawModel::kViewBlended;
  g_casterMask = 0b1010;
  Collect(mapper);
  EXPECT_EQ(list.sortedView, 0);
  EXPECT_EQ(a->refreshes, 1u);
  EXPECT_EQ(View().visibleCount, 2u);
  EXPECT_EQ(View().casterCount, 2u);
  EXPECT_EQ(View().opaque.OpaqueTotal(), 1u) << "the opaque list draws the opaque part";
  EXPECT_EQ(View().translucent.TranslucentTotal(), 1u);
  EXPECT_EQ(View().blended.OpaqueTotal() + View().blended.TranslucentTotal(), 2u);
  EXPECT_EQ(View().main.OpaqueTotal(), 0u) << "the main list stays empty";
  EXPECT_EQ(View().cascades.lists[1].OpaqueTotal(), 4u) << "both models, all parts opaque";
  EXPECT_EQ(View().cascades.lists[3].OpaqueTotal(), 4u);
  EXPECT_EQ(View().cascades.lists[0].OpaqueTotal(), 0u);
}

TEST_F(ModelDrawListSetCollection, PassedOverModels) {
  struct Case {
    const char* name;
    void (*change)(CFakeModel*, CFakeModelList*);
  } cases[] = {
      {"never drawn", [](CFakeModel* m, CFakeModelList*) { m->hide = IDrawModel::kHideNever; }},
      {"other layer", [](CFakeModel*, CFakeModelList* l) { l->layers = 2; }},
      {"no model data", [](CFakeModel* m, CFakeModelList*) { m->hasData = false; }},
  };
  for (const Case& c : cases) {
    // Each case gets a new model, so only the list's own state has to be put back afterwards.
    CFakeModel* m = Model();
    c.change(m, &list);
    Collect(mapper);
    EXPECT_EQ(View().visibleCount + View().casterCount, 0u) << c.name;
    EXPECT_EQ(View().opaque.OpaqueTotal() + CascadeEntries(), 0u) << c.name;
    EXPECT_EQ(m->refreshes, 0u) << c.name;
    list.models.clear();
    list.layers = 1;
  }
}

TEST_F(ModelDrawListSetCollection, ShadowRules) {
  // Bit 4: not drawn, but casts. Bit 64: drawn, no shadow.
  CFakeModel* hidden = Model();
  hidden->flags[1] = IDrawModel::kViewHidden;
  Collect(mapper);
  EXPECT_EQ(View().visibleCount, 0u);
  EXPECT_EQ(View().opaque.OpaqueTotal(), 0u);
  EXPECT_EQ(View().casterCount, 1u);
  // One caster, one cascade in the default mask and two parts make 2 entries.
  EXPECT_EQ(CascadeEntries(), 2u);

  hidden->flags[1] = IDrawModel::kViewNoShadow;
  Collect(mapper);
  EXPECT_EQ(View().visibleCount, 1u);
  EXPECT_EQ(View().casterCount, 0u);
  EXPECT_EQ(CascadeEntries(), 0u);

  hidden->flags[1] = 0;
  // Each change alone has to stop the shadow, so the loop undoes them all before the next. The
  // unary plus turns each lambda into a function pointer, because the braced list needs elements
  // of one type.
  for (auto change : {+[](CModelDrawListSet* s, CFakeModel*) { s->casterLimit = 0; },
                      +[](CModelDrawListSet*, CFakeModel* m) { m->colour[3] = 0.5f; },
                      +[](CModelDrawListSet*, CFakeModel* m) { m->draw = IDrawModel::kDrawInViews; },
                      +[](CModelDrawListSet*, CFakeModel* m) { m->shadowParts = 0; }}) {
    change(&set, hidden);
    Collect(mapper);
    EXPECT_EQ(CascadeEntries(), 0u);
    set.casterLimit = 100;
    hidden->colour[3] = 1.0f;
    hidden->draw = IDrawModel::kDrawInViews | IDrawModel::kDrawCastsShadow;
    hidden->shadowParts = 1;
  }
  Collect(nullptr);
  EXPECT_EQ(CascadeEntries(), 0u) << "no mapper, no casters";
  EXPECT_EQ(View().visibleCount, 1u);
  g_casterMask = 0;
  Collect(mapper);
  EXPECT_EQ(View().casterCount, 0u) << "a mask of no cascade counts no caster";
}

// Two of the three models cast, with two parts each, which makes 4 entries in cascade 0. Past the
// full detail limit of 1, the others take the fade path and are still drawn.
TEST_F(ModelDrawListSetCollection, CasterLimitTakesTheNearestFirst) {
  for (int i = 0; i < 3; ++i) Model();
  set.casterLimit = 2;
  set.fullDetailLimit = 1;
  Collect(mapper);
  EXPECT_EQ(View().casterCount, 2u);
  EXPECT_EQ(View().cascades.lists[0].OpaqueTotal(), 4u);
  EXPECT_EQ(View().visibleCount, 3u) << "the others fade in at full factors";
  EXPECT_FALSE(store[0].transition.timer > 0.0f);
}

// The four models take the fade path with different results: the plain one stays in the normal
// lists, the one with product 1e-6 is dropped, and the last two put both parts in the blended
// list, 2 * 2 = 4.
TEST_F(ModelDrawListSetCollection, FullDetailLimitZeroTakesOnlyTheFadePath) {
  CFakeModel* shown = Model();
  CFakeModel* gone = Model();
  gone->fade[0] = 1e-3f;
  gone->fade[1] = 1e-3f;  // product 1e-6
  CFakeModel* fading = Model();
  fading->draw |= IDrawModel::kDrawFades;
  CFakeModel* far = Model();
  far->hide = IDrawModel::kHideFarBlend;
  set.fullDetailLimit = 0;
  Collect(nullptr);
  EXPECT_EQ(View().visibleCount, 3u);
  EXPECT_FALSE(shown->translucentInView);
  EXPECT_EQ(View().opaque.OpaqueTotal(), 1u) << "only the plain model";
  EXPECT_EQ(View().translucent.TranslucentTotal(), 1u);
  EXPECT_EQ(View().blended.TranslucentTotal(), 4u) << "fading and far-blend models, all parts translucent";
  EXPECT_EQ(fading->transition.far, 1u);
  EXPECT_FLOAT_EQ(fading->transition.timer, kTransitionTime);
  EXPECT_EQ(fading->flags[0] & fading->flags[1] & IDrawModel::kViewFadeStarted, IDrawModel::kViewFadeStarted);
  // Timer and flags are wiped so that a far transition could start again; the draw distance of 0
  // is then what holds it back.
  fading->transition.timer = 0.0f;
  fading->flags[0] = fading->flags[1] = 0;
  fading->drawDistance = 0.0f;
  Collect(nullptr);
  EXPECT_EQ(fading->transition.timer, 0.0f) << "no draw distance, no far transition";
  EXPECT_EQ(fading->flags[0], 0u);
}

// A model marked kViewFadeStarted comes back through a near transition. It is left out while a
// timer runs; at 0 the near transition starts, the mark is cleared and the model is drawn.
TEST_F(ModelDrawListSetCollection, NearTransitionGatesFullDetail) {
  CFakeModel* m = Model();
  m->flags[0] = m->flags[1] = IDrawModel::kViewFadeStarted;
  m->transition.timer = 1.0f;  // a transition runs
  Collect(nullptr);
  EXPECT_EQ(View().visibleCount, 0u) << "not drawn this frame";
  m->transition.timer = 0.0f;
  Collect(nullptr);
  EXPECT_EQ(View().visibleCount, 1u);
  EXPECT_EQ(m->transition.near, 1u);
  EXPECT_EQ(m->flags[0] | m->flags[1], 0u) << "bit 4096 cleared in both halves";
  m->transition.timer = 0.0f;
  m->fade[0] = 0.5f;
  m->colour[3] = 0.001f;  // below the visible opacity
  Collect(nullptr);
  EXPECT_TRUE(m->translucentInView);
  EXPECT_EQ(View().visibleCount, 0u);
}

TEST_F(ModelDrawListSetCollection, AddModelAndPlayerLists) {
  CFakeModel* a = Model();
  CFakeModel* b = Model();
  a->flags[1] = IDrawModel::kViewPlayer1;
  b->flags[1] = IDrawModel::kViewBlended | IDrawModel::kViewPlayer0;
  // Collect is not used here, because the lists must stay open while models are added by hand.
  set.CollectShadowCasters(0, nullptr);
  CFakeModel extra;
  extra.flags[1] = IDrawModel::kViewBlended;
  set.AddModelToViewLists(&extra);
  CFakeModel undrawn;
  undrawn.draw = 0;
  set.AddModelToViewLists(&undrawn);
  EXPECT_FALSE(set.CollectPlayerViewList(0)) << "not inside a view collection";
  set.ClearCascadeLists(true, false, false, false);
  EXPECT_EQ(View().blended.OpaqueTotal(), 1u) << "b split by counts";
  EXPECT_EQ(View().blended.TranslucentTotal(), 3u) << "b's translucent part, both of extra's";
  EXPECT_EQ(undrawn.refreshes, 0u);
  // A player list opens and closes inside its own call, so the top must not move.
  const u32 top = set.WordStack().Top();
  ASSERT_TRUE(set.CollectPlayerViewList(0));
  ASSERT_TRUE(set.CollectPlayerViewList(1));
  EXPECT_EQ(set.WordStack().Top(), top);
  EXPECT_EQ(set.Player(0).OpaqueTotal() + set.Player(0).TranslucentTotal(), 2u);
  EXPECT_EQ(set.Player(1).OpaqueTotal(), 1u);
  EXPECT_FALSE(set.CollectPlayerViewList(2));
}

// The timer tells whether a transition runs, and it must be back at 0 before either kind can
// start. A far start also needs a draw distance above 0, and it clears the near mark.
TEST(ModelTransitions, StartRules) {
  SModelTransition t;
  ASSERT_TRUE(StartModelNearTransition(&t));
  EXPECT_EQ(t.near, 1u);
  EXPECT_FALSE(StartModelFarTransition(&t, 10.0f)) << "one runs";
  t.timer = 0.0f;
  EXPECT_FALSE(StartModelFarTransition(&t, 0.0f));
  ASSERT_TRUE(StartModelFarTransition(&t, 10.0f));
  EXPECT_EQ(t.far, 1u);
  EXPECT_EQ(t.near, 0u);
  EXPECT_FALSE(StartModelNearTransition(&t));
}

}  // namespace
