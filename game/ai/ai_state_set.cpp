// The state set and its two frame passes.
#include "game/ai/ai_state_set.h"

#include <cassert>
#include <new>

#include "engine/core/memory.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_state_field.h"
#include "game/ai/ai_state_hit_and_run.h"
#include "game/ai/ai_system.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"

namespace {

constexpr u32 kAiStateSetTag = 45;

// The 38 objects in id order (3 and 7 share one, so do 10 and 11). Classes
// of the troop-fighting states that are not built yet run the base state.
struct SAiStateObjects {
  CAiState before4[4];  // ids 0-3 (3 with 7)
  CAiStateHitAndRun hitAndRun;  // id 4
  CAiState before24[17];  // ids 5, 6, 8-23 (10 with 11)
  CAiStateStationaryAttacker stationary;  // id 24
  CAiState after24[14];   // ids 25-38
  CAiStateFieldEvader evader;  // id 39
};

CAiState* AiStateObjectOf(SAiStateObjects* o, u32 id) {
  static constexpr u8 kSlot[kAiStateIdCount] = {0,  1,  2,  3,  4,  5,  6,  3,  7,  8,  9,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
  const u32 slot = kSlot[id];
  if (slot < 4) return &o->before4[slot];
  if (slot == 4) return &o->hitAndRun;
  if (slot < 22) return &o->before24[slot - 5];
  if (slot == 22) return &o->stationary;
  if (slot < 37) return &o->after24[slot - 23];
  return &o->evader;
}

bool AiStateSetHeld(const CAiCommand& c) {
  return c.Has(eACF_PLAYER1 | eACF_PLAYER2) && !(g_BattleGlobals.flags & eBF_KEEP_B);
}

// Clears what a command whose character stands outside the AI was pressing.
void AiStateSetSkip(CAiCommand& c) {
  if (!c.inUse || c.Has(eACF_LEAVING)) return;
  ClearInput(&c.input);
  c.character->m_commands = {};
}

}  // namespace

CAiStateSet* CreateAiStateSet(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CAiStateSet* set = orgl::NewObject<CAiStateSet>(allocator, kAiStateSetTag);
  if (!set) return nullptr;
  auto* objects = orgl::NewObject<SAiStateObjects>(allocator, kAiStateSetTag);
  if (!objects) {
    orgl::DeleteObject(allocator, set);
    return nullptr;
  }
  set->objects = objects;
  for (u32 id = 0; id < kAiStateIdCount; ++id) set->table[id] = AiStateObjectOf(objects, id);
  return set;
}

void DestroyAiStateSet(orgl::IMemoryAllocator* allocator, CAiStateSet* set) {
  if (!set) return;
  orgl::DeleteObject(allocator, static_cast<SAiStateObjects*>(set->objects));
  orgl::DeleteObject(allocator, set);
}

CAiState* CAiStateSet::SelectState(CAiCommand* command) {
  const u32 id = command->Has(eACF_KIND_A) ? kAiStateIdKindA
                 : g_BattleGlobals.gameMode == 0 ? command->stateIdStory
                                                 : command->stateId;
  command->state = id < kAiStateIdCount ? table[id] : nullptr;
  return command->state;
}

CAiState* CAiStateSet::StateFor(CAiCommand* command) {
  CAiState* state = command->state;
  const CCharacter* c = command->character;
  if ((c->m_stateA & kCharaStateAMounted) && c->m_shot.mount) {
    const bool own = command->Has(ai_bits::kOwnMount);
    if (command->Has(ai_bits::kUnitType1382) && !own) state = table[20];
    else if (command->Has(ai_bits::kUnitType1383) && !own) state = table[21];
    else state = table[12];
  }
  if (!state) state = SelectState(command);
  if (state) state->Bind(command);
  return state;
}

void CAiStateSet::BeginThink(CAiState* state) {
  CAiCommand* c = state->command();
  if (c->work.code < 3) {
    state->ClearInput();
    state->Decide();
  }
  (void)state->AfterThink();
}

bool CAiStateSet::ThinkCommand(CAiCommand* command, CAiTroopScheduler* scheduler) {
  const CCharacter* ch = command->character;
  if (!ch || (command->troop && command->troop->Has(eTF_STAYS_UNTIL_ATTACK))) return false;
  if ((ch->m_stateA & kCharaStateANotSorted) || !(ch->m_stateA & kCharaStateAActive)) return false;
  if (command->IsLeader() && scheduler && command->troop) {
    scheduler->Load(command->troop);
    if (g_AiServices.thinkTroop) g_AiServices.thinkTroop(command->troop);
  }
  CAiState* state = StateFor(command);
  if (!state) return false;
  BeginThink(state);
  return true;
}

void CAiStateSet::ThinkPass(CAiTroopScheduler* scheduler) {
  if (!g_pAiCommandTable) return;
  CAiCommand* const commands = g_pAiCommandTable->commands;
  constexpr u64 kRiddenBits = eACF_KIND_A | 0x80 | ai_bits::kNearArrival;
  const auto pass = [&](u32& cursor, u32 limit, auto&& candidate) {
    u32 thought = 0;
    for (u32 looked = 0; looked < kAiCommandCount && thought < limit; ++looked) {
      CAiCommand& c = commands[cursor];
      cursor = (cursor + 1) % kAiCommandCount;
      if (c.character && (c.character->m_stateB & kCharaStateBEventHidden)) {
        AiStateSetSkip(c);
        continue;
      }
      if (!c.inUse || c.Has(eACF_LEAVING) || !c.character || !candidate(c) || AiStateSetHeld(c)) continue;
      if (ThinkCommand(&c, scheduler)) ++thought;
    }
  };
  pass(priorityCursor, 1, [](const CAiCommand& c) { return c.Has(eACF_PRIORITY); });
  pass(ordinaryCursor, 2, [](const CAiCommand& c) {
    return !c.Has(eACF_PRIORITY | eACF_KIND_B) && (c.flags & kRiddenBits) != kRiddenBits;
  });
  CAiCommand* ridden = g_AiServices.riddenUnitCommand ? g_AiServices.riddenUnitCommand() : nullptr;
  if (ridden && ridden->character && (ridden->flags & kRiddenBits) == kRiddenBits) (void)ThinkCommand(ridden, scheduler);
}

void CAiStateSet::UpdateTroop(CTroop* troop, f32 step) {
  if (!troop || !troop->IsSpawned()) return;
  for (CAiCommand* c = troop->firstCommand; c; c = c->next) {
    if (!c->inUse || !c->character) continue;
    CAiState* state = StateFor(c);
    if (state) state->Update(step);
  }
}
