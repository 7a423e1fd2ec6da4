#pragma once
// The state set: one flyweight state object per state id 0-39, and the two
// passes that drive them each frame (the budgeted think pass and the update
// of every spawned troop's commands).
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}
class CAiCommand;
class CAiState;
class CAiTroopScheduler;
class CTroop;

constexpr u32 kAiStateIdCount = 40;
constexpr u32 kAiStateIdKindA = 23;

class CAiStateSet {
 public:
  u32 ordinaryCursor = 0;
  u32 priorityCursor = 0;
  CAiState* table[kAiStateIdCount] = {};
  void* objects = nullptr;  // the state objects, built in place

  // The object of the command's state id (id 23 for a kind-A command); it
  // becomes the command's current state. Null for an id outside 0-39.
  CAiState* SelectState(CAiCommand* command);
  // The state to use now (the mounted states while riding), bound.
  CAiState* StateFor(CAiCommand* command);
  void ThinkPass(CAiTroopScheduler* scheduler);
  bool ThinkCommand(CAiCommand* command, CAiTroopScheduler* scheduler);
  static void BeginThink(CAiState* state);
  void UpdateTroop(CTroop* troop, f32 step);
};

[[nodiscard]] CAiStateSet* CreateAiStateSet(orgl::IMemoryAllocator* allocator);
void DestroyAiStateSet(orgl::IMemoryAllocator* allocator, CAiStateSet* set);
