// The battle rules' frame, clock, stage map and chapter roles.
#include "game/session/adapters/battle_rules_frame.h"

#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/hud_layout.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/shell_data.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_map.h"

namespace {

// Game mode 3's hold of the clock and the leader switch: the field event
// manager holds an event or the director's talk box is below its phase 3.
bool FieldEventManagerHolds() {
  const CFieldEventManagerState* manager = g_pFieldEventManager;
  return manager && (manager->HoldsEvent() || CEventDirectorState::IsPhaseBelowThree());
}

// The frame's pads, flow and holds. The clock holds while a player's force
// leader runs a special action or its character holds the battle timer,
// and in game mode 3 while the field events hold it or the HUD layout is
// busy. Online the local player plays on pad 0.
class CBattleRulesFrame final : public IBattleRulesFrame {
 public:
  bool ClockHeld() override {
    if (g_BattleGlobals.gameMode == 3 && (FieldEventManagerHolds() || IsHudLayoutBusy())) return true;
    if (!g_pForceTable) return false;
    for (const CForce& f : g_pForceTable->forces) {
      if (!f.IsActive() || !f.leader || !f.leader->Has(eOS_PLAYER1 | eOS_PLAYER2)) continue;
      const CAiCommand* command = f.leaderCommand;
      if (command && command->state && command->state->IsInSpecialAction()) return true;
      if (command && command->character && (command->character->m_stateA & kCharaStateAHoldTimer)) return true;
    }
    return false;
  }
  bool HudLayoutBusy() override { return IsHudLayoutBusy(); }
  bool FieldEventHolds() override { return FieldEventManagerHolds(); }
  void NoteBoxOpened() override {
    if (g_pFieldEventManager) g_pFieldEventManager->m_boxOpenedWord = 1;
  }
  bool PadPressed(u32 bits) override { return (g_PadInput[0].pressed & bits) != 0; }
  bool PlayerButtonPressed(u32 player, u32 bits) override {
    const SBattleGlobals& g = g_BattleGlobals;
    const u32 pad = (g.flags & eBF_ONLINE) ? (player == g.localPlayer ? 0u : 2u) : player;
    return pad < 2 && (g_PadInput[pad].pressed & bits) != 0;
  }
  u32 FlowStateId() override { return g_FlowStateManager.GetCurrentId(); }
  u32 UiState() override {
    NotBuilt(EStandIn::kBattleRulesUiState);
    return 0;
  }
  u32 ResourceStateWord() override {
    NotBuilt(EStandIn::kBattleRulesResourceStateWord);
    return 0;
  }
  void SetResourceStateBits(u32, bool) override { NotBuilt(EStandIn::kBattleRulesSetResourceStateBits); }
  bool ResourceSetFlagged() override {
    NotBuilt(EStandIn::kBattleRulesResourceSetFlagged);
    return false;
  }
  void SetHudOfficerView(CCharacter*) override { NotBuilt(EStandIn::kBattleRulesSetHudOfficerView); }
  void ShowPrompt(u32) override { NotBuilt(EStandIn::kBattleRulesShowPrompt); }
  void ShowItemCount(u32, u32) override { NotBuilt(EStandIn::kBattleRulesShowItemCount); }
};

CBattleRulesFrame g_battleRulesFrame;

// The battle event system of game modes 1-3 and its event HUD state. The
// situation checks' objective slots are the goal slots: in use while the
// value is set, queued at the message kind, slot 0 naming an area (its
// argument), the others an officer.
class CBattleRulesFrameEvents final : public IBattleRulesFrameEvents {
 public:
  u32 EventHudFlags() override { return g_pBattleEventHudState ? g_pBattleEventHudState->Data().hudFlags : 0u; }
  void SetEventHudFlags(u32 bits) override {
    if (g_pBattleEventHudState) g_pBattleEventHudState->Data().hudFlags |= bits;
  }
  void AdvanceEventHudTimers(f32 s) override { AdvanceEventTimers(s); }
  f32* AmbushTimer() override {
    return g_pBattleEventHudState ? &g_pBattleEventHudState->Data().countdownB : nullptr;
  }
  void DispatchBattleEvent(u32 kind, const i32 record[7]) override {
    ::DispatchBattleEvent(GetBattleEventSystem(), kind, record, false);
  }
  u32 RunTimeUpEventPass(f32 step) override {
    CBattleEventSystem* s = GetBattleEventSystem();
    if (!s) return 0;
    s->Update(step);
    return s->GetPendingOutcome();
  }
  SBattleGoalSlot* GoalSlot(u32 slot) override {
    CBattleEventSystem* s = GetBattleEventSystem();
    return s ? s->GetGoalSlot(slot) : nullptr;
  }
  bool ObjectiveSlot(u32 slot, SBattleObjectiveSlot* out) override {
    const SBattleGoalSlot* g = GoalSlot(slot);
    if (!g || g->value == 0) return false;
    out->queue = g->messageKind & 0xFFFF;
    out->id = slot == 0 ? g->argument : g->officer;
    return true;
  }
  bool EventHudStateBit() override {
    CBattleEventSystem* s = GetBattleEventSystem();
    return s && s->TestHudStateBit();
  }
  void ShowAmbushNotice(u32 officer) override { ::ShowAmbushNotice(officer); }
};

CBattleRulesFrameEvents g_battleRulesFrameEvents;

// The progress data's chapter and field rows. Game mode 0's opened boxes
// are the bits of the story sequence's unlock category (none outside a
// story sequence); the field's goal row is the goal row selected for it.
class CBattleRulesChapter final : public IBattleRulesChapter {
 public:
  u32 ChapterTimeByte() override { return static_cast<u32>(g_ProgressData.GetChapterByte(0)); }
  u32 CurrentChapter() override { return g_ProgressData.m_chapter; }
  u32 ChapterFlagWord() override { return u32{g_ProgressData.GetChapterFlagWord()}; }
  u32 TutorialFlags() override {
    NotBuilt(EStandIn::kBattleRulesTutorialFlags);
    return 0;
  }
  i32 CurrentFieldGoalRow() override { return g_BattleGlobals.gameMode == 3 ? GetCurrentFieldGoalRow() : -1; }
  void SetFieldBoxBit(u32 box) override {
    const i32 field = GetCurrentSequenceRecord();
    if (field >= 0) g_ProgressData.SetFieldBoxOpened(static_cast<u32>(field), box);
  }
  const u8* DropRow(u32) override {
    NotBuilt(EStandIn::kBattleRulesDropRow);
    return nullptr;
  }
  const u8* CurrentFieldRecord() override {
    NotBuilt(EStandIn::kBattleRulesCurrentFieldRecord);
    return nullptr;
  }
  u32 RankPointValue(u32) override {
    NotBuilt(EStandIn::kBattleRulesRankPointValue);
    return 0;
  }
};

CBattleRulesChapter g_battleRulesChapter;

// The stage map and the battle's route grid (layer 0). The stage map's
// point reports of the frame: bit s a point of side s changed its present
// officers, bit 4 + s one of them fell, whose announcement names the fallen
// points. A stage area is a point with its list of coarse cells; the
// default area, where a move to an area the stage lacks goes, is the first
// point in use (0 without one). The per-kind cell values are the map's cell
// markers (0 off the map).
class CBattleRulesStageMap final : public IBattleRulesStageMap {
 public:
  u32 StageReportFlags() override {
    const CStageMap* map = GetBattleStageMap();
    return map ? map->GetPointEvents() : 0u;
  }
  u32 StageAnnounceValue() override {
    const CStageMap* map = GetBattleStageMap();
    return map ? map->GetFallenPoints() : 0u;
  }
  void ClearStageFrameReports() override {
    if (CStageMap* map = GetBattleStageMap()) map->ClearPointEvents();
  }
  u32 RouteCellDistance(u32 ax, u32 az, u32 bx, u32 bz) override {
    const CRouteGrid* grid = GetBattleRouteGrid();
    if (!grid) return kRouteUnreachable;
    return grid->GetCellDistance(static_cast<i32>(ax), static_cast<i32>(az), static_cast<i32>(bx),
                                 static_cast<i32>(bz), 0);
  }
  bool AreaHoldsCell(u32 area, u32 x, u32 z) override {
    const CStageMap* map = GetBattleStageMap();
    return map && map->PointHasCell(area, x, z);
  }
  u32 StageAreaCount(u32* defaultArea) override {
    const CStageMap* map = GetBattleStageMap();
    *defaultArea = 0;
    if (!map) return 0u;
    const u32 count = map->GetPointCount();
    for (u32 p = 0; p < count; ++p) {
      if (map->IsPointValid(p)) {
        *defaultArea = p;
        break;
      }
    }
    return count;
  }
  u32 StageCellValue(u32 kind, u32 x, u32 z) override {
    const CStageMap* map = GetBattleStageMap();
    u32 flag = 0;
    return map ? map->GetMapCellMarker(kind, x, z, &flag) : 0u;
  }
  bool CanEnterCell(u32 x, u32 z, u32 side) override {
    const CRouteGrid* grid = GetBattleRouteGrid();
    const RouteCell* cell = grid ? grid->GetCell(static_cast<i32>(x), static_cast<i32>(z)) : nullptr;
    return cell && ::CanEnterCell(cell, side);
  }
  // The reinforcements' route query: a random open fine cell of the coarse
  // cell (its first fine cell when none is open or without a grid).
  void RouteTargetCell(u32 x, u32 z, u32 out[2]) override {
    i32 fineX = static_cast<i32>(5 * x), fineZ = static_cast<i32>(5 * z);
    if (const CRouteGrid* grid = GetBattleRouteGrid())
      (void)grid->PickRandomOpenSubCell(static_cast<i32>(x), static_cast<i32>(z), &fineX, &fineZ);
    out[0] = static_cast<u32>(fineX);
    out[1] = static_cast<u32>(fineZ);
  }
  void SnapToGround(f32 position[4]) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    position[1] = GetGroundHeight(stage, orgl::S_FLOAT_VECTOR4{position[0], position[1], position[2], 1.0f}, 0.0f,
                                  nullptr, 1);
  }
};

CBattleRulesStageMap g_battleRulesStageMap;

}  // namespace

namespace adapters {

void FillBattleRulesFrameRoles(SBattleRulesServices& r) {
  r.frame = &g_battleRulesFrame;
  r.frameEvents = &g_battleRulesFrameEvents;
  r.chapter = &g_battleRulesChapter;
  r.stageMap = &g_battleRulesStageMap;
}

}  // namespace adapters
