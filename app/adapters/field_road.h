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
u32 CollectWeaponIconFiles(std::span<const u32> party, std::span<u32> out);

// The field resume flag: set when an exploration is resumed rather than
// started.
void SetFieldResumeFlag(bool resume);

}  // namespace adapters
