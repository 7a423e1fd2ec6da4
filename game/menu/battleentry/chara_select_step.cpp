/*
 * Opens the chara page that fits a request and runs it a frame at a time. OpenCharaSelect sets the
 * page up with its subject and starting pair before opening it, and the page it returns is what
 * StepCharaSelect expects. A missing page or an unknown kind gives null, which steps as 2, like a
 * page that was left.
 */
#include "game/menu/battleentry/chara_select_step.h"

#include "game/menu/battleentry/chara_choice.h"
#include "game/menu/battleentry/free_chara_page.h"
#include "game/menu/battleentry/story_chara_page.h"

CMenuWindow* OpenCharaSelect(const SCharaSelectPages& pages, u32 kind, u32 subject, const u32 goalPair[2],
                             u32 pad) {
  u32 pair[2] = {kChoiceNoChara, kChoiceNoChara};
  switch (kind) {
    case kCharaSelectStoryWar:
      if (!pages.story) return nullptr;
      GetStoredWarPair(subject, pair);
      SetupStoryCharaPage(pages.story, kChoiceWar, subject, pair[0], pair[1]);
      pages.story->OpenWithParam(pad);
      return pages.story;
    case kCharaSelectReplayWar:
      if (!pages.free) return nullptr;
      GetStoredWarPair(subject, pair);
      SetupFreeCharaPage(pages.free, kChoiceWar, subject, pair[0], pair[1]);
      pages.free->OpenWithParam(pad);
      return pages.free;
    case kCharaSelectGoal:
      if (!pages.free) return nullptr;
      // Without a goal pair both slots start at 70, nobody.
      if (goalPair) {
        pair[0] = goalPair[0];
        pair[1] = goalPair[1];
      }
      SetupFreeCharaPage(pages.free, kChoiceGoal, subject, pair[0], pair[1]);
      pages.free->OpenWithParam(pad);
      return pages.free;
    default:
      return nullptr;
  }
}

u32 StepCharaSelect(CMenuWindow* page, f32 factor) {
  if (!page) return 2;
  const u32 r = page->Step(factor);
  // Only the closing results pass; anything else a step reports becomes 0.
  return r == 1 || r == 2 ? r : 0;
}
