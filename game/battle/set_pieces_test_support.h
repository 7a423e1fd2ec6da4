/*
 * Lets tests drive the set pieces without real cameras, HUD or AI. The fixture creates the global
 * battle world and then puts its host in the services slot, where the set-piece code finds it. A
 * test sets the host's public fields before it runs an update and reads the recorded calls
 * afterwards. Focus requests also feed back: an accepted one changes the view type that later
 * queries return, and a release clears it.
 */
#pragma once
// A battle world over a test heap with a recording set-piece host: the
// cameras, AI commands, HUD and sprites answer what a test sets and note
// what they were asked.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/character.h"
#include "game/battle/set_piece_host_fakes.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"

namespace test {

// Player and camera numbers above 1 get the "none" answer, which keeps them out of the two-entry
// arrays. Calls not overridden here fall to the defaults; a shot camera start therefore arrives in
// cameraStarts through StartActionCamera, without its mode.
class CRecordingSetPieceHost : public BattleSetPieceHostDefaults {
 public:
  struct SDraw {
    u32 sheet, number;
    f32 x0, y0, x1, y1;
    bool natural, additive;
  };
  struct SCameraStart {
    u32 camera;
    const CCharacter* character;
    u32 playerIndex;
  };
  struct SShake {
    u32 player, kind;
  };

  bool HasPlayerRecord(u32 player) const override { return player < 2 && records[player]; }
  u32 GetViewType(u32 player) const override { return player < 2 ? viewTypes[player] : 0; }
  // The request is noted before the decision, so refused ones count too. The priority is that of
  // the latest request only.
  bool RequestFocusCamera(u32 player, const SFocusCameraRequest& request, u32 priority) override {
    focusRequests.push_back(request);
    focusPriority = priority;
    if (!acceptFocus || player >= 2) return false;
    viewTypes[player] = kViewTypeFocus;
    return true;
  }
  void ReleaseFocusCamera(u32 player) override {
    ++focusReleases;
    if (player < 2) viewTypes[player] = 0;
  }
  void RequestViewShake(u32 player, u32 kind, f32, f32, const orgl::S_FLOAT_VECTOR4*, u32, u32) override {
    shakes.push_back({player, kind});
  }
  void StartCameraRecenter(u32) override { ++recenters; }
  bool IsActionCameraRunning(u32 camera) const override { return camera < 2 && actionCameraRunning[camera]; }
  u32 GetActionCameraState(u32 camera) const override { return camera < 2 ? actionCameraState[camera] : 0; }
  // Starting a camera only records it. A test that needs it to look running sets
  // actionCameraRunning itself.
  void StartActionCamera(u32 camera, CCharacter* c, i32, u32 playerIndex) override {
    cameraStarts.push_back({camera, c, playerIndex});
  }
  void ResetActionCamera(u32) override { ++cameraResets; }
  // Being in the map is what counts as having a command, so an entry with flags 0 is a command
  // without flags.
  bool HasAiCommand(const CCharacter& c) const override { return aiFlags.count(&c) != 0; }
  u32 GetAiCommandFlags(const CCharacter& c) const override {
    const auto it = aiFlags.find(&c);
    return it == aiFlags.end() ? 0 : it->second;
  }
  void HoldOfficer(CCharacter& c) override { heldOfficers.push_back(&c); }
  u16 GetAttackClass(const CCharacter& c) const override {
    const auto it = attackClasses.find(&c);
    return it == attackClasses.end() ? 0 : it->second;
  }
  u32 GetLevelSetting() const override { return levelSetting; }
  bool IsFieldEventBusy() const override { return fieldBusy; }
  void SetLockOnIndicatorTarget(CCharacter* target, u32 view) override {
    lockOnTarget = target;
    lockOnView = view;
    // The count tells a call with a null target from no call at all.
    ++lockOnCalls;
  }
  bool DrawSprite(u32 sheet, u32 number, f32 x0, f32 y0, f32 x1, f32 y1, bool additive) override {
    draws.push_back({sheet, number, x0, y0, x1, y1, false, additive});
    return true;
  }
  bool DrawSpriteNatural(u32 sheet, u32 number, f32 x, f32 y) override {
    // A natural-size draw gives no second corner, so x1 and y1 are stored as 0 and the natural
    // flag marks the entry.
    draws.push_back({sheet, number, x, y, 0.0f, 0.0f, true, false});
    return true;
  }

  // By default player 0 has a record and player 1 has none.
  bool records[2] = {true, false};
  u32 viewTypes[2] = {};
  bool acceptFocus = true;
  bool actionCameraRunning[2] = {};
  u32 actionCameraState[2] = {};
  std::map<const CCharacter*, u32> aiFlags;
  std::map<const CCharacter*, u16> attackClasses;
  u32 levelSetting = 0;
  bool fieldBusy = false;

  std::vector<SFocusCameraRequest> focusRequests;
  u32 focusPriority = 0;
  u32 focusReleases = 0;
  std::vector<SShake> shakes;
  u32 recenters = 0;
  std::vector<SCameraStart> cameraStarts;
  u32 cameraResets = 0;
  std::vector<CCharacter*> heldOfficers;
  CCharacter* lockOnTarget = nullptr;
  u32 lockOnView = 99;
  u32 lockOnCalls = 0;
  std::vector<SDraw> draws;
};

class SetPieceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BattleGlobals = {};
    m_host = {};
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    m_world = g_pBattleWorld;
    ASSERT_NE(m_world->m_setPieces, nullptr);
    g_BattleWorldServices.setPieces = &m_host;
  }
  void TearDown() override {
    // The world goes while the host is still in its slot, the reverse of SetUp, and the shared
    // globals are cleared for the next test.
    DestroyBattleWorld();
    g_BattleWorldServices.setPieces = nullptr;
    g_BattleGlobals = {};
  }

  // Numbers count up from 10 with each call, even a failed one. The position is written again
  // after the spawn, with the ground at the same point and no offset, so distances in a test are
  // exact. A failed spawn is reported and returns null.
  CCharacter* Spawn(const orgl::S_FLOAT_VECTOR4& position) {
    SCharacterSpawnParams params;
    params.position = position;
    CCharacter* c = g_pUnitManager->SpawnCharacter(m_nextNumber++, &params);
    EXPECT_NE(c, nullptr);
    if (c) {
      c->m_position = position;
      c->m_groundPosition = position;
      c->m_groundOffset = 0.0f;
    }
    return c;
  }
  SBattleSetPieces& Pieces() { return *m_world->m_setPieces; }
  u32 FrameFlags() const { return m_world->m_frameContext.flags; }

  // The world is built on this heap; TearDown destroys the world before the fixture's members go.
  orgl::test::CTestHeap m_heap{u64{32} << 20};
  CBattleWorld* m_world = nullptr;
  CRecordingSetPieceHost m_host;
  u32 m_nextNumber = 10;
};

}  // namespace test
