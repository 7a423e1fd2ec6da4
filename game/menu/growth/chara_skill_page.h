#pragma once
// CCharaSkillPage: the camp menus' shared chara skill page (the chara
// upgrade screen's page 1, the pause menu's skill page). The skill view
// page of one chara handed in by the page before it: the skills in its open
// slots and their details. The root prepares it with the player and slot,
// the page before it hands it the chara; it closes with 2 on cancel.
// Main thread only.
#include "game/menu/camp/skill_view_page.h"

class CCharaSkillPage : public CSkillViewPage {
 public:
  // Before opening: the pad (player index) and the player slot (0-3).
  void Prepare(u32 player, u32 unused1, u32 unused2, u32 playerSlot);
  // The chara shown; the can-raise flag tells whether its skills may still
  // grow through stage A.
  void SetChara(u32 charaId, u32 player, u32 canRaise);
  // Shows the handed chara's slots.
  void OnOpen() override;

  u32 player = 0;
  u32 playerSlot = 0;
  u32 canRaise = 0;
};

// Allocated (tag 45), constructed and initialised; null on failure.
CMenuWindow* CreateCharaSkillPage(orgl::IMemoryAllocator* allocator);
