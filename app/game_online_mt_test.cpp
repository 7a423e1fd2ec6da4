// Online play between two members, each the real program on the fixture
// folder in a process of its own (the battle's state is the process's): the
// test starts a second process of its binary for member 2 (itself again,
// with its name as the filter and the member in the environment) and the two
// meet over the loopback room's local socket. Both go from the title
// through its online entry (the session road), then into the fixture
// exploration with two players (32, 39, 40, 45, 46) at noon; member 1 hosts. The
// two run in step, one frame each at a time, over the room's link (waits
// bounded by frames, no clock). In the field member 2 walks its character,
// then holds its force order, which relocates its force and sends member 1
// a cancel of the action its copy follows;
// on member 1 at 5 s the host's scene request takes both to the story
// event's scene (47, 34), which member 2 asks to skip and both skip once
// member 1 agrees; at 6 s its event wipes the enemy officer's troop out
// and is relayed; the host then wins the battle. Before member 2 walks, member 1
// hits a crate and tells member 2 where. Each writes a hash of the shared
// records and its messages by type; the host compares. Headless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/composition_root.h"
#include "game/session/event_scene_state.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "app/input_mapper.h"
#include "game/session/states/exploration_menu_states.h"
#include "game/session/states/field_state.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_keys.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_remote.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "game/event/scene/event_scene.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "game/menu/title/title_screen.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_senders.h"
#include "game/online/net_session_road.h"
#include "game/online/net_shared_state.h"
#include "game/stage/stage.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_object_set.h"
#include "game/ui/draw2d/screen_fade.h"
#include "platform/input.h"
#include "platform/net_loopback.h"
#include "platform/process.h"
#include "platform/window.h"

namespace game_online_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr char kMemberVar[] = "TALV_ONLINE_MEMBER";
constexpr char kSocketVar[] = "TALV_ONLINE_SOCKET";
constexpr char kReportVar[] = "TALV_ONLINE_REPORT";
constexpr u32 kTitle = 6, kWarEntry = 32, kFieldMenu = 41, kField = 46, kResult = 48;
constexpr f32 kFallenBehind = 2500.0f;
// A hang guard for a member that stopped. A slow machine's frame (a coverage
// build under load) took over a minute: a guard it trips leaves the members
// out of step, where the road proves nothing.
constexpr u32 kTickGuardMs = 600000;
constexpr u32 kFrameGuard = 40000;
constexpr u32 kMenuFrames = 20;
constexpr f32 kWalkDistance = 3000.0f;
constexpr u32 kWalkFrom = 60, kWalkGuard = 2400;
constexpr u32 kWinAt = 520;             // field frames: after the 6 s event
constexpr u32 kReportAfterResult = 60;  // frames for the last messages to arrive
constexpr u32 kSkipKeyRow = 16, kSkipAskFrame = 10;
constexpr u32 kOrderKeyRow = 9, kOrderHoldFrames = 10, kRemoteCancelType = 16;
constexpr u32 kNoon = 6;  // a day period: no night ambush holds the events
constexpr u64 kTroopBitsShared = 0x1 | 0x20000 | 0x40000 | 0x80000;
// Member 1's hit on the first crate (its part, at a point beside it, toward
// +x), before member 2 walks: the crate's hit points are spent, so the host
// tells member 2 (type 24), whose crate is put where the hit was, facing
// the hit's direction.
constexpr u32 kCrateHitFrame = 30, kStageObjectType = 24;
constexpr f32 kCrateHitOffset[3] = {40.0f, 5.0f, -30.0f};

struct S_MEMBER_RUN {
  bool host = false;
  std::vector<u32> switches;  // from the change to 32 on
  u32 frames = 0, tick = 0;
  bool linkLost = false;
  // The session.
  bool sessionDone = false, fieldEntered = false;
  u32 statusFlags = 0;
  u64 battleFlags = 0;
  u32 localPlayer = 99;
  // In the field.
  u32 fieldFrames = 0;
  i32 startUpCounter = -1;
  // Member 2's walk on its own world; member 1's copy of it.
  f32 walked = 0.0f;
  bool walking = false, walkDone = false;
  f32 remoteGap = -1.0f;
  u32 remoteSnaps = 0, snapsBeforeMenu = 0;
  bool menuPushed = false, menuClosed = false;
  u32 menuFrames = 0;
  // Member 2's force order after its walk (frames held).
  u32 orderFrames = 0;
  // The wiped troop (officer 0's) and the defeats the other member decided.
  bool wipedTroopLost = false;
  bool remoteDefeatSeen = false;
  u32 result = kBattleResultUndecided;
  u32 resultFrames = 0;
  u64 hash = 0;
  u32 relayCount = 0;
  std::map<u32, u32> sent, received;
  bool reported = false;
  // The host's scene request, played on both: member 2 asks to skip, the
  // host agrees once the ask arrived, and each skips only then.
  u32 sceneFrames = 0;
  bool skipPressed = false, peerAskSeen = false, skipped = false;
  u32 connectWhenPressed = 9, connectWhenSkipped = 9;
  u32 titleFramesAfter = 0;
  u32 resultScreenFrames = 0;
  // The first crate: its place on the first field frame, the host's hit
  // (whether its part broke) and where member 2's stood and faced at the end.
  bool crateSeen = false, crateHit = false, cratePartBroken = false;
  f32 crateStart[3] = {}, crateAt[3] = {};
  f32 crateHeading = 9.0f;
  // Where the title's online road stood at the last title frame.
  u32 roadStep = 0, dialogState = 0, dialogResult = 0, dialogError = 0, titleFrames = 0;
};

S_MEMBER_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
plat::LoopbackEndpoint* g_endpoint = nullptr;
u32 g_titleFrames = 0, g_menuFrames = 0;
u32 g_menuKeys = 0, g_pageKeys = 0;
orgl::S_FLOAT_VECTOR4 g_walkStart{};
// The keys the title's online road presses, one every few frames.
std::vector<u8> g_keys;
u32 g_keyAt = 0;
bool g_keyDown = false;
u8 g_key = 0;

void CloseWindow() { talv::testing::CloseGameWindow(); }

// A key down one frame and up the next, a pause between keys.
void StepKeys() {
  if (g_keyDown) {
    plat::test::KeyEvent(g_key, false);
    g_keyDown = false;
    return;
  }
  if (g_keys.empty() || ++g_keyAt < 6) return;
  g_keyAt = 0;
  g_key = g_keys.front();
  g_keys.erase(g_keys.begin());
  plat::test::KeyEvent(g_key, true);
  g_keyDown = true;
}

// The shared records both worlds must agree on.
u64 SyncHash(u32 relays) {
  u64 h = 1469598103934665603ull;
  const auto mix = [&h](u64 v) {
    for (u32 i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (u32 i = 0; i < kTroopCount && g_pTroopTable; ++i) {
    // Which of an officer's further troops take the field is each
    // member's own draw; the officers' own troops are shared. A player's
    // life is its member's, told every sixth frame while the battle is
    // undecided: the other world's copy may take hits between.
    const CTroop* t = g_pTroopTable->Get(i);
    if (!t->Has(eTF_LEADER)) continue;
    mix(t->flags & kTroopBitsShared);
    mix(t->Has(eTF_PLAYER1 | eTF_PLAYER2) ? 0 : t->leaderLife);
  }
  for (u32 i = 0; g_pOfficerTable && i < g_pOfficerTable->GetCount(); ++i) {
    const COfficer* o = g_pOfficerTable->Get(i);
    mix(o->IsPresent() ? 1 : 0);
    mix(o->koCount);
  }
  const SBattleGlobals& g = g_BattleGlobals;
  mix(g.sideTally[0]);
  mix(g.sideTally[1]);
  mix(g.result);
  const CBattleEventSystem* events = GetBattleEventSystem();
  mix(events ? events->GetOutcome() : 9);
  mix(relays);
  return h;
}

CAiCommand* PlayerCommand(u32 player) {
  const CForce* force = g_pForceTable && player < 2 ? g_pForceTable->playerForces[player] : nullptr;
  return force ? force->leaderCommand : nullptr;
}

void EnterOnlineField() {
  IBattleHost* battle = g_CampaignServices.battle;
  ASSERT_NE(battle, nullptr);
  g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
  u8 setting = 1;
  ASSERT_TRUE(battle->SetupBattle(fx::kFixtureBattleScenario, 2, &setting, fx::kFixtureBattleChara,
                                  fx::kFixtureBattleChara, fx::kFixtureBattleGameMode, 0, kNoon));
  g_SelectionState.selectedRow = -1;
  ChangeFlowState(kWarEntry, 0, 0, 0, 0);
  g_run.fieldEntered = true;
}

void TitleFrame(CTitleState* title) {
  ++g_titleFrames;
  if (g_run.fieldEntered) {
    if (++g_run.titleFramesAfter == 10) CloseWindow();
    return;
  }
  CTitleScreen* screen = title->GetTitleScreen();
  if (!screen) return;
  g_run.roadStep = static_cast<u32>(title->SessionRoad().GetStep());
  g_run.dialogState = g_NetConnectDialog.state;
  g_run.dialogResult = g_NetConnectDialog.result;
  g_run.dialogError = g_NetConnectDialog.errorCode;
  g_run.titleFrames = g_titleFrames;
  // Past the press-start prompt; down twice to the online entry (new game,
  // continue, online), decide; on the picture page down to online play,
  // decide.
  if (g_titleFrames == 30) g_keys = {plat::DIK_RETURN};
  const CMenuWindow* page = screen->currentPage >= 0 && screen->pages ? screen->pages[screen->currentPage] : nullptr;
  const bool ready = page && page->IsOpen() && g_keys.empty() && !g_keyDown && !title->IsOnlineOverlayRunning();
  if (ready && screen->currentPage == CTitleScreen::kMenu && !g_run.sessionDone && g_menuKeys++ == 0)
    g_keys = {plat::DIK_DOWN, plat::DIK_DOWN, plat::DIK_RETURN};
  if (ready && screen->currentPage == CTitleScreen::kSubPage && screen->GetPage3State() == 0 && g_pageKeys++ == 0)
    g_keys = {plat::DIK_DOWN, plat::DIK_RETURN};
  if (title->SessionRoad().GetStep() == CNetSessionRoad::Step::kDone && !title->IsOnlineOverlayRunning()) {
    g_run.sessionDone = true;
    EnterOnlineField();
  }
}

CStageObject* FirstCrate() {
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageObjectSet* set = stage ? stage->GetActiveObjectSet() : nullptr;
  return set ? set->GetObject(0) : nullptr;
}

void CrateFrame() {
  S_MEMBER_RUN& r = g_run;
  CStageObject* crate = FirstCrate();
  const orgl::S_FLOAT_VECTOR4* at = crate ? crate->GetPosition() : nullptr;
  if (!at) return;
  if (!r.crateSeen) {
    r.crateSeen = true;
    r.crateStart[0] = at->x, r.crateStart[1] = at->y, r.crateStart[2] = at->z;
  }
  r.crateAt[0] = at->x, r.crateAt[1] = at->y, r.crateAt[2] = at->z;
  if (const StageObjectRecord* record = crate->Record())
    r.crateHeading = std::atan2(record->world.m[2][0], record->world.m[2][2]);
  if (!r.host || r.fieldFrames != kCrateHitFrame) return;
  const orgl::S_FLOAT_VECTOR4 hit{r.crateStart[0] + kCrateHitOffset[0], r.crateStart[1] + kCrateHitOffset[1],
                                  r.crateStart[2] + kCrateHitOffset[2], 1.0f};
  crate->OnHit(0, nullptr, hit, orgl::S_FLOAT_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f});
  r.crateHit = true;
  r.cratePartBroken = crate->PartCount() > 0 && crate->Parts()[0].broken;
}

void FieldFrame() {
  S_MEMBER_RUN& r = g_run;
  const SBattleGlobals& g = g_BattleGlobals;
  if (++r.fieldFrames == 1) {
    r.statusFlags = g_NetSharedState.NetStatusFlags;
    r.battleFlags = g.flags;
    r.localPlayer = g.localPlayer;
    if (g_pBattleEventHudState) r.startUpCounter = g_pBattleEventHudState->Data().counters[fx::kFixtureStartUpCounter];
  }
  CrateFrame();
  // Member 2 walks 3,000 units; member 1 follows its copy.
  CAiCommand* own = PlayerCommand(g.localPlayer);
  if (!r.host && own && own->character) {
    const orgl::S_FLOAT_VECTOR4& p = own->character->m_position;
    if (r.fieldFrames == kWalkFrom) {
      g_walkStart = p;
      plat::test::KeyEvent(plat::DIK_W, true);  // player 1's keys: W pushes the stick forward
      r.walking = true;
    }
    if (r.walking) {
      r.walked = std::hypot(p.x - g_walkStart.x, p.z - g_walkStart.z);
      if (r.walked >= kWalkDistance || r.fieldFrames > kWalkFrom + kWalkGuard) {
        plat::test::KeyEvent(plat::DIK_W, false);
        r.walking = false;
        r.walkDone = true;
      }
    }
    // Then the force order (L2, row 9 of the pad's keyboard table) held a
    // few frames: it relocates member 2's force and tells member 1.
    if (r.walkDone && r.orderFrames < kOrderHoldFrames) {
      const u32* keys = g_pInputMapper ? g_pInputMapper->GetKeyTable(1) : nullptr;
      if (keys) plat::test::KeyEvent(static_cast<u8>(keys[kOrderKeyRow]), ++r.orderFrames < kOrderHoldFrames);
    }
  }
  if (r.host) {
    CAiCommand* remote = PlayerCommand(1);
    if (remote && remote->character) {
      const orgl::S_FLOAT_VECTOR4& c = remote->character->m_position;
      const orgl::S_FLOAT_VECTOR4& to = remote->work.destinationPoint;
      r.remoteGap = std::hypot(c.x - to.x, c.z - to.z);
      r.remoteSnaps = remote->remote.snaps;
    }
    // Member 1 looks at its field menu while member 2 walks: its world
    // stands still meanwhile, its copy of member 2 falls behind.
    if (r.fieldFrames == kWalkFrom) {
      r.snapsBeforeMenu = r.remoteSnaps;
      PushFlowState(kFieldMenu, 0, 0, 0, 0);
      r.menuPushed = true;
    }
    if (r.fieldFrames == kWinAt)
      if (CBattleEventSystem* events = GetBattleEventSystem()) events->SetOutcome(kOutcomeVictory, 1);
  } else if (g_pAiCommandTable) {
    for (const CAiCommand& c : g_pAiCommandTable->commands)
      if (c.inUse && (c.remote.flags & kAiRemoteDefeated)) r.remoteDefeatSeen = true;
  }
  const COfficer* enemy = g_pOfficerTable && g_pOfficerTable->GetCount() > 0 ? g_pOfficerTable->Get(0) : nullptr;
  if (enemy && enemy->firstTroop) r.wipedTroopLost = enemy->firstTroop->Has(eTF_LOST);
  const CBattleEventSystem* outcome = GetBattleEventSystem();
  if (outcome && outcome->GetOutcome() < kOutcomeNone && !r.reported && ++r.resultFrames == kReportAfterResult) {
    r.result = outcome->GetOutcome();
    const CBattleEventSystem* events = GetBattleEventSystem();
    r.relayCount = r.host ? r.sent[7] + r.sent[8] + r.sent[9] + r.sent[10] + r.sent[11]
                          : (events ? events->RelayedApplied() : 0);
    r.hash = SyncHash(r.relayCount);
    r.reported = true;
  }
}

// The skip button (0x800, row 16 of the pad's keyboard table) one frame.
void PressSkip() {
  const u32* keys = g_pInputMapper ? g_pInputMapper->GetKeyTable(1) : nullptr;
  ASSERT_NE(keys, nullptr);
  g_key = static_cast<u8>(keys[kSkipKeyRow]);
  plat::test::KeyEvent(g_key, true);
  g_keyDown = true;
}

// The scene on both members: member 2 asks 10 frames in; member 1 agrees
// once the ask has arrived (its connect state 2).
void SceneFrame() {
  S_MEMBER_RUN& r = g_run;
  CEventScene* scene = CEventScene::Get();
  if (!scene || scene->GetState() != CEventScene::kRunning) return;
  ++r.sceneFrames;
  const u32 connect = g_NetSharedState.NetConnectState;
  if (connect == 2) r.peerAskSeen = true;
  if (!r.skipped && scene->IsSkipping()) {
    r.skipped = true;
    r.connectWhenSkipped = connect;
  }
  const bool ask = r.host ? r.peerAskSeen : r.sceneFrames == kSkipAskFrame;
  if (!r.skipPressed && ask && !g_keyDown) {
    PressSkip();
    r.skipPressed = true;
    r.connectWhenPressed = connect;
  }
}

void ScriptFrame() {
  NominalFrame();
  S_MEMBER_RUN& r = g_run;
  // The two members run in step: this frame starts when the other's did.
  if (!r.linkLost && !g_endpoint->ExchangeTick(++r.tick, kTickGuardMs)) {
    r.linkLost = true;
    // A broken link is the other member gone (the host leaves first at the
    // end); a link still up is the guard: the run ends rather than going
    // on out of step.
    if (g_endpoint->IsLinked()) {
      ADD_FAILURE() << "the other member did not reach frame " << r.tick << " within " << kTickGuardMs / 1000 << " s";
      return CloseWindow();
    }
  }
  if (++r.frames > kFrameGuard) return CloseWindow();
  StepKeys();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  CFlowState* current = g_FlowStateManager.GetCurrentState();
  if (id == kTitle && !g_FlowStateManager.IsLoading()) {
    if (auto* title = dynamic_cast<CTitleState*>(current)) TitleFrame(title);
    return;
  }
  // Member 1's field menu closes once its copy of member 2 is far behind.
  if (auto* pause = dynamic_cast<CExplorationFieldMenuState*>(current); pause && pause->GetRoot()) {
    CAiCommand* remote = PlayerCommand(1);
    const f32 behind = remote && remote->character
                           ? std::hypot(remote->character->m_position.x - remote->work.destinationPoint.x,
                                        remote->character->m_position.z - remote->work.destinationPoint.z)
                           : 0.0f;
    if (!g_run.menuClosed && pause->GetRoot()->IsOpen() &&
        (behind > kFallenBehind || ++g_run.menuFrames > kWalkGuard)) {
      pause->GetRoot()->Close();
      pause->GetRoot()->closeResult = 2;
      g_run.menuClosed = true;
    }
    return;
  }
  if (auto* menu = dynamic_cast<CPreparationMenuState*>(current); menu && menu->GetRoot()) {
    if (++g_menuFrames == kMenuFrames) {
      CFieldMenuRoot* root = menu->GetRoot();
      root->exitCode = CMenuLayout::kNoExit;
      root->Close();
      root->closeResult = 1;
    }
    return;
  }
  if (dynamic_cast<CEventSceneState*>(current) && !g_FlowStateManager.IsLoading()) return SceneFrame();
  if (id == kField && !g_FlowStateManager.IsLoading() && dynamic_cast<CFieldState*>(current)) FieldFrame();
  // The won field goes on to the result screen; the run ends there.
  if (id == kResult && !g_FlowStateManager.IsLoading() && ++g_run.resultScreenFrames == 30) CloseWindow();
}

void NoteSwitch(u32 id, u32) {
  if (id == kWarEntry || !g_run.switches.empty()) g_run.switches.push_back(id);
}

std::string Report(const S_MEMBER_RUN& r) {
  std::ostringstream out;
  out << r.hash << ' ' << r.relayCount << ' ' << (r.sent.count(kRemoteCancelType) ? r.sent.at(kRemoteCancelType) : 0u) << ' ' << r.result << ' ' << r.walked << ' ' << r.received.size();
  for (const auto& [type, n] : r.received) out << ' ' << type << ':' << n;
  return out.str();
}

class GameOnline : public GameStart {
 protected:
  S_MEMBER_RUN RunMember(S_RUN* run, bool host, plat::LoopbackEndpoint* endpoint) {
    g_run = {};
    g_run.host = host;
    g_endpoint = endpoint;
    g_confirm = {};
    g_titleFrames = g_menuFrames = 0;
    g_menuKeys = g_pageKeys = 0;
    g_keys.clear();
    g_keyAt = 0;
    g_keyDown = false;
    SetNetSendCapture([](const u8* b, u32, void*) { ++g_run.sent[b[0]]; }, nullptr);
    SetNetReceiveCapture([](u32 type, i32, void*) { ++g_run.received[type]; }, nullptr);
    *run = RunFixtureNominal(dir_.File("documents"), NoteSwitch, ScriptFrame);
    SetNetReceiveCapture(nullptr, nullptr);
    SetNetSendCapture(nullptr, nullptr);
    g_confirm.Release();
    g_endpoint = nullptr;
    return g_run;
  }
};

std::string Types(const std::map<u32, u32>& m) {
  std::ostringstream out;
  for (const auto& [type, n] : m) out << ' ' << type << ':' << n;
  return out.str();
}

u32 Count(const std::map<u32, u32>& m, std::initializer_list<u32> types) {
  u32 n = 0;
  for (u32 t : types) {
    const auto it = m.find(t);
    n += it == m.end() ? 0 : it->second;
  }
  return n;
}

TEST_F(GameOnline, TwoMembersPlayTheFixtureExplorationInStep) {
  const char* member = std::getenv(kMemberVar);
  const bool host = !(member && std::string(member) == "2");
  std::unique_ptr<plat::LoopbackEndpoint> endpoint;
  plat::test::ChildProcess child;
  std::string reportFile;
  if (host) {
    const std::string socket = dir_.File("room");
    reportFile = dir_.File("member2.txt");
    endpoint = plat::OpenLoopbackSocket(socket, 0);
    ASSERT_NE(endpoint, nullptr);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The second member logs no flow switches of its own: the first's are the road's.
    ASSERT_TRUE(plat::test::StartSelf(
        {filter}, {{kMemberVar, "2"}, {kSocketVar, socket}, {kReportVar, reportFile}},
        {"TALV_FLOW_SWITCH_LOGS"}, &child));
  } else {
    const char* socket = std::getenv(kSocketVar);
    ASSERT_NE(socket, nullptr);
    endpoint = plat::OpenLoopbackSocket(socket, 1);
    ASSERT_NE(endpoint, nullptr);
  }
  ASSERT_TRUE(endpoint->WaitLinked(kTickGuardMs)) << "the other member came";
  ASSERT_TRUE(SelectOnlineLoopback(endpoint.get()));
  S_RUN run;
  const S_MEMBER_RUN m = RunMember(&run, host, endpoint.get());
  (void)SelectOnlineLoopback(nullptr);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  const char* who = host ? "member 1" : "member 2";
  SCOPED_TRACE(who);
  // Both took the session road and the exploration's with two players.
  EXPECT_TRUE(m.sessionDone) << "the title's online road: step " << m.roadStep << ", dialog state " << m.dialogState
                             << " result " << m.dialogResult << " error " << std::hex << m.dialogError << std::dec
                             << " after " << m.titleFrames << " title frames, " << m.frames << " frames, link "
                             << (m.linkLost ? "lost" : "kept");
  // The host's scene request takes both through 47 to the scene (34) and back.
  const std::vector<u32> road = host ? std::vector<u32>{32, 39, 40, 45, 46, 41, 47, 34, 48}
                                     : std::vector<u32>{32, 39, 40, 45, 46, 47, 34, 48};
  EXPECT_EQ(m.switches, road) << run.err;
  EXPECT_GT(m.fieldFrames, kWinAt);
  EXPECT_TRUE(m.battleFlags & eBF_ONLINE);
  EXPECT_EQ((m.statusFlags & kNetStatusHost) != 0, host) << "only member 1 hosts";
  EXPECT_EQ(m.localPlayer, host ? 0u : 1u) << "each world's local player is its member's";
  // The start-up event ran on each member for itself, never relayed.
  EXPECT_EQ(m.startUpCounter, fx::kFixtureStartUpValue);
  // The host's event wiped officer 0's troop out, on both.
  EXPECT_TRUE(m.wipedTroopLost);
  EXPECT_EQ(m.result, kOutcomeVictory) << "won, as the host decided";
  SCOPED_TRACE("sent" + Types(m.sent) + "; received" + Types(m.received));
  EXPECT_GE(Count(m.received, {17}), 1u);
  EXPECT_GE(Count(m.received, {27}), 1u);
  // No count of the other member's defeat reports (13, 14): the host's wipe
  // defeats the commander and so decides the battle, after which neither
  // member reports a defeat; whether the guest's replay of the wipe comes
  // before the decided result reaches it is the link's timing.
  // The scene's skip: asked by member 2, taken by each once both asked.
  EXPECT_TRUE(m.skipPressed);
  EXPECT_TRUE(m.skipped) << "the scene skipped after " << m.sceneFrames << " frames";
  EXPECT_EQ(m.connectWhenSkipped, 3u) << "both asked";
  EXPECT_EQ(m.connectWhenPressed, host ? 2u : 0u) << (host ? "member 2 asked first" : "member 2 asks first");
  EXPECT_GE(Count(m.received, {25}), 1u) << "the other member's ask";
  // The host's hit on the first crate, told to member 2, which put its
  // crate where the hit was and turned it to the hit's direction (+x).
  ASSERT_TRUE(m.crateSeen);
  if (host) {
    EXPECT_TRUE(m.crateHit);
    EXPECT_TRUE(m.cratePartBroken) << "only the host breaks parts";
    EXPECT_GE(Count(m.sent, {kStageObjectType}), 1u);
  } else {
    EXPECT_GE(Count(m.received, {kStageObjectType}), 1u) << "the host's crate hit";
    for (u32 i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(m.crateAt[i], m.crateStart[i] + kCrateHitOffset[i]) << "axis " << i;
    EXPECT_NEAR(m.crateHeading, 1.5707964f, 1e-4f);
  }
  if (!host) {
    EXPECT_GE(m.walked, kWalkDistance) << "member 2 walked";
    EXPECT_GE(Count(m.received, {7, 8, 9, 10}), 1u) << "the host's event relays; received" << Types(m.received);
    EXPECT_GT(m.relayCount, 0u);
    EXPECT_TRUE(m.remoteDefeatSeen) << "a defeat the host decided";
    // Its force order after the walk went to member 1 as a cancel (16).
    EXPECT_EQ(m.orderFrames, kOrderHoldFrames);
    EXPECT_GE(Count(m.sent, {kRemoteCancelType}), 1u) << "the force order's cancel";
    std::ofstream(std::getenv(kReportVar)) << Report(m) << '\n';
    endpoint.reset();
    return;
  }
  // Member 1's copy of member 2's character followed it.
  EXPECT_TRUE(m.menuClosed);
  EXPECT_GE(m.remoteGap, 0.0f);
  EXPECT_LT(m.remoteGap, 250.0f);
  EXPECT_EQ(m.remoteSnaps - m.snapsBeforeMenu, 1u) << "put in place once, when the gap passed 2,000";
  // Member 2's force order: its cancel of the action the copy follows.
  EXPECT_GE(Count(m.received, {kRemoteCancelType}), 1u);
  // Member 1 is done with the room: member 2 runs its last frames alone.
  endpoint.reset();
  const int status = plat::test::WaitChild(&child, kTickGuardMs);
  EXPECT_EQ(status, 0) << "member 2's run";
  std::ifstream in(reportFile);
  u64 hash = 0;
  u32 relays = 0, cancels = 0;
  ASSERT_TRUE(in >> hash >> relays >> cancels) << "member 2's report";
  EXPECT_EQ(relays, m.relayCount) << "every relay applied once";
  EXPECT_EQ(cancels, Count(m.received, {kRemoteCancelType})) << "every cancel member 2 sent arrived";
  EXPECT_EQ(hash, m.hash) << "the shared records agree";
}

}  // namespace
}  // namespace game_online_test
