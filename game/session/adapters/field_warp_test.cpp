// The field map's warp points over the area map's doors: which door zone is
// a warp point, where the warp lands and how long the area change lasts.
#include "game/session/adapters/field_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/session/frame_services.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/stage/area_map.h"
#include "game/stage/stage.h"
#include "tools/fixtures/area_map_file.h"

namespace field_warp_test {
namespace {

namespace fx = talv::fixtures;

class CFadeLog final : public IFlowUiHooks {
 public:
  void Update(f32) override {}
  void Draw2DResetState() override {}
  void Draw() override {}
  void FadeOut(f32 seconds) override {
    log.push_back("out " + std::to_string(seconds));
    state = kFadeOut;
  }
  void FadeIn(f32 seconds) override {
    log.push_back("in " + std::to_string(seconds));
    state = kFadeIn;
  }
  u32 GetFadeState() override { return state; }
  bool HasLoadingIndicator() override { return false; }
  void StepLoadingIndicator(f32) override {}
  void RenderLoadingIndicator(u32) override {}
  bool IsPopupPanelVisible() override { return false; }
  void StepPopupPanel(f32) override {}

  u32 state = kFadeClear;
  std::vector<std::string> log;
};

// Two rooms side by side: door 0 (east wall of room 0) leads to door 1
// (west wall of room 1); door 2 (north wall of room 1) leads nowhere.
fx::AreaMapFixture Rooms() {
  fx::AreaMapFixture f;
  f.areas = {{0, 0, 0, 1, 0}, {1, 2, 0, 2, 0}};
  f.gates = {{0, 1, 0, 1}, {1, 2, 0, 2}, {2, 2, 0, 3}};
  f.placements = {{0, 0, 0, 0, 0}, {1, 20000, 0, 0, 1}};
  f.links = {{0, 1}};
  return f;
}

// The area map, a battle main object with a stage, the fade and a character.
class FieldWarpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<u8> a = fx::WriteAreaMapFileA(Rooms()), b = fx::WriteAreaMapFileB(Rooms());
    map_ = CAreaMap::CreateFromFiles(&heap_, a.data(), static_cast<u32>(a.size()), b.data(), static_cast<u32>(b.size()));
    ASSERT_NE(map_, nullptr);
    savedMain_ = g_pBattleMain;
    savedUi_ = g_FrameServices.ui;
    savedFlags_ = g_BattleGlobals.flags;
    main_.m_stage = &stage_;
    g_pBattleMain = &main_;
    g_FrameServices.ui = &fade_;
    g_BattleGlobals.flags = 0;
    warp_.Reset();
  }
  void TearDown() override {
    warp_.Reset();
    CAreaMap::Destroy(map_);
    g_pBattleMain = savedMain_;
    g_FrameServices.ui = savedUi_;
    g_BattleGlobals.flags = savedFlags_;
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
  }
  // The centre of door `gate`'s zone.
  void StandInDoor(u32 gate) {
    const f32* z = map_->Gate(gate).zone;
    character_.m_groundPosition = {(z[0] + z[2]) * 0.5f, 0.0f, (z[1] + z[3]) * 0.5f, 1.0f};
  }

  CTestHeap heap_;
  CAreaMap* map_ = nullptr;
  CStage stage_;
  CBattleMain main_;
  CFadeLog fade_;
  CCharacter character_;
  adapters::CFieldWarp warp_;
  CBattleMain* savedMain_ = nullptr;
  IFlowUiHooks* savedUi_ = nullptr;
  u64 savedFlags_ = 0;
};

TEST_F(FieldWarpTest, ALinkedDoorIsAWarpPointAndADoorWithoutALinkIsLeft) {
  StandInDoor(0);
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kEntered);
  StandInDoor(1);
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kEntered) << "the way back";
  StandInDoor(2);
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kLeft);
  character_.m_groundPosition = {2500.0f, 0.0f, 2500.0f, 1.0f};
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kNone) << "in the middle of room 0";
  // A closed room behind the door: no way through.
  StandInDoor(0);
  map_->SetAreaClosed(1, true);
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kNone);
  map_->SetAreaClosed(1, false);
  EXPECT_EQ(warp_.Test(nullptr), IFieldWarp::kNone);
}

// Armed from the fade-out; the target only once black, on the linked door's
// effect point facing into its room; over once the screen is clear again.
TEST_F(FieldWarpTest, TheWarpLandsBehindTheLinkedDoorAndLastsUntilTheScreenIsClear) {
  EXPECT_FALSE(warp_.AreaChanging());
  StandInDoor(0);
  (void)warp_.BeginWarp(&character_, 0.1f);
  EXPECT_EQ(fade_.log, std::vector<std::string>{"out 0.100000"});
  EXPECT_TRUE(warp_.ScreenFading());
  EXPECT_TRUE(warp_.AreaChanging()) << "the field must not end on the black screen";
  const orgl::S_FLOAT_VECTOR4& p = character_.m_groundPosition;
  const f32 from[4] = {p.x, p.y, p.z, 1.0f};
  f32 target[4] = {};
  f32 direction = 0.0f;
  EXPECT_FALSE(warp_.WarpTarget(from, target, &direction)) << "still fading out";
  fade_.state = IFlowUiHooks::kFadeBlack;
  main_.m_stage = nullptr;
  EXPECT_FALSE(warp_.WarpTarget(from, target, &direction)) << "no stage";
  main_.m_stage = &stage_;
  ASSERT_TRUE(warp_.WarpTarget(from, target, &direction));
  const AreaMapGate& door = map_->Gate(1);
  EXPECT_EQ(target[0], door.effectPoint[0]);
  EXPECT_EQ(target[2], door.effectPoint[1]);
  EXPECT_NEAR(std::sin(direction), door.normal[0], 1e-6f);
  EXPECT_NEAR(std::cos(direction), door.normal[1], 1e-6f);
  // Landing outside door 1's zone, so the warp does not fire again.
  character_.m_groundPosition = {target[0], 0.0f, target[2], 1.0f};
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kNone);
  EXPECT_TRUE(warp_.AreaChanging());
  const f32 offset[4] = {};
  warp_.FinishWarp(&character_, offset, false, 0.25f);
  EXPECT_EQ(fade_.log.back(), "in 0.250000");
  EXPECT_TRUE(warp_.AreaChanging()) << "while the screen fades in";
  fade_.state = IFlowUiHooks::kFadeClear;
  EXPECT_FALSE(warp_.AreaChanging());
  EXPECT_FALSE(warp_.IsArmed());
}

// A door whose room closed while the screen went black fades back in where
// the player stands instead of leaving the field black for ever; a map that
// went forgets the warp.
TEST_F(FieldWarpTest, AWarpWithNoWayThroughOnceBlackFadesBackIn) {
  StandInDoor(0);
  (void)warp_.BeginWarp(&character_, 0.1f);
  map_->SetAreaClosed(1, true);
  fade_.state = IFlowUiHooks::kFadeBlack;
  EXPECT_TRUE(warp_.AreaChanging());
  EXPECT_EQ(fade_.log, (std::vector<std::string>{"out 0.100000", "in 0.250000"}));
  fade_.state = IFlowUiHooks::kFadeClear;
  EXPECT_FALSE(warp_.AreaChanging());

  map_->SetAreaClosed(1, false);
  (void)warp_.BeginWarp(&character_, 0.1f);
  CAreaMap* const map = map_;
  map_ = nullptr;
  CAreaMap::Destroy(map);
  EXPECT_FALSE(warp_.AreaChanging()) << "the field's map went";
  EXPECT_FALSE(warp_.IsArmed());
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kNone) << "no map: no doors";
}

// The side scenarios (225-252) keep their doors without a link shut until
// the event HUD state's bit 9 opens them: no exit is met meanwhile.
TEST_F(FieldWarpTest, ASideScenariosDeadEndsOpenWithTheEventHudsBit9) {
  map_->SetServices(adapters::AreaMapBattleServices());
  const u32 savedScenario = g_BattleGlobals.scenarioId;
  CBattleEventHudState* const savedHud = g_pBattleEventHudState;
  CBattleEventHudState hud(nullptr);
  StandInDoor(2);
  struct SCase {
    const char* name;
    u32 scenario;
    bool withHud;
    u32 hudFlags;
    u32 expected;
  };
  for (const SCase& c : {SCase{"an ordinary scenario", 12, true, 0, IFieldWarp::kLeft},
                         SCase{"a side scenario, bit 9 clear", 230, true, 0, IFieldWarp::kNone},
                         SCase{"a side scenario, bit 9 set", 230, true, kEventHudSideScenarioOpen, IFieldWarp::kLeft},
                         SCase{"a side scenario without the HUD state", 252, false, 0, IFieldWarp::kLeft}}) {
    g_BattleGlobals.scenarioId = c.scenario;
    hud.Data().hudFlags = c.hudFlags;
    g_pBattleEventHudState = c.withHud ? &hud : nullptr;
    EXPECT_EQ(warp_.Test(&character_), c.expected) << c.name;
  }
  StandInDoor(0);
  EXPECT_EQ(warp_.Test(&character_), IFieldWarp::kEntered) << "linked doors stay open";
  g_pBattleEventHudState = savedHud;
  g_BattleGlobals.scenarioId = savedScenario;
}

u32 g_flowState = 46;

// Menus and scene requests hold the warp points, and so does the in-battle
// state, which never steps an area change.
TEST_F(FieldWarpTest, MenusScenesAndTheInBattleStateHoldTheWarpPoints) {
  IBattleRulesFrame* const savedFrame = g_BattleRulesServices.frame;
  ::test::RulesFrameFake frame;
  frame.flowStateId = [] { return g_flowState; };
  g_BattleRulesServices.frame = &frame;
  EXPECT_FALSE(warp_.Blocked());
  for (u64 flag : {u64{eBF_PAUSED}, u64{eBF_REQUEST}}) {
    g_BattleGlobals.flags = flag;
    EXPECT_TRUE(warp_.Blocked()) << flag;
  }
  g_BattleGlobals.flags = 0;
  g_flowState = 17;
  EXPECT_TRUE(warp_.Blocked());
  g_flowState = 46;
  g_BattleRulesServices.frame = savedFrame;
}

}  // namespace
}  // namespace field_warp_test
