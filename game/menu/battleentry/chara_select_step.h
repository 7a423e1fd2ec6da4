#pragma once
// The character choice one "CHARA_SELECT" of the battle-entry sequence runs:
// a war of the story opens the story page, a war played again from the
// chapter select and a goal open the free page. Wars start from the pair
// stored in their progress record, a goal from the pair the battle data
// gives it. The sequence creates both pages once and passes them here.
// Main thread only.
#include "platform/types.h"

class CMenuWindow;
class CStoryCharaPage;
class CFreeCharaPage;

enum ECharaSelectKind : u32 { kCharaSelectStoryWar = 0, kCharaSelectReplayWar = 1, kCharaSelectGoal = 2 };

struct SCharaSelectPages {
  CStoryCharaPage* story = nullptr;
  CFreeCharaPage* free = nullptr;
};

// Sets up and opens the page `kind` needs for war or goal `subject` with
// pad `pad`; `goalPair` is read for a goal only. The opened page, or null
// (nothing opened) for an unknown kind or a page the sequence lacks.
[[nodiscard]] CMenuWindow* OpenCharaSelect(const SCharaSelectPages& pages, u32 kind, u32 subject,
                                           const u32 goalPair[2], u32 pad);
// Steps the page: 1 once the pair is confirmed and stored, 2 once the
// choice is cancelled, else 0. A null page answers 2 so the sequence
// never waits on a page it could not open.
[[nodiscard]] u32 StepCharaSelect(CMenuWindow* page, f32 factor);
