#pragma once
// Base of the options screens' tests: the menu parts' set-up with the fake
// options host (21 settings, the display, the main loop's words, what was
// applied), the options block at its new-game defaults, menu texts named
// "m<list>.<entry>", scripted pads and the sound recorder; helpers that open
// a page or root, press buttons for one step and answer its prompt.
#include <string>

#include "game/data/campaign_fakes.h"
#include "game/data/game_data_table.h"
#include "game/data/game_options.h"
#include "game/menu/menu_test_support.h"
#include "game/ui/menu/menu_window.h"

namespace talv::testing {

class OptionsTest : public MenuPartsTest {
 protected:
  static constexpr u32 kDecide = kUiButtonDecide, kCancel = kUiButtonCancel;

  void SetUp() override {
    MenuPartsTest::SetUp();
    if (HasFatalFailure()) return;
    g_CampaignServices.options = &host;
    g_GameOptions.Reset();
    host.padSettings.clear();
    host.volumes.clear();
    menuText = [](u32 list, u32 entry) { return "m" + std::to_string(list) + "." + std::to_string(entry); };
    LoadGameData();
  }
  void ReleaseMenuObjects() override {
    for (CMenuObject* object : owned) CMenuObject::Destroy(&mainHeap, object);
    owned.clear();
    g_CampaignServices.options = nullptr;
  }

  // Keeps the object until the test ends.
  template <class T>
  T* Own(T* object) {
    EXPECT_NE(object, nullptr);
    if (object) owned.push_back(object);
    return object;
  }

  // Opens the page for `player` and steps it until it takes input.
  void OpenPage(CMenuWindow* page, u32 player = 0) {
    page->OpenWithParam(player);
    for (int i = 0; i < 30 && !page->IsOpen(); ++i) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
    sound.Take();
  }
  // One step of `object` with `bits` pressed (a fresh press) by player 0.
  u32 Tap(CMenuObject* object, u32 bits, u32 player = 0) {
    input.Press(player, bits);
    const u32 r = object->Step(1.0f);
    input.Release();
    return r;
  }
  // Steps without input; the results of the steps, in order.
  std::vector<u32> Run(CMenuObject* object, int steps) {
    std::vector<u32> results;
    for (int i = 0; i < steps; ++i) results.push_back(object->Step(1.0f));
    return results;
  }
  // Waits for the page's prompt, answers it (yes or no) and steps until it
  // has gone; the steps' results.
  std::vector<u32> Answer(CMenuWindow* page, bool yes, CMenuObject* stepped = nullptr) {
    CMenuObject* s = stepped ? stepped : page;
    EXPECT_TRUE(page->GetPromptBox()->IsActive());
    std::vector<u32> results = Run(s, 20);
    if (yes) results.push_back(Tap(s, kUiButtonLeft));
    results.push_back(Tap(s, kUiButtonDecide));
    for (int i = 0; i < 30 && page->GetPromptBox()->IsActive(); ++i) results.push_back(s->Step(1.0f));
    EXPECT_FALSE(page->GetPromptBox()->IsActive());
    return results;
  }

  // Rebuilds both text banks from menuText and mainText and loads the game
  // data tables over them.
  void ReloadTextBanks() {
    CTextBank* const banks[] = {&g_MenuTextBank, &g_MainTextBank};
    for (CTextBank* bank : banks) bank->Unload();
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, menuText));
    files.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, mainText));
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
    for (CTextBank* bank : banks) {
      if (bank->IsBound()) continue;
      ASSERT_TRUE(bank->Load());
      ASSERT_TRUE(bank->Commit(&mainHeap));
    }
  }

  CFakeOptionsHost host;
  std::vector<CMenuObject*> owned;
};

}  // namespace talv::testing
