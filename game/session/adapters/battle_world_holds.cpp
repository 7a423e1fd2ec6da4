// The battle world's holds (g_BattleWorldServices.holds).
#include "game/session/adapters/battle_world_holds.h"

#include "game/battle/rules/battle_frame.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/event/event_director_state.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/session/adapters/battle_hud.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/sequence_queue.h"

namespace adapters {
namespace {

class CBattleWorldHolds final : public IBattleWorldHolds {
 public:
  // The events that hide the field: game mode 3's field event window (the
  // HUD's event state and the battle camera's hold give no bit yet).
  u32 EventHideConditions() override { return adapters::EventHideConditions(); }
  // The local player's force is the force of its player slot.
  const COfficer* LocalForceLeader() override {
    const CForce* force = g_pForceTable ? g_pForceTable->Get(g_BattleGlobals.localPlayer) : nullptr;
    return force ? force->leader : nullptr;
  }
  bool PlayerResourceSetFlagged() override { return IsPlayerResourceSetFlagged(); }
  // The players' pads wait for the field event manager, the field menu's
  // pages and the story sequence; the battle timer for the HUD's banners.
  bool FieldEventActiveEntry() override { return g_pFieldEventManager && g_pFieldEventManager->HasActiveEntry(); }
  bool FieldEventWindowOpen() override { return g_pFieldEventManager && g_pFieldEventManager->IsWindowOpen(); }
  bool FieldMenuShowing() override {
    const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    return menu && !menu->IsFieldMenuClosed();
  }
  u64 StorySequenceFlags() override { return g_SequenceState.flags; }
  bool HudPanelIdle(u32 panel) override { return IsHudPanelIdle(panel); }
};

CBattleWorldHolds g_battleWorldHolds;

}  // namespace

IBattleWorldHolds* BattleWorldHolds() { return &g_battleWorldHolds; }

}  // namespace adapters
