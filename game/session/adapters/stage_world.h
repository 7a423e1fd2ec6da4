#pragma once
// What the stage sets in the battle world (IStageWorldTarget): the stage's
// world table starts the world's three-phase transition and fills its
// vector slots; the timelines' list countdowns are counted (the world keeps
// no list of entries with countdown words).
#include "platform/types.h"

class IStageWorldTarget;

namespace adapters {

IStageWorldTarget* StageWorld();
// List countdown requests since the program started, and the last one's switch.
struct SStageWorldCountdowns {
  u64 requests = 0;
  bool on = false;
};
SStageWorldCountdowns StageWorldCountdowns();

}  // namespace adapters
