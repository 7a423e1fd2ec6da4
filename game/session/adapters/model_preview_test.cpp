// The costume screen's preview provider: without its neighbours every entry
// does nothing; loads go through the running scene's load queue and count
// as loaded only once their command has left it; preview characters are
// placed, turned, shown and hidden on the character itself.
#include "game/session/adapters/model_preview.h"

#include <gtest/gtest.h>

#include <span>

#include "engine/core/resource.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/unit_manager.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"

namespace {

// Checks the single preview provider and the display settings by setting the process-wide pointers
// and plain local objects directly, then reading the resulting fields back. The provider finds its
// neighbours through those globals, so each test must start with all three null. A failed check in
// SetUp skips the test body, but TearDown still runs.
class ModelPreviewAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_pGameResourceManager, nullptr);
    ASSERT_EQ(g_pUnitManager, nullptr);
    ASSERT_EQ(g_pResourceLoadQueue, nullptr);
  }
  // Runs after the test body's locals are gone, also when an ASSERT left the body early. Without
  // the reset, the next SetUp would find a pointer to a dead queue.
  void TearDown() override { g_pResourceLoadQueue = nullptr; }
  IMenuModelPreview& P() { return *adapters::MenuModelPreview(); }
};

TEST_F(ModelPreviewAdapter, WithoutItsNeighboursNothingLoadsOrSpawns) {
  EXPECT_FALSE(P().IsSceneLoaded());
  EXPECT_FALSE(P().StartSceneLoad(CMenuModelViewer::kSceneKind));
  P().QueueLoad(ePREVIEW_LOAD_MODEL, 862);
  EXPECT_FALSE(P().HasQueuedWork());
  EXPECT_FALSE(P().IsLoaded(ePREVIEW_LOAD_MODEL, 862));
  SPreviewRequest request = CMenuModelViewer::MakeRequest(4, -1);
  request.costumeModel = 862;
  EXPECT_EQ(P().Spawn(request), nullptr);
  // These last three calls return nothing to compare; they pass by coming back without touching a
  // null neighbour.
  P().Release(nullptr);
  P().EndSceneLoad();
  P().CloseScene();
}

TEST_F(ModelPreviewAdapter, LoadsGoThroughTheSceneQueueAndCancelDropsThem) {
  CResourceLoadQueue queue{nullptr, nullptr};
  static_cast<void>(queue.Initialize(nullptr));
  g_pResourceLoadQueue = &queue;
  P().QueueLoad(ePREVIEW_LOAD_MODEL, 862);
  P().QueueLoad(ePREVIEW_LOAD_LAYOUT, 115);
  ASSERT_TRUE(P().HasQueuedWork());
  // Requests are appended, so the model is the head and the layout follows it. Each preview load
  // kind must arrive as the queue's own command kind, with the id as first argument.
  const S_LOAD_COMMAND* head = queue.GetHead();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->kind, static_cast<u32>(eLOAD_MODEL));
  EXPECT_EQ(head->arguments[0], 862);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->kind, static_cast<u32>(eLOAD_BATTLE_LAYOUT));
  EXPECT_EQ(head->next->arguments[0], 115);
  // Nothing started: waiting has nothing to finish, cancelling empties the queue.
  P().WaitForQueuedWork();
  P().CancelQueuedLoads();
  EXPECT_FALSE(P().HasQueuedWork());
}

TEST_F(ModelPreviewAdapter, PlacesTurnsAndShowsTheCharacter) {
  CCharacter c;
  c.m_stateA = kCharaStateAActive;
  const f32 at[3] = {10000.0f, 0.0f, 0.0f};
  // A quarter turn: the facing is (sin a, cos a) in x and z, so it comes out as about (1, 0).
  // Cosine of the rounded angle is not exactly zero, hence the tolerance.
  P().Place(&c, at, 1.5707964f);
  EXPECT_FLOAT_EQ(c.m_position.x, 10000.0f);
  EXPECT_FLOAT_EQ(c.m_groundPosition.x, 10000.0f);
  EXPECT_NEAR(c.m_facing.x, 1.0f, 1e-6f);
  EXPECT_NEAR(c.m_facing.z, 0.0f, 1e-6f);
  P().SetDrawn(&c, true);
  EXPECT_EQ(c.m_stateA, kCharaStateAActive | kCharaStateAVisible);
  P().SetDrawn(&c, false);
  EXPECT_EQ(c.m_stateA, kCharaStateAActive) << "only the visible bit changes";
  EXPECT_FALSE(P().IsReady(&c)) << "no model set";
  CCharaModelSet set;
  c.m_bodyVisual.modelSet = &set;
  EXPECT_FALSE(P().IsReady(&c)) << "not posed";
  orgl::S_FLOAT_MATRIX44 joints[1] = {};
  set.poseView.previousJointMatrices = joints;
  EXPECT_TRUE(P().IsReady(&c));
  // The set is declared after the character and so destroyed first; the character must not keep a
  // pointer to it.
  c.m_bodyVisual.modelSet = nullptr;
}

// A spawned preview's display settings per model id and part entry kind:
// no fade, -3 on kinds 0 and 3 of every part, the view-0 flag on both view blocks
// for models 57 and 104 only.
TEST_F(ModelPreviewAdapter, ThePreviewModelsDisplaySettings) {
  // Stands in for a part's texture resource. Destroy is empty because the objects live in a local
  // array and are not heap-owned.
  struct CEntries final : orgl::CResource, IPartSecondDataEntries {
    void Destroy() override {}
    std::span<SPartSecondDataEntry> GetSecondDataEntries() override { return entries; }
    SPartSecondDataEntry entries[4];
  };
  struct SCase {
    u16 model;
    bool flagged;
  };
  for (const SCase c : {SCase{57, true}, SCase{104, true}, SCase{58, false}}) {
    SCOPED_TRACE(c.model);
    CGameCharaModel models[2];
    CEntries data[2];
    CCharaModelSet set;
    for (u32 i = 0; i < 2; ++i) {
      set.parts[i] = &models[i];
      models[i].textureContext = &data[i];
      // The kind sits from bit 10 up, so kinds 0 to 3 are stored as 0, 1024, 2048 and 3072. The
      // value 7 marks an entry that was left alone.
      for (u16 kind = 0; kind < 4; ++kind) data[i].entries[kind] = {static_cast<u16>(kind << 10), 0, 7.0f};
    }
    set.partCount = 2;
    set.firstDrawnPart = 0;
    set.fadeValue = 0.5f;
    adapters::SetPreviewDisplay(set, c.model);
    EXPECT_EQ(set.fadeValue, -1.0f) << "no fade of its own";
    const f32 expected[4] = {-3.0f, 7.0f, 7.0f, -3.0f};
    for (const CEntries& d : data)
      for (u32 kind = 0; kind < 4; ++kind) EXPECT_EQ(d.entries[kind].value, expected[kind]) << "kind " << kind;
    EXPECT_EQ(set.blocks[0].state & ViewPass(0), c.flagged ? ViewPass(0) : 0u);
    EXPECT_EQ(set.blocks[1].state & ViewPass(0), c.flagged ? ViewPass(0) : 0u);
    EXPECT_EQ((set.blocks[0].state | set.blocks[1].state) & ViewPass(1), 0u);
    // The entries are destroyed before the models that point at them, so the links are cut while
    // both still exist.
    for (CGameCharaModel& m : models) m.textureContext = nullptr;
  }
}

}  // namespace
