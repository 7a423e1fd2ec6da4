#pragma once
// The battle load's outside calls (g_BattleRulesServices.loadHost) and the
// person images of the UI and the HUD as the composition root fills them.
#include "game/battle/rules/battle_load_host.h"
#include "game/battle/rules/person_portraits.h"

#include <span>
#include <vector>

struct SUiSpriteRecord;
struct S_SCENARIO_RECORD;
class CAreaMap;
namespace orgl {
class IMemoryAllocator;
}

namespace adapters {

// The one host over the program's heaps, archives, background reads, stage,
// AI root, effect banks, textures and battle map.
IBattleLoadHost* BattleLoadHost();
// The player-made character's look record a force unit record carries
// behind its growth copy; empty for a record too short to hold it.
std::span<const u8> UnitRecordLook(std::span<const u8> unitRecord);
// The host's sound calls on the game's sound manager, voice and music
// players; without a sound manager the bank calls answer true (a silent
// battle). False when a bank cannot be requested or loaded.
// Calls on what the main thread's sound update steps (emitters, voice and
// music players, the battle sound director, the stage's layout) made on
// another thread (a load or teardown job) answer true and wait for
// ApplyDeferredBattleSound.
[[nodiscard]] bool BattleSound(EBattleSound call, u32 value);
// The waiting calls in their order; main thread, before the sound update.
void ApplyDeferredBattleSound();
// A remembered battle track resumed after the load: the reserved track
// (bgmTrackA) prepared, the selected one (bgmTrackB) played; the one that
// cannot be is forgotten. Off the main thread it waits for
// ApplyDeferredBattleSound.
void ResumeBattleMusic(i32 track);
// The HUD group's sheets of a HUD resource list: the list's fixed sheets
// (the scenario list's with its campaign sheets), then the map sheets the
// scenario's record names (none without a record).
// The event and field lists add the portrait sheet of each player's
// character (PlayerPortraitSheet) after their fixed sheets.
// The scenario list's sheets chosen by the campaign: the colour sheets of
// the first chapter list not yet played through (17580, 17592 and 17604 +
// it) and of the last opened list, and the current sequence's picture
// (17686 + its category). -1: none.
struct SHudListProgress {
  i32 openList = -1;
  i32 lastOpenedList = -1;
  i32 sequence = -1;
};
// The campaign's answers now: the first chapter cursor whose state is below
// 2, the war records' last opened list, the current sequence's category.
SHudListProgress CurrentHudListProgress();
std::vector<u32> BattleHudSheets(EBattleHudList list, const S_SCENARIO_RECORD* scenario,
                                 const SHudListProgress& progress = {});
// The title icon a HUD list loads last into the icon group: the current
// sequence's of icon group 100 (none without a sequence) for the scenario
// list, the scenario's of group 101 for the event list, the exploration
// area's of group 102 for the field list.
i32 HudListTitleImage(EBattleHudList list, i32 sequence, u32 scenario, u32 area);
// The portrait sheet (8627 + the portrait index) of playable character
// `chara`; 0 for the player-made character, an empty slot, or a portrait
// outside the sheets.
u32 PlayerPortraitSheet(u32 chara);
// The sprite of a person image: the portrait group or the image bank (on
// demand: null until loaded); null for a portrait holder and for none.
const SUiSpriteRecord* PersonImageSprite(const SPersonImage& image);
// The room-built stage's area map of a goal exploration (game mode 3),
// made once while none exists from the two set numbers of the current goal
// row (values 0 and 1: files 15868 + a and 15872 + b) on `heap` (the
// program's main heap).
// Null outside game mode 3, without a goal row or when its files are
// missing: the field then runs without one. The area and stage maps offer
// themselves to the exploration goals while both exist.
CAreaMap* CreateExplorationAreaMap(orgl::IMemoryAllocator* heap);
// The battle's end: the area map goes, whichever mode made it.
void DestroyExplorationAreaMap();

}  // namespace adapters
