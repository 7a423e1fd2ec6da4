/*
 * Runs a real unit manager and battle world through linked spawns, kind limits, releases, the
 * queue, default attachments, input clearing and field item snapshots. One fixture installs a
 * small pool as the global manager, because the world's spawns go through that pointer; the other
 * calls a full-sized pool directly. Several tests plant state on a record and rely on the pool
 * handing that very record out next. Models planted this way live on the stack, so they are
 * unhooked before the character is released or the model goes out of scope.
 */
#include "game/battle/unit_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/battle/attachment_test_support.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/projectile.h"
#include "engine/scene/scene_context.h"
#include "game/data/fake_file_source.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Supplies an owner that is not itself in the pool, so active and linked counts show the spawned
// figures alone.
class LinkedSpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 32 records lie above the linked limit of 20, so a refusal at the limit is not the pool
    // running dry.
    ASSERT_TRUE(m_units.Init(32));
    g_pUnitManager = &m_units;
    // Values that differ from zero, so a spawn that failed to copy them from the owner would show.
    m_owner.m_behaviour.linkWord = 0xABCD;
    m_owner.m_stats.aiParamWords[0] = 300;
    m_owner.m_stats.aiParamWords[1] = 200;
  }
  // Cleared before the members are destroyed, so the global never points at a dead manager.
  void TearDown() override { g_pUnitManager = nullptr; }

  // The last value needs more than 32 bits, so cutting it down to a u32 on the way would be
  // caught.
  CCharacter* Spawn(i32 kind) { return m_world.SpawnLinkedCharacter(&m_owner, m_pose, 77, kind, 0x1234567890ull); }

  CUnitManager m_units;
  CBattleWorld m_world;
  CCharacter m_owner;
  const S_FLOAT_VECTOR4 m_pose[2] = {{10.0f, 5.0f, -20.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}};
};

TEST(UnitManagerLights, EveryCharacterKeepsItsOwnLightSetForTheBattle) {
  // Supplies the main heap; without one Init succeeds but creates no light sets.
  CGameDataTestEnvironment env;
  // Measured before the manager exists, to be compared with the use after Term.
  const u64 before = env.mainHeap.GetUsedSize();
  {
    CUnitManager units;
    ASSERT_TRUE(units.Init(4));
    const CCharacter& c = units.CharacterAt(3);
    ASSERT_NE(c.m_lightSet, nullptr);
    EXPECT_NE(c.m_lightSet, units.CharacterAt(2).m_lightSet);
    EXPECT_EQ(c.m_lightSet->m_capacity, 0x9003u);
    EXPECT_EQ(c.m_lightSet->m_state, 0x9003u) << "three 32-byte lights, one 48-byte light and the ambient row";
    // No light yet: {0, -1.0, 0, 0} in lights 0 and 1 and the 48-byte light's second half.
    const orgl::S_FLOAT_VECTOR4* directional = c.m_lightSet->Lights(0);
    const orgl::S_FLOAT_VECTOR4* hemisphere = c.m_lightSet->Lights(3);
    // A light of the first group takes two vectors, so lights 0 and 1 start at indices 0 and 2;
    // index 1 of the other group is the 48-byte light's second vector.
    for (const orgl::S_FLOAT_VECTOR4* at : {&directional[0], &directional[2], &hemisphere[1]}) {
      EXPECT_EQ(at->x, 0.0f);
      EXPECT_EQ(at->y, -1.0f);
    }
    // Index 4 is the first vector of light 2, which is left at zero and does not get the -1.0.
    EXPECT_EQ(directional[4].y, 0.0f) << "the third light starts empty";
    EXPECT_GT(env.mainHeap.GetUsedSize(), before);
    units.Term();
  }
  EXPECT_EQ(env.mainHeap.GetUsedSize(), before) << "every light set goes back with the pool";
}

// Two figures alive at once must not share a record. The definitions are all invalid because Init
// resets each effect record.
TEST_F(LinkedSpawnTest, EveryPooledCharacterHasItsOwnVoiceAndEffectRecords) {
  CCharacter* a = Spawn(3);
  CCharacter* b = Spawn(3);
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->m_voiceRecord, nullptr);
  ASSERT_NE(b->m_voiceRecord, nullptr);
  EXPECT_NE(a->m_voiceRecord, b->m_voiceRecord);
  EXPECT_EQ(a->m_voiceRecord->count, 0);
  CCharaEffectState* ea = GetEffectState(*a);
  ASSERT_NE(ea, nullptr);
  ASSERT_NE(GetEffectState(*b), nullptr);
  EXPECT_NE(ea, GetEffectState(*b));
  for (const EffectHandle& h : ea->definitions) EXPECT_EQ(h.index, kInvalidEffectHandle.index);
  // The record stays with the pooled character through a release.
  m_units.ReleaseCharacter(a);
  EXPECT_EQ(GetEffectState(*a), ea);
}

// Checks the fields the world fills after the pool returns the figure: the link values and pose
// from Spawn's arguments, the link word and AI words from the owner as SetUp prepared it.
TEST_F(LinkedSpawnTest, PlacesAndLinksTheFigure) {
  CCharacter* figure = Spawn(2);
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->m_link.owner, &m_owner);
  EXPECT_EQ(figure->m_link.kind, 2u);
  EXPECT_EQ(figure->m_link.value, 77u);
  EXPECT_EQ(figure->m_link.value2, 0x1234567890ull);
  EXPECT_TRUE(Vec4Equal(figure->m_position, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_groundPosition, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_previousPosition, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_previousGroundPosition, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_facing, m_pose[1]));
  EXPECT_TRUE(Vec4Equal(figure->m_spawnRecord.logicalPosition, m_pose[0]));
  EXPECT_EQ(figure->m_motion.movedDistance, 0.0f);
  EXPECT_EQ(figure->m_behaviour.linkWord, 0xABCDu);
  EXPECT_EQ(figure->m_stats.aiParamWords[0], 300);
  EXPECT_EQ(figure->m_stats.aiParamWords[1], 200);
  EXPECT_NE(figure->m_kindFlags & kCharaKindNoGroundStep, 0u);  // marked linked by the pool
  EXPECT_EQ(m_units.GetActiveHead(), figure);
  EXPECT_EQ(m_units.GetLinkedCount(), 1u);
}

// Kinds 1, 2 and 4 get the figure bit and 4 alone the extra kind flag; 0, 3 and 5 are there to
// show that the neighbours get neither. Six spawns stay below the limit of 20.
TEST_F(LinkedSpawnTest, KindDecidesTheFigureBits) {
  struct Case {
    i32 kind;
    bool figureBit;
    bool kind4;
  };
  const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, false},
                        {3, false, false}, {4, true, true},  {5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CCharacter* figure = Spawn(c.kind);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ((figure->m_stateA & kCharaStateALinkedFigure) != 0, c.figureBit);
    EXPECT_EQ((figure->m_kindFlags & kCharaKindLinked4) != 0, c.kind4);
  }
}

TEST_F(LinkedSpawnTest, PlayerOwnerAndOwnerKindFlags) {
  struct Case {
    const char* name;
    u32 ownerKind;
    u32 figureKindSet;  // beyond the pool's linked mark
    bool shown;         // display flags 0x10 and 0x20 cleared
  };
  const Case cases[] = {
      {"soldier owner", 0, 0, false},
      {"player owner", kCharaKindPlayer, kCharaKindLinkedFromPlayer, true},
      {"kind 16 copied", kCharaKindFromOwner, kCharaKindFromOwner, false},
      {"kind 15 copied and shown", kCharaKindReleaseAfterEvent, kCharaKindReleaseAfterEvent, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pool for each case, so that no flags or counts carry over from the previous one.
    ASSERT_TRUE(m_units.Init(4));
    CCharaModelSet model;
    // Give the next free character a model before it is taken.
    CCharacter* probe = Spawn(0);
    ASSERT_NE(probe, nullptr);
    // Released so that the next spawn picks the same record again, now with the model and flags
    // planted below.
    m_units.ReleaseCharacter(probe);
    probe->m_bodyVisual.modelSet = &model;
    probe->m_kindFlags = kCharaKindFromOwner | kCharaKindReleaseAfterEvent;  // stale bits from an earlier life
    model.flags = kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2;
    m_owner.m_kindFlags = c.ownerKind;
    CCharacter* figure = Spawn(0);
    // Confirms that the planted record was the one reused; otherwise the checks below would look
    // at a character without the model.
    ASSERT_EQ(figure, probe);
    constexpr u32 kOwnerDerived = kCharaKindLinkedFromPlayer | kCharaKindFromOwner | kCharaKindReleaseAfterEvent;
    EXPECT_EQ(figure->m_kindFlags & kOwnerDerived, c.figureKindSet);
    // The model starts with just the two hidden bits, so zero means both were cleared.
    EXPECT_EQ(model.flags == 0, c.shown);
    // The model ends with this pass of the loop, while the figure stays active until the next Init
    // or the fixture's end releases it.
    figure->m_bodyVisual.modelSet = nullptr;
  }
}

TEST_F(LinkedSpawnTest, KeptProjectilesTakeTheFigureAsOwner) {
  CProjectileManager projectiles;
  // The fixture's Init ran before this projectile pool existed, so the probe has to reserve its
  // four objects by hand below.
  ASSERT_TRUE(projectiles.Init(8));
  g_pProjectileManager = &projectiles;
  CCharacter* probe = Spawn(0);
  ASSERT_NE(probe, nullptr);
  m_units.ReleaseCharacter(probe);
  probe->ReserveProjectiles();
  // Plants a wrong owner on each kept projectile, so the check at the end passes only if the spawn
  // sets it anew.
  for (CProjectile* p = probe->m_projectiles.first; p; p = p->listNext) p->SetOwner(&m_owner);
  // An owner in play leaves the figure its own hits.
  CCharaModelSet ownerModel;
  ownerModel.blocks[0].state = ownerModel.blocks[1].state = 1;
  m_owner.m_bodyVisual.modelSet = &ownerModel;
  m_owner.m_stateA |= kCharaStateAActive;
  CCharacter* figure = Spawn(0);
  ASSERT_EQ(figure, probe);
  // Unhooked as soon as the spawn is done, because the owner outlives this local model.
  m_owner.m_bodyVisual.modelSet = nullptr;
  u32 count = 0;
  for (CProjectile* p = figure->m_projectiles.first; p; p = p->listNext, ++count) EXPECT_EQ(p->owner, figure);
  // Guards against an empty list, for which the loop above would pass without checking anything.
  EXPECT_EQ(count, 4u);
  m_units.Term();  // the characters let go of their projectiles before the pool goes
  g_pProjectileManager = nullptr;
}

// The pool still has 12 free records at the refusal, so it is the limit that refuses. Active
// count, linked count and the owner's state must all be as before.
TEST_F(LinkedSpawnTest, TwentyFirstIsRefusedAndChangesNothing) {
  CCharacter* figures[CUnitManager::kLinkedLimit] = {};
  for (CCharacter*& f : figures) {
    f = Spawn(1);
    ASSERT_NE(f, nullptr);
  }
  const u32 active = m_units.GetActiveCount();
  const u64 ownerState = m_owner.m_stateA;
  EXPECT_EQ(Spawn(1), nullptr);
  EXPECT_EQ(m_units.GetActiveCount(), active);
  EXPECT_EQ(m_units.GetLinkedCount(), CUnitManager::kLinkedLimit);
  EXPECT_EQ(m_owner.m_stateA, ownerState);
  // Releasing one makes room; the released character keeps its linked mark.
  m_units.ReleaseCharacter(figures[5]);
  EXPECT_EQ(m_units.GetLinkedCount(), CUnitManager::kLinkedLimit - 1);
  EXPECT_NE(figures[5]->m_kindFlags & kCharaKindNoGroundStep, 0u);
  EXPECT_EQ(Spawn(1), figures[5]);  // the free list gives back the last freed
}

// Releases from the middle, then the head, then the last one left, checking that the neighbours
// are joined each time and that the list ends up empty.
TEST_F(LinkedSpawnTest, ActiveListKeepsOrderThroughReleases) {
  CCharacter* a = Spawn(0);
  CCharacter* b = Spawn(0);
  CCharacter* c = Spawn(0);
  m_units.ReleaseCharacter(b);
  ASSERT_EQ(m_units.GetActiveHead(), a);
  EXPECT_EQ(a->m_poolNext, c);
  EXPECT_EQ(c->m_poolPrev, a);
  m_units.ReleaseCharacter(a);
  EXPECT_EQ(m_units.GetActiveHead(), c);
  EXPECT_EQ(c->m_poolPrev, nullptr);
  m_units.ReleaseCharacter(c);
  EXPECT_EQ(m_units.GetActiveHead(), nullptr);
  EXPECT_EQ(m_units.GetActiveCount(), 0u);
}

// With a single record the second spawn fails on the empty pool, far below the limit of 20. The
// third fails because no manager is installed.
TEST(LinkedSpawnNoPoolTest, EmptyPoolOrNoManagerRefuses) {
  CUnitManager units;
  ASSERT_TRUE(units.Init(1));
  g_pUnitManager = &units;
  CBattleWorld world;
  CCharacter owner;
  const S_FLOAT_VECTOR4 pose[2] = {{0, 0, 0, 1}, {0, 0, 1, 0}};
  EXPECT_NE(world.SpawnLinkedCharacter(&owner, pose, 0, 1, 0), nullptr);
  EXPECT_EQ(world.SpawnLinkedCharacter(&owner, pose, 0, 1, 0), nullptr);
  EXPECT_EQ(units.GetLinkedCount(), 1u);
  g_pUnitManager = nullptr;
  EXPECT_EQ(world.SpawnLinkedCharacter(&owner, pose, 0, 1, 0), nullptr);
}

}  // namespace

namespace pool_test {

// Does not install the pool as the global manager; the tests call m_units directly. Starting at
// 345 records leaves the kind limits, not the pool size, to refuse spawns.
class UnitPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_units.Init(CUnitManager::kBattleCharacterCount)); }

  CUnitManager m_units;
  SCharacterSpawnParams m_params;
};

TEST_F(UnitPoolTest, AiSpawnsLeaveFourOrdinaryPlacesToNumberedSpawns) {
  for (u32 i = 0; i < CUnitManager::kMaxOrdinary - CUnitManager::kAiReserve; ++i) {
    ASSERT_NE(m_units.SpawnAiCharacter(&m_params, 0, 1.0f, 0, 0), nullptr) << i;
  }
  EXPECT_EQ(m_units.SpawnAiCharacter(&m_params, 0, 1.0f, 0, 0), nullptr);
  // 300 - 4 = 296 spawns, each moving the serial by one, so it goes from 8 to 304; the refused one
  // does not move it.
  EXPECT_EQ(m_units.GetNextSerial(), CUnitManager::kFirstSerial + 296);
  // Number 5 is no player slot, and a numbered spawn may fill the four places the AI had to leave.
  for (u32 i = 0; i < CUnitManager::kAiReserve; ++i) EXPECT_NE(m_units.SpawnCharacter(5, &m_params), nullptr);
  EXPECT_EQ(m_units.SpawnCharacter(5, &m_params), nullptr);
  EXPECT_EQ(m_units.GetCount(CUnitManager::Kind::kOrdinary), CUnitManager::kMaxOrdinary);
  EXPECT_EQ(m_units.GetActiveCount(), CUnitManager::kMaxOrdinary);
}

TEST_F(UnitPoolTest, KindLimitsRefuseTheNextSpawn) {
  CCharacter owner;
  struct Case {
    const char* name;
    u32 limit;
    CUnitManager::Kind kind;
    CCharacter* (*spawn)(CUnitManager&, SCharacterSpawnParams*, CCharacter*);
  };
  const Case cases[] = {
      {"linked", 20, CUnitManager::Kind::kLinked,
       [](CUnitManager& u, SCharacterSpawnParams* p, CCharacter* o) { return u.SpawnLinkedCharacter(p, o); }},
      {"mount", 20, CUnitManager::Kind::kMount,
       [](CUnitManager& u, SCharacterSpawnParams* p, CCharacter*) { return u.SpawnSpecialCharacter(p); }},
      {"stage", 4, CUnitManager::Kind::kStage,
       [](CUnitManager& u, SCharacterSpawnParams* p, CCharacter*) { return u.SpawnStageCharacter(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 64 records exceed each limit in the table, so the refusal comes from the limit.
    ASSERT_TRUE(m_units.Init(64));
    // Fresh params for each case, as the mount spawn writes its kind into them.
    SCharacterSpawnParams params;
    for (u32 i = 0; i < c.limit; ++i) ASSERT_NE(c.spawn(m_units, &params, &owner), nullptr);
    const u32 serial = m_units.GetNextSerial();
    EXPECT_EQ(c.spawn(m_units, &params, &owner), nullptr);
    EXPECT_EQ(m_units.GetCount(c.kind), c.limit);
    EXPECT_EQ(m_units.GetActiveCount(), c.limit);
    EXPECT_EQ(m_units.GetNextSerial(), serial);
    // Ties the counter to the flags: the kind read back from the character must be the one the
    // spawn counted.
    EXPECT_EQ(CUnitManager::KindOf(*m_units.GetActiveHead()), c.kind);
  }
}

TEST_F(UnitPoolTest, MountComesFirstAndReleaseClearsItsKindBit) {
  CCharacter* a = m_units.SpawnCharacter(9, &m_params);
  CCharacter* mount = m_units.SpawnSpecialCharacter(&m_params);
  ASSERT_NE(mount, nullptr);
  // The pool writes the mount kind into the caller's params, not just into the character.
  EXPECT_EQ(m_params.model.spawnKind, kSpawnKindMount);
  EXPECT_EQ(m_units.GetActiveHead(), mount);
  // The ordinary character was spawned first, yet the mount stands ahead of it.
  EXPECT_EQ(mount->m_poolNext, a);
  EXPECT_EQ(m_units.GetActiveTail(), a);
  EXPECT_NE(mount->m_kindFlags & kCharaKindSpecial, 0u);
  m_units.ReleaseCharacter(mount);
  EXPECT_EQ(mount->m_kindFlags & kCharaKindSpecial, 0u);
  EXPECT_EQ(m_units.GetCount(CUnitManager::Kind::kMount), 0u);
  EXPECT_EQ(m_units.GetActiveHead(), a);
  EXPECT_EQ(mount->m_stateA & kCharaStateAActive, 0u);
}

TEST_F(UnitPoolTest, NumberedSpawnMarksPlayerSlots) {
  struct Case {
    u32 number;
    bool player;
  };
  // 3 is the last player slot and 5 lies beyond them.
  for (const Case& c : {Case{1, true}, Case{3, true}, Case{5, false}}) {
    SCOPED_TRACE(c.number);
    CCharacter* chara = m_units.SpawnCharacter(c.number, &m_params);
    ASSERT_NE(chara, nullptr);
    EXPECT_EQ((chara->m_kindFlags & kCharaKindPlayer) != 0, c.player);
    EXPECT_EQ(m_params.isPlayerSlot, c.player ? 1 : 0);
    EXPECT_EQ(chara->m_spawnParams.isPlayerSlot, c.player ? 1 : 0);
    EXPECT_EQ(chara->m_ordinal, c.number);
  }
  // Numbered spawns carry the caller's number, so the serial stays at its first value.
  EXPECT_EQ(m_units.GetNextSerial(), CUnitManager::kFirstSerial);
}

TEST_F(UnitPoolTest, ForceSlotDefaultAttachment) {
  ::test::ScopedAttachmentWorld world;
  // Gives class 41, the model class used below, an entry to set up from.
  world.table.entries[41] = {AttachmentEntry{}};
  CCharaModelSet model;
  struct Case {
    const char* name;
    u16 variant;
    u32 slotDefault;
    bool setUp;
    u16 expected;
  };
  const Case cases[] = {
      {"slot default", kAttachmentForceDefault, 7, true, 7},
      {"slot default none", kAttachmentForceDefault, kAttachmentNone, false, 0},
      {"own variant", 3, 7, true, 3},
      {"no attachment", kAttachmentNone, 7, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_units.Init(2));
    m_units.SetDefaultAttachment(2, c.slotDefault);
    // One past the last slot, 3; the write must be dropped.
    m_units.SetDefaultAttachment(4, 99);  // ignored
    // A fresh pool hands out record 0 first, which the assert on the spawn below confirms.
    CCharacter& next = m_units.CharacterAt(0);
    // Without a model set SetAttachmentIfNone does nothing, and the cases that expect an
    // attachment would fail.
    next.m_bodyVisual.modelSet = &model;
    m_params.model.attachmentVariant = c.variant;
    m_params.model.modelClass = 41;
    // Slot 2 holds the case's default. It is read only when the variant asks for the default, so
    // variant 3 stays 3 although the slot says 7.
    m_params.forceSlot = 2;
    CCharacter* chara = m_units.SpawnCharacter(6, &m_params);
    ASSERT_EQ(chara, &next);
    EXPECT_EQ(chara->m_attachments.IsSetUp(), c.setUp);
    if (c.setUp) {
      EXPECT_EQ(chara->m_attachments.listVariant, c.expected);
      EXPECT_EQ(chara->m_attachments.classId, 41);
      // An attachment takes exactly one visual object from the pool.
      EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount - 1);
    }
    m_units.ReleaseCharacter(chara);
    EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount);  // released with the character
    chara->m_bodyVisual.modelSet = nullptr;
  }
  // Slot 3 was never set, so it must still read as none.
  EXPECT_EQ(m_units.GetDefaultAttachment(3), kAttachmentNone);
}

TEST_F(UnitPoolTest, ReleasingTwiceOrAForeignCharacterChangesNothing) {
  CCharacter* a = m_units.SpawnCharacter(9, &m_params);
  CCharacter* b = m_units.SpawnCharacter(9, &m_params);
  // The second call finds the character no longer active and must not lower the counter again, or
  // b would drop out of the count.
  m_units.ReleaseCharacter(a);
  m_units.ReleaseCharacter(a);
  CCharacter foreign;
  m_units.ReleaseCharacter(&foreign);
  m_units.ReleaseCharacter(nullptr);
  EXPECT_EQ(m_units.GetActiveCount(), 1u);
  EXPECT_EQ(m_units.GetCount(CUnitManager::Kind::kOrdinary), 1u);
  EXPECT_EQ(m_units.GetActiveHead(), b);
  // The free list is no loop: every free character comes back exactly once.
  u32 taken = 0;
  while (m_units.SpawnAiCharacter(&m_params, 0, 1.0f, 0, 0)) ++taken;
  // b already holds one ordinary place, so the AI gets 296 - 1 = 295 more.
  EXPECT_EQ(taken, CUnitManager::kMaxOrdinary - CUnitManager::kAiReserve - 1);
}

TEST_F(UnitPoolTest, QueuedReleasesStayActiveUntilTheFlush) {
  CCharaModelSet model;
  // Bits 0 and 11. Queueing clears both and sets bit 15, which gives the 0x8000 expected below.
  model.flags = 0x801;  // drawn with shadow
  CCharacter* chara = m_units.SpawnCharacter(9, &m_params);
  chara->m_bodyVisual.modelSet = &model;
  m_units.QueueRelease(chara, 3);
  EXPECT_EQ(chara->m_shot.releaseRequest, 3u);
  EXPECT_EQ(model.flags, 0x8000u);  // hidden and out of the model update
  // Queueing hides the character but leaves it in the active list and in the count.
  EXPECT_EQ(m_units.GetActiveCount(), 1u);
  // Taken off before the flush, so that the release does not work on a model on the stack.
  chara->m_bodyVisual.modelSet = nullptr;
  m_units.FlushQueuedReleases();
  EXPECT_EQ(m_units.GetActiveCount(), 0u);
  EXPECT_EQ(m_units.GetQueuedCount(), 0u);
  // Clearing the queue keeps its reserved room for the next frame's requests.
  EXPECT_EQ(m_units.GetQueueCapacity(), CUnitManager::kBattleCharacterCount);
}

TEST_F(UnitPoolTest, QueueGrowsInWholeBlocks) {
  CCharacter owner;
  u32 spawned = 0;
  for (;; ++spawned) {
    // Fresh params for each try: a refused mount spawn still leaves its kind in them.
    SCharacterSpawnParams p[5];
    // Tries one kind after another, each until it is refused: 4 stage, 296 AI, 20 mounts, the 4
    // ordinary places left over and 20 linked make 344.
    CCharacter* chara = m_units.SpawnStageCharacter(&p[0]);
    if (!chara) chara = m_units.SpawnAiCharacter(&p[1], 0, 1.0f, 0, 0);
    if (!chara) chara = m_units.SpawnSpecialCharacter(&p[2]);
    if (!chara) chara = m_units.SpawnCharacter(9, &p[3]);
    if (!chara) chara = m_units.SpawnLinkedCharacter(&p[4], &owner);
    if (!chara) break;
    m_units.QueueRelease(chara, 0);
  }
  EXPECT_EQ(spawned, 344u);  // every kind at its limit
  // Entry 345 just fills the reserved room, so the capacity does not change yet.
  m_units.QueueRelease(m_units.GetActiveHead(), 0);  // queued twice: released once
  EXPECT_EQ(m_units.GetQueueCapacity(), 345u);
  // Entry 346 no longer fits and adds one block: 345 + 64 = 409.
  m_units.QueueRelease(m_units.GetActiveTail(), 0);
  EXPECT_EQ(m_units.GetQueueCapacity(), 409u);
  m_units.FlushQueuedReleases();
  EXPECT_EQ(m_units.GetActiveCount(), 0u);
  // The two characters queued twice must not lower their counters twice, and each kind has to end
  // at zero.
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(m_units.GetCount(static_cast<CUnitManager::Kind>(k)), 0u) << k;
}

TEST_F(UnitPoolTest, SmallPoolsHandOutSerialsAndRefuseWhenEmpty) {
  for (u32 i = 0; i < CUnitManager::kFieldItemCount; ++i) {
    CFieldItem* item = m_units.TakeFieldItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->serial, i);
  }
  EXPECT_EQ(m_units.TakeFieldItem(), nullptr);
  CFieldItem* head = m_units.GetFieldItemHead();
  m_units.ReleaseFieldItem(head);
  // Repeated and null releases must change nothing, so the count below falls by one only.
  m_units.ReleaseFieldItem(head);
  m_units.ReleaseFieldItem(nullptr);
  EXPECT_EQ(m_units.GetFieldItemCount(), CUnitManager::kFieldItemCount - 1);
  // The record is reused but its serial is not: numbering goes on at 32.
  EXPECT_EQ(m_units.TakeFieldItem()->serial, CUnitManager::kFieldItemCount);
  for (u32 i = 0; i < CUnitManager::kPropModelCount; ++i) ASSERT_NE(m_units.TakePropModel(), nullptr);
  EXPECT_EQ(m_units.TakePropModel(), nullptr);
  CFieldEffectItem* fx = m_units.TakeFieldEffectItem();
  // Field effect items count from 0 on their own, whatever the field items have used.
  EXPECT_EQ(fx->serial, 0u);
  EXPECT_EQ(m_units.TakeFieldEffectItem()->serial, 1u);
}

TEST_F(UnitPoolTest, FieldItemSnapshotRoundTrip) {
  // A negative, a zero and a positive side, to check the sign through the 4-byte field.
  const i8 sides[] = {-2, 0, 5};
  for (u32 i = 0; i < 3; ++i) {
    CFieldItem* item = m_units.TakeFieldItem();
    item->type = 100 + i;
    item->position = {1.0f * i, 2.0f, -3.5f, 1.0f};
    item->side = sides[i];
  }
  u8 buffer[128] = {};
  // Three items need 4 + 3 * 20 = 64 bytes, so 40 are refused.
  EXPECT_EQ(m_units.SaveFieldItems(std::span<u8>(buffer, 40)), 0u);  // too small: nothing written
  const size_t written = m_units.SaveFieldItems(buffer);
  ASSERT_EQ(written, 64u);
  i32 negative;
  // Skips the count and the first item's type and position, 4 + 16 bytes, to reach its side. This
  // also expects the first item taken to be saved first.
  std::memcpy(&negative, buffer + 4 + 16, 4);
  EXPECT_EQ(negative, -2);  // the side byte sign-extended
  std::vector<SFieldItemSnapshot> items;
  EXPECT_EQ(CUnitManager::RestoreFieldItems(std::span<const u8>(buffer, written), &items), written);
  ASSERT_EQ(items.size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].type, 100 + i);
    EXPECT_EQ(items[i].position.x, 1.0f * i);
    EXPECT_EQ(items[i].position.z, -3.5f);
    EXPECT_EQ(items[i].position.w, 1.0f);
    EXPECT_EQ(items[i].side, sides[i]);
  }
  // Cut short, or a count the pool cannot hold: refused.
  items.clear();
  // One byte short of the third item; the whole snapshot is refused, not just its last item.
  EXPECT_FALSE(CUnitManager::RestoreFieldItems(std::span<const u8>(buffer, written - 1), &items));
  // Reads as 2147483647 on a little-endian machine, far above the 32 items the pool holds.
  const u8 huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_FALSE(CUnitManager::RestoreFieldItems(huge, &items));
  // Three bytes cannot hold even the count.
  EXPECT_FALSE(CUnitManager::RestoreFieldItems(std::span<const u8>(buffer, 3), &items));
  // Count 0 (or negative) reads the count only.
  const u8 none[8] = {0, 0, 0, 0, 9, 9, 9, 9};
  // The four bytes after the count are not read as an item, so 4 comes back and the vector stays
  // empty.
  EXPECT_EQ(CUnitManager::RestoreFieldItems(none, &items), size_t{4});
  EXPECT_TRUE(items.empty());
}

TEST_F(UnitPoolTest, ClearPlayerInputTouchesPlayersOnly) {
  // Number 0 makes a player and 7 does not, although both are ordinary spawns in the same active
  // list.
  CCharacter* player = m_units.SpawnCharacter(0, &m_params);
  CCharacter* soldier = m_units.SpawnCharacter(7, &m_params);
  for (CCharacter* c : {player, soldier}) {
    c->m_commands.pressed = 5;
    c->m_commands.stick = {1.0f, 0.0f, 0.0f, 0.0f};
  }
  m_units.ClearPlayerInput();
  EXPECT_EQ(player->m_commands.pressed, 0u);
  EXPECT_EQ(player->m_commands.stick.x, 0.0f);
  // The same values were planted on both characters, so the untouched 5 shows that the player bit
  // decides.
  EXPECT_EQ(soldier->m_commands.pressed, 5u);
}

TEST_F(UnitPoolTest, ClearPlayerMoveInputTouchesPlayersOnly) {
  CCharacter* player = m_units.SpawnCharacter(0, &m_params);
  CCharacter* soldier = m_units.SpawnCharacter(7, &m_params);
  for (CCharacter* c : {player, soldier}) {
    // Fills the input words and the held word, a different set of fields from the m_commands
    // cleared in the test above.
    c->m_input.heldA = c->m_input.pressedB = 0x44;
    c->m_input.stick = {1.0f, 0.0f, 0.5f, 0.0f};
    c->m_inputHeld = 0x44;
  }
  m_units.ClearPlayerMoveInput();
  // The three words are joined with |, so the result is zero only if each of them was cleared.
  EXPECT_EQ(player->m_input.heldA | player->m_input.pressedB | player->m_inputHeld, 0u);
  EXPECT_EQ(player->m_input.stick.x, 0.0f);
  EXPECT_EQ(soldier->m_input.heldA, 0x44u);
  EXPECT_EQ(soldier->m_input.stick.z, 0.5f);
}

}  // namespace pool_test
