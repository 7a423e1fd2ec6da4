/*
 * Tests the battle world from creation to teardown, then its counters, player slots, timers, input
 * lock and character frame, all on the calling thread. Tests that need its parts build it on a
 * counted heap with CreateBattleWorld and end it with DestroyBattleWorld; the others use a bare
 * CBattleWorld on the stack and set its members directly. Fakes reach the world through
 * g_BattleWorldServices and settings through g_BattleGlobals. Both are shared by the whole
 * program, so a test that changes them puts them back. The frame tests read the steps each
 * character ran from ::test::StepLogs().
 */
#include "game/battle/battle_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/attachment_list.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/projectile.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/unit_manager.h"
#include "tools/testing/failing_allocator.h"

namespace {

// 32 << 20 is 33554432 bytes. Each test makes its own heap of this size, so its used count tells
// of that test's world alone.
constexpr u64 kHeapSize = u64{32} << 20;

// CreateBattleWorld and DestroyBattleWorld write only the first four pointers. The visual object
// pool is set and cleared inside the world's own calls, so checking it here also covers Init and
// the teardown.
bool NoManagers() {
  return !g_pBattleWorld && !g_pProjectileManager && !g_pUnitManager && !g_pCharacterSpatialIndex &&
         !g_pVisualObjectPool;
}

TEST(BattleWorldLife, CreateAndDestroyLeaveNothingBehind) {
  orgl::test::CTestHeap heap(kHeapSize);
  ASSERT_NE(heap.Get(), nullptr);
  // Read before anything is made, so the last comparison demands that every byte taken by the
  // world is given back, not merely that the pointers are null.
  const u64 before = heap.Used();
  ASSERT_TRUE(NoManagers());
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  CBattleWorld* w = g_pBattleWorld;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(g_pProjectileManager->GetCapacity(), 1825u);
  EXPECT_EQ(g_pUnitManager->GetCapacity(), 345u);
  EXPECT_NE(g_pCharacterSpatialIndex, nullptr);
  EXPECT_NE(g_pVisualObjectPool, nullptr);
  EXPECT_GT(heap.Used(), before);
  // The world character: in battle, never given a worker by ordinal.
  CCharacter* wc = w->GetWorldCharacter();
  ASSERT_NE(wc, nullptr);
  EXPECT_EQ(wc->m_ordinal, CCharacter::kOrdinalWorld);
  EXPECT_TRUE(wc->IsPresent());
  EXPECT_NE(wc->m_kindFlags & kCharaKindWorld, 0u);
  // Masking and comparing with the flag itself asks for all of its bits, where a test against 0
  // would pass with any one of them.
  EXPECT_EQ(w->m_flags & kWorldFlagCharacterPassDone, kWorldFlagCharacterPassDone);
  EXPECT_EQ(w->m_impulsePending, 1u);
  // A timer below 0 is one that is not running. UpdateTimers clears the combo count while the
  // combo timer is there.
  EXPECT_EQ(w->m_comboTimer, -1.0f);
  EXPECT_EQ(w->m_battleTimer, -1.0f);
  // The third value differs from the first call's, yet nothing is read from it: with
  // g_pBattleWorld set, CreateBattleWorld returns true at once and the caller gets the world that
  // already stands.
  EXPECT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 1, 0, 0}));  // one world: kept
  EXPECT_EQ(g_pBattleWorld, w);
  DestroyBattleWorld();
  EXPECT_TRUE(NoManagers());
  EXPECT_EQ(heap.Used(), before);
  DestroyBattleWorld();  // no world: nothing
}

// The world's event scene player is made when the world is and destroyed
// with it; its two scene coordinators coordinate nothing.
u8 g_playerToken = 0;
// The fake's callbacks capture nothing, so what they record lives at namespace scope and the test
// resets it before use.
u32 g_playersMade = 0;
std::vector<CCutscenePlayer*> g_playersDestroyed;
TEST(BattleWorldLife, TheEventScenePlayerLivesAndDiesWithTheWorld) {
  orgl::test::CTestHeap heap(kHeapSize);
  g_playersMade = 0;
  g_playersDestroyed.clear();
  // The address of one byte stands in for a player. It is only compared, so no real
  // CCutscenePlayer has to be built.
  auto* token = reinterpret_cast<CCutscenePlayer*>(&g_playerToken);
  test::BattleWorldSessionFake session;
  session.createPlayer = [] {
    ++g_playersMade;
    return reinterpret_cast<CCutscenePlayer*>(&g_playerToken);
  };
  session.destroyPlayer = [](CCutscenePlayer* p) { g_playersDestroyed.push_back(p); };
  // Must be in place before the world is created, because the player is asked for during creation:
  // the count is already 1 when CreateBattleWorld returns.
  g_BattleWorldServices.session = &session;
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  EXPECT_EQ(g_playersMade, 1u);
  EXPECT_EQ(g_pBattleWorld->GetEventScenePlayer(), token);
  EXPECT_TRUE(g_playersDestroyed.empty());
  for (CWorldSceneCoordinator& c : g_pBattleWorld->m_sceneCoordinators) {
    c.Draw(nullptr);
    EXPECT_EQ(c.m_words[0], 0u);
    EXPECT_EQ(c.m_words[1], 0u);
  }
  // The session is still installed here, since the world gives its player back through the same
  // service that made it.
  DestroyBattleWorld();
  EXPECT_EQ(g_playersDestroyed, std::vector<CCutscenePlayer*>{token});
  // The fake is a local of this test, so the global pointer to it is dropped before it goes. The
  // second world then also shows creation without a session.
  g_BattleWorldServices.session = nullptr;
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  EXPECT_EQ(g_pBattleWorld->GetEventScenePlayer(), nullptr) << "no maker: no player";
  DestroyBattleWorld();
  // Still the one entry from the first world: a world that got no player has none to hand back.
  EXPECT_EQ(g_playersDestroyed.size(), 1u);
}

// World events queue oldest first between Init and Term; a full list and a
// closed world refuse the post.
TEST(BattleWorldLife, WorldEventsQueueWhileTheWorldIsOpen) {
  // Built without Init, so it is not open and refuses the event although its list is empty.
  CBattleWorld closed;
  EXPECT_FALSE(closed.PostWorldEvent(2, {1.0f, 2.0f, 3.0f, 1.0f}, -1, 0, 0, 0)) << "never opened";

  orgl::test::CTestHeap heap(kHeapSize);
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  CBattleWorld* w = g_pBattleWorld;
  // Kind and x both carry the place in the queue, so the events taken out later show whether the
  // order held: the third one must have kind 2 and x 2.0.
  for (u32 i = 0; i < CBattleWorld::kWorldEventCapacity; ++i)
    EXPECT_TRUE(w->PostWorldEvent(i, {static_cast<f32>(i), 0.0f, 0.0f, 1.0f}, -1, 0, 0, 0)) << i;
  EXPECT_FALSE(w->PostWorldEvent(99, {}, -1, 0, 0, 0)) << "full";
  EXPECT_EQ(w->PendingWorldEvents(), CBattleWorld::kWorldEventCapacity);

  CBattleWorld::SWorldEvent taken[3];
  // Taking removes events from the front and moves the rest up; the return value is the number
  // really copied.
  ASSERT_EQ(w->TakeWorldEvents(taken, 3), 3u);
  EXPECT_EQ(taken[0].kind, 0u);
  EXPECT_EQ(taken[2].kind, 2u);
  EXPECT_EQ(taken[2].position.x, 2.0f);
  EXPECT_EQ(taken[2].value, -1);
  EXPECT_TRUE(w->PostWorldEvent(4, {}, 7, 1, 2, 3)) << "room again";
  std::vector<CBattleWorld::SWorldEvent> rest(CBattleWorld::kWorldEventCapacity);
  // With a capacity of N, taking 3 and posting 1 leaves N - 3 + 1 = N - 2 events. The call asks
  // for N and gets only what is there, and the newest event is at index N - 3.
  ASSERT_EQ(w->TakeWorldEvents(rest.data(), static_cast<u32>(rest.size())), CBattleWorld::kWorldEventCapacity - 2);
  EXPECT_EQ(rest[0].kind, 3u);
  const CBattleWorld::SWorldEvent& last = rest[CBattleWorld::kWorldEventCapacity - 3];
  EXPECT_EQ(last.kind, 4u);
  EXPECT_EQ(last.value, 7);
  EXPECT_EQ(last.byteA, 1);
  EXPECT_EQ(last.word, 2);
  EXPECT_EQ(last.byteB, 3);

  // The list was just emptied, so one event is posted to give Term something to drop.
  EXPECT_TRUE(w->PostWorldEvent(5, {}, -1, 0, 0, 0));
  // DestroyBattleWorld calls Term again below, so Term has to bear a second call on a world that
  // is already closed.
  w->Term();
  EXPECT_EQ(w->PendingWorldEvents(), 0u) << "closing drops what was posted";
  EXPECT_FALSE(w->PostWorldEvent(5, {}, -1, 0, 0, 0)) << "closed";
  DestroyBattleWorld();
}

TEST(BattleWorldLife, AFailedStepUndoesEverything) {
  orgl::test::CTestHeap heap(kHeapSize);
  const u64 before = heap.Used();
  // Budget 0: the world itself; budget 1: the world, then the spatial index.
  for (i64 budget : {0, 1, 2}) {
    SCOPED_TRACE(budget);
    talv::testing::CFailingAllocator failing(heap.Get(), budget);
    // CreateBattleWorld can fail in two places. If MakeBattleWorld returns null, no slot was set;
    // if Init fails, the slots are already filled and DestroyBattleWorld has to empty them and
    // free the world. The same end state is asked of each budget.
    EXPECT_FALSE(CreateBattleWorld({&failing, nullptr, 0, 0, 0}));
    EXPECT_TRUE(NoManagers());
    EXPECT_EQ(heap.Used(), before);
  }
  // MakeBattleWorld returns null for a null allocator, so this fails before a slot is touched.
  EXPECT_FALSE(CreateBattleWorld({nullptr, nullptr, 0, 0, 0}));
}

// The maker sets no slot: the world's owner puts the world and its parts
// in theirs.
TEST(BattleWorldLife, AWorldIsMadeWithItsPartsOutsideTheSlots) {
  orgl::test::CTestHeap heap(kHeapSize);
  const u64 before = heap.Used();
  CBattleWorld* world = MakeBattleWorld(heap.Get());
  ASSERT_NE(world, nullptr);
  EXPECT_NE(world->m_projectileManager, nullptr);
  EXPECT_NE(world->m_unitManager, nullptr);
  EXPECT_NE(world->m_spatialIndex, nullptr);
  EXPECT_TRUE(NoManagers()) << "made, not published";
  // Freed without Term, because Init never ran on this world. The parts made with it must go too,
  // or the used count below would not match.
  FreeBattleWorld(world);
  EXPECT_EQ(heap.Used(), before);
  EXPECT_EQ(MakeBattleWorld(nullptr), nullptr);
}

TEST(BattleWorldLife, PlayerSlotsAndSplitView) {
  // Players and localPlayer go in through g_BattleGlobals, twoViews and online through the init
  // values. The rest is what the new world must hold, where a pad or view of 2 means the slot has
  // none.
  struct Case {
    u32 players, twoViews, online, localPlayer;
    u32 pad0, pad1, view0, view1;
    bool split;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 2, 0, 2, false},  // one player: player 1 has nothing
      {2, 1, 0, 0, 0, 1, 0, 1, true},   // two local views
      {2, 0, 0, 0, 0, 1, 0, 0, false},  // two players, one view
      {2, 1, 1, 1, 2, 0, 2, 0, false},  // online: only the local player
  };
  orgl::test::CTestHeap heap(kHeapSize);
  for (const Case& c : cases) {
    // Packs the inputs into one number for the failure text: the online case, with 2 players, two
    // views and online set, reads 211.
    SCOPED_TRACE(c.players * 100 + c.twoViews * 10 + c.online);
    // Both globals are set before the world is made, because the slots are laid out during
    // creation and checked right after it.
    g_BattleGlobals.localPlayer = c.localPlayer;
    g_BattleGlobals.playerCount = c.players;
    ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, c.twoViews, c.online, 0}));
    const CBattleWorld& w = *g_pBattleWorld;
    EXPECT_EQ(w.m_padIndex[0], c.pad0);
    EXPECT_EQ(w.m_padIndex[1], c.pad1);
    EXPECT_EQ(w.m_viewIndex[0], c.view0);
    EXPECT_EQ(w.m_viewIndex[1], c.view1);
    EXPECT_EQ((w.m_flags & kWorldFlagSplitView) != 0, c.split);
    DestroyBattleWorld();
  }
  // The globals outlive this test, so they return to one local player.
  g_BattleGlobals.localPlayer = 0;
  g_BattleGlobals.playerCount = 1;
}

TEST(BattleWorldCounters, ComboCountAndBattleTimer) {
  CBattleWorld w;
  w.m_comboCount = 9000;
  // Online the two counts add up to 9000 + 1500 = 10500, which is held at 9999, the highest count
  // given out.
  g_BattleGlobals.partnerComboCount = 1500;
  EXPECT_EQ(w.GetComboCount(), 9000);  // offline: the own count only
  g_BattleGlobals.flags = eBF_ONLINE;
  EXPECT_EQ(w.GetComboCount(), 9999);
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.partnerComboCount = 0;
  w.m_comboCount = 9999;
  // At the cap the count no longer grows, but the hit still restarts the combo timer with the time
  // passed in.
  w.AddComboHit(2.0f);
  EXPECT_EQ(w.m_comboCount, 9999u);
  EXPECT_EQ(w.m_comboTimer, 2.0f);

  w.m_battleTimer = 30.0f;
  // The timer only ever goes up by this call: the larger of 30 and 10 leaves 30, the larger of 30
  // and 45 gives 45.
  w.RaiseBattleTimer(10.0f);
  EXPECT_EQ(w.m_battleTimer, 30.0f);
  w.RaiseBattleTimer(45.0f);
  EXPECT_EQ(w.m_battleTimer, 45.0f);
}

TEST(BattleWorldCounters, SaveThenRestoreCarriesTheCountersAndFieldItems) {
  orgl::test::CTestHeap heap(kHeapSize);
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  CBattleWorld& w = *g_pBattleWorld;
  for (u32 i = 0; i < 2; ++i) {
    CFieldItem* item = g_pUnitManager->TakeFieldItem();
    ASSERT_NE(item, nullptr);
    // The other values follow from the type, so the items can be checked in whatever order they
    // come back: type 3 has x 0 and side -1, type 4 has x 10 and side 0. The -1 also shows that
    // the sign survives.
    item->type = 3 + i;
    item->position = {10.0f * i, 1.0f, -2.0f, 1.0f};
    item->side = static_cast<i8>(i - 1);
  }
  w.m_comboTimer = 1.75f;
  w.m_comboCount = 321;
  w.m_battleTimer = 98.5f;
  u8 bytes[256] = {};
  // The full record takes 56 bytes, so 20 would hold the counters but not the items. Saving is all
  // or nothing and reports 0.
  EXPECT_EQ(w.SaveBattleCounters(std::span<u8>(bytes, 20)), 0u) << "too small: nothing";
  const size_t written = w.SaveBattleCounters(bytes);
  // 12 bytes for the three counters, 4 more, then 20 for each of the two items: 56 in all.
  ASSERT_EQ(written, 12u + 4u + 2u * 20u);

  // The counters are changed first, so a restore that wrote part of its data before refusing would
  // show.
  w.m_comboTimer = -1.0f;
  w.m_comboCount = 0;
  w.m_battleTimer = -1.0f;
  std::vector<SFieldItemSnapshot> items;
  // Cut short: refused, the world keeps its counters.
  EXPECT_FALSE(w.RestoreBattleCounters(std::span<const u8>(bytes, written - 1), &items));
  // The call above is cut inside the last item, at 55 bytes; this one ends one byte short of the
  // 12 the counters need. Both must be refused before anything is written to the world.
  EXPECT_FALSE(w.RestoreBattleCounters(std::span<const u8>(bytes, 11), &items));
  EXPECT_EQ(w.m_comboCount, 0u);
  // The counters go into the world, while the items are handed to the caller's list.
  ASSERT_TRUE(w.RestoreBattleCounters(std::span<const u8>(bytes, written), &items));
  EXPECT_EQ(w.m_comboTimer, 1.75f);
  EXPECT_EQ(w.m_comboCount, 321u);
  EXPECT_EQ(w.m_battleTimer, 98.5f);
  ASSERT_EQ(items.size(), 2u);
  std::vector<u32> types = {items[0].type, items[1].type};
  // Sorted because the order of the saved items is not part of what is promised.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<u32>{3, 4}));
  for (const SFieldItemSnapshot& item : items) {
    EXPECT_EQ(item.position.x, 10.0f * static_cast<f32>(item.type - 3));
    EXPECT_EQ(item.side, static_cast<i8>(item.type - 4));
  }
  DestroyBattleWorld();
}

TEST(BattleWorldPlayers, SetPlayerCharacterBindsUnbindsAndRefuses) {
  CBattleWorld w;
  CCharacter first, second, outside;
  // Only a character with this flag may be bound, which is why the third one, left without it, is
  // refused below.
  first.m_stats.flags |= kCharaStatsInBattle;
  second.m_stats.flags |= kCharaStatsInBattle;
  EXPECT_FALSE(w.SetPlayerCharacter(&outside, 0)) << "not in battle";
  EXPECT_FALSE(w.SetPlayerCharacter(nullptr, 0));
  EXPECT_EQ(w.m_playerCharacters[0], nullptr);

  ASSERT_TRUE(w.SetPlayerCharacter(&first, 5));  // slots from 2 use slot 0
  EXPECT_EQ(w.m_playerCharacters[0], &first);
  EXPECT_EQ(first.m_playerSlot, 0);
  EXPECT_NE(first.m_kindFlags & kCharaKindControlled, 0u);
  EXPECT_NE(first.m_kindFlags & kCharaKindPlayer, 0u);

  // Binding to a taken slot first lets go of its holder. Otherwise two characters would both claim
  // player slot 0 and both count as controlled.
  ASSERT_TRUE(w.SetPlayerCharacter(&second, 0));
  EXPECT_EQ(w.m_playerCharacters[0], &second);
  EXPECT_EQ(first.m_playerSlot, CCharacter::kPlayerSlotNone) << "the old one is unbound";
  EXPECT_EQ(first.m_kindFlags & kCharaKindControlled, 0u);

  // Unlike SetPlayerCharacter, which turns slot 5 into slot 0, clearing ignores a slot out of
  // range, so a wrong number cannot unbind player 0.
  w.ClearPlayerCharacter(2);  // only slots 0 and 1
  EXPECT_EQ(w.m_playerCharacters[0], &second);
  w.ClearPlayerCharacter(0);
  EXPECT_EQ(w.m_playerCharacters[0], nullptr);
  EXPECT_EQ(second.m_playerSlot, CCharacter::kPlayerSlotNone);
}

TEST(BattleWorldPlayers, ABoundSlotWithAViewHandsItsCharacterToThePlayersCamera) {
  struct Attached {
    u32 slot;
    const CCharacter* character;
    u32 snap;
  };
  // Static so that the callback can reach it without a capture, and cleared because it keeps its
  // content between runs.
  static std::vector<Attached> s_attached;
  s_attached.clear();
  test::BattleWorldPlayersFake players;
  players.attachCharacter = [](u32 slot, const CCharacter* c, u32 snap) { s_attached.push_back({slot, c, snap}); };
  g_BattleWorldServices.players = &players;
  CBattleWorld w;
  w.m_viewIndex[0] = 0;  // slot 1 has no view
  CCharacter c;
  c.m_stats.flags |= kCharaStatsInBattle;
  ASSERT_TRUE(w.SetPlayerCharacter(&c, 0));
  EXPECT_TRUE(s_attached.empty()) << "without bind the camera stays";
  // The third argument asks for the camera to be handed over and the fourth is the snap value
  // passed on to it. The slot also needs a view, and only slot 0 was given one.
  ASSERT_TRUE(w.SetPlayerCharacter(&c, 1, true, 1));
  EXPECT_TRUE(s_attached.empty()) << "slot 1 has no view";
  // Slot 3 falls back to slot 0 before the view is looked up, so the camera call names slot 0 and
  // not 3.
  ASSERT_TRUE(w.SetPlayerCharacter(&c, 3, true, 1));  // slot 0
  ASSERT_EQ(s_attached.size(), 1u);
  EXPECT_EQ(s_attached[0].slot, 0u);
  EXPECT_EQ(s_attached[0].character, &c);
  EXPECT_EQ(s_attached[0].snap, 1u);
  g_BattleWorldServices.players = nullptr;
}

// A pending fence of 0 means there is none. WaitPendingFence sets it to 0 after use, so a second
// call does not wait on the same fence again.
TEST(BattleWorldFence, APendingFenceIsWaitedForOnceAndForgotten) {
  static std::vector<u64> s_waited;
  s_waited.clear();
  test::BattleWorldGraphicsFake graphics;
  graphics.waitForFence = [](u64 fence) { s_waited.push_back(fence); };
  g_BattleWorldServices.graphics = &graphics;
  CBattleWorld w;
  w.WaitPendingFence();
  EXPECT_TRUE(s_waited.empty()) << "no fence pending";
  w.m_pendingFence = 7;
  w.WaitPendingFence();
  w.WaitPendingFence();
  EXPECT_EQ(s_waited, (std::vector<u64>{7}));
  EXPECT_EQ(w.m_pendingFence, 0u);
  // With no graphics service the fence must still be cleared, or it would stay pending for good.
  g_BattleWorldServices.graphics = nullptr;
  w.m_pendingFence = 9;
  w.WaitPendingFence();
  EXPECT_EQ(w.m_pendingFence, 0u) << "nothing to wait with: forgotten";
}

TEST(BattleWorldPlayers, APlayerSpawnRegistersAndItsReleaseIsForgotten) {
  orgl::test::CTestHeap heap(kHeapSize);
  // Set before creation, as in the slot test, so that the world is laid out for two players.
  g_BattleGlobals.playerCount = 2;
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 1, 0, 0}));
  CBattleWorld& w = *g_pBattleWorld;
  SCharacterSpawnParams params;
  // The first argument is the player slot. Slots 0 and 1 are registered with the world during the
  // spawn, with no call to SetPlayerCharacter here.
  CCharacter* p0 = g_pUnitManager->SpawnCharacter(0, &params);
  CCharacter* p1 = g_pUnitManager->SpawnCharacter(1, &params);
  CCharacter* third = g_pUnitManager->SpawnCharacter(3, &params);  // a player slot, not registered
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(third, nullptr);
  ASSERT_NE(p0->m_stateA & kCharaStateAActive, 0u);
  EXPECT_EQ(w.m_playerCharacters[0], p0);
  EXPECT_EQ(w.m_playerCharacters[1], p1);
  EXPECT_NE(third->m_kindFlags & kCharaKindPlayer, 0u);

  p0->m_lockOnTarget = p1;
  p1->m_lockOnTarget = third;
  // The release has to clear each pointer the world and the other player hold to this character,
  // since they would otherwise point to one that is no longer in battle.
  g_pUnitManager->ReleaseCharacter(p1);
  EXPECT_EQ(w.m_playerCharacters[1], nullptr) << "the release clears its slot";
  EXPECT_EQ(w.m_playerCharacters[0], p0);
  EXPECT_EQ(p0->m_lockOnTarget, nullptr) << "no lock-on keeps it";

  // A queued release lets go of the lock-ons at once.
  p0->m_lockOnTarget = third;
  g_pUnitManager->QueueRelease(third, 0);
  EXPECT_EQ(p0->m_lockOnTarget, nullptr);
  g_pUnitManager->FlushQueuedReleases();
  DestroyBattleWorld();
  g_BattleGlobals.playerCount = 1;
}

// The comparison is by pointer, for each of the two player slots: p0 loses its lock-on to the
// forgotten character while p1 keeps its own.
TEST(BattleWorldPlayers, ForgetTargetClearsOnlyLockOnsOfThatCharacter) {
  CBattleWorld w;
  CCharacter p0, p1, gone, other;
  w.m_playerCharacters[0] = &p0;
  w.m_playerCharacters[1] = &p1;
  p0.m_lockOnTarget = &gone;
  p1.m_lockOnTarget = &other;
  w.ForgetTarget(&gone);
  EXPECT_EQ(p0.m_lockOnTarget, nullptr);
  EXPECT_EQ(p1.m_lockOnTarget, &other);
  w.m_playerCharacters[1] = nullptr;
  w.ForgetTarget(&other);  // an empty slot is passed over
}

TEST(BattleWorldTuning, LevelTablesAndTheirEnds) {
  // The tables can be read from a world that never had Init.
  const CBattleWorld w;
  EXPECT_EQ(w.GetHitGaugeGain(1), 13.0f);
  EXPECT_EQ(w.GetLevelDamageScale(3), 0.1f);
  EXPECT_EQ(w.GetLevelSpeedScale(4), 2.0f);
  EXPECT_EQ(w.GetKindWeight(6), 8.0f);
  EXPECT_EQ(w.GetLevelStatusId(2), 15);
  // Gauge level 0 (index -1) and levels past the table read the ends.
  EXPECT_EQ(w.GetHitGaugeGain(-1), 15.0f);
  EXPECT_EQ(w.GetHitGaugeGain(7), 9.0f);
  // An index past the end reads the last entry instead of memory beyond the table, so 40 gives the
  // weight of the last kind.
  EXPECT_EQ(w.GetKindWeight(40), 0.5f);
  EXPECT_EQ(w.GetLevelStatusId(-1), 6);
}

TEST(BattleWorldTimers, ComboAndBattleTimersStopWhenHeldOrInAnEvent) {
  CCharacter player;
  // The step is 0.5, so a running combo timer goes from 1.0 to 0.5 and a running battle timer from
  // 10.0 to 9.5; an unchanged value means it was held. The event flag holds both, each of the
  // other flags just one.
  struct Case {
    u64 playerStats, playerStateC;
    u32 worldFlags;
    f32 comboAfter, battleAfter;
  };
  const Case cases[] = {
      {0, 0, 0, 0.5f, 9.5f},
      {kCharaStatsLevelled, 0, 0, 1.0f, 9.5f},
      {0, kCharaStateCHoldCombo, 0, 1.0f, 9.5f},
      {0, 0, kWorldFlagEvent, 1.0f, 10.0f},
      {kCharaStatsHoldBattleTimer, 0, 0, 0.5f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerStats | c.playerStateC | c.worldFlags);
    // A fresh world for each case, so no timer carries over. The player is shared, but both of its
    // flag words are overwritten.
    CBattleWorld w;
    player.m_stats.flags = c.playerStats;
    player.m_stateC = c.playerStateC;
    w.m_playerCharacters[0] = &player;
    w.m_flags = c.worldFlags;
    w.m_comboCount = 7;
    w.m_comboTimer = 1.0f;
    w.m_battleTimer = 10.0f;
    w.UpdateTimers(0.5f, 0.5f);
    EXPECT_EQ(w.m_comboTimer, c.comboAfter);
    EXPECT_EQ(w.m_battleTimer, c.battleAfter);
    // The timer is at 0.5 or 1.0 here, not below 0, so the count stays.
    EXPECT_EQ(w.m_comboCount, 7u);
  }
  // A combo timer below 0 clears the count every frame.
  CBattleWorld w;
  w.m_comboCount = 12;
  w.m_comboTimer = -1.0f;
  w.UpdateTimers(0.5f, 0.5f);
  EXPECT_EQ(w.m_comboCount, 0u);
  // A halted battle: the battle timer stands.
  w.m_playerCharacters[0] = &player;
  player.m_stats.flags = 0;
  w.m_battleTimer = 5.0f;
  // x & ~(x - 1) keeps only the lowest set bit, as 0b0110 & ~0b0101 = 0b0010. One flag of the
  // halted mask must be enough to stop the timer.
  g_BattleGlobals.flags = kBattleFlagsHalted & ~(kBattleFlagsHalted - 1);
  w.UpdateTimers(0.5f, 0.5f);
  EXPECT_EQ(w.m_battleTimer, 5.0f);
  g_BattleGlobals.flags = 0;
  // No player character: the battle timer stands too.
  w.m_playerCharacters[0] = nullptr;
  // The halt flags are cleared by now, so the missing player alone holds the timer.
  w.UpdateTimers(0.5f, 0.5f);
  EXPECT_EQ(w.m_battleTimer, 5.0f);
}

// The players' cameras step first in the timer update, with the scaled step
// and the frame's permissions; with neither permission they are not asked.
TEST(BattleWorldTimers, PlayerCamerasStepWithTheScaledStepAndThePermissions) {
  struct Call {
    f32 scaled, seconds;
    bool input, views;
  };
  static std::vector<Call> calls;
  calls.clear();
  IBattleWorldPlayers* const saved = g_BattleWorldServices.players;
  test::BattleWorldPlayersFake players;
  players.updateCameras = [](f32 scaled, f32 seconds, bool input, bool views) {
    calls.push_back({scaled, seconds, input, views});
  };
  g_BattleWorldServices.players = &players;
  CBattleWorld w;
  // The last two arguments default to true, so this call gives both permissions. UpdateTimers
  // takes the plain seconds first and the scaled step second, while the camera callback gets them
  // the other way round.
  w.UpdateTimers(0.25f, 0.125f);
  w.UpdateTimers(0.25f, 0.125f, false, true);
  w.UpdateTimers(0.25f, 0.125f, false, false);
  // Put back before the checks, because a failed ASSERT leaves the test at once and the global
  // would keep pointing to the local fake.
  g_BattleWorldServices.players = saved;
  // Three updates but two calls: the one with neither permission does not reach the cameras.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].scaled, 0.125f);
  EXPECT_EQ(calls[0].seconds, 0.25f);
  EXPECT_TRUE(calls[0].input && calls[0].views);
  EXPECT_FALSE(calls[1].input);
  EXPECT_TRUE(calls[1].views);
}

// The battle timer runs only while both HUD timer panels are busy, the
// battle rules' resource set is not switched and no gauge-2 run freezes.
TEST(BattleWorldTimers, TheBattleTimerStandsWhileAHudPanelIsIdleOrTheFrameFreezes) {
  ::test::BattleWorldHoldsFake holds;
  const SBattleWorldServices saved = g_BattleWorldServices;
  g_BattleWorldServices.holds = &holds;
  // Any one hold is enough to keep the timer at 10.0; with none it falls by the 0.5 step to 9.5.
  // The split-view context flag is there to show that not every context flag freezes it.
  struct Case {
    bool idle0, idle1, flagged;
    u32 contextFlags;
    f32 after;
  };
  const Case cases[] = {
      {false, false, false, 0, 9.5f},
      {true, false, false, 0, 10.0f},
      {false, true, false, 0, 10.0f},
      {false, false, true, 0, 10.0f},
      {false, false, false, kFrameContextDuel, 10.0f},
      {false, false, false, kFrameContextEventA, 10.0f},
      {false, false, false, kFrameContextSplitView, 9.5f},
  };
  CCharacter player;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.idle0 << c.idle1 << c.flagged << ' ' << c.contextFlags);
    holds.idle[0] = c.idle0;
    holds.idle[1] = c.idle1;
    holds.flagged = c.flagged;
    CBattleWorld w;
    w.m_playerCharacters[0] = &player;
    w.m_frameContext.flags = c.contextFlags;
    w.m_battleTimer = 10.0f;
    w.UpdateTimers(0.5f, 0.5f);
    EXPECT_EQ(w.m_battleTimer, c.after);
  }
  g_BattleWorldServices = saved;
}

// The input pass: the battle and story-sequence flags, a field event's
// entry or window and the field menu's pages fill the lock; otherwise it
// counts down and the pads are read once it is 0. A field event's entry
// updates player 0's pad whatever holds the rest.
TEST(BattleWorldInput, TheInputLockFillsWhileTheFieldEventsTheMenuOrTheFlagsHoldThePlayers) {
  ::test::BattleWorldHoldsFake holds;
  const SBattleWorldServices saved = g_BattleWorldServices;
  g_BattleWorldServices.holds = &holds;
  // A hold sets the lock to 8 whatever it was. Without one it drops by 1 but not below 0, and the
  // pad is updated in the same frame it reaches 0: from 1 it becomes 0 and the pad runs, from 3 it
  // becomes 2 and the pad waits.
  struct Case {
    const char* name;
    u64 battleFlags, sequence;
    bool entry, window, menu;
    u32 lockBefore, lockAfter;
    bool padUpdated;
  };
  const Case cases[] = {
      {"nothing holds: the last locked frame", 0, 0, false, false, false, 1, 0, true},
      {"nothing holds: still locked", 0, 0, false, false, false, 3, 2, false},
      {"battle flag bit 5", eBF_KEEP_A, 0, false, false, false, 0, 8, false},
      {"paused", eBF_PAUSED, 0, false, false, false, 0, 8, false},
      {"battle flag bit 50", eBF_UNKNOWN_BIT50, 0, false, false, false, 0, 8, false},
      {"a battle flag outside the mask", eBF_DECIDED, 0, false, false, false, 0, 0, true},
      {"sequence bit 20", 0, 1ull << 20, false, false, false, 0, 8, false},
      {"sequence bit 24", 0, 1ull << 24, false, false, false, 0, 8, false},
      {"sequence bit 21 is outside the mask", 0, 1ull << 21, false, false, false, 0, 0, true},
      {"a field event window", 0, 0, false, true, false, 0, 8, false},
      {"a field event entry: its pad update runs", 0, 0, true, false, false, 0, 8, true},
      {"an entry while paused", eBF_PAUSED, 0, true, false, false, 0, 8, true},
      {"a field menu page", 0, 0, false, false, true, 2, 8, false},
  };
  CCharacter player;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BattleGlobals.flags = c.battleFlags;
    holds.sequence = c.sequence;
    holds.entry = c.entry;
    holds.window = c.window;
    holds.menu = c.menu;
    CBattleWorld w;
    // One player with pad 0, so the pass has a pad to update for player 0.
    g_BattleGlobals.playerCount = 1;
    w.m_playerCharacters[0] = &player;
    w.m_padIndex[0] = 0;
    w.m_inputLock = c.lockBefore;
    // A marker: the pad update sets the pending vibration to 0, so a 1 left after the pass means
    // that the update did not run.
    player.m_frame.pendingVibration = 1;
    // Stands for a command read in an earlier frame. A hold has to clear it, or the character
    // would keep walking on old input while the players are locked out.
    player.m_input.stickActive = 1;
    player.m_input.stickMagnitude = 1.0f;
    w.UpdatePlayerInput();
    EXPECT_EQ(w.m_inputLock, c.lockAfter);
    EXPECT_EQ(player.m_frame.pendingVibration == 0, c.padUpdated);
    // A hold drops the commands read before it; otherwise no pad is read here.
    EXPECT_EQ(player.m_input.stickActive, c.lockAfter == 8 ? 0u : 1u);
  }
  g_BattleGlobals.flags = 0;
  g_BattleWorldServices = saved;
}

TEST(BattleWorldTimers, TimeScaleReturnsToNormalWhenItsTimerRunsOut) {
  CBattleWorld w;
  w.m_slowMotionFactor = 0.2f;
  w.m_timeScaleTimer = 0.3f;
  // PreUpdate takes no step; it counts down by the one stored in the world. 0.3 - 0.2 leaves 0.1,
  // and the next call goes below 0, which sets the timer to -1 and the factor back to 1.
  w.m_stepSeconds = 0.2f;
  w.PreUpdate();
  EXPECT_FLOAT_EQ(w.m_timeScaleTimer, 0.1f);
  EXPECT_EQ(w.m_slowMotionFactor, 0.2f);
  w.PreUpdate();
  EXPECT_EQ(w.m_timeScaleTimer, -1.0f);
  EXPECT_EQ(w.m_slowMotionFactor, 1.0f);
}

TEST(BattleWorldOrder, PlayersFirstOthersByKeyStable) {
  CBattleWorld w;
  // The world has no Init here, so the test provides the list and also frees it.
  w.m_ordered = new CCharacter*[1];
  w.m_orderedCapacity = 1;  // forces growth
  CCharacter a, b, c, p, d;
  a.m_frameRandom = 5;
  b.m_frameRandom = 2;
  c.m_frameRandom = 5;
  d.m_frameRandom = 9;
  p.m_frameRandom = 1;
  p.m_kindFlags = kCharaKindPlayer;
  // The keys are a 5, b 2, c 5, d 9. Characters with equal keys keep the order they were inserted
  // in, so a stays ahead of c.
  for (CCharacter* x : {&a, &b, &c, &p, &d}) w.InsertOrdered(x);
  const CCharacter* expected[] = {&p, &b, &a, &c, &d};
  ASSERT_EQ(w.GetOrderedCount(), 5u);
  for (u64 i = 0; i < 5; ++i) EXPECT_EQ(w.GetOrdered(i), expected[i]) << i;
  // The second insertion finds the list full and adds 64 places, 1 + 64 = 65, which is enough for
  // the remaining ones.
  EXPECT_EQ(w.m_orderedCapacity, 65u);
  // InsertOrdered has replaced the array since, so the current pointer is freed. It is then set to
  // null so that the world does not end with a pointer to freed memory.
  delete[] w.m_ordered;
  w.m_ordered = nullptr;
}

}  // namespace

namespace {

// Gives these tests their own suite name; the world, the characters, their model sets and the
// recording steps come from the fixture.
class BattleWorldFrame : public ::test::WorldFrameFixture {};

TEST_F(BattleWorldFrame, WithoutWorkersEveryStepRunsInlineInOrder) {
  CCharacter* noMotion = m_characters[1];
  // With no motion in channel 0 and no base model there is nothing to step, so this character is
  // neither run nor deferred.
  m_sets[1].channels[0].motionIn = nullptr;
  CCharacter* player = m_characters[2];
  player->m_kindFlags |= kCharaKindPlayer;
  CCharacter* rider = m_characters[3];
  // A character with a carrier is put off to the next PreUpdate, like a player.
  rider->m_carrier = m_characters[0];

  m_world->PreUpdate();
  m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
  // The two steps differ, so the check on the channel's stepSeconds below proves that the motion
  // gets the scaled one.
  m_world->UpdateCharacters(1.0f / 60, 0.5f / 60);
  EXPECT_NE(m_world->m_flags & kWorldFlagCharacterPassDone, 0u);
  for (CCharacter* c : m_characters) {
    SCOPED_TRACE(c->m_ordinal);
    const auto& log = ::test::StepLogs()[c];
    if (c == noMotion || c == player || c == rider) {
      EXPECT_TRUE(log.steps.empty());
    } else {
      EXPECT_EQ(log.steps, ::test::FullStepOrder());
      // The fixture's ordinals start at 10, so ordinal 12 belongs to model set 2.
      EXPECT_EQ(m_sets[c->m_ordinal - 10].channels[2].stepSeconds, 0.5f / 60);
    }
  }
  // Deferred ones wait for the next pre-pass; the one without motion never steps.
  EXPECT_NE(player->m_stateB & kCharaStateBDeferredStep, 0u);
  EXPECT_NE(rider->m_stateB & kCharaStateBDeferredStep, 0u);
  EXPECT_EQ(noMotion->m_stateB & kCharaStateBDeferredStep, 0u);
  ::test::StepLogs()[player].steps.clear();
  // The leg IK runs in the deferred step only: its one-frame request is
  // spent there and kept by a character the workers stepped.
  player->m_stateB |= kCharaStateBLegsFree;
  m_characters[0]->m_stateB |= kCharaStateBLegsFree;
  // Runs the steps that UpdateCharacters put off, inline, and clears their deferred flag so that
  // they do not run twice.
  m_world->PreUpdate();
  EXPECT_EQ(player->m_stateB & kCharaStateBDeferredStep, 0u);
  EXPECT_EQ(player->m_stateB & kCharaStateBLegsFree, 0u);
  EXPECT_NE(m_characters[0]->m_stateB & kCharaStateBLegsFree, 0u);
  EXPECT_EQ(::test::StepLogs()[player].steps, ::test::FullStepOrder());
  EXPECT_EQ(m_world->m_flags & kWorldFlagCharacterPassDone, 0u);  // cleared by the pre-pass
  EXPECT_EQ(m_world->m_impulsePending, 0u);
}

TEST_F(BattleWorldFrame, AMotionStartedWithoutABlendIsStepped) {
  // An action started with no blend plays in `motion`; nothing blends in.
  CCharacter* playing = m_characters[1];
  // Moves the motion from the blending-in place to the playing one, so a check of motionIn alone
  // would leave this character out.
  MotionChannel& channel = m_sets[1].channels[0];
  channel.motion = channel.motionIn;
  channel.motionIn = nullptr;
  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  EXPECT_EQ(::test::StepLogs()[playing].steps, ::test::FullStepOrder());
}

TEST_F(BattleWorldFrame, ASetWithItsBaseModelIsSteppedWithAnEmptyChannel) {
  // A reset to idle empties channel 0; the execution step starts the idle
  // record's motion again, so the character must still be stepped. A set
  // without its base model (not built yet) is not.
  CGameCharaModel base;
  CCharacter* idle = m_characters[1];
  m_sets[1].channels[0].motionIn = nullptr;
  // Having the base model is enough, even with channel 0 empty; an otherwise empty one will do.
  m_sets[1].parts[0] = &base;
  CCharacter* unbuilt = m_characters[2];
  m_sets[2].channels[0].motionIn = nullptr;
  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  EXPECT_EQ(::test::StepLogs()[idle].steps, ::test::FullStepOrder());
  EXPECT_TRUE(::test::StepLogs()[unbuilt].steps.empty());
  // The model is a local of this test while the set belongs to the fixture and is still there at
  // teardown, so the pointer is taken out first.
  m_sets[1].parts[0] = nullptr;
}

TEST_F(BattleWorldFrame, AClosedMovementGateStopsBeforeMovementAndGround) {
  CCharacter* held = m_characters[0];
  held->m_stateA |= kCharaStateAMovementGate;
  held->m_stats.flags |= u64{1} << 29;
  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  // The movement step is the one left out. On a worker the ground step is left out as well, which
  // BattleWorldWorkers checks.
  const std::vector<u32> expected{kCharaStepActions, kCharaStepReactions,  kCharaStepMotion,
                                  kCharaStepMotionHeight, kCharaStepGround, kCharaStepPostMove,
                                  kCharaStepPose, kCharaStepBodyCentre, kCharaStepMatrices};
  EXPECT_EQ(::test::StepLogs()[held].steps, expected);  // inline: the ground step still runs
}

TEST_F(BattleWorldFrame, ThePreviewFrameStepsDeferredCharactersAndFlipsTheSpatialHalf) {
  CCharacter* player = m_characters[2];
  player->m_kindFlags |= kCharaKindPlayer;
  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  ASSERT_NE(player->m_stateB & kCharaStateBDeferredStep, 0u);
  ::test::StepLogs()[player].steps.clear();
  // Shorter than the 0.02 step of the preview, so one frame is enough to run it out: 0.01 - 0.02
  // is below 0, the timer becomes -1 and the factor returns to 1.
  m_world->m_timeScaleTimer = 0.01f;
  m_world->m_slowMotionFactor = 0.5f;
  // The half is 0 or 1, and each frame that flips it turns one into the other by an exclusive or
  // with 1.
  const u32 half = m_world->m_spatialHalf;

  m_world->PreviewUpdate(0.02f, false);
  EXPECT_EQ(m_world->m_timeScaleTimer, -1.0f);  // counted down by the preview's own step
  EXPECT_EQ(m_world->m_slowMotionFactor, 1.0f);
  EXPECT_EQ(player->m_stateB & kCharaStateBDeferredStep, 0u);
  // The log was emptied after the full update, so exactly one run of the steps came from the
  // preview.
  EXPECT_EQ(::test::StepLogs()[player].steps, ::test::FullStepOrder());
  EXPECT_EQ(m_world->m_spatialHalf, half ^ 1u);
  EXPECT_EQ(m_world->GetOrderedCount(), 0u);  // emptied after the late updates
}

// The preview's frame pre-steps no projectiles (no attack volume searches),
// and keeps its characters' bookkeeping unless asked for extra updates; the
// full frame does both.
TEST_F(BattleWorldFrame, ThePreviewFrameStepsNoAttackVolumesAndItsBookkeepingOnlyWithExtraUpdates) {
  CCharacter* c = m_characters[0];
  // The centre differs from the projectile position on every axis, so a pre-step, which copies the
  // centre there, shows as x going from 0 to 5.
  c->m_bodyCentre = {5.0f, 6.0f, 7.0f, 1.0f};
  c->m_projectiles.position = {0.0f, 0.0f, 0.0f, 1.0f};
  // No figures are around in this setup, so a new count gives 0, and a 3 that stays means the
  // bookkeeping did not run.
  c->m_figureCount = 3;
  m_world->PreviewUpdate(1.0f / 60, false);
  EXPECT_EQ(c->m_projectiles.position.x, 0.0f) << "no projectile pre-step";
  EXPECT_EQ(c->m_figureCount, 3u) << "no bookkeeping";
  // The second argument asks for the extra updates. They bring back the bookkeeping but not the
  // projectile pre-step.
  m_world->PreviewUpdate(1.0f / 60, true);
  EXPECT_EQ(c->m_projectiles.position.x, 0.0f);
  EXPECT_EQ(c->m_figureCount, 0u) << "the figures counted again";
  m_world->PreUpdate();
  EXPECT_EQ(c->m_projectiles.position.x, 5.0f) << "the full frame pre-steps them at the body centre";
}


// Characters 1-6 stand 100, 200, ... 600 units from player 0 along x.
TEST_F(BattleWorldFrame, TheAutoTargetIsTheNearestTaggedEnemyAndTheCurrentOneIsFavoured) {
  static std::array<COfficer, kCharacters> officers{};
  CCharacter* player = m_characters[0];
  m_world->m_playerCharacters[0] = player;
  for (u32 i = 1; i < kCharacters; ++i) {
    CCharacter* c = m_characters[i];
    c->m_stats.forceIndex = 1;
    c->m_stats.rankClass = 3;
    officers[i] = COfficer{};
    officers[i].tagBits = 1u << 3;
    // An officer's address is stored as the command, and the fake's callback casts it back to an
    // officer, so no real CAiCommand is needed.
    c->m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&officers[i]);
  }
  ::test::AiCommandFake access;
  access.officer = [](const CAiCommand* command) { return reinterpret_cast<const COfficer*>(command); };
  access.InstallTargets();
  // Characters 1 to 3 each fail one condition, so the nearest one left is character 4, at 400
  // units.
  m_characters[1]->m_stats.forceIndex = 0;  // the player's own force
  officers[2].tagBits = 0;                  // no tag bit
  m_characters[3]->m_stats.rankClass = 4;   // too high a class
  for (u32 i = 0; i < kCharacters; ++i) m_characters[i]->m_position = {100.0f * static_cast<f32>(i), 0.0f, 50.0f, 1.0f};
  m_world->SelectPlayerAutoTarget(0);
  EXPECT_EQ(m_world->m_autoTargets[0], m_characters[4]);
  // The current one's squared distance counts 2500 less: 400 units away it
  // holds against a newcomer at 398 (158404 > 157500), not at 396.
  m_characters[5]->m_position.x = player->m_position.x + 398.0f;
  m_world->SelectPlayerAutoTarget(2);  // slots from 2 read slot 0
  EXPECT_EQ(m_world->m_autoTargets[0], m_characters[4]);
  // 396 squared is 156816, below the 160000 - 2500 = 157500 that the current target counts as, so
  // the newcomer takes over. The margin keeps the target from switching back and forth between two
  // enemies at nearly the same distance.
  m_characters[5]->m_position.x = player->m_position.x + 396.0f;
  m_world->SelectPlayerAutoTarget(0);
  EXPECT_EQ(m_world->m_autoTargets[0], m_characters[5]);
  ::test::AiCommandFake::Remove();
  m_world->m_playerCharacters[0] = nullptr;
  m_world->SelectPlayerAutoTarget(0);  // no player: nothing changes
  EXPECT_EQ(m_world->m_autoTargets[0], m_characters[5]);
}

}  // namespace
