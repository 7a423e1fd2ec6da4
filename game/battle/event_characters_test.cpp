/*
 * Checks the event services on small hand-built worlds, with one fixture each for visibility,
 * spawning and world shots. The visibility tests hang local model sets on spawned characters and
 * read the flag bits back. The spawn tests put a stage behind g_pBattleMain, which is where
 * SpawnEventCharacters looks for it. The shot tests swap the table service for a fake that knows a
 * single shot. Globals and borrowed pointers are shared with the code under test, so the tests put
 * them back or clear them when done.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/event_characters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/battle/model/chara_model.h"
#include "game/data/resources/game_resource_requests_test_support.h"
#include "game/battle/pool_records.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces_test_support.h"
#include "game/battle/shot_param.h"
#include "game/stage/stage.h"

namespace event_characters_test {

using ::test::SetPieceFixture;

constexpr u32 kShownBits = kModelSetDrawn | kModelSetNearRange;

// Three characters cover the cases of UpdateEventVisibility: a controlled player it skips, a plain
// soldier it hides and shows, and one whose models kCharaStateAKeepHidden holds back.
class EventVisibilityTest : public SetPieceFixture {
 protected:
  void SetUp() override {
    SetPieceFixture::SetUp();
    m_player = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
    m_player->m_kindFlags |= kCharaKindPlayer | kCharaKindControlled;
    // Slot 0 makes the player the local character, whose kCharaStateBShowAllOnce is read and
    // cleared by the update.
    m_world->m_playerCharacters[0] = m_player;
    m_soldier = Spawn({100.0f, 0.0f, 0.0f, 1.0f});
    m_keptHidden = Spawn({200.0f, 0.0f, 0.0f, 1.0f});
    m_keptHidden->m_stateA |= kCharaStateAKeepHidden;
    CCharacter* all[] = {m_player, m_soldier, m_keptHidden};
    // The index ties sets to characters: 0 is the player, 1 the soldier, 2 the one kept hidden.
    // Each needs a nonzero partCount, because the update leaves a body model without parts alone.
    for (u32 i = 0; i < 3; ++i) {
      m_sets[i].partCount = 1;
      m_sets[i].flags = kShownBits;
      all[i]->m_bodyVisual.modelSet = &m_sets[i];
    }
    m_soldier->m_afterimageVisual.modelSet = &m_afterimage;
    m_afterimage.flags = kShownBits;
  }
  // Turning the event on raises bit 8 alone, which is enough since the update accepts any bit of
  // the mask; turning it off clears the whole mask.
  void SetEvent(bool on) {
    if (on) {
      m_world->m_frameContext.flags |= kFrameContextEvent & (1u << 8);
    } else {
      m_world->m_frameContext.flags &= ~kFrameContextEvent;
    }
  }
  // Both bits must be set, so a false result means that at least one is missing, not that both
  // are.
  static bool Shown(const CCharaModelSet& m) { return (m.flags & kShownBits) == kShownBits; }

  CCharacter* m_player = nullptr;
  CCharacter* m_soldier = nullptr;
  CCharacter* m_keptHidden = nullptr;
  std::array<CCharaModelSet, 3> m_sets;
  CCharaModelSet m_afterimage;
};

// Walks through the start, the middle and the end of an event: the first and last updates see a
// change and visit the characters, the middle one does not.
TEST_F(EventVisibilityTest, NonPlayersHiddenWhileAnEventRuns) {
  SetEvent(true);
  UpdateEventVisibility(*m_world);
  EXPECT_NE(m_world->m_flags & kWorldFlagEvent, 0u);
  EXPECT_NE(m_soldier->m_stateA & kCharaStateAEventHidden, 0u);
  EXPECT_FALSE(Shown(m_sets[1]));
  EXPECT_FALSE(Shown(m_afterimage));
  EXPECT_TRUE(Shown(m_sets[0]));  // players are never hidden by it
  EXPECT_EQ(m_player->m_stateA & kCharaStateAEventHidden, 0u);

  // Nothing changes while the event goes on: a model shown by someone else stays.
  m_sets[1].flags |= kShownBits;
  // The context and the world flag agree and no request is pending, so the update returns before
  // its loop and the bits set by hand survive.
  UpdateEventVisibility(*m_world);
  EXPECT_TRUE(Shown(m_sets[1]));

  SetEvent(false);
  UpdateEventVisibility(*m_world);
  EXPECT_EQ(m_world->m_flags & kWorldFlagEvent, 0u);
  EXPECT_EQ(m_soldier->m_stateA & kCharaStateAEventHidden, 0u);
  EXPECT_TRUE(Shown(m_sets[1]));
  EXPECT_TRUE(Shown(m_afterimage));
  // State word A bit 6 keeps the models hidden even without an event.
  EXPECT_EQ(m_keptHidden->m_stateA & kCharaStateAEventHidden, 0u);
  EXPECT_FALSE(Shown(m_sets[2]));
}

// The second update sees no change of the event state, so the request alone drives it. It clears
// the soldier's hidden bit and shows the model although the event is still on.
TEST_F(EventVisibilityTest, TheLocalPlayerCanAskToShowAllOnce) {
  SetEvent(true);
  UpdateEventVisibility(*m_world);
  ASSERT_FALSE(Shown(m_sets[1]));
  m_player->m_stateB |= kCharaStateBShowAllOnce;
  UpdateEventVisibility(*m_world);
  EXPECT_TRUE(Shown(m_sets[1]));
  EXPECT_EQ(m_soldier->m_stateA & kCharaStateAEventHidden, 0u);
  EXPECT_EQ(m_player->m_stateB & kCharaStateBShowAllOnce, 0u);
}

// The order of the list matters: the update looks up slot 0 and follows the next pointers from
// there, so the slot -1 object in front of it is passed over.
TEST_F(EventVisibilityTest, AttachmentsFollowTheirCharacter) {
  // Two attachments: slot -1 (on the body) first, then slot 0.
  AttachmentEntry bodyEntry, slotEntry;
  bodyEntry.slot = -1;
  slotEntry.slot = 0;
  CVisualObject objects[2];
  CCharaModelSet models[2];
  for (u32 i = 0; i < 2; ++i) {
    models[i].flags = kShownBits;
    objects[i].modelSet = &models[i];
  }
  objects[0].descriptor = &bodyEntry;
  objects[1].descriptor = &slotEntry;
  objects[0].next = &objects[1];
  CAttachmentList& list = m_soldier->m_attachments;
  list.objects = &objects[0];
  // The list starts as set up and shown, so that the first update has something to hide.
  list.flags = CAttachmentList::kFlagSetUp | CAttachmentList::kFlagShown;

  SetEvent(true);
  UpdateEventVisibility(*m_world);
  EXPECT_EQ(list.flags & CAttachmentList::kFlagShown, 0u);
  EXPECT_FALSE(Shown(models[0]));  // hidden with the list
  EXPECT_FALSE(Shown(models[1]));

  // The one-pass request shows the list again, and the models from slot 0 on.
  m_player->m_stateB |= kCharaStateBShowAllOnce;
  UpdateEventVisibility(*m_world);
  EXPECT_NE(list.flags & CAttachmentList::kFlagShown, 0u);
  EXPECT_FALSE(Shown(models[0]));
  EXPECT_TRUE(Shown(models[1]));
  // The objects live on this test's stack while the soldier outlives it, so the list must let go
  // of them.
  list.objects = nullptr;
}

// Goes through PrepareFrameContext because UpdateEventVisibility itself has no split-screen
// condition; a direct call would hide the soldier.
TEST_F(EventVisibilityTest, SkippedInSplitScreen) {
  g_BattleGlobals.flags |= eBF_SPLIT_VIEW;
  SetEvent(true);
  m_world->PrepareFrameContext(1.0f / 60.0f, 1.0f / 60.0f);
  EXPECT_EQ(m_world->m_flags & kWorldFlagEvent, 0u);
  EXPECT_TRUE(Shown(m_sets[1]));

  // The world flag was never raised in the split view, so with the view flag gone the next frame
  // counts as the start of the event and hides the soldier.
  g_BattleGlobals.flags = 0;
  m_world->PrepareFrameContext(1.0f / 60.0f, 1.0f / 60.0f);
  EXPECT_FALSE(Shown(m_sets[1]));
}

// One pass through the hide and show pair with each kind of character present: the player, the
// soldier, one already hidden, one to release and an event character, plus a field item and a
// prop.
TEST_F(EventVisibilityTest, HideAndShowAroundAnEventScene) {
  // One attachment object serves both lists, since the checks look at the flags of the lists and
  // not at the object.
  CVisualObject attachment;
  m_soldier->m_attachments.objects = &attachment;
  m_soldier->m_attachments.flags = CAttachmentList::kFlagSetUp | CAttachmentList::kFlagShown;
  m_keptHidden->m_attachments.objects = &attachment;
  m_keptHidden->m_attachments.flags = CAttachmentList::kFlagSetUp | CAttachmentList::kFlagShown;
  // Without its drawn bit this model gets kCharaStateAHiddenBefore from the hide, which is what
  // keeps it hidden after the show.
  m_sets[2].flags = 0;  // hidden before the event
  CCharacter* released = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
  released->m_kindFlags |= kCharaKindReleaseAfterEvent;
  CCharacter* event = Spawn({400.0f, 0.0f, 0.0f, 1.0f});
  event->m_kindFlags |= kCharaKindEvent;
  CCharaModelSet eventSet;
  eventSet.flags = kShownBits;
  const u32 half = eventSet.CurrentHalf();
  // The release bit lies outside the mask that is cleared, so the block should go from three bits
  // to this one.
  eventSet.blocks[half].state = ViewCulled(0) | ViewCulled(1) | kViewStateRelease;
  event->m_bodyVisual.modelSet = &eventSet;
  // A fade left over from before the event, on a set with a part model.
  CGameCharaModel part;
  // The part starts at 0.4 like its set, so reading -1 from it later proves that the fade was
  // applied and not merely stored in the set.
  part.fadeValue = 0.4f;
  m_sets[1].parts[0] = &part;
  m_sets[1].fadeValue = 0.4f;
  // A field item and a prop lie on the field.
  CCharaModelSet itemSet, propSet;
  itemSet.flags = propSet.flags = kShownBits;
  CFieldItem* item = g_pUnitManager->TakeFieldItem();
  CPropModel* prop = g_pUnitManager->TakePropModel();
  ASSERT_TRUE(item && prop);
  item->modelSet = &itemSet;
  prop->modelSet = &propSet;

  HideAllForEvent(*m_world);
  EXPECT_FALSE(Shown(itemSet));
  EXPECT_FALSE(Shown(propSet));
  EXPECT_NE(m_world->m_frameContext.flags & kFrameContextEventHideAll, 0u);
  // Unlike the per-frame visibility update, this hides the controlled player too.
  EXPECT_FALSE(Shown(m_sets[0]));
  EXPECT_FALSE(Shown(m_sets[1]));
  EXPECT_FALSE(Shown(m_afterimage));
  EXPECT_EQ(m_soldier->m_stateA & kCharaStateAHiddenBefore, 0u);
  EXPECT_NE(m_keptHidden->m_stateA & kCharaStateAHiddenBefore, 0u);
  EXPECT_EQ(m_soldier->m_attachments.flags & CAttachmentList::kFlagShown, 0u);
  // An event character keeps its model; only its half flags are cleared.
  EXPECT_TRUE(Shown(eventSet));
  EXPECT_EQ(eventSet.blocks[half].state, kViewStateRelease);

  // Counted after the hide, so the drop by one belongs to ShowAllAfterEvent alone.
  const u32 before = g_pUnitManager->GetActiveCount();
  ShowAllAfterEvent(*m_world);
  EXPECT_EQ(m_world->m_frameContext.flags & kFrameContextEventHideAll, 0u);
  EXPECT_EQ(g_pUnitManager->GetActiveCount(), before - 1);  // the kind-15 character went
  EXPECT_TRUE(Shown(m_sets[0]));
  EXPECT_TRUE(Shown(m_sets[1]));
  EXPECT_NE(m_sets[1].flags & kModelSetResetCloth, 0u);
  EXPECT_TRUE(Shown(m_afterimage));
  EXPECT_FALSE(Shown(m_sets[2]));  // hidden before: stays hidden
  EXPECT_EQ(m_keptHidden->m_stateA & kCharaStateAHiddenBefore, 0u);
  EXPECT_NE(m_keptHidden->m_attachments.flags & CAttachmentList::kFlagShown, 0u);  // but shows its attachments
  EXPECT_NE(m_soldier->m_attachments.flags & CAttachmentList::kFlagShown, 0u);
  EXPECT_EQ(eventSet.blocks[half].state, kViewStateRelease);  // untouched
  // The fade starts over, down to the part models; the item and prop show.
  EXPECT_EQ(m_sets[1].fadeValue, -1.0f);
  EXPECT_EQ(part.fadeValue, -1.0f);
  EXPECT_TRUE(Shown(itemSet));
  EXPECT_TRUE(Shown(propSet));
  // The part, the model sets and the attachment are locals of this test. The pointers to them are
  // cleared before the item and prop return to their pools and before the fixture tears down.
  m_sets[1].parts[0] = nullptr;
  item->modelSet = nullptr;
  prop->modelSet = nullptr;
  g_pUnitManager->ReleaseFieldItem(item);
  g_pUnitManager->ReleasePropModel(prop);
  m_soldier->m_attachments.objects = nullptr;
  m_keptHidden->m_attachments.objects = nullptr;
  event->m_bodyVisual.modelSet = nullptr;
}

// Gives the spawn code a stage through g_pBattleMain. Both objects are members, so they outlive
// each test body.
class EventSpawnTest : public SetPieceFixture {
 protected:
  void SetUp() override {
    SetPieceFixture::SetUp();
    m_main.m_stage = &m_stage;
    g_pBattleMain = &m_main;
  }
  void TearDown() override {
    // Cleared before the base tear-down, so the global does not go on pointing at a member of a
    // finished test.
    g_pBattleMain = nullptr;
    SetPieceFixture::TearDown();
  }
  // Only x and the angle vary: x decides whether a placement is usable, as zero or less is
  // skipped, and the angle in degrees becomes the facing.
  void AddSpot(f32 x, f32 yawDegrees) { m_stage.AddSpot({x, 0.0f, 50.0f, 1.0f}, {0.0f, yawDegrees, 0.0f, 0.0f}); }

  CStage m_stage;
  CBattleMain m_main;
};

// The request queues the type's model, data set and motion pack (mode 2
// for the variant, else 4) and makes the spawn pending.
TEST_F(EventSpawnTest, RequestQueuesTheTypesResourcesAndMakesTheSpawnPending) {
  ::test::CRequestTestEnvironment resources;
  ASSERT_TRUE(resources.Start());
  // Ties the type to pack 77, which is why the motion request below is expected under 77 and not
  // under the type's own number.
  resources.SetBattlePack(kEventCharacterType, 77);
  CGameResourceManager* const saved = g_pGameResourceManager;
  g_pGameResourceManager = resources.manager.get();
  const S_GAME_RESOURCE_CACHES& caches = resources.manager->GetCaches();
  for (const bool variant : {true, false}) {
    SCOPED_TRACE(variant);
    // The caches and the pending flag are emptied on each round; otherwise the requests of the
    // first round would still be listed in the second.
    caches.battleLayout[0]->Reset(nullptr);
    caches.motionPack[0]->Reset(nullptr);
    caches.model->Reset(nullptr);
    Pieces().eventSpawnPending = 0;
    RequestEventCharacters(*m_world, variant);
    EXPECT_EQ(Pieces().eventSpawnPending, 1u);
    EXPECT_EQ(::test::PendingIdsOf(caches.model), std::vector<u32>{kEventCharacterModel});
    EXPECT_EQ(::test::PendingIdsOf(caches.battleLayout[0]), std::vector<u32>{kEventCharacterType});
    EXPECT_EQ(::test::PendingOf(caches.motionPack[0]),
              (std::vector<::test::SPendingRequest>{{77, variant ? 2u : 4u, 0}}));
    // The requests go to index 0, so nothing may be waiting in the layout and motion caches at
    // index 1.
    EXPECT_EQ(caches.battleLayout[1]->GetPendingCount() + caches.motionPack[1]->GetPendingCount(), 0u);
  }
  g_pGameResourceManager = saved;
}

TEST_F(EventSpawnTest, WithoutAResourceManagerTheSpawnStillBecomesPending) {
  RequestEventCharacters(*m_world, false);
  EXPECT_EQ(Pieces().eventSpawnPending, 1u);
}

// Two frames without a usable placement must leave the spawn pending, so that a placement added
// later is picked up with no new request.
TEST_F(EventSpawnTest, NoUsablePlacementTriesAgainEachFrame) {
  AddSpot(0.0f, 0.0f);  // x 0: skipped
  RequestEventCharacters(*m_world, false);
  const u32 before = g_pUnitManager->GetActiveCount();
  m_world->PreUpdate();
  m_world->PreUpdate();
  EXPECT_EQ(Pieces().eventCharacterCount, 0u);
  EXPECT_EQ(Pieces().eventSpawnPending, 1u);
  EXPECT_EQ(g_pUnitManager->GetActiveCount(), before);

  // The unusable placement stays first in the stage, so this also shows that the loop moves on
  // past it.
  m_stage.AddSpot({500.0f, 0.0f, 50.0f, 1.0f}, {0.0f, 90.0f, 0.0f, 0.0f});
  m_world->PreUpdate();
  ASSERT_EQ(Pieces().eventCharacterCount, 1u);
  CCharacter* c = Pieces().eventCharacters[0];
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->m_kindFlags & kCharaKindEvent, 0u);
  EXPECT_EQ(c->m_spawnRecord.id, kEventCharacterModel);
  EXPECT_EQ(c->m_spawnRecord.type, kEventCharacterType);
  EXPECT_NEAR(c->m_facing.x, 1.0f, 1e-5f);  // 90 degrees faces +x
  EXPECT_NEAR(c->m_facing.z, 0.0f, 1e-5f);
  m_world->PreUpdate();  // once one exists nothing more spawns
  EXPECT_EQ(Pieces().eventCharacterCount, 1u);
}

TEST_F(EventSpawnTest, AtMostFourFromTheFirstUsablePlacements) {
  // Placements at x 100 to 600: the first four fill the array and the ones at 500 and 600 are left
  // over.
  for (u32 i = 0; i < 6; ++i) AddSpot(100.0f * static_cast<f32>(i + 1), 0.0f);
  // Called directly, with no request first, since the function does not look at eventSpawnPending.
  SpawnEventCharacters(*m_world);
  ASSERT_EQ(Pieces().eventCharacterCount, 4u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Pieces().eventCharacters[i]->m_position.x, 100.0f * static_cast<f32>(i + 1));

  SetEventCharactersAction(*m_world, true);
  for (CCharacter* c : Pieces().eventCharacters) {
    EXPECT_EQ(c->m_requestedActionId, kEventCharacterAction);
    EXPECT_NE(c->m_stateB & kCharaStateBRequest, 0u);
  }
  SetEventCharactersAction(*m_world, false);
  EXPECT_EQ(Pieces().eventCharacters[0]->m_requestedActionId, 0u);
}

// Replaces the global table service for the length of a test and restores the saved pointer
// afterwards.
class WorldShotTest : public SetPieceFixture {
 protected:
  void SetUp() override {
    SetPieceFixture::SetUp();
    m_savedTables = g_BattleWorldServices.tables;
    // The shot is static and shared between the tests, so each one starts from a fresh record.
    s_shot = ShotParam{};
    s_shot.volleyCount = 1;
    s_shot.speed = 10.0f;
    s_shot.lifetime = 3.0f;
    // The lambda captures nothing, so the shot it returns has to be static. It knows id 5012 and
    // gives null for any other.
    m_tables.shot = [](u16 id) -> const ShotParam* { return id == 5012 ? &s_shot : nullptr; };
    g_BattleWorldServices.tables = &m_tables;
  }
  void TearDown() override {
    g_BattleWorldServices.tables = m_savedTables;
    SetPieceFixture::TearDown();
  }
  IBattleWorldTables* m_savedTables = nullptr;
  ::test::BattleWorldTablesFake m_tables;
  static ShotParam s_shot;
};
ShotParam WorldShotTest::s_shot;

// Covers the refusal before the character pass, a successful launch with its side effects on the
// owner, and two ids without a shot.
TEST_F(WorldShotTest, FiredByTheWorldCharacterAfterTheCharacterPass) {
  const orgl::S_FLOAT_VECTOR4 at{10.0f, 20.0f, 30.0f, 1.0f};
  const orgl::S_FLOAT_VECTOR4 along{1.0f, 0.0f, 0.0f, 0.0f};
  m_world->PreUpdate();  // a new frame: the character pass has not run
  EXPECT_EQ(FireWorldShot(*m_world, 3, 5012, at, along), nullptr);

  // Runs the character pass, after which kWorldFlagCharacterPassDone lets the same call through.
  m_world->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);
  const u32 activeBefore = g_pProjectileManager->GetActiveCount();
  CProjectile* p = FireWorldShot(*m_world, 3, 5012, at, along);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(g_pProjectileManager->GetActiveCount(), activeBefore + 1);
  CCharacter* owner = m_world->GetWorldCharacter();
  EXPECT_EQ(p->volumeOwner, owner);
  // The launch leaves its force and position on the world character itself.
  EXPECT_EQ(owner->m_stats.forceIndex, 3);
  EXPECT_EQ(owner->m_position.x, 10.0f);
  EXPECT_EQ(p->flags & kProjectileWorldShotFlags, kProjectileWorldShotFlags);
  // The shot's speed of 10 along the unit direction +x gives an x velocity of 10.
  EXPECT_FLOAT_EQ(p->velocity.x, 10.0f);
  EXPECT_FLOAT_EQ(p->GetPosition().z, 30.0f);

  EXPECT_EQ(FireWorldShot(*m_world, 3, 7, at, along), nullptr);  // no such shot
  // Does not fit in 16 bits, so it is refused before the table is asked.
  EXPECT_EQ(FireWorldShot(*m_world, 3, 70000, at, along), nullptr);
}

TEST_F(WorldShotTest, LaunchFrameIsOrthonormal) {
  struct Case {
    orgl::S_FLOAT_VECTOR4 direction, row1, row2;
  };
  // The first direction is level and takes the cross product with up; the other two are vertical
  // and take the one with the z axis. For +y, z cross `d` gives row 1 as -x, and `d` cross row 1
  // gives row 2 as +z. For -y, row 1 turns to +x while row 2 stays +z.
  const Case cases[] = {
      {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
      {{0.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
      {{0.0f, -1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
  };
  for (const Case& k : cases) {
    orgl::S_FLOAT_MATRIX44 m;
    MakeWorldShotFrame(&m, {1.0f, 2.0f, 3.0f, 1.0f}, k.direction);
    const orgl::S_FLOAT_VECTOR4* want[2] = {&k.row1, &k.row2};
    for (u32 r = 0; r < 2; ++r) {
      const f32 row[4] = {want[r]->x, want[r]->y, want[r]->z, want[r]->w};
      // All four columns are compared, so the w of both rows must be 0 as well.
      for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r + 1][c], row[c], 1e-6f) << "row " << r + 1 << " col " << c;
    }
    // Rows 0 and 3 are plain copies of the inputs, so they are compared exactly, while the
    // computed rows get a tolerance.
    EXPECT_EQ(m.m[0][1], k.direction.y);
    EXPECT_EQ(m.m[3][2], 3.0f);
  }
}

}  // namespace event_characters_test
