#pragma once
// Making and loading the battle stage: the creation record, CreateStage /
// DestroyStage, the forced looks of event scenes and the battle load's road
// through the load steps.
#include "game/stage/stage.h"
#include "game/stage/stage_services.h"

struct S_STAGE_CREATE {
  u32 zero = 0;
  orgl::IMemoryAllocator* allocator = nullptr;
  orgl::IMemoryAllocator* terrainAllocator = nullptr;
  u32 stage = 0;
  u32 variant = 0;  // the forced variant when a forced look is set
  u32 flag = 0;
};

struct StageForcedLook {
  u32 set;
  u32 variant;
  u32 word;  // stored only
  u32 hour;
};

void MakeStageCreateInfo(S_STAGE_CREATE* record, orgl::IMemoryAllocator* allocator,
                         orgl::IMemoryAllocator* terrainAllocator, u32 stage, u32 variant, u32 flag);
// Null when the stage cannot be allocated or initialised.
[[nodiscard]] CStage* CreateStage(orgl::IMemoryAllocator* allocator, const S_STAGE_CREATE& record,
                                  IStageBattleHost* host = nullptr);
void DestroyStage(CStage* stage);

void SetForcedLook(u32 variant, u32 word, u32 hour);
void SetForcedOverrideLook(u32 variant, u32 word, u32 hour);
void ClearForcedLook();
void ClearForcedOverrideLook();
const StageForcedLook& GetForcedLook();
const StageForcedLook& GetForcedOverrideLook();

// The tags a stage reserves at start: 100 for 60-69, 128 for 10, 16 for
// other stages below 60, else 0.
u32 StageReservedTags(u32 stage);

// The battle load's steps in order (open files, start unless re-entering,
// terrain, stage map, one player view per player when the host gives view
// services, build mode), the host's abort flag tested between
// them. False at the first failing step.
[[nodiscard]] bool RunStageLoad(IStageBattleHost* host, CStage* stage, u32 players, CStageMap* map);

// One battle frame of the stage: the update, then the builder's inputs
// marked complete (the per-player hooks run between once the views exist).
// Main thread, after the frame's character updates have finished: the
// ground, line and sweep queries take no lock, and the update's override
// swap and DropOverride change what they read.
void RunStageFrame(CStage* stage, f32 step);
