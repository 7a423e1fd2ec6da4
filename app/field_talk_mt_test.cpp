// Field talk in the folder's story battle (game mode 0) on the program's own
// start-up, main loop and shut-down: the title's further mode leads through
// the story dispatcher into the story battle, whose start-up event gives the
// talker (role 5 by its placement's voice-kind byte) its greeting and
// farewell (action 113). The field event manager's talk search finds the
// talker within its talk distance and view cone ahead of the player, past a
// nearer person without a role; decide queues the greeting, the role's kind
// and the farewell, and the greeting plays as the director's line (the main
// conversation table's row, its text the battle line bank's). A kind-1
// request then leaves the battle. Headless.
#include <gtest/gtest.h>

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
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/title/title_screen.h"
#include "game/ui/ui_services.h"
#include "platform/window.h"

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

void BattleFrame() {
  const u32 frame = ++g_run.battleFrames;
  CFieldEventManager* manager = dynamic_cast<CFieldEventManager*>(g_pFieldEventManager);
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
    if (g_BattleRulesServices.talkPartnerChara) g_run.partnerBefore = g_BattleRulesServices.talkPartnerChara();
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.pressed |= kUiButtonDecide;
  }
  if (frame == kDecideAt + 1 && manager) {
    const CFieldEventQueue& queue = manager->GetQueue();
    for (i32 n = 0; n < queue.GetCount(); ++n) g_run.queued.push_back(queue.GetEntry(static_cast<u32>(n)));
    if (g_BattleRulesServices.talkPartnerChara) g_run.partnerAfter = g_BattleRulesServices.talkPartnerChara();
    CAiCommand* talker = const_cast<CAiCommand*>(CommandOfRecord(fx::kFixtureTalkerRecord));
    CAiCommand* leader = manager->GetPlayerCommand();
    if (talker) g_run.talkerChara = ClampCharacterIndex(talker->GetOfficer()->person);
    if (talker && leader && g_BattleRulesServices.pushTalkEntry) {
      g_BattleRulesServices.pushTalkEntry(leader, talker);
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
  if (frame == kLeaveAt) {
    S_SEQUENCE_REQUEST request{};
    request.type = 1;
    ASSERT_TRUE(RequestSequence(request));
  }
}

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
  if (id == kInBattle && !g_FlowStateManager.IsLoading()) BattleFrame();
}

class FieldTalk : public GameStart {};

TEST_F(FieldTalk, DecideBesideAPersonWithARolePlaysItsGreetingAndPushesTheRolesKind) {
  g_run = {};
  g_confirm = {};
  g_title = {};
  g_frames = 0;
  SetResourceFileTables(&fx::FixtureResourceFileTables());
  const S_RUN run = RunNominal(dir_.File("documents"), nullptr, ScriptFrame);
  SetResourceFileTables(nullptr);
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
}

}  // namespace
}  // namespace field_talk_test
