#pragma once
// The event side of a suspended battle or a story snapshot, as one block of
// 38,216 bytes: event states, cached condition results, the queue and the
// running entry, the event HUD state, the pins, the notices, the goal slots,
// the text manager's pending map references and the outcome. Captured by
// the save data's part writers, restored into a freshly set-up system
// before the battle's first frame.
#include "game/battle/rules/battle_event_system.h"
#include "platform/types.h"

constexpr u32 kEventSnapshotSize = 38216;

// Block offsets.
constexpr u32 kSnapStates = 0;
constexpr u32 kSnapStatesSize = 2048;
constexpr u32 kSnapResults = 2048;
constexpr u32 kSnapObjectives = 4352;
constexpr u32 kSnapObjectivesSize = 4752;
constexpr u32 kSnapNotices = 9104;
constexpr u32 kSnapRunning = 29904;
constexpr u32 kSnapQueue = 29940;
constexpr u32 kSnapQueueImages = 128;
constexpr u32 kSnapImageSize = 36;
constexpr u32 kSnapHudState = 34552;
constexpr u32 kSnapPins = 36632;
constexpr u32 kSnapBriefing = 37416;
constexpr u32 kSnapBriefingSize = 120;
constexpr u32 kSnapGoals = 37536;
constexpr u32 kSnapMapRefs = 37676;
constexpr u32 kSnapRunningStep = 38206;
constexpr u32 kSnapNoticeIndex = 38209;
constexpr u32 kSnapOutcome = 38210;
constexpr u32 kSnapPendingOutcome = 38211;
constexpr u32 kSnapOutcomeChange = 38212;

// Runs the eleven capture steps into `block` (kEventSnapshotSize bytes);
// the end of the block, or null for a null block.
u8* CaptureEventSnapshot(u8* block, IEventSystem& system);
// The eleven restore steps from `block` (kEventSnapshotSize bytes). Indexes
// are checked against the loaded sets, images that cannot be rebuilt are
// dropped.
void RestoreEventSnapshotFrom(const u8* block, IEventSystem& system);
// The battle load's restore: the part of the suspend record (game modes 1-3)
// or of the current sequence's snapshot slot (game mode 0); nothing when the
// part cannot be had or is short.
void RestoreEventSnapshot(IEventSystem* system);

// The part writers of the snapshot slot and of the suspend record: the block
// when the system exists with an event set, else an empty part. Null when
// the block does not fit before `end`.
u8* WriteScenarioEventPart(u8* out, u8* end);
u8* WriteBattleEventPart(u8* out, u8* end);
