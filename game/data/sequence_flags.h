#pragma once
// The bits of the sequence state's flag word (S_SEQUENCE_STATE::flags, owned
// by game/session): how a battle's end routes the battle frame, and the holds
// the field's events put on a running battle. The flow states, the battle
// rules, the field events and the menus all read and set these bits; they
// live in the lowest game library so each of them can name them.
#include "platform/types.h"

// Bit numbers, for the field events' service that takes one.
constexpr u32 kSequenceBitEventTalk = 20;
constexpr u32 kSequenceBitEventBox = 22;
constexpr u32 kSequenceBitEventPage = 23;

// Where the battle frame routes once the battle has popped back to it.
constexpr u64 kSequenceFlagLeave = u64{1} << 0;         // the battle was left or quit: to the title
constexpr u64 kSequenceFlagToPostBattle = u64{1} << 2;  // a stage result (or a quick pass) waits: state 31
constexpr u64 kSequenceFlagToGallery = u64{1} << 3;     // the battle ends into the gallery menu
constexpr u64 kSequenceFlagToModelViewer = u64{1} << 4;  // ... into the character model viewer
// The field events' holds: while any is set the battle takes no pause, its
// field menu is not stepped and the players' pads are held.
constexpr u64 kSequenceFlagEventTalk = u64{1} << kSequenceBitEventTalk;  // a field event's talk runs
// Cleared with the holds when the battle is left; nothing sets it.
constexpr u64 kSequenceFlagUnknownBit21 = u64{1} << 21;
constexpr u64 kSequenceFlagEventBox = u64{1} << kSequenceBitEventBox;    // the event queue's box is open
constexpr u64 kSequenceFlagEventPage = u64{1} << kSequenceBitEventPage;  // the event queue's page is open
// Holds the pads and is cleared when the battle is left; nothing sets it.
constexpr u64 kSequenceFlagUnknownBit24 = u64{1} << 24;
// A story step record's flag 16 or the battle-entry sequence's war choice;
// kept by ResetSequenceState, cleared when a story battle resumes.
constexpr u64 kSequenceFlagStoryStep = u64{1} << 40;
// The chapter's first (second) flag byte changed at the story step; the
// first is taken by a resumed story battle (it then keeps its clock).
constexpr u64 kSequenceFlagChapterFlagsChanged = u64{1} << 41;
constexpr u64 kSequenceFlagChapterFlags2Changed = u64{1} << 42;
// The battle ended into a scene or a menu it comes back from: the next
// battle's start posts no start event. Kept by ResetSequenceState.
constexpr u64 kSequenceFlagNoStartEvent = u64{1} << 43;

// Kept by ResetSequenceState.
constexpr u64 kKeptSequenceFlags = kSequenceFlagStoryStep | kSequenceFlagNoStartEvent;
// The field events' holds that keep the players' pads held.
constexpr u64 kSequenceFlagsInputHeld =
    kSequenceFlagEventTalk | kSequenceFlagEventBox | kSequenceFlagEventPage | kSequenceFlagUnknownBit24;
static_assert(kSequenceFlagsInputHeld == 0x1D00000ull);
// Cleared when the battle (or the field) is left: the holds and the story's
// step and chapter bits.
constexpr u64 kSequenceFlagsClearedOnLeave = kSequenceFlagEventTalk | kSequenceFlagUnknownBit21 | kSequenceFlagEventBox |
                                             kSequenceFlagEventPage | kSequenceFlagUnknownBit24 | kSequenceFlagStoryStep |
                                             kSequenceFlagChapterFlagsChanged | kSequenceFlagChapterFlags2Changed;
static_assert(kSequenceFlagsClearedOnLeave == 0x70001f00000ull);
