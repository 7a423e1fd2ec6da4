// The officer change (flow state 20) in the folder's story battle on the
// program's own start-up, main loop and shut-down: the title's further mode
// leads into the story battle, whose events (added to the story event file
// here) bring the proxy officer, withdrawn at the battle's start, back onto
// the field and, once the story's flag allows it, make it the escort that
// follows the player. Decide beside the talker sets the talk partner; the
// next event's talk with the held escort is the talk with the proxy, which
// pushes 20 with the proxy's character: 20 despawns the proxy's troop,
// spawns it again under the loading indicator, hands the new character to
// the field events and pops, and the battle's resume lets the escort go
// (partner mode 1), the proxy sent back to its home. There, decide facing
// the proxy (a person of role 7, no longer the escort) greets it with a
// word of its person-index record picked by the two ranks. Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "app/testing/game_start_run.h"
#include "app/testing/title_leg.h"
#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/person_data.h"
#include "game/data/game_flags.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_manager.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/game_folder.h"
#include "tools/fixtures/link_data.h"

namespace officer_change_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kInBattle = 17, kOfficerChange = 20;
// The story battle's officers: the first list's three people (its last
// entry is the player's place, no officer), the shared list's one, then the
// proxy. The story flags the added events wait for (game flags 307 + n) are
// raised by the road as the story's progress would: the escort, the talk.
constexpr u16 kProxyOfficer = fx::kFixtureProxyOfficer, kProxyRecord = fx::kFixtureProxyRecord;
constexpr u16 kEscortFlag = fx::kFixtureEscortFlag, kTalkFlag = fx::kFixtureProxyTalkFlag;
constexpr u32 kEscortAt = 60, kDecideFrom = 90, kLeaveAt = 400;
constexpr u32 kNoChara = 70;
// The proxy's greeting: the player stands kStandOff short of the proxy,
// facing it, until it is the field's target; decide greets it; the player
// goes back where it stood once the talk is over (kGreetGiveUp: the road
// fails on what it saw).
constexpr f32 kStandOff = 60.0f;
constexpr u32 kGreetGiveUp = 700;

struct S_PROXY_GREETING {
  u32 pressedAt = 0, endedAt = 0;
  orgl::S_FLOAT_VECTOR4 stood{};
  bool saved = false;
  u8 proxyRank = 0, playerRank = 0;
  u32 moveMode = ~0u;
  std::vector<FieldEventEntry> queued;  // what decide queued
  const CAiCommand* proxyCommand = nullptr;
  std::string line;  // the director's first line
  u32 listener = ~0u;
};
S_PROXY_GREETING g_greet;

struct S_CHANGE_RUN {
  u32 battleFrames = 0;
  std::vector<u32> states;  // the current state each frame, repeats folded
  // Before 20: the proxy on the field as the escort.
  bool proxyWithdrawnAtStart = false, proxySpawnedBeforeEscort = false;
  bool escortIsProxy = false, proxyFollowsPlayer = false;
  u32 escortMoveMode = 0;
  u32 partnerAtTalk = kNoChara;
  bool heldBitBefore = false;
  // In 20.
  u32 changeFrames = 0, indicatorFrames = 0;
  bool troopGoneIn20 = false, heldBitIn20 = true;
  // The first frame back in the battle.
  bool back = false, spawnedAfter = false, modelReadyAfter = false;
  bool partnerIsNewCharacter = false, escortAfter = true, followsAfter = true;
  u32 moveModeAfter = 0, moveModeAtStart = 0;
  i32 recordAfter = -1;
  f32 distanceFromHome = -1.0f;
};

S_CHANGE_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
talv::testing::S_TITLE_LEG g_title;
u32 g_frames = 0;

COfficer* Proxy() { return g_pOfficerTable ? g_pOfficerTable->Get(kProxyOfficer) : nullptr; }
CCharacter* ProxyCharacter() {
  const COfficer* o = Proxy();
  const CTroop* t = o ? o->firstTroop : nullptr;
  return t && t->firstCommand ? t->firstCommand->character : nullptr;
}
CFieldEventManager* Manager() { return dynamic_cast<CFieldEventManager*>(g_pFieldEventManager); }

void PressDecide() {
  g_PadInput[0].noDevice = 0;
  g_PadInput[0].pressed |= kUiButtonDecide;
}

u8 RankOf(u32 person) {
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  return record ? reinterpret_cast<const u8*>(record)[CFieldEventManager::kRankByte] : 0;
}

// Decide facing the proxy, then its lines read through as a player would.
void GreetProxy(S_PROXY_GREETING& g, CFieldEventManager& manager, u32 f) {
  CAiCommand* leader = manager.GetPlayerCommand();
  CCharacter* c = leader ? leader->character : nullptr;
  CCharacter* proxy = ProxyCharacter();
  if (!c || !proxy || g.endedAt) return;
  const auto restore = [&] {
    c->m_position = c->m_groundPosition = g.stood;
    g.endedAt = f;
  };
  if (f >= kGreetGiveUp) return restore();
  CFieldEventQueue& queue = manager.GetQueue();
  const CEventDirector* director = manager.Director();
  const bool directorIdle =
      !director || (director->GetBlendState() == CEventDirector::kIdle && director->GetTalkState() == 0);
  if (!g.pressedAt) {
    if (!g.saved) g.stood = c->m_position, g.saved = true;
    if (queue.IsRunning() || !directorIdle) {
      // The talk with the escort still runs: its lines are read on.
      if (f % 10 == 0) PressDecide();
      return;
    }
    const orgl::S_FLOAT_VECTOR4 at = proxy->m_position, facing = c->m_facing;
    c->m_position.x = c->m_groundPosition.x = at.x - facing.x * kStandOff;
    c->m_position.z = c->m_groundPosition.z = at.z - facing.z * kStandOff;
    g.proxyCommand = proxy->m_stats.aiCommand;
    if (manager.GetInteraction().person != g.proxyCommand || queue.IsRunning()) return;
    const COfficer* player = leader->GetOfficer();
    g.proxyRank = RankOf(Proxy()->person);
    g.playerRank = player ? RankOf(player->person) : 0;
    g.moveMode = Proxy()->moveMode;
    g.pressedAt = f;
    PressDecide();
    return;
  }
  if (f == g.pressedAt + 1)
    for (i32 n = 0; n < queue.GetCount(); ++n) g.queued.push_back(queue.GetEntry(static_cast<u32>(n)));
  if (g.line.empty() && director && director->GetTalkState() == 1 && director->GetLineCount() > 0)
    g.line = director->GetLine(0).text;
  if (queue.IsRunning()) {
    if (f % 4 == 0) PressDecide();
    return;
  }
  if (!directorIdle) return;
  restore();
}

void BattleFrame() {
  const u32 f = ++g_run.battleFrames;
  COfficer* proxy = Proxy();
  CFieldEventManager* manager = Manager();
  if (!proxy || !manager) return;
  if (f == 1) {
    g_run.proxyWithdrawnAtStart = proxy->Has(eOS_WITHDRAWN);
    g_run.moveModeAtStart = proxy->moveMode;
  }
  if (f == kEscortAt) {
    g_run.proxySpawnedBeforeEscort = ProxyCharacter() != nullptr;
    SetGameFlag(307 + kEscortFlag);
  }
  const u32 partner = g_BattleRulesServices.fieldEvents ? g_BattleRulesServices.fieldEvents->TalkPartnerChara() : kNoChara;
  if (f == kDecideFrom) {
    const CAiCommand* escort = manager->GetEscortCommand();
    g_run.escortIsProxy = escort && escort->GetOfficer() == proxy;
    g_run.escortMoveMode = proxy->moveMode;
    const COfficer* player = manager->GetPlayerCommand() ? manager->GetPlayerCommand()->GetOfficer() : nullptr;
    g_run.proxyFollowsPlayer = player && (player->extraBits & kOfficerExtraFollowsPlayer);
  }
  // Decide beside the talker until the talk has a partner, then the event
  // with the talk; decide again moves its lines on.
  if (f >= kDecideFrom && f < kLeaveAt - 50 && f % 10 == 0 && !g_greet.saved) PressDecide();
  if (partner != kNoChara && g_run.partnerAtTalk == kNoChara) {
    g_run.partnerAtTalk = partner;
    g_run.heldBitBefore = (proxy->extraBits & kOfficerExtraPartnerHeld) != 0;
    SetGameFlag(307 + kTalkFlag);
  }
  if (g_run.changeFrames > 0 && !g_run.back) {
    g_run.back = true;
    CCharacter* c = ProxyCharacter();
    g_run.spawnedAfter = c != nullptr;
    g_run.modelReadyAfter = c && c->IsModelReady();
    g_run.partnerIsNewCharacter = c && manager->GetQueue().m_partner == c;
    g_run.escortAfter = manager->GetEscortCommand() != nullptr;
    const COfficer* player = manager->GetPlayerCommand() ? manager->GetPlayerCommand()->GetOfficer() : nullptr;
    g_run.followsAfter = player && (player->extraBits & kOfficerExtraFollowsPlayer);
    g_run.moveModeAfter = proxy->moveMode;
    g_run.recordAfter = proxy->personIndexRecord;
    if (c) {
      const f32 dx = c->m_position.x - proxy->homeX, dz = c->m_position.z - proxy->homeZ;
      g_run.distanceFromHome = dx * dx + dz * dz;
    }
  }
  // Back from 20, the proxy at its home: the greeting, and the battle left
  // once it is over.
  if (g_run.back) GreetProxy(g_greet, *manager, f);
  if (f == std::max(kLeaveAt, g_greet.endedAt + 1)) {
    S_SEQUENCE_REQUEST request{};
    request.type = 1;
    ASSERT_TRUE(RequestSequence(request));
  }
}

void ChangeFrame() {
  ++g_run.changeFrames;
  if (!ProxyCharacter()) g_run.troopGoneIn20 = true;
  if (const COfficer* proxy = Proxy()) g_run.heldBitIn20 = (proxy->extraBits & kOfficerExtraPartnerHeld) != 0;
  if (IFlowUiHooks* ui = g_FrameServices.ui; ui && ui->HasLoadingIndicator()) ++g_run.indicatorFrames;
}

void ScriptFrame() {
  NominalFrame();
  if (++g_frames > 20000) return talv::testing::CloseGameWindow();  // a hang guard
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (g_run.states.empty() || g_run.states.back() != id) g_run.states.push_back(id);
  if (!g_title.frames) g_confirm.PressOnMessage();
  if (g_FlowStateManager.IsLoading()) return;
  if (id == kTitle) return g_title.Step(g_run.battleFrames > 0);
  if (id == kInBattle) BattleFrame();
  if (id == kOfficerChange) ChangeFrame();
}

class OfficerChange : public GameStart {};

TEST_F(OfficerChange, TalkingToTheProxyEscortRespawnsItUnderTheIndicatorAndLetsItGoHome) {
  g_run = {};
  g_greet = {};
  g_confirm = {};
  g_title = {};
  g_frames = 0;
  damage_ = [](const std::string& folder) {
    fx::FixtureEventFileExtras extras;
    extras.events = fx::FixtureOfficerChangeEvents();
    return fx::ReplaceLinkDataFile(folder, fx::kFixtureStoryEventFile, fx::FixtureStoryEventFile(extras));
  };
  const S_RUN run = RunFixtureNominal(dir_.File("documents"), nullptr, ScriptFrame);
  damage_ = nullptr;
  g_confirm.Release();

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_GE(g_run.battleFrames, kLeaveAt) << run.err;
  // The battle's load left the proxy withdrawn; the start-up event's return
  // spawned it, and the escort flag's event made it the escort.
  EXPECT_FALSE(g_run.proxyWithdrawnAtStart) << "the start-up return ran before the first frame";
  EXPECT_TRUE(g_run.proxySpawnedBeforeEscort);
  EXPECT_TRUE(g_run.escortIsProxy);
  EXPECT_EQ(g_run.escortMoveMode, CFieldEventManager::kEscortMoveMode);
  EXPECT_TRUE(g_run.proxyFollowsPlayer);
  ASSERT_NE(g_run.partnerAtTalk, kNoChara) << "decide began a talk";
  // The talk with the proxy pushed 20 over the battle, which popped back.
  constexpr u32 kPushedAndPopped[] = {kInBattle, kOfficerChange, kInBattle};
  EXPECT_NE(std::search(g_run.states.begin(), g_run.states.end(), std::begin(kPushedAndPopped),
                        std::end(kPushedAndPopped)),
            g_run.states.end());
  ASSERT_GT(g_run.changeFrames, 0u) << "state 20 ran";
  EXPECT_FALSE(g_run.heldBitIn20) << "the leave clears the proxy's held bit";
  // 20 despawned the ready troop, spawned it again and waited for its model
  // behind the loading indicator.
  EXPECT_TRUE(g_run.troopGoneIn20);
  EXPECT_EQ(g_run.indicatorFrames, g_run.changeFrames) << "the indicator stood every frame of 20";
  ASSERT_TRUE(g_run.back);
  EXPECT_TRUE(g_run.spawnedAfter);
  EXPECT_TRUE(g_run.modelReadyAfter);
  EXPECT_EQ(g_run.recordAfter, kProxyRecord) << "the proxy keeps its character's person";
  // The new character is the field events' partner, and the resume let the
  // escort go: no escort, the player followed by nobody, the proxy's own move
  // mode back and the proxy at its home.
  EXPECT_TRUE(g_run.partnerIsNewCharacter);
  EXPECT_FALSE(g_run.escortAfter);
  EXPECT_FALSE(g_run.followsAfter);
  EXPECT_EQ(g_run.moveModeAfter, g_run.moveModeAtStart);
  EXPECT_GE(g_run.distanceFromHome, 0.0f);
  EXPECT_LT(g_run.distanceFromHome, 1.0f);
  // At its home, decide facing the proxy greeted it: kind 0 with the word of
  // its record's pair the ranks chose (each pair is one line twice), the
  // director speaking that line, then, as it takes no gifts, its "met"
  // notice (kind 17).
  const S_PROXY_GREETING& g = g_greet;
  ASSERT_GT(g.pressedAt, 0u) << "the proxy never became the field's target";
  EXPECT_NE(g.moveMode, CFieldEventManager::kEscortMoveMode);
  const bool higherPlayer = g.proxyRank < g.playerRank;
  const u16 greeting = fx::kFixtureProxyGreetings[higherPlayer ? 2 : 0];
  ASSERT_GE(g.queued.size(), 2u);
  EXPECT_EQ(g.queued[0].kind, 0u);
  EXPECT_EQ(g.queued[0].second, g.proxyCommand);
  EXPECT_EQ(g.queued[0].args[0], greeting) << "ranks " << u32{g.proxyRank} << " and " << u32{g.playerRank};
  EXPECT_EQ(g.line, higherPlayer ? fx::kFixtureFarewellText : fx::kFixtureGreetingText);
  EXPECT_EQ(g.queued[1].kind, 17u);
  EXPECT_EQ(g.queued[1].args[0], u32{kProxyRecord});
  EXPECT_GT(g.endedAt, g.pressedAt) << "the greeting's talk ended";
}

}  // namespace
}  // namespace officer_change_test
