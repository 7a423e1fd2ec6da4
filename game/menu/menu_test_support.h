#pragma once
// Base of the menu parts' tests: the UI parts' set-up (device, capture of
// the 2-D layers, font, common sheet, scripted pads and the sound recorder)
// with the menu sheet in the common group, and the game data the parts read:
// the campaign fixture tables (items, charas, persons, person index) and
// the menu and main text banks with the texts a test names. A test changes
// the fixture files and texts, then calls LoadGameData.
#include <functional>
#include <string>
#include <vector>

#include "game/data/campaign_test_support.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/menu/ui_system.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {

inline constexpr u32 kPortraitBase = 16196;

class MenuPartsTest : public UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    ClearCampaignState();
    g_MenuServices = {};
    // The common group holds the menu sheet (button pictures) too.
    g_UiResourceGroups[1].Unload();
    files.Set(kMenuSheetId, fixtures::WriteSheetFile(1, true));
    S_UI_GROUP_FILE f[2] = {};
    f[0].fileId = kCommonSheetId;
    f[0].spriteCount = 231;
    f[0].compressed = 1;
    f[1].fileId = kMenuSheetId;
    f[1].spriteCount = 82;
    f[1].compressed = 1;
    ASSERT_TRUE(g_UiResourceGroups[1].Load(f, 2, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[1].Poll());
    AddCampaignGameData(files);
  }

  std::vector<u8>& File(u32 id) { return files.Get(id); }
  u8& CharaByte(u32 chara, u32 offset) { return File(7480)[44 * chara + offset]; }
  // Person p's name: one part, main list 0 entry `part`.
  void NamePerson(u32 person, u16 part) {
    PutField<u16>(File(kPersonFile), 44 * person + 4, part);
    PutField<u16>(File(kPersonFile), 44 * person + 6, part);
  }
  void SetPersonIndex(u32 n, u16 person) { PutField<u16>(File(kPersonIndexFile), 48 * n + 2, person); }

  void LoadGameData() {
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, menuText));
    files.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, mainText));
    for (CGameDataTable* table : Tables()) ASSERT_TRUE(table->Load());
    for (CTextBank* bank : Banks()) {
      ASSERT_TRUE(bank->Load());
      ASSERT_TRUE(bank->Commit(&mainHeap));
    }
  }

  // Portrait pictures 16196 + n loaded into the image bank's set 1.
  void LoadPortraits(std::vector<u32> ns) {
    ASSERT_TRUE(g_ImageBank.Set(1).Init(&mainHeap, static_cast<u32>(ns.size())));
    for (u32 n : ns) {
      files.Set(kPortraitBase + n, fixtures::WriteSheetFile(1, true));
      ASSERT_TRUE(g_ImageBank.Set(1).Request(kPortraitBase + n, false));
      ASSERT_NE(g_ImageBank.GetSprite(kPortraitBase + n), nullptr);
    }
  }

  // The objects of the test, released before the data they read.
  virtual void ReleaseMenuObjects() {}
  void ReleaseParts() override {
    ReleaseMenuObjects();
    g_ImageBank.Set(1).Release();
    for (CGameDataTable* table : Tables()) table->Unload();
    for (CTextBank* bank : Banks()) bank->Unload();
    g_MenuServices = {};
    ClearCampaignState();
  }

  // What `draw` queues (sprites and glyphs), with the printer's frame anew.
  std::vector<S_CAPTURED_QUAD> Drawn(const std::function<void()>& draw) {
    NewFrame();
    return Capture(draw);
  }

  std::function<std::string(u32, u32)> menuText = [](u32, u32) { return std::string(); };
  std::function<std::string(u32, u32)> mainText = [](u32, u32) { return std::string(); };

 private:
  static std::vector<CGameDataTable*> Tables() {
    return {&g_ItemTable, &g_CharaParamTable, &g_PersonTable, &g_PersonIndexTable};
  }
  static std::vector<CTextBank*> Banks() { return {&g_MenuTextBank, &g_MainTextBank}; }
};

// The quads that show the whole of sprite n of the common sheet.
inline std::vector<S_CAPTURED_QUAD> SpritesOf(const std::vector<S_CAPTURED_QUAD>& quads, u32 n,
                                              u32 sheet = kCommonSheetId) {
  std::vector<S_CAPTURED_QUAD> out;
  for (const S_CAPTURED_QUAD& q : quads)
    if (ShowsSprite(q, n, sheet)) out.push_back(q);
  return out;
}

}  // namespace talv::testing
