#pragma once
// The story mini-game activities of the field places: the starters of kinds
// 24-33 (the game made first: an activity whose game cannot be made does
// not start), the item page's selection and placement steps and the
// mini-game step that turns a finished game's result into roster changes,
// notices, a conversation and counters.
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
constexpr u16 kGame3ReadyMotion = 1660, kActivityEndMotion = 900, kGame1ReadyMotion = 1639;
// The props the actor holds instead of its weapon (attachment classes).
constexpr u16 kGame1Prop = 106, kGame3Prop = 105;
// An actor in stance 64 stands this much further along its facing.
constexpr u16 kStepForwardStance = 64;
constexpr f32 kStanceStep = 6.0f;
// Kind 26: the prompt (field text 93) whose first answer starts the
// barrage game's selection behind a fade.
void AskGame3(CFieldEventQueue& queue, const FieldEventEntry& entry);
void StartGame3Selection(CFieldEventQueue& queue);
// Kind 29: the harvest prompt (field text 97); its first answer collects
// the place's yield: level + 1 items of the tier the place's rank reaches
// (options words 11 and 12), the place reset, the harvest counted.
void AskHarvest(CFieldEventQueue& queue, const FieldEventEntry& entry);
void CollectPlaceYield(CFieldEventQueue& queue);
// Kinds 30 (prompt, field text 96) and 31 (at once): the placement page.
void AskPlacement(CFieldEventQueue& queue, const FieldEventEntry& entry);
void OpenPlacement(CFieldEventQueue& queue);
void OpenPlacementNow(CFieldEventQueue& queue, const FieldEventEntry& entry);
// Kind 33: the prompt (field text 98) whose first answer starts the shell
// game over the place's three prizes.
void AskGame2(CFieldEventQueue& queue, const FieldEventEntry& entry);
// Makes mini-game 2 (nothing starts when it cannot be made), hands it the
// acting character, the spot, the prizes with prize r = RandomBelow(3)
// swapped with the last, r and the place level, and fades out.
void StartGame2(CFieldEventQueue& queue);
// Item page mode 3: the placement with its fades; confirmed, the black
// screen stands the actor at the place and prepares the three prizes;
// leaving, the game is released and the closing entries play.
bool StepPlacement(CFieldEventQueue& queue, f32 step);
constexpr u32 kPlacementCaption = 201;
constexpr u16 kPlacementEndMotion = 1670, kPlacementMotion = 1671;
// Seconds into the placement motions when the place's marks go on (1671)
// and off (1670).
constexpr f32 kMarksOnTime = 2.4f, kMarksOffTime = 2.8f;
// The harvest's tier from the place's rank and the options words 11, 12.
u32 HarvestTier(u32 rank, u32 word11, u32 word12);
// The activities' music: 0 keeps the field's playing track and goes on with
// its variant 1; 1 plays the kept track again (nothing when none is kept).
void SwitchFieldMusic(CFieldEventQueue& queue, u32 flag);
constexpr u32 kActivityMusicVariant = 1;
// The active game's frame (StepMiniGame).
void StepStoryMiniGame(CFieldEventQueue& queue, f32 step);
// Mini-game 3's grade as the place level: 0 -> 4, 1 -> 3, 2 -> 2, 3 -> 1, others 0.
u32 Game3PlaceLevel(u32 result);
// Mini-game 2: the prize number at the chosen position after prizes r and 2
// changed places.
u32 Game2PrizeAt(u32 choice, u32 r);

}  // namespace field_kinds
