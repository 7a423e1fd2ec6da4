/*
 * Draws one fixed title and hands each update's input to the shared cancel helper; the global
 * printer is reset after the title so its size and colour do not reach later text.
 */
#include "game/menu/camp/weapon_support_skill_page.h"

#include "game/menu/common/scroll_cursor.h"
#include "game/menu/menu_factory.h"
#include "game/ui/text/text_printer.h"

CWeaponSupportSkillPage* CreateWeaponSupportSkillPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWeaponSupportSkillPage>(allocator);
}

void CWeaponSupportSkillPage::UpdateInput(f32) { (void)ClosePageOnCancel(this); }

void CWeaponSupportSkillPage::DrawMain(u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  (void)p.SetColor(0);
  p.size = kTitleSize;
  p.Print(kTitle, kTitleAt[0], kTitleAt[1], layer);
  p.ResetStyle();
}
