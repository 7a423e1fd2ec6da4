#pragma once
// The battle's section of a suspend record (section 1 of the battle-suspend
// block and of a sequence snapshot): the battle-wide state in a fixed packed
// layout, the three battle-start copies, then the images of the officer,
// troop and force tables and the spawn groups.
#include <span>

#include "platform/types.h"

struct SPersonIndexPlacement;

// The packed battle-wide state, the copies' offsets and where the table
// images begin, from the section's start.
constexpr u64 kBattleSectionStateSize = 692;
constexpr u64 kBattleSectionHeadSize = 4028;  // the state, force unit records, spares, reward lists
constexpr u64 kBattleSectionRosterAt = 4028;
constexpr u64 kBattleSectionWarAt = 69888;
constexpr u64 kBattleSectionProgressAt = 71120;
constexpr u64 kBattleSectionTablesAt = 102224;
// The spawn groups' image (written by the AI through the rules' services).
constexpr u64 kBattleSectionSpawnImageSize = 720;

// The resumable music of the section: when no track is remembered, the
// playing track's group and digit; the music player's pending track (129:
// none) overrides the group; group 121 takes the special track word; a group
// above 128 (unsigned) stores 0 and 0.
void RememberSectionMusic();

// Writes section 1 at `out`, never past `out + size`: the end of the
// spawn-group image, or null when it does not fit or a table is missing.
[[nodiscard]] u8* WriteBattleSection(u8* out, u64 size);
// The bytes WriteBattleSection needs for the current game mode.
[[nodiscard]] u64 GetBattleSectionSize();

// Reads the battle-wide state and the three copies from `section` (`size`
// bytes of it are readable) and remembers where the table images begin; in
// game mode 0 the sequence's character and, unless the saved start period is
// the sequence's, the chapter clock and time limit are taken anew. False,
// nothing changed, when the section is short or a stored value would index
// a table or spin a loop (game mode, player mode, scenario, difficulty,
// view count, forces, item queue, leader officer, non-finite clock values).
[[nodiscard]] bool ReadBattleGlobalsFrom(const u8* section, u64 size);
// The same from section 1 of the container the current game mode resumes
// from (the current sequence's snapshot in game mode 0, else the
// battle-suspend block).
[[nodiscard]] bool ReadBattleGlobals();

// The track a resumed battle plays again: the remembered group and digit,
// false for none. Group and digit 0 are none: the writer stores them when
// nothing played, so the one key 0 they could also name is not resumed.
// The reader bounds the music words it restores (slots outside the tracks
// name none, a second word past the digits is 0, a group past the tracks or
// a digit past 9 is "nothing").
[[nodiscard]] bool GetSavedBattleTrack(u32* track, u32* variant);

// Resets the tables and reads their images from where ReadBattleGlobals
// left off; false (the tables left reset) when none is remembered or an
// image is refused. In game mode 0, with both lists, non-player troops go
// to the places of the lists' entries of their leader's person.
[[nodiscard]] bool RestoreBattleManagers(std::span<const SPersonIndexPlacement> first,
                                         std::span<const SPersonIndexPlacement> second);
