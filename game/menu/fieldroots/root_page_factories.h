/*
 * Gives page creators that return pointers to their own page classes the plain signature taking an
 * allocator and returning CMenuWindow*, so their addresses can go into a MenuPageFactory table.
 * The wrappers are needed because C++ converts a derived pointer to its base, but not a pointer to
 * a function returning one into a pointer to a function returning the other. They hold no state,
 * and a null from the creator is handed on as it is, so the caller has to check for it.
 */
#pragma once
// Page factories of the pages the field and exploration roots share whose
// creators answer their own page types.
#include "game/menu/camp/chara_info_page.h"
#include "game/menu/camp/item_set_page.h"
#include "game/menu/camp/mount_page.h"
#include "game/menu/camp/moves_chart.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/camp/skill_slots_page.h"
#include "game/menu/camp/skill_view_page.h"
#include "game/menu/camp/weapon_change_page.h"
#include "game/menu/camp/weapon_support_skill_page.h"
#include "game/menu/options/music_select_page.h"

namespace field_root_pages {
inline CMenuWindow* MakePrepare(orgl::IMemoryAllocator* a) { return CreatePrepMenuPage(a); }
inline CMenuWindow* MakeWeaponChange(orgl::IMemoryAllocator* a) { return CreateWeaponChangePage(a); }
inline CMenuWindow* MakeMount(orgl::IMemoryAllocator* a) { return CreateMountPage(a); }
inline CMenuWindow* MakeSkillSlots(orgl::IMemoryAllocator* a) { return CreateSkillSlotsPage(a); }
inline CMenuWindow* MakeItemSets(orgl::IMemoryAllocator* a) { return CreateItemSetPage(a); }
inline CMenuWindow* MakeSupportSkill(orgl::IMemoryAllocator* a) { return CreateWeaponSupportSkillPage(a); }
inline CMenuWindow* MakeCharaInfo(orgl::IMemoryAllocator* a) { return CreateCharaInfoPage(a); }
inline CMenuWindow* MakeMovesChart(orgl::IMemoryAllocator* a) { return CreateMovesChartPage(a); }
inline CMenuWindow* MakeSkillView(orgl::IMemoryAllocator* a) { return CreateSkillViewPage(a); }
inline CMenuWindow* MakeMusic(orgl::IMemoryAllocator* a) { return CreateMusicSelectPage(a); }
}  // namespace field_root_pages
