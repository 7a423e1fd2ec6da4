// Table states: dispatch of the five step hooks, the backdrop draw of menus
// stacked over another state, the in-field menu update, the prompt-box
// adapter, and the flow allocator behind a deleted table state.
#include "game/session/flow_state.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "game/session/flow_test_support.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/data/flow_state_ids.h"

namespace flowtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The values index kSlotNames and the second dimension of TableProbe::calls, so the names must
// keep this order and kSlotCount must stay last.
enum Slot { kOnEnter, kOnUpdate, kOnDraw2D, kOnDraw, kOnLeave, kSlotCount };
constexpr const char* kSlotNames[kSlotCount] = {"OnEnter", "OnUpdate", "OnDraw2D", "OnDraw", "OnLeave"};

// Hit(kOnEnter, 2) gives "OnEnter:2".
std::string Hit(Slot slot, i32 step) { return std::string(kSlotNames[slot]) + ":" + std::to_string(step); }

// A table state of N steps whose every operation counts its calls and logs
// "Slot:step" (OnUpdate adds the factor). `empty` lists (step, slot) pairs
// left out of the table.
template <i32 N>
class TableProbe : public TTableSteppedFlowState<TableProbe<N>, N> {
  using Base = TTableSteppedFlowState<TableProbe<N>, N>;

 public:
  explicit TableProbe(std::vector<std::pair<i32, Slot>> empty = {})
      : Base(MakeSteps(std::make_integer_sequence<i32, N>(), empty)) {}

  // Indexed by step, then slot. TakeLog does not reset these counts, so they cover the whole life
  // of the probe.
  int calls[N][kSlotCount] = {};

  int TotalCalls() const {
    int total = 0;
    for (const auto& step : calls)
      for (int n : step) total += n;
    return total;
  }

 private:
  // The step is a template argument, so each record points at functions of its own. A call through
  // the wrong record then logs the wrong number, whatever the state reports as its current step.
  template <i32 S>
  void EnterAt() {
    Count(S, kOnEnter);
  }
  template <i32 S>
  void UpdateAt(f32 factor) {
    // Counts by hand instead of through Count because the entry carries the factor. std::to_string
    // prints six decimals, so step 0 with factor 2 logs "OnUpdate:0:2.000000".
    ++calls[S][kOnUpdate];
    Log(Hit(kOnUpdate, S) + ":" + std::to_string(factor));
  }
  template <i32 S>
  void Draw2DAt() {
    Count(S, kOnDraw2D);
  }
  template <i32 S>
  void DrawAt() {
    Count(S, kOnDraw);
  }
  template <i32 S>
  void LeaveAt() {
    Count(S, kOnLeave);
  }

  void Count(i32 step, Slot slot) {
    ++calls[step][slot];
    Log(Hit(slot, step));
  }

  // Expands to one record per step in rising order, so record i holds the functions of step i. It
  // is static because it runs while the base is being constructed, before the probe's own members
  // exist.
  template <i32... S>
  static typename Base::Steps MakeSteps(std::integer_sequence<i32, S...>,
                                        const std::vector<std::pair<i32, Slot>>& empty) {
    typename Base::Steps steps = {typename Base::Record{&TableProbe::EnterAt<S>, &TableProbe::UpdateAt<S>,
                                                        &TableProbe::Draw2DAt<S>, &TableProbe::DrawAt<S>,
                                                        &TableProbe::LeaveAt<S>}...};
    for (const auto& [step, slot] : empty) {
      // The index is not checked, so steps in `empty` must lie between 0 and N - 1.
      typename Base::Record& record = steps[static_cast<std::size_t>(step)];
      switch (slot) {
        case kOnEnter: record.onEnter = nullptr; break;
        case kOnUpdate: record.onUpdate = nullptr; break;
        case kOnDraw2D: record.onDraw2D = nullptr; break;
        case kOnDraw: record.onDraw = nullptr; break;
        case kOnLeave: record.onLeave = nullptr; break;
        case kSlotCount: break;
      }
    }
    return steps;
  }
};

// ---- dispatch, for several table sizes ----

template <class T>
class TableDispatch : public FlowFixture {};
using TableSizes = ::testing::Types<std::integral_constant<i32, 1>, std::integral_constant<i32, 4>,
                                    std::integral_constant<i32, 6>>;
// With one step the loop over step changes runs zero times, leaving only entry and the steps
// outside the table to check.
TYPED_TEST_SUITE(TableDispatch, TableSizes);

TYPED_TEST(TableDispatch, HooksReachTheCurrentStepsRecordOnly) {
  constexpr i32 N = TypeParam::value;
  auto* state = new TableProbe<N>;
  // A plain null check after new is meaningful here: a full flow block makes new return null, as a
  // later test shows.
  ASSERT_NE(state, nullptr);

  // No step yet: nothing dispatches.
  state->Update(1.0f);
  state->Draw();
  state->Draw2D();
  EXPECT_EQ(state->TotalCalls(), 0);

  // Enter asks for step 0 without a fade; the first update enters it.
  ASSERT_TRUE(state->Enter(0, 0, 0, 0));
  EXPECT_THAT(TakeLog(), IsEmpty()) << "no fade is started";
  // Entering and the first OnUpdate happen in the same call, and the factor reaches the hook
  // unchanged.
  state->Update(2.0f);
  state->Draw();
  state->Draw2D();
  EXPECT_THAT(TakeLog(),
              ElementsAre(Hit(kOnEnter, 0), Hit(kOnUpdate, 0) + ":2.000000", Hit(kOnDraw, 0), Hit(kOnDraw2D, 0)));

  // Each change leaves the old step, then enters the new one.
  for (i32 step = 1; step < N; ++step) {
    // A negative fade time asks for a change without a fade, so the next Update carries it out at
    // once.
    state->RequestStep(step, -1.0f);
    state->Update(1.0f);
    EXPECT_THAT(TakeLog(), ElementsAre(Hit(kOnLeave, step - 1), Hit(kOnEnter, step), Hit(kOnUpdate, step) + ":1.000000"));
  }
  for (i32 step = 0; step < N; ++step) {
    EXPECT_EQ(state->calls[step][kOnEnter], 1) << step;
    // The last step was entered but not yet left. With four steps, steps 0 to 2 count one OnLeave
    // and step 3 counts none.
    EXPECT_EQ(state->calls[step][kOnLeave], step < N - 1 ? 1 : 0) << step;
  }

  // Steps outside the table: every hook, Draw and Draw2D do nothing.
  for (const i32 outside : {N, N + 7, -1}) {
    // With four steps the values tried are 4, 11 and -1. The first of these changes still leaves
    // the real step 3 and logs its OnLeave, so the log is dropped and the count is taken only
    // after this update.
    state->RequestStep(outside, -1.0f);
    state->Update(1.0f);
    TakeLog();
    const int before = state->TotalCalls();
    state->Update(1.0f);
    state->Draw();
    state->Draw2D();
    state->RequestStep(outside, -1.0f);
    state->Update(1.0f);  // leaves and enters the outside step again
    EXPECT_EQ(state->TotalCalls(), before) << outside;
    EXPECT_THAT(TakeLog(), IsEmpty()) << outside;
  }
  delete static_cast<CFlowState*>(state);
}

TEST_F(FlowFixture, EmptySlotsDoNothing) {
  // Leaves step 1 with just OnEnter and OnDraw2D, and step 2 without OnEnter.
  auto* state = new TableProbe<4>({{1, kOnUpdate}, {1, kOnDraw}, {2, kOnEnter}, {1, kOnLeave}});
  ASSERT_TRUE(state->Enter(0, 0, 0, 0));
  state->Update(1.0f);
  state->RequestStep(1, -1.0f);
  state->Update(1.0f);
  // Drops the entries of step 0 and of entering step 1, so what follows shows step 1 alone.
  TakeLog();
  state->Update(1.0f);
  state->Draw();
  state->Draw2D();
  EXPECT_THAT(TakeLog(), ElementsAre(Hit(kOnDraw2D, 1)));
  state->RequestStep(2, -1.0f);
  state->Update(3.0f);
  EXPECT_THAT(TakeLog(), ElementsAre(Hit(kOnUpdate, 2) + ":3.000000")) << "step 1 has no OnLeave, step 2 no OnEnter";
  delete state;
}

TEST_F(FlowFixture, DeletingATableStateGivesItsBlockBackToTheFlowAllocator) {
  // Big enough that the flow block holds one at a time.
  struct Big : TTableSteppedFlowState<Big, 1> {
    Big() : TTableSteppedFlowState({}) {}
    // Two of these would need at least 120 percent of the block, whatever else the allocator
    // stores.
    u8 bytes[kFlowBlockSize * 6 / 10];
  };
  CFlowState* first = new Big;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(new Big, nullptr) << "the flow block holds only one";
  // Deleting through the base pointer has to reach the flow allocator; otherwise the next new
  // would fail as the second one did.
  delete first;
  CFlowState* again = new Big;
  EXPECT_NE(again, nullptr) << "the block came back";
  delete again;
}

// ---- the backdrop draw ----

class FakeOverlay : public IScreenOverlay {
 public:
  // Flags print as 1 or 0, and the source only as "target" or "null", so the expected text does
  // not depend on an address.
  void DrawScreenFill(bool fivePass, u32 depthTest, f32 depth, FlowRenderTarget source, S_RGBA c) override {
    Log("Fill(" + std::to_string(fivePass) + "," + std::to_string(depthTest) + "," + std::to_string(depth) + "," +
        (source ? "target" : "null") + "," + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
        std::to_string(c.b) + "," + std::to_string(c.a) + ")");
  }
};

class FakeOnline : public IOnlineHooks {
 public:
  void UpdateFront(f32) override {}
  bool IsStatusFlagSet() override { return flag; }
  bool flag = false;
};

class FakePrompt : public IFlowPromptBox {
 public:
  void Update(f32 factor) override { Log("Prompt:" + std::to_string(factor)); }
};

// Read by the lambda that SetUp installs, so a case can change the count after SetUp has run.
u32 g_players = 1;

// A four-step menu as states 41 and 43 are: the backdrop Draw and the
// in-field Update (goal menu or not, with or without a prompt box).
class MenuProbe : public TTableSteppedFlowState<MenuProbe, 4> {
 public:
  // Just the first record has hooks. Steps 1 to 3 stay empty, so a change to step 1 adds no
  // entries from step hooks to the log.
  MenuProbe() : TTableSteppedFlowState({Record{nullptr, &MenuProbe::Step, nullptr, &MenuProbe::DrawOwn, nullptr}}) {}
  void Draw() override { DrawBackdrop(); }
  void Update(f32 factor) override { UpdateInFieldMenu(factor, goalMenu, prompt); }

  // These are static because the manager builds the menu through a creator without arguments, so a
  // test cannot hand them to the object. SetUp puts them back to their defaults.
  static inline bool goalMenu = false;
  static inline IFlowPromptBox* prompt = nullptr;

 private:
  void Step(f32 factor) { Log("OnUpdate:" + std::to_string(GetCurrentStep()) + ":" + std::to_string(factor)); }
  void DrawOwn() { Log("DrawStep"); }
};

// Outside ids 1 to 5, which the fixture fills with scripted states. RemoveScriptedStates goes over
// all table ids, so it clears this creator as well.
constexpr u32 kMenuId = 6;

class MenuStates : public FlowFixture {
 protected:
  void SetUp() override {
    // Cases rerun SetUp: the fakes start afresh too.
    ui_ = FakeUi();
    online_ = FakeOnline();
    // Must run before the lines below: it clears g_FrameServices, which would drop the overlay and
    // the online hooks.
    FlowFixture::SetUp();
    test::SetFlowStateCreator(kMenuId, NewFlowState<MenuProbe>);
    g_FrameServices.overlay = &overlay_;
    g_FrameServices.online = &online_;
    g_players = 1;
    SetPlayerCountQuery([] { return g_players; });
    MenuProbe::goalMenu = false;
    MenuProbe::prompt = nullptr;
  }
  void TearDown() override {
    // Takes the query away so that later tests fall back to one player.
    SetPlayerCountQuery(nullptr);
    FlowFixture::TearDown();
  }

  // Boots state 1, pushes the scripted states `below` - 1 times and the
  // menu over them (below 0: the menu is the bottom state); the menu has
  // entered step 0.
  MenuProbe* RunMenu(int below) {
    // Replaces the first request before any state exists, so the menu itself becomes index 0.
    if (below == 0) ChangeFlowState(kMenuId);
    EXPECT_TRUE(g_FlowStateManager.SwitchFlowState());
    // With `below` 2, state 1 boots, the first round pushes state 2 and the second pushes the
    // menu, which ends at index 2. With 1, the menu goes straight onto state 1.
    for (int i = 1; i <= below; ++i) {
      PushFlowState(i < below ? 2 : kMenuId);
      // A push is only a request: this call and SwitchFlowState carry it out, so both must run
      // before the next push.
      g_FlowStateManager.EndFlowState(false);
      EXPECT_TRUE(g_FlowStateManager.SwitchFlowState());
    }
    auto* menu = dynamic_cast<MenuProbe*>(g_FlowStateManager.GetCurrentState());
    // An ASSERT cannot be used in a function that returns a value, so a wrong state gives null and
    // callers must check for it.
    EXPECT_NE(menu, nullptr);
    EXPECT_EQ(g_FlowStateManager.GetDepth(), below);
    // Entering the state only requests step 0. Without this update the hooks would have no step to
    // dispatch to.
    if (menu) menu->Update(1.0f);  // enters step 0
    TakeLog();
    return menu;
  }

  FakeOverlay overlay_;
  FakeOnline online_;
};

TEST_F(MenuStates, BackdropOnlyOverAnotherStateWithOnePlayer) {
  // Five-pass fill, depth test 0 at depth 0, no source target, colour 32, 32, 32 with alpha 255.
  const std::string kFill = "Fill(1,0,0.000000,null,32,32,32,255)";
  struct Case {
    const char* name;
    int below;
    u32 players;
    bool overlay;
    std::vector<std::string> log;
  };
  // The fill needs three things at once: a state below, one player and an overlay. The last three
  // rows each remove one of them, and the step's own draw must still happen.
  const Case cases[] = {
      {"index 2 over a state", 2, 1, true, {"DrawStep", kFill}},
      {"index 1 over a state", 1, 1, true, {"DrawStep", kFill}},
      {"bottom of the stack", 0, 1, true, {"DrawStep"}},
      {"two players", 2, 2, true, {"DrawStep"}},
      {"no overlay", 2, 1, false, {"DrawStep"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty stack. The loop starts after the framework's SetUp and ends before
    // its TearDown, so calling them in this order keeps the pairs balanced.
    TearDown();
    SetUp();
    g_players = c.players;
    // Has to follow SetUp, which installs the overlay again.
    if (!c.overlay) g_FrameServices.overlay = nullptr;
    MenuProbe* menu = RunMenu(c.below);
    ASSERT_NE(menu, nullptr);
    g_FlowStateManager.DrawFlowState();
    // Scripted states log their own "Draw" entries, so an exact match also shows that the states
    // below are not drawn, and that the fill follows the step's draw.
    EXPECT_THAT(TakeLog(), ElementsAreArray(c.log));
  }
}

TEST_F(MenuStates, PlayerCountIsOneWithoutAQuery) {
  // SetUp has installed a query, so it must be taken away to reach the default.
  SetPlayerCountQuery(nullptr);
  EXPECT_EQ(GetFlowPlayerCount(), 1u);
  g_players = 2;
  SetPlayerCountQuery([] { return g_players; });
  EXPECT_EQ(GetFlowPlayerCount(), 2u);
}

// ---- the in-field menu update ----

TEST_F(MenuStates, InFieldUpdateFinishesWhatWaitsAndLeavesWhenOnline) {
  const std::string kPrompt = "Prompt:2.000000";
  const std::string kStep = "OnUpdate:0:2.000000";
  const std::string kPopup = "PopupStep:2.000000";
  struct Case {
    const char* name;
    bool goal, prompt, popup, exitWaits, stepWaits, online, reserved;
    std::vector<std::string> log;
    u32 requestKind;  // after the update
  };
  // The rows fix an order of precedence. A visible pop-up of a goal menu takes the whole update,
  // even when online. Otherwise the prompt box is stepped first, then a waiting exit or faded step
  // change holds everything back, then the online flag pops the menu, and only when none of these
  // applies does the step's OnUpdate run.
  const Case cases[] = {
      {"goal menu, pop-up up", true, true, true, false, false, false, false, {kPopup}, eFLOW_NONE},
      {"goal menu, pop-up up, online", true, true, true, false, false, true, false, {kPopup}, eFLOW_NONE},
      {"field menu ignores the pop-up", false, true, true, false, false, false, false, {kPrompt, kStep}, eFLOW_NONE},
      {"goal menu, no pop-up", true, true, false, false, false, false, false, {kPrompt, kStep}, eFLOW_NONE},
      {"reload state: no prompt box", false, false, false, false, false, false, false, {kStep}, eFLOW_NONE},
      {"exit waits for the fade", false, true, false, true, false, false, false, {kPrompt}, eFLOW_NONE},
      {"faded step change waits", false, true, false, false, true, false, false, {kPrompt}, eFLOW_NONE},
      {"online", false, true, false, false, false, true, false, {kPrompt}, eFLOW_POP},
      {"online, reload state", false, false, false, false, false, true, false, {}, eFLOW_POP},
      {"online, exit waits", false, true, false, true, false, true, false, {kPrompt}, eFLOW_NONE},
      {"online, faded step change waits", false, true, false, false, true, true, false, {kPrompt}, eFLOW_NONE},
      {"online drops a reserved request", false, true, false, false, false, true, true, {kPrompt}, eFLOW_POP},
  };
  FakePrompt prompt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MenuProbe* menu = RunMenu(1);
    ASSERT_NE(menu, nullptr);
    MenuProbe::goalMenu = c.goal;
    MenuProbe::prompt = c.prompt ? &prompt : nullptr;
    ui_.popupVisible = c.popup;
    // An exit applies a reserved request, so one is made for it. In the row with `reserved` alone
    // nothing asks for the exit, and the reservation must be dropped by the pop.
    if (c.reserved || c.exitWaits) ReserveChange(5, 1, 2, 3, 4);
    // The fade time is positive, so the exit waits for black. This test never calls ui_.Update, so
    // the fade stays unfinished and the exit keeps waiting.
    if (c.exitWaits) menu->RequestExit(0.25f);
    if (c.stepWaits) menu->RequestStep(1, 0.25f);
    TakeLog();
    // Raised only after RunMenu, whose own update would otherwise already pop the menu.
    online_.flag = c.online;

    menu->Update(2.0f);
    EXPECT_THAT(TakeLog(), ElementsAreArray(c.log));
    EXPECT_EQ(g_FlowStateManager.GetRequestKind(), c.requestKind);
    if (c.requestKind == eFLOW_POP) {
      EXPECT_EQ(g_FlowStateManager.GetPendingId(), eSTATE_BOOT) << "back to the state below";
      EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), u32{eFLOW_NONE}) << "nothing reserved is left to apply";
      // The reserved 1, 2, 3, 4 must not reach the state below as its parameters.
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_FlowStateManager.GetParameter(i), 0u);
    }
    if (c.exitWaits) {
      EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), u32{eFLOW_CHANGE}) << "the exit still waits";
    }
    if (c.stepWaits) {
      EXPECT_EQ(menu->GetCurrentStep(), 0);
    }
    EXPECT_FALSE(g_FlowStateManager.IsQuitRequested());
  }
}

TEST_F(MenuStates, OnlinePopFollowsAFinishedFadedStepChange) {
  MenuProbe* menu = RunMenu(1);
  ASSERT_NE(menu, nullptr);
  // Set before the request, because FadeOut copies it into framesLeft. The first ui_.Update takes
  // 2 to 1 and the fade goes on; the second reaches 0 and turns black.
  ui_.fadeFrames = 2;
  menu->RequestStep(1, 0.25f);
  online_.flag = true;
  ui_.Update(1.0f);
  menu->Update(1.0f);
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_NONE});
  ui_.Update(1.0f);  // black
  menu->Update(1.0f);
  EXPECT_EQ(menu->GetCurrentStep(), 1);
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_POP}) << "the step changes, then the menu pops";
  EXPECT_THAT(TakeLog(), ElementsAre("FadeOut:0.250000", "FadeIn:0.250000"));
}

TEST_F(MenuStates, OnlineFlagLetsAWaitingExitApply) {
  MenuProbe* menu = RunMenu(1);
  ASSERT_NE(menu, nullptr);
  // With one frame a single ui_.Update is enough to reach black.
  ui_.fadeFrames = 1;
  ReserveChange(5, 1, 2, 3, 4);
  menu->RequestExit(0.25f);
  online_.flag = true;
  ui_.Update(1.0f);  // black
  menu->Update(1.0f);
  // A waiting exit goes before the online flag, both while it waits and once it can apply, so the
  // reserved change and its parameters survive.
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_CHANGE}) << "the exit, not a pop";
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 5u);
  EXPECT_EQ(g_FlowStateManager.GetParameter(0), 1u);
}

// ---- the UI prompt box behind the seam ----

TEST(MenuPromptBoxAdapter, StepsTheBoxWithTheFactor) {
  CMenuPromptBox box;
  box.Open();
  ASSERT_EQ(box.textState, CMenuTextBox::kFadingIn);
  CMenuPromptBoxAdapter adapter(&box);
  adapter.Update(3.0f);  // three frames of the fade
  // A factor of 1 is one frame of a sixtieth of a second, so 3 adds 0.05 seconds to the timer.
  EXPECT_FLOAT_EQ(box.fadeTimer, 3.0f / 60.0f);
  EXPECT_EQ(box.textState, CMenuTextBox::kFadingIn);

  // Built without a box; Update must return without touching one.
  CMenuPromptBoxAdapter detached;
  detached.Update(1.0f);  // nothing to step
}

}  // namespace
}  // namespace flowtest
