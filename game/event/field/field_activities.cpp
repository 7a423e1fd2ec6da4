#include "game/event/field/field_activities.h"

#include <cstring>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/world_state.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_kinds.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_points.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/parts/caption_bar.h"

namespace field_kinds {

u32 g_FieldMiniGamePlays[4] = {};

namespace {

void CountPlay(u32 n) {
  if (n < 4 && g_FieldMiniGamePlays[n] < kMaxCounter) ++g_FieldMiniGamePlays[n];
}

void PushActivity(CFieldEventQueue& queue, const FieldEventEntry& e) { (void)queue.PushEntry(e); }

void PlaySound(CFieldEventQueue& queue, u32 id) {
  if (CFieldEventManager* owner = queue.GetOwner()) owner->PlayFieldSe(id);
}

// Kind 2 at the activity's spot with point conversation a4.
void PushSpotTalk(CFieldEventQueue& queue, u32 id) {
  FieldEventEntry e;
  e.kind = 2;
  e.first = queue.m_firstActor;
  e.second = queue.m_secondActor;
  for (u32 i = 0; i < 4; ++i) {
    e.position[i] = queue.m_stagePosition[i];
    std::memcpy(&e.args[i], &queue.m_stagePosition[i], 4);
  }
  e.args[4] = id;
  e.args[5] = PersonOf(queue.m_firstActor);
  PushActivity(queue, e);
}

void OpenPage(CFieldEventQueue& queue, u32 mode) {
  queue.m_pageMode = mode;
  if (IEventFieldPage* page = queue.GetItemPage()) {
    page->SetSelectionMode(mode);
    page->Open();
  }
  SetEventSequenceFlag(CFieldEventQueue::kPageSequenceBit, true);
}

// The caption bar with `id`, unless it shows it already.
void ShowCaption(u32 id) {
  CCaptionBar* bar = g_pCaptionBar;
  if (!bar || (bar->messageId == id && !bar->IsHidden() && bar->state != CMenuObject::kClosing)) return;
  bar->SetMessage(id);
  bar->Open();
}

// The common start: the game made first, then the actor, place and spot.
bool StartActivity(CFieldEventQueue& queue, const FieldEventEntry& entry, u32 game) {
  if (!queue.MakeGame(game)) return false;
  queue.m_firstActor = entry.first;
  queue.m_place = entry.place;
  for (u32 i = 0; i < 4; ++i) queue.m_stagePosition[i] = entry.position[i];
  queue.m_activityRunning = 1;
  queue.m_activityMode = 1;
  queue.m_phase = 1;
  queue.m_closing = 0;
  if (CEventDirector* director = CEventDirector::Get()) director->m_fieldActivity = 1;
  return true;
}

void StepGame1(CFieldEventQueue& queue, f32 step) {
  IEventStoryMiniGame* game = queue.Game(1);
  if (!game) {
    queue.m_activeMiniGame = 0;
    return;
  }
  SStoryMiniGameWords& w = game->Words();
  if (w.done == 0) {
    game->Step(step);
    return;
  }
  const u32 prize = w.prizeItem < 0 ? kNoItem : static_cast<u32>(w.prizeItem);
  const S_ITEM_RECORD* record = prize <= kLastItem ? g_ItemTable.GetItem(prize) : nullptr;
  const u32 rarity = record ? record->grade : 0;
  if ((w.result == 2 || w.result == 3) && prize <= kLastItem) {
    g_RosterData.AddItem(prize, w.prizeCount);
    FieldEventEntry notice;
    notice.kind = 53;
    notice.args[0] = prize;
    PushActivity(queue, notice);
    if (w.result == 3) {
      g_RosterData.AddItem(prize, w.prizeCount);
      notice.kind = 56;
      PushActivity(queue, notice);
    }
    FieldEventEntry panel;
    panel.kind = 52;
    panel.args[0] = 20;
    PushActivity(queue, panel);
    PlaySound(queue, w.result == 2 ? 6 : 36);
    PushSpotTalk(queue, rarity > 3 ? 3 : w.result == 2 ? 1 : 2);
  } else if (w.result < 2) {
    FieldEventEntry lost;
    lost.kind = 7;
    lost.args[0] = w.result == 0 ? 89 : 90;
    PushActivity(queue, lost);
  }
  if (!CFieldEventManager::HasPlaceItem(0)) {
    PushSpotTalk(queue, 4);
    if (IEventFieldPage* page = queue.GetItemPage()) page->Open();
  } else {
    FieldEventEntry again;
    again.kind = 25;
    PushActivity(queue, again);
  }
  CountPlay(0);
  queue.m_activeMiniGame = 0;
  w.done = w.result = 0;
  w.prizeItem = -1;
  w.prizeCount = 0;
  UnlockEventAchievement(7);
}

void StepGame3(CFieldEventQueue& queue, f32 step) {
  IEventStoryMiniGame* game = queue.Game(3);
  if (!game) {
    queue.m_activeMiniGame = 0;
    return;
  }
  SStoryMiniGameWords& w = game->Words();
  if (w.done == 0) {
    game->Step(step);
    return;
  }
  w.done = w.state = 0;
  if (S_WORLD_SITE* site = queue.m_place >= 0 ? g_WorldStateData.GetSite(static_cast<u32>(queue.m_place)) : nullptr)
    site->level = static_cast<u8>(Game3PlaceLevel(w.result));
  w.result = 0;
  FieldEventEntry e;
  e.kind = 2;
  e.first = queue.m_firstActor;
  e.args[4] = 6;
  e.args[5] = PersonOf(queue.m_firstActor);
  if (CCharacter* c = queue.m_firstActor ? queue.m_firstActor->character : nullptr) {
    const f32 at[4] = {c->m_position.x + 100.0f * c->m_facing.x, c->m_position.y + 100.0f * c->m_facing.y,
                       c->m_position.z + 100.0f * c->m_facing.z, 1.0f};
    for (u32 i = 0; i < 4; ++i) {
      e.position[i] = at[i];
      std::memcpy(&e.args[i], &at[i], 4);
    }
  }
  PushActivity(queue, e);
  queue.m_activeMiniGame = 0;
  queue.m_closing = 1;
  if (IEventFieldPage* page = queue.GetItemPage()) page->Open();
}

void SetDuck(CFieldEventQueue& queue, u32 value) {
  if (CFieldEventManager* owner = queue.GetOwner()) owner->SetFieldDuckWord(value);
}

// Leaving: fade out over the open page; the black screen puts the actor back.
void LeaveActivity(CFieldEventQueue& queue) {
  queue.m_phase = 0;
  g_ScreenFade.FadeOut(kActivityFade);
  queue.m_fadeWord = 1;
  if (IEventFieldPage* page = queue.GetItemPage()) page->Open();
  queue.m_closing = 0;
  SetDuck(queue, 1);
}

void Game1BlackScreen(CFieldEventQueue& queue) {
  CCharacter* c = queue.m_firstActor ? queue.m_firstActor->character : nullptr;
  if (queue.m_phase == 1) {
    if (c) {
      c->m_position = {queue.m_stagePosition[0], queue.m_stagePosition[1], queue.m_stagePosition[2], 1.0f};
      c->m_groundPosition = c->m_position;
    }
    return;
  }
  SetEventSequenceFlag(CFieldEventQueue::kPageSequenceBit, false);
  queue.ReleaseGame(1);
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->OpenLastPage();
  queue.m_activityRunning = 0;
  if (CEventDirector* director = CEventDirector::Get()) director->m_fieldActivity = 0;
}

CCharacter* ActorCharacter(const CFieldEventQueue& queue) {
  return queue.m_firstActor ? queue.m_firstActor->character : nullptr;
}

void PutCharacter(CCharacter* c, const f32 at[4]) {
  c->m_position = {at[0], at[1], at[2], 1.0f};
  c->m_groundPosition = c->m_position;
}

// Going in: the actor stands out from the spot in the ready pose; going
// out: the game is gone and the actor back where it was.
void Game3BlackScreen(CFieldEventQueue& queue) {
  CCharacter* c = ActorCharacter(queue);
  if (queue.m_phase == 1) {
    if (c) {
      const f32 at[4] = {queue.m_stagePosition[0] + kGame3Stand * c->m_facing.x, queue.m_stagePosition[1],
                         queue.m_stagePosition[2] + kGame3Stand * c->m_facing.z, 1.0f};
      PutCharacter(c, at);
      c->RequestMotion(kGame3ReadyMotion);
    }
    return;
  }
  SetEventSequenceFlag(CFieldEventQueue::kPageSequenceBit, false);
  if (c) {
    c->RequestMotion(kActivityEndMotion);
    PutCharacter(c, queue.m_savedActorPosition);
  }
  queue.ReleaseGame(3);
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->OpenLastPage();
  queue.m_activityRunning = 0;
  if (CEventDirector* director = CEventDirector::Get()) director->m_fieldActivity = 0;
}

// The selection page's step while the screen fades, shared by the
// activities: the page is stepped (its input locked while fading or
// closing) and its result put in `*result`; true when the fade took the
// frame. Fully black, the activity's black-screen work runs once, then the
// timer counts down to the fade-in.
bool StepSelectionFade(CFieldEventQueue& queue, IEventFieldPage& page, f32 step, u32 timerIndex, u32 caption,
                       void (*blackScreen)(CFieldEventQueue&), u32* result) {
  const u32 fade = g_ScreenFade.GetState();
  const bool fading = fade >= CScreenFade::kFadingOut && fade <= CScreenFade::kOut;
  page.SetInputLock(fading || queue.m_closing ? 1 : 0);
  *result = page.StepPage(step);
  if (fade == CScreenFade::kFadingOut) return true;
  if (fade == CScreenFade::kFadingIn) {
    queue.m_fadeWord = 0;
    return true;
  }
  if (fade != CScreenFade::kOut) return false;
  f32& timer = queue.m_selectionTimers[timerIndex];
  if (timer > 0.0f) {
    timer -= step * kSelectionCountdown;
    if (timer <= 0.0f) {
      timer = 0.0f;
      g_ScreenFade.FadeIn(kActivityFade);
      queue.m_fadeWord = 0;
      if (queue.m_phase == 0)
        page.Hide();
      else
        ShowCaption(caption);
    }
  } else {
    blackScreen(queue);
    timer = kSelectionWait;
  }
  return true;
}

}  // namespace

bool StepGame3Selection(CFieldEventQueue& queue, f32 step) {
  IEventFieldPage* page = queue.GetItemPage();
  if (!page) return false;
  u32 r = 0;
  if (StepSelectionFade(queue, *page, step, 1, kGame3Caption, Game3BlackScreen, &r)) return true;
  if (r == 2 || queue.m_closing) {
    if (!queue.m_closing || queue.GetCount() <= 0)
      LeaveActivity(queue);
    else
      queue.StepQueue(step, step / 60.0f);
    return true;
  }
  if (r == 1) {
    page->SetInputLock(1);
    SetEventSequenceFlag(CFieldEventQueue::kPageSequenceBit, false);
    if (g_pFieldPointList) g_pFieldPointList->MarkUsed(1);
    if (g_EventServices.setFieldProgressBit) g_EventServices.setFieldProgressBit(1);
    if (IEventStoryMiniGame* game = queue.Game(3)) {
      SStoryMiniGameWords& w = game->Words();
      w.prizeItem = static_cast<i32>(page->SelectedItem());
      w.prizeCount = page->SelectedCount();
      w.actor = ActorCharacter(queue);
      w.done = 0;
      queue.m_activeMiniGame = 3;
    }
    return true;
  }
  ShowCaption(kGame3Caption);
  return !page->IsHidden();
}

bool StepGame1Selection(CFieldEventQueue& queue, f32 step) {
  IEventFieldPage* page = queue.GetItemPage();
  if (!page) return false;
  u32 r = 0;
  if (StepSelectionFade(queue, *page, step, 0, kGame1Caption, Game1BlackScreen, &r)) return true;
  if (r == 2 || !CFieldEventManager::HasPlaceItem(0)) {
    if (!queue.m_closing) {
      PushSpotTalk(queue, 4);
      queue.m_closing = 1;
      page->Open();
    } else if (queue.GetCount() > 0) {
      queue.StepQueue(step, step / 60.0f);
    } else {
      LeaveActivity(queue);
    }
    return true;
  }
  if (r == 1) {
    SetEventSequenceFlag(CFieldEventQueue::kPageSequenceBit, false);
    PlaySound(queue, 1);
    IEventStoryMiniGame* game = queue.Game(1);
    const S_WORLD_SITE* site = queue.m_place >= 0 ? g_WorldStateData.GetSite(static_cast<u32>(queue.m_place)) : nullptr;
    if (game && site) {
      SStoryMiniGameWords& w = game->Words();
      w.prizeItem = site->slots[0][0] == 255 ? -1 : site->slots[0][0];
      w.prizeCount = site->slots[0][1];
      w.actor = queue.m_firstActor ? queue.m_firstActor->character : nullptr;
      w.done = 0;
      queue.m_activeMiniGame = 1;
    }
    return true;
  }
  return !page->IsHidden();
}

u32 Game3PlaceLevel(u32 result) { return result <= 3 ? 4 - result : 0; }

u32 Game2PrizeAt(u32 choice, u32 r) { return choice == r ? 2 : choice == 2 ? r : choice; }

void StartGame1Selection(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  if (!StartActivity(queue, entry, 1)) return;
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->CloseLastPage();
  OpenPage(queue, CFieldEventQueue::kPageGame1);
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->OpenLastPage();
}

void ReopenGame1Selection(CFieldEventQueue& queue, const FieldEventEntry&) {
  // Play again: only while the game-1 activity still runs.
  if (!queue.Game(1)) return;
  OpenPage(queue, CFieldEventQueue::kPageGame1);
  queue.m_activityMode = 1;
}

void StartGame3SelectionNow(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  if (!StartActivity(queue, entry, 3)) return;
  if (const CCharacter* c = ActorCharacter(queue)) {
    const f32 at[4] = {c->m_position.x, c->m_position.y, c->m_position.z, 1.0f};
    for (u32 i = 0; i < 4; ++i) queue.m_savedActorPosition[i] = at[i];
  }
  queue.m_pendingWord = 0;
  OpenPage(queue, CFieldEventQueue::kPageGame3);
  PlaySound(queue, 55);
}

void StepStoryMiniGame(CFieldEventQueue& queue, f32 step) {
  switch (queue.m_activeMiniGame) {
    case 1: StepGame1(queue, step); break;
    case 3: StepGame3(queue, step); break;
    default:
      // Mini-game 2's run belongs to the placement, not built here.
      if (IEventStoryMiniGame* game = queue.Game(static_cast<u32>(queue.m_activeMiniGame))) game->Step(step);
      else queue.m_activeMiniGame = 0;
      break;
  }
}

}  // namespace field_kinds
