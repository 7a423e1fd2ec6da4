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
#include "game/ai/ai_state_field_characters.h"
#include "game/ai/ai_state_fighter.h"
#include "game/ai/ai_state_formation.h"
#include "game/ai/ai_state_hit_and_run.h"
#include "game/ai/ai_state_melee.h"
#include "game/ai/ai_state_ranged.h"
#include "game/ai/ai_state_skirmisher.h"
#include "game/ai/ai_system.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"

namespace {

// The set and its block of state objects are two separate allocations, and both carry this tag.
constexpr u32 kAiStateSetTag = 45;

// The 38 objects in id order (3 and 7 share one, so do 10 and 11).
struct SAiStateObjects {
  CAiStateFootSoldier footSoldier;        // id 0
  CAiStateShooter shooter;                // id 1
  CAiStateDasher dasher;                  // id 2
  CAiStateStanceAttacker stanceAttacker;  // ids 3 and 7
  CAiStateHitAndRun hitAndRun;            // id 4
  CAiStateEvader evader;                  // id 5
  CAiStateSkirmisher skirmisher;          // id 6
  CAiStateRangedFighter rangedFighter;    // id 8
  CAiStateStanceFighter stanceFighter;    // id 9
  CAiStateFighter fighter;                  // ids 10 and 11
  CAiStateMounted mounted;                  // id 12
  CAiStateStanceFormation stanceFormation;  // id 13
  CAiStateStanceAdvance stanceAdvance;      // id 14
  CAiStateRush rush;                        // id 15
  CAiStateVolley volley;                    // id 16
  CAiStateTwoRankVolley twoRankVolley;      // id 17
  CAiStateThreeRankVolley threeRankVolley;  // id 18
  CAiStateGroupStrike groupStrike;          // id 19
  CAiStateMountedCharge mountedCharge;      // id 20
  CAiStateMountedRaid mountedRaid;          // id 21
  CAiStateObjectOperator objectOperator;    // id 22
  CAiStateCompanion companion;              // id 23
  CAiStateStationaryAttacker stationary;  // id 24
  // The walkers fill the ids that the posts and the keeper leave free, so the index is not simply
  // the id minus 25: walkers[5] is id 30, but walkers[6] is id 32, walkers[7] is id 34 and
  // walkers[8] is id 36.
  CAiStateFieldWalker walkers[9];         // ids 25-30, 32, 34, 36
  CAiStateFieldPost postB{CAiStateFieldPost::kB, false};  // id 31
  CAiStateFieldPost postA{CAiStateFieldPost::kA, true};   // id 33
  CAiStateFieldKeeper keeper;                             // id 35
  CAiStateFieldPost postC{CAiStateFieldPost::kC, false};  // id 37
  CAiStateFieldPost postD{CAiStateFieldPost::kD, false};  // id 38
  CAiStateFieldEvader fieldEvader;        // id 39
};

// Writes the 40 entries in blocks: 0-11, 12-23, 24, 25-38 and 39. The order inside each array is
// the id mapping, so id 33 reads field[8], which is postA. The entries point into the object block
// and own nothing.
void AiStateFillTable(SAiStateObjects* o, CAiState* (&table)[kAiStateIdCount]) {
  CAiState* const head[12] = {&o->footSoldier, &o->shooter,        &o->dasher,        &o->stanceAttacker,
                              &o->hitAndRun,   &o->evader,         &o->skirmisher,    &o->stanceAttacker,
                              &o->rangedFighter, &o->stanceFighter, &o->fighter,     &o->fighter};
  for (u32 id = 0; id < 12; ++id) table[id] = head[id];
  CAiState* const mid[12] = {&o->mounted,       &o->stanceFormation, &o->stanceAdvance,   &o->rush,
                             &o->volley,        &o->twoRankVolley,   &o->threeRankVolley, &o->groupStrike,
                             &o->mountedCharge, &o->mountedRaid,     &o->objectOperator,  &o->companion};
  for (u32 id = 12; id < 24; ++id) table[id] = mid[id - 12];
  table[24] = &o->stationary;
  CAiState* const field[14] = {&o->walkers[0], &o->walkers[1], &o->walkers[2], &o->walkers[3], &o->walkers[4],
                               &o->walkers[5], &o->postB,      &o->walkers[6], &o->postA,      &o->walkers[7],
                               &o->keeper,     &o->walkers[8], &o->postC,      &o->postD};
  for (u32 id = 25; id < 39; ++id) table[id] = field[id - 25];
  table[39] = &o->fieldEvader;
}

// True for a player's command unless eBF_KEEP_B is set. ThinkPass passes over such a command and
// leaves its input untouched.
bool AiStateSetHeld(const CAiCommand& c) {
  return c.Has(eACF_PLAYER1 | eACF_PLAYER2) && !(g_BattleGlobals.flags & eBF_KEEP_B);
}

// Clears what a command whose character stands outside the AI was pressing.
void AiStateSetSkip(CAiCommand& c) {
  // An unused or leaving command returns before its character is touched. The caller has already
  // checked that the character exists.
  if (!c.inUse || c.Has(eACF_LEAVING)) return;
  ClearInput(&c.input);
  c.character->m_commands = {};
}

}  // namespace

// Returns either a complete set or null: if the second allocation fails, the first is released.
// The same allocator must later be handed to DestroyAiStateSet.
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
  AiStateFillTable(objects, set->table);
  return set;
}

void DestroyAiStateSet(orgl::IMemoryAllocator* allocator, CAiStateSet* set) {
  if (!set) return;
  // The objects pointer is untyped, so the cast is what lets the right destructors run. It is read
  // from the set, so this has to come before the set itself is deleted.
  orgl::DeleteObject(allocator, static_cast<SAiStateObjects*>(set->objects));
  orgl::DeleteObject(allocator, set);
}

// Kind A wins over the game mode, and the mode decides which of the two ids is read. With stateId
// 5 and stateIdStory 9 the result is table[9] in game mode 0 and table[5] in other modes. An id of
// 40 or more stores null over the previous state.
CAiState* CAiStateSet::SelectState(CAiCommand* command) {
  const u32 id = command->Has(eACF_KIND_A) ? kAiStateIdKindA
                 : g_BattleGlobals.gameMode == 0 ? command->stateIdStory
                                                 : command->stateId;
  command->state = id < kAiStateIdCount ? table[id] : nullptr;
  return command->state;
}

// Writes stateId alone, so in game mode 0, or for a kind-A command, the selection below still
// gives the state it gave before. The rebind mark is raised even then.
void CAiCommand::SetStateId(u32 id) {
  stateId = id;
  // Without the battle's state set the state is chosen at the next use.
  CAiSystem* root = g_pBattleMain ? g_pBattleMain->m_aiRoot : nullptr;
  state = root && root->stateSet ? root->stateSet->SelectState(this) : nullptr;
  rebind = 1;
}

// The riding states are returned without being stored in the command, so its own state is back as
// soon as it dismounts. One object serves many commands, hence the Bind on each call: use the
// result before asking for another command's state.
CAiState* CAiStateSet::StateFor(CAiCommand* command) {
  CAiState* state = command->state;
  const CCharacter* c = command->character;
  // Riding takes both the character's state bit and a mount link; either one alone keeps the
  // command's own state.
  if ((c->m_stateA & kCharaStateAMounted) && c->m_shot.mount) {
    const bool own = command->Has(ai_bits::kOwnMount);
    // On its own mount a unit of either type gets id 12 like other riders. Without kOwnMount, type
    // 1382 gets id 20 and type 1383 gets id 21.
    if (command->Has(ai_bits::kUnitType1382) && !own) state = table[20];
    else if (command->Has(ai_bits::kUnitType1383) && !own) state = table[21];
    else state = table[12];
  }
  if (!state) state = SelectState(command);
  if (state) state->Bind(command);
  return state;
}

// The state must already be bound, since its command is read first. A pose that is not finite ends
// the call with cleared input, before Decide can compute distances from it.
void CAiStateSet::BeginThink(CAiState* state) {
  CAiCommand* c = state->command();
  if (!state->HasFinitePose()) {
    state->ClearAllInput();
    return;
  }
  // Codes of 3 and above keep their input and make no new decision, but AfterThink still runs for
  // them.
  if (c->work.code < 3) {
    state->ClearInput();
    state->Decide();
  }
  (void)state->AfterThink();
}

// Returns true only if a state was run. ThinkPass counts that against its budget, so a refused
// command costs nothing.
bool CAiStateSet::ThinkCommand(CAiCommand* command, CAiTroopScheduler* scheduler) {
  const CCharacter* ch = command->character;
  if (!ch || (command->troop && command->troop->Has(eTF_STAYS_UNTIL_ATTACK))) return false;
  if ((ch->m_stateA & kCharaStateANotSorted) || !(ch->m_stateA & kCharaStateAActive)) return false;
  // The troop thinks before its leader's state is bound, so what it changes is in place for the
  // leader's Decide. This work is done even if no state is then found and the call returns false.
  if (command->IsLeader() && scheduler && command->troop) {
    scheduler->Load(command->troop);
    if (g_AiServices.troops) g_AiServices.troops->ThinkTroop(command->troop);
  }
  CAiState* state = StateFor(command);
  if (!state) return false;
  BeginThink(state);
  return true;
}

// Two round-robin passes share the think budget, one priority command and two ordinary ones a
// call, and the ridden unit comes on top of that.
void CAiStateSet::ThinkPass(CAiTroopScheduler* scheduler) {
  if (!g_pAiCommandTable) return;
  CAiCommand* const commands = g_pAiCommandTable->commands;
  constexpr u64 kRiddenBits = eACF_KIND_A | 0x80 | ai_bits::kNearArrival;
  const auto pass = [&](u32& cursor, u32 limit, auto&& candidate) {
    u32 thought = 0;
    // Stops after one full lap if too few commands qualify, which leaves the cursor where it
    // began.
    for (u32 looked = 0; looked < kAiCommandCount && thought < limit; ++looked) {
      CAiCommand& c = commands[cursor];
      // Moves on before any test can skip the command, so the next call starts behind the last one
      // looked at: if slot 5 used up the budget, it starts at slot 6.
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
  // The ordinary pass leaves out a command with the three ridden bits, and it is thought here
  // instead, outside the round robin.
  CAiCommand* ridden = g_AiServices.troops ? g_AiServices.troops->RiddenUnitCommand() : nullptr;
  if (ridden && ridden->character && (ridden->flags & kRiddenBits) == kRiddenBits) (void)ThinkCommand(ridden, scheduler);
}

void CAiStateSet::UpdateTroop(CTroop* troop, f32 step) {
  if (!troop || !troop->IsSpawned()) return;
  // There is no budget here, as timers have to run each frame. The next link is read after Update,
  // so a command must still be linked when its Update returns.
  for (CAiCommand* c = troop->firstCommand; c; c = c->next) {
    if (!c->inUse || !c->character) continue;
    CAiState* state = StateFor(c);
    if (state) state->Update(step);
  }
}
