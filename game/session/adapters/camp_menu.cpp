/*
 * Answers the camp tabs' state and news questions by passing the tab number on unchanged as the
 * equipment menu's entry number.
 */
#include "game/session/adapters/camp_menu.h"

#include "game/data/equip_rules.h"

namespace adapters {
namespace {

class CEquipCampMenu final : public ICampMenu {
 public:
  u32 GetCampTabState(u32 tab) override { return EquipMenuEntryState(tab); }
  bool CampTabHasContent(u32 tab) override { return EquipMenuEntryHasNews(tab); }
};

CEquipCampMenu g_campMenu;

}  // namespace

ICampMenu* CampMenu() { return &g_campMenu; }

}  // namespace adapters
