// The field's view profile: the override and tint listen to the first
// view, hold the field's shadow values only while an event runs under the
// motion camera, move with the view and leave it on release.
#include "game/session/battle_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/composition_root.h"
#include "app/input_mapper.h"
#include "game/session/shell_services.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/character.h"
#include "game/data/fake_file_source.h"
#include "game/event/event_director_state.h"
#include "game/render/environment_set.h"
#include "game/render/scene_view.h"

namespace battle_session_field_test {
namespace {

constexpr u32 kMotionCamera = 13;

// Two views share one heap and one block of environment values, so a profile can be moved from one
// view to the other and both compared with the same baseline.
class FieldViewProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A flat 0.25 makes a value the profile has touched stand out, and shows whether it was put
    // back exactly.
    for (u32 i = 0; i < block.size(); ++i) block[i] = 0.25f;
    for (std::unique_ptr<CSceneView>& v : views) {
      v = std::make_unique<CSceneView>();
      ASSERT_TRUE(v->Init(0, 64, 64, &heap));
      v->SetExternalBlock(block.data());
    }
  }
  void TearDown() override {
    // The profile is released while its view still exists; the views are then terminated and freed
    // before the heap is asked for blocks left in use.
    profile.Release();
    for (std::unique_ptr<CSceneView>& v : views) v->Term();
    views[0].reset();
    views[1].reset();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  }
  // The view's environment after its next update: float 60 and 45.
  std::pair<f32, f32> Applied(CSceneView& v) {
    // Changes to the profile reach the environment when it is next applied, so reading the floats
    // without this call would give the old ones.
    v.ApplyEnvironment(0.0f);
    return {v.GetEnvironment()[60], v.GetEnvironment()[45]};
  }

  // Members are destroyed in reverse order, so the heap and the block outlive the views, and the
  // profile goes first.
  CTestHeap heap;
  std::vector<f32> block = std::vector<f32>(kEnvironmentRecordFloats);
  std::unique_ptr<CSceneView> views[2];
  CFieldViewProfile profile;
};

TEST_F(FieldViewProfileTest, TheProfileHoldsOnlyWhileAnEventRunsUnderTheMotionCamera) {
  struct Case {
    const char* name;
    u32 camera, flags;
    bool on;
  };
  // The rows run in order on one profile that is not reset between them, so the last row tests
  // switching off from on. 0x80 is bit 7, just below the two area bits, and camera 12 is next to
  // the motion camera's 13.
  const Case cases[] = {
      {"no event", kMotionCamera, 0x80, false},
      {"another camera", 12, 0x100, false},
      {"area bit 8", kMotionCamera, 0x100, true},
      {"area bit 9", kMotionCamera, 0x200, true},
      {"off again", kMotionCamera, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile.Update(views[0].get(), c.camera, c.flags);
    EXPECT_EQ(profile.Enabled(), c.on);
    EXPECT_EQ(profile.Tint().enabled, c.on ? 1u : 0u);
    const auto [shadow, light] = Applied(*views[0]);
    EXPECT_EQ(shadow, c.on ? 300.0f : 0.25f);
    // Two rows in a row are on and both expect 2.5, so the tint must start from the view's own
    // 0.25 each time and not build up on its last result.
    EXPECT_EQ(light, c.on ? 2.5f : 0.25f) << "the tint brightens float 45";
  }
}

TEST_F(FieldViewProfileTest, TheProfileFollowsTheViewAndLeavesItOnRelease) {
  profile.Update(views[0].get(), kMotionCamera, 0x100);
  EXPECT_EQ(Applied(*views[0]).first, 300.0f);
  profile.Update(views[1].get(), kMotionCamera, 0x100);
  // Moving to the second view must restore the first without a Release call in between.
  EXPECT_EQ(Applied(*views[0]).first, 0.25f) << "the old view is left";
  EXPECT_EQ(Applied(*views[1]).first, 300.0f);
  // The camera and flags would still switch the profile on; the null view alone turns it off and
  // gives the second view its value back.
  profile.Update(nullptr, kMotionCamera, 0x100);
  EXPECT_FALSE(profile.Enabled());
  EXPECT_EQ(Applied(*views[1]).first, 0.25f);
  // Attached again first, so that Release has a live view to restore.
  profile.Update(views[0].get(), kMotionCamera, 0x200);
  profile.Release();
  EXPECT_FALSE(profile.Enabled());
  EXPECT_EQ(Applied(*views[0]).first, 0.25f);
  profile.Release();  // twice is harmless
}

// Player 1's keys take the event mapping (1, 0, 0) while a field event
// runs or its window is up, the play mapping (1, 0, 1) otherwise.
TEST(FieldCalls, PlayerOnesKeysAreSharedWhileAFieldEventRuns) {
  CInputMapper mapper(nullptr);
  CInputMapper* const savedMapper = g_pInputMapper;
  CFieldEventManagerState* const savedManager = g_pFieldEventManager;
  // UpdatePadMapping reaches the input through g_ShellServices, and pointing the global at this
  // local mapper lets the resulting modes be read back below.
  g_pInputMapper = &mapper;
  g_ShellServices = ShellServices();
  CFieldEventManagerState manager;
  struct Case {
    const char* name;
    bool withManager;
    u32 entries, windows, event;
    u32 mode;
  };
  // The play mapping reads back as kMappingShared and the event mapping as kMappingOwnTable. The
  // idle rows also rely on the event director not being in a phase below three, since that selects
  // the event mapping too.
  const Case cases[] = {
      {"no manager", false, 0, 0, 0, kMappingShared},
      {"idle", true, 0, 0, 0, kMappingShared},
      {"an entry", true, 1, 0, 0, kMappingOwnTable},
      {"a window", true, 0, 1, 0, kMappingOwnTable},
      {"an event", true, 0, 0, 1, kMappingOwnTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three words are written on each pass because the manager is reused, so an entry from one
    // row cannot linger into the next.
    manager.m_activeEntries = c.entries;
    manager.m_openWindows = c.windows;
    manager.m_eventWord = c.event;
    g_pFieldEventManager = c.withManager ? &manager : nullptr;
    CBattleSession::Program().UpdatePadMapping();
    EXPECT_EQ(mapper.GetMode(0), c.mode);
    // The second player's keys stay off in both mappings.
    EXPECT_EQ(mapper.GetMode(1), kMappingOff);
  }
  // The manager and the mapper are locals, so the globals must stop pointing at them before the
  // test returns.
  g_pFieldEventManager = savedManager;
  g_pInputMapper = savedMapper;
  g_ShellServices = {};
}

// A goal exploration holds its requests while the event HUD state shows
// its map or menu (bits 6 and 8) or the field event manager holds an event
// or a window.
TEST(FieldCalls, GoalHoldsAreTheEventHudsMapAndMenuBitsAndTheFieldEvents) {
  CBattleEventHudState* const savedHud = g_pBattleEventHudState;
  CFieldEventManagerState* const savedManager = g_pFieldEventManager;
  CBattleEventHudState hud(nullptr);
  CFieldEventManagerState manager;
  struct Case {
    const char* name;
    bool withHud;
    u32 hudFlags;
    bool withManager;
    u32 entries, windows, event;
    bool held;
  };
  // Each held row turns on a single source, which shows that one is enough. The "another bit" row
  // sets two flags outside the tested mask and must not hold.
  const Case cases[] = {
      {"nothing", false, 0, false, 0, 0, 0, false},
      {"idle", true, 0, true, 0, 0, 0, false},
      {"the map bit", true, kEventHudClockStopA, false, 0, 0, 0, true},
      {"the menu bit", true, kEventHudClockStopB, false, 0, 0, 0, true},
      {"another bit", true, kEventHudBrightLight | kEventHudSystemGate, false, 0, 0, 0, false},
      {"an entry", false, 0, true, 1, 0, 0, true},
      {"a window", false, 0, true, 0, 1, 0, true},
      {"an event", false, 0, true, 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hud.Data().hudFlags = c.hudFlags;
    manager.m_activeEntries = c.entries;
    manager.m_openWindows = c.windows;
    manager.m_eventWord = c.event;
    // A null pointer stands for an absent HUD state or manager, which counts as not holding.
    g_pBattleEventHudState = c.withHud ? &hud : nullptr;
    g_pFieldEventManager = c.withManager ? &manager : nullptr;
    EXPECT_EQ(CBattleSession::Program().GoalRequestsHeld(), c.held);
  }
  g_pFieldEventManager = savedManager;
  g_pBattleEventHudState = savedHud;
}

// The field map's warp as the field state sees it.
class FakeWarp final : public IFieldWarp {
 public:
  bool Blocked() override { return false; }
  u32 Test(CCharacter*) override { return kNone; }
  bool ScreenFading() override { return false; }
  f32 BeginWarp(CCharacter*, f32) override { return 0.0f; }
  void QueueLeftEvent() override {}
  bool WarpTarget(const f32*, f32 out[4], f32* direction) override {
    // Refusing a target until the screen is black is what keeps the force in place during the fade
    // out.
    if (!black) return false;
    out[0] = 7000.0f;
    out[1] = 0.0f;
    out[2] = 8000.0f;
    out[3] = 1.0f;
    *direction = 0.0f;
    return true;
  }
  void FinishWarp(CCharacter* character, const f32*, bool, f32) override {
    warped.push_back(character);
    // Clearing the flag makes the next WarpTarget call fail, so one black screen gives one warp
    // however many steps follow.
    black = false;  // fading in
  }
  bool AreaChanging() override { return changing; }

  // The two flags are independent: `changing` answers AreaChangeUnderway, while `black` decides
  // whether a step really warps.
  bool changing = false, black = false;
  std::vector<CCharacter*> warped;
};

// An area change is under way while the field map's warp is armed; each
// step warps the current player's force once the screen is black.
TEST(FieldCalls, AnAreaChangeWarpsTheCurrentPlayersForceOnceTheScreenIsBlack) {
  IFieldHost* host = &CBattleSession::Program();
  IFieldWarp* const savedWarp = g_BattleRulesServices.fieldWarp;
  CForceTable* const savedTable = g_pForceTable;
  const u32 savedPlayer = g_BattleGlobals.localPlayer;
  // With no warp provider the answer must be false, not a null access.
  g_BattleRulesServices.fieldWarp = nullptr;
  EXPECT_FALSE(host->AreaChangeUnderway()) << "no field map";
  host->StepAreaChange(0.1f, true);  // nothing to step

  FakeWarp warp;
  g_BattleRulesServices.fieldWarp = &warp;
  EXPECT_FALSE(host->AreaChangeUnderway());
  warp.changing = true;
  EXPECT_TRUE(host->AreaChangeUnderway());

  auto table = std::make_unique<CForceTable>();
  auto first = std::make_unique<CCharacter>(), second = std::make_unique<CCharacter>();
  table->forces[0].character = first.get();
  table->forces[1].character = second.get();
  table->playerForces[0] = &table->forces[0];
  table->playerForces[1] = &table->forces[1];
  g_pForceTable = table.get();
  // Both players have a force, so picking the wrong index would move `first` and fail the checks
  // below.
  g_BattleGlobals.localPlayer = 1;
  host->StepAreaChange(0.1f, false);
  EXPECT_TRUE(warp.warped.empty()) << "still fading out";
  warp.black = true;
  host->StepAreaChange(0.1f, false);
  ASSERT_EQ(warp.warped.size(), 1u);
  EXPECT_EQ(warp.warped[0], second.get()) << "the current player's force";
  EXPECT_FLOAT_EQ(second->m_groundPosition.x, 7000.0f);
  // The other player's character must stay at its starting position.
  EXPECT_FLOAT_EQ(first->m_groundPosition.x, 0.0f);
  // Asking for the camera snap also covers its early return when there is no player record.
  host->StepAreaChange(0.1f, true);  // fading in: no second warp; no player records to snap
  EXPECT_EQ(warp.warped.size(), 1u);

  // Restored before the local table, characters and warp are destroyed, so no global is left
  // pointing at them.
  g_BattleGlobals.localPlayer = savedPlayer;
  g_pForceTable = savedTable;
  g_BattleRulesServices.fieldWarp = savedWarp;
}

}  // namespace
}  // namespace battle_session_field_test
