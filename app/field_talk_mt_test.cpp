// Field talk in the folder's story battle (game mode 0) on the program's own
// start-up, main loop and shut-down: the title's further mode leads through
// the story dispatcher into the story battle, whose start-up event gives the
// talker (role 5 by its placement's voice-kind byte) its greeting and
// farewell (action 113); button 1 on the greeting opens the glossary on the
// talker's own term; in the second road button 2 on the farewell opens it
// on the line's term. The field event manager's talk search finds the
// talker within its talk distance and view cone ahead of the player, past a
// nearer person without a role; decide queues the greeting, the role's kind
// and the farewell, and the greeting plays as the director's line (the main
// conversation table's row, its text the battle line bank's). A kind-1
// request then leaves the battle. A second road decides the talk through to
// its end, then lets the battle's events start the talker's escort and talk
// to it (action 148); before the talk the story's notices: an item found,
// shown on the field menu's info page and added to the stock, two entries
// begun on its entry and award pages, and part of the item handed over;
// after the talks, on the field menu the talk closed and the battle opened
// again, later notices: an entry done on the entry page, an award entry
// finished and more of the item found; then the story battle's harvest
// spot, its crop grown, is gathered; the story's shell game is played at
// its complete placement for the prize under the picked cover; a bait is
// cast at the story battle's fishing spot and the fish pulled in; last, a seed
// is sown at an empty harvest spot and the story's barrage game starts on it;
// then the talker, given a pair talk, asks its question, and given a special
// talk, hands its value to the battle as a request; last, decide at a talk
// point asks whether to talk at the place, and no declines it. Headless.
// talk, hands its value to the battle as a request. Meanwhile a second field
// walker plays its idle action and walks its patrol, a keeper loops its
// actions, and a posted character takes its post at a stage prop with its
// own objects in hand. Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "game/session/flow_state_manager.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/title_leg.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_state_field_characters.h"
#include "game/battle/attachment_list.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_activities.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_points.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/item_data.h"
#include "game/data/world_state.h"
#include "game/battle/player/player_data.h"
#include "game/hud/battle_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/minigame/fishing_game.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/hud/fieldmenu/field_pages.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/menu/system/glossary_data.h"
#include "game/menu/title/title_screen.h"
#include "game/ui/ui_services.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/fixtures/camp_data.h"
#include "tools/fixtures/stage_file.h"
#include "platform/window.h"
#include "game/data/sequence_flags.h"

namespace field_talk_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kInBattle = 17;
// The battle frames of the script: the search is read once the start-up
// event has run and the people stand; decide is pressed once; the queue and
// the director are read after it; the battle is left.
constexpr u32 kSearchAt = 30, kDecideAt = 31, kLeaveAt = 90;

struct S_TALK_RUN {
  u32 battleFrames = 0;
  u32 gameMode = 99;
  // The people as the field event manager reads them at kSearchAt.
  bool talkerThere = false, silentThere = false;
  SFieldPersonTalk talker, silent;
  // The silent person, a field walker of a person of its own, and the
  // talker, of the shared person, each frame up to kSearchAt: their story
  // states, the silent one's position, and whom it looks at.
  u32 silentPerson = 0, talkerPerson = 0;
  u32 silentStates = 0, walkerFrames = 0, talkerWalkerFrames = 0;
  orgl::S_FLOAT_VECTOR4 silentFirst{}, silentLast{};
  f32 silentDrift = 0.0f;
  u32 lookedAtPlayer = 0;
  bool targetIsTalker = false;
  f32 targetDistance = -1.0f;  // squared
  // What decide queued (the queue read on the next frame).
  std::vector<FieldEventEntry> queued;
  // The battle rules' talk partner before and after decide, the talker's
  // character, and the talk the rules then ask for with the talker: the
  // kind and commands of the queue's last entry.
  u32 partnerBefore = 0, partnerAfter = 0, talkerChara = 0;
  u32 talkKind = 0;
  bool talkFromLeaderToTalker = false;
  // The director's first line once the greeting played.
  std::string line;
  u32 lineSpeaker = 0;
  bool lineTaken = false;
  // The talker's glossary term opened from its line (button 1) and closed
  // (cancel): the speaker term, its read bit before and after, the page's
  // source and caption while open, and the line still up after it.
  i32 speakerTerm = -2;
  u32 glossaryAt = 0, glossaryOpenAt = 0, glossaryClosedAt = 0;
  bool readBefore = true, readAfter = false;
  u32 glossarySource = ~0u, glossaryCaption = ~0u;
  i32 linesAfterGlossary = -1;
};

S_TALK_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
talv::testing::S_TITLE_LEG g_title;
u32 g_frames = 0;

void CloseWindow() { talv::testing::CloseGameWindow(); }

const CAiCommand* CommandOfRecord(i32 record) {
  if (!g_pAiCommandTable) return nullptr;
  for (const CAiCommand& c : g_pAiCommandTable->commands) {
    const COfficer* officer = c.inUse && c.character ? c.GetOfficer() : nullptr;
    if (officer && officer->personIndexRecord == record) return &c;
  }
  return nullptr;
}

void WatchWalker(u32 frame, CFieldEventManager* manager) {
  const CAiCommand* silent = CommandOfRecord(fx::kFixtureSilentRecord);
  const CAiCommand* talker = CommandOfRecord(fx::kFixtureTalkerRecord);
  if (!silent || !talker) return;
  g_run.silentPerson = silent->GetOfficer()->person;
  g_run.talkerPerson = talker->GetOfficer()->person;
  if (silent->stateIdStory == fx::kFixtureWalkerState) ++g_run.silentStates;
  if (dynamic_cast<const CAiStateFieldWalker*>(silent->state)) ++g_run.walkerFrames;
  if (dynamic_cast<const CAiStateFieldWalker*>(talker->state)) ++g_run.talkerWalkerFrames;
  const orgl::S_FLOAT_VECTOR4 at = silent->character->m_position;
  if (g_run.silentStates == 1) g_run.silentFirst = at;
  g_run.silentLast = at;
  g_run.silentDrift = std::max(g_run.silentDrift, std::hypot(at.x - g_run.silentFirst.x, at.z - g_run.silentFirst.z));
  const CAiCommand* leader = manager ? manager->GetPlayerCommand() : nullptr;
  if (frame > 1 && leader && leader->character && silent->character->m_lookTarget == leader->character)
    ++g_run.lookedAtPlayer;
}

// Button 1 on the greeting opens the glossary on the talker's own term;
// cancel closes it.
void NoteGlossary(u32 frame, CFieldEventManager* manager) {
  CEventDirector* director = manager ? manager->Director() : nullptr;
  if (!director || !g_run.lineTaken) return;
  PadInput& pad = g_PadInput[0];
  if (!g_run.glossaryAt && director->GetTalkState() == 1) {
    g_run.glossaryAt = frame;
    g_run.speakerTerm = director->GetSpeakerTerm();
    if (g_run.speakerTerm >= 0) g_run.readBefore = glossary::IsRead(static_cast<u32>(g_run.speakerTerm));
    pad.noDevice = 0;
    pad.pressed |= 0x1;
    return;
  }
  if (g_run.glossaryAt && !g_run.glossaryOpenAt && director->GetGlossarySource() != CEventDirector::kGlossaryNone &&
      manager->GetGlossaryCaption() != CFieldEventManager::kNoCaption) {
    g_run.glossaryOpenAt = frame;
    g_run.glossarySource = director->GetGlossarySource();
    g_run.glossaryCaption = manager->GetGlossaryCaption();
    if (g_run.speakerTerm >= 0) g_run.readAfter = glossary::IsRead(static_cast<u32>(g_run.speakerTerm));
  }
  if (g_run.glossaryOpenAt && !g_run.glossaryClosedAt && frame == g_run.glossaryOpenAt + 20) {
    pad.noDevice = 0;
    pad.pressed |= kUiButtonCancel;
    g_run.glossaryClosedAt = frame;
  }
  if (g_run.glossaryClosedAt && frame == g_run.glossaryClosedAt + 10) g_run.linesAfterGlossary = director->GetLineCount();
}

void BattleFrame() {
  const u32 frame = ++g_run.battleFrames;
  CFieldEventManager* manager = dynamic_cast<CFieldEventManager*>(g_pFieldEventManager);
  if (frame <= kSearchAt) WatchWalker(frame, manager);
  if (frame == kSearchAt) {
    g_run.gameMode = g_BattleGlobals.gameMode;
    const CAiCommand* talker = CommandOfRecord(fx::kFixtureTalkerRecord);
    const CAiCommand* silent = CommandOfRecord(fx::kFixtureSilentRecord);
    g_run.talkerThere = talker != nullptr;
    g_run.silentThere = silent != nullptr;
    if (talker) g_run.talker = GetEventPersonTalk(talker->GetOfficer());
    if (silent) g_run.silent = GetEventPersonTalk(silent->GetOfficer());
    if (manager) {
      g_run.targetIsTalker = talker && manager->GetInteraction().person == talker;
      g_run.targetDistance = manager->GetInteraction().distance;
    }
  }
  if (frame == kDecideAt) {
    if (g_BattleRulesServices.fieldEvents) g_run.partnerBefore = g_BattleRulesServices.fieldEvents->TalkPartnerChara();
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.pressed |= kUiButtonDecide;
  }
  if (frame == kDecideAt + 1 && manager) {
    const CFieldEventQueue& queue = manager->GetQueue();
    for (i32 n = 0; n < queue.GetCount(); ++n) g_run.queued.push_back(queue.GetEntry(static_cast<u32>(n)));
    if (g_BattleRulesServices.fieldEvents) g_run.partnerAfter = g_BattleRulesServices.fieldEvents->TalkPartnerChara();
    CAiCommand* talker = const_cast<CAiCommand*>(CommandOfRecord(fx::kFixtureTalkerRecord));
    CAiCommand* leader = manager->GetPlayerCommand();
    if (talker) g_run.talkerChara = ClampCharacterIndex(talker->GetOfficer()->person);
    if (talker && leader && g_BattleRulesServices.fieldEvents) {
      g_BattleRulesServices.fieldEvents->PushTalkEntry(leader, talker);
      const FieldEventEntry& last = queue.GetEntry(static_cast<u32>(queue.GetCount() - 1));
      g_run.talkKind = last.kind;
      g_run.talkFromLeaderToTalker = last.first == leader && last.second == talker;
    }
  }
  const CEventDirector* director = manager ? manager->Director() : nullptr;
  if (frame > kDecideAt && !g_run.lineTaken && director && director->GetLineCount() > 0) {
    g_run.lineTaken = true;
    g_run.line = director->GetLine(0).text;
    g_run.lineSpeaker = director->GetLine(0).speaker;
  }
  NoteGlossary(frame, manager);
  if (frame == kLeaveAt) {
    S_SEQUENCE_REQUEST request{};
    request.type = 1;
    ASSERT_TRUE(RequestSequence(request));
  }
}

void (*g_battleFrame)() = BattleFrame;

// Each frame: the start-up messages confirmed; on the title the further
// mode decided; in the battle the script above; back on the title the
// window closes.
void ScriptFrame() {
  NominalFrame();
  if (++g_frames > 20000) return CloseWindow();  // a hang guard: the road fails on what it saw
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_title.frames) g_confirm.PressOnMessage();
  if (id == kTitle && !g_FlowStateManager.IsLoading()) {
    g_title.Step(g_run.battleFrames > 0);
    return;
  }
  if (id == kInBattle && !g_FlowStateManager.IsLoading()) g_battleFrame();
}

class FieldTalk : public GameStart {
 protected:
  void TearDown() override {
    g_battleFrame = BattleFrame;
    GameStart::TearDown();
  }
};

TEST_F(FieldTalk, DecideBesideAPersonWithARolePlaysItsGreetingAndPushesTheRolesKind) {
  g_run = {};
  g_confirm = {};
  g_title = {};
  g_frames = 0;
  const S_RUN run = RunFixtureNominal(dir_.File("documents"), nullptr, ScriptFrame);
  g_confirm.Release();

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_title.decided) << "the title was reached";
  ASSERT_GE(g_run.battleFrames, kLeaveAt) << run.err;
  EXPECT_EQ(g_run.gameMode, 0u);
  // The talker's words from its officer record: the placement's role, the
  // start-up action's greeting and farewell, no second message or refusal.
  ASSERT_TRUE(g_run.talkerThere);
  EXPECT_EQ(g_run.talker.role, fx::kFixtureTalkerRole);
  EXPECT_EQ(g_run.talker.greeting, fx::kFixtureTalkGreeting);
  EXPECT_EQ(g_run.talker.farewell, fx::kFixtureTalkFarewell);
  EXPECT_EQ(g_run.talker.secondMessage, SFieldPersonTalk::kNoMessage);
  EXPECT_EQ(g_run.talker.refusal, SFieldPersonTalk::kNoMessage);
  EXPECT_EQ(g_run.talker.personIndex, fx::kFixtureTalkerRecord);
  // The nearer person has no role: the search passes it by for the talker,
  // two units (of 100) ahead.
  ASSERT_TRUE(g_run.silentThere);
  EXPECT_EQ(g_run.silent.role, 0u);
  EXPECT_TRUE(g_run.targetIsTalker) << "the talk search's target";
  // The silent person's own person makes it a field walker in the story;
  // the talker keeps the shared person and its state. Without a wander
  // radius the walker holds its home one unit ahead of the player, and
  // with the player within its greeting reach it keeps looking at it.
  EXPECT_EQ(g_run.silentPerson, fx::kFixtureWalkerPerson);
  EXPECT_EQ(g_run.talkerPerson, fx::kFixtureSharedPerson);
  EXPECT_EQ(g_run.silentStates, kSearchAt);
  EXPECT_GT(g_run.walkerFrames, 0u);
  EXPECT_EQ(g_run.talkerWalkerFrames, 0u);
  EXPECT_NEAR(g_run.silentLast.x, 1100.0f, 1.0f);
  EXPECT_NEAR(g_run.silentLast.z, 1000.0f, 1.0f);
  EXPECT_LT(g_run.silentDrift, 1.0f);
  EXPECT_GT(g_run.lookedAtPlayer, kSearchAt / 2);
  EXPECT_GT(g_run.targetDistance, 0.0f);
  EXPECT_LE(g_run.targetDistance, static_cast<f32>(fx::kFixtureTalkDistance * fx::kFixtureTalkDistance));
  // Decide began the talk: the rules' talk partner is the talker's
  // character, and the talk they ask for with it queues kind 21.
  EXPECT_EQ(g_run.partnerBefore, 70u);
  EXPECT_EQ(g_run.partnerAfter, g_run.talkerChara);
  EXPECT_NE(g_run.talkerChara, 70u);
  EXPECT_EQ(g_run.talkKind, 21u);
  EXPECT_TRUE(g_run.talkFromLeaderToTalker);
  // Decide queued the greeting (kind 0), role 5's kind (39) and the farewell.
  ASSERT_EQ(g_run.queued.size(), 3u);
  EXPECT_EQ(g_run.queued[0].kind, 0u);
  EXPECT_EQ(g_run.queued[0].args[0], fx::kFixtureTalkGreeting);
  EXPECT_EQ(g_run.queued[1].kind, 39u);
  EXPECT_EQ(g_run.queued[2].kind, 0u);
  EXPECT_EQ(g_run.queued[2].args[0], fx::kFixtureTalkFarewell);
  // The greeting played: the main conversation table's row 0, spoken by the
  // talker (speaker 901: the person talked to).
  ASSERT_TRUE(g_run.lineTaken) << "the director showed a line";
  EXPECT_EQ(g_run.line, fx::kFixtureGreetingText);
  // Button 1 on the line opened the glossary on the talker's own term (the
  // first tip names the shared person the talker is): the page shows it, so
  // it is read; with no term in the line the caption is 147. Cancel closed
  // it and the greeting stayed up.
  ASSERT_GT(g_run.glossaryOpenAt, 0u) << "button 1 on the greeting opened no glossary (speaker term "
                                      << g_run.speakerTerm << ")";
  EXPECT_EQ(g_run.speakerTerm, 0);
  EXPECT_FALSE(g_run.readBefore);
  EXPECT_TRUE(g_run.readAfter);
  EXPECT_EQ(g_run.glossarySource, CEventDirector::kGlossarySpeakerTerm);
  EXPECT_EQ(g_run.glossaryCaption, 147u);
  EXPECT_EQ(g_run.linesAfterGlossary, 1);
}


// ---- the talk played to its end, then action 148's talk branch -------------

// The talk begun by decide beside the talker is decided through to its end;
// then the battle's events run again: game flag kEscortFlag's event (action
// 148 with the talker's record, p1 0) starts the talker's escort, and
// kTalkFlag's event (p1 1) takes its talk branch: the rules' talk partner is
// set, so the leader talks to the held escort (field event 21 from force
// 0's leader to the talker), whose message is decided away in turn. Before
// the talk (decided kDecideAfter frames after the notices are over and the
// director has given the camera back), at
// frame kNoticeAt, kNoticeFlag's event gives kFoundCount of the found item
// (action 130 through the field: kinds 12 and, the item not known, 53),
// begins the started entry and the award entry (action 98: kind 5 to state
// 2) and takes kHandedCount of the item back (action 137 through the field:
// kind 13); last, the leader's camera moves to kShotEye over kShotTarget in
// a frame and holds there (action 149: kinds 44, 1 and 45; the talk line of
// kind 1 has no rows in the build). The battle is left kLeaveAfter frames
// after the last step (the gift talk) is over, at kEndAt at the latest.
constexpr u16 kEscortFlag = 240, kTalkFlag = 241, kNoticeFlag = 242;
constexpr u16 kFoundCount = 3, kHandedCount = 1;
constexpr u16 kShotEye[3] = {1400, 600, 700}, kShotTarget[3] = {1200, 100, 1000};
constexpr u16 kShotFrames = 1, kHoldFrames = 30;
constexpr u32 kNoticeAt = 2, kDecideAfter = 10;
constexpr u32 kTalkFrames = 400, kLeaveAfter = 10, kEndAt = 4200;
// The later notices: kLaterAfter frames after the second talk is over,
// kLaterFlag's event marks the started entry done (action 98: kind 5 to
// state 4, its entry page with the picture), the award entry finished (to
// state 3: the queue's message) and gives kLaterCount more of the found
// item (kind 12 only, the item known now).
constexpr u16 kLaterFlag = 243, kLaterCount = 2, kDone = 4, kFinished = 3;
constexpr u32 kLaterAfter = 5;

// The harvest: kHarvestAfter frames after the later notices the leader
// stands just short of the story battle's one field point (site
// kHarvestSite, a harvest spot on a kind-13 stage part at kHarvestPoint),
// facing it, and the spot becomes the field's target (interaction kind 2).
// Decide there says, by the field's message (kind 7), that nothing the spot
// takes is in stock (field text 101) while nothing grows, then that the
// crop still grows (text 93) once its first world-state word is set; with
// both set, decide asks whether to gather (kind 29, text 97), and yes
// gathers it: the crop's item into the stock and onto the info page, the
// site's states cleared and the harvest counted.
constexpr u8 kHarvestSite = 5, kHarvestKind = 1;
constexpr i16 kHarvestPoint[2] = {150, 150};  // in units of 100
constexpr u32 kHarvestAfter = 2, kHarvestDecideAfter = 2;
constexpr f32 kHarvestStandOff = 40.0f;

struct S_HARVEST {
  u32 standAt = 0, targetedAt = 0, decidedAt = 0, endedAt = 0;
  // Decide before the crop has grown: the message and its kind, each try.
  u32 early = 0, earlyDecidedAt = 0;
  std::string earlyTexts[2];
  u32 earlyKinds[2] = {};
  u32 targetSite = 99;
  std::string promptText;
  u32 kindAsked = 0;
  u32 playsBefore = 0, playsAfter = 0;
  u32 firstStateAfter = 99, secondStateAfter = 99;
  i32 gatheredItem = -1, infoShown = -1;
  u32 gatheredStock = 0;
};

// The shell game: kShellAfter frames after the harvest the leader stands
// just short of the story battle's second field point (site kShellSite, a
// placement, its prizes placed and grown: the site complete), facing it,
// and the spot becomes the field's target (interaction kind 5). Decide asks
// whether to play (kind 33, field text 98), and yes starts the story's
// shell game on the place: decide is pressed every fourth frame through its
// prompt and its pick. The cover picked gives the prize the site's slot
// held (the prize cover's slot when picked, the one it swapped with when
// the last cover was picked): one more of it in the stock, shown by the
// queue (kind 57); the play is counted and the site emptied.
constexpr u8 kShellSite = 6, kPlacementClass = 2;
constexpr i16 kShellPoint[2] = {150, 120};  // in units of 100
constexpr u32 kShellAfter = 2, kShellDecideAfter = 2;
constexpr u8 kShellPrizes[3] = {12, 13, 14};

constexpr u8 kShellLevel = 2;

struct S_SHELL {
  u32 standAt = 0, targetedAt = 0, decidedAt = 0, gameAt = 0, endedAt = 0;
  u32 targetSite = 99;
  std::string promptText;
  u32 kindAsked = 0;
  bool cameraTaken = false;  // the game drove the view
  bool done = false;
  u32 choice = 99, swapIndex = 99, level = 99;
  i32 noticeItem = -1;
  u32 stockBefore[3] = {}, stockAfter[3] = {};
  u32 playsBefore = 0, playsAfter = 0;
  u32 slotsAfter[3] = {};
  u32 firstStateAfter = 99, secondStateAfter = 99;
  bool gameReleased = false;
};

// Fishing: kFishAfter frames after the shell game the leader, given one
// bait, stands just short of the story battle's fourth field point (site
// kFishSite, a fishing spot), facing it, and the spot becomes the field's
// target (interaction kind 1). Decide there starts the fishing (kind 24) and
// opens its bait page, its first row the use-limit item; Down moves onto the
// bait and decide casts it (the bait off the stock). The leader waits for
// the bite (the camera's shake) and pulls with decide: the fish goes into
// the stock, named by the queue (kind 53), and the play is counted. With
// no bait left the page leads the way out.
constexpr u8 kFishSite = 8, kFishingClass = 0;
constexpr i16 kFishPoint[2] = {120, 120};  // in units of 100
constexpr u32 kFishAfter = 2, kFishDecideAfter = 2;
constexpr u32 kBiteShakeKind = 3, kBiteShakePriority = 64;

struct S_FISH {
  u32 standAt = 0, targetedAt = 0, decidedAt = 0, pageAt = 0, downAt = 0, castAt = 0;
  u32 gameAt = 0, biteAt = 0, pulledAt = 0, endedAt = 0;
  u32 targetSite = 99;
  u32 kindStarted = 0;
  u32 pageRows = 0;
  i32 firstRowItem = -1, baitRowItem = -1;
  u32 result = 99;
  i32 fishItem = -1, noticeItem = -1;  // the spot's fish; the one the queue named
  i32 infoShown = -1;                  // the field menu's info page after the catch
  u32 baitBefore = 0, baitAfter = 99;
  u32 playsBefore = 0, playsAfter = 0;
  u32 fishBefore = 0, fishAfter = 0;
};

// The barrage game: kSowAfter frames after the fishing the leader,
// given kSeeds of the fixture's seed, stands just short of the story
// battle's third field point (site kSowSite, an empty harvest spot),
// facing it. Decide there opens the spot's item page (kind 27), decide on
// the page sows one seed (the spot now growing) and starts the story's
// barrage game on it, whose presses (decide every fourth frame) speed the
// leader's motion up. Its presses done, the leader plays its finish, then
// its after-finish loop (the wide set's actions), and the game shows the
// rank of the time the presses took; decide then ends it and the spot's
// level is the rank's. The battle is left when the spot has its level (or
// kBarrageFrames into the game, should it never end).
// The talk point: after the special talk the leader stands short of the
// story battle's talk point (site kTalkSite, a talk site), facing it, and it
// becomes the field's target (interaction kind 3); decide asks whether to
// talk at the place (kind 22, field text 84), and no leaves the battle as it
// was (no place talk, no kind 23 after it).
constexpr u8 kTalkSite = 9, kTalkClass = 3;
constexpr i16 kTalkPoint[2] = {180, 150};  // in units of 100
constexpr u32 kTalkPointAfter = 2, kTalkPointDecideAfter = 2;
struct S_TALK_POINT {
  u32 standAt = 0, targetedAt = 0, decidedAt = 0, endedAt = 0;
  u32 targetSite = 99;
  std::string promptText;
  u32 kindAsked = 0;
  std::vector<u32> kindsAfter;  // the kinds the queue ran once the question showed
};
S_TALK_POINT g_talkPoint;

constexpr u8 kSowSite = 7;
constexpr i16 kSowPoint[2] = {120, 150};  // in units of 100
constexpr u32 kSowAfter = 2, kSeeds = 2, kBarrageFrames = 900;
// The ranks' limits less the sown seed's grade, 0.2 s a step: the presses
// take about two seconds, the first rank's.
constexpr u32 kBarrageFirstRank = 0;
// A rank's two lines: entries 118 and 123 up of the menu bank's list 5.
constexpr u32 kMenuBank = 0, kRankList = 5;

struct S_SOW {
  u32 standAt = 0, gameAt = 0, endedAt = 0;
  u32 kindStarted = 0;
  i32 place = -1;
  i32 gameItem = -1;
  f32 fastestMotion = 0.0f;  // the leader's motion speed while the game ran
  u32 seedsAfter = 99;
  u32 firstStateAfter = 99, secondStateAfter = 99;
  u32 levelAfter = 99;               // the spot's level once the game went (or was left)
  std::vector<u16> actions;          // the leader's actions while the game ran, in order
  std::vector<std::string> shown;    // the HUD's announcements while it ran, in order
};

struct S_LATER_NOTICES {
  bool menuClosedInTalk = false;  // the talk's hold closed the field menu
  bool menuOpenAtFlag = false;    // and it was open again after the talks
  u32 flagAt = 0, endedAt = 0;
  i32 entryShown = -1;
  u32 entryKind = 99, entryStateShown = 99;
  std::string finishedText, foundText;
  u32 awardStateAfter = 99;
  u32 stockBefore = 99, stockAfter = 99;
};

// What the player saw of the notices.
struct S_NOTICES {
  u32 endedAt = 0;
  u32 stockBefore = 99, stockAtInfo = 99, stockAfter = 99;
  std::string foundText, handedText;
  i32 infoItem = -1;
  u32 infoMode = 99;
  i32 entryShown = -1, awardShown = -1;
  u32 entryKind = 99, awardKind = 99;
  u32 entryStateShown = 99, awardStateShown = 99;
  bool entryPageBeforeAward = false;
  // The director's camera over the leader's shot: the nearest it came to
  // the shot's eye, then held (blend back).
  bool shotHeld = false;
  f32 shotEyeMiss = -1.0f;
};

struct S_TALK_END_RUN {
  u32 battleFrames = 0;
  bool lineShown = false;
  u32 linesShown = 0;              // the director's lines seen on screen
  u32 talkEndedAt = 0;             // the first frame with the talk over
  bool heldAtEnd = true;           // sequence bit 20 once it was over
  i32 directorLinesAtEnd = -1;
  u32 talkStateAtEnd = 99;
  u32 escortFlagAt = 0, talkFlagAt = 0;
  u32 moveModeBeforeEscort = 99, moveModeAfterEscort = 99;
  bool escortIsTalker = false;
  u32 partnerAtTalkFlag = 0, talkerChara = 70;
  bool kind21FromLeaderToTalker = false;
  bool kind21MessageShown = false;
  u32 secondTalkEndedAt = 0;
  bool heldAfterSecond = true;
  S_NOTICES notices;
  S_LATER_NOTICES later;
  S_HARVEST harvest;
  S_SHELL shell;
  S_FISH fish;
  S_SOW sow;
  u32 decideAt = 0;  // the talk's decide
  u32 leftAt = 0;    // the leave's request
};
S_TALK_END_RUN g_end;

bool TalkOver(CFieldEventManager& manager) {
  const CEventDirector* director = manager.Director();
  return !manager.GetQueue().IsRunning() && (!director || director->GetTalkState() == 0);
}

bool SequenceHolds() { return (g_SequenceState.flags & kSequenceFlagEventTalk) != 0; }

void PressDecide() {
  PadInput& pad = g_PadInput[0];
  pad.noDevice = 0;
  pad.pressed |= kUiButtonDecide;
}

// The queue's message box text while it shows, and the kind it shows for;
// null otherwise.
const char* ShownBoxText(const CFieldEventQueue& queue, u32* kind) {
  const CMenuMessageBox* box = queue.GetMessageBox();
  if (!queue.IsRunning() || !queue.IsBoxOpen() || !box) return nullptr;
  *kind = queue.GetCurrentEntry().kind;
  return box->GetText();
}

// The notices as the field shows them: the queue's message box over kinds
// 12 and 13, the field menu's info, entry and award pages as each comes up.
// Each box and page is decided every fourth frame.
void NoteNotices(S_NOTICES& n, CFieldEventManager& manager, u32 frame) {
  if (frame == kNoticeAt) {
    n.stockBefore = g_RosterData.GetItemCount(fx::kFixtureFoundItem);
    g_GameFlags.SetFlagFrom307(kNoticeFlag, 1);
    return;
  }
  if (frame < kNoticeAt || n.endedAt) return;
  const CFieldEventQueue& queue = manager.GetQueue();
  if (queue.IsRunning() && frame % 4 == 0) PressDecide();
  u32 kind = 0;
  if (const char* text = ShownBoxText(queue, &kind)) {
    if (kind == 12) n.foundText = text;
    if (kind == 13) n.handedText = text;
  }
  if (const CEventDirector* director = manager.Director(); director && queue.IsRunning()) {
    const u32 kind = queue.GetCurrentEntry().kind;
    if (kind == 44 || kind == 1 || kind == 45) {
      const orgl::S_FLOAT_VECTOR4& eye = director->GetCamera().eye;
      const f32 dx = eye.x - kShotEye[0], dy = eye.y - kShotEye[1], dz = eye.z - kShotEye[2];
      const f32 miss = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (n.shotEyeMiss < 0.0f || miss < n.shotEyeMiss) n.shotEyeMiss = miss;
      n.shotHeld = n.shotHeld || (kind == 45 && director->GetBlendState() == CEventDirector::kBlendBack);
    }
  }
  const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  const CFieldWindow* page = menu ? menu->Page(menu->currentPage) : nullptr;
  if (const auto* info = dynamic_cast<const CFieldInfoPage*>(page); info && n.infoItem < 0) {
    n.infoItem = info->infoId;
    n.infoMode = info->infoMode;
    n.stockAtInfo = g_RosterData.GetItemCount(fx::kFixtureFoundItem);
  }
  if (const auto* entry = dynamic_cast<const CFieldEntryPage*>(page); entry && n.entryShown < 0) {
    n.entryShown = entry->entryIndex;
    n.entryKind = entry->entryKind;
    n.entryStateShown = g_ProgressData.GetEntryState(fx::kFixtureStartedEntry);
    n.entryPageBeforeAward = n.awardShown < 0;
  }
  if (const auto* award = dynamic_cast<const CFieldAwardPage*>(page); award && n.awardShown < 0) {
    n.awardShown = award->entryIndex;
    n.awardKind = award->entryKind;
    n.awardStateShown = g_ProgressData.GetEntryState(fx::kFixtureAwardEntry);
  }
  if (n.shotHeld && TalkOver(manager) && !(menu && menu->currentPage < CFieldMenu::kOverlay)) {
    n.endedAt = frame;
    n.stockAfter = g_RosterData.GetItemCount(fx::kFixtureFoundItem);
  }
}

// The later notices as the field shows them; boxes and pages decided every
// fourth frame.
void NoteLaterNotices(S_LATER_NOTICES& n, CFieldEventManager& manager, u32 frame) {
  const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  const CEventDirector* director = manager.Director();
  if (menu && director && director->GetTalkState() == 1 && !menu->IsOpen()) n.menuClosedInTalk = true;
  if (!n.flagAt || n.endedAt || frame <= n.flagAt) return;
  const CFieldEventQueue& queue = manager.GetQueue();
  if (frame % 4 == 0) PressDecide();
  u32 kind = 0;
  if (const char* text = ShownBoxText(queue, &kind)) {
    if (kind == 5) n.finishedText = text;
    if (kind == 12) n.foundText = text;
  }
  const CFieldWindow* page = menu ? menu->Page(menu->currentPage) : nullptr;
  if (const auto* entry = dynamic_cast<const CFieldEntryPage*>(page); entry && n.entryShown < 0) {
    n.entryShown = entry->entryIndex;
    n.entryKind = entry->entryKind;
    n.entryStateShown = g_ProgressData.GetEntryState(fx::kFixtureStartedEntry);
  }
  const bool pageUp = menu && menu->currentPage >= 0 && menu->currentPage < CFieldMenu::kOverlay;
  if (n.entryShown >= 0 && !n.foundText.empty() && !queue.IsRunning() && !pageUp) {
    n.endedAt = frame;
    n.awardStateAfter = g_ProgressData.GetEntryState(fx::kFixtureAwardEntry);
    n.stockAfter = g_RosterData.GetItemCount(fx::kFixtureFoundItem);
  }
}

CCharacter* LeaderCharacter(CFieldEventManager& manager) {
  CAiCommand* leader = manager.GetPlayerCommand();
  return leader ? leader->character : nullptr;
}

// The leader put just short of a field point (in units of 100), facing it.
void StandShortOf(CCharacter& c, const i16 point[2]) {
  const orgl::S_FLOAT_VECTOR4 f = c.m_facing;
  c.m_position.x = c.m_groundPosition.x = point[0] * 100.0f - f.x * kHarvestStandOff;
  c.m_position.z = c.m_groundPosition.z = point[1] * 100.0f - f.z * kHarvestStandOff;
}

// The point in front becomes the field's target (interaction `kind`),
// decide is pressed `after` frames later; true while that frame is taken.
bool TargetThenDecide(const FieldInteraction& target, u32 kind, u32 after, u32 frame, u32* targetedAt,
                      u32* targetSite, u32* decidedAt) {
  if (!*targetedAt && target.kind == kind) {
    *targetedAt = frame;
    *targetSite = static_cast<u32>(target.site);
  }
  if (!*targetedAt || *decidedAt || frame != *targetedAt + after) return false;
  *decidedAt = frame;
  PressDecide();
  return true;
}

// The queue's question: answer `choice` (0 yes, 1 no) chosen, then decided;
// true while it shows.
bool Answer(const CFieldEventQueue& queue, u32 frame, u32 choice, std::string* text, u32* kind) {
  const CMenuPromptBox* prompt = queue.GetPromptBox();
  if (!queue.IsRunning() || !prompt || !prompt->IsActive()) return false;
  *text = prompt->GetText();
  *kind = queue.GetCurrentEntry().kind;
  if (prompt->textState == CMenuFadePanel::kShown && frame % 4 == 0) {
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.pressed |= prompt->answer == choice ? kUiButtonDecide : choice == 0 ? kUiButtonLeft : kUiButtonRight;
  }
  return true;
}
bool AnswerYes(const CFieldEventQueue& queue, u32 frame, std::string* text, u32* kind) {
  return Answer(queue, frame, 0, text, kind);
}
bool AnswerNo(const CFieldEventQueue& queue, u32 frame, std::string* text, u32* kind) {
  return Answer(queue, frame, 1, text, kind);
}

// The leader short of the talk point, decide, and no to the question.
void TalkAtPoint(S_TALK_POINT& t, CFieldEventManager& manager, u32 frame, u32 startAt) {
  if (!startAt || t.endedAt || frame < startAt) return;
  CCharacter* c = LeaderCharacter(manager);
  if (!c) return;
  if (!t.standAt) {
    t.standAt = frame;
    StandShortOf(*c, kTalkPoint);
    return;
  }
  const FieldInteraction& target = manager.GetInteraction();
  if (TargetThenDecide(target, 3, kTalkPointDecideAfter, frame, &t.targetedAt, &t.targetSite, &t.decidedAt)) return;
  if (!t.decidedAt) return;
  const CFieldEventQueue& queue = manager.GetQueue();
  if (AnswerNo(queue, frame, &t.promptText, &t.kindAsked)) return;
  if (t.promptText.empty()) return;  // the question has not shown yet
  if (queue.IsRunning()) {
    const u32 kind = queue.GetCurrentEntry().kind;
    if (t.kindsAfter.empty() || t.kindsAfter.back() != kind) t.kindsAfter.push_back(kind);
    return;
  }
  t.endedAt = frame;
}

// The leader at the grown harvest spot, decide, and yes to the question.
void Harvest(S_HARVEST& h, CFieldEventManager& manager, u32 frame, u32 startAt) {
  if (!startAt || h.endedAt || frame < startAt) return;
  CCharacter* c = LeaderCharacter(manager);
  S_WORLD_SITE* site = g_WorldStateData.GetSite(kHarvestSite);
  if (!c || !site) return;
  if (!h.standAt) {
    h.standAt = frame;
    site->firstState = site->secondState = 0;
    h.playsBefore = field_kinds::g_FieldMiniGamePlays[3];
    StandShortOf(*c, kHarvestPoint);
    return;
  }
  const FieldInteraction& target = manager.GetInteraction();
  if (h.early < 2) {
    const CFieldEventQueue& queue = manager.GetQueue();
    if (!h.earlyDecidedAt) {
      if (target.kind == 2 && !queue.IsRunning()) {
        h.earlyDecidedAt = frame;
        PressDecide();
      }
      return;
    }
    u32 kind = 0;
    if (const char* text = ShownBoxText(queue, &kind)) {
      h.earlyTexts[h.early] = text;
      h.earlyKinds[h.early] = kind;
      if (queue.GetMessageBox()->textState == CMenuFadePanel::kShown && frame % 4 == 0) PressDecide();
    }
    if (!queue.IsRunning() && !h.earlyTexts[h.early].empty()) {
      h.earlyDecidedAt = 0;
      // Sown and growing, then grown.
      site->firstState = 1;
      site->secondState = ++h.early == 2 ? 1 : 0;
    }
    return;
  }
  if (TargetThenDecide(target, 2, kHarvestDecideAfter, frame, &h.targetedAt, &h.targetSite, &h.decidedAt)) return;
  if (!h.decidedAt) return;
  const CFieldEventQueue& queue = manager.GetQueue();
  if (AnswerYes(queue, frame, &h.promptText, &h.kindAsked)) return;
  // The crop: each item gathered goes into the stock and shows on the
  // field menu's info page (kind 57).
  if (queue.IsRunning() && queue.GetCurrentEntry().kind == 57 && h.gatheredItem < 0)
    h.gatheredItem = static_cast<i32>(queue.GetCurrentEntry().args[0]);
  const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  const CFieldWindow* page = menu ? menu->Page(menu->currentPage) : nullptr;
  if (const auto* info = dynamic_cast<const CFieldInfoPage*>(page); info && h.infoShown < 0) h.infoShown = info->infoId;
  if (queue.IsRunning() && frame % 4 == 0) PressDecide();
  if (!h.promptText.empty() && !queue.IsRunning()) {
    h.endedAt = frame;
    h.playsAfter = field_kinds::g_FieldMiniGamePlays[3];
    h.firstStateAfter = site->firstState;
    h.secondStateAfter = site->secondState;
    if (h.gatheredItem >= 0) h.gatheredStock = g_RosterData.GetItemCount(static_cast<u32>(h.gatheredItem));
  }
}

// The leader at the complete placement, decide, yes to the question, and
// the shell game played through.
void ShellGame(S_SHELL& g, CFieldEventManager& manager, u32 frame, u32 startAt) {
  if (!startAt || g.endedAt || frame < startAt) return;
  CCharacter* c = LeaderCharacter(manager);
  S_WORLD_SITE* site = g_WorldStateData.GetSite(kShellSite);
  if (!c || !site) return;
  const CFieldEventQueue& queue = manager.GetQueue();
  if (!g.standAt) {
    g.standAt = frame;
    site->firstState = site->secondState = 1;
    site->level = kShellLevel;
    for (u32 i = 0; i < 3; ++i) {
      site->slots[i][0] = kShellPrizes[i];
      site->slots[i][1] = 1;
      g.stockBefore[i] = g_RosterData.GetItemCount(kShellPrizes[i]);
    }
    g.playsBefore = field_kinds::g_FieldMiniGamePlays[1];
    StandShortOf(*c, kShellPoint);
    return;
  }
  const FieldInteraction& target = manager.GetInteraction();
  if (TargetThenDecide(target, 5, kShellDecideAfter, frame, &g.targetedAt, &g.targetSite, &g.decidedAt)) return;
  if (!g.decidedAt) return;
  if (AnswerYes(queue, frame, &g.promptText, &g.kindAsked)) return;
  if (IEventStoryMiniGame* game = queue.Game(2)) {
    if (!g.gameAt && queue.IsMiniGameActive()) g.gameAt = frame;
    g.cameraTaken = g.cameraTaken || game->Camera() != nullptr;
    const SStoryMiniGameWords& w = game->Words();
    g.level = w.level;
    if (w.done) {
      g.done = true;
      g.choice = w.choice;
      g.swapIndex = w.swapIndex;
    }
  }
  // The prize's notice comes after the game (the queue's last entry may
  // still be the harvest's before it).
  if (g.done && queue.IsRunning() && queue.GetCurrentEntry().kind == 57 && g.noticeItem < 0)
    g.noticeItem = static_cast<i32>(queue.GetCurrentEntry().args[0]);
  if (frame % 4 == 0) PressDecide();
  // Over once the placement page that leads the way out has gone too.
  if (g.gameAt && !queue.IsMiniGameActive() && !queue.IsRunning() && !queue.m_activityRunning) {
    g.endedAt = frame;
    g.gameReleased = queue.Game(2) == nullptr;
    g.playsAfter = field_kinds::g_FieldMiniGamePlays[1];
    for (u32 i = 0; i < 3; ++i) {
      g.stockAfter[i] = g_RosterData.GetItemCount(kShellPrizes[i]);
      g.slotsAfter[i] = site->slots[i][0];
    }
    g.firstStateAfter = site->firstState;
    g.secondStateAfter = site->secondState;
  }
}

// The leader at the fishing spot with a bait, decide, Down onto the bait
// on the page, decide, and the pull once the fish bites.
void Fish(S_FISH& g, CFieldEventManager& manager, u32 frame, u32 startAt) {
  if (!startAt || g.endedAt || frame < startAt) return;
  CCharacter* c = LeaderCharacter(manager);
  S_WORLD_SITE* site = g_WorldStateData.GetSite(kFishSite);
  if (!c || !site) return;
  CFieldEventQueue& queue = manager.GetQueue();
  if (!g.standAt) {
    g.standAt = frame;
    site->firstState = site->secondState = 0;
    g_RosterData.AddItem(fx::kFixtureBaitItem, 1);
    g.baitBefore = g_RosterData.GetItemCount(fx::kFixtureBaitItem);
    g.playsBefore = field_kinds::g_FieldMiniGamePlays[0];
    StandShortOf(*c, kFishPoint);
    return;
  }
  const FieldInteraction& target = manager.GetInteraction();
  // The shell game's last message goes first.
  if (!g.targetedAt && queue.IsRunning()) {
    if (frame % 4 == 0) PressDecide();
    return;
  }
  if (TargetThenDecide(target, 1, kFishDecideAfter, frame, &g.targetedAt, &g.targetSite, &g.decidedAt)) return;
  if (!g.decidedAt) return;
  if (!g.kindStarted && queue.IsRunning() && queue.GetCurrentEntry().kind == 24) g.kindStarted = 24;
  IEventFieldPage* page = queue.GetItemPage();
  IEventStoryMiniGame* game = queue.Game(1);
  // The bait page: once it is up and the screen clear, Down, then decide
  // on the row it reached.
  if (!g.castAt) {
    const bool pageUp = queue.m_pageMode == CFieldEventQueue::kPageGame1 && page && page->IsVisible();
    if (!pageUp) {
      if (!g.pageAt && frame % 4 == 0) PressDecide();  // the spot's talk
      return;
    }
    if (g_ScreenFade.GetState() != CScreenFade::kIdle) return;
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    if (!g.pageAt) {
      g.pageAt = frame;
      g.pageRows = page->RowCount();
      g.firstRowItem = static_cast<i32>(page->SelectedItem());
      return;
    }
    if (!g.downAt && frame >= g.pageAt + 4) {
      g.downAt = frame;
      // As a pad reports a press: down, went down and repeated this frame
      // (the list moves only on a held direction).
      pad.held |= kUiButtonDown;
      pad.pressed |= kUiButtonDown;
      pad.repeat |= kUiButtonDown;
      return;
    }
    if (g.downAt && frame == g.downAt + 4) {
      g.baitRowItem = static_cast<i32>(page->SelectedItem());
      g.castAt = frame;
      PressDecide();
    }
    return;
  }
  if (game && queue.IsMiniGameActive()) {
    if (!g.gameAt) {
      g.gameAt = frame;
      g.fishItem = game->Words().prizeItem;
      if (g.fishItem >= 0) g.fishBefore = g_RosterData.GetItemCount(static_cast<u32>(g.fishItem));
    }
    const SPlayerRecord* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr;
    const bool shaking = camera && camera->shakeType == kBiteShakeKind &&
                         camera->shakePriority == i32{kBiteShakePriority} && camera->shakeRemaining > 0.0f;
    if (!g.biteAt && shaking) g.biteAt = frame;
    if (g.biteAt && !g.pulledAt && frame == g.biteAt + 2) {
      g.pulledAt = frame;
      PressDecide();
    }
    if (game->Words().done) g.result = game->Words().result;
    return;
  }
  if (!g.gameAt) return;
  if (queue.IsRunning() && queue.GetCurrentEntry().kind == 53 && g.noticeItem < 0) {
    g.noticeItem = static_cast<i32>(queue.GetCurrentEntry().args[0]);
  }
  const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  const CFieldWindow* shown = menu ? menu->Page(menu->currentPage) : nullptr;
  if (const auto* info = dynamic_cast<const CFieldInfoPage*>(shown); info && g.infoShown < 0) g.infoShown = info->infoId;
  if (frame % 4 == 0) PressDecide();
  if (!queue.IsRunning() && !queue.m_activityRunning) {
    g.endedAt = frame;
    g.baitAfter = g_RosterData.GetItemCount(fx::kFixtureBaitItem);
    g.playsAfter = field_kinds::g_FieldMiniGamePlays[0];
    if (g.fishItem >= 0) g.fishAfter = g_RosterData.GetItemCount(static_cast<u32>(g.fishItem));
  }
}

// The leader at the empty harvest spot with seeds, decide, the seed picked
// on the page, and the barrage game's presses.
void Sow(S_SOW& g, CFieldEventManager& manager, u32 frame, u32 startAt) {
  if (!startAt || g.endedAt || frame < startAt) return;
  CCharacter* c = LeaderCharacter(manager);
  S_WORLD_SITE* site = g_WorldStateData.GetSite(kSowSite);
  if (!c || !site) return;
  const CFieldEventQueue& queue = manager.GetQueue();
  if (!g.standAt) {
    g.standAt = frame;
    site->firstState = site->secondState = 0;
    g_RosterData.AddItem(fx::kFixtureSeedItem, kSeeds);
    StandShortOf(*c, kSowPoint);
    return;
  }
  // Decide every fourth frame: the shell game's last messages go, then the
  // spot in front takes it, then its page and the game.
  if (frame % 4 == 0) PressDecide();
  if (!g.kindStarted && queue.IsRunning() && queue.GetCurrentEntry().kind == 27) {
    g.kindStarted = 27;
    g.place = queue.m_place;
  }
  IEventStoryMiniGame* game = queue.Game(3);
  const bool playing = game && queue.IsMiniGameActive();
  if (playing) {
    if (!g.gameAt) g.gameAt = frame;
    g.gameItem = game->Words().prizeItem;
    g.fastestMotion = std::max(g.fastestMotion, c->m_motionSpeed);
    const u16 action = static_cast<u16>(c->GetCurrentActionId());
    if (g.actions.empty() || g.actions.back() != action) g.actions.push_back(action);
    const CBattleHud* hud = GetBattleHud();
    if (hud && hud->text[0] && (g.shown.empty() || g.shown.back() != hud->text)) g.shown.emplace_back(hud->text);
  }
  if (g.gameAt && (!playing || frame == g.gameAt + kBarrageFrames)) {
    g.levelAfter = site->level;
    g.endedAt = frame;
    g.seedsAfter = g_RosterData.GetItemCount(fx::kFixtureSeedItem);
    g.firstStateAfter = site->firstState;
    g.secondStateAfter = site->secondState;
  }
}

// The talker's pair talk, then its special talk: kPairAfter frames after
// the barrage game kPairFlag's event gives the talker a pair talk (action
// 152: no greeting, question kPairQuestion); the leader stands just short
// of the talker, facing it, and decide asks the pair's question (kind 8),
// whose no leaves it as it was and asks again at the next decide, and whose
// yes marks the talker talked to. Then kSpecialFlag's event gives it
// a special talk (action 136: value kSpecialValue, greeting
// kSpecialGreeting), and decide queues the greeting's talk and the value as
// the battle's request (kind 51); a value past the request ids asks for no
// scene. The special talk is spent once told.
constexpr u16 kPairFlag = 232, kSpecialFlag = 233, kPairQuestion = 3, kSpecialGreeting = 4, kSpecialValue = 300;
constexpr u32 kPairAfter = 2, kTalkerOfficer = 1;
static_assert(kSpecialValue > kBattleRequestNone);

struct S_PAIR_TALK {
  u32 pairFlagAt = 0, specialFlagAt = 0;
  u32 pairDecidedAt = 0, specialDecidedAt = 0, pairEndedAt = 0, endedAt = 0;
  u32 pairPressedAt = 0, specialPressedAt = 0;
  u64 bitsBeforePair = 0, bitsAfterPair = 0, bitsBeforeSpecial = 0, bitsAfterSpecial = 0;
  u32 declinedAt = 0, askedAt = 0, asked = 0;  // the pair question: no first, then asked again
  u64 bitsAfterDecline = 0;
  u32 kindAsked = 0;
  std::string promptText;
  std::vector<u32> specialKinds;  // the kinds the special talk's decide ran, in order
  u32 requestValue = 0;           // kind 51's
  u32 requestIdAfter = 0;
};
S_PAIR_TALK g_pair;

void PairThenSpecialTalk(S_PAIR_TALK& p, CFieldEventManager& manager, u32 frame, u32 startAt) {
  if (!startAt || p.endedAt || frame < startAt) return;
  CCharacter* c = LeaderCharacter(manager);
  CAiCommand* talker = const_cast<CAiCommand*>(CommandOfRecord(fx::kFixtureTalkerRecord));
  COfficer* officer = talker ? talker->GetOfficer() : nullptr;
  if (!c) return;
  if (!officer || !talker->character) {
    // Far from the field points the talker's troop has no character: the
    // leader goes back beside its home until it is there again.
    const COfficer* home = g_pOfficerTable ? g_pOfficerTable->Get(kTalkerOfficer) : nullptr;
    if (!home) return;
    c->m_position.x = c->m_groundPosition.x = home->homeX - kHarvestStandOff;
    c->m_position.z = c->m_groundPosition.z = home->homeZ;
    return;
  }
  CFieldEventQueue& queue = manager.GetQueue();
  if (!p.pairFlagAt) {
    p.pairFlagAt = frame;
    g_GameFlags.SetFlagFrom307(kPairFlag, 1);
    return;
  }
  const bool special = p.pairEndedAt != 0;
  if (special && !p.specialFlagAt) {
    p.specialFlagAt = frame;
    g_GameFlags.SetFlagFrom307(kSpecialFlag, 1);
    return;
  }
  u32& decidedAt = special ? p.specialDecidedAt : p.pairDecidedAt;
  u32& pressedAt = special ? p.specialPressedAt : p.pairPressedAt;
  if (!decidedAt) {
    if (pressedAt && queue.IsRunning()) {
      decidedAt = pressedAt;  // decide took the talk
    } else if (queue.IsRunning()) {
      // The barrage game's last boxes go first.
      if (frame % 4 == 0) PressDecide();
      return;
    }
  }
  if (!decidedAt) {
    const u64 talk = special ? kOfficerExtraSpecialTalk : kOfficerExtraPairTalk;
    if (!(officer->extraBits & talk)) return;  // the event has not run yet
    const orgl::S_FLOAT_VECTOR4 at = talker->character->m_position, f = c->m_facing;
    c->m_position.x = c->m_groundPosition.x = at.x - f.x * kHarvestStandOff;
    c->m_position.z = c->m_groundPosition.z = at.z - f.z * kHarvestStandOff;
    if (manager.GetInteraction().person != talker) return;
    if (frame % 4 != 0) return;
    (special ? p.bitsBeforeSpecial : p.bitsBeforePair) = officer->extraBits;
    pressedAt = frame;
    PressDecide();
    return;
  }
  if (!special) {
    // The first question is declined, the second taken.
    const bool decline = !p.declinedAt;
    if (decline ? AnswerNo(queue, frame, &p.promptText, &p.kindAsked)
                : AnswerYes(queue, frame, &p.promptText, &p.kindAsked)) {
      p.asked += p.askedAt != decidedAt;
      p.askedAt = decidedAt;
      return;
    }
    if (queue.IsRunning()) {
      if (frame % 4 == 0) PressDecide();
      return;
    }
    if (frame < decidedAt + 2) return;
    if (decline) {
      p.declinedAt = frame;
      p.bitsAfterDecline = officer->extraBits;
      p.pairDecidedAt = p.pairPressedAt = 0;  // decide beside it again
      return;
    }
    p.pairEndedAt = frame;
    p.bitsAfterPair = officer->extraBits;
    return;
  }
  if (queue.IsRunning()) {
    const FieldEventEntry& e = queue.GetCurrentEntry();
    if (p.specialKinds.empty() || p.specialKinds.back() != e.kind) p.specialKinds.push_back(e.kind);
    if (e.kind == 51) p.requestValue = e.args[0];
    if (frame % 4 == 0) PressDecide();
    return;
  }
  if (frame < decidedAt + 2) return;
  p.endedAt = frame;
  p.bitsAfterSpecial = officer->extraBits;
  p.requestIdAfter = g_BattleGlobals.requestId;
}

// The gift talk: after the talk point, the leader stands before a person
// of role 7 (gifts; the fixture's gift taker's person-index record) that
// the save marks as taking gifts, the stock
// holding a unit of the camp's material (its sell price lists it). As the
// field's target its caption is the gift caption; button 2 checks the
// stock for a giftable item and asks the gift talk (kind 9), which opens
// the gift page for that person (kind 10); the unit is given, and the
// person replies with its record's line for a plain gift. Then decide greets it (it has no greeting line): it is talked to,
// and as it takes gifts no "met" notice (kind 17) follows.
constexpr u16 kGiftRecord = fx::kFixtureGiftRecord;
constexpr u8 kGiftRole = 7;
constexpr i16 kGiftHome[2] = {40, 40};
constexpr u32 kGiftAfter = 2, kGiftPressEvery = 12;
struct S_GIFT_TALK {
  u32 lastPressAt = 0, presses = 0;
  std::string reply;  // the person's line after the gift
  u32 startAt = 0, pressedAt = 0, pageAt = 0, pageClosedAt = 0, decidedAt = 0, endedAt = 0;
  bool there = false;
  u32 captionTargeted = 0, giftFlag = 0;
  std::vector<u32> kinds;  // the kinds button 2's run took, in order
  u32 pageRows = 0, pageItem = ~0u;
  u32 stockBefore = 0, stockAfter = 0;
  u32 friendshipBefore = 0, friendshipAfter = 0;
  u64 bitsBeforeDecide = 0, bitsAfterDecide = 0;
  std::vector<u32> kindsAfterDecide;
};
S_GIFT_TALK g_giftTalk;

// As a player reads: a director's line once it has typed out, the queue's
// own boxes every fourth frame.
void PressThroughLines(CFieldEventManager& manager, u32 frame) {
  const CEventDirector* director = manager.Director();
  if (director && director->GetTalkState() == 1) {
    const CNoticeLayout& box = director->m_talkBox;
    if (box.textState == CNoticeLayout::kShown && !box.IsRevealing()) PressDecide();
  } else if (frame % 4 == 0) {
    PressDecide();
  }
}

void GiftTalk(S_GIFT_TALK& g, CFieldEventManager& manager, u32 frame, u32 startAt) {
  if (!startAt || g.endedAt || frame < startAt) return;
  CCharacter* c = LeaderCharacter(manager);
  CAiCommand* person = const_cast<CAiCommand*>(CommandOfRecord(kGiftRecord));
  if (!c) return;
  if (!person || !person->character) {
    // It stands far from the other places: the leader goes beside its home.
    c->m_position.x = c->m_groundPosition.x = kGiftHome[0] * 100.0f - kHarvestStandOff;
    c->m_position.z = c->m_groundPosition.z = kGiftHome[1] * 100.0f;
    return;
  }
  g.there = true;
  COfficer* officer = person->GetOfficer();
  S_WORLD_PERSON* record = g_WorldStateData.GetPerson(kGiftRecord);
  if (!g.startAt) {
    g.startAt = frame;
    // As a save that has it take gifts, with a unit of the camp's material.
    if (record) record->flags |= eWORLD_PERSON_FLAGGED;
    g_RosterData.AddItem(fx::kCampMaterial, 1);
    return;
  }
  CFieldEventQueue& queue = manager.GetQueue();
  if (!g.pressedAt) {
    const orgl::S_FLOAT_VECTOR4 at = person->character->m_position, f = c->m_facing;
    c->m_position.x = c->m_groundPosition.x = at.x - f.x * kHarvestStandOff;
    c->m_position.z = c->m_groundPosition.z = at.z - f.z * kHarvestStandOff;
    if (manager.GetInteraction().person != person || queue.IsRunning() || frame % 4 != 0) return;
    g.captionTargeted = manager.GetInteraction().caption;
    g.giftFlag = manager.GetInteraction().giftFlag;
    g.stockBefore = g_RosterData.GetItemCount(fx::kCampMaterial);
    g.friendshipBefore = record ? record->friendship : 0;
    g.pressedAt = frame;
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.pressed |= 0x2;  // button 2
    return;
  }
  IEventFieldPage* page = queue.IsPageOpen() ? queue.GetItemPage() : nullptr;
  const CEventDirector* director = manager.Director();
  if (g.pageAt && !page && g.reply.empty() && director && director->GetTalkState() == 1 && director->GetLineCount() > 0)
    g.reply = director->GetLine(0).text;
  if (!g.pageClosedAt) {
    if (queue.IsRunning()) {
      const u32 kind = queue.GetCurrentEntry().kind;
      if (g.kinds.empty() || g.kinds.back() != kind) g.kinds.push_back(kind);
    }
    if (page && page->RowCount() > 0 && !g.pageAt) {
      g.pageAt = frame;
      g.pageRows = page->RowCount();
      g.pageItem = page->SelectedItem();
      g.lastPressAt = frame;
    }
    // The cursor's row, one unit, the question's yes (left), answered: a
    // press each time the page has stood for kGiftPressEvery frames.
    if (g.pageAt && page && frame >= g.lastPressAt + kGiftPressEvery) {
      g.lastPressAt = frame;
      PadInput& pad = g_PadInput[0];
      pad.noDevice = 0;
      pad.pressed |= g.presses++ == 2 ? kUiButtonLeft : kUiButtonDecide;
    }
    if (g.pageAt && !page && !queue.IsRunning()) {
      g.pageClosedAt = frame;
      g.stockAfter = g_RosterData.GetItemCount(fx::kCampMaterial);
      g.friendshipAfter = record ? record->friendship : 0;
    } else if (queue.IsRunning() && !page) {
      PressThroughLines(manager, frame);  // the gift talk's lines before and after the page
    }
    if (frame > g.pressedAt + 600) g.endedAt = frame;  // no page: the road fails on what it saw
    return;
  }
  if (!g.decidedAt) {
    // The director gives the camera back after the gift's run first.
    if (queue.IsRunning() || manager.GetInteraction().person != person || frame % 4 != 0) return;
    if (director && (director->GetBlendState() != CEventDirector::kIdle || director->GetTalkState() != 0)) return;
    g.bitsBeforeDecide = officer->extraBits;
    g.decidedAt = frame;
    PressDecide();
    return;
  }
  if (queue.IsRunning()) {
    const u32 kind = queue.GetCurrentEntry().kind;
    if (g.kindsAfterDecide.empty() || g.kindsAfterDecide.back() != kind) g.kindsAfterDecide.push_back(kind);
    PressThroughLines(manager, frame);
    return;
  }
  if (frame < g.decidedAt + 2) return;
  g.bitsAfterDecide = officer->extraBits;
  g.endedAt = frame;
}

// The farewell names a glossary term: button 2 on it opens the glossary on
// the line's terms, button 1 there turns it to the talker's own term, and
// cancel closes it; the talk then goes on.
struct S_LINE_GLOSSARY {
  u32 pressedAt = 0, lineOpenAt = 0, speakerPressedAt = 0, speakerOpenAt = 0, closedAt = 0;
  i32 terms = -1, firstTerm = -2;
  std::string line;
  u32 lineSource = ~0u, lineCaption = ~0u, speakerSource = ~0u, speakerCaption = ~0u;
  bool readAfter = false;
};
S_LINE_GLOSSARY g_lineGlossary;

// True while the glossary takes the frame's keys.
bool LineGlossary(CFieldEventManager& manager, u32 frame) {
  S_LINE_GLOSSARY& g = g_lineGlossary;
  CEventDirector* director = manager.Director();
  if (!director || g.closedAt) return false;
  PadInput& pad = g_PadInput[0];
  const auto press = [&](u32 bits) {
    pad.noDevice = 0;
    pad.pressed |= bits;
  };
  if (!g.pressedAt) {
    const CNoticeLayout& box = director->m_talkBox;
    if (director->GetTalkState() != 1 || director->GetTermCount() <= 0 || box.textState != CNoticeLayout::kShown ||
        box.IsRevealing())
      return false;
    g.pressedAt = frame;
    g.terms = director->GetTermCount();
    g.firstTerm = director->GetTerms()[0];
    g.line = director->GetLine(director->GetCurrentLine()).text;
    press(0x2);
    return true;
  }
  const u32 source = director->GetGlossarySource();
  if (!g.lineOpenAt && source == CEventDirector::kGlossaryLineTerms &&
      manager.GetGlossaryCaption() != CFieldEventManager::kNoCaption) {
    g.lineOpenAt = frame;
    g.lineSource = source;
    g.lineCaption = manager.GetGlossaryCaption();
    g.readAfter = g.firstTerm >= 0 && glossary::IsRead(static_cast<u32>(g.firstTerm));
  }
  if (g.lineOpenAt && !g.speakerPressedAt && frame == g.lineOpenAt + 10) {
    g.speakerPressedAt = frame;
    press(0x1);
  }
  if (g.speakerPressedAt && !g.speakerOpenAt && source == CEventDirector::kGlossarySpeakerTerm &&
      frame > g.speakerPressedAt + 1) {
    g.speakerOpenAt = frame;
    g.speakerSource = source;
    g.speakerCaption = manager.GetGlossaryCaption();
  }
  if (g.speakerOpenAt && frame == g.speakerOpenAt + 10) {
    g.closedAt = frame;
    press(kUiButtonCancel);
  }
  return frame < g.pressedAt + 200;  // a hang guard: the talk goes on after it
}

// The second walker (person-index record kFixturePatrolRecord, officer
// kPatrolOfficer): its home off the others' reach, two patrol points the
// start-up action 139 gives it (mode 2: once, then back from home), its
// idle-action set's stand.
constexpr u16 kPatrolOfficer = 3;
constexpr i16 kPatrolHome[2] = {14, 6};
constexpr u16 kPatrolPoints[2][2] = {{21, 6}, {21, 13}};  // units of 100, past the arrival radius apart
// No wait at a point: a patrol wait that runs out puts a patrol officer
// back at its home.
constexpr u16 kPatrolWaitSeconds = 0;
constexpr f32 kPatrolReach = 350.0f;  // the AI's arrival radius on foot (300) and a step
struct S_PATROL_RUN {
  bool there = false;
  bool patrols = false;
  u32 walkerFrames = 0;
  // The first frame the idle action ran, and the officer's idle-action wait
  // on the frame after its request.
  u32 idleAt = 0;
  f32 idleWait = -1.0f;
  // The points the character came within reach of, in visit order, and
  // the officer's patrol indexes as they changed.
  std::vector<u32> reachedPoints;
  std::vector<i32> indexes;
  bool leftHome = false;
  // Past the last point: faded out (both fade channels at 0), then the
  // frame it stood at its home again, its facing there and its fade channel.
  bool fadedOut = false;
  u32 homeAgainAt = 0;
  orgl::S_FLOAT_VECTOR4 facingAtHome{};
  bool fadingIn = false;
};
S_PATROL_RUN g_patrol;

// The keeper (person-index record kFixtureKeeperRecord), far from the
// others: the actions it ran in order, and its troop's patrol wait on the
// frame a queued action started.
constexpr i16 kKeeperHome[2] = {6, 14};
struct S_KEEPER_RUN {
  bool keeper = false;
  std::vector<u32> actions;
  f32 waitAfterQueued = -1.0f;
};
S_KEEPER_RUN g_keeper;

void WatchKeeper(S_KEEPER_RUN& k) {
  const CAiCommand* command = CommandOfRecord(fx::kFixtureKeeperRecord);
  if (!command || !command->character || !command->troop) return;
  k.keeper = k.keeper || dynamic_cast<const CAiStateFieldKeeper*>(command->state) != nullptr;
  const ActionRecord* action = command->character->m_action.CurrentAction();
  if (!action || (!k.actions.empty() && k.actions.back() == action->id)) return;
  k.actions.push_back(action->id);
  if (action->id > fx::kFixtureKeeperFirstAction && k.waitAfterQueued < 0.0f) k.waitAfterQueued = command->troop->patrolWait;
}

// The posted character (person-index record kFixturePostedRecord), placed
// between the field's sites, away from the five named troops the
// activation admits near home (its own would push the walker out), with a
// stage prop of kind 14 a few metres off; a second after it first shows:
// its officer's home and where it stands, what its hands hold (the
// attachment list's class, its two objects' models and joints), where the
// objects are drawn against the joints they hang from, and its action;
// and every action it ran.
constexpr i16 kPostedHome[2] = {135, 135};
constexpr f32 kPostedProp[2] = {13800.0f, 13700.0f};
constexpr u32 kPostedLookFrame = 30;
struct S_POSTED_RUN {
  bool posted = false;
  u32 frames = 0;  // seen in
  orgl::S_FLOAT_VECTOR4 home{}, at{}, facing{};
  bool seen = false;
  u16 heldClass = 0xFFFF;
  i16 models[2] = {-1, -1}, joints[2] = {-1, -1};
  u32 drawnBits[2] = {}, partMasks[2] = {};
  f32 bodyGap = -1.0f, slotGap = -1.0f;  // root against the joint it hangs from
  f32 heldScale = 0.0f, bodyScale = 0.0f;  // slot 0's joint 0 and the body's, row length
  u32 actionAtLook = 0;
  i8 overrideState = 0;  // slot 0's cached placement override, 0: none
  f32 heldAlpha = 0.0f, bodyAlpha = 0.0f;
  u32 heldFaded = 0;
  std::vector<u32> actions;
};
S_POSTED_RUN g_posted;

f32 TranslationGap(const orgl::S_FLOAT_MATRIX44& a, const orgl::S_FLOAT_MATRIX44& b) {
  return std::hypot(a.m[3][0] - b.m[3][0], a.m[3][1] - b.m[3][1], a.m[3][2] - b.m[3][2]);
}

void WatchPosted(S_POSTED_RUN& r) {
  const CAiCommand* command = CommandOfRecord(fx::kFixturePostedRecord);
  if (!command || !command->character) return;
  const CCharacter* c = command->character;
  r.posted = r.posted || dynamic_cast<const CAiStateFieldPost*>(command->state) != nullptr;
  if (const ActionRecord* action = c->m_action.CurrentAction();
      action && (r.actions.empty() || r.actions.back() != action->id))
    r.actions.push_back(action->id);
  // The look: a second after it was first seen.
  if (++r.frames != kPostedLookFrame) return;
  if (const COfficer* o = command->GetOfficer()) r.home = {o->homeX, 0.0f, o->homeZ, 1.0f};
  r.at = c->m_position;
  r.facing = c->m_facing;
  r.seen = true;
  if (const ActionRecord* action = c->m_action.CurrentAction()) r.actionAtLook = action->id;
  const CAttachmentList& list = c->m_attachments;
  if (!list.FindBySlot(0)) return;
  r.heldClass = list.classId;
  const CVisualObject* objects[2] = {list.FindBySlot(0), list.FindBySlot(1)};
  for (u32 k = 0; k < 2; ++k) {
    const CVisualObject* o = objects[k];
    if (!o || !o->descriptor || !o->modelSet) continue;
    r.models[k] = o->modelId;
    r.joints[k] = o->descriptor->joint;
    r.drawnBits[k] = o->modelSet->flags & kModelSetDrawn;
    r.partMasks[k] = o->modelSet->DrawBlock().partMask;
  }
  if (objects[0]->override) r.overrideState = objects[0]->override->stateId;
  const CCharaModelSet* body = c->GetModel();
  const CCharaModelSet* held = objects[0] ? objects[0]->modelSet : nullptr;
  if (body && held) {
    r.heldAlpha = held->DrawBlock().colour[0].w;
    r.bodyAlpha = body->DrawBlock().colour[0].w;
    r.heldFaded = held->DrawBlock().state & (ViewFaded(0) | ViewFaded(1));
  }
  const CCharaModelSet* onHeld = objects[1] ? objects[1]->modelSet : nullptr;
  const i32 bodyJoint = c->m_bodyVisual.GetSkeletonJoint(0);
  if (body && held && body->poseView.jointMatrices && bodyJoint >= 0) {
    const orgl::S_FLOAT_MATRIX44& j = body->poseView.jointMatrices[bodyJoint];
    r.bodyGap = TranslationGap(held->DrawBlock().root, j);
    r.bodyScale = std::hypot(j.m[0][0], j.m[0][1], j.m[0][2]);
  }
  const i32 heldJoint = objects[0]->GetSkeletonJoint(0);
  if (held && onHeld && held->poseView.jointMatrices && heldJoint >= 0) {
    const orgl::S_FLOAT_MATRIX44& j = held->poseView.jointMatrices[heldJoint];
    r.slotGap = TranslationGap(onHeld->DrawBlock().root, j);
    r.heldScale = std::hypot(j.m[0][0], j.m[0][1], j.m[0][2]);
  }
}

void WatchPatrol(S_PATROL_RUN& p, u32 frame) {
  const CAiCommand* command = CommandOfRecord(fx::kFixturePatrolRecord);
  const COfficer* o = command ? command->GetOfficer() : nullptr;
  if (!o || !command->character) return;
  p.there = true;
  p.patrols = (o->extraBits & kOfficerExtraPatrols) != 0;
  if (dynamic_cast<const CAiStateFieldWalker*>(command->state)) ++p.walkerFrames;
  const CCharacter* c = command->character;
  const ActionRecord* action = c->m_action.CurrentAction();
  if (!p.idleAt && action && action->id == fx::kFixtureIdleAction) p.idleAt = frame;
  if (p.idleAt && p.idleWait < 0.0f && frame == p.idleAt + 1) p.idleWait = o->idleActionWait;
  if (p.indexes.empty() || p.indexes.back() != o->patrolIndex) p.indexes.push_back(o->patrolIndex);
  const orgl::S_FLOAT_VECTOR4 at = c->m_position;
  if (std::hypot(at.x - kPatrolHome[0] * 100.0f, at.z - kPatrolHome[1] * 100.0f) > kPatrolReach) p.leftHome = true;
  const CCharaModelSet* model = c->GetModel();
  const bool pastLast = p.reachedPoints.size() >= 2;
  if (pastLast && model && model->fadeA[0] < 1e-5f && model->fadeA[1] < 1e-5f) p.fadedOut = true;
  if (p.fadedOut && !p.homeAgainAt &&
      std::hypot(at.x - kPatrolHome[0] * 100.0f, at.z - kPatrolHome[1] * 100.0f) < 1.0f) {
    p.homeAgainAt = frame;
    p.facingAtHome = c->m_facing;
    p.fadingIn = model && (model->flags & kModelSetFadeARises);
  }
  for (u32 k = 0; k < 2; ++k) {
    const bool near = std::hypot(at.x - kPatrolPoints[k][0] * 100.0f, at.z - kPatrolPoints[k][1] * 100.0f) < kPatrolReach;
    const u32 last = p.reachedPoints.empty() ? ~0u : p.reachedPoints.back();
    if (near && last != k) p.reachedPoints.push_back(k);
  }
}

void TalkToTheEndFrame() {
  S_TALK_END_RUN& r = g_end;
  const u32 frame = ++r.battleFrames;
  g_run.battleFrames = frame;  // the title leg reads it
  CFieldEventManager* manager = dynamic_cast<CFieldEventManager*>(g_pFieldEventManager);
  if (!manager) return;
  WatchPatrol(g_patrol, frame);
  WatchKeeper(g_keeper);
  WatchPosted(g_posted);
  NoteNotices(r.notices, *manager, frame);
  NoteLaterNotices(r.later, *manager, frame);
  Harvest(r.harvest, *manager, frame, r.later.endedAt ? r.later.endedAt + kHarvestAfter : 0);
  ShellGame(r.shell, *manager, frame, r.harvest.endedAt ? r.harvest.endedAt + kShellAfter : 0);
  Fish(r.fish, *manager, frame, r.shell.endedAt ? r.shell.endedAt + kFishAfter : 0);
  Sow(r.sow, *manager, frame, r.fish.endedAt ? r.fish.endedAt + kSowAfter : 0);
  PairThenSpecialTalk(g_pair, *manager, frame, r.sow.endedAt ? r.sow.endedAt + kPairAfter : 0);
  TalkAtPoint(g_talkPoint, *manager, frame, g_pair.endedAt ? g_pair.endedAt + kTalkPointAfter : 0);
  GiftTalk(g_giftTalk, *manager, frame, g_talkPoint.endedAt ? g_talkPoint.endedAt + kGiftAfter : 0);
  const bool over = g_giftTalk.endedAt && frame == g_giftTalk.endedAt + kLeaveAfter;
  if (!r.leftAt && (over || frame == kEndAt)) {
    r.leftAt = frame;
    S_SEQUENCE_REQUEST request{};
    request.type = 1;
    ASSERT_TRUE(RequestSequence(request));
  }
  // The director gives the camera back after the queue's run; the talk
  // waits for it.
  const CEventDirector* returning = manager->Director();
  if (!r.decideAt && r.notices.endedAt && returning && returning->GetBlendState() == CEventDirector::kIdle)
    r.decideAt = frame + kDecideAfter;
  if (!r.decideAt) return;
  if (frame == r.decideAt) PressDecide();
  const CEventDirector* director = manager->Director();
  if (director && director->GetTalkState() == 1 && director->GetLineCount() > 0) {
    r.lineShown = true;
    r.linesShown = std::max(r.linesShown, static_cast<u32>(director->GetCurrentLine() + 1));
  }
  const CFieldEventQueue& queue = manager->GetQueue();
  // As a player reads: a director's line is decided once it has typed out;
  // the queue's own boxes are decided every fourth frame.
  const bool glossary = frame > r.decideAt && LineGlossary(*manager, frame);
  if (!glossary && frame > r.decideAt && !r.secondTalkEndedAt && frame < kEndAt && queue.IsRunning()) {
    if (director && director->GetTalkState() == 1) {
      const CNoticeLayout& box = director->m_talkBox;
      if (box.textState == CNoticeLayout::kShown && !box.IsRevealing()) PressDecide();
    } else if (frame % 4 == 0) {
      PressDecide();
    }
  }
  CAiCommand* talker = const_cast<CAiCommand*>(CommandOfRecord(fx::kFixtureTalkerRecord));
  if (r.lineShown && !r.talkEndedAt && TalkOver(*manager)) {
    r.talkEndedAt = frame;
    r.heldAtEnd = SequenceHolds();
    r.directorLinesAtEnd = director ? director->GetLineCount() : -1;
    r.talkStateAtEnd = director ? director->GetTalkState() : 99;
  }
  if (!talker) return;
  if (r.talkEndedAt && !r.escortFlagAt && frame > r.talkEndedAt + 5) {
    r.escortFlagAt = frame;
    r.moveModeBeforeEscort = talker->GetOfficer()->moveMode;
    g_GameFlags.SetFlagFrom307(kEscortFlag, 1);
  }
  if (r.escortFlagAt && !r.talkFlagAt && frame == r.escortFlagAt + 30) {
    r.moveModeAfterEscort = talker->GetOfficer()->moveMode;
    r.escortIsTalker = manager->GetEscortCommand() == talker;
    r.talkFlagAt = frame;
    r.partnerAtTalkFlag = manager->GetTalkPartnerChara();
    r.talkerChara = ClampCharacterIndex(talker->GetOfficer()->person);
    g_GameFlags.SetFlagFrom307(kTalkFlag, 1);
  }
  if (r.talkFlagAt && queue.IsRunning() && queue.GetCurrentEntry().kind == 21) {
    const FieldEventEntry& e = queue.GetCurrentEntry();
    r.kind21FromLeaderToTalker = e.first == manager->GetPlayerCommand() && e.second == talker;
    r.kind21MessageShown = r.kind21MessageShown || queue.IsBoxOpen();
  }
  if (r.kind21FromLeaderToTalker && !r.secondTalkEndedAt && TalkOver(*manager)) {
    r.secondTalkEndedAt = frame;
    r.heldAfterSecond = SequenceHolds();
  }
  if (r.secondTalkEndedAt && !r.later.flagAt && frame == r.secondTalkEndedAt + kLaterAfter) {
    const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    r.later.flagAt = frame;
    r.later.menuOpenAtFlag = menu && menu->IsOpen();
    r.later.stockBefore = g_RosterData.GetItemCount(fx::kFixtureFoundItem);
    g_GameFlags.SetFlagFrom307(kLaterFlag, 1);
  }
}

TEST_F(FieldTalk, DecideThroughTheTalkEndsItAndActionHomeOrTalkTalksToTheHeldEscort) {
  g_end = {};
  g_lineGlossary = {};
  g_pair = {};
  g_talkPoint = {};
  g_giftTalk = {};
  g_patrol = {};
  g_keeper = {};
  g_posted = {};
  g_run = {};
  g_confirm = {};
  g_title = {};
  g_frames = 0;
  g_battleFrame = TalkToTheEndFrame;
  damage_ = [](const std::string& folder) {
    constexpr i16 kHomeOrTalk = 148 - 111, kGameFlag = 77 - 65;
    fx::FixtureEventFileExtras extras;
    const auto onFlag = [](u16 flag, u16 p1) {
      return fx::BattleEventSpec{.kind = 0,
                                 .flags = 0,
                                 .conditions = {{.id = kGameFlag, .p = {flag, 1}}},
                                 .actions = {{.id = kHomeOrTalk, .p = {fx::kFixtureTalkerRecord, p1}}}};
    };
    constexpr i16 kGiveItem = 130 - 111, kEntryChange = 98 - 111, kTakeItem = 137 - 111, kLeaderShot = 149 - 111;
    constexpr u16 kThroughTheField = 1, kBegun = 2;
    const u16 item = static_cast<u16>(fx::kFixtureFoundItem);
    const fx::BattleEventSpec notices{
        .kind = 0,
        .flags = 0,
        .conditions = {{.id = kGameFlag, .p = {kNoticeFlag, 1}}},
        .actions = {{.id = kGiveItem, .p = {item, kFoundCount, kThroughTheField}},
                    {.id = kEntryChange, .p = {static_cast<u16>(fx::kFixtureStartedEntry), kBegun}},
                    {.id = kEntryChange, .p = {static_cast<u16>(fx::kFixtureAwardEntry), kBegun}},
                    {.id = kTakeItem, .p = {item, kHandedCount, kThroughTheField}},
                    {.id = kLeaderShot,
                     .p = {kShotTarget[0], kShotTarget[1], kShotTarget[2], kShotEye[0], kShotEye[1], kShotEye[2],
                           kShotFrames, kHoldFrames, 0}}}};
    const fx::BattleEventSpec later{
        .kind = 0,
        .flags = 0,
        .conditions = {{.id = kGameFlag, .p = {kLaterFlag, 1}}},
        .actions = {{.id = kEntryChange, .p = {static_cast<u16>(fx::kFixtureStartedEntry), kDone}},
                    {.id = kEntryChange, .p = {static_cast<u16>(fx::kFixtureAwardEntry), kFinished}},
                    {.id = kGiveItem, .p = {item, kLaterCount, kThroughTheField}}}};
    constexpr i16 kPairTalk = 152 - 111, kSpecialTalk = 136 - 111;
    constexpr u16 kTalker = kTalkerOfficer, kNone = 0, kGiven = 1;
    const fx::BattleEventSpec pair{.kind = 0,
                                   .flags = 0,
                                   .conditions = {{.id = kGameFlag, .p = {kPairFlag, 1}}},
                                   .actions = {{.id = kPairTalk, .p = {kTalker, kNone, 0, kPairQuestion, kNone}}}};
    const fx::BattleEventSpec special{
        .kind = 0,
        .flags = 0,
        .conditions = {{.id = kGameFlag, .p = {kSpecialFlag, 1}}},
        .actions = {{.id = kSpecialTalk, .p = {kTalker, kSpecialValue, kGiven, kSpecialGreeting, kNone}}}};
    constexpr i16 kPatrol = 139 - 111;
    constexpr u16 kOnce = 2;
    const auto& pp = kPatrolPoints;
    const fx::BattleEventSpec patrol{
        .kind = 0,
        .flags = 1,  // at start-up
        .conditions = {},
        .actions = {{.id = kPatrol, .p = {kPatrolOfficer, kOnce, pp[0][0], pp[0][1], pp[1][0], pp[1][1], 0, 0, 0, 0}}}};
    extras.events = {onFlag(kEscortFlag, 0), onFlag(kTalkFlag, 1), notices, later, pair, special, patrol};
    extras.persons = {{.record = fx::kFixturePatrolRecord,
                       .x = kPatrolHome[0],
                       .z = kPatrolHome[1],
                       .patrolWait = kPatrolWaitSeconds,
                       .idleActionSet = fx::kFixtureIdleActionSet},
                      {.record = fx::kFixtureKeeperRecord, .x = kKeeperHome[0], .z = kKeeperHome[1]},
                      {.record = fx::kFixturePostedRecord, .x = kPostedHome[0], .z = kPostedHome[1]},
                      {.record = kGiftRecord, .x = kGiftHome[0], .z = kGiftHome[1], .voiceKind = kGiftRole}};
    // The harvest spot: the field point on its own kind-13 part (beyond the
    // player's start-part reach), its site a producing harvest spot.
    // The shell game's placement likewise, on a part of its own.
    extras.fieldPoints = {{.x = kHarvestPoint[0], .z = kHarvestPoint[1], .site = kHarvestSite, .enabled = 1},
                          {.x = kShellPoint[0], .z = kShellPoint[1], .site = kShellSite, .enabled = 1},
                          {.x = kSowPoint[0], .z = kSowPoint[1], .site = kSowSite, .enabled = 1},
                          {.x = kFishPoint[0], .z = kFishPoint[1], .site = kFishSite, .enabled = 1},
                          {.x = kTalkPoint[0], .z = kTalkPoint[1], .site = kTalkSite, .enabled = 1}};
    fx::FixtureBattleStageOptions stage;
    stage.startParts = {{kHarvestPoint[0] * 100.0f, kHarvestPoint[1] * 100.0f},
                        {kShellPoint[0] * 100.0f, kShellPoint[1] * 100.0f},
                        {kSowPoint[0] * 100.0f, kSowPoint[1] * 100.0f},
                        {kFishPoint[0] * 100.0f, kFishPoint[1] * 100.0f},
                        {kTalkPoint[0] * 100.0f, kTalkPoint[1] * 100.0f}};
    stage.kindObjects = {{.classIndex = fx::kFixtureApproachClass, .x = kPostedProp[0], .z = kPostedProp[1],
                          .halfWidth = 50.0f, .height = 100.0f}};
    std::vector<u8> sites(CWorldSiteTable::kSiteOffset + kWorldSiteCount * sizeof(S_WORLD_SITE_RECORD), 0);
    for (const auto& [site, siteClass] :
         {std::pair{kHarvestSite, kHarvestKind}, std::pair{kShellSite, kPlacementClass},
          std::pair{kSowSite, kHarvestKind}, std::pair{kFishSite, kFishingClass},
          std::pair{kTalkSite, kTalkClass}}) {
      const size_t at = CWorldSiteTable::kSiteOffset + site * sizeof(S_WORLD_SITE_RECORD);
      sites[at + offsetof(S_WORLD_SITE_RECORD, siteClass)] = siteClass;
      sites[at + offsetof(S_WORLD_SITE_RECORD, productionKind)] = 1;
    }
    return fx::ReplaceLinkDataFile(folder, fx::kFixtureStoryEventFile, fx::FixtureStoryEventFile(extras)) &&
           fx::ReplaceLinkDataFile(folder, GetStageFileId(fx::kFixtureBattleStage, 0),
                                   fx::WriteStageFile(fx::BuildFixtureBattleStageObjects(stage))) &&
           fx::ReplaceLinkDataFile(folder, 7488, sites);
  };
  const S_RUN run = RunFixtureNominal(dir_.File("documents"), nullptr, ScriptFrame);
  damage_ = nullptr;
  g_confirm.Release();

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_title.decided) << "the title was reached " << run.err;
  const S_TALK_END_RUN& r = g_end;
  ASSERT_GT(r.leftAt, 0u) << run.err;
  ASSERT_GE(r.battleFrames, r.leftAt) << run.err;
  // The notices: the item found names itself and its count and goes into
  // the stock; not known before, its info page comes up.
  const S_NOTICES& n = r.notices;
  ASSERT_GT(n.endedAt, 0u) << "the notices never ended (found \"" << n.foundText << "\", info " << n.infoItem
                           << ", entry " << n.entryShown << ", award " << n.awardShown << ", handed \""
                           << n.handedText << "\")";
  EXPECT_EQ(n.stockBefore, 0u);
  EXPECT_NE(n.foundText.find(fx::kFixtureFoundItemName), std::string::npos) << n.foundText;
  EXPECT_NE(n.foundText.find("x3."), std::string::npos) << n.foundText;
  EXPECT_EQ(n.infoItem, static_cast<i32>(fx::kFixtureFoundItem));
  EXPECT_EQ(n.infoMode, 1u);
  EXPECT_EQ(n.stockAtInfo, kFoundCount);
  // The started entry begun shows on the entry page, the award entry on the
  // award page, each in state 2.
  EXPECT_EQ(n.entryShown, static_cast<i32>(fx::kFixtureStartedEntry));
  EXPECT_EQ(n.entryKind, 2u);
  EXPECT_EQ(n.entryStateShown, 2u);
  EXPECT_EQ(n.awardShown, static_cast<i32>(fx::kFixtureAwardEntry));
  EXPECT_EQ(n.awardKind, 2u);
  EXPECT_EQ(n.awardStateShown, 2u);
  EXPECT_TRUE(n.entryPageBeforeAward);
  // Part of the item handed over: named with its count, off the stock.
  EXPECT_EQ(n.handedText, std::string("Handed over ") + fx::kFixtureFoundItemName + " x1.");
  EXPECT_EQ(n.stockAfter, kFoundCount - kHandedCount);
  // The leader's shot: the director took the camera to the shot's eye, then
  // held it.
  EXPECT_GE(n.shotEyeMiss, 0.0f);
  EXPECT_LT(n.shotEyeMiss, 1.0f) << "the camera never reached the shot's eye";
  EXPECT_TRUE(n.shotHeld);
  // Then the talk: the greeting and the farewell played, and decide ended it: the
  // director's lines gone, its talk state back to 0, the events' hold off.
  ASSERT_TRUE(r.lineShown) << "the director showed the greeting";
  ASSERT_GT(r.talkEndedAt, 0u) << "the talk never ended (lines seen " << r.linesShown << ")";
  EXPECT_LT(r.talkEndedAt, r.decideAt + kTalkFrames);
  EXPECT_EQ(r.directorLinesAtEnd, 0);
  EXPECT_EQ(r.talkStateAtEnd, 0u);
  EXPECT_FALSE(r.heldAtEnd) << "sequence bit 20 still holds the battle's events";
  // Button 2 on the farewell opened the glossary on its term (row 2, whose
  // chain of the folder's empty tip records ends at term 0): caption 139
  // (a speaker term and one line term), the term read; button 1 there
  // turned it to the talker's own term (caption 145); cancel closed it and
  // the talk went on to its end.
  const S_LINE_GLOSSARY& lg = g_lineGlossary;
  ASSERT_GT(lg.pressedAt, 0u) << "no line of the talk named a glossary term";
  EXPECT_EQ(lg.line, fx::kFixtureFarewellText);
  EXPECT_EQ(lg.terms, 1);
  EXPECT_EQ(lg.firstTerm, 0);
  ASSERT_GT(lg.lineOpenAt, 0u) << "button 2 opened no glossary";
  EXPECT_EQ(lg.lineSource, CEventDirector::kGlossaryLineTerms);
  EXPECT_EQ(lg.lineCaption, 139u);
  EXPECT_TRUE(lg.readAfter);
  ASSERT_GT(lg.speakerOpenAt, 0u) << "button 1 did not turn the glossary to the speaker's term";
  EXPECT_EQ(lg.speakerSource, CEventDirector::kGlossarySpeakerTerm);
  EXPECT_EQ(lg.speakerCaption, 145u);
  EXPECT_GT(lg.closedAt, 0u);
  // The battle's events run again: the escort event started the escort.
  ASSERT_GT(r.escortFlagAt, 0u);
  EXPECT_NE(r.moveModeBeforeEscort, CFieldEventManager::kEscortMoveMode);
  EXPECT_EQ(r.moveModeAfterEscort, CFieldEventManager::kEscortMoveMode);
  EXPECT_TRUE(r.escortIsTalker);
  // Action 148's talk branch: the partner is the talker, the leader talks
  // to the held escort (kind 21), its message shows and is decided away.
  ASSERT_GT(r.talkFlagAt, 0u);
  EXPECT_EQ(r.partnerAtTalkFlag, r.talkerChara);
  EXPECT_NE(r.talkerChara, 70u);
  EXPECT_TRUE(r.kind21FromLeaderToTalker) << "no kind 21 from the leader to the talker";
  EXPECT_TRUE(r.kind21MessageShown);
  EXPECT_GT(r.secondTalkEndedAt, 0u) << "the talk's message never ended";
  EXPECT_FALSE(r.heldAfterSecond);
  // The talk closed the field menu; the battle opened it again, and the
  // later notices showed on it and ended: the entry done on its page with
  // its state, the award entry's finish named, more of the item found and
  // in the stock.
  const S_LATER_NOTICES& l = r.later;
  EXPECT_TRUE(l.menuClosedInTalk);
  EXPECT_TRUE(l.menuOpenAtFlag) << "the field menu stayed closed after the talk";
  ASSERT_GT(l.flagAt, 0u);
  ASSERT_GT(l.endedAt, 0u) << "the later notices never ended (entry " << l.entryShown << ", finished \""
                           << l.finishedText << "\", found \"" << l.foundText << "\")";
  EXPECT_EQ(l.entryShown, static_cast<i32>(fx::kFixtureStartedEntry));
  EXPECT_EQ(l.entryKind, kDone);
  EXPECT_EQ(l.entryStateShown, kDone);
  EXPECT_EQ(l.finishedText, std::string("Award finished: ") + fx::kFixtureAwardEntryName + ".");
  EXPECT_EQ(l.awardStateAfter, kFinished);
  EXPECT_NE(l.foundText.find(fx::kFixtureFoundItemName), std::string::npos) << l.foundText;
  EXPECT_NE(l.foundText.find("x2."), std::string::npos) << l.foundText;
  EXPECT_EQ(l.stockBefore, kFoundCount - kHandedCount);
  EXPECT_EQ(l.stockAfter, kFoundCount - kHandedCount + kLaterCount);
  // The harvest: the spot in front of the leader became the target, decide
  // asked whether to gather the grown crop, and yes gathered it.
  const S_HARVEST& h = r.harvest;
  ASSERT_GT(h.standAt, 0u);
  EXPECT_EQ(h.early, 2u) << "decide before the crop grew (\"" << h.earlyTexts[0] << "\")";
  EXPECT_EQ(h.earlyKinds[0], 7u);
  EXPECT_EQ(h.earlyTexts[0], fx::kFixtureNothingToSowText);
  EXPECT_EQ(h.earlyKinds[1], 7u);
  EXPECT_EQ(h.earlyTexts[1], fx::kFixtureStillGrowingText);
  ASSERT_GT(h.targetedAt, 0u) << "the harvest spot never became the field's target";
  EXPECT_EQ(h.targetSite, kHarvestSite);
  ASSERT_GT(h.endedAt, 0u) << "the harvest never ended (asked \"" << h.promptText << "\")";
  EXPECT_EQ(h.kindAsked, 29u);
  EXPECT_EQ(h.promptText, fx::kFixtureHarvestQuestion);
  EXPECT_EQ(h.playsAfter, h.playsBefore + 1);
  EXPECT_EQ(h.firstStateAfter, 0u);
  EXPECT_EQ(h.secondStateAfter, 0u);
  ASSERT_GE(h.gatheredItem, 0) << "the grown crop gave no item";
  EXPECT_EQ(h.infoShown, h.gatheredItem);
  EXPECT_GT(h.gatheredStock, 0u);
  // The shell game: the placement became the target, decide asked whether
  // to play, and yes played the story's shell game on the place's level;
  // the picked cover's prize went into the stock and nothing else did.
  const S_SHELL& g = r.shell;
  ASSERT_GT(g.standAt, 0u);
  ASSERT_GT(g.targetedAt, 0u) << "the placement never became the field's target";
  EXPECT_EQ(g.targetSite, kShellSite);
  EXPECT_EQ(g.kindAsked, 33u);
  EXPECT_EQ(g.promptText, fx::kFixtureShellGameQuestion);
  ASSERT_GT(g.gameAt, 0u) << "the shell game never started";
  ASSERT_GT(g.endedAt, 0u) << "the shell game never ended";
  ASSERT_TRUE(g.done);
  EXPECT_EQ(g.level, kShellLevel);
  EXPECT_TRUE(g.cameraTaken) << "the game never drove the view";
  ASSERT_LT(g.choice, 3u);
  ASSERT_LT(g.swapIndex, 3u);
  const u32 prize = field_kinds::Game2PrizeAt(g.choice, g.swapIndex);
  EXPECT_EQ(g.noticeItem, kShellPrizes[prize]);
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g.stockAfter[i], g.stockBefore[i] + (i == prize ? 1u : 0u));
    EXPECT_EQ(g.slotsAfter[i], 255u) << "the site's prizes are gone";
  }
  EXPECT_EQ(g.playsAfter, g.playsBefore + 1);
  EXPECT_EQ(g.firstStateAfter, 0u);
  EXPECT_EQ(g.secondStateAfter, 0u);
  // Fishing: the spot became the target, decide started the fishing and
  // its bait page (the use-limit item first, the bait below it), Down
  // reached the bait and decide cast it; the pull after the bite caught
  // the fish: into the stock and named, the play counted.
  const S_FISH& f = r.fish;
  ASSERT_GT(f.standAt, 0u);
  ASSERT_GT(f.targetedAt, 0u) << "the fishing spot never became the field's target";
  EXPECT_EQ(f.targetSite, kFishSite);
  EXPECT_EQ(f.kindStarted, 24u);
  ASSERT_GT(f.pageAt, 0u) << "the bait page never came up";
  EXPECT_EQ(f.pageRows, 2u);
  EXPECT_EQ(f.firstRowItem, 102);
  EXPECT_EQ(f.baitRowItem, static_cast<i32>(fx::kFixtureBaitItem)) << "Down left the cursor on the first row";
  ASSERT_GT(f.gameAt, 0u) << "the fishing never started";
  ASSERT_GT(f.biteAt, 0u) << "no fish bit";
  ASSERT_GT(f.endedAt, 0u) << "the fishing never ended";
  EXPECT_TRUE(f.result == kFishingHooked || f.result == kFishingPerfect) << f.result;
  ASSERT_GE(f.fishItem, 0) << "the spot gave no fish";
  EXPECT_EQ(f.noticeItem, f.fishItem) << "the caught fish was not named";
  EXPECT_EQ(f.fishAfter, f.fishBefore + (f.result == kFishingPerfect ? 2u : 1u));
  EXPECT_EQ(f.infoShown, f.fishItem) << "the catch's info page never came up";
  EXPECT_EQ(f.baitAfter, f.baitBefore - 1);
  EXPECT_EQ(f.playsAfter, f.playsBefore + 1);
  // The barrage game: decide at the empty spot opened its page, the seed
  // was sown (one off the stock, the crop growing) and the story's barrage
  // game played on it, its presses speeding the leader's motion up.
  const S_SOW& w = r.sow;
  ASSERT_GT(w.standAt, 0u);
  EXPECT_EQ(w.kindStarted, 27u) << "decide at the empty spot opened no page";
  EXPECT_EQ(w.place, kSowSite);
  ASSERT_GT(w.gameAt, 0u) << "the barrage game never started";
  ASSERT_GT(w.endedAt, 0u);
  EXPECT_EQ(w.gameItem, static_cast<i32>(fx::kFixtureSeedItem));
  EXPECT_EQ(w.seedsAfter, kSeeds - 1);
  EXPECT_NE(w.firstStateAfter, 0u) << "nothing was sown";
  EXPECT_EQ(w.secondStateAfter, 0u) << "the crop grows";
  EXPECT_GT(w.fastestMotion, 1.0f) << "the presses never sped the leader up";
  // The leader readied, fired while pressed, finished and stood after it;
  // the game showed the first rank's lines and left the spot that rank's
  // level (4 less the rank).
  const std::vector<u16> played(w.actions.begin(), w.actions.end());
  auto at = [&played](u16 action) { return std::find(played.begin(), played.end(), action) - played.begin(); };
  ASSERT_LT(at(1665), static_cast<std::ptrdiff_t>(played.size())) << "the leader never stood after the finish";
  EXPECT_LT(at(1661), at(1663));
  EXPECT_LT(at(1663), at(1665));
  const std::string rankLines =
      fx::FixtureTextOf(kMenuBank, kRankList, 118 + kBarrageFirstRank) + " " +
      fx::FixtureTextOf(kMenuBank, kRankList, 123 + kBarrageFirstRank);
  EXPECT_NE(std::find(w.shown.begin(), w.shown.end(), rankLines), w.shown.end())
      << "the rank shown: " << (w.shown.empty() ? std::string("none") : w.shown.back());
  EXPECT_EQ(w.levelAfter, 4u - kBarrageFirstRank);
  // The pair talk: decide beside the talker asked its question (kind 8)
  // and yes marked it talked to.
  const S_PAIR_TALK& p = g_pair;
  ASSERT_GT(p.pairDecidedAt, 0u) << "the talker never became the field's target for its pair talk ";
  ASSERT_GT(p.pairEndedAt, 0u);
  EXPECT_NE(p.bitsBeforePair & kOfficerExtraPairTalk, 0u);
  EXPECT_EQ(p.bitsBeforePair & kOfficerExtraTalked, 0u);
  EXPECT_EQ(p.kindAsked, 8u) << "decide asked no pair question";
  // No to the first question leaves the talker not talked to, so decide
  // beside it asks again; yes to the second marks it talked to.
  ASSERT_GT(p.declinedAt, 0u);
  EXPECT_EQ(p.bitsAfterDecline & kOfficerExtraTalked, 0u) << "no marked the talker talked to";
  EXPECT_EQ(p.asked, 2u) << "the question was not asked again after no";
  EXPECT_NE(p.bitsAfterPair & kOfficerExtraTalked, 0u) << "yes left the talker not talked to";
  // The special talk: its value went to the battle as kind 51's request,
  // which asked for no scene; the talk is spent and the talker talked to.
  ASSERT_GT(p.specialDecidedAt, 0u) << "the talker never became the field's target for its special talk";
  ASSERT_GT(p.endedAt, 0u);
  EXPECT_NE(p.bitsBeforeSpecial & kOfficerExtraSpecialTalk, 0u);
  EXPECT_EQ(p.bitsBeforeSpecial & kOfficerExtraTalked, 0u) << "the new talk was not reset";
  EXPECT_NE(std::find(p.specialKinds.begin(), p.specialKinds.end(), 51u), p.specialKinds.end());
  EXPECT_EQ(p.requestValue, kSpecialValue);
  EXPECT_EQ(p.requestIdAfter, kBattleRequestNone);
  EXPECT_EQ(p.bitsAfterSpecial & kOfficerExtraSpecialTalk, 0u);
  EXPECT_NE(p.bitsAfterSpecial & kOfficerExtraTalked, 0u);
  // The talk point: the field's target with its site, its question asked
  // by kind 22, and no to it ran nothing after it (no place talk).
  const S_TALK_POINT& t = g_talkPoint;
  ASSERT_GT(t.decidedAt, 0u) << "the talk point never became the field's target";
  EXPECT_EQ(t.targetSite, kTalkSite);
  EXPECT_EQ(t.kindAsked, 22u);
  EXPECT_EQ(t.promptText, fx::kFixturePlaceTalkQuestion);
  EXPECT_GT(t.endedAt, 0u);
  for (const u32 kind : t.kindsAfter) EXPECT_TRUE(kind != 2 && kind != 23) << "no began a place talk: kind " << kind;
  // The gift talk: the person that takes gifts is the field's target under
  // the gift caption; button 2 found the stock giftable, asked the
  // gift talk (kind 9), which opened the gift page for it (kind 10) with
  // the material under the cursor; the unit given went from the stock to the
  // person's friendship. Decide then greeted it: talked to, and no "met"
  // notice (kind 17) for a person that takes gifts.
  const S_GIFT_TALK& gift = g_giftTalk;
  ASSERT_TRUE(gift.there) << "the gift person was never placed";
  ASSERT_GT(gift.pressedAt, 0u) << "the gift person never became the field's target";
  EXPECT_EQ(gift.captionTargeted, CFieldEventManager::kGiftCaption);
  EXPECT_EQ(gift.giftFlag, 1u);
  ASSERT_GE(gift.kinds.size(), 2u);
  const auto nine = std::find(gift.kinds.begin(), gift.kinds.end(), 9u);
  ASSERT_NE(nine, gift.kinds.end()) << "button 2 asked no gift talk";
  ASSERT_NE(nine + 1, gift.kinds.end());
  EXPECT_EQ(nine[1], 10u);
  ASSERT_GT(gift.pageAt, 0u) << "the gift page never listed the stock";
  EXPECT_GT(gift.pageRows, 0u);
  EXPECT_EQ(gift.pageItem, fx::kCampMaterial);
  ASSERT_GT(gift.pageClosedAt, 0u) << "presses " << gift.presses << " page at " << gift.pageAt << " left at " << r.leftAt;
  EXPECT_EQ(gift.stockAfter + 1, gift.stockBefore);
  EXPECT_GT(gift.friendshipAfter, gift.friendshipBefore);
  EXPECT_EQ(gift.reply, fx::kFixtureGreetingText) << "the person's reply to a plain gift";
  ASSERT_GT(gift.endedAt, 0u);
  EXPECT_EQ(gift.bitsBeforeDecide & kOfficerExtraTalked, 0u);
  EXPECT_NE(gift.bitsAfterDecide & kOfficerExtraTalked, 0u) << "decide did not greet the gift person";
  EXPECT_EQ(std::count(gift.kindsAfterDecide.begin(), gift.kindsAfterDecide.end(), 17u), 0);
  // The second walker, a field walker by its person: its idle-action set's
  // one entry ran and held off the next for the entry's extra wait plus a
  // roll below 10 s; its start-up patrol (once) took it from its home to
  // point 0, then point 1, the last, where it faded out; once faded and
  // paused it stood at its home again facing its direction (0: +x), fading
  // in, its patrol index left at point 1.
  const S_PATROL_RUN& walker = g_patrol;
  ASSERT_TRUE(walker.there) << "the second walker was never placed";
  EXPECT_TRUE(walker.patrols);
  EXPECT_GT(walker.walkerFrames, 0u);
  ASSERT_GT(walker.idleAt, 0u) << "the idle action never ran";
  EXPECT_GE(walker.idleWait, static_cast<f32>(fx::kFixtureIdleExtraWait) - 0.1f);
  EXPECT_LE(walker.idleWait, static_cast<f32>(fx::kFixtureIdleExtraWait + 9));
  EXPECT_TRUE(walker.leftHome);
  ASSERT_GE(walker.reachedPoints.size(), 2u) << "points reached: " << walker.reachedPoints.size();
  EXPECT_EQ(walker.reachedPoints[0], 0u);
  EXPECT_EQ(walker.reachedPoints[1], 1u);
  EXPECT_TRUE(walker.fadedOut) << "the walker never faded out past its last point";
  ASSERT_GT(walker.homeAgainAt, 0u) << "the walker never came back to its home";
  EXPECT_NEAR(walker.facingAtHome.x, 1.0f, 1e-4f);
  EXPECT_NEAR(walker.facingAtHome.z, 0.0f, 1e-4f);
  EXPECT_TRUE(walker.fadingIn);
  EXPECT_EQ(walker.indexes, (std::vector<i32>{0, 1}));
  // The keeper stands in its first action; once its troop's patrol wait is
  // out it queues one of the other three, which starts a second later with
  // the wait restarted at 8.0-12.5 s, and goes back to the first.
  const S_KEEPER_RUN& keeper = g_keeper;
  EXPECT_TRUE(keeper.keeper);
  std::vector<u32> keeperActions;
  for (u32 a : keeper.actions)
    if (a >= fx::kFixtureKeeperFirstAction && a <= fx::kFixtureKeeperLastAction) keeperActions.push_back(a);
  ASSERT_GE(keeperActions.size(), 3u) << "keeper actions: " << keeperActions.size();
  EXPECT_EQ(keeperActions[0], fx::kFixtureKeeperFirstAction);
  EXPECT_GT(keeperActions[1], fx::kFixtureKeeperFirstAction);
  EXPECT_EQ(keeperActions[2], fx::kFixtureKeeperFirstAction);
  EXPECT_GE(keeper.waitAfterQueued, 7.9f);
  EXPECT_LE(keeper.waitAfterQueued, 12.5f);
  // The posted character (variant B) put its own attachment class in its
  // hands in place of its weapon and stood at the prop's point (the prop
  // has no anchors: its place), facing along the prop's z axis, from its
  // home away from it; slot 0's model hangs from the body's joint, slot 1's
  // from slot 0's joint, both drawn; its idle action loops.
  const S_POSTED_RUN& posted = g_posted;
  ASSERT_TRUE(posted.seen) << "the posted character was never placed";
  EXPECT_TRUE(posted.posted);
  EXPECT_EQ(posted.home.x, kPostedHome[0] * 100.0f);
  EXPECT_EQ(posted.home.z, kPostedHome[1] * 100.0f);
  EXPECT_NEAR(posted.at.x, kPostedProp[0], 0.01f);
  EXPECT_NEAR(posted.at.z, kPostedProp[1], 0.01f);
  EXPECT_NEAR(posted.facing.x, 0.0f, 1e-5f);
  EXPECT_NEAR(posted.facing.z, 1.0f, 1e-5f);
  EXPECT_EQ(posted.heldClass, fx::kFixturePostedAttachment);
  EXPECT_EQ(posted.models[0], static_cast<i16>(fx::kFixtureCharaModel));
  EXPECT_EQ(posted.models[1], static_cast<i16>(fx::kFixtureCharaModel));
  EXPECT_EQ(posted.joints[0], 0);
  EXPECT_EQ(posted.joints[1], AttachmentEntry::kJointOfSlotBase);
  for (u32 k = 0; k < 2; ++k) {
    EXPECT_EQ(posted.drawnBits[k], static_cast<u32>(kModelSetDrawn)) << "slot " << k;
    EXPECT_EQ(posted.partMasks[k], ~0u) << "slot " << k;
  }
  EXPECT_GE(posted.bodyGap, 0.0f);
  EXPECT_LT(posted.bodyGap, 1e-3f) << "slot 0 is not drawn at the body's joint";
  EXPECT_GE(posted.slotGap, 0.0f);
  EXPECT_LT(posted.slotGap, 1e-3f) << "slot 1 is not drawn at slot 0's joint";
  // Its idle action's phase value picks slot 0's placement override: a
  // quarter size in place of its entry's half, half seen.
  EXPECT_EQ(posted.actionAtLook, fx::kFixturePostedIdleAction);
  EXPECT_EQ(posted.overrideState, static_cast<i8>(fx::kFixturePostedPhase));
  ASSERT_GT(posted.bodyScale, 0.0f);
  EXPECT_NEAR(posted.heldScale / posted.bodyScale, fx::kFixturePostedOverrideScale, 1e-4f);
  EXPECT_NEAR(posted.heldAlpha, posted.bodyAlpha * fx::kFixturePostedOverrideAlpha, 1e-6f);
  EXPECT_EQ(posted.heldFaded, ViewFaded(0) | ViewFaded(1));
  EXPECT_EQ(std::count(posted.actions.begin(), posted.actions.end(), fx::kFixturePostedIdleAction + 1), 0)
      << "the idle action loops on itself";
}

}  // namespace
}  // namespace field_talk_test
