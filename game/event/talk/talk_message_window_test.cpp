// Talk message window: advance waits by playback mode, reveal speed,
// speakers and portraits, choices, captions and the title card.
#include "game/event/scene/event_sound_table.h"
#include "game/event/talk/talk_message_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/roster_data.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_script.h"
#include "game/event/talk/talk_script_recorder.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/talk_messages.h"
#include "tools/fixtures/talk_script.h"
#include "tools/fixtures/talk_tables.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

namespace fx = ::talv::fixtures;

// The id must match between the file set up in the fixture and the title card calls, because the
// sprite is looked up by it.
constexpr u32 kTitleSheet = 15000;
constexpr f32 kFrame = 1.0f / 30.0f;

// Answers the window's questions with fixed names and logs sounds. The public fields let a test
// change the answers between calls.
class CRecordingHost final : public ITalkWindowHost {
 public:
  bool IsOnline() override { return online; }
  const char* GetNameToken() override { return "@N"; }
  const char* GetSpecialActorName() override { return actorName; }
  const char* GetChosenPersonName() override { return "Hero"; }
  const char* GetStandInPersonName() override { return "Stand-in"; }
  void PlaySe(u32 id) override { sounds.push_back(id); }

  bool online = false;
  const char* actorName = "Mira";
  std::vector<u32> sounds;
};

class TalkMessageWindowTest : public talv::testing::UiTest {
 protected:
  // The files have to be registered before the table loads, and the table has to be loaded before
  // the window is given it.
  void SetUp() override {
    UiTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    files.Set(kEventSheetId, fx::WriteSheetFile(1, true));
    files.Set(kTitleSheet, fx::WriteSheetFile(1, true));
    // The lengths drive the timing tests: 60, 90 and 300 characters for the auto waits, 50 for the
    // reveal speed. Message 4 carries the name token twice, and 5 to 7 are choice rows.
    std::vector<fx::TalkMessage> messages = {
        {"Ana", std::string(60, 'a')}, {"Hero and co", std::string(90, 'b')}, {"C", std::string(300, 'c')},
        {"D", std::string(50, 'd')},   {"E", "Hello @N, bye @N."},            {"F", "Choice one"},
        {"G", "Choice two"},           {"H", "Choice three"}};
    files.Set(CTalkMessageTable::FileId(3, 0), fx::WriteTalkMessageFile(messages));
    table.Init(&mainHeap);
    ASSERT_TRUE(table.Load(3, 0));
    window = std::make_unique<CTalkMessageWindow>();
    window->SetHost(&host);
    window->Init(&table, &mainHeap);
    ASSERT_NE(window->GetChoiceMenu(), nullptr);
  }
  // The window was initialised with a pointer to the table, so it is terminated and destroyed
  // before the table is unloaded.
  void ReleaseUiObjects() override {
    if (window) window->Term();
    window.reset();
    table.Unload();
  }
  // The text box's reveal finished (the text printer finishes it when drawn).
  void FinishReveal() { window->GetTextBox().ResetReveal(); }

  // Declared before the window, so it is destroyed after it; the window holds a pointer to this
  // host.
  CRecordingHost host;
  CTalkMessageTable table;
  std::unique_ptr<CTalkMessageWindow> window;
};

TEST_F(TalkMessageWindowTest, AutoWaitsByTextLengthAfterTheReveal) {
  window->SetAuto(true);
  struct Case {
    i32 message;
    f32 wait;
  };
  // 60 characters wait 3 s, 90 wait 3.5 s and 300 wait 4 s.
  for (const Case c : {Case{0, 3.0f}, Case{1, 3.5f}, Case{2, 4.0f}}) {
    window->ShowMessage(c.message, 1, 0, 0, 0);
    EXPECT_EQ(window->GetAdvanceWait(), c.wait) << c.message;
    // Held while the text still reveals.
    window->Update(0.25f, 0.25f);
    EXPECT_EQ(window->GetAdvanceWait(), c.wait);
    window->RevealAll();
    EXPECT_EQ(window->GetAdvanceWait(), c.wait);
    // A 3 s wait takes 12 steps of 0.25 s: after 11 the window is still busy, and the twelfth
    // frees it. Quarters are exact in binary, so no rounding shifts the last step.
    const u32 updates = static_cast<u32>(c.wait / 0.25f);
    for (u32 k = 1; k < updates; ++k) window->Update(0.25f, 0.25f);
    EXPECT_TRUE(window->IsBusy());
    window->Update(0.25f, 0.25f);
    EXPECT_FALSE(window->IsBusy());
  }
}

TEST_F(TalkMessageWindowTest, NormalAndFastForwardWaitHalfASecondOfSceneTime) {
  // Auto is still off here, so the 0.5 s wait is set but revealing the whole text drops it at
  // once.
  window->ShowMessage(0, 1, 0, 0, 0);
  EXPECT_EQ(window->GetAdvanceWait(), 0.5f);
  window->RevealAll();  // auto off: no wait left
  EXPECT_FALSE(window->IsBusy());

  // Fast-forward: 0.05 s of real time at ten times the speed.
  window->SetAuto(true);
  window->SetFastForward(true);
  window->ShowMessage(0, 1, 0, 0, 0);
  EXPECT_EQ(window->GetAdvanceWait(), 0.5f);
  FinishReveal();
  // The first argument is scene time, the second real time. Three steps give 0.375 s of scene
  // time, short of 0.5 s; the fourth reaches it after 0.05 s of real time.
  for (u32 k = 0; k < 3; ++k) window->Update(0.125f, 0.0125f);
  EXPECT_TRUE(window->IsBusy());
  window->Update(0.125f, 0.0125f);
  EXPECT_FALSE(window->IsBusy());
}

TEST_F(TalkMessageWindowTest, FiftyCharactersRevealInTwoSecondsOrHalfASecondFastForward) {
  struct Case {
    bool fastForward;
    u32 framesShort;  // not yet all shown
    u32 framesDone;
  };
  // At 30 frames a second, 60 frames are 2 s and 15 are 0.5 s. The lower counts, 54 and 13, stop a
  // little early to prove the reveal is not too fast.
  for (const Case c : {Case{false, 54, 60}, Case{true, 13, 15}}) {
    window->SetFastForward(c.fastForward);
    const f32 scale = c.fastForward ? 10.0f : 1.0f;
    window->ShowMessage(3, 1, 0, 0, 0);
    u32 frame = 0;
    for (; frame < c.framesShort; ++frame) window->Update(kFrame * scale, kFrame);
    EXPECT_LT(window->GetTextBox().revealedCount, 50) << c.fastForward;
    for (; frame < c.framesDone; ++frame) window->Update(kFrame * scale, kFrame);
    EXPECT_GE(window->GetTextBox().revealedCount, 50) << c.fastForward;
  }
  // The name fade runs on real time in fast-forward too.
  window->SetFastForward(true);
  // Changing the speaker from 1 to 7 restarts the cross-fade at its full length.
  window->ShowMessage(0, 7, 0, 0, 0);
  ASSERT_FLOAT_EQ(window->GetTextBox().crossFadeTimer, CMessageWindow::kCrossFade);
  window->Update(kFrame * 10.0f, kFrame);
  // The timer drops by half the real step, 1/60 s. Had it used scene time, ten times larger, it
  // would have dropped by 1/6 s.
  EXPECT_FLOAT_EQ(window->GetTextBox().crossFadeTimer, CMessageWindow::kCrossFade - 0.5f * kFrame);

  // A long step reveals at most 59 units' worth.
  window->SetFastForward(false);
  window->ShowMessage(2, 1, 0, 0, 0);
  // At 50 characters in two seconds, ten seconds would uncover about 250 of this message's 300, so
  // a count of at most 51 shows the step is capped.
  window->Update(10.0f, 10.0f);
  EXPECT_LE(window->GetTextBox().revealedCount, 1 + 50);
}

TEST_F(TalkMessageWindowTest, SpeakersNamesAndPortraits) {
  // A reference into the window, so each check below reads the state left by the latest
  // ShowMessage.
  CMessageWindow& box = window->GetTextBox();
  window->ShowMessage(1, 5, 1, 0, 0);
  EXPECT_EQ(box.speaker, 5);
  EXPECT_STREQ(box.name, "Hero and co");
  EXPECT_EQ(box.variant, 1);

  window->ShowMessage(0, 0xABCDFFFFu, 1, 0, 0);  // 65535 in the low half
  EXPECT_EQ(box.speaker, -1);
  EXPECT_STREQ(box.name, "");

  // This speaker value shows no portrait but keeps the name, unlike 65535 above, which clears
  // both.
  window->ShowMessage(0, CTalkMessageWindow::kNameOnly, 0, 0, 0);
  EXPECT_EQ(box.speaker, -1);
  EXPECT_STREQ(box.name, "Ana");

  window->SetPortraitsEnabled(false);
  // With portraits off, an ordinary speaker such as 12 is turned into the name-only value.
  window->ShowMessage(0, 12, 0, 0, 0);
  EXPECT_EQ(window->GetSpeakerId(), CTalkMessageWindow::kNameOnly);
  EXPECT_EQ(box.speaker, -1);
  EXPECT_STREQ(box.name, "Ana");
  window->SetPortraitsEnabled(true);

  struct Case {
    i32 expression;
    i32 motion;
    i32 portrait;
  };
  // Expressions 5 and 4 select portraits 4 and 2. Motions 7 and 18 give portrait 4 with
  // expressions 0 and 3, and expressions 9 and -1 fall back to portrait 0.
  for (const Case c : {Case{5, 0, 4}, Case{4, 0, 2}, Case{0, 7, 4}, Case{3, 18, 4}, Case{9, 0, 0}, Case{-1, 0, 0}}) {
    window->ShowMessage(0, 2, c.expression, c.motion, 0);
    EXPECT_EQ(box.variant, c.portrait) << c.expression << " " << c.motion;
  }
}

TEST_F(TalkMessageWindowTest, IndexesOutsideTheTableAndNameSubstitution) {
  // The table was filled with eight messages; 200 is out of range and falls back to message 0.
  window->ShowMessage(200, 1, 0, 0, 0);
  EXPECT_EQ(window->GetCurrentMessage(), 0u);
  // 0x10004 cut to its low 16 bits is 4.
  window->ShowMessage(0x10004, 1, 0, 0, 0);  // taken as 16 bits
  EXPECT_EQ(window->GetCurrentMessage(), 4u);
  EXPECT_STREQ(window->GetTextBox().text, "Hello @N, bye @N.");
  // A last argument of 1 turns on name substitution, and both tokens in the line are replaced.
  // With 0, as above, the text stays raw.
  window->ShowMessage(4, 1, 0, 0, 1);
  EXPECT_STREQ(window->GetTextBox().text, "Hello Mira, bye Mira.");
  host.actorName = nullptr;  // no record: the token stays
  window->ShowMessage(4, 1, 0, 0, 1);
  EXPECT_STREQ(window->GetTextBox().text, "Hello @N, bye @N.");

  // The second setting swaps the chosen person's name in speaker names.
  window->LoadResources(3, 0, 1, 1, ~0u);
  window->ShowMessage(1, 1, 0, 0, 0);
  EXPECT_STREQ(window->GetSpeakerName(), "Stand-in and co");
}

TEST_F(TalkMessageWindowTest, FourChoiceIndexesGiveThreeRows) {
  // The fourth index names a valid message, so it is the row limit that drops it, not a bad index.
  const u16 indexes[4] = {5, 6, 7, 4};
  window->ShowChoices(4, indexes);
  CEventChoiceWindow* menu = window->GetChoiceMenu();
  EXPECT_EQ(menu->count, 3u);
  EXPECT_STREQ(menu->texts[2], "Choice three");
  EXPECT_EQ(window->GetChoiceState(), CTalkMessageWindow::eCHOICES_SHOWN);
  window->DecideChoice();
  EXPECT_FALSE(window->IsChoiceDecided());  // decided only once open
  // The frame limit makes a menu that never opens fail the next check instead of hanging the test.
  // The early decision takes effect once the menu is open, with no second call.
  for (u32 k = 0; k < 30 && !menu->IsOpen(); ++k) window->Update(kFrame, kFrame);
  EXPECT_TRUE(window->IsChoiceDecided());
  // The cursor is set directly, and the taken choice is the row number, not the message index.
  menu->cursor = 2;
  EXPECT_EQ(window->TakeChoice(), 2);
  EXPECT_EQ(window->GetChoiceState(), CTalkMessageWindow::eCHOICE_TAKEN);
  // Closing takes some frames, so the state passes through taken before it reaches closed; 90
  // frames, 3 s, bound the loop.
  for (u32 k = 0; k < 90 && window->GetChoiceState() != CTalkMessageWindow::eCHOICE_CLOSED; ++k)
    window->Update(kFrame, kFrame);
  EXPECT_EQ(window->GetChoiceState(), CTalkMessageWindow::eCHOICE_CLOSED);

  // Kind 1 substitutes names in the rows too; indexes past 199 read message 0.
  window->SetTalk(1, 3);
  const u16 more[2] = {4, 250};
  window->ShowChoices(2, more);
  EXPECT_STREQ(menu->texts[0], "Hello Mira, bye Mira.");
  EXPECT_EQ(std::string(menu->texts[1]), std::string(60, 'a'));
}

TEST_F(TalkMessageWindowTest, CaptionsFollowModeAndSkipOffer) {
  struct Case {
    bool online;
    bool skip;
    bool autoMode;
    u32 afterMessage;
    u32 afterUpdate;
    u32 choices;
    u32 afterTake;
  };
  // Offering skip raises each caption by one. Auto changes the caption in Update, not in
  // ShowMessage, hence 268 and then 270. The online row ends on 269 after a choice although skip
  // was not offered.
  const Case cases[] = {
      {false, false, false, 268, 268, 272, 268},
      {false, true, false, 269, 269, 273, 269},
      {false, false, true, 268, 270, 272, 268},
      {false, true, true, 269, 271, 273, 269},
      {true, false, false, 268, 268, 272, 269},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh Init, so no caption or choice carries over from the row
    // before.
    window->Init(&table, &mainHeap);
    host.online = c.online;
    window->SetSkipOffered(c.skip, c.skip);
    window->SetAuto(c.autoMode);
    window->ShowMessage(0, 1, 0, 0, 0);
    EXPECT_EQ(window->GetCaptionId(), c.afterMessage) << c.online << c.skip << c.autoMode;
    window->Update(kFrame, kFrame);
    EXPECT_EQ(window->GetCaptionId(), c.afterUpdate) << c.online << c.skip << c.autoMode;
    const u16 indexes[2] = {5, 6};
    window->ShowChoices(2, indexes);
    EXPECT_EQ(window->GetCaptionId(), c.choices);
    (void)window->TakeChoice();
    EXPECT_EQ(window->GetCaptionId(), c.afterTake);
  }
  // Fast-forward leaves the caption alone.
  window->SetFastForward(true);
  window->SetAuto(true);
  window->Update(kFrame, kFrame);
  // The last case left 269 showing. Auto would have moved the caption on this update, as rows
  // three and four show, but fast-forward keeps it.
  EXPECT_EQ(window->GetCaptionId(), 269u);
}

TEST_F(TalkMessageWindowTest, TitleCardPicksItsSheetAndPlaysItsSoundASecondLater) {
  CUiResourceGroup& group = window->GetResourceGroup();
  S_UI_GROUP_FILE list[2];
  list[0].fileId = kEventSheetId;
  list[1].fileId = kTitleSheet;
  for (S_UI_GROUP_FILE& f : list) f.spriteCount = 16, f.compressed = 1;
  ASSERT_TRUE(group.Load(list, 2, nullptr));
  // The group has to finish loading before the card asks it for a sprite.
  ASSERT_TRUE(group.Poll());

  window->ShowTitleCard(2, kTitleSheet);
  // Kind 2 takes sprite 0 of the sheet passed in.
  EXPECT_EQ(window->GetTitleCard().image, group.GetSprite(kTitleSheet, 0));
  ASSERT_NE(window->GetTitleCard().image, nullptr);
  EXPECT_TRUE(window->GetFrameOverlay().IsOpening());
  // The sound is due after one second: the first half second is silent, the second plays it, and
  // the third must not play it again.
  window->Update(0.5f, 0.5f);
  EXPECT_TRUE(host.sounds.empty());
  window->Update(0.5f, 0.5f);
  EXPECT_EQ(host.sounds, std::vector<u32>{CTalkMessageWindow::kTitleSound});
  window->Update(0.5f, 0.5f);
  EXPECT_EQ(host.sounds.size(), 1u);

  // Kinds 0 and 1 use the banner sheet, which this group lacks.
  window->ShowTitleCard(0, kTitleSheet);
  // The title sheet is loaded, yet no image is found, which proves that the kind and not the
  // argument chose the sheet.
  EXPECT_EQ(window->GetTitleCard().image, nullptr);

  // Dismissing starts the early close and stops the sound.
  window->ShowTitleCard(2, kTitleSheet);
  window->Update(kFrame, kFrame);
  window->Update(kFrame, kFrame);
  ASSERT_TRUE(window->GetTitleCard().IsOpen());
  window->DismissTitle();
  EXPECT_FLOAT_EQ(window->GetTitleCard().earlyFade, 0.083333336f);
  // Two frames, 1/15 s, have passed since the card was shown, so the sound was still pending when
  // dismissed.
  EXPECT_EQ(window->GetTitleSoundCountdown(), 0.0f);
  EXPECT_TRUE(window->IsCaptionVisible());
}

TEST_F(TalkMessageWindowTest, SheetLoadAndTerm) {
  window->LoadResources(3, 0, 1, 0, ~0u);
  EXPECT_TRUE(window->IsDrawEnabled());
  EXPECT_TRUE(window->GetResourceGroup().HasSheet(kEventSheetId));
  window->ShowMessage(0, 1, 0, 0, 0);
  window->SetTextVisible(true);
  // No result is checked; the call shows that drawing runs with a message and its sheet in place.
  window->Draw();
  window->Term();
  EXPECT_EQ(window->GetChoiceMenu(), nullptr);
  EXPECT_TRUE(window->GetResourceGroup().IsEmpty());
  // Term has freed the menu, so calls that need it return the no-choice value or do nothing.
  EXPECT_EQ(window->TakeChoice(), CTalkMessageWindow::kNoChoice);
  const u16 indexes[1] = {0};
  window->ShowChoices(1, indexes);  // no menu: nothing

  files.Remove(kEventSheetId);
  // Init after Term makes the window usable again; with the event sheet gone, loading leaves
  // drawing disabled.
  window->Init(&table, &mainHeap);
  window->LoadResources(3, 0, 1, 0, ~0u);
  EXPECT_FALSE(window->IsDrawEnabled());
}

TEST(TalkSpecialActorName, CopiesTheRecordsNameWithinItsField) {
  // 32 name bytes and the closing NUL.
  char out[33];
  EXPECT_EQ(CopySpecialActorName(nullptr, out), nullptr);
  CCharaLookRecord record{};
  // Five bytes: four letters and the NUL.
  std::memcpy(record.bytes + CCharaLookRecord::kNameOffset, "Mira", 5);
  EXPECT_STREQ(CopySpecialActorName(&record, out), "Mira");
  // No NUL inside the 32 bytes: cut there, the next field not read.
  std::memset(record.bytes + CCharaLookRecord::kNameOffset, 'x', CCharaLookRecord::kNameSize + 4);
  EXPECT_EQ(std::strlen(CopySpecialActorName(&record, out)), 32u);
}

// A talk line names its speaker by field 6 of the person record; a speaker
// without a record by its id.
TEST_F(TalkMessageWindowTest, ATalkLineNamesItsSpeakerByThePersonRecord) {
  // Person 4 has a record naming 504, while person 9, used by the second line, has none.
  fx::ParamRecord four = fx::TalkPersonRecord(4);
  fx::TalkPersonName(four, 504);
  const std::vector<u8> people = fx::WriteTalkTable({four});
  CTalkPersonTable persons;
  ASSERT_TRUE(persons.BindTable(CTalkPersonTable::ePERSONS, people.data(), people.size()));
  std::vector<u8> script = fx::WriteTalkScript({fx::TalkLine(4, 0), fx::TalkLine(9, 1)});
  talv::testing::RecordingTalkScriptHost scriptHost;
  scriptHost.words.step = 1;
  CTalkScriptRunner runner(&scriptHost, GetGameMusicPlayer());
  // The runner wants the commands themselves, so the script header is skipped; 2 is the number of
  // commands.
  runner.SetCommands(script.data() + kTalkScriptHeaderSize, 2);
  runner.SetTables(&persons, nullptr);
  runner.SetMusicPlayer(nullptr);
  runner.Bind(nullptr, nullptr, window.get());
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(window->GetSpeakerId(), 504);
  // The second Run then shows the second line, whose speaker falls back to the plain id 9.
  scriptHost.words.scriptRuns = 1;
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(window->GetSpeakerId(), 9);
}

}  // namespace
