#pragma once
// The exploration road's flow states (39-47) as the composition root
// connects them: the battle main object's flag byte and teardown, the
// background reads, the battle globals, the campaign sections' backups, the
// preparation menu's war entry, music and UI groups, and the sound.
#include <span>

#include "platform/types.h"

struct S_FLOW_SERVICES;

namespace adapters {

void FillFieldRoadFlowServices(S_FLOW_SERVICES* services);

// The preparation menu's weapon icons: for each party character and each of
// its 20 weapon slots holding a weapon, the icon file (16409 + the weapon
// record's icon) of each weapon class not listed yet. Answers the count
// written (at most `out.size()`).
// With `resultRules` (the exploration result screen's list) every weapon
// counts instead of one a class: an add-on weapon (id 162 or more) lists
// its own icon when its content is present, else the icon of its class's
// first slot weapon; any other lists its own and then, without the
// duplicate test, its class's second slot weapon's icon.
u32 CollectWeaponIconFiles(std::span<const u32> party, std::span<u32> out, bool resultRules = false);

// The field resume flag: set when an exploration is resumed rather than
// started.
void SetFieldResumeFlag(bool resume);

// The field entry's ready exchange over the session's room. The local
// member's value becomes the shared random state (its ready mark); the go
// signal and the members' reports are the room's. Without a room every
// wait is over at once.
void SetLocalMemberReady();
bool IsRoomGoReceived();
bool AreRoomMembersReported();

}  // namespace adapters
