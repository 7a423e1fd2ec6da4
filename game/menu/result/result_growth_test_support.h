/*
 * Gives the result page tests a controllable battle-results source and a fixture that drives one
 * page frame by frame. SetUp points the menu fakes' battle hooks at the fixture's own fake through
 * globals, and tests write the fake's public fields before the page reads them. Make takes over
 * the page under test, and Press, Run and RunUntil step it, so they need a page that was made
 * successfully. ReleaseMenuObjects destroys the page and the popup and clears the global pointer
 * again.
 */
#pragma once
// Shared by the tests of the result screen's growth, skill and material
// pages: a battle-results fake with the growth records, obtained skills and
// gains those pages read, and the page fixture that steps one page.
#include <algorithm>
#include <vector>

#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/menu/popup_panel.h"

namespace talv::testing {

class CFakeGainResults : public test::MenuBattleResultsDefaults {
 public:
  bool ObtainedSkills() override { return obtainedCount > 0; }
  // Slots past the two players give 70, the same value an unset player has.
  u32 PlayerCharacter(u32 slot) override { return slot < 2 ? players[slot] : 70; }
  bool GrowthRecord(u32 position, CCharaGrowth& out) override {
    // A position out of range or without a record returns false and leaves out untouched.
    if (position >= 4 || !hasGrowth[position]) return false;
    out = growth[position];
    return true;
  }
  u32 ObtainedSkillList(SMenuObtainedSkill (&out)[kObtainedSkills]) override {
    // The whole array is copied whatever the count; the returned count tells the caller how many
    // entries matter.
    std::copy(std::begin(obtained), std::end(obtained), std::begin(out));
    return obtainedCount;
  }
  bool ExtraSkill(SMenuObtainedSkill& out) override {
    // out is written even when the result is false.
    out = extra;
    return hasExtra;
  }
  u32 MoneyGain() override { return moneyGain; }
  u32 SkillCompensation() override { return compensation; }

  u32 players[2] = {70, 70};
  CCharaGrowth growth[4] = {};
  bool hasGrowth[4] = {};
  SMenuObtainedSkill obtained[kObtainedSkills] = {};
  u32 obtainedCount = 0;
  SMenuObtainedSkill extra;
  bool hasExtra = false;
  u32 moneyGain = 0;
  u32 compensation = 0;
};

// Globals, because the hooks installed in SetUp are lambdas without captures.
inline CFakeGainResults* g_fakeGainResults = nullptr;
inline u32 g_fakePointsGained = 0;

class ResultGainPageTest : public BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    g_GameFlags.Reset();
    g_fakeGainResults = &fake;
    g_fakePointsGained = 0;
    test::UseMenuFakes().battle.battleResults = [] { return static_cast<IMenuBattleResults*>(g_fakeGainResults); };
    test::UseMenuFakes().battle.battlePointsGained = [] { return g_fakePointsGained; };
  }
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, page);
    // Nulled so that a later Make does not destroy the same page twice.
    page = nullptr;
    CPopupPanel::Destroy(&mainHeap);
    g_GameFlags.Reset();
    g_fakeGainResults = nullptr;
  }
  template <class T>
  T* Make(CMenuWindow* made) {
    CMenuObject::Destroy(&mainHeap, page);
    page = made;
    // The cast is unchecked: T must be the type the factory really made. A null page stays null.
    return static_cast<T*>(made);
  }
  // One step with `button` pressed; the step's result.
  u32 Press(u32 button = kUiButtonDecide) {
    input.Press(0, button);
    const u32 r = page->Step(1);
    // Released after one step, so the button is down for a single frame and the next Press is a
    // new one.
    input.Release();
    return r;
  }
  // Steps until `done` holds (at most `limit` frames); false when it never did.
  template <class F>
  bool RunUntil(F done, u32 limit = 2000) {
    // The condition is tested before each step, so one that already holds costs no frame; the last
    // test follows the final step.
    for (u32 i = 0; i < limit; ++i) {
      if (done()) return true;
      (void)page->Step(1);
    }
    return done();
  }
  void Run(u32 frames) {
    for (u32 i = 0; i < frames; ++i) (void)page->Step(1);
  }
  u32 Count(const std::vector<u32>& sounds, u32 id) {
    return static_cast<u32>(std::count(sounds.begin(), sounds.end(), id));
  }

  CFakeGainResults fake;
  CMenuWindow* page = nullptr;
};

}  // namespace talv::testing
