#pragma once
// Base of the shop screen's tests: the equipment screen's set-up (menu
// texts "m<list>.<entry>", pads, sounds, prompts, voice lines by speaker
// and situation) with an item table the test writes: materials with their
// prices, ranks and shop records, and recipes (all recipes start past the
// chapters, so none is listed until a test writes one).
#include <utility>
#include <vector>

#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/menu/equip/equip_test_support.h"

namespace talv::testing {

class ShopScreenTest : public EquipScreenTest {
 protected:
  static constexpr u32 kItemFileId = 7485;
  static constexpr u32 kFlagMaterialNew = 6284, kFlagRecipeNew = 5363;

  void SetUp() override {
    EquipScreenTest::SetUp();
    if (HasFatalFailure()) return;
    for (u32 r = 0; r < kRecipeCount; ++r) SetRecipe(r, 0, {}, 189);
    for (u32 n = 0; n < kMaterialCount; ++n) SetItem(n, 0, 0, 0);
    Reload();
  }

  void SetItem(u32 id, u8 category, u16 buy, u16 sell, u8 grade = 0) {
    PutField<u16>(File(kItemFileId), 8 * id, buy);
    PutField<u16>(File(kItemFileId), 8 * id + 2, sell);
    File(kItemFileId)[8 * id + 4] = category;
    File(kItemFileId)[8 * id + 5] = grade;
  }
  // Material m sold in `shop` from `chapter`, listed before it is obtained.
  void SellAt(u32 m, u32 shop, u16 buy, u16 sell, u8 chapter = 0) {
    SetItem(m, 0, buy, sell);
    u8* record = &File(kItemFileId)[CItemTable::kMaterialOffset + 4 * m];
    record[1] = chapter;
    record[2] = static_cast<u8>(shop);
    record[3] = 1;
  }
  // Ingredients {material, needed}; unused slots hold 65535.
  void SetRecipe(u32 r, u16 product, std::vector<std::pair<u16, u8>> ingredients, u8 chapter = 0) {
    const u32 at = CItemTable::kRecipeOffset + 20 * r;
    PutField<u16>(File(kItemFileId), at + 2, product);
    for (u32 i = 0; i < 4; ++i) {
      PutField<u16>(File(kItemFileId), at + 4 + 2 * i, i < ingredients.size() ? ingredients[i].first : 65535);
      File(kItemFileId)[at + 12 + i] = i < ingredients.size() ? ingredients[i].second : 0;
    }
    File(kItemFileId)[at + 16] = chapter;
  }
  // Loading the tables starts a new campaign: the screen's state again.
  void Reload() {
    UnloadGameDataTables();
    ReloadTextBanks();
    g_CampaignServices.battleEvents = &events;
    g_ProgressData.m_chapter = 3;
    g_RosterData.m_money = 100000;
    for (u32 r = 0; r < kRecipeCount; ++r) SetGameFlag(kFlagRecipeNew + r, 0);
    for (u32 n = 0; n < kMaterialCount; ++n) SetGameFlag(kFlagMaterialNew + n, 0);
  }

  // One step with `bits` held (repeating, not a fresh press).
  u32 Hold(CMenuObject* object, u32 bits, u32 player = 0) {
    input.Repeat(player, bits);
    const u32 r = object->Step(1.0f);
    input.Release();
    return r;
  }
};

}  // namespace talv::testing
