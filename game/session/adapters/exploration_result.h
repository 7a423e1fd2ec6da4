#pragma once
// The exploration result screens' host (flow states 48 and 49) over the
// battle rules' stage result and result commits, the campaign data, the
// result roots of the menus and the achievements.
#include <vector>

#include "platform/types.h"

class CResultSequenceLayout;
class IExplorationResultHost;

namespace adapters {

IExplorationResultHost* ExplorationResultHost();
// Read-back: the war result screen's root while state 48 shows it, else null.
CResultSequenceLayout* ExplorationResultSequence();

// The files (id, sprite count) of the result screen's six UI groups for load
// mode 1 (a war's exploration) or 3 (a goal exploration): the party's weapon
// icons, the third menu group, the HUD group, the icon sheets 8982-9052, the
// portraits and the result icons.
struct S_RESULT_GROUP_FILE {
  u32 id;
  u32 sprites;
};
std::vector<S_RESULT_GROUP_FILE> ExplorationResultGroupFiles(u32 group, u32 mode);

}  // namespace adapters
