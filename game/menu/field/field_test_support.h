#pragma once
// Base of the field menu parts' tests: the battle-entry set-up (war and
// scenario tables, text banks naming "m<list>.<entry>" and "t<list>.<entry>")
// with the fake battle and map object installed in g_MenuServices, a
// current war and scenario, scripted player slots, and helpers that own,
// open and tap menu objects.
#include <string>
#include <vector>

#include "game/data/names.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/menu_fakes.h"
#include "game/menu/menu_role_fakes.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/menu/menu_window.h"

namespace talv::testing {

// The quads that show sprite n or a slice of it (bars and frames).
inline std::vector<S_CAPTURED_QUAD> PartsOfSprite(const std::vector<S_CAPTURED_QUAD>& quads, u32 n) {
  std::vector<S_CAPTURED_QUAD> out;
  for (const S_CAPTURED_QUAD& q : quads)
    if (ShowsPartOf(q, n)) out.push_back(q);
  return out;
}

class FieldMenuTest : public BattleEntryTest {
 protected:
  static constexpr u32 kDecide = kUiButtonDecide, kCancel = kUiButtonCancel;
  static constexpr u32 kWar = 3, kScenario = 7;

  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    s_self = this;
    menuText = [](u32 list, u32 entry) { return "m" + std::to_string(list) + "." + std::to_string(entry); };
    mainText = [](u32 list, u32 entry) { return "t" + std::to_string(list) + "." + std::to_string(entry); };
    test::UseMenuFakes().battle.battle = [] {
      return s_self->withBattle ? static_cast<IMenuBattle*>(&s_self->menuBattle) : nullptr;
    };
    test::UseMenuFakes().battle.battleMap = [] {
      return s_self->withMap ? static_cast<IMenuBattleMap*>(&s_self->map) : nullptr;
    };
    test::UseMenuFakes().battle.currentWarIndex = [] { return s_self->currentWar; };
    test::UseMenuFakes().playerSlots.playerSlotCount = [] { return s_self->playerCount; };
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_self->gameMode; };
    SetScenarioIdQuery([] { return s_self->scenario; });
    g_WarRecordData.Reset();
  }
  void ReleaseMenuObjects() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) CMenuObject::Destroy(&mainHeap, *it);
    owned.clear();
    CMenuBanner::Destroy(nullptr);
    CCaptionBar::Destroy(nullptr);
    SetScenarioIdQuery(nullptr);
    g_WarRecordData.Reset();
    s_self = nullptr;
  }

  // War kWar on scenario kScenario with the given item ids and record
  // byte 108 flags (bit 3: one visible player slot).
  void LoadWar(const u16 (&items)[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, u8 flags108 = 0) {
    PutWar(kWar, 0, kScenario, 0, items);
    File(7489)[CWarTable::kWarOffset + 112 * kWar + 108] |= flags108;
    LoadEntryData();
  }
  void SetWarLines(u16 a, u16 b, u16 c, u16 d) {
    const u32 at = CWarTable::kWarOffset + 112 * kWar + 58;
    PutField<u16>(File(7489), at, a);
    PutField<u16>(File(7489), at + 2, b);
    PutField<u16>(File(7489), at + 4, c);
    PutField<u16>(File(7489), at + 6, d);
  }
  void SetScenarioFlags(u8 flags) { File(kScenarioFile)[60 * kScenario] = flags; }

  template <class T>
  T* Own(T* object) {
    EXPECT_NE(object, nullptr);
    if (object) owned.push_back(object);
    return object;
  }
  void OpenPage(CMenuWindow* page, u32 player = 0) {
    page->OpenWithParam(player);
    for (int i = 0; i < 30 && !page->IsOpen(); ++i) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
    sound.Take();
  }
  u32 Tap(CMenuObject* object, u32 bits, u32 player = 0) {
    input.Press(player, bits);
    const u32 r = object->Step(1.0f);
    input.Release();
    return r;
  }
  // The menus' side panel and caption bar, open as the field menu root
  // leaves them.
  void OpenMenuOverlays() {
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    ASSERT_TRUE(CMenuBanner::Create(nullptr));
    g_pCaptionBar->Open();
    g_pMenuBanner->Open();
    for (int i = 0; i < 30; ++i) {
      (void)g_pCaptionBar->Step(1.0f);
      (void)g_pMenuBanner->Step(1.0f);
    }
    ASSERT_TRUE(g_pMenuBanner->IsOpen());
  }
  static bool OverlaysClosing() {
    return g_pCaptionBar && g_pMenuBanner && (g_pCaptionBar->IsClosing() || g_pCaptionBar->IsHidden()) &&
           (g_pMenuBanner->IsClosing() || g_pMenuBanner->IsHidden());
  }
  u32 RunToClose(CMenuObject* object) {
    for (int i = 0; i < 60; ++i)
      if (const u32 r = object->Step(1.0f)) return r;
    return 0;
  }

  CFakeMenuBattle menuBattle;
  CFakeMenuBattleMap map;
  bool withBattle = true;
  bool withMap = true;
  i32 currentWar = kWar;
  u32 scenario = kScenario;
  u32 playerCount = 1;
  u32 gameMode = 0;
  std::vector<CMenuObject*> owned;

 private:
  static inline FieldMenuTest* s_self = nullptr;
};

}  // namespace talv::testing
