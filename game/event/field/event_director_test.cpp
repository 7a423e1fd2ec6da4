/*
 * Exercises a CEventDirector against a fake field world, a test heap and fake event services. The
 * fixture fills two data files, loads them, creates and initialises the director, and publishes it
 * as g_pEventDirector; TearDown takes this back in reverse and checks that the heap has no used
 * block left. The tests queue lines, start a talk between two characters and then move time on by
 * explicit steps of Update or UpdateCamera, so no result depends on a real clock. Buttons reach
 * the director through a static word, and its sequence flag changes come back through a static
 * list.
 */
#include "game/event/field/event_director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/war_records.h"
#include "game/event/event_marker_list.h"
#include "game/event/event_services.h"
#include "game/event/field/field_world_fake.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/field_data.h"
#include "tools/fixtures/ui_text.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace {

using orgl::S_FLOAT_VECTOR4;

// Buttons the fake shell reports for player 0; other players read 0. It has static storage so that
// the capture-less lambda in SetUp can read it.
u32 s_pressed = 0;
// Sequence flag changes in the order they were made, as bit and state; back() is the newest one.
std::vector<std::pair<u32, bool>> s_sequenceFlags;

class EventDirectorTest : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Person 50's record (12) chains to record 13 of person 60; glossary
    // record 7 names person 60 and chains on to 9 in chapter 0.
    File(7487) = talv::fixtures::WritePersonIndexRows({{12, 13, 50}, {13, 13, 60}, {14, 14, 70}},
                                                      CPersonIndexTable::kMinSize);
    File(17545) = talv::fixtures::WriteGlossaryChain({{7, 0, 9, 60}, {20, 190, 500, 70}});
    LoadAndSetUp();
    s_eventFakes.Reset();
    // The hooks are installed after Reset, so that the reset cannot take them away again.
    s_eventFakes.shell.pressedButtons = [](u32 player) { return player == 0 ? s_pressed : 0u; };
    s_eventFakes.sequence.setSequenceFlag = [](u32 bit, bool on) { s_sequenceFlags.push_back({bit, on}); };
    // Both statics outlive the fixture object, so they are cleared here; otherwise one test would
    // see the buttons and flags of the one before it.
    s_pressed = 0;
    s_sequenceFlags.clear();
    g_pGameResourceManager = &resources;
    // The two stand 200 units apart on the x axis, which puts the middle of the talk at (100, 0,
    // 0). The camera tests compute their expected eyes from that point.
    speaker.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
    partner.m_position = {200.0f, 0.0f, 0.0f, 1.0f};
    partner.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};  // facing away from the speaker
    // The person numbers tie queued lines to characters: a line of person 1 belongs to speaker and
    // a line of person 50 to partner. Persons 60 and 70 have no character in this world.
    speakerOfficer.person = 1;
    partnerOfficer.person = 50;
    world.officers[&speaker] = &speakerOfficer;
    world.officers[&partner] = &partnerOfficer;
    world.player = &speaker;
    director = CEventDirector::Create(&heap, world);
    // A failed ASSERT leaves SetUp at once; googletest then skips the test body but still runs
    // TearDown.
    ASSERT_NE(director, nullptr);
    ASSERT_TRUE(director->Init(&heap));
    g_pEventDirector = director;  // as its owner, the battle session, does
  }
  void TearDown() override {
    // The global pointer is cleared before the object goes, so that nothing can reach a destroyed
    // director through it.
    g_pEventDirector = nullptr;
    CEventDirector::Destroy(director);
    // The director was made from this heap, so a block that it fails to give back shows up here. A
    // test that puts something else on the heap has to free it before it ends.
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    g_pGameResourceManager = nullptr;
    g_EventServices = {};
    CampaignTest::TearDown();
  }
  // Steps the talk box until it is shown.
  void ShowBox() {
    // Gives up after 30 steps of 0.05 s, 1.5 s in all, so that a box that never gets shown cannot
    // hang the run. It asserts nothing itself; the caller's own checks have to notice.
    for (int i = 0; i < 30 && director->m_talkBox.textState != CNoticeLayout::kShown; ++i) director->Update(0.05f);
  }
  // Runs one update with a step of zero, so that the buttons take effect without moving any timer.
  // The word is cleared afterwards, which lets the next update see the buttons released.
  void Press(u32 bits) {
    s_pressed = bits;
    director->Update(0.0f);
    s_pressed = 0;
  }
  // Straight distance over x, y and z; w is left out.
  static f32 Distance(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }

  CTestHeap heap;
  CFakeFieldWorld world;
  CGameResourceManager resources;
  CCharacter speaker, partner;
  COfficer speakerOfficer, partnerOfficer;
  CEventDirector* director = nullptr;
};

TEST_F(EventDirectorTest, LinesQueueUpTo32AndEnterTheLog) {
  {
    // A director is made, never registered: its owner hands it over.
    CEventDirector* second = CEventDirector::Create(&heap, world);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, director);
    EXPECT_EQ(g_pEventDirector, director);
    CEventDirector::Destroy(second);
  }
  // Reads the newest log record: the person in bytes 0 to 3, the kind in bytes 4 to 7 and the text
  // from byte 8 on. The kind starts at 1, so the check for 0 cannot pass by the initial value.
  auto lastLog = [] {
    const S_LOG_RECORD& log = g_ProgressData.m_log[g_ProgressData.m_logIndex];
    u32 who = 0, kind = 1;
    std::memcpy(&who, log.bytes, 4);
    std::memcpy(&kind, log.bytes + 4, 4);
    EXPECT_EQ(kind, 0u);
    return std::make_pair(who, std::string(reinterpret_cast<const char*>(log.bytes + 8)));
  };
  director->AddTalkLine(7, "Seven says", ~0u, -1, ~0u, 3, -1);
  EXPECT_EQ(lastLog(), std::make_pair(7u, std::string("Seven says")));
  // Adds 31 lines to the one above, which fills the queue to exactly 32. The last speaker is 100 +
  // 31 = 131, the person the log must end on.
  for (u32 i = 1; i < 32; ++i) director->AddTalkLine(100 + i, "line", ~0u, -1, ~0u, 3, -1);
  EXPECT_EQ(lastLog(), std::make_pair(131u, std::string("line")));
  director->AddTalkLine(5, "dropped", ~0u, -1, ~0u, 3, -1);
  EXPECT_EQ(director->GetLineCount(), 32) << "the 33rd line is dropped";
  EXPECT_EQ(lastLog().first, 131u) << "and not logged";
  // The line was queued with portrait 3; 0 here shows that the portrait was dropped for this
  // speaker, not for the line's text or place.
  EXPECT_EQ(director->GetLine(1).portrait, 0u) << "speaker 101 keeps no portrait";
  // A text longer than the record keeps its first 255 bytes.
  director->EndLines();
  // The queue was full, so it has to be emptied first for this line to be accepted and logged.
  const std::string longText(400, 'a');
  director->AddTalkLine(8, longText.c_str(), ~0u, -1, ~0u, 0, -1);
  EXPECT_EQ(lastLog().second, longText.substr(0, 255));
}

TEST_F(EventDirectorTest, PortraitsStayOnlyForTheFirstHundredPersonsAndTheCustomOne) {
  // 99 and 100 sit on both sides of the limit, 1439 is the custom person above it that keeps its
  // portrait, and 1933 shows that other high numbers do not.
  const struct {
    u32 speaker, portrait;
  } cases[] = {{0, 4}, {99, 4}, {100, 0}, {1439, 4}, {1933, 0}};
  for (auto c : cases) director->AddTalkLine(c.speaker, "x", ~0u, -1, ~0u, 4, -1);
  for (u32 i = 0; i < std::size(cases); ++i) EXPECT_EQ(director->GetLine(i).portrait, cases[i].portrait) << i;
}

// A shown line puts up its speaker's marker, which battle events wait for.
TEST_F(EventDirectorTest, AShownLinePutsUpItsSpeakersMarker) {
  director->AddTalkLine(50, "a", ~0u, -1, ~0u, 0, -1);
  director->AddTalkLine(60, "b", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);  // no list: nothing to mark
  director->EndTalk();
  director->EndLines();
  // The list is made only now, so the talk above ran without one and had to get through that case.
  ASSERT_TRUE(CreateEventMarkerList(&heap));
  director->AddTalkLine(1934, "generic", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);
  EXPECT_FALSE(HasEventMarker(1934)) << "the generic speaker is nobody";
  director->EndTalk();
  director->EndLines();
  director->AddTalkLine(50, "a", ~0u, -1, ~0u, 0, -1);
  director->AddTalkLine(60, "b", ~0u, -1, ~0u, 0, -1);
  // Queueing alone marks nobody; the marker comes with StartTalk, when the first line is shown.
  EXPECT_FALSE(HasEventMarker(50));
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);
  EXPECT_TRUE(HasEventMarker(50));
  EXPECT_FALSE(HasEventMarker(60)) << "its line is not shown yet";
  // The list lives on the fixture's heap, so it has to go before TearDown counts the used blocks.
  DestroyEventMarkerList();
}

// Gesture 65535 names none: the talker is not held for a gesture.
TEST_F(EventDirectorTest, GestureNoneLeavesTheTalkerFree) {
  director->AddTalkLine(50, "a", ~0u, 65535, ~0u, 0, -1);
  partner.m_behaviourControl = 0;
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);
  EXPECT_EQ(partner.m_behaviourControl & 1u, 0u);
  // 65535 in the action field means that no motion is requested, so the field keeps that value.
  EXPECT_EQ(partner.m_requestedActionId, 65535);
}

// Four lines take one case each: a gesture with a motion, the generic speaker, a gesture without a
// motion, and a talker whose officer has the proxy bit. A press of Decide leads from one to the
// next.
TEST_F(EventDirectorTest, GesturesPlayForTheTalkerButNeverForTheGenericSpeaker) {
  director->AddTalkLine(50, "a", ~0u, 3, ~0u, 0, -1);
  director->AddTalkLine(1934, "b", ~0u, 3, ~0u, 0, -1);
  director->AddTalkLine(50, "c", ~0u, 61, ~0u, 0, -1);
  director->AddTalkLine(1, "d", ~0u, 60, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);
  EXPECT_EQ(partner.m_requestedActionId, 933);
  EXPECT_EQ(partner.m_behaviourControl & 1u, 1u);
  // Both fields are put back to their idle values, so that the next checks see only what the
  // second line does.
  partner.m_behaviourControl = 0;
  partner.m_requestedActionId = 65535;
  ShowBox();
  // After ResetReveal the line counts as fully typed, so a single press of Decide moves on to the
  // next line.
  director->m_talkBox.ResetReveal();
  Press(kUiButtonDecide);
  EXPECT_EQ(director->GetCurrentLine(), 1);
  EXPECT_EQ(partner.m_requestedActionId, 65535) << "speaker 1934 never gestures";
  EXPECT_EQ(partner.m_behaviourControl, 0u);
  director->m_talkBox.ResetReveal();
  Press(kUiButtonDecide);
  EXPECT_EQ(partner.m_behaviourControl & 1u, 1u) << "gesture 61 holds the behaviour";
  EXPECT_EQ(partner.m_requestedActionId, 65535) << "but plays no motion";
  // The bit has to be set before the press that shows the fourth line, because gestures are handed
  // out when a line is shown.
  speakerOfficer.extraBits = kOfficerExtraProxy;
  speaker.m_requestedActionId = 65535;
  director->m_talkBox.ResetReveal();
  Press(kUiButtonDecide);
  EXPECT_EQ(speaker.m_behaviourControl, 0u) << "a person record with flag 0x200 gestures not";
  // Three presses of Decide moved the talk on, and each played sound 0.
  EXPECT_EQ(world.ses, (std::vector<u32>{0, 0, 0}));
}

TEST_F(EventDirectorTest, TheSpeakerTermFollowsThePersonChainAndTheGlossaryChain) {
  director->NoteMentionedTerms(50, "no terms");
  EXPECT_EQ(director->GetSpeakerTerm(), 9) << "person 50 -> record 13 (person 60) -> term 7 -> 9";
  // Flag 8145 + term records that a term was noted, here flag 8154. Flag 10145 + term, used
  // further down, records that it was read.
  EXPECT_TRUE(IsGameFlagSet(8145 + 9));
  EXPECT_EQ(director->GetTermCount(), 0);
  EXPECT_EQ(director->GetGlossarySource(), CEventDirector::kGlossaryNone);
  director->NoteMentionedTerms(1934, "no terms");
  EXPECT_EQ(director->GetSpeakerTerm(), -1) << "a speaker above 1933 has no term";
  director->NoteMentionedTerms(70, "no terms");
  // Person 70's index row points back to itself and glossary row 20 names that person, so the
  // search ends on term 20 without a further step.
  EXPECT_EQ(director->GetSpeakerTerm(), 20);
}

TEST_F(EventDirectorTest, LinkedWordsAreNotedAndTheFirstUnreadOneFound) {
  File(17545) = talv::fixtures::WriteGlossaryChain({{12, 0, 30}});
  // SetUp has already loaded the old rows, so the table must be loaded again to see the new ones.
  ASSERT_TRUE(g_TipTable.Load());
  // Word 12 has a row that leads to term 30, word 40 has none and stands for itself, and 600 is
  // dropped. The expected list is therefore 30, 40 in the order of the text.
  director->NoteMentionedTerms(1934, "See [h12]the castle[/] and [h40]the moat[/] and [h600]x[/].");
  ASSERT_GE(director->GetTermCount(), 2);
  EXPECT_EQ(director->GetGlossarySource(), CEventDirector::kGlossaryNone);
  EXPECT_EQ(director->GetTerms()[0], 30);
  EXPECT_EQ(director->GetTerms()[1], 40);
  EXPECT_TRUE(IsGameFlagSet(8145 + 30));
  EXPECT_TRUE(IsGameFlagSet(8145 + 40));
  EXPECT_EQ(director->GetTermCount(), 2) << "600 names no glossary term";
  EXPECT_FALSE(IsGameFlagSet(8145 + 600));
  // The result is an index into GetTerms(), not a term number. It is also 0 when all terms are
  // read, so 0 alone does not tell that something is unread.
  EXPECT_EQ(director->FindFirstUnreadTerm(), 0);
  SetGameFlag(10145 + 30);
  EXPECT_EQ(director->FindFirstUnreadTerm(), 1);
  SetGameFlag(10145 + 40);
  EXPECT_EQ(director->FindFirstUnreadTerm(), 0) << "all read";
}

TEST_F(EventDirectorTest, TheCaptionFollowsTheTermsAndTheSpeakerTerm) {
  // The four cases cross two conditions: speaker 50 has a glossary term and 1934 has none, and the
  // text either holds a linked word or does not.
  const struct {
    u32 speaker;
    const char* text;
    u32 caption;
  } cases[] = {
      {50, "plain", 135},
      {1934, "plain", 129},
      {50, "[h12]castle[/]", 134},
      {1934, "[h12]castle[/]", 136},
  };
  for (auto c : cases) director->AddTalkLine(c.speaker, c.text, ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);
  ShowBox();
  for (u32 i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    director->UpdateSkipMode();
    EXPECT_EQ(director->GetCaption(), cases[i].caption);
    director->m_talkBox.ResetReveal();
    Press(kUiButtonDecide);
  }
}

TEST_F(EventDirectorTest, TheTalkViewTakesTheCandidateNearestTheGameEye) {
  director->AddTalkLine(1, "x", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 0, 1, 2, 0);
  // M = (100, 0, 0), offset (-300, 0, 0); the game eye (0, 300, -1000)
  // is nearest to the -30 degree candidate.
  const f32 lift = std::sin(0.2268928f) * 300.0f;
  const S_FLOAT_VECTOR4 eye = director->GetDestinationEye();
  // With a radius of 300 and an angle of 30 degrees, x is 100 - 259.8 = -159.8 and z is -150. The
  // height is sin(0.2268928) * 300, about 67.5, and it does not shorten the horizontal radius.
  EXPECT_NEAR(eye.x, 100.0f - 259.80762f, 1e-3f);
  EXPECT_NEAR(eye.z, -150.0f, 1e-3f);
  EXPECT_NEAR(eye.y, lift, 1e-3f);
  EXPECT_EQ(director->GetDestinationTarget().x, 100.0f);
  EXPECT_EQ(director->m_playing, 1u);
  // The obstruction test runs from M to halfway to the eye.
  ASSERT_EQ(world.segments.size(), 2u) << "framed at the start and when the actors were bound";
  // The segment starts at x = 100 and ends halfway to the eye, at (100 - 159.8) / 2, about -29.9.
  EXPECT_NEAR(world.segments[0].second.x, (100.0f + eye.x) * 0.5f, 1e-3f);
  EXPECT_EQ(world.segments[0].second.w, 1.0f);
}

TEST_F(EventDirectorTest, EqualDistancesKeepTheEarlierCandidateAndCloseTalksComeNearer) {
  world.eye = {-1000.0f, 0.0f, 0.0f, 1.0f};  // as far from -30 as from 30 degrees
  director->SetTalkActors(&speaker, &partner, 1, 1, 1, 2, 0);
  EXPECT_NEAR(director->GetDestinationEye().z, -150.0f, 1e-3f);
  // With 1 as the last argument the radius is 240 instead of 300: x becomes 100 - 207.8 = -107.8
  // and the height about 54.
  director->SetTalkActors(&speaker, &partner, 1, 1, 1, 2, 1);
  EXPECT_NEAR(director->GetDestinationEye().x, 100.0f - 240.0f * std::cos(0.5235988f), 1e-3f);
  EXPECT_NEAR(director->GetDestinationEye().y, std::sin(0.2268928f) * 240.0f, 1e-3f);
}

TEST_F(EventDirectorTest, ABlockedViewKeepsTheGameCamerasView) {
  for (int blocker = 0; blocker < 2; ++blocker) {
    SCOPED_TRACE(blocker);
    // Both words are set in each pass, so that one blocker at a time is tested: first a stage hit
    // alone, then an obstruction of 120 alone.
    world.stageHit = blocker == 0;
    world.obstruction = blocker == 1 ? 120.0f : 0.0f;
    director->SetTalkActors(&speaker, &partner, 1, 1, 1, 2, 0);
    EXPECT_EQ(director->GetDestinationEye().z, world.eye.z);
    EXPECT_EQ(director->GetDestinationTarget().y, world.target.y);
  }
  world.stageHit = false;
  world.obstruction = 300.0f;  // pulled in no closer than 250: free
  director->SetTalkActors(&speaker, &partner, 1, 1, 1, 2, 0);
  EXPECT_NE(director->GetDestinationEye().z, world.eye.z);
}

TEST_F(EventDirectorTest, AHoldOf90FramesBlendsBackOverOneAndAHalfSeconds) {
  director->HoldCamera(90.0f);
  EXPECT_EQ(director->GetBlendState(), CEventDirector::kBlendBack);
  for (int i = 0; i < 14; ++i) director->UpdateCamera(0.1f);
  EXPECT_EQ(director->m_playing, 1u) << "1.4 s";
  // 90 frames at 60 per second are 1.5 s, reached with this step. The two further steps absorb the
  // rounding of 0.1 and the step that closes the blend.
  director->UpdateCamera(0.1f);
  director->UpdateCamera(0.1f);
  director->UpdateCamera(0.1f);
  EXPECT_EQ(director->m_playing, 0u);
  EXPECT_EQ(director->GetBlendState(), CEventDirector::kIdle);
}

TEST_F(EventDirectorTest, ATalkBlendsBackOverHalfASecondAndEndsOnTheGameCamera) {
  director->AddTalkLine(1, "x", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 0, 1, 2, 0);
  // The talk sets the distance value to 10, and the end of the blend back sets it to 30.
  EXPECT_EQ(resources.distanceValue, 10.0f);
  ASSERT_FALSE(s_sequenceFlags.empty());
  EXPECT_EQ(s_sequenceFlags.back(), std::make_pair(20u, true));
  // One second of camera steps is enough for the blend towards the talk view to arrive.
  for (int i = 0; i < 10; ++i) director->UpdateCamera(0.1f);
  EXPECT_NEAR(Distance(director->GetCamera().eye, director->GetDestinationEye()), 0.0f, 1e-2f);
  ShowBox();
  director->m_talkBox.ResetReveal();
  Press(kUiButtonDecide);  // past the last line
  EXPECT_EQ(director->GetTalkState(), 0u);
  EXPECT_EQ(s_sequenceFlags.back(), std::make_pair(20u, false));
  EXPECT_EQ(director->GetBlendState(), CEventDirector::kBlendBack);
  EXPECT_EQ(director->GetBlendTimer(), 0.5f);
  // The talk has already ended through the press above. Ending it and returning the camera once
  // more must not disturb the blend that is running.
  director->EndTalk();
  director->ReturnCamera();
  world.eye = {50.0f, 400.0f, -800.0f, 1.0f};  // the game camera moves meanwhile
  // 0.125 is exact in binary, so the timer goes 0.5, 0.375, 0.25, 0.125 without rounding. The
  // fourth step brings it to 0 with the director still playing, and the fifth ends the playing.
  for (int i = 0; i < 3; ++i) director->UpdateCamera(0.125f);
  EXPECT_EQ(director->m_playing, 1u);
  EXPECT_GT(Distance(director->GetCamera().eye, world.eye), 1.0f);
  director->UpdateCamera(0.125f);
  EXPECT_NEAR(Distance(director->GetCamera().eye, world.eye), 0.0f, 1e-2f) << "the blend ends on the game camera";
  EXPECT_EQ(director->m_playing, 1u);
  director->UpdateCamera(0.125f);
  EXPECT_EQ(director->m_playing, 0u);
  EXPECT_EQ(resources.distanceValue, 30.0f);
  EXPECT_EQ(speaker.m_inConversation, 0u);
  EXPECT_EQ(partner.m_inConversation, 0u);
  EXPECT_EQ(speaker.m_talkPartner, nullptr);
}

TEST_F(EventDirectorTest, AShownLineIsDrawnAsTheBoxsOneLineAndOneDecideAfterItTypedMovesOn) {
  director->AddTalkLine(1, "hello", ~0u, -1, ~0u, 0, -1);
  director->AddTalkLine(1, "farewell", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 0, 1, 2, 0);
  // A reference, not a copy, so the checks below read the box as it is after each update.
  const CNoticeLayout& box = director->m_talkBox;
  EXPECT_EQ(box.lineCount, 1u) << "the line is the box's one drawn line (no choices)";
  EXPECT_STREQ(box.lines[0], "hello");
  ShowBox();
  Press(kUiButtonDecide);  // the first line came whole: on to the second, which types
  ASSERT_EQ(director->GetCurrentLine(), 1);
  EXPECT_EQ(box.lineCount, 1u);
  EXPECT_STREQ(box.lines[0], "farewell");
  ASSERT_TRUE(box.IsRevealing());
  // The box's draw ends the typing once the whole line is out.
  for (int i = 0; i < 200 && box.IsRevealing(); ++i) {
    director->Update(1.0f / 60.0f);
    director->Draw(CEventDirector::kLayer);
  }
  ASSERT_FALSE(box.IsRevealing()) << "the line never finished typing";
  Press(kUiButtonDecide);
  EXPECT_EQ(director->GetTalkState(), 0u);
  EXPECT_EQ(director->GetLineCount(), 0);
  EXPECT_EQ(s_sequenceFlags.back(), std::make_pair(20u, false)) << "the battle's events are no longer held";
}

TEST_F(EventDirectorTest, TalkingTurnsTheTalkersTowardEachOther) {
  director->AddTalkLine(1, "x", ~0u, -1, ~0u, 0, -1);
  // The sixth argument is 0 here, where the other talks pass 2; the turning checked below belongs
  // to that value.
  director->StartTalk(&speaker, &partner, 1, 0, 1, 0, 0);
  // The partner stands at +x from the speaker, so the speaker must face (1, 0, 0).
  EXPECT_NEAR(speaker.m_facing.x, 1.0f, 1e-6f);
  EXPECT_EQ(speaker.m_talkPartner, &partner);
  EXPECT_EQ(speaker.m_inConversation, 1u);
  EXPECT_EQ(speaker.m_talkBits & CCharacter::kTalkTalking, CCharacter::kTalkTalking);
  EXPECT_EQ(partner.m_inConversation, 1u);
  EXPECT_EQ(partner.m_requestedActionId, 920) << "it faced away: it turns";
  EXPECT_EQ(speaker.m_requestedActionId, 1600);
}

TEST_F(EventDirectorTest, SkipModeStepsTheBoxFourTimesFasterAndSkipsOnlyRevealedLines) {
  director->AddTalkLine(1, "first line", ~0u, -1, ~0u, 0, -1);
  director->AddTalkLine(1, "second line", ~0u, -1, ~0u, 0, -1);
  director->AddTalkLine(1, "third line", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 0, 1, 2, 0);
  director->Update(0.01f);
  // The fade timer after one step of 0.01 at normal speed is the measure for the skip mode check
  // at the end of the test.
  const f32 normal = director->m_talkBox.fadeTimer;
  EXPECT_GT(normal, 0.0f);
  ShowBox();
  // The first line still types.
  director->m_talkBox.revealedCount = 0;
  // Count and timer at zero put the shown line back into typing, the state that skip mode has to
  // wait for.
  director->m_talkBox.revealTimer = 0.0f;
  Press(kUiButtonCancel);
  EXPECT_EQ(director->IsSkipMode(), 1u);
  EXPECT_EQ(director->m_talkBox.indicatorMode, 2u);
  EXPECT_EQ(director->GetCurrentLine(), 0) << "a line that still types is not skipped";
  director->m_talkBox.ResetReveal();
  // The step is zero and no button is down, so skip mode alone moves the talk on. It goes one line
  // further per update, since the next line starts typing again.
  director->Update(0.0f);
  EXPECT_EQ(director->GetCurrentLine(), 1);
  EXPECT_TRUE(director->m_talkBox.IsRevealing()) << "the next line types again";
  director->Update(0.0f);
  EXPECT_EQ(director->GetCurrentLine(), 1);
  EXPECT_TRUE(world.ses.empty()) << "skipping plays no sound";
  Press(kUiButtonCancel);
  EXPECT_EQ(director->IsSkipMode(), 0u);
  EXPECT_EQ(director->m_talkBox.indicatorMode, 0u);
  // Cancel works as a switch: the second press turned skip mode off and this one turns it on again
  // for the timing check.
  Press(kUiButtonCancel);
  // The box steps four times as fast in skip mode.
  director->m_talkBox.textState = CNoticeLayout::kFadingIn;
  // State and timer go back to the start of the fade, so that the same step of 0.01 can be
  // compared with the normal one.
  director->m_talkBox.fadeTimer = 0.0f;
  director->Update(0.01f);
  EXPECT_NEAR(director->m_talkBox.fadeTimer, 4.0f * normal, 1e-5f);
}

TEST_F(EventDirectorTest, TheQueriesAnswerFromTheLiveDirector) {
  EXPECT_FALSE(event_director::IsPlaying());
  EXPECT_FALSE(event_director::IsTalkBoxOpen());
  director->AddTalkLine(1, "x", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);
  EXPECT_TRUE(event_director::IsPlaying());
  EXPECT_TRUE(event_director::IsTalkBoxOpen());
  EXPECT_TRUE(CEventDirectorState::IsPhaseBelowThree());
  director->SyncSceneView();
  EXPECT_EQ(world.syncs, 1u);
  world.activeSlots = 2;
  director->SyncSceneView();
  EXPECT_EQ(world.syncs, 1u) << "skipped with two active players";
}

TEST_F(EventDirectorTest, ATalkRewardIsPaidWhenTheLinesEnd) {
  partnerOfficer.extraBits = kOfficerExtraRewardPending;
  partnerOfficer.talkReward = 250;
  // 5900 + 250 would be 6150; the expected 6000 shows that the counter stops at its upper limit.
  g_WarRecordData.m_warCounter = 5900;
  director->AddTalkLine(50, "x", ~0u, -1, ~0u, 0, -1);
  director->StartTalk(&speaker, &partner, 1, 1, 1, 2, 0);
  director->EndLines();
  EXPECT_EQ(g_WarRecordData.m_warCounter, 6000u);
  EXPECT_EQ(partnerOfficer.extraBits & kOfficerExtraRewardPending, 0u);
}

// A plain TEST without the fixture, so there is no live director and the static query has to
// answer false by itself.
TEST(EventDirectorCreate, FailsWithoutMemory) {
  CFakeFieldWorld world;
  EXPECT_EQ(CEventDirector::Create(nullptr, world), nullptr);
  EXPECT_EQ(g_pEventDirector, nullptr);
  EXPECT_FALSE(CEventDirectorState::IsPlaying());
}

}  // namespace

namespace {

TEST_F(EventDirectorTest, ALongLineAndNameStayWithinTheBoxesBuffers) {
  const std::string longText(900, 'w');
  director->AddTalkLine(1439, longText.c_str(), ~0u, -1, ~0u, 2, -1);
  director->StartTalk(&speaker, &partner, 1, 0, 1, 2, 0);
  // One byte of the line buffer is kept for the terminator, so 900 characters are cut to
  // kLineBytes - 1.
  EXPECT_EQ(std::strlen(director->m_talkBox.lines[0]), CNoticeLayout::kLineBytes - 1);
  EXPECT_LT(std::strlen(director->m_talkBox.speakerName), 256u);
  EXPECT_EQ(director->m_talkBox.portraitVariant, 2u);
}

}  // namespace
