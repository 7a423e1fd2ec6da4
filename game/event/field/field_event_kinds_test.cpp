/*
 * Exercises the field event kind handlers against faked data, HUD, item page, mini-game and world.
 * A test builds an entry for two actors and either calls its handler directly or pushes it through
 * the queue, which a prompt needs because its answer works from the current entry. It then reads
 * the queued kinds, director lines, HUD log, site records and screen fade. The fakes are file-wide
 * objects that the services reach through lambdas without captures, so set-up resets them before a
 * test uses them. Activities advance one step call at a time, and tests jump the fade to black
 * instead of waiting for it.
 */
#include "game/ui/parts/caption_bar.h"
#include "game/event/field/field_event_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/battle/attachment_test_support.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "engine/core/maths.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/world_state.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_activities.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_event_slots_test_support.h"
#include "game/event/field/field_gift.h"
#include "game/event/field/field_world_fake.h"
#include "game/render/scene_camera.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/ui_services.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace field_kinds_test {

using namespace field_kinds;

// The listener is a single byte, as in the packed row, so 204 and above still fit as the values
// that take any listener. Speaker needs 16 bits for the special ids 900 and 901.
struct STalk {
  u16 id, speaker;
  u8 listener;
};

// Rows of 12 bytes: id, speaker, listener, voice 255, portrait 1, gesture 2.
std::vector<u8> TalkRows(const std::vector<STalk>& rows) {
  std::vector<u8> out;
  for (const STalk& r : rows) {
    // Words are stored low byte first: speaker 900 is 0x0384 and becomes 0x84, 0x03. The byte
    // order is written out by hand, so the rows don't depend on the struct's padding or the host.
    const u8 row[12] = {static_cast<u8>(r.id), static_cast<u8>(r.id >> 8), static_cast<u8>(r.speaker),
                        static_cast<u8>(r.speaker >> 8), r.listener, 255, 1, 0, 2, 0, 0, 0};
    out.insert(out.end(), row, row + 12);
  }
  return out;
}

// Returns pointers into its own members. A test may change the bytes between two handler runs, but
// resizing a table invalidates the row pointer handed out before.
class CFakeData final : public IFieldEventData {
 public:
  // A text the test did not set comes back as null, so a handler that reaches an unset number goes
  // through the null case that the FieldText wrapper covers.
  const char* FieldText(u32 n) const override {
    auto it = texts.find(n);
    return it == texts.end() ? nullptr : it->second.c_str();
  }
  const char* EntryName(u32 n) const override { return n == 7 ? "Lost ring" : nullptr; }
  // The row count is the byte size divided by 12, so the data must be whole rows. An empty table
  // gives count 0 and a null pointer together.
  const u8* ConversationRows(u32 table, u32* count) const override {
    *count = static_cast<u32>(tables[table].size() / 12);
    return tables[table].empty() ? nullptr : tables[table].data();
  }
  const char* ConversationText(u32 table, u32 row) const override {
    // The text names its own source: table 2, row 3 gives "t2r3". A test can therefore tell which
    // row was picked and not merely that some line was added.
    lineTexts.push_back("t" + std::to_string(table) + "r" + std::to_string(row));
    return lineTexts.back().c_str();
  }
  // Only list 0 has rows. Another list gives count 0 and null, which a lookup has to take as no
  // conversation.
  const u16* BattleTalkRows(u32 list, u32* count) const override {
    *count = list == 0 ? static_cast<u32>(battleRows.size() / 7) : 0;
    return list == 0 && !battleRows.empty() ? battleRows.data() : nullptr;
  }
  const char* BattleTalkText(u32, u32 row) const override { return row == 0 ? "first" : "later"; }
  // Entry 7 alone exists, and it is the same number that EntryName knows. The pointer leads to the
  // live buffer, so a byte set in a test counts from the next handler run.
  const u8* ProgressEntryRow(u32 n) const override { return n == 7 ? entry : nullptr; }
  u32 PointHeaderWord(u32 n) const override {
    auto it = points.find(n);
    return it == points.end() ? 0 : it->second;
  }
  const u8* PersonGiftRow(u32 p) const override { return p == 50 ? giftRow : nullptr; }
  u8 CharaDataByte(u32, u32) const override { return 0; }
  // Word 37 is the friendship milestone (800), word 36 the distance the placement stands the actor
  // from the spot (40), and words 32 and 33 the return point in hundreds, so 12 and 34 mean x 1200
  // and z 3400.
  u32 OptionWord(u32 n) const override { return n == 37 ? 800 : n == 36 ? 40 : n == 32 ? 12 : n == 33 ? 34 : 0; }
  std::map<u32, u32> points;

  std::map<u32, std::string> texts;
  std::vector<u8> tables[3];
  // A deque keeps its elements in place when one is pushed at the end, so the c_str pointers given
  // out earlier stay valid. A vector would move the strings as it grows and leave the director's
  // lines dangling.
  mutable std::deque<std::string> lineTexts;
  std::vector<u16> battleRows;  // seven words a row: id, filter, speaker, voice, portrait, follow-up, gesture
  // Bytes the tests set: 0 is the entry's type, 22 and 23 the accept conversation (word 11), 24
  // and 25 the decline conversation (word 12), and bit 0x08 of byte 40 silences notice and log.
  u8 entry[44] = {};
  u8 giftRow[48] = {};
};

// The service lambda captures nothing, so it finds the running fixture's data through this
// pointer. Set-up points it at the new fixture before a handler can ask.
CFakeData* s_data = nullptr;

// Notices in the order the handlers showed them, one string a call. Comparing the whole vector
// checks the order and that nothing extra was shown.
std::vector<std::string> s_hud;

class CFakeHud final : public IEventFieldHud {
 public:
  void CloseLastPage() override {}
  void OpenLastPage() override {}
  IEventBalloonBox* CreateBalloonBox() override { return nullptr; }
  void ShowItemNotice(u32 item, u32) override { s_hud.push_back("item " + std::to_string(item)); }
  void ShowEntryNotice(u32 e, u32 s) override { s_hud.push_back("entry " + std::to_string(e) + " " + std::to_string(s)); }
  void ShowEntryNoticeAlt(u32 e, u32 s) override {
    s_hud.push_back("alt " + std::to_string(e) + " " + std::to_string(s));
  }
} s_fakeHud;

// The item page in gift mode: the test sets the row and the result.
class CFakePage final : public IEventFieldPage {
 public:
  bool IsHidden() const override { return hidden; }
  bool IsVisible() const override { return !hidden; }
  void Close() override { hidden = true; }
  void Step(f32) override {}
  void Render(u32) override {}
  u32 RowCount() const override { return 1; }
  // The page is a static object, so releasing it must not free anything. The tests go on reading
  // its fields afterwards.
  void Release() override {}
  void Open() override { hidden = false; }
  void SetGiftMode(u32 p) override { person = p; }
  void SetSelectionMode(u32 m) override { mode = m; }
  void Hide() override { hidden = true; }
  void SetInputLock(u32 lock) override { inputLock = lock; }
  u32 inputLock = 0;
  // The answer stays the same until the test changes it: 0 while choosing, 1 for a confirmed row,
  // 2 for cancel. A handler that steps the page again sees the same confirm again, which is why
  // tests set it back to 0.
  u32 StepPage(f32) override { return result; }
  u32 SelectedCategory() const override { return category; }
  u32 SelectedItem() const override { return item; }
  u32 SelectedCount() const override { return count; }
  bool hidden = true;
  u32 person = 0, result = 0, category = 0, item = 0, count = 1, mode = 0;
};
CFakePage s_page;

// Builds a fresh manager, queue and pair of actors for a test. Command slot 0 is the player with
// person index 10 and slot 1 the partner with index 50, and the listener ids and gift row in the
// tests rely on those two numbers.
class FieldEventKindsTest : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Item rows are 8 bytes, so item 3 starts at byte 24: byte 4 is its category and byte 5 its
    // rarity. The patch has to come before LoadAndSetUp, which builds the tables from these files.
    File(kItemFile)[8 * 3 + 4] = 0;  // material 3, rarity 2
    File(kItemFile)[8 * 3 + 5] = 2;
    File(kItemFile)[8 * 140 + 4] = 2;  // category 2
    // Called from SetUp and not from a constructor, so a derived fixture's override runs. It is
    // the last point where file bytes can still be changed before they are loaded.
    PrepareFiles();
    LoadAndSetUp();
    s_eventFakes.Reset();
    s_data = &data;
    s_hud.clear();
    s_eventFakes.persons.fieldEventData = []() -> const IFieldEventData* { return s_data; };
    s_eventFakes.battle.fieldHud = []() -> IEventFieldHud* { return &s_fakeHud; };
    // The item page alone: the build has no sub-dialog.
    s_eventFakes.fieldPages.createItemListPage = []() -> IEventFieldPage* { return &s_page; };
    g_EventServices.fieldPages = &s_eventFakes.fieldPages;
    // The page is shared by the tests, so a result or lock left by the one before would be taken
    // as this one's answer.
    s_page = CFakePage{};
    g_UiServices = {};
    g_UiServices.mainHeap = &heap;
    g_BattleGlobals.gameMode = 0;
    data.texts[92] = "Got %s x%d";
    data.texts[103] = "Finished: %s";
    data.texts[113] = "Done: %s";
    data.texts[104] = "Take on %s?";
    table = std::make_unique<CAiCommandTable>();
    g_pAiCommandTable = table.get();
    Place(0, &playerChara, &playerTroop, &playerOfficer);
    Place(1, &otherChara, &otherTroop, &otherOfficer);
    playerOfficer.personIndexRecord = 10;
    otherOfficer.personIndexRecord = 50;
    manager = CFieldEventManager::Create(&heap, world);
    // A fatal failure here ends SetUp and gtest skips the test body, so the tests may use the
    // manager and its director without checking them.
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->Director(), nullptr);
    PutFieldEventsInSlots(manager);  // as its owner, the battle session, does
  }
  void TearDown() override {
    // The slots let go of the manager before it is destroyed, so nothing is left pointing at freed
    // memory.
    TakeFieldEventsFromSlots();
    CFieldEventManager::Destroy(manager);
    g_pAiCommandTable = nullptr;
    g_EventServices = {};
    g_UiServices = {};
    // The manager has been destroyed by now, so a block still in use is a leak by a handler, box
    // or page. A test that creates something on this heap must destroy it itself.
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    CampaignTest::TearDown();
  }
  virtual void PrepareFiles() {}
  // Links the objects both ways: command to character and troop, character back to its command,
  // troop to officer. PersonOf goes from a command to the officer's record, so a missing link
  // would make the actor nobody.
  void Place(u32 slot, CCharacter* c, CTroop* t, COfficer* o) {
    CAiCommand& command = table->commands[slot];
    command.inUse = 1;
    command.character = c;
    command.troop = t;
    c->m_stats.aiCommand = &command;
    t->officer = o;
  }
  FieldEventEntry Entry(u32 kind, u32 a0 = 0, u32 a1 = 0) {
    FieldEventEntry e;
    e.kind = kind;
    e.first = &table->commands[0];
    e.second = &table->commands[1];
    e.args[0] = a0;
    e.args[1] = a1;
    return e;
  }
  CFieldEventQueue& Queue() { return manager->GetQueue(); }
  // Calls the handler without pushing the entry, so the queue's count and current entry stay as
  // they were. Kinds that open a prompt need RunThroughQueue instead. The assertion leaves only
  // this helper, and the test itself goes on.
  void Run(const FieldEventEntry& e) {
    FieldEventHandler h = Queue().GetHandler(e.kind);
    ASSERT_NE(h, nullptr) << e.kind;
    h(Queue(), e);
  }
  // Runs the head entry through the queue (so it becomes the current entry).
  void RunThroughQueue(const FieldEventEntry& e) {
    ASSERT_TRUE(Queue().PushEntry(e));
    Queue().StepQueue(1.0f, 1.0f / 60.0f);
  }
  // Answers the open prompt with 0 (first) or 1.
  void Answer(u32 choice) {
    CMenuPromptBox* box = Queue().GetPromptBox();
    // Sets what a closed box would hold instead of simulating input and the closing animation. The
    // step that follows then finds a finished prompt and delivers the answer for the current
    // entry.
    box->answer = choice;
    box->textState = CMenuFadePanel::kClosed;
    EXPECT_TRUE(Queue().StepPromptBox(0.0f));
  }
  std::vector<u32> QueuedKinds() {
    std::vector<u32> kinds;
    // The index is signed because GetCount can be -1. The loop then runs zero times, while an
    // unsigned comparison would take -1 as a huge count.
    for (i32 i = 0; i < Queue().GetCount(); ++i) kinds.push_back(Queue().GetEntry(static_cast<u32>(i)).kind);
    return kinds;
  }
  std::string MessageText() { return Queue().GetMessageBox()->GetText(); }

  // Declared before the objects that may use it, so it is destroyed after them, since members go
  // in reverse order.
  CTestHeap heap;
  CFakeFieldWorld world;
  CFakeData data;
  std::unique_ptr<CAiCommandTable> table;
  CCharacter playerChara, otherChara;
  CTroop playerTroop, otherTroop;
  COfficer playerOfficer, otherOfficer;
  CFieldEventManager* manager = nullptr;
};

// The two lookups differ. In the main table a listener's own rows shut out the generic ones, while
// the request table takes both kinds in table order. Line texts carry the row number, so the
// checks show which rows were chosen.
TEST_F(FieldEventKindsTest, ConversationRowsAreSelectedByListener) {
  // Id 5: rows for listeners 3 and 4 only; id 6: a listener's own row, a
  // generic row and the 900/901 speakers.
  data.tables[IFieldEventData::kMainTable] =
      TalkRows({{5, 1, 3}, {5, 2, 4}, {6, 900, 10}, {6, 901, 10}, {6, 7, 204}});
  // Listeners 204 and 255 are both at or above the limit for any listener. For listener 10 rows 0,
  // 1 and 3 match, and row 2, meant for listener 11, is passed over.
  data.tables[IFieldEventData::kRequestTable] = TalkRows({{2, 1, 204}, {2, 2, 10}, {2, 3, 11}, {2, 4, 255}});
  CEventDirector& director = *manager->Director();

  // Listener 10 has neither an own row nor a generic row under id 5. No line may be added, and the
  // director must not start an empty talk either.
  Run(Entry(0, 5, 10));
  EXPECT_EQ(director.GetLineCount(), 0);
  EXPECT_EQ(director.GetSpeaker(), nullptr) << "no talk started";

  Run(Entry(0, 6, 10));
  ASSERT_EQ(director.GetLineCount(), 2) << "the listener's own rows only";
  EXPECT_EQ(director.GetLine(0).speaker, g_PersonIndexTable.GetPersonId(10)) << "900: the listener";
  EXPECT_EQ(director.GetLine(1).speaker, g_PersonIndexTable.GetPersonId(50)) << "901: the second actor";
  EXPECT_STREQ(director.GetLine(0).text, "t0r2");
  EXPECT_EQ(director.GetLine(0).gesture, 2);
  EXPECT_EQ(director.GetLine(0).voice, -1);
  EXPECT_EQ(director.GetSpeaker(), &playerChara);
  director.EndTalk();

  // Taken after EndTalk, so the next checks count only new lines and hold whether or not ending a
  // talk clears the old ones.
  const i32 before = director.GetLineCount();
  Run(Entry(3, 2, 10));
  ASSERT_EQ(director.GetLineCount(), before + 3) << "own and generic rows in table order";
  const u32 at = static_cast<u32>(before);
  EXPECT_STREQ(director.GetLine(at).text, "t2r0");
  EXPECT_STREQ(director.GetLine(at + 1).text, "t2r1");
  EXPECT_STREQ(director.GetLine(at + 2).text, "t2r3");

  // 862 is the first id past the main table's last one, 861, and the other is the largest 32-bit
  // value. Both have to be refused by range before they are looked up.
  for (u32 id : {862u, 0xFFFFFFFFu}) {
    Run(Entry(0, id, 10));
    EXPECT_EQ(director.GetLineCount(), before + 3) << id;
  }
}

TEST_F(FieldEventKindsTest, BattleEventConversationsFollowTheFilterAndTheFollowUpFlag) {
  CEventDirector& director = *manager->Director();
  // Id 4: a row for listener 10 and one for listener 11 that has a follow-up.
  data.battleRows = {4, 10, 204, 65535, 0, 65535, 1, 4, 11, 3, 7, 0, 9, 1};
  // Argument 0 is the conversation id and argument 2 the listener. Listener 10 matches the filter
  // of row 0 only, so a single line is expected although both rows carry id 4.
  FieldEventEntry e = Entry(1, 4, 1);
  e.args[2] = 10;
  e.args[3] = 1;
  Run(e);
  ASSERT_EQ(director.GetLineCount(), 1);
  EXPECT_STREQ(director.GetLine(0).text, "first");
  EXPECT_EQ(director.GetLine(0).speaker, g_PersonIndexTable.GetPersonId(10)) << "204: the listener";
  EXPECT_NE(otherChara.m_talkBits & CCharacter::kTalkFixedFacing, 0u) << "follow-up flag 1: the partner keeps facing";
  director.EndTalk();
  // Cleared by hand, so a bit found after the second run could only come from that run and not
  // from the first.
  otherChara.m_talkBits = 0;
  // Word 12 is row 1's follow-up (7 + 5), changed from 9 to none. Row 0 is still the one played,
  // yet the partner no longer keeps facing, so the flag depends on more than the row that speaks.
  data.battleRows[12] = 65535;
  Run(e);
  EXPECT_EQ(otherChara.m_talkBits & CCharacter::kTalkFixedFacing, 0u);
}

// Static because the service lambda captures nothing. The test changes the follow-up between two
// questions and the next answer sees it.
SFieldPersonTalk s_personTalk;

// The pair talk's question (kind 8): yes marks the person talked to, no
// plays its follow-up and lets it ask again.
TEST_F(FieldEventKindsTest, ThePairQuestionMarksThePersonOrPlaysItsFollowUp) {
  s_eventFakes.persons.personTalk = [](const COfficer*, SFieldPersonTalk* out) {
    *out = s_personTalk;
    return true;
  };
  // Filter 204 takes any listener and speaker 204 stands for the listener, so this one row serves
  // both the question and the follow-up conversation.
  data.battleRows = {4, 204, 204, 65535, 0, 65535, 1};
  s_personTalk = SFieldPersonTalk{};

  RunThroughQueue(Entry(8, 4, 1));
  EXPECT_EQ(Queue().GetPromptBox()->GetText(), std::string("first")) << "the row's text, never a format";
  Answer(0);
  EXPECT_EQ(otherOfficer.extraBits & kOfficerExtraTalked, kOfficerExtraTalked);
  EXPECT_TRUE(QueuedKinds().empty());

  // The talked bits are still set from the first yes. A no without a follow-up must leave them
  // alone, unlike the no with a follow-up further down, which clears them.
  RunThroughQueue(Entry(8, 4, 1));
  Answer(1);
  EXPECT_TRUE(QueuedKinds().empty()) << "no follow-up: nothing plays";
  EXPECT_EQ(otherOfficer.extraBits & kOfficerExtraTalked, kOfficerExtraTalked);

  // Now there is a conversation to play, so a no queues kind 1 with id 4 and takes the talked bits
  // away. The person can then be asked again.
  s_personTalk.followUp = 4;
  RunThroughQueue(Entry(8, 4, 1));
  Answer(1);
  ASSERT_EQ(QueuedKinds(), (std::vector<u32>{1}));
  const FieldEventEntry& e = Queue().GetEntry(0);
  EXPECT_EQ(e.args[0], 4u);
  EXPECT_EQ(e.args[2], 10u) << "the first actor's person listens";
  EXPECT_EQ(e.second, &table->commands[1]);
  EXPECT_EQ(otherOfficer.extraBits & kOfficerExtraTalked, 0u);
}

// Kinds 1 and 31 and the leave prompt stop the actor's pad input.
TEST_F(FieldEventKindsTest, ConversationsAndThePlacementClearTheActorsMoveInput) {
  for (u32 kind : {1u, 31u}) {
    // Both a stick direction and a held button are set, because clearing only one would let the
    // actor keep moving or acting during the talk. The entry's conversation has no rows here, so
    // the clearing does not wait for a talk to be found.
    playerChara.m_input.stick = {1.0f, 0.0f, 0.5f, 0.0f};
    playerChara.m_inputHeld = 8;
    Run(Entry(kind));
    EXPECT_EQ(playerChara.m_input.stick.x, 0.0f) << kind;
    EXPECT_EQ(playerChara.m_inputHeld, 0u) << kind;
  }
  const u32 clears = world.moveInputClears;
  AskLeaveField(Queue());
  EXPECT_EQ(world.moveInputClears, clears + 1);
}

// Kinds 47 and 48: the blend takes the game camera's view, moves to the
// goal over the time and holds it as the view, then blends back and lets go.
TEST_F(FieldEventKindsTest, TheCameraBlendMovesTheViewAndGivesItBack) {
  // Entry arguments are 32-bit words, so floats travel as their bit patterns. Copying with memcpy
  // keeps the bits exact and avoids reading one type through a pointer to another.
  auto put = [](u32* words, f32 x, f32 y, f32 z) {
    const f32 v[4] = {x, y, z, 1.0f};
    std::memcpy(words, v, sizeof v);
  };
  FieldEventEntry to = Entry(47);
  // Words 0 to 3 hold the goal eye, words 4 to 7 the goal target and word 8 the time in seconds.
  // Kind 48 has its time in word 0 instead.
  put(to.args, 100.0f, 200.0f, 300.0f);
  put(to.args + 4, 0.0f, 0.0f, 50.0f);
  const f32 one = 1.0f, half = 0.5f, none = 0.0f;
  std::memcpy(&to.args[8], &one, 4);
  Run(to);
  CBattleCameraBlend& blend = manager->GetCameraBlend();
  ASSERT_TRUE(blend.IsActive());
  EXPECT_FLOAT_EQ(blend.GetCamera().eye.z, world.eye.z) << "starts from the game camera";
  // Half of the one second gives the midpoint. Eye y 250 lies halfway between the game camera's
  // 300 and the goal's 200, and eye x 50 between 0 and 100.
  manager->UpdateDirectorCamera(0.5f);
  EXPECT_FLOAT_EQ(blend.GetCamera().eye.x, 50.0f);
  EXPECT_FLOAT_EQ(blend.GetCamera().eye.y, 250.0f);
  EXPECT_FLOAT_EQ(blend.GetCamera().target.z, 25.0f);
  // The total is now 1.25 s of a 1 s blend. The view has to stop at the goal and not run past it,
  // and the blend stays active to hold it there.
  manager->UpdateDirectorCamera(0.75f);
  EXPECT_FLOAT_EQ(blend.GetCamera().eye.z, 300.0f) << "held at the goal";
  const u32 syncs = world.syncs;
  manager->SyncDirectorView();
  EXPECT_EQ(world.syncs, syncs + 1) << "the blend's camera is the view";

  FieldEventEntry back = Entry(48);
  std::memcpy(&back.args[0], &half, 4);
  Run(back);
  manager->UpdateDirectorCamera(0.5f);
  EXPECT_FLOAT_EQ(blend.GetCamera().eye.y, world.eye.y) << "back at the view it took";
  EXPECT_FALSE(blend.IsActive());
  manager->SyncDirectorView();
  EXPECT_EQ(world.syncs, syncs + 1) << "the game camera has the view again";

  // With no time the camera is at the goal inside the handler itself, before an update runs. A
  // blend that divided elapsed time by its length would fail here.
  std::memcpy(&to.args[8], &none, 4);
  Run(to);
  EXPECT_FLOAT_EQ(blend.GetCamera().eye.x, 100.0f) << "no time: there at once";
  // The entry still carries half a second, so this blend back stays active until it is updated.
  // The run after it has time 0 and ends at once.
  Run(back);
  EXPECT_TRUE(blend.IsActive()) << "a timed blend back";
  std::memcpy(&back.args[0], &none, 4);
  Run(back);
  EXPECT_FALSE(blend.IsActive());

  // Event data that is not a number moves nothing.
  const f32 nan = std::nanf("");
  // Word 1 is the eye's y. The blend is inactive at this point, so the check shows that a start
  // with a bad coordinate is refused and not merely overridden.
  std::memcpy(&to.args[1], &nan, 4);
  Run(to);
  EXPECT_FALSE(blend.IsActive());
}

TEST_F(FieldEventKindsTest, ItemNoticesAndObtainedItems) {
  // Item 3 is ordinary, but its known flag is not set yet, so kind 53 follows kind 12. Once the
  // flag is set further down, the same push adds kind 12 alone.
  PushItemObtained(Queue(), 3, 1);
  EXPECT_EQ(QueuedKinds(), (std::vector<u32>{12, 53})) << "a new item";
  // Running kind 12 both adds the two items to the roster and writes the long notice. Rarity 2
  // gives 2 + 1 = 3 stars.
  Run(Entry(12, 3, 2));
  EXPECT_EQ(MessageText(), std::string("Got ") + g_ItemTable.GetName(3) + "([b]\xE2\x98\x86\xE2\x98\x86\xE2\x98\x86[/]) x2");
  EXPECT_EQ(g_RosterData.GetItemCount(3), 2u);
  data.texts[75] = "%s %d";
  Run(Entry(4, 3, 1));
  EXPECT_EQ(MessageText(), std::string(g_ItemTable.GetName(3)) + "[b]\xE2\x98\x86\xE2\x98\x86\xE2\x98\x86[/] 1")
      << "the short form's stars are UTF-8 too";

  const i32 sub = g_ItemTable.GetSubIndex(3);
  // The sub-index is signed and may be negative. It is checked before the cast, since a negative
  // value would become a huge flag number.
  ASSERT_GE(sub, 0);
  g_GameFlags.SetFlag(kKnownItemFlag + static_cast<u32>(sub), 1);
  // The handlers above were called directly, so the first push's 12 and 53 are still queued and
  // the new 12 comes third.
  PushItemObtained(Queue(), 3, 1);
  EXPECT_EQ(QueuedKinds(), (std::vector<u32>{12, 53, 12})) << "a known ordinary item";
  PushItemObtained(Queue(), 286, 1);
  EXPECT_EQ(QueuedKinds().size(), 3u) << "items above 285 are ignored";
}

TEST_F(FieldEventKindsTest, ProgressEntryChangesShowNoticesAndLog) {
  Run(Entry(5, 7, 4));
  EXPECT_EQ(s_hud, (std::vector<std::string>{"entry 7 4"}));
  // Read after the handler ran, so the index leads to the record just written. In it bytes 0 to 3
  // are the person id, byte 4 a type and the text starts at byte 8.
  const u32 index = g_ProgressData.m_logIndex;
  const u8* log = g_ProgressData.m_log[index].bytes;
  u32 id = 0;
  std::memcpy(&id, log, 4);
  EXPECT_EQ(id, 1934u);
  EXPECT_EQ(log[4], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(log + 8), "Finished: Lost ring");

  // Type 2 changes both the wording (text 113 instead of 103) and the log record's type byte (1
  // instead of 2), while the entry and its new state stay the same.
  data.entry[0] = 2;  // the other type
  Run(Entry(5, 7, 4));
  const u8* alt = g_ProgressData.m_log[g_ProgressData.m_logIndex].bytes;
  EXPECT_EQ(alt[4], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(alt + 8), "Done: Lost ring");

  s_hud.clear();
  // The bit silences the change without stopping it: no notice and no log record, yet the entry's
  // state still becomes 2.
  data.entry[40] = 0x08;
  const u32 before = g_ProgressData.m_logIndex;
  Run(Entry(5, 7, 2));
  EXPECT_TRUE(s_hud.empty());
  EXPECT_EQ(g_ProgressData.m_logIndex, before) << "no log either";
  EXPECT_EQ(g_ProgressData.GetEntryState(7), 2);

  Run(Entry(5, 200, 4));  // past the 128 entries: nothing
}

TEST_F(FieldEventKindsTest, DecliningTwicePlaysTheDeclineEachTimeAndSetsTheBitOnce) {
  data.entry[24] = 33;  // the decline conversation (word 12)
  // The two bytes form 0x01FF = 511. Conversation ids of 479 and above count as none, so accepting
  // queues the entry change without a talk before it.
  data.entry[22] = 0xFF;  // no accept conversation
  data.entry[23] = 0x01;
  for (int round = 0; round < 2; ++round) {
    RunThroughQueue(Entry(6, 7));
    EXPECT_EQ(Queue().GetCurrentEntry().kind, 6u);
    EXPECT_STREQ(Queue().GetPromptBox()->GetText(), "Take on Lost ring?");
    Answer(1);
    ASSERT_EQ(QueuedKinds(), (std::vector<u32>{3}));
    EXPECT_EQ(Queue().GetEntry(0).args[0], 33u);
    EXPECT_EQ(Queue().GetEntry(0).args[1], 10u);
    // The value stays 1 in the second round as well, so declining sets a bit and does not count or
    // toggle.
    EXPECT_EQ(g_ProgressData.m_entries[7][1], 1) << round;
    Queue().StepQueue(1.0f, 1.0f / 60.0f);  // the conversation entry leaves
  }
  RunThroughQueue(Entry(6, 7));
  Answer(0);
  EXPECT_EQ(QueuedKinds(), (std::vector<u32>{5})) << "accepting: no conversation, the entry change";
  EXPECT_EQ(Queue().GetEntry(0).args[1], 2u);
}

// Plays no game. It counts steps and hands out its words by reference, so the code under test and
// the test write to the same object: the handlers put in actor and prizes, the test puts in done,
// result and choice.
class CFakeGame final : public IEventStoryMiniGame {
 public:
  void Step(f32) override { ++steps; }
  void Draw(u32) override {}
  SStoryMiniGameWords& Words() override { return words; }
  const CSceneCamera* Camera() const override { return cameraOn ? &camera : nullptr; }
  // Only notes the release, because the object is static. A test can still read the words and the
  // flag after the queue has let the game go.
  void Release() override { released = true; }
  SStoryMiniGameWords words;
  CSceneCamera camera;
  bool cameraOn = false;
  int steps = 0;
  bool released = false;
};
CFakeGame s_game;
bool s_canMake = true;

class FieldActivityTest : public FieldEventKindsTest {
 protected:
  void SetUp() override {
    FieldEventKindsTest::SetUp();
    s_game = CFakeGame{};
    s_canMake = true;
    // Returns the same object whatever game number is asked for, or null when the test wants the
    // creation to fail.
    s_eventFakes.storyMiniGames.create = [](u32) -> IEventStoryMiniGame* { return s_canMake ? &s_game : nullptr; };
    g_EventServices.storyMiniGames = &s_eventFakes.storyMiniGames;
    // The play counters are global and outlive a test, so they are zeroed here for the tests that
    // expect an exact count.
    for (u32& c : g_FieldMiniGamePlays) c = 0;
  }
  FieldEventEntry Start(u32 kind) {
    FieldEventEntry e = Entry(kind);
    // The activities work on site 5, the one the tests later read through GetSite(5).
    e.place = 5;
    return e;
  }
};

TEST_F(FieldActivityTest, AnActivityWhoseGameCannotBeMadeDoesNotStart) {
  s_canMake = false;
  for (u32 kind : {24u, 27u}) {
    Run(Start(kind));
    EXPECT_EQ(Queue().m_activityRunning, 0u) << kind;
    EXPECT_FALSE(Queue().IsPageOpen()) << kind;
    EXPECT_EQ(Queue().Game(1), nullptr);
  }
  // The prompts' first answers of kinds 26 and 33 neither.
  for (u32 kind : {26u, 33u}) {
    RunThroughQueue(Start(kind));
    Answer(0);
    // The game has to be made before the activity is marked as running or the fade begins.
    // Otherwise a failure would leave a dark screen with no activity to bring the picture back.
    EXPECT_EQ(Queue().m_activityRunning, 0u) << kind;
    EXPECT_EQ(Queue().m_activeMiniGame, 0) << kind;
    EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle) << kind;
  }
}

// Kind 26 asks first; yes starts the barrage game's selection behind a fade.
TEST_F(FieldActivityTest, Kind26AsksThenStartsTheGame3SelectionBehindAFade) {
  g_ScreenFade = CScreenFade{};
  RunThroughQueue(Start(26));
  Answer(1);
  EXPECT_EQ(Queue().m_activityRunning, 0u) << "no: nothing starts";
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle);
  // Set beforehand, so the zero expected after the start proves that starting clears the word and
  // that it was not simply unused.
  Queue().m_pendingWord = 1;
  RunThroughQueue(Start(26));
  Answer(0);
  EXPECT_EQ(Queue().m_activityRunning, 1u);
  EXPECT_EQ(Queue().m_pendingWord, 0u);
  EXPECT_EQ(Queue().m_fadeWord, 1u);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  EXPECT_EQ(Queue().m_pageMode, CFieldEventQueue::kPageGame3);
  EXPECT_NE(Queue().Game(3), nullptr);
  g_ScreenFade = CScreenFade{};
}

TEST_F(FieldActivityTest, MiniGame1WonWithResult3AddsThePrizeTwice) {
  Run(Start(24));
  EXPECT_EQ(Queue().m_activityRunning, 1u);
  EXPECT_TRUE(Queue().IsPageOpen());
  EXPECT_EQ(Queue().m_pageMode, CFieldEventQueue::kPageGame1);
  EXPECT_EQ(s_page.mode, 1u) << "the page lists for mini-game 1";
  // Makes the game active by hand and skips the selection page, since only the running and the
  // ending of the game matter here.
  Queue().m_activeMiniGame = 1;
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  EXPECT_EQ(s_game.steps, 1) << "running: stepped";
  // The game reports its end with result 3 and two of item 3 as the prize. Result 3 adds the prize
  // twice, so the roster holds 2 x 2 = 4.
  s_game.words = {1, 3, 3, 2, 0, 0, nullptr};
  // The counter already stands at its limit of 9999, so finishing one more game must leave it
  // there.
  g_FieldMiniGamePlays[0] = kMaxCounter;
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  EXPECT_EQ(g_RosterData.GetItemCount(3), 4u);
  const std::vector<u32> kinds = QueuedKinds();
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ((std::vector<u32>(kinds.begin(), kinds.begin() + 4)), (std::vector<u32>{53, 56, 52, 2}));
  EXPECT_EQ(Queue().GetEntry(3).args[4], 2u) << "result 3, rarity 2";
  EXPECT_EQ(Queue().m_activeMiniGame, 0);
  EXPECT_EQ(g_FieldMiniGamePlays[0], kMaxCounter) << "the counter stops at 9999";
  // The prize is marked as none once it has been given, so the words left in the game can't pay it
  // out a second time.
  EXPECT_EQ(s_game.words.prizeItem, -1);
  // Hidden by hand, so an open page after kind 25 can only have been opened by that handler. The
  // second try comes after the game's release and must stay closed.
  s_page.hidden = true;
  Run(Start(25));
  EXPECT_TRUE(Queue().IsPageOpen()) << "play again";
  Queue().ReleaseGame(1);
  s_page.hidden = true;
  Run(Start(25));
  EXPECT_FALSE(Queue().IsPageOpen()) << "no game: no page";
}

// Each page step does one stage: queue the farewell, run it and lock the page, start the fade,
// wait for it, do the work at black, count the wait down, then fade in. The stages must stay in
// this order, or the activity would be torn down while it is still visible.
TEST_F(FieldActivityTest, CancellingTheGame1SelectionPlaysTheFarewellRunsTheQueueThenFadesOut) {
  g_ScreenFade = CScreenFade{};
  world.music = 1220;  // the field's track 122
  Run(Start(24));
  EXPECT_EQ(world.music, 1221) << "the activity plays the track's variant 1";
  // The page goes on answering cancel in every later step. The farewell must still be queued only
  // once, so after the first answer the closing state decides and not the page.
  s_page.result = 2;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  ASSERT_EQ(QueuedKinds(), (std::vector<u32>{2}));
  EXPECT_EQ(Queue().GetEntry(0).args[4], 4u) << "the farewell";
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle) << "no fade while the farewell waits";
  EXPECT_EQ(s_page.inputLock, 0u);
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(Queue().GetCount(), 0) << "the queued farewell ran";
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle);
  EXPECT_EQ(s_page.inputLock, 1u) << "closing: the page is locked";
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut) << "then the fade out";
  EXPECT_EQ(world.music, 1220) << "leaving gives the field its music back";
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(s_page.inputLock, 1u) << "locked while the fade runs";
  // Init puts the fade straight into its black state, so the test needs no fade steps in between.
  g_ScreenFade.Init();  // the fade out has reached black
  ASSERT_EQ(g_ScreenFade.GetState(), CScreenFade::kOut);
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(Queue().m_activityRunning, 0u) << "the black screen's work";
  EXPECT_EQ(Queue().Game(1), nullptr);
  EXPECT_FLOAT_EQ(Queue().m_selectionTimers[0], kSelectionWait);
  // The wait at black is measured in step units: a step of 2 takes off twice the countdown rate.
  // The loop after it has a limit, so a timer that never ends fails the check instead of hanging.
  EXPECT_TRUE(Queue().StepPage(2.0f));
  EXPECT_FLOAT_EQ(Queue().m_selectionTimers[0], kSelectionWait - 2.0f * kSelectionCountdown);
  for (int i = 0; i < 20 && g_ScreenFade.GetState() == CScreenFade::kOut; ++i) (void)Queue().StepPage(1.0f);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  EXPECT_TRUE(s_page.hidden) << "going out: the page hides";
  g_ScreenFade = CScreenFade{};
}

// Declared early because the next test uses it before its definition.
void FadeBackIn(CFieldEventQueue& queue, bool miniGame);

// Leaving mini-game 1 in game mode 3, the actor goes to the field's return
// point (options words 32 and 33, hundreds of units) on the ground, in
// motion 0; the weapon comes back after the fishing rod.
TEST_F(FieldActivityTest, Game1PutsTheRodInTheHandsAndLeavesAtTheReturnPoint) {
  g_ScreenFade = CScreenFade{};
  g_BattleGlobals.gameMode = 3;
  world.hasPartForward = true;
  world.partForward = {0.0f, 0.0f, -1.0f, 0.0f};
  // In this stance the actor is moved one more step along its facing. The part faces -z, so the
  // expected z is 200 - kStanceStep.
  playerChara.m_hits.runningActionId = kStepForwardStance;
  test::ScopedAttachmentWorld attachments;
  attachments.table.entries[9] = {AttachmentEntry{}};
  attachments.table.entries[kGame1Prop] = {AttachmentEntry{}};
  // The ids follow 1000 + class x 10, so weapon class 9 has 1090 and the prop is listed the same
  // way.
  attachments.table.unloaded = {1090, 1000 + kGame1Prop * 10};
  // The actor must hold its weapon before the activity starts, because the class to give back at
  // the end is the one found in its hands then.
  ASSERT_TRUE(playerChara.m_attachments.SetUp(&playerChara, 9, 0, 0));
  FieldEventEntry start = Start(24);
  start.position[0] = 100.0f;
  start.position[2] = 200.0f;
  Run(start);
  g_ScreenFade.Init();
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(playerChara.m_attachments.classId, kGame1Prop);
  EXPECT_EQ(playerChara.m_requestedActionId, kGame1ReadyMotion);
  EXPECT_FLOAT_EQ(playerChara.m_position.z, 200.0f - kStanceStep) << "facing the part, a step on in stance 64";
  FadeBackIn(Queue(), false);

  s_page.result = 2;
  for (int i = 0; i < 6 && g_ScreenFade.GetState() != CScreenFade::kFadingOut; ++i) (void)Queue().StepPage(1.0f);
  ASSERT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  g_ScreenFade.Init();
  EXPECT_TRUE(Queue().StepPage(1.0f));
  // Options words 32 and 33 are 12 and 34, in hundreds: 1200 and 3400. The fake ground rises by
  // 0.1 per unit of x, which gives the height of 120.
  EXPECT_FLOAT_EQ(playerChara.m_position.x, 1200.0f);
  EXPECT_FLOAT_EQ(playerChara.m_position.z, 3400.0f);
  EXPECT_FLOAT_EQ(playerChara.m_position.y, 120.0f) << "on the ground";
  EXPECT_EQ(playerChara.m_requestedActionId, 0u);
  EXPECT_EQ(playerChara.m_attachments.classId, 9u);
  // The parts have to go while the scoped attachment world they were set up from still exists.
  playerChara.m_attachments.ReleaseAll();
  g_BattleGlobals.gameMode = 0;
  g_ScreenFade = CScreenFade{};
}

TEST_F(FieldActivityTest, MiniGame3GradesThePlaceAndMiniGame2PrizesFollowTheSwap) {
  const u32 levels[] = {4, 3, 2, 1, 0, 0};
  // A better rank gives a higher level: 0 gives 4, 1 gives 3, down to 4 giving 0. The last round
  // passes the largest 32-bit value, which must also give 0 and not wrap in a subtraction.
  for (u32 r = 0; r < 6; ++r) EXPECT_EQ(Game3PlaceLevel(r == 5 ? 0xFFFFFFFF : r), levels[r]) << r;
  Run(Start(27));
  EXPECT_EQ(s_page.mode, 2u) << "the page lists for mini-game 3";
  Queue().m_activeMiniGame = 3;
  s_game.words.done = 1;
  s_game.words.result = 0;
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  EXPECT_EQ(g_WorldStateData.GetSite(5)->level, 4);
  EXPECT_EQ(QueuedKinds(), (std::vector<u32>{2}));
  EXPECT_EQ(Queue().GetEntry(0).args[4], 6u);
  // r = 2: nothing moved, every choice is its own prize.
  for (u32 c = 0; c < 3; ++c) EXPECT_EQ(Game2PrizeAt(c, 2), c);
  // With r = 0 covers 0 and 2 have changed places, so choosing 0 gives prize 2 and choosing 2
  // gives prize 0. The middle one stays where it was.
  EXPECT_EQ(Game2PrizeAt(0, 0), 2u);
  EXPECT_EQ(Game2PrizeAt(2, 0), 0u);
  EXPECT_EQ(Game2PrizeAt(1, 0), 1u);
}

// Selection mode 2: the confirmed item and the actor go to mini-game 3,
// which becomes the active game; its end closes the activity, and the black
// screen going out puts the actor back and releases the game.
TEST_F(FieldActivityTest, TheGame3SelectionStartsTheGameAndTheWayOutReleasesIt) {
  g_ScreenFade = CScreenFade{};
  CCharacter* actor = table->commands[0].character;
  ASSERT_NE(actor, nullptr);
  // The place to return to. The way out at the end of the test expects x 10 and z 20 again.
  actor->m_position = {10.0f, 0.0f, 20.0f, 1.0f};
  actor->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  world.hasPartForward = true;
  // Dropping the height leaves (3, 0, 0), which has length 3 and becomes the facing (1, 0, 0).
  // Without the scaling the stand-off distance would be three times too long.
  world.partForward = {3.0f, 2.0f, 0.0f, 0.0f};  // the actor faces along the part, flattened
  // The actor holds weapon class 9 (variant 2); the game's prop is class 105.
  test::ScopedAttachmentWorld attachments;
  attachments.table.entries[9] = {AttachmentEntry{}};
  attachments.table.entries[kGame3Prop] = {AttachmentEntry{}};
  attachments.table.unloaded = {1090, 1000 + kGame3Prop * 10};
  ASSERT_TRUE(actor->m_attachments.SetUp(actor, 9, 2, 0));
  FieldEventEntry start = Start(27);
  start.position[0] = 500.0f;
  start.position[2] = 600.0f;
  Run(start);
  ASSERT_EQ(Queue().m_pageMode, CFieldEventQueue::kPageGame3);
  EXPECT_TRUE(Queue().IsPageOpen());

  // Going in: the actor stands out from the spot in the ready pose.
  g_ScreenFade.Init();
  ASSERT_EQ(g_ScreenFade.GetState(), CScreenFade::kOut);
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_FLOAT_EQ(actor->m_position.x, 500.0f + kGame3Stand);
  EXPECT_FLOAT_EQ(actor->m_position.z, 600.0f);
  EXPECT_FLOAT_EQ(actor->m_facing.x, 1.0f);
  EXPECT_FLOAT_EQ(actor->m_facing.y, 0.0f);
  EXPECT_EQ(actor->m_requestedActionId, kGame3ReadyMotion);
  EXPECT_EQ(actor->m_attachments.classId, kGame3Prop) << "the prop instead of the weapon";
  EXPECT_EQ(actor->m_attachments.listVariant, 2u);
  for (int i = 0; i < 20 && g_ScreenFade.GetState() == CScreenFade::kOut; ++i) (void)Queue().StepPage(1.0f);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn) << "the wait ends: fade in";
  EXPECT_FALSE(s_page.hidden) << "going in: the page stays";
  g_ScreenFade = CScreenFade{};

  // The caption bar exists only for the choosing step. It comes from the fixture's heap, so it is
  // destroyed before the block count at tear-down.
  ASSERT_TRUE(CCaptionBar::Create(&heap));
  s_page.result = 0;
  EXPECT_TRUE(Queue().StepPage(1.0f)) << "choosing: the page holds the frame";
  EXPECT_EQ(Queue().m_activeMiniGame, 0);
  EXPECT_EQ(g_pCaptionBar->messageId, kGame3Caption);
  EXPECT_FALSE(g_pCaptionBar->IsHidden());
  CCaptionBar::Destroy(&heap);
  s_page.result = 1;
  s_page.item = 3;
  s_page.count = 1;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(s_page.inputLock, 1u);
  EXPECT_EQ(Queue().m_activeMiniGame, 3);
  EXPECT_EQ(s_game.words.prizeItem, 3);
  EXPECT_EQ(s_game.words.actor, actor);
  // Starting clears done, so an end left over from an earlier game can't finish the new one on its
  // first step.
  EXPECT_EQ(s_game.words.done, 0u);

  // The game ends with rank 1: level 3, the closing talk, then the way out.
  s_game.words.done = 1;
  s_game.words.result = 1;
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  EXPECT_EQ(g_WorldStateData.GetSite(5)->level, 3);
  EXPECT_EQ(Queue().m_closing, 1u);
  // Set back from confirm to choosing, so the steps of the closing talk and the way out can't be
  // taken for another confirmed item.
  s_page.result = 0;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(Queue().GetCount(), 0) << "the closing talk ran";
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  g_ScreenFade.Init();
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(Queue().Game(3), nullptr);
  EXPECT_TRUE(s_game.released);
  EXPECT_EQ(Queue().m_activityRunning, 0u);
  EXPECT_FLOAT_EQ(actor->m_position.x, 10.0f) << "back where it stood";
  EXPECT_FLOAT_EQ(actor->m_position.z, 20.0f);
  EXPECT_EQ(actor->m_requestedActionId, kActivityEndMotion);
  EXPECT_EQ(actor->m_attachments.classId, 9u) << "the weapon again";
  EXPECT_TRUE(actor->m_attachments.IsSetUp());
  actor->m_attachments.ReleaseAll();
  g_ScreenFade = CScreenFade{};
}

// A seed after which RandomBelow(3) answers r.
u32 SeedForRandomBelow3(u32 r) {
  // Repeats a single step of the shared generator, with unsigned wrap-around. Seed 0 gives 12345
  // >> 16 = 0 and so answers 0. The result r must be 0 to 2, because a remainder of 3 or more
  // never comes and the search would not end.
  for (u32 seed = 0;; ++seed)
    if (((seed * 1103515245u + 12345u) >> 16) % 3 == r) return seed;
}

// Runs the item page until the fade has come back in, then clears it.
void FadeBackIn(CFieldEventQueue& queue, bool miniGame) {
  // The flag picks which step function counts the wait at black down, the mini-game's or the
  // page's. At most 20 steps are tried, so a fade that never returns shows up as a failed check.
  for (int i = 0; i < 20 && g_ScreenFade.GetState() == CScreenFade::kOut; ++i)
    miniGame ? (void)queue.StepMiniGame(1.0f) : (void)queue.StepPage(1.0f);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  g_ScreenFade = CScreenFade{};
}

// Selection mode 3: the confirmed row fades out; at black the actor turns
// away from the place's part, stands options word 36 out from the spot on
// the terrain and the place gets its prizes; the closing talk waits for the
// placing motion, and the marks go on 2.4 s into it.
TEST_F(FieldActivityTest, ThePlacementStandsTheActorPreparesThePlaceAndMarksIt) {
  g_ScreenFade = CScreenFade{};
  data.points[8] = 40;
  CCharacter* actor = table->commands[0].character;
  actor->m_position = {100.0f, 0.0f, 0.0f, 1.0f};
  actor->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  world.hasPartForward = true;
  // Flattened and scaled this is (0, 0, 1), and half a turn makes the facing z -1. Standing 40
  // units out from z 600 in that direction gives 560.
  world.partForward = {0.0f, 0.5f, 2.0f, 0.0f};
  FieldEventEntry start = Start(31);
  start.position[0] = 500.0f;
  start.position[2] = 600.0f;
  Run(start);
  ASSERT_EQ(Queue().m_pageMode, CFieldEventQueue::kPagePlacement);
  EXPECT_EQ(s_page.mode, 3u);
  EXPECT_TRUE(Queue().IsPageOpen());

  s_page.result = 1;
  s_page.item = 3;
  s_page.count = 1;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  EXPECT_EQ(Queue().m_phase, 1u);
  EXPECT_EQ(world.duckWord, 1u);
  // Stops the page from confirming the same row again while the fade runs, which would place the
  // item twice.
  s_page.result = 0;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(s_page.inputLock, 1u) << "locked while the fade runs";

  g_ScreenFade.Init();
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_FLOAT_EQ(actor->m_facing.z, -1.0f) << "the part's forward, flat, half a turn";
  EXPECT_FLOAT_EQ(actor->m_position.x, 500.0f);
  EXPECT_FLOAT_EQ(actor->m_position.z, 560.0f);
  // The rise between the old and the new place is added to the actor's own height: x goes from 100
  // to 500, so 0 + 0.1 x 400 = 40. Snapping to the ground would give 50.
  EXPECT_FLOAT_EQ(actor->m_position.y, 40.0f) << "the terrain rose by 0.1 x 400";
  EXPECT_EQ(actor->m_requestedActionId, kPlacementMotion);
  EXPECT_EQ(g_WorldStateData.GetSite(5)->level, 2) << "the item's rarity";
  ASSERT_EQ(QueuedKinds(), (std::vector<u32>{2}));
  EXPECT_EQ(Queue().GetEntry(0).args[4], 40u);
  EXPECT_EQ(Queue().m_resultPending, 1u);
  FadeBackIn(Queue(), false);

  // The motion is put in place by hand, since no animation runs here. At 1.0 s the 2.4 s mark has
  // not come, at 2.5 s it has passed, and the talk starts only after the action state has left the
  // placing motion.
  actor->m_actionState = kPlacementMotion;
  actor->m_motionTime = 1.0f;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(Queue().GetCount(), 1) << "the talk waits for the placing motion";
  EXPECT_TRUE(world.marks.empty());
  actor->m_motionTime = 2.5f;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(world.marks, (std::vector<bool>{true}));
  actor->m_actionState = 0;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(Queue().GetCount(), 0);
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_TRUE(s_page.hidden);
  EXPECT_EQ(Queue().m_resultPending, 0u);
  EXPECT_EQ(world.marks.size(), 1u) << "the marks changed once";
}

// Kind 33 and the shell game: RandomBelow(3) = 2 moves no prize; the game's
// camera is the view while it runs; the prize under the chosen cover is the
// place's prize of the number before the swap; the way out releases the
// game through the placement page.
TEST_F(FieldActivityTest, MiniGame2RunsOverThePlacesPrizesAndLeavesThroughThePlacementPage) {
  g_ScreenFade = CScreenFade{};
  data.points[9] = 70;
  S_WORLD_SITE* site = g_WorldStateData.GetSite(5);
  site->firstState = site->secondState = 1;
  site->level = 4;
  // Each pair is an item and its count, and item 255 is an empty slot. The game sees it as -1,
  // which keeps it apart from a real item number.
  const u8 slots[3][2] = {{3, 1}, {4, 1}, {255, 0}};
  std::memcpy(site->slots, slots, sizeof slots);
  CCharacter* actor = table->commands[0].character;
  actor->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  actor->m_height = 180.0f;

  // Seeds the shared generator so that its next draw is 2, the case where no prize moves. The draw
  // happens when the prompt is answered, so the seed must be set before that.
  g_sharedRandomState = SeedForRandomBelow3(2);
  world.music = 1220;
  RunThroughQueue(Start(33));
  Answer(0);
  ASSERT_EQ(Queue().m_activeMiniGame, 2);
  EXPECT_EQ(world.music, 1221);
  // A reference and not a copy, so the checks below see what later steps write into the game's
  // words.
  const SStoryMiniGameWords& w = s_game.words;
  EXPECT_EQ(w.started, 1u);
  EXPECT_EQ(w.swapIndex, 2u);
  EXPECT_EQ((std::vector<i32>(w.prizes, w.prizes + 3)), (std::vector<i32>{3, 4, -1})) << "r = 2: nothing moved";
  EXPECT_EQ(w.level, 4u);
  EXPECT_EQ(w.actor, actor);
  EXPECT_EQ(Queue().m_activityMode, 2u);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);

  // The game must stand still while the screen fades, or it would run on unseen. The step count
  // stays at 0 until the fade has come back.
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  EXPECT_EQ(s_game.steps, 0) << "not while the fade runs";
  g_ScreenFade.Init();
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  EXPECT_EQ(actor->m_requestedActionId, kActivityEndMotion);
  EXPECT_FLOAT_EQ(w.focus[1], actor->m_position.x * 0.1f + 180.0f - 15.0f) << "ground + height - 15";
  FadeBackIn(Queue(), true);

  s_game.cameraOn = true;
  s_game.words.state = 5;
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  EXPECT_EQ(s_game.steps, 1);
  EXPECT_EQ(Queue().m_game2State, 5u);
  EXPECT_EQ(Queue().m_cameraInUse, 1u);
  const u32 syncs = world.syncs;
  manager->SyncDirectorView();
  EXPECT_EQ(world.syncs, syncs + 1) << "the game's camera is the view";

  s_game.words.done = 1;
  // Cover 1 differs from the swap number 2, so the game counts as lost. The prize under the cover,
  // item 4, is still given, and only the closing talk changes.
  s_game.words.choice = 1;
  const u32 before = g_RosterData.GetItemCount(4);
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  ASSERT_EQ(QueuedKinds(), (std::vector<u32>{2, 57}));
  EXPECT_EQ(Queue().GetEntry(0).args[4], 70u) << "lost: word 9 + 0";
  EXPECT_EQ(Queue().GetEntry(1).args[0], 4u);
  EXPECT_EQ(g_RosterData.GetItemCount(4), before + 1);
  EXPECT_EQ(site->slots[0][0], 255) << "the place is reset";
  EXPECT_EQ(Queue().m_activeMiniGame, 0);
  EXPECT_EQ(Queue().m_cameraInUse, 0u);
  EXPECT_EQ(g_FieldMiniGamePlays[1], 1u);
  EXPECT_EQ(Queue().m_closing, 1u);
  EXPECT_EQ(Queue().m_pageMode, CFieldEventQueue::kPagePlacement);
  EXPECT_TRUE(Queue().IsPageOpen());

  s_page.result = 0;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut) << "leaving";
  g_ScreenFade.Init();
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_TRUE(s_game.released);
  EXPECT_EQ(Queue().Game(2), nullptr);
  EXPECT_EQ(Queue().m_activityRunning, 0u);
  EXPECT_EQ(actor->m_requestedActionId, kPlacementEndMotion);
  g_ScreenFade = CScreenFade{};
  EXPECT_EQ(world.music, 1221) << "the closing talk first";
  // Closes message boxes and talks by hand, as the player's confirm would, because the queue waits
  // for them. The limit of 40 steps keeps a closing that never finishes from hanging the test.
  for (int i = 0; i < 40 && Queue().m_resultPending; ++i) {
    (void)Queue().StepPage(1.0f);
    if (Queue().GetMessageBox()->textState != CMenuFadePanel::kClosed) Queue().CloseMessageBox();
    if (manager->Director()->IsPlaying()) manager->Director()->EndTalk();
  }
  EXPECT_EQ(Queue().m_resultPending, 0u);
  EXPECT_EQ(world.music, 1220) << "then the field's music again";
}

TEST_F(FieldActivityTest, MiniGame2WonAtAHighLevelTakesTheSwappedPrize) {
  g_ScreenFade = CScreenFade{};
  data.points[9] = 70;
  S_WORLD_SITE* site = g_WorldStateData.GetSite(5);
  site->level = 4;
  const u8 slots[3][2] = {{3, 1}, {4, 1}, {7, 1}};
  std::memcpy(site->slots, slots, sizeof slots);
  // A draw of 0 swaps the outer prizes: {3, 4, 7} is shown as {7, 4, 3}.
  g_sharedRandomState = SeedForRandomBelow3(0);
  RunThroughQueue(Start(33));
  Answer(0);
  EXPECT_EQ((std::vector<i32>(s_game.words.prizes, s_game.words.prizes + 3)), (std::vector<i32>{7, 4, 3}));
  // Together with the fresh fade this skips the fade-out and the wait at black, so the next step
  // already handles the end of the game.
  Queue().m_selectionTimers[2] = 0.0f;
  g_ScreenFade = CScreenFade{};
  s_game.words.done = 1;
  // Cover 0 equals the swap number 0, so this is the winning choice. It leads back to slot 2 of
  // the site and item 7, and with level 4, above 3, the talk is 70 + 2 = 72.
  s_game.words.choice = 0;
  EXPECT_TRUE(Queue().StepMiniGame(1.0f));
  ASSERT_EQ(QueuedKinds(), (std::vector<u32>{2, 57}));
  EXPECT_EQ(Queue().GetEntry(0).args[4], 72u) << "won above level 3: word 9 + 2";
  EXPECT_EQ(Queue().GetEntry(1).args[0], 7u) << "prize number 2 before the swap";
}

// Fills the reward set with a single real item, so the harvest gives item 21 whatever the random
// draw picks and the test needs no seed.
class FieldHarvestTest : public FieldActivityTest {
 protected:
  // Place 5's level-0 reward set holds item 21 alone.
  void PrepareFiles() override {
    std::vector<u8>& items = File(kItemFile);
    const u32 set = CItemTable::kRewardSetOffset + 20 * (267 + 4);
    // A set is ten 16-bit ids, 20 bytes. The file is only grown when it ends too early, so a
    // longer one keeps its later data.
    if (items.size() < set + 24) items.resize(set + 24, 0);
    for (u32 i = 0; i < 10; ++i) {
      const u16 id = i == 0 ? 21 : 286;
      items[set + 2 * i] = static_cast<u8>(id);
      items[set + 2 * i + 1] = static_cast<u8>(id >> 8);
    }
    File(7488)[72 + 8 * 5 + 3] = 4;
  }
};

// Level 4 gives five items, each queued as its own kind 57 after the talk. The expected talk is
// word 5's value plus the site's state byte, 30 + 1 = 31, so the state must be read before the
// harvest clears it.
TEST_F(FieldHarvestTest, AHarvestAfterLevel4YieldsFiveItems) {
  data.points[5] = 30;
  S_WORLD_SITE* site = g_WorldStateData.GetSite(5);
  site->firstState = site->secondState = 1;
  site->level = 4;
  RunThroughQueue(Start(29));
  Answer(0);
  EXPECT_EQ(QueuedKinds(), (std::vector<u32>{2, 57, 57, 57, 57, 57}));
  EXPECT_EQ(Queue().GetEntry(0).args[4], 31u) << "word 5 + the state byte";
  EXPECT_EQ(g_RosterData.GetItemCount(21), 5u);
  EXPECT_EQ(site->firstState, 0);
  EXPECT_EQ(site->level, 4) << "the level stays until the place is graded again";
  EXPECT_EQ(g_FieldMiniGamePlays[3], 1u);
  // A value has to be above a limit to pass it: 5 is above both 3 and 4 and gives 2, 4 passes only
  // the 3, and 3 passes neither.
  EXPECT_EQ(HarvestTier(5, 3, 4), 2u);
  EXPECT_EQ(HarvestTier(4, 3, 4), 1u);
  EXPECT_EQ(HarvestTier(3, 3, 4), 0u);
}


// Opens the item page in gift mode for person 50, the partner's index, so each test starts where a
// gift can be confirmed or cancelled. The 50 pieces of item 140 let a test count what was given
// away.
class FieldGiftTest : public FieldEventKindsTest {
 protected:
  void SetUp() override {
    FieldEventKindsTest::SetUp();
    g_RosterData.AddItem(140, 50);
    Word(1, 70);    // no playable chara
    Word(5, 300);   // category 2 factor
    Word(8, 3);     // the reward item
    Word(11, 601);  // lower c2 reply
    Word(12, 602);  // lower reward reply
    Word(15, 701);  // higher c2 reply
    Word(16, 702);  // higher reward reply
    Word(21, 65535);
    Word(22, 65535);
    ASSERT_EQ(Queue().GetItemPage(), &s_page);
    Run(Entry(10, 50));
    EXPECT_FALSE(s_page.hidden);
    EXPECT_EQ(s_page.person, 50u);
  }
  // The gift row is a byte array of low-byte-first words: word 5 set to 300 puts 44 in byte 10 and
  // 1 in byte 11.
  void Word(u32 n, u16 v) {
    data.giftRow[2 * n] = static_cast<u8>(v);
    data.giftRow[2 * n + 1] = static_cast<u8>(v >> 8);
  }
  // One confirmed gift of category c; the kinds it queued (then cleared).
  std::vector<u32> Give(u32 category, u32 item) {
    s_page.result = 1;
    s_page.category = category;
    s_page.item = item;
    s_page.count = 1;
    EXPECT_TRUE(Queue().StepPage(1.0f));
    std::vector<u32> kinds = QueuedKinds();
    last.clear();
    // The entries are copied before the queue is run empty, since running removes them. The
    // draining also lets each gift's reactions take effect before the next one, and it ends at a
    // count of 0 or -1.
    for (i32 i = 0; i < Queue().GetCount(); ++i) last.push_back(Queue().GetEntry(static_cast<u32>(i)));
    while (Queue().GetCount() > 0) Queue().StepQueue(1.0f, 1.0f / 60.0f);
    return kinds;
  }
  std::vector<FieldEventEntry> last;
};

TEST_F(FieldGiftTest, CancellingOnlyClosesThePageBit) {
  s_page.result = 2;
  EXPECT_TRUE(Queue().StepPage(1.0f));
  EXPECT_EQ(Queue().GetCount(), -1);
  EXPECT_EQ(g_WorldStateData.GetPerson(50)->friendship, 0);
}

// Each gift adds 300, so friendship goes 300, 600, 900 and is then held at 1000. The third gift
// crosses the milestone of 800, and the fourth and fifth both end at the cap and both give the
// reward. Five gifts leave 45 of the 50 items.
TEST_F(FieldGiftTest, TheFirstCategory2GiftIsNotedOnceAndEveryGiftAtTheCapRewards) {
  EXPECT_EQ(Give(2, 140), (std::vector<u32>{0, 11}));
  EXPECT_EQ(last[1].args[1], 0u);
  EXPECT_EQ(last[1].args[2], 300u);
  EXPECT_EQ(last[1].args[3], 1u) << "the first gift";
  EXPECT_EQ(last[0].args[0], 701u) << "the higher reply: equal ranks";
  EXPECT_EQ(Give(2, 140), (std::vector<u32>{0, 11}));
  EXPECT_EQ(last[1].args[3], 0u) << "noted once";
  EXPECT_EQ(g_WorldStateData.GetPerson(50)->flags & 1, 1);
  EXPECT_EQ(Give(2, 140), (std::vector<u32>{0, 11}));
  EXPECT_EQ(last[1].args[4], 1u) << "the milestone at option word 37";
  // 900 -> 1000: the reward; already 1000: the reward again.
  for (int round = 0; round < 2; ++round) {
    const std::vector<u32> kinds = Give(2, 140);
    ASSERT_GE(kinds.size(), 4u) << round;
    EXPECT_EQ(kinds[2], 0u);
    EXPECT_EQ(last[2].args[0], 702u);
    EXPECT_EQ(kinds[3], 12u) << "the reward item";
    EXPECT_EQ(last[3].args[0], 3u);
    EXPECT_EQ(g_WorldStateData.GetPerson(50)->friendship, 1000);
  }
  EXPECT_EQ(g_RosterData.GetItemCount(140), 45u);
}

TEST_F(FieldGiftTest, ALowerRankedPersonRepliesWithTheLowerVariant) {
  std::vector<u32> persons;
  // Looks for two person numbers that have records, so the test doesn't depend on which ids the
  // loaded data contains.
  for (u32 p = 0; p < 2000 && persons.size() < 2; ++p)
    if (g_PersonTable.GetRecord(p)) persons.push_back(p);
  ASSERT_EQ(persons.size(), 2u);
  // The assignment inside the call gives the officer its person and looks up the same record, so
  // the rank written below is the one the gift compares.
  const S_PERSON_RECORD* mine = g_PersonTable.GetRecord(playerOfficer.person = persons[0]);
  const S_PERSON_RECORD* theirs = g_PersonTable.GetRecord(otherOfficer.person = persons[1]);
  // Byte 24 holds the rank. The table hands out const records, so the cast is needed to set 3
  // against 1. With equal ranks, as in the test before, the higher reply 701 comes instead of 601.
  const_cast<u8*>(reinterpret_cast<const u8*>(mine))[24] = 3;
  const_cast<u8*>(reinterpret_cast<const u8*>(theirs))[24] = 1;
  Give(2, 140);
  EXPECT_EQ(last[0].args[0], 601u);
}

// A warp point left (a door with no link) asks whether to leave: no keeps
// the battle going; yes ends it decided, result 0, so the exploration goes
// on to its result screen instead of standing in the doorway.
TEST_F(FieldEventKindsTest, AWarpPointLeftAsksToLeaveAndYesDecidesTheBattle) {
  data.texts[131] = "Leave here?";
  // Flags and result are globals that other tests share. They are saved here, set to an undecided
  // battle and put back at the end.
  const u64 flagsBefore = g_BattleGlobals.flags;
  const u32 resultBefore = g_BattleGlobals.result;
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.result = kBattleResultUndecided;
  RunThroughQueue(Entry(49));
  EXPECT_STREQ(Queue().GetPromptBox()->GetText(), "Leave here?");
  Answer(1);
  EXPECT_TRUE(QueuedKinds().empty()) << "no: nothing follows";
  EXPECT_EQ(g_BattleGlobals.flags & eBF_DECIDED, 0u);
  Queue().StepQueue(1.0f, 1.0f / 60.0f);  // the run ends
  RunThroughQueue(Entry(49));
  Answer(0);
  // A yes doesn't end the battle inside the prompt. It queues kind 50 with the same actors, and
  // the flags change only when the queue runs that entry.
  ASSERT_EQ(QueuedKinds(), (std::vector<u32>{50}));
  EXPECT_EQ(Queue().GetEntry(0).first, &table->commands[0]) << "the stored actors";
  Queue().StepQueue(1.0f, 1.0f / 60.0f);
  EXPECT_EQ(g_BattleGlobals.flags & (eBF_DECIDED | eBF_UNKNOWN_BIT14), eBF_DECIDED | eBF_UNKNOWN_BIT14);
  EXPECT_EQ(g_BattleGlobals.result, 0u);
  g_BattleGlobals.flags = flagsBefore;
  g_BattleGlobals.result = resultBefore;
}

}  // namespace field_kinds_test
