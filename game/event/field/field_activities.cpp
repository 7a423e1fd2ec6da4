/*
 * Runs the field's place activities: three mini-games, the harvest of a place and the placement of
 * goods there. A field event entry calls an Ask or Start function, which copies the entry into the
 * CFieldEventQueue, makes the game if one is needed and opens the item page or a prompt. The
 * selection steps and StepStoryMiniGame then carry the activity on frame by frame, and outcomes go
 * back into the same queue as new entries. The queue holds nearly all shared state: m_phase is 1
 * on the way in and 0 on the way out, and m_closing marks an activity that winds down. Actors are
 * moved while the screen is black, after which a timer holds the picture until the fade-in.
 */
#include "game/event/field/field_activities.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/maths.h"
#include "game/ai/ai_command.h"
#include "game/battle/attachment_list.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/progress_queries.h"
#include "game/data/roster_data.h"
#include "game/data/text_format.h"
#include "game/data/world_sites.h"
#include "game/data/world_state.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_kinds.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_points.h"
#include "game/event/field/field_world.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/parts/caption_bar.h"
#include "game/data/sequence_flags.h"

namespace field_kinds {

// Plays per activity: index 0 for game 1, index 1 for game 2 and index 3 for a harvest.
u32 g_FieldMiniGamePlays[4] = {};

namespace {

// Stops at kMaxCounter instead of wrapping round, and ignores an index outside the array.
void CountPlay(u32 n) {
  if (n < 4 && g_FieldMiniGamePlays[n] < kMaxCounter) ++g_FieldMiniGamePlays[n];
}

// The result of PushEntry is dropped, so callers go on in the same way whether or not the entry
// was queued.
void PushActivity(CFieldEventQueue& queue, const FieldEventEntry& e) { (void)queue.PushEntry(e); }

// The activity's place record; null outside the 72 places.
S_WORLD_SITE* PlaceSite(const CFieldEventQueue& queue) {
  // The sign is tested before the cast, because -1 would otherwise turn into a huge unsigned
  // index.
  return queue.m_place >= 0 ? g_WorldStateData.GetSite(static_cast<u32>(queue.m_place)) : nullptr;
}

// Prize slot n's item; -1 for an empty slot (255) or none.
i32 SlotItem(const S_WORLD_SITE& site, u32 n) {
  const u32 item = site.slots[n][0];
  return item == 255 || item > kLastItem ? -1 : static_cast<i32>(item);
}

// An item above kLastItem or without a record counts as grade 0, the same as the lowest grade.
u32 RarityOf(u32 item) {
  const S_ITEM_RECORD* record = item <= kLastItem ? g_ItemTable.GetItem(item) : nullptr;
  return record ? record->grade : 0;
}

const IFieldEventData* FieldData() {
  return GetFieldEventData();
}
// 0xFFFFFFFF means that there is no field data. Callers that add to the word must test for it
// first, since the sum would wrap to a small number that looks valid.
u32 PointWord(u32 n) {
  const IFieldEventData* data = FieldData();
  return data ? data->PointHeaderWord(n) : 0xFFFFFFFFu;
}
u32 OptionWord(u32 n) {
  const IFieldEventData* data = FieldData();
  return data ? data->OptionWord(n) : 0xFFFFFFFFu;
}

// The starters' copy of the entry: actors, place and spot.
void TakeEntry(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  queue.m_firstActor = entry.first;
  queue.m_secondActor = entry.second;
  queue.m_place = entry.place;
  for (u32 i = 0; i < 4; ++i) queue.m_stagePosition[i] = entry.position[i];
}

// A yes/no prompt of field text n (data, never a format) whose first answer
// runs `first`.
void AskPlace(CFieldEventQueue& queue, u32 text, FieldEventCallback first) {
  char out[kTextSize];
  (void)FormatText(out, kTextSize, FieldText(text), S_FORMAT_ARGS{});
  // The second answer has no callback, so declining starts nothing. The first one receives only
  // the queue, which is why the Ask functions store the entry with TakeEntry before they prompt.
  queue.ShowPrompt(out, first, nullptr);
  if (CFieldEventManager* owner = queue.GetOwner()) owner->PlayFieldSe(55);
}

IFieldWorld* World(const CFieldEventQueue& queue) {
  CFieldEventManager* owner = queue.GetOwner();
  return owner ? &owner->GetWorld() : nullptr;
}

CCharacter* ActorCharacter(const CFieldEventQueue& queue) {
  return queue.m_firstActor ? queue.m_firstActor->character : nullptr;
}

// Where the actor stood as the activity started (its return point).
void SaveActorPosition(CFieldEventQueue& queue) {
  // Has to run before the black-screen work moves the actor, since the way out puts it back to
  // this position.
  if (const CCharacter* c = ActorCharacter(queue)) {
    const f32 at[4] = {c->m_position.x, c->m_position.y, c->m_position.z, 1.0f};
    for (u32 i = 0; i < 4; ++i) queue.m_savedActorPosition[i] = at[i];
  }
}

void PutCharacter(CCharacter* c, const f32 at[4]) {
  c->m_position = {at[0], at[1], at[2], 1.0f};
  // The ground position follows at once, so that the two do not disagree for a frame after the
  // jump.
  c->m_groundPosition = c->m_position;
}

void PlaySound(CFieldEventQueue& queue, u32 id) {
  if (CFieldEventManager* owner = queue.GetOwner()) owner->PlayFieldSe(id);
}

// Kind 2 at the activity's spot with point conversation a4.
void PushSpotTalk(CFieldEventQueue& queue, u32 id) {
  // The spot goes into the entry twice: as floats in position and bit for bit in args 0 to 3,
  // which are words and would lose the fraction in a plain conversion. The conversation is arg 4
  // and the person arg 5.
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
    // The mode is set before the page opens. The sequence bit below goes up even without a page
    // and stays up until a choice or the way out lowers it.
    page->SetSelectionMode(mode);
    page->Open();
  }
  SetEventSequenceFlag(kSequenceBitEventPage, true);
}

// The caption bar with `id`, unless it shows it already.
void ShowCaption(u32 id) {
  CCaptionBar* bar = g_pCaptionBar;
  // The selection steps call this while the page waits for a choice, so without this test the bar
  // would be opened again in each of those frames. A bar that is closing is opened anew even with
  // the same message.
  if (!bar || (bar->messageId == id && !bar->IsHidden() && bar->state != CMenuObject::kClosing)) return;
  bar->SetMessage(id);
  bar->Open();
}

// The common start: the game made first, then the actor, place and spot.
bool StartActivity(CFieldEventQueue& queue, const FieldEventEntry& entry, u32 game) {
  // Making the game is the one step that can fail, so it comes first: on failure the queue's
  // activity state is left untouched.
  if (!queue.MakeGame(game)) return false;
  queue.m_firstActor = entry.first;
  queue.m_place = entry.place;
  for (u32 i = 0; i < 4; ++i) queue.m_stagePosition[i] = entry.position[i];
  queue.m_activityRunning = 1;
  queue.m_activityMode = 1;
  // Phase 1 makes the next black screen take its way-in branch.
  queue.m_phase = 1;
  queue.m_closing = 0;
  if (CEventDirector* director = queue.Director()) director->m_fieldActivity = 1;
  return true;
}

void StepGame1(CFieldEventQueue& queue, f32 step) {
  IEventStoryMiniGame* game = queue.Game(1);
  if (!game) {
    queue.m_activeMiniGame = 0;
    return;
  }
  // The words are the exchange block with the game. While done is 0 the game runs; once it is set,
  // the rest of this function settles the outcome a single time.
  SStoryMiniGameWords& w = game->Words();
  if (w.done == 0) {
    game->Step(step);
    return;
  }
  const u32 prize = w.prizeItem < 0 ? kNoItem : static_cast<u32>(w.prizeItem);
  const S_ITEM_RECORD* record = prize <= kLastItem ? g_ItemTable.GetItem(prize) : nullptr;
  const u32 rarity = record ? record->grade : 0;
  // Results 2 and 3 win, and 3 pays the same amount a second time with its own notice: a prize
  // count of 2 puts 4 items into the roster. A win without a valid item gives neither a prize nor
  // a lost message.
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
    // A grade above 3 selects conversation 3 whatever the win was; below that, result 2 selects 1
    // and result 3 selects 2.
    PushSpotTalk(queue, rarity > 3 ? 3 : w.result == 2 ? 1 : 2);
  } else if (w.result < 2) {
    FieldEventEntry lost;
    lost.kind = 7;
    lost.args[0] = w.result == 0 ? 89 : 90;
    PushActivity(queue, lost);
  }
  if (IFieldWorld* world = World(queue)) world->ResetPlayerCamera();
  // Without a further item for the place there is no next round, so a closing talk is queued.
  // Otherwise an entry of kind 25 is queued and the actor returns to its ready pose.
  if (!CFieldEventManager::HasPlaceItem(0)) {
    PushSpotTalk(queue, 4);
    if (IEventFieldPage* page = queue.GetItemPage()) page->Open();
  } else {
    FieldEventEntry again;
    again.kind = 25;
    PushActivity(queue, again);
    if (CCharacter* c = ActorCharacter(queue)) c->RequestMotion(kGame1ReadyMotion);
  }
  CountPlay(0);
  queue.m_activeMiniGame = 0;
  // The game object stays alive between rounds, so its words are cleared here; a leftover done
  // would settle the next round before it was played.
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
  // The level is set from the result before the result is cleared. CollectPlaceYield later makes
  // level + 1 picks, so a result of 0 gives level 4 and five picks.
  if (S_WORLD_SITE* site = queue.m_place >= 0 ? g_WorldStateData.GetSite(static_cast<u32>(queue.m_place)) : nullptr)
    site->level = static_cast<u8>(Game3PlaceLevel(w.result));
  w.result = 0;
  FieldEventEntry e;
  e.kind = 2;
  e.first = queue.m_firstActor;
  e.args[4] = 6;
  e.args[5] = PersonOf(queue.m_firstActor);
  if (CCharacter* c = queue.m_firstActor ? queue.m_firstActor->character : nullptr) {
    // The talk is placed 100 units in front of the actor, along its facing. Without a character
    // the position keeps its initial value.
    const f32 at[4] = {c->m_position.x + 100.0f * c->m_facing.x, c->m_position.y + 100.0f * c->m_facing.y,
                       c->m_position.z + 100.0f * c->m_facing.z, 1.0f};
    for (u32 i = 0; i < 4; ++i) {
      e.position[i] = at[i];
      std::memcpy(&e.args[i], &at[i], 4);
    }
  }
  PushActivity(queue, e);
  queue.m_activeMiniGame = 0;
  // With m_closing set, StepGame3Selection first runs the queued talk to its end and then leaves
  // the activity.
  queue.m_closing = 1;
  if (IEventFieldPage* page = queue.GetItemPage()) page->Open();
}

void SetDuck(CFieldEventQueue& queue, u32 value) {
  if (CFieldEventManager* owner = queue.GetOwner()) owner->SetFieldDuckWord(value);
}

// Leaving: fade out over the open page; the black screen puts the actor back.
// The placement gives the field its music back after its closing talk.
void LeaveActivity(CFieldEventQueue& queue) {
  // Phase 0 must be set before the screen is black, because the black-screen work decides by it
  // whether to set the actor up or to put it back.
  queue.m_phase = 0;
  g_ScreenFade.FadeOut(kActivityFade);
  queue.m_fadeWord = 1;
  if (IEventFieldPage* page = queue.GetItemPage()) page->Open();
  // The closing is over once the fade has begun. Left at 1, the flag would start a second leave in
  // a later step.
  queue.m_closing = 0;
  SetDuck(queue, 1);
  if (queue.m_pageMode != CFieldEventQueue::kPagePlacement) SwitchFieldMusic(queue, 1);
}

// The prop in the actor's hands: the weapon's attachments given back to
// the pool (kept to come back) and the prop's class set up on the weapon's
// variant (the prop classes carry the weapon kinds' own pieces).
void HoldProp(CFieldEventQueue& queue, CCharacter& c, u16 prop) {
  CAttachmentList& list = c.m_attachments;
  CFieldEventQueue::SKeptWeapon& kept = queue.m_keptWeapon;
  // The weapon is recorded once, before its attachments are released. A second call while a prop
  // is held must not record the prop as the weapon, which the kept flag prevents.
  if (!kept.kept) kept = {1, list.IsSetUp() ? 1u : 0u, list.classId, list.listVariant, list.modelParam};
  list.ReleaseAll();
  (void)list.SetUp(&c, prop, kept.variant, kept.param);
}

// Works on a copy and clears the record first, so that the next activity can keep a weapon again.
// If the list was not set up to begin with, the prop is removed and nothing takes its place.
void GiveWeaponBack(CFieldEventQueue& queue, CCharacter& c) {
  CFieldEventQueue::SKeptWeapon kept = queue.m_keptWeapon;
  if (!kept.kept) return;
  queue.m_keptWeapon = {};
  CAttachmentList& list = c.m_attachments;
  list.ReleaseAll();
  if (kept.setUp) (void)list.SetUp(&c, kept.classId, kept.variant, kept.param);
}

// The forward direction of the stage part nearest to the character; its
// own facing when there is none.
orgl::S_FLOAT_VECTOR4 NearestPartForward(CFieldEventQueue& queue, const CCharacter& c) {
  orgl::S_FLOAT_VECTOR4 forward = c.m_facing;
  if (IFieldWorld* world = World(queue)) (void)world->NearestStagePartForward(c.m_position, 10000.0f, &forward);
  return forward;
}

// Where mini-game 1's actor goes back to: the field's return point of the
// options words (hundreds of units; mode 0 by the stage's unlock category,
// 28-29 or 30-31, mode 3 32-33) on the ground, else where it stood.
void Game1ReturnPoint(CFieldEventQueue& queue, f32 at[4]) {
  u32 first = 0;
  if (g_BattleGlobals.gameMode == 3) {
    first = 32;
  } else if (g_BattleGlobals.gameMode == 0) {
    const i32 category = FindUnlockCategory(g_BattleGlobals.scenarioId);
    first = category == 0 ? 28 : category == 1 ? 30 : 0;
  }
  // No option words belong to this mode or category, so the caller's saved position in `at`
  // stands.
  if (first == 0) return;
  const u32 wx = OptionWord(first), wz = OptionWord(first + 1);
  // 0xFFFFFFFF counts as missing, which also means that -1 cannot be used as a coordinate. Other
  // words are read as signed: 12 gives 1200 and 0xFFFFFFFB gives -500.
  if (wx == 0xFFFFFFFFu || wz == 0xFFFFFFFFu) return;
  at[0] = static_cast<f32>(static_cast<i32>(wx)) * 100.0f;
  at[2] = static_cast<f32>(static_cast<i32>(wz)) * 100.0f;
  IFieldWorld* world = World(queue);
  at[1] = world ? world->TerrainHeight(at[0], at[2]) : at[1];
}

void Game1BlackScreen(CFieldEventQueue& queue) {
  CCharacter* c = queue.m_firstActor ? queue.m_firstActor->character : nullptr;
  if (queue.m_phase == 1) {
    if (c) {
      // The actor goes to the spot first, because the search for the nearest stage part starts
      // from its position.
      c->m_position = {queue.m_stagePosition[0], queue.m_stagePosition[1], queue.m_stagePosition[2], 1.0f};
      const orgl::S_FLOAT_VECTOR4 forward = NearestPartForward(queue, *c);
      // A direction that is almost zero would leave the actor without a usable facing, so the old
      // one stays.
      if (std::fabs(forward.x) + std::fabs(forward.z) > 1.1920929e-5f)
        c->m_facing = {forward.x, forward.y, forward.z, 0.0f};
      if (c->StanceCode() == kStepForwardStance) {
        c->m_position.x += kStanceStep * c->m_facing.x;
        c->m_position.z += kStanceStep * c->m_facing.z;
      }
      // Copied after the stance step, so that the ground position includes it.
      c->m_groundPosition = c->m_position;
      HoldProp(queue, *c, kGame1Prop);
      c->RequestMotion(kGame1ReadyMotion);
    }
    return;
  }
  SetEventSequenceFlag(kSequenceBitEventPage, false);
  if (c) {
    GiveWeaponBack(queue, *c);
    c->RequestMotion(g_BattleGlobals.gameMode == 3 ? 0 : kActivityEndMotion);
    // The saved position is the default; Game1ReturnPoint replaces its coordinates when the field
    // has a return point for this mode.
    f32 at[4] = {queue.m_savedActorPosition[0], queue.m_savedActorPosition[1], queue.m_savedActorPosition[2], 1.0f};
    Game1ReturnPoint(queue, at);
    PutCharacter(c, at);
  }
  queue.ReleaseGame(1);
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->OpenLastPage();
  queue.m_activityRunning = 0;
  if (CEventDirector* director = queue.Director()) director->m_fieldActivity = 0;
}

// Going in: the actor stands out from the spot in the ready pose; going
// out: the game is gone and the actor back where it was.
void Game3BlackScreen(CFieldEventQueue& queue) {
  CCharacter* c = ActorCharacter(queue);
  if (queue.m_phase == 1) {
    if (c) {
      // The stage part is searched from where the actor still stands, before it is moved to the
      // spot.
      const orgl::S_FLOAT_VECTOR4 forward = NearestPartForward(queue, *c);
      const f32 length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
      // The direction is flattened and brought to length 1, which makes kGame3Stand a true
      // distance on the ground. Near zero the division is skipped and the old facing used.
      if (length > 1.1920929e-5f) c->m_facing = {forward.x / length, 0.0f, forward.z / length, 0.0f};
      const f32 at[4] = {queue.m_stagePosition[0] + kGame3Stand * c->m_facing.x, queue.m_stagePosition[1],
                         queue.m_stagePosition[2] + kGame3Stand * c->m_facing.z, 1.0f};
      PutCharacter(c, at);
      HoldProp(queue, *c, kGame3Prop);
      c->RequestMotion(kGame3ReadyMotion);
    }
    return;
  }
  SetEventSequenceFlag(kSequenceBitEventPage, false);
  if (c) {
    GiveWeaponBack(queue, *c);
    c->RequestMotion(kActivityEndMotion);
    PutCharacter(c, queue.m_savedActorPosition);
  }
  queue.ReleaseGame(3);
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->OpenLastPage();
  queue.m_activityRunning = 0;
  if (CEventDirector* director = queue.Director()) director->m_fieldActivity = 0;
}

// Counts a black screen's wait down; when it runs out the screen fades in.
// False when no wait was running; `*ended` when it ran out this frame.
bool CountDownBlackScreen(CFieldEventQueue& queue, f32& timer, f32 step, bool* ended = nullptr) {
  // A timer at zero means that no wait is running; the false tells the caller to do its
  // black-screen work and start one.
  if (timer <= 0.0f) return false;
  timer -= step * kSelectionCountdown;
  const bool out = timer <= 0.0f;
  if (out) {
    timer = 0.0f;
    // The fade-in starts in the same call that zeroes the timer. With the timer at 0 and the
    // screen still at kOut, the black-screen work would run a second time.
    g_ScreenFade.FadeIn(kActivityFade);
    queue.m_fadeWord = 0;
  }
  if (ended) *ended = out;
  return true;
}

// The selection page's step while the screen fades, shared by the
// activities: the page is stepped (its input locked while fading or
// closing) and its result put in `*result`; true when the fade took the
// frame. Fully black, the activity's black-screen work runs once, then the
// timer counts down to the fade-in.
bool StepSelectionFade(CFieldEventQueue& queue, IEventFieldPage& page, f32 step, u32 timerIndex, u32 caption,
                       void (*blackScreen)(CFieldEventQueue&), u32* result) {
  // The state is read once, before the page is stepped, so that the whole frame is decided by the
  // same value.
  const u32 fade = g_ScreenFade.GetState();
  // The range test relies on the order of the states in CScreenFade.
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
  bool ended = false;
  if (CountDownBlackScreen(queue, timer, step, &ended)) {
    // When the wait runs out on the way out, the page is hidden before the picture returns; on the
    // way in, the caption appears instead.
    if (ended && queue.m_phase == 0)
      page.Hide();
    else if (ended)
      ShowCaption(caption);
  } else {
    blackScreen(queue);
    // The positive timer is what makes the work above run once: the next black frame takes the
    // countdown branch.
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
  // A cancel without closing leaves at once. When a finished game has set m_closing, the entries
  // still in the queue are stepped first, and the leave follows when it is empty.
  if (r == 2 || queue.m_closing) {
    if (!queue.m_closing || queue.GetCount() <= 0)
      LeaveActivity(queue);
    else
      queue.StepQueue(step, step / 60.0f);
    return true;
  }
  if (r == 1) {
    page->SetInputLock(1);
    SetEventSequenceFlag(kSequenceBitEventPage, false);
    if (S_WORLD_SITE* site = PlaceSite(queue)) {
      const u32 item = page->SelectedItem();
      // The grade of the item put in is kept as the place's rank, which CollectPlaceYield later
      // turns into the reward tier.
      site->rank = static_cast<u8>(RarityOf(item));
      ProduceAtSite(static_cast<u32>(queue.m_place), item, page->SelectedCount());
    }
    if (g_pFieldPointList) g_pFieldPointList->MarkUsed(1);
    SetEventFieldProgressBit(1);
    if (IEventStoryMiniGame* game = queue.Game(3)) {
      SStoryMiniGameWords& w = game->Words();
      w.prizeItem = static_cast<i32>(page->SelectedItem());
      w.prizeCount = page->SelectedCount();
      w.actor = ActorCharacter(queue);
      // StepGame3 takes any other value of done as a finished game, so it is cleared before the
      // game becomes active.
      w.done = 0;
      queue.m_activeMiniGame = 3;
    }
    return true;
  }
  ShowCaption(kGame3Caption);
  // True tells the caller that the page still has the frame; false follows once it is hidden.
  return !page->IsHidden();
}

bool StepGame1Selection(CFieldEventQueue& queue, f32 step) {
  IEventFieldPage* page = queue.GetItemPage();
  if (!page) return false;
  u32 r = 0;
  if (StepSelectionFade(queue, *page, step, 0, kGame1Caption, Game1BlackScreen, &r)) return true;
  // Leaving takes three stages over several frames: the first queues the closing talk and sets
  // m_closing, the next ones step the queue until it is empty, and the last starts the fade-out.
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
    SetEventSequenceFlag(kSequenceBitEventPage, false);
    PlaySound(queue, 1);
    IEventStoryMiniGame* game = queue.Game(1);
    const S_WORLD_SITE* site = PlaceSite(queue);
    // The site produces first, because the prize for the game is read from its slot 0 right below.
    if (site) ProduceAtSiteSingle(static_cast<u32>(queue.m_place), page->SelectedItem());
    if (game && site) {
      SStoryMiniGameWords& w = game->Words();
      // 255 marks an empty slot and becomes -1, which StepGame1 takes as no prize.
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

namespace {

constexpr f32 kPartSearchRange = 10000.0f;
constexpr f32 kFocusAhead = 5.0f, kFocusBelowHead = 15.0f;

// The placement's stand: facing away from the place's stage part (its
// forward flattened, half a turn), options word 36 out from the spot, the
// height moved with the terrain between the old and the new spot.
void StandAtPlace(CFieldEventQueue& queue, CCharacter& c) {
  IFieldWorld* world = World(queue);
  // Starts as the character's own facing, which is used if there is no world to ask.
  orgl::S_FLOAT_VECTOR4 forward = c.m_facing;
  if (world) (void)world->NearestStagePartForward(c.m_position, kPartSearchRange, &forward);
  f32 x = forward.x, z = forward.z;
  const f32 length = std::sqrt(x * x + z * z);
  if (length > 1.1920929e-5f) {
    x /= length;
    z /= length;
  } else {
    // Without a usable direction +z stands in, so the facing below is (0, 0, -1) and not a zero
    // vector.
    x = 0.0f;
    z = 1.0f;
  }
  c.m_facing = {-x, 0.0f, -z, 0.0f};
  const u32 word = OptionWord(36);
  const f32 reach = word == 0xFFFFFFFFu ? 0.0f : static_cast<f32>(word);
  const f32 nx = queue.m_stagePosition[0] + reach * c.m_facing.x;
  const f32 nz = queue.m_stagePosition[2] + reach * c.m_facing.z;
  // Keeps the actor's height above the terrain: with ground 100 at the old spot, 130 at the new
  // one and the actor at 105, it ends at 135. Both heights are read before the actor is moved.
  const f32 rise = world ? world->TerrainHeight(nx, nz) - world->TerrainHeight(c.m_position.x, c.m_position.z) : 0.0f;
  const f32 at[4] = {nx, c.m_position.y + rise, nz, 1.0f};
  PutCharacter(&c, at);
}

void PlacementBlackScreen(CFieldEventQueue& queue) {
  CCharacter* c = ActorCharacter(queue);
  // The way out. The game's state and the camera are given up before the game is released, so that
  // nothing goes on using a camera of a game that is gone.
  if (queue.m_phase == 0) {
    SetEventSequenceFlag(kSequenceBitEventPage, false);
    if (IEventStoryMiniGame* game = queue.Game(2)) game->Words().state = 0;
    queue.m_game2State = 0;
    queue.m_cameraInUse = 0;
    queue.ReleaseGame(2);
    if (CEventDirector* director = queue.Director()) director->m_fieldActivity = 0;
    queue.m_activityRunning = 0;
    if (c) c->RequestMotion(kPlacementEndMotion);
  } else {
    if (c) StandAtPlace(queue, *c);
    if (PlaceSite(queue)) {
      ProduceAtSiteTriple(static_cast<u32>(queue.m_place), queue.m_placementItem, queue.m_placementCount);
      // The grade of the placed item becomes the place's level. StartGame2 hands it to the game,
      // where a level above 3 selects another winning talk.
      PlaceSite(queue)->level = static_cast<u8>(RarityOf(queue.m_placementItem));
    }
    PushSpotTalk(queue, PointWord(8));
    if (c) c->RequestMotion(kPlacementMotion);
  }
  queue.m_stagePartFlag = 1;
  // Hands the coming frames to StepPlacementResult, which takes over after the fade-in; the stage
  // part flag above lets it change the marks once.
  queue.m_resultPending = 1;
}

// The closing entries after a placement (phase 1) or after leaving (phase
// 0): the queue runs unless the actor is still in its placing motion; the
// place's marks change once that motion is far enough in.
bool StepPlacementResult(CFieldEventQueue& queue, IEventFieldPage& page, f32 step) {
  CCharacter* c = ActorCharacter(queue);
  const bool going = queue.m_phase == 1;
  const u16 motion = going ? kPlacementMotion : kPlacementEndMotion;
  // An empty queue ends this stage. Only on the way out does the field music return here, since
  // LeaveActivity leaves it alone in placement mode.
  if (queue.GetCount() <= 0) {
    page.Hide();
    queue.m_resultPending = 0;
    if (!going) {
      SwitchFieldMusic(queue, 1);
      UnlockEventAchievement(27);
    }
    return true;
  }
  if (!c || c->m_actionState != motion) queue.StepQueue(step, step / 60.0f);
  // The flag is cleared below, so the marks change once, in the first frame in which the motion is
  // past its threshold.
  if (queue.m_stagePartFlag && c && c->m_motionTime > (going ? kMarksOnTime : kMarksOffTime)) {
    if (IFieldWorld* world = World(queue)) {
      const orgl::S_FLOAT_VECTOR4 at{queue.m_stagePosition[0], queue.m_stagePosition[1], queue.m_stagePosition[2],
                                     1.0f};
      world->SetPlaceStagePartMarks(at, going);
    }
    queue.m_stagePartFlag = 0;
  }
  return true;
}

void StepGame2(CFieldEventQueue& queue, f32 step) {
  IEventStoryMiniGame* game = queue.Game(2);
  if (!game) {
    queue.m_activeMiniGame = 0;
    // Without the game its camera must not stay in use either.
    queue.m_cameraInUse = 0;
    return;
  }
  SStoryMiniGameWords& w = game->Words();
  const u32 fade = g_ScreenFade.GetState();
  // The game stands still while the screen fades, so the player misses none of it.
  if (fade == CScreenFade::kFadingOut || fade == CScreenFade::kFadingIn) return;
  if (fade == CScreenFade::kOut) {
    f32& timer = queue.m_selectionTimers[2];
    // StartGame2 sets this timer to 0, so the first black frame falls through to the placing below
    // and the following ones wait.
    if (CountDownBlackScreen(queue, timer, step)) return;
    // Black: the actor takes its place before the game and looks on.
    if (CCharacter* c = ActorCharacter(queue)) {
      StandAtPlace(queue, *c);
      IFieldWorld* world = World(queue);
      const f32 fx = c->m_position.x + kFocusAhead * c->m_facing.x;
      const f32 fz = c->m_position.z + kFocusAhead * c->m_facing.z;
      const f32 ground = world ? world->TerrainHeight(c->m_position.x, c->m_position.z) : c->m_groundPosition.y;
      // The game looks at a point 5 units in front of the actor and 15 below the top of its head:
      // with ground at 100 and a height of 180, y is 265.
      const f32 focus[4] = {fx, ground + c->m_height - kFocusBelowHead, fz, 1.0f};
      for (u32 i = 0; i < 4; ++i) w.focus[i] = focus[i];
      c->RequestMotion(kActivityEndMotion);
    }
    timer = kSelectionWait;
    return;
  }
  if (w.done == 0) {
    game->Step(step);
    queue.m_game2State = w.state;
    if (const CSceneCamera* camera = game->Camera()) {
      // The camera is copied in each frame of play, so the queue follows its movement without
      // holding a pointer into the game.
      queue.m_camera = *camera;
      queue.m_cameraInUse = 1;
    } else {
      queue.m_cameraInUse = 0;
    }
    return;
  }
  // Done: the talk by the outcome, then the prize under the chosen cover.
  const bool won = w.choice == w.swapIndex;
  // Offset into the talks: 0 for a lost game, 1 for a won one and 2 for a won one at a level above
  // 3. A missing base word is passed on as it is, since adding to it would wrap.
  const u32 v = !won ? 0 : w.level > 3 ? 2 : 1;
  const u32 word = PointWord(9);
  PushSpotTalk(queue, word == 0xFFFFFFFFu ? word : word + v);
  S_WORLD_SITE* site = PlaceSite(queue);
  const u32 prize = Game2PrizeAt(w.choice, w.swapIndex);
  // The choice is checked against the three slots before one is read. An empty slot gives neither
  // a notice nor an item.
  if (site && prize < 3 && SlotItem(*site, prize) >= 0) {
    const u32 item = static_cast<u32>(SlotItem(*site, prize));
    FieldEventEntry notice;
    notice.kind = 57;
    notice.args[0] = item;
    PushActivity(queue, notice);
    g_RosterData.AddItem(item, 1);
  }
  w.done = w.state = w.choice = 0;
  w.started = 0;
  // The reset comes after the prize has been read from the slots and paid.
  if (site) ResetSite(static_cast<u32>(queue.m_place), 1);
  CountPlay(1);
  queue.m_activeMiniGame = 0;
  queue.m_game2State = 0;
  queue.m_cameraInUse = 0;
  SetEventSequenceFlag(kSequenceBitEventPage, false);
  // StepPlacement sees this flag and starts the leave, so the page does not offer another choice.
  queue.m_closing = 1;
  // The placement page again, only to lead the way out.
  queue.m_pageMode = CFieldEventQueue::kPagePlacement;
  if (IEventFieldPage* page = queue.GetItemPage()) page->Open();
}

}  // namespace

bool StepPlacement(CFieldEventQueue& queue, f32 step) {
  IEventFieldPage* page = queue.GetItemPage();
  if (!page) return false;
  const u32 fade = g_ScreenFade.GetState();
  const bool fading = fade >= CScreenFade::kFadingOut && fade <= CScreenFade::kOut;
  page->SetInputLock(fading || queue.m_closing || queue.m_resultPending ? 1 : 0);
  const u32 r = page->StepPage(step);
  if (fade == CScreenFade::kFadingOut) return true;
  if (fade == CScreenFade::kFadingIn) {
    queue.m_fadeWord = 0;
    return true;
  }
  if (fade == CScreenFade::kOut) {
    // Timer 2 is shared with StepGame2. Both bring it back to 0 at the end of a wait, so the next
    // black screen begins with its work.
    f32& timer = queue.m_selectionTimers[2];
    if (!CountDownBlackScreen(queue, timer, step)) {
      PlacementBlackScreen(queue);
      timer = kSelectionWait;
    }
    return true;
  }
  // Pending results come before m_closing and the page's answer, so that queued talks finish
  // before the activity can go further.
  if (queue.m_resultPending) return StepPlacementResult(queue, *page, step);
  if (queue.m_closing) {
    LeaveActivity(queue);
    if (g_pCaptionBar) g_pCaptionBar->Hide();
    return true;
  }
  // Nothing has been moved, produced or faded at this point, so a cancel has only the sequence bit
  // to lower.
  if (r == 2) {
    SetEventSequenceFlag(kSequenceBitEventPage, false);
    return true;
  }
  if (r == 1) {
    SetEventSequenceFlag(kSequenceBitEventPage, false);
    // The choice is stored because the goods are produced later, on the black screen, after the
    // page has been opened again.
    queue.m_placementItem = page->SelectedItem();
    queue.m_placementCount = page->SelectedCount();
    if (CEventDirector* director = queue.Director()) director->m_fieldActivity = 1;
    if (g_pCaptionBar) g_pCaptionBar->Hide();
    queue.m_phase = 1;
    if (g_pFieldPointList) g_pFieldPointList->MarkUsed(2);
    SetEventFieldProgressBit(2);
    g_ScreenFade.FadeOut(kActivityFade);
    SetDuck(queue, 1);
    queue.m_fadeWord = 1;
    page->Open();
    return true;
  }
  ShowCaption(kPlacementCaption);
  return !page->IsHidden();
}

// The higher limit is tested first. With words 2 and 4, rank 5 gives tier 2, rank 3 gives 1 and
// rank 2 gives 0. Missing words are 0xFFFFFFFF, which no rank exceeds, so the tier is 0.
u32 HarvestTier(u32 rank, u32 word11, u32 word12) { return rank > word12 ? 2 : rank > word11 ? 1 : 0; }

void AskGame3(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  TakeEntry(queue, entry);
  AskPlace(queue, 93, StartGame3Selection);
}

void StartGame3Selection(CFieldEventQueue& queue) {
  // If the game cannot be made, the function returns before the fade and the page, and play goes
  // on as before.
  if (!queue.MakeGame(3)) return;
  queue.m_pendingWord = 0;
  queue.m_fadeWord = 1;
  g_ScreenFade.FadeOut(kActivityFade);
  if (g_pCaptionBar) g_pCaptionBar->Hide();
  queue.m_phase = 1;
  queue.m_closing = 0;
  if (CCharacter* c = ActorCharacter(queue)) c->ClearControlBlock();
  if (CEventDirector* director = queue.Director()) director->m_fieldActivity = 1;
  // Saved while the actor still stands where the player left it; the black screen started above
  // will move it.
  SaveActorPosition(queue);
  queue.m_activityRunning = 1;
  queue.m_activityMode = 1;
  OpenPage(queue, CFieldEventQueue::kPageGame3);
}

void AskHarvest(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  TakeEntry(queue, entry);
  AskPlace(queue, 97, CollectPlaceYield);
}

void CollectPlaceYield(CFieldEventQueue& queue) {
  S_WORLD_SITE* site = PlaceSite(queue);
  if (!site) return;
  const u32 word = PointWord(5);
  // The place's first state selects the talk by its distance from the base word; a missing word is
  // handed on unchanged.
  PushSpotTalk(queue, word == 0xFFFFFFFFu ? word : word + site->firstState);
  const u32 tier = HarvestTier(site->rank, OptionWord(11), OptionWord(12));
  const u32 place = static_cast<u32>(queue.m_place);
  // The bound is inclusive: level 0 still gives one pick and level 4 gives five.
  for (u32 i = 0; i <= site->level; ++i) {
    const i32 item = PickSiteReward(place, tier);
    // A pick that yields no valid item is skipped, and the remaining picks still run.
    if (item < 0 || static_cast<u32>(item) > kLastItem) continue;
    FieldEventEntry notice;
    notice.kind = 57;
    notice.args[0] = static_cast<u32>(item);
    PushActivity(queue, notice);
    g_RosterData.AddItem(static_cast<u32>(item), 1);
  }
  // Must follow the loop, which reads the site's level in each round and draws its rewards from
  // the site.
  ResetSite(place, 1);
  CountPlay(3);
  queue.ReleaseGame(3);
  UnlockEventAchievement(8);
}

void AskPlacement(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  TakeEntry(queue, entry);
  AskPlace(queue, 96, OpenPlacement);
}

void OpenPlacement(CFieldEventQueue& queue) {
  // Leftovers of an earlier activity would make StepPlacement settle a result or leave before the
  // player could choose.
  queue.m_closing = 0;
  queue.m_resultPending = 0;
  OpenPage(queue, CFieldEventQueue::kPagePlacement);
}

void OpenPlacementNow(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  TakeEntry(queue, entry);
  OpenPlacement(queue);
  if (CCharacter* c = ActorCharacter(queue)) c->ClearControlBlock();
  PlaySound(queue, 55);
}

void AskGame2(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  TakeEntry(queue, entry);
  AskPlace(queue, 98, StartGame2);
}

void StartGame2(CFieldEventQueue& queue) {
  IEventStoryMiniGame* game = queue.MakeGame(2);
  const S_WORLD_SITE* site = PlaceSite(queue);
  // Both the game and the place are needed. The release covers the case in which the game was made
  // but the place is not valid.
  if (!game || !site) {
    queue.ReleaseGame(2);
    return;
  }
  if (g_pCaptionBar && g_pCaptionBar->state == CMenuObject::kOpen) g_pCaptionBar->Close();
  queue.m_activityRunning = 1;
  SStoryMiniGameWords& w = game->Words();
  CCharacter* c = ActorCharacter(queue);
  w.actor = c;
  for (u32 i = 0; i < 4; ++i) w.spot[i] = queue.m_stagePosition[i];
  w.started = 1;
  if (c) {
    // A first focus on the actor's body centre; StepGame2 replaces it on the black screen once the
    // actor has taken its place.
    const f32 focus[4] = {c->m_bodyCentre.x, c->m_bodyCentre.y, c->m_bodyCentre.z, 1.0f};
    for (u32 i = 0; i < 4; ++i) w.focus[i] = focus[i];
  }
  for (u32 i = 0; i < 3; ++i) w.prizes[i] = SlotItem(*site, i);
  const u32 r = RandomBelow(3);
  // Hides the prize of slot 2 under cover r. With prizes a, b, c and r = 0 the covers hold c, b,
  // a; with r = 2 nothing changes. The index is kept because choosing that cover wins.
  std::swap(w.prizes[r], w.prizes[2]);
  w.swapIndex = r;
  w.level = site->level;
  w.done = w.choice = w.state = 0;
  queue.m_activeMiniGame = 2;
  queue.m_selectionTimers[2] = 0.0f;
  g_ScreenFade.FadeOut(kActivityFade);
  SetDuck(queue, 1);
  queue.m_phase = 0;
  queue.m_activityMode = 2;
  SwitchFieldMusic(queue, 0);
  // The placement's guide has led the player here; the game takes the spot.
  if (CFieldEventManager* owner = queue.GetOwner()) owner->StopGuideEffect(1);
}

void SwitchFieldMusic(CFieldEventQueue& queue, u32 flag) {
  IFieldWorld* world = World(queue);
  if (!world) return;
  if (flag == 1) {
    // Nothing is kept, so there is nothing to restore; a second restore ends here as well.
    if (queue.m_fieldMusic < 0) return;
    const u32 key = static_cast<u32>(queue.m_fieldMusic);
    queue.m_fieldMusic = -1;
    // The kept number holds the track in its tens and the variant in its last digit: 123 plays
    // track 12 in variant 3.
    world->PlayMusic(key / 10, key % 10);
    return;
  }
  const i32 playing = world->PlayingMusic();
  if (playing < 0) return;
  // A second switch keeps the track kept by the first.
  if (queue.m_fieldMusic < 0) queue.m_fieldMusic = playing;
  // The variant changes only while the kept track is the one playing: 123 and 125 both belong to
  // track 12, whereas 131 would be left alone.
  if (playing / 10 == queue.m_fieldMusic / 10) (void)world->SetMusicVariant(kActivityMusicVariant);
}

// Results 0 to 3 give levels 4 to 1, and a larger one gives 0. The test also keeps the unsigned
// subtraction from wrapping.
u32 Game3PlaceLevel(u32 result) { return result <= 3 ? 4 - result : 0; }

// Undoes the swap made in StartGame2, from cover back to slot. With r = 0, cover 0 holds slot 2,
// cover 2 holds slot 0 and cover 1 its own.
u32 Game2PrizeAt(u32 choice, u32 r) { return choice == r ? 2 : choice == 2 ? r : choice; }

void StartGame1Selection(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  if (!StartActivity(queue, entry, 1)) return;
  SaveActorPosition(queue);
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->CloseLastPage();
  OpenPage(queue, CFieldEventQueue::kPageGame1);
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->OpenLastPage();
  SwitchFieldMusic(queue, 0);
}

void ReopenGame1Selection(CFieldEventQueue& queue, const FieldEventEntry&) {
  // Play again: only while the game-1 activity still runs.
  if (!queue.Game(1)) return;
  // The actor's position is not saved again here, since it now stands at the spot; the way out
  // still needs the one from the start of the activity.
  OpenPage(queue, CFieldEventQueue::kPageGame1);
  queue.m_activityMode = 1;
}

void StartGame3SelectionNow(CFieldEventQueue& queue, const FieldEventEntry& entry) {
  if (!StartActivity(queue, entry, 3)) return;
  // Comes after StartActivity has set the actor, from which the position is read.
  SaveActorPosition(queue);
  queue.m_pendingWord = 0;
  if (CCharacter* c = ActorCharacter(queue)) c->ClearControlBlock();
  OpenPage(queue, CFieldEventQueue::kPageGame3);
  PlaySound(queue, 55);
  SwitchFieldMusic(queue, 0);
}

void StepStoryMiniGame(CFieldEventQueue& queue, f32 step) {
  switch (queue.m_activeMiniGame) {
    case 1: StepGame1(queue, step); break;
    case 2: StepGame2(queue, step); break;
    case 3: StepGame3(queue, step); break;
    // Zero means that no game is active and ends up here too; an unknown number is reset to it.
    default: queue.m_activeMiniGame = 0; break;
  }
}

}  // namespace field_kinds
