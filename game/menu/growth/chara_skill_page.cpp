/*
 * Keeps the player, slot and chara handed over before opening; OnOpen then builds the inherited
 * view from that chara, so SetChara has to come first.
 */
#include "game/menu/growth/chara_skill_page.h"

#include "game/menu/menu_factory.h"

void CCharaSkillPage::Prepare(u32 playerIndex, u32, u32, u32 slot) {
  player = playerIndex;
  // Slot 3 is kept, while 4 or more falls back to 0.
  playerSlot = slot < 4 ? slot : 0;
}

void CCharaSkillPage::SetChara(u32 charaId, u32 playerIndex, u32 raise) {
  chara = charaId;
  player = playerIndex;
  canRaise = raise;
}

void CCharaSkillPage::OnOpen() {
  CSkillViewPage::OnOpen();
  Setup(chara);
}

CMenuWindow* CreateCharaSkillPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CCharaSkillPage>(allocator);
}
