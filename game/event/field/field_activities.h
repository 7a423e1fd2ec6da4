#pragma once
// The story mini-game activities of the field places: the starters of kinds
// 24 and 27 (the game made first: an activity whose game cannot be made
// does not start) and the mini-game step that turns a finished game's
// result into roster changes, notices, a conversation and counters.
// Main thread only.
#include "game/event/field/field_event_queue.h"

namespace field_kinds {

// Play counters of mini-games 1-3 and the harvest; they stop at 9999.
extern u32 g_FieldMiniGamePlays[4];

void StartGame1Selection(CFieldEventQueue& queue, const FieldEventEntry& entry);
// Kind 25: the selection page again (only while game 1 exists).
void ReopenGame1Selection(CFieldEventQueue& queue, const FieldEventEntry& entry);
void StartGame3SelectionNow(CFieldEventQueue& queue, const FieldEventEntry& entry);
// Item page mode 1: the selection for mini-game 1 with its fades, the
// black-screen work and the leaving; true while it holds the frame.
bool StepGame1Selection(CFieldEventQueue& queue, f32 step);
constexpr f32 kSelectionWait = 0.5f, kSelectionCountdown = 0.06f, kActivityFade = 0.25f;
// Item page mode 2: the selection for mini-game 3 (the barrage game) with
// its fades: the confirmed row hands the item and the acting character to
// the game and makes it the active one; the black screen stands the actor
// 250 units out along its facing (in) or puts it back and releases the game
// (out). True while it holds the frame.
bool StepGame3Selection(CFieldEventQueue& queue, f32 step);
constexpr f32 kGame3Stand = 250.0f;
// The captions while the fishing and the barrage selections are up.
constexpr u32 kGame1Caption = 200, kGame3Caption = 196;
constexpr u16 kGame3ReadyMotion = 1660, kActivityEndMotion = 900;
// The active game's frame (StepMiniGame).
void StepStoryMiniGame(CFieldEventQueue& queue, f32 step);
// Mini-game 3's grade as the place level: 0 -> 4, 1 -> 3, 2 -> 2, 3 -> 1, others 0.
u32 Game3PlaceLevel(u32 result);
// Mini-game 2: the prize number at the chosen position after prizes r and 2
// changed places.
u32 Game2PrizeAt(u32 choice, u32 r);

}  // namespace field_kinds
