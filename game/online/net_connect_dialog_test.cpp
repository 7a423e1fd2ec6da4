// The connect machine with this platform's answers, errors, results,
// notices, dimming and Term.
#include "game/online/net_connect_dialog.h"
#include "game/online/net_test_support.h"
#include "game/online/net_text.h"

namespace {

// Works on the global dialog and session, not on fresh objects, so a test sets by hand whatever
// state it depends on.
class NetConnectDialogTest : public net_test::NetLayerTest {
 protected:
  CNetConnectDialog& d = g_NetConnectDialog;
  // With a step of 1, counts kept per update and timers reduced by step advance alike.
  void Run(int updates) {
    for (int i = 0; i < updates; ++i) d.Update(1.0f);
  }
  // A worker in the room with channel A ready and the room in state 9.
  void PutWorkerInRoom() {
    OpenRoom();
    ConnectWithChannelA();
    g_NetSession.connection->channelA->ready = 1;
    g_NetSession.room->state = kNetRoomLeft;
    // ASSERT_NE leaves only this helper when it fails; the calling test goes on.
    ASSERT_NE(AllocWorker(&g_NetSession), nullptr);
    g_NetSession.worker->state = kNetWorkerInRoom;
  }
};

// The first update runs state 0, which clears param1, and the second asks for the sign-in.
// signInState then stays 0, so state 2 neither fails nor moves on, however many updates follow.
TEST_F(NetConnectDialogTest, ConnectWaitsAtItsSignInStep) {
  EXPECT_EQ(d.StartConnect(7, 9), 1u);
  EXPECT_EQ(d.runMode, 1u);
  EXPECT_EQ(d.param2, 9u);
  EXPECT_EQ(d.StatusBox().GetTextState(), kNetBoxFadingIn);
  Run(2);
  EXPECT_EQ(d.state, 2u);
  EXPECT_EQ(d.param1, 0u);
  EXPECT_EQ(g_NetSession.worker, nullptr);  // no memory for it here
  EXPECT_TRUE(g_NetSession.sessionFlags & kNetSessionServiceStarted);
  Run(100);
  EXPECT_EQ(d.state, 2u);
  EXPECT_EQ(d.result, 0u);
  EXPECT_EQ(d.errorCode, 0u);
}

TEST_F(NetConnectDialogTest, PromptSequenceWaitsInState20) {
  d.StartPrompt(1);
  EXPECT_EQ(d.state, kNetConnectPromptA);
  EXPECT_EQ(d.pendingCheck, 1u);
  Run(50);
  EXPECT_EQ(d.state, 20u);
  EXPECT_TRUE(d.dialog.IsIdle());
  // The result is 13 because runMode is still 1 from the first prompt; the choice makes no
  // difference.
  d.StartPrompt(2);  // a sequence runs
  EXPECT_EQ(d.result, kNetResultFailed);
}

// The updates run states 28, 29, 30 and 31 in turn, and the fourth ends in idle. This count holds
// only because onlineReady and signInState are already 0 and the teardown finishes in one step.
TEST_F(NetConnectDialogTest, DisconnectEndsInFourUpdates) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    d.Term();
    // Set after Term, which does not touch pendingCheck.
    d.pendingCheck = pending ? 1 : 0;
    d.connected = 1;
    g_NetSharedState.NetStatusFlags = kNetStatusHost;
    g_NetSharedState.NetConnectState = 2;
    d.StartDisconnect(false);
    Run(3);
    EXPECT_NE(d.state, kNetConnectIdle);
    d.Update(1.0f);
    EXPECT_EQ(d.state, kNetConnectIdle);
    EXPECT_EQ(d.result, pending ? 8u : 2u);
    EXPECT_EQ(d.runMode, 0u);
    EXPECT_EQ(d.connected, 0u);
    EXPECT_EQ(d.pendingCheck, 0u);
    EXPECT_EQ(g_NetSharedState.NetStatusFlags, 0u);
    // The reset of the shared state clears the status flags but keeps NetConnectState.
    EXPECT_EQ(g_NetSharedState.NetConnectState, 2u);
    EXPECT_EQ(GetModuleCallbacks()->pendingCommand, kNetModuleStop);
    // One more update clears the result and does not turn it into 13, since runMode 0 and idle
    // were set together.
    d.Update(1.0f);
    EXPECT_EQ(d.result, 0u);
  }
}

TEST_F(NetConnectDialogTest, HostStartWithoutTheServiceReportsAndStays) {
  d.runMode = 1;
  d.state = kNetConnectHost;
  Run(3);
  EXPECT_EQ(d.state, kNetConnectHost);
  EXPECT_EQ(d.errorCode, kNetErrorFailed);
  // errorCode still holds the host's error, so only the state is checked for the guest.
  d.state = kNetConnectGuest;
  Run(3);
  EXPECT_EQ(d.state, kNetConnectGuest);
}

// Both ways to succeed in state 14 give result 6, and here the counter is 0 after either of them.
TEST_F(NetConnectDialogTest, RecheckEndsAtOnceWithoutARoom) {
  d.runMode = 1;
  d.state = 14;
  d.Update(1.0f);
  EXPECT_EQ(d.state, kNetConnectDone);
  EXPECT_EQ(d.result, 6u);
  EXPECT_EQ(d.recheckCounter, 0u);
}

// The counter has to exceed 1200, so update 1200 still waits. At 1201 a room check would be due as
// well (1201 % 60 is 1), but the time-out is tested first. It leaves an error code and result 0,
// not 13.
TEST_F(NetConnectDialogTest, RecheckWithARoomTimesOutAfter1201Frames) {
  OpenRoom();
  d.runMode = 1;
  d.state = 14;
  Run(1200);
  EXPECT_EQ(d.state, 14u);
  d.Update(1.0f);
  EXPECT_EQ(d.state, kNetConnectDone);
  EXPECT_EQ(d.errorCode, kNetErrorFailed);
  EXPECT_EQ(d.result, 0u);
}

TEST_F(NetConnectDialogTest, RecheckSucceedsWhenTheRoomIsReady) {
  net_test::ScriptedNetService service;
  SetNetPlatformService(&service);
  OpenRoom();
  d.runMode = 1;
  d.state = 14;
  // The check at count 1 finds the room not ready; counts 2 to 5 do not ask.
  Run(5);
  EXPECT_EQ(d.state, 14u);
  service.roomReady = true;
  // 5 + 55 gives count 60, where no check is due; the single update after it makes 61, and 61 % 60
  // is 1.
  Run(55);  // the counter reaches 61
  EXPECT_EQ(d.state, 14u);
  d.Update(1.0f);
  EXPECT_EQ(d.state, kNetConnectDone);
  EXPECT_EQ(d.result, 6u);
  EXPECT_TRUE(g_NetSession.room->flags & 0x2);
}

TEST_F(NetConnectDialogTest, SetNetErrorKeepsTheFirstCodeByItsRules) {
  struct Case {
    u32 before, code;
    bool force;
    u32 after;
  };
  // The rows show that neither force nor 0x90000080 gets past 0x90000002, that 0x90000080 replaces
  // an ordinary code without force, and that 0 clears even 0x90000002.
  const Case cases[] = {
      {0, 0x90000009, false, 0x90000009},          {0x90000002, 0x90000009, false, 0x90000002},
      {0x90000002, 0x90000080, false, 0x90000002}, {0x90000002, 0x90000009, true, 0x90000002},
      {0x90000009, 0x9000000a, false, 0x90000009}, {0x90000009, 0x90000002, false, 0x90000002},
      {0x90000009, 0x90000080, false, 0x90000080}, {0x90000009, 0x9000000a, true, 0x9000000a},
      {0x90000002, 0, false, 0},                   {0x90000009, 0, false, 0},
  };
  for (const Case& c : cases) {
    d.errorCode = c.before;
    SetNetError(&d, c.code, c.force);
    EXPECT_EQ(GetNetError(&d), c.after) << std::hex << c.before << " " << c.code << " " << c.force;
  }
}

TEST_F(NetConnectDialogTest, ResultsLiveForOneUpdateButFailureStays) {
  // Puts the room in the state that state 12 waits for, so a single update is enough for result 5.
  PutWorkerInRoom();
  d.runMode = 1;
  d.state = 12;
  d.Update(1.0f);
  EXPECT_EQ(d.state, kNetConnectDone);
  EXPECT_EQ(d.result, 5u);
  d.Update(1.0f);
  EXPECT_EQ(d.result, 0u);

  d.result = kNetResultFailed;
  d.state = 1;
  Run(3);
  EXPECT_EQ(d.result, kNetResultFailed);
  EXPECT_EQ(d.state, 1u);  // not stepped
}

TEST_F(NetConnectDialogTest, StoppedSequenceOutsideIdleIsClosedAsFailed) {
  d.runMode = 0;
  d.state = kNetConnectDisconnect;
  d.Update(1.0f);
  EXPECT_EQ(d.state, kNetConnectIdle);
  EXPECT_EQ(d.result, kNetResultFailed);
  d.runMode = 7;
  // Needed before the next update: at result 13 the branch that resets an unknown runMode would
  // not be reached.
  d.result = 0;
  d.Update(1.0f);
  EXPECT_EQ(d.runMode, 0u);
}

// A room without a worker fails the check on every update. This time-out fires at the 1200th
// update, one earlier than in state 14, and leaves the state at 12; only result 13 keeps it from
// being stepped again.
TEST_F(NetConnectDialogTest, StateTwelveTimesOutWithResult13) {
  OpenRoom();
  d.runMode = 1;
  d.state = 12;
  Run(1199);
  EXPECT_EQ(d.result, 0u);
  d.Update(1.0f);
  EXPECT_EQ(d.result, kNetResultFailed);
  EXPECT_EQ(d.errorCode, kNetErrorFailed);
  EXPECT_EQ(d.state, 12u);
}

TEST_F(NetConnectDialogTest, NoticesTheirKindsTextsAndDurations) {
  // Entry 9 is the text with a place for the member's name; the other entries just name their own
  // number.
  net_test::NetTexts texts([](u32 entry) { return entry == 9 ? std::string("<%s>") : "T" + std::to_string(entry); });
  const CNetStateBox& box = d.NoticeStateBox();
  d.ShowNotice(kNetNoticeLeft);
  EXPECT_EQ(d.noticeCountdown, 480);
  EXPECT_STREQ(box.GetText(), "T3");
  d.ShowNotice(kNetNoticeRoom);
  EXPECT_EQ(d.noticeCountdown, 120);
  EXPECT_STREQ(box.GetText(), "T4");  // no room: entry 4 itself

  // Static because nameText keeps only a pointer, which is still set when the test returns.
  static char name[17] = "Ilse";
  g_NetSharedState.nameText = name;
  // The request flag is taken up only while a sequence runs.
  d.runMode = 1;
  d.state = 2;
  g_NetSharedState.NetStatusFlags = kNetStatusNoticeRequest;
  d.Update(1.0f);
  EXPECT_EQ(g_NetSharedState.NetStatusFlags, 0u);
  EXPECT_EQ(d.noticeKind, kNetNoticeNamed);
  // The same update shows the notice with 300 and ticks it once.
  EXPECT_EQ(d.noticeCountdown, 299);
  EXPECT_STREQ(box.GetText(), "<Ilse>");

  d.ShowNotice(kNetNoticeRoom);  // kind 2 shows: nothing
  EXPECT_EQ(d.noticeKind, kNetNoticeNamed);
  d.ShowNotice(kNetNoticeLeft);
  EXPECT_EQ(d.noticeKind, kNetNoticeLeft);

  // The notice holds the machine while it shows, then closes.
  d.runMode = 0;
  d.state = kNetConnectIdle;
  // Uses up the 480 updates of kNetNoticeLeft; with runMode 0 and idle the machine has nothing to
  // report meanwhile.
  Run(480);
  EXPECT_EQ(d.noticeKind, kNetNoticeNone);
  EXPECT_EQ(box.GetTextState(), kNetBoxFadingOut);
  Run(20);
  EXPECT_TRUE(d.NoticeBox().IsHidden());
}

TEST_F(NetConnectDialogTest, DimmingRisesBy20AndFallsBy5) {
  // Draw only sets the direction; the level moves in the next Update.
  d.Draw(true, false);
  EXPECT_EQ(d.dimOn, 1u);
  d.Update(1.0f);
  EXPECT_EQ(d.dimLevel, 20.0f);
  Run(9);
  EXPECT_EQ(d.dimLevel, 200.0f);
  d.Update(1.0f);
  EXPECT_EQ(d.dimLevel, 204.0f);
  d.Draw(false, false);
  EXPECT_EQ(d.dimOn, 0u);
  // A step of 2 takes off 2 * 5, so 204 falls to 194. The 40 updates below could take off 200, and
  // the level is held at 0.
  d.Update(2.0f);
  EXPECT_EQ(d.dimLevel, 194.0f);
  Run(40);
  EXPECT_EQ(d.dimLevel, 0.0f);
}

TEST_F(NetConnectDialogTest, DimDrawsOnItsLayerAndBoxesDim) {
  struct Ui final : INetUi {
    void DrawDim(u8 alpha, u32 layer) override { dims.emplace_back(alpha, layer); }
    void PlaySe(u32) override {}
    std::vector<std::pair<u8, u32>> dims;
  } ui;
  g_pNetUi = &ui;
  d.Draw(false, false);
  EXPECT_TRUE(ui.dims.empty());  // level 0
  d.StartConnect(0, 0);  // the status box shows
  // Turns dimming on, but the level is still 0 and nothing is drawn. After the update it is 20,
  // the indicator-only draw skips it, and the last draw gives the one recorded entry.
  d.Draw(false, false);
  EXPECT_EQ(d.dimOn, 1u);
  d.Update(1.0f);
  d.Draw(false, true);  // the indicator only
  d.Draw(false, false);
  g_pNetUi = nullptr;
  EXPECT_EQ(ui.dims, (std::vector<std::pair<u8, u32>>{{20, kNetDimLayer}}));
}

TEST_F(NetConnectDialogTest, TermTwiceLeavesTheSameIdleState) {
  d.StartConnect(3, 4);
  d.flags = kNetDialogEnteredAtJoin;
  d.dimLevel = 50;
  d.Update(1.0f);
  d.Term();
  // The order matters: the checks below read index 0 as the state and index 10 as the status box's
  // text state.
  const auto snapshot = [&] {
    return std::vector<u64>{d.state, d.result, d.runMode, d.connected, d.testOnly, d.param1, d.param2, d.flags,
                            d.dimOn, static_cast<u64>(d.dimLevel), d.StatusBox().GetTextState(),
                            d.NoticeBox().GetTextState(), d.dialog.flags};
  };
  const std::vector<u64> once = snapshot();
  d.Term();
  EXPECT_EQ(snapshot(), once);
  EXPECT_EQ(once[0], kNetConnectIdle);
  EXPECT_EQ(once[10], kNetBoxIdle);
}

TEST_F(NetConnectDialogTest, SessionIsOkWhileOnlineModeIsOff) {
  for (u32 error : {0u, 0x90000002u, 0x90000009u}) {
    d.errorCode = error;
    for (u32 connect : {0u, 1u, 2u, 3u}) {
      g_NetSharedState.NetConnectState = connect;
      g_NetSharedState.NetStatusFlags = 0;
      EXPECT_TRUE(IsNetSessionOk(&d));
      g_NetSharedState.NetStatusFlags = kNetStatusOnline;
      // With an ordinary error, connect states 0 and 2 are the ones that fail.
      const bool expected = error == 0 ? connect == 3 : error == 0x90000002 || connect == 1 || connect == 3;
      EXPECT_EQ(IsNetSessionOk(&d), expected) << error << " " << connect;
    }
  }
}

TEST_F(NetConnectDialogTest, ScriptedConnectReachesDone) {
  net_test::ScriptedNetService service;
  service.hasAccess = service.accessValid = true;
  SetNetPlatformService(&service);
  d.StartConnect(1, 2);
  // Two updates reach state 2 and the third waits there, as signInState is still 0.
  Run(3);
  EXPECT_EQ(d.state, 2u);
  g_NetSession.signInState = 1;
  Run(2);
  EXPECT_EQ(d.state, 4u);
  EXPECT_EQ(g_NetSession.connectPending, 1u);
  // Still full, because state 3 set it in the last update and state 4 has not run yet.
  EXPECT_EQ(d.connectTimer, 1200.0f);
  g_NetSession.connectStatus = 1;
  d.Update(1.0f);
  EXPECT_EQ(d.state, 5u);
  d.Update(1.0f);
  EXPECT_EQ(d.state, 5u);  // waits for the service
  g_NetSession.onlineReady = 1;
  d.Update(1.0f);
  EXPECT_EQ(d.state, kNetConnectDone);
  EXPECT_EQ(d.result, 1u);
  EXPECT_EQ(d.connected, 1u);
  EXPECT_EQ(g_NetSharedState.sessionStarted, 1u);
}

TEST_F(NetConnectDialogTest, ConnectTimesOutAfter1200Frames) {
  d.StartConnect(0, 0);
  Run(2);
  g_NetSession.signInState = 1;
  Run(2);
  ASSERT_EQ(d.state, 4u);
  // 599 updates of 2 take 1198 off the 1200; the next one brings the timer to 0 and fails the
  // connect.
  for (int i = 0; i < 599; ++i) d.Update(2.0f);
  EXPECT_EQ(d.state, 4u);
  d.Update(2.0f);
  EXPECT_EQ(d.state, kNetConnectFailed);
  EXPECT_EQ(d.errorCode, kNetErrorFailed);
  EXPECT_EQ(d.result, kNetResultFailed);
  EXPECT_EQ(d.runMode, 0u);
}

TEST_F(NetConnectDialogTest, OnlineNoticeRestartsTheSequenceAndReopensTheStatus) {
  net_test::NetTexts texts;
  struct RecordingBox final : INetBox {
    void Stop() override { calls.push_back("stop"); }
    void SetText(const char* text) override { calls.push_back(std::string("text ") + text); }
    void Open() override { calls.push_back("open"); }
    void Close() override {}
    void StepBox(f32) override {}
    void DrawIfActive(u32) override {}
    u32 GetTextState() const override { return kNetBoxShown; }
    bool IsAnimDone() const override { return true; }
    bool IsActive() const override { return false; }
    u32 GetAnswer() const override { return 0; }
    void SetAnswer(u32) override {}
    std::vector<std::string> calls;
  } status;
  d.AttachBoxes(&status, nullptr);
  d.runMode = 1;
  d.state = 14;
  d.testOnly = 1;
  EXPECT_EQ(ShowOnlineNotice(&d, 5, 6), 1);
  EXPECT_EQ(d.state, kNetConnectStart);
  EXPECT_EQ(d.runMode, 1u);
  EXPECT_EQ(d.param1, 5u);
  EXPECT_EQ(d.param2, 6u);
  EXPECT_EQ(d.testOnly, 0u);
  // The second call finds the sequence already at its start and still stops, fills and opens the
  // box again.
  EXPECT_EQ(ShowOnlineNotice(&d, 5, 6), 1);
  EXPECT_EQ(status.calls, (std::vector<std::string>{"stop", "text T24", "open", "stop", "text T24", "open"}));
  // The dialog must let go of the local box before it goes out of scope.
  d.AttachBoxes(nullptr, nullptr);
}

}  // namespace
