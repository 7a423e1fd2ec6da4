#pragma once
// The battle's AI root: which troops exist as characters around the players
// (troop activation inside the character budget), the rotating schedulers of
// officer and troop decisions, and the per-frame AI pass. One root per loaded
// battle, held by the battle main object.
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
struct S_SORT_ARRAY;
}  // namespace orgl
class CTroop;
class CAiStateSet;
struct COfficer;

constexpr u32 kAiActivationCapacity = 512;
constexpr f32 kAiRadiusSqNear = 16000000.0f;  // 4000 squared
constexpr f32 kAiRadiusSqFar = 56250000.0f;   // 7500 squared
constexpr u32 kAiOfficerBudgetMicroseconds = 17;
constexpr u32 kAiCycleFrames = 120;

class CAiOfficerScheduler {
 public:
  u32 cursor = 0;
  COfficer* current = nullptr;
  u32 frameCounter = 0;  // frames since the last completed cycle
  i32 cycleAnchor = -1;
};

class CAiTroopScheduler {
 public:
  u32 generalCursor = 0;
  u32 priorityCursor = 0;
  u32 priorityTurn = 1;
  // The work context of the troop being decided or stepped.
  CTroop* troop = nullptr;
  CTroop* strength = nullptr;
  CTroop* order = nullptr;
  COfficer* officer = nullptr;

  void Load(CTroop* t);
};

class CAiSystem {
 public:
  CAiOfficerScheduler* officers = nullptr;
  CAiTroopScheduler* troops = nullptr;
  CAiStateSet* stateSet = nullptr;
  orgl::S_SORT_ARRAY* activation = nullptr;
  orgl::IMemoryAllocator* allocator = nullptr;
  u32 updates = 0;  // UpdateAiSystem calls, held ones included
};

// The squared activity radius in world units.
extern f32 g_AiActivityRadiusSq;

[[nodiscard]] CAiSystem* CreateAiSystem(orgl::IMemoryAllocator* allocator);
[[nodiscard]] bool InitAiSystem(CAiSystem* root, orgl::IMemoryAllocator* allocator);
void DestroyAiSystem(orgl::IMemoryAllocator* allocator, CAiSystem* root);

void UpdateAiSystem(CAiSystem* root, f32 step);
void UpdateTroopActivation(CAiSystem* root, u32 unused = 0);
void UpdateOfficerScheduler(CAiOfficerScheduler* scheduler);
void UpdateTroopScheduler(CAiTroopScheduler* scheduler);
void StepAiSystem(CAiSystem* root, f32 step);
// The frames between two reinforcement troops of a side, x 10: side 0 by
// side 1's gauge ((gauge + 600) / 40, kept in 20-40), side 1 20.
u32 GetReinforcementInterval(u32 side);
// At most one troop a frame (side 1 first) for a side below its quota whose
// timer reached a tenth of its interval, led by the rules' reinforcement
// officer from its spawn cell; else a pursuit troop.
void UpdateReinforcements(CAiSystem* root);
// A troop behind side 1's officer that needs troops, placed on its prey's
// way and aimed at it.
void SpawnPursuitTroop(CAiSystem* root);
bool IsBattleHeldForAi();

// Scoring of one troop for the activation list (true: despawn now, for a
// spawned troop; listed, for a dormant one).
bool ScoreSpawnedTroop(CAiSystem* root, CTroop* troop);
bool ScoreDormantTroop(CAiSystem* root, CTroop* troop);
void ApplyTroopActivation(CAiSystem* root);

