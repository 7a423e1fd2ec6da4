/*
 * Runs small two-mesh lists through the pass callbacks against a device and checks the draws, the
 * render state seen while drawing and the state left behind. The fixture builds one mesh group and
 * a word stack, and Fill takes a list through allocate, open, add and close, the order a list
 * needs before it can be drawn. File-level globals carry results out of the plain function
 * callbacks, so each test clears or resets what it counts. Lists live on the test's stack and hand
 * their buffers back before the test ends.
 */
#include "game/render/model_draw_list_kinds.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/gfx/render_state.h"
#include "game/render/draw_list_test_support.h"

namespace {

int g_kindDraws = 0;
orgl::CDX11GraphicsDevice* g_kindDevice = nullptr;
std::vector<u32> g_drawCulls;
// Stands in for the real part draw. The cull mode is read at the moment of the draw because the
// list restores it afterwards, when it could no longer be seen.
void CountDraw(SDrawContext*, orgl::CShader*) {
  ++g_kindDraws;
  if (g_kindDevice) g_drawCulls.push_back(g_kindDevice->GetCullMode());
}

class DrawListKindsTest : public talv::testing::SceneSlotDrawTest {
 protected:
  void SetUp() override {
    SceneSlotDrawTest::SetUp();
    if (HasFatalFailure()) return;
    SetUpScene(&CountDraw);
    if (HasFatalFailure()) return;
    g_kindDraws = 0;
    g_kindDevice = device;
    g_drawCulls.clear();
    // 1024 u64 make 2048 u32 words, the size given to the stack, and the u64 element type keeps
    // the block aligned to 8 bytes.
    words.assign(1024, 0);
    stack.Init(reinterpret_cast<u32*>(words.data()), 2048);
    // One mesh in each range, so a full draw counts two and a draw of a single range counts one.
    group.head.meshCountA = 1;
    group.head.meshCountB = 1;
    parts[0].resourceSlot = parts[1].resourceSlot = 3;
    group.meshes[0] = &parts[0];
    group.meshes[1] = &parts[1];
    mesh.group = &group.head;
  }
  void ReleaseListObjects() override {
    if (!scene) return;
    // Cleared before the base class releases its objects, so CountDraw cannot reach the device
    // through a stale pointer.
    g_kindDevice = nullptr;
    SceneSlotDrawTest::ReleaseListObjects();
  }
  void Fill(CModelDrawList* list) {
    ASSERT_TRUE(list->AllocateBuffers(Heap(), 8, 8, 8));
    ASSERT_TRUE(list->Begin(&stack));
    ASSERT_TRUE(AddMeshToDrawList(list, &mesh, 1.0f, 0, 0, 0, 0, nullptr));
    list->End(false, false, false);
  }

  std::vector<u64> words;
  CDrawWordStack stack;
  // mesh.group receives just the address of head, with the mesh pointers laid out behind it in the
  // same struct.
  struct {
    orgl::S_MODEL_MESH_GROUP head{};
    orgl::S_MODEL_MESH* meshes[2]{};
  } group;
  orgl::S_MODEL_MESH parts[2] = {};
  SDrawMesh mesh;
};

TEST_F(DrawListKindsTest, DrawRestoresStencilAndBeginsTheSharedShaderOnce) {
  CModelStateDrawList list;
  // These values differ from the reset state (mask 255, always, reference 255), so the checks
  // below can tell a reset from a value left over.
  list.stencilEnable = 1;
  list.stencilWriteMask = 0x0F;
  list.stencilFunc = orgl::kCompareEqual;
  list.stencilRef = 4;
  list.cullMode = orgl::kCullFront;
  Fill(&list);
  // The device starts on back culling while the list asks for front, which makes a missing restore
  // visible.
  device->SetCullMode(orgl::kCullBack);
  CallDrawListDraw(scene, ListArgument(&list));
  EXPECT_EQ(g_kindDraws, 2);
  EXPECT_EQ(shader.begins, 1) << "one shader across the opaque and translucent range";
  EXPECT_EQ(shader.ends, 1);
  EXPECT_EQ(scene->m_activeShader, nullptr);
  EXPECT_FALSE(device->GetStencilEnable());
  EXPECT_EQ(device->GetStencilWriteMask(), 255u);
  EXPECT_EQ(device->GetStencilFunc(), orgl::kCompareAlways);
  EXPECT_EQ(device->GetStencilRef(), 255u);
  EXPECT_EQ(device->GetCullMode(), orgl::kCullBack);
  EXPECT_TRUE(device->GetBlendEnable(0)) << "blend is not restored";
  list.ReleaseBuffers();
}

TEST_F(DrawListKindsTest, KindsDrawTheirRanges) {
  COpaqueDrawList opaque;
  Fill(&opaque);
  CallDrawListDrawTranslucent(scene, ListArgument(&opaque));
  EXPECT_EQ(g_kindDraws, 0) << "the opaque kind's slot 3 draws nothing";
  CallDrawListDraw(scene, ListArgument(&opaque));
  EXPECT_EQ(g_kindDraws, 1);

  g_kindDraws = 0;
  CTranslucentDrawList translucent;
  Fill(&translucent);
  CallDrawListDrawTranslucent(scene, ListArgument(&translucent));
  EXPECT_EQ(g_kindDraws, 1) << "slot 3 calls slot 1: the translucent range";
  EXPECT_EQ(device->GetAlphaTest(), true);

  g_kindDraws = 0;
  CBlendedDrawList blended;
  Fill(&blended);
  CallDrawListDraw(scene, ListArgument(&blended));
  EXPECT_EQ(g_kindDraws, 2);

  g_kindDraws = 0;
  CCascadeDrawListSet cascades;
  ASSERT_TRUE(cascades.AllocateBuffers(Heap(), 8, 8, 8));
  ASSERT_TRUE(cascades.Begin(&stack));
  // Begin refuses a list that is already open, which shows that the set's Begin reached it.
  EXPECT_FALSE(cascades.lists[0].Begin(&stack)) << "all four open";
  // The mesh goes into list 2 alone. Drawing all four lists then gives two draws, one per range,
  // and the three empty lists add none.
  ASSERT_TRUE(AddMeshToDrawList(&cascades.lists[2], &mesh, 1.0f, 0, 0, 0, 0, nullptr));
  cascades.End(false, false, false);
  for (CCascadeDrawList& list : cascades.lists) list.Draw(scene);
  EXPECT_EQ(g_kindDraws, 2);
  cascades.ReleaseBuffers();
  opaque.ReleaseBuffers();
  translucent.ReleaseBuffers();
  blended.ReleaseBuffers();
}

// Checks the order in which the cull mode is chosen: a draw flag that turns culling off for its
// pass, then the part's own byte if it is not 0, then the list's mode. With flag 0x20 and a part
// set to back, the opaque draw uses none and the translucent draw still uses back.
TEST_F(DrawListKindsTest, CullByFlagsPartByteOrSavedMode) {
  struct Case {
    u16 drawFlags;
    u8 partCull;
    u32 opaqueCull, translucentCull;
  } const cases[] = {
      {0, 0, orgl::kCullFront, orgl::kCullFront},  // the list's mode, saved by the loop
      {0, orgl::kCullBack, orgl::kCullBack, orgl::kCullBack},
      {0x20, orgl::kCullBack, orgl::kCullNone, orgl::kCullBack},
      {0x40, orgl::kCullBack, orgl::kCullBack, orgl::kCullNone},
  };
  for (const Case& c : cases) {
    parts[0].flags = parts[1].flags = c.partCull;
    CModelStateDrawList list;
    list.cullMode = orgl::kCullFront;
    ASSERT_TRUE(list.AllocateBuffers(Heap(), 8, 8, 8));
    ASSERT_TRUE(list.Begin(&stack));
    ASSERT_TRUE(AddMeshToDrawList(&list, &mesh, 1.0f, 0, 0, c.drawFlags, 0, nullptr));
    list.End(false, false, false);
    g_drawCulls.clear();
    CallDrawListDrawTranslucent(scene, ListArgument(&list));  // pass kind 1
    // Limits the full draw that follows to one opaque item and nothing translucent, so exactly one
    // more cull mode is recorded. Index 0 is therefore the translucent draw and index 1 the opaque
    // one.
    list.opaqueMax = 1;
    list.translucentMax = 0;
    CallDrawListDraw(scene, ListArgument(&list));  // pass kind 0
    ASSERT_EQ(g_drawCulls.size(), 2u);
    EXPECT_EQ(g_drawCulls[0], c.translucentCull) << c.drawFlags;
    EXPECT_EQ(g_drawCulls[1], c.opaqueCull) << c.drawFlags;
    EXPECT_EQ(device->GetCullMode(), orgl::kCullBack) << "restored";
    list.ReleaseBuffers();
  }
}

TEST_F(DrawListKindsTest, OpaqueAlternateResetsStencilEvenWhenEmpty) {
  CModelStateDrawList list;
  ASSERT_TRUE(list.AllocateBuffers(Heap(), 8, 8, 8));
  // Switched on by hand so the reset can be observed; the list was never filled, and no shader may
  // begin for it.
  device->SetStencilEnable(true);
  CallDrawListDrawOpaqueAlternate(scene, ListArgument(&list));
  EXPECT_FALSE(device->GetStencilEnable());
  EXPECT_EQ(shader.begins, 0);
  list.ReleaseBuffers();
}

}  // namespace

namespace {

std::vector<u32> g_remapSeen;
// Samples the global remap switch inside each part draw, since it is back at 0 once the list has
// finished.
void RecordRemap(SDrawContext*, orgl::CShader*) { g_remapSeen.push_back(g_DrawListSceneRoot.materialRemap); }

TEST_F(DrawListKindsTest, RemapSwitchHeldWhileDrawing) {
  g_DrawListPartSeams.drawPart = &RecordRemap;
  g_remapSeen.clear();
  CCascadeDrawList cascade;
  cascade.remapMode = 1;
  CModelStateDrawList plain;
  Fill(&cascade);
  Fill(&plain);
  CallDrawListDraw(scene, ListArgument(&cascade));
  EXPECT_EQ(g_DrawListSceneRoot.materialRemap, 0u) << "restored";
  CallDrawListDraw(scene, ListArgument(&plain));
  // The cascade list draws its two parts with the switch at 1, then the plain list draws its two
  // at 0, so the mode does not leak from one list into the next.
  EXPECT_EQ(g_remapSeen, (std::vector<u32>{1, 1, 0, 0}));
  cascade.ReleaseBuffers();
  plain.ReleaseBuffers();
}

}  // namespace
